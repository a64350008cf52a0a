// The programs the tests start run without symbolizing; a sanitizer report of theirs comes
// back to the test with each frame named again (support/relatorio_sanitizador.hpp). Checked on a
// report whose frame points into this very program, at a function of this file.
#include "support/relatorio_sanitizador.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zelt::teste {
// Not inlined, so that its address is its own.
__attribute__((noinline)) int QuadroDoRelatorioDeTeste(int x) { return x * 3 + 1; }
// Overflows an int when called with a positive value: undefined behaviour.
__attribute__((noinline)) int SomaQueEstoura(int x) {
  volatile int maior = 2147483647;
  return maior + x;
}
}  // namespace zelt::teste

namespace {

using ::testing::HasSubstr;

// This program's load bias: a module offset as the sanitizers print it is the address less it.
std::uintptr_t BaseDoPrograma() {
  std::uintptr_t base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* dado) {
        *static_cast<std::uintptr_t*>(dado) = info->dlpi_addr;
        return 1;  // the first one is the program itself
      },
      &base);
  return base;
}

TEST(RelatorioSanitizador, QuadrosPorModuloEDeslocamentoGanhamNomeArquivoELinha) {
  const std::string programa = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto endereco = reinterpret_cast<std::uintptr_t>(&zelt::teste::QuadroDoRelatorioDeTeste);
  char deslocamento[32];
  std::snprintf(deslocamento, sizeof deslocamento, "0x%zx",
                static_cast<std::size_t>(endereco - BaseDoPrograma()));
  const std::string relatorio =
      "=================================================================\n"
      "==4242==ERROR: LeakSanitizer: detected memory leaks\n"
      "\n"
      "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n"
      "    #0 0x7f3a11223344  (/nao/existe/libasan.so.8+0xb9c17)\n"
      "    #1 0x4f1a2b  (" + programa + "+" + deslocamento + ")\n"
      "\n"
      "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n";
  const std::string com = zelt::teste::ComSimbolos(relatorio);
  EXPECT_THAT(com, HasSubstr(std::string(deslocamento) + ") in zelt::teste::QuadroDoRelatorioDeTeste"));
  EXPECT_THAT(com, HasSubstr("relatorio_sanitizador_test.cpp:"));
  // A module that cannot be read leaves its frame as it was; the rest of the report is kept.
  EXPECT_THAT(com, HasSubstr("(/nao/existe/libasan.so.8+0xb9c17)\n"));
  EXPECT_THAT(com, HasSubstr("SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n"));
  EXPECT_EQ(zelt::teste::QuadroDoRelatorioDeTeste(1), 4);
}

TEST(RelatorioSanitizador, SaidaSemRelatorioVoltaComoEra) {
  for (const std::string& saida : {std::string(), std::string("ok\n#1 0x10 (/bin/sh+0x10)\nsem fim"),
                                  std::string("Retorno.ini gravado\n")}) {
    EXPECT_EQ(zelt::teste::ComSimbolos(saida), saida);
  }
}

// The sanitizer build stops undefined behaviour with a trap where it happens; the program reports
// it, whatever its environment, with the stack whose first frame is that file and line.
TEST(RelatorioSanitizador, ComportamentoIndefinidoRelatadoComArquivoELinha) {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_DEATH(std::exit(zelt::teste::SomaQueEstoura(1) == 0 ? 0 : 1),
               "AddressSanitizer: ILL.*#0 0x[0-9a-f]+ in zelt::teste::SomaQueEstoura\\(int\\) "
               "[^ ]*relatorio_sanitizador_test.cpp:2[0-9]");
#else
  GTEST_SKIP() << "só no build com os sanitizadores";
#endif
}

}  // namespace
