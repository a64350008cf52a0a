// printing/documents/danfe_nfe_retrato.cpp
// The A4 DANFE of an NF-e, portrait and landscape: the receipt stub, the issuer block with the
// key barcode, recipient, pick-up and delivery places, invoice, duplicates, payments, tax totals,
// carrier and volumes, the item grid over as many pages as it needs, ISSQN and the additional
// data whose overflow continues after the items.
//
// Page 1 prints the blocks above the items as body bands, so a tall block (many duplicates)
// moves to the next page instead of running into the footers; the banners and the item heading
// print right before the items there, and again at the top of every later page that the items
// (or the continuation of the additional data) reach, the heading then titled
// "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS". ISSQN and the additional data are footers of
// page 1 only; the stub and the cut line print on page 1 only.
//
// The landscape layout differs where its rules say so: the stub is a panel with rotated texts
// down the side of page 1 (73 pixels with its divider), each block carries a rotated title at
// its left, the grid has 17 columns (EAN optional); from page 2 the margin the stub took is
// given to the header, the banners, the item heading and rows, and the continuation.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/qt.hpp"
#include "printing/documents/danfe_nfe_formularios.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using A = TRelAlinhamento;
using layout_nfce::DigitosDaChave;
using layout_nfce::PercorrerRegistros;

// Tags the font rules pick controls by.
constexpr int kTagLegenda = 10;
constexpr int kTagTitulo = 30;
constexpr int kTagEndereco = 3;
constexpr int kTagNome = 4;
// Value lines of the portrait carry this tag, those of the landscape the next one; TagDado() picks
// the right one and AplicarFontes restyles by it. A label that keeps this tag in the landscape,
// such as the entry/exit digit, is no data field there and keeps the size and weight it was built
// with.
constexpr int kTagDado = 703;
constexpr int kTagDadoPaisagem = 70;
// Matters only with Courier New, where AplicarFontes takes one point off the consultation lines;
// with the other families they keep their 7 points.
constexpr int kTagPortal = 704;
constexpr int kTagItem = 705;
// Texts with this tag take TamanhoFonteInformacoesComplementares as their size. Their family
// changes only when Courier New is chosen, so the wrapping that decides what fits in the
// additional data box is the same for the Arial and the Times settings.
constexpr int kTagInfCpl = 20;

constexpr double kTitulo = 10;        // height of a block title above its frame (portrait)
constexpr double kLegenda = 5;        // point size of captions
// Also the step between volumes in the carrier block: a note with 3 volumes makes that frame 2 x
// 12 = 24 higher.
constexpr double kValorAlto = 12;     // height of a value line
// Together 73 pixels, the amount Construir adds to one margin in the landscape and Alargar gives
// back from page 2 on. The stub and its divider are drawn inside that widened margin, so these
// widths and the margin must change together.
constexpr double kCanhotoPaisagem = 57, kDivisaoPaisagem = 16;
constexpr double kFaixaTitulo = 14;   // the rotated block titles of the landscape
constexpr const char* kPortal = "www.nfe.fazenda.gov.br/portal";

// Adds a label of fixed size: automatic sizing is off so that alignment works inside the given
// width. With tamanho 0 the font is left as inherited and negrito is ignored, since both are
// applied together. The reference returned stays in use after the call: several print hooks
// capture it to change the label later.
TRelRotulo& Txt(TRelContainer& c, std::string nome, double x, double y, double w, double h,
                std::string texto = {}, int tag = 0, A al = A::Esquerda, double tamanho = 0,
                bool negrito = false) {
  TRelRotulo& r = c.Adicionar<TRelRotulo>(std::move(nome));
  r.DefinirLimites(x, y, w, h);
  r.AutoTamanho = false;
  r.Alinhamento = al;
  r.Texto = std::move(texto);
  r.Tag = tag;
  if (tamanho > 0) {
    r.FonteEditavel().Tamanho = tamanho;
    r.FonteEditavel().Negrito = negrito;
  }
  return r;
}

TRelDesenho& Caixa(TRelContainer& c, std::string nome, double x, double y, double w, double h) {
  TRelDesenho& d = c.Adicionar<TRelDesenho>(std::move(nome));
  d.DefinirLimites(x, y, w, h);
  return d;
}

// A vertical line has width 0 and a horizontal one height 0. Alargar relies on this: a vertical
// line lying on or right of the cut moves, and one left of it is never taken for a control that
// spans the cut.
TRelDesenho& LinhaV(TRelContainer& c, std::string nome, double x, double y, double h) {
  TRelDesenho& d = c.Adicionar<TRelDesenho>(std::move(nome));
  d.Forma = TRelDesenho::TForma::LinhaVertical;
  d.DefinirLimites(x, y, 0, h);
  return d;
}

TRelDesenho& LinhaH(TRelContainer& c, std::string nome, double x, double y, double w) {
  TRelDesenho& d = c.Adicionar<TRelDesenho>(std::move(nome));
  d.Forma = TRelDesenho::TForma::LinhaHorizontal;
  d.DefinirLimites(x, y, w, 0);
  return d;
}

TRelMemo& Mem(TRelContainer& c, std::string nome, double x, double y, double w, double h, int tag = 0) {
  TRelMemo& m = c.Adicionar<TRelMemo>(std::move(nome));
  m.DefinirLimites(x, y, w, h);
  m.Tag = tag;
  return m;
}

std::string Dinheiro(Currency v) { return FormatarDinheiro(v); }
std::string Peso(Currency v) { return FormatarComMascara(v.ToDouble(), ",0.000"); }

// Street, number (left out when "0") and complement, as the recipient and places print them.
std::string Logradouro(const std::string& xLgr, const std::string& nro, const std::string& xCpl,
                       const char* antesDoComplemento) {
  std::string r = xLgr;
  if (nro != "0") r += ", " + nro;
  if (!xCpl.empty()) r += antesDoComplemento + xCpl;
  return r;
}

std::string DataOuVazio(TDateTime d) { return d.IsUnset() ? std::string() : FormatarData(d); }

// One row of cells across a frame: each cell a frame, a caption and a value.
struct TCelula {
  const char* Nome;
  const char* Legenda;
  // The last cell of a row ignores this and takes what is left, so the fractions of a row need not
  // add up to exactly 1 after rounding.
  double Fracao;  // of the row's width
  A Alinhamento = A::Esquerda;
};

// ---- the status of the document ------------------------------------------------------------

struct TStatus {
  std::string Texto;            // rllXmotivo
  bool TextoVisivel = true;
  std::string Faixa;            // the large banner
  bool FaixaVisivel = false;
  bool ProtocoloVisivel = true;
  bool NaoProtocolada = false;  // the homologation banner says so
};

bool NormalOuSCAN(TpcnTipoEmissao t) { return t == TpcnTipoEmissao::teNormal || t == TpcnTipoEmissao::teSCAN; }
bool FS(TpcnTipoEmissao t) { return t == TpcnTipoEmissao::teContingencia || t == TpcnTipoEmissao::teFSDA; }
bool SVC(TpcnTipoEmissao t) {
  return t == TpcnTipoEmissao::teSVCAN || t == TpcnTipoEmissao::teSVCRS || t == TpcnTipoEmissao::teSVCSP;
}

// Turns the authority's status into what the key area, the large banner and the protocol cell
// show. The cases are tried in order, so the component's Cancelada wins over any status code. The
// result is computed once in Construir, before the bands that read it are built; Emitente may
// still switch the protocol back on for the security-form emission types.
TStatus StatusDoDocumento(const TNFe& nfe, bool cancelada, bool paisagem) {
  TStatus s;
  s.FaixaVisivel = cancelada;
  if (cancelada) {
    s.Texto = s.Faixa = "NF-e CANCELADA";
    return s;
  }
  const int c = nfe.procNFe.cStat;
  // A code of 0 or less means that no answer is attached to the document. Normal and SCAN
  // documents then say that they were not sent, and the protocol cell is hidden because there is
  // nothing to put in it.
  if (c <= 0 && NormalOuSCAN(nfe.Ide.tpEmis)) {
    s.Texto = "NF-E NÃO ENVIADA PARA SEFAZ";
    s.ProtocoloVisivel = false;
    // In the portrait this makes DadosAdicionais replace the homologation warning with the "not
    // protocolled" one and show it in production too; the landscape relies on the text in the key
    // area alone.
    s.NaoProtocolada = !paisagem;
  } else if (c <= 0 && SVC(nfe.Ide.tpEmis)) {
    // Printed before the contingency service's answer was attached: the key area says where
    // to consult it and the protocol keeps its caption, for the number to be written in.
    s.TextoVisivel = false;
  } else if (c == 100 || c == 150) {  // the landscape prints 150 as authorized too
    s.TextoVisivel = false;
  } else if (c == 101 || c == 135 || c == 151 || c == 155) {
    s.Texto = s.Faixa = "NF-e CANCELADA";
    // Both layouts print the text in the key area, but a cancellation read from the status code
    // raises the large banner only in the portrait. With the component's Cancelada on, the banner
    // shows in both, because that case returned earlier.
    s.FaixaVisivel = !paisagem;
  } else if (c == 110 || c == 205 || c == 301 || c == 302) {
    s.Texto = s.Faixa = "NF-e DENEGADA";
    s.FaixaVisivel = true;
  } else {
    // Other codes print the authority's own reason. Documents without an answer whose emission
    // type is neither normal, SCAN nor SVC (security form, DPEC, offline) land here as well, with
    // whatever xMotivo holds and the protocol hidden until Emitente decides otherwise.
    s.Texto = nfe.procNFe.xMotivo;
    s.ProtocoloVisivel = false;
  }
  return s;
}

// ---- the form ------------------------------------------------------------------------------

class TFormularioA4NFe : public TfrlDANFeRL {
 public:
  explicit TFormularioA4NFe(bool paisagem) : FPaisagem(paisagem) {}
  void Construir() override;

 private:
  const bool FPaisagem;
  const TNFe* N = nullptr;
  TZeltNFeDANFeRL* D = nullptr;
  double W = 0;          // printable width of page 1
  double X0 = 0;         // where the frames of a block start (after the rotated title)
  // Height of a common row of cells. Construir replaces the 30 with the component's AltLinhaComun
  // before any band is built, and the heights of the blocks are derived from it.
  double H = 30;         // AltLinhaComun
  // Zero-based index of the item being printed. The record loop set up by PercorrerRegistros moves
  // it and the row's print hook reads it; AlturaDoPrimeiroItem borrows it for a measurement and
  // puts it back.
  int FNumItem = 0;
  // Becomes true once the item heading of the body has printed. Until then the continuation
  // banners and heading refuse to print, so a page reached by a tall block above the items does
  // not get an item heading.
  bool FItensIniciados = false;
  // The banners and the heading share one check; the first of them that prints does it and sets
  // this, so at most one page break comes from it.
  bool FInicioDosItensConferido = false;
  // The header's hook runs on each page, while widening adds to positions and widths. This flag
  // keeps page 3 from being widened a second time.
  bool FAlargado = false;
  double FRecuoCanhoto = 0;      // landscape: what the stub takes from page 1
  bool FCanhotoADireita = false;
  double FCorteItens = 0;        // landscape: where the grid's right part begins
  double FCorteEmitente = 0;     // where the key area begins
  TStatus FStatus;
  std::vector<TRelBanda*> FAlargaveis;  // landscape: widened from page 2 on

  const TNFe& nfe() const { return *N; }
  int TagDado() const { return FPaisagem ? kTagDadoPaisagem : kTagDado; }
  // A version of 0 means that the document did not say; it is treated as layout 4.00, which
  // decides whether the invoice block shows the form of payment.
  bool Versao4() const { return nfe().infNFe.Versao >= 4.0 || nfe().infNFe.Versao == 0; }

  TRelBanda& Corpo(const char* nome, double altura);
  // A block title: above the frame (portrait) or rotated at its left (landscape).
  double TituloBloco(TRelBanda& b, const std::string& nome, const std::string& t1, const std::string& t2,
                     double alturaFrame, double x = 0);
  TRelRotulo& Celula(TRelContainer& c, const std::string& nome, double x, double y, double w, double h,
                     const std::string& legenda, A al = A::Esquerda);
  // The cells from inicio (X0 when negative) to fim (W when negative).
  void Linha(TRelBanda& b, double y, const std::vector<TCelula>& celulas,
             std::vector<TRelRotulo*>* valores = nullptr, double inicio = -1, double fim = -1);
  // Finds the value label a cell was given by name. The name must be one used in this same band,
  // because the result is dereferenced at once.
  TRelRotulo& Valor(TRelBanda& b, const char* nome) { return *b.Controle<TRelRotulo>(nome); }

  void Canhoto(TRelatorio& rel);
  void CanhotoBarra(TRelatorio& rel, bool rodape);
  void CanhotoPaisagem(TRelatorio& rel);
  void Emitente(TRelatorio& rel);
  void BlocoEmitente(TRelBanda& b, double largura, double altura);
  void Destinatario();
  void Local(const char* banda, const char* titulo, const TLocal& l, const char* prefixo);
  void BlocoLocal(TRelBanda& b, const char* titulo, const TLocal& l, const char* prefixo, double inicio, double fim);
  void Locais();
  void FaturaReal();
  void Slots(const char* banda, const char* titulo, const char* tituloCurto, int quantidade,
             const std::function<void(TRelBanda&, int, double, double, double)>& slot,
             const char* legendas);
  void Imposto();
  void Transporte();
  void Faixas(TRelBanda& faixa, TRelBanda& aviso);
  void CabecalhoItens(TRelBanda& b, bool continuacao);
  void Itens();
  // The banners and the item heading of page 1 keep the first item with them.
  void ManterComOPrimeiroItem(TRelBanda& faixa, TRelBanda& aviso, TRelBanda& cab);
  double AlturaDoPrimeiroItem(TRelatorio& rel);
  void Continuacao();
  void ISSQN(TRelatorio& rel);
  void DadosAdicionais(TRelatorio& rel);
  double AlturaDadosAdicionais() const { return FPaisagem ? 84 : 132; }
  void LinhasDoRodape(TRelBanda& rodape, const TRelMedidor& m);
  void AplicarFontes(TRelatorio& rel);
  void PrepararRelatorio(TRelatorio& rel);
  void Alargar(TRelatorio& rel);

  // Item grid geometry.
  struct TColuna {
    const char* Nome;
    double X, Largura;
    A Alinhamento;
  };
  // The grid's columns from left to right. The heading and the item rows are both built from this
  // list, which is what keeps their dividing lines on the same x; GeometriaItens has to fill it
  // before either of them is built.
  std::vector<TColuna> FColunas;
  // FAlturaItem is the least height of an item row; a longer description makes the row higher at
  // print time.
  double FLinhaCodigo = 0, FLinhaNCM = 0, FAlturaItem = 12;
  bool FDesconto = true;
  void GeometriaItens();
};

// A body band whose height is set by code and not by its contents. Several callers pass 0 and set
// Altura at the end, when the offset of the block title and the number of rows are known.
TRelBanda& TFormularioA4NFe::Corpo(const char* nome, double altura) {
  TRelBanda& b = RLNFe->NovaBandaDetalhe(nome, altura);
  b.AutoAltura = TRelAutoAltura::Fixa;
  return b;
}

// Returns the y at which the block's frame starts: 10 in the portrait, where the title takes a
// line above it, and 0 in the landscape, where the title stands in a 14 pixel strip beside it.
// With two texts the portrait joins them by a blank and the landscape splits the strip into two
// rotated lines of 7.
double TFormularioA4NFe::TituloBloco(TRelBanda& b, const std::string& nome, const std::string& t1,
                                     const std::string& t2, double alturaFrame, double x) {
  if (!FPaisagem) {
    Txt(b, nome, 0, 0, W, kTitulo, t2.empty() ? t1 : t1 + " " + t2, kTagTitulo, A::Esquerda, 6, true);
    return kTitulo;
  }
  // Rotated titles start 1 below the frame's top and are 3 shorter than it.
  TRelRotulo& r1 = Txt(b, nome, x, 1, t2.empty() ? kFaixaTitulo : kFaixaTitulo / 2, alturaFrame - 3, t1,
                       kTagTitulo, A::Centro, 5, true);
  r1.Rotacao = 90;
  if (!t2.empty()) {
    TRelRotulo& r2 = Txt(b, nome + "2", x + kFaixaTitulo / 2, 1, kFaixaTitulo / 2, alturaFrame - 3, t2,
                         kTagTitulo, A::Centro, 5, true);
    r2.Rotacao = 90;
  }
  return 0;
}

// One framed cell, with the caption at the top and an empty value label at the bottom; the caller
// fills in the returned label. In a cell 30 high the value runs from 17 to 29. The "frm" and "cap"
// prefixes are relied on elsewhere: Transporte finds the frames to stretch by "frm", and Emitente
// rewrites the protocol caption through its "cap" name.
TRelRotulo& TFormularioA4NFe::Celula(TRelContainer& c, const std::string& nome, double x, double y,
                                     double w, double h, const std::string& legenda, A al) {
  Caixa(c, "frm" + nome, x, y, w, h);
  Txt(c, "cap" + nome, x + 3, y + 1, w - 4, 8, legenda, kTagLegenda, A::Esquerda, kLegenda);
  return Txt(c, nome, x + 3, y + h - kValorAlto - 1, w - 6, kValorAlto, {}, TagDado(), al);
}

void TFormularioA4NFe::Linha(TRelBanda& b, double y, const std::vector<TCelula>& celulas,
                             std::vector<TRelRotulo*>* valores, double inicio, double fim) {
  // A negative limit stands for the block's own edge. An explicit 0 is kept as a real position.
  if (inicio < 0) inicio = X0;
  if (fim < 0) fim = W;
  const double largura = fim - inicio;
  double x = inicio;
  for (std::size_t i = 0; i < celulas.size(); ++i) {
    // Widths are rounded down and the last cell closes the row at fim, so the right edge lines up
    // with the rows above and below. In a row 705 wide, 0.61 and 0.19 give 430 and 133, and the
    // last cell takes the remaining 142.
    const double w = i + 1 == celulas.size() ? fim - x : std::floor(largura * celulas[i].Fracao);
    TRelRotulo& v = Celula(b, celulas[i].Nome, x, y, w, H, celulas[i].Legenda, celulas[i].Alinhamento);
    if (valores != nullptr) valores->push_back(&v);
    x += w;
  }
}

// ---- stub ------------------------------------------------------------------------------------

void TFormularioA4NFe::Canhoto(TRelatorio& rel) {
  // The portrait stub is a page header or a page footer band according to PosCanhoto. Construir
  // calls this method at a different moment for each, because bands of one kind stack in the order
  // they are created.
  const bool rodape = D->PosCanhoto == TPosRecibo::prRodape;
  const auto novaBanda = [&](const char* nome, double altura) -> TRelBanda& {
    TRelBanda& b = rodape ? rel.NovaBandaRodapePagina(nome, altura) : rel.NovaBandaCabecalhoPagina(nome, altura);
    b.AutoAltura = TRelAutoAltura::Fixa;
    // Page headers and footers come round again on each page, so the stub has to refuse later
    // pages by itself.
    b.AntesDeImprimir = [](TRelBanda& banda, bool& imprimir) { imprimir = banda.Relatorio().PaginaAtual() == 1; };
    b.AposImprimir = [](TRelBanda& banda) { banda.Visivel = false; };  // later pages keep the room
    return b;
  };
  // The dashed cut line goes between the stub and the document: created before the stub when the
  // stub is at the foot, after it when it is at the top. FormularioContinuo hides it.
  const auto divisao = [&] {
    TRelBanda& d = novaBanda("rlbDivisaoRecibo", 12);
    TRelDesenho& corte = LinhaH(d, "rliDivisao", 0, 6, W);
    corte.Estilo = TRelEstiloCaneta::Tracejado;
    d.Visivel = !D->FormularioContinuo;
  };
  if (rodape) divisao();

  const std::string frase = SubstituirTudo(
      "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO", "%s",
      nfe().Emit.xNome);
  // A summary text supplied by the component replaces the one composed from issue date, recipient
  // and total; whether it shows at all is decided separately by ExibeResumoCanhoto.
  const std::string resumo =
      !D->TextoResumoCanhoto.empty()
          ? D->TextoResumoCanhoto
          : "EMISSÃO: " + FormatarData(nfe().Ide.dEmi) + "  -  " + "DEST. / REM.: " + nfe().Dest.xNome +
                "  -  " + "VALOR TOTAL: R$ " + Dinheiro(nfe().Total.ICMSTot.vNF);
  const double direita = W - 130;
  const std::string numero = D->FormatarNumeroDocumento ? MascararNumeroDocumento(std::to_string(nfe().Ide.nNF))
                                                        : std::to_string(nfe().Ide.nNF);
  // The portrait pads the series to three digits, so 1 prints as "SÉRIE 001"; the landscape prints
  // it unpadded.
  const std::string serie = CompletarEsquerda(std::to_string(nfe().Ide.serie), 3, '0');

  if (D->PosCanhotoLayout == TPosReciboLayout::prlPadrao) {
    TRelBanda& b = novaBanda("rlbReciboHeader", 52);
    const bool continuo = D->FormularioContinuo;
    Caixa(b, "rliCanhoto", 0, 0, W, 50).Visivel = !continuo;
    Mem(b, "rllRecebemosDe", 3, 1, direita - 6, 10).Texto = frase;
    b.Controle<TRelMemo>("rllRecebemosDe")->FonteEditavel().Tamanho = 5;
    b.Controle<TRelMemo>("rllRecebemosDe")->Visivel = !continuo;
    // Height of the line above the date and signature fields. The summary needs 10 more, which
    // leaves those fields 25 of the stub's 50 pixels instead of 35. With FormularioContinuo the
    // frames, captions and phrases here are hidden, while number and series still print.
    const double linha = D->ExibeResumoCanhoto ? 25 : 15;
    TRelRotulo& r = Txt(b, "rllResumo", 3, 12, direita - 6, 10, resumo, 0, A::Esquerda, 6);
    r.Visivel = D->ExibeResumoCanhoto && !continuo;
    LinhaH(b, "rliCanhoto1", 0, linha, direita).Visivel = !continuo;
    LinhaV(b, "rliCanhoto2", 130, linha, 50 - linha).Visivel = !continuo;
    LinhaV(b, "rliCanhoto3", direita, 0, 50).Visivel = !continuo;
    Txt(b, "rllDataRecebimento", 3, linha + 3, 124, 8, "DATA DE RECEBIMENTO", kTagLegenda, A::Esquerda, kLegenda)
        .Visivel = !continuo;
    Txt(b, "rllIdentificacao", 133, linha + 3, direita - 136, 8, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR",
        kTagLegenda, A::Esquerda, kLegenda)
        .Visivel = !continuo;
    Txt(b, "rllNFe", direita, 2, 130, 14, "NF-e", 0, A::Centro, 12, true).Visivel = !continuo;
    Txt(b, "rllNumNF0", direita, 18, 130, 14, "Nº " + numero, 0, A::Centro, 9, true);
    Txt(b, "rllSERIE0", direita, 32, 130, 14, "SÉRIE " + serie, 0, A::Centro, 9, true);
  } else {
    // This variant has its own band, made without the helper above, so the page 1 hooks are
    // attached again here. Without them the stub would print on later pages too.
    CanhotoBarra(rel, rodape);
    TRelBanda& b = *rel.Banda("rlbReciboHeaderBarra");
    b.AntesDeImprimir = [](TRelBanda& banda, bool& imprimir) { imprimir = banda.Relatorio().PaginaAtual() == 1; };
    b.AposImprimir = [](TRelBanda& banda) { banda.Visivel = false; };
    Mem(b, "rllRecebemosDe", 3, 1, W - 6, 10).Texto = frase;
    b.Controle<TRelMemo>("rllRecebemosDe")->FonteEditavel().Tamanho = 5;
    const bool resumido = D->ExibeResumoCanhoto;
    double linha = 20;
    double v = 1;
    if (resumido) {
      Txt(b, "rllResumo", 3, 16, W - 6, 10, resumo, 0, A::Esquerda, 6);
      // With the summary the fields start at 46 and the text "NF-e" at trunc(46 / 2) - 5 = 18,
      // level with the summary; without it they start at 20 and 1. The barcode takes what remains
      // below the line less 6: 85 - 46 - 6 = 33 high, or 65 - 20 - 6 = 39.
      linha = 16 + 10 + 20;
      v = std::trunc(linha / 2) - 5;
    }
    LinhaH(b, "rliCanhoto1", 0, linha, W);
    LinhaV(b, "rliCanhoto2", 130, linha, b.Altura - linha);
    LinhaV(b, "rliCanhoto3", 447, v, b.Altura - v);
    Txt(b, "rllDataRecebimento", 3, linha + 1, 124, 8, "DATA DE RECEBIMENTO", kTagLegenda, A::Esquerda, kLegenda);
    Txt(b, "rllIdentificacao", 133, linha + 1, 300, 8, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR", kTagLegenda,
        A::Esquerda, kLegenda);
    TRelCodigoBarras& cb = b.Adicionar<TRelCodigoBarras>("rlbCodigoBarrasCanhoto");
    cb.Tipo = TRelCodigoBarras::TTipo::Code128;
    cb.DefinirLimites(450, linha + 3, W - 454, b.Altura - linha - 6);
    cb.Texto = DigitosDaChave(nfe());
    Txt(b, "rllNFe", 450, v, 40, 12, "NF-e", 0, A::Esquerda, 9, true);
    Txt(b, "rllNumNF0", 490, v, 110, 12, "Nº " + numero, 0, A::Esquerda, 9, true);
    Txt(b, "rllSERIE0", 600, v, 100, 12, "SÉRIE " + serie, 0, A::Esquerda, 9, true);
  }
  if (!rodape) divisao();
}

void TFormularioA4NFe::CanhotoBarra(TRelatorio& rel, bool rodape) {
  // These heights go with the line positions Canhoto uses for the barcode stub; changing one alone
  // squeezes or stretches the barcode.
  const double altura = D->ExibeResumoCanhoto ? 85 : 65;
  TRelBanda& b = rodape ? rel.NovaBandaRodapePagina("rlbReciboHeaderBarra", altura)
                        : rel.NovaBandaCabecalhoPagina("rlbReciboHeaderBarra", altura);
  b.AutoAltura = TRelAutoAltura::Fixa;
  Caixa(b, "rliCanhotoBarra", 0, 0, W, altura);
}

// The landscape stub: a panel down the side of page 1, its texts read upwards.
void TFormularioA4NFe::CanhotoPaisagem(TRelatorio& rel) {
  TRelPainel& fundo = rel.Fundo();
  const double alturaPagina = MmParaPixels(rel.AlturaPaginaMm - rel.MargemSuperior - rel.MargemInferior);
  // Positions count from the inner edge of the widened margin, so a stub on the left has negative
  // ones: the stub starts at -73 and the divider at -16. On the right the divider starts at W and
  // the stub at W + 16.
  const double xCanhoto = FCanhotoADireita ? W + kDivisaoPaisagem : -FRecuoCanhoto;
  const double xDivisao = FCanhotoADireita ? W : -kDivisaoPaisagem;
  // Alargar looks up this panel and pnlDivisao by name to hide them from page 2 on.
  TRelPainel& canhoto = fundo.Adicionar<TRelPainel>("pnlCanhoto");
  canhoto.DefinirLimites(xCanhoto, 0, kCanhotoPaisagem, alturaPagina);
  canhoto.Bordas.Todas(!D->FormularioContinuo);
  const double linha = D->ExibeResumoCanhoto ? 25 : 15;
  // Adds a centred text turned by 90 degrees. The box is given as it lies on the page, so w is the
  // thickness of the line of text and h the length available to it.
  const auto girado = [&](const char* nome, double x, double y, double w, double h, const std::string& t,
                          double tamanho, bool negrito = false) -> TRelRotulo& {
    TRelRotulo& r = Txt(canhoto, nome, x, y, w, h, t, 0, A::Centro, tamanho, negrito);
    r.Rotacao = 90;
    return r;
  };
  const std::string numero = D->FormatarNumeroDocumento ? MascararNumeroDocumento(std::to_string(nfe().Ide.nNF))
                                                        : std::to_string(nfe().Ide.nNF);
  // The texts read upwards, so reading starts at the bottom and positions are counted back from
  // alturaPagina: first "NF-e", then the number above it, then the series. The receipt phrase and
  // the summary end at alturaPagina - 310, clear of these three.
  girado("rllNFe", 2, alturaPagina - 110, 14, 108, "NF-e", 9, true);
  girado("rllNumNF0", 2, alturaPagina - 220, 14, 108, "Nº " + numero, 8, true);
  girado("rllSERIE0", 2, alturaPagina - 300, 14, 78, "SÉRIE " + std::to_string(nfe().Ide.serie), 8, true);
  TRelRotulo& frase = girado("rllRecebemosDe", 2, 0, 10, alturaPagina - 310,
                             SubstituirTudo("RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL "
                                            "INDICADO AO LADO",
                                            "%s", nfe().Emit.xNome),
                             5);
  // The column from 2 to 16 belongs to the number texts, so the phrase moves to 16 and the
  // optional summary follows it at 26, 10 wide each.
  frase.Esquerda = 16;
  if (D->ExibeResumoCanhoto)
    girado("rllResumo", 16 + 10, 0, 10, alturaPagina - 310,
           !D->TextoResumoCanhoto.empty()
               ? D->TextoResumoCanhoto
               : "EMISSÃO: " + FormatarData(nfe().Ide.dEmi) + "  -  DEST. / REM.: " + nfe().Dest.xNome +
                     "  -  VALOR TOTAL: R$ " + Dinheiro(nfe().Total.ICMSTot.vNF),
           5);
  // Right of the text columns: at 29 without the summary, whose column would end at 36, and at 39
  // with it. The date and signature fields use the rest of the 57 pixels.
  LinhaV(canhoto, "rliCanhoto1", linha + 14, 0, alturaPagina - 312);
  LinhaH(canhoto, "rliCanhoto2", linha + 14, 200, kCanhotoPaisagem - linha - 14);
  girado("rllDataRecebimento", linha + 17, 0, 8, 200, "DATA DE RECEBIMENTO", kLegenda);
  girado("rllIdentificacao", linha + 17, 200, 8, alturaPagina - 512, "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR",
         kLegenda);
  TRelPainel& divisao = fundo.Adicionar<TRelPainel>("pnlDivisao");
  divisao.DefinirLimites(xDivisao, 0, kDivisaoPaisagem, alturaPagina);
  TRelDesenho& corte = LinhaV(divisao, "rliDivisao", kDivisaoPaisagem / 2, 0, alturaPagina);
  corte.Estilo = TRelEstiloCaneta::Tracejado;
}

// ---- issuer band -------------------------------------------------------------------------------

void TFormularioA4NFe::BlocoEmitente(TRelBanda& b, double largura, double altura) {
  const TEmit& e = nfe().Emit;
  const TenderEmit& en = e.EnderEmit;
  const bool continuo = D->FormularioContinuo;
  Caixa(b, "rliEmitente", 0, 0, largura, altura).Visivel = !continuo;
  Txt(b, "rllIdentificacaoEmitente", 3, 1, largura - 6, 8, "IDENTIFICAÇÃO DO EMITENTE", kTagLegenda, A::Centro,
      kLegenda)
      .Visivel = !continuo;
  TRelImagem& logo = b.Adicionar<TRelImagem>("rliLogo");
  logo.DefinirLimites(4, 12, 86, 86);
  logo.Proporcional = logo.Centralizar = true;
  // Tells whether a logo could be loaded. The layout needs to know, because without one the name
  // and address may use the room kept for it.
  const bool temLogo = TDFeReportFortes::CarregarLogo(logo, D->Logo());
  logo.Visivel = !continuo;
  TRelMemo& nome = Mem(b, "rlmEmitente", 94, 12, largura - 98, 30, kTagNome);
  nome.Alinhamento = A::Centro;
  nome.AutoAltura = false;
  nome.FonteEditavel().Negrito = true;
  nome.Visivel = !continuo;
  TRelMemo& endereco = Mem(b, "rlmEndereco", 94, 44, largura - 98, altura - 44 - 15, kTagEndereco);
  endereco.Alinhamento = A::Centro;
  endereco.AutoAltura = false;
  endereco.Visivel = !continuo;
  const std::string cep = MascararCEPNumerico(en.CEP);
  const std::string telefone = MascararTelefone(en.fone, "");
  // The fixed logo box is a portrait feature and is chosen as soon as one of the two sizes is set.
  // It has its own arrangement of name, address and logo further down; the other cases return
  // before reaching it.
  const bool caixaFixa = !FPaisagem && (D->TamanhoLogoHeight != 0 || D->TamanhoLogoWidth != 0);
  if (!caixaFixa) {
    nome.Texto = D->ManterNomeImpresso(e.xNome, e.xFant);
    endereco.AdicionarLinha(Trim(en.xLgr) + (en.nro != "0" ? ", " + en.nro : std::string()) + " " + Trim(en.xCpl) +
                            " - " + Trim(en.xBairro) + (FPaisagem ? " CEP:" : " - CEP:") + cep + " - " + en.xMun +
                            " - " + en.UF);
    endereco.AdicionarLinha("TEL: " + telefone);
    if (!D->Site.empty()) endereco.AdicionarLinha(D->Site);
    if (!D->Email.empty()) endereco.AdicionarLinha(D->Email);
    // Without a logo the texts start at 4 instead of 94 and gain those 90 pixels in width.
    if (!temLogo) {
      nome.Esquerda = endereco.Esquerda = 4;
      nome.Largura = endereco.Largura = largura - 8;
    }
    // An expanded logo takes over the box and the name and address are hidden, though their texts
    // are filled in already. It also takes precedence over LogoemCima, which puts a low, wide logo
    // above the two texts.
    if (D->ExpandeLogoMarca) {
      nome.Visivel = endereco.Visivel = false;
      logo.DefinirLimites(2, 14, FPaisagem ? 450 : std::min(268.0, largura - 4), 101);
      TDFeReportFortes::AjustarLogo(logo, D->ExpandeLogoMarcaConfig());
    } else if (!FPaisagem && D->LogoemCima) {
      logo.DefinirLimites(8, 16, std::min(258.0, largura - 16), 42);
      nome.DefinirLimites(8, 58, std::min(255.0, largura - 16), 28);
      endereco.DefinirLimites(8, 80, std::min(255.0, largura - 16), 25);
    }
    return;
  }
  // A fixed logo box: the address on one line under logo and name.
  nome.Texto = e.xNome;
  endereco.AutoAltura = true;
  endereco.Texto = en.xLgr + (en.nro != "0" ? ", " + en.nro : std::string()) + " " + en.xCpl + " - " + en.xBairro +
                   " - " + en.xMun + " - " + en.UF + " - " + cep + " - " + telefone + " " + D->Site + " " + D->Email;
  const double lw = D->TamanhoLogoWidth, lh = D->TamanhoLogoHeight;
  logo.DefinirLimites(4, 3, lw, lh);
  logo.Esticar = true;
  if (D->LogoemCima) {
    logo.Centralizar = false;
    // Centres the logo in the box: in a box 300 wide a logo of 100 starts at 150 - 50 = 100.
    // Automatic centring is switched off just before, as the position is set by hand here.
    logo.Esquerda = std::trunc(largura / 2) - std::trunc(lw / 2);
    logo.Topo += D->RecuoLogo;
    // The name hangs from the logo's bottom edge and the address from the name's, so RecuoLogo,
    // added to the logo's top before this, carries both down with it.
    nome.DefinirLimites(2, logo.Topo + lh + 3, largura - 4, 14);
    nome.Texto = Trim(nome.Texto);
    endereco.DefinirLimites(nome.Esquerda, nome.Topo + nome.Altura + 5, nome.Largura, 20);
  } else {
    nome.DefinirLimites(4, 12 + D->RecuoEmpresa, largura - 4, 14);
    logo.DefinirLimites(4, nome.Topo + nome.Altura + D->RecuoLogo + 5, lw, lh);
    endereco.DefinirLimites(logo.Esquerda + lw + 5, nome.Topo + nome.Altura + 5, largura - (lw + 9) - 4, 20);
    nome.Texto = Trim(nome.Texto);
  }
  if (D->RecuoEmpresa != 0) nome.Topo += D->RecuoEmpresa;
  if (D->RecuoEndereco != 0) endereco.Topo += D->RecuoEndereco;
}

// Where the issuer band's boxes put their texts: the landscape's page is short, so its band
// stacks the same texts more tightly.
struct TPosicoesEmitente {
  double Altura;                                       // of the three boxes
  double Danfe, Doc1, Doc2, Entrada, Saida, Numero, Serie, Pagina;  // the DANFE box
  double Barras, AlturaBarras, Chave2, Chave3, Xmotivo, AlturaXmotivo, Portal;  // the key area
};
// The values are matched to the members by order, and as they are all doubles a misplaced one
// would compile unnoticed. In the portrait the key area stacks as the barcode box from 0 to 46,
// the key from 47 to 73, and the status or consultation box from 74 to 132.
constexpr TPosicoesEmitente kEmitenteRetrato{132, 4, 22, 31, 46, 56, 74, 90, 108, 4, 38, 47, 74, 78, 18, 98};
// The box is 108 high and the consultation text starts at 82, so there is room for two lines of 10
// but not for three. That is why the landscape puts the mention of the authority's site on its
// second line and leaves the third hidden.
constexpr TPosicoesEmitente kEmitentePaisagem{108, 2, 18, 26, 37, 46, 58, 73, 90, 3, 31, 37, 62, 64, 16, 82};

// Builds the page header that repeats on each page: issuer, DANFE box, key area and two rows of
// cells. It also completes the contingency banner of page 1, so Faixas must have created that
// band's labels before this runs.
void TFormularioA4NFe::Emitente(TRelatorio& rel) {
  const TNFe& n = nfe();
  const TPosicoesEmitente& pos = FPaisagem ? kEmitentePaisagem : kEmitenteRetrato;
  const double alturaEmitente = pos.Altura;
  // Two rows of cells and 1 spare. With H at 30 the portrait band is 132 + 61 + 2 = 195 high, and
  // the rows, starting at 134, end at 194.
  const double grade = 2 * H + 1;
  TRelBanda& b = rel.NovaBandaCabecalhoPagina("rlbEmitente", alturaEmitente + grade + 2);
  b.AutoAltura = TRelAutoAltura::Fixa;
  const double larguraEmitente = FPaisagem ? std::floor(W * 0.42) : 300;
  BlocoEmitente(b, larguraEmitente, alturaEmitente);
  // With FormularioContinuo the frames, captions and fixed words of the boxes stay hidden. The
  // values, such as number, series and page, print in the same places.
  const bool continuo = D->FormularioContinuo;

  // The DANFE box.
  const double xd = larguraEmitente + 2, wd = 118;
  Caixa(b, "rliDANFE", xd, 0, wd, alturaEmitente).Visivel = !continuo;
  Txt(b, "rllDANFE", xd, pos.Danfe, wd, 16, "DANFE", 0, A::Centro, 12, true).Visivel = !continuo;
  Txt(b, "rllDocumento1", xd, pos.Doc1, wd, 9, "DOCUMENTO AUXILIAR DA", 0, A::Centro, 6).Visivel = !continuo;
  Txt(b, "rllDocumento2", xd, pos.Doc2, wd, 9, "NOTA FISCAL ELETRÔNICA", 0, A::Centro, 6).Visivel = !continuo;
  Txt(b, "rllEntrada", xd + 6, pos.Entrada, 60, 9, "0 - ENTRADA", 0, A::Esquerda, 6).Visivel = !continuo;
  Txt(b, "rllSaida", xd + 6, pos.Saida, 60, 9, "1 - SAÍDA", 0, A::Esquerda, 6).Visivel = !continuo;
  Caixa(b, "rliEntradaSaida", xd + 80, pos.Entrada, 20, 20).Visivel = !continuo;
  Txt(b, "rllEntradaSaida", xd + 80, pos.Entrada + 3, 20, 14, CodigoTipoNFe(n.Ide.tpNF), kTagDado, A::Centro, 10,
      true);
  const std::string numero = D->FormatarNumeroDocumento ? MascararNumeroDocumento(std::to_string(n.Ide.nNF))
                                                        : std::to_string(n.Ide.nNF);
  Txt(b, "rllNumNF1", xd, pos.Numero, wd, 14, "Nº " + numero, 0, A::Centro, 10, true);
  const std::string serie = FPaisagem ? std::to_string(n.Ide.serie)
                                      : CompletarEsquerda(std::to_string(n.Ide.serie), 3, '0');
  Txt(b, "rllSERIE1", xd, pos.Serie, wd, 14, "SÉRIE " + serie, 0, A::Centro, 10, true);
  TRelInfoPagina& pagina = b.Adicionar<TRelInfoPagina>("rliPagina");
  pagina.DefinirLimites(xd, pos.Pagina, wd, 14);
  pagina.AutoTamanho = false;
  pagina.Alinhamento = A::Centro;
  pagina.Info = TRelInfoPagina::TInfo::PaginaDeTotal;
  pagina.Texto = FPaisagem ? "FL. " : "fl. ";
  pagina.FonteEditavel().Tamanho = 9;

  // The key area.
  const double xk = xd + wd + 2, wk = W - xk;
  // Alargar compares against this edge with "greater than". The frames start exactly on it and are
  // widened, while their contents start a little to the right and move by half the gain. A new
  // control in the key area must follow that pattern to stay centred on page 2.
  FCorteEmitente = xk;
  Caixa(b, "rliChave1", xk, 0, wk, pos.Chave2 - 1).Visivel = !continuo;
  TRelCodigoBarras& barras = b.Adicionar<TRelCodigoBarras>("rlbCodigoBarras");
  barras.Tipo = TRelCodigoBarras::TTipo::Code128;
  // Ten modules of blank at least on each side, or readers miss the symbol beside the frame.
  barras.DefinirLimites(xk + 22, pos.Barras, wk - 44, pos.AlturaBarras);
  barras.Texto = DigitosDaChave(n);
  Caixa(b, "rliChave2", xk, pos.Chave2, wk, pos.Chave3 - pos.Chave2 - 1).Visivel = !continuo;
  Txt(b, "rllChaveAcesso", xk + 3, pos.Chave2 + 1, wk - 6, 8, "CHAVE DE ACESSO", kTagLegenda, A::Esquerda, kLegenda)
      .Visivel = !continuo;
  TRelRotulo& chave = Txt(b, "rllChave", xk + 3, pos.Chave3 - 16, wk - 6, 14, ChaveDeAcessoEmGrupos(DigitosDaChave(n)),
                          kTagDado, A::Centro, 9, true);
  // Takes the key out of the data fields, so AplicarFontes does not give it their size and weight
  // and it starts from 9 bold. With Courier New it loses one point as an untagged text, and one
  // more in the portrait, giving 7. The print hook shrinks it further if it is still too wide.
  chave.Tag = 0;
  Caixa(b, "rliChave3", xk, pos.Chave3, wk, alturaEmitente - pos.Chave3).Visivel = !continuo;
  TRelRotulo& xmotivo =
      Txt(b, "rllXmotivo", xk + 2, pos.Xmotivo, wk - 4, pos.AlturaXmotivo, FStatus.Texto, 0, A::Centro, 11, true);
  xmotivo.Visivel = FStatus.TextoVisivel;
  TRelRotulo& portal1 = Txt(b, "rllConsulta1", xk + 2, pos.Portal, wk - 4, 10,
                            "Consulta de autenticidade no portal nacional da NF-e", kTagPortal, A::Centro, 7);
  TRelRotulo& portal2 = Txt(b, "rllConsulta2", xk + 2, pos.Portal + 10, wk - 4, 10,
                            FPaisagem ? std::string(kPortal) + " ou no site da Sefaz autorizadora" : kPortal,
                            kTagPortal, A::Centro, 7);
  TRelRotulo& portal3 = Txt(b, "rllConsulta3", xk + 2, pos.Portal + 20, wk - 4, 10, "ou no site da Sefaz Autorizadora",
                            kTagPortal, A::Centro, 7);
  portal1.Visivel = portal2.Visivel = portal3.Visivel = false;
  // The barcode of the second key, for security-form emission. It occupies the place of the
  // consultation lines, which stay hidden for those emission types.
  TRelCodigoBarras& fs = b.Adicionar<TRelCodigoBarras>("rlbCodigoBarrasFS");
  fs.Tipo = TRelCodigoBarras::TTipo::Code128;
  fs.DefinirLimites(xk + 22, pos.Xmotivo, wk - 44, alturaEmitente - pos.Xmotivo - 20);
  fs.Visivel = FS(n.Ide.tpEmis);

  // Nature of operation and protocol; registrations and CNPJ.
  const double y1 = alturaEmitente + 2;
  Celula(b, "rllNatOperacao", 0, y1, xk - 2, H, "NATUREZA DA OPERAÇÃO").Texto = n.Ide.natOp;
  TRelRotulo& protocolo = Celula(b, "rllDadosVariaveis3", xk, y1, wk, H, "PROTOCOLO DE AUTORIZAÇÃO DE USO", A::Centro);
  TRelRotulo& legenda = *b.Controle<TRelRotulo>("caprllDadosVariaveis3");
  const double meio = std::floor((xk - 2) / 2);
  Celula(b, "rllInscricaoEstadual", 0, y1 + H, meio, H, "INSCRIÇÃO ESTADUAL").Texto = n.Emit.IE;
  Celula(b, "rllInscrEstSubst", meio, y1 + H, xk - 2 - meio, H, "INSC.ESTADUAL DO SUBST. TRIBUTÁRIO").Texto = n.Emit.IEST;
  Celula(b, "rllCNPJ", xk, y1 + H, wk, H, FPaisagem ? "CNPJ" : "CNPJ / CPF").Texto =
      MascararCNPJouCPF(n.Emit.CNPJCPF);

  // Protocol and contingency by the emission type.
  const TProcNFe& p = n.procNFe;
  // Protocol number and time of receipt joined by a blank. It is empty when both are missing, so
  // the cell stays blank instead of showing a lone separator.
  const std::string nProtData =
      p.nProt.empty() && p.dhRecbto.IsUnset() ? std::string()
                                              : p.nProt + " " + (p.dhRecbto.IsUnset() ? std::string() : FormatarDataHora(p.dhRecbto));
  // A protocol set on the component replaces the document's own; a text of blanks counts as not
  // set.
  const std::string protocoloComponente = Trim(D->Protocolo).empty() ? nProtData : D->Protocolo;
  // The banner of page 1, not its continuation copy. Construir copies text and visibility to the
  // copy after this method returns, so changes made here reach the later pages as well.
  TRelBanda& aviso = *RLNFe->Banda("rlbAvisoContingencia");
  TRelRotulo& avisoTexto = *aviso.Controle<TRelRotulo>("rllContingencia");
  avisoTexto.Texto = "DANFE em Contingência - Impresso em decorrência de problemas técnicos";
  // Any emission type other than normal starts with the contingency notice on; a DPEC document
  // that has its protocol takes it off again below.
  aviso.Visivel = n.Ide.tpEmis != TpcnTipoEmissao::teNormal;
  switch (n.Ide.tpEmis) {
    case TpcnTipoEmissao::teNormal:
    case TpcnTipoEmissao::teSCAN:
    case TpcnTipoEmissao::teSVCAN:
    case TpcnTipoEmissao::teSVCRS:
    case TpcnTipoEmissao::teSVCSP: {
      // A contingency DANFE always says how to consult it.
      const bool consulta = p.cStat > 0 || SVC(n.Ide.tpEmis);
      portal1.Visivel = portal2.Visivel = consulta;
      // The landscape already names the authority's site on its second line.
      portal3.Visivel = !FPaisagem && consulta;
      protocolo.Texto = protocoloComponente;
      break;
    }
    case TpcnTipoEmissao::teContingencia:
    case TpcnTipoEmissao::teFSDA: {
      legenda.Texto = "DADOS DA NF-E";
      const std::string chaveFS = TZeltNFe::GerarChaveContingencia(n);
      fs.Texto = chaveFS;
      std::string grupos;
      // Blank-separated groups of four, as the access key is printed: "12345678" becomes "1234
      // 5678". A length that is no multiple of four leaves a shorter last group.
      for (std::size_t i = 0; i < chaveFS.size(); i += 4) grupos += (i > 0 ? " " : "") + chaveFS.substr(i, 4);
      protocolo.Texto = grupos;
      // A security-form document without an answer had its protocol hidden by StatusDoDocumento.
      // Here the cell holds the second key instead, so it has to be visible again. This must
      // happen before the visibility is applied after the switch.
      FStatus.ProtocoloVisivel = true;
      break;
    }
    case TpcnTipoEmissao::teDPEC:
      portal1.Visivel = portal2.Visivel = true;
      // Without a protocol of its own the document shows the DPEC registration number from the
      // component, under a matching caption. Once it has one it prints like an authorized
      // document, without the notice.
      if (p.nProt.empty()) {
        avisoTexto.Texto = "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil";
        legenda.Texto = "NÚMERO DE REGISTRO DO EPEC";
        protocolo.Texto = D->Protocolo;
      } else {
        aviso.Visivel = false;
        protocolo.Texto = nProtData;
      }
      break;
    case TpcnTipoEmissao::teOffLine: break;
  }
  legenda.Visivel = protocolo.Visivel = FStatus.ProtocoloVisivel;
  // The second line of the notice needs both the time and the reason; with either missing it stays
  // empty.
  if (!n.Ide.dhCont.IsUnset() && !n.Ide.xJust.empty())
    aviso.Controle<TRelRotulo>("rllContingencia2")->Texto = "Data / Hora da entrada em contingência: " +
                                                           FormatarDataHora(n.Ide.dhCont) +
                                                           " Motivo contingência: " + n.Ide.xJust;
  if (D->FormularioContinuo) b.Controle("rliEntradaSaida")->Visivel = false;

  // The key text ends at least 10 before the frame's right edge; its font shrinks to fit, down
  // to 1 point.
  b.AntesDeImprimir = [this, &chave, &barras](TRelBanda& banda, bool&) {
    TRelatorio& r = banda.Relatorio();
    const TRelMedidor& m = r.Medidor();
    while (chave.FonteEfetiva().Tamanho > 1 &&
           m.Largura(chave.FonteEfetiva(), chave.Texto) > chave.Largura - 10)
      chave.FonteEditavel().Tamanho -= 1;
    banda.TrazerParaFrente(barras);
    // Page 1 places the watermark between the item heading and the footers, which later pages do
    // not have, so it goes back to the fixed 300. The header is also where the landscape takes
    // back the stub's room, ahead of the items and continuation headings of the same page.
    if (r.PaginaAtual() >= 2) {
      r.MarcaDagua().Topo = 300;
      if (FPaisagem && !FAlargado) Alargar(r);
    }
  };
}

// ---- blocks above the items ------------------------------------------------------------------

void TFormularioA4NFe::Destinatario() {
  const TDest& d = nfe().Dest;
  // The height is set once the rows are placed: title offset, three rows and 2 of space below.
  TRelBanda& b = Corpo("rlbDestinatario", 0);
  const double y = TituloBloco(b, "rllTituloDestinatario", "DESTINATÁRIO", "/ REMETENTE", 3 * H + 2);
  Linha(b, y, {{"rllDestNome", "NOME / RAZÃO SOCIAL", 0.61}, {"rllDestCNPJ", "CNPJ / CPF", 0.19, A::Centro},
               {"rllEmissao", "DATA DA EMISSÃO", 0.2, A::Centro}});
  Linha(b, y + H, {{"rllDestEndereco", "ENDEREÇO", 0.44}, {"rllDestBairro", "BAIRRO / DISTRITO", 0.23},
                   {"rllDestCEP", "CEP", 0.13, A::Centro}, {"rllSaida", "DATA DA SAÍDA / ENTRADA", 0.2, A::Centro}});
  Linha(b, y + 2 * H, {{"rllDestCidade", "MUNICÍPIO", 0.37}, {"rllDestFone", "FONE / FAX", 0.16, A::Centro},
                       {"rllDestUF", "UF", 0.04, A::Centro}, {"rllDestIE", "INSCRIÇÃO ESTADUAL", 0.23, A::Centro},
                       {"rllHoraSaida", "HORA DA SAÍDA / ENTRADA", 0.2, A::Centro}});
  b.Altura = y + 3 * H + 2;
  Valor(b, "rllDestNome").Texto = d.xNome;
  // A foreign recipient's identification takes the place of the CNPJ or CPF and is printed without
  // a mask.
  Valor(b, "rllDestCNPJ").Texto = !d.idEstrangeiro.empty() ? d.idEstrangeiro : MascararCNPJouCPF(d.CNPJCPF);
  Valor(b, "rllEmissao").Texto = FormatarData(nfe().Ide.dEmi);
  Valor(b, "rllDestEndereco").Texto = Logradouro(d.EnderDest.xLgr, d.EnderDest.nro, d.EnderDest.xCpl, " ");
  Valor(b, "rllDestBairro").Texto = d.EnderDest.xBairro;
  Valor(b, "rllDestCEP").Texto = MascararCEPNumerico(d.EnderDest.CEP);
  Valor(b, "rllSaida").Texto = DataOuVazio(nfe().Ide.dSaiEnt);
  Valor(b, "rllDestCidade").Texto = d.EnderDest.xMun;
  Valor(b, "rllDestFone").Texto = MascararTelefone(d.EnderDest.fone, "");
  Valor(b, "rllDestUF").Texto = d.EnderDest.UF;
  Valor(b, "rllDestIE").Texto = d.IE;
  // The exit time: hSaiEnt in layout 2.00, the time of dSaiEnt otherwise.
  const TDateTime hora = nfe().infNFe.Versao == 2.0 ? nfe().Ide.hSaiEnt : nfe().Ide.dSaiEnt;
  const std::string dh = hora.IsUnset() ? std::string() : FormatarDataHora(hora);
  // Keeps what follows the date and its blank, 11 characters: "06/05/2024 15:00:00" gives
  // "15:00:00". The length test guards substr, which throws when asked to start beyond the end,
  // and leaves the cell blank for an unset time.
  Valor(b, "rllHoraSaida").Texto = dh.size() > 11 ? dh.substr(11) : std::string();
}

void TFormularioA4NFe::Local(const char* banda, const char* titulo, const TLocal& l, const char* p) {
  TRelBanda& b = Corpo(banda, 0);
  // The street decides whether a place was given. The band is built even without one, only hidden,
  // so it takes no room on the page.
  b.Visivel = !l.xLgr.empty();
  BlocoLocal(b, titulo, l, p, 0, W);
}

// One place's block in b from x inicio to fim, its title included.
void TFormularioA4NFe::BlocoLocal(TRelBanda& b, const char* titulo, const TLocal& l, const char* p, double inicio,
                                  double fim) {
  const std::string pre(p);
  // "INFORMAÇÕES DO LOCAL DE RETIRADA" above the portrait's frame; rotated, in two pieces
  // beside the landscape's: "INFORMAÇÕES" "DE RETIRADA".
  const double y = FPaisagem ? TituloBloco(b, std::string("rllTitulo") + p, "INFORMAÇÕES", std::string("DE ") + titulo,
                                           3 * H + 2, inicio)
                             : TituloBloco(b, std::string("rllTitulo") + p,
                                           std::string("INFORMAÇÕES DO LOCAL DE ") + titulo, "", 3 * H + 2);
  // In the landscape each block has its own title strip, so the second of two blocks side by side
  // starts its frames 16 pixels after its own edge, not after the page's.
  const double x0 = inicio + X0;
  std::vector<TRelRotulo*> v;
  Linha(b, y, {{"", "NOME / RAZÃO SOCIAL", 0.55}, {"", "CNPJ / CPF", 0.22, A::Centro}, {"", "INSCRIÇÃO ESTADUAL", 0.23, A::Centro}}, &v, x0, fim);
  Linha(b, y + H, {{"", "ENDEREÇO", 0.55}, {"", "BAIRRO / DISTRITO", 0.3}, {"", "CEP", 0.15, A::Centro}}, &v, x0, fim);
  Linha(b, y + 2 * H, {{"", "MUNICÍPIO", 0.55}, {"", "UF", 0.08, A::Centro}, {"", "FONE / FAX", 0.37, A::Centro}}, &v, x0,
        fim);
  // The cells were created without names, and their value labels sit in v in the order they were
  // added: three per row, top to bottom. This list and the assignments below follow that order, so
  // a cell added or moved in the rows has to be moved here too.
  const char* nomes[] = {"Nome", "CNPJ", "IE", "Endereco", "Bairro", "CEP", "Cidade", "UF", "Fone"};
  for (std::size_t i = 0; i < v.size(); ++i) v[i]->Nome = "rll" + pre + nomes[i];
  v[0]->Texto = l.xNome;
  v[1]->Texto = MascararCNPJouCPF(l.CNPJCPF);
  v[2]->Texto = l.IE;
  v[3]->Texto = Logradouro(l.xLgr, l.nro, l.xCpl, " - ");
  v[4]->Texto = l.xBairro;
  v[5]->Texto = MascararCEPNumerico(l.CEP);
  v[6]->Texto = l.xMun;
  v[7]->Texto = l.UF;
  v[8]->Texto = MascararTelefone(l.fone, "");
  b.Altura = y + 3 * H + 2;
}

void TFormularioA4NFe::Locais() {
  const TNFe& n = nfe();
  // The two blocks share a band only in the landscape and only when both places are given.
  // Otherwise each has a band of its own and an absent place is hidden. When they share, the
  // single band is named rlbRetirada and there is no rlbEntrega.
  if (!FPaisagem || n.Retirada.xLgr.empty() || n.Entrega.xLgr.empty()) {
    Local("rlbRetirada", "RETIRADA", n.Retirada, "Retirada");
    Local("rlbEntrega", "ENTREGA", n.Entrega, "Entrega");
    return;
  }
  // Side by side on the wide, short landscape page: both places take one block's height, so a
  // short note keeps its items on page 1.
  TRelBanda& b = Corpo("rlbRetirada", 0);
  const double meio = std::floor(W / 2);
  BlocoLocal(b, "RETIRADA", n.Retirada, "Retirada", 0, meio - 1);
  BlocoLocal(b, "ENTREGA", n.Entrega, "Entrega", meio + 1, W);
}

void TFormularioA4NFe::FaturaReal() {
  const TNFe& n = nfe();
  TRelBanda& b = Corpo("rlbFaturaReal", 0);
  const double y = TituloBloco(b, "rllTituloFatura", "FATURA", "", H + 1);
  Caixa(b, "rliFatura", X0, y, W - X0, H + 1);
  TRelRotulo& legenda = Txt(b, "rllFaturaLegenda", X0 + 3, y + 1, 200, 8, {}, kTagLegenda, A::Esquerda, kLegenda);
  TRelRotulo& primeiro = Txt(b, "rllFatura", X0 + 3, y + H - kValorAlto, 220, kValorAlto, {}, TagDado());
  // The x positions below were laid out for a frame 752 wide and are stretched to the real one: in
  // a frame 376 wide the number column moves from 264 to 132.
  const double escala = (W - X0) / 752.0;
  const double xs[] = {264, 439, 541, 652};
  const char* titulos[] = {"NÚMERO", "VALOR ORIGINAL", "VALOR DESCONTO", "VALOR LÍQUIDO"};
  const char* nomes[] = {"rllFatNumero", "rllFatValorOriginal", "rllFatValorDesconto", "rllFatValorLiquido"};
  const TFat& f = n.Cobr.Fat;
  // The invoice number alone decides. Without it the captions and values are left blank, even if
  // amounts are present.
  const bool temFatura = !f.nFat.empty();
  const std::string valores[] = {f.nFat, Dinheiro(f.vOrig), Dinheiro(f.vDesc), Dinheiro(f.vLiq)};
  for (int i = 0; i < 4; ++i) {
    const double x = X0 + xs[i] * escala;
    Txt(b, std::string("cap") + nomes[i], x, y + 1, 100, 8, temFatura ? titulos[i] : "", kTagLegenda, A::Esquerda,
        kLegenda);
    Txt(b, nomes[i], x, y + H - kValorAlto, 100, kValorAlto, temFatura ? valores[i] : "", TagDado());
  }
  b.Visivel = D->ExibeCampoFatura;
  // From layout 4.00 on the block shows only the invoice and disappears without one. Earlier
  // layouts print the form of payment in it, so for cash or term payment it stays even without an
  // invoice number; other forms need one. ExibeCampoFatura switches the block off in each of these
  // cases.
  if (Versao4()) {
    primeiro.Texto = "DADOS DA FATURA";
    b.Visivel = temFatura && D->ExibeCampoFatura;
  } else {
    legenda.Texto = "FORMA DE PAGAMENTO";
    switch (n.Ide.indPag) {
      case TpcnIndicadorPagamento::ipVista: primeiro.Texto = FPaisagem ? "PAGAMENTO À VISTA" : "PAGAMENTO A VISTA"; break;
      case TpcnIndicadorPagamento::ipPrazo: primeiro.Texto = "PAGAMENTO A PRAZO"; break;
      default:
        primeiro.Texto = "OUTROS";
        b.Visivel = temFatura && D->ExibeCampoFatura;
        break;
    }
  }
  b.Altura = y + H + 1 + 2;
}

// Rows of slots (four per row; five in the landscape): every slot the document needs, so no
// duplicate or payment is left out; the frame grows by one row height per further row.
void TFormularioA4NFe::Slots(const char* banda, const char* titulo, const char* tituloCurto, int quantidade,
                             const std::function<void(TRelBanda&, int, double, double, double)>& slot,
                             const char* legendas) {
  const int porLinha = FPaisagem ? 5 : 4;
  const double passo = FPaisagem ? 12 : 13;
  // Rounds up to whole rows, with one row at least. Nine duplicates make (9 + 3) / 4 = 3 rows in
  // the portrait, a frame of 27 + 2 x 13 = 53, and 2 rows in the landscape, a frame of 27 + 12 =
  // 39. For none the block is still built and the caller hides it.
  const int linhas = std::max(1, (quantidade + porLinha - 1) / porLinha);
  const double frame = 27 + passo * (linhas - 1);
  TRelBanda& b = Corpo(banda, 0);
  double y = 0;
  if (FPaisagem) {
    // Up to five slots fit in one landscape row, whose frame is only 27 high. The rotated title
    // has 24 of that, so the short form is used until a second row makes room for the full word.
    TituloBloco(b, std::string("rllTitulo") + banda, quantidade < 6 ? tituloCurto : titulo, "", frame);
  } else {
    Txt(b, std::string("rllTitulo") + banda, 0, 2, W, kTitulo, titulo, kTagTitulo, A::Esquerda, 6, true);
    y = 15;
  }
  Caixa(b, std::string("rli") + banda, X0, y, W - X0, frame);
  const double w = (W - X0) / porLinha;
  for (int c = 0; c < porLinha; ++c) {
    if (c > 0) LinhaV(b, std::string("rliColuna") + banda + std::to_string(c), X0 + c * w, y, frame);
    Txt(b, std::string("rllLegenda") + banda + std::to_string(c), X0 + c * w + 3, y + 1, w - 6, 8, legendas,
        kTagLegenda, A::Esquerda, kLegenda);
  }
  // Fills row by row: in the portrait slot 6 goes to the third column of the second row. The
  // callback gets the top left corner of its slot and the slot's width and adds its own labels
  // there.
  for (int i = 0; i < quantidade; ++i)
    slot(b, i, X0 + (i % porLinha) * w, y + 12 + passo * (i / porLinha), w);
  b.Altura = y + frame + (FPaisagem ? 1 : 2);
}

void TFormularioA4NFe::Imposto() {
  const TICMSTot& t = nfe().Total.ICMSTot;
  TRelBanda& b = Corpo("rlbImposto", 0);
  const double y = TituloBloco(b, "rllTituloImposto", "CÁLCULO", "DO IMPOSTO", 2 * H + 1);
  // The approximate taxes get a cell of their own only when they are above zero and the component
  // wants them in the normal place. The extra cell narrows the others, which is why there are two
  // sets of line positions.
  const bool tributos = t.vTotTrib > Currency() && D->ImprimeTributos == TpcnTributos::trbNormal;
  const double escala = (W - X0) / (FPaisagem ? 1 : 752.0);
  // Line positions of the first row: with the approximate taxes its cell starts at 460 (638 in
  // the landscape) and the three cells before it are 116 (152) wide; without, 144 (190) apart.
  std::vector<double> linhas;
  if (FPaisagem) {
    const double produtos = 790;
    if (tributos) linhas = {182, 334, 486, 638, produtos};
    else linhas = {produtos - 570, produtos - 380, produtos - 190, produtos};
    // The positions are right edges measured on a frame 1008 wide, scaled to the real width and
    // moved past the title strip. Without the taxes they are 220, 410, 600 and 790.
    for (double& l : linhas) l = X0 + l * (W - X0) / 1008.0;
  } else {
    const double produtos = 576;
    if (tributos) linhas = {112, 228, 344, 460, produtos};
    else linhas = {produtos - 432, produtos - 288, produtos - 144, produtos};
    // Measured on a frame 752 wide. Without the taxes the lines stand at 144, 288, 432 and 576
    // before scaling.
    for (double& l : linhas) l *= escala;
  }
  struct TC { const char* nome; const char* legenda; Currency v; };
  std::vector<TC> linha1 = {{"rllBaseICMS", "BASE DE CÁLCULO DO ICMS", t.vBC},
                            {"rllValorICMS", "VALOR DO ICMS", t.vICMS},
                            {"rllBaseICMSST", FPaisagem ? "BASE CÁLC. ICMS SUBSTITUIÇÃO" : "BASE CÁLC. ICMS SUBST.", t.vBCST},
                            {"rllValorICMSST", FPaisagem ? "VALOR DO ICMS SUBSTITUIÇÃO" : "VALOR DO ICMS SUBST.", t.vST}};
  if (tributos)
    linha1.push_back({"rllTotalTributos", FPaisagem ? "VALOR APROXIMADO DOS TRIBUTOS" : "VALOR APROX. DOS TRIBUTOS",
                      t.vTotTrib});
  linha1.push_back({"rllTotalProdutos", "VALOR TOTAL DOS PRODUTOS", t.vProd});
  double x = X0;
  for (std::size_t i = 0; i < linha1.size(); ++i) {
    // There is one line less than there are cells: the total of the products has no right edge in
    // the list and runs to W. The taxes therefore have to be added to the cells and to the line
    // positions together, or the columns no longer match.
    const double fim = i < linhas.size() ? linhas[i] : W;
    Celula(b, linha1[i].nome, x, y, fim - x, H, linha1[i].legenda, A::Direita).Texto = Dinheiro(linha1[i].v);
    x = fim;
  }
  const TC linha2[] = {{"rllValorFrete", "VALOR DO FRETE", t.vFrete},
                       {"rllValorSeguro", "VALOR DO SEGURO", t.vSeg},
                       {"rllDescontos", "DESCONTO", t.vDesc},
                       {"rllAcessorias", FPaisagem ? "OUTRAS DESPESAS ACESSÓRIAS" : "OUTRAS DESP. ACESS.", t.vOutro},
                       {"rllValorIPI", "VALOR DO IPI", t.vIPI},
                       {"rllTotalNF", "VALOR TOTAL DA NOTA", t.vNF}};
  const double w = std::floor((W - X0) / 6);
  for (int i = 0; i < 6; ++i) {
    const double xi = X0 + i * w;
    // The sixth cell takes the pixels lost by rounding the width down, so the row ends at W like
    // the one above.
    Celula(b, linha2[i].nome, xi, y + H, i == 5 ? W - xi : w, H, linha2[i].legenda, A::Direita).Texto =
        Dinheiro(linha2[i].v);
  }
  b.Altura = y + 2 * H + 2;
}

void TFormularioA4NFe::Transporte() {
  const TTransp& tr = nfe().Transp;
  TRelBanda& b = Corpo("rlbTransp", 0);
  // Volumes beyond the first, which has its line in the normal row. The title, the frames of that
  // row and the band each grow by 12 per extra volume; no volume counts as no extra.
  const int extras = std::max(0, tr.Vol.Count() - 1);
  const double y = TituloBloco(b, "rllTituloTransp", FPaisagem ? "TRANSPORTADOR" : "TRANSPORTADOR / VOLUMES TRANSPORTADOS",
                               FPaisagem ? "VOL. TRANSP." : "", 3 * H + 1 + kValorAlto * extras);
  Linha(b, y, {{"rllTransNome", "RAZÃO SOCIAL", 0.35}, {"rllTransModFrete", "FRETE POR CONTA", 0.18},
               {"rllTransCodigoANTT", "CÓDIGO ANTT", 0.11, A::Centro}, {"rllTransPlaca", "PLACA DO VEÍCULO", 0.11, A::Centro},
               {"rllTransUFPlaca", "UF", 0.05, A::Centro}, {"rllTransCNPJ", "CNPJ / CPF", 0.2, A::Centro}});
  Linha(b, y + H, {{"rllTransEndereco", "ENDEREÇO", 0.47}, {"rllTransCidade", "MUNICÍPIO", 0.28},
                   {"rllTransUF", "UF", 0.05, A::Centro}, {"rllTransIE", "INSCRIÇÃO ESTADUAL", 0.2, A::Centro}});
  std::vector<TRelRotulo*> volume;
  Linha(b, y + 2 * H, {{"rllTransQTDE", "QUANTIDADE", 0.1, A::Direita}, {"rllTransEspecie", "ESPÉCIE", 0.2},
                       {"rllTransMarca", "MARCA", 0.2}, {"rllTransNumeracao", "NUMERAÇÃO", 0.2},
                       {"rllTransPesoLiq", "PESO LÍQUIDO (Kg)", 0.15, A::Direita},
                       {"rllTransPesoBruto", "PESO BRUTO (Kg)", 0.15, A::Direita}},
        &volume);
  bool ok = false;
  const TpcnVersaoDF versao = VersaoDFDoNumero(ok, nfe().infNFe.Versao);
  Valor(b, "rllTransModFrete").Texto = DescricaoModalidadeFrete(tr.modFrete, versao);
  Valor(b, "rllTransNome").Texto = tr.Transporta.xNome;
  if (!FPaisagem || !Trim(tr.Transporta.CNPJCPF).empty())
    Valor(b, "rllTransCNPJ").Texto = MascararCNPJouCPF(tr.Transporta.CNPJCPF);
  Valor(b, "rllTransIE").Texto = tr.Transporta.IE;
  Valor(b, "rllTransEndereco").Texto = tr.Transporta.xEnder;
  Valor(b, "rllTransCidade").Texto = tr.Transporta.xMun;
  Valor(b, "rllTransUF").Texto = tr.Transporta.UF;
  Valor(b, "rllTransCodigoANTT").Texto = tr.veicTransp.RNTC;
  Valor(b, "rllTransPlaca").Texto = tr.veicTransp.placa;
  Valor(b, "rllTransUFPlaca").Texto = tr.veicTransp.UF;
  // The frames of the volume row grow by one value line per further volume.
  for (const auto& c : b.Controles())
    if (c->Topo == y + 2 * H && c->Nome.rfind("frm", 0) == 0) c->Altura += kValorAlto * extras;
  // Fills one line of the volume row. The labels come in the order in which the row's cells were
  // declared. An absent or zero quantity and zero weights print as blanks, so an unfilled field is
  // not shown as a measured 0.
  const auto preencher = [&](const TVolCollectionItem& v, const std::vector<TRelRotulo*>& r) {
    r[0]->Texto = v.qVol && *v.qVol > 0 ? std::to_string(*v.qVol) : std::string();
    r[1]->Texto = v.esp;
    r[2]->Texto = v.marca;
    r[3]->Texto = v.nVol;
    r[4]->Texto = v.pesoL > Currency() ? Peso(v.pesoL) : std::string();
    r[5]->Texto = v.pesoB > Currency() ? Peso(v.pesoB) : std::string();
  };
  if (tr.Vol.Count() > 0) preencher(tr.Vol[0], volume);
  for (int k = 1; k < tr.Vol.Count(); ++k) {
    std::vector<TRelRotulo*> copia;
    for (TRelRotulo* modelo : volume) {
      // A further volume reuses the six value labels of the first, moved down by one line height
      // per volume, while the frames are shared. The first volume's texts come along with the
      // copy, so preencher overwrites all six, blanks included.
      auto clone = modelo->Clonar();
      clone->Nome = modelo->Nome + std::to_string(k);
      clone->Topo = modelo->Topo + modelo->Altura * k;
      copia.push_back(static_cast<TRelRotulo*>(&b.Adicionar(std::move(clone))));
    }
    preencher(tr.Vol[static_cast<std::size_t>(k)], copia);
  }
  b.Altura = y + 3 * H + kValorAlto * extras + 2;
}

void TFormularioA4NFe::Faixas(TRelBanda& faixa, TRelBanda& aviso) {
  // Used for the banners of page 1 and again for their copies on later pages. The same control
  // names in both pairs are what lets Construir copy the notice texts from one to the other by
  // name.
  faixa.AutoAltura = aviso.AutoAltura = TRelAutoAltura::Fixa;
  faixa.Visivel = FStatus.FaixaVisivel;
  TRelRotulo& t = Txt(faixa, "RLLCanceladaDenegada", X0, 2, W - X0, 24, FStatus.Faixa, 0, A::Centro, 16, true);
  t.FonteEditavel().Cor = TRelCor::Vermelho();
  Txt(aviso, "rllContingencia", X0, 1, W - X0, 12, {}, 0, A::Centro, 8, true);
  Txt(aviso, "rllContingencia2", X0, 13, W - X0, 12, {}, 0, A::Centro, 7);
}

// ---- item grid -----------------------------------------------------------------------------

void TFormularioA4NFe::GeometriaItens() {
  const TNFe& n = nfe();
  // The component decides from the document's total discount whether the grid has a discount
  // column. Without it the quantity, unit value and total share its room, and the columns further
  // right stay where they are.
  FDesconto = D->ManterColunaDesconto(n.Total.ICMSTot.vDesc.ToDouble());
  const double cod = D->LarguraCodProd;
  FLinhaCodigo = X0 + cod + 2;
  FColunas.clear();
  FColunas.push_back({"rllCodigo", X0 + 1, cod, A::Centro});
  double xDescricao = FLinhaCodigo + 2;
  if (FPaisagem && D->ExibeEAN()) {
    // The EAN column takes 70 pixels out of the description's share, which then starts 72 further
    // right. The columns from the NCM on are anchored at the right edge and do not move.
    FColunas.push_back({"rllEAN", FLinhaCodigo + 2, 70, A::Centro});
    xDescricao = FLinhaCodigo + 74;
  }
  if (FPaisagem) {
    // The right part of the landscape grid, positions inside it.
    const double base = W - 642;
    // The right part is 642 wide: its last column starts at 614 and takes 28. The same edge is the
    // cut that Alargar uses, so on page 2 everything from the NCM line on moves as a block and the
    // room gained goes to the description.
    FLinhaNCM = base;
    FCorteItens = base;
    struct TP { const char* n; double x, w; A a; };
    std::vector<TP> direita = {{"rllNCM", 0, 50, A::Centro},   {"rllCST", 50, 26, A::Centro},
                               {"rllCFOP", 76, 28, A::Centro}, {"rllUnidade", 104, 24, A::Centro}};
    if (FDesconto) {
      direita.push_back({"rllQuantidade", 128, 51, A::Direita});
      direita.push_back({"rllValorUnitario", 182, 62, A::Direita});
      direita.push_back({"rllValorTotal", 247, 43, A::Direita});
      direita.push_back({"rllDesconto", 292, 48, A::Direita});
    } else {
      // Three equal columns with gaps of 4 in the 212 pixels up to the tax bases: trunc(200 / 3) =
      // 66, so they start at 128, 198 and 268. The last one takes the remaining 72.
      const double w = std::trunc((340 - 128 - 12) / 3.0);
      direita.push_back({"rllQuantidade", 128, w, A::Direita});
      direita.push_back({"rllValorUnitario", 128 + w + 4, w, A::Direita});
      direita.push_back({"rllValorTotal", 128 + 2 * w + 8, 340 - (128 + 2 * w + 8), A::Direita});
    }
    const TP resto[] = {{"rllBaseICMS", 340, 52, A::Direita}, {"rllValorICMS", 392, 48, A::Direita},
                        {"rllBaseICMSST", 440, 52, A::Direita}, {"rllValorICMSST", 492, 48, A::Direita},
                        {"rllValorIPI", 540, 46, A::Direita},  {"rllAliqICMS", 586, 28, A::Direita},
                        {"rllAliqIPI", 614, 28, A::Direita}};
    direita.insert(direita.end(), std::begin(resto), std::end(resto));
    FColunas.push_back({"rlmDescricao", xDescricao, FLinhaNCM - xDescricao - 24, A::Esquerda});
    // The table holds the distance from one dividing line to the next; the text keeps 1 pixel
    // clear of the line on each side.
    for (const TP& p : direita) FColunas.push_back({p.n, base + p.x + 1, p.w - 2, p.a});
    return;
  }
  // Portrait: the right part is anchored at the right edge; the discount column ends 200 before it.
  const double fimDesconto = W - 200;
  const double q0 = fimDesconto - 194;
  // Counting from the right edge, 200 pixels hold the tax columns, 194 the quantity to the
  // discount and 122 the NCM to the unit. With W at 752 the discount ends at 552, the quantity
  // starts at 358 and the NCM at 236. What remains on the left belongs to code and description.
  FLinhaNCM = q0 - 122;
  FCorteItens = FLinhaNCM;
  FColunas.push_back({"rlmDescricao", xDescricao, FLinhaNCM - xDescricao - 24, A::Esquerda});
  FColunas.push_back({"rllNCM", FLinhaNCM + 1, 44, A::Centro});
  FColunas.push_back({"rllCST", FLinhaNCM + 47, 22, A::Centro});
  FColunas.push_back({"rllCFOP", FLinhaNCM + 71, 26, A::Centro});
  FColunas.push_back({"rllUnidade", FLinhaNCM + 99, 22, A::Centro});
  if (FDesconto) {
    FColunas.push_back({"rllQuantidade", q0 + 1, 45, A::Direita});
    FColunas.push_back({"rllValorUnitario", fimDesconto - 147, 48, A::Direita});
    FColunas.push_back({"rllValorTotal", fimDesconto - 96, 50, A::Direita});
    FColunas.push_back({"rllDesconto", fimDesconto - 44, 42, A::Direita});
  } else {
    // Here trunc((194 - 12) / 3) = 60, so the columns start 1, 64 and 128 after q0, and the total
    // takes the last 64 pixels before the margin of 2.
    const double w = std::trunc((fimDesconto - q0 - 12) / 3);
    FColunas.push_back({"rllQuantidade", q0 + 1, w, A::Direita});
    FColunas.push_back({"rllValorUnitario", q0 + w + 4, w, A::Direita});
    FColunas.push_back({"rllValorTotal", q0 + 2 * w + 8, fimDesconto - (q0 + 2 * w + 8) - 2, A::Direita});
  }
  FColunas.push_back({"rllBaseICMS", fimDesconto + 1, 48, A::Direita});
  FColunas.push_back({"rllValorICMS", fimDesconto + 51, 43, A::Direita});
  FColunas.push_back({"rllValorIPI", fimDesconto + 96, 43, A::Direita});
  FColunas.push_back({"rllAliqICMS", fimDesconto + 141, 28, A::Direita});
  FColunas.push_back({"rllAliqIPI", fimDesconto + 171, 28, A::Direita});
}

void TFormularioA4NFe::CabecalhoItens(TRelBanda& b, bool continuacao) {
  // Sets its own fixed height, whatever height the band was created with, so the page 1 heading
  // and its continuation copy come out alike.
  b.AutoAltura = TRelAutoAltura::Fixa;
  b.Altura = FPaisagem ? 35 : 44;
  const double topo = FPaisagem ? 0 : 12;
  if (!FPaisagem) {
    Txt(b, "rlsTituloItens", 0, 0, W, kTitulo,
        continuacao ? "CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS" : "DADOS DO PRODUTO / SERVIÇOS", kTagTitulo,
        A::Esquerda, 6, true);
  } else {
    TRelRotulo& r = Txt(b, "rlsTituloItens", 0, 1, kFaixaTitulo, 32,
                        continuacao ? "CONT. DADOS DOS PRODUTOS" : "DADOS DOS PRODUTOS", kTagTitulo, A::Centro, 4, true);
    r.Rotacao = 90;
    // The continuation title is longer than the band is high: centred, it ran up over the
    // issuer's IE at the foot of the block above. It ends at the band's top and runs down the
    // strip beside the items, which holds nothing else.
    if (continuacao) r.Alinhamento = A::Direita;
  }
  const double altura = b.Altura - topo - 2;
  Caixa(b, "rliCabecalhoItens", X0, topo, W - X0, altura);
  const bool simples = nfe().Emit.CRT == TpcnCRT::crtSimplesNacional || nfe().Emit.CRT == TpcnCRT::crtMEI;
  const auto titulo = [&](const TColuna& c, std::string t1, std::string t2 = {}, double tamanho = kLegenda) {
    // A single line stands at the middle of the heading and two lines start higher: in the
    // portrait at 12, or at 6 and 15, below the frame's top. The lower frame of the landscape uses
    // 14, or 3 and 12.
    const double y1 = t2.empty() ? topo + (FPaisagem ? 8 : 6) + 6 : topo + (FPaisagem ? 3 : 6);
    Txt(b, std::string("cab") + c.Nome, c.X, y1, c.Largura, 8, std::move(t1), kTagLegenda, A::Centro, tamanho);
    if (!t2.empty())
      Txt(b, std::string("cab2") + c.Nome, c.X, y1 + 9, c.Largura, 8, std::move(t2), kTagLegenda, A::Centro, tamanho);
  };
  for (const TColuna& c : FColunas) {
    const std::string n = c.Nome;
    // The two rate columns share one heading: their line starts under it.
    const double inicioDaLinha = n == "rllAliqIPI" ? topo + (FPaisagem ? 3 : 6) + 9 : topo;
    // The first column starts 1 pixel after the frame and needs no line, as the frame itself
    // closes it. The item rows use the same test, so heading and rows have the same lines.
    if (c.X > X0 + 2) LinhaV(b, "lin" + n, c.X - 1, inicioDaLinha, topo + altura - inicioDaLinha);
    if (n == "rllCodigo") {
      const std::string t = c.Largura < 114 ? "CÓDIGO DO PROD. / SERV." : "CÓDIGO DO PRODUTO / SERVIÇO";
      if (c.Largura <= 90) {
        // Narrow columns break the title before the slash: "CÓDIGO DO PROD. / SERV." prints as
        // "CÓDIGO DO PROD." over "/ SERV.". Columns up to 90 wide always have the short wording
        // here, because that one is chosen below 114.
        const auto corte = t.find(" / ");
        titulo(c, t.substr(0, corte), t.substr(corte + 1));
      } else {
        titulo(c, t);
      }
    } else if (n == "rllEAN") titulo(c, "EAN");
    else if (n == "rlmDescricao") {
      const double w = FLinhaNCM - c.X - 3;
      const std::string t = w < 73 ? "DESCR. PROD. / SERV." : "DESCRIÇÃO DO PRODUTO / SERVIÇO";
      Txt(b, "cabrlmDescricao", c.X, topo + 12, w, 8, t, kTagLegenda, A::Centro, kLegenda);
    } else if (n == "rllNCM") titulo(c, "NCM / SH");
    else if (n == "rllCST") {
      // Issuers under the Simples regimes use CSOSN codes, so the heading names both. The two-line
      // title gets a smaller font in the landscape, whose column is only 24 wide.
      if (simples) titulo(c, "CSOSN", "/ CST", FPaisagem ? 4 : kLegenda);
      else titulo(c, "CST", {}, FPaisagem ? 5 : kLegenda);
    } else if (n == "rllCFOP") titulo(c, "CFOP");
    else if (n == "rllUnidade") titulo(c, "UNID.");
    else if (n == "rllQuantidade") titulo(c, c.Largura < 48 ? "QUANT." : "QUANTIDADE");
    else if (n == "rllValorUnitario") {
      if (c.Largura < 62) titulo(c, "VALOR", "UNITÁRIO");
      else titulo(c, "VALOR UNITÁRIO");
    } else if (n == "rllValorTotal") {
      // With the net total on, the landscape rows put the discount in the total column and the net
      // value in the discount column. The headings of the two columns change in step with the
      // row's print hook, and a change to one needs the other.
      const bool liquido = FPaisagem && D->ImprimeTotalLiquido;
      if (liquido) titulo(c, "VALOR", "DESCONTO");
      else if (c.Largura < 53) titulo(c, "VALOR", "TOTAL");
      else titulo(c, "VALOR TOTAL");
    } else if (n == "rllDesconto") {
      if (FPaisagem) titulo(c, D->ImprimeDescPorPercentual ? "PERC.(%)" : "VALOR", D->ImprimeTotalLiquido ? "LÍQUIDO" : "DESCONTO");
      else titulo(c, "DESCONTO");
    } else if (n == "rllBaseICMS") titulo(c, "BASE", "CÁLC. ICMS");
    else if (n == "rllValorICMS") titulo(c, "VALOR", "I.C.M.S.");
    else if (n == "rllBaseICMSST") titulo(c, "BASE CALC", "ICMS S.T.");
    else if (n == "rllValorICMSST") titulo(c, "VALOR", "ICMS S.T.");
    else if (n == "rllValorIPI") titulo(c, "VALOR", "I.P.I.");
    else if (n == "rllAliqICMS") {
      titulo(c, "ALÍQUOTAS", "ICMS");
      // Centred over both rate columns (the IPI one ends at the grid's right edge).
      TRelControle& aliquotas = *b.Controle("cabrllAliqICMS");
      aliquotas.Largura = W - c.X;
    } else if (n == "rllAliqIPI") {
      Txt(b, "cab2rllAliqIPI", c.X, topo + (FPaisagem ? 3 : 6) + 9, c.Largura, 8, "IPI", kTagLegenda, A::Centro,
          kLegenda);
    }
  }
}

void TFormularioA4NFe::Itens() {
  TRelGrupo& g = RLNFe->NovoSubGrupo("subItens");
  // Ties the group to the items of the document: both bands below print once per item, with
  // FNumItem set to its index, the row first and its additional information after it.
  PercorrerRegistros(g, nfe().Det.Count(), FNumItem);
  TRelBanda& b = g.NovaBandaDetalhe("rlbItens", FAlturaItem);
  b.AutoAltura = TRelAutoAltura::Expandir;
  b.Bordas.Esquerda = b.Bordas.Direita = true;
  // Created before the lines and texts so that the shading lies behind them. It is hidden until
  // the print hook turns it on for a row.
  TRelDesenho& fundo = Caixa(b, "FundoItem", X0, 0, W - X0, FAlturaItem);
  fundo.Espessura = 0;
  fundo.CorFundo = fpCorDestaqueProdutos;
  fundo.Visivel = false;
  // The size is set here because AplicarFontes leaves the two item bands out. Courier New sets
  // wider than the other families, so it gets a point less.
  const double tamanho = D->Fonte().Nome == TNomeFonte::nfCourierNew ? 6 : 7;
  std::vector<TRelDesenho*> linhas;
  std::vector<TRelRotulo*> campos;
  TRelMemo* descricao = nullptr;
  for (const TColuna& c : FColunas) {
    if (c.X > X0 + 2) linhas.push_back(&LinhaV(b, std::string("lin") + c.Nome, c.X - 1, 0, FAlturaItem));
    if (std::string_view(c.Nome) == "rlmDescricao") {
      descricao = &Mem(b, c.Nome, c.X, 1, c.Largura, FAlturaItem - 2, kTagItem);
      descricao->FonteEditavel().Tamanho = tamanho;
      // Keeps campos in step with FColunas, index by index. The description is a memo with its own
      // pointer, and the hook skips the empty place.
      campos.push_back(nullptr);
      continue;
    }
    TRelRotulo& r = Txt(b, c.Nome, c.X, 1, c.Largura, FAlturaItem - 2, {}, kTagItem, c.Alinhamento, tamanho);
    campos.push_back(&r);
  }
  TRelBanda& inf = g.NovaBandaDetalhe("RLBandInfAd", 0);
  inf.AutoAltura = TRelAutoAltura::Ajustar;
  inf.Bordas.Esquerda = inf.Bordas.Direita = true;
  TRelMemo& infAd = Mem(inf, "RLMemoInfAd", X0 + 2, 0, W - X0 - 4, 10, kTagItem);
  infAd.FonteEditavel().Tamanho = tamanho;
  infAd.Alinhar = TRelAlinhar::Topo;

  // Fills the row for the item at FNumItem just before it prints. AlturaDoPrimeiroItem also calls
  // it to measure, without printing, so it may run twice for the first item and has to depend on
  // nothing but the index and the settings.
  b.AntesDeImprimir = [this, campos, linhas, descricao, &fundo, &infAd, &inf](TRelBanda& banda, bool&) {
    const TNFe& n = nfe();
    const TDetCollectionItem& det = n.Det[static_cast<std::size_t>(FNumItem)];
    const TProd& p = det.Prod;
    const TICMS& icms = det.Imposto.ICMS;
    const std::string quebra = D->CaractereQuebraDeLinha();
    std::string adicional = SubstituirTudo(Trim(det.infAdProd), quebra, "\r\n");
    // Decided anew for each item: the band under the row shows only when this item has additional
    // text and the component asks for it separately.
    inf.Visivel = !adicional.empty() && D->ExibeInforAdicProduto == TinfAdcProd::infSeparadamente;
    infAd.Texto = std::move(adicional);
    descricao->Texto = D->ManterXProd(n, FNumItem);
    std::string un, qt, vu;
    // Commercial and taxable unit both print only when they differ; with equal units the
    // commercial values alone are shown.
    const bool duas = D->ImprimeValor == TImprimirUnidQtdeValor::iuComercialETributavel && p.uCom != p.uTrib;
    if (D->ImprimeValor == TImprimirUnidQtdeValor::iuTributavel) {
      un = p.uTrib, qt = D->FormatarQuantidade(p.qTrib.ToDouble()), vu = D->FormatarValorUnitario(p.vUnTrib);
    } else if (duas) {
      un = D->ManterUnidades(p.uCom, p.uTrib);
      qt = D->ManterQuantidades(p.qCom.ToDouble(), p.qTrib.ToDouble());
      vu = D->ManterValoresUnitarios(p.vUnCom, p.vUnTrib);
    } else {
      un = p.uCom, qt = D->FormatarQuantidade(p.qCom.ToDouble()), vu = D->FormatarValorUnitario(p.vUnCom);
    }
    std::string total = Dinheiro(p.vProd), desconto = Dinheiro(p.vDesc);
    std::string cst = CodigoOrigemMercadoria(icms.orig) + D->ManterCst(n.Emit.CRT, icms.CSOSN, icms.CST);
    std::string codigo = D->ManterCodigo(p.cEAN, p.cProd);
    if (FPaisagem) {
      codigo = p.cProd;
      const double d = D->ManterVDesc(p.vDesc, p.vUnCom, p.qCom.ToDouble());
      // The landscape takes the discount from ManterVDesc. With the net total on, a product of
      // 100.00 with a discount of 10.00 prints 10.00 in the total column and 90.00 in the discount
      // column, under headings changed to match.
      if (D->ImprimeTotalLiquido) {
        total = FormatarDinheiro(d);
        desconto = FormatarDinheiro(p.vProd.ToDouble() - d);
      } else {
        desconto = FormatarDinheiro(d);
      }
    } else if (!det.Imposto.ISSQN.cListServ.empty()) {
      // In the portrait an item with a service list code is taxed by ISSQN, so it shows no ICMS
      // situation code.
      cst.clear();
    }
    for (std::size_t i = 0; i < FColunas.size(); ++i) {
      TRelRotulo* r = campos[i];
      if (r == nullptr) continue;
      const std::string_view c = FColunas[i].Nome;
      std::string t;
      if (c == "rllCodigo") t = codigo;
      else if (c == "rllEAN") t = p.cEAN;
      else if (c == "rllNCM") t = p.NCM;
      else if (c == "rllCST") t = cst;
      else if (c == "rllCFOP") t = p.CFOP;
      else if (c == "rllUnidade") t = un;
      else if (c == "rllQuantidade") t = qt;
      else if (c == "rllValorUnitario") t = vu;
      else if (c == "rllValorTotal") t = total;
      else if (c == "rllDesconto") t = desconto;
      else if (c == "rllBaseICMS") t = Dinheiro(icms.vBC);
      else if (c == "rllValorICMS") t = Dinheiro(icms.vICMS);
      else if (c == "rllBaseICMSST") t = Dinheiro(icms.vBCST);
      else if (c == "rllValorICMSST") t = Dinheiro(icms.vICMSST);
      else if (c == "rllValorIPI") t = Dinheiro(det.Imposto.IPI.vIPI);
      else if (c == "rllAliqICMS") t = Dinheiro(icms.pICMS);
      else if (c == "rllAliqIPI") t = Dinheiro(det.Imposto.IPI.pIPI);
      r->Texto = std::move(t);
      r->Altura = duas ? 2 * (FAlturaItem - 2) : FAlturaItem - 2;
    }
    // Two-line unit, quantity and unit value are memos' work: print them as one line each.
    if (duas)
      for (TRelRotulo* r : campos)
        if (r != nullptr) r->Texto = SubstituirTudo(r->Texto, "\r\n", " ");
    // The description is the one field that wraps, so it decides the row's height. With a least
    // height of 12, a description needing 27 gives a row of 28. The dividing lines and the shading
    // are then stretched to the same height, or the grid would show gaps beside long descriptions.
    const double altura = std::max(FAlturaItem, descricao->AlturaNatural(descricao->Largura, banda.Relatorio().Medidor()) + 1);
    banda.Altura = altura;
    for (TRelDesenho* l : linhas) l->Altura = altura;
    fundo.Altura = altura;
    // The index counts from zero, so the second, fourth and further even rows are shaded.
    fundo.Visivel = D->AlternaCoresProdutos && FNumItem % 2 == 1;
  };
}

// A heading with no item under it wastes the end of page 1 and says nothing: when the banners,
// the heading and the first item do not fit together in what is left of the page, they start
// the next one together.
void TFormularioA4NFe::ManterComOPrimeiroItem(TRelBanda& faixa, TRelBanda& aviso, TRelBanda& cab) {
  // The three bands share this hook, because a hidden banner may leave it to the next band to be
  // the first that prints. A document without items skips the check and its heading prints where
  // it falls.
  const auto conferir = [this, &faixa, &aviso, &cab](TRelBanda& banda, bool&) {
    if (FInicioDosItensConferido || nfe().Det.Count() == 0) return;
    FInicioDosItensConferido = true;
    TRelatorio& r = banda.Relatorio();
    double altura = AlturaDoPrimeiroItem(r);
    bool aPartirDesta = false;
    for (TRelBanda* b : {&faixa, &aviso, &cab}) {
      // Counts from the band about to print onwards; those before it are either hidden or already
      // on the page.
      aPartirDesta = aPartirDesta || b == &banda;
      if (aPartirDesta && b->Visivel) altura += b->AlturaParaImprimir(r.Medidor());
    }
    // The heading has not printed yet when the page is broken here, so FItensIniciados is still
    // false and the continuation heading stays off the new page. Otherwise the heading would
    // appear twice, one under the other.
    if (altura > r.EspacoRestante()) r.NovaPagina();
  };
  faixa.AntesDeImprimir = aviso.AntesDeImprimir = conferir;
  cab.AntesDeImprimir = conferir;
}

double TFormularioA4NFe::AlturaDoPrimeiroItem(TRelatorio& rel) {
  TRelBanda& linha = *rel.Banda("rlbItens");
  TRelBanda& adicional = *rel.Banda("RLBandInfAd");
  // Measures the first item by filling the real row and asking for its height, so long
  // descriptions and the additional information count. The current index is saved and restored
  // because the record loop owns it. It needs at least one item, which the caller checks.
  const int atual = FNumItem;
  FNumItem = 0;
  bool imprimir = true;
  linha.AntesDeImprimir(linha, imprimir);  // fills the row as it will print
  double altura = linha.AlturaParaImprimir(rel.Medidor());
  if (adicional.Visivel) altura += adicional.AlturaParaImprimir(rel.Medidor());
  FNumItem = atual;
  return altura;
}

void TFormularioA4NFe::Continuacao() {
  TRelBanda& b = RLNFe->NovaBandaDetalhe("rlbContinuacaoInformacoesComplementares", 0);
  b.AutoAltura = TRelAutoAltura::Fixa;
  Txt(b, "rllContinuacao", X0 + 3, 3, W - X0 - 6, 10, "CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES", kTagTitulo,
      A::Esquerda, 6, true);
  TRelMemo& m = Mem(b, "rlmContinuacaoDadosAdicionais", X0 + 3, 14, W - X0 - 6, 10, kTagInfCpl);
  m.FonteEditavel().Tamanho = D->Fonte().TamanhoFonteInformacoesComplementares;
  LinhaH(b, "rliContinuacaoTopo", X0, 1, W - X0);
  TRelDesenho& base = LinhaH(b, "rliContinuacaoBase", X0, 0, W - X0);
  TRelDesenho& esquerda = LinhaV(b, "rliContinuacaoEsquerda", X0, 1, 0);
  TRelDesenho& direita = LinhaV(b, "rliContinuacaoDireita", W, 1, 0);
  b.AntesDeImprimir = [this, &m, &base, &esquerda, &direita](TRelBanda& banda, bool&) {
    TRelatorio& r = banda.Relatorio();
    // The frame around the text: the bottom line 2 below the memo.
    m.Altura = m.AlturaNatural(m.Largura, r.Medidor());
    base.Topo = m.Topo + m.Altura + 2;
    esquerda.Altura = direita.Altura = base.Topo - 1;
    banda.Altura = base.Topo + 2;
    // When the items end on page 1 the continuation still goes to the next page, unless the
    // component allows it on the first.
    if (r.PaginaAtual() == 1 && !D->ImprimeContinuacaoDadosAdicionaisPrimeiraPagina) r.NovaPagina();
  };
}

// ---- footers -------------------------------------------------------------------------------

void TFormularioA4NFe::ISSQN(TRelatorio& rel) {
  const TISSQNtot& t = nfe().Total.ISSQNtot;
  TRelBanda& b = rel.NovaBandaRodapePagina("rlbISSQN", 0);
  b.AutoAltura = TRelAutoAltura::Fixa;
  const double y = TituloBloco(b, "rllTituloISSQN", "ISSQN", "", H);
  Linha(b, y, {{"rllISSQNInscricao", "INSCRIÇÃO MUNICIPAL", 0.25},
               {"rllISSQNValorServicos", "VALOR TOTAL DOS SERVIÇOS", 0.25, A::Direita},
               {"rllISSQNBaseCalculo", "BASE DE CÁLCULO DO ISSQN", 0.25, A::Direita},
               {"rllISSQNValorISSQN", "VALOR DO ISSQN", 0.25, A::Direita}});
  if (!FPaisagem) b.Controle<TRelRotulo>("rllTituloISSQN")->Texto = "CÁLCULO DO ISSQN";
  b.Altura = y + H + 2;
  Valor(b, "rllISSQNInscricao").Texto = nfe().Emit.IM;
  Valor(b, "rllISSQNValorServicos").Texto = Dinheiro(t.vServ);
  Valor(b, "rllISSQNBaseCalculo").Texto = Dinheiro(t.vBC);
  Valor(b, "rllISSQNValorISSQN").Texto = Dinheiro(t.vISS);
  // Shown on request, or when there are service amounts and the issuer has a municipal
  // registration; amounts without the registration do not bring the block up.
  b.Visivel = D->ExibeDadosISSQN || (t.vServ + t.vBC + t.vISS > Currency() && !nfe().Emit.IM.empty());
  b.AntesDeImprimir = [](TRelBanda& banda, bool& imprimir) { imprimir = banda.Relatorio().PaginaAtual() == 1; };
  // After page 1 the band is switched off as a whole, beyond the refusal in the hook above, so
  // that it reserves no room at the foot of later pages and the items can use it.
  b.AposImprimir = [](TRelBanda& banda) { banda.Visivel = false; };
}

void TFormularioA4NFe::DadosAdicionais(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaRodapePagina("rlbDadosAdicionais", 0);
  b.AutoAltura = TRelAutoAltura::Fixa;
  // The landscape page is wider and shorter: its box holds about the portrait box's text in
  // fewer, longer lines, and leaves the height to the items.
  const double frame = AlturaDadosAdicionais();
  const double y = TituloBloco(b, "rllTituloDadosAdicionais", "DADOS", "ADICIONAIS", frame);
  const double x1 = X0, w1 = FPaisagem ? std::floor((W - X0) * 0.72) : 462;
  Caixa(b, "rliDadosAdicionais1", x1, y, w1, frame);
  Txt(b, "rllInfComplementares", x1 + 3, y + 1, w1 - 6, 8, "INFORMAÇÕES COMPLEMENTARES", kTagLegenda, A::Esquerda,
      kLegenda);
  TRelMemo& box = Mem(b, "rlmDadosAdicionais", x1 + 2, y + 10, w1 - 4, frame - 12, kTagInfCpl);
  // The box keeps its drawn size; PrepararRelatorio compares the text against it at the start of
  // the report and sends the overflow to the continuation, or lets the box grow when the component
  // asks for that.
  box.AutoAltura = false;
  box.FonteEditavel().Tamanho = D->Fonte().TamanhoFonteInformacoesComplementares;
  Caixa(b, "rliDadosAdicionais2", x1 + w1 + 2, y, W - x1 - w1 - 2, frame);
  Txt(b, "rllReservadoFisco", x1 + w1 + 5, y + 1, 200, 8, "RESERVADO AO FISCO", kTagLegenda, A::Esquerda, kLegenda);
  Mem(b, "rlmDadosFisco", x1 + w1 + 4, y + 10, W - x1 - w1 - 8, frame - 12, kTagInfCpl).Texto = nfe().procNFe.xMsg;
  // Under the boxes: the print time and user at the left, the environment's warning in the
  // middle, the system at the right; placed when the report starts (LinhasDoRodape).
  TRelRotulo& homologacao = Txt(b, "rllHomologacao", x1, y + frame + 2, W - x1, 12,
                                "AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL", 0, A::Centro, 8, true);
  homologacao.Visivel = nfe().Ide.tpAmb == TpcnTipoAmbiente::taHomologacao;
  if (FStatus.NaoProtocolada) {
    // Takes the place of the homologation text and shows whatever the environment is, as an unsent
    // production document has no fiscal value either.
    homologacao.Texto = "NF-e NÃO PROTOCOLADA NA SEFAZ - SEM VALOR FISCAL";
    homologacao.Visivel = true;
  }
  Txt(b, "rllUsuario", x1, y + frame + 4, W - x1, 10, {}, 0, A::Esquerda, 6).Visivel = !D->Usuario.empty();
  Txt(b, "rllSistema", x1, y + frame + 4, W - x1, 10, D->Sistema, 0, A::Direita, 6).Visivel = !D->Sistema.empty();
  b.Altura = y + frame + 2;
  b.AntesDeImprimir = [](TRelBanda& banda, bool& imprimir) {
    TRelatorio& r = banda.Relatorio();
    imprimir = r.PaginaAtual() == 1;
    if (!imprimir) return;
    // The watermark halfway between the item heading and this band.
    TRelImagem& marca = r.MarcaDagua();
    if (marca.Figura) {
      const TRelBanda* cab = r.Banda("rlbCabecalhoItens");
      double rodapes = 0;
      for (const char* nome : {"rlbISSQN", "rlbDadosAdicionais"})
        if (const TRelBanda* f = r.Banda(nome); f != nullptr && f->Visivel) rodapes += f->AlturaParaImprimir(r.Medidor());
      const double topoRodape = MmParaPixels(r.AlturaPaginaMm - r.MargemInferior) - rodapes;
      const double topoCab = cab->TopoNaPagina();
      // Topo counts from the top margin, the band positions from the top of the page, hence the
      // subtraction. With a margin of 40, the heading at 440, the footers at 1040 and an image 200
      // high, the result is 400 + 300 - 100 = 600.
      marca.Topo = std::trunc(topoCab - MmParaPixels(r.MargemSuperior)) + std::trunc((topoRodape - topoCab) / 2) -
                   std::trunc(marca.Altura / 2);
    }
  };
  b.AposImprimir = [](TRelBanda& banda) { banda.Visivel = false; };
}

// ---- fonts ---------------------------------------------------------------------------------

void TFormularioA4NFe::AplicarFontes(TRelatorio& rel) {
  const TFonte& f = D->Fonte();
  const bool courier = f.Nome == TNomeFonte::nfCourierNew;
  const std::string familia = courier ? "Courier New" : f.Nome == TNomeFonte::nfArial ? "Arial" : "Times New Roman";
  const int tagDado = TagDado();
  std::vector<TRelBanda*> bandas;
  // The item bands are left out because their fonts were set when they were built and their
  // heights follow from them.
  for (TRelBanda* b : rel.Bandas())
    if (b->Nome != "rlbItens" && b->Nome != "RLBandInfAd") bandas.push_back(b);
  const auto cada = [&](const std::function<void(TRelControle&)>& fn) {
    for (TRelBanda* b : bandas)
      for (const auto& c : b->Controles()) fn(*c);
  };
  cada([&](TRelControle& c) {
    if (c.Nome == "rlmEmitente") c.FonteEditavel().Tamanho = f.TamanhoFonteRazaoSocial;
    // The landscape treats the issuer's address as a data field too, so it gets the size and
    // weight of the data fields here; the final size of rlmEndereco is set after the loop.
    const bool dado = c.Tag == tagDado || (FPaisagem && c.Tag == kTagEndereco);
    if (dado) {
      TRelFonte& fo = c.FonteEditavel();
      fo.Italico = fo.Sublinhado = false;
      fo.Negrito = f.Negrito;
      fo.Tamanho = f.TamanhoFonteDemaisCampos + (FPaisagem ? 1 : 0);
    }
    if (c.Tag == kTagInfCpl) c.FonteEditavel().Tamanho = f.TamanhoFonteInformacoesComplementares;
    if (courier) {
      c.FonteEditavel().Nome = familia;
      // Courier New sets the same text wider, so most texts lose a point. Block titles and
      // captions have tags of their own and keep their size.
      if (c.Tag == 0 || c.Tag == kTagDado || c.Tag == kTagPortal || (FPaisagem && c.Tag == kTagEndereco))
        c.FonteEditavel().Tamanho -= 1;
    } else if (c.Tag != kTagInfCpl) {
      c.FonteEditavel().Nome = familia;
      if (c.Tag == kTagEndereco) c.FonteEditavel().Tamanho -= 1;
    }
    // Set when a PDF is written. Left-aligned data labels become narrower by that amount, but not
    // below 1; centred and right-aligned ones keep their width, since shrinking it would shift the
    // text.
    if (dado && fpAuxDiferencaPDF != 0) {
      if (auto* r = dynamic_cast<TRelRotulo*>(&c); r != nullptr && r->Alinhamento == A::Esquerda)
        r->Largura = std::max(1.0, r->Largura - fpAuxDiferencaPDF);
    }
  });
  TRelBanda* emitente = rel.Banda("rlbEmitente");
  if (courier) {
    TRelControle* numero = emitente->Controle("rllNumNF1");
    // The number is the largest text in its box and would not have the room in Courier New, so it
    // shrinks further than the rest and moves down by 1 to stay level.
    numero->FonteEditavel().Tamanho -= FPaisagem ? 2 : 3;
    numero->Topo += 1;
    if (!FPaisagem) emitente->Controle("rllChave")->FonteEditavel().Tamanho -= 1;
  }
  // Comes after the general rules so that it overrides them for the address: the component's size
  // when one is set, otherwise 7.
  emitente->Controle("rlmEndereco")->FonteEditavel().Tamanho =
      f.TamanhoFonteEndereco > 0 ? f.TamanhoFonteEndereco : 7;
}

// ---- page 2 of the landscape ---------------------------------------------------------------

// The stub's room goes to the header, banners, item heading and rows and the continuation: what
// lies right of each band's cut moves, what spans it widens.
void TFormularioA4NFe::Alargar(TRelatorio& rel) {
  FAlargado = true;
  const double delta = FRecuoCanhoto;
  // The margin on the stub's side goes back to what it was before Construir widened it. W keeps
  // the width of page 1, so the bands listed for widening are adjusted control by control below.
  if (FCanhotoADireita) rel.MargemDireita -= PixelsParaMm(delta);
  else rel.MargemEsquerda -= PixelsParaMm(delta);
  for (const char* nome : {"pnlCanhoto", "pnlDivisao"})
    if (TRelControle* c = rel.Fundo().Controle(nome)) c->Visivel = false;
  // The page is wider by delta, so its centre moves by half of that.
  rel.MarcaDagua().Esquerda += delta / 2;
  for (TRelBanda* b : FAlargaveis) {
    // The header's key area widens from its left edge and its contents move by half, so they
    // stay centred; the grid's right part moves whole.
    const bool emitente = b->Nome == "rlbEmitente";
    const double corte = emitente ? FCorteEmitente : FCorteItens;
    // In the grid the NCM line stands exactly on the cut and has to move, hence "at or beyond"; in
    // the header the frames standing on the cut must stay and widen, hence "beyond" alone. A
    // control left of the cut whose right edge passes it, such as the frame of the heading, grows
    // by the whole delta.
    for (const auto& c : b->Controles()) {
      // The description ends 24 before the cut and its heading 3 before it, so neither spans it
      // and the general rule would leave both as they are. They are named because the grid's gain
      // in width is meant for them.
      if (c->Nome == "rlmDescricao" || c->Nome == "cabrlmDescricao") c->Largura += delta;
      else if (emitente ? c->Esquerda > corte : c->Esquerda >= corte) c->Esquerda += emitente ? delta / 2 : delta;
      else if (c->Esquerda + c->Largura > corte) c->Largura += delta;
    }
  }
}

// ---- building --------------------------------------------------------------------------------

void TFormularioA4NFe::PrepararRelatorio(TRelatorio& rel) {
  // Runs when the report starts, after the fonts are final, which the measuring below depends on.
  // Resetting the per-run state here makes each start of the report begin at the first item.
  rel.AntesDeImprimir = [this](TRelatorio& r, bool&) {
    FNumItem = 0;
    FItensIniciados = false;
    FInicioDosItensConferido = false;
    // The additional data: the whole text in the box when it fits (or the band grows with it);
    // else the box keeps the longest prefix ending before a blank or line break that fits and
    // the rest continues after the items.
    const std::string texto = D->ManterInformacoesDadosAdicionais(nfe());
    TRelBanda& rodape = *r.Banda("rlbDadosAdicionais");
    TRelMemo& box = *rodape.Controle<TRelMemo>("rlmDadosAdicionais");
    TRelBanda& cont = *r.Banda("rlbContinuacaoInformacoesComplementares");
    TRelMemo& contMemo = *cont.Controle<TRelMemo>("rlmContinuacaoDadosAdicionais");
    const TRelMedidor& m = r.Medidor();
    const TRelFonte fonte = box.FonteEfetiva();
    const double alturaLinha = m.AlturaLinha(fonte);
    // Whole lines that fit in the box: a portrait box of 120 with lines of 10 holds 12. The tiny
    // addition keeps an exact quotient from being rounded down to 11 by floating point, and a line
    // height of 0 gives no lines instead of a division by zero.
    const std::size_t linhas = alturaLinha > 0 ? static_cast<std::size_t>(std::floor(box.Altura / alturaLinha + 1e-9)) : 0;
    const auto cabe = [&](std::string_view t) { return QuebrarLinhas(m, fonte, t, box.Largura).size() <= linhas; };
    cont.Visivel = false;
    if (D->ExpandirDadosAdicionaisAuto) {
      box.Texto = texto;
      box.AutoAltura = true;
      const double alto = box.AlturaNatural(box.Largura, m);
      const double desenhado = AlturaDadosAdicionais();
      // The frame never becomes lower than designed, and otherwise leaves 20 around the text: a
      // text 150 high gives a frame of 170 in the portrait, where 132 is the least. Both boxes get
      // the same height so that their lower edges stay level.
      const double frame = std::max(desenhado, alto + 20);
      for (const char* nome : {"rliDadosAdicionais1", "rliDadosAdicionais2"}) rodape.Controle(nome)->Altura = frame;
    } else if (cabe(texto)) {
      box.Texto = texto;
    } else {
      const std::optional<std::size_t> q = UltimaQuebraQueCabe(texto, cabe);
      box.Texto = q ? texto.substr(0, *q) : std::string();
      // The break itself is dropped. If "ABC DEF GHI" fits up to "ABC DEF", the break is at 7, the
      // box shows those seven characters and the continuation starts with "GHI".
      contMemo.Texto = q ? texto.substr(*q + 1) : texto;
      cont.Visivel = true;
    }
    // Has to come last, because the lines are placed below the frame, whose height may just have
    // changed.
    LinhasDoRodape(rodape, m);
  };
}

// The lines under the additional data: one when the print time, the warning (centred) and the
// system fit side by side, else the warning alone above the other two; none when nothing shows.
// The footer's height follows, before page 1 reserves its room.
void TFormularioA4NFe::LinhasDoRodape(TRelBanda& rodape, const TRelMedidor& m) {
  TRelRotulo& homologacao = *rodape.Controle<TRelRotulo>("rllHomologacao");
  TRelRotulo& usuario = *rodape.Controle<TRelRotulo>("rllUsuario");
  TRelRotulo& sistema = *rodape.Controle<TRelRotulo>("rllSistema");
  usuario.Texto = "DATA / HORA DA IMPRESSÃO: " + FormatarDataHora(RelogioDoSistema().Agora()) + " - " + D->Usuario;
  const TRelControle& frame = *rodape.Controle("rliDadosAdicionais1");
  const double base = frame.Topo + frame.Altura, x = frame.Esquerda, largura = W - x;
  const auto larguraDe = [&](const TRelRotulo& r) { return r.Visivel ? m.Largura(r.FonteEfetiva(), r.Texto) : 0.0; };
  // The warning is centred on the whole width, so it needs the wider of the two side texts free on
  // both sides, plus 6. A warning 300 wide beside texts of 100 and 150 needs 300 + 2 x 156 = 612
  // to stay on one line. Hidden labels count as 0.
  const double lateral = std::max(larguraDe(usuario), larguraDe(sistema)) + 6;
  const bool lado = !homologacao.Visivel || larguraDe(homologacao) + 2 * lateral <= largura;
  const bool laterais = usuario.Visivel || sistema.Visivel;
  homologacao.Topo = base + 2;
  usuario.Topo = sistema.Topo = base + (lado ? 4 : 16);
  int linhas = 0;
  if (homologacao.Visivel) ++linhas;
  // The side texts need a line of their own when they do not fit beside the warning or when there
  // is no warning at all.
  if (laterais && (!lado || linhas == 0)) ++linhas;
  // Adds 2 below the frame when nothing shows, 2 + 12 + 2 = 16 for one line and 2 + 24 + 2 = 28
  // for two.
  rodape.Altura = base + 2 + 12 * linhas + (linhas > 0 ? 2 : 0);
}

void TFormularioA4NFe::Construir() {
  // fpNFe and fpDANFe must be set before this is called. The steps below depend on each other:
  // paper, margins and the stub's room give W, W gives the grid, and the bands are created in the
  // order in which they print.
  N = fpNFe;
  D = fpDANFe;
  TRelatorio& rel = *RLNFe;
  rel.PapelA4(FPaisagem);
  TDFeReportFortes::AjustarMargem(rel, *D);
  // From here on the rows have the component's height; no band may be built before this.
  H = D->AltLinhaComun;
  X0 = FPaisagem ? kFaixaTitulo + 2 : 0;
  FStatus = StatusDoDocumento(nfe(), D->Cancelada(), FPaisagem);
  if (FPaisagem) {
    // A percentage discount prints beside the plain total: the net-total switch goes off, and
    // stays off for the component's later prints.
    if (D->ImprimeDescPorPercentual) D->ImprimeTotalLiquido = false;
    FCanhotoADireita = D->PosCanhoto == TPosRecibo::prRodape;
    FRecuoCanhoto = kCanhotoPaisagem + kDivisaoPaisagem;
    if (FCanhotoADireita) rel.MargemDireita += PixelsParaMm(FRecuoCanhoto);
    else rel.MargemEsquerda += PixelsParaMm(FRecuoCanhoto);
  }
  // Read after the margins include the stub's room, so W is the width of page 1. From page 2 on
  // the landscape is wider than W.
  W = rel.LarguraUtil();
  const bool courier = D->Fonte().Nome == TNomeFonte::nfCourierNew;
  if (FPaisagem) {
    const double base = courier ? 10 : 11;
    // The component's spacing counts only when it is clearly larger than the default: more than
    // 13, or 12 with Courier New. A spacing of 13 leaves the row at 11 here, while the portrait
    // accepts 13 as it is.
    FAlturaItem = D->EspacoEntreProdutos > base + 2 ? D->EspacoEntreProdutos : base;
  } else {
    FAlturaItem = D->EspacoEntreProdutos >= 13 ? D->EspacoEntreProdutos : 12;
  }
  // Uses W, X0 and the component's column settings, and must come before both headings and the
  // rows, which read the columns it makes.
  GeometriaItens();

  // The landscape stub is drawn on the background, so its place in the order does not matter to
  // the bands. A portrait stub at the top has to be the first page header, above the issuer block;
  // one at the foot is created after the additional data.
  if (FPaisagem) CanhotoPaisagem(rel);
  else if (D->PosCanhoto != TPosRecibo::prRodape) Canhoto(rel);
  // Banners and the item heading of page 1 print right before the items: built first so that
  // the issuer block can fill the contingency notice.
  TRelBanda& faixaCont = rel.NovaBandaCabecalhoColunas("rlbCanceladaDenegadaContinuacao", 30);
  TRelBanda& avisoCont = rel.NovaBandaCabecalhoColunas("rlbAvisoContingenciaContinuacao", 26);
  TRelBanda& cabCont = rel.NovaBandaCabecalhoColunas("rlbCabecalhoItensContinuacao", 44);
  Destinatario();
  Locais();
  FaturaReal();
  const TDupCollection& dups = nfe().Cobr.Dup;
  // Labels of one duplicate share its slot as 35% for the number, 30% for the due date and 35% for
  // the value.
  Slots("rlbFatura", FPaisagem ? "DUPLICATA" : "DUPLICATAS", "DUPL", dups.Count(),
        [&](TRelBanda& b, int i, double x, double y, double w) {
          const TDupCollectionItem& d = dups[static_cast<std::size_t>(i)];
          const std::string s = std::to_string(i + 1);
          Txt(b, "rllFatNum" + s, x + 3, y, w * 0.35, kValorAlto, d.nDup, TagDado());
          Txt(b, "rllFatData" + s, x + w * 0.35, y, w * 0.3, kValorAlto, FormatarData(d.dVenc), TagDado(), A::Centro);
          Txt(b, "rllFatValor" + s, x + w * 0.65, y, w * 0.35 - 4, kValorAlto, Dinheiro(d.vDup), TagDado(), A::Direita);
        },
        "NÚMERO         VENCIMENTO          VALOR");
  // Slots builds one empty row when there are no duplicates, so the block has to be hidden here.
  rel.Banda("rlbFatura")->Visivel = dups.Count() > 0 && D->ExibeCampoDuplicata;
  const TpagCollection& pags = nfe().pag;
  Slots("rlbPagamentoReal", "PAGAMENTO", "PAGT", pags.Count(),
        [&](TRelBanda& b, int i, double x, double y, double w) {
          const TpagCollectionItem& p = pags[static_cast<std::size_t>(i)];
          const std::string s = std::to_string(i);
          Txt(b, "RLPagDescricao" + s, x + 3, y, w * 0.6, kValorAlto, DescricaoFormaPagamento(p.tPag, p.xPag), TagDado());
          Txt(b, "RLPagValor" + s, x + w * 0.6, y, w * 0.4 - 4, kValorAlto, Dinheiro(p.vPag), TagDado(), A::Direita);
        },
        "FORMA                               VALOR");
  // Payments may be wanted elsewhere or not at all; the block shows only for the eipQuadro setting
  // and with at least one payment.
  rel.Banda("rlbPagamentoReal")->Visivel =
      D->ExibeCampoDePagamento == TpcnInformacoesDePagamento::eipQuadro && pags.Count() > 0;
  Imposto();
  Transporte();
  // Body bands print in the order of creation, so the banners and the heading come after the
  // carrier block and directly before the items.
  TRelBanda& faixa = Corpo("rlbCanceladaDenegada", 30);
  TRelBanda& aviso = Corpo("rlbAvisoContingencia", 26);
  Faixas(faixa, aviso);
  Faixas(faixaCont, avisoCont);
  TRelBanda& cab = Corpo("rlbCabecalhoItens", 44);
  CabecalhoItens(cab, false);
  CabecalhoItens(cabCont, true);
  // Opens the continuation banners and heading for the pages that follow the heading of page 1.
  cab.AposImprimir = [this](TRelBanda&) { FItensIniciados = true; };
  Itens();
  // Needs the item bands to exist, as it measures them by name at print time. It takes over the
  // before-print hook of the three bands, while the heading's after-print hook set above stays in
  // force.
  ManterComOPrimeiroItem(faixa, aviso, cab);
  Continuacao();
  ISSQN(rel);
  DadosAdicionais(rel);
  if (!FPaisagem && D->PosCanhoto == TPosRecibo::prRodape) Canhoto(rel);  // under the additional data
  Emitente(rel);  // fills the contingency notices too
  // On later pages the copies follow what page 1 decided.
  avisoCont.Visivel = aviso.Visivel;
  for (const char* nome : {"rllContingencia", "rllContingencia2"})
    avisoCont.Controle<TRelRotulo>(nome)->Texto = aviso.Controle<TRelRotulo>(nome)->Texto;
  const bool temItens = nfe().Det.Count() > 0;
  // The banners are repeated on later pages reached by the items or by the continuation of the
  // additional data; the heading needs items as well, since without them it would stand above an
  // empty grid.
  const auto continuacao = [this](TRelBanda&, bool& imprimir) { imprimir = FItensIniciados; };
  faixaCont.AntesDeImprimir = avisoCont.AntesDeImprimir = continuacao;
  cabCont.AntesDeImprimir = [this, temItens](TRelBanda&, bool& imprimir) { imprimir = FItensIniciados && temItens; };
  // Collected last, when each of these bands exists. The bands above the items are not listed and
  // keep the width of page 1.
  if (FPaisagem)
    FAlargaveis = {rel.Banda("rlbEmitente"), &faixaCont, &avisoCont, &cabCont, rel.Banda("rlbItens"),
                   rel.Banda("RLBandInfAd"), rel.Banda("rlbContinuacaoInformacoesComplementares")};

  // Watermark behind the items.
  if (!D->MarcadAgua.empty()) {
    // The form of the test that takes an error code does not throw, so a missing or unreadable
    // path simply means no watermark.
    std::error_code erro;
    const std::filesystem::path arquivo(CaminhoDaPlataforma(D->MarcadAgua));
    if (std::filesystem::is_regular_file(arquivo, erro)) {
      TRelImagem& marca = rel.MarcaDagua();
      marca.Figura = CarregarFigura(arquivo);
      // The image keeps one report pixel per image pixel and is centred across W. The top given
      // here is provisional: the additional data band sets it on page 1 and the header puts it
      // back to 300 on later ones.
      marca.Largura = marca.Figura->Largura;
      marca.Altura = marca.Figura->Altura;
      marca.Esquerda = std::trunc((W - marca.Largura) / 2);
      marca.Topo = 300;
    }
  }
  // Has to follow the creation of the bands, since it walks through their controls by tag. Most
  // measuring happens at print time, so it sees the fonts set here.
  AplicarFontes(rel);
  PrepararRelatorio(rel);
  fpQuantItens = nfe().Det.Count();
  // The print job is titled with the digits of the access key, which tells documents apart in a
  // print queue.
  rel.Impressao.Titulo = DigitosDaChave(nfe());
}

}  // namespace

// The form comes back empty: the caller sets fpNFe and fpDANFe first and then calls Construir,
// which reads both.
std::unique_ptr<TfrlDANFeRL> CriarDANFeRetrato() { return std::make_unique<TFormularioA4NFe>(false); }
std::unique_ptr<TfrlDANFeRL> CriarDANFePaisagem() { return std::make_unique<TFormularioA4NFe>(true); }

}  // namespace zelt
