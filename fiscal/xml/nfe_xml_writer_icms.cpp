// fiscal/xml/nfe_xml_writer_icms.cpp
// The tax container of an item (imposto: which tax groups an item carries, and in which order)
// and its ICMS group: the one subgroup chosen by the single-phase CST, else by the issuer's
// regime (CRT) from the CST or, under the Simples Nacional, the CSOSN.
// The writer computes no tax and checks no CST against the regime: every value goes out as the
// caller put it into the model, and the authority's schema and rules judge the result. Where the
// shared field rules would put into a subgroup a field that the layout's schema refuses there
// (share fields in ICMS10 and ICMS90, FCP and ST exemption in ICMSPart) or leave out one it
// requires (the own-operation and ST fields of ICMSPart), the schema's form is written; so too
// for fields that an older layout does not have (cBenefRBC, FCP and effective values of
// ICMSST before 4.00, and CST 60 passed on, a plain ICMS60 before 4.00). Nothing
// here raises and nothing is written back into the model; empty mandatory fields and lengths
// out of range are alert lines of the typed-field rule.
#include <optional>
#include <string>

#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

using TC = TZeltTipoCampo;
using CST = TpcnCSTIcms;

// How a field of the ICMS table is typed: text, two decimals, or the layout's rate type.
enum class TipoICMS : std::uint8_t { Texto, De2, Taxa };

struct DefCampoICMS {
  std::string_view tag;
  std::string_view id;
  TipoICMS tipo;
  int min;
  int max;  // for Taxa the layout decides (7 with four decimals, 5 with two)
  std::string_view descricao;
  Currency TICMS::*valor = nullptr;              // decimal fields
  std::string (*texto)(const TICMS&) = nullptr;  // text fields
};

// Every ICMS field with the id, type, length and description it has wherever it is written,
// unless the subgroup says otherwise.
constexpr DefCampoICMS kCamposICMS[] = {
    {"orig", "N11", TipoICMS::Texto, 1, 1, "Origem da mercadoria", nullptr,
     [](const TICMS& c) { return CodigoOrigemMercadoria(c.orig); }},
    {"CST", "N12", TipoICMS::Texto, 2, 2, "Código da situação tributária", nullptr,
     [](const TICMS& c) { return CodigoCSTIcms(c.CST); }},
    {"CSOSN", "N12a", TipoICMS::Texto, 3, 3, "Código de Situação da Operação – Simples Nacional", nullptr,
     [](const TICMS& c) { return CodigoCSOSNIcms(c.CSOSN); }},
    {"modBC", "N13", TipoICMS::Texto, 1, 1, "Modalidade de determinação da BC do ICMS", nullptr,
     [](const TICMS& c) { return CodigoDeterminacaoBaseIcms(c.modBC); }},
    {"pRedBC", "N14", TipoICMS::Taxa, 1, 0, "Percentual da Redução de BC", &TICMS::pRedBC},
    {"cBenefRBC", "N14a", TipoICMS::Texto, 8, 10,
     "Código de Benefício Fiscal na UF aplicado ao item quando houver RBC.", nullptr,
     [](const TICMS& c) { return c.cBenefRBC; }},
    {"vBC", "N15", TipoICMS::De2, 1, 15, "Valor da BC do ICMS", &TICMS::vBC},
    {"pICMS", "N16", TipoICMS::Taxa, 1, 0, "Alíquota do imposto", &TICMS::pICMS},
    {"vICMSOp", "N16a", TipoICMS::De2, 1, 15, "Valor do ICMS", &TICMS::vICMSOp},
    {"pDif", "N16b", TipoICMS::Taxa, 1, 0, "Percentual do diferimento", &TICMS::pDif},
    {"vICMSDif", "N16c", TipoICMS::De2, 1, 15, "Valor do ICMS", &TICMS::vICMSDif},
    {"vICMS", "N17", TipoICMS::De2, 1, 15, "Valor do ICMS", &TICMS::vICMS},
    {"vBCFCP", "N17a", TipoICMS::De2, 1, 15, "Valor da Base de Cálculo do FCP", &TICMS::vBCFCP},
    {"pFCP", "N17b", TipoICMS::Taxa, 1, 0,
     "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::pFCP},
    {"vFCP", "N17c", TipoICMS::De2, 1, 15,
     "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::vFCP},
    {"pFCPDif", "N17d", TipoICMS::Taxa, 1, 0,
     "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::pFCPDif},
    {"vFCPDif", "N17e", TipoICMS::De2, 1, 15,
     "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido", &TICMS::vFCPDif},
    {"vFCPEfet", "N17f", TipoICMS::De2, 1, 15,
     "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", &TICMS::vFCPEfet},
    {"modBCST", "N18", TipoICMS::Texto, 1, 1, "Modalidade de determinação da BC do ICMS ST", nullptr,
     [](const TICMS& c) { return CodigoDeterminacaoBaseIcmsST(c.modBCST); }},
    {"pMVAST", "N19", TipoICMS::Taxa, 1, 0, "Percentual da margem de valor Adicionado do ICMS ST",
     &TICMS::pMVAST},
    {"pRedBCST", "N20", TipoICMS::Taxa, 1, 0, "Percentual da Redução de BC do ICMS ST", &TICMS::pRedBCST},
    {"vBCST", "N21", TipoICMS::De2, 1, 15, "Valor da BC do ICMS ST", &TICMS::vBCST},
    {"pICMSST", "N22", TipoICMS::Taxa, 1, 0, "Alíquota do imposto do ICMS ST", &TICMS::pICMSST},
    {"vICMSST", "N23", TipoICMS::De2, 1, 15, "Valor do ICMS Substituição Tributaria", &TICMS::vICMSST},
    {"vBCFCPST", "N23a", TipoICMS::De2, 1, 15,
     "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPST},
    {"pFCPST", "N23b", TipoICMS::Taxa, 1, 0, "Percentual do FCP retido por Substituição Tributária",
     &TICMS::pFCPST},
    {"vFCPST", "N23d", TipoICMS::De2, 1, 15, "Valor do FCP retido por Substituição Tributária",
     &TICMS::vFCPST},
    {"UFST", "N24", TipoICMS::Texto, 2, 2, "UF para qual é devido o ICMS ST", nullptr,
     [](const TICMS& c) { return c.UFST; }},
    {"pBCOp", "N25", TipoICMS::Taxa, 1, 0, "Percentual da BC operação própria", &TICMS::pBCOp},
    {"vBCSTRet", "N26", TipoICMS::De2, 1, 15, "Valor da BC do ICMS ST Retido", &TICMS::vBCSTRet},
    {"pST", "N26.1", TipoICMS::Taxa, 1, 0, "Alíquota suportada pelo Consumidor Final", &TICMS::pST},
    {"vICMSSubstituto", "N26b", TipoICMS::De2, 1, 15, "Valor do ICMS Substituto", &TICMS::vICMSSubstituto},
    {"vICMSSTRet", "N27", TipoICMS::De2, 1, 15, "Valor do ICMS Substituição Tributaria Retido",
     &TICMS::vICMSSTRet},
    {"vBCFCPSTRet", "N27a", TipoICMS::De2, 1, 15,
     "Valor da Base de Cálculo do FCP por Substituição Tributária", &TICMS::vBCFCPSTRet},
    {"pFCPSTRet", "N27b", TipoICMS::Taxa, 1, 0,
     "Percentual do FCP retido anteriormente por Substituição Tributária", &TICMS::pFCPSTRet},
    {"vFCPSTRet", "N27d", TipoICMS::De2, 1, 15, "Valor do FCP retido por Substituição Tributária",
     &TICMS::vFCPSTRet},
    {"vICMSDeson", "N27a", TipoICMS::De2, 1, 15, "Valor do ICMS Desoneração", &TICMS::vICMSDeson},
    {"motDesICMS", "N28", TipoICMS::Texto, 1, 2, "Motivo da desoneração do ICMS", nullptr,
     [](const TICMS& c) { return CodigoMotivoDesoneracaoICMS(c.motDesICMS); }},
    {"indDeduzDeson", "N28b", TipoICMS::Texto, 1, 1, "", nullptr,
     [](const TICMS& c) { return CodigoIndicadorEx(c.indDeduzDeson); }},
    {"pCredSN", "N29", TipoICMS::Taxa, 1, 0, "Alíquota aplicável de cálculo do crédito (Simples Nacional).",
     &TICMS::pCredSN},
    {"vCredICMSSN", "N30", TipoICMS::De2, 1, 15,
     "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)",
     &TICMS::vCredICMSSN},
    {"vBCSTDest", "N31", TipoICMS::De2, 1, 15, "BC do ICMS ST da UF de destino", &TICMS::vBCSTDest},
    {"vICMSSTDest", "N32", TipoICMS::De2, 1, 15, "BC do ICMS ST da UF de destino", &TICMS::vICMSSTDest},
    {"vICMSSTDeson", "N33a", TipoICMS::De2, 1, 15, "Valor do ICMS- ST desonerado", &TICMS::vICMSSTDeson},
    {"motDesICMSST", "N33b", TipoICMS::Texto, 1, 2, "Motivo da desoneração do ICMS- ST", nullptr,
     [](const TICMS& c) { return CodigoMotivoDesoneracaoICMS(c.motDesICMSST); }},
    {"pRedBCEfet", "N34", TipoICMS::Taxa, 1, 0, "Percentual de redução da base de cálculo efetiva",
     &TICMS::pRedBCEfet},
    {"vBCEfet", "N35", TipoICMS::De2, 1, 15, "Valor da base de cálculo efetiva", &TICMS::vBCEfet},
    {"pICMSEfet", "N36", TipoICMS::Taxa, 1, 0, "Alíquota do ICMS efetiva", &TICMS::pICMSEfet},
    {"vICMSEfet", "N37", TipoICMS::De2, 1, 15, "Valor do ICMS efetivo", &TICMS::vICMSEfet},
};

const DefCampoICMS& DefinicaoICMS(std::string_view tag) {
  for (const DefCampoICMS& d : kCamposICMS)
    if (d.tag == tag) return d;
  throw EZeltException("Campo de ICMS desconhecido: " + std::string(tag));  // a slip in this file
}

// What a subgroup changes in a field of the table above; an empty member keeps the table's.
struct Ajuste {
  std::string_view id = {};
  std::optional<TC> tipo = std::nullopt;
  int max = -1;
  std::string_view descricao = {};
};

// The name of the ICMS subgroup after "ICMS" for a CST; empty when no subgroup serves the CST.
std::string_view SufixoGrupoICMS(CST cst, double versao) {
  switch (cst) {
    case CST::cst00: return "00";
    case CST::cst10: return "10";
    case CST::cst20: return "20";
    case CST::cst30: return "30";
    case CST::cst40:
    case CST::cst41:
    case CST::cst50: return "40";
    case CST::cst51: return "51";
    case CST::cst60: return "60";
    case CST::cst70: return "70";
    case CST::cst80: return "80";
    case CST::cst81: return "81";
    case CST::cst90: return "90";
    case CST::cstPart10:
    case CST::cstPart90: return "Part";
    case CST::cstRep41: return "ST";
    case CST::cstRep60: return versao >= 4.00 ? "ST" : "60";
    case CST::cst02: return "02";
    case CST::cst15: return "15";
    case CST::cst53: return "53";
    case CST::cst61: return "61";
    default: return "";
  }
}

bool Monofasico(CST cst) {
  return cst == CST::cst02 || cst == CST::cst15 || cst == CST::cst53 || cst == CST::cst61;
}

bool ForcarPorAmbiente(TForcarGeracaoTag opcao, TpcnTipoAmbiente tpAmb) {
  switch (opcao) {
    case TForcarGeracaoTag::fgtSempre: return true;
    case TForcarGeracaoTag::fgtSomenteProducao: return tpAmb == TpcnTipoAmbiente::taProducao;
    case TForcarGeracaoTag::fgtSomenteHomologacao: return tpAmb == TpcnTipoAmbiente::taHomologacao;
    default: return false;
  }
}

// Rejection 938: the retained-ST block (and vICMSSubstituto, pST) even at zero.
bool ForcarTagRejeicao938(const TNFeXmlWriterOptions& o, const TNFe& nfe) {
  return ForcarPorAmbiente(o.ForcarGerarTagRejeicao938, nfe.Ide.tpAmb);
}

// Rejection 906: the effective-value block even at zero, only in sales to a final consumer.
bool ForcarTagRejeicao906(const TNFeXmlWriterOptions& o, const TNFe& nfe) {
  return nfe.Ide.indFinal == TpcnConsumidorFinal::cfConsumidorFinal &&
         ForcarPorAmbiente(o.ForcarGerarTagRejeicao906, nfe.Ide.tpAmb);
}

// Writes the fields of one ICMS subgroup into its element.
class TEscritaICMS {
 public:
  TEscritaICMS(TNFeXmlWriter& w, TZeltXmlNode grupo, const TICMS& icms, TC taxa, double versao,
               int cUF, bool forcar938, bool forcar906)
      : W(w), G(grupo), C(icms), FTaxa(taxa), FVersao(versao), FcUF(cUF), F938(forcar938),
        F906(forcar906) {}

  void Campo(std::string_view tag, int occ, const Ajuste& a = {}) {
    const DefCampoICMS& d = DefinicaoICMS(tag);
    TC tipo = TC::tcStr;
    int max = d.max;
    switch (d.tipo) {
      case TipoICMS::Texto: tipo = TC::tcStr; break;
      case TipoICMS::De2: tipo = TC::tcDe2; break;
      case TipoICMS::Taxa:
        tipo = FTaxa;
        max = FTaxa == TC::tcDe4 ? 7 : 5;
        break;
    }
    if (a.tipo) tipo = *a.tipo;
    if (a.max >= 0) max = a.max;
    const std::string_view id = a.id.empty() ? d.id : a.id;
    const std::string_view descricao = a.descricao.empty() ? d.descricao : a.descricao;
    TValorCampo valor;
    if (d.valor) valor = C.*(d.valor);
    else valor = d.texto(C);
    G.AppendChild(W.NovoCampo(tipo, id, tag, d.min, max, occ, valor, descricao));
  }

  // Single-phase fields, which have a fixed type and no row in the shared table.
  void Fixo(TC tipo, std::string_view id, std::string_view tag, int max, int occ, Currency valor,
            std::string_view descricao) {
    G.AppendChild(W.NovoCampo(tipo, id, tag, 1, max, occ, valor, descricao));
  }

  bool De(double limite) const { return FVersao >= limite; }
  int Occ938() const { return F938 ? 1 : 0; }

  void BlocoFCP(int occ = 1, std::string_view idBase = {}, std::string_view idPerc = {},
                std::string_view idValor = {}) {
    if (!De(4.00) || !(Positivo(C.vBCFCP) || Positivo(C.pFCP) || Positivo(C.vFCP))) return;
    Campo("vBCFCP", occ, {.id = idBase});
    Campo("pFCP", occ, {.id = idPerc});
    Campo("vFCP", occ, {.id = idValor});
  }

  void BlocoST(bool mvaDuasCasas = false) {
    Campo("modBCST", 1);
    if (mvaDuasCasas) Campo("pMVAST", 0, {.tipo = TC::tcDe2, .max = 5});
    else Campo("pMVAST", 0);
    Campo("pRedBCST", 0);
    Campo("vBCST", 1);
    Campo("pICMSST", 1);
    Campo("vICMSST", 1);
  }

  void BlocoFCPST(int occ = 1) {
    if (!De(4.00) || !(Positivo(C.vBCFCPST) || Positivo(C.pFCPST) || Positivo(C.vFCPST))) return;
    Campo("vBCFCPST", occ);
    Campo("pFCPST", occ);
    Campo("vFCPST", occ);
  }

  void BlocoDeson(double aPartirDe = 3.10) {
    if (!De(aPartirDe) || !Positivo(C.vICMSDeson)) return;
    Campo("vICMSDeson", 1);
    Campo("motDesICMS", 1);
    if (De(4.00)) Campo("indDeduzDeson", 0);
  }

  void BlocoDesonST() {
    if (!De(4.00) || !Positivo(C.vICMSSTDeson)) return;
    Campo("vICMSSTDeson", 1);
    Campo("motDesICMSST", 1);
  }

  void BlocoRetido() {
    if (!(Positivo(C.vBCSTRet) || Positivo(C.pST) || Positivo(C.vICMSSubstituto) ||
          Positivo(C.vICMSSTRet) || F938))
      return;
    Campo("vBCSTRet", 1);
    if (De(4.00)) {
      Campo("pST", 1);
      Campo("vICMSSubstituto", Occ938());
    }
    Campo("vICMSSTRet", 1);
  }

  void BlocoFCPSTRet(std::string_view idBase = {}) {
    if (!De(4.00) || !(Positivo(C.vBCFCPSTRet) || Positivo(C.pFCPSTRet) || Positivo(C.vFCPSTRet))) return;
    Campo("vBCFCPSTRet", 1, {.id = idBase});
    Campo("pFCPSTRet", 1);
    Campo("vFCPSTRet", 1);
  }

  void BlocoEfet() {
    if (!(Positivo(C.pRedBCEfet) || Positivo(C.vBCEfet) || Positivo(C.pICMSEfet) ||
          Positivo(C.vICMSEfet) || F906))
      return;
    Campo("pRedBCEfet", 1);
    Campo("vBCEfet", 1);
    Campo("pICMSEfet", 1);
    Campo("vICMSEfet", 1);
  }

  void BlocoCredSN() {
    Campo("pCredSN", 1);
    Campo("vCredICMSSN", 1);
  }

  // ---- the CST subgroups (normal regime and Simples Nacional over its revenue limit) -------

  void GrupoCST() {
    Campo("orig", 1);
    Campo("CST", 1);
    switch (C.CST) {
      case CST::cst00: ICMS00(); break;
      case CST::cst10: ICMS10(); break;
      case CST::cstPart10:
      case CST::cstPart90: ICMSPart(); break;
      case CST::cst20: ICMS20(); break;
      case CST::cst30:
        BlocoST();
        BlocoFCPST();
        BlocoDeson();
        break;
      case CST::cst40:
      case CST::cst41:
      case CST::cst50: ICMS40(); break;
      case CST::cst51: ICMS51(); break;
      case CST::cst60: ICMS60(); break;
      case CST::cst70: ICMS70(); break;
      case CST::cst90: ICMS90(); break;
      case CST::cstRep41: ICMSST(); break;
      // Before 4.00 the layout knows no ST passed on under CST 60: it is a plain ICMS60 (and
      // reads back as one).
      case CST::cstRep60:
        if (De(4.00)) ICMSST();
        else ICMS60();
        break;
      default: break;  // orig and CST only
    }
  }

  void ICMS00() {
    Campo("modBC", 1);
    Campo("vBC", 1);
    Campo("pICMS", 1);
    Campo("vICMS", 1);
    if (De(4.00) && (Positivo(C.pFCP) || Positivo(C.vFCP))) {
      Campo("pFCP", 1);
      Campo("vFCP", 1);
    }
  }

  // ICMS10 carries neither the base reduction nor the share fields: the layout's schema refuses
  // them there, so a model that holds them writes them only under ICMSPart.
  void ICMS10() {
    Campo("modBC", 1);
    Campo("vBC", 1);
    Campo("pICMS", 1);
    Campo("vICMS", 1);
    BlocoFCP();
    BlocoST();
    BlocoFCPST();
    BlocoDesonST();
  }

  // ICMSPart (the share between states of origin and destination) with CST 10 or 90. The
  // schema makes the own-operation and ST fields mandatory here and has no FCP or exemption
  // fields, whatever the model holds.
  void ICMSPart() {
    const bool cst10 = C.CST == CST::cstPart10;
    Campo("modBC", 1);
    Campo("vBC", 1);
    if (cst10) Campo("pRedBC", 0, {.tipo = TC::tcDe2, .max = 5});
    else Campo("pRedBC", 0);
    Campo("pICMS", 1);
    Campo("vICMS", 1);
    BlocoST(!cst10);
    BlocoFCPST();
    Campo("pBCOp", 1);
    Campo("UFST", 1);
  }

  void ICMS20() {
    Campo("modBC", 1);
    Campo("pRedBC", 1);
    Campo("vBC", 1);
    Campo("pICMS", 1);
    Campo("vICMS", 1);
    BlocoFCP();
    BlocoDeson();
  }

  void ICMS40() {
    if (!De(3.10)) {
      Campo("vICMS", 0);
      if (Positivo(C.vICMS)) Campo("motDesICMS", 0, {.max = 1});
    } else if (Positivo(C.vICMSDeson)) {
      Campo("vICMSDeson", 1, {.id = "N13a"});
      Campo("motDesICMS", 1, {.id = "N13b"});
      if (De(4.00)) Campo("indDeduzDeson", 0, {.id = "N13c"});
    }
  }

  void ICMS51() {
    // Rio de Janeiro and Paraná want the deferral fields even at zero.
    const int f = (FcUF == 33 || FcUF == 41) ? 1 : 0;
    if (C.modBC != TpcnDeterminacaoBaseIcms::dbiNenhum) Campo("modBC", f);
    Campo("pRedBC", f);
    if (De(4.00)) Campo("cBenefRBC", 0);
    Campo("vBC", f);
    Campo("pICMS", f);
    Campo("vICMSOp", f);
    Campo("pDif", f);
    Campo("vICMSDif", f);
    Campo("vICMS", f);
    BlocoFCP();
    if (De(4.00) && (Positivo(C.pFCPDif) || Positivo(C.vFCPDif) || Positivo(C.vFCPEfet))) {
      Campo("pFCPDif", 1);
      Campo("vFCPDif", 1);
      Campo("vFCPEfet", 0);
    }
  }

  void ICMS60() {
    if (!De(2.00)) {
      Campo("vBCST", 1);
      Campo("vICMSST", 1);
      return;
    }
    BlocoRetido();
    BlocoFCPSTRet("N23a");
    if (De(4.00)) BlocoEfet();
  }

  void ICMS70() {
    Campo("modBC", 1);
    Campo("pRedBC", 1);
    Campo("vBC", 1);
    Campo("pICMS", 1);
    Campo("vICMS", 1);
    BlocoFCP(1, "N23a", "N23b", "N23d");
    BlocoST();
    BlocoFCPST();
    BlocoDeson(3.00);
    BlocoDesonST();
  }

  void ICMS90() {
    if (Positivo(C.vBC) || Positivo(C.vICMS)) {
      Campo("modBC", 1);
      Campo("vBC", 1);
      Campo("pRedBC", 0);
      Campo("pICMS", 1);
      Campo("vICMS", 1);
    }
    BlocoFCP(0);
    if (Positivo(C.vBCST) || Positivo(C.vICMSST) || Positivo(C.pICMSST)) BlocoST(true);
    BlocoFCPST(0);
    BlocoDeson();
    BlocoDesonST();  // no share fields: ICMS90's schema has none (they belong to ICMSPart)
  }

  // ICMSST: ST retained earlier, passed on to another state. FCP and effective values exist
  // only from 4.00.
  void ICMSST() {
    Campo("vBCSTRet", 1, {.descricao = "BC do ICMS ST retido"});
    if (De(4.00)) {
      Campo("pST", Occ938(), {.id = "N26a"});
      Campo("vICMSSubstituto", Occ938());
    }
    Campo("vICMSSTRet", 1);
    if (De(4.00) && (Positivo(C.vBCFCPSTRet) || Positivo(C.pFCPSTRet) || Positivo(C.vFCPSTRet))) {
      Campo("vBCFCPSTRet", 0, {.descricao = "Valor da Base de Cálculo do FCP"});
      Campo("pFCPSTRet", 0, {.descricao = "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"});
      Campo("vFCPSTRet", 0,
            {.id = "N27c", .descricao = "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"});
    }
    Campo("vBCSTDest", 1);
    Campo("vICMSSTDest", 1);
    if (De(4.00)) BlocoEfet();
  }

  // ---- the Simples Nacional subgroups ------------------------------------------------------

  void GrupoSN() {
    using SN = TpcnCSOSNIcms;
    const SN csosn = C.CSOSN;
    const bool origOpcional = csosn == SN::csosn102 || csosn == SN::csosn103 || csosn == SN::csosn300 ||
                              csosn == SN::csosn400 || csosn == SN::csosn900;
    Campo("orig", origOpcional ? 0 : 1);
    Campo("CSOSN", 1);
    switch (csosn) {
      case SN::csosn101: BlocoCredSN(); break;
      case SN::csosn201:
        BlocoST();
        BlocoFCPST();
        BlocoCredSN();
        break;
      case SN::csosn202:
      case SN::csosn203:
        BlocoST();
        BlocoFCPST();
        break;
      case SN::csosn500:
        BlocoRetido();
        if (De(4.00)) {
          BlocoFCPSTRet();
          BlocoEfet();
        }
        break;
      case SN::csosn900:
        if (Positivo(C.vBC) || Positivo(C.vICMS)) {
          Campo("modBC", 1);
          Campo("vBC", 1);
          Campo("pRedBC", 0);
          Campo("pICMS", 1);
          Campo("vICMS", 1);
        }
        if (Positivo(C.vBCST) || Positivo(C.vICMSST)) BlocoST();
        BlocoFCPST();
        if (Positivo(C.pCredSN)) BlocoCredSN();
        break;
      default: break;  // 102, 103, 300, 400 and none: orig and CSOSN only
    }
  }

  // ---- the single-phase subgroups (fuels), whatever the regime ------------------------------

  void GrupoMonofasico() {
    Campo("orig", 1);
    Campo("CST", 1);
    constexpr std::string_view kQuantidade = "Quantidade tributada";
    constexpr std::string_view kAdRem = "Alíquota ad rem do imposto";
    constexpr std::string_view kProprio = "Valor do ICMS próprio";
    switch (C.CST) {
      case CST::cst02:
      case CST::cst15:
        Fixo(TC::tcDe4, "N15", "qBCMono", 15, 1, C.qBCMono, kQuantidade);
        Fixo(TC::tcDe4, "N15", "adRemICMS", 5, 1, C.adRemICMS, kAdRem);
        Fixo(TC::tcDe2, "N17", "vICMSMono", 15, 1, C.vICMSMono, kProprio);
        if (C.CST == CST::cst02) break;
        Fixo(TC::tcDe4, "N15", "qBCMonoReten", 15, 1, C.qBCMonoReten, "Quantidade tributada sujeita a retenção");
        Fixo(TC::tcDe4, "N15", "adRemICMSReten", 5, 1, C.adRemICMSReten, "Alíquota ad rem do imposto com retenção");
        Fixo(TC::tcDe2, "N17", "vICMSMonoReten", 15, 1, C.vICMSMonoReten, "Valor do ICMS com retenção");
        if (!C.qBCMono.IsZero()) {
          Fixo(TC::tcDe2, "N15", "pRedAdRem", 5, 1, C.pRedAdRem,
               "Percentual de redução do valor da alíquota adrem do ICMS");
          G.AppendChild(W.NovoCampo(TC::tcStr, "N33b", "motRedAdRem", 1, 1, 1, CodigoMotRedAdRem(C.motRedAdRem),
                                    "Motivo da redução do adrem"));
        }
        break;
      case CST::cst53:
        Fixo(TC::tcDe4, "N15", "qBCMono", 15, 1, C.qBCMono, kQuantidade);
        Fixo(TC::tcDe4, "N15", "adRemICMS", 5, 0, C.adRemICMS, kAdRem);
        Fixo(TC::tcDe2, "N15", "vICMSMonoOp", 15, 0, C.vICMSMonoOp, "Valor do ICMS da operação");
        Fixo(TC::tcDe4, "N15", "pDif", 5, 0, C.pDif, "Percentual do diferimento");
        Fixo(TC::tcDe2, "N43", "vICMSMonoDif", 15, 0, C.vICMSMonoDif, "Valor do ICMS diferido");
        Fixo(TC::tcDe2, "N39", "vICMSMono", 15, 0, C.vICMSMono, kProprio);
        break;
      case CST::cst61:
        Fixo(TC::tcDe4, "N15", "qBCMonoRet", 15, 1, C.qBCMonoRet, "Quantidade tributada retida anteriormente");
        Fixo(TC::tcDe4, "N15", "adRemICMSRet", 5, 1, C.adRemICMSRet,
             "Alíquota ad rem do imposto retido anteriormente");
        Fixo(TC::tcDe2, "N17", "vICMSMonoRet", 15, 1, C.vICMSMonoRet, "Valor do ICMS retido anteriormente");
        break;
      default: break;
    }
  }

 private:
  TNFeXmlWriter& W;
  TZeltXmlNode G;
  const TICMS& C;
  TC FTaxa;
  double FVersao;
  int FcUF;
  bool F938;
  bool F906;
};

}  // namespace

TZeltXmlNodePtr TNFeXmlWriter::GerarImposto(int i) {
  const TImposto& imp = FNFe.Det[static_cast<std::size_t>(i)].Imposto;
  const double versao = FNFe.infNFe.Versao;
  auto imposto = NovoElemento("imposto");
  imposto->AppendChild(NovoCampo(TC::tcDe2, "M02", "vTotTrib", 1, 15, 0, imp.vTotTrib,
                                 "Valor Aproximado Total de Tributos"));

  // Credit and debit notes carry only the tax-reform groups.
  const TpcnFinalidadeNFe fin = FNFe.Ide.finNFe;
  if (fin != TpcnFinalidadeNFe::fnCredito && fin != TpcnFinalidadeNFe::fnDebito) {
    const bool servico = imp.ISSQN.cSitTrib != TpcnISSQNcSitTrib::ISSQNcSitTribVazio ||
                         (versao > 3.00 && !Trim(imp.ISSQN.cListServ).empty());
    if (servico) {
      if (versao >= 3.00) imposto->AppendChild(GerarIPI(i));
      imposto->AppendChild(GerarISSQN(i));
    } else {
      imposto->AppendChild(GerarICMS(i));
      imposto->AppendChild(GerarIPI(i));
      imposto->AppendChild(GerarII(i));
    }
    imposto->AppendChild(GerarPIS(i));
    imposto->AppendChild(GerarPISST(i));
    imposto->AppendChild(GerarCOFINS(i));
    imposto->AppendChild(GerarCOFINSST(i));
    if (Positivo(imp.ICMSUFDest.pICMSInterPart)) imposto->AppendChild(GerarICMSUFDest(i));
  }

  if (imp.ISel.vBCIS > 0) imposto->AppendChild(GerarIS(imp.ISel));
  imposto->AppendChild(GerarIBSCBS(imp.IBSCBS));
  return imposto;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarICMS(int i) {
  const TICMS& icms = FNFe.Det[static_cast<std::size_t>(i)].Imposto.ICMS;
  const double versao = FNFe.infNFe.Versao;
  auto elemento = NovoElemento("ICMS");

  auto subgrupo = [&](std::string nome) {
    return elemento->AppendChild(NovoElemento(nome));
  };
  const bool forcar938 = ForcarTagRejeicao938(Opcoes(), FNFe);
  const bool forcar906 = ForcarTagRejeicao906(Opcoes(), FNFe);
  auto escrita = [&](TZeltXmlNode grupo) {
    return TEscritaICMS(*this, grupo, icms, FormatoValor4ou2, versao, FNFe.Ide.cUF, forcar938, forcar906);
  };

  if (Monofasico(icms.CST)) {
    escrita(subgrupo("ICMS" + std::string(SufixoGrupoICMS(icms.CST, versao)))).GrupoMonofasico();
    return elemento;
  }
  switch (FNFe.Emit.CRT) {
    case TpcnCRT::crtSimplesNacional:
    case TpcnCRT::crtMEI:
      escrita(subgrupo("ICMSSN" + GrupoICMSSNDoCSOSN(icms.CSOSN))).GrupoSN();
      break;
    case TpcnCRT::crtSimplesExcessoReceita:
    case TpcnCRT::crtRegimeNormal:
      escrita(subgrupo("ICMS" + std::string(SufixoGrupoICMS(icms.CST, versao)))).GrupoCST();
      break;
    default: break;  // a regime the layout does not know: ICMS without subgroup
  }
  return elemento;
}

}  // namespace zelt
