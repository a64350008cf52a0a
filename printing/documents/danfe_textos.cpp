// printing/documents/danfe_textos.cpp
// The DANFE text helpers of TZeltDFeReport: document fields turned into the texts of item
// columns, detail lines and the additional-information block; item net values and
// discounts; the PDF folder by the component's folder rules.
#include <algorithm>
#include <cstddef>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "printing/documents/dfe_report.hpp"

namespace zelt {
namespace {

// Turns invoice fields into the strings and amounts a printout shows, reading the document without
// changing it. The switches of the report object decide what comes out, so one document can give
// different texts under different settings. Item helpers check the index first and give an empty
// text or 0 outside Det. ManterXProd chains the product name with two helpers that bring their own
// leading separator, so nothing has to be put between them. The additional-information helpers use
// the break mark of CaractereQuebraDeLinha instead of CR LF. MontarPastaPDF depends on
// FIndexImpressaoIndividual already pointing at the document being printed.
constexpr const char* kCRLF = "\r\n";

// Must come before Item, which does not check the index itself.
bool ItemValido(const TNFe& nfe, int i) { return i >= 0 && i < nfe.Det.Count(); }

// Precondition: ItemValido accepted i. The cast would turn -1 into a huge position.
const TDetCollectionItem& Item(const TNFe& nfe, int i) {
  return nfe.Det[static_cast<std::size_t>(i)];
}

// Every occurrence of de, found without regard to letter case, replaced by para.
std::string SubstituirSemCaixa(std::string_view s, std::string_view de, std::string_view para) {
  // An empty search text would match at every position without moving i forward, and the loop
  // below would not end.
  if (de.empty()) return std::string(s);
  const std::string chave = Maiusculas(de);
  const std::string texto = Maiusculas(s);
  if (texto.size() != s.size()) return SubstituirTudo(s, de, para);  // folding changed the bytes
  std::string r;
  std::size_t i = 0;
  while (i < s.size()) {
    // The search runs on the upper-cased copy and the cuts on the original, so kept text retains
    // its letter case. This works only because both have the same length, checked above. With de
    // "<br>" and para " - ", "Cor<BR>Azul" becomes "Cor - Azul".
    const std::size_t p = texto.find(chave, i);
    if (p == std::string::npos) break;
    r.append(s.substr(i, p - i));
    r.append(para);
    i = p + de.size();
  }
  // Appends what follows the last match. The min keeps the start within s, since substr throws for
  // a start beyond the end.
  r.append(s.substr(std::min(i, s.size())));
  return r;
}

// Observation pairs "campo: texto" joined by the break, then the break and one blank.
template <class Lista>
std::string JuntarObservacoes(const Lista& lista, const std::string& quebra) {
  // Two entries A/x and B/y with the mark "|" give "A: x|B: y| ". An empty list would still give
  // "| ", which is why the callers test Count first.
  std::string r;
  for (int i = 0; i < lista.Count(); ++i) {
    const auto& o = lista[static_cast<std::size_t>(i)];
    if (i > 0) r += quebra;
    r += o.xCampo + ": " + o.xTexto;
  }
  return r + quebra + " ";
}

}  // namespace

std::string TZeltDFeReport::CaractereQuebraDeLinha() const {
  if (ZeltNFe() == nullptr) return "|";
  return ZeltNFe()->Configuracoes().WebServices().QuebradeLinha();
}

std::string TZeltDFeReport::SeparadorDetalhamentos() const {
  return QuebraLinhaEmDetalhamentos ? kCRLF : " - ";
}

std::string TZeltDFeReport::ManterCodigo(std::string_view scEAN, std::string_view scProd) const {
  const std::string ean = Trim(scEAN);
  // The test comes after trimming, so a GTIN field holding only blanks also falls back to the
  // product code.
  if (ImprimeCodigoEan && !ean.empty() && ean != "SEM GTIN") return ean;
  return Trim(scProd);
}

std::string TZeltDFeReport::ManterNomeImpresso(std::string_view sXNome,
                                               std::string_view sXFant) const {
  // An empty sXFant falls back to sXNome, so the switch alone cannot blank the name.
  if (ImprimeNomeFantasia && !sXFant.empty()) return std::string(sXFant);
  return std::string(sXNome);
}

std::string TZeltDFeReport::ManterUnidades(std::string_view sUCom, std::string_view sUTrib) const {
  std::string r = Trim(sUCom);
  const std::string trib = Trim(sUTrib);
  // The taxable unit goes on a second line of the same cell. ManterQuantidades and
  // ManterValoresUnitarios stack their values in the same order, so the lines of the three columns
  // correspond.
  if (!trib.empty()) r += kCRLF + trib;
  return r;
}

std::string TZeltDFeReport::ManterQuantidades(double dQCom, double dQTrib) const {
  // Decimals are forced so that both lines look alike: with the default two places, 2 and 24 print
  // as "2,00" above "24,00", not as "2" and "24".
  std::string r = FormatarQuantidade(dQCom, true);
  if (dQTrib > 0) r += kCRLF + FormatarQuantidade(dQTrib, true);
  return r;
}

std::string TZeltDFeReport::ManterValoresUnitarios(double dVCom, double dVTrib) const {
  std::string r = FormatarValorUnitario(dVCom);
  // A taxable price of 0 adds no line, while the commercial price prints even when it is 0.
  if (dVTrib > 0) r += kCRLF + FormatarValorUnitario(dVTrib);
  return r;
}

std::string TZeltDFeReport::ManterInfAdFisco(const TNFe& ANFe) const {
  std::string r = ANFe.InfAdic.infAdFisco;
  // Drops one final CR LF, so that the break mark added below does not follow a real line break. A
  // text that was only CR LF becomes empty and returns at once.
  if (TerminaCom(r, kCRLF)) r.resize(r.size() - 2);
  if (r.empty()) return r;
  const TInfAdic& ad = ANFe.InfAdic;
  // The closing mark is wanted only when another part of the block has content. With the mark "|"
  // and infCpl filled, "X\r\n" and "X|" both give "X|"; with nothing following, "X\r\n" gives "X".
  const bool seguem = !ad.infCpl.empty() || ad.obsFisco.Count() > 0 || ad.procRef.Count() > 0 ||
                      ad.obsCont.Count() > 0;
  const std::string quebra = CaractereQuebraDeLinha();
  if (seguem && !TerminaCom(r, quebra)) r += quebra;
  return r;
}

// Labelled by what the number is, counting its letters and digits: a masked CNPJ
// ("12.345.678/0001-95", 18 characters) is still a CNPJ, and so is an alphanumeric one.
std::string TZeltDFeReport::TrataDocumento(std::string_view sCNPJCPF) const {
  if (sCNPJCPF.empty()) return {};
  const bool cnpj = SomenteLetrasENumeros(sCNPJCPF).size() == 14;
  return (cnpj ? " CNPJ: " : " CPF: ") + MascararCNPJouCPF(sCNPJCPF);
}

std::string TZeltDFeReport::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  // Only infDescricao joins this text to the product description; infNenhum and infSeparadamente
  // both give an empty result here.
  if (ExibeInforAdicProduto != TinfAdcProd::infDescricao || !ItemValido(aNFE, inItem)) return {};
  const std::string sep = SeparadorDetalhamentos();
  std::string r =
      SubstituirSemCaixa(Trim(Item(aNFE, inItem).infAdProd), CaractereQuebraDeLinha(), sep);
  // The separator leads only when there is text, so the result can be appended directly to xProd.
  // With the mark "|" and the separator " - ", "Lote 1|Val 2" becomes " - Lote 1 - Val 2".
  if (!r.empty()) r = sep + r;
  return r;
}

std::string TZeltDFeReport::ManterXPedNItemPed(const TNFe& aNFE, int inItem) const {
  if (!ImprimeXPedNItemPed || !ItemValido(aNFE, inItem)) return {};
  const TProd& p = Item(aNFE, inItem).Prod;
  // One filled field is enough to print both labels, the other one with an empty value.
  if (p.xPed.empty() && p.nItemPed.empty()) return {};
  // The leading ";" is a placeholder for the separator: xPed "123" and nItemPed "4" give " -
  // N.Pedido = 123  N.Item = 4" when the separator is " - ". The replacement runs over the joined
  // text, so a ";" inside either field changes too.
  return SubstituirTudo(";N.Pedido = " + p.xPed + "  N.Item = " + p.nItemPed, ";",
                        SeparadorDetalhamentos());
}

std::string TZeltDFeReport::ManterXProd(const TNFe& aNFE, int inItem) const {
  if (!ItemValido(aNFE, inItem)) return {};
  // The order matters: name, additional information, then order number. Either of the last two may
  // be empty and then leaves no stray separator.
  return Item(aNFE, inItem).Prod.xProd + ManterinfAdProd(aNFE, inItem) +
         ManterXPedNItemPed(aNFE, inItem);
}

std::string TZeltDFeReport::ManterInfCompl(const TNFe& ANFe) const { return ANFe.InfAdic.infCpl; }

std::string TZeltDFeReport::ManterInfContr(const TNFe& ANFe) const {
  if (!ImprimeInfContr || ANFe.InfAdic.obsCont.Count() == 0) return {};
  return JuntarObservacoes(ANFe.InfAdic.obsCont, CaractereQuebraDeLinha());
}

std::string TZeltDFeReport::ManterObsFisco(const TNFe& ANFe) const {
  if (ANFe.InfAdic.obsFisco.Count() == 0) return {};
  return JuntarObservacoes(ANFe.InfAdic.obsFisco, CaractereQuebraDeLinha());
}

std::string TZeltDFeReport::ManterProcreferenciado(const TNFe& ANFe) const {
  const TprocRefCollection& lista = ANFe.InfAdic.procRef;
  if (lista.Count() == 0) return {};
  const std::string quebra = CaractereQuebraDeLinha();
  std::string r;
  for (int i = 0; i < lista.Count(); ++i) {
    const TprocRefCollectionItem& p = lista[static_cast<std::size_t>(i)];
    if (i > 0) r += quebra;
    r += "PROCESSO OU ATO CONCESSÓRIO Nº: " + p.nProc +
         " - ORIGEM: " + DescricaoIndicadorProcesso(p.indProc);
  }
  // Same closing as JuntarObservacoes, so text appended afterwards starts behind a break mark.
  return r + quebra + " ";
}

std::string TZeltDFeReport::ManterVprod(double dVProd, double dvDesc) const {
  // With 100 and a discount of 10 this prints "90,00" when ImprimeTotalLiquido is on and "100,00"
  // when it is off.
  return FormatarComMascara(ImprimeTotalLiquido ? dVProd - dvDesc : dVProd, ",0.00");
}

std::string TZeltDFeReport::ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN, TpcnCSTIcms dCST) const {
  const bool simples = dCRT == TpcnCRT::crtSimplesNacional || dCRT == TpcnCRT::crtMEI;
  const bool cstMonofasico = dCST == TpcnCSTIcms::cst02 || dCST == TpcnCSTIcms::cst15 ||
                             dCST == TpcnCSTIcms::cst53 || dCST == TpcnCSTIcms::cst61;
  // Issuers under crtSimplesNacional or crtMEI normally show the CSOSN. The single-phase codes 02,
  // 15, 53 and 61 are the exception: crtMEI with cst61 prints the CST. Any other dCRT value prints
  // the CST whatever dCSOSN holds.
  if (simples && !cstMonofasico) return CodigoCSOSNIcms(dCSOSN);
  return CodigoCSTIcms(dCST);
}

std::string TZeltDFeReport::ManterdvTotTrib(double dvTotTrib) const {
  // With the switch off the column shows "0,00", not an empty text.
  return FormatarComMascara(ExibeTotalTributosItem ? dvTotTrib : 0, ",0.00");
}

double TZeltDFeReport::CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const {
  if (!ItemValido(ANFE, ANItem)) return 0;
  const TDetCollectionItem& det = Item(ANFE, ANItem);
  Currency d = det.Prod.vDesc;
  // A discount of 5 and an exempted ICMS of 2 give 7 with the switch on and 5 with it off.
  // CalcularValorLiquidoItem applies the same rule, so the two must change together.
  if (ExibeICMSDesoneradoComoDesconto) d += det.Imposto.ICMS.vICMSDeson;
  return d.ToDouble();
}

double TZeltDFeReport::CalcularValorDescontoTotal(const TNFe& ANFE) const {
  // Read from the document's totals group, not summed over the items, so it agrees with
  // CalcularValorDescontoItem only as far as the document's own figures do.
  Currency d = ANFE.Total.ICMSTot.vDesc;
  if (ExibeICMSDesoneradoComoDesconto) d += ANFE.Total.ICMSTot.vICMSDeson;
  return d.ToDouble();
}

double TZeltDFeReport::CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem,
                                                TValorLiquidoFlag ATipoCalculo) const {
  if (!ItemValido(ANFE, ANItem)) return 0;
  const TDetCollectionItem& det = Item(ANFE, ANItem);
  const TProd& p = det.Prod;
  // With every flag set and the ICMS switch off, vProd 100, vDesc 10, vOutro 3, vFrete 8 and vSeg
  // 2 give 103. With no flag the result is plain vProd.
  Currency v = p.vProd;
  if (ATipoCalculo.Contem(TValorLiquido::TVLDesconto)) {
    v -= p.vDesc;
    if (ExibeICMSDesoneradoComoDesconto) v -= det.Imposto.ICMS.vICMSDeson;
  }
  if (ATipoCalculo.Contem(TValorLiquido::TVLOutros)) v += p.vOutro;
  // Freight and insurance go together: either flag brings both.
  if (ATipoCalculo.Contem(TValorLiquido::TVLFrete) ||
      ATipoCalculo.Contem(TValorLiquido::TVLSeguros))
    v += p.vFrete + p.vSeg;
  return v.ToDouble();
}

double TZeltDFeReport::CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem) const {
  // All four parts count. Naming both freight and insurance still adds the pair once, because a
  // single test covers them.
  return CalcularValorLiquidoItem(ANFE, ANItem,
                                  {TValorLiquido::TVLFrete, TValorLiquido::TVLDesconto,
                                   TValorLiquido::TVLOutros, TValorLiquido::TVLSeguros});
}

std::string TZeltDFeReport::MontarPastaPDF(std::string_view APath) const {
  TZeltNFe* componente = ZeltNFe();
  if (componente == nullptr) return std::string(APath);
  TNotasFiscais& notas = componente->NotasFiscais();
  // The index is used only when the list has documents. An empty list leaves doc null, and the
  // folder is then built from the component's settings alone.
  const TNFe* doc = notas.Count() > 0 ? &notas.Items(FIndexImpressaoIndividual).NFe() : nullptr;
  TArquivosConfNFe& arquivos = componente->Configuracoes().Arquivos();

  // The issue date needs both a document and the EmissaoPathNFe setting; otherwise the component's
  // clock decides the folder.
  const TDateTime data =
      doc != nullptr && arquivos.EmissaoPathNFe() ? doc->Ide.dEmi : componente->Relogio().Agora();
  const int modelo = doc != nullptr ? doc->Ide.modelo : 0;
  // Model 0 also stands for no document here, and then the component names its own model. A model
  // other than 55, 65 or 0 gives an empty name.
  const std::string modeloTexto = modelo == 55   ? "NFe"
                                  : modelo == 65 ? "NFCe"
                                  : modelo == 0  ? componente->GetNomeModeloDFe()
                                                 : "";
  // The setting governs only this literal; modeloTexto is passed to GetPath in either case.
  const std::string literal = arquivos.AdicionarLiteral() ? modeloTexto : "";
  return arquivos.GetPath(APath, literal, doc != nullptr ? doc->Emit.CNPJCPF : "",
                          doc != nullptr ? doc->Emit.IE : "", data, modeloTexto);
}

}  // namespace zelt
