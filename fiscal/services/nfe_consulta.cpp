// fiscal/services/nfe_consulta.cpp
// The situation call, the update of the listed document from its answer, and the files it
// saves (the processed document, the document with its events, one file per event).
#include "fiscal/services/nfe_consulta.hpp"

#include <filesystem>
#include <string_view>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// The start marker has no closing ">", so a tag that carries attributes is found too. The end
// marker is whole, and its length is used to cut just after it.
constexpr std::string_view kAbreEvento = "<procEventoNFe";
constexpr std::string_view kFechaEvento = "</procEventoNFe>";

// The run of processed events of a situation answer: from the first procEventoNFe up to the
// end of the answer's root; empty when the answer holds none.
std::string EventosDaResposta(std::string_view retWS) {
  const std::size_t a = retWS.find(kAbreEvento);
  if (a == std::string_view::npos) return {};
  // The search starts at the first event. When the root's end tag is not found after it, the run
  // goes on to the end of the text.
  const std::size_t b = retWS.find("</retConsSitNFe", a);
  std::string eventos(retWS.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
  return Trim(eventos).empty() ? std::string() : eventos;
}

// The content of the first element named nome ("nfeProc"): what stands between its start tag
// and its end tag.
std::string ConteudoDoElemento(std::string_view xml, std::string_view nome) {
  const std::size_t a = xml.find("<" + std::string(nome));
  if (a == std::string_view::npos) return {};
  const std::size_t inicio = xml.find('>', a);
  const std::size_t fim = xml.find("</" + std::string(nome) + ">", a);
  // A start tag that is never closed makes the first ">" the one of the end tag. Then fim comes
  // before inicio and the length below would wrap around, so the result is empty.
  if (inicio == std::string_view::npos || fim == std::string_view::npos || fim < inicio) return {};
  return std::string(xml.substr(inicio + 1, fim - inicio - 1));
}

// The value of the attribute nome in a start tag, quoted either way; empty when absent.
std::string Atributo(std::string_view tag, std::string_view nome) {
  // The leading space makes the match begin at an attribute name: "versao" is not found inside a
  // longer name that merely ends in it.
  const std::size_t p = tag.find(" " + std::string(nome) + "=");
  if (p == std::string_view::npos) return {};
  // Skips the space, the name and the "=". In <procEventoNFe versao="1.00"> the space is at 14 and
  // the name has 6 letters, so q is 22, the opening quote; the value then runs to the next quote
  // of the same kind.
  const std::size_t q = p + nome.size() + 2;
  if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return {};
  const std::size_t f = tag.find(tag[q], q + 1);
  if (f == std::string_view::npos) return {};
  return std::string(tag.substr(q + 1, f - q - 1));
}

// An event file is named after its event's Id: "ID" + type, key and sequence (52 digits).
// Anything else that the answer calls an Id names no file.
std::string DigitosDoIdDoEvento(std::string_view texto) {
  const std::size_t p = texto.find("Id=");
  if (p == std::string_view::npos || p + 4 >= texto.size()) return {};
  const char aspas = texto[p + 3];
  if (aspas != '"' && aspas != '\'') return {};
  const std::size_t f = texto.find(aspas, p + 4);
  if (f == std::string_view::npos) return {};
  const std::string_view id = texto.substr(p + 4, f - p - 4);
  // Type (6 digits), key (44) and sequence (2) make 52, and 54 with "ID" in front. The result
  // becomes part of a file name, so the digits-only test also keeps path separators out of it.
  if (id.size() != 54 || id.substr(0, 2) != "ID" || !SaoSomenteNumeros(id.substr(2))) return {};
  return std::string(id.substr(2));
}

// The answer's protocol and the document's group use different enumerations. Whatever is not
// homologação becomes produção.
TpcnTipoAmbiente AmbienteDoProtocolo(TZeltTipoAmbiente a) {
  return a == TZeltTipoAmbiente::taHomologacao ? TpcnTipoAmbiente::taHomologacao
                                               : TpcnTipoAmbiente::taProducao;
}

// Joins the generator's alerts for an exception text, with a line break between them and none at
// the ends.
std::string Linhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (const std::string& l : linhas) r += (r.empty() ? "" : "\r\n") + l;
  return r;
}

}  // namespace

TNFeConsulta::TNFeConsulta(TZeltNFe& owner, TNotasFiscais& notasFiscais)
    : TNFeWebService(owner), FNotasFiscais(notasFiscais) {
  // Inside a constructor this resolves to the Clear of this class. The base is already built by
  // then, so the configured environment and state can be read.
  Clear();
}

// Resets the results and the service's identity. The base goes first, so that the values set here
// are the ones that remain. FNFeChave and ExtrairEventos are what the caller asks for, not
// results, and are left alone.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeConsulta;
  FPLayout = TLayOut::LayNfeConsulta;
  ArqEnv = "ped-sit";
  ArqResp = "sit";
  FverAplic.clear();
  FXMotivo.clear();
  FProtocolo.clear();
  Fversao.clear();
  FRetNFeDFe.clear();
  FcStat = 0;
  FDhRecbto = TDateTime();
  // Until an answer arrives, the environment and the state reported are the configured ones.
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  FprotNFe = TProcNFe();
  FretCancNFe = TRetCancNFe();
  FprocEventoNFe.Clear();
}

void TNFeConsulta::SetNFeChave(std::string_view AValue) {
  // The comparison is with the text as given. A stored key written with spaces is not equal, so it
  // is checked again and stored as the same digits. An empty value while no key is stored also
  // returns here, unchecked.
  if (AValue == FNFeChave) return;
  const std::string chave = CaracteresDaChave(AValue);
  if (!ConferirChaveDeAcesso(chave))
    throw EZeltNFeException("Chave \"" + std::string(AValue) + "\" inválida.");
  FNFeChave = chave;
}

void TNFeConsulta::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  const TConfiguracoesNFe& c = FPConfiguracoesNFe;
  const TpcnModeloDF modelo = ModeloDaChave(FNFeChave);
  // The first two digits of a key are the IBGE code of its state: 3524... gives 35, São Paulo. An
  // empty key gives 0. This replaces the configured state put there by Clear; MontarUF and the
  // check in TratarResposta rely on it.
  FcUF = static_cast<int>(LerInteiroDef(std::string_view(FNFeChave).substr(0, 2), 0));
  double versao = NumeroVersaoDF(c.Geral().VersaoDF());
  FTpAmb = FNotasFiscais.Count() > 0 ? FNotasFiscais[0].NFe().Ide.tpAmb : c.WebServices().Ambiente();
  std::string secao;
  switch (c.Geral().FormaEmissao()) {
    case TpcnTipoEmissao::teSVCAN: secao = "SVC-AN"; break;
    case TpcnTipoEmissao::teSVCRS: secao = "SVC-RS"; break;
    default: secao = UFDoCodigoIBGE(FcUF); break;
  }
  NFe().LerServicoDeParams(PrefixoModeloDF(modelo), secao, FTpAmb, NomeServicoDoLayOut(FPLayout),
                           versao, URL, Servico, SoapAction);
  // Formatted after the lookup, with two decimals. The request carries this text as its version,
  // and TratarResposta falls back on it when the answer states none.
  VersaoServico = FormatarDecimal(versao, 2);
}

void TNFeConsulta::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF() == TpcnVersaoDF::ve400) {
    // An action or namespace the address table gave stays.
    if (Servico.empty()) Servico = n + "NFeConsultaProtocolo4";
    // Servico has to be settled first, because the default action is built on it: a namespace from
    // the address table shapes the action as well.
    if (SoapAction.empty()) SoapAction = Servico + "/nfeConsultaNF";
  } else {
    // The older service name applies only when all four conditions hold. The state compared is the
    // configured one, not the one in the key.
    const bool bahia310 = FPConfiguracoesNFe.WebServices().UFCodigo() == 29 &&
                          geral.ModeloDF() == TpcnModeloDF::moNFe &&
                          geral.VersaoDF() == TpcnVersaoDF::ve310 &&
                          geral.FormaEmissao() == TpcnTipoEmissao::teNormal;
    // Below 4.00 both values are replaced, whatever the address table gave.
    Servico = n + (bahia310 ? "NfeConsulta" : "NfeConsulta2");
    SoapAction = Servico;
  }
}

void TNFeConsulta::PreencherIntegrador() { PreencherIntegradorComMetodo("NfeConsulta2Soap12"); }

// FTpAmb and VersaoServico are set by DefinirURL, which therefore has to run before this.
void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe cons;
  cons.tpAmb = FTpAmb;
  cons.chNFe = FNFeChave;
  cons.Versao = VersaoServico;
  DadosMsg = cons.GerarXML();
}

std::string TNFeConsulta::MontarUF() { return "<cUF>" + FormatarInteiro(FcUF) + "</cUF>"; }

std::string TNFeConsulta::PrefixoArquivos() { return Trim(FNFeChave); }

// Works in three stages: the answer is copied into the fields, the protocol number and time to
// report are chosen, and only then are the listed document and the files updated. Whatever can
// reject the answer comes before the first change to the document.
bool TNFeConsulta::TratarResposta() {
  RetWS = SepararDados(RetornoWS, {"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
  ExigirResposta();

  TRetConsSitNFe ret(VersaoServico);
  ret.XmlRetorno = RetWS;
  ret.LerXml();
  // This has to come before FcUF is overwritten with the answer's own state a few lines below, or
  // the answer would be compared with itself.
  ConferirUFDaResposta(FcUF, ret.cUF, ret.cStat);  // FcUF: the key's state, which the request went to
  Fversao = ret.versao;
  FTpAmb = ret.tpAmb;
  FverAplic = ret.verAplic;
  FcStat = ret.cStat;
  FXMotivo = ret.xMotivo;
  FcUF = ret.cUF;
  Msg = FXMotivo;
  // Set once a cancellation has supplied FProtocolo, FDhRecbto and Msg, so that the
  // authorization's protocol does not replace them further down.
  bool protocoloDoEvento = false;

  // An old-style cancellation: its own group.
  if (ret.retCancNFe.cStat > 0) {
    FretCancNFe = ret.retCancNFe;
    protocoloDoEvento = true;
    FProtocolo = ret.retCancNFe.nProt;
    FDhRecbto = ret.retCancNFe.dhRecbto;
    Msg = ret.xMotivo;
  }

  // Copied field by field because the types differ. FprotNFe keeps the authorization's protocol
  // even when a cancellation supplies FProtocolo, and it is filled whether or not the document is
  // in the list.
  FprotNFe.PathNFe = ret.protNFe.PathDFe;
  FprotNFe.PathRetConsReciNFe = ret.protNFe.PathRetConsReciDFe;
  FprotNFe.PathRetConsSitNFe = ret.protNFe.PathRetConsSitDFe;
  FprotNFe.tpAmb = AmbienteDoProtocolo(ret.protNFe.tpAmb);
  FprotNFe.verAplic = ret.protNFe.verAplic;
  FprotNFe.chNFe = ret.protNFe.chDFe;
  FprotNFe.dhRecbto = ret.protNFe.dhRecbto;
  FprotNFe.nProt = ret.protNFe.nProt;
  FprotNFe.digVal = ret.protNFe.digVal;
  FprotNFe.cStat = ret.protNFe.cStat;
  FprotNFe.xMotivo = ret.protNFe.xMotivo;
  FprotNFe.cMsg = ret.protNFe.cMsg;
  FprotNFe.xMsg = ret.protNFe.xMsg;
  FprotNFe.Versao = Fversao;

  // The events: a cancellation (or cancellation by substitution) among them is what the
  // answer's protocol number and time stand for; the last one wins.
  if (ret.procEventoNFe.Count() > 0) {
    // Emptied first, so that the events of an earlier answer do not pile up with these.
    FprocEventoNFe.Clear();
    for (const TRetEventoNFeCollectionItem& item : ret.procEventoNFe) {
      FprocEventoNFe.New().RetEventoNFe = item.RetEventoNFe;
      for (const TRetInfEventoCollectionItem& r : item.RetEventoNFe.retEvento) {
        const TRetInfEvento& inf = r.RetInfEvento;
        // Events of other types stay in the collection but have no say in the protocol reported.
        if (inf.tpEvento != TpcnTpEvento::teCancelamento && inf.tpEvento != TpcnTpEvento::teCancSubst)
          continue;
        // This also replaces what an old-style retCancNFe supplied above.
        protocoloDoEvento = true;
        FProtocolo = inf.nProt;
        FDhRecbto = inf.dhRegEvento;
        Msg = inf.xMotivo;
      }
    }
  }

  // Reached with effect only when nothing was cancelled. For a document authorized and later
  // cancelled by event, FProtocolo is the event's number and FprotNFe.nProt still the
  // authorization's.
  if (!protocoloDoEvento && !ret.protNFe.nProt.empty()) {
    FProtocolo = ret.protNFe.nProt;
    FDhRecbto = ret.protNFe.dhRecbto;
    Msg = ret.protNFe.xMotivo;
  }

  const bool cancelada = TZeltNFe::CstatCancelada(FcStat);
  const bool resultado = TZeltNFe::CstatProcessado(FcStat) || cancelada;
  if (!resultado) return false;

  // Cut from the raw answer instead of being rebuilt from the parsed collection, so each event
  // keeps the text that was signed.
  const std::string eventos = EventosDaResposta(RetWS);
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  if (FNotasFiscais.Count() == 0) {
    if (ExtrairEventos && arquivos.SalvarEvento() && !eventos.empty()) GravarEventosExtraidos(eventos);
    return resultado;
  }

  NotaFiscal* nota = nullptr;
  for (int i = 0; i < FNotasFiscais.Count() && nota == nullptr; ++i)
    if (FNotasFiscais[i].NumID() == FNFeChave) nota = &FNotasFiscais[i];
  if (nota == nullptr) return resultado;

  // The document follows the answer's protocol, except that a cancelled one keeps its XML
  // unless the settings ask for the cancellation to be written into it.
  const bool atualizarCancelada = FPConfiguracoesNFe.Geral().AtualizarXMLCancelado();
  // An authorized answer with a protocol gives true. A cancelled one gives true only with
  // AtualizarXMLCancelado on, and no answer without a protNFe does.
  const bool atualizar = !ret.XMLprotNFe.empty() && !(cancelada && !atualizarCancelada);

  TNFe& nfe = nota->NFe();
  // Compared only when both sides have a digest, so an unsigned document passes. The exception
  // leaves before any field of the document is written.
  if (FPConfiguracoesNFe.Geral().ValidarDigest() && !ret.protNFe.digVal.empty() &&
      !nfe.signature.DigestValue.empty() &&
      MaiusculasAscii(ret.protNFe.digVal) != MaiusculasAscii(nfe.signature.DigestValue))
    throw EZeltNFeException("DigestValue do documento " + nota->NumID() + " não confere.");

  // The processed document is built before anything changes: a protocol that cannot be
  // joined to this document (another key) leaves it as it was.
  std::string nfeProc;
  // The cancelled case is left out because its XML is generated again from the object below; here
  // the signed text is kept and only joined to its protocol.
  if (atualizar && !(cancelada && atualizarCancelada)) {
    TProcNFe proc;
    // An XML declaration is allowed only at the very start of a document, and this text becomes an
    // inner element.
    proc.XML_NFe = SemDeclaracao(nota->XMLOriginal());
    proc.XML_prot = SubstituirTudo(ret.XMLprotNFe, "'", "\"");
    proc.Versao = Fversao.empty() ? VersaoServico : Fversao;
    TGerador gerador;
    CopiarOpcoesGerador(gerador.Opcoes);
    if (!GerarXML(proc, gerador))
      throw EZeltNFeException("Protocolo da NF-e " + nota->NumID() + " não corresponde ao documento:\r\n" +
                              Linhas(gerador.ListaDeAlertas));
    nfeProc = gerador.ArquivoFormatoXML;
  }

  // Set even when atualizar is false. For a cancelled document with AtualizarXMLCancelado off,
  // this is the only change made to it.
  nfe.procNFe.cStat = FcStat;
  if (atualizar) {
    TProcNFe& p = nfe.procNFe;
    if (cancelada && atualizarCancelada) {
      // The number and time are those chosen above, normally the cancellation's, while digVal
      // stays the authorization's.
      p.tpAmb = FTpAmb;
      p.verAplic = FverAplic;
      p.chNFe = ret.chNfe;
      p.dhRecbto = FDhRecbto;
      p.nProt = FProtocolo;
      p.digVal = ret.protNFe.digVal;
      p.cStat = FcStat;
      p.xMotivo = FXMotivo;
      p.Versao = Fversao;
      // Must follow the assignments, since the XML is generated from the object and has to contain
      // the new protocol group.
      nota->GerarXML();
    } else {
      p.tpAmb = FprotNFe.tpAmb;
      p.verAplic = FprotNFe.verAplic;
      p.chNFe = FprotNFe.chNFe;
      p.dhRecbto = FprotNFe.dhRecbto;
      p.nProt = FprotNFe.nProt;
      p.digVal = FprotNFe.digVal;
      // Replaces the answer's general status, set a few lines above, with the protocol's own.
      p.cStat = FprotNFe.cStat;
      p.xMotivo = FprotNFe.xMotivo;
      p.cMsg = FprotNFe.cMsg;
      p.xMsg = FprotNFe.xMsg;
      p.Versao = Fversao;
      nota->SetXMLOriginal(nfeProc);
    }
  }

  FRetNFeDFe.clear();
  // Built after the update, so the content taken is that of the new nfeProc. When the document's
  // XML holds no nfeProc, the procNFe part is left empty.
  if (!eventos.empty())
    FRetNFeDFe = std::string(kDeclaracaoUTF8) + "<NFeDFe><procNFe versao=\"" + EscaparXml(Fversao) +
                 "\">" + ConteudoDoElemento(nota->XMLOriginal(), "nfeProc") +
                 "</procNFe><procEventoNFe versao=\"" + EscaparXml(Fversao) + "\">" + eventos +
                 "</procEventoNFe></NFeDFe>";

  // All the files below, the events included, depend on atualizar: a cancelled document whose XML
  // is kept writes none of them.
  if (arquivos.Salvar() && atualizar) {
    // The date picks the folder: the document's issue date or the current day, as configured.
    const TDateTime data = arquivos.EmissaoPathNFe() ? nfe.Ide.dEmi : Relogio().Agora();
    const std::string pasta =
        IncluirSeparador(arquivos.GetPathNFe(data, nfe.Emit.CNPJCPF, nfe.Emit.IE, nfe.Ide.modelo));
    if (!FRetNFeDFe.empty()) NFe().Gravar(pasta + FNFeChave + "-NFeDFe.xml", FRetNFeDFe);

    // Over the file the document came from, and under its standard name.
    std::error_code erro;
    // With the error code argument, a path that cannot be examined counts as not existing instead
    // of raising.
    if (!nota->NomeArq().empty() && std::filesystem::exists(nota->NomeArq(), erro))
      NFe().Gravar(nota->NomeArq(), nota->XMLOriginal());
    if (nota->NomeArq() != nota->CalcularNomeArquivoCompleto()) nota->GravarXML();

    // An answer without events passes an empty text, and the loop there ends at once.
    if (ExtrairEventos) GravarEventosExtraidos(eventos);
  }
  return resultado;
}

// Takes its own copy of the text because it consumes it: each turn cuts the first complete event
// and erases everything up to its end. The loop stops when a start or an end tag is no longer
// found.
void TNFeConsulta::GravarEventosExtraidos(std::string texto) {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  for (;;) {
    const std::size_t a = texto.find(kAbreEvento);
    if (a == std::string::npos) break;
    const std::size_t b = texto.find(kFechaEvento, a);
    if (b == std::string::npos) break;
    const std::string corte = texto.substr(a, b + kFechaEvento.size() - a);
    texto.erase(0, b + kFechaEvento.size());

    const std::size_t fimInicio = corte.find('>');
    const std::string conteudo =
        corte.substr(fimInicio + 1, corte.size() - kFechaEvento.size() - fimInicio - 1);
    // The processed event keeps the event layout's version (its schema allows no other).
    std::string versao = Atributo(std::string_view(corte).substr(0, fimInicio), "versao");
    if (versao.empty()) versao = Fversao;
    // The start tag is written anew with the namespace, which an element inside the answer may
    // merely have inherited from its parent. The file has to stand on its own.
    const std::string evento = "<procEventoNFe versao=\"" + EscaparXml(versao) + "\" xmlns=\"" +
                               kNameSpaceNFe + "\">" + conteudo + "</procEventoNFe>";

    std::string nome = DigitosDoIdDoEvento(evento);
    // Without a usable Id the file is named after the current time; in this format "nn" is the
    // minutes and "mm" the month.
    if (nome.empty()) nome = Relogio().Agora().Format("yyyymmddhhnnss");

    bool ok = false;
    const TpcnTpEvento tipo =
        TpEventoNFeDoCodigo(ok, Trim(TrechoEntre(evento, "<tpEvento>", "</tpEvento>")));
    // The first ten characters are the date: 2024-05-12T10:30:00-03:00 gives 2024-05-12.
    const TDateTime data =
        TDateTime::FromIso(Trim(TrechoEntre(evento, "<dhEvento>", "</dhEvento>")).substr(0, 10), ok);
    std::string documento = Trim(TrechoEntre(evento, "<CNPJ>", "</CNPJ>"));
    // An event issued by a person carries a CPF in place of the CNPJ.
    if (documento.empty()) documento = Trim(TrechoEntre(evento, "<CPF>", "</CPF>"));
    const std::string pasta = IncluirSeparador(
        arquivos.GetPathEvento(tipo, SomenteNumeros(documento), {}, data));
    // The setting is tested here as well because the call made after saving a document does not
    // test it.
    if (arquivos.SalvarEvento()) NFe().Gravar(pasta + nome + "-procEventoNFe.xml", evento);
  }
}

std::string TNFeConsulta::TextoResumo() {
  std::string r;
  r += "Versão Layout: " + Fversao + " \r\n";
  r += "Identificador: " + FNFeChave + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(FTpAmb) + " \r\n";
  r += "Versão Aplicativo: " + FverAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(FcStat) + " \r\n";
  r += "Status Descrição: " + FXMotivo + " \r\n";
  r += "UF: " + UFDoCodigoIBGE(FcUF) + " \r\n";
  r += "Chave Acesso: " + FNFeChave + " \r\n";
  // An answer that brought no time leaves the label with nothing after it.
  r += "Recebimento: " + (FDhRecbto.IsUnset() ? std::string() : FDhRecbto.Format("dd/mm/yyyy hh:nn:ss")) +
       " \r\n";
  r += "Protocolo: " + FProtocolo + " \r\n";
  r += "Digest Value: " + FprotNFe.digVal + " \r\n";
  return r;
}

}  // namespace zelt
