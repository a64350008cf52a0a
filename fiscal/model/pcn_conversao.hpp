// fiscal/model/pcn_conversao.hpp
// Enumerations every fiscal document shares (environment, emission type, situation codes of
// ICMS/PIS/COFINS, origin of goods...), the code each member carries in the XML layouts, the
// federative units with their IBGE codes, and the schema names of DF-e distribution.
// All functions are pure over constant tables. A code-to-member function never raises: an
// unknown text sets ok to false and gives the member of the table's FIRST row (which is not
// always the first declared member); a member without a row gives the empty text. Only
// SchemaDFeDoArquivo raises (EZeltException).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// Field types of the older message generator and reader. Ordinals matter to those callers
// (tcInt64 is 21); do not confuse with TZeltTipoCampo of the document writer.
enum class TpcnTipoCampo : std::uint8_t {
  tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8,
  tcDe10, tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr, tcStrOrig, tcNumStr,
  tcInt64, tcDe1, tcDatBol
};
// Decimal places of a tcDeN type (tcDe1 -> 1 ... tcDe10 -> 10); -1 for every other type.
int CasasDecimais(TpcnTipoCampo t);

// When the document writer emits the signature element.
enum class TpcnTagAssinatura : std::uint8_t {
  taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada
};

enum class TPosRecibo : std::uint8_t { prCabecalho, prRodape, prEsquerda };

enum class TPosReciboLayout : std::uint8_t { prlPadrao, prlBarra };

// Schema of a document delivered by DF-e distribution (see SchemaDFeDoArquivo).
enum class TSchemaDFe : std::uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
  schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe,
  schprocEventoBPe, schprocGTVe, schprocCTeSimp
};

// tpImp: "0".."5".
enum class TpcnTipoImpressao : std::uint8_t {
  tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica
};

// tpEmis: "1".."9".
enum class TpcnTipoEmissao : std::uint8_t {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};

// tpAmb: "1" production, "2" homologation. Not the same type as TZeltTipoAmbiente.
enum class TpcnTipoAmbiente : std::uint8_t { taProducao, taHomologacao };

// procEmi: "0".."3".
enum class TpcnProcessoEmissao : std::uint8_t {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};

// orig: "0".."9"; oeVazio is the empty text.
enum class TpcnOrigemMercadoria : std::uint8_t {
  oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40, oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70,
  oeReservadoParaUsoFuturo, oeVazio
};

// CSOSN of the Simples Nacional regime; csosnVazio is the empty text.
enum class TpcnCSOSNIcms : std::uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
  csosn500, csosn900
};

// CST of ICMS. Written and read through two different tables: several members write a plain
// code ("90", "10", "41", "60") but are read back only from a marked text ("91", "10part",
// "41rep", "60rep"). cst01..cst74 have no code at all.
enum class TpcnCSTIcms : std::uint8_t {
  cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81,
  cst90, cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60, cst02,
  cst15, cst53, cst61, cst01, cst12, cst13, cst14, cst21, cst72, cst73, cst74
};

// CST of PIS: each member writes its two digits.
enum class TpcnCstPis : std::uint8_t {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52,
  pis53, pis54, pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70,
  pis71, pis72, pis73, pis74, pis75, pis98, pis99
};

// CST of COFINS: each member writes its two digits.
enum class TpcnCstCofins : std::uint8_t {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52,
  cof53, cof54, cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70,
  cof71, cof72, cof73, cof74, cof75, cof98, cof99
};

// cRegTrib of ISSQNtot. RTISSNenhum is declared last but is the table's first row ("0"),
// hence the fallback.
enum class TpcnRegTribISSQN : std::uint8_t {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
  RTISSMEI, RTISSMEEPP, RTISSNenhum
};

// indIEDest: "1", "2", "9".
enum class TpcnindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };

// indIncentivo: "1", "2".
enum class TpcnindIncentivo : std::uint8_t { iiSim, iiNao };

// tpIntegra of the card group; tiNaoInformado is the empty text.
enum class TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

// Yes/no indicator with a not-informed state: "" / "1" / "0".
enum class TIndicadorEx : std::uint8_t { tieNenhum, tieSim, tieNao };

// tpNF: "0" entrada, "1" saída.
enum class TpcnTipoNFe : std::uint8_t { tnEntrada, tnSaida };

// Situation of a document in a DF-e distribution summary (read only).
enum class TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };

// Transport mode of a CT-e (read only).
enum class TpcteModal : std::uint8_t {
  mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal
};

// Member <-> code pairs. Codigo... returns the code of the member's last row ("" when none);
// ...DoCodigo matches ignoring letter case, last row wins, unknown text -> ok false and the
// first row's member.
std::string CodigoTipoImpressao(TpcnTipoImpressao t);
TpcnTipoImpressao TipoImpressaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoEmissao(TpcnTipoEmissao t);
TpcnTipoEmissao TipoEmissaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoAmbiente(TpcnTipoAmbiente t);
TpcnTipoAmbiente TipoAmbienteDoCodigo(bool& ok, std::string_view s);
std::string CodigoProcessoEmissao(TpcnProcessoEmissao t);
TpcnProcessoEmissao ProcessoEmissaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoOrigemMercadoria(TpcnOrigemMercadoria t);
TpcnOrigemMercadoria OrigemMercadoriaDoCodigo(bool& ok, std::string_view s);
std::string CodigoCSOSNIcms(TpcnCSOSNIcms t);
TpcnCSOSNIcms CSOSNIcmsDoCodigo(bool& ok, std::string_view s);
std::string CodigoCSTIcms(TpcnCSTIcms t);
TpcnCSTIcms CSTIcmsDoCodigo(bool& ok, std::string_view s);
std::string CodigoCstPis(TpcnCstPis t);
TpcnCstPis CstPisDoCodigo(bool& ok, std::string_view s);
std::string CodigoCstCofins(TpcnCstCofins t);
TpcnCstCofins CstCofinsDoCodigo(bool& ok, std::string_view s);
std::string CodigoRegTribISSQN(TpcnRegTribISSQN t);
TpcnRegTribISSQN RegTribISSQNDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndIEDest(TpcnindIEDest t);
TpcnindIEDest IndIEDestDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndIncentivo(TpcnindIncentivo t);
TpcnindIncentivo IndIncentivoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTpIntegra(TtpIntegra t);
TtpIntegra TpIntegraDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndicadorEx(TIndicadorEx t);
TIndicadorEx IndicadorExDoCodigo(bool& ok, std::string_view s);
std::string CodigoTipoNFe(TpcnTipoNFe t);
TpcnTipoNFe TipoNFeDoCodigo(bool& ok, std::string_view s);

// Read-only conversions.
TSituacaoDFe SituacaoDFeDoCodigo(bool& ok, std::string_view s);
TpcteModal ModalCTeDoCodigo(bool& ok, std::string_view s);

// CSOSN whose ICMSSN group the writer emits: 102/103/300/400 share "102", 202/203 share
// "202"; csosnVazio gives "".
std::string GrupoICMSSNDoCSOSN(TpcnCSOSNIcms t);

// IBGE state code of the UF letters, compared exactly ("SP" -> 35, "sp" -> -1); -1 if unknown.
int CodigoIBGEDaUF(std::string_view uf);
// UF letters of an IBGE state code (53 -> "DF"); "" if unknown.
std::string UFDoCodigoIBGE(int codigo);

// Schema of a distribution document from its schema file name: "resNFe_v1.01.xsd" ->
// schresNFe, "procNFe" -> schprocNFe. Raises EZeltException
// ("\"schresXYZ\" não é um valor TSchemaDFe válido.") for a name that is no member.
TSchemaDFe SchemaDFeDoArquivo(std::string_view arquivo);

}  // namespace zelt
