// fiscal/services/zelt_mail.cpp
// The e-mail of the NF-e component: one message put together and handed to the mail component.
#include "fiscal/services/zelt_mail.hpp"

#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {

std::string SemMarcacao(std::string_view texto) {
  std::string r;
  std::size_t desde = 0;  // what is not yet copied
  for (std::size_t fecha; (fecha = texto.find('>', desde)) != std::string_view::npos;) {
    const std::size_t abre = texto.substr(desde, fecha - desde).rfind('<');
    if (abre == std::string_view::npos) {
      r.append(texto.substr(desde, fecha + 1 - desde));  // a ">" that closes nothing stays
    } else {
      r.append(texto.substr(desde, abre));
    }
    desde = fecha + 1;
  }
  r.append(texto.substr(desde));
  return r;
}

void TZeltNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem,
                           const std::vector<std::string>& sCC,
                           const std::vector<std::string>& Anexos, const std::string* StreamNFe,
                           const std::string& NomeArq, const std::vector<std::string>& sReplyTo,
                           const std::vector<std::string>& sBCC) {
  SetStatus(TStatusZeltNFe::stNFeEmail);
  struct Ocioso {
    TZeltNFe& nfe;
    ~Ocioso() { nfe.SetStatus(TStatusZeltNFe::stIdle); }
  } ocioso{*this};

  if (MAIL() == nullptr) GerarException("Componente ZeltMail não associado");
  if (MAIL() == nullptr) return;  // handled by the log: nothing to send through

  TMensagemMail email;
  email.Para = {sPara};
  email.Assunto = sAssunto;
  for (const std::string& linha : sMensagem) email.Corpo += linha + "\r\n";
  email.CorpoAlternativo = SemMarcacao(email.Corpo);
  if (StreamNFe != nullptr) email.Anexos.push_back(TAnexoMail::EmMemoria(NomeArq, *StreamNFe));
  for (const std::string& arquivo : Anexos) email.Anexos.push_back(TAnexoMail::DoArquivo(arquivo));
  email.CC = sCC;
  email.BCC = sBCC;
  email.ReplyTo = sReplyTo;
  MAIL()->Enviar(email);
}

}  // namespace zelt
