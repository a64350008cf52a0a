// platform/report/impressao.hpp
// Prepared pages to a printer (through CUPS, as Qt prints) and to a preview window.
//   TRelOpcoesImpressao op;
//   op.Impressora = "EPSON_TM_T20";  op.Copias = 2;  op.DesligarDuplex = true;
//   Imprimir(paginas, op);                       // false when the user cancelled the dialog
//   Imprimir(paginas, rel.Impressao);            // as the printout set its report
//   MostrarPreview(paginas, {.Titulo = "DANFe", .Impressao = op, .Pdf = info});   // modal
// Failures raise EZeltException: "Impressora não encontrada: <nome>" for a name the system
// does not know, "Nenhuma impressora disponível" with no name and no default printer,
// "Erro ao imprimir: ..." when the printer cannot start or finish the job, and a message of
// its own when a dialog or the preview is asked of a program whose Qt application has no
// windows. An empty page list prints nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/report/pagina.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/relatorio.hpp"

class QDialog;
class QPrinter;

namespace zelt {

bool Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes);
// Whether the system has a printer of that name (as Imprimir would find it).
bool ImpressoraExiste(const std::string& nome);
// The pages onto a printer the caller set up (any output format Qt offers).
void ImprimirEm(const TRelPaginas& paginas, QPrinter& impressora);

struct TRelOpcoesPreview {
  std::string Titulo;            // window caption
  TRelOpcoesImpressao Impressao; // for the window's print button (it shows the print dialog)
  TRelInfoPDF Pdf;               // for its "Salvar PDF" button
  bool SempreVisivel = true;     // stays above the program's other windows
};

// The preview window, not yet shown: pages at a zoom, page by page, with print, "Salvar PDF"
// and close buttons. Errors of those buttons show in a message box.
std::unique_ptr<QDialog> CriarPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes);
// Shows it modally and returns when it is closed.
void MostrarPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes);

}  // namespace zelt
