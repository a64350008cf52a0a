// fiscal/model/pcn_conversao_nfe.hpp
// Enumerations only NF-e and NFC-e documents use: header, issuer regime, referenced coupons and
// processes, model and layout version, items and item taxes, payment, card brands, freight,
// plus the array-coded header/agricultural/reform enumerations of this family.
// Pure functions over constant tables. Table pairs never raise: an unknown text sets ok to
// false and gives the member of the table's FIRST row. Array-coded pairs (Texto.../...DoTexto)
// compare exactly and raise EZeltException("Valor string inválido para <Tipo>: <texto>").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// ---- Header, parties and processing ----

// idDest: "1", "2", "3".
enum class TpcnDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };

// indFinal: "0", "1".
enum class TpcnConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };

// indPres: "0".."5", "9".
enum class TpcnPresencaComprador : std::uint8_t {
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio,
  pcPresencialForaEstabelecimento, pcOutros
};

// finNFe: "1".."6".
enum class TpcnFinalidadeNFe : std::uint8_t {
  fnNormal, fnComplementar, fnAjuste, fnDevolucao, fnCredito, fnDebito
};

// indIntermed: iiSemOperacao is the empty text (the tag is left out).
enum class TindIntermed : std::uint8_t {
  iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador
};

// mod: "55" NF-e, "65" NFC-e.
enum class TpcnModeloDF : std::uint8_t { moNFe, moNFCe };

// Layout version; text "2.00".."4.00" and number 2, 3, 3.1, 4.
enum class TpcnVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };

// Version of the NFC-e QR-code URL: "0".."3".
enum class TpcnVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200, veqr300 };

// CRT of emit. crtRegimeNormal has two rows (the empty text first, then "3"): it writes "3",
// and the empty text reads back to it with ok true.
enum class TpcnCRT : std::uint8_t {
  crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal, crtMEI
};

// mod of refECF: "", "2B", "2C", "2D".
enum class TpcnECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

// indProc of procRef: "0".."4", "9".
enum class TpcnIndicadorProcesso : std::uint8_t {
  ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipCONFAZ, ipOutros
};

// tpAto of procRef: "", "08", "10", "12", "14", "15".
enum class TtpAto : std::uint8_t {
  taNenhum, taTermoAcordo, taRegimeEspecial, taAutorizacaoEspecifica, taAjusteSNIEF,
  taConvenioICMS
};

// Writer option forcing the tags tied to the authorizer's rejections 938 and 906.
enum class TForcarGeracaoTag : std::uint8_t {
  fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre
};

std::string CodigoDestinoOperacao(TpcnDestinoOperacao t);
TpcnDestinoOperacao DestinoOperacaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoConsumidorFinal(TpcnConsumidorFinal t);
TpcnConsumidorFinal ConsumidorFinalDoCodigo(bool& ok, std::string_view s);
std::string CodigoPresencaComprador(TpcnPresencaComprador t);
TpcnPresencaComprador PresencaCompradorDoCodigo(bool& ok, std::string_view s);
std::string CodigoFinalidadeNFe(TpcnFinalidadeNFe t);
TpcnFinalidadeNFe FinalidadeNFeDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndIntermed(TindIntermed t);
TindIntermed IndIntermedDoCodigo(bool& ok, std::string_view s);
std::string CodigoModeloDF(TpcnModeloDF t);
TpcnModeloDF ModeloDFDoCodigo(bool& ok, std::string_view s);
std::string CodigoCRT(TpcnCRT t);
TpcnCRT CRTDoCodigo(bool& ok, std::string_view s);
std::string CodigoECFModRef(TpcnECFModRef t);
TpcnECFModRef ECFModRefDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndicadorProcesso(TpcnIndicadorProcesso t);
TpcnIndicadorProcesso IndicadorProcessoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTpAto(TtpAto t);
TtpAto TpAtoDoCodigo(bool& ok, std::string_view s);

// "NFCe" for moNFCe, "NFe" for anything else (names the model in messages and service keys).
std::string PrefixoModeloDF(TpcnModeloDF t);
// "2.00".."4.00" / 2, 3, 3.1, 4; a value outside the members gives "" / 0.
std::string TextoVersaoDF(TpcnVersaoDF t);
double NumeroVersaoDF(TpcnVersaoDF t);
// By ranges: below 3 -> ve200, [3, 3.1) -> ve300, [3.1, 4) -> ve310, 4 and above -> ve400.
// ok is always true.
TpcnVersaoDF VersaoDFDoNumero(bool& ok, double numero);
// "0".."3" / 0..3; a value outside the members gives "" / 0.
std::string CodigoVersaoQrCode(TpcnVersaoQrCode t);
double NumeroVersaoQrCode(TpcnVersaoQrCode t);
// Printout text ("SEFAZ", "JUSTIÇA FEDERAL", ...); "" outside the members.
std::string DescricaoIndicadorProcesso(TpcnIndicadorProcesso t);

// ---- Items, products and item taxes ----

// indTot: rows run "0" itNaoSomaTotalNFe, "1" itSomaTotalNFe (fallback itNaoSomaTotalNFe).
enum class TpcnIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };

// indEscala: "S", "N", "".
enum class TpcnIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };

// tpViaTransp of DI: "1".."13".
enum class TpcnTipoViaTransp : std::uint8_t {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto,
  tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};

// tpIntermedio of DI: "1".."3".
enum class TpcnTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };

// tpOp of veicProd: "1", "2", "3", "0".
enum class TpcnTipoOperacao : std::uint8_t {
  toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros
};

// condVeic: "1".."3".
enum class TpcnCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };

// tpArma: "0", "1".
enum class TpcnTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };

// indImport of origComb: "0", "1".
enum class TindImport : std::uint8_t { iiNacional, iiImportado };

// modBC: "0".."3", dbiNenhum "".
enum class TpcnDeterminacaoBaseIcms : std::uint8_t {
  dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};

// modBCST: "0".."6". The field also stores dbisNaoInformado (255, the empty text).
enum class TpcnDeterminacaoBaseIcmsST : std::uint8_t {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra,
  dbisMargemValorAgregado, dbisPauta, dbisValordaOperacao
};
// Not informed: not a member, written as the empty text and read from it (ok true).
inline constexpr auto dbisNaoInformado = static_cast<TpcnDeterminacaoBaseIcmsST>(255);

// motDesICMS / motDesICMSST. The field also stores mdiNaoInformado (255, the empty text).
enum class TpcnMotivoDesoneracaoICMS : std::uint8_t {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora,
  mdiDiplomaticoConsular, mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos,
  mdiOutros, mdiDeficienteCondutor, mdiDeficienteNaoCondutor, mdiOrgaoFomento,
  mdiOlimpiadaRio2016, mdiSolicitadoFisco
};
// Not informed: not a member, written as the empty text and read from it (ok true).
inline constexpr auto mdiNaoInformado = static_cast<TpcnMotivoDesoneracaoICMS>(255);

// motRedAdRem: "1", "9".
enum class TmotRedAdRem : std::uint8_t { motTranspColetivo, motOutros };

// CST of IPI: each member writes its two digits; declaration order = row order.
enum class TpcnCstIpi : std::uint8_t {
  ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53, ipi54,
  ipi55
};

// cSitTrib of ISSQN (older layouts): "", "N", "R", "S", "I".
enum class TpcnISSQNcSitTrib : std::uint8_t {
  ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};

// indISS: "1".."7".
enum class TpcnindISS : std::uint8_t {
  iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade, iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm
};

// indISSRet (no codes of its own).
enum class TpcnindISSRet : std::uint8_t { iirSim, iirNao };

// indSomaPISST: "", "0", "1".
enum class TIndSomaPISST : std::uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };

// indSomaCOFINSST: "", "0", "1".
enum class TIndSomaCOFINSST : std::uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };

std::string CodigoIndicadorTotal(TpcnIndicadorTotal t);
TpcnIndicadorTotal IndicadorTotalDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndEscala(TpcnIndEscala t);
TpcnIndEscala IndEscalaDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoViaTransp(TpcnTipoViaTransp t);
TpcnTipoViaTransp TipoViaTranspDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoIntermedio(TpcnTipoIntermedio t);
TpcnTipoIntermedio TipoIntermedioDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoOperacao(TpcnTipoOperacao t);
TpcnTipoOperacao TipoOperacaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoCondicaoVeiculo(TpcnCondicaoVeiculo t);
TpcnCondicaoVeiculo CondicaoVeiculoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoArma(TpcnTipoArma t);
TpcnTipoArma TipoArmaDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndImport(TindImport t);
TindImport IndImportDoCodigo(bool& ok, std::string_view s);
std::string CodigoDeterminacaoBaseIcms(TpcnDeterminacaoBaseIcms t);
TpcnDeterminacaoBaseIcms DeterminacaoBaseIcmsDoCodigo(bool& ok, std::string_view s);
std::string CodigoDeterminacaoBaseIcmsST(TpcnDeterminacaoBaseIcmsST t);
TpcnDeterminacaoBaseIcmsST DeterminacaoBaseIcmsSTDoCodigo(bool& ok, std::string_view s);
std::string CodigoMotivoDesoneracaoICMS(TpcnMotivoDesoneracaoICMS t);
TpcnMotivoDesoneracaoICMS MotivoDesoneracaoICMSDoCodigo(bool& ok, std::string_view s);
std::string CodigoMotRedAdRem(TmotRedAdRem t);
TmotRedAdRem MotRedAdRemDoCodigo(bool& ok, std::string_view s);
std::string CodigoCstIpi(TpcnCstIpi t);
TpcnCstIpi CstIpiDoCodigo(bool& ok, std::string_view s);
std::string CodigoISSQNcSitTrib(TpcnISSQNcSitTrib t);
TpcnISSQNcSitTrib ISSQNcSitTribDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndISS(TpcnindISS t);
TpcnindISS IndISSDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndSomaPISST(TIndSomaPISST t);
TIndSomaPISST IndSomaPISSTDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndSomaCOFINSST(TIndSomaCOFINSST t);
TIndSomaCOFINSST IndSomaCOFINSSTDoCodigo(bool& ok, std::string_view s);

// ---- Payment, card brands and freight ----

// indPag: "0", "1", "2", ipNenhum "". Converted both by a table pair (lenient) and by an
// array-coded pair (strict, raises); the document writer and reader use the strict one.
enum class TpcnIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras, ipNenhum };

// tPag: "01".."05", "10".."19", "90", "98", "99", then "20", "21", "22".
enum class TpcnFormaPagamento : std::uint8_t {
  fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao,
  fpValeRefeicao, fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpBoletoBancario,
  fpDepositoBancario, fpPagamentoInstantaneo, fpTransfBancario, fpProgramaFidelidade,
  fpSemPagamento, fpRegimeEspecial, fpOutro, fpPagamentoInstantaneoEstatico,
  fpCreditoEmLojaPorDevolucao, fpFalhaHardware
};

// tBand: "01".."27", "99". The field also stores bcNaoInformado (255, the empty text).
enum class TpcnBandeiraCartao : std::uint8_t {
  bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard, bcAura,
  bcCabal, bcAlelo, bcBanesCard, bcCalCard, bcCredz, bcDiscover, bcGoodCard, bcGreenCard,
  bcHiper, bcJcB, bcMais, bcMaxVan, bcPolicard, bcRedeCompras, bcSodexo, bcValeCard,
  bcVerocheque, bcVR, bcTicket, bcOutros
};
// No brand (start value of a payment item): not a member, written as the empty text and read
// from it (ok true); its description is empty.
inline constexpr auto bcNaoInformado = static_cast<TpcnBandeiraCartao>(255);

// modFrete: "0".."4", "9".
enum class TpcnModalidadeFrete : std::uint8_t {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente,
  mfProprioDestinatario, mfSemFrete
};

std::string CodigoIndicadorPagamento(TpcnIndicadorPagamento t);
TpcnIndicadorPagamento IndicadorPagamentoDoCodigo(bool& ok, std::string_view s);
// Strict pair: exact comparison; raises "Valor string inválido para TpcnIndicadorPagamento: <s>".
std::string TextoIndicadorPagamento(TpcnIndicadorPagamento t);
TpcnIndicadorPagamento IndicadorPagamentoDoTexto(std::string_view s);
std::string CodigoFormaPagamento(TpcnFormaPagamento t);
TpcnFormaPagamento FormaPagamentoDoCodigo(bool& ok, std::string_view s);
std::string CodigoBandeiraCartao(TpcnBandeiraCartao t);
TpcnBandeiraCartao BandeiraCartaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoModalidadeFrete(TpcnModalidadeFrete t);
TpcnModalidadeFrete ModalidadeFreteDoCodigo(bool& ok, std::string_view s);

// Printout text of a payment; for fpOutro a non-empty xPag is shown as it stands.
std::string DescricaoFormaPagamento(TpcnFormaPagamento t, std::string_view xPag);
// Brand name ("Diners Club"); "" for bcNaoInformado.
std::string DescricaoBandeiraCartao(TpcnBandeiraCartao t);
// Printout text of the freight arrangement; ve400 uses its own wording ("0 - REMETENTE",
// "1 - DESTINATARIO"), every other version the older one. "" outside the members.
std::string DescricaoModalidadeFrete(TpcnModalidadeFrete t, TpcnVersaoDF versao);

// ---- Array-coded (strict) enumerations of this family ----
// Each starts with a not-informed member whose text is empty; ...DoTexto compares exactly
// (case and blanks count) and raises EZeltException("Valor string inválido para <Tipo>: <s>").

// tpGuia of the agricultural transit guide: "", "1".."7".
enum class TtpGuia : std::uint8_t {
  tpgNenhum, tpgGTA, tpgTTA, tpgDTA, tpgATV, tpgPTV, tpgGTV, tpgGuiaFlorestal
};

// tpNFDebito: "", "01".."07".
enum class TtpNFDebito : std::uint8_t {
  tdNenhum, tdTransferenciaCreditoCooperativa, tdAnulacao, tdDebitosNaoProcessadas,
  tdMultaJuros, tdTransferenciaCreditoSucessao, tdPagamentoAntecipado, tdPerdaEmEstoque
};

// tpNFCredito: "", "01", "02".
enum class TtpNFCredito : std::uint8_t { tcNenhum, tcMultaJuros, tcApropriacaoCreditoPresumido };

// CSTIS of the selective tax: "", "000".
enum class TCSTIS : std::uint8_t { cstisNenhum, cstis000 };

// tpCredPresIBSZFM: "", "0".."4".
enum class TTpCredPresIBSZFM : std::uint8_t {
  tcpNenhum, tcpSemCredito, tcpBensConsumoFinal, tcpBensCapital, tcpBensIntermediarios,
  tcpBensInformaticaOutros
};

std::string TextoTpGuia(TtpGuia t);
TtpGuia TpGuiaDoTexto(std::string_view s);
std::string TextoTpNFDebito(TtpNFDebito t);
TtpNFDebito TpNFDebitoDoTexto(std::string_view s);
std::string TextoTpNFCredito(TtpNFCredito t);
TtpNFCredito TpNFCreditoDoTexto(std::string_view s);
std::string TextoCSTIS(TCSTIS t);
TCSTIS CSTISDoTexto(std::string_view s);
std::string TextoTpCredPresIBSZFM(TTpCredPresIBSZFM t);
TTpCredPresIBSZFM TpCredPresIBSZFMDoTexto(std::string_view s);

}  // namespace zelt
