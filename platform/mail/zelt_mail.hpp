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
// A message is built afresh for each send, so nothing of an earlier send comes back.
// Failures raise EZeltMail with a Portuguese message (unreachable server, refused login, a missing
// attachment, a refused recipient); libcurl's own text goes into Detalhe(). The password is
// never part of a message, a detail or a log line.
#pragma once

#include <string>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/segredo.hpp"

namespace zelt {

class EZeltMail : public EZeltException {
 public:
  EZeltMail(const std::string& msg, std::string detalhe)
      : EZeltException(msg), FDetalhe(std::move(detalhe)) {}
  const std::string& Detalhe() const { return FDetalhe; }

 private:
  std::string FDetalhe;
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
  long TempoConexaoSegundos = 0;  // 0: libcurl's default

  void SetPassword(TSegredo senha) { FPassword = std::move(senha); }
  bool TemPassword() const { return !FPassword.Vazio(); }

  // Sends one message; see the file comment for the failures. Overridden by fakes in tests.
  virtual void Enviar(const TMensagemMail& mensagem);

 private:
  TSegredo FPassword;
};

// The header value for a text: as it is when plain ASCII, else an RFC 2047 encoded word.
//   CabecalhoCodificado("Aviso")      // "Aviso"
//   CabecalhoCodificado("Atenção")    // "=?UTF-8?B?QXRlbsOnw6Nv?="
std::string CabecalhoCodificado(const std::string& texto);

}  // namespace zelt
