// platform/ui/dialogos_sem_espera.cpp
#include "platform/ui/dialogos_sem_espera.hpp"

#include "platform/core/text.hpp"

namespace zelt {

// Answers each box at once, showing nothing: a message box gets a button picked from its own set,
// the other dialogs here return false. Both paths write one log line, then hand the box to
// FRegistro, then return. FRegistro is a reference, so the record must outlive this object.
TBotaoDialogo TDialogosSemEspera::BotaoPadrao(TBotoesDialogo botoes) {
  // The order decides: Sim with Nao gives Sim, and Cancelar with Nao gives Cancelar.
  for (const TBotaoDialogo b :
       {TBotaoDialogo::OK, TBotaoDialogo::Sim, TBotaoDialogo::Cancelar, TBotaoDialogo::Nao})
    if (botoes.Contem(b)) return b;
  return TBotaoDialogo::OK;  // a box with no button named shows OK
}

TBotaoDialogo TDialogosSemEspera::Mensagem(std::string_view id, TTipoDialogo tipo,
                                           std::string_view texto, TBotoesDialogo botoes,
                                           std::string_view) {
  const TBotaoDialogo resposta = BotaoPadrao(botoes);
  // Stored before FLog runs, so a log callback that reads UltimaMensagem() already gets this
  // message.
  FUltimaMensagem = EmUmaLinha(texto);
  FLog("Mensagem (" + std::string(id) + ", respondida " + std::string(NomeBotao(resposta)) +
       " sem espera): " + FUltimaMensagem);
  // The record receives the text as given, not the one-line form.
  FRegistro.Anotar(id, NomeTipoDialogo(tipo), texto, NomeBotao(resposta));
  return resposta;
}

void TDialogosSemEspera::Dialogo(std::string_view id, std::string_view tipo,
                                 std::string_view texto) {
  FLog("Diálogo (" + std::string(id) + ", cancelado sem espera): " + EmUmaLinha(texto));
  FRegistro.Anotar(id, tipo, texto, "Cancelar");
}

bool TDialogosSemEspera::Entrada(std::string_view id, std::string_view titulo,
                                 std::string_view rotulo, std::string&, bool) {
  // The caller's value stays unchanged and is not logged, masked or not.
  Dialogo(id, "Entrada", std::string(titulo) + " | " + std::string(rotulo));
  return false;
}

bool TDialogosSemEspera::AbrirArquivo(std::string_view id, std::string_view titulo,
                                      std::string_view, std::string&) {
  Dialogo(id, "AbrirArquivo", titulo);
  return false;
}

bool TDialogosSemEspera::SalvarArquivo(std::string_view id, std::string_view titulo,
                                       std::string_view, std::string&) {
  Dialogo(id, "SalvarArquivo", titulo);
  return false;
}

bool TDialogosSemEspera::EscolherPasta(std::string_view id, std::string_view titulo,
                                       std::string&) {
  Dialogo(id, "EscolherPasta", titulo);
  return false;
}

}  // namespace zelt
