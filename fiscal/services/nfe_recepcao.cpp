// fiscal/services/nfe_recepcao.cpp
#include "fiscal/services/nfe_recepcao.hpp"

#include <vector>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/lote_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_cons_reci_dfe.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/compactar.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// "dd/mm/yyyy hh:nn:ss", empty for an unset date.
std::string DataHoraResumo(TDateTime d) {
  return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}

// The trimmed text of a direct child (any prefix); empty when absent.
std::string TextoFilho(const TZeltXmlNode& pai, std::string_view nome) {
  const TZeltXmlNode no = pai.FindAnyNs(nome);
  return no.IsNull() ? std::string() : Trim(no.Content());
}

// An absent or empty element reads as 0, so callers can take 0 to mean that no code was given.
int InteiroFilho(const TZeltXmlNode& pai, std::string_view nome) {
  return static_cast<int>(LerInteiroDef(TextoFilho(pai, nome), 0));
}

TDateTime DataHoraFilho(const TZeltXmlNode& pai, std::string_view nome) {
  bool ok = false;
  // A missing or malformed date becomes an unset date instead of an error, and the summary then
  // prints it as blank.
  const TDateTime d = TDateTime::FromIso(TextoFilho(pai, nome), ok);
  return ok ? d : TDateTime();
}

// Returns padrao when tpAmb is absent or holds an unknown code, so callers pass the field's
// current value to leave it as it was.
TpcnTipoAmbiente AmbienteFilho(const TZeltXmlNode& pai, TpcnTipoAmbiente padrao) {
  bool ok = false;
  const TpcnTipoAmbiente a = TipoAmbienteDoCodigo(ok, TextoFilho(pai, "tpAmb"));
  return ok ? a : padrao;
}

// The answer of a synchronous lote, read like a situation answer: the lote's own fields and,
// for a processed lote, the document's protocol.
struct TRetornoSincrono {
  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto;
  std::string chNFe;
  std::string nRec;
  std::string XMLprotNFe;  // the protocol element, standalone (it declares its namespace)
  TProtDFeCollectionItem protNFe;

  // Reads the answer of a run in ambiente. Raises EZeltDFeException for what the authority
  // never answers to a lote of one document: another root or namespace, a code that is not
  // plain digits (" 100 "), an environment other than the run's, two protocols for one key.
  void LerXml(const std::string& xml, TpcnTipoAmbiente ambiente) {
    TZeltXmlDocument doc;
    try {
      doc.LoadFromXml(xml);
    } catch (const EZeltXmlException& e) {
      // A parse failure is rethrown as the same exception type as the other refusals of this
      // method, with the parser's text kept in the message.
      throw EZeltDFeException("Resposta do webservice inválida: " + std::string(e.what()));
    }
    const TZeltXmlNode raiz = doc.Root();
    const std::string nome = raiz.LocalName();
    if ((nome != "retEnviNFe" && nome != "retConsReciNFe") || raiz.NamespaceURI() != kNameSpaceNFe)
      NaoConfere("elemento \"" + nome + "\" do namespace \"" + raiz.NamespaceURI() + "\"");
    // Has to come before the fields are read: TextoFilho trims and InteiroFilho replaces what it
    // cannot read by 0, so a code such as " 100 " would no longer be recognisable as malformed.
    ConferirCodigos(raiz, ambiente);
    versao = raiz.AttributeValue("versao");
    verAplic = TextoFilho(raiz, "verAplic");
    tpAmb = AmbienteFilho(raiz, tpAmb);
    cUF = InteiroFilho(raiz, "cUF");
    nRec = TextoFilho(raiz, "nRec");
    // An authority that keeps a synchronous lote for later answers its receipt inside infRec,
    // as the layout has it: the receipt is read there too, or the lote could never be fetched.
    if (nRec.empty())
      if (const TZeltXmlNode infRec = raiz.FindAnyNs("infRec"); !infRec.IsNull())
        nRec = TextoFilho(infRec, "nRec");
    cStat = InteiroFilho(raiz, "cStat");
    xMotivo = TextoFilho(raiz, "xMotivo");
    dhRecbto = DataHoraFilho(raiz, "dhRecbto");
    chNFe = TextoFilho(raiz, "chNFe");

    // Answer codes for which the protocol is taken over. With another code, such as 225, the
    // protocols are still checked below but protNFe stays untouched. TratarRespostaSincrona
    // authorizes a document just for 104; the other codes here affect what status is reported.
    const bool comProtocolo = cStat == 100 || cStat == 101 || cStat == 104 || cStat == 150 ||
                              cStat == 151 || cStat == 155;
    const std::vector<TZeltXmlNode> protocolos = raiz.FindAllAnyNs("protNFe");
    // Checks each protocol before the early return below, so a malformed one raises even when the
    // answer's code means that it would not be used.
    for (std::size_t i = 0; i < protocolos.size(); ++i) {
      const TZeltXmlNode inf = protocolos[i].FindAnyNs("infProt");
      ConferirCodigos(inf, ambiente);
      // Compares with the earlier protocols only, which covers each pair once: for three
      // protocols, 1 with 0, then 2 with 0 and 1. Two protocols that both lack a key compare equal
      // and are refused too.
      for (std::size_t j = 0; j < i; ++j)
        if (TextoFilho(protocolos[j].FindAnyNs("infProt"), "chNFe") == TextoFilho(inf, "chNFe"))
          NaoConfere("mais de um protocolo para a chave " + TextoFilho(inf, "chNFe"));
    }
    if (!comProtocolo || protocolos.empty()) return;
    // A synchronous lote is read as holding one document, so the first protocol is the one used.
    const TZeltXmlNode prot = protocolos.front();
    XMLprotNFe = prot.OuterXml();
    protNFe.XMLprotDFe = XMLprotNFe;
    const TZeltXmlNode inf = prot.FindAnyNs("infProt");
    // Without infProt the protocol's text is kept, while its remaining fields stay at their
    // defaults.
    if (inf.IsNull()) return;
    protNFe.Id = inf.AttributeValue("Id");
    protNFe.tpAmb = AmbienteFilho(inf, protNFe.tpAmb);
    protNFe.verAplic = TextoFilho(inf, "verAplic");
    // The key is what TratarRespostaSincrona later matches against the documents of the lote, and
    // digVal is what it checks against the document found.
    protNFe.chDFe = TextoFilho(inf, "chNFe");
    protNFe.dhRecbto = DataHoraFilho(inf, "dhRecbto");
    protNFe.nProt = TextoFilho(inf, "nProt");
    protNFe.digVal = TextoFilho(inf, "digVal");
    protNFe.cStat = InteiroFilho(inf, "cStat");
    protNFe.xMotivo = TextoFilho(inf, "xMotivo");
    protNFe.cMSg = InteiroFilho(inf, "cMsg");
    protNFe.xMsg = TextoFilho(inf, "xMsg");
  }

 private:
  [[noreturn]] static void NaoConfere(const std::string& motivo) {
    throw EZeltDFeException("Resposta do webservice não corresponde ao que foi enviado: " + motivo);
  }
  // The codes of a group as the authority writes them: digits only; its environment the run's.
  static void ConferirCodigos(const TZeltXmlNode& grupo, TpcnTipoAmbiente ambiente) {
    for (const char* campo : {"cStat", "tpAmb", "cUF"}) {
      const TZeltXmlNode no = grupo.FindAnyNs(campo);
      // A code may be missing; it is refused only when it is present and malformed.
      if (no.IsNull()) continue;
      // Taken untrimmed on purpose for the check: surrounding blanks make the digit test fail.
      const std::string texto = no.Content();
      if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos)
        NaoConfere(std::string(campo) + " \"" + texto + "\" não é um código");
    }
    // An absent environment passes. With the run in production (code 1), a group that says 2 is
    // refused, so a homologation answer cannot mark a production document.
    const std::string tpAmb = TextoFilho(grupo, "tpAmb");
    if (!tpAmb.empty() && tpAmb != CodigoTipoAmbiente(ambiente))
      NaoConfere("tpAmb " + tpAmb + " em \"" + grupo.LocalName() + "\", de outro ambiente");
  }
};

}  // namespace

// ---- TretEnvDFe ----

bool TretEnvDFe::LerXml() {
  if (XmlRetorno.empty()) return false;
  TZeltXmlDocument doc;
  try {
    doc.LoadFromXml(XmlRetorno);
  } catch (const EZeltException&) {
    // The parse error is not passed on. TratarResposta then finds a fresh reader whose cStat is
    // still 0 and returns false.
    return false;
  }
  const TZeltXmlNode raiz = doc.Root();
  if (raiz.IsNull()) return false;
  versao = raiz.AttributeValue("versao");
  bool ok = false;
  tpAmb = AmbienteXmlDoCodigo(ok, TextoFilho(raiz, "tpAmb"));
  cUF = InteiroFilho(raiz, "cUF");
  verAplic = TextoFilho(raiz, "verAplic");
  cStat = InteiroFilho(raiz, "cStat");
  xMotivo = TextoFilho(raiz, "xMotivo");
  infRec.dhRecbto = DataHoraFilho(raiz, "dhRecbto");
  // When the answer brings no infRec, nRec stays empty and tMed keeps its earlier value, 0 in a
  // new object.
  if (const TZeltXmlNode rec = raiz.FindAnyNs("infRec"); !rec.IsNull()) {
    infRec.nRec = TextoFilho(rec, "nRec");
    infRec.tMed = InteiroFilho(rec, "tMed");
  }
  return true;
}

// ---- TNFeRecepcao ----

TNFeRecepcao::TNFeRecepcao(TZeltNFe& owner, TNotasFiscais& notasFiscais)
    : TNFeLoteWebService(owner, notasFiscais, false) {
  // Also creates FNFeRetorno, which NFeRetorno() dereferences without a test.
  Clear();
}

TNFeRecepcao::~TNFeRecepcao() = default;

std::string TNFeRecepcao::Lote() const { return Trim(FLote); }
std::string TNFeRecepcao::Recibo() const { return Trim(FRecibo); }

// Resets the answer and the names of this call but leaves FLote, FSincrono and FZipado alone,
// since they are inputs.
void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeRecepcao;
  // A starting value: DefinirServicoEAction and DefinirDadosMsg branch on whether the layout is
  // this one or LayNfeAutorizacao by the time they run.
  FPLayout = TLayOut::LayNfeRecepcao;
  ArqEnv = "env-lot";
  ArqResp = "rec";
  Fversao.clear();
  FverAplic.clear();
  FxMotivo.clear();
  FRecibo.clear();
  FProtocolo.clear();
  FchNFe.clear();
  FcStat = 0;
  FTMed = 0;
  FdhRecbto = TDateTime();
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  // A new reader drops the previous receipt answer. It also destroys the old object, so a
  // reference obtained earlier from NFeRetorno() must not be used after Clear().
  FNFeRetorno = std::make_unique<TretEnvDFe>();
}

bool TNFeRecepcao::ModeloNFCe() const {
  return FPConfiguracoesNFe.Geral().ModeloDF() == TpcnModeloDF::moNFCe;
}

// Checks the size of the lote before the base class prepares the call: 50 NF-e pass and 51 are
// reported, while for NFC-e a second document is already too many. For NFC-e it also switches
// FSincrono on, and the setting stays on for later calls.
void TNFeRecepcao::PrepararChamada() {
  const int quantidade = FNotasFiscais.Count();
  if (ModeloNFCe()) {
    FSincrono = true;
    if (quantidade > 1)
      DispararErro(
          "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: " +
          FormatarInteiro(quantidade));
  } else if (quantidade > 50) {
    DispararErro(
        "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
        FormatarInteiro(quantidade));
  }
  TNFeLoteWebService::PrepararChamada();
}

// Picks the service by layout and version. The two older services overwrite whatever the address
// lookup gave; the 4.00 one keeps it and fills just the gaps.
void TNFeRecepcao::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  const bool antigo = FVersaoDF < TpcnVersaoDF::ve400;
  if (FPLayout == TLayOut::LayNfeRecepcao) {
    Servico = n + "NfeRecepcao2";
    SoapAction = Servico;
  } else if (FPLayout == TLayOut::LayNfeAutorizacao && antigo) {
    Servico = n + "NfeAutorizacao";
    SoapAction = Servico;
  } else {
    // An action or namespace the address table gave stays.
    if (Servico.empty()) Servico = n + "NFeAutorizacao4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeAutorizacaoLote";
  }
  if (FZipado) {
    // The suffix goes onto the finished action: "NfeAutorizacao" becomes "NfeAutorizacaoLoteZip"
    // before 4.00, and "nfeAutorizacaoLote" becomes "nfeAutorizacaoLoteZIP" from 4.00 on. Because
    // it is appended, SoapAction must be set anew for each call; a kept value would gain a second
    // suffix.
    SoapAction += antigo ? "LoteZip" : "ZIP";
    BodyElement = "nfeDadosMsgZip";
  } else {
    BodyElement = "nfeDadosMsg";
  }
}

std::string MontarEnviNFe(const TNotasFiscais& notas, std::string_view lote,
                          std::string_view versao, bool comIndSinc, bool sincrono) {
  std::string xml;
  // A first estimate to avoid repeated reallocation, not a limit: 50 documents reserve 256 + 50 *
  // 8192 = 409,856 bytes, and the string still grows if they need more.
  xml.reserve(256 + static_cast<std::size_t>(notas.Count()) * 8192);
  xml += "<enviNFe xmlns=\"";
  xml += kNameSpaceNFe;
  // The lote number goes as it was given, but as text: it never becomes markup.
  xml += "\" versao=\"" + std::string(versao) + "\"><idLote>" + EscaparXml(lote) + "</idLote>";
  if (comIndSinc) xml += sincrono ? "<indSinc>1</indSinc>" : "<indSinc>0</indSinc>";
  for (int i = 0; i < notas.Count(); ++i) {
    // The document as it was signed, without its declaration or anything after it.
    const std::string& assinado = notas[i].XMLAssinado();
    // Searched without the closing ">" because the start tag usually carries a namespace
    // attribute.
    const std::size_t inicio = assinado.find("<NFe");
    // The closing tag is sought from the opening one onwards. A missing opening tag passes npos
    // on, so the single test below covers both cases.
    const std::size_t fim =
        inicio == std::string::npos ? inicio : assinado.find("</NFe>", inicio);
    if (fim == std::string::npos) throw EZeltNFeException("NFe não encontrada no XML");
    // The 6 is the length of "</NFe>", so the closing tag is included: with inicio 38 and fim
    // 1000, 968 characters are copied. They are copied unchanged because the signature covers the
    // document's content, and rewriting it could invalidate the digest.
    xml.append(assinado, inicio, fim + 6 - inicio);
  }
  xml += "</enviNFe>";
  return xml;
}

// Needs VersaoServico and FVersaoDF to be settled already, since they decide the version attribute
// and whether indSinc is written.
void TNFeRecepcao::DefinirDadosMsg() {
  const bool indSinc = FPLayout == TLayOut::LayNfeAutorizacao || ModeloNFCe() ||
                       FVersaoDF >= TpcnVersaoDF::ve310;
  std::string lote = MontarEnviNFe(FNotasFiscais, FLote, VersaoServico, indSinc, FSincrono);

  // The zipped form carries an XML declaration inside the compressed text; the plain form is set
  // without one.
  if (FZipado)
    DadosMsg = CodificarBase64(CompactarGzip(std::string(kDeclaracaoUTF8) + lote));
  else
    DadosMsg = std::move(lote);

  // Measures what is sent, so a zipped lote counts by its Base64 length. Exactly 512,000
  // characters pass. The message divides by 1024 and drops the remainder, so 512,001 is reported
  // as 500 Kbytes.
  if (DadosMsg.size() > kTamanhoMaximoEnviNFe)
    DispararErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                 FormatarInteiro(static_cast<std::int64_t>(DadosMsg.size() / 1024)) + " Kbytes");
  // An older receipt would otherwise make PrefixoArquivos name a synchronous call's files after
  // it.
  FRecibo.clear();
}

void TNFeRecepcao::PreencherIntegrador() {
  TNFeWebService::PreencherIntegrador();
  // The count is tested as well because the parameters below are read from the first document.
  if (!TemIntegrador() || FNotasFiscais.Count() == 0) return;
  TZeltIntegrador& integrador = *NFe().Integrador();
  const TNFe& primeira = FNotasFiscais[0].NFe();
  integrador.SetParametro("versaoDados", FormatarDecimal(primeira.infNFe.Versao, 2));
  integrador.SetParametro("NumeroNFCe", SomenteNumeros(primeira.infNFe.ID));
  // In this format nn stands for minutes, as mm is the month: 3 May 2024 at 14:07:09 gives
  // "20240503140709".
  integrador.SetParametro("DataHoraNFCeGerado", primeira.Ide.dEmi.Format("yyyymmddhhnnss"));
  integrador.SetParametro("ValorNFCe", primeira.Total.ICMSTot.vNF.Format(2));
  integrador.SetMetodo("NfeAutorizacaoLote12",
                       FPConfiguracoesNFe.WebServices().AmbienteCodigo() == 2);
}

bool TNFeRecepcao::TratarResposta() {
  RetWS = SepararDados(RetornoWS, {"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult",
                                   "nfeAutorizacaoLoteZipResult", "nfeResultMsg",
                                   "nfeResultMsgZip", "nfeRecepcaoLote2Result"});
  ExigirResposta();
  ConferirResposta();

  // An NF-e sent as synchronous at a version below 3.10 is still read as a receipt answer; for
  // NFC-e the synchronous reading applies at any version.
  const bool porRecibo = !FSincrono || (!ModeloNFCe() && FVersaoDF < TpcnVersaoDF::ve310);
  if (!porRecibo) return TratarRespostaSincrona();

  FNFeRetorno = std::make_unique<TretEnvDFe>();
  FNFeRetorno->XmlRetorno = RetWS;
  // The result is not needed: if the text cannot be read, the new reader keeps cStat 0 and the
  // method ends in false.
  FNFeRetorno->LerXml();
  const TretEnvDFe& r = *FNFeRetorno;
  Fversao = r.versao;
  // The reader and this class use different environment enums. Whatever is not homologation maps
  // to production.
  FTpAmb = r.tpAmb == TZeltTipoAmbiente::taHomologacao ? TpcnTipoAmbiente::taHomologacao
                                                        : TpcnTipoAmbiente::taProducao;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FxMotivo = r.xMotivo;
  FcUF = r.cUF;
  FdhRecbto = r.infRec.dhRecbto;
  FTMed = r.infRec.tMed;
  Msg = FxMotivo;
  FRecibo = r.infRec.nRec;
  // Success here means that the lote was received (103), not that its documents were authorized;
  // that comes later, through the receipt.
  return FcStat == 103;
}

bool TNFeRecepcao::TratarRespostaSincrona() {
  TRetornoSincrono r;
  // Raises before a field of this object is changed, so a refused answer leaves no partial result
  // behind.
  r.LerXml(RetWS, FPConfiguracoesNFe.WebServices().Ambiente());

  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FdhRecbto = r.dhRecbto;
  FcUF = r.cUF;
  FchNFe = r.chNFe;
  FRecibo = r.nRec;
  const TProtDFeCollectionItem& prot = r.protNFe;
  // The document's own status takes precedence over the lote's: a lote answered 104 whose protocol
  // says 110 reports 110, while a lote refused with 225 and no protocol reports 225.
  FcStat = prot.cStat > 0 ? prot.cStat : r.cStat;
  FxMotivo = !prot.xMotivo.empty() ? prot.xMotivo : r.xMotivo;
  Msg = FxMotivo;

  // Tests r.cStat and not FcStat, which may already hold the protocol's code. Both conditions are
  // needed: the lote must be processed, and the protocol's code must be one that CstatProcessado
  // accepts.
  if (r.cStat != 104 || !TZeltNFe::CstatProcessado(prot.cStat)) return false;
  FProtocolo = prot.nProt;

  NotaFiscal* nota = NotaDoProtocolo(FNotasFiscais, prot.chDFe);
  if (nota == nullptr) {
    // An authorization that matches no document of the lote is no authorization of ours.
    Msg = TextoProtocoloSemNota(prot.chDFe);
    return false;
  }
  // Has to stay ahead of the writes to procNFe: a digest mismatch raises here, while the document
  // is still as it was sent.
  ConferirDigVal(*nota, prot.digVal, FPConfiguracoesNFe.Geral().ValidarDigest());
  TProcNFe& p = nota->NFe().procNFe;
  p.cStat = prot.cStat;
  p.chNFe = prot.chDFe;
  p.dhRecbto = prot.dhRecbto;
  p.nProt = prot.nProt;
  p.digVal = prot.digVal;
  p.xMotivo = prot.xMotivo;
  p.cMsg = prot.cMSg;
  p.xMsg = prot.xMsg;
  // Environment and application version come from the lote's answer, not from the protocol's own
  // group.
  p.tpAmb = r.tpAmb;
  p.verAplic = r.verAplic;
  p.XML_prot = r.XMLprotNFe;
  // Called last, when procNFe holds the complete protocol.
  ProcessarNota(NFe(), *nota, r.XMLprotNFe, VersaoServico, *this);
  return true;
}

std::string TNFeRecepcao::TextoResumo() {
  std::string r;
  r += "Versão Layout: " + Fversao + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(FTpAmb) + " \r\n";
  r += "Versão Aplicativo: " + FverAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(FcStat) + " \r\n";
  r += "Status Descrição: " + FxMotivo + " \r\n";
  r += "UF: " + UFDoCodigoIBGE(FcUF) + " \r\n";
  // The key and receipt time are shown for a synchronous lote; otherwise the receipt number needed
  // for polling and the mean processing time are shown.
  if (FSincrono) {
    r += "dhRecbto: " + DataHoraResumo(FdhRecbto) + " \r\n";
    r += "chNFe: " + FchNFe + " \r\n";
  } else {
    r += "Recibo: " + FRecibo + " \r\n";
    r += "Recebimento: " + DataHoraResumo(FdhRecbto) + " \r\n";
    r += "Tempo Médio: " + FormatarInteiro(FTMed) + " \r\n";
  }
  return r;
}

// Besides returning the prefix it sets ArqResp for a synchronous call, so the caller has to ask
// for the prefix before it reads ArqResp. Since the receipt becomes known with the answer, the
// request and its answer can get different prefixes. A call by receipt returns early and leaves
// ArqResp as Clear set it.
std::string TNFeRecepcao::PrefixoArquivos() {
  if (!FSincrono) return Lote();
  if (!Recibo().empty()) {
    ArqResp = "pro-rec";
    return Recibo();
  }
  ArqResp = "pro-lot";
  return Lote();
}

}  // namespace zelt
