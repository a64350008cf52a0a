// apps/nfce/emissao.hpp
// The NFC-e issue: one sale of the sale model (TMovimento, movimento.hpp) becomes an NFC-e of
// the issuing component's document list and is sent to the tax authority for authorization.
//   TEmissaoNFCe emissao(controlador, configuracao);      // both borrowed
//   if (!emissao.fEmiteNFCe(venda)) venda.Offline = true;  // then the caller stores the sale
// In order: the DANFE is prepared; the authority's service status is asked (when the emission
// form is normal and the machine has a network), once more when it is not "in operation", and
// the issue falls back to offline contingency when it still is not; the document is filled from
// the sale and the issuer settings, signed and checked against the official schema, sent as a
// synchronous lote of one (lote number = cNF), saved, printed and made into a PDF through the
// linked DANFE; the final step stores the last number, writes Ultimavenda.ini and saves (and
// re-applies) the settings. The outcome goes to the controller's vRetornoNFCe and log; the sale
// gets its cNF, key, protocol and XML.
//
// The result is true exactly when the authority authorized the document. Once it did, no later
// failure (saving the XML, printing, the PDF, the final step) changes that: such failures are
// logged and shown in a warning box. An offline document carries the moment the run switched to
// contingency (dhCont), or the sale's own date when the sale comes back for re-emission.
//
// A document the shop's own checks refuse never leaves the machine and is never uncertain: the
// schema, the signature, the certificate, the authority's size limit (500 KB) and the store
// that must record it pending come before the first byte goes out. Such a refusal answers false
// with its reason, sends and prints nothing, and uses no number: a sale of the issue run
// (NumerarVenda) takes its number here, held under the numbering file's lock while its document
// is built, signed, checked and recorded, and written only once all of that passed.
//
// An online document that is not authorized never reaches the customer. What becomes of the
// sale goes by the class of the authority's answer (fiscal/services/respostas_sefaz.hpp).
// Contingency is for a document the authority could not take now, never for one it refused:
// a document refused for its content (a wrong CSC, 464; an NCM, 778; a schema, a date ...) is
// refused again byte for byte, so the sale ends there, false with the authority's code, its
// reason and what the shop must mend; nothing is printed, the sale is left pending nowhere,
// and its number is given back to the numbering file (the authority registers no refused
// document, so the next sale takes it), unless another run took a number since (or the sale
// was resumed after a kill): then it is logged and told to the caller as a number to void.
// When its send got no definitive answer (and consulting its key settled nothing), the
// authority may hold it all the same, and a number sent in normal emission may never come back
// in contingency (539): the sale goes on as an offline-contingency document (tpEmis 9) with the
// next number, signed, kept as "<key>-nfe.xml" in the save folder and printed, and the online
// key is kept beside it ("<key>-pendente.ini") and told to the caller (ChaveOnlineEmAcerto,
// while AntesDoEnvio runs) so that the store holds the online number as a settlement still
// open. It is settled when the contingency document is transmitted (fTransmitePendente), or
// later (fAcertaOnline): authorized, it is cancelled by substitution (event 110112 naming the
// contingency document); denied, recorded as such; unknown to the authority (217), its number
// is voided (inutilização), unless the authority holds that number as another document's (the
// consultation names it, 562, or the voiding is refused as used, 241): then it was never valid
// and is recorded so, nothing voided. A contingency document whose transmission is refused for
// its number (539, 206) is never valid either. A 539 names the document that holds the number:
// one this till knows as this note's or this sale's is the sale's own, adopted, nothing issued
// again; one known to be another sale's gives the sale the next number and a new document
// (fTransmitePendente), the customer's receipt to be exchanged; one nothing identifies is held
// until a person says whose it is (PerguntarDonoDaCitada). An online document the service could not process now (108, 109,
// the rate limit 656) keeps its number for the contingency document (the authority holds
// nothing of it), as do one whose send never got a connection (no byte of it left the
// machine) and a sale that went offline before any send (the status service paralysed or out
// of reach). A refusal of the number (539 naming another document's key, 206 a voided
// number) at the first send is no contingency. When the document a 539 names is the sale's own
// (its XML in the save folder, vouched for by the authority, names this till and this sale with
// its basket; or the store, the ledger, the record of the sale say so), it is the sale's answer,
// and no other number is taken. Otherwise the numbering file moves past that number and
// the sale is issued once more with the next one; a second refusal ends the issue as a
// refusal, nothing printed. A denied document (110, 301, 302) is kept as the denied nfeProc
// and the sale marked Denegada; nothing is printed. Every signed document is saved before its
// first byte goes to the authority.
//
// A sale left in contingency answers false (the sales systems take anything not authorized as
// false) with the contingency document's key and a message that begins "Operacao efetuada em
// contingencia!", so that it is told apart from a failure.
//
// Failures (the box is shown first, through the controller's dialogs):
//   - the status service fails on the schema or the certificate file ("Schema", "pfx"):
//     "issue.status-schema", EAbortSilencioso; no number is taken;
//   - the sale's number is no integer: "issue.forpag-mismatch", EAbortSilencioso;
//   - the issuer's city code is no integer: "issue.city-code", false, nothing else done;
//   - the issuer's CEP is no integer: EConvertError, nothing else done;
//   - signing fails (the key, the PIN, the certificate's CNPJ): "issue.sign-failed", the
//     run stops with its reason (EAbortSilencioso), nothing sent, nothing stored, no number;
//   - no certificate serial number, the schema check fails, the message is over 500 KB, the
//     store refuses the pending record: a local refusal (above), with "issue.no-certificate",
//     "issue.schema", "issue.too-large" or "issue.store-failed";
//   - the send fails or is refused: false, with "issue.duplicity" when the answer speaks of
//     duplicity.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/movimento.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {
struct TNFe;
}

namespace zelt::nfce {

class TControladorNFCe;

inline constexpr const char* kArquivoUltimaVenda = "Ultimavenda.ini";

// How far the till's clock may be from the authority's: beyond it the authority refuses the
// document's date (703 ahead, 704 behind), so the sale is refused before it is signed.
inline constexpr long long kToleranciaRelogioSegundos = 5 * 60;
// The till's clock against the authority's receipt time of its status answer, in whole seconds
// (positive: the till is ahead). Both are wall times of the issuer state's zone.
long long DiferencaDoRelogio(TDateTime computador, TDateTime sefaz);
// "2 h 05 min adiantado" (beyond an hour to the nearest minute), "7 min 30 s atrasado",
// "3 s adiantado", "certo" (0).
std::string DescreverDiferencaDoRelogio(long long segundos);
// The refusal of a sale for a clock that far off, "" within the tolerance.
std::string RecusaPorRelogio(long long segundos);

// The till's clock at one moment, with the machine's boot id and its seconds since boot
// (CLOCK_BOOTTIME, which setting the wall clock does not move).
struct TMarcaRelogio {
  TDateTime Computador;
  std::string Boot;
  double SegundosBoot = 0;
};
// The machine's boot id and seconds since boot now, with the till's clock given.
TMarcaRelogio MarcaDoRelogio(TDateTime computador);
// How far the till's clock now is from the authority's, judged by the last authority time the
// store keeps (THorarioSefaz), in whole seconds (positive: ahead). Within the same boot the
// authority's time now is that time plus the seconds run since, so a clock set wrong since is
// found either way. After a reboot (or with boot seconds that went back) only a clock behind
// the last authority time is known to be wrong: that difference; nullopt when nothing can be
// said.
//   ultimo {Sefaz 10:00:00, boot "b", 100 s}; agora {12:00:30, boot "b", 130 s}  // 7170
//   ultimo {Sefaz 10:00:00, boot "b", 100 s}; agora {09:00:00, boot "c", 5 s}    // -3600
std::optional<long long> DiferencaPeloUltimoHorario(const THorarioSefaz& ultimo,
                                                    const TMarcaRelogio& agora);

// What a settlement of the store's pending notes did (see TEmissaoNFCe::RegularizarPendencias).
struct TRegularizacao {
  int Autorizadas = 0;    // notes awaiting their outcome found authorized and recorded so
  int ProvasGravadas = 0; // authorized notes whose proof was written now
  int ProvasFaltando = 0; // authorized notes whose proof still cannot be written
  int Consultas = 0;      // keys asked of the authority
  int Adiadas = 0;        // notes left for a later try (pAdiaPendencia)
};
// The notes one settlement looks at, and the keys it asks the authority about at most: the
// rest wait for the next round.
inline constexpr int kJanelaDaRegularizacao = 50;
inline constexpr int kConsultasPorRegularizacao = 3;

// How the transmission of a contingency document settled the online document it replaced.
struct TAcertoOnline {
  std::string Chave;              // the online document's key
  std::string ChaveContingencia;  // the contingency document that replaced it
  TSituacaoNFCe Situacao = TSituacaoNFCe::Indefinida;  // at the authority, when settled:
  // Autorizada (then cancelled by substitution), Denegada, NaoEncontrada (then its number
  // voided) or Cancelada (by somebody else)
  std::string Protocolo;          // its authorization or denial protocol
  std::string ProtocoloAcerto;    // the substitution's or the inutilização's protocol
  std::string Texto;              // what became of it, both keys named (log and store)
  // NaoEncontrada, and its number is another document's at the authority (the consultation
  // named it, ChaveDaOutra, or the inutilização was refused as the number is used, 241): it
  // was never valid, and nothing was voided.
  bool NumeroDeOutra = false;
  std::string ChaveDaOutra;
};

// A contingency document the authority refused at its transmission for its number (539: another
// document holds it; 206: voided), whose sale went on with a new number and document.
struct TDocumentoSemValor {
  std::string Chave;        // the refused document, never valid (its receipt is the customer's)
  std::string Numero;       // its nNF
  int cStat = 0;
  std::string ChaveDaOutra; // 539: the document that holds the number, when named
  bool Adotada = false;     // that document is the sale's own, adopted: nothing issued again
  std::string Texto;        // why it is never valid (the store's row, the log)
};

class TEmissaoNFCe {
 public:
  TEmissaoNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao)
      : FControlador(controlador), FConfiguracao(configuracao) {}

  // Before anything goes to the authority and before a number is taken: the certificate loads
  // (the token found, its PIN accepted; the window asks for a missing PIN), its key answers,
  // and it is the issuer's (the CNPJ root). Otherwise a configuration error, never a
  // contingency: false, vRetornoNFCe says why, error box "issue.certificate". A PFX (file,
  // data or address) without the certificate's serial number in the settings is such an
  // error too: the serial number is what makes the issue sign. Without any certificate source
  // there is nothing to check (the issue goes its unsigned road).
  bool fConfereCertificado();
  // Issues the sale; true when the authority authorized it (see the top of this file).
  bool fEmiteNFCe(TMovimento& Movimento);
  // Whether the last fEmiteNFCe ended in a local refusal: nothing sent, printed or numbered.
  bool RecusadaLocalmente() const { return FRecusaLocal; }
  // Whether the last fEmiteNFCe or fRetomaEmissao ended refused by the authority (its content,
  // or two numbers taken): nothing of the sale is at the authority, nothing was printed, and
  // the sale is no pending one (the caller drops its record).
  bool RecusadaPelaSefaz() const { return FRecusada; }
  // After such a refusal, when its number could not go back to the numbering file (another
  // sale took the next one since, or the sale was resumed after a kill): that number, which no
  // document of the shop's holds any more and which is to be voided; 0 otherwise.
  int NumeroAInutilizar() const { return FNumeroAInutilizar; }
  // While AntesDoEnvio runs for a contingency document that replaces an online one sent
  // without a definitive answer: that online document's key (its settlement is open from
  // then on); "" otherwise.
  const std::string& ChaveOnlineEmAcerto() const { return FChaveOnlineEmAcerto; }
  // The online document the contingency document of chave replaced: its pending record beside
  // the file, or the store's open settlement naming chave when that record cannot be read.
  std::string ChaveOnlineDaContingencia(const std::string& chave);
  // Transmits a pending sale's contingency document, the file "<chave>-nfe.xml" of the save
  // folder, exactly as it was signed. The online document it replaced, when one is recorded,
  // is consulted first (an authority that cannot tell: nothing is sent). True when the sale
  // ends authorized: the sale carries the contingency document's key and protocol, the XML is
  // saved, the DANFE printed and the final step run as for an issue. False otherwise, with
  // vRetornoNFCe saying why; a denial sets Denegada; a refusal of its content sets
  // RecusaNaTransmissao (the document is never sent again as it is: fRegeraContingencia, or,
  // for a date-time ahead of the authority's, the same bytes once that time has passed). Once the contingency document is
  // authorized or denied, the online one is settled (see the top of this file) and
  // AcertoOnline says how; one that cannot be settled yet (the substitution refused, the
  // inutilização out of reach) stays recorded beside the contingency document for the next
  // transmission, logged and shown. A contingency copy with the online document's own number
  // (made so by earlier versions) is settled as they did: an authorized online document is
  // adopted and the copy never sent.
  // A contingency document refused for its number (539 naming another document: a numbering
  // file put back, another till; 206: voided) is never valid, and sending it again would be
  // refused for ever. The document a 539 names is looked at first (ConfirmarNumeroDeOutra): the
  // sale's own is adopted (DocumentoSemValor with Adotada, the sale carrying that document; the
  // caller records both), one nothing identifies holds the sale (Retencao). Otherwise the sale
  // becomes a new online document with the next number (settled as an issue's is: authorized,
  // or on in contingency with the next number again), AntesDoEnvio told of it with
  // DocumentoSemValor set so that the store records both in one transaction, and its receipt
  // printed (when ImprimirNaTransmissao) in place of the customer's.
  bool fTransmitePendente(TMovimento& Movimento, const std::string& chave);
  // After such a refusal in the last fTransmitePendente: the refused document; none otherwise.
  const std::optional<TDocumentoSemValor>& DocumentoSemValor() const { return FSemValor; }
  // When the authority refused the document of the last fTransmitePendente for its content:
  // its code, the refused document's DigestValue, and what the store and the panel say of it
  // (the code, the reason, what to mend, and how the sale goes on).
  struct TRecusaTransmitida {
    int cStat = 0;
    std::string Digest;
    std::string Texto;
  };
  const std::optional<TRecusaTransmitida>& RecusaNaTransmissao() const { return FRecusaTransmitida; }
  // A contingency document refused 539 names the key that holds its number. Its sale is given a
  // new number only once that document is known to be another sale's: the save folder's file of
  // it (its content vouched for by the authority's digest), the store's note, the ledger's row
  // naming another sale or till, or the number's reservation made on a numbering file found
  // behind this till's own ledger (put back from a copy: the numbers other tills took since were
  // lost from it). One this till knows as this note's or this sale's (the same number and
  // numeric code, the online document it replaced, the save folder's file, the store's note, the
  // ledger's row, the record of the till's sales) is the sale's own: consulted and adopted
  // (authorized: the sale's document, its receipt printed as a transmission's is; denied: the
  // sale denied), the refused one never valid, nothing issued again. A key nothing identifies is
  // consulted first, and only what the authority holds (authorized or denied) is asked about:
  // the person's answer (PerguntarDonoDaCitada, asked with the question in the shop's words)
  // acts at once: another sale's gives the sale a new number, this sale's adopts it as above
  // (its protocol recorded; without its XML the shop is told where to get its DANFE). No
  // answer (unset: nobody to ask; Depois; an authority that cannot say now) holds the sale:
  // nothing is issued, the refused document stays pending, and Retencao says which document
  // waits for the shop's answer at the panel.
  enum class TDonoDaCitadaPelaLoja { DeOutraVenda, DestaVenda, Depois };
  // What the person is asked about: the refused document (its key and number), the sale, the
  // cited key ("" when the authority named none) and its consultation.
  struct TCitadaDesconhecida {
    std::string Chave, Numero, Venda, Citada;
    TDesfechoEnvio Consulta;
  };
  std::function<TDonoDaCitadaPelaLoja(const TCitadaDesconhecida&)> PerguntarDonoDaCitada;
  // Why the last fTransmitePendente held its document (see above), as the note, the panel and
  // the sale sent again say it; "" otherwise. RetencaoPelaLoja: the person asked chose to
  // decide later (nothing more to tell them).
  const std::string& Retencao() const { return FRetencao; }
  bool RetencaoPelaLoja() const { return FRetencaoPelaLoja; }
  // fTransmitePendente prints the receipt of an authorized document only when this is set (the
  // panel's background retries leave it clear: the customer has the receipt of those bytes).
  bool ImprimirNaTransmissao = true;
  // The contingency document of chave that the authority refused for its content, generated
  // again once the shop mended the cause: filled from the sale (rebuilt from the store's rows)
  // with the refused document's number, series, cNF, emission and contingency date-time, signed,
  // checked and kept on file in its place (the same key), ready for fTransmitePendente. False,
  // with vRetornoNFCe saying why, when it cannot be made, or when it would change what may not
  // change (DiferencasDaRegeracao): then the refused document stays on file as it was.
  bool fRegeraContingencia(TMovimento& Movimento, const std::string& chave);
  // What the last fRegeraContingencia refused to change (DiferencasDaRegeracao); "" otherwise.
  const std::string& DiferencasDaUltimaRegeracao() const { return FDiferencasDaRegeracao; }
  // Voids the number of the document of chave (that number alone, the key's year, model and
  // series) at the authority with the justification; returns the protocol. A number voided
  // already stays so; any other refusal raises with the authority's reason. Nothing is sent, and
  // it raises saying why, while another till's mark in the numbering file or another document in
  // the save folder holds the number (TControladorNFCe::MotivoParaNaoInutilizar).
  std::string fInutilizaNumero(const std::string& chave, const std::string& justificativa);
  // After fInutilizaNumero of chave raised: when the authority refused it as the number is used
  // (241) and, consulted once more, still does not know chave, the number is another
  // document's: that document's key ("" when the authority named none). nullopt otherwise (any
  // other refusal, or chave itself authorized or denied since).
  std::optional<std::string> NumeroUsadoPorOutra(const std::string& chave);
  // The authority's time now as the last authority time the store keeps tells it (the same
  // boot only); nullopt when it cannot tell.
  std::optional<TDateTime> HorarioSefazEstimado();
  // The online document the last fTransmitePendente or fAcertaOnline settled, if it settled one.
  const std::optional<TAcertoOnline>& AcertoOnline() const { return FAcerto; }
  // The online document the last fTransmitePendente or fAcertaOnline could not settle yet:
  // its key, the contingency key, and in Texto why it is still open and what to do.
  const std::optional<TAcertoOnline>& AcertoAberto() const { return FAcertoAberto; }
  // Settles the online document chaveOnline that the authorized contingency document
  // chaveContingencia replaced, as its transmission would have (see the top of this file):
  // consulted, then cancelled by substitution, recorded as denied or cancelled, or its number
  // voided. True when settled (AcertoOnline says how); false when it is still open
  // (AcertoAberto says why). Nothing is printed and no box is shown: the caller tells.
  bool fAcertaOnline(const std::string& chaveOnline, const std::string& chaveContingencia);
  // Prints the receipt of the sale's document of chave (authorized or pending in contingency),
  // the file of the save folder as it stands, and tells AposImpressao once the printer took it:
  // a sale whose earlier run never got its receipt out (the printer failed, or the run was
  // killed before printing).
  void fImprimeCupom(TMovimento& Movimento, const std::string& chave);
  // The adopted document citada whose XML the till lost, as the list's only document, made from
  // what the till holds (see ImprimirAdotadaSemXml): never signed, never saved, for its receipt
  // or its cancellation's event. False when the refused document chave is not on file.
  bool MontarAdotadaSemXml(const std::string& chave, const std::string& citada,
                           const std::string& nProt, const std::string& protocolo);
  // The sales system's issue run sets it: the last step writes Ultimavenda.ini with the sale's
  // document (its contingency document when it went to contingency; "-nfe.xml" alone when it
  // has none). No other road writes that file: it names the last sale the sales system asked
  // for, which its "C" cancels.
  bool GravarUltimaVenda = false;
  // Called once the printer took a receipt of the sale's document (never for one that failed;
  // the sale's Impressa is set just before), so that the store records it printed: a re-run
  // then prints no second receipt, and one whose print failed prints it then.
  std::function<void(TMovimento&)> AposImpressao;
  // Why the last receipt did not come out ("O cupom não foi impresso (<reason>)..."), for the
  // sales system's answer; "" once one did.
  const std::string& AvisoDeImpressao() const { return FAvisoImpressao; }
  // A sale an earlier run recorded and sent but never settled (the program was killed while the
  // authority answered, or before the store heard of the answer): its online document, the file
  // of chave, is settled as an uncertain send is. The authority's authorization or denial is
  // adopted; a contingency copy with its own number (as earlier versions made them) stays the
  // sale's document; an online document the authority does not know goes now (no receipt of
  // it was printed); an authority that cannot tell sends the sale on in contingency with the
  // next number, the online key kept to be settled. Result and side effects as fEmiteNFCe's.
  bool fRetomaEmissao(TMovimento& Movimento, const std::string& chave);
  // The sale of the contingency document chave, refused for its number and marked never valid
  // naming reservada, the key of the new document an interrupted settlement reserved and never
  // kept (SubstitutaSemValor): that document made now with its number and cNF, recorded
  // (AntesDoEnvio), sent and settled as fTransmitePendente's new number is; no number is taken.
  // DocumentoSemValor says what the refused one is. Result and side effects as fTransmitePendente's.
  bool fRefazSubstituta(TMovimento& Movimento, const std::string& chave, const std::string& reservada);

  // The issue run's sale comes without its number: with this set, a sale whose NumNota is
  // blank takes the next number of the numbering file (see the top of this file). Otherwise
  // the sale's own number is used, and a blank one is refused ("issue.forpag-mismatch").
  bool NumerarVenda = false;
  // Called for each document of the sale once it is signed, checked and kept on file, with the
  // sale holding its number, cNF, key and, in Retorno, what the store should say of it, before
  // the document is sent or printed: the issue run records the sale there (the first document)
  // or brings its record up to date (a contingency document, a document with a new number).
  // The number is written only after it returned; when it raises, the document is refused
  // locally with its message.
  std::function<void(TMovimento&)> AntesDoEnvio;
  // fRetomaEmissao prints the receipt of the settled sale only when this is set: the store
  // says its receipt was never printed.
  bool ImprimirNaRetomada = true;
  // Settles what failed writes left in the store (any sale but the note of ID exceto): an
  // authorized note whose proof is missing gets it, built from its signed document in the save
  // folder and the protNFe the store keeps; a note left awaiting its outcome after its send is
  // consulted, and an authorization or a denial the authority holds is recorded (its proof
  // written). Nothing is printed, sent or numbered; what cannot be settled now stays for the
  // next time (its sale's own run settles the rest). One round looks at the kJanelaDaRegularizacao
  // notes that are due (fNotasPendentes), asks about kConsultasPorRegularizacao keys at most
  // and none after one the authority did not answer, all within one operation's deadline; a
  // note it could not settle is tried again later, each time later (pAdiaPendencia). Failures
  // are logged, never raised. The caller holds the program folder's lock: one round at a time.
  // parar, when given, is asked before each note after the first: true ends the round there
  // (another run waits for the folder), its consultation already begun finished and recorded.
  TRegularizacao RegularizarPendencias(std::int64_t exceto = 0,
                                       const std::function<bool()>& parar = {});
  // Prepares the linked DANFE for printing (the receipt printer's port is opened here).
  void pPreparaDANFCe() { FConfiguracao.pPreparaDANFCe(); }

 private:
  // Step by step; each reads and writes the run's state below.
  void VerificarStatus(const TMovimento& venda);
  // The document of FDados for the sale, with a new number when novoNumero: filled, signed,
  // checked, the refused document it replaces marked never valid naming it (FRecusadaAMarcar;
  // with a new number, as the number is drawn), kept on file, the online key it replaces
  // recorded beside it (chaveOnline), the sale's record told (AntesDoEnvio, with
  // textoRegistro), and only then the number written.
  // False after a local refusal (the sale keeps its number, cNF and key of before).
  bool PrepararDocumento(TMovimento& venda, bool novoNumero, const std::string& textoRegistro,
                         const std::string& chaveOnline = {});
  // The refused document of the settlement (FRecusadaAMarcar) marked never valid, naming the
  // key of its sale's new document: at the new number's reservation, between the ledger's row
  // and the numbering file, so that a cut after the number reached the file finds the key the
  // number was reserved for. Raises EReservaNaoGravada when the mark cannot be written.
  void MarcarRecusada(const std::string& substituta);
  // The state of a transmission of a pending note at its start: no outcome, no settlement, no
  // refused document yet; the receipt printed only when ImprimirNaTransmissao.
  void IniciarTransmissao();
  // A local refusal: false, its reason in vRetornoNFCe and the log, its box; nothing printed.
  bool RecusaLocal(std::string_view id, const std::string& motivo);
  void Assinar();
  void Enviar(TMovimento& venda);
  // What a settled send means for the sale: authorized, denied, re-issued with the next number
  // (539 at the first send), or on in contingency.
  void Desfecho(TMovimento& venda, const TDesfechoEnvio& d);
  // The sale becomes a new offline-contingency document after its online one failed for motivo:
  // with the next number when the online document went out without a definitive answer
  // (chaveOnline, kept to be settled), with its own when the authority refused it.
  void EmitirEmContingencia(TMovimento& venda, const std::string& chaveOnline,
                            const std::string& motivo);
  // The answer of a sale left in contingency with the document of chave.
  void RespostaContingencia(const std::string& chave, const std::string& motivo);
  // The sale ends refused by the authority (see the top of this file): its answer, its
  // document file removed, its number given back when it was taken in this run.
  void RecusadaPelaSefaz(TMovimento& venda, const TDesfechoEnvio& d, bool caixa);
  // Prints the contingency document's receipt (Imprimir).
  void ImprimirContingencia(TMovimento& venda);
  // The sale of the contingency document chave, which d refused for its number, issued again
  // with the next number (see fTransmitePendente); false when a local refusal stopped it (the
  // sale keeps that document).
  // reservada: the key an interrupted settlement reserved for the new document (its number and
  // cNF are taken again; no number is reserved).
  bool EmitirComNovoNumero(TMovimento& venda, const TDesfechoEnvio& d, const std::string& chave,
                           const std::string& reservada = {});
  // Whose the document of citada is, that the authority says holds the number of the refused
  // contingency document chave of the sale (see PerguntarDonoDaCitada); porque says how it is
  // known. The list's document is chave's again afterwards.
  enum class TDonoDaCitada { DaVenda, DeOutra, Desconhecida };
  TDonoDaCitada DonoDaCitada(const TMovimento& venda, const std::string& chave,
                             const std::string& citada, std::string& porque);
  // The sale's own document citada adopted for the refused contingency document chave (see
  // PerguntarDonoDaCitada); true when it is authorized. consultada: its consultation, when made
  // already (else it is consulted here).
  bool AdotarCitada(TMovimento& venda, const TDesfechoEnvio& d, const std::string& chave,
                    const std::string& porque, const TDesfechoEnvio* consultada = nullptr);
  // The receipt of the adopted citada, authorized (protocolo: the consultation's protNFe), whose
  // XML the till lost, printed from what it holds: the refused document chave carries the sale's
  // items, payments and consumer; the key, its numeric code and number are citada's; the
  // protocol the authority's; the QR code is the online one, which needs only the key and the
  // CSC (a QR version that writes the emission time into it prints nothing: that time is not
  // known). Nothing of it is kept: the list's document is chave's again. True once the printer
  // took it.
  bool ImprimirAdotadaSemXml(TMovimento& venda, const std::string& chave, const std::string& citada,
                             const std::string& nProt, const std::string& protocolo);
  // A 539 whose cited document nothing here identifies (see PerguntarDonoDaCitada): consulted,
  // then asked about. Returns whose the shop says it is; Desconhecida when the sale is held
  // (Retencao set, the list's document chave's again).
  TDonoDaCitada DonoDaCitadaPelaLoja(const TMovimento& venda, const TDesfechoEnvio& d,
                                     const std::string& chave, TDesfechoEnvio& consultada);
  // Settles the online document of the transmitted contingency document chave (see
  // fTransmitePendente); true when it is settled, AcertoOnline then set.
  bool AcertarOnline(const TDesfechoEnvio& online, const std::string& chave,
                     bool contingenciaAutorizada, bool avisar = true);
  // Keeps the authority's time of a status answer, with the till's clock then, in the store;
  // and reads the one kept (nullopt without one; a failure is logged).
  void GuardarHorarioSefaz(TDateTime sefaz);
  std::optional<THorarioSefaz> UltimoHorarioSefaz();
  // Before a contingency document is signed: the refusal of the till's clock by the last
  // authority time the store keeps; "" within the tolerance, or when it cannot be judged.
  std::string RelogioPeloUltimoHorario();
  // The text of a refusal at transmission (see TRecusaTransmitida) of the list's document.
  std::string TextoDaRecusaNaTransmissao(const TDesfechoEnvio& d);
  // Voids the number of the online document of that key; returns the protocol.
  std::string InutilizarNumero(const std::string& chaveOnline, const std::string& chave);
  // Saves the list's document (signed, or processed once the authority answered) as
  // "<key>-nfe.xml" of the save folder; false (logged) when it could not be saved.
  bool GuardarDocumento();
  // Whether the save folder's file of that key is already its proof with that protocol (the
  // engine wrote it when the answer came).
  bool ProvaNoDisco(const std::string& chave, const std::string& protocolo) const;
  // Consults the key with its document of the save folder in the list; an authorized or denied
  // answer is saved over that file at once.
  TDesfechoEnvio Consultar(const std::string& chave);
  // The outcomes of a document of the list.
  void Autorizada(TMovimento& venda);
  void Denegada(TMovimento& venda, const TDesfechoEnvio& d);
  // Loads the save folder's file of that key as the list's only document.
  bool CarregarDocumento(const std::string& chave);
  // Cancels the online document of a sale by substitution with its contingency document;
  // returns the event's protocol.
  std::string CancelarPorSubstituicao(const std::string& chaveOnline, const std::string& protocolo,
                               const std::string& chaveContingencia);
  std::filesystem::path PastaSalvar() const;
  // The list's document read back from its signed XML: what is printed from then on is what
  // the document says (the homologation description of the first item, the text as written),
  // not the sale it was made from, and equals a printout of the saved XML.
  void RecarregarAssinada();
  // Now, in the issuer state's time (the component's configured zone), whatever the machine's.
  TDateTime Agora() const;
  void Concluir(TMovimento& venda);
  // The run's facts set back before an issue (fEmiteNFCe) or a resumed one (fRetomaEmissao).
  void Reiniciar(bool resultado, bool enviadaAntes, bool reemissao);
  // Prints the list's document for the sale; true once the printer took it (or the sale had
  // its receipt before), then AposImpressao is told. A failure is logged, shown and kept in
  // AvisoDeImpressao, never raised.
  bool Imprimir(TMovimento& venda, bool perguntar);
  // After the document went out: a failure is logged and shown, never raised.
  template <class F>
  void DepoisDaAutorizacao(const std::string& etapa, F passo);

  TControladorNFCe& FControlador;
  TConfiguracaoIniNFCe& FConfiguracao;
  bool FResultado = true;
  bool FRecusaLocal = false;
  bool FRecusada = false;
  bool FContingencia = false;   // the sale was answered as left in contingency
  int FNumeroTomado = 0;         // the number this run took from the numbering file
  int FNumeroAInutilizar = 0;
  std::string FChaveOnlineEmAcerto;
  std::optional<TAcertoOnline> FAcertoAberto;
  bool FReemissao = false;       // the sale came back from the store (Offline): its number is kept
  bool FRenumerada = false;      // re-issued once with the next number after a 539
  int FNumeroMinimo = 0;         // a new number comes above this one too
  bool FEnviadaAntes = false;    // the online document went out in an earlier run
  bool FServidorIndisponivel = false;
  std::string FRelogioErrado;    // the status answer's time says the till's clock is off
  bool FSemImpressao = false;    // the sale's receipt was printed before: none now
  std::optional<TAcertoOnline> FAcerto;
  std::optional<TRecusaTransmitida> FRecusaTransmitida;
  std::optional<TDocumentoSemValor> FSemValor;
  std::string FRecusadaAMarcar;  // marked never valid by PrepararDocumento, naming the new key
  std::string FDiferencasDaRegeracao;
  std::string FRetencao;         // why the last transmission held its document (539)
  bool FRetencaoPelaLoja = false;
  std::string FFalhaGravacao;    // why the last GuardarDocumento failed
  std::string FAvisoImpressao;   // why the last receipt did not come out
  TDateTime FMomentoContingencia;
  TDadosIdentificacao FDados;
};

// The settlement of the store's pending notes of one run or of the panel's opening, through an
// issue of its own (see TEmissaoNFCe::RegularizarPendencias), after the begun cancellations
// (pConfereCancelamentosIniciados); parar, when given, is asked between two consultations (the
// round's first goes whatever it says), and once it says stop nothing more is begun.
TRegularizacao pRegularizaPendencias(TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao, std::int64_t exceto = 0,
                                     const std::function<bool()>& parar = {});

// When the authority received a document, from its protocol's dhRecbto: " em 16/12/2026 às
// 10:02" (the time as the authority wrote it); "" without one.
std::string QuandoRecebida(std::string_view xmlProtocolo);

// Writes Ultimavenda.ini in the program's folder: [NFCe] NomeArqXml = key + "-nfe.xml" (just
// "-nfe.xml" for a sale without a document); other keys of the file stay.
void pCriaArquivoUltimavenda(const std::filesystem::path& pastaPrograma,
                             const std::string& NomeArqXml);
// The NomeArqXml of that file, "" when the file or the key is missing.
std::string fRetornaXmlUltimaVenda(const std::filesystem::path& Arquivo);

}  // namespace zelt::nfce
