// fiscal/security/dados_certificado.hpp
// TDadosCertificado: what the system knows of one certificate (holder, number, issuer,
// validity, DER text), filled by the crypto providers; TListaCertificados: the owning list a
// store listing fills for certificate pickers. The holder's name and CNPJ (or CPF) come from
// the subject, the issuing authority from the issuer:
//   GetRazaoSocialFromSubjectName("CN=EMPRESA X LTDA:12345678000195, OU=AR")  // "EMPRESA X LTDA"
//   GetCNPJFromSubjectName("CN=EMPRESA X LTDA:12345678000195, OU=AR")         // "12345678000195"
//   GetCertificadoraFromIssuerName("CN=AC SOLUTI Multipla v5 RFB, O=ICP")    // "AC SOLUTI Multipla v5"
// Nothing here raises.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

// Each searches from the first "CN=" on; a name without "CN=" gives the empty text.
// The text after "CN=" up to the first ":" after it, else the first ",", else the end.
std::string GetRazaoSocialFromSubjectName(std::string_view subject);
// The 14 characters after the first ":" after "CN=", reduced to their digits, kept when they
// form a valid CNPJ or else start with a valid CPF (an 11-digit CPF followed by other
// characters still gives the CPF); otherwise empty.
std::string GetCNPJFromSubjectName(std::string_view subject);
// The text after "CN=" up to the first "RFB" after it, else the first ",", else the end; trimmed.
std::string GetCertificadoraFromIssuerName(std::string_view issuer);

class TDadosCertificado {
 public:
  TDadosCertificado() { Clear(); }

  // Empties every field but ThumbPrint and DataInicioValidade, which each read sets anew.
  void Clear();

  std::string ThumbPrint;
  std::string NumeroSerie;
  std::string DERBase64;
  TDateTime DataVenc;
  TDateTime DataInicioValidade;
  TSSLTipoCertificado Tipo = TSSLTipoCertificado::tpcDesconhecido;
  // Set by the providers when the subject holds no number (from the subject alternative name).
  std::string CNPJ;

  const std::string& SubjectName() const { return FSubjectName; }
  // A new value also sets RazaoSocial and CNPJ from it.
  void SetSubjectName(std::string_view v);
  const std::string& IssuerName() const { return FIssuerName; }
  // A new value also sets Certificadora from it.
  void SetIssuerName(std::string_view v);
  const std::string& RazaoSocial() const { return FRazaoSocial; }
  const std::string& Certificadora() const { return FCertificadora; }

 private:
  std::string FSubjectName;
  std::string FIssuerName;
  std::string FRazaoSocial;
  std::string FCertificadora;
};

class TListaCertificados : public TZeltObjectList<TDadosCertificado> {
 public:
  // The entry's index.
  int Add(const TDadosCertificado& dados) {
    New() = dados;
    return Count() - 1;
  }
  TDadosCertificado& GetObject(std::size_t i) { return Items(i); }
  void SetObject(std::size_t i, const TDadosCertificado& dados) { SetItem(i, dados); }
};

}  // namespace zelt
