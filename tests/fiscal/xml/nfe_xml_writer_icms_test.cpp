// tests/fiscal/xml/nfe_xml_writer_icms_test.cpp
// The item's tax container (which groups an item gets) and its ICMS group: the subgroup chosen
// by single-phase CST, regime (CRT), CST or CSOSN, the fields each one writes by layout version
// and values, and the options that force zero-valued blocks. Each row compares the whole ICMS
// fragment and the whole alert list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "escritor_itens_teste.hpp"

namespace zelt {
namespace {

using namespace escritor_teste;
using CST = TpcnCSTIcms;
using SN = TpcnCSOSNIcms;
using FG = TForcarGeracaoTag;

// Shortcut into the first item, which exists because the tests here start from NotaDeUmItem. The
// reference lets the helpers below write straight into the note.
TICMS& Icms(TNFe& nfe) { return nfe.Det[0].Imposto.ICMS; }

// ---- model values shared by several rows -------------------------------------------------

void Proprio(TICMS& c) {  // own-operation ICMS: 18 % over 100
  // This value reaches the XML as modBC 3. Proprio leaves the CST alone, so the row chooses it,
  // and a row that needs another vICMS must set it after this call.
  c.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  c.vBC = V("100");
  c.pICMS = V("18");
  c.vICMS = V("18");
}

void Reduzido(TICMS& c) {  // 20 % base reduction with exemption
  c.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  // The figures hang together: 100 less 20 % is 80, 18 % of 80 is 14.4, and the 3.6 missing from
  // the full 18 is the exempted part. The reason mdiOutros is written as 9.
  c.pRedBC = V("20");
  c.vBC = V("80");
  c.pICMS = V("18");
  c.vICMS = V("14.4");
  c.vICMSDeson = V("3.6");
  c.motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
}

void ST(TICMS& c) {  // tax substitution with a 40 % margin
  c.modBCST = TpcnDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  // 100 plus the 40 % margin gives 140; 18 % of that is 25.2, and taking off the 18 of own ICMS
  // leaves 7.2. These results stay the same in rows that do not call Proprio.
  c.pMVAST = V("40");
  c.vBCST = V("140");
  c.pICMSST = V("18");
  c.vICMSST = V("7.2");
}

void FCPST(TICMS& c) {
  // 2 % of 140 is 2.8.
  c.vBCFCPST = V("140");
  c.pFCPST = V("2");
  c.vFCPST = V("2.8");
}

// Fills nearly everything that ICMS10 or ICMSPart could draw on. The three rows using it start
// from the same model, so the differences in their XML come from the group chosen and from what
// each row adds.
void ST10(TICMS& c) {
  c.CST = CST::cst10;
  Proprio(c);
  // Planted to be left out: the ICMS10 rows expect no pRedBC, while the ICMSPart row expects
  // 10.00.
  c.pRedBC = V("10");
  c.vBCFCP = V("100");
  c.pFCP = V("2");
  c.vFCP = V("2");
  ST(c);
  FCPST(c);
  c.vICMSSTDeson = V("3");
  c.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;
}

void Retido(TICMS& c) {  // ST retained earlier
  // 18 % of 50 is 9, split into 5 of vICMSSubstituto and 4 of vICMSSTRet. Four different numbers
  // also make a swapped field visible in the XML.
  c.vBCSTRet = V("50");
  c.pST = V("18");
  c.vICMSSubstituto = V("5");
  c.vICMSSTRet = V("4");
}

void Repasse(TICMS& c) {  // ST retained earlier and passed on to another state
  // Both sides use 18 %: 50 gives 9 and 60 gives 10.8.
  c.vBCSTRet = V("50");
  c.vICMSSTRet = V("9");
  c.vBCSTDest = V("60");
  c.vICMSSTDest = V("10.8");
}

// Used under both cst90 and cstPart90 and sets no CST itself. ICMS90 keeps the FCP base and the
// exemption; ICMSPart drops both although the model holds them.
void Noventa(TICMS& c) {
  Proprio(c);
  ST(c);
  c.vBCFCP = V("100");  // pFCP and vFCP stay zero: optional in ICMS90
  c.vICMSDeson = V("1");
  c.motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
}

// Given to CSOSN 101 and 201, which write the credit, and to 203, which must leave it out.
void CredSN(TICMS& c) {
  c.pCredSN = V("1.25");
  c.vCredICMSSN = V("0.5");
}

// One row of the table. A row fills the fields in this order and may stop after xml; one that
// needs a forcing option has to spell out the alert text before it, even when that text is empty.
struct CasoICMS {
  const char* nome;
  // Decides which code counts: the normal regime and the Simples above its limit use CST, the
  // Simples and MEI use CSOSN, and the single-phase CSTs apply under either.
  TpcnCRT crt;
  // The layout changes both the fields and the decimals: a rate of 18 is written 18.0000 in 3.10
  // and 4.00 but 18.00 in 2.00 and 3.00.
  double versao;
  // A plain function pointer, so the lambdas in the table cannot capture anything; whatever a row
  // needs must come through the note.
  void (*preparar)(TNFe&);
  // Compared as one string, so the order of the tags, the decimals and the absence of a tag all
  // count.
  const char* xml;
  // The default means that no alert is expected; an unforeseen one fails the row.
  const char* alertas = "";
  // Governs the retained-ST block of CST 60. With fgtSempre the block is written even when its
  // four values are zero.
  FG forcar938 = FG::fgtNunca;
  // Governs the block of effective values in CST 60, which the rows expect only for a final
  // consumer.
  FG forcar906 = FG::fgtNunca;
};

// The two regimes used by most rows; the others are written out where they occur.
constexpr auto kNormal = TpcnCRT::crtRegimeNormal;
constexpr auto kSimples = TpcnCRT::crtSimplesNacional;

// A row sets only what differs from the note NotaDeUmItem gives: with no CST set the XML shows 00,
// and the origin shows 0. Watch how one value can bring out its neighbours: under CST 00 in 4.00,
// pFCP 2 with no amount also writes vFCP 0.00, and under CSOSN 900, pCredSN 2 also writes
// vCredICMSSN 0.00. Both FCP fields vanish in 3.10.
const CasoICMS kCasosICMS[] = {
    // ---- CST 00 and the rate type by version
    {"00 FCP com percentual e valor zero", kNormal, 4.00,
     [](TNFe& n) { Proprio(Icms(n)); Icms(n).pFCP = V("2"); },
     "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS><pFCP>2.0000</pFCP><vFCP>0.00</vFCP></ICMS00></ICMS>"},
    {"00 sem FCP", kNormal, 4.00, [](TNFe& n) { Proprio(Icms(n)); },
     "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS></ICMS00></ICMS>"},
    {"00 em 3.10: FCP nao existe", kNormal, 3.10,
     [](TNFe& n) { Proprio(Icms(n)); Icms(n).pFCP = V("2"); },
     "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS></ICMS00></ICMS>"},
    {"00 em 2.00: taxa com duas casas", kNormal, 2.00, [](TNFe& n) { Proprio(Icms(n)); },
     "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.00</pICMS>"
     "<vICMS>18.00</vICMS></ICMS00></ICMS>"},
    {"Simples acima do sublimite usa CST", TpcnCRT::crtSimplesExcessoReceita, 4.00,
     [](TNFe& n) { Proprio(Icms(n)); },
     "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS></ICMS00></ICMS>"},

    // ---- CST 10 and ICMSPart
    {"10 sem pRedBC", kNormal, 4.00, [](TNFe& n) { ST10(Icms(n)); },
     "<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP><modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>140.00</vBCST>"
     "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>140.00</vBCFCPST><pFCPST>2.0000</pFCPST>"
     "<vFCPST>2.80</vFCPST><vICMSSTDeson>3.00</vICMSSTDeson><motDesICMSST>9</motDesICMSST></ICMS10></ICMS>"},
    // The schema of ICMS10 has no share fields: a model holding them writes them only in ICMSPart.
    {"10 com UFST e pBCOp: nada de partilha no ICMS10", kNormal, 4.00,
     [](TNFe& n) { ST10(Icms(n)); Icms(n).UFST = "SP"; Icms(n).pBCOp = V("60"); },
     "<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP><modBCST>4</modBCST>"
     "<pMVAST>40.0000</pMVAST><vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST>"
     "<vBCFCPST>140.00</vBCFCPST><pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST><vICMSSTDeson>3.00</vICMSSTDeson>"
     "<motDesICMSST>9</motDesICMSST></ICMS10></ICMS>"},
    // ICMSPart has no FCP and no ST exemption in its schema, whatever the model holds.
    {"Part10: ICMSPart com CST 10", kNormal, 4.00,
     [](TNFe& n) {
       ST10(Icms(n));
       // Must follow ST10, which sets cst10. The enum value picks the group, while the CST tag
       // still says 10. Unlike in ICMS10, pRedBC is written, after vBC and with two decimals.
       Icms(n).CST = CST::cstPart10;
       Icms(n).pBCOp = V("60");
       Icms(n).UFST = "MG";
     },
     "<ICMS><ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pRedBC>10.00</pRedBC>"
     "<pICMS>18.0000</pICMS><vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
     "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST><pBCOp>60.0000</pBCOp><UFST>MG</UFST></ICMSPart></ICMS>"},

    // ---- CST 20 and the exemption block by version
    {"20 em 4.00 com FCP e desoneracao", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst20;
       Reduzido(Icms(n));
       // Set to yes, this is written as 1 and closes the exemption block. In this group pRedBC
       // comes before vBC, the reverse of ICMSPart.
       Icms(n).indDeduzDeson = TIndicadorEx::tieSim;
       Icms(n).vBCFCP = V("80");
       Icms(n).pFCP = V("2");
       // 2 % of the reduced base of 80 is 1.6.
       Icms(n).vFCP = V("1.6");
     },
     "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>20.0000</pRedBC><vBC>80.00</vBC>"
     "<pICMS>18.0000</pICMS><vICMS>14.40</vICMS><vBCFCP>80.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>1.60</vFCP>"
     "<vICMSDeson>3.60</vICMSDeson><motDesICMS>9</motDesICMS><indDeduzDeson>1</indDeduzDeson></ICMS20></ICMS>"},
    {"20 em 3.10: desoneracao sem indDeduzDeson", kNormal, 3.10,
     [](TNFe& n) {
       Icms(n).CST = CST::cst20;
       Reduzido(Icms(n));
       // Filled so that its absence from the XML proves the layout rule: 3.10 writes amount and
       // reason but not this flag. The 3.00 row after it loses the whole exemption.
       Icms(n).indDeduzDeson = TIndicadorEx::tieSim;
     },
     "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>20.0000</pRedBC><vBC>80.00</vBC>"
     "<pICMS>18.0000</pICMS><vICMS>14.40</vICMS><vICMSDeson>3.60</vICMSDeson><motDesICMS>9</motDesICMS>"
     "</ICMS20></ICMS>"},
    {"20 em 3.00: sem desoneracao", kNormal, 3.00,
     [](TNFe& n) { Icms(n).CST = CST::cst20; Reduzido(Icms(n)); },
     "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>20.00</pRedBC><vBC>80.00</vBC>"
     "<pICMS>18.00</pICMS><vICMS>14.40</vICMS></ICMS20></ICMS>"},

    // ---- CST 30, 40/41/50
    {"30", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst30;
       // CST 30 has no own-operation fields, so Proprio is not called and the XML goes from the
       // code straight to the ST block.
       ST(Icms(n));
       Icms(n).vICMSDeson = V("2");
       // Written as 7. The deduction flag is not set here, and its tag is absent.
       Icms(n).motDesICMS = TpcnMotivoDesoneracaoICMS::mdiSuframa;
     },
     "<ICMS><ICMS30><orig>0</orig><CST>30</CST><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vICMSDeson>2.00</vICMSDeson>"
     "<motDesICMS>7</motDesICMS></ICMS30></ICMS>"},
    {"40 em 2.00: vICMS e motivo", kNormal, 2.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst40;
       // In 2.00 the exempted amount travels in vICMS. In 4.00 that field is not written for this
       // group, as the CST 50 row shows by setting 5 and expecting nothing.
       Icms(n).vICMS = V("5");
       Icms(n).motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
     },
     "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMS>5.00</vICMS><motDesICMS>9</motDesICMS></ICMS40></ICMS>"},
    {"41 em 4.00: desoneracao com indDeduzDeson 0", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst41;
       Icms(n).vICMSDeson = V("5");
       Icms(n).motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
       // A plain no is written as 0, which differs from a flag left unset: in that case the tag is
       // missing, as in the CST 30 row.
       Icms(n).indDeduzDeson = TIndicadorEx::tieNao;
     },
     "<ICMS><ICMS40><orig>0</orig><CST>41</CST><vICMSDeson>5.00</vICMSDeson><motDesICMS>9</motDesICMS>"
     "<indDeduzDeson>0</indDeduzDeson></ICMS40></ICMS>"},
    {"50 em 4.00 sem desoneracao", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cst50; Icms(n).vICMS = V("5"); },
     "<ICMS><ICMS40><orig>0</orig><CST>50</CST></ICMS40></ICMS>"},

    // ---- CST 51: occurrence by state
    {"51 no Parana: zeros escritos, modBC vazio omitido", kNormal, 4.00,
     [](TNFe& n) {
       // The state code is what turns the zeros on. The next row has the same tax values without
       // this line and expects just orig and CST.
       n.Ide.cUF = 41;
       Icms(n).CST = CST::cst51;
       // dbiNenhum leaves modBC out even in the state where the zero amounts are written.
       Icms(n).modBC = TpcnDeterminacaoBaseIcms::dbiNenhum;
     },
     "<ICMS><ICMS51><orig>0</orig><CST>51</CST><pRedBC>0.0000</pRedBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
     "<vICMSOp>0.00</vICMSOp><pDif>0.0000</pDif><vICMSDif>0.00</vICMSDif><vICMS>0.00</vICMS></ICMS51></ICMS>"},
    {"51 em SP: zeros omitidos", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst51;
       // Needed here too: the default kind of base would appear as modBC 0, as the 3.10 row of
       // this CST shows.
       Icms(n).modBC = TpcnDeterminacaoBaseIcms::dbiNenhum;
     },
     "<ICMS><ICMS51><orig>0</orig><CST>51</CST></ICMS51></ICMS>"},
    {"51 em SP com diferimento e FCP diferido", kNormal, 4.00,
     [](TNFe& n) {
       TICMS& c = Icms(n);
       c.CST = CST::cst51;
       Proprio(c);
       c.vICMSOp = V("18");
       c.pDif = V("33.33");
       c.vICMSDif = V("6");
       // Must come after Proprio, which set 18. The deferred part is 33.33 % of 18, about 6, and
       // 12 remains due.
       c.vICMS = V("12");
       // Its place in the XML is between modBC and vBC. The base reduction is zero in this row and
       // is therefore not written.
       c.cBenefRBC = "SP123456";
       c.pFCPDif = V("1");
       c.vFCPDif = V("0.5");
     },
     "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><cBenefRBC>SP123456</cBenefRBC>"
     "<vBC>100.00</vBC><pICMS>18.0000</pICMS><vICMSOp>18.00</vICMSOp><pDif>33.3300</pDif>"
     "<vICMSDif>6.00</vICMSDif><vICMS>12.00</vICMS><pFCPDif>1.0000</pFCPDif><vFCPDif>0.50</vFCPDif>"
     "</ICMS51></ICMS>"},

    {"51 em 3.10: sem cBenefRBC", kNormal, 3.10,
     [](TNFe& n) {
       Icms(n).CST = CST::cst51;
       Icms(n).vBC = V("100");
       // Set to show that 3.10 leaves it out. modBC is not touched in this row, so its default is
       // written as 0.
       Icms(n).cBenefRBC = "SP123456";
     },
     "<ICMS><ICMS51><orig>0</orig><CST>51</CST><modBC>0</modBC><vBC>100.00</vBC></ICMS51></ICMS>"},

    // ---- CST 60 and the forced blocks
    {"60 zerado sem forcar", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst60; },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>"},
    {"60 zerado com 938 sempre", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst60; },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
     "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet></ICMS60></ICMS>",
     "", FG::fgtSempre},
    {"60 com 938 so em producao, documento em homologacao", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cst60; n.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao; },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>", "", FG::fgtSomenteProducao},
    {"60 consumidor final em homologacao com 906 so em homologacao", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst60;
       // Three conditions meet here: the test environment, a final consumer, and an option
       // covering that environment. The block then appears with four zeros; the two rows that
       // follow each lack one of the conditions and expect nothing.
       n.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;
       n.Ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
     },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><pRedBCEfet>0.0000</pRedBCEfet><vBCEfet>0.00</vBCEfet>"
     "<pICMSEfet>0.0000</pICMSEfet><vICMSEfet>0.00</vICMSEfet></ICMS60></ICMS>",
     "", FG::fgtNunca, FG::fgtSomenteHomologacao},
    {"60 consumidor final em producao com 906 so em homologacao", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst60;
       // The environment is left as NotaDeUmItem gives it, which the option of this row does not
       // cover, so the final consumer alone brings out nothing.
       n.Ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
     },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>", "", FG::fgtNunca,
     FG::fgtSomenteHomologacao},
    {"60 sem consumidor final: 906 nunca se aplica", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst60; },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST></ICMS60></ICMS>", "", FG::fgtNunca, FG::fgtSempre},
    {"60 com retido e FCP retido", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst60;
       Retido(Icms(n));
       // 2 % of 50 is 1. These three values follow the retained-ST block, and no forcing option is
       // needed because they are not zero.
       Icms(n).vBCFCPSTRet = V("50");
       Icms(n).pFCPSTRet = V("2");
       Icms(n).vFCPSTRet = V("1");
     },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><pST>18.0000</pST>"
     "<vICMSSubstituto>5.00</vICMSSubstituto><vICMSSTRet>4.00</vICMSSTRet><vBCFCPSTRet>50.00</vBCFCPSTRet>"
     "<pFCPSTRet>2.0000</pFCPSTRet><vFCPSTRet>1.00</vFCPSTRet></ICMS60></ICMS>"},
    {"60 em 3.10: retido sem pST nem FCP", kNormal, 3.10,
     [](TNFe& n) {
       Icms(n).CST = CST::cst60;
       Retido(Icms(n));
       // One retained FCP value is enough to show that 3.10 leaves that block out. Of the four
       // values set by Retido only the base and vICMSSTRet remain.
       Icms(n).vFCPSTRet = V("1");
     },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>4.00</vICMSSTRet>"
     "</ICMS60></ICMS>"},
    {"60 antes de 2.00: vBCST e vICMSST", kNormal, 1.10,
     [](TNFe& n) { Icms(n).CST = CST::cst60; Retido(Icms(n)); },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCST>0.00</vBCST><vICMSST>0.00</vICMSST></ICMS60></ICMS>"},

    // ---- CST 70 and 90
    {"70 em 3.00: desoneracao ja existe", kNormal, 3.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst70;
       Reduzido(Icms(n));
       // Must follow Reduzido, which set 3.6. Expecting 2.00 shows that the writer copies the
       // amount from the model and does not work it out from the reduction.
       Icms(n).vICMSDeson = V("2");
       ST(Icms(n));
     },
     "<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>20.00</pRedBC><vBC>80.00</vBC>"
     "<pICMS>18.00</pICMS><vICMS>14.40</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.00</pICMSST><vICMSST>7.20</vICMSST><vICMSDeson>2.00</vICMSDeson>"
     "<motDesICMS>9</motDesICMS></ICMS70></ICMS>"},
    {"90 zerado", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst90; },
     "<ICMS><ICMS90><orig>0</orig><CST>90</CST></ICMS90></ICMS>"},
    {"90 com valores: FCP opcional, pMVAST em duas casas, sem partilha", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cst90; Noventa(Icms(n)); Icms(n).UFST = "SP"; },
     "<ICMS><ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS><vBCFCP>100.00</vBCFCP><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vICMSDeson>1.00</vICMSDeson>"
     "<motDesICMS>9</motDesICMS></ICMS90></ICMS>"},
    {"Part90: sem FCP nem desoneracao, pBCOp e UFST sempre", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cstPart90; Noventa(Icms(n)); },
     "<ICMS><ICMSPart><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
     "<vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>140.00</vBCST>"
     "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><pBCOp>0.0000</pBCOp><UFST></UFST></ICMSPart></ICMS>",
     "N24|UFST|UF para qual é devido o ICMS ST|Nenhum valor informado"},
    {"Part90 zerado: campos obrigatorios do ICMSPart", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cstPart90; Icms(n).UFST = "SP"; },
     "<ICMS><ICMSPart><orig>0</orig><CST>90</CST><modBC>0</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
     "<vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST>"
     "<pBCOp>0.0000</pBCOp><UFST>SP</UFST></ICMSPart></ICMS>"},

    // ---- ST passed on (ICMSST)
    {"Rep41: ICMSST com CST 41", kNormal, 4.00,
     [](TNFe& n) { Icms(n).CST = CST::cstRep41; Repasse(Icms(n)); },
     "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet>"
     "<vBCSTDest>60.00</vBCSTDest><vICMSSTDest>10.80</vICMSSTDest></ICMSST></ICMS>"},
    {"Rep60 em 4.00: ICMSST com CST 60", kNormal, 4.00,
     [](TNFe& n) {
       // The enum value picks the ICMSST group while the tag says 60. The optional values behave
       // in two ways: vFCPSTRet appears alone, without its zero base and rate, but vICMSEfet 2
       // brings three zero neighbours with it.
       Icms(n).CST = CST::cstRep60;
       Repasse(Icms(n));
       Icms(n).pST = V("18");
       Icms(n).vFCPSTRet = V("1");
       Icms(n).vICMSEfet = V("2");
     },
     "<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><pST>18.0000</pST>"
     "<vICMSSTRet>9.00</vICMSSTRet><vFCPSTRet>1.00</vFCPSTRet><vBCSTDest>60.00</vBCSTDest>"
     "<vICMSSTDest>10.80</vICMSSTDest><pRedBCEfet>0.0000</pRedBCEfet><vBCEfet>0.00</vBCEfet>"
     "<pICMSEfet>0.0000</pICMSEfet><vICMSEfet>2.00</vICMSEfet></ICMSST></ICMS>"},
    // Layout 3.10 has no ST passed on under CST 60 (its ICMSST takes CST 41 only), and ICMS60
    // there holds the retained values alone: the model's passed-on values have no place.
    {"Rep60 em 3.10: ICMS60 simples", kNormal, 3.10,
     [](TNFe& n) {
       Icms(n).CST = CST::cstRep60;
       Repasse(Icms(n));
       // Given so that the row can show it is dropped: ICMS60 in this layout keeps just the base
       // and the amount retained.
       Icms(n).pST = V("18");
       Icms(n).vFCPSTRet = V("1");
     },
     "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet>"
     "</ICMS60></ICMS>"},
    {"Rep41 em 3.10: sem FCP retido nem valores efetivos", kNormal, 3.10,
     [](TNFe& n) {
       Icms(n).CST = CST::cstRep41;
       Repasse(Icms(n));
       // The retained FCP and the effective value are both filled in order to be left out. What
       // remains is the same XML as the 4.00 row of this CST.
       Icms(n).vFCPSTRet = V("1");
       Icms(n).vICMSEfet = V("2");
     },
     "<ICMS><ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>50.00</vBCSTRet><vICMSSTRet>9.00</vICMSSTRet>"
     "<vBCSTDest>60.00</vBCSTDest><vICMSSTDest>10.80</vICMSSTDest></ICMSST></ICMS>"},

    // ---- CSTs without fields of their own
    {"80: orig e CST", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst80; Proprio(Icms(n)); },
     "<ICMS><ICMS80><orig>0</orig><CST>80</CST></ICMS80></ICMS>"},
    {"45 sem subgrupo proprio", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst45; },
     "<ICMS><ICMS><orig>0</orig><CST>45</CST></ICMS></ICMS>"},
    {"72 sem codigo: CST vazio com alerta", kNormal, 4.00, [](TNFe& n) { Icms(n).CST = CST::cst72; },
     "<ICMS><ICMS><orig>0</orig><CST></CST></ICMS></ICMS>",
     "N12|CST|Código da situação tributária|Nenhum valor informado"},

    // ---- single phase, whatever the regime
    {"02", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst02;
       Icms(n).qBCMono = V("100");
       // Tax by quantity: 100 units at 1.2345 each give 123.45, with no percentage involved.
       Icms(n).adRemICMS = V("1.2345");
       Icms(n).vICMSMono = V("123.45");
     },
     "<ICMS><ICMS02><orig>0</orig><CST>02</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.2345</adRemICMS>"
     "<vICMSMono>123.45</vICMSMono></ICMS02></ICMS>"},
    {"15 de emitente do Simples, com reducao do ad rem", kSimples, 3.10,
     [](TNFe& n) {
       TICMS& c = Icms(n);
       c.CST = CST::cst15;
       // A valid CSOSN is present and the regime is the Simples, yet ICMS15 is expected: the
       // single-phase CST is looked at before the regime.
       c.CSOSN = SN::csosn102;
       c.qBCMono = V("100");
       c.adRemICMS = V("1.2345");
       c.vICMSMono = V("123.45");
       c.qBCMonoReten = V("50");
       c.adRemICMSReten = V("1.5");
       // 50 units at 1.5 give 75.
       c.vICMSMonoReten = V("75");
       // Written only when the own quantity is above zero: this row has 100 and shows the
       // reduction, the next one has none and does not.
       c.pRedAdRem = V("10");
       c.motRedAdRem = TmotRedAdRem::motOutros;
     },
     "<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.2345</adRemICMS>"
     "<vICMSMono>123.45</vICMSMono><qBCMonoReten>50.0000</qBCMonoReten>"
     "<adRemICMSReten>1.5000</adRemICMSReten><vICMSMonoReten>75.00</vICMSMonoReten>"
     "<pRedAdRem>10.00</pRedAdRem><motRedAdRem>9</motRedAdRem></ICMS15></ICMS>"},
    {"15 sem qBCMono: sem reducao do ad rem", kNormal, 4.00,
     [](TNFe& n) {
       TICMS& c = Icms(n);
       c.CST = CST::cst15;
       // Only the retained side is filled. The three own fields are mandatory in this group and
       // appear as zeros, but the reduction below is withheld although the model holds 10.
       c.qBCMonoReten = V("50");
       c.adRemICMSReten = V("1.5");
       c.vICMSMonoReten = V("75");
       c.pRedAdRem = V("10");
     },
     "<ICMS><ICMS15><orig>0</orig><CST>15</CST><qBCMono>0.0000</qBCMono><adRemICMS>0.0000</adRemICMS>"
     "<vICMSMono>0.00</vICMSMono><qBCMonoReten>50.0000</qBCMonoReten><adRemICMSReten>1.5000</adRemICMSReten>"
     "<vICMSMonoReten>75.00</vICMSMonoReten></ICMS15></ICMS>"},
    // pDif here is four decimals in at most 5 digits, so a rate of 10 or more is flagged (and written).
    {"53: opcionais zerados omitidos", kNormal, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst53;
       // The other single-phase values stay zero and produce no tags here, whereas CST 15 writes
       // its own quantity, rate and amount even when they are zero.
       Icms(n).qBCMono = V("100");
       Icms(n).pDif = V("50");
       Icms(n).vICMSMonoDif = V("10");
     },
     "<ICMS><ICMS53><orig>0</orig><CST>53</CST><qBCMono>100.0000</qBCMono><pDif>50.0000</pDif>"
     "<vICMSMonoDif>10.00</vICMSMonoDif></ICMS53></ICMS>",
     "N15|pDif|Percentual do diferimento|Tamanho maior que o máximo permitido [50]"},
    {"61", TpcnCRT::crtMEI, 4.00,
     [](TNFe& n) {
       Icms(n).CST = CST::cst61;
       // 10 units at 1 give 10. With a MEI issuer this is a second proof that the regime does not
       // matter to single-phase codes.
       Icms(n).qBCMonoRet = V("10");
       Icms(n).adRemICMSRet = V("1");
       Icms(n).vICMSMonoRet = V("10");
     },
     "<ICMS><ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>10.0000</qBCMonoRet>"
     "<adRemICMSRet>1.0000</adRemICMSRet><vICMSMonoRet>10.00</vICMSMonoRet></ICMS61></ICMS>"},

    // ---- Simples Nacional
    {"SN 101", kSimples, 4.00, [](TNFe& n) { Icms(n).CSOSN = SN::csosn101; CredSN(Icms(n)); },
     "<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN>"
     "<vCredICMSSN>0.50</vCredICMSSN></ICMSSN101></ICMS>"},
    {"SN 101 sem origem: orig obrigatoria", kSimples, 4.00,
     [](TNFe& n) { Icms(n).CSOSN = SN::csosn101; Icms(n).orig = TpcnOrigemMercadoria::oeVazio; },
     "<ICMS><ICMSSN101><orig></orig><CSOSN>101</CSOSN><pCredSN>0.0000</pCredSN>"
     "<vCredICMSSN>0.00</vCredICMSSN></ICMSSN101></ICMS>",
     "N11|orig|Origem da mercadoria|Nenhum valor informado"},
    {"SN 102", kSimples, 4.00, [](TNFe& n) { Icms(n).CSOSN = SN::csosn102; },
     "<ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
    {"SN 102 sem origem: orig opcional", kSimples, 4.00,
     [](TNFe& n) { Icms(n).CSOSN = SN::csosn102; Icms(n).orig = TpcnOrigemMercadoria::oeVazio; },
     "<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>"},
    {"SN 400 de MEI: ICMSSN102", TpcnCRT::crtMEI, 4.00,
     [](TNFe& n) {
       // MEI is handled like the Simples. Codes 102 and 400 share the group ICMSSN102, and the
       // CSOSN tag keeps the real code. A different origin is used so that the tag shows 1 and not
       // the default.
       Icms(n).CSOSN = SN::csosn400;
       Icms(n).orig = TpcnOrigemMercadoria::oeEstrangeiraImportacaoDireta;
     },
     "<ICMS><ICMSSN102><orig>1</orig><CSOSN>400</CSOSN></ICMSSN102></ICMS>"},
    {"SN 201", kSimples, 4.00,
     [](TNFe& n) {
       // The filled values are the same as in the 203 row below, so only the CSOSN separates the
       // two results: 201 ends with the credit fields.
       Icms(n).CSOSN = SN::csosn201;
       ST(Icms(n));
       FCPST(Icms(n));
       CredSN(Icms(n));
     },
     "<ICMS><ICMSSN201><orig>0</orig><CSOSN>201</CSOSN><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
     "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST><pCredSN>1.2500</pCredSN><vCredICMSSN>0.50</vCredICMSSN>"
     "</ICMSSN201></ICMS>"},
    {"SN 203: ICMSSN202 sem credito", kSimples, 4.00,
     [](TNFe& n) {
       Icms(n).CSOSN = SN::csosn203;
       ST(Icms(n));
       FCPST(Icms(n));
       // Filled to be ignored: 203 is written in the group ICMSSN202, which has no credit fields.
       CredSN(Icms(n));
     },
     "<ICMS><ICMSSN202><orig>0</orig><CSOSN>203</CSOSN><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
     "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST></ICMSSN202></ICMS>"},
    {"SN 500 em 4.00", kSimples, 4.00,
     [](TNFe& n) {
       Icms(n).CSOSN = SN::csosn500;
       Retido(Icms(n));
       // One rate is enough to write the retained FCP block with zeros around it. ICMSST treats
       // the same block differently and writes just the non-zero field, so the two must not be
       // merged without care.
       Icms(n).pFCPSTRet = V("2");
       Icms(n).vICMSEfet = V("3");
     },
     "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>50.00</vBCSTRet><pST>18.0000</pST>"
     "<vICMSSubstituto>5.00</vICMSSubstituto><vICMSSTRet>4.00</vICMSSTRet><vBCFCPSTRet>0.00</vBCFCPSTRet>"
     "<pFCPSTRet>2.0000</pFCPSTRet><vFCPSTRet>0.00</vFCPSTRet><pRedBCEfet>0.0000</pRedBCEfet>"
     "<vBCEfet>0.00</vBCEfet><pICMSEfet>0.0000</pICMSEfet><vICMSEfet>3.00</vICMSEfet></ICMSSN500></ICMS>"},
    {"SN 500 em 3.10", kSimples, 3.10,
     [](TNFe& n) {
       Icms(n).CSOSN = SN::csosn500;
       Retido(Icms(n));
       // Same model as the 4.00 row. This layout keeps two of the retained values and drops the
       // rate, vICMSSubstituto, the retained FCP and the effective values.
       Icms(n).pFCPSTRet = V("2");
       Icms(n).vICMSEfet = V("3");
     },
     "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>50.00</vBCSTRet>"
     "<vICMSSTRet>4.00</vICMSSTRet></ICMSSN500></ICMS>"},
    {"SN 900 so com credito", kSimples, 4.00,
     [](TNFe& n) { Icms(n).CSOSN = SN::csosn900; Icms(n).pCredSN = V("2"); },
     "<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><pCredSN>2.0000</pCredSN>"
     "<vCredICMSSN>0.00</vCredICMSSN></ICMSSN900></ICMS>"},
    {"SN 900 com proprio e ST", kSimples, 4.00,
     [](TNFe& n) { Icms(n).CSOSN = SN::csosn900; Proprio(Icms(n)); ST(Icms(n)); },
     "<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>100.00</vBC>"
     "<pICMS>18.0000</pICMS><vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
     "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST></ICMSSN900></ICMS>"},
    {"SN 900 FCPST sem ST", kSimples, 4.00,
     [](TNFe& n) { Icms(n).CSOSN = SN::csosn900; Icms(n).vFCPST = V("1"); },
     "<ICMS><ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><vBCFCPST>0.00</vBCFCPST><pFCPST>0.0000</pFCPST>"
     "<vFCPST>1.00</vFCPST></ICMSSN900></ICMS>"},
    {"SN sem CSOSN", kSimples, 4.00, [](TNFe&) {},
     "<ICMS><ICMSSN><orig>0</orig><CSOSN></CSOSN></ICMSSN></ICMS>",
     "N12a|CSOSN|Código de Situação da Operação – Simples Nacional|Nenhum valor informado"},

    // ---- a regime the layout does not know
    {"CRT fora da lista: ICMS vazio", static_cast<TpcnCRT>(9), 4.00, [](TNFe& n) { Proprio(Icms(n)); },
     "<ICMS></ICMS>"},
};

// Runs each row through a note and a writer of its own and compares fragment and alerts as text. A
// row with a wrong alert fails even when its XML is right.
TEST(GerarICMS, SubgrupoECamposPorRegimeCodigoEVersao) {
  for (const CasoICMS& c : kCasosICMS) {
    // Puts the row's name into any failure message, since the assertions below are shared by the
    // whole table.
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao, 55, c.crt);
    // The row fills the note before the writer is built on it.
    c.preparar(nfe);
    EscritorDeItens w(nfe);
    w.Opcoes().ForcarGerarTagRejeicao938 = c.forcar938;
    w.Opcoes().ForcarGerarTagRejeicao906 = c.forcar906;
    // Called after the options are set and before the group is generated; the other tests that use
    // this writer call it at the same point.
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarICMS(0)), c.xml);
    // Read after GerarICMS, because the alerts come from writing the fields.
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

// ICMS70 writes its FCP fields under layout ids of its own; they show in the alerts.
TEST(GerarICMS, IdsProprioDoSubgrupoNosAlertas) {
  TNFe nfe = NotaDeUmItem(4.00);
  TICMS& c = Icms(nfe);
  // The group matters here: the same field name exists in other subgroups, and the id at the start
  // of the alert is what tells them apart.
  c.CST = CST::cst70;
  c.vBCFCP = V("10000000000000");  // 17 characters with decimals: over the maximum
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  // The fragment is thrown away; the call is made for the alerts it leaves behind. The expected
  // text holds a single alert, so the zero rate and amount beside the base must raise none.
  w.GerarICMS(0);
  EXPECT_EQ(Alertas(w),
            "N23a|vBCFCP|Valor da Base de Cálculo do FCP|Tamanho maior que o máximo permitido [10000000000000]");
}

// ---- the container -----------------------------------------------------------------------

struct CasoImposto {
  // Shown through SCOPED_TRACE when the row fails.
  const char* nome;
  // Matters mostly for services: in 2.00 they lose the IPI group, in 3.10 they keep it.
  double versao;
  // Debit and credit notes drop the tax groups compared here and can keep only vTotTrib. A return
  // is treated like a normal sale.
  TpcnFinalidadeNFe finNFe;
  // One of two ways to mark an item as a service, which removes ICMS and II; the rows for 2.00 and
  // 3.10 both use it.
  TpcnISSQNcSitTrib cSitTrib;
  // The other way to mark a service. A filled code counts in 3.10, but in 3.00 the same item is
  // still treated as goods and gets ICMS and II.
  const char* cListServ;
  // Text that the test passes through V. With 0 the vTotTrib tag is expected to be missing, with 1
  // it comes first.
  const char* vTotTrib;
  const char* grupos;  // the children this code decides on, in order
};

const CasoImposto kImpostos[] = {
    {"mercadoria", 4.00, TpcnFinalidadeNFe::fnNormal, TpcnISSQNcSitTrib::ISSQNcSitTribVazio, "", "1",
     "vTotTrib,ICMS,IPI,II,PIS,COFINS"},
    {"servico em 2.00: sem IPI", 2.00, TpcnFinalidadeNFe::fnNormal, TpcnISSQNcSitTrib::ISSQNcSitTribNORMAL, "",
     "1", "vTotTrib,PIS,COFINS"},
    {"servico em 3.10: IPI sem ICMS nem II", 3.10, TpcnFinalidadeNFe::fnNormal,
     TpcnISSQNcSitTrib::ISSQNcSitTribNORMAL, "", "1", "vTotTrib,IPI,PIS,COFINS"},
    {"item da lista de servicos em 3.10", 3.10, TpcnFinalidadeNFe::fnNormal,
     TpcnISSQNcSitTrib::ISSQNcSitTribVazio, "01.01", "0", "IPI,PIS,COFINS"},
    {"item da lista de servicos em 3.00 conta como mercadoria", 3.00, TpcnFinalidadeNFe::fnNormal,
     TpcnISSQNcSitTrib::ISSQNcSitTribVazio, "01.01", "0", "ICMS,IPI,II,PIS,COFINS"},
    {"devolucao", 4.00, TpcnFinalidadeNFe::fnDevolucao, TpcnISSQNcSitTrib::ISSQNcSitTribVazio, "", "0",
     "ICMS,IPI,II,PIS,COFINS"},
    {"nota de debito: so vTotTrib", 4.00, TpcnFinalidadeNFe::fnDebito, TpcnISSQNcSitTrib::ISSQNcSitTribVazio,
     "", "1", "vTotTrib"},
    {"nota de credito sem tributos aproximados", 4.00, TpcnFinalidadeNFe::fnCredito,
     TpcnISSQNcSitTrib::ISSQNcSitTribVazio, "", "0", ""},
};

TEST(GerarImposto, GruposDoItemPorFinalidadeEServico) {
  // Groups of other writers (ISSQN, ICMSUFDest, IS, IBSCBS) are left out of the comparison.
  const std::string meus[] = {"vTotTrib", "ICMS", "IPI", "II", "PIS", "PISST", "COFINS", "COFINSST"};
  // IPI, CFOP and the rest of the item are filled alike for every row, so a missing group is due
  // to the purpose, the service marks or the layout and not to an empty model.
  for (const CasoImposto& c : kImpostos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    nfe.Ide.finNFe = c.finNFe;
    TDetCollectionItem& det = nfe.Det[0];
    det.Prod.CFOP = "3102";  // an import: II is written
    det.Imposto.vTotTrib = V(c.vTotTrib);
    // Gives the IPI group a code and an amount, so that its absence in a row is a decision of the
    // container.
    det.Imposto.IPI.CST = TpcnCstIpi::ipi50;
    det.Imposto.IPI.vIPI = V("1");
    det.Imposto.ISSQN.cSitTrib = c.cSitTrib;
    det.Imposto.ISSQN.cListServ = c.cListServ;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    auto imposto = w.GerarImposto(0);
    // Stops the test here when no container comes back, because the loop below dereferences it.
    ASSERT_TRUE(imposto);
    std::string nomes;
    // Visits the direct children in document order and joins the names with commas, so a group in
    // the wrong place fails as well. PISST and COFINSST are in the filter although no row expects
    // them: if one is written, the comparison fails.
    for (TZeltXmlNode f : imposto->Children())
      if (std::find(std::begin(meus), std::end(meus), f.Name()) != std::end(meus))
        nomes += (nomes.empty() ? "" : ",") + f.Name();
    EXPECT_EQ(nomes, c.grupos);
  }
}

}  // namespace
}  // namespace zelt
