// tests/support/loja_nfce.hpp
// A shop's NFCe program folder as the process-level tests and benchmarks make it, pointed at the
// authority simulator: the settings of a homologation shop under the Regime Normal in São Paulo
// with the test PKI's A1 certificate, the service-address table of the simulator, the official
// schema package as Schemas/ve400, and an empty store named in dbconfig.txt.
//   PrepararPastaNfce(pasta, sim.Url("/ws/"));
//   GravarConfiguracaoNfce(pasta, {{"Alias", "pathgorvel", dados}, {"DANFE", "TipoDANFCE", "1"}});
// Ajustes come after the defaults, so they replace them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::teste {

struct AjusteIni {
  std::string Secao, Chave, Valor;
};

inline void PrepararPastaNfce(const std::filesystem::path& pasta, const std::string& urlServicos) {
  namespace fs = std::filesystem;
  fs::create_directories(pasta / "Schemas");
  fs::create_directory_symlink(PastaDosSchemas() / "PL_009_V4", pasta / "Schemas" / "ve400");
  fs::create_directories(pasta / "Base");
  const fs::path base = pasta / "Base" / "NFCe.sqlite";
  const TSaidaComando r = ExecutarComando(
      "sqlite3 " + Aspas(base) + " < " +
      Aspas(fs::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql") + " 2>&1 >/dev/null");
  if (r.codigo != 0) throw std::runtime_error("sqlite3: " + r.texto);
  GravarArquivo(pasta / "dbconfig.txt", base.string() + "\r\n");
  GravarArquivo(pasta / "ZeltNFeServicos.ini",
                "[NFCe_SP_H]\r\nNfeStatusServico_4.00=" + urlServicos + "NFeStatusServico4\r\n" +
                    "NfeAutorizacao_4.00=" + urlServicos + "NFeAutorizacao4\r\n" +
                    "NfeConsultaProtocolo_4.00=" + urlServicos + "NFeConsultaProtocolo4\r\n" +
                    "RecepcaoEvento_4.00=" + urlServicos + "NFeRecepcaoEvento4\r\n" +
                    "NfeInutilizacao_4.00=" + urlServicos + "NFeInutilizacao4\r\n" +
                    "URL-QRCode_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\r\n" +
                    "URL-ConsultaNFCe_2.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\r\n");
}

inline void GravarConfiguracaoNfce(const std::filesystem::path& pasta, const std::vector<AjusteIni>& ajustes) {
  const std::vector<AjusteIni> padrao = {
      {"Certificado", "Caminho", (PkiTeste() / "a1.pfx").string()},
      {"Certificado", "Senha", "1234"},
      {"Certificado", "NumSerie", "8A1B2C3D4E5F6071"},
      {"Geral", "ModeloDF", "1"},
      {"Geral", "IdToken", "1"},
      {"Geral", "Token", "0123456789ABCDEF0123456789ABCDEF0123"},
      {"WebService", "Ambiente", "1"},
      {"Arquivos", "PathNFe", (pasta / "nfe").string()},
      {"Arquivos", "PathPDF", (pasta / "pdf").string()},
      {"Emitente", "CNPJ", "12345678000195"},
      {"Emitente", "IE", "111222333444"},
      {"Emitente", "RazaoSocial", "EMPRESA TESTE LTDA"},
      {"Emitente", "CEP", "01234-567"},
      {"Emitente", "Logradouro", "RUA DAS FLORES"},
      {"Emitente", "Numero", "100"},
      {"Emitente", "Bairro", "CENTRO"},
      {"Emitente", "CodCidade", "3550308"},
      {"Emitente", "Cidade", "SAO PAULO"},
      {"Emitente", "UF", "SP"},
      {"Linux", "CaminhoCA", (PkiTeste() / "ca.pem").string()},
  };
  TZeltIniFile ini;
  for (const auto& lista : {padrao, ajustes})
    for (const AjusteIni& a : lista) ini.WriteString(a.Secao, a.Chave, a.Valor);
  GravarArquivo(pasta / "nfce.ini", ini.Text());
}

}  // namespace zelt::teste
