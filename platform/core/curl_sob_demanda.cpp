// platform/core/curl_sob_demanda.cpp
// The libcurl calls of the programs, made through libcurl.so.4 loaded on the first call instead
// of at the program's start. libcurl pulls in some twenty libraries (Kerberos, LDAP, SSH, RTMP
// and their TLS stack); mapping and relocating them was a large share of the CPU time of a run
// that sends nothing (a sale refused before it is issued, the settings window). Each function
// here has libcurl's own name and signature, so the callers use the ordinary libcurl API.
//
// When the library cannot be loaded, every call fails as libcurl reports a failure of its own
// (no handle, CURLE_FAILED_INIT, CURLUE_OUT_OF_MEMORY) and curl_easy_strerror names the cause.
// A process that has libcurl linked in already (a test) gets that same copy from dlopen.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename the functions defined here
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

struct TCurl {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
#if LIBCURL_VERSION_NUM >= 0x074900
  decltype(&::curl_easy_option_by_id) easy_option_by_id = nullptr;
#endif
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_version_info) version_info = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_mime_init) mime_init = nullptr;
  decltype(&::curl_mime_free) mime_free = nullptr;
  decltype(&::curl_mime_addpart) mime_addpart = nullptr;
  decltype(&::curl_mime_data) mime_data = nullptr;
  decltype(&::curl_mime_type) mime_type = nullptr;
  decltype(&::curl_mime_encoder) mime_encoder = nullptr;
  decltype(&::curl_mime_filename) mime_filename = nullptr;
  decltype(&::curl_mime_filedata) mime_filedata = nullptr;
  decltype(&::curl_mime_headers) mime_headers = nullptr;
  decltype(&::curl_mime_subparts) mime_subparts = nullptr;
  std::string Falha;  // "" when every function was found
};

template <class F>
void Ligar(void* biblioteca, const char* nome, F& funcao, std::string& falha) {
  funcao = reinterpret_cast<F>(::dlsym(biblioteca, nome));
  if (funcao == nullptr && falha.empty()) falha = std::string("libcurl.so.4 sem a função ") + nome;
}

const TCurl& Curl() {
  static TCurl c;
  static std::once_flag uma;
  std::call_once(uma, [] {
    void* b = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (b == nullptr) {
      const char* e = ::dlerror();
      c.Falha = "libcurl não carregada: " + std::string(e != nullptr ? e : "libcurl.so.4");
      return;
    }
    std::string& f = c.Falha;
    Ligar(b, "curl_global_init", c.global_init, f);
    Ligar(b, "curl_easy_init", c.easy_init, f);
    Ligar(b, "curl_easy_cleanup", c.easy_cleanup, f);
    Ligar(b, "curl_easy_reset", c.easy_reset, f);
    Ligar(b, "curl_easy_perform", c.easy_perform, f);
    Ligar(b, "curl_easy_setopt", c.easy_setopt, f);
    Ligar(b, "curl_easy_getinfo", c.easy_getinfo, f);
    Ligar(b, "curl_easy_strerror", c.easy_strerror, f);
#if LIBCURL_VERSION_NUM >= 0x074900
    Ligar(b, "curl_easy_option_by_id", c.easy_option_by_id, f);
#endif
    Ligar(b, "curl_free", c.free, f);
    Ligar(b, "curl_slist_append", c.slist_append, f);
    Ligar(b, "curl_slist_free_all", c.slist_free_all, f);
    Ligar(b, "curl_version_info", c.version_info, f);
    Ligar(b, "curl_url", c.url, f);
    Ligar(b, "curl_url_cleanup", c.url_cleanup, f);
    Ligar(b, "curl_url_get", c.url_get, f);
    Ligar(b, "curl_url_set", c.url_set, f);
    Ligar(b, "curl_mime_init", c.mime_init, f);
    Ligar(b, "curl_mime_free", c.mime_free, f);
    Ligar(b, "curl_mime_addpart", c.mime_addpart, f);
    Ligar(b, "curl_mime_data", c.mime_data, f);
    Ligar(b, "curl_mime_type", c.mime_type, f);
    Ligar(b, "curl_mime_encoder", c.mime_encoder, f);
    Ligar(b, "curl_mime_filename", c.mime_filename, f);
    Ligar(b, "curl_mime_filedata", c.mime_filedata, f);
    Ligar(b, "curl_mime_headers", c.mime_headers, f);
    Ligar(b, "curl_mime_subparts", c.mime_subparts, f);
  });
  return c;
}

// The library's function when the library loaded whole; null otherwise.
template <class F>
F Funcao(F TCurl::*membro) {
  const TCurl& c = Curl();
  return c.Falha.empty() ? c.*membro : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  auto f = Funcao(&TCurl::global_init);
  return f != nullptr ? f(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  auto f = Funcao(&TCurl::easy_init);
  return f != nullptr ? f() : nullptr;
}

void curl_easy_cleanup(CURL* h) {
  if (auto f = Funcao(&TCurl::easy_cleanup)) f(h);
}

void curl_easy_reset(CURL* h) {
  if (auto f = Funcao(&TCurl::easy_reset)) f(h);
}

CURLcode curl_easy_perform(CURL* h) {
  auto f = Funcao(&TCurl::easy_perform);
  return f != nullptr ? f(h) : CURLE_FAILED_INIT;
}

// One value follows the option; its type is told by the option's range, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* h, CURLoption opcao, ...) {
  auto f = Funcao(&TCurl::easy_setopt);
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list a;
  va_start(a, opcao);
  CURLcode r;
  if (opcao < CURLOPTTYPE_OBJECTPOINT) {
    r = f(h, opcao, va_arg(a, long));
  } else if (opcao < CURLOPTTYPE_FUNCTIONPOINT) {
    r = f(h, opcao, va_arg(a, void*));
  } else if (opcao < CURLOPTTYPE_OFF_T) {
    r = f(h, opcao, va_arg(a, void (*)()));
  } else if (opcao < CURLOPTTYPE_BLOB) {
    r = f(h, opcao, va_arg(a, curl_off_t));
  } else {
    r = f(h, opcao, va_arg(a, void*));
  }
  va_end(a);
  return r;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  auto f = Funcao(&TCurl::easy_getinfo);
  if (f == nullptr) return CURLE_FAILED_INIT;
  va_list a;
  va_start(a, info);
  const CURLcode r = f(h, info, va_arg(a, void*));
  va_end(a);
  return r;
}

const char* curl_easy_strerror(CURLcode codigo) {
  if (auto f = Funcao(&TCurl::easy_strerror)) return f(codigo);
  return Curl().Falha.c_str();
}

#if LIBCURL_VERSION_NUM >= 0x074900
const struct curl_easyoption* curl_easy_option_by_id(CURLoption id) {
  auto f = Funcao(&TCurl::easy_option_by_id);
  return f != nullptr ? f(id) : nullptr;
}
#endif

void curl_free(void* p) {
  if (auto f = Funcao(&TCurl::free)) f(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* lista, const char* texto) {
  auto f = Funcao(&TCurl::slist_append);
  return f != nullptr ? f(lista, texto) : nullptr;
}

void curl_slist_free_all(struct curl_slist* lista) {
  if (auto f = Funcao(&TCurl::slist_free_all)) f(lista);
}

curl_version_info_data* curl_version_info(CURLversion versao) {
  auto f = Funcao(&TCurl::version_info);
  return f != nullptr ? f(versao) : nullptr;
}

CURLU* curl_url(void) {
  auto f = Funcao(&TCurl::url);
  return f != nullptr ? f() : nullptr;
}

void curl_url_cleanup(CURLU* u) {
  if (auto f = Funcao(&TCurl::url_cleanup)) f(u);
}

// The handle is const from libcurl 8.0 on.
#if LIBCURL_VERSION_NUM >= 0x080000
CURLUcode curl_url_get(const CURLU* u, CURLUPart parte, char** valor, unsigned int flags) {
  auto f = Funcao(&TCurl::url_get);
  return f != nullptr ? f(u, parte, valor, flags) : CURLUE_OUT_OF_MEMORY;
}
#else
CURLUcode curl_url_get(CURLU* u, CURLUPart parte, char** valor, unsigned int flags) {
  auto f = Funcao(&TCurl::url_get);
  return f != nullptr ? f(u, parte, valor, flags) : CURLUE_OUT_OF_MEMORY;
}
#endif

CURLUcode curl_url_set(CURLU* u, CURLUPart parte, const char* valor, unsigned int flags) {
  auto f = Funcao(&TCurl::url_set);
  return f != nullptr ? f(u, parte, valor, flags) : CURLUE_OUT_OF_MEMORY;
}

curl_mime* curl_mime_init(CURL* h) {
  auto f = Funcao(&TCurl::mime_init);
  return f != nullptr ? f(h) : nullptr;
}

void curl_mime_free(curl_mime* m) {
  if (auto f = Funcao(&TCurl::mime_free)) f(m);
}

curl_mimepart* curl_mime_addpart(curl_mime* m) {
  auto f = Funcao(&TCurl::mime_addpart);
  return f != nullptr ? f(m) : nullptr;
}

CURLcode curl_mime_data(curl_mimepart* p, const char* dados, size_t tamanho) {
  auto f = Funcao(&TCurl::mime_data);
  return f != nullptr ? f(p, dados, tamanho) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* p, const char* tipo) {
  auto f = Funcao(&TCurl::mime_type);
  return f != nullptr ? f(p, tipo) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_encoder(curl_mimepart* p, const char* codificacao) {
  auto f = Funcao(&TCurl::mime_encoder);
  return f != nullptr ? f(p, codificacao) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filename(curl_mimepart* p, const char* nome) {
  auto f = Funcao(&TCurl::mime_filename);
  return f != nullptr ? f(p, nome) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_filedata(curl_mimepart* p, const char* arquivo) {
  auto f = Funcao(&TCurl::mime_filedata);
  return f != nullptr ? f(p, arquivo) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_headers(curl_mimepart* p, struct curl_slist* cabecalhos, int posse) {
  auto f = Funcao(&TCurl::mime_headers);
  return f != nullptr ? f(p, cabecalhos, posse) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_subparts(curl_mimepart* p, curl_mime* partes) {
  auto f = Funcao(&TCurl::mime_subparts);
  return f != nullptr ? f(p, partes) : CURLE_FAILED_INIT;
}

}  // extern "C"
