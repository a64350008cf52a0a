// fiscal/services/danfe_report.hpp
// TZeltDFeDANFeReport: the print interface of the issuing engine. The NF-e component links one
// DANFE component and the document list prints only through the virtual operations below; the
// printouts (the receipt-printer DANFE, the roll and A4 reports, the NF-e DANFE layouts) derive
// from this class, directly or through a report base of their own, and override the operations
// they support. This class prints nothing: each operation here refuses with the message
// "<operation> não implementado em: <class>" (EZeltNFeException, declared in zelt_nfe.hpp),
// the class being the derived one's NomeClasse; the stream forms name their file forms.
//
// "Document or none": every print operation takes the document to print, or nullptr for every
// document of the linked component's list. Stream forms write the PDF bytes into the caller's
// buffer, which the DANFE replaces whole.
//
// Links: the report and the NF-e component point at each other, borrowed on both sides.
// SetZeltNFe links both ways (and unlinks the report the component held before); whichever of
// the two goes first clears the other's link.
//
//   class TMeuDANFe : public TZeltDFeDANFeReport {
//    public:
//     using TZeltDFeDANFeReport::ImprimirDANFEPDF;   // keep the stream form visible
//     std::string NomeClasse() const override { return "TMeuDANFe"; }
//     void ImprimirDANFE(const TNFe* nfe) override { ... }
//   };
//   TMeuDANFe danfe;
//   danfe.ImprimirDANFEPDF(nullptr);   // "ImprimirDANFEPDF não implementado em: TMeuDANFe"
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"

namespace zelt {

class TZeltNFe;

class TZeltDFeDANFeReport {
 public:
  virtual ~TZeltDFeDANFeReport();
  TZeltDFeDANFeReport(const TZeltDFeDANFeReport&) = delete;
  TZeltDFeDANFeReport& operator=(const TZeltDFeDANFeReport&) = delete;

  // The class name the refusals carry.
  virtual std::string NomeClasse() const = 0;

  // ---- print operations (nfe: the document, or nullptr for the whole list) ----
  virtual void ImprimirDANFE(const TNFe* nfe);
  // The DANFE of a cancelled document: Cancelada on for one ImprimirDANFE, off afterwards even
  // when printing fails.
  virtual void ImprimirDANFECancelado(const TNFe* nfe);
  virtual void ImprimirDANFEResumido(const TNFe* nfe);
  // PDF files: ArquivoPDF names what was written.
  virtual void ImprimirDANFEPDF(const TNFe* nfe);
  virtual void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe);
  virtual void ImprimirDANFEResumidoPDF(const TNFe* nfe);
  virtual void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe);
  // Events and inutilizações: the linked component's event lote and inutilização request.
  virtual void ImprimirEVENTO(const TNFe* nfe);
  virtual void ImprimirEVENTOPDF(const TNFe* nfe);
  virtual void ImprimirEVENTOPDF(std::string& pdf, const TNFe* nfe);
  virtual void ImprimirINUTILIZACAO(const TNFe* nfe);
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* nfe);
  virtual void ImprimirINUTILIZACAOPDF(std::string& pdf, const TNFe* nfe);
  // The short "green" receipt of the document with the caller's QR text and closing message.
  virtual void ImprimirCupomVerde(std::string_view QRCode, std::string_view MsgRodape,
                                  const TNFe* nfe);

  // ---- settings the engine reads and writes ----
  // Copied into Ide.tpImp of the documents the list creates.
  TpcnTipoImpressao TipoDANFE() const { return FTipoDANFE; }
  virtual void SetTipoDANFE(TpcnTipoImpressao valor);
  const std::string& Logo() const { return FLogo; }
  void SetLogo(std::string_view caminho) { FLogo = std::string(caminho); }
  // Folder of the PDF files. Here the stored text, trimmed, with a trailing separator; a report
  // base with richer folder rules overrides both.
  virtual std::string PathPDF() const;
  virtual void SetPathPDF(std::string_view pasta);
  bool MostraPreview() const { return FMostraPreview; }
  void SetMostraPreview(bool v) { FMostraPreview = v; }
  int NumCopias() const { return FNumCopias; }
  void SetNumCopias(int n) { if (n >= 0) FNumCopias = n; }  // negative counts ignored
  // The PDF just written (the names of all files of one call, separated by CR LF).
  const std::string& ArquivoPDF() const { return FArquivoPDF; }
  // Printed as cancelled (on only during ImprimirDANFECancelado, unless a caller sets it).
  bool Cancelada() const { return FCancelada; }
  void SetCancelada(bool v) { FCancelada = v; }

  // 0-based position, in the linked component's list, of the document a PDF print refers to;
  // the document list sets it before asking for the PDF of one document.
  int FIndexImpressaoIndividual = 0;

  // ---- the link to the NF-e component ----
  TZeltNFe* ZeltNFe() const { return FZeltNFe; }
  // Links this report and the component both ways (nullptr unlinks); the component's former
  // report loses its link, and this report's former component its DANFE.
  void SetZeltNFe(TZeltNFe* componente);

 protected:
  TZeltDFeDANFeReport() = default;

  // "<operacao> não implementado em: <NomeClasse()>" as EZeltNFeException.
  [[noreturn]] void NaoImplementado(std::string_view operacao) const;
  void SetArquivoPDF(std::string_view arquivos) { FArquivoPDF = std::string(arquivos); }

 private:
  friend class TZeltNFe;  // the component keeps the back link in step from its side

  TpcnTipoImpressao FTipoDANFE = TpcnTipoImpressao::tiRetrato;
  std::string FLogo;
  std::string FPathPDF;
  bool FMostraPreview = true;
  int FNumCopias = 1;
  std::string FArquivoPDF;
  bool FCancelada = false;
  TZeltNFe* FZeltNFe = nullptr;  // borrowed
};

}  // namespace zelt
