// fiscal/security/autoridades_buscadas.cpp
#include "fiscal/security/autoridades_buscadas.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

std::string Minusculas(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

bool EhHttp(const std::string& url) { return Minusculas(url.substr(0, 7)) == "http://"; }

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

// A file of the folder read whole, when it is a plain file of this user of at most maximo
// bytes; nullopt otherwise. Whoever can put a FIFO, a folder or a link where a file is expected
// must not make a verdict wait or read through to a file of someone else's: the open neither
// blocks nor follows a link, and what was opened is judged, not the name.
std::optional<std::string> LerArquivoDaPasta(const std::filesystem::path& arquivo,
                                             std::size_t maximo) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<int, void (*)(int*)> fechar(new int(fd), [](int* f) {
    (void)::close(*f);  // read-only: nothing a failed close could lose
    delete f;
  });
  struct stat aberto {};
  if (::fstat(fd, &aberto) != 0 || !S_ISREG(aberto.st_mode) || aberto.st_uid != ::geteuid() ||
      aberto.st_size < 0 || static_cast<std::uintmax_t>(aberto.st_size) > maximo)
    return std::nullopt;
  std::string texto;
  char bloco[8192];
  for (;;) {
    const ssize_t n = ::read(fd, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    texto.append(bloco, static_cast<std::size_t>(n));
    if (texto.size() > maximo) return std::nullopt;  // grew after the fstat
  }
  return texto;
}

void AcrescentarPkcs7(std::vector<ossl::X509Ptr>& destino, PKCS7* p7) {
  if (p7 == nullptr) return;
  if (PKCS7_type_is_signed(p7) && p7->d.sign != nullptr) Acrescentar(destino, p7->d.sign->cert);
  PKCS7_free(p7);
}

}  // namespace

TLimitesBusca ParteDoPrazo(const TLimitesBusca& limites, std::size_t restantes) {
  TLimitesBusca r = limites;
  const auto agora = std::chrono::steady_clock::now();
  if (restantes <= 1 || limites.Fim <= agora) return r;
  const auto resto = limites.Fim - agora;
  const auto parte = std::max<std::chrono::steady_clock::duration>(resto / restantes, kParteMinima);
  r.Fim = std::min(limites.Fim, agora + parte);
  return r;
}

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

namespace {

// The IPv4 address (host order) as the reason it is refused, or empty.
std::string MotivoIpv4(std::uint32_t a, bool permitirLoopback) {
  const auto em = [a](std::uint32_t rede, int bits) {
    return bits == 0 || (a >> (32 - bits)) == (rede >> (32 - bits));
  };
  if (em(0x7F000000u, 8)) return permitirLoopback ? "" : "loopback";
  if (em(0x00000000u, 8)) return "não especificado";
  if (em(0x0A000000u, 8) || em(0xAC100000u, 12) || em(0xC0A80000u, 16)) return "rede privada";
  if (em(0x64400000u, 10)) return "rede compartilhada do provedor";
  if (em(0xA9FE0000u, 16)) return "link-local";
  if (em(0xE0000000u, 4)) return "multicast";
  if (em(0xF0000000u, 4) || em(0xC0000000u, 24) || em(0xC6120000u, 15)) return "reservado";
  return {};
}

std::uint32_t Ipv4De(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::string MotivoEnderecoIpRecusado(const std::string& ip, bool permitirLoopback) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return MotivoIpv4(ntohl(v4.s_addr), permitirLoopback);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, ip.c_str(), &v6) != 1) return "endereço ilegível";
  const unsigned char* b = v6.s6_addr;
  const auto zeros = [b](int de, int ate) { return std::all_of(b + de, b + ate, [](unsigned char c) { return c == 0; }); };
  if (zeros(0, 15) && b[15] == 1) return permitirLoopback ? "" : "loopback";
  if (zeros(0, 16)) return "não especificado";
  // IPv6 forms that carry an IPv4 address reach that address: mapped, compatible, NAT64, 6to4.
  if (zeros(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return MotivoIpv4(Ipv4De(b + 12), permitirLoopback);
  // IPv4-translated (::ffff:0:a.b.c.d): the stateless translators route it to the IPv4 address.
  if (zeros(0, 8) && b[8] == 0xFF && b[9] == 0xFF && zeros(10, 12))
    return MotivoIpv4(Ipv4De(b + 12), permitirLoopback);
  if (zeros(0, 12)) return MotivoIpv4(Ipv4De(b + 12), permitirLoopback);
  static const unsigned char kNat64[12] = {0x00, 0x64, 0xFF, 0x9B};
  if (std::equal(b, b + 12, kNat64)) return MotivoIpv4(Ipv4De(b + 12), permitirLoopback);
  // The local-use NAT64 prefix (64:ff9b:1::/48) puts the IPv4 address where its operator chose,
  // and Teredo (2001::/32) carries a server's and, obscured, a client's IPv4 address: neither
  // can be judged by the address it reaches, and no repository lives there. 100::/64 is
  // discarded by design.
  static const unsigned char kNat64Local[6] = {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01};
  if (std::equal(b, b + 6, kNat64Local)) return "tradução NAT64 de uso local";
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x00) return "túnel Teredo";
  static const unsigned char kDescarte[8] = {0x01, 0x00};
  if (std::equal(b, b + 8, kDescarte)) return "descarte";
  if (b[0] == 0x20 && b[1] == 0x02) return MotivoIpv4(Ipv4De(b + 2), permitirLoopback);
  if ((b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)) return "rede privada";
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return "link-local";
  if (b[0] == 0xFF) return "multicast";
  return {};
}

namespace {

std::string TempoEsgotado(const TLimitesBusca& limites) {
  return "tempo esgotado (" + FormatarInteiro(limites.TempoLimiteMs) + " ms)";
}

std::chrono::milliseconds Restante(const TLimitesBusca& limites) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(limites.Fim - std::chrono::steady_clock::now());
}

// The parts of an address a fetch needs, read as libcurl reads it (the same reading the
// transfer uses), or why the address is none to fetch from.
struct TEndereco {
  std::string Host;  // lower case; an IPv6 literal without its brackets
  bool Literal = false;
  long Porta = 80;
  std::string Recusa;  // not empty: refused, nothing is sent
};

bool TemParte(CURLU* u, CURLUPart parte) {
  char* valor = nullptr;
  const CURLUcode rc = curl_url_get(u, parte, &valor, 0);
  curl_free(valor);
  return rc == CURLUE_OK;
}

TEndereco LerEndereco(const std::string& url) {
  TEndereco r;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  char* host = nullptr;
  char* porta = nullptr;
  if (!EhHttp(url) || !u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr || *host == '\0') {
    curl_free(host);
    r.Recusa = "endereço não suportado";
    return r;
  }
  r.Host = Minusculas(host);
  curl_free(host);
  // The check and the connection must name one host. libcurl turns an international name into
  // another (fullwidth "１２７.０.０.１" into 127.0.0.1, "ｌｏｃａｌｈｏｓｔ" into localhost) after
  // the check resolved the name as written; the repositories of ICP-Brasil have plain ASCII
  // names, so any other is refused before it is resolved, its ACE form ("xn--") as well.
  const bool ascii =
      std::all_of(r.Host.begin(), r.Host.end(), [](unsigned char c) { return c < 0x80; });
  if (!ascii) {
    r.Recusa = "endereço recusado (nome de servidor com caracteres fora do ASCII)";
    return r;
  }
  if (r.Host.rfind("xn--", 0) == 0 || r.Host.find(".xn--") != std::string::npos) {
    r.Recusa = "endereço recusado (nome de servidor internacional)";
    return r;
  }
  if (r.Host.size() > 2 && r.Host.front() == '[' && r.Host.back() == ']') r.Host = r.Host.substr(1, r.Host.size() - 2);
  if (curl_url_get(u.get(), CURLUPART_PORT, &porta, CURLU_DEFAULT_PORT) == CURLUE_OK && porta != nullptr)
    r.Porta = std::strtol(porta, nullptr, 10);
  curl_free(porta);
  unsigned char ip[sizeof(in6_addr)];
  r.Literal = ::inet_pton(AF_INET, r.Host.c_str(), ip) == 1 || ::inet_pton(AF_INET6, r.Host.c_str(), ip) == 1;
  // A repository publishes files: credentials or a query make the address a request to
  // something else (a router's page, an application), whatever the certificate calls it.
  if (TemParte(u.get(), CURLUPART_USER) || TemParte(u.get(), CURLUPART_PASSWORD) ||
      TemParte(u.get(), CURLUPART_OPTIONS))
    r.Recusa = "endereço recusado (usuário e senha no endereço)";
  else if (TemParte(u.get(), CURLUPART_QUERY))
    r.Recusa = "endereço recusado (consulta no endereço)";
  return r;
}

// The resolution of a host name, shared by the waiting fetch and the thread that asks the
// system's resolver; the thread keeps it alive when the fetch stopped waiting.
struct TResolucao {
  std::mutex Trava;
  std::condition_variable Pronta;
  bool Terminou = false;
  int Codigo = 0;
  std::vector<std::string> Enderecos;
};

void Resolver(const std::shared_ptr<TResolucao>& estado, const std::string& host) {
  addrinfo dicas{};
  dicas.ai_family = AF_UNSPEC;
  dicas.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  const int codigo = ::getaddrinfo(host.c_str(), nullptr, &dicas, &lista);
  std::vector<std::string> enderecos;
  for (const addrinfo* a = lista; codigo == 0 && a != nullptr; a = a->ai_next) {
    char texto[INET6_ADDRSTRLEN] = {};
    const void* bruto = a->ai_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                        : a->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
                            : nullptr;
    if (bruto != nullptr && ::inet_ntop(a->ai_family, bruto, texto, sizeof texto) != nullptr &&
        std::find(enderecos.begin(), enderecos.end(), texto) == enderecos.end())
      enderecos.emplace_back(texto);
  }
  if (lista != nullptr) ::freeaddrinfo(lista);
  std::lock_guard<std::mutex> trava(estado->Trava);
  estado->Codigo = codigo;
  estado->Enderecos = std::move(enderecos);
  estado->Terminou = true;
  estado->Pronta.notify_all();
}

// The addresses of the host, asked of the system's resolver on a thread of its own and waited
// for until the deadline only: a resolver that does not answer (the network up, its DNS
// silent) is left to end by itself. Erro empty: enderecos holds at least one.
std::string Resolucao(const TEndereco& e, const TLimitesBusca& limites, std::vector<std::string>& enderecos) {
  if (e.Literal) {
    enderecos = {e.Host};
    return {};
  }
  auto estado = std::make_shared<TResolucao>();
  try {
    std::thread(Resolver, estado, e.Host).detach();
  } catch (const std::system_error&) {
    return "falha interna (resolução de nomes)";
  }
  std::unique_lock<std::mutex> trava(estado->Trava);
  if (!estado->Pronta.wait_until(trava, limites.Fim, [&] { return estado->Terminou; })) return TempoEsgotado(limites);
  if (estado->Codigo != 0 || estado->Enderecos.empty()) return "servidor não encontrado";
  enderecos = estado->Enderecos;
  return {};
}

// One request of the address, sent to the IP address checked and to no other; the status and
// the redirect's target come back.
struct TResposta {
  CURLcode Codigo = CURLE_OK;
  long Status = 0;
  std::string Destino;
  TCorpo Corpo;
};

TResposta Pedir(const std::string& url, const TEndereco& e, const std::string& ip, std::chrono::milliseconds restante,
                std::size_t maximo) {
  TResposta r;
  r.Corpo.Maximo = maximo;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  if (!c) {
    r.Codigo = CURLE_FAILED_INIT;
    return r;
  }
  // The name is answered from this list: libcurl neither resolves it again nor waits on a
  // resolver of its own. And whatever host libcurl makes of the address, it connects to the
  // address checked, on the port checked: an entry for every host and port.
  const std::string ipUrl = ip.find(':') != std::string::npos ? "[" + ip + "]" : ip;
  const std::string porta = std::to_string(e.Porta);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolvidos(
      e.Literal ? nullptr
                : curl_slist_append(nullptr, (e.Host + ":" + porta + ":" + ipUrl).c_str()),
      &curl_slist_free_all);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> conectarA(
      curl_slist_append(nullptr, ("::" + ipUrl + ":" + porta).c_str()), &curl_slist_free_all);
  if (!conectarA || (!e.Literal && !resolvidos)) {
    r.Codigo = CURLE_OUT_OF_MEMORY;
    return r;
  }
  CURL* h = c.get();
  const long ms = std::max<long>(1, static_cast<long>(restante.count()));
  const CURLcode configurado = [&] {
    CURLcode rc = CURLE_OK;
    const auto definir = [&rc](CURLcode x) {
      if (rc == CURLE_OK) rc = x;
    };
    definir(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    definir(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http"));
    definir(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    definir(curl_easy_setopt(h, CURLOPT_PROXY, ""));
    definir(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    if (resolvidos) definir(curl_easy_setopt(h, CURLOPT_RESOLVE, resolvidos.get()));
    definir(curl_easy_setopt(h, CURLOPT_CONNECT_TO, conectarA.get()));
    definir(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms));
    definir(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ms));
    definir(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximo)));
    definir(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AoReceber));
    definir(curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.Corpo));
    definir(curl_easy_setopt(h, CURLOPT_USERAGENT, "ZeltNFe"));
    return rc;
  }();
  r.Codigo = configurado != CURLE_OK ? configurado : curl_easy_perform(h);
  if (r.Codigo != CURLE_OK) return r;
  (void)curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.Status);  // 0 stays when it cannot be read
  char* destino = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino != nullptr) r.Destino = destino;
  return r;
}

}  // namespace

namespace {

// A failure of libcurl in the shop's words, with its code for support (the code's meaning never
// changes between libcurl versions; its English text may).
std::string FalhaDaBiblioteca(CURLcode codigo) {
  const char* frase = "falha de comunicação";
  switch (codigo) {
    case CURLE_UNSUPPORTED_PROTOCOL: frase = "resposta fora do protocolo HTTP"; break;
    case CURLE_URL_MALFORMAT: frase = "endereço mal formado"; break;
    case CURLE_WEIRD_SERVER_REPLY: frase = "resposta inválida do servidor"; break;
    case CURLE_PARTIAL_FILE: frase = "resposta incompleta"; break;
    case CURLE_GOT_NOTHING: frase = "o servidor fechou a conexão sem responder"; break;
    case CURLE_SEND_ERROR: frase = "falha ao enviar o pedido"; break;
    case CURLE_RECV_ERROR: frase = "falha ao receber a resposta"; break;
    case CURLE_BAD_CONTENT_ENCODING: frase = "codificação da resposta não suportada"; break;
    case CURLE_OUT_OF_MEMORY: frase = "memória insuficiente"; break;
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION: frase = "falha interna"; break;
    default: break;
  }
  return std::string(frase) + " (código curl " +
         FormatarInteiro(static_cast<std::int64_t>(codigo)) + ")";
}

}  // namespace

TDownloadAutoridade BaixarAutoridade(const std::string& url, const TLimitesBusca& limites) {
  TDownloadAutoridade r;
  int passo = 0;
  // What the certificate itself names is judged as its own; where a repository redirects is
  // the repository's doing, a failure to fetch like any other.
  const auto recusar = [&r, &passo](std::string motivo) {
    r.Erro = std::move(motivo);
    r.Recusado = passo == 0;
    return r;
  };
  const TEndereco primeiro = LerEndereco(url);
  if (!primeiro.Recusa.empty()) return recusar(primeiro.Recusa);
  static std::once_flag iniciado;
  static CURLcode inicio = CURLE_OK;
  std::call_once(iniciado, [] { inicio = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (inicio != CURLE_OK) {
    r.Erro = "falha interna";
    return r;
  }
  std::string atual = url;
  TEndereco e = primeiro;
  for (; passo <= 3; ++passo) {
    if (Restante(limites).count() <= 0) {
      r.Erro = TempoEsgotado(limites);
      return r;
    }
    std::vector<std::string> ips;
    r.Erro = Resolucao(e, limites, ips);
    if (!r.Erro.empty()) return r;
    // Every address of the name must be public: a name that also leads into the shop's own
    // network is refused, not tried elsewhere.
    for (const std::string& ip : ips) {
      const std::string motivo = MotivoEnderecoIpRecusado(ip, limites.PermitirLoopback);
      if (!motivo.empty()) return recusar("endereço recusado (" + ip + ": " + motivo + ")");
    }
    const std::chrono::milliseconds restante = Restante(limites);
    if (restante.count() <= 0) {
      r.Erro = TempoEsgotado(limites);
      return r;
    }
    TResposta resposta = Pedir(atual, e, ips.front(), restante, limites.TamanhoMaximo);
    if (resposta.Corpo.Excedeu || resposta.Codigo == CURLE_FILESIZE_EXCEEDED) {
      r.Erro = "resposta maior que " + FormatarInteiro(static_cast<std::int64_t>(limites.TamanhoMaximo)) + " bytes";
      return r;
    }
    switch (resposta.Codigo) {
      case CURLE_OK: break;
      case CURLE_OPERATION_TIMEDOUT: r.Erro = TempoEsgotado(limites); return r;
      case CURLE_COULDNT_RESOLVE_HOST: r.Erro = "servidor não encontrado"; return r;
      case CURLE_COULDNT_CONNECT: r.Erro = "servidor inacessível"; return r;
      case CURLE_FAILED_INIT: r.Erro = "falha interna"; return r;
      default: r.Erro = FalhaDaBiblioteca(resposta.Codigo); return r;
    }
    if (resposta.Status == 200) {
      r.Conteudo = std::move(resposta.Corpo.Bytes);
      return r;
    }
    if (resposta.Status < 300 || resposta.Status >= 400 || resposta.Destino.empty()) {
      r.Erro = "HTTP " + FormatarInteiro(static_cast<std::int64_t>(resposta.Status));
      return r;
    }
    // Only an address the certificate names is fetched: another host is another address.
    const TEndereco proximo = LerEndereco(resposta.Destino);
    if (!proximo.Recusa.empty() || proximo.Host != primeiro.Host) {
      // The target is the server's text: the verdict line and the notes get it cut and cleaned.
      r.Erro = "redirecionamento para outro endereço recusado (" +
               CitarTextoDeFora(resposta.Destino) + ")";
      return r;
    }
    atual = resposta.Destino;
    e = proximo;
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
    if (it->path().extension() != ".pem") continue;
    // One unreadable file is no reason to lose the others.
    if (const std::optional<std::string> texto = LerArquivoDaPasta(it->path(), 64 * 1024))
      for (ossl::X509Ptr& x : LerCertificadosBaixados(*texto)) r.push_back(std::move(x));
  }
  return r;
}

bool TPastaAutoridades::CriarPasta() const {
  // Owner-only whatever the umask or the shop's group setting: the folder decides which chains
  // are built and which addresses are tried, so no one else may put files in it.
  if (FPasta.empty() || (::mkdir(FPasta.c_str(), 0700) != 0 && errno != EEXIST)) return false;
  std::error_code ec;
  return std::filesystem::is_directory(FPasta, ec);
}

bool TPastaAutoridades::Guardar(X509* cert) const {
  if (cert == nullptr || !CriarPasta()) return false;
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

namespace {

// The notes of failed addresses, one line each: the time (seconds since 1970), the address and
// the reason, separated by tabs. A line that does not read is left out.
struct TNotaFalha {
  long long Quando = 0;
  std::string Endereco;
  std::string Erro;
};

constexpr std::size_t kMaximoNotas = 200;
// Each note and the whole file stay well within what LerNotas reads (kLimiteLeitura): one long
// note must never make the file unreadable and so wipe every other. An address longer than
// kMaximoEndereco is not noted (it is compared whole, so it cannot be cut); a reason is cut to
// kMaximoMotivo characters; the oldest notes go first when the file would pass kMaximoArquivo.
constexpr std::size_t kLimiteLeitura = 64 * 1024;
constexpr std::size_t kMaximoEndereco = 2048;
constexpr std::size_t kMaximoMotivo = 400;
constexpr std::size_t kMaximoArquivo = 48 * 1024;

std::vector<TNotaFalha> LerNotas(const std::filesystem::path& arquivo) {
  std::vector<TNotaFalha> r;
  // None yet, unreadable or no plain file of this user: every address is tried.
  const std::optional<std::string> lido = LerArquivoDaPasta(arquivo, kLimiteLeitura);
  if (!lido) return r;
  const std::string& texto = *lido;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    const std::string linha = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    const std::size_t a = linha.find('\t');
    const std::size_t b = a == std::string::npos ? a : linha.find('\t', a + 1);
    if (b == std::string::npos || a == 0) continue;
    TNotaFalha n;
    char* resto = nullptr;
    n.Quando = std::strtoll(linha.c_str(), &resto, 10);
    if (resto != linha.c_str() + a) continue;
    n.Endereco = linha.substr(a + 1, b - a - 1);
    n.Erro = linha.substr(b + 1);
    r.push_back(std::move(n));
  }
  return r;
}

// Recent: noted less than kFalhaLembrada ago by the wall clock (shared by every process); a note
// from the future (a clock set back) is stale.
bool Recente(const TNotaFalha& n, long long agora) {
  return n.Quando <= agora && agora - n.Quando < TPastaAutoridades::kFalhaLembrada.count();
}

}  // namespace

std::optional<std::string> TPastaAutoridades::FalhaRecente(const std::string& url) const {
  if (FPasta.empty()) return std::nullopt;
  const long long agora = static_cast<long long>(std::time(nullptr));
  std::optional<std::string> r;
  for (const TNotaFalha& n : LerNotas(std::filesystem::path(FPasta) / kAnotacoesFalhas))
    if (n.Endereco == url && Recente(n, agora))
      r = CitarTextoDeFora(n.Erro, kMaximoMotivo);  // anyone's
  return r;
}

bool TPastaAutoridades::LembrarFalha(const std::string& url, const std::string& erro) const {
  const bool anotavel = url.size() <= kMaximoEndereco &&
                        std::none_of(url.begin(), url.end(),
                                     [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
  if (!anotavel || !CriarPasta()) return false;
  const std::filesystem::path arquivo = std::filesystem::path(FPasta) / kAnotacoesFalhas;
  const long long agora = static_cast<long long>(std::time(nullptr));
  std::vector<TNotaFalha> notas;
  for (TNotaFalha& n : LerNotas(arquivo))
    if (Recente(n, agora) && n.Endereco != url && n.Endereco.size() <= kMaximoEndereco) {
      // A note of an earlier version may be longer.
      n.Erro = CitarTextoDeFora(n.Erro, kMaximoMotivo);
      notas.push_back(std::move(n));
    }
  // Cut and cleaned: no tab or line break is left to break the line apart.
  notas.push_back({agora, url, CitarTextoDeFora(erro, kMaximoMotivo)});
  if (notas.size() > kMaximoNotas) notas.erase(notas.begin(), notas.end() - kMaximoNotas);
  const auto linha = [](const TNotaFalha& n) {
    return std::to_string(n.Quando) + "\t" + n.Endereco + "\t" + n.Erro + "\n";
  };
  // The newest notes that fit, the one just made always among them.
  std::size_t tamanho = 0;
  std::size_t primeira = notas.size();
  while (primeira > 0 && tamanho + linha(notas[primeira - 1]).size() <= kMaximoArquivo)
    tamanho += linha(notas[--primeira]).size();
  std::string texto;
  texto.reserve(tamanho);
  for (std::size_t i = primeira; i < notas.size(); ++i) texto += linha(notas[i]);
  try {
    GravarArquivo(arquivo, texto, true);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace zelt
