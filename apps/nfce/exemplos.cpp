// apps/nfce/exemplos.cpp
#include "apps/nfce/exemplos.hpp"

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt::nfce {

namespace {

// Amounts built this way are whole units of currency, so C(100) is 100.00; a value with cents
// needs another constructor.
Currency C(std::int64_t inteiro) { return Currency::FromInt(inteiro); }

// What both samples take alike: the identification the list does not preset and the issuer.
void PreencherComum(TZeltNFe& nfe, TNFe& doc, const TConfiguracaoNFCe& c,
                    const std::string& numero) {
  // Nearly all of the issuer's data comes from this settings section, while the environment at
  // tpAmb comes from the component's own configuration.
  const TSecaoEmitente& e = c.Emitente;
  TIde& ide = doc.Ide;
  ide.indPag = TpcnIndicadorPagamento::ipVista;
  ide.serie = 1;
  ide.nNF = static_cast<int>(StrToInt(numero));
  // Drawn with nNF as an argument, so the document number has to be set on the line before.
  ide.cNF = SortearCodigoNumerico(ide.nNF, 8);
  ide.tpNF = TpcnTipoNFe::tnSaida;
  // A negative setting leaves tpEmis as the new document had it. Zero or more is cast straight to
  // the enum, so the stored number must follow the order of its enumerators.
  if (c.Geral.FormaEmissao >= 0) ide.tpEmis = static_cast<TpcnTipoEmissao>(c.Geral.FormaEmissao);
  ide.tpAmb = nfe.Configuracoes().WebServices().Ambiente();
  ide.cUF = CodigoIBGEDaUF(e.UF);
  ide.cMunFG = static_cast<int>(StrToInt(e.CodCidade));
  ide.finNFe = TpcnFinalidadeNFe::fnNormal;
  ide.indIntermed = TindIntermed::iiSemOperacao;

  TEmit& emit = doc.Emit;
  emit.CNPJCPF = e.CNPJ;
  emit.IE = e.IE;
  emit.xNome = e.RazaoSocial;
  emit.xFant = e.Fantasia;
  TenderEmit& end = emit.EnderEmit;
  end.fone = e.Fone;
  // The postal code is kept as an integer, so a leading zero is dropped: "01001000" becomes
  // 1001000.
  end.CEP = static_cast<int>(StrToInt(e.CEP));
  end.xLgr = e.Logradouro;
  end.nro = e.Numero;
  end.xCpl = e.Complemento;
  end.xBairro = e.Bairro;
  end.cMun = static_cast<int>(StrToInt(e.CodCidade));
  end.xMun = e.Cidade;
  end.UF = e.UF;
  end.cPais = 1058;
  end.xPais = "BRASIL";
  emit.IEST.clear();
  bool ok = false;
  // The setting counts from 0 and the tax regime code from 1, hence the shift: 0 becomes "1"
  // (Simples Nacional) and 2 becomes "3" (normal regime). Both builders read emit.CRT later to
  // choose the item's ICMS group.
  emit.CRT = CRTDoCodigo(ok, std::to_string(e.CRT + 1));

  // No pick-up and no delivery place.
  doc.Retirada = TRetirada{};
  doc.Entrega = TEntrega{};
}

// The one item of both samples, up to its taxes.
TDetCollectionItem& NovoItem(TNFe& doc) {
  // The reference points into the document's own item list, so whatever a builder changes on the
  // returned item lands in the document.
  TDetCollectionItem& det = doc.Det.New();
  TProd& p = det.Prod;
  p.nItem = 1;
  p.cProd = "123456";
  p.cEAN = "7896523206646";
  p.cEANTrib = "7896523206646";
  p.xProd = "Descrição do Produto";
  p.NCM = "04069090";
  p.EXTIPI.clear();
  p.CFOP = "5102";
  p.uCom = "UN";
  p.uTrib = "UN";
  // Commercial and taxable quantity and price are kept equal, and vProd must match their product:
  // 1 x 100.0 = 100. Both builders repeat that 100 as a literal in their totals.
  p.qCom = C(1);
  p.qTrib = C(1);
  p.vUnCom = 100.0;
  p.vUnTrib = 100.0;
  p.vProd = C(100);
  p.vFrete = Currency();
  p.vSeg = Currency();
  p.vDesc = Currency();
  p.vOutro = Currency();
  p.CEST = "1702400";
  p.cBarra = "ABC123456";
  p.cBarraTrib = "ABC123456";
  // Only the CST is set for PIS and COFINS; no base, rate or value follows here or in the
  // builders, and neither builder writes a total for them.
  det.Imposto.PIS.CST = TpcnCstPis::pis99;
  det.Imposto.COFINS.CST = TpcnCstCofins::cof99;
  return det;
}

// A Simples company over the revenue limit counts as normal here, because for ICMS it reports a
// CST and not a CSOSN. Every other regime value takes the CSOSN branch in the builders.
bool RegimeNormal(TpcnCRT crt) {
  return crt == TpcnCRT::crtSimplesExcessoReceita || crt == TpcnCRT::crtRegimeNormal;
}

// Appends one entry to each observation list, so a second call on the same document would
// duplicate both.
void PreencherObservacoes(TNFe& doc) {
  doc.InfAdic.infCpl.clear();
  doc.InfAdic.infAdFisco.clear();
  TobsContCollectionItem& cont = doc.InfAdic.obsCont.New();
  cont.xCampo = "ObsCont";
  cont.xTexto = "Texto";
  TobsFiscoCollectionItem& fisco = doc.InfAdic.obsFisco.New();
  fisco.xCampo = "ObsFisco";
  fisco.xTexto = "Texto";
}

}  // namespace

void pMontaDocumentoExemplo(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                            const TRelogio& relogio) {
  // Only this entry point empties the list. The two builders just append, so calling one directly
  // keeps the documents already there.
  nfe.NotasFiscais().Clear();
  if (nfe.Configuracoes().Geral().ModeloDF() == TpcnModeloDF::moNFCe)
    pMontaExemploNFCe(nfe, c, numero, relogio);
  else
    pMontaExemploNFe(nfe, c, numero, relogio);
}

void pMontaExemploNFCe(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                       const TRelogio& relogio) {
  TNFe& doc = nfe.NotasFiscais().Add().NFe();
  // The clock is read once, so issue date, exit date and exit time carry the same instant.
  const TDateTime agora = relogio.Agora();

  TIde& ide = doc.Ide;
  ide.natOp = "VENDA";
  ide.modelo = 65;
  ide.dEmi = agora;
  ide.dSaiEnt = agora;
  ide.hSaiEnt = agora;
  ide.tpImp = TpcnTipoImpressao::tiNFCe;
  ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
  ide.indPres = TpcnPresencaComprador::pcPresencial;
  // Has to run before the item's taxes are filled, since it sets the Emit.CRT that RegimeNormal
  // tests below.
  PreencherComum(nfe, doc, c, numero);

  TDetCollectionItem& det = NovoItem(doc);
  TICMS& icms = det.Imposto.ICMS;
  icms.orig = TpcnOrigemMercadoria::oeNacional;
  if (RegimeNormal(doc.Emit.CRT)) {
    icms.CST = TpcnCSTIcms::cst00;
    icms.vBC = C(100);
  } else {
    icms.CSOSN = TpcnCSOSNIcms::csosn102;
    icms.vBC = Currency();
  }
  icms.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  icms.pICMS = C(18);
  // The base chosen above decides the tax, as the rate is 18 in both branches: 100 x 18 / 100 =
  // 18.00 under the normal regime, 0 x 18 / 100 = 0 otherwise.
  icms.vICMS = (icms.vBC * icms.pICMS / C(100)).RoundTo(2);
  icms.modBCST = TpcnDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  icms.pCredSN = C(5);
  icms.vCredICMSSN = C(50);
  icms.vBCFCPST = C(100);
  icms.pFCPST = C(2);
  icms.vFCPST = C(2);
  icms.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;

  TICMSTot& total = doc.Total.ICMSTot;
  // Copied from the item, so the totals follow either regime. This holds for a single item; with
  // more, the totals would have to be sums.
  total.vBC = icms.vBC;
  total.vICMS = icms.vICMS;
  total.vProd = C(100);
  total.vNF = C(100);

  doc.Transp.modFrete = TpcnModalidadeFrete::mfSemFrete;
  // One cash payment covers the whole vNF of 100, so nothing is left over as change.
  TpagCollectionItem& pag = doc.pag.New();
  pag.tPag = TpcnFormaPagamento::fpDinheiro;
  pag.vPag = C(100);
  PreencherObservacoes(doc);
  // An empty intermediary group goes with the iiSemOperacao that PreencherComum put in
  // indIntermed.
  doc.infIntermed = TinfIntermed{};

  // Comes last because the XML is generated from the fields filled above.
  nfe.NotasFiscais().GerarNFe();
}

void pMontaExemploNFe(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                      const TRelogio& relogio) {
  TNFe& doc = nfe.NotasFiscais().Add().NFe();
  const TDateTime agora = relogio.Agora();

  TIde& ide = doc.Ide;
  ide.natOp = "VENDA PRODUCAO DO ESTAB.";
  ide.modelo = 55;
  // The two date fields drop the time of day; only hSaiEnt keeps it.
  ide.dEmi = agora.DateOf();
  ide.dSaiEnt = agora.DateOf();
  ide.hSaiEnt = agora;
  ide.verProc = "1.0.0.0";
  // With no DANFE report attached to the component, tpImp stays as the new document had it.
  if (const TZeltDFeDANFeReport* danfe = nfe.DANFE()) ide.tpImp = danfe->TipoDANFE();
  PreencherComum(nfe, doc, c, numero);
  doc.Emit.IM = "2648800";
  doc.Emit.CNAE = "6201500";

  doc.Avulsa = TAvulsa{};
  doc.Avulsa.dEmi = agora;
  doc.Avulsa.dPag = agora;

  TDest& dest = doc.Dest;
  dest.CNPJCPF = kCNPJDestinatarioExemplo;
  dest.IE = "110042490114";
  dest.xNome = "EMPRESA DESTINATARIA TESTE LTDA";
  dest.EnderDest.fone = "1133334444";
  dest.EnderDest.xLgr = "RUA DA CONSOLACAO";
  dest.EnderDest.nro = "973";
  dest.EnderDest.xCpl.clear();
  dest.EnderDest.xBairro = "Centro";
  // The city code starts with 35, the IBGE code of SP, so it must change together with xMun and
  // UF.
  dest.EnderDest.cMun = 3550308;
  dest.EnderDest.xMun = "SAO PAULO";
  dest.EnderDest.CEP = 1302000;
  dest.EnderDest.UF = "SP";
  dest.EnderDest.cPais = 1058;
  dest.EnderDest.xPais = "BRASIL";
  dest.ISUF.clear();

  TDetCollectionItem& det = NovoItem(doc);
  // Overrides what NovoItem filled in for description, NCM, CFOP and CEST; quantity, price and the
  // product value of 100 stay.
  det.Prod.xProd = "Camisa Polo Zelt";
  det.Prod.NCM = "61051000";
  det.Prod.CFOP = "5101";
  det.Prod.CEST.clear();
  det.infAdProd = "Informacao Adicional do Produto";
  det.Prod.veicProd = TveicProd{};
  det.Prod.comb = TComb{};

  TICMS& icms = det.Imposto.ICMS;
  icms.orig = TpcnOrigemMercadoria::oeNacional;
  // Kept in a variable because the totals further down must take the same branch as the item's
  // tax.
  const bool normal = RegimeNormal(doc.Emit.CRT);
  if (normal) {
    icms.CST = TpcnCSTIcms::cst20;
    icms.modBC = TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado;
    // With a reduction of 0 the base stays the full 100, and 18% of it gives the 18 in vICMS.
    // These are literals, so a new base or rate also means editing vICMS and the totals.
    icms.pRedBC = Currency();
    icms.vBC = C(100);
    icms.pICMS = C(18);
    icms.vICMS = C(18);
    icms.vICMSDeson = C(8);
    icms.motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
    icms.indDeduzDeson = TIndicadorEx::tieSim;
  } else {
    icms.CSOSN = TpcnCSOSNIcms::csosn101;
    icms.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
    icms.pCredSN = C(5);
    // The Simples credit is 5% of the 100 item value.
    icms.vCredICMSSN = C(5);
    icms.modBCST = TpcnDeterminacaoBaseIcmsST::dbisListaNeutra;
  }
  // Set under both regimes: 2% of a base of 100 gives 2.
  icms.vBCFCPST = C(100);
  icms.pFCPST = C(2);
  icms.vFCPST = C(2);
  icms.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;

  TICMSTot& total = doc.Total.ICMSTot;
  total.vBC = normal ? C(100) : Currency();
  total.vICMS = normal ? C(18) : Currency();
  total.vProd = C(100);
  total.vNF = C(100);

  doc.Transp.modFrete = TpcnModalidadeFrete::mfContaEmitente;
  TVolCollectionItem& vol = doc.Transp.Vol.New();
  vol.qVol = 1;
  vol.esp = "Especie";
  vol.marca = "Marca";
  vol.nVol = "Numero";
  vol.pesoL = C(100);
  vol.pesoB = C(110);

  doc.Cobr.Fat.nFat = "1001";
  doc.Cobr.Fat.vOrig = C(100);
  // The invoice has to balance: 100 original less 0 discount is 100 net, which the two instalments
  // below split.
  doc.Cobr.Fat.vDesc = Currency();
  doc.Cobr.Fat.vLiq = C(100);
  // Each pair is an instalment number and its days until due. Issued on 10 March, the sample falls
  // due on 20 and 30 March, and 2 x 50 adds up to vLiq.
  for (const auto& [numeroDup, dias] : {std::pair{"001", 10}, std::pair{"002", 20}}) {
    TDupCollectionItem& dup = doc.Cobr.Dup.New();
    dup.nDup = numeroDup;
    dup.dVenc = agora.DateOf().IncDays(dias);
    dup.vDup = C(50);
  }

  PreencherObservacoes(doc);

  TpagCollectionItem& dinheiro = doc.pag.New();
  dinheiro.indPag = TpcnIndicadorPagamento::ipVista;
  dinheiro.tPag = TpcnFormaPagamento::fpDinheiro;
  dinheiro.vPag = C(100);
  // The cash entry is completely filled before this second New, so nothing relies on the earlier
  // reference once the list grows.
  TpagCollectionItem& cartao = doc.pag.New();
  cartao.indPag = TpcnIndicadorPagamento::ipVista;
  cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
  cartao.vPag = C(75);
  cartao.tpIntegra = TtpIntegra::tiPagIntegrado;
  cartao.CNPJ = kCNPJDestinatarioExemplo;
  cartao.tBand = TpcnBandeiraCartao::bcVisa;
  cartao.cAut = "1234567890123456";

  doc.infIntermed = TinfIntermed{};
  nfe.NotasFiscais().GerarNFe();
}

}  // namespace zelt::nfce
