// fiscal/xml/nfe_xml_reader_cabecalho.cpp
// The NF-e reader's header groups: ide (with the referenced documents, the government
// purchase and the advance payments), emit, avulsa, dest, retirada, entrega and agropecuario.
// Raises only through the strict conversions (indPag, tpNFDebito, tpNFCredito, tpEnteGov,
// tpOperGov, tpGuia) and the date reads.
#include <string>

#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_reader_campos.hpp"

namespace zelt {

using namespace leitura_nfe;

namespace {

// The tags LerEndereco may ask for. A field added there needs its tag here first.
constexpr auto kEndereco = NomesXml("xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "UF", "CEP", "cPais",
                                    "xPais", "fone");

// enderEmit and enderDest: an address without country is in Brazil.
void LerEndereco(TEnderecoBrasil& e, TZeltXmlNode endereco) {
  // No presence test is made here. Callers pass an address that exists, because an absent one
  // would blank every field and then take the country defaults below.
  const TZeltXmlCampos<kEndereco> no(endereco);
  e.xLgr = Texto(no, "xLgr");
  e.nro = Texto(no, "nro");
  e.xCpl = Texto(no, "xCpl");
  e.xBairro = Texto(no, "xBairro");
  e.cMun = Inteiro(no, "cMun");
  e.xMun = Texto(no, "xMun");
  e.UF = Texto(no, "UF");
  e.CEP = Inteiro(no, "CEP");
  e.cPais = Inteiro(no, "cPais");
  e.xPais = Texto(no, "xPais");
  e.fone = Texto(no, "fone");
  // Runs after the reads because an absent cPais and a written "0" both arrive as 0. The two
  // defaults are independent: an address with xPais "BRASIL" and no cPais gets 1058 and keeps its
  // name, while a foreign code and name both stay as read.
  if (e.cPais == 0) e.cPais = 1058;
  if (e.xPais.empty()) e.xPais = "BRASIL";
}

// retirada and entrega: no country default here.
void LerLocal(TLocal& l, TZeltXmlNode no) {
  // This function takes the plain element, not a name list, so each field below is its own child
  // look-up. As in LerEndereco, the caller has already tested that the group is present.
  l.CNPJCPF = CNPJouCPF(no);
  l.xNome = Texto(no, "xNome");
  l.xLgr = Texto(no, "xLgr");
  l.nro = Texto(no, "nro");
  l.xCpl = Texto(no, "xCpl");
  l.xBairro = Texto(no, "xBairro");
  l.cMun = Inteiro(no, "cMun");
  l.xMun = Texto(no, "xMun");
  l.UF = Texto(no, "UF");
  l.CEP = Inteiro(no, "CEP");
  l.cPais = Inteiro(no, "cPais");
  l.xPais = Texto(no, "xPais");
  l.fone = Texto(no, "fone");
  l.Email = Texto(no, "email");
  l.IE = Texto(no, "IE");
}

// Holds the date tags of both layout families (dhEmi and dhSaiEnt, and dEmi, dSaiEnt and hSaiEnt),
// since LerIde reads through this one list whatever the version.
constexpr auto kIde = NomesXml("cUF", "cNF", "natOp", "indPag", "mod", "serie", "nNF", "dhEmi", "dhSaiEnt", "dEmi",
                               "dSaiEnt", "hSaiEnt", "tpNF", "idDest", "cMunFG", "cMunFGIBS", "tpImp", "tpEmis",
                               "cDV", "tpAmb", "finNFe", "tpNFDebito", "tpNFCredito", "indFinal", "indPres",
                               "indIntermed", "procEmi", "verProc", "dhCont", "xJust", "NFref", "gCompraGov",
                               "gPagAntecipado");
constexpr auto kEmit = NomesXml("CNPJ", "CPF", "xNome", "xFant", "IE", "IEST", "IM", "CNAE", "CRT", "enderEmit");
constexpr auto kDest = NomesXml("CNPJ", "CPF", "idEstrangeiro", "xNome", "indIEDest", "IE", "ISUF", "IM", "email",
                                "enderDest");

}  // namespace

// Needs infNFe.Versao already set, since the version decides which fields are read. It must also
// run before LerDest, which looks at Ide.modelo.
void TNFeXmlReader::LerIde(TZeltXmlNode ideNo) {
  const TZeltXmlCampos<kIde> no(ideNo);
  // Without this return an absent ide would still write to the model: zeros over the numbers, -2
  // into cNF, and empty text into the strict conversions.
  if (!no) return;
  TIde& ide = FNFe->Ide;
  ide.cUF = Inteiro(no, "cUF");
  // A code of 0 is kept as -2, which tells the key builder to keep 0 instead of drawing one.
  ide.cNF = Inteiro(no, "cNF");
  // An absent cNF also reads as 0, so it becomes -2 too. "00001234" is stored as 1234.
  if (ide.cNF == 0) ide.cNF = -2;
  ide.natOp = Texto(no, "natOp");
  // A strict conversion: an unknown code raises out of LerXml, with cUF, cNF and natOp already
  // stored.
  ide.indPag = IndicadorPagamentoDoTexto(Texto(no, "indPag"));
  ide.modelo = Inteiro(no, "mod");
  ide.serie = Inteiro(no, "serie");
  ide.nNF = Inteiro(no, "nNF");
  // From 3.00 date and time come in one element and the zone offset is dropped, so
  // "2024-05-10T14:30:00-03:00" is held as 14:30 of that day. Below 3.00 the exit hour is a
  // separate element and goes to hSaiEnt, which the first branch leaves alone.
  if (Versao3ouMais()) {
    ide.dEmi = DataHora(no, "dhEmi");
    ide.dSaiEnt = DataHora(no, "dhSaiEnt");
  } else {
    ide.dEmi = Data(no, "dEmi");
    ide.dSaiEnt = Data(no, "dSaiEnt");
    ide.hSaiEnt = Hora(no, "hSaiEnt");
  }
  ide.tpNF = PeloCodigo(TipoNFeDoCodigo, Texto(no, "tpNF"));
  // Under 2.00 the field keeps what the model held. Reading it anyway would store the table's
  // fallback for an empty code.
  if (Versao3ouMais()) ide.idDest = PeloCodigo(DestinoOperacaoDoCodigo, Texto(no, "idDest"));
  ide.cMunFG = Inteiro(no, "cMunFG");
  ide.cMunFGIBS = Inteiro(no, "cMunFGIBS");
  ide.tpImp = PeloCodigo(TipoImpressaoDoCodigo, Texto(no, "tpImp"));
  ide.tpEmis = PeloCodigo(TipoEmissaoDoCodigo, Texto(no, "tpEmis"));
  ide.cDV = Inteiro(no, "cDV");
  ide.tpAmb = PeloCodigo(TipoAmbienteDoCodigo, Texto(no, "tpAmb"));
  ide.finNFe = PeloCodigo(FinalidadeNFeDoCodigo, Texto(no, "finNFe"));
  // Both conversions are strict, so the version test also keeps stray text in these tags of an
  // older layout from raising.
  if (Versao4ouMais()) {
    ide.tpNFDebito = TpNFDebitoDoTexto(Texto(no, "tpNFDebito"));
    ide.tpNFCredito = TpNFCreditoDoTexto(Texto(no, "tpNFCredito"));
  }
  if (Versao3ouMais()) {
    ide.indFinal = PeloCodigo(ConsumidorFinalDoCodigo, Texto(no, "indFinal"));
    ide.indPres = PeloCodigo(PresencaCompradorDoCodigo, Texto(no, "indPres"));
  }
  if (Versao4ouMais()) ide.indIntermed = PeloCodigo(IndIntermedDoCodigo, Texto(no, "indIntermed"));
  ide.procEmi = PeloCodigo(ProcessoEmissaoDoCodigo, Texto(no, "procEmi"));
  ide.verProc = Texto(no, "verProc");
  ide.dhCont = DataHora(no, "dhCont");
  ide.xJust = Texto(no, "xJust");

  for (const TZeltXmlNode& ref : no.FindAll("NFref")) LerNFref(ref);
  LerGCompraGov(no.Find("gCompraGov"));
  // There is no presence test for gPagAntecipado: the loop relies on an absent group yielding no
  // refNFe.
  for (const TZeltXmlNode& ref : no.Find("gPagAntecipado").FindAll("refNFe")) LerGPagAntecipado(ref);
}

// Every alternative present in one NFref lands in the same item.
void TNFeXmlReader::LerNFref(TZeltXmlNode no) {
  // The item is added before any child is looked up, so an NFref without a known alternative still
  // takes a place in the list.
  TNFrefCollectionItem& item = FNFe->Ide.NFref.New();
  item.refNFe = Texto(no, "refNFe");
  item.refNFeSig = Texto(no, "refNFeSig");
  // The nested groups are read only when present, so the other alternatives stay as New() left
  // them.
  if (const TZeltXmlNode nf = no.Find("refNF")) {
    item.RefNF.cUF = Inteiro(nf, "cUF");
    item.RefNF.AAMM = Texto(nf, "AAMM");
    item.RefNF.CNPJ = Texto(nf, "CNPJ");
    item.RefNF.modelo = Inteiro(nf, "mod");
    item.RefNF.serie = Inteiro(nf, "serie");
    item.RefNF.nNF = Inteiro(nf, "nNF");
  }
  if (const TZeltXmlNode nfp = no.Find("refNFP")) {
    item.RefNFP.cUF = Inteiro(nfp, "cUF");
    item.RefNFP.AAMM = Texto(nfp, "AAMM");
    item.RefNFP.CNPJCPF = CNPJouCPF(nfp);
    item.RefNFP.IE = Texto(nfp, "IE");
    item.RefNFP.modelo = InteiroComoTexto(nfp, "mod");  // "04" is kept as "4"
    item.RefNFP.serie = Inteiro(nfp, "serie");
    item.RefNFP.nNF = Inteiro(nfp, "nNF");
  }
  item.refCTe = Texto(no, "refCTe");
  if (const TZeltXmlNode ecf = no.Find("refECF")) {
    // An unknown mod does not raise here; it gives the table's fallback member.
    item.RefECF.modelo = PeloCodigo(ECFModRefDoCodigo, Texto(ecf, "mod"));
    item.RefECF.nECF = Texto(ecf, "nECF");
    item.RefECF.nCOO = Texto(ecf, "nCOO");
  }
}

void TNFeXmlReader::LerGCompraGov(TZeltXmlNode no) {
  // LerIde passes the result of Find untested, so this check is what keeps an absent group away
  // from the two strict conversions.
  if (!no) return;
  TgCompraGov& g = FNFe->Ide.gCompraGov;
  g.tpEnteGov = TpEnteGovDoTexto(Texto(no, "tpEnteGov"));
  g.pRedutor = Decimal(no, "pRedutor");
  g.tpOperGov = TpOperGovDoTexto(Texto(no, "tpOperGov"));
}

// The key is taken as written: no typed read, no trimming.
void TNFeXmlReader::LerGPagAntecipado(TZeltXmlNode refNFe) {
  FNFe->Ide.gPagAntecipado.New().refNFe = refNFe.Content();
}

void TNFeXmlReader::LerEmit(TZeltXmlNode emit) {
  const TZeltXmlCampos<kEmit> no(emit);
  if (!no) return;
  TEmit& e = FNFe->Emit;
  // CPF is used when CNPJ is absent or blank: an empty CNPJ element beside a filled CPF gives the
  // CPF.
  e.CNPJCPF = CNPJouCPF(no);
  e.xNome = Texto(no, "xNome");
  e.xFant = Texto(no, "xFant");
  e.IE = Texto(no, "IE");
  e.IEST = Texto(no, "IEST");
  e.IM = Texto(no, "IM");
  e.CNAE = Texto(no, "CNAE");
  e.CRT = PeloCodigo(CRTDoCodigo, Texto(no, "CRT"));
  LerEnderEmit(no.Find("enderEmit"));
}

void TNFeXmlReader::LerEnderEmit(TZeltXmlNode no) {
  // The test matters because LerEndereco makes none: a missing enderEmit would otherwise become an
  // empty address in Brazil.
  if (no) LerEndereco(FNFe->Emit.EnderEmit, no);
}

void TNFeXmlReader::LerAvulsa(TZeltXmlNode no) {
  if (!no) return;
  TAvulsa& a = FNFe->Avulsa;
  a.CNPJ = Texto(no, "CNPJ");
  a.xOrgao = Texto(no, "xOrgao");
  a.matr = Texto(no, "matr");
  a.xAgente = Texto(no, "xAgente");
  a.fone = Texto(no, "fone");
  a.UF = Texto(no, "UF");
  a.nDAR = Texto(no, "nDAR");
  a.dEmi = Data(no, "dEmi");
  a.vDAR = Moeda(no, "vDAR");
  a.repEmi = Texto(no, "repEmi");
  a.dPag = Data(no, "dPag");
}

// A document without dest is one to a consumer who gave no registration.
void TNFeXmlReader::LerDest(TZeltXmlNode dest) {
  const TZeltXmlCampos<kDest> no(dest);
  // Bound before the presence test because, unlike the other header groups, an absent dest still
  // writes one field. The rest of Dest keeps what the model held.
  TDest& d = FNFe->Dest;
  if (!no) {
    d.indIEDest = TpcnindIEDest::inNaoContribuinte;
    return;
  }
  d.CNPJCPF = CNPJouCPF(no);
  // For 2.00 neither this field nor IM below is touched.
  if (Versao3ouMais()) d.idEstrangeiro = Texto(no, "idEstrangeiro");
  d.xNome = Texto(no, "xNome");
  if (Versao3ouMais()) {
    // An NFC-e's consumer can only be a non-contributor: an NFC-e that leaves the indicator
    // out means 9, never the table's first code (1, contributor).
    const std::string indIEDest = Texto(no, "indIEDest");
    // Modelo 65 with no indicator, or a blank one, gives inNaoContribuinte. Modelo 65 with "1"
    // goes through the table like any other document, and modelo 55 with no indicator gets the
    // table's fallback.
    d.indIEDest = indIEDest.empty() && FNFe->Ide.modelo == 65 ? TpcnindIEDest::inNaoContribuinte
                                                              : PeloCodigo(IndIEDestDoCodigo, indIEDest);
  }
  d.IE = Texto(no, "IE");
  d.ISUF = Texto(no, "ISUF");
  if (Versao3ouMais()) d.IM = Texto(no, "IM");
  d.Email = Texto(no, "email");
  LerEnderDest(no.Find("enderDest"));
}

void TNFeXmlReader::LerEnderDest(TZeltXmlNode no) {
  if (no) LerEndereco(FNFe->Dest.EnderDest, no);
}

void TNFeXmlReader::LerRetirada(TZeltXmlNode no) {
  // Without the test an absent group would overwrite the whole place with empty texts and zeros;
  // LerEntrega guards its own for the same reason.
  if (no) LerLocal(FNFe->Retirada, no);
}

void TNFeXmlReader::LerEntrega(TZeltXmlNode no) {
  if (no) LerLocal(FNFe->Entrega, no);
}

// Each defensivo is appended, so a second read into the same model adds to the list, while
// guiaTransito is a single record that is overwritten.
void TNFeXmlReader::LerAgropecuario(TZeltXmlNode no) {
  if (!no) return;
  Tagropecuario& agro = FNFe->agropecuario;
  for (const TZeltXmlNode& def : no.FindAll("defensivo")) {
    TdefensivoCollectionItem& item = agro.defensivo.New();
    item.nReceituario = Texto(def, "nReceituario");
    item.CPFRespTec = Texto(def, "CPFRespTec");
  }
  if (const TZeltXmlNode guia = no.Find("guiaTransito")) {
    TguiaTransito& g = agro.guiaTransito;
    g.UFGuia = Texto(guia, "UFGuia");
    // Strict: an unknown code raises after UFGuia is stored. LerInfNFe reads this group last, so
    // the other groups are already in the model, but the supplement and the signature are not
    // read.
    g.tpGuia = TpGuiaDoTexto(Texto(guia, "tpGuia"));
    g.serieGuia = Texto(guia, "serieGuia");
    // An absent nGuia becomes "0", not empty text, because the text is made from the integer. A
    // value with letters raises EConvertError.
    g.nGuia = InteiroComoTexto(guia, "nGuia");  // "000123" -> "123"
  }
}

}  // namespace zelt
