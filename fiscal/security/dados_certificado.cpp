// fiscal/security/dados_certificado.cpp
#include "fiscal/security/dados_certificado.hpp"

#include "fiscal/model/zelt_validador.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// The text after the first "CN=", or npos.
std::size_t InicioCN(std::string_view s) {
  std::size_t p = s.find("CN=");
  // A subject ending in "CN=" gives an offset equal to its length, which find and substr still
  // accept, so the callers get an empty text.
  return p == std::string_view::npos ? p : p + 3;
}

}  // namespace

std::string GetRazaoSocialFromSubjectName(std::string_view subject) {
  std::size_t ini = InicioCN(subject);
  if (ini == std::string_view::npos) return {};
  std::size_t fim = subject.find(':', ini);
  if (fim == std::string_view::npos) fim = subject.find(',', ini);
  // With neither delimiter, npos goes through as the count and substr takes the rest.
  return std::string(subject.substr(ini, fim == std::string_view::npos ? fim : fim - ini));
}

std::string GetCNPJFromSubjectName(std::string_view subject) {
  std::size_t ini = InicioCN(subject);
  if (ini == std::string_view::npos) return {};
  std::size_t dois = subject.find(':', ini);
  if (dois == std::string_view::npos) return {};
  // substr stops at the end of a shorter text. For ":12345678909, OU=AR" the 14 characters are
  // "12345678909, O", which leave 11 digits.
  std::string numero = SomenteNumeros(subject.substr(dois + 1, 14));
  // An empty answer from the check means the number is accepted.
  if (ConferirCNPJ(numero).empty()) return numero;
  // A CPF holder: "NAME:12345678909, OU=..." leaves the 11 digits among other characters.
  if (numero.size() == 11 && ConferirCPF(numero).empty()) return numero;
  return {};
}

std::string GetCertificadoraFromIssuerName(std::string_view issuer) {
  std::size_t ini = InicioCN(issuer);
  if (ini == std::string_view::npos) return {};
  std::size_t fim = issuer.find("RFB", ini);
  if (fim == std::string_view::npos) fim = issuer.find(',', ini);
  return Trim(issuer.substr(ini, fim == std::string_view::npos ? fim : fim - ini));
}

// The names must be emptied with what was derived from them: the setters skip an equal value, so a
// kept FSubjectName would leave FRazaoSocial and CNPJ blank when the same certificate is read
// again.
void TDadosCertificado::Clear() {
  FCertificadora.clear();
  CNPJ.clear();
  FIssuerName.clear();
  NumeroSerie.clear();
  FRazaoSocial.clear();
  FSubjectName.clear();
  DERBase64.clear();
  DataVenc = TDateTime();
  Tipo = TSSLTipoCertificado::tpcDesconhecido;
}

void TDadosCertificado::SetSubjectName(std::string_view v) {
  if (v == FSubjectName) return;
  FSubjectName = std::string(v);
  FRazaoSocial = GetRazaoSocialFromSubjectName(v);
  // This overwrites CNPJ even with an empty text, so a number from another source must be assigned
  // after the subject.
  CNPJ = GetCNPJFromSubjectName(v);
}

void TDadosCertificado::SetIssuerName(std::string_view v) {
  if (v == FIssuerName) return;
  FIssuerName = std::string(v);
  FCertificadora = GetCertificadoraFromIssuerName(v);
}

}  // namespace zelt
