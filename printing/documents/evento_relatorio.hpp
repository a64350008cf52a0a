// printing/documents/evento_relatorio.hpp
// The event report: the printed representation of one NF-e event (correction letter,
// cancellation, the recipient's manifestations, EPEC, deadline extensions and their
// cancellations, cancellation by substitution, delivery proof and failure, interested party,
// financial reconciliation), an A4 portrait report on the band engine, to the printer, to the
// modal preview, to a PDF file or into a caller's buffer. The NF-e DANFE component prints each
// event of its lote through it, with the event's document when it has it.
//
// The report, band by band: the page header (logo, the event's title, "Não possui valor
// fiscal..." and "CONSULTE A AUTENTICIDADE..."), the document (model, series, number and
// month/year cut from the event's key, the key in groups and as a Code 128 barcode), the event
// and the authority's answer, the justification, the issuer and the recipient (only with the
// document), the conditions of use or the kind's description, the correction, and the footer
// with the printing time, the user and the system. Which of them show, and what the kind's
// title and description say, follow the event's kind (tpEvento). The watermark picture lies
// behind the bands.
//
//   TDANFeRelatorioNFe d{danfe, recursos};
//   TfrlDANFeEventoRLRetrato::SalvarPDF(d, lote.Evento[0], "/srv/pdf/1101113524...-procEventoNFe.pdf", &nfe);
//   TfrlDANFeEventoRLRetrato::Imprimir(d, lote.Evento[0], nullptr);   // printer or preview
//
// Everything is borrowed for the one call; the report lives for that call. A key shorter than
// 44 characters prints the parts it has.
// Failures: the PDF file's "Erro ao gerar PDF. Arquivo não informado" and "Erro ao gerar PDF.
// Diretório: <pasta> não pode ser criado" (EZeltException) before anything is laid out; the
// engine's and the output's own errors as they come.
#pragma once

#include <memory>
#include <string>

#include "fiscal/services/env_evento.hpp"
#include "printing/documents/relatorio_nfe_base.hpp"

namespace zelt {

// What every layout of the event report shares: the report RLEvento, the working fields and the
// run of one print. A layout adds its bands and its before-print step.
class TfrlDANFeEventoRL {
 public:
  virtual ~TfrlDANFeEventoRL();
  TfrlDANFeEventoRL(const TfrlDANFeEventoRL&) = delete;
  TfrlDANFeEventoRL& operator=(const TfrlDANFeEventoRL&) = delete;

  TRelatorio& RLEvento() { return *FRLEvento; }

 protected:
  TfrlDANFeEventoRL(const TDANFeRelatorioNFe& ADANFe, const TInfEventoCollectionItem& FEventoNFe);

  // Printer or preview; the preview is titled with the document's key digits.
  void ExecutarImpressao(const TNFe* ANFe);
  // PDF into the file (arquivo) or the buffer (destino); with the document, its title and
  // keywords.
  void ExecutarPDF(const TNFe* ANFe, const std::string* arquivo, std::string* destino);

  const TDANFeRelatorioNFe& fpDANFe;
  const TInfEventoCollectionItem& fpEventoNFe;
  const TNFe* fpNFe = nullptr;

 private:
  std::unique_ptr<TRelatorio> FRLEvento;
};

// The portrait layout, the one the class operations print.
class TfrlDANFeEventoRLRetrato final : public TfrlDANFeEventoRL {
 public:
  static void Imprimir(const TDANFeRelatorioNFe& ADANFe, const TInfEventoCollectionItem& FEventoNFe,
                       const TNFe* ANFe);
  static void SalvarPDF(const TDANFeRelatorioNFe& ADANFe, const TInfEventoCollectionItem& FEventoNFe,
                        const std::string& AFile, const TNFe* ANFe);
  static void SalvarPDF(const TDANFeRelatorioNFe& ADANFe, const TInfEventoCollectionItem& FEventoNFe,
                        std::string& AStream, const TNFe* ANFe);

 private:
  TfrlDANFeEventoRLRetrato(const TDANFeRelatorioNFe& ADANFe,
                           const TInfEventoCollectionItem& FEventoNFe);
  void CriarBandas();
  void AjustarLayout();
  void Preencher();
};

}  // namespace zelt
