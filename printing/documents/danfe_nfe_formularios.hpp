// printing/documents/danfe_nfe_formularios.hpp
// The layout forms of the NF-e DANFE (used by TZeltNFeDANFeRL, danfe_nfe_rl.hpp): the base form
// TfrlDANFeRL holds one report and its PDF output for one document; each layout builds its
// bands in Construir. A form lives for one print; the class operations below make the forms,
// run the job and free them, also when a step fails.
//   TfrlDANFeRL::SalvarPDF(CriarFormularioDANFe(danfe), danfe, nfe, "/pdf/x.pdf");
// Layout texts and rules: danfe_nfe_retrato.cpp (portrait and landscape, with the item grid and
// the additional data) and danfe_nfe_simplificado.cpp (the strip and the label).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/report/relatorio.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"

namespace zelt {

class TfrlDANFeRL {
 public:
  TfrlDANFeRL();
  virtual ~TfrlDANFeRL();
  TfrlDANFeRL(const TfrlDANFeRL&) = delete;
  TfrlDANFeRL& operator=(const TfrlDANFeRL&) = delete;

  std::unique_ptr<TRelatorio> RLNFe;  // A4, Arial; the layout changes paper and bands
  TFiltroPDF RLPDFFilter1;
  const TNFe* fpNFe = nullptr;           // borrowed
  TZeltNFeDANFeRL* fpDANFe = nullptr;    // borrowed
  TRelCor fpCorDestaqueProdutos{0xE5E5E5};  // alternate item rows
  int fpAuxDiferencaPDF = 0;             // 10 when writing PDF: left-aligned fields narrower
  int fpQuantItens = 0;

  // Builds the layout's bands for fpNFe with fpDANFe's settings.
  virtual void Construir() = 0;
  // Scales the report by NovaEscala when AlterarEscalaPadrao is set.
  void AjustarEscala();
  // Title and keywords of the PDF.
  void AjustarDadosPDF();

  using TFabrica = std::function<std::unique_ptr<TfrlDANFeRL>()>;
  // One print or preview job with every document, in order; nothing for an empty list.
  static void Imprimir(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe,
                       const std::vector<const TNFe*>& ANotas);
  // The PDF of one document into the file, or into the buffer.
  static void SalvarPDF(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe, const TNFe& ANFe,
                        const std::string& AFile);
  static void SalvarPDF(const TFabrica& fabrica, TZeltNFeDANFeRL& ADANFe, const TNFe& ANFe,
                        std::string& AStream);

 protected:
  // Made, built and scaled for the document.
  static std::unique_ptr<TfrlDANFeRL> Preparado(const TFabrica& fabrica, TZeltNFeDANFeRL& d,
                                                const TNFe& nfe, int auxDiferencaPDF);
};

// The base of the simplified strip and the label (danfe_nfe_simplificado.cpp). ProtocoloNFE
// stores a protocol text as the linked component's Protocolo, which their key band then prints
// in place of the document's own; without a component it does nothing.
//   auto form = CriarDANFeSimplificado();
//   form->fpDANFe = &danfe;
//   static_cast<TfrlDANFeRLPequeno&>(*form).ProtocoloNFE("135240000000001 06/05/2024 15:00:00");
class TfrlDANFeRLPequeno : public TfrlDANFeRL {
 public:
  void ProtocoloNFE(const std::string& sProtocolo);
};

std::unique_ptr<TfrlDANFeRL> CriarDANFeRetrato();
std::unique_ptr<TfrlDANFeRL> CriarDANFePaisagem();
std::unique_ptr<TfrlDANFeRL> CriarDANFeSimplificado();
std::unique_ptr<TfrlDANFeRL> CriarDANFeEtiqueta();

// The layout TipoDANFE and Etiqueta choose.
TfrlDANFeRL::TFabrica FabricaDoLayout(const TZeltNFeDANFeRL& d);

// The last break (blank, CR or LF) of texto whose prefix texto[0, p) cabe: the box shows that
// prefix and the continuation what follows the break. Empty when no break has a fitting prefix
// (the box stays empty, the whole text continues). cabe only gets worse as the prefix grows, so
// a binary search over the breaks finds what walking back word by word from the end finds.
std::optional<std::size_t> UltimaQuebraQueCabe(std::string_view texto,
                                               const std::function<bool(std::string_view)>& cabe);

}  // namespace zelt
