// fiscal/services/zelt_nfe_operacoes.cpp
// The component's operations beyond the lote send: consultation, events (cancellation and
// correction letter among them), inutilização, CSC, DF-e distribution, and the hand-offs of
// events and inutilizações to the linked DANFE and mail components.
#include <exception>

#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Each service operation fills the request fields of an object the component owns, runs it, and
// turns a false result into an exception carrying that service's Msg. Cancelamento and
// EnviarCartaCorrecao both work through the shared event lote, EventoNFe(): they empty it, fill it
// and hand it to EnviarEvento, which completes the events and sends them. Events a caller had put
// there are lost on those two paths. GerarException returns normally when the log handler marks
// the error handled, so the code after each refusal has to cope with the refused state.
constexpr int kMaximoEventos = 20;

}  // namespace

bool TZeltNFe::Consultar(const std::string& AChave, bool AExtrairEventos) {
  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0 && AChave.empty())
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");

  TNFeConsulta& consulta = WebServices().Consulta();
  if (!AChave.empty()) {
    notas.Clear();
    consulta.SetNFeChave(AChave);
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
    return true;
  }
  // One service object serves each document in turn, so the key has to be set again before each
  // run. If the log handled the refusal above, the list is empty, nothing is asked and the answer
  // is still true.
  for (int i = 0; i < notas.Count(); ++i) {
    consulta.SetNFeChave(notas[i].NumID());
    consulta.ExtrairEventos = AExtrairEventos;
    consulta.Executar();
  }
  return true;
}

// Each document gets its own lote: sending only the last document's event would leave the
// others uncancelled while the call answers true.
bool TZeltNFe::Cancelamento(const std::string& AJustificativa, std::int64_t ALote) {
  TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0) GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");

  TNFeConsulta& consulta = WebServices().Consulta();
  TNFeEnvEvento& envio = WebServices().EnvEvento();
  for (int i = 0; i < notas.Count(); ++i) {
    NotaFiscal& nota = notas[i];
    consulta.SetNFeChave(nota.NumID());
    // The consultation comes before the event is built because it supplies both the key and the
    // protocol number used below.
    if (!consulta.Executar()) GerarException(consulta.Msg);

    const std::string& chave = consulta.NFeChave();
    TEventoNFe& lote = EventoNFe();
    // Rebuilding the lote for each document keeps it at one event, so a cancellation already sent
    // is not sent again with the next one. The environment is not set here because EnviarEvento
    // stamps the configured one.
    lote.Evento.Clear();
    TInfEvento& e = lote.Evento.New().InfEvento;
    e.CNPJ = nota.NFe().Emit.CNPJCPF;
    // The key opens with the two-digit state code: a key starting with 3524 gives organ 35. A key
    // shorter than two characters gives 0 and never reaches stoi, which would raise on empty text.
    e.SetcOrgao(chave.size() >= 2 ? std::stoi(chave.substr(0, 2)) : 0);
    e.dhEvento = AgoraNoFusoConfigurado(*this, Relogio());
    e.tpEvento = TpcnTpEvento::teCancelamento;
    e.chNFe = chave;
    e.detEvento.nProt = consulta.Protocolo();
    e.detEvento.xJust = AJustificativa;

    envio.Clear();  // no answer of an earlier lote mistaken for this one's
    try {
      EnviarEvento(ALote);
    } catch (const std::exception& erro) {
      // The authority's own words when it answered; otherwise (signing, schema, transport)
      // the failure as it was raised.
      const bool respondeu = envio.cStat() != 0;
      // If this raises, later documents are left uncancelled while the earlier ones stay cancelled
      // at the authority. If the log handles it, the loop moves on to the next document.
      GerarException(respondeu ? envio.Msg : std::string(erro.what()));
    }
  }
  return true;
}

bool TZeltNFe::EnviarEvento(std::int64_t idLote) {
  TEventoNFe& lote = EventoNFe();
  const int quantidade = lote.Evento.Count();
  if (quantidade == 0) GerarException("ERRO: Nenhum Evento adicionado ao Lote");
  if (quantidade > kMaximoEventos)
    GerarException(
        "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
        std::to_string(quantidade));

  TNFeEnvEvento& envio = WebServices().EnvEvento();
  envio.idLote = idLote;

  TNotasFiscais& notas = NotasFiscais();
  const TpcnTipoAmbiente ambiente = Configuracoes().WebServices().Ambiente();
  // The events are completed in place, so the filled-in values remain in the lote after the call.
  for (int i = 0; i < lote.Evento.Count(); ++i) {
    TInfEvento& e = lote.Evento[i].InfEvento;
    if (e.nSeqEvento == 0) e.nSeqEvento = 1;
    // Overwrites whatever environment the event carried, including the one EnviarCartaCorrecao
    // copies from the letter.
    e.tpAmb = ambiente;
    // Without documents there is nothing to match or borrow from, so author, key and protocol go
    // as the caller gave them.
    if (notas.Count() == 0) continue;

    NotaFiscal* nota = nullptr;
    const std::string digitos = SomenteNumeros(e.chNFe);
    // An event without a key is taken to belong to the first document. With three documents loaded
    // and two keyless events, both get the key of document 0.
    if (digitos.empty()) {
      nota = &notas[0];
    } else {
      // Stops at the first match. Only the digits of the event's key are compared, so one written
      // with a prefix such as NFe still finds its document.
      for (int k = 0; k < notas.Count() && nota == nullptr; ++k)
        if (notas[k].NumID() == digitos) nota = &notas[k];
      if (nota == nullptr) {
        GerarException("Não existe NFe com a chave [" + digitos + "] carregada");
        continue;  // handled by the log: the event goes as it is
      }
    }

    if (Trim(e.CNPJ).empty()) e.CNPJ = nota->NFe().Emit.CNPJCPF;
    // Must come before the protocol step, whose consultation asks about e.chNFe.
    if (e.chNFe.empty()) e.chNFe = nota->NumID();
    // The protocol is looked for in order of cost: the event's own, then the one stored in the
    // document, and only then a consultation over the network.
    if (e.tpEvento == TpcnTpEvento::teCancelamento && Trim(e.detEvento.nProt).empty()) {
      e.detEvento.nProt = nota->NFe().procNFe.nProt;
      if (Trim(e.detEvento.nProt).empty()) {
        TNFeConsulta& consulta = WebServices().Consulta();
        consulta.SetNFeChave(e.chNFe);
        if (!consulta.Executar()) GerarException(consulta.Msg);
        e.detEvento.nProt = consulta.Protocolo();
      }
    }
  }

  const bool resultado = envio.Executar();
  // A false result reaches the caller only when the log handled this refusal.
  if (!resultado) GerarException(envio.Msg);
  return resultado;
}

bool TZeltNFe::EnviarCartaCorrecao(std::int64_t idLote) {
  TEventoNFe& lote = EventoNFe();
  lote.Evento.Clear();
  TEventoNFe& cartas = CartaCorrecao().CCe();
  // The letters are copied, so the completion done by EnviarEvento changes the copies and leaves
  // CCe() as the caller filled it. Only the fields listed here travel; a further field needs its
  // own line. With no letters the lote stays empty and EnviarEvento refuses it.
  for (int i = 0; i < cartas.Evento.Count(); ++i) {
    const TInfEvento& c = cartas.Evento[i].InfEvento;
    TInfEvento& e = lote.Evento.New().InfEvento;
    e.id = c.id;
    e.SetcOrgao(c.cOrgao());
    e.tpAmb = c.tpAmb;
    e.CNPJ = c.CNPJ;
    e.chNFe = c.chNFe;
    e.dhEvento = c.dhEvento;
    e.tpEvento = TpcnTpEvento::teCCe;
    e.nSeqEvento = c.nSeqEvento;
    e.versaoEvento = c.versaoEvento;
    e.detEvento.versao = c.detEvento.versao;
    e.detEvento.descEvento = c.detEvento.descEvento;
    e.detEvento.SetxCondUso(c.detEvento.xCondUso());
    e.detEvento.xCorrecao = c.detEvento.xCorrecao;
  }
  return EnviarEvento(idLote);
}

bool TZeltNFe::Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno,
                          int ASerie, int ANumInicial, int ANumFinal) {
  // The model is not a parameter: to void NFC-e numbers the configuration must be set to that
  // model before the call.
  WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().ModeloDFCodigo(),
                          ASerie, ANumInicial, ANumFinal);
  return true;
}

bool TZeltNFe::AdministrarCSC(const std::string& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC,
                              const std::string& ACodigoCSC) {
  TAdministrarCSCNFCe& csc = WebServices().AdministrarCSCNFCe();
  // All four fields are written on each call, defaults included, so an id or code from an earlier
  // call does not linger in the reused service object.
  csc.RaizCNPJ = ARaizCNPJ;
  csc.indOP = AIndOP;
  csc.idCsc = AIdCSC;
  csc.codigoCsc = ACodigoCSC;
  const bool resultado = csc.Executar();
  if (!resultado) GerarException(csc.Msg);
  return resultado;
}

bool TZeltNFe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF,
                               const std::string& AultNSU, const std::string& ANSU,
                               const std::string& AchNFe) {
  TDistribuicaoDFe& dist = WebServices().DistribuicaoDFe();
  dist.cUFAutor = AcUFAutor;
  dist.CNPJCPF = ACNPJCPF;
  // The three selectors are always assigned together; an empty one wipes the value left by the
  // previous query.
  dist.ultNSU = AultNSU;
  dist.NSU = ANSU;
  dist.chNFe = AchNFe;
  const bool resultado = dist.Executar();
  if (!resultado) GerarException(dist.Msg);
  return resultado;
}

bool TZeltNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF,
                                        const std::string& AultNSU) {
  // The three short forms fill one selector and pass the other two empty.
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, {}, {});
}

bool TZeltNFe::DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF,
                                     const std::string& ANSU) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, ANSU, {});
}

bool TZeltNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF,
                                          const std::string& AchNFe) {
  return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, {}, AchNFe);
}

namespace {

constexpr const char* kSemDANFE = "Componente DANFE não associado.";

}  // namespace

void TZeltNFe::ImprimirEvento() {
  // The pointer is tested again on the next line because a handled error returns here, and the
  // call would then go through a null pointer. The other three print methods follow the same
  // pattern.
  if (DANFE() == nullptr) GerarException(kSemDANFE);
  if (DANFE() != nullptr) DANFE()->ImprimirEVENTO(nullptr);
}

void TZeltNFe::ImprimirEventoPDF() {
  if (DANFE() == nullptr) GerarException(kSemDANFE);
  if (DANFE() != nullptr) DANFE()->ImprimirEVENTOPDF(nullptr);
}

void TZeltNFe::ImprimirInutilizacao() {
  if (DANFE() == nullptr) GerarException(kSemDANFE);
  if (DANFE() != nullptr) DANFE()->ImprimirINUTILIZACAO(nullptr);
}

void TZeltNFe::ImprimirInutilizacaoPDF() {
  if (DANFE() == nullptr) GerarException(kSemDANFE);
  if (DANFE() != nullptr) DANFE()->ImprimirINUTILIZACAOPDF(nullptr);
}

bool TZeltNFe::GravarStream(std::string& AStream) {
  TEventoNFe& lote = EventoNFe();
  // XML that already exists is handed out as it stands; events changed afterwards do not show in
  // it until XmlEnvio is emptied.
  if (lote.XmlEnvio.empty()) lote.GerarXml();
  AStream = lote.XmlEnvio;
  return true;
}

void TZeltNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                                 const std::vector<std::string>& sMensagem,
                                 const std::vector<std::string>& sCC,
                                 const std::vector<std::string>& Anexos,
                                 const std::vector<std::string>& sReplyTo) {
  std::vector<std::string> anexos = Anexos;
  std::string xml;
  GravarStream(xml);
  // The PDF has to be made before its path is read below. If the log handles a missing DANFE, the
  // message goes out without the PDF.
  ImprimirEventoPDF();
  if (DANFE() != nullptr && !DANFE()->ArquivoPDF().empty()) anexos.push_back(DANFE()->ArquivoPDF());

  const TEventoNFe& lote = EventoNFe();
  // Only the digits of the first event's id name the attachment: ID110111 would give
  // 110111-procEventoNFe.xml, and an empty lote gives just -procEventoNFe.xml.
  const std::string id = lote.Evento.Empty() ? std::string() : lote.Evento[0].InfEvento.id;
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &xml,
              SomenteNumeros(id) + "-procEventoNFe.xml", sReplyTo, {});
}

}  // namespace zelt
