// fiscal/security/dfe_ssl.cpp
// TDFeSSL: settings, provider selection, the base providers, signing and sending through the
// providers, digests, and the send worker. The concrete providers are provedores.cpp's.
#include "fiscal/security/dfe_ssl.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include <openssl/evp.h>

#include "fiscal/model/zelt_validador.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "fiscal/security/provedores.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/security/zelt_req_resp.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr std::string_view kMimeTypePadrao = "application/soap+xml; charset=utf-8";

// An error message quotes at most the start of an answer: an error page can be megabytes long,
// and the message goes to logs and dialogs. The cut never splits a UTF-8 character.
constexpr std::size_t kTrechoDaResposta = 4096;

std::string TrechoDaResposta(const std::string& resposta) {
  if (resposta.size() <= kTrechoDaResposta) return resposta;
  // The text is longer than 4096 bytes here, so index n is valid. If a two-byte character sits at
  // 4095 and 4096, byte 4096 is a continuation byte, n drops to 4095 and the whole character is
  // left out.
  std::size_t n = kTrechoDaResposta;
  while (n > 0 && (static_cast<unsigned char>(resposta[n]) & 0xC0) == 0x80) --n;
  return resposta.substr(0, n) + "\r\n[resposta de " + FormatarInteiro(static_cast<std::int64_t>(resposta.size())) +
         " bytes; mostrados os primeiros " + FormatarInteiro(static_cast<std::int64_t>(n)) + "]";
}

// The last line gets its line break too: the lines "a" and "b" give the six bytes of "a\r\nb\r\n",
// and that is what a digest of a list covers. An empty list gives an empty text, which CalcHash
// and ValidarHash refuse.
std::string TextoDasLinhas(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& l : linhas) {
    texto += l;
    texto += "\r\n";
  }
  return texto;
}

}  // namespace

bool ServidorNaoAlcancado(int erroInterno) {
  // 12007 is a name not resolved, 12029 a connection not made and 10060 a connection that timed
  // out. 12002 is kept apart in TempoDeRespostaEsgotado, because there the server was reached and
  // may have acted on the request.
  return erroInterno == 12007 || erroInterno == 12029 || erroInterno == 10060;
}

namespace {

// What the engine found out about a failure, without its code and fixed text: the description
// reads "[step. ]Erro: <n> - <fixed text>[ (<account>)]" or "...Erro: <n> - <account>".
std::string RelatoDoMotor(int erroInterno, const std::string& descricao) {
  const std::string base = TZeltReqResp::GetWinInetError(static_cast<std::uint32_t>(erroInterno));
  // An empty fixed text must not be searched for: it would match at position 0 and return the
  // whole description, code included, as the account.
  const std::size_t p = base.empty() ? std::string::npos : descricao.find(base);
  if (p == std::string::npos) return {};
  std::string resto = Trim(descricao.substr(p + base.size()));
  // The parentheses are dropped because the callers put the account after a colon in a sentence: a
  // remainder of "(recusada)" becomes "recusada". An empty result tells them to use their own
  // words.
  if (resto.size() >= 2 && resto.front() == '(' && resto.back() == ')') resto = resto.substr(1, resto.size() - 2);
  return resto;
}

// The reason a server could not be reached, in the words a person at the till reads.
std::string MotivoNaoAlcancado(int erroInterno, const std::string& descricao) {
  // The engine's account wins when there is one, since it can be more precise; the fixed phrases
  // below are for a description without it.
  const std::string relato = RelatoDoMotor(erroInterno, descricao);
  switch (erroInterno) {
    case 12007: return relato.empty() ? "o nome do servidor não foi encontrado (DNS)" : relato;
    case 12029: return relato.empty() ? "a conexão não pôde ser feita" : relato;
    default:  // 10060: the engine says what did not come, and after how long
      return relato.empty() ? "o servidor não respondeu a tempo" : relato;
  }
}

}  // namespace

bool TempoDeRespostaEsgotado(int erroInterno) { return erroInterno == 12002; }

std::string TextoDoErroDeTransporte(int erroInterno, int erroHttp, const std::string& url,
                                    const std::string& descricao) {
  // A server that was never reached, or that took the request and did not answer in time: one
  // sentence, the address and the reason once, with the time waited; the engine's codes mean
  // nothing to the shop and no HTTP status came back.
  if (ServidorNaoAlcancado(erroInterno))
    return "Não foi possível conectar ao servidor da SEFAZ em " + url + ": " +
           MotivoNaoAlcancado(erroInterno, descricao) + ".";
  // Tested apart from an unreached server so that the sentence does not claim a failed connection.
  // Without an account the text simply ends after "não respondeu a tempo".
  if (TempoDeRespostaEsgotado(erroInterno)) {
    const std::string relato = RelatoDoMotor(erroInterno, descricao);
    return "O servidor da SEFAZ em " + url + " não respondeu a tempo" + (relato.empty() ? "" : ": " + relato) + ".";
  }
  // Other failures keep the codes for diagnosis. An answer with status 500 and engine code 0 reads
  // "Erro Interno: 0", "Erro HTTP: 500", the URL and the description, each on its own line.
  return "Erro Interno: " + FormatarInteiro(erroInterno) + "\r\nErro HTTP: " + FormatarInteiro(erroHttp) +
         "\r\nURL: " + url + "\r\n" + descricao;
}

// ---- TDFeSSLCryptClass ----

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// It always throws, which is why the methods below that should return a value end with this call
// and have no return. NomeClasse is virtual, so the message names the concrete provider.
void TDFeSSLCryptClass::NaoSuportado(std::string_view operacao) const {
  throw EZeltDFeException("\"" + std::string(operacao) + "\" não suportado em: " + NomeClasse());
}

void TDFeSSLCryptClass::NaoImplementado(std::string_view operacao) const {
  throw EZeltDFeException("\"" + std::string(operacao) + "\" não implementado em: " + NomeClasse());
}

// Clears what was read from certificates, but neither the PFX bytes nor the loaded mark;
// DescarregarCertificado does those.
void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
  FpListaCertificados.Clear();
}

// A provider that holds a key or certificate of its own frees it in its override and then calls
// this one, so that the data, the bytes and the loaded mark go together.
void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  ApagarTexto(FpDadosPFX);
  FpCertificadoLido = false;
}

// Loads from the first source that is set: URL, bytes, file, then serial number. The URL must be
// tested before the file, because with a URL the file setting names the download's cache. Any
// earlier certificate is unloaded first.
void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  // Taken before the load starts: if the settings change while it runs, the number kept is the
  // older one, and Crypt() unloads the certificate at its next use instead of keeping one from
  // outdated settings.
  FpVersaoCarregada = FpDFeSSL.Configuracao().VersaoCertificado();
  try {
    if (!FpDFeSSL.URLPFX().empty()) {
      CarregarCertificadoDeURLPFX();
    } else if (!FpDFeSSL.DadosPFX().empty()) {
      FpDadosPFX = FpDFeSSL.DadosPFX();
      CarregarCertificadoDeDadosPFX();
    } else if (!FpDFeSSL.ArquivoPFX().empty())
      CarregarCertificadoDeArquivoPFX();
    else if (!FpDFeSSL.NumeroSerie().empty())
      CarregarCertificadoDeNumeroSerie();
    else
      throw EZeltDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    LerDadosDoCertificado();
  } catch (const ECertificadoMantido&) {
    // A refused download of a certificate whose cache was loaded: the cached one stays.
    FpCertificadoLido = true;
    // The caller still gets the failure, but a later call finds the certificate marked as loaded
    // and goes on with the cached one instead of downloading again.
    throw;
  } catch (...) {
    DescarregarCertificado();  // a failed load leaves nothing half loaded
    throw;
  }
  // Set last, so that the mark stays false while a load is under way and after one that failed,
  // apart from the kept certificate above.
  FpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  const std::string nome = FpDFeSSL.ArquivoPFX();
  std::error_code ec;
  // The error_code form does not throw: a missing path, a folder or a path that cannot be examined
  // all give the same message.
  if (!std::filesystem::is_regular_file(nome, ec))
    throw EZeltDFeException("Arquivo: " + nome + " não encontrado");
  FpDadosPFX = LerArquivo(nome);
  CarregarCertificadoDeDadosPFX();
}

// Loads the cached file when there is one and keeps it if it is still good; otherwise downloads,
// checks and caches a new certificate. The cached bytes stay in memory meanwhile, so that a failed
// download can go back to them.
void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  const std::string url = FpDFeSSL.URLPFX();
  const std::string cache = FpDFeSSL.ArquivoPFX();
  std::string cnpjAtual;
  std::string pfxDoCache;  // the cached certificate's bytes, loaded again if the download fails
  // Its destructor erases the copy of the cached bytes, which include the private key, on each way
  // out of the method, exceptions included.
  struct TApagar {
    std::string& Texto;
    ~TApagar() { ApagarTexto(Texto); }
  } apagar{pfxDoCache};
  std::error_code ec;
  if (!cache.empty() && std::filesystem::is_regular_file(cache, ec)) {
    CarregarCertificadoDeArquivoPFX();  // a cache that does not load ends here, nothing fetched
    LerDadosDoCertificado();
    pfxDoCache = FpDadosPFX;
    const TDateTime hoje = RelogioDoSistema().Agora().DateOf();
    // Whole days from today to the expiry date. With 16 days left the cache is used without a
    // question; with 15 or fewer, or an expired certificate, the age of the file decides.
    const double dias = FpDadosCertificado.DataVenc.DateOf().Value() - hoje.Value();
    cnpjAtual = FpDadosCertificado.CNPJ;
    bool bom = dias > 15;
    // Close to expiry, a file written today still counts as good. An accepted download rewrites
    // the file, so a renewal that brings the same certificate is not fetched again on each load
    // that day. When the file's time cannot be read, the download goes ahead.
    if (!bom) {
      const auto escrito = std::filesystem::last_write_time(cache, ec);
      if (!ec) {
        const auto unix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::file_clock::to_sys(escrito).time_since_epoch())
                              .count();
        const std::time_t t = static_cast<std::time_t>(unix);
        std::tm local{};
        // The file's time becomes a local calendar day to be compared with today. tm_year counts
        // from 1900 and tm_mon from 0, so a tm_mon of 0 is passed on as month 1.
        localtime_r(&t, &local);
        bom = TDateTime::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) == hoje;
      }
    }
    // The cached certificate was loaded and read above, so nothing is left to do.
    if (bom) return;
  }

  // A download that fails or is refused changes nothing: the settings are only read, the cache
  // file is replaced only by an accepted certificate, and the cached certificate, when there is
  // one, is loaded again; the failure is raised all the same.
  try {
    std::string resposta;
    {
      const bool usava = FpDFeSSL.UseCertificateHTTP();
      // With the option on, the transport would ask for the certificate context, find none marked
      // as loaded and start this same load again. The earlier value is put back after a failure as
      // well as after a success.
      FpDFeSSL.SetUseCertificateHTTP(false);  // the download itself must not need the certificate
      try {
        resposta = FpDFeSSL.HTTPGet(url);
      } catch (...) {
        FpDFeSSL.SetUseCertificateHTTP(usava);
        throw;
      }
      FpDFeSSL.SetUseCertificateHTTP(usava);
    }
    // HTTPGet returns the body whatever the status, so the status is checked here. 200 to 202
    // pass, the same range Enviar takes; a 204 is refused.
    const int status = FpDFeSSL.HTTPResultCode();
    if (status < 200 || status > 202)
      throw EZeltDFeException("Http erro " + FormatarInteiro(status) + ", baixando Certificado de " +
                              url);
    const std::string invalido = "Certificado obtido de " + url + " é inválido";
    if (resposta.empty()) throw EZeltDFeException(invalido);
    try {
      // Must come before the new bytes are assigned, because unloading erases FpDadosPFX. It also
      // clears the certificate data, which is why the old CNPJ was copied to cnpjAtual beforehand.
      DescarregarCertificado();
      FpDadosPFX = resposta;
      CarregarCertificadoDeDadosPFX();
      LerDadosDoCertificado();
    } catch (const std::exception&) {
      // Whatever the reason, a wrong password included, the message says that the downloaded
      // certificate is invalid.
      throw EZeltDFeException(invalido);
    }
    // A different holder is refused even if the PFX opens. Without a cached certificate, or with
    // one that has no CNPJ, there is nothing to compare and the new one is accepted.
    if (!cnpjAtual.empty() && FpDadosCertificado.CNPJ != cnpjAtual)
      throw EZeltDFeException("CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
    // Reached after the new certificate has opened and passed the CNPJ check, so a refused one
    // never touches the file. With no file configured, the certificate lives in memory and is
    // downloaded again at the next load.
    if (!cache.empty()) {
      const std::filesystem::path arquivo(cache);
      if (arquivo.has_parent_path()) CriarPastas(arquivo.parent_path(), ec);
      std::filesystem::remove(arquivo, ec);
      GravarArquivo(arquivo, resposta, true);  // it holds the private key
    }
    ApagarTexto(resposta);
  } catch (const std::exception& e) {
    // Without cached bytes there is nothing to go back to: the original failure goes on, and
    // CarregarCertificado unloads whatever was loaded.
    if (pfxDoCache.empty()) throw;
    DescarregarCertificado();
    FpDadosPFX = pfxDoCache;
    CarregarCertificadoDeDadosPFX();
    LerDadosDoCertificado();
    // The type of the exception is the signal: CarregarCertificado keeps the certificate for this
    // one and unloads it for others. If the reload above raises, its own exception leaves instead
    // and nothing stays loaded.
    throw ECertificadoMantido(e.what());
  }
}

// Bytes, file and URL all end in this method, so a provider that overrides it alone gains the
// three sources.
void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  NaoImplementado("CarregarCertificadoDeDadosPFX");
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
  NaoSuportado("CarregarCertificadoDeNumeroSerie");
}

std::string TDFeSSLCryptClass::CalcHash(std::string_view, TSSLDgst, bool) {
  NaoSuportado("CalcHash");
}

bool TDFeSSLCryptClass::ValidarHash(std::string_view, TSSLDgst, std::string_view, bool) {
  NaoSuportado("ValidarHash");
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) {
  NaoSuportado("CarregarCertificadoPublico");
}

// Gives the bytes of the last load and does not load by itself; they are empty when nothing is
// loaded or the certificate did not come from a PFX.
std::string TDFeSSLCryptClass::CertPFXData() { return FpDadosPFX; }

void TDFeSSLCryptClass::CarregarSeNecessario() {
  // Both tests count. A public certificate may have its data read without being marked as loaded,
  // and must not be replaced by the configured one; a loaded certificate with an empty serial
  // number must not be loaded again on each question.
  if (FpDadosCertificado.NumeroSerie.empty() && !FpCertificadoLido) CarregarCertificado();
}

std::string TDFeSSLCryptClass::CertNumeroSerie() {
  CarregarSeNecessario();
  return FpDadosCertificado.NumeroSerie;
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  CarregarSeNecessario();
  return FpDadosCertificado.DataVenc;
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  CarregarSeNecessario();
  return FpDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  CarregarSeNecessario();
  return FpDadosCertificado.Certificadora();
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  CarregarSeNecessario();
  return FpDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  CarregarSeNecessario();
  return FpDadosCertificado.RazaoSocial();
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  CarregarSeNecessario();
  return FpDadosCertificado.CNPJ;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  CarregarSeNecessario();
  return FpDadosCertificado.Tipo;
}

// ---- TDFeSSLHttpClass ----

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& ssl) : FpDFeSSL(ssl) { Clear(); }

// Gives an empty transport of the same kind, for a send worker to use apart from the facade's. A
// derived transport must override it, or its workers would get this base class.
std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::NovaInstancia(TDFeSSL& ssl) const {
  return std::make_unique<TDFeSSLHttpClass>(ssl);
}

// Resets the answer and the codes and leaves the request fields alone, since the caller has filled
// them by the time Execute gets here.
void TDFeSSLHttpClass::ConfigurarConexao() {
  DataResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
}

void TDFeSSLHttpClass::Clear() {
  DataReq.clear();
  DataResp.clear();
  HeaderReq.clear();
  HeaderResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
  URL.clear();
  Method.clear();
  SoapAction.clear();
  MimeType.clear();
}

// Body, headers, SOAP action and MIME type must be set before this call: Execute sends what the
// fields hold.
void TDFeSSLHttpClass::HTTPMethod(const std::string& metodo, const std::string& url) {
  Method = metodo;
  URL = url;
  Execute();
}

std::string TDFeSSLHttpClass::Enviar(const std::string& conteudoXML, const std::string& url,
                                     const std::string& soapAction, const std::string& mimeType,
                                     const std::string& authorizationHeader, bool validarRetorno) {
  DataReq.clear();
  // The content picks the method: an empty text is sent as GET without a body, anything else as
  // POST.
  std::string metodo = "GET";
  if (!conteudoXML.empty()) {
    metodo = "POST";
    DataReq = conteudoXML;
  }
  HeaderReq.clear();
  if (!authorizationHeader.empty()) HeaderReq.push_back("Authorization: " + authorizationHeader);
  SoapAction = soapAction;
  MimeType = mimeType;
  // Emptied before the request so that, if it fails early, the error text cannot quote the answer
  // of the previous one.
  DataResp.clear();
  std::string resposta;
  bool falhou = false;
  try {
    HTTPMethod(metodo, url);
    resposta = DataResp;
    // Without validarRetorno the answer is returned whatever its status. With it, a status outside
    // 200 to 202 is handled like a failed request, and the body is quoted in the message.
    falhou = validarRetorno && (HTTPResultCode < 200 || HTTPResultCode > 202);
  } catch (const std::exception&) {
    // The exception itself is dropped: the codes and LastErrorDesc carry the reason, and whatever
    // part of the answer had arrived is still quoted.
    falhou = true;
    resposta = DataResp;
  }
  if (falhou) {
    // A server never reached, or silent, sent nothing to quote.
    const bool umaFrase = ServidorNaoAlcancado(InternalErrorCode) || TempoDeRespostaEsgotado(InternalErrorCode);
    const std::string msg = TextoDoErroDeTransporte(InternalErrorCode, HTTPResultCode, URL, LastErrorDesc()) +
                            (umaFrase && resposta.empty() ? std::string() : "\r\n" + TrechoDaResposta(resposta));
    // A connection or an answer that did not come in time: same text, the class tells it.
    if (InternalErrorCode == 10060 || InternalErrorCode == 12002)
      throw EZeltDFeExceptionTimeOut(msg);
    throw EZeltDFeException(msg);
  }
  return resposta;
}

// ---- TDFeSSLXmlSignClass ----

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&) {
  throw EZeltDFeException(NomeClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& msgErro) {
  msgErro.clear();
  throw EZeltDFeException("\"Validar\" não suportado em: " + NomeClasse());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string& msgErro,
                                              const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&) {
  msgErro.clear();
  throw EZeltDFeException("\"ValidarAssinatura\" não suportado em: " + NomeClasse());
}

// Finds the signature algorithm by text search, without parsing. The URI ending in
// "xmldsig-more#rsa-sha256" leaves "rsa-sha256" and gives dgstSHA256. The search begins at the
// element's local name, so a prefix such as "ds:" does not matter, but Algorithm must follow after
// one space and in double quotes.
TSSLDgst TDFeSSLXmlSignClass::ObterDigestDoXML(std::string_view xml) {
  std::string nome;
  for (std::string_view ns :
       {"http://www.w3.org/2000/09/xmldsig#", "http://www.w3.org/2001/04/xmldsig-more#"}) {
    const std::string inicio = "SignatureMethod Algorithm=\"" + std::string(ns);
    const std::size_t p = xml.find(inicio);
    if (p == std::string_view::npos) continue;
    const std::size_t ini = p + inicio.size();
    const std::size_t fim = xml.find('"', ini);
    // An attribute whose closing quote is missing counts as not found, and the next namespace is
    // tried.
    if (fim == std::string_view::npos) continue;
    nome = Minusculas(xml.substr(ini, fim - ini));
    break;
  }
  if (nome.empty())
    throw EZeltDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  if (nome == "rsa-sha1") return TSSLDgst::dgstSHA1;
  if (nome == "rsa-sha256") return TSSLDgst::dgstSHA256;
  if (nome == "rsa-sha512") return TSSLDgst::dgstSHA512;
  throw EZeltDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

// ---- TDFeSSL ----

TDFeSSL::TDFeSSL() : TDFeSSL(FConfiguracaoPropria) {}

// Keeps just the address of the settings, which must outlive the facade. The default constructor
// passes its own member before that member is constructed, so nothing here may read it. The base
// providers stand in until Crypt(), Http() and XmlSign() find a setting that calls for another.
TDFeSSL::TDFeSSL(TDFeSSLConfiguracao& configuracao)
    : FConfiguracao(&configuracao),
      FSSLCryptClass(std::make_unique<TDFeSSLCryptClass>(*this)),
      FSSLHttpClass(std::make_unique<TDFeSSLHttpClass>(*this)),
      FSSLXmlSignClass(std::make_unique<TDFeSSLXmlSignClass>(*this)) {}

// A configured module is returned without looking whether it exists. Otherwise the first usual
// OpenSC path that exists wins, and an empty text means that none was found.
std::string TDFeSSL::ModuloPKCS11() const {
  const std::string& modulo = FConfiguracao->ModuloPKCS11();
  if (!modulo.empty()) return modulo;
  std::error_code ec;
  for (const char* padrao :
       {"/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so",
        "/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so", "/usr/lib/opensc-pkcs11.so"}) {
    if (std::filesystem::exists(padrao, ec)) return padrao;
  }
  return {};
}

namespace {

// The time-out the deadlines count in: TimeOut, or 5000 ms when it sets none.
long long TimeOutDosPrazos(int timeOut) { return timeOut > 0 ? timeOut : 5000; }

}  // namespace

// The limit of one exchange: TimeOutTotal when set, otherwise four times the time-out, so 5000 ms
// gives 20000. The product is made in 64 bits and capped, because a large time-out times four
// would overflow an int.
int TDFeSSL::TempoLimiteDaTroca() const {
  if (TimeOutTotal() > 0) return TimeOutTotal();
  return static_cast<int>(std::min<long long>(4 * TimeOutDosPrazos(TimeOut()), INT_MAX));
}

// One exchange plus two more time-outs: 20000 + 2 x 5000 gives 30000 ms for the defaults, and a
// TimeOutTotal of 60000 with a time-out of 5000 gives 70000.
int TDFeSSL::TempoLimiteDaOperacao() const {
  return static_cast<int>(
      std::min<long long>(TempoLimiteDaTroca() + 2 * TimeOutDosPrazos(TimeOut()), INT_MAX));
}

// The steady clock keeps the deadline unaffected by changes to the system time. The whole
// allowance also goes to FTempoRestante, from which TrocaIniciada sets the deadline again when the
// first exchange begins.
void TDFeSSL::IniciarPrazoDaOperacao() {
  const std::chrono::steady_clock::duration tempo = std::chrono::milliseconds(TempoLimiteDaOperacao());
  std::lock_guard<std::mutex> l(FTravaPrazo);
  FTempoRestante = tempo;
  FPrazoDaOperacao.store(std::chrono::steady_clock::now() + tempo);
}

void TDFeSSL::EncerrarPrazoDaOperacao() {
  std::lock_guard<std::mutex> l(FTravaPrazo);
  // The zero time point stands for no deadline; the other methods and Enviar test for it.
  FPrazoDaOperacao.store(std::chrono::steady_clock::time_point{});
}

// Makes the deadline count just the time spent in exchanges. With 30 s allowed and 8 s used by the
// first, 22 s remain; after a minute of other work the next exchange gets a deadline 22 s from its
// start. When exchanges overlap, the first alone moves it.
void TDFeSSL::TrocaIniciada() {
  std::lock_guard<std::mutex> l(FTravaPrazo);
  if (FTrocasEmCurso++ == 0 && FPrazoDaOperacao.load() != std::chrono::steady_clock::time_point{})
    FPrazoDaOperacao.store(std::chrono::steady_clock::now() + FTempoRestante);
}

// Must match one TrocaIniciada. While another exchange still runs the clock goes on; the last to
// end stores the time left for the next one.
void TDFeSSL::TrocaEncerrada() {
  std::lock_guard<std::mutex> l(FTravaPrazo);
  if (--FTrocasEmCurso > 0) return;
  const auto prazo = FPrazoDaOperacao.load();
  if (prazo == std::chrono::steady_clock::time_point{}) return;
  // A deadline already past stays past: the time left is never below nothing.
  FTempoRestante = std::max(prazo - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
}

// Waits for the send workers, including those whose caller gave up, because each holds a plain
// pointer to this facade and uses its send lock until it reports its end. The certificate is
// unloaded after that, while the settings the provider refers to still exist.
TDFeSSL::~TDFeSSL() {
  {
    std::unique_lock<std::mutex> l(FTravaTrabalhadores);
    FSemTrabalhadores.wait(l, [this] { return FTrabalhadores == 0; });
  }
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::TrabalhadorIniciado() {
  std::lock_guard<std::mutex> l(FTravaTrabalhadores);
  ++FTrabalhadores;
}

void TDFeSSL::TrabalhadorTerminado() {
  std::lock_guard<std::mutex> l(FTravaTrabalhadores);
  --FTrabalhadores;
  // Notified with the lock still held: the waiting destructor cannot go on and destroy the
  // condition variable while this call is using it.
  FSemTrabalhadores.notify_all();
}

// Gives the provider of the current setting, made at first use and again when the setting changes.
// A reference obtained here is good until then, so it must not be kept across such a change.
TDFeSSLCryptClass& TDFeSSL::Crypt() const {
  const TSSLCryptLib lib = FConfiguracao->SSLCryptLib();
  if (lib != FCryptLibDoProvedor) {
    // The new provider is made before the old one is let go: if making it raises, the old provider
    // stays in place and the next call tries again.
    auto novo = CriarCrypt(lib, const_cast<TDFeSSL&>(*this));
    FSSLCryptClass->DescarregarCertificado();
    FSSLCryptClass = std::move(novo);
    FCryptLibDoProvedor = lib;
  }
  // The certificate settings have changed since the load, so the certificate no longer answers to
  // them. It is just unloaded here; the next method that needs one loads it.
  if (FSSLCryptClass->CertificadoLido() &&
      FSSLCryptClass->VersaoCarregada() != FConfiguracao->VersaoCertificado())
    FSSLCryptClass->DescarregarCertificado();
  return *FSSLCryptClass;
}

TDFeSSLHttpClass& TDFeSSL::Http() const {
  const TSSLHttpLib lib = FConfiguracao->SSLHttpLib();
  if (lib != FHttpLibDoProvedor) {
    // The old transport goes with its answer and codes. Callers therefore take the reference once
    // per request and keep using that one.
    FSSLHttpClass = CriarHttp(lib, const_cast<TDFeSSL&>(*this));
    FHttpLibDoProvedor = lib;
  }
  return *FSSLHttpClass;
}

TDFeSSLXmlSignClass& TDFeSSL::XmlSign() const {
  const TSSLXmlSignLib lib = FConfiguracao->SSLXmlSignLib();
  if (lib != FXmlSignLibDoProvedor) {
    FSSLXmlSignClass = CriarXmlSign(lib, const_cast<TDFeSSL&>(*this));
    FXmlSignLibDoProvedor = lib;
  }
  return *FSSLXmlSignClass;
}

// Serial number and bytes are cleared because the sources exclude each other, but ArquivoPFX
// stays: it names the cache of the download. The others are cleared after the settings have taken
// the value, so a refused one loses nothing.
void TDFeSSL::SetURLPFX(std::string_view v) {
  if (v == URLPFX()) return;
  FConfiguracao->SetURLPFX(v);
  if (v.empty() || URLPFX() != v) return;  // emptied, or refused by the settings' owner
  FConfiguracao->SetNumeroSerie({});
  FConfiguracao->SetDadosPFX({});
}

// URLPFX is left alone, since this file may be its cache. While a URL is set, CarregarCertificado
// goes by the URL first.
void TDFeSSL::SetArquivoPFX(std::string_view v) {
  if (v == ArquivoPFX()) return;
  FConfiguracao->SetArquivoPFX(v);
  if (v.empty() || ArquivoPFX() != v) return;  // emptied, or refused by the settings' owner
  FConfiguracao->SetNumeroSerie({});
  FConfiguracao->SetDadosPFX({});
}

void TDFeSSL::SetDadosPFX(std::string_view v) {
  if (v == DadosPFX()) return;
  FConfiguracao->SetDadosPFX(v);
  if (v.empty() || DadosPFX() != v) return;  // emptied, or refused by the settings' owner
  // The URL has to go as well: CarregarCertificado tests it before the bytes, and a URL left
  // behind would win over them.
  FConfiguracao->SetArquivoPFX({});
  FConfiguracao->SetURLPFX({});
  FConfiguracao->SetNumeroSerie({});
}

void TDFeSSL::SetNumeroSerie(std::string_view v) {
  // Compared and stored in one form, without spaces and in capitals, so "12 ab 34" and "12AB34"
  // are the same number and do not count as a change.
  const std::string s = Trim(Maiusculas(SubstituirTudo(v, " ", "")));
  if (s == NumeroSerie()) return;
  FConfiguracao->SetNumeroSerie(s);
  if (s.empty() || NumeroSerie() != s) return;  // emptied, or refused by the settings' owner
  FConfiguracao->SetArquivoPFX({});
  FConfiguracao->SetDadosPFX({});
  FConfiguracao->SetURLPFX({});
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
  if (v == SSLCryptLib()) return;
  ConferirSSLCryptLib(v);  // a refusal raises here, before anything changes
  // Changes the setting alone; Crypt() swaps the provider at its next call, and the loaded
  // certificate goes with the old one.
  FConfiguracao->SetSSLCryptLib(v);
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
  if (v == SSLHttpLib()) return;
  ConferirSSLHttpLib(v);
  FConfiguracao->SetSSLHttpLib(v);
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (v == SSLXmlSignLib()) return;
  ConferirSSLXmlSignLib(v);
  FConfiguracao->SetSSLXmlSignLib(v);
}

void TDFeSSL::DefinirSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> p) {
  // Crypt() first brings the provider in line with the setting. Without that, the next call could
  // find the two different and replace p with a provider of its own. p must not be null, because
  // Crypt() uses it without a test.
  Crypt().DescarregarCertificado();
  FSSLCryptClass = std::move(p);
}

void TDFeSSL::DefinirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> p) {
  Http();  // the setting's provider counts as made: p replaces it
  FSSLHttpClass = std::move(p);
}

void TDFeSSL::DefinirSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> p) {
  XmlSign();
  FSSLXmlSignClass = std::move(p);
}

void TDFeSSL::SetVerificarCertificadoServidor(bool v) {
  if (v == VerificarCertificadoServidor()) return;
  FConfiguracao->SetVerificarCertificadoServidor(v);
  // The warning of a setting owned elsewhere is its owner's to give.
  if (!v && FConfiguracao == &FConfiguracaoPropria)
    RegistrarLog("AVISO: a verificação do certificado do servidor HTTPS foi desativada; "
                 "qualquer servidor será aceito");
}

// Without a registered handler the line is dropped, so callers need not test for one.
void TDFeSSL::RegistrarLog(const std::string& linha) const {
  if (FRegistroLog) FRegistroLog(linha);
}

// ---- XML ----

std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces, const std::string& idSignature,
                             const std::string& idAttr, const std::string& idSignatureValue) {
  // Taken before signing, because the signer may drop or rewrite the declaration. For a text that
  // does not declare UTF-8 it stays empty, and the result is returned as the signer made it.
  const std::string declaracao = DeclaraUTF8(conteudoXML) ? Declaracao(conteudoXML) : std::string();
  if (AntesDeAssinar) {
    // The handler works on a copy, and a changed copy is the sign that it did the signing; it is
    // then returned as it stands, without the declaration step below. A handler that changes
    // nothing leaves the work to the provider.
    std::string copia = conteudoXML;
    AntesDeAssinar(copia, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    if (copia != conteudoXML) return copia;  // the handler signed
  }
  std::string resultado =
      XmlSign().Assinar(conteudoXML, docElement, infElement, signatureNode, selectionNamespaces,
                        idSignature, idAttr, idSignatureValue);
  // A missing declaration is put back, a different one is replaced and an equal one is left alone.
  // This does not disturb the signature, since XML canonicalization leaves the declaration out of
  // the signed bytes.
  if (!declaracao.empty()) {
    const std::string atual = Declaracao(resultado);
    if (atual.empty())
      resultado = declaracao + resultado;
    else if (atual != declaracao)
      resultado = declaracao + SemDeclaracao(resultado);
  }
  return resultado;
}

bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                      std::string& msgErro) {
  msgErro.clear();
  // The schema path is checked here, ahead of the provider, so that a missing file gives the same
  // message with each of them.
  if (arqSchema.empty()) throw EZeltDFeException("Arquivo de Schema não especificado");
  std::error_code ec;
  if (!std::filesystem::exists(arqSchema, ec))
    throw EZeltDFeException("Arquivo \r\n" + arqSchema + "\r\nNão encontrado");
  return XmlSign().Validar(conteudoXML, arqSchema, msgErro);
}

TConfiancaCertificado TDFeSSL::AvaliarCertificadoAssinante(std::string_view x509Base64,
                                                           TDateTime momentoUTC,
                                                           std::string_view documentoEmitente) const {
  TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = CaminhoCAAssinatura();
  opcoes.PastaAutoridades = FPastaAutoridadesBuscadas;
  opcoes.PermitirLoopback = FBuscaAutoridadesEmLoopback;
  opcoes.TempoLimiteBuscaMs = FTempoLimiteBuscaAutoridadesMs;
  // The namespace must be written out: inside the class the plain name finds this method, which
  // hides the function of the same name.
  return zelt::AvaliarCertificadoAssinante(x509Base64, momentoUTC, documentoEmitente, opcoes);
}

bool TDFeSSL::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                  const std::string& infElement, const std::string& signatureNode,
                                  const std::string& selectionNamespaces,
                                  const std::string& idSignature, const std::string& idAttr) {
  msgErro.clear();
  return XmlSign().VerificarAssinatura(conteudoXML, msgErro, infElement, signatureNode,
                                       selectionNamespaces, idSignature, idAttr);
}

// ---- HTTP ----

std::string TDFeSSL::Enviar(const std::string& conteudoXML, const std::string& url,
                            const std::string& soapAction, const std::string& mimeType,
                            const std::string& authorizationHeader, bool validarRetorno) {
  std::string resposta;
  // Comes before the transport is taken: loading may download the PFX through this same facade,
  // which clears the transport and can change its codes. It also keeps the loading in the caller's
  // thread when a worker does the sending.
  if (FUseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime = mimeType.empty() ? std::string(kMimeTypePadrao) : mimeType;
  if (!VerificarCertificadoServidor())
    RegistrarLog("AVISO: envio para " + url + " sem verificar o certificado do servidor");

  TDFeSSLHttpClass& http = Http();
  const TTrocaComAutoridade troca(*this);
  if (!TimeOutPorThread()) {
    // Makes one send wait for another on the shared transport, whose request and answer fields
    // belong to one request at a time.
    std::lock_guard<std::mutex> trava(FTravaEnvio);
    return http.Enviar(conteudoXML, url, soapAction, mime, authorizationHeader, validarRetorno);
  }

  // The limit in whole seconds (999 ms gives 0), on top of the transport's own time-outs, and
  // never past the operation's deadline.
  const long long segundos = static_cast<long long>(ArredondarDecimal(TimeOut() / 1000.0, 9));
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  // Without an operation deadline the value is the zero time point; taking the minimum with that
  // would end the wait at once, hence the test.
  if (const auto prazo = PrazoDaOperacao(); prazo != std::chrono::steady_clock::time_point{})
    limite = std::min(limite, prazo);
  // The constructor starts the request at once, on a transport of the worker's own made from http
  // as the model.
  auto trabalho = std::make_unique<TDFeSendThread>(*this, http, conteudoXML, url, soapAction, mime);
  // Looks every 50 ms, so an answer can be noticed that much late. The request is not stopped by
  // leaving the loop, but by Abort below.
  while (!trabalho->Done()) {
    if (std::chrono::steady_clock::now() > limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  resposta = trabalho->Response();
  const std::string erro = trabalho->ExceptMessage();
  // Abort detaches the thread, so the reset that follows returns at once. Without it, the
  // destructor would join and the caller would wait for the whole request in spite of the limit.
  if (!trabalho->Done()) trabalho->Abort();  // it frees itself when its request ends
  trabalho.reset();
  if (!erro.empty()) throw EZeltDFeException("Erro na thread de envio: " + erro);
  // No error and no text means that the limit ran out; an answer that arrived empty gives the same
  // message, as the two cannot be told apart here.
  if (resposta.empty())
    throw EZeltDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

// Keeps the request fields as they are, so a caller can fill the transport beforehand. HTTPGet and
// HTTPPost clear them first.
void TDFeSSL::HTTPMethod(const std::string& metodo, const std::string& url) {
  const TTrocaComAutoridade troca(*this);
  Http().HTTPMethod(metodo, url);
}

std::string TDFeSSL::HTTPGet(const std::string& url) {
  TDFeSSLHttpClass& http = Http();
  const TTrocaComAutoridade troca(*this);
  // Drops the body, headers and MIME type that an earlier request left in the shared transport.
  // The status is not checked; the caller reads HTTPResultCode.
  http.Clear();
  http.HTTPMethod("GET", url);
  return http.DataResp;
}

std::string TDFeSSL::HTTPPost(const std::string& dados, const std::string& url) {
  TDFeSSLHttpClass& http = Http();
  const TTrocaComAutoridade troca(*this);
  http.Clear();
  http.DataReq = dados;
  http.HTTPMethod("POST", url);
  return http.DataResp;
}

// ---- digests ----

std::string TDFeSSL::FormatarHash(const std::string& bytes, TSSLHashOutput saida) const {
  // A SHA-256 digest of 32 bytes becomes 64 hexadecimal digits or 44 Base64 characters, or stays
  // as 32 raw bytes. The return after the switch serves a value outside the enumeration.
  switch (saida) {
    case TSSLHashOutput::outHexa: return ParaHex(bytes, true);
    case TSSLHashOutput::outBase64: return Trim(CodificarBase64(bytes));
    case TSSLHashOutput::outBinary: return bytes;
  }
  return bytes;
}

std::string TDFeSSL::CalcHash(std::string_view dados, TSSLDgst digest, TSSLHashOutput saida,
                              bool assina) {
  // Refused before the provider is asked, so an empty text never causes a certificate to be
  // loaded. An empty list or file ends here too.
  if (dados.empty()) throw EZeltDFeException("Stream vazio");
  return FormatarHash(Crypt().CalcHash(dados, digest, assina), saida);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                              TSSLHashOutput saida, bool assina) {
  return CalcHash(TextoDasLinhas(linhas), digest, saida, assina);
}

std::string TDFeSSL::CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest,
                                     TSSLHashOutput saida, bool assina) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nomeArquivo, ec))
    throw EZeltDFeException("Arquivo: " + nomeArquivo + " não encontrado");
  // The whole file is read into memory before the digest is computed, so its size counts against
  // the process.
  return CalcHash(LerArquivo(nomeArquivo), digest, saida, assina);
}

bool TDFeSSL::ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                          bool assinado) {
  if (dados.empty()) throw EZeltDFeException("Stream vazio");
  if (hash.empty()) throw EZeltDFeException("Hash vazio");
  return Crypt().ValidarHash(dados, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                          std::string_view hash, bool assinado) {
  return ValidarHash(TextoDasLinhas(linhas), digest, hash, assinado);
}

// Works through OpenSSL directly, whatever provider is set, and needs no certificate. Empty data
// is accepted here, unlike in CalcHash, and the result is raw bytes.
std::string TDFeSSL::CalcHMAC(std::string_view dados, std::string_view chave, TSSLDgst digest) {
  ossl::IniciarOpenSSL();
  const std::string nome = ossl::NomeDigest(digest);
  if (ossl::Digest(digest) == nullptr) throw EZeltDFeException("Erro ao carregar Digest: " + nome);
  // EVP_MAX_MD_SIZE is 64 bytes, enough for SHA-512. The call stores the real length in n, 20 for
  // SHA-1, and just that many bytes are returned.
  unsigned char saida[EVP_MAX_MD_SIZE];
  std::size_t n = 0;
  // The standard HMAC: each digest's own block size (64 bytes, 128 for SHA-512).
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, nome.c_str(), nullptr, chave.data(), chave.size(),
                reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), saida,
                sizeof saida, &n) == nullptr)
    throw EZeltDFeException("Erro ao calcular HMAC: " + ossl::UltimoErro());
  return std::string(reinterpret_cast<const char*>(saida), n);
}

// ---- certificate ----

void TDFeSSL::CarregarCertificadoSeNecessario() {
  TDFeSSLCryptClass& crypt = Crypt();
  // Goes by the loaded mark alone. TDFeOpenSSL does not set it for a public certificate, so this
  // call replaces such a certificate with the configured one.
  if (!crypt.CertificadoLido()) crypt.CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() { Crypt().DescarregarCertificado(); }

std::string TDFeSSL::SelecionarCertificado() { return Crypt().SelecionarCertificado(); }

bool TDFeSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  // Whatever was loaded goes first, so an empty text also serves to unload, with false as the
  // result.
  DescarregarCertificado();
  if (dadosX509Base64.empty()) return false;
  return Crypt().CarregarCertificadoPublico(dadosX509Base64);
}

TCertContexto TDFeSSL::CertContextWinApi() {
  // The pointers in the context belong to the provider. They stop being valid when the certificate
  // is unloaded, which a change of the certificate settings causes at the next use of Crypt().
  CarregarCertificadoSeNecessario();
  return Crypt().CertContextWinApi();
}

// Compares the first eight digits, the root that the branches of one company share: a document of
// 12345678/0002 passes with a certificate of 12345678/0001. A document number without 14 digits,
// such as a CPF with 11, is not compared, nor is a certificate without a CNPJ, and in both cases
// the check digits are not looked at either.
void TDFeSSL::ValidarCNPJCertificado(std::string_view cnpjDocumento) {
  const std::string doc = SomenteNumeros(cnpjDocumento);
  if (doc.size() != 14) return;
  const std::string cert = SomenteNumeros(CertCNPJ());
  if (cert.size() != 14) return;
  const std::string erro = ConferirCNPJ(doc);
  if (!erro.empty()) throw EZeltDFeException("Erro CNPJ Documento: " + erro);
  if (doc.substr(0, 8) != cert.substr(0, 8))
    throw EZeltDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

// ---- TDFeSendThread ----

struct TDFeSendThread::TEstado {
  // A plain pointer: the worker count keeps the facade's destructor waiting until the worker has
  // finished with it.
  TDFeSSL* Ssl = nullptr;
  std::unique_ptr<TDFeSSLHttpClass> Http;
  std::string ConteudoXML, URL, SoapAction, MimeType;
  mutable std::mutex Trava;  // guards the texts below between the worker and the caller
  std::string Response, ExceptMessage;
  // Done() does not read this flag; it goes by Terminado and by the two texts.
  std::atomic<bool> Feito{true};
  std::atomic<bool> Terminado{false};
  std::atomic<bool> Abortado{false};
  // The thread's handle sits in the state that the thread itself shares. It must be joined or
  // detached before the last owner lets go, since destroying a joinable std::thread ends the
  // program.
  std::thread Linha;
};

TDFeSendThread::TDFeSendThread(TDFeSSL& ssl, const TDFeSSLHttpClass& modelo,
                               std::string conteudoXML, std::string url, std::string soapAction,
                               std::string mimeType) {
  // An empty content would turn the request into a GET in the transport's Enviar; a worker just
  // posts, so it is refused before any thread exists.
  if (conteudoXML.empty() || url.empty())
    throw EZeltDFeException("TDFeSendThread, parâmetros inválidos");
  auto e = std::make_shared<TEstado>();
  e->Ssl = &ssl;
  // A transport apart from the facade's, so that aborting this request cannot stop another one,
  // and an abandoned worker never writes into the answer of a later send.
  e->Http = modelo.NovaInstancia(ssl);
  e->ConteudoXML = std::move(conteudoXML);
  e->URL = std::move(url);
  e->SoapAction = std::move(soapAction);
  e->MimeType = std::move(mimeType);
  FEstado = e;
  // Counted before the thread starts: counting inside it would leave a moment in which the
  // facade's destructor sees no worker and goes on.
  ssl.TrabalhadorIniciado();
  // The lambda holds its own share of the state, so the state outlives the TDFeSendThread object
  // when the caller gives up. It is mutable so that the share can be released before the thread
  // ends.
  e->Linha = std::thread([e]() mutable {
    e->Feito = false;
    {
      std::lock_guard<std::mutex> t(e->Trava);
      e->Response.clear();
      e->ExceptMessage.clear();
    }
    {
      // One send at a time per facade: the worker may wait here for an earlier one, and the
      // caller's limit runs on meanwhile. That is why the abort flag is read after the lock is
      // taken.
      std::lock_guard<std::mutex> envio(e->Ssl->TravaEnvio());
      std::string resposta, erro;
      try {
        // A caller that gave up before the exchange began gets no late request behind its back.
        if (!e->Abortado)
          resposta = e->Http->Enviar(e->ConteudoXML, e->URL, e->SoapAction, e->MimeType, {}, true);
      } catch (const std::exception& ex) {
        // An exception that left the thread's function would end the program, so it is turned into
        // text, which the caller raises again in its own thread.
        erro = ex.what();
      } catch (...) {
        erro = "Erro desconhecido no envio";
      }
      {
        std::lock_guard<std::mutex> t(e->Trava);
        // Both texts are stored under one hold of the lock, so Done() cannot see one without the
        // other.
        e->Response = std::move(resposta);
        e->ExceptMessage = std::move(erro);
      }
      e->Feito = true;
    }
    // Set even when both texts are empty, as after an empty answer; without it Done() would stay
    // false and the caller would wait out its limit.
    e->Terminado = true;
    // The facade is told last, once this worker's share of the state (and, when the caller
    // gave up, the whole state with its transport) is freed: a facade that waited for its
    // workers, and a process that ends right after it, leave nothing behind.
    TDFeSSL* fachada = e->Ssl;
    // The facade's pointer was copied first because this may destroy the state. After an Abort
    // this thread can be the last owner, which works because its handle was detached.
    e.reset();
    fachada->TrabalhadorTerminado();
  });
}

TDFeSendThread::~TDFeSendThread() {
  // Waits for the worker to end, unless Abort has detached it; a detached thread is no longer
  // joinable.
  if (FEstado && FEstado->Linha.joinable()) FEstado->Linha.join();
}

// True as soon as a text is there, which can be slightly before the thread ends; the destructor's
// join covers the difference.
bool TDFeSendThread::Done() const {
  if (FEstado->Terminado) return true;
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return !FEstado->Response.empty() || !FEstado->ExceptMessage.empty();
}

std::string TDFeSendThread::Response() const {
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return FEstado->Response;
}

std::string TDFeSendThread::ExceptMessage() const {
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return FEstado->ExceptMessage;
}

void TDFeSendThread::Abort() {
  // The exchange makes a second call do nothing, so the abort and the detach happen once even if
  // two threads call it.
  if (FEstado->Abortado.exchange(true)) return;
  // The worker's own transport takes the abort whenever it comes: it stops the request
  // running, or keeps the one about to start from sending anything.
  FEstado->Http->Abortar();
  FEstado->Feito = true;
  // From here on the worker's own share keeps the state and its transport alive, while the worker
  // count keeps the facade waiting for it.
  if (FEstado->Linha.joinable()) FEstado->Linha.detach();  // frees itself with its state
}

}  // namespace zelt
