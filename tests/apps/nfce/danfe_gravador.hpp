// tests/apps/nfce/danfe_gravador.hpp
// The printouts of the NFCe tests: each layout a DANFE of its own that records what it was
// asked to print (the document's number, or "lista" for the whole list) and can be told to
// fail, and the roll report's settings as they were last set.
//   TDanfesGravadores danfes;
//   k.NFe.SetDANFE(danfes.Componente(TLayoutDanfe::Fortes));
//   danfes.Fortes.Chamadas;   // {"ImprimirDANFE lista", "ImprimirDANFEPDF 12"}
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "apps/nfce/danfe_nfce.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/text.hpp"

namespace zelt::teste {

class TDanfeGravador : public TZeltDFeDANFeReport {
 public:
  explicit TDanfeGravador(std::string nome) : FNome(std::move(nome)) {}
  std::string NomeClasse() const override { return FNome; }

  std::vector<std::string> Chamadas;
  std::string FalhaImpressao;  // when set, printing raises this
  std::string FalhaPDF;        // when set, the PDF raises this
  std::string PastaPDF;        // when set, the PDF is written there as danfe-<nNF>.pdf

  // Each document printed, as a receipt shows it: "key|emission form|protocol|QR text".
  std::vector<std::string> Impressos;

  void ImprimirDANFE(const TNFe* nfe) override {
    Chamadas.push_back("ImprimirDANFE " + Alvo(nfe));
    if (!FalhaImpressao.empty()) throw EZeltNFeException(FalhaImpressao);
    if (nfe != nullptr) {
      Impressos.push_back(Resumo(*nfe));
    } else if (ZeltNFe() != nullptr) {
      for (int i = 0; i < ZeltNFe()->NotasFiscais().Count(); ++i)
        Impressos.push_back(Resumo(ZeltNFe()->NotasFiscais()[i].NFe()));
    }
  }
  void ImprimirDANFEPDF(const TNFe* nfe) override {
    Chamadas.push_back("ImprimirDANFEPDF " + Alvo(nfe));
    if (!FalhaPDF.empty()) throw EZeltNFeException(FalhaPDF);
    if (!PastaPDF.empty() && nfe != nullptr) {
      const std::string arquivo = PastaPDF + "/danfe-" + std::to_string(nfe->Ide.nNF) + ".pdf";
      std::ofstream(arquivo, std::ios::binary) << ConteudoPDF(*nfe);
      SetArquivoPDF(arquivo);
    }
  }
  static std::string ConteudoPDF(const TNFe& nfe) { return "%PDF-1.4 " + std::to_string(nfe.Ide.nNF); }
  using TZeltDFeDANFeReport::ImprimirDANFEPDF;

 private:
  std::string Resumo(const TNFe& nfe) const {
    std::string qr = nfe.infNFeSupl.qrCode;
    if (qr.empty() && ZeltNFe() != nullptr) qr = ZeltNFe()->GetURLQRCode(nfe);
    return SomenteNumeros(nfe.infNFe.ID) + "|" +
           (nfe.Ide.tpEmis == TpcnTipoEmissao::teNormal ? "1" : "9") + "|" + nfe.procNFe.nProt +
           "|" + qr;
  }
  static std::string Alvo(const TNFe* nfe) {
    if (nfe == nullptr) return "lista";
    return std::to_string(nfe->Ide.nNF) + (nfe->signature.SignatureValue.empty() ? "" : " assinada");
  }
  std::string FNome;
};

class TDanfesGravadores : public nfce::IDanfe {
 public:
  TDanfeGravador Fortes{"TZeltNFeDANFCeFortes"};
  TDanfeGravador EscPos{"TZeltNFeDANFeESCPOS"};
  TDanfeGravador A4{"TZeltNFeDANFCeFortesA4"};
  TDanfeGravador NFe{"TZeltNFeDANFeRL"};
  std::vector<nfce::TAjustesRelatorioRolo> Ajustes;  // every AjustarRelatorioRolo
  std::vector<std::string> Impressoras;        // every printer name set
  bool ImpressoraInexistente = false;          // DefinirImpressoraRelatorio raises

  TZeltDFeDANFeReport* Componente(nfce::TLayoutDanfe layout) override {
    using nfce::TLayoutDanfe;
    switch (layout) {
      case TLayoutDanfe::Fortes: return &Fortes;
      case TLayoutDanfe::EscPos: return &EscPos;
      case TLayoutDanfe::A4: return &A4;
      case TLayoutDanfe::NFe: return &NFe;
    }
    return nullptr;
  }
  void AjustarRelatorioRolo(const nfce::TAjustesRelatorioRolo& a) override { Ajustes.push_back(a); }
  void DefinirImpressoraRelatorio(const std::string& nome) override {
    Impressoras.push_back(nome);
    if (ImpressoraInexistente) throw EZeltException("Impressora não encontrada: " + nome);
  }
};

}  // namespace zelt::teste
