// tests/e2e/nfce_maquinas_test.cpp
// Tills on machines of their own, end to end (caixas_nfce.hpp: program folders, one Gorvel
// folder, the authority simulator, the real program, the panel in this process). Each run of a
// till on a machine starts in mount and host-name namespaces of its own (unshare): the machine's
// /etc/machine-id and boot id are files of the test mounted over the system's, its host name is
// set, and its program folder is mounted at the one path where the shop installs every till.
// So two tills are two machines of one host name and one program path (a shop that installs its
// tills alike), or a whole disk cloned and booted beside its original (same machine id, host
// name and path; another boot). What each till did is judged at the authority and in every
// store: no two live tills carry one identity past the second's first sale (the refused run writes
// nothing), an identity is taken back only on the shop's word, no number is voided
// under a printed receipt or another till's document, every number the numbering file reached
// is used, voided or shown "A inutilizar", and no store records another till's sales. And the
// till's folders and marks that cannot be true: a folder of the till that is a link out of the
// save folder, a mark far above every number, a count at the top of its range; each refused
// with its message, nothing written outside. Where the machine allows no such namespaces, the
// cases that need them skip, saying why.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "e2e/caixas_nfce.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// The authority out of reach for a whole run: its sale goes into contingency, printed, kept.
constexpr const char* kAutoridadeForaDoArNasMaquinas =
    R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
    R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})";

struct TMaquinaDoCaixa {
  std::string Computador;  // its host name
  std::string Id;          // its /etc/machine-id
  std::string Boot;        // its /proc/sys/kernel/random/boot_id
  // Its /proc/uptime ("" the system's): a small one puts every write made before the run in
  // an earlier boot, as after a restart.
  std::string Ligado = {};
};

// The command that runs what follows it on that machine: the machine's files mounted over the
// system's, its host name set, the program folder shown at the installation's path.
std::vector<std::string> ComandoNaMaquina(const fs::path& arquivos, const fs::path& pasta,
                                          const fs::path& instalacao, const std::string& computador) {
  std::vector<std::string> c = {"/usr/bin/unshare"};
  if (::geteuid() != 0) c.push_back("-r");
  c.insert(c.end(),
           {"-u", "-m", "--propagation", "private", "--", "/bin/sh", "-c",
            "mount --bind \"$1/machine-id\" /etc/machine-id && "
            "mount --bind \"$1/boot_id\" /proc/sys/kernel/random/boot_id && "
            "{ [ ! -f \"$1/uptime\" ] || mount --bind \"$1/uptime\" /proc/uptime; } && "
            "mount --bind \"$2\" \"$3\" && hostname \"$4\" && "
            "shift 4 && exec \"$@\"",
            "maquina", arquivos.string(), pasta.string(), instalacao.string(), computador});
  return c;
}

void GravarMaquina(const fs::path& arquivos, const TMaquinaDoCaixa& m) {
  fs::create_directories(arquivos);
  teste::GravarArquivo(arquivos / "machine-id", m.Id + "\n");
  teste::GravarArquivo(arquivos / "boot_id", m.Boot + "\n");
  std::error_code ec;
  if (m.Ligado.empty())
    fs::remove(arquivos / "uptime", ec);
  else
    teste::GravarArquivo(arquivos / "uptime", m.Ligado + " " + m.Ligado + "\n");
}

// Why this machine cannot make others ("" when it can): a probe machine's files must read
// back from inside.
std::string MotivoSemMaquinas(const fs::path& pasta) {
  std::error_code ec;
  if (!fs::exists("/usr/bin/unshare", ec)) return "unshare não instalado";
  if (!fs::exists("/etc/machine-id", ec))
    return "o sistema não tem /etc/machine-id para montar outro por cima";
  const TMaquinaDoCaixa m{"maquina-de-prova", "0f0e0d0c0b0a09080706050403020100",
                          "01234567-89ab-cdef-0123-456789abcdef"};
  GravarMaquina(pasta / "arquivos", m);
  fs::create_directories(pasta / "programa");
  fs::create_directories(pasta / "instalacao");
  teste::GravarArquivo(pasta / "programa" / "marca", "programa");
  std::string comando;
  for (const std::string& parte :
       ComandoNaMaquina(pasta / "arquivos", pasta / "programa", pasta / "instalacao", m.Computador))
    comando += teste::Aspas(parte) + " ";
  comando += "/bin/cat /etc/machine-id /proc/sys/kernel/random/boot_id /proc/sys/kernel/hostname " +
             teste::Aspas(pasta / "instalacao" / "marca") + " 2>&1";
  const teste::TSaidaComando r = teste::ExecutarComando(comando);
  const std::string esperado = m.Id + "\n" + m.Boot + "\n" + m.Computador + "\nprograma";
  if (r.codigo != 0 || r.texto.find(esperado) != 0)
    return "o sistema não permite montar arquivos nem trocar o nome do computador num espaço "
           "de nomes próprio (unshare -u -m" + std::string(::geteuid() != 0 ? " -r" : "") +
           "): " + r.texto;
  return {};
}

class CaixasEmMaquinas : public CaixasDaLoja {
 protected:
  // Where the shop installs the program on every machine.
  fs::path Instalacao() const { return FPasta / "instalacao" / "nfce"; }
  fs::path ArquivosDaMaquina(int c) const { return FPasta / "maquinas" / std::to_string(c + 1); }

  // The till runs on that machine from now on, its program folder at the installation's path
  // (its dbconfig.txt naming the store there, as an installation made alike does).
  void PorNaMaquina(int c, const TMaquinaDoCaixa& m) {
    GravarMaquina(ArquivosDaMaquina(c), m);
    fs::create_directories(Instalacao());
    teste::GravarArquivo(Caixa(c) / kArquivoDbConfig,
                         (Instalacao() / "Base" / "NFCe.sqlite").string() + "\r\n");
    FMaquinas[c] = m;
  }
  std::vector<std::string> Maquina(int c) const override {
    const auto m = FMaquinas.find(c);
    if (m == FMaquinas.end()) return {};
    return ComandoNaMaquina(ArquivosDaMaquina(c), Caixa(c), Instalacao(), m->second.Computador);
  }
  fs::path PastaNaMaquina(int c) const override {
    return FMaquinas.count(c) != 0 ? Instalacao() : Caixa(c);
  }

  // The store made new at its place, as a shop that lost it does.
  void BancoRefeito(int c) {
    std::error_code ec;
    for (const char* fim : {"", "-wal", "-shm"}) fs::remove(Base(c).string() + fim, ec);
    const fs::path nova = FPasta / ("loja-nova-" + std::to_string(c + 1));
    if (!fs::exists(nova / "Base" / "NFCe.sqlite", ec))
      teste::PrepararPastaNfce(nova, FSim->Url("/ws/"));
    fs::copy_file(nova / "Base" / "NFCe.sqlite", Base(c));
  }

  std::string NumeroNaNumeracao() const {
    return TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero", "");
  }
  std::string Nota(int c, const std::string& venda, const std::string& colunas) const {
    return teste::Sqlite(Base(c), "SELECT " + colunas + " FROM nota WHERE trim(NUMERO) = '" + venda + "'");
  }
  bool AutorizacaoPedidaDesde(std::size_t pedidos) const {
    const auto todas = FSim->Requisicoes();
    for (std::size_t i = pedidos; i < todas.size(); ++i)
      if (todas[i].Caminho() == "/ws/NFeAutorizacao4") return true;
    return false;
  }

  // Every store records only its own till's sales (or those it came with: copiadas, the keys a
  // copied disk carried), and the tills' identities are distinct.
  template <class CaixaDaVenda>
  void JulgarBancos(CaixaDaVenda caixaDaVenda, const std::set<std::string>& copiadas = {}) {
    for (std::size_t c = 0; c < FCaixas.size(); ++c) {
      const int caixa = static_cast<int>(c);
      for (std::size_t d = c + 1; d < FCaixas.size(); ++d)
        EXPECT_NE(Identidade(caixa), Identidade(static_cast<int>(d)))
            << "caixas " << c + 1 << " e " << d + 1 << " com uma identidade";
      std::stringstream s(teste::Sqlite(
          Base(caixa), "SELECT trim(IFNULL(NUMERO, '')) || '|' || IFNULL(CHAVE_ACESSO, '') FROM nota"));
      for (std::string linha; std::getline(s, linha);) {
        const std::string venda = linha.substr(0, linha.find('|'));
        const std::string chave = linha.substr(linha.find('|') + 1);
        if (venda.empty() || copiadas.count(chave) != 0) continue;
        EXPECT_EQ(caixaDaVenda(venda), caixa)
            << "o banco do caixa " << c + 1 << " tem a venda " << venda << " (" << chave << ")";
      }
    }
  }

  // Every number the numbering file reached is on an authorized NFC-e, voided, or shown
  // "A inutilizar" at some till.
  void JulgarNumeros() {
    std::set<int> destino = NumerosInutilizados();
    Retaguarda retaguarda(Caixa(0), Base(0));
    for (const auto& [chave, documento] : DocumentosAssinados())
      if (retaguarda.Situacao(chave).first == 100) destino.insert(std::stoi(chave.substr(25, 9)));
    for (std::size_t c = 0; c < FCaixas.size(); ++c) {
      std::stringstream s(teste::Sqlite(Base(static_cast<int>(c)),
                                        "SELECT NNF FROM NFCE_LIVRO WHERE ESTADO = 'a_inutilizar'"));
      for (int n; s >> n;) destino.insert(n);
    }
    const int ultimo = std::stoi(NumeroNaNumeracao());
    for (int n = 1; n <= ultimo; ++n)
      EXPECT_EQ(destino.count(n), 1u) << "o número " << n << " chegou ao arquivo de numeração e "
                                      << "não foi usado, inutilizado nem mostrado a inutilizar";
  }

  // The reservation record of that till beside the documents, and its mark and proof in the
  // numbering file, all naming number numero with that key: what a broken program or a hand edit
  // leaves.
  void ForjarReserva(int c, int numero, const std::string& chave, int ambiente) {
    const std::string prova = SortearHex16();
    GravarReservaDoCaixa(Salvos(c), Identidade(c), {numero, prova, chave, ambiente, ""});
    TZeltIniFile ini(Gorvel() / kArquivoNumeracao);
    ini.WriteString(kSecaoCaixas, Identidade(c), std::to_string(numero));
    ini.WriteString(kSecaoReservas, Identidade(c), prova);
    ini.UpdateFile(false);
  }

  // "Emitir Offline" at the till for its note of that number "A inutilizar": the refusal's
  // text, "" when it went.
  std::string InutilizarNoPainel(int c, int numero) {
    Configurar(c);
    Retaguarda r(Caixa(c), Base(c));
    std::stringstream nota(teste::Sqlite(
        Base(c), "SELECT ID || ' ' || NUMNF FROM nota WHERE CANCELADA = " +
                     std::to_string(kNotaAInutilizar) + " AND CAST(NUMNF AS INTEGER) = " +
                     std::to_string(numero)));
    std::string id, numnf;
    if (!(nota >> id >> numnf)) return "nenhuma nota a inutilizar com o número " + std::to_string(numero);
    try {
      pEmiteNFCeOffline(*r.Controlador, *r.Conf, std::stoll(id), numnf);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // Till 1 on a machine of its own sells venda; its whole disk is then copied to till 2, booted
  // beside it (the same machine id, host name and path; another boot). Each id and boot is
  // made of its 8 hexadecimal digits. The identity both carry; "" on a failure (recorded).
  std::string DiscoClonadoDepoisDe(const std::string& venda, const std::string& maquina,
                                   const std::string& bootDaCopia) {
    const auto boot = [](const std::string& h) {
      return h + "-" + h.substr(0, 4) + "-4" + h.substr(0, 3) + "-8" + h.substr(0, 3) + "-" + h + h.substr(0, 4);
    };
    const TMaquinaDoCaixa original{"caixa", maquina + maquina + maquina + maquina, boot(maquina)};
    PorNaMaquina(0, original);
    Rodar(0, venda);
    EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
    if (Retorno(0).first != "true") return {};
    fs::remove_all(Caixa(1));
    fs::copy(Caixa(0), Caixa(1), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    PorNaMaquina(1, {original.Computador, original.Id, boot(bootDaCopia)});
    return Identidade(0);
  }

  // The sale sent to the till as a shop that follows each refusal to the letter sends it: the
  // first line the refusal names written there, then the sale again. A sale that goes is recorded
  // as signed under the identity the till carried then (it may leave it later).
  void VenderSeguindoAPrimeiraLinha(int c, const std::string& venda) {
    for (int vez = 0; vez < 3; ++vez) {
      Rodar(c, venda);
      const auto [resultado, mensagem] = Retorno(c);
      if (resultado == "true") {
        FIdentidadeDaVenda.emplace(venda, Identidade(c));
        return;
      }
      const std::size_t copia = mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=");
      const std::size_t retomar = mensagem.find(std::string(kChaveRetomarIdentidade) + "=");
      const std::size_t primeira = std::min(copia, retomar);
      ASSERT_NE(primeira, std::string::npos) << venda << ": " << mensagem;
      const std::string chave = primeira == copia ? kChaveCopiadoDeOutroCaixa : kChaveRetomarIdentidade;
      FAjustesDoCaixa[c] = {{"Caixa", chave, mensagem.substr(primeira + chave.size() + 1, 16)}};
    }
    ADD_FAILURE() << "caixa " << c + 1 << ", venda " << venda << ": " << Retorno(c).second;
  }

  std::map<int, TMaquinaDoCaixa> FMaquinas;
};

// Two tills on machines of one host name, the program at one path, one save folder. Till 2, set
// up fresh beside till 1, draws its own identity (saying which one it left); losing Caixa.ini
// and its store, it takes back its own on the shop's word (RetomarIdentidade=). Till 1 loses
// Caixa.ini and its store while till 2's
// identity file is rewritten with till 1's machine, host name, folder and seal (its own file
// gone): it does not take till 2's identity. Then a forged reservation of till 1 names till 2's
// printed contingency number: with till 2's key the record is ignored; with a key of till 1's
// own making it is shown "A inutilizar, a confirmar", and "Emitir Offline" does not void it while
// till 2's document holds it; till 2's document is authorized.
TEST_F(CaixasEmMaquinas, MesmoNomeMesmaPastaUmaPastaDosXml) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"601", "11.00"}, {"602", "12.00"}, {"603", "13.00"}, {"604", "14.00"},
                   {"605", "15.00"}, {"606", "16.00"}, {"607", "17.00"}});
  PorNaMaquina(0, {"caixa", "11111111111111111111111111111111", "11111111-1111-4111-8111-111111111111"});
  PorNaMaquina(1, {"caixa", "22222222222222222222222222222222", "22222222-2222-4222-8222-222222222222"});
  Rodar(0, "601");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string idA = Identidade(0);

  Rodar(1, "602");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  const std::string idB = Identidade(1);
  EXPECT_NE(idB, idA) << Log(1);
  EXPECT_NE(Log(1).find("a identidade " + idA), std::string::npos) << Log(1);

  fs::remove(Caixa(1) / kArquivoCaixa);
  BancoRefeito(1);
  FAjustesDoCaixa[1] = {{"Caixa", kChaveRetomarIdentidade, idB}};
  Rodar(1, "603");
  EXPECT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  EXPECT_EQ(Identidade(1), idB) << Log(1);

  {
    const fs::path deA = ArquivoDaIdentidadeNaPasta(Salvos(0), idA);
    const fs::path deB = ArquivoDaIdentidadeNaPasta(Salvos(1), idB);
    TZeltIniFile a;
    a.SetText(teste::LerArquivo(deA));
    TZeltIniFile b;
    b.SetText(teste::LerArquivo(deB));
    for (const char* campo : {"Maquina", "Computador", "Pasta", "Selo"})
      b.WriteString("Caixa", campo, a.ReadString("Caixa", campo, ""));
    teste::GravarArquivo(deB, b.Text());
    fs::remove(deA);
  }
  fs::remove(Caixa(0) / kArquivoCaixa);
  BancoRefeito(0);
  FIdentidadeDaVenda["601"] = idA;
  Rodar(0, "604");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string idA2 = Identidade(0);
  EXPECT_NE(idA2, idB) << Log(0);

  FSim->Roteiro(kAutoridadeForaDoArNasMaquinas);
  Rodar(1, "605");
  FSim->Roteiro("{}");
  const std::string chaveB = Nota(1, "605", "CHAVE_ACESSO");
  ASSERT_EQ(Nota(1, "605", "substr(CHAVE_ACESSO, 35, 1) || OFF_LINE || IMPRESSA"), "911");
  const int numero = std::stoi(chaveB.substr(25, 9));
  const int ambiente = std::stoi(Valor(DocumentosAssinados().at(chaveB), "tpAmb"));
  const std::string doLivroA = "SELECT count(*) FROM NFCE_LIVRO WHERE NNF = " + std::to_string(numero);

  ForjarReserva(0, numero, chaveB, ambiente);
  Rodar(0, "606");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_NE(Log(0).find("o registro não vale"), std::string::npos) << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), doLivroA), "0");

  int codigo = 10000000 + numero;
  while (!CodigoNumericoAceito(codigo, numero, 8) || codigo == std::stoi(chaveB.substr(35, 8))) ++codigo;
  const std::string chaveForjada =
      MontarChaveDeAcesso(std::stoi(chaveB.substr(0, 2)), chaveB.substr(6, 14),
                          std::stoi(chaveB.substr(22, 3)), RelogioDoSistema().Agora(), numero, 1,
                          codigo, 65);
  ForjarReserva(0, numero, chaveForjada, ambiente);
  Rodar(0, "607");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = " + std::to_string(numero)),
            "a_inutilizar")
      << Log(0);

  // Till 1's panel refuses to void it while till 2's document holds it, before and after that
  // document reaches the authority.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez == 0 ? "antes da transmissão do caixa 2" : "depois");
    const std::string recusa = InutilizarNoPainel(0, numero);
    EXPECT_NE(recusa.find("não foi inutilizado"), std::string::npos) << recusa;
    EXPECT_NE(recusa.find(chaveB), std::string::npos) << recusa;
    EXPECT_EQ(NumerosInutilizados().count(numero), 0u) << Log(0);
    if (vez == 0) RegularizarNoPainel(1);
  }
  const auto caixaDaVenda = [](const std::string& v) {
    return v == "602" || v == "603" || v == "605" ? 1 : 0;
  };
  JulgarLoja(caixaDaVenda, false);
  JulgarBancos(caixaDaVenda);
  JulgarNumeros();
}

// A whole disk (program folder with store, Caixa.ini and, unless the tills share one, the save
// folder) copied to set up a second till: the same machine id, host name and path, booted beside the original; a third till of its
// own on another machine. The copy's first sale goes, and its next run is killed with its number
// in the numbering file; the original's next sale is refused before any number is taken, naming
// the way out (CopiadoDeOutroCaixa=); the third till sells on. Told so, the copy draws its own
// identity, shows its killed run's number "A inutilizar" (never freed) and sells; the original
// sells again. Only that number voided; every sale one NFC-e, recorded by its own till's store.
class DiscoInteiroCopiado : public CaixasEmMaquinas, public ::testing::WithParamInterface<bool> {};

TEST_P(DiscoInteiroCopiado, RecusadoNaPrimeiraCruzada) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = GetParam();
  PrepararLoja(3, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"504", "14.00"},
                   {"505", "15.00"}});
  const TMaquinaDoCaixa original{"caixa", "33333333333333333333333333333333",
                                 "33333333-3333-4333-8333-333333333333"};
  PorNaMaquina(0, original);
  PorNaMaquina(2, {"caixa-3", "44444444444444444444444444444444", "44444444-4444-4444-8444-444444444444"});
  Rodar(0, "501");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string id = Identidade(0);
  fs::remove_all(Caixa(1));
  fs::copy(Caixa(0), Caixa(1), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  PorNaMaquina(1, {original.Computador, original.Id, "55555555-5555-4555-8555-555555555555"});
  const std::set<std::string> copiadas = {Nota(1, "501", "CHAVE_ACESSO")};
  ASSERT_EQ(Identidade(1), id);

  Rodar(1, "502");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  RodarEMatar(1, "504", "número reservado no arquivo");
  const int cortado = std::stoi(NumeroNaNumeracao());
  const std::size_t pedidos = FSim->Requisicoes().size();
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  Rodar(0, "503");
  const auto [resultado, mensagem] = Retorno(0);
  EXPECT_EQ(resultado, "false") << Log(0);
  EXPECT_NE(mensagem.find("Outro caixa usa a mesma identidade"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find("disco clonado"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id), std::string::npos)
      << mensagem;
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
  EXPECT_EQ(Nota(0, "503", "count(*)"), "0");

  Rodar(2, "505");
  EXPECT_EQ(Retorno(2).first, "true") << Retorno(2).second << Log(2);
  FAjustesDoCaixa[1] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
  Rodar(1, "504");
  EXPECT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  EXPECT_NE(Identidade(1), id);
  const std::string noLivro = "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = " + std::to_string(cortado);
  EXPECT_EQ(teste::Sqlite(Base(1), noLivro), "a_inutilizar") << Log(1);
  EXPECT_EQ(Log(1).find("fica livre"), std::string::npos) << Log(1);
  Rodar(0, "503");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(Identidade(0), id);

  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  RegularizarNoPainel(2);
  EXPECT_EQ(NumerosInutilizados(), std::set<int>{cortado});
  // 502 was the copy's sale under the identity it then carried, which stays the original's.
  FIdentidadeDaVenda["502"] = id;
  const auto caixaDaVenda = [](const std::string& v) {
    return v == "502" || v == "504" ? 1 : v == "505" ? 2 : 0;
  };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda, copiadas);
  JulgarNumeros();
}

INSTANTIATE_TEST_SUITE_P(Pastas, DiscoInteiroCopiado, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "UmaPastaDosXml" : "PastaDosXmlDeCadaCaixa");
                         });

// Installation day: two tills installed alike (one host name, one program path, one save
// folder), each first run stopping before its number (a slip in nfce.ini, mended after), then
// both selling one after the other. Each draws an identity of its own (the second names the
// first's as another computer's, leaves nothing of it behind and offers no line to take it):
// two identities, nobody refused, no store holding the other's sales.
TEST_F(CaixasEmMaquinas, DiaDaInstalacao) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"901", "11.00"}, {"902", "12.00"}, {"903", "13.00"}, {"904", "14.00"}});
  PorNaMaquina(0, {"caixa", "66666666666666666666666666666666", "66666666-6666-4666-8666-666666666666"});
  PorNaMaquina(1, {"caixa", "77777777777777777777777777777777", "77777777-7777-4777-8777-777777777777"});
  for (int c = 0; c < 2; ++c) {
    FAjustesDoCaixa[c] = {{"Emitente", "CodCidade", "abc"}};
    Rodar(c, c == 0 ? "901" : "902");
    EXPECT_EQ(Retorno(c).first, "false") << Log(c);
    FAjustesDoCaixa.erase(c);
  }
  ASSERT_TRUE(IdentidadeValida(Identidade(0))) << Log(0);
  ASSERT_TRUE(IdentidadeValida(Identidade(1))) << Log(1);
  EXPECT_NE(Identidade(0), Identidade(1));
  // Named as another computer's, with no line that would take it: written on this till, it
  // would make two tills one.
  EXPECT_NE(Log(1).find("a pasta dos XML tem a identidade " + Identidade(0)), std::string::npos)
      << Log(1);
  EXPECT_EQ(Log(1).find(std::string(kChaveRetomarIdentidade) + "=" + Identidade(0)), std::string::npos)
      << Log(1);
  EXPECT_EQ(TZeltIniFile(Caixa(1) / kArquivoCaixa).ReadString("Caixa", kChaveDeixadas, ""), "");
  const std::string idA = Identidade(0), idB = Identidade(1);
  for (const auto& [c, venda] : std::vector<std::pair<int, std::string>>{
           {0, "901"}, {1, "902"}, {0, "903"}, {1, "904"}}) {
    Rodar(c, venda);
    EXPECT_EQ(Retorno(c).first, "true") << venda << ": " << Retorno(c).second << Log(c);
  }
  EXPECT_EQ(Identidade(0), idA);
  EXPECT_EQ(Identidade(1), idB);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  const auto caixaDaVenda = [](const std::string& v) { return v == "902" || v == "904" ? 1 : 0; };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda);
  JulgarNumeros();
}

// A machine replaced, its store and Caixa.ini put back from last night's backup (the save folder
// kept, the host name and program path alike): the numbering file's mark and the reservation
// beside the records name the old machine with a proof the backup never drew. The first sale is
// refused, nothing written, and the message names the ordinary cause first (the store behind the
// till's count beside the documents) with the way out that keeps the identity; followed, the
// till sells on under its own identity and gets today's sale back into its store.
TEST_F(CaixasEmMaquinas, MaquinaTrocadaPeloBackupDaNoite) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  PrepararLoja(1, {{"801", "11.00"}, {"802", "12.00"}, {"803", "13.00"}});
  PorNaMaquina(0, {"caixa", "88888888888888888888888888888888", "88888888-8888-4888-8888-888888888888"});
  Rodar(0, "801");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string id = Identidade(0);
  const fs::path backup = FPasta / "backup";
  fs::create_directories(backup);
  teste::Sqlite(Base(0), "VACUUM INTO '" + (backup / "NFCe.sqlite").string() + "'");
  fs::copy_file(Caixa(0) / kArquivoCaixa, backup / kArquivoCaixa);
  Rodar(0, "802");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);

  PorNaMaquina(0, {"caixa", "99999999999999999999999999999999", "99999999-9999-4999-8999-999999999999"});
  std::error_code ec;
  for (const char* fim : {"-wal", "-shm"}) fs::remove(Base(0).string() + fim, ec);
  fs::copy_file(backup / "NFCe.sqlite", Base(0), fs::copy_options::overwrite_existing);
  fs::copy_file(backup / kArquivoCaixa, Caixa(0) / kArquivoCaixa, fs::copy_options::overwrite_existing);
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(0, "803");
  const auto [resultado, mensagem] = Retorno(0);
  EXPECT_EQ(resultado, "false") << Log(0);
  const std::size_t palavra = mensagem.find(std::string(kChaveRetomarIdentidade) + "=" + id);
  EXPECT_NE(palavra, std::string::npos) << mensagem;
  EXPECT_LT(palavra, mensagem.find(kChaveCopiadoDeOutroCaixa)) << mensagem;
  EXPECT_NE(mensagem.find("foi reposto de uma cópia"), std::string::npos) << mensagem;
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota"), "1");

  FAjustesDoCaixa[0] = {{"Caixa", kChaveRetomarIdentidade, id}};
  Rodar(0, "803");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(Identidade(0), id);
  EXPECT_EQ(Nota(0, "802", "count(*)"), "1") << Log(0);
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
  JulgarNumeros();
}

// The shop's word acts once, where it was written. Till 1 lost Caixa.ini and its store; the shop
// writes RetomarIdentidade= and the till takes its identity back: the line is then spent in
// nfce.ini (RetomarIdentidadeUsada=, with the day and the computer). Till 2, installed alike from
// an image of till 1's program folder taken while the word was live, is refused at its first
// sale, told which till used the identity since the word was written and when, writing nothing;
// till 1 sells on. The line deleted, till 2 draws an identity of its own.
TEST_F(CaixasEmMaquinas, PalavraDaLojaSoOndeFoiEscrita) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"1101", "11.00"}, {"1102", "12.00"}, {"1103", "13.00"}, {"1104", "14.00"}});
  PorNaMaquina(0, {"caixa", "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1", "a1a1a1a1-a1a1-4a1a-8a1a-a1a1a1a1a1a1"});
  PorNaMaquina(1, {"caixa", "b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2b2", "b2b2b2b2-b2b2-4b2b-8b2b-b2b2b2b2b2b2"});
  Rodar(0, "1101");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string idA = Identidade(0);
  fs::remove(Caixa(0) / kArquivoCaixa);
  BancoRefeito(0);
  const fs::file_time_type escrita = fs::file_time_type::clock::now();
  FAjustesDoCaixa[0] = {{"Caixa", kChaveRetomarIdentidade, idA}};
  Rodar(0, "1102");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(Identidade(0), idA);
  {
    const TZeltIniFile ini(Caixa(0) / "nfce.ini");
    EXPECT_EQ(ini.ReadString("Caixa", kChaveRetomarIdentidade, ""), "");
    const std::string usada =
        ini.ReadString("Caixa", std::string(kChaveRetomarIdentidade) + kSufixoPalavraGasta, "");
    EXPECT_TRUE(usada.starts_with(idA + " (seguida em ")) << usada;
    EXPECT_NE(usada.find("computador \"caixa\""), std::string::npos) << usada;
  }
  FAjustesDoCaixa.erase(0);  // the shop's nfce.ini as the till left it

  FAjustesDoCaixa[1] = {{"Caixa", kChaveRetomarIdentidade, idA}};
  FAjustesEscritosEm[1] = escrita;
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(1, "1103");
  const auto [resultado, mensagem] = Retorno(1);
  EXPECT_EQ(resultado, "false") << Log(1);
  for (const std::string& parte :
       {std::string(kChaveRetomarIdentidade) + "=" + idA + " do nfce.ini deste caixa não foi seguida",
        std::string("depois que essa linha foi escrita"), std::string("computador \"caixa\""),
        "Apague a linha " + std::string(kChaveRetomarIdentidade) + "=" + idA,
        std::string("a NFC-e não foi emitida")})
    EXPECT_NE(mensagem.find(parte), std::string::npos) << parte << " em: " << mensagem;
  EXPECT_FALSE(fs::exists(Caixa(1) / kArquivoCaixa));
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
  EXPECT_EQ(teste::Sqlite(Base(1), "SELECT count(*) FROM nota"), "0");

  Rodar(0, "1104");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  FAjustesDoCaixa.erase(1);
  FAjustesEscritosEm.erase(1);
  Rodar(1, "1103");
  EXPECT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  EXPECT_NE(Identidade(1), idA);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  const auto caixaDaVenda = [](const std::string& v) { return v == "1103" ? 1 : 0; };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda);
  JulgarNumeros();
}

// Tills installed alike, each sales system numbering its own sales: till 2's first sale has the
// number and the basket of a sale till 1's record holds. Till 2 never issued it: it is issued
// there as new, under till 2's own identity, never held on till 1's record, and till 2 leaves
// nothing of till 1's behind: the number of till 1's killed run is never shown on till 2's panel,
// before or after till 1 voids it. Sent to till 1 again, till 1's sale is answered with its NFC-e.
TEST_F(CaixasEmMaquinas, VendaDoVizinhoInstaladoIgualNaoRetida) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"1201", "11.00"}, {"1202", "12.00"}, {"1203", "13.00"}});
  PorNaMaquina(0, {"caixa", "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3", "c3c3c3c3-c3c3-4c3c-8c3c-c3c3c3c3c3c3"});
  PorNaMaquina(1, {"caixa", "d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d4", "d4d4d4d4-d4d4-4d4d-8d4d-d4d4d4d4d4d4"});
  Rodar(0, "1201");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string idA = Identidade(0), chaveA = ChaveDoRetorno(0);
  RodarEMatar(0, "1203", "número reservado no arquivo");
  const std::string cortado = NumeroNaNumeracao();
  const std::string doCortado = "SELECT count(*) FROM NFCE_LIVRO WHERE NNF = " + cortado;

  Rodar(1, "1201");
  const auto [resultado, mensagem] = Retorno(1);
  EXPECT_EQ(resultado, "true") << mensagem << "\n" << Log(1);
  const std::string idB = Identidade(1), chaveB = ChaveDoRetorno(1);
  EXPECT_NE(idB, idA);
  EXPECT_EQ(mensagem.find(idA), std::string::npos) << mensagem;
  EXPECT_EQ(TZeltIniFile(Caixa(1) / kArquivoCaixa).ReadString("Caixa", kChaveDeixadas, ""), "");
  ASSERT_EQ(chaveB.size(), 44u) << mensagem;
  EXPECT_NE(chaveB, chaveA);

  EXPECT_EQ(teste::Sqlite(Base(1), doCortado), "0") << Log(1);
  Rodar(0, "1201");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(ChaveDoRetorno(0), chaveA);
  Rodar(0, "1203");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  RegularizarNoPainel(0);
  EXPECT_EQ(NumerosInutilizados(), std::set<int>{std::stoi(cortado)});
  Rodar(1, "1202");
  EXPECT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  EXPECT_EQ(teste::Sqlite(Base(1), doCortado), "0") << Log(1);
  RegularizarNoPainel(1);

  Retaguarda retaguarda(Caixa(0), Base(0));
  const std::map<std::string, std::string> documentos = DocumentosAssinados();
  std::map<std::string, std::string> autorizadas;  // key -> till
  for (const auto& [chave, documento] : documentos)
    if (ObservacaoDoContribuinte(documento, "Venda") == "1201" &&
        retaguarda.Situacao(chave).first == 100)
      autorizadas[chave] = ObservacaoDoContribuinte(documento, "Caixa");
  EXPECT_EQ(autorizadas, (std::map<std::string, std::string>{{chaveA, idA}, {chaveB, idB}}));
  EXPECT_EQ(Nota(0, "1201", "CHAVE_ACESSO"), chaveA);
  EXPECT_EQ(Nota(1, "1201", "CHAVE_ACESSO"), chaveB);
  for (int c = 0; c < 2; ++c)
    for (const std::string& chave : ChavesImpressas(c))
      EXPECT_EQ(ObservacaoDoContribuinte(documentos.at(chave), "Caixa"), c == 0 ? idA : idB)
          << "cupom impresso no caixa " << c + 1 << " da NFC-e " << chave;
  JulgarNumeros();
}

// A note "A inutilizar, a confirmar" as the previous version wrote it in the till's store for a
// neighbour's number it took for one of its own past (from that till's record beside the
// documents and its mark): the note and its ledger row under the neighbour's identity.
void AnotarNumeroDoVizinho(const fs::path& base, const std::string& chave, const std::string& vizinho) {
  TSqlConexao conexao(base);
  const TSerieNFCe serie{chave.substr(6, 14), std::stoi(chave.substr(20, 2)),
                         std::stoi(chave.substr(22, 3)), 2};
  const std::string texto =
      "Número " + std::to_string(std::stoi(chave.substr(25, 9))) + " " + kAInutilizarAConfirmar +
      ": o registro Caixa-" + vizinho + "/Reserva e o arquivo de numeração dizem que uma execução "
      "interrompida da identidade " + vizinho + " o reservou (o caixa deste computador, que este "
      "caixa deixou para trás ao tirar uma identidade própria)" + kSoAPalavraDaLojaInutiliza;
  pLivroReserva(conexao, serie, std::stoi(chave.substr(25, 9)), chave, texto, vizinho, std::string());
  RegistrarReservaAInutilizar(conexao, serie, chave, texto, RelogioDoSistema().Agora());
}

// Tills installed alike, one save folder. The previous version left in till 2's store notes "A
// inutilizar, a confirmar" of till 1's numbers: the number of till 1's killed run, and two that a
// document of till 1 holds at the authority (that document's own key; another key of a number).
// Till 2's panel round closes those two as another till's, on the authority's word; the first,
// which no document holds, stays shown, and "Emitir Offline" on it voids nothing, before and after
// till 1 voids it. The shop then voids it on till 2's "Inutilização" page, as the note says: the
// authority answers it voided already, and that answer settles the note (here from its file, the
// window closed before the store heard it). Nothing of till 1's becomes till 2's, and each number
// is voided once, by its own till.
TEST_F(CaixasEmMaquinas, NumeroDoVizinhoAnotadoPelaVersaoAnterior) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"1301", "11.00"}, {"1302", "12.00"}, {"1303", "13.00"}, {"1304", "14.00"}});
  PorNaMaquina(0, {"caixa", "e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5", "e5e5e5e5-e5e5-4e5e-8e5e-e5e5e5e5e5e5"});
  PorNaMaquina(1, {"caixa", "f6f6f6f6f6f6f6f6f6f6f6f6f6f6f6f6", "f6f6f6f6-f6f6-4f6f-8f6f-f6f6f6f6f6f6"});
  std::vector<std::string> chavesA;
  for (const char* venda : {"1301", "1304"}) {
    Rodar(0, venda);
    ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
    chavesA.push_back(ChaveDoRetorno(0));
  }
  const std::string idA = Identidade(0);
  Rodar(1, "1302");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  RodarEMatar(0, "1303", "número reservado no arquivo");
  const std::optional<TReservaDoCaixa> reserva = ReservaAbertaDoCaixa(Salvos(0), idA);
  ASSERT_TRUE(reserva.has_value());
  const std::string cortada = reserva->Chave;
  const std::string& chaveA = chavesA[1];
  const int numeroA = std::stoi(chaveA.substr(25, 9));
  int codigo = 10000000 + numeroA;
  while (!CodigoNumericoAceito(codigo, numeroA, 8) || codigo == std::stoi(chaveA.substr(35, 8))) ++codigo;
  const std::string outraDoNumero = MontarChaveDeAcesso(
      std::stoi(chaveA.substr(0, 2)), chaveA.substr(6, 14), std::stoi(chaveA.substr(22, 3)),
      TDateTime::EncodeDate(2000 + std::stoi(chaveA.substr(2, 2)), std::stoi(chaveA.substr(4, 2)), 1),
      numeroA, 1, codigo, 65);
  for (const std::string& chave : {cortada, chavesA[0], outraDoNumero}) AnotarNumeroDoVizinho(Base(1), chave, idA);

  const auto nota = [&](const std::string& chave) {
    return teste::Sqlite(Base(1), "SELECT n.CANCELADA || '|' || l.ESTADO FROM nota n JOIN NFCE_LIVRO l "
                                  "ON l.CHAVE = n.CHAVE_ACESSO WHERE n.CHAVE_ACESSO = '" + chave + "'");
  };
  const auto rodada = [&] {
    Configurar(1);
    TRegularizacaoDoPainel painel(Caixa(1), Base(1).string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    return painel.Executar({}, parar, std::chrono::seconds(60));
  };
  const std::string aConfirmar = std::to_string(kNotaAInutilizar) + "|a_inutilizar";
  rodada();
  for (const auto& [chave, documento] : {std::pair{chavesA[0], chavesA[0]}, std::pair{outraDoNumero, chaveA}}) {
    EXPECT_EQ(nota(chave), "1|outra_nfce") << chave << "\n" << Log(1);
    const std::string retorno =
        teste::Sqlite(Base(1), "SELECT RETORNO FROM nota WHERE CHAVE_ACESSO = '" + chave + "'");
    EXPECT_NE(retorno.find("de outro caixa (identidade " + idA + ")"), std::string::npos) << retorno;
    EXPECT_NE(retorno.find("NFC-e " + documento), std::string::npos) << retorno;
    EXPECT_NE(Log(1).find(retorno), std::string::npos) << Log(1);
  }
  EXPECT_EQ(nota(cortada), aConfirmar) << Log(1);
  const std::string numero = std::to_string(std::stoi(cortada.substr(25, 9)));
  EXPECT_NE(InutilizarNoPainel(1, std::stoi(numero)), "");
  EXPECT_EQ(nota(cortada), aConfirmar);
  EXPECT_TRUE(NumerosInutilizados().empty());

  // Till 1 sells on and voids its killed run's number at its own panel.
  Rodar(0, "1303");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  RegularizarNoPainel(0);
  EXPECT_EQ(NumerosInutilizados(), std::set<int>{std::stoi(numero)});
  // The authority cannot be asked whether a number is voided without voiding it: till 2's round
  // and "Emitir Offline" leave it to the shop.
  rodada();
  EXPECT_NE(InutilizarNoPainel(1, std::stoi(numero)), "");
  EXPECT_EQ(nota(cortada), aConfirmar) << Log(1);
  // The shop voids it on till 2's "Inutilização" page, the window closed before the store heard
  // the answer: the answer on file settles it at the next round.
  {
    Configurar(1);
    Retaguarda r(Caixa(1), Base(1));
    EXPECT_THROW(r.NFe.WebServices().Inutiliza(cortada.substr(6, 14), "Numero nao utilizado, conferido pela loja",
                                               2000 + std::stoi(cortada.substr(2, 2)), 65,
                                               std::stoi(cortada.substr(22, 3)), std::stoi(numero),
                                               std::stoi(numero)),
                 std::exception);
    EXPECT_EQ(r.NFe.WebServices().Inutilizacao().cStat(), 563);
  }
  EXPECT_EQ(nota(cortada), aConfirmar);
  rodada();
  EXPECT_EQ(nota(cortada), "1|inutilizado") << Log(1);
  RegularizarNoPainel(1);
  EXPECT_EQ(NumerosInutilizados(), std::set<int>{std::stoi(numero)});
  EXPECT_EQ(rodada(), "Regularização concluída: nenhuma NFC-e a regularizar.") << Log(1);

  const auto caixaDaVenda = [](const std::string& venda) { return venda == "1302" ? 1 : 0; };
  JulgarBancos(caixaDaVenda);
  JulgarLoja(caixaDaVenda);
  JulgarNumeros();
}

struct CasoReinicio {
  const char* nome;
  // The line written after the refusal: the one it names (RetomarIdentidade=), or the copy's,
  // which the previous version prescribed for this very case.
  bool copia;
};

class ReinicioDoCaixa : public CaixasEmMaquinas, public ::testing::WithParamInterface<CasoReinicio> {};

// One till, restarted with Caixa.ini lost and its store put back from a copy older than its last
// sale. The first sale is refused as what happened (not as another till), writing nothing, and
// names one line, the one that keeps the identity. Followed, the till sells on, and the sale the
// copy lacks, sent again, is answered with its own NFC-e. The copy's line written all the same:
// the till draws an identity of its own, and that sale, its own past under the identity it gave
// up, is held (never issued a second time) until the line its message names is written; then it
// is answered with its NFC-e.
TEST_P(ReinicioDoCaixa, UmCaixaBancoDeVoltaNenhumaVendaDuasVezes) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  PrepararLoja(1, {{"1301", "11.00"}, {"1302", "12.00"}, {"1303", "13.00"}});
  TMaquinaDoCaixa maquina{"caixa", "e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5",
                          "e5e5e5e5-e5e5-4e5e-8e5e-e5e5e5e5e5e5"};
  PorNaMaquina(0, maquina);
  Rodar(0, "1301");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string id = Identidade(0);
  const fs::path copia = FPasta / "copia.sqlite";
  teste::Sqlite(Base(0), "VACUUM INTO '" + copia.string() + "'");
  Rodar(0, "1302");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string chave1302 = ChaveDoRetorno(0);

  // Restarted: another boot, begun after every write so far.
  maquina.Boot = "f6f6f6f6-f6f6-4f6f-8f6f-f6f6f6f6f6f6";
  maquina.Ligado = "0.01";
  PorNaMaquina(0, maquina);
  std::error_code ec;
  for (const char* fim : {"-wal", "-shm"}) fs::remove(Base(0).string() + fim, ec);
  fs::copy_file(copia, Base(0), fs::copy_options::overwrite_existing);
  fs::remove(Caixa(0) / kArquivoCaixa);
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  const std::string contagem = teste::Sqlite(Base(0), "SELECT CAIXA || '=' || DOCUMENTOS FROM NFCE_CAIXA");
  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(0, "1303");
  {
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false") << Log(0);
    EXPECT_TRUE(mensagem.starts_with("Este caixa (" + id + ")")) << mensagem;
    EXPECT_NE(mensagem.find("antes de ser reiniciado"), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find(std::string(kChaveRetomarIdentidade) + "=" + id), std::string::npos)
        << mensagem;
    for (const char* fora : {kChaveCopiadoDeOutroCaixa, "Outro caixa", "partida"})
      EXPECT_EQ(mensagem.find(fora), std::string::npos) << fora << " em: " << mensagem;
  }
  EXPECT_FALSE(fs::exists(Caixa(0) / kArquivoCaixa));
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CAIXA || '=' || DOCUMENTOS FROM NFCE_CAIXA"), contagem);
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota"), "1");

  FIdentidadeDaVenda["1301"] = id;
  FIdentidadeDaVenda["1302"] = id;
  if (GetParam().copia) {
    FAjustesDoCaixa[0] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
    Rodar(0, "1303");
    EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
    const std::string nova = Identidade(0);
    EXPECT_NE(nova, id);
    FIdentidadeDaVenda["1303"] = nova;
    FAjustesDoCaixa.erase(0);
    Rodar(0, "1302");
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false") << Log(0);
    EXPECT_NE(mensagem.find(chave1302), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find(std::string(kChaveRetomarIdentidade) + "=" + id), std::string::npos)
        << mensagem;
    EXPECT_EQ(ChaveDoRetorno(0), "");
  }
  FAjustesDoCaixa[0] = {{"Caixa", kChaveRetomarIdentidade, id}};
  for (const char* venda : {"1303", "1302"}) {
    Rodar(0, venda);
    EXPECT_EQ(Retorno(0).first, "true") << venda << ": " << Retorno(0).second << Log(0);
  }
  EXPECT_EQ(ChaveDoRetorno(0), chave1302);
  EXPECT_EQ(Identidade(0), id);
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
  JulgarNumeros();
}

INSTANTIATE_TEST_SUITE_P(Casos, ReinicioDoCaixa,
                         ::testing::Values(CasoReinicio{"LinhaDaMensagem", false},
                                           CasoReinicio{"LinhaDaCopia", true}),
                         [](const ::testing::TestParamInfo<CasoReinicio>& i) {
                           return std::string(i.param.nome);
                         });

struct CasoLinhaDaCopia {
  const char* nome;
  const char* linha;        // the line written after the first refusal
  std::vector<int> caixas;  // on those tills
  bool pastaComum = false;  // one save folder for both tills
};

class LinhaDaCopiaEmQualquerCaixa : public CaixasEmMaquinas,
                                    public ::testing::WithParamInterface<CasoLinhaDaCopia> {};

// A disk cloned whole and booted beside its original (one machine id, host name and path, another
// boot): the original's first sale after the copy sold is refused as a clone, naming the copy's
// line (CopiadoDeOutroCaixa=) first. Whichever line of it is written, on the copy as the message
// says, on the original instead, or on both, and every later refusal followed by the first line
// it names, every till ends under an identity of its own, every sale with one NFC-e, every sale
// sent again answered with its own, and no store records another till's sale. So too with one
// save folder for both tills, where the refusal names the copy's line only.
TEST_P(LinhaDaCopiaEmQualquerCaixa, CadaCaixaComIdentidadePropriaNenhumaVendaDuasVezes) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = GetParam().pastaComum;
  PrepararLoja(2, {{"1401", "11.00"}, {"1402", "12.00"}, {"1403", "13.00"}, {"1404", "14.00"}});
  const std::string id = DiscoClonadoDepoisDe("1401", "7a7a7a7a", "8b8b8b8b");
  if (id.empty()) return;
  const std::set<std::string> copiadas = {Nota(1, "1401", "CHAVE_ACESSO")};
  Rodar(1, "1402");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  const std::string chave1402 = ChaveDoRetorno(1);

  Rodar(0, "1403");
  {
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false") << Log(0);
    EXPECT_TRUE(mensagem.starts_with("Outro caixa usa a mesma identidade deste (" + id + ")"))
        << mensagem;
    EXPECT_NE(mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id), std::string::npos)
        << mensagem;
    // The place cannot say when the copy wrote its mark here (each till has its own save
    // folder): the restart's line may follow, never before.
    EXPECT_LT(mensagem.find(kChaveCopiadoDeOutroCaixa), mensagem.find(kChaveRetomarIdentidade))
        << mensagem;
  }
  for (const int c : GetParam().caixas) FAjustesDoCaixa[c] = {{"Caixa", GetParam().linha, id}};
  FIdentidadeDaVenda["1401"] = id;
  FIdentidadeDaVenda["1402"] = id;
  // The shop follows each refusal to the letter: the first line it names, then the sale again.
  for (const auto& [c, venda] : std::vector<std::pair<int, std::string>>{
           {1, "1404"}, {0, "1403"}, {0, "1401"}, {1, "1402"}})
    VenderSeguindoAPrimeiraLinha(c, venda);
  EXPECT_EQ(ChaveDoRetorno(1), chave1402);
  EXPECT_EQ(Nota(1, "1402", "CHAVE_ACESSO"), chave1402);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  const auto caixaDaVenda = [](const std::string& v) { return v == "1402" || v == "1404" ? 1 : 0; };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda, copiadas);
  JulgarNumeros();
}

INSTANTIATE_TEST_SUITE_P(Casos, LinhaDaCopiaEmQualquerCaixa,
                         ::testing::Values(
                             CasoLinhaDaCopia{"CopiaNaCopia", kChaveCopiadoDeOutroCaixa, {1}},
                             CasoLinhaDaCopia{"CopiaNoOriginal", kChaveCopiadoDeOutroCaixa, {0}},
                             CasoLinhaDaCopia{"CopiaNosDois", kChaveCopiadoDeOutroCaixa, {0, 1}},
                             CasoLinhaDaCopia{"RetomarNoOriginal", kChaveRetomarIdentidade, {0}},
                             CasoLinhaDaCopia{"RetomarNaCopia", kChaveRetomarIdentidade, {1}},
                             CasoLinhaDaCopia{"CopiaNaCopiaPastaComum", kChaveCopiadoDeOutroCaixa, {1}, true},
                             CasoLinhaDaCopia{"CopiaNoOriginalPastaComum", kChaveCopiadoDeOutroCaixa, {0}, true},
                             CasoLinhaDaCopia{"CopiaNosDoisPastaComum", kChaveCopiadoDeOutroCaixa, {0, 1}, true},
                             CasoLinhaDaCopia{"RetomarNaCopiaPastaComum", kChaveRetomarIdentidade, {1}, true}),
                         [](const ::testing::TestParamInfo<CasoLinhaDaCopia>& i) {
                           return std::string(i.param.nome);
                         });

struct CasoLevadas {
  const char* nome;
  int vendeu;  // the till that sells after the disk was copied, and then follows the copy's line
};

class CopiaSeguidaNaoTomaDoOutro : public CaixasEmMaquinas,
                                   public ::testing::WithParamInterface<CasoLevadas> {};

// A disk cloned whole and booted beside its original, one save folder for both. One of them
// sells in contingency (the authority out of reach), the other's next sale is refused as a
// clone, and the shop writes the copy's line (CopiadoDeOutroCaixa=) on the till that sold: the
// copy, as the message says, or the original. That till draws an identity of its own and keeps
// the document it issued under the old one. The till that keeps the identity never takes that
// document into its store, sends or prints it, and holds its sale sent to it (never a second
// NFC-e); the till that issued it answers the sale with it and transmits it.
TEST_P(CopiaSeguidaNaoTomaDoOutro, CadaDocumentoFicaComOCaixaQueOEmitiu) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"1501", "11.00"}, {"1502", "12.00"}, {"1503", "13.00"}, {"1504", "14.00"}});
  const std::string id = DiscoClonadoDepoisDe("1501", "9a9a9a9a", "9b9b9b9b");
  if (id.empty()) return;
  const std::set<std::string> copiadas = {Nota(1, "1501", "CHAVE_ACESSO")};

  const int vendeu = GetParam().vendeu, outro = 1 - vendeu;
  FSim->Roteiro(kAutoridadeForaDoArNasMaquinas);
  Rodar(vendeu, "1502");
  FSim->Roteiro("{}");
  const std::string chave1502 = Nota(vendeu, "1502", "CHAVE_ACESSO");
  ASSERT_EQ(Nota(vendeu, "1502", "substr(CHAVE_ACESSO, 35, 1) || OFF_LINE || IMPRESSA"), "911");
  Rodar(outro, "1503");
  ASSERT_EQ(Retorno(outro).first, "false") << Log(outro);
  ASSERT_NE(Retorno(outro).second.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id),
            std::string::npos)
      << Retorno(outro).second;

  FAjustesDoCaixa[vendeu] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
  Rodar(vendeu, "1504");
  ASSERT_EQ(Retorno(vendeu).first, "true") << Retorno(vendeu).second << Log(vendeu);
  const std::string nova = Identidade(vendeu);
  ASSERT_NE(nova, id);
  EXPECT_EQ(LevadasDaPastaDoCaixa(Salvos(0), id).count(chave1502), 1u);
  Rodar(outro, "1503");
  ASSERT_EQ(Retorno(outro).first, "true") << Retorno(outro).second << Log(outro);
  EXPECT_EQ(Identidade(outro), id);
  const std::string naLoja = "SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + chave1502 + "'";
  EXPECT_EQ(teste::Sqlite(Base(outro), naLoja), "0") << Log(outro);

  // The sales system sends the copy's sale to the till that kept the identity: held, nothing
  // numbered or sent; at the till that issued it, answered with its document.
  const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(outro, "1502");
  {
    const auto [resultado, mensagem] = Retorno(outro);
    EXPECT_EQ(resultado, "false") << Log(outro);
    EXPECT_NE(mensagem.find("já tem a NFC-e"), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find(chave1502), std::string::npos) << mensagem;
    EXPECT_NE(mensagem.find("Envie a venda ao caixa " + nova), std::string::npos) << mensagem;
  }
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
  EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
  EXPECT_EQ(teste::Sqlite(Base(outro), naLoja), "0");
  Rodar(vendeu, "1502");
  EXPECT_NE(Retorno(vendeu).second.find("já emitida"), std::string::npos)
      << Retorno(vendeu).second << Log(vendeu);
  EXPECT_EQ(ChaveDoRetorno(vendeu), chave1502);

  const std::size_t antes = FImpressosNoPainel.size();
  RegularizarNoPainel(outro);
  for (std::size_t i = antes; i < FImpressosNoPainel.size(); ++i)
    EXPECT_EQ(FImpressosNoPainel[i].find(chave1502), std::string::npos)
        << "o painel do caixa " << outro + 1 << " imprimiu " << FImpressosNoPainel[i];
  RegularizarNoPainel(vendeu);
  EXPECT_EQ(teste::Sqlite(Base(outro), naLoja), "0") << Log(outro);

  // The till that took it along loses its store: the sale sent again is answered with its
  // document, under the identity it left, never issued again.
  BancoRefeito(vendeu);
  const std::string antesDoBanco = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
  Rodar(vendeu, "1502");
  EXPECT_EQ(ChaveDoRetorno(vendeu), chave1502) << Retorno(vendeu).second << Log(vendeu);
  EXPECT_EQ(Nota(vendeu, "1502", "CHAVE_ACESSO"), chave1502);
  EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), antesDoBanco);
  FIdentidadeDaVenda["1501"] = id;
  FIdentidadeDaVenda["1502"] = id;
  const auto caixaDaVenda = [vendeu, outro](const std::string& v) {
    return v == "1502" || v == "1504" ? vendeu : outro;
  };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda, copiadas);
  JulgarNumeros();
}

INSTANTIATE_TEST_SUITE_P(Casos, CopiaSeguidaNaoTomaDoOutro,
                         ::testing::Values(CasoLevadas{"LinhaNaCopia", 1},
                                           CasoLevadas{"LinhaNoOriginal", 0}),
                         [](const ::testing::TestParamInfo<CasoLevadas>& i) {
                           return std::string(i.param.nome);
                         });

struct CasoCloneDesligado {
  const char* nome;
  std::vector<int> caixas;  // where the shop writes the line the original's refusal names
};

class CloneVendeuComOOriginalDesligado : public CaixasEmMaquinas,
                                         public ::testing::WithParamInterface<CasoCloneDesligado> {};

// A disk cloned whole, one save folder for both: the copy sells while the original is off, and
// the original, booted again, finds this machine's mark made before its boot began and its
// store behind the identity's count beside the documents, as after a restart with the store put
// back. Its Caixa.ini was not lost, though, so it cannot tell that from the clone: the refusal
// names the copy's line only (taking the identity back would take the copy's document). Written
// on the copy as the message says, on the original, or on both, with every later refusal
// followed by the first line it names, each till ends under an identity of its own, every sale
// with one NFC-e, answered with its own, and no store holds the other's sale.
TEST_P(CloneVendeuComOOriginalDesligado, NenhumBancoTomaAVendaDoOutro) {
  const std::string motivo = MotivoSemMaquinas(FPasta / "prova");
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  FPastaComum = true;
  PrepararLoja(2, {{"1601", "11.00"}, {"1602", "12.00"}, {"1603", "13.00"}, {"1604", "14.00"}});
  const std::string id = DiscoClonadoDepoisDe("1601", "5c5c5c5c", "6d6d6d6d");
  if (id.empty()) return;
  const std::set<std::string> copiadas = {Nota(1, "1601", "CHAVE_ACESSO")};
  Rodar(1, "1602");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second << Log(1);
  TMaquinaDoCaixa original = FMaquinas.at(0);
  original.Boot = "7e7e7e7e-7e7e-47e7-87e7-7e7e7e7e7e7e";
  original.Ligado = "0.01";
  PorNaMaquina(0, original);
  Rodar(0, "1603");
  {
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false") << Log(0);
    EXPECT_NE(mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id), std::string::npos)
        << mensagem;
    EXPECT_EQ(mensagem.find(kChaveRetomarIdentidade), std::string::npos) << mensagem;
  }
  for (const int c : GetParam().caixas) FAjustesDoCaixa[c] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
  FIdentidadeDaVenda["1601"] = id;
  FIdentidadeDaVenda["1602"] = id;
  for (const auto& [c, venda] : std::vector<std::pair<int, std::string>>{
           {1, "1604"}, {0, "1603"}, {0, "1601"}, {1, "1602"}})
    VenderSeguindoAPrimeiraLinha(c, venda);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  const auto caixaDaVenda = [](const std::string& v) { return v == "1602" || v == "1604" ? 1 : 0; };
  JulgarLoja(caixaDaVenda);
  JulgarBancos(caixaDaVenda, copiadas);
  JulgarNumeros();
}

INSTANTIATE_TEST_SUITE_P(Casos, CloneVendeuComOOriginalDesligado,
                         ::testing::Values(CasoCloneDesligado{"LinhaNaCopia", {1}},
                                           CasoCloneDesligado{"LinhaNoOriginal", {0}},
                                           CasoCloneDesligado{"LinhaNosDois", {0, 1}}),
                         [](const ::testing::TestParamInfo<CasoCloneDesligado>& i) {
                           return std::string(i.param.nome);
                         });

// The names of a folder's files with their bytes: what must stay as it was.
std::map<std::string, std::string> ConteudoDaPasta(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(pasta, ec))
    r[fs::relative(e.path(), pasta).string()] =
        e.is_regular_file() ? teste::LerArquivo(e.path()) : std::string("<pasta>");
  return r;
}

struct TCasoImpossivel {
  const char* nome;
  // The change made before the run: a folder of the till made a link to fora (its contents
  // moved there), or a line of the numbering file's [Caixas] set (<id>: the till's identity;
  // <n>: the file's number before; <longe>: 200,000 above it), or the till's count of documents.
  const char* atalho;
  const char* caixa;
  const char* marca;
  const char* documentos;
  bool vende;
  std::vector<std::string> textos;  // in the answer when refused, in the log when not
};

// The till's folders and marks that cannot be true, one till (no other machine needed), its own
// save folder: each case with its message, nothing written outside the save folder, the
// numbering file as it was when the sale is refused; put right, the sale goes.
TEST_F(CaixasEmMaquinas, PastasEMarcasQueNaoPodemSerVerdade) {
  PrepararLoja(1, {{"701", "11.00"}, {"702", "12.00"}, {"703", "13.00"}, {"704", "14.00"}});
  Rodar(0, "701");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string id = Identidade(0);
  const std::string pastaDoCaixa = kPrefixoPastaDoCaixa + id;
  const TCasoImpossivel casos[] = {
      {"pasta do caixa atalho para fora", "<caixa>", "", "", "", false,
       {"é um atalho (link simbólico)", "nada foi gravado"}},
      // The identities' folder of the previous layout is only read on upgrade, never written.
      {"pasta antiga das identidades atalho para fora", kPastaDosCaixas, "", "", "", true, {}},
      {"outro caixa perto do fim", "", "0123456789abcdef", "999999998", "", false,
       {"a linha 0123456789abcdef=999999998", "nenhum número foi tomado"}},
      {"este caixa muito acima", "", "<id>", "<longe>", "", false,
       {"a linha <id>=<longe>", "escreva <id>=<n>", "nenhum número foi tomado"}},
      {"este caixa fora da faixa", "", "<id>", "1000000000", "", false,
       {"a linha <id>=1000000000", "nenhum número foi tomado"}},
      {"contagem no fim da faixa", "", "", "", "9223372036854775807", true, {}},
  };
  std::vector<std::string> vendas = {"702", "703", "704"};
  for (const TCasoImpossivel& k : casos) {
    SCOPED_TRACE(k.nome);
    ASSERT_FALSE(vendas.empty());
    const std::string numero = NumeroNaNumeracao();
    const auto trocar = [&](std::string t) {
      const std::pair<std::string, std::string> nomes[] = {
          {"<id>", id}, {"<n>", numero}, {"<longe>", std::to_string(std::stoi(numero) + 200000)},
          {"<caixa>", pastaDoCaixa}};
      for (const auto& [de, para] : nomes)
        for (std::size_t p; (p = t.find(de)) != std::string::npos;) t.replace(p, de.size(), para);
      return t;
    };
    const fs::path fora = FPasta / "fora";
    const fs::path numeracao = Gorvel() / kArquivoNumeracao;
    const std::string numeracaoAntes = teste::LerArquivo(numeracao);
    fs::path atalho;
    if (*k.atalho != '\0') {
      atalho = Salvos(0) / trocar(k.atalho);
      fs::create_directories(atalho);
      fs::rename(atalho, fora);
      fs::create_directory_symlink(fora, atalho);
    } else {
      fs::create_directories(fora);
    }
    if (*k.caixa != '\0') {
      TZeltIniFile ini(numeracao);
      ini.WriteString(kSecaoCaixas, trocar(k.caixa), trocar(k.marca));
      ini.UpdateFile(false);
    }
    const std::string numeracaoEstragada = teste::LerArquivo(numeracao);
    if (*k.documentos != '\0')
      teste::GravarArquivo(Salvos(0) / pastaDoCaixa / kArquivoDocumentosDoCaixa,
                           std::string(k.documentos) + "\n");
    const auto foraAntes = ConteudoDaPasta(fora);
    const std::size_t pedidos = FSim->Requisicoes().size();
    const std::string logAntes = Log(0);

    Rodar(0, vendas.front());
    const auto [resultado, mensagem] = Retorno(0);
    const std::string log = Log(0).substr(logAntes.size());
    EXPECT_EQ(resultado, k.vende ? "true" : "false") << mensagem << "\n" << log;
    for (const std::string& texto : k.textos)
      EXPECT_NE((k.vende ? log : mensagem).find(trocar(texto)), std::string::npos)
          << trocar(texto) << "\n" << mensagem << "\n" << log;
    EXPECT_EQ(ConteudoDaPasta(fora), foraAntes) << "gravado fora da pasta dos XML";
    if (k.vende) {
      vendas.erase(vendas.begin());
    } else {
      EXPECT_FALSE(AutorizacaoPedidaDesde(pedidos));
      EXPECT_EQ(teste::LerArquivo(numeracao), numeracaoEstragada);
    }
    if (*k.documentos != '\0') {
      const long long documentos = DocumentosNaPastaDoCaixa(Salvos(0), id);
      EXPECT_GE(documentos, 0);
      EXPECT_LE(documentos, kMaiorContagemDeDocumentos);
    }

    // Put right as the message says.
    if (!atalho.empty()) {
      fs::remove(atalho);
      fs::rename(fora, atalho);
    } else {
      fs::remove_all(fora);
    }
    if (*k.caixa != '\0') teste::GravarArquivo(numeracao, numeracaoAntes);
  }
  ASSERT_EQ(vendas.size(), 1u);
  Rodar(0, vendas.front());
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  RegularizarNoPainel(0);
  JulgarLoja([](const std::string&) { return 0; });
  JulgarNumeros();
}

}  // namespace
}  // namespace zelt::nfce

