// apps/nfce/configuracao_arquivo.cpp
#include "apps/nfce/configuracao_arquivo.hpp"

#include <system_error>
#include <utility>

#include "apps/nfce/identidade_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt::nfce {

TConfiguracaoIniNFCe::TConfiguracaoIniNFCe(std::filesystem::path pastaPrograma,
                                           TComponentesNFCe componentes)
    : FPastaPrograma(std::move(pastaPrograma)),
      FComponentes(componentes),
      FValores(TConfiguracaoNFCe::Padrao(FPastaPrograma.string(),
                                         PadroesDaImpressora(componentes.Impressora))) {}

void TConfiguracaoIniNFCe::pCarregaConfiguracaoIni() {
  FIni.Clear();
  FArquivoLido.clear();
  std::error_code ec;
  for (const char* nome : {kArquivoConfiguracao, "NFCe.ini"}) {
    const std::filesystem::path arquivo = FPastaPrograma / nome;
    if (!std::filesystem::exists(arquivo, ec)) continue;
    // UTF-8 (with or without its mark) and UTF-16 with its mark are read as they are; any
    // other text is the Windows program's code page.
    const std::string texto = LerArquivo(arquivo);
    const bool utf16 = ComecaCom(texto, "\xFF\xFE") || ComecaCom(texto, "\xFE\xFF");
    FIni.SetText(utf16 || Utf8Valido(texto) ? texto : Windows1252ParaUtf8(texto));
    FArquivoLido = arquivo;
    break;
  }
  FValores = TConfiguracaoNFCe::Padrao(FPastaPrograma.string(),
                                       PadroesDaImpressora(FComponentes.Impressora));
  FAvisosDaLeitura = LerConfiguracao(FIni, FPastaPrograma.string(), FValores);
  ResolverBibliotecasSSL(FValores.Certificado);
  FComponentes.Impressora.Device().SetParamsString(FValores.PosPrinter.ParamsString);
  AplicarAjustesDoLinux();
  Avisar();
  pAplicaConfiguracaoNFe();
  pAplicaConfiguracaoEmail();
}

void TConfiguracaoIniNFCe::AplicarAjustesDoLinux() {
  TConfiguracoesNFe& conf = FComponentes.NFe.Configuracoes();
  // The service-address table file lies in this program's folder, which NFCE_HOME may move
  // away from the executable's.
  conf.Arquivos().SetIniServicos((FPastaPrograma / (conf.WebServices().ResourceName() + ".ini")).string());
  // The authorities chain to roots the system's bundle lacks: the bundle that has them.
  const std::string ca = Trim(FIni.ReadString(kSecaoLinux, "CaminhoCA", ""));
  if (!ca.empty()) conf.WebServices().SetCaminhoCA(CaminhoDaPlataforma(ca));
  // The proofs are the shop's alone unless it says its group may read them; the umask the
  // program was started under has no say.
  DefinirPastasDoGrupo(Trim(FIni.ReadString(kSecaoLinux, "PastasDoGrupo", "0")) == "1");
  // A PIN the shop's card refused is remembered beside the settings, so that no later run
  // offers it again and locks the card.
  FComponentes.NFe.SSL().SetArquivoPINsRecusados((FPastaPrograma / kArquivoPINsRecusados).string());
  // Signers of documents are judged against the shipped ICP-Brasil chain; this adds to it.
  const std::string caAssinatura = Trim(FIni.ReadString(kSecaoLinux, "CaminhoCAAssinatura", ""));
  conf.WebServices().SetCaminhoCAAssinatura(caAssinatura.empty() ? std::string()
                                                                  : CaminhoDaPlataforma(caAssinatura));
  // The authorities a signer's certificate names but the program does not ship are fetched
  // once and kept beside the settings.
  FComponentes.NFe.SSL().SetPastaAutoridadesBuscadas((FPastaPrograma / kPastaAutoridadesBuscadas).string());
}

void TConfiguracaoIniNFCe::pSalvaConfiguracaoIni() {
  // The serial parameters are edited on the device itself (the serial-port dialog).
  FValores.PosPrinter.ParamsString = FComponentes.Impressora.Device().ParamsString();
  GravarConfiguracao(FValores, FIni);
  GravarArquivo(Arquivo(), FIni.Text(), true);
  pAplicaConfiguracaoNFe();
  pAplicaConfiguracaoEmail();
}

void TConfiguracaoIniNFCe::pAplicaConfiguracaoNFe() {
  // The wait fields may be refilled and the library choices follow their preset, even when a
  // later setting fails.
  struct TAvisoAoSair {
    const TConfiguracaoIniNFCe& c;
    ~TAvisoAoSair() { c.Avisar(); }
  } aviso{*this};
  nfce::pAplicaConfiguracaoNFe(FValores, FComponentes);
}

void TConfiguracaoIniNFCe::pAplicaConfiguracaoEmail() {
  nfce::pAplicaConfiguracaoEmail(FValores, FComponentes.Correio);
}

void TConfiguracaoIniNFCe::pPreparaDANFCe() { nfce::pPreparaDANFCe(FValores, FComponentes); }

std::string TConfiguracaoIniNFCe::PathGorvel() const {
  return CaminhoDaPlataforma(FValores.Alias.pathgorvel);
}
std::string TConfiguracaoIniNFCe::PathQuesno() const {
  return CaminhoDaPlataforma(FValores.Alias.pathquesno);
}

void TConfiguracaoIniNFCe::DefinirUltimaNFCeEmitida(const std::string& numero) {
  FValores.NFCe.ultNFCeEmitida = numero;
  Avisar();
}

TDateTime TConfiguracaoIniNFCe::AgoraNaLoja(const TRelogio& relogio) const {
  try {
    return AgoraNoFusoConfigurado(FComponentes.NFe, relogio);
  } catch (const std::exception&) {
    return relogio.Agora();  // the log is never the reason a run stops
  }
}

std::filesystem::path TConfiguracaoIniNFCe::PastaDosXml() const {
  return std::filesystem::path(FComponentes.NFe.Configuracoes().Arquivos().PathSalvar());
}

void TConfiguracaoIniNFCe::GastarPalavraDaLoja(const std::filesystem::path&,
                                               const std::string& chave,
                                               const std::string& registro) {
  // The working copy too: the settings written at the end must not bring it back.
  GastarPalavraNoIni(FIni, chave, registro);
  GravarArquivo(Arquivo(), FIni.Text(), true);
}

TDateTime TCertificadoDoComponente::DataVencimento() { return FComponente.SSL().CertDataVenc(); }

}  // namespace zelt::nfce
