// fiscal/model/pcn_conversao_servicos.cpp
// The tables of the service layouts, schemas and NF-e event codes, in the row order that the
// conversion rules depend on (last row wins, first row is the fallback).
#include "fiscal/model/pcn_conversao_servicos.hpp"

#include <array>
#include <span>

#include "fiscal/model/conversao_tabela.hpp"

namespace zelt {
namespace {

using L = TLayOut;
using S = TSchemaNFe;

// Three layouts share the text "RecepcaoEvento", so writing and reading are not inverse: LayNFeCCe
// writes it, but reading it back yields LayNFeEventoAN, the last of the three rows. Moving a row
// below that one, or putting another row first, changes what readers get.
constexpr TLinhaCodigo<TLayOut> kNomeServico[] = {
    {L::LayNfeRecepcao, "NfeRecepcao"},
    {L::LayNfeRetRecepcao, "NfeRetRecepcao"},
    {L::LayNfeCancelamento, "NfeCancelamento"},
    {L::LayNfeInutilizacao, "NfeInutilizacao"},
    {L::LayNfeConsulta, "NfeConsultaProtocolo"},
    {L::LayNfeStatusServico, "NfeStatusServico"},
    {L::LayNfeCadastro, "NfeConsultaCadastro"},
    {L::LayNFeCCe, "RecepcaoEvento"},
    {L::LayNFeEvento, "RecepcaoEvento"},
    {L::LayNFeEventoAN, "RecepcaoEvento"},
    {L::LayNFeConsNFeDest, "NfeConsultaDest"},
    {L::LayNFeDownloadNFe, "NfeDownloadNF"},
    {L::LayNfeAutorizacao, "NfeAutorizacao"},
    {L::LayNfeRetAutorizacao, "NfeRetAutorizacao"},
    {L::LayAdministrarCSCNFCe, "AdministrarCSCNFCe"},
    {L::LayDistDFeInt, "NFeDistribuicaoDFe"},
    {L::LayNFCeEPEC, "EventoEPEC"},
};

// Indexed by the layout's ordinal.
constexpr std::array<TSchemaNFe, 20> kSchemaDoLayOut = {
    S::schNfe,         S::schconsReciNFe, S::schcancNFe,     S::schInutNFe,
    S::schconsSitNFe,  S::schconsStatServ, S::schconsCad,    S::schenvEvento,
    S::schenvEvento,   S::schenvEvento,   S::schconsNFeDest, S::schdownloadNFe,
    S::schNfe,         S::schretEnviNFe,  S::schadmCscNFCe,  S::schdistDFeInt,
    S::scheventoEPEC,  S::schErro,        S::schErro,        S::schErro,
};
// The table is read by position, so its order must follow TLayOut. Inserting a member before
// LayURLConsultaNFCe breaks the build here until the table grows, but swapping two members still
// compiles and has to be matched by hand.
static_assert(kSchemaDoLayOut.size() == static_cast<std::size_t>(L::LayURLConsultaNFCe) + 1);

// The declared names, indexed by the member's ordinal.
constexpr std::array<std::string_view, 35> kNomesSchemaNFe = {
    "schErro", "schNfe", "schcancNFe", "schInutNFe", "schEnvCCe", "schEnvEventoCancNFe",
    "schEnvConfRecebto", "schEnvEPEC", "schconsReciNFe", "schconsSitNFe", "schconsStatServ",
    "schconsCad", "schenvEvento", "schconsNFeDest", "schdownloadNFe", "schretEnviNFe",
    "schadmCscNFCe", "schdistDFeInt", "scheventoEPEC", "schCancSubst", "schPedProrrog1",
    "schPedProrrog2", "schCanPedProrrog1", "schCanPedProrrog2", "schManifDestConfirmacao",
    "schManifDestCiencia", "schManifDestDesconhecimento", "schManifDestOperNaoRealizada",
    "schCompEntrega", "schCancCompEntrega", "schAtorInteressadoNFe", "schInsucessoEntregaNFe",
    "schCancInsucessoEntregaNFe", "schConcFinanceira", "schCancConcFinanceira",
};
// As with the layouts, this ties the count to the last member and not the order. A name listed out
// of place would still compile and be returned for the wrong schema.
static_assert(kNomesSchemaNFe.size() == static_cast<std::size_t>(S::schCancConcFinanceira) + 1);

// The stems are the letter "e" followed by the event code that kEventoNFe holds for the same
// event, e.g. "e110112" beside "110112". A new event therefore needs a row in both tables. Members
// without a row, such as scheventoEPEC, write as empty text.
constexpr TLinhaCodigo<TSchemaNFe> kSchemaEvento[] = {
    {S::schEnvCCe, "e110110"},
    {S::schcancNFe, "e110111"},
    {S::schCancSubst, "e110112"},
    {S::schEnvEPEC, "e110140"},
    {S::schPedProrrog1, "e111500"},
    {S::schPedProrrog2, "e111501"},
    {S::schCanPedProrrog1, "e111502"},
    {S::schCanPedProrrog2, "e111503"},
    {S::schManifDestConfirmacao, "e210200"},
    {S::schManifDestCiencia, "e210210"},
    {S::schManifDestDesconhecimento, "e210220"},
    {S::schManifDestOperNaoRealizada, "e210240"},
    {S::schCompEntrega, "e110130"},
    {S::schCancCompEntrega, "e110131"},
    {S::schAtorInteressadoNFe, "e110150"},
    {S::schInsucessoEntregaNFe, "e110192"},
    {S::schCancInsucessoEntregaNFe, "e110193"},
    {S::schConcFinanceira, "e110750"},
    {S::schCancConcFinanceira, "e110751"},
};

// teNaoMapeado has to stay first, because the first row is the answer for an unknown code. The
// codes are all different, so the order of the other rows does not affect reading. The text
// "-99999" is itself held by a row, which is why callers should look at ok and not at the member
// alone.
constexpr TLinhaCodigo<TpcnTpEvento> kEventoNFe[] = {
    {TpcnTpEvento::teNaoMapeado, "-99999"},
    {TpcnTpEvento::teCCe, "110110"},
    {TpcnTpEvento::teCancelamento, "110111"},
    {TpcnTpEvento::teCancSubst, "110112"},
    {TpcnTpEvento::teEPECNFe, "110140"},
    {TpcnTpEvento::tePedProrrog1, "111500"},
    {TpcnTpEvento::tePedProrrog2, "111501"},
    {TpcnTpEvento::teCanPedProrrog1, "111502"},
    {TpcnTpEvento::teCanPedProrrog2, "111503"},
    {TpcnTpEvento::teManifDestConfirmacao, "210200"},
    {TpcnTpEvento::teManifDestCiencia, "210210"},
    {TpcnTpEvento::teManifDestDesconhecimento, "210220"},
    {TpcnTpEvento::teManifDestOperNaoRealizada, "210240"},
    {TpcnTpEvento::teRegistroCTe, "610600"},
    {TpcnTpEvento::teMDFeAutorizadoComCTe, "610614"},
    {TpcnTpEvento::teAverbacaoExportacao, "790700"},
    {TpcnTpEvento::teVistoriaSuframa, "990900"},
    {TpcnTpEvento::teConfInternalizacao, "990910"},
    {TpcnTpEvento::teComprEntrega, "110180"},
    {TpcnTpEvento::teRegPasAutMDFeComCte, "610554"},
    {TpcnTpEvento::teRegPasNfeProMDFe, "610510"},
    {TpcnTpEvento::teCancelamentoMDFeAutComCTe, "610615"},
    {TpcnTpEvento::teMDFeAutorizado, "610610"},
    {TpcnTpEvento::teComprEntregaNFe, "110130"},
    {TpcnTpEvento::teCancComprEntregaNFe, "110131"},
    {TpcnTpEvento::teAtorInteressadoNFe, "110150"},
    {TpcnTpEvento::teComprEntregaCTe, "610130"},
    {TpcnTpEvento::teCancComprEntregaCTe, "610131"},
    {TpcnTpEvento::teCTeCancelado, "610601"},
    {TpcnTpEvento::teInsucessoEntregaNFe, "110192"},
    {TpcnTpEvento::teCancInsucessoEntregaNFe, "110193"},
    {TpcnTpEvento::teRegPasNfeProMDFeCte, "610514"},
    {TpcnTpEvento::teRegistroPassagemNFe, "610500"},
    {TpcnTpEvento::teConcFinanceira, "110750"},
    {TpcnTpEvento::teCancConcFinanceira, "110751"},
    {TpcnTpEvento::teRegistroPassagemMDFe, "510630"},
};
// Catches a row lost or added by accident; the number must be raised together with a new event. It
// does not notice a mistyped code.
static_assert(std::size(kEventoNFe) == 36);

// The codes have gaps, so they cannot be computed from the ordinal: taFisco is ordinal 3 but
// writes "5". An unknown code such as "4" falls back to taEmpresaEmitente with ok false.
constexpr TLinhaCodigo<TpcnTipoAutor> kTipoAutor[] = {
    {TpcnTipoAutor::taEmpresaEmitente, "1"},
    {TpcnTipoAutor::taEmpresaDestinataria, "2"},
    {TpcnTipoAutor::taEmpresa, "3"},
    {TpcnTipoAutor::taFisco, "5"},
    {TpcnTipoAutor::taRFB, "6"},
    {TpcnTipoAutor::taOutros, "9"},
};

// The empty text is a real row here, so an absent value reads as taNaoInformar and is not an
// error. A text such as "2" matches nothing and falls back to taNaoPermite, the first row.
constexpr TLinhaCodigo<TAutorizacao> kPermissaoAutorizacao[] = {
    {TAutorizacao::taNaoPermite, "0"},
    {TAutorizacao::taPermite, "1"},
    {TAutorizacao::taNaoInformar, ""},
};

// The fallback tmNaoEncontrado is also the genuine meaning of "1", so only ok tells an unknown
// text from a real "1".
constexpr TLinhaCodigo<TtpMotivo> kTpMotivo[] = {
    {TtpMotivo::tmNaoEncontrado, "1"},
    {TtpMotivo::tmRecusa, "2"},
    {TtpMotivo::tmInexistente, "3"},
    {TtpMotivo::tmOutro, "4"},
};

// An unknown text falls back to ioConsultaCSC, the query, because that row stands first.
constexpr TLinhaCodigo<TpcnIndOperacao> kIndOperacao[] = {
    {TpcnIndOperacao::ioConsultaCSC, "1"},
    {TpcnIndOperacao::ioNovoCSC, "2"},
    {TpcnIndOperacao::ioRevogaCSC, "3"},
};

// Deduces the member type and the row count from the array itself, so adding a row needs no length
// edited anywhere. The view does not own the rows; it may outlive the call because the tables have
// static storage.
template <class E, std::size_t N>
std::span<const TLinhaCodigo<E>> Tabela(const TLinhaCodigo<E> (&t)[N]) {
  return std::span<const TLinhaCodigo<E>>(t, N);
}

}  // namespace

std::string NomeServicoDoLayOut(TLayOut t) { return TextoDoEnumerado(t, Tabela(kNomeServico)); }
TLayOut LayOutDoNomeServico(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kNomeServico));
}

// Indexes by ordinal instead of searching: LayNfeConsulta is ordinal 4 and gives schconsSitNFe.
// The bounds test covers the values a cast can produce beyond the last member.
TSchemaNFe SchemaDoLayOut(TLayOut t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kSchemaDoLayOut.size() ? kSchemaDoLayOut[i] : TSchemaNFe::schErro;
}

// Dropping three characters relies on every entry of kNomesSchemaNFe starting with "sch". A value
// beyond the last member gives empty text, unlike schErro, which gives "Erro".
std::string NomeSchemaNFe(TSchemaNFe t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kNomesSchemaNFe.size() ? std::string(kNomesSchemaNFe[i].substr(3)) : std::string();
}

// Searches by member, so schEnvEPEC gives "e110140" while request schemas such as schNfe find no
// row.
std::string NomeSchemaEvento(TSchemaNFe t) { return TextoDoEnumerado(t, Tabela(kSchemaEvento)); }

// Expects the bare code: "110111" is found, while the schema stem "e110111" is not. The signature
// has to stay as it is because InicializarConversaoNFe registers this function by address.
TpcnTpEvento TpEventoNFeDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kEventoNFe));
}

std::string CodigoTipoAutor(TpcnTipoAutor t) { return TextoDoEnumerado(t, Tabela(kTipoAutor)); }
TpcnTipoAutor TipoAutorDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kTipoAutor));
}
std::string CodigoPermissaoAutorizacao(TAutorizacao t) {
  return TextoDoEnumerado(t, Tabela(kPermissaoAutorizacao));
}
TAutorizacao PermissaoAutorizacaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kPermissaoAutorizacao));
}
std::string CodigoTpMotivo(TtpMotivo t) { return TextoDoEnumerado(t, Tabela(kTpMotivo)); }
TtpMotivo TpMotivoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kTpMotivo));
}
std::string CodigoIndOperacao(TpcnIndOperacao t) {
  return TextoDoEnumerado(t, Tabela(kIndOperacao));
}
TpcnIndOperacao IndOperacaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, Tabela(kIndOperacao));
}

// What is registered is the address of a plain function, so there is no object whose lifetime has
// to be kept.
void InicializarConversaoNFe() { RegistrarConversorEventoDFe(&TpEventoNFeDoCodigo, "NFe"); }

}  // namespace zelt
