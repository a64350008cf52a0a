// bench/entradas_hostis_bench.cpp
// What hostile files and answers cost before the readers refuse them: time per run (the
// benchmark's own figure) and the peak resident memory one run adds (pico_MB: the process's
// VmHWM after the runs, less its resident set before them, the peak having been reset through
// /proc/self/clear_refs first).
//   BM_TxtItensDemais/n        an NF-e TXT file of n item lines of five bytes ("H|1|" LF),
//                              loaded and read as "Importar TXT/XML" does: refused for more
//                              than 990 items (16,000 once took 9.6 s and 1.24 GB under the
//                              sanitizers);
//   BM_TxtQueNaoEhTxt/n        an XML file of one line of n bytes offered to the TXT reader
//                              first, as the import does with any file: refused at its header;
//   BM_TxtListaLonga/n         n records of a small repeated group (a referenced NF-e key,
//                              "B13|" LF) under a valid header: read, linear in the file;
//   BM_DistDFeEntradasDemais/n a distribution answer of n summaries of about 420 bytes each
//                              (40,000 once took 75 s and 1.86 GB, 150,000 never ended),
//                              through the whole call with its answer scripted and saved as
//                              the settings' default does: refused;
//   BM_DistDFeCinquenta        the largest answer allowed, 50 such summaries, for comparison.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fiscal/formats/nfe_txt_reader.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/compactar.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

double CampoDeStatusKB(const char* campo) {
  std::ifstream in("/proc/self/status");
  const std::string nome = std::string(campo) + ":";
  for (std::string linha; std::getline(in, linha);)
    if (linha.rfind(nome, 0) == 0) return std::stod(linha.substr(nome.size()));
  return 0;
}

// Resets the process's peak resident set to its current one and tells how much the peak grows
// above it from then on.
class TPicoDeMemoria {
 public:
  TPicoDeMemoria() {
    std::ofstream("/proc/self/clear_refs") << "5";
    FBase = CampoDeStatusKB("VmRSS");
  }
  double AcimaMB() const { return (CampoDeStatusKB("VmHWM") - FBase) / 1024.0; }

 private:
  double FBase = 0;
};

// A file of this process's own, removed at the end.
class TArquivo {
 public:
  explicit TArquivo(const std::string& conteudo)
      : FCaminho(fs::temp_directory_path() /
                 ("zelt-hostil-" + std::to_string(::getpid()) + "-" + std::to_string(++FConta))) {
    std::ofstream(FCaminho, std::ios::binary) << conteudo;
  }
  ~TArquivo() {
    std::error_code ec;
    fs::remove(FCaminho, ec);
  }
  const fs::path& Caminho() const { return FCaminho; }

 private:
  static inline int FConta = 0;
  fs::path FCaminho;
};

// Loads and reads the file as the import does; "recusado" when the reader refused it (false
// or its refusal), "lido" otherwise.
bool LerTxt(const fs::path& arquivo) {
  TNFe nfe;
  TNFeRTXT txt(nfe);
  txt.CarregarArquivo(arquivo);
  try {
    return txt.LerTxt();
  } catch (const EZeltException&) {
    return false;
  }
}

void MedirTxt(benchmark::State& state, const std::string& conteudo, bool lido) {
  const TArquivo arquivo(conteudo);
  const TPicoDeMemoria pico;
  for (auto _ : state)
    if (LerTxt(arquivo.Caminho()) != lido) state.SkipWithError(lido ? "recusado" : "aceito");
  state.counters["pico_MB"] = pico.AcimaMB();
  state.counters["arquivo_KB"] = static_cast<double>(conteudo.size()) / 1024.0;
}

const std::string kCabecalhoTxt = "NOTA FISCAL|1\nA|4.00|NFe35240512345678000195550010000000011000000017\n";

void BM_TxtItensDemais(benchmark::State& state) {
  std::string texto = kCabecalhoTxt;
  for (std::int64_t i = 0; i < state.range(0); ++i) texto += "H|1|\n";
  MedirTxt(state, texto, false);
}
BENCHMARK(BM_TxtItensDemais)->Arg(16'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_TxtQueNaoEhTxt(benchmark::State& state) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>" +
                          std::string(static_cast<std::size_t>(state.range(0)), 'x') + "</NFe>";
  MedirTxt(state, xml, false);
}
BENCHMARK(BM_TxtQueNaoEhTxt)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void BM_TxtListaLonga(benchmark::State& state) {
  std::string texto = kCabecalhoTxt;
  for (std::int64_t i = 0; i < state.range(0); ++i) texto += "B13|\n";
  MedirTxt(state, texto, true);
}
BENCHMARK(BM_TxtListaLonga)->Arg(16'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// ---- DF-e distribution ----

// One summary entry of about 420 bytes.
std::string Entrada(int nsu) {
  const std::string res =
      "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>"
      "35240511222333000181550010000005011314159267</chNFe><CNPJ>11222333000181</CNPJ><xNome>"
      "FORNECEDOR DE TESTE LTDA</xNome><IE>111111111119</IE><dhEmi>2024-05-06T10:20:30-03:00"
      "</dhEmi><tpNF>1</tpNF><vNF>350.00</vNF><digVal>ZGlnZXN0LXBsYWNlaG9sZGVyLTIw</digVal>"
      "<dhRecbto>2024-05-06T10:21:30-03:00</dhRecbto><nProt>135240000000501</nProt><cSitNFe>1"
      "</cSitNFe></resNFe>";
  std::string n = std::to_string(nsu);
  n.insert(0, 15 - n.size(), '0');
  return "<docZip NSU=\"" + n + "\" schema=\"resNFe_v1.01.xsd\">" + CodificarBase64(CompactarGzip(res)) +
         "</docZip>";
}

std::string RespostaDistribuicao(std::int64_t n) {
  std::string r =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/"
      "05/soap-envelope\"><soap:Body><nfeDistDFeInteresseResult xmlns=\"http://www.portalfiscal.inf."
      "br/nfe/wsdl/NFeDistribuicaoDFe\"><retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>AN_1.7.2</verAplic><cStat>138</cStat><xMotivo>"
      "Documento localizado</xMotivo><dhResp>2024-05-08T10:20:30-03:00</dhResp><ultNSU>"
      "000000000000004</ultNSU><maxNSU>000000000000004</maxNSU><loteDistDFeInt>";
  for (std::int64_t i = 1; i <= n; ++i) r += Entrada(static_cast<int>(i));
  return r + "</loteDistDFeInt></retDistDFeInt></nfeDistDFeInteresseResult></soap:Body></soap:Envelope>";
}

// The call as a shop makes it, its answer saved (in a folder of this process's own, removed
// after the runs).
void MedirDistribuicao(benchmark::State& state, std::int64_t entradas, bool aceita) {
  const std::string resposta = RespostaDistribuicao(entradas);
  const fs::path pasta = fs::temp_directory_path() / ("zelt-hostil-" + std::to_string(::getpid()));
  struct TRemover {
    fs::path p;
    ~TRemover() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } remover{pasta};
  TZeltNFe nfe;
  TConfiguracoesNFe& c = nfe.Configuracoes();
  c.Geral().SetModeloDF(TpcnModeloDF::moNFe);
  c.Arquivos().SetPathSchemas((fs::path(ZELT_SOURCE_DIR) / "schemas" / "PL_009_V4").string());
  c.Arquivos().SetPathSalvar(pasta.string());
  c.Arquivos().SetSalvar(false);
  c.WebServices().SetParamsTexto("[NFe_AN_H]\r\nNFeDistribuicaoDFe_1.01=https://autoridade.test/ws/NFeDistribuicaoDFe\r\n");
  nfe.OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                       std::string& r, int& http, int&) {
    r = resposta;
    http = 200;
  };
  TDistribuicaoDFe& d = nfe.WebServices().DistribuicaoDFe();
  const TPicoDeMemoria pico;
  for (auto _ : state) {
    d.CNPJCPF = "12345678000195";
    d.ultNSU = "0";
    bool ok = false;
    try {
      ok = d.Executar();
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok != aceita) state.SkipWithError(aceita ? "recusada" : "aceita");
  }
  state.counters["pico_MB"] = pico.AcimaMB();
  state.counters["resposta_MB"] = static_cast<double>(resposta.size()) / (1024.0 * 1024.0);
}

void BM_DistDFeEntradasDemais(benchmark::State& state) { MedirDistribuicao(state, state.range(0), false); }
BENCHMARK(BM_DistDFeEntradasDemais)->Arg(51)->Arg(40'000)->Arg(150'000)->Unit(benchmark::kMillisecond);

void BM_DistDFeCinquenta(benchmark::State& state) { MedirDistribuicao(state, 50, true); }
BENCHMARK(BM_DistDFeCinquenta)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
