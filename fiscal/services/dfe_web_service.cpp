// fiscal/services/dfe_web_service.cpp
// The call pipeline, the envelope, the saved files, the three routes of a send, and the
// reading of the result element out of an answer.
#include "fiscal/services/dfe_web_service.hpp"

#include <cctype>
#include <cstdint>

#include "fiscal/dfe/configuracoes.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/marcacao.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// The socket's connection time-out, never retried.
constexpr int kErroTempoDeConexao = 10060;

// The sentence of a connection that did not come in time: the transport's own, which names the
// address and the time waited, or, from a transmitter of the application's that gave only the
// code, the same sentence without the time.
std::string TextoDoTempoDeConexao(const std::exception_ptr& falha, const std::string& url, int codigoHttp) {
  try {
    std::rethrow_exception(falha);
  } catch (const EZeltDFeExceptionTimeOut& e) {
    return e.what();
  } catch (...) {
  }
  return TextoDoErroDeTransporte(kErroTempoDeConexao, codigoHttp, url, {});
}

bool Branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The name after the last ":" (the local name of a qualified name).
std::string_view NomeLocal(std::string_view nome) {
  const std::size_t p = nome.rfind(':');
  return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

bool NomeConfere(std::string_view escrito, std::string_view procurado, bool qualquerPrefixo) {
  if (qualquerPrefixo) return IgualSemCaixa(NomeLocal(escrito), NomeLocal(procurado));
  return IgualSemCaixa(escrito, procurado);
}

// The name of the tag that opens at texto[inicio] ('<' already passed), and where it ends.
std::string_view NomeDaTag(std::string_view texto, std::size_t inicio, std::size_t& fim) {
  fim = inicio;
  while (fim < texto.size() && !Branco(texto[fim]) && texto[fim] != '>' && texto[fim] != '/')
    ++fim;
  return texto.substr(inicio, fim - inicio);
}

// The content of a result element as the reader wants it: one CDATA section unwrapped;
// text without markup of its own (an escaped message) decoded; markup kept as it is. The
// authorities' named accent references (&ccedil;) become letters in every form, since the
// document read from it could not be parsed with them.
std::string Desembrulhar(std::string conteudo) {
  constexpr std::string_view kAbre = "<![CDATA[";
  constexpr std::string_view kFecha = "]]>";
  if (ComecaCom(conteudo, kAbre) && TerminaCom(conteudo, kFecha) &&
      conteudo.find(kFecha) == conteudo.size() - kFecha.size())
    return Trim(TrocarAcentosHtml(std::string_view(conteudo).substr(
        kAbre.size(), conteudo.size() - kAbre.size() - kFecha.size())));
  if (conteudo.find('<') == std::string::npos) return Trim(DesescaparResposta(conteudo));
  return TrocarAcentosHtml(conteudo);
}

// An answer declared in ISO-8859-1 (or Windows-1252, the superset every reader takes for it)
// is read like any other: its bytes become UTF-8, and its declaration says so. Every other
// answer stays as it came.
std::string RespostaEmUtf8(std::string resposta) {
  const std::string declaracao = Minusculas(Declaracao(resposta));
  if (declaracao.find("encoding") == std::string::npos) return resposta;
  for (std::string_view latina : {"iso-8859-1", "iso8859-1", "latin1", "windows-1252", "cp1252"})
    if (declaracao.find("\"" + std::string(latina) + "\"") != std::string::npos ||
        declaracao.find("'" + std::string(latina) + "'") != std::string::npos)
      return std::string(kDeclaracaoUTF8) + Windows1252ParaUtf8(SemDeclaracao(resposta));
  return resposta;
}

}  // namespace

TTrechoXml LocalizarElemento(std::string_view texto, std::string_view nome, std::size_t de,
                             bool qualquerPrefixo) {
  std::size_t pos = de;
  while ((pos = texto.find('<', pos)) != std::string_view::npos) {
    std::size_t fimNome = 0;
    const std::string_view escrito = NomeDaTag(texto, pos + 1, fimNome);
    if (escrito.empty() || escrito[0] == '?' || escrito[0] == '!' || escrito[0] == '/' ||
        !NomeConfere(escrito, nome, qualquerPrefixo)) {
      pos = fimNome > pos + 1 ? fimNome : pos + 1;
      continue;
    }
    const std::size_t fimInicio = FimDaTag(texto, fimNome);
    if (fimInicio == std::string_view::npos) return {};
    TTrechoXml t;
    if (texto[fimInicio - 1] == '/') {  // <nome/>: no content
      t.Inicio = pos;
      t.InicioConteudo = t.FimConteudo = t.Fim = fimInicio + 1;
      return t;
    }

    // The first end tag of the same name after it.
    std::size_t p = fimInicio + 1;
    while ((p = texto.find("</", p)) != std::string_view::npos) {
      std::size_t fimFecho = 0;
      const std::string_view fecho = NomeDaTag(texto, p + 2, fimFecho);
      if (NomeConfere(fecho, nome, qualquerPrefixo)) {
        const std::size_t fim = FimDaTag(texto, fimFecho);
        if (fim == std::string_view::npos) return {};
        t.Inicio = pos;
        t.InicioConteudo = fimInicio + 1;
        t.FimConteudo = p;
        t.Fim = fim + 1;
        return t;
      }
      p += 2;
    }
    return {};
  }
  return {};
}

std::string SepararDados(std::string_view texto, std::string_view nome, bool qualquerPrefixo) {
  const TTrechoXml t = LocalizarElemento(texto, nome, 0, qualquerPrefixo);
  if (!t.Found() || t.FimConteudo == t.InicioConteudo) return {};
  return Desembrulhar(Trim(texto.substr(t.InicioConteudo, t.FimConteudo - t.InicioConteudo)));
}

std::string SepararDados(std::string_view texto, std::initializer_list<std::string_view> nomes) {
  for (std::string_view nome : nomes) {
    std::string r = SepararDados(texto, nome);
    if (!r.empty()) return r;
  }
  return {};
}

bool ContemAssinatura(std::string_view xml) { return TemAssinaturaXml(xml); }

// ---- TDFeWebService ----

TDFeWebService::TDFeWebService(TZeltDFe* owner)
    : FPDFeOwner(owner), FPConfiguracoes(owner != nullptr ? &owner->Configuracoes() : nullptr) {}

TDFeWebService::~TDFeWebService() = default;

bool TDFeWebService::TemIntegrador() const {
  return FPDFeOwner != nullptr && FPDFeOwner->Integrador() != nullptr;
}

const TRelogio& TDFeWebService::Relogio() const { return RelogioDoSistema(); }

void TDFeWebService::Clear() {
  DadosMsg.clear();
  RetornoWS.clear();
  RetWS.clear();
  Msg.clear();
  if (TemIntegrador()) FPDFeOwner->Integrador()->Clear();
}

void TDFeWebService::RegistrarMensagem(const std::string& msg, bool exibir) {
  if (msg.empty() || FPDFeOwner == nullptr) return;
  bool tratado = false;
  FPDFeOwner->FazerLog(msg, tratado);
  if (!tratado && exibir && FPConfiguracoes->WebServices().Visualizar() &&
      FPDFeOwner->OnExibirMensagem)
    FPDFeOwner->OnExibirMensagem(FPDFeOwner->MascararSegredos(msg));
}

void TDFeWebService::DispararErro(const std::string& msg, const std::exception* e) {
  if (FPDFeOwner != nullptr) {
    FPDFeOwner->GerarException(msg, e);
    return;
  }
  throw EZeltDFeException(e == nullptr ? msg : msg.empty() ? e->what() : msg + "\r\n" + e->what());
}

// ---- the pipeline ----

bool TDFeWebService::Executar() {
  RegistrarMensagem("Inicio " + NomeClasse(), false);
  PrepararChamada();

  bool resultado = false;
  try {
    DefinirDadosMsg();
    if (TemIntegrador()) PreencherIntegrador();
    MontarEnvelope();
    GuardarRequisicao();
    try {
      Transmitir();
      // The summary is logged and the answer saved whether or not it was accepted.
      const auto resumirEGuardar = [this] {
        RegistrarMensagem(TextoResumo(), true);
        GuardarResposta();
      };
      bool aceita = false;
      try {
        aceita = TratarResposta();
        if (FPDFeOwner != nullptr && FPDFeOwner->OnTransmitted)
          FPDFeOwner->OnTransmitted(EnvelopeSoap, FPDFeOwner->SSL().HTTPResultCode());
      } catch (...) {
        resumirEGuardar();  // a failure here takes the place of the one in flight
        throw;
      }
      resumirEGuardar();
      resultado = aceita;
    } catch (const EZeltDFeException& e) {  // EZeltDFeExceptionTimeOut among them
      bool tratado = false;
      if (FPDFeOwner != nullptr) FPDFeOwner->FazerLog(std::string("ERRO: ") + e.what(), tratado);
      if (!tratado) throw;
      resultado = false;
    } catch (const std::exception& e) {
      resultado = false;
      DispararErro(TextoFalha(e), &e);
    }
  } catch (...) {
    EncerrarChamada();
    throw;
  }
  EncerrarChamada();
  return resultado;
}

void TDFeWebService::PrepararChamada() {
  Clear();
  DefinirURL();
  if (URL.empty()) DispararErro("URL não definida para: " + NomeClasse());
  DefinirServicoEAction();
  if (Servico.empty()) DispararErro("Servico não definido para: " + NomeClasse());
  if (SoapAction.empty()) DispararErro("SoapAction não definido para: " + NomeClasse());
  if (SoapAction == "*") SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  Servico.clear();
  SoapAction.clear();
  DispararErro("DefinirServicoEAction não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirURL() { DispararErro("DefinirURL não implementado para: " + NomeClasse()); }

void TDFeWebService::DefinirDadosMsg() {
  DadosMsg.clear();
  DispararErro("DefinirDadosMsg não implementado para: " + NomeClasse());
}

void TDFeWebService::PreencherIntegrador() {
  if (!TemIntegrador()) return;
  TZeltIntegrador& integrador = *FPDFeOwner->Integrador();
  integrador.Clear();
  integrador.SetParametro("versaoDados", VersaoServico);
  integrador.SetParametro("cUF", FormatarInteiro(FPConfiguracoes->WebServices().UFCodigo()));
}

void TDFeWebService::MontarEnvelope() {
  const std::string& v = SoapVersion;
  std::string e = "<" + v + ":Envelope " + SoapEnvelopeAtributtes + ">";
  if (!HeaderElement.empty()) {
    e += "<" + v + ":Header>";
    e += "<" + HeaderElement + " xmlns=\"" + Servico + "\">";
    e += MontarCabecalho();
    e += "</" + HeaderElement + ">";
    e += "</" + v + ":Header>";
  }
  e += "<" + v + ":Body>";
  e += "<" + BodyElement + " xmlns=\"" + Servico + "\">";
  e += DadosMsg;
  e += "</" + BodyElement + ">";
  e += "</" + v + ":Body>";
  e += "</" + v + ":Envelope>";
  EnvelopeSoap = std::move(e);
}

std::string TDFeWebService::MontarCabecalho() { return MontarUF() + GerarVersaoDadosSoap(); }

std::string TDFeWebService::GerarVersaoDadosSoap() {
  DispararErro("GerarVersaoDadosSoap não implementado para: " + NomeClasse());
  return {};
}

std::string TDFeWebService::MontarUF() {
  const int uf = FPConfiguracoes != nullptr ? FPConfiguracoes->WebServices().UFCodigo() : 0;
  return "<cUF>" + FormatarInteiro(uf) + "</cUF>";
}

std::string TDFeWebService::NamespaceServico() const {
  return (FPDFeOwner != nullptr ? FPDFeOwner->GetNameSpaceURI() : std::string()) + "/wsdl/";
}

std::string TDFeWebService::PrefixoArquivos() { return Relogio().Agora().Format("yyyymmddhhnnss"); }

// ---- saved files ----

namespace {

// A saved file's name without its ending: the prefix, the call's sequence number from the
// second on, the file's name part. The number stays next to the prefix so that the ending
// ("-pro-rec.xml", "-dist-dfe.xml", "-soap.xml") still tells the file's kind.
//   NomeNaSequencia("20240506102030", 2, "sta")   // "20240506102030-2-sta"
std::string NomeNaSequencia(const std::string& prefixo, int n, const std::string& nome) {
  return n <= 1 ? prefixo + "-" + nome : prefixo + "-" + std::to_string(n) + "-" + nome;
}

}  // namespace

void TDFeWebService::Guardar(const std::string& nome, const std::string& mensagem,
                             const std::string& envelope, bool resposta) {
  if (nome.empty() || FPDFeOwner == nullptr) return;
  const bool salvar = FPConfiguracoes->Geral().Salvar();
  const bool salvarSoap = FPConfiguracoes->WebServices().Salvar();
  if (!salvar && !salvarSoap) return;
  const std::string prefixo = PrefixoArquivos();  // may rename the answer (nome is ArqResp)

  // Names by the second, by lote or by receipt repeat within one run (three status calls in
  // one second, the polls of one receipt after its 103): a later call numbers its files
  // instead of replacing the earlier ones. A request takes the first number free for both
  // its names, and its answer keeps it when it can, so that the pair reads together.
  const std::string pasta = FPConfiguracoes->Arquivos().PathSalvar();
  const auto tomado = [&](int n, const std::string& parte) {
    return FPDFeOwner->ArquivoDaExecucaoTomado(pasta + NomeNaSequencia(prefixo, n, parte));
  };
  int n = resposta && prefixo == FPrefixoDaChamada ? FSequenciaDaChamada : 1;
  while (tomado(n, nome) || (!resposta && !ArqResp.empty() && tomado(n, ArqResp))) ++n;
  if (!resposta) {
    FPrefixoDaChamada = prefixo;
    FSequenciaDaChamada = n;
  }
  const std::string base = NomeNaSequencia(prefixo, n, nome);
  FPDFeOwner->TomarArquivoDaExecucao(pasta + base);

  // A signed request is already the bytes that were signed: it must not be converted again.
  // These are records of the exchange, no proof (the proofs are saved on their own): written
  // whole, but without waiting for the disk, which would double the time of an issue.
  if (salvar)
    FPDFeOwner->Gravar(base + ".xml", mensagem, {}, resposta || ContemAssinatura(mensagem), false);
  if (salvarSoap)
    FPDFeOwner->Gravar(base + "-soap.xml", envelope, {}, resposta || ContemAssinatura(envelope), false);
}

// The copies of the exchange are records, no proof: a copy that cannot be written (a full
// disk) is logged, and the exchange goes on; taken as the exchange's failure, it would make an
// unsent request look sent, or an answer received look lost.
void TDFeWebService::GuardarRequisicao() {
  try {
    Guardar(ArqEnv, DadosMsg, EnvelopeSoap, false);
  } catch (const std::exception& e) {
    if (FPDFeOwner != nullptr)
      FPDFeOwner->FazerLog("Falha ao guardar a cópia da requisição: " + std::string(e.what()));
  }
}

void TDFeWebService::GuardarResposta() {
  try {
    Guardar(ArqResp, RetWS, RetornoWS, true);
  } catch (const std::exception& e) {
    if (FPDFeOwner != nullptr)
      FPDFeOwner->FazerLog("Falha ao guardar a cópia da resposta: " + std::string(e.what()));
  }
}

// ---- the send ----

void TDFeWebService::ConferirValidadeDoCertificado() {
  const TCertificadosConf& cert = FPConfiguracoes->Certificados();
  const bool configurado =
      !cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty();
  if (!configurado || !cert.VerificarValidade()) return;
  const TDateTime vencimento = FPDFeOwner->SSL().CertDataVenc();
  if (Relogio().Agora() > vencimento)
    throw EZeltDFeException("Data de Validade do Certificado já expirou: " +
                            vencimento.Format("dd/mm/yyyy"));
}

void TDFeWebService::Transmitir() {
  RetWS.clear();
  RetornoWS.clear();
  if (FPDFeOwner == nullptr)
    throw EZeltDFeException("Nenhum componente associado a: " + NomeClasse());
  ConferirValidadeDoCertificado();

  // An unsigned XML message travels as UTF-8 with its declaration; a signed one as it is.
  if ((MimeType.empty() || Minusculas(MimeType).find("xml") != std::string::npos) &&
      !EnvelopeSoap.empty() && !ContemAssinatura(EnvelopeSoap) && !DeclaraUTF8(EnvelopeSoap)) {
    std::string texto = SemDeclaracao(EnvelopeSoap);
    if (!Utf8Valido(texto)) texto = Windows1252ParaUtf8(texto);
    EnvelopeSoap = std::string(kDeclaracaoUTF8) + texto;
  }

  TZeltDFe& dono = *FPDFeOwner;
  bool retentar = true;
  while (retentar) {
    retentar = false;
    bool tratado = false;
    RetWS.clear();
    RetornoWS.clear();
    int codigoHttp = 0;
    int erroInterno = 0;
    std::exception_ptr falha;
    try {
      if (dono.OnTransmit) {
        dono.OnTransmit(EnvelopeSoap, URL, SoapAction, MimeType, RetornoWS, codigoHttp,
                        erroInterno);
        if (erroInterno != 0) throw EZeltDFeException("Erro ao Transmitir");
      } else if (TZeltIntegrador* integrador = dono.Integrador()) {
        integrador->SetParametro("dados", CodificarBase64(EnvelopeSoap));
        integrador->Enviar(true);
        const std::vector<std::string>& linhas = integrador->Resposta();
        if (linhas.size() >= 7) {
          std::string resposta = linhas[6];
          try {
            resposta = DecodificarBase64(linhas[6]);
          } catch (const EConvertError&) {
            // not Base64: the answer came as plain text
          }
          RetornoWS = std::move(resposta);
        } else if (linhas.size() >= 3) {
          throw EZeltDFeException(linhas[2]);
        } else {
          throw EZeltDFeException("Resposta do Integrador inválida");
        }
      } else {
        TDFeSSL& ssl = dono.SSL();
        try {
          RetornoWS = ssl.Enviar(EnvelopeSoap, URL, SoapAction, MimeType, AuthorizationHeader,
                                 ValidateReturnCode);
        } catch (...) {
          codigoHttp = ssl.HTTPResultCode();
          erroInterno = ssl.InternalErrorCode();
          throw;
        }
        codigoHttp = ssl.HTTPResultCode();
        erroInterno = ssl.InternalErrorCode();
      }
    } catch (const std::exception&) {
      falha = std::current_exception();
    }
    if (!falha) {
      RetornoWS = RespostaEmUtf8(std::move(RetornoWS));
      return;
    }

    if (dono.OnTransmitError)
      dono.OnTransmitError(codigoHttp, erroInterno, URL, EnvelopeSoap, SoapAction, retentar,
                           tratado);
    if (erroInterno == kErroTempoDeConexao)
      throw EZeltDFeExceptionTimeOut(TextoDoTempoDeConexao(falha, URL, codigoHttp));
    if (!retentar && !tratado) std::rethrow_exception(falha);
    // Retentar sends again; Tratado alone ends here with whatever answer there is.
  }
}

bool TDFeWebService::TratarResposta() {
  DispararErro("TratarResposta não implementado para: " + NomeClasse());
  return false;
}

void TDFeWebService::ExigirResposta() {
  if (!RetWS.empty()) return;
  std::string msg = "Erro ao obter resposta do webservice.";
  if (!RetornoWS.empty()) msg += "\r\n" + RetornoWS;
  throw EZeltDFeException(msg);
}

// The readers of the answers look for their fields in the text; what they would read from a
// text the parser refuses (a DOCTYPE and its entities, nesting past the parser's depth, bytes
// that are not UTF-8, anything after the envelope) is not what the authority said. Such an
// answer fails the call, saying why: the caller then settles the outcome by consulting.
void TDFeWebService::ConferirResposta() const {
  const TZeltXmlLimites limites =
      FPConfiguracoes != nullptr ? FPConfiguracoes->Geral().LimitesXml() : TZeltXmlLimites();
  // The named accent references the authorities write (&ccedil;) are read as their letters, as
  // the result is: no fault of the answer.
  for (const std::string& texto : {TrocarAcentosHtml(RetornoWS), RetWS}) {
    TZeltXmlDocument doc;
    try {
      doc.LoadFromXml(texto, limites);
    } catch (const EZeltXmlException& e) {
      throw EZeltDFeException("Resposta do webservice inválida: " + std::string(e.what()));
    }
  }
}

void TDFeWebService::AssinarMensagem(const std::string& conteudoXML, const std::string& docElement,
                                     const std::string& infElement, const std::string& msgErro,
                                     const std::string& signatureNode,
                                     const std::string& selectionNamespaces,
                                     const std::string& idSignature) {
  try {
    if (FPDFeOwner == nullptr)
      throw EZeltDFeException("Nenhum componente associado a: " + NomeClasse());
    DadosMsg = FPDFeOwner->SSL().Assinar(conteudoXML, docElement, infElement, signatureNode,
                                         selectionNamespaces, idSignature, {}, {});
  } catch (const std::exception& e) {
    DispararErro(msgErro.empty() ? std::string(e.what()) : msgErro + "\r\n" + e.what());
  }
}

// ---- writer options ----

namespace {

// The options the older generator and the newer writer share, under the same names.
template <class TOpcoes>
void CopiarOpcoesComuns(const TConfiguracoes& conf, TOpcoes& opcoes) {
  const TGeralConf& geral = conf.Geral();
  opcoes.FormatoAlerta = geral.FormatoAlerta();
  opcoes.RetirarAcentos = geral.RetirarAcentos();
  opcoes.RetirarEspacos = geral.RetirarEspacos();
  opcoes.IdentarXML = geral.IdentarXML();
  opcoes.QuebraLinha = conf.WebServices().QuebradeLinha();
}

}  // namespace

void TDFeWebService::CopiarOpcoesGerador(TGeradorOpcoes& opcoes) const {
  if (FPConfiguracoes == nullptr) return;
  CopiarOpcoesComuns(*FPConfiguracoes, opcoes);
  TimeZoneConfDoProcesso() = FPConfiguracoes->WebServices().TimeZoneConf();
}

void TDFeWebService::CopiarOpcoesWriter(TZeltXmlWriterOptions& opcoes) const {
  if (FPConfiguracoes != nullptr) CopiarOpcoesComuns(*FPConfiguracoes, opcoes);
}

}  // namespace zelt
