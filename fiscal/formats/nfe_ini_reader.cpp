// fiscal/formats/nfe_ini_reader.cpp
// TNFeIniReader: the frame, identification, parties, totals, transport, billing, payment and
// closing groups; the items are in nfe_ini_reader_itens.cpp. Families stop at the capacity of
// their index field (999, 99 or 9 sections), where the writer has no further name either.
#include "fiscal/formats/nfe_ini_reader.hpp"

#include <algorithm>

#include "fiscal/formats/nfe_ini_entrada.hpp"
#include "fiscal/formats/nfe_ini_reader_itens.hpp"
#include "fiscal/model/dfe_conversao.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// A family's probe: ends on "FIM" (the default) or empty text.
bool Fim(const std::string& s) { return s.empty() || s == "FIM"; }

// The address keys that the emitter's and the recipient's sections share.
void LerEndereco(const TEntradaIni& e, std::string_view s, TEnderecoBrasil& end) {
  end.xLgr = e.T(s, {"xLgr", "Logradouro"});
  // Number and complement replace the model's value only when the text is not empty; the other
  // address fields are overwritten even when their key is absent.
  if (std::string v = e.T(s, {"nro", "Numero"}); !v.empty()) end.nro = std::move(v);
  if (std::string v = e.T(s, {"xCpl", "Complemento"}); !v.empty()) end.xCpl = std::move(v);
  end.xBairro = e.T(s, {"xBairro", "Bairro"});
  end.cMun = e.I(s, {"cMun", "CidadeCod"});
  end.xMun = e.T(s, {"xMun", "Cidade"});
  end.UF = e.T(s, {"UF"});
  end.CEP = e.I(s, {"CEP"});
  // The two country defaults work separately. An unreadable cPais gives 1058, but an xPais that is
  // present and empty stays empty, since a text default stands in only for an absent key.
  end.cPais = e.I(s, {"cPais", "PaisCod"}, 1058);
  end.xPais = e.T(s, {"xPais", "Pais"}, "BRASIL");
  end.fone = e.T(s, {"Fone"});
}

// Fills the identification group, taking the environment and emission type from leitor when the
// file has none. It reads no cUF and may leave cMunFG at 0; LerEmitente completes both, so this
// has to run first.
void LerIdentificacao(const TEntradaIni& e, TNFe& nfe, const TNFeIniReaderClass& leitor) {
  const std::string_view s = e.Secao("Identificacao", "ide");
  TIde& ide = nfe.Ide;
  ide.cNF = e.I(s, {"cNF", "Codigo"});
  ide.natOp = e.T(s, {"natOp", "NaturezaOperacao"});
  // The default "0" goes through the same conversion as a text from the file. Texto look-ups raise
  // for a text outside their table, where Codigo look-ups settle for a fallback.
  ide.indPag = e.Texto(s, {"indPag", "FormaPag"}, "0", IndicadorPagamentoDoTexto);
  ide.modelo = e.I(s, {"mod", "Modelo"}, 65);
  ide.serie = e.I(s, {"Serie"}, 1);
  ide.nNF = e.I(s, {"nNF", "Numero"});
  // The first key present wins, so an empty dhEmi hides a filled dEmi. A date that does not
  // convert raises and stops the whole load.
  ide.dEmi = e.Dt(s, {"dhEmi", "dEmi", "Emissao"});
  ide.dSaiEnt = e.Dt(s, {"dhSaiEnt", "dSaiEnt", "Saida"});
  ide.hSaiEnt = e.Dt(s, {"hSaiEnt"});
  ide.tpNF = e.Codigo(s, {"tpNF", "Tipo"}, "1", TipoNFeDoCodigo);
  ide.idDest = e.Codigo(s, {"idDest"}, "1", DestinoOperacaoDoCodigo);
  // 0 here means "not given" and is what LerEmitente tests before it supplies a municipality.
  ide.cMunFG = e.I(s, {"cMunFG"});
  // The reader's own setting applies only when the key is absent. A tpAmb with an unknown code
  // gets the conversion's fallback, not leitor.Ambiente; tpEmis below behaves the same.
  ide.tpAmb = e.Codigo(s, {"tpAmb"}, std::to_string(leitor.Ambiente), TipoAmbienteDoCodigo);
  ide.tpImp = e.Codigo(s, {"tpImp"}, "1", TipoImpressaoDoCodigo);
  ide.tpEmis = e.Codigo(s, {"tpEmis"}, std::to_string(leitor.tpEmis), TipoEmissaoDoCodigo);
  ide.finNFe = e.Codigo(s, {"finNFe", "Finalidade"}, "0", FinalidadeNFeDoCodigo);
  ide.indFinal = e.Codigo(s, {"indFinal"}, "0", ConsumidorFinalDoCodigo);
  ide.indPres = e.Codigo(s, {"indPres"}, "0", PresencaCompradorDoCodigo);
  ide.indIntermed = e.Codigo(s, {"indIntermed"}, "", IndIntermedDoCodigo);
  ide.procEmi = e.Codigo(s, {"procEmi"}, "0", ProcessoEmissaoDoCodigo);
  ide.verProc = e.T(s, {"verProc"}, "ZeltNFe");
  ide.dhCont = e.Dt(s, {"dhCont"});
  ide.xJust = e.T(s, {"xJust"});
  ide.cMunFGIBS = e.I(s, {"cMunFGIBS"});
  ide.tpNFDebito = e.Texto(s, {"tpNFDebito"}, "", TpNFDebitoDoTexto);
  ide.tpNFCredito = e.Texto(s, {"tpNFCredito"}, "", TpNFCreditoDoTexto);
  ide.gCompraGov.pRedutor = e.F(s, {"pRedutor"});
  // The entity type is read only with a reducer above zero; otherwise the model keeps the value it
  // had. tpOperGov does not depend on the reducer.
  if (ide.gCompraGov.pRedutor > 0) ide.gCompraGov.tpEnteGov = e.Texto(s, {"tpEnteGov"}, "", TpEnteGovDoTexto);
  ide.gCompraGov.tpOperGov = e.Texto(s, {"tpOperGov"}, "", TpOperGovDoTexto);

  // Numbered families are read up to the first missing number: with gPagAntecipado01 and
  // gPagAntecipado03 but no 02, only the first is taken. This family has two digits, hence the
  // limit of 99.
  for (int n = 1; n <= 99; ++n) {
    const std::string sec = Indice("gPagAntecipado", n, 2);
    std::string ref = e.T(sec, {"refNFe"}, "FIM");
    if (Fim(ref)) break;
    ide.gPagAntecipado.New().refNFe = std::move(ref);
  }
}

// Reads the referenced documents NFref001 onwards. Each section's type comes from Tipo or, without
// it, from the keys it holds, and the type decides which fields of the new item are filled.
void LerReferencias(const TEntradaIni& e, TNFe& nfe) {
  for (int n = 1; n <= 999; ++n) {
    const std::string s = Indice("NFref", n);
    std::string tipo = e.T(s, {"Tipo"}, "FIM");
    if (!Fim(tipo)) {
      // An explicit type wins over the keys and is compared in capitals, so "nfe" works too. A
      // type that no branch below knows still adds an item, with none of these fields filled.
      tipo = MaiusculasAscii(tipo);
    } else if (!e.T(s, {"refNFe"}).empty() || !e.T(s, {"refNFeSig"}).empty()) {
      tipo = "NFE";
    } else if (!e.T(s, {"refCTe"}).empty()) {
      tipo = "CTE";
    } else if (!e.T(s, {"nECF"}).empty()) {
      tipo = "ECF";
    } else if (!e.T(s, {"IE"}).empty()) {
      // IE has to be tested before CNPJ, because this kind of reference can hold both: IE with
      // CNPJ gives NFP, CNPJ alone gives NF.
      tipo = "NFP";
    } else if (!e.T(s, {"CNPJ"}).empty()) {
      tipo = "NF";
    } else {
      // No type and none of the identifying keys: the family ends here, whatever other keys the
      // section has.
      break;
    }
    TNFrefCollectionItem& r = nfe.Ide.NFref.New();
    // "SAT" can only come from an explicit Tipo; the inference above yields "NFE" for the same two
    // keys.
    if (tipo == "NFE" || tipo == "SAT") {
      r.refNFe = e.T(s, {"refNFe"});
      r.refNFeSig = e.T(s, {"refNFeSig"});
    } else if (tipo == "NF") {
      r.RefNF.cUF = e.I(s, {"cUF"});
      r.RefNF.AAMM = e.T(s, {"AAMM"});
      r.RefNF.CNPJ = e.T(s, {"CNPJ"});
      r.RefNF.modelo = e.I(s, {"mod", "Modelo"});
      r.RefNF.serie = e.I(s, {"Serie"});
      r.RefNF.nNF = e.I(s, {"nNF"});
    } else if (tipo == "NFP") {
      r.RefNFP.cUF = e.I(s, {"cUF"});
      r.RefNFP.AAMM = e.T(s, {"AAMM"});
      r.RefNFP.CNPJCPF = e.T(s, {"CNPJ", "CPF", "CNPJCPF"});
      r.RefNFP.IE = e.T(s, {"IE"});
      r.RefNFP.modelo = e.T(s, {"mod", "Modelo"});
      r.RefNFP.serie = e.I(s, {"Serie"});
      r.RefNFP.nNF = e.I(s, {"nNF"});
    } else if (tipo == "CTE") {
      r.refCTe = e.T(s, {"refCTe"});
    } else if (tipo == "ECF") {
      // The writer names the coupon's model "modelo": read last, after the older names.
      r.RefECF.modelo = e.Codigo(s, {"mod", "ModECF", "modelo"}, "", ECFModRefDoCodigo);
      r.RefECF.nECF = e.T(s, {"nECF"});
      r.RefECF.nCOO = e.T(s, {"nCOO"});
    }
  }
}

// Fills the emitter and then the two identification fields that depend on it, so it runs after
// LerIdentificacao.
void LerEmitente(const TEntradaIni& e, TNFe& nfe) {
  const std::string_view s = e.Secao("Emitente", "emit");
  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = e.T(s, {"CNPJ", "CNPJCPF", "CPF"});
  emit.xNome = e.T(s, {"xNome", "Razao"});
  emit.xFant = e.T(s, {"xFant", "Fantasia"});
  emit.IE = e.T(s, {"IE"});
  emit.IEST = e.T(s, {"IEST"});
  emit.IM = e.T(s, {"IM"});
  emit.CNAE = e.T(s, {"CNAE"});
  emit.CRT = e.Codigo(s, {"CRT"}, "3", CRTDoCodigo);
  LerEndereco(e, s, emit.EnderEmit);
  // Needs the address already read, since the state code falls back on its UF: "SP" gives 35 in
  // the IBGE table. The max turns a negative result for an unknown UF into 0.
  nfe.Ide.cUF = e.I(s, {"cUF"}, std::max(0, CodigoIBGEDaUF(emit.EnderEmit.UF)));
  // A municipality from the identification section is kept. Otherwise the emitter's cMunFG is
  // used, then CidadeCod, then the address: a section holding only cMun=3550308 gives 3550308
  // here. If the first key present is not an integer, the address code is used as well, without
  // trying the next key.
  if (nfe.Ide.cMunFG == 0) nfe.Ide.cMunFG = e.I(s, {"cMunFG", "CidadeCod"}, emit.EnderEmit.cMun);
}

void LerAvulsa(const TEntradaIni& e, TAvulsa& a) {
  const std::string_view s = "Avulsa";
  // CNPJ decides whether the group exists. Without it nothing is assigned, and a bad date in the
  // section is never converted, so it cannot raise.
  if (e.T(s, {"CNPJ"}).empty()) return;
  a.CNPJ = e.T(s, {"CNPJ"});
  a.xOrgao = e.T(s, {"xOrgao"});
  a.matr = e.T(s, {"matr"});
  a.xAgente = e.T(s, {"xAgente"});
  a.fone = e.T(s, {"fone"});
  a.UF = e.T(s, {"UF"});
  a.nDAR = e.T(s, {"nDAR"});
  a.dEmi = e.Dt(s, {"dEmi"});
  a.vDAR = e.D4(s, {"vDAR"});
  a.repEmi = e.T(s, {"repEmi"});
  a.dPag = e.Dt(s, {"dPag"});
}

void LerDestinatario(const TEntradaIni& e, TDest& d) {
  const std::string_view s = e.Secao("Destinatario", "dest");
  d.idEstrangeiro = e.T(s, {"idEstrangeiro"});
  // Key order matters when several are present: with "CNPJ=" left empty and CPF filled, the result
  // is empty, because the first key present wins even without text.
  d.CNPJCPF = e.T(s, {"CNPJ", "CNPJCPF", "CPF"});
  d.xNome = e.T(s, {"xNome", "NomeRazao"});
  d.indIEDest = e.Codigo(s, {"indIEDest"}, "1", IndIEDestDoCodigo);
  d.IE = e.T(s, {"IE"});
  d.ISUF = e.T(s, {"ISUF"});
  d.IM = e.T(s, {"IM"});
  d.Email = e.T(s, {"Email"});
  LerEndereco(e, s, d.EnderDest);
}

// Reads the pick-up or the delivery place, according to the section name passed. The street is the
// test for the group, under the name xLgr alone; without it the model's place stays untouched.
void LerLocal(const TEntradaIni& e, std::string_view s, TLocal& l) {
  if (e.T(s, {"xLgr"}).empty()) return;
  l.CNPJCPF = e.T(s, {"CNPJ", "CPF", "CNPJCPF"});
  l.xNome = e.T(s, {"xNome"});
  l.xLgr = e.T(s, {"xLgr"});
  // Unlike LerEndereco, number and complement are overwritten here even by an empty text.
  l.nro = e.T(s, {"nro"});
  l.xCpl = e.T(s, {"xCpl"});
  l.xBairro = e.T(s, {"xBairro"});
  l.cMun = e.I(s, {"cMun"});
  l.xMun = e.T(s, {"xMun"});
  l.UF = e.T(s, {"UF"});
  l.CEP = e.I(s, {"CEP"});
  l.cPais = e.I(s, {"cPais", "PaisCod"}, 1058);
  l.xPais = e.T(s, {"xPais", "Pais"}, "BRASIL");
  l.fone = e.T(s, {"Fone"});
  l.Email = e.T(s, {"Email"});
  l.IE = e.T(s, {"IE"});
}

void LerAutXML(const TEntradaIni& e, TNFe& nfe) {
  for (int n = 1; n <= 999; ++n) {
    // Keeping only the digits also turns the default "FIM" into an empty text, so one emptiness
    // test covers an absent key, an end mark and a value without digits.
    std::string doc = SomenteNumeros(e.T(Indice("autXML", n, 3), {"CNPJ", "CPF", "CNPJCPF"}, "FIM"));
    // Two-digit names are accepted as well: number 7 is looked up as autXML007 and then as
    // autXML07. From 100 on both widths give the same name, so a second try would repeat the
    // first.
    if (doc.empty() && n <= 99)
      doc = SomenteNumeros(e.T(Indice("autXML", n, 2), {"CNPJ", "CPF", "CNPJCPF"}, "FIM"));
    if (doc.empty()) break;
    nfe.autXML.New().CNPJCPF = std::move(doc);
  }
}

// Fills the document's totals. The ICMS, ISSQN and retention amounts are assigned without testing
// their sections, so an absent section sets them to zero; the groups guarded by Existe keep the
// model's values instead.
void LerTotais(const TEntradaIni& e, TTotal& t) {
  const std::string_view s = "Total";
  TICMSTot& i = t.ICMSTot;
  i.vBC = e.D4(s, {"vBC", "BaseICMS"});
  i.vICMS = e.D4(s, {"vICMS", "ValorICMS"});
  i.vICMSDeson = e.D4(s, {"vICMSDeson"});
  i.vFCP = e.D4(s, {"vFCP", "ValorFCP"});
  i.vICMSUFDest = e.D4(s, {"vICMSUFDest"});
  i.vICMSUFRemet = e.D4(s, {"vICMSUFRemet"});
  i.vFCPUFDest = e.D4(s, {"vFCPUFDest"});
  i.vBCST = e.D4(s, {"vBCST", "BaseICMSSubstituicao"});
  i.vST = e.D4(s, {"vST", "ValorICMSSubstituicao"});
  i.vFCPST = e.D4(s, {"vFCPST", "ValorFCPST"});
  i.vFCPSTRet = e.D4(s, {"vFCPSTRet", "ValorFCPSTRet"});
  i.qBCMono = e.D4(s, {"qBCMono"});
  i.vICMSMono = e.D4(s, {"vICMSMono"});
  i.qBCMonoReten = e.D4(s, {"qBCMonoReten"});
  i.vICMSMonoReten = e.D4(s, {"vICMSMonoReten"});
  i.qBCMonoRet = e.D4(s, {"qBCMonoRet"});
  i.vICMSMonoRet = e.D4(s, {"vICMSMonoRet"});
  i.vProd = e.D4(s, {"vProd", "ValorProduto"});
  i.vFrete = e.D4(s, {"vFrete", "ValorFrete"});
  i.vSeg = e.D4(s, {"vSeg", "ValorSeguro"});
  i.vDesc = e.D4(s, {"vDesc", "ValorDesconto"});
  i.vII = e.D4(s, {"vII", "ValorII"});
  i.vIPI = e.D4(s, {"vIPI", "ValorIPI"});
  i.vIPIDevol = e.D4(s, {"vIPIDevol", "ValorIPIDevol"});
  i.vPIS = e.D4(s, {"vPIS", "ValorPIS"});
  i.vCOFINS = e.D4(s, {"vCOFINS", "ValorCOFINS"});
  i.vOutro = e.D4(s, {"vOutro", "ValorOutrasDespesas"});
  i.vNF = e.D4(s, {"vNF", "ValorNota"});
  i.vTotTrib = e.D4(s, {"vTotTrib"});
  // From here to the end of the IBS/CBS groups the amounts are read as double, not as Currency, so
  // the money range that makes D4 fall back to its default does not apply.
  t.vNFTot = e.F(s, {"vNFTot"});

  if (e.Existe("ISTot")) t.ISTot.vIS = e.F("ISTot", {"vIS"});
  // INI sections are flat, so the nesting of the groups is rebuilt by these tests. A [gIBSUFTot]
  // counts only when [IBSCBSTot] and [gIBS] exist too; without [gIBS] its amounts are ignored.
  if (e.Existe("IBSCBSTot")) {
    TIBSCBSTot& r = t.IBSCBSTot;
    r.vBCIBSCBS = e.F("IBSCBSTot", {"vBCIBSCBS"});
    if (e.Existe("gIBS")) {
      r.gIBS.vIBS = e.F("gIBS", {"vIBS"});
      r.gIBS.vCredPres = e.F("gIBS", {"vCredPres"});
      r.gIBS.vCredPresCondSus = e.F("gIBS", {"vCredPresCondSus"});
      if (e.Existe("gIBSUFTot")) {
        r.gIBS.gIBSUFTot.vDif = e.F("gIBSUFTot", {"vDif"});
        r.gIBS.gIBSUFTot.vDevTrib = e.F("gIBSUFTot", {"vDevTrib"});
        r.gIBS.gIBSUFTot.vIBSUF = e.F("gIBSUFTot", {"vIBSUF"});
      }
      if (e.Existe("gIBSMunTot")) {
        r.gIBS.gIBSMunTot.vDif = e.F("gIBSMunTot", {"vDif"});
        r.gIBS.gIBSMunTot.vDevTrib = e.F("gIBSMunTot", {"vDevTrib"});
        r.gIBS.gIBSMunTot.vIBSMun = e.F("gIBSMunTot", {"vIBSMun"});
      }
    }
    // Depends on [IBSCBSTot] alone, not on [gIBS]; the same holds for [gMono] below.
    if (e.Existe("gCBSTot")) {
      r.gCBS.vDif = e.F("gCBSTot", {"vDif"});
      r.gCBS.vDevTrib = e.F("gCBSTot", {"vDevTrib"});
      r.gCBS.vCBS = e.F("gCBSTot", {"vCBS"});
      r.gCBS.vCredPres = e.F("gCBSTot", {"vCredPres"});
      r.gCBS.vCredPresCondSus = e.F("gCBSTot", {"vCredPresCondSus"});
    }
    if (e.Existe("gMono")) {
      TgMono& m = r.gMono;
      m.vIBSMono = e.F("gMono", {"vIBSMono"});
      m.vCBSMono = e.F("gMono", {"vCBSMono"});
      m.vIBSMonoReten = e.F("gMono", {"vIBSMonoReten"});
      m.vCBSMonoReten = e.F("gMono", {"vCBSMonoReten"});
      m.vIBSMonoRet = e.F("gMono", {"vIBSMonoRet"});
      m.vCBSMonoRet = e.F("gMono", {"vCBSMonoRet"});
    }
  }

  const std::string_view q = "ISSQNtot";
  TISSQNtot& iss = t.ISSQNtot;
  iss.vServ = e.D4(q, {"vServ", "ValorServicos"});
  iss.vBC = e.D4(q, {"vBC", "ValorBaseISS"});
  iss.vISS = e.D4(q, {"vISS", "ValorISSQN"});
  iss.vPIS = e.D4(q, {"vPIS", "ValorPISISS"});
  // The alias is matched as spelled here. With another spelling, files that use this key would
  // silently give zero.
  iss.vCOFINS = e.D4(q, {"vCOFINS", "ValorCONFINSISS"});
  // The one look-up of the totals that can raise for a bad value; the amounts fall back to zero.
  iss.dCompet = e.Dt(q, {"dCompet"});
  iss.vDeducao = e.D4(q, {"vDeducao"});
  iss.vOutro = e.D4(q, {"vOutro"});
  iss.vDescIncond = e.D4(q, {"vDescIncond"});
  iss.vDescCond = e.D4(q, {"vDescCond"});
  iss.vISSRet = e.D4(q, {"vISSRet"});
  iss.cRegTrib = e.Codigo(q, {"cRegTrib"}, "0", RegTribISSQNDoCodigo);

  const std::string_view r = "retTrib";
  TretTrib& ret = t.retTrib;
  ret.vRetPIS = e.D4(r, {"vRetPIS"});
  ret.vRetCOFINS = e.D4(r, {"vRetCOFINS"});
  ret.vRetCSLL = e.D4(r, {"vRetCSLL"});
  ret.vBCIRRF = e.D4(r, {"vBCIRRF"});
  ret.vIRRF = e.D4(r, {"vIRRF"});
  ret.vBCRetPrev = e.D4(r, {"vBCRetPrev"});
  ret.vRetPrev = e.D4(r, {"vRetPrev"});
}

void LerTransporte(const TEntradaIni& e, TTransp& t) {
  const std::string_view s = e.Secao("Transportador", "transp");
  // Without a freight key the code "0" is converted, so the field is always assigned.
  t.modFrete = e.Codigo(s, {"modFrete", "FretePorConta"}, "0", ModalidadeFreteDoCodigo);
  t.Transporta.CNPJCPF = e.T(s, {"CNPJCPF"});
  t.Transporta.xNome = e.T(s, {"xNome", "NomeRazao"});
  t.Transporta.IE = e.T(s, {"IE"});
  t.Transporta.xEnder = e.T(s, {"xEnder", "Endereco"});
  t.Transporta.xMun = e.T(s, {"xMun", "Cidade"});
  t.Transporta.UF = e.T(s, {"UF"});
  t.retTransp.vServ = e.D4(s, {"vServ", "ValorServico"});
  t.retTransp.vBCRet = e.D4(s, {"vBCRet", "ValorBase"});
  t.retTransp.pICMSRet = e.D4(s, {"pICMSRet", "Aliquota"});
  t.retTransp.vICMSRet = e.D4(s, {"vICMSRet", "Valor"});
  t.retTransp.CFOP = e.T(s, {"CFOP"});
  t.retTransp.cMunFG = e.I(s, {"cMunFG", "CidadeCod"});
  t.veicTransp.placa = e.T(s, {"Placa"});
  // The vehicle's state has a key of its own because UF in this same section is the carrier's.
  t.veicTransp.UF = e.T(s, {"UFPlaca"});
  t.veicTransp.RNTC = e.T(s, {"RNTC"});
  t.vagao = e.T(s, {"vagao"});
  t.balsa = e.T(s, {"balsa"});

  for (int n = 1; n <= 999; ++n) {
    const std::string r = Indice("Reboque", n);
    std::string placa = e.T(r, {"placa"}, "FIM");
    if (Fim(placa)) break;
    TReboqueCollectionItem& reb = t.Reboque.New();
    reb.placa = std::move(placa);
    reb.UF = e.T(r, {"UF"});
    reb.RNTC = e.T(r, {"RNTC"});
  }

  for (int n = 1; n <= 999; ++n) {
    const std::string volume = Indice("Volume", n);
    // The name is chosen for each number separately, so Volume001 may be followed by vol002. When
    // both exist for one number, the vol section is ignored.
    const std::string v = e.Existe(volume) ? volume : Indice("vol", n);
    // The same key lists serve the end test and the reading, which keeps the two in step. An
    // initializer_list does not own its elements: they live as long as these variables, so a list
    // must not be kept beyond the iteration.
    const TChaves qVol{"qVol", "Quantidade"}, esp{"esp", "Especie"}, marca{"Marca"},
        nVol{"nVol", "Numeracao"}, pesoL{"pesoL", "PesoLiquido"}, pesoB{"pesoB", "PesoBruto"};
    // No single key is required of a volume, so the family ends only when all six texts are empty.
    // A section with just pesoB=10 is still a volume, and "FIM" is no end mark here.
    if (e.T(v, qVol).empty() && e.T(v, esp).empty() && e.T(v, marca).empty() &&
        e.T(v, nVol).empty() && e.T(v, pesoL).empty() && e.T(v, pesoB).empty())
      break;
    TVolCollectionItem& vol = t.Vol.New();
    // Absent, the quantity stays "not given" (a quantity of 0 is one of its own).
    if (e.Bruto(v, qVol) != nullptr) vol.qVol = e.I(v, qVol, 0);
    vol.esp = e.T(v, esp);
    vol.marca = e.T(v, marca);
    vol.nVol = e.T(v, nVol);
    vol.pesoL = e.D4(v, pesoL);
    vol.pesoB = e.D4(v, pesoB);
    for (int m = 1; m <= 999; ++m) {
      // Seals carry both numbers in the name: the third seal of volume 2 is lacres002003, or
      // Lacre002003 under the alias. The seal count restarts at 1 for each volume.
      const std::string lacres = Indice(Indice("lacres", n), m);
      const std::string l = e.Existe(lacres) ? lacres : Indice(Indice("Lacre", n), m);
      std::string nLacre = e.T(l, {"nLacre"}, "FIM");
      if (Fim(nLacre)) break;
      vol.Lacres.New().nLacre = std::move(nLacre);
    }
  }
}

void LerCobrancaEPagamento(const TEntradaIni& e, TNFe& nfe) {
  const std::string_view f = e.Secao("Fatura", "fat");
  TFat& fat = nfe.Cobr.Fat;
  fat.nFat = e.T(f, {"nFat", "Numero"});
  fat.vOrig = e.D4(f, {"vOrig", "ValorOriginal"});
  fat.vDesc = e.D4(f, {"vDesc", "ValorDesconto"});
  fat.vLiq = e.D4(f, {"vLiq", "ValorLiquido"});

  for (int n = 1; n <= 999; ++n) {
    const std::string duplicata = Indice("Duplicata", n);
    // As with the volumes, the alias is tried only when the first name has no section for this
    // number.
    const std::string d = e.Existe(duplicata) ? duplicata : Indice("dup", n);
    std::string nDup = e.T(d, {"nDup", "Numero"}, "FIM");
    if (Fim(nDup)) break;
    TDupCollectionItem& dup = nfe.Cobr.Dup.New();
    dup.nDup = std::move(nDup);
    // An absent due date gives the unset date, but one that does not convert raises after the item
    // has been added.
    dup.dVenc = e.Dt(d, {"dVenc", "DataVencimento"});
    dup.vDup = e.D4(d, {"vDup", "Valor"});
  }

  for (int n = 1; n <= 999; ++n) {
    const std::string p = Indice("pag", n);
    const std::string tPag = e.T(p, {"tPag"}, "FIM");
    if (Fim(tPag)) break;
    TpagCollectionItem& pag = nfe.pag.New();
    bool ok = false;
    // The ok flag is not consulted: a payment with an unknown code stays in the list with whatever
    // the conversion returns.
    pag.tPag = FormaPagamentoDoCodigo(ok, tPag);
    pag.xPag = e.T(p, {"xPag"});
    pag.vPag = e.D4(p, {"vPag"});
    pag.dPag = e.Dt(p, {"dPag"});
    pag.CNPJPag = e.T(p, {"CNPJPag"});
    pag.UFPag = e.T(p, {"UFPag"});
    pag.indPag = e.Texto(p, {"indPag"}, "", IndicadorPagamentoDoTexto);
    pag.tpIntegra = e.Codigo(p, {"tpIntegra"}, "", TpIntegraDoCodigo);
    pag.CNPJ = e.T(p, {"CNPJ"});
    // No brand is the model's own "not informed" (written as an empty code), not the
    // table's first brand.
    const std::string tBand = e.T(p, {"tBand"});
    if (!tBand.empty()) pag.tBand = BandeiraCartaoDoCodigo(ok, tBand);
    pag.cAut = e.T(p, {"cAut"});
    pag.CNPJReceb = e.T(p, {"CNPJReceb"});
    pag.idTermPag = e.T(p, {"idTermPag"});
    // Change belongs to the payment list as a whole, not to one payment. The last positive value
    // wins: 5.00 in pag001 and nothing in pag002 leaves 5.00, while 2.00 in pag002 replaces it.
    if (const Currency troco = e.D4(p, {"vTroco"}); troco > Currency()) nfe.pag.vTroco = troco;
  }

  // Assigned without testing the section, so a file without it sets both fields to empty.
  nfe.infIntermed.CNPJ = e.T("infIntermed", {"CNPJ"});
  nfe.infIntermed.idCadIntTran = e.T("infIntermed", {"idCadIntTran"});
}

// Reads the closing groups: notes, export, purchase, sugar cane, supplement, technical contact and
// agricultural data. Some are guarded by a section or key test and keep the model's values when it
// fails; others are assigned in any case.
void LerDadosAdicionais(const TEntradaIni& e, TNFe& nfe) {
  const std::string_view s = e.Secao("DadosAdicionais", "infAdic");
  TInfAdic& a = nfe.InfAdic;
  a.infAdFisco = e.T(s, {"infAdFisco", "Fisco"});
  a.infCpl = e.T(s, {"infCpl", "Complemento"});

  for (int n = 1; n <= 999; ++n) {
    const std::string obs = Indice("obsCont", n);
    // The alias is a numbered section, InfAdic001, and not the section of the notes read above.
    const std::string o = e.Existe(obs) ? obs : Indice("InfAdic", n);
    std::string campo = e.T(o, {"xCampo", "Campo"}, "FIM");
    // The field name decides whether the entry exists. A section with only xTexto ends the list,
    // and later numbers are not looked at.
    if (Fim(campo)) break;
    TobsContCollectionItem& item = a.obsCont.New();
    item.xCampo = std::move(campo);
    item.xTexto = e.T(o, {"xTexto", "Texto"});
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string o = Indice("obsFisco", n);
    std::string campo = e.T(o, {"xCampo", "Campo"}, "FIM");
    if (Fim(campo)) break;
    TobsFiscoCollectionItem& item = a.obsFisco.New();
    item.xCampo = std::move(campo);
    item.xTexto = e.T(o, {"xTexto", "Texto"});
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string p = Indice("procRef", n);
    std::string nProc = e.T(p, {"nProc"}, "FIM");
    if (Fim(nProc)) break;
    TprocRefCollectionItem& item = a.procRef.New();
    item.nProc = std::move(nProc);
    item.indProc = e.Codigo(p, {"indProc"}, "0", IndicadorProcessoDoCodigo);
    item.tpAto = e.Codigo(p, {"tpAto"}, "", TpAtoDoCodigo);
  }

  // An empty UFembarq (the writer writes it so when only UFSaidaPais is set) counts as absent.
  if (e.Tem("exporta", {"UFembarq"}) || e.Tem("exporta", {"UFSaidaPais"})) {
    // Either state is enough to read the group; then all five fields are assigned, including those
    // that are empty.
    TExporta& x = nfe.exporta;
    x.UFembarq = e.T("exporta", {"UFembarq"});
    x.xLocEmbarq = e.T("exporta", {"xLocEmbarq"});
    x.UFSaidaPais = e.T("exporta", {"UFSaidaPais"});
    x.xLocExporta = e.T("exporta", {"xLocExporta"});
    x.xLocDespacho = e.T("exporta", {"xLocDespacho"});
  }
  {
    // Read into locals first, so that the model changes only if at least one of the three has
    // text. The other two are then overwritten even if empty.
    std::string xNEmp = e.T("compra", {"xNEmp"}), xPed = e.T("compra", {"xPed"}),
                xCont = e.T("compra", {"xCont"});
    if (!xNEmp.empty() || !xPed.empty() || !xCont.empty()) {
      nfe.compra.xNEmp = std::move(xNEmp);
      nfe.compra.xPed = std::move(xPed);
      nfe.compra.xCont = std::move(xCont);
    }
  }

  // The cane totals are assigned without a section test. Days and deductions have their own
  // numbered sections and are read even when [cana] is absent.
  Tcana& c = nfe.cana;
  c.safra = e.T("cana", {"safra"});
  c.ref = e.T("cana", {"ref"});
  c.qTotMes = e.F("cana", {"qTotMes"});
  c.qTotAnt = e.F("cana", {"qTotAnt"});
  c.qTotGer = e.F("cana", {"qTotGer"});
  c.vFor = e.D4("cana", {"vFor"});
  c.vTotDed = e.D4("cana", {"vTotDed"});
  c.vLiqFor = e.D4("cana", {"vLiqFor"});
  for (int n = 1; n <= 999; ++n) {
    const std::string f = Indice("forDia", n);
    // Absent, empty or "FIM" ends the days quietly. Anything else must be an integer: "dia=x" in
    // forDia002 raises an error naming that key and section.
    if (Fim(e.T(f, {"dia"}, "FIM"))) break;
    // Converted before the item is created, so a bad day leaves no half-filled entry in the list.
    const int dia = e.IEstrito(f, {"dia"});
    TForDiaCollectionItem& item = c.fordia.New();
    item.dia = dia;
    item.qtde = e.D4(f, {"qtde"});
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string d = Indice("deduc", n);
    std::string xDed = e.T(d, {"xDed"}, "FIM");
    if (Fim(xDed)) break;
    TDeducCollectionItem& item = c.deduc.New();
    item.xDed = std::move(xDed);
    item.vDed = e.D4(d, {"vDed"});
  }

  if (e.Existe("infNFeSupl")) {
    nfe.infNFeSupl.qrCode = e.T("infNFeSupl", {"qrCode"});
    nfe.infNFeSupl.urlChave = e.T("infNFeSupl", {"urlChave"});
  }
  if (e.Existe("infRespTec")) {
    TinfRespTec& r = nfe.infRespTec;
    r.CNPJ = e.T("infRespTec", {"CNPJ"});
    r.xContato = e.T("infRespTec", {"xContato"});
    r.email = e.T("infRespTec", {"email"});
    r.fone = e.T("infRespTec", {"fone"});
  }
  for (int n = 1; n <= 99; ++n) {
    // Two digits and at most 99 sections: defensivo01 to defensivo99.
    const std::string d = Indice("defensivo", n, 2);
    std::string receita = e.T(d, {"nReceituario"}, "FIM");
    if (Fim(receita)) break;
    TdefensivoCollectionItem& item = nfe.agropecuario.defensivo.New();
    item.nReceituario = std::move(receita);
    item.CPFRespTec = e.T(d, {"CPFRespTec"});
  }
  if (e.Existe("guiaTransito")) {
    TguiaTransito& g = nfe.agropecuario.guiaTransito;
    g.UFGuia = e.T("guiaTransito", {"UFGuia"});
    // A guide type outside the table raises, and that ends the load.
    g.tpGuia = e.Texto("guiaTransito", {"tpGuia"}, "", TpGuiaDoTexto);
    g.serieGuia = e.T("guiaTransito", {"serieGuia"});
    // "0" stands in only for an absent key; a key present without text leaves the number empty.
    g.nGuia = e.T("guiaTransito", {"nGuia"}, "0");
  }
}

}  // namespace

// Loads the INI text, or the file it names, and copies its values group by group into the reader's
// document. The document is not cleared first, so fields of skipped groups keep their values. The
// result is true whenever it returns; failures arrive as exceptions, which can leave the document
// partly filled.
bool TNFeIniReader::LerIni(const std::string& AIniString) {
  TZeltIniFile ini;
  CarregarIniDeTextoOuArquivo(ini, AIniString);
  // Holds references to ini and Formato, so ini has to outlive it.
  const TEntradaIni e(ini, Formato);
  TNFe& nfe = FNFe;

  double versao = 0;
  // Without a version in the file, the reader's VersaoDF is turned into text and takes the same
  // path. A text that is not a number gives 0, not VersaoDF.
  nfe.infNFe.Versao =
      LerNumeroTolerante(e.T("infNFe", {"versao"}, TextoVersaoDF(VersaoDF)), versao) ? versao : 0;

  // Identification comes before the emitter, which fills the state and municipality codes left
  // open here.
  LerIdentificacao(e, nfe, *this);
  LerReferencias(e, nfe);
  LerEmitente(e, nfe);
  LerAvulsa(e, nfe.Avulsa);
  LerDestinatario(e, nfe.Dest);
  LerLocal(e, "Retirada", nfe.Retirada);
  LerLocal(e, "Entrega", nfe.Entrega);
  LerAutXML(e, nfe);
  LerItensIni(e, nfe);
  LerTotais(e, nfe.Total);
  LerTransporte(e, nfe.Transp);
  LerCobrancaEPagamento(e, nfe);
  LerDadosAdicionais(e, nfe);
  return true;
}

}  // namespace zelt
