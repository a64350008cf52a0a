// fiscal/security/dfe_ssl.cpp
// TDFeSSL: settings, provider selection, the base providers, signing and sending through the
// providers, digests, and the send worker.
#include "fiscal/security/dfe_ssl.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include <openssl/evp.h>

#include "fiscal/model/zelt_validador.hpp"
#include "fiscal/security/dfe_cert_store.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/dfe_http_curl.hpp"
#include "fiscal/security/dfe_openssl.hpp"
#include "fiscal/security/dfe_xmlsign_libxml2.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr std::string_view kMimeTypePadrao = "application/soap+xml; charset=utf-8";

std::unique_ptr<TDFeSSLCryptClass> CriarCrypt(TSSLCryptLib v, TDFeSSL& ssl) {
  switch (v) {
    case TSSLCryptLib::cryOpenSSL:
      return std::make_unique<TDFeOpenSSL>(ssl);
    case TSSLCryptLib::cryWinCrypt:
      return std::make_unique<TDFeWinCrypt>(ssl);
    case TSSLCryptLib::cryCapicom:
      throw EZeltDFeException(
          "Suporte a libCapicom foi desativado por compilação. Este provedor não faz parte "
          "desta versão do programa; use cryOpenSSL ou cryWinCrypt");
    default:
      return std::make_unique<TDFeSSLCryptClass>(ssl);
  }
}

// httpNone keeps the base, which sends nothing; the others share the libcurl engine.
std::unique_ptr<TDFeSSLHttpClass> CriarHttp(TSSLHttpLib v, TDFeSSL& ssl) {
  return CriarTransporteHttp(v, ssl);
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSign(TSSLXmlSignLib v, TDFeSSL& ssl) {
  switch (v) {
    case TSSLXmlSignLib::xsLibXml2:
      return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
    case TSSLXmlSignLib::xsXmlSec:
      throw EZeltDFeException("Suporte a \"xsXmlSec\" foi desativado por compilação"
                              " (DFE_SEM_XMLSEC, DFE_SEM_OPENSSL)");
    case TSSLXmlSignLib::xsMsXml:
      throw EZeltDFeException("Suporte a \"xsMsXml\" foi desativado por compilação"
                              " (DFE_SEM_MSXML)");
    case TSSLXmlSignLib::xsMsXmlCapicom:
      throw EZeltDFeException("Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e "
                              "sem a diretiva de compilação DFE_SEM_CAPICOM");
    default:
      return std::make_unique<TDFeSSLXmlSignClass>(ssl);
  }
}

std::string TextoDasLinhas(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const std::string& l : linhas) {
    texto += l;
    texto += "\r\n";
  }
  return texto;
}

}  // namespace

// ---- TDFeSSLCryptClass ----

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

void TDFeSSLCryptClass::NaoSuportado(std::string_view operacao) const {
  throw EZeltDFeException("\"" + std::string(operacao) + "\" não suportado em: " + NomeClasse());
}

void TDFeSSLCryptClass::NaoImplementado(std::string_view operacao) const {
  throw EZeltDFeException("\"" + std::string(operacao) + "\" não implementado em: " +
                          NomeClasse());
}

void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
  FpListaCertificados.Clear();
}

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  FpCertificadoLido = false;
}

void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  try {
    if (!FpDFeSSL.URLPFX().empty())
      CarregarCertificadoDeURLPFX();
    else if (!FpDFeSSL.DadosPFX().empty())
      CarregarCertificadoDeDadosPFX();
    else if (!FpDFeSSL.ArquivoPFX().empty())
      CarregarCertificadoDeArquivoPFX();
    else if (!FpDFeSSL.NumeroSerie().empty())
      CarregarCertificadoDeNumeroSerie();
    else
      throw EZeltDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    LerDadosDoCertificado();
  } catch (...) {
    DescarregarCertificado();  // a failed load leaves nothing half loaded
    throw;
  }
  FpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  const std::string nome = FpDFeSSL.ArquivoPFX();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nome, ec))
    throw EZeltDFeException("Arquivo: " + nome + " não encontrado");
  FpDFeSSL.SetDadosPFX(LerArquivo(nome));
  CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  const std::string url = FpDFeSSL.URLPFX();
  const std::string cache = FpDFeSSL.ArquivoPFX();
  std::string cnpjAtual;
  std::error_code ec;
  if (!cache.empty() && std::filesystem::is_regular_file(cache, ec)) {
    CarregarCertificadoDeArquivoPFX();  // a cache that does not load ends here, nothing fetched
    LerDadosDoCertificado();
    const TDateTime hoje = RelogioDoSistema().Agora().DateOf();
    const double dias = FpDadosCertificado.DataVenc.DateOf().Value() - hoje.Value();
    cnpjAtual = FpDadosCertificado.CNPJ;
    bool bom = dias > 15;
    if (!bom) {
      const auto escrito = std::filesystem::last_write_time(cache, ec);
      if (!ec) {
        const auto unix = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::file_clock::to_sys(escrito).time_since_epoch())
                              .count();
        const std::time_t t = static_cast<std::time_t>(unix);
        std::tm local{};
        localtime_r(&t, &local);
        bom = TDateTime::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) == hoje;
      }
    }
    if (bom) return;
  }

  std::string resposta;
  {
    const bool usava = FpDFeSSL.UseCertificateHTTP();
    FpDFeSSL.SetUseCertificateHTTP(false);  // the download itself must not need the certificate
    try {
      resposta = FpDFeSSL.HTTPGet(url);
    } catch (...) {
      FpDFeSSL.SetUseCertificateHTTP(usava);
      throw;
    }
    FpDFeSSL.SetUseCertificateHTTP(usava);
  }
  const int status = FpDFeSSL.HTTPResultCode();
  if (status < 200 || status > 202)
    throw EZeltDFeException("Http erro " + FormatarInteiro(status) +
                            ", baixando Certificado de " + url);
  const std::string invalido = "Certificado obtido de " + url + " é inválido";
  if (resposta.empty()) throw EZeltDFeException(invalido);
  try {
    FpDFeSSL.SetDadosPFX(resposta);
    DescarregarCertificado();
    CarregarCertificadoDeDadosPFX();
    LerDadosDoCertificado();
  } catch (const std::exception&) {
    throw EZeltDFeException(invalido);
  }
  if (!cnpjAtual.empty() && FpDadosCertificado.CNPJ != cnpjAtual)
    throw EZeltDFeException("CNPJ do Certificado obtido de " + url +
                            " é diferente do CNPJ atual");
  if (!cache.empty()) {
    const std::filesystem::path arquivo(cache);
    if (arquivo.has_parent_path()) std::filesystem::create_directories(arquivo.parent_path(), ec);
    std::filesystem::remove(arquivo, ec);
    GravarArquivo(arquivo, resposta, true);  // it holds the private key
  }
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  NaoImplementado("CarregarCertificadoDeDadosPFX");
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
  NaoSuportado("CarregarCertificadoDeNumeroSerie");
}

std::string TDFeSSLCryptClass::CalcHash(std::string_view, TSSLDgst, bool) {
  NaoSuportado("CalcHash");
}

bool TDFeSSLCryptClass::ValidarHash(std::string_view, TSSLDgst, std::string_view, bool) {
  NaoSuportado("ValidarHash");
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) {
  NaoSuportado("CarregarCertificadoPublico");
}

std::string TDFeSSLCryptClass::CertPFXData() { return FpDFeSSL.DadosPFX(); }

void TDFeSSLCryptClass::CarregarSeNecessario() {
  if (FpDadosCertificado.NumeroSerie.empty() && !FpCertificadoLido) CarregarCertificado();
}

std::string TDFeSSLCryptClass::CertNumeroSerie() {
  CarregarSeNecessario();
  return FpDadosCertificado.NumeroSerie;
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  CarregarSeNecessario();
  return FpDadosCertificado.DataVenc;
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  CarregarSeNecessario();
  return FpDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  CarregarSeNecessario();
  return FpDadosCertificado.Certificadora();
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  CarregarSeNecessario();
  return FpDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  CarregarSeNecessario();
  return FpDadosCertificado.RazaoSocial();
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  CarregarSeNecessario();
  return FpDadosCertificado.CNPJ;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  CarregarSeNecessario();
  return FpDadosCertificado.Tipo;
}

// ---- TDFeSSLHttpClass ----

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& ssl) : FpDFeSSL(ssl) { Clear(); }

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::NovaInstancia(TDFeSSL& ssl) const {
  return std::make_unique<TDFeSSLHttpClass>(ssl);
}

void TDFeSSLHttpClass::ConfigurarConexao() {
  DataResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
}

void TDFeSSLHttpClass::Clear() {
  DataReq.clear();
  DataResp.clear();
  HeaderReq.clear();
  HeaderResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
  URL.clear();
  Method.clear();
  SoapAction.clear();
  MimeType.clear();
}

void TDFeSSLHttpClass::HTTPMethod(const std::string& metodo, const std::string& url) {
  Method = metodo;
  URL = url;
  Execute();
}

std::string TDFeSSLHttpClass::Enviar(const std::string& conteudoXML, const std::string& url,
                                     const std::string& soapAction, const std::string& mimeType,
                                     const std::string& authorizationHeader,
                                     bool validarRetorno) {
  DataReq.clear();
  std::string metodo = "GET";
  if (!conteudoXML.empty()) {
    metodo = "POST";
    DataReq = conteudoXML;
  }
  HeaderReq.clear();
  if (!authorizationHeader.empty()) HeaderReq.push_back("Authorization: " + authorizationHeader);
  SoapAction = soapAction;
  MimeType = mimeType;
  DataResp.clear();
  std::string resposta;
  bool falhou = false;
  try {
    HTTPMethod(metodo, url);
    resposta = DataResp;
    falhou = validarRetorno && (HTTPResultCode < 200 || HTTPResultCode > 202);
  } catch (const std::exception&) {
    falhou = true;
    resposta = DataResp;
  }
  if (falhou) {
    const std::string msg = "Erro Interno: " + FormatarInteiro(InternalErrorCode) +
                            "\r\nErro HTTP: " + FormatarInteiro(HTTPResultCode) + "\r\nURL: " +
                            URL + "\r\n" + LastErrorDesc() + "\r\n" + resposta;
    // A connection or an answer that did not come in time: same text, the class tells it.
    if (InternalErrorCode == 10060 || InternalErrorCode == 12002)
      throw EZeltDFeExceptionTimeOut(msg);
    throw EZeltDFeException(msg);
  }
  return resposta;
}

// ---- TDFeSSLXmlSignClass ----

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&,
                                         const std::string&, const std::string&,
                                         const std::string&, const std::string&,
                                         const std::string&, const std::string&) {
  throw EZeltDFeException(NomeClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& msgErro) {
  msgErro.clear();
  throw EZeltDFeException("\"Validar\" não suportado em: " + NomeClasse());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string& msgErro,
                                              const std::string&, const std::string&,
                                              const std::string&, const std::string&,
                                              const std::string&) {
  msgErro.clear();
  throw EZeltDFeException("\"ValidarAssinatura\" não suportado em: " + NomeClasse());
}

TSSLDgst TDFeSSLXmlSignClass::ObterDigestDoXML(std::string_view xml) {
  std::string nome;
  for (std::string_view ns : {"http://www.w3.org/2000/09/xmldsig#",
                              "http://www.w3.org/2001/04/xmldsig-more#"}) {
    const std::string inicio = "SignatureMethod Algorithm=\"" + std::string(ns);
    const std::size_t p = xml.find(inicio);
    if (p == std::string_view::npos) continue;
    const std::size_t ini = p + inicio.size();
    const std::size_t fim = xml.find('"', ini);
    if (fim == std::string_view::npos) continue;
    nome = Minusculas(xml.substr(ini, fim - ini));
    break;
  }
  if (nome.empty())
    throw EZeltDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  if (nome == "rsa-sha1") return TSSLDgst::dgstSHA1;
  if (nome == "rsa-sha256") return TSSLDgst::dgstSHA256;
  if (nome == "rsa-sha512") return TSSLDgst::dgstSHA512;
  throw EZeltDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

// ---- TDFeSSL ----

TDFeSSL::TDFeSSL()
    : FSSLCryptClass(std::make_unique<TDFeSSLCryptClass>(*this)),
      FSSLHttpClass(std::make_unique<TDFeSSLHttpClass>(*this)),
      FSSLXmlSignClass(std::make_unique<TDFeSSLXmlSignClass>(*this)) {
  SetModuloPKCS11({});
}

void TDFeSSL::SetModuloPKCS11(std::string_view v) {
  FModuloPKCS11 = std::string(v);
  if (!FModuloPKCS11.empty()) return;
  std::error_code ec;
  for (const char* modulo : {"/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so",
                             "/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so",
                             "/usr/lib/opensc-pkcs11.so"}) {
    if (std::filesystem::exists(modulo, ec)) {
      FModuloPKCS11 = modulo;
      return;
    }
  }
}

TDFeSSL::~TDFeSSL() {
  {
    std::unique_lock<std::mutex> l(FTravaTrabalhadores);
    FSemTrabalhadores.wait(l, [this] { return FTrabalhadores == 0; });
  }
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::TrabalhadorIniciado() {
  std::lock_guard<std::mutex> l(FTravaTrabalhadores);
  ++FTrabalhadores;
}

void TDFeSSL::TrabalhadorTerminado() {
  std::lock_guard<std::mutex> l(FTravaTrabalhadores);
  --FTrabalhadores;
  FSemTrabalhadores.notify_all();
}

void TDFeSSL::DescarregarSeLido() {
  if (FSSLCryptClass && FSSLCryptClass->CertificadoLido()) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::SetURLPFX(std::string_view v) {
  if (v == FURLPFX) return;
  FURLPFX = std::string(v);
  if (v.empty()) return;
  FNumeroSerie.clear();
  FDadosPFX.clear();
  DescarregarSeLido();
}

void TDFeSSL::SetArquivoPFX(std::string_view v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = std::string(v);
  if (v.empty()) return;
  FNumeroSerie.clear();
  FDadosPFX.clear();
  DescarregarSeLido();
}

void TDFeSSL::SetDadosPFX(std::string_view v) {
  if (v == FDadosPFX) return;
  FDadosPFX = std::string(v);
  if (v.empty()) return;
  FArquivoPFX.clear();
  FURLPFX.clear();
  FNumeroSerie.clear();
  DescarregarSeLido();
}

void TDFeSSL::SetNumeroSerie(std::string_view v) {
  std::string s = Trim(Maiusculas(SubstituirTudo(v, " ", "")));
  if (s == FNumeroSerie) return;
  FNumeroSerie = s;
  if (s.empty()) return;
  FArquivoPFX.clear();
  FDadosPFX.clear();
  FURLPFX.clear();
  DescarregarSeLido();
}

void TDFeSSL::SetSenha(std::string_view v) {
  if (FSenha.Definir(v)) DescarregarSeLido();
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
  if (v == FSSLCryptLib) return;
  auto novo = CriarCrypt(v, *this);  // a refusal raises here, before anything changes
  DefinirSSLCryptClass(std::move(novo));
  FSSLCryptLib = v;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
  if (v == FSSLHttpLib) return;
  FSSLHttpClass = CriarHttp(v, *this);
  FSSLHttpLib = v;
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (v == FSSLXmlSignLib) return;
  FSSLXmlSignClass = CriarXmlSign(v, *this);
  FSSLXmlSignLib = v;
}

void TDFeSSL::DefinirSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> p) {
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
  FSSLCryptClass = std::move(p);
}

void TDFeSSL::DefinirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> p) {
  FSSLHttpClass = std::move(p);
}

void TDFeSSL::DefinirSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> p) {
  FSSLXmlSignClass = std::move(p);
}

void TDFeSSL::SetVerificarCertificadoServidor(bool v) {
  if (v == FVerificarCertificadoServidor) return;
  FVerificarCertificadoServidor = v;
  if (!v)
    RegistrarLog("AVISO: a verificação do certificado do servidor HTTPS foi desativada; "
                 "qualquer servidor será aceito");
}

void TDFeSSL::RegistrarLog(const std::string& linha) const {
  if (FRegistroLog) FRegistroLog(linha);
}

// ---- XML ----

std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces,
                             const std::string& idSignature, const std::string& idAttr,
                             const std::string& idSignatureValue) {
  const std::string declaracao = DeclaraUTF8(conteudoXML) ? Declaracao(conteudoXML) : std::string();
  if (AntesDeAssinar) {
    std::string copia = conteudoXML;
    AntesDeAssinar(copia, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    if (copia != conteudoXML) return copia;  // the handler signed
  }
  std::string resultado =
      FSSLXmlSignClass->Assinar(conteudoXML, docElement, infElement, signatureNode,
                                selectionNamespaces, idSignature, idAttr, idSignatureValue);
  if (!declaracao.empty()) {
    const std::string atual = Declaracao(resultado);
    if (atual.empty())
      resultado = declaracao + resultado;
    else if (atual != declaracao)
      resultado = declaracao + SemDeclaracao(resultado);
  }
  return resultado;
}

bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                      std::string& msgErro) {
  msgErro.clear();
  if (arqSchema.empty()) throw EZeltDFeException("Arquivo de Schema não especificado");
  std::error_code ec;
  if (!std::filesystem::exists(arqSchema, ec))
    throw EZeltDFeException("Arquivo \r\n" + arqSchema + "\r\nNão encontrado");
  return FSSLXmlSignClass->Validar(conteudoXML, arqSchema, msgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                  const std::string& infElement, const std::string& signatureNode,
                                  const std::string& selectionNamespaces,
                                  const std::string& idSignature, const std::string& idAttr) {
  msgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(conteudoXML, msgErro, infElement, signatureNode,
                                               selectionNamespaces, idSignature, idAttr);
}

// ---- HTTP ----

std::string TDFeSSL::Enviar(const std::string& conteudoXML, const std::string& url,
                            const std::string& soapAction, const std::string& mimeType,
                            const std::string& authorizationHeader, bool validarRetorno) {
  std::string resposta;
  if (FUseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime = mimeType.empty() ? std::string(kMimeTypePadrao) : mimeType;
  if (!FVerificarCertificadoServidor)
    RegistrarLog("AVISO: envio para " + url + " sem verificar o certificado do servidor");

  if (!FTimeOutPorThread) {
    std::lock_guard<std::mutex> trava(FTravaEnvio);
    return FSSLHttpClass->Enviar(conteudoXML, url, soapAction, mime, authorizationHeader,
                                 validarRetorno);
  }

  // The limit in whole seconds (999 ms gives 0), on top of the transport's own time-outs.
  const long long segundos = static_cast<long long>(ArredondarDecimal(FTimeOut / 1000.0, 9));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  auto trabalho = std::make_unique<TDFeSendThread>(*this, *FSSLHttpClass, conteudoXML, url,
                                                   soapAction, mime);
  while (!trabalho->Done()) {
    if (std::chrono::steady_clock::now() > limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  resposta = trabalho->Response();
  const std::string erro = trabalho->ExceptMessage();
  if (!trabalho->Done()) trabalho->Abort();  // it frees itself when its request ends
  trabalho.reset();
  if (!erro.empty()) throw EZeltDFeException("Erro na thread de envio: " + erro);
  if (resposta.empty())
    throw EZeltDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

void TDFeSSL::HTTPMethod(const std::string& metodo, const std::string& url) {
  FSSLHttpClass->HTTPMethod(metodo, url);
}

std::string TDFeSSL::HTTPGet(const std::string& url) {
  FSSLHttpClass->Clear();
  FSSLHttpClass->HTTPMethod("GET", url);
  return FSSLHttpClass->DataResp;
}

std::string TDFeSSL::HTTPPost(const std::string& dados, const std::string& url) {
  FSSLHttpClass->Clear();
  FSSLHttpClass->DataReq = dados;
  FSSLHttpClass->HTTPMethod("POST", url);
  return FSSLHttpClass->DataResp;
}

// ---- digests ----

std::string TDFeSSL::FormatarHash(const std::string& bytes, TSSLHashOutput saida) const {
  switch (saida) {
    case TSSLHashOutput::outHexa: return ParaHex(bytes, true);
    case TSSLHashOutput::outBase64: return Trim(CodificarBase64(bytes));
    case TSSLHashOutput::outBinary: return bytes;
  }
  return bytes;
}

std::string TDFeSSL::CalcHash(std::string_view dados, TSSLDgst digest, TSSLHashOutput saida,
                              bool assina) {
  if (dados.empty()) throw EZeltDFeException("Stream vazio");
  return FormatarHash(FSSLCryptClass->CalcHash(dados, digest, assina), saida);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                              TSSLHashOutput saida, bool assina) {
  return CalcHash(TextoDasLinhas(linhas), digest, saida, assina);
}

std::string TDFeSSL::CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest,
                                     TSSLHashOutput saida, bool assina) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nomeArquivo, ec))
    throw EZeltDFeException("Arquivo: " + nomeArquivo + " não encontrado");
  return CalcHash(LerArquivo(nomeArquivo), digest, saida, assina);
}

bool TDFeSSL::ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                          bool assinado) {
  if (dados.empty()) throw EZeltDFeException("Stream vazio");
  if (hash.empty()) throw EZeltDFeException("Hash vazio");
  return FSSLCryptClass->ValidarHash(dados, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                          std::string_view hash, bool assinado) {
  return ValidarHash(TextoDasLinhas(linhas), digest, hash, assinado);
}

std::string TDFeSSL::CalcHMAC(std::string_view dados, std::string_view chave, TSSLDgst digest) {
  ossl::IniciarOpenSSL();
  const std::string nome = ossl::NomeDigest(digest);
  if (ossl::Digest(digest) == nullptr)
    throw EZeltDFeException("Erro ao carregar Digest: " + nome);
  unsigned char saida[EVP_MAX_MD_SIZE];
  std::size_t n = 0;
  // The standard HMAC: each digest's own block size (64 bytes, 128 for SHA-512).
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, nome.c_str(), nullptr, chave.data(), chave.size(),
                reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), saida,
                sizeof saida, &n) == nullptr)
    throw EZeltDFeException("Erro ao calcular HMAC: " + ossl::UltimoErro());
  return std::string(reinterpret_cast<const char*>(saida), n);
}

// ---- certificate ----

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!FSSLCryptClass->CertificadoLido()) FSSLCryptClass->CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

std::string TDFeSSL::SelecionarCertificado() { return FSSLCryptClass->SelecionarCertificado(); }

bool TDFeSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  if (dadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(dadosX509Base64);
}

TCertContexto TDFeSSL::CertContextWinApi() {
  CarregarCertificadoSeNecessario();
  return FSSLCryptClass->CertContextWinApi();
}

void TDFeSSL::ValidarCNPJCertificado(std::string_view cnpjDocumento) {
  const std::string doc = SomenteNumeros(cnpjDocumento);
  if (doc.size() != 14) return;
  const std::string cert = SomenteNumeros(CertCNPJ());
  if (cert.size() != 14) return;
  const std::string erro = ConferirCNPJ(doc);
  if (!erro.empty()) throw EZeltDFeException("Erro CNPJ Documento: " + erro);
  if (doc.substr(0, 8) != cert.substr(0, 8))
    throw EZeltDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

// ---- TDFeSendThread ----

struct TDFeSendThread::TEstado {
  TDFeSSL* Ssl = nullptr;
  std::unique_ptr<TDFeSSLHttpClass> Http;
  std::string ConteudoXML, URL, SoapAction, MimeType;
  mutable std::mutex Trava;  // guards the texts below between the worker and the caller
  std::string Response, ExceptMessage;
  std::atomic<bool> Feito{true};
  std::atomic<bool> Terminado{false};
  std::atomic<bool> Abortado{false};
  std::thread Linha;
};

TDFeSendThread::TDFeSendThread(TDFeSSL& ssl, const TDFeSSLHttpClass& modelo,
                               std::string conteudoXML, std::string url, std::string soapAction,
                               std::string mimeType) {
  if (conteudoXML.empty() || url.empty())
    throw EZeltDFeException("TDFeSendThread, parâmetros inválidos");
  auto e = std::make_shared<TEstado>();
  e->Ssl = &ssl;
  e->Http = modelo.NovaInstancia(ssl);
  e->ConteudoXML = std::move(conteudoXML);
  e->URL = std::move(url);
  e->SoapAction = std::move(soapAction);
  e->MimeType = std::move(mimeType);
  FEstado = e;
  ssl.TrabalhadorIniciado();
  e->Linha = std::thread([e] {
    e->Feito = false;
    {
      std::lock_guard<std::mutex> t(e->Trava);
      e->Response.clear();
      e->ExceptMessage.clear();
    }
    {
      std::lock_guard<std::mutex> envio(e->Ssl->TravaEnvio());
      std::string resposta, erro;
      try {
        // A caller that gave up before the exchange began gets no late request behind its back.
        if (!e->Abortado)
          resposta = e->Http->Enviar(e->ConteudoXML, e->URL, e->SoapAction, e->MimeType, {}, true);
      } catch (const std::exception& ex) {
        erro = ex.what();
      } catch (...) {
        erro = "Erro desconhecido no envio";
      }
      {
        std::lock_guard<std::mutex> t(e->Trava);
        e->Response = std::move(resposta);
        e->ExceptMessage = std::move(erro);
      }
      e->Feito = true;
    }
    e->Terminado = true;
    e->Ssl->TrabalhadorTerminado();
  });
}

TDFeSendThread::~TDFeSendThread() {
  if (FEstado && FEstado->Linha.joinable()) FEstado->Linha.join();
}

bool TDFeSendThread::Done() const {
  if (FEstado->Terminado) return true;
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return !FEstado->Response.empty() || !FEstado->ExceptMessage.empty();
}

std::string TDFeSendThread::Response() const {
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return FEstado->Response;
}

std::string TDFeSendThread::ExceptMessage() const {
  std::lock_guard<std::mutex> t(FEstado->Trava);
  return FEstado->ExceptMessage;
}

void TDFeSendThread::Abort() {
  if (FEstado->Abortado.exchange(true)) return;
  if (FEstado->Linha.joinable()) FEstado->Linha.detach();  // frees itself with its state
  if (FEstado->Feito) return;
  FEstado->Feito = true;
  FEstado->Http->Abortar();
}

}  // namespace zelt
