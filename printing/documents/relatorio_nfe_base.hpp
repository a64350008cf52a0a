// printing/documents/relatorio_nfe_base.hpp
// What the NF-e DANFE component hands the A4 reports it prints beside the DANFE (the event
// report, evento_relatorio.hpp, and the inutilização report, inutilizacao_relatorio.hpp):
// its print and layout settings, its watermark and font choice, where the pages go and the
// clock of the printing time; and the parts both reports share (the font rule over a band's
// controls, the PDF's creator, the printout's number text).
//
//   TDANFeRelatorioNFe d{danfe, recursos};      // danfe: a TZeltNFeDANFEClass
//   d.Fonte.Nome = TNomeFonte::nfCourierNew;    // every band text in Courier, one point smaller
//   TfrlDANFeEventoRLRetrato::SalvarPDF(d, evento, "/srv/pdf/evento.pdf", &nfe);
//
// Everything is borrowed for one call; nothing here raises.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/datetime.hpp"
#include "platform/report/relatorio.hpp"
#include "printing/documents/danfe_classes.hpp"
#include "printing/documents/dfe_report_fortes.hpp"

namespace zelt {

// Font family of the NF-e report texts.
enum class TNomeFonte : std::uint8_t { nfTimesNewRoman, nfCourierNew, nfArial };

struct TFonteRelatorioNFe {
  TNomeFonte Nome = TNomeFonte::nfTimesNewRoman;
  bool Negrito = false;  // data fields in bold
};

// The calling NF-e DANFE component as its reports see it.
struct TDANFeRelatorioNFe {
  TDANFeRelatorioNFe(const TZeltNFeDANFEClass& danfe, TRecursosRelatorio& recursos)
      : DANFe(danfe), Recursos(recursos) {}

  const TZeltNFeDANFEClass& DANFe;  // copies, printer, preview, margins, logo, footer texts
  TRecursosRelatorio& Recursos;     // text measurer and where printed pages go
  std::string MarcadAgua;           // picture file behind the bands; ignored when missing
  TFonteRelatorioNFe Fonte;
  const TRelogio* Relogio = nullptr;  // the printing time; nullptr: the system's clock
  // The issuer's name, for a report whose document names only its CNPJ (the inutilização's).
  std::string NomeEmitente;

  TDateTime Agora() const { return (Relogio != nullptr ? *Relogio : RelogioDoSistema()).Agora(); }
};

namespace relatorio_nfe {

// Tags of the controls: the font step picks the value fields by theirs.
inline constexpr int kTagLegenda = 10;
inline constexpr int kTagSecao = 30;
inline constexpr int kTagCabecalho = 40;
inline constexpr int kTagValor = 70;
inline constexpr double kAlturaCaixa = 30;

inline constexpr const char* kCriadorPDF = "Projeto Zelt (Componente NF-e)";
inline constexpr double kPixelsPorPolegada = 96;

// Every control placed directly in a band of the report gets the family of fonte.Nome (Courier
// New one point smaller); with negritoTag, those whose Tag is that number get fonte.Negrito as
// their only style.
void AplicarFonte(TRelatorio& rel, const TFonteRelatorioNFe& fonte, int negritoTag = -1);

// "DD/MM/YYYY hh:nn:ss".
std::string DataHora(TDateTime d);

// A one-line label of the given box, Arial tamanho, not sized to its text.
TRelRotulo& Texto(TRelContainer& c, const std::string& nome, double x, double y, double largura,
                  double altura, double tamanho, bool negrito, int tag,
                  TRelAlinhamento alinhamento = TRelAlinhamento::Esquerda, std::string texto = {});
// A framed box kAlturaCaixa high with its caption (6 pt, "rl" + nome) at the top and its value
// field (Arial 9 bold, tag 70, "rll" + nome) below, all directly in the band, as the font
// step wants them; the value field is returned.
TRelRotulo& Caixa(TRelBanda& b, const std::string& nome, const char* legenda, double x, double y,
                  double largura);
// A memo stacked at the top of its container, growing with its text.
TRelMemo& MemoEmpilhado(TRelContainer& c, const std::string& nome, double tamanho, bool negrito,
                        int tag);

// nNF in nine digits grouped by three with "." ("000.000.456").
std::string NumeroAgrupado(int nNF);

// The report scaled by NovaEscala against 96 pixels per inch when AlterarEscalaPadrao is on.
void AjustarEscala(TRelatorio& rel, const TZeltDFeReport& danfe);

// The pages to the preview (titled titulo, its "Salvar PDF" writing with info) when
// MostraPreview is on, else to the printer.
void ImprimirOuVisualizar(const TDANFeRelatorioNFe& d, TRelatorio& rel, const std::string& titulo,
                          const TRelInfoPDF& info);

// Prepared pages to the file arquivo (AjustarFiltroPDF first: its messages before anything is
// laid out) or, with destino, into the caller's buffer.
void GravarPDF(const TDANFeRelatorioNFe& d, TRelatorio& rel, const TRelInfoPDF& info,
               const std::string* arquivo, std::string* destino);

}  // namespace relatorio_nfe
}  // namespace zelt
