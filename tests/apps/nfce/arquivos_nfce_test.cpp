// tests/apps/nfce/arquivos_nfce_test.cpp
// Retorno.ini byte for byte, log lines, a log that cannot be written, dbconfig.txt's first line.
#include "apps/nfce/arquivos_nfce.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

TEST(Retorno, TextoComBOMCRLFEChavesEmOrdem) {
  TRetornoNFCe r;
  EXPECT_EQ(TextoRetorno(r), "\xEF\xBB\xBF[Retorno]\r\nResultado=false\r\nMensagem=\r\nChaveXML=\r\n");
  r.Resultado = true;
  r.Mesagem = "Operação efetuada com sucesso!";
  r.ChaveXml = "35240512345678000190650010000001231123456780";
  EXPECT_EQ(TextoRetorno(r),
            "\xEF\xBB\xBF[Retorno]\r\nResultado=true\r\nMensagem=Operação efetuada com sucesso!"
            "\r\nChaveXML=35240512345678000190650010000001231123456780\r\n");
}

// An authority's text or a transport error with line breaks stays one value: the sales system
// reads exactly the three keys.
TEST(Retorno, ValoresDeUmaLinhaSo) {
  TRetornoNFCe r;
  r.Mesagem = "Motivo:  [Erro Interno: 0\r\nErro HTTP: 500\nURL: https://x/ws\r<?xml version=\"1.0\"?>]"
              "&#13;\r\nChaveXML=1\r\n[Retorno]\r\nResultado=true\t\x01";
  r.ChaveXml = "3524\r\n[Outra]";
  EXPECT_EQ(TextoRetorno(r),
            "\xEF\xBB\xBF[Retorno]\r\nResultado=false\r\nMensagem=Motivo:  [Erro Interno: 0 | Erro HTTP: "
            "500 | URL: https://x/ws | <?xml version=\"1.0\"?>]&#13; | ChaveXML=1 | [Retorno] | "
            "Resultado=true\r\nChaveXML=3524 | [Outra]\r\n");
  EXPECT_EQ(ValorDeUmaLinha("a\r\n\r\nb"), "a |  | b");
}

TEST(Log, LinhasComDataOuSoOTexto) {
  const TDateTime agora = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  EXPECT_EQ(LinhaLog("Emissão NFCe", agora), "06/05/2024 07:08:09 - Emissão NFCe\r\n");
  const std::string estrelas(56, '*');
  EXPECT_EQ(LinhaLog(estrelas, agora), estrelas + "\r\n");
  EXPECT_EQ(LinhaLog("a*b", agora), "a*b\r\n");  // a star anywhere

  teste::PastaDescartavel pasta("zelt_log");
  GravarLog(pasta / kArquivoLog, "um", agora);
  GravarLog(pasta / kArquivoLog, "dois", agora.IncSeconds(1));
  EXPECT_EQ(teste::LerArquivo(pasta / kArquivoLog),
            "06/05/2024 07:08:09 - um\r\n06/05/2024 07:08:10 - dois\r\n");
}

TEST(Log, FalhaVaiParaASaidaSemLevantar) {
  teste::PastaDescartavel pasta("zelt_log");
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(GravarLog(pasta / "nao-existe" / kArquivoLog, "perdida", TDateTime()));
  const std::string saida = testing::internal::GetCapturedStdout();
  EXPECT_EQ(saida.rfind("Erro ao gravar log: ", 0), 0u) << saida;
}

TEST(DbConfig, PrimeiraLinhaSemOFimDeLinha) {
  struct Caso {
    const char* nome;
    const char* conteudo;  // nullptr: no file
    bool lido;
    const char* caminho;
  };
  const Caso casos[] = {
      {"sem arquivo", nullptr, false, "antes"},
      {"vazio", "", false, "antes"},
      {"CR LF", "/srv/nfce/NFCe.sqlite\r\noutra\r\n", true, "/srv/nfce/NFCe.sqlite"},
      {"sem fim de linha, brancos mantidos", " /srv/a b.sqlite ", true, " /srv/a b.sqlite "},
      {"linha vazia", "\n", true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_dbconfig");
    if (c.conteudo != nullptr) teste::GravarArquivo(pasta / kArquivoDbConfig, c.conteudo);
    std::string caminho = "antes";
    EXPECT_EQ(LerPrimeiraLinha(pasta / kArquivoDbConfig, caminho), c.lido);
    EXPECT_EQ(caminho, c.caminho);
  }
}

}  // namespace
}  // namespace zelt::nfce
