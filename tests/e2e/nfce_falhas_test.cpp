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
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/numeracao.hpp"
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
#include "platform/sql/sql_conexao.hpp"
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
#include "e2e/nfce_processo.hpp"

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

// The text between <tag> and </tag>, the first one; "" when there is none.
std::string Valor(const std::string& texto, const std::string& tag) {
  const std::size_t a = texto.find("<" + tag + ">");
  if (a == std::string::npos) return {};
  const std::size_t inicio = a + tag.size() + 2;
  const std::size_t b = texto.find("</" + tag + ">", inicio);
  return b == std::string::npos ? "" : texto.substr(inicio, b - inicio);
}

std::vector<std::string> ColunasFalhas(const std::string& linha) {
  std::vector<std::string> v;
  std::stringstream s(linha);
  for (std::string c; std::getline(s, c, '|');) v.push_back(c);
  if (!linha.empty() && linha.back() == '|') v.emplace_back();
  return v;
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
  // receipt is the roll report, printed on the spooler's queue. Events and voided numbers are
  // kept as the authority processed them, in a folder of their own.
  void Configurar() {
    teste::GravarConfiguracaoNfce(*FPasta, {{"Arquivos", "Salvar", "1"},
                                            {"Arquivos", "SalvarPathEvento", "1"},
                                            {"Arquivos", "PathEvento", (FPasta / "eventos").string()},
                                            {"Arquivos", "PathInu", (FPasta / "inu").string()},
                                            {"DANFE", "TipoDANFCE", "0"},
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

  teste::PastaDescartavel FPasta{"zelt_e2e_falhas"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
  teste::TImpressoraLoopback FImpressora;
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
      {"resposta depois do tempo limite", R"({"NFeAutorizacao4": {"processar": true, "delay": 5}})",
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
    const std::size_t impressos = FImpressora.Recebido().size();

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

// A number another NFC-e holds already (the numbering file restored from an older copy): the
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
  std::size_t impressos = FImpressora.Recebido().size();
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
  EXPECT_EQ(ErrosDoProcessado(Xml(b[2])), "");
  EXPECT_EQ(Retaguarda(*FPasta, Base()).Situacao(b[2]), std::make_pair(100, b[3]));
  // One receipt, the authorized document's; the refused one has none.
  const fs::path recibo = ReciboImpresso(impressos);
  ASSERT_FALSE(recibo.empty()) << FCups->Log();
  ConferirRecibo(recibo, b[2], "");
  EXPECT_EQ(FImpressora.Recebido().find("%%EOF", FImpressora.Recebido().find("%%EOF", impressos) + 5),
            std::string::npos);

  // n is a's and n + 1 b's: nothing of the sale is authorized, and nothing printed.
  restaurar();
  Vender("7203");
  inicio = Recebidas();
  impressos = FImpressora.Recebido().size();
  Rodar({"E", "1", "VENDA8.DBF"});
  retorno = LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(retorno.Resultado, "false");
  EXPECT_EQ(retorno.Chave, "");
  EXPECT_EQ(retorno.Mensagem.rfind("Motivo:  [Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso", 0), 0u)
      << retorno.Mensagem;
  EXPECT_EQ(respostas(inicio), (std::vector<std::string>{a[1], b[2]}));
  EXPECT_EQ(Caixas(), std::vector<std::string>{"issue.duplicity"});
  EXPECT_EQ(Nota("7203", "NUMNF, OFF_LINE, CHAVE_ACESSO"), std::to_string(n + 1) + "|1|");
  EXPECT_EQ(NumeroGuardado(), std::to_string(n + 1));
  EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"), "-nfe.xml");
  EXPECT_EQ(FImpressora.Recebido().size(), impressos);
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
    const std::string numeracao = teste::LerArquivo(Gorvel() / kArquivoNumeracao);
    const std::vector<std::string> documentos = Arquivos();
    const std::size_t inicio = Recebidas();
    const std::size_t impressos = FImpressora.Recebido().size();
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
    EXPECT_EQ(FImpressora.Recebido().size(), impressos);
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

}  // namespace
}  // namespace zelt::nfce
