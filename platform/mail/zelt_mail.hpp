// platform/mail/zelt_mail.hpp
// TZeltMail: the mail component. It puts one MIME message together (a body with an optional
// plain-text alternative, attachments from files or from memory, each under its base name) and
// submits it over SMTP through libcurl: plain, STARTTLS (required, never a silent fall back to
// clear text) or TLS from the first byte, with AUTH LOGIN or without credentials. The server's
// certificate is verified against the system's CA store or the bundle in CaminhoCA.
//   TZeltMail mail;
//   mail.Host = "smtp.example.com";  mail.Port = "587";
//   mail.Seguranca = TSegurancaMail::smSTARTTLS;
//   mail.Autenticacao = TAutenticacaoMail::amLogin;
//   mail.Username = "loja@example.com";  mail.SetPassword(TSegredo(senha));
//   mail.From = "loja@example.com";  mail.FromName = "Loja";
//   TMensagemMail m;
//   m.Para = {"cliente@example.com"};  m.Assunto = "Sua NFC-e";  m.Corpo = "Obrigado";
//   m.Anexos.push_back(TAnexoMail::DoArquivo("/tmp/danfe.pdf"));
//   mail.Enviar(m);
// A message is built afresh for each send, so nothing of an earlier send comes back. Its headers
// keep to the mail standards: display names quoted (or encoded words when not ASCII), texts
// that are not ASCII as RFC 2047 encoded words, attachment names that are not ASCII as RFC 2231
// parameters, long headers folded, a Message-ID of its own.
// A send never waits for ever: the connection, each answer of the server, a message that stops
// moving and the whole send have time limits (the fields below). The first limit to pass ends
// the send within about a second, dropping the connection without a goodbye to the silent
// server, and its message names that limit and the step the send was in: connecting, the
// greeting (up to STARTTLS), the login, sending the message, or waiting for the server to
// confirm a message it received whole (which then may or may not be delivered).
// Another thread may cancel a send in progress through its TCancelamentoMail.
// Failures raise EZeltMail with a Portuguese message (unreachable server, silent server, refused
// login, a server that demands a login not given, a missing attachment, a refused recipient, a
// cancelled send) and a code for callers that act on the kind; libcurl's own text goes into
// Detalhe(). The password is never part of a message, a detail or a log line.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/segredo.hpp"

namespace zelt {

// The kind of a failed send.
enum class TFalhaMail { Outra, Conexao, SemResposta, Autenticacao, AutenticacaoExigida, Cancelado };

class EZeltMail : public EZeltException {
 public:
  EZeltMail(const std::string& msg, std::string detalhe, TFalhaMail falha = TFalhaMail::Outra)
      : EZeltException(msg), FDetalhe(std::move(detalhe)), FFalha(falha) {}
  const std::string& Detalhe() const { return FDetalhe; }
  TFalhaMail Falha() const { return FFalha; }

 private:
  std::string FDetalhe;
  TFalhaMail FFalha;
};

// The cancellation of a send: set from any thread, seen by the send within about a second.
class TCancelamentoMail {
 public:
  void Cancelar() { FCancelado.store(true); }
  bool Cancelado() const { return FCancelado.load(); }

 private:
  std::atomic<bool> FCancelado{false};
};

// One attachment: a file read when the message goes out, or bytes held in memory.
struct TAnexoMail {
  std::string Nome;      // the name the recipient sees
  std::string Caminho;   // the file, or empty for bytes in Conteudo
  std::string Conteudo;
  // The file under its base name (the folder is not shown to the recipient).
  static TAnexoMail DoArquivo(const std::string& caminho);
  static TAnexoMail EmMemoria(std::string nome, std::string conteudo);
};

struct TMensagemMail {
  std::vector<std::string> Para;
  std::vector<std::string> CC;
  std::vector<std::string> BCC;  // envelope only: never in a header
  std::vector<std::string> ReplyTo;
  std::string Assunto;
  // The body as given. When CorpoAlternativo is set and differs from it, the body goes as HTML
  // with CorpoAlternativo as its plain-text alternative; otherwise as plain text.
  std::string Corpo;
  std::string CorpoAlternativo;
  std::vector<TAnexoMail> Anexos;
};

enum class TSegurancaMail { smNenhuma, smSTARTTLS, smTLSImplicito };
enum class TAutenticacaoMail { amNenhuma, amLogin };

class TZeltMail {
 public:
  TZeltMail() = default;
  virtual ~TZeltMail() = default;
  TZeltMail(const TZeltMail&) = delete;
  TZeltMail& operator=(const TZeltMail&) = delete;

  std::string Host;
  std::string Port;  // empty: 587, or 465 with smTLSImplicito
  TSegurancaMail Seguranca = TSegurancaMail::smSTARTTLS;
  TAutenticacaoMail Autenticacao = TAutenticacaoMail::amLogin;
  std::string Username;
  std::string From;      // the sender's address (envelope and header)
  std::string FromName;  // its display name, or empty
  std::string CaminhoCA;  // a CA bundle file or folder; empty: the system's store
  // Time limits, in seconds (0 leaves one out): making the connection (with implicit TLS, its
  // handshake too); the server's silence from the connection or the last byte either way (an
  // answer awaited, a message it stopped taking); the whole send.
  long TempoConexaoSegundos = 30;
  long TempoRespostaSegundos = 60;
  long TempoTotalSegundos = 600;
  // Borrowed; nullptr: the send cannot be cancelled.
  const TCancelamentoMail* Cancelamento = nullptr;

  void SetPassword(TSegredo senha) { FPassword = std::move(senha); }
  bool TemPassword() const { return !FPassword.Vazio(); }

  // Sends one message; see the file comment for the failures. Overridden by fakes in tests.
  virtual void Enviar(const TMensagemMail& mensagem);

 private:
  TSegredo FPassword;
};

// The header value for a text: as it is when plain ASCII, else RFC 2047 encoded words; folded
// (CR LF and a blank) so that no line of a header passes 78 characters where it can be helped,
// and none passes 998. nome: the header's name, whose length the first line carries.
//   CabecalhoCodificado("Aviso")      // "Aviso"
//   CabecalhoCodificado("Atenção")    // "=?UTF-8?B?QXRlbsOnw6Nv?="
std::string CabecalhoCodificado(const std::string& texto, std::string_view nome = "Subject");

// A display name and address for From, Reply-To and the like: the name quoted (quotes and
// backslashes escaped) when ASCII, encoded words otherwise.
//   EnderecoComNome("Loja \"A\"", "a@b.c")   // "\"Loja \\\"A\\\"\" <a@b.c>"
std::string EnderecoComNome(const std::string& nome, const std::string& endereco);

// The Content-Disposition of an attachment: filename="..." for an ASCII name, the RFC 2231
// form (UTF-8, percent-encoded, in continuations of at most 60 characters) otherwise.
//   DisposicaoDoAnexo("a.txt")    // "attachment; filename=\"a.txt\""
//   DisposicaoDoAnexo("ç.txt")    // "attachment;\r\n filename*=UTF-8''%C3%A7.txt"
std::string DisposicaoDoAnexo(const std::string& nome);

}  // namespace zelt
