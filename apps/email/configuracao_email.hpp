// apps/email/configuracao_email.hpp
// TConfiguracaoEmail: the installation values of the e-mail sender, read from its settings file
// "email.ini" (section [Email]) beside the program. The user never enters them in the window:
// they are the maker's support addresses, its mail servers, the account's passwords and the
// three log files looked for on activation, and the time limits of a send.
//   TConfiguracaoEmail c = LerConfiguracaoEmail(PastaDoPrograma() + "email.ini");
//   c.Senha.Texto();   // "tilo58" unless the file says otherwise
// A missing file is created with the defaults, owner-only (0600), since it holds the account's
// passwords; a file that exists is only read, and a key it lacks takes its default. The
// passwords are held as TSegredo and never shown or logged. The log paths may be written the
// Windows way ("C:\OSTREL\EMAIL\ERROR.LOG": the same path below the program's folder).
// Failures: a file that cannot be read or created raises EZeltException naming it.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "platform/core/segredo.hpp"

namespace zelt::email {

struct TConfiguracaoEmail {
  std::string ContaSuporte;     // the sending account: SMTP user name and "Enviado por:"
  std::string Destinatario;     // the support team's address: "Enviar para:"
  std::string Remetente;        // the product mailbox the message comes from
  std::string ServidorInicial;  // the host the SMTP client starts with (every send replaces it)
  TSegredo SenhaInicial;        // its password, "Verbas417" by default
  std::string Servidor;         // the submission server every send uses
  TSegredo Senha;               // the account's password for it, "tilo58" by default
  std::string Porta = "587";    // submission, with STARTTLS demanded
  std::string CaminhoCA;        // a CA bundle file or folder for the server's certificate; empty: the system's
  std::array<std::string, 3> Logs;  // the log files, in the order they are looked for
  // Time limits of a send, in seconds (platform/mail): the connection, each answer of the
  // server (and a message that stops moving), the whole send.
  long TempoConexao = 30;
  long TempoResposta = 60;
  long TempoTotal = 600;
};

// The settings of the file, creating it with the defaults when it does not exist.
TConfiguracaoEmail LerConfiguracaoEmail(const std::filesystem::path& arquivo);

}  // namespace zelt::email
