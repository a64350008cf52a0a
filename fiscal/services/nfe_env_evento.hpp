// fiscal/services/nfe_env_evento.hpp
// TNFeEnvEvento: the call that sends the component's event lote (cancellations, correction
// letters, manifestations, EPEC and the other kinds of env_evento.hpp) to the authority's
// event reception service, and turns its answer into each event's protocol, its processed
// text (procEventoNFe) and, with the file setting SalvarEvento, one saved file per accepted
// event, named after the digits of the event's Id + "-procEventoNFe.xml".
//   TEventoNFe& lote = nfe.EventoNFe();        // filled by the caller: key, kind, detail ...
//   TNFeEnvEvento& s = nfe.WebServices().EnvEvento();
//   s.idLote = 1;
//   if (!s.Executar()) throw EZeltNFeException(s.Msg);
//   lote.Evento[0].RetInfEvento.nProt          // the event's protocol
//   lote.Evento[0].RetInfEvento.XML            // <?xml ...?><procEventoNFe ...>...
// The lote is the component's, borrowed; it is read, and only its events' Ids (those the
// writer built) and answers are written. Every evento is signed on its own, the message is
// validated against the event schema of its layout and each detail against its kind's schema
// before anything is sent: a signature or schema failure raises (EZeltNFeException for the
// schemas) and sends nothing. Executar is true only when the lote was processed (128) and
// every answered event was accepted (135, 136 or 155); an event the authority refused keeps
// its status in RetInfEvento, gets no processed text, and the call answers false with the
// refusal in Msg. The request and answer are saved as "<idLote>-ped-eve.xml" and
// "<idLote>-eve.xml" under the general settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/nfe_web_service.hpp"

namespace zelt {

class TEventoNFe;
class TRetEventoNFe;

class TNFeEnvEvento : public TNFeWebService {
 public:
  // evento: the component's lote, borrowed for this object's life.
  TNFeEnvEvento(TZeltNFe& owner, TEventoNFe& evento);
  ~TNFeEnvEvento() override;

  // The lote number; also the prefix of the saved files.
  std::int64_t idLote = 0;

  // The last answer's lote status and text, and its environment (the configured one after
  // Clear, the first event's once the call is prepared, the answer's after it).
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
  // The reader of the last answer; a new one at every Clear.
  TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeEnvEvento"; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PreencherIntegrador() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string PrefixoArquivos() override;

 private:
  // The processed event of the lote's event i with its answer's infEvento.
  std::string ProcEvento(std::size_t i, const std::string& infEventoResposta,
                         const std::string& versao) const;

  TEventoNFe& FEvento;
  std::unique_ptr<TRetEventoNFe> FEventoRetorno;
  int FcStat = 0;
  std::string FxMotivo;
  TpcnTipoAmbiente FTpAmb = TpcnTipoAmbiente::taHomologacao;
  // Each evento exactly as signed into DadosMsg, in lote order.
  std::vector<std::string> FEventosAssinados;
};

}  // namespace zelt
