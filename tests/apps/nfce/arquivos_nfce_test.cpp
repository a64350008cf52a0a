// tests/apps/nfce/arquivos_nfce_test.cpp
// Retorno.ini byte for byte, log lines, a log that cannot be written, dbconfig.txt's first line.
#include "apps/nfce/arquivos_nfce.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/text.hpp"

#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "apoio_nfce.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// The till's record: its identity drawn once and kept, owner-only, whatever else the file holds
// (the count of documents written beside it); a broken identity is drawn again; two folders,
// two tills.
TEST(Caixa, IdentidadeTiradaUmaVezEContaDeDocumentos) {
  teste::PastaDescartavel pasta, outra;
  EXPECT_EQ(DocumentosDoCaixa(*pasta), -1);
  const std::string id = IdentidadeDoCaixa(*pasta);
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((pasta / kArquivoCaixa).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  GravarDocumentosDoCaixa(*pasta, 41);
  EXPECT_EQ(IdentidadeDoCaixa(*pasta), id);
  EXPECT_EQ(DocumentosDoCaixa(*pasta), 41);
  EXPECT_NE(IdentidadeDoCaixa(*outra), id);
  teste::GravarArquivo(pasta / kArquivoCaixa, "[Caixa]\r\nId=xyz\r\nDocumentos=abc\r\n");
  EXPECT_EQ(DocumentosDoCaixa(*pasta), -1);
  const std::string nova = IdentidadeDoCaixa(*pasta);
  EXPECT_EQ(nova.size(), 16u);
  EXPECT_NE(nova, "xyz");
}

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

// Mensagem as the sales system reads it: one line whatever the message carried, and a server
// answer a transport failure brought along cut to its reason. Each case goes into Retorno.ini
// and is read back by Python's configparser (the sales system's kind of reader) and by our own
// INI reader: one section, exactly the three keys, the values as expected.
TEST(Retorno, MensagemDeUmaLinhaSemOCorpoDaResposta) {
  struct Caso {
    const char* nome;
    std::string mensagem;
    std::string esperada;
    std::string chave = "35240512345678000190650010000001231123456780";
    std::string chaveEsperada = "35240512345678000190650010000001231123456780";
  };
  const std::vector<Caso> casos = {
      {"falha SOAP 1.2 do simulador",
       "Motivo:  [Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://x/ws/NFeAutorizacao4\r\n"
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/"
       "2003/05/soap-envelope\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver"
       "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">Falha simulada (500)"
       "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>]",
       "Motivo:  [Erro Interno: 0 | Erro HTTP: 500 | URL: https://x/ws/NFeAutorizacao4 | "
       "Falha simulada (500)]"},
      {"falha SOAP 1.1, faultstring sem prefixo, entidades",
       "Motivo:  [Erro HTTP: 500\r\nURL: https://x/ws\r\n\r\n<SOAP-ENV:Envelope xmlns:SOAP-ENV="
       "'http://schemas.xmlsoap.org/soap/envelope/'><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>"
       "SOAP-ENV:Server</faultcode><faultstring>Servi&#231;o &amp; banco &lt;fora&gt;</faultstring>"
       "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>]",
       "Motivo:  [Erro HTTP: 500 | URL: https://x/ws | Serviço & banco <fora>]"},
      {"falha SOAP 1.2 sem prefixo, indentada, o primeiro idioma",
       "Erro HTTP: 500\n<?xml version='1.0'?>\n<!-- gateway -->\n"
       "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\">\n <Body>\n  <Fault>\n"
       "   <Code><Value>Receiver</Value></Code>\n"
       "   <Reason>\n    <Text xml:lang=\"pt\">\n     Servidor ocupado\n    </Text>\n"
       "    <Text xml:lang=\"en\">Server busy</Text>\n   </Reason>\n  </Fault>\n </Body>\n"
       "</Envelope>\n",
       "Erro HTTP: 500 | Servidor ocupado"},
      {"motivo da autoridade que tenta acrescentar chaves",
       "Motivo:  [<S:Envelope xmlns:S=\"http://www.w3.org/2003/05/soap-envelope\"><S:Body><S:Fault>"
       "<S:Reason><S:Text>Rejei&#xE7;&#xE3;o&#13;&#10;ChaveXML=1&#13;&#10;[Retorno]&#13;&#10;"
       "Resultado=true</S:Text></S:Reason></S:Fault></S:Body></S:Envelope>]",
       "Motivo:  [Rejeição | ChaveXML=1 | [Retorno] | Resultado=true]"},
      {"texto da autoridade fora de marcação fica como veio",
       "Rejeição: &#13;&#10;ChaveXML=1[Retorno]Resultado=true",
       "Rejeição: &#13;&#10;ChaveXML=1[Retorno]Resultado=true"},
      {"falha sem motivo",
       "Motivo:  [Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://h/ws\r\nfalha simulada\r\n"
       "<soap:Fault/>]",
       "Motivo:  [Erro Interno: 0 | Erro HTTP: 500 | URL: https://h/ws | falha simulada]"},
      {"página HTML de um proxy",
       "Motivo:  [Erro HTTP: 502\r\nURL: https://x/ws\r\nBad Gateway\r\n<!DOCTYPE html>\r\n<html>"
       "<head><title>502 Bad Gateway</title></head>\r\n<body><h1>Bad Gateway</h1>\r\n"
       "<p>Servidor=nginx</p></body>\r\n</HTML>\r\n]",
       "Motivo:  [Erro HTTP: 502 | URL: https://x/ws | Bad Gateway]"},
      {"corpo cortado: a nota do corte fica",
       "Motivo:  [Erro HTTP: 500\r\n<html><body>\r\n<p>texto cor\r\n"
       "[resposta de 9000 bytes; mostrados os primeiros 4096]]",
       "Motivo:  [Erro HTTP: 500 | [resposta de 9000 bytes; mostrados os primeiros 4096]]"},
      {"declaração solta; quebras CR LF, CR e LF; campo CR LF na chave",
       "Motivo:  [Erro Interno: 0\r\nErro HTTP: 500\nURL: https://x/ws\r<?xml version=\"1.0\"?>]"
       "&#13;\r\nChaveXML=1\r\n[Retorno]\r\nResultado=true\t\x01",
       "Motivo:  [Erro Interno: 0 | Erro HTTP: 500 | URL: https://x/ws]&#13; | ChaveXML=1 | "
       "[Retorno] | Resultado=true",
       "3524\r\n[Outra]\r\nResultado=true", "3524 | [Outra] | Resultado=true"},
      {"sinais de menor que não abrem um corpo", "Valor < 10 em <b>negrito</b> e <Envelopes>",
       "Valor < 10 em <b>negrito</b> e <Envelopes>"},
      {"vazia", "", ""},
  };
  teste::PastaDescartavel pasta("zelt_retorno");
  std::string arquivos;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(MensagemParaRetorno(c.mensagem), c.esperada);
    const std::string texto = TextoRetorno({false, c.mensagem, c.chave});
    TZeltIniFile ini;
    ini.SetText(texto);
    EXPECT_EQ(ini.Sections(), std::vector<std::string>{"Retorno"});
    EXPECT_EQ(ini.ReadSectionValues("Retorno"),
              (std::vector<std::pair<std::string, std::string>>{{"Resultado", "false"},
                                                                {"Mensagem", c.esperada},
                                                                {"ChaveXML", c.chaveEsperada}}));
    const auto arquivo = pasta / (std::to_string(i) + ".ini");
    teste::GravarArquivo(arquivo, texto);
    arquivos += " " + teste::Aspas(arquivo);
  }

  // One line per file: the sections, the keys, then the values, tab-separated.
  const std::string programa =
      "import configparser, sys\n"
      "for a in sys.argv[1:]:\n"
      "    c = configparser.RawConfigParser()\n"
      "    c.optionxform = str\n"
      "    c.read(a, encoding='utf-8-sig')\n"
      "    r = c['Retorno']\n"
      "    campos = [','.join(c.sections()), ','.join(r.keys())] + list(r.values())\n"
      "    sys.stdout.buffer.write(('\\t'.join(campos) + '\\n').encode('utf-8'))\n";
  const std::string saida =
      teste::SaidaDoComando(teste::Python() + " -c " + teste::Aspas(programa) + arquivos + " 2>&1");
  std::string esperada;
  for (const Caso& c : casos)
    esperada += "Retorno\tResultado,Mensagem,ChaveXML\tfalse\t" + c.esperada + "\t" +
                c.chaveEsperada + "\n";
  esperada.pop_back();
  EXPECT_EQ(saida, esperada);

  EXPECT_EQ(EmUmaLinha("a\r\n\r\nb"), "a |  | b");
}

// Mensagem is UTF-8, one line and at most kMensagemRetornoMaxima bytes, whatever the run's
// message held: bytes that are not UTF-8, Unicode line breaks, megabytes of an answer. A cut
// message says so and ends on a whole character.
TEST(Retorno, MensagemUtf8DeUmaLinhaEDeTamanhoLimitado) {
  struct Caso {
    const char* nome;
    std::string mensagem;
    std::string inicio;  // what Mensagem begins with
    bool cortada;
  };
  const Caso casos[] = {
      {"bytes que não são UTF-8", "Rejei\xE7\xE3o: \xFF", "Rejei\uFFFD\uFFFDo: \uFFFD", false},
      {"separadores Unicode", "a\u2028ChaveXML=1\u0085[Retorno]\u2029b",
       "a | ChaveXML=1 | [Retorno] | b", false},
      {"4 MB", std::string(4 << 20, 'x'), std::string(100, 'x'), true},
      {"ç partido pelo ponto do corte", [] {
         // The cut falls on the second byte of a "ç": the whole "ç" goes.
         std::string t(kMensagemRetornoMaxima - std::string_view(kMarcaMensagemCortada).size() - 1, 'a');
         for (int i = 0; i < 1000; ++i) t += "ç";
         return t;
       }(),
       std::string(kMensagemRetornoMaxima - std::string_view(kMarcaMensagemCortada).size() - 1, 'a') +
           kMarcaMensagemCortada,
       true},
      {"exatamente no limite", std::string(kMensagemRetornoMaxima, 'y'), std::string(kMensagemRetornoMaxima, 'y'),
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string m = MensagemParaRetorno(c.mensagem);
    EXPECT_TRUE(Utf8Valido(m));
    EXPECT_LE(m.size(), kMensagemRetornoMaxima);
    EXPECT_EQ(m.rfind(c.inicio, 0), 0u) << m.substr(0, 80);
    EXPECT_EQ(m.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(m.size() > std::string_view(kMarcaMensagemCortada).size() &&
                  m.compare(m.size() - std::string_view(kMarcaMensagemCortada).size(), std::string::npos,
                            kMarcaMensagemCortada) == 0,
              c.cortada);
    TZeltIniFile ini;
    ini.SetText(TextoRetorno({false, c.mensagem, ""}));
    EXPECT_EQ(ini.ReadString("Retorno", "Mensagem"), m);
  }
}

TEST(Log, LinhasComDataOuSoOTexto) {
  const TDateTime agora = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  EXPECT_EQ(LinhaLog("Emissão NFCe", agora, "4711"), "06/05/2024 07:08:09 - [4711] Emissão NFCe\r\n");
  const std::string estrelas(56, '*');
  EXPECT_EQ(LinhaLog(estrelas, agora, "4711"), estrelas + "\r\n");
  EXPECT_EQ(LinhaLog("a*b", agora, "4711"), "a*b\r\n");  // a star anywhere

  // Lines of runs side by side tell their run: this process's id.
  const std::string eu = std::to_string(::getpid());
  teste::PastaDescartavel pasta("zelt_log");
  GravarLog(pasta / kArquivoLog, "um", agora);
  GravarLog(pasta / kArquivoLog, "dois", agora.IncSeconds(1));
  EXPECT_EQ(teste::LerArquivo(pasta / kArquivoLog),
            "06/05/2024 07:08:09 - [" + eu + "] um\r\n06/05/2024 07:08:10 - [" + eu + "] dois\r\n");
}

// The log holds whole documents with the customer's CPF and name: only its owner reads it, a
// log an older version left readable by all included.
TEST(Log, SoODonoLe) {
  struct Caso {
    const char* nome;
    int modoAntes;  // -1: no file yet
    std::string antes;
  };
  const Caso casos[] = {{"novo", -1, ""}, {"de antes, 0644", 0644, "linha antiga\r\n"},
                        {"de antes, 0666", 0666, ""}};
  const TDateTime agora = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_log");
    const auto arquivo = pasta / kArquivoLog;
    if (c.modoAntes >= 0) {
      teste::GravarArquivo(arquivo, c.antes);
      ASSERT_EQ(::chmod(arquivo.c_str(), static_cast<mode_t>(c.modoAntes)), 0);
    }
    GravarLog(arquivo, "CPF 12345678909", agora);
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(teste::LerArquivo(arquivo),
              c.antes + "06/05/2024 07:08:09 - [" + std::to_string(::getpid()) + "] CPF 12345678909\r\n");
  }
}

// Whatever a text holds (an authority's reason, a field of the sale), it stays on its own line:
// no CR LF, lone CR or LF, Unicode line separator or control character can end the line and
// forge the next one, and the log stays UTF-8.
TEST(Log, CadaTextoUmaLinhaSoQualquerQueSejaOTexto) {
  const TDateTime agora = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  struct Caso {
    const char* nome;
    std::string texto, escrito;
  };
  const Caso casos[] = {
      {"CR LF forjando uma linha", "Rejeição\r\n06/05/2024 07:08:09 - [1] NFCe 1 autorizada",
       "Rejeição\\r\\n06/05/2024 07:08:09 - [1] NFCe 1 autorizada"},
      {"CR e LF soltos, tab", "a\rb\nc\td", "a\\rb\\nc\\td"},
      {"NUL, ESC, DEL", std::string("a\0b\x1B[2Jc\x7F", 9), "a\\x00b\\x1B[2Jc\\x7F"},
      {"separadores Unicode e C1", "a\u2028b\u2029c\u0085d", "a\\u2028b\\u2029c\\u0085d"},
      {"bytes que não são UTF-8", "S\xC3O \xFF", "S\\xC3O \\xFF"},
      {"acentos e barras ficam", "Conceição C:\\NFCe\\n", "Conceição C:\\NFCe\\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(TextoDeLog(c.texto), c.escrito);
    const std::string linha = LinhaLog(c.texto, agora, "4711");
    EXPECT_EQ(linha, "06/05/2024 07:08:09 - [4711] " + c.escrito + "\r\n");
    EXPECT_TRUE(Utf8Valido(linha));
  }
  // A star leaves out the date, still on one line.
  EXPECT_EQ(LinhaLog("*\r\nforjada", agora, "4711"), "*\\r\\nforjada\r\n");

  teste::PastaDescartavel pasta("zelt_log");
  for (const Caso& c : casos) GravarLog(pasta / kArquivoLog, c.texto, agora);
  EXPECT_EQ(teste::LinhasDoLog(pasta / kArquivoLog).size(), std::size(casos));
}

// A file of someone else's that the program must not touch.
void ArquivoAlheio(const fs::path& alvo) {
  teste::GravarArquivo(alvo, "alheio\n");
  ::chmod(alvo.c_str(), 0644);
}

// The log is written only as the file itself: a symbolic link planted under its name (to a file
// of someone else's, or dangling, to make the program create one where it points) is not
// followed, nor is a second name of another file or a FIFO written; the line goes to the
// output as a failure, and the target is untouched.
TEST(Log, NuncaAtravesDeUmLink) {
  struct Caso {
    const char* nome;
    void (*plantar)(const fs::path& log, const fs::path& alvo);
    const char* motivo;
  };
  const Caso casos[] = {
      {"link para um arquivo",
       [](const fs::path& log, const fs::path& alvo) {
         ArquivoAlheio(alvo);
         fs::create_symlink(alvo, log);
       },
       "o arquivo é um link simbólico"},
      {"link pendente", [](const fs::path& log, const fs::path& alvo) { fs::create_symlink(alvo, log); },
       "o arquivo é um link simbólico"},
      {"segundo nome de outro arquivo",
       [](const fs::path& log, const fs::path& alvo) {
         ArquivoAlheio(alvo);
         fs::create_hard_link(alvo, log);
       },
       "o arquivo tem outros nomes (links)"},
      {"FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
       "não é um arquivo comum"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_log");
    const fs::path log = pasta / kArquivoLog, alvo = pasta / "alvo.txt";
    c.plantar(log, alvo);
    struct stat antes {};
    const bool existia = ::stat(alvo.c_str(), &antes) == 0;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(GravarLog(log, "linha", TDateTime()));
    const std::string saida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(saida, "Erro ao gravar log: " + log.string() + ": " + c.motivo + "\n");
    struct stat depois {};
    EXPECT_EQ(::stat(alvo.c_str(), &depois) == 0, existia);
    if (existia) {
      EXPECT_EQ(teste::LerArquivo(alvo), "alheio\n");
      EXPECT_EQ(depois.st_mode & 07777, antes.st_mode & 07777);
    }
  }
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
