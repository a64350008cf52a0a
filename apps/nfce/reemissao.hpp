// apps/nfce/reemissao.hpp
// The re-emission of a sale stored as pending (OFF_LINE 1): the sale is rebuilt from its rows in
// the local store (its note, items and payments) instead of the sales system's tables, issued
// again through the same issue as a sale of the command line (TEmissaoNFCe::fEmiteNFCe) as an
// offline-contingency NFC-e with its stored number and cNF and its sale date as the
// contingency moment, and on authorization the note becomes a sent one (OFF_LINE 0, key,
// protocol). The note keeps its number and its sale number; when its transmission settled the
// online document the sale went out with first (TEmissaoNFCe::fTransmitePendente), that
// number gets a note of its own (registrarNotaSubstituida).
//   pEmiteNFCeOffline(controlador, configuracao, nota.ID, nota.NUMNF);   // raises on failure
// Failures are EZeltException with the message the panel shows after "Falha na emissão da
// NFCe: ". Once the authority authorized the document, a store that cannot record it is
// reported (log and box "reissue.store-failed") and the authorized XML stays on disk; the
// call then returns normally, as the NFC-e is issued.
//
// The settlement of a contingency document refused for its number (539 naming another sale's
// document, 206), which gives the sale a new document with a new number, writes and syncs in
// this order (TEmissaoNFCe::EmitirComNovoNumero, PrepararDocumento; RegistrarNovoDocumentoDaVenda):
//   1. the refused document's mark "<key>-semvalor.ini", never valid, naming the key drawn for the
//      new document (Substituta=), as its number is drawn and before anything else hears of it;
//   2. the number's reservation: the ledger's row (reservado, that key, the proof), the till's
//      record of it beside the documents (Caixa-<id>/Reserva), the proof in Caixa.ini, and last
//      the till's mark in the numbering file;
//   3. the reservation record told that the number goes to a document;
//   4. the new document's file "<key>-nfe.xml", signed;
//   5. the sale's record Caixa-<id>/<hex>.venda naming it;
//   6. one store transaction: the note takes the new document (pending, its receipt owed), its
//      ledger row with sale and till, the refused document's row never valid naming it;
//   7. the send; the answer over the document's file (nfeProc); the receipt printed and recorded;
//      the settings; the note authorized.
// What a power cut between two of them leaves, and what the next "Emitir Offline" does (the
// sale sent again by the sales system in between is answered with what the store holds):
//   - before 1, or after 1 and before the numbering file's mark: nothing of a new document. The
//     refused one goes again, is refused again, and the settlement is made anew (the person at
//     the panel is asked again); a reservation that never reached the numbering file is given
//     back, and its number taken again.
//   - after 2, before 4: the mark names a key whose number is still this till's reservation
//     (TControladorNFCe::ReservaConfirmadaDaChave): the new document is made on that number and
//     cNF (TEmissaoNFCe::fRefazSubstituta), recorded and sent; no number is taken.
//   - after 4, before 6: the mark (after 5, the sale's record too) names a document of the save
//     folder that names this till and this sale, and the ledger holds its number reserved after
//     the refused one's (step 2): it is the sale's new document, recorded with the refused one's
//     row and settled as an interrupted sale is (consulted; sent when the authority lacks it).
//     A store that lost step 2 takes it only on the authority's word (it went out, or the
//     refused number is another document's); the mark and the record alone prove nothing.
//   - after 6: the store holds both; the note's transmission settles the new document.
// Another sale of this till numbered in between settles a reservation the cut left open before
// its own (voided as the till's, its kept file removed): the refused one then goes again as
// before 1. A settlement whose refused document replaced an online one ("-pendente.ini") is
// made anew too, its online document settled then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/movimento.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {
class TNFeInutilizacao;
}

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

// One stored item row as the sale's item is filled from it.
struct TLinhaItemVenda {
  std::string DESCRICAO, CODIGO, UNIDADE, NCM, CFOPEST, ORIGEM, xCST_ICMS, xCSOSN, PIS_COFINS,
      CEST;
  Currency QTDE, PR_UNIT, ALIQ_ICMS, VALNAC, VALIMP;  // an empty column reads 0
};

// Fills the sale's item nItem from the row: description, code, unit, CFOP, NCM, the "T" marks,
// origin and approximate tax, ICMS by CST (base and value for CST 00 and 10), PIS and COFINS
// by the PIS_COFINS code ("01": 0.65 % and 3.00 %), CSOSN and CEST. The subtotal is quantity ×
// unit price cut to cents (TruncaDecimais), as the store's sales have always been re-issued.
// An origin that is no number raises EConvertError.
void PreencherItemDaLinha(TMovimentoItens& item, const TLinhaItemVenda& linha, int nItem);

// The sale's date of a stored DATA_EMISSAO: that date without its time (0 when unreadable).
TDateTime ObterDataVenda(std::string_view dataEmissao);

// Retries the settlement of every online number still open (kNotaEmAcerto; only the note of
// ID somenteId when not 0) whose contingency document the store holds as transmitted: each is
// consulted and cancelled by substitution, recorded as denied or cancelled, or its number
// voided (TEmissaoNFCe::fAcertaOnline), and its note says so; one that stays open says why in
// its RETORNO. Then (all notes, somenteId 0) the pending notes whose contingency document the
// authority refused for a date-time of emission ahead of its own (703, a till's clock that was
// ahead) are transmitted again as they are once that time has passed (by the authority's time
// as the store's last one tells it in the same boot, else by the till's clock), all but the
// note of ID exceto, and nothing is printed. No box is shown. Returns how many settlements
// stay open. The panel calls it when it opens, every transmission before its own.
int pAcertaNotasEmAcerto(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                         std::int64_t somenteId = 0, std::int64_t exceto = 0);

// The pending notes whose contingency document the authority refused for a date-time of
// emission ahead of its own (703); none when the store cannot say (logged).
std::vector<TNotaRecusada> fNotasRecusadasPeloRelogio(TControladorNFCe& controlador);
// Transmits such a note's document as it is once its time has passed (see pAcertaNotasEmAcerto),
// nothing printed; false (logged) when it did not go or was not authorized.
bool pTransmiteRecusadaPeloRelogio(TControladorNFCe& controlador,
                                   TConfiguracaoIniNFCe& configuracao, const TNotaRecusada& nota);

// Whether the contingency document of that key is authorized, from the facts: the store's
// note of it transmitted, or its file in the save folder holding the authority's authorization
// protocol of that key (a transmission killed before its last step); the note is then brought
// up to date. A denied note, or neither fact: false.
bool fContingenciaAutorizada(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                             const std::string& chave);

// The numbers the ledger holds open (to void, pending in contingency or awaiting their outcome)
// whose voiding the authority answered (102) in a file the voiding service saved
// ("<Id>-procInutNFe.xml" of the voiding folder) while the store never recorded it (a run
// killed between the voiding and its record): recorded voided now, with that answer's protocol
// (pRegistraNumerosInutilizados). So is a number whose voiding the authority answered as done
// before (563: another till voided it, or an earlier request whose answer was lost). One look at a file name per open number; nothing is sent.
// Returns the numbers recorded; failures are logged.
int pRegistraInutilizacoesGravadas(TControladorNFCe& controlador,
                                   TConfiguracaoIniNFCe& configuracao);

// The shop's voiding of a range (the operations window's "Inutilização" page) as the authority
// answered it (inu after TWebServices::Inutiliza, which raises for any answer but 102): voided
// (102, with its protocol) or voided before (563, the same range: by this till or another one,
// whose number an earlier version recorded here), every open number of the range this store
// holds is recorded voided and its note settled (pRegistraNumerosInutilizados), the log saying
// how many. Any other answer changes nothing. Returns the notes changed; failures are logged.
int RegistrarInutilizacaoDaLoja(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                const TNFeInutilizacao& inu, const std::string& justificativa);

// The notes "A inutilizar, a confirmar" of another till's number (an earlier version recorded a
// live neighbour's open reservation as an identity this till had left behind:
// TControladorNFCe::CaixaVizinhoDoNumero): their keys, from the ledger's open rows.
std::vector<std::string> fNumerosDeOutrosCaixas(TControladorNFCe& controlador);
// Such a note of chave settled on the authority's word: when a document holds its number there
// (the key itself authorized, cancelled or denied, or another key of the number named), the note
// is closed as another document's number (CANCELADA 1, the ledger outra_nfce) and says so, and
// the log too; true then. Otherwise (no such note, the authority knows no document of it or
// cannot tell) nothing changes, and false. Nothing is ever voided here, and nothing of the
// other till's becomes this till's: a number nobody voided stays for the shop to confirm (a
// voiding the authority answers as done already settles it: RegistrarInutilizacaoDaLoja).
bool pAcertaNumeroDeOutroCaixa(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                               const std::string& chave);

// Re-issues the stored note (its ID and NFC-e number); see the top of this file. On the note of
// a number to void (kNotaAInutilizar), voids that number at the authority instead (the shop
// chose so at the panel) and records it voided (pRegistraNumerosInutilizados); it raises,
// voiding nothing, while a document of the save folder or another till's mark in the numbering
// file holds the number (TControladorNFCe::MotivoParaNaoInutilizar). On the note
// of an online number whose settlement is open, retries that settlement instead, and raises
// with the reason it stays open. A contingency document the authority refuses for its content
// is recorded so on its note (TRecusaNaTransmissao: RETORNO the code, the reason and what to
// mend) and raises with that text; the next call generates it again from the note's rows as
// the shop mended them (TEmissaoNFCe::fRegeraContingencia: the same number, series, cNF and
// date-time; a change of values, parties or date is refused) before it goes, and prints the
// new receipt once it is authorized. One refused for a date-time ahead of the authority's
// (703) is not changed: it raises saying so until that time has passed, then goes as it is.
// One refused 539 for a number the sale's own document holds adopts that document (the note
// authorized with it, the refused one's row never valid and naming it, nothing issued again);
// one whose number holds a document nothing here identifies is consulted, and once the
// authority says it is authorized or denied the person at the panel is asked whose it is (box
// "reissue.number-of-other", its keys at its end: "Sim" another sale's, the sale renumbered and
// its receipt printed; "Não" this sale's, adopted; "Cancelar" later), never in the sales
// system's runs. Unanswered, the note waits for the shop's answer (RECUSA_CSTAT
// kRecusaAguardaALoja, its RETORNO naming the document to check) and this raises with that
// text, except after the person's "Cancelar", which returns: nothing more to tell them. A
// document the mark beside the refused one names as its replacement is taken only with this
// till's signature over what it claims (MotivoDeNaoSerDaLoja); otherwise the refused document
// goes on its ordinary road, and its mark goes once the authority authorizes it. A pending note
// whose document's XML is gone is issued again on its number (box "reissue.rebuilt", which says
// the customer's printed receipt is never valid when it was printed). The box that asks for a
// new receipt lays the keys out at its end and says what to do when the customer has left.
void pEmiteNFCeOffline(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                       std::int64_t idNota, const std::string& numnf);

}  // namespace zelt::nfce
