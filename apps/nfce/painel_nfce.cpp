// apps/nfce/painel_nfce.cpp
#include "apps/nfce/painel_nfce.hpp"

#include "apps/nfce/cancelamento.hpp"

#include <optional>
#include <utility>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// Both note queries share this list and LerLinhaNota reads it by position, 0 to 13, so a column
// added, dropped or moved here must change there too. The two IFNULL turn a NULL into 0 and ''
// before the row is read.
constexpr std::string_view kColunasNota =
    "ID, NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, RETORNO, CANCELADA, CNOTA, PROTOCOLO_EMISSAO, "
    "PROTOCOLO_CANCELAMENTO, CHAVE_ACESSO, VALOR_CONTABIL, IFNULL(RECUSA_CSTAT, 0), "
    "IFNULL(CHAVE_CONTINGENCIA, '')";

// The dates are compared as the text they are stored as: the last day reaches to 23:59:59, so
// a date stored with its time still falls inside.
const std::string kNotas =
    "SELECT " + std::string(kColunasNota) +
    " FROM NOTA WHERE (:P_NUMNF = '' OR NUMNF = :P_NUMNF) AND (DATA_EMISSAO BETWEEN :P_DATAINI "
    "AND :P_DATAFIM) AND (:P_OFFLINE = -1 OR OFF_LINE = :P_OFFLINE) ORDER BY ID DESC;";
const std::string kNota = "SELECT " + std::string(kColunasNota) + " FROM NOTA WHERE ID = :ID";

// Payments are found by NUMERO and NUMNF together, not by the note's ID, which is why renumbering
// a note must also rewrite its children. pAbreFormasPagtoNota reads these columns by position.
constexpr std::string_view kPagamentos =
    "SELECT NUMERO, FORMA, PAGO, NOME, CPFCGC, BANDEIRA_CARTAO, NUMNF FROM FORPAG "
    "WHERE NUMERO = :P_NUMERO AND NUMNF = :P_NUMERO_NF ORDER BY ROWID;";
constexpr std::string_view kItens =
    "SELECT ID, NUMERO, NUMNF, CODIGO, DESCRICAO, NCM, CFOPEST, xCST_ICMS, xCSOSN, QTDE, PR_UNIT, "
    "PRECO, ALIQ_ICMS FROM NOTAITENS WHERE NUMERO = :P_NUMERO AND NUMNF = :P_NUMERO_NF "
    "ORDER BY ROWID;";

constexpr std::string_view kRenumeraNota = "UPDATE nota SET NUMNF = :NUMNF WHERE ID = :ID";
// A payment linked by ID_NF follows its note whatever number it carries; one whose ID_NF is NULL
// can only be recognised by the number the note had before. kRenumeraItens applies the same rule
// to the items.
constexpr std::string_view kRenumeraPagamentos =
    "UPDATE forpag SET NUMNF = :NUMNF WHERE ID_NF = :ID_NF OR (ID_NF IS NULL AND NUMNF = "
    ":NUMNF_ANTIGO)";
constexpr std::string_view kRenumeraItens =
    "UPDATE notaitens SET NUMNF = :NUMNF WHERE ID_NF = :ID_NF OR (ID_NF IS NULL AND NUMNF = "
    ":NUMNF_ANTIGO)";
// Only the prices, the quantity and the tax fields are written. NUMERO, NUMNF, CODIGO and
// DESCRICAO stay as stored, so an edit of those in the panel's item would not reach the database
// through here.
constexpr std::string_view kGravaItem =
    "UPDATE notaItens SET PR_UNIT = :PR_UNIT, QTDE = :QTDE, PRECO = :PRECO, NCM = :NCM, "
    "CFOPEST = :CFOPEST, xCST_ICMS = :xCST_ICMS, ALIQ_ICMS = :ALIQ_ICMS, xCSOSN = :xCSOSN "
    "WHERE ID = :ID";

TNotaPainel LerLinhaNota(const TSqlComando& q) {
  TNotaPainel n;
  n.ID = q.Inteiro(0);
  n.NUMNF = q.Texto(1);
  n.DATA_EMISSAO = q.Texto(2);
  n.OFF_LINE = q.Texto(3);
  n.NUMERO = q.Texto(4);
  n.RETORNO = q.Texto(5);
  n.CANCELADA = q.Inteiro(6);
  n.CNOTA = q.Inteiro(7);
  n.PROTOCOLO_EMISSAO = q.Texto(8);
  n.PROTOCOLO_CANCELAMENTO = q.Texto(9);
  n.CHAVE_ACESSO = q.Texto(10);
  n.VALOR_CONTABIL = q.ComoCurrency(11);
  n.RECUSA_CSTAT = q.Inteiro(12);
  n.CHAVE_CONTINGENCIA = q.Texto(13);
  return n;
}

}  // namespace

// "2026-12-05 10:00:00" is cut to "2026-12-05" and comes out as 05/12/2026. A date that cannot be
// read, an empty one included, gives "" instead of failing.
std::string TNotaPainel::DescDataEmissao() const {
  bool ok = false;
  // A date written with its time ("2026-12-05 10:00:00") is still that day.
  const TDateTime data = TDateTime::FromIso(DATA_EMISSAO.substr(0, 10), ok);
  return ok ? data.Format("dd/mm/yyyy") : std::string();
}

std::string TNotaPainel::descProtocolo() const {
  return CANCELADA == 1 ? PROTOCOLO_CANCELAMENTO : std::string();
}

// The result goes into TFiltroPainel's Offline: 1 keeps the offline notes, 0 the others, and -1
// switches the test off in kNotas. No selection (-1) or an unknown index therefore shows both
// kinds.
int OfflineDoFiltro(int indice) {
  switch (indice) {
    case 1: return 1;
    case 2: return 0;
    default: return -1;
  }
}

// rfind with position 0 is a prefix test, so whatever text follows the marker in RETORNO does not
// matter.
bool TNotaPainel::CancelamentoSemResposta() const {
  return CANCELADA == 0 && RETORNO.rfind(kRetornoCancelamentoSemResposta, 0) == 0;
}

// A blank number, once trimmed, switches the number test off in kNotas. The dates are bound as ISO
// text because that form sorts like the dates themselves: a last day of 5 December 2026 becomes
// "2026-12-05 23:59:59". Rows come newest ID first.
std::vector<TNotaPainel> pAbreNotasPeriodo(TSqlConexao& conexao, const TFiltroPainel& filtro) {
  TSqlComando q = conexao.Preparar(kNotas);
  q.Bind("P_NUMNF", Trim(filtro.Numero))
      .Bind("P_DATAINI", filtro.DataIni.DateOf().ToIsoDate())
      .Bind("P_DATAFIM", filtro.DataFim.DateOf().ToIsoDate() + " 23:59:59")
      .Bind("P_OFFLINE", filtro.Offline);
  std::vector<TNotaPainel> notas;
  while (q.Proximo()) notas.push_back(LerLinhaNota(q));
  return notas;
}

// An empty answer means the note may be deleted; otherwise it is the message for the user. The
// cases run from the most specific to the most general, since a note may fit several and the first
// match decides which instruction is given.
std::string MotivoParaNaoExcluir(TSqlConexao& conexao, const TNotaPainel& nota) {
  const std::string chave = Trim(nota.CHAVE_ACESSO);
  const std::string inicio = "A NFCe " + Trim(nota.NUMNF) + " não pode ser excluída: ";
  // Stays unset when the note has no key or the number book does not know it. An unset optional
  // equals no state, so the tests below then rest on the note's own flags.
  std::optional<TEstadoNumero> estado;
  if (!chave.empty()) {
    if (const auto n = fNumeroDaChave(conexao, chave)) estado = n->Estado;
  }
  // In the 44-digit access key, index 34 (the 35th digit) is the emission type, after state (2),
  // year and month (4), CNPJ (14), model (2), series (3) and number (9). The size test must come
  // first, or a short key would be indexed past its end.
  const bool contingencia = chave.size() == 44 && chave[34] == '9';
  if (nota.AInutilizar() || estado == TEstadoNumero::AInutilizar)
    return inicio + "o número dela não é usado por nenhuma NFC-e e deve ser inutilizado na "
                    "SEFAZ. Use \"Emitir Offline\" para inutilizá-lo.";
  if (nota.EmAcerto() || estado == TEstadoNumero::ARegularizar)
    return inicio + "ela foi enviada à SEFAZ sem resposta conclusiva e ainda deve ser "
                    "regularizada lá (a venda seguiu em contingência). Use \"Emitir Offline\" "
                    "para regularizá-la.";
  // A pending note counts only when it has a key. Without one the book was not consulted either,
  // so such a note gets past this point and may be deleted.
  const bool pendente = (nota.Pendente() && !chave.empty()) ||
                        estado == TEstadoNumero::Contingencia ||
                        estado == TEstadoNumero::Registrado;
  if (!pendente) return {};
  // Contingency is told apart because the customer already holds a receipt with this key: the note
  // has to be transmitted, whereas the other pending ones only wait for their result to be
  // recorded.
  if (contingencia || estado == TEstadoNumero::Contingencia)
    return inicio + "ela foi emitida em contingência e o cupom do cliente já traz a chave "
                    "dela, mas ainda não foi transmitida à SEFAZ, que precisa recebê-la. Use "
                    "\"Emitir Offline\" para transmiti-la.";
  return inicio + "ela foi enviada à SEFAZ e aguarda o resultado, que ainda deve ser "
                  "registrado. Use \"Emitir Offline\" para concluí-la.";
}

// Answers how many notes were deleted. On 0, recusa tells a refusal (filled) from a note that was
// not found (empty). The check and the deletion share one transaction, and the early returns leave
// it without a Commit.
int pExcluiNotaDoPainel(TSqlConexao& conexao, std::int64_t id, std::string& recusa) {
  recusa.clear();
  TSqlTransacao transacao(conexao);
  TNotaPainel nota;
  // The row is read again by ID rather than taken from the panel, whose list may be older than the
  // note's present state.
  if (!LerNota(conexao, id, nota)) return 0;
  recusa = MotivoParaNaoExcluir(conexao, nota);
  if (!recusa.empty()) return 0;
  const int excluidas = ExcluirNotaComFilhos(id, conexao);
  transacao.Commit();
  return excluidas;
}

// nota is written only when the row exists; on false the caller's value stays as it was.
bool LerNota(TSqlConexao& conexao, std::int64_t id, TNotaPainel& nota) {
  TSqlComando q = conexao.Preparar(kNota);
  q.Bind("ID", id);
  if (!q.Proximo()) return false;
  nota = LerLinhaNota(q);
  return true;
}

// numero and numnf are compared exactly as passed, without trimming, so they should be the values
// read from the note itself. No match gives an empty list.
std::vector<TPagamentoPainel> pAbreFormasPagtoNota(TSqlConexao& conexao, std::string_view numero,
                                                   std::string_view numnf) {
  TSqlComando q = conexao.Preparar(kPagamentos);
  q.Bind("P_NUMERO", numero).Bind("P_NUMERO_NF", numnf);
  std::vector<TPagamentoPainel> pagamentos;
  while (q.Proximo()) {
    TPagamentoPainel p;
    p.NUMERO = q.Texto(0);
    p.FORMA = q.Texto(1);
    p.PAGO = q.ComoCurrency(2);
    p.NOME = q.Texto(3);
    p.CPFCGC = q.Texto(4);
    p.BANDEIRA_CARTAO = q.Texto(5);
    p.NUMNF = q.Texto(6);
    pagamentos.push_back(std::move(p));
  }
  return pagamentos;
}

// Items come in ROWID order. The reads below follow kItens by position, and ID must be kept
// because pGravaItensNota finds the row to update by it.
std::vector<TItemPainel> pAbreItensNota(TSqlConexao& conexao, std::string_view numero,
                                        std::string_view numnf) {
  TSqlComando q = conexao.Preparar(kItens);
  q.Bind("P_NUMERO", numero).Bind("P_NUMERO_NF", numnf);
  std::vector<TItemPainel> itens;
  while (q.Proximo()) {
    TItemPainel i;
    i.ID = q.Inteiro(0);
    i.NUMERO = q.Texto(1);
    i.NUMNF = q.Texto(2);
    i.CODIGO = q.Texto(3);
    i.DESCRICAO = q.Texto(4);
    i.NCM = q.Texto(5);
    i.CFOPEST = q.Texto(6);
    i.xCST_ICMS = q.Texto(7);
    i.xCSOSN = q.Texto(8);
    i.QTDE = q.ComoCurrency(9);
    i.PR_UNIT = q.ComoCurrency(10);
    i.PRECO = q.ComoCurrency(11);
    i.ALIQ_ICMS = q.ComoCurrency(12);
    itens.push_back(std::move(i));
  }
  return itens;
}

// Pending notes are left out first, so the marker at the start of RETORNO counts only for a note
// that is neither pending nor cancelled.
bool TNotaPainel::ACancelar() const {
  return !Pendente() && CANCELADA == 0 && RETORNO.starts_with(kRetornoACancelar);
}

// Marked cancelled and carrying a contingency key, yet with neither an emission nor a cancellation
// protocol. pAtualizatotais leaves such a note out of every total, the cancelled ones included.
bool TNotaPainel::SemValor() const {
  return CANCELADA == 1 && !Trim(CHAVE_CONTINGENCIA).empty() && Trim(PROTOCOLO_EMISSAO).empty() &&
         Trim(PROTOCOLO_CANCELAMENTO).empty();
}

// Each note enters at most one of three groups: cancelled, offline or normal. The groups do not
// overlap, so Valor excludes offline sales, and a CANCELADA other than 0 or 1 is counted nowhere.
TTotaisPainel pAtualizatotais(const std::vector<TNotaPainel>& notas) {
  TTotaisPainel t;
  for (const TNotaPainel& n : notas) {
    if (n.SemValor()) continue;
    if (n.CANCELADA == 1) {
      ++t.QtdeCanceladas;
      t.ValorCanceladas += n.VALOR_CONTABIL;
    } else if (n.CANCELADA == 0) {
      // OFF_LINE compared as a number, as its column holds it
      if (LerInteiroDef(Trim(n.OFF_LINE), 0) != 0) {
        ++t.QtdeOffline;
        t.ValorOffline += n.VALOR_CONTABIL;
      } else {
        ++t.Qtde;
        t.Valor += n.VALOR_CONTABIL;
      }
    }
  }
  return t;
}

std::string DescForma(std::string_view forma) {
  struct TLinha {
    std::string_view codigos, descricao;
  };
  // Codes sharing a description sit in one string, two letters each with a single space between,
  // because the search steps by 3: in "CI CM" it tries positions 0 and 3. Another separator or a
  // longer code would break the lookup.
  static constexpr TLinha kFormas[] = {
      {"CD", "Dinheiro"},           {"CC", "Cheque"},
      {"CI CM", "Cartão Crédito"},  {"CA CE", "Cartão Débito"},
      {"CP", "Vale Alimentação"},   {"TI", "Vale Refeição"},
      {"FI FA PE CV CO FU MU", "Outros"},
      {"CR", "Crédito Loja"},       {"DE", "Desconto"},
      {"AC", "Acréscimo"},
  };
  // Letter case matters and nothing is trimmed, so "cd" or "CD " has no description and gives "".
  if (forma.size() != 2) return {};
  for (const TLinha& l : kFormas)
    for (std::size_t p = 0; p + 2 <= l.codigos.size(); p += 3)
      if (l.codigos.substr(p, 2) == forma) return std::string(l.descricao);
  return {};
}

std::string FormatarQtde(int qtde) { return FormatarComMascara(qtde, "#,##0"); }
std::string FormatarValor(Currency valor) {
  return FormatarComMascara(valor.ToDouble(), "#,##0.00");
}

// Odd rows are light grey and even ones white. A cancelled note averages that colour with (255,
// 180, 180), which keeps the striping visible: an odd row becomes (250, 212, 212) and an even one
// (255, 217, 217).
TCorRGB CorDaNota(int numeroDaLinha, bool cancelada) {
  TCorRGB c = numeroDaLinha % 2 != 0 ? TCorRGB{245, 245, 245} : TCorRGB{255, 255, 255};
  if (cancelada) c = {(c.R + 255) / 2, (c.G + 180) / 2, (c.B + 180) / 2};
  return c;
}

// Opens no transaction of its own, so the caller must hold one that also covers the note.
// numeroAntigo has to be the number before the change, or the children with a NULL ID_NF are not
// found.
void pRenumeraFilhosNota(std::int64_t idNota, const std::string& numnf,
                         const std::string& numeroAntigo, TSqlConexao& conexao) {
  for (std::string_view sql : {kRenumeraPagamentos, kRenumeraItens}) {
    TSqlComando q = conexao.Preparar(sql);
    q.Bind("NUMNF", numnf).Bind("ID_NF", std::to_string(idNota)).Bind("NUMNF_ANTIGO", numeroAntigo);
    q.Executar();
  }
}

void pGravaNota(TSqlConexao& conexao, TNotaPainel& nota, const std::string& novoNumero) {
  // The note and its children move together: a note renumbered without its payments and items
  // would lose them (the panel and the re-emission find them by the number).
  TSqlTransacao transacao(conexao);
  TSqlComando q = conexao.Preparar(kRenumeraNota);
  q.Bind("NUMNF", novoNumero).Bind("ID", nota.ID);
  q.Executar();
  // nota.NUMNF still holds the old number here, which is what finds the children without ID_NF;
  // assigning the new one earlier would leave them behind.
  pRenumeraFilhosNota(nota.ID, novoNumero, nota.NUMNF, conexao);
  transacao.Commit();
  // Set only after the Commit, so that if a step above throws, the caller's note keeps the number
  // the database still has.
  nota.NUMNF = novoNumero;
}

// The product is rounded to three decimal places: 1.2346 x 2 = 2.4692 gives 2.469.
Currency TotalDoItem(Currency prUnit, Currency qtde) { return (prUnit * qtde).RoundTo(3); }

// PRECO is stored as it comes, not recalculated here, so the caller must bring it up to date after
// changing PR_UNIT or QTDE.
void pGravaItensNota(TSqlConexao& conexao, const TItemPainel& item) {
  TSqlComando q = conexao.Preparar(kGravaItem);
  q.Bind("PR_UNIT", item.PR_UNIT)
      .Bind("QTDE", item.QTDE)
      .Bind("PRECO", item.PRECO)
      .Bind("NCM", item.NCM)
      .Bind("CFOPEST", item.CFOPEST)
      .Bind("xCST_ICMS", item.xCST_ICMS)
      .Bind("ALIQ_ICMS", item.ALIQ_ICMS)
      .Bind("xCSOSN", item.xCSOSN)
      .Bind("ID", item.ID);
  q.Executar();
}

namespace {

// Where the next SOAP envelope of a text begins (its XML declaration when one stands right
// before it) and ends (after its closing tag, or the text's end); false when there is none.
bool LocalizarEnvelope(std::string_view t, std::size_t desde, std::size_t& inicio, std::size_t& fim) {
  // Every '<' is tried as the start of a tag, and the name is compared without its prefix, since
  // each service may choose its own: "<soap:Envelope", "<env:Envelope" and "<Envelope" all match.
  for (std::size_t p = t.find('<', desde); p != std::string_view::npos; p = t.find('<', p + 1)) {
    std::size_t nome = p + 1;
    while (nome < t.size() && t[nome] != ':' && t[nome] != '>' && t[nome] != ' ' && t[nome] != '<')
      ++nome;
    const std::size_t local = nome < t.size() && t[nome] == ':' ? nome + 1 : p + 1;
    if (t.substr(local, 8) != "Envelope") continue;
    // The closing tag repeats the prefix found in the opening one, so "<soap:Envelope" looks for
    // "</soap:Envelope>". When the answer was cut short and has none, the envelope takes the rest
    // of the text.
    const std::string fecha = "</" + std::string(t.substr(p + 1, local + 8 - p - 1)) + ">";
    const std::size_t f = t.find(fecha, local);
    fim = f == std::string_view::npos ? t.size() : f + fecha.size();
    // Its declaration goes with it: "<?xml ...?>" right before the envelope.
    inicio = p;
    // Only the text since desde is searched, so a declaration belonging to an earlier envelope is
    // never taken. It must end right before this one, blanks aside; if anything else stands
    // between them, the declaration stays in the surrounding text.
    const std::string_view antes = TrimDireitaView(t.substr(desde, p - desde));
    const std::size_t declaracao = antes.rfind("<?xml");
    if (declaracao != std::string_view::npos && TerminaCom(antes, "?>") &&
        antes.find('>', declaracao) == antes.size() - 1)
      inicio = desde + declaracao;
    return true;
  }
  return false;
}

// The text of the first element of that local name (any prefix, any attributes); "" when none.
std::string TextoDoElemento(std::string_view xml, std::string_view nome) {
  for (std::size_t p = xml.find('<'); p != std::string_view::npos; p = xml.find('<', p + 1)) {
    std::size_t q = p + 1;
    // Closing tags, declarations and comments are not elements and are passed over.
    if (q < xml.size() && (xml[q] == '/' || xml[q] == '?' || xml[q] == '!')) continue;
    std::size_t fimNome = q;
    while (fimNome < xml.size() && xml[fimNome] != '>' && xml[fimNome] != ' ' && xml[fimNome] != '/')
      ++fimNome;
    std::string_view qualificado = xml.substr(q, fimNome - q);
    const std::size_t dois = qualificado.find(':');
    if ((dois == std::string_view::npos ? qualificado : qualificado.substr(dois + 1)) != nome) continue;
    const std::size_t abre = xml.find('>', fimNome);
    // A self-closing element such as "<Text/>" has no content; the search ends there with "" and
    // does not go on to a later element of the same name.
    if (abre == std::string_view::npos || xml[abre - 1] == '/') return {};
    const std::size_t fecha = xml.find("</" + std::string(qualificado), abre);
    if (fecha == std::string_view::npos) return {};
    // Entities are decoded only after the cut, so an escaped "&lt;" in the message cannot be
    // mistaken for the closing tag.
    return Trim(DesescaparResposta(xml.substr(abre + 1, fecha - abre - 1)));
  }
  return {};
}

}  // namespace

// Makes a stored answer readable: each SOAP envelope gives way to its reason and the text around
// it is kept. "Erro: <s:Envelope>...<faultstring>X</faultstring>...</s:Envelope>" becomes "Erro:
// falha SOAP da SEFAZ: X".
std::string TextoDoRetorno(std::string_view retorno) {
  std::string texto;
  std::size_t desde = 0, inicio = 0, fim = 0;
  while (LocalizarEnvelope(retorno, desde, inicio, fim)) {
    texto.append(retorno.substr(desde, inicio - desde));
    const std::string_view envelope = retorno.substr(inicio, fim - inicio);
    std::string motivo = TextoDoElemento(envelope, "Text");      // SOAP 1.2: Reason/Text
    if (motivo.empty()) motivo = TextoDoElemento(envelope, "faultstring");  // SOAP 1.1
    texto += motivo.empty() ? "resposta SOAP da SEFAZ sem motivo" : "falha SOAP da SEFAZ: " + motivo;
    // Continuing after the envelope keeps the loop moving forward and lets a text with several
    // envelopes have each one replaced.
    desde = fim;
  }
  texto.append(retorno.substr(desde));
  texto = EmUmaLinha(Trim(texto));
  // The success marker is replaced only at the very start and as a whole word, followed by a space
  // or the end, so a longer code that merely begins with it is left alone. What follows the marker
  // is kept.
  if (texto.rfind(kRetornoAutorizada, 0) == 0 &&
      (texto.size() == std::string_view(kRetornoAutorizada).size() ||
       texto[std::string_view(kRetornoAutorizada).size()] == ' '))
    texto.replace(0, std::string_view(kRetornoAutorizada).size(), "Operação efetuada com sucesso!");
  return texto;
}

// An empty answer means the justification is accepted; otherwise it is the message to show. It is
// trimmed first, so blanks at the ends do not help to reach the 15 characters.
std::string ValidarJustificativa(std::string_view justificativa) {
  const std::string j = Trim(justificativa);
  if (j.empty()) return "É obrigatório informar uma justificativa para o cancelamento da NFC-e.";
  // Characters, not bytes: "Ç" is one.
  if (ComprimentoTexto(j) < 15)
    return "A justificativa do cancelamento deve conter pelo menos 15 caracteres.";
  return {};
}

// The path is written as a single line ended by CR LF.
void SalvarCaminhoBanco(const std::filesystem::path& arquivo, std::string_view caminho) {
  GravarArquivo(arquivo, std::string(caminho) + "\r\n", false);
}

}  // namespace zelt::nfce
