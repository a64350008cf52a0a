// apps/nfce/controlador.hpp
// TControladorNFCe: the NFCe program without its window. It holds the run-wide state of one
// process (the outcome for Retorno.ini, the data and program folders, the sale being issued,
// the database connection) and runs the window's three moments:
//   FormCreate   reads dbconfig.txt and opens the local store (an error box when it cannot;
//                the program goes on without it)
//   FormShow     the first showing: certificate expiry check, the command line ("E" issue,
//                "C" cancel, "U" settings only, none: the operations window, anything else:
//                "Parâmetro inválido!"), then the schema upgrade and the record of the
//                store's sales beside the documents (pRegistraVendasDaLoja, registro_do_caixa.hpp;
//                one pass at a time across runs, its progress shown in the window): in the
//                sales system's runs, a process of its own does them after the answer
//                (DefinirAcertoSeparado, acerto_separado.hpp), and the run ends
//   FormClose    every closing writes Retorno.ini
// The world comes in through the interfaces of apps/nfce/interfaces.hpp and platform/ui; the
// Qt window (apps/nfce/programa) only forwards its events here:
//   TControladorNFCe c({dialogos, janela, configuracao, certificado, conectividade,
//                       RelogioDoSistema(), "/opt/nfce"});
//   c.DefinirExecucoes(&emissao);
//   c.FormCreate();
//   c.Executar([&] { c.FormShow({"E", "1", "VENDA8.dbf"}); });
// Failures: the operations raise the system's exceptions and EAbortSilencioso (after their own
// box); Executar is the window's handler, which drops the silent abort and shows anything else
// in an error box ("app.unhandled"), leaving the window open as the user must then close it.
// Not so in the sales system's runs ("E", "C"), which a program waits on and nobody watches:
// there no box waits (each is logged and answered by its default, TDialogosSemEspera), and
// every failure that leaves the run, a silent abort or any exception, ends it with Retorno.ini
// (Resultado false, the cause in one line) and the program's end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/nfce/acerto_separado.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/interfaces.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/movimento.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/regras.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "fiscal/security/dados_certificado.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/segredo.hpp"
#include "platform/sql/sql_conexao.hpp"
#include "platform/ui/dialogos.hpp"
#include "platform/ui/dialogos_sem_espera.hpp"

namespace zelt::nfce {

// Said after a card's refusal of the settings' PIN: the user must correct it in the window, as
// the card will not be offered that PIN again.
inline constexpr const char* kPINDasConfiguracoesRecusado =
    "O PIN do certificado nas configurações (Certificado, Senha) foi recusado pelo cartão e não "
    "será apresentado a ele de novo: corrija-o na janela de configurações do NFCe.";

// A number to void that only shared files say is this till's: the ledger's reason and its note
// say so, and no road voids it (MotivoParaNaoInutilizar): the shop decides.
inline constexpr const char* kAInutilizarAConfirmar = "a inutilizar, a confirmar";
inline constexpr const char* kSoAPalavraDaLojaInutiliza =
    ". Emitir Offline não o inutiliza: se nenhuma NFC-e o usa, inutilize-o pela página "
    "\"Inutilização\" da janela de operações.";

// A mark no shop's selling explains: further above every other number of the file and of the
// till's ledger than this (the other marks, the file's Numero and the ledger follow one
// another closely; a mark far above them all was written by something else).
inline constexpr int kSaltoMaximoDaMarca = 100000;

// The number of a reservation no document of the shop's holds, which the file moved past: a
// note "A inutilizar" of the key it was reserved with (texto its reason), and its ledger row so,
// in one transaction.
void RegistrarReservaAInutilizar(TSqlConexao& conexao, const TSerieNFCe& serie,
                                 const std::string& chave, const std::string& texto,
                                 TDateTime hoje);

// What the controller borrows; the program's main (or a test) owns all of it.
struct TDependenciasNFCe {
  IDialogos& Dialogos;
  IJanelaPrincipal& Janela;
  IConfiguracaoNFCe& Configuracao;
  ICertificadoDigital& Certificado;
  IConectividade& Conectividade;
  const TRelogio& Relogio;
  std::filesystem::path PastaPrograma;  // the program's folder: settings, log, Retorno.ini
  // How long an "E", "C" or "U" run waits for another run of the folder to end.
  std::chrono::milliseconds EsperaPorOutraExecucao = std::chrono::minutes(2);
};

// A number that could not be reserved because the store could not check or record it; its text
// is the sale's refusal ("Falha ao gravar a venda no banco de dados NFCe (...): ...").
class EReservaNaoGravada : public EZeltException {
 public:
  using EZeltException::EZeltException;
};
// Another till carries this till's identity (see AcertarReservas): refused as a number that
// could not be reserved, its text saying what the shop must do.
class ECaixaDuplicado : public EReservaNaoGravada {
 public:
  using EReservaNaoGravada::EReservaNaoGravada;
};
// A mark of the numbering file that cannot be true (past an NFC-e's range, or far above every
// other number of the shop): refused as a number that could not be reserved, its text naming
// the file's line, the till as the shop knows it, and the value to write.
class EMarcaRecusada : public EReservaNaoGravada {
 public:
  using EReservaNaoGravada::EReservaNaoGravada;
};

class TControladorNFCe {
 public:
  static constexpr const char* kTitulo = "Emissor NFC-e";
  static constexpr const char* kBuild = "21";
  static constexpr const char* kVersao = "07102025";  // written into every document (verProc)
  static constexpr const char* kSeparador =
      "********************************************************";  // 56 stars

  explicit TControladorNFCe(TDependenciasNFCe dependencias);
  ~TControladorNFCe();
  TControladorNFCe(const TControladorNFCe&) = delete;
  TControladorNFCe& operator=(const TControladorNFCe&) = delete;

  // The issue and cancel runs (borrowed; nullptr: "E" and "C" raise that they are missing).
  void DefinirExecucoes(IExecucoesNFCe* execucoes) { FExecucoes = execucoes; }
  IExecucoesNFCe* Execucoes() const { return FExecucoes; }
  // The program's own runs: what an "E" or "C" run leaves after its answer goes to a process of
  // its own (acerto_separado.hpp), and the run's process ends at its answer. Without it (a
  // test's controller) the run does it itself, as the window and "U" do.
  void DefinirAcertoSeparado(bool separado) { FAcertoSeparado = separado; }
  // What follows an answer (see acerto_separado.hpp): the store's upgrade, the record of its
  // sales beside the documents, and with Regularizar the run's catch-up (the issue runs'
  // pRegularizaPendencias). Never raises.
  void AcertarDepoisDaResposta(const TTarefasDoAcerto& tarefas);
  // The settlement process's run: no box waits (each is logged), and nothing of the folder's
  // answer (Retorno.ini, Ultimavenda.ini) or of its lock is touched.
  void DefinirModoAcerto();

  // The command line's operation decides whether anybody watches: "E" and "C" (any letter
  // case, nothing around them) are the sales system's runs, in which no box waits from here
  // on. main calls it before FormCreate, so that even its box does not wait; FormShow too.
  // The first call of an "E", "C" or "U" run takes the program folder's lock (TTravaDaPasta),
  // waiting while another run of the folder holds it, and keeps it until its Retorno.ini is
  // written; a run that does not get it within EsperaPorOutraExecucao does nothing but answer
  // false, saying so. Then, with the lock held (at once for the other runs), the previous
  // run's Retorno.ini goes: from then on the sales system never reads an earlier sale's answer
  // as this one's.
  // Before anything is sent, an "E" or "C" run proves it can give its answers in the program
  // folder: the previous Retorno.ini removed, a file written beside it the way Retorno.ini is
  // (temporary name, flush, rename; then removed), Ultimavenda.ini written again the same way
  // with its own bytes. When it cannot, FormShow sends nothing and takes no number: it says why in the log
  // and on the standard error, overwrites (or empties) a Retorno.ini it could not remove, so
  // that no earlier answer reads as this run's, and the process ends non-zero. An "E" or "C"
  // run whose lock file cannot be opened or locked (missing in a folder that cannot take it,
  // unreadable) fails the same way: no other run holds the folder, so the answer there is an
  // earlier one's and goes (or is overwritten with this run's failure).
  void DefinirModo(const std::vector<std::string>& parametros);
  // Why this run cannot answer in the program folder; "" when it can.
  const std::string& CanalDeRespostaRecusado() const { return FCanalRecusado; }

  bool ModoApi() const { return FSemEspera != nullptr; }
  // Whether this command line is a sales system's run (known before anything is made).
  static bool ExecucaoDoSistemaDeVendas(const std::vector<std::string>& parametros);

  // ---- the window's moments ----
  // Reads dbconfig.txt and opens the store; shows the test buttons in homologation.
  void FormCreate();
  // parametros: the process's arguments after the program's name (missing ones are empty).
  void FormShow(const std::vector<std::string>& parametros);
  // Writes Retorno.ini.
  void FormClose();
  // Runs a window event: a silent abort is dropped, any other error shown in an error box.
  void Executar(const std::function<void()>& acao);
  // The last-number field lost the focus with this text: stored as the last number issued.
  // A text that is no number is refused and the field shows the stored number again.
  void AoSairUltimaNFCeEmitida(const std::string& texto);

  // ---- operations ----
  // The first line of arquivo (or caminho when not empty) becomes vPathBD; false (nothing
  // changed) when the file is missing or has no line.
  bool LoadConfig(const std::filesystem::path& arquivo, const std::string& caminho);
  // The certificate's days left against the alert days. Expired or expiring today: return
  // file false / "Certificado digital vencido!", its box, then EAbortSilencioso. Within the
  // alert days: a warning box and the run goes on. A certificate that does not load (PFX file
  // missing, token absent, serial not found, PIN refused or missing): return file false with
  // the reason, box "cert.load-failed", EAbortSilencioso; when the card refused the PIN of the
  // settings (now, or before: then it was not offered again) the reason goes on with
  // kPINDasConfiguracoesRecusado.
  void VerificarCertificado();
  // VerificarCertificado once in the run, when a certificate is configured (a serial number):
  // called where the run is about to sign, send or take a number. Reading the certificate is
  // about half of a short run's work, so a sale run ("E") that stops before its sale (no item,
  // a table that does not open, a sale over the limit) never reads it; the window, "U" and
  // "C" check it at their start.
  void ExigirCertificado();
  // The PIN of a token or card that wants one when the settings hold none (the certificate
  // facade's OnPedirPIN). In the window and "U" a password box "cert.pin" asks for it; it
  // serves that login only and is never logged or stored (unless typed into the settings and
  // saved). Cancelled: empty, and the key stays locked. In the sales system's runs nobody
  // could answer: raises EZeltException saying that the PIN is missing from the settings.
  TSegredo PedirPIN(const TDadosCertificado& certificado);
  // One line in log_operacoes.txt; never raises.
  void GravarLog(std::string_view texto);
  // GravarLog for what logs without knowing the controller (a TGravarLog of conciliacao.hpp).
  std::function<void(const std::string&)> Registro() {
    return [this](const std::string& texto) { GravarLog(texto); };
  }
  // With ZELT_NFCE_FASES set (not "0"), writes "fase <monotonic seconds> <text>" to stderr: how
  // long each step of a run takes, for the benchmarks. Every log line is such a mark too. With
  // ZELT_NFCE_PARAR_EM also set, the process stops itself (SIGSTOP) at the first mark starting
  // with that text: the crash tests kill it there.
  void MarcarFase(std::string_view fase);
  // Logs "Sistema finalizado", closes the window (which writes Retorno.ini) and ends the program.
  void pFinalizaSistema();
  // Writes Retorno.ini from vRetornoNFCe (a temporary file renamed over the old one), and lets
  // the program folder's lock go: the run's answer is complete. A message cut for the file
  // (kMensagemRetornoMaxima) goes whole into the log. A file that cannot be written raises
  // (after a log line) and sets the exit status.
  void pGeraRetorno();
  // The process's exit status: 0, or kSaidaSemRetorno when the last Retorno.ini could not be
  // written.
  static constexpr int kSaidaSemRetorno = 3;
  int CodigoDeSaida() const { return FRetornoNaoGravado ? kSaidaSemRetorno : 0; }
  // The NFC-e number (see ControlarNumeroNFCe): started without a sales system, the data
  // folder is taken from the settings (Quesno's wins). No data folder: 0. A data folder that
  // does not exist: a box, then EAbortSilencioso.
  int fControleNumNFCe(std::string_view NumNFCe, bool Incrementar);
  // The next NFC-e number reserved for one document, in the shop's numbering file of the same
  // data folder and in the store's ledger (the order of writes of numeracao.hpp): under the
  // file's lock this till's reservations left open by a killed run are settled first
  // (AcertarReservas), the number is above acimaDe too and above every number the ledger holds
  // used in that series (livro_nfce.hpp), the ledger records it reserved with the key
  // chaveDoNumero gives for it (the key its document will have), and only then the file moves
  // to it with this till's mark. 0 when there is no data folder. Raises, with nothing
  // reserved, when the store cannot tell or record it.
  // The store's failure raises EReservaNaoGravada (the sale is refused locally: nothing was
  // reserved); the numbering file's own failures raise as ControlarNumeroNFCe's.
  int ReservarNumeroNFCe(int acimaDe, const std::optional<TSerieNFCe>& serie = {},
                         const std::function<std::string(int numero)>& chaveDoNumero = {});
  // A reserved number whose document was refused before the store recorded it (nothing of it
  // sent or printed; its file, with that key, removed): given back when the file still holds it
  // with this till's mark, else recorded as a number to void (a note "A inutilizar" of that
  // key). A failure is logged, never raised: the next reservation settles the number then.
  void LiberarNumeroReservado(int numero, const std::string& chave, const TSerieNFCe& serie);
  // The numbering file of the data folder without a box (see ArquivoDaNumeracao): none also
  // when the data folder does not exist.
  std::optional<std::filesystem::path> ArquivoDaNumeracaoSeHouver();
  // This till's identity, the name of its mark in the numbering file: kept in Caixa.ini, the
  // store and the save folder, found again in any of them, drawn only for a till that has
  // none anywhere (ObterIdentidadeDoCaixa of identidade_caixa.hpp; where it came from is
  // logged). Raises when Caixa.ini cannot be read or written.
  const std::string& IdCaixa();
  // The identities this till left behind when it drew its own (Caixa.ini's Deixadas) that are
  // still this program folder's own past (IdentidadeDestaPasta of identidade_caixa.hpp): never
  // the till itself, nor an identity another till used since; none when Caixa.ini names none or
  // cannot be read.
  std::vector<std::string> IdentidadesDeixadas();
  // The ledger of a store of an earlier version filled from its notes, once per store
  // (pAtualizaLivroDaLoja of armazem.hpp); a failure is logged. Every run does it before its
  // operation, and the reservation of a number before it reads the ledger.
  void AtualizarLivroDaLoja();
  // Gives back the number of the document of chave that the authority refused (see
  // DevolverNumeroNFCe): under the numbering file's lock, the store first drops the note of
  // that document and its ledger holds the number free, then the file is written. When another
  // run took a number since, nothing goes back: the ledger holds the number as a gap to be
  // voided and the note stays for the caller to record so. False when it could not be given
  // back (another run took one since, no data folder).
  bool DevolverNumeroNFCe(int numero, const std::string& chave = {});
  // The marks of the numbering file checked before any is followed (under the file's lock,
  // before AcertarReservas): a mark past an NFC-e's range, or more than kSaltoMaximoDaMarca
  // above every other number of the file and of this till's ledger, raises EMarcaRecusada
  // naming the line, the till as the shop knows it and the value to write (this till's own from
  // its ledger); this till's mark written at another place (machine, boot, host name, program
  // folder) with a proof neither this ledger drew nor Caixa.ini keeps (the last reservation's,
  // ProvaDoCaixa, or those the shop's word took on, ProvasRetomadas of identidade_caixa.hpp)
  // raises ECaixaDuplicado (ConferirLugar): another live till carries this
  // identity, and the message names both places (another machine of the same host name and
  // program folder as such) and how to tell the copy from the original. The till's last
  // reservation beside its records (UltimaReservaDoCaixa, with the place that made it) is
  // checked so too: a numbering file put back, or shared differently, still tells.
  void ConferirMarcas(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas,
                      const std::filesystem::path& arquivo);
  // The same check of the places at the run's start, before anything is read into the store
  // (the numbering file's marks read as they stand, without its lock): a run refused so writes
  // nothing, and its catch-up after the answer does nothing (CaixaRecusado). Once it passes, the
  // till's home beside the documents gets the identity's file (GuardarIdentidadeNaPasta of
  // identidade_caixa.hpp). Raises ECaixaDuplicado.
  void ConferirIdentidade(const TSerieNFCe& serie);
  // Whether this run was refused for another till under its identity.
  bool CaixaRecusado() const { return FCaixaRecusado; }
  // The check of one such fact: a reservation of numero whose proof has that digest, made at
  // lugar; oQue names the fact in the message, apagar how the shop deletes it (a line or a file
  // copied from another till: named first when the place is another identity's, or when this
  // identity's mark in the numbering file is this till's own). A store behind the till's count
  // beside the documents names the ordinary cause (a store or a machine put back from a copy)
  // and its way out first (RetomarIdentidade, identidade_caixa.hpp), which keeps the identity.
  // momento: when the fact was written (none: not known), which tells this machine's earlier
  // boot (a restart: the store put back, one line) from a disk cloned whole running beside it.
  void ConferirLugar(const TSerieNFCe& serie, int numero, const std::string& resumo,
                     const std::string& lugar, std::optional<std::int64_t> momento,
                     const std::string& oQue, const TMarcasDaNumeracao& marcas,
                     const std::string& apagar);
  // The reservations of that series left open by a run that died (see the order of writes of
  // numeracao.hpp), given the numbering file's marks. A number is voided as this till's own only
  // on its store's proof: the ledger drew the proof the file's mark carries (no other till's
  // file can supply what this store drew); it is recorded to be voided. A number the file never
  // moved to for this reservation (the file's number below it, the mark of the row's till below
  // it, or on it with another reservation's proof) is given back, saying which. Any other reached the file and is not known used or unused
  // (a row of an earlier version without proof, a mark moved on by another execution, an
  // identity the till left): recorded "A inutilizar" for the shop to confirm, saying what is
  // known, never freed. A mark of this till's identity on the number with another
  // reservation's proof raises ECaixaDuplicado. Under the file's lock.
  // A reservation the store no longer holds (put back from a copy taken before it, or made
  // new) is told by the till's record beside its documents (vendas_do_caixa.hpp) with the
  // file's mark and proof; both lie in shared folders, so the number is recorded "A
  // inutilizar" for the shop to confirm, never as proven this till's; a record naming a
  // document that is in the save folder is ignored.
  void AcertarReservas(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas);
  void AcertarReservaForaDoBanco(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas);
  // Why the number of chave must not be voided now, "" when nothing holds it: another till's
  // mark in the numbering file is that number, or a document of the save folder (or a folder
  // right below it, the tills' own but) holds it (another key of the number, or this key in a
  // document naming another till). Asked right before a number is voided at the authority.
  std::string MotivoParaNaoInutilizar(const std::string& chave);
  // The identity of another till whose number the note "A inutilizar, a confirmar" of chave
  // is: its ledger row names a till that is neither this one nor an identity of this program
  // folder's own past (an earlier version took a live neighbour's open reservation for one it
  // had left behind). "" for any other number, or when the store cannot say.
  std::string CaixaVizinhoDoNumero(const std::string& chave);
  // The number reserved by this run is about to get its first document: the record of the
  // reservation beside the documents says so (durably) before the document's file is
  // written, so that the number is never voided under it. Raises when it cannot be written.
  void ReservaVaiAoDocumento(int numero);
  // Whether the number of chave is still this till's reservation made for that key, kept whole:
  // the ledger's row of it reserved by this till with its proof, and this till's mark in the
  // numbering file on that number with that proof (no other run took it or settled it since).
  // False when anything of it cannot be read.
  bool ReservaConfirmadaDaChave(const std::string& chave);
  bool ConectadoIE() { return FConectividade.ConectadoIE(); }
  // Writes RetWS to temp.xml in the program's folder (raises when it cannot) and shows it;
  // with the first document's issuer name, adds "Empresa: " + that name to the answers.
  void LoadXML(std::string_view RetWS, const std::optional<std::string>& nomeEmitente = {});
  // The first required setting left blank: its page and focus, a warning, EAbortSilencioso.
  void ValidarCamposObrigatorios(
      const std::function<std::string(std::string_view controle)>& valorDoControle);

  // ---- the local store ----
  // The open connection, nullptr when the store is not open.
  TSqlConexao* FDConnection1() { return FConexao.get(); }
  bool ConexaoAberta() const { return FConexao != nullptr; }
  // Opens vPathBD; raises EZeltSqlException when the store cannot be opened.
  void AbrirConexao();
  void FecharConexao() { FConexao.reset(); }
  // Why the store could not be opened at the start ("" when it was, or was never tried).
  const std::string& FalhaDaConexao() const { return FFalhaConexao; }

  // ---- run-wide state ----
  TRetornoNFCe vRetornoNFCe;
  std::string vPathDados;      // the sales system's data folder, ending in "/" when set
  std::string vPathAplicacao;  // the program's folder, ending in "/"
  std::string vVersao;
  int vIndiceOperacao = 0;
  bool vModoAplicativo = false;  // started without naming a sales system
  std::string vPathBD;           // the database file
  std::filesystem::path FConfigFile;
  TPrincipal vPrincipal;

  // The window's caption once it is shown.
  static std::string TituloJanela() { return std::string(kTitulo) + " - revisão " + kBuild; }
  // The boxes of this run: the window's, or, in the sales system's runs, none that waits.
  IDialogos& Dialogos() { return FSemEspera ? *FSemEspera : FDialogos; }
  IJanelaPrincipal& Janela() { return FJanela; }
  IConfiguracaoNFCe& Configuracao() { return FConfiguracao; }
  const TRelogio& Relogio() const { return FRelogio; }
  const std::filesystem::path& PastaPrograma() const { return FPastaPrograma; }
  // The shop's word of nfce.ini [Caixa] acted on, marked spent where it was written
  // (<chave>Usada=RegistroDaPalavraSeguida(valor)), so that a copy of the program folder carries
  // no live word; assunto starts the log's line. Why it could not be marked ("" when it was):
  // the word is then still live.
  std::string GastarPalavraDaLoja(const std::string& chave, const std::string& valor,
                                  const std::string& assunto);
  // A word's value as followed here and now: "<valor> (seguida em <day>, computador "...", pasta
  // ..., caixa <identity>)".
  std::string RegistroDaPalavraSeguida(const std::string& valor);

 private:
  void PassosDoFormShow(const std::vector<std::string>& parametros);
  // A sales-system run left by a failure: Retorno.ini says so (an authorization already
  // reported stays reported), the log says why, and the program ends.
  void EncerrarComFalha(std::string motivo);
  // See DefinirModo; sets FCanalRecusado.
  void ProvarCanalDeResposta();
  // The last resort for an answer file that cannot be replaced: its own bytes overwritten in
  // place (or, failing that, cut to nothing), never left reading like another run's answer.
  void SobrescreverRetorno(const std::string& texto) noexcept;
  // The answer file of an earlier run, when this run cannot prove its own channel: removed, or
  // overwritten in place with this run's failure, so that the sales system never takes it for
  // this run's answer.
  void LimparRetornoAnterior(const std::string& motivo) noexcept;
  // What the shop must do for a folder the run cannot write: free space on a full disk, else
  // give the permission.
  static std::string ConselhoDaPasta(const std::filesystem::path& pasta);
  // The numbering file of the data folder (see fControleNumNFCe); none without a data folder.
  std::optional<std::filesystem::path> ArquivoDaNumeracao();
  // The refusal of a sale for another till under this identity, fato saying how it was seen,
  // comum the ordinary cause and its way out (named first with comumPrimeiro).
  std::string MensagemDeCaixaDuplicado(const std::string& fato, const std::string& comum = {},
                                       bool comumPrimeiro = false);
  // The place checks of ConferirMarcas (the mark's place, the last reservation's beside the
  // records).
  void ConferirLugares(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas);
  // Whether a proof of that digest is this till's: its ledger drew it for that number, or
  // Caixa.ini keeps it (the last reservation's, or one the shop's word took on).
  bool ProvaDesteCaixa(const TSerieNFCe& serie, int numero, const std::string& resumo);
  // What the identity found still has to write (Caixa.ini and the store, when the run's check
  // was to pass first; the home's identity file), once this run's check passed.
  void GuardarIdentidadeDaRodada();
  // Said at the end of a sale's answer while the save folder still has files to settle after it,
  // or is still to be looked at (the sales system's message goes on; its result and key stay as
  // they are); "" when none.
  std::string AvisoDaPastaEmAcerto();
  // After Caixa.ini holds the identity: a till drawn new marks its records whole, a copy lets go
  // of the identity it left, and the shop's word acted on is marked spent in nfce.ini.
  void ConcluirIdentidade(const TFontesDaIdentidade& fontes, TIdentidadeDoCaixa& id);

  IDialogos& FDialogos;
  std::unique_ptr<TDialogosSemEspera> FSemEspera;
  bool FFinalizado = false;  // pFinalizaSistema ran: Retorno.ini is written
  bool FCertificadoConferido = false;  // ExigirCertificado passed
  bool FRetornoAnteriorRemovido = false;
  TTravaDaPasta FTravaDaPasta;
  bool FPastaOcupada = false;  // another run kept the folder: this one only answers so
  std::string FRegistroEmAndamento;  // that run was rebuilding the till's records: how far
  bool FRetornoNaoGravado = false;  // the last pGeraRetorno failed
  std::string FCanalRecusado;
  std::string FFalhaConexao;
  IJanelaPrincipal& FJanela;
  IConfiguracaoNFCe& FConfiguracao;
  ICertificadoDigital& FCertificado;
  IConectividade& FConectividade;
  const TRelogio& FRelogio;
  std::filesystem::path FPastaPrograma;
  std::string FIdCaixa;
  std::unique_ptr<TFontesDaIdentidade> FFontesDaIdentidade;  // the home's file still to write
  std::unique_ptr<TIdentidadeDoCaixa> FIdentidadePendente;  // Caixa.ini and store still to write
  bool FAdiarIdentidade = false;  // the run's check first: nothing of the identity written yet
  bool FCaixaRecusado = false;
  std::chrono::milliseconds FEsperaPorOutraExecucao;
  IExecucoesNFCe* FExecucoes = nullptr;
  bool FAcertoSeparado = false;
  std::unique_ptr<TSqlConexao> FConexao;
};

}  // namespace zelt::nfce
