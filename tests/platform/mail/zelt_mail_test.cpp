// tests/platform/mail/zelt_mail_test.cpp
// TZeltMail against a real SMTP server on loopback (aiosmtpd: STARTTLS on the test PKI's
// localhost certificate, AUTH LOGIN); what arrived is read back with Python's email parser.
#include "platform/mail/zelt_mail.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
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

// Plain SMTP, no login.
void ConfigurarSemTlsNemLogin(TZeltMail& mail, const teste::ServidorSmtp& smtp) {
  Configurar(mail, smtp);
  mail.Seguranca = TSegurancaMail::smNenhuma;
  mail.Autenticacao = TAutenticacaoMail::amNenhuma;
}

// Plain SMTP, no login, to the silent server.
void ConfigurarParaOMudo(TZeltMail& mail, const teste::ServidorSmtpMudo& mudo) {
  mail.Host = "localhost";
  mail.Port = std::to_string(mudo.Porta());
  mail.Seguranca = TSegurancaMail::smNenhuma;
  mail.Autenticacao = TAutenticacaoMail::amNenhuma;
  mail.From = "produtos@example.com";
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
  ConfigurarSemTlsNemLogin(mail, smtp);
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

// The text as the server's summary shows it (a JSON string).
std::string EmJson(const std::string& t) {
  std::string r = "\"";
  for (const char c : t) {
    switch (c) {
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      default: r += c;
    }
  }
  return r + "\"";
}

// The body goes quoted-printable: Python's email package reads back each text as it was
// written (blanks at a line's end, "=", lines of 75, 76 and 77 characters and far longer, a
// line that is a lone ".", bare CR and LF, accents), and no encoded line passes 76 or ends in a blank.
TEST(ZeltMail, CorpoEmQuotedPrintable) {
  teste::ServidorSmtp smtp(false);
  TZeltMail mail;
  ConfigurarSemTlsNemLogin(mail, smtp);
  std::string longa;
  while (longa.size() < 300) longa += "palavra=" + std::to_string(longa.size()) + " ";
  const std::string corpos[] = {
      "Olá,\r\nsegue o log.\r\n",
      "brancos no fim   \r\ntab\t\r\núltima ",
      "a=b ==\r\n.\r\n.ponto no começo\r\n",
      std::string(75, 'x') + "\r\n" + std::string(76, 'y') + "\r\n" + std::string(77, 'z') + "\r\n" +
          std::string(74, 'w') + "é\r\n" + std::string(75, 'v') + " ",
      longa + "\r\n" + longa,
      "LF\nsozinho e CR\rsozinho\r\n",
  };
  for (const std::string& corpo : corpos) {
    TMensagemMail m;
    m.Para = {"suporte@example.com"};
    m.Assunto = "Teste";
    m.Corpo = corpo;
    mail.Enviar(m);
  }
  const std::vector<std::string> r = smtp.Mensagens();
  const std::vector<std::string> brutas = smtp.Brutas();
  ASSERT_EQ(r.size(), std::size(corpos)) << smtp.Saida();
  for (std::size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(corpos[i]);
    EXPECT_NE(r[i].find("body text/plain: " + EmJson(corpos[i]) + "\n"), std::string::npos) << r[i];
    const std::string& bruta = brutas[i];
    EXPECT_TRUE(std::all_of(bruta.begin(), bruta.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // The encoded lines: from the blank line after the part's headers to the next boundary.
    std::size_t inicio = bruta.find("\r\n\r\n", bruta.find("Content-Transfer-Encoding: quoted-printable"));
    ASSERT_NE(inicio, std::string::npos) << bruta;
    int linhas = 0;
    for (std::size_t fim; (fim = bruta.find("\r\n", inicio += 2)) != std::string::npos && bruta.compare(inicio, 2, "--") != 0;
         inicio = fim, ++linhas) {
      // Mail relays may strip a line's last blanks: none is left there.
      EXPECT_LE(fim - inicio, 76u) << bruta.substr(inicio, fim - inicio);
      EXPECT_TRUE(fim == inicio || (bruta[fim - 1] != ' ' && bruta[fim - 1] != '\t')) << bruta.substr(inicio, fim - inicio);
    }
    EXPECT_GT(linhas, 0);
  }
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
      // The server demands a login that this send, with authentication off, does not make.
      {"autenticação desligada", &comTls,
       [](TZeltMail& mail, TMensagemMail&) { mail.Autenticacao = TAutenticacaoMail::amNenhuma; },
       "O servidor de e-mail exige autenticação (usuário e senha), e o envio foi feito sem ela"},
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

// The lines of a header value (its folds), the header's name and ": " on the first.
std::vector<std::string> LinhasDoCabecalho(const std::string& nome, const std::string& valor) {
  std::vector<std::string> r;
  std::string resto = nome + ": " + valor;
  for (std::size_t p; (p = resto.find("\r\n")) != std::string::npos; resto.erase(0, p + 2)) r.push_back(resto.substr(0, p));
  r.push_back(resto);
  return r;
}

TEST(ZeltMail, CabecalhoCodificado) {
  const std::string palavras = [] {
    std::string t;
    for (int i = 0; i < 1000; ++i) t += (i ? " " : "") + std::string("palavra") + std::to_string(i);
    return t;
  }();
  const struct {
    std::string texto, esperado;
  } casos[] = {
      {"Aviso", "Aviso"},
      {"Atenção", "=?UTF-8?B?QXRlbsOnw6Nv?="},
      {"a\r\nBcc: x@y", "a  Bcc: x@y"},  // no header of the text's own making
      // 44 ASCII bytes and a two-byte letter: the letter is not split between two words.
      {std::string(44, 'a') + "é", "=?UTF-8?B?" + CodificarBase64(std::string(44, 'a')) + "?=\r\n =?UTF-8?B?w6k=?="},
      // Folded before the blank of the word that would pass 78 columns ("Subject: " is 9).
      {std::string(60, 'a') + " " + std::string(8, 'b') + " c", std::string(60, 'a') + " " + std::string(8, 'b') + "\r\n c"},
      // A word no fold brings under 998 goes as encoded words.
      {std::string(1200, 'x'), ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.substr(0, 80));
    const std::string r = CabecalhoCodificado(c.texto);
    if (!c.esperado.empty()) {
      EXPECT_EQ(r, c.esperado);
    }
    for (const std::string& linha : LinhasDoCabecalho("Subject", r)) EXPECT_LE(linha.size(), 998u);
  }
  EXPECT_TRUE(CabecalhoCodificado(std::string(1200, 'x')).starts_with("=?UTF-8?B?"));
  // A long text of words: every line within 78 columns, the blanks all kept.
  const std::string dobrado = CabecalhoCodificado(palavras);
  std::string desdobrado;
  for (const std::string& linha : LinhasDoCabecalho("Subject", dobrado)) {
    EXPECT_LE(linha.size(), 78u) << linha;
    desdobrado += linha;
  }
  EXPECT_EQ(desdobrado, "Subject: " + palavras);
}

TEST(ZeltMail, NomesNosCabecalhos) {
  const struct {
    std::string nome, endereco;
  } remetentes[] = {
      {"Produtos Ostrel", "\"Produtos Ostrel\" <a@b.c>"},
      {"Loja \"A\" \\ B", "\"Loja \\\"A\\\" \\\\ B\" <a@b.c>"},
      {"Ação", "=?UTF-8?B?QcOnw6Nv?= <a@b.c>"},
      {"", "<a@b.c>"},
  };
  for (const auto& r : remetentes) EXPECT_EQ(EnderecoComNome(r.nome, "a@b.c"), r.endereco) << r.nome;
  const struct {
    std::string nome, disposicao;
  } anexos[] = {
      {"a.txt", "attachment; filename=\"a.txt\""},
      {"a \"b\".txt", "attachment; filename=\"a \\\"b\\\".txt\""},
      {"ç.txt", "attachment;\r\n filename*=UTF-8''%C3%A7.txt"},
      {"relatório de março.xml", "attachment;\r\n filename*=UTF-8''relat%C3%B3rio%20de%20mar%C3%A7o.xml"},
      // Pieces of at most 60 characters, an escape never split.
      {std::string(58, 'a') + "é", "attachment;\r\n filename*0*=UTF-8''" + std::string(58, 'a') + ";\r\n filename*1*=%C3%A9"},
  };
  for (const auto& a : anexos) EXPECT_EQ(DisposicaoDoAnexo(a.nome), a.disposicao) << a.nome;
}

// What Python's email package reads back from the message: the quoted sender, a subject of
// 10,000 characters, attachment names with accents and one of 150 characters; the message is
// 7-bit, no line passes 998 characters, the subject's lines keep within 78, and each message
// has a Message-ID of its own on the sender's domain.
TEST(ZeltMail, CabecalhosLidosPeloPacoteEmailDoPython) {
  teste::ServidorSmtp smtp(false);
  TZeltMail mail;
  ConfigurarSemTlsNemLogin(mail, smtp);
  mail.FromName = "Loja \"Central\" \\ Matriz";
  std::string assunto;
  for (int i = 0; assunto.size() < 10000; ++i) assunto += "assunto" + std::to_string(i) + " ";
  assunto.pop_back();
  std::string longo;
  while (longo.size() < 140) longo += "relatório ";
  longo += ".xml";
  TMensagemMail m;
  m.Para = {"suporte@example.com"};
  m.Assunto = assunto;
  m.Corpo = "c";
  m.Anexos = {TAnexoMail::EmMemoria("relatório de março.xml", "<a/>"), TAnexoMail::EmMemoria(longo, "x")};
  mail.Enviar(m);
  m.Assunto = "Atenção: " + assunto.substr(0, 3000);
  m.Anexos.clear();
  mail.Enviar(m);

  const std::vector<std::string> r = smtp.Mensagens();
  ASSERT_EQ(r.size(), 2u) << smtp.Saida();
  EXPECT_EQ(r[0], Linhas({"auth: none", "tls: no", "mail_from: produtos@example.com", "rcpt: suporte@example.com",
                          "header From: \"Loja \\\"Central\\\" \\\\ Matriz\" <produtos@example.com>",
                          "header To: suporte@example.com", "header Subject: " + assunto, "body text/plain: \"c\"",
                          "attachment: relatório de março.xml " + ParaHex("<a/>"), "attachment: " + longo + " 78"}));
  EXPECT_NE(r[1].find("header Subject: Atenção: " + assunto.substr(0, 3000) + "\n"), std::string::npos);

  std::vector<std::string> ids;
  const std::vector<std::string> brutas = smtp.Brutas();
  for (std::size_t n = 0; n < brutas.size(); ++n) {
    const std::string& bruta = brutas[n];
    EXPECT_TRUE(std::all_of(bruta.begin(), bruta.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    std::size_t inicio = 0;
    bool noAssunto = false;
    for (std::size_t fim; (fim = bruta.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
      const std::string linha = bruta.substr(inicio, fim - inicio);
      EXPECT_LE(linha.size(), 998u);
      if (linha.starts_with("Subject: ")) noAssunto = true;
      else if (linha.empty() || (linha[0] != ' ' && linha[0] != '\t')) noAssunto = false;
      if (noAssunto && n == 0) {
        EXPECT_LE(linha.size(), 78u) << linha;
      }
      if (linha.starts_with("Message-ID: ")) ids.push_back(linha.substr(12));
    }
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  for (const std::string& id : ids) EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9a-f]{32}@example\\.com>"))) << id;
}

// A server that goes silent at each step of a send: the limit that passes first ends it (the
// send's own, through its callback, not libcurl's standing behind), and the message names that
// limit and the step. The limits are small stand-ins of the settings' shapes: connection below
// answer below total (as 30/60/600 and 5/8/20), an answer limit below the connection's, and a
// total below the answer's. The cases run at once, each on its own server.
TEST(ZeltMail, CadaLimiteEncerraOEnvioEDizOndeParou) {
  const std::string naoEnviado = " O e-mail não foi enviado.";
  const std::string naoConfirmado = " O servidor não confirmou o e-mail: ele pode ter sido entregue ou não.";
  const struct Caso {
    const char* modo;
    long conexao, resposta, total;
    std::string mensagem;  // after "O servidor de e-mail H:P" / "... ao servidor H:P" / "... servidor de e-mail H:P"
    TFalhaMail falha;
  } casos[] = {
      {"lotado", 1, 2, 20, ": a conexão não se completou no limite de tempo de conexão (1 segundo)." + naoEnviado,
       TFalhaMail::Conexao},
      {"lotado", 3, 1, 2, " passou do limite de tempo total (2 segundos) ao conectar." + naoEnviado,
       TFalhaMail::Conexao},
      {"conexao", 1, 2, 20,
       " parou de responder na saudação: nenhuma resposta no limite de tempo de resposta (2 segundos)." + naoEnviado,
       TFalhaMail::SemResposta},
      {"conexao", 3, 1, 20,
       " parou de responder na saudação: nenhuma resposta no limite de tempo de resposta (1 segundo)." + naoEnviado,
       TFalhaMail::SemResposta},
      {"ehlo", 1, 2, 20,
       " parou de responder na saudação: nenhuma resposta no limite de tempo de resposta (2 segundos)." + naoEnviado,
       TFalhaMail::SemResposta},
      {"auth", 1, 2, 20,
       " parou de responder no login: nenhuma resposta no limite de tempo de resposta (2 segundos)." + naoEnviado,
       TFalhaMail::SemResposta},
      {"data", 1, 2, 20,
       " parou de responder no envio da mensagem: nenhuma resposta no limite de tempo de resposta (2 segundos)." +
           naoEnviado,
       TFalhaMail::SemResposta},
      {"corpo", 1, 2, 20,
       " parou de responder no envio da mensagem: nenhuma resposta no limite de tempo de resposta (2 segundos)." +
           naoEnviado,
       TFalhaMail::SemResposta},
      {"fim", 1, 2, 20,
       " parou de responder depois de receber a mensagem: nenhuma resposta no limite de tempo de resposta "
       "(2 segundos)." + naoConfirmado,
       TFalhaMail::SemResposta},
      {"fim", 1, 3, 2, " passou do limite de tempo total (2 segundos) depois de receber a mensagem." + naoConfirmado,
       TFalhaMail::SemResposta},
  };
  struct Resultado {
    std::string mensagem, detalhe, servidor;
    TFalhaMail falha = TFalhaMail::Outra;
    bool calado = false;
  };
  std::vector<Resultado> resultados(std::size(casos));
  std::vector<std::thread> envios;
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    envios.emplace_back([&, i] {
      const Caso& c = casos[i];
      teste::ServidorSmtpMudo mudo(c.modo);
      TZeltMail mail;
      ConfigurarParaOMudo(mail, mudo);
      if (std::string(c.modo) == "auth") {
        mail.Autenticacao = TAutenticacaoMail::amLogin;
        mail.Username = "suporte@example.com";
        mail.SetPassword(TSegredo(std::string_view(kSenha)));
      }
      mail.TempoConexaoSegundos = c.conexao;
      mail.TempoRespostaSegundos = c.resposta;
      mail.TempoTotalSegundos = c.total;
      TMensagemMail m;
      m.Para = {"suporte@example.com"};
      m.Assunto = "Teste";
      // A body as the e-mail program sends one: its encoded size is known only once encoded.
      m.Corpo = "Segue o log.\r\n";
      // More than the sockets' buffers hold (4 MB to send here) once the server stops reading.
      if (std::string(c.modo) == "corpo") m.Anexos = {TAnexoMail::EmMemoria("grande.bin", std::string(8 << 20, 'z'))};
      Resultado& r = resultados[i];
      r.servidor = "localhost:" + mail.Port;
      try {
        mail.Enviar(m);
        r.mensagem = "enviou";
      } catch (const EZeltMail& e) {
        r.mensagem = e.what();
        r.detalhe = e.Detalhe();
        r.falha = e.Falha();
      }
      r.calado = mudo.Calado();
    });
  }
  for (std::thread& t : envios) t.join();
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const Caso& c = casos[i];
    const Resultado& r = resultados[i];
    SCOPED_TRACE(std::string(c.modo) + " " + std::to_string(c.conexao) + "/" + std::to_string(c.resposta) + "/" +
                 std::to_string(c.total));
    const std::string inicio = c.mensagem.starts_with(" passou")   ? "O envio do e-mail ao servidor "
                               : c.mensagem.starts_with(": a conexão") ? "Não foi possível conectar ao servidor de e-mail "
                                                                       : "O servidor de e-mail ";
    EXPECT_EQ(r.mensagem, inicio + r.servidor + c.mensagem) << r.detalhe;
    EXPECT_EQ(r.falha, c.falha);
    EXPECT_TRUE(r.detalhe.starts_with(curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK))) << r.detalhe;
    EXPECT_TRUE(r.calado);
  }
}

// Another thread cancels a send that waits on a silent server: it ends at once, so said.
TEST(ZeltMail, CancelamentoDeOutraThread) {
  teste::ServidorSmtpMudo mudo("data");
  TZeltMail mail;
  ConfigurarParaOMudo(mail, mudo);
  mail.TempoRespostaSegundos = 3600;  // only the cancellation can end it
  mail.TempoTotalSegundos = 0;
  TCancelamentoMail cancelamento;
  mail.Cancelamento = &cancelamento;
  TMensagemMail m;
  m.Para = {"suporte@example.com"};
  std::string falha;
  TFalhaMail tipo = TFalhaMail::Outra;
  std::thread envio([&] {
    try {
      mail.Enviar(m);
    } catch (const EZeltMail& e) {
      falha = e.what();
      tipo = e.Falha();
    }
  });
  while (!mudo.Calado()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancelamento.Cancelar();
  envio.join();
  EXPECT_EQ(falha, "Envio do e-mail cancelado");
  EXPECT_EQ(tipo, TFalhaMail::Cancelado);
}

}  // namespace
}  // namespace zelt
