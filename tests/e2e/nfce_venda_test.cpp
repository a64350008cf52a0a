// tests/e2e/nfce_venda_test.cpp
// The main job end to end: the real nfce program, run as a sales system runs it
// ("nfce E 1 VENDA8.DBF"), on Qt's offscreen platform with its boxes answered from a script
// file, against the authority simulator over HTTPS with the test PKI's certificate. The sale
// lies in DBF tables written as the sales systems write them; the outcome is judged from
// outside: the store with the sqlite3 command, the XML with xmllint (official schema) and
// xmlsec1, the table headers with python3-dbfread, Retorno.ini and the log as the sales system
// reads them.
#include <algorithm>
#include <chrono>
#include <regex>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/loja_nfce.hpp"
#include "support/tabelas_vendas.hpp"
#include "apps/nfce/apoio_nfce.hpp"
#include "e2e/nfce_processo.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::PagamentoVenda;
using teste::SistemaVendas;

constexpr const char* kNsVenda = "http://www.portalfiscal.inf.br/nfe";

// A shop: the program's folder (settings pointing at the simulator, the service table, the
// schema package, the store), the two sales systems' data folders, a simulator of its own.
class Loja : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    fs::create_directories(Gorvel());
    fs::create_directories(Quesno());
    Configurar({});
  }

  // The receipt on a file, the two sales systems' folders.
  void Configurar(const std::vector<teste::AjusteIni>& ajustes) {
    std::vector<teste::AjusteIni> todos = {{"DANFE", "TipoDANFCE", "1"},
                                           {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                           {"Alias", "pathgorvel", Gorvel().string()},
                                           {"Alias", "pathquesno", Quesno().string()}};
    todos.insert(todos.end(), ajustes.begin(), ajustes.end());
    teste::GravarConfiguracaoNfce(*FPasta, todos);
  }

  // Runs nfce with these arguments to its end. The sales system's runs wait for nobody: the
  // script foresees no box (one that waited would show as a failure in the transcript, where
  // the boxes answered without waiting are recorded too), and a run still going after the
  // bound fails. semRoteiro: the program's own boxes, as at a till, on the offscreen platform,
  // where a box that waited would never be answered.
  void Rodar(std::vector<std::string> argumentos, bool semRoteiro = false) {
    const std::string falha = teste::RodarNfce(*FPasta, std::move(argumentos), {}, semRoteiro);
    ASSERT_EQ(falha, "");
  }

  // Sale numero of the sample item paid in cash, sent by sales system 1: its NFC-e's key ("" and
  // a test failure when it has none).
  std::string VenderOItemDeExemplo(const std::string& numero) {
    ItemVenda item;
    item.Numero = numero;
    PagamentoVenda pagamento;
    pagamento.Numero = numero;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {pagamento});
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string chave = Retorno().ReadString("Retorno", "ChaveXML");
    EXPECT_EQ(chave.size(), 44u) << Retorno().ReadString("Retorno", "Mensagem");
    return chave.size() == 44 ? chave : std::string();
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Quesno() const { return FPasta / "quesno"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }
  std::vector<std::string> Log() const { return teste::LinhasDoLog(FPasta / kArquivoLog); }
  std::string Transcricao() const {
    std::error_code ec;
    return fs::exists(FPasta / "transcricao", ec) ? teste::LerArquivo(FPasta / "transcricao") : "";
  }
  TZeltIniFile Retorno() const {
    const std::string bruto = teste::LerArquivo(FPasta / kArquivoRetorno);
    EXPECT_EQ(bruto.rfind("\xEF\xBB\xBF[Retorno]\r\n", 0), 0u) << bruto;
    TZeltIniFile ini;
    ini.SetText(bruto);
    return ini;
  }
  std::string Numero(const fs::path& pasta) const {
    return TZeltIniFile(pasta / kArquivoNumeracao).ReadString("NFCe", "Numero");
  }
  bool NoLog(const std::string& linha) const {
    for (const std::string& l : Log())
      if (l == linha) return true;
    return false;
  }

  // xmllint against the official schema of the authorized document, and xmlsec1 against the
  // test CA: "" when both accept it.
  std::string ErrosDoXml(const fs::path& arquivo) const {
    std::string erros;
    const teste::TSaidaComando schema = teste::ExecutarComando(
        "xmllint --noout --schema " + teste::Aspas(teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")) +
        " " + teste::Aspas(arquivo) + " 2>&1");
    if (schema.codigo != 0) erros += schema.texto;
    const teste::TSaidaComando assinatura = teste::ExecutarComando(
        "xmlsec1 --verify --trusted-pem " + teste::Aspas(teste::PkiTeste() / "ca.pem") +
        " --id-attr:Id " + std::string(kNsVenda) + ":infNFe " + teste::Aspas(arquivo) + " 2>&1");
    if (assinatura.codigo != 0) erros += assinatura.texto;
    return erros;
  }

  // Header byte 28 of a table as python3-dbfread sees it (the production-index flag).
  static std::string IndicadorDeIndice(const fs::path& tabela) {
    return teste::SaidaDoComando(
        teste::Python() + " -c 'import sys, dbfread; t = dbfread.DBF(sys.argv[1], load=False); "
        "f = open(t.filename, \"rb\"); f.seek(28); print(f.read(1)[0], len(list(t)))' " +
        teste::Aspas(tabela) + " 2>&1");
  }

  teste::PastaDescartavel FPasta{"zelt_e2e_nfce"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

// Byte 28 set, with an .MDX index file beside the table, as the sales system leaves them.
void MarcarIndice(const fs::path& tabela) {
  teste::ExecutarComando("printf '\\001' | dd of=" + teste::Aspas(tabela) +
                         " bs=1 seek=28 conv=notrunc status=none");
  fs::path mdx = tabela;
  mdx.replace_extension(".MDX");
  teste::GravarArquivo(mdx, "indice");
}

// The Gorvel sale of the shop's day: rice under CST 00 at 18 % with PIS/COFINS 01, beans under
// CST 40 with PIS/COFINS 06, a deleted row, paid in cash and by a VISA credit card with an
// order discount; an older sale and its payments before it in FORPAG.
TEST_F(Loja, VendaGorvelAutorizadaGravadaECancelada) {
  ItemVenda arroz;
  arroz.Descricao = "ARROZ AGULHINHA 5KG";
  arroz.Qtde = "2";
  arroz.PrUnit = "10.00";
  ItemVenda feijao;
  feijao.Descricao = "FEIJÃO CARIOCA 1KG";  // CP850 in the table
  feijao.Codigo = "123";
  feijao.Qtde = "1";
  feijao.PrUnit = "8.50";
  feijao.Cst = "40";
  feijao.PisCofins = "06";
  feijao.Caixa = "3";
  ItemVenda apagado = arroz;
  apagado.Descricao = "APAGADO";
  apagado.Excluido = true;
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {arroz, apagado, feijao});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel,
                      {{"1234", "CD", "20.00"},
                       {"1234", "CI", "10.00", "VISA CREDITO"},
                       {"1234", "DE", "1.50"},
                       {"9999", "CD", "5.00"}},
                      50);
  MarcarIndice(Gorvel() / "VENDA8.DBF");
  MarcarIndice(Gorvel() / "FORPAG.DBF");
  teste::GravarArquivo(Gorvel() / kArquivoNumeracao, "[NFCe]\r\nNumero=41\r\n");

  Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(Transcricao(), "");

  const TZeltIniFile retorno = Retorno();
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(retorno.ReadString("Retorno", "Mensagem"), "Operação efetuada com sucesso!");
  const std::string chave = retorno.ReadString("Retorno", "ChaveXML");
  ASSERT_EQ(chave.size(), 44u) << chave;
  EXPECT_EQ(chave.substr(22, 3), "001");
  EXPECT_EQ(chave.substr(25, 9), "000000042");
  EXPECT_EQ(Numero(Gorvel()), "42");

  const fs::path xml = FPasta / "nfe" / (chave + "-nfe.xml");
  ASSERT_TRUE(fs::exists(xml));
  EXPECT_EQ(ErrosDoXml(xml), "");
  const std::string texto = teste::LerArquivo(xml);
  EXPECT_NE(texto.find("<xProd>FEIJAO CARIOCA 1KG</xProd>"), std::string::npos);
  EXPECT_EQ(texto.find("APAGADO"), std::string::npos);
  EXPECT_NE(texto.find("<vNF>27.00</vNF>"), std::string::npos) << texto;   // 28.50 - 1.50
  EXPECT_NE(texto.find("<vDesc>1.50</vDesc>"), std::string::npos);
  EXPECT_NE(texto.find("<vTroco>3.00</vTroco>"), std::string::npos);
  EXPECT_NE(texto.find("<vICMS>3.60</vICMS>"), std::string::npos);   // 18 % of 20.00
  EXPECT_NE(texto.find("<vPIS>0.13</vPIS>"), std::string::npos);     // 0.65 % of 20.00
  EXPECT_NE(texto.find("<vCOFINS>0.60</vCOFINS>"), std::string::npos);
  EXPECT_NE(texto.find("<cStat>100</cStat>"), std::string::npos);
  EXPECT_EQ(TZeltIniFile(FPasta / "Ultimavenda.ini").ReadString("NFCe", "NomeArqXml"), chave + "-nfe.xml");

  // The store: one note, its items and payments linked by its ID.
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT NUMNF, OFF_LINE, NUMERO, CHAVE_ACESSO, VALOR_CONTABIL, CANCELADA, "
                           "length(PROTOCOLO_EMISSAO), RETORNO FROM nota"),
            "42|0|1234|" + chave + "|27|0|15|Operação efetuada com sucesso!");
  const std::string id = teste::Sqlite(Base(), "SELECT ID FROM nota");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT DESCRICAO, QTDE, PRECO, xCST_ICMS, ALIQ_ICMS, NRCAIXA, PIS_COFINS, "
                           "ID_NF, NUMNF FROM notaItens ORDER BY ID"),
            "ARROZ AGULHINHA 5KG|2|20|000|18|3|01|" + id + "|42\n"
            "FEIJÃO CARIOCA 1KG|1|8.5|040|0|3||" + id + "|42");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT FORMA, PAGO, BANDEIRA_CARTAO, ID_NF FROM forpag ORDER BY rowid"),
            "CD|20||" + id + "\nCI|10|visa|" + id + "\nDE|1.5||" + id);

  // The tables were only read: the index flag cleared, the index files gone, the rows intact.
  EXPECT_EQ(IndicadorDeIndice(Gorvel() / "VENDA8.DBF"), "0 2");
  EXPECT_EQ(IndicadorDeIndice(Gorvel() / "FORPAG.DBF"), "0 54");
  EXPECT_FALSE(fs::exists(Gorvel() / "VENDA8.MDX"));
  EXPECT_FALSE(fs::exists(Gorvel() / "FORPAG.MDX"));

  const std::vector<std::string> log = Log();
  const std::vector<std::string> esperado = {
      std::string(56, '*'), "Aplicativo iniciado em modo API", "Emissão NFCe", "Sistema Gorvel iniciado",
      "Path Gorvel: " + Gorvel().string(), "BD Gorvel: VENDA8.DBF", "Conectado com a Base de dados Gorvel",
      "Base de itens VENDA8.DBF conectada", "Path Quesno: " + Quesno().string(), "BD Quesno: VENDA8.DBF",
      "Operação efetuada com sucesso![" + chave + "]", "Sistema finalizado"};
  std::size_t i = 0;
  for (const std::string& l : log)
    if (i < esperado.size() && l == esperado[i]) ++i;
  EXPECT_EQ(i, esperado.size()) << "falta \"" << (i < esperado.size() ? esperado[i] : "") << "\" no log";

  // "nfce C": the last sale cancelled at the authority, in the store, and reported with its key.
  Rodar({"C"});
  EXPECT_EQ(Transcricao(), "");
  const TZeltIniFile cancelado = Retorno();
  EXPECT_EQ(cancelado.ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(cancelado.ReadString("Retorno", "Mensagem"), "Cancelamento efetuado com sucesso!");
  EXPECT_EQ(cancelado.ReadString("Retorno", "ChaveXML"), chave);
  const std::string registro = teste::Sqlite(Base(), "SELECT CANCELADA, PROTOCOLO_CANCELAMENTO, RETORNO FROM nota");
  EXPECT_EQ(registro.substr(0, 2), "1|");
  EXPECT_EQ(registro.substr(17), "|Cancelamento da NFCe por erro na emissão") << registro;
  bool eventoNoSimulador = false;
  for (const auto& r : FSim->Requisicoes())
    eventoNoSimulador = eventoNoSimulador || (r.Caminho() == "/ws/NFeRecepcaoEvento4" &&
                                              r.Corpo.find("<tpEvento>110111</tpEvento>") != std::string::npos &&
                                              r.Corpo.find(chave) != std::string::npos);
  EXPECT_TRUE(eventoNoSimulador);
  EXPECT_TRUE(NoLog("Cancelamento efetuado com sucesso![" + chave + "]"));
  // The receipt printer printed the cancelled sale with its event and justification.
  const std::string cupom = teste::LerArquivo(FPasta / "cupom.txt");
  for (const char* parte : {"Evento:    110111", "JUSTIFICATIVA", "Cancelamento da NFCe por erro na emiss",
                            "Status:    Evento registrado e vinculado a NF-e"})
    EXPECT_NE(cupom.find(parte), std::string::npos) << parte;

  // Again (a sales system that never saw the first answer): the authority refuses a second
  // cancellation as a duplicate, its consultation shows the note cancelled, and the run reports
  // that cancellation, the store keeping it as it was.
  Rodar({"C"});
  EXPECT_EQ(Transcricao(), "");
  const TZeltIniFile repetido = Retorno();
  EXPECT_EQ(repetido.ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(repetido.ReadString("Retorno", "ChaveXML"), chave);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT CANCELADA, PROTOCOLO_CANCELAMENTO, RETORNO FROM nota"), registro);
  const auto log2 = Log();
  EXPECT_TRUE(std::any_of(log2.begin(), log2.end(), [&](const std::string& l) {
    return l.rfind("Cancelamento da NFC-e " + chave + " sem resposta conclusiva (Rejeição: Duplicidade de Evento", 0) == 0;
  }));
}

// Quesno's layout: the sale number is PEDIDO (a number), the unit comes from the table, card
// payments are VISA; the table named in lower case and without extension; a surcharge. The
// DANFE is the roll report: the print finds no printer (its box), the PDF is made.
TEST_F(Loja, VendaQuesnoComRelatorioEmPdf) {
  Configurar({{"DANFE", "TipoDANFCE", "0"}});
  ItemVenda queijo;
  queijo.Numero = "5678";
  queijo.Descricao = "QUEIJO MINAS";
  queijo.Unidade = "KG";
  queijo.Qtde = "0.750";
  queijo.PrUnit = "40.00";
  queijo.Caixa = "";
  queijo.PisCofins = "04";
  teste::GravarItens(Quesno() / "venda8.dbf", SistemaVendas::Quesno, {queijo});
  teste::GravarForpag(Quesno() / "FORPAG.DBF", SistemaVendas::Quesno,
                      {{"5678", "CA", "31.00"}, {"5678", "AC", "1.00"}}, 20);

  Rodar({"E", "2", "venda8"});
  EXPECT_NE(Transcricao().find("issue.print-failed\tAviso\tOK\tFalha na impressão do DANFE"), std::string::npos)
      << Transcricao();
  const TZeltIniFile retorno = Retorno();
  ASSERT_EQ(retorno.ReadString("Retorno", "Resultado"), "true") << retorno.ReadString("Retorno", "Mensagem");
  const std::string chave = retorno.ReadString("Retorno", "ChaveXML");
  const fs::path xml = FPasta / "nfe" / (chave + "-nfe.xml");
  EXPECT_EQ(ErrosDoXml(xml), "");
  const std::string texto = teste::LerArquivo(xml);
  EXPECT_NE(texto.find("<uCom>KG</uCom>"), std::string::npos);
  EXPECT_NE(texto.find("<vOutro>1.00</vOutro>"), std::string::npos);
  EXPECT_NE(texto.find("<vNF>31.00</vNF>"), std::string::npos);
  EXPECT_NE(texto.find("<tBand>01</tBand>"), std::string::npos);  // VISA
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT n.NUMERO, i.UNIDADE, i.NRCAIXA, i.PIS_COFINS, f.FORMA, f.PAGO FROM nota n "
                           "JOIN notaItens i ON i.ID_NF = n.ID JOIN forpag f ON f.ID_NF = n.ID ORDER BY f.rowid"),
            "5678|KG|1|04|CA|31\n5678|KG|1|04|AC|1");
  const fs::path pdf = FPasta / "pdf" / (chave + "-nfe.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  // The receipt is the document's: in homologation its only item bears the mandated description.
  // (blanks dropped on both sides: the description wraps on the roll)
  const auto semBrancos = [](std::string t) {
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; });
    return t;
  };
  const std::string recibo = semBrancos(teste::SaidaDoComando("pdftotext " + teste::Aspas(pdf) + " - 2>&1"));
  EXPECT_NE(recibo.find(semBrancos(std::string(TrechoEntre(texto, "<xProd>", "</xProd>")))), std::string::npos)
      << recibo;
  EXPECT_TRUE(NoLog("Sistema quesno iniciado"));
  EXPECT_TRUE(NoLog("Conectado com a Base de dados Quesno"));
}

// The runs that issue nothing: each leaves the sales system a reason in Retorno.ini (or, when
// the issue aborts after its box, the window open until the session ends it), stores nothing
// and sends no document.
TEST_F(Loja, VendasQueNaoSaoEmitidas) {
  struct Caso {
    const char* nome;
    std::vector<std::string> argumentos;
    std::function<void(const fs::path& gorvel)> preparar;
    std::string resultado, mensagem;  // Retorno.ini
    std::string linhaDoLog;
    int finalizados;  // "Sistema finalizado" lines
  };
  const ItemVenda item;
  const auto vendaCom = [](ItemVenda i, std::vector<PagamentoVenda> pagamentos) {
    return [=](const fs::path& gorvel) {
      teste::GravarItens(gorvel / "VENDA8.DBF", SistemaVendas::Gorvel, {i});
      teste::GravarForpag(gorvel / "FORPAG.DBF", SistemaVendas::Gorvel, pagamentos);
    };
  };
  const std::string kAcimaDoLimite =
      "A venda 1234 tem mais de 990 itens: a quantidade de itens excede o limite de 990 itens da NFC-e.";
  const std::string kTruncada = "Tabela truncada: " + (Gorvel() / "VENDA8.DBF").string() +
                                " (o cabeçalho indica 1000000 registros de 162 bytes (162000609 bytes) e o "
                                "arquivo tem 161800)";
  // That many items of the sale; with declarados, the header then claims that many rows.
  const auto GravarItensMuitos = [&](const fs::path& gorvel, int quantos, std::uint32_t declarados) {
    teste::GravarItens(gorvel / "VENDA8.DBF", SistemaVendas::Gorvel, std::vector<ItemVenda>(quantos, item));
    if (declarados == 0) return;
    std::string dbf = teste::LerArquivo(gorvel / "VENDA8.DBF");
    for (int i = 0; i < 4; ++i) dbf[4 + i] = static_cast<char>((declarados >> (8 * i)) & 0xFF);
    teste::GravarArquivo(gorvel / "VENDA8.DBF", dbf);
  };
  ItemVenda origemA = item;
  origemA.Origem = "A";
  const std::vector<Caso> casos = {
      {"nome com pasta", {"E", "1", "../gorvel/VENDA8.DBF"}, vendaCom(item, {{}}),
       "false", "Nome de tabela inválido: ../gorvel/VENDA8.DBF", "Nome de tabela inválido: ../gorvel/VENDA8.DBF", 1},
      {"tabela de itens vazia", {"E", "1", "VENDA8.DBF"},
       [](const fs::path& gorvel) {
         teste::GravarItens(gorvel / "VENDA8.DBF", SistemaVendas::Gorvel, {});
         teste::GravarForpag(gorvel / "FORPAG.DBF", SistemaVendas::Gorvel, {{}});
       },
       "false", "", "Base Gorvel VENDA8.DBF com falha de conexão.", 2},
      {"tabela de itens que não existe", {"E", "1", "VENDA9.DBF"}, vendaCom(item, {{}}),
       "false", "", "Houve falha na base de itens: VENDA9.DBF", 1},
      {"origem que não é número", {"E", "1", "VENDA8.DBF"}, vendaCom(origemA, {{}}), "false",
       "Erro ao coletar as informações!  Por favor verifique. Detalhe: 'A' não é um valor inteiro válido",
       "Erro ao coletar as informações!  Por favor verifique. Detalhe: 'A' não é um valor inteiro válido", 1},
      {"acima do limite de itens", {"E", "1", "VENDA8.DBF"},
       [&](const fs::path& gorvel) { vendaCom(item, {{}})(gorvel); GravarItensMuitos(gorvel, 991, 0); },
       "false", kAcimaDoLimite, kAcimaDoLimite, 1},
      // a table another program left half-written: its header claims rows the file lacks
      {"tabela que diz ter um milhão de itens", {"E", "1", "VENDA8.DBF"},
       [&](const fs::path& gorvel) { vendaCom(item, {{}})(gorvel); GravarItensMuitos(gorvel, 995, 1000000); },
       "false", kTruncada, "Falha na coleta da venda: " + kTruncada, 1},
      {"FORPAG sem a venda", {"E", "1", "VENDA8.DBF"}, vendaCom(item, {{"4321", "CD", "10.00"}}),
       "false", "Número do pedido não coincide com a base forpag!", "BD Quesno: VENDA8.DBF", 1},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    fs::remove(FPasta / kArquivoLog);
    fs::remove(FPasta / kArquivoRetorno);
    k.preparar(Gorvel());
    Rodar(k.argumentos);
    const TZeltIniFile retorno = Retorno();
    EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), k.resultado);
    if (k.nome != std::string("tabela de itens que não existe")) {
      EXPECT_EQ(retorno.ReadString("Retorno", "Mensagem"), k.mensagem);
    }
    EXPECT_TRUE(NoLog(k.linhaDoLog)) << teste::LerArquivo(FPasta / kArquivoLog);
    int finalizados = 0;
    for (const std::string& l : Log()) finalizados += l == "Sistema finalizado";
    EXPECT_EQ(finalizados, k.finalizados);
    const std::string t = Transcricao();
    EXPECT_EQ(t.find("FALHA"), std::string::npos) << t;
    EXPECT_EQ(t.find("SOBRA"), std::string::npos) << t;
  }
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota"), "0");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT (SELECT count(*) FROM notaItens) + (SELECT count(*) FROM forpag)"), "0");
  // None of them took a number: the next sale gets the first one.
  EXPECT_EQ(Numero(Gorvel()), "0");
  for (const auto& r : FSim->Requisicoes()) EXPECT_NE(r.Caminho(), "/ws/NFeAutorizacao4");
  EXPECT_TRUE(fs::exists(Gorvel() / "VENDA8.DBF"));
}

// The program copied to a till without its graphical module (nfce_janela.so), the authority in
// operation: the sale is refused at the till, before its number is taken, in one Portuguese
// message that says what to do, in Retorno.ini and once in the log; nothing is numbered, sent,
// recorded or left to be settled. The window, started without it, says the same in the log.
// With the module put back, the same sale is authorized under the first number.
TEST_F(Loja, ProgramaSemOModuloGraficoRecusaAVendaAntesDoNumero) {
  const fs::path programa = FPasta / "programa";
  fs::create_directories(programa);
  fs::copy_file(ZELT_NFCE_EXE, programa / "nfce");
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {ItemVenda{}});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{"1234", "CD", "10.00"}});
  const std::string mensagem =
      "O módulo gráfico do NFCe (nfce_janela.so) não está na pasta do programa (" +
      programa.string() + "/), e sem ele o cupom não pode ser impresso. Reinstale o programa com "
      "o arquivo nfce_janela.so ao lado dele. Nenhum número foi tomado; a NFC-e não foi emitida.";

  ASSERT_EQ(teste::RodarNfce(*FPasta, {"E", "1", "VENDA8.DBF"}, {}, false, programa / "nfce"), "");
  const TZeltIniFile retorno = Retorno();
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "false");
  EXPECT_EQ(retorno.ReadString("Retorno", "Mensagem"), mensagem);
  EXPECT_EQ(retorno.ReadString("Retorno", "ChaveXML"), "");
  int ditas = 0;
  for (const std::string& l : Log()) {
    if (l.find("módulo gráfico") == std::string::npos) continue;
    ++ditas;
    EXPECT_EQ(l.rfind(mensagem + " (", 0), 0u) << l;  // the loader's own words after it
  }
  EXPECT_EQ(ditas, 1) << teste::LerArquivo(FPasta / kArquivoLog);
  EXPECT_EQ(Transcricao(), "");
  EXPECT_EQ(Numero(Gorvel()), "0");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota"), "0");
  EXPECT_TRUE(FSim->Requisicoes().empty());
  EXPECT_FALSE(fs::exists(FPasta / "cupom.txt") && !teste::LerArquivo(FPasta / "cupom.txt").empty());

  // The window from a desktop icon: nothing opens, and the log and the error output say why,
  // in Portuguese only: without the module, and with a module whose system library is missing
  // (a copy naming a library no system has), that library named.
  const std::string reinstale = ". Reinstale o programa com o arquivo nfce_janela.so ao lado dele.";
  const std::string semModulo = "O módulo gráfico do NFCe (nfce_janela.so) não está na pasta do programa (" +
                                programa.string() + "/)" + reinstale;
  std::string modulo = teste::LerArquivo(fs::path(ZELT_NFCE_EXE).parent_path() / "nfce_janela.so");
  const std::string biblioteca = "libQt6PrintSupport.so.6", ausente = "libQt6PrintSuport_.so.6";
  for (std::size_t p = modulo.find(biblioteca); p != std::string::npos; p = modulo.find(biblioteca, p))
    modulo.replace(p, biblioteca.size(), ausente);
  const std::string semBiblioteca = "O módulo gráfico do NFCe (" + (programa / "nfce_janela.so").string() +
                                    ") não pôde ser aberto: falta no sistema a biblioteca " + ausente +
                                    reinstale;
  for (const std::string& aviso : {semModulo, semBiblioteca}) {
    if (aviso == semBiblioteca) teste::GravarArquivo(programa / "nfce_janela.so", modulo);
    fs::remove(FPasta / kArquivoLog);
    const std::string saida = teste::RodarNfce(*FPasta, {}, {}, false, programa / "nfce");
    EXPECT_NE(saida.find("NFCe: " + aviso + "\n"), std::string::npos) << saida;
    for (const char* ingles : {"cannot", "No such", "shared object"})
      EXPECT_EQ(saida.find(ingles), std::string::npos) << saida;
    EXPECT_EQ(Log(), std::vector<std::string>{"O NFCe não abriu: " + aviso})
        << teste::LerArquivo(FPasta / kArquivoLog);
  }
  fs::remove(programa / "nfce_janela.so");

  fs::create_symlink(fs::path(ZELT_NFCE_EXE).parent_path() / "nfce_janela.so", programa / "nfce_janela.so");
  ASSERT_EQ(teste::RodarNfce(*FPasta, {"E", "1", "VENDA8.DBF"}, {}, false, programa / "nfce"), "");
  EXPECT_EQ(Retorno().ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(Numero(Gorvel()), "1");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT NUMNF || ' ' || OFF_LINE FROM nota"), "1 0");
}

// The receipt says what the document says: an anonymous sale's blank CPF column makes no
// consumer ("CONSUMIDOR NÃO IDENTIFICADO"), a CPF shows masked; the first item carries the
// description the document carries (in homologation, the mandated one), as printed from the
// saved XML; the shop's time (the tests run in UTC, the shop is in São Paulo) on both the
// emission and the authorization. On a receipt printer behind a file port the receipt stays
// in the file after the run.
TEST_F(Loja, ReciboFielAoDocumento) {
  struct Caso {
    const char* nome;
    PagamentoVenda pagamento;
    std::string consumidor;  // on the roll receipt
  };
  PagamentoVenda anonimo;
  anonimo.CpfCgc = "   ";
  PagamentoVenda comCpf;
  comCpf.CpfCgc = "12345678909";
  comCpf.Nome = "MARIA DA SILVA";
  comCpf.Rua = "RUA DAS FLORES";
  const Caso casos[] = {
      {"anônima", anonimo, "CONSUMIDORNÃOIDENTIFICADO"},
      {"com CPF", comCpf, "CONSUMIDORCPF:123.456.789-09"},
  };
  const auto semBrancos = [](std::string t) {
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; });
    return t;
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Configurar({{"DANFE", "TipoDANFCE", "0"}});
    ItemVenda item;
    item.Numero = std::to_string(4100 + n++);
    PagamentoVenda pagamento = k.pagamento;
    pagamento.Numero = item.Numero;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {pagamento});
    Rodar({"E", "1", "VENDA8.DBF"});
    const std::string chave = Retorno().ReadString("Retorno", "ChaveXML");
    ASSERT_EQ(chave.size(), 44u) << Retorno().ReadString("Retorno", "Mensagem");
    const std::string xml = teste::LerArquivo(FPasta / "nfe" / (chave + "-nfe.xml"));
    const std::string texto = semBrancos(
        teste::SaidaDoComando("pdftotext " + teste::Aspas(FPasta / "pdf" / (chave + "-nfe.pdf")) + " - 2>&1"));
    EXPECT_NE(texto.find(k.consumidor), std::string::npos) << texto;
    EXPECT_EQ(texto.find("000.000.000-00"), std::string::npos) << texto;
    EXPECT_EQ(xml.find("<dest>") != std::string::npos, k.nome == std::string("com CPF"));
    EXPECT_NE(texto.find(semBrancos(std::string(TrechoEntre(xml, "<xProd>", "</xProd>")))), std::string::npos)
        << texto;
    const std::string dhEmi(TrechoEntre(xml, "<dhEmi>", "</dhEmi>"));
    EXPECT_EQ(dhEmi.substr(19), "-03:00") << dhEmi;
    // dd/mm/yyyyhh:nn:ss, blanks gone: the emission and the authorization minutes apart at most
    std::vector<int> minutos;
    const std::regex dataHora(R"((\d\d)/(\d\d)/(\d{4})(\d\d):(\d\d):(\d\d))");
    for (std::sregex_iterator i(texto.begin(), texto.end(), dataHora), fim; i != fim; ++i)
      minutos.push_back(std::stoi((*i)[1]) * 24 * 60 + std::stoi((*i)[4]) * 60 + std::stoi((*i)[5]));
    ASSERT_GE(minutos.size(), 2u) << texto;
    EXPECT_LE(*std::max_element(minutos.begin(), minutos.end()) - *std::min_element(minutos.begin(), minutos.end()), 5)
        << texto;
    EXPECT_EQ(std::to_string(minutos[0] / 60 % 24), std::to_string(std::stoi(dhEmi.substr(11, 2))));
  }

  // The receipt printer on a file: the settings applied again at the end leave it as printed.
  Configurar({});
  ItemVenda item;
  item.Numero = "4199";
  PagamentoVenda pagamento;
  pagamento.Numero = item.Numero;
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {pagamento});
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string chave = Retorno().ReadString("Retorno", "ChaveXML");
  ASSERT_EQ(chave.size(), 44u);
  const std::string cupom = teste::LerArquivo(FPasta / "cupom.txt");
  EXPECT_NE(cupom.find(ChaveDeAcessoEmGrupos(chave)), std::string::npos) << cupom.size() << " bytes";
}

// [PosPrinter] Colunas that no printer prints (-1 printed blanks where the amounts go, 0 dropped
// the labels, and the sale answered success): the sale prints at the default width, every
// label and amount on the receipt, and the log names the setting and its value.
TEST_F(Loja, ColunasQueAImpressoraNaoImprimeDaoLugarAPadrao) {
  int n = 0;
  for (const char* colunas : {"-1", "0"}) {
    SCOPED_TRACE(colunas);
    Configurar({{"PosPrinter", "Modelo", "0"}, {"PosPrinter", "Colunas", colunas}});
    fs::remove(FPasta / "cupom.txt");
    const std::string chave = VenderOItemDeExemplo(std::to_string(4300 + n++));
    ASSERT_FALSE(chave.empty());
    const std::string xml = teste::LerArquivo(FPasta / "nfe" / (chave + "-nfe.xml"));
    std::string total(TrechoEntre(xml, "<vNF>", "</vNF>"));  // under a thousand: "10.00" prints "10,00"
    std::replace(total.begin(), total.end(), '.', ',');
    ASSERT_LT(total.size(), 7u) << total;
    std::vector<std::string> linhas;
    for (std::string l : Dividir(teste::LerArquivo(FPasta / "cupom.txt"), '\n')) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      linhas.push_back(TrimDireita(l));
    }
    const auto linha = [&](const std::string& inicio) {
      const auto l = std::find_if(linhas.begin(), linhas.end(),
                                  [&](const std::string& x) { return x.rfind(inicio, 0) == 0; });
      return l == linhas.end() ? std::string() : *l;
    };
    // The total the customer pays at double width: half the columns.
    EXPECT_EQ(linha("Valor total R$"), PadDireita("Valor total R$", 24 - total.size()) + total);
    EXPECT_EQ(linha("Dinheiro"), PadDireita("Dinheiro", 48 - total.size()) + total);
    EXPECT_TRUE(NoLog("A configuração [PosPrinter] Colunas=" + std::string(colunas) +
                      " não é uma largura que a impressora de cupom imprima (de 24 a 255 colunas): o "
                      "cupom é impresso com 48 colunas. Corrija-a na página da impressora das "
                      "configurações."));
  }
}

// The sales system's runs end by themselves whatever fails, with Retorno.ini saying why in one
// line: run with the program's own boxes, any box that waited would hold the run for ever.
TEST_F(Loja, FalhasDasRodadasDoSistemaDeVendasNaoEsperamNinguem) {
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {ItemVenda{}});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {PagamentoVenda{}});
  struct Caso {
    const char* nome;
    std::vector<teste::AjusteIni> ajustes;
    std::vector<std::string> argumentos;
    std::string mensagem;  // what Retorno.ini's message holds
  };
  const Caso casos[] = {
      {"PFX que não existe", {{"Certificado", "Caminho", (FPasta / "nao-existe.pfx").string()}},
       {"E", "1", "VENDA8.DBF"}, "nao-existe.pfx"},
      {"senha errada", {{"Certificado", "Senha", "errada"}}, {"E", "1", "VENDA8.DBF"},
       "Falha ao carregar o certificado digital: A senha do certificado A1 está errada"},
      {"caminho do certificado que é uma pasta", {{"Certificado", "Caminho", FPasta.operator*().string()}},
       {"E", "1", "VENDA8.DBF"}, ""},
      {"certificado vencido", {{"Certificado", "Caminho", (teste::PkiTeste() / "expirado.pfx").string()}},
       {"E", "1", "VENDA8.DBF"}, "Certificado digital vencido!"},
      {"sistema que não é número", {}, {"E", "abc", "VENDA8.DBF"}, "'abc' não é um valor inteiro válido"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Configurar(k.ajustes);
    fs::remove(FPasta / kArquivoRetorno);
    Rodar(k.argumentos, true);
    const TZeltIniFile retorno = Retorno();
    EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "false");
    const std::string mensagem = retorno.ReadString("Retorno", "Mensagem");
    EXPECT_FALSE(mensagem.empty());
    EXPECT_NE(mensagem.find(k.mensagem), std::string::npos) << mensagem;
    EXPECT_EQ(mensagem.find("PFXDataToCertContextWinApi"), std::string::npos) << mensagem;
    EXPECT_EQ(Log().back(), "Sistema finalizado");
  }
  for (const auto& r : FSim->Requisicoes()) EXPECT_NE(r.Caminho(), "/ws/NFeAutorizacao4");

  // A cancellation whose event service fails: the authority's reason, not its page.
  Configurar({});
  Rodar({"E", "1", "VENDA8.DBF"}, true);
  ASSERT_EQ(Retorno().ReadString("Retorno", "Resultado"), "true");
  FSim->Roteiro(R"({"NFeRecepcaoEvento4": {"http_status": 500, "xMotivo": "Servico em manutencao"}})");
  Rodar({"C"}, true);
  const TZeltIniFile cancelamento = Retorno();
  EXPECT_EQ(cancelamento.ReadString("Retorno", "Resultado"), "false");
  const std::string mensagem = cancelamento.ReadString("Retorno", "Mensagem");
  EXPECT_NE(mensagem.find("Servico em manutencao"), std::string::npos) << mensagem;
  EXPECT_EQ(mensagem.find("<"), std::string::npos) << mensagem;
  EXPECT_EQ(Log().back(), "Sistema finalizado");
}

// No sale is issued that the store cannot hold: a store that refuses the sale before its send
// ends the run with a message naming the store, nothing goes to the authority, and its number
// stays unused.
TEST_F(Loja, BancoQueRecusaAVendaAntesDoEnvio) {
  teste::Sqlite(Base(), "CREATE TRIGGER recusa BEFORE INSERT ON forpag BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {ItemVenda{}});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {PagamentoVenda{}});
  Rodar({"E", "1", "VENDA8.DBF"});
  const TZeltIniFile retorno = Retorno();
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "false");
  const std::string mensagem = retorno.ReadString("Retorno", "Mensagem");
  EXPECT_NE(mensagem.find(Base().string()), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find("disco cheio"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find("A NFC-e não foi enviada nem impressa."), std::string::npos) << mensagem;
  for (const auto& r : FSim->Requisicoes()) EXPECT_NE(r.Caminho(), "/ws/NFeAutorizacao4");
  // and no number used
  EXPECT_EQ(TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero"), "0");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT (SELECT count(*) FROM nota) + (SELECT count(*) FROM notaItens)"), "0");
}

// The authority authorized the sale but the store refuses its result: the sales system still
// hears of the authorization, the XML stays, the refusal is shown and logged; the note recorded
// before the send stays pending under the authorized key, and the next run of the sale, with
// the store mended, settles it without issuing anything again.
TEST_F(Loja, FalhaDoBancoDepoisDaAutorizacao) {
  teste::Sqlite(Base(), "CREATE TRIGGER recusa BEFORE UPDATE ON nota BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {ItemVenda{}});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {PagamentoVenda{}});
  Rodar({"E", "1", "VENDA8.DBF"});
  const TZeltIniFile retorno = Retorno();
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "true");
  const std::string chave = retorno.ReadString("Retorno", "ChaveXML");
  EXPECT_TRUE(fs::exists(FPasta / "nfe" / (chave + "-nfe.xml")));
  const std::string mensagem = "Falha ao gravar a NFC-e 1 [" + chave + "] no banco de dados: ";
  EXPECT_NE(Transcricao().find("collect.store-failed\tErro\tOK\t" + mensagem), std::string::npos) << Transcricao();
  bool noLog = false;
  for (const std::string& l : Log()) noLog = noLog || (l.rfind(mensagem, 0) == 0 && l.find("disco cheio") != std::string::npos);
  EXPECT_TRUE(noLog);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT OFF_LINE, CHAVE_ACESSO FROM nota"), "1|" + chave);

  teste::Sqlite(Base(), "DROP TRIGGER recusa");
  Rodar({"E", "1", "VENDA8.DBF"});
  const TZeltIniFile denovo = Retorno();
  EXPECT_EQ(denovo.ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(denovo.ReadString("Retorno", "ChaveXML"), chave);
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*), OFF_LINE, CHAVE_ACESSO, length(PROTOCOLO_EMISSAO) FROM nota"),
            "1|0|" + chave + "|15");
  int envios = 0;
  for (const auto& r : FSim->Requisicoes()) envios += r.Caminho() == "/ws/NFeAutorizacao4";
  EXPECT_EQ(envios, 1);
}

// The authority accepted the cancellation but the store refuses to record it: the sales system
// hears of the cancellation, and the refusal is shown and logged for someone to mend the store.
TEST_F(Loja, FalhaDoBancoDepoisDoCancelamento) {
  teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {ItemVenda{}});
  teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {PagamentoVenda{}});
  Rodar({"E", "1", "VENDA8.DBF"});
  const std::string chave = Retorno().ReadString("Retorno", "ChaveXML");
  ASSERT_EQ(chave.size(), 44u);
  teste::Sqlite(Base(), "CREATE TRIGGER recusa BEFORE UPDATE ON nota BEGIN SELECT RAISE(ABORT, 'disco cheio'); END;");

  Rodar({"C"});
  const TZeltIniFile retorno = Retorno();
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "true");
  EXPECT_EQ(retorno.ReadString("Retorno", "ChaveXML"), chave);
  const std::string mensagem = "A NFC-e " + chave + " foi cancelada, mas houve falha em gravação no banco de dados: ";
  EXPECT_NE(Transcricao().find("cancel.after-cancellation\tErro\tOK\t" + mensagem), std::string::npos)
      << Transcricao();
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT CANCELADA FROM nota"), "0");
}

}  // namespace
}  // namespace zelt::nfce
