// tests/printing/documents/apoio_escpos.hpp
// The receipt-printer DANFE's test bench: a real TZeltPosPrinter (ESC/POS Epson, 48 columns,
// condensed 64, UTF-8 so that decoded lines compare with the texts as written) on a file port
// in a throw-away folder, linked to a TZeltNFeDANFeESCPOS, and readers of what it printed.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/text.hpp"
#include <gtest/gtest.h>

#include "printing/device/decodificador_escpos.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/documents/danfe_escpos.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {

struct ImpressoraEscPos {
  explicit ImpressoraEscPos(bool traduzirTags = true) {
    p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
    p.SetDormidor(dormidor);
    p.SetPorta((pasta / "saida.prn").string());
    p.SetPaginaDeCodigo(TZeltPosPaginaCodigo::pcUTF8);
    p.SetTraduzirTags(traduzirTags);
    danfe.SetPosPrinter(&p);
  }
  std::string Saida() { return LerArquivo(pasta / "saida.prn"); }
  // The decoded receipt: printed lines and "[...]" commands.
  TEscPos Recibo() { return Decodificar(Saida()); }
  // The printed lines, blanks on the right dropped.
  std::vector<std::string> Linhas() {
    std::vector<std::string> r;
    for (const std::string& l : Recibo().Linhas) r.push_back(TrimDireita(l));
    return r;
  }
  // The commands alone, in order.
  std::vector<std::string> Comandos() {
    std::vector<std::string> r;
    for (const std::string& i : Recibo().Itens)
      if (!i.empty() && i[0] == '[') r.push_back(i);
    return r;
  }
  bool TemLinha(const std::string& linha) {
    const auto l = Linhas();
    return std::find(l.begin(), l.end(), linha) != l.end();
  }
  bool TemTexto(const std::string& parte) { return Saida().find(parte) != std::string::npos; }

  PastaDescartavel pasta{"zelt_danfe"};
  TDormidorGravador dormidor;
  TZeltPosPrinter p;
  TZeltNFeDANFeESCPOS danfe;
};

// The text against its golden file tests/fixtures/danfe_escpos/<pasta>/<nome>.txt; with
// ZELT_REGERAR_GOLDEN=1 the file is written anew first (on purpose only).
inline void CompararComDourado(const std::string& pasta, const std::string& nome, const std::string& texto) {
  const std::filesystem::path dir = std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/danfe_escpos" / pasta;
  const std::filesystem::path arquivo = dir / (nome + ".txt");
  if (const char* regerar = std::getenv("ZELT_REGERAR_GOLDEN"); regerar != nullptr && std::string(regerar) == "1") {
    std::filesystem::create_directories(dir);
    GravarArquivo(arquivo, texto);
  }
  EXPECT_EQ(texto, LerArquivo(arquivo)) << "golden: " << arquivo;
}

}  // namespace zelt::teste
