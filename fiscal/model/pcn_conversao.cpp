// fiscal/model/pcn_conversao.cpp
// Code tables of the shared enumerations, the UF table and the schema names. Rows stand in
// the order the layouts define them: that order decides both the fallback (first row) and
// which row wins for a duplicated member or code (last row).
#include "fiscal/model/pcn_conversao.hpp"

#include <array>
#include <cstddef>

#include "fiscal/model/conversao_tabela.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Shorthand for one row of a code table, a member paired with its text. Each table below fixes E
// to a single enumeration, so one pair of lookup templates can serve them all.
template <class E>
using L = TLinhaCodigo<E>;

using TI = TpcnTipoImpressao;
// The row count is written by hand, here and in the tables below. One row too many does not
// compile, but one too few does: the array then ends in a value-initialised row that takes part in
// every search. Change the count together with the rows.
constexpr std::array<L<TI>, 6> kTipoImpressao{{
    {TI::tiSemGeracao, "0"},
    {TI::tiRetrato, "1"},
    {TI::tiPaisagem, "2"},
    {TI::tiSimplificado, "3"},
    {TI::tiNFCe, "4"},
    {TI::tiMsgEletronica, "5"},
}};

using TE = TpcnTipoEmissao;
constexpr std::array<L<TE>, 9> kTipoEmissao{{
    {TE::teNormal, "1"},
    {TE::teContingencia, "2"},
    {TE::teSCAN, "3"},
    {TE::teDPEC, "4"},
    {TE::teFSDA, "5"},
    {TE::teSVCAN, "6"},
    {TE::teSVCRS, "7"},
    {TE::teSVCSP, "8"},
    {TE::teOffLine, "9"},
}};

using TA = TpcnTipoAmbiente;
// Production stands first and is therefore the fallback for an unknown code. A caller must look at
// ok before acting on the member it gets, since taProducao may come from "1" or from a text that
// is not in the table.
constexpr std::array<L<TA>, 2> kTipoAmbiente{{
    {TA::taProducao, "1"},
    {TA::taHomologacao, "2"},
}};

using PE = TpcnProcessoEmissao;
constexpr std::array<L<PE>, 4> kProcessoEmissao{{
    {PE::peAplicativoContribuinte, "0"},
    {PE::peAvulsaFisco, "1"},
    {PE::peAvulsaContribuinte, "2"},
    {PE::peContribuinteAplicativoFisco, "3"},
}};

using OM = TpcnOrigemMercadoria;
// The empty text has a row of its own at the end, so a missing origin reads as oeVazio and is
// written back as empty. Moving that row to the top would change the fallback for unknown codes
// from oeNacional to oeVazio.
constexpr std::array<L<OM>, 11> kOrigemMercadoria{{
    {OM::oeNacional, "0"},
    {OM::oeEstrangeiraImportacaoDireta, "1"},
    {OM::oeEstrangeiraAdquiridaBrasil, "2"},
    {OM::oeNacionalConteudoImportacaoSuperior40, "3"},
    {OM::oeNacionalProcessosBasicos, "4"},
    {OM::oeNacionalConteudoImportacaoInferiorIgual40, "5"},
    {OM::oeEstrangeiraImportacaoDiretaSemSimilar, "6"},
    {OM::oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
    {OM::oeNacionalConteudoImportacaoSuperior70, "8"},
    {OM::oeReservadoParaUsoFuturo, "9"},
    {OM::oeVazio, ""},
}};

using CS = TpcnCSOSNIcms;
// Here the empty member comes first, unlike in the origin table, so an unknown CSOSN falls back to
// csosnVazio and not to a real code.
constexpr std::array<L<CS>, 11> kCSOSNIcms{{
    {CS::csosnVazio, ""},
    {CS::csosn101, "101"},
    {CS::csosn102, "102"},
    {CS::csosn103, "103"},
    {CS::csosn201, "201"},
    {CS::csosn202, "202"},
    {CS::csosn203, "203"},
    {CS::csosn300, "300"},
    {CS::csosn400, "400"},
    {CS::csosn500, "500"},
    {CS::csosn900, "900"},
}};

// The ICMS CST is written with one table and read with another: the split CSTs (other UF,
// shared ICMS, ST retained by substitute) are written with the plain code the layout wants
// but can only be read back from the marked texts the reader builds from the group name.
using CI = TpcnCSTIcms;
// Several members share a text here: cst90, cstICMSOutraUF and cstPart90 all give "90", and cst10
// and cstPart10 both give "10". That is harmless when searching by member, because each member has
// one row. A new CST needs a row in this table and in the reading table.
constexpr std::array<L<CI>, 25> kCSTIcmsEscrita{{
    {CI::cstVazio, ""},       {CI::cst00, "00"},          {CI::cst10, "10"},
    {CI::cst20, "20"},        {CI::cst30, "30"},          {CI::cst40, "40"},
    {CI::cst41, "41"},        {CI::cst45, "45"},          {CI::cst50, "50"},
    {CI::cst51, "51"},        {CI::cst60, "60"},          {CI::cst70, "70"},
    {CI::cst80, "80"},        {CI::cst81, "81"},          {CI::cst90, "90"},
    {CI::cstICMSOutraUF, "90"}, {CI::cstICMSSN, "SN"},    {CI::cstPart10, "10"},
    {CI::cstPart90, "90"},    {CI::cstRep41, "41"},       {CI::cstRep60, "60"},
    {CI::cst02, "02"},        {CI::cst15, "15"},          {CI::cst53, "53"},
    {CI::cst61, "61"},
}};
// Differs from the writing table in five rows: cstICMSOutraUF, the two cstPart and the two cstRep
// members. Each text occurs once, which reading depends on. With the writing table "90" would
// match three members, and the last of them, cstPart90, would win over the plain cst90.
constexpr std::array<L<CI>, 25> kCSTIcmsLeitura{{
    {CI::cstVazio, ""},       {CI::cst00, "00"},          {CI::cst10, "10"},
    {CI::cst20, "20"},        {CI::cst30, "30"},          {CI::cst40, "40"},
    {CI::cst41, "41"},        {CI::cst45, "45"},          {CI::cst50, "50"},
    {CI::cst51, "51"},        {CI::cst60, "60"},          {CI::cst70, "70"},
    {CI::cst80, "80"},        {CI::cst81, "81"},          {CI::cst90, "90"},
    {CI::cstICMSOutraUF, "91"}, {CI::cstICMSSN, "SN"},    {CI::cstPart10, "10part"},
    {CI::cstPart90, "90part"}, {CI::cstRep41, "41rep"},   {CI::cstRep60, "60rep"},
    {CI::cst02, "02"},        {CI::cst15, "15"},          {CI::cst53, "53"},
    {CI::cst61, "61"},
}};

using CP = TpcnCstPis;
// There is no row for the empty text, so an absent CST is not a known code and falls back to the
// first row, pis01.
constexpr std::array<L<CP>, 33> kCstPis{{
    {CP::pis01, "01"}, {CP::pis02, "02"}, {CP::pis03, "03"}, {CP::pis04, "04"},
    {CP::pis05, "05"}, {CP::pis06, "06"}, {CP::pis07, "07"}, {CP::pis08, "08"},
    {CP::pis09, "09"}, {CP::pis49, "49"}, {CP::pis50, "50"}, {CP::pis51, "51"},
    {CP::pis52, "52"}, {CP::pis53, "53"}, {CP::pis54, "54"}, {CP::pis55, "55"},
    {CP::pis56, "56"}, {CP::pis60, "60"}, {CP::pis61, "61"}, {CP::pis62, "62"},
    {CP::pis63, "63"}, {CP::pis64, "64"}, {CP::pis65, "65"}, {CP::pis66, "66"},
    {CP::pis67, "67"}, {CP::pis70, "70"}, {CP::pis71, "71"}, {CP::pis72, "72"},
    {CP::pis73, "73"}, {CP::pis74, "74"}, {CP::pis75, "75"}, {CP::pis98, "98"},
    {CP::pis99, "99"},
}};

using CC = TpcnCstCofins;
// Holds the same 33 codes in the same order as the PIS table, but for a separate enumeration. A
// code added to one table does not reach the other.
constexpr std::array<L<CC>, 33> kCstCofins{{
    {CC::cof01, "01"}, {CC::cof02, "02"}, {CC::cof03, "03"}, {CC::cof04, "04"},
    {CC::cof05, "05"}, {CC::cof06, "06"}, {CC::cof07, "07"}, {CC::cof08, "08"},
    {CC::cof09, "09"}, {CC::cof49, "49"}, {CC::cof50, "50"}, {CC::cof51, "51"},
    {CC::cof52, "52"}, {CC::cof53, "53"}, {CC::cof54, "54"}, {CC::cof55, "55"},
    {CC::cof56, "56"}, {CC::cof60, "60"}, {CC::cof61, "61"}, {CC::cof62, "62"},
    {CC::cof63, "63"}, {CC::cof64, "64"}, {CC::cof65, "65"}, {CC::cof66, "66"},
    {CC::cof67, "67"}, {CC::cof70, "70"}, {CC::cof71, "71"}, {CC::cof72, "72"},
    {CC::cof73, "73"}, {CC::cof74, "74"}, {CC::cof75, "75"}, {CC::cof98, "98"},
    {CC::cof99, "99"},
}};

// RTISSNenhum is declared last but its row comes first, so an unknown code reads as "none".
using RT = TpcnRegTribISSQN;
constexpr std::array<L<RT>, 7> kRegTribISSQN{{
    {RT::RTISSNenhum, "0"},
    {RT::RTISSMicroempresaMunicipal, "1"},
    {RT::RTISSEstimativa, "2"},
    {RT::RTISSSociedadeProfissionais, "3"},
    {RT::RTISSCooperativa, "4"},
    {RT::RTISSMEI, "5"},
    {RT::RTISSMEEPP, "6"},
}};

using IE = TpcnindIEDest;
// The codes are not consecutive: they go from "2" to "9", so a member's position cannot stand in
// for its code.
constexpr std::array<L<IE>, 3> kIndIEDest{{
    {IE::inContribuinte, "1"},
    {IE::inIsento, "2"},
    {IE::inNaoContribuinte, "9"},
}};

using II = TpcnindIncentivo;
// "No" is "2" in this table, while the TIndicadorEx table below writes it as "0". The two yes/no
// tables are not interchangeable.
constexpr std::array<L<II>, 2> kIndIncentivo{{
    {II::iiSim, "1"},
    {II::iiNao, "2"},
}};

using TP = TtpIntegra;
constexpr std::array<L<TP>, 3> kTpIntegra{{
    {TP::tiNaoInformado, ""},
    {TP::tiPagIntegrado, "1"},
    {TP::tiPagNaoIntegrado, "2"},
}};

using IX = TIndicadorEx;
// Three states: tieNenhum gives the empty text, which keeps "not stated" apart from an explicit
// "0" for no.
constexpr std::array<L<IX>, 3> kIndicadorEx{{
    {IX::tieNenhum, ""},
    {IX::tieSim, "1"},
    {IX::tieNao, "0"},
}};

using TN = TpcnTipoNFe;
constexpr std::array<L<TN>, 2> kTipoNFe{{
    {TN::tnEntrada, "0"},
    {TN::tnSaida, "1"},
}};

using SD = TSituacaoDFe;
constexpr std::array<L<SD>, 4> kSituacaoDFe{{
    {SD::snAutorizado, "1"},
    {SD::snDenegado, "2"},
    {SD::snCancelado, "3"},
    {SD::snEncerrado, "4"},
}};

using MC = TpcteModal;
constexpr std::array<L<MC>, 6> kModalCTe{{
    {MC::mdRodoviario, "01"},
    {MC::mdAereo, "02"},
    {MC::mdAquaviario, "03"},
    {MC::mdFerroviario, "04"},
    {MC::mdDutoviario, "05"},
    {MC::mdMultimodal, "06"},
}};

// The writer has one ICMSSN group for several CSOSNs; the group carries this CSOSN's name.
constexpr std::array<L<CS>, 11> kGrupoICMSSN{{
    {CS::csosnVazio, ""},
    {CS::csosn101, "101"},
    {CS::csosn102, "102"},
    {CS::csosn103, "102"},
    {CS::csosn201, "201"},
    {CS::csosn202, "202"},
    {CS::csosn203, "202"},
    {CS::csosn300, "102"},
    {CS::csosn400, "102"},
    {CS::csosn500, "500"},
    {CS::csosn900, "900"},
}};

// The view points at a string literal, so a row owns no memory and the table can be constexpr.
struct TLinhaUF {
  std::string_view uf;
  int codigo;
};

// Each abbreviation and each code occurs once, so the searches in the two directions undo each
// other: "SP" gives 35 and 35 gives "SP". If the count exceeded the rows, the spare row would hold
// an empty uf and code 0, and an empty abbreviation would then return 0 instead of -1.
constexpr std::array<TLinhaUF, 27> kUFs{{
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53},
    {"ES", 32}, {"GO", 52}, {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15},
    {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22}, {"RJ", 33}, {"RN", 24}, {"RS", 43},
    {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
}};

// Member names of TSchemaDFe, index = underlying value.
constexpr std::array<std::string_view, 16> kNomesSchemaDFe{
    "schresNFe",   "schresEvento",     "schprocNFe",   "schprocEventoNFe",
    "schresCTe",   "schprocCTe",       "schprocCTeOS", "schprocEventoCTe",
    "schresMDFe",  "schprocMDFe",      "schprocEventoMDFe", "schresBPe",
    "schprocBPe",  "schprocEventoBPe", "schprocGTVe",  "schprocCTeSimp",
};
// Ties the array size to the last member, so adding a member after schprocCTeSimp means moving
// this check to the new last one. It compares sizes only: names in the wrong order still compile
// and would map files to the wrong schema.
static_assert(kNomesSchemaDFe.size() == static_cast<std::size_t>(TSchemaDFe::schprocCTeSimp) + 1,
              "one name per TSchemaDFe member");

}  // namespace

// The pattern for the pairs that follow: the writer searches the table by member and the reader
// searches the same table by text, so an edited row changes both directions at once. The ICMS CST
// is the exception.
std::string CodigoTipoImpressao(TpcnTipoImpressao t) { return TextoDoEnumerado(t, kTipoImpressao); }
TpcnTipoImpressao TipoImpressaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoImpressao);
}

std::string CodigoTipoEmissao(TpcnTipoEmissao t) { return TextoDoEnumerado(t, kTipoEmissao); }
TpcnTipoEmissao TipoEmissaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoEmissao);
}

std::string CodigoTipoAmbiente(TpcnTipoAmbiente t) { return TextoDoEnumerado(t, kTipoAmbiente); }
TpcnTipoAmbiente TipoAmbienteDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoAmbiente);
}

std::string CodigoProcessoEmissao(TpcnProcessoEmissao t) {
  return TextoDoEnumerado(t, kProcessoEmissao);
}
TpcnProcessoEmissao ProcessoEmissaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kProcessoEmissao);
}

std::string CodigoOrigemMercadoria(TpcnOrigemMercadoria t) {
  return TextoDoEnumerado(t, kOrigemMercadoria);
}
TpcnOrigemMercadoria OrigemMercadoriaDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kOrigemMercadoria);
}

std::string CodigoCSOSNIcms(TpcnCSOSNIcms t) { return TextoDoEnumerado(t, kCSOSNIcms); }
TpcnCSOSNIcms CSOSNIcmsDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kCSOSNIcms);
}

// Writing loses the distinction between split and plain CSTs. "10part" is read as cstPart10, which
// is written as "10", and reading that "10" again gives cst10. Code that needs the split member
// back must rebuild the marked text first.
std::string CodigoCSTIcms(TpcnCSTIcms t) { return TextoDoEnumerado(t, kCSTIcmsEscrita); }
TpcnCSTIcms CSTIcmsDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kCSTIcmsLeitura);
}

std::string CodigoCstPis(TpcnCstPis t) { return TextoDoEnumerado(t, kCstPis); }
TpcnCstPis CstPisDoCodigo(bool& ok, std::string_view s) { return EnumeradoDoTexto(ok, s, kCstPis); }

std::string CodigoCstCofins(TpcnCstCofins t) { return TextoDoEnumerado(t, kCstCofins); }
TpcnCstCofins CstCofinsDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kCstCofins);
}

std::string CodigoRegTribISSQN(TpcnRegTribISSQN t) { return TextoDoEnumerado(t, kRegTribISSQN); }
TpcnRegTribISSQN RegTribISSQNDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kRegTribISSQN);
}

std::string CodigoIndIEDest(TpcnindIEDest t) { return TextoDoEnumerado(t, kIndIEDest); }
TpcnindIEDest IndIEDestDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndIEDest);
}

std::string CodigoIndIncentivo(TpcnindIncentivo t) { return TextoDoEnumerado(t, kIndIncentivo); }
TpcnindIncentivo IndIncentivoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndIncentivo);
}

std::string CodigoTpIntegra(TtpIntegra t) { return TextoDoEnumerado(t, kTpIntegra); }
TtpIntegra TpIntegraDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTpIntegra);
}

std::string CodigoIndicadorEx(TIndicadorEx t) { return TextoDoEnumerado(t, kIndicadorEx); }
TIndicadorEx IndicadorExDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndicadorEx);
}

std::string CodigoTipoNFe(TpcnTipoNFe t) { return TextoDoEnumerado(t, kTipoNFe); }
TpcnTipoNFe TipoNFeDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kTipoNFe);
}

// Only the reading direction exists for this enumeration, as for the CT-e modal below.
TSituacaoDFe SituacaoDFeDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kSituacaoDFe);
}

TpcteModal ModalCTeDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kModalCTe);
}

// One-way by nature, since several CSOSNs share a group: csosn300 gives "102" here, while
// CodigoCSOSNIcms gives "300". Use this result for the group's name and the other for the code
// inside it. csosnVazio gives an empty text.
std::string GrupoICMSSNDoCSOSN(TpcnCSOSNIcms t) { return TextoDoEnumerado(t, kGrupoICMSSN); }

// The comparison is exact, so "sp" or " SP" is not found. Only the 27 units of the table are
// known.
int CodigoIBGEDaUF(std::string_view uf) {
  for (const auto& linha : kUFs)
    if (linha.uf == uf) return linha.codigo;
  // -1 is not a code of the table, so it can mark an unknown abbreviation. Callers have to test
  // for it before using the number.
  return -1;
}

// Returns an owned string, empty when the code is not in the table, for example for 0 or for the
// -1 of a failed search above.
std::string UFDoCodigoIBGE(int codigo) {
  for (const auto& linha : kUFs)
    if (linha.codigo == codigo) return std::string(linha.uf);
  return {};
}

// Turns a schema file name into its member by rebuilding the member's name: "procNFe_v4.00.xsd" is
// cut to "procNFe", becomes "schprocNFe" and matches index 2. Unlike the code lookups, it has no
// fallback member and no ok flag; an unknown name raises.
TSchemaDFe SchemaDFeDoArquivo(std::string_view arquivo) {
  // Without an underscore find returns npos and substr keeps the whole text, extension included,
  // so "procNFe.xsd" matches no name.
  std::string nome(arquivo.substr(0, arquivo.find('_')));
  // Accepts names with or without the prefix. The test is case-sensitive. An empty name passes
  // through compare without raising, becomes "sch" and ends in the exception below.
  if (nome.compare(0, 3, "sch") != 0) nome.insert(0, "sch");
  // The index is cast straight to the enumeration, which holds only while the names follow the
  // declaration order and the members count up from 0 without gaps.
  for (std::size_t i = 0; i < kNomesSchemaDFe.size(); ++i)
    if (IgualSemCaixa(kNomesSchemaDFe[i], nome)) return static_cast<TSchemaDFe>(i);
  // The message shows the name after cutting and prefixing, not the file name that was passed in.
  throw EZeltException("\"" + nome + "\" não é um valor TSchemaDFe válido.");
}

// Spelled out case by case because the digits cannot be computed from the member's position: the
// list goes from 8 to 10.
int CasasDecimais(TpcnTipoCampo t) {
  switch (t) {
    case TpcnTipoCampo::tcDe1: return 1;
    case TpcnTipoCampo::tcDe2: return 2;
    case TpcnTipoCampo::tcDe3: return 3;
    case TpcnTipoCampo::tcDe4: return 4;
    case TpcnTipoCampo::tcDe5: return 5;
    case TpcnTipoCampo::tcDe6: return 6;
    case TpcnTipoCampo::tcDe7: return 7;
    case TpcnTipoCampo::tcDe8: return 8;
    case TpcnTipoCampo::tcDe10: return 10;
    // Every other field type gives -1, meaning it has no fixed number of decimals here. It must
    // not be passed on as a digit count.
    default: return -1;
  }
}

}  // namespace zelt
