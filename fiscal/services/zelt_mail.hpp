// fiscal/services/zelt_mail.hpp
// The e-mail of the issuing component: it puts one message together (recipient, subject, body
// and its plain-text alternative, the document's XML in memory and the files to attach, copies,
// blind copies, reply-to addresses) and hands it to the linked mail component
// (platform/mail/zelt_mail.hpp, TZeltDFe::SetMAIL, borrowed), which submits it over SMTP (tests
// may override its Enviar). Whoever frees a linked mail component first tells the component
// with Notificar.
//   nfe.SetMAIL(&correio);
//   nfe.NotasFiscais()[0].EnviarEmail("cliente@example.com", "Sua NFC-e", {"<p>Obrigado</p>"},
//                                     true /*PDF*/);
// Enviar may raise; the component lets its exception through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/zelt_mail.hpp"

namespace zelt {

// The text without markup tags: each span from a "<" to the next ">" goes, the last "<" before
// that ">" opening it.
//   SemMarcacao("<p>Total < 10 <b>ok</b></p>")   // "Total < 10 ok"
std::string SemMarcacao(std::string_view texto);

}  // namespace zelt
