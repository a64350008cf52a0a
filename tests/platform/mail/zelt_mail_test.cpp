// tests/platform/mail/zelt_mail_test.cpp
// TZeltMail against a real SMTP server on loopback (aiosmtpd: STARTTLS on the test PKI's
// localhost certificate, AUTH LOGIN); what arrived is read back with Python's email parser.
#include "platform/mail/zelt_mail.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/hash.hpp"
#include "support/processo_filho.hpp"
#include "support/servidor_smtp.hpp"

namespace zelt {
namespace {

constexpr const char* kSenha = "Verbas417";

void Configurar(TZeltMail& mail, const teste::ServidorSmtp& smtp) {
  mail.Host = "localhost";
  mail.Port = std::to_string(smtp.Porta());
  mail.CaminhoCA = smtp.CA();
  mail.Username = "suporte@example.com";
  mail.SetPassword(TSegredo(std::string_view(kSenha)));
  mail.From = "produtos@example.com";
  mail.FromName = "Produtos Ostrel";
}

std::string Linhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (const std::string& l : linhas) r += l + "\n";
  return r;
}

// Everything a message can carry crosses the wire: envelope and header recipients (blind copies
// in the envelope only), an accented subject and sender name, an HTML body with its plain
// alternative, a file and in-memory bytes that no text encoding would survive.
TEST(ZeltMail, MensagemCompletaPorStartTlsComAuthLogin) {
  teste::ServidorSmtp smtp(true, "suporte@example.com", kSenha);
  teste::PastaTemp pasta;
  const std::string binario("\x00\xff\r\n.\r\nfim\x80", 11);
  teste::GravarTexto(pasta / "ERROR.LOG", binario);

  TZeltMail mail;
  Configurar(mail, smtp);
  mail.FromName = "Produtos Ostrel Ação";
  TMensagemMail m;
  m.Para = {"suporte@example.com"};
  m.CC = {"copia@example.com"};
  m.BCC = {"oculta@example.com"};
  m.ReplyTo = {"loja@example.com"};
  m.Assunto = "E-Mail Suporte Clientes — ação";
  m.Corpo = "<p>Olá,\r\nsegue o log.</p>";
  m.CorpoAlternativo = "Olá,\r\nsegue o log.";
  m.Anexos = {TAnexoMail::DoArquivo(pasta / "ERROR.LOG"),
              TAnexoMail::EmMemoria("3519-nfe.xml", "<NFe>é</NFe>")};
  mail.Enviar(m);

  const std::vector<std::string> recebidas = smtp.Mensagens();
  ASSERT_EQ(recebidas.size(), 1u) << smtp.Saida();
  EXPECT_EQ(recebidas[0],
            Linhas({"auth: LOGIN suporte@example.com", "tls: yes", "mail_from: produtos@example.com",
                    "rcpt: suporte@example.com", "rcpt: copia@example.com", "rcpt: oculta@example.com",
                    "header From: Produtos Ostrel Ação <produtos@example.com>",
                    "header To: suporte@example.com", "header Cc: copia@example.com",
                    "header Reply-To: loja@example.com",
                    "header Subject: E-Mail Suporte Clientes — ação",
                    "body text/plain: \"Olá,\\r\\nsegue o log.\"",
                    "body text/html: \"<p>Olá,\\r\\nsegue o log.</p>\"",
                    "attachment: ERROR.LOG " + ParaHex(binario),
                    "attachment: 3519-nfe.xml " + ParaHex("<NFe>é</NFe>")}));
}

// Without credentials and without TLS (a server that offers neither): a plain-text body, no
// attachment. Two sends of one component: each message carries only its own attachments.
TEST(ZeltMail, SemAutenticacaoECadaEnvioComSeusAnexos) {
  teste::ServidorSmtp smtp(false);
  teste::PastaTemp pasta;
  teste::GravarTexto(pasta / "a.txt", "A");
  teste::GravarTexto(pasta / "b.txt", "B");
  TZeltMail mail;
  Configurar(mail, smtp);
  mail.Seguranca = TSegurancaMail::smNenhuma;
  mail.Autenticacao = TAutenticacaoMail::amNenhuma;
  TMensagemMail m;
  m.Para = {"suporte@example.com"};
  m.Assunto = "Teste";
  m.Corpo = "linha";
  mail.Enviar(m);
  m.Anexos = {TAnexoMail::DoArquivo(pasta / "a.txt")};
  mail.Enviar(m);
  m.Anexos.push_back(TAnexoMail::DoArquivo(pasta / "b.txt"));
  mail.Enviar(m);

  const std::vector<std::string> r = smtp.Mensagens();
  ASSERT_EQ(r.size(), 3u) << smtp.Saida();
  const std::string cabeca = Linhas({"auth: none", "tls: no", "mail_from: produtos@example.com",
                                     "rcpt: suporte@example.com",
                                     "header From: Produtos Ostrel <produtos@example.com>",
                                     "header To: suporte@example.com", "header Subject: Teste",
                                     "body text/plain: \"linha\""});
  EXPECT_EQ(r[0], cabeca);
  EXPECT_EQ(r[1], cabeca + "attachment: a.txt 41\n");
  EXPECT_EQ(r[2], cabeca + "attachment: a.txt 41\nattachment: b.txt 42\n");
}

// Each failure with its message; nothing reaches the server, and the password shows nowhere.
TEST(ZeltMail, Falhas) {
  teste::ServidorSmtp comTls(true, "suporte@example.com", kSenha);
  teste::ServidorSmtp semTls(false);
  teste::PastaTemp pasta;
  const struct Caso {
    const char* nome;
    const teste::ServidorSmtp* servidor;
    std::function<void(TZeltMail&, TMensagemMail&)> ajuste;
    std::string mensagem;
  } casos[] = {
      {"servidor inalcançável", &comTls, [](TZeltMail& mail, TMensagemMail&) { mail.Port = "1"; },
       "Não foi possível conectar ao servidor de e-mail localhost:1"},
      {"senha recusada", &comTls,
       [](TZeltMail& mail, TMensagemMail&) { mail.SetPassword(TSegredo(std::string_view("errada"))); },
       "O servidor de e-mail recusou o usuário ou a senha"},
      {"anexo ausente", &comTls,
       [&](TZeltMail&, TMensagemMail& m) { m.Anexos = {TAnexoMail::DoArquivo(pasta / "nada.log")}; },
       "Anexo não encontrado: " + (pasta / "nada.log")},
      // Asked for STARTTLS, the sender never falls back to clear text.
      {"servidor sem STARTTLS", &semTls, [](TZeltMail&, TMensagemMail&) {},
       "O servidor de e-mail não oferece conexão segura (STARTTLS)"},
      // The test CA is not in the system's store: the server's certificate is not trusted.
      {"certificado não confiável", &comTls, [](TZeltMail& mail, TMensagemMail&) { mail.CaminhoCA.clear(); },
       "Falha na conexão segura com o servidor de e-mail"},
      {"sem servidor", &comTls, [](TZeltMail& mail, TMensagemMail&) { mail.Host.clear(); },
       "Servidor de e-mail não informado"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltMail mail;
    Configurar(mail, *c.servidor);
    TMensagemMail m;
    m.Para = {"suporte@example.com"};
    m.Assunto = "Teste";
    c.ajuste(mail, m);
    try {
      mail.Enviar(m);
      ADD_FAILURE() << "enviou";
    } catch (const EZeltMail& e) {
      EXPECT_EQ(e.what(), c.mensagem) << e.Detalhe();
      EXPECT_EQ(std::string(e.what()).find(kSenha), std::string::npos);
      EXPECT_EQ(e.Detalhe().find(kSenha), std::string::npos);
    }
  }
  EXPECT_TRUE(comTls.Mensagens().empty());
  EXPECT_TRUE(semTls.Mensagens().empty());
}

TEST(ZeltMail, CabecalhoCodificado) {
  const struct {
    std::string texto, esperado;
  } casos[] = {
      {"Aviso", "Aviso"},
      {"Atenção", "=?UTF-8?B?QXRlbsOnw6Nv?="},
      {"a\r\nBcc: x@y", "a  Bcc: x@y"},  // no header of the text's own making
      // 44 ASCII bytes and a two-byte letter: the letter is not split between two words.
      {std::string(44, 'a') + "é", "=?UTF-8?B?" + CodificarBase64(std::string(44, 'a')) + "?= =?UTF-8?B?w6k=?="},
  };
  for (const auto& c : casos) EXPECT_EQ(CabecalhoCodificado(c.texto), c.esperado) << c.texto;
}

}  // namespace
}  // namespace zelt
