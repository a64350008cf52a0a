// apps/nfce/configuracao_arquivo.cpp
#include "apps/nfce/configuracao_arquivo.hpp"

#include <system_error>

#include "fiscal/dfe/zelt_dfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

TConfiguracaoArquivoNFCe::TConfiguracaoArquivoNFCe(const std::filesystem::path& pastaPrograma) {
  std::error_code ec;
  for (const char* nome : {"nfce.ini", "NFCe.ini"}) {
    if (std::filesystem::exists(pastaPrograma / nome, ec)) {
      FArquivo = pastaPrograma / nome;
      // UTF-8 (with or without its mark) and UTF-16 with its mark are read as they are; any
      // other text is the Windows program's code page.
      const std::string texto = LerArquivo(FArquivo);
      const bool utf16 = ComecaCom(texto, "\xFF\xFE") || ComecaCom(texto, "\xFE\xFF");
      FIni.SetText(utf16 || Utf8Valido(texto) ? texto : Windows1252ParaUtf8(texto));
      break;
    }
  }
  FUltimaNFCeEmitida = Texto("NFCe", "ultNFCeEmitida", "0");
}

std::string TConfiguracaoArquivoNFCe::Texto(std::string_view secao, std::string_view chave,
                                            std::string_view padrao) const {
  return FIni.ReadString(secao, chave, padrao);
}

std::string TConfiguracaoArquivoNFCe::NumSerie() const { return Texto("Certificado", "NumSerie"); }
std::string TConfiguracaoArquivoNFCe::AlertaVencimento() const {
  return Texto("Certificado", "AlertaVencimento", "10");
}
std::string TConfiguracaoArquivoNFCe::PathGorvel() const {
  return CaminhoDaPlataforma(Texto("Alias", "pathgorvel"));
}
std::string TConfiguracaoArquivoNFCe::PathQuesno() const {
  return CaminhoDaPlataforma(Texto("Alias", "pathquesno"));
}
bool TConfiguracaoArquivoNFCe::Homologacao() const {
  return FIni.ReadInteger("WebService", "Ambiente", 0) == 1;
}
void TConfiguracaoArquivoNFCe::DefinirUltimaNFCeEmitida(const std::string& numero) {
  FUltimaNFCeEmitida = numero;
  if (AoMudarUltimaNFCe) AoMudarUltimaNFCe(numero);
}

int TConfiguracaoArquivoNFCe::SSLLib() const {
  return static_cast<int>(FIni.ReadInteger("Certificado", "SSLLib", 4));
}
std::string TConfiguracaoArquivoNFCe::URLPFX() const { return Texto("Certificado", "URL"); }
std::string TConfiguracaoArquivoNFCe::CaminhoPFX() const {
  return CaminhoDaPlataforma(Texto("Certificado", "Caminho"));
}
std::string TConfiguracaoArquivoNFCe::Senha() const { return Texto("Certificado", "Senha"); }

void AplicarCertificado(const TConfiguracaoArquivoNFCe& configuracao, TZeltDFe& componente) {
  TConfiguracoes& conf = componente.Configuracoes();
  const int lib = configuracao.SSLLib();
  if (lib >= 0 && lib <= static_cast<int>(TSSLLib::libCustom)) {
    try {
      conf.Geral().SetSSLLib(static_cast<TSSLLib>(lib));
    } catch (const EZeltException&) {
      // a Windows-only library: the component keeps the preset it has
    }
  }
  TCertificadosConf& cert = conf.Certificados();
  cert.SetURLPFX(configuracao.URLPFX());
  cert.SetArquivoPFX(configuracao.CaminhoPFX());
  cert.SetSenha(configuracao.Senha());
  cert.SetNumeroSerie(configuracao.NumSerie());
}

TDateTime TCertificadoDoComponente::DataVencimento() { return FComponente.SSL().CertDataVenc(); }

}  // namespace zelt::nfce
