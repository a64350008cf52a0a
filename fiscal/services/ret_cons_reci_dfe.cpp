// fiscal/services/ret_cons_reci_dfe.cpp
#include "fiscal/services/ret_cons_reci_dfe.hpp"

#include <exception>

#include "platform/core/text.hpp"

namespace zelt {

// ---- TConsReciDFe ----

TConsReciDFe::TConsReciDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg)
    : FVersao(std::move(AVersao)),
      FNameSpace(std::move(ANameSpace)),
      FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

// Text and alerts are both cleared first, so one object can build several requests and the result
// speaks for this call alone.
bool TConsReciDFe::GerarXML() {
  FGerador.ArquivoFormatoXML.clear();
  FGerador.ListaDeAlertas.clear();
  const std::string raiz = "consReci" + FtagGrupoMsg;
  // FNameSpace goes in as it is because it already holds a whole attribute; escaping it would
  // spoil its quotes. Only the version is a bare value.
  FGerador.wGrupo(raiz + " " + FNameSpace + " versao=\"" + EscaparXml(FVersao) + "\"");
  FGerador.wCampo(TpcnTipoCampo::tcStr, "BP03", "tpAmb", 1, 1, 1, CodigoTipoAmbiente(tpAmb),
                  "Identificação do Ambiente");
  FGerador.wCampo(TpcnTipoCampo::tcEsp, "BP04", "nRec", 15, 15, 1, Trim(nRec), "Numero do recibo");
  FGerador.wGrupo("/" + raiz);
  return FGerador.ListaDeAlertas.empty();
}

// Receipt "351000000012345" gives "351000000012345-ped-rec.xml"; a receipt without digits leaves
// just the suffix.
std::string TConsReciDFe::ObterNomeArquivo() const { return SomenteNumeros(nRec) + "-ped-rec.xml"; }

// ---- TRetConsReciDFe ----

namespace {

// Where the first protocol group begins in a group's text (written with or without a
// namespace prefix); the text's end when there is none.
std::size_t InicioDosProtocolos(const std::string& grupo, const std::string& tag) {
  // Both spellings are searched and the earlier one wins. For "<ns:protNFe>" the match is the
  // colon, so the search goes back to the "<" before it; cutting at the colon would leave "<ns" at
  // the end of the lote's text.
  std::size_t p = grupo.find("<" + tag);
  const std::size_t prefixado = grupo.find(":" + tag);
  if (prefixado != std::string::npos && (p == std::string::npos || prefixado < p)) {
    const std::size_t abre = grupo.rfind('<', prefixado);
    if (abre != std::string::npos) p = abre;
  }
  return p == std::string::npos ? grupo.size() : p;
}

}  // namespace

bool TRetConsReciDFe::LerXML() {
  try {
    const std::string raiz = "retConsReci" + FtagGrupoMsg;
    const std::string grupo = Leitor.rExtrai(1, raiz);
    // Leaves before any field is assigned, so values from an earlier reading remain.
    if (grupo.empty()) return false;

    const std::string tagProt = "prot" + FtagGrupoMsg;
    // The lote's own fields come before its protocols: a protocol's cMsg or xMsg must not be
    // read as the lote's.
    Leitor.SetGrupo(grupo.substr(0, InicioDosProtocolos(grupo, tagProt)));
    versao = Leitor.rAtributo("versao", raiz);
    bool ok = false;
    tpAmb = TipoAmbienteDoCodigo(ok, Leitor.rCampo(TpcnTipoCampo::tcStr, "tpAmb").ComoTexto());
    verAplic = Leitor.rCampo(TpcnTipoCampo::tcStr, "verAplic").ComoTexto();
    nRec = Leitor.rCampo(TpcnTipoCampo::tcStr, "nRec").ComoTexto();
    cStat = static_cast<int>(Leitor.rCampo(TpcnTipoCampo::tcInt, "cStat").ComoInteiro());
    xMotivo = Leitor.rCampo(TpcnTipoCampo::tcStr, "xMotivo").ComoTexto();
    cUF = static_cast<int>(Leitor.rCampo(TpcnTipoCampo::tcInt, "cUF").ComoInteiro());
    cMsg = static_cast<int>(Leitor.rCampo(TpcnTipoCampo::tcInt, "cMsg").ComoInteiro());
    xMsg = Leitor.rCampo(TpcnTipoCampo::tcStr, "xMsg").ComoTexto();

    ProtDFe.Clear();
    // Any other status, such as 105, is still a successful reading: true means the answer was
    // readable, not that the lote was processed.
    if (cStat != 104) return true;
    // n counts the protocols from 1 and the first empty extraction ends the loop. The extraction
    // cannot rely on the current group, which was cut before the first protocol.
    for (int n = 1; !Leitor.rExtrai(1, tagProt, "", n).empty(); ++n) {
      TProtDFeCollectionItem& item = ProtDFe.New();
      // Taken before the next extraction makes infProt the current group, otherwise the protocol's
      // outer element would be lost.
      item.XMLprotDFe = Leitor.Grupo();
      // A protocol without infProt keeps its place in the list, with its text and default values.
      if (Leitor.rExtrai(2, "infProt").empty()) continue;
      item.Id = Leitor.rAtributo("Id", "infProt");
      item.tpAmb = TipoAmbienteDoCodigo(ok, Leitor.rCampo(TpcnTipoCampo::tcStr, "tpAmb").ComoTexto());
      item.verAplic = Leitor.rCampo(TpcnTipoCampo::tcStr, "verAplic").ComoTexto();
      item.chDFe = Leitor.rCampo(TpcnTipoCampo::tcStr, "ch" + FtagGrupoMsg).ComoTexto();
      item.dhRecbto = Leitor.rCampo(TpcnTipoCampo::tcDatHor, "dhRecbto").ComoDataHora();
      item.nProt = Leitor.rCampo(TpcnTipoCampo::tcStr, "nProt").ComoTexto();
      item.digVal = Leitor.rCampo(TpcnTipoCampo::tcStr, "digVal").ComoTexto();
      item.cStat = static_cast<int>(Leitor.rCampo(TpcnTipoCampo::tcInt, "cStat").ComoInteiro());
      item.xMotivo = Leitor.rCampo(TpcnTipoCampo::tcStr, "xMotivo").ComoTexto();
      item.cMSg = static_cast<int>(Leitor.rCampo(TpcnTipoCampo::tcInt, "cMsg").ComoInteiro());
      item.xMsg = Leitor.rCampo(TpcnTipoCampo::tcStr, "xMsg").ComoTexto();
    }
    return true;
  } catch (const std::exception&) {
    // The protocol being read when a conversion fails is already in the list, partly filled.
    return false;
  }
}

}  // namespace zelt
