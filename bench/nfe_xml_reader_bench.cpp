// bench/nfe_xml_reader_bench.cpp
// Reading documents with TNFeXmlReader, from the UTF-8 text to a fresh TNFe, as the document
// list does when it loads a file: the shop's everyday two-item NFC-e, the same NFC-e with ten
// items, a 100-item NF-e and a 990-item NF-e (the most items a document may carry). The texts are written
// once by TNFeXmlWriter before timing. Each run parses, reads every group into a new model
// and frees it. BM_ParseNFe990Itens times the parse alone, so the share of the group readers
// shows. Counters: documents per second, the size of the XML read, and the process's peak
// resident memory (VmHWM) once the benchmark has run.
// BM_RazoesLeitura times in interleaved rounds (bench/razoes.hpp) libxml2's bare parse of the
// 990-item text (xmlReadMemory, the floor) and the reading of NF-e of 10, 500 and 990 items;
// counters ler_990/xmlReadMemory (aim <= 1.5) and the cost of one more item above 500 over
// that below 500 (item_990/item_500, aim <= 1.15: reading stays linear). Argument 1 runs it
// after the heap was left fragmented by earlier work (many blocks of mixed sizes, every other
// one freed, the rest kept), as in a program that has run for a while. BM_ParsePorItem gives
// the same cost-per-item ratio for the bare parse alone: the machine's share of the step.
// BM_LeituraEmQualquerHeap compares reading on a fresh and on a fragmented heap, each in a
// child process of its own, alternately (see there).
// Run a Release build: cmake -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "razoes.hpp"

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"
#include "tests/fixtures/documentos.hpp"

namespace zelt {
namespace {

// Peak resident set of this process in kB, from /proc/self/status.
double PicoDeMemoriaKB() {
  std::ifstream in("/proc/self/status");
  for (std::string linha; std::getline(in, linha);)
    if (linha.rfind("VmHWM:", 0) == 0) return std::stod(linha.substr(6));
  return 0;
}

// A sample document grown to n items by repeating its products.
TNFe ComItens(TNFe nfe, int n) {
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  for (int i = 0; i < n; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[i % modelos.Count()];
    det.Prod.nItem = i + 1;
  }
  return nfe;
}

std::string Texto(TNFe nfe) {
  TimeZoneConfDoProcesso().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  return w.Document().SaveToXml();
}

void Ler(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    TNFe nfe;
    TNFeXmlReader leitor(nfe);
    leitor.Arquivo = xml;
    leitor.LerXml();
    benchmark::DoNotOptimize(nfe.Det.Count());
  }
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
  state.counters["VmHWM_kB"] = PicoDeMemoriaKB();
}

// The sample NF-e grown to that many items, written once per process.
const std::string& TextoComItens(int itens) {
  static std::map<int, std::string> textos;
  auto& t = textos[itens];
  if (t.empty()) t = Texto(ComItens(fixtures::NFeExemplo(), itens));
  return t;
}

void BM_LerNFCe2Itens(benchmark::State& state) {
  static const std::string xml = Texto(fixtures::NFCeExemplo());
  Ler(state, xml);
}
BENCHMARK(BM_LerNFCe2Itens);

void BM_LerNFCe10Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFCeExemplo(), 10));
  Ler(state, xml);
}
BENCHMARK(BM_LerNFCe10Itens);

void BM_LerNFe100Itens(benchmark::State& state) { Ler(state, TextoComItens(100)); }
BENCHMARK(BM_LerNFe100Itens);

void BM_LerNFe990Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFeExemplo(), 990));
  Ler(state, xml);
}
BENCHMARK(BM_LerNFe990Itens)->Unit(benchmark::kMillisecond);

void BM_ParseNFe990Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFeExemplo(), 990));
  TZeltXmlDocument doc;
  for (auto _ : state) {
    doc.LoadFromXml(xml);
    benchmark::DoNotOptimize(doc.Root());
  }
}
BENCHMARK(BM_ParseNFe990Itens)->Unit(benchmark::kMillisecond);

// Leaves the heap as earlier work would: blocks of 16 bytes to 8 kB, every other one freed.
std::vector<std::unique_ptr<char[]>> HeapFragmentado() {
  std::mt19937 sorteio(46);
  std::uniform_int_distribution<std::size_t> tamanho(16, 8192);
  std::vector<std::unique_ptr<char[]>> blocos(200000);
  for (auto& b : blocos) {
    const std::size_t n = tamanho(sorteio);
    b = std::make_unique<char[]>(n);
    b[n - 1] = 1;
  }
  for (std::size_t i = 0; i < blocos.size(); i += 2) blocos[i].reset();
  return blocos;
}

void LerUmaVez(const std::string& xml) {
  TNFe nfe;
  TNFeXmlReader leitor(nfe);
  leitor.Arquivo = xml;
  leitor.LerXml();
  benchmark::DoNotOptimize(nfe.Det.Count());
}

// libxml2's bare parse of the text, the tree freed at once.
void ParseUmaVez(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
  benchmark::DoNotOptimize(doc);
  xmlFreeDoc(doc);
}

void BM_RazoesLeitura(benchmark::State& state) {
  const std::string& xml10 = TextoComItens(10);
  const std::string& xml500 = TextoComItens(500);
  const std::string& xml990 = TextoComItens(990);
  std::vector<std::unique_ptr<char[]>> restos;
  if (state.range(0) == 1) restos = HeapFragmentado();
  bench::TRodadas r;
  for (auto _ : state) {
    r.Medir("xmlReadMemory", [&] { ParseUmaVez(xml990); });
    r.Medir("10", [&] { LerUmaVez(xml10); });
    r.Medir("500", [&] { LerUmaVez(xml500); });
    r.Medir("990", [&] { LerUmaVez(xml990); });
  }
  const double t10 = r.Mediana("10"), t500 = r.Mediana("500"), t990 = r.Mediana("990");
  state.counters["xmlReadMemory_ms"] = r.Mediana("xmlReadMemory") / 1000;
  state.counters["ler_990_ms"] = t990 / 1000;
  state.counters["ler_990/xmlReadMemory"] = r.Razao("990", "xmlReadMemory");
  state.counters["item_990/item_500"] = (t990 - t500) / (t500 - t10);
  state.SetLabel(std::string(state.range(0) == 1 ? "heap fragmentado; " : "") +
                 "metas: ler_990/xmlReadMemory <= 1.5, item_990/item_500 <= 1.15");
}
BENCHMARK(BM_RazoesLeitura)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same cost-per-item ratio for libxml2's bare parse of the three texts, in rounds of their
// own: how much of the step from 500 to 990 items the machine (cache, allocator) makes by
// itself, whoever parses.
void BM_ParsePorItem(benchmark::State& state) {
  const std::string* textos[] = {&TextoComItens(10), &TextoComItens(500), &TextoComItens(990)};
  bench::TRodadas r;
  for (auto _ : state) {
    for (const std::string* xml : textos) {
      r.Medir(std::to_string(xml->size()), [&] { ParseUmaVez(*xml); });
    }
  }
  const double t10 = r.Mediana(std::to_string(textos[0]->size()));
  const double t500 = r.Mediana(std::to_string(textos[1]->size()));
  const double t990 = r.Mediana(std::to_string(textos[2]->size()));
  state.counters["item_990/item_500"] = (t990 - t500) / (t500 - t10);
}
BENCHMARK(BM_ParsePorItem)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading does not depend on the heap's history. Each round runs two children of this
// process, in turn (which goes first alternates): one on the heap as the parent left it
// (fresh), one that first leaves its heap fragmented (HeapFragmentado); each reads and
// parses the 10-, 100- and 990-item texts once to warm up, then times 7 of each, in turn, and
// reports the medians. Counters, as min, median and max over the rounds:
//   fresco_<n>/parse, frag_<n>/parse   reading over libxml2's bare parse of the same text, on
//                                      each heap (aim <= 1.5)
//   frag/fresco_<n>                    reading on the fragmented heap over reading on the
//                                      fresh one (aim <= 1.5)
//   fresco_<n>/parse_libc, frag_<n>/parse_libc   reading over the bare parse as libxml2 comes
//                                      (on the C library's malloc, as programs without the
//                                      tree allocator parse): each child, once its own
//                                      measures are taken, puts libxml2 back on malloc and
//                                      times 7 more bare parses of each text
// and the medians in ms of reading and parsing the 990-item text on each heap.
std::map<std::string, double> MedirNumFilho(bool fragmentar, const std::map<int, const std::string*>& textos) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    std::vector<std::unique_ptr<char[]>> restos;
    if (fragmentar) restos = HeapFragmentado();
    for (const auto& [n, xml] : textos) {
      ParseUmaVez(*xml);
      LerUmaVez(*xml);
    }
    bench::TRodadas r;
    for (int vez = 0; vez < 7; ++vez) {
      for (const auto& [n, xml] : textos) {
        r.Medir("parse_" + std::to_string(n), [&] { ParseUmaVez(*xml); });
        r.Medir("ler_" + std::to_string(n), [&] { LerUmaVez(*xml); });
      }
    }
    // libxml2 as it comes: every block of these parses is made and freed by the C library.
    xmlMemSetup(std::free, std::malloc, std::realloc, [](const char* t) { return ::strdup(t); });
    for (const auto& [n, xml] : textos) ParseUmaVez(*xml);
    for (int vez = 0; vez < 7; ++vez)
      for (const auto& [n, xml] : textos) r.Medir("parse_libc_" + std::to_string(n), [&] { ParseUmaVez(*xml); });
    std::string saida;
    for (const auto& [n, xml] : textos)
      for (const char* o : {"parse_", "ler_", "parse_libc_"})
        saida += o + std::to_string(n) + " " + std::to_string(r.Mediana(o + std::to_string(n))) + "\n";
    (void)!::write(tubo[1], saida.data(), saida.size());
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string saida;
  char bloco[1024];
  for (ssize_t lidos; (lidos = ::read(tubo[0], bloco, sizeof bloco)) > 0;) saida.append(bloco, static_cast<std::size_t>(lidos));
  ::close(tubo[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::map<std::string, double> medidas;
  std::istringstream linhas(saida);
  std::string nome;
  double us = 0;
  while (linhas >> nome >> us) medidas[nome] = us;
  return medidas;
}

void BM_LeituraEmQualquerHeap(benchmark::State& state) {
  const std::map<int, const std::string*> textos = {
      {10, &TextoComItens(10)}, {100, &TextoComItens(100)}, {990, &TextoComItens(990)}};
  bench::TRodadas r;
  bool fragmentadoPrimeiro = false;
  for (auto _ : state) {
    std::map<std::string, std::map<std::string, double>> heap;
    for (const bool fragmentar : {fragmentadoPrimeiro, !fragmentadoPrimeiro})
      heap[fragmentar ? "frag" : "fresco"] = MedirNumFilho(fragmentar, textos);
    fragmentadoPrimeiro = !fragmentadoPrimeiro;
    if (heap["frag"].empty() || heap["fresco"].empty()) {
      state.SkipWithError("um filho falhou");
      return;
    }
    for (const auto& [nome, medidas] : heap)
      for (const auto& [medida, us] : medidas) r.Registrar(nome + "/" + medida, us);
  }
  for (const auto& [n, xml] : textos) {
    const std::string t = std::to_string(n);
    r.Contar(state, "fresco_" + t + "/parse", "fresco/ler_" + t, "fresco/parse_" + t);
    r.Contar(state, "frag_" + t + "/parse", "frag/ler_" + t, "frag/parse_" + t);
    r.Contar(state, "frag/fresco_" + t, "frag/ler_" + t, "fresco/ler_" + t);
    r.Contar(state, "fresco_" + t + "/parse_libc", "fresco/ler_" + t, "fresco/parse_libc_" + t);
    r.Contar(state, "frag_" + t + "/parse_libc", "frag/ler_" + t, "frag/parse_libc_" + t);
  }
  for (const char* h : {"fresco", "frag"}) {
    state.counters[std::string(h) + "_ler_990_ms"] = r.Mediana(std::string(h) + "/ler_990") / 1000;
    state.counters[std::string(h) + "_parse_990_ms"] = r.Mediana(std::string(h) + "/parse_990") / 1000;
    state.counters[std::string(h) + "_parse_libc_990_ms"] = r.Mediana(std::string(h) + "/parse_libc_990") / 1000;
  }
  state.SetLabel("metas: <n>/parse <= 1.5, frag/fresco <= 1.5");
}
BENCHMARK(BM_LeituraEmQualquerHeap)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
