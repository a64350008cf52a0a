// fiscal/services/env_evento.hpp
// TEventoNFe: a lote of NF-e events and the writer of its envEvento message (the request of
// the event reception service), plus the two ways of filling a lote from outside: the XML of
// one stored or returned event, and the INI text in which an outside program hands whole lotes
// over.
//   TEventoNFe lote;
//   lote.idLote = 1;
//   lote.Versao = "1.00";
//   TInfEvento& e = lote.Evento.New().InfEvento;
//   e.chNFe = "35240511222333000181650010000001231123456788";
//   e.tpEvento = TpcnTpEvento::teCancelamento;
//   e.nSeqEvento = 1; ...
//   lote.GerarXml();      // true; lote.XmlEnvio holds
//     // <envEvento xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><idLote>1</idLote>
//     // <evento xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><infEvento Id="ID110111
//     // 3524...8801">...</infEvento></evento></envEvento>
//   e.id                  // "ID1101113524...8801": the writer stores the Id it built
// Each evento declares the NF-e namespace itself, so that the text from "<evento " to
// "</evento>" can be cut out and signed on its own and still digest as it does in the lote.
// Dates are written with the UTC offset of the event's state under the process-wide
// time-zone setting (TimeZoneConfDoProcesso): callers set it before GerarXml.
// Owns its events (Evento) and its options; the lote read from INI or XML replaces or adds to
// them. The writer never raises for bad data: each breach is one line of ListaDeAlertas and
// the schema validation of the sender decides. ObterNomeArquivo raises EventoException for a
// kind that has no lote file name; LerXML raises when the file cannot be read; LerFromIni
// raises for a text that is neither INI nor the name of an existing file; LerXMLFromString
// never raises.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fiscal/model/pcn_signature.hpp"
#include "fiscal/services/evento_nfe.hpp"
#include "fiscal/xml/xml_base.hpp"

namespace zelt {

// One event of a lote: its data, its signature, the authority's answer and the text it was
// read from.
struct TInfEventoCollectionItem {
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
  std::string XML;  // the text the event was read from (LerXMLFromString)
};
struct TInfEventoCollection : TZeltObjectList<TInfEventoCollectionItem> {};

class TEventoNFe : public TZeltXmlWriter {
 public:
  TEventoNFe() = default;

  std::int64_t idLote = 0;
  TInfEventoCollection Evento;
  // The version written into the message (envEvento, evento, detEvento and verEvento); the
  // event service sets it to its service version.
  std::string Versao;
  // The last generated message: the document's text without any line break.
  std::string XmlEnvio;

  // Builds envEvento from idLote, Versao and Evento into XmlEnvio, storing each event's Id
  // in its InfEvento.id. The alert list holds this run's breaches only. Always true.
  // Switching off the options' RetirarAcentos for an interested-party event or a financial-
  // reconciliation cancellation (whose fixed texts carry accents) lasts for the writer's life.
  bool GerarXml() override;

  // The file name of the lote for a kind: the lote number followed by "-cce.xml",
  // "-can-eve.xml" or "-man-des.xml", or the first event's key followed by "-ped-epec.xml",
  // "-ped-prorr.xml", "-can-prorr.xml", "-comp-entr.xml", "-can-entr.xml" or
  // "-ator-inter.xml". Any other kind raises EventoException "Obter nome do arquivo de Evento
  // não Implementado!".
  using TZeltXmlWriter::ObterNomeArquivo;
  std::string ObterNomeArquivo(TpcnTpEvento tipoEvento) const;

  // The file's text through LerXMLFromString. A file that cannot be read raises
  // EZeltException naming it.
  bool LerXML(const std::filesystem::path& caminhoArquivo);
  // Appends one event read from a processed event (procEventoNFe), a bare evento, an
  // envEvento (its first event), an answer or the NFeDFe wrapper: its data, its signature
  // (only a Signature that is a child of the root: a bare evento's own), the first answer
  // item, and the text itself in XML. The event is appended even when the text does not read;
  // the result is then false, and the event holds what was read before the failure.
  bool LerXMLFromString(const std::string& xml);
  // Replaces the events with those an INI text describes (sections EVENTO with idLote,
  // EVENTO001, EVENTO002 ... until one lacks chNFe, and DEST, itemPedido001 ..., autXML01 ...,
  // detPag001 ...). The argument is INI text when it holds "[", "]" and "="; otherwise the
  // name of an INI file. With CCe every event is a correction letter. Dates are day, month
  // and year ("31/05/2024 10:15:00", also with "-" or "."), decimals take "." or ",";
  // neither depends on the machine's locale. "\xHH" in a value stands for the character
  // U+00HH. A value that does not convert takes its default. Raises "String INI informada não
  // é válida." for a text that is neither INI nor a file name, "Arquivo: <nome> não
  // encontrado." for a missing file. True otherwise.
  bool LerFromIni(std::string_view iniString, bool CCe = false);

 protected:
  std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() override;

 private:
  void GerarEvento(TInfEventoCollectionItem& item, TZeltXmlNode raiz);
  void GerarInfEvento(TInfEvento& e, TZeltXmlNode evento);
  void GerarDetEvento(const TInfEvento& e, TZeltXmlNode infEvento);
  void GerarDestinatarioEPEC(const TInfEvento& e, TZeltXmlNode detEvento);
  void GerarDetPag(const TdetPagCollectionItem& p, TZeltXmlNode detEvento);
  // An alert when a list holds more than maximo items.
  void ConferirOcorrencias(std::string_view tag, int quantidade, int maximo);
};

}  // namespace zelt
