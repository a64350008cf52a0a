// apps/nfce/configuracao_arquivo.hpp
// The settings the run needs today, read from the program's settings file (nfce.ini beside
// the program; an older NFCe.ini when that is missing). Read only: the settings editor writes
// the file. Values written by the Windows program are read as Windows-1252 when they are not
// valid UTF-8, and its paths ("C:\Vendas\", "Z:\dados") take this platform's form.
//   TConfiguracaoArquivoNFCe conf("/opt/nfce");
//   conf.PathGorvel();          // "[Alias] pathgorvel"
//   conf.AlertaVencimento();    // "10" when the key is missing
// TCertificadoDoComponente answers the certificate's expiry through an issuing component's
// crypto facade, which loads the certificate on first use; AplicarCertificado gives that
// component the certificate settings of the file. A file that cannot be read raises
// EZeltException naming it; a missing file is all defaults.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "apps/nfce/interfaces.hpp"
#include "platform/core/ini_file.hpp"

namespace zelt {
class TZeltDFe;
}

namespace zelt::nfce {

class TConfiguracaoArquivoNFCe : public IConfiguracaoNFCe {
 public:
  explicit TConfiguracaoArquivoNFCe(const std::filesystem::path& pastaPrograma);

  // The file read ("" when there was none).
  const std::filesystem::path& Arquivo() const { return FArquivo; }

  std::string NumSerie() const override;
  std::string AlertaVencimento() const override;
  std::string PathGorvel() const override;
  std::string PathQuesno() const override;
  bool Homologacao() const override;
  std::string UltimaNFCeEmitida() const override { return FUltimaNFCeEmitida; }
  void DefinirUltimaNFCeEmitida(const std::string& numero) override;

  // The certificate sources and the library preset, as the file holds them.
  int SSLLib() const;
  std::string URLPFX() const;
  std::string CaminhoPFX() const;
  std::string Senha() const;

  // Told whenever the last-number field changes (the window shows it).
  std::function<void(const std::string&)> AoMudarUltimaNFCe;

 private:
  std::string Texto(std::string_view secao, std::string_view chave, std::string_view padrao = {}) const;
  std::filesystem::path FArquivo;
  TZeltIniFile FIni;
  std::string FUltimaNFCeEmitida;
};

// The library preset and the certificate sources, in the order the settings apply them (URL,
// file, password, serial number: a serial number, when set, is the source). A preset this
// build cannot serve keeps the component's.
void AplicarCertificado(const TConfiguracaoArquivoNFCe& configuracao, TZeltDFe& componente);

class TCertificadoDoComponente : public ICertificadoDigital {
 public:
  explicit TCertificadoDoComponente(TZeltDFe& componente) : FComponente(componente) {}
  TDateTime DataVencimento() override;

 private:
  TZeltDFe& FComponente;
};

}  // namespace zelt::nfce
