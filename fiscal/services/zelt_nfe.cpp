// fiscal/services/zelt_nfe.cpp
// TZeltNFe: construction, the built-in address table, and the component's answers.
#include "fiscal/services/zelt_nfe.hpp"

#include <mutex>
#include <string_view>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace embedded {
extern const std::string_view ZeltNFeServicos;  // fiscal/services/resources/ZeltNFeServicos.ini
}

namespace {

// The built-in table is registered once per process, before the first component can ask.
void RegistrarTabelaDeServicos() {
  static std::once_flag uma;
  // If the registration raises, call_once leaves the flag unset and the next component tries
  // again.
  std::call_once(uma, [] { RegistrarRecurso(kRecursoServicosNFe, embedded::ZeltNFeServicos); });
}

// The text between the first "<tag>" and the following "</tag>", trimmed; empty when absent.
std::string TextoEntre(std::string_view xml, std::string_view tag) {
  // Only a tag without attributes matches, since the closing ">" is part of the search text.
  const std::string inicio = "<" + std::string(tag) + ">";
  const std::string fim = "</" + std::string(tag) + ">";
  const std::size_t a = xml.find(inicio);
  if (a == std::string_view::npos) return {};
  const std::size_t ini = a + inicio.size();
  const std::size_t b = xml.find(fim, ini);
  if (b == std::string_view::npos) return {};
  return Trim(xml.substr(ini, b - ini));
}

}  // namespace

TZeltNFe::TZeltNFe()
    : TZeltDFe(TAdiarCriacao{}), FRelogio(&RelogioDoSistema()), FEspera(&EsperaDoSistema()) {
  // Must precede Inicializar, so that the built-in table is already registered when the
  // configuration is set up.
  RegistrarTabelaDeServicos();
  // Runs here and not in the base constructor, where a virtual call would not yet reach this
  // class's overrides.
  Inicializar();
  FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
  FCartaCorrecao = std::make_unique<TCartaCorrecao>();
  FEventoNFe = std::make_unique<TEventoNFe>();
  FInutNFe = std::make_unique<TinutNFe>();
  // Made last: the TWebServices constructor takes this component's NotasFiscais and EventoNFe, so
  // both must exist by then.
  FWebServices = std::make_unique<TWebServices>(*this);
}

// The list and the services go first: they borrow the component and its configuration. The
// DANFE stays (it is not ours), without its link to this component.
TZeltNFe::~TZeltNFe() {
  SetDANFE(nullptr);
  // The service objects were built on the document list and the event lote, so they go before
  // either is freed.
  FWebServices.reset();
  FNotasFiscais.reset();
  FCartaCorrecao.reset();
  FEventoNFe.reset();
  FInutNFe.reset();
}

TCartaCorrecao::TCartaCorrecao() : FCCe(std::make_unique<TEventoNFe>()) {}
TCartaCorrecao::~TCartaCorrecao() = default;

bool TZeltNFe::Enviar(std::int64_t ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  return Enviar(std::to_string(ALote), Imprimir, Sincrono, Zipado);
}

// Shared first step of both send paths. The two services are cleared before the count is checked,
// so a refused lote leaves no receipt or status of an earlier send behind.
void TZeltNFe::ConferirLoteAEnviar() {
  WebServices().Enviar().Clear();
  WebServices().Retorno().Clear();

  const TNotasFiscais& notas = NotasFiscais();
  if (notas.Count() == 0) GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
  // Exactly 50 documents pass; 51 are refused.
  if (notas.Count() > 50)
    GerarException(
        "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: " +
        std::to_string(notas.Count()));
}

// Sends documents that were signed elsewhere, without signing anything. One document lacking a
// signature stops the whole lote before validation and sending, and the exception is thrown
// directly instead of through GerarException, so a log handler cannot wave it through.
bool TZeltNFe::EnviarAssinadas(const std::string& ALote, bool Sincrono, bool Zipado) {
  ConferirLoteAEnviar();
  TNotasFiscais& notas = NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i)
    // XMLAssinado would sign an unsigned document: the text it was given is what counts.
    if (notas[i].XMLOriginal().find("<Signature") == std::string::npos)
      throw EZeltNFeException("NFe não assinada: " + notas[i].NumID());
  notas.Validar();
  return WebServices().Envia(ALote, Sincrono, Zipado);
}

bool TZeltNFe::Enviar(const std::string& ALote, bool Imprimir, bool Sincrono, bool Zipado) {
  ConferirLoteAEnviar();
  TNotasFiscais& notas = NotasFiscais();
  // Signing comes before validation, so that Validar works on the documents as they will be sent.
  notas.Assinar();
  notas.Validar();
  const bool resultado = WebServices().Envia(ALote, Sincrono, Zipado);

  // Printing follows the authority's answer and takes only the confirmed documents, so a rejected
  // one in a mixed lote gets no DANFE. Without a linked DANFE the request to print is passed over
  // silently.
  if (Imprimir && DANFE() != nullptr)
    for (int i = 0; i < notas.Count(); ++i)
      if (notas[i].Confirmada()) notas[i].Imprimir();
  return resultado;
}

std::unique_ptr<TConfiguracoes> TZeltNFe::CriarConfiguracoes() {
  return std::make_unique<TConfiguracoesNFe>(this);
}

void TZeltNFe::SetStatus(TStatusZeltNFe stNewStatus) {
  if (stNewStatus == FStatus) return;
  // Stored before the handler runs, so a handler that reads the status sees the new one. Setting
  // the current status again notifies nobody.
  FStatus = stNewStatus;
  if (OnStatusChange) OnStatusChange();
}

std::string TZeltNFe::GetNomeModeloDFe() const {
  return Configuracoes().Geral().ModeloDF() == TpcnModeloDF::moNFCe ? "NFCe" : "NFe";
}

std::string TZeltNFe::GetNameSpaceURI() const { return kNameSpaceNFe; }

// An empty result covers both an unknown service name and a layout that has no schema;
// GerarNomeArqSchema passes it on instead of building a path.
std::string TZeltNFe::NomeSchemaDoServico(const std::string& nomeServico) const {
  bool ok = false;
  const TLayOut layout = LayOutDoNomeServico(ok, nomeServico);
  if (!ok) return {};
  const TSchemaNFe schema = SchemaDoLayOut(layout);
  if (schema == TSchemaNFe::schErro) return {};
  return NomeSchemaNFe(schema);
}

bool TZeltNFe::CstatConfirmada(int AValue) { return AValue == 100 || AValue == 150; }

bool TZeltNFe::CstatProcessado(int AValue) { return AValue == 100 || AValue == 150; }

// The code alone decides. An answered event can also carry 135, so the caller must know that the
// event was a cancellation.
bool TZeltNFe::CstatCancelada(int AValue) {
  return AValue == 101 || AValue == 135 || AValue == 151 || AValue == 155;
}

bool TZeltNFe::EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) {
  // Only NFC-e in version 3.10 depends on the state: code 13 gives false, the others true. Version
  // 4.00 gives true for both models, and versions other than these two give false.
  if (AVersao == TpcnVersaoDF::ve310 && AModelo == TpcnModeloDF::moNFCe) return AUFCodigo != 13;
  return AVersao == TpcnVersaoDF::ve310 || AVersao == TpcnVersaoDF::ve400;
}

TSchemaNFe TZeltNFe::IdentificaSchema(const std::string& AXML) {
  // The order of the tests matters: a text holding both an infNFe and an infEvento, such as a
  // document kept with its events, counts as a document.
  if (AXML.find("<infNFe") != std::string::npos) return TSchemaNFe::schNfe;
  if (AXML.find("<infCanc") != std::string::npos) return TSchemaNFe::schcancNFe;
  if (AXML.find("<infInut") != std::string::npos) return TSchemaNFe::schInutNFe;
  // A text with none of the known elements is taken for an NF-e, not reported as an error.
  if (AXML.find("<infEvento") == std::string::npos) return TSchemaNFe::schNfe;
  const std::string tipo = TextoEntre(AXML, "tpEvento");
  if (tipo == "110111") return TSchemaNFe::schEnvEventoCancNFe;
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240")
    return TSchemaNFe::schEnvConfRecebto;
  if (tipo == "110140") return TSchemaNFe::schEnvEPEC;
  // The remaining event types end here, as does an event whose tpEvento is absent or written with
  // attributes.
  return TSchemaNFe::schEnvCCe;
}

std::string TZeltNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
  const std::string nome = NomeSchemaDoServico(NomeServicoDoLayOut(ALayOut));
  if (nome.empty()) return {};
  return CaminhoSchema(nome, VersaoServico);
}

std::string TZeltNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe,
                                               double VersaoServico) const {
  // Version 0 means there is no version to name a file with, so no path is built.
  if (VersaoServico == 0) return {};
  std::string nome = NomeSchemaEvento(ASchemaEventoNFe);
  // The EPEC schema is separate for each model, so its name takes the suffix "NFe" or "NFCe".
  if (ASchemaEventoNFe == TSchemaNFe::schEnvEPEC) nome += GetNomeModeloDFe();
  return Configuracoes().Arquivos().PathSchemas() + nome + "_v" + FormatarDecimal(VersaoServico, 2) +
         ".xsd";
}

void TZeltNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL,
                                  std::string& Servico, std::string& SoapAction) {
  const TConfiguracoesNFe& c = Configuracoes();
  std::string uf;
  // In SVC contingency the address is looked up under the name of the contingency authority, not
  // under the configured state.
  switch (c.Geral().FormaEmissao()) {
    case TpcnTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
    case TpcnTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
    default: uf = c.WebServices().UF(); break;
  }
  // The configured version goes into the lookup below through the same reference the caller reads
  // afterwards. The texts are emptied so that nothing the caller passed in can pass for a found
  // address.
  Versao = NumeroVersaoDF(c.Geral().VersaoDF());
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  LerServicoDeParams(GetNomeModeloDFe(), uf, c.WebServices().Ambiente(),
                     NomeServicoDoLayOut(LayOutServico), Versao, URL, Servico, SoapAction);
}

std::string TZeltNFe::LerVersaoDeParams(TLayOut LayOutServico) {
  const TConfiguracoesNFe& c = Configuracoes();
  const double versao =
      LerVersaoDeParams(GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente(),
                        NomeServicoDoLayOut(LayOutServico), NumeroVersaoDF(c.Geral().VersaoDF()));
  return FormatarDecimal(versao, 2);
}

TpcnVersaoQrCode TZeltNFe::AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                               TpcnVersaoDF AVersaoXML) {
  // Before version 4.00 the asked QR code version is ignored. From 4.00 on, veqr000 is raised to
  // veqr100 and other values stay as asked.
  if (AVersaoXML != TpcnVersaoDF::ve400) return TpcnVersaoQrCode::veqr000;
  return AVersaoQRCode == TpcnVersaoQrCode::veqr000 ? TpcnVersaoQrCode::veqr100 : AVersaoQRCode;
}

// Builds the key by position: state 2 digits, emission type 1, recipient 14, total 14, ICMS flag
// 1, ST flag 1, day 2, which makes 35, then the check digit. Each part must keep its width, or the
// later ones shift.
std::string TZeltNFe::GerarChaveContingencia(const TNFe& FNFe) {
  const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
  std::string chave;
  if (exterior)
    chave = "99";
  else {
    // The state is the first two digits of the city code: 3550308 gives "35". An outgoing document
    // takes the recipient's city, an incoming one the issuer's.
    const int cMun = FNFe.Ide.tpNF == TpcnTipoNFe::tnSaida ? FNFe.Dest.EnderDest.cMun
                                                           : FNFe.Emit.EnderEmit.cMun;
    chave = FormatarInteiro(cMun).substr(0, 2);
  }

  switch (FNFe.Ide.tpEmis) {
    case TpcnTipoEmissao::teContingencia:
    case TpcnTipoEmissao::teFSDA:
    case TpcnTipoEmissao::teSVCAN:
    case TpcnTipoEmissao::teSVCRS: chave += CodigoTipoEmissao(FNFe.Ide.tpEmis); break;
    // Other emission types still fill the position, with 0.
    default: chave += "0"; break;
  }

  if (exterior)
    chave += std::string(14, '0');
  else
    chave += CompletarEsquerda(Trim(FNFe.Dest.CNPJCPF), 14, '0').substr(0, 14);

  // vNF in cents: ten-thousandths rounded to two decimals, halves away from zero.
  const std::int64_t centavos = FNFe.Total.ICMSTot.vNF.RoundTo(2).Units() / 100;
  // A total of 1234.565 rounds to 1234.57, becomes 123457 cents and is written "00000000123457".
  chave += CompletarEsquerda(FormatarInteiro(centavos), 14, '0');
  // 1 says the tax has a value, 2 that it is zero; the next line does the same for ST.
  chave += FNFe.Total.ICMSTot.vICMS.IsZero() ? "2" : "1";
  chave += FNFe.Total.ICMSTot.vST.IsZero() ? "2" : "1";
  int ano = 0, mes = 0, dia = 0;
  // Only the day enters the key; year and month are read because DecodeDate returns all three.
  FNFe.Ide.dEmi.DecodeDate(ano, mes, dia);
  chave += CompletarEsquerda(FormatarInteiro(dia), 2, '0');

  // Modulo 11 over the first 35 digits, weights 4, 3, 2, 9, 8 ... 2 from the left; a key
  // that came out with fewer digits (a missing city code) gets 0.
  const std::string digitos = SomenteNumeros(chave);
  int dv = 0;
  if (digitos.size() >= 35) {
    int soma = 0;
    // 35 digits are three plus four full rounds of eight weights, so starting at 4 makes the last
    // digit weigh 2.
    int peso = 4;
    for (std::size_t i = 0; i < 35; ++i) {
      soma += (digitos[i] - '0') * peso;
      peso = peso == 2 ? 9 : peso - 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so they become 0. A
    // sum of 260 leaves 7 and gives 4.
    dv = resto <= 1 ? 0 : 11 - resto;
  }
  return chave + FormatarInteiro(dv);
}

}  // namespace zelt
