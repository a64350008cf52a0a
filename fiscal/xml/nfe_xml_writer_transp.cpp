// fiscal/xml/nfe_xml_writer_transp.cpp
// The transport group of an NF-e/NFC-e: freight mode, carrier, ICMS withheld on transport,
// vehicle, trailers, wagon and ferry, volumes with their seals. Every document has transp (a
// sale without transport data still says modFrete); the vehicle, trailers, wagon and ferry are
// each written when present, the writer never chooses between them.
// Owns nothing beyond the detached elements it returns. Never raises: wrong state letters, city
// codes, registrations (when the option asks) and too many trailers become alert lines, and
// the elements are written all the same.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

// Builds the transp element from FNFe.Transp, the group shared by these methods. GerarTransp fixes
// the order of the children and calls one builder for each part, so moving a line there changes
// the element order in the XML. Builders of single optional groups first test their own data and
// return an empty pointer when it is blank; the list builders return a vector with one element per
// item, empty for an empty list. Alerts are registered beside the element they concern, and
// GerarVol calls GerarLacres once for each volume to reach that volume's seals.
TZeltXmlNodePtr TNFeXmlWriter::GerarTransp() {
  const TTransp& t = FNFe.Transp;
  TZeltXmlNodePtr e = NovoElemento("transp");
  e->AppendChild(NovoCampo(tcStr, "X02", "modFrete", 1, 1, 1, CodigoModalidadeFrete(t.modFrete),
                           "Modalidade do Frete"));
  e->AppendChild(GerarTransporta());
  e->AppendChild(GerarRetTransp());
  e->AppendChild(GerarVeicTransp());
  e->AppendChildren(GerarReboque());
  e->AppendChild(NovoCampo(tcStr, "X25a", "vagao", 1, 20, 0, t.vagao, "Identificação do vagão"));
  e->AppendChild(NovoCampo(tcStr, "X25b", "balsa", 1, 20, 0, t.balsa, "Identificação da balsa"));
  e->AppendChildren(GerarVol());
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarTransporta() {
  const TTransporta& t = FNFe.Transp.Transporta;
  // One filled text out of the six is enough to open the group: a carrier with only UF "SP" still
  // gets a transporta element.
  if (EmBranco(t.CNPJCPF) && EmBranco(t.xNome) && EmBranco(t.IE) && EmBranco(t.xEnder) &&
      EmBranco(t.xMun) && EmBranco(t.UF))
    return {};

  TZeltXmlNodePtr e = NovoElemento("transporta");
  if (!EmBranco(t.CNPJCPF)) e->AppendChild(NoCNPJouCPF("X04", "X05", t.CNPJCPF, 1, true));
  e->AppendChild(NovoCampo(tcStr, "X06", "xNome", 1, 60, 0, t.xNome, "Razão social ou Nome"));

  // The word must skip the digits filter below, which would leave nothing of it. The comparison is
  // exact after trimming.
  if (Trim(t.IE) == "ISENTO") {
    e->AppendChild(NovoCampo(tcStr, "X07", "IE", 2, 14, 0, t.IE, "Inscrição Estadual"));
  } else {
    e->AppendChild(NovoCampo(tcStr, "X07", "IE", 2, 14, 0, SomenteNumeros(t.IE), "Inscrição Estadual"));
    // The state goes along because each state has its own rule for the number. The element is
    // already appended, so a failed check only adds the alert.
    if (Opcoes().ValidarInscricoes && !t.IE.empty() && !InscricaoEstadualConfere(t.IE, t.UF))
      RegistrarAlerta("X07", "IE", "Inscrição Estadual", kConteudoInvalido);
  }

  e->AppendChild(NovoCampo(tcStr, "X08", "xEnder", 1, 60, 0, t.xEnder, "Endereço Completo"));
  e->AppendChild(NovoCampo(tcStr, "X09", "xMun", 1, 60, 0, t.xMun, "Nome do município"));
  if (!EmBranco(t.UF)) {
    e->AppendChild(NovoCampo(tcStr, "X10", "UF", 1, 2, 0, t.UF, "Sigla da UF"));
    if (!ConferirUF(Trim(t.UF))) RegistrarAlerta("X10", "UF", "Sigla da UF", kConteudoInvalido);
  }
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarRetTransp() {
  const TretTransp& t = FNFe.Transp.retTransp;
  const Currency zero;
  // Any positive amount, a CFOP or a positive city code opens the group; zero or negative amounts
  // alone do not.
  if (!(t.vServ > zero || t.vBCRet > zero || t.pICMSRet > zero || t.vICMSRet > zero ||
        !EmBranco(t.CFOP) || t.cMunFG > 0))
    return {};

  TZeltXmlNodePtr e = NovoElemento("retTransp");
  // From here all six fields are passed as mandatory (occurrence 1), so a group opened by the CFOP
  // alone still asks for the four amounts and the city code.
  e->AppendChild(NovoCampo(tcDe2, "X12", "vServ", 1, 15, 1, t.vServ,
                           "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço"));
  e->AppendChild(NovoCampo(tcDe2, "X13", "vBCRet", 1, 15, 1, t.vBCRet, "BC da Retenção do ICMS"));
  // The rate keeps two decimals in every layout version.
  e->AppendChild(NovoCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, t.pICMSRet, "Alíquota da Retenção"));
  e->AppendChild(NovoCampo(tcDe2, "X15", "vICMSRet", 1, 15, 1, t.vICMSRet, "Valor do ICMS Retido"));
  // Only the digits count for the fixed size of 4: "5.353" is passed as "5353".
  e->AppendChild(NovoCampo(TZeltTipoCampo::tcEsp, "X16", "CFOP", 4, 4, 1, SomenteNumeros(t.CFOP), "CFOP"));
  e->AppendChild(NovoCampo(tcStr, "X17", "cMunFG", 7, 7, 1, FormatarInteiro(t.cMunFG),
                           "Código do Município FG"));
  // Checked on the number itself, after the field was appended, so an unknown city code stays in
  // the XML beside its alert.
  if (!ConferirCodigoMunicipio(t.cMunFG))
    RegistrarAlerta("X17", "cMunFG", "Código do Município FG", kConteudoInvalido);
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarVeicTransp() {
  const TveicTransp& t = FNFe.Transp.veicTransp;
  // RNTC or UF without a plate also opens the group; placa is mandatory inside it, so the missing
  // plate is handed to the field rule instead of dropping the whole vehicle.
  if (EmBranco(t.placa) && EmBranco(t.UF) && EmBranco(t.RNTC)) return {};

  TZeltXmlNodePtr e = NovoElemento("veicTransp");
  e->AppendChild(NovoCampo(tcStr, "X19", "placa", 6, 7, 1, t.placa, "Placa do Veículo"));
  e->AppendChild(NovoCampo(tcStr, "X20", "UF", 2, 2, 0, t.UF, "Sigla da UF"));
  // UF is optional here, hence the test for presence before the state check.
  if (!t.UF.empty() && !ConferirUF(Trim(t.UF)))
    RegistrarAlerta("X20", "UF", "Sigla da UF", kConteudoInvalido);
  e->AppendChild(NovoCampo(tcStr, "X21", "RNTC", 1, 20, 0, t.RNTC,
                           "Registro Nacional de Transportador de Carga (ANTT)"));
  return e;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarReboque() {
  const TReboqueCollection& lista = FNFe.Transp.Reboque;
  // One alert covers the whole list, and nothing is cut: 7 trailers give one alert and seven
  // elements, 5 give no alert.
  if (lista.Count() > 5)
    RegistrarAlerta("X22", "reboque", "Reboque", MaximoOcorrencias(5));

  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TReboqueCollectionItem& r : lista) {
    // No blank test as in the vehicle: every item of the collection becomes a reboque element,
    // even one with empty fields.
    TZeltXmlNodePtr e = NovoElemento("reboque");
    e->AppendChild(NovoCampo(tcStr, "X23", "placa", 6, 7, 1, r.placa, "Placa do Veículo"));
    e->AppendChild(NovoCampo(tcStr, "X24", "UF", 2, 2, 0, r.UF, "Sigla da UF"));
    if (!r.UF.empty() && !ConferirUF(Trim(r.UF)))
      RegistrarAlerta("X24", "UF", "Sigla da UF", kConteudoInvalido);
    e->AppendChild(NovoCampo(tcStr, "X25", "RNTC", 1, 20, 0, r.RNTC,
                             "Registro Nacional de Transportador de Carga (ANTT)"));
    result.push_back(std::move(e));
  }
  return result;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarVol() {
  const TVolCollection& lista = FNFe.Transp.Vol;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  // Walks by index because GerarLacres takes the position of the volume and finds the seals
  // through it.
  for (int i = 0; i < lista.Count(); ++i) {
    const TVolCollectionItem& v = lista[i];
    TZeltXmlNodePtr e = NovoElemento("vol");
    // A quantity nobody gave is not invented as 0.
    if (v.qVol)
      e->AppendChild(NovoCampo(TZeltTipoCampo::tcInt, "X27", "qVol", 1, 15, 1, *v.qVol,
                               "Quantidade de volumes transportados"));
    e->AppendChild(NovoCampo(tcStr, "X28", "esp", 1, 60, 0, v.esp, "Espécie dos volumes transportados"));
    e->AppendChild(NovoCampo(tcStr, "X29", "marca", 1, 60, 0, v.marca, "Marca dos volumes transportados"));
    e->AppendChild(NovoCampo(tcStr, "X30", "nVol", 1, 60, 0, v.nVol, "Numeração dos volumes transportados"));
    e->AppendChild(NovoCampo(tcDe3, "X31", "pesoL", 1, 15, 0, v.pesoL, "Peso Líquido (em kg)"));
    e->AppendChild(NovoCampo(tcDe3, "X32", "pesoB", 1, 15, 0, v.pesoB, "Peso Bruto (em kg)"));
    // The seals follow the weights as the last children of vol; a volume without seals adds none.
    e->AppendChildren(GerarLacres(i));
    result.push_back(std::move(e));
  }
  return result;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarLacres(int iVol) {
  // iVol must be a valid position in Vol, from 0 to Count() - 1; it is not tested here.
  const TLacresCollection& lista = FNFe.Transp.Vol[iVol].Lacres;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TLacresCollectionItem& l : lista) {
    // Each seal gets a lacres element of its own: seals "A1" and "A2" give two elements with one
    // nLacre each.
    TZeltXmlNodePtr e = NovoElemento("lacres");
    e->AppendChild(NovoCampo(tcStr, "X34", "nLacre", 1, 60, 1, l.nLacre, "Número dos Lacres"));
    result.push_back(std::move(e));
  }
  return result;
}

}  // namespace zelt
