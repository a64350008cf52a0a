// fiscal/model/pcn_conversao_eventos.cpp
// Event codes and short names as one constant table indexed by the member; the registry of
// family converters as a process-wide vector.
#include "fiscal/model/pcn_conversao_eventos.hpp"

#include <array>
#include <vector>

#include "platform/core/text.hpp"

namespace zelt {
namespace {

struct LinhaEvento {
  std::string_view codigo;
  std::string_view nomeCurto;
};

// Indexed by the member's ordinal: the order is the declaration order.
constexpr std::array<LinhaEvento, kQuantidadeTpEvento> kEventos = {{
    {"-99999", "NaoMapeado"},  // teNaoMapeado
    {"110110", "CCe"},  // teCCe
    {"110111", "Cancelamento"},  // teCancelamento
    {"210200", "ManifDestConfirmacao"},  // teManifDestConfirmacao
    {"210210", "ManifDestCiencia"},  // teManifDestCiencia
    {"210220", "ManifDestDesconhecimento"},  // teManifDestDesconhecimento
    {"210240", "ManifDestOperNaoRealizada"},  // teManifDestOperNaoRealizada
    {"110112", "Encerramento"},  // teEncerramento
    {"110113", "EPEC"},  // teEPEC
    {"110114", "InclusaoCondutor"},  // teInclusaoCondutor
    {"110160", "MultiModal"},  // teMultiModal
    {"310620", "RegistroPassagem"},  // teRegistroPassagem
    {"510620", "RegistroPassagemBRId"},  // teRegistroPassagemBRId
    {"110140", "EPECNFe"},  // teEPECNFe
    {"610600", "RegistroCTe"},  // teRegistroCTe
    {"610501", "RegistroPassagemNFeCancelado"},  // teRegistroPassagemNFeCancelado
    {"610550", "RegistroPassagemNFeRFID"},  // teRegistroPassagemNFeRFID
    {"610601", "CTeCancelado"},  // teCTeCancelado
    {"610611", "MDFeCancelado"},  // teMDFeCancelado
    {"990900", "VistoriaSuframa"},  // teVistoriaSuframa
    {"111500", "PedProrrog1"},  // tePedProrrog1
    {"111501", "PedProrrog2"},  // tePedProrrog2
    {"111502", "CanPedProrrog1"},  // teCanPedProrrog1
    {"111503", "CanPedProrrog2"},  // teCanPedProrrog2
    {"411500", "EventoFiscoPP1"},  // teEventoFiscoPP1
    {"411501", "EventoFiscoPP2"},  // teEventoFiscoPP2
    {"411502", "EventoFiscoCPP1"},  // teEventoFiscoCPP1
    {"411503", "EventoFiscoCPP2"},  // teEventoFiscoCPP2
    {"610500", "RegistroPassagemNFe"},  // teRegistroPassagemNFe
    {"990910", "ConfInternalizacao"},  // teConfInternalizacao
    {"000000", "CTeAutorizado"},  // teCTeAutorizado
    {"610610", "MDFeAutorizado"},  // teMDFeAutorizado
    {"610110", "PrestDesacordo"},  // tePrestDesacordo
    {"110170", "GTV"},  // teGTV
    {"310610", "MDFeAutorizado2"},  // teMDFeAutorizado2
    {"110115", "NaoEmbarque"},  // teNaoEmbarque
    {"310611", "MDFeCancelado2"},  // teMDFeCancelado2
    {"610614", "MDFeAutorizadoComCTe"},  // teMDFeAutorizadoComCTe
    {"610510", "RegPasNfeProMDFe"},  // teRegPasNfeProMDFe
    {"610514", "RegPasNfeProMDFeCte"},  // teRegPasNfeProMDFeCte
    {"610554", "RegPasAutMDFeComCte"},  // teRegPasAutMDFeComCte
    {"610615", "CancelamentoMDFeAutComCTe"},  // teCancelamentoMDFeAutComCTe
    {"790700", "AverbacaoExportacao"},  // teAverbacaoExportacao
    {"240130", "AutCteComplementar"},  // teAutCteComplementar
    {"240131", "CancCteComplementar"},  // teCancCteComplementar
    {"240140", "CTeSubstituicao"},  // teCTeSubstituicao
    {"240150", "CTeAnulacao"},  // teCTeAnulacao
    {"240160", "LiberacaoEPEC"},  // teLiberacaoEPEC
    {"240170", "LiberacaoPrazoCanc"},  // teLiberacaoPrazoCanc
    {"440130", "AutorizadoRedespacho"},  // teAutorizadoRedespacho
    {"440140", "AutorizadoRedespIntermed"},  // teautorizadoRedespIntermed
    {"440150", "AutorizadoSubcontratacao"},  // teAutorizadoSubcontratacao
    {"440160", "AutorizadoServMultimodal"},  // teautorizadoServMultimodal
    {"110112", "CancelamentoPorSubstituicao"},  // teCancSubst
    {"110116", "AlteracaoPoltrona"},  // teAlteracaoPoltrona
    {"110180", ""},  // teComprEntrega
    {"110181", ""},  // teCancComprEntrega
    {"110115", ""},  // teInclusaoDFe
    {"240140", ""},  // teAutorizadoSubstituicao
    {"240150", ""},  // teAutorizadoAjuste
    {"240170", ""},  // teLiberacaoPrazoCancelado
    {"110116", ""},  // tePagamentoOperacao
    {"110117", "ExcessoBagagem"},  // teExcessoBagagem
    {"310112", "EncerramentoFisco"},  // teEncerramentoFisco
    {"110130", "ComprEntregaNFe"},  // teComprEntregaNFe
    {"110131", "CancComprEntregaNFe"},  // teCancComprEntregaNFe
    {"110150", "AtorInteressadoNFe"},  // teAtorInteressadoNFe
    {"610130", "ComprEntregaCTe"},  // teComprEntregaCTe
    {"610131", "CancComprEntregaCTe"},  // teCancComprEntregaCTe
    {"110117", ""},  // teConfirmaServMDFe
    {"110118", ""},  // teAlteracaoPagtoServMDFe
    {"610111", "CancPrestDesacordo"},  // teCancPrestDesacordo
    {"110190", "InsucessoEntregaCTe"},  // teInsucessoEntregaCTe
    {"110191", "CancInsucessoEntregaCTe"},  // teCancInsucessoEntregaCTe
    {"110192", ""},  // teInsucessoEntregaNFe
    {"110193", ""},  // teCancInsucessoEntregaNFe
    {"110750", "ConcFinanceira"},  // teConcFinanceira
    {"110751", "CancConcFinanceira"},  // teCancConcFinanceira
    {"510630", "RegistroPassagemMDFe"},  // teRegistroPassagemMDFe
}};
static_assert(static_cast<std::size_t>(TpcnTpEvento::teRegistroPassagemMDFe) + 1 ==
              kQuantidadeTpEvento);

std::vector<TStrToTpEventoDFe>& Registro() {
  static std::vector<TStrToTpEventoDFe> registro;
  return registro;
}

}  // namespace

std::string CodigoTpEvento(TpcnTpEvento t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kEventos.size() ? std::string(kEventos[i].codigo) : std::string();
}

std::string NomeCurtoTpEvento(TpcnTpEvento t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kEventos.size() ? std::string(kEventos[i].nomeCurto) : std::string();
}

void RegistrarConversorEventoDFe(TStrToTpEventoN conversor, std::string_view nomeDFe) {
  auto nome = MaiusculasAscii(nomeDFe);
  auto& registro = Registro();
  for (const auto& entrada : registro)
    if (entrada.NomeDFe == nome) return;
  registro.push_back({conversor, std::move(nome)});
}

TpcnTpEvento TpEventoDoCodigoPorDFe(bool& ok, std::string_view codigo, std::string_view nomeDFe) {
  const auto nome = MaiusculasAscii(nomeDFe);
  ok = false;
  for (const auto& entrada : Registro())
    if (entrada.NomeDFe == nome && entrada.StrToTpEventoMethod)
      return entrada.StrToTpEventoMethod(ok, codigo);
  return TpcnTpEvento::teNaoMapeado;
}

void EsvaziarConversoresEventoDFe() { Registro().clear(); }

}  // namespace zelt
