// fiscal/xml/nfe_xml_writer_partes.cpp
// The parties and places of the NF-e writer: emit with enderEmit, avulsa, dest with enderDest,
// retirada, entrega, autXML and agropecuario, and the city rule shared by the four addresses
// (NormatizarMunicipio): an address in another country (one that is set) becomes 9999999 /
// "EXTERIOR" / "EX", and with the option NormatizarMunicipios a missing city code or name is
// completed from the city table.
// Writes back Dest.indIEDest (inContribuinte below layout 3.10). Every failed check is one
// alert line; only a failing city table (with NormatizarMunicipios on) raises
// EZeltDFeException and stops the run.
#include <filesystem>

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

// Country code that NormatizarMunicipio and GerarDest compare cPais with. GerarEnderEmit passes it
// as a constant, so the emitter's address can never take the foreign branch.
constexpr int kBrasil = 1058;
// City code written for a foreign address. NormatizarMunicipio also reads it as a mark that there
// is no name to look up in the city table.
constexpr int kMunicipioExterior = 9999999;
constexpr std::string_view kDescrIE = "Inscrição Estadual";
constexpr std::string_view kDescrCMun = "Código IBGE do município";
constexpr std::string_view kDescrUF = "Sigla da UF";
constexpr std::string_view kDescrCPais = "Código do País";
constexpr std::string_view kDescrNome = "Razão social ou Nome";
constexpr std::string_view kDescrLgr = "Logradouro";
constexpr std::string_view kDescrNro = "Número do Logradouro";
constexpr std::string_view kDescrCpl = "Complemento";
constexpr std::string_view kDescrBairro = "Bairro";
constexpr std::string_view kDescrXMun = "Nome do município";
constexpr std::string_view kDescrPais = "Nome do País";
constexpr std::string_view kDescrFone = "Telefone";
constexpr std::string_view kDescrEmail = "Endereço de E-mail";
// Takes the place of the recipient's name in the homologation environment. GerarDest writes it and
// leaves Dest.xNome in the model as it was.
constexpr std::string_view kNomeHomologacao =
    "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

// Layout ids of retirada ("F..") and entrega ("G..") differ only in their letter.
std::string Id(char letra, std::string_view resto) { return letra + std::string(resto); }

}  // namespace

// Works on copies in two steps: first the foreign replacement, then, if the option is on,
// completion from the table. The order matters because the replaced values are what keep a foreign
// address out of the lookup. The model is not changed, so callers must write and check the
// returned values if they want the normalised city.
TMunicipioNormatizado TNFeXmlWriter::NormatizarMunicipio(int cPais, std::string_view UF,
                                                         std::string_view xMun, int cMun) {
  TMunicipioNormatizado r{std::string(UF), std::string(xMun), cMun};
  // A country left unset (0) is no foreign country: dest treats it as Brazil for its
  // identification too, and turning the city into "EXTERIOR" would contradict the CEP.
  if (cPais != kBrasil && cPais != 0) {
    // All three values are replaced together, even when the caller gave a code or a name. For
    // example cPais 1600 with cMun 3550308 still comes out as 9999999, EXTERIOR and EX.
    r.cMun = kMunicipioExterior;
    r.xMun = "EXTERIOR";
    r.UF = "EX";
  }
  // Leaving here means the table is not consulted at all. The foreign replacement above does not
  // depend on the option and has already been applied.
  if (!Opcoes().NormatizarMunicipios) return r;

  const std::filesystem::path pasta = Opcoes().PathArquivoMunicipios;
  // The test on the name matters when cPais is 0 or Brazil but the caller typed EXTERIOR: the code
  // then stays 0 instead of being searched for. If both code and name are missing, this branch is
  // the one taken, with an empty name.
  if (r.cMun == 0 && r.xMun != "EXTERIOR") {
    r.cMun = CodigoDoMunicipio(r.xMun, r.UF, pasta);
  } else if (r.xMun.empty() && r.cMun != kMunicipioExterior) {
    // Reached with a code but no name, for example cMun 3550308 and an empty xMun. The code is
    // then taken as the authority for both name and state.
    std::string uf, nome;
    MunicipioDoCodigo(r.cMun, pasta, true, uf, nome);
    // The state found for the code replaces the caller's UF even when that was filled, so that
    // code, name and UF all come from the same lookup.
    r.UF = uf;
    r.xMun = nome;
  }
  return r;
}

// Builds emit by appending children in the order they must appear in the XML, since the schema
// fixes the sequence. Alerts are only recorded: the element is completed and returned whatever the
// checks find.
TZeltXmlNodePtr TNFeXmlWriter::GerarEmit() {
  const TEmit& emit = FNFe.Emit;
  auto no = NovoElemento("emit");
  no->AppendChild(NoCNPJouCPF("C02", "C02a", emit.CNPJCPF, 1, true));
  no->AppendChild(NovoCampo(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, kDescrNome));
  no->AppendChild(NovoCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome fantasia"));
  no->AppendChild(GerarEnderEmit());

  // Only the exact word is the exemption; anything else is a registration number.
  const std::string ie = emit.IE == "ISENTO" ? emit.IE : SomenteNumeros(emit.IE);
  no->AppendChild(NovoCampo(tcStr, "C17", "IE", 0, 14, 1, ie, kDescrIE));
  // The check takes the IE as the model holds it, not the text written above, and the state from
  // Ide.cUF rather than from the address. Documents issued by the tax office itself
  // (peAvulsaFisco) are exempt from it, including from the alert for an empty IE.
  if (Opcoes().ValidarInscricoes && FNFe.Ide.procEmi != TpcnProcessoEmissao::peAvulsaFisco) {
    if (emit.IE.empty())
      RegistrarAlerta("C17", "IE", kDescrIE, kNenhumValor);
    else if (!InscricaoEstadualConfere(emit.IE, UFDoCodigoIBGE(FNFe.Ide.cUF)))
      RegistrarAlerta("C17", "IE", kDescrIE, kConteudoInvalido);
  }

  no->AppendChild(NovoCampo(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST,
                            "Inscrição Estadual do Substituto tributário"));
  no->AppendChild(NovoCampo(tcStr, "C19", "IM", 1, 15, 0, emit.IM, "Inscrição Municipal"));
  // CNAE is tied to IM in the layout, so it goes out only beside one. An emitter with a CNAE but
  // no IM gets neither field.
  if (!emit.IM.empty())
    no->AppendChild(NovoCampo(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE,
                              "Classificação Nacional de Atividades Econômicas"));
  // CRT does not exist in layouts before 2.00, so writing it there would make the document
  // invalid.
  if (FNFe.infNFe.Versao >= 2.00)
    no->AppendChild(NovoCampo(tcStr, "C21", "CRT", 1, 1, 1, CodigoCRT(emit.CRT),
                              "Código de Regime Tributário"));
  return no;
}

// Completes the city through NormatizarMunicipio, then writes and checks that same result, so a
// code filled in from the table is the one judged.
TZeltXmlNodePtr TNFeXmlWriter::GerarEnderEmit() {
  const TenderEmit& end = FNFe.Emit.EnderEmit;
  const TMunicipioNormatizado mun = NormatizarMunicipio(kBrasil, end.UF, end.xMun, end.cMun);
  const bool ajustar = Opcoes().AjustarTagNro;

  auto no = NovoElemento("enderEmit");
  no->AppendChild(NovoCampo(tcStr, "C06", "xLgr", 2, 60, 1, end.xLgr, kDescrLgr));
  no->AppendChild(NovoCampo(tcStr, "C07", "nro", 1, 60, 1, AjustarNumeroEndereco(ajustar, end.nro),
                            kDescrNro));
  no->AppendChild(NovoCampo(tcStr, "C08", "xCpl", 1, 60, 0, end.xCpl, kDescrCpl));
  no->AppendChild(NovoCampo(tcStr, "C09", "xBairro", 2, 60, 1, end.xBairro, kDescrBairro));
  no->AppendChild(NovoCampo(tcInt, "C10", "cMun", 1, 7, 1, mun.cMun, kDescrCMun));
  // Checked after the field is appended and independently of it: a wrong code stays in the XML and
  // adds an alert.
  if (!ConferirCodigoMunicipio(mun.cMun)) RegistrarAlerta("C10", "cMun", kDescrCMun, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, "C11", "xMun", 2, 60, 1, mun.xMun, kDescrXMun));
  no->AppendChild(NovoCampo(tcStr, "C12", "UF", 2, 2, 1, mun.UF, kDescrUF));
  if (!ConferirUF(mun.UF)) RegistrarAlerta("C12", "UF", kDescrUF, kConteudoInvalido);
  // CEP is mandatory for the emitter, while the recipient, retirada and entrega may leave it out.
  no->AppendChild(NovoCampo(tcInt, "C13", "CEP", 8, 8, 1, end.CEP, "CEP"));
  // The emitter is in Brazil by definition, whatever the model holds.
  no->AppendChild(NovoCampo(tcInt, "C14", "cPais", 4, 4, 0, kBrasil, kDescrCPais));
  no->AppendChild(NovoCampo(tcStr, "C15", "xPais", 1, 60, 0, end.xPais, kDescrPais));
  // The length limits of 6 to 14 apply to what SomenteNumeros leaves, not to the number as typed.
  no->AppendChild(NovoCampo(tcStr, "C16", "fone", 6, 14, 0, SomenteNumeros(end.fone), kDescrFone));
  return no;
}

// The CNPJ alone decides whether the group exists. With a blank one an empty pointer is returned
// and any other avulsa field is dropped.
TZeltXmlNodePtr TNFeXmlWriter::GerarAvulsa() {
  const TAvulsa& av = FNFe.Avulsa;
  if (EmBranco(av.CNPJ)) return {};
  auto no = NovoElemento("avulsa");
  no->AppendChild(NovoCampo(tcStr, "D02", "CNPJ", 14, 14, 1, av.CNPJ, "CNPJ(MF)"));
  no->AppendChild(NovoCampo(tcStr, "D03", "xOrgao", 1, 60, 1, av.xOrgao, "Orgão emitente"));
  no->AppendChild(NovoCampo(tcStr, "D04", "matr", 1, 60, 1, av.matr, "Matrícula do agente"));
  no->AppendChild(NovoCampo(tcStr, "D05", "xAgente", 1, 60, 1, av.xAgente, "Nome do agente"));
  no->AppendChild(NovoCampo(tcStr, "D06", "fone", 6, 14, 0, SomenteNumeros(av.fone), kDescrFone));
  no->AppendChild(NovoCampo(tcStr, "D07", "UF", 2, 2, 1, av.UF, kDescrUF));
  // The UF is judged as given, since this group carries no city and does not go through
  // NormatizarMunicipio.
  if (!ConferirUF(av.UF)) RegistrarAlerta("D07", "UF", kDescrUF, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, "D08", "nDAR", 1, 60, 0, av.nDAR,
                            "Número do Documento Arrecadação de Receita"));
  no->AppendChild(NovoCampo(tcDat, "D09", "dEmi", 10, 10, 0, av.dEmi, "Data de emissão"));
  no->AppendChild(NovoCampo(tcDe2, "D10", "vDAR", 1, 15, 0, av.vDAR,
                            "Valor total constante no Documento de arrecadação de Receita"));
  no->AppendChild(NovoCampo(tcStr, "D11", "repEmi", 1, 60, 1, av.repEmi, "Repartição Fiscal emitente"));
  no->AppendChild(NovoCampo(tcDat, "D12", "dPag", 10, 10, 0, av.dPag,
                            "Data de pagamento do Documento de Arrecadação"));
  return no;
}

// Takes the recipient by non-const reference because indIEDest is written back below. The steps
// depend on each other: the address supplies the UF for the IE check, and indIEDest must be
// settled before the IE is decided.
TZeltXmlNodePtr TNFeXmlWriter::GerarDest() {
  TDest& dest = FNFe.Dest;
  const double versao = FNFe.infNFe.Versao;
  const bool nfe55 = FNFe.Ide.modelo == 55;
  auto no = NovoElemento("dest");

  // From 3.00 on, either a foreign document or a foreign country selects idEstrangeiro. With cPais
  // 1600 the field is used even if idEstrangeiro is empty, hence its minimum length of 0, and
  // CNPJCPF is ignored. With cPais 0 or 1058 and no foreign document, CNPJCPF is used.
  const int cPais = dest.EnderDest.cPais;
  if (versao >= 3.00 && (!dest.idEstrangeiro.empty() || (cPais != 0 && cPais != kBrasil)))
    no->AppendChild(NovoCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                              "Documento de Identificação do Estrangeiro"));
  else
    no->AppendChild(NoCNPJouCPF("E02", "E03", dest.CNPJCPF, nfe55 ? 1 : 0, true));

  // The conditional yields a temporary string in both cases, and binding it to a const reference
  // keeps it alive to the end of the method.
  const std::string& nome = FNFe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao
                                ? std::string(kNomeHomologacao)
                                : dest.xNome;
  no->AppendChild(NovoCampo(tcStr, "E04", "xNome", 2, 60, nfe55 ? 1 : 0, nome, kDescrNome));

  // The IE is checked against the UF the address carries once normalised.
  std::string ufDest;
  // Model 55 needs the address even when it is empty; other models get it only with a street. When
  // it is skipped, ufDest stays empty and the IE check below receives an empty UF.
  if (nfe55 || !EmBranco(dest.EnderDest.xLgr)) no->AppendChild(GerarEnderDest(ufDest));

  // Must come before the test on inIsento. At 2.00 a model holding inIsento is turned into
  // inContribuinte here, so the IE block below is still entered; the field itself has no place in
  // those layouts.
  if (versao < 3.10)
    dest.indIEDest = TpcnindIEDest::inContribuinte;
  else
    no->AppendChild(NovoCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, CodigoIndIEDest(dest.indIEDest),
                              "Indicador da IE do Destinatário"));

  // For an exempt recipient the IE is neither written nor checked, even if the model holds one.
  if (dest.indIEDest != TpcnindIEDest::inIsento) {
    if (dest.IE.empty()) {
      // Layouts before 3.00 require the IE tag even without content. From 3.00 on an empty IE
      // leaves the tag out.
      if (versao < 3.00) no->AppendChild(NovoCampo(tcStr, "E17", "IE", 0, 14, 1, "", kDescrIE));
    } else if (dest.IE == "ISENTO") {
      no->AppendChild(NovoCampo(tcStr, "E17", "IE", 0, 14, 1, dest.IE, kDescrIE));
    } else if (!(EmBranco(dest.IE) && FNFe.Ide.modelo == 65)) {
      // An IE made only of spaces is not empty, so it gets this far: model 65 drops it, whereas
      // model 55 still writes the tag with whatever SomenteNumeros leaves.
      no->AppendChild(NovoCampo(tcStr, "E17", "IE", 0, 14, 1, SomenteNumeros(dest.IE), kDescrIE));
    }
    // Compares with the UF filled in by GerarEnderDest, which is why the address has to be built
    // first. An empty IE and the word ISENTO have nothing to verify.
    if (Opcoes().ValidarInscricoes && !dest.IE.empty() && dest.IE != "ISENTO" &&
        !InscricaoEstadualConfere(dest.IE, ufDest))
      RegistrarAlerta("E17", "IE", kDescrIE, kConteudoInvalido);
  }

  no->AppendChild(NovoCampo(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA"));
  // The field is optional, so an empty one is no error and only a filled one is verified.
  if (Opcoes().ValidarInscricoes && !dest.ISUF.empty() && !ConferirInscricaoSUFRAMA(dest.ISUF))
    RegistrarAlerta("E18", "ISUF", "Inscrição na SUFRAMA", kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, "Inscrição Municipal"));
  no->AppendChild(NovoCampo(tcStr, "E19", "email", 1, 60, 0, dest.Email, kDescrEmail));
  return no;
}

// Besides the element, hands the normalised state back through UF, overwriting what the caller had
// there. GerarDest needs it for the IE check.
TZeltXmlNodePtr TNFeXmlWriter::GerarEnderDest(std::string& UF) {
  const TEnderDest& end = FNFe.Dest.EnderDest;
  const TMunicipioNormatizado mun = NormatizarMunicipio(end.cPais, end.UF, end.xMun, end.cMun);
  // For a foreign address this is EX, not the UF held by the model.
  UF = mun.UF;
  const bool ajustar = Opcoes().AjustarTagNro;

  auto no = NovoElemento("enderDest");
  no->AppendChild(NovoCampo(tcStr, "E06", "xLgr", 2, 60, 1, end.xLgr, kDescrLgr));
  no->AppendChild(NovoCampo(tcStr, "E07", "nro", 1, 60, 1, AjustarNumeroEndereco(ajustar, end.nro),
                            kDescrNro));
  no->AppendChild(NovoCampo(tcStr, "E08", "xCpl", 1, 60, 0, end.xCpl, kDescrCpl));
  no->AppendChild(NovoCampo(tcStr, "E09", "xBairro", 1, 60, 1, end.xBairro, kDescrBairro));
  no->AppendChild(NovoCampo(tcInt, "E10", "cMun", 1, 7, 1, mun.cMun, kDescrCMun));
  if (!ConferirCodigoMunicipio(mun.cMun)) RegistrarAlerta("E10", "cMun", kDescrCMun, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, "E11", "xMun", 2, 60, 1, mun.xMun, kDescrXMun));
  no->AppendChild(NovoCampo(tcStr, "E12", "UF", 2, 2, 1, mun.UF, kDescrUF));
  if (!ConferirUF(mun.UF)) RegistrarAlerta("E12", "UF", kDescrUF, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcInt, "E13", "CEP", 8, 8, 0, end.CEP, "CEP"));
  // Country code and name come from the model, not from the normalised city, so a foreign address
  // still names its real country next to EXTERIOR and EX.
  no->AppendChild(NovoCampo(tcInt, "E14", "cPais", 2, 4, 0, end.cPais, kDescrCPais));
  // Only a wrong check digit is an error: an unlisted code with a right digit may be new.
  if (ConferirCodigoPais(end.cPais) == -1)
    RegistrarAlerta("E14", "cPais", kDescrCPais, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, "E15", "xPais", 2, 60, 0, end.xPais, kDescrPais));
  no->AppendChild(NovoCampo(tcStr, "E16", "fone", 6, 14, 0, SomenteNumeros(end.fone), kDescrFone));
  return no;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarRetirada() { return GerarLocal(FNFe.Retirada, "retirada", false); }

TZeltXmlNodePtr TNFeXmlWriter::GerarEntrega() { return GerarLocal(FNFe.Entrega, "entrega", true); }

// Shared body of retirada and entrega, which have the same fields in the same order. The flag
// selects the id letter and which values are checked; the tag only names the element.
TZeltXmlNodePtr TNFeXmlWriter::GerarLocal(const TLocal& local, std::string_view tag, bool ehEntrega) {
  // The street decides whether the place exists: without it the whole group is left out, even if
  // other fields are filled.
  if (EmBranco(local.xLgr)) return {};
  // Combined with the number by Id, so the CEP field is F10 for retirada and G10 for entrega in
  // the alerts.
  const char l = ehEntrega ? 'G' : 'F';
  // The places follow the emitter's country, not their own.
  const TMunicipioNormatizado mun =
      NormatizarMunicipio(FNFe.Emit.EnderEmit.cPais, local.UF, local.xMun, local.cMun);
  // entrega has always judged the values the caller gave, retirada the ones it writes.
  const int cMunConferido = ehEntrega ? local.cMun : mun.cMun;
  const std::string& ufConferida = ehEntrega ? local.UF : mun.UF;
  const bool ajustar = Opcoes().AjustarTagNro;

  auto no = NovoElemento(tag);
  no->AppendChild(NoCNPJouCPF(Id(l, "02"), Id(l, "02a"), local.CNPJCPF, 1, false));
  no->AppendChild(NovoCampo(tcStr, Id(l, "02b"), "xNome", 2, 60, 0, local.xNome, kDescrNome));
  no->AppendChild(NovoCampo(tcStr, Id(l, "03"), "xLgr", 2, 60, 1, local.xLgr, kDescrLgr));
  no->AppendChild(NovoCampo(tcStr, Id(l, "04"), "nro", 1, 60, 1,
                            AjustarNumeroEndereco(ajustar, local.nro), kDescrNro));
  no->AppendChild(NovoCampo(tcStr, Id(l, "05"), "xCpl", 1, 60, 0, local.xCpl, kDescrCpl));
  no->AppendChild(NovoCampo(tcStr, Id(l, "06"), "xBairro", 1, 60, 1, local.xBairro, kDescrBairro));
  no->AppendChild(NovoCampo(tcInt, Id(l, "07"), "cMun", 1, 7, 1, mun.cMun, kDescrCMun));
  // With NormatizarMunicipios on, a name given and local.cMun 0, both places write the code found
  // in the table, but entrega is judged on the 0 and retirada on the code found.
  if (!ConferirCodigoMunicipio(cMunConferido))
    RegistrarAlerta(Id(l, "07"), "cMun", kDescrCMun, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, Id(l, "08"), "xMun", 2, 60, 1, mun.xMun, kDescrXMun));
  no->AppendChild(NovoCampo(tcStr, Id(l, "09"), "UF", 2, 2, 1, mun.UF, kDescrUF));
  if (!ConferirUF(ufConferida)) RegistrarAlerta(Id(l, "09"), "UF", kDescrUF, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcInt, Id(l, "10"), "CEP", 8, 8, 0, local.CEP, "CEP"));
  no->AppendChild(NovoCampo(tcInt, Id(l, "11"), "cPais", 2, 4, 0, local.cPais, kDescrCPais));
  if (ConferirCodigoPais(local.cPais) == -1)
    RegistrarAlerta(Id(l, "11"), "cPais", kDescrCPais, kConteudoInvalido);
  no->AppendChild(NovoCampo(tcStr, Id(l, "12"), "xPais", 2, 60, 0, local.xPais, kDescrPais));
  no->AppendChild(NovoCampo(tcStr, Id(l, "13"), "fone", 6, 14, 0, SomenteNumeros(local.fone), kDescrFone));
  no->AppendChild(NovoCampo(tcStr, Id(l, "14"), "email", 1, 60, 0, local.Email, kDescrEmail));
  // Written without a check against the UF, even with ValidarInscricoes on, unlike the IE of emit
  // and dest.
  no->AppendChild(NovoCampo(tcStr, Id(l, "15"), "IE", 2, 14, 0, SomenteNumeros(local.IE), kDescrIE));
  return no;
}

// Returns a list because autXML repeats as sibling elements with no parent of its own. An empty
// list gives an empty vector.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarAutXML() {
  const TautXMLCollection& lista = FNFe.autXML;
  std::vector<TZeltXmlNodePtr> nos;
  nos.reserve(static_cast<std::size_t>(lista.Count()));
  for (const TautXMLCollectionItem& aut : lista) {
    auto no = NovoElemento("autXML");
    no->AppendChild(NoCNPJouCPF("G51", "G52", aut.CNPJCPF, 1, true));
    nos.push_back(std::move(no));
  }
  // One alert for the whole list, not one per excess item: with 11 entries all 11 are returned and
  // a single line is recorded.
  if (lista.Count() > 10) RegistrarAlerta("G50", "autXML", "", MaximoOcorrencias(10));
  return nos;
}

// The group holds either defensivo items or one guiaTransito, never both. Any defensivo item wins
// and the guide is then ignored; with neither, an empty pointer is returned and no tag appears.
TZeltXmlNodePtr TNFeXmlWriter::GerarAgropecuario() {
  const Tagropecuario& agro = FNFe.agropecuario;
  if (agro.defensivo.Count() > 0) {
    auto no = NovoElemento("agropecuario");
    no->AppendChildren(GerarDefensivo());
    return no;
  }
  const TguiaTransito& guia = agro.guiaTransito;
  // The type decides whether there is a guide. With tpgNenhum the state, series and number are
  // dropped even if filled.
  if (guia.tpGuia == TtpGuia::tpgNenhum) return {};
  auto no = NovoElemento("agropecuario");
  auto g = NovoElemento("guiaTransito");
  // The order of these calls is the order of the tags. The ids only label the alerts, so ZF06
  // standing before ZF05 is no reason to swap the lines.
  g->AppendChild(NovoCampo(tcStr, "ZF06", "tpGuia", 0, 1, 1, TextoTpGuia(guia.tpGuia)));
  g->AppendChild(NovoCampo(tcStr, "ZF05", "UFGuia", 0, 2, 1, guia.UFGuia));
  g->AppendChild(NovoCampo(tcStr, "ZF07", "serieGuia", 1, 9, 0, guia.serieGuia));
  g->AppendChild(NovoCampo(tcInt, "ZF08", "nGuia", 1, 9, 1, guia.nGuia));
  no->AppendChild(std::move(g));
  return no;
}

// Reads the list straight from the model and returns the items unattached; GerarAgropecuario
// supplies the parent and calls this only when there is at least one.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDefensivo() {
  const TdefensivoCollection& lista = FNFe.agropecuario.defensivo;
  std::vector<TZeltXmlNodePtr> nos;
  nos.reserve(static_cast<std::size_t>(lista.Count()));
  for (const TdefensivoCollectionItem& d : lista) {
    auto no = NovoElemento("defensivo");
    no->AppendChild(NovoCampo(tcStr, "ZF03", "nReceituario", 1, 30, 1, d.nReceituario));
    no->AppendChild(NovoCampo(tcStr, "ZF03a", "CPFRespTec", 1, 11, 1, d.CPFRespTec));
    nos.push_back(std::move(no));
  }
  // The limit is inclusive: 20 items pass without an alert, while 21 are all written and add one.
  if (lista.Count() > 20)
    RegistrarAlerta("ZF02", "defensivo", "", MaximoOcorrencias(20));
  return nos;
}

}  // namespace zelt
