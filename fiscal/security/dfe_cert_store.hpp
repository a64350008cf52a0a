// fiscal/security/dfe_cert_store.hpp
// TDFeWinCrypt: the crypto provider of the certificate store (setting cryWinCrypt; the name
// is the setting's, the store is this platform's):
//   - A3 certificates on PKCS#11 tokens and smart cards, reached through libp11 and the module
//     the facade names (ModuloPKCS11: opensc for cards, a vendor's module, softhsm2 in tests).
//     The PIN is the facade's Senha, given to a card once per certificate per process; a wrong
//     or blocked PIN clears Senha so that it is not offered again. Without a Senha, a card
//     that needs a PIN gets the one the application's prompt (TDFeSSL::OnPedirPIN) gives.
//     A PIN the card refused is remembered (TDFeSSL::ArquivoPINsRecusados, as a fingerprint)
//     and never offered to that card again, in this run or a later one; a card whose token
//     says it is locked or one wrong PIN away from locking gets no PIN at all. Those refusals
//     raise EZeltDFeExceptionPIN.
//     Keys never leave the card.
//   - A1 certificates as PFX files in a store folder per StoreName and StoreLocation:
//     $XDG_DATA_HOME/zelt/certs/<StoreName>/ (or ~/.local/share/...) for slCurrentUser,
//     /etc/zelt/certs/<StoreName>/ for slLocalMachine; each opens with the facade's Senha, or
//     without a password when it was exported without one (listing and loading alike).
//   - PFX bytes (DadosPFX, ArquivoPFX, URLPFX) imported as an A1 certificate.
// Certificates are found by serial number (compared as numbers), tokens first, then the folder
// in name order. The picker is the application's callback (TDFeSSL::OnSelecionarCertificado).
// Owns the loaded certificate and key. Failures raise EZeltDFeException with the messages of
// the store ("Certificado Série: "<n>", não encontrado!", the two card messages...).
#pragma once

#include <filesystem>
#include <string>

#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/openssl_util.hpp"

namespace zelt {

// The serial numbers whose PIN this process has given to their card, each followed by ",".
std::string SeriaisComPIN();

// The card's answer to a PIN: accepted (0, already logged in, no token), or the wrong-PIN or
// blocked-PIN message; any other code raises "Falha ao Definir PIN do Certificado. Erro: "
// + the code as 8 hex digits only when levantarOutros.
void VerificarRetornoPIN(unsigned long codigo, bool levantarOutros);

class TDFeWinCrypt : public TDFeSSLCryptClass {
 public:
  explicit TDFeWinCrypt(TDFeSSL& ssl);
  ~TDFeWinCrypt() override;

  std::string NomeClasse() const override { return "TDFeWinCrypt"; }
  std::string Versao() override;
  void DescarregarCertificado() override;
  std::string CalcHash(std::string_view dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                   bool assinado) override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;
  TCertContexto CertContextWinApi() override;
  // The facade's DadosPFX, else the store file's bytes; a card's key cannot leave it:
  // EZeltDFeExceptionNoPrivateKey "Certificado não permite Exportar Chave Privada.".
  std::string CertPFXData() override;

  // The store folder of StoreName and StoreLocation. A name that is empty or not a plain folder
  // name raises "TDFeWinCrypt. Erro ao abrir StoreName: <name> Location: <ordinal>".
  std::filesystem::path PastaStore() const;

 protected:
  void CarregarCertificadoDeDadosPFX() override;
  void CarregarCertificadoDeNumeroSerie() override;
  void LerDadosDoCertificado() override;

 private:
  const EVP_MD* DigestOuErro(TSSLDgst digest) const;
  EVP_PKEY* Chave();  // the private key, fetched from the card when needed

  ossl::X509Ptr FCert;
  ossl::PKeyPtr FChave;
  void* FCertToken = nullptr;  // PKCS11_CERT of an A3 certificate (owned by the module)
  void* FSlot = nullptr;       // its PKCS11_SLOT
  std::string FModulo;         // the module it came from
  std::string FPFXData;        // the PFX bytes of an A1 certificate
};

}  // namespace zelt
