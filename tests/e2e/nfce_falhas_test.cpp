// tests/e2e/nfce_falhas_test.cpp
// Sales whose send ends without a definitive answer, end to end: the real nfce program run as
// a sales system runs it ("nfce E 1 VENDA8.DBF"), against the authority simulator scripted to
// answer late, drop the connection, fail after registering the document, garble the protocol,
// deny it or be down. Whatever the program decides is judged from outside (the store with the
// sqlite3 command, the files of the save folder with xmllint and xmlsec1, Retorno.ini with
// Python's configparser, the receipt's PDF with pdftotext and zbarimg) and held against what
// the simulator itself says of the key, asked in-process. A sale left in contingency is then
// transmitted as the panel's "Emitir Offline" does, in-process over the same program folder
// and store.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/danfe_gravador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "e2e/nfce_processo.hpp"
#include "e2e/reposicao_nfce.hpp"
#include "e2e/retaguarda_nfce.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/sql/sql_conexao.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/impressora_loopback.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cups_privado.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/queda_de_energia.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::LerRetorno;
using teste::RetornoLido;
using teste::SistemaVendas;

// The element from "<NFe" to "</NFe>" of a text: the signed document as it goes in a lote.
std::string ElementoNFe(const std::string& texto) {
  const std::size_t a = texto.find("<NFe");
  const std::size_t b = texto.find("</NFe>", a);
  return a == std::string::npos || b == std::string::npos ? "" : texto.substr(a, b + 6 - a);
}

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

std::vector<std::string> ColunasFalhas(const std::string& linha) {
  std::vector<std::string> v;
  std::stringstream s(linha);
  for (std::string c; std::getline(s, c, '|');) v.push_back(c);
  if (!linha.empty() && linha.back() == '|') v.emplace_back();
  return v;
}

// Where a run is killed (SIGKILL): where it stops itself at a mark (parada, see
// ZELT_NFCE_PARAR_EM), or once a mark shows and the authority has then received a request of
// a service (marca, servico: the run still going, its answer not yet come).
struct Queda {
  std::string parada, marca, servico;
};

// A shop whose program folder points at a simulator of its own, with a short web-service
// time-out so that a late answer is given up on, and the Gorvel sales system's data folder.
class Falhas : public ::testing::Test {
 protected:
  void SetUp() override {
    FSim = SimuladorDaLoja();
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    // The receipt is printed for real: a spooler of the test's own hands each job to a printer
    // on loopback TCP, and what arrives is the printed roll as a PDF.
    if (const std::string motivo = teste::TCupsPrivado::MotivoParaNaoRodar(); !motivo.empty())
      GTEST_SKIP() << motivo;
    FCups = std::make_unique<teste::TCupsPrivado>();
    FCups->NovaFila("termica", "socket://127.0.0.1:" + std::to_string(FImpressora.Porta()));
    fs::create_directories(Gorvel());
  }

  // Written again before each sale: the in-process transmission saves the settings too. The
  // receipt is the roll report, printed on the spooler's queue. Events and voided numbers are
  // kept as the authority processed them, in a folder of their own.
  void Configurar(const std::vector<teste::AjusteIni>& mais = {}) {
    std::vector<teste::AjusteIni> valores = {{"Arquivos", "Salvar", "1"},
                                            {"Arquivos", "SalvarPathEvento", "1"},
                                            {"Arquivos", "PathEvento", (FPasta / "eventos").string()},
                                            {"Arquivos", "PathInu", (FPasta / "inu").string()},
                                            {"DANFE", "TipoDANFCE", "0"},
                                            {"Printer", "Name", "termica"},
                                            {"PosPrinter", "Porta", Cupom().string()},
                                            {"Alias", "pathgorvel", Gorvel().string()},
                                            // Far above what the simulator needs on a busy
                                            // machine (a sale's exchanges share six of it,
                                            // and at a load of 30 three sale runs side by side
                                            // outlasted six of 6 s), far below the delays that
                                            // must run out.
                                            {"WebService", "TimeOut", "15000"}};
    valores.insert(valores.end(), mais.begin(), mais.end());
    teste::GravarConfiguracaoNfce(*FPasta, valores);
  }

  // A sale of one item; at another price, another sale's items.
  void Vender(const std::string& numero, const std::string& preco = "10.00") {
    ItemVenda item;
    item.Numero = numero;
    item.PrUnit = preco;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{numero, "CD", preco}});
  }

  // Runs nfce to its end, or to its kill; the script foresees no box. antes: a wrapper it runs
  // under (faketime; the sales system's own command), whose preloaded library comes before the
  // sanitizer's; the machine's time since boot stays true, as when the wall clock was set wrong.
  // Then, unless told not to, the settlement the run left to a process of its own, to its end.
  void Rodar(std::vector<std::string> argumentos, const Queda& queda = {},
             const std::vector<std::string>& antes = {}, bool esperarAcerto = true) {
    teste::GravarArquivo(FPasta / "roteiro", "");
    fs::remove(FPasta / "transcricao");
    fs::remove(FPasta / kArquivoRetorno);
    ::setenv("NFCE_HOME", FPasta.operator*().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZELT_UI_ROTEIRO", (FPasta / "roteiro").c_str(), 1);
    ::setenv("ZELT_UI_TRANSCRICAO", (FPasta / "transcricao").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FPasta / "xdg").c_str(), 1);
    const auto [variavelDoAcerto, saidaDoAcerto] = teste::SaidaDoAcerto(*FPasta);
    ::setenv(variavelDoAcerto.c_str(), saidaDoAcerto.c_str(), 1);
    // A spooler that is not there: the receipt has no printer to go to.
    ::setenv("CUPS_SERVER", FSemImpressora ? (FPasta / "sem-cups.sock").c_str() : FCups->Socket().c_str(), 1);
    const bool cai = !queda.parada.empty() || !queda.marca.empty();
    if (cai) ::setenv("ZELT_NFCE_FASES", "1", 1);
    if (!queda.parada.empty()) ::setenv("ZELT_NFCE_PARAR_EM", queda.parada.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanAntes = asan != nullptr ? asan : "";
    if (!antes.empty()) {
      ::setenv("ASAN_OPTIONS", (asanAntes + (asanAntes.empty() ? "" : ":") +
                                "verify_asan_link_order=0").c_str(), 1);
      ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    }
    argumentos.insert(argumentos.begin(), ZELT_NFCE_EXE);
    argumentos.insert(argumentos.begin(), antes.begin(), antes.end());
    const std::size_t recebidas = Recebidas();
    teste::ProcessoFilho p(argumentos, FPasta / "saida.txt");
    FPidDoUltimo = p.Pid();
    for (const char* v : {"NFCE_HOME", "ZELT_UI_ROTEIRO", "ZELT_UI_TRANSCRICAO", "XDG_DATA_HOME",
                          "CUPS_SERVER", "ZELT_NFCE_FASES", "ZELT_NFCE_PARAR_EM",
                          "FAKETIME_DONT_FAKE_MONOTONIC", kVariavelSaidaDoAcerto})
      ::unsetenv(v);
    if (asan != nullptr) ::setenv("ASAN_OPTIONS", asanAntes.c_str(), 1);
    else ::unsetenv("ASAN_OPTIONS");
    // A bound for a run that hangs, not a measure of anything.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    if (cai) {
      const auto chegou = [&] {
        if (!queda.parada.empty()) return p.Parado();
        return p.Saida().find(" " + queda.marca + "\n") != std::string::npos &&
               (queda.servico.empty() || !Pedidos(queda.servico, recebidas).empty());
      };
      while (p.Vivo() && !chegou() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(p.Vivo()) << "nfce terminou antes da queda:\n" << p.Saida();
      p.Matar();
      return;
    }
    while (p.Vivo() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(p.Vivo()) << "nfce não terminou:\n" << p.Saida() << "\n" << Transcricao();
    ASSERT_EQ(p.Parar(), 0) << p.Saida();
    // What the run left after its answer is done before the test looks at the folder.
    if (esperarAcerto) {
      ASSERT_EQ(teste::EsperarAcerto(*FPasta), "");
    }
  }

  // The store made new beside the save folder, as a shop that lost it makes it.
  void FazerBancoNovo() {
    for (const char* fim : {"", "-wal", "-shm"}) fs::remove(Base().string() + fim);
    ASSERT_EQ(teste::ExecutarComando(
                  "sqlite3 " + teste::Aspas(Base()) + " < " +
                  teste::Aspas(fs::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql") +
                  " >/dev/null 2>&1")
                  .codigo,
              0);
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }
  fs::path SalvarNFe() const { return FPasta / "nfe"; }
  fs::path Cupom() const { return FPasta / "cupom.txt"; }
  fs::path Pdf(const std::string& chave) const { return FPasta / "pdf" / (chave + "-nfe.pdf"); }
  fs::path Xml(const std::string& chave) const { return SalvarNFe() / (chave + "-nfe.xml"); }
  std::string Transcricao() const {
    std::error_code ec;
    return fs::exists(FPasta / "transcricao", ec) ? teste::LerArquivo(FPasta / "transcricao") : "";
  }
  std::string Log() const { return teste::LerArquivo(FPasta / kArquivoLog); }
  // The ids of the boxes the run showed, in order.
  std::vector<std::string> Caixas() const {
    std::vector<std::string> ids;
    std::stringstream s(Transcricao());
    for (std::string l; std::getline(s, l);) ids.push_back(l.substr(0, l.find('\t')));
    return ids;
  }

  // The sale's notes as the sqlite3 command prints them (not the note of an online number
  // whose settlement is open: see Acerto).
  std::string Nota(const std::string& numero, const std::string& colunas) const {
    return teste::Sqlite(Base(), "SELECT " + colunas + " FROM nota WHERE trim(NUMERO) = '" +
                                     numero + "' AND CANCELADA <> 3");
  }
  // The note of the online document of that key: "OFF_LINE|CANCELADA|CHAVE_CONTINGENCIA|
  // VALOR_CONTABIL|PROTOCOLO_EMISSAO|PROTOCOLO_CANCELAMENTO".
  std::string NotaOnline(const std::string& online) const {
    return teste::Sqlite(Base(), "SELECT OFF_LINE, CANCELADA, CHAVE_CONTINGENCIA, VALOR_CONTABIL, "
                                 "PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO FROM nota WHERE "
                                 "CHAVE_ACESSO = '" + online + "'");
  }

  // The documents and pending records the save folder holds, by name (the web services' own
  // request and answer files lie there too).
  std::vector<std::string> Arquivos() const {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SalvarNFe(), ec)) {
      const std::string nome = e.path().filename().string();
      if (nome.ends_with("-nfe.xml") || nome.ends_with("-pendente.ini")) nomes.push_back(nome);
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  // The requests of a service the simulator received from the request numbered desde on.
  std::vector<teste::RequisicaoRegistrada> Pedidos(const std::string& servico,
                                                   std::size_t desde) const {
    std::vector<teste::RequisicaoRegistrada> todas = FSim->Requisicoes(), r;
    for (std::size_t i = desde; i < todas.size(); ++i)
      if (todas[i].Caminho() == "/ws/" + servico) r.push_back(todas[i]);
    return r;
  }
  std::size_t Recebidas() const { return FSim->Requisicoes().size(); }

  // xmllint against the official schema of the authorized document and xmlsec1 against the
  // test CA; "" when both accept it.
  static std::string ErrosDoProcessado(const fs::path& arquivo) {
    return teste::ErrosDoXmllint(teste::LerArquivo(arquivo),
                                 teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")) +
           teste::ErrosDoXmlsec1NoArquivo(arquivo, "infNFe", teste::PkiTeste() / "ca.pem");
  }
  static std::string ErrosDoAssinado(const fs::path& arquivo) {
    return teste::ErrosDoXmllint(ElementoNFe(teste::LerArquivo(arquivo)),
                                 teste::Schema("PL_009_V4", "nfe_v4.00.xsd")) +
           teste::ErrosDoXmlsec1NoArquivo(arquivo, "infNFe", teste::PkiTeste() / "ca.pem");
  }

  // All the printer has received, once the spooler has handed on every job it was given (the
  // runs that sent them have ended) and the printer has read all of the last one.
  std::string TudoImpresso() {
    EXPECT_EQ(FCups->AguardarFilasVazias(), "");
    EXPECT_TRUE(FImpressora.AguardarDesconexao());
    return FImpressora.Recebido();
  }

  // The first receipt the printer received after byte desde, as a PDF file; "" when none came.
  fs::path ReciboImpresso(std::size_t desde) {
    const std::string recebido = TudoImpresso();
    const std::size_t fim = recebido.size() > desde ? recebido.find("%%EOF", desde) : std::string::npos;
    if (fim == std::string::npos) return {};
    const fs::path pdf = FPasta / ("recibo-" + std::to_string(desde) + ".pdf");
    teste::GravarArquivo(pdf, recebido.substr(desde, fim + 5 - desde));
    return pdf;
  }

  // A receipt of the document of that key: the key printed, its QR code for that key, and the
  // contingency notice exactly when the document is a contingency one, whose code carries the
  // digest of the document as signed (offline QR; SP writes its hex in lower case): the
  // receipt and the file that will be sent are then one document.
  void ConferirRecibo(const fs::path& pdf, const std::string& chave,
                      const std::string& digestContingencia) {
    const auto [texto, qr] = LerPdf(pdf);
    EXPECT_NE(texto.find(chave), std::string::npos) << texto;
    EXPECT_EQ(texto.find("EMITIDAEMCONTINGÊNCIA") != std::string::npos, !digestContingencia.empty())
        << texto;
    EXPECT_EQ(qr.rfind("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave + "|", 0), 0u)
        << qr;
    if (digestContingencia.empty()) return;
    // The receipt the customer takes is the consumer's copy (the line may wrap after "Via").
    std::string corrido = texto;
    std::erase(corrido, '\n');
    EXPECT_NE(corrido.find("ViaConsumidor"), std::string::npos) << texto;
    EXPECT_EQ(corrido.find("ViaEmpresa"), std::string::npos) << texto;
    std::string hex;
    for (const unsigned char c : digestContingencia) {
      hex += "0123456789abcdef"[c >> 4];
      hex += "0123456789abcdef"[c & 15];
    }
    EXPECT_NE(qr.find("|" + hex + "|"), std::string::npos) << qr;
  }

  // The receipt's PDF: its text (blanks dropped, so a key printed in groups reads whole) and
  // what its QR code holds, read back at 300 dpi.
  std::pair<std::string, std::string> LerPdf(const fs::path& pdf) const {
    std::string texto = teste::SaidaDoComando("pdftotext " + teste::Aspas(pdf) + " - 2>&1");
    std::erase_if(texto, [](char c) { return c == ' '; });
    const fs::path png = FPasta / "recibo";
    teste::ExecutarComando("pdftoppm -r 300 -png -singlefile " + teste::Aspas(pdf) + " " +
                           teste::Aspas(png));
    return {texto, teste::SaidaDoComando("zbarimg --quiet --raw " +
                                         teste::Aspas(png.string() + ".png") + " 2>/dev/null")};
  }

  // The file of the shop's folder whose name ends so (the services save where their settings
  // say); none: empty.
  fs::path Procurar(const std::string& fim) const {
    for (const auto& e : fs::recursive_directory_iterator(*FPasta))
      if (e.is_regular_file() && e.path().filename().string().ends_with(fim)) return e.path();
    return {};
  }

  // The number the numbering file holds.
  std::string NumeroGuardado() const {
    return TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero", "0");
  }

  // The transmission of the contingency document chave settled the online document the sale
  // went out with first, as the authority held it before (antes: its code and protocol then):
  // asked about before the contingency document went, then cancelled by substitution, voided or
  // recorded as denied (como). The store holds its number as a note of its own, without items
  // or total, naming both keys, as does the log; the authority now says so too, and what the
  // settlement saved passes xmllint and xmlsec1.
  enum class Acerto { Substituida, Inutilizada, Denegada };
  void ConferirAcerto(Acerto como, const std::string& numero, const std::string& online,
                      const std::string& chave, const std::pair<int, std::string>& antes,
                      std::size_t desde, Retaguarda& retaguarda) {
    const std::vector<teste::RequisicaoRegistrada> todas = FSim->Requisicoes();
    std::size_t consulta = todas.size(), envio = todas.size();
    for (std::size_t i = todas.size(); i-- > desde;) {
      if (todas[i].Caminho() == "/ws/NFeConsultaProtocolo4" &&
          todas[i].Corpo.find(online) != std::string::npos)
        consulta = i;
      if (todas[i].Caminho() == "/ws/NFeAutorizacao4") envio = i;
    }
    EXPECT_LT(consulta, envio);

    const std::vector<std::string> nota = ColunasFalhas(teste::Sqlite(
        Base(), "SELECT NUMNF, trim(NUMERO), OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, "
                "PROTOCOLO_CANCELAMENTO, VALOR_CONTABIL, RETORNO FROM nota WHERE CHAVE_ACESSO = '" +
                    online + "'"));
    ASSERT_EQ(nota.size(), 8u);
    EXPECT_EQ(nota[0], std::to_string(std::stoi(online.substr(25, 9))));
    EXPECT_EQ(nota[1], numero);
    EXPECT_EQ(nota[2], "0");
    EXPECT_EQ(nota[6], "0");
    EXPECT_NE(nota[7].find(chave), std::string::npos) << nota[7];
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM notaItens WHERE ID_NF = (SELECT ID FROM "
                                    "nota WHERE CHAVE_ACESSO = '" + online + "')"),
              "0");
    const std::vector<std::string> log = teste::LinhasDoLog(FPasta / kArquivoLog);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l == nota[7];
    })) << nota[7];

    const auto eventos = Pedidos("NFeRecepcaoEvento4", desde);
    const auto inutilizacoes = Pedidos("NFeInutilizacao4", desde);
    const std::pair<int, std::string> agora = retaguarda.Situacao(online);
    switch (como) {
      case Acerto::Substituida: {
        EXPECT_EQ(antes.first, 100);
        ASSERT_EQ(eventos.size(), 1u);
        EXPECT_TRUE(inutilizacoes.empty());
        EXPECT_NE(eventos[0].Corpo.find("<tpEvento>110112</tpEvento>"), std::string::npos);
        EXPECT_NE(eventos[0].Corpo.find("<chNFe>" + online + "</chNFe>"), std::string::npos);
        EXPECT_NE(eventos[0].Corpo.find("<chNFeRef>" + chave + "</chNFeRef>"), std::string::npos);
        EXPECT_NE(eventos[0].Resumo.find("<cStat>135</cStat>"), std::string::npos) << eventos[0].Resumo;
        EXPECT_EQ(agora.first, 101);
        EXPECT_EQ(nota[3], "1");
        EXPECT_EQ(nota[4], antes.second);
        EXPECT_EQ(nota[5], agora.second);
        ASSERT_EQ(nota[5].size(), 15u);
        const fs::path evento = Procurar("110112" + online + "01-procEventoNFe.xml");
        ASSERT_FALSE(evento.empty());
        EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(evento),
                                        teste::Schema("PL_009_V4", "procEventoCancSubst_v1.00.xsd")),
                  "");
        EXPECT_EQ(teste::ErrosDoXmlsec1NoArquivo(evento, "infEvento", teste::PkiTeste() / "ca.pem"), "");
        break;
      }
      case Acerto::Inutilizada: {
        EXPECT_EQ(antes.first, 217);
        EXPECT_TRUE(eventos.empty());
        ASSERT_EQ(inutilizacoes.size(), 1u);
        const std::string n = nota[0];
        EXPECT_NE(inutilizacoes[0].Corpo.find("<nNFIni>" + n + "</nNFIni><nNFFin>" + n + "</nNFFin>"),
                  std::string::npos)
            << inutilizacoes[0].Corpo;
        EXPECT_NE(inutilizacoes[0].Resumo.find("<cStat>102</cStat>"), std::string::npos)
            << inutilizacoes[0].Resumo;
        EXPECT_EQ(nota[3], "1");
        EXPECT_EQ(nota[4], "");
        ASSERT_EQ(nota[5].size(), 15u);
        EXPECT_NE(inutilizacoes[0].Resumo.find("<nProt>" + nota[5] + "</nProt>"), std::string::npos);
        EXPECT_EQ(agora.first, 217);  // a voided number is no document
        const fs::path processado = Procurar("-procInutNFe.xml");
        ASSERT_FALSE(processado.empty());
        EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(processado),
                                        teste::Schema("PL_009_V4", "procInutNFe_v4.00.xsd")),
                  "");
        EXPECT_EQ(teste::ErrosDoXmlsec1NoArquivo(processado, "infInut", teste::PkiTeste() / "ca.pem"), "");
        break;
      }
      case Acerto::Denegada:
        EXPECT_EQ(antes.first, 301);
        EXPECT_TRUE(eventos.empty());
        EXPECT_TRUE(inutilizacoes.empty());
        EXPECT_EQ(agora, antes);
        EXPECT_EQ(nota[3], std::to_string(kNotaDenegada));
        EXPECT_EQ(nota[4], antes.second);
        EXPECT_EQ(nota[5], "");
        break;
    }
  }

  // A sale whose online document the authority registered but whose answer and consultation
  // failed, so it went on in contingency; its contingency document transmitted with the event
  // service down: the online document's settlement stays open. Returns the online key ("" when
  // the sale did not go so).
  std::string VendaComAcertoAberto(const std::string& numero) {
    Configurar();
    Vender(numero);
    FSim->Roteiro(R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                  R"("NFeConsultaProtocolo4": {"http_status": 500}})");
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::vector<std::string> nota = ColunasFalhas(Nota(numero, "ID, NUMNF, CHAVE_ACESSO"));
    if (nota.size() != 3u) return {};
    FSim->Roteiro(R"({"NFeRecepcaoEvento4": {"http_status": 500, "times": -1}})");
    Retaguarda retaguarda(*FPasta, Base());
    retaguarda.Dialogos.Acrescentar("issue.online-pending", "OK");
    EXPECT_NO_THROW(
        pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(nota[0]), nota[1]))
        << Log();
    return TZeltIniFile(SalvarNFe() / (nota[2] + "-pendente.ini"))
        .ReadString("Pendente", "ChaveOnline");
  }

  teste::PastaDescartavel FPasta{"zelt_e2e_falhas"};
  pid_t FPidDoUltimo = -1;  // the process Rodar started last (the wrapper's, behind one)
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
  teste::TImpressoraLoopback FImpressora;
  bool FSemImpressora = false;  // the next runs find no printer
  std::unique_ptr<teste::TCupsPrivado> FCups;
};

// Each sale settles on what the authority holds: an authorization registered behind a failed
// answer is adopted (the nfeProc saved, the receipt printed, the store and Retorno.ini say
// authorized); a sale whose online document went out without a definitive answer (and whose
// key the authority cannot tell about) goes on as a contingency document with the next number,
// kept on file and printed, later transmitted byte for byte, and the online number is then
// settled as the authority holds it: authorized, cancelled by substitution; denied, recorded;
// unknown, voided. A sale offline before any send keeps its number. A denial is recorded and
// never printed. The authorized sale asked for again issues nothing; its cancellation,
// registered behind a lost answer, is recorded.
TEST_F(Falhas, VendaAcertadaComOQueASefazGuardou) {
  enum Fim { Adotada, Contingencia, Denegada };
  // What the transmission of a contingency document does with the online one.
  enum TAcerto { Nenhum, Substituida, Inutilizada, OnlineDenegada };
  struct Caso {
    const char* nome;
    std::string roteiro;  // the simulator's whole script for the sale
    Fim fim;
    TAcerto acerto;        // contingency: an online document was sent first, settled so
    bool repetir = false;  // the sales system sends the same sale again afterwards
    const char* cancelamento = nullptr;  // then "nfce C" under this script
  };
  const std::string digValErrado = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string semConsulta = R"("NFeConsultaProtocolo4": {"http_status": 500})";
  const Caso casos[] = {
      {"resposta depois do tempo limite", R"({"NFeAutorizacao4": {"processar": true, "delay": 40}})",
       Adotada, Nenhum},
      {"conexão derrubada depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "close": true}})", Adotada, Nenhum},
      {"HTTP 500 depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}})", Adotada, Nenhum, true},
      {"resposta vazia depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "empty": true}})", Adotada, Nenhum},
      {"registrada, sem resposta nem consulta",
       R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )" + semConsulta + "}",
       Contingencia, Substituida},
      {"não registrada, sem resposta nem consulta",
       R"({"NFeAutorizacao4": {"http_status": 500}, )" + semConsulta + "}", Contingencia, Inutilizada},
      {"denegada, sem resposta nem consulta",
       R"({"NFeAutorizacao4": {"processar": true, "http_status": 500, "protNFe": {"cStat": 301}}, )" +
           semConsulta + "}",
       Contingencia, OnlineDenegada},
      {"digVal errado",
       R"({"NFeAutorizacao4": {"protNFe": {"digVal": ")" + digValErrado + R"("}}})", Adotada,
       Nenhum},
      {"protocolo de outra chave",
       R"({"NFeAutorizacao4": {"protNFe": {"chNFe": "35261212345678000195650010000000011000000011"}}})",
       Adotada, Nenhum},
      {"denegada", R"({"NFeAutorizacao4": {"protNFe": {"cStat": 301}}})", Denegada, Nenhum},
      {"108 no status e autorização fora do ar",
       R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})",
       Contingencia, Nenhum},
      {"cancelamento com a resposta perdida", "{}", Adotada, Nenhum, true,
       R"({"NFeRecepcaoEvento4": {"processar": true, "close": true}})"},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Each sale its own number in the sales system, so the store never takes one for another.
    const std::string numero = std::to_string(7001 + n++);
    fs::remove_all(SalvarNFe());
    fs::remove_all(FPasta / "pdf");
    fs::remove(FPasta / kArquivoLog);
    Configurar();
    Vender(numero);
    FSim->Roteiro(k.roteiro);
    const int ultimoNumero = std::stoi(NumeroGuardado());
    const std::size_t inicio = Recebidas();
    const std::size_t impressos = TudoImpresso().size();

    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string log = Log();
    const std::vector<std::string> caixas = Caixas();
    const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
    const std::vector<std::string> nota =
        ColunasFalhas(Nota(numero, "ID, NUMNF, OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO, CANCELADA"));
    ASSERT_EQ(nota.size(), 6u) << Nota(numero, "*") << "\n" << log;
    const std::string id = nota[0], numnf = nota[1], chave = nota[3], protocolo = nota[4];
    ASSERT_EQ(chave.size(), 44u) << log;
    EXPECT_EQ(chave.substr(25, 9), std::string(9 - numnf.size(), '0') + numnf);
    const std::vector<std::string> arquivos = Arquivos();
    const std::string xml = teste::LerArquivo(Xml(chave));
    const auto envios = Pedidos("NFeAutorizacao4", inicio);
    const auto consultas = Pedidos("NFeConsultaProtocolo4", inicio);
    Retaguarda retaguarda(*FPasta, Base());
    // Whatever the outcome, the sales system reads the three keys, one line each.
    EXPECT_EQ(retorno.Chaves, "ChaveXML,Mensagem,Resultado")
        << teste::LerArquivo(FPasta / kArquivoRetorno);

    switch (k.fim) {
      case Adotada: {
        EXPECT_EQ(retorno.Resultado, "true") << retorno.Mensagem;
        EXPECT_EQ(retorno.Chave, chave);
        EXPECT_EQ(retorno.Mensagem, "Operação efetuada com sucesso!");
        EXPECT_EQ(caixas, std::vector<std::string>{});
        EXPECT_EQ(nota[2], "0");
        EXPECT_EQ(nota[5], "0");
        EXPECT_EQ(chave[34], '1');  // tpEmis normal
        ASSERT_EQ(protocolo.size(), 15u);
        // The saved document is the authority's: its own key, its protocol, and the digest of
        // the document as signed, whatever the answer claimed.
        EXPECT_EQ(arquivos, std::vector<std::string>{chave + "-nfe.xml"});
        EXPECT_EQ(ErrosDoProcessado(Xml(chave)), "");
        EXPECT_EQ(Valor(xml, "nProt"), protocolo);
        EXPECT_EQ(Valor(xml, "chNFe"), chave);
        EXPECT_EQ(Valor(xml, "digVal"), Valor(xml, "DigestValue"));
        EXPECT_EQ(xml.find(digValErrado), std::string::npos);
        EXPECT_EQ(envios.size(), 1u);
        // A clean answer needs no consultation; anything else is settled by exactly one.
        EXPECT_EQ(consultas.size(), k.roteiro == "{}" ? 0u : 1u);
        EXPECT_EQ(retaguarda.Situacao(chave), std::make_pair(100, protocolo));
        EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
                  chave + "-nfe.xml");
        // The receipt printed and its PDF, their key and QR code, are the authorized document's.
        ASSERT_TRUE(fs::exists(Pdf(chave))) << log;
        const fs::path recibo = ReciboImpresso(impressos);
        ASSERT_FALSE(recibo.empty()) << FCups->Log();
        for (const fs::path& pdf : {Pdf(chave), recibo}) ConferirRecibo(pdf, chave, "");
        break;
      }
      case Contingencia: {
        // Not authorized, so false; but the sale is made, and the sales system is told so and
        // which document the customer holds.
        EXPECT_EQ(retorno.Resultado, "false");
        EXPECT_EQ(retorno.Chave, chave);
        EXPECT_EQ(retorno.Mensagem.rfind("Operacao efetuada em contingencia!", 0), 0u) << retorno.Mensagem;
        EXPECT_EQ(retorno.Mensagem.find(".."), std::string::npos) << retorno.Mensagem;
        // The receipt the customer takes is the contingency document's, as kept on file; no
        // PDF is made of a document the authority has not authorized.
        EXPECT_EQ(caixas, std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(FPasta / "pdf"));
        {
          const fs::path recibo = ReciboImpresso(impressos);
          ASSERT_FALSE(recibo.empty()) << FCups->Log();
          ConferirRecibo(recibo, chave, Valor(xml, "DigestValue"));
        }
        EXPECT_EQ(nota[2], "1");
        EXPECT_EQ(nota[5], "0");
        EXPECT_EQ(chave[34], '9');  // tpEmis offline
        EXPECT_EQ(protocolo, "");
        EXPECT_NE(xml.find("<tpEmis>9</tpEmis>"), std::string::npos);
        EXPECT_NE(xml.find("<dhCont>"), std::string::npos);
        EXPECT_EQ(xml.find("<protNFe"), std::string::npos);
        EXPECT_EQ(ErrosDoAssinado(Xml(chave)), "");
        // The sales system's last sale is this one: its "C" finds the contingency document.
        EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
                  chave + "-nfe.xml");
        EXPECT_EQ(NumeroGuardado(), numnf);
        ASSERT_EQ(envios.size(), 1u);
        std::string online;
        if (k.acerto != Nenhum) {
          // The online document went out first, and the authority may hold its number: the
          // contingency document has the next one, and the online key is kept to be settled.
          online = TZeltIniFile(SalvarNFe() / (chave + "-pendente.ini"))
                       .ReadString("Pendente", "ChaveOnline");
          ASSERT_EQ(online.size(), 44u);
          EXPECT_EQ(online[34], '1');
          EXPECT_EQ(online.substr(0, 25), chave.substr(0, 25));  // state, month, issuer, series
          EXPECT_EQ(std::stoi(online.substr(25, 9)), ultimoNumero + 1);
          EXPECT_EQ(std::stoi(numnf), ultimoNumero + 2);
          EXPECT_NE(envios[0].Corpo.find("NFe" + online), std::string::npos);
          std::vector<std::string> esperados = {chave + "-nfe.xml", chave + "-pendente.ini",
                                                online + "-nfe.xml"};
          std::sort(esperados.begin(), esperados.end());
          EXPECT_EQ(arquivos, esperados);
          EXPECT_EQ(retaguarda.Situacao(online).first,
                    k.acerto == Substituida ? 100 : k.acerto == OnlineDenegada ? 301 : 217);
          // The store's note of the sale and its answer name the online document to settle.
          EXPECT_NE(Nota(numero, "RETORNO").find(online), std::string::npos) << Nota(numero, "RETORNO");
          EXPECT_NE(retorno.Mensagem.find(online), std::string::npos) << retorno.Mensagem;
          // From now on the online number has a note of its own, open, naming both keys.
          EXPECT_EQ(NotaOnline(online), "0|3|" + chave + "|0||");
        } else {
          // Offline from the start: the one document sent is the contingency one, with the
          // number the sale took.
          EXPECT_EQ(std::stoi(numnf), ultimoNumero + 1);
          EXPECT_EQ(arquivos, std::vector<std::string>{chave + "-nfe.xml"});
          EXPECT_NE(envios[0].Corpo.find("NFe" + chave), std::string::npos);
          EXPECT_EQ(Pedidos("NFeStatusServico4", inicio).size(), 2u);
        }
        EXPECT_EQ(retaguarda.Situacao(chave).first, 217);
        const std::pair<int, std::string> situacaoOnline =
            online.empty() ? std::pair<int, std::string>() : retaguarda.Situacao(online);

        // "Emitir Offline": the document the customer's receipt shows goes out as signed.
        const std::string assinado = ElementoNFe(xml);
        FSim->Roteiro("{}");
        const std::size_t antes = Recebidas();
        ASSERT_NO_THROW(
            pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), numnf))
            << retaguarda.Controlador->vRetornoNFCe.Mesagem << "\n"
            << Log();
        EXPECT_TRUE(retaguarda.Dialogos.Transcricao().empty());
        const auto transmitidos = Pedidos("NFeAutorizacao4", antes);
        ASSERT_EQ(transmitidos.size(), 1u);
        EXPECT_EQ(ElementoNFe(transmitidos[0].Corpo), assinado);
        const std::vector<std::string> daVenda =
            ColunasFalhas(teste::Sqlite(Base(), "SELECT OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO FROM nota "
                                          "WHERE ID = " + id));
        ASSERT_EQ(daVenda.size(), 3u);
        EXPECT_EQ(daVenda[0], "0");
        EXPECT_EQ(daVenda[1], chave);
        EXPECT_EQ(daVenda[2].size(), 15u);
        EXPECT_FALSE(fs::exists(SalvarNFe() / (chave + "-pendente.ini")));
        EXPECT_EQ(retaguarda.Situacao(chave), std::make_pair(100, daVenda[2]));
        if (online.empty()) break;
        ConferirAcerto(k.acerto == Substituida   ? Acerto::Substituida
                       : k.acerto == Inutilizada ? Acerto::Inutilizada
                                                 : Acerto::Denegada,
                       numero, online, chave, situacaoOnline, antes, retaguarda);
        break;
      }
      case Denegada: {
        EXPECT_EQ(retorno.Resultado, "false");
        EXPECT_EQ(retorno.Mensagem.rfind("Motivo:  [", 0), 0u) << retorno.Mensagem;
        EXPECT_EQ(caixas, std::vector<std::string>{"issue.denied"});  // and no print
        EXPECT_EQ(nota[2], "0");
        EXPECT_EQ(nota[5], "2");
        EXPECT_EQ(chave[34], '1');
        ASSERT_EQ(protocolo.size(), 15u);
        EXPECT_EQ(arquivos, std::vector<std::string>{chave + "-nfe.xml"});
        EXPECT_EQ(Valor(xml, "cStat"), "301");
        EXPECT_EQ(Valor(xml, "nProt"), protocolo);
        EXPECT_FALSE(fs::exists(FPasta / "pdf"));  // a denied document is no receipt
        EXPECT_EQ(TudoImpresso().size(), impressos);
        EXPECT_EQ(envios.size(), 1u);
        EXPECT_EQ(consultas.size(), 0u);
        EXPECT_EQ(retaguarda.Situacao(chave), std::make_pair(301, protocolo));
        break;
      }
    }

    if (k.repetir) {
      // The sales system, after a crash of its own, sends the authorized sale again.
      FSim->Roteiro("{}");
      const std::size_t antes = Recebidas();
      Rodar({"E", "1", "VENDA8.DBF"});
      const RetornoLido denovo = LerRetorno(FPasta / kArquivoRetorno);
      EXPECT_EQ(denovo.Resultado, "true") << denovo.Mensagem;
      EXPECT_EQ(denovo.Chave, chave);
      EXPECT_EQ(Caixas(), std::vector<std::string>{});  // nothing printed either
      EXPECT_EQ(Nota(numero, "count(*)"), "1");
      EXPECT_TRUE(Pedidos("NFeAutorizacao4", antes).empty());
      int enviosDaChave = 0;
      for (const auto& r : Pedidos("NFeAutorizacao4", 0))
        enviosDaChave += r.Corpo.find("NFe" + chave) != std::string::npos;
      EXPECT_EQ(enviosDaChave, 1);
    }

    if (k.cancelamento != nullptr) {
      FSim->Roteiro(k.cancelamento);
      const std::size_t antes = Recebidas();
      const std::size_t impressosAntes = TudoImpresso().size();
      Rodar({"C"});
      const RetornoLido cancelado = LerRetorno(FPasta / kArquivoRetorno);
      EXPECT_EQ(cancelado.Resultado, "true") << cancelado.Mensagem << "\n" << Log();
      EXPECT_EQ(cancelado.Chave, chave);
      EXPECT_EQ(Caixas(), std::vector<std::string>{}) << Transcricao();
      // The cancellation receipt names the key.
      const fs::path recibo = ReciboImpresso(impressosAntes);
      ASSERT_FALSE(recibo.empty()) << FCups->Log();
      EXPECT_NE(LerPdf(recibo).first.find(chave), std::string::npos);
      const auto eventos = Pedidos("NFeRecepcaoEvento4", antes);
      ASSERT_EQ(eventos.size(), 1u);
      EXPECT_EQ(eventos[0].CampoResumo("processada"), "true");
      EXPECT_EQ(Pedidos("NFeConsultaProtocolo4", antes).size(), 1u);
      const std::pair<int, std::string> situacao = retaguarda.Situacao(chave);
      EXPECT_EQ(situacao.first, 101);
      EXPECT_EQ(situacao.second.size(), 15u);
      EXPECT_EQ(Nota(numero, "CANCELADA, PROTOCOLO_CANCELAMENTO"), "1|" + situacao.second);
    }
  }
}

// A number another NFC-e holds already (the numbering file and the store restored from an older
// copy, so that the till's ledger does not know it either): the
// authority refuses the sale's document for duplicity with that key (539). That is no
// contingency and no receipt: the numbering file moves past the number and the sale goes once
// more with the next one. When that one is taken too, the run ends false with nothing printed.
TEST_F(Falhas, NumeroDeOutraNFCeEmitidaComOProximo) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("7201");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::vector<std::string> a = ColunasFalhas(Nota("7201", "NUMNF, CHAVE_ACESSO"));
  ASSERT_EQ(a.size(), 2u) << Log();
  const int n = std::stoi(a[0]);
  const auto restaurar = [&] {
    teste::GravarArquivo(Gorvel() / kArquivoNumeracao,
                         "[NFCe]\r\nNumero=" + std::to_string(n - 1) + "\r\n");
    teste::Sqlite(Base(), "DELETE FROM NFCE_LIVRO");
  };
  // The authorization answers of the run from request desde on: the cited key of each refusal,
  // or "100" for an authorization.
  const auto respostas = [&](std::size_t desde) {
    std::vector<std::string> r;
    for (const auto& p : Pedidos("NFeAutorizacao4", desde))
      r.push_back(p.Resumo.find("<cStat>100</cStat>") != std::string::npos ? "100"
                  : p.Resumo.find("<cStat>539</cStat>") != std::string::npos &&
                          p.Resumo.find("[chNFe:") != std::string::npos
                      ? p.Resumo.substr(p.Resumo.find("[chNFe:") + 7, 44)
                      : p.Resumo);
    return r;
  };

  // n is a's: the sale takes n + 1.
  restaurar();
  Vender("7202");
  std::size_t inicio = Recebidas();
  std::size_t impressos = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"});
  RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
  const std::vector<std::string> b =
      ColunasFalhas(Nota("7202", "NUMNF, OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO"));
  ASSERT_EQ(b.size(), 4u) << Log();
  EXPECT_EQ(b[0], std::to_string(n + 1));
  EXPECT_EQ(b[1], "0");
  EXPECT_EQ(std::stoi(b[2].substr(25, 9)), n + 1);
  EXPECT_EQ(b[3].size(), 15u);
  EXPECT_EQ(retorno.Resultado, "true") << retorno.Mensagem;
  EXPECT_EQ(retorno.Chave, b[2]);
  EXPECT_EQ(retorno.Mensagem, "Operação efetuada com sucesso!");
  EXPECT_EQ(NumeroGuardado(), std::to_string(n + 1));
  EXPECT_EQ(Caixas(), std::vector<std::string>{});
  EXPECT_EQ(respostas(inicio), (std::vector<std::string>{a[1], "100"}));
  const auto envios = Pedidos("NFeAutorizacao4", inicio);
  EXPECT_NE(envios[0].Corpo.find("<nNF>" + std::to_string(n) + "</nNF>"), std::string::npos);
  // The ledger holds the abandoned number as the other document's, never free nor to be voided.
  const auto chaveEnviada = [](const std::string& corpo) {
    const std::size_t p = corpo.find("Id=\"NFe");
    return p == std::string::npos ? std::string() : corpo.substr(p + 7, 44);
  };
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT NNF || '|' || ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" +
                                      chaveEnviada(envios[0].Corpo) + "'"),
            std::to_string(n) + "|outra_nfce");
  EXPECT_EQ(ErrosDoProcessado(Xml(b[2])), "");
  EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(b[2]), std::make_pair(100, b[3]));
  // One receipt, the authorized document's; the refused one has none.
  const fs::path recibo = ReciboImpresso(impressos);
  ASSERT_FALSE(recibo.empty()) << FCups->Log();
  ConferirRecibo(recibo, b[2], "");
  const std::string impresso = TudoImpresso();
  EXPECT_EQ(impresso.find("%%EOF", impresso.find("%%EOF", impressos) + 5), std::string::npos);

  // n is a's and n + 1 b's: nothing of the sale is authorized, and nothing printed.
  restaurar();
  Vender("7203");
  inicio = Recebidas();
  impressos = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"});
  retorno = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(retorno.Resultado, "false");
  EXPECT_EQ(retorno.Chave, "");
  EXPECT_EQ(retorno.Mensagem.rfind("Motivo:  [Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso", 0), 0u)
      << retorno.Mensagem;
  EXPECT_EQ(respostas(inicio), (std::vector<std::string>{a[1], b[2]}));
  EXPECT_EQ(Caixas(), std::vector<std::string>{"issue.duplicity"});
  // A refused sale is pending nowhere: "Emitir Offline" has nothing of it to send.
  EXPECT_EQ(Nota("7203", "count(*)"), "0");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE OFF_LINE = '1'"), "0");
  EXPECT_EQ(NumeroGuardado(), std::to_string(n + 1));
  EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"), "-nfe.xml");
  EXPECT_EQ(TudoImpresso().size(), impressos);
  // Both numbers stay the other documents' in the ledger: the next sale takes neither.
  const auto envios2 = Pedidos("NFeAutorizacao4", inicio);
  ASSERT_EQ(envios2.size(), 2u);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT group_concat(ESTADO) FROM NFCE_LIVRO WHERE CHAVE IN ('" +
                                      chaveEnviada(envios2[0].Corpo) + "', '" +
                                      chaveEnviada(envios2[1].Corpo) + "')"),
            "outra_nfce,outra_nfce");
  Vender("7204");
  Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  EXPECT_EQ(Nota("7204", "NUMNF"), std::to_string(n + 2));
}

// What the shop's own checks refuse never leaves the machine: a document the schema refuses (an
// NCM of four digits), one over the authority's 500 KB (990 items with ordinary descriptions),
// a store another program keeps locked. The run ends false within its own limits, with the
// reason in one line; nothing is sent, saved, printed or recorded, and no number is used, so
// the same sale, once the store is free, takes the number the refused one would have had.
TEST_F(Falhas, RecusasLocaisNaoUsamNumero) {
  struct Caso {
    const char* nome;
    int itens;
    const char* ncm;
    bool bancoBloqueado;
    const char* caixa;
    std::vector<std::string> mensagem;  // pieces of Retorno's message
  };
  const Caso casos[] = {
      {"NCM fora do schema", 1, "1234", false, "issue.schema",
       {"NFC-e recusada na validação do schema: ", "NCM"}},
      {"990 itens, acima de 500 KB", 990, "10063021", false, "issue.too-large",
       {"A NFC-e da venda 7301 tem ", " KB, acima do limite de 500 KB da SEFAZ"}},
      {"banco de dados bloqueado", 1, "10063021", true, "issue.store-failed",
       {"Falha ao gravar a venda no banco de dados NFCe (" + Base().string() + "): ",
        "A NFC-e não foi enviada nem impressa."}},
  };
  Configurar();
  FSim->Roteiro("{}");
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao, "[NFCe]\r\nNumero=40\r\n");
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    std::vector<ItemVenda> itens;
    for (int i = 0; i < k.itens; ++i) {
      ItemVenda item;
      item.Numero = "7301";
      item.Descricao = "PRODUTO DE LIMPEZA MULTIUSO " + std::to_string(i % 10);
      item.Ncm = k.ncm;
      item.PrUnit = "1.00";
      itens.push_back(item);
    }
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, itens);
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel,
                        {{"7301", "CD", std::to_string(k.itens) + ".00"}});
    const std::string numeracao = fs::exists(Gorvel() / kArquivoNumeracao)
                                      ? teste::LerArquivo(Gorvel() / kArquivoNumeracao)
                                      : std::string();
    const std::vector<std::string> documentos = Arquivos();
    const std::size_t inicio = Recebidas();
    const std::size_t impressos = TudoImpresso().size();
    {
      // Another program writing to the store all through the run.
      std::unique_ptr<TSqlConexao> outro;
      std::unique_ptr<TSqlTransacao> escrita;
      if (k.bancoBloqueado) {
        outro = std::make_unique<TSqlConexao>(Base());
        escrita = std::make_unique<TSqlTransacao>(*outro);
      }
      Rodar({"E", "1", "VENDA8.DBF"});
    }
    const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(retorno.Chaves, "ChaveXML,Mensagem,Resultado");
    EXPECT_EQ(retorno.Resultado, "false");
    EXPECT_EQ(retorno.Chave, "");
    for (const std::string& trecho : k.mensagem)
      EXPECT_NE(retorno.Mensagem.find(trecho), std::string::npos) << retorno.Mensagem;
    EXPECT_EQ(Caixas(), std::vector<std::string>{k.caixa});
    EXPECT_TRUE(Pedidos("NFeAutorizacao4", inicio).empty());
    EXPECT_EQ(teste::LerArquivo(Gorvel() / kArquivoNumeracao), numeracao);
    EXPECT_EQ(Arquivos(), documentos);
    EXPECT_EQ(Nota("7301", "count(*)"), "0");
    EXPECT_EQ(TudoImpresso().size(), impressos);
    EXPECT_FALSE(fs::exists(FPasta / "pdf" ));
    const std::string log = Log();
    const std::size_t motivo = log.find(k.mensagem[0]);
    EXPECT_NE(motivo, std::string::npos) << log;
    EXPECT_NE(log.find(" Nada foi enviado à SEFAZ nem impresso.", motivo), std::string::npos) << log;
  }

  // The store free again, the sale goes with the number none of the refusals used.
  const int numero = std::stoi(NumeroGuardado()) + 1;
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(retorno.Resultado, "true") << retorno.Mensagem;
  EXPECT_EQ(Nota("7301", "NUMNF, OFF_LINE"), std::to_string(numero) + "|0");
  EXPECT_EQ(std::stoi(retorno.Chave.substr(25, 9)), numero);
}

// A run killed at any moment of its issue leaves the sale recorded or not yet begun; the
// sales system's next run finds it, settles it with what the authority holds and records it
// once: one NFC-e of the sale authorized at the authority, one row in the store, the store
// intact.
TEST_F(Falhas, VendaInterrompidaAcertadaNaRodadaSeguinte) {
  struct Caso {
    const char* nome;
    Queda queda;
    const char* roteiro;  // the simulator's script for the killed run
    bool registrada;      // the killed run left the sale recorded, pending
  };
  const Caso casos[] = {
      {"durante a consulta do status", {"consulta do status do serviço", "", ""}, "{}", false},
      {"registrada, antes do envio", {"venda registrada antes do envio", "", ""}, "{}", true},
      {"durante o envio", {"", "envio da NFC-e", "NFeAutorizacao4"},
       R"({"NFeAutorizacao4": {"processar": true, "delay": 60}})", true},
      {"depois da resposta", {"resposta da SEFAZ", "", ""}, "{}", true},
      {"antes de gravar o resultado", {"emissão concluída", "", ""}, "{}", true},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string numero = std::to_string(8101 + n++);
    Configurar();
    Vender(numero);
    FSim->Roteiro(k.roteiro);
    Rodar({"E", "1", "VENDA8.DBF"}, k.queda);
    EXPECT_EQ(teste::Sqlite(Base(), "PRAGMA integrity_check"), "ok");
    const std::vector<std::string> antes = ColunasFalhas(Nota(numero, "OFF_LINE, CHAVE_ACESSO"));
    if (k.registrada) {
      ASSERT_EQ(antes.size(), 2u) << Nota(numero, "*");
      EXPECT_EQ(antes[0], "1");
      EXPECT_EQ(antes[1][34], '1');  // the online document, its outcome unknown to the store
    } else {
      EXPECT_EQ(Nota(numero, "count(*)"), "0");
    }

    // The sales system runs it again.
    FSim->Roteiro("{}");
    Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(teste::Sqlite(Base(), "PRAGMA integrity_check"), "ok");
    const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(retorno.Resultado, "true") << retorno.Mensagem << "\n" << Log();
    const std::vector<std::string> nota =
        ColunasFalhas(Nota(numero, "count(*), OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO"));
    ASSERT_EQ(nota.size(), 4u);
    EXPECT_EQ(nota[0], "1");  // one row of the sale
    EXPECT_EQ(nota[1], "0");
    const std::string chave = nota[2];
    EXPECT_EQ(retorno.Chave, chave);
    if (k.registrada) {
      EXPECT_EQ(chave, antes[1]);  // its number and document kept
    }
    Retaguarda retaguarda(*FPasta, Base());
    EXPECT_EQ(retaguarda.Situacao(chave), std::make_pair(100, nota[3]));
    // the one NFC-e of the sale: its contingency copy never went to the authority
    EXPECT_EQ(retaguarda.Situacao(ChaveDaContingencia(chave)).first, 217);
    EXPECT_EQ(ErrosDoProcessado(Xml(chave)), "");
  }
}

// A sale killed just before its send, resumed by the next run and refused by the authority
// then, leaves a number the numbering file has passed: its note stays as a number to void
// (no items, no total) and the log names it; the next sale takes the number after it.
TEST_F(Falhas, RecusadaNaRetomadaDeixaNumeroAInutilizar) {
  Configurar();
  Vender("8201");
  FSim->Roteiro("{}");
  Rodar({"E", "1", "VENDA8.DBF"}, {"envio da NFC-e", "", ""});
  const std::vector<std::string> antes = ColunasFalhas(Nota("8201", "NUMNF, CHAVE_ACESSO"));
  ASSERT_EQ(antes.size(), 2u) << Log();
  ASSERT_EQ(NumeroGuardado(), antes[0]);

  FSim->Roteiro(R"({"NFeAutorizacao4": {"protNFe": {"cStat": 778}}})");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_NE(r.Mensagem.find("Código 778"), std::string::npos) << r.Mensagem;
  EXPECT_EQ(Nota("8201", "NUMNF, OFF_LINE, CANCELADA, VALOR_CONTABIL, CHAVE_ACESSO"),
            antes[0] + "|0|4|0|" + antes[1]);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM notaItens WHERE trim(NUMERO) = '8201'"), "0");
  EXPECT_NE(Log().find("O número " + antes[0] + " não volta para a numeração"), std::string::npos)
      << Log();

  Vender("8202");
  FSim->Roteiro("{}");
  Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(Nota("8202", "NUMNF, OFF_LINE"), std::to_string(std::stoi(antes[0]) + 1) + "|0");

  // The panel's "Emitir Offline" on that note, confirmed, voids the number at the authority: the
  // note and the ledger say so, and nothing is owed of it any more.
  const std::string id = Nota("8201", "ID");
  const std::size_t desde = Recebidas();
  {
    Retaguarda retaguarda(*FPasta, Base());
    ASSERT_NO_THROW(
        pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), antes[0]))
        << Log();
  }
  const auto inutilizacoes = Pedidos("NFeInutilizacao4", desde);
  ASSERT_EQ(inutilizacoes.size(), 1u);
  EXPECT_NE(inutilizacoes[0].Corpo.find("<nNFIni>" + antes[0] + "</nNFIni><nNFFin>" + antes[0] +
                                        "</nNFFin>"),
            std::string::npos);
  const std::vector<std::string> inutilizada =
      ColunasFalhas(Nota("8201", "OFF_LINE, CANCELADA, PROTOCOLO_CANCELAMENTO"));
  ASSERT_EQ(inutilizada.size(), 3u);
  EXPECT_EQ(inutilizada[0] + "|" + inutilizada[1], "0|1");
  EXPECT_NE(inutilizacoes[0].Resumo.find("<nProt>" + inutilizada[2] + "</nProt>"),
            std::string::npos);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + antes[1] + "'"),
            "inutilizado");
}

// The authority's answer says whether contingency is the road. A document it refused for its
// content (a CSC the authority does not hold, an NCM it does not know, a date it does not take)
// is refused again byte for byte: the sale ends false with the code and the reason and what to
// mend, no receipt, nothing pending, and the number stays free for the next sale. A service
// that could not process the document now (too many requests, paralysed) keeps the
// contingency road: the sale goes as a contingency document with the number it took.
TEST_F(Falhas, RecusaDaSefazNaoViraContingencia) {
  struct Caso {
    const char* nome;
    std::vector<std::vector<std::string>> configuracao;  // over the shop's settings
    std::string roteiro;
    bool contingencia;
    std::vector<std::string> mensagem;  // pieces of Retorno's message
  };
  const Caso casos[] = {
      {"CSC errado (464)", {{"Geral", "Token", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}}, "{}", false,
       {"Motivo:  [Rejeição: Código de Hash no QR-Code difere do calculado]", "Código 464",
        "Confira o identificador do CSC", "nada foi impresso"}},
      {"NCM inexistente (778)", {}, R"({"NFeAutorizacao4": {"protNFe": {"cStat": 778}}})", false,
       {"Rejeição: Informado NCM inexistente", "Código 778", "Confira o NCM"}},
      {"data atrasada (704)", {}, R"({"NFeAutorizacao4": {"protNFe": {"cStat": 704}}})", false,
       {"Código 704", "Confira a data, a hora"}},
      {"consumo indevido (656)", {}, R"({"NFeAutorizacao4": {"cStat": 656}})", true,
       {"Operacao efetuada em contingencia!", "Consumo Indevido"}},
      {"serviço paralisado no envio (108)", {}, R"({"NFeAutorizacao4": {"cStat": 108}})", true,
       {"Operacao efetuada em contingencia!"}},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string numero = std::to_string(7401 + n++);
    Configurar();
    for (const auto& c : k.configuracao) {
      TZeltIniFile ini(FPasta / "nfce.ini");
      ini.WriteString(c[0], c[1], c[2]);
      teste::GravarArquivo(FPasta / "nfce.ini", ini.Text());
    }
    Vender(numero);
    FSim->Roteiro(k.roteiro);
    const std::string numeracao = NumeroGuardado();
    const std::size_t inicio = Recebidas();
    const std::size_t impressos = TudoImpresso().size();
    Rodar({"E", "1", "VENDA8.DBF"});
    const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(retorno.Chaves, "ChaveXML,Mensagem,Resultado");
    EXPECT_EQ(retorno.Resultado, "false");
    for (const std::string& trecho : k.mensagem)
      EXPECT_NE(retorno.Mensagem.find(trecho), std::string::npos) << retorno.Mensagem;
    const auto envios = Pedidos("NFeAutorizacao4", inicio);
    if (!k.contingencia) {
      ASSERT_EQ(envios.size(), 1u);  // sent once, never again as a contingency copy
      EXPECT_EQ(retorno.Chave, "");
      EXPECT_EQ(Caixas(), std::vector<std::string>{"issue.refused"});
      EXPECT_EQ(Nota(numero, "count(*)"), "0");
      EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE OFF_LINE = '1'"), "0");
      EXPECT_EQ(NumeroGuardado(), numeracao);
      EXPECT_EQ(Arquivos(), std::vector<std::string>{});
      EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
                "-nfe.xml");
      EXPECT_EQ(TudoImpresso().size(), impressos);
      // The authority holds nothing of it.
      const std::string chave = ElementoNFe(envios[0].Corpo).substr(
          ElementoNFe(envios[0].Corpo).find("Id=\"NFe") + 7, 44);
      EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(chave).first, 217);
    } else {
      const std::vector<std::string> nota = ColunasFalhas(Nota(numero, "NUMNF, OFF_LINE, CHAVE_ACESSO"));
      ASSERT_EQ(nota.size(), 3u) << Log();
      EXPECT_EQ(nota[1], "1");
      EXPECT_EQ(nota[2][34], '9');
      EXPECT_EQ(retorno.Chave, nota[2]);
      // The authority processed nothing: the contingency document keeps the number.
      EXPECT_EQ(std::stoi(nota[0]), std::stoi(numeracao) + 1);
      EXPECT_EQ(NumeroGuardado(), nota[0]);
      EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CANCELADA = 3"), "0");
      const fs::path recibo = ReciboImpresso(impressos);
      ASSERT_FALSE(recibo.empty()) << FCups->Log();
      ConferirRecibo(recibo, nota[2], Valor(teste::LerArquivo(Xml(nota[2])), "DigestValue"));
      EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
                nota[2] + "-nfe.xml");
    }
  }

  // The CSC mended, the next sale takes the number none of the refusals used up.
  Configurar();
  Vender("7499");
  FSim->Roteiro("{}");
  const int numero = std::stoi(NumeroGuardado()) + 1;
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(retorno.Resultado, "true") << retorno.Mensagem;
  EXPECT_EQ(Nota("7499", "NUMNF, OFF_LINE"), std::to_string(numero) + "|0");
}

// Ultimavenda.ini names the last sale the sales system asked for, and only its "E" writes it:
// transmitting an older contingency sale leaves it alone, so "C" cancels the sales system's
// last sale. Right after a contingency sale, "C" cancels that one: transmitted first, then
// cancelled; with the authority out of reach, it answers false saying what to do, and
// nothing else is cancelled.
TEST_F(Falhas, CancelamentoDaUltimaVendaDoSistema) {
  const std::string offline =
      R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})";
  const auto venderE = [&](const std::string& numero, const std::string& roteiro) {
    Configurar();
    Vender(numero);
    FSim->Roteiro(roteiro);
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::vector<std::string> nota = ColunasFalhas(Nota(numero, "ID, NUMNF, CHAVE_ACESSO"));
    EXPECT_EQ(nota.size(), 3u) << Log();
    return nota.size() == 3u ? nota : std::vector<std::string>{"0", "0", ""};
  };
  const auto ultima = [&] {
    return TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml");
  };

  const std::vector<std::string> a = venderE("7501", offline);  // contingency
  EXPECT_EQ(a[2][34], '9');
  EXPECT_EQ(ultima(), a[2] + "-nfe.xml");
  const std::vector<std::string> b = venderE("7502", "{}");      // authorized
  EXPECT_EQ(ultima(), b[2] + "-nfe.xml");
  {
    FSim->Roteiro("{}");
    Retaguarda retaguarda(*FPasta, Base());
    ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                      std::stoll(a[0]), a[1]))
        << Log();
  }
  EXPECT_EQ(ultima(), b[2] + "-nfe.xml");
  Configurar();
  Rodar({"C"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, b[2]);
  {
    Retaguarda retaguarda(*FPasta, Base());
    EXPECT_EQ(retaguarda.Situacao(b[2]).first, 101);
    EXPECT_EQ(retaguarda.Situacao(a[2]).first, 100);
  }
  EXPECT_EQ(Nota("7501", "CANCELADA, OFF_LINE"), "0|0");

  // Right after a contingency sale, with the authority still down: nothing cancelled.
  const std::vector<std::string> d = venderE("7503", offline);
  EXPECT_EQ(ultima(), d[2] + "-nfe.xml");
  Configurar();
  FSim->Roteiro(R"({"NFeAutorizacao4": {"http_status": 500, "times": -1}})");
  std::size_t inicio = Recebidas();
  Rodar({"C"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_EQ(r.Chave, d[2]);
  EXPECT_NE(r.Mensagem.find("emitida em contingência"), std::string::npos) << r.Mensagem;
  EXPECT_NE(r.Mensagem.find("Emitir Offline"), std::string::npos) << r.Mensagem;
  EXPECT_TRUE(Pedidos("NFeRecepcaoEvento4", inicio).empty());
  EXPECT_EQ(Nota("7503", "CANCELADA, OFF_LINE"), "0|1");

  // The authority back: transmitted, then cancelled.
  Configurar();
  FSim->Roteiro("{}");
  inicio = Recebidas();
  Rodar({"C"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, d[2]);
  EXPECT_EQ(Pedidos("NFeAutorizacao4", inicio).size(), 1u);
  EXPECT_EQ(Pedidos("NFeRecepcaoEvento4", inicio).size(), 1u);
  EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(d[2]).first, 101);
  EXPECT_EQ(Nota("7503", "CANCELADA, OFF_LINE"), "1|0");
}

// The online number a contingency document replaced is settled however long it takes: when
// its settlement fails at the transmission (the event service down, a consultation that says
// "unknown" for a registered number so that the inutilização is refused with 241, the
// inutilização service down, the substitution's answer lost), its note stays open with both
// keys and the reason; the panel's opening, its action on that note, or the next
// transmission of any note settles it. In the end the authority holds one authorized NFC-e
// per sale, and the note of the online number its protocols in their own columns.
TEST_F(Falhas, AcertoQueFalhaERetentadoAteFechar) {
  enum class Retentativa { AberturaDoPainel, AcaoNoPainel, ProximaTransmissao };
  struct Caso {
    const char* nome;
    std::string roteiroVenda;       // the sale: the online send ends without a definitive answer
    std::string roteiroTransmissao; // the transmission: its settlement fails
    Retentativa retentativa;
    int situacaoFinal;              // of the online key at the authority: 101, or 217 (voided)
    const char* motivo = "não pôde ser regularizada";  // a piece of the open note's reason
  };
  const std::string semConsulta = R"("NFeConsultaProtocolo4": {"http_status": 500})";
  const std::string registrada =
      R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )" + semConsulta + "}";
  const std::string naoRegistrada =
      R"({"NFeAutorizacao4": {"http_status": 500}, )" + semConsulta + "}";
  const Caso casos[] = {
      {"evento HTTP 500", registrada, R"({"NFeRecepcaoEvento4": {"http_status": 500}})",
       Retentativa::AberturaDoPainel, 101},
      {"consulta 217, inutilização 241", registrada,
       R"({"NFeConsultaProtocolo4": {"cStat": 217}})", Retentativa::AcaoNoPainel, 101},
      {"inutilização HTTP 500", naoRegistrada, R"({"NFeInutilizacao4": {"http_status": 500}})",
       Retentativa::ProximaTransmissao, 217},
      {"resposta do 110112 perdida", registrada,
       R"({"NFeRecepcaoEvento4": {"processar": true, "close": true}})",
       Retentativa::AberturaDoPainel, 101},
      // Past the deadline the shop is told it must go to the authority itself.
      {"110112 fora do prazo (501)", registrada,
       R"({"NFeRecepcaoEvento4": {"eventos": [{"cStat": 501, "xMotivo": "Rejeição: Prazo de )"
       R"(cancelamento superior ao previsto na Legislação"}]}})",
       Retentativa::AberturaDoPainel, 101, "procure a SEFAZ ou o contador"},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string numero = std::to_string(7601 + 2 * n++);
    Configurar();
    Vender(numero);
    FSim->Roteiro(k.roteiroVenda);
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::vector<std::string> nota = ColunasFalhas(Nota(numero, "ID, NUMNF, CHAVE_ACESSO"));
    ASSERT_EQ(nota.size(), 3u) << Log();
    const std::string chave = nota[2];
    const std::string online =
        TZeltIniFile(SalvarNFe() / (chave + "-pendente.ini")).ReadString("Pendente", "ChaveOnline");
    ASSERT_EQ(online.size(), 44u) << Log();
    EXPECT_EQ(NotaOnline(online), "0|3|" + chave + "|0||");
    // The run said how many are open, and never waited on them.
    EXPECT_NE(Log().find("1 NFC-e a regularizar"), std::string::npos) << Log();

    // The transmission authorizes the sale's document; the online number's settlement fails.
    FSim->Roteiro(k.roteiroTransmissao);
    {
      Retaguarda retaguarda(*FPasta, Base());
      retaguarda.Dialogos.Acrescentar("issue.online-pending", "OK");
      ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                        std::stoll(nota[0]), nota[1]))
          << Log();
      EXPECT_EQ(retaguarda.Situacao(chave).first, 100);
    }
    EXPECT_EQ(Nota(numero, "OFF_LINE"), "0");
    const std::vector<std::string> aberta = ColunasFalhas(NotaOnline(online));
    ASSERT_EQ(aberta.size(), 6u);
    EXPECT_EQ(aberta[1], "3");
    EXPECT_EQ(aberta[2], chave);
    const std::string motivo = teste::Sqlite(
        Base(), "SELECT RETORNO FROM nota WHERE CHAVE_ACESSO = '" + online + "'");
    EXPECT_NE(motivo.find(k.motivo), std::string::npos) << motivo;
    EXPECT_NE(motivo.find(chave), std::string::npos) << motivo;

    // Retried, with the authority answering.
    FSim->Roteiro("{}");
    {
      Retaguarda retaguarda(*FPasta, Base());
      switch (k.retentativa) {
        case Retentativa::AberturaDoPainel:
          EXPECT_EQ(pAcertaNotasEmAcerto(*retaguarda.Controlador, *retaguarda.Conf), 0) << Log();
          break;
        case Retentativa::AcaoNoPainel: {
          const std::string id = teste::Sqlite(
              Base(), "SELECT ID, NUMNF FROM nota WHERE CHAVE_ACESSO = '" + online + "'");
          const std::vector<std::string> c = ColunasFalhas(id);
          ASSERT_EQ(c.size(), 2u);
          EXPECT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                            std::stoll(c[0]), c[1]))
              << Log();
          break;
        }
        case Retentativa::ProximaTransmissao: {
          // Another sale in contingency from the start, transmitted: the open one goes first.
          const std::string outro = std::to_string(std::stoi(numero) + 1);
          Configurar();
          Vender(outro);
          FSim->Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, )"
                        R"("NFeAutorizacao4": {"http_status": 500}})");
          Rodar({"E", "1", "VENDA8.DBF"});
          FSim->Roteiro("{}");
          const std::vector<std::string> o = ColunasFalhas(Nota(outro, "ID, NUMNF"));
          ASSERT_EQ(o.size(), 2u) << Log();
          Retaguarda denovo(*FPasta, Base());
          EXPECT_NO_THROW(
              pEmiteNFCeOffline(*denovo.Controlador, *denovo.Conf, std::stoll(o[0]), o[1]))
              << Log();
          break;
        }
      }
    }
    Retaguarda retaguarda(*FPasta, Base());
    const std::pair<int, std::string> situacaoOnline = retaguarda.Situacao(online);
    EXPECT_EQ(situacaoOnline.first, k.situacaoFinal) << Log();
    EXPECT_EQ(retaguarda.Situacao(chave).first, 100);
    const std::vector<std::string> fechada = ColunasFalhas(NotaOnline(online));
    ASSERT_EQ(fechada.size(), 6u);
    EXPECT_EQ(fechada[0], "0");
    EXPECT_EQ(fechada[1], "1") << Log();
    EXPECT_EQ(fechada[3], "0");
    if (k.situacaoFinal == 101) {
      // Its authorization's protocol and the substitution's, each in its own column.
      EXPECT_EQ(fechada[4].size(), 15u);
      EXPECT_EQ(fechada[5], situacaoOnline.second);
      EXPECT_NE(fechada[4], fechada[5]);
    } else {
      EXPECT_EQ(fechada[4], "");
      EXPECT_EQ(fechada[5].size(), 15u);
    }
    EXPECT_FALSE(fs::exists(SalvarNFe() / (chave + "-pendente.ini")));
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CANCELADA = 3"), "0");
  }
}

// The pending record beside a contingency document is the till's own bookkeeping, and the store
// holds the same fact (the online note "a regularizar" naming the document): damaged (one NUL
// byte, grown to a gigabyte, a folder in its place), it never stops the transmission. "Emitir
// Offline" authorizes the document and settles the online number from the store, the log names
// the file, and nothing tells the shop to re-save it as UTF-8.
TEST_F(Falhas, RegistroDePendenciaIlegivelNaoParaATransmissao) {
  const struct {
    const char* nome;
    std::function<void(const fs::path&)> estragar;
    const char* porque;
  } casos[] = {
      {"um byte nulo", [](const fs::path& a) { teste::GravarArquivo(a, std::string(1, '\0')); },
       "tem bytes nulos"},
      {"um gigabyte",
       [](const fs::path& a) { fs::resize_file(a, std::uintmax_t{1} << 30); },  // a hole, no disk used
       "tem mais de 64 KB"},
      {"uma pasta",
       [](const fs::path& a) {
         fs::remove(a);
         fs::create_directories(a / "dentro");
       },
       "há uma pasta no lugar dele"},
  };
  // Each sale's online send registered with its answer lost: it goes on in contingency, the
  // online number left to settle.
  const std::string semResposta = R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                                  R"("NFeConsultaProtocolo4": {"http_status": 500}})";
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const auto& k = casos[i];
    SCOPED_TRACE(k.nome);
    Configurar();
    FSim->Roteiro(semResposta);
    const std::string numero = std::to_string(7701 + i);
    Vender(numero);
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::vector<std::string> nota = ColunasFalhas(Nota(numero, "ID, NUMNF, CHAVE_ACESSO"));
    ASSERT_EQ(nota.size(), 3u) << Log();
    const std::string chave = nota[2];
    const fs::path pendencia = SalvarNFe() / (chave + "-pendente.ini");
    const std::string online = TZeltIniFile(pendencia).ReadString("Pendente", "ChaveOnline");
    ASSERT_EQ(online.size(), 44u) << Log();
    k.estragar(pendencia);

    FSim->Roteiro("{}");
    {
      Retaguarda retaguarda(*FPasta, Base());
      ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                        std::stoll(nota[0]), nota[1]))
          << Log();
      EXPECT_TRUE(retaguarda.Dialogos.Falhas().empty());
      EXPECT_EQ(retaguarda.Situacao(chave).first, 100);
      EXPECT_EQ(retaguarda.Situacao(online).first, 101) << Log();  // settled from the store
    }
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT OFF_LINE FROM nota WHERE CHAVE_ACESSO = '" + chave + "'"), "0");
    EXPECT_EQ(ColunasFalhas(NotaOnline(online)).at(1), "1") << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("O registro de pendência " + pendencia.string() + " não pôde ser lido (" +
                       k.porque),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("UTF-8"), std::string::npos) << log;
  }
}

// A run killed once its contingency document was recorded but before its receipt was printed:
// the sales system's next run of the same sale prints that receipt (once: the store records
// it printed) and answers with the contingency key, as the first run would have.
TEST_F(Falhas, ContingenciaSemReciboImpressaNaRodadaSeguinte) {
  Configurar();
  Vender("7701");
  FSim->Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, )"
                R"("NFeAutorizacao4": {"http_status": 500}})");
  const std::size_t impressos = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"}, {"contingência registrada, antes da impressão", "", ""});
  const std::vector<std::string> nota = ColunasFalhas(Nota("7701", "OFF_LINE, CHAVE_ACESSO, IMPRESSA"));
  ASSERT_EQ(nota.size(), 3u) << Log();
  EXPECT_EQ(nota[0], "1");
  EXPECT_EQ(nota[2], "0");
  const std::string chave = nota[1];

  FSim->Roteiro("{}");
  const std::size_t inicio = Recebidas();
  Rodar({"E", "1", "VENDA8.DBF"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_EQ(r.Chave, chave);
  EXPECT_EQ(r.Mensagem.rfind("Operacao efetuada em contingencia!", 0), 0u) << r.Mensagem;
  EXPECT_EQ(Recebidas(), inicio);  // nothing sent again
  const fs::path recibo = ReciboImpresso(impressos);
  ASSERT_FALSE(recibo.empty()) << FCups->Log();
  ConferirRecibo(recibo, chave, Valor(teste::LerArquivo(Xml(chave)), "DigestValue"));
  EXPECT_EQ(Nota("7701", "count(*), IMPRESSA"), "1|1");
  EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
            chave + "-nfe.xml");

  // Once more: the same answer, no second receipt.
  const std::size_t depois = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Chave, chave);
  EXPECT_TRUE(ReciboImpresso(depois).empty());
}

// A contingency document the authority refuses at its transmission is recorded so: the code,
// the reason and what to mend on its note, and in "C"'s answer, which cancels nothing. A lasting
// content refusal (778): "Emitir Offline" generates the document again from the note's rows,
// refusing a change of its values (nothing sent); once the shop mended the item's NCM, the
// document made again has the same key (number, series, cNF, emission date-time), is authorized
// and its new receipt printed. A date-time of emission ahead of the authority's (703: the clock
// two hours ahead while every service was down) is never changed: nothing goes before that time,
// and after it the same bytes are authorized by the panel's retries, no receipt printed. Last,
// with the authority's time kept from an online sale, a contingency document is not signed
// while the clock is two hours ahead.
TEST_F(Falhas, RecusaNaTransmissaoGeradaDeNovoOuTransmitidaDepois) {
  if (::access("/usr/bin/faketime", X_OK) != 0)
    GTEST_SKIP() << "faketime não instalado (scripts/setup o instala)";
  const std::string foraDoAr = R"({"NFeStatusServico4": {"http_status": 500, "times": -1}, )"
                               R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})";
  const std::vector<std::string> adiantado = {"/usr/bin/faketime", "-f", "+2h"};
  struct Caso {
    const char* nome;
    std::string numero;
    bool relogioAdiantado;
    std::string recusa;  // the authority at the transmission
    int cStat;
    std::vector<std::string> textos;  // of the refusal, on the note and in the answers
  };
  const Caso casos[] = {
      {"NCM inexistente (778)", "7601", false,
       R"({"NFeAutorizacao4": {"protNFe": {"cStat": 778}, "times": -1}})", 778,
       {"código 778 - Rejeição: Informado NCM inexistente", "Emitir Offline",
        "mesmo número, série, código numérico e data de emissão"}},
      {"relógio 2 h adiantado (703)", "7602", true,
       R"({"NFeAutorizacao4": {"conferir_dhEmi": true, "times": -1}})", 703,
       {"código 703", "relógio do computador estava adiantado"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Configurar();
    Vender(k.numero);
    FSim->Roteiro(foraDoAr);
    const std::size_t impressos = TudoImpresso().size();
    Rodar({"E", "1", "VENDA8.DBF"}, {}, k.relogioAdiantado ? adiantado : std::vector<std::string>{});
    const std::vector<std::string> nota = ColunasFalhas(Nota(k.numero, "ID, NUMNF, CHAVE_ACESSO"));
    ASSERT_EQ(nota.size(), 3u) << Log();
    const std::string id = nota[0], chave = nota[2];
    ASSERT_EQ(chave[34], '9');
    ASSERT_FALSE(ReciboImpresso(impressos).empty()) << FCups->Log();  // the customer's receipt
    const std::string assinado = teste::LerArquivo(Xml(chave));

    // Its transmission: refused, and recorded with what to mend.
    FSim->Roteiro(k.recusa);
    std::size_t inicio = Recebidas();
    {
      Retaguarda retaguarda(*FPasta, Base());
      try {
        pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), nota[1]);
        ADD_FAILURE() << "transmitida";
      } catch (const EZeltException& e) {
        for (const std::string& t : k.textos) EXPECT_NE(std::string(e.what()).find(t), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(Pedidos("NFeAutorizacao4", inicio).size(), 1u);
    EXPECT_EQ(Nota(k.numero, "OFF_LINE, RECUSA_CSTAT"), "1|" + std::to_string(k.cStat));
    const std::string retorno = Nota(k.numero, "RETORNO");
    EXPECT_EQ(retorno.rfind("NFC-e em contingência recusada pela SEFAZ na transmissão: código " +
                                std::to_string(k.cStat), 0),
              0u)
        << retorno;
    for (const std::string& t : k.textos) EXPECT_NE(retorno.find(t), std::string::npos) << retorno;

    // "C" says what the authority said, and cancels nothing.
    Configurar();
    inicio = Recebidas();
    Rodar({"C"});
    const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "false");
    EXPECT_EQ(r.Chave, chave);
    for (const std::string& t : k.textos) EXPECT_NE(r.Mensagem.find(t), std::string::npos) << r.Mensagem;
    EXPECT_EQ(r.Mensagem.find("quando a SEFAZ estiver disponível"), std::string::npos) << r.Mensagem;
    EXPECT_TRUE(Pedidos("NFeRecepcaoEvento4", inicio).empty());

    // The sale sent again answers with the refusal too, not as waiting for the authority.
    Configurar();
    Rodar({"E", "1", "VENDA8.DBF"});
    const RetornoLido denovo = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(denovo.Resultado, "false");
    EXPECT_EQ(denovo.Chave, chave);
    for (const std::string& t : k.textos) EXPECT_NE(denovo.Mensagem.find(t), std::string::npos) << denovo.Mensagem;
    EXPECT_EQ(denovo.Mensagem.find("pendente de transmissão"), std::string::npos) << denovo.Mensagem;

    std::unique_ptr<TRelogioFixo> depois;
    if (k.cStat == 778) {
      // A mend that changes the item's value is refused; nothing is sent, the file stays.
      const std::string valores = teste::Sqlite(Base(), "SELECT PR_UNIT, PRECO FROM notaItens WHERE ID_NF = '" + id + "'");
      const std::string arquivo = teste::LerArquivo(Xml(chave));
      teste::Sqlite(Base(), "UPDATE notaItens SET PR_UNIT = 12, PRECO = 12 WHERE ID_NF = '" + id + "'");
      inicio = Recebidas();
      {
        Retaguarda retaguarda(*FPasta, Base());
        retaguarda.Dialogos.Acrescentar("reissue.void-numbers", "Nao");
        try {
          pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), nota[1]);
          ADD_FAILURE() << "transmitida com outro valor";
        } catch (const EZeltException& e) {
          EXPECT_NE(std::string(e.what()).find("o valor do item 1: 10.00 → 12.00"), std::string::npos) << e.what();
          EXPECT_NE(std::string(e.what()).find("inutilize os números da venda"), std::string::npos) << e.what();
        }
      }
      EXPECT_TRUE(Pedidos("NFeAutorizacao4", inicio).empty());
      EXPECT_EQ(teste::LerArquivo(Xml(chave)), arquivo);
      // The NCM mended (as the panel's item grid writes it), the price as it was.
      const std::vector<std::string> v = ColunasFalhas(valores);
      teste::Sqlite(Base(), "UPDATE notaItens SET PR_UNIT = " + v[0] + ", PRECO = " + v[1] +
                                ", NCM = '22030000' WHERE ID_NF = '" + id + "'");
      FSim->Roteiro("{}");
    } else {
      // Before its time nothing goes, however often the panel opens.
      inicio = Recebidas();
      {
        TRegularizacaoDoPainel painel(*FPasta, Base().string(), RelogioDoSistema());
        std::atomic<bool> parar{false};
        painel.Executar({}, parar, std::chrono::seconds(60));
      }
      EXPECT_TRUE(Pedidos("NFeAutorizacao4", inicio).empty());
      // Then the time has passed, for the authority and for the till.
      FSim->Roteiro(R"({"NFeAutorizacao4": {"conferir_dhEmi": true, "relogio": 7800}})");
      depois = std::make_unique<TRelogioFixo>(RelogioDoSistema().Agora().IncMinutes(130));
    }
    inicio = Recebidas();
    {
      Retaguarda retaguarda(*FPasta, Base(), depois ? *depois : RelogioDoSistema());
      if (k.cStat == 778) {
        ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), nota[1]))
            << Log();
      } else {
        // The panel's opening sends it, once its time has passed.
        TRegularizacaoDoPainel painel(*FPasta, Base().string(), *depois);
        std::atomic<bool> parar{false};
        painel.Executar({}, parar, std::chrono::seconds(60));
      }
      const std::vector<std::string>& chamadas = retaguarda.Danfes.Fortes.Chamadas;
      EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "ImprimirDANFE lista"),
                k.cStat == 778 ? 1 : 0);  // the new receipt; none of the same bytes again
    }
    const auto envios = Pedidos("NFeAutorizacao4", inicio);
    ASSERT_EQ(envios.size(), 1u) << Log();
    const std::string enviado = ElementoNFe(envios[0].Corpo);
    EXPECT_EQ(Nota(k.numero, "NUMNF, OFF_LINE, CHAVE_ACESSO, quote(RECUSA_CSTAT)"),
              nota[1] + "|0|" + chave + "|NULL");
    EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(chave).first, 100);
    EXPECT_EQ(ErrosDoProcessado(Xml(chave)), "");
    EXPECT_EQ(Valor(enviado, "dhEmi"), Valor(assinado, "dhEmi"));
    EXPECT_EQ(Valor(enviado, "dhCont"), Valor(assinado, "dhCont"));
    if (k.cStat == 778) {
      EXPECT_NE(enviado.find("<NCM>22030000</NCM>"), std::string::npos);
    } else {
      EXPECT_EQ(enviado, ElementoNFe(assinado));  // as the customer's receipt shows it
    }
  }

  // A refused sale whose mend would change its values may have its number voided instead, by a
  // person at the panel: voided at the authority, the note cancelled with that protocol.
  Configurar();
  Vender("7605");
  FSim->Roteiro(foraDoAr);
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::vector<std::string> anulada = ColunasFalhas(Nota("7605", "ID, NUMNF, CHAVE_ACESSO"));
  ASSERT_EQ(anulada.size(), 3u) << Log();
  FSim->Roteiro(R"({"NFeAutorizacao4": {"protNFe": {"cStat": 778}, "times": -1}})");
  {
    Retaguarda retaguarda(*FPasta, Base());
    EXPECT_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(anulada[0]),
                                   anulada[1]),
                 EZeltException);
  }
  teste::Sqlite(Base(), "UPDATE notaItens SET PR_UNIT = 12, PRECO = 12 WHERE ID_NF = '" + anulada[0] + "'");
  std::size_t desde = Recebidas();
  {
    Retaguarda retaguarda(*FPasta, Base());
    retaguarda.Dialogos.Acrescentar("reissue.void-numbers", "Sim");
    retaguarda.Dialogos.Acrescentar("reissue.numbers-voided", "OK");
    EXPECT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                      std::stoll(anulada[0]), anulada[1]))
        << Log();
    ASSERT_EQ(retaguarda.Dialogos.Transcricao().size(), 2u);
    EXPECT_NE(retaguarda.Dialogos.Transcricao()[1].Texto.find("emita-a de novo"),
              std::string::npos);
  }
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(Pedidos("NFeInutilizacao4", desde).size(), 1u);
  const std::vector<std::string> inutilizada =
      ColunasFalhas(Nota("7605", "OFF_LINE, CANCELADA, PROTOCOLO_CANCELAMENTO"));
  ASSERT_EQ(inutilizada.size(), 3u);
  EXPECT_EQ(inutilizada[0] + "|" + inutilizada[1], "0|1");
  EXPECT_EQ(inutilizada[2].size(), 15u);

  // The authority's time kept from an online sale judges the clock of a later contingency sale:
  // two hours ahead, nothing is signed, sent, printed, stored or numbered.
  Configurar();
  Vender("7603");
  FSim->Roteiro("{}");
  Rodar({"E", "1", "VENDA8.DBF"});
  ASSERT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true");
  Vender("7604");
  FSim->Roteiro(foraDoAr);
  const std::string numeracao = NumeroGuardado();
  desde = Recebidas();
  const std::size_t impressos = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"}, {}, adiantado);
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_EQ(r.Chave, "");
  EXPECT_NE(r.Mensagem.find("adiantado"), std::string::npos) << r.Mensagem;
  EXPECT_NE(r.Mensagem.find("acerte o relógio do computador"), std::string::npos) << r.Mensagem;
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(Nota("7604", "count(*)"), "0");
  EXPECT_EQ(NumeroGuardado(), numeracao);
  EXPECT_EQ(TudoImpresso().size(), impressos);
}

// A store of the version before the ledger: no NFCE_LIVRO, no version, the numbering file
// behind its notes (as a run of that version killed between recording its sale and writing the
// file left it), and a contingency sale of it still pending. The first sale of this version
// takes the number after every note's, never the pending sale's; the pending sale is then
// transmitted as it was signed, and no number holds two documents.
TEST_F(Falhas, BancoDaVersaoAnteriorNaoRepeteNumero) {
  const std::string offline =
      R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})";
  Configurar();
  Vender("7801");
  FSim->Roteiro("{}");
  Rodar({"E", "1", "VENDA8.DBF"});
  ASSERT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  Vender("7802");
  FSim->Roteiro(offline);
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::vector<std::string> pendente =
      ColunasFalhas(Nota("7802", "ID, NUMNF, CHAVE_ACESSO, OFF_LINE"));
  ASSERT_EQ(pendente.size(), 4u) << Log();
  ASSERT_EQ(pendente[3], "1");
  ASSERT_EQ(pendente[2][34], '9');
  // As the earlier version left it.
  teste::Sqlite(Base(), "DROP TABLE NFCE_LIVRO; PRAGMA user_version = 0;");
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao,
                       "[NFCe]\r\nNumero=" + std::to_string(std::stoi(pendente[1]) - 1) + "\r\n");

  FSim->Roteiro("{}");
  Configurar();
  Vender("7803");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  ASSERT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(Nota("7803", "NUMNF"), std::to_string(std::stoi(pendente[1]) + 1));
  EXPECT_EQ(
      teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + pendente[2] + "'"),
      "contingencia");
  {
    Retaguarda retaguarda(*FPasta, Base());
    ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                      std::stoll(pendente[0]), pendente[1]))
        << Log();
    EXPECT_EQ(retaguarda.Situacao(pendente[2]).first, 100);
    EXPECT_EQ(retaguarda.Situacao(r.Chave).first, 100);
  }
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) - count(DISTINCT NNF) FROM NFCE_LIVRO"), "0");
  EXPECT_EQ(teste::Sqlite(Base(),
                          "SELECT count(*) - count(DISTINCT NUMNF) FROM nota WHERE CANCELADA <> 3"),
            "0");
}

// A store made new beside the save folder of an old one (the store lost, the installation
// script run again): the panel's opening takes back every document the authority holds, each
// as the note of the sale it names. The one whose sale never got its answer (its run cut off) is
// found by that sale sent again, which is answered with it, and nothing is issued; the one the
// last answer named is no later sale's: a sale of the same items after it gets an NFC-e of its
// own, the number after them.
TEST_F(Falhas, BancoNovoAoLadoDosXmlAntigos) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("7851");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string respondida = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(respondida.size(), 44u) << Log();
  Vender("7852", "20.00");
  Rodar({"E", "1", "VENDA8.DBF"}, {"venda gravada", "", ""});
  const std::string cortada = Nota("7852", "CHAVE_ACESSO");
  ASSERT_EQ(cortada.size(), 44u) << Log();
  ASSERT_NO_FATAL_FAILURE(FazerBancoNovo());
  {
    TRegularizacaoDoPainel painel(*FPasta, Base().string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    painel.Executar({}, parar, std::chrono::seconds(60));
  }
  for (const std::string& chave : {respondida, cortada}) {
    SCOPED_TRACE(chave);
    EXPECT_EQ(
        teste::Sqlite(Base(), "SELECT quote(NUMERO) || '|' || OFF_LINE || '|' || CANCELADA FROM "
                              "nota WHERE CHAVE_ACESSO = '" +
                                  chave + "'"),
        std::string(chave == respondida ? "'7851'" : "'7852'") + "|0|0");
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"),
              "autorizado");
  }
  // The sale cut off, sent again: its own document, nothing issued.
  const std::size_t desde = Recebidas();
  Configurar();
  Vender("7852", "20.00");
  Rodar({"E", "1", "VENDA8.DBF"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, cortada);
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(Nota("7852", "CHAVE_ACESSO"), cortada);
  // A sale of the answered one's items: an NFC-e of its own.
  Vender("7853");
  Rodar({"E", "1", "VENDA8.DBF"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(Nota("7853", "NUMNF"), std::to_string(std::stoi(cortada.substr(25, 9)) + 1));
}

// A sales system that waits for the program's process to end, reading its output to the end,
// and kills the process group of its command: after a store made new beside 8 documents the
// authority answers for in 3 s each, the first sale's process ends at its answer, its output
// closed, with the save folder still being settled by a process of its own that is in no
// group of the caller's; the answer says so, and is the sale's own NFC-e. A next sale sent
// while the folder is settled goes first and is answered online. The settlement then ends with
// every document the store's again, each asked of the authority once, and no sale issued twice.
TEST_F(Falhas, ExecucaoTerminaNaRespostaEOAcertoSegueAParte) {
  Configurar();
  FSim->Roteiro("{}");
  std::vector<std::string> antigas;
  for (int i = 0; i < 8; ++i) {
    Vender(std::to_string(7880 + i), std::to_string(11 + i) + ".00");
    Rodar({"E", "1", "VENDA8.DBF"});
    antigas.push_back(LerRetorno(FPasta / kArquivoRetorno).Chave);
    ASSERT_EQ(antigas.back().size(), 44u) << Log();
  }
  ASSERT_NO_FATAL_FAILURE(FazerBancoNovo());
  FSim->Roteiro(R"({"NFeConsultaProtocolo4": {"delay": 3, "times": -1}})");
  const std::size_t desde = Recebidas();
  // The sales system's command: a group of its own, the program's output read to its end.
  const std::vector<std::string> chamador = {
      "setsid", "-w", "/bin/sh", "-c",
      "\"$0\" \"$@\" 2>&1 | cat > " + teste::Aspas(FPasta / "saida-do-chamador.txt")};
  Configurar();
  Vender("7890", "30.00");
  Rodar({"E", "1", "VENDA8.DBF"}, {}, chamador, false);
  errno = 0;
  EXPECT_EQ(::kill(-FPidDoUltimo, 0), -1) << "o acerto ficou no grupo de processos do chamador";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(teste::AcertoEmAndamento(*FPasta)) << Log();
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  const std::string primeira = r.Chave;
  ASSERT_EQ(primeira.size(), 44u) << r.Mensagem;
  EXPECT_NE(r.Mensagem.find("Pasta dos XML em acerto depois desta resposta"), std::string::npos)
      << r.Mensagem;

  Configurar();
  Vender("7891", "31.00");
  Rodar({"E", "1", "VENDA8.DBF"}, {}, {}, false);
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  ASSERT_EQ(r.Chave.size(), 44u) << r.Mensagem;
  EXPECT_EQ(r.Chave[34], '1') << "emitida em contingência: " << r.Chave;

  ASSERT_EQ(teste::EsperarAcerto(*FPasta), "");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'"), "0");
  const std::vector<teste::RequisicaoRegistrada> consultas = Pedidos("NFeConsultaProtocolo4", desde);
  for (const std::string& chave : antigas) {
    SCOPED_TRACE(chave);
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) || '|' || max(OFF_LINE) || max(CANCELADA) FROM "
                                    "nota WHERE CHAVE_ACESSO = '" + chave + "'"),
              "1|00");
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"),
              "autorizado");
    EXPECT_EQ(std::count_if(consultas.begin(), consultas.end(),
                            [&](const teste::RequisicaoRegistrada& c) {
                              return c.Corpo.find(chave) != std::string::npos;
                            }),
              1);
  }
  // Two sales, two documents: nothing issued for the documents taken back.
  EXPECT_EQ(Pedidos("NFeAutorizacao4", desde).size(), 2u);
  EXPECT_EQ(Nota("7890", "CHAVE_ACESSO"), primeira);
}

// A consultation of the save folder's settlement against an authority that trickles its answer
// (a byte every 50 ms) ends within the settings' TimeOut, the whole exchange: that is all a sale
// sent meanwhile waits for it. The key is asked again later, and nothing else changes.
TEST_F(Falhas, ConsultaDoAcertoTerminaNoTimeOutComASefazGotejando) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("7897");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string antiga = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(antiga.size(), 44u) << Log();
  ASSERT_NO_FATAL_FAILURE(FazerBancoNovo());
  FSim->Roteiro(R"({"NFeConsultaProtocolo4": {"processar": true, "drip": 0.05, "times": -1}})");
  Configurar({{"WebService", "TimeOut", "2000"}});
  Vender("7898", "12.00");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("a troca não terminou em 2 s"), std::string::npos) << log;
  EXPECT_EQ(log.find("a troca não terminou em 8 s"), std::string::npos) << log;
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT SITUACAO || '|' || TENTATIVAS FROM NFCE_DISCO WHERE CHAVE = '" +
                                      antiga + "'"),
            "a_conferir|1");
}

// A run that waits for the program folder while the run holding it begins to rebuild the till's
// records (as a run after a restore does before its number) stops waiting then: it answers at
// once that the folder is in use and how far that rebuild is, taking no number and sending
// nothing, instead of waiting out its two minutes and answering without it.
TEST_F(Falhas, EsperaPelaPastaTerminaQuandoAOutraRefazORegistro) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("7895");
  const std::size_t desde = Recebidas();
  const auto travar = [&](const char* nome) {
    const int fd = ::open((FPasta / nome).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  };
  const int pasta = travar(kArquivoTravaDaPasta);
  std::thread venda([&] { Rodar({"E", "1", "VENDA8.DBF"}); });
  // Once the sale waits for the folder (seen on nfce.vez), the other run begins its rebuild.
  const int vez = ::open((FPasta / kArquivoVezDaPasta).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::flock(vez, LOCK_EX | LOCK_NB) == 0 && std::chrono::steady_clock::now() < limite) {
    ::flock(vez, LOCK_UN);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(vez);
  const int registro = travar(kArquivoTravaDoRegistro);
  teste::GravarArquivo(FPasta / kArquivoProgressoDoRegistro,
                       "Registro das vendas: 1200 de 300000 documento(s) lido(s) (0%).\n");
  venda.join();
  ::close(registro);
  ::close(pasta);
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_NE(r.Mensagem.find("Outra execução do NFCe está em andamento"), std::string::npos) << r.Mensagem;
  EXPECT_NE(r.Mensagem.find("Registro das vendas: 1200 de 300000"), std::string::npos) << r.Mensagem;
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
}

// A sale that got its answer (Retorno.ini named its NFC-e), and then the store lost it (a store
// that synced nothing, a power cut after the run): the next sale, of the same items and total,
// is another sale. It gets an NFC-e of its own; the lost one is the store's again, as the note
// of the sale its document names, which no other sale takes.
TEST_F(Falhas, VendaIgualDepoisDeUmaRespondidaPerdida) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("7871");
  std::string chave;
  {
    teste::QuedaDeEnergia queda(teste::QuedaDeEnergia::BaseSqlite(Base()), false);
    {
      teste::AmbienteAplicado energia(queda.Ambiente());
      Rodar({"E", "1", "VENDA8.DBF"});
    }
    const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    ASSERT_EQ(r.Resultado, "true") << Log();
    chave = r.Chave;
    queda.Cortar();
  }
  ASSERT_EQ(Nota("7871", "count(*)"), "0");
  Vender("7872");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_NE(r.Chave, chave);
  EXPECT_EQ(Nota("7872", "CHAVE_ACESSO"), r.Chave);
  EXPECT_EQ(
      teste::Sqlite(Base(), "SELECT quote(NUMERO) || '|' || OFF_LINE || '|' || CANCELADA FROM nota "
                            "WHERE CHAVE_ACESSO = '" +
                                chave + "'"),
      "'7871'|0|0");
  Retaguarda retaguarda(*FPasta, Base());
  EXPECT_EQ(retaguarda.Situacao(chave).first, 100);
  EXPECT_EQ(retaguarda.Situacao(r.Chave).first, 100);
}

// A store made new, put back from a copy (with the numbering file of the same moment, too), of
// the version before the ledger or of the version before this one, beside the day's save folder: the sale that had its answer, sent again, finds
// its own NFC-e by what the document says (its till and its sale), and nothing is issued; a later
// sale of the same basket gets an NFC-e of its own. A document of an earlier version, which names
// no sale, is given to no sale: it stays a note without a sale for the shop, and the sale gets
// its own. At the authority, one authorized NFC-e a sale.
TEST_F(Falhas, LojaPerdidaVendaAchadaPeloQueODocumentoDiz) {
  struct Caso {
    const char* nome;
    const char* depois;     // what is done to the store put back (sqlite3), "" nothing
    bool nova;              // the store made new instead
    bool documentoAntigo;   // the sale's document as an earlier version wrote it
    bool numeracao = false;  // the numbering file put back from the same moment too
  };
  const Caso casos[] = {
      {"feita de novo", "", true, false},
      {"posta de volta de uma cópia", "", false, false},
      {"da versão antes do livro",
       "DROP TABLE NFCE_LIVRO; DROP TABLE IF EXISTS NFCE_CAIXA; DROP TABLE IF EXISTS NFCE_DISCO; "
       "PRAGMA user_version = 0;",
       false, false},
      {"da versão anterior",
       "DROP TABLE IF EXISTS NFCE_CAIXA; DROP TABLE IF EXISTS NFCE_DISCO; ALTER TABLE NFCE_LIVRO "
       "DROP COLUMN VENDA; ALTER TABLE NFCE_LIVRO DROP COLUMN CAIXA; PRAGMA user_version = 7;",
       false, false},
      {"com o documento de uma versão anterior", "", false, true},
      {"posta de volta com o arquivo de numeração", "", false, false, true},
  };
  Configurar();
  FSim->Roteiro("{}");
  const fs::path copia = FPasta / "copia.sqlite";
  int venda = 8000;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    teste::Sqlite(Base(), "PRAGMA wal_checkpoint(TRUNCATE);");
    fs::copy_file(Base(), copia, fs::copy_options::overwrite_existing);
    const std::string numeracao = fs::exists(Gorvel() / kArquivoNumeracao)
                                      ? teste::LerArquivo(Gorvel() / kArquivoNumeracao)
                                      : std::string();
    const std::string respondida = std::to_string(++venda);
    Vender(respondida);
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string chave = LerRetorno(FPasta / kArquivoRetorno).Chave;
    ASSERT_EQ(chave.size(), 44u) << Log();
    // The document names its till and its sale.
    const std::string xml = teste::LerArquivo(Xml(chave));
    EXPECT_NE(xml.find("<obsCont xCampo=\"Venda\"><xTexto>" + respondida + "</xTexto></obsCont>"),
              std::string::npos);
    EXPECT_EQ(ErrosDoProcessado(Xml(chave)), "");
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT VENDA || '|' || length(CAIXA) FROM NFCE_LIVRO WHERE "
                                    "CHAVE = '" + chave + "'"),
              respondida + "|16");
    if (k.documentoAntigo) {
      // Signed by the till without the facts, as an earlier version signed it (a file edited
      // after signing would be no document of the till's at all).
      Retaguarda retaguarda(*FPasta, Base());
      TNotasFiscais& notas = retaguarda.NFe.NotasFiscais();
      notas.Clear();
      ASSERT_TRUE(notas.LoadFromString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ElementoNFe(xml), false));
      notas[0].NFe().InfAdic.obsCont.Clear();
      ASSERT_NO_THROW(notas[0].Assinar());
      ASSERT_EQ(notas[0].NumID(), chave);
      ASSERT_EQ(notas[0].XMLOriginal().find("obsCont"), std::string::npos);
      teste::GravarArquivo(Xml(chave), notas[0].XMLOriginal());
    }
    for (const char* sufixo : {"-wal", "-shm"}) fs::remove(Base().string() + sufixo);
    if (k.nova) {
      fs::remove(Base());
      teste::CriarBase(Base());
    } else {
      fs::copy_file(copia, Base(), fs::copy_options::overwrite_existing);
      if (*k.depois != '\0') teste::Sqlite(Base(), k.depois);
    }
    if (k.numeracao) teste::GravarArquivo(Gorvel() / kArquivoNumeracao, numeracao);

    // The same sale, sent again.
    const std::size_t desde = Recebidas();
    Configurar();
    Vender(respondida);
    Rodar({"E", "1", "VENDA8.DBF"});
    RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
    if (k.documentoAntigo) {
      // Nothing says the document is this sale's: it gets its own, and the old one stays a
      // note without a sale.
      // (Signed again here, its digest is not the one the authority holds: the look leaves it
      // unrecorded rather than take it for the authorized one.)
      EXPECT_NE(r.Chave, chave);
      EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + chave +
                                          "' AND NUMERO IS NOT NULL"),
                "0");
    } else {
      EXPECT_EQ(r.Chave, chave);
      EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
    }
    EXPECT_EQ(Nota(respondida, "count(*)"), "1");
    EXPECT_EQ(Nota(respondida, "CHAVE_ACESSO"), r.Chave);
    const std::string daVenda = r.Chave;

    // Another sale of the same basket: its own NFC-e, sent once (its number is not one the
    // authority holds already).
    const std::string outra = std::to_string(++venda);
    Vender(outra);
    const std::size_t antesDaOutra = Recebidas();
    Rodar({"E", "1", "VENDA8.DBF"});
    r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
    EXPECT_EQ(Pedidos("NFeAutorizacao4", antesDaOutra).size(), 1u) << Log();
    EXPECT_NE(r.Chave, chave);
    EXPECT_NE(r.Chave, daVenda);
    EXPECT_EQ(Nota(outra, "CHAVE_ACESSO"), r.Chave);
    Retaguarda retaguarda(*FPasta, Base());
    for (const std::string& c : {chave, daVenda, r.Chave}) EXPECT_EQ(retaguarda.Situacao(c).first, 100) << c;
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) - count(DISTINCT NNF) FROM NFCE_LIVRO"), "0");
  }
  // Every answered sale has its one note with its own document.
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM (SELECT NUMERO FROM nota WHERE CANCELADA = 0 "
                                  "AND NUMERO IS NOT NULL GROUP BY NUMERO HAVING count(*) > 1)"),
            "0");
}

// Two tills of one shop, each with its program folder and store, on one sales system's folder
// (one numbering file) and one save folder (the accountant's): neither takes the other's
// documents, however alike the baskets, whether its store is whole or made new; each store holds
// its own sales only.
TEST_F(Falhas, DoisCaixasNumaPastaDosXmlSoOsSeus) {
  Configurar();
  FSim->Roteiro("{}");
  teste::PastaDescartavel outro{"zelt_e2e_outro_caixa"};
  teste::PrepararPastaNfce(*outro, FSim->Url("/ws/"));
  teste::GravarConfiguracaoNfce(*outro, {{"Arquivos", "Salvar", "1"},
                                         {"Arquivos", "PathNFe", SalvarNFe().string()},
                                         {"Alias", "pathgorvel", Gorvel().string()},
                                         {"WebService", "TimeOut", "15000"}});
  const fs::path baseOutro = *outro / "Base" / "NFCe.sqlite";
  const auto venderNoOutro = [&](const std::string& numero) {
    Vender(numero);
    EXPECT_EQ(teste::RodarNfce(*outro, {"E", "1", "VENDA8.DBF"}), "");
    return LerRetorno(*outro / kArquivoRetorno);
  };
  const auto venderAqui = [&](const std::string& numero) {
    Configurar();
    Vender(numero);
    Rodar({"E", "1", "VENDA8.DBF"});
    return LerRetorno(FPasta / kArquivoRetorno);
  };
  const auto chavesDa = [](const fs::path& base) {
    return teste::Sqlite(base, "SELECT group_concat(CHAVE_ACESSO, ' ') FROM (SELECT CHAVE_ACESSO "
                               "FROM nota ORDER BY CHAVE_ACESSO)");
  };
  const RetornoLido a1 = venderAqui("8101");
  const RetornoLido b1 = venderNoOutro("8102");
  ASSERT_EQ(a1.Resultado, "true") << Log();
  ASSERT_EQ(b1.Resultado, "true") << b1.Mensagem;
  EXPECT_NE(a1.Chave, b1.Chave);
  // Both stores made new: each looks at the shared folder once.
  for (const fs::path& base : {Base(), baseOutro}) {
    for (const char* sufixo : {"-wal", "-shm"}) fs::remove(base.string() + sufixo);
    fs::remove(base);
    teste::CriarBase(base);
  }
  const RetornoLido a2 = venderAqui("8103");
  const RetornoLido b2 = venderNoOutro("8104");
  ASSERT_EQ(a2.Resultado, "true") << a2.Mensagem << "\n" << Log();
  ASSERT_EQ(b2.Resultado, "true") << b2.Mensagem;
  for (const std::string& c : {a1.Chave, b1.Chave}) {
    EXPECT_NE(a2.Chave, c);
    EXPECT_NE(b2.Chave, c);
  }
  EXPECT_EQ(chavesDa(Base()), std::min(a1.Chave, a2.Chave) + " " + std::max(a1.Chave, a2.Chave));
  EXPECT_EQ(chavesDa(baseOutro), std::min(b1.Chave, b2.Chave) + " " + std::max(b1.Chave, b2.Chave));
  // Each till's answered sale, sent again to it, is its own document; nothing issued.
  const std::size_t desde = Recebidas();
  EXPECT_EQ(venderAqui("8101").Chave, a1.Chave);
  EXPECT_EQ(venderNoOutro("8102").Chave, b1.Chave);
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(chavesDa(Base()), std::min(a1.Chave, a2.Chave) + " " + std::max(a1.Chave, a2.Chave));
  EXPECT_EQ(chavesDa(baseOutro), std::min(b1.Chave, b2.Chave) + " " + std::max(b1.Chave, b2.Chave));
}

// The upgrade beside a save folder that holds eight documents of the shop's numbering the
// authority does not know (test documents, below the ledger's last number): the first sale looks
// at the folder once and, after its answer, asks about them while its step's time lasts, the next
// sales' steps about the rest (a consultation cut at a step's end is asked again); once each is
// settled, the folder is not looked at and nothing is asked.
TEST_F(Falhas, AtualizacaoComDocumentosDesconhecidosConsultaUmaVezSo) {
  Configurar();
  FSim->Roteiro("{}");
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao, "[NFCe]\r\nNumero=100\r\n");
  Vender("8201");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string modelo = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(modelo.size(), 44u) << Log();
  const std::string assinado = ElementoNFe(teste::LerArquivo(Xml(modelo)));
  std::vector<std::string> desconhecidas;
  {
    // Signed by the till's own certificate, as test documents of years ago were: documents of
    // this till that only the authority can say anything of.
    Retaguarda retaguarda(*FPasta, Base());
    TNotasFiscais& notas = retaguarda.NFe.NotasFiscais();
    for (int n = 11; n <= 18; ++n) {
      notas.Clear();
      ASSERT_TRUE(notas.LoadFromString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + assinado, false));
      notas[0].NFe().Ide.nNF = n;
      ASSERT_NO_THROW(notas[0].Assinar());
      const std::string chave = notas[0].NumID();
      ASSERT_EQ(chave.substr(25, 9), InteiroComZeros(n, 9));
      teste::GravarArquivo(Xml(chave), notas[0].XMLOriginal());
      desconhecidas.push_back(chave);
    }
  }
  // As the version before this one left the store.
  teste::Sqlite(Base(), "DROP TABLE IF EXISTS NFCE_CAIXA; DROP TABLE IF EXISTS NFCE_DISCO; "
                        "PRAGMA user_version = 7;");
  const std::string procura = "Procurando na pasta dos XML";
  const auto consultas = [&](std::size_t desde) { return Pedidos("NFeConsultaProtocolo4", desde).size(); };
  const auto procurou = [&](std::size_t linhasAntes) {
    const std::vector<std::string> linhas = teste::LinhasDoLog(FPasta / kArquivoLog);
    for (std::size_t i = linhasAntes; i < linhas.size(); ++i)
      if (linhas[i].starts_with(procura)) return true;
    return false;
  };
  std::size_t desde = Recebidas();
  std::size_t linhas = teste::LinhasDoLog(FPasta / kArquivoLog).size();
  Configurar();
  Vender("8202");
  Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  EXPECT_TRUE(procurou(linhas));
  EXPECT_LE(consultas(desde), desconhecidas.size());
  const auto aConferir = [&] {
    return teste::Sqlite(Base(), "SELECT count(*) FROM NFCE_DISCO WHERE SITUACAO = 'a_conferir'");
  };
  // A later sale: answered, and the folder not looked at again.
  const auto venderDepois = [&](const char* venda) {
    desde = Recebidas();
    linhas = teste::LinhasDoLog(FPasta / kArquivoLog).size();
    Configurar();
    Vender(venda);
    Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
    EXPECT_FALSE(procurou(linhas));
  };
  for (const char* venda : {"8203", "8204", "8205"}) {
    if (aConferir() == "0") break;
    SCOPED_TRACE(venda);
    venderDepois(venda);
  }
  EXPECT_EQ(aConferir(), "0");
  for (const std::string& c : desconhecidas)
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT SITUACAO FROM NFCE_DISCO WHERE CHAVE = '" + c + "'"),
              "nao_consta");
  for (const char* venda : {"8206", "8207"}) {
    SCOPED_TRACE(venda);
    venderDepois(venda);
    EXPECT_EQ(consultas(desde), 0u);
  }
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CAST(NUMNF AS INTEGER) < 100"), "0");
}

// The store made new, as a shop does when it loses it: no table of the program's own.
void BaseNova(const fs::path& base) {
  for (const char* sufixo : {"-wal", "-shm"}) fs::remove(base.string() + sufixo);
  fs::remove(base);
  teste::CriarBase(base);
}

// The key of the shop's numbering for that number, form of emission and CNPJ, the rest of the
// model key kept; its check digit computed.
std::string ChaveParecida(const std::string& modelo, int nNF, char tpEmis = '1',
                          const std::string& cnpj = {}) {
  std::string chave = modelo.substr(0, 6) + (cnpj.empty() ? modelo.substr(6, 14) : cnpj) +
                      modelo.substr(20, 5) + InteiroComZeros(nNF, 9) + tpEmis + modelo.substr(35, 8);
  int digito = 0;
  if (!DigitoDaChaveDeAcesso(chave, digito)) return {};
  return chave + static_cast<char>('0' + digito);
}

// What every case of a shop's end state holds: no number on two documents of the ledger, no
// ledger row left open, and every key given authorized at the authority.
void ConferirFimDaLoja(const fs::path& base, Retaguarda& retaguarda,
                       const std::vector<std::string>& autorizadas) {
  EXPECT_EQ(teste::Sqlite(base, "SELECT count(*) - count(DISTINCT NNF) FROM NFCE_LIVRO"), "0");
  EXPECT_EQ(teste::Sqlite(base, "SELECT count(*) FROM NFCE_LIVRO WHERE ESTADO IN ('reservado', "
                                "'registrado', 'contingencia', 'a_regularizar', 'a_inutilizar')"),
            "0");
  for (const std::string& c : autorizadas) EXPECT_EQ(retaguarda.Situacao(c).first, 100) << c;
}

// "Excluir Venda" of an authorized note does not open the road to a second document: the sales
// system sends the sale again, and it is answered with the document the till made for it
// (found by the till's record of its sales), nothing sent; the note is back with its sale.
TEST_F(Falhas, VendaExcluidaNoPainelRespondidaComOSeuDocumento) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("9301");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string chave = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(chave.size(), 44u) << Log();
  {
    Retaguarda retaguarda(*FPasta, Base());
    std::string recusa;
    EXPECT_EQ(pExcluiNotaDoPainel(*retaguarda.Controlador->FDConnection1(),
                                  std::stoll(Nota("9301", "ID")), recusa),
              1)
        << recusa;
  }
  ASSERT_EQ(Nota("9301", "count(*)"), "0");
  const std::size_t desde = Recebidas();
  Configurar();
  Vender("9301");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, chave);
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(Nota("9301", "count(*) || '|' || CHAVE_ACESSO || '|' || OFF_LINE"), "1|" + chave + "|0");
  Retaguarda retaguarda(*FPasta, Base());
  ConferirFimDaLoja(Base(), retaguarda, {chave});
}

// A sale sent again finds its own document by the till's record of its sales, whatever the
// store and the folder: the store made new beside twenty newer documents of the shop's numbering
// (another machine's files, never this till's); then the whole program folder put back from a
// morning copy (the store and Caixa.ini agreeing with each other), after an online sale and a
// contingency sale whose receipt was printed. Each sale sent again is answered with its own
// document and nothing is issued; the contingency document reaches the authority; at the
// authority, one authorized NFC-e a sale.
TEST_F(Falhas, VendaAchadaPeloRegistroDoCaixaQualquerQueSejaOBanco) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("9401");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string antiga = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(antiga.size(), 44u) << Log();
  const std::string texto = teste::LerArquivo(Xml(antiga));
  const int numero = std::stoi(antiga.substr(25, 9));
  for (int n = numero + 100; n < numero + 120; ++n) {
    const std::string chave = ChaveParecida(antiga, n);
    std::string copia = std::regex_replace(texto, std::regex(antiga), chave);
    copia = std::regex_replace(copia, std::regex("<nNF>" + std::to_string(numero) + "</nNF>"),
                               "<nNF>" + std::to_string(n) + "</nNF>");
    teste::GravarArquivo(Xml(chave), copia);
  }
  BaseNova(Base());
  std::size_t desde = Recebidas();
  Configurar();
  Vender("9401");
  Rodar({"E", "1", "VENDA8.DBF"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, antiga);
  EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
  EXPECT_EQ(Nota("9401", "CHAVE_ACESSO"), antiga);

  // The morning copy of the program folder.
  teste::Sqlite(Base(), "PRAGMA wal_checkpoint(TRUNCATE);");
  const fs::path copia = FPasta / "copia";
  fs::create_directories(copia);
  fs::copy_file(Base(), copia / "NFCe.sqlite");
  fs::copy_file(FPasta / kArquivoCaixa, copia / kArquivoCaixa);
  Configurar();
  Vender("9402");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string online = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(online.size(), 44u) << Log();
  Vender("9403", "30.00");
  FSim->Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": -1}})");
  Rodar({"E", "1", "VENDA8.DBF"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  const std::string contingencia = r.Chave;
  ASSERT_EQ(contingencia.size(), 44u) << r.Mensagem << "\n" << Log();
  ASSERT_EQ(contingencia[34], '9');
  FSim->Roteiro("{}");
  for (const char* sufixo : {"-wal", "-shm"}) fs::remove(Base().string() + sufixo);
  fs::copy_file(copia / "NFCe.sqlite", Base(), fs::copy_options::overwrite_existing);
  fs::copy_file(copia / kArquivoCaixa, FPasta / kArquivoCaixa, fs::copy_options::overwrite_existing);

  desde = Recebidas();
  Configurar();
  Vender("9402");
  Rodar({"E", "1", "VENDA8.DBF"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, online);
  Vender("9403", "30.00");
  Rodar({"E", "1", "VENDA8.DBF"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  // Its contingency document, which the look after the first answer took back pending and the
  // catch-up may have transmitted already: never a document of its own.
  EXPECT_EQ(r.Chave, contingencia) << r.Mensagem << "\n" << Log();
  for (const auto& p : Pedidos("NFeAutorizacao4", desde))
    EXPECT_NE(p.Corpo.find(contingencia), std::string::npos) << p.Corpo;
  EXPECT_EQ(Nota("9402", "CHAVE_ACESSO"), online);
  const std::vector<std::string> nota = ColunasFalhas(Nota("9403", "ID, NUMNF, CHAVE_ACESSO"));
  ASSERT_EQ(nota.size(), 3u) << Log();
  EXPECT_EQ(nota[2], contingencia);
  // The contingency document goes as it was signed, the receipt the customer took.
  Retaguarda retaguarda(*FPasta, Base());
  if (Nota("9403", "OFF_LINE") == "1") {
    EXPECT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(nota[0]), nota[1]))
        << Log();
  }
  EXPECT_EQ(Nota("9403", "OFF_LINE"), "0");
  ConferirFimDaLoja(Base(), retaguarda, {antiga, online, contingencia});
}

// Files another machine wrote into the save folder, naming this till and its next sale (the
// till's identity is printed on every receipt), and the till's record of that sale naming them
// too: an nfeProc with a stale signature and an invented protocol, a contingency document and a
// bare NFe of the same kind, another issuer's document, a key whose number is not the content's,
// a number 900. The store made new, the sale comes: none of them is recorded, consulted or sent
// as its own, each is left where it is and logged; the sale gets its own NFC-e, the numbering
// goes on from where it was, and the till's genuine document is the store's again.
TEST_F(Falhas, ArquivosForjadosNaPastaNaoSaoDaVenda) {
  Configurar();
  FSim->Roteiro("{}");
  Vender("9501");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string genuina = LerRetorno(FPasta / kArquivoRetorno).Chave;
  ASSERT_EQ(genuina.size(), 44u) << Log();
  const std::string processado = teste::LerArquivo(Xml(genuina));
  const std::string caixa = Valor(processado.substr(processado.find("xCampo=\"Caixa\"")), "xTexto");
  ASSERT_EQ(caixa.size(), 16u);
  const int numero = std::stoi(genuina.substr(25, 9));
  const auto forjar = [&](const std::string& chave, int nNF, bool semProtocolo, bool contingencia,
                          const std::string& cnpj) {
    std::string t = semProtocolo ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ElementoNFe(processado)
                                 : processado;
    t = std::regex_replace(t, std::regex(genuina), chave);
    t = std::regex_replace(t, std::regex("<nNF>" + std::to_string(numero) + "</nNF>"),
                           "<nNF>" + std::to_string(nNF) + "</nNF>");
    t = std::regex_replace(t, std::regex("<xTexto>9501</xTexto>"), "<xTexto>9502</xTexto>");
    t = std::regex_replace(t, std::regex("<nProt>[0-9]+</nProt>"), "<nProt>135990000000001</nProt>");
    if (contingencia) t = std::regex_replace(t, std::regex("<tpEmis>1</tpEmis>"), "<tpEmis>9</tpEmis>");
    if (!cnpj.empty()) t = std::regex_replace(t, std::regex(genuina.substr(6, 14)), cnpj);
    teste::GravarArquivo(Xml(chave), t);
    return chave;
  };
  const std::vector<std::string> forjadas = {
      forjar(ChaveParecida(genuina, numero + 1), numero + 1, false, false, ""),
      forjar(ChaveParecida(genuina, numero + 2, '9'), numero + 2, true, true, ""),
      forjar(ChaveParecida(genuina, numero + 3), numero + 3, true, false, ""),
      forjar(ChaveParecida(genuina, numero + 4, '1', "11222333000181"), numero + 4, false, false,
             "11222333000181"),
      forjar(ChaveParecida(genuina, numero + 5), numero, false, false, ""),
      forjar(ChaveParecida(genuina, 900), 900, false, false, "")};
  std::string registro;
  for (const std::string& c : forjadas) registro += c + "\n";
  const fs::path venda = ArquivoDaVenda(SalvarNFe(), caixa, "9502");
  fs::create_directories(venda.parent_path());
  teste::GravarArquivo(venda, registro);
  BaseNova(Base());

  const std::size_t desde = Recebidas();
  Configurar();
  Vender("9502");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  ASSERT_EQ(r.Chave.size(), 44u);
  EXPECT_EQ(std::stoi(r.Chave.substr(25, 9)), numero + 1);
  EXPECT_EQ(Nota("9502", "count(*) || '|' || CHAVE_ACESSO"), "1|" + r.Chave);
  EXPECT_EQ(Pedidos("NFeAutorizacao4", desde).size(), 1u);
  std::vector<std::string> pedidos;
  for (const auto& p : FSim->Requisicoes()) pedidos.push_back(p.Corpo);
  const std::string log = Log();
  for (const std::string& c : forjadas) {
    SCOPED_TRACE(c);
    EXPECT_NE(r.Chave, c);
    EXPECT_TRUE(fs::exists(Xml(c)));
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + c + "'"), "0");
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM NFCE_LIVRO WHERE CHAVE = '" + c + "'"), "0");
    for (std::size_t i = desde; i < pedidos.size(); ++i) EXPECT_EQ(pedidos[i].find(c), std::string::npos);
  }
  for (std::size_t i : {0u, 1u, 2u, 4u, 5u})
    EXPECT_NE(log.find(forjadas[i] + "-nfe.xml deixado de lado"), std::string::npos) << forjadas[i];
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM NFCE_LIVRO WHERE NNF >= 900"), "0");
  // The till's own document of the first sale is the store's again, as the authority holds it.
  EXPECT_EQ(Nota("9501", "CHAVE_ACESSO || '|' || OFF_LINE"), genuina + "|0");
  Retaguarda retaguarda(*FPasta, Base());
  ConferirFimDaLoja(Base(), retaguarda, {genuina, r.Chave});
}

// The sale number is one text everywhere: with a TAB, or with accents under RetirarAcentos (the
// document writes a blank, or the letters without their accents), the store made new, the sale
// sent again is found and answered with its own NFC-e, nothing issued. A number the document
// cannot carry (ESC, NUL) is refused saying so, before anything is sent or numbered.
TEST_F(Falhas, NumeroDaVendaUmSoTextoDoDocumentoAoBanco) {
  struct Caso {
    std::string numero;
    const char* retirarAcentos;
  };
  FSim->Roteiro("{}");
  std::vector<std::string> chaves;
  for (const Caso& k : {Caso{"96\t01", "0"}, Caso{"Çüé", "1"}}) {
    SCOPED_TRACE(k.numero);
    Configurar({{"Geral", "RetirarAcentos", k.retirarAcentos}});
    Vender(k.numero);
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string chave = LerRetorno(FPasta / kArquivoRetorno).Chave;
    ASSERT_EQ(chave.size(), 44u) << Log();
    chaves.push_back(chave);
    BaseNova(Base());
    const std::size_t desde = Recebidas();
    Configurar({{"Geral", "RetirarAcentos", k.retirarAcentos}});
    Vender(k.numero);
    Rodar({"E", "1", "VENDA8.DBF"});
    const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
    EXPECT_EQ(r.Chave, chave);
    EXPECT_TRUE(Pedidos("NFeAutorizacao4", desde).empty());
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE NUMERO = '" + k.numero + "'"), "1");
  }
  for (const std::string& numero : {std::string("96\x1b" "02"), std::string("96\0" "03", 5)}) {
    const std::size_t desde = Recebidas();
    const std::string antes = NumeroGuardado();
    Configurar();
    Vender(numero);
    Rodar({"E", "1", "VENDA8.DBF"});
    const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "false");
    EXPECT_NE(r.Mensagem.find(numero[2] == '\x1b' ? "ESC" : "NUL"), std::string::npos) << r.Mensagem;
    EXPECT_EQ(r.Mensagem.find("forpag"), std::string::npos) << r.Mensagem;
    EXPECT_EQ(Recebidas(), desde);
    EXPECT_EQ(NumeroGuardado(), antes);
  }
  Retaguarda retaguarda(*FPasta, Base());
  ConferirFimDaLoja(Base(), retaguarda, chaves);
}

// A sale whose online document went out without an answer goes on in contingency; the
// contingency document is refused at its transmission (an NCM), and the shop's mend changes a
// price, so it cannot be generated again: "void both". The online document, which the authority
// holds authorized, is asked about first and stays the sale's document (its receipt printed);
// only the contingency number, which the authority does not hold, is voided, and the shop is
// never told to issue the sale again. A store an earlier version left after voiding both (the
// online document still to be settled, naming the voided one) is settled too: the sale issued
// again since stays, and the online document is cancelled by substitution naming it; no event
// ever names the voided document.
TEST_F(Falhas, InutilizarAmbasComAOnlineAutorizada) {
  struct Caso {
    const char* nome;
    std::string numero;
    bool versaoAnterior;  // the store as an earlier version left it, then the sale issued again
  };
  const Caso casos[] = {{"pelo painel", "7701", false},
                        {"estado da versão anterior", "7702", true}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Configurar();
    Vender(k.numero);
    FSim->Roteiro(R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                  R"("NFeConsultaProtocolo4": {"http_status": 500}})");
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::vector<std::string> nota = ColunasFalhas(Nota(k.numero, "ID, NUMNF, CHAVE_ACESSO"));
    ASSERT_EQ(nota.size(), 3u) << Log();
    const std::string id = nota[0], contingencia = nota[2];
    ASSERT_EQ(contingencia[34], '9');
    const std::string online = TZeltIniFile(SalvarNFe() / (contingencia + "-pendente.ini"))
                                   .ReadString("Pendente", "ChaveOnline");
    ASSERT_EQ(online.size(), 44u) << Log();
    // Its transmission refused for its content; the mend changes the price.
    FSim->Roteiro(R"({"NFeAutorizacao4": {"protNFe": {"cStat": 778}, "times": -1}})");
    {
      Retaguarda retaguarda(*FPasta, Base());
      EXPECT_THROW(
          pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), nota[1]),
          EZeltException);
    }
    teste::Sqlite(Base(),
                  "UPDATE notaItens SET PR_UNIT = 12, PRECO = 12 WHERE ID_NF = '" + id + "'");
    FSim->Roteiro("{}");
    const std::size_t desde = Recebidas();
    std::string chaveDaVenda = online;
    if (!k.versaoAnterior) {
      Retaguarda retaguarda(*FPasta, Base());
      retaguarda.Dialogos.Acrescentar("reissue.void-numbers", "Sim");
      retaguarda.Dialogos.Acrescentar("reissue.numbers-voided", "OK");
      ASSERT_NO_THROW(
          pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), nota[1]))
          << Log();
      ASSERT_EQ(retaguarda.Dialogos.Transcricao().size(), 2u) << Log();
      const std::string aviso = retaguarda.Dialogos.Transcricao()[1].Texto;
      EXPECT_NE(aviso.find("ela é o documento da venda"), std::string::npos) << aviso;
      EXPECT_NE(aviso.find("Não emita a venda de novo"), std::string::npos) << aviso;
      EXPECT_EQ(aviso.find("emita-a de novo"), std::string::npos) << aviso;
      const std::vector<std::string>& chamadas = retaguarda.Danfes.Fortes.Chamadas;
      EXPECT_EQ(std::count(chamadas.begin(), chamadas.end(), "ImprimirDANFE lista"), 1);
    } else {
      // As an earlier version voided both: the contingency number voided on the sale's note, the
      // online document left to be settled naming it; the shop was told to issue the sale
      // again, and did.
      {
        Retaguarda retaguarda(*FPasta, Base());
        TEmissaoNFCe emissao(*retaguarda.Controlador, *retaguarda.Conf);
        TNotaSubstituida n = NotaDoNumeroOnline(contingencia, k.numero);
        n.PROTOCOLO_CANCELAMENTO =
            emissao.fInutilizaNumero(contingencia, "NFC-e em contingencia recusada pela SEFAZ");
        n.CANCELADA = 1;
        n.RETORNO = "número inutilizado";
        registrarNotaSubstituida(n, *retaguarda.Controlador->FDConnection1(),
                                 RelogioDoSistema().Agora());
      }
      Configurar();
      Vender(k.numero);
      Rodar({"E", "1", "VENDA8.DBF"});
      const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
      ASSERT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
      chaveDaVenda = r.Chave;
      ASSERT_NE(chaveDaVenda, online);
      TRegularizacaoDoPainel painel(*FPasta, Base().string(), RelogioDoSistema());
      std::atomic<bool> parar{false};
      EXPECT_EQ(painel.Executar({}, parar, std::chrono::seconds(60)),
                "Regularização concluída: nenhuma NFC-e a regularizar.")
          << Log();
    }

    // Only the contingency number voided; the authority holds one authorized document of the
    // sale, which the store and its ledger hold as the sale's.
    Retaguarda retaguarda(*FPasta, Base());
    const auto inutilizacoes = Pedidos("NFeInutilizacao4", desde);
    ASSERT_EQ(inutilizacoes.size(), 1u);
    const std::string nContingencia = std::to_string(std::stoi(contingencia.substr(25, 9)));
    EXPECT_NE(inutilizacoes[0].Corpo.find("<nNFIni>" + nContingencia + "</nNFIni>"),
              std::string::npos);
    for (const auto& evento : Pedidos("NFeRecepcaoEvento4", desde))
      EXPECT_EQ(evento.Corpo.find(contingencia), std::string::npos) << evento.Corpo;
    EXPECT_EQ(retaguarda.Situacao(chaveDaVenda).first, 100);
    EXPECT_EQ(retaguarda.Situacao(contingencia).first, 217);
    EXPECT_EQ(retaguarda.Situacao(online).first, k.versaoAnterior ? 101 : 100);
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CANCELADA = 3"), "0");
    EXPECT_EQ(teste::Sqlite(Base(),
                            "SELECT OFF_LINE || '|' || CANCELADA FROM nota WHERE CHAVE_ACESSO = '" +
                                chaveDaVenda + "'"),
              "0|0");
    EXPECT_EQ(
        teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + chaveDaVenda + "'"),
        "autorizado");
    EXPECT_EQ(
        teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + contingencia + "'"),
        "inutilizado");
    if (!k.versaoAnterior) {
      // The sale's note holds the online document; the voided number a note of its own.
      EXPECT_EQ(
          teste::Sqlite(Base(), "SELECT ID || '|' || NUMNF || '|' || CANCELADA FROM nota WHERE "
                                "trim(NUMERO) = '" +
                                    k.numero + "' ORDER BY ID"),
          id + "|" + std::to_string(std::stoi(online.substr(25, 9))) + "|0\n" +
              teste::Sqlite(Base(), "SELECT max(ID) FROM nota") + "|" + nContingencia + "|1");
      EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM notaItens WHERE ID_NF = '" + id + "'"),
                "1");
      EXPECT_EQ(ErrosDoProcessado(Xml(online)), "");
    } else {
      EXPECT_EQ(
          teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + online + "'"),
          "substituido");
    }
    EXPECT_FALSE(fs::exists(SalvarNFe() / (contingencia + "-pendente.ini")));
  }
}

// A contingency sale while every service is down and the store holds no time of the authority
// from this boot (a store made new, or put back): a clock behind the newest authorization the
// store holds is wrong, and nothing is signed; one ahead cannot be known, and the sale's log
// says so (the authority refuses the document, 703, and it goes once that time has passed).
TEST_F(Falhas, RelogioSemHorarioDaSefazDestaInicializacao) {
  if (::access("/usr/bin/faketime", X_OK) != 0)
    GTEST_SKIP() << "faketime não instalado (scripts/setup o instala)";
  const std::string foraDoAr = R"({"NFeStatusServico4": {"http_status": 500, "times": -1}, )"
                               R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})";
  Configurar();
  Vender("7901");
  FSim->Roteiro("{}");
  Rodar({"E", "1", "VENDA8.DBF"});
  ASSERT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  teste::Sqlite(Base(), "DELETE FROM horario_sefaz");
  FSim->Roteiro(foraDoAr);

  Vender("7902");
  const std::string numeracao = NumeroGuardado();
  Rodar({"E", "1", "VENDA8.DBF"}, {}, {"/usr/bin/faketime", "-f", "-2h"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_EQ(r.Chave, "");
  EXPECT_NE(r.Mensagem.find("atrasado"), std::string::npos) << r.Mensagem;
  EXPECT_EQ(Nota("7902", "count(*)"), "0");
  EXPECT_EQ(NumeroGuardado(), numeracao);

  fs::remove(FPasta / kArquivoLog);
  Rodar({"E", "1", "VENDA8.DBF"}, {}, {"/usr/bin/faketime", "-f", "+2h"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Mensagem.rfind("Operacao efetuada em contingencia!", 0), 0u) << r.Mensagem;
  EXPECT_NE(Log().find("Relógio do computador não conferido com o horário da SEFAZ"),
            std::string::npos)
      << Log();
}

// A receipt the printer never took is not recorded printed: the sale's answer says so (its
// result and key as they are), and the sale's next run, the printer back, prints it once; a run
// after that prints nothing.
TEST_F(Falhas, CupomQueNaoSaiuImpressoNaRodadaSeguinte) {
  struct Caso {
    const char* nome;
    const char* roteiro;
    const char* resultado;
    const char* inicio;  // how the message begins
  };
  const Caso casos[] = {
      {"autorizada", "{}", "true", "Operação efetuada com sucesso!"},
      {"em contingência",
       R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})",
       "false", "Operacao efetuada em contingencia!"},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string numero = std::to_string(7901 + n++);
    Configurar();
    Vender(numero);
    FSim->Roteiro(k.roteiro);
    const std::size_t impressos = TudoImpresso().size();
    FSemImpressora = true;
    Rodar({"E", "1", "VENDA8.DBF"});
    FSemImpressora = false;
    RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, k.resultado) << r.Mensagem;
    EXPECT_EQ(r.Mensagem.rfind(k.inicio, 0), 0u) << r.Mensagem;
    EXPECT_NE(r.Mensagem.find("O cupom não foi impresso (Nenhuma impressora disponível); ele será "
                              "impresso quando a venda for enviada de novo."),
              std::string::npos)
        << r.Mensagem;
    const std::string chave = r.Chave;
    ASSERT_EQ(chave.size(), 44u) << r.Mensagem;
    EXPECT_EQ(Nota(numero, "IMPRESSA"), "0");
    EXPECT_EQ(TudoImpresso().size(), impressos);

    FSim->Roteiro("{}");
    const std::size_t inicio = Recebidas();
    Rodar({"E", "1", "VENDA8.DBF"});
    r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, k.resultado);
    EXPECT_EQ(r.Chave, chave);
    EXPECT_EQ(r.Mensagem.find("não foi impresso"), std::string::npos) << r.Mensagem;
    EXPECT_EQ(Recebidas(), inicio);  // nothing issued again
    const fs::path recibo = ReciboImpresso(impressos);
    ASSERT_FALSE(recibo.empty()) << FCups->Log();
    EXPECT_NE(LerPdf(recibo).first.find(chave), std::string::npos);
    EXPECT_EQ(Nota(numero, "count(*), IMPRESSA"), "1|1");

    // Once more: the same answer, and no print (the store has it printed).
    const std::size_t reimpressoes = Ocorrencias(Log(), "impresso agora");
    Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Chave, chave);
    EXPECT_EQ(Ocorrencias(Log(), "impresso agora"), reimpressoes);
    EXPECT_EQ(Nota(numero, "IMPRESSA"), "1");
  }
}

// The catch-up after each sale asks the authority about a few notes left awaiting their
// outcome, after the sale's answer is written, and asks again about none of them until its time
// comes: with four such notes and the authority late, the sale's round asks three, the next
// round the fourth only, the one after none. A folder another run holds means no round.
TEST_F(Falhas, RegularizacaoLimitadaEEspacadaDepoisDaResposta) {
  Configurar();
  FSim->Roteiro("{}");
  // Four sales killed between their record and their send: each left awaiting its outcome.
  for (int i = 0; i < 4; ++i) {
    Vender(std::to_string(8201 + i));
    Rodar({"E", "1", "VENDA8.DBF"}, {"envio da NFC-e", "", ""});
  }
  ASSERT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE PENDENCIA = 1"), "4") << Log();
  FSim->Roteiro(R"({"NFeConsultaProtocolo4": {"processar": true, "delay": 0.3, "times": -1}})");

  // A round in this process over the shop's folder, as a sale's run ends; the folder held, as
  // by another run, means none.
  const auto rodada = [&](bool pastaOcupada) {
    const std::size_t antes = Recebidas();
    Retaguarda retaguarda(*FPasta, Base());
    TExecucoesNFCe execucoes(*retaguarda.Controlador, *retaguarda.Conf);
    TTravaDaPasta outra;
    if (pastaOcupada) {
      EXPECT_TRUE(outra.Obter(*FPasta, std::chrono::milliseconds(0)));
    }
    execucoes.pRegularizaPendencias();
    return Pedidos("NFeConsultaProtocolo4", antes).size();
  };
  EXPECT_EQ(rodada(true), 0u);

  // A sale: its answer first, then three keys asked.
  Vender("8301");
  std::size_t antes = Recebidas();
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
  EXPECT_EQ(Pedidos("NFeConsultaProtocolo4", antes).size(),
            static_cast<std::size_t>(kConsultasPorRegularizacao));
  const std::string log = Log();
  EXPECT_LT(log.rfind("Sistema finalizado"), log.rfind("Regularização das NFC-e pendentes:")) << log;
  // The next rounds ask the fourth only, then none: the three wait for their time.
  EXPECT_EQ(rodada(false), 1u);
  EXPECT_EQ(rodada(false), 0u);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE PENDENCIA = 1 AND TENTATIVAS = 1 "
                                  "AND PROXIMA_TENTATIVA IS NOT NULL"),
            "4");
}

// The panel's opening settles the online numbers still open under the folder's lock, the one
// every sale holds: with the lock held by a sale and two panels opening meanwhile, the number
// is settled once, by one substitution sent, and the second panel finds nothing left to do.
TEST_F(Falhas, DoisPaineisEUmaVendaUmAcertoSo) {
  const std::string online = VendaComAcertoAberto("8401");
  ASSERT_EQ(online.size(), 44u) << Log();
  ASSERT_EQ(ColunasFalhas(NotaOnline(online)).at(1), "3");

  FSim->Roteiro("{}");
  const std::size_t inicio = Recebidas();
  std::vector<std::string> fins(2);
  {
    TTravaDaPasta venda;  // a sale's run holds the folder
    ASSERT_TRUE(venda.Obter(*FPasta, std::chrono::milliseconds(0)));
    std::vector<std::thread> paineis;
    for (std::string& fim : fins)
      paineis.emplace_back([&] {
        TRegularizacaoDoPainel r(*FPasta, Base().string(), RelogioDoSistema());
        std::atomic<bool> parar{false};
        fim = r.Executar({}, parar, std::chrono::seconds(60));
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Recebidas(), inicio);  // nothing while the sale runs
    venda.Liberar();
    for (std::thread& t : paineis) t.join();
  }
  for (const std::string& fim : fins)
    EXPECT_EQ(fim, "Regularização concluída: nenhuma NFC-e a regularizar.") << Log();
  EXPECT_EQ(Pedidos("NFeRecepcaoEvento4", inicio).size(), 1u);
  EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(online).first, 101);
  EXPECT_EQ(ColunasFalhas(NotaOnline(online)).at(1), "1");
}

// The panel's round lets a sale that comes while it runs go in between two settlements: the
// sale waits for the settlement under way, never for the rest of the round.
TEST_F(Falhas, VendaEntreDoisAcertosDoPainel) {
  const std::vector<std::string> online = {VendaComAcertoAberto("8501"),
                                           VendaComAcertoAberto("8502")};
  ASSERT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CANCELADA = 3"), "2") << Log();

  // Each settlement's substitution answered late, later than a sale's start takes on a loaded
  // machine (sanitizers, tests in parallel, a sale's start took 7 s at a load of 30); a sale
  // comes during the first one. The web services' time-out outlasts the late answer by far.
  const std::vector<teste::AjusteIni> paciente = {{"WebService", "TimeOut", "60000"}};
  Configurar(paciente);
  FSim->Roteiro(R"({"NFeRecepcaoEvento4": {"processar": true, "delay": 15, "times": -1}})");
  const std::size_t inicio = Recebidas();
  std::string fim;
  std::thread painel([&] {
    TRegularizacaoDoPainel r(*FPasta, Base().string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    fim = r.Executar({}, parar, std::chrono::seconds(60));
  });
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Pedidos("NFeRecepcaoEvento4", inicio).empty() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Configurar(paciente);
  Vender("8503");
  Rodar({"E", "1", "VENDA8.DBF"});
  painel.join();
  EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  EXPECT_EQ(fim, "Regularização concluída: nenhuma NFC-e a regularizar.") << Log();

  // In the authority's order of requests: the sale's send between the two substitutions.
  std::vector<std::string> ordem;
  const std::vector<teste::RequisicaoRegistrada> todas = FSim->Requisicoes();
  for (std::size_t i = inicio; i < todas.size(); ++i) {
    if (todas[i].Caminho() == "/ws/NFeAutorizacao4") ordem.push_back("venda");
    if (todas[i].Caminho() == "/ws/NFeRecepcaoEvento4")
      for (std::size_t j = 0; j < online.size(); ++j)
        if (todas[i].Corpo.find("<chNFe>" + online[j] + "</chNFe>") != std::string::npos)
          ordem.push_back("acerto " + std::to_string(j + 1));
  }
  EXPECT_EQ(ordem, (std::vector<std::string>{"acerto 1", "venda", "acerto 2"}));
}

// A serial number that names no certificate of the PFX is a setting to correct: the run ends
// false naming the field and both serials, before anything is numbered, sent, stored or
// printed.
TEST_F(Falhas, NumeroDeSerieQueNaoEDoPFX) {
  Configurar();
  TZeltIniFile ini(FPasta / "nfce.ini");
  ini.WriteString("Certificado", "NumSerie", "9999");
  teste::GravarArquivo(FPasta / "nfce.ini", ini.Text());
  Vender("7801");
  FSim->Roteiro("{}");
  const std::string numeracao = NumeroGuardado();
  const std::size_t inicio = Recebidas();
  const std::size_t impressos = TudoImpresso().size();
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_EQ(r.Chave, "");
  for (const char* trecho : {"Número de série", "9999", "8A1B2C3D4E5F6071"})
    EXPECT_NE(r.Mensagem.find(trecho), std::string::npos) << r.Mensagem;
  EXPECT_EQ(Recebidas(), inicio);
  EXPECT_EQ(NumeroGuardado(), numeracao);
  EXPECT_EQ(Nota("7801", "count(*)"), "0");
  EXPECT_EQ(TudoImpresso().size(), impressos);
}

// A run killed after its sale was recorded (the till switched off while it signs, or while the
// network fails and contingency runs): the next sale never takes that number; the killed sale,
// run again, ends with its own number authorized, and no receipt names a document the
// authority refuses.
TEST_F(Falhas, NumeroDeVendaInterrompidaNaoSeRepete) {
  const std::string offline =
      R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})";
  struct Caso {
    const char* nome;
    std::string roteiro;  // of the killed run
    const char* parada;
    bool contingencia;
  };
  const Caso casos[] = {
      {"online, registrada antes do envio", "{}", "venda registrada antes do envio", false},
      {"contingência, antes da impressão", offline, "contingência registrada, antes da impressão",
       true},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string a = std::to_string(8301 + 2 * n), b = std::to_string(8302 + 2 * n);
    ++n;
    Configurar();
    Vender(a);
    FSim->Roteiro(k.roteiro);
    Rodar({"E", "1", "VENDA8.DBF"}, {k.parada, "", ""});
    const std::string numero = Nota(a, "NUMNF");
    ASSERT_FALSE(numero.empty()) << Log();
    // The number was reserved in the shared file before the document held it: the file never
    // lags behind a recorded sale now (earlier versions wrote it after the record; the ledger
    // still covers their stores).
    EXPECT_EQ(NumeroGuardado(), numero);

    Configurar();
    Vender(b);
    FSim->Roteiro("{}");
    Rodar({"E", "1", "VENDA8.DBF"});
    RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
    EXPECT_EQ(Nota(b, "NUMNF"), std::to_string(std::stoi(numero) + 1));

    Configurar();
    Vender(a);
    Rodar({"E", "1", "VENDA8.DBF"});
    r = LerRetorno(FPasta / kArquivoRetorno);
    const std::vector<std::string> nota = ColunasFalhas(Nota(a, "ID, NUMNF, CHAVE_ACESSO"));
    ASSERT_EQ(nota.size(), 3u) << Log();
    EXPECT_EQ(nota[1], numero);
    EXPECT_EQ(r.Chave, nota[2]);
    if (k.contingencia) {
      EXPECT_EQ(r.Mensagem.rfind("Operacao efetuada em contingencia!", 0), 0u) << r.Mensagem;
      Retaguarda retaguarda(*FPasta, Base());
      ASSERT_NO_THROW(pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf,
                                        std::stoll(nota[0]), nota[1]))
          << Log();
    } else {
      EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
    }
    EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(nota[2]).first, 100);
    EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + nota[2] + "'"),
              "autorizado");
  }
  // Every number of the ledger once, each with one document.
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) - count(DISTINCT NNF) FROM NFCE_LIVRO"), "0");
}

// "C" killed after the last sale's contingency document was authorized and before the online
// document it replaced was settled: the next "C" settles that one first (cancelled by
// substitution), then cancels the sale's document. While the settlement cannot be made, "C"
// cancels nothing and answers false naming the open document; never true with a document of
// the sale still authorized.
TEST_F(Falhas, CancelamentoInterrompidoAcertaAntesDeCancelar) {
  Configurar();
  Vender("8401");
  FSim->Roteiro(R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                R"("NFeConsultaProtocolo4": {"http_status": 500}})");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string chave = Nota("8401", "CHAVE_ACESSO");
  ASSERT_EQ(chave.size(), 44u) << Log();
  ASSERT_EQ(chave[34], '9');
  const std::string online =
      TZeltIniFile(SalvarNFe() / (chave + "-pendente.ini")).ReadString("Pendente", "ChaveOnline");
  ASSERT_EQ(online.size(), 44u) << Log();

  Configurar();
  FSim->Roteiro("{}");
  Rodar({"C"}, {"contingência transmitida, antes do acerto", "", ""});
  {
    Retaguarda retaguarda(*FPasta, Base());
    ASSERT_EQ(retaguarda.Situacao(chave).first, 100);
    ASSERT_EQ(retaguarda.Situacao(online).first, 100);
  }

  // The substitution cannot be made now: nothing is cancelled.
  Configurar();
  FSim->Roteiro(R"({"NFeRecepcaoEvento4": {"http_status": 500, "times": -1}})");
  Rodar({"C"});
  RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "false");
  EXPECT_NE(r.Mensagem.find(online), std::string::npos) << r.Mensagem;
  EXPECT_NE(r.Mensagem.find("Nada foi cancelado"), std::string::npos) << r.Mensagem;
  EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(chave).first, 100);

  Configurar();
  FSim->Roteiro("{}");
  Rodar({"C"});
  r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  EXPECT_EQ(r.Chave, chave);
  {
    Retaguarda retaguarda(*FPasta, Base());
    EXPECT_EQ(retaguarda.Situacao(chave).first, 101);
    EXPECT_EQ(retaguarda.Situacao(online).first, 101);
  }
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT CANCELADA, OFF_LINE FROM nota WHERE CHAVE_ACESSO = '" +
                                      chave + "'"),
            "1|0");
  EXPECT_EQ(NotaOnline(online).substr(0, 4), "0|1|");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CANCELADA = 3"), "0");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE IN ('" + online +
                                      "', '" + chave + "') ORDER BY NNF"),
            "substituido\ncancelado");
}

// "C" of a contingency sale killed once its document was transmitted and authorized, before the
// store recorded the authorization: the next "C" cancels it and records both, so the note is
// sent and cancelled with both protocols and owes no transmission ("Emitir Offline" on it has
// nothing to send, where before it tried and failed "Cancelamento de NF-e homologado").
TEST_F(Falhas, CancelamentoDeContingenciaCortadoNoRegistroDaAutorizacao) {
  Configurar();
  Vender("8451");
  FSim->Roteiro(R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})");
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string chave = Nota("8451", "CHAVE_ACESSO");
  ASSERT_EQ(chave.size(), 44u) << Log();
  ASSERT_EQ(chave[34], '9');
  ASSERT_EQ(Nota("8451", "OFF_LINE || '|' || CANCELADA"), "1|0") << Log();
  Configurar();
  FSim->Roteiro("{}");
  Rodar({"C"}, {"contingência transmitida, antes do acerto", "", ""});
  ASSERT_EQ(Nota("8451", "OFF_LINE || '|' || CANCELADA"), "1|0");  // the record cut off
  Configurar();
  Rodar({"C"});
  const RetornoLido r = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem << "\n" << Log();
  const std::vector<std::string> nota = ColunasFalhas(
      Nota("8451", "ID, NUMNF, OFF_LINE, CANCELADA, length(PROTOCOLO_EMISSAO), length(PROTOCOLO_CANCELAMENTO)"));
  ASSERT_EQ(nota.size(), 6u);
  EXPECT_EQ(nota[2] + "|" + nota[3] + "|" + nota[4] + "|" + nota[5], "0|1|15|15");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT ESTADO FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"),
            "cancelado");
  Retaguarda retaguarda(*FPasta, Base());
  EXPECT_EQ(retaguarda.Situacao(chave).first, 101);
}

// A power cut at a step of a sale: the process killed at its mark, and the store left as the
// disk holds it then (support/queda_de_energia.hpp). With the store as this program keeps it
// (every commit synced), and with the store as a version that synced nothing left it (the
// sale's rows gone, its documents, the numbering file and the pending record on disk). Then, as
// a shop goes on: the sales system sends the same sale again, another sale of the same basket
// comes, the panel opens, and every pending contingency document is transmitted ("Emitir
// Offline"). Judged at the authority (each document's sale as it names it) and in the store: no
// sale has two authorized NFC-e, every receipt printed is of
// a document authorized in the end, the store knows every document the authority holds, and no
// number holds two documents.
// Each point with the store synced is cut again with what a shop does to the till before the
// re-send (reposicao_nfce.hpp): Caixa.ini deleted, the store put back from a copy taken before
// the sale, or the program folder put back whole from it. The copy holds an earlier sale (9100),
// so it knows the till; the save folder is kept. After a twist the till's next sale (9102) is
// left out: it shows nothing the re-send does not.
struct PontoDeQueda {
  const char* nome;
  const char* parada;  // the mark the run is cut at
  bool contingencia;   // the online send gets no answer and the sale goes on in contingency
  bool lojaSincronizada;
  Reposicao reposicao = Reposicao::Nenhuma;
};

void PrintTo(const PontoDeQueda& p, std::ostream* os) {
  *os << p.nome << " " << NomeDaReposicao(p.reposicao);
}

class QuedaDeEnergiaNaVenda : public Falhas, public ::testing::WithParamInterface<PontoDeQueda> {
 protected:
  void VenderComTotal(const std::string& numero, const std::string& qtde, const std::string& pago) {
    ItemVenda item;
    item.Numero = numero;
    item.Qtde = qtde;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{numero, "CD", pago}});
  }

  std::string IdentidadeDoCaixa() const {
    return TZeltIniFile(FPasta / kArquivoCaixa).ReadString("Caixa", "Id", "");
  }

  // The keys of the receipts the printer got.
  std::vector<std::string> ChavesImpressas() {
    const std::string recebido = TudoImpresso();
    std::vector<std::string> chaves;
    const std::regex chave("(^|[^0-9])([0-9]{44})([^0-9]|$)");
    for (std::size_t inicio = 0, fim; (fim = recebido.find("%%EOF", inicio)) != std::string::npos;
         inicio = fim + 5) {
      const fs::path pdf = FPasta / ("cupom-" + std::to_string(chaves.size()) + ".pdf");
      teste::GravarArquivo(pdf, recebido.substr(inicio, fim + 5 - inicio));
      std::string texto = teste::SaidaDoComando("pdftotext " + teste::Aspas(pdf) + " - 2>&1");
      std::erase(texto, ' ');
      std::stringstream linhas(texto);
      for (std::string l; std::getline(linhas, l);)
        for (std::sregex_iterator m(l.begin(), l.end(), chave), fimm; m != fimm; ++m)
          chaves.push_back((*m)[2]);
    }
    return chaves;
  }
};

TEST_P(QuedaDeEnergiaNaVenda, NenhumaVendaDuasVezesNenhumCupomSemNFCe) {
  const PontoDeQueda& k = GetParam();
  const bool reposta = k.reposicao != Reposicao::Nenhuma;
  const bool daCopia = k.reposicao == Reposicao::BancoDeVolta || k.reposicao == Reposicao::PastaDeVolta;
  CopiaDaPasta manha;
  if (daCopia) {
    Configurar();
    VenderComTotal("9100", "2", "20.00");
    Rodar({"E", "1", "VENDA8.DBF"});
    ASSERT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
    manha = CopiarPasta(*FPasta, FPasta / "manha");
  }
  Configurar();
  VenderComTotal("9101", "1", "10.00");
  FSim->Roteiro(k.contingencia ? R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}, )"
                                 R"("NFeConsultaProtocolo4": {"http_status": 500}})"
                               : "{}");
  {
    teste::QuedaDeEnergia queda(teste::QuedaDeEnergia::BaseSqlite(Base()), k.lojaSincronizada);
    {
      teste::AmbienteAplicado energia(queda.Ambiente());
      Rodar({"E", "1", "VENDA8.DBF"}, {k.parada, "", ""});
    }
    queda.Cortar();
  }
  ASSERT_EQ(teste::Sqlite(Base(), "PRAGMA integrity_check"), "ok");
  FSim->Roteiro("{}");
  const std::string identidade = IdentidadeDoCaixa();
  Repor(k.reposicao, *FPasta, manha);

  // The sales system, which got no answer, sends the sale again.
  Configurar();
  VenderComTotal("9101", "1", "10.00");
  Rodar({"E", "1", "VENDA8.DBF"});
  const RetornoLido denovo = LerRetorno(FPasta / kArquivoRetorno);
  if (k.contingencia)
    EXPECT_EQ(denovo.Mensagem.rfind("Operacao efetuada em contingencia!", 0), 0u)
        << denovo.Mensagem;
  else
    EXPECT_EQ(denovo.Resultado, "true") << denovo.Mensagem << "\n" << Log();
  const std::string chaveDaVenda = denovo.Chave;
  EXPECT_EQ(Nota("9101", "CHAVE_ACESSO"), chaveDaVenda) << Nota("9101", "*");
  if (reposta) {
    EXPECT_EQ(IdentidadeDoCaixa(), identidade) << Log();
  }

  // Another sale of the same basket (after a twist, the till's next sale shows nothing the
  // re-send did not), then the panel opens, and the pending documents are transmitted.
  if (!reposta) {
    Configurar();
    VenderComTotal("9102", "1", "10.00");
    Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(LerRetorno(FPasta / kArquivoRetorno).Resultado, "true") << Log();
  }
  {
    TRegularizacaoDoPainel r(*FPasta, Base().string(), RelogioDoSistema());
    std::atomic<bool> parar{false};
    r.Executar({}, parar, std::chrono::seconds(60));
  }
  {
    Retaguarda retaguarda(*FPasta, Base());
    std::stringstream pendentes(teste::Sqlite(
        Base(), "SELECT ID || ' ' || NUMNF FROM nota WHERE OFF_LINE = '1' AND CANCELADA = 0"));
    for (std::string id, numnf; pendentes >> id >> numnf;)
      EXPECT_NO_THROW(
          pEmiteNFCeOffline(*retaguarda.Controlador, *retaguarda.Conf, std::stoll(id), numnf))
          << Log();
  }

  // What the authority holds of every document the till signed.
  Retaguarda retaguarda(*FPasta, Base());
  std::map<std::string, int> autorizadasPorVenda;
  const std::regex venda("<obsCont xCampo=\"Venda\"><xTexto>([^<]*)</xTexto>");
  std::map<std::string, int> situacao;
  std::set<std::string> numerosAutorizados;
  for (const auto& e : fs::directory_iterator(SalvarNFe())) {
    const std::string nome = e.path().filename().string();
    if (nome.size() != 52 || !nome.ends_with("-nfe.xml")) continue;
    const std::string chave = nome.substr(0, 44);
    const int cStat = retaguarda.Situacao(chave).first;
    situacao[chave] = cStat;
    if (cStat == 100) {
      // Each sale by what its document says of it.
      const std::string texto = teste::LerArquivo(e.path());
      std::smatch m;
      EXPECT_TRUE(std::regex_search(texto, m, venda)) << chave;
      ++autorizadasPorVenda[m.size() > 1 ? m[1].str() : std::string()];
      EXPECT_TRUE(numerosAutorizados.insert(chave.substr(25, 9)).second)
          << "número repetido: " << chave;
    }
    if (cStat == 100 || cStat == 101 || cStat == 110 || cStat == 301 || cStat == 302) {
      EXPECT_EQ(
          teste::Sqlite(Base(), "SELECT count(*) FROM nota WHERE CHAVE_ACESSO = '" + chave + "'"),
          "1")
          << "a SEFAZ tem a NFC-e " << chave << " (" << cStat << ")\n"
          << Log();
      EXPECT_EQ(
          teste::Sqlite(Base(), "SELECT count(*) FROM NFCE_LIVRO WHERE CHAVE = '" + chave + "'"),
          "1")
          << chave;
    }
  }
  EXPECT_EQ(autorizadasPorVenda["9101"], 1) << Log();
  if (!reposta || daCopia) {
    EXPECT_EQ(autorizadasPorVenda[daCopia ? "9100" : "9102"], 1) << Log();
  }
  EXPECT_EQ(autorizadasPorVenda.size(), reposta && !daCopia ? 1u : 2u) << Log();
  EXPECT_EQ(situacao[chaveDaVenda], 100) << chaveDaVenda << "\n" << Log();
  for (const std::string& chave : ChavesImpressas())
    EXPECT_EQ(situacao[chave], 100) << "cupom impresso da NFC-e " << chave << "\n" << Log();
  // Every number the till took is in the ledger, once: no gap the shop does not know of.
  EXPECT_EQ(
      teste::Sqlite(Base(), "SELECT (count(*) - count(DISTINCT NNF)) || '|' || "
                            "(max(NNF) - min(NNF) + 1 - count(DISTINCT NNF)) FROM NFCE_LIVRO"),
      "0|0")
      << teste::Sqlite(Base(), "SELECT NNF, ESTADO FROM NFCE_LIVRO ORDER BY NNF");
}

const PontoDeQueda kPontosDeQueda[] = {
    PontoDeQueda{"OnlineAntesDoEnvio", "envio da NFC-e", false, true},
    PontoDeQueda{"OnlineDepoisDaResposta", "resposta da SEFAZ", false, true},
    PontoDeQueda{"OnlineDepoisDoCupom", "emissão concluída", false, true},
    PontoDeQueda{"OnlineGravada", "venda gravada", false, true},
    PontoDeQueda{"ContingenciaAntesDoCupom", "contingência registrada, antes da impressão", true,
                 true},
    PontoDeQueda{"ContingenciaDepoisDoCupom", "emissão concluída", true, true},
    PontoDeQueda{"ContingenciaGravada", "venda gravada", true, true},
    PontoDeQueda{"OnlineAntesDoEnvioBancoAntigo", "envio da NFC-e", false, false},
    PontoDeQueda{"OnlineDepoisDaRespostaBancoAntigo", "resposta da SEFAZ", false, false},
    PontoDeQueda{"OnlineDepoisDoCupomBancoAntigo", "emissão concluída", false, false},
    PontoDeQueda{"OnlineGravadaBancoAntigo", "venda gravada", false, false},
    PontoDeQueda{"ContingenciaAntesDoCupomBancoAntigo",
                 "contingência registrada, antes da impressão", true, false},
    PontoDeQueda{"ContingenciaDepoisDoCupomBancoAntigo", "emissão concluída", true, false},
    PontoDeQueda{"ContingenciaGravadaBancoAntigo", "venda gravada", true, false}};

std::vector<PontoDeQueda> PontosDeQueda() {
  std::vector<PontoDeQueda> pontos(std::begin(kPontosDeQueda), std::end(kPontosDeQueda));
  for (const Reposicao r :
       {Reposicao::CaixaIniApagado, Reposicao::BancoDeVolta, Reposicao::PastaDeVolta})
    for (const PontoDeQueda& p : kPontosDeQueda)
      if (p.lojaSincronizada) {
        PontoDeQueda q = p;
        q.reposicao = r;
        pontos.push_back(q);
      }
  return pontos;
}

INSTANTIATE_TEST_SUITE_P(
    Pontos, QuedaDeEnergiaNaVenda, ::testing::ValuesIn(PontosDeQueda()),
    [](const ::testing::TestParamInfo<PontoDeQueda>& i) {
      return std::string(i.param.nome) + NomeDaReposicao(i.param.reposicao);
    });

}  // namespace
}  // namespace zelt::nfce
