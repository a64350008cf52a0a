// fiscal/security/zelt_req_resp.cpp
// The libcurl request engine: URL parts, the headers of each profile, the request cycle with
// its own redirect rules, the client key in the TLS context, and libcurl's results turned into
// the engine's error codes and texts.
#include "fiscal/security/zelt_req_resp.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "fiscal/security/confianca_icp_brasil.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using Relogio = std::chrono::steady_clock;

// The library's process-wide start, once; its result for every engine after.
CURLcode IniciarCurl() {
  static std::once_flag iniciado;
  static CURLcode resultado = CURLE_OK;
  std::call_once(iniciado, [] { resultado = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return resultado;
}

// An option the library refused: the request must not go with half its settings.
struct TAjusteRecusado {
  CURLoption Opcao;
  CURLcode Codigo;
};

template <class T>
void Ajustar(CURL* c, CURLoption opcao, T valor) {
  const CURLcode rc = curl_easy_setopt(c, opcao, valor);
  if (rc != CURLE_OK) throw TAjusteRecusado{opcao, rc};
}

std::string NomeDaOpcao(CURLoption opcao) {
#if LIBCURL_VERSION_NUM >= 0x074900  // 7.73.0: the option table
  const curl_easyoption* o = curl_easy_option_by_id(opcao);
  if (o != nullptr && o->name != nullptr) return "CURLOPT_" + std::string(o->name);
#endif
  return "opção " + FormatarInteiro(static_cast<int>(opcao));
}

// What the library knows of the last transfer; padrao when it cannot tell (each caller says why
// that default is safe).
template <class T>
T Informacao(CURL* c, CURLINFO info, T padrao) {
  T v{};
  return curl_easy_getinfo(c, info, &v) == CURLE_OK ? v : padrao;
}

// Why a connection was not made, from the system's error: in Portuguese, as the person at the
// till reads it (the library's own text is English).
std::string MotivoDaConexao(long erro) {
  switch (erro) {
    case ECONNREFUSED: return "o servidor recusou a conexão";
    case ENETUNREACH: return "a rede não está acessível";
    case EHOSTUNREACH: return "o servidor não está acessível pela rede";
    case ETIMEDOUT: return "o servidor não respondeu a tempo";
    case ECONNRESET: return "a conexão foi encerrada pelo servidor";
    case EADDRNOTAVAIL: return "endereço de rede indisponível";
    default: return "a conexão não pôde ser feita";
  }
}

// The engine's error codes and their fixed texts.
struct TTextoErro {
  std::uint32_t Codigo;
  std::string_view Texto;
};
constexpr TTextoErro kTextosErro[] = {
    {12002, "TimeOut de Requisição"},
    {12007, "O nome do servidor não pode ser resolvido"},
    {12029, "Conexão com o Servidor falhou"},
    {12030, "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL "
            "incompatível foi encontrado"},
    {12031, "A conexão com o servidor foi redefinida"},
    {12045, "Certificado raiz não é confiável pelo provedor de confiança"},
    {12057, "Revogação do Certificado não pode ser verificada porque o servidor de revogação "
            "está offline"},
    {12157, "Erro relacionado ao Canal Seguro"},
    {12175, "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) "
            "enviado pelo servidor"},
    {12185, "O contexto para o certificado de cliente SSL não tem uma chave privada associada a "
            "ele. O certificado de cliente pode ter sido importado para o computador sem a chave "
            "privada"},
    {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
};

// Codes the engine gives that have no fixed text.
constexpr std::uint32_t kErroTempoConexao = 10060;  // the connection was not made in time
constexpr std::uint32_t kErroInterno = 12004;        // any other failure of the library
constexpr std::uint32_t kErroEsquema = 12006;        // a scheme the engine does not speak
constexpr std::uint32_t kErroCancelado = 12017;      // stopped by Abortar
constexpr std::uint32_t kErroSaidaDoHttps = 12040;   // a redirect out of HTTPS

// The library's timer may end a transfer this much before the deadline it was given.
constexpr std::chrono::milliseconds kFolgaDoPrazo{5};

bool MesmoNome(std::string_view linha, std::string_view nome) {
  const std::size_t p = linha.find(':');
  return p != std::string_view::npos && IgualSemCaixa(Trim(linha.substr(0, p)), nome);
}

// Adds "nome: valor", replacing a line of the same name in its place.
void DefinirCabecalho(std::vector<std::string>& linhas, std::string_view nome,
                      const std::string& valor) {
  std::string linha = std::string(nome) + ": " + valor;
  for (std::string& l : linhas) {
    if (MesmoNome(l, nome)) {
      l = std::move(linha);
      return;
    }
  }
  linhas.push_back(std::move(linha));
}

std::string ValorCabecalho(const std::vector<std::string>& linhas, std::string_view nome) {
  for (const std::string& l : linhas)
    if (MesmoNome(l, nome)) return Trim(std::string_view(l).substr(l.find(':') + 1));
  return {};
}

bool EhRaizNaoConfiavel(long resultado) {
  switch (resultado) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return true;
    default:
      return false;
  }
}

std::string ErrosOpenSSL() {
  std::string texto;
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!texto.empty()) texto += "; ";
    texto += buf;
  }
  return texto;
}

// Lowest and highest TLS version, as libcurl takes them in one value.
long Faixa(long minima, long maxima) { return minima | maxima; }

long VersaoTls(TPerfilHttp perfil, TSSLType tipo) {
  if (perfil == TPerfilHttp::phWinHttp) {
    switch (tipo) {
      case TSSLType::LT_TLSv1: return Faixa(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0);
      case TSSLType::LT_TLSv1_1: return Faixa(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1);
      case TSSLType::LT_TLSv1_2: return Faixa(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
      case TSSLType::LT_TLSv1_3: return Faixa(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3);
      default:  // LT_all and LT_SSHv2: every version up to TLS 1.2, not TLS 1.3
        return Faixa(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_2);
    }
  }
  if (perfil == TPerfilHttp::phOpenSSL) {
    switch (tipo) {  // one exact version, as a version-specific method gives
      case TSSLType::LT_TLSv1: return Faixa(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0);
      case TSSLType::LT_TLSv1_1: return Faixa(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1);
      case TSSLType::LT_TLSv1_2: return Faixa(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
      default: return CURL_SSLVERSION_DEFAULT;
    }
  }
  return CURL_SSLVERSION_DEFAULT;  // the library's own choice
}

}  // namespace

const std::string& PastaHasheadaDoSistema() {
  static const std::string pasta = [] {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    if (v == nullptr || v->cainfo == nullptr) return std::string();
    const std::filesystem::path pacote(v->cainfo);
    const std::filesystem::path candidata = v->capath != nullptr ? std::filesystem::path(v->capath)
                                                                 : pacote.parent_path();
    std::error_code ec;
    if (pacote.parent_path() != candidata || !std::filesystem::is_regular_file(pacote, ec) ||
        !std::filesystem::is_directory(candidata, ec))
      return std::string();
    // At least one hash link: a folder that merely holds the bundle is no hashed folder.
    for (std::filesystem::directory_iterator it(candidata, ec), fim; !ec && it != fim; it.increment(ec)) {
      const std::string nome = it->path().filename().string();
      if (nome.size() == 10 && nome.compare(8, 2, ".0") == 0 &&
          nome.find_first_not_of("0123456789abcdef") == 8)
        return candidata.string();
    }
    return std::string();
  }();
  return pasta;
}


// State of one pass of the cycle, shared with libcurl's callbacks.
struct TPasseHttp {
  TZeltReqResp* Motor = nullptr;
  CURL* Curl = nullptr;
  std::string Corpo;
  std::vector<std::string> Cabecalhos;
  bool Excedeu = false;
  bool TempoEsgotado = false;
  int Envios = 0;
  bool Reenvio = false;
  std::uint32_t FalhaCertificado = 0;
  std::string DetalheCertificado;
  Relogio::time_point UltimaAtividade = Relogio::now();
  curl_off_t Baixado = -1, Enviado = -1;
  char Erro[CURL_ERROR_SIZE] = {};
};

namespace {

std::size_t AoReceberCorpo(char* dados, std::size_t, std::size_t n, void* usuario) {
  auto* passe = static_cast<TPasseHttp*>(usuario);
  if (passe->Corpo.size() + n > TZeltReqResp::kRespostaMaxima) {
    passe->Excedeu = true;
    return 0;  // stops the transfer with a write error
  }
  passe->Corpo.append(dados, n);
  return n;
}

std::size_t AoReceberCabecalho(char* dados, std::size_t, std::size_t n, void* usuario) {
  auto* passe = static_cast<TPasseHttp*>(usuario);
  std::string_view linha(dados, n);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.remove_suffix(1);
  if (linha.substr(0, 5) == "HTTP/") passe->Cabecalhos.clear();  // an interim answer came first
  if (!linha.empty()) passe->Cabecalhos.emplace_back(linha);
  return n;
}

// Called often during a transfer: stops it on Abortar, and when nothing moved in either
// direction for TimeOut once the request began to go (the connection phase has libcurl's own
// limit).
int AoProgredir(void* usuario, curl_off_t, curl_off_t baixado, curl_off_t, curl_off_t enviado) {
  auto* passe = static_cast<TPasseHttp*>(usuario);
  const TZeltReqResp& motor = *passe->Motor;
  if (motor.Abortado()) return 1;
  if (motor.TimeOut <= 0) return 0;
  const auto agora = Relogio::now();
  if (passe->Envios == 0 || baixado != passe->Baixado || enviado != passe->Enviado) {
    passe->Baixado = baixado;
    passe->Enviado = enviado;
    passe->UltimaAtividade = agora;
    return 0;
  }
  if (agora - passe->UltimaAtividade > std::chrono::milliseconds(motor.TimeOut)) {
    passe->TempoEsgotado = true;
    return 1;
  }
  return 0;
}

// libcurl sends a request again, on a new connection, when a kept connection closes before
// any answer. The server may have taken the first one: a document must not go twice, so only
// a GET or HEAD may be sent again.
int AoEnviarRequisicao(void* usuario, char*, char*, int, int) {
  auto* passe = static_cast<TPasseHttp*>(usuario);
  if (passe->Motor->Abortado()) return CURL_PREREQFUNC_ABORT;  // nothing goes after an abort
  const std::string& metodo = passe->Motor->Method();
  if (++passe->Envios > 1 && metodo != "GET" && metodo != "HEAD") {
    passe->Reenvio = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Puts the client certificate and its private key into each new TLS context. The key may be
// a token's: OpenSSL then signs the handshake through it.
CURLcode AoCriarContextoTls(CURL*, void* contexto, void* usuario) {
  auto* passe = static_cast<TPasseHttp*>(usuario);
  const TZeltReqResp& motor = *passe->Motor;
  const TCertContexto& cert = motor.CertContext;
  auto* ctx = static_cast<SSL_CTX*>(contexto);
  ERR_clear_error();
  // The library has loaded its default bundle into the context's store by now: the extra
  // certificates join it there.
  if (motor.UsaConfiancaAdicional() &&
      !ConfiarEmCertificadosPem(SSL_CTX_get_cert_store(ctx), motor.ConfiancaAdicional)) {
    passe->DetalheCertificado = "certificados confiáveis embutidos ilegíveis";
    return CURLE_SSL_CACERT_BADFILE;
  }
  if (cert.Certificado == nullptr) return CURLE_OK;
  if (SSL_CTX_use_certificate(ctx, cert.Certificado) != 1 || cert.ChavePrivada == nullptr) {
    passe->FalhaCertificado = 12185;
    passe->DetalheCertificado = cert.ChavePrivada == nullptr
                                    ? "certificado do cliente sem chave privada"
                                    : "certificado do cliente recusado: " + ErrosOpenSSL();
    return CURLE_SSL_CERTPROBLEM;
  }
  if (SSL_CTX_use_PrivateKey(ctx, cert.ChavePrivada) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    passe->FalhaCertificado = 12186;
    passe->DetalheCertificado = "chave privada do cliente recusada: " + ErrosOpenSSL();
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

}  // namespace

// ---- TZeltReqResp ----

TZeltReqResp::TZeltReqResp(TPerfilHttp perfil) : FPerfil(perfil) {
  // A failed start shows at the first request (PrepararHandle), where it can be reported.
  (void)IniciarCurl();
  Clear();
}

TZeltReqResp::~TZeltReqResp() {
  Abortar();
  if (FCurl != nullptr) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

void TZeltReqResp::Clear() {
  Data.clear();
  HeaderReq.clear();
  HeaderResp.clear();
  TimeOut = 10000;
  TempoLimite = 0;
  PrazoFinal = {};
  FMethod = "GET";
  MimeType = "text/html";
  Charsets = "utf-8";
  SOAPAction.clear();
  CertContext = {};
  SSLType = TSSLType::LT_all;
  FRedirecionamentos = 0;
  InternalErrorCode = 0;
  HttpResultCode = 0;
  FDetalhe.clear();
}

void TZeltReqResp::SetURL(std::string_view url) {
  if (url == FURL) return;
  FURL = std::string(url);
  FProt.clear();
  FHost.clear();
  FPort.clear();
  std::string_view resto = url;
  const std::size_t esquema = resto.find("://");
  if (esquema != std::string_view::npos) {
    FProt = std::string(resto.substr(0, esquema));
    resto.remove_prefix(esquema + 3);
  } else {
    FProt = "http";
  }
  std::string_view hostPorta = resto;
  std::string_view caminho;
  const std::size_t barra = resto.find('/');
  if (barra != std::string_view::npos) {
    hostPorta = resto.substr(0, barra);
    caminho = resto.substr(barra + 1);
  }
  const std::size_t arroba = hostPorta.rfind('@');
  if (arroba != std::string_view::npos) hostPorta.remove_prefix(arroba + 1);
  std::string_view porta;
  if (!hostPorta.empty() && hostPorta.front() == '[') {
    const std::size_t fecha = hostPorta.find(']');
    if (fecha != std::string_view::npos) {
      FHost = std::string(hostPorta.substr(0, fecha + 1));
      if (fecha + 1 < hostPorta.size() && hostPorta[fecha + 1] == ':')
        porta = hostPorta.substr(fecha + 2);
    } else {
      FHost = std::string(hostPorta);
    }
  } else {
    const std::size_t dois = hostPorta.find(':');
    FHost = std::string(hostPorta.substr(0, dois));
    if (dois != std::string_view::npos) porta = hostPorta.substr(dois + 1);
  }
  if (FHost.empty()) FHost = "localhost";
  const std::string prot = Minusculas(FProt);
  if (!porta.empty())
    FPort = std::string(porta);
  else
    FPort = prot == "https" ? "443" : prot == "ftp" ? "21" : "80";
  FURI = "/" + std::string(caminho);
}

int TZeltReqResp::PortNumber() const {
  int n = 0;
  if (LerInteiro(FPort, n) && n > 0) return n;
  return IgualSemCaixa(FProt, "https") ? 443 : 80;
}

void TZeltReqResp::SetMethod(std::string_view metodo) {
  if (metodo != FMethod) FMethod = Maiusculas(metodo);
}

std::string TZeltReqResp::ProxyHostAndPort() const {
  int porta = 0;
  if (LerInteiro(ProxyPort, porta) && porta != 0) return ProxyHost + ":" + ProxyPort;
  return ProxyHost;
}

std::string TZeltReqResp::UserAgent() const {
  switch (FPerfil) {
    case TPerfilHttp::phWinHttp: return "WinHTTP Zelt/1.0";
    case TPerfilHttp::phWinINet: return "WinINet Zelt/1.0";
    case TPerfilHttp::phOpenSSL: return "Synapse OpenSSL Zelt/1.0";
    case TPerfilHttp::phIndy: return "Zelt SOAP/1.0";
  }
  return {};
}

std::vector<std::string> TZeltReqResp::CabecalhosDaRequisicao() const {
  std::vector<std::string> linhas;
  // This profile's client never puts the port in Host; the others leave Host to the library,
  // which writes the port only when it is not the scheme's own.
  if (FPerfil == TPerfilHttp::phOpenSSL) linhas.push_back("Host: " + FHost);
  for (const std::string& l : HeaderReq) linhas.push_back(l);
  // One charset parameter only: the MIME type the callers give already carries it.
  if (!MimeType.empty()) DefinirCabecalho(linhas, "Content-Type", MimeType);
  const bool comCharset = FPerfil == TPerfilHttp::phWinHttp || FPerfil == TPerfilHttp::phWinINet;
  if (comCharset && !Charsets.empty()) DefinirCabecalho(linhas, "Accept-Charset", Charsets);
  if (!SOAPAction.empty()) {
    const std::string acao =
        FPerfil == TPerfilHttp::phOpenSSL ? SOAPAction : SubstituirTudo(SOAPAction, "\"", "\"\"");
    DefinirCabecalho(linhas, "SOAPAction", "\"" + acao + "\"");
  }
  return linhas;
}

void TZeltReqResp::ValidarSSLType() const {
  if (FPerfil != TPerfilHttp::phWinHttp && FPerfil != TPerfilHttp::phOpenSSL) return;
  if (SSLType == TSSLType::LT_SSLv2 || SSLType == TSSLType::LT_SSLv3)
    throw EZeltDFeException(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                            NomeSSLType(SSLType));
}

std::string TZeltReqResp::GetWinInetError(std::uint32_t codigo) {
  if (codigo == 0) return {};
  std::string_view texto;
  for (const TTextoErro& t : kTextosErro)
    if (t.Codigo == codigo) texto = t.Texto;
  return "Erro: " + FormatarInteiro(codigo) + " - " + std::string(texto);
}

std::string TextoDoTempo(int ms) {
  if (ms < 1000) return FormatarInteiro(ms) + " ms";
  std::string t = FormatarInteiro(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fracao = FormatarInteiro(ms % 1000 + 1000).substr(1);  // three digits
    while (fracao.back() == '0') fracao.pop_back();
    t += "," + fracao;
  }
  return t + " s";
}

std::string TZeltReqResp::DetalheDoPrazo() const {
  return FPrazoDaOperacao ? std::string("o prazo da operação terminou")
                          : "a troca não terminou em " + TextoDoTempo(TempoLimite);
}

std::string TZeltReqResp::DescricaoUltimoErro() const {
  const std::string base = GetWinInetError(InternalErrorCode);
  if (FDetalhe.empty()) return base;
  if (base.empty()) return FDetalhe;
  if (TerminaCom(base, " - ")) return base + FDetalhe;
  return base + " (" + FDetalhe + ")";
}

void TZeltReqResp::Abortar() { FAbortado = true; }

bool TZeltReqResp::UsaConfiancaAdicional() const {
  return VerificarServidor && CaminhoCA.empty() && !ConfiancaAdicional.empty();
}

std::string TZeltReqResp::AssinaturaConexao() const {
  // What a kept connection was made with: when any of it changes, connections and TLS
  // sessions of the old settings must not serve the next request.
  std::string a = FormatarInteiro(static_cast<int>(FPerfil)) + "|" +
                  FormatarInteiro(static_cast<int>(SSLType)) + "|" + CaminhoCA + "|" +
                  (VerificarServidor ? "v" : "-") + "|" +
                  FormatarInteiro(static_cast<std::int64_t>(
                      reinterpret_cast<std::uintptr_t>(ConfiancaAdicional.data()))) +
                  "|" + ProxyHost + "|" + ProxyPort + "|" +
                  ProxyUser + "|" + ProxyPass + "|";
  if (CertContext.Certificado != nullptr) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(CertContext.Certificado, EVP_sha256(), md, &n) == 1)
      a.append(reinterpret_cast<const char*>(md), n);
    a += "|" + FormatarInteiro(static_cast<std::int64_t>(
                   reinterpret_cast<std::uintptr_t>(CertContext.ChavePrivada)));
  }
  // Kept as a digest: no second copy of the proxy password stays in memory.
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(a.data(), a.size(), md, &n, EVP_sha256(), nullptr);
  OPENSSL_cleanse(a.data(), a.size());
  return std::string(reinterpret_cast<const char*>(md), n);
}

void TZeltReqResp::PrepararHandle() {
  const CURLcode inicio = IniciarCurl();
  if (inicio != CURLE_OK) {
    FDetalhe = std::string("curl_global_init: ") + curl_easy_strerror(inicio);
    InternalErrorCode = kErroInterno;
    throw EZeltWinReqResp("Falha abrindo Sessão HTTP. " + DescricaoUltimoErro());
  }
  const std::string assinatura = AssinaturaConexao();
  if (FCurl != nullptr && assinatura == FAssinaturaConexao) {
    curl_easy_reset(static_cast<CURL*>(FCurl));  // keeps the connections and TLS sessions
    return;
  }
  if (FCurl != nullptr) curl_easy_cleanup(static_cast<CURL*>(FCurl));
  FCurl = curl_easy_init();
  FAssinaturaConexao = assinatura;
  if (FCurl == nullptr) {
    FDetalhe = "curl_easy_init";
    InternalErrorCode = kErroInterno;
    throw EZeltWinReqResp("Falha abrindo Sessão HTTP. " + DescricaoUltimoErro());
  }
}

void TZeltReqResp::Execute(const std::string& dados, std::string& resp) {
  Data = dados;
  SetMethod("POST");
  Execute(resp);
}

const char* TZeltReqResp::ProtocolosPermitidos() const {
  return FInicioHttp ? "http,https" : "https";
}

void TZeltReqResp::Execute(std::string& resp) {
  // An abort is taken back only when a cycle ends: one that came before this cycle began
  // stops it too (the caller gave up on it), whatever ends the cycle.
  struct TFimDoCiclo {
    std::atomic<bool>& Abortado;
    ~TFimDoCiclo() { Abortado = false; }
  } fim{FAbortado};
  HeaderResp.clear();
  FRedirecionamentos = 0;
  InternalErrorCode = 0;
  HttpResultCode = 0;
  FDetalhe.clear();
  ValidarSSLType();
  const std::string prot = Minusculas(FProt);
  if (prot != "https" && prot != "http") {
    InternalErrorCode = kErroEsquema;
    FDetalhe = "esquema \"" + FProt + "\" não suportado";
    throw EZeltWinReqResp("Falha Enviando a Requisição. " + DescricaoUltimoErro());
  }
  FInicioHttp = prot == "http";
  const Relogio::time_point agora = Relogio::now();
  FTemPrazo = TempoLimite > 0;
  FPrazoDaOperacao = false;
  if (FTemPrazo) FPrazo = agora + std::chrono::milliseconds(TempoLimite);
  if (PrazoFinal != Relogio::time_point{} && (!FTemPrazo || PrazoFinal < FPrazo)) {
    FTemPrazo = FPrazoDaOperacao = true;
    FPrazo = PrazoFinal;
  }
  // The operation is over (the library's timer may end the exchange before it a few
  // milliseconds early): this exchange never starts.
  if (FPrazoDaOperacao && agora + kFolgaDoPrazo >= FPrazo) {
    InternalErrorCode = kErroTempoConexao;
    FDetalhe = "o prazo da operação terminou antes desta troca; nada foi enviado";
    throw EZeltWinReqResp("Falha Enviando a Requisição. " + DescricaoUltimoErro());
  }
  PrepararHandle();
  for (;;) {
    TPasseHttp passe;
    ExecutarPasse(passe);
    HeaderResp = std::move(passe.Cabecalhos);
    resp = std::move(passe.Corpo);
    if (!AjustarParaRedirecionamento()) break;
  }
}

void TZeltReqResp::AjustarPasse(TPasseHttp& passe, void* listaCabecalhos) {
  CURL* c = passe.Curl;
  Ajustar(c, CURLOPT_URL, FURL.c_str());
  // The schemes of this cycle, for the request and for any redirect the library might follow.
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85.0: the bitmask options became deprecated
  Ajustar(c, CURLOPT_PROTOCOLS_STR, ProtocolosPermitidos());
  Ajustar(c, CURLOPT_REDIR_PROTOCOLS_STR, ProtocolosPermitidos());
#else
  const long protocolos = FInicioHttp ? (CURLPROTO_HTTP | CURLPROTO_HTTPS) : CURLPROTO_HTTPS;
  Ajustar(c, CURLOPT_PROTOCOLS, protocolos);
  Ajustar(c, CURLOPT_REDIR_PROTOCOLS, protocolos);
#endif
  Ajustar(c, CURLOPT_NOSIGNAL, 1L);
  Ajustar(c, CURLOPT_ERRORBUFFER, passe.Erro);
  Ajustar(c, CURLOPT_USERAGENT, UserAgent().c_str());
  Ajustar(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Ajustar(c, CURLOPT_FOLLOWLOCATION, 0L);  // redirects follow the engine's own rules
  Ajustar(c, CURLOPT_WRITEFUNCTION, &AoReceberCorpo);
  Ajustar(c, CURLOPT_WRITEDATA, &passe);
  Ajustar(c, CURLOPT_HEADERFUNCTION, &AoReceberCabecalho);
  Ajustar(c, CURLOPT_HEADERDATA, &passe);
  Ajustar(c, CURLOPT_NOPROGRESS, 0L);
  Ajustar(c, CURLOPT_XFERINFOFUNCTION, &AoProgredir);
  Ajustar(c, CURLOPT_XFERINFODATA, &passe);
  Ajustar(c, CURLOPT_PREREQFUNCTION, &AoEnviarRequisicao);
  Ajustar(c, CURLOPT_PREREQDATA, &passe);

  // Method and body.
  if (FMethod == "GET") {
    Ajustar(c, CURLOPT_HTTPGET, 1L);
  } else if (FMethod == "HEAD") {
    Ajustar(c, CURLOPT_NOBODY, 1L);
  } else {
    if (FMethod == "POST") {
      Ajustar(c, CURLOPT_POST, 1L);
    } else {
      Ajustar(c, CURLOPT_CUSTOMREQUEST, FMethod.c_str());
    }
    if (FMethod == "POST" || !Data.empty()) {
      Ajustar(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Data.size()));
      Ajustar(c, CURLOPT_POSTFIELDS, Data.data());
    }
  }
  Ajustar(c, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(listaCabecalhos));

  // Proxy: the one set; otherwise the user's (https_proxy) where the profile looks for it.
  if (!ProxyHost.empty()) {
    Ajustar(c, CURLOPT_PROXY, ProxyHost.c_str());
    int porta = 0;
    Ajustar(c, CURLOPT_PROXYPORT,
            static_cast<long>(LerInteiro(ProxyPort, porta) && porta > 0 ? porta : 80));
    Ajustar(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (!Trim(ProxyUser).empty()) Ajustar(c, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
    if (!Trim(ProxyPass).empty()) Ajustar(c, CURLOPT_PROXYPASSWORD, ProxyPass.c_str());
    if (FPerfil == TPerfilHttp::phWinHttp) Ajustar(c, CURLOPT_NOPROXY, "localhost");
  } else if (FPerfil == TPerfilHttp::phOpenSSL) {
    Ajustar(c, CURLOPT_PROXY, "");
  }
  Ajustar(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (TimeOut > 0) Ajustar(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOut));
  if (FTemPrazo) {
    const auto restante =
        std::chrono::duration_cast<std::chrono::milliseconds>(FPrazo - Relogio::now()).count();
    Ajustar(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(restante, 1)));
  }

  // TLS.
  Ajustar(c, CURLOPT_SSLVERSION, VersaoTls(FPerfil, SSLType));
  Ajustar(c, CURLOPT_SSL_VERIFYPEER, VerificarServidor ? 1L : 0L);
  Ajustar(c, CURLOPT_SSL_VERIFYHOST, VerificarServidor ? 2L : 0L);
  if (!CaminhoCA.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(CaminhoCA, ec))
      Ajustar(c, CURLOPT_CAPATH, CaminhoCA.c_str());
    else
      Ajustar(c, CURLOPT_CAINFO, CaminhoCA.c_str());
  } else if (VerificarServidor && !PastaHasheadaDoSistema().empty()) {
    Ajustar(c, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    Ajustar(c, CURLOPT_CAPATH, PastaHasheadaDoSistema().c_str());
  }
  if (CertContext.Certificado != nullptr || UsaConfiancaAdicional()) {
    Ajustar(c, CURLOPT_SSL_CTX_FUNCTION, &AoCriarContextoTls);
    Ajustar(c, CURLOPT_SSL_CTX_DATA, &passe);
  }
}

void TZeltReqResp::ExecutarPasse(TPasseHttp& passe) {
  CURL* c = static_cast<CURL*>(FCurl);
  passe.Motor = this;
  passe.Curl = c;

  // Headers: this profile's, and none of the library's own extras.
  struct TLista {
    curl_slist* L = nullptr;
    ~TLista() { curl_slist_free_all(L); }
  } lista;
  std::vector<std::string> linhas = CabecalhosDaRequisicao();
  linhas.push_back("Accept:");
  linhas.push_back("Expect:");
  if (MimeType.empty()) linhas.push_back("Content-Type:");
  for (const std::string& l : linhas) {
    curl_slist* nova = curl_slist_append(lista.L, l.c_str());
    if (nova == nullptr) throw EZeltWinReqResp("Falha ajustando o Cabeçalho da Requisição. ");
    lista.L = nova;
  }

  try {
    AjustarPasse(passe, lista.L);
  } catch (const TAjusteRecusado& e) {
    InternalErrorCode = kErroInterno;
    FDetalhe = "curl_easy_setopt(" + NomeDaOpcao(e.Opcao) + "): " + curl_easy_strerror(e.Codigo);
    throw EZeltWinReqResp("Falha ajustando a Requisição. " + DescricaoUltimoErro());
  }
  if (FAbortado) {  // aborted before this pass began: nothing is sent
    InternalErrorCode = kErroCancelado;
    FDetalhe = "Conexão foi abortada";
    throw EZeltWinReqResp("Conexão foi abortada");
  }
  if (FTemPrazo && Relogio::now() >= FPrazo) {  // the redirects took the whole time
    InternalErrorCode = 12002;
    FDetalhe = DetalheDoPrazo();
    throw EZeltWinReqResp("Falha ao Receber Resposta. " + DescricaoUltimoErro());
  }

  const CURLcode rc = curl_easy_perform(c);
  // No status when the library has none to give: the failure below says what happened.
  HttpResultCode = static_cast<std::uint32_t>(Informacao<long>(c, CURLINFO_RESPONSE_CODE, 0));
  if (rc == CURLE_OK) {
    InternalErrorCode = 0;
    return;
  }

  // libcurl's result becomes the engine's code; its own text stays in the detail. Whether the
  // request began to go (the connection was made, or a kept one reused) tells a connection
  // that did not come in time from an answer that did not.
  const bool conectado = passe.Envios > 0;
  long verificacao = X509_V_OK;
  FDetalhe = "curl " + FormatarInteiro(rc) + ": " +
             (passe.Erro[0] != '\0' ? std::string(passe.Erro) : curl_easy_strerror(rc));
  const char* passo = conectado ? "Falha ao Receber Resposta. " : "Falha Enviando a Requisição. ";
  switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
      if (passe.Reenvio) {
        InternalErrorCode = 12030;
        FDetalhe = "a conexão foi encerrada antes da resposta; o pedido não foi reenviado";
        passo = "Falha ao Receber Resposta. ";
        break;
      }
      if (passe.TempoEsgotado) {
        InternalErrorCode = 12002;
        FDetalhe = passe.Cabecalhos.empty() && passe.Corpo.empty()
                       ? "o pedido foi enviado e nenhuma resposta chegou em " + TextoDoTempo(TimeOut)
                       : "a resposta parou por " + TextoDoTempo(TimeOut);
        break;
      }
      InternalErrorCode = kErroCancelado;
      FDetalhe = "Conexão foi abortada";
      throw EZeltWinReqResp("Conexão foi abortada");
    case CURLE_OPERATION_TIMEDOUT:
      InternalErrorCode = conectado ? 12002 : kErroTempoConexao;
      if (FTemPrazo && Relogio::now() + kFolgaDoPrazo >= FPrazo)
        FDetalhe = DetalheDoPrazo();
      else if (!conectado)
        // A connection never completed, or taken by a server that then stays silent (its TLS
        // never begins): either way the server left the request to connect unanswered. Without
        // a TimeOut of ours the library's own limit ended it: the time it took is said.
        FDetalhe = "o servidor não respondeu ao pedido de conexão em " +
                   TextoDoTempo(TimeOut > 0 ? TimeOut
                                            : static_cast<int>(Informacao<curl_off_t>(c, CURLINFO_TOTAL_TIME_T, 0) / 1000));
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      InternalErrorCode = kErroEsquema;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      InternalErrorCode = 12007;
      FDetalhe = rc == CURLE_COULDNT_RESOLVE_PROXY ? "o endereço do proxy não foi encontrado"
                                                  : "o endereço do servidor não foi encontrado (DNS)";
      break;
    case CURLE_COULDNT_CONNECT:
      InternalErrorCode = 12029;
      FDetalhe = MotivoDaConexao(Informacao<long>(c, CURLINFO_OS_ERRNO, 0));
      break;
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      InternalErrorCode = 12030;
      break;
    case CURLE_RECV_ERROR:
      InternalErrorCode = 12031;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      // Without the library's verdict the root is not blamed: the general code stands.
      verificacao = Informacao<long>(c, CURLINFO_SSL_VERIFYRESULT, X509_V_OK);
      InternalErrorCode = EhRaizNaoConfiavel(verificacao) ? 12045 : 12175;
      break;
    case CURLE_SSL_CACERT_BADFILE:
      InternalErrorCode = 12045;
      if (!passe.DetalheCertificado.empty()) FDetalhe = passe.DetalheCertificado;
      break;
    case CURLE_SSL_CERTPROBLEM:
      InternalErrorCode = passe.FalhaCertificado != 0 ? passe.FalhaCertificado : 12185;
      if (!passe.DetalheCertificado.empty()) FDetalhe = passe.DetalheCertificado;
      passo = "Falha ajustando certificado na Conexão. ";
      break;
    case CURLE_WRITE_ERROR:
      InternalErrorCode = kErroInterno;
      if (passe.Excedeu)
        FDetalhe = "resposta maior que " + FormatarInteiro(kRespostaMaxima) + " bytes";
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      InternalErrorCode = 12157;
      break;
    default:
      InternalErrorCode = kErroInterno;
      break;
  }
  AtribuirAoCertificadoDoCliente(verificacao);
  throw EZeltWinReqResp(std::string(passo) + DescricaoUltimoErro());
}

// A server refuses a client certificate past its date with an alert that the library reports
// as a failed check of the server (TLS 1.2, with no verdict on the server's certificate) or a
// broken connection (TLS 1.3). When the server's own certificate did not fail and ours is out
// of date (or the alert says so), the failure is the client's and is reported so.
void TZeltReqResp::AtribuirAoCertificadoDoCliente(long verificacaoDoServidor) {
  // A verdict on the server's certificate other than "passed" or "none given" blames the server.
  if (CertContext.Certificado == nullptr ||
      (verificacaoDoServidor != X509_V_OK && verificacaoDoServidor != X509_V_ERR_UNSPECIFIED))
    return;
  switch (InternalErrorCode) {
    case 12030: case 12031: case 12045: case 12157: case 12175: break;
    default: return;
  }
  const ASN1_TIME* fim = X509_get0_notAfter(CertContext.Certificado);
  const bool vencido = fim != nullptr && X509_cmp_current_time(fim) < 0;
  const bool alerta = FDetalhe.find("alert certificate expired") != std::string::npos;
  if (!vencido && !alerta) return;
  std::tm t{};
  const std::string data =
      fim != nullptr && ASN1_TIME_to_tm(fim, &t) == 1
          ? TDateTime::EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday).Format("dd/mm/yyyy")
          : std::string("?");
  InternalErrorCode = 12157;
  FDetalhe = (vencido ? "o certificado do cliente venceu em " + data + " e o servidor o recusou"
                      : "o servidor recusou o certificado do cliente como vencido (válido até " +
                            data + ")") +
             " (" + FDetalhe + ")";
}

bool TZeltReqResp::AjustarParaRedirecionamento() {
  const std::uint32_t s = HttpResultCode;
  if (s != 301 && s != 302 && s != 303 && s != 307) return false;
  if (FRedirecionamentos >= 10) return false;
  std::string destino = ValorCabecalho(HeaderResp, "Location");
  destino = Trim(destino.substr(0, destino.find(';')));
  if (destino.empty()) return false;  // nowhere to go: the status stands

  std::string url;
  if (ComecaCom(destino, "//")) {
    url = FProt + ":" + destino;  // same scheme: never from https down to http
  } else if (destino.find("://") != std::string::npos) {
    url = destino;
  } else if (ComecaCom(destino, "www.")) {
    url = FProt + "://" + destino;  // a host without a scheme keeps the current one
  } else if (ComecaCom(destino, "/")) {
    url = FProt + "://" + FHost;  // a path from the root: same origin
    const std::string prot = Minusculas(FProt);
    if (!((prot == "https" && FPort == "443") || (prot == "http" && FPort == "80")))
      url += ":" + FPort;
    url += destino;
  } else {
    url = FURL.substr(0, FURL.rfind('/') + 1) + destino;
  }

  // A cycle that began in HTTPS never leaves it: the document and the client's identity must
  // not go in clear text, nor anywhere but an HTTP server.
  const std::size_t fimEsquema = url.find("://");
  const std::string esquema = Minusculas(url.substr(0, fimEsquema == std::string::npos ? 0 : fimEsquema));
  if (esquema != "https" && !(FInicioHttp && esquema == "http")) {
    InternalErrorCode = FInicioHttp ? kErroEsquema : kErroSaidaDoHttps;
    FDetalhe = "redirecionamento para \"" + url.substr(0, 200) + "\" recusado: " +
               (FInicioHttp ? std::string("esquema não suportado")
                            : std::string("a troca começou em HTTPS e não sai dele"));
    throw EZeltWinReqResp("Falha ao Receber Resposta. " + DescricaoUltimoErro());
  }
  ++FRedirecionamentos;
  SetURL(url);

  const bool paraGet =
      (FMethod != "GET" && s == 303) || ((s == 301 || s == 302) && FMethod == "POST");
  if (paraGet) {
    SetMethod("GET");
    Data.clear();
    MimeType = "text/html";
  }
  // A kept method (307, or 301/302 of other than POST) goes again with its body and type.
  HeaderReq.clear();
  HeaderResp.clear();
  return true;
}

}  // namespace zelt
