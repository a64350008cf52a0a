// bench/malvik_browse_bench.cpp
// Malvik's browse on a 1,000,000-record table of 200-byte records (NOME C20, VALOR N10,2,
// DATA D, DESCR C160) with the tags NOME, VALOR and DATA in one bag. The table is written as
// raw bytes once per run in a scratch folder (appending a million records one by one would
// take most of the run) and the tags are built by the table layer; it is opened shared, as
// malvik opens it. The screen is a real curses screen drawn into memory (its output goes to
// /dev/null and is never refreshed).
//   BM_PrimeiraPintura/o    the browse started on the table in order o (0 natural, 1 NOME,
//                           2 VALOR, 3 DATA): columns and frame built, 14 rows drawn.
//   BM_PaginaAbaixo/o       one PgDn with its 14 rows drawn (back to the top past the end).
//   BM_Refresco/o           the idle refresh: the count and the visible rows read again.
// Target: first paint and PgDn under 50 ms. Build with -DZELT_BENCH=ON (Release for figures
// that mean something).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_browse.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/tui_tela.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::TDbfTabela;

constexpr std::uint32_t kRegistros = 1000000;
constexpr std::uint16_t kTamanhoRegistro = 1 + 20 + 10 + 8 + 160;

void Campo(std::string& cabecalho, const char* nome, char tipo, std::uint8_t tamanho, std::uint8_t decimais) {
  char d[32] = {};
  std::strncpy(d, nome, 10);
  d[11] = tipo;
  d[16] = static_cast<char>(tamanho);
  d[17] = static_cast<char>(decimais);
  cabecalho.append(d, 32);
}

// The table as the file holds it: header, field descriptors, 0x0D, the records, 0x1A.
void EscreverTabela(const fs::path& arquivo) {
  std::string c(32, '\0');
  c[0] = 0x03;
  c[1] = 124, c[2] = 12, c[3] = 14;
  const std::uint32_t n = kRegistros;
  std::memcpy(&c[4], &n, 4);
  const std::uint16_t cabecalho = 32 + 4 * 32 + 1;
  std::memcpy(&c[8], &cabecalho, 2);
  std::memcpy(&c[10], &kTamanhoRegistro, 2);
  c[29] = 0x02;
  Campo(c, "NOME", 'C', 20, 0);
  Campo(c, "VALOR", 'N', 10, 2);
  Campo(c, "DATA", 'D', 8, 0);
  Campo(c, "DESCR", 'C', 160, 0);
  c += '\r';
  std::ofstream f(arquivo, std::ios::binary);
  f.write(c.data(), static_cast<std::streamsize>(c.size()));
  static const char* kInicios[] = {"MARIA ", "JOSE ", "ANA ", "JOAO ", "ANTONIO ", "FRANCISCA ", "CARLOS ", "PAULO "};
  std::string bloco;
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    const std::uint32_t x = i * 2654435761u;
    bloco += ' ';
    bloco += zelt::PadDireita(std::string(kInicios[x % 8]) + std::to_string(x % 999983), 20);
    char valor[16];
    std::snprintf(valor, sizeof valor, "%10.2f", static_cast<double>(x % 10000000) / 100.0);
    bloco += valor;
    char data[16];
    std::snprintf(data, sizeof data, "%04u%02u%02u", 2000 + x % 25, 1 + (x / 25) % 12, 1 + (x / 300) % 28);
    bloco += data;
    bloco += zelt::PadDireita("ITEM " + std::to_string(i), 160);
    if (bloco.size() >= (1u << 20)) {
      f.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
      bloco.clear();
    }
  }
  bloco += '\x1A';
  f.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
}

class TBase {
 public:
  TBase() {
    char modelo[] = "/tmp/zelt_malvik_browse_bench_XXXXXX";
    FPasta = ::mkdtemp(modelo);
    EscreverTabela(FPasta / "GRANDE.DBF");
    auto t = TDbfTabela::Abrir(FPasta / "GRANDE.DBF", {.Modo = zelt::TDbfModo::Exclusivo});
    for (const char* tag : {"NOME", "VALOR", "DATA"}) t->CriarTag({.Nome = tag, .Chave = tag}, FPasta / "GRANDE.cdx");
    t->Fechar();
  }
  ~TBase() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  const fs::path& Pasta() const { return FPasta; }

 private:
  fs::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

// A curses screen whose output goes nowhere: made with fd 1 on /dev/null (curses keeps
// writing to that descriptor), the benchmark's own output back on the real one afterwards.
zelt::TTuiTela& Tela() {
  static zelt::TTuiTela* tela = [] {
    ::setenv("TERM", "xterm-256color", 0);
    std::fflush(stdout);
    const int real = ::dup(1);
    const int nulo = ::open("/dev/null", O_WRONLY);
    ::dup2(nulo, 1);
    auto* t = new zelt::TTuiTela;
    std::fflush(stdout);
    ::dup2(real, 1);
    ::close(nulo);
    ::close(real);
    return t;
  }();
  return *tela;
}

// malvik with the big table in area 1, all its fields listed, in order o.
class TMalvikGrande {
 public:
  explicit TMalvikGrande(int ordem) : FMalvik(Tela(), zelt::malvik::TLinhaDeComando{}) {
    const std::string arquivo = (Base().Pasta() / "GRANDE.DBF").string();
    auto& e = FMalvik.Estado();
    FMalvik.Areas().Selecionar(1);
    FMalvik.Rede().NETUSE(arquivo);
    e.DBF[0] = arquivo;
    e.N_FILES = 1;
    zelt::malvik::ALL_FIELDS(FMalvik, 1, e.FIELD_N[0]);
    e.CUR_AREA = 1;
    e.CUR_DBF = arquivo;
    e.SYSFUNC = e.CUR_FUNC = 5;
    e.FUNC_SEL = 1;
    if (ordem > 0) {
      e.NTX[0][0] = (Base().Pasta() / "GRANDE.cdx").string();
      TDbfTabela& t = *FMalvik.Areas().Tabela(1);
      t.AbrirIndice(e.NTX[0][0]);
      t.DefinirOrdemPorNome(ordem == 1 ? "NOME" : ordem == 2 ? "VALOR" : "DATA");
      t.IrPrimeiro();
    }
  }
  zelt::malvik::TMalvik& Malvik() { return FMalvik; }

 private:
  zelt::malvik::TMalvik FMalvik;
};

void BM_PrimeiraPintura(benchmark::State& state) {
  TMalvikGrande m(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    m.Malvik().Areas().Tabela(1)->IrPrimeiro();
    zelt::malvik::TPassosDoBrowse browse(m.Malvik());
    if (!browse.Abrir()) state.SkipWithError("sem campos");
  }
}
BENCHMARK(BM_PrimeiraPintura)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaginaAbaixo(benchmark::State& state) {
  TMalvikGrande m(static_cast<int>(state.range(0)));
  zelt::malvik::TPassosDoBrowse browse(m.Malvik());
  browse.Abrir();
  for (auto _ : state) browse.PaginaAbaixo();
}
BENCHMARK(BM_PaginaAbaixo)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Refresco(benchmark::State& state) {
  TMalvikGrande m(static_cast<int>(state.range(0)));
  zelt::malvik::TPassosDoBrowse browse(m.Malvik());
  browse.Abrir();
  for (int i = 0; i < 1000; ++i) browse.PaginaAbaixo();  // somewhere in the middle
  for (auto _ : state) browse.Refrescar();
}
BENCHMARK(BM_Refresco)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
