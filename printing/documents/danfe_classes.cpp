// printing/documents/danfe_classes.cpp
#include "printing/documents/danfe_classes.hpp"

#include <cstddef>
#include <functional>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/mascaras.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

// Assembles the text pieces a DANFE prints inside an item's description and in its
// additional-information block. ManterinfAdProd joins the item texts and
// ManterInformacoesDadosAdicionais the document texts; both only concatenate, so a piece that does
// not apply returns an empty string and leaves no trace. The item texts test the index first, then
// whether the item carries that kind of data, and write their leading separator only after both
// tests. The public switches are read at each call and nothing is cached, so they must be set
// before the text is asked for. The setters keep settings that exclude each other consistent.
bool ItemValido(const TNFe& nfe, int i) { return i >= 0 && i < nfe.Det.Count(); }

// Does no range check: callers must pass ItemValido first, because a negative index would turn
// into a huge one in the cast.
const TProd& Produto(const TNFe& nfe, int i) { return nfe.Det[static_cast<std::size_t>(i)].Prod; }

std::string Numero(Currency v, const char* mascara) {
  return FormatarComMascara(v.ToDouble(), mascara);
}

// The labels of a vehicle's details, in the order of the switch set.
struct TLinhaVeiculo {
  TDetVeiculo membro;
  const char* rotulo;
  // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a row
  // needs must come from the vehicle itself.
  std::string (*valor)(const TveicProd&);
};
// Row order is print order, since ManterVeiculos walks the table from top to bottom. A new
// TDetVeiculo value prints nothing until it has a row here.
const TLinhaVeiculo kVeiculo[] = {
    {TDetVeiculo::dv_tpOp,
     "TIPO DA OPERAÇÃO: ", [](const TveicProd& v) { return DescricaoTipoOperacao(v.tpOP); }},
    {TDetVeiculo::dv_chassi, "CHASSI: ", [](const TveicProd& v) { return v.chassi; }},
    {TDetVeiculo::dv_cCor, "CÓDIGO DA COR: ", [](const TveicProd& v) { return v.cCor; }},
    {TDetVeiculo::dv_xCor, "NOME DA COR: ", [](const TveicProd& v) { return v.xCor; }},
    {TDetVeiculo::dv_pot, "POTÊNCIA DO MOTOR: ", [](const TveicProd& v) { return v.pot; }},
    {TDetVeiculo::dv_cilin, "CILINDRADAS: ", [](const TveicProd& v) { return v.Cilin; }},
    {TDetVeiculo::dv_pesoL, "PESO LÍQUIDO: ", [](const TveicProd& v) { return v.pesoL; }},
    {TDetVeiculo::dv_pesoB, "PESO BRUTO: ", [](const TveicProd& v) { return v.pesoB; }},
    {TDetVeiculo::dv_nSerie, "NÚMERO DE SÉRIE: ", [](const TveicProd& v) { return v.nSerie; }},
    {TDetVeiculo::dv_tpComb,
     "COMBUSTÍVEL: ", [](const TveicProd& v) { return DescricaoTipoCombustivel(v.tpComb); }},
    {TDetVeiculo::dv_nMotor, "NÚMERO DO MOTOR: ", [](const TveicProd& v) { return v.nMotor; }},
    {TDetVeiculo::dv_CMT, "CAP. MÁX. TRAÇÃO: ", [](const TveicProd& v) { return v.CMT; }},
    {TDetVeiculo::dv_dist, "DISTÂNCIA ENTRE EIXOS: ", [](const TveicProd& v) { return v.dist; }},
    {TDetVeiculo::dv_anoMod,
     "ANO DO MODELO: ", [](const TveicProd& v) { return std::to_string(v.anoMod); }},
    {TDetVeiculo::dv_anoFab,
     "ANO DE FABRICAÇÃO: ", [](const TveicProd& v) { return std::to_string(v.anoFab); }},
    {TDetVeiculo::dv_tpPint, "TIPO DE PINTURA: ", [](const TveicProd& v) { return v.tpPint; }},
    {TDetVeiculo::dv_tpVeic,
     "TIPO DE VEÍCULO: ", [](const TveicProd& v) { return DescricaoTipoVeiculo(v.tpVeic); }},
    {TDetVeiculo::dv_espVeic,
     "ESPÉCIE DO VEÍCULO: ", [](const TveicProd& v) { return DescricaoEspecieVeiculo(v.espVeic); }},
    {TDetVeiculo::dv_VIN, "VIN (CHASSI): ", [](const TveicProd& v) { return DescricaoVIN(v.VIN); }},
    {TDetVeiculo::dv_condVeic, "CONDIÇÃO DO VEÍCULO: ",
     [](const TveicProd& v) { return DescricaoCondicaoVeiculo(v.condVeic); }},
    {TDetVeiculo::dv_cMod, "CÓDIGO MARCA MODELO: ", [](const TveicProd& v) { return v.cMod; }},
    {TDetVeiculo::dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ",
     [](const TveicProd& v) { return DescricaoCorDENATRAN(v.cCorDENATRAN); }},
    {TDetVeiculo::dv_lota,
     "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", [](const TveicProd& v) { return std::to_string(v.lota); }},
    {TDetVeiculo::dv_tpRest,
     "RESTRIÇÃO: ", [](const TveicProd& v) { return DescricaoRestricaoVeiculo(v.tpRest); }},
};

// Values gathered under labels: each label once, in the order it first appears, its values
// in their own order, "L(v1), (v2), M(v3)". A value never lands under another label.
class TGrupos {
 public:
  void Adicionar(const std::string& rotulo, const std::string& valor) {
    // Labels are compared whole, so "NF Ref.:" and "NFe Ref.:" stay separate groups.
    for (auto& g : FGrupos)
      if (g.rotulo == rotulo) {
        g.valores.push_back(valor);
        return;
      }
    FGrupos.push_back({rotulo, {valor}});
  }
  // With nothing gathered the result is empty, which ManterDocreferenciados uses to leave out its
  // closing separator.
  std::string Texto() const {
    std::string r;
    for (const auto& g : FGrupos) {
      if (!r.empty()) r += ", ";
      r += g.rotulo;
      for (std::size_t i = 0; i < g.valores.size(); ++i)
        r += (i > 0 ? ", (" : "(") + g.valores[i] + ")";
    }
    return r;
  }

 private:
  struct TGrupo {
    std::string rotulo;
    std::vector<std::string> valores;
  };
  // A vector keeps the groups in order of first appearance; a map would sort them by label.
  std::vector<TGrupo> FGrupos;
};

std::string RotuloDaChave(std::string_view chave) {
  // In an access key the state (2 digits), year and month (4) and issuer (14) come first, so the
  // model is at offsets 20 and 21. This needs the bare key: a prefix would shift the digits. A key
  // under 22 characters gives an empty model and falls through to the "NFe Ref.:" label.
  const std::string modelo = chave.size() >= 22 ? std::string(chave.substr(20, 2)) : std::string();
  if (modelo == "59") return "CFe-SAT Ref.:";
  if (modelo == "65") return "NFCe Ref.:";
  return "NFe Ref.:";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TZeltNFeDANFEClass
// ---------------------------------------------------------------------------------------

void TZeltNFeDANFEClass::SetTributosPercentual(TpcnPercentualTributos v) {
  FTributosPercentual = v;
  if (v != TpcnPercentualTributos::ptPersonalizado) FTributosPercentualPersonalizado = 0;
}

void TZeltNFeDANFEClass::SetTributosPercentualPersonalizado(double v) {
  // The order of calls matters: choose ptPersonalizado first, then set the percentage. Setting
  // 12.5 while ptValorProdutos is active stores 0, and switching to ptPersonalizado afterwards
  // does not bring the 12.5 back.
  FTributosPercentualPersonalizado =
      FTributosPercentual == TpcnPercentualTributos::ptPersonalizado ? v : 0;
}

std::string TZeltNFeDANFEClass::ManterinfAdProd(const TNFe& aNFE, int inItem) const {
  // The base is called by its qualified name because the plain name would call this override again
  // without end.
  std::string r = TZeltDFeReport::ManterinfAdProd(aNFE, inItem) + ManterValAprox(aNFE, inItem);
  // This switch governs the product-specific details alone; the approximate taxes above have their
  // own, ExibeTotalTributosItem. The detail methods are virtual, so a layout can replace one of
  // them and keep this order.
  if (ImprimeDetalhamentoEspecifico)
    r += ManterVeiculos(aNFE, inItem) + ManterMedicamentos(aNFE, inItem) +
         ManterRastro(aNFE, inItem) + ManterArma(aNFE, inItem) + ManterCombustivel(aNFE, inItem);
  return r;
}

std::string TZeltNFeDANFEClass::ManterValAprox(const TNFe& aNFE, int inItem) const {
  if (!ExibeTotalTributosItem || !ItemValido(aNFE, inItem)) return {};
  const TDetCollectionItem& det = aNFE.Det[static_cast<std::size_t>(inItem)];
  if (det.Imposto.vTotTrib.IsZero()) return {};
  const TProd& p = det.Prod;
  Currency base = p.vProd;
  // Under ptValorNF the base grows by the item's other charges. With products 100, freight 10, the
  // rest 0 and taxes 22, the result is 22 * 100 / 110 = 20%; on the product value alone it would
  // be 22%.
  if (FTributosPercentual == TpcnPercentualTributos::ptValorNF)
    base += p.vFrete + p.vOutro + p.vSeg + det.Imposto.IPI.vIPI + det.Imposto.ICMS.vICMSST;
  // Opens with a separator but does not close with one; a detail text that follows brings its own
  // leading separator.
  std::string r =
      SeparadorDetalhamentos() + "Val Aprox Tributos: " + FormatarDinheiro(det.Imposto.vTotTrib);
  // A zero base would divide by zero, so the amount then prints without a percentage.
  if (!base.IsZero())
    r += " (" + FormatarDinheiro(det.Imposto.vTotTrib.ToDouble() * 100 / base.ToDouble()) + "%)";
  return r;
}

std::string TZeltNFeDANFEClass::ManterVeiculos(const TNFe& aNFE, int inItem) const {
  if (!ItemValido(aNFE, inItem)) return {};
  const TveicProd& v = Produto(aNFE, inItem).veicProd;
  // The chassis decides whether the item is a vehicle; without it the other vehicle fields are not
  // printed.
  if (v.chassi.empty()) return {};
  const std::string sep = SeparadorDetalhamentos();
  std::string r = sep;
  // Values are not tested for being empty: a label that is switched on prints even when its field
  // is blank.
  for (const TLinhaVeiculo& l : kVeiculo)
    if (DetVeiculos.Contem(l.membro)) r += l.rotulo + l.valor(v) + sep;
  return r;
}

std::string TZeltNFeDANFEClass::ManterMedicamentos(const TNFe& aNFE, int inItem) const {
  if (!ItemValido(aNFE, inItem)) return {};
  const TMedCollection& meds = Produto(aNFE, inItem).med;
  if (meds.Count() == 0) return {};
  const std::string sep = SeparadorDetalhamentos();
  const auto& M = DetMedicamentos;
  std::string r = sep;
  for (const TMedCollectionItem& m : meds) {
    // From layout 4.00 on, an NF-e carries lot, quantity and dates in the traceability group,
    // which ManterRastro prints, so here only the ANVISA registration remains. That line follows
    // no switch.
    if (aNFE.infNFe.Versao >= 4) {
      r += "Registro ANVISA " + m.cProdANVISA + sep;
    } else {
      if (M.Contem(TDetMedicamento::dm_nLote)) r += "LOTE: " + m.nLote + sep;
      if (M.Contem(TDetMedicamento::dm_qLote)) r += "QTD: " + Numero(m.qLote, ",0.000") + sep;
      if (M.Contem(TDetMedicamento::dm_dFab)) r += "FAB: " + FormatarData(m.dFab) + sep;
      if (M.Contem(TDetMedicamento::dm_dVal)) r += "VAL: " + FormatarData(m.dVal) + sep;
    }
    // Stands outside the layout test because the maximum consumer price applies to both branches;
    // a price of zero is left out.
    if (M.Contem(TDetMedicamento::dm_vPMC) && m.vPMC > Currency())
      r += "PMC: R$" + FormatarDinheiro(m.vPMC) + sep;
  }
  return r;
}

std::string TZeltNFeDANFEClass::ManterArma(const TNFe& aNFE, int inItem) const {
  if (!ItemValido(aNFE, inItem)) return {};
  const TArmaCollection& armas = Produto(aNFE, inItem).arma;
  // An item without weapons returns before the leading separator is written, so it adds no blank
  // line or dash to the description.
  if (armas.Count() == 0) return {};
  const std::string sep = SeparadorDetalhamentos();
  const auto& A = DetArmamentos;
  std::string r = sep;
  // Each weapon writes its own run of lines, with nothing extra between two weapons beyond the
  // usual separator.
  for (const TArmaCollectionItem& a : armas) {
    if (A.Contem(TDetArmamento::da_tpArma))
      r += "TIPO DE ARMA: " + DescricaoTipoArma(a.tpArma) + sep;
    if (A.Contem(TDetArmamento::da_nSerie)) r += "No. SÉRIE ARMA: " + a.nSerie + sep;
    if (A.Contem(TDetArmamento::da_nCano)) r += "No. SÉRIE CANO: " + a.nCano + sep;
    if (A.Contem(TDetArmamento::da_descr)) r += "DESCRIÇÃO ARMA: " + a.descr + sep;
  }
  return r;
}

std::string TZeltNFeDANFEClass::ManterCombustivel(const TNFe& aNFE, int inItem) const {
  if (!ItemValido(aNFE, inItem)) return {};
  const TComb& c = Produto(aNFE, inItem).comb;
  // A positive ANP product code marks the item as fuel. Without it nothing below prints, the pump
  // meters included.
  if (c.cProdANP <= 0) return {};
  const std::string sep = SeparadorDetalhamentos();
  const auto& C = DetCombustiveis;
  using D = TDetCombustivel;
  std::string r = sep;
  if (C.Contem(D::dc_cProdANP)) r += "CÓD. PRODUTO ANP: " + std::to_string(c.cProdANP) + sep;
  // CODIF and the ambient-temperature quantity need both their switch and a value, while the state
  // of consumption further down needs only its switch.
  if (C.Contem(D::dc_CODIF) && !c.CODIF.empty()) r += "AUTORIZAÇÃO/CODIF: " + c.CODIF + sep;
  if (C.Contem(D::dc_qTemp) && c.qTemp > Currency())
    r += "QTD. FATURADA TEMP. AMBIENTE: " + Numero(c.qTemp, ",0.0000") + sep;
  if (C.Contem(D::dc_UFCons)) r += "UF DE CONSUMO: " + c.UFcons + sep;
  // The taxable quantity decides for the whole CIDE group: at zero the rate and the amount stay
  // out too, even when switched on.
  if (c.CIDE.qBCProd > Currency()) {
    if (C.Contem(D::dc_qBCProd))
      r += "BASE DE CÁLCULO CIDE: " + Numero(c.CIDE.qBCProd, ",0.0000") + sep;
    if (C.Contem(D::dc_vAliqProd))
      r += "ALÍQUOTA CIDE: " + Numero(c.CIDE.vAliqProd, ",0.0000") + sep;
    if (C.Contem(D::dc_vCIDE)) r += "VALOR CIDE: " + FormatarDinheiro(c.CIDE.vCIDE) + sep;
  }
  // The pump meters print whatever the switches say.
  const Tencerrante& e = c.encerrante;
  // The nozzle number tells whether meter readings exist. Inside the block only the pump number is
  // conditional; the tank and both readings print even when zero.
  if (e.nBico > 0) {
    r += "ENCERRANTE" + sep;
    r += "BICO: " + std::to_string(e.nBico) + sep;
    if (e.nBomba > 0) r += "BOMBA: " + std::to_string(e.nBomba) + sep;
    r += "TANQUE: " + std::to_string(e.nTanque) + sep;
    r += "NO INÍCIO: " + Numero(e.vEncIni, ",0.000") + sep;
    r += "NO FINAL: " + Numero(e.vEncFin, ",0.000") + sep;
  }
  return r;
}

std::string TZeltNFeDANFEClass::ManterRastro(const TNFe& aNFE, int inItem) const {
  // An empty switch set leaves here, before the separator is written, so turning every
  // traceability detail off gives an empty text and not a lone separator.
  if (DetRastros.Vazio() || !ItemValido(aNFE, inItem)) return {};
  const TRastroCollection& rastros = Produto(aNFE, inItem).rastro;
  if (rastros.Count() == 0) return {};
  const std::string sep = SeparadorDetalhamentos();
  const auto& R = DetRastros;
  std::string r = sep;
  for (const TRastroCollectionItem& x : rastros) {
    if (R.Contem(TDetRastro::dr_nLote)) r += "LOTE: " + x.nLote + sep;
    if (R.Contem(TDetRastro::dr_qLote)) r += "QTD: " + Numero(x.qLote, ",0.000") + sep;
    if (R.Contem(TDetRastro::dr_dFab)) r += "FAB: " + FormatarData(x.dFab) + sep;
    if (R.Contem(TDetRastro::dr_dVal)) r += "VAL: " + FormatarData(x.dVal) + sep;
    if (R.Contem(TDetRastro::dr_cAgreg) && !x.cAgreg.empty()) r += "C.AGREGAÇÃO: " + x.cAgreg + sep;
  }
  return r;
}

double TZeltNFeDANFEClass::ManterVDesc(Currency dvDesc, double dVUnCom, double dQCom) const {
  // The unit of the result depends on this switch, money or percent, so a caller must read the
  // same switch to format or label the number.
  if (!ImprimeDescPorPercentual) return dvDesc.ToDouble();
  const double d = dvDesc.ToDouble();
  // A discount of 5 on 2 units at 20 gives 5 * 100 / 40 = 12.5. The tests also keep the divisor
  // above zero.
  if (d > 0 && dVUnCom > 0 && dQCom > 0) return d * 100 / (dVUnCom * dQCom);
  return 0;
}

std::string TZeltNFeDANFEClass::ManterDocreferenciados(const TNFe& aNFE) const {
  if (!ExibeDadosDocReferenciados || aNFE.Ide.NFref.Count() == 0) return {};
  TGrupos grupos;
  // The tests are independent rather than an else chain, so each kind of reference filled in one
  // entry is printed. Each kind is recognised by one key field: a non-empty key or CNPJ, a chosen
  // ECF model, or a number above 0.
  for (const TNFrefCollectionItem& ref : aNFE.Ide.NFref) {
    if (!ref.refNFe.empty())
      grupos.Adicionar(RotuloDaChave(ref.refNFe), ChaveDeAcessoEmGrupos(ref.refNFe));
    if (!ref.refCTe.empty()) grupos.Adicionar("CTe Ref.:", ChaveDeAcessoEmGrupos(ref.refCTe));
    if (ref.RefECF.modelo != TpcnECFModRef::ECFModRefVazio)
      grupos.Adicionar("ECF Ref.:", "modelo: " + CodigoECFModRef(ref.RefECF.modelo) +
                                        " ECF: " + ref.RefECF.nECF + " COO: " + ref.RefECF.nCOO);
    if (!ref.RefNF.CNPJ.empty())
      grupos.Adicionar("NF Ref.:", "série: " + std::to_string(ref.RefNF.serie) +
                                       " número: " + std::to_string(ref.RefNF.nNF) +
                                       " emit: " + MascararCNPJouCPF(ref.RefNF.CNPJ) +
                                       " modelo: " + std::to_string(ref.RefNF.modelo));
    if (ref.RefNFP.nNF > 0)
      grupos.Adicionar("NFP Ref.:",
                       "série: " + std::to_string(ref.RefNFP.serie) + " número: " +
                           std::to_string(ref.RefNFP.nNF) + " modelo: " + ref.RefNFP.modelo +
                           " emit: " + MascararCNPJouCPF(ref.RefNFP.CNPJCPF) +
                           " IE: " + ref.RefNFP.IE + " UF: " + UFDoCodigoIBGE(ref.RefNFP.cUF));
  }
  std::string r = grupos.Texto();
  // Unlike the item details, this text has no leading separator and closes with a single one,
  // which sets it off from the next piece of the block.
  if (!r.empty()) r += SeparadorDetalhamentos();
  return r;
}

std::string TZeltNFeDANFEClass::ManterContingencia(const TNFe& aNFE) const {
  const std::string quebra = CaractereQuebraDeLinha();
  // Normal emission prints nothing and DPEC has its own wording with start and reason; every other
  // emission type shares the general contingency sentence.
  switch (aNFE.Ide.tpEmis) {
    case TpcnTipoEmissao::teNormal: return {};
    case TpcnTipoEmissao::teDPEC:
      return "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO "
             "BRASIL" +
             quebra + "DATA/HORA INÍCIO: " +
             (aNFE.Ide.dhCont.IsUnset() ? " " : FormatarDataHora(aNFE.Ide.dhCont)) + quebra +
             "MOTIVO CONTINGÊNCIA: " + (aNFE.Ide.xJust.empty() ? " " : aNFE.Ide.xJust) + quebra;
    default: return "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS" + quebra;
  }
}

double TZeltNFeDANFEClass::ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const {
  // For taxes of 30, products of 200 and a document total of 240, the result is 15 on the products
  // and 12.5 on the total. A base of zero or less gives 0 instead of a division.
  switch (FTributosPercentual) {
    case TpcnPercentualTributos::ptValorProdutos: return dVProd > 0 ? dVTotTrib * 100 / dVProd : 0;
    case TpcnPercentualTributos::ptValorNF: return dVNF > 0 ? dVTotTrib * 100 / dVNF : 0;
    case TpcnPercentualTributos::ptPersonalizado: break;
  }
  // Reached through the break of ptPersonalizado; the three amounts passed in play no part in this
  // case.
  return FTributosPercentualPersonalizado;
}

bool TZeltNFeDANFEClass::ManterColunaDesconto(double Value) const {
  switch (ImprimeDescAcrescItem) {
    case TpcnImprimeDescAcrescItem::idaiSempre: return true;
    case TpcnImprimeDescAcrescItem::idaiNunca: return false;
    case TpcnImprimeDescAcrescItem::idaiComValor: break;
  }
  // Only idaiComValor gets here: the column shows for a value above 0, and zero or a negative
  // value hides it.
  return Value > 0;
}

std::string TZeltNFeDANFEClass::ManterProtocolo(const TNFe& aNFE) const {
  const TpcnTipoEmissao t = aNFE.Ide.tpEmis;
  // Only the two contingency types tested here print the protocol in this block, and only with
  // status 100, SEFAZ's code for authorised use.
  if ((t != TpcnTipoEmissao::teContingencia && t != TpcnTipoEmissao::teFSDA) ||
      aNFE.procNFe.cStat != 100)
    return {};
  return "PROTOCOLO DE AUTORIZAÇÃO DE USO: " + aNFE.procNFe.nProt + " " +
         FormatarDataHora(aNFE.procNFe.dhRecbto) + CaractereQuebraDeLinha();
}

std::string TZeltNFeDANFEClass::ManterSuframa(const TNFe& aNFE) const {
  if (aNFE.Dest.ISUF.empty() || !ExibeDadosInscricaoSuframa) return {};
  return "INSCRIÇÃO SUFRAMA: " + aNFE.Dest.ISUF + CaractereQuebraDeLinha();
}

std::string TZeltNFeDANFEClass::ManterPagamentos(const TNFe& aNFE) const {
  // Payments belong in this block only under eipAdicionais; any other setting, or a document
  // without payments, gives an empty text.
  if (ExibeCampoDePagamento != TpcnInformacoesDePagamento::eipAdicionais || aNFE.pag.Count() == 0)
    return {};
  std::string r = "Pagamento(s): (";
  // The flag puts the comma before every payment but the first, giving "Pagamento(s): (A R$x, B
  // R$y)" for two.
  bool primeiro = true;
  for (const TpagCollectionItem& p : aNFE.pag) {
    if (!primeiro) r += ", ";
    primeiro = false;
    r += DescricaoFormaPagamento(p.tPag, p.xPag) + " R$" + FormatarDinheiro(p.vPag);
  }
  return r + ")" + SeparadorDetalhamentos();
}

std::string TZeltNFeDANFEClass::ManterInformacoesDadosAdicionais(const TNFe& aNFE) const {
  // The order of the calls is the order on paper; a piece moved here moves in the printed block.
  const std::string r = ManterProtocolo(aNFE) + ManterSuframa(aNFE) + ManterPagamentos(aNFE) +
                        ManterDocreferenciados(aNFE) + ManterInfAdFisco(aNFE) +
                        ManterObsFisco(aNFE) + ManterProcreferenciado(aNFE) + ManterInfContr(aNFE) +
                        ManterInfCompl(aNFE) + ManterContingencia(aNFE);
  // Replacing after the join also reaches line-break marks that stand inside the document's own
  // texts, not just those the methods above append.
  return SubstituirTudo(r, CaractereQuebraDeLinha(), "\r\n");
}

// ---------------------------------------------------------------------------------------
// TZeltNFeDANFCEClass
// ---------------------------------------------------------------------------------------

void TZeltNFeDANFCEClass::SetImprimeEmUmaLinha(bool v) {
  FImprimeEmUmaLinha = v;
  // The other field is cleared directly. Both forms may be off together, but never on together, as
  // the fields are private and change only in these two setters.
  if (v) FImprimeEmDuasLinhas = false;
}

void TZeltNFeDANFCEClass::SetImprimeEmDuasLinhas(bool v) {
  FImprimeEmDuasLinhas = v;
  if (v) FImprimeEmUmaLinha = false;
}

std::string TZeltNFeDANFCEClass::ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const {
  try {
    // A brand beyond bcOutros is treated as no brand, and its description is not asked for. The
    // unsigned cast lets one comparison reject negative values as well.
    const bool ehBandeira =
        static_cast<unsigned>(aPagto.tBand) <= static_cast<unsigned>(TpcnBandeiraCartao::bcOutros);
    const std::string bandeira = ehBandeira ? DescricaoBandeiraCartao(aPagto.tBand) : std::string();
    const std::string autorizacao = aPagto.cAut.empty() ? std::string() : "- Aut: " + aPagto.cAut;
    std::string r;
    if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaTipo))
      r += DescricaoFormaPagamento(aPagto.tPag, aPagto.xPag) + " ";
    // The blank is added even when the brand is empty. The authorisation brings its own leading
    // dash, as in "Cartão de Crédito Visa - Aut: 123", and adds no blank after it.
    if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaBandeira)) r += bandeira + " ";
    if (DescricaoPagamentos.Contem(TDescricaoPagamento::icaAutorizacao)) r += autorizacao;
    return r;
  } catch (const std::exception&) {
    // If building the text throws a standard exception, the payment is still described by its form
    // alone, whatever DescricaoPagamentos chooses.
    return DescricaoFormaPagamento(aPagto.tPag, aPagto.xPag) + " ";
  }
}

}  // namespace zelt
