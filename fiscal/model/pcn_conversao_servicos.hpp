// fiscal/model/pcn_conversao_servicos.hpp
// What the web-service side of NF-e names and looks up: the service layouts with the service
// name under which the address table lists them, the schemas of requests and events with the
// names of their schema files, the reader of NF-e event codes, the enumerations of event
// details and of the CSC administration request, and the states of the issuing component.
// Pure functions over constant tables; none raises. A text no row holds gives ok false and
// the member of the table's first row.
// InicializarConversaoNFe registers the NF-e event-code reader under the family "NFe"; the
// program calls it once at start (tests too); later calls do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao_eventos.hpp"

namespace zelt {

// One member per kind of service request.
enum class TLayOut : std::uint8_t {
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
  LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN,
  LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC, LayNFeURLQRCode, LayURLConsultaNFe,
  LayURLConsultaNFCe
};

// Schemas of requests and events; schErro stands for no schema.
enum class TSchemaNFe : std::uint8_t {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto,
  schEnvEPEC, schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento,
  schconsNFeDest, schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC,
  schCancSubst, schPedProrrog1, schPedProrrog2, schCanPedProrrog1, schCanPedProrrog2,
  schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe,
  schInsucessoEntregaNFe, schCancInsucessoEntregaNFe, schConcFinanceira, schCancConcFinanceira
};

// tpAutor of an event: "1", "2", "3", "5", "6", "9".
enum class TpcnTipoAutor : std::uint8_t {
  taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros
};

// tpAutorizacao: "0", "1"; taNaoInformar is the empty text.
enum class TAutorizacao : std::uint8_t { taNaoPermite, taPermite, taNaoInformar };

// tpMotivo of a failed delivery: "1".."4".
enum class TtpMotivo : std::uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };

// indOp of the CSC administration request: "1".."3".
enum class TpcnIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

// What the issuing component is doing (no text codes).
enum class TStatusZeltNFe : std::uint8_t {
  stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta,
  stNFeCancelamento, stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe,
  stNFeEvento, stConsNFeDest, stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};

// Service name of the address table: LayNfeConsulta -> "NfeConsultaProtocolo"; the three URL
// layouts have none (empty text). Reading is case-insensitive, the last row wins, so
// "RecepcaoEvento" reads as LayNFeEventoAN; unknown -> LayNfeRecepcao, ok false.
std::string NomeServicoDoLayOut(TLayOut t);
TLayOut LayOutDoNomeServico(bool& ok, std::string_view s);

// Schema of a layout's request; schErro for the URL layouts and values outside the members.
TSchemaNFe SchemaDoLayOut(TLayOut t);
// The member's name without "sch": schconsStatServ -> "consStatServ", schErro -> "Erro".
std::string NomeSchemaNFe(TSchemaNFe t);
// Schema file stem of an event schema ("e110111" for schcancNFe); empty for other members.
std::string NomeSchemaEvento(TSchemaNFe t);

// NF-e family reader of event codes: "110112" -> teCancSubst; unknown -> teNaoMapeado, ok false.
TpcnTpEvento TpEventoNFeDoCodigo(bool& ok, std::string_view s);

std::string CodigoTipoAutor(TpcnTipoAutor t);
TpcnTipoAutor TipoAutorDoCodigo(bool& ok, std::string_view s);
std::string CodigoPermissaoAutorizacao(TAutorizacao t);
TAutorizacao PermissaoAutorizacaoDoCodigo(bool& ok, std::string_view s);
std::string CodigoTpMotivo(TtpMotivo t);
TtpMotivo TpMotivoDoCodigo(bool& ok, std::string_view s);
std::string CodigoIndOperacao(TpcnIndOperacao t);
TpcnIndOperacao IndOperacaoDoCodigo(bool& ok, std::string_view s);

// Registers TpEventoNFeDoCodigo under "NFe" in the event-code registry. Explicit, not a static
// initialiser: a static library's unreferenced initialiser is dropped by the linker.
void InicializarConversaoNFe();

}  // namespace zelt
