// apps/nfce/numeros_perdidos.hpp
// A till put back whole from a copy (its store, Caixa.ini and its own save folder) while the
// shop's numbering file, which lives with the sales system, was not: the file's mark of this
// till names a number above every number its ledger holds. The ledger records a number before
// the file's mark moves to it (numeracao.hpp), so those numbers are this till's and its store
// lost them, with whatever documents they carry; a sale the sales system sends again (its answer
// lost before the copy was put back) may be one of them, and issued as new it would get a
// second NFC-e.
//
// Before a new sale takes a number, the till learns them from the authority: a consultation by
// a key of that number with a numeric code of its own is answered 562 naming the key that holds
// the number (or 217: no document holds it), and that key is consulted. A document the
// authority holds is recorded in the store as a note without a sale ("NFC-e deste caixa
// perdida", kRetornoPerdida), authorized, cancelled or denied as it stands, with its number in
// the ledger and its key in kTabelaPerdidas; a number nothing holds is recorded "A inutilizar, a
// confirmar" (a gap, or a contingency document whose XML went with the copy: only the shop
// voids it). At most kSondasPorVenda numbers are asked per sale, oldest first, each recorded:
// the ledger's top moves up, and the sale is held until every one was asked.
//
// Nothing tells which sale a lost document was (its XML, which names the sale, is gone): while a
// lost authorized document the shop has not released stands, every new sale is held, nothing
// numbered, and the answer names the documents and the way out. The shop checks them at the
// authority's portal by their keys: one that is the sale sent again means that sale has its
// NFC-e (the sales system is told by hand, the sale never sent again); when none is a sale to
// be sent again, it writes in nfce.ini, section [Caixa], NumerosConferidos=<the highest of their
// numbers> (kChaveNumerosConferidos of identidade_caixa.hpp), a person's word that no program
// writes. The word acts once, at the next new sale of the till it was written on, before that
// sale learns anything: the lost documents up to that number the store holds then (an earlier
// answer named them) are recorded released (kColunaConferida), and the line is spent in
// nfce.ini (NumerosConferidosUsada=, with the day, the computer and the till's identity). From
// then on only the store's records judge: a copy of the program folder carries no live word,
// and a document learnt later (a store put back again) holds sales until a new word. A
// consultation that brings no answer holds the sale too, saying so: the sale sent again asks
// again.
#pragma once

#include <string>

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

inline constexpr const char* kRetornoPerdida = "NFC-e deste caixa perdida";
// The lost documents learnt so (key, number), beside their notes.
inline constexpr const char* kTabelaPerdidas = "NFCE_PERDIDAS";
// Its column of the shop's word that released the document (the line, when and on which till);
// NULL while it holds new sales.
inline constexpr const char* kColunaConferida = "CONFERIDA";
inline constexpr int kSondasPorVenda = 8;

// Why a new sale may not take a number now (see above); "" when it may. Never raises: what
// cannot be read or asked holds the sale, saying so.
std::string ConferirNumerosPerdidos(TControladorNFCe& controlador,
                                    TConfiguracaoIniNFCe& configuracao);

}  // namespace zelt::nfce
