// fiscal/model/pcn_conversao_nfe.cpp
// Code tables of the NF-e header, issuer, referenced documents, layout version and item
// enumerations. Row order is data: the first row is the fallback of an unknown code and the
// last row holding a member or a code wins (TpcnCRT, TpcnIndicadorTotal depend on it).
// Payment, freight and the array-coded enumerations live in pcn_conversao_nfe_pagamento.cpp.
#include "fiscal/model/pcn_conversao_nfe.hpp"

#include <array>
#include <cstddef>

#include "fiscal/model/conversao_tabela.hpp"

namespace zelt {

namespace {

// Row type shared by the tables that pair a member with a text. Where a table serves both a
// Codigo... and a ...DoCodigo function, one edited row changes what is written and what is read
// back.
template <class E>
using L = TLinhaCodigo<E>;

// ---- Header, parties and processing ----

using DO = TpcnDestinoOperacao;
// Reading "7" gives doInterna with ok false, the same member a genuine "1" gives, so moving this
// first row would change what unknown codes turn into.
constexpr std::array<L<DO>, 3> kDestinoOperacao{{
    {DO::doInterna, "1"},
    {DO::doInterestadual, "2"},
    {DO::doExterior, "3"},
}};

using CF = TpcnConsumidorFinal;
constexpr std::array<L<CF>, 2> kConsumidorFinal{{
    {CF::cfNao, "0"},
    {CF::cfConsumidorFinal, "1"},
}};

using PC = TpcnPresencaComprador;
// The code is not the row position: pcOutros is the seventh row but carries "9". It therefore has
// to be looked up, not computed from the ordinal.
constexpr std::array<L<PC>, 7> kPresencaComprador{{
    {PC::pcNao, "0"},
    {PC::pcPresencial, "1"},
    {PC::pcInternet, "2"},
    {PC::pcTeleatendimento, "3"},
    {PC::pcEntregaDomicilio, "4"},
    {PC::pcPresencialForaEstabelecimento, "5"},
    {PC::pcOutros, "9"},
}};

using FN = TpcnFinalidadeNFe;
// An unknown purpose such as "8" comes back as fnNormal with ok false, so a caller that ignores ok
// would treat it as an ordinary document.
constexpr std::array<L<FN>, 6> kFinalidadeNFe{{
    {FN::fnNormal, "1"},
    {FN::fnComplementar, "2"},
    {FN::fnAjuste, "3"},
    {FN::fnDevolucao, "4"},
    {FN::fnCredito, "5"},
    {FN::fnDebito, "6"},
}};

using IT = TindIntermed;
// The empty text is a row of its own: "" gives iiSemOperacao with ok true, while "7" gives the
// same member with ok false. "0" is a different answer, an operation without an intermediary.
constexpr std::array<L<IT>, 3> kIndIntermed{{
    {IT::iiSemOperacao, ""},
    {IT::iiOperacaoSemIntermediador, "0"},
    {IT::iiOperacaoComIntermediador, "1"},
}};

using MO = TpcnModeloDF;
constexpr std::array<L<MO>, 2> kModeloDF{{
    {MO::moNFe, "55"},
    {MO::moNFCe, "65"},
}};

// An empty CRT reads as the normal regime (ok true), which still writes "3" (last row).
using CR = TpcnCRT;
// crtRegimeNormal has two rows and their order matters. Were the empty row placed after "3", the
// normal regime would be written as an empty text. An unknown code such as "9" also gives
// crtRegimeNormal, but with ok false.
constexpr std::array<L<CR>, 5> kCRT{{
    {CR::crtRegimeNormal, ""},
    {CR::crtSimplesNacional, "1"},
    {CR::crtSimplesExcessoReceita, "2"},
    {CR::crtRegimeNormal, "3"},
    {CR::crtMEI, "4"},
}};

using EC = TpcnECFModRef;
constexpr std::array<L<EC>, 4> kECFModRef{{
    {EC::ECFModRefVazio, ""},
    {EC::ECFModRef2B, "2B"},
    {EC::ECFModRef2C, "2C"},
    {EC::ECFModRef2D, "2D"},
}};

using IP = TpcnIndicadorProcesso;
// Codes run "0" to "4" and then jump to "9", so ipOutros cannot be derived from its position. An
// unknown code gives ipSEFAZ, not ipOutros.
constexpr std::array<L<IP>, 6> kIndicadorProcesso{{
    {IP::ipSEFAZ, "0"},
    {IP::ipJusticaFederal, "1"},
    {IP::ipJusticaEstadual, "2"},
    {IP::ipSecexRFB, "3"},
    {IP::ipCONFAZ, "4"},
    {IP::ipOutros, "9"},
}};
// Wording for the same six members as the code table above. A new member needs a row in both
// tables, since the code and the description are looked up separately.
constexpr std::array<L<IP>, 6> kDescricaoIndicadorProcesso{{
    {IP::ipSEFAZ, "SEFAZ"},
    {IP::ipJusticaFederal, "JUSTIÇA FEDERAL"},
    {IP::ipJusticaEstadual, "JUSTIÇA ESTADUAL"},
    {IP::ipSecexRFB, "SECEX / RFB"},
    {IP::ipCONFAZ, "CONFAZ"},
    {IP::ipOutros, "OUTROS"},
}};

using TA = TtpAto;
// Codes are compared as text, so the leading zero counts: "08" gives taTermoAcordo, while "8"
// matches no row and gives taNenhum with ok false. An empty text gives taNenhum with ok true.
constexpr std::array<L<TA>, 6> kTpAto{{
    {TA::taNenhum, ""},
    {TA::taTermoAcordo, "08"},
    {TA::taRegimeEspecial, "10"},
    {TA::taAutorizacaoEspecifica, "12"},
    {TA::taAjusteSNIEF, "14"},
    {TA::taConvenioICMS, "15"},
}};

using VD = TpcnVersaoDF;
// Searched by member, so row order does not affect the text written. The number of the same
// version comes from the separate array below, and the two must be extended together.
constexpr std::array<L<VD>, 4> kTextoVersaoDF{{
    {VD::ve200, "2.00"},
    {VD::ve300, "3.00"},
    {VD::ve310, "3.10"},
    {VD::ve400, "4.00"},
}};
// Indexed by the member's ordinal, not searched: element 2 (3.1) has to belong to the member whose
// ordinal is 2. Inserting or reordering versions in the enumeration without changing this array
// shifts the numbers silently.
constexpr std::array<double, 4> kNumeroVersaoDF{2, 3, 3.1, 4};

using VQ = TpcnVersaoQrCode;
constexpr std::array<L<VQ>, 4> kVersaoQrCode{{
    {VQ::veqr000, "0"},
    {VQ::veqr100, "1"},
    {VQ::veqr200, "2"},
    {VQ::veqr300, "3"},
}};
// Indexed by ordinal like kNumeroVersaoDF, so its order must follow the enumeration and not merely
// the rows of kVersaoQrCode.
constexpr std::array<double, 4> kNumeroVersaoQrCode{0, 1, 2, 3};

// ---- Items, products and item taxes ----

// Rows run opposite to the declaration: "0" first, so an unknown code does not add to vProd.
using TT = TpcnIndicadorTotal;
constexpr std::array<L<TT>, 2> kIndicadorTotal{{
    {TT::itNaoSomaTotalNFe, "0"},
    {TT::itSomaTotalNFe, "1"},
}};

using ES = TpcnIndEscala;
// The empty row stands last, so empty and unknown texts part ways: "" gives ieNenhum with ok true,
// while "X" gives ieRelevante with ok false.
constexpr std::array<L<ES>, 3> kIndEscala{{
    {ES::ieRelevante, "S"},
    {ES::ieNaoRelevante, "N"},
    {ES::ieNenhum, ""},
}};

using VT = TpcnTipoViaTransp;
// Codes carry no padding: "1" is tvMaritima, but "01" matches no row and gives tvMaritima only as
// the fallback, with ok false.
constexpr std::array<L<VT>, 13> kTipoViaTransp{{
    {VT::tvMaritima, "1"},
    {VT::tvFluvial, "2"},
    {VT::tvLacustre, "3"},
    {VT::tvAerea, "4"},
    {VT::tvPostal, "5"},
    {VT::tvFerroviaria, "6"},
    {VT::tvRodoviaria, "7"},
    {VT::tvConduto, "8"},
    {VT::tvMeiosProprios, "9"},
    {VT::tvEntradaSaidaFicta, "10"},
    {VT::tvCourier, "11"},
    {VT::tvEmMaos, "12"},
    {VT::tvPorReboque, "13"},
}};

using TI = TpcnTipoIntermedio;
constexpr std::array<L<TI>, 3> kTipoIntermedio{{
    {TI::tiContaPropria, "1"},
    {TI::tiContaOrdem, "2"},
    {TI::tiEncomenda, "3"},
}};

using TO = TpcnTipoOperacao;
// "0" is deliberately not needed in first place for lookup, but its position has an effect: an
// unknown code gives toVendaConcessionaria with ok false, not toOutros.
constexpr std::array<L<TO>, 4> kTipoOperacao{{
    {TO::toVendaConcessionaria, "1"},
    {TO::toFaturamentoDireto, "2"},
    {TO::toVendaDireta, "3"},
    {TO::toOutros, "0"},
}};

using CV = TpcnCondicaoVeiculo;
constexpr std::array<L<CV>, 3> kCondicaoVeiculo{{
    {CV::cvAcabado, "1"},
    {CV::cvInacabado, "2"},
    {CV::cvSemiAcabado, "3"},
}};

using AR = TpcnTipoArma;
constexpr std::array<L<AR>, 2> kTipoArma{{
    {AR::taUsoPermitido, "0"},
    {AR::taUsoRestrito, "1"},
}};

using IM = TindImport;
constexpr std::array<L<IM>, 2> kIndImport{{
    {IM::iiNacional, "0"},
    {IM::iiImportado, "1"},
}};

using DB = TpcnDeterminacaoBaseIcms;
// "" gives dbiNenhum with ok true, whereas an unknown "7" gives dbiMargemValorAgregado with ok
// false. Moving the empty row to the front would merge the two results into one member.
constexpr std::array<L<DB>, 5> kDeterminacaoBaseIcms{{
    {DB::dbiMargemValorAgregado, "0"},
    {DB::dbiPauta, "1"},
    {DB::dbiPrecoTabelado, "2"},
    {DB::dbiValorOperacao, "3"},
    {DB::dbiNenhum, ""},
}};

using DS = TpcnDeterminacaoBaseIcmsST;
// dbisNaoInformado is named without the DS:: prefix of the other rows. Its value must differ from
// the seven members above: the last row holding a member wins, so a member equal to it would be
// written as an empty text.
constexpr std::array<L<DS>, 8> kDeterminacaoBaseIcmsST{{
    {DS::dbisPrecoTabelado, "0"},
    {DS::dbisListaNegativa, "1"},
    {DS::dbisListaPositiva, "2"},
    {DS::dbisListaNeutra, "3"},
    {DS::dbisMargemValorAgregado, "4"},
    {DS::dbisPauta, "5"},
    {DS::dbisValordaOperacao, "6"},
    {dbisNaoInformado, ""},
}};

using MD = TpcnMotivoDesoneracaoICMS;
// The codes have gaps, going from "12" to "16" and then "90", so they cannot be computed from the
// ordinal. mdiNaoInformado must stay distinct from the other members, because its last row would
// otherwise replace their code with an empty text.
constexpr std::array<L<MD>, 15> kMotivoDesoneracaoICMS{{
    {MD::mdiTaxi, "1"},
    {MD::mdiDeficienteFisico, "2"},
    {MD::mdiProdutorAgropecuario, "3"},
    {MD::mdiFrotistaLocadora, "4"},
    {MD::mdiDiplomaticoConsular, "5"},
    {MD::mdiAmazoniaLivreComercio, "6"},
    {MD::mdiSuframa, "7"},
    {MD::mdiVendaOrgaosPublicos, "8"},
    {MD::mdiOutros, "9"},
    {MD::mdiDeficienteCondutor, "10"},
    {MD::mdiDeficienteNaoCondutor, "11"},
    {MD::mdiOrgaoFomento, "12"},
    {MD::mdiOlimpiadaRio2016, "16"},
    {MD::mdiSolicitadoFisco, "90"},
    {mdiNaoInformado, ""},
}};

using MR = TmotRedAdRem;
constexpr std::array<L<MR>, 2> kMotRedAdRem{{
    {MR::motTranspColetivo, "1"},
    {MR::motOutros, "9"},
}};

using CI = TpcnCstIpi;
// Rows are not in numeric order, which lookup tolerates because each code appears once. Only the
// first place carries meaning: an unknown code such as "98" gives ipi00 with ok false.
constexpr std::array<L<CI>, 14> kCstIpi{{
    {CI::ipi00, "00"}, {CI::ipi49, "49"}, {CI::ipi50, "50"}, {CI::ipi99, "99"},
    {CI::ipi01, "01"}, {CI::ipi02, "02"}, {CI::ipi03, "03"}, {CI::ipi04, "04"},
    {CI::ipi05, "05"}, {CI::ipi51, "51"}, {CI::ipi52, "52"}, {CI::ipi53, "53"},
    {CI::ipi54, "54"}, {CI::ipi55, "55"},
}};

using ST = TpcnISSQNcSitTrib;
// An empty text is a valid reading, ISSQNcSitTribVazio with ok true. An unknown letter gives the
// same member, and only ok false tells them apart.
constexpr std::array<L<ST>, 5> kISSQNcSitTrib{{
    {ST::ISSQNcSitTribVazio, ""},
    {ST::ISSQNcSitTribNORMAL, "N"},
    {ST::ISSQNcSitTribRETIDA, "R"},
    {ST::ISSQNcSitTribSUBSTITUTA, "S"},
    {ST::ISSQNcSitTribISENTA, "I"},
}};

using IS = TpcnindISS;
constexpr std::array<L<IS>, 7> kIndISS{{
    {IS::iiExigivel, "1"},
    {IS::iiNaoIncidencia, "2"},
    {IS::iiIsencao, "3"},
    {IS::iiExportacao, "4"},
    {IS::iiImunidade, "5"},
    {IS::iiExigSuspDecisaoJudicial, "6"},
    {IS::iiExigSuspProcessoAdm, "7"},
}};

using SP = TIndSomaPISST;
// Three states, not two: "" means nothing was stated, while "0" states that the amount is not
// included. Both an empty and an unknown text give ispNenhum, with ok true and false respectively.
constexpr std::array<L<SP>, 3> kIndSomaPISST{{
    {SP::ispNenhum, ""},
    {SP::ispPISSTNaoCompoe, "0"},
    {SP::ispPISSTCompoe, "1"},
}};

using SC = TIndSomaCOFINSST;
constexpr std::array<L<SC>, 3> kIndSomaCOFINSST{{
    {SC::iscNenhum, ""},
    {SC::iscCOFINSSTNaoCompoe, "0"},
    {SC::iscCOFINSSTCompoe, "1"},
}};

}  // namespace

// ---- Header, parties and processing ----

std::string CodigoDestinoOperacao(TpcnDestinoOperacao t) {
  return TextoDoEnumerado(t, kDestinoOperacao);
}
// Test ok before using the result, here and in the other readers: the fallback is an ordinary
// member, so the returned value alone does not reveal an unknown code.
TpcnDestinoOperacao DestinoOperacaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kDestinoOperacao);
}

std::string CodigoConsumidorFinal(TpcnConsumidorFinal t) {
  return TextoDoEnumerado(t, kConsumidorFinal);
}
TpcnConsumidorFinal ConsumidorFinalDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kConsumidorFinal);
}

std::string CodigoPresencaComprador(TpcnPresencaComprador t) {
  return TextoDoEnumerado(t, kPresencaComprador);
}
TpcnPresencaComprador PresencaCompradorDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kPresencaComprador);
}

std::string CodigoFinalidadeNFe(TpcnFinalidadeNFe t) { return TextoDoEnumerado(t, kFinalidadeNFe); }
TpcnFinalidadeNFe FinalidadeNFeDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kFinalidadeNFe);
}

std::string CodigoIndIntermed(TindIntermed t) { return TextoDoEnumerado(t, kIndIntermed); }
TindIntermed IndIntermedDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndIntermed);
}

std::string CodigoModeloDF(TpcnModeloDF t) { return TextoDoEnumerado(t, kModeloDF); }
TpcnModeloDF ModeloDFDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kModeloDF);
}

std::string CodigoCRT(TpcnCRT t) { return TextoDoEnumerado(t, kCRT); }
// Reading and writing are not symmetric for the empty text: "" is read as crtRegimeNormal, and
// CodigoCRT then gives "3" for it.
TpcnCRT CRTDoCodigo(bool& ok, std::string_view s) { return EnumeradoDoTexto(ok, s, kCRT); }

std::string CodigoECFModRef(TpcnECFModRef t) { return TextoDoEnumerado(t, kECFModRef); }
TpcnECFModRef ECFModRefDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kECFModRef);
}

std::string CodigoIndicadorProcesso(TpcnIndicadorProcesso t) {
  return TextoDoEnumerado(t, kIndicadorProcesso);
}
TpcnIndicadorProcesso IndicadorProcessoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndicadorProcesso);
}

std::string CodigoTpAto(TtpAto t) { return TextoDoEnumerado(t, kTpAto); }
TtpAto TpAtoDoCodigo(bool& ok, std::string_view s) { return EnumeradoDoTexto(ok, s, kTpAto); }

// Not a table lookup: every value other than moNFCe gives "NFe".
std::string PrefixoModeloDF(TpcnModeloDF t) { return t == TpcnModeloDF::moNFCe ? "NFCe" : "NFe"; }

std::string TextoVersaoDF(TpcnVersaoDF t) { return TextoDoEnumerado(t, kTextoVersaoDF); }

// Gives the version as a number, ve310 as 3.1, by direct indexing. An ordinal past the end of the
// array gives 0, which is no version in the table.
double NumeroVersaoDF(TpcnVersaoDF t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kNumeroVersaoDF.size() ? kNumeroVersaoDF[i] : 0;
}

// Picks the band a number falls in instead of requiring an exact match: 3.05 gives ve300, 1 gives
// ve200 and 9 gives ve400. ok is true for every input, so it does not signal a number between or
// beyond the known versions.
TpcnVersaoDF VersaoDFDoNumero(bool& ok, double numero) {
  ok = true;
  if (numero < 3) return TpcnVersaoDF::ve200;
  // The bound is the same double literal 3.1 as in kNumeroVersaoDF, so the number of ve310 reads
  // back as ve310. A 3.1 that passed through a float is slightly smaller, about 3.0999999, and
  // lands in ve300.
  if (numero < 3.1) return TpcnVersaoDF::ve300;
  if (numero < 4) return TpcnVersaoDF::ve310;
  return TpcnVersaoDF::ve400;
}

std::string CodigoVersaoQrCode(TpcnVersaoQrCode t) { return TextoDoEnumerado(t, kVersaoQrCode); }

// An ordinal past the array gives 0, which is also the number of veqr000, so the result alone does
// not separate the two cases.
double NumeroVersaoQrCode(TpcnVersaoQrCode t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kNumeroVersaoQrCode.size() ? kNumeroVersaoQrCode[i] : 0;
}

std::string DescricaoIndicadorProcesso(TpcnIndicadorProcesso t) {
  return TextoDoEnumerado(t, kDescricaoIndicadorProcesso);
}

// ---- Items, products and item taxes ----

std::string CodigoIndicadorTotal(TpcnIndicadorTotal t) {
  return TextoDoEnumerado(t, kIndicadorTotal);
}
// An unknown text yields itNaoSomaTotalNFe with ok false, and "0" yields it with ok true.
// Reordering the table would make unreadable indicators count towards the total.
TpcnIndicadorTotal IndicadorTotalDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndicadorTotal);
}

std::string CodigoIndEscala(TpcnIndEscala t) { return TextoDoEnumerado(t, kIndEscala); }
TpcnIndEscala IndEscalaDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndEscala);
}

std::string CodigoTipoViaTransp(TpcnTipoViaTransp t) { return TextoDoEnumerado(t, kTipoViaTransp); }
TpcnTipoViaTransp TipoViaTranspDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoViaTransp);
}

std::string CodigoTipoIntermedio(TpcnTipoIntermedio t) {
  return TextoDoEnumerado(t, kTipoIntermedio);
}
TpcnTipoIntermedio TipoIntermedioDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoIntermedio);
}

std::string CodigoTipoOperacao(TpcnTipoOperacao t) { return TextoDoEnumerado(t, kTipoOperacao); }
TpcnTipoOperacao TipoOperacaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoOperacao);
}

std::string CodigoCondicaoVeiculo(TpcnCondicaoVeiculo t) {
  return TextoDoEnumerado(t, kCondicaoVeiculo);
}
TpcnCondicaoVeiculo CondicaoVeiculoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kCondicaoVeiculo);
}

std::string CodigoTipoArma(TpcnTipoArma t) { return TextoDoEnumerado(t, kTipoArma); }
TpcnTipoArma TipoArmaDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoArma);
}

std::string CodigoIndImport(TindImport t) { return TextoDoEnumerado(t, kIndImport); }
TindImport IndImportDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndImport);
}

std::string CodigoDeterminacaoBaseIcms(TpcnDeterminacaoBaseIcms t) {
  return TextoDoEnumerado(t, kDeterminacaoBaseIcms);
}
TpcnDeterminacaoBaseIcms DeterminacaoBaseIcmsDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kDeterminacaoBaseIcms);
}

std::string CodigoDeterminacaoBaseIcmsST(TpcnDeterminacaoBaseIcmsST t) {
  return TextoDoEnumerado(t, kDeterminacaoBaseIcmsST);
}
// An empty text succeeds here and gives dbisNaoInformado. An unknown one gives dbisPrecoTabelado
// with ok false, so the two must not be handled alike.
TpcnDeterminacaoBaseIcmsST DeterminacaoBaseIcmsSTDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kDeterminacaoBaseIcmsST);
}

std::string CodigoMotivoDesoneracaoICMS(TpcnMotivoDesoneracaoICMS t) {
  return TextoDoEnumerado(t, kMotivoDesoneracaoICMS);
}
TpcnMotivoDesoneracaoICMS MotivoDesoneracaoICMSDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kMotivoDesoneracaoICMS);
}

std::string CodigoMotRedAdRem(TmotRedAdRem t) { return TextoDoEnumerado(t, kMotRedAdRem); }
TmotRedAdRem MotRedAdRemDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kMotRedAdRem);
}

std::string CodigoCstIpi(TpcnCstIpi t) { return TextoDoEnumerado(t, kCstIpi); }
TpcnCstIpi CstIpiDoCodigo(bool& ok, std::string_view s) { return EnumeradoDoTexto(ok, s, kCstIpi); }

std::string CodigoISSQNcSitTrib(TpcnISSQNcSitTrib t) { return TextoDoEnumerado(t, kISSQNcSitTrib); }
TpcnISSQNcSitTrib ISSQNcSitTribDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kISSQNcSitTrib);
}

std::string CodigoIndISS(TpcnindISS t) { return TextoDoEnumerado(t, kIndISS); }
TpcnindISS IndISSDoCodigo(bool& ok, std::string_view s) { return EnumeradoDoTexto(ok, s, kIndISS); }

std::string CodigoIndSomaPISST(TIndSomaPISST t) { return TextoDoEnumerado(t, kIndSomaPISST); }
TIndSomaPISST IndSomaPISSTDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndSomaPISST);
}

std::string CodigoIndSomaCOFINSST(TIndSomaCOFINSST t) {
  return TextoDoEnumerado(t, kIndSomaCOFINSST);
}
// Behaves like the PIS reader above: "" and an unknown text both give iscNenhum, and ok is what
// distinguishes an absent indicator from an invalid one.
TIndSomaCOFINSST IndSomaCOFINSSTDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndSomaCOFINSST);
}

}  // namespace zelt
