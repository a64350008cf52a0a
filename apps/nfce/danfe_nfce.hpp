// apps/nfce/danfe_nfce.hpp
// IDanfe: the DANFE printouts NFCe can link to its issuing component, one per layout the
// settings offer, and the settings of the roll report that the issuing component's print
// interface does not carry. Each printout is a TZeltDFeDANFeReport (fiscal/services), so once
// linked (TZeltNFe::SetDANFE) the document list prints and makes PDFs through it; NFCe only
// chooses which one and prepares it.
//   TZeltDFeDANFeReport* d = danfes.Componente(TLayoutDanfe::EscPos);   // nullptr: none here
//   danfes.AjustarRelatorioRolo({"logo.bmp", 80, 2, 2, 0, 0});
// The program implements it over its printout objects, which it owns; tests record the calls.
// The receipt printer itself is not behind this seam: NFCe owns it and prepares it directly.
#pragma once

#include <cstdint>
#include <string>

namespace zelt {
class TZeltDFeDANFeReport;
}

namespace zelt::nfce {

// The printouts, by the settings' choice of DANFE for NFC-e (index of "Fortes", "EscPos",
// "A4") and the NF-e one.
enum class TLayoutDanfe : std::uint8_t {
  Fortes,  // TZeltNFeDANFCeFortes: the NFC-e report for paper rolls
  EscPos,  // TZeltNFeDANFeESCPOS: the NFC-e on the receipt printer
  A4,      // TZeltNFeDANFCeFortesA4: the NFC-e report on A4
  NFe      // TZeltNFeDANFeRL: the NF-e DANFE
};

// What the roll report takes from the settings.
struct TAjustesRelatorioRolo {
  std::string Logo;
  int LarguraBobina = 0;
  int MargemSuperior = 0;
  int MargemInferior = 0;
  int MargemEsquerda = 0;
  int MargemDireita = 0;
  bool operator==(const TAjustesRelatorioRolo&) const = default;
};

class IDanfe {
 public:
  virtual ~IDanfe() = default;
  // The printout of that layout, owned by the implementation; nullptr when this build has none.
  virtual TZeltDFeDANFeReport* Componente(TLayoutDanfe layout) = 0;
  // Logo, roll width and margins of the roll report (Fortes).
  virtual void AjustarRelatorioRolo(const TAjustesRelatorioRolo& ajustes) = 0;
  // The printer the roll report prints on, by its name; raises when the name is no printer.
  virtual void DefinirImpressoraRelatorio(const std::string& nome) = 0;
};

// A build without printouts: no layout links a DANFE, and the roll settings go nowhere.
class TSemDanfe : public IDanfe {
 public:
  TZeltDFeDANFeReport* Componente(TLayoutDanfe) override { return nullptr; }
  void AjustarRelatorioRolo(const TAjustesRelatorioRolo&) override {}
  void DefinirImpressoraRelatorio(const std::string&) override {}
};

}  // namespace zelt::nfce
