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
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/danfe_gravador.hpp"
#include "apps/nfce/reemissao.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/datetime.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/impressora_loopback.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cups_privado.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::SistemaVendas;

// The element from "<NFe" to "</NFe>" of a text: the signed document as it goes in a lote.
std::string ElementoNFe(const std::string& texto) {
  const std::size_t a = texto.find("<NFe");
  const std::size_t b = texto.find("</NFe>", a);
  return a == std::string::npos || b == std::string::npos ? "" : texto.substr(a, b + 6 - a);
}

// The text between <tag> and </tag>, the first one; "" when there is none.
std::string Valor(const std::string& texto, const std::string& tag) {
  const std::size_t a = texto.find("<" + tag + ">");
  if (a == std::string::npos) return {};
  const std::size_t inicio = a + tag.size() + 2;
  const std::size_t b = texto.find("</" + tag + ">", inicio);
  return b == std::string::npos ? "" : texto.substr(inicio, b - inicio);
}

std::vector<std::string> Colunas(const std::string& linha) {
  std::vector<std::string> v;
  std::stringstream s(linha);
  for (std::string c; std::getline(s, c, '|');) v.push_back(c);
  if (!linha.empty() && linha.back() == '|') v.emplace_back();
  return v;
}

// Retorno.ini as the sales system's own INI reader takes it (Python's configparser, the file's
// byte-order mark skipped).
struct RetornoLido {
  std::string Chaves;  // the section's keys, as the reader found them
  std::string Resultado, Chave, Mensagem;
};

RetornoLido LerRetorno(const fs::path& arquivo) {
  const std::string programa =
      "import configparser, sys\n"
      "c = configparser.RawConfigParser()\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-8-sig')\n"
      "r = c['Retorno']\n"
      "print(','.join(sorted(r.keys())))\n"
      "print(r.get('Resultado', '')); print(r.get('ChaveXML', '')); print(r.get('Mensagem', ''))\n";
  const std::string saida = teste::SaidaDoComando(
      teste::Python() + " -c " + teste::Aspas(programa) + " " + teste::Aspas(arquivo) + " 2>&1");
  RetornoLido r;
  std::stringstream s(saida);
  std::getline(s, r.Chaves);
  std::getline(s, r.Resultado);
  std::getline(s, r.Chave);
  std::getline(s, r.Mensagem);
  return r;
}

// The program's back office in this test process, over the shop's own folder and store: the
// settings file the program reads, the components, a controller whose boxes follow a script
// (none is expected), and the store open. It transmits pending sales as the panel does and
// asks the authority about keys on its own connection.
struct Retaguarda {
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  TDialogosRoteiro Dialogos;
  teste::JanelaFalsa Janela;
  teste::ConectividadeFalsa Rede;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TControladorNFCe> Controlador;

  Retaguarda(const fs::path& pasta, const fs::path& base) {
    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(
        pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Controlador = std::make_unique<TControladorNFCe>(
        TDependenciasNFCe{Dialogos, Janela, *Conf, *Certificado, Rede, RelogioDoSistema(), pasta});
    Conf->pCarregaConfiguracaoIni();
    Controlador->vVersao = TControladorNFCe::kVersao;
    Controlador->vPathBD = base.string();
    Controlador->AbrirConexao();
  }

  // What the authority holds of the key: its code and the protocol it names (the
  // cancellation's for a cancelled key, the denial's for a denied one).
  std::pair<int, std::string> Situacao(const std::string& chave) {
    NFe.NotasFiscais().Clear();
    TNFeConsulta& c = NFe.WebServices().Consulta();
    c.Clear();
    c.SetNFeChave(chave);
    c.ExtrairEventos = false;
    try {
      c.Executar();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "consulta de " << chave << ": " << e.what();
    }
    // The component names no protocol for a denial: the answer's protNFe does.
    return {c.cStat(), c.Protocolo().empty() ? Valor(c.RetWS, "nProt") : c.Protocolo()};
  }
};

// Where a run is killed (SIGKILL): where it stops itself at a mark (parada, see
// ZELT_NFCE_PARAR_EM), or a while after a mark shows (marca, atraso: the run still going).
struct Queda {
  std::string parada, marca;
  int atrasoMs;
};

// A shop whose program folder points at a simulator of its own, with a short web-service
// time-out so that a late answer is given up on, and the Gorvel sales system's data folder.
class Falhas : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::SemProxyNoAmbiente();
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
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
  // receipt is the roll report, printed on the spooler's queue.
  void Configurar() {
    teste::GravarConfiguracaoNfce(*FPasta, {{"DANFE", "TipoDANFCE", "0"},
                                            {"Printer", "Name", "termica"},
                                            {"PosPrinter", "Porta", Cupom().string()},
                                            {"Alias", "pathgorvel", Gorvel().string()},
                                            {"WebService", "TimeOut", "2000"}});
  }

  void Vender(const std::string& numero) {
    ItemVenda item;
    item.Numero = numero;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{numero, "CD", "10.00"}});
  }

  // Runs nfce to its end, or to its kill; the script foresees no box.
  void Rodar(std::vector<std::string> argumentos, const Queda& queda = {"", "", 0}) {
    teste::GravarArquivo(FPasta / "roteiro", "");
    fs::remove(FPasta / "transcricao");
    fs::remove(FPasta / kArquivoRetorno);
    ::setenv("NFCE_HOME", FPasta.operator*().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZELT_UI_ROTEIRO", (FPasta / "roteiro").c_str(), 1);
    ::setenv("ZELT_UI_TRANSCRICAO", (FPasta / "transcricao").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FPasta / "xdg").c_str(), 1);
    ::setenv("CUPS_SERVER", FCups->Socket().c_str(), 1);
    const bool cai = !queda.parada.empty() || !queda.marca.empty();
    if (cai) ::setenv("ZELT_NFCE_FASES", "1", 1);
    if (!queda.parada.empty()) ::setenv("ZELT_NFCE_PARAR_EM", queda.parada.c_str(), 1);
    argumentos.insert(argumentos.begin(), ZELT_NFCE_EXE);
    teste::ProcessoFilho p(argumentos, FPasta / "saida.txt");
    for (const char* v : {"NFCE_HOME", "ZELT_UI_ROTEIRO", "ZELT_UI_TRANSCRICAO", "XDG_DATA_HOME",
                          "CUPS_SERVER", "ZELT_NFCE_FASES", "ZELT_NFCE_PARAR_EM"})
      ::unsetenv(v);
    // A bound for a run that hangs, not a measure of anything.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    if (cai) {
      const auto chegou = [&] {
        return !queda.parada.empty() ? p.Parado()
                                     : p.Saida().find(" " + queda.marca + "\n") != std::string::npos;
      };
      while (p.Vivo() && !chegou() && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(p.Vivo()) << "nfce terminou antes da queda:\n" << p.Saida();
      std::this_thread::sleep_for(std::chrono::milliseconds(queda.atrasoMs));
      p.Matar();
      return;
    }
    while (p.Vivo() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(p.Vivo()) << "nfce não terminou:\n" << p.Saida() << "\n" << Transcricao();
    ASSERT_EQ(p.Parar(), 0) << p.Saida();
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

  // The sale's notes as the sqlite3 command prints them.
  std::string Nota(const std::string& numero, const std::string& colunas) const {
    return teste::Sqlite(Base(),
                         "SELECT " + colunas + " FROM nota WHERE trim(NUMERO) = '" + numero + "'");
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

  // The next receipt the printer receives after byte desde, as a PDF file; "" when none
  // arrives (the spooler hands jobs on in its own time).
  fs::path ReciboImpresso(std::size_t desde) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string recebido;
    while (std::chrono::steady_clock::now() < limite) {
      recebido = FImpressora.Recebido();
      if (recebido.size() > desde && recebido.find("%%EOF", desde) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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

  teste::PastaDescartavel FPasta{"zelt_e2e_falhas"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
  teste::TImpressoraLoopback FImpressora;
  std::unique_ptr<teste::TCupsPrivado> FCups;
};

// Each sale settles on what the authority holds: an authorization registered behind a failed
// answer is adopted (the nfeProc saved, the receipt printed, the store and Retorno.ini say
// authorized); a document the authority does not hold goes on as a contingency document kept
// on file and printed, later transmitted byte for byte; a denial is recorded and never
// printed. The authorized sale asked for again issues nothing; its cancellation, registered
// behind a lost answer, is recorded.
TEST_F(Falhas, VendaAcertadaComOQueASefazGuardou) {
  enum Fim { Adotada, Contingencia, Denegada };
  struct Caso {
    const char* nome;
    std::string roteiro;  // the simulator's whole script for the sale
    Fim fim;
    bool chaveOnline;      // contingency: an online document was sent and is kept to ask about
    bool repetir = false;  // the sales system sends the same sale again afterwards
    const char* cancelamento = nullptr;  // then "nfce C" under this script
  };
  const std::string digValErrado = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const Caso casos[] = {
      {"resposta depois do tempo limite", R"({"NFeAutorizacao4": {"processar": true, "delay": 5}})",
       Adotada, false},
      {"conexão derrubada depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "close": true}})", Adotada, false},
      {"HTTP 500 depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "http_status": 500}})", Adotada, false, true},
      {"resposta vazia depois do registro",
       R"({"NFeAutorizacao4": {"processar": true, "empty": true}})", Adotada, false},
      {"HTTP 500 sem registro", R"({"NFeAutorizacao4": {"http_status": 500}})", Contingencia, true},
      {"digVal errado",
       R"({"NFeAutorizacao4": {"protNFe": {"digVal": ")" + digValErrado + R"("}}})", Adotada,
       false},
      {"protocolo de outra chave",
       R"({"NFeAutorizacao4": {"protNFe": {"chNFe": "35261212345678000195650010000000011000000011"}}})",
       Adotada, false},
      {"denegada", R"({"NFeAutorizacao4": {"protNFe": {"cStat": 301}}})", Denegada, false},
      {"108 no status e autorização fora do ar",
       R"({"NFeStatusServico4": {"cStat": 108, "times": 2}, "NFeAutorizacao4": {"http_status": 500}})",
       Contingencia, false},
      {"cancelamento com a resposta perdida", "{}", Adotada, false, true,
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
    const std::size_t inicio = Recebidas();
    const std::size_t impressos = FImpressora.Recebido().size();

    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string log = Log();
    const std::vector<std::string> caixas = Caixas();
    const RetornoLido retorno = LerRetorno(FPasta / kArquivoRetorno);
    const std::vector<std::string> nota =
        Colunas(Nota(numero, "ID, NUMNF, OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO, CANCELADA"));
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
        EXPECT_EQ(retorno.Resultado, "false");
        EXPECT_EQ(retorno.Chave, "");
        EXPECT_EQ(retorno.Mensagem.rfind("Motivo:  [", 0), 0u) << retorno.Mensagem;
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
        EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"),
                  "-nfe.xml");
        ASSERT_EQ(envios.size(), 1u);
        std::string online;
        if (k.chaveOnline) {
          // The online document went out first; its key is kept to be asked about again, its
          // number is the contingency document's.
          online = TZeltIniFile(SalvarNFe() / (chave + "-pendente.ini"))
                       .ReadString("Pendente", "ChaveOnline");
          ASSERT_EQ(online.size(), 44u);
          EXPECT_EQ(online[34], '1');
          EXPECT_EQ(online.substr(0, 34), chave.substr(0, 34));
          EXPECT_NE(envios[0].Corpo.find("NFe" + online), std::string::npos);
          std::vector<std::string> esperados = {chave + "-nfe.xml", chave + "-pendente.ini",
                                                online + "-nfe.xml"};
          std::sort(esperados.begin(), esperados.end());
          EXPECT_EQ(arquivos, esperados);
          EXPECT_EQ(retaguarda.Situacao(online).first, 217);
        } else {
          // Offline from the start: the one document sent is the contingency one.
          EXPECT_EQ(arquivos, std::vector<std::string>{chave + "-nfe.xml"});
          EXPECT_NE(envios[0].Corpo.find("NFe" + chave), std::string::npos);
          EXPECT_EQ(Pedidos("NFeStatusServico4", inicio).size(), 2u);
        }
        EXPECT_EQ(retaguarda.Situacao(chave).first, 217);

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
        if (!online.empty()) {
          // Not before the online document was asked about once more.
          const auto depois = FSim->Requisicoes();
          std::size_t consulta = depois.size(), envio = depois.size();
          for (std::size_t i = depois.size(); i-- > antes;) {
            if (depois[i].Caminho() == "/ws/NFeConsultaProtocolo4" &&
                depois[i].Corpo.find(online) != std::string::npos)
              consulta = i;
            if (depois[i].Caminho() == "/ws/NFeAutorizacao4") envio = i;
          }
          EXPECT_LT(consulta, envio);
        }
        const std::vector<std::string> emitida =
            Colunas(Nota(numero, "OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO"));
        ASSERT_EQ(emitida.size(), 3u);
        EXPECT_EQ(emitida[0], "0");
        EXPECT_EQ(emitida[1], chave);
        EXPECT_EQ(emitida[2].size(), 15u);
        EXPECT_FALSE(fs::exists(SalvarNFe() / (chave + "-pendente.ini")));
        EXPECT_EQ(retaguarda.Situacao(chave), std::make_pair(100, emitida[2]));
        if (!online.empty()) {
          EXPECT_EQ(retaguarda.Situacao(online).first, 217);
        }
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
        EXPECT_EQ(FImpressora.Recebido().size(), impressos);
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
      const std::size_t impressosAntes = FImpressora.Recebido().size();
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
      {"durante a consulta do status", {"consulta do status do serviço", "", 0}, "{}", false},
      {"registrada, antes do envio", {"venda registrada antes do envio", "", 0}, "{}", true},
      {"durante o envio", {"", "envio da NFC-e", 1500},
       R"({"NFeAutorizacao4": {"processar": true, "delay": 4}})", true},
      {"depois da resposta", {"resposta da SEFAZ", "", 0}, "{}", true},
      {"antes de gravar o resultado", {"emissão concluída", "", 0}, "{}", true},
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
    const std::vector<std::string> antes = Colunas(Nota(numero, "OFF_LINE, CHAVE_ACESSO"));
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
        Colunas(Nota(numero, "count(*), OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO"));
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

}  // namespace
}  // namespace zelt::nfce
