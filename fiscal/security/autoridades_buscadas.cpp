// fiscal/security/autoridades_buscadas.cpp
#include "fiscal/security/autoridades_buscadas.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

std::string Minusculas(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

bool EhHttp(const std::string& url) { return Minusculas(url.substr(0, 7)) == "http://"; }

// The host of an address as libcurl reads it (the same reading the transfer uses); empty when
// the address does not parse.
std::string Host(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return {};
  std::string r = Minusculas(host);
  curl_free(host);
  return r;
}

struct TCorpo {
  std::string Bytes;
  std::size_t Maximo = 0;
  bool Excedeu = false;
};

size_t AoReceber(char* dados, size_t tamanho, size_t n, void* usuario) {
  auto* corpo = static_cast<TCorpo*>(usuario);
  const size_t bytes = tamanho * n;
  if (corpo->Bytes.size() + bytes > corpo->Maximo) {
    corpo->Excedeu = true;
    return 0;  // ends the transfer
  }
  corpo->Bytes.append(dados, bytes);
  return bytes;
}

std::string Hex(const unsigned char* p, unsigned n) {
  static const char* digitos = "0123456789abcdef";
  std::string r;
  for (unsigned i = 0; i < n; ++i) {
    r += digitos[p[i] >> 4];
    r += digitos[p[i] & 15];
  }
  return r;
}

void Acrescentar(std::vector<ossl::X509Ptr>& destino, STACK_OF(X509)* pilha) {
  for (int i = 0; pilha != nullptr && i < sk_X509_num(pilha); ++i) {
    X509* x = sk_X509_value(pilha, i);
    if (X509_up_ref(x) == 1) destino.emplace_back(x);
  }
}

void AcrescentarPkcs7(std::vector<ossl::X509Ptr>& destino, PKCS7* p7) {
  if (p7 == nullptr) return;
  if (PKCS7_type_is_signed(p7) && p7->d.sign != nullptr) Acrescentar(destino, p7->d.sign->cert);
  PKCS7_free(p7);
}

}  // namespace

std::vector<std::string> EnderecosDoEmissor(X509* cert) {
  std::vector<std::string> r;
  auto* aia = static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(cert, NID_info_access, nullptr, nullptr));
  for (int i = 0; aia != nullptr && i < sk_ACCESS_DESCRIPTION_num(aia); ++i) {
    const ACCESS_DESCRIPTION* d = sk_ACCESS_DESCRIPTION_value(aia, i);
    if (OBJ_obj2nid(d->method) != NID_ad_ca_issuers || d->location == nullptr ||
        d->location->type != GEN_URI)
      continue;
    const ASN1_IA5STRING* uri = d->location->d.uniformResourceIdentifier;
    std::string url(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                    static_cast<std::size_t>(ASN1_STRING_length(uri)));
    // An address with a control byte or a blank is no address the certificate could mean.
    const bool limpo = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
    if (limpo && EhHttp(url)) r.push_back(url);
  }
  AUTHORITY_INFO_ACCESS_free(aia);
  ERR_clear_error();
  return r;
}

TDownloadAutoridade BaixarAutoridade(const std::string& url, const TLimitesBusca& limites) {
  TDownloadAutoridade r;
  const std::string host = Host(url);
  if (!EhHttp(url) || host.empty()) {
    r.Erro = "endereço não suportado";
    return r;
  }
  static std::once_flag iniciado;
  static CURLcode inicio = CURLE_OK;
  std::call_once(iniciado, [] { inicio = curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(inicio == CURLE_OK ? curl_easy_init() : nullptr,
                                                        &curl_easy_cleanup);
  if (!c) {
    r.Erro = "falha interna";
    return r;
  }
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limites.TempoLimiteMs);
  std::string atual = url;
  for (int passo = 0; passo <= 3; ++passo) {
    const auto restante =
        std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count();
    if (restante <= 0) {
      r.Erro = "tempo esgotado (" + FormatarInteiro(limites.TempoLimiteMs) + " ms)";
      return r;
    }
    TCorpo corpo;
    corpo.Maximo = limites.TamanhoMaximo;
    char erro[CURL_ERROR_SIZE] = {};
    CURL* h = c.get();
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, atual.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(restante));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(restante));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limites.TamanhoMaximo));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AoReceber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "ZeltNFe");
    const CURLcode rc = curl_easy_perform(h);
    if (corpo.Excedeu || rc == CURLE_FILESIZE_EXCEEDED) {
      r.Erro = "resposta maior que " + FormatarInteiro(static_cast<std::int64_t>(limites.TamanhoMaximo)) + " bytes";
      return r;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      r.Erro = "tempo esgotado (" + FormatarInteiro(limites.TempoLimiteMs) + " ms)";
      return r;
    }
    if (rc == CURLE_COULDNT_RESOLVE_HOST) {
      r.Erro = "servidor não encontrado";
      return r;
    }
    if (rc == CURLE_COULDNT_CONNECT) {
      r.Erro = "servidor inacessível";
      return r;
    }
    if (rc != CURLE_OK) {
      r.Erro = erro[0] != '\0' ? std::string(erro) : std::string(curl_easy_strerror(rc));
      return r;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200) {
      r.Conteudo = std::move(corpo.Bytes);
      return r;
    }
    char* destino = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino);
    if (status < 300 || status >= 400 || destino == nullptr) {
      r.Erro = "HTTP " + FormatarInteiro(static_cast<std::int64_t>(status));
      return r;
    }
    // Only an address the certificate names is fetched: another host is another address.
    const std::string proximo = destino;
    if (!EhHttp(proximo) || Host(proximo) != host) {
      r.Erro = "redirecionamento para outro endereço recusado (" + proximo + ")";
      return r;
    }
    atual = proximo;
  }
  r.Erro = "redirecionamentos demais";
  return r;
}

std::vector<ossl::X509Ptr> LerCertificadosBaixados(std::string_view conteudo) {
  std::vector<ossl::X509Ptr> r;
  if (conteudo.empty() || conteudo.size() > static_cast<std::size_t>(INT32_MAX)) return r;
  const int tamanho = static_cast<int>(conteudo.size());
  if (conteudo.find("-----BEGIN") != std::string_view::npos) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(conteudo.data(), tamanho), &BIO_free);
    // Each PEM block by its own label: certificates and PKCS#7 bundles may come together.
    char* nome = nullptr;
    char* cabecalho = nullptr;
    unsigned char* dados = nullptr;
    long n = 0;
    while (bio && PEM_read_bio(bio.get(), &nome, &cabecalho, &dados, &n) == 1) {
      const std::string rotulo = nome;
      const unsigned char* p = dados;
      if (rotulo == "CERTIFICATE" || rotulo == "X509 CERTIFICATE") {
        if (X509* x = d2i_X509(nullptr, &p, n)) r.emplace_back(x);
      } else if (rotulo == "PKCS7" || rotulo == "CERTIFICATE CHAIN") {
        AcrescentarPkcs7(r, d2i_PKCS7(nullptr, &p, n));
      }
      OPENSSL_free(nome);
      OPENSSL_free(cabecalho);
      OPENSSL_free(dados);
      nome = cabecalho = nullptr;
      dados = nullptr;
    }
  } else {
    const auto* p = reinterpret_cast<const unsigned char*>(conteudo.data());
    if (X509* x = d2i_X509(nullptr, &p, tamanho)) {
      r.emplace_back(x);
    } else {
      p = reinterpret_cast<const unsigned char*>(conteudo.data());
      AcrescentarPkcs7(r, d2i_PKCS7(nullptr, &p, tamanho));
    }
  }
  ERR_clear_error();
  return r;
}

std::vector<ossl::X509Ptr> TPastaAutoridades::Certificados() const {
  std::vector<ossl::X509Ptr> r;
  if (FPasta.empty()) return r;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FPasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    if (it->path().extension() != ".pem" || !it->is_regular_file(ec)) continue;
    try {
      const std::string texto = LerArquivo(it->path(), 64 * 1024);
      if (texto.size() > 64 * 1024) continue;
      for (ossl::X509Ptr& x : LerCertificadosBaixados(texto)) r.push_back(std::move(x));
    } catch (const std::exception&) {
      // one unreadable file is no reason to lose the others
    }
  }
  return r;
}

bool TPastaAutoridades::Guardar(X509* cert) const {
  if (FPasta.empty() || cert == nullptr) return false;
  // Owner-only whatever the umask or the shop's group setting: the folder decides which chains
  // are built, so no one else may put files in it.
  if (::mkdir(FPasta.c_str(), 0700) != 0 && errno != EEXIST) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(FPasta, ec)) return false;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (X509_digest(cert, EVP_sha256(), md, &n) != 1) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return false;
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(bio.get(), &dados);
  try {
    GravarArquivo(std::filesystem::path(FPasta) / (Hex(md, n) + ".pem"),
                  std::string_view(dados, static_cast<std::size_t>(tamanho)), true);
  } catch (const std::exception&) {
    ERR_clear_error();
    return false;
  }
  ERR_clear_error();
  return true;
}

}  // namespace zelt
