// platform/mail/zelt_mail.cpp
// The SMTP submission of TZeltMail on libcurl: one easy handle and one MIME tree per send, both
// released on every road out. libcurl's codes become the system's messages here, at the edge.
#include "platform/mail/zelt_mail.hpp"

#include <curl/curl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/core/hash.hpp"

namespace zelt {

namespace {

bool Ascii(const std::string& t) {
  for (unsigned char c : t)
    if (c >= 0x80) return false;
  return true;
}

// A CR or LF inside a header value would start a header of the sender's text's choosing.
std::string UmaLinha(std::string t) {
  for (char& c : t)
    if (c == '\r' || c == '\n') c = ' ';
  return t;
}

std::string Junto(const std::vector<std::string>& enderecos) {
  std::string r;
  for (const std::string& e : enderecos) r += (r.empty() ? "" : ", ") + UmaLinha(e);
  return r;
}

// RFC 5322 date, in UTC and English whatever the locale.
std::string DataDoCabecalho() {
  static const char* const kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  gmtime_r(&agora, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDias[t.tm_wday], t.tm_mday,
                kMeses[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string TipoDoAnexo(const std::string& nome) {
  std::string ext = std::filesystem::path(nome).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".xml") return "application/xml";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".txt" || ext == ".log") return "text/plain";
  return "application/octet-stream";
}

CURLcode IniciarCurl() {
  static std::once_flag iniciado;
  static CURLcode resultado = CURLE_OK;
  std::call_once(iniciado, [] { resultado = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return resultado;
}

struct Liberar {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_mime* m) const { curl_mime_free(m); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void Acrescentar(std::unique_ptr<curl_slist, Liberar>& lista, const std::string& linha) {
  curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
  if (nova == nullptr) throw EZeltMail("Falha ao montar o e-mail", "memória esgotada");
  lista.release();
  lista.reset(nova);
}

// The quoted-printable form of a text (RFC 2045), byte for byte as libcurl's own encoder
// writes it: CR LF stays a line break, a blank before one (or at the end) and every byte
// outside the printable ASCII (and "=") become "=XX", and a soft break "=" CR LF keeps each
// line within 76 characters. Encoded here rather than by libcurl, so that the message's size
// is known before it goes: the send tells from it when the server holds the whole message.
std::string QuotedPrintable(std::string_view t) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::size_t kLinhaMaxima = 76;
  const auto fimDeLinha = [&](std::size_t i) { return i >= t.size() || (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n'); };
  std::string r;
  r.reserve(t.size() + t.size() / 8);
  std::size_t coluna = 0;
  for (std::size_t i = 0; i < t.size();) {
    const unsigned char ch = static_cast<unsigned char>(t[i]);
    if (ch == '\r' && fimDeLinha(i)) {
      r += "\r\n";
      coluna = 0;
      i += 2;
      continue;
    }
    const bool branco = ch == ' ' || ch == '\t';
    const bool literal = (ch >= 33 && ch <= 126 && ch != '=') || (branco && !fimDeLinha(i + 1));
    const std::size_t tamanho = literal ? 1 : 3;
    // A line may reach 76 characters only where it ends.
    if (coluna + tamanho > kLinhaMaxima || (coluna + tamanho == kLinhaMaxima && !fimDeLinha(i + 1))) {
      r += "=\r\n";
      coluna = 0;
    }
    if (literal) {
      r += static_cast<char>(ch);
    } else {
      r += '=';
      r += kHex[ch >> 4];
      r += kHex[ch & 0xF];
    }
    coluna += tamanho;
    ++i;
  }
  return r;
}

void ParteDeTexto(curl_mime* mime, const std::string& texto, const char* tipo) {
  std::unique_ptr<curl_slist, Liberar> cabecalhos;
  Acrescentar(cabecalhos, "Content-Transfer-Encoding: quoted-printable");
  const std::string codificado = QuotedPrintable(texto);
  curl_mimepart* p = curl_mime_addpart(mime);
  curl_mime_data(p, codificado.data(), codificado.size());  // copied by libcurl
  curl_mime_type(p, tipo);
  curl_mime_headers(p, cabecalhos.release(), 1);  // the part owns the list from here
}

std::string Segundos(long n) { return std::to_string(n) + (n == 1 ? " segundo" : " segundos"); }

using TRelogio = std::chrono::steady_clock;

// How far behind the send's own limits libcurl's stand, in seconds.
constexpr long kFolga = 5;

// Where a send stands, as the conversation with the server shows it.
enum class TEtapa { Conexao, Saudacao, Login, Envio, Resposta };

const char* NaEtapa(TEtapa e) {
  switch (e) {
    case TEtapa::Conexao: return "ao conectar";
    case TEtapa::Saudacao: return "na saudação";
    case TEtapa::Login: return "no login";
    case TEtapa::Envio: return "no envio da mensagem";
    case TEtapa::Resposta: return "depois de receber a mensagem";
  }
  return "";
}

enum class TLimite { Nenhum, Conexao, Resposta, Total, Cancelado };

// The time limits of one send, kept by the send itself: libcurl's own limits overlap (its
// connection limit runs until the login is over, its answer limit and its stalled-transfer
// check add up after the message), so they only stand behind these, a little later. The
// progress callback, which libcurl calls at least once a second in every step, ends the send
// when a limit passes and keeps which one it was and the step it ended. A send so ended has
// nothing more to say to the server: its connection is shut at once, or libcurl would still
// say goodbye (QUIT) and wait for the answer of a server that is known to be silent.
struct TAcompanhamento {
  const TZeltMail& Mail;
  CURL* Curl = nullptr;
  bool TlsImplicito = false;
  std::vector<curl_socket_t> Sockets;  // the send's open connections (libcurl's sockets)
  TRelogio::time_point Inicio = TRelogio::now();
  TRelogio::time_point UltimaAtividade = Inicio;  // the last byte either way, or the connection
  TEtapa Etapa = TEtapa::Conexao;
  curl_off_t Enviados = 0;
  TLimite Vencido = TLimite::Nenhum;
  TEtapa EtapaVencida = TEtapa::Conexao;

  void Atividade() { UltimaAtividade = TRelogio::now(); }

  // A line the client sends tells the step it enters.
  void Comando(std::string_view linha) {
    Atividade();
    auto comeca = [&](std::string_view c) {
      if (linha.size() < c.size()) return false;
      for (std::size_t i = 0; i < c.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(linha[i])) != c[i]) return false;
      return true;
    };
    if (comeca("AUTH")) Etapa = TEtapa::Login;
    else if (comeca("MAIL FROM") || comeca("RCPT TO") || comeca("DATA")) Etapa = TEtapa::Envio;
    else if (comeca("EHLO") || comeca("HELO") || comeca("STARTTLS")) Etapa = TEtapa::Saudacao;
    // Any other line in the login is a credential of the exchange: the step stays.
  }

  // Follows the connection and the message's bytes (from the progress callback).
  void Acompanhar(curl_off_t enviados, curl_off_t aEnviar) {
    if (Etapa == TEtapa::Conexao) {
      curl_off_t conectado = 0;
      curl_easy_getinfo(Curl, TlsImplicito ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &conectado);
      if (conectado > 0) {
        Etapa = TEtapa::Saudacao;
        UltimaAtividade = Inicio + std::chrono::microseconds(conectado);
      }
    }
    if (enviados != Enviados) {
      Enviados = enviados;
      Atividade();
    }
    if (Etapa == TEtapa::Envio && aEnviar > 0 && enviados >= aEnviar) Etapa = TEtapa::Resposta;
  }

  // The limit that passes first in the step the send is in, and when.
  TLimite Proximo(TRelogio::time_point& quando) const {
    TLimite qual = TLimite::Nenhum;
    quando = TRelogio::time_point::max();
    const auto candidato = [&](TLimite limite, long segundos, TRelogio::time_point desde) {
      if (segundos <= 0 || desde + std::chrono::seconds(segundos) >= quando) return;
      qual = limite;
      quando = desde + std::chrono::seconds(segundos);
    };
    candidato(TLimite::Total, Mail.TempoTotalSegundos, Inicio);
    if (Etapa == TEtapa::Conexao) candidato(TLimite::Conexao, Mail.TempoConexaoSegundos, Inicio);
    else candidato(TLimite::Resposta, Mail.TempoRespostaSegundos, UltimaAtividade);
    return qual;
  }

  // Ends the send at its next limit: at once (ja), or when that limit has passed.
  bool Vencer(bool ja) {
    if (Vencido != TLimite::Nenhum) return true;
    TRelogio::time_point quando;
    const TLimite qual = Proximo(quando);
    if (qual == TLimite::Nenhum || (!ja && quando > TRelogio::now())) return false;
    Encerrar(qual);
    return true;
  }

  void Encerrar(TLimite motivo) {
    Vencido = motivo;
    EtapaVencida = Etapa;
    // libcurl still closes the sockets itself; shut, they only refuse to wait any more.
    for (const curl_socket_t s : Sockets) (void)::shutdown(s, SHUT_RDWR);
  }
};

// libcurl's sockets, followed so that a send that ends can shut them (TAcompanhamento).
int SocketAberto(void* acompanhamento, curl_socket_t s, curlsocktype) {
  static_cast<TAcompanhamento*>(acompanhamento)->Sockets.push_back(s);
  return CURL_SOCKOPT_OK;
}

int FecharSocket(void* acompanhamento, curl_socket_t s) {
  auto& abertos = static_cast<TAcompanhamento*>(acompanhamento)->Sockets;
  abertos.erase(std::remove(abertos.begin(), abertos.end(), s), abertos.end());
  return ::close(s);
}

// The progress callback: asks libcurl to stop once the send was cancelled or a limit passed.
int Progresso(void* dados, curl_off_t, curl_off_t, curl_off_t aEnviar, curl_off_t enviados) {
  auto* a = static_cast<TAcompanhamento*>(dados);
  if (a->Mail.Cancelamento != nullptr && a->Mail.Cancelamento->Cancelado()) {
    if (a->Vencido != TLimite::Cancelado) a->Encerrar(TLimite::Cancelado);
    return 1;
  }
  a->Acompanhar(enviados, aEnviar);
  return a->Vencer(false) ? 1 : 0;
}

// What goes over the wire, seen for the steps only: nothing of it is kept or logged (the
// login's lines carry the credentials).
int Conversa(CURL*, curl_infotype tipo, char* dados, std::size_t tamanho, void* acompanhamento) {
  auto* a = static_cast<TAcompanhamento*>(acompanhamento);
  if (tipo == CURLINFO_HEADER_OUT) a->Comando(std::string_view(dados, tamanho));
  else if (tipo != CURLINFO_TEXT) a->Atividade();  // a line or a TLS record, either way
  return 0;
}

// The message of a limit that ended the send: which limit, and in which step.
EZeltMail LimitePassou(const TAcompanhamento& a, const std::string& servidor, std::string detalhe) {
  const TZeltMail& m = a.Mail;
  switch (a.Vencido) {
    case TLimite::Conexao:
      return EZeltMail("Não foi possível conectar ao servidor de e-mail " + servidor +
                           ": a conexão não se completou no limite de tempo de conexão (" +
                           Segundos(m.TempoConexaoSegundos) + "). O e-mail não foi enviado.",
                       std::move(detalhe), TFalhaMail::Conexao);
    case TLimite::Resposta:
      return EZeltMail("O servidor de e-mail " + servidor + " parou de responder " + NaEtapa(a.EtapaVencida) +
                           ": nenhuma resposta no limite de tempo de resposta (" +
                           Segundos(m.TempoRespostaSegundos) + "). " +
                           (a.EtapaVencida == TEtapa::Resposta
                                ? "O servidor não confirmou o e-mail: ele pode ter sido entregue ou não."
                                : "O e-mail não foi enviado."),
                       std::move(detalhe), TFalhaMail::SemResposta);
    case TLimite::Total:
      return EZeltMail("O envio do e-mail ao servidor " + servidor + " passou do limite de tempo total (" +
                           Segundos(m.TempoTotalSegundos) + ") " + NaEtapa(a.EtapaVencida) + ". " +
                           (a.EtapaVencida == TEtapa::Resposta
                                ? "O servidor não confirmou o e-mail: ele pode ter sido entregue ou não."
                                : "O e-mail não foi enviado."),
                       std::move(detalhe), a.EtapaVencida == TEtapa::Conexao ? TFalhaMail::Conexao
                                                                              : TFalhaMail::SemResposta);
    default:
      return EZeltMail("Envio do e-mail cancelado", std::move(detalhe), TFalhaMail::Cancelado);
  }
}

// What went wrong, from libcurl's code and what the send saw.
EZeltMail Falha(CURL* c, CURLcode codigo, const char* erro, TAcompanhamento& a, const std::string& porta) {
  const TZeltMail& mail = a.Mail;
  std::string detalhe = curl_easy_strerror(codigo);
  if (erro[0] != '\0') detalhe += std::string(": ") + erro;
  const std::string servidor = mail.Host + ":" + porta;
  long resposta = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resposta);
  const auto falha = [&](const std::string& texto, TFalhaMail tipo) { return EZeltMail(texto, detalhe, tipo); };
  if (codigo == CURLE_ABORTED_BY_CALLBACK || codigo == CURLE_OPERATION_TIMEDOUT) {
    // libcurl's own limits stand a little behind the send's: when one of them ends it, the
    // send's limit it stands behind has passed too.
    if (a.Vencer(codigo == CURLE_OPERATION_TIMEDOUT)) return LimitePassou(a, servidor, detalhe);
  }
  switch (codigo) {
    case CURLE_LOGIN_DENIED:
      return falha("O servidor de e-mail recusou o usuário ou a senha", TFalhaMail::Autenticacao);
    case CURLE_USE_SSL_FAILED:
      return falha("O servidor de e-mail não oferece conexão segura (STARTTLS)", TFalhaMail::Conexao);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return falha("Falha na conexão segura com o servidor de e-mail", TFalhaMail::Conexao);
    case CURLE_READ_ERROR:
      return falha("Falha ao ler um anexo do e-mail", TFalhaMail::Outra);
    default:
      break;
  }
  if (codigo == CURLE_COULDNT_RESOLVE_HOST || codigo == CURLE_COULDNT_CONNECT || codigo == CURLE_OPERATION_TIMEDOUT)
    return falha("Não foi possível conectar ao servidor de e-mail " + servidor, TFalhaMail::Conexao);
  // 530: the server takes mail only after a login (RFC 4954), which this send did not make.
  if (resposta == 530)
    return falha(mail.Autenticacao == TAutenticacaoMail::amNenhuma || mail.Username.empty()
                     ? "O servidor de e-mail exige autenticação (usuário e senha), e o envio foi feito sem ela"
                     : "O servidor de e-mail exige autenticação e não aceitou a feita",
                 TFalhaMail::AutenticacaoExigida);
  return falha("Falha ao enviar o e-mail", TFalhaMail::Outra);
}

// A Message-ID of its own: random, with the sender's domain on the right.
std::string IdentificadorDaMensagem(const std::string& remetente) {
  unsigned char bytes[16] = {};
  std::size_t lidos = 0;
  while (lidos < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + lidos, sizeof bytes - lidos, 0);
    if (n > 0) lidos += static_cast<std::size_t>(n);
    else if (errno != EINTR) throw EZeltMail("Falha ao montar o e-mail", std::string("getrandom: ") + std::strerror(errno));
  }
  std::string dominio;
  if (const auto arroba = remetente.rfind('@'); arroba != std::string::npos) dominio = remetente.substr(arroba + 1);
  const bool valido = !dominio.empty() && std::all_of(dominio.begin(), dominio.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
  });
  return "<" + ParaHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)) + "@" +
         (valido ? dominio : std::string("localhost")) + ">";
}

// A quoted-string's content: backslashes and quotes escaped.
std::string Citado(const std::string& t) {
  std::string r = "\"";
  for (const char ch : t) {
    if (ch == '"' || ch == '\\') r += '\\';
    r += ch;
  }
  return r + "\"";
}

}  // namespace

TAnexoMail TAnexoMail::DoArquivo(const std::string& caminho) {
  TAnexoMail a;
  a.Nome = std::filesystem::path(caminho).filename().string();
  a.Caminho = caminho;
  return a;
}

TAnexoMail TAnexoMail::EmMemoria(std::string nome, std::string conteudo) {
  TAnexoMail a;
  a.Nome = std::move(nome);
  a.Conteudo = std::move(conteudo);
  return a;
}

std::string CabecalhoCodificado(const std::string& texto, std::string_view nome) {
  const std::string t = UmaLinha(texto);
  if (Ascii(t)) {
    // Folded before a blank that a word follows, once the line would pass 78 characters; a
    // word no fold can bring under 998 goes as encoded words instead.
    std::string r;
    std::size_t inicio = 0;          // where the current line's text begins in t
    std::size_t coluna = nome.size() + 2;  // what the line holds before it
    std::size_t dobra = std::string::npos;
    bool cabe = true;
    for (std::size_t p = 0; p <= t.size(); ++p) {
      const bool fimDaPalavra = p == t.size() || (t[p] == ' ' && p + 1 < t.size() && t[p + 1] != ' ');
      if (!fimDaPalavra) continue;
      if (coluna + (p - inicio) > 78 && dobra != std::string::npos) {
        r += t.substr(inicio, dobra - inicio) + "\r\n";
        inicio = dobra;
        coluna = 0;
      }
      if (coluna + (p - inicio) > 998) cabe = false;
      if (p > inicio) dobra = p;
    }
    if (cabe) return r + t.substr(inicio);
  }
  // Encoded words of at most 45 bytes of text each (75 characters once encoded), never
  // splitting a character, one to a line.
  std::string r;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t fim = std::min(t.size(), i + 45);
    while (fim < t.size() && (static_cast<unsigned char>(t[fim]) & 0xC0) == 0x80) --fim;
    r += (r.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") +
         CodificarBase64(std::string_view(t).substr(i, fim - i)) + "?=";
    i = fim;
  }
  return r;
}

std::string EnderecoComNome(const std::string& nome, const std::string& endereco) {
  const std::string e = "<" + UmaLinha(endereco) + ">";
  const std::string n = UmaLinha(nome);
  if (n.empty()) return e;
  return (Ascii(n) ? Citado(n) : CabecalhoCodificado(n, "From")) + " " + e;
}

std::string DisposicaoDoAnexo(const std::string& nome) {
  const std::string n = UmaLinha(nome);
  if (Ascii(n) && n.size() <= 60) return "attachment; filename=" + Citado(n);
  // RFC 2231: the name's UTF-8 bytes, those outside the attribute characters as %XX, in pieces
  // of at most 60 characters that never split an escape.
  static const std::string_view kLivres = "!#$&+-.^_`|~";
  std::string codificado;
  for (const unsigned char c : n) {
    if (std::isalnum(c) && c < 0x80) {
      codificado += static_cast<char>(c);
    } else if (kLivres.find(static_cast<char>(c)) != std::string_view::npos) {
      codificado += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      codificado += b;
    }
  }
  std::vector<std::string> partes;
  for (std::size_t i = 0; i < codificado.size();) {
    std::size_t fim = std::min(codificado.size(), i + 60);
    if (fim < codificado.size() && codificado[fim - 1] == '%') fim -= 1;
    else if (fim < codificado.size() && codificado[fim - 2] == '%') fim -= 2;
    partes.push_back(codificado.substr(i, fim - i));
    i = fim;
  }
  if (partes.size() == 1) return "attachment;\r\n filename*=UTF-8''" + partes[0];
  std::string r = "attachment";
  for (std::size_t i = 0; i < partes.size(); ++i)
    r += ";\r\n filename*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + partes[i];
  return r;
}

void TZeltMail::Enviar(const TMensagemMail& m) {
  if (Host.empty()) throw EZeltMail("Servidor de e-mail não informado", {});
  if (m.Para.empty() && m.CC.empty() && m.BCC.empty())
    throw EZeltMail("Nenhum destinatário informado", {});
  // Checked before connecting: a missing file would otherwise surface half-way through DATA.
  for (const TAnexoMail& a : m.Anexos) {
    if (a.Caminho.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(a.Caminho, ec) || !std::ifstream(a.Caminho).good())
      throw EZeltMail("Anexo não encontrado: " + a.Caminho, {});
  }
  if (const CURLcode inicio = IniciarCurl(); inicio != CURLE_OK)
    throw EZeltMail("Falha ao enviar o e-mail", std::string("curl_global_init: ") +
                                                    curl_easy_strerror(inicio));

  const bool tlsImplicito = Seguranca == TSegurancaMail::smTLSImplicito;
  const std::string porta = !Port.empty() ? Port : tlsImplicito ? "465" : "587";
  const std::string remetente = From.empty() ? Username : From;

  // Declared before the handle, which calls back into it until it is cleaned up.
  TAcompanhamento acompanhamento{*this, nullptr, tlsImplicito, {}};
  std::unique_ptr<CURL, Liberar> curl(curl_easy_init());
  if (!curl) throw EZeltMail("Falha ao enviar o e-mail", "curl_easy_init");
  CURL* c = curl.get();
  acompanhamento.Curl = c;
  char erro[CURL_ERROR_SIZE] = {};
  const std::string url = (tlsImplicito ? "smtps://" : "smtp://") + Host + ":" + porta;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The goodbye (QUIT) goes inside the send, under its limits, not later in the clean-up,
  // where nothing limits the wait for its answer but libcurl's answer limit.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &SocketAberto);
  curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &acompanhamento);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &FecharSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &acompanhamento);
  // The send keeps its limits itself (TAcompanhamento); libcurl's stand kFolga seconds behind
  // them. Its connection limit lasts until the login is over and defaults to 300 s, its answer
  // limit to 120 s: both are set, to the whole send's limit when there is one, else to a year.
  constexpr long kSemLimite = 365L * 24 * 3600;
  const long reserva = TempoTotalSegundos > 0 ? TempoTotalSegundos + kFolga : kSemLimite;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, reserva);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   TempoRespostaSegundos > 0 ? std::min(TempoRespostaSegundos + kFolga, reserva) : reserva);
  if (TempoTotalSegundos > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, reserva);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progresso);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &acompanhamento);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Conversa);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &acompanhamento);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // what makes libcurl call Conversa
  if (Seguranca == TSegurancaMail::smSTARTTLS) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!CaminhoCA.empty()) {
    std::error_code ec;
    curl_easy_setopt(c, std::filesystem::is_directory(CaminhoCA, ec) ? CURLOPT_CAPATH : CURLOPT_CAINFO,
                     CaminhoCA.c_str());
  }
  if (Autenticacao == TAutenticacaoMail::amLogin && !Username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, Username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, FPassword.Texto().c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }

  const std::string envelopeFrom = "<" + UmaLinha(remetente) + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
  std::unique_ptr<curl_slist, Liberar> destinatarios;
  for (const auto* lista : {&m.Para, &m.CC, &m.BCC})
    for (const std::string& e : *lista) Acrescentar(destinatarios, "<" + UmaLinha(e) + ">");
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, destinatarios.get());

  std::unique_ptr<curl_slist, Liberar> cabecalhos;
  Acrescentar(cabecalhos, "Date: " + DataDoCabecalho());
  Acrescentar(cabecalhos, "Message-ID: " + IdentificadorDaMensagem(remetente));
  Acrescentar(cabecalhos, "From: " + EnderecoComNome(FromName, remetente));
  if (!m.Para.empty()) Acrescentar(cabecalhos, "To: " + Junto(m.Para));
  if (!m.CC.empty()) Acrescentar(cabecalhos, "Cc: " + Junto(m.CC));
  if (!m.ReplyTo.empty()) Acrescentar(cabecalhos, "Reply-To: " + Junto(m.ReplyTo));
  Acrescentar(cabecalhos, "Subject: " + CabecalhoCodificado(m.Assunto, "Subject"));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos.get());

  std::unique_ptr<curl_mime, Liberar> mime(curl_mime_init(c));
  const bool html = !m.CorpoAlternativo.empty() && m.CorpoAlternativo != m.Corpo;
  if (html) {
    curl_mime* alternativas = curl_mime_init(c);
    ParteDeTexto(alternativas, m.CorpoAlternativo, "text/plain; charset=UTF-8");
    ParteDeTexto(alternativas, m.Corpo, "text/html; charset=UTF-8");
    curl_mimepart* p = curl_mime_addpart(mime.get());
    curl_mime_subparts(p, alternativas);  // the tree owns it from here
    curl_mime_type(p, "multipart/alternative");
  } else {
    ParteDeTexto(mime.get(), m.Corpo, "text/plain; charset=UTF-8");
  }
  // Each attachment's own Content-Disposition, since libcurl would write a name that is not
  // ASCII as raw bytes; the lists live until the send is over.
  std::vector<std::unique_ptr<curl_slist, Liberar>> disposicoes;
  for (const TAnexoMail& a : m.Anexos) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    if (a.Caminho.empty()) {
      curl_mime_data(p, a.Conteudo.data(), a.Conteudo.size());
    } else {
      curl_mime_filedata(p, a.Caminho.c_str());  // read while the message goes out
      curl_mime_filename(p, nullptr);            // its name is in the header below
    }
    curl_mime_type(p, TipoDoAnexo(a.Nome).c_str());
    curl_mime_encoder(p, "base64");
    Acrescentar(disposicoes.emplace_back(), "Content-Disposition: " + DisposicaoDoAnexo(a.Nome));
    curl_mime_headers(p, disposicoes.back().get(), 0);
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  acompanhamento.Inicio = acompanhamento.UltimaAtividade = TRelogio::now();
  const CURLcode r = curl_easy_perform(c);
  if (r != CURLE_OK) throw Falha(c, r, erro, acompanhamento, porta);
}

}  // namespace zelt
