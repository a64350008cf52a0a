// platform/mail/zelt_mail.cpp
// The SMTP submission of TZeltMail on libcurl: one easy handle and one MIME tree per send, both
// released on every road out. libcurl's codes become the system's messages here, at the edge.
#include "platform/mail/zelt_mail.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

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

void ParteDeTexto(curl_mime* mime, const std::string& texto, const char* tipo) {
  curl_mimepart* p = curl_mime_addpart(mime);
  curl_mime_data(p, texto.data(), texto.size());
  curl_mime_type(p, tipo);
  curl_mime_encoder(p, "quoted-printable");
}

std::string Mensagem(CURLcode codigo, const TZeltMail& mail, const std::string& porta) {
  switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return "Não foi possível conectar ao servidor de e-mail " + mail.Host + ":" + porta;
    case CURLE_LOGIN_DENIED:
      return "O servidor de e-mail recusou o usuário ou a senha";
    case CURLE_USE_SSL_FAILED:
      return "O servidor de e-mail não oferece conexão segura (STARTTLS)";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return "Falha na conexão segura com o servidor de e-mail";
    case CURLE_READ_ERROR:
      return "Falha ao ler um anexo do e-mail";
    default:
      return "Falha ao enviar o e-mail";
  }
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

std::string CabecalhoCodificado(const std::string& texto) {
  const std::string t = UmaLinha(texto);
  if (Ascii(t)) return t;
  // Encoded words of at most 45 bytes of text each (75 characters once encoded), never
  // splitting a character.
  std::string r;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t fim = std::min(t.size(), i + 45);
    while (fim < t.size() && (static_cast<unsigned char>(t[fim]) & 0xC0) == 0x80) --fim;
    r += (r.empty() ? "" : " ") + std::string("=?UTF-8?B?") +
         CodificarBase64(std::string_view(t).substr(i, fim - i)) + "?=";
    i = fim;
  }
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

  std::unique_ptr<CURL, Liberar> curl(curl_easy_init());
  if (!curl) throw EZeltMail("Falha ao enviar o e-mail", "curl_easy_init");
  CURL* c = curl.get();
  char erro[CURL_ERROR_SIZE] = {};
  const std::string url = (tlsImplicito ? "smtps://" : "smtp://") + Host + ":" + porta;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (TempoConexaoSegundos > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, TempoConexaoSegundos);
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
  std::string de = "<" + UmaLinha(remetente) + ">";
  if (!FromName.empty())
    de = (Ascii(FromName) ? "\"" + UmaLinha(FromName) + "\"" : CabecalhoCodificado(FromName)) + " " + de;
  Acrescentar(cabecalhos, "From: " + de);
  if (!m.Para.empty()) Acrescentar(cabecalhos, "To: " + Junto(m.Para));
  if (!m.CC.empty()) Acrescentar(cabecalhos, "Cc: " + Junto(m.CC));
  if (!m.ReplyTo.empty()) Acrescentar(cabecalhos, "Reply-To: " + Junto(m.ReplyTo));
  Acrescentar(cabecalhos, "Subject: " + CabecalhoCodificado(m.Assunto));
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
  for (const TAnexoMail& a : m.Anexos) {
    curl_mimepart* p = curl_mime_addpart(mime.get());
    if (a.Caminho.empty())
      curl_mime_data(p, a.Conteudo.data(), a.Conteudo.size());
    else
      curl_mime_filedata(p, a.Caminho.c_str());  // read while the message goes out
    curl_mime_filename(p, UmaLinha(a.Nome).c_str());
    curl_mime_type(p, TipoDoAnexo(a.Nome).c_str());
    curl_mime_encoder(p, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  const CURLcode r = curl_easy_perform(c);
  if (r != CURLE_OK) {
    std::string detalhe = curl_easy_strerror(r);
    if (erro[0] != '\0') detalhe += std::string(": ") + erro;
    throw EZeltMail(Mensagem(r, *this, porta), detalhe);
  }
}

}  // namespace zelt
