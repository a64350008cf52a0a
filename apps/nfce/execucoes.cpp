// apps/nfce/execucoes.cpp
// The issue run: collection from the sales tables, the issue and the store.
#include "apps/nfce/execucoes.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/cancelamento.hpp"
#include "apps/nfce/numeros_perdidos.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/movimento.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_consulta.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

// ---- the tables of the two sales systems ----

namespace {

// Where each column the issue reads lies in a sales system's item table. The sale number is
// NUMERO (text) in Gorvel and PEDIDO (a number) in Quesno; Gorvel names description, code and
// price otherwise and has no unit column (every item is "UN").
struct TLayoutVendas {
  const char* Nome;          // "Gorvel", "Quesno"
  TSistema Sistema;
  const char* Numero;        // the sale number, also the key of FORPAG
  const char* Descricao;
  const char* Codigo;
  const char* Unidade;       // nullptr: "UN"
  const char* Preco;
  bool Bandeira;             // FORPAG carries the card's text (BAND_CART)
};

constexpr TLayoutVendas kGorvel{"Gorvel", TSistema::opGORVEL, "NUMERO", "DESCPRIN",
                                "CODPRIN", nullptr, "VALOR", true};
constexpr TLayoutVendas kQuesno{"Quesno", TSistema::opQUESNO, "PEDIDO", "DESCRICAO",
                                "CODIGO", "UNIDADE", "VALORVD", false};

// The columns read the same way in both systems.
constexpr const char* kColunasComuns[] = {"QTDE",   "PR_UNIT", "NCM",    "CFOPEST",
                                          "NRCAIXA", "ORIGEM", "CST_ICMS", "ICMS",
                                          "VALNAC", "VALIMP",  "IPI",    "CSOSN",
                                          "PIS_COFINS", "CEST"};
constexpr const char* kColunasForpag[] = {"FORMA", "PAGO", "CPFCGC", "NOME",
                                          "RUA",   "BAIRRO", "CIDADE"};

// A column the table must have: its absence is the table's failure, as a query naming a
// missing column fails.
int Coluna(const TDbfTabela& t, const char* nome) {
  const int i = t.IndiceCampo(nome);
  if (i < 0)
    throw EZeltDbfException("Coluna " + std::string(nome) + " não encontrada", t.Arquivo());
  return i;
}

void ExigirColunas(const TDbfTabela& t, const TLayoutVendas& l) {
  for (const char* c : {l.Numero, l.Descricao, l.Codigo, l.Preco}) Coluna(t, c);
  if (l.Unidade != nullptr) Coluna(t, l.Unidade);
  for (const char* c : kColunasComuns) Coluna(t, c);
}

// A field's value as text: character fields without the blanks that pad them to the field's
// width (a blank CPF is no CPF: the receipt and the document must not take it for one),
// numbers in their shortest form ("5102", "1.5"), a blank number as "".
// A character the NFC-e cannot carry (a NUL or another control character inside the field)
// becomes a blank here, as the document's writer would make it: the store, the document and
// the receipt hold the same text, none of them cut at the NUL.
std::string TextoDoCampo(const TDbfTabela& t, const char* nome) {
  const int i = Coluna(t, nome);
  const TDbfCampo& c = t.Campo(i);
  if (c.Tipo == 'N' || c.Tipo == 'F') return t.Vazio(i) ? std::string() : FormatarDoubleCurto(t.Numero(i));
  return TextoParaXml(Trim(t.TextoUtf8(i)));
}

// Numbers as Currency, exactly as written; a blank one is 0, text that is no number raises.
Currency ValorDoCampo(const TDbfTabela& t, const char* nome) {
  return t.ComoCurrency(Coluna(t, nome));
}

int InteiroDoTexto(const std::string& texto) {
  int n = 0;
  if (!LerInteiro(Trim(texto), n)) throw EConvertError("'" + texto + "' não é um valor inteiro válido");
  return n;
}

// One payments row, as read.
struct TLinhaPagamento {
  std::string Forma;  // untrimmed: "CD " is no known code
  Currency Pago;
  std::string CpfCgc, Nome, Rua, Bandeira;
};

}  // namespace

TFormaPagamento FormaDaSigla(std::string_view forma) {
  using F = TFormaPagamento;
  constexpr std::pair<std::string_view, F> tabela[] = {
      {"CD", F::fDinheiro},       {"CC", F::fCheque},        {"CI", F::fCartaoCredito},
      {"CM", F::fCartaoCredito},  {"CA", F::fCartaoDebito},  {"CE", F::fCartaoDebito},
      {"CP", F::fValeAlimentacao}, {"TI", F::fValeRefeicao}, {"CR", F::fCreditoLoja},
      {"FI", F::fOutros},         {"FA", F::fOutros},        {"PE", F::fOutros},
      {"CV", F::fOutros},         {"CO", F::fOutros},        {"FU", F::fOutros},
      {"MU", F::fOutros}};
  for (const auto& [codigo, forma_] : tabela)
    if (codigo == forma) return forma_;
  return F::fDinheiro;
}

namespace {

// The item of one row, filled apart from the sale so that a row that fails leaves nothing in it.
TMovimentoItens ItemDaLinha(const TDbfTabela& t, const TLayoutVendas& l, int numero) {
  TMovimentoItens i;
  i.NItem = numero;
  i.PedidoConfirmado = false;
  i.Cancelado = false;
  i.NCM = TextoDoCampo(t, "NCM");
  i.Descricao = TextoDoCampo(t, l.Descricao);
  i.CodigoBarras = TextoDoCampo(t, l.Codigo);
  i.UN = l.Unidade != nullptr ? TextoDoCampo(t, l.Unidade) : "UN";
  i.CFOP = TextoDoCampo(t, "CFOPEST");
  i.QtdeAtual = ValorDoCampo(t, "QTDE");
  i.PrecoUn = ValorDoCampo(t, "PR_UNIT");
  i.PrecoUnSR = i.PrecoUn;
  i.IAT = "T";
  i.IPPT = "T";
  i.ValorSubTotal = (i.QtdeAtual * i.PrecoUn).RoundTo(2);
  i.PrecoTot = i.ValorSubTotal + i.ValorAcrescimo - i.ValorDesconto;
  i.PrecoTotSR = i.PrecoTot;

  const std::string origem = TextoDoCampo(t, "ORIGEM");
  i.OrigemMercadoria = Trim(origem).empty() ? 0 : InteiroDoTexto(origem);
  if (i.OrigemMercadoria == 0)
    i.ValorAproxImposto = ValorDoCampo(t, "VALNAC");
  else if (i.OrigemMercadoria == 1)
    i.ValorAproxImposto = ValorDoCampo(t, "VALIMP");

  // The origin digit and the CST (or CSOSN) as the sales system stores them, side by side.
  i.CstICMS = origem + TextoDoCampo(t, "CST_ICMS");
  const std::string cst = SubTexto(i.CstICMS, 1, 2);
  if (cst == "00" || cst == "10") {
    i.AliqIcms = ValorDoCampo(t, "ICMS");
    i.BcIcms = i.PrecoTot;
    i.ValorIcms = (i.BcIcms * i.AliqIcms / Currency::FromInt(100)).RoundTo(2);
  }
  i.Csosn = origem + TextoDoCampo(t, "CSOSN");
  i.Cest = TextoDoCampo(t, "CEST");

  const std::string pisCofins = Trim(TextoDoCampo(t, "PIS_COFINS"));
  if (pisCofins == "01") {
    i.CstPis = i.CstCofins = pisCofins;
    i.AliqPis = Currency::FromString("0.65");
    i.AliqCofins = Currency::FromString("3.00");
    i.BcPis = i.BcCofins = i.PrecoTot;
    i.ValorPIS = (i.BcPis * i.AliqPis / Currency::FromInt(100)).RoundTo(2);
    i.ValorCofins = (i.BcCofins * i.AliqCofins / Currency::FromInt(100)).RoundTo(2);
  } else if (pisCofins == "02" || pisCofins == "03" || pisCofins == "04" || pisCofins == "05" ||
             pisCofins == "49") {
    i.CstPis = i.CstCofins = pisCofins;
  }
  return i;
}

// The message of a row that fails quotes the window's log of the issuing component, which
// holds nothing yet when the sale is collected: no service has been called in this run.
constexpr const char* kMemoLogVazio = "";

// The store's note of this sale, when an earlier run recorded it (fNotaDaVenda); a store that
// cannot be asked is no answer.
std::optional<TNotaDaVenda> NotaAnterior(TControladorNFCe& c, const TMovimento& venda) {
  try {
    return fNotaDaVenda(venda, *c.FDConnection1());
  } catch (const std::exception& e) {
    c.GravarLog("Falha ao procurar a venda " + venda.NumPedido + " no banco de dados: " + e.what());
    return std::nullopt;
  }
}

// Whether the note's sale was left between its send and its outcome: recorded pending under
// the key of its online document, which is on file.
bool EmissaoInterrompida(const TNotaDaVenda& nota, const std::filesystem::path& pastaSalvar) {
  std::error_code ec;
  return nota.Pendente && EhChaveDeAcesso(nota.CHAVE_ACESSO) && nota.CHAVE_ACESSO[34] == '1' &&
         fs::is_regular_file(ArquivoDaNFCe(pastaSalvar, nota.CHAVE_ACESSO), ec);
}

// Whether the note's sale is recorded pending under the key of a document that is not on file
// (its save failed): nothing of it can have been sent or printed, as both wait for the file.
bool RegistradaSemArquivo(const TNotaDaVenda& nota, const std::filesystem::path& pastaSalvar) {
  std::error_code ec;
  return nota.Pendente && EhChaveDeAcesso(nota.CHAVE_ACESSO) &&
         !fs::exists(ArquivoDaNFCe(pastaSalvar, nota.CHAVE_ACESSO), ec);
}

// Ultimavenda.ini names this run's sale again. Left as it was, when it cannot be written, it
// could name an earlier sale, which the next cancellation would cancel: it goes instead.
void NomearUltimaVenda(TControladorNFCe& c, const std::string& chave) {
  try {
    pCriaArquivoUltimavenda(c.PastaPrograma(), chave);
  } catch (const std::exception& e) {
    std::error_code ec;
    std::filesystem::remove(c.PastaPrograma() / kArquivoUltimaVenda, ec);
    c.GravarLog("Falha ao gravar " + std::string(kArquivoUltimaVenda) + ": " + e.what());
  }
}

// A pending note's key found authorized or denied by a consultation: recorded as that answer
// would have been (protocol, state, the ledger's row), in one transaction. Anything else, or a
// note that is not pending, changes nothing. A store that refuses is logged.
void RegistrarConsulta(TControladorNFCe& c, const TNotaDaVenda& nota, const TDesfechoEnvio& d) {
  if (!nota.Pendente || c.FDConnection1() == nullptr ||
      (d.Situacao != TSituacaoNFCe::Autorizada && d.Situacao != TSituacaoNFCe::Denegada))
    return;
  try {
    TSqlConexao& conexao = *c.FDConnection1();
    pAdicionaColunasDaProva(conexao);
    TSqlTransacao transacao(conexao);
    if (d.Situacao == TSituacaoNFCe::Autorizada) {
      pRegistraAutorizacaoPendente(nota.ID, nota.CHAVE_ACESSO, d.Protocolo, d.XmlProtocolo, false,
                                   conexao);
      pLivroMuda(conexao, nota.CHAVE_ACESSO, TEstadoNumero::Autorizado,
                 "Autorizada conforme consulta à SEFAZ, protocolo " + d.Protocolo + ".");
    } else {
      pRegistraDenegacaoPendente(nota.ID, d.Protocolo, d.Motivo, conexao);
      pLivroMuda(conexao, nota.CHAVE_ACESSO, TEstadoNumero::Denegado, d.Motivo);
    }
    transacao.Commit();
  } catch (const std::exception& e) {
    c.GravarLog("Falha ao registrar no banco de dados a consulta da NFC-e " + nota.CHAVE_ACESSO +
                ": " + e.what());
  }
}

// The answer of a sale whose NFC-e the authority holds authorized while its XML is not in the
// save folder: nothing can be printed of it, so the cashier learns that the customer has no
// receipt, and how the shop gives one.
std::string AutorizadaSemXml(const std::string& venda, const std::string& numnf,
                             const std::string& chave, const fs::path& pastaSalvar) {
  return "Operação efetuada com sucesso! A NFC-e " + numnf + " da venda " + Trim(venda) +
         " está autorizada na SEFAZ, mas o XML dela não está em " + pastaSalvar.string() +
         ": nenhum cupom foi impresso e o consumidor não recebeu o DANFE. Ponha o XML " + chave +
         "-nfe.xml de volta nessa pasta (de uma cópia) e imprima o DANFE em \"Imprimir DANFCE\" "
         "da janela do NFCe, ou dê ao consumidor a chave de acesso " + chave +
         " para consultar a NFC-e no portal da SEFAZ.";
}

// When the document of chave was issued, in the issuer state's zone, as the shop reads it ("13/12
// às 10:02", see QuandoFoiEmitida): from its XML in the save folder, else the store's date of the
// note ("13/12"); "" when neither says.
std::string QuandoDaNota(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao,
                         const fs::path& pastaSalvar, const std::string& chave,
                         const std::string& dataEmissao) {
  const TDateTime agora = AgoraNoFusoConfigurado(configuracao.Componentes().NFe, c.Relogio());
  const int minutosDoFuso = static_cast<int>(
      std::lround((agora.Value() - c.Relogio().AgoraUTC().Value()) * 24 * 60));
  std::error_code ec;
  if (EhChaveDeAcesso(chave) && fs::is_regular_file(ArquivoDaNFCe(pastaSalvar, chave), ec)) {
    try {
      if (std::string q = QuandoFoiEmitida(LerArquivo(ArquivoDaNFCe(pastaSalvar, chave), 1 << 20),
                                           agora, minutosDoFuso);
          !q.empty())
        return q;
    } catch (const std::exception&) {
      // the store's date, then
    }
  }
  bool ok = false;
  const TDateTime dia = TDateTime::FromIso(Trim(dataEmissao), ok);
  if (!ok) return {};
  int ano = 0, anoAgora = 0, mes = 0, d = 0;
  dia.DecodeDate(ano, mes, d);
  agora.DecodeDate(anoAgora, mes, d);  // its year alone
  return dia.Format(ano == anoAgora ? "dd/mm" : "dd/mm/yyyy");
}

// "Venda 5001 já emitida em 13/12 às 10:02, NFC-e 7": where the sales system cannot tell a
// number it used again from the same sale sent again (its tables carry no date), the shop reads
// which document answered, and of which day.
std::string VendaJaEmitida(const std::string& venda, const std::string& quando, const std::string& numnf) {
  return "Venda " + Trim(venda) + " já emitida" + (quando.empty() ? " na" : " em " + quando + ",") +
         " NFC-e " + numnf;
}

// Answers for a sale the store holds already as its first run did, without issuing anything:
// authorized, success with its key (and Ultimavenda.ini names it again); pending in
// contingency or denied, a failure saying so.
// Every answer names the document's day and time (quando): a sale of another day answered with
// an old document is never answered silently.
void ResponderVendaRegistrada(TControladorNFCe& c, TEmissaoNFCe& emissao, TMovimento& venda,
                              const TNotaDaVenda& nota, const std::string& quando) {
  TRetornoNFCe& retorno = c.vRetornoNFCe;
  const std::string& chave = nota.CHAVE_ACESSO;
  const std::string jaEmitida = VendaJaEmitida(venda.NumPedido, quando, nota.NUMNF);
  if (nota.Denegada) {
    retorno.Resultado = false;
    retorno.Mesagem = jaEmitida + ", denegada pela SEFAZ [" + chave + "].";
  } else if (nota.Pendente) {
    // Answered as its first run answered: the contingency document the customer takes, whose
    // receipt is printed now when the store does not record it printed (a run killed before
    // its print).
    // One the authority refused at its transmission waits for a mend, not for the authority.
    std::optional<TRecusaNaTransmissao> recusa;
    try {
      if (c.FDConnection1() != nullptr) recusa = fRecusaNaTransmissao(nota.ID, *c.FDConnection1());
    } catch (const std::exception& e) {
      c.GravarLog("Falha ao consultar a recusa da NFC-e " + chave + ": " + e.what());
    }
    retorno.Resultado = false;
    retorno.Mesagem = "Operacao efetuada em contingencia! + motivo: venda " + venda.NumPedido +
                      " já emitida em contingência" + (quando.empty() ? "" : " em " + quando) +
                      " na NFC-e " + nota.NUMNF + " [" + chave + "]" +
                      (recusa ? ". " + recusa->Texto : ", pendente de transmissão.");
    retorno.ChaveXml = chave;
    venda.NumNota = nota.NUMNF;
    venda.ChaveAcessoNFCE = chave;
    bool impressa = true;
    try {
      impressa = fNotaImpressa(nota.ID, *c.FDConnection1());
    } catch (const std::exception& e) {
      c.GravarLog("Falha ao consultar a impressão da NFC-e " + chave + ": " + e.what());
    }
    if (!impressa) emissao.fImprimeCupom(venda, chave);
    NomearUltimaVenda(c, chave);
  } else {
    retorno.Resultado = true;
    retorno.Mesagem = "Operação efetuada com sucesso! " + jaEmitida + ".";
    retorno.ChaveXml = chave;
    // A receipt the printer never took (known so: IMPRESSA 0) is printed now, once.
    if (nota.IMPRESSA == 0) {
      venda.NumNota = nota.NUMNF;
      venda.ChaveAcessoNFCE = chave;
      emissao.fImprimeCupom(venda, chave);
    }
    NomearUltimaVenda(c, chave);
  }
  c.GravarLog(jaEmitida + " [" + chave + "]; nada foi emitido.");
}

// An earlier document of the sale number that no customer holds (fNotasNaoEntreguesDaVenda), the
// sale sent now being another content: how it differs, when it was issued, and whether the
// authority holds it authorized (or could not say).
struct TNaoEntregue {
  TNotaNaoEntregue Nota;
  std::string Diferenca;
  std::string Quando;
  bool Autorizada = false;
};

// The sale number's online documents that left without a receipt, before the sale sent now with
// other facts is issued (an operator who added an item after a lost answer). One awaiting its
// outcome is settled by consulting its key first, as any send without an answer: authorized or
// denied, recorded so; one the authority never received is another content of that number that
// never goes now, its number to be voided. Those the authority holds (or could not tell of) are
// told to the shop once the sale has its document (AvisarNaoEntregues). Nothing is cancelled
// here: the till cannot tell an edited sale from a number the sales system used again for
// another customer, and "never printed" is only what the store recorded, so which one the
// customer took is the shop's word.
std::vector<TNaoEntregue> NaoEntreguesDaVenda(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao,
                                              const TMovimento& venda, const fs::path& pastaSalvar) {
  std::vector<TNaoEntregue> r;
  TSqlConexao& conexao = *c.FDConnection1();
  std::vector<TNotaNaoEntregue> notas;
  try {
    notas = fNotasNaoEntreguesDaVenda(venda, conexao);
  } catch (const std::exception& e) {
    c.GravarLog("Falha ao procurar no banco de dados as NFC-e da venda " + venda.NumPedido + ": " + e.what());
    return r;
  }
  for (const TNotaNaoEntregue& n : notas) {
    TNaoEntregue e{n, {}, QuandoDaNota(c, configuracao, pastaSalvar, n.CHAVE_ACESSO, n.DATA_EMISSAO),
                   !n.Pendente};
    const std::string nome = "NFC-e " + n.NUMNF + " [" + n.CHAVE_ACESSO + "] da venda " + venda.NumPedido;
    try {
      e.Diferenca = DiferencaDaNotaGuardada(n.ID, n.VALOR_CONTABIL, venda, conexao);
      if (n.Pendente) {
        const TDesfechoEnvio d = ConsultarChave(configuracao.Componentes().NFe, n.CHAVE_ACESSO);
        c.GravarLog("A " + nome + ", enviada antes com outro conteúdo (" + e.Diferenca +
                    ") e sem resultado, consultada na SEFAZ: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
        TNotaDaVenda nota;
        nota.ID = n.ID;
        nota.CHAVE_ACESSO = n.CHAVE_ACESSO;
        nota.Pendente = true;
        RegistrarConsulta(c, nota, d);
        if (d.Situacao == TSituacaoNFCe::NaoEncontrada) {
          const std::string texto = "Número " + n.NUMNF + " a inutilizar: a " + nome +
                                    ", enviada antes com outro conteúdo, não consta na SEFAZ (nunca "
                                    "foi recebida) e não será enviada: a venda foi emitida de novo.";
          pRegistraNumeroAInutilizar(n.ID, texto, conexao);
          c.GravarLog(texto);
          continue;
        }
        if (d.Situacao != TSituacaoNFCe::Autorizada && d.Situacao != TSituacaoNFCe::Indefinida)
          continue;  // denied or cancelled: nothing of it is live
        e.Autorizada = d.Situacao == TSituacaoNFCe::Autorizada;
      }
    } catch (const std::exception& x) {
      c.GravarLog("Falha ao conferir a " + nome + ": " + x.what());
    }
    r.push_back(std::move(e));
  }
  return r;
}

// The authority takes an NFC-e's cancellation within a time after its authorization, 30 minutes
// in most states: said with the advice, so that the shop does not leave it for the day's end.
constexpr const char* kPrazoDeCancelamento =
    "em até 30 minutos depois da autorização (o prazo de cancelamento da NFC-e na maioria dos "
    "estados; passado ele, procure a SEFAZ ou o contador)";

// Tells the shop, where it looks (the sales system's answer, the log, the run's window, the
// panel's row of that note), which earlier document of the sale to cancel if no customer took
// it: the sale now has its own (venda's document).
void AvisarNaoEntregues(TControladorNFCe& c, const TMovimento& venda,
                        const std::vector<TNaoEntregue>& naoEntregues) {
  for (const TNaoEntregue& e : naoEntregues) {
    const std::string emitida = e.Quando.empty() ? std::string() : ", emitida em " + e.Quando;
    const std::string situacao = e.Autorizada ? "está autorizada na SEFAZ"
                                              : "ficou sem resposta da SEFAZ e pode estar autorizada";
    // The number first, the key last: the shop finds the row by the number.
    const std::string texto =
        "Atenção: a NFC-e " + e.Nota.NUMNF + " da venda " + Trim(venda.NumPedido) + emitida +
        " com outro conteúdo (" + e.Diferenca + ") e nunca impressa, " + situacao +
        ". Se ela não foi entregue ao consumidor, cancele-a no Painel NFC-e " + kPrazoDeCancelamento +
        ". Chave de acesso da NFC-e " + e.Nota.NUMNF + ": " + e.Nota.CHAVE_ACESSO + ".";
    c.vRetornoNFCe.Mesagem += (c.vRetornoNFCe.Mesagem.empty() ? "" : " ") + texto;
    c.GravarLog(texto);
    c.Janela().AcrescentarResposta(texto);
    try {
      pAvisaNotaACancelar(e.Nota.ID,
                          std::string(kRetornoACancelar) + "a venda " + Trim(venda.NumPedido) +
                              " foi enviada de novo com outro conteúdo (" + e.Diferenca +
                              ") e emitida na NFC-e " + venda.NumNota + " [" + venda.ChaveAcessoNFCE +
                              "]; esta NFC-e" + emitida + " nunca foi impressa" +
                              (e.Autorizada ? "." : " e pode estar autorizada."),
                          *c.FDConnection1());
    } catch (const std::exception& x) {
      c.GravarLog("Falha ao gravar no banco de dados o aviso da NFC-e " + e.Nota.NUMNF + ": " + x.what());
    }
  }
}

// A sale issued again on its number because its document's XML was lost: when that document was
// a contingency one whose receipt the customer took (never transmitted, as the authority did
// not know it), that receipt is never valid whatever key the new document has. Said where the
// sales system and the shop look (Retorno.ini, the log) with what to do, and, when the new
// document has another key, the old one's row in the store says so ("Sem valor" on the panel).
void AvisarCupomSemValor(TControladorNFCe& c, const TNotaDaVenda& anterior, const TMovimento& venda,
                         TDateTime hoje) {
  const std::string& antiga = anterior.CHAVE_ACESSO;
  if (antiga[34] != '9' || anterior.IMPRESSA == 0 || venda.ChaveAcessoNFCE.empty()) return;
  const std::string& nova = venda.ChaveAcessoNFCE;
  const bool autorizada = c.vRetornoNFCe.Resultado;
  const std::string aviso =
      "O cupom entregue ao consumidor, da NFC-e em contingência " + anterior.NUMNF + " [" + antiga +
      "], nunca terá valor: ela nunca foi transmitida e o XML dela se perdeu. A venda " +
      Trim(venda.NumPedido) + " foi emitida de novo com o mesmo número na NFC-e " + venda.NumNota +
      " [" + nova + "]" + (autorizada ? ", autorizada pela SEFAZ. " : ", em contingência. ") +
      (venda.Impressa ? "Entregue ao consumidor o novo cupom, impresso agora, no lugar do anterior."
                      : "Imprima o DANFE da NFC-e " + venda.NumNota +
                            " e entregue-o ao consumidor no lugar do cupom anterior.");
  c.vRetornoNFCe.Mesagem += " " + aviso;
  c.GravarLog(aviso);
  if (nova == antiga || c.FDConnection1() == nullptr) return;
  try {
    TNotaSubstituida n = NotaDoNumeroOnline(antiga, Trim(venda.NumPedido));
    n.CANCELADA = 1;
    n.CHAVE_CONTINGENCIA = nova;
    n.RETORNO = aviso;
    registrarNotaSubstituida(n, *c.FDConnection1(), hoje);
  } catch (const std::exception& e) {
    c.GravarLog("Falha ao registrar a NFC-e " + antiga + " sem valor no banco de dados: " + e.what());
  }
}

// Records where the sale stands after its issue: its note, written before the send, brought up
// to date, or (a sale that never reached the send) written now. A store that refuses is
// reported; whatever the authority answered stands, and its XML stays on disk.
void GravarSituacao(TControladorNFCe& c, TMovimento& venda, std::int64_t idNota, TDateTime hoje) {
  try {
    if (c.FDConnection1() == nullptr) throw EZeltException("O banco de dados NFCe não está aberto.");
    if (idNota != 0) {
      if (pAtualizaSituacaoNota(venda, idNota, *c.FDConnection1()) == 0)
        throw EZeltException("a nota " + std::to_string(idNota) + " não está mais no banco");
    } else {
      registrarNFCe(venda, *c.FDConnection1(), hoje);
    }
    c.MarcarFase("venda gravada");
  } catch (const std::exception& e) {
    const std::string mensagem = "Falha ao gravar a NFC-e " + venda.NumNota +
                                 (venda.ChaveAcessoNFCE.empty() ? "" : " [" + venda.ChaveAcessoNFCE + "]") +
                                 " no banco de dados: " + e.what();
    c.GravarLog(mensagem);
    c.Dialogos().Erro("collect.store-failed", mensagem);
  }
}

// A sale the authority refused is nothing the shop holds: its record goes (the sales system
// may send it again once mended, and it takes a number then), so nothing is left pending. Its
// number, when it could not go back to the numbering file, stays recorded as one to void.
void DescartarVendaRecusada(TControladorNFCe& c, const TMovimento& venda, std::int64_t idNota,
                            int numeroAInutilizar) {
  if (idNota == 0 || c.FDConnection1() == nullptr) return;
  try {
    TSqlConexao& conexao = *c.FDConnection1();
    if (numeroAInutilizar > 0) {
      pRegistraNumeroAInutilizar(
          idNota, "Número " + std::to_string(numeroAInutilizar) + " a inutilizar: a NFC-e da venda " +
                      venda.NumPedido + " foi recusada pela SEFAZ e o número não voltou para a "
                      "numeração. " + venda.Retorno,
          conexao);
    } else {
      std::string chave;
      {
        TSqlComando q = conexao.Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID");
        q.Bind("ID", idNota);
        if (q.Proximo()) chave = Trim(q.Texto(0));
      }
      // A number the numbering file has not reached is the next sale's: the ledger holds it
      // free with the note gone, in one transaction.
      const auto livro = EhChaveDeAcesso(chave) ? fNumeroDaChave(conexao, chave) : std::nullopt;
      if (livro && (livro->Estado == TEstadoNumero::Registrado ||
                    livro->Estado == TEstadoNumero::Contingencia))
        pDescartaNumeroRecusado(conexao, chave, true,
                                "Recusada pela SEFAZ; o número " + std::to_string(livro->NNF) +
                                    " fica livre para a próxima venda.");
      ExcluirNotaComFilhos(idNota, conexao);
    }
    c.MarcarFase("venda recusada descartada");
  } catch (const std::exception& e) {
    const std::string mensagem = "Falha ao retirar do banco de dados a venda " + venda.NumPedido +
                                 " recusada pela SEFAZ: " + e.what();
    c.GravarLog(mensagem);
    c.Dialogos().Erro("collect.store-failed", mensagem);
  }
}

// The run never waits on a settlement (the customer at the till comes first), but says how
// many online numbers are still to be settled, and where that is done.
void InformarAcertosAbertos(TControladorNFCe& c) {
  if (c.FDConnection1() == nullptr) return;
  int abertos = 0;
  try {
    abertos = fContaAcertosAbertos(*c.FDConnection1());
  } catch (const std::exception&) {
    return;  // a store without the column has none
  }
  if (abertos == 0) return;
  const std::string texto =
      std::to_string(abertos) + " NFC-e a regularizar na SEFAZ (enviadas antes de uma contingência): serão conferidas na próxima transmissão "
      "(\"Emitir Offline\") e ao abrir o painel de NFC-e.";
  c.GravarLog(texto);
  c.Janela().AcrescentarResposta(texto);
}

// The items of the sale, the issue and the store. False when an item row could not be read
// (nothing is issued then) or nothing was collected.
bool ItensEEmissao(TControladorNFCe& c, TConfiguracaoIniNFCe& configuracao, TDbfTabela& itens,
                   const TLayoutVendas& layout, Currency pago, std::int64_t& idNota,
                   bool& chegouAVenda) {
  TOperacoesSistemas& operacoes = c.vPrincipal.Operacao();
  if (operacoes.Count() == 0) {
    c.pFinalizaSistema();
    return true;
  }
  TMovimento& venda = operacoes[static_cast<std::size_t>(c.vIndiceOperacao)].Movimento;
  TRetornoNFCe& retorno = c.vRetornoNFCe;

  int contador = 1;
  for (itens.IrPrimeiro(); !itens.Eof(); itens.Pular(), ++contador) {
    if (contador > kLimiteItensNFCe) {
      // Refused before anything else: no number, no send, and no more of the table is read.
      retorno.Resultado = false;
      retorno.Mesagem = "A venda " + Trim(venda.NumPedido) + " tem mais de " +
                        std::to_string(kLimiteItensNFCe) + " itens: a quantidade de itens excede o limite de " +
                        std::to_string(kLimiteItensNFCe) + " itens da NFC-e.";
      c.GravarLog(retorno.Mesagem);
      return false;
    }
    try {
      venda.Det.New().MovimentoItens = ItemDaLinha(itens, layout, contador);
    } catch (const std::exception& e) {
      // A sale missing one of its items must not reach the authority: the run stops here,
      // before a number is taken for it.
      retorno.Resultado = false;
      retorno.Mesagem = "Erro ao coletar as informações! " + std::string(kMemoLogVazio) +
                        " Por favor verifique. Detalhe: " + e.what();
      c.GravarLog(retorno.Mesagem);
      return false;
    }
  }

  pRateioDesconto(venda, venda.SubTotalItem());
  venda.FormasPagtos.ValorTotalPedido = venda.GetTotalItem();
  venda.FormasPagtos.Troco = pago - venda.FormasPagtos.ValorTotalPedido;
  c.MarcarFase("itens lidos");

  // Nothing is issued that the shop could not find again.
  if (c.FDConnection1() == nullptr) {
    retorno.Resultado = false;
    retorno.Mesagem = "O banco de dados NFCe (" + c.vPathBD + ") não está aberto" +
                      (c.FalhaDaConexao().empty() ? std::string() : " (" + c.FalhaDaConexao() + ")") +
                      ": a venda " + venda.NumPedido + " não foi emitida.";
    c.GravarLog(retorno.Mesagem);
    return false;
  }
  TEmissaoNFCe emissao(c, configuracao);
  // A receipt that did not come out is told to the sales system with the sale's answer,
  // whatever it is; the store's text of the sale stays the issue's own.
  struct TAvisoNoFim {
    const TEmissaoNFCe& Emissao;
    TRetornoNFCe& Retorno;
    ~TAvisoNoFim() {
      const std::string& aviso = Emissao.AvisoDeImpressao();
      if (aviso.empty()) return;
      try {
        Retorno.Mesagem += (Retorno.Mesagem.empty() ? "" : " ") + aviso;
      } catch (const std::exception&) {
        // out of memory: the answer goes without it; the log has the print's failure
      }
    }
  } avisoNoFim{emissao, retorno};
  // From here the run may consult the authority or take a number: the certificate first.
  c.ExigirCertificado();
  // The store dates a sale by the shop's own day.
  const auto hoje = [&] { return AgoraNoFusoConfigurado(configuracao.Componentes().NFe, c.Relogio()); };
  const fs::path pastaSalvar(configuracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar());
  // Another till under this identity refuses the run before anything of the identity is read
  // or written (the till's records beside the documents, the store): a refused run writes
  // nothing.
  try {
    c.ConferirIdentidade(SerieDoEmitente(configuracao.Valores().Emitente.CNPJ, kModeloNFCe,
                                         kSerieNFCe,
                                         configuracao.Componentes().NFe.Configuracoes()
                                                     .WebServices().Ambiente() ==
                                                 TpcnTipoAmbiente::taProducao
                                             ? 1
                                             : 2));
  } catch (const ECaixaDuplicado& e) {
    retorno.Resultado = false;
    retorno.Mesagem = e.what();
    retorno.ChaveXml.clear();
    c.GravarLog(retorno.Mesagem);
    return false;
  } catch (const ERecusaDaIdentidade& e) {
    retorno.Resultado = false;
    retorno.Mesagem = RecusaDaIdentidade(e, "", "A NFC-e não foi emitida.");
    retorno.ChaveXml.clear();
    c.GravarLog(retorno.Mesagem);
    return false;
  }
  // Recover first, then sell: records that may lack documents of the save folder are made
  // whole, in full, before the sale's road (which never looks beyond the sale's own record), or
  // the sale is held without a number.
  if (const TRegistroDoCaixa registro = pRefazRegistroDoCaixa(c, configuracao); !registro.Pronto) {
    retorno.Resultado = false;
    retorno.Mesagem = "Venda " + Trim(venda.NumPedido) + " não emitida: " + registro.Motivo;
    retorno.ChaveXml.clear();
    return false;
  }
  // The sale's own documents, by the till's record of its sales beside them, go back to the
  // store first when it lacks them (a store put back, made new, of an earlier version, a note
  // deleted on the panel): the newest becomes its note, and no number is taken. The rest of the
  // folder waits for the run's catch-up, after the answer.
  chegouAVenda = true;
  const TRecuperacaoDoDisco doRegistro = pRecuperaVendaDoDisco(c, configuracao, venda);
  // Set up from another till's disk, this till left the identity it carried and kept the
  // documents it had issued under it: a sale of theirs is answered from there, never issued
  // again, whoever keeps that identity now (its store may have been put back since).
  if (doRegistro.IdNotaDaVenda == 0) {
    std::vector<std::string> levadas;
    try {
      levadas = IdentidadesLevadas(c.PastaPrograma(), c.IdCaixa());
    } catch (const std::exception& e) {
      c.GravarLog("Não foi possível ler no " + std::string(kArquivoCaixa) + " as identidades que "
                  "este caixa deixou: " + e.what());
    }
    for (const std::string& deixada : levadas)
      if (pRecuperaVendaLevadaDoDisco(c, configuracao, venda, deixada).IdNotaDaVenda != 0) break;
  }
  // A sales system that retries after its own crash sends the same sale again: it has its
  // NFC-e already, and no number is taken for it. A sale whose run died between its send and
  // its outcome is settled now, with the number and document it has.
  const std::optional<TNotaDaVenda> anterior = NotaAnterior(c, venda);
  // A sale whose NFC-e a till set up from this one's disk issued under this identity, and took
  // along when it left it, is that till's: it answers it. Issued here, it would have two.
  if (!anterior && !doRegistro.LevadaPor.empty()) {
    const std::string onde = DescricaoDoCaixaNaPasta(configuracao.PastaDosXml(), doRegistro.LevadaPor);
    retorno.Resultado = false;
    retorno.Mesagem =
        "A venda " + Trim(venda.NumPedido) + " já tem a NFC-e " +
        std::to_string(doRegistro.NumeroLevado) + " [" + doRegistro.ChaveLevada + "], emitida "
        "com a identidade deste caixa pelo caixa " + doRegistro.LevadaPor +
        (onde.empty() ? std::string() : " (" + onde + ")") + ", montado a partir de uma cópia do "
        "disco deste, que depois deixou esta identidade e ficou com as NFC-e que emitiu com ela. "
        "Para não emitir a venda duas vezes, nenhum número foi tomado e nada foi enviado nem "
        "impresso neste caixa. Envie a venda ao caixa " + doRegistro.LevadaPor + ", que a "
        "responde com essa NFC-e.";
    retorno.ChaveXml.clear();
    c.GravarLog(retorno.Mesagem);
    return false;
  }
  // A sale this till issued under an identity it left behind (it lost Caixa.ini and its store)
  // is not new: issuing it again would give it a second NFC-e. Held, with nothing numbered, until
  // the shop takes that identity back; a sale that cannot be told so is held too.
  if (!anterior) {
    if (const std::vector<std::string> deixadas = c.IdentidadesDeixadas(); !deixadas.empty()) {
      std::string retido;
      try {
        if (const std::optional<TVendaDeixada> d =
                VendaNumaIdentidadeDeixada(c, configuracao, venda, deixadas))
          retido = "A venda " + Trim(venda.NumPedido) + " já tem a NFC-e " +
                   std::to_string(d->Numero) + " [" + d->Chave + "], emitida com a identidade " +
                   d->Deixada + ", que este caixa deixou para trás (ela foi deste caixa, neste "
                   "computador e nesta pasta). Para não emitir a venda duas vezes, "
                   "nenhum número foi tomado e nada foi enviado nem impresso. Se este caixa é o "
                   "daquela identidade, " + ComoRetomarIdentidade(d->Deixada) +
                   ": esta venda, enviada de novo, é respondida com essa NFC-e.";
      } catch (const std::exception& e) {
        retido = "A venda " + Trim(venda.NumPedido) + " não foi emitida: não foi possível "
                 "conferir se ela já tem NFC-e com as identidades que este caixa deixou para trás (" +
                 std::string(e.what()) + "). Nenhum número foi tomado; envie a venda de novo.";
      }
      if (!retido.empty()) {
        retorno.Resultado = false;
        retorno.Mesagem = retido;
        retorno.ChaveXml.clear();
        c.GravarLog(retorno.Mesagem);
        return false;
      }
    }
  }
  // The sales system's own sale: its last step names it in Ultimavenda.ini, and its
  // contingency receipt, once printed, is recorded so.
  emissao.GravarUltimaVenda = true;
  // idNota stays 0 for a sale this run only answers for: the run's last step then settles what
  // that sale's note still owes along with every other note.
  const std::int64_t idAnterior = anterior ? anterior->ID : 0;
  // Only once the printer took the receipt: one that failed is printed by the sale's next run.
  emissao.AposImpressao = [&c, &idNota, idAnterior](TMovimento&) {
    const std::int64_t id = idNota != 0 ? idNota : idAnterior;
    if (id != 0) pRegistraImpressao(id, *c.FDConnection1());
  };
  // A cancellation of the sale's NFC-e sent without a known outcome: the authority says first
  // whether the sale still has it. Cancelled, or while it cannot tell, the sale is answered so
  // and nothing is issued.
  if (anterior) {
    const TConferenciaDoCancelamento k = pConfereCancelamento(c, configuracao, anterior->CHAVE_ACESSO);
    if (k.Situacao == TSituacaoDoCancelamento::Cancelada ||
        k.Situacao == TSituacaoDoCancelamento::Desconhecida) {
      retorno.Resultado = false;
      retorno.ChaveXml = anterior->CHAVE_ACESSO;
      retorno.Mesagem =
          k.Situacao == TSituacaoDoCancelamento::Cancelada
              ? "A NFC-e " + anterior->NUMNF + " [" + anterior->CHAVE_ACESSO + "] da venda " +
                    Trim(venda.NumPedido) + " está cancelada na SEFAZ" +
                    (k.Protocolo.empty() ? std::string() : " (protocolo " + k.Protocolo + ")") +
                    ". Nada foi emitido agora; para emitir uma nova NFC-e desta venda, envie-a de novo."
              : TextoDoCancelamentoSemResposta(anterior->NUMNF, anterior->CHAVE_ACESSO) +
                    " Nada foi emitido agora.";
      c.GravarLog(retorno.Mesagem);
      return false;
    }
  }
  // A note whose document never reached the disk holds nothing the authority or the customer
  // has: the sale is issued now under the note's own number (the authority is asked first, for
  // a note an earlier version may have sent all the same).
  bool refazer = false;
  if (anterior && RegistradaSemArquivo(*anterior, pastaSalvar)) {
    const TDesfechoEnvio d = ConsultarChave(configuracao.Componentes().NFe, anterior->CHAVE_ACESSO);
    c.GravarLog("Venda " + venda.NumPedido + ": a NFC-e " + anterior->NUMNF + " [" +
                anterior->CHAVE_ACESSO + "] registrada não tem o XML em " + pastaSalvar.string() +
                "; consulta: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
    if (d.Situacao != TSituacaoNFCe::NaoEncontrada) {
      // What the authority answered is recorded as any answer is, so that nothing is signed or
      // sent again behind it (its proof is built once the signed document is back on file).
      RegistrarConsulta(c, *anterior, d);
      retorno.Resultado = d.Situacao == TSituacaoNFCe::Autorizada;
      retorno.Mesagem = retorno.Resultado
                            ? AutorizadaSemXml(venda.NumPedido, anterior->NUMNF,
                                               anterior->CHAVE_ACESSO, pastaSalvar)
                            : "A NFC-e " + anterior->NUMNF + " [" + anterior->CHAVE_ACESSO +
                                  "] da venda " + venda.NumPedido +
                                  " não pôde ser conferida na SEFAZ (" + d.Motivo +
                                  "); repita a venda mais tarde.";
      retorno.ChaveXml = anterior->CHAVE_ACESSO;
      c.GravarLog(retorno.Mesagem);
      return true;
    }
    refazer = true;
  }
  if (anterior && !refazer && !EmissaoInterrompida(*anterior, pastaSalvar)) {
    ResponderVendaRegistrada(
        c, emissao, venda, *anterior,
        QuandoDaNota(c, configuracao, pastaSalvar, anterior->CHAVE_ACESSO, anterior->DATA_EMISSAO));
    return true;
  }
  // A till that cannot print the receipt (a program copied without its graphical module) is
  // refused here, for what it is: nothing sent, no number taken.
  std::string detalhe;
  if (const std::string impedimento = c.Janela().ImpedimentoDaImpressao(detalhe);
      !impedimento.empty()) {
    retorno.Resultado = false;
    retorno.Mesagem = impedimento + " Nenhum número foi tomado; a NFC-e não foi emitida.";
    retorno.ChaveXml.clear();
    c.GravarLog(retorno.Mesagem + (detalhe.empty() ? "" : " (" + detalhe + ")"));
    return false;
  }
  // A certificate that cannot sign for this issuer is a configuration error: nothing goes to
  // the authority under it, no number is taken, no sale is left pending.
  if (!emissao.fConfereCertificado()) return false;

  // Each document of the sale is recorded before its first byte goes to the authority or its
  // receipt is printed: a run killed from then on leaves a note the next run settles. A store
  // that cannot take it within a few seconds refuses the document (nothing sent, no number).
  idNota = anterior ? anterior->ID : 0;
  const int ambiente =
      configuracao.Componentes().NFe.Configuracoes().WebServices().Ambiente() ==
              TpcnTipoAmbiente::taProducao
          ? 1
          : 2;
  emissao.AntesDoEnvio = [&](TMovimento& v) {
    TMovimento registro = v;
    registro.Offline = true;
    TSqlConexao& conexao = *c.FDConnection1();
    std::int64_t novaNota = 0;
    std::int64_t documentos = 0;
    const std::string caixa = c.IdCaixa();
    try {
      TEsperaCurta espera(conexao);
      // The note, the ledger's number and the settlement it opens: all of it or nothing, so a
      // run killed here leaves no number recorded in one place and free in another.
      pGaranteLivro(conexao);
      pGaranteColunasAcerto(conexao);
      TSqlTransacao transacao(conexao);
      if (idNota == 0) {
        novaNota = registrarNFCe(registro, conexao, hoje());
      } else if (pAtualizaSituacaoNota(registro, idNota, conexao) == 0) {
        throw EZeltException("a nota " + std::to_string(idNota) + " não está mais no banco");
      }
      pLivroRegistra(conexao, v.ChaveAcessoNFCE, ambiente,
                     v.ChaveAcessoNFCE.size() == 44 && v.ChaveAcessoNFCE[34] == '9'
                         ? TEstadoNumero::Contingencia
                         : TEstadoNumero::Registrado,
                     idNota != 0 ? idNota : novaNota, v.Retorno);
      // Which sale and which till, in the ledger as in the document; and one more document of
      // this till that this store recorded.
      pLivroIdentifica(conexao, v.ChaveAcessoNFCE, Trim(v.NumPedido), caixa);
      documentos = pContaDocumentoDoCaixa(conexao, caixa);
      // The online number this contingency document replaces is the shop's to settle from
      // now on: the store shows it open until the authority says what became of it.
      if (const std::string& online = emissao.ChaveOnlineEmAcerto(); !online.empty()) {
        TNotaSubstituida n = NotaDoNumeroOnline(online, v.NumPedido);
        n.RETORNO = "NFC-e a regularizar: enviada sem resposta conclusiva e substituída pela NFC-e "
                    "em contingência " + v.ChaveAcessoNFCE + "; será conferida na transmissão dela.";
        registrarAcertoAberto(n, v.ChaveAcessoNFCE, conexao, hoje());
      }
      transacao.Commit();
      if (novaNota != 0) idNota = novaNota;
    } catch (const std::exception& e) {
      throw EZeltException("Falha ao gravar a venda no banco de dados NFCe (" + c.vPathBD +
                           "): " + e.what() + ". A NFC-e não foi enviada nem impressa.");
    }
    // The same count outside the store, before the document leaves: a store put back from a
    // copy, or made new, is then behind it. It is kept beside the documents
    // (vendas_do_caixa.hpp), where neither a store nor a program folder put back whole reaches.
    // The file counts every document of the till, one more each time, never the store's smaller
    // count: a store made new that records a sale before its look at the folder stays behind
    // it. Lost here, the store is ahead, which asks for nothing.
    try {
      GravarDocumentosNaPastaDoCaixa(
          pastaSalvar, caixa,
          std::max<long long>(DocumentosNaPastaDoCaixa(pastaSalvar, caixa) + 1, documentos));
    } catch (const std::exception& e) {
      c.GravarLog("Falha ao gravar a contagem de documentos em " +
                  PastaDasVendas(pastaSalvar, caixa).string() + ": " + e.what());
    }
    c.MarcarFase("venda registrada antes do envio");
    if (v.ChaveAcessoNFCE.size() == 44 && v.ChaveAcessoNFCE[34] == '9')
      c.MarcarFase("contingência registrada, antes da impressão");
  };
  if (refazer) {
    venda.NumNota = anterior->NUMNF;
    venda.cNota = anterior->CNOTA;
    c.GravarLog("Venda " + venda.NumPedido + ": NFC-e " + anterior->NUMNF +
                " emitida de novo com o mesmo número.");
  } else if (anterior) {
    emissao.ImprimirNaRetomada = anterior->IMPRESSA == 0;
    venda.NumNota = anterior->NUMNF;
    venda.cNota = anterior->CNOTA;
    c.GravarLog("Venda " + venda.NumPedido + ": retomada a emissão da NFC-e " + anterior->NUMNF +
                " [" + anterior->CHAVE_ACESSO + "], interrompida antes do resultado.");
    if (!emissao.fRetomaEmissao(venda, anterior->CHAVE_ACESSO) && !venda.Denegada) venda.Offline = true;
    venda.Retorno = retorno.Mesagem;
    if (emissao.RecusadaPelaSefaz()) {
      DescartarVendaRecusada(c, venda, idNota, emissao.NumeroAInutilizar());
    } else {
      GravarSituacao(c, venda, idNota, hoje());
    }
    InformarAcertosAbertos(c);
    return true;
  }

  // A new sale may be one this till sold on numbers its store lost (put back from a copy while
  // the numbering file was not): those are learnt first, and the sale held while one of them
  // may be its NFC-e.
  if (!refazer) {
    if (const std::string retido = ConferirNumerosPerdidos(c, configuracao); !retido.empty()) {
      retorno.Resultado = false;
      retorno.Mesagem = retido;
      retorno.ChaveXml.clear();
      c.GravarLog(retido);
      return false;
    }
  }
  // The sale number's earlier documents no customer took, the sale sent now being another
  // content of it: settled first when their send had no outcome, told to the shop afterwards.
  const std::vector<TNaoEntregue> naoEntregues =
      anterior ? std::vector<TNaoEntregue>{} : NaoEntreguesDaVenda(c, configuracao, venda, pastaSalvar);

  // A sale without payment rows gets no number: the issue refuses it for that. The others take
  // theirs in the issue, once their document passed the shop's own checks.
  emissao.NumerarVenda = !refazer && venda.FormasPagtos.Count() > 0;
  if (!emissao.fEmiteNFCe(venda)) {
    // A denied sale is settled: it is no pending sale to be sent again.
    if (!venda.Denegada) venda.Offline = true;
    c.GravarLog("Falha ao emitir a NFCe");
  }
  venda.Retorno = retorno.Mesagem;
  c.MarcarFase("emissão concluída");
  // Refused before it was recorded (a local refusal, a configuration error): never sent, no
  // number, and the store holds nothing of it.
  if (idNota == 0 && (emissao.RecusadaLocalmente() || Trim(venda.NumNota).empty())) return true;
  if (emissao.RecusadaPelaSefaz()) {
    DescartarVendaRecusada(c, venda, idNota, emissao.NumeroAInutilizar());
  } else {
    GravarSituacao(c, venda, idNota, hoje());
    if (refazer) AvisarCupomSemValor(c, *anterior, venda, hoje());
    if (EhChaveDeAcesso(venda.ChaveAcessoNFCE)) AvisarNaoEntregues(c, venda, naoEntregues);
  }
  InformarAcertosAbertos(c);
  return true;
}

}  // namespace

bool NomeDeTabelaSimples(std::string_view nome) {
  if (nome.empty() || nome.find("..") != std::string_view::npos) return false;
  for (const char c : nome)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void pRemoveMDXByte(const fs::path& tabela) {
  fs::path arquivo = tabela;
  if (MaiusculasAscii(tabela.filename().string()).find(".DBF") == std::string::npos)
    arquivo += ".DBF";
  arquivo = LocalizarArquivo(arquivo);
  std::error_code ec;
  if (!fs::is_regular_file(arquivo, ec)) return;
  LimparIndicadorDeIndice(arquivo);
  fs::remove(ArquivoIrmao(arquivo, ".MDX"), ec);  // gone already or not ours to delete: no matter
}

std::string fGetBandeiraNome(std::string_view texto) {
  const std::string t = Maiusculas(Trim(texto));
  if (t == "VISA CREDITO" || t == "VISA DEBITO") return "visa";
  if (t == "MASTER CREDITO" || t == "MASTER DEBITO") return "master card";
  if (t == "AMEX CREDITO") return "american express";
  return "-1";
}

// ---- the issue run ----

bool TExecucoesNFCe::fColetaDadosNFCe(const std::string& Sistema, const std::string& BancoDados) {
  TControladorNFCe& c = FControlador;
  TRetornoNFCe& retorno = c.vRetornoNFCe;
  // The sales system waits: all the sale's exchanges with the authority share one deadline,
  // which no server can stretch however slowly it answers.
  const TPrazoDaOperacao prazo(FConfiguracao.Componentes().NFe.SSL());
  FConfiguracao.Componentes().NFe.Configuracoes().Geral().SetFormaEmissao(TpcnTipoEmissao::teNormal);

  const int numeroSistema = InteiroDoTexto(Sistema);
  if (numeroSistema != 1 && numeroSistema != 2) return false;
  const TLayoutVendas& layout = numeroSistema == 1 ? kGorvel : kQuesno;
  const bool gorvel = numeroSistema == 1;
  const std::string nome = layout.Nome;

  std::unique_ptr<TDbfTabela> itens;
  std::vector<TLinhaPagamento> pagamentos;
  Currency pagoTotal;
  const auto erroDeBase = [&](std::string_view id, const std::string& mensagem) {
    c.Dialogos().Erro(id, "Falha na conexão com o banco de dados:\r\n\r\n" + mensagem);
  };

  try {
    const std::string pasta = numeroSistema == 1 ? c.Configuracao().PathGorvel()
                                                 : c.Configuracao().PathQuesno();
    c.GravarLog(gorvel ? "Sistema Gorvel iniciado" : "Sistema quesno iniciado");
    std::error_code ec;
    if (Trim(pasta).empty() || !fs::is_directory(pasta, ec)) {
      retorno.Resultado = false;
      retorno.Mesagem = "O caminho mencionado em Path" + nome + " não existe. Verifique.";
      return true;  // the outcome is in the return file
    }
    // The name comes from outside: it may name a file of the data folder, nothing else.
    if (!NomeDeTabelaSimples(BancoDados)) {
      retorno.Resultado = false;
      retorno.Mesagem = "Nome de tabela inválido: " + BancoDados;
      c.GravarLog(retorno.Mesagem);
      return false;
    }
    const fs::path dados(pasta);

    pRemoveMDXByte(dados / BancoDados);
    if (gorvel) {
      c.GravarLog("Path Gorvel: " + pasta);
      c.GravarLog("BD Gorvel: " + BancoDados);
    }

    try {
      fs::directory_iterator aberta(dados);  // the folder must be readable
    } catch (const std::exception& e) {
      retorno.Resultado = false;
      retorno.Mesagem = "Erro ao conectar Paradox (" + nome + "): " + e.what();
      c.GravarLog(retorno.Mesagem);
      return false;
    }
    c.GravarLog("Conectado com a Base de dados " + nome);

    bool vazia = false;
    try {
      itens = AbrirParaConsulta(LocalizarArquivo(dados / BancoDados, ".DBF"));
      ExigirColunas(*itens, layout);
      itens->IrPrimeiro();
      vazia = itens->Eof();
    } catch (const std::exception& e) {
      retorno.Resultado = false;
      retorno.Mesagem = e.what();
      if (gorvel) erroDeBase("collect.items-open", e.what());
      c.GravarLog("Houve falha na base de itens: " + BancoDados);
      if (!gorvel) erroDeBase("collect.items-open", e.what());
      return false;
    }

    if (vazia) {
      c.GravarLog("Base " + nome + " " + BancoDados + " com falha de conexão.");
    } else {
      if (gorvel) c.GravarLog("Base de itens " + BancoDados + " conectada");
      TOperacoesSistemas& operacoes = c.vPrincipal.Operacao();
      if (!gorvel) pRemoveMDXByte(dados / "FORPAG");
      operacoes.Clear();
      operacoes.New().Sistema = layout.Sistema;
      if (gorvel) {
        pRemoveMDXByte(dados / "FORPAG");
        c.GravarLog("Path Quesno: " + c.Configuracao().PathQuesno());
        c.GravarLog("BD Quesno: " + BancoDados);
      }

      // The first item row's sale number is the key of its payments.
      const std::string numeroVenda = TextoDoCampo(*itens, layout.Numero);
      const std::string caixa = TextoDoCampo(*itens, "NRCAIXA");
      // A number the document cannot carry is refused for what it is, before anything else.
      const int colunaNumero = Coluna(*itens, layout.Numero);
      // Blanks and NULs that pad the field are no part of the number.
      std::string numeroComoEscrito =
          itens->Campo(colunaNumero).Tipo == 'C' ? itens->TextoUtf8(colunaNumero) : numeroVenda;
      while (!numeroComoEscrito.empty() &&
             (numeroComoEscrito.back() == ' ' || numeroComoEscrito.back() == '\0'))
        numeroComoEscrito.pop_back();
      if (const std::string recusa = RecusaDoNumeroDaVenda(numeroComoEscrito); !recusa.empty()) {
        retorno.Resultado = false;
        retorno.Mesagem = recusa;
        c.GravarLog(recusa);
        return false;
      }
      try {
        auto forpag = AbrirParaConsulta(dados / "FORPAG");
        for (const char* coluna : kColunasForpag) Coluna(*forpag, coluna);
        const int chave = Coluna(*forpag, layout.Numero);
        const char tipo = forpag->Campo(chave).Tipo;
        if (tipo == 'N' || tipo == 'F') {
          double numero = 0;
          if (!LerDouble(Trim(numeroVenda), numero))
            throw EConvertError("'" + numeroVenda + "' não é um valor inteiro válido");
          forpag->DefinirFiltro(TDbfIgualdade(*forpag, chave, numero));
        } else {
          forpag->DefinirFiltro(TDbfIgualdade(*forpag, chave, numeroVenda));
        }
        const int bandeira = layout.Bandeira ? Coluna(*forpag, "BAND_CART") : -1;
        for (forpag->IrPrimeiro(); !forpag->Eof(); forpag->Pular()) {
          TLinhaPagamento p;
          p.Forma = forpag->TextoUtf8(Coluna(*forpag, "FORMA"));  // as stored: matched exactly
          p.Pago = ValorDoCampo(*forpag, "PAGO");
          p.CpfCgc = TextoDoCampo(*forpag, "CPFCGC");
          p.Nome = TextoDoCampo(*forpag, "NOME");
          p.Rua = TextoDoCampo(*forpag, "RUA");
          if (bandeira >= 0) p.Bandeira = forpag->TextoUtf8(bandeira);
          pagamentos.push_back(std::move(p));
        }
        c.MarcarFase("FORPAG lido");
      } catch (const std::exception& e) {
        retorno.Resultado = false;
        retorno.Mesagem = e.what();
        c.GravarLog((gorvel ? "Falha conexão Forpag: " : "Falha conexão ForPag: ") +
                    std::string(e.what()));
        erroDeBase("collect.forpag-open", e.what());
        return false;
      }

      if (!pagamentos.empty()) {
        TMovimento& venda = operacoes[static_cast<std::size_t>(c.vIndiceOperacao)].Movimento;
        venda.NumCaixa = Trim(caixa).empty() ? "1" : caixa;
        venda.NumPedido = numeroVenda;

        // The consumer is the sale's, on whichever payment row the sales system wrote it: the
        // rows come in no order that means anything, and the same sale sent again with them in
        // another order names the same consumer. Rows naming two consumers name none for sure.
        const TLinhaPagamento* cliente = &pagamentos.front();
        for (const TLinhaPagamento& p : pagamentos) {
          if (Trim(p.CpfCgc).empty()) continue;
          if (Trim(cliente->CpfCgc).empty()) {
            cliente = &p;
          } else if (ConsumidorComoNoDocumento(p.CpfCgc) != ConsumidorComoNoDocumento(cliente->CpfCgc)) {
            retorno.Resultado = false;
            retorno.Mesagem = "A venda " + Trim(numeroVenda) + " traz consumidores diferentes nas "
                              "linhas de pagamento (CPFCGC da tabela FORPAG): corrija a venda no "
                              "sistema de vendas e envie-a de novo. A NFC-e não foi emitida.";
            c.GravarLog(retorno.Mesagem);
            return false;
          }
        }
        venda.TipoCliente = TTipoCliente::comDadosInfParcial;
        venda.Destinatario.CPFCNPJ = cliente->CpfCgc;
        venda.CPFCNPJDaPrimeiraLinha = pagamentos.front().CpfCgc;
        if (Trim(cliente->CpfCgc).empty() || Trim(cliente->Nome).empty() ||
            Trim(cliente->Rua).empty())
          venda.Destinatario.Nome = "CONSUMIDOR FINAL";

        Currency pago;
        for (const TLinhaPagamento& p : pagamentos) {
          TFormaPagto& forma = venda.FormasPagtos.New();
          if (p.Forma == "DE")
            venda.FormasPagtos.Desconto = p.Pago;
          else if (p.Forma == "AC")
            venda.FormasPagtos.Acrescimo = p.Pago;
          else
            forma.FormaPagamento = FormaDaSigla(p.Forma);
          const bool cartao = forma.FormaPagamento == TFormaPagamento::fCartaoCredito ||
                              forma.FormaPagamento == TFormaPagamento::fCartaoDebito;
          forma.SetBandeiraFromString(!cartao ? "" : gorvel ? fGetBandeiraNome(p.Bandeira) : "visa");
          forma.SiglaForma = Trim(p.Forma);
          if (forma.SiglaForma != "AC" && forma.SiglaForma != "DE") {
            forma.ValorPagto = p.Pago;
            pago += p.Pago;
          }
        }
        pagoTotal = pago;
      }
    }
  } catch (const EAbortSilencioso&) {
    return false;  // its box was shown
  } catch (const std::exception& e) {
    // The sales system is told why, as for every failure of its run.
    retorno.Resultado = false;
    if (retorno.Mesagem.empty()) retorno.Mesagem = e.what();
    c.GravarLog("Falha na coleta da venda: " + std::string(e.what()));
    return false;
  }

  return ItensEEmissao(c, FConfiguracao, *itens, layout, pagoTotal, FIdNotaDaVenda, FChegouAVenda);
}

void TExecucoesNFCe::pRegularizaPendencias() {
  // A run refused for another till under its identity writes nothing.
  if (FControlador.FDConnection1() == nullptr || FControlador.CaixaRecusado()) return;
  // One round at a time in a folder, and never beside another run of it (a sale, a
  // cancellation, the panel's settlements): a folder in use means this round is skipped,
  // silently (sales in a row do it all the time), and the next sale's round does it.
  TTravaDaPasta trava;
  // A round after one that let a waiting run go first: that run takes the folder now.
  if (FCedeuAPasta) std::this_thread::sleep_for(kVezDeOutraExecucao);
  FCedeuAPasta = false;
  try {
    if (!trava.Obter(FControlador.PastaPrograma(), FEsperaDaPasta)) return;
  } catch (const std::exception& e) {
    FControlador.GravarLog("Regularização das NFC-e pendentes não feita: " + std::string(e.what()));
    return;
  }
  // The save folder looked at once when the store is not the till's, after the answer, never
  // inside the sale's deadline; then the files the look left are settled until none is left
  // or another run waits for the folder: the sale goes first, waiting only for the
  // consultations already begun, which finish and are recorded.
  // A run that comes meanwhile goes first, between two consultations: it waits for the one
  // begun alone.
  const auto ceder = [this, &trava] {
    FCedeuAPasta = FCedeuAPasta || trava.OutraExecucaoEspera();
    return FCedeuAPasta;
  };
  if (FChegouAVenda) pRecuperaDoDisco(FControlador, FConfiguracao);
  nfce::pRegularizaPendencias(FControlador, FConfiguracao, FIdNotaDaVenda, ceder);
  if (!FCedeuAPasta) pConfereDisco(FControlador, FConfiguracao, kAteConferirTudo, ceder);
}

}  // namespace zelt::nfce
