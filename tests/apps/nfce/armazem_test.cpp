// tests/apps/nfce/armazem_test.cpp
// The local store, judged by the sqlite3 command: a sale becomes one note, every item and every
// payment in one transaction (a refused payment row leaves nothing); cancellations, the
// re-issue update and deletions find rows by identity; the upgrade adds what an older store
// lacks, fills its totals and changes nothing the second time.
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/livro_nfce.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fiscal/model/chave_acesso.hpp"
#include "support/arquivos_temporarios.hpp"
#include "apoio_nfce.hpp"

namespace zelt::nfce {
namespace {

using teste::CriarBase;
using teste::Sqlite;

Currency C(const char* s) { return Currency::FromString(s); }
const TDateTime kHoje = TDateTime::EncodeDateTime(2024, 5, 6, 15, 30, 0);

// A sale whose issue failed: offline, no key; a cancelled item; cash, a VISA credit card, and
// the order discount row.
TMovimento VendaFalhada() {
  TMovimento v;
  v.NumNota = "123";
  v.cNota = 12345678;
  v.NumPedido = "987";
  v.NumCaixa = "2";
  v.Offline = true;
  v.Retorno = "Motivo:  [Rejeição: duplicidade]";
  v.Destinatario.CPFCNPJ = "12345678909";
  v.Destinatario.Nome = "CONSUMIDOR FINAL";
  auto item = [&](const char* desc, const char* qtde, const char* unit, const char* total,
                  bool cancelado) {
    TMovimentoItens& i = v.Det.New().MovimentoItens;
    i.Descricao = desc;
    i.CodigoBarras = "07891000315507";
    i.QtdeAtual = C(qtde);
    i.PrecoUn = C(unit);
    i.PrecoTot = i.ValorSubTotal = C(total);
    i.NCM = "10063021";
    i.CFOP = "5102";
    i.CstICMS = "000";
    i.AliqIcms = C("18");
    i.OrigemMercadoria = 0;
    i.ValorAproxImposto = C("3.50");
    i.Csosn = "0102";
    i.UN = "UN";
    i.CstPis = "01";
    i.Cest = "1234567";
    i.Cancelado = cancelado;
  };
  item("ARROZ 5KG", "1.5", "10.00", "15.00", false);
  item("FEIJAO", "1", "9.90", "9.90", true);
  auto pagamento = [&](const char* sigla, const char* valor, const char* bandeira) {
    TFormaPagto& p = v.FormasPagtos.New();
    p.FormaPagamento = FormaDaSigla(sigla);
    p.SiglaForma = sigla;
    p.ValorPagto = C(valor);
    p.SetBandeiraFromString(bandeira);
  };
  pagamento("CD", "10.00", "");
  pagamento("CI", "4.00", "visa");
  pagamento("DE", "0", "");
  v.FormasPagtos.Desconto = C("1.00");
  v.FormasPagtos.ValorTotalPedido = C("14.00");
  return v;
}

class Armazem : public ::testing::Test {
 protected:
  void SetUp() override {
    CriarBase(FArquivo);
    FConexao = std::make_unique<TSqlConexao>(FArquivo);
  }
  teste::PastaDescartavel FPasta{"zelt_armazem"};
  std::filesystem::path FArquivo = FPasta / "NFCe.sqlite";
  std::unique_ptr<TSqlConexao> FConexao;
};

TEST_F(Armazem, VendaVaiParaAsTresTabelasLigadasPeloID) {
  registrarNFCe(VendaFalhada(), *FConexao, kHoje);
  EXPECT_EQ(Sqlite(FArquivo,
                   "SELECT ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, "
                   "quote(CHAVE_ACESSO), quote(PROTOCOLO_EMISSAO), VALOR_CONTABIL, CANCELADA FROM nota"),
            "1|123|2024-05-06|1|987|12345678|Motivo:  [Rejeição: duplicidade]|''|''|14|0");
  // the cancelled item is stored too; numeric columns keep whole values as integers
  EXPECT_EQ(Sqlite(FArquivo,
                   "SELECT NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NCM, CFOPEST, NRCAIXA, "
                   "xCST_ICMS, ALIQ_ICMS, ORIGEM, VALNAC, VALIMP, ALIQ_IPI, xCSOSN, UNIDADE, "
                   "PIS_COFINS, CEST, NUMNF, ID_NF, typeof(ID_NF) FROM notaItens ORDER BY ID"),
            "987|ARROZ 5KG|07891000315507|1.5|10|15|10063021|5102|2|000|18|0|3.5|3.5|0|"
            "0102|UN|01|1234567|123|1|text\n"
            "987|FEIJAO|07891000315507|1|9.9|9.9|10063021|5102|2|000|18|0|3.5|3.5|0|"
            "0102|UN|01|1234567|123|1|text");
  // "DE" holds the order discount; the brand by name, empty for none
  EXPECT_EQ(Sqlite(FArquivo,
                   "SELECT NUMERO, FORMA, PAGO, CPFCGC, NOME, quote(BANDEIRA_CARTAO), NUMNF, ID_NF "
                   "FROM forpag ORDER BY ROWID"),
            "987|CD|10|12345678909|CONSUMIDOR FINAL|''|123|1\n"
            "987|CI|4|12345678909|CONSUMIDOR FINAL|'visa'|123|1\n"
            "987|DE|1|12345678909|CONSUMIDOR FINAL|''|123|1");

  TMovimento autorizada = VendaFalhada();
  autorizada.Offline = false;
  autorizada.ChaveAcessoNFCE = "35240512345678000190650010000001241123456780";
  autorizada.NumProtocoloNFCE = "135240000000001";
  autorizada.FormasPagtos.Acrescimo = C("2.00");
  autorizada.FormasPagtos[2].SiglaForma = "AC";
  registrarNFCe(autorizada, *FConexao, kHoje);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CHAVE_ACESSO, PROTOCOLO_EMISSAO FROM nota WHERE ID = 2"),
            "0|35240512345678000190650010000001241123456780|135240000000001");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT PAGO FROM forpag WHERE ID_NF = '2' AND FORMA = 'AC'"), "2");
}

TEST_F(Armazem, FalhaNumaTabelaDesfazAsTres) {
  Sqlite(FArquivo,
         "CREATE TRIGGER recusa BEFORE INSERT ON forpag BEGIN SELECT RAISE(ABORT, "
         "'pagamento recusado'); END;");
  try {
    registrarNFCe(VendaFalhada(), *FConexao, kHoje);
    FAIL() << "sem exceção";
  } catch (const EZeltSqlException& e) {
    EXPECT_NE(std::string(e.what()).find("pagamento recusado"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Sqlite(FArquivo, "SELECT (SELECT COUNT(*) FROM nota), (SELECT COUNT(*) FROM notaItens), "
                             "(SELECT COUNT(*) FROM forpag)"),
            "0|0|0");
  EXPECT_FALSE(FConexao->EmTransacao());
  Sqlite(FArquivo, "DROP TRIGGER recusa");
  registrarNFCe(VendaFalhada(), *FConexao, kHoje);  // the connection is usable again
  EXPECT_EQ(Sqlite(FArquivo, "SELECT COUNT(*) FROM forpag"), "3");
}

TEST_F(Armazem, CancelamentoPelaChave) {
  TMovimento v = VendaFalhada();
  v.ChaveAcessoNFCE = "35240512345678000190650010000001231123456780";
  registrarNFCe(v, *FConexao, kHoje);
  EXPECT_EQ(registraCancelamentoNFCe("99999999999999999999999999999999999999999999", "x", "1",
                                     *FConexao),
            0);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT CANCELADA, quote(PROTOCOLO_CANCELAMENTO) FROM nota"), "0|NULL");
  EXPECT_EQ(registraCancelamentoNFCe(v.ChaveAcessoNFCE, "Cancelamento da NFCe por erro na emissão",
                                     "135240000000099", *FConexao),
            1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT CANCELADA, PROTOCOLO_CANCELAMENTO, RETORNO FROM nota"),
            "1|135240000000099|Cancelamento da NFCe por erro na emissão");
  // a store that refuses is reported, not swallowed
  Sqlite(FArquivo,
         "CREATE TRIGGER recusa BEFORE UPDATE ON nota BEGIN SELECT RAISE(ABORT, 'somente leitura'); END;");
  EXPECT_THROW(registraCancelamentoNFCe(v.ChaveAcessoNFCE, "x", "2", *FConexao), EZeltSqlException);
}

// A contingency sale cancelled while its note still waits for its authorization's record (a
// run cut off while it recorded it): the cancellation records the authorization too, so the
// note is sent and cancelled, with both protocols, and no transmission is owed any more; the
// ledger says cancelado. A note already sent keeps its own protocol.
TEST_F(Armazem, CancelamentoDeNotaPendenteRegistraAAutorizacao) {
  TMovimento v = VendaFalhada();
  v.ChaveAcessoNFCE = "35240512345678000195650010000001239112233444";
  registrarNFCe(v, *FConexao, kHoje);
  pLivroRegistra(*FConexao, v.ChaveAcessoNFCE, 2, TEstadoNumero::Contingencia, 1, "");
  ASSERT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, quote(PROTOCOLO_EMISSAO) FROM nota"), "1|''");
  EXPECT_EQ(registraCancelamentoNFCe(v.ChaveAcessoNFCE, "Cancelamento da NFCe por erro na emissão",
                                     "135240000000099", *FConexao, "135240000000042"),
            1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO "
                             "FROM nota"),
            "0|1|135240000000042|135240000000099");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ESTADO FROM NFCE_LIVRO"), "cancelado");
  Sqlite(FArquivo, "UPDATE nota SET PROTOCOLO_EMISSAO = '135240000000001'");
  registraCancelamentoNFCe(v.ChaveAcessoNFCE, "x", "135240000000099", *FConexao, "135240000000042");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT PROTOCOLO_EMISSAO FROM nota"), "135240000000001");
}

// The online number of a sale settled as cancelled by someone else (not by its substitution)
// is cancelado in the ledger, whatever the protocols say; one cancelled by substitution
// substituido.
TEST_F(Armazem, NumeroCanceladoPorOutroNaoESubstituido) {
  pGaranteLivro(*FConexao);
  for (const bool porOutro : {true, false}) {
    SCOPED_TRACE(porOutro ? "cancelada por outro" : "cancelada por substituição");
    Sqlite(FArquivo, "DELETE FROM nota; DELETE FROM NFCE_LIVRO");
    TNotaSubstituida n = NotaDoNumeroOnline("35240512345678000195650010000001231112233449", "987");
    pLivroRegistra(*FConexao, n.CHAVE_ACESSO, 2, TEstadoNumero::ARegularizar, 0, "");
    n.CANCELADA = 1;
    n.PROTOCOLO_EMISSAO = "135240000000011";
    n.PROTOCOLO_CANCELAMENTO = "135240000000012";
    n.CanceladaPorOutro = porOutro;
    registrarNotaSubstituida(n, *FConexao, kHoje);
    EXPECT_EQ(Sqlite(FArquivo, "SELECT ESTADO FROM NFCE_LIVRO"), porOutro ? "cancelado" : "substituido");
  }
}

void Forma(TFormaPagto& p, const char* sigla) {
  p.SiglaForma = sigla;
  p.FormaPagamento = FormaDaSigla(sigla);
}
void MaisUmItem(TMovimento& v) {
  TMovimentoItens& i = v.Det.New().MovimentoItens;
  i.CodigoBarras = "7896000000017";
  i.QtdeAtual = C("3");
}

// The identity of a sale sent again by its sales system: every fact it carries (sale number,
// total, consumer, forms and amounts of payment, items' codes and quantities), in any order;
// only a note holding a document that is not cancelled counts.
TEST_F(Armazem, VendaJaRegistradaPelaIdentidade) {
  const auto gravar = [&](const std::function<void(TMovimento&)>& ajuste) {
    TMovimento v = VendaFalhada();
    v.Offline = false;
    v.ChaveAcessoNFCE = "35240512345678000190650010000001231123456780";
    v.NumProtocoloNFCE = "135240000000001";
    ajuste(v);
    registrarNFCe(v, *FConexao, kHoje);
  };
  struct Caso {
    const char* nome;
    std::function<void(TMovimento&)> gravada;  // the note in the store
    std::function<void(TMovimento&)> nova;     // the sale sent again
    const char* achada;  // "" none; else "autorizada", "pendente", "denegada"
  };
  const auto nada = [](TMovimento&) {};
  const Caso casos[] = {
      {"a mesma venda", nada, nada, "autorizada"},
      {"pendente em contingência", [](TMovimento& v) { v.Offline = true; v.NumProtocoloNFCE.clear(); }, nada,
       "pendente"},
      {"denegada", [](TMovimento& v) { v.Denegada = true; }, nada, "denegada"},
      {"outro número de venda", nada, [](TMovimento& v) { v.NumPedido = "988"; }, ""},
      {"outro total", nada, [](TMovimento& v) { v.FormasPagtos.ValorTotalPedido = C("14.01"); }, ""},
      {"outra quantidade", nada, [](TMovimento& v) { v.Det[0].MovimentoItens.QtdeAtual = C("2"); }, ""},
      {"um item a mais", nada, [](TMovimento& v) { v.Det.New().MovimentoItens.CodigoBarras = "1"; }, ""},
      {"um item a menos", [](TMovimento& v) { v.Det.New().MovimentoItens.CodigoBarras = "1"; }, nada, ""},
      {"falhada sem documento", [](TMovimento& v) { v.ChaveAcessoNFCE.clear(); }, nada, ""},
      // a note taken back from its document holds the items not cancelled
      {"nota do documento, sem o item cancelado",
       [](TMovimento& v) {
         const TMovimentoItens primeiro = v.Det[0].MovimentoItens;
         v.Det.Clear();
         v.Det.New().MovimentoItens = primeiro;
       },
       nada, "autorizada"},
      // a sales system put back numbers again: the same number and total on another basket
      {"outro item, mesmo total", nada,
       [](TMovimento& v) { v.Det[0].MovimentoItens.CodigoBarras = "7896000000017"; }, ""},
      // ... or the same basket and total for another customer, or paid otherwise
      {"um CPF que a nota não tem", [](TMovimento& v) { v.Destinatario.CPFCNPJ.clear(); }, nada, ""},
      {"outro CPF", nada, [](TMovimento& v) { v.Destinatario.CPFCNPJ = "98765432100"; }, ""},
      {"um CNPJ", nada, [](TMovimento& v) { v.Destinatario.CPFCNPJ = "11222333000181"; }, ""},
      {"débito onde foi dinheiro", nada, [](TMovimento& v) { Forma(v.FormasPagtos[0], "CA"); }, ""},
      {"outra divisão entre as formas", nada,
       [](TMovimento& v) {
         v.FormasPagtos[0].ValorPagto = C("9.00");
         v.FormasPagtos[1].ValorPagto = C("5.00");
       },
       ""},
      // the same sale: the CPF as the sales table writes it, items and payments in another order,
      // a code the table pads with blanks, another code of the same form of payment
      {"o CPF com pontuação", nada, [](TMovimento& v) { v.Destinatario.CPFCNPJ = "123.456.789-09"; },
       "autorizada"},
      {"os itens em outra ordem", [](TMovimento& v) { MaisUmItem(v); },
       [](TMovimento& v) {
         MaisUmItem(v);
         teste::Inverter(v.Det);
       },
       "autorizada"},
      {"os pagamentos em outra ordem", nada, [](TMovimento& v) { teste::Inverter(v.FormasPagtos); }, "autorizada"},
      {"o código com brancos", nada,
       [](TMovimento& v) { v.Det[0].MovimentoItens.CodigoBarras = "07891000315507   "; }, "autorizada"},
      {"CM onde foi CI", nada, [](TMovimento& v) { Forma(v.FormasPagtos[1], "CM"); }, "autorizada"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Sqlite(FArquivo, "DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag;");
    gravar(k.gravada);
    TMovimento nova = VendaFalhada();
    k.nova(nova);
    const std::optional<TNotaDaVenda> n = fNotaDaVenda(nova, *FConexao);
    ASSERT_EQ(n.has_value(), *k.achada != '\0');
    if (!n) continue;
    EXPECT_EQ(n->NUMNF, "123");
    EXPECT_EQ(n->CHAVE_ACESSO, "35240512345678000190650010000001231123456780");
    EXPECT_EQ(n->Pendente, std::string(k.achada) == "pendente");
    EXPECT_EQ(n->Denegada, std::string(k.achada) == "denegada");
  }
  // The ledger naming the sale makes no other basket its own: the number alone says nothing.
  Sqlite(FArquivo, "DELETE FROM nota; DELETE FROM notaItens; DELETE FROM forpag;");
  gravar(nada);
  pGaranteLivro(*FConexao);
  std::string chaveDoLivro = "3524051234567800019565001000000123112345678";
  int digito = 0;
  ASSERT_TRUE(DigitoDaChaveDeAcesso(chaveDoLivro, digito));
  chaveDoLivro += static_cast<char>('0' + digito);
  const std::string id = Sqlite(FArquivo, "SELECT ID FROM nota");
  pLivroRegistra(*FConexao, chaveDoLivro, 2, TEstadoNumero::Autorizado, std::stoll(id), "x");
  pLivroIdentifica(*FConexao, chaveDoLivro, "987", "c1");
  TMovimento outra = VendaFalhada();
  outra.Det[0].MovimentoItens.CodigoBarras = "7896000000017";
  EXPECT_FALSE(fNotaDaVenda(outra, *FConexao).has_value());
  EXPECT_TRUE(fNotaDaVenda(VendaFalhada(), *FConexao).has_value());
  Sqlite(FArquivo, "DROP TABLE NFCE_LIVRO;");
  // a cancelled note is no longer the sale's document
  registraCancelamentoNFCe("35240512345678000190650010000001231123456780", "x", "1", *FConexao);
  EXPECT_FALSE(fNotaDaVenda(VendaFalhada(), *FConexao).has_value());
}

// Where a sale stands: denied on its own state; a note recorded before its send becomes pending
// with its document's key, denied or authorized.
TEST_F(Armazem, SituacaoDaNotaDepoisDoEnvio) {
  TMovimento v = VendaFalhada();
  v.Offline = false;
  v.Denegada = true;
  v.ChaveAcessoNFCE = "35240512345678000190650010000001231123456780";
  v.NumProtocoloNFCE = "135240000000003";
  registrarNFCe(v, *FConexao, kHoje);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CANCELADA, CHAVE_ACESSO, PROTOCOLO_EMISSAO FROM nota"),
            "0|2|35240512345678000190650010000001231123456780|135240000000003");

  TMovimento p = VendaFalhada();
  registrarNFCe(p, *FConexao, kHoje);
  p.ChaveAcessoNFCE = "35240512345678000190650010000001239123456788";
  p.Retorno = "Motivo:  [sem resposta]";
  EXPECT_EQ(pAtualizaSituacaoNota(p, 2, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CANCELADA, CHAVE_ACESSO, RETORNO FROM nota WHERE ID = 2"),
            "1|0|35240512345678000190650010000001239123456788|Motivo:  [sem resposta]");
  p.Denegada = true;
  p.NumProtocoloNFCE = "135240000000004";
  EXPECT_EQ(pAtualizaSituacaoNota(p, 2, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO FROM nota WHERE ID = 2"),
            "0|2|135240000000004");
  // a note recorded before its send, authorized afterwards
  p.Denegada = false;
  p.Offline = false;
  p.NumProtocoloNFCE = "135240000000005";
  p.Retorno = "Operação efetuada com sucesso!";
  EXPECT_EQ(pAtualizaSituacaoNota(p, 2, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT OFF_LINE, CANCELADA, PROTOCOLO_EMISSAO, RETORNO FROM nota WHERE ID = 2"),
            "0|0|135240000000005|Operação efetuada com sucesso!");
  // re-issued with another number and cNF: its items and payments go with it, no other note's
  p.NumNota = "124";
  p.cNota = 87654321;
  EXPECT_EQ(pAtualizaSituacaoNota(p, 2, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT NUMNF, CNOTA FROM nota ORDER BY ID"), "123|12345678\n124|87654321");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID_NF, NUMNF, count(*) FROM notaItens GROUP BY ID_NF ORDER BY ID_NF"),
            "1|123|2\n2|124|2");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID_NF, NUMNF, count(*) FROM forpag GROUP BY ID_NF ORDER BY ID_NF"),
            "1|123|3\n2|124|3");
}

// What a note owes follows its sale: sent and awaiting its outcome (an online key) until the
// outcome is recorded; authorized without its proof until the proof is written; a contingency
// or denied note owes nothing of the kind. A printed receipt stays printed. A store without
// the columns is written as before and owes nothing.
TEST_F(Armazem, PendenciasAteOResultadoEAProva) {
  const std::string online = "35240512345678000190650010000001231123456780";
  const std::string protNFe = "<protNFe versao=\"4.00\"><infProt><nProt>135240000000009</nProt>"
                              "</infProt></protNFe>";
  const auto nota = [&](const char* colunas) {
    return Sqlite(FArquivo, std::string("SELECT ") + colunas + " FROM nota WHERE ID = 1");
  };
  TMovimento v = VendaFalhada();
  v.ChaveAcessoNFCE = online;  // recorded before its send
  EXPECT_EQ(registrarNFCe(v, *FConexao, kHoje), 1);
  EXPECT_EQ(nota("OFF_LINE, PENDENCIA, IMPRESSA"), "1|1|0");
  std::vector<TNotaPendente> pendentes = fNotasPendentes(*FConexao);
  ASSERT_EQ(pendentes.size(), 1u);
  EXPECT_EQ(pendentes[0].CHAVE_ACESSO, online);
  EXPECT_TRUE(pendentes[0].OffLine);
  EXPECT_EQ(pendentes[0].PENDENCIA, kAguardandoResultado);
  EXPECT_EQ(pendentes[0].IMPRESSA, 0);

  EXPECT_EQ(pRegistraImpressao(1, *FConexao), 1);
  v.Offline = false;
  v.ProvaPendente = true;
  v.ProtocoloXml = protNFe;
  EXPECT_EQ(pAtualizaSituacaoNota(v, 1, *FConexao), 1);  // Impressa false: stays printed
  EXPECT_EQ(nota("OFF_LINE, PENDENCIA, IMPRESSA, XML_PROTOCOLO"), "0|2|1|" + protNFe);
  EXPECT_EQ(pRegistraProvaGravada(1, *FConexao), 1);
  EXPECT_EQ(nota("PENDENCIA, RETORNO"), "0|Operação efetuada com sucesso! XML autorizado (nfeProc) gravado.");
  EXPECT_TRUE(fNotasPendentes(*FConexao).empty());

  // settled by another run: authorized without its proof, then with it; denied
  const struct {
    bool gravada;
    const char* esperado;
  } casos[] = {{false, "0|2|Operação efetuada com sucesso! XML autorizado (nfeProc) ainda não gravado."},
               {true, "0|0|Operacao efetuada com sucesso"}};
  for (const auto& k : casos) {
    EXPECT_EQ(pRegistraAutorizacaoPendente(1, online, "135240000000009", protNFe, k.gravada, *FConexao), 1);
    EXPECT_EQ(nota("OFF_LINE, PENDENCIA, RETORNO"), k.esperado);
  }
  EXPECT_EQ(pRegistraDenegacaoPendente(1, "135240000000010", "Motivo:  [Uso Denegado]", *FConexao), 1);
  EXPECT_EQ(nota("OFF_LINE, CANCELADA, PENDENCIA, PROTOCOLO_EMISSAO"), "0|2|0|135240000000010");

  // a contingency document pending transmission awaits no outcome
  TMovimento c = VendaFalhada();
  c.ChaveAcessoNFCE = "35240512345678000190650010000001239123456788";
  EXPECT_EQ(PendenciaDaVenda(c), 0);
  c.ChaveAcessoNFCE = online;
  c.Denegada = true;
  EXPECT_EQ(PendenciaDaVenda(c), 0);

  // an older store: written as before, nothing owed
  teste::PastaDescartavel pasta("zelt_armazem");
  const auto legado = pasta / "NFCe.sqlite";
  CriarBase(legado, teste::ScriptLegado());
  TSqlConexao antiga(legado);
  pAdicionaColuna("notaItens", "ID_NF", "TEXT", antiga);
  pAdicionaColuna("forpag", "ID_NF", "TEXT", antiga);
  pAdicionaColuna("notaItens", "NUMNF", "TEXT", antiga);
  pAdicionaColuna("forpag", "NUMNF", "TEXT", antiga);
  pAdicionaColuna("nota", "VALOR_CONTABIL", "NUMERIC(14,2) not null default 0", antiga);
  const std::int64_t id = registrarNFCe(v, antiga, kHoje);
  EXPECT_EQ(pAtualizaSituacaoNota(v, id, antiga), 1);
  EXPECT_EQ(pRegistraImpressao(id, antiga), 0);
  EXPECT_TRUE(fNotasPendentes(antiga).empty());
}

// A note the catch-up could not settle comes back later, each time later (2 minutes doubled
// per try, at most 6 hours); until then it is not in the catch-up's window, so notes that never
// settle do not keep the others out of it: the never-tried come first, then the longest waiting.
TEST_F(Armazem, PendenciasTentadasDeNovoCadaVezMaisTarde) {
  const struct {
    int tentativas;
    long long espera;
  } esperas[] = {{0, 120}, {1, 120}, {2, 240}, {3, 480}, {8, 15360}, {9, 21600}, {40, 21600}};
  for (const auto& e : esperas) EXPECT_EQ(EsperaDaTentativa(e.tentativas), e.espera) << e.tentativas;

  // four notes awaiting their outcome
  for (int i = 0; i < 4; ++i) {
    TMovimento v = VendaFalhada();
    v.ChaveAcessoNFCE = "35240512345678000190650010000001231123456780";
    registrarNFCe(v, *FConexao, kHoje);
  }
  const auto ids = [&](long long agora, int limite) {
    std::string r;
    for (const TNotaPendente& n : fNotasPendentes(*FConexao, limite, agora))
      r += std::to_string(n.ID) + ":" + std::to_string(n.TENTATIVAS) + " ";
    return r;
  };
  const long long t0 = 1'800'000'000;
  EXPECT_EQ(ids(t0, 2), "1:0 2:0 ");
  // the first two tried and not settled: the window moves on to the other two
  EXPECT_EQ(pAdiaPendencia(1, 1, t0, *FConexao), 1);
  EXPECT_EQ(pAdiaPendencia(2, 3, t0, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID, TENTATIVAS, PROXIMA_TENTATIVA - " + std::to_string(t0) +
                                 " FROM nota WHERE ID <= 2"),
            "1|1|120\n2|3|480");
  EXPECT_EQ(ids(t0, 2), "3:0 4:0 ");
  EXPECT_EQ(ids(t0 + 119, 50), "3:0 4:0 ");
  // once due, behind the never-tried, the longest waiting first
  EXPECT_EQ(ids(t0 + 120, 50), "3:0 4:0 1:1 ");
  EXPECT_EQ(ids(t0 + 480, 50), "3:0 4:0 1:1 2:3 ");
  // settled: out of the catch-up whatever its tries
  EXPECT_EQ(pRegistraDenegacaoPendente(1, "135240000000010", "Motivo:  [Uso Denegado]", *FConexao), 1);
  EXPECT_EQ(ids(t0 + 480, 50), "3:0 4:0 2:3 ");
}

// The number a sale's online document went out with before its contingency document took the
// next one, once settled: a note of its own without items or total, added once and brought up
// to date when settled again.
TEST_F(Armazem, NumeroSubstituidoRegistradoUmaVez) {
  TNotaSubstituida n;
  n.NUMNF = "123";
  n.NUMERO = "987";
  n.CNOTA = 11223344;
  n.CHAVE_ACESSO = "35240512345678000190650010000001231112233440";
  n.RETORNO = "NFC-e 123 não consta na SEFAZ: número 123 inutilizado";
  n.PROTOCOLO_CANCELAMENTO = "135240000000010";
  n.CANCELADA = 1;
  n.CHAVE_CONTINGENCIA = "35240512345678000190650010000001249112233440";
  const std::int64_t id = registrarNotaSubstituida(n, *FConexao, kHoje);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT CHAVE_CONTINGENCIA FROM nota"), n.CHAVE_CONTINGENCIA);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, CANCELADA, "
                             "quote(PROTOCOLO_EMISSAO), PROTOCOLO_CANCELAMENTO, VALOR_CONTABIL FROM nota"),
            std::to_string(id) + "|123|2024-05-06|0|987|11223344|1|''|135240000000010|0");
  n.CANCELADA = kNotaDenegada;
  n.PROTOCOLO_EMISSAO = "135240000000011";
  n.PROTOCOLO_CANCELAMENTO.clear();
  EXPECT_EQ(registrarNotaSubstituida(n, *FConexao, kHoje), id);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT count(*), CANCELADA, PROTOCOLO_EMISSAO, quote(PROTOCOLO_CANCELAMENTO) FROM nota"),
            "1|2|135240000000011|''");
  // no sale: it does not pass for one
  EXPECT_FALSE(fNotaDaVenda(VendaFalhada(), *FConexao).has_value());
}

// A pending note's contingency document refused at its transmission: the code, the refused
// document's digest and the text are kept while the note is pending, found by code, and gone
// once the note is authorized; an authorized note takes none.
TEST_F(Armazem, RecusaNaTransmissaoAteAAutorizacao) {
  const std::int64_t id = registrarNFCe(VendaFalhada(), *FConexao, kHoje);
  EXPECT_FALSE(fRecusaNaTransmissao(id, *FConexao).has_value());
  const std::string texto = "NFC-e em contingência recusada pela SEFAZ na transmissão: código 778";
  EXPECT_EQ(pRegistraRecusaNaTransmissao(id, {778, "q1Wk7n3W0tHu2mGgIpKjIzgbMvU=", texto}, *FConexao), 1);
  const std::optional<TRecusaNaTransmissao> r = fRecusaNaTransmissao(id, *FConexao);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->cStat, 778);
  EXPECT_EQ(r->Digest, "q1Wk7n3W0tHu2mGgIpKjIzgbMvU=");
  EXPECT_EQ(r->Texto, texto);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT RETORNO, OFF_LINE FROM nota"), texto + "|1");
  ASSERT_EQ(fNotasRecusadasNaTransmissao(778, *FConexao).size(), 1u);
  EXPECT_EQ(fNotasRecusadasNaTransmissao(778, *FConexao)[0].NUMNF, "123");
  EXPECT_TRUE(fNotasRecusadasNaTransmissao(703, *FConexao).empty());

  TMovimento emitida = VendaFalhada();
  emitida.ChaveAcessoNFCE = "35240512345678000190650010000001239123456780";
  emitida.NumProtocoloNFCE = "135240000000001";
  EXPECT_EQ(pAtualizaNotaEmitida(emitida, id, *FConexao), 1);
  EXPECT_FALSE(fRecusaNaTransmissao(id, *FConexao).has_value());
  EXPECT_EQ(Sqlite(FArquivo, "SELECT quote(RECUSA_CSTAT), quote(RECUSA_DIGEST) FROM nota"), "NULL|NULL");
  EXPECT_EQ(pRegistraRecusaNaTransmissao(id, {778, "x", texto}, *FConexao), 0);
  EXPECT_TRUE(fNotasRecusadasNaTransmissao(778, *FConexao).empty());
}

// The number of a refused sale that no numbering file gets back: its note stays, without items,
// payments or total, as a number to void, counted nowhere.
TEST_F(Armazem, NumeroAInutilizarSemFilhosNemTotal) {
  const std::int64_t id = registrarNFCe(VendaFalhada(), *FConexao, kHoje);
  registrarNFCe(VendaFalhada(), *FConexao, kHoje);  // another note of the same number stays whole
  EXPECT_EQ(pRegistraNumeroAInutilizar(id, "Número 123 a inutilizar", *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT NUMNF, OFF_LINE, CANCELADA, VALOR_CONTABIL, RETORNO, PENDENCIA "
                             "FROM nota WHERE ID = " + std::to_string(id)),
            "123|0|" + std::to_string(kNotaAInutilizar) + "|0|Número 123 a inutilizar|0");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT (SELECT count(*) FROM notaItens WHERE ID_NF = '" +
                                 std::to_string(id) + "'), (SELECT count(*) FROM forpag WHERE ID_NF = '" +
                                 std::to_string(id) + "'), (SELECT count(*) FROM notaItens)"),
            "0|0|2");
  EXPECT_EQ(pRegistraNumeroAInutilizar(99, "x", *FConexao), 0);
}

// The authority's last time: one row, replaced by the next; none in a store without its table.
TEST_F(Armazem, UltimoHorarioDaSefaz) {
  EXPECT_FALSE(fHorarioSefaz(*FConexao).has_value());
  pRegistraHorarioSefaz({kHoje, kHoje.IncSeconds(7200), "boot-a", 12.5}, *FConexao);
  pRegistraHorarioSefaz({kHoje.IncSeconds(60), kHoje.IncSeconds(61), "boot-b", 99.25}, *FConexao);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT * FROM horario_sefaz"),
            "1|2024-05-06T15:31:00|2024-05-06T15:31:01|boot-b|99.25");
  const std::optional<THorarioSefaz> h = fHorarioSefaz(*FConexao);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->Sefaz, kHoje.IncSeconds(60));
  EXPECT_EQ(h->Computador, kHoje.IncSeconds(61));
  EXPECT_EQ(h->Boot, "boot-b");
  EXPECT_EQ(h->SegundosBoot, 99.25);
  Sqlite(FArquivo, "DROP TABLE horario_sefaz");
  FConexao = std::make_unique<TSqlConexao>(FArquivo);
  EXPECT_NO_THROW(pRegistraHorarioSefaz({kHoje, kHoje, "b", 1}, *FConexao));
  EXPECT_FALSE(fHorarioSefaz(*FConexao).has_value());
}

TEST_F(Armazem, ReemissaoEExclusaoAcertamSoANotaDoID) {
  // two notes with the same number (the panel can renumber); a third written before ID_NF
  registrarNFCe(VendaFalhada(), *FConexao, kHoje);
  registrarNFCe(VendaFalhada(), *FConexao, kHoje);
  Sqlite(FArquivo,
         "INSERT INTO nota (NUMNF, OFF_LINE) VALUES ('7', 1);"
         "INSERT INTO notaItens (NUMERO, NUMNF) VALUES ('70', '7');"
         "INSERT INTO forpag (NUMERO, FORMA, NUMNF) VALUES ('70', 'CD', '7');");

  TMovimento emitida = VendaFalhada();
  emitida.ChaveAcessoNFCE = "35240512345678000190650010000001231123456780";
  emitida.NumProtocoloNFCE = "135240000000001";
  EXPECT_EQ(pAtualizaNotaEmitida(emitida, 2, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID, OFF_LINE, RETORNO, quote(CHAVE_ACESSO) FROM nota WHERE ID < 3"),
            "1|1|Motivo:  [Rejeição: duplicidade]|''\n"
            "2|0|Operacao efetuada com sucesso|'35240512345678000190650010000001231123456780'");

  EXPECT_EQ(ExcluirNotaComFilhos(1, *FConexao), 1);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT ID FROM nota ORDER BY ID"), "2\n3");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT COUNT(*), MIN(ID_NF) FROM notaItens WHERE NUMNF = '123'"), "2|2");
  EXPECT_EQ(Sqlite(FArquivo, "SELECT COUNT(*), MIN(ID_NF) FROM forpag WHERE NUMNF = '123'"), "3|2");

  EXPECT_EQ(ExcluirNotaComFilhos(3, *FConexao), 1);  // children found by number
  EXPECT_EQ(Sqlite(FArquivo, "SELECT (SELECT COUNT(*) FROM notaItens WHERE NUMNF = '7'), "
                             "(SELECT COUNT(*) FROM forpag WHERE NUMNF = '7')"),
            "0|0");
  EXPECT_EQ(ExcluirNotaComFilhos(99, *FConexao), 0);
  EXPECT_EQ(Sqlite(FArquivo, "SELECT COUNT(*) FROM nota"), "1");
}

TEST_F(Armazem, ColunasSoDeNomesSimples) {
  EXPECT_TRUE(fColunaExiste("NOTA", "valor_contabil", *FConexao));
  EXPECT_FALSE(fColunaExiste("nota", "NADA", *FConexao));
  for (const auto& [tabela, coluna, tipo] :
       {std::tuple{"nota; DROP TABLE nota", "X", "TEXT"}, std::tuple{"nota", "X Y", "TEXT"},
        std::tuple{"nota", "X", "TEXT; DROP TABLE nota"}}) {
    SCOPED_TRACE(tabela);
    EXPECT_THROW(pAdicionaColuna(tabela, coluna, tipo, *FConexao), EZeltException);
  }
  pAdicionaColuna("nota", "OBS", "  ", *FConexao);  // a blank type is TEXT
  EXPECT_EQ(Sqlite(FArquivo, "SELECT type FROM pragma_table_info('nota') WHERE name = 'OBS'"), "TEXT");
  EXPECT_THROW(pRecalculaValorContabil(nullptr), EZeltException);
}

TEST(AtualizaVersao, BaseLegadaGanhaColunasETotaisEDepoisNadaMuda) {
  teste::PastaDescartavel pasta("zelt_armazem");
  const auto arquivo = pasta / "NFCe.sqlite";
  CriarBase(arquivo, teste::ScriptLegado());
  {
    TSqlConexao conexao(arquivo);
    pAtualizaVersao(&conexao);
  }
  auto colunas = [&](const char* tabela) {
    return Sqlite(arquivo, std::string("SELECT GROUP_CONCAT(name || ' ' || type || ' ' || \"notnull\" "
                                       "|| ' ' || IFNULL(dflt_value, '-'), ', ') FROM pragma_table_info('") +
                               tabela + "') WHERE name IN ('NUMNF', 'ID_NF', 'VALOR_CONTABIL')");
  };
  EXPECT_EQ(colunas("notaItens"), "NUMNF TEXT 0 -, ID_NF TEXT 0 -");
  EXPECT_EQ(colunas("forpag"), "NUMNF TEXT 0 -, ID_NF TEXT 0 -");
  EXPECT_EQ(colunas("nota"), "NUMNF VARCHAR(9) 0 -, VALOR_CONTABIL NUMERIC(14,2) 1 0");
  // filled through NUMNF (the items have no ID_NF); 10.005 as SQLite rounds it; no items: 0
  EXPECT_EQ(Sqlite(arquivo, "SELECT NUMNF, VALOR_CONTABIL FROM nota ORDER BY ID"),
            "101|20.5\n102|" + Sqlite(arquivo, "SELECT ROUND(5.0 + 5.005, 2)") + "\n103|0");
  // the installation's indexes, which the panel's searches and the children's updates need, and
  // the ledger of numbers with its own
  EXPECT_EQ(Sqlite(arquivo, "SELECT GROUP_CONCAT(name || ':' || tbl_name, ' ') FROM (SELECT name, "
                            "tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name)"),
            "ix_forpag_idnf:forpag ix_forpag_num:forpag ix_itens_idnf:notaItens "
            "ix_itens_num:notaItens ix_livro_chave:NFCE_LIVRO ix_livro_estado:NFCE_LIVRO "
            "ix_nota_chave:nota ix_nota_data:nota ix_nota_em_acerto:nota ix_nota_numero:nota "
            "ix_nota_numnf:nota ix_nota_pendencia:nota ix_nota_recusa:nota "
            "sqlite_autoindex_NFCE_LIVRO_1:NFCE_LIVRO");
  // The installation script makes the same indexes.
  {
    const auto indices = [](const std::filesystem::path& base) {
      return Sqlite(base, "SELECT GROUP_CONCAT(name, ' ') FROM (SELECT name FROM sqlite_master "
                          "WHERE type = 'index' ORDER BY name)");
    };
    const auto instalada = pasta / "indices.sqlite";
    CriarBase(instalada);
    EXPECT_EQ(indices(instalada), indices(arquivo));
  }
  // what a note still owes, and whether its receipt was printed (not known for older notes)
  EXPECT_EQ(Sqlite(arquivo, "SELECT GROUP_CONCAT(name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                            "IFNULL(dflt_value, '-'), ', ') FROM pragma_table_info('nota') WHERE name "
                            "IN ('XML_PROTOCOLO', 'PENDENCIA', 'IMPRESSA')"),
            "XML_PROTOCOLO TEXT 0 -, PENDENCIA INTEGER 1 0, IMPRESSA INTEGER 0 -");
  EXPECT_EQ(Sqlite(arquivo, "SELECT count(*) FROM nota WHERE PENDENCIA = 0 AND IMPRESSA IS NULL"), "3");
  // the catch-up's tries, as the installation script makes them
  const auto tentativas = [](const std::filesystem::path& base) {
    return Sqlite(base, "SELECT GROUP_CONCAT(name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                        "IFNULL(dflt_value, '-'), ', ') FROM pragma_table_info('nota') WHERE name "
                        "IN ('TENTATIVAS', 'PROXIMA_TENTATIVA')");
  };
  const auto nova = pasta / "nova.sqlite";
  CriarBase(nova);
  EXPECT_EQ(tentativas(arquivo), "TENTATIVAS INTEGER 1 0, PROXIMA_TENTATIVA INTEGER 0 -");
  EXPECT_EQ(tentativas(nova), tentativas(arquivo));

  // Everything else the installation script makes: the same columns of nota, the same table of
  // the authority's last time.
  const auto instalada = pasta / "instalada.sqlite";
  CriarBase(instalada);
  const auto esquema = [](const std::filesystem::path& base) {
    return Sqlite(base, "SELECT GROUP_CONCAT(c, ', ') FROM (SELECT name || ' ' || upper(type) AS c "
                        "FROM pragma_table_info('nota') ORDER BY name)") + "\n" +
           Sqlite(base, "SELECT GROUP_CONCAT(c, ', ') FROM (SELECT name || ' ' || upper(type) AS c "
                        "FROM pragma_table_info('horario_sefaz') ORDER BY name)");
  };
  EXPECT_EQ(esquema(arquivo), esquema(instalada));

  const std::string antes = Sqlite(arquivo, ".dump");
  {
    TSqlConexao conexao(arquivo);
    pAtualizaVersao(&conexao);
  }
  EXPECT_EQ(Sqlite(arquivo, ".dump"), antes);
}

// The back-fill runs once per store (its version records it): a note left at zero later is no
// older note, and a start never reads the whole store again for it.
// The upgrade done whole is recorded, and a later start only looks at the store's version: an
// index dropped behind its back stays dropped until the version is an earlier one (a store
// put back from a copy). A store missing one of its tables gets what the other steps can do
// and is never recorded as upgraded, so each start tries again.
TEST(AtualizaVersao, UmaVezPorLojaQuandoTodosOsPassosPassam) {
  struct Caso {
    const char* nome;
    const char* antes;  // SQL over the installation's store
    bool registrada;
  };
  for (const Caso& c : {Caso{"inteira", "PRAGMA user_version = 3;", true},
                        Caso{"sem forpag", "DROP TABLE forpag; PRAGMA user_version = 3;", false},
                        Caso{"legada", nullptr, true}}) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_armazem");
    const auto arquivo = pasta / "NFCe.sqlite";
    if (c.antes != nullptr) {
      CriarBase(arquivo);
      Sqlite(arquivo, c.antes);
    } else {
      CriarBase(arquivo, teste::ScriptLegado());
    }
    TSqlConexao conexao(arquivo);
    pAtualizaVersao(&conexao);
    EXPECT_EQ((fVersaoDaLoja(conexao) & kVersaoEsquema21) != 0, c.registrada);
    EXPECT_TRUE(conexao.ColunaExiste("notaItens", "ID_NF"));
    EXPECT_TRUE(conexao.ColunaExiste("nota", kColunaRecusaCStat));
    const std::string indice = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_nota_data'";
    conexao.Executar("DROP INDEX ix_nota_data");
    pAtualizaVersao(&conexao);
    EXPECT_EQ(Sqlite(arquivo, indice), c.registrada ? "0" : "1");
    conexao.Executar("PRAGMA user_version = 3");
    pAtualizaVersao(&conexao);
    EXPECT_EQ(Sqlite(arquivo, indice), "1");
  }
}

TEST(AtualizaVersao, TotaisPelaIdentidadeENuncaSobreOsJaPreenchidos) {
  teste::PastaDescartavel pasta("zelt_armazem");
  const auto arquivo = pasta / "NFCe.sqlite";
  CriarBase(arquivo);
  // two notes numbered 5, each with its own items; a third already totalled; a store of a
  // version before the back-fill
  Sqlite(arquivo,
         "PRAGMA user_version = 0;"
         "INSERT INTO nota (ID, NUMNF, OFF_LINE) VALUES (1, '5', 0), (2, '5', 0);"
         "INSERT INTO nota (ID, NUMNF, OFF_LINE, VALOR_CONTABIL) VALUES (3, '6', 0, 99);"
         "INSERT INTO notaItens (PRECO, NUMNF, ID_NF) VALUES (1.5, '5', '1'), (2.25, '5', '2'),"
         " (4, '5', '2'), (7, '6', '3');");
  {
    TSqlConexao conexao(arquivo);
    pAtualizaVersao(&conexao);
  }
  EXPECT_EQ(Sqlite(arquivo, "SELECT VALOR_CONTABIL FROM nota ORDER BY ID"), "1.5\n6.25\n99");
  EXPECT_EQ(Sqlite(arquivo, "PRAGMA user_version"), std::to_string(kVersaoTotaisDasNotas | kVersaoEsquema21));
  Sqlite(arquivo, "INSERT INTO nota (ID, NUMNF, OFF_LINE) VALUES (4, '7', 0);"
                  "INSERT INTO notaItens (PRECO, NUMNF, ID_NF) VALUES (3, '7', '4');");
  {
    TSqlConexao conexao(arquivo);
    pAtualizaVersao(&conexao);
  }
  EXPECT_EQ(Sqlite(arquivo, "SELECT VALOR_CONTABIL FROM nota WHERE ID = 4"), "0");
}

// The back-fill, computed here as the store's single UPDATE statement (run by the sqlite3
// command) and by the code on a copy of the same store: the same rows end with the same totals.
TEST(AtualizaVersao, TotaisIguaisAosDoComandoUnico) {
  teste::PastaDescartavel pasta("zelt_armazem");
  const auto oraculo = pasta / "oraculo.sqlite";
  const auto codigo = pasta / "codigo.sqlite";
  CriarBase(oraculo);
  Sqlite(oraculo,
         "INSERT INTO nota (ID, NUMNF, OFF_LINE, VALOR_CONTABIL) VALUES (1, '5', 0, 0), (2, '5', 0, 0),"
         " (3, '6', 0, 99), (4, '7', 0, 0), (5, '8', 0, 0), (6, NULL, 0, 0), (7, '9', 0, 0);"
         "INSERT INTO notaItens (PRECO, NUMNF, ID_NF) VALUES"
         " (1.5, '5', '1'), (2.25, '5', '1'),"  // note 1 by its ID
         " (4, '5', '2'),"                       // note 2 by its ID
         " (3.333, '5', NULL),"                  // no ID: both notes numbered 5
         " (7, '6', '3'),"                       // note 3 already has its total
         " (10.005, '8', '05'),"                 // '05' is the number 5
         " (100, '8', 'abc'),"                   // no note has that ID
         " (1, NULL, NULL),"                     // neither ID nor number
         " (NULL, '9', '7');");                  // a sum of nothing is 0
  std::filesystem::copy_file(oraculo, codigo);
  Sqlite(oraculo,
         "UPDATE nota SET VALOR_CONTABIL = (SELECT CAST(ROUND(IFNULL(SUM(ni.PRECO), 0), 2) AS NUMERIC)"
         " FROM notaitens ni WHERE ((ni.ID_NF IS NOT NULL AND ni.ID_NF = nota.ID)"
         " OR (ni.ID_NF IS NULL AND ni.NUMNF = nota.NUMNF))) WHERE IFNULL(VALOR_CONTABIL, 0) = 0"
         " AND EXISTS (SELECT 1 FROM notaitens ni WHERE ((ni.ID_NF IS NOT NULL AND ni.ID_NF = nota.ID)"
         " OR (ni.ID_NF IS NULL AND ni.NUMNF = nota.NUMNF)));");
  {
    TSqlConexao conexao(codigo);
    pRecalculaValorContabil(&conexao);
    EXPECT_FALSE(conexao.EmTransacao());
  }
  const std::string consulta = "SELECT ID, quote(VALOR_CONTABIL) FROM nota ORDER BY ID";
  EXPECT_EQ(Sqlite(codigo, consulta), Sqlite(oraculo, consulta));
  EXPECT_EQ(Sqlite(codigo, consulta), "1|7.08\n2|7.33\n3|99\n4|0\n5|10.01\n6|0\n7|0");
  EXPECT_EQ(Sqlite(codigo, "SELECT COUNT(*) FROM sqlite_temp_master"), "0");
}

TEST(AtualizaVersao, SemTabelasOuSemConexaoNaoLevanta) {
  teste::PastaDescartavel pasta("zelt_armazem");
  const auto arquivo = pasta / "vazia.sqlite";
  Sqlite(arquivo, "CREATE TABLE outra (x);");
  TSqlConexao conexao(arquivo);
  EXPECT_NO_THROW(pAtualizaVersao(&conexao));
  EXPECT_NO_THROW(pAtualizaVersao(nullptr));
  EXPECT_EQ(Sqlite(arquivo, "SELECT GROUP_CONCAT(name) FROM sqlite_master"), "outra");
}

}  // namespace
}  // namespace zelt::nfce
