// bench/danfe_escpos_bench.cpp
// The NFC-e receipt from document to printer bytes, without the port's transport time:
//   BM_DANFeESCPOS/N   ImprimirDANFE of the sample NFC-e grown to N items (each with a
//                      discount, so every item has its adjustment line): the DANFE's tagged
//                      lines, then the printer's code page 850 conversion, tag decoding and the
//                      send to the null port. Aim: 100 items under 5 ms (the printer's
//                      Imprimir, not the DANFE's lines, takes most of it).
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <string>

#include "fixtures/documentos_impressao.hpp"
#include "printing/documents/danfe_escpos.hpp"

namespace {

using namespace zelt;

TNFe DocumentoCom(int itens) {
  TNFe nfe = fixtures::NFCeBasica();
  const TDetCollectionItem modelo = nfe.Det[2];
  for (int i = nfe.Det.Count(); i < itens; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelo;
    det.Prod.nItem = i + 1;
    det.Prod.xProd = "FEIJAO CARIOCA TIPO 1 PACOTE 1KG <ITEM " + std::to_string(i + 1) + ">";
  }
  return nfe;
}

void BM_DANFeESCPOS(benchmark::State& state) {
  const TNFe nfe = DocumentoCom(static_cast<int>(state.range(0)));
  TZeltPosPrinter impressora;
  impressora.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
  impressora.SetPorta("NULL");
  TZeltNFeDANFeESCPOS danfe;
  danfe.SetPosPrinter(&impressora);
  danfe.ImprimeQRCodeLateral = true;
  for (auto _ : state) danfe.ImprimirDANFE(&nfe);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DANFeESCPOS)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

}  // namespace
