// tests/fiscal/model/pcn_conversao_nfe_test.cpp
// NF-e enumerations: every code table both ways with its asymmetries (duplicate CRT row,
// reversed indTot rows, the 255 "not informed" values), layout/QR versions, printout texts,
// and the strict array-coded pairs of this family.
#include "fiscal/model/pcn_conversao_nfe.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

#include "conversao_teste.hpp"

namespace zelt {
namespace {

using teste::ConfereArray;
using teste::ConfereTabela;
using teste::Sentido;

// Each table is checked in both directions, from member to code and from code to member. An
// unknown code does not throw: ok becomes false and the result is a fallback member, which is a
// usable value, so callers have to look at ok.
TEST(PcnConversaoNFe, TabelasDoCabecalho) {
  using DO = TpcnDestinoOperacao;
  // The number after the rows equals the count of distinct declared members in them. When a member
  // is added, the row and the number change together.
  ConfereTabela(&CodigoDestinoOperacao, &DestinoOperacaoDoCodigo,
                {{DO::doInterna, "1"}, {DO::doInterestadual, "2"}, {DO::doExterior, "3"}}, 3);
  using CF = TpcnConsumidorFinal;
  ConfereTabela(&CodigoConsumidorFinal, &ConsumidorFinalDoCodigo,
                {{CF::cfNao, "0"}, {CF::cfConsumidorFinal, "1"}}, 2);
  using PC = TpcnPresencaComprador;
  // The codes jump from "5" to "9", so a code cannot be worked out from the member's position. The
  // gap is tried below with "6".
  ConfereTabela(&CodigoPresencaComprador, &PresencaCompradorDoCodigo,
                {{PC::pcNao, "0"},
                 {PC::pcPresencial, "1"},
                 {PC::pcInternet, "2"},
                 {PC::pcTeleatendimento, "3"},
                 {PC::pcEntregaDomicilio, "4"},
                 {PC::pcPresencialForaEstabelecimento, "5"},
                 {PC::pcOutros, "9"}},
                7);
  using FN = TpcnFinalidadeNFe;
  ConfereTabela(&CodigoFinalidadeNFe, &FinalidadeNFeDoCodigo,
                {{FN::fnNormal, "1"}, {FN::fnComplementar, "2"}, {FN::fnAjuste, "3"},
                 {FN::fnDevolucao, "4"}, {FN::fnCredito, "5"}, {FN::fnDebito, "6"}},
                6);
  using IT = TindIntermed;
  // The empty text has a member of its own, which shifts the others: code "0" belongs to the
  // second member and "1" to the third.
  ConfereTabela(&CodigoIndIntermed, &IndIntermedDoCodigo,
                {{IT::iiSemOperacao, ""},
                 {IT::iiOperacaoSemIntermediador, "0"},
                 {IT::iiOperacaoComIntermediador, "1"}},
                3);
  using MO = TpcnModeloDF;
  ConfereTabela(&CodigoModeloDF, &ModeloDFDoCodigo, {{MO::moNFe, "55"}, {MO::moNFCe, "65"}}, 2);
  using EC = TpcnECFModRef;
  // The codes are texts, not numbers, and the empty one stands for the member without a model.
  ConfereTabela(&CodigoECFModRef, &ECFModRefDoCodigo,
                {{EC::ECFModRefVazio, ""}, {EC::ECFModRef2B, "2B"}, {EC::ECFModRef2C, "2C"},
                 {EC::ECFModRef2D, "2D"}},
                4);
  using IP = TpcnIndicadorProcesso;
  // The sixth member writes "9", not "5": codes and positions part ways after "4".
  ConfereTabela(&CodigoIndicadorProcesso, &IndicadorProcessoDoCodigo,
                {{IP::ipSEFAZ, "0"}, {IP::ipJusticaFederal, "1"}, {IP::ipJusticaEstadual, "2"},
                 {IP::ipSecexRFB, "3"}, {IP::ipCONFAZ, "4"}, {IP::ipOutros, "9"}},
                6);
  using TA = TtpAto;
  // Two-digit codes with gaps, where the leading zero of "08" is part of the code.
  ConfereTabela(&CodigoTpAto, &TpAtoDoCodigo,
                {{TA::taNenhum, ""},
                 {TA::taTermoAcordo, "08"},
                 {TA::taRegimeEspecial, "10"},
                 {TA::taAutorizacaoEspecifica, "12"},
                 {TA::taAjusteSNIEF, "14"},
                 {TA::taConvenioICMS, "15"}},
                6);

  // Starts false, so the true expected after the first read must have been set by the function.
  bool ok = false;
  // Table lookups ignore case, unlike the strict pairs tested at the end, where the text must
  // match exactly.
  EXPECT_EQ(ECFModRefDoCodigo(ok, "2b"), EC::ECFModRef2B);
  EXPECT_TRUE(ok);
  EXPECT_EQ(TpAtoDoCodigo(ok, "8"), TA::taNenhum);  // the code is "08"
  EXPECT_FALSE(ok);
  // Falls back to the member that the empty text also reads as. Only ok tells an unknown code from
  // an absent one.
  EXPECT_EQ(IndIntermedDoCodigo(ok, "2"), IT::iiSemOperacao);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ModeloDFDoCodigo(ok, "59"), MO::moNFe);
  EXPECT_FALSE(ok);
  // "6" falls in the gap between "5" and "9" and must be refused, not taken for the seventh
  // member.
  EXPECT_EQ(PresencaCompradorDoCodigo(ok, "6"), PC::pcNao);
  EXPECT_FALSE(ok);
}

// crtRegimeNormal has two rows: the empty text reads as it, and it writes "3". The fallback
// is that first row's member, not the first declared one (crtSimplesNacional).
TEST(PcnConversaoNFe, CRTComLinhaDupla) {
  using CR = TpcnCRT;
  // Five rows but four members: the first row is marked as read-only, so the empty text is
  // accepted on reading while writing crtRegimeNormal gives "3".
  ConfereTabela(&CodigoCRT, &CRTDoCodigo,
                {{CR::crtRegimeNormal, "", Sentido::SoLeitura},
                 {CR::crtSimplesNacional, "1"},
                 {CR::crtSimplesExcessoReceita, "2"},
                 {CR::crtRegimeNormal, "3"},
                 {CR::crtMEI, "4"}},
                4);
  // Starts true, so the false below has to come from the call.
  bool ok = true;
  EXPECT_EQ(CRTDoCodigo(ok, "5"), CR::crtRegimeNormal);
  EXPECT_FALSE(ok);
}

// Covers the conversions from a version to its text and number, including values that no member
// has.
TEST(PcnConversaoNFe, PrefixoEVersoes) {
  EXPECT_EQ(PrefixoModeloDF(TpcnModeloDF::moNFe), "NFe");
  EXPECT_EQ(PrefixoModeloDF(TpcnModeloDF::moNFCe), "NFCe");
  // 7 is no member of this enumeration. The prefix falls back to "NFe" instead of an empty text.
  EXPECT_EQ(PrefixoModeloDF(static_cast<TpcnModeloDF>(7)), "NFe");

  using VD = TpcnVersaoDF;
  // A value outside the members gives an empty text and the number 0. Here 4 is the first value
  // past ve400 and 255 the top of one byte.
  const std::tuple<VD, std::string_view, double> versoes[] = {
      {VD::ve200, "2.00", 2}, {VD::ve300, "3.00", 3}, {VD::ve310, "3.10", 3.1},
      {VD::ve400, "4.00", 4}, {static_cast<VD>(4), "", 0}, {static_cast<VD>(255), "", 0}};
  for (const auto& [v, texto, numero] : versoes) {
    EXPECT_EQ(TextoVersaoDF(v), texto) << static_cast<int>(v);
    // An exact comparison of doubles, which holds for 3.1 because both sides come from the same
    // decimal value and not from arithmetic.
    EXPECT_EQ(NumeroVersaoDF(v), numero) << static_cast<int>(v);
  }

  using VQ = TpcnVersaoQrCode;
  // The number 0 is ambiguous here: veqr000 gives it and so does an invalid value. The text
  // separates them, "0" for the member and empty for the invalid value.
  const std::tuple<VQ, std::string_view, double> qrs[] = {
      {VQ::veqr000, "0", 0}, {VQ::veqr100, "1", 1}, {VQ::veqr200, "2", 2},
      {VQ::veqr300, "3", 3}, {static_cast<VQ>(4), "", 0}};
  for (const auto& [v, texto, numero] : qrs) {
    EXPECT_EQ(CodigoVersaoQrCode(v), texto) << static_cast<int>(v);
    EXPECT_EQ(NumeroVersaoQrCode(v), numero) << static_cast<int>(v);
  }
}

// Ranges with the bounds 3, 3.1 and 4; ok is always true.
TEST(PcnConversaoNFe, VersaoDFDoNumeroPorFaixas) {
  using VD = TpcnVersaoDF;
  // Each bound belongs to the range above it: 2.9999 is still ve200 and 3 is ve300, 3.0999 is
  // still ve300 and 3.1 is ve310. There is no lower or upper limit, so -1 gives ve200 and 9 gives
  // ve400. The 0 that NumeroVersaoDF returns for an invalid version would therefore read back as
  // ve200 with ok true.
  const std::pair<double, VD> casos[] = {
      {-1, VD::ve200},   {0, VD::ve200},    {1, VD::ve200},     {2, VD::ve200},
      {2.5, VD::ve200},  {2.9999, VD::ve200}, {3, VD::ve300},   {3.05, VD::ve300},
      {3.0999, VD::ve300}, {3.1, VD::ve310}, {3.10, VD::ve310}, {3.9999, VD::ve310},
      {4, VD::ve400},    {4.01, VD::ve400}, {9, VD::ve400},
  };
  for (const auto& [numero, versao] : casos) {
    // Reset for each number, so a true left by the row before cannot hide a call that fails to set
    // it.
    bool ok = false;
    EXPECT_EQ(VersaoDFDoNumero(ok, numero), versao) << numero;
    EXPECT_TRUE(ok) << numero;
  }
  // The version written as a number reads back as itself.
  for (VD v : {VD::ve200, VD::ve300, VD::ve310, VD::ve400}) {
    bool ok = false;
    // The case at risk is 3.1: if the written number were a hair below the bound, ve310 would come
    // back as ve300.
    EXPECT_EQ(VersaoDFDoNumero(ok, NumeroVersaoDF(v)), v);
  }
}

TEST(PcnConversaoNFe, DescricaoIndicadorProcesso) {
  using IP = TpcnIndicadorProcesso;
  // The six members hold the values 0 to 5, so 6 is the first invalid one and gives an empty text.
  // The accented texts are compared byte for byte.
  const std::pair<IP, std::string_view> casos[] = {
      {IP::ipSEFAZ, "SEFAZ"},
      {IP::ipJusticaFederal, "JUSTIÇA FEDERAL"},
      {IP::ipJusticaEstadual, "JUSTIÇA ESTADUAL"},
      {IP::ipSecexRFB, "SECEX / RFB"},
      {IP::ipCONFAZ, "CONFAZ"},
      {IP::ipOutros, "OUTROS"},
      {static_cast<IP>(6), ""},
  };
  for (const auto& [ip, texto] : casos)
    EXPECT_EQ(DescricaoIndicadorProcesso(ip), texto) << static_cast<int>(ip);
}

// Tables for the product, import, vehicle and weapon groups of an item, followed by single reads
// of codes that differ slightly from a valid one.
TEST(PcnConversaoNFe, TabelasDoItem) {
  // indTot rows run against the declaration: "0" is the first row and the fallback.
  using TT = TpcnIndicadorTotal;
  ConfereTabela(&CodigoIndicadorTotal, &IndicadorTotalDoCodigo,
                {{TT::itNaoSomaTotalNFe, "0"}, {TT::itSomaTotalNFe, "1"}}, 2);
  // The first declared member has the value 0 and yet writes "1". A cast between member and code
  // would swap the two meanings, so the conversion has to go through the table.
  EXPECT_EQ(static_cast<int>(TT::itSomaTotalNFe), 0);

  using ES = TpcnIndEscala;
  // Here the member for the empty text comes last, after both real codes.
  ConfereTabela(&CodigoIndEscala, &IndEscalaDoCodigo,
                {{ES::ieRelevante, "S"}, {ES::ieNaoRelevante, "N"}, {ES::ieNenhum, ""}}, 3);
  using VT = TpcnTipoViaTransp;
  // The codes run from "1" to "13" without padding, so "1" is also the beginning of "10" to "13".
  // The whole text must be compared, never a prefix.
  ConfereTabela(&CodigoTipoViaTransp, &TipoViaTranspDoCodigo,
                {{VT::tvMaritima, "1"},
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
                 {VT::tvPorReboque, "13"}},
                13);
  using TI = TpcnTipoIntermedio;
  ConfereTabela(&CodigoTipoIntermedio, &TipoIntermedioDoCodigo,
                {{TI::tiContaPropria, "1"}, {TI::tiContaOrdem, "2"}, {TI::tiEncomenda, "3"}}, 3);
  using TO = TpcnTipoOperacao;
  // toOutros is the last member but writes "0", so in this table too the code is not the position.
  ConfereTabela(&CodigoTipoOperacao, &TipoOperacaoDoCodigo,
                {{TO::toVendaConcessionaria, "1"},
                 {TO::toFaturamentoDireto, "2"},
                 {TO::toVendaDireta, "3"},
                 {TO::toOutros, "0"}},
                4);
  using CV = TpcnCondicaoVeiculo;
  ConfereTabela(&CodigoCondicaoVeiculo, &CondicaoVeiculoDoCodigo,
                {{CV::cvAcabado, "1"}, {CV::cvInacabado, "2"}, {CV::cvSemiAcabado, "3"}}, 3);
  using AR = TpcnTipoArma;
  ConfereTabela(&CodigoTipoArma, &TipoArmaDoCodigo,
                {{AR::taUsoPermitido, "0"}, {AR::taUsoRestrito, "1"}}, 2);
  using IM = TindImport;
  // Codes start at "0" here, whereas the vehicle condition above starts at "1". The offset differs
  // from table to table.
  ConfereTabela(&CodigoIndImport, &IndImportDoCodigo,
                {{IM::iiNacional, "0"}, {IM::iiImportado, "1"}}, 2);
  using MR = TmotRedAdRem;
  // Two members with the codes "1" and "9" and nothing in between.
  ConfereTabela(&CodigoMotRedAdRem, &MotRedAdRemDoCodigo,
                {{MR::motTranspColetivo, "1"}, {MR::motOutros, "9"}}, 2);

  bool ok = false;
  // A lowercase letter is accepted for "S", as the lookup ignores case.
  EXPECT_EQ(IndEscalaDoCodigo(ok, "s"), ES::ieRelevante);
  EXPECT_TRUE(ok);
  // "010" is not read as the number 10. Codes are compared as text, so it is unknown and yields
  // the first row's member.
  EXPECT_EQ(TipoViaTranspDoCodigo(ok, "010"), VT::tvMaritima);
  EXPECT_FALSE(ok);
  // The fallback is the member of the first row, itNaoSomaTotalNFe, although itSomaTotalNFe is the
  // one with the value 0.
  EXPECT_EQ(IndicadorTotalDoCodigo(ok, "2"), TT::itNaoSomaTotalNFe);
  EXPECT_FALSE(ok);
  // The codes end at "3", so "4" is unknown and gives toVendaConcessionaria with ok false.
  EXPECT_EQ(TipoOperacaoDoCodigo(ok, "4"), TO::toVendaConcessionaria);
  EXPECT_FALSE(ok);
}

// Tax tables of an item. Many of their fallbacks are real tax codes, so a result used without
// looking at ok would pass for valid data.
TEST(PcnConversaoNFe, TabelasDosImpostosDoItem) {
  using DB = TpcnDeterminacaoBaseIcms;
  // The empty text belongs to the last member, dbiNenhum, so an absent value reads as a known one
  // and not as margin, code "0".
  ConfereTabela(&CodigoDeterminacaoBaseIcms, &DeterminacaoBaseIcmsDoCodigo,
                {{DB::dbiMargemValorAgregado, "0"},
                 {DB::dbiPauta, "1"},
                 {DB::dbiPrecoTabelado, "2"},
                 {DB::dbiValorOperacao, "3"},
                 {DB::dbiNenhum, ""}},
                5);
  using CI = TpcnCstIpi;
  // The rows are not in numeric order: 49, 50 and 99 come before 01. Sorting them or working out
  // the code from the position would give wrong codes.
  ConfereTabela(&CodigoCstIpi, &CstIpiDoCodigo,
                {{CI::ipi00, "00"}, {CI::ipi49, "49"}, {CI::ipi50, "50"}, {CI::ipi99, "99"},
                 {CI::ipi01, "01"}, {CI::ipi02, "02"}, {CI::ipi03, "03"}, {CI::ipi04, "04"},
                 {CI::ipi05, "05"}, {CI::ipi51, "51"}, {CI::ipi52, "52"}, {CI::ipi53, "53"},
                 {CI::ipi54, "54"}, {CI::ipi55, "55"}},
                14);
  using ST = TpcnISSQNcSitTrib;
  // Letter codes, with the empty text as the first member.
  ConfereTabela(&CodigoISSQNcSitTrib, &ISSQNcSitTribDoCodigo,
                {{ST::ISSQNcSitTribVazio, ""},
                 {ST::ISSQNcSitTribNORMAL, "N"},
                 {ST::ISSQNcSitTribRETIDA, "R"},
                 {ST::ISSQNcSitTribSUBSTITUTA, "S"},
                 {ST::ISSQNcSitTribISENTA, "I"}},
                5);
  using IS = TpcnindISS;
  ConfereTabela(&CodigoIndISS, &IndISSDoCodigo,
                {{IS::iiExigivel, "1"},
                 {IS::iiNaoIncidencia, "2"},
                 {IS::iiIsencao, "3"},
                 {IS::iiExportacao, "4"},
                 {IS::iiImunidade, "5"},
                 {IS::iiExigSuspDecisaoJudicial, "6"},
                 {IS::iiExigSuspProcessoAdm, "7"}},
                7);
  using SP = TIndSomaPISST;
  // The empty text, "0" and "1" are three separate answers: not stated, not included and included.
  // Reading the empty text as "0" would lose that difference.
  ConfereTabela(&CodigoIndSomaPISST, &IndSomaPISSTDoCodigo,
                {{SP::ispNenhum, ""}, {SP::ispPISSTNaoCompoe, "0"}, {SP::ispPISSTCompoe, "1"}}, 3);
  using SC = TIndSomaCOFINSST;
  // Same codes as the PISST table but a type of its own, so it needs its own pair of functions and
  // its own check.
  ConfereTabela(&CodigoIndSomaCOFINSST, &IndSomaCOFINSSTDoCodigo,
                {{SC::iscNenhum, ""}, {SC::iscCOFINSSTNaoCompoe, "0"}, {SC::iscCOFINSSTCompoe, "1"}},
                3);

  bool ok = false;
  EXPECT_EQ(ISSQNcSitTribDoCodigo(ok, "n"), ST::ISSQNcSitTribNORMAL);
  EXPECT_TRUE(ok);
  // "1" is not completed to "01". It falls back to ipi00, which is itself a valid code, so only ok
  // reports the failure.
  EXPECT_EQ(CstIpiDoCodigo(ok, "1"), CI::ipi00);
  EXPECT_FALSE(ok);
}

// modBCST and motDesICMS store 255 besides their members: it writes and reads as the empty
// text, so an absent tag survives a write/read cycle instead of becoming the first member.
TEST(PcnConversaoNFe, NaoInformadoNosCamposDeUmByte) {
  using DS = TpcnDeterminacaoBaseIcmsST;
  // Eight rows and the number 7: the row for 255 is a stored value besides the declared members
  // and is left out of the count.
  ConfereTabela(&CodigoDeterminacaoBaseIcmsST, &DeterminacaoBaseIcmsSTDoCodigo,
                {{DS::dbisPrecoTabelado, "0"},
                 {DS::dbisListaNegativa, "1"},
                 {DS::dbisListaPositiva, "2"},
                 {DS::dbisListaNeutra, "3"},
                 {DS::dbisMargemValorAgregado, "4"},
                 {DS::dbisPauta, "5"},
                 {DS::dbisValordaOperacao, "6"},
                 {dbisNaoInformado, ""}},
                7);
  using MD = TpcnMotivoDesoneracaoICMS;
  // Fifteen rows for 14 members, again without counting 255. The codes leave gaps after "12" and
  // after "16", so the member cannot be had by subtracting one from the code.
  ConfereTabela(&CodigoMotivoDesoneracaoICMS, &MotivoDesoneracaoICMSDoCodigo,
                {{MD::mdiTaxi, "1"},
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
                 {mdiNaoInformado, ""}},
                14);
  // Fixes the stored value itself: the model fields and the conversions must agree on 255. A new
  // ICMS group does not start with it but with the first real codes.
  EXPECT_EQ(static_cast<int>(dbisNaoInformado), 255);
  EXPECT_EQ(static_cast<int>(mdiNaoInformado), 255);
  bool ok = true;
  // An unknown text is kept apart from an absent one: "7" gives the first member with ok false,
  // while the empty text gives the 255 value.
  EXPECT_EQ(DeterminacaoBaseIcmsSTDoCodigo(ok, "7"), DS::dbisPrecoTabelado);
  EXPECT_FALSE(ok);
  ok = true;
  // "13" lies in the gap between "12" and "16" and must not be taken for the thirteenth member,
  // whose code is "16".
  EXPECT_EQ(MotivoDesoneracaoICMSDoCodigo(ok, "13"), MD::mdiTaxi);
  EXPECT_FALSE(ok);
}

TEST(PcnConversaoNFe, PagamentoBandeiraEFrete) {
  using IP = TpcnIndicadorPagamento;
  // ipNenhum writes the empty text, which is how a new payment without this indicator is written.
  // The same type also has a strict pair, tested at the end, that throws where this one clears ok.
  ConfereTabela(&CodigoIndicadorPagamento, &IndicadorPagamentoDoCodigo,
                {{IP::ipVista, "0"}, {IP::ipPrazo, "1"}, {IP::ipOutras, "2"}, {IP::ipNenhum, ""}},
                4);
  using FP = TpcnFormaPagamento;
  // The codes "20" to "22" come after "99" because they follow the order of the members, not of
  // the codes. New members go at the end to keep the existing values.
  ConfereTabela(&CodigoFormaPagamento, &FormaPagamentoDoCodigo,
                {{FP::fpDinheiro, "01"},
                 {FP::fpCheque, "02"},
                 {FP::fpCartaoCredito, "03"},
                 {FP::fpCartaoDebito, "04"},
                 {FP::fpCreditoLoja, "05"},
                 {FP::fpValeAlimentacao, "10"},
                 {FP::fpValeRefeicao, "11"},
                 {FP::fpValePresente, "12"},
                 {FP::fpValeCombustivel, "13"},
                 {FP::fpDuplicataMercantil, "14"},
                 {FP::fpBoletoBancario, "15"},
                 {FP::fpDepositoBancario, "16"},
                 {FP::fpPagamentoInstantaneo, "17"},
                 {FP::fpTransfBancario, "18"},
                 {FP::fpProgramaFidelidade, "19"},
                 {FP::fpSemPagamento, "90"},
                 {FP::fpRegimeEspecial, "98"},
                 {FP::fpOutro, "99"},
                 {FP::fpPagamentoInstantaneoEstatico, "20"},
                 {FP::fpCreditoEmLojaPorDevolucao, "21"},
                 {FP::fpFalhaHardware, "22"}},
                21);
  using BC = TpcnBandeiraCartao;
  // 28 members plus the 255 row. The codes run from "01" to "27", then jump to "99" for the last
  // member.
  ConfereTabela(&CodigoBandeiraCartao, &BandeiraCartaoDoCodigo,
                {{BC::bcVisa, "01"},        {BC::bcMasterCard, "02"}, {BC::bcAmericanExpress, "03"},
                 {BC::bcSorocred, "04"},    {BC::bcDinersClub, "05"}, {BC::bcElo, "06"},
                 {BC::bcHipercard, "07"},   {BC::bcAura, "08"},       {BC::bcCabal, "09"},
                 {BC::bcAlelo, "10"},       {BC::bcBanesCard, "11"},  {BC::bcCalCard, "12"},
                 {BC::bcCredz, "13"},       {BC::bcDiscover, "14"},   {BC::bcGoodCard, "15"},
                 {BC::bcGreenCard, "16"},   {BC::bcHiper, "17"},      {BC::bcJcB, "18"},
                 {BC::bcMais, "19"},        {BC::bcMaxVan, "20"},     {BC::bcPolicard, "21"},
                 {BC::bcRedeCompras, "22"}, {BC::bcSodexo, "23"},     {BC::bcValeCard, "24"},
                 {BC::bcVerocheque, "25"},  {BC::bcVR, "26"},         {BC::bcTicket, "27"},
                 {BC::bcOutros, "99"},      {bcNaoInformado, ""}},
                28);
  EXPECT_EQ(static_cast<int>(bcNaoInformado), 255);
  using MF = TpcnModalidadeFrete;
  // The codes follow the position up to "4"; the sixth member then writes "9".
  ConfereTabela(&CodigoModalidadeFrete, &ModalidadeFreteDoCodigo,
                {{MF::mfContaEmitente, "0"},
                 {MF::mfContaDestinatario, "1"},
                 {MF::mfContaTerceiros, "2"},
                 {MF::mfProprioRemetente, "3"},
                 {MF::mfProprioDestinatario, "4"},
                 {MF::mfSemFrete, "9"}},
                6);

  // Set to true again before each read, so every false below is the work of the call just made.
  bool ok = true;
  // "06" lies in the gap between "05" and "10", so it is refused and cash is returned as the
  // fallback.
  EXPECT_EQ(FormaPagamentoDoCodigo(ok, "06"), FP::fpDinheiro);
  EXPECT_FALSE(ok);
  ok = true;
  // The result is the same member that "01" would give, but by fallback: without its zero the code
  // is unknown, and ok is the only sign of it.
  EXPECT_EQ(FormaPagamentoDoCodigo(ok, "1"), FP::fpDinheiro);
  EXPECT_FALSE(ok);
  ok = true;
  // One past the last consecutive code, "27". The fallback is the first brand, not the 255 value
  // used for an absent one.
  EXPECT_EQ(BandeiraCartaoDoCodigo(ok, "28"), BC::bcVisa);
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(IndicadorPagamentoDoCodigo(ok, "3"), IP::ipVista);
  EXPECT_FALSE(ok);
}

// The printed text cannot be derived from the member's name: fpCreditoLoja prints as a store card
// and the two instant payment forms as PIX. Each one is therefore listed.
TEST(PcnConversaoNFe, DescricaoFormaPagamento) {
  using FP = TpcnFormaPagamento;
  // The 21 members hold the values 0 to 20, so 21 is the first invalid one and gives an empty
  // text.
  const std::pair<FP, std::string_view> textos[] = {
      {FP::fpDinheiro, "Dinheiro"},
      {FP::fpCheque, "Cheque"},
      {FP::fpCartaoCredito, "Cartão de Crédito"},
      {FP::fpCartaoDebito, "Cartão de Débito"},
      {FP::fpCreditoLoja, "Cartão da Loja (Private Label)"},
      {FP::fpValeAlimentacao, "Vale Alimentação"},
      {FP::fpValeRefeicao, "Vale Refeição"},
      {FP::fpValePresente, "Vale Presente"},
      {FP::fpValeCombustivel, "Vale Combustível"},
      {FP::fpDuplicataMercantil, "Duplicata Mercantil"},
      {FP::fpBoletoBancario, "Boleto Bancário"},
      {FP::fpDepositoBancario, "Deposito Bancário"},
      {FP::fpPagamentoInstantaneo, "PIX - Dinâmico"},
      {FP::fpTransfBancario, "Transferência Bancária"},
      {FP::fpProgramaFidelidade, "Programa Fidelidade"},
      {FP::fpSemPagamento, "Sem Pagamento"},
      {FP::fpRegimeEspecial, "Regime Especial NFF"},
      {FP::fpOutro, "Outro"},
      {FP::fpPagamentoInstantaneoEstatico, "PIX - Estático"},
      {FP::fpCreditoEmLojaPorDevolucao, "Crédito em Loja"},
      {FP::fpFalhaHardware, "Falha de hardware do sistema emissor"},
      {static_cast<FP>(21), ""},
  };
  // With an empty description even fpOutro must give its own text, "Outro", and not a blank.
  for (const auto& [fp, texto] : textos)
    EXPECT_EQ(DescricaoFormaPagamento(fp, ""), texto) << static_cast<int>(fp);
  // Only "other" shows the payment's own description, unchanged.
  EXPECT_EQ(DescricaoFormaPagamento(FP::fpOutro, " Vale da casa "), " Vale da casa ");
  // A description passed with any other form is ignored, so "Visa 3x" does not reach the printout.
  EXPECT_EQ(DescricaoFormaPagamento(FP::fpCartaoCredito, "Visa 3x"), "Cartão de Crédito");
}

TEST(PcnConversaoNFe, DescricaoBandeiraCartao) {
  // A name's place is the numeric value of its member, 0 for bcVisa up to 27 for bcOutros, so the
  // order must follow the declaration. The fixed size does not catch a missing name: the last
  // entry would just be empty and its check would fail.
  constexpr std::array<std::string_view, 28> nomes{
      "Visa",     "MasterCard", "AmericanExpress", "Sorocred",  "Diners Club", "Elo",
      "Hipercard", "Aura",      "Cabal",           "Alelo",     "BanesCard",   "CalCard",
      "Credz",    "Discover",   "GoodCard",        "GreenCard", "Hiper",       "JcB",
      "Mais",     "MaxVan",     "Policard",        "RedeCompras", "Sodexo",    "ValeCard",
      "Verocheque", "VR",       "Ticket",          "Outros"};
  for (std::size_t i = 0; i < nomes.size(); ++i)
    EXPECT_EQ(DescricaoBandeiraCartao(static_cast<TpcnBandeiraCartao>(i)), nomes[i]) << i;
  // 255 lies far beyond the 28 names and must give an empty text, so it cannot be used as an index
  // without a check.
  EXPECT_EQ(DescricaoBandeiraCartao(bcNaoInformado), "");
}

// The text printed for the freight mode depends on the layout version, and only for two modes: "0"
// changes from EMITENTE to REMETENTE and "1" from DEST/REM to DESTINATARIO in 4.00.
TEST(PcnConversaoNFe, DescricaoModalidadeFretePorVersao) {
  using MF = TpcnModalidadeFrete;
  using VD = TpcnVersaoDF;
  // Each row holds the member, the text for layouts before 4.00 and the text for 4.00. The value 6
  // is past the last member and gives an empty text in both.
  const std::tuple<MF, std::string_view, std::string_view> textos[] = {
      {MF::mfContaEmitente, "0 - EMITENTE", "0 - REMETENTE"},
      {MF::mfContaDestinatario, "1 - DEST/REM", "1 - DESTINATARIO"},
      {MF::mfContaTerceiros, "2 - TERCEIROS", "2 - TERCEIROS"},
      {MF::mfProprioRemetente, "3 - PROP/REMT", "3 - PROP/REMT"},
      {MF::mfProprioDestinatario, "4 - PROP/DEST", "4 - PROP/DEST"},
      {MF::mfSemFrete, "9 - SEM FRETE", "9 - SEM FRETE"},
      {static_cast<MF>(6), "", ""},
  };
  for (const auto& [mf, antes, v400] : textos) {
    // Adds the member's number to any failure in this round, since the checks below do not print
    // it themselves.
    SCOPED_TRACE(static_cast<int>(mf));
    // The three older layouts share one text; the change comes with ve400 alone.
    for (VD v : {VD::ve200, VD::ve300, VD::ve310}) EXPECT_EQ(DescricaoModalidadeFrete(mf, v), antes);
    EXPECT_EQ(DescricaoModalidadeFrete(mf, VD::ve400), v400);
  }
}

// Strict pairs: exact comparison (case and blanks count), the unknown text in the message.
TEST(PcnConversaoNFe, ArraysEstritos) {
  // The texts are listed in member order, so a text's place is the member's value: the empty one
  // comes fourth because ipNenhum is the last member. Then follow a text that must be refused and
  // the exact message expected for it.
  ConfereArray(&TextoIndicadorPagamento, &IndicadorPagamentoDoTexto, {"0", "1", "2", ""}, "3",
               "Valor string inválido para TpcnIndicadorPagamento: 3");
  // The refused text has a leading blank, and the message repeats it as given: hence two spaces
  // after the colon.
  ConfereArray(&TextoTpGuia, &TpGuiaDoTexto, {"", "1", "2", "3", "4", "5", "6", "7"}, " 1",
               "Valor string inválido para TtpGuia:  1");
  // "7" is refused although "07" exists, as no zero is added on reading.
  ConfereArray(&TextoTpNFDebito, &TpNFDebitoDoTexto, {"", "01", "02", "03", "04", "05", "06", "07"},
               "7", "Valor string inválido para TtpNFDebito: 7");
  ConfereArray(&TextoTpNFCredito, &TpNFCreditoDoTexto, {"", "01", "02"}, "03",
               "Valor string inválido para TtpNFCredito: 03");
  // "00" and "000" are different texts here, even though both would read as the number 0.
  ConfereArray(&TextoCSTIS, &CSTISDoTexto, {"", "000"}, "00",
               "Valor string inválido para TCSTIS: 00");
  // The empty text comes first, so each code lies one place after its number: "0" is at place 1
  // and "4" at place 5.
  ConfereArray(&TextoTpCredPresIBSZFM, &TpCredPresIBSZFMDoTexto, {"", "0", "1", "2", "3", "4"},
               "5", "Valor string inválido para TTpCredPresIBSZFM: 5");

  // The lists above go by position and name no member. These reads tie a text to a named member,
  // mostly the last one, where a member inserted or removed earlier would show as a shift.
  EXPECT_EQ(TpNFDebitoDoTexto("07"), TtpNFDebito::tdPerdaEmEstoque);
  EXPECT_EQ(TpNFCreditoDoTexto("02"), TtpNFCredito::tcApropriacaoCreditoPresumido);
  EXPECT_EQ(TpGuiaDoTexto("7"), TtpGuia::tpgGuiaFlorestal);
  EXPECT_EQ(CSTISDoTexto("000"), TCSTIS::cstis000);
  // "0" is a stated answer, tcpSemCredito, and must not be mixed up with the empty text, which
  // stands for no answer.
  EXPECT_EQ(TpCredPresIBSZFMDoTexto("0"), TTpCredPresIBSZFM::tcpSemCredito);
  EXPECT_EQ(IndicadorPagamentoDoTexto(""), TpcnIndicadorPagamento::ipNenhum);

  // A trailing blank is enough to be refused. These functions have no ok flag and no fallback, so
  // the exception is the only way they report a bad text.
  EXPECT_THROW(IndicadorPagamentoDoTexto("1 "), EZeltException);
  EXPECT_THROW(TpNFDebitoDoTexto("1"), EZeltException);
  // A single blank is not the empty text, so it throws instead of reading as the first member.
  EXPECT_THROW(TpCredPresIBSZFMDoTexto(" "), EZeltException);
}

}  // namespace
}  // namespace zelt
