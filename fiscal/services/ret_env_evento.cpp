// fiscal/services/ret_env_evento.cpp
// Reading event texts into the event model, group by group in document order, so that a
// failure half-way leaves the groups read before it.
#include "fiscal/services/ret_env_evento.hpp"

#include <exception>

#include "fiscal/xml/xml_base.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// The first child element of that local name, or a failure: the text is not the event it
// claims to be.
TZeltXmlNode Exigir(TZeltXmlNode pai, std::string_view nome) {
  TZeltXmlNode no = pai.FindAnyNs(nome);
  if (!no) throw EZeltXmlException("Elemento <" + std::string(nome) + "> não encontrado");
  return no;
}

TZeltXmlNode Filho(TZeltXmlNode pai, std::string_view nome) { return pai.FindAnyNs(nome); }
std::string Texto(TZeltXmlNode pai, std::string_view nome) { return TextoDoNo(Filho(pai, nome)); }
int Inteiro(TZeltXmlNode pai, std::string_view nome) { return InteiroDoNo(Filho(pai, nome)); }
TDateTime DataHora(TZeltXmlNode pai, std::string_view nome) {
  return DataHoraDoNo(Filho(pai, nome), TZeltTipoCampo::tcDatHor);
}

// The code conversions of the layout; a code outside a table gives its first member.
TpcnTipoAmbiente Ambiente(TZeltXmlNode pai) {
  bool ok = false;
  return TipoAmbienteDoCodigo(ok, Texto(pai, "tpAmb"));
}
TpcnTpEvento TipoEvento(TZeltXmlNode pai) {
  bool ok = false;
  return TpEventoNFeDoCodigo(ok, Texto(pai, "tpEvento"));
}
// The element CNPJ, or CPF when that is blank, in any namespace.
std::string CNPJouCPF(TZeltXmlNode pai) {
  std::string r = Texto(pai, "CNPJ");
  return r.empty() ? Texto(pai, "CPF") : r;
}

void LerDetalhe(TZeltXmlNode d, TDetEvento& det) {
  bool ok = false;
  det.descEvento = Texto(d, "descEvento");
  det.xCorrecao = Texto(d, "xCorrecao");
  det.SetxCondUso(Texto(d, "xCondUso"));
  det.nProt = Texto(d, "nProt");
  det.xJust = Texto(d, "xJust");
  det.cOrgaoAutor = Inteiro(d, "cOrgaoAutor");
  det.tpAutor = TipoAutorDoCodigo(ok, Texto(d, "tpAutor"));
  det.verAplic = Texto(d, "verAplic");
  det.dhEmi = DataHora(d, "dhEmi");
  det.tpNF = TipoNFeDoCodigo(ok, Texto(d, "tpNF"));
  det.IE = Texto(d, "IE");
  det.dhEntrega = DataHora(d, "dhEntrega");
  det.nDoc = Texto(d, "nDoc");
  det.xNome = Texto(d, "xNome");
  det.latGPS = DecimalDoNo(Filho(d, "latGPS"));
  det.longGPS = DecimalDoNo(Filho(d, "longGPS"));
  det.hashComprovante = Texto(d, "hashComprovante");
  det.dhHashComprovante = DataHora(d, "dhHashComprovante");
  det.nProtEvento = Texto(d, "nProtEvento");
  det.tpAutorizacao = PermissaoAutorizacaoDoCodigo(ok, Texto(d, "tpAutorizacao"));
  det.dhTentativaEntrega = DataHora(d, "dhTentativaEntrega");
  det.nTentativa = Inteiro(d, "nTentativa");
  det.tpMotivo = TpMotivoDoCodigo(ok, Texto(d, "tpMotivo"));
  det.xJustMotivo = Texto(d, "xJustMotivo");
  det.hashTentativaEntrega = Texto(d, "hashTentativaEntrega");
  det.dhHashTentativaEntrega = DataHora(d, "dhHashTentativaEntrega");

  // The NF-e EPEC's recipient with the amounts inside it.
  if (TZeltXmlNode dest = Filho(d, "dest")) {
    det.dest.UF = Texto(dest, "UF");
    det.dest.CNPJCPF = CNPJouCPF(dest);
    det.dest.idEstrangeiro = Texto(dest, "idEstrangeiro");
    det.dest.IE = Texto(dest, "IE");
    det.vNF = CurrencyDoNo(Filho(dest, "vNF"));
    det.vICMS = CurrencyDoNo(Filho(dest, "vICMS"));
    det.vST = CurrencyDoNo(Filho(dest, "vST"));
  }
  if (TZeltXmlNode aut = Filho(d, "autXML")) det.autXML.New().CNPJCPF = CNPJouCPF(aut);
  for (TZeltXmlNode p : d.FindAllAnyNs("detPag")) {
    TdetPagCollectionItem& pag = det.detPag.New();
    pag.indPag = IndicadorPagamentoDoTexto(Texto(p, "indPag"));  // strict: raises
    pag.tPag = FormaPagamentoDoCodigo(ok, Texto(p, "tPag"));
    pag.xPag = Texto(p, "xPag");
    pag.vPag = CurrencyDoNo(Filho(p, "vPag"));
    pag.dPag = DataHoraDoNo(Filho(p, "dPag"), TZeltTipoCampo::tcDat);
    pag.CNPJPag = Texto(p, "CNPJPag");
    pag.UFPag = Texto(p, "UFPag");
    pag.CNPJIF = Texto(p, "CNPJIF");
    pag.tBand = BandeiraCartaoDoCodigo(ok, Texto(p, "tBand"));
    pag.cAut = Texto(p, "cAut");
    pag.CNPJReceb = Texto(p, "CNPJReceb");
    pag.UFReceb = Texto(p, "UFReceb");
  }
}

// The event of an infEvento element of an evento.
void LerEvento(TZeltXmlNode i, TInfEvento& e) {
  e.id = ValorDoAtributo(i, "Id");
  e.SetcOrgao(Inteiro(i, "cOrgao"));
  e.tpAmb = Ambiente(i);
  e.CNPJ = CNPJouCPF(i);
  e.chNFe = Texto(i, "chNFe");
  e.dhEvento = DataHora(i, "dhEvento");
  e.tpEvento = TipoEvento(i);
  e.nSeqEvento = Inteiro(i, "nSeqEvento");
  e.versaoEvento = Texto(i, "verEvento");
  LerDetalhe(Filho(i, "detEvento"), e.detEvento);  // none: every detail field empty
}

// One answered event, from the infEvento element of a retEvento.
void LerResposta(TZeltXmlNode i, TRetInfEventoCollection& lista) {
  TRetInfEvento& r = lista.New().RetInfEvento;
  r.XML = i.OuterXml();
  r.Id = ValorDoAtributo(i, "Id");
  r.tpAmb = Ambiente(i);
  r.verAplic = Texto(i, "verAplic");
  r.cOrgao = Inteiro(i, "cOrgao");
  r.cStat = Inteiro(i, "cStat");
  r.xMotivo = Texto(i, "xMotivo");
  r.chNFe = Texto(i, "chNFe");
  r.tpEvento = TipoEvento(i);
  r.xEvento = Texto(i, "xEvento");
  r.nSeqEvento = Inteiro(i, "nSeqEvento");
  r.CNPJDest = Texto(i, "CNPJDest");
  if (r.CNPJDest.empty()) r.CNPJDest = Texto(i, "CPFDest");
  r.emailDest = Texto(i, "emailDest");
  r.cOrgaoAutor = Inteiro(i, "cOrgaoAutor");
  r.dhRegEvento = DataHora(i, "dhRegEvento");
  r.nProt = Texto(i, "nProt");
  for (TZeltXmlNode p : i.FindAllAnyNs("chNFePend")) r.chNFePend.New().ChavePend = TextoDoNo(p);
}

}  // namespace

bool TRetEventoNFe::LerXml() {
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno, Limites);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return true;

    // The lote's fields and its answers. An element without a versao of its own (the NFeDFe
    // wrapper) leaves the version read from the event.
    const auto lerLote = [&](TZeltXmlNode e) {
      if (e.HasAttribute("versao")) versao = ValorDoAtributo(e, "versao");
      idLote = Inteiro64DoNo(Filho(e, "idLote"));
      tpAmb = Ambiente(e);
      verAplic = Texto(e, "verAplic");
      cOrgao = Inteiro(e, "cOrgao");
      cStat = Inteiro(e, "cStat");
      xMotivo = Texto(e, "xMotivo");
      for (TZeltXmlNode r : e.FindAllAnyNs("retEvento")) LerResposta(Exigir(r, "infEvento"), retEvento);
    };

    const std::string nome = raiz.LocalName();
    if (nome == "procEventoNFe" || nome == "envEvento") {
      versao = ValorDoAtributo(raiz, "versao");
      LerEvento(Exigir(Exigir(raiz, "evento"), "infEvento"), InfEvento);
      lerLote(raiz);
    } else if (nome == "NFeDFe") {
      // The consultation wraps its processed events once more: NFeDFe > procEventoNFe >
      // procEventoNFe. The event and its answer are read from the inner one, which holds both.
      const TZeltXmlNode proc = Exigir(Exigir(raiz, "procEventoNFe"), "procEventoNFe");
      versao = ValorDoAtributo(proc, "versao");
      LerEvento(Exigir(Exigir(proc, "evento"), "infEvento"), InfEvento);
      lerLote(proc);
    } else if (nome == "retEnvEvento") {
      lerLote(raiz);
    } else if (nome == "evento") {
      LerEvento(Exigir(raiz, "infEvento"), InfEvento);
    }
    LerAssinaturaDoNo(raiz.Find("Signature"), signature);
    return true;
  } catch (const std::exception&) {
    return false;  // what was read so far stays
  }
}

}  // namespace zelt
