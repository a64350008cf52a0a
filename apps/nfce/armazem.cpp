// apps/nfce/armazem.cpp
#include "apps/nfce/armazem.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/painel_nfce.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// The store's own transaction, or the caller's when one is open: a sale's note then commits
// in one with whatever else the caller writes (the ledger's number, the settlement it opens).
class TTransacaoDaLoja {
 public:
  explicit TTransacaoDaLoja(TSqlConexao& conexao) {
    if (!conexao.EmTransacao()) FPropria.emplace(conexao);
  }
  void Commit() {
    if (FPropria) FPropria->Commit();
  }

 private:
  std::optional<TSqlTransacao> FPropria;
};

// The ledger's state of the number of a sale's document, as the sale stands.
TEstadoNumero EstadoDaVenda(const TMovimento& venda) {
  if (venda.Denegada) return TEstadoNumero::Denegado;
  if (!venda.Offline) return TEstadoNumero::Autorizado;
  const std::string& chave = venda.ChaveAcessoNFCE;
  return chave.size() == 44 && chave[34] == '9' ? TEstadoNumero::Contingencia
                                                 : TEstadoNumero::Registrado;
}

// The statements, word for word as the store has always been written.
constexpr std::string_view kInsereNota =
    "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, CHAVE_ACESSO, "
    "PROTOCOLO_EMISSAO, VALOR_CONTABIL, CANCELADA) VALUES (:NUMNF, :DATA_EMISSAO, :OFF_LINE, "
    ":NUMERO, :CNOTA, :RETORNO, :CHAVE_ACESSO, :PROTOCOLO_EMISSAO, :VALOR_CONTABIL, :CANCELADA)";
// The same with the columns of the proof, in a store that has them.
constexpr std::string_view kInsereNotaComProva =
    "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, CHAVE_ACESSO, "
    "PROTOCOLO_EMISSAO, VALOR_CONTABIL, CANCELADA, XML_PROTOCOLO, PENDENCIA, IMPRESSA) VALUES "
    "(:NUMNF, :DATA_EMISSAO, :OFF_LINE, :NUMERO, :CNOTA, :RETORNO, :CHAVE_ACESSO, "
    ":PROTOCOLO_EMISSAO, :VALOR_CONTABIL, :CANCELADA, :XML_PROTOCOLO, :PENDENCIA, :IMPRESSA)";

constexpr std::string_view kInsereItem =
    "INSERT INTO notaItens (NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NCM, CFOPEST, "
    "NRCAIXA, xCST_ICMS, ALIQ_ICMS, ORIGEM, VALNAC, VALIMP, ALIQ_IPI, xCSOSN, UNIDADE, "
    "PIS_COFINS, CEST, NUMNF, ID_NF) VALUES (:NUMERO, :DESCRICAO, :CODIGO, :QTDE, :PR_UNIT, "
    ":PRECO, :NCM, :CFOPEST, :NRCAIXA, :xCST_ICMS, :ALIQ_ICMS, :ORIGEM, :VALNAC, :VALIMP, "
    ":ALIQ_IPI, :xCSOSN, :UNIDADE, :PIS_COFINS, :CEST, :NUMNF, :ID_NF)";

constexpr std::string_view kInserePagamento =
    "INSERT INTO forpag (NUMERO,  FORMA, PAGO, CPFCGC, NOME, RUA, BAIRRO, CIDADE, UF, "
    "BANDEIRA_CARTAO, NUMNF, ID_NF) VALUES (:NUMERO, :FORMA, :PAGO, :CPFCGC, :NOME, :RUA, "
    ":BAIRRO, :CIDADE, :UF, :BANDEIRA_CARTAO, :NUMNF, :ID_NF)";

constexpr std::string_view kCancela =
    "UPDATE nota SET          RETORNO = :RETORNO, PROTOCOLO_CANCELAMENTO = "
    ":PROTOCOLO_CANCELAMENTO,  CANCELADA = 1 WHERE CHAVE_ACESSO = :CHAVE_ACESSO";

constexpr std::string_view kNotaEmitida =
    "UPDATE nota SET OFF_LINE = :OFF_LINE, RETORNO = :RETORNO, CHAVE_ACESSO = :CHAVE_ACESSO, "
    "PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO WHERE ID = :ID";

// Where a note's sale stands: authorized, pending (its document's key) or denied; the number
// and cNF of its document, which its children follow.
constexpr std::string_view kSituacaoNota =
    "UPDATE nota SET NUMNF = :NUMNF, CNOTA = :CNOTA, OFF_LINE = :OFF_LINE, CANCELADA = :CANCELADA, "
    "RETORNO = :RETORNO, CHAVE_ACESSO = :CHAVE_ACESSO, PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO "
    "WHERE ID = :ID";
// IMPRESSA only ever goes from 0 to 1: a receipt printed stays printed.
constexpr std::string_view kSituacaoNotaComProva =
    "UPDATE nota SET NUMNF = :NUMNF, CNOTA = :CNOTA, OFF_LINE = :OFF_LINE, CANCELADA = :CANCELADA, "
    "RETORNO = :RETORNO, CHAVE_ACESSO = :CHAVE_ACESSO, PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO, "
    "XML_PROTOCOLO = :XML_PROTOCOLO, PENDENCIA = :PENDENCIA, "
    "IMPRESSA = MAX(IFNULL(IMPRESSA, 0), :IMPRESSA) WHERE ID = :ID";

// The note of a number a sale gave up, found by its key.
constexpr std::string_view kNotaDaChave = "SELECT ID FROM nota WHERE CHAVE_ACESSO = :CHAVE_ACESSO";
constexpr std::string_view kAcertoNota =
    "UPDATE nota SET OFF_LINE = '0', CANCELADA = :CANCELADA, RETORNO = :RETORNO, "
    "PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO = :PROTOCOLO_CANCELAMENTO "
    "WHERE ID = :ID";
constexpr std::string_view kInsereNotaSubstituida =
    "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, CHAVE_ACESSO, "
    "PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO, VALOR_CONTABIL, CANCELADA) VALUES (:NUMNF, "
    ":DATA_EMISSAO, '0', :NUMERO, :CNOTA, :RETORNO, :CHAVE_ACESSO, :PROTOCOLO_EMISSAO, "
    ":PROTOCOLO_CANCELAMENTO, 0, :CANCELADA)";

// The notes of a sale number that hold a document, newest first, and the items of one.
constexpr std::string_view kNotasDaVenda =
    "SELECT ID, NUMNF, CHAVE_ACESSO, PROTOCOLO_EMISSAO, OFF_LINE, CANCELADA, VALOR_CONTABIL, "
    "CNOTA, NUMERO, DATA_EMISSAO FROM nota WHERE NUMERO = :NUMERO AND CANCELADA IN (0, 2) AND "
    "IFNULL(CHAVE_ACESSO, '') <> '' ORDER BY ID DESC";
// A note the shop is told to cancel keeps saying so (kRetornoACancelar) whatever later records
// of its authorization or proof would write there.
constexpr const char* kRetornoMantidoSeACancelar =
    "CASE WHEN substr(IFNULL(RETORNO, ''), 1, length(:A_CANCELAR)) = :A_CANCELAR THEN RETORNO "
    "ELSE :RETORNO END";
constexpr std::string_view kItensDaNota =
    "SELECT CODIGO, QTDE, PR_UNIT FROM notaItens WHERE ID_NF = :ID_NF ORDER BY ID";
constexpr std::string_view kPagamentosDaNota =
    "SELECT FORMA, PAGO, CPFCGC FROM forpag WHERE ID_NF = :ID_NF";

// Children of a note: by its ID, or by its number when written before ID_NF existed.
constexpr std::string_view kExcluiItens =
    "DELETE FROM NotaItens WHERE ID_NF = :ID_NF OR (ID_NF IS NULL AND NUMNF = :NUMNF)";
constexpr std::string_view kExcluiPagamentos =
    "DELETE FROM ForPag WHERE ID_NF = :ID_NF OR (ID_NF IS NULL AND NUMNF = :NUMNF)";
constexpr std::string_view kExcluiNota = "DELETE FROM Nota WHERE ID = :ID";

// The totals the back-fill gives: for every note whose total is zero (or NULL) and that has
// items, the sum of their PRECO rounded by SQLite to 2 decimals; items belong to a note by
// ID_NF, or by NUMNF when they have no ID_NF. As one UPDATE with the sum in a correlated
// subquery, SQLite scans every item once per zero note (no index can serve that match), so the
// cost grows with zero notes times items: 45 s at every start on a store of 100,000 notes with
// 500 zero notes (bench/nfce_armazem_bench.cpp). Here the zero notes go to a small indexed
// temporary table and the items are read once, with the same comparisons.
constexpr std::string_view kSomasDosZerados =
    "DROP TABLE IF EXISTS temp.zelt_somas; DROP TABLE IF EXISTS temp.zelt_zerados;"
    "CREATE TEMP TABLE zelt_zerados (ID INTEGER PRIMARY KEY, NUMNF TEXT);"
    "INSERT INTO zelt_zerados SELECT ID, NUMNF FROM nota WHERE IFNULL(VALOR_CONTABIL, 0) = 0;"
    "CREATE INDEX temp.ix_zelt_zerados ON zelt_zerados(NUMNF);"
    "CREATE TEMP TABLE zelt_somas AS SELECT z.ID AS ID, "
    "CAST(ROUND(IFNULL(SUM(ni.PRECO), 0), 2) AS NUMERIC) AS TOTAL FROM notaitens ni "
    "JOIN zelt_zerados z ON (ni.ID_NF IS NOT NULL AND ni.ID_NF = z.ID) "
    "OR (ni.ID_NF IS NULL AND ni.NUMNF = z.NUMNF) GROUP BY z.ID;";
constexpr std::string_view kAplicaSomas =
    "UPDATE nota SET VALOR_CONTABIL = (SELECT TOTAL FROM zelt_somas s WHERE s.ID = nota.ID) "
    "WHERE ID IN (SELECT ID FROM zelt_somas);";
constexpr std::string_view kDescartaSomas =
    "DROP TABLE temp.zelt_somas; DROP TABLE temp.zelt_zerados;";

bool NomeSimples(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

bool TipoSimples(std::string_view s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == ' ' || c == '(' || c == ')' || c == ','))
      return false;
  return true;
}

// The amount a payment row records: the order discount or surcharge for their codes.
double ValorPago(const TFormasPagtos& pagamentos, const TFormaPagto& p) {
  if (p.SiglaForma == "DE") return pagamentos.Desconto.ToDouble();
  if (p.SiglaForma == "AC") return pagamentos.Acrescimo.ToDouble();
  return p.ValorPagto.ToDouble();
}

// The columns of the proof, when the store has them (a store before the upgrade has not).
bool TemColunasDaProva(TSqlConexao& conexao) {
  return conexao.ColunaExiste("nota", "PENDENCIA") && conexao.ColunaExiste("nota", "XML_PROTOCOLO") &&
         conexao.ColunaExiste("nota", "IMPRESSA");
}

// The proof's columns of a sale's row, into an insert or an update that names them.
void LigarProva(TSqlComando& q, const TMovimento& venda) {
  q.Bind("XML_PROTOCOLO", venda.ProtocoloXml)
      .Bind("PENDENCIA", PendenciaDaVenda(venda))
      .Bind("IMPRESSA", venda.Impressa ? 1 : 0);
}

}  // namespace

int PendenciaDaVenda(const TMovimento& venda) {
  const std::string& chave = venda.ChaveAcessoNFCE;
  if (venda.Denegada) return 0;
  if (venda.Offline) return chave.size() == 44 && chave[34] == '1' ? kAguardandoResultado : 0;
  return venda.ProvaPendente ? kProvaPendente : 0;
}

void pAdicionaColunasDaProva(TSqlConexao& conexao) {
  pAdicionaColuna("nota", "XML_PROTOCOLO", "TEXT", conexao);
  pAdicionaColuna("nota", "PENDENCIA", "INTEGER NOT NULL DEFAULT 0", conexao);
  pAdicionaColuna("nota", "IMPRESSA", "INTEGER", conexao);
  conexao.Executar("CREATE INDEX IF NOT EXISTS ix_nota_pendencia ON nota(PENDENCIA) WHERE PENDENCIA <> 0");
}

void pAdicionaColunasDaRegularizacao(TSqlConexao& conexao) {
  pAdicionaColuna("nota", kColunaTentativas, "INTEGER NOT NULL DEFAULT 0", conexao);
  pAdicionaColuna("nota", kColunaProximaTentativa, "INTEGER", conexao);
}

long long EsperaDaTentativa(int tentativas) {
  constexpr long long kPrimeira = 120, kMaxima = 6 * 60 * 60;
  long long espera = kPrimeira;
  for (int i = 1; i < tentativas && espera < kMaxima; ++i) espera *= 2;
  return std::min(espera, kMaxima);
}

namespace {

bool TemColunasDaRegularizacao(TSqlConexao& conexao) {
  return conexao.ColunaExiste("nota", kColunaTentativas) &&
         conexao.ColunaExiste("nota", kColunaProximaTentativa);
}

}  // namespace

int pAdiaPendencia(std::int64_t idNota, int tentativas, long long agora, TSqlConexao& conexao) {
  if (!TemColunasDaRegularizacao(conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET TENTATIVAS = :TENTATIVAS, PROXIMA_TENTATIVA = :PROXIMA WHERE ID = :ID");
  q.Bind("TENTATIVAS", tentativas)
      .Bind("PROXIMA", static_cast<std::int64_t>(agora + EsperaDaTentativa(tentativas)))
      .Bind("ID", idNota);
  return q.Executar();
}

std::vector<TNotaPendente> fNotasPendentes(TSqlConexao& conexao, int limite, long long agora) {
  std::vector<TNotaPendente> r;
  if (!TemColunasDaProva(conexao)) return r;
  const bool comEspera = TemColunasDaRegularizacao(conexao);
  TSqlComando q = conexao.Preparar(
      comEspera
          ? "SELECT ID, NUMNF, NUMERO, CHAVE_ACESSO, PROTOCOLO_EMISSAO, XML_PROTOCOLO, OFF_LINE, "
            "PENDENCIA, IMPRESSA, TENTATIVAS FROM nota WHERE PENDENCIA <> 0 AND CANCELADA = 0 AND "
            "IFNULL(PROXIMA_TENTATIVA, 0) <= :AGORA ORDER BY IFNULL(PROXIMA_TENTATIVA, 0), ID "
            "LIMIT :LIMITE"
          : "SELECT ID, NUMNF, NUMERO, CHAVE_ACESSO, PROTOCOLO_EMISSAO, XML_PROTOCOLO, OFF_LINE, "
            "PENDENCIA, IMPRESSA, 0 FROM nota WHERE PENDENCIA <> 0 AND CANCELADA = 0 ORDER BY ID "
            "LIMIT :LIMITE");
  q.Bind("LIMITE", limite);
  if (comEspera) q.Bind("AGORA", static_cast<std::int64_t>(agora));
  while (q.Proximo()) {
    TNotaPendente n;
    n.ID = q.Inteiro(0);
    n.NUMNF = q.Texto(1);
    n.NUMERO = Trim(q.Texto(2));
    n.CHAVE_ACESSO = q.Texto(3);
    n.PROTOCOLO_EMISSAO = q.Texto(4);
    n.XML_PROTOCOLO = q.Texto(5);
    n.OffLine = LerInteiroDef(Trim(q.Texto(6)), 0) != 0;
    n.PENDENCIA = static_cast<int>(q.Inteiro(7));
    n.IMPRESSA = q.Nulo(8) ? -1 : static_cast<int>(q.Inteiro(8));
    n.TENTATIVAS = static_cast<int>(q.Inteiro(9));
    r.push_back(std::move(n));
  }
  return r;
}

int pRegistraAutorizacaoPendente(std::int64_t idNota, const std::string& chave,
                                 const std::string& protocolo, const std::string& xmlProtocolo,
                                 bool provaGravada, TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar(
      std::string("UPDATE nota SET OFF_LINE = '0', RETORNO = ") + kRetornoMantidoSeACancelar +
      ", CHAVE_ACESSO = :CHAVE_ACESSO, PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO, "
      "XML_PROTOCOLO = :XML_PROTOCOLO, PENDENCIA = :PENDENCIA WHERE ID = :ID");
  q.Bind("RETORNO", provaGravada ? kRetornoAutorizada : kRetornoProvaPendente)
      .Bind("A_CANCELAR", kRetornoACancelar)
      .Bind("CHAVE_ACESSO", chave)
      .Bind("PROTOCOLO_EMISSAO", protocolo)
      .Bind("XML_PROTOCOLO", xmlProtocolo)
      .Bind("PENDENCIA", provaGravada ? 0 : kProvaPendente)
      .Bind("ID", idNota);
  TTransacaoDaLoja transacao(conexao);
  const int alteradas = q.Executar();
  pLivroMuda(conexao, chave, TEstadoNumero::Autorizado, kRetornoAutorizada);
  transacao.Commit();
  return alteradas;
}

int pRegistraDenegacaoPendente(std::int64_t idNota, const std::string& protocolo,
                               const std::string& motivo, TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET OFF_LINE = '0', CANCELADA = :CANCELADA, RETORNO = :RETORNO, "
      "PROTOCOLO_EMISSAO = :PROTOCOLO_EMISSAO, PENDENCIA = 0 WHERE ID = :ID");
  q.Bind("CANCELADA", kNotaDenegada)
      .Bind("RETORNO", motivo)
      .Bind("PROTOCOLO_EMISSAO", protocolo)
      .Bind("ID", idNota);
  TTransacaoDaLoja transacao(conexao);
  const int alteradas = q.Executar();
  TSqlComando chave = conexao.Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID");
  chave.Bind("ID", idNota);
  if (chave.Proximo()) pLivroMuda(conexao, Trim(chave.Texto(0)), TEstadoNumero::Denegado, motivo);
  transacao.Commit();
  return alteradas;
}

int pRegistraProvaGravada(std::int64_t idNota, TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET PENDENCIA = PENDENCIA & ~" + std::to_string(kProvaPendente) +
      ", RETORNO = " + kRetornoMantidoSeACancelar + " WHERE ID = :ID");
  q.Bind("RETORNO", kRetornoProvaGravada).Bind("A_CANCELAR", kRetornoACancelar).Bind("ID", idNota);
  return q.Executar();
}

int pRegistraImpressao(std::int64_t idNota, TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("nota", "IMPRESSA")) return 0;
  TSqlComando q = conexao.Preparar("UPDATE nota SET IMPRESSA = 1 WHERE ID = :ID");
  q.Bind("ID", idNota);
  return q.Executar();
}

std::int64_t registrarNFCe(const TMovimento& venda, TSqlConexao& conexao, TDateTime hoje) {
  TTransacaoDaLoja transacao(conexao);

  const bool comProva = TemColunasDaProva(conexao);
  TSqlComando nota = conexao.Preparar(comProva ? kInsereNotaComProva : kInsereNota);
  if (comProva) LigarProva(nota, venda);
  nota.Bind("NUMNF", venda.NumNota)
      .Bind("CNOTA", venda.cNota)
      .Bind("DATA_EMISSAO", hoje.ToIsoDate())
      .Bind("OFF_LINE", venda.Offline ? "1" : "0")
      .Bind("NUMERO", venda.NumPedido)
      .Bind("RETORNO", venda.Retorno)
      .Bind("CHAVE_ACESSO", venda.ChaveAcessoNFCE)
      .Bind("PROTOCOLO_EMISSAO", venda.NumProtocoloNFCE)
      .Bind("VALOR_CONTABIL", venda.FormasPagtos.ValorTotalPedido)
      .Bind("CANCELADA", venda.Denegada ? kNotaDenegada : 0)
      .Executar();
  const std::int64_t idNota = conexao.UltimoId();
  const std::string id = std::to_string(idNota);

  TSqlComando item = conexao.Preparar(kInsereItem);
  for (const cMovimento::TDetCollectionItem& d : venda.Det) {
    const TMovimentoItens& i = d.MovimentoItens;
    item.Reiniciar();
    item.Bind("NUMERO", venda.NumPedido)
        .Bind("DESCRICAO", i.Descricao)
        .Bind("CODIGO", i.CodigoBarras)
        .Bind("QTDE", i.QtdeAtual.ToDouble())
        .Bind("PR_UNIT", i.PrecoUn.ToDouble())
        .Bind("PRECO", i.PrecoTot.ToDouble())
        .Bind("NCM", i.NCM)
        .Bind("CFOPEST", i.CFOP)
        .Bind("NRCAIXA", venda.NumCaixa)
        .Bind("xCST_ICMS", i.CstICMS)
        .Bind("ALIQ_ICMS", i.AliqIcms.ToDouble())
        .Bind("ORIGEM", i.OrigemMercadoria)
        .Bind("VALNAC", i.ValorAproxImposto.ToDouble())
        .Bind("VALIMP", i.ValorAproxImposto.ToDouble())
        .Bind("ALIQ_IPI", i.AliqIpi.ToDouble())
        .Bind("xCSOSN", i.Csosn)
        .Bind("UNIDADE", i.UN)
        .Bind("PIS_COFINS", i.CstPis)
        .Bind("CEST", i.Cest)
        .Bind("NUMNF", venda.NumNota)
        .Bind("ID_NF", id)
        .Executar();
  }

  const cMovimento::TDestinatario& cliente = venda.Destinatario;
  TSqlComando pagamento = conexao.Preparar(kInserePagamento);
  for (const TFormaPagto& p : venda.FormasPagtos) {
    pagamento.Reiniciar();
    pagamento.Bind("NUMERO", venda.NumPedido)
        .Bind("FORMA", p.SiglaForma)
        .Bind("PAGO", ValorPago(venda.FormasPagtos, p))
        .Bind("CPFCGC", cliente.CPFCNPJ)
        .Bind("NOME", cliente.Nome)
        .Bind("RUA", cliente.Logradouro)
        .Bind("BAIRRO", cliente.Bairro)
        .Bind("CIDADE", cliente.Municipio)
        .Bind("UF", cliente.UF)
        .Bind("BANDEIRA_CARTAO", p.GetStringFromBandeira())
        .Bind("NUMNF", venda.NumNota)
        .Bind("ID_NF", id)
        .Executar();
  }
  transacao.Commit();
  return idNota;
}

int registraCancelamentoNFCe(std::string_view Chave, std::string_view Justificativa,
                             std::string_view NumProtCancelamento, TSqlConexao& conexao,
                             std::string_view ProtocoloAutorizacao) {
  TTransacaoDaLoja transacao(conexao);
  if (!ProtocoloAutorizacao.empty()) {
    // A cancelled document was authorized first: a note still pending (its authorization's
    // record cut off) is sent, with its protocol, and owes no transmission any more.
    TSqlComando a = conexao.Preparar(
        std::string("UPDATE nota SET OFF_LINE = '0', PROTOCOLO_EMISSAO = :PROTOCOLO") +
        (conexao.ColunaExiste("nota", "PENDENCIA") ? ", PENDENCIA = 0" : "") +
        " WHERE CHAVE_ACESSO = :CHAVE_ACESSO AND (OFF_LINE = '1' OR "
        "IFNULL(PROTOCOLO_EMISSAO, '') = '')");
    a.Bind("PROTOCOLO", ProtocoloAutorizacao).Bind("CHAVE_ACESSO", Chave).Executar();
  }
  TSqlComando q = conexao.Preparar(kCancela);
  q.Bind("RETORNO", Justificativa)
      .Bind("PROTOCOLO_CANCELAMENTO", NumProtCancelamento)
      .Bind("CHAVE_ACESSO", Chave);
  const int alteradas = q.Executar();
  pLivroMuda(conexao, std::string(Chave), TEstadoNumero::Cancelado, std::string(Justificativa));
  transacao.Commit();
  return alteradas;
}

int pAtualizaNotaEmitida(const TMovimento& venda, std::int64_t idNota, TSqlConexao& conexao) {
  TTransacaoDaLoja transacao(conexao);
  TSqlComando q = conexao.Preparar(kNotaEmitida);
  q.Bind("OFF_LINE", "0")
      .Bind("RETORNO", "Operacao efetuada com sucesso")
      .Bind("CHAVE_ACESSO", venda.ChaveAcessoNFCE)
      .Bind("PROTOCOLO_EMISSAO", venda.NumProtocoloNFCE)
      .Bind("ID", idNota);
  const int alteradas = q.Executar();
  pLivroMuda(conexao, venda.ChaveAcessoNFCE, TEstadoNumero::Autorizado, kRetornoAutorizada);
  // Authorized, its document owes nothing of an earlier refusal.
  pLimpaRecusaNaTransmissao(idNota, conexao);
  transacao.Commit();
  return alteradas;
}

int pAtualizaSituacaoNota(const TMovimento& venda, std::int64_t idNota, TSqlConexao& conexao) {
  TTransacaoDaLoja transacao(conexao);
  const bool comProva = TemColunasDaProva(conexao);
  TSqlComando q = conexao.Preparar(comProva ? kSituacaoNotaComProva : kSituacaoNota);
  if (comProva) LigarProva(q, venda);
  q.Bind("NUMNF", venda.NumNota)
      .Bind("CNOTA", venda.cNota)
      .Bind("OFF_LINE", venda.Offline && !venda.Denegada ? "1" : "0")
      .Bind("CANCELADA", venda.Denegada ? kNotaDenegada : 0)
      .Bind("RETORNO", venda.Retorno)
      .Bind("CHAVE_ACESSO", venda.ChaveAcessoNFCE)
      .Bind("PROTOCOLO_EMISSAO", venda.NumProtocoloNFCE)
      .Bind("ID", idNota);
  const int alteradas = q.Executar();
  // The sale's own children all carry its ID.
  pRenumeraFilhosNota(idNota, venda.NumNota, venda.NumNota, conexao);
  if (EhChaveDeAcesso(venda.ChaveAcessoNFCE))
    pLivroMuda(conexao, venda.ChaveAcessoNFCE, EstadoDaVenda(venda), venda.Retorno);
  transacao.Commit();
  return alteradas;
}

std::int64_t IdDaNotaDaChave(const std::string& chave, TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar(kNotaDaChave);
  q.Bind("CHAVE_ACESSO", chave);
  return q.Proximo() ? q.Inteiro(0) : 0;
}

TNotaSubstituida NotaDoNumeroOnline(const std::string& chave, const std::string& numeroVenda) {
  TNotaSubstituida n;
  // Key layout: ... nNF at 25 (9 digits), tpEmis, cNF at 35 (8 digits), cDV.
  n.NUMNF = std::to_string(chave.size() == 44 ? LerInteiroDef(chave.substr(25, 9), 0) : 0);
  n.CNOTA = chave.size() == 44 ? static_cast<int>(LerInteiroDef(chave.substr(35, 8), 0)) : 0;
  n.NUMERO = numeroVenda;
  n.CHAVE_ACESSO = chave;
  return n;
}

std::int64_t registrarNotaSubstituida(const TNotaSubstituida& nota, TSqlConexao& conexao,
                                      TDateTime hoje) {
  if (!nota.CHAVE_CONTINGENCIA.empty()) pGaranteColunasAcerto(conexao);
  TTransacaoDaLoja transacao(conexao);
  std::int64_t id = IdDaNotaDaChave(nota.CHAVE_ACESSO, conexao);
  if (id != 0) {
    TSqlComando q = conexao.Preparar(kAcertoNota);
    q.Bind("CANCELADA", nota.CANCELADA)
        .Bind("RETORNO", nota.RETORNO)
        .Bind("PROTOCOLO_EMISSAO", nota.PROTOCOLO_EMISSAO)
        .Bind("PROTOCOLO_CANCELAMENTO", nota.PROTOCOLO_CANCELAMENTO)
        .Bind("ID", id)
        .Executar();
  } else {
    TSqlComando q = conexao.Preparar(kInsereNotaSubstituida);
    q.Bind("NUMNF", nota.NUMNF)
        .Bind("DATA_EMISSAO", hoje.ToIsoDate())
        .Bind("NUMERO", nota.NUMERO)
        .Bind("CNOTA", nota.CNOTA)
        .Bind("RETORNO", nota.RETORNO)
        .Bind("CHAVE_ACESSO", nota.CHAVE_ACESSO)
        .Bind("PROTOCOLO_EMISSAO", nota.PROTOCOLO_EMISSAO)
        .Bind("PROTOCOLO_CANCELAMENTO", nota.PROTOCOLO_CANCELAMENTO)
        .Bind("CANCELADA", nota.CANCELADA)
        .Executar();
    id = conexao.UltimoId();
  }
  // The settled note names the document that replaced it, whichever run wrote it first.
  if (!nota.CHAVE_CONTINGENCIA.empty()) {
    TSqlComando q = conexao.Preparar(
        "UPDATE nota SET CHAVE_CONTINGENCIA = :CHAVE_CONTINGENCIA WHERE ID = :ID");
    q.Bind("CHAVE_CONTINGENCIA", nota.CHAVE_CONTINGENCIA).Bind("ID", id).Executar();
  }
  const bool voided = !nota.PROTOCOLO_CANCELAMENTO.empty() && nota.PROTOCOLO_EMISSAO.empty();
  pLivroMuda(conexao, nota.CHAVE_ACESSO,
             nota.CANCELADA == kNotaDenegada ? TEstadoNumero::Denegado
             : nota.NumeroDeOutra            ? TEstadoNumero::OutraNFCe
             : nota.CanceladaPorOutro        ? TEstadoNumero::Cancelado
             : voided                        ? TEstadoNumero::Inutilizado
                                             : TEstadoNumero::Substituido,
             nota.RETORNO);
  transacao.Commit();
  return id;
}

std::vector<TItemGuardado> fItensDaNota(std::int64_t idNota, TSqlConexao& conexao) {
  std::vector<TItemGuardado> itens;
  TSqlComando i = conexao.Preparar(kItensDaNota);
  i.Bind("ID_NF", std::to_string(idNota));
  while (i.Proximo())
    itens.push_back({i.Texto(0), i.ComoCurrency(1),
                     i.Nulo(2) ? std::nullopt : std::optional<Currency>(i.ComoCurrency(2))});
  return itens;
}

std::string DiferencaDaNotaGuardada(std::int64_t idNota, Currency total, const TMovimento& venda,
                                    TSqlConexao& conexao) {
  const std::string id = std::to_string(idNota);
  const std::vector<TItemGuardado> itens = fItensDaNota(idNota, conexao);
  std::vector<TPagamentoGuardado> pagamentos;
  TSqlComando p = conexao.Preparar(kPagamentosDaNota);
  p.Bind("ID_NF", id);
  while (p.Proximo()) pagamentos.push_back({p.Texto(0), p.ComoCurrency(1), p.Texto(2)});
  return DiferencaDaNota(total, itens, pagamentos, venda);
}

std::optional<TNotaDaVenda> fNotaDaVenda(const TMovimento& venda, TSqlConexao& conexao) {
  if (Trim(venda.NumPedido).empty()) return std::nullopt;
  TSqlComando notas = conexao.Preparar(kNotasDaVenda);
  notas.Bind("NUMERO", venda.NumPedido);
  while (notas.Proximo()) {
    if (notas.ComoCurrency(6) != venda.FormasPagtos.ValorTotalPedido) continue;
    TNotaDaVenda n;
    n.ID = notas.Inteiro(0);
    // Every fact the sale carries (DiferencaDaNota): the sale number alone says nothing, as a
    // sales system put back numbers its sales again, and the same number on another basket,
    // another customer or another payment is another sale. The order of items and payments
    // says nothing either.
    if (!DiferencaDaNotaGuardada(n.ID, notas.ComoCurrency(6), venda, conexao).empty()) continue;
    n.NUMERO = Trim(notas.Texto(8));
    n.NUMNF = notas.Texto(1);
    n.CHAVE_ACESSO = notas.Texto(2);
    n.PROTOCOLO_EMISSAO = notas.Texto(3);
    n.Pendente = LerInteiroDef(Trim(notas.Texto(4)), 0) != 0;
    n.Denegada = notas.Inteiro(5) == kNotaDenegada;
    n.CNOTA = static_cast<int>(notas.Inteiro(7));
    n.DATA_EMISSAO = notas.Texto(9);
    if (TemColunasDaProva(conexao)) {
      TSqlComando p = conexao.Preparar("SELECT IMPRESSA, PENDENCIA FROM nota WHERE ID = :ID");
      p.Bind("ID", n.ID);
      if (p.Proximo()) {
        n.IMPRESSA = p.Nulo(0) ? -1 : static_cast<int>(p.Inteiro(0));
        n.PENDENCIA = static_cast<int>(p.Inteiro(1));
      }
    }
    return n;
  }
  return std::nullopt;
}

std::vector<TNotaNaoEntregue> fNotasNaoEntreguesDaVenda(const TMovimento& venda,
                                                        TSqlConexao& conexao) {
  std::vector<TNotaNaoEntregue> r;
  if (Trim(venda.NumPedido).empty() || !TemColunasDaProva(conexao)) return r;
  TSqlComando q = conexao.Preparar(
      "SELECT ID, NUMNF, CHAVE_ACESSO, DATA_EMISSAO, VALOR_CONTABIL, OFF_LINE, PENDENCIA, "
      "IFNULL(PROTOCOLO_EMISSAO, '') FROM nota WHERE NUMERO = :NUMERO AND CANCELADA = 0 AND "
      "IMPRESSA = 0 AND length(CHAVE_ACESSO) = 44 AND substr(CHAVE_ACESSO, 35, 1) = '1' "
      "ORDER BY ID DESC");
  q.Bind("NUMERO", venda.NumPedido);
  while (q.Proximo()) {
    TNotaNaoEntregue n;
    n.ID = q.Inteiro(0);
    n.NUMNF = q.Texto(1);
    n.CHAVE_ACESSO = q.Texto(2);
    n.DATA_EMISSAO = q.Texto(3);
    n.VALOR_CONTABIL = q.ComoCurrency(4);
    n.Pendente = LerInteiroDef(Trim(q.Texto(5)), 0) != 0;
    const bool aguardando = (q.Inteiro(6) & kAguardandoResultado) != 0;
    if (n.Pendente ? !aguardando : Trim(q.Texto(7)).empty()) continue;
    r.push_back(std::move(n));
  }
  return r;
}

int pAvisaNotaACancelar(std::int64_t idNota, const std::string& texto, TSqlConexao& conexao) {
  TSqlComando q =
      conexao.Preparar("UPDATE nota SET RETORNO = :RETORNO WHERE ID = :ID AND CANCELADA = 0");
  q.Bind("RETORNO", texto).Bind("ID", idNota);
  return q.Executar();
}

namespace {

// Deletes the items and payments of the note of ID idNota (inside the caller's transaction);
// false when the note is gone.
bool ExcluirFilhosDaNota(std::int64_t idNota, TSqlConexao& conexao) {
  TSqlComando nota = conexao.Preparar("SELECT NUMNF FROM nota WHERE ID = :ID");
  nota.Bind("ID", idNota);
  if (!nota.Proximo()) return false;
  const bool semNumero = nota.Nulo(0);
  const std::string numero = nota.Texto(0);
  const std::string id = std::to_string(idNota);
  for (std::string_view sql : {kExcluiItens, kExcluiPagamentos}) {
    TSqlComando filhos = conexao.Preparar(sql);
    filhos.Bind("ID_NF", id);
    if (semNumero) {
      filhos.BindNulo("NUMNF");
    } else {
      filhos.Bind("NUMNF", numero);
    }
    filhos.Executar();
  }
  return true;
}

}  // namespace

int ExcluirNotaComFilhos(std::int64_t idNota, TSqlConexao& conexao) {
  TTransacaoDaLoja transacao(conexao);
  if (!ExcluirFilhosDaNota(idNota, conexao)) return 0;
  TSqlComando exclui = conexao.Preparar(kExcluiNota);
  exclui.Bind("ID", idNota);
  const int excluidas = exclui.Executar();
  transacao.Commit();
  return excluidas;
}

bool fColunaExiste(std::string_view tabela, std::string_view coluna, TSqlConexao& conexao) {
  return conexao.ColunaExiste(tabela, coluna);
}

void pAdicionaColuna(std::string_view tabela, std::string_view coluna, std::string_view tipo,
                     TSqlConexao& conexao) {
  std::string t = Trim(tipo);
  if (t.empty()) t = "TEXT";
  if (!NomeSimples(tabela) || !NomeSimples(coluna) || !TipoSimples(t))
    throw EZeltException("Coluna inválida para o banco de dados: " + std::string(tabela) + "." +
                         std::string(coluna) + " " + t);
  if (fColunaExiste(tabela, coluna, conexao)) return;
  conexao.Executar("ALTER TABLE " + std::string(tabela) + " ADD COLUMN " + std::string(coluna) +
                   " " + t + ";");
}

void pGaranteColunasAcerto(TSqlConexao& conexao) {
  pAdicionaColuna("nota", kColunaChaveContingencia, kTipoChaveContingencia, conexao);
  pAdicionaColuna("nota", kColunaImpressa, kTipoImpressa, conexao);
}

std::int64_t registrarAcertoAberto(const TNotaSubstituida& nota,
                                   const std::string& chaveContingencia, TSqlConexao& conexao,
                                   TDateTime hoje) {
  pGaranteColunasAcerto(conexao);
  TTransacaoDaLoja transacao(conexao);
  std::int64_t id = IdDaNotaDaChave(nota.CHAVE_ACESSO, conexao);
  if (id != 0) {
    // A settlement recorded as done stays done.
    TSqlComando q = conexao.Preparar(
        "UPDATE nota SET RETORNO = :RETORNO, CHAVE_CONTINGENCIA = :CHAVE_CONTINGENCIA, "
        "CANCELADA = :CANCELADA WHERE ID = :ID AND CANCELADA IN (0, :CANCELADA)");
    q.Bind("RETORNO", nota.RETORNO)
        .Bind("CHAVE_CONTINGENCIA", chaveContingencia)
        .Bind("CANCELADA", kNotaEmAcerto)
        .Bind("ID", id)
        .Executar();
  } else {
    TSqlComando q = conexao.Preparar(
        "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, CHAVE_ACESSO, "
        "PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO, VALOR_CONTABIL, CANCELADA, "
        "CHAVE_CONTINGENCIA) VALUES (:NUMNF, :DATA_EMISSAO, '0', :NUMERO, :CNOTA, :RETORNO, "
        ":CHAVE_ACESSO, '', '', 0, :CANCELADA, :CHAVE_CONTINGENCIA)");
    q.Bind("NUMNF", nota.NUMNF)
        .Bind("DATA_EMISSAO", hoje.ToIsoDate())
        .Bind("NUMERO", nota.NUMERO)
        .Bind("CNOTA", nota.CNOTA)
        .Bind("RETORNO", nota.RETORNO)
        .Bind("CHAVE_ACESSO", nota.CHAVE_ACESSO)
        .Bind("CANCELADA", kNotaEmAcerto)
        .Bind("CHAVE_CONTINGENCIA", chaveContingencia)
        .Executar();
    id = conexao.UltimoId();
  }
  // A settlement recorded as done stays done in the ledger too.
  if (const auto n = fNumeroDaChave(conexao, nota.CHAVE_ACESSO);
      n && (n->Estado == TEstadoNumero::Registrado || n->Estado == TEstadoNumero::ARegularizar))
    pLivroMuda(conexao, nota.CHAVE_ACESSO, TEstadoNumero::ARegularizar, nota.RETORNO);
  transacao.Commit();
  return id;
}

std::vector<TAcertoAberto> fAcertosAbertos(TSqlConexao& conexao, std::int64_t somenteId) {
  pGaranteColunasAcerto(conexao);
  // The state as constant text: the index of the notes that are not plain sales serves it.
  TSqlComando q = conexao.Preparar(
      "SELECT ID, NUMNF, NUMERO, CHAVE_ACESSO, IFNULL(CHAVE_CONTINGENCIA, ''), RETORNO FROM nota "
      "WHERE CANCELADA = " +
      std::to_string(kNotaEmAcerto) + " AND (:ID = 0 OR ID = :ID) ORDER BY ID");
  q.Bind("ID", somenteId);
  std::vector<TAcertoAberto> r;
  while (q.Proximo()) {
    TAcertoAberto a;
    a.ID = q.Inteiro(0);
    a.NUMNF = q.Texto(1);
    a.NUMERO = q.Texto(2);
    a.CHAVE_ACESSO = Trim(q.Texto(3));
    a.CHAVE_CONTINGENCIA = Trim(q.Texto(4));
    a.RETORNO = q.Texto(5);
    r.push_back(std::move(a));
  }
  return r;
}

std::string fChaveOnlineEmAcerto(TSqlConexao& conexao, const std::string& chaveContingencia) {
  for (const TAcertoAberto& a : fAcertosAbertos(conexao))
    if (a.CHAVE_CONTINGENCIA == chaveContingencia && a.CHAVE_ACESSO.size() == 44) return a.CHAVE_ACESSO;
  return {};
}

int fContaAcertosAbertos(TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar("SELECT COUNT(*) FROM nota WHERE CANCELADA = " +
                                   std::to_string(kNotaEmAcerto));
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

bool fNotaImpressa(std::int64_t idNota, TSqlConexao& conexao) {
  if (!fColunaExiste("nota", kColunaImpressa, conexao)) return false;
  TSqlComando q = conexao.Preparar("SELECT IMPRESSA FROM nota WHERE ID = :ID");
  q.Bind("ID", idNota);
  // Not known (a note of a version that kept no such record): taken as printed, so that no
  // customer gets a second receipt of one sale.
  return q.Proximo() && (q.Nulo(0) || q.Inteiro(0) != 0);
}

void pGaranteColunasRecusa(TSqlConexao& conexao) {
  pAdicionaColuna("nota", kColunaRecusaCStat, "INTEGER", conexao);
  pAdicionaColuna("nota", kColunaRecusaDigest, "VARCHAR(28)", conexao);
}

int pRegistraRecusaNaTransmissao(std::int64_t idNota, const TRecusaNaTransmissao& recusa,
                                 TSqlConexao& conexao) {
  pGaranteColunasRecusa(conexao);
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET RECUSA_CSTAT = :RECUSA_CSTAT, RECUSA_DIGEST = :RECUSA_DIGEST, "
      "RETORNO = :RETORNO WHERE ID = :ID AND OFF_LINE = '1'");
  q.Bind("RECUSA_CSTAT", recusa.cStat)
      .Bind("RECUSA_DIGEST", recusa.Digest)
      .Bind("RETORNO", recusa.Texto)
      .Bind("ID", idNota);
  return q.Executar();
}

void pLimpaRecusaNaTransmissao(std::int64_t idNota, TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("nota", kColunaRecusaCStat)) return;
  TSqlComando r =
      conexao.Preparar("UPDATE nota SET RECUSA_CSTAT = NULL, RECUSA_DIGEST = NULL WHERE ID = :ID");
  r.Bind("ID", idNota).Executar();
}

std::optional<TRecusaNaTransmissao> fRecusaNaTransmissao(std::int64_t idNota,
                                                        TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("nota", kColunaRecusaCStat)) return std::nullopt;
  TSqlComando q = conexao.Preparar(
      "SELECT RECUSA_CSTAT, IFNULL(RECUSA_DIGEST, ''), RETORNO FROM nota WHERE ID = :ID "
      "AND OFF_LINE = '1' AND IFNULL(RECUSA_CSTAT, 0) <> 0");
  q.Bind("ID", idNota);
  if (!q.Proximo()) return std::nullopt;
  return TRecusaNaTransmissao{static_cast<int>(q.Inteiro(0)), Trim(q.Texto(1)), q.Texto(2)};
}

std::vector<TNotaRecusada> fNotasRecusadasNaTransmissao(int cStat, TSqlConexao& conexao) {
  std::vector<TNotaRecusada> r;
  if (!conexao.ColunaExiste("nota", kColunaRecusaCStat)) return r;
  TSqlComando q = conexao.Preparar(
      "SELECT ID, NUMNF FROM nota WHERE RECUSA_CSTAT = :RECUSA_CSTAT AND OFF_LINE = '1' "
      "AND CANCELADA = 0 ORDER BY ID");
  q.Bind("RECUSA_CSTAT", cStat);
  while (q.Proximo()) r.push_back({q.Inteiro(0), q.Texto(1)});
  return r;
}

int pAdotaRetencoesAnteriores(TSqlConexao& conexao) {
  if ((fVersaoDaLoja(conexao) & kVersaoRetencoesAnteriores) != 0) return 0;
  if (!fColunaExiste("nota", "RETORNO", conexao)) return 0;
  pGaranteColunasRecusa(conexao);
  TTransacaoDaLoja transacao(conexao);
  if ((fVersaoDaLoja(conexao) & kVersaoRetencoesAnteriores) != 0) return 0;
  // The earlier version's own words, which only it wrote on a pending note.
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET RECUSA_CSTAT = :RECUSA_CSTAT, RECUSA_DIGEST = NULL, "
      "RETORNO = RETORNO || :AVISO WHERE OFF_LINE = '1' AND CANCELADA = 0 "
      "AND IFNULL(RECUSA_CSTAT, 0) = 0 AND RETORNO LIKE :INICIO AND RETORNO LIKE '%(539)%'");
  q.Bind("RECUSA_CSTAT", kRecusaAguardaALoja)
      .Bind("AVISO", std::string(" Ela aguarda a resposta da loja no painel de NFC-e: selecione-a e "
                                 "use \"Emitir Offline\" para dizer se essa NFC-e é desta venda ou de "
                                 "outra."))
      .Bind("INICIO", std::string("A SEFAZ recusou a NFC-e em contingência %"));
  const int mudadas = q.Executar();
  pRegistraVersaoDaLoja(conexao, kVersaoRetencoesAnteriores);
  transacao.Commit();
  return mudadas;
}

std::string AvisoDasNotasAguardandoALoja(TSqlConexao& conexao) {
  std::vector<TNotaRecusada> notas;
  try {
    notas = fNotasRecusadasNaTransmissao(kRecusaAguardaALoja, conexao);
  } catch (const std::exception&) {
    return {};
  }
  if (notas.empty()) return {};
  if (notas.size() == 1)
    return "A NFC-e " + Trim(notas[0].NUMNF) + " aguarda a resposta da loja: selecione-a no painel "
           "de NFC-e e use \"Emitir Offline\" (o Retorno dela diz o que conferir).";
  std::string numeros;
  for (std::size_t i = 0; i < notas.size(); ++i)
    numeros += (i == 0 ? "" : i + 1 == notas.size() ? " e " : ", ") + Trim(notas[i].NUMNF);
  return "As NFC-e " + numeros + " aguardam a resposta da loja: selecione cada uma no painel de "
         "NFC-e e use \"Emitir Offline\" (o Retorno de cada uma diz o que conferir).";
}

int pRegistraNumeroAInutilizar(std::int64_t idNota, const std::string& retorno,
                               TSqlConexao& conexao) {
  TTransacaoDaLoja transacao(conexao);
  {
    TSqlComando chave = conexao.Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID");
    chave.Bind("ID", idNota);
    if (chave.Proximo()) pLivroMuda(conexao, Trim(chave.Texto(0)), TEstadoNumero::AInutilizar, retorno);
  }
  if (!ExcluirFilhosDaNota(idNota, conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "UPDATE nota SET OFF_LINE = '0', CANCELADA = :CANCELADA, VALOR_CONTABIL = 0, "
      "RETORNO = :RETORNO, PROTOCOLO_EMISSAO = '' WHERE ID = :ID");
  q.Bind("CANCELADA", kNotaAInutilizar).Bind("RETORNO", retorno).Bind("ID", idNota);
  const int alteradas = q.Executar();
  if (conexao.ColunaExiste("nota", "PENDENCIA")) {
    TSqlComando p = conexao.Preparar("UPDATE nota SET PENDENCIA = 0 WHERE ID = :ID");
    p.Bind("ID", idNota).Executar();
  }
  transacao.Commit();
  return alteradas;
}

int pRegistraNumerosInutilizados(TSqlConexao& conexao, const std::string& cnpj, int modelo,
                                 int serie, int ambiente, int inicial, int final,
                                 const std::string& protocolo, const std::string& texto) {
  if (!conexao.ColunaExiste(kTabelaLivro, "ESTADO")) return 0;
  TTransacaoDaLoja transacao(conexao);
  // The open numbers of the range: a voiding of a number the till used for a document the
  // authority holds is refused by the authority, so only open ones can be voided.
  std::vector<std::string> abertos;
  {
    TSqlComando q = conexao.Preparar(
        "SELECT CHAVE FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO "
        "AND SERIE = :SERIE AND AMBIENTE = :AMBIENTE AND NNF BETWEEN :INICIAL AND :FINAL AND "
        "ESTADO IN (:A, :B, :C)");
    q.Bind("CNPJ", cnpj)
        .Bind("MODELO", modelo)
        .Bind("SERIE", serie)
        .Bind("AMBIENTE", ambiente)
        .Bind("INICIAL", inicial)
        .Bind("FINAL", final)
        .Bind("A", TextoDoEstado(TEstadoNumero::AInutilizar))
        .Bind("B", TextoDoEstado(TEstadoNumero::Registrado))
        .Bind("C", TextoDoEstado(TEstadoNumero::Contingencia));
    while (q.Proximo()) abertos.push_back(q.Texto(0));
  }
  // A voided number owes nothing (a store without the column owes nothing either).
  TSqlComando nota = conexao.Preparar(
      std::string("UPDATE nota SET CANCELADA = 1, OFF_LINE = '0', PROTOCOLO_CANCELAMENTO = "
                  ":PROTOCOLO, RETORNO = :RETORNO") +
      (conexao.ColunaExiste("nota", "PENDENCIA") ? ", PENDENCIA = 0" : "") +
      " WHERE CHAVE_ACESSO = :CHAVE AND (CANCELADA = :A_INUTILIZAR OR (CANCELADA = 0 AND "
      "OFF_LINE = '1'))");
  int alteradas = 0;
  for (const std::string& chave : abertos) {
    pLivroMuda(conexao, chave, TEstadoNumero::Inutilizado, texto);
    nota.Reiniciar();
    nota.Bind("PROTOCOLO", protocolo)
        .Bind("RETORNO", texto)
        .Bind("CHAVE", chave)
        .Bind("A_INUTILIZAR", kNotaAInutilizar);
    alteradas += nota.Executar();
  }
  transacao.Commit();
  return alteradas;
}

void pCriaTabelaHorarioSefaz(TSqlConexao& conexao) {
  conexao.Executar(
      "CREATE TABLE IF NOT EXISTS horario_sefaz (ID INTEGER PRIMARY KEY CHECK (ID = 1), "
      "DH_SEFAZ VARCHAR(19) NOT NULL, DH_COMPUTADOR VARCHAR(19) NOT NULL, BOOT VARCHAR(40), "
      "SEGUNDOS_BOOT REAL)");
}

std::optional<TDateTime> fUltimaAutorizacaoDaLoja(TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("nota", "XML_PROTOCOLO")) return std::nullopt;
  // The newest notes first, by their rowid: a few rows, however large the store.
  TSqlComando q = conexao.Preparar("SELECT XML_PROTOCOLO FROM nota WHERE IFNULL(XML_PROTOCOLO, '') "
                                   "<> '' ORDER BY ID DESC LIMIT 1");
  if (!q.Proximo()) return std::nullopt;
  const std::string protocolo = q.Texto(0);
  const std::size_t a = protocolo.find("<dhRecbto>");
  if (a == std::string::npos) return std::nullopt;
  // "2026-12-15T10:00:00-03:00": the wall time, its zone's offset aside.
  bool ok = false;
  const TDateTime dh = TDateTime::FromIso(std::string_view(protocolo).substr(a + 10, 19), ok);
  if (!ok) return std::nullopt;
  return dh;
}

void pRegistraHorarioSefaz(const THorarioSefaz& horario, TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("horario_sefaz", "DH_SEFAZ")) return;
  TSqlComando q = conexao.Preparar(
      "INSERT OR REPLACE INTO horario_sefaz (ID, DH_SEFAZ, DH_COMPUTADOR, BOOT, SEGUNDOS_BOOT) "
      "VALUES (1, :DH_SEFAZ, :DH_COMPUTADOR, :BOOT, :SEGUNDOS_BOOT)");
  q.Bind("DH_SEFAZ", horario.Sefaz.ToIsoDateTime())
      .Bind("DH_COMPUTADOR", horario.Computador.ToIsoDateTime())
      .Bind("BOOT", horario.Boot)
      .Bind("SEGUNDOS_BOOT", horario.SegundosBoot)
      .Executar();
}

std::optional<THorarioSefaz> fHorarioSefaz(TSqlConexao& conexao) {
  if (!conexao.ColunaExiste("horario_sefaz", "DH_SEFAZ")) return std::nullopt;
  TSqlComando q = conexao.Preparar(
      "SELECT DH_SEFAZ, DH_COMPUTADOR, IFNULL(BOOT, ''), IFNULL(SEGUNDOS_BOOT, 0) "
      "FROM horario_sefaz WHERE ID = 1");
  if (!q.Proximo()) return std::nullopt;
  THorarioSefaz h;
  bool okSefaz = false, okComputador = false;
  h.Sefaz = TDateTime::FromIso(q.Texto(0), okSefaz);
  h.Computador = TDateTime::FromIso(q.Texto(1), okComputador);
  h.Boot = q.Texto(2);
  h.SegundosBoot = q.Real(3);
  if (!okSefaz || !okComputador) return std::nullopt;
  return h;
}

void pRecalculaValorContabil(TSqlConexao* conexao) {
  if (conexao == nullptr) throw EZeltException("Conexão inválida.");
  // Sums and update see one snapshot. Deferred: a start with nothing to fill never takes the
  // write lock; when another program wrote in between, the update fails whole and the next
  // start fills the totals.
  TSqlTransacao transacao(*conexao, TSqlTransacao::TInicio::Adiado);
  conexao->Executar(kSomasDosZerados);
  bool haSomas = false;
  {
    TSqlComando somas = conexao->Preparar("SELECT COUNT(*) FROM zelt_somas");
    haSomas = somas.Proximo() && somas.Inteiro(0) > 0;
  }  // finished before the tables it read are dropped
  if (haSomas) conexao->Executar(kAplicaSomas);
  conexao->Executar(kDescartaSomas);
  transacao.Commit();
}

void pAtualizaVersao(TSqlConexao* conexao) {
  if (conexao == nullptr) return;
  // Every start of the program comes here: a store upgraded already costs one look.
  try {
    if ((fVersaoDaLoja(*conexao) & kVersaoEsquema21) != 0) return;
  } catch (const std::exception&) {
  }
  struct TColuna {
    std::string_view Tabela, Coluna, Tipo;
  };
  static constexpr TColuna kColunas[] = {
      {"notaItens", "NUMNF", "TEXT"},
      {"forpag", "NUMNF", "TEXT"},
      {"notaItens", "ID_NF", "TEXT"},
      {"forpag", "ID_NF", "TEXT"},
      {"nota", "VALOR_CONTABIL", "NUMERIC(14,2) not null default 0"},
      {"nota", kColunaChaveContingencia, kTipoChaveContingencia},
      {"nota", kColunaRecusaCStat, "INTEGER"},
      {"nota", kColunaRecusaDigest, "VARCHAR(28)"},
  };  // IMPRESSA comes with the proof's columns
  // Each step on its own: a store that lacks a table keeps what the other steps can do, and is
  // not recorded as upgraded.
  bool inteira = true;
  const auto passo = [&inteira](const auto& acao) {
    try {
      acao();
    } catch (const std::exception&) {
      inteira = false;
    }
  };
  for (const TColuna& c : kColunas)
    passo([&] { pAdicionaColuna(c.Tabela, c.Coluna, c.Tipo, *conexao); });
  passo([&] { pAdicionaColunasDaProva(*conexao); });
  passo([&] {
    // Only beside the store's own tables: a database without them stays as it is.
    if (!fColunaExiste("nota", "ID", *conexao)) {
      inteira = false;
      return;
    }
    pGaranteLivro(*conexao);
    pCriaTabelaHorarioSefaz(*conexao);
  });
  passo([&] { pAdicionaColunasDaRegularizacao(*conexao); });
  passo([&] {
    // Once per store: a later start finds no note of an older version left at zero (every
    // sale is recorded with its total), and this reads every note and item.
    if ((fVersaoDaLoja(*conexao) & kVersaoTotaisDasNotas) == 0) {
      pRecalculaValorContabil(conexao);
      pRegistraVersaoDaLoja(*conexao, kVersaoTotaisDasNotas);
    }
  });
  passo([&] { pCriaIndices(*conexao); });
  if (inteira) passo([&] { pRegistraVersaoDaLoja(*conexao, kVersaoEsquema21); });
}

void pCriaIndices(TSqlConexao& conexao) {
  // The installation's indexes, for stores made before it had them: without them the panel
  // reads the whole store for a month's notes and for every note it shows, and the
  // renumbering and deletion of one note's children scan every item (bench/nfce_painel_bench.cpp).
  static constexpr std::string_view kIndices[] = {
      "CREATE INDEX IF NOT EXISTS ix_nota_data ON nota(DATA_EMISSAO)",
      "CREATE INDEX IF NOT EXISTS ix_nota_numnf ON nota(NUMNF)",
      "CREATE INDEX IF NOT EXISTS ix_nota_chave ON nota(CHAVE_ACESSO)",
      // A sale sent again is looked up by its number before anything is sent; the catch-up
      // and every sale count the settlements still open.
      "CREATE INDEX IF NOT EXISTS ix_nota_numero ON nota(NUMERO)",
      // Only the notes whose settlement is open (CANCELADA 3, kNotaEmAcerto, which their
      // queries name as constant text): an index of the whole column would draw the planner to
      // it on "CANCELADA = 0", which every settled note matches.
      "CREATE INDEX IF NOT EXISTS ix_nota_em_acerto ON nota(ID) WHERE CANCELADA = 3",
      "CREATE INDEX IF NOT EXISTS ix_itens_idnf ON notaItens(ID_NF)",
      "CREATE INDEX IF NOT EXISTS ix_itens_num ON notaItens(NUMERO, NUMNF)",
      "CREATE INDEX IF NOT EXISTS ix_forpag_idnf ON forpag(ID_NF)",
      "CREATE INDEX IF NOT EXISTS ix_forpag_num ON forpag(NUMERO, NUMNF)",
  };
  for (std::string_view sql : kIndices) conexao.Executar(sql);
  // The contingency documents refused at their transmission, which the panel's round looks
  // for (a column of a later version).
  if (conexao.ColunaExiste("nota", kColunaRecusaCStat))
    conexao.Executar("CREATE INDEX IF NOT EXISTS ix_nota_recusa ON nota(RECUSA_CSTAT) "
                     "WHERE RECUSA_CSTAT IS NOT NULL");
  if (conexao.ColunaExiste(kTabelaLivro, "ESTADO")) pGaranteLivro(conexao);
}

int fVersaoDaLoja(TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar("PRAGMA user_version");
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

void pRegistraVersaoDaLoja(TSqlConexao& conexao, int passo) {
  TTransacaoDaLoja transacao(conexao);
  const int versao = fVersaoDaLoja(conexao) | passo;
  // A number of the program's own: the pragma takes no bound value.
  conexao.Executar("PRAGMA user_version = " + std::to_string(versao));
  transacao.Commit();
}

int pAtualizaLivroDaLoja(TSqlConexao& conexao, int ambientePadrao,
                         const std::filesystem::path& pastaDosXml) {
  if ((fVersaoDaLoja(conexao) & kVersaoLivroDasNotas) != 0) return 0;
  if (!fColunaExiste("nota", "CHAVE_ACESSO", conexao)) return 0;
  TSqlTransacao transacao(conexao);
  // Another run may have done it while this one waited for the store.
  if ((fVersaoDaLoja(conexao) & kVersaoLivroDasNotas) != 0) return 0;
  const int entrados =
      pPreencheLivroDasNotas(conexao, ambientePadrao, [&](const std::string& chave) {
        return pastaDosXml.empty() ? 0 : AmbienteDoArquivo(ArquivoDaNFCe(pastaDosXml, chave));
      });
  pRegistraVersaoDaLoja(conexao, kVersaoLivroDasNotas);
  transacao.Commit();
  return entrados;
}

}  // namespace zelt::nfce

namespace zelt::nfce {

int pDescartaNumeroRecusado(TSqlConexao& conexao, const std::string& chave, bool devolvido,
                            const std::string& motivo) {
  TTransacaoDaLoja transacao(conexao);
  int excluidas = 0;
  for (std::int64_t id = IdDaNotaDaChave(chave, conexao); id != 0;
       id = IdDaNotaDaChave(chave, conexao)) {
    if (ExcluirNotaComFilhos(id, conexao) == 0) break;
    ++excluidas;
  }
  pLivroMuda(conexao, chave, devolvido ? TEstadoNumero::Devolvido : TEstadoNumero::AInutilizar,
             motivo);
  transacao.Commit();
  return excluidas;
}

}  // namespace zelt::nfce
