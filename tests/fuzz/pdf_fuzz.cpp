// tests/fuzz/pdf_fuzz.cpp
// Fuzzing the PDF writer: the input's bytes become a report of labels and memos holding
// random Unicode of every plane (controls, marks, private use, unassigned, surrogate halves and
// bytes that are no UTF-8 at all), words of thousands of characters and thousands of items,
// turned and underlined; the PDF must be written without a crash, and `qpdf --check` must find
// it sound.
// Under clang with -fsanitize=fuzzer (ZELT_FUZZ_LIBFUZZER) libFuzzer drives it; otherwise the
// program runs a seeded mutation loop of its own:
//   fuzz_pdf [seed] [runs]          # default seed 1, 200 runs
// (scripts/fuzz-pdf builds and runs it.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/relatorio.hpp"
#include "support/ambiente_qt.hpp"

namespace {

// Reads the input as a stream of choices; past its end, zeros.
class TLeitorDeEntrada {
 public:
  TLeitorDeEntrada(const std::uint8_t* dados, std::size_t tamanho) : FDados(dados), FTamanho(tamanho) {}
  bool Fim() const { return FPos >= FTamanho; }
  std::uint32_t Byte() { return FPos < FTamanho ? FDados[FPos++] : 0; }
  std::uint32_t Ate(std::uint32_t n) {  // 0 .. n - 1
    std::uint32_t v = Byte() << 16 | Byte() << 8 | Byte();
    return n == 0 ? 0 : v % n;
  }

 private:
  const std::uint8_t* FDados;
  std::size_t FTamanho;
  std::size_t FPos = 0;
};

void AnexarUtf8(std::string& s, std::uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {  // surrogate halves too: encoded as they are, invalid on purpose
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A text of the input's choosing: mostly characters of some block, now and then any code point
// of any plane, a raw byte, a blank, or a very long word.
std::string Texto(TLeitorDeEntrada& e) {
  static constexpr std::uint32_t kBlocos[] = {0x20,   0xC0,   0x300,  0x590,  0x600,  0x700,  0x780,  0x900,
                                              0x980,  0xA00,  0xB80,  0xD80,  0xE00,  0x1780, 0x2000, 0x2600,
                                              0x3040, 0x4E00, 0xAC00, 0xD800, 0xE000, 0xFFF0, 0x1F600, 0x10FF00};
  std::string s;
  const std::uint32_t tamanho = e.Byte() == 255 ? 1000 + e.Ate(5000) : e.Ate(60);
  const std::uint32_t bloco = kBlocos[e.Ate(std::size(kBlocos))];
  for (std::uint32_t i = 0; i < tamanho; ++i) {
    const std::uint32_t tipo = e.Fim() ? 0 : e.Byte() % 16;
    if (tipo < 10) AnexarUtf8(s, bloco + e.Byte() % 128);
    else if (tipo < 12) AnexarUtf8(s, e.Ate(0x110000));
    else if (tipo == 12) s += static_cast<char>(e.Byte());
    else if (tipo == 13) s += ' ';
    else AnexarUtf8(s, e.Ate(0x20));
  }
  return s;
}

zelt::TRelPaginas Relatorio(TLeitorDeEntrada& e, zelt::TRelMedidorQt& medidor) {
  using namespace zelt;
  TRelatorio rel;
  if (e.Byte() % 2 == 0) {
    rel.PapelPersonalizado(80, 0);
    rel.AlturaIlimitada = true;
  } else {
    rel.PapelA4(e.Byte() % 2 == 0);
  }
  static const char* const kFamilias[] = {"Arial", "Courier New", "Times New Roman", "Lucida Console", "Sem Tal Face"};
  TRelBanda& titulo = rel.NovaBandaTitulo("titulo", 40);
  for (int i = 0; i < 4; ++i) {
    TRelRotulo& r = titulo.Adicionar<TRelRotulo>("t" + std::to_string(i));
    r.Texto = Texto(e);
    r.Topo = i * 10;
    r.Fonte = TRelFonte{kFamilias[e.Ate(std::size(kFamilias))], 4.0 + e.Ate(20), e.Byte() % 2 == 0};
    r.FonteEditavel().Sublinhado = e.Byte() % 4 == 0;
    const std::uint32_t giro = e.Byte() % 3;
    r.Rotacao = giro == 0 ? 0 : giro == 1 ? 90 : 270;
  }
  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  const int quantos = static_cast<int>(e.Byte() == 255 ? 1000 + e.Ate(3000) : e.Ate(40));
  itens.DefinirQuantidadeRegistros(quantos);
  std::vector<std::string> textos;
  for (int i = 0; i < 16; ++i) textos.push_back(Texto(e));
  TRelBanda& det = itens.NovaBandaDetalhe("det", 12);
  det.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& memo = det.Adicionar<TRelMemo>("memo");
  memo.Alinhar = TRelAlinhar::Topo;
  det.AntesDeImprimir = [&itens, &memo, textos](TRelBanda&, bool&) {
    memo.Texto = textos[static_cast<std::size_t>(itens.Registro()) % textos.size()];
  };
  return rel.Preparar(medidor);
}

zelt::TRelMedidorQt& Medidor() {
  static zelt::TRelMedidorQt* medidor = new zelt::TRelMedidorQt();  // lives as long as Qt does
  return *medidor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  TLeitorDeEntrada e(dados, tamanho);
  const zelt::TRelPaginas paginas = Relatorio(e, Medidor());
  if (paginas.empty()) return 0;
  static const std::filesystem::path arquivo =
      std::filesystem::temp_directory_path() / ("zelt_fuzz_pdf_" + std::to_string(::getpid()) + ".pdf");
  zelt::GerarPDF(paginas, arquivo, {"fuzz", "fuzz", ""});
  const std::string qpdf = "qpdf --check '" + arquivo.string() + "' >/dev/null 2>&1";
  const int status = std::system(qpdf.c_str());
  if (status != 0) {
    std::fprintf(stderr, "qpdf --check recusou o PDF (status %d): %s\n", status, arquivo.string().c_str());
    std::abort();
  }
  std::filesystem::remove(arquivo);
  return 0;
}

#ifndef ZELT_FUZZ_LIBFUZZER
// The loop where libFuzzer is not at hand: random inputs from the seed, each then mutated a few
// times (bytes changed, cut, doubled), so runs keep near inputs that reach far.
int main(int argc, char** argv) {
  const unsigned long semente = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
  const unsigned long rodadas = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
  std::mt19937_64 aleatorio(semente);
  std::vector<std::uint8_t> entrada;
  for (unsigned long i = 0; i < rodadas; ++i) {
    if (i % 8 == 0) {
      entrada.resize(64 + aleatorio() % 4000);
      for (std::uint8_t& b : entrada) b = static_cast<std::uint8_t>(aleatorio());
    } else {
      switch (aleatorio() % 3) {
        case 0:
          for (int k = 0; k < 16 && !entrada.empty(); ++k)
            entrada[aleatorio() % entrada.size()] = static_cast<std::uint8_t>(aleatorio());
          break;
        case 1: entrada.resize(entrada.size() / 2 + 1); break;
        default: entrada.insert(entrada.end(), entrada.begin(), entrada.begin() + static_cast<long>(entrada.size() / 2)); break;
      }
    }
    LLVMFuzzerTestOneInput(entrada.data(), entrada.size());
  }
  std::printf("fuzz_pdf: %lu passed, 0 failed (seed %lu)\n", rodadas, semente);
  return 0;
}
#endif
