// printing/documents/danfe_nfe_simplificado.cpp
// The two small DANFE layouts of an NF-e: the simplified DANFE on a strip 90 mm wide and 500 mm
// long (key, issuer, general data, recipient, items, totals, invoice, duplicates, approximate
// taxes, additional information; its label variant keeps only the document's total), and the
// 110 x 160 mm label (issuer, key and protocol, recipient, additional information). Their fonts
// are their own: the A4 layouts' font settings, row heights and stub do not apply.
#include <algorithm>
#include <cmath>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "printing/documents/danfe_nfe_formularios.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using A = TRelAlinhamento;
using layout_nfce::DigitosDaChave;
using layout_nfce::PercorrerRegistros;

// Txt and Mem set this font on each control they make, in place of the report's Courier New chosen
// in Construir.
constexpr const char* kTimes = "Times New Roman";

// Positions in these layouts are fixed numbers, so automatic sizing is turned off and a long text
// cannot change the box. The returned reference lets Itens keep the label and fill it again for
// each item.
TRelRotulo& Txt(TRelContainer& c, std::string nome, double x, double y, double w, double h, std::string texto,
                double tamanho = 7, bool negrito = false, A al = A::Esquerda) {
  TRelRotulo& r = c.Adicionar<TRelRotulo>(std::move(nome));
  r.DefinirLimites(x, y, w, h);
  r.AutoTamanho = false;
  r.Alinhamento = al;
  r.Texto = std::move(texto);
  r.Fonte = TRelFonte{kTimes, tamanho, negrito};
  return r;
}

// The height of 10 is only a starting value. Text wraps within w, and Construir asks AlturaNatural
// for the real height where something has to stand below.
TRelMemo& Mem(TRelContainer& c, std::string nome, double x, double y, double w, double tamanho = 7) {
  TRelMemo& m = c.Adicionar<TRelMemo>(std::move(nome));
  m.DefinirLimites(x, y, w, 10);
  m.Fonte = TRelFonte{kTimes, tamanho};
  return m;
}

// Returns the band it was given, so a creation call can be wrapped in it. Bands that must keep
// their exact height are set to Fixa instead.
TRelBanda& Banda(TRelBanda& b) {
  b.AutoAltura = TRelAutoAltura::Expandir;
  return b;
}

// Rua A, number 10, district Centro, in Recife, PE, comes out as "Rua A, 10, Centro, Recife/ PE".
// A number of "0" is left out, as are an empty complement and an empty district.
std::string Endereco(const TEnderecoBrasil& e) {
  std::string r = e.xLgr;
  if (e.nro != "0") r += ", " + e.nro;
  if (!e.xCpl.empty()) r += ", " + e.xCpl;
  if (!e.xBairro.empty()) r += ", " + e.xBairro;
  return r + ", " + e.xMun + "/ " + e.UF;
}

std::string NumeroFormatado(const TNFe& nfe, bool formatar) {
  return formatar ? FormatarComMascara(nfe.Ide.nNF, "000,000,000") : std::to_string(nfe.Ide.nNF);
}

// Groups the two emission types that count as contingency here; the emission line of DadosGerais
// and the notice in Mensagem both rely on it, so they change together.
bool FS(TpcnTipoEmissao t) { return t == TpcnTipoEmissao::teContingencia || t == TpcnTipoEmissao::teFSDA; }

// The message under the recipient: each rule that applies replaces the text before it. The
// contingency notice never hides a cancellation.
std::string Mensagem(const TNFe& nfe, bool cancelada) {
  std::string r;
  bool cancelamento = false;
  if (nfe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao) r = "HOMOLOGAÇÂO - SEM VALOR FISCAL";
  const int c = nfe.procNFe.cStat;
  // A status of 0 skips all the protocol rules, so a document without an answer keeps the
  // homologation text or none.
  if (c > 0) {
    // The caller's flag is enough by itself: status 100 with cancelada true still reads as
    // cancelled.
    if (cancelada || c == 101 || c == 151 || c == 155) {
      r = "NF-e CANCELADA";
      cancelamento = true;
    }
    if (c == 110) {
      r = "NF-e DENEGADA";
      cancelamento = false;
    }
    // Any other status shows the reason text from the protocol. Status 100 is left out of this, so
    // an authorized document in homologation keeps its notice from above.
    if (c != 100 && c != 101 && c != 110 && c != 151 && c != 155) {
      r = nfe.procNFe.xMotivo;
      cancelamento = false;
    }
  }
  // Comes last and therefore outranks the homologation, denial and reason texts; cancelamento is
  // what holds it back. Status 101 in contingency still gives "NF-e CANCELADA", while status 100
  // in contingency gives this notice.
  if (FS(nfe.Ide.tpEmis) && !cancelamento)
    r = "DANFE em Contingencia - impresso em decorrencia de problemas tecnicos";
  return r;
}

// One class builds both small forms, sharing the blocks for key, issuer, recipient and additional
// information. Its handlers capture this and references to controls, so the form must stay alive
// until its report has been prepared.
class TFormularioPequeno : public TfrlDANFeRLPequeno {
 public:
  explicit TFormularioPequeno(bool etiqueta) : FLayoutEtiqueta(etiqueta) {}
  void Construir() override;

 private:
  // Not to be confused with fpDANFe->Etiqueta, which can be true on the strip as well and there
  // merely hides blocks.
  const bool FLayoutEtiqueta;  // the 110 x 160 label form (else the strip)
  // Index of the current item, counted from 0; PercorrerRegistros receives it to walk the items,
  // and the report's start handler sets it back.
  int FNumItem = 0;
  // Usable width between the margins. It is 0 until Construir sets it, and every block computes
  // its columns from it.
  double W = 0;

  const TNFe& nfe() const { return *fpNFe; }
  void Chave(TRelBanda& b, bool etiqueta);
  void Emitente(TRelBanda& b, double esquerdaLogo, double topoLogo, double larguraLogo, double alturaLogo);
  void DadosGerais(TRelBanda& b, double y);
  void Destinatario(TRelBanda& b);
  void Adicionais(TRelatorio& rel, const char* titulo);
  void Itens(TRelatorio& rel);
  void Totais(TRelatorio& rel);
};

// Everything below the title is placed relative to y. The strip's title pushes y to 16 and the
// band to 102 high; the label has no title here and stays at 0 and 86.
void TFormularioPequeno::Chave(TRelBanda& b, bool etiqueta) {
  const TNFe& n = nfe();
  const TZeltNFeDANFeRL& d = *fpDANFe;
  double y = 0;
  if (!etiqueta) {
    const std::string titulo = d.Etiqueta ? "DANFE Simplificado - Etiqueta" : "DANFE Simplificado da NF-e";
    Txt(b, "rllTitulo", 0, 0, W, 14, titulo, 10, true, A::Centro);
    y = 16;
  }
  Txt(b, "rllChaveAcesso", 0, y, W, 10, etiqueta ? "Chave de Acesso para Consulta" : "CHAVE DE ACESSO", 7, true,
      A::Centro);
  TRelCodigoBarras& barras = b.Adicionar<TRelCodigoBarras>("rlbCodigoBarras");
  barras.Tipo = TRelCodigoBarras::TTipo::Code128;
  barras.DefinirLimites(4, y + 12, W - 8, 36);
  barras.Texto = DigitosDaChave(n);
  Txt(b, "rllChave", 0, y + 50, W, 11, ChaveDeAcessoEmGrupos(DigitosDaChave(n)), 7, true, A::Centro);
  std::string legenda = "Protocolo de Autorização:";
  // The status refines the legend only for normal and SCAN emission. Other emission types, and
  // statuses not named here, keep the general legend set above.
  if (n.Ide.tpEmis == TpcnTipoEmissao::teNormal || n.Ide.tpEmis == TpcnTipoEmissao::teSCAN) {
    const int c = n.procNFe.cStat;
    if (c == 100) legenda = "Protocolo de Autorização";
    else if (c == 101 || c == 151 || c == 155) legenda = "Protocolo de Homologação de Cancelamento";
    else if (c == 110) legenda = "Protocolo de Denegação de Uso";
  }
  Txt(b, "rllProtocoloLegenda", 0, y + 63, W, 10, legenda, 7, true, A::Centro);
  const TProcNFe& p = n.procNFe;
  std::string valor = d.Protocolo;
  // A Protocolo set on the component wins over the one in the document. Otherwise number and date
  // are joined by a space, the date left out when unset; if both are missing only that space
  // remains, and the trim below turns it into an empty line.
  if (Trim(valor).empty())
    valor = p.nProt + " " + (p.dhRecbto.IsUnset() ? std::string() : FormatarDataHora(p.dhRecbto));
  Txt(b, "rllProtocolo", 0, y + 73, W, 10, Trim(valor).empty() ? std::string() : valor, 7, false, A::Centro);
  b.Altura = y + 86;
  b.Bordas.Base = true;
  // Decided at print time, when the page number is known: the key block appears on the first page
  // only.
  b.AntesDeImprimir = [](TRelBanda& banda, bool& imprimir) { imprimir = banda.Relatorio().PaginaAtual() == 1; };
}

// The box passed in is where the logo should go; the issuer's lines follow 3 below it. With the
// strip's box, top 3 and height 50, they start at 56.
void TFormularioPequeno::Emitente(TRelBanda& b, double esquerdaLogo, double topoLogo, double larguraLogo,
                                  double alturaLogo) {
  const TZeltNFeDANFeRL& d = *fpDANFe;
  const TEmit& e = nfe().Emit;
  TRelImagem& logo = b.Adicionar<TRelImagem>("rliLogo");
  logo.DefinirLimites(esquerdaLogo, topoLogo, larguraLogo, alturaLogo);
  logo.Proporcional = logo.Centralizar = true;
  double topoMemo = topoLogo + alturaLogo + 3;
  // Only the strip can expand the logo. AjustarLogo receives the box and may change it, so the
  // start of the text is read back from the logo afterwards.
  if (!FLayoutEtiqueta && d.ExpandeLogoMarca) {
    logo.DefinirLimites(2, 13, std::min(284.0, W - 4), 108);
    TDFeReportFortes::AjustarLogo(logo, d.ExpandeLogoMarcaConfig());
    b.Altura = 188;
    topoMemo = logo.Topo + logo.Altura + 3;
  }
  // A box of 0 x 0 shows no logo, whatever Logo names.
  const bool carregado = logo.Largura > 0 && logo.Altura > 0 && TDFeReportFortes::CarregarLogo(logo, d.Logo());
  // Without a picture the text moves up into the logo's place and the band returns to 80, which
  // also undoes the 188 set for an expanded logo.
  if (!carregado) {
    logo.Limpar();
    b.Altura = 80;
    topoMemo = topoLogo;
  }
  TRelMemo& m = Mem(b, "rlmEmitente", 2, topoMemo, W - 4);
  m.Alinhamento = A::Centro;
  m.AdicionarLinha(d.ManterNomeImpresso(e.xNome, e.xFant));
  m.AdicionarLinha(Endereco(e.EnderEmit));
  m.AdicionarLinha("CNPJ: " + MascararCNPJouCPF(e.CNPJCPF) + " IE: " + e.IE);
}

// Four lines set 11 apart from y, so the block ends at y + 43. The strip calls it with 1 inside a
// band of 46; the label calls it with a position measured below its title.
void TFormularioPequeno::DadosGerais(TRelBanda& b, double y) {
  const TNFe& n = nfe();
  Txt(b, "rllTipoEmissao", 0, y, W, 10, FS(n.Ide.tpEmis) ? "CONTINGENCIA FS-DA" : "EMISSÃO NORMAL", 7, true, A::Centro);
  Txt(b, "rllEntradaSaida", 0, y + 11, W, 10, "0 - ENTRADA / 1 - SAÍDA   " + CodigoTipoNFe(n.Ide.tpNF), 7, false,
      A::Centro);
  Txt(b, "rllNumeroSerie", 0, y + 22, W, 10,
      "Número: " + NumeroFormatado(n, fpDANFe->FormatarNumeroDocumento) + " - Série: " +
          FormatarComMascara(n.Ide.serie, "000"),
      7, true, A::Centro);
  Txt(b, "rllEmissao", 0, y + 33, W, 10, "Emissão: " + FormatarDataHora(n.Ide.dEmi), 7, false, A::Centro);
}

void TFormularioPequeno::Destinatario(TRelBanda& b) {
  const TDest& d = nfe().Dest;
  Txt(b, "rllDestinatario", 0, 0, W, 10, FLayoutEtiqueta ? "Destinatário" : "DESTINATÁRIO", 7, true, A::Centro);
  TRelMemo& m = Mem(b, "rlmDestinatario", 2, 11, W - 4);
  m.Alinhamento = A::Centro;
  m.AdicionarLinha(d.xNome);
  m.AdicionarLinha(Endereco(d.EnderDest));
  m.AdicionarLinha("CPF/CNPJ: " + MascararCNPJouCPF(d.CNPJCPF) + " IE: " + d.IE);
  TRelMemo& msg = Mem(b, "rllMsgTeste", 2, 48, W - 4, 9);
  msg.Alinhamento = A::Centro;
  msg.Fonte->Negrito = true;
  // Cancelada() comes from the component, not from the document, so a cancellation can be shown
  // even when the stored protocol still says authorized.
  msg.Texto = Mensagem(nfe(), fpDANFe->Cancelada());
  // An empty message hides the memo.
  msg.Visivel = !msg.Texto.empty();
  b.Bordas.Base = true;
}

void TFormularioPequeno::Adicionais(TRelatorio& rel, const char* titulo) {
  // The label carries this text in a detail band, while the strip puts it in a summary band,
  // created after those of Totais.
  TRelBanda& b = Banda(FLayoutEtiqueta ? rel.NovaBandaDetalhe("RLBand1", 24) : rel.NovaBandaResumo("RLBand1", 24));
  Txt(b, "rllDadosAdicionais", 0, 0, W, 10, titulo, 7, true);
  TRelMemo& m = Mem(b, "rlmDadosAdicionais", 2, 11, W - 4, 6);
  m.AdicionarLinha("Informações Adicionais:");
  m.AdicionarLinha(nfe().InfAdic.infCpl);
}

void TFormularioPequeno::Itens(TRelatorio& rel) {
  const TZeltNFeDANFeRL& d = *fpDANFe;
  // The code column may take a third of the width at most, leaving room for the description. With
  // W at 300 the default of 54 stays, and a setting of 150 is cut to 100.
  const double cod = std::min<double>(d.LarguraCodProd, W / 3);
  TRelBanda& cab = rel.NovaBandaCabecalhoColunas("rlb05a_Cab_Itens", 24);
  cab.AutoAltura = TRelAutoAltura::Fixa;
  cab.Bordas.Base = true;
  // Decides both the column heading and, further down, whether CSOSN or CST is printed, so the two
  // cannot disagree.
  const bool simples = nfe().Emit.CRT == TpcnCRT::crtSimplesNacional || nfe().Emit.CRT == TpcnCRT::crtMEI;
  Txt(cab, "rllCabItem", 0, 1, 22, 10, "Item", 6, true);
  Txt(cab, "rllCabCodigo", 24, 1, cod, 10, "Codigo", 6, true);
  Txt(cab, "rllCabDescricao", 24 + cod + 2, 1, W - cod - 26, 10, "Descrição do Produto", 6, true);
  // The second row shares out six units of this width: 1 + 1 + 0.6 + 1 + 1.2 + 1.2 = 6. The value
  // labels further down repeat the same offsets, so a changed column must be changed in both
  // places and still add up to 6.
  const double c = W / 6;
  Txt(cab, "rllCabCfop", 0, 12, c, 10, "Cfop", 6, true);
  Txt(cab, "rllCabCst", c, 12, c, 10, simples ? "Csosn/Cst" : "Cst", 6, true);
  Txt(cab, "rllCabUnd", 2 * c, 12, c * 0.6, 10, "Und", 6, true);
  Txt(cab, "rllCabQtd", 2.6 * c, 12, c, 10, "Qtd", 6, true, A::Direita);
  Txt(cab, "rllCabVUnit", 3.6 * c, 12, 1.2 * c, 10, "V.Unit. (R$)", 6, true, A::Direita);
  Txt(cab, "rllCabVItem", 4.8 * c, 12, 1.2 * c, 10, "V.Item (R$)", 6, true, A::Direita);

  TRelGrupo& g = rel.NovoSubGrupo("subItens");
  // Makes the group run once for each item, with FNumItem as the index the handler below reads.
  PercorrerRegistros(g, nfe().Det.Count(), FNumItem);
  // An item's first line stands a point below the rule over it, as the heading's lines do: the
  // marks over a capital (or stacked over a letter) reach the line's top, which the rule covered.
  TRelBanda& desc = Banda(g.NovaBandaDetalhe("rlb05b_Desc_Itens", 11));
  // These labels are created empty and once only; the handler writes the current item's texts into
  // the same controls each time.
  TRelRotulo& item = Txt(desc, "rllItem", 0, 1, 22, 10, {}, 6);
  TRelRotulo& codigo = Txt(desc, "rllCodigo", 24, 1, cod, 10, {}, 6);
  TRelMemo& descricao = Mem(desc, "rlmDescricao", 24 + cod + 2, 1, W - cod - 26, 6);
  TRelBanda& cont = Banda(g.NovaBandaDetalhe("rlb05b_Desc_Itens_Cont", 11));
  cont.Bordas.Base = true;
  TRelRotulo& cfop = Txt(cont, "rllCFOP", 0, 0, c, 10, {}, 6);
  TRelRotulo& cst = Txt(cont, "rllCST", c, 0, c, 10, {}, 6);
  TRelRotulo& und = Txt(cont, "rllUnidade", 2 * c, 0, c * 0.6, 10, {}, 6);
  TRelRotulo& qtd = Txt(cont, "rllQuantidade", 2.6 * c, 0, c, 10, {}, 6, false, A::Direita);
  TRelRotulo& vu = Txt(cont, "rllValorUnitario", 3.6 * c, 0, 1.2 * c, 10, {}, 6, false, A::Direita);
  TRelRotulo& vt = Txt(cont, "rllValorTotal", 4.8 * c, 0, 1.2 * c, 10, {}, 6, false, A::Direita);
  // The description band comes first, so its handler also fills the controls of the values band.
  // That band's height is measured at the end of the handler, which needs its texts to be there
  // already.
  desc.AntesDeImprimir = [this, simples, &d, &cont, &item, &codigo, &descricao, &cfop, &cst, &und, &qtd, &vu,
                          &vt](TRelBanda& banda, bool&) {
    const TNFe& n = nfe();
    const TDetCollectionItem& det = n.Det[static_cast<std::size_t>(FNumItem)];
    const TProd& p = det.Prod;
    // The printed number counts from 1: index 0 goes in as 1.
    item.Texto = FormatarComMascara(FNumItem + 1, "000");
    codigo.Texto = d.ManterCodigo(p.cEAN, p.cProd);
    descricao.Texto = p.xProd;
    const std::string adicional = d.ManterinfAdProd(n, FNumItem);
    // The extra information follows the product's name after an empty line, in the same memo, so
    // it is part of the height measured below.
    if (!adicional.empty()) descricao.Texto += "\r\n\r\n InfAd: " + adicional;
    qtd.Texto = d.FormatarQuantidade(p.qCom.ToDouble(), true);
    cfop.Texto = p.CFOP;
    und.Texto = p.uCom;
    vu.Texto = d.FormatarValorUnitario(p.vUnCom);
    vt.Texto = FormatarDinheiro(p.vProd);
    const TICMS& icms = det.Imposto.ICMS;
    cst.Texto = CodigoOrigemMercadoria(icms.orig) +
                (simples ? CodigoCSOSNIcms(icms.CSOSN) : CodigoCSTIcms(icms.CST));
    // An item's lines stay together: its values line never opens a page alone.
    TRelatorio& r = banda.Relatorio();
    // Both heights together are compared with the space left. With 40 left, a description of 35
    // would fit alone, but with a values line of 11 it makes 46, so the page is changed before
    // either is printed.
    if (banda.AlturaParaImprimir(r.Medidor()) + cont.AlturaParaImprimir(r.Medidor()) > r.EspacoRestante())
      r.NovaPagina();
  };
  // A page footer of fixed height whose top border draws a rule at the foot of the page.
  TRelBanda& linha = rel.NovaBandaRodapePagina("rlb05c_Lin_Itens", 4);
  linha.AutoAltura = TRelAutoAltura::Fixa;
  linha.Bordas.Topo = true;
  // The label variant still builds these bands and merely hides them, so the handlers' references
  // stay valid.
  if (d.Etiqueta) cab.Visivel = g.Visivel = linha.Visivel = false;
}

// All blocks are created in every case, and visibility decides which appear: with Etiqueta only
// the last band of this method, without it the others as their own conditions allow.
void TFormularioPequeno::Totais(TRelatorio& rel) {
  const TZeltNFeDANFeRL& d = *fpDANFe;
  const TNFe& n = nfe();
  const TICMSTot& t = n.Total.ICMSTot;
  TRelBanda& totais = Banda(rel.NovaBandaResumo("rlb06a_Totais", 36));
  const char* descricoes[] = {"Qtde Total de Itens", "Desconto", "Valor Total"};
  // The first value is the number of item lines, not the sum of their quantities: two lines of 10
  // units each give 2.
  const std::string valores[] = {std::to_string(n.Det.Count()), FormatarDinheiro(t.vDesc), FormatarDinheiro(t.vNF)};
  for (int i = 0; i < 3; ++i) {
    Txt(totais, std::string("rllTotalDescricao") + std::to_string(i), 2, 1 + 11 * i, W / 2, 10, descricoes[i], 7, true);
    Txt(totais, std::string("rllTotalValor") + std::to_string(i), W / 2, 1 + 11 * i, W / 2 - 2, 10, valores[i], 7, false,
        A::Direita);
  }

  TRelBanda& fatura = Banda(rel.NovaBandaResumo("rlbFaturaReal", 36));
  const TFat& f = n.Cobr.Fat;
  const bool temFatura = !f.nFat.empty();
  Txt(fatura, "rllTituloFatura", 0, 0, W, 10, "FATURA", 7, true, A::Centro);
  TRelRotulo& pagamento = Txt(fatura, "rllFaturaPagamento", 2, 11, W - 4, 10, {}, 7);
  fatura.Visivel = d.ExibeCampoFatura && !d.Etiqueta;
  // From version 4.0, or when the version is 0, indPag is not consulted and the block needs an
  // invoice number. In older versions payment at sight or on term shows the block even without a
  // number; other values need one.
  if (n.infNFe.Versao >= 4.0 || n.infNFe.Versao == 0) {
    pagamento.Texto = "Fatura";
    fatura.Visivel = fatura.Visivel && temFatura;
  } else {
    switch (n.Ide.indPag) {
      case TpcnIndicadorPagamento::ipVista: pagamento.Texto = "PAGAMENTO A VISTA"; break;
      case TpcnIndicadorPagamento::ipPrazo: pagamento.Texto = "PAGAMENTO A PRAZO"; break;
      default:
        pagamento.Texto = "OUTROS";
        fatura.Visivel = fatura.Visivel && temFatura;
        break;
    }
  }
  const double q = W / 4;
  const char* cab[] = {"NÚMERO", "Valor", "Desconto", "Valor Liquido"};
  const std::string val[] = {f.nFat, FormatarDinheiro(f.vOrig), FormatarDinheiro(f.vDesc), FormatarDinheiro(f.vLiq)};
  for (int i = 0; i < 4; ++i) {
    // Without an invoice number the cells stay blank, so a block shown just for its payment line
    // carries no zero amounts.
    Txt(fatura, std::string("rllFatCab") + std::to_string(i), q * i, 22, q, 7, temFatura ? cab[i] : "", 5);
    Txt(fatura, std::string("rllFatVal") + std::to_string(i), q * i, 29, q, 9, temFatura ? val[i] : "", 6);
  }

  // One row per duplicate shown (15 at most), 22 high each.
  const TDupCollection& dups = n.Cobr.Dup;
  const int mostradas = std::min(dups.Count(), 15);
  // The floor of 1 gives the band a height of one row even when there are no duplicates and it is
  // hidden.
  TRelBanda& dup = rel.NovaBandaResumo("rlbFatura", 22.0 * std::max(mostradas, 1));
  dup.AutoAltura = TRelAutoAltura::Fixa;
  dup.Visivel = dups.Count() > 0 && d.ExibeCampoDuplicata && !d.Etiqueta;
  Txt(dup, "rllTituloDuplicatas", 0, 0, W, 9, "DUPLICATAS", 6, true, A::Centro);
  // The title takes the first 10 and the rows share the rest. Three duplicates make a band of 66,
  // so the step is 56 / 3, about 18.67, and the rows start at 10, 28.67 and 47.33. With none, the
  // test avoids a division by zero.
  const double passo = mostradas > 0 ? (dup.Altura - 10) / mostradas : 0;
  for (int i = 0; i < mostradas; ++i) {
    const TDupCollectionItem& x = dups[static_cast<std::size_t>(i)];
    const std::string s = std::to_string(i + 1);
    const double y = 10 + passo * i;
    Txt(dup, "rllFatNum" + s, 2, y, W / 3, 9, "Nº DUPLICATA " + x.nDup, 6);
    Txt(dup, "rllFatData" + s, W / 3, y, W / 3, 9, "VENC. " + FormatarData(x.dVenc), 6, false, A::Centro);
    Txt(dup, "rllFatValor" + s, 2 * W / 3, y, W / 3 - 2, 9, "VALOR " + FormatarDinheiro(x.vDup), 6, false, A::Direita);
  }

  TRelBanda& tributos = Banda(rel.NovaBandaResumo("rlb06b_Tributos", 12));
  tributos.Visivel = !d.Etiqueta;
  // Share of the taxes in the document's total: 25 of 200 gives 12.5. A total of zero or less
  // gives 0 instead of a division by zero.
  const double p = t.vNF > Currency() ? t.vTotTrib.ToDouble() / t.vNF.ToDouble() * 100 : 0;
  Txt(tributos, "rllTributos", 2, 1, W - 4, 10,
      "Valor aprox. dos tributos: " + FormatarDinheiro(t.vTotTrib) + "(" + FormatarComMascara(p, ",0.00") +
          "%)(Fonte: IBPT)",
      6);

  TRelBanda& etiqueta = Banda(rel.NovaBandaResumo("rlb06a_Totais_Etiqueta", 14));
  Txt(etiqueta, "rllTotalEtiquetaDescricao", 2, 1, W / 2, 12, "VALOR TOTAL DA NOTA FISCAL:", 7, true);
  Txt(etiqueta, "rllTotalEtiqueta", W / 2, 1, W / 2 - 2, 12, FormatarDinheiro(t.vNF), 7, true, A::Direita);
  // Exactly one of the two total bands is visible: the full one without Etiqueta, the single line
  // with it.
  totais.Visivel = !d.Etiqueta;
  etiqueta.Visivel = d.Etiqueta;
}

// The order is binding: the paper size comes before the margins, the margins before W, and W
// before the first block, since every block takes its positions from W.
void TFormularioPequeno::Construir() {
  TRelatorio& rel = *RLNFe;
  const TZeltNFeDANFeRL& d = *fpDANFe;
  rel.Fonte = {"Courier New", 7};
  if (FLayoutEtiqueta) {
    rel.PapelPersonalizado(110, 160);
  } else {
    // The strip is cut from a roll: 500 mm is the longest sheet, and the last one ends with its
    // content instead of feeding blank paper to that length.
    rel.PapelPersonalizado(90, 500);
    rel.UltimaPaginaAjustada = true;
  }
  TDFeReportFortes::AjustarMargem(rel, d);
  W = rel.LarguraUtil();
  // Replaces the plain "DANFe" title given by the base form's constructor.
  rel.Impressao.Titulo = "NF-e: " + NumeroFormatado(nfe(), d.FormatarNumeroDocumento);
  // Brings the index back to the first item at the start of each run, so preparing the same report
  // again does not start from where the last run ended.
  rel.AntesDeImprimir = [this](TRelatorio&, bool&) { FNumItem = 0; };

  if (FLayoutEtiqueta) {
    TRelBanda& emitente = Banda(rel.NovaBandaTitulo("rlb02_Emitente", 80));
    Emitente(emitente, 5, 3, d.TamanhoLogoWidth, d.TamanhoLogoHeight);
    // The title right under the issuer's lines, however many they wrap to.
    const TRelMemo& memo = *emitente.Controle<TRelMemo>("rlmEmitente");
    // Needs the issuer block to be filled already, since the memo is measured with its real text.
    // If the memo starts at 3 and measures 30 high, the title stands at 35 and the general data at
    // 48.
    const double y = memo.Topo + memo.AlturaNatural(memo.Largura, d.Recursos().Medidor()) + 2;
    Txt(emitente, "rllTituloEtiqueta", 0, y, W, 12, d.Etiqueta ? "DANFE Etiqueta" : "DANFE Simplificada", 9, true,
        A::Centro);
    DadosGerais(emitente, y + 13);
    emitente.Bordas.Base = true;
    Chave(Banda(rel.NovaBandaTitulo("rlb01_Chave", 86)), true);
    TRelBanda& dest = Banda(rel.NovaBandaDetalhe("rlb04_Destinatario", 60));
    Destinatario(dest);
    Adicionais(rel, "Dados Adicionais");
    TRelBanda& linha = rel.NovaBandaRodapePagina("rlb05c_Lin_Itens", 4);
    linha.AutoAltura = TRelAutoAltura::Fixa;
    linha.Bordas.Topo = true;
    // The label ends here: it has no items, totals, invoice or duplicates. The strip's blocks
    // follow below, with the key ahead of the issuer instead of after it.
    return;
  }
  Chave(Banda(rel.NovaBandaTitulo("rlb01_Chave", 86)), false);
  TRelBanda& emitente = Banda(rel.NovaBandaTitulo("rlb02_Emitente", 80));
  emitente.Bordas.Base = true;
  // The logo box is 96 wide at most, and narrower when the margins leave less than 100 of usable
  // width.
  Emitente(emitente, 2, 3, std::min(96.0, W - 4), 50);
  TRelBanda& gerais = Banda(rel.NovaBandaCabecalhoColunas("rlb03_DadosGerais", 46));
  gerais.Bordas.Base = true;
  DadosGerais(gerais, 1);
  Destinatario(Banda(rel.NovaBandaCabecalhoColunas("rlb04_Destinatario", 60)));
  Itens(rel);
  Totais(rel);
  Adicionais(rel, "DADOS ADICIONAIS");
}

}  // namespace

void TfrlDANFeRLPequeno::ProtocoloNFE(const std::string& sProtocolo) {
  // The value goes to the component, where Chave reads it while the form is being built, so it
  // must be set before Construir to appear. It stays there for later documents too. Without a
  // component linked to the form the call does nothing.
  if (fpDANFe != nullptr) fpDANFe->Protocolo = sProtocolo;
}

// The flag selects the strip or the 110 x 160 label; paper and blocks follow from it in Construir.
std::unique_ptr<TfrlDANFeRL> CriarDANFeSimplificado() { return std::make_unique<TFormularioPequeno>(false); }
std::unique_ptr<TfrlDANFeRL> CriarDANFeEtiqueta() { return std::make_unique<TFormularioPequeno>(true); }

}  // namespace zelt
