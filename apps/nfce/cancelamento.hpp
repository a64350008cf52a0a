// apps/nfce/cancelamento.hpp
// A cancellation sent is settled as a sent document is: the store keeps it as begun (table
// NFCE_CANCELAMENTO, committed and so synced) before the event leaves the machine, and the mark
// goes only once the authority's answer is known: the event's own answer, or the key's
// consultation saying cancelled (the note is recorded cancelled) or still authorized (the
// cancellation never took: the note is as it was, and the run raises the authority's reason as
// any refused cancellation does). While neither is known the sale is held:
// the sale sent again is answered with what stands, never "já emitida" as if its NFC-e were
// valid, and each later run, the panel's round and "Emitir Offline" on its note ask the
// authority again (its Retorno on the panel says so meanwhile).
// The mark is the till's own, in its own store: a store put back without it loses nothing the
// authority holds, as the sale's own consultation then finds the cancellation.
//   pRegistraCancelamentoIniciado(conexao, chave, justificativa, retorno);  // before the send
//   TConferenciaDoCancelamento r = pConfereCancelamento(c, conf, chave);    // asks the authority
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelt {
class TSqlConexao;
}

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

inline constexpr const char* kTabelaCancelamentos = "NFCE_CANCELAMENTO";
// How the note's Retorno begins while its cancellation has no known outcome (the panel's row).
inline constexpr const char* kRetornoCancelamentoSemResposta =
    "Cancelamento enviado à SEFAZ sem resposta conclusiva";

struct TCancelamentoIniciado {
  std::string Chave;
  std::string Justificativa;
};

// The cancellation of chave kept as begun (its own table: the note is not written before the
// event leaves). Raises when the store refuses: nothing may be sent then.
void pRegistraCancelamentoIniciado(TSqlConexao& conexao, const std::string& chave,
                                   const std::string& justificativa);
// The note of chave says, for the panel, that its cancellation has no known outcome yet.
void pMarcaCancelamentoSemResposta(TSqlConexao& conexao, const std::string& chave);
// The cancellations begun and not settled, oldest first; none in a store without the table.
std::vector<TCancelamentoIniciado> fCancelamentosIniciados(TSqlConexao& conexao);
// Whether chave has a cancellation begun and not settled.
bool fCancelamentoIniciado(TSqlConexao& conexao, const std::string& chave);
// The cancellation of chave settled by the authority's answer: cancelled with that protocol
// (the note recorded cancelled), or not cancelled (the note's Retorno as before). Both take the
// mark away, in the note's transaction. The first returns the notes recorded cancelled.
int pCancelamentoConfirmado(TSqlConexao& conexao, const TCancelamentoIniciado& c,
                            const std::string& protocolo, const std::string& protocoloAutorizacao);
void pCancelamentoNaoRegistrado(TSqlConexao& conexao, const std::string& chave);

enum class TSituacaoDoCancelamento { SemCancelamento, Cancelada, NaoCancelada, Desconhecida };
struct TConferenciaDoCancelamento {
  TSituacaoDoCancelamento Situacao = TSituacaoDoCancelamento::SemCancelamento;
  std::string Protocolo;  // the cancellation's, when cancelled
  std::string Motivo;     // what the authority said, or why it could not be asked
};
// The begun cancellation of chave asked of the authority (one consultation) and settled when
// the answer is known. SemCancelamento when chave has none. Never raises: a store that refuses
// leaves it begun (Desconhecida).
TConferenciaDoCancelamento pConfereCancelamento(TControladorNFCe& controlador,
                                                TConfiguracaoIniNFCe& configuracao,
                                                const std::string& chave);
// Every begun cancellation asked of the authority, as pConfereCancelamento, while parar, when
// given, says no (asked before each); how many stay begun.
int pConfereCancelamentosIniciados(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                   const std::function<bool()>& parar = {});

// What the shop and the sales system are told of a cancellation whose outcome is not known.
std::string TextoDoCancelamentoSemResposta(const std::string& numnf, const std::string& chave);

}  // namespace zelt::nfce
