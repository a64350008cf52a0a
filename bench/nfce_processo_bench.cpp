// bench/nfce_processo_bench.cpp
// One "nfce E 1 VENDA8.DBF" as a till runs it: the program started afresh, spawn to exit,
// against the authority simulator on loopback, with a FORPAG of 10 k, 100 k and 1 M records
// (the sale's payments at its end, as in a table that has grown for years). Reported per run:
// the wall time, the program's own CPU time (user + system, the simulator excluded) and the
// split by phase from the program's marks (ZELT_NFCE_FASES):
//   inicio_ms   spawn to the first log line: process, Qt, settings, store
//   itens_ms    the item table: header fix, open, first row
//   forpag_ms   the FORPAG scan for the sale's payments
//   emissao_ms  certificate, numbering, status, fill, sign, validate, send, save, print, PDF,
//               final step
//   gravacao_ms the store's transaction
//   fim_ms      the end: return file, schema upgrade, teardown
// Build with -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON; the shop folders are made once per
// size under the temporary folder (1 M records: about 250 MB). Also: a sale over the item limit,
// refused, with the program's peak memory; BM_NfceContraReferencia, the demo sale's own CPU
// time against a reference build's (bench/referencia.hpp); and BM_NfceParadaAntesDaVenda, a run
// that stops before its sale against a sale, by the program's CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "execucao_nfce.hpp"
#include "razoes.hpp"
#include "referencia.hpp"

#include "platform/sql/sql_conexao.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/loja_nfce.hpp"
#include "support/tabelas_vendas.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using bench::Agora;
using bench::Marca;
using bench::Simulador;

// A shop whose Gorvel FORPAG holds that many other payments before the sale's. Its receipt
// goes to a file port on the receipt printer; or, as in scripts/demo, to the roll's PDF (with
// no printer to print it on). Its NFC-e numbers run on from numeroBase (the number of
// payments when not given).
struct Loja {
  teste::PastaDescartavel Pasta{"zelt_bench_nfce"};
  explicit Loja(int registros, bool pdfDaBobina = false, int numeroBase = -1) {
    const fs::path gorvel = Pasta / "gorvel";
    fs::create_directories(gorvel);
    teste::PrepararPastaNfce(*Pasta, Simulador().Url("/ws/"));
    if (pdfDaBobina)
      teste::GravarConfiguracaoNfce(*Pasta, {{"DANFE", "TipoDANFCE", "0"},
                                             {"DANFE", "MostraPreview", "0"},
                                             {"Alias", "pathgorvel", gorvel.string()}});
    else
      teste::GravarConfiguracaoNfce(*Pasta, {{"DANFE", "TipoDANFCE", "1"},
                                             {"PosPrinter", "Porta", (Pasta / "cupom.txt").string()},
                                             {"Alias", "pathgorvel", gorvel.string()}});
    teste::ItemVenda arroz;
    arroz.Qtde = "2";
    teste::ItemVenda feijao;
    feijao.Descricao = "FEIJAO CARIOCA 1KG";
    feijao.Cst = "40";
    teste::GravarItens(gorvel / "VENDA8.DBF", teste::SistemaVendas::Gorvel, {arroz, feijao});
    teste::GravarForpag(gorvel / "FORPAG.DBF", teste::SistemaVendas::Gorvel,
                        {{"1234", "CD", "20.00"}, {"1234", "CI", "10.00", "VISA CREDITO"}}, registros);
    // Each shop numbers from its own base: the simulator, shared, refuses a number twice.
    teste::GravarArquivo(gorvel / "NumUltimaNFCeEmitida.ini",
                         "[NFCe]\r\nNumero=" + std::to_string(numeroBase < 0 ? registros : numeroBase) +
                             "\r\n");
  }
};

Loja& LojaCom(int registros) {
  static std::map<int, std::unique_ptr<Loja>> lojas;
  auto& l = lojas[registros];
  if (!l) l = std::make_unique<Loja>(registros);
  return *l;
}

// Runs nfce to its end with these actions on its outputs (or none); the reason it failed (it
// could not start, or did not end well), nullptr when it ran.
const char* RodarNfce(const std::string& exe, char** argv, char** envp,
                      const posix_spawn_file_actions_t* acoes, rusage& uso) {
  pid_t pid = 0;
  if (::posix_spawn(&pid, exe.c_str(), acoes, nullptr, argv, envp) != 0) return "posix_spawn";
  int status = 0;
  if (::wait4(pid, &status, 0, &uso) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "nfce falhou";
  return nullptr;
}

std::vector<std::string> AmbienteDaVenda(const Loja& loja) {
  return bench::AmbienteDaVenda(*loja.Pasta, false);
}

void BM_NfceEmissaoProcesso(benchmark::State& state) {
  Loja& loja = LojaCom(static_cast<int>(state.range(0)));
  const std::string exe = (teste::PastaDoPrograma() / "nfce").string();
  std::vector<std::string> ambiente = AmbienteDaVenda(loja);
  ambiente.push_back("ZELT_NFCE_FASES=1");  // the program's marks, on its error output
  std::vector<char*> envp;
  for (std::string& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  teste::GravarArquivo(loja.Pasta / "roteiro", "");
  std::string a0 = exe, a1 = "E", a2 = "1", a3 = "VENDA8.DBF";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  const fs::path erros = loja.Pasta / "fases.txt";

  double cpu = 0, inicio = 0, itens = 0, forpag = 0, emissao = 0, gravacao = 0, fim = 0;
  for (auto _ : state) {
    // Each run must issue: the store answers a sale it holds already without issuing again,
    // so the notes of earlier runs take another sale number (the store keeps growing, as a
    // shop's does).
    {
      const fs::path base = loja.Pasta / "Base" / "NFCe.sqlite";
      if (fs::exists(base))
        TSqlConexao(base).Executar("UPDATE nota SET NUMERO = NUMERO || '-' || ID WHERE NUMERO = '1234'");
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    const double t0 = Agora();
    rusage uso{};
    const char* falha = RodarNfce(exe, argv, envp.data(), &acoes, uso);
    posix_spawn_file_actions_destroy(&acoes);
    if (falha != nullptr) {
      state.SkipWithError(falha);
      break;
    }
    const double t1 = Agora();
    const std::string saida = teste::LerArquivo(erros);
    if (Marca(saida, "Operação efetuada com sucesso!") == 0) {
      state.SkipWithError(("a NFC-e não foi autorizada: " + saida).c_str());
      break;
    }
    cpu += static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
    inicio += Marca(saida, "****") - t0;
    itens += Marca(saida, "BD Quesno") - Marca(saida, "Sistema Gorvel iniciado");
    forpag += Marca(saida, "FORPAG lido") - Marca(saida, "BD Quesno");
    emissao += Marca(saida, "emissão concluída") - Marca(saida, "itens lidos");
    gravacao += Marca(saida, "venda gravada") - Marca(saida, "emissão concluída");
    fim += t1 - Marca(saida, "Sistema finalizado");
  }
  const auto media = benchmark::Counter::kAvgIterations;
  state.counters["cpu_s"] = benchmark::Counter(cpu, media);
  state.counters["inicio_ms"] = benchmark::Counter(inicio * 1e3, media);
  state.counters["itens_ms"] = benchmark::Counter(itens * 1e3, media);
  state.counters["forpag_ms"] = benchmark::Counter(forpag * 1e3, media);
  state.counters["emissao_ms"] = benchmark::Counter(emissao * 1e3, media);
  state.counters["gravacao_ms"] = benchmark::Counter(gravacao * 1e3, media);
  state.counters["fim_ms"] = benchmark::Counter(fim * 1e3, media);
}

BENCHMARK(BM_NfceEmissaoProcesso)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(5)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The demo sale ("nfce E 1 VENDA8.DBF", two items, cash and card, 20,000 other payments in
// FORPAG, the receipt as the roll's PDF, as scripts/demo runs it) run by this build's program and by a reference build's (bench/referencia.hpp:
// ZELT_REFERENCIA names its build folder, which must hold its nfce), in turn, each in a shop
// folder of its own, 9 rounds. The program's own CPU time (user + system, from wait4; the
// simulator and this process excluded) is compared: counters nfce/referencia (median of the
// rounds' ratios, with _min and _max; aim <= 0.6) and the medians in ms of each build's user
// and system time.
void BM_NfceContraReferencia(benchmark::State& state) {
  const auto pasta = bench::PastaDeReferencia();
  if (!pasta) {
    state.SkipWithError("ZELT_REFERENCIA não definida (a pasta de compilação da referência)");
    return;
  }
  struct TLado {
    std::string Nome, Exe;
    std::unique_ptr<Loja> Pasta;
  };
  std::vector<TLado> lados;
  lados.push_back({"referencia", (*pasta / "nfce").string(), std::make_unique<Loja>(20000, true)});
  // The same sale over the same FORPAG; numbers of its own, as the simulator is shared.
  lados.push_back({"nfce", (teste::PastaDoPrograma() / "nfce").string(), std::make_unique<Loja>(20000, true, 30000)});
  for (const TLado& lado : lados) teste::GravarArquivo(lado.Pasta->Pasta / "roteiro", "");  // no box is shown
  bench::TRodadas r;
  for (auto _ : state) {
    for (TLado& lado : lados) {
      {  // a new sale for the store, as in BM_NfceEmissaoProcesso
        const fs::path base = lado.Pasta->Pasta / "Base" / "NFCe.sqlite";
        if (fs::exists(base))
          TSqlConexao(base).Executar("UPDATE nota SET NUMERO = NUMERO || '-' || ID WHERE NUMERO = '1234'");
      }
      std::vector<std::string> ambiente = AmbienteDaVenda(*lado.Pasta);
      std::vector<char*> envp;
      for (std::string& v : ambiente) envp.push_back(v.data());
      envp.push_back(nullptr);
      std::string a0 = lado.Exe, a1 = "E", a2 = "1", a3 = "VENDA8.DBF";
      char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
      posix_spawn_file_actions_t acoes;
      posix_spawn_file_actions_init(&acoes);
      posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&acoes, 2, (lado.Pasta->Pasta / "erros.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      rusage uso{};
      const char* falha = RodarNfce(lado.Exe, argv, envp.data(), &acoes, uso);
      posix_spawn_file_actions_destroy(&acoes);
      const std::string retorno = falha ? "" : teste::LerArquivo(lado.Pasta->Pasta / "Retorno.ini");
      if (falha != nullptr || retorno.find("Resultado=true") == std::string::npos) {
        state.SkipWithError((lado.Nome + ": a venda não foi autorizada: " + (falha ? falha : retorno) + " " +
                             teste::LerArquivo(lado.Pasta->Pasta / "erros.txt")).c_str());
        return;
      }
      const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
      r.Registrar(lado.Nome, ms(uso.ru_utime) + ms(uso.ru_stime));
      r.Registrar(lado.Nome + "_usuario", ms(uso.ru_utime));
      r.Registrar(lado.Nome + "_sistema", ms(uso.ru_stime));
    }
  }
  r.Contar(state, "nfce/referencia", "nfce", "referencia");
  for (const char* nome : {"referencia", "nfce"}) {
    state.counters[std::string(nome) + "_usuario_ms"] = r.Mediana(std::string(nome) + "_usuario");
    state.counters[std::string(nome) + "_sistema_ms"] = r.Mediana(std::string(nome) + "_sistema");
  }
}
BENCHMARK(BM_NfceContraReferencia)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// A sale over the NFC-e's 990 items, refused before anything is sent: its item table holds
// 1,000 or 1,000,000 rows (about 160 MB). The collection reads no more than the limit needs:
// reported, the wall time and the program's peak resident memory (ru_maxrss), which must stay
// under 300 MB whatever the table's size, or the benchmark fails.
void BM_NfceVendaAcimaDoLimite(benchmark::State& state) {
  const auto linhas = static_cast<std::uint32_t>(state.range(0));
  static std::map<std::uint32_t, std::unique_ptr<teste::PastaDescartavel>> pastas;
  auto& pasta = pastas[linhas];
  if (!pasta) {
    pasta = std::make_unique<teste::PastaDescartavel>("zelt_bench_limite");
    const fs::path gorvel = *pasta / "gorvel";
    fs::create_directories(gorvel);
    teste::PrepararPastaNfce(**pasta, Simulador().Url("/ws/"));
    teste::GravarConfiguracaoNfce(**pasta, {{"Alias", "pathgorvel", gorvel.string()}});
    teste::GravarItens(gorvel / "VENDA8.DBF", teste::SistemaVendas::Gorvel,
                       std::vector<teste::ItemVenda>(1000));
    teste::GravarForpag(gorvel / "FORPAG.DBF", teste::SistemaVendas::Gorvel, {{"1234", "CD", "20.00"}});
    if (linhas > 1000) {
      // The first row copied until the table holds that many, and the header says so (record
      // count at bytes 4 to 7, header size at 8 and 9, record size at 10 and 11).
      std::string dbf = teste::LerArquivo(gorvel / "VENDA8.DBF");
      const auto u16 = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(dbf[i])) |
               static_cast<std::size_t>(static_cast<unsigned char>(dbf[i + 1])) << 8;
      };
      const std::size_t cabecalho = u16(8), registro = u16(10);
      const std::string primeiro = dbf.substr(cabecalho, registro);
      dbf.resize(cabecalho);
      dbf.reserve(cabecalho + registro * linhas + 1);
      for (std::uint32_t i = 0; i < linhas; ++i) dbf += primeiro;
      dbf += '\x1A';
      for (int i = 0; i < 4; ++i) dbf[4 + i] = static_cast<char>((linhas >> (8 * i)) & 0xFF);
      teste::GravarArquivo(gorvel / "VENDA8.DBF", dbf);
    }
  }
  const std::string exe = (teste::PastaDoPrograma() / "nfce").string();
  std::vector<std::string> ambiente = {"NFCE_HOME=" + pasta->operator*().string(), "QT_QPA_PLATFORM=offscreen",
                                       "CUPS_SERVER=" + (*pasta / "sem-cups").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("NFCE_HOME=", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) ambiente.push_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string a0 = exe, a1 = "E", a2 = "1", a3 = "VENDA8.DBF";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};

  long picoKb = 0;
  for (auto _ : state) {
    rusage uso{};
    if (const char* falha = RodarNfce(exe, argv, envp.data(), nullptr, uso)) {
      state.SkipWithError(falha);
      break;
    }
    picoKb = std::max(picoKb, uso.ru_maxrss);
    const std::string retorno = teste::LerArquivo(*pasta / "Retorno.ini");
    if (retorno.find("excede o limite de 990 itens da NFC-e") == std::string::npos) {
      state.SkipWithError(("a venda não foi recusada: " + retorno).c_str());
      break;
    }
  }
  state.counters["pico_mb"] = static_cast<double>(picoKb) / 1024.0;
  if (picoKb > 300 * 1024) state.SkipWithError("memória acima de 300 MB");
}

BENCHMARK(BM_NfceVendaAcimaDoLimite)->Arg(1000)->Arg(1000000)->Iterations(3)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A run that stops before its sale ("nfce E 1 VAZIA.DBF": the sales system handed a table
// without items) against a sale's run in the same shop (two items, cash and card, 10,000 other
// payments in FORPAG, a sale number of its own each round: a number sent again is answered
// from the till's record of its sales, without issuing), in interleaved rounds, by the
// program's own CPU time (user + system, from wait4; the simulator excluded). Counter
// parada/venda: the median of the rounds' ratios, with _min and _max; aim <= 0.25. Also the
// medians in ms of each.
// What a stopping run costs is mostly the process's own start: it reads no certificate and
// opens neither libcurl, libcups nor the graphical module with Qt's graphical libraries
// (apps/nfce/programa/ponte_grafica.hpp), and its store's upgrade is one look at the store's
// version. Measured with callgrind, the stopping run went from 35.5 M instructions (26 M of
// them the loader's, for Qt, OpenSSL and ICU) to 11.4 M (7.8 M the loader's, OpenSSL's mostly);
// a sale, which opens the module to print and show its status window (about 33 M of it), is
// some 280 M. This row measured 0.18 (0.12 to 0.23) on a Release build, on a loaded machine;
// before, against a number sent again (which issues nothing), it measured 0.50.
// The program must call no Qt function itself: when the scripted boxes it uses shared a unity
// unit with Qt's boxes (platform/ui), that unit brought Qt Widgets, Gui, X11, fonts and some 35
// other libraries back into every start: 28.0 M instructions, and this row 0.33 to 0.48; taken
// apart again, 11.5 M and 0.17 to 0.22 (two interleaved runs each, on a loaded machine).
void BM_NfceParadaAntesDaVenda(benchmark::State& state) {
  static Loja loja(10000, false, 50000);
  teste::GravarItens(loja.Pasta / "gorvel" / "VAZIA.DBF", teste::SistemaVendas::Gorvel, {});
  teste::GravarArquivo(loja.Pasta / "roteiro", "");  // no box is shown
  const std::string exe = (teste::PastaDoPrograma() / "nfce").string();
  std::vector<std::string> ambiente = AmbienteDaVenda(loja);
  std::vector<char*> envp;
  for (std::string& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  bench::TRodadas r;
  // The program's CPU time of one run of that table, in microseconds; < 0 when it did not end
  // as the case expects.
  const auto rodar = [&](const char* tabela, const char* esperado) {
    std::string a0 = exe, a1 = "E", a2 = "1", a3 = tabela;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    rusage uso{};
    const char* falha = RodarNfce(exe, argv, envp.data(), &acoes, uso);
    posix_spawn_file_actions_destroy(&acoes);
    const std::string retorno = falha ? "" : teste::LerArquivo(loja.Pasta / "Retorno.ini");
    if (falha != nullptr || retorno.find(esperado) == std::string::npos) {
      state.SkipWithError((std::string(tabela) + ": " + (falha ? falha : retorno)).c_str());
      return -1.0;
    }
    const auto us = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(uso.ru_utime) + us(uso.ru_stime);
  };
  int rodada = 0;
  for (auto _ : state) {
    {  // a new sale: its own number in the item table and in FORPAG, after the others
      state.PauseTiming();
      const std::string numero = std::to_string(70000 + ++rodada);
      teste::ItemVenda arroz;
      arroz.Numero = numero;
      teste::GravarItens(loja.Pasta / "gorvel" / "VENDA8.DBF", teste::SistemaVendas::Gorvel, {arroz});
      teste::GravarForpag(loja.Pasta / "gorvel" / "FORPAG.DBF", teste::SistemaVendas::Gorvel,
                          {{numero, "CD", "10.00"}}, 10000);
      state.ResumeTiming();
    }
    const double venda = rodar("VENDA8.DBF", "Resultado=true");
    const double parada = venda < 0 ? -1 : rodar("VAZIA.DBF", "Resultado=false");
    if (parada < 0) return;
    r.Registrar("venda", venda);
    r.Registrar("parada", parada);
  }
  r.Contar(state, "parada/venda", "parada", "venda");
  state.counters["venda_ms"] = r.Mediana("venda") / 1e3;
  state.counters["parada_ms"] = r.Mediana("parada") / 1e3;
}
BENCHMARK(BM_NfceParadaAntesDaVenda)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
