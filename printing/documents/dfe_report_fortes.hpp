// printing/documents/dfe_report_fortes.hpp
// What every printout laid out on the band engine (platform/report) shares:
//   - TDFeReportFortes: copying a printout component's print settings onto a report, preparing
//     the PDF output's file name, loading the shop's logo into an image, shrinking a memo's
//     font until its text fits, spreading a "|"-separated text over a width in pixels, and the
//     logo placement. It holds no state and keeps no reference to its arguments.
//   - TFiltroPDF: the PDF output of one print (file name, title, creator, keywords).
//   - TSaidaRelatorio: where printed and previewed pages go (CUPS and the modal preview, or a
//     recorder in tests), and TRecursosRelatorio, the measurer and output a printout uses.
//   - NomePDFDistinto: keeps the PDF files of one multi-document run apart.
//
//   TRelatorio rel;  ... bands ...
//   TDFeReportFortes::AjustarReport(rel, danfe);      // progress, dialog, printer, copies
//   TFiltroPDF filtro;
//   TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, "/srv/nfce/pdf/venda.pdf");
//   filtro.Gravar(rel.Preparar(medidor));
//   TDFeReportFortes::EspacejarTextoGrafico("#|Cód|Vl Total", 100, fonte, medidor)
//       // "#    Cód    Vl Total": the widest spread still narrower than 100 pixels
//
// Failures: AjustarFiltroPDF raises EZeltException "Erro ao gerar PDF. Arquivo não informado"
// and "Erro ao gerar PDF. Diretório: <pasta> não pode ser criado"; CarregarLogo raises the
// picture loader's error for a logo file that exists but cannot be read (bad picture bytes
// only answer false); TFiltroPDF::Gravar raises what GerarPDF raises.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/report/impressao.hpp"
#include "platform/report/medidor.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/relatorio.hpp"
#include "printing/documents/dfe_report.hpp"

namespace zelt {

// The PDF output of one print.
struct TFiltroPDF {
  std::string NomeArquivo;       // AjustarFiltroPDF fills it; empty for output into a buffer
  bool MostraProgresso = false;  // a progress window while writing (writing a PDF shows none)
  TRelInfoPDF Info;              // title, creator, keywords

  // The pages into NomeArquivo (its folder exists: AjustarFiltroPDF made it).
  void Gravar(const TRelPaginas& paginas) const;
  // The pages' PDF bytes in place of what destino held.
  void Gravar(const TRelPaginas& paginas, std::string& destino) const;
};

// Where printed and previewed pages go.
class TSaidaRelatorio {
 public:
  virtual ~TSaidaRelatorio() = default;
  virtual void Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes) = 0;
  virtual void Visualizar(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) = 0;
};

// The engine's own: Imprimir (the printer through CUPS) and the modal MostrarPreview.
TSaidaRelatorio& SaidaRelatorioPadrao();

// The text measurer and the output a printout uses; both borrowed. Unset, the Qt measurer
// (made on first use, kept for the component's life) and SaidaRelatorioPadrao.
class TRecursosRelatorio {
 public:
  TRecursosRelatorio();
  ~TRecursosRelatorio();
  TRecursosRelatorio(const TRecursosRelatorio&) = delete;
  TRecursosRelatorio& operator=(const TRecursosRelatorio&) = delete;

  const TRelMedidor& Medidor() const;
  void SetMedidor(const TRelMedidor* medidor) { FMedidor = medidor; }
  TSaidaRelatorio& Saida() const { return FSaida != nullptr ? *FSaida : SaidaRelatorioPadrao(); }
  void SetSaida(TSaidaRelatorio* saida) { FSaida = saida; }

 private:
  const TRelMedidor* FMedidor = nullptr;
  TSaidaRelatorio* FSaida = nullptr;
  mutable std::unique_ptr<TRelMedidor> FMedidorQt;
};

class TDFeReportFortes {
 public:
  // Progress window := MostraStatus; print dialog := MostraSetup and not MostraPreview (a
  // preview has its own print button). Only with NumCopias above 0: the printer := Impressora
  // when given, one-sided, NumCopias copies; with 0 the printer's own settings stay.
  static void AjustarReport(TRelatorio& FReport, const TZeltDFeReport& AConfig);
  // The report's margins := the component's (millimetres).
  static void AjustarMargem(TRelatorio& FReport, const TZeltDFeReport& AConfig);
  // The trimmed AFile as the output file: a bare name goes to the program's folder; the folder
  // of any other is created with its parents. Progress := MostraStatus.
  static void AjustarFiltroPDF(TFiltroPDF& PDFFilter, const TZeltDFeReport& AConfig,
                               std::string_view AFile);
  // For output into a caller's buffer: progress := MostraStatus, no file.
  static void AjustarFiltroStream(TFiltroPDF& PDFFilter, const TZeltDFeReport& AConfig);
  // Clears the image, then loads ALogo: a file when it names one (the picture formats Qt
  // reads), else the text's own bytes as a picture. False for a blank ALogo and for bytes that
  // are no picture (the image stays empty).
  static bool CarregarLogo(TRelImagem& ALogoImage, std::string_view ALogo);
  // Lowers the memo's font one point at a time while its whole text, as one line, is wider
  // than the memo, never below max(TamanhoMinimo, 1). Only the size changes.
  static void DiminuirFonteSeNecessario(TRelMemo& ARLMemo, int TamanhoMinimo,
                                        const TRelMedidor& medidor);
  // AText justified (EspalharColunas) to the most characters whose width in AFonte stays under
  // AWidth pixels; with single blanks when even one more character than AText reaches it.
  static std::string EspacejarTextoGrafico(std::string_view AText, double AWidth,
                                           const TRelFonte& AFonte, const TRelMedidor& medidor);
  // Scaling := Dimensionar, stretching := Esticar; when any of Altura, Esquerda, Topo, Largura
  // is above 0, all four bounds are taken as they stand.
  static void AjustarLogo(TRelImagem& ALogoImage, const TExpandeLogoMarcaConfig& APropExpandeLogoMarca);
};

// The name a file of a multi-document PDF run gets: nome itself the first time; when an
// earlier document of the run already took it, the name with "-" + posicao (the document's
// 1-based place in the run) before its extension, or a further number until it is free. The
// name taken is added to usados.
//   NomePDFDistinto("/pdf/venda.pdf", usados, 1)   // "/pdf/venda.pdf"
//   NomePDFDistinto("/pdf/venda.pdf", usados, 2)   // "/pdf/venda-2.pdf"
std::string NomePDFDistinto(const std::string& nome, std::set<std::string>& usados, int posicao);

// The PDF of every document of the linked component's list: gravar writes one (the file names
// the run took so far in usados) and answers the file it wrote, or empty; the names written so
// far, CR LF between, go to registrar after each. FIndexImpressaoIndividual stands at each
// document's position while it is written and returns to 0 at the end, also on failure.
// No linked component: semComponente as EZeltException.
void GravarPDFsDaLista(
    TZeltDFeReport& danfe, const char* semComponente,
    const std::function<std::string(const TNFe& nfe, std::set<std::string>& usados)>& gravar,
    const std::function<void(const std::string& arquivos)>& registrar);

}  // namespace zelt
