// apps/email/configuracao_email.cpp
#include "apps/email/configuracao_email.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "platform/core/ini_file.hpp"

namespace zelt::email {

TConfiguracaoEmail LerConfiguracaoEmail(const std::filesystem::path& arquivo) {
  std::error_code ec;
  const bool existe = std::filesystem::exists(arquivo, ec);
  TZeltIniFile ini;
  if (existe) ini.LoadFromFile(arquivo);
  // A new file gets every key with its default, so the installation sees what it may set.
  auto ler = [&](const char* chave, const char* padrao) {
    if (!existe) ini.WriteString("Email", chave, padrao);
    return ini.ReadString("Email", chave, padrao);
  };

  // The addresses and servers are the maker's installation values, so they start empty; the
  // passwords keep the values the program always used.
  TConfiguracaoEmail c;
  c.ContaSuporte = ler("ContaSuporte", "");
  c.Destinatario = ler("Destinatario", "");
  c.Remetente = ler("Remetente", "");
  c.ServidorInicial = ler("ServidorInicial", "");
  c.SenhaInicial = TSegredo(ler("SenhaInicial", "Verbas417"));
  c.Servidor = ler("Servidor", "");
  c.Senha = TSegredo(ler("Senha", "tilo58"));
  c.Porta = ler("Porta", "587");
  c.CaminhoCA = ler("CaminhoCA", "");
  c.Logs = {ler("Log1", "C:\\OSTREL\\VGM\\ERROR.LOG"), ler("Log2", "C:\\OSTREL\\NFCE\\ERROR.LOG"),
            ler("Log3", "C:\\OSTREL\\EMAIL\\ERROR.LOG")};
  // A limit that is no positive number keeps its default: a send must never wait for ever.
  auto segundos = [&](const char* chave, long padrao) {
    const std::string texto = ler(chave, std::to_string(padrao).c_str());
    long v = 0;
    const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    return r.ec == std::errc() && r.ptr == texto.data() + texto.size() && v > 0 ? v : padrao;
  };
  c.TempoConexao = segundos("TempoConexao", c.TempoConexao);
  c.TempoResposta = segundos("TempoResposta", c.TempoResposta);
  c.TempoTotal = segundos("TempoTotal", c.TempoTotal);
  if (!existe) ini.SaveToFile(arquivo, true);
  return c;
}

}  // namespace zelt::email
