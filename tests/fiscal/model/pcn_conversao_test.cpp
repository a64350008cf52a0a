// tests/fiscal/model/pcn_conversao_test.cpp
// Shared enumerations: the two table routines, every code table both ways, the ICMS CST's
// split tables, the UF table, the ICMSSN group of a CSOSN and the distribution schema names.
#include "fiscal/model/pcn_conversao.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "conversao_teste.hpp"
#include "fiscal/model/conversao_tabela.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

using teste::ConfereTabela;
using teste::Sentido;

// The routines themselves, on a fixture whose first row is not the first declared member and
// which repeats both a member and a code: last row wins both ways, case is ignored, the empty
// text is an ordinary code, an unknown text falls back to the first row.
TEST(ConversaoTabela, UltimaLinhaVenceEPrimeiraLinhaEhOPadrao) {
  // Vermelho is declared last but heads the table below, so a fallback taken from ordinal 0 would
  // give Azul and be noticed.
  enum class Cor : std::uint8_t { Azul, Verde, Vermelho };
  constexpr std::array<TLinhaCodigo<Cor>, 5> tabela{{
      {Cor::Vermelho, "R"},
      {Cor::Azul, "A"},
      {Cor::Verde, "a"},  // same code as Azul, later: reading "A" gives Verde
      {Cor::Azul, "B"},   // Azul again, later: writing Azul gives "B"
      {Cor::Verde, ""},
  }};
  // Azul has rows "A" and "B"; the later one decides, so "B" is written even though "A" still
  // stands in the table.
  EXPECT_EQ(TextoDoEnumerado(Cor::Azul, tabela), "B");
  // Verde's last row holds the empty text, so this result is its code. The next check gets the
  // same empty text for a different reason: the value 9 has no row, so a caller cannot tell the
  // two apart when writing.
  EXPECT_EQ(TextoDoEnumerado(Cor::Verde, tabela), "");
  EXPECT_EQ(TextoDoEnumerado(static_cast<Cor>(9), tabela), "");

  struct Caso {
    std::string_view texto;
    Cor membro;
    bool ok;
  };
  // " A" fails because the text is compared without trimming, and "Z" because no row has it; both
  // return Vermelho from the first row. The empty text succeeds, since it is the code of Verde.
  const Caso casos[] = {
      {"A", Cor::Verde, true},  {"a", Cor::Verde, true},     {"b", Cor::Azul, true},
      {"", Cor::Verde, true},   {"r", Cor::Vermelho, true},  {"Z", Cor::Vermelho, false},
      {" A", Cor::Vermelho, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto));
    // Preset to the opposite of the expected flag, so both outcomes prove that the routine wrote
    // it.
    bool ok = !c.ok;
    EXPECT_EQ(EnumeradoDoTexto(ok, c.texto, tabela), c.membro);
    EXPECT_EQ(ok, c.ok);
  }
}

// Each call lists the whole table with its number of members, so a new member or row has to be
// added here too. Where a table has an empty code, as for oeVazio or tieNenhum, the empty text
// must read back as that member.
TEST(PcnConversao, TabelasGerais) {
  using TI = TpcnTipoImpressao;
  ConfereTabela(&CodigoTipoImpressao, &TipoImpressaoDoCodigo,
                {{TI::tiSemGeracao, "0"}, {TI::tiRetrato, "1"}, {TI::tiPaisagem, "2"},
                 {TI::tiSimplificado, "3"}, {TI::tiNFCe, "4"}, {TI::tiMsgEletronica, "5"}},
                6);
  using TE = TpcnTipoEmissao;
  // The codes run from "1" to "9" with no "0", while the print types above start at "0"; text and
  // position in the list are therefore not interchangeable.
  ConfereTabela(&CodigoTipoEmissao, &TipoEmissaoDoCodigo,
                {{TE::teNormal, "1"}, {TE::teContingencia, "2"}, {TE::teSCAN, "3"},
                 {TE::teDPEC, "4"}, {TE::teFSDA, "5"}, {TE::teSVCAN, "6"}, {TE::teSVCRS, "7"},
                 {TE::teSVCSP, "8"}, {TE::teOffLine, "9"}},
                9);
  using TA = TpcnTipoAmbiente;
  ConfereTabela(&CodigoTipoAmbiente, &TipoAmbienteDoCodigo,
                {{TA::taProducao, "1"}, {TA::taHomologacao, "2"}}, 2);
  using PE = TpcnProcessoEmissao;
  ConfereTabela(&CodigoProcessoEmissao, &ProcessoEmissaoDoCodigo,
                {{PE::peAplicativoContribuinte, "0"}, {PE::peAvulsaFisco, "1"},
                 {PE::peAvulsaContribuinte, "2"}, {PE::peContribuinteAplicativoFisco, "3"}},
                4);
  using OM = TpcnOrigemMercadoria;
  // Ten digits plus the empty text make the 11 members.
  ConfereTabela(&CodigoOrigemMercadoria, &OrigemMercadoriaDoCodigo,
                {{OM::oeNacional, "0"},
                 {OM::oeEstrangeiraImportacaoDireta, "1"},
                 {OM::oeEstrangeiraAdquiridaBrasil, "2"},
                 {OM::oeNacionalConteudoImportacaoSuperior40, "3"},
                 {OM::oeNacionalProcessosBasicos, "4"},
                 {OM::oeNacionalConteudoImportacaoInferiorIgual40, "5"},
                 {OM::oeEstrangeiraImportacaoDiretaSemSimilar, "6"},
                 {OM::oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
                 {OM::oeNacionalConteudoImportacaoSuperior70, "8"},
                 {OM::oeReservadoParaUsoFuturo, "9"},
                 {OM::oeVazio, ""}},
                11);
  using CS = TpcnCSOSNIcms;
  ConfereTabela(&CodigoCSOSNIcms, &CSOSNIcmsDoCodigo,
                {{CS::csosnVazio, ""}, {CS::csosn101, "101"}, {CS::csosn102, "102"},
                 {CS::csosn103, "103"}, {CS::csosn201, "201"}, {CS::csosn202, "202"},
                 {CS::csosn203, "203"}, {CS::csosn300, "300"}, {CS::csosn400, "400"},
                 {CS::csosn500, "500"}, {CS::csosn900, "900"}},
                11);
  using IE = TpcnindIEDest;
  // The code jumps from "2" to "9", so it cannot be worked out from the member's position.
  ConfereTabela(&CodigoIndIEDest, &IndIEDestDoCodigo,
                {{IE::inContribuinte, "1"}, {IE::inIsento, "2"}, {IE::inNaoContribuinte, "9"}}, 3);
  using II = TpcnindIncentivo;
  ConfereTabela(&CodigoIndIncentivo, &IndIncentivoDoCodigo, {{II::iiSim, "1"}, {II::iiNao, "2"}},
                2);
  using TP = TtpIntegra;
  ConfereTabela(&CodigoTpIntegra, &TpIntegraDoCodigo,
                {{TP::tiNaoInformado, ""}, {TP::tiPagIntegrado, "1"}, {TP::tiPagNaoIntegrado, "2"}},
                3);
  using IX = TIndicadorEx;
  // Three states: the empty text for tieNenhum is distinct from the "0" of tieNao, so leaving the
  // indicator out is not the same as answering no.
  ConfereTabela(&CodigoIndicadorEx, &IndicadorExDoCodigo,
                {{IX::tieNenhum, ""}, {IX::tieSim, "1"}, {IX::tieNao, "0"}}, 3);
  using TN = TpcnTipoNFe;
  ConfereTabela(&CodigoTipoNFe, &TipoNFeDoCodigo, {{TN::tnEntrada, "0"}, {TN::tnSaida, "1"}}, 2);
}

// PIS and COFINS: 33 members each, code = the two digits of the name.
TEST(PcnConversao, CstPisECofins) {
  // The position in this list is the ordinal of the member in both enumerations, so the order
  // matters. The codes have gaps: index 8 is "09" and index 9 is already "49".
  constexpr std::array<std::string_view, 33> codigos{
      "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50",
      "51", "52", "53", "54", "55", "56", "60", "61", "62", "63", "64",
      "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    SCOPED_TRACE(std::string(codigos[i]));
    // The cast ties ordinal to code. At i = 9 it gives the member that must write "49" and be
    // returned when "49" is read.
    const auto pis = static_cast<TpcnCstPis>(i);
    const auto cof = static_cast<TpcnCstCofins>(i);
    EXPECT_EQ(CodigoCstPis(pis), codigos[i]);
    EXPECT_EQ(CodigoCstCofins(cof), codigos[i]);
    bool ok = false;
    EXPECT_EQ(CstPisDoCodigo(ok, codigos[i]), pis);
    EXPECT_TRUE(ok);
    // Cleared again so that the success of the PIS read cannot hide a COFINS read that leaves the
    // flag untouched.
    ok = false;
    EXPECT_EQ(CstCofinsDoCodigo(ok, codigos[i]), cof);
    EXPECT_TRUE(ok);
  }
  // The loop works on ordinals alone; these two checks tie member names to their codes.
  EXPECT_EQ(CodigoCstPis(TpcnCstPis::pis49), "49");
  EXPECT_EQ(CodigoCstCofins(TpcnCstCofins::cof99), "99");
  // Ordinal 33 is one past the last of the 33 members and has no code.
  EXPECT_EQ(CodigoCstPis(static_cast<TpcnCstPis>(33)), "");
  bool ok = true;
  // Codes are compared as text and not as numbers, so "1" does not match "01". The pis01 returned
  // is the first-row fallback, which is why the cleared flag is checked as well.
  EXPECT_EQ(CstPisDoCodigo(ok, "1"), TpcnCstPis::pis01);
  EXPECT_FALSE(ok);
  ok = true;
  EXPECT_EQ(CstCofinsDoCodigo(ok, "97"), TpcnCstCofins::cof01);
  EXPECT_FALSE(ok);
}

// Two tables of 25 rows: the written code and the read text differ for the split CSTs.
TEST(PcnConversao, CstIcmsEscreveCodigoSimplesELeTextoMarcado) {
  using CI = TpcnCSTIcms;
  // Rows marked E are for writing only and rows marked R for reading only; unmarked rows hold in
  // both directions.
  constexpr auto E = Sentido::SoEscrita;
  constexpr auto R = Sentido::SoLeitura;
  // A split CST does not survive a round trip: cstPart10 writes "10", which reads back as cst10,
  // and only "10part" reads as cstPart10. Three members write "90": cst90, cstICMSOutraUF and
  // cstPart90. The 25 members with rows and the eight listed at the end add up to 33.
  ConfereTabela(&CodigoCSTIcms, &CSTIcmsDoCodigo,
                {{CI::cstVazio, ""},
                 {CI::cst00, "00"},
                 {CI::cst10, "10"},
                 {CI::cst20, "20"},
                 {CI::cst30, "30"},
                 {CI::cst40, "40"},
                 {CI::cst41, "41"},
                 {CI::cst45, "45"},
                 {CI::cst50, "50"},
                 {CI::cst51, "51"},
                 {CI::cst60, "60"},
                 {CI::cst70, "70"},
                 {CI::cst80, "80"},
                 {CI::cst81, "81"},
                 {CI::cst90, "90"},
                 {CI::cstICMSOutraUF, "90", E},
                 {CI::cstICMSOutraUF, "91", R},
                 {CI::cstICMSSN, "SN"},
                 {CI::cstPart10, "10", E},
                 {CI::cstPart10, "10part", R},
                 {CI::cstPart90, "90", E},
                 {CI::cstPart90, "90part", R},
                 {CI::cstRep41, "41", E},
                 {CI::cstRep41, "41rep", R},
                 {CI::cstRep60, "60", E},
                 {CI::cstRep60, "60rep", R},
                 {CI::cst02, "02"},
                 {CI::cst15, "15"},
                 {CI::cst53, "53"},
                 {CI::cst61, "61"}},
                33,
                {CI::cst01, CI::cst12, CI::cst13, CI::cst14, CI::cst21, CI::cst72, CI::cst73,
                 CI::cst74});

  struct Caso {
    std::string_view texto;
    CI membro;
    bool ok;
  };
  const Caso casos[] = {
      {"90", CI::cst90, true},         // the plain code never reads as a split CST
      {"10PART", CI::cstPart10, true}, {"sn", CI::cstICMSSN, true},
      {"41Rep", CI::cstRep41, true},   {"99", CI::cstVazio, false},
      {"01", CI::cstVazio, false},     // rowless members are unreachable
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto));
    // Starting from the opposite value matters most for "99" and "01", where the returned cstVazio
    // is also a valid member and only the flag shows the failure.
    bool ok = !c.ok;
    EXPECT_EQ(CSTIcmsDoCodigo(ok, c.texto), c.membro);
    EXPECT_EQ(ok, c.ok);
  }
}

// RTISSNenhum is declared last but is the first row: unknown codes fall back to it.
TEST(PcnConversao, RegTribISSQNComPrimeiraLinhaForaDaOrdem) {
  using RT = TpcnRegTribISSQN;
  ConfereTabela(&CodigoRegTribISSQN, &RegTribISSQNDoCodigo,
                {{RT::RTISSNenhum, "0"},
                 {RT::RTISSMicroempresaMunicipal, "1"},
                 {RT::RTISSEstimativa, "2"},
                 {RT::RTISSSociedadeProfissionais, "3"},
                 {RT::RTISSCooperativa, "4"},
                 {RT::RTISSMEI, "5"},
                 {RT::RTISSMEEPP, "6"}},
                7);
  // Pins the declaration order that gives this test its point. Because the member sits at ordinal
  // 6, a zero-initialised value of this type is not RTISSNenhum.
  EXPECT_EQ(static_cast<int>(RT::RTISSNenhum), 6);
  bool ok = true;
  // The highest code is "6", so "7" is unknown and must give the member of the first row, not the
  // one at ordinal 0.
  EXPECT_EQ(RegTribISSQNDoCodigo(ok, "7"), RT::RTISSNenhum);
  EXPECT_FALSE(ok);
}

// These two enumerations are checked through their readers alone, so the loops are written out
// here instead of using ConfereTabela, which is handed a writer and a reader.
TEST(PcnConversao, SoLeitura) {
  using SD = TSituacaoDFe;
  const std::array<teste::LinhaEsperada<SD>, 4> situacoes{{{SD::snAutorizado, "1"},
                                                           {SD::snDenegado, "2"},
                                                           {SD::snCancelado, "3"},
                                                           {SD::snEncerrado, "4"}}};
  for (const auto& l : situacoes) {
    // Reset on each pass, so a success from the previous row cannot carry over.
    bool ok = false;
    EXPECT_EQ(SituacaoDFeDoCodigo(ok, l.codigo), l.membro);
    EXPECT_TRUE(ok);
  }
  using MC = TpcteModal;
  const std::array<teste::LinhaEsperada<MC>, 6> modais{{{MC::mdRodoviario, "01"},
                                                        {MC::mdAereo, "02"},
                                                        {MC::mdAquaviario, "03"},
                                                        {MC::mdFerroviario, "04"},
                                                        {MC::mdDutoviario, "05"},
                                                        {MC::mdMultimodal, "06"}}};
  for (const auto& l : modais) {
    bool ok = false;
    EXPECT_EQ(ModalCTeDoCodigo(ok, l.codigo), l.membro);
    EXPECT_TRUE(ok);
  }
  bool ok = true;
  // "5" is one past the last situation code, and the fallback snAutorizado looks like a genuine
  // answer. A caller that skipped the flag would take an unknown situation for an authorised one.
  EXPECT_EQ(SituacaoDFeDoCodigo(ok, "5"), SD::snAutorizado);
  EXPECT_FALSE(ok);
  ok = true;
  // The modal codes are two characters long and compared as text, so "1" is not accepted for "01".
  EXPECT_EQ(ModalCTeDoCodigo(ok, "1"), MC::mdRodoviario);
  EXPECT_FALSE(ok);
}

TEST(PcnConversao, GrupoICMSSNDoCSOSN) {
  using CS = TpcnCSOSNIcms;
  // Several codes share a group: 103, 300 and 400 go to "102", and 203 goes to "202". The others
  // keep their own number, and the empty member gives an empty group.
  const std::pair<CS, std::string_view> casos[] = {
      {CS::csosnVazio, ""},   {CS::csosn101, "101"}, {CS::csosn102, "102"}, {CS::csosn103, "102"},
      {CS::csosn201, "201"},  {CS::csosn202, "202"}, {CS::csosn203, "202"}, {CS::csosn300, "102"},
      {CS::csosn400, "102"},  {CS::csosn500, "500"}, {CS::csosn900, "900"},
  };
  for (const auto& [csosn, grupo] : casos)
    EXPECT_EQ(GrupoICMSSNDoCSOSN(csosn), grupo) << static_cast<int>(csosn);
}

// One list of 27 pairs drives both directions, so each abbreviation and each number must occur
// once; a repeated number could not return both abbreviations.
TEST(PcnConversao, UFsECodigosIBGE) {
  const std::pair<std::string_view, int> ufs[] = {
      {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
      {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
      {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
      {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
  };
  for (const auto& [uf, codigo] : ufs) {
    EXPECT_EQ(CodigoIBGEDaUF(uf), codigo) << uf;
    EXPECT_EQ(UFDoCodigoIBGE(codigo), uf) << codigo;
  }
  // Letters compare exactly; unknown entries give -1 and the empty text.
  for (std::string_view uf : {"sp", "Sp", "", "SPX", "EX", " SP"}) EXPECT_EQ(CodigoIBGEDaUF(uf), -1) << uf;
  // -1 is what CodigoIBGEDaUF returns for an unknown abbreviation, so passing that result straight
  // back gives the empty text and not some state.
  for (int codigo : {99, 0, -1, 10}) EXPECT_EQ(UFDoCodigoIBGE(codigo), "") << codigo;
}

TEST(PcnConversao, SchemaDFeDoArquivoPeloNomeDoMembro) {
  // Listed in the order of the enumeration, because the loop turns the index into the expected
  // member: "resNFe" is 0 and "procCTeSimp" is 15.
  constexpr std::array<std::string_view, 16> nomes{
      "resNFe",  "resEvento",     "procNFe",     "procEventoNFe", "resCTe",  "procCTe",
      "procCTeOS", "procEventoCTe", "resMDFe",   "procMDFe",      "procEventoMDFe",
      "resBPe",  "procBPe",       "procEventoBPe", "procGTVe",    "procCTeSimp"};
  for (std::size_t i = 0; i < nomes.size(); ++i) {
    const auto esperado = static_cast<TSchemaDFe>(i);
    const std::string nome(nomes[i]);
    // The text is cut at the first "_" and gets "sch" in front if it is not there yet, so
    // "resNFe_v1.00.xsd" becomes "schresNFe". The bare name has nothing to cut, and the already
    // prefixed form must not be prefixed twice.
    EXPECT_EQ(SchemaDFeDoArquivo(nome + "_v1.00.xsd"), esperado) << nome;
    EXPECT_EQ(SchemaDFeDoArquivo(nome), esperado) << nome;
    EXPECT_EQ(SchemaDFeDoArquivo("sch" + nome + "_v3.00.xsd"), esperado) << nome;
  }
  // The member name is compared ignoring case; only the part before the first "_" counts.
  EXPECT_EQ(SchemaDFeDoArquivo("RESNFE_v1.01.xsd"), TSchemaDFe::schresNFe);
  // With two underscores the cut still falls at the first, which leaves "procNFe".
  EXPECT_EQ(SchemaDFeDoArquivo("procNFe_v4.00_extra.xsd"), TSchemaDFe::schprocNFe);
}

// Unlike the code readers, this function has no flag and no fallback member, so an unknown name is
// reported by an exception.
TEST(PcnConversao, SchemaDFeDoArquivoDesconhecidoLevanta) {
  // The "sch" prefix is recognised case-sensitively: "SCHresNFe" gets a second prefix.
  const std::pair<std::string_view, std::string_view> casos[] = {
      {"resXYZ_v1.00.xsd", "\"schresXYZ\" não é um valor TSchemaDFe válido."},
      {"SCHresNFe_v1.01.xsd", "\"schSCHresNFe\" não é um valor TSchemaDFe válido."},
      {"", "\"sch\" não é um valor TSchemaDFe válido."},
      {"_v1.00.xsd", "\"sch\" não é um valor TSchemaDFe válido."},
      {"resNFe.xsd", "\"schresNFe.xsd\" não é um valor TSchemaDFe válido."},
  };
  // The messages quote the name after cutting and prefixing, not the argument. "_v1.00.xsd" has
  // nothing before its underscore, so only "sch" is left, just as for the empty text. "resNFe.xsd"
  // has no underscore, so its extension stays in the name and prevents a match.
  for (const auto& [arquivo, mensagem] : casos) {
    SCOPED_TRACE(std::string(arquivo));
    try {
      SchemaDFeDoArquivo(arquivo);
      // Reached only when the call returns normally. The failure is not fatal, so the remaining
      // names are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const EZeltException& e) {
      // The whole message is compared byte by byte, so the accented letters here need the same
      // encoding as in the source that builds the message.
      EXPECT_EQ(std::string(e.what()), mensagem);
    }
  }
}

}  // namespace
}  // namespace zelt
