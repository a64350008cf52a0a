// tests/apps/nfce/controlador_test.cpp
// The controller in-process, with a scripted prompter and fakes for the window, the settings,
// the certificate and the issue/cancel runs: what each command line logs, does to the window and
// leaves in Retorno.ini; the certificate expiry check; the store opened at creation and upgraded
// after the run; the numbering's data folder.
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/controlador.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/ini_file.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "support/arquivos_temporarios.hpp"
#include "apoio_nfce.hpp"

using zelt::teste::ConectividadeFalsa;
using zelt::teste::JanelaFalsa;

namespace zelt::nfce {
namespace {

class ConfiguracaoFalsa : public IConfiguracaoNFCe {
 public:
  std::string Serie, Alerta = "10", Gorvel, Quesno, Ultima = "0";
  bool EmHomologacao = false;
  std::string NumSerie() const override { return Serie; }
  std::string AlertaVencimento() const override { return Alerta; }
  std::string PathGorvel() const override { return Gorvel; }
  std::string PathQuesno() const override { return Quesno; }
  bool Homologacao() const override { return EmHomologacao; }
  std::string UltimaNFCeEmitida() const override { return Ultima; }
  void DefinirUltimaNFCeEmitida(const std::string& n) override { Ultima = n; }
  std::optional<TDateTime> HoraDaLoja;  // else the machine's
  TDateTime AgoraNaLoja(const TRelogio& r) const override { return HoraDaLoja ? *HoraDaLoja : r.Agora(); }
  std::filesystem::path Xml;  // the save folder; empty: none
  std::filesystem::path PastaDosXml() const override { return Xml; }
};

class CertificadoFalso : public ICertificadoDigital {
 public:
  TDateTime Vencimento;
  std::string Falha;
  int Consultas = 0;
  std::function<void()> AoConsultar;
  TDateTime DataVencimento() override {
    ++Consultas;
    if (AoConsultar) AoConsultar();
    if (!Falha.empty()) throw EZeltDFeException(Falha);
    return Vencimento;
  }
};


class ExecucoesFalsas : public IExecucoesNFCe {
 public:
  std::vector<std::string> Chamadas;
  std::function<bool()> Coleta = [] { return true; };
  std::function<bool()> Cancela = [] { return true; };
  bool fColetaDadosNFCe(const std::string& s, const std::string& b) override {
    Chamadas.push_back("Coleta " + s + " " + b);
    return Coleta();
  }
  bool fCancelaUltimaNFCe(const std::string& x, const std::string& j) override {
    Chamadas.push_back("Cancela " + x + " " + j);
    return Cancela();
  }
};

// 2024-05-06 10:00 on the shop's clock.
const TDateTime kAgora = TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0);

// One controller with its fakes, in a folder of its own.
struct AmbienteNFCe {
  AmbienteNFCe() {
    FJanela.AoFechar = [this] { FControlador.FormClose(); };
    FControlador.DefinirExecucoes(&FExecucoes);
  }

  std::vector<std::string> Log() const { return teste::LinhasDoLog(FPasta / kArquivoLog); }
  std::string Retorno() const { return teste::LerArquivo(FPasta / kArquivoRetorno); }
  static std::string RetornoEsperado(bool resultado, const std::string& msg,
                                     const std::string& chave = "") {
    return TextoRetorno({resultado, msg, chave});
  }
  void EscreverDbConfig(const std::filesystem::path& base) {
    teste::GravarArquivo(FPasta / kArquivoDbConfig, base.string() + "\r\n");
  }

  teste::PastaDescartavel FPasta{"zelt_controlador"};
  TDialogosRoteiro FDialogos;
  JanelaFalsa FJanela;
  ConfiguracaoFalsa FConfiguracao;
  CertificadoFalso FCertificado;
  ConectividadeFalsa FConectividade;
  TRelogioFixo FRelogio{kAgora};
  ExecucoesFalsas FExecucoes;
  TControladorNFCe FControlador{
      {FDialogos, FJanela, FConfiguracao, FCertificado, FConectividade, FRelogio, *FPasta}};
};

class Controlador : public ::testing::Test, public AmbienteNFCe {};

const std::string kEstrelas(56, '*');
const char* const kTitulo = "Titulo Emissor NFC-e - revisão 21";

struct CasoLinha {
  const char* nome;
  std::vector<std::string> parametros;
  std::vector<std::string> log;
  std::vector<std::string> janela;
  std::vector<std::string> execucoes;
  bool cancelaOk;
  const char* retorno;  // Mensagem after the run (Resultado false in every row); nullptr: no file yet
};

const CasoLinha kLinhas[] = {
    {"E: emissão e fim", {"E", "1", "VENDA8.dbf"},
     {kEstrelas, "Aplicativo iniciado em modo API", "Emissão NFCe", "Sistema finalizado"},
     {kTitulo, "Minimizar", "Fechar", "Encerrar", "OcultarAbas"}, {"Coleta 1 VENDA8.dbf"}, true,
     "emitida"},
    {"e minúsculo é E", {"e", "2", "venda8"},
     {kEstrelas, "Aplicativo iniciado em modo API", "Emissão NFCe", "Sistema finalizado"},
     {kTitulo, "Minimizar", "Fechar", "Encerrar", "OcultarAbas"}, {"Coleta 2 venda8"}, true,
     "emitida"},
    {"E sem sistema: a execução recebe o vazio", {"E"},
     {kEstrelas, "Aplicativo iniciado normalmente", "Emissão NFCe", "Sistema finalizado"},
     {kTitulo, "Minimizar", "Fechar", "Encerrar", "OcultarAbas"}, {"Coleta  "}, true, "emitida"},
    {"C que falha", {"C"},
     {kEstrelas, "Aplicativo iniciado normalmente", "Cancelamento NFCe Modo API",
      "Erro na tentativa de cancelamento da NFCe!", "Sistema finalizado"},
     {kTitulo, "Minimizar", "Fechar", "Encerrar", "OcultarAbas"},
     {"Cancela Ultimavenda.ini Cancelamento da NFCe por erro na emissão"}, false,
     "Erro na tentativa de cancelamento da NFCe!"},
    {"C que dá certo", {"c"},
     {kEstrelas, "Aplicativo iniciado normalmente", "Cancelamento NFCe Modo API", "Sistema finalizado"},
     {kTitulo, "Minimizar", "Fechar", "Encerrar", "OcultarAbas"},
     {"Cancela Ultimavenda.ini Cancelamento da NFCe por erro na emissão"}, true, "cancelada"},
    {"U: só configurações", {"U"}, {kEstrelas, "Aplicativo iniciado normalmente"},
     {kTitulo, "Desabilitar", "OcultarAbas"}, {}, true, nullptr},
    {"sem parâmetros", {}, {kEstrelas, "Aplicativo iniciado normalmente"}, {kTitulo, "OcultarAbas"},
     {}, true, nullptr},
    {"\" E\" é inválido", {" E"},
     {kEstrelas, "Aplicativo iniciado normalmente", "Sistema finalizado"},
     {kTitulo, "Fechar", "Encerrar", "OcultarAbas"}, {}, true, "Parâmetro inválido!"},
    {"X com sistema", {"X", "1"},
     {kEstrelas, "Aplicativo iniciado em modo API", "Sistema finalizado"},
     {kTitulo, "Fechar", "Encerrar", "OcultarAbas"}, {}, true, "Parâmetro inválido!"},
};

TEST(ControladorLinhaDeComando, CadaModo) {
  for (const CasoLinha& c : kLinhas) {
    SCOPED_TRACE(c.nome);
    AmbienteNFCe t;
    t.FExecucoes.Coleta = [&] {
      t.FControlador.vRetornoNFCe = {false, "emitida", ""};
      return true;
    };
    t.FExecucoes.Cancela = [&] {
      // a failure without a reason of its own gets the command line's
      t.FControlador.vRetornoNFCe = {false, c.cancelaOk ? "cancelada" : "", ""};
      return c.cancelaOk;
    };
    teste::GravarArquivo(t.FPasta / kArquivoRetorno, "antigo");  // from an earlier run
    t.FControlador.Executar([&] { t.FControlador.FormShow(c.parametros); });
    EXPECT_EQ(t.Log(), c.log);
    EXPECT_EQ(t.FJanela.Chamadas, c.janela);
    EXPECT_EQ(t.FExecucoes.Chamadas, c.execucoes);
    EXPECT_TRUE(t.FDialogos.Transcricao().empty());
    EXPECT_EQ(t.FControlador.vVersao, "07102025");
    if (c.retorno != nullptr) {
      EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, c.retorno));
    } else {
      // the stale file went at the start; the new one comes when the user closes the window
      EXPECT_FALSE(std::filesystem::exists(t.FPasta / kArquivoRetorno));
      t.FControlador.FormClose();
      EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, ""));
    }
  }
}

// The runs of one program folder take turns: an "E", "C" or "U" run holds the folder from its
// start until its Retorno.ini is written, and removes the previous answer only once it holds
// it. A run that finds the folder held past its wait does nothing and answers false, saying
// so, at once when the holder is rebuilding the till's records (how far it is said too); the
// window's own mode (no operation) neither waits nor holds it.
TEST(ControladorPasta, UmaExecucaoDeCadaVez) {
  struct Caso {
    std::vector<std::string> parametros;
    bool espera;  // takes the folder
  };
  const Caso casos[] = {{{"E", "1", "VENDA8.dbf"}, true}, {{"C"}, true}, {{"U"}, true}, {{}, false}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.parametros.empty() ? std::string("janela") : k.parametros[0]);
    AmbienteNFCe t;
    TControladorNFCe c({t.FDialogos, t.FJanela, t.FConfiguracao, t.FCertificado, t.FConectividade,
                        t.FRelogio, *t.FPasta, std::chrono::milliseconds(300)});
    c.DefinirExecucoes(&t.FExecucoes);
    t.FJanela.AoFechar = [&] { c.FormClose(); };
    const std::string outraResposta = TextoRetorno({true, "Operação efetuada com sucesso!", "3526"});

    // Another run holds the folder all the while.
    {
      TTravaDaPasta outra;
      ASSERT_TRUE(outra.Obter(*t.FPasta, std::chrono::milliseconds(0)));
      teste::GravarArquivo(t.FPasta / kArquivoRetorno, outraResposta);
      c.Executar([&] { c.FormShow(k.parametros); });
      if (!k.espera) {
        EXPECT_FALSE(std::filesystem::exists(t.FPasta / kArquivoRetorno));
        continue;
      }
      const std::string mensagem = "Outra execução do NFCe está em andamento na pasta " +
                                   (*t.FPasta).string() +
                                   "; a operação não foi realizada. Tente novamente.";
      EXPECT_TRUE(t.FExecucoes.Chamadas.empty());
      EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, mensagem));
      EXPECT_EQ(t.Log(), (std::vector<std::string>{mensagem, "Sistema finalizado"}));
    }
    // Another run holds it while it rebuilds the till's records (minutes, once): no wait, and
    // the answer says how far that run is.
    if (k.espera) {
      AmbienteNFCe r;
      TControladorNFCe e({r.FDialogos, r.FJanela, r.FConfiguracao, r.FCertificado, r.FConectividade,
                          r.FRelogio, *r.FPasta, std::chrono::milliseconds(300)});
      e.DefinirExecucoes(&r.FExecucoes);
      r.FJanela.AoFechar = [&] { e.FormClose(); };
      TTravaDaPasta pasta, registro;
      ASSERT_TRUE(pasta.Obter(*r.FPasta, std::chrono::milliseconds(0)));
      ASSERT_TRUE(registro.Obter(*r.FPasta, std::chrono::milliseconds(0), kArquivoTravaDoRegistro));
      teste::GravarArquivo(r.FPasta / kArquivoProgressoDoRegistro, "Registro das vendas: 40000 de 300000\n");
      e.Executar([&] { e.FormShow(k.parametros); });
      EXPECT_TRUE(r.FExecucoes.Chamadas.empty());
      EXPECT_EQ(r.Retorno(), AmbienteNFCe::RetornoEsperado(
                                 false, "Outra execução do NFCe está em andamento na pasta " +
                                            (*r.FPasta).string() +
                                            " (Registro das vendas: 40000 de 300000); a operação "
                                            "não foi realizada. Tente novamente."));
    }

    // The folder free: taken from the start, the earlier answer gone, let go once the run's
    // answer is written.
    AmbienteNFCe livre;
    TControladorNFCe d({livre.FDialogos, livre.FJanela, livre.FConfiguracao, livre.FCertificado,
                        livre.FConectividade, livre.FRelogio, *livre.FPasta,
                        std::chrono::milliseconds(300)});
    d.DefinirExecucoes(&livre.FExecucoes);
    livre.FJanela.AoFechar = [&] { d.FormClose(); };
    teste::GravarArquivo(livre.FPasta / kArquivoRetorno, outraResposta);
    std::vector<bool> durante;  // the answer there, the folder held
    const auto olhar = [&] {
      TTravaDaPasta outra;
      durante = {std::filesystem::exists(livre.FPasta / kArquivoRetorno),
                 !outra.Obter(*livre.FPasta, std::chrono::milliseconds(0))};
      return true;
    };
    livre.FExecucoes.Coleta = olhar;
    livre.FExecucoes.Cancela = olhar;
    d.Executar([&] { d.FormShow(k.parametros); });
    if (k.parametros[0] == "U") {
      olhar();
      d.FormClose();  // the user closes the settings window
    }
    EXPECT_EQ(durante, (std::vector<bool>{false, true}));
    TTravaDaPasta depois;
    EXPECT_TRUE(depois.Obter(*livre.FPasta, std::chrono::milliseconds(0)));
  }
}

// The holder of the folder sees a run waiting for it, for as long as it waits, so that work
// which may wait (the save folder's settlement after a sale) lets the sale go first; a run
// that only tries once, or nobody, is not seen.
TEST(ControladorPasta, QuemEsperaPelaPastaEVisto) {
  teste::PastaDescartavel pasta("zelt_trava");
  TTravaDaPasta dono;
  EXPECT_FALSE(dono.OutraExecucaoEspera());  // holds nothing
  ASSERT_TRUE(dono.Obter(*pasta, std::chrono::milliseconds(0)));
  EXPECT_FALSE(dono.OutraExecucaoEspera());
  {
    TTravaDaPasta tentou;
    EXPECT_FALSE(tentou.Obter(*pasta, std::chrono::milliseconds(0)));
  }
  EXPECT_FALSE(dono.OutraExecucaoEspera());
  std::atomic<bool> obteve{false};
  std::thread espera([&] {
    TTravaDaPasta outra;
    obteve = outra.Obter(*pasta, std::chrono::minutes(2));
  });
  while (!dono.OutraExecucaoEspera()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  dono.Liberar();
  espera.join();
  EXPECT_TRUE(obteve);
  ASSERT_TRUE(dono.Obter(*pasta, std::chrono::milliseconds(0)));
  EXPECT_FALSE(dono.OutraExecucaoEspera());  // the one that waited is gone
}

// Runs waiting for the folder look at the records' lock to tell whether a rebuild is under way:
// a look in flight at the same instant is no rebuild (each waiting run once told its sale that
// another run was rebuilding when none was), and a pass about to begin waits the look out.
TEST(ControladorPasta, OlharOutraExecucaoNaoEhRefacao) {
  teste::PastaDescartavel pasta("zelt_trava");
  // Another run's look, caught while it holds the file.
  const int fd = AbrirArquivoRegular(*pasta / kArquivoTravaDoRegistro, O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(RegistroEmAndamento(*pasta), "");
  std::thread fim([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
  });
  TTravaDaPasta passagem;
  EXPECT_TRUE(passagem.Obter(*pasta, std::chrono::milliseconds(500), kArquivoTravaDoRegistro));
  fim.join();
  // A pass under way is one.
  teste::GravarArquivo(*pasta / kArquivoProgressoDoRegistro, "Registro das vendas: 10 de 20\n");
  EXPECT_EQ(RegistroEmAndamento(*pasta), "Registro das vendas: 10 de 20");
  passagem.Liberar();
  EXPECT_EQ(RegistroEmAndamento(*pasta), "");
}

// Whatever leaves a sales-system run ends it with its answer: an exception, a silent abort
// after a box (whose text names the cause), memory running out; an outcome the run had set
// stays. Watched, the same failure is an error box and the window waits.
// The log's lines carry the shop's time (the zone its documents are dated in), not the
// machine's.
TEST_F(Controlador, LogNaHoraDaLoja) {
  FControlador.GravarLog("na hora da máquina");
  FConfiguracao.HoraDaLoja = TDateTime::EncodeDateTime(2024, 5, 6, 7, 0, 0);  // three hours behind
  FControlador.GravarLog("na hora da loja");
  const std::string log = teste::LerArquivo(FPasta / kArquivoLog);
  EXPECT_NE(log.find("06/05/2024 10:00:00 - ["), std::string::npos) << log;
  EXPECT_NE(log.find("06/05/2024 07:00:00 - ["), std::string::npos) << log;
  EXPECT_LT(log.find("10:00:00"), log.find("07:00:00"));
}

TEST_F(Controlador, FalhaQueSaiDaExecucaoEncerraComRetorno) {
  struct Caso {
    const char* nome;
    std::function<bool(AmbienteNFCe&)> coleta;
    std::string mensagem;
  };
  const Caso casos[] = {
      {"exceção", [](AmbienteNFCe&) -> bool { throw EConvertError("'abc' não é um valor inteiro válido"); },
       "'abc' não é um valor inteiro válido"},
      {"aborto depois de uma caixa",
       [](AmbienteNFCe& t) -> bool {
         t.FControlador.Dialogos().Erro("issue.forpag-mismatch", "Número do pedido não coincide\r\ncom a base forpag!");
         throw EAbortSilencioso();
       },
       "Número do pedido não coincide | com a base forpag!"},
      {"memória", [](AmbienteNFCe&) -> bool { throw std::bad_alloc(); },
       "Memória insuficiente para concluir a operação."},
      {"resultado já definido",
       [](AmbienteNFCe& t) -> bool {
         t.FControlador.vRetornoNFCe.Mesagem = "Motivo:  [Rejeição: Falha no Schema XML]";
         throw EZeltException("falha depois");
       },
       "Motivo:  [Rejeição: Falha no Schema XML]"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    AmbienteNFCe t;
    t.FExecucoes.Coleta = [&] { return k.coleta(t); };
    t.FControlador.Executar([&] { t.FControlador.FormShow({"E", "1", "VENDA8.DBF"}); });
    EXPECT_EQ(t.FJanela.Chamadas, (std::vector<std::string>{kTitulo, "Minimizar", "Fechar", "Encerrar"}));
    EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, k.mensagem));
    EXPECT_EQ(t.Log().back(), "Sistema finalizado");
    EXPECT_TRUE(t.FDialogos.Falhas().empty());
  }

  // watched: the error box, and the window left for the user to close
  FExecucoes.Coleta = [] () -> bool { throw EConvertError("'' não é um número inteiro válido"); };
  FDialogos.Acrescentar("app.unhandled", "OK");
  FControlador.Executar([&] { FExecucoes.Coleta(); });
  EXPECT_EQ(FDialogos.Transcricao().at(0).Texto, "'' não é um número inteiro válido");
  EXPECT_FALSE(std::filesystem::exists(FPasta / kArquivoRetorno));
  EXPECT_TRUE(FDialogos.Falhas().empty());
}

// Before anything is sent, an "E" or "C" run proves it can answer in the program folder. When
// it cannot (here Retorno.ini or Ultimavenda.ini is a folder that no rename can replace, which
// stops root too), the operation never runs: no sale collected, nothing cancelled; the reason
// goes to the log, the answer says it where it can be written, and the exit status is not 0.
// When it can, the files it tried stay as they were.
TEST(ControladorCanalDeResposta, ProvadoAntesDaOperacao) {
  struct Caso {
    const char* nome;
    const char* pasta;  // the file made a folder; nullptr: none
    std::vector<std::string> parametros;
    bool retornoGravado;
  };
  const Caso casos[] = {
      {"Retorno.ini que não sai", kArquivoRetorno, {"E", "1", "VENDA8.DBF"}, false},
      {"Ultimavenda.ini que não se grava", "Ultimavenda.ini", {"E", "1", "VENDA8.DBF"}, true},
      {"cancelamento", "Ultimavenda.ini", {"C"}, true},
      {"pasta em ordem", nullptr, {"E", "1", "VENDA8.DBF"}, true},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    AmbienteNFCe t;
    teste::GravarArquivo(t.FPasta / "Ultimavenda.ini", "[NFCe]\r\nNomeArqXml=anterior-nfe.xml\r\n");
    if (k.pasta != nullptr) {
      std::filesystem::remove(t.FPasta / k.pasta);
      std::filesystem::create_directories(t.FPasta / k.pasta / "ocupada");
    }
    t.FControlador.DefinirModo(k.parametros);
    t.FControlador.Executar([&] { t.FControlador.FormShow(k.parametros); });
    if (k.pasta == nullptr) {
      EXPECT_EQ(t.FControlador.CanalDeRespostaRecusado(), "");
      EXPECT_EQ(t.FExecucoes.Chamadas.size(), 1u);
      EXPECT_EQ(teste::LerArquivo(t.FPasta / "Ultimavenda.ini"),
                "[NFCe]\r\nNomeArqXml=anterior-nfe.xml\r\n");
      EXPECT_EQ(t.FControlador.CodigoDeSaida(), 0);
      continue;
    }
    const std::string motivo = t.FControlador.CanalDeRespostaRecusado();
    EXPECT_NE(motivo.find("não permite gravar as respostas da operação"), std::string::npos) << motivo;
    EXPECT_NE(motivo.find(k.pasta), std::string::npos) << motivo;
    EXPECT_NE(motivo.find("Nada foi enviado à SEFAZ"), std::string::npos) << motivo;
    EXPECT_TRUE(t.FExecucoes.Chamadas.empty());
    EXPECT_NE(t.FControlador.CodigoDeSaida(), 0);
    const auto log = t.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), motivo), log.end());
    if (k.retornoGravado) {
      EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, motivo));
    }
    // no temporary file left behind in the folder
    for (const auto& e : std::filesystem::directory_iterator(*t.FPasta))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

// ---- certificate ----

struct CasoCertificado {
  const char* nome;
  TDateTime vencimento;
  const char* alerta;
  const char* caixa;  // id of the box, "" for none
  const char* texto;
  bool interrompe;
};

const CasoCertificado kCertificados[] = {
    {"vencido há 3 dias", TDateTime::EncodeDateTime(2024, 5, 2, 12, 0, 0), "10", "cert.expired",
     "O certificado digital está vencido há 3 dia(s)!", true},
    {"vencido hoje cedo: ainda é hoje", TDateTime::EncodeDateTime(2024, 5, 6, 8, 0, 0), "10",
     "cert.expires-today", "O certificado digital vence HOJE! Operação não realizada!", true},
    {"venceu ontem à noite: conta como hoje", TDateTime::EncodeDateTime(2024, 5, 5, 18, 0, 0), "10",
     "cert.expires-today", "O certificado digital vence HOJE! Operação não realizada!", true},
    {"vence em 5 dias", TDateTime::EncodeDateTime(2024, 5, 11, 9, 0, 0), "10", "cert.expiring",
     "Atenção: faltam apenas 5 dia(s) para o vencimento do certificado digital.", false},
    {"vence em 5 dias, alerta 5", TDateTime::EncodeDateTime(2024, 5, 11, 9, 0, 0), "5",
     "cert.expiring", "Atenção: faltam apenas 5 dia(s) para o vencimento do certificado digital.", false},
    {"vence em 30 dias", TDateTime::EncodeDateTime(2024, 6, 5, 9, 0, 0), "10", "", "", false},
    {"alerta que não é número vale 0", TDateTime::EncodeDateTime(2024, 5, 11, 9, 0, 0), "dez", "", "", false},
    {"alerta 0 e vence hoje", TDateTime::EncodeDateTime(2024, 5, 6, 23, 0, 0), "abc",
     "cert.expires-today", "O certificado digital vence HOJE! Operação não realizada!", true},
};

// Watched ("U": the settings window), a box that stops the run waits for the user and the
// window stays open; in the sales system's run ("C", checked at its start) nothing waits: the
// box is logged and answered, and the run ends with its answer at once.
TEST(ControladorCertificado, VencimentoContraOsDiasDeAlerta) {
  for (const CasoCertificado& c : kCertificados) {
    for (const bool api : {true, false}) {
      SCOPED_TRACE(std::string(c.nome) + (api ? " (C)" : " (U)"));
      AmbienteNFCe t;
      t.FConfiguracao.Serie = "1234ABCD";
      t.FConfiguracao.Alerta = c.alerta;
      t.FCertificado.Vencimento = c.vencimento;
      if (*c.caixa != '\0' && !api) t.FDialogos.Acrescentar(c.caixa, "OK");
      t.FControlador.Executar([&] {
        t.FControlador.FormShow(api ? std::vector<std::string>{"C"}
                                    : std::vector<std::string>{"U"});
      });
      EXPECT_TRUE(t.FDialogos.Falhas().empty()) << t.FDialogos.Falhas().front();
      if (*c.caixa != '\0') {
        ASSERT_EQ(t.FDialogos.Transcricao().size(), 1u);
        EXPECT_EQ(t.FDialogos.Transcricao()[0].Id, c.caixa);
        EXPECT_EQ(t.FDialogos.Transcricao()[0].Texto, c.texto);
      } else {
        EXPECT_TRUE(t.FDialogos.Transcricao().empty());
      }
      const std::string caixa = std::string("Mensagem (") + c.caixa + ", respondida OK sem espera): " + c.texto;
      if (c.interrompe && api) {
        EXPECT_EQ(t.FJanela.Chamadas, (std::vector<std::string>{kTitulo, "Fechar", "Encerrar"}));
        EXPECT_TRUE(t.FExecucoes.Chamadas.empty());
        EXPECT_EQ(t.Log(), (std::vector<std::string>{"Certificado digital vencido!", caixa,
                                                     std::string("Execução interrompida: ") + c.texto,
                                                     "Sistema finalizado"}));
        EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, "Certificado digital vencido!"));
      } else if (c.interrompe) {
        // nothing else of the first showing runs; the window waits to be closed
        EXPECT_EQ(t.FJanela.Chamadas, std::vector<std::string>{kTitulo});
        EXPECT_EQ(t.Log(), std::vector<std::string>{"Certificado digital vencido!"});
        t.FJanela.Fechar();
        EXPECT_EQ(t.Retorno(), AmbienteNFCe::RetornoEsperado(false, "Certificado digital vencido!"));
      } else {
        EXPECT_EQ(t.FExecucoes.Chamadas,
                  api ? std::vector<std::string>{"Cancela Ultimavenda.ini Cancelamento da NFCe por "
                                                 "erro na emissão"}
                      : std::vector<std::string>{});
        const auto log = t.Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), caixa), api && *c.caixa != '\0' ? 1 : 0);
      }
    }
  }
}

TEST_F(Controlador, SemNumeroDeSerieNaoHaVerificacao) {
  FConfiguracao.Serie = "   ";
  FCertificado.Falha = "não deveria ser lido";
  FControlador.FormShow({"X"});
  EXPECT_EQ(FCertificado.Consultas, 0);
}

// The previous sale's answer is gone before the certificate is even looked at: while the run
// works, the sales system finds no Retorno.ini, never the earlier "true".
TEST_F(Controlador, CertificadoQueNaoCarregaEncerraARodada) {
  FConfiguracao.Serie = "1234";
  FCertificado.Falha = "Certificado Série: \"1234\", não encontrado!";
  teste::GravarArquivo(FPasta / kArquivoRetorno, "[Retorno]\r\nResultado=true\r\n");
  bool retornoAnterior = true;
  FCertificado.AoConsultar = [&] { retornoAnterior = std::filesystem::exists(FPasta / kArquivoRetorno); };
  FControlador.Executar([&] { FControlador.FormShow({"C"}); });
  EXPECT_FALSE(retornoAnterior);
  EXPECT_TRUE(FExecucoes.Chamadas.empty());
  EXPECT_EQ(Retorno(), RetornoEsperado(false, "Falha ao carregar o certificado digital: " +
                                                  FCertificado.Falha));
  // answered without waiting, and noted
  EXPECT_EQ(FDialogos.Ids(), std::vector<std::string>{"cert.load-failed"});
}

// A sale run reads the certificate only when it reaches its sale (the real collection asks for
// it before anything is consulted or numbered): a run that stops before never reads it; one
// that reaches its sale stops on a certificate that does not load, with the same answer.
TEST_F(Controlador, EmissaoLeOCertificadoSoAoChegarAVenda) {
  FConfiguracao.Serie = "1234";
  FCertificado.Falha = "Certificado Série: \"1234\", não encontrado!";
  FExecucoes.Coleta = [] { return false; };  // no sale in the table
  FControlador.Executar([&] { FControlador.FormShow({"E", "1", "V.dbf"}); });
  EXPECT_EQ(FCertificado.Consultas, 0);
  EXPECT_TRUE(FDialogos.Ids().empty());

  AmbienteNFCe t;
  t.FConfiguracao.Serie = "1234";
  t.FCertificado.Falha = FCertificado.Falha;
  t.FExecucoes.Coleta = [&t] {
    t.FControlador.ExigirCertificado();
    t.FControlador.ExigirCertificado();  // once a run
    return true;
  };
  t.FControlador.Executar([&] { t.FControlador.FormShow({"E", "1", "V.dbf"}); });
  EXPECT_EQ(t.FExecucoes.Chamadas, std::vector<std::string>{"Coleta 1 V.dbf"});
  EXPECT_EQ(t.Retorno(), RetornoEsperado(false, "Falha ao carregar o certificado digital: " +
                                                    t.FCertificado.Falha));
  EXPECT_EQ(t.FDialogos.Ids(), std::vector<std::string>{"cert.load-failed"});
  EXPECT_EQ(t.FCertificado.Consultas, 1);
}

// ---- store ----

TEST_F(Controlador, BaseAbertaNaCriacaoEAtualizadaDepoisDoRetorno) {
  const auto base = FPasta / "Base.sqlite";
  teste::CriarBase(base, teste::ScriptLegado());
  EscreverDbConfig(base);
  FConfiguracao.EmHomologacao = true;
  FControlador.FormCreate();
  ASSERT_TRUE(FControlador.ConexaoAberta());
  EXPECT_EQ(FControlador.vPathBD, base.string());
  EXPECT_EQ(FControlador.FDConnection1()->ModoJournal(), "wal");
  EXPECT_EQ(FJanela.Chamadas, std::vector<std::string>{"BotoesTeste"});

  std::string colunasAoFechar;
  FJanela.AoFechar = [&] {
    FControlador.FormClose();
    colunasAoFechar = teste::Sqlite(base, "SELECT COUNT(*) FROM pragma_table_info('forpag') WHERE name = 'ID_NF'");
  };
  FControlador.FormShow({"E", "1", "VENDA8.dbf"});
  EXPECT_EQ(colunasAoFechar, "0");  // Retorno.ini was written before the upgrade
  EXPECT_EQ(teste::Sqlite(base, "SELECT COUNT(*) FROM pragma_table_info('forpag') WHERE name = 'ID_NF'"), "1");
}

TEST_F(Controlador, BaseQueNaoAbreMostraACaixaESegueSemBase) {
  EscreverDbConfig(FPasta / "nao-existe.sqlite");
  FDialogos.Acrescentar("app.db-open-failed", "OK");
  FControlador.FormCreate();
  EXPECT_FALSE(FControlador.ConexaoAberta());
  ASSERT_EQ(FDialogos.Transcricao().size(), 1u);
  EXPECT_EQ(FDialogos.Transcricao()[0].Texto.rfind(
                "Falha na conexão com o banco de dados NFCe.sqlite! Verifique as configurações.\r\n\r\n", 0),
            0u);
  EXPECT_GT(FDialogos.Transcricao()[0].Texto.size(), 90u);  // SQLite's reason follows
  FControlador.FormShow({"E", "1", "VENDA8.dbf"});  // runs on without a store
  EXPECT_EQ(FJanela.Chamadas.back(), "OcultarAbas");
}

// A store file without the table of notes (emptied, or another program's database put in its
// place) is refused at the opening with what to do, never taken for the store: no sale runs
// half-way over it.
TEST_F(Controlador, BaseSemATabelaDeNotasRecusada) {
  const auto base = FPasta / "vazia.sqlite";
  teste::Sqlite(base, "CREATE TABLE outra (x)");
  EscreverDbConfig(base);
  FDialogos.Acrescentar("app.db-open-failed", "OK");
  FControlador.FormCreate();
  EXPECT_FALSE(FControlador.ConexaoAberta());
  ASSERT_EQ(FDialogos.Transcricao().size(), 1u);
  const std::string& texto = FDialogos.Transcricao()[0].Texto;
  EXPECT_NE(texto.find("não tem a tabela de notas (nota)"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Restaure a cópia de segurança"), std::string::npos) << texto;
  EXPECT_EQ(teste::Sqlite(base, "SELECT count(*) FROM sqlite_master WHERE name = 'nota'"), "0");
}

TEST_F(Controlador, LoadConfig) {
  const auto arquivo = FPasta / kArquivoDbConfig;
  const std::string antes = FControlador.vPathBD;
  EXPECT_EQ(antes, (*FPasta / "Base" / "NFCe.sqlite").string());
  EXPECT_FALSE(FControlador.LoadConfig(arquivo, ""));  // no file
  teste::GravarArquivo(arquivo, "");
  EXPECT_FALSE(FControlador.LoadConfig(arquivo, ""));  // no line
  EXPECT_EQ(FControlador.vPathBD, antes);
  teste::GravarArquivo(arquivo, "C:\\NFCe\\Base\\NFCe.sqlite\r\n");
  EXPECT_TRUE(FControlador.LoadConfig(arquivo, ""));
  EXPECT_EQ(FControlador.vPathBD, PastaDoPrograma() + "NFCe/Base/NFCe.sqlite");
  EXPECT_TRUE(FControlador.LoadConfig(arquivo, "/srv/outra.sqlite"));  // the argument wins
  EXPECT_EQ(FControlador.vPathBD, "/srv/outra.sqlite");
  FControlador.FormCreate();  // the mapped path holds no store: the box
  EXPECT_EQ(FDialogos.Ids(), std::vector<std::string>{"app.db-open-failed"});
}

// ---- numbering ----

TEST_F(Controlador, NumeracaoNaPastaDoSistema) {
  std::filesystem::create_directories(FPasta / "gorvel");
  std::filesystem::create_directories(FPasta / "quesno");
  FConfiguracao.Gorvel = (FPasta / "gorvel").string();
  FConfiguracao.Quesno = (FPasta / "quesno").string();
  FControlador.FormShow({"U", "1"});
  EXPECT_EQ(FControlador.vPathDados, FConfiguracao.Gorvel + "/");
  EXPECT_EQ(teste::LerArquivo(FPasta / "gorvel" / kArquivoNumeracao), "[NFCe]\r\nNumero=0\r\n");
  EXPECT_EQ(FControlador.fControleNumNFCe("", true), 1);
  EXPECT_EQ(FConfiguracao.Ultima, "0");

  // started without a sales system: the settings' folders, Quesno's when both are set
  AmbienteNFCe t;
  t.FConfiguracao.Gorvel = FConfiguracao.Gorvel;
  t.FConfiguracao.Quesno = FConfiguracao.Quesno;
  t.FControlador.FormShow({});
  EXPECT_TRUE(t.FControlador.vModoAplicativo);
  EXPECT_EQ(t.FControlador.vPathDados, FConfiguracao.Quesno + "/");
  EXPECT_TRUE(std::filesystem::exists(FPasta / "quesno" / kArquivoNumeracao));
}

TEST_F(Controlador, PastaDeDadosVaziaNaoNumeraEPastaAusenteInterrompe) {
  FControlador.FormShow({"U", "1"});  // Gorvel's folder not set
  EXPECT_EQ(FControlador.vPathDados, "");
  EXPECT_EQ(FControlador.fControleNumNFCe("", true), 0);

  AmbienteNFCe t;
  t.FConfiguracao.Quesno = (t.FPasta / "nao-existe").string();
  t.FDialogos.Acrescentar("num.folder-missing", "OK");
  t.FControlador.Executar([&] { t.FControlador.FormShow({"E", "2", "VENDA8.dbf"}); });
  EXPECT_EQ(t.FDialogos.Transcricao().at(0).Texto,
            "O caminho definido para Path Alias gorvel ou Path Alias quesno não existe! Redefina "
            "as configurações.");
  EXPECT_TRUE(t.FExecucoes.Chamadas.empty());  // the first showing stopped before the run
  EXPECT_TRUE(t.FDialogos.Falhas().empty());
}

TEST_F(Controlador, UltimaNFCeDigitadaQueNaoEhNumeroEhRecusada) {
  std::filesystem::create_directories(FPasta / "gorvel");
  FConfiguracao.Gorvel = (FPasta / "gorvel").string();
  FControlador.FormShow({"U", "1"});
  FControlador.AoSairUltimaNFCeEmitida("150");
  EXPECT_EQ(FControlador.fControleNumNFCe("", true), 151);

  FConfiguracao.Ultima = "abc";
  FDialogos.Acrescentar("app.unhandled", "OK");
  FControlador.Executar([&] { FControlador.AoSairUltimaNFCeEmitida("abc"); });
  EXPECT_EQ(FDialogos.Transcricao().at(0).Texto,
            "Número de NFC-e inválido: \"abc\". Informe somente algarismos, até 999999999.");
  EXPECT_EQ(FConfiguracao.Ultima, "151");  // the field shows the stored number again
  EXPECT_EQ(FControlador.fControleNumNFCe("", true), 152);
}

// A number a killed run reserved, whose reservation the store no longer holds (put back from a
// copy taken before it): the till's record beside its documents proves it its own while the
// numbering file's mark and proof name it and no document of it was saved, and it becomes a
// number to void; one whose document was saved, one the file's proof no longer names, stays as
// it is (never voided without proof). A put-back store that holds the number only as given back
// does not hide it.
// The window opened by a person says, in one box, that note 7 waits for the shop's answer.
void AbrirJanelaComANota7Aguardando(TDialogosRoteiro& dialogos, TControladorNFCe& controlador) {
  dialogos.Acrescentar("app.held-notes", "OK");
  controlador.FormShow({});
  EXPECT_TRUE(dialogos.Falhas().empty());
  ASSERT_EQ(dialogos.Ids(), std::vector<std::string>{"app.held-notes"});
  EXPECT_EQ(dialogos.Transcricao()[0].Texto,
            "A NFC-e 7 aguarda a resposta da loja: selecione-a no painel de NFC-e e use \"Emitir "
            "Offline\" (o Retorno dela diz o que conferir).");
}

// A note waiting for the shop's answer (a 539 naming a document nothing on the till knows) is
// said when a person opens the window, and only then: the sales system's runs wait for nobody.
TEST_F(Controlador, NotaAguardandoALojaDitaAoAbrirAJanela) {
  const auto base = FPasta / "Base.sqlite";
  teste::CriarBase(base);
  EscreverDbConfig(base);
  FControlador.FormCreate();
  ASSERT_TRUE(FControlador.ConexaoAberta());
  pGaranteColunasRecusa(*FControlador.FDConnection1());
  teste::Sqlite(base, "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, RETORNO, CHAVE_ACESSO, "
                      "RECUSA_CSTAT) VALUES ('7', '2026-12-16', 1, '5001', 'aguarda', '', 539)");
  FControlador.FormShow({"U"});
  EXPECT_TRUE(FDialogos.Ids().empty());
  AbrirJanelaComANota7Aguardando(FDialogos, FControlador);
}

// A contingency NFC-e the previous version held after a 539 naming a document nothing on the
// till knew (pending, its RETORNO in that version's words, no refusal code) waits for the shop's
// answer as this version's own do, from the first opening of the store: the window says so,
// and the note reads as held for the panel and the sale sent again. Nothing else changes: an
// ordinary pending note, a sent one with the same words, a refusal of content.
TEST_F(Controlador, NotaRetidaPelaVersaoAnteriorAguardaALoja) {
  const auto base = FPasta / "Base.sqlite";
  teste::CriarBase(base);
  EscreverDbConfig(base);
  const std::string chave = "35261212345678000195650010000000079123456780";
  const std::string anterior =
      "A SEFAZ recusou a NFC-e em contingência 7 [" + chave + "] da venda 5001 (539): o número 7 "
      "é da NFC-e 35261212345678000195650010000000071123456781, que este caixa não conhece (nem o "
      "banco de dados, nem a pasta dos XML, nem o registro das vendas do caixa). Confira a NFC-e "
      "na SEFAZ (valor, data, itens) antes de decidir. A NFC-e em contingência continua "
      "pendente; nada foi emitido.";
  struct Caso {
    const char* numnf;
    const char* offline;
    std::string retorno;
    const char* recusa;  // RECUSA_CSTAT as written, "NULL" for none
    const char* depois;  // RECUSA_CSTAT once the store was opened
  };
  const Caso casos[] = {
      {"7", "1", anterior, "NULL", "539"},
      {"8", "1", "NFC-e em contingência, pendente de transmissão.", "NULL", ""},
      {"9", "0", anterior, "NULL", ""},
      {"10", "1", anterior, "225", "225"},
  };
  {
    TSqlConexao conexao(base);
    pGaranteColunasRecusa(conexao);
  }
  for (const Caso& c : casos)
    teste::Sqlite(base, "INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, RETORNO, "
                        "CHAVE_ACESSO, RECUSA_CSTAT) VALUES ('" + std::string(c.numnf) +
                        "', '2026-12-16', " + c.offline + ", '500" + c.numnf + "', '" + c.retorno +
                        "', '', " + c.recusa + ")");
  FControlador.FormCreate();
  ASSERT_TRUE(FControlador.ConexaoAberta());
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numnf);
    EXPECT_EQ(teste::Sqlite(base, "SELECT IFNULL(RECUSA_CSTAT, '') FROM nota WHERE NUMNF = '" +
                                      std::string(c.numnf) + "'"),
              c.depois);
  }
  // Said where the shop answers, once: a second opening adds nothing.
  FControlador.FecharConexao();
  FControlador.AbrirConexao();
  const std::optional<TRecusaNaTransmissao> recusa =
      fRecusaNaTransmissao(std::stoll(teste::Sqlite(base, "SELECT ID FROM nota WHERE NUMNF = '7'")),
                           *FControlador.FDConnection1());
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->Texto, anterior + " Ela aguarda a resposta da loja no painel de NFC-e: "
                                      "selecione-a e use \"Emitir Offline\" para dizer se essa "
                                      "NFC-e é desta venda ou de outra.");
  AbrirJanelaComANota7Aguardando(FDialogos, FControlador);
}

TEST_F(Controlador, ReservaQueOBancoPerdeuProvadaPeloRegistroDoCaixa) {
  std::filesystem::create_directories(FPasta / "gorvel");
  FConfiguracao.Gorvel = (FPasta / "gorvel").string();
  FConfiguracao.Xml = FPasta / "nfe";
  const auto base = FPasta / "Base.sqlite";
  teste::CriarBase(base);
  EscreverDbConfig(base);
  FControlador.FormCreate();
  ASSERT_TRUE(FControlador.ConexaoAberta());
  FControlador.FormShow({"U", "1"});
  const TSerieNFCe serie = SerieDoEmitente("12345678000195", 65, 1, 2);
  const auto reservar = [&] {
    return FControlador.ReservarNumeroNFCe(0, serie, [](int n) {
      return MontarChaveDeAcesso(35, "12345678000195", 1, kAgora, n, 1, 10000000 + n, 65);
    });
  };
  const auto estado = [&](int n) {
    return teste::Sqlite(base, "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = " + std::to_string(n));
  };
  const auto perderReserva = [&](int n, const char* sql = "DELETE FROM NFCE_LIVRO WHERE NNF = ") {
    teste::Sqlite(base, sql + std::to_string(n));
  };

  ASSERT_EQ(reservar(), 1);  // killed after the file moved: nothing saved
  perderReserva(1);
  ASSERT_EQ(reservar(), 2);
  EXPECT_EQ(estado(1), "a_inutilizar");
  EXPECT_EQ(teste::Sqlite(base, "SELECT count(*) FROM nota WHERE NUMNF = '1' AND CANCELADA = 4"), "1");

  FControlador.ReservaVaiAoDocumento(2);  // its document saved, then killed
  perderReserva(2);
  ASSERT_EQ(reservar(), 3);
  EXPECT_EQ(estado(2), "");

  perderReserva(3, "UPDATE NFCE_LIVRO SET ESTADO = 'devolvido' WHERE NNF = ");
  ASSERT_EQ(reservar(), 4);
  EXPECT_EQ(estado(3), "a_inutilizar");

  // The file's proof for this till is no longer the record's (the file written over since).
  {
    TZeltIniFile ini(FPasta / "gorvel" / kArquivoNumeracao);
    ini.WriteString(kSecaoReservas, FControlador.IdCaixa(), "00000000000000ff");
    ini.UpdateFile(false);
  }
  perderReserva(4);
  ASSERT_EQ(reservar(), 5);
  EXPECT_EQ(estado(4), "");
}

// A till with its store, its data folder and its save folder, reserving numbers of one series.
class ControladorNumeracao : public Controlador {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(FPasta / "gorvel");
    FConfiguracao.Gorvel = (FPasta / "gorvel").string();
    FConfiguracao.Xml = FPasta / "nfe";
    teste::CriarBase(Base());
    EscreverDbConfig(Base());
    FControlador.FormCreate();
    ASSERT_TRUE(FControlador.ConexaoAberta());
    FControlador.FormShow({"U", "1"});
    FId = FControlador.IdCaixa();
  }
  std::filesystem::path Base() const { return FPasta / "Base.sqlite"; }
  std::filesystem::path Numeracao() const { return FPasta / "gorvel" / kArquivoNumeracao; }
  static std::string Chave(int n, int cnf = 0) {
    return MontarChaveDeAcesso(35, "12345678000195", 1, kAgora, n, 1, 10000000 + n + cnf, 65);
  }
  int Reservar() { return FControlador.ReservarNumeroNFCe(0, FSerie, [](int n) { return Chave(n); }); }
  std::string Livro(int n, const char* coluna = "ESTADO") {
    return teste::Sqlite(Base(), std::string("SELECT ") + coluna +
                                     " FROM NFCE_LIVRO WHERE NNF = " + std::to_string(n));
  }
  // A row an interrupted run left reserved (prova "" : an earlier version's, without proof).
  void Reservado(int n, const std::string& prova) {
    teste::Sqlite(Base(), "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, "
                          "ESTADO, CAIXA, PROVA) VALUES ('12345678000195', 65, 1, 2, " +
                              std::to_string(n) + ", '" + Chave(n) + "', 'reservado', '" + FId +
                              "', " + (prova.empty() ? "NULL" : "'" + prova + "'") + ")");
  }
  void Arquivo(const std::string& texto) { GravarArquivo(Numeracao(), texto); }

  const TSerieNFCe FSerie = SerieDoEmitente("12345678000195", 65, 1, 2);
  std::string FId;
};

// A number an interrupted run left reserved is voided as this till's only on its store's proof;
// one the file never reached for this till is given back saying which; one that reached the
// file without that proof (an earlier version's row, a mark moved on since) is shown "A
// inutilizar" for the shop to confirm, never freed. The voiding itself waits while another
// till's mark or a document of the save folder holds the number.
TEST_F(ControladorNumeracao, SoAProvaDoProprioBancoInutilizaComoDesteCaixa) {
  ASSERT_EQ(Reservar(), 1);  // killed after the file moved: the store's proof is the file's
  ASSERT_EQ(Reservar(), 2);
  EXPECT_EQ(Livro(1), "a_inutilizar");
  EXPECT_NE(Livro(1, "MOTIVO").find("reservado por este caixa"), std::string::npos);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 2");

  // An earlier version reserved 3 and wrote its mark, leaving this version's proof of 2 beside.
  Reservado(3, "");
  Arquivo("[NFCe]\nNumero=3\n[Caixas]\n" + FId + "=3\n[Reservas]\n" + FId + "=" +
          Livro(2, "PROVA") + "\n");
  ASSERT_EQ(Reservar(), 4);
  EXPECT_EQ(Livro(3), "a_inutilizar");
  EXPECT_NE(Livro(3, "MOTIVO").find("a confirmar"), std::string::npos) << Livro(3, "MOTIVO");
  EXPECT_NE(Livro(3, "MOTIVO").find("versão anterior"), std::string::npos);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 4");

  // A row the file never reached; one whose mark another execution moved past; one another
  // till took (this till's mark stayed below it).
  Reservado(9, "00000000000000ab");
  Reservado(6, "00000000000000cd");
  Arquivo("[NFCe]\nNumero=7\n[Caixas]\n" + FId + "=7\nbbbb=5\n");
  ASSERT_EQ(Reservar(), 8);
  EXPECT_EQ(Livro(9), "devolvido");
  EXPECT_NE(Livro(9, "MOTIVO").find("nunca chegou"), std::string::npos) << Livro(9, "MOTIVO");
  EXPECT_EQ(Livro(6), "a_inutilizar");
  EXPECT_NE(Livro(6, "MOTIVO").find("já está em 7"), std::string::npos) << Livro(6, "MOTIVO");
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 8");
  Reservado(10, "00000000000000ab");
  Arquivo("[NFCe]\nNumero=11\n[Caixas]\n" + FId + "=8\nbbbb=11\n");
  ASSERT_EQ(Reservar(), 12);
  EXPECT_EQ(Livro(10), "devolvido");
  EXPECT_NE(Livro(10, "MOTIVO").find("ficou em 8"), std::string::npos) << Livro(10, "MOTIVO");

  // The voiding asks first. A number not proven this till's (6) is never voided from here, and
  // says what is known; the proven one (1) only while nothing else holds it.
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(6)).find("já está em 7"), std::string::npos)
      << FControlador.MotivoParaNaoInutilizar(Chave(6));
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(6)).find("Inutilização"), std::string::npos);
  EXPECT_EQ(FControlador.MotivoParaNaoInutilizar(Chave(1)), "");
  Arquivo("[NFCe]\nNumero=12\n[Caixas]\n" + FId + "=12\nbbbb=1\n[Lugares]\nbbbb=00;caixa-2;/opt/nfce\n");
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(1)).find("caixa bbbb (computador \"caixa-2\""),
            std::string::npos)
      << FControlador.MotivoParaNaoInutilizar(Chave(1));
  Arquivo("[NFCe]\nNumero=12\n[Caixas]\n" + FId + "=12\n");
  const auto xml = [&](const std::string& chave, const std::string& caixa) {
    return "<NFe><infNFe Id=\"NFe" + chave + "\"><obsCont xCampo=\"Caixa\"><xTexto>" + caixa +
           "</xTexto></obsCont></infNFe></NFe>";
  };
  // The note's own document, naming this till, does not hold it.
  std::filesystem::create_directories(FPasta / "nfe" / "202405");
  GravarArquivo(FPasta / "nfe" / (Chave(1) + "-nfe.xml"), xml(Chave(1), FId));
  EXPECT_EQ(FControlador.MotivoParaNaoInutilizar(Chave(1)), "");
  // Another document of the number, in a folder below the save folder; the same key naming
  // another till.
  GravarArquivo(FPasta / "nfe" / "202405" / (Chave(1, 5) + "-nfe.xml"), xml(Chave(1, 5), "bbbb"));
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(1)).find(Chave(1, 5)), std::string::npos);
  std::filesystem::remove(FPasta / "nfe" / "202405" / (Chave(1, 5) + "-nfe.xml"));
  GravarArquivo(FPasta / "nfe" / (Chave(1) + "-nfe.xml"), xml(Chave(1), "bbbb"));
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(1)).find("a pasta dos XML tem um documento"),
            std::string::npos);
}

// What only shared files say never makes a number this till's: a record beside the documents
// and a mark with its proof, written by something else, naming another till's printed
// contingency document (in the save folder) are ignored; without that document the number is
// shown "A inutilizar" for the shop to confirm, and the voiding waits while the document is
// there.
TEST_F(ControladorNumeracao, RegistroEMarcaForjadosNaoProvamONumero) {
  const std::string deB = Chave(3, 77);
  std::filesystem::create_directories(PastaDasVendas(FPasta / "nfe", FId));
  GravarArquivo(PastaDasVendas(FPasta / "nfe", FId) / kArquivoReservaDoCaixa,
                "3 " + ResumoDaProva("00000000000000ee") + " " + deB + " 2 aberta\n");
  Arquivo("[NFCe]\nNumero=3\n[Caixas]\n" + FId + "=3\nbbbb=2\n[Reservas]\n" + FId +
          "=00000000000000ee\n");
  const std::filesystem::path documento = FPasta / "nfe" / (deB + "-nfe.xml");
  GravarArquivo(documento, "<NFe><obsCont xCampo=\"Caixa\"><xTexto>bbbb</xTexto></obsCont></NFe>");
  ASSERT_EQ(Reservar(), 4);
  EXPECT_EQ(Livro(3), "");
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT count(*) FROM nota"), "0");
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(deB).find(documento.string()), std::string::npos);

  teste::Sqlite(Base(), "DELETE FROM NFCE_LIVRO WHERE NNF = 4");
  std::filesystem::rename(documento, FPasta / "guardado.xml");
  GravarArquivo(PastaDasVendas(FPasta / "nfe", FId) / kArquivoReservaDoCaixa,
                "3 " + ResumoDaProva("00000000000000ee") + " " + deB + " 2 aberta\n");
  Arquivo("[NFCe]\nNumero=3\n[Caixas]\n" + FId + "=3\nbbbb=2\n[Reservas]\n" + FId +
          "=00000000000000ee\n");
  ASSERT_EQ(Reservar(), 4);
  EXPECT_EQ(Livro(3), "a_inutilizar");
  EXPECT_NE(Livro(3, "MOTIVO").find("a confirmar"), std::string::npos) << Livro(3, "MOTIVO");
  EXPECT_NE(Livro(3, "MOTIVO").find("não provam"), std::string::npos);
  // Known only from shared files: never voided from here, even with no document in sight.
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(deB).find("não provam"), std::string::npos)
      << FControlador.MotivoParaNaoInutilizar(deB);
  std::filesystem::rename(FPasta / "guardado.xml", documento);
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(deB), "");
}

// This till's mark written at another place with a proof its ledger never drew: another live
// till carries the identity; the sale is refused (nothing written), naming both places and the
// way out. The same mark whose proof the ledger holds is this till moved: it goes on.
TEST_F(ControladorNumeracao, MarcaDaMesmaIdentidadeEmOutroLugar) {
  const std::string texto = "[NFCe]\r\nNumero=5\r\n\r\n[Caixas]\r\n" + FId +
                            "=5\r\n\r\n[Reservas]\r\n" + FId + "=00000000000000ab\r\n\r\n[Lugares]\r\n" +
                            FId + "=ffffffffffffffff;caixa-da-frente;/opt/nfce\r\n";
  Arquivo(texto);
  try {
    Reservar();
    ADD_FAILURE() << "reservado";
  } catch (const ECaixaDuplicado& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("computador \"caixa-da-frente\", pasta /opt/nfce"), std::string::npos) << m;
    EXPECT_NE(m.find(DescricaoDoLugar(LugarDoCaixa(*FPasta))), std::string::npos) << m;
    EXPECT_NE(m.find("CopiadoDeOutroCaixa=" + FId), std::string::npos) << m;
    EXPECT_NE(m.find("A cópia é o caixa montado por último"), std::string::npos) << m;
  }
  EXPECT_EQ(teste::LerArquivo(Numeracao()), texto);
  EXPECT_EQ(Livro(6), "");
  // The same machine, host name and folder, another running system: a disk cloned whole.
  std::string clone = LugarDoCaixa(*FPasta);
  clone.replace(clone.find('-') + 1, clone.find(';') - clone.find('-') - 1, "0000000000000000");
  ASSERT_TRUE(MesmoLugarOutroSistema(clone, LugarDoCaixa(*FPasta)));
  Arquivo("[NFCe]\nNumero=5\n[Caixas]\n" + FId + "=5\n[Reservas]\n" + FId +
          "=00000000000000ab\n[Lugares]\n" + FId + "=" + clone + "\n");
  const auto recusada = [&](const std::string& motivo) {
    try {
      Reservar();
      ADD_FAILURE() << "reservado";
    } catch (const ECaixaDuplicado& e) {
      EXPECT_NE(std::string(e.what()).find(motivo), std::string::npos) << e.what();
    }
  };
  recusada("em outra inicialização, gravou o último número dela");
  recusada("RetomarIdentidade=" + FId);
  // Another machine of the same host name, the program at the same path: named so, not as if
  // both were this one.
  std::string outra = LugarDoCaixa(*FPasta);
  outra.replace(0, outra.find('-'), "ffffffffffffffff");
  ASSERT_FALSE(MesmoLugarOutroSistema(outra, LugarDoCaixa(*FPasta)));
  Arquivo("[NFCe]\nNumero=5\n[Caixas]\n" + FId + "=5\n[Reservas]\n" + FId +
          "=00000000000000ab\n[Lugares]\n" + FId + "=" + outra + "\n");
  recusada("por outro computador com o mesmo nome e a mesma pasta deste (" +
           DescricaoDoLugar(LugarDoCaixa(*FPasta)) + ")");
  recusada("Se este computador substituiu aquele caixa");
  // Another till's place (its own line copied onto this one's): named as that till's, the way out
  // is to delete the line.
  Arquivo("[NFCe]\nNumero=5\n[Caixas]\n" + FId + "=5\nbbbb=4\n[Reservas]\n" + FId +
          "=00000000000000ab\n[Lugares]\n" + FId + "=" + outra + "\nbbbb=" + outra + "\n");
  recusada("traz o lugar do caixa bbbb");
  recusada("apague, na seção [Lugares] do arquivo de numeração, a linha " + FId + "=");
  // The shop's word that this is the same till: the marks as they stand are taken on, once.
  Arquivo("[NFCe]\nNumero=5\n[Caixas]\n" + FId + "=5\n[Reservas]\n" + FId +
          "=00000000000000ab\n[Lugares]\n" + FId + "=" + outra + "\n");
  {
    TSqlConexao loja(Base());
    TFontesDaIdentidade palavra;
    palavra.PastaPrograma = *FPasta;
    palavra.Loja = &loja;
    palavra.ArquivoDaNumeracao = Numeracao();
    palavra.RetomarIdentidade = FId;
    const TIdentidadeDoCaixa r = ObterIdentidadeDoCaixa(palavra);
    EXPECT_EQ(r.Id, FId);
    EXPECT_NE(r.Origem.find("palavra da loja"), std::string::npos) << r.Origem;
    EXPECT_EQ(ProvasRetomadas(*FPasta), std::vector<std::string>{ResumoDaProva("00000000000000ab")});
  }
  EXPECT_EQ(Reservar(), 6);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 6");
  // The word does not take on what the other machine writes after it.
  Arquivo("[NFCe]\nNumero=7\n[Caixas]\n" + FId + "=7\n[Reservas]\n" + FId +
          "=00000000000000ac\n[Lugares]\n" + FId + "=" + outra + "\n");
  recusada("Outro caixa usa a mesma identidade");
  std::filesystem::remove(*FPasta / kArquivoCaixa);

  // The proof Caixa.ini keeps: this till's store was put back from a copy, and it moved.
  Arquivo(texto);
  GravarProvaDoCaixa(*FPasta, "00000000000000ab");
  EXPECT_EQ(Reservar(), 7);
  EXPECT_EQ(LerMarcasDaNumeracao(Numeracao()).Lugares.at(FId), LugarDoCaixa(*FPasta));
  EXPECT_EQ(ProvaDoCaixa(*FPasta), LerMarcasDaNumeracao(Numeracao()).Caixas.at(FId).second);
  // The proof its ledger drew (in either environment): the till moved with its store.
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 7");
  teste::Sqlite(Base(), "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, "
                        "CAIXA, PROVA) VALUES ('12345678000195', 65, 1, 1, 8, '" + Chave(8) +
                            "', 'autorizado', '" + FId + "', '00000000000000cd')");
  Arquivo("[NFCe]\nNumero=8\n[Caixas]\n" + FId + "=8\n[Reservas]\n" + FId +
          "=00000000000000cd\n[Lugares]\n" + FId + "=ffffffffffffffff;caixa-da-frente;/opt/nfce\n");
  EXPECT_EQ(Reservar(), 9);
}

struct CasoOutraInicializacao {
  const char* nome;
  bool reserva;           // the record beside the documents names the mark's reservation
  bool antesDoInicio;     // written before this system began (else now)
  bool lojaAtras;         // the store behind the till's count beside the documents
  bool reinicio;          // told as this machine restarted, one line: RetomarIdentidade=
  bool clone;             // told as a disk cloned whole running beside, one line: the copy's
  bool caixaIni = false;  // Caixa.ini keeps a proof of this till's (it was not lost)
};

// This identity's mark written by this very machine, program folder and host name in another
// boot: when it was written tells the cases apart. Before this system began, with the store
// behind the till's count beside the documents and Caixa.ini lost, it is this till's own past (a
// restart, its store put back): the refusal says so, not "Outro caixa", and names only the line
// that keeps the identity; with Caixa.ini kept, only the copy's line. Since, another system runs beside this one (a disk cloned whole): only the copy's
// line. Not known when, or the store whole: both, in their order. Every refusal writes nothing,
// and its sentences start with a capital.
TEST_F(ControladorNumeracao, OutraInicializacaoDesteComputador) {
  std::string clone = LugarDoCaixa(*FPasta);
  clone.replace(clone.find('-') + 1, clone.find(';') - clone.find('-') - 1, "0000000000000000");
  ASSERT_TRUE(MesmoLugarOutroSistema(clone, LugarDoCaixa(*FPasta)));
  const std::optional<std::int64_t> inicio = InicioDoSistema();
  if (!inicio) GTEST_SKIP() << "o sistema não diz quando foi ligado (/proc/uptime)";
  const std::filesystem::path registro = PastaDasVendas(FPasta / "nfe", FId) / kArquivoReservaDoCaixa;
  const CasoOutraInicializacao casos[] = {
      {"arquivo de numeração anterior ao início", false, true, true, true, false},
      {"reserva anterior ao início", true, true, true, true, false},
      // A clone that sold while this one was off: the store whole, so not told a restart.
      {"reserva anterior ao início, banco em dia", true, true, false, false, false},
      {"reserva depois do início", true, false, false, false, true},
      // Caixa.ini not lost: a clone that sold while this one was off (its documents counted
      // beside this till's in one save folder) cannot be told from a folder put back whole; only
      // the copy's line is safe for both.
      {"reserva anterior ao início, Caixa.ini guardado", true, true, true, false, false, true},
      {"sem momento", false, false, false, false, false},
  };
  for (const CasoOutraInicializacao& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string texto = "[NFCe]\r\nNumero=5\r\n\r\n[Caixas]\r\n" + FId +
                              "=5\r\n\r\n[Reservas]\r\n" + FId + "=00000000000000ab\r\n\r\n"
                              "[Lugares]\r\n" + FId + "=" + clone + "\r\n";
    Arquivo(texto);
    std::filesystem::remove(registro);
    if (k.lojaAtras)
      GravarDocumentosNaPastaDoCaixa(FPasta / "nfe", FId, 100);
    else
      std::filesystem::remove(PastaDasVendas(FPasta / "nfe", FId) / kArquivoDocumentosDoCaixa);
    if (k.reserva) {
      std::filesystem::create_directories(registro.parent_path());
      GravarArquivo(registro, "5 " + ResumoDaProva("00000000000000ab") + " " + Chave(5) +
                                  " 2 documento " + clone + "\n");
    }
    if (k.antesDoInicio) {
      // An hour before this system began.
      const auto antes = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
          std::chrono::nanoseconds(*inicio) - std::chrono::hours(1)));
      for (const auto& a : {Numeracao(), registro})
        if (std::filesystem::exists(a)) std::filesystem::last_write_time(a, antes);
    }
    if (k.caixaIni) GravarProvaDoCaixa(*FPasta, "00000000000000ef");
    const std::string caixaIni = teste::LerArquivo(*FPasta / kArquivoCaixa);
    std::string m;
    try {
      Reservar();
      ADD_FAILURE() << "reservado";
    } catch (const ECaixaDuplicado& e) {
      m = e.what();
    }
    EXPECT_EQ(m.find("partida"), std::string::npos) << m;
    EXPECT_EQ(m.find(". o "), std::string::npos) << m;
    EXPECT_EQ(m.find(". se "), std::string::npos) << m;
    const bool retomar = m.find("RetomarIdentidade=" + FId) != std::string::npos;
    const bool copia = m.find("CopiadoDeOutroCaixa=" + FId) != std::string::npos;
    EXPECT_EQ(retomar, !k.clone && !k.caixaIni) << m;
    EXPECT_EQ(copia, !k.reinicio) << m;
    EXPECT_EQ(m.starts_with("Outro caixa usa a mesma identidade"), !k.reinicio) << m;
    if (k.reinicio) {
      EXPECT_NE(m.find("antes de ser reiniciado"), std::string::npos) << m;
    }
    if (k.clone) {
      EXPECT_NE(m.find("disco clonado deste funciona ao lado"), std::string::npos) << m;
    }
    EXPECT_EQ(teste::LerArquivo(Numeracao()), texto);
    EXPECT_EQ(teste::LerArquivo(*FPasta / kArquivoCaixa), caixaIni);
    EXPECT_EQ(Livro(6), "");
    if (k.caixaIni) GravarProvaDoCaixa(*FPasta, "");
  }
}

// The clone fact beside the records: the last reservation under this identity, made at another
// place with a proof this till never drew, refuses the sale though the numbering file says
// nothing of it (put back from a copy, or another file where the tills share it differently);
// nothing is written. A proof this till's store drew, or Caixa.ini keeps (its store put back),
// is this till's own and it goes on; so it does once the copy left the identity (its place
// taken out of the record).
TEST_F(ControladorNumeracao, ReservaAoLadoDosXmlDeOutroLugar) {
  const std::filesystem::path xml = FPasta / "nfe";
  ASSERT_EQ(Reservar(), 1);
  ASSERT_TRUE(UltimaReservaDoCaixa(xml, FId).has_value());
  EXPECT_EQ(UltimaReservaDoCaixa(xml, FId)->Lugar, LugarNumaLinha(LugarDoCaixa(*FPasta)));
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 1");
  const std::string antes = teste::LerArquivo(Numeracao());  // the file as a copy keeps it
  const std::string outroLugar = "ffffffffffffffff-0;caixa-da-frente;/opt/nfce";
  const std::filesystem::path registro = PastaDasVendas(xml, FId) / kArquivoReservaDoCaixa;
  const std::string daCopia = "2 " + ResumoDaProva("00000000000000ef") + " " + Chave(2, 9) +
                              " 2 documento " + outroLugar + "\n";
  GravarArquivo(registro, daCopia);
  try {
    Reservar();
    ADD_FAILURE() << "reservado";
  } catch (const ECaixaDuplicado& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("a última reserva dela ao lado dos XML (" + registro.string()), std::string::npos) << m;
    EXPECT_NE(m.find("computador \"caixa-da-frente\", pasta /opt/nfce"), std::string::npos) << m;
    EXPECT_NE(m.find("CopiadoDeOutroCaixa=" + FId), std::string::npos) << m;
    // The mark in the numbering file is this till's: the record copied or written by something
    // else is named first, and deleting it is the way out.
    EXPECT_LT(m.find("apague o arquivo " + registro.string()), m.find("CopiadoDeOutroCaixa"))
        << m;
  }
  EXPECT_EQ(teste::LerArquivo(Numeracao()), antes);
  EXPECT_EQ(teste::LerArquivo(registro), daCopia);
  EXPECT_EQ(Livro(2), "");

  // The same machine, host name and folder, another running system: a disk cloned whole.
  std::string clone = LugarDoCaixa(*FPasta);
  clone.replace(clone.find('-') + 1, clone.find(';') - clone.find('-') - 1, "0000000000000000");
  GravarArquivo(registro, "2 " + ResumoDaProva("00000000000000ef") + " " + Chave(2, 9) +
                              " 2 documento " + clone + "\n");
  try {
    Reservar();
    ADD_FAILURE() << "reservado";
  } catch (const ECaixaDuplicado& e) {
    EXPECT_NE(std::string(e.what()).find("apague o arquivo"), std::string::npos) << e.what();
  }

  // This till's store drew that proof (the till moved with its store): it goes on.
  GravarArquivo(registro, "1 " + ResumoDaProva(Livro(1, "PROVA")) + " " + Chave(1) +
                              " 2 documento " + outroLugar + "\n");
  ASSERT_EQ(Reservar(), 2);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 2");
  // Caixa.ini keeps it (the store put back from a copy).
  GravarArquivo(registro, daCopia);
  GravarProvaDoCaixa(*FPasta, "00000000000000ef");
  ASSERT_EQ(Reservar(), 3);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 3");
  // The copy left the identity: its place goes from the record, and the till sells again.
  GravarArquivo(registro, daCopia);
  GravarProvaDoCaixa(*FPasta, "0000000000000000");
  ASSERT_THROW(Reservar(), ECaixaDuplicado);
  ASSERT_TRUE(SoltarLugarDaReserva(xml, FId, outroLugar));
  EXPECT_EQ(Reservar(), 4);
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 4");

  // This till is the copy that left another identity: its place goes from that identity's
  // record at its next sale, so the till that keeps it is no longer taken for a copy.
  const std::string deixada = "00000000000000dd";
  std::filesystem::create_directories(PastaDasVendas(xml, deixada));
  GravarArquivo(PastaDasVendas(xml, deixada) / kArquivoReservaDoCaixa,
                "1 " + ResumoDaProva("00000000000000ef") + " " + Chave(1) + " 2 documento " +
                    LugarDoCaixa(*FPasta) + "\n");
  TZeltIniFile ini;
  if (std::filesystem::exists(FPasta / "nfce.ini")) ini = TZeltIniFile(FPasta / "nfce.ini");
  ini.WriteString("Caixa", kChaveCopiadoDeOutroCaixa, deixada);
  ini.SaveToFile(FPasta / "nfce.ini");
  EXPECT_EQ(Reservar(), 5);
  ASSERT_TRUE(UltimaReservaDoCaixa(xml, deixada).has_value());
  EXPECT_EQ(UltimaReservaDoCaixa(xml, deixada)->Lugar, "");
  EXPECT_EQ(UltimaReservaDoCaixa(xml, FId)->Numero, 5);
}

// A till that lost Caixa.ini and its store, set up fresh beside an identity file (and open
// reservation) of the save folder written at the same host name and program folder: that
// identity is not taken by a file of a shared folder, whatever it says. The till draws its own.
// Written by this machine (its seal), in a boot that ended before this one began, the identity
// is this program folder's own past: left behind (Deixadas), named with how to take it back, its
// open number shown "A inutilizar, a confirmar", which no road voids. Written by another machine
// of the same host name (tills installed alike), it is another till's: named as such, no line to
// write, nothing of it shown or held here.
class ControladorIdentidadeDeixada : public ControladorNumeracao,
                                     public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    const std::string lugar = LugarDoCaixa(*FPasta);
    const std::string computador =
        lugar.substr(lugar.find(';') + 1, lugar.rfind(';') - lugar.find(';') - 1);
    const std::string pasta = lugar.substr(lugar.rfind(';') + 1);
    FOutroLugar = GetParam() ? lugar.substr(0, lugar.find('-') + 1) + "0000000000000000" +
                                   lugar.substr(lugar.find(';'))
                             : "ffffffffffffffff-0;" + computador + ";" + pasta;
    std::filesystem::create_directories(FPasta / "gorvel");
    GravarArquivo(FPasta / "gorvel" / kArquivoNumeracao,
                  "[NFCe]\r\nNumero=5\r\n[Caixas]\r\n" + kDeixada + "=5\r\n[Reservas]\r\n" +
                      kDeixada + "=00000000000000ab\r\n[Lugares]\r\n" + kDeixada + "=" +
                      FOutroLugar + "\r\n");
    const std::filesystem::path xml = FPasta / "nfe";
    if (GetParam()) {
      TFontesDaIdentidade f;
      f.PastaPrograma = *FPasta;
      f.PastaDosXml = xml;
      TIdentidadeDoCaixa r;
      GuardarIdentidadeNaPasta(f, kDeixada, r);
      ASSERT_TRUE(r.Avisos.empty());
    } else {
      GravarIdentidadeNaPastaDoCaixa(xml, kDeixada,
                                     "[Caixa]\r\nId=" + kDeixada + "\r\nMaquina=ffffffffffffffff\r\n"
                                     "Computador=" + computador + "\r\nPasta=" + pasta +
                                     "\r\nSelo=00\r\nMarca=5\r\nProvaDaMarca=" +
                                     ResumoDaProva("00000000000000ab") + "\r\n");
    }
    const std::filesystem::path reserva = PastaDasVendas(xml, kDeixada) / kArquivoReservaDoCaixa;
    GravarArquivo(reserva, "5 " + ResumoDaProva("00000000000000ab") + " " + Chave(5) +
                               " 2 aberta " + FOutroLugar + "\n");
    // This machine's earlier boot: written before this one began.
    if (const std::optional<std::int64_t> inicio = InicioDoSistema(); GetParam() && inicio)
      std::filesystem::last_write_time(
          reserva, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
                       std::chrono::nanoseconds(*inicio) - std::chrono::hours(1))));
    ControladorNumeracao::SetUp();
  }
  const std::string kDeixada = "00000000000000aa";
  std::string FOutroLugar;
};

TEST_P(ControladorIdentidadeDeixada, SoADestaPastaFicaParaTras) {
  const bool destaPasta = GetParam();
  ASSERT_NE(FId, kDeixada);
  std::string log;
  for (const std::string& l : Log()) log += l + "\n";
  EXPECT_NE(log.find("a pasta dos XML tem a identidade " + kDeixada), std::string::npos) << log;
  EXPECT_EQ(log.find("RetomarIdentidade=" + kDeixada) != std::string::npos, destaPasta) << log;
  EXPECT_EQ(log.find("é de outro caixa") != std::string::npos, !destaPasta) << log;
  EXPECT_EQ(Reservar(), 6);
  EXPECT_EQ(LerMarcasDaNumeracao(Numeracao()).Lugares.at(kDeixada), FOutroLugar);
  const std::string deixadas = TZeltIniFile(*FPasta / kArquivoCaixa).ReadString("Caixa", "Deixadas", "");
  EXPECT_EQ(deixadas, destaPasta ? kDeixada : "");
  EXPECT_EQ(FControlador.IdentidadesDeixadas(), destaPasta ? std::vector<std::string>{kDeixada}
                                                           : std::vector<std::string>{});
  if (!destaPasta) {
    // Another till's open number is that till's to settle: nothing of it here.
    EXPECT_EQ(Livro(5), "");
    return;
  }
  EXPECT_EQ(Livro(5), "a_inutilizar");
  EXPECT_EQ(Livro(5, "CAIXA"), kDeixada);
  EXPECT_NE(Livro(5, "MOTIVO").find("a inutilizar, a confirmar"), std::string::npos) << Livro(5, "MOTIVO");
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(5)).find("não foi inutilizado"),
            std::string::npos);
  // Known only from shared files: never voided from here, even once no mark holds it.
  Arquivo("[NFCe]\nNumero=6\n[Caixas]\n" + FId + "=6\n");
  EXPECT_NE(FControlador.MotivoParaNaoInutilizar(Chave(5)).find("Inutilização"), std::string::npos)
      << FControlador.MotivoParaNaoInutilizar(Chave(5));
  // Used since by another computer, it is that till's now: no longer left behind here.
  GravarArquivo(PastaDasVendas(FPasta / "nfe", kDeixada) / kArquivoReservaDoCaixa,
                "7 " + ResumoDaProva("00000000000000cd") + " " + Chave(7) + " 2 aberta " +
                    "ffffffffffffffff-0" + FOutroLugar.substr(FOutroLugar.find(';')) + "\n");
  EXPECT_TRUE(FControlador.IdentidadesDeixadas().empty());
}

INSTANTIATE_TEST_SUITE_P(Casos, ControladorIdentidadeDeixada, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "DesteComputador" : "OutroComputador");
                         });

struct CasoPalavraDaLoja {
  const char* nome;
  const char* caixaIni;  // "<id>" is the identity's
  const char* nfceIni;   // the settings' [Caixa] lines
  std::string sql;       // run on the new store first
  bool vende;            // else refused as a copy, nothing written
  // The identity's last reservation, by another machine, made after the word was written: the
  // word is refused (another live till carries it), nothing written, the word left as it is.
  bool usadaDepois;
};

// The shop's word is a setting only a person writes (nfce.ini [Caixa] RetomarIdentidade=), over
// whatever Caixa.ini and store the till has: the identity's marks as they stand are this till's,
// once, and it sells from them. Nothing the program itself leaves behind is that word: Id=
// without a reservation's proof (every till's Caixa.ini before its first sale), nor a word
// already acted on.
TEST(ControladorPalavraDaLoja, SoOAjusteDaLojaRetomaAIdentidade) {
  const std::string id = "00000000000000aa";
  const auto chave = [](int n) {
    return MontarChaveDeAcesso(35, "12345678000195", 1, kAgora, n, 1, 10000000 + n, 65);
  };
  const std::string livro =
      "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, CAIXA, PROVA) "
      "VALUES ('12345678000195', 65, 1, 2, 3, '" + chave(3) + "', 'autorizado', '" + id +
      "', '00000000000000cd')";
  const CasoPalavraDaLoja casos[] = {
      {"a palavra, sem Caixa.ini, banco novo", "", "RetomarIdentidade=<id>", "", true, false},
      {"a palavra sobre o Caixa.ini e o banco dela (máquina trocada)", "[Caixa]\r\nId=<id>\r\n"
       "Prova=00000000000000ef\r\n", "RetomarIdentidade=<id>", livro, true, false},
      {"a palavra sobre outra identidade", "[Caixa]\r\nId=00000000000000bb\r\n",
       "RetomarIdentidade=<id>", "", true, false},
      {"só o Id sem prova (o programa o deixa assim)", "[Caixa]\r\nId=<id>\r\n", "", "", false,
       false},
      {"a palavra já usada", "[Caixa]\r\nId=<id>\r\nRetomada=<id>\r\n", "RetomarIdentidade=<id>",
       "", false, false},
      {"a palavra numa cópia da pasta, a identidade usada depois por outro computador", "",
       "RetomarIdentidade=<id>", "", false, true},
      {"a palavra sobre outra identidade, a dela usada depois por outro computador",
       "[Caixa]\r\nId=00000000000000bb\r\n", "RetomarIdentidade=<id>", "", false, true},
  };
  for (const CasoPalavraDaLoja& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNFCe a;
    const std::string lugar = LugarDoCaixa(*a.FPasta);
    const std::string outroLugar = "ffffffffffffffff-0" + lugar.substr(lugar.find(';'));
    const std::filesystem::path xml = a.FPasta / "nfe";
    const std::filesystem::path numeracao = a.FPasta / "gorvel" / kArquivoNumeracao;
    std::filesystem::create_directories(a.FPasta / "gorvel");
    const std::string arquivo = "[NFCe]\r\nNumero=5\r\n[Caixas]\r\n" + id + "=5\r\n[Reservas]\r\n" +
                                id + "=00000000000000ab\r\n[Lugares]\r\n" + id + "=" + outroLugar +
                                "\r\n";
    GravarArquivo(numeracao, arquivo);
    std::filesystem::create_directories(PastaDasVendas(xml, id));
    GravarArquivo(PastaDasVendas(xml, id) / kArquivoReservaDoCaixa,
                  "5 " + ResumoDaProva("00000000000000ab") + " " + chave(5) + " 2 documento " +
                      outroLugar + "\n");
    const auto comId = [&](std::string t) {
      for (std::size_t p; (p = t.find("<id>")) != std::string::npos;) t.replace(p, 4, id);
      return t;
    };
    if (*c.caixaIni != '\0') GravarArquivo(a.FPasta / kArquivoCaixa, comId(c.caixaIni));
    if (*c.nfceIni != '\0') GravarArquivo(a.FPasta / "nfce.ini", "[Caixa]\r\n" + comId(c.nfceIni) + "\r\n");
    const std::filesystem::path base = a.FPasta / "Base.sqlite";
    teste::CriarBase(base);
    if (!c.sql.empty()) {
      TSqlConexao loja(base);
      pGaranteLivro(loja);
    }
    if (!c.sql.empty()) teste::Sqlite(base, c.sql);
    if (c.usadaDepois) {
      // The word written an hour ago; the other machine's reservation now.
      std::filesystem::last_write_time(a.FPasta / "nfce.ini",
                                       std::filesystem::file_time_type::clock::now() -
                                           std::chrono::hours(1));
    }
    const std::string nfceIniAntes =
        *c.nfceIni != '\0' ? teste::LerArquivo(a.FPasta / "nfce.ini") : std::string();
    const std::string caixaIniAntes =
        *c.caixaIni != '\0' ? teste::LerArquivo(a.FPasta / kArquivoCaixa) : std::string();
    a.FConfiguracao.Gorvel = (a.FPasta / "gorvel").string();
    a.FConfiguracao.Xml = xml;
    a.EscreverDbConfig(base);
    a.FControlador.FormCreate();
    ASSERT_TRUE(a.FControlador.ConexaoAberta());
    a.FControlador.FormShow({"U", "1"});
    if (c.usadaDepois) {
      try {
        a.FControlador.IdCaixa();
        ADD_FAILURE() << "a identidade foi tomada";
      } catch (const ERecusaDaIdentidade& e) {
        const std::string m = e.what();
        for (const std::string& parte :
             {"RetomarIdentidade=" + id + " do nfce.ini deste caixa não foi seguida",
              DescricaoDoLugar(outroLugar), std::string("depois que essa linha foi escrita"),
              std::string("Apague a linha RetomarIdentidade=") + id})
          EXPECT_NE(m.find(parte), std::string::npos) << parte << " em: " << m;
      }
      EXPECT_EQ(teste::LerArquivo(numeracao), arquivo);
      EXPECT_EQ(teste::LerArquivo(a.FPasta / "nfce.ini"), nfceIniAntes);
      std::error_code ec;
      EXPECT_EQ(std::filesystem::exists(a.FPasta / kArquivoCaixa, ec)
                    ? teste::LerArquivo(a.FPasta / kArquivoCaixa)
                    : std::string(),
                caixaIniAntes);
      continue;
    }
    ASSERT_EQ(a.FControlador.IdCaixa(), id);
    // A word followed, or found followed by an earlier version, is spent where it was written,
    // with the day and the computer: a copy of the folder carries no live word.
    if (*c.nfceIni != '\0') {
      const TZeltIniFile nfceIni(a.FPasta / "nfce.ini");
      EXPECT_EQ(nfceIni.ReadString("Caixa", kChaveRetomarIdentidade, ""), "");
      const std::string usada = nfceIni.ReadString("Caixa", "RetomarIdentidadeUsada", "");
      EXPECT_TRUE(usada.starts_with(id + " (seguida em ")) << usada;
      EXPECT_NE(usada.find(DescricaoDoLugar(lugar)), std::string::npos) << usada;
    }
    std::string log;
    for (const std::string& l : a.Log()) log += l + "\n";
    const auto reservar = [&] {
      return a.FControlador.ReservarNumeroNFCe(0, SerieDoEmitente("12345678000195", 65, 1, 2),
                                               chave);
    };
    if (c.vende) {
      EXPECT_NE(log.find("Identidade do caixa " + id + ": tomada pela palavra da loja"),
                std::string::npos) << log;
      EXPECT_NE(log.find("(" + numeracao.string() + ", número 5)"), std::string::npos) << log;
      EXPECT_EQ(reservar(), 6);
      const TMarcasDaNumeracao depois = LerMarcasDaNumeracao(numeracao);
      EXPECT_EQ(depois.Lugares.at(id), LugarDoCaixa(*a.FPasta));
      EXPECT_EQ(ProvaDoCaixa(*a.FPasta), depois.Caixas.at(id).second);
    } else {
      EXPECT_EQ(log.find("palavra da loja"), std::string::npos) << log;
      EXPECT_THROW(reservar(), ECaixaDuplicado);
      EXPECT_EQ(teste::LerArquivo(numeracao), arquivo);
      EXPECT_EQ(teste::LerArquivo(a.FPasta / kArquivoCaixa).find("00000000000000ab"),
                std::string::npos);
    }
  }
}

struct CasoMarcaImpossivel {
  const char* nome;
  const char* numero;  // [NFCe] Numero
  std::string linhas;  // [Caixas] and [Lugares] lines; "<id>" is this till's
  int proximo;         // 0: refused
  const char* falha;
};

// Marks that cannot be true are not followed: past an NFC-e's range, or far above every other
// number of the shop; the refusal names the line, the till as the shop knows it and the value
// to write (this till's from its ledger); nothing is written. A mark within the shop's usage is
// followed.
TEST_F(ControladorNumeracao, MarcaQueNaoPodeSerVerdadeRecusada) {
  ASSERT_EQ(Reservar(), 1);
  ASSERT_EQ(Reservar(), 2);  // 1 settled as a number to void
  teste::Sqlite(Base(), "UPDATE NFCE_LIVRO SET ESTADO = 'autorizado' WHERE NNF = 2");
  const CasoMarcaImpossivel casos[] = {
      {"outro caixa perto do fim", "2",
       "[Caixas]\n<id>=2\nbbbb=999999998\n[Lugares]\nbbbb=00;caixa-2;/opt/nfce\n", 0,
       "a linha bbbb=999999998 do caixa bbbb (computador \"caixa-2\", pasta /opt/nfce)"},
      {"a marca deste caixa muito acima", "2", "[Caixas]\n<id>=500000\n", 0,
       "escreva <id>=2 (o último"},
      {"a marca deste caixa fora da faixa", "2", "[Caixas]\n<id>=2147483648\n", 0,
       "a linha <id>=2147483648 do caixa <id>"},
      {"outro caixa fora da faixa", "2", "[Caixas]\nbbbb=99999999999\n", 0,
       "escreva nela o último número que o caixa bbbb de fato emitiu"},
      {"Numero fora da faixa", "2147483647", "[Caixas]\nbbbb=3\n", 0,
       "escreva Numero=3 (o maior número"},
      {"outro caixa muito acima", "2", "[Caixas]\n<id>=2\nbbbb=200003\n", 0,
       "escreva nela Numero=200003"},
      {"outro caixa adiante, dentro do uso", "2", "[Caixas]\n<id>=2\nbbbb=90002\n", 90003, ""},
      // The sales system wrote back an older Numero under a far line that is right: the value to
      // write, Numero, lets the sale go.
      {"Numero como a recusa diz", "200003", "[Caixas]\n<id>=90003\nbbbb=200003\n", 200004, ""},
  };
  for (const CasoMarcaImpossivel& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto comId = [&](std::string t) {
      for (std::size_t p; (p = t.find("<id>")) != std::string::npos;) t.replace(p, 4, FId);
      return t;
    };
    const std::string texto =
        "[NFCe]\nNumero=" + std::string(c.numero) + "\n" + comId(c.linhas);
    Arquivo(texto);
    if (c.proximo > 0) {
      EXPECT_EQ(Reservar(), c.proximo);
      continue;
    }
    try {
      Reservar();
      ADD_FAILURE() << "reservado";
    } catch (const EMarcaRecusada& e) {
      EXPECT_NE(std::string(e.what()).find(comId(c.falha)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nenhum número foi tomado"), std::string::npos);
    }
    EXPECT_EQ(teste::LerArquivo(Numeracao()), texto);
  }
}

// ---- small rules on the window ----

TEST_F(Controlador, LoadXMLECamposObrigatorios) {
  FControlador.LoadXML("<retConsStatServ><xMotivo>Serviço em Operação</xMotivo></retConsStatServ>",
                       std::string("EMPRESA TESTE LTDA"));
  FControlador.LoadXML("<a/>");
  EXPECT_EQ(teste::LerArquivo(FPasta / "temp.xml"), "<a/>");
  EXPECT_EQ(FJanela.Chamadas, (std::vector<std::string>{"Xml temp.xml", "Resposta Empresa: EMPRESA TESTE LTDA",
                                                        "Xml temp.xml"}));

  FJanela.Chamadas.clear();
  FDialogos.Acrescentar("settings.required", "OK");
  EXPECT_THROW(FControlador.ValidarCamposObrigatorios([](std::string_view c) {
    return c == "edtEmitCNPJ" ? "12345678000190" : "";
  }),
               EAbortSilencioso);
  EXPECT_EQ(FJanela.Chamadas, std::vector<std::string>{"Controle edtEmitIE"});
  EXPECT_EQ(FDialogos.Transcricao().at(0).Texto, "O campo \"Inscrição Estadual\" deve ser preenchido.");
  EXPECT_EQ(FDialogos.Transcricao().at(0).Tipo, "Aviso");
  EXPECT_NO_THROW(FControlador.ValidarCamposObrigatorios([](std::string_view) { return "x"; }));
}

}  // namespace
}  // namespace zelt::nfce
