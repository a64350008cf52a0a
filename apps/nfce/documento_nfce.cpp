// apps/nfce/documento_nfce.cpp
#include "apps/nfce/documento_nfce.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/regras.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// Turns a sale into the NFC-e document model, and checks later that a document, a sale or stored
// rows still agree. PreencherNFCe fills a TNFe from the sale, the settings and the identification
// data, item by item through PreencherItem. For comparison, FatosDaVenda, FatosDoDocumento and
// FatosGuardados each reduce their source to a TFatosDaVenda with normalised codes, payments in
// cents and sorted lists, and DiferencaDosFatos words the first mismatch for the user. Other
// functions work on XML text: they cut out the protocol, assemble the processed document, read the
// emission time and drop the declaration.
constexpr const char* kDeclaracaoXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kTextoSimplesNacional =
    "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL, NAO GERA DIREITO A CREDITO "
    "FISCAL DE IPI.\r";

// The PIS and COFINS codes in the order of their enumerations.
constexpr std::array<std::string_view, 33> kCstPisCofins = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
    "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
    "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};

// The callers cast the index straight to TpcnCstPis or TpcnCstCofins, so the table must follow
// both enumerations: "49" gives 9, "50" gives 10. A code not in the table gives -1, and the caller
// then leaves the CST as it was.
int PosicaoCstPisCofins(std::string_view cst) {
  const auto it = std::find(kCstPisCofins.begin(), kCstPisCofins.end(), cst);
  return it == kCstPisCofins.end() ? -1 : static_cast<int>(it - kCstPisCofins.begin());
}

TpcnCSOSNIcms CsosnDoTexto(std::string_view t) {
  using C = TpcnCSOSNIcms;
  constexpr std::pair<std::string_view, C> tabela[] = {
      {"101", C::csosn101}, {"102", C::csosn102}, {"103", C::csosn103}, {"201", C::csosn201},
      {"202", C::csosn202}, {"203", C::csosn203}, {"300", C::csosn300}, {"400", C::csosn400},
      {"500", C::csosn500}, {"900", C::csosn900}};
  for (const auto& [codigo, membro] : tabela)
    if (codigo == t) return membro;
  // An unknown code becomes the empty member instead of an error, so a badly registered item does
  // not stop the filling of the document here.
  return C::csosnVazio;
}

TpcnCSTIcms CstDoTexto(std::string_view t) {
  using C = TpcnCSTIcms;
  constexpr std::pair<std::string_view, C> tabela[] = {
      {"00", C::cst00}, {"10", C::cst10}, {"20", C::cst20}, {"30", C::cst30}, {"40", C::cst40},
      {"41", C::cst41}, {"45", C::cst45}, {"50", C::cst50}, {"51", C::cst51}, {"60", C::cst60},
      {"61", C::cst61}, {"70", C::cst70}, {"90", C::cst90}};
  for (const auto& [codigo, membro] : tabela)
    if (codigo == t) return membro;
  // As in CsosnDoTexto, no match means the empty member. The match is on exactly two characters,
  // which is why the caller cuts the code out of CstICMS, whose first character is the origin.
  return C::cstVazio;
}

TpcnFormaPagamento FormaDoPagamento(TFormaPagamento f) {
  switch (f) {
    case TFormaPagamento::fDinheiro: return TpcnFormaPagamento::fpDinheiro;
    case TFormaPagamento::fCheque: return TpcnFormaPagamento::fpCheque;
    case TFormaPagamento::fCartaoCredito: return TpcnFormaPagamento::fpCartaoCredito;
    case TFormaPagamento::fCartaoDebito: return TpcnFormaPagamento::fpCartaoDebito;
    case TFormaPagamento::fCreditoLoja: return TpcnFormaPagamento::fpCreditoLoja;
    case TFormaPagamento::fValeAlimentacao: return TpcnFormaPagamento::fpValeAlimentacao;
    case TFormaPagamento::fValeRefeicao: return TpcnFormaPagamento::fpValeRefeicao;
    case TFormaPagamento::fValePresente: return TpcnFormaPagamento::fpValePresente;
    case TFormaPagamento::fValeCombustivel: return TpcnFormaPagamento::fpValeCombustivel;
    case TFormaPagamento::fOutros: return TpcnFormaPagamento::fpOutro;
  }
  // Reached when the value lies outside the enumeration, which a C++ enum variable can hold; such
  // a payment counts as "other".
  return TpcnFormaPagamento::fpOutro;
}

// The commercial GTIN of a code: the code when it is "0" + a valid EAN-13, else "SEM GTIN"
// (layout 4.00) or nothing.
std::string Gtin(const std::string& codigo, double versaoLeiaute) {
  if (!fValidaEAN(codigo)) return codigo;
  return versaoLeiaute == 4.0 ? "SEM GTIN" : "";
}

int InteiroDef(std::string_view texto, int padrao) {
  int n = 0;
  // Text that LerInteiro refuses gives padrao, so a bad postcode or city code of the customer does
  // not raise. The issuer's CEP in PreencherNFCe is read without this helper and does raise.
  return LerInteiro(Trim(texto), n) ? n : padrao;
}

// Expects a det just created by Det.New(): several fields are set only under a condition and
// otherwise keep their initial value. crtIndice is the index from the settings, one less than the
// CRT code PreencherNFCe writes: 0 takes the CSOSN path, 1 and 2 the CST path.
void PreencherItem(TDetCollectionItem& det, const TMovimentoItens& item, int crtIndice,
                   double versaoLeiaute) {
  TProd& p = det.Prod;
  p.nItem = item.NItem;
  p.cProd = item.CodigoBarras;
  // An item without its own EAN offers its bar code to Gtin instead; the taxable EAN below falls
  // back the same way, to the bar code and not to item.EAN.
  p.cEAN = Gtin(Trim(item.EAN).empty() ? Trim(item.CodigoBarras) : Trim(item.EAN), versaoLeiaute);
  p.cEANTrib = Gtin(Trim(item.EANTrib).empty() ? Trim(item.CodigoBarras) : Trim(item.EANTrib),
                    versaoLeiaute);
  p.xProd = item.Descricao;
  p.NCM = item.NCM;
  p.CEST = item.Cest;
  p.CFOP = item.CFOP;
  p.uCom = item.UN;
  p.qCom = item.QtdeAtual;
  p.vUnCom = item.PrecoUn.ToDouble();
  // Unit, quantity and price of taxation fall back to the commercial ones independently, with
  // empty text or zero meaning "not informed". An item of 2 at 10.00 with no taxable data gets
  // qTrib 2 and vUnTrib 10.00.
  p.uTrib = item.UNTrib.empty() ? item.UN : item.UNTrib;
  p.qTrib = item.QtdeTrib == Currency() ? item.QtdeAtual : item.QtdeTrib;
  p.vUnTrib = (item.ValorUnitTrib == Currency() ? item.PrecoUn : item.ValorUnitTrib).ToDouble();
  p.vProd = item.ValorSubTotal;
  p.vDesc = item.ValorDesconto;
  p.vOutro = item.ValorAcrescimo;

  TICMS& icms = det.Imposto.ICMS;
  const std::string cst = SubTexto(item.CstICMS, 1, 2);
  // The two codes exclude each other: the first regime fills CSOSN and leaves CST alone, the next
  // two do the reverse. Any other index fills neither.
  if (crtIndice == 0) {
    icms.CSOSN = CsosnDoTexto(SubTexto(item.Csosn, 1, 3));
  } else if (crtIndice == 1 || crtIndice == 2) {
    icms.CST = CstDoTexto(cst);
    // The benefit code goes out just for these CSTs; for another CST, or under CSOSN,
    // item.CodBeneficio is ignored.
    if (cst == "20" || cst == "30" || cst == "40" || cst == "51" || cst == "70" || cst == "90")
      p.cBenef = item.CodBeneficio;
  }
  // The digit is cast to the enumeration, so anything but one character from 0 to 3 is skipped and
  // modBC keeps its initial value.
  if (item.ModIcmsSt.size() == 1 && item.ModIcmsSt[0] >= '0' && item.ModIcmsSt[0] <= '3')
    icms.modBC = static_cast<TpcnDeterminacaoBaseIcms>(item.ModIcmsSt[0] - '0');
  icms.pICMS = item.AliqIcms;
  icms.vICMS = item.ValorIcms;
  icms.vBC = item.BcIcms;
  // The reason for the exemption switches the whole group on: when it is empty, the exempted
  // amount and the base reduction are not written even if the item has them.
  if (!item.MotDesICMS.empty()) {
    const int numeroCst = InteiroDef(cst, 0);
    if (numeroCst == 20 || numeroCst == 70) icms.pRedBC = item.AliqRedBC;
    icms.vICMSDeson = item.ValorIcmsDesonerado;
    int motivo = -1;
    // The upper bound keeps the cast inside the enumeration. A reason that is no number or out of
    // range leaves motDesICMS unset, while vICMSDeson has already been written.
    if (LerInteiro(item.MotDesICMS, motivo) && motivo >= 0 &&
        motivo <= static_cast<int>(TpcnMotivoDesoneracaoICMS::mdiOrgaoFomento))
      icms.motDesICMS = static_cast<TpcnMotivoDesoneracaoICMS>(motivo);
  }
  // The origin is the first character of CstICMS, and digits above 7 are ignored, so it is set
  // under both regimes whenever the item carries that code.
  if (!item.CstICMS.empty() && item.CstICMS[0] >= '0' && item.CstICMS[0] <= '7')
    icms.orig = static_cast<TpcnOrigemMercadoria>(item.CstICMS[0] - '0');

  if (const int i = PosicaoCstPisCofins(item.CstPis); i >= 0)
    det.Imposto.PIS.CST = static_cast<TpcnCstPis>(i);
  det.Imposto.PIS.vBC = item.BcPis;
  det.Imposto.PIS.pPIS = item.AliqPis;
  det.Imposto.PIS.vPIS = item.ValorPIS;
  if (const int i = PosicaoCstPisCofins(item.CstCofins); i >= 0)
    det.Imposto.COFINS.CST = static_cast<TpcnCstCofins>(i);
  det.Imposto.COFINS.vBC = item.BcCofins;
  det.Imposto.COFINS.pCOFINS = item.AliqCofins;
  det.Imposto.COFINS.vCOFINS = item.ValorCofins;
  det.Imposto.vTotTrib = item.ValorAproxImposto;
  det.infAdProd.clear();
}

}  // namespace

namespace {

// One field that a document generated again may not change, with its name for the message.
template <class T>
void Comparar(std::vector<std::string>& diferencas, const std::string& nome, const T& antes,
              const T& depois) {
  // Equality is exact, for floating-point fields too: there is no tolerance, so both documents
  // must come from the same values by the same calculation.
  if (antes == depois) return;
  // The branch is picked at compile time because each form of text compiles only for its own type.
  // The last one serves integers; a type std::to_string does not take fails to compile, so a new
  // kind of field needs its own branch.
  if constexpr (std::is_same_v<T, Currency>)
    diferencas.push_back(nome + ": " + antes.Format(2) + " → " + depois.Format(2));
  else if constexpr (std::is_same_v<T, std::string>)
    diferencas.push_back(nome + ": \"" + antes + "\" → \"" + depois + "\"");
  else if constexpr (std::is_floating_point_v<T>)
    diferencas.push_back(nome + ": " + FormatarDoubleCurto(antes) + " → " +
                         FormatarDoubleCurto(depois));
  else if constexpr (std::is_same_v<T, TDateTime>)
    diferencas.push_back(nome + ": " + antes.Format("dd/mm/yyyy hh:nn:ss") + " → " +
                         depois.Format("dd/mm/yyyy hh:nn:ss"));
  else
    diferencas.push_back(nome + ": " + std::to_string(antes) + " → " + std::to_string(depois));
}

}  // namespace

// Collects every difference instead of stopping at the first, and joins them with "; ". An empty
// result means that none of the compared fields changed; fields not listed here may still differ.
std::string DiferencasDaRegeracao(const TNFe& recusada, const TNFe& nova) {
  std::vector<std::string> d;
  const TIde& a = recusada.Ide;
  const TIde& b = nova.Ide;
  // Number, series, cNF, model, issuer CNPJ and the year and month of emission are parts of the
  // access key, so a change in one of them would make a different key.
  Comparar(d, "o número (nNF)", a.nNF, b.nNF);
  Comparar(d, "a série", a.serie, b.serie);
  Comparar(d, "o código numérico (cNF)", a.cNF, b.cNF);
  Comparar(d, "o modelo", a.modelo, b.modelo);
  Comparar(d, "a data-hora de emissão", a.dEmi, b.dEmi);
  Comparar(d, "a data-hora da contingência", a.dhCont, b.dhCont);
  Comparar(d, "o CNPJ do emitente", recusada.Emit.CNPJCPF, nova.Emit.CNPJCPF);
  Comparar(d, "o CPF/CNPJ do consumidor", recusada.Dest.CNPJCPF, nova.Dest.CNPJCPF);
  Comparar(d, "a quantidade de itens", recusada.Det.Count(), nova.Det.Count());
  // Items are paired by position and only as far as both lists go; a difference in count was
  // reported just above. With 3 items against 2, the first two pairs are compared. An item
  // inserted at the front shifts the pairs and shows up as differences in those after it.
  for (int i = 0; i < std::min(recusada.Det.Count(), nova.Det.Count()); ++i) {
    const TDetCollectionItem& x = recusada.Det[i];
    const TDetCollectionItem& y = nova.Det[i];
    // Counts from 1, as a person reads it: index 0 is named "do item 1".
    const std::string item = " do item " + std::to_string(i + 1);
    Comparar(d, "a quantidade" + item, x.Prod.qCom, y.Prod.qCom);
    Comparar(d, "o valor unitário" + item, x.Prod.vUnCom, y.Prod.vUnCom);
    Comparar(d, "o valor" + item, x.Prod.vProd, y.Prod.vProd);
    Comparar(d, "o desconto" + item, x.Prod.vDesc, y.Prod.vDesc);
    Comparar(d, "o acréscimo" + item, x.Prod.vOutro, y.Prod.vOutro);
    Comparar(d, "a base do ICMS" + item, x.Imposto.ICMS.vBC, y.Imposto.ICMS.vBC);
    Comparar(d, "a alíquota do ICMS" + item, x.Imposto.ICMS.pICMS, y.Imposto.ICMS.pICMS);
    Comparar(d, "o ICMS" + item, x.Imposto.ICMS.vICMS, y.Imposto.ICMS.vICMS);
    Comparar(d, "o PIS" + item, x.Imposto.PIS.vPIS, y.Imposto.PIS.vPIS);
    Comparar(d, "a COFINS" + item, x.Imposto.COFINS.vCOFINS, y.Imposto.COFINS.vCOFINS);
  }
  // Pointers to members let one loop read the same field from both documents. To cover another
  // Currency total, add a row here.
  static constexpr std::pair<const char*, Currency TICMSTot::*> kTotais[] = {
      {"o valor total (vNF)", &TICMSTot::vNF},
      {"o total dos produtos (vProd)", &TICMSTot::vProd},
      {"o desconto total (vDesc)", &TICMSTot::vDesc},
      {"o acréscimo total (vOutro)", &TICMSTot::vOutro},
      {"a base do ICMS (vBC)", &TICMSTot::vBC},
      {"o ICMS (vICMS)", &TICMSTot::vICMS},
      {"o ICMS desonerado (vICMSDeson)", &TICMSTot::vICMSDeson},
      {"a base do ICMS ST (vBCST)", &TICMSTot::vBCST},
      {"o ICMS ST (vST)", &TICMSTot::vST},
      {"o PIS (vPIS)", &TICMSTot::vPIS},
      {"a COFINS (vCOFINS)", &TICMSTot::vCOFINS},
  };
  for (const auto& [nome, campo] : kTotais)
    Comparar(d, nome, recusada.Total.ICMSTot.*campo, nova.Total.ICMSTot.*campo);
  std::string r;
  // The separator goes in front of each entry but the first, so the text never ends in "; ".
  for (const std::string& x : d) r += (r.empty() ? "" : "; ") + x;
  return r;
}

// Copies the protocol element as text, tags included, without parsing, so it stays byte for byte
// as received. A missing opening or closing tag gives an empty string.
std::string ProtocoloDoProcessado(std::string_view xml) {
  // The tag is searched for without its ">" because it may carry attributes, such as the version.
  const std::size_t inicio = xml.find("<protNFe");
  if (inicio == std::string_view::npos) return {};
  const std::string_view fim = "</protNFe>";
  const std::size_t final = xml.find(fim, inicio);
  if (final == std::string_view::npos) return {};
  // The closing tag's 10 characters belong to the result: with inicio 100 and final 400 the length
  // is 400 + 10 - 100 = 310.
  return std::string(xml.substr(inicio, final + fim.size() - inicio));
}

// Joins the signed document and its protocol as texts. The signed part is not generated again from
// a model, since a changed byte in it could break the signature.
std::string MontarProcessado(std::string_view assinado, const std::string& protocolo) {
  TProcNFe proc;
  // The document is nested inside another element, and XML allows a declaration only at the very
  // start of a text.
  proc.XML_NFe = SemDeclaracao(assinado);
  proc.XML_prot = protocolo;
  proc.Versao = "4.00";
  TGerador gerador;
  // An empty protocol and a failed generation both give an empty string, so callers must check for
  // it before they store the result.
  if (protocolo.empty() || !GerarXML(proc, gerador)) return {};
  return gerador.ArquivoFormatoXML;
}

// Reads back the till and sale fields that PreencherNFCe writes. A field the document lacks stays
// empty, and if a name occurs twice the last one counts.
TFatoDoDocumento FatoDoDocumento(const TNFe& nfe) {
  TFatoDoDocumento f;
  for (const TobsContCollectionItem& o : nfe.InfAdic.obsCont) {
    if (o.xCampo == kCampoCaixa) f.Caixa = Trim(o.xTexto);
    if (o.xCampo == kCampoVenda) f.Venda = Trim(o.xTexto);
  }
  return f;
}

namespace {
// A sale number in the form the document's text filter cannot change any further, whatever its
// settings: accents off their letters and a character outside the Windows-1252 code page as the
// accent filter leaves them, every control character as a blank, blank runs as one, trimmed.
// Digits, letters and ASCII punctuation stay as written: "78-51" and "7851" are two sales.
std::string FormaComparavelDaVenda(std::string_view texto) {
  // Accents come off first, so that whatever blanks or control characters that step leaves are
  // still cleaned by the loop below.
  std::string semAcentos = TiraAcentos(texto);
  std::string r;
  r.reserve(semAcentos.size());
  for (char c : semAcentos) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass for
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    // Drops a blank at the start or after another blank. "  A   B " becomes "A B ", and the loop
    // after this one removes the last blank.
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}
}  // namespace

// Compares the sale number in a document with that of a sale. The sale's side is trimmed and cut
// to 60 bytes first, in the order PreencherNFCe writes it, so a number of 70 characters matches a
// document that holds its first 60.
bool DocumentoNomeiaAVenda(std::string_view vendaNoDocumento, std::string_view venda) {
  // Held in a local because the string_view below points into it.
  const std::string numero = Trim(venda);
  return FormaComparavelDaVenda(vendaNoDocumento) ==
         FormaComparavelDaVenda(std::string_view(numero).substr(0, 60));
}

namespace {

// Gives item codes the same treatment as sale numbers. Each source passes through here, so a code
// altered by the text filter still matches; codes that differ only after the 60th byte compare as
// equal.
std::string CodigoComparavel(std::string_view codigo) {
  const std::string t = Trim(codigo);
  return FormaComparavelDaVenda(std::string_view(t).substr(0, 60));
}

// What the document writes of an amount: cents.
Currency EmCentavos(Currency valor) { return valor.RoundTo(2); }

// Must run after the last entry is added: the lists are compared with == and std::set_difference,
// and the latter requires sorted ranges. It also makes the order of items and payments irrelevant.
void OrdenarFatos(TFatosDaVenda& f) {
  std::sort(f.Pagamentos.begin(), f.Pagamentos.end());
  std::sort(f.Itens.begin(), f.Itens.end());
  std::sort(f.Precos.begin(), f.Precos.end());
}

void AcrescentarItem(TFatosDaVenda& f, std::string_view codigo, Currency quantidade,
                     std::optional<Currency> preco) {
  // The normalised code is copied into Itens and moved into Precos afterwards; the order matters,
  // because the string is empty or unspecified after the move.
  std::string comparavel = CodigoComparavel(codigo);
  f.Itens.emplace_back(comparavel, quantidade);
  // One item without a price clears PrecosConhecidos for the whole set, and DiferencaDosFatos then
  // skips prices altogether. While the flag holds, Precos has one entry for each one in Itens.
  if (preco)
    f.Precos.emplace_back(std::move(comparavel), quantidade, *preco);
  else
    f.PrecosConhecidos = false;
}

const char* NomeDaForma(int tPag) {
  using F = TpcnFormaPagamento;
  // The integer was made from this same enumeration in PagamentoComparavel, so the cast restores
  // it. Forms without a case of their own are shown as "outros".
  switch (static_cast<F>(tPag)) {
    case F::fpDinheiro: return "dinheiro";
    case F::fpCheque: return "cheque";
    case F::fpCartaoCredito: return "cartão de crédito";
    case F::fpCartaoDebito: return "cartão de débito";
    case F::fpCreditoLoja: return "crédito loja";
    case F::fpValeAlimentacao: return "vale alimentação";
    case F::fpValeRefeicao: return "vale refeição";
    case F::fpValePresente: return "vale presente";
    case F::fpValeCombustivel: return "vale combustível";
    default: return "outros";
  }
}

// A payment as the document's tPag (its ordinal) and amount.
std::pair<int, Currency> PagamentoComparavel(TpcnFormaPagamento tPag, Currency valor) {
  // Rounding puts a stored or sale amount with more decimals on the level of the document: 10.0040
  // and 10.00 become the same payment.
  return {static_cast<int>(tPag), EmCentavos(valor)};
}

// An amount as the shop writes it: "1.234,56".
std::string Quantia(Currency valor) { return FormatarComMascara(valor.ToDouble(), ",0.00"); }

// A quantity as the shop writes it: "2", "1,5", "0,125".
std::string Quantidade(Currency valor) {
  // The mask yields a fixed three places, then the zeros go, then a comma left bare: "1,500"
  // becomes "1,5" and "2,000" becomes "2," and then "2". The comma stops the loop, so "10,000"
  // ends as "10" and not "1".
  std::string r = FormatarComMascara(valor.ToDouble(), ",0.000");
  while (r.ends_with('0')) r.pop_back();
  if (r.ends_with(',')) r.pop_back();
  return r;
}

// A unit price as the shop writes it: "9,50", or the four places it has, "8,4999".
std::string PrecoLegivel(Currency preco) {
  // A price is shown with four places when two would hide the difference the message is about.
  return preco.RoundTo(2) == preco ? Quantia(preco) : FormatarComMascara(preco.ToDouble(), ",0.0000");
}

// Lists payments in their sorted order, by form and then amount, as text for the message of
// DiferencaDosFatos.
std::string DescreverPagamentos(const TFatosDaVenda& f) {
  if (f.Pagamentos.empty()) return "nenhum";
  std::string r;
  for (const auto& [forma, valor] : f.Pagamentos)
    r += (r.empty() ? "" : ", ") + std::string(NomeDaForma(forma)) + " " + Quantia(valor);
  return r;
}

// The first item of a that b lacks (counting repeats), "" when none.
std::string ItemQueFalta(const std::vector<std::pair<std::string, Currency>>& a,
                         const std::vector<std::pair<std::string, Currency>>& b) {
  // Works on sorted lists and counts repeats: with the same code and quantity twice in a and once
  // in b, one is left over. Quantity is part of the entry, so 2 of a code against 3 of it is
  // reported as a missing "× 2".
  std::vector<std::pair<std::string, Currency>> falta;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(falta));
  if (falta.empty()) return {};
  return falta.front().first + " × " + Quantidade(falta.front().second);
}

// The first item of a at a price b does not have it at (counting repeats), "" when none.
std::string PrecoQueFalta(const std::vector<std::tuple<std::string, Currency, Currency>>& a,
                          const std::vector<std::tuple<std::string, Currency, Currency>>& b) {
  // The price is part of the entry here. DiferencaDosFatos calls this once the item lists match,
  // so what is left over differs in price alone.
  std::vector<std::tuple<std::string, Currency, Currency>> falta;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(falta));
  if (falta.empty()) return {};
  const auto& [codigo, quantidade, preco] = falta.front();
  return codigo + " × " + Quantidade(quantidade) + " a " + PrecoLegivel(preco);
}

}  // namespace

std::string ConsumidorComoNoDocumento(std::string_view cpfCnpj) {
  // The prefix keeps a foreign id from ever equalling a CPF or CNPJ. FatosDoDocumento builds the
  // same text, so both must change together.
  if (const std::string id = IdEstrangeiroDoConsumidor(cpfCnpj); !id.empty()) return "estrangeiro " + id;
  std::string numero = SomenteLetrasENumeros(Trim(cpfCnpj));
  if (numero.empty()) return numero;
  // Restores leading zeros: up to 11 characters are padded to a CPF, 12 or 13 to a CNPJ.
  // "1234567890" becomes "01234567890". An empty number returned earlier, so an unidentified buyer
  // is not turned into eleven zeros.
  return PadEsquerda(numero, numero.size() <= 11 ? 11 : std::max<std::size_t>(numero.size(), 14), '0');
}

// Decides whether the buyer's number goes to idEstrangeiro; empty means that it is treated as a
// CPF or CNPJ. PreencherNFCe and the comparison both use it, so they classify a buyer alike.
std::string IdEstrangeiroDoConsumidor(std::string_view cpfCgc) {
  const std::string id = SomenteLetrasENumeros(Trim(cpfCgc));
  // Takes unsigned char because std::isalpha is undefined for negative values other than EOF.
  const auto letra = [](unsigned char c) { return std::isalpha(c) != 0; };
  // An alphanumeric CNPJ: twelve letters or digits, then its two check digits.
  const bool cnpj = id.size() == 14 && !letra(id[12]) && !letra(id[13]);
  // Letters mean a foreign id unless the text has the shape of an alphanumeric CNPJ, and more than
  // 14 characters is foreign even without letters. "AB123456" is foreign; "12ABC34501DE35" is not,
  // having 14 characters and two final digits. The result is cut to 20, the most the field holds.
  if ((std::any_of(id.begin(), id.end(), letra) && !cnpj) || id.size() > 14) return id.substr(0, 20);
  return {};
}

TFatosDaVenda FatosDaVenda(const TMovimento& venda, bool comCancelados) {
  TFatosDaVenda f;
  // A sale without buyer data leaves both names empty, whatever number the record holds, just as
  // PreencherNFCe writes no buyer for it.
  if (venda.TipoCliente != TTipoCliente::semDadosInf) {
    f.Consumidor = ConsumidorComoNoDocumento(venda.Destinatario.CPFCNPJ);
    f.ConsumidorDaPrimeiraLinha = venda.CPFCNPJDaPrimeiraLinha
                                      ? ConsumidorComoNoDocumento(*venda.CPFCNPJDaPrimeiraLinha)
                                      : f.Consumidor;
  }
  // The same field that PreencherNFCe writes as vNF, not a sum of the payments, which may include
  // change.
  f.Total = venda.FormasPagtos.ValorTotalPedido;
  for (const TFormaPagto& p : venda.FormasPagtos) {
    // Lines with these two codes, and amounts of zero or less, are not counted as payments.
    // FatosGuardados applies the same filter; if the two drift apart, a stored note stops matching
    // its own sale.
    if (p.SiglaForma == "DE" || p.SiglaForma == "AC" || p.ValorPagto <= Currency()) continue;
    f.Pagamentos.push_back(PagamentoComparavel(FormaDoPagamento(p.FormaPagamento), p.ValorPagto));
  }
  for (const cMovimento::TDetCollectionItem& d : venda.Det) {
    const TMovimentoItens& item = d.MovimentoItens;
    // The document carries no cancelled items, so they count only when the caller asks for them,
    // to compare with stored rows that kept them.
    if (item.Cancelado && !comCancelados) continue;
    AcrescentarItem(f, item.CodigoBarras, item.QtdeAtual, item.PrecoUn);
  }
  OrdenarFatos(f);
  return f;
}

TFatosDaVenda FatosDoDocumento(const TNFe& documento) {
  TFatosDaVenda f;
  // The CPF or CNPJ takes precedence; the foreign id is read when that field is blank, since
  // PreencherNFCe fills one or the other.
  if (!Trim(documento.Dest.CNPJCPF).empty())
    f.Consumidor = ConsumidorComoNoDocumento(documento.Dest.CNPJCPF);
  else if (const std::string id = Trim(documento.Dest.idEstrangeiro); !id.empty())
    f.Consumidor = "estrangeiro " + id;
  // A document names one buyer, so the second field repeats the first.
  f.ConsumidorDaPrimeiraLinha = f.Consumidor;
  f.Total = documento.Total.ICMSTot.vNF;
  for (int i = 0; i < documento.pag.Count(); ++i) {
    const TpagCollectionItem& pag = documento.pag[i];
    if (pag.vPag <= Currency()) continue;
    f.Pagamentos.push_back(PagamentoComparavel(pag.tPag, pag.vPag));
  }
  for (int i = 0; i < documento.Det.Count(); ++i) {
    const TProd& p = documento.Det[i].Prod;
    // PreencherItem turned the price into a double; taking it back to Currency lets it be compared
    // for equality with the sale's.
    AcrescentarItem(f, p.cProd, p.qCom, Currency::FromDouble(p.vUnCom));
  }
  OrdenarFatos(f);
  return f;
}

TFatosDaVenda FatosGuardados(Currency total, const std::vector<TItemGuardado>& itens,
                             const std::vector<TPagamentoGuardado>& pagamentos) {
  TFatosDaVenda f;
  f.Total = total;
  for (const TPagamentoGuardado& p : pagamentos) {
    // Takes the first row with a buyer, ahead of the filter below: a row that is no payment, or
    // paid nothing, may still be the one that names the buyer.
    if (f.Consumidor.empty()) f.Consumidor = ConsumidorComoNoDocumento(p.CpfCgc);
    const std::string forma = Trim(p.Forma);
    if (forma == "DE" || forma == "AC" || p.Pago <= Currency()) continue;
    f.Pagamentos.push_back(PagamentoComparavel(FormaDoPagamento(FormaDaSigla(forma)), p.Pago));
  }
  f.ConsumidorDaPrimeiraLinha = f.Consumidor;
  for (const TItemGuardado& i : itens) AcrescentarItem(f, i.Codigo, i.Quantidade, i.PrecoUnitario);
  OrdenarFatos(f);
  return f;
}

// Returns the first difference found, in the order total, buyer, payments, items, prices, or an
// empty string when the two agree. The wording assumes that the first argument stands for the
// NFC-e and the second for the sale.
std::string DiferencaDosFatos(const TFatosDaVenda& documento, const TFatosDaVenda& venda) {
  if (documento.Total != venda.Total)
    return "o total da NFC-e é " + Quantia(documento.Total) + " e o da venda " + Quantia(venda.Total);
  // The document's buyer may match either the sale's final buyer or the one on its first line;
  // only when it matches neither is there a difference.
  if (documento.Consumidor != venda.Consumidor && documento.Consumidor != venda.ConsumidorDaPrimeiraLinha) {
    if (documento.Consumidor.empty()) return "a venda identifica o consumidor e a NFC-e não";
    if (venda.Consumidor.empty()) return "a NFC-e identifica o consumidor e a venda não";
    return "a NFC-e e a venda identificam consumidores diferentes";
  }
  if (documento.Pagamentos != venda.Pagamentos)
    return "os pagamentos da NFC-e são " + DescreverPagamentos(documento) + " e os da venda " +
           DescreverPagamentos(venda);
  // Both directions are needed: this finds items the document lacks, the next check those it has
  // in excess.
  if (const std::string falta = ItemQueFalta(venda.Itens, documento.Itens); !falta.empty())
    return "a venda tem " + falta + " que a NFC-e não tem";
  if (const std::string sobra = ItemQueFalta(documento.Itens, venda.Itens); !sobra.empty())
    return "a NFC-e tem " + sobra + " que a venda não tem";
  // One direction is enough here. The item lists are equal by now, so both price lists have the
  // same length, and nothing missing from one means nothing extra in the other. With a price
  // unknown on either side the check is skipped.
  if (documento.PrecosConhecidos && venda.PrecosConhecidos)
    if (const std::string outro = PrecoQueFalta(venda.Precos, documento.Precos); !outro.empty())
      return "a venda tem " + outro + " e a NFC-e o tem a outro preço";
  return {};
}

std::string DiferencaDoConteudo(const TNFe& documento, const TMovimento& venda) {
  return DiferencaDosFatos(FatosDoDocumento(documento), FatosDaVenda(venda));
}

// Asks whether stored items are those of the sale, by code and quantity, and by price when all
// stored prices are known. Total and payments are left blank because they are not looked at.
bool ItensGuardadosDaVenda(const std::vector<TItemGuardado>& itens, const TMovimento& venda) {
  const TFatosDaVenda guardados = FatosGuardados(Currency(), itens, {});
  const auto mesmos = [&guardados](const TFatosDaVenda& f) {
    return guardados.Itens == f.Itens && (!guardados.PrecosConhecidos || guardados.Precos == f.Precos);
  };
  // Stored rows may or may not include cancelled items, so either reading of the sale is accepted.
  return mesmos(FatosDaVenda(venda, true)) || mesmos(FatosDaVenda(venda));
}

std::string DiferencaDaNota(Currency total, const std::vector<TItemGuardado>& itens,
                            const std::vector<TPagamentoGuardado>& pagamentos,
                            const TMovimento& venda) {
  const TFatosDaVenda guardados = FatosGuardados(total, itens, pagamentos);
  // A note recorded from the sale keeps its cancelled items; one taken back from its document
  // holds those the document has.
  TFatosDaVenda todos = FatosDaVenda(venda, true);
  // The stored items decide which reading of the sale applies. For a sale of 3 items with 1
  // cancelled, 3 matching rows are compared with all items; 2 rows, or any mismatch, are compared
  // without the cancelled one, so the message names active items.
  if (guardados.Itens == todos.Itens) return DiferencaDosFatos(guardados, todos);
  return DiferencaDosFatos(guardados, FatosDaVenda(venda));
}

// Tells when a document was issued, on the clock of the state whose offset is minutosDoFuso.
// Missing or unreadable times give an empty string, so the caller can leave the phrase out.
std::string QuandoFoiEmitida(std::string_view xml, TDateTime agora, int minutosDoFuso) {
  const std::string_view inicio = "<dhEmi>";
  const std::size_t p = xml.find(inicio);
  if (p == std::string_view::npos) return {};
  const std::size_t q = xml.find('<', p + inicio.size());
  if (q == std::string_view::npos) return {};
  const std::string_view texto = xml.substr(p + inicio.size(), q - p - inicio.size());
  bool ok = false;
  // The first 19 characters are the date and time as written, "2024-05-10T14:30:00", without
  // offset or fractions.
  const TDateTime parede = TDateTime::FromIso(texto.substr(0, std::min<std::size_t>(texto.size(), 19)), ok);
  if (!ok) return {};
  // The offset as written ("-03:00"; "Z" or none: UTC).
  int minutos = 0;
  // The offset starts at index 19, with its colon at 22 and its last digit at 24, hence the
  // minimum of 25 characters.
  if (texto.size() >= 25 && (texto[19] == '+' || texto[19] == '-') && texto[22] == ':') {
    int h = 0, m = 0;
    if (!LerInteiro(texto.substr(20, 2), h) || !LerInteiro(texto.substr(23, 2), m)) return {};
    // The sign covers hours and minutes together: "-03:00" gives -180.
    minutos = (texto[19] == '-' ? -1 : 1) * (h * 60 + m);
  }
  // Moves the time from the written offset to the state's. Written 14:30 at -180 for a state at
  // -240, the shift is -240 + 180 = -60 and the result 13:30.
  const TDateTime noEstado = parede.IncMinutes(minutosDoFuso - minutos);
  int ano = 0, anoAgora = 0, mes = 0, dia = 0;
  noEstado.DecodeDate(ano, mes, dia);
  agora.DecodeDate(anoAgora, mes, dia);  // its year alone
  // The year is compared after the shift: 00:30 UTC on 1 January falls on 31 December at -180, so
  // the year is shown if agora is already in the new one.
  return noEstado.Format(ano == anoAgora ? "dd/mm" : "dd/mm/yyyy") + " às " + noEstado.Format("hh:nn");
}

// Returns the message that refuses a sale number holding a control character, or empty when the
// number can go out. It names the first one found, so the user can look for it.
std::string RecusaDoNumeroDaVenda(std::string_view venda) {
  static const char* const kNomes[32] = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
      "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
      "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  for (const unsigned char c : venda) {
    // The TAB passes because PreencherNFCe writes it as a blank. This test also keeps the index
    // below 32 for kNomes, where a line feed, code 10, finds "LF"; the unused "TAB" entry holds
    // the later names in place.
    if (c >= 0x20 || c == '\t') continue;
    return "O número da venda contém o caractere de controle " + std::string(kNomes[c]) +
           " (código " + std::to_string(c) + "), que a NFC-e não pode levar: corrija o número "
           "da venda no sistema de vendas e envie a venda de novo. A NFC-e não foi emitida.";
  }
  return {};
}

std::string XmlSemDeclaracao(std::string_view xml) {
  const std::string minusculo = Minusculas(xml);
  const std::string declaracao = Minusculas(kDeclaracaoXml);
  // Searching in lower case makes the match ignore case. The position is then applied to the
  // original text, which needs Minusculas to keep the length of whatever precedes it. A
  // declaration spelled otherwise, with single quotes for instance, stays.
  const std::size_t p = minusculo.find(declaracao);
  std::string r(xml);
  if (p != std::string::npos) r.erase(p, declaracao.size());
  return r;
}

// Expects an empty TNFe, because entries are appended to its lists. It reorders the items of
// venda, and it can raise EConvertError over the issuer's CEP when nfe is already partly filled,
// so a document must not be used after an exception.
void PreencherNFCe(TNFe& nfe, TMovimento& venda, const TConfiguracaoNFCe& c,
                   const TDadosIdentificacao& d) {
  const TSecaoEmitente& emitente = c.Emitente;

  TIde& ide = nfe.Ide;
  ide.natOp = "VENDA DE MERCADORIA";
  if (!Trim(emitente.AutXML).empty()) nfe.autXML.New().CNPJCPF = Trim(emitente.AutXML);
  ide.verProc = d.verProc;
  // An offline document must state when and why contingency began; in normal emission both fields
  // stay untouched. The same flag picks tpEmis below, so the three always agree.
  if (d.Offline) {
    ide.xJust = kJustificativaContingencia;
    ide.dhCont = d.dhCont;
  }
  // Number and cNF come from the caller, so a document can be generated again with the same ones,
  // as DiferencasDaRegeracao checks.
  ide.nNF = d.nNF;
  ide.cNF = d.cNF;
  ide.serie = kSerieNFCe;
  ide.tpEmis = d.Offline ? TpcnTipoEmissao::teOffLine : TpcnTipoEmissao::teNormal;
  ide.idDest = TpcnDestinoOperacao::doInterna;
  ide.modelo = kModeloNFCe;
  ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
  ide.indPres = TpcnPresencaComprador::pcPresencial;
  // Emission and departure share the one instant in d.Agora; the clock is not read again, so they
  // cannot differ by a second.
  ide.dEmi = d.Agora;
  ide.dSaiEnt = d.Agora;
  ide.hSaiEnt = d.Agora;
  ide.tpNF = TpcnTipoNFe::tnSaida;
  ide.tpImp = TpcnTipoImpressao::tiNFCe;
  ide.cUF = CodigoIBGEDaUF(emitente.UF);
  ide.cMunFG = d.cMunFG;

  TEmit& emit = nfe.Emit;
  bool ok = false;
  // The settings hold a zero-based index and the document a code that starts at 1: index 0 becomes
  // "1".
  emit.CRT = CRTDoCodigo(ok, std::to_string(emitente.CRT + 1));
  emit.CNPJCPF = emitente.CNPJ;
  emit.IE = Trim(emitente.IE).empty() ? "ISENTO" : emitente.IE;
  emit.xNome = emitente.RazaoSocial;
  emit.xFant = emitente.Fantasia;
  emit.IEST.clear();
  emit.EnderEmit.fone = emitente.Fone;
  // The hyphen goes because the field is an integer: "12345-678" becomes 12345678. A blank CEP
  // counts as zero, but any other text that is no number raises, as the issuer's data must be
  // right.
  std::string cep = SubstituirTudo(Trim(emitente.CEP), "-", "");
  if (cep.empty()) cep = "00000000";
  if (!LerInteiro(cep, emit.EnderEmit.CEP))
    throw EConvertError("'" + cep + "' não é um valor inteiro válido");
  emit.EnderEmit.xLgr = emitente.Logradouro;
  emit.EnderEmit.nro = emitente.Numero;
  emit.EnderEmit.xCpl = emitente.Complemento;
  emit.EnderEmit.xBairro = emitente.Bairro;
  emit.EnderEmit.cMun = d.cMunFG;
  emit.EnderEmit.xMun = emitente.Cidade;
  emit.EnderEmit.UF = emitente.UF;
  emit.EnderEmit.cPais = 1058;
  emit.EnderEmit.xPais = "BRASIL";

  const cMovimento::TDestinatario& cliente = venda.Destinatario;
  // Three levels of buyer: none at all, identification alone, and identification with address,
  // which the next block adds for comDadosInf.
  if (venda.TipoCliente != TTipoCliente::semDadosInf) {
    // A foreigner's passport is no CPF: written as one, the schema refuses the sale.
    if (std::string id = IdEstrangeiroDoConsumidor(cliente.CPFCNPJ); !id.empty())
      nfe.Dest.idEstrangeiro = std::move(id);
    else
      nfe.Dest.CNPJCPF = cliente.CPFCNPJ;
    nfe.Dest.xNome = cliente.Nome;
    nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
  }
  if (venda.TipoCliente == TTipoCliente::comDadosInf) {
    TEnderDest& end = nfe.Dest.EnderDest;
    end.CEP = InteiroDef(cliente.Cep, 0);
    end.xLgr = cliente.Logradouro;
    end.nro = cliente.Numero;
    end.xCpl = cliente.Complemento;
    end.xBairro = cliente.Bairro;
    // City code, city name and state each fall back to the issuer's when blank or unreadable, one
    // by one and not as a group.
    end.cMun = InteiroDef(cliente.CodMunicipio, d.cMunFG);
    end.xMun = Trim(cliente.Municipio).empty() ? emitente.Cidade : Trim(cliente.Municipio);
    end.UF = Trim(cliente.UF).empty() ? emitente.UF : Trim(cliente.UF);
    end.cPais = 1058;
    end.xPais = "BRASIL";
    nfe.Dest.Email = cliente.Email;
  }

  // Every form of payment has its entry, so the payments add up to what the buyer paid.
  for (int i = 0; i < venda.FormasPagtos.Count(); ++i) {
    const TFormaPagto& pagamento = venda.FormasPagtos[i];
    if (pagamento.ValorPagto <= Currency()) continue;
    TpagCollectionItem& pag = nfe.pag.New();
    pag.tPag = FormaDoPagamento(pagamento.FormaPagamento);
    // Only card payments carry the integration type and the brand.
    if (pagamento.FormaPagamento == TFormaPagamento::fCartaoCredito ||
        pagamento.FormaPagamento == TFormaPagamento::fCartaoDebito) {
      pag.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
      const int bandeira = pagamento.Bandeira();
      // A brand index outside the enumeration becomes "not informed" rather than an invalid cast.
      pag.tBand = bandeira >= 0 && bandeira <= static_cast<int>(TpcnBandeiraCartao::bcOutros)
                      ? static_cast<TpcnBandeiraCartao>(bandeira)
                      : bcNaoInformado;
    }
    // The layout wants a description whenever the form of payment is "other".
    if (pagamento.FormaPagamento == TFormaPagamento::fOutros) pag.xPag = "Pagamento Outros";
    pag.vPag = pagamento.ValorPagto;
  }

  // Sorts the caller's sale itself, and before the loop, since the det groups are created in the
  // order the items then have.
  venda.OrdenarItens();
  for (int i = 0; i < venda.Det.Count(); ++i) {
    const TMovimentoItens& item = venda.Det[i].MovimentoItens;
    if (item.Cancelado) continue;
    PreencherItem(nfe.Det.New(), item, emitente.CRT, nfe.infNFe.Versao);
  }

  TICMSTot& total = nfe.Total.ICMSTot;
  // Under regime index 0 the document carries the fixed Simples Nacional text and vBC and vICMS
  // are not set; under 1 and 2 the ICMS totals come from the sale.
  if (emitente.CRT == 0) {
    nfe.InfAdic.infCpl = std::string(kTextoSimplesNacional) + "\r\n";
  } else {
    nfe.InfAdic.infCpl.clear();
    if (emitente.CRT == 1 || emitente.CRT == 2) {
      total.vBC = venda.BcIcms;
      total.vICMS = venda.ValorICms;
    }
  }

  // The till and the sale, told by the document itself wherever its file goes.
  nfe.InfAdic.obsCont.Clear();
  // The sale number is nested under the till: without a till neither field is written, and the
  // document names no sale.
  if (!d.Caixa.empty()) {
    TobsContCollectionItem& caixa = nfe.InfAdic.obsCont.New();
    caixa.xCampo = kCampoCaixa;
    caixa.xTexto = d.Caixa;
    if (const std::string numero = Trim(venda.NumPedido); !numero.empty()) {
      TobsContCollectionItem& pedido = nfe.InfAdic.obsCont.New();
      pedido.xCampo = kCampoVenda;
      // A TAB is the one control character a sale number may hold: the field cannot carry it
      // whatever the text filter, so it goes as the blank the filter would make of it.
      std::string texto = numero.substr(0, 60);
      std::replace(texto.begin(), texto.end(), '\t', ' ');
      pedido.xTexto = texto;
    }
  }

  nfe.Transp.modFrete = TpcnModalidadeFrete::mfSemFrete;
  // The totals are the sale's own sums, not added up from the det groups above, so a change to how
  // PreencherItem writes amounts must be matched in the sale's calculations.
  total.vTotTrib = venda.ValorAproxImposto();
  total.vNF = venda.FormasPagtos.ValorTotalPedido;
  total.vProd = venda.SubTotalItem();
  total.vICMSDeson = venda.ValorIcmsDeson;
  total.vBCST = venda.BcIcmsST;
  total.vST = venda.ValorIcmsSt;
  total.vOutro = venda.AcrescimoItem();
  total.vDesc = venda.DescontoItem();
  total.vPIS = venda.ValorPIS;
  total.vCOFINS = venda.ValorCofins;
  // Change is what was paid beyond the total; an underpaid sale gives none.
  nfe.pag.vTroco = std::max(venda.FormasPagtos.Troco, Currency());
}

}  // namespace zelt::nfce
