// tests/printing/device/device_portas_test.cpp
// TCP, file/parallel and spooler ports: a loopback printer that records bytes and answers,
// file output compared byte for byte, a FIFO as a parallel port, the spooler's printer
// look-up on a fixed printer list, and one raw job through a real CUPS daemon started by the
// test on its own socket, whose queue forwards to the loopback printer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "printing/device/device_lpt.hpp"
#include "printing/device/device_raw.hpp"
#include "printing/device/device_tcp.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/impressora_loopback.hpp"
#include "printing/device/zelt_device.hpp"
#include "support/cups_privado.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

TEST(TZeltDeviceTCP, HostEPorta) {
  const struct {
    std::string_view porta, host, numero;
  } casos[] = {
      {"TCP:192.168.0.5", "192.168.0.5", "9100"},
      {"TCP:Impressora.Loja:4000", "Impressora.Loja", "4000"},
      {"tcp:h:1234567", "h", "12345"},  // digits past the fifth dropped
      {"TCP:h:", "h", "9100"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porta);
    std::string host, numero;
    TZeltDeviceTCP::SepararHostPorta(c.porta, host, numero);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(numero, c.numero);
  }
}

TEST(TZeltDeviceTCP, EnviaEmPedacosELeRespostas) {
  teste::TImpressoraLoopback imp({{"\x10\x04\x01", "\x16"}, {"\x1D\x49\x42", std::string("EPSON\0", 6)}});
  teste::TDormidorGravador dormidor;
  TZeltDevice d;
  d.SetDormidor(dormidor);
  d.SetPorta("TCP:127.0.0.1:" + std::to_string(imp.Porta()));
  d.SetSendBytesCount(256);
  d.SetSendBytesInterval(50);
  d.Ativar();
  std::string dados(600, 'x');
  for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(i % 251);
  d.EnviaString(dados);
  ASSERT_TRUE(imp.AguardarBytes(600));
  EXPECT_EQ(imp.Recebido(), dados);
  EXPECT_EQ(dormidor.Esperas, (std::vector<int>{50, 50, 50}));

  d.SetSendBytesCount(0);
  d.SetSendBytesInterval(0);
  d.EnviaString("\x10\x04\x01");
  EXPECT_EQ(d.LeString(2000, 1, {}), "\x16");
  d.EnviaString("\x1D\x49\x42");
  EXPECT_EQ(d.LeString(2000, 0, std::string(1, '\0')), "EPSON");
  imp.Enviar("abc");
  EXPECT_EQ(d.LeString(2000, 0, {}), "abc");
  EXPECT_THROW(d.LeString(100, 1, {}), ETempoEsgotado);
  d.Desativar();
}

TEST(TZeltDeviceTCP, ConexaoRecusadaEPeerQueNaoLe) {
  // A port nobody listens on.
  int porta = 0;
  {
    teste::TImpressoraLoopback temporaria;
    porta = temporaria.Porta();
  }
  TZeltDevice d;
  d.SetPorta("TCP:127.0.0.1:" + std::to_string(porta));
  try {
    d.Ativar();
    FAIL();
  } catch (const ESocketError& e) {
    EXPECT_NE(std::string(e.what()).find("Erro ao conectar em 127.0.0.1:" + std::to_string(porta)), std::string::npos);
  }
  EXPECT_FALSE(d.Ativo());

  // A printer that accepts and never reads: once the socket's buffers are full the send ends
  // with the time-out's error instead of waiting for ever.
  teste::TImpressoraLoopback cheia({}, true);
  TZeltDevice d2;
  d2.SetPorta("TCP:127.0.0.1:" + std::to_string(cheia.Porta()));
  d2.SetTimeOutMilissegundos(300);
  d2.Ativar();
  EXPECT_THROW(d2.EnviaString(std::string(16 << 20, 'x')), ETempoEsgotado);
}

TEST(TZeltDeviceLPT, ArquivoEsvaziadoNaAtivacaoEAcrescidoPorEnvio) {
  teste::PastaDescartavel pasta("zelt_lpt");
  const auto arq = pasta / "cupom.prn";
  teste::GravarArquivo(arq, "velho");
  teste::TDormidorGravador dormidor;
  TZeltDevice d;
  d.SetDormidor(dormidor);
  d.SetPorta(arq.string());
  ASSERT_EQ(d.DeviceType(), TZeltDeviceType::dtFile);
  d.Ativar();
  EXPECT_TRUE(std::filesystem::exists(arq));
  EXPECT_EQ(teste::LerArquivo(arq), "");
  const std::string a("\x1B@primeiro\n", 11), b(std::string("segundo\0\xFF", 9));
  d.EnviaString(a);
  d.SetSendBytesCount(4);
  d.SetSendBytesInterval(10);
  d.EnviaString(b);
  EXPECT_EQ(teste::LerArquivo(arq), a + b);
  EXPECT_EQ(dormidor.Esperas, (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(d.LeString(10, 0, {}), "");  // write-only: nothing to read, at once
  d.Limpar();
  d.Desativar();
  d.Ativar();  // a new activation starts an empty file
  EXPECT_EQ(teste::LerArquivo(arq), "");
  d.Desativar();

  // FILE: prefix, in any case; a file that did not exist is created at activation.
  TZeltDevice d2;
  d2.SetPorta("file:" + (pasta / "novo.txt").string());
  d2.Ativar();
  EXPECT_TRUE(std::filesystem::exists(pasta / "novo.txt"));
}

TEST(TZeltDeviceLPT, FalhasNaAtivacao) {
  teste::PastaDescartavel pasta("zelt_lpt");
  // Text mode: "class: message".
  TZeltDevice d;
  d.MapearPorta("LPT1", (pasta / "sem-pasta" / "lp0").string());
  d.SetPorta("LPT1");
  try {
    d.Ativar();
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("EInOutError: ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(d.Ativo());
  EXPECT_FALSE(std::filesystem::exists(pasta / "sem-pasta"));
  // Stream mode: "Porta %s não acessível" for a device.
  d.LPT().SetUsarStream(true);
  try {
    d.Ativar();
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Porta LPT1 não acessível");
  }
  // A parallel port that does not exist is never created as a file.
  TZeltDevice d2;
  const auto inexistente = pasta / "lp9";
  d2.MapearPorta("LPT2", inexistente.string());
  d2.SetPorta("LPT2");
  EXPECT_THROW(d2.Ativar(), EZeltException);
  EXPECT_FALSE(std::filesystem::exists(inexistente));
}

TEST(TZeltDeviceLPT, FifoComoPortaParalela) {
  teste::PastaDescartavel pasta("zelt_lpt");
  const auto fifo = pasta / "lp0";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int leitor = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(leitor, 0);
  TZeltDevice d;
  d.MapearPorta("LPT1", fifo.string());
  d.SetPorta("LPT1");
  d.Ativar();
  d.EnviaString("\x1B@paralela\n");
  char buf[64];
  const ssize_t n = ::read(leitor, buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "\x1B@paralela\n");
  ::close(leitor);
  // Nobody reading any more: the send fails instead of hanging.
  EXPECT_THROW(d.EnviaString("x"), EZeltException);
}

TEST(TZeltDeviceRaw, ProcuraDaImpressora) {
  struct Caso {
    std::string_view porta;
    TListaImpressoras lista;
    std::string esperado;  // the printer the job went to, or "!" + the message
  };
  const TListaImpressoras tres{true, {"Cozinha", "Termica", "\\\\srv\\Caixa"}, 1};
  const Caso casos[] = {
      {"*", tres, "Termica"},
      {"RAW:*", tres, "Termica"},
      {"RAW:*", {true, {"Cozinha", "Termica"}, -1}, "Cozinha"},  // no default: the first
      {"*", {true, {}, -1}, "!Erro Nenhuma impressora Padrão foi detectada"},
      {"RAW:termica", tres, "Termica"},
      {"raw:CAIXA", tres, "\\\\srv\\Caixa"},  // the printer part of a share
      {"RAW:Sumiu", tres, "!Impressora não encontrada [Sumiu]"},
      {"RAW:Termica", {false, {}, -1}, "!Erro Nenhuma impressora Padrão foi detectada"},  // no service
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porta);
    TZeltDevice d;
    auto s = std::make_unique<teste::TServicoImpressaoFalso>();
    auto* servico = s.get();
    s->Lista = tres;
    d.Raw().SetServicoImpressao(std::move(s));
    d.SetPorta(c.porta);
    ASSERT_EQ(d.DeviceType(), TZeltDeviceType::dtRawPrinter);
    d.SetNomeDocumento("NFCe 123");
    servico->Lista = c.lista;
    try {
      d.Ativar();
      EXPECT_TRUE(d.Ativo());
      d.EnviaString("bytes");
      ASSERT_EQ(servico->Trabalhos.size(), 1u);
      EXPECT_EQ(servico->Trabalhos[0].Impressora, c.esperado);
      EXPECT_EQ(servico->Trabalhos[0].Documento, "NFCe 123");
      EXPECT_EQ(servico->Trabalhos[0].Dados, "bytes");
    } catch (const EZeltException& e) {
      EXPECT_EQ("!" + std::string(e.what()), c.esperado);
      EXPECT_TRUE(servico->Trabalhos.empty());
      EXPECT_FALSE(d.Ativo());
    }
  }
  // A printer removed after activation fails at the next send.
  TZeltDevice d;
  auto s = std::make_unique<teste::TServicoImpressaoFalso>();
  auto* servico = s.get();
  s->Lista = tres;
  d.Raw().SetServicoImpressao(std::move(s));
  d.SetPorta("RAW:Cozinha");
  d.Ativar();
  servico->Lista = {true, {"Termica"}, 0};
  try {
    d.EnviaString("x");
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Impressora não encontrada [Cozinha]");
  }
}

TEST(TZeltDeviceRaw, ListaDePortas) {
  TZeltDevice d;
  auto s = std::make_unique<teste::TServicoImpressaoFalso>();
  s->Lista = {true, {"A", "B"}, 0};
  d.Raw().SetServicoImpressao(std::move(s));
  std::vector<std::string> lista;
  d.AcharPortasRAW(lista);
  EXPECT_EQ(lista, (std::vector<std::string>{"RAW:A", "RAW:B"}));
}

// A CUPS daemon of the test's own (support/cups_privado.hpp), one raw queue that forwards to
// the loopback printer through CUPS's socket backend.
class CupsReal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string motivo = teste::TCupsPrivado::MotivoParaNaoRodar(); !motivo.empty()) GTEST_SKIP() << motivo;
    ASSERT_NO_THROW(cupsd = std::make_unique<teste::TCupsPrivado>());
    socket = cupsd->Socket();
    ASSERT_NO_THROW(cupsd->NovaFila("termica", "socket://127.0.0.1:" + std::to_string(imp.Porta())));
  }
  teste::TImpressoraLoopback imp;
  std::string socket;
  std::unique_ptr<teste::TCupsPrivado> cupsd;
};

TEST_F(CupsReal, UmTrabalhoRawChegaAImpressora) {
  TZeltDevice d;
  d.Raw().SetServicoImpressao(std::make_unique<TServicoImpressaoCups>(socket));
  std::vector<std::string> lista;
  d.AcharPortasRAW(lista);
  EXPECT_EQ(lista, (std::vector<std::string>{"RAW:termica"}));
  d.SetPorta("RAW:termica");
  d.SetNomeDocumento("NFCe 42");
  d.Ativar();
  const std::string bytes("\x1B@Cupom via CUPS\n\x1D\x56\x00", 20);
  d.EnviaString(bytes);
  ASSERT_TRUE(imp.AguardarBytes(bytes.size())) << imp.Recebido();
  EXPECT_EQ(imp.Recebido(), bytes);

  // "*" without a default printer takes the first one.
  d.Desativar();
  d.SetPorta("*");
  d.Ativar();
  d.EnviaString("2");
  ASSERT_TRUE(imp.AguardarBytes(bytes.size() + 1));

  // The spooler goes away: the next send fails, nothing is dropped silently.
  cupsd->Parar();
  EXPECT_THROW(d.EnviaString("3"), EZeltException);
}

TEST(TServicoImpressaoCups, SemServicoNaoHaLista) {
  TServicoImpressaoCups cups("/nao/existe/cups.sock");
  const TListaImpressoras l = cups.Listar();
  EXPECT_FALSE(l.Servico);
  EXPECT_TRUE(l.Nomes.empty());
}

}  // namespace
}  // namespace zelt
