// fiscal/services/dist_dfe_int.cpp
// The distribution request through the older generator, and the answer through the older
// reader: the list of entries, each unpacked and read by the kind of document it holds.
#include "fiscal/services/dist_dfe_int.hpp"

#include <exception>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/gzip.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using TC = TpcnTipoCampo;

// An NSU as the request writes it: the number with fifteen digits. A text that is no
// non-negative number counts as 0.
std::string NSUComQuinzeDigitos(std::string_view texto) {
  std::int64_t n = 0;
  // The reset covers a failed parse, whatever it left in n, as well as a negative number that did
  // parse: "-5" would otherwise be padded with its sign still in it.
  if (!LerInteiro(Trim(texto), n) || n < 0) n = 0;
  return CompletarEsquerda(FormatarInteiro(n), 15, '0');
}

// Counts without overlap, since each search resumes just past the piece found. The piece must not
// be empty: the position would then stay where it is and the loop would not end.
int OcorrenciasDe(std::string_view texto, std::string_view trecho) {
  int n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string_view::npos;
       p = texto.find(trecho, p + trecho.size()))
    ++n;
  return n;
}

// Adds the declaration only when the text has none, because a second one would make the XML
// malformed.
std::string ComDeclaracao(const std::string& xml) {
  return !Declaracao(xml).empty() ? xml : std::string(kDeclaracaoUTF8) + xml;
}

// Like the helpers below, this reads from the group the reader extracted last. The rExtrai before
// a run of these calls therefore decides which element they look in, and moving a call across an
// rExtrai changes its meaning.
std::string Texto(TLeitor& l, std::string_view tag) { return l.rCampo(TC::tcStr, tag).ComoTexto(); }
int Inteiro(TLeitor& l, std::string_view tag) {
  return static_cast<int>(l.rCampo(TC::tcInt, tag).ComoInteiro());
}
TDateTime DataHora(TLeitor& l, std::string_view tag) {
  return l.rCampo(TC::tcDatHor, tag).ComoDataHora();
}
TpcnTipoAmbiente Ambiente(TLeitor& l) {
  bool ok = false;
  return TipoAmbienteDoCodigo(ok, Texto(l, "tpAmb"));
}

}  // namespace

// ---- TDistDFeInt ----

TDistDFeInt::TDistDFeInt(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg,
                         std::string AtagconsChDFe, std::string AtagchDFe, bool AGerarcUFAutor)
    : FVersao(std::move(AVersao)),
      FNameSpace(std::move(ANameSpace)),
      FtagGrupoMsg(std::move(AtagGrupoMsg)),
      FtagconsChDFe(std::move(AtagconsChDFe)),
      FtagchDFe(std::move(AtagchDFe)),
      FGerarcUFAutor(AGerarcUFAutor) {}

// Writes the message in element order, with one query group: NSU wins over Chave, and ultNSU
// serves when both are empty. Alerts do not stop the writing, so the text is complete even when
// the result is false.
bool TDistDFeInt::GerarXML() {
  TGerador& g = FGerador;
  // Both are emptied so that one object can generate again; otherwise old alerts would turn a good
  // second request into false.
  g.ArquivoFormatoXML.clear();
  g.ListaDeAlertas.clear();
  if (!FtagGrupoMsg.empty()) g.wGrupo(FtagGrupoMsg);
  // The namespace goes in unescaped because it is a whole attribute, quotes included, while the
  // version is only a value and is escaped here. The closing call below repeats the element name
  // without the attributes.
  g.wGrupo("distDFeInt " + FNameSpace + " versao=\"" + EscaparXml(FVersao) + "\"");
  g.wCampo(TC::tcStr, "A03", "tpAmb", 1, 1, 1, CodigoTipoAmbiente(tpAmb), "Tipo do ambiente");
  if (FGerarcUFAutor)
    g.wCampo(TC::tcInt, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Código da UF do autor");
  g.wCampoCNPJCPF("A05", "A06", CNPJCPF);
  // The test is on the text and not on its number, so "0" still asks for that one NSU instead of
  // the list after ultNSU.
  if (!NSU.empty()) {
    g.wGrupo("consNSU", "A09");
    g.wCampo(TC::tcStr, "A10", "NSU", 15, 15, 1, NSUComQuinzeDigitos(NSU), "NSU");
    g.wGrupo("/consNSU");
  } else if (!Chave.empty()) {
    g.wGrupo(FtagconsChDFe, "A11");
    g.wCampo(TC::tcStr, "A12", FtagchDFe, 44, 44, 1, Chave, "Chave do DFe");
    // The key is already written at this point; a failed check adds an alert, and so makes the
    // result false, but takes nothing out of the message.
    if (!ConferirChaveDeAcesso(Chave))
      g.wAlerta("A12", FtagchDFe, "Chave do DFe", "Chave do DFe inválida");
    g.wGrupo("/" + FtagconsChDFe);
  } else {
    g.wGrupo("distNSU", "A07");
    g.wCampo(TC::tcStr, "A08", "ultNSU", 15, 15, 1, NSUComQuinzeDigitos(ultNSU), "Último NSU");
    g.wGrupo("/distNSU");
  }
  g.wGrupo("/distDFeInt");
  if (!FtagGrupoMsg.empty()) g.wGrupo("/" + FtagGrupoMsg);
  return g.ListaDeAlertas.empty();
}

// In this pattern "mm" is the month and "nn" the minutes: 17 May 2024, 14:03:09 gives
// "20240517140309-con-dist-dfe.xml". Two calls within the same second give the same name.
std::string TDistDFeInt::ObterNomeArquivo(const TRelogio& relogio) {
  return relogio.Agora().Format("yyyymmddhhnnss") + "-con-dist-dfe.xml";
}

// ---- TRetDistDFeInt ----

TRetDistDFeInt::TRetDistDFeInt(std::string AtpDFe) : FtpDFe(std::move(AtpDFe)) {}

// The loading stands outside the try of LerXml, so an error in opening the file keeps its own
// exception type.
bool TRetDistDFeInt::LerXMLFromFile(const std::string& AFile) {
  FLeitor.CarregarArquivo(AFile);
  return LerXml();
}

// Reads the header fields first, then each docZip in turn through LerDocumento. Entries are
// appended to docZip, which is not emptied here, so each answer needs a fresh object, such as the
// one TDistribuicaoDFe::Clear makes.
bool TRetDistDFeInt::LerXml() {
  try {
    TLeitor& l = FLeitor;
    // Each entry the loop below reads ends with its closing tag: counting those first, before
    // the text is copied or cut, bounds the work whatever the answer holds (tens of thousands
    // of small entries would otherwise each be unpacked, read and kept).
    const int entradas = OcorrenciasDe(l.Arquivo(), "</docZip");
    // Exactly 50 closing tags pass and 51 raise. XML is still unset then, as the copy comes after
    // this check.
    if (entradas > kMaximoDocumentos)
      throw EZeltException("A resposta traz " + FormatarInteiro(entradas) +
                           " documentos; o limite por resposta é " +
                           FormatarInteiro(kMaximoDocumentos));
    XML = l.Arquivo();
    // A missing root is no exception: the result is false, XML holds the text received and the
    // other fields keep their earlier values.
    if (l.rExtrai(1, "retDistDFeInt").empty()) return false;
    versao = l.rAtributo("versao", "retDistDFeInt");
    tpAmb = Ambiente(l);
    verAplic = Texto(l, "verAplic");
    cStat = Inteiro(l, "cStat");
    xMotivo = Texto(l, "xMotivo");
    dhResp = DataHora(l, "dhResp");
    ultNSU = Texto(l, "ultNSU");
    maxNSU = Texto(l, "maxNSU");

    // Running total over all entries of this call, compared with LimiteDescompactado after each
    // one.
    std::size_t descompactados = 0;
    // Entries are asked for by position from 1, and the first empty result ends the list.
    for (int n = 1;; ++n) {
      const std::string grupo = l.rExtrai(2, "docZip", "", n);
      if (grupo.empty()) break;
      // The entry joins the list before it is read, so the catch below has to take it out again
      // when any step fails.
      TdocZipCollectionItem& item = docZip.New();
      try {
        item.NSU = l.rAtributo("NSU", "docZip");
        item.schema = SchemaDFeDoArquivo(l.rAtributo("schema", "docZip"));
        // Takes what lies between the end of the opening tag and the closing tag: <docZip
        // NSU="1">QUJD</docZip> gives QUJD. Without a closing tag InfZip stays empty.
        const std::size_t inicio = grupo.find('>');
        const std::size_t fim = grupo.find("</docZip");
        if (inicio != std::string::npos && fim != std::string::npos && fim > inicio)
          item.InfZip = grupo.substr(inicio + 1, fim - inicio - 1);
        const std::string conteudo = Descompactar(DecodificarBase64(item.InfZip));
        // The sum is checked once the entry is inflated but before it is parsed. With the default
        // of 128 MiB, two entries of 60 MiB pass at 120 and a third, making 180, raises.
        descompactados += conteudo.size();
        if (descompactados > LimiteDescompactado)
          throw EZeltException("Falha ao descompactar: os documentos da resposta passam do limite de " +
                               FormatarInteiro(static_cast<std::int64_t>(LimiteDescompactado)) +
                               " bytes");
        LerDocumento(item, conteudo);
      } catch (...) {
        // The entries read before stay; this one, half read, does not.
        docZip.Delete(static_cast<std::size_t>(docZip.Count() - 1));
        // Goes on to the outer catch, which turns it into an EZeltException with the same text.
        throw;
      }
    }
    return true;
  } catch (const std::exception& e) {
    // Whatever went wrong while reading reaches the caller as a plain failure with its text.
    throw EZeltException(e.what());
  }
}

// Recognises the document by its root element, not by the schema attribute. The names come from
// FtpDFe: "NFe" gives resNFe, chNFe, cSitNFe, nfeProc and procEventoNFe. Content of no known form
// leaves item.XML empty. The local reader keeps the position of FLeitor, which the caller's loop
// still needs.
void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& item, const std::string& conteudo) {
  TLeitor l;
  l.SetArquivo(conteudo);
  const std::string& tipo = FtpDFe;
  bool ok = false;

  // A document's summary.
  if (!l.rExtrai(1, "res" + tipo).empty()) {
    item.XML = ComDeclaracao(l.Grupo());
    TresDFe& r = item.resDFe;
    r.chDFe = Texto(l, "ch" + tipo);
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.xNome = Texto(l, "xNome");
    r.IE = Texto(l, "IE");
    r.dhEmi = DataHora(l, "dhEmi");
    r.tpNF = TipoNFeDoCodigo(ok, Texto(l, "tpNF"));
    r.vNF = l.rCampo(TC::tcDe2, "vNF").ComoCurrency();
    r.digVal = Texto(l, "digVal");
    r.dhRecbto = DataHora(l, "dhRecbto");
    r.nProt = Texto(l, "nProt");
    r.cSitDFe = SituacaoDFeDoCodigo(ok, Texto(l, "cSit" + tipo));
  }

  // An event's summary.
  if (!l.rExtrai(1, "resEvento").empty()) {
    item.XML = ComDeclaracao(l.Grupo());
    TresEvento& r = item.resEvento;
    r.cOrgao = Inteiro(l, "cOrgao");
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.chDFe = Texto(l, "ch" + tipo);
    r.dhEvento = DataHora(l, "dhEvento");
    r.tpEvento = TpEventoDoCodigoPorDFe(ok, Texto(l, "tpEvento"), tipo);
    r.nSeqEvento = Inteiro(l, "nSeqEvento");
    r.xEvento = Texto(l, "xEvento");
    r.dhRecbto = DataHora(l, "dhRecbto");
    r.nProt = Texto(l, "nProt");
  }

  // A processed document: the first of the processed forms the text holds.
  const std::string minusculo = Minusculas(tipo);
  // For "NFe" the first name is nfeProc, for "CTe" it is cteProc; GTVeProc does not depend on the
  // kind.
  for (const std::string& nome : {minusculo + "Proc", minusculo + "OSProc", minusculo + "SimpProc",
                                  std::string("GTVeProc")}) {
    if (l.rExtrai(1, nome).empty()) continue;
    item.XML = ComDeclaracao(l.Grupo());
    TresDFe& r = item.resDFe;
    // CT-e spells this element infCte, with a small "te", so joining "inf" and the kind would not
    // find it.
    const std::string inf = tipo == "CTe" ? std::string("infCte") : "inf" + tipo;
    // Held by reference, so the key is cut out of it before the next rExtrai.
    const std::string& grupoInf = l.rExtrai(2, inf);
    const std::string marca = "Id=\"" + tipo;
    // For "NFe" the mark is Id="NFe, seven characters long, and the 44 characters after it are the
    // key. Its digits are not checked here.
    const std::size_t p = grupoInf.find(marca);
    if (p != std::string::npos) r.chDFe = grupoInf.substr(p + marca.size(), 44);
    // Narrowing to the issuer matters because other parties in the document use the same tag names
    // for their number and name.
    l.rExtrai(2, "emit");
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.xNome = Texto(l, "xNome");
    r.IE = Texto(l, "IE");
    l.rExtrai(2, "ide");
    r.dhEmi = DataHora(l, "dhEmi");
    // Falls back to the element that holds a date without a time.
    if (r.dhEmi.IsUnset()) r.dhEmi = l.rCampo(TC::tcDat, "dEmi").ComoDataHora();
    r.tpNF = TipoNFeDoCodigo(ok, Texto(l, "tpNF"));
    l.rExtrai(2, "total");
    r.vNF = l.rCampo(TC::tcDe2, "vNF").ComoCurrency();
    // A CT-e gives its value as vTPrest inside vPrest, hence the second attempt when vNF is absent
    // or zero.
    if (r.vNF.IsZero()) {
      l.rExtrai(2, "vPrest");
      r.vNF = l.rCampo(TC::tcDe2, "vTPrest").ComoCurrency();
    }
    l.rExtrai(2, "infProt");
    r.digVal = Texto(l, "digVal");
    r.dhRecbto = DataHora(l, "dhRecbto");
    r.nProt = Texto(l, "nProt");
    // A code outside these four leaves cSitDFe as it was, which is snAutorizado for a new entry.
    switch (Inteiro(l, "cStat")) {
      case 100: r.cSitDFe = TSituacaoDFe::snAutorizado; break;
      case 101: r.cSitDFe = TSituacaoDFe::snCancelado; break;
      case 110: r.cSitDFe = TSituacaoDFe::snDenegado; break;
      case 132: r.cSitDFe = TSituacaoDFe::snEncerrado; break;
      default: break;
    }
    // Leaves the loop over the names, so one processed form at most is read.
    break;
  }

  // A processed event: the signed event and the authority's answer to it.
  if (!l.rExtrai(1, "procEvento" + tipo).empty()) {
    item.XML = ComDeclaracao(l.Grupo());
    TprocEvento& pe = item.procEvento;
    // Both the signed event and the answer to it contain an infEvento; this reads the event's
    // fields, and the answer is reached below through its own group.
    l.rExtrai(2, "infEvento");
    pe.Id = l.rAtributo("Id", "infEvento");
    pe.cOrgao = Inteiro(l, "cOrgao");
    pe.tpAmb = Ambiente(l);
    pe.CNPJ = l.rCampoCNPJCPF();
    pe.chDFe = Texto(l, "ch" + tipo);
    pe.dhEvento = DataHora(l, "dhEvento");
    pe.tpEvento = TpEventoDoCodigoPorDFe(ok, Texto(l, "tpEvento"), tipo);
    pe.nSeqEvento = Inteiro(l, "nSeqEvento");
    pe.verEvento = Texto(l, "verEvento");

    TprocEvento_DetEvento& det = pe.detEvento;
    // The fields directly under detEvento are read before the level 4 groups, since each of those
    // extractions moves the reader: nProt here and nProt under CTe go to different members.
    l.rExtrai(3, "detEvento");
    det.versao = l.rAtributo("versao", "detEvento");
    det.nProt = Texto(l, "nProt");
    det.xJust = Texto(l, "xJust");
    det.xCorrecao = Texto(l, "xCorrecao");
    det.descEvento = Texto(l, "descEvento");
    det.tpAutor = Inteiro(l, "tpAutor");
    det.verAplic = Texto(l, "verAplic");
    if (!l.rExtrai(4, "CTe").empty()) {
      det.CTe.chCTe = Texto(l, "chCTe");
      det.CTe.modal = ModalCTeDoCodigo(ok, Texto(l, "modal"));
      det.CTe.dhEmi = DataHora(l, "dhEmi");
      det.CTe.nProt = Texto(l, "nProt");
      det.CTe.dhRecbto = DataHora(l, "dhRecbto");
    }
    if (!l.rExtrai(4, "emit").empty()) {
      det.emit.CNPJ = Texto(l, "CNPJ");
      det.emit.IE = Texto(l, "IE");
      det.emit.xNome = Texto(l, "xNome");
    }
    for (int n = 1; !l.rExtrai(4, "itensAverbados", "", n).empty(); ++n) {
      TitensAverbadosCollectionItem& a = det.itensAverbados.New();
      a.dhEmbarque = DataHora(l, "dhEmbarque");
      a.dhAverbacao = DataHora(l, "dhAverbacao");
      a.nDue = Texto(l, "nDue");
      a.nItem = Texto(l, "nItem");
      a.nItemDue = Texto(l, "nItemDue");
      a.qItem = l.rCampo(TC::tcDe4, "qItem").ComoDouble();
      a.motAlteracao = Inteiro(l, "motAlteracao");
    }

    // The answer's element is tried without the kind first, then with it, as in retEventoCTe. When
    // neither exists the group is empty and RetinfEvento keeps its defaults.
    if (l.rExtrai(2, "retEvento").empty()) l.rExtrai(2, "retEvento" + tipo);
    if (!l.Grupo().empty()) {
      l.rExtrai(3, "infEvento");
      TprocEvento_RetInfEvento& ret = pe.RetinfEvento;
      ret.Id = l.rAtributo("Id", "infEvento");
      ret.tpAmb = Ambiente(l);
      ret.verAplic = Texto(l, "verAplic");
      ret.cOrgao = Inteiro(l, "cOrgao");
      ret.cStat = Inteiro(l, "cStat");
      ret.xMotivo = Texto(l, "xMotivo");
      ret.chDFe = Texto(l, "ch" + tipo);
      ret.tpEvento = TpEventoDoCodigoPorDFe(ok, Texto(l, "tpEvento"), tipo);
      ret.xEvento = Texto(l, "xEvento");
      ret.nSeqEvento = Inteiro(l, "nSeqEvento");
      ret.CNPJDest = Texto(l, "CNPJDest");
      ret.dhRegEvento = DataHora(l, "dhRegEvento");
      ret.nProt = Texto(l, "nProt");
    }
  }
}

}  // namespace zelt
