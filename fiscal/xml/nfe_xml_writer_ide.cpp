// fiscal/xml/nfe_xml_writer_ide.cpp
// The identification group ide of the NF-e writer with its referenced documents NFref (NF-e
// or signed NF-e key, paper invoice, rural producer's invoice, CT-e key, fiscal-printer coupon).
// Layout switches: before 3.00 plain dates (dEmi, dSaiEnt, hSaiEnt) and NFref right after
// cMunFG; from 3.00 date-times with the emitter state's UTC offset and NFref after xJust; from
// 4.00 no indPag and the debit/credit note types.
// Reads the model only. Every failed check is one alert line; nothing raises.
#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

// Each description here is used more than once. Where a field has its own content check, the same
// text goes to NovoCampo and to RegistrarAlerta, so both kinds of alert name the field alike.
constexpr std::string_view kDescrCodigoUF = "Código IBGE da UF";
constexpr std::string_view kDescrMunicipioFG = "Código do Município FG";
constexpr std::string_view kDescrMunicipioIBS =
    "Código do Município de consumo, fato gerador do IBS / CBS";
constexpr std::string_view kDescrChaveNFe = "Chave de acesso das NF-e referenciadas";
constexpr std::string_view kDescrChaveCTe = "Chave de acesso do CT-e referenciado";
constexpr std::string_view kDescrAnoMes = "Ano e Mês";
constexpr std::string_view kDescrModelo = "Modelo do Documento Fiscal";
constexpr std::string_view kDescrSerie = "Série do Documento Fiscal";
constexpr std::string_view kDescrNumero = "Numero do Documento Fiscal";
constexpr std::string_view kDescrContingencia = "Data e Hora da entrada em contingência";

}  // namespace

// Children are appended in the order of the layout, which its schema fixes as a sequence, so a
// moved line changes whether the note validates. Content checks come after the field they judge: a
// wrong value is still written and only adds an alert.
TZeltXmlNodePtr TNFeXmlWriter::GerarIde() {
  const TIde& ide = FNFe.Ide;
  // The limits compared below, 3.00 and 4.00, are exact as doubles, so those versions themselves
  // take the newer branch. Layout 3.10 gets the date-times with offset but also still indPag.
  const double versao = FNFe.infNFe.Versao;
  auto no = NovoElemento("ide");

  no->AppendChild(NovoCampo(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, kDescrCodigoUF));
  // The field rule judges only type and length, and any two-digit number fits that. Whether the
  // number is a state code needs this second test.
  if (!ConferirCodigoUF(ide.cUF)) RegistrarAlerta("B02", "cUF", kDescrCodigoUF, kConteudoInvalido);
  // The integer rule pads up to the minimum length: with a minimum of 8, a cNF of 123 goes out as
  // 00000123. The series and nNF below have a minimum of 1 and get no leading zeros.
  no->AppendChild(NovoCampo(tcInt, "B03", "cNF", 8, 8, 1, ide.cNF, "Código do Documento Fiscal"));
  no->AppendChild(NovoCampo(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp,
                            "Descrição da Natureza da Operação"));
  if (versao < 4.00)
    no->AppendChild(NovoCampo(tcStr, "B05", "indPag", 1, 1, 1, TextoIndicadorPagamento(ide.indPag),
                              "Indicador da forma de pagamento"));
  no->AppendChild(NovoCampo(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, kDescrModelo));
  no->AppendChild(NovoCampo(tcInt, "B07", "serie", 1, 3, 1, ide.serie, kDescrSerie));
  no->AppendChild(NovoCampo(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, kDescrNumero));

  if (versao >= 3.00) {
    // The value arrives as finished text, hence the string type and the fixed length: 19
    // characters for YYYY-MM-DDThh:mm:ss plus 6 for an offset such as -03:00 make 25.
    no->AppendChild(NovoCampo(tcStr, "B09", "dhEmi", 25, 25, 1,
                              DataHoraComOffsetDoEmitente(ide.dEmi), "Data de emissão"));
    // A value of 0 is the unset date. It has to be caught here because the formatter would turn it
    // into text, and the optional occurrence drops only an empty value. Models other than 55 do
    // not get the field even when the date is set.
    if (ide.modelo == 55 && ide.dSaiEnt.Value() != 0)
      no->AppendChild(NovoCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0,
                                DataHoraComOffsetDoEmitente(ide.dSaiEnt),
                                "Data de saída ou entrada da mercadoria/produto"));
  } else {
    // These two go in as dates, not as prepared text, and the date type formats them to 10
    // characters without time or offset.
    no->AppendChild(NovoCampo(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão"));
    no->AppendChild(NovoCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt,
                              "Data de saída ou entrada da mercadoria/produto"));
    // The exit time means nothing without its day, so it is written only when dSaiEnt is set,
    // whatever hSaiEnt holds.
    if (ide.dSaiEnt.Value() > 0)
      no->AppendChild(NovoCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
                                "Hora de saída ou entrada da mercadoria/produto"));
  }

  no->AppendChild(NovoCampo(tcStr, "B11", "tpNF", 1, 1, 1, CodigoTipoNFe(ide.tpNF),
                            "Tipo do Documento Fiscal"));
  if (versao >= 3.00)
    no->AppendChild(NovoCampo(tcStr, "B11a", "idDest", 1, 1, 1, CodigoDestinoOperacao(ide.idDest),
                              "Destino da Operação"));
  no->AppendChild(NovoCampo(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, kDescrMunicipioFG));
  if (!ConferirCodigoMunicipio(ide.cMunFG))
    RegistrarAlerta("B12", "cMunFG", kDescrMunicipioFG, kConteudoInvalido);
  // Zero stands for a municipality not given. The guard covers the check too, so a note without
  // this field gets neither the element nor an alert about it.
  if (ide.cMunFGIBS > 0) {
    no->AppendChild(NovoCampo(tcInt, "B12a", "cMunFGIBS", 7, 7, 0, ide.cMunFGIBS, kDescrMunicipioIBS));
    if (!ConferirCodigoMunicipio(ide.cMunFGIBS))
      RegistrarAlerta("B12", "cMunFGIBS", kDescrMunicipioIBS, kConteudoInvalido);
  }

  // This condition and the one near the end exclude each other. GerarNFref therefore runs once per
  // note, and its alert about too many references cannot be doubled.
  if (versao < 3.00) no->AppendChildren(GerarNFref());

  no->AppendChild(NovoCampo(tcStr, "B21", "tpImp", 1, 1, 1, CodigoTipoImpressao(ide.tpImp),
                            "Formato de Impressão do Documento Auxiliar"));
  no->AppendChild(NovoCampo(tcStr, "B22", "tpEmis", 1, 1, 1, CodigoTipoEmissao(ide.tpEmis),
                            "Tipo de Emissão"));
  // The check digit is copied, not computed: the caller must have set it from the access key
  // before the group is written.
  no->AppendChild(NovoCampo(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador"));
  no->AppendChild(NovoCampo(tcStr, "B24", "tpAmb", 1, 1, 1, CodigoTipoAmbiente(ide.tpAmb),
                            "Identificação do Ambiente"));
  no->AppendChild(NovoCampo(tcStr, "B25", "finNFe", 1, 1, 1, CodigoFinalidadeNFe(ide.finNFe),
                            "Finalidade de emissão da NFe"));
  // The note type belongs to the purpose: finNFe holds one value, so at most one of the two fields
  // appears, and a type left in the model under another purpose is ignored.
  if (versao >= 4.00) {
    if (ide.finNFe == TpcnFinalidadeNFe::fnDebito)
      no->AppendChild(NovoCampo(tcStr, "B25a", "tpNFDebito", 2, 2, 0, TextoTpNFDebito(ide.tpNFDebito),
                                "Tipo de Nota de Débito"));
    if (ide.finNFe == TpcnFinalidadeNFe::fnCredito)
      no->AppendChild(NovoCampo(tcStr, "B25b", "tpNFCredito", 2, 2, 0,
                                TextoTpNFCredito(ide.tpNFCredito), "Tipo de Nota de Crédito"));
  }
  if (versao >= 3.00) {
    no->AppendChild(NovoCampo(tcStr, "B25a", "indFinal", 1, 1, 1, CodigoConsumidorFinal(ide.indFinal),
                              "Indicador de Operação com Consumidor Final"));
    no->AppendChild(NovoCampo(tcStr, "B25b", "indPres", 1, 1, 1, CodigoPresencaComprador(ide.indPres),
                              "Indicador de Presença do Consumidor Final"));
  }
  if (versao >= 4.00)
    no->AppendChild(NovoCampo(tcStr, "B25b", "indIntermed", 1, 1, 0, CodigoIndIntermed(ide.indIntermed),
                              "Indicador de Intermediador/marketplace"));
  no->AppendChild(NovoCampo(tcStr, "B26", "procEmi", 1, 1, 1, CodigoProcessoEmissao(ide.procEmi),
                            "Processo de emissão do DF-e"));
  no->AppendChild(NovoCampo(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc,
                            "Versão do processo de emissão"));

  // The contingency pair goes together: a justification without a date writes the unset
  // date, a date without a justification an empty xJust (which the rule reports).
  if (ide.dhCont.Value() > 0 || !Trim(ide.xJust).empty()) {
    // With the offset the text has 25 characters; the older form is the same local date and time
    // without it, 19 characters, so the length limits must change together with the formatter.
    if (versao >= 3.00)
      no->AppendChild(NovoCampo(tcStr, "B28", "dhCont", 25, 25, 1,
                                DataHoraComOffsetDoEmitente(ide.dhCont), kDescrContingencia));
    else
      no->AppendChild(NovoCampo(tcStr, "B28", "dhCont", 19, 19, 1, ide.dhCont.ToIsoDateTime(),
                                kDescrContingencia));
    // A justification made only of blanks does not count in the test above, so without a date it
    // writes neither field of the pair.
    no->AppendChild(NovoCampo(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust,
                              "Justificativa da entrada em contingência"));
  }

  if (versao >= 3.00) no->AppendChildren(GerarNFref());
  no->AppendChild(GerarGCompraGov());
  no->AppendChild(GerarGPagAntecipado());
  return no;
}

// NFref repeats directly under ide with no enclosing list element, so the nodes are returned as a
// vector for the caller to append. An empty list gives an empty vector and writes nothing.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarNFref() {
  const TNFrefCollection& lista = FNFe.Ide.NFref;
  std::vector<TZeltXmlNodePtr> nos;
  nos.reserve(static_cast<std::size_t>(lista.Count()));
  for (int i = 0; i < lista.Count(); ++i) {
    const TNFrefCollectionItem& ref = lista[i];
    auto no = NovoElemento("NFref");
    // Each kind of reference is recognised by one key field: a nonblank key, an invoice number
    // above zero or a nonblank coupon number. Other fields filled without it are not written. The
    // tests do not exclude each other, while the layout allows one reference per NFref, so the
    // caller must use a separate item for each document.
    if (!Trim(ref.refNFe).empty() || !Trim(ref.refNFeSig).empty()) no->AppendChild(GerarRefNFe(i));
    if (ref.RefNF.nNF > 0) no->AppendChild(GerarRefNF(i));
    if (ref.RefNFP.nNF > 0) no->AppendChild(GerarRefNFP(i));
    if (!Trim(ref.refCTe).empty()) no->AppendChild(GerarRefCTe(i));
    if (!Trim(ref.RefECF.nCOO).empty()) no->AppendChild(GerarRefECF(i));
    nos.push_back(std::move(no));
  }
  // The limit is reported, not enforced: 1000 references give 1000 nodes and one alert.
  if (lista.Count() > 999)
    RegistrarAlerta("B12a", "NFref", "Quantidade de Documento Fiscal",
                    MaximoOcorrencias(999));
  return nos;
}

// The plain key wins when both are filled, and refNFeSig is then not written. GerarNFref calls
// this only if at least one is nonblank, so the fallback has a key to write.
TZeltXmlNodePtr TNFeXmlWriter::GerarRefNFe(int i) {
  const TNFrefCollectionItem& ref = FNFe.Ide.NFref[i];
  if (!Trim(ref.refNFe).empty()) {
    auto no = NovoCampo(TZeltTipoCampo::tcEsp, "B13", "refNFe", 44, 44, 1, CaracteresDaChave(ref.refNFe),
                        kDescrChaveNFe);
    if (!ConferirChaveDeAcesso(ref.refNFe))
      RegistrarAlerta("B13", "refNFe", kDescrChaveNFe, kConteudoInvalido);
    return no;
  }
  return NovoCampo(TZeltTipoCampo::tcEsp, "B13", "refNFeSig", 44, 44, 1, CaracteresDaChave(ref.refNFeSig),
                   kDescrChaveNFe);
}

TZeltXmlNodePtr TNFeXmlWriter::GerarRefNF(int i) {
  const TRefNF& ref = FNFe.Ide.NFref[i].RefNF;
  auto no = NovoElemento("refNF");
  no->AppendChild(NovoCampo(tcInt, "B15", "cUF", 2, 2, 1, ref.cUF, kDescrCodigoUF));
  if (!ConferirCodigoUF(ref.cUF)) RegistrarAlerta("B15", "cUF", kDescrCodigoUF, kConteudoInvalido);
  // Year and month take two digits each. A text such as 2413 has the right length although there
  // is no month 13, so the content is judged by a check of its own.
  no->AppendChild(NovoCampo(tcEsp, "B16", "AAMM", 4, 4, 1, ref.AAMM, kDescrAnoMes));
  if (!ConferirAnoMes(ref.AAMM)) RegistrarAlerta("B16", "AAMM", kDescrAnoMes, "Periodo inválido");
  no->AppendChild(NoCNPJ("B17", ref.CNPJ, 1058, true));
  no->AppendChild(NovoCampo(tcInt, "B18", "mod", 2, 2, 1, ref.modelo, kDescrModelo));
  if (!ConferirModeloReferenciado(ref.modelo, FNFe.infNFe.Versao))
    RegistrarAlerta("B18", "mod", kDescrModelo, "Modelo de documento inválido");
  no->AppendChild(NovoCampo(tcInt, "B19", "serie", 1, 3, 1, ref.serie, kDescrSerie));
  no->AppendChild(NovoCampo(tcInt, "B20", "nNF", 1, 9, 1, ref.nNF, kDescrNumero));
  return no;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarRefNFP(int i) {
  const TRefNFP& ref = FNFe.Ide.NFref[i].RefNFP;
  auto no = NovoElemento("refNFP");
  no->AppendChild(NovoCampo(tcInt, "B20b", "cUF", 2, 2, 1, ref.cUF, kDescrCodigoUF));
  if (!ConferirCodigoUF(ref.cUF)) RegistrarAlerta("B20b", "cUF", kDescrCodigoUF, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, ref.AAMM, kDescrAnoMes));
  if (!ConferirAnoMes(ref.AAMM)) RegistrarAlerta("B20c", "AAMM", kDescrAnoMes, "Periodo inválido");
  // A rural producer may be a company or a person, so one number is passed with two field ids,
  // B20d and B20e, whereas refNF takes a CNPJ only.
  no->AppendChild(NoCNPJouCPF("B20d", "B20e", ref.CNPJCPF, 1, true));
  // A state registration may begin with zeros, so it is handled as text and not as a number.
  no->AppendChild(NovoCampo(tcStr, "B20f", "IE", 1, 14, 1, ref.IE, "Inscrição Estadual"));
  no->AppendChild(NovoCampo(tcInt, "B20f", "mod", 2, 2, 1, ref.modelo, kDescrModelo));
  no->AppendChild(NovoCampo(tcInt, "B20g", "serie", 1, 3, 1, ref.serie, kDescrSerie));
  no->AppendChild(NovoCampo(tcInt, "B20h", "nNF", 1, 9, 1, ref.nNF, kDescrNumero));
  return no;
}

// Called for a nonblank key. The key must have exactly 44 characters, and the separate check reads
// the text as the model holds it, not the result of CaracteresDaChave.
TZeltXmlNodePtr TNFeXmlWriter::GerarRefCTe(int i) {
  const std::string& chave = FNFe.Ide.NFref[i].refCTe;
  auto no = NovoCampo(TZeltTipoCampo::tcEsp, "B20i", "refCTe", 44, 44, 1, CaracteresDaChave(chave),
                      kDescrChaveCTe);
  if (!ConferirChaveDeAcesso(chave)) RegistrarAlerta("B20i", "refCTe", kDescrChaveCTe, kConteudoInvalido);
  return no;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarRefECF(int i) {
  const TRefECF& ref = FNFe.Ide.NFref[i].RefECF;
  auto no = NovoElemento("refECF");
  no->AppendChild(NovoCampo(tcStr, "B20k", "mod", 2, 2, 1, CodigoECFModRef(ref.modelo), kDescrModelo));
  // Numbers kept as text in the model; the integer rule pads them ("5" -> "005").
  no->AppendChild(NovoCampo(tcInt, "B20l", "nECF", 3, 3, 1, ref.nECF,
                            "Número de ordem seqüencial do ECF"));
  // The same padding brings a coupon number of 42 to 000042. This field also decides in GerarNFref
  // whether the coupon reference exists at all.
  no->AppendChild(NovoCampo(tcInt, "B20m", "nCOO", 6, 6, 1, ref.nCOO,
                            "Número do Contador de Ordem de Operação - COO"));
  return no;
}

}  // namespace zelt
