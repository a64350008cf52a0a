// apps/nfce/conciliacao.hpp
// What the tax authority holds of an NFC-e, settled before the shop's records say anything.
//
// A send can end without a definitive answer: the answer comes after the time-out, the
// connection drops, the server answers HTTP 500 or nothing, the protocol's digest is not the
// document's, the protocol names another key. The authority may hold the document authorized
// all the same, so such an outcome is never taken as a failure: the key is consulted first and
// what the authority holds is adopted (the document becomes its nfeProc, saved).
//   TDesfechoEnvio d = EnviarEConferir(nfe, cNF, log);   // the list's one document, as signed
//   if (d.Situacao == TSituacaoNFCe::Autorizada) ...    // nota.NFe().procNFe filled
//
// A contingency NFC-e (tpEmis 9) is kept as the file "<key>-nfe.xml" of the save folder from
// the moment it is signed, and transmitted later exactly as it is. When it replaced an online
// document whose outcome was not known, "<key>-pendente.ini" beside it names that document's
// key ([Pendente] ChaveOnline=...), which is consulted again before the contingency document
// goes out: the sale must end with one authorized NFC-e.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/ini_file.hpp"

namespace zelt {
class TZeltNFe;
}

namespace zelt::nfce {

enum class TSituacaoNFCe {
  Autorizada,     // 100, 150: the list's document is the processed one, saved
  Denegada,       // 110, 301, 302: the denial's protocol; the document is the denied nfeProc
  Cancelada,      // 101, 135, 151, 155 (found by a consultation)
  Rejeitada,      // refused for its content (or its number, 539 and 206): the authority holds
                  // nothing of this document, and would refuse it again as it is
  NaoEncontrada,  // outcome unknown, and the authority does not know the key (217; 561/562:
                  // its number is another key's, named in ChaveCitada)
  Indefinida,     // outcome unknown, and the authority could not tell
  NaoEnviada,     // no connection was made: no byte of the document left the machine
  NaoProcessada,  // the authority answered it could not process it now (108, 109, 656, 999)
};

// "autorizada", "denegada" ... for log lines.
const char* NomeDaSituacao(TSituacaoNFCe s);

struct TDesfechoEnvio {
  TSituacaoNFCe Situacao = TSituacaoNFCe::Indefinida;
  std::string Chave;        // the document's key
  int cStat = 0;            // the authority's code: the protocol's, the lote's or the consultation's
  std::string Motivo;       // its text, or the failure's message
  std::string Protocolo;    // authorization, denial or cancellation protocol
  std::string ProtocoloAutorizacao;  // a cancelled key's own authorization protocol
  std::string ChaveCitada;  // 539, 561, 562: the key the authority says holds the number
  std::string XmlProtocolo; // a consultation's protNFe, as the authority answered it
  bool Consultada = false;  // the situation comes from a consultation of the key
};

using TGravarLog = std::function<void(const std::string&)>;

// Sends the list's one document exactly as it was signed (a synchronous lote of one numbered
// lote, not zipped, nothing printed) and settles the outcome by the class of the answer's code
// (fiscal/services/respostas_sefaz.hpp): authorized and denied documents as the answer says; a
// refusal of the content, or of the number (539, 206), as Rejeitada; a service that could not
// process it now as NaoProcessada; 204 ("already authorized") consults the key: the document
// is the authority's; a send that never got a connection (the name not resolved, the
// connection refused or not made in time) as not sent; any other outcome without a definitive
// answer consults the key.
// Never raises for what the authority or the network does; each consultation is logged.
TDesfechoEnvio EnviarEConferir(TZeltNFe& nfe, std::int64_t lote, const TGravarLog& log);

// The situation of a key at the authority. With the key's document in the list, an authorized
// or denied answer makes it the processed document (saved); a failed consultation is
// Indefinida, with the failure's message. A key whose number the authority holds under another
// key (561 another month, 562 another numeric code) is NaoEncontrada with that key in
// ChaveCitada: the number can never be this document's.
TDesfechoEnvio ConsultarChave(TZeltNFe& nfe, const std::string& chave);

// The 44-digit key a duplicity rejection names ("... [chNFe:3524...]"), "" when none.
std::string ChaveCitada(std::string_view xMotivo);

// A valid access key of 44 characters exactly as it stands (digits, or the letters of an
// alphanumeric CNPJ): the only text a file name is made of, whatever file or row it came from.
bool EhChaveDeAcesso(std::string_view texto);

// The key of the offline-contingency copy of an online document (the same number and cNF,
// tpEmis 9, made in the same month): "" for a text that is no key.
std::string ChaveDaContingencia(std::string_view chaveOnline);

// The save folder's file of a document by its key: "<pasta>/<key>-nfe.xml".
std::filesystem::path ArquivoDaNFCe(const std::filesystem::path& pasta, const std::string& chave);

// The pending record of a contingency document: the key of the online document it replaced,
// whose outcome was unknown. Written durably, owner-only; "" when there is none (or the file
// holds no valid key). It is a few lines the till writes, read within kTamanhoMaximoDaMarca:
// one that cannot be read (a folder in its place, too big, NUL bytes) is taken as absent, with a
// log line naming it (log may be empty) and *ilegivel set, so that the caller takes the same
// fact from the store (the online note "a regularizar" naming chave): the till's own
// bookkeeping never stops a transmission.
void GravarChaveOnline(const std::filesystem::path& pasta, const std::string& chave,
                       const std::string& chaveOnline);
std::string LerChaveOnline(const std::filesystem::path& pasta, const std::string& chave,
                           const TGravarLog& log = {}, bool* ilegivel = nullptr);
void RemoverPendencia(const std::filesystem::path& pasta, const std::string& chave);

// A document never valid (the authority refused it at its transmission for its number, another
// document's or voided, and its sale went on in a new one): "<key>-semvalor.ini" beside it
// says so, durably, so that no look at the folder takes it for a document to record or send
// again (a store made new or put back):
//   [SemValor]
//   Motivo=<why, as the shop is told>
//   Substituta=<the key of the sale's new document, once its number is reserved; absent before>
//   Codigo=<the authority's refusal, 539 or 206, written with Substituta>
// Raises when it cannot be written; a mark already there is written anew, never read first.
void MarcarSemValor(const std::filesystem::path& pasta, const std::string& chave,
                    const std::string& motivo, const std::string& substituta = {}, int cStat = 0);
// Whether the mark is there: the document is never valid, whatever the mark holds.
bool SemValor(const std::filesystem::path& pasta, const std::string& chave);
// Takes the mark away: the document it calls never valid was authorized after all, so the mark
// was none of this till's writing. Raises when it cannot be removed.
void RemoverMarcaSemValor(const std::filesystem::path& pasta, const std::string& chave);
// What the mark says. It is a few lines the till writes, read only up to kTamanhoMaximoDaMarca:
// a larger file (or one that cannot be read) says nothing, and the log gets a line saying why.
inline constexpr std::size_t kTamanhoMaximoDaMarca = 64 * 1024;
// A small INI file the till writes for itself, read within kTamanhoMaximoDaMarca; none when it is
// not there. One that cannot be read (a folder or a link in its place, over the bound, a NUL
// byte, a text the INI reader refuses) is none too, with porque saying why ("" otherwise).
std::optional<TZeltIniFile> LerIniDoCaixa(const std::filesystem::path& arquivo, std::string& porque);
// Why it is never valid, as marked; "" without a mark (or one that cannot be read).
std::string MotivoSemValor(const std::filesystem::path& pasta, const std::string& chave,
                           const TGravarLog& log);
// The sale's new document the mark names; "" without one (or one that is no other key).
std::string SubstitutaSemValor(const std::filesystem::path& pasta, const std::string& chave,
                               const TGravarLog& log);
// The refusal's code the mark keeps; 0 without one.
int CodigoSemValor(const std::filesystem::path& pasta, const std::string& chave,
                   const TGravarLog& log);

}  // namespace zelt::nfce
