// tests/apps/nfce/painel_nfce_test.cpp
// The panel of stored NFC-e over a store the sqlite3 command made: first what it reads and
// writes (the period's notes with the filters, totals, row texts and colours, renumbering that
// moves a note's own children, the cancellation reason); then the window in-process on Qt's
// offscreen platform with scripted boxes: the list as drawn (each column as wide as its texts),
// corrections typed into the grids, the actions and their guards (the list and its totals
// follow an action at once), deletion that rolls back, and the database page.
#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/programa/painel_nfce.hpp"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/controlador.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/sql/sql_conexao.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/aplicacao_qt.hpp"
#include "apoio_nfce.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

TDateTime Dia(int d, int m = 12) { return TDateTime::EncodeDate(2026, m, d); }

// Six notes around 2026-12-05. Note 5 has the number of note 2 (a number used twice), note 3
// is a cancelled one stored with its time, note 6 is a denied one (CANCELADA 2), and
// note 1 has children written before ID_NF existed.
constexpr const char* kNotas = R"SQL(
INSERT INTO nota (ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, RETORNO, CANCELADA, CNOTA,
  PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO, CHAVE_ACESSO, VALOR_CONTABIL) VALUES
 (1, '101', '2026-12-01', 0, 'P1', 'Operação efetuada com sucesso!', 0, 11, 'PE1', '', 'CH1', 10.5),
 (2, '102', '2026-12-05', 1, 'P2', 'Motivo:  [Rejeição]', 0, 22, '', '', '', 20.25),
 (3, '103', '2026-12-05 10:00:00', 0, 'P3', 'cancelada pelo cliente', 1, 33, 'PE3', 'PC3', 'CH3', 1000),
 (4, '104', '2026-11-20', 0, 'P4', '', 0, 44, 'PE4', '', 'CH4', 7),
 (5, '102', '2026-12-04', 0, 'P5', '', 0, 55, 'PE5', '', 'CH5', 5),
 (6, '106', '2026-12-03', 0, 'P6', '', 2, 66, 'PE6', '', 'CH6', 3);
INSERT INTO forpag (NUMERO, FORMA, PAGO, NOME, BANDEIRA_CARTAO, NUMNF, ID_NF) VALUES
 ('P1', 'CD', 10.5, 'CONSUMIDOR FINAL', '', '101', NULL),
 ('P2', 'CI', 15, 'FULANO', 'visa', '102', '2'),
 ('P2', 'FU', 5.25, 'FULANO', '', '102', '2'),
 ('P2', 'XX', 0, 'FULANO', '', '102', '2'),
 ('P5', 'CD', 5, 'OUTRO', '', '102', '5');
INSERT INTO notaItens (ID, NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NCM, CFOPEST,
  xCST_ICMS, ALIQ_ICMS, xCSOSN, NUMNF, ID_NF) VALUES
 (10, 'P1', 'ARROZ', '789', 1, 10.5, 10.5, '10063021', 5102, '000', 18, '0102', '101', NULL),
 (20, 'P2', 'FEIJAO', '790', 2, 10.125, 20.25, '07133319', 5102, '040', 0, '0102', '102', '2'),
 (50, 'P5', 'SAL', '791', 1, 5, 5, '25010019', 5102, '000', 18, '0102', '102', '5');
)SQL";

struct Base {
  teste::PastaDescartavel Pasta{"zelt_painel"};
  fs::path Arquivo = Pasta / "NFCe.sqlite";
  Base() {
    teste::CriarBase(Arquivo);
    teste::GravarArquivo(Pasta / "notas.sql", kNotas);
    teste::CriarBase(Arquivo, Pasta / "notas.sql");
  }
  std::string Sql(const std::string& q) const { return teste::Sqlite(Arquivo, q); }
};

std::vector<std::int64_t> Ids(const std::vector<TNotaPainel>& notas) {
  std::vector<std::int64_t> ids;
  for (const TNotaPainel& n : notas) ids.push_back(n.ID);
  return ids;
}

// ---- what the panel reads and writes ----

// The period runs from the first day at 00:00 to the last at 23:59:59 (a note stored with its
// time on the last day is inside); the number is trimmed; "Somente Online (0)" keeps the
// cancelled notes that were sent.
TEST(PainelNFCe, PesquisaPorPeriodoNumeroEEstado) {
  Base b;
  TSqlConexao conexao(b.Arquivo);
  struct Caso {
    const char* numero;
    TDateTime ini, fim;
    int offline;
    std::vector<std::int64_t> ids;
  };
  const Caso casos[] = {
      {"", Dia(1), Dia(5), -1, {6, 5, 3, 2, 1}},
      {"", Dia(5), Dia(5), -1, {3, 2}},
      {" 102 ", Dia(1), Dia(5), -1, {5, 2}},
      {"", Dia(1), Dia(5), OfflineDoFiltro(1), {2}},
      {"", Dia(1), Dia(5), OfflineDoFiltro(2), {6, 5, 3, 1}},
      {"", Dia(20, 11), Dia(30, 11), OfflineDoFiltro(0), {4}},
      {"", Dia(6), Dia(10), -1, {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.numero) + " " + k.ini.ToIsoDate() + " " + std::to_string(k.offline));
    EXPECT_EQ(Ids(pAbreNotasPeriodo(conexao, {k.numero, k.ini, k.fim, k.offline})), k.ids);
  }
  EXPECT_EQ(OfflineDoFiltro(-1), -1);

  // Totals: the cancelled note is cancelled whatever OFF_LINE says; CANCELADA 2 counts nowhere.
  TTotaisPainel t = pAtualizatotais(pAbreNotasPeriodo(conexao, {"", Dia(1), Dia(5), -1}));
  EXPECT_EQ(t.Qtde, 2);
  EXPECT_EQ(FormatarValor(t.Valor), "15,50");
  EXPECT_EQ(t.QtdeOffline, 1);
  EXPECT_EQ(FormatarValor(t.ValorOffline), "20,25");
  EXPECT_EQ(t.QtdeCanceladas, 1);
  EXPECT_EQ(FormatarValor(t.ValorCanceladas), "1.000,00");
  t = pAtualizatotais(pAbreNotasPeriodo(conexao, {"", Dia(1), Dia(5), 0}));
  EXPECT_EQ(t.Qtde, 2);
  EXPECT_EQ(t.QtdeCanceladas, 1);
  t = pAtualizatotais({});
  EXPECT_EQ(FormatarQtde(t.Qtde) + " " + FormatarValor(t.Valor), "0 0,00");
  EXPECT_EQ(FormatarQtde(12345), "12.345");

  // a note's payments and items, by its sale and NFC-e number, in the order written
  const auto pagamentos = pAbreFormasPagtoNota(conexao, "P2", "102");
  ASSERT_EQ(pagamentos.size(), 3u);
  EXPECT_EQ(pagamentos[1].FORMA, "FU");
  EXPECT_EQ(pagamentos[1].PAGO, Currency::FromString("5.25"));
  const auto itens = pAbreItensNota(conexao, "P1", "101");
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0].DESCRICAO, "ARROZ");
  EXPECT_EQ(itens[0].CFOPEST, "5102");
}

// A pending note whose document the authority refused at its transmission reads as refused,
// with its code; once sent, a refusal left behind says nothing. A number to void reads as such
// and counts in no total.
TEST(PainelNFCe, RecusadaNaTransmissaoEAInutilizar) {
  Base b;
  b.Sql("UPDATE nota SET RECUSA_CSTAT = 778 WHERE ID IN (2, 5); "
        "UPDATE nota SET CANCELADA = 4 WHERE ID = 1;");
  TSqlConexao conexao(b.Arquivo);
  TNotaPainel n;
  ASSERT_TRUE(LerNota(conexao, 2, n));
  EXPECT_TRUE(n.RecusadaNaTransmissao());
  EXPECT_EQ(n.RECUSA_CSTAT, 778);
  ASSERT_TRUE(LerNota(conexao, 5, n));
  EXPECT_FALSE(n.RecusadaNaTransmissao());
  ASSERT_TRUE(LerNota(conexao, 1, n));
  EXPECT_TRUE(n.AInutilizar());
  EXPECT_FALSE(n.RecusadaNaTransmissao());
  const TTotaisPainel t = pAtualizatotais(pAbreNotasPeriodo(conexao, {"", Dia(1), Dia(5), -1}));
  EXPECT_EQ(t.Qtde + t.QtdeOffline + t.QtdeCanceladas, 3);  // of 5: the denied and the one to void
  // A document never valid (refused for its number, its sale in the document its row names) is
  // neither cancelled nor counted; a cancelled note stays cancelled.
  b.Sql("UPDATE nota SET CANCELADA = 1, PROTOCOLO_EMISSAO = '', PROTOCOLO_CANCELAMENTO = '', "
        "CHAVE_CONTINGENCIA = 'CH9' WHERE ID = 5");
  ASSERT_TRUE(LerNota(conexao, 5, n));
  EXPECT_TRUE(n.SemValor());
  ASSERT_TRUE(LerNota(conexao, 3, n));
  EXPECT_FALSE(n.SemValor());
  const TTotaisPainel semValor = pAtualizatotais(pAbreNotasPeriodo(conexao, {"", Dia(1), Dia(5), -1}));
  EXPECT_EQ(semValor.QtdeCanceladas, t.QtdeCanceladas);
  EXPECT_EQ(semValor.ValorCanceladas, t.ValorCanceladas);
  EXPECT_EQ(semValor.Qtde + semValor.QtdeOffline, t.Qtde + t.QtdeOffline - 1);
}

// On a generated store (2,000 notes over 100 days, states and totals varied), a month's list and
// totals agree with what the sqlite3 command sums over the same rows.
TEST(PainelNFCe, TotaisDeUmaBaseGeradaConferemComOSqlite) {
  teste::PastaDescartavel pasta("zelt_painel");
  const fs::path arquivo = pasta / "NFCe.sqlite";
  teste::CriarBase(arquivo);
  teste::Sqlite(arquivo,
                "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 2000) "
                "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CANCELADA, VALOR_CONTABIL) "
                "SELECT i, date('2026-09-01', '+' || (i % 100) || ' days') || CASE WHEN i % 3 = 0 "
                "THEN ' 10:00:00' ELSE '' END, (i % 7 = 0), i, CASE WHEN i % 11 = 0 THEN 1 WHEN i "
                "% 97 = 0 THEN 2 ELSE 0 END, (i * 37 % 100000) / 100.0 FROM s;");
  TSqlConexao conexao(arquivo);
  const auto notas = pAbreNotasPeriodo(conexao, {"", Dia(1, 10), Dia(31, 10), -1});
  const std::string periodo =
      "FROM nota WHERE DATA_EMISSAO BETWEEN '2026-10-01' AND '2026-10-31 23:59:59'";
  EXPECT_EQ(std::to_string(notas.size()), teste::Sqlite(arquivo, "SELECT COUNT(*) " + periodo));
  const TTotaisPainel t = pAtualizatotais(notas);
  const auto soma = [&](const char* condicao) {
    return teste::Sqlite(arquivo, "SELECT COUNT(*) || ' ' || printf('%.2f', IFNULL(SUM(VALOR_CONTABIL), 0)) " +
                                      periodo + " AND " + condicao);
  };
  EXPECT_EQ(std::to_string(t.Qtde) + " " + t.Valor.Format(2), soma("CANCELADA = 0 AND OFF_LINE = 0"));
  EXPECT_EQ(std::to_string(t.QtdeOffline) + " " + t.ValorOffline.Format(2),
            soma("CANCELADA = 0 AND OFF_LINE <> 0"));
  EXPECT_EQ(std::to_string(t.QtdeCanceladas) + " " + t.ValorCanceladas.Format(2), soma("CANCELADA = 1"));
  EXPECT_GT(t.Qtde * t.QtdeOffline * t.QtdeCanceladas, 0);
  for (std::size_t i = 1; i < notas.size(); ++i) ASSERT_GT(notas[i - 1].ID, notas[i].ID);
}

TEST(PainelNFCe, TextosECoresDaLinha) {
  const std::pair<const char*, const char*> formas[] = {
      {"CD", "Dinheiro"},         {"CC", "Cheque"},         {"CI", "Cartão Crédito"},
      {"CM", "Cartão Crédito"},   {"CA", "Cartão Débito"},  {"CE", "Cartão Débito"},
      {"CP", "Vale Alimentação"}, {"TI", "Vale Refeição"},  {"FI", "Outros"},
      {"FU", "Outros"},           {"MU", "Outros"},         {"CR", "Crédito Loja"},
      {"DE", "Desconto"},         {"AC", "Acréscimo"},      {"XX", ""},
      {"cd", ""},                 {"CD ", ""},              {"", ""},
      {"I ", ""},
  };
  for (const auto& [forma, descricao] : formas) EXPECT_EQ(DescForma(forma), descricao) << forma;

  struct Cor {
    int linha;
    bool cancelada;
    TCorRGB cor;
  };
  const Cor cores[] = {{1, false, {245, 245, 245}},
                       {2, false, {255, 255, 255}},
                       {3, true, {250, 212, 212}},
                       {4, true, {255, 217, 217}}};
  for (const Cor& c : cores) EXPECT_EQ(CorDaNota(c.linha, c.cancelada), c.cor) << c.linha;

  TNotaPainel n;
  n.DATA_EMISSAO = "2026-12-05";
  n.PROTOCOLO_EMISSAO = "PE";
  n.PROTOCOLO_CANCELAMENTO = "PC";
  EXPECT_EQ(n.DescDataEmissao(), "05/12/2026");
  EXPECT_EQ(n.descProtocolo(), "");  // no event yet: the authorization is not an event
  n.CANCELADA = 1;
  n.DATA_EMISSAO = "2026-12-05 10:00:00";
  EXPECT_EQ(n.DescDataEmissao(), "05/12/2026");
  EXPECT_EQ(n.descProtocolo(), "PC");
  n.DATA_EMISSAO = "ontem";
  EXPECT_EQ(n.DescDataEmissao(), "");
}

// A failed service's HTTP 500 is quoted whole in the failure's text, envelope and all: the
// panel shows the reason the envelope gives, on one line; other texts stay as written.
TEST(PainelNFCe, RetornoSemOEnvelopeSoapDaFalha) {
  // As the authority's server answers a message it cannot process (SOAP 1.2) and as older
  // servers do (SOAP 1.1).
  const std::string soap12 =
      R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope">)"
      R"(<soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>)"
      R"(<soap:Reason><soap:Text xml:lang="pt-BR">Servi&#231;o paralisado &amp; sem previs&atilde;o</soap:Text>)"
      R"(</soap:Reason></soap:Fault></soap:Body></soap:Envelope>)";
  const std::string soap11 =
      R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault>)"
      R"(<faultcode>s:Server</faultcode><faultstring>Object reference not set</faultstring>)"
      R"(</s:Fault></s:Body></s:Envelope>)";
  const std::string http = "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://127.0.0.1:4433/ws/NFeConsultaProtocolo4\r\n";
  struct Caso {
    const char* nome;
    std::string retorno, mostrado;
  };
  const Caso casos[] = {
      {"SOAP 1.2 no motivo do acerto",
       "A NFC-e 7 não pôde ser regularizada: a SEFAZ não informou a situação (" + http + soap12 + ")",
       "A NFC-e 7 não pôde ser regularizada: a SEFAZ não informou a situação (Erro Interno: 0 | "
       "Erro HTTP: 500 | URL: https://127.0.0.1:4433/ws/NFeConsultaProtocolo4 | falha SOAP da "
       "SEFAZ: Serviço paralisado & sem previsão)"},
      {"SOAP 1.1, sem declaração", "Motivo:  [" + soap11 + "]",
       "Motivo:  [falha SOAP da SEFAZ: Object reference not set]"},
      {"dois envelopes", soap11 + " / " + soap12,
       "falha SOAP da SEFAZ: Object reference not set / falha SOAP da SEFAZ: Serviço paralisado & "
       "sem previsão"},
      {"envelope sem motivo", "<env:Envelope><env:Body/></env:Envelope>",
       "resposta SOAP da SEFAZ sem motivo"},
      {"envelope cortado", "Falha: " + soap12.substr(0, soap12.find("</soap:Reason>")),
       "Falha: falha SOAP da SEFAZ: Serviço paralisado & sem previsão"},
      {"texto comum", "cancelada pelo cliente", "cancelada pelo cliente"},
      // the success of an authorization reads one way, whichever road stored it
      {"sucesso da transmissão", "Operacao efetuada com sucesso", "Operação efetuada com sucesso!"},
      {"sucesso com aviso", "Operação efetuada com sucesso! XML autorizado (nfeProc) gravado.",
       "Operação efetuada com sucesso! XML autorizado (nfeProc) gravado."},
      {"outra frase", "Operacao efetuada com sucessor", "Operacao efetuada com sucessor"},
      {"xml que não é envelope", "Motivo:  [<nfeResultMsg>x</nfeResultMsg>]",
       "Motivo:  [<nfeResultMsg>x</nfeResultMsg>]"},
  };
  for (const Caso& c : casos) EXPECT_EQ(TextoDoRetorno(c.retorno), c.mostrado) << c.nome;
}

// A new number moves the note's own payments and items (by ID_NF), never those of another note
// with the old number; children written before ID_NF follow by the number. A store that
// refuses any part leaves all of it as it was.
TEST(PainelNFCe, RenumeracaoMoveOsFilhosDaPropriaNota) {
  Base b;
  TSqlConexao conexao(b.Arquivo);
  TNotaPainel nota;
  ASSERT_TRUE(LerNota(conexao, 2, nota));
  pGravaNota(conexao, nota, "120");
  EXPECT_EQ(nota.NUMNF, "120");
  EXPECT_EQ(b.Sql("SELECT ID, NUMNF FROM nota WHERE ID IN (2, 5) ORDER BY ID"), "2|120\n5|102");
  EXPECT_EQ(b.Sql("SELECT ID_NF, NUMNF, COUNT(*) FROM forpag WHERE ID_NF IN ('2', '5') GROUP BY 1, 2"),
            "2|120|3\n5|102|1");
  EXPECT_EQ(b.Sql("SELECT ID_NF, NUMNF FROM notaItens WHERE ID_NF IN ('2', '5') ORDER BY ID"),
            "2|120\n5|102");

  ASSERT_TRUE(LerNota(conexao, 1, nota));
  pGravaNota(conexao, nota, "111");
  EXPECT_EQ(b.Sql("SELECT NUMNF FROM forpag WHERE NUMERO = 'P1'"), "111");
  EXPECT_EQ(b.Sql("SELECT NUMNF FROM notaItens WHERE NUMERO = 'P1'"), "111");

  b.Sql("CREATE TRIGGER recusa BEFORE UPDATE ON notaItens BEGIN SELECT RAISE(ABORT, 'itens "
        "travados'); END;");
  ASSERT_TRUE(LerNota(conexao, 5, nota));
  try {
    pGravaNota(conexao, nota, "130");
    ADD_FAILURE() << "gravou";
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("itens travados"), std::string::npos) << e.what();
  }
  EXPECT_EQ(nota.NUMNF, "102");
  EXPECT_EQ(b.Sql("SELECT NUMNF FROM nota WHERE ID = 5"), "102");
  EXPECT_EQ(b.Sql("SELECT NUMNF FROM forpag WHERE ID_NF = '5'"), "102");

  // an item's correction with its total, to the column's three decimals
  b.Sql("DROP TRIGGER recusa");
  auto itens = pAbreItensNota(conexao, "P5", "102");
  ASSERT_EQ(itens.size(), 1u);
  itens[0].QTDE = Currency::FromString("0.333");
  itens[0].PR_UNIT = Currency::FromString("2.99");
  itens[0].PRECO = TotalDoItem(itens[0].PR_UNIT, itens[0].QTDE);
  itens[0].NCM = "25010020";
  pGravaItensNota(conexao, itens[0]);
  EXPECT_EQ(b.Sql("SELECT QTDE, PR_UNIT, PRECO, NCM FROM notaItens WHERE ID = 50"),
            "0.333|2.99|0.996|25010020");
}

TEST(PainelNFCe, JustificativaDoCancelamento) {
  const std::pair<const char*, const char*> casos[] = {
      {"", "É obrigatório informar uma justificativa para o cancelamento da NFC-e."},
      {"    ", "É obrigatório informar uma justificativa para o cancelamento da NFC-e."},
      {"12345678901234", "A justificativa do cancelamento deve conter pelo menos 15 caracteres."},
      {"  12345678901234  ", "A justificativa do cancelamento deve conter pelo menos 15 caracteres."},
      {"123456789012345", ""},
      {"ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", ""},  // characters, not bytes
      {"ÇÇÇÇÇÇÇÇÇÇÇÇÇÇ", "A justificativa do cancelamento deve conter pelo menos 15 caracteres."},
  };
  for (const auto& [texto, aviso] : casos) EXPECT_EQ(ValidarJustificativa(texto), aviso) << texto;
}

// ---- the window ----

class ConfiguracaoFalsaPainel : public IConfiguracaoNFCe {
 public:
  std::string NumSerie() const override { return ""; }
  std::string AlertaVencimento() const override { return "0"; }
  std::string PathGorvel() const override { return ""; }
  std::string PathQuesno() const override { return ""; }
  bool Homologacao() const override { return false; }
  std::string UltimaNFCeEmitida() const override { return "0"; }
  void DefinirUltimaNFCeEmitida(const std::string&) override {}
};

class CertificadoFalsoPainel : public ICertificadoDigital {
 public:
  TDateTime DataVencimento() override { return Dia(1, 1).IncDays(3650); }
};

// The panel over the store, opened on 2026-12-05 (the period 30/11 to 05/12), with scripted
// boxes; re-issue and cancellation are recorded and do what the test says.
struct Painel {
  Base B;
  TDialogosRoteiro Dialogos;
  teste::JanelaFalsa Janela;
  ConfiguracaoFalsaPainel Conf;
  CertificadoFalsoPainel Certificado;
  teste::ConectividadeFalsa Rede;
  TRelogioFixo Relogio{TDateTime::EncodeDateTime(2026, 12, 5, 15, 0, 0)};
  std::unique_ptr<TControladorNFCe> Controlador;
  std::unique_ptr<TfrmPainelNfce> Form;
  std::vector<std::string> Chamadas;
  // The opening's settlements, on the panel's thread for them: by default counted, nothing more.
  std::atomic<int> AcertosPedidos{0};
  using TRegularizar = std::function<std::string(
      const std::function<void(const TProgressoRegularizacao&)>&, const std::atomic<bool>&)>;
  TRegularizar Regularizar = [this](const auto&, const auto&) {
    ++AcertosPedidos;
    return std::string("Regularização concluída: nenhuma NFC-e a regularizar.");
  };
  std::function<void(const TNotaPainel&)> Reemitir = [](const TNotaPainel&) {};
  std::function<bool()> Cancelar = [] { return true; };

  explicit Painel(bool conectado = true, int crt = -1) {
    teste::AplicacaoDeTeste();
    teste::GravarArquivo(B.Pasta / "dbconfig.txt", B.Arquivo.string() + "\r\n");
    Controlador = std::make_unique<TControladorNFCe>(TDependenciasNFCe{
        Dialogos, Janela, Conf, Certificado, Rede, Relogio, *B.Pasta});
    if (conectado) Controlador->FormCreate();
    else Dialogos.Acrescentar("panel.no-store", "OK");  // said as the panel opens
    Form = std::make_unique<TfrmPainelNfce>(TServicosPainel{
        *Controlador,
        [this](const TNotaPainel& n) {
          Chamadas.push_back("Reemitir " + std::to_string(n.ID));
          Reemitir(n);
        },
        [this](const std::string& xml, const std::string& justificativa) {
          Chamadas.push_back("Cancelar " + xml + " " + justificativa);
          return Cancelar();
        },
        crt,
        [this](const auto& progresso, const std::atomic<bool>& parar) {
          return Regularizar(progresso, parar);
        }});
  }
  // The panel first: its settlements' thread may still be calling Regularizar.
  ~Painel() { Form.reset(); }
  template <class W>
  W* Controle(const char* nome) {
    W* w = Form->findChild<W*>(nome);
    if (w == nullptr) ADD_FAILURE() << "sem o controle " << nome;
    return w;
  }
  QTableView* Grade(const char* nome) { return Controle<QTableView>(nome); }
  std::string Celula(const char* grade, int linha, int coluna, int papel = Qt::DisplayRole) {
    QAbstractItemModel* m = Grade(grade)->model();
    return m->data(m->index(linha, coluna), papel).toString().toStdString();
  }
  int Linhas(const char* grade) { return Grade(grade)->model()->rowCount(); }
  std::string Rotulo(const char* nome) { return Controle<QLabel>(nome)->text().toStdString(); }
  void Clicar(const char* botao) { Controle<QPushButton>(botao)->click(); }
  void Selecionar(int linha) {
    QTableView* g = Grade("GridNotas");
    g->setCurrentIndex(g->model()->index(linha, 1));
  }
  // Types into the cell's editor and ends with the key (Enter, Up or Down), as a person does.
  void Editar(const char* grade, int linha, int coluna, const QString& texto, int tecla) {
    QTableView* g = Grade(grade);
    g->setCurrentIndex(g->model()->index(linha, coluna));
    g->edit(g->currentIndex());
    auto* editor = g->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert(texto);
    QKeyEvent tecla1(QEvent::KeyPress, tecla, Qt::NoModifier);
    QApplication::sendEvent(editor, &tecla1);
    QApplication::processEvents();  // the view commits and closes the editor after the key
  }
  // Runs the window's events until cond holds (a minute at most, for a hang); cond's last answer.
  template <class F>
  bool Esperar(F cond) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond() && std::chrono::steady_clock::now() < limite) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
  }
  std::vector<std::string> Textos() const {
    std::vector<std::string> t;
    for (const auto& r : Dialogos.Transcricao()) t.push_back(r.Texto);
    return t;
  }
};

TEST(JanelaPainel, ListaCoresTotaisESelecao) {
  Painel p;
  EXPECT_EQ(p.Form->windowTitle().toStdString(), "Painel NFC-e");
  EXPECT_EQ(p.Controle<QDateEdit>("dtpDataIni")->date(), QDate(2026, 11, 30));
  EXPECT_EQ(p.Controle<QDateEdit>("dtpDataFim")->date(), QDate(2026, 12, 5));
  EXPECT_EQ(p.Controle<QComboBox>("cbOffline")->currentText().toStdString(), "Todos");
  EXPECT_EQ(p.Controle<QLineEdit>("edtDBPath")->text().toStdString(), p.B.Arquivo.string());

  // newest first: notes 6, 5, 3, 2, 1; "Protocolo Evento" holds only an event's (the
  // cancellation's) protocol, the authorization's has its own column.
  ASSERT_EQ(p.Linhas("GridNotas"), 5);
  const std::vector<std::vector<std::string>> esperado = {
      {"03/12/2026", "106", "Denegada", "", "PE6", ""},
      {"04/12/2026", "102", "✓", "", "PE5", ""},
      {"05/12/2026", "103", "✓", "cancelada pelo cliente", "PE3", "PC3"},
      {"05/12/2026", "102", "✕", "Motivo:  [Rejeição]", "", ""},
      {"01/12/2026", "101", "✓", "Operação efetuada com sucesso!", "PE1", ""},
  };
  QAbstractItemModel* notas = p.Grade("GridNotas")->model();
  ASSERT_EQ(notas->columnCount(), 6);
  EXPECT_EQ(notas->headerData(1, Qt::Horizontal).toString().toStdString(), "Nº NFCe");  // ordinal sign
  EXPECT_EQ(notas->headerData(4, Qt::Horizontal).toString().toStdString(), "Protocolo Autorização");
  EXPECT_EQ(notas->headerData(5, Qt::Horizontal).toString().toStdString(), "Protocolo Evento");
  for (int l = 0; l < 5; ++l)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(p.Celula("GridNotas", l, c), esperado[l][c]) << l << "," << c;
  const auto fundo = [&](int l) {
    QAbstractItemModel* m = p.Grade("GridNotas")->model();
    return m->data(m->index(l, 3), Qt::BackgroundRole).value<QColor>();
  };
  EXPECT_EQ(fundo(0), QColor(245, 245, 245));
  EXPECT_EQ(fundo(1), QColor(255, 255, 255));
  EXPECT_EQ(fundo(2), QColor(250, 212, 212));  // cancelled, odd row
  QAbstractItemModel* m = p.Grade("GridNotas")->model();
  EXPECT_EQ(m->data(m->index(3, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfce"), "2");
  EXPECT_EQ(p.Rotulo("lblValorTotalNfce"), "15,50");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceOffline"), "1");
  EXPECT_EQ(p.Rotulo("lblValorTotalNfceOffline"), "20,25");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceCanceladas"), "1");
  EXPECT_EQ(p.Rotulo("lblValorTotalNfceCanceladas"), "1.000,00");

  // the first note is current; moving to the pending one shows its own payments and items
  EXPECT_EQ(p.Linhas("DBGridForPag"), 0);
  p.Selecionar(3);
  ASSERT_EQ(p.Linhas("DBGridForPag"), 3);
  EXPECT_EQ(p.Celula("DBGridForPag", 0, 1), "Cartão Crédito");
  EXPECT_EQ(p.Celula("DBGridForPag", 0, 2), "visa");
  EXPECT_EQ(p.Celula("DBGridForPag", 1, 1), "Outros");
  EXPECT_EQ(p.Celula("DBGridForPag", 1, 3), "5,25");
  EXPECT_EQ(p.Celula("DBGridForPag", 2, 1), "");
  ASSERT_EQ(p.Linhas("GridNotaItens"), 1);
  EXPECT_EQ(p.Celula("GridNotaItens", 0, 1), "FEIJAO");
  EXPECT_EQ(p.Celula("GridNotaItens", 0, 2), "10,13");   // shown to 2 places
  EXPECT_EQ(p.Celula("GridNotaItens", 0, 3), "2,000");
  // a note without payments still shows its own items
  p.Selecionar(4);
  EXPECT_EQ(p.Linhas("DBGridForPag"), 1);
  EXPECT_EQ(p.Celula("GridNotaItens", 0, 1), "ARROZ");
  p.Selecionar(0);
  EXPECT_EQ(p.Linhas("DBGridForPag"), 0);
  EXPECT_EQ(p.Linhas("GridNotaItens"), 0);

  // "Somente Online (0)": the cancelled note is listed and counted as cancelled
  p.Controle<QComboBox>("cbOffline")->setCurrentIndex(2);
  p.Clicar("btnPesquisar");
  EXPECT_EQ(p.Linhas("GridNotas"), 4);
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceCanceladas"), "1");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceOffline"), "0");
  // a period without notes: empty lists, zero totals
  p.Controle<QDateEdit>("dtpDataIni")->setDate(QDate(2027, 1, 1));
  p.Controle<QDateEdit>("dtpDataFim")->setDate(QDate(2027, 1, 2));
  p.Clicar("btnPesquisar");
  EXPECT_EQ(p.Linhas("GridNotas"), 0);
  EXPECT_EQ(p.Linhas("DBGridForPag"), 0);
  EXPECT_EQ(p.Linhas("GridNotaItens"), 0);
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfce") + p.Rotulo("lblValorTotalNfceCanceladas"), "00,00");
  // the number filter
  p.Controle<QDateEdit>("dtpDataIni")->setDate(QDate(2026, 12, 1));
  p.Controle<QDateEdit>("dtpDataFim")->setDate(QDate(2026, 12, 5));
  p.Controle<QComboBox>("cbOffline")->setCurrentIndex(0);
  p.Controle<QLineEdit>("edtNumeroFiltro")->setText("102");
  p.Clicar("btnPesquisar");
  EXPECT_EQ(p.Linhas("GridNotas"), 2);
  EXPECT_TRUE(p.Dialogos.Transcricao().empty());
}

// A note's number typed into the list and confirmed with Enter moves its payments and items; an
// item's price confirmed with Down recomputes its total; only the allowed cells edit.
// A discount or an addition stored among the payment rows is no form of payment; an item shows
// the ICMS code of the issuer's regime alone (CSOSN under the Simples Nacional, CST otherwise).
// The list shows at once; the settlements still open are tried beside the open window (here
// one that waits as a silent authority would), their steps shown under the list, and the list
// follows once they end, on the row the user chose meanwhile. Closing the panel asks a round
// still running to stop.
// A sent NFC-e the shop is told to cancel (an earlier document of a sale sent again with other
// facts) reads "A cancelar" in red, never the green mark of a sale that is done; once cancelled
// it is an ordinary cancelled row.
TEST(JanelaPainel, NotaACancelarSemMarcaVerde) {
  Painel p;
  ASSERT_EQ(p.Celula("GridNotas", 4, 1), "101");
  ASSERT_EQ(p.Celula("GridNotas", 4, 2), "✓");
  QAbstractItemModel* m = p.Grade("GridNotas")->model();
  const auto cor = [&] { return m->data(m->index(4, 2), Qt::ForegroundRole).value<QColor>(); };
  EXPECT_EQ(cor(), QColor(Qt::darkGreen));
  p.B.Sql(std::string("UPDATE nota SET RETORNO = '") + kRetornoACancelar +
          "a venda P1 foi enviada de novo com outro conteúdo' WHERE ID = 1");
  p.Clicar("btnPesquisar");
  EXPECT_EQ(p.Celula("GridNotas", 4, 2), "A cancelar");
  EXPECT_EQ(cor(), QColor(Qt::red));
  p.B.Sql("UPDATE nota SET CANCELADA = 1, PROTOCOLO_CANCELAMENTO = 'PC1' WHERE ID = 1");
  p.Clicar("btnPesquisar");
  EXPECT_EQ(p.Celula("GridNotas", 4, 2), "✓");
  EXPECT_TRUE(p.Dialogos.Transcricao().empty());
}

// The round's last words and the rows say one thing at every step: after the round, after a
// note is held for the shop's answer ("Aguarda a loja") and after the shop's "Sim" (the note
// "Sem valor"), each read from the store as the list is read again after the click.
TEST(JanelaPainel, RotuloDaRegularizacaoSegueAsLinhas) {
  Painel p;
  p.Regularizar = [&p](const auto& progresso, const std::atomic<bool>&) {
    TSqlConexao conexao(p.B.Arquivo);
    TProgressoRegularizacao fim;
    fim.Completa = true;
    fim.Texto = TextoDaRegularizacaoCompleta(conexao);
    progresso(fim);
    return fim.Texto;
  };
  ASSERT_TRUE(p.Esperar([&] { return !p.Form->Regularizando() && !p.Rotulo("lblRegularizacao").empty(); }));
  const std::string nenhuma = "Regularização concluída: nenhuma NFC-e a regularizar.";
  EXPECT_EQ(p.Rotulo("lblRegularizacao"), nenhuma);
  struct Passo {
    const char* nome;
    const char* reemissao;  // what the re-issue of note 2 leaves in the store
    const char* status;
    std::string rotulo;
  };
  const Passo passos[] = {
      {"decidir depois", "UPDATE nota SET RECUSA_CSTAT = 539, RETORNO = 'aguarda' WHERE ID = 2",
       "Aguarda a loja",
       "Regularização concluída: A NFC-e 102 aguarda a resposta da loja: selecione-a no painel de "
       "NFC-e e use \"Emitir Offline\" (o Retorno dela diz o que conferir)."},
      {"de outra venda", "UPDATE nota SET OFF_LINE = 0, CANCELADA = 1, RECUSA_CSTAT = NULL, "
                         "CHAVE_CONTINGENCIA = 'CH7', RETORNO = 'sem valor' WHERE ID = 2",
       "Sem valor", nenhuma},
  };
  for (const Passo& passo : passos) {
    SCOPED_TRACE(passo.nome);
    p.Reemitir = [&](const TNotaPainel&) { p.B.Sql(passo.reemissao); };
    p.Selecionar(3);
    ASSERT_EQ(p.Celula("GridNotas", 3, 1), "102");
    p.Dialogos.Acrescentar("panel.reissue-confirm", "Sim");
    p.Clicar("btnEmitirOffline");
    EXPECT_TRUE(p.Dialogos.Falhas().empty());
    EXPECT_EQ(p.Celula("GridNotas", 3, 2), passo.status);
    EXPECT_EQ(p.Rotulo("lblRegularizacao"), passo.rotulo);
  }
}

TEST(JanelaPainel, RegularizacaoDepoisDeAbertoComProgresso) {
  Painel p;
  std::promise<void> liberar;
  std::shared_future<void> liberado = liberar.get_future().share();
  std::atomic<bool> pararVisto{false};
  p.Regularizar = [&p, liberado, &pararVisto](const auto& progresso, const std::atomic<bool>& parar) {
    TProgressoRegularizacao passo;
    passo.Total = 1;
    passo.Texto = "Regularizando a NFC-e 102 (1 de 1)...";
    progresso(passo);
    liberado.wait();
    p.B.Sql("UPDATE nota SET RETORNO = 'regularizada' WHERE ID = 2");
    pararVisto = parar.load();
    return std::string("Regularização concluída: nenhuma NFC-e a regularizar.");
  };
  // Shown with its list before anything was settled.
  ASSERT_EQ(p.Linhas("GridNotas"), 5);
  EXPECT_EQ(p.Celula("GridNotas", 3, 3), "Motivo:  [Rejeição]");
  ASSERT_TRUE(p.Esperar([&] { return p.Rotulo("lblRegularizacao") == "Regularizando a NFC-e 102 (1 de 1)..."; }))
      << p.Rotulo("lblRegularizacao");
  EXPECT_TRUE(p.Form->Regularizando());
  // Usable meanwhile: a row is chosen, its payments shown; what would reach the authority
  // waits for the round's end, saying so.
  p.Selecionar(3);
  EXPECT_EQ(p.Linhas("DBGridForPag"), 3);
  p.Dialogos.Acrescentar("panel.settling", "OK");
  p.Clicar("btnEmitirOffline");
  EXPECT_TRUE(p.Chamadas.empty());
  liberar.set_value();
  ASSERT_TRUE(p.Esperar([&] { return !p.Form->Regularizando(); }));
  EXPECT_EQ(p.Rotulo("lblRegularizacao"), "Regularização concluída: nenhuma NFC-e a regularizar.");
  EXPECT_EQ(p.Celula("GridNotas", 3, 3), "regularizada");
  EXPECT_EQ(p.Grade("GridNotas")->currentIndex().row(), 3);
  EXPECT_FALSE(pararVisto);

  // A round still running when the panel closes is asked to stop, and the close waits for it.
  Painel q;
  std::atomic<bool> emCurso{false};
  q.Regularizar = [&emCurso](const auto&, const std::atomic<bool>& parar) {
    emCurso = true;
    while (!parar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::string("Regularização interrompida.");
  };
  ASSERT_TRUE(q.Esperar([&] { return emCurso.load(); }));
  q.Form.reset();
}

TEST(JanelaPainel, PagamentosSemAjustesEItensPeloRegime) {
  for (const int crt : {-1, 0, 1, 2}) {
    SCOPED_TRACE(crt);
    Painel p(true, crt);
    p.B.Sql("INSERT INTO forpag (NUMERO, FORMA, PAGO, NOME, BANDEIRA_CARTAO, NUMNF, ID_NF) VALUES "
            "('P2', 'DE', 1.5, 'FULANO', '', '102', '2'), ('P2', 'AC ', 0.5, 'FULANO', '', '102', '2')");
    p.Clicar("btnPesquisar");
    p.Selecionar(3);
    ASSERT_EQ(p.Linhas("DBGridForPag"), 3);
    for (int l = 0; l < 3; ++l)
      for (const char* ajuste : {"Desconto", "Acréscimo"}) EXPECT_NE(p.Celula("DBGridForPag", l, 1), ajuste);
    QTableView* itens = p.Grade("GridNotaItens");
    ASSERT_EQ(itens->model()->headerData(7, Qt::Horizontal).toString().toStdString(), "CST ICMS");
    ASSERT_EQ(itens->model()->headerData(9, Qt::Horizontal).toString().toStdString(), "CSOSN");
    EXPECT_EQ(itens->isColumnHidden(7), crt == 0);
    EXPECT_EQ(itens->isColumnHidden(9), crt == 1 || crt == 2);
  }
}

TEST(JanelaPainel, CorrecoesDigitadasNasGrades) {
  Painel p;
  QAbstractItemModel* notas = p.Grade("GridNotas")->model();
  EXPECT_FALSE(notas->flags(notas->index(3, 3)) & Qt::ItemIsEditable);
  EXPECT_TRUE(notas->flags(notas->index(3, 1)) & Qt::ItemIsEditable);
  p.Editar("GridNotas", 3, 1, "150", Qt::Key_Return);
  EXPECT_EQ(p.B.Sql("SELECT NUMNF FROM nota WHERE ID = 2"), "150");
  EXPECT_EQ(p.B.Sql("SELECT COUNT(*) FROM forpag WHERE ID_NF = '2' AND NUMNF = '150'"), "3");
  EXPECT_EQ(p.B.Sql("SELECT NUMNF FROM notaItens WHERE ID = 20"), "150");
  EXPECT_EQ(p.B.Sql("SELECT NUMNF FROM nota WHERE ID = 5"), "102");
  EXPECT_EQ(p.Celula("GridNotas", 3, 1), "150");
  EXPECT_EQ(p.Linhas("DBGridForPag"), 3);  // the payments under the new number

  p.Selecionar(3);
  QAbstractItemModel* itens = p.Grade("GridNotaItens")->model();
  EXPECT_FALSE(itens->flags(itens->index(0, 1)) & Qt::ItemIsEditable);  // description
  EXPECT_FALSE(itens->flags(itens->index(0, 4)) & Qt::ItemIsEditable);  // total
  p.Editar("GridNotaItens", 0, 2, "12,50", Qt::Key_Down);
  EXPECT_EQ(p.B.Sql("SELECT PR_UNIT, QTDE, PRECO FROM notaItens WHERE ID = 20"), "12.5|2|25");
  EXPECT_EQ(p.Celula("GridNotaItens", 0, 4), "25,00");
  p.Editar("GridNotaItens", 0, 3, "3", Qt::Key_Up);
  EXPECT_EQ(p.B.Sql("SELECT PRECO FROM notaItens WHERE ID = 20"), "37.5");
  p.Editar("GridNotaItens", 0, 6, "5405", Qt::Key_Return);
  EXPECT_EQ(p.B.Sql("SELECT CFOPEST FROM notaItens WHERE ID = 20"), "5405");
  // letters as a price are not taken
  p.Editar("GridNotaItens", 0, 2, "abc", Qt::Key_Return);
  EXPECT_EQ(p.B.Sql("SELECT PR_UNIT FROM notaItens WHERE ID = 20"), "12.5");

  // a store that refuses the renumbering: told, and nothing moved
  p.B.Sql("CREATE TRIGGER recusa BEFORE UPDATE ON forpag BEGIN SELECT RAISE(ABORT, 'pagamentos "
          "travados'); END;");
  p.Dialogos.Acrescentar("panel.renumber-failed", "OK");
  p.Editar("GridNotas", 4, 1, "160", Qt::Key_Return);
  EXPECT_EQ(p.B.Sql("SELECT NUMNF FROM nota WHERE ID = 1"), "101");
  EXPECT_EQ(p.Celula("GridNotas", 4, 1), "101");
  ASSERT_EQ(p.Dialogos.Transcricao().size(), 1u);
  EXPECT_NE(p.Textos()[0].find("pagamentos travados"), std::string::npos) << p.Textos()[0];
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

// "Emitir Offline" on a number to void asks before voiding it; on one only shared files name ("A
// inutilizar, a confirmar"), which that road never voids, it asks to look at what is known of it
// and offers no voiding. Either question answered "Não" does nothing.
TEST(JanelaPainel, NumeroAInutilizarPerguntaOQueEmitirOfflineFaz) {
  const struct {
    const char* retorno;
    const char* pergunta;
  } casos[] = {
      {"Número 102 a inutilizar: a NFC-e foi recusada antes do envio.",
       "O número 102 não é usado por nenhuma NFC-e (a venda dele foi recusada pela SEFAZ depois que "
       "a numeração passou dele). Deseja inutilizá-lo na SEFAZ agora?"},
      {"Número 102 a inutilizar, a confirmar: o registro e o arquivo de numeração dizem que uma "
       "execução interrompida da identidade a1b2 o reservou.",
       "O número 102 está a inutilizar, a confirmar: \"Emitir Offline\" não o inutiliza, só confere "
       "o que se sabe dele (na SEFAZ, quando ele é de outro caixa). Deseja conferi-lo agora?"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.retorno);
    Painel p;
    p.B.Sql("UPDATE nota SET OFF_LINE = '0', CANCELADA = " + std::to_string(kNotaAInutilizar) +
            ", RETORNO = '" + caso.retorno + "' WHERE ID = 2");
    p.Reemitir = [](const TNotaPainel&) { ADD_FAILURE() << "Emitir Offline sem a resposta da loja"; };
    p.Clicar("btnPesquisar");
    p.Selecionar(3);
    ASSERT_EQ(p.Celula("GridNotas", 3, 1), "102");
    p.Dialogos.Acrescentar("panel.void-confirm", "Nao");
    p.Clicar("btnEmitirOffline");
    EXPECT_EQ(p.Textos(), std::vector<std::string>{caso.pergunta});
    EXPECT_TRUE(p.Dialogos.Falhas().empty());
  }
}

TEST(JanelaPainel, EmissaoOfflineECancelamentoComSuasGuardas) {
  Painel p;
  // sent note: nothing to re-issue; pending note: asked, and a failure shown with its prefix
  p.Selecionar(0);
  p.Dialogos.Acrescentar("panel.already-issued", "OK");
  p.Clicar("btnEmitirOffline");
  p.Selecionar(3);
  p.Dialogos.Acrescentar("panel.reissue-confirm", "Nao");
  p.Clicar("btnEmitirOffline");
  p.Reemitir = [](const TNotaPainel&) { throw EZeltException("Erro ao emitir a NFCe offline! x"); };
  p.Dialogos.Acrescentar("panel.reissue-confirm", "Sim");
  p.Dialogos.Acrescentar("panel.reissue-failed", "OK");
  p.Clicar("btnEmitirOffline");
  // success: the note is shown sent where it was, and counted so
  p.Reemitir = [&](const TNotaPainel& n) {
    p.B.Sql("UPDATE nota SET OFF_LINE = 0, RETORNO = 'Operacao efetuada com sucesso' WHERE ID = " +
            std::to_string(n.ID));
  };
  p.Dialogos.Acrescentar("panel.reissue-confirm", "Sim");
  p.Clicar("btnEmitirOffline");
  EXPECT_EQ(p.Grade("GridNotas")->currentIndex().row(), 3);
  EXPECT_EQ(p.Celula("GridNotas", 3, 2), "✓");
  EXPECT_EQ(p.Celula("GridNotas", 3, 3), "Operação efetuada com sucesso!");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceOffline"), "0");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfce") + " " + p.Rotulo("lblValorTotalNfce"), "3 35,75");
  EXPECT_EQ(p.Textos(), (std::vector<std::string>{
                            "NFCe já foi emitida!", "Deseja efetuar a emissão da NFCe 102?",
                            "Deseja efetuar a emissão da NFCe 102?",
                            "Falha na emissão da NFCe: Erro ao emitir a NFCe offline! x",
                            "Deseja efetuar a emissão da NFCe 102?"}));
  EXPECT_EQ(p.Chamadas, (std::vector<std::string>{"Reemitir 2", "Reemitir 2"}));

  // cancellation: refused for a pending, a denied and a cancelled note before any question
  p.B.Sql("UPDATE nota SET OFF_LINE = 1 WHERE ID = 2");
  p.Clicar("btnPesquisar");
  p.Chamadas.clear();
  struct Caso {
    int linha;
    std::vector<TRespostaRoteiro> roteiro;
    std::vector<std::string> textos;
    std::vector<std::string> chamadas;
  };
  const std::string pergunta = "Deseja emitir o cancelamento da NFCe 101?";
  const std::string curta = "A justificativa do cancelamento deve conter pelo menos 15 caracteres.";
  const Caso casos[] = {
      {3, {{"panel.offline-cancel", "OK"}}, {"NFCe offline não pode ser cancelada!"}, {}},
      {2, {{"panel.already-cancelled", "OK"}}, {"NFCe já está cancelada!"}, {}},
      {0, {{"panel.denied-cancel", "OK"}}, {"NFCe denegada não pode ser cancelada!"}, {}},
      {4, {{"panel.cancel-confirm", "Nao"}}, {pergunta}, {}},
      {4,
       {{"panel.cancel-confirm", "Sim"}, {"panel.cancel-reason", "Cancelar"}},
       {pergunta, "Evento: Cancelamento | Justificativa do Cancelamento:"},
       {}},
      {4,
       {{"panel.cancel-confirm", "Sim"},
        {"panel.cancel-reason", "OK:  14 caracteres  "},
        {"panel.reason-short", "OK"}},
       {pergunta, "Evento: Cancelamento | Justificativa do Cancelamento:", curta},
       {}},
      {4,
       {{"panel.cancel-confirm", "Sim"},
        {"panel.cancel-reason", "OK:cliente desistiu"},
        {"panel.cancel-ok", "OK"}},
       {pergunta, "Evento: Cancelamento | Justificativa do Cancelamento:",
        "Cancelamento efetuado com sucesso!"},
       {"Cancelar CH1-nfe.xml cliente desistiu"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.linha);
    p.Dialogos = TDialogosRoteiro(k.roteiro);
    p.Chamadas.clear();
    p.Selecionar(k.linha);
    p.Clicar("btnEmitirCancelamento");
    std::vector<std::string> textos = p.Textos();
    for (std::string& t : textos) t = t.substr(0, t.find('\n'));
    EXPECT_EQ(textos, k.textos);
    EXPECT_EQ(p.Chamadas, k.chamadas);
    EXPECT_TRUE(p.Dialogos.Falhas().empty());
  }
  // the cancellation raises: shown with its prefix
  p.Cancelar = []() -> bool { throw EZeltException("Rejeição: prazo de cancelamento superior"); };
  p.Dialogos = TDialogosRoteiro({{"panel.cancel-confirm", "Sim"},
                                 {"panel.cancel-reason", "OK:cliente desistiu da compra"},
                                 {"panel.cancel-failed", "OK"}});
  p.Selecionar(4);
  p.Clicar("btnEmitirCancelamento");
  EXPECT_EQ(p.Textos().back(), "Falha ao cancelar a NFCe: Rejeição: prazo de cancelamento superior");
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

// A cancellation from the panel shows at once, without "Pesquisar": the row is marked
// cancelled with its cancellation protocol and the totals move the note's value.
TEST(JanelaPainel, CancelamentoApareceNaLinhaENosTotais) {
  Painel p;
  p.Cancelar = [&p] {
    p.B.Sql("UPDATE nota SET CANCELADA = 1, PROTOCOLO_CANCELAMENTO = 'PC1' WHERE ID = 1");
    return true;
  };
  p.Dialogos = TDialogosRoteiro({{"panel.cancel-confirm", "Sim"},
                                 {"panel.cancel-reason", "OK:cliente desistiu da compra"},
                                 {"panel.cancel-ok", "OK"}});
  p.Selecionar(4);  // note 1, 10,50, sent
  p.Clicar("btnEmitirCancelamento");
  ASSERT_EQ(p.Chamadas,
            std::vector<std::string>{"Cancelar CH1-nfe.xml cliente desistiu da compra"});
  ASSERT_EQ(p.Linhas("GridNotas"), 5);
  EXPECT_EQ(p.Celula("GridNotas", 4, 5), "PC1");
  QAbstractItemModel* m = p.Grade("GridNotas")->model();
  EXPECT_EQ(m->data(m->index(4, 3), Qt::BackgroundRole).value<QColor>(), QColor(250, 212, 212));
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfce") + " " + p.Rotulo("lblValorTotalNfce"), "1 5,00");
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfceCanceladas") + " " + p.Rotulo("lblValorTotalNfceCanceladas"),
            "2 1.010,50");
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

// Every text of the three grids fits its column: keys, descriptions and the authority's answers
// are not cut, also after a search brings other rows.
TEST(JanelaPainel, ColunasNaLarguraDosTextos) {
  Painel p;
  const auto conferir = [&p](const char* nome) {
    SCOPED_TRACE(nome);
    QTableView* g = p.Grade(nome);
    QAbstractItemModel* m = g->model();
    for (int l = 0; l < m->rowCount(); ++l)
      for (int c = 0; c < m->columnCount(); ++c) {
        const QString texto = m->data(m->index(l, c)).toString();
        EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(texto))
            << l << "," << c << " " << texto.toStdString();
      }
  };
  conferir("GridNotas");
  p.B.Sql("UPDATE nota SET RETORNO = 'Rejeição: Duplicidade de NF-e com diferença na Chave de "
          "Acesso [chNFe: 35261212345678000195650010000001011000001010]' WHERE ID = 1");
  p.B.Sql("UPDATE notaItens SET DESCRICAO = 'ARROZ AGULHINHA TIPO 1 LONGO FINO PACOTE 5 KG' "
          "WHERE ID = 10");
  p.Clicar("btnPesquisar");
  p.Selecionar(4);
  ASSERT_EQ(p.Linhas("GridNotaItens"), 1);
  for (const char* grade : {"GridNotas", "DBGridForPag", "GridNotaItens"}) conferir(grade);
}

// Deleting takes the note with its own payments and items (by ID), leaves another note of the
// same number whole, and rolls everything back when the store refuses a part.
TEST(JanelaPainel, ExclusaoPelaIdentidadeEDesfeitaNaFalha) {
  Painel p;
  p.Selecionar(3);  // note 2, number 102 (note 5 has it too)
  p.Dialogos.Acrescentar("panel.delete-confirm", "Nao");
  p.Dialogos.Acrescentar("panel.delete-aborted", "OK");
  p.Clicar("btnExcluirVenda");
  p.B.Sql("CREATE TRIGGER recusa BEFORE DELETE ON forpag BEGIN SELECT RAISE(ABORT, 'forpag "
          "travada'); END;");
  p.Dialogos.Acrescentar("panel.delete-confirm", "Sim");
  p.Dialogos.Acrescentar("panel.delete-failed", "OK");
  p.Clicar("btnExcluirVenda");
  EXPECT_EQ(p.B.Sql("SELECT (SELECT COUNT(*) FROM nota) || '/' || (SELECT COUNT(*) FROM forpag) "
                    "|| '/' || (SELECT COUNT(*) FROM notaItens)"),
            "6/5/3");
  p.B.Sql("DROP TRIGGER recusa");
  p.Dialogos.Acrescentar("panel.delete-confirm", "Sim");
  p.Dialogos.Acrescentar("panel.delete-ok", "OK");
  p.Clicar("btnExcluirVenda");
  EXPECT_EQ(p.B.Sql("SELECT ID FROM nota WHERE NUMNF = '102'"), "5");
  EXPECT_EQ(p.B.Sql("SELECT ID_NF FROM forpag WHERE NUMNF = '102'"), "5");
  EXPECT_EQ(p.B.Sql("SELECT ID_NF FROM notaItens WHERE NUMNF = '102'"), "5");
  EXPECT_EQ(p.Linhas("GridNotas"), 4);
  const auto textos = p.Textos();
  ASSERT_EQ(textos.size(), 6u);
  EXPECT_EQ(textos[0], "Deseja realmente excluir a NFCe 102?");
  EXPECT_EQ(textos[1], "Exclusão cancelada.");
  EXPECT_EQ(textos[3].rfind("Erro ao excluir venda: ", 0), 0u) << textos[3];
  EXPECT_NE(textos[3].find("forpag travada"), std::string::npos) << textos[3];
  EXPECT_EQ(textos[5], "NFCe excluída com sucesso!");
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

// "Excluir Venda" keeps every note whose document the authority must still receive or settle,
// saying why before it asks anything: a contingency document not yet transmitted (the customer
// holds its receipt), an online one sent without a final answer, an online number still to
// be settled, a number to void; also when only the ledger knows the number open. The note and
// its children stay; once transmitted and authorized, it may go.
TEST(JanelaPainel, ExclusaoRecusadaDeNotaQueAindaVaiASefaz) {
  Painel p;
  const std::string contingencia = "35261212345678000195650010000001029000000224";
  const std::string online = "35261212345678000195650010000001021000000225";
  struct Caso {
    const char* nome;
    std::string sql;   // note 2 (number 102) made so
    const char* motivo;
  };
  const Caso casos[] = {
      {"contingência pendente", "UPDATE nota SET OFF_LINE = 1, CANCELADA = 0, CHAVE_ACESSO = '" + contingencia + "'",
       "ela foi emitida em contingência e o cupom do cliente já traz a chave dela"},
      {"online sem resposta", "UPDATE nota SET OFF_LINE = 1, CANCELADA = 0, CHAVE_ACESSO = '" + online + "'",
       "ela foi enviada à SEFAZ e aguarda o resultado"},
      {"a regularizar", "UPDATE nota SET OFF_LINE = 0, CANCELADA = 3, CHAVE_ACESSO = '" + online + "'",
       "ainda deve ser regularizada"},
      {"a inutilizar", "UPDATE nota SET OFF_LINE = 0, CANCELADA = 4, CHAVE_ACESSO = '" + online + "'",
       "deve ser inutilizado na SEFAZ"},
      {"aberta só no livro",
       "UPDATE nota SET OFF_LINE = 0, CANCELADA = 0, CHAVE_ACESSO = '" + contingencia + "'; "
       "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, "
       "NNF, CHAVE, ESTADO) VALUES ('12345678000195', 65, 1, 2, 102, '" + contingencia + "', 'contingencia')",
       "ainda não foi transmitida à SEFAZ"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    p.B.Sql(k.sql);
    p.Clicar("btnPesquisar");
    p.Selecionar(3);
    p.Dialogos = TDialogosRoteiro();
    p.Dialogos.Acrescentar("panel.delete-refused", "OK");
    p.Clicar("btnExcluirVenda");
    ASSERT_EQ(p.Dialogos.Ids(), std::vector<std::string>{"panel.delete-refused"});
    const std::string texto = p.Textos()[0];
    EXPECT_EQ(texto.rfind("A NFCe 102 não pode ser excluída: ", 0), 0u) << texto;
    EXPECT_NE(texto.find(k.motivo), std::string::npos) << texto;
    EXPECT_EQ(p.B.Sql("SELECT (SELECT COUNT(*) FROM nota WHERE ID = 2) || '/' || (SELECT COUNT(*) "
                      "FROM forpag WHERE ID_NF = '2') || '/' || (SELECT COUNT(*) FROM notaItens "
                      "WHERE ID_NF = '2')"),
              "1/3/1");
    EXPECT_TRUE(p.Dialogos.Falhas().empty());
  }
  // Refused also when the list is stale: the note as stored now decides.
  std::string recusa;
  p.B.Sql("UPDATE NFCE_LIVRO SET ESTADO = 'autorizado'; UPDATE nota SET OFF_LINE = 1");
  EXPECT_EQ(pExcluiNotaDoPainel(*p.Controlador->FDConnection1(), 2, recusa), 0);
  EXPECT_NE(recusa.find("ainda não foi transmitida"), std::string::npos) << recusa;
  // Transmitted and authorized: deleted as before.
  p.B.Sql("UPDATE nota SET OFF_LINE = 0");
  EXPECT_EQ(pExcluiNotaDoPainel(*p.Controlador->FDConnection1(), 2, recusa), 1);
  EXPECT_EQ(recusa, "");
  EXPECT_EQ(p.B.Sql("SELECT COUNT(*) FROM nota WHERE ID = 2"), "0");
}

// Without a connection the panel says so and shows where the store is named; the lists stay
// closed with the design totals; the actions answer an empty list.
TEST(JanelaPainel, SemConexao) {
  Painel p(false);
  ASSERT_EQ(p.Dialogos.Ids(), std::vector<std::string>{"panel.no-store"});
  EXPECT_EQ(p.AcertosPedidos, 0);  // no store, nothing to retry
  auto* paginas = p.Controle<QTabWidget>("pgcPainel");
  EXPECT_EQ(paginas->tabText(paginas->currentIndex()).toStdString(), "Configuração");
  p.Dialogos = TDialogosRoteiro();
  EXPECT_EQ(p.Linhas("GridNotas"), 0);
  EXPECT_EQ(p.Rotulo("lblQtdeTotalNfce") + " " + p.Rotulo("lblValorTotalNfce"), "0 0,00");
  p.Dialogos.Acrescentar("panel.none", "OK");
  p.Dialogos.Acrescentar("panel.none", "OK");
  p.Clicar("btnEmitirOffline");
  p.Clicar("btnEmitirCancelamento");
  p.Clicar("btnExcluirVenda");  // nothing at all
  EXPECT_EQ(p.Textos(), (std::vector<std::string>{"Nenhuma NFCe disponível para emissão!",
                                                  "Nenhuma NFCe disponível para emissão!"}));
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

// The database page: "Salvar Configuração" writes the path as dbconfig.txt's only line;
// "Testar Conexão" opens the file named and lists its notes; a file that is no database is
// told; an empty path is refused; a missing file is told and changes nothing.
TEST(JanelaPainel, PaginaDoBanco) {
  Painel p;
  QLineEdit* caminho = p.Controle<QLineEdit>("edtDBPath");
  const fs::path config = p.B.Pasta / "dbconfig.txt";
  caminho->setText("   ");
  p.Dialogos.Acrescentar("panel.db-path-empty", "OK");
  p.Dialogos.Acrescentar("panel.db-path-empty", "OK");
  p.Clicar("btnSalvarConfiguracao");
  p.Clicar("btnTestarConexao");

  Base outra;
  outra.Sql("DELETE FROM nota WHERE ID <> 2");
  caminho->setText(QString::fromStdString(outra.Arquivo.string()));
  p.Dialogos.Acrescentar("panel.db-saved", "OK");
  p.Clicar("btnSalvarConfiguracao");
  EXPECT_EQ(teste::LerArquivo(config), outra.Arquivo.string() + "\r\n");
  EXPECT_EQ(p.Controlador->vPathBD, outra.Arquivo.string());
  EXPECT_EQ(p.Textos().back(), "Configuração salva em: " + config.string());
  EXPECT_EQ(p.Linhas("GridNotas"), 5);  // saving does not reconnect

  p.Dialogos.Acrescentar("panel.db-ok", "OK");
  p.Clicar("btnTestarConexao");
  EXPECT_EQ(p.Textos().back(), "Conexão realizada com sucesso.");
  EXPECT_EQ(p.Controlador->FDConnection1()->Arquivo(), outra.Arquivo);
  EXPECT_EQ(p.Linhas("GridNotas"), 1);

  const std::string sumiu = (p.B.Pasta / "sumiu.sqlite").string();
  caminho->setText(QString::fromStdString(sumiu));
  p.Dialogos.Acrescentar("panel.db-missing", "OK");
  p.Clicar("btnTestarConexao");
  EXPECT_EQ(p.Textos().back(), "O arquivo " + sumiu + " não existe.");
  EXPECT_EQ(p.Controlador->FDConnection1()->Arquivo(), outra.Arquivo);
  EXPECT_EQ(teste::LerArquivo(config), outra.Arquivo.string() + "\r\n");

  teste::GravarArquivo(p.B.Pasta / "texto.db", "isto não é um banco de dados SQLite, só texto.....");
  caminho->setText(QString::fromStdString((p.B.Pasta / "texto.db").string()));
  p.Dialogos.Acrescentar("panel.db-failed", "OK");
  p.Clicar("btnTestarConexao");
  EXPECT_EQ(p.Textos().back().rfind("Falha ao conectar: ", 0), 0u) << p.Textos().back();
  // no store open any more: nothing is left listed to be edited
  ASSERT_EQ(p.Controlador->FDConnection1(), nullptr);
  EXPECT_EQ(p.Linhas("GridNotas"), 0);

  // "..." puts the chosen file into the path box
  p.Dialogos.Acrescentar("panel.db-file", "OK:/srv/nfce/Base/NFCe.sqlite");
  p.Clicar("btnEscolherBanco");
  EXPECT_EQ(caminho->text().toStdString(), "/srv/nfce/Base/NFCe.sqlite");
  EXPECT_TRUE(p.Dialogos.Falhas().empty());
}

}  // namespace
}  // namespace zelt::nfce
