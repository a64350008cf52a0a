// tests/apps/nfce/coleta_test.cpp
// The rules of the sales tables that stand apart from a whole run (the runs themselves are
// judged end to end in tests/e2e): the header fix before reading, the card brands, the payment
// codes and the table names the command line may give.
#include "apps/nfce/execucoes.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/tabelas_vendas.hpp"
#include "apoio_nfce.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

unsigned char Byte28(const fs::path& arquivo) { return static_cast<unsigned char>(teste::LerArquivo(arquivo).at(28)); }

void Marcar(const fs::path& arquivo) {
  std::string bytes = teste::LerArquivo(arquivo);
  bytes[28] = 1;
  teste::GravarArquivo(arquivo, bytes);
}

// Byte 28 cleared and the index file gone, whatever the letter case of the name given and of
// the files; the rest of the table untouched. A name without a table does nothing, and a file
// that is no table is never written to.
TEST(pRemoveMDXByte, LimpaOIndicadorEApagaOIndice) {
  teste::PastaDescartavel pasta("zelt_coleta");
  teste::GravarItens(pasta / "venda8.dbf", teste::SistemaVendas::Gorvel, {teste::ItemVenda{}});
  Marcar(pasta / "venda8.dbf");
  teste::GravarArquivo(pasta / "venda8.mdx", "indice");
  std::string esperado = teste::LerArquivo(pasta / "venda8.dbf");
  esperado[28] = 0;

  pRemoveMDXByte(pasta / "VENDA8");  // ".DBF" added, found in lower case
  EXPECT_EQ(teste::LerArquivo(pasta / "venda8.dbf"), esperado);
  EXPECT_FALSE(fs::exists(pasta / "venda8.mdx"));
  pRemoveMDXByte(pasta / "Venda8.Dbf");  // again: nothing left to do
  EXPECT_EQ(Byte28(pasta / "venda8.dbf"), 0);

  teste::GravarArquivo(pasta / "OUTRA.MDX", "indice");
  pRemoveMDXByte(pasta / "OUTRA");  // no table: its index stays
  EXPECT_TRUE(fs::exists(pasta / "OUTRA.MDX"));

  std::string naoTabela(64, 'x');
  teste::GravarArquivo(pasta / "TEXTO.DBF", naoTabela);
  teste::GravarArquivo(pasta / "TEXTO.MDX", "indice");
  EXPECT_THROW(pRemoveMDXByte(pasta / "TEXTO.DBF"), EZeltDbfException);
  EXPECT_EQ(teste::LerArquivo(pasta / "TEXTO.DBF"), naoTabela);
  EXPECT_TRUE(fs::exists(pasta / "TEXTO.MDX"));
}

TEST(fGetBandeiraNome, CartoesDoGorvel) {
  const std::pair<const char*, const char*> casos[] = {
      {"VISA CREDITO", "visa"},           {" visa debito  ", "visa"},
      {"MASTER CREDITO", "master card"},  {"MASTER DEBITO", "master card"},
      {"AMEX CREDITO", "american express"}, {"AMEX DEBITO", "-1"},
      {"ELO CREDITO", "-1"},              {"", "-1"},
  };
  for (const auto& [texto, nome] : casos) EXPECT_EQ(fGetBandeiraNome(texto), nome) << texto;
  // "-1" is no brand of the table: the payment's brand becomes -1
  TFormaPagto p;
  p.SetBandeiraFromString(fGetBandeiraNome("ELO CREDITO"));
  EXPECT_EQ(p.Bandeira(), -1);
  p.SetBandeiraFromString(fGetBandeiraNome("MASTER DEBITO"));
  EXPECT_EQ(p.GetStringFromBandeira(), "master card");
}

TEST(FormaDaSigla, CodigosDoForpag) {
  using F = TFormaPagamento;
  const std::pair<const char*, F> casos[] = {
      {"CD", F::fDinheiro}, {"CC", F::fCheque}, {"CI", F::fCartaoCredito}, {"CM", F::fCartaoCredito},
      {"CA", F::fCartaoDebito}, {"CE", F::fCartaoDebito}, {"CP", F::fValeAlimentacao},
      {"TI", F::fValeRefeicao}, {"CR", F::fCreditoLoja}, {"FI", F::fOutros}, {"FA", F::fOutros},
      {"PE", F::fOutros}, {"CV", F::fOutros}, {"CO", F::fOutros}, {"FU", F::fOutros}, {"MU", F::fOutros},
      // exactly as read: letter case and blanks count
      {"cd", F::fDinheiro}, {"ci", F::fDinheiro}, {"CI ", F::fDinheiro}, {"C ", F::fDinheiro},
      {"DE", F::fDinheiro}, {"AC", F::fDinheiro}, {"XX", F::fDinheiro}, {"", F::fDinheiro},
  };
  for (const auto& [sigla, forma] : casos) EXPECT_EQ(FormaDaSigla(sigla), forma) << "\"" << sigla << "\"";
}

TEST(NomeDeTabelaSimples, SoArquivosDaPastaDeDados) {
  for (const char* nome : {"VENDA8.DBF", "venda8", "VENDA 8.dbf", "v.e.n.d.a"})
    EXPECT_TRUE(NomeDeTabelaSimples(nome)) << nome;
  for (const char* nome : {"", "../VENDA8.DBF", "..", "dados/VENDA8.DBF", "/etc/passwd", "C:\\VENDAS\\V8.DBF",
                           "VENDA8..DBF", "VENDA8.DBF\n"})
    EXPECT_FALSE(NomeDeTabelaSimples(nome)) << nome;
}

// The runs that stop before any table is read, as the test button reaches them too (the command
// line stops earlier on a missing folder, at the numbering).
TEST(fColetaDadosNFCe, SistemaEPastaDeDados) {
  teste::PastaDescartavel pasta("zelt_coleta");
  TZeltNFe nfe;
  TZeltPosPrinter impressora;
  TSemDanfe danfes;
  TCorreioNFCe correio;
  TConfiguracaoIniNFCe conf(*pasta, {nfe, impressora, danfes, correio});
  TCertificadoDoComponente certificado(nfe);
  TDialogosRoteiro dialogos;
  teste::JanelaFalsa janela;
  teste::ConectividadeFalsa rede;
  TControladorNFCe controlador({dialogos, janela, conf, certificado, rede, RelogioDoSistema(), *pasta});
  TExecucoesNFCe execucoes(controlador, conf);
  conf.Valores().Alias.pathgorvel = (pasta / "nao-existe").string();
  conf.Valores().Alias.pathquesno = "";

  EXPECT_TRUE(execucoes.fColetaDadosNFCe("1", "VENDA8.DBF"));  // as it stands: the run "succeeded"
  EXPECT_FALSE(controlador.vRetornoNFCe.Resultado);
  EXPECT_EQ(controlador.vRetornoNFCe.Mesagem, "O caminho mencionado em PathGorvel não existe. Verifique.");
  EXPECT_TRUE(execucoes.fColetaDadosNFCe("2", "VENDA8.DBF"));
  EXPECT_EQ(controlador.vRetornoNFCe.Mesagem, "O caminho mencionado em PathQuesno não existe. Verifique.");
  EXPECT_EQ(teste::LinhasDoLog(pasta / kArquivoLog),
            (std::vector<std::string>{"Sistema Gorvel iniciado", "Sistema quesno iniciado"}));

  controlador.vRetornoNFCe = {};
  EXPECT_FALSE(execucoes.fColetaDadosNFCe("3", "VENDA8.DBF"));  // no such sales system
  EXPECT_EQ(controlador.vRetornoNFCe.Mesagem, "");
  EXPECT_THROW(execucoes.fColetaDadosNFCe("x", "VENDA8.DBF"), EConvertError);
  EXPECT_TRUE(dialogos.Falhas().empty());
  EXPECT_EQ(controlador.vPrincipal.Operacao().Count(), 0);
}

}  // namespace
}  // namespace zelt::nfce
