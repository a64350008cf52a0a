// apps/nfce/cancelamento.cpp
// The cancel run: the cancellation event of an issued NFC-e, its record and its receipt.
#include <filesystem>
#include <string>
#include <system_error>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/execucoes.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt::nfce {

bool TExecucoesNFCe::fCancelaUltimaNFCe(const std::string& XML, const std::string& Justificativa) {
  (void)Justificativa;
  TControladorNFCe& c = FControlador;
  const std::string nome =
      XML == kArquivoUltimaVenda ? fRetornaXmlUltimaVenda(c.PastaPrograma() / kArquivoUltimaVenda) : XML;
  const std::filesystem::path arquivo =
      std::filesystem::path(FConfiguracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar()) / nome;
  std::error_code ec;
  if (nome.empty() || !std::filesystem::is_regular_file(arquivo, ec)) {
    c.vRetornoNFCe.Resultado = false;
    c.vRetornoNFCe.Mesagem = "Arquivo XML não encontrado para o cancelamento!";
    return false;
  }
  throw EZeltException("Cancelamento de NFC-e indisponível.");
}

}  // namespace zelt::nfce
