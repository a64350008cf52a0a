// fiscal/services/nfe_inutilizacao.cpp
#include "fiscal/services/nfe_inutilizacao.hpp"

#include <filesystem>
#include <system_error>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Requests that a range of document numbers be voided and interprets the authority's answer. The
// steps feed one another through the object's fields: DefinirURL sets VersaoServico, which the
// request and the processed text both carry, so it has to run before DefinirDadosMsg. Building the
// request sets ID, from which the file prefix is taken. TratarResposta then copies the answer into
// the fields that TextoResumo prints, and its result tells whether this call voided the range.
constexpr const char* kJustificativaVazia =
    "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica";
constexpr const char* kJustificativaCurta =
    "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
    "minimo 15 caracteres";

// "dd/mm/yyyy hh:nn:ss", empty for an unset date.
std::string DataHoraResumo(TDateTime d) {
  return d.IsUnset() ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}

// The state letters of the summary; 90 and 91, the national environment's codes, read as DF.
std::string SiglaResumo(int cUF) {
  return cUF == 90 || cUF == 91 ? std::string("DF") : UFDoCodigoIBGE(cUF);
}

}  // namespace

// Inside a constructor Clear() resolves to this class's version, so the layout, file names and
// configured environment are in place before the first call.
TNFeInutilizacao::TNFeInutilizacao(TZeltNFe& owner) : TNFeWebService(owner) { Clear(); }

void TNFeInutilizacao::Clear() {
  // The base reset goes first so that the status, layout and file names assigned below are the
  // ones that remain.
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeInutilizacao;
  FPLayout = TLayOut::LayNfeInutilizacao;
  ArqEnv = "ped-inu";
  ArqResp = "inu";
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  Fversao.clear();
  FdhRecbto = TDateTime();
  FProtocolo.clear();
  FXML_ProcInutNFe.clear();
  // Whatever an earlier answer said, the next request carries the configured ones.
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

void TNFeInutilizacao::SetJustificativa(const std::string& AValue) {
  const std::string texto = Trim(AValue);
  // The length is tested on the trimmed text, so padding does not count towards the minimum:
  // "falha de rede" has 13 characters and is reported, while "falha do sistema" has 16 and passes.
  if (texto.empty())
    DispararErro(kJustificativaVazia);
  else if (ComprimentoTexto(texto) < 15)
    DispararErro(kJustificativaCurta);
  FJustificativa = texto;
}

// Modelo starts at 0, which is neither accepted value, so a request whose model was not set stops
// here.
std::string TNFeInutilizacao::NomeModelo() const {
  if (Modelo == 55) return "NFe";
  if (Modelo == 65) return "NFCe";
  throw EZeltNFeException("Modelo Inválido: " + FormatarInteiro(Modelo));
}

// Empties the address fields before the lookup because DefinirServicoEAction keeps a non-empty
// Servico or SoapAction at version 4.00; a leftover from an earlier call would otherwise be taken
// for a table entry.
void TNFeInutilizacao::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  const std::string modelo = NomeModelo();
  // Always the state's own authority: an inutilização never goes to a contingency service.
  double versao = NumeroVersaoDF(FPConfiguracoesNFe.Geral().VersaoDF());
  const TWebServicesConf& ws = FPConfiguracoesNFe.WebServices();
  NFe().LerServicoDeParams(modelo, ws.UF(), ws.Ambiente(), NomeServicoDoLayOut(FPLayout), versao,
                           URL, Servico, SoapAction);
  // Formatted with two decimals, as the version attribute of the messages is written: 4 becomes
  // "4.00".
  VersaoServico = FormatarDecimal(versao, 2);
}

// From version 4.00 on, the defaults fill just what the lookup left empty. The middle case, for
// state code 29 with model 55 at 3.10 in normal emission, keeps a looked-up Servico but rebuilds
// the action from it. The last case overwrites both.
void TNFeInutilizacao::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF() >= TpcnVersaoDF::ve400) {
    if (Servico.empty()) Servico = n + "NFeInutilizacao4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeInutilizacaoNF";
  } else if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && Modelo == 55 &&
             geral.VersaoDF() == TpcnVersaoDF::ve310 &&
             geral.FormaEmissao() == TpcnTipoEmissao::teNormal) {
    if (Servico.empty()) Servico = n + "NfeInutilizacao";
    SoapAction = Servico + "/NfeInutilizacao";
  } else {
    Servico = n + "NfeInutilizacao2";
    SoapAction = Servico;
  }
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TinutNFe inut;
  inut.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  inut.cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  inut.ano = Ano;
  inut.CNPJ = CNPJ;
  inut.modelo = Modelo;
  inut.serie = Serie;
  inut.nNFIni = NumeroInicial;
  inut.nNFFin = NumeroFinal;
  inut.xJust = FJustificativa;
  inut.Versao = VersaoServico;
  AssinarMensagem(inut.GerarXML(), "inutNFe", "infInut",
                  "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  // Copied after the XML has been generated and signed; PrefixoArquivos needs it to name the saved
  // files.
  ID = inut.ID;
}

void TNFeInutilizacao::PreencherIntegrador() {
  TNFeWebService::PreencherIntegrador();
  // This check guards the dereference of the integrator pointer on the next line.
  if (!TemIntegrador()) return;
  TZeltIntegrador& integrador = *NFe().Integrador();
  integrador.SetParametro("versaoDados", TextoVersaoDF(FPConfiguracoesNFe.Geral().VersaoDF()));
  integrador.SetMetodo("NfeInutilizacao2Soap12",
                       FPConfiguracoesNFe.WebServices().AmbienteCodigo() == 2);
}

// The folder lookup gets the request's CNPJ when folders are split by CNPJ, and an empty one
// otherwise. The model name comes from the request's Modelo, not from the configured model.
std::string TNFeInutilizacao::PastaInutilizacao() {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  return arquivos.GetPathInu(arquivos.SepararPorCNPJ() ? CNPJ : std::string(), {}, NomeModelo());
}

bool TNFeInutilizacao::TratarResposta() {
  // The result element is named differently from one service version to another, hence the list of
  // candidates.
  RetWS = SepararDados(RetornoWS,
                       {"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
  ExigirResposta();

  TRetInutNFe ret;
  ret.XmlRetorno = RetWS;
  ret.LerXml();
  // Runs before the answer is copied, so if it raises, the answer fields still hold their earlier
  // values.
  ConferirUFDaResposta(FPConfiguracoesNFe.WebServices().UFCodigo(), ret.cUF, ret.cStat);
  Fversao = ret.versao;
  FTpAmb = ret.tpAmb;
  FverAplic = ret.verAplic;
  FcStat = ret.cStat;
  FxMotivo = ret.xMotivo;
  FcUF = ret.cUF;
  FdhRecbto = ret.dhRecbto;
  FProtocolo = ret.nProt;
  Msg = FxMotivo;

  if (FcStat == 102 || FcStat == 563) {
    // The request as it was signed, then the answer; neither brings a declaration of its own
    // into the middle of the file.
    FXML_ProcInutNFe = std::string(kDeclaracaoUTF8) + "<ProcInutNFe versao=\"" + VersaoServico +
                       "\" xmlns=\"" + kNameSpaceNFe + "\">" + SemDeclaracao(DadosMsg) +
                       SemDeclaracao(RetWS) + "</ProcInutNFe>";
    const std::string pasta = IncluirSeparador(PastaInutilizacao());
    const std::string nome = PrefixoArquivos() + "-procInutNFe.xml";
    // Set whether or not the file is written below, so a filled NomeArquivo does not prove that
    // the file exists.
    NomeArquivo = pasta + nome;
    // A 563 answer ("already asked") never replaces the file of the range: when the earlier
    // call was answered 102 that file is the proof, with its protocol, that the range is void.
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    const bool jaExiste = std::filesystem::exists(NomeArquivo, ec);
    if (FPConfiguracoesNFe.Arquivos().Salvar() && !(FcStat == 563 && jaExiste))
      NFe().Gravar(nome, FXML_ProcInutNFe, pasta, true);
  }
  // 563 keeps the processed text and its file, but the range was not voided by this call.
  return FcStat == 102;
}

// Prints the stored answer fields, so it is meaningful once TratarResposta has filled them; an
// unset receipt time leaves its line blank after the label.
std::string TNFeInutilizacao::TextoResumo() {
  std::string r;
  r += "Versão Layout: " + Fversao + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(FTpAmb) + " \r\n";
  r += "Versão Aplicativo: " + FverAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(FcStat) + " \r\n";
  r += "Status Descrição: " + FxMotivo + " \r\n";
  r += "UF: " + SiglaResumo(FcUF) + " \r\n";
  r += "Recebimento: " + DataHoraResumo(FdhRecbto) + " \r\n";
  return r;
}

// Depends on the ID that DefinirDadosMsg stores. Letters are dropped, so an Id starting with
// "ID35" gives a prefix starting with "35".
std::string TNFeInutilizacao::PrefixoArquivos() { return Trim(SomenteNumeros(ID)); }

}  // namespace zelt
