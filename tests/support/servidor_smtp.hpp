// tests/support/servidor_smtp.hpp
// ServidorSmtp: tests/support/servidor_smtp.py (aiosmtpd) on 127.0.0.1 for the time of a test,
// with STARTTLS on the test PKI's localhost certificate and AUTH LOGIN when asked for. Each
// message it received is read back with Python's email parser; Mensagens() gives their
// summaries (the script's comment lists the lines), in the order they arrived.
//   teste::ServidorSmtp smtp(true, "loja", "s3nha");   // STARTTLS, AUTH LOGIN as loja
//   mail.Port = std::to_string(smtp.Porta());  mail.CaminhoCA = smtp.CA();
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/processo_filho.hpp"

namespace zelt::teste {

class ServidorSmtp {
 public:
  // tls: offers STARTTLS and demands it before AUTH and mail; usuario empty: no AUTH.
  explicit ServidorSmtp(bool tls, const std::string& usuario = {}, const std::string& senha = {})
      : FPasta("zelt-smtp"), FProcesso(Argumentos(tls, usuario, senha), FPasta / "saida.txt") {
    FPorta = EsperarPorta(FPasta / "porta", FProcesso);
  }
  int Porta() const { return FPorta; }
  std::string CA() const { return (PkiTeste() / "ca.pem").string(); }

  std::vector<std::string> Mensagens() const { return Arquivos(".txt"); }
  // The messages as they arrived, bytes and all.
  std::vector<std::string> Brutas() const { return Arquivos(".eml"); }
  std::string Saida() const { return FProcesso.Saida(); }

 private:
  std::vector<std::string> Arquivos(const std::string& extensao) const {
    std::vector<std::filesystem::path> arquivos;
    for (const auto& e : std::filesystem::directory_iterator(FPasta / "mensagens"))
      if (e.path().extension() == extensao) arquivos.push_back(e.path());
    std::sort(arquivos.begin(), arquivos.end());
    std::vector<std::string> r;
    for (const auto& a : arquivos) r.push_back(LerTexto(a));
    return r;
  }
  std::vector<std::string> Argumentos(bool tls, const std::string& usuario,
                                      const std::string& senha) const {
    std::filesystem::create_directories(FPasta.Caminho() / "mensagens");
    std::vector<std::string> a = {Python(), std::string(ZELT_SOURCE_DIR) + "/tests/support/servidor_smtp.py",
                                  "--port-file", FPasta / "porta", "--dir", FPasta / "mensagens"};
    if (tls) {
      a.insert(a.end(), {"--cert", (PkiTeste() / "servidor.pem").string(), "--key",
                         (PkiTeste() / "servidor.key").string()});
    }
    if (!usuario.empty()) a.insert(a.end(), {"--user", usuario, "--password", senha});
    return a;
  }

  PastaTemp FPasta;
  ProcessoFilho FProcesso;
  int FPorta = 0;
};

// ServidorSmtpMudo: tests/support/servidor_smtp_mudo.py on 127.0.0.1, a plain SMTP server that
// goes silent at the step named ("lotado", "conexao", "ehlo", "auth", "data", "corpo", "fim":
// the script's comment).
//   teste::ServidorSmtpMudo mudo("ehlo");
//   mail.Port = std::to_string(mudo.Porta());
class ServidorSmtpMudo {
 public:
  explicit ServidorSmtpMudo(const std::string& modo)
      : FPasta("zelt-smtp-mudo"),
        FProcesso({Python(), std::string(ZELT_SOURCE_DIR) + "/tests/support/servidor_smtp_mudo.py", "--port-file",
                   FPasta / "porta", "--modo", modo, "--marca", FPasta / "calado"},
                  FPasta / "saida.txt") {
    FPorta = EsperarPorta(FPasta / "porta", FProcesso);
  }
  int Porta() const { return FPorta; }
  // True once a connection reached the silent step.
  bool Calado() const { return std::filesystem::exists(FPasta / "calado"); }

 private:
  PastaTemp FPasta;
  ProcessoFilho FProcesso;
  int FPorta = 0;
};

}  // namespace zelt::teste
