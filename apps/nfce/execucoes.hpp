// apps/nfce/execucoes.hpp
// TExecucoesNFCe: the two command-line runs that reach the tax authority.
//
// The issue run ("nfce E <1|2> <item table>", fColetaDadosNFCe) reads one sale from the dBASE
// tables of one of the two outside sales systems, Gorvel ("1") or Quesno ("2"): the sale's item
// table (one per sale, named on the command line) and the payments table FORPAG (all sales),
// both in the system's data folder. It fills the sale model, spreads the order discount or
// surcharge, issues the NFC-e (TEmissaoNFCe) and records the sale in the local store, authorized
// or not. The tables are only read, shared, with deleted records left out; before reading, the
// production-index flag in each table's header is cleared and its .MDX index file deleted
// (pRemoveMDXByte), as the sales systems' own reader expects.
//
// The cancel run ("nfce C", fCancelaUltimaNFCe) sends the cancellation event of the last NFC-e
// issued (Ultimavenda.ini names its XML file) and records it.
//
//   TExecucoesNFCe execucoes(controlador, configuracao);   // both borrowed
//   controlador.DefinirExecucoes(&execucoes);
//
// The sale is recorded in the store, pending, before its document's first byte goes to the
// authority (a contingency document, or one re-issued with another number, before it is sent
// or printed), and brought up to date with the outcome. The sale's number is taken by the issue
// under the numbering file's lock and written only once its document is so recorded. A sale the store holds already (the same
// sale number and every fact it carries, fNotaDaVenda of armazem.hpp: the number alone never
// makes another basket, customer or payment the same sale, as a sales system put back numbers
// its sales again) is not issued again: its run answers with what the store has, naming that
// document's day and time ("Venda 5001 já emitida em 13/12 às 10:02, NFC-e 7": the tables carry
// no date, so a number used again for a sale identical in every fact is answered so, never
// silently), or, when an earlier run died between the send and the outcome, settles that sale
// with its own number and document (TEmissaoNFCe::fRetomaEmissao). A sale of other facts under a
// number whose online document left and was never printed (an item added after a lost answer)
// is issued anew; that document, consulted first when its send had no outcome, is named to the
// shop to cancel if no customer took it (the answer, the log, the note's RETORNO), never
// cancelled here. Before that look, what the save
// folder holds that the store lacks is taken back into it when the store is not the till's
// (pRecuperaDoDisco of recuperacao_nfce.hpp): the document naming this till and this sale, with
// its basket, is its note. A pending note whose key the authority, consulted, holds authorized or
// denied is recorded so at once (protocol, state), so that nothing is signed again behind it.
//
// Outcomes go to the controller's vRetornoNFCe and log, boxes through its dialogs:
//   - no store open, or a store that refuses the sale before its send: false, with a message
//     naming the store; nothing is sent;
//   - more than kLimiteItensNFCe items: false, no number taken, the table read no further;
//   - a certificate that cannot sign for the shop (it does not load, its token's key stays
//     locked, it names another CNPJ): false with "Certificado digital: <reason>", before any
//     call to the authority and before a number is taken (the cancel run sends no event);
//   - the item table's name is no plain file name (a folder separator, ".."): false, with
//     "Nome de tabela inválido: <name>";
//   - a data folder that does not exist, a table that cannot be read: false, with the message;
//   - an empty item table: nothing issued, the window closed (pFinalizaSistema);
//   - an item row that cannot be read (an origin that is no number, a value that is no
//     number): false with "Erro ao coletar as informações! ..." and nothing issued or stored;
//   - a local refusal of the issue (schema, signature, size, a store that cannot record the
//     sale within a few seconds; see emissao.hpp): false with the reason, nothing sent,
//     printed, recorded or numbered;
//   - the other failures (see emissao.hpp), the sale stored as offline;
//   - a store that refuses the sale: an error box and the log; the outcome of the issue stands
//     and the authorized XML stays where the issue saved it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "apps/nfce/interfaces.hpp"
#include "apps/nfce/movimento.hpp"

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

// The most items one NFC-e may hold: a larger sale is refused before anything is sent, and
// its table is read no further.
inline constexpr int kLimiteItensNFCe = 990;

class TExecucoesNFCe : public IExecucoesNFCe {
 public:
  TExecucoesNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao)
      : FControlador(controlador), FConfiguracao(configuracao) {}

  bool fColetaDadosNFCe(const std::string& Sistema, const std::string& BancoDados) override;
  bool fCancelaUltimaNFCe(const std::string& XML, const std::string& Justificativa) override;
  // After the sale's answer is written (in the settlement's own process, acerto_separado.hpp,
  // where the program starts one): the store's pending notes of other sales
  // (pRegularizaPendencias of emissao.hpp), then the save folder's settlement until nothing is
  // left or another run waits for the folder (pConfereDisco of recuperacao_nfce.hpp).
  void pRegularizaPendencias() override;
  bool ChegouAVenda() const override { return FChegouAVenda; }
  std::int64_t NotaDaVenda() const override { return FIdNotaDaVenda; }
  // In the settlement's own process (acerto_separado.hpp), what the run that started it knew,
  // and how long pRegularizaPendencias waits for the program folder (none in a sale's run: a
  // folder in use skips the round).
  void DefinirChegouAVenda(bool chegou) { FChegouAVenda = chegou; }
  void DefinirNotaDaVenda(std::int64_t id) { FIdNotaDaVenda = id; }
  void DefinirEsperaDaPasta(std::chrono::milliseconds espera) { FEsperaDaPasta = espera; }
  // Whether the last pRegularizaPendencias let the folder go to another run that waited for it
  // before the folder's files were settled: the settlement goes on in its turn.
  bool CedeuAPasta() const { return FCedeuAPasta; }

 private:
  TControladorNFCe& FControlador;
  TConfiguracaoIniNFCe& FConfiguracao;
  std::int64_t FIdNotaDaVenda = 0;  // the note of this run's sale, once recorded
  bool FChegouAVenda = false;       // the run came to its sale's own road (a store, a sale)
  std::chrono::milliseconds FEsperaDaPasta{0};
  bool FCedeuAPasta = false;
};

// Clears the production-index flag (header byte 28) of the table file and deletes its .MDX
// index file. The name gets ".DBF" when it holds no ".DBF" (any letter case); the files are
// found in any letter case. A file that does not exist: nothing done. Only a file with a valid
// table header is written to: any other raises EZeltDbfException, as does a failed write; a
// missing or undeletable index file is ignored.
void pRemoveMDXByte(const std::filesystem::path& tabela);

// The card brand of a Gorvel payment's card text (trimmed, upper-cased): "visa" for
// "VISA CREDITO" and "VISA DEBITO", "master card" for "MASTER CREDITO" and "MASTER DEBITO",
// "american express" for "AMEX CREDITO", "-1" (no brand) for anything else.
std::string fGetBandeiraNome(std::string_view texto);

// The form of payment of a FORPAG code, matched exactly as read (letter case and blanks
// count): CD cash, CC cheque, CI and CM credit card, CA and CE debit card, CP food voucher, TI
// meal voucher, CR store credit, FI FA PE CV CO FU MU other; any other text (the discount and
// surcharge rows DE and AC too) cash.
TFormaPagamento FormaDaSigla(std::string_view FORMA);

// Whether a table name from the command line names a file of the data folder itself: not
// empty, no folder separator ("/" or "\"), no "..", no control characters.
bool NomeDeTabelaSimples(std::string_view nome);

}  // namespace zelt::nfce
