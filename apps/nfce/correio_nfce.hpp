// apps/nfce/correio_nfce.hpp
// TZeltMailNFCe: the mail component NFCe links to its issuing component. It sends with the
// e-mail settings as they stand at that moment (TCorreioNFCe, filled by
// pAplicaConfiguracaoEmail from the settings' "Email" page), so the e-mail buttons need
// nothing more than to apply the settings first.
//   TCorreioNFCe correio;
//   TZeltMailNFCe mail(correio);
//   nfe.SetMAIL(&mail);
// "SMTP exige conexão segura" means TLS from the first byte on port 465 and STARTTLS (required)
// on any other port; unticked, the message goes in clear. A user name means AUTH LOGIN. The
// server's certificate is checked against the system's CA store (or CaminhoCA when set).
// Failures are the mail layer's (EZeltMail), unchanged.
#pragma once

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "platform/mail/zelt_mail.hpp"

namespace zelt::nfce {

class TZeltMailNFCe : public TZeltMail {
 public:
  explicit TZeltMailNFCe(const TCorreioNFCe& correio) : FCorreio(correio) {}
  void Enviar(const TMensagemMail& mensagem) override;

 private:
  const TCorreioNFCe& FCorreio;
};

}  // namespace zelt::nfce
