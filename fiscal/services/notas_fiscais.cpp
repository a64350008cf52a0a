// fiscal/services/notas_fiscais.cpp
// NotaFiscal and TNotasFiscais: one document's road from model to signed, checked and saved
// XML, and the list's loading and repetition of it.
#include "fiscal/services/notas_fiscais.hpp"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/regras_negocio.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {
namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// The text with the UTF-8 declaration in front: one that declares UTF-8 stays as it is; any
// other declaration gives way.
std::string ComDeclaracaoUTF8(const std::string& xml) {
  if (DeclaraUTF8(xml)) return xml;
  return std::string(kDeclaracaoUTF8) + SemDeclaracao(xml);
}

// Each line gets its own CR LF, the last one too: "a" and "b" give "a", CR LF, "b", CR LF. An
// empty list gives an empty text.
std::string ComoTexto(const std::vector<std::string>& linhas) {
  std::string t;
  for (const std::string& l : linhas) {
    t += l;
    t += kCRLF;
  }
  return t;
}

std::string NumeroDaNota(const TNFe& nfe) { return std::to_string(nfe.Ide.nNF); }

// The instant (UTC) of a document's dhEmi ("2024-05-06T10:20:30-03:00"); a text without its
// offset (dEmi of the old layouts) reads as UTC.
TDateTime InstanteUTC(std::string_view texto, bool& ok) {
  // The clock time as written comes first; the offset is then taken off it.
  // "2024-05-06T10:20:30-03:00" ends in "-03:00", which is 180 minutes, and since the sign is
  // minus they are added: 13:20:30 UTC. A text that does not parse returns with ok false.
  const TDateTime civil = TDateTime::FromIso(texto, ok);
  if (!ok || texto.size() < 6) return civil;
  const std::string_view fuso = texto.substr(texto.size() - 6);
  // The colon test is needed beside the sign test. The last six characters of a bare date such as
  // "2024-05-06" are "-05-06", which also begin with a minus, and only fuso[3], here another
  // minus, shows that they are no offset.
  if ((fuso[0] != '+' && fuso[0] != '-') || fuso[3] != ':') return civil;
  const int minutos = ((fuso[1] - '0') * 10 + (fuso[2] - '0')) * 60 + (fuso[4] - '0') * 10 + (fuso[5] - '0');
  return civil.IncMinutes(fuso[0] == '-' ? minutos : -minutos);
}

}  // namespace

// ---- NotaFiscal ----

NotaFiscal::NotaFiscal(TNotasFiscais& colecao)
    : FColecao(colecao),
      FNFeW(std::make_unique<TNFeXmlWriter>(FNFe)),
      FNFeR(std::make_unique<TNFeXmlReader>(FNFe)) {
  // The presets need FColecao, through which the component and its configuration are reached. The
  // writer and reader were built on FNFe, so they work on this item's own document for its whole
  // life; FNFe must stay declared before them in the class.
  const TConfiguracoesNFe& conf = Configuracoes();
  TIde& ide = FNFe.Ide;
  ide.tpNF = TpcnTipoNFe::tnSaida;
  ide.indPag = TpcnIndicadorPagamento::ipVista;
  ide.verProc = "ZeltNFe";
  FNFe.Emit.EnderEmit.xPais = "BRASIL";
  FNFe.Emit.EnderEmit.cPais = 1058;
  FNFe.Emit.EnderEmit.nro = "SEM NUMERO";
  FNFe.Dest.EnderDest.xPais = "BRASIL";
  FNFe.Dest.EnderDest.cPais = 1058;
  ide.modelo = conf.Geral().ModeloDFCodigo();
  FNFe.infNFe.Versao = NumeroVersaoDF(conf.Geral().VersaoDF());
  ide.tpAmb = conf.WebServices().Ambiente();
  ide.tpEmis = conf.Geral().FormaEmissao();
  // Without a linked DANFE, tpImp keeps the value that TNFe starts with.
  if (const TZeltDFeDANFeReport* danfe = Componente().DANFE()) ide.tpImp = danfe->TipoDANFE();
}

NotaFiscal::~NotaFiscal() = default;

// Copies values only. The writer, the reader and the INI codecs stay as they are, because each is
// bound to this item's own FNFe and not to the document of origem.
void NotaFiscal::Assign(const NotaFiscal& origem) {
  if (&origem == this) return;
  FNFe.Assign(origem.FNFe);
  FXMLAssinado = origem.FXMLAssinado;
  FXMLOriginal = origem.FXMLOriginal;
  FAlertas = origem.FAlertas;
  FErroValidacao = origem.FErroValidacao;
  FErroValidacaoCompleto = origem.FErroValidacaoCompleto;
  FErroRegrasdeNegocios = origem.FErroRegrasdeNegocios;
  FNomeArq = origem.FNomeArq;
}

TZeltNFe& NotaFiscal::Componente() const { return FColecao.ZeltNFe(); }
TConfiguracoesNFe& NotaFiscal::Configuracoes() const { return FColecao.Configuracoes(); }
// A linear search by address through the list, so the position is current after each insertion or
// deletion and need not be stored in the item.
int NotaFiscal::Index() const { return FColecao.IndexOf(*this); }

std::string NotaFiscal::NumID() const { return CaracteresDaChave(FNFe.infNFe.ID); }

bool NotaFiscal::Confirmada() const { return TZeltNFe::CstatConfirmada(FNFe.procNFe.cStat); }
bool NotaFiscal::Processada() const { return TZeltNFe::CstatProcessado(FNFe.procNFe.cStat); }
bool NotaFiscal::Cancelada() const { return TZeltNFe::CstatCancelada(FNFe.procNFe.cStat); }

void NotaFiscal::SetXMLOriginal(const std::string& v) {
  FXMLOriginal = ComDeclaracaoUTF8(v);
  // Keeps the two texts in step: a text without a signature empties FXMLAssinado, so an older
  // signed text cannot outlive the content it belonged to, and the next XMLAssinado() signs again.
  FXMLAssinado = TemAssinaturaXml(FXMLOriginal) ? FXMLOriginal : std::string();
}

const std::string& NotaFiscal::XMLAssinado() {
  // This getter can do the whole work of Assinar: certificate check, generation, signature, even
  // saving the file. It can therefore raise, and it changes the item when no signed text is there
  // yet.
  if (FXMLAssinado.empty()) Assinar();
  return FXMLAssinado;
}

std::string NotaFiscal::GerarXML() {
  const TConfiguracoesNFe& conf = Configuracoes();
  // Generation may write a new key into infNFe.ID, so the old one is kept here for the comparison
  // that decides whether the file name must follow.
  const std::string idAnterior = FNFe.infNFe.ID;

  // The options are copied at each generation, not once in the constructor, so a configuration
  // changed after the item was added still takes effect.
  TNFeXmlWriterOptions& o = FNFeW->Opcoes();
  o.FormatoAlerta = conf.Geral().FormatoAlerta();
  o.RetirarAcentos = conf.Geral().RetirarAcentos();
  o.RetirarEspacos = conf.Geral().RetirarEspacos();
  o.IdentarXML = conf.Geral().IdentarXML();
  o.CamposFatObrigatorios = conf.Geral().CamposFatObrigatorios();
  o.ForcarGerarTagRejeicao938 = conf.Geral().ForcarGerarTagRejeicao938();
  o.ForcarGerarTagRejeicao906 = conf.Geral().ForcarGerarTagRejeicao906();
  o.NormatizarMunicipios = conf.Arquivos().NormatizarMunicipios();
  o.PathArquivoMunicipios = conf.Arquivos().PathArquivoMunicipios();
  o.QuebraLinha = conf.WebServices().QuebradeLinha();
  TimeZoneConfDoProcesso() = conf.WebServices().TimeZoneConf();
  FNFeW->SetIdCSRT(conf.RespTec().IdCSRT());
  FNFeW->SetCSRT(conf.RespTec().CSRT());

  FNFeW->GerarXml();
  // Goes through SetXMLOriginal so that the declaration is normalised and FXMLAssinado is brought
  // into line with the new text.
  SetXMLOriginal(FNFeW->SalvarXml());

  // Only an item that already had a file name gets a new one. "/x/old-nfe.xml" keeps the folder
  // "/x" and takes the new key; a name without a folder passes an empty path, which makes
  // CalcularNomeArquivoCompleto fall back to the configured NF-e folder.
  if (!FNomeArq.empty() && FNFe.infNFe.ID != idAnterior)
    FNomeArq = CalcularNomeArquivoCompleto({}, std::filesystem::path(FNomeArq).parent_path().string());

  FAlertas = ComoTexto(FNFeW->ListaDeAlertas);
  return FXMLOriginal;
}

// The order matters: the document is generated afresh, signed, its signature values are read back
// into FNFe, the NFC-e supplement is built from them, and saving comes last so that the file holds
// the finished text. A raise on the way leaves the later steps undone.
void NotaFiscal::Assinar() {
  TZeltNFe& nfe = Componente();
  TDFeSSL& ssl = nfe.SSL();
  // Without a handler of its own the shop signs only documents of its own company.
  if (!ssl.AntesDeAssinar) ssl.ValidarCNPJCertificado(FNFe.Emit.CNPJCPF);

  const std::string xml = ComDeclaracaoUTF8(GerarXML());
  const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  SetXMLOriginal(assinado);
  // Set outright, so the signed text does not depend on SetXMLOriginal recognising the signature
  // in it.
  FXMLAssinado = FXMLOriginal;

  TLeitor leitor;
  leitor.SetArquivo(FXMLAssinado);
  leitor.SetGrupo(FXMLAssinado);
  // The document must carry these values, because the closing part written below for an NFC-e
  // takes the Signature from FNFe and not from the signed text.
  FNFe.signature.URI = leitor.rAtributo("Reference URI=");
  FNFe.signature.DigestValue = leitor.rCampo(TpcnTipoCampo::tcStr, "DigestValue").ComoTexto();
  FNFe.signature.SignatureValue =
      leitor.rCampo(TpcnTipoCampo::tcStr, "SignatureValue").ComoTexto();
  FNFe.signature.X509Certificate =
      leitor.rCampo(TpcnTipoCampo::tcStr, "X509Certificate").ComoTexto();

  if (FNFe.Ide.modelo == 65) {
    // The QR code and the consultation address lie outside the signed infNFe: generating
    // again with the signature values read back keeps the signature valid.
    FNFe.infNFeSupl.qrCode = nfe.GetURLQRCode(FNFe);
    if (FNFe.infNFe.Versao >= 4)
      FNFe.infNFeSupl.urlChave =
          nfe.GetURLConsultaNFCe(FNFe.Ide.cUF, FNFe.Ide.tpAmb, FNFe.infNFe.Versao);
    // Only what follows infNFe changed: the tree of the generation just signed takes the new
    // infNFeSupl and Signature, and gives the text a whole generation would.
    FNFeW->GerarFechamento();
    // The closing part brought the Signature along, so this call refreshes FXMLAssinado too; both
    // texts now hold the QR code.
    SetXMLOriginal(FNFeW->SalvarXml());
    FAlertas = ComoTexto(FNFeW->ListaDeAlertas);
  }

  const TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
  if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas()) SalvarAssinado();
}

void NotaFiscal::SalvarAssinado() {
  // A name the item already has is used again, so a loaded document is saved over its own file. A
  // calculated name is used for this save only and is not stored in FNomeArq, unlike in GravarXML.
  const std::string nome = FNomeArq.empty() ? CalcularNomeArquivoCompleto() : FNomeArq;
  Componente().Gravar(nome, FXMLAssinado);
}

// Checked is the very element the reader reads: the root NFe, or the NFe child of an nfeProc,
// found in the parsed tree. A search of the text finds the first "<NFe" written anywhere (in a
// comment, a CDATA section, another element) and would vouch for a document nobody reads.
std::string NotaFiscal::NFeDoTexto(std::string& erro, TDadosDoTexto* dados) const {
  const std::string& texto = FXMLAssinado.empty() ? FXMLOriginal : FXMLAssinado;
  // The reason is set in advance and cleared only at the end, so each early return leaves a
  // message: this one when no NFe is found, the parser's own when the text does not parse. Callers
  // take an empty result as the failure.
  erro = "NFe não encontrada no XML";
  if (Trim(texto).empty()) return {};
  TZeltXmlDocument doc;
  try {
    doc.LoadFromXml(texto, Componente().SSL().LimitesXml());
  } catch (const EZeltXmlException& e) {
    erro = e.what();
    return {};
  }
  TZeltXmlNode nfe = doc.Root();
  if (nfe.LocalName() == "nfeProc") {
    // The protocols lie beside the NFe inside the nfeProc, so they must be compared while nfe
    // still stands for the outer element; the next step moves it down to the child.
    if (dados != nullptr) dados->ProtocolosQueNaoConferem = ProtocolosQueNaoConferem(nfe);
    nfe = nfe.Find("NFe");
  }
  if (!nfe || nfe.LocalName() != "NFe") return {};
  if (dados != nullptr) {
    // The values come from the parsed tree and not from FNFe, so the signature check judges the
    // text itself even when the program has since changed the document in memory. The chained Find
    // calls have no test in between: a missing element has to come out as an empty text.
    const TZeltXmlNode infNFe = nfe.Find("infNFe");
    const TZeltXmlNode ide = infNFe.Find("ide");
    dados->dhEmi = Trim(ide.Find("dhEmi").Content());
    if (dados->dhEmi.empty()) dados->dhEmi = Trim(ide.Find("dEmi").Content());
    const TZeltXmlNode emit = infNFe.Find("emit");
    dados->Emitente = Trim(emit.Find("CNPJ").Content());
    if (dados->Emitente.empty()) dados->Emitente = Trim(emit.Find("CPF").Content());
    dados->X509Certificate = Trim(
        nfe.Find("Signature").Find("KeyInfo").Find("X509Data").Find("X509Certificate").Content());
  }
  erro.clear();
  // Only the NFe element is handed on, so the schema and the signature check see the same element
  // whether or not an nfeProc surrounds it.
  return nfe.OuterXml();
}

void NotaFiscal::Validar() {
  TZeltNFe& nfe = Componente();
  bool ok = true;
  const TpcnVersaoDF versao = VersaoDFDoNumero(ok, FNFe.infNFe.Versao);
  // A modelo other than 65 is treated as NF-e. Version, model and state together choose between
  // the authorisation layout and the older reception layout, and with it the schema file.
  const TpcnModeloDF modelo = FNFe.Ide.modelo == 65 ? TpcnModeloDF::moNFCe : TpcnModeloDF::moNFe;
  const TLayOut layout = TZeltNFe::EhAutorizacao(versao, modelo, FNFe.Ide.cUF)
                             ? TLayOut::LayNfeAutorizacao
                             : TLayOut::LayNfeRecepcao;

  std::string erro;
  const std::string documento = NFeDoTexto(erro);
  if (documento.empty()) {
    ok = false;
  } else {
    // erro is reused here: NFeDoTexto cleared it on success, and the validator now fills it with
    // its own message.
    ok = nfe.SSL().Validar(documento, nfe.GerarNomeArqSchema(layout, FNFe.infNFe.Versao), erro);
  }
  if (ok) return;

  // Both messages are kept whichever one is raised, so a caller can show the short one and still
  // read the validator's detail from ErroValidacaoCompleto. FAlertas are the alerts of the last
  // generation, empty if there was none.
  FErroValidacao = "Falha na validação dos dados da nota: " + NumeroDaNota(FNFe) +
                   std::string(kCRLF) + FAlertas;
  FErroValidacaoCompleto = FErroValidacao + std::string(kCRLF) + erro;
  throw EZeltNFeException(Configuracoes().Geral().ExibirErroSchema() ? FErroValidacaoCompleto
                                                                      : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
  TVerificacaoAssinatura& v = FVerificacaoAssinatura;
  // Findings of an earlier check are dropped first; v refers to the member, so each result below
  // is visible through VerificacaoAssinatura().
  v = TVerificacaoAssinatura();
  TDadosDoTexto dados;
  const std::string documento = NFeDoTexto(v.ErroIntegridade, &dados);
  TDFeSSL& ssl = Componente().SSL();
  // When no NFe was found, the signature check is skipped and ErroIntegridade keeps the reason
  // from NFeDoTexto.
  v.Integra = !documento.empty() && ssl.VerificarAssinatura(documento, v.ErroIntegridade, "infNFe");
  if (v.Integra) {
    // The signer is judged only after integrity holds, since date, emitter and certificate are
    // read from that same text. The certificate is judged at the emission instant, so one that has
    // expired since does not fail an old document; if the date does not parse, the present moment
    // is used.
    bool ok = false;
    const TDateTime momento = InstanteUTC(dados.dhEmi, ok);
    v.Assinante = ssl.AvaliarCertificadoAssinante(
        dados.X509Certificate, ok ? momento : Componente().Relogio().AgoraUTC(), dados.Emitente);
  }
  v.ProtocolosQueNaoConferem = std::move(dados.ProtocolosQueNaoConferem);
  if (v.Valida()) return true;
  FErroValidacao = "Falha na validação da assinatura da nota: " + NumeroDaNota(FNFe);
  for (const std::string& linha : v.Falhas()) FErroValidacao += std::string(kCRLF) + linha;
  return false;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
  const TConfiguracoesNFe& conf = Configuracoes();
  TRegrasNegocioConf regras;
  regras.Ambiente = conf.WebServices().Ambiente();
  regras.FormaEmissao = conf.Geral().FormaEmissao();
  regras.UFCodigo = conf.WebServices().UFCodigo();
  regras.TimeZoneConf = conf.WebServices().TimeZoneConf();
  // The zelt:: qualifier is required: inside the class the plain name finds this member, which
  // takes no arguments, and the call would not compile.
  return zelt::ValidarRegrasdeNegocios(FNFe, regras, FErroRegrasdeNegocios,
                                       Componente().Relogio());
}

bool NotaFiscal::LerXML(const std::string& AXML) {
  // The text is stored before it is parsed, so the reader gets the normalised one. If the reader
  // raises, the item already holds the new text; AdicionarLido discards such an item when it was
  // being added to the list.
  SetXMLOriginal(AXML);
  FNFeR->Arquivo = FXMLOriginal;
  FNFeR->Limites = Componente().SSL().LimitesXml();
  FNFeR->LerXml();
  return true;
}

bool NotaFiscal::LerArqIni(const std::string& AIniString) {
  if (!FNFeIniR) FNFeIniR = FColecao.Formatos().CriarIniReader(FNFe);
  // The reader is kept between calls, so the defaults are set again each time to follow the
  // present configuration.
  const TConfiguracoesNFe& conf = Configuracoes();
  FNFeIniR->VersaoDF = conf.Geral().VersaoDF();
  FNFeIniR->Ambiente = conf.WebServices().AmbienteCodigo();
  FNFeIniR->tpEmis = conf.Geral().FormaEmissaoCodigo();
  FNFeIniR->LerIni(AIniString);
  GerarXML();
  return true;
}

std::string NotaFiscal::GerarNFeIni() {
  if (!FNFeIniW) FNFeIniW = FColecao.Formatos().CriarIniWriter(FNFe);
  return FNFeIniW->GravarIni();
}

// The folder is chosen in this order: the one inside NomeArquivo, then PathArquivo, then the
// folder rules. "a/n.xml" with PathArquivo "b" gives "a/n.xml". Nothing is created or written
// here.
std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo,
                                                    std::string PathArquivo) {
  if (NomeArquivo.empty()) {
    const std::string id = NumID();
    if (id.empty()) throw EZeltNFeException("ID Inválido. Impossível Salvar XML");
    NomeArquivo = id + "-nfe.xml";
  }
  std::string pasta;
  if (std::filesystem::path(NomeArquivo).has_parent_path()) {
    pasta.clear();  // the name brings its own folder
  } else if (PathArquivo.empty()) {
    TConfiguracoesNFe& conf = Configuracoes();
    const TDateTime data =
        conf.Arquivos().EmissaoPathNFe() ? FNFe.Ide.dEmi : Componente().Relogio().Agora();
    pasta = conf.Arquivos().GetPathNFe(data, FNFe.Emit.CNPJCPF, FNFe.Emit.IE, FNFe.Ide.modelo);
  } else {
    pasta = PathArquivo;
  }
  return IncluirSeparador(pasta) + NomeArquivo;
}

bool NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // Generation must come before the name, because it can set the key from which the default file
  // name is made.
  if (FXMLOriginal.empty()) GerarXML();
  // The name is stored before the save and stays in NomeArq even when Gravar answers false.
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  return Componente().Gravar(FNomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarTXT(const std::string& NomeArquivo, const std::string& PathArquivo) {
  // NomeArq gets the name with its XML ending; only the written file changes, "b/k-nfe.xml"
  // becoming "b/k-nfe.txt". Nothing is generated here, so without a name given the document must
  // already have its key.
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  const std::filesystem::path destino = std::filesystem::path(FNomeArq).replace_extension(".txt");
  if (destino.has_parent_path()) CriarPastas(destino.parent_path());
  GravarArquivo(destino, GerarTXT());
  return true;
}

bool NotaFiscal::GravarStream(std::string& AStream) {
  if (FXMLOriginal.empty()) GerarXML();
  AStream = FXMLOriginal;
  return true;
}

// ---- printing and e-mail ----

namespace {

// For one document the message names the model: with "NFe" it reads "Componente DANFe não
// associado.". The list's variant below has a fixed wording.
TZeltDFeDANFeReport& DANFEDaNota(TZeltNFe& nfe) {
  TZeltDFeDANFeReport* danfe = nfe.DANFE();
  if (danfe == nullptr)
    throw EZeltNFeException("Componente DA" + nfe.GetNomeModeloDFe() + " não associado.");
  return *danfe;
}

TZeltDFeDANFeReport& DANFEDaLista(TZeltNFe& nfe) {
  TZeltDFeDANFeReport* danfe = nfe.DANFE();
  if (danfe == nullptr) throw EZeltNFeException("Componente DANFE não associado.");
  return *danfe;
}

}  // namespace

void NotaFiscal::Imprimir() { DANFEDaNota(Componente()).ImprimirDANFE(&FNFe); }

void NotaFiscal::ImprimirPDF() {
  TZeltDFeDANFeReport& danfe = DANFEDaNota(Componente());
  // Tells the DANFE which document of the list is being printed, as its folder rules for the PDF
  // file look the document up by this index.
  danfe.FIndexImpressaoIndividual = Index();
  danfe.ImprimirDANFEPDF(&FNFe);
}

bool NotaFiscal::ImprimirPDF(std::string& AStream) {
  TZeltDFeDANFeReport& danfe = DANFEDaNota(Componente());
  AStream.clear();
  danfe.ImprimirDANFEPDF(AStream, &FNFe);
  return true;
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::vector<std::string>& sMensagem, bool EnviaPDF,
                             const std::vector<std::string>& sCC,
                             const std::vector<std::string>& Anexos,
                             const std::vector<std::string>& sReplyTo, bool ManterPDFSalvo,
                             const std::vector<std::string>& sBCC) {
  TZeltNFe& nfe = Componente();
  // Tested first, so that a missing mail component raises before any XML is generated or PDF
  // written.
  if (nfe.MAIL() == nullptr) throw EZeltNFeException("Componente ZeltMail não associado");

  std::vector<std::string> anexos = Anexos;
  std::string xml;
  // Also generates the XML when there is none, which must happen before NumID() below names the
  // attachment.
  GravarStream(xml);

  // The PDF made here goes once the message is sent, or failed, unless it is to be kept.
  std::string pdf;
  // A guard that runs on each way out of the method, exceptions included. It holds a reference to
  // pdf because the name is filled in later, so pdf must stay declared before it. The error_code
  // form of remove keeps the destructor from throwing while another exception may be under way.
  struct Apagar {
    const std::string& arquivo;
    bool manter;
    ~Apagar() {
      std::error_code ec;
      if (!manter && !arquivo.empty()) std::filesystem::remove(arquivo, ec);
    }
  } apagar{pdf, ManterPDFSalvo};

  // Asking for the PDF without a linked DANFE is no error here: the message goes with the XML and
  // the caller's attachments alone.
  if (EnviaPDF && nfe.DANFE() != nullptr) {
    TZeltDFeDANFeReport& danfe = *nfe.DANFE();
    // The PDF folder rules of the DANFE read the document at this index.
    danfe.FIndexImpressaoIndividual = Index();
    danfe.ImprimirDANFEPDF(&FNFe);
    // Taken only after printing succeeded, so a failure while printing leaves pdf empty and the
    // guard removes nothing.
    pdf = danfe.ArquivoPDF();
    anexos.push_back(pdf);
  }

  nfe.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml, NumID() + "-nfe.xml", sReplyTo,
                  sBCC);
}

// ---- TNotasFiscais ----

TNotasFiscais::TNotasFiscais(TZeltNFe& owner) : FZeltNFe(owner) {}

TNotasFiscais::~TNotasFiscais() = default;

TConfiguracoesNFe& TNotasFiscais::Configuracoes() const { return FZeltNFe.Configuracoes(); }

NotaFiscal& TNotasFiscais::Add() {
  // Items are held by pointer, so a NotaFiscal& handed out stays valid while the list grows or
  // others are removed. It ends when its own item is deleted or the list is cleared.
  FItems.push_back(std::make_unique<NotaFiscal>(*this));
  return *FItems.back();
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
  // Index equal to Count() is allowed and appends; Items and Delete accept only positions below
  // Count().
  if (Index < 0 || Index > Count())
    throw EListError("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  auto it = FItems.insert(FItems.begin() + Index, std::make_unique<NotaFiscal>(*this));
  return **it;
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
  return *FItems[static_cast<std::size_t>(Index)];
}

NotaFiscal& TNotasFiscais::AdicionarLido(const std::function<void(NotaFiscal&)>& ler) {
  NotaFiscal& nota = Add();
  try {
    ler(nota);
  } catch (...) {
    // Removes the last item, which is the new one only as long as ler does not itself add to or
    // remove from the list.
    FItems.pop_back();
    throw;
  }
  return nota;
}

void TNotasFiscais::Delete(int Index) {
  Items(Index);  // checks the index
  FItems.erase(FItems.begin() + Index);
}

int TNotasFiscais::IndexOf(const NotaFiscal& item) const {
  // Compares addresses, not content, so two items with equal documents are told apart. An item of
  // another list gives -1.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == &item) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> TVerificacaoAssinatura::Falhas() const {
  std::vector<std::string> r;
  if (!Integra) r.push_back(ErroIntegridade);
  r.insert(r.end(), Assinante.Falhas.begin(), Assinante.Falhas.end());
  r.insert(r.end(), ProtocolosQueNaoConferem.begin(), ProtocolosQueNaoConferem.end());
  return r;
}

void TNotasFiscais::GerarNFe() {
  for (auto& n : FItems) n->GerarXML();
}

void TNotasFiscais::Assinar() {
  for (auto& n : FItems) n->Assinar();
}

void TNotasFiscais::Validar() {
  for (auto& n : FItems) n->Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
  Erros.clear();
  if (FItems.empty()) {
    Erros = "Nenhuma " + FZeltNFe.GetNomeModeloDFe() + " carregada";
    return false;
  }
  bool ok = true;
  for (auto& n : FItems) {
    // A failed item does not end the loop, so Erros reports on the whole list in one pass.
    if (n->VerificarAssinatura()) continue;
    ok = false;
    Erros += n->ErroValidacao() + std::string(kCRLF);
  }
  return ok;
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  // An empty list passes here, while VerificarAssinatura refuses one.
  bool ok = true;
  for (auto& n : FItems) {
    if (n->ValidarRegrasdeNegocios()) continue;
    ok = false;
    // A text already gathered is not repeated: two items breaking the same rules with the same
    // wording give one entry, though both make the result false.
    if (Erros.find(n->ErroRegrasdeNegocios()) == std::string::npos)
      Erros += n->ErroRegrasdeNegocios() + std::string(kCRLF);
  }
  return ok;
}

// A null document asks the DANFE for the whole list; the methods of NotaFiscal pass their own
// document instead.
void TNotasFiscais::Imprimir() { DANFEDaLista(FZeltNFe).ImprimirDANFE(nullptr); }
void TNotasFiscais::ImprimirCancelado() { DANFEDaLista(FZeltNFe).ImprimirDANFECancelado(nullptr); }
void TNotasFiscais::ImprimirResumido() { DANFEDaLista(FZeltNFe).ImprimirDANFEResumido(nullptr); }
void TNotasFiscais::ImprimirPDF() { DANFEDaLista(FZeltNFe).ImprimirDANFEPDF(nullptr); }
void TNotasFiscais::ImprimirPDF(std::string& AStream) {
  DANFEDaLista(FZeltNFe).ImprimirDANFEPDF(AStream, nullptr);
}
void TNotasFiscais::ImprimirResumidoPDF() {
  DANFEDaLista(FZeltNFe).ImprimirDANFEResumidoPDF(nullptr);
}
void TNotasFiscais::ImprimirResumidoPDF(std::string& AStream) {
  DANFEDaLista(FZeltNFe).ImprimirDANFEResumidoPDF(AStream, nullptr);
}

// Brings the text to UTF-8 first, then cuts it into documents. After a code-page conversion an old
// declaration may still stand in front; SetXMLOriginal replaces it when the document is read.
bool TNotasFiscais::LoadFromString(std::string AXMLString, bool AGerarNFe) {
  // A byte-order mark in front of the text.
  const std::size_t inicio = AXMLString.find_first_not_of(" \t\r\n");
  if (inicio != std::string::npos && AXMLString.compare(inicio, kBOM.size(), kBOM) == 0)
    AXMLString.erase(inicio, kBOM.size());
  // Bytes of a file in the shop's 8-bit code page become UTF-8; a UTF-8 text loses its
  // declaration (each document gets its own back).
  if (DeclaraUTF8(AXMLString))
    AXMLString = SemDeclaracao(AXMLString);
  else if (!Utf8Valido(AXMLString))
    AXMLString = Windows1252ParaUtf8(AXMLString);

  // One document runs to "</NFe>", or to the end of an nfeProc when the text holds one; the
  // character after the closing tag ends the document and starts the rest.
  std::string resto = std::move(AXMLString);
  for (std::size_t p; (p = resto.find("</NFe>")) != std::string::npos;) {
    std::size_t fim = resto.find("</nfeProc>");
    if (fim == std::string::npos) fim = resto.find("</procNFe>");
    // The cut falls just behind the closing tag: "</nfeProc>" and "</procNFe>" both have 10
    // characters, "</NFe>" has 6. With "</NFe>" found at 100 and no outer closing tag, corte is
    // 106.
    const std::size_t corte = fim != std::string::npos ? fim + 10 : p + 6;
    const std::string documento = resto.substr(0, corte + 1);
    resto = Trim(corte < resto.size() ? std::string_view(resto).substr(corte) : std::string_view());

    // A document that fails to read stops the loading with its exception; those added before it
    // stay in the list.
    NotaFiscal& nota = AdicionarLido([&](NotaFiscal& n) { n.LerXML(documento); });
    // Replaces the text just read with one generated from the document. This runs outside
    // AdicionarLido, so if generation raises, the item remains in the list.
    if (AGerarNFe) nota.GerarXML();
  }
  // Counts the whole list: with items already present the answer is true even if this text held no
  // document. Compare Count() before and after to know what was added.
  return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe) {
  // A file larger than the parse bound is refused before it is read; the read itself stops past
  // the bound (a file that grows meanwhile); a FIFO or device under the name is refused.
  const TZeltXmlLimites& limites = FZeltNFe.SSL().LimitesXml();
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(CaminhoArquivo, erro);
  // When the size cannot be found, as for a missing file, this early test is passed over and the
  // matter is left to LerArquivo.
  if (!erro) ConferirTamanhoXml(tamanho, limites);
  std::string texto = LerArquivo(CaminhoArquivo, limites.TamanhoMaximo);
  ConferirTamanhoXml(texto.size(), limites);
  const std::string_view semBOM =
      std::string_view(texto).substr(std::string_view(texto).starts_with(kBOM) ? kBOM.size() : 0);
  if (Declaracao(semBOM).empty()) texto = std::string(kDeclaracaoUTF8) + texto;

  // Marks where the new items begin, so that items already in the list keep their own file names.
  const int antes = Count();
  const bool ok = LoadFromString(std::move(texto), AGerarNFe);
  if (ok)
    for (int i = antes; i < Count(); ++i) Items(i).SetNomeArq(CaminhoArquivo);
  return ok;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFe) {
  // A stream read to its end carries the eof and perhaps the fail state, and seekg does nothing on
  // a failed stream, so the state is cleared first. Reading then starts at the beginning, wherever
  // the caller had left the position.
  AStream.clear();
  AStream.seekg(0);
  std::string texto{std::istreambuf_iterator<char>(AStream), std::istreambuf_iterator<char>()};
  return LoadFromString(std::move(texto), AGerarNFe);
}

bool TNotasFiscais::LoadFromIni(const std::string& AIniString) {
  AdicionarLido([&](NotaFiscal& n) { n.LerArqIni(AIniString); });
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() {
  return FItems.empty() ? std::string() : FItems.front()->GerarNFeIni();
}

bool TNotasFiscais::GravarXML(const std::string& APathNomeArquivo) {
  // An empty path leaves name and folder empty, so each item takes its own default name. "out/"
  // splits into an empty name and the folder "out", which saves each document there under its key.
  const std::filesystem::path caminho(APathNomeArquivo);
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  for (auto& n : FItems)
    if (!n->GravarXML(nome, pasta)) return false;
  return true;
}

bool TNotasFiscais::GravarTXT(const std::string& APathNomeArquivo) {
  if (FItems.empty()) return false;
  std::string texto = "NOTA FISCAL|" + std::to_string(Count()) + std::string(kCRLF);
  for (auto& n : FItems)
    for (const std::string& linha : Dividir(n->GerarTXT(), '\n')) {
      // Splitting at LF leaves the CR of a CR LF at the end of a line; it is trimmed, blank lines
      // are dropped, and each remaining line gets one CR LF again.
      const std::string l = TrimDireita(linha);
      if (!l.empty()) texto += l + std::string(kCRLF);
    }
  const std::filesystem::path destino =
      APathNomeArquivo.empty()
          ? std::filesystem::path(Configuracoes().Arquivos().PathSalvar()) / "NFe.TXT"
          : std::filesystem::path(APathNomeArquivo);
  if (destino.has_parent_path()) CriarPastas(destino.parent_path());
  GravarArquivo(destino, texto);
  return true;
}

}  // namespace zelt
