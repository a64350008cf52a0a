// tests/apps/nfce/configuracao_arquivo_test.cpp
// The settings the run reads: defaults without a file, Windows-1252 values and Windows paths of
// a file the old program wrote, the older file name; the certificate's expiry through the
// component, checked against the openssl command.
#include "apps/nfce/configuracao_arquivo.hpp"

#include <time.h>

#include <string>

#include <gtest/gtest.h>

#include "fiscal/dfe/zelt_dfe.hpp"
#include "platform/core/arquivos.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::nfce {
namespace {

TEST(ConfiguracaoArquivo, PadroesSemArquivo) {
  teste::PastaDescartavel pasta("zelt_conf");
  TConfiguracaoArquivoNFCe c(*pasta);
  EXPECT_EQ(c.Arquivo(), "");
  EXPECT_EQ(c.NumSerie(), "");
  EXPECT_EQ(c.AlertaVencimento(), "10");
  EXPECT_EQ(c.PathGorvel(), "");
  EXPECT_FALSE(c.Homologacao());
  EXPECT_EQ(c.UltimaNFCeEmitida(), "0");
  EXPECT_EQ(c.SSLLib(), 4);
}

TEST(ConfiguracaoArquivo, ArquivoDoProgramaAntigo) {
  teste::PastaDescartavel pasta("zelt_conf");
  // Windows-1252 ("ção" is E7 E3), a drive path, the older file name
  teste::GravarArquivo(pasta / "NFCe.ini",
                       "[Certificado]\r\nNumSerie= 8A1B \r\nAlertaVencimento=15\r\n"
                       "[WebService]\r\nAmbiente=1\r\n"
                       "[Alias]\r\npathgorvel=C:\\Vendas\\Gorvel\\\r\npathquesno=/srv/Cota\xE7\xE3o\r\n"
                       "[NFCe]\r\nultNFCeEmitida=77\r\n");
  TConfiguracaoArquivoNFCe c(*pasta);
  EXPECT_EQ(c.Arquivo(), pasta / "NFCe.ini");
  EXPECT_EQ(c.NumSerie(), "8A1B");
  EXPECT_EQ(c.AlertaVencimento(), "15");
  EXPECT_TRUE(c.Homologacao());
  EXPECT_EQ(c.PathGorvel(), PastaDoPrograma() + "Vendas/Gorvel/");
  EXPECT_EQ(c.PathQuesno(), "/srv/Cotação");
  EXPECT_EQ(c.UltimaNFCeEmitida(), "77");
  std::string visto;
  c.AoMudarUltimaNFCe = [&](const std::string& n) { visto = n; };
  c.DefinirUltimaNFCeEmitida("78");
  EXPECT_EQ(visto, "78");
  EXPECT_EQ(c.UltimaNFCeEmitida(), "78");

  // the program's own name wins over the older one
  teste::GravarArquivo(pasta / "nfce.ini", "\xEF\xBB\xBF[NFCe]\nultNFCeEmitida=5\n");
  EXPECT_EQ(TConfiguracaoArquivoNFCe(*pasta).UltimaNFCeEmitida(), "5");

  // saved as "Unicode" by a Windows editor: UTF-16 little-endian with its mark
  std::string utf16 = "\xFF\xFE";
  for (char16_t u : std::u16string(u"[Alias]\r\npathquesno=/srv/Cotação\r\n")) {
    utf16 += static_cast<char>(u & 0xFF);
    utf16 += static_cast<char>(u >> 8);
  }
  teste::GravarArquivo(pasta / "nfce.ini", utf16);
  EXPECT_EQ(TConfiguracaoArquivoNFCe(*pasta).PathQuesno(), "/srv/Cotação");
}

TEST(ConfiguracaoArquivo, VencimentoDoCertificadoPeloComponente) {
  teste::PastaDescartavel pasta("zelt_conf");
  teste::GravarArquivo(pasta / "nfce.ini", "[Certificado]\nSSLLib=1\nCaminho=" +
                                               (teste::PkiTeste() / "a1.pfx").string() +
                                               "\nSenha=1234\n");
  TConfiguracaoArquivoNFCe c(*pasta);
  TZeltDFe componente;
  AplicarCertificado(c, componente);
  TCertificadoDoComponente certificado(componente);
  const TDateTime vencimento = certificado.DataVencimento();

  // openssl's notAfter (UTC), on this machine's clock
  const std::string texto = teste::SaidaDoComando(
      "openssl x509 -noout -enddate -dateopt iso_8601 -in " +
      teste::Aspas(teste::PkiTeste() / "a1.pem"));  // notAfter=2025-05-06 10:00:00Z
  ASSERT_EQ(texto.rfind("notAfter=", 0), 0u) << texto;
  struct tm utc = {};
  ASSERT_NE(strptime(texto.c_str() + 9, "%Y-%m-%d %H:%M:%S", &utc), nullptr) << texto;
  const time_t instante = timegm(&utc);
  struct tm local = {};
  localtime_r(&instante, &local);
  EXPECT_EQ(vencimento, TDateTime::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                  local.tm_hour, local.tm_min, local.tm_sec));

  teste::GravarArquivo(pasta / "nfce.ini", "[Certificado]\nSSLLib=1\nCaminho=" +
                                               (pasta / "nao-existe.pfx").string() + "\n");
  TZeltDFe outro;
  AplicarCertificado(TConfiguracaoArquivoNFCe(*pasta), outro);
  EXPECT_THROW(TCertificadoDoComponente(outro).DataVencimento(), EZeltException);
}

}  // namespace
}  // namespace zelt::nfce
