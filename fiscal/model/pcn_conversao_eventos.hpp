// fiscal/model/pcn_conversao_eventos.hpp
// Event types of every DF-e family (NF-e, CT-e, MDF-e, BP-e ...) with their six-digit event
// code and the short name used to name event folders, and the process-wide registry through
// which each family reads its own codes back into a member (the same code means different
// events in different families).
// The registry is a plain process-wide list, filled by explicit initialisation functions
// (InicializarConversaoNFe for NF-e) from the thread that handles documents; it has no lock.
// Nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

enum class TpcnTpEvento : std::uint8_t {
  teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia,
  teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEncerramento, teEPEC,
  teInclusaoCondutor, teMultiModal, teRegistroPassagem, teRegistroPassagemBRId, teEPECNFe,
  teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID, teCTeCancelado,
  teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
  teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
  teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado,
  tePrestDesacordo, teGTV, teMDFeAutorizado2, teNaoEmbarque, teMDFeCancelado2,
  teMDFeAutorizadoComCTe, teRegPasNfeProMDFe, teRegPasNfeProMDFeCte, teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe, teAverbacaoExportacao, teAutCteComplementar,
  teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC, teLiberacaoPrazoCanc,
  teAutorizadoRedespacho, teautorizadoRedespIntermed, teAutorizadoSubcontratacao,
  teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona, teComprEntrega,
  teCancComprEntrega, teInclusaoDFe, teAutorizadoSubstituicao, teAutorizadoAjuste,
  teLiberacaoPrazoCancelado, tePagamentoOperacao, teExcessoBagagem, teEncerramentoFisco,
  teComprEntregaNFe, teCancComprEntregaNFe, teAtorInteressadoNFe, teComprEntregaCTe,
  teCancComprEntregaCTe, teConfirmaServMDFe, teAlteracaoPagtoServMDFe, teCancPrestDesacordo,
  teInsucessoEntregaCTe, teCancInsucessoEntregaCTe, teInsucessoEntregaNFe,
  teCancInsucessoEntregaNFe, teConcFinanceira, teCancConcFinanceira, teRegistroPassagemMDFe
};

inline constexpr std::size_t kQuantidadeTpEvento = 79;

// Event code of the member ("110111" for teCancelamento, "-99999" for teNaoMapeado). Several
// members share a code; only a family's converter decides which member a code means.
std::string CodigoTpEvento(TpcnTpEvento t);
// Folder name of the member; empty for the eleven members without one.
std::string NomeCurtoTpEvento(TpcnTpEvento t);

// A family's reader of its event codes: sets ok and gives the member.
using TStrToTpEventoN = TpcnTpEvento (*)(bool& ok, std::string_view s);

struct TStrToTpEventoDFe {
  TStrToTpEventoN StrToTpEventoMethod = nullptr;
  std::string NomeDFe;  // upper case ("NFE")
};

// Registers the converter of a family. The name is compared after upper-casing its ASCII
// letters; the first registration of a name stays, later ones are ignored.
void RegistrarConversorEventoDFe(TStrToTpEventoN conversor, std::string_view nomeDFe);

// Reads an event code through the converter registered for the family (name in any letter
// case). With no converter for the family: teNaoMapeado and ok false.
TpcnTpEvento TpEventoDoCodigoPorDFe(bool& ok, std::string_view codigo, std::string_view nomeDFe);

// Empties the registry (program end; tests that need a fresh registry).
void EsvaziarConversoresEventoDFe();

}  // namespace zelt
