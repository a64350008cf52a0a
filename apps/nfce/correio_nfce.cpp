// apps/nfce/correio_nfce.cpp
#include "apps/nfce/correio_nfce.hpp"

namespace zelt::nfce {

// Reloads the inherited mail fields from the settings reference before each send, since the base
// class sends with its own fields; a change to the settings therefore takes effect with the next
// message.
void TZeltMailNFCe::Enviar(const TMensagemMail& mensagem) {
  const TCorreioNFCe& c = FCorreio;
  Host = c.Host;
  Port = c.Port;
  Username = c.Username;
  SetPassword(TSegredo(std::string_view(c.Password)));
  From = c.From;
  FromName = c.FromName;
  Autenticacao = c.Username.empty() ? TAutenticacaoMail::amNenhuma : TAutenticacaoMail::amLogin;
  if (!c.SetSSL && !c.SetTLS)
    Seguranca = TSegurancaMail::smNenhuma;
  else
    Seguranca = c.Port == "465" ? TSegurancaMail::smTLSImplicito : TSegurancaMail::smSTARTTLS;
  TZeltMail::Enviar(mensagem);
}

}  // namespace zelt::nfce
