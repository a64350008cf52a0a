// fiscal/security/dfe_ssl_configuracao.hpp
// TDFeSSLConfiguracao: the settings the facade TDFeSSL and its providers read: the certificate
// sources and password, the PKCS#11 module, the three provider choices, the proxy, the
// time-out, the TLS version, the server check and the trust for the signers of documents. Each setting has one owner, who implements
// this class: the component's configuration, or TDFeSSLConfiguracaoPropria for a facade that
// stands on its own. The facade reads through it at each use and keeps no copy; its own
// setters write through it (applying the facade's rules between the sources).
// The password is held scrambled by its owner; Senha hands out a plain TSegredo, wiped when
// the caller is done. VersaoCertificado grows with every change of what the certificate is
// loaded from, so a certificate loaded before the change is known to be stale.
// Setters store what they are given; provider choices come checked (provedores.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/security/senha_embaralhada.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/segredo.hpp"
#include "platform/xml/xml_limites.hpp"

namespace zelt {

class TDFeSSLConfiguracao {
 public:
  virtual ~TDFeSSLConfiguracao() = default;

  // Certificate sources, as stored.
  virtual const std::string& URLPFX() const = 0;
  virtual void SetURLPFX(std::string_view v) = 0;
  virtual const std::string& ArquivoPFX() const = 0;
  virtual void SetArquivoPFX(std::string_view v) = 0;
  virtual const std::string& DadosPFX() const = 0;
  virtual void SetDadosPFX(std::string_view v) = 0;
  virtual const std::string& NumeroSerie() const = 0;
  virtual void SetNumeroSerie(std::string_view v) = 0;
  virtual const std::string& ModuloPKCS11() const = 0;
  virtual void SetModuloPKCS11(std::string_view v) = 0;
  virtual TSegredo Senha() const = 0;
  // False, changing nothing, when v is the password already held.
  virtual bool SetSenha(std::string_view v) = 0;
  virtual std::uint64_t VersaoCertificado() const = 0;

  virtual TSSLCryptLib SSLCryptLib() const = 0;
  virtual void SetSSLCryptLib(TSSLCryptLib v) = 0;
  virtual TSSLHttpLib SSLHttpLib() const = 0;
  virtual void SetSSLHttpLib(TSSLHttpLib v) = 0;
  virtual TSSLXmlSignLib SSLXmlSignLib() const = 0;
  virtual void SetSSLXmlSignLib(TSSLXmlSignLib v) = 0;

  virtual const std::string& ProxyHost() const = 0;
  virtual void SetProxyHost(std::string_view v) = 0;
  virtual const std::string& ProxyPort() const = 0;
  virtual void SetProxyPort(std::string_view v) = 0;
  virtual const std::string& ProxyUser() const = 0;
  virtual void SetProxyUser(std::string_view v) = 0;
  virtual const std::string& ProxyPass() const = 0;
  virtual void SetProxyPass(std::string_view v) = 0;
  virtual int TimeOut() const = 0;
  virtual void SetTimeOut(int v) = 0;
  // Milliseconds a whole exchange may take; 0: derived from TimeOut.
  virtual int TimeOutTotal() const = 0;
  virtual void SetTimeOutTotal(int v) = 0;
  virtual bool TimeOutPorThread() const = 0;
  virtual void SetTimeOutPorThread(bool v) = 0;
  virtual TSSLType SSLType() const = 0;
  virtual void SetSSLType(TSSLType v) = 0;
  virtual const std::string& CaminhoCA() const = 0;
  virtual void SetCaminhoCA(std::string_view v) = 0;
  // Certificates trusted beside the ICP-Brasil chain for the signers of documents.
  virtual const std::string& CaminhoCAAssinatura() const = 0;
  virtual void SetCaminhoCAAssinatura(std::string_view v) = 0;
  virtual bool VerificarCertificadoServidor() const = 0;
  virtual void SetVerificarCertificadoServidor(bool v) = 0;
  // The bounds of the signer's parses (documents to validate or to check).
  virtual const TZeltXmlLimites& LimitesXml() const = 0;
  virtual void SetLimitesXml(const TZeltXmlLimites& v) = 0;
};

// The settings of a facade that no component owns: plain values with the facade's defaults.
class TDFeSSLConfiguracaoPropria final : public TDFeSSLConfiguracao {
 public:
  const std::string& URLPFX() const override { return FURLPFX; }
  void SetURLPFX(std::string_view v) override { Trocar(FURLPFX, v); }
  const std::string& ArquivoPFX() const override { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view v) override { Trocar(FArquivoPFX, v); }
  const std::string& DadosPFX() const override { return FDadosPFX; }
  void SetDadosPFX(std::string_view v) override { Trocar(FDadosPFX, v); }
  const std::string& NumeroSerie() const override { return FNumeroSerie; }
  void SetNumeroSerie(std::string_view v) override { Trocar(FNumeroSerie, v); }
  const std::string& ModuloPKCS11() const override { return FModuloPKCS11; }
  void SetModuloPKCS11(std::string_view v) override { Trocar(FModuloPKCS11, v); }
  TSegredo Senha() const override { return FSenha.Valor(); }
  bool SetSenha(std::string_view v) override {
    if (!FSenha.Definir(v)) return false;
    ++FVersaoCertificado;
    return true;
  }
  std::uint64_t VersaoCertificado() const override { return FVersaoCertificado; }

  TSSLCryptLib SSLCryptLib() const override { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v) override { FSSLCryptLib = v; }
  TSSLHttpLib SSLHttpLib() const override { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v) override { FSSLHttpLib = v; }
  TSSLXmlSignLib SSLXmlSignLib() const override { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v) override { FSSLXmlSignLib = v; }

  const std::string& ProxyHost() const override { return FProxyHost; }
  void SetProxyHost(std::string_view v) override { FProxyHost = std::string(v); }
  const std::string& ProxyPort() const override { return FProxyPort; }
  void SetProxyPort(std::string_view v) override { FProxyPort = std::string(v); }
  const std::string& ProxyUser() const override { return FProxyUser; }
  void SetProxyUser(std::string_view v) override { FProxyUser = std::string(v); }
  const std::string& ProxyPass() const override { return FProxyPass; }
  void SetProxyPass(std::string_view v) override { FProxyPass = std::string(v); }
  int TimeOut() const override { return FTimeOut; }
  void SetTimeOut(int v) override { FTimeOut = v; }
  int TimeOutTotal() const override { return FTimeOutTotal; }
  void SetTimeOutTotal(int v) override { FTimeOutTotal = v < 0 ? 0 : v; }
  bool TimeOutPorThread() const override { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) override { FTimeOutPorThread = v; }
  TSSLType SSLType() const override { return FSSLType; }
  void SetSSLType(TSSLType v) override { FSSLType = v; }
  const std::string& CaminhoCA() const override { return FCaminhoCA; }
  void SetCaminhoCA(std::string_view v) override { FCaminhoCA = std::string(v); }
  const std::string& CaminhoCAAssinatura() const override { return FCaminhoCAAssinatura; }
  void SetCaminhoCAAssinatura(std::string_view v) override { FCaminhoCAAssinatura = std::string(v); }
  bool VerificarCertificadoServidor() const override { return FVerificarCertificadoServidor; }
  void SetVerificarCertificadoServidor(bool v) override { FVerificarCertificadoServidor = v; }
  const TZeltXmlLimites& LimitesXml() const override { return FLimitesXml; }
  void SetLimitesXml(const TZeltXmlLimites& v) override { FLimitesXml = v; }

 private:
  void Trocar(std::string& campo, std::string_view v) {
    if (v == campo) return;
    campo = std::string(v);
    ++FVersaoCertificado;
  }

  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie, FModuloPKCS11;
  TSenhaEmbaralhada FSenha;
  std::uint64_t FVersaoCertificado = 0;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  int FTimeOut = 5000;
  int FTimeOutTotal = 0;
  bool FTimeOutPorThread = false;
  TSSLType FSSLType = TSSLType::LT_TLSv1_2;
  std::string FCaminhoCA;
  std::string FCaminhoCAAssinatura;
  bool FVerificarCertificadoServidor = true;
  TZeltXmlLimites FLimitesXml;
};

}  // namespace zelt
