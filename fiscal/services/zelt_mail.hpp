// fiscal/services/zelt_mail.hpp
// TZeltMail: the mail component an issuing component hands its e-mails to (TZeltDFe::SetMAIL,
// borrowed). The component puts one message together (TEmailDFe: recipient, subject, body and
// its plain-text alternative, the document's XML and the files to attach, copies, blind copies,
// reply-to addresses) and the mail component sends it; the application implements Enviar over
// its SMTP sender (tests use a fake). Whoever frees a linked mail component first tells the
// component with Notificar.
//   nfe.SetMAIL(&correio);
//   nfe.NotasFiscais()[0].EnviarEmail("cliente@example.com", "Sua NFC-e", {"<p>Obrigado</p>"},
//                                     true /*PDF*/);
// Enviar may raise; the component lets its exception through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// One message as the component gives it.
struct TEmailDFe {
  std::string Para;     // the one recipient, without display name
  std::string Assunto;
  std::string Corpo;          // the body (HTML or plain), empty when none was given
  std::string CorpoAlternativo;  // the body without markup tags: the plain-text alternative
  // Attachments, in this order: the document's XML (when NomeXML is set), then each file.
  std::string NomeXML;
  std::string ConteudoXML;
  std::vector<std::string> Arquivos;
  std::vector<std::string> CC;
  std::vector<std::string> BCC;
  std::vector<std::string> ReplyTo;
};

class TZeltMail {
 public:
  virtual ~TZeltMail() = default;
  virtual void Enviar(const TEmailDFe& email) = 0;
};

// The text without markup tags: each span from a "<" to the next ">" goes, the last "<" before
// that ">" opening it.
//   SemMarcacao("<p>Total < 10 <b>ok</b></p>")   // "Total < 10 ok"
std::string SemMarcacao(std::string_view texto);

}  // namespace zelt
