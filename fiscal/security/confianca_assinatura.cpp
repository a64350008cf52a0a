// fiscal/security/confianca_assinatura.cpp
#include "fiscal/security/confianca_assinatura.hpp"

#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "fiscal/security/confianca_icp_brasil.hpp"
#include "fiscal/security/dados_certificado.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

struct LiberarStore {
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
struct LiberarStoreCtx {
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};

// "dd/mm/yyyy" of an ASN.1 time, in UTC.
std::string Data(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return "?";
  return TDateTime::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Format("dd/mm/yyyy");
}

TDadosCertificado Dados(const X509* cert) {
  TDadosCertificado dados;
  ossl::LerDados(const_cast<X509*>(cert), dados);
  return dados;
}

// What the chain's check met: the first error that is no matter of dates, and the authorities
// above the certificate that were out of their validity at the signing time (the certificate's
// own validity is judged apart, also when no chain is found).
struct TAchados {
  int Erro = X509_V_OK;
  std::string Emissor;  // the authority missing, for the errors of an unknown issuer
  std::vector<std::string> AutoridadesForaDaValidade;
};

bool ErroDeData(int erro) {
  return erro == X509_V_ERR_CERT_NOT_YET_VALID || erro == X509_V_ERR_CERT_HAS_EXPIRED;
}

int AoConferir(int ok, X509_STORE_CTX* ctx) {
  if (ok == 1) return 1;
  auto* achados = static_cast<TAchados*>(X509_STORE_CTX_get_app_data(ctx));
  const int erro = X509_STORE_CTX_get_error(ctx);
  if (ErroDeData(erro)) {
    if (X509_STORE_CTX_get_error_depth(ctx) > 0)
      achados->AutoridadesForaDaValidade.push_back(
          Dados(X509_STORE_CTX_get_current_cert(ctx)).SubjectName());
    return 1;  // dates are judged on their own: the chain goes on being checked
  }
  if (achados->Erro == X509_V_OK) {
    achados->Erro = erro;
    if (const X509* atual = X509_STORE_CTX_get_current_cert(ctx))
      achados->Emissor = Dados(atual).IssuerName();
  }
  return 0;
}

std::string FalhaDaCadeia(const TAchados& a) {
  const std::string falha = "certificado não emitido pela ICP-Brasil";
  switch (a.Erro) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return falha + " (autoridade \"" + a.Emissor + "\" não reconhecida)";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return falha + " (certificado autoassinado)";
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
      return falha + " (a assinatura da autoridade certificadora no certificado não confere)";
    default:
      return falha + " (cadeia inválida: " + X509_verify_cert_error_string(a.Erro) + ")";
  }
}

// Loads the extra trust into the store; false when it names nothing that can be read.
bool ConfiarAdicional(X509_STORE* store, const std::string& caminho) {
  std::error_code ec;
  const bool pasta = std::filesystem::is_directory(caminho, ec);
  if (!pasta && !std::filesystem::is_regular_file(caminho, ec)) return false;
  const int ok = pasta ? X509_STORE_load_path(store, caminho.c_str())
                       : X509_STORE_load_file(store, caminho.c_str());
  ERR_clear_error();
  return ok == 1;
}

}  // namespace

TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const std::string& caminhoConfiancaAdicional) {
  TConfiancaCertificado r;
  ossl::X509Ptr cert;
  try {
    cert = ossl::LerDER(DecodificarBase64(Trim(x509Base64)));
  } catch (const std::exception&) {
    cert.reset();
  }
  if (!cert) {
    r.Falhas.push_back("certificado da assinatura ilegível");
    return r;
  }
  const std::time_t momento = static_cast<std::time_t>(momentoUTC.ToUnixSeconds());

  // The chain, with the dates of the authorities above the certificate.
  TAchados achados;
  std::unique_ptr<X509_STORE, LiberarStore> store(X509_STORE_new());
  std::unique_ptr<X509_STORE_CTX, LiberarStoreCtx> ctx(X509_STORE_CTX_new());
  bool adicionalLida = true;
  if (store && ctx && ConfiarEmCertificadosPem(store.get(), CadeiaIcpBrasil())) {
    if (!caminhoConfiancaAdicional.empty())
      adicionalLida = ConfiarAdicional(store.get(), caminhoConfiancaAdicional);
    if (X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) == 1) {
      X509_STORE_CTX_set_app_data(ctx.get(), &achados);
      X509_STORE_CTX_set_verify_cb(ctx.get(), AoConferir);
      X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), momento);
      r.IcpBrasil = X509_verify_cert(ctx.get()) == 1 && achados.Erro == X509_V_OK;
    }
  }
  ERR_clear_error();
  if (!r.IcpBrasil) {
    std::string falha = FalhaDaCadeia(achados);
    if (!adicionalLida)
      falha += "; a confiança adicional \"" + caminhoConfiancaAdicional + "\" não pôde ser lida";
    r.Falhas.push_back(falha);
  }

  // The certificate's own validity, whatever became of the chain.
  const std::string quando = momentoUTC.Format("dd/mm/yyyy");
  const bool comecou = X509_cmp_time(X509_get0_notBefore(cert.get()), const_cast<std::time_t*>(&momento)) == -1;
  const bool terminou = X509_cmp_time(X509_get0_notAfter(cert.get()), const_cast<std::time_t*>(&momento)) != 1;
  r.ValidoNaAssinatura = comecou && !terminou && achados.AutoridadesForaDaValidade.empty();
  if (!comecou)
    r.Falhas.push_back("certificado ainda não válido na data da assinatura (" + quando +
                       "): válido a partir de " + Data(X509_get0_notBefore(cert.get())));
  else if (terminou)
    r.Falhas.push_back("certificado vencido na data da assinatura (" + quando + "): válido até " +
                       Data(X509_get0_notAfter(cert.get())));
  for (const std::string& autoridade : achados.AutoridadesForaDaValidade)
    r.Falhas.push_back("autoridade certificadora \"" + autoridade + "\" fora da validade na data da assinatura (" +
                       quando + ")");

  // The holder: the issuer's CNPJ root, or an issuer's CPF.
  const TDadosCertificado dados = Dados(cert.get());
  const std::string emitente = SomenteNumeros(documentoEmitente);
  const std::string& doCertificado = dados.CNPJ;
  const bool cpf = emitente.size() == 11;
  r.DoEmitente = cpf ? doCertificado == emitente
                     : emitente.size() == 14 && doCertificado.size() == 14 &&
                           doCertificado.compare(0, 8, emitente, 0, 8) == 0;
  if (!r.DoEmitente)
    r.Falhas.push_back(std::string(cpf ? "CPF" : "CNPJ") + " do certificado diferente do emitente (certificado " +
                       (doCertificado.empty() ? std::string("sem número") : doCertificado) + ", emitente " +
                       (emitente.empty() ? std::string("sem número") : emitente) + ")");
  ERR_clear_error();
  return r;
}

}  // namespace zelt
