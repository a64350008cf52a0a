// printing/documents/dfe_report.hpp
// TZeltDFeReport: the base of every printout component (the NF-e and NFC-e DANFEs, on the
// receipt printer or as reports). It implements the issuing engine's print interface
// TZeltDFeDANFeReport (fiscal/services/danfe_report.hpp, declared down there so that the
// engine can print without knowing the printouts) and adds what every printout shares:
//   - settings: printer, copies, preview, the PDF folder and file name, logo, footer texts,
//     margins, decimal places of quantities, unit prices and rates (TCasasDecimais);
//   - the three number formatters every layout uses for those columns;
//   - the DANFE switches and the text helpers ("Manter...") that turn document fields into the
//     texts of item columns, detail lines and the additional-information block, with the
//     item net-value and discount calculations.
// It prints nothing itself: the print operations it does not override refuse with
// "<operation> não implementado em: <class>" (EZeltNFeException).
//
// The NF-e component is borrowed (SetZeltNFe links both ways; whichever goes first clears the
// other's link). Documents are only read.
//
//   TZeltNFeDANFeESCPOS danfe;            // a printing descendant
//   danfe.CasasDecimais().SetqCom(3);
//   danfe.FormatarQuantidade(1234.5, false);           // "1.234,500"
//   danfe.SetPathPDF("/srv/nfce/venda.pdf");  // PathPDF "/srv/nfce/", NomeDocumento "venda.pdf"
//
// Paths are written with "/" and accept "\" (a Windows drive path of an old setting is read
// below the program's folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "platform/core/currency.hpp"
#include "printing/documents/conjunto.hpp"

namespace zelt {

enum class TDetFormato : std::uint8_t { tdetInteger, tdetMascara };

// Decimal places and masks of the quantity, unit-price and rate columns.
class TCasasDecimais {
 public:
  TDetFormato Formato = TDetFormato::tdetInteger;  // a digit count, or the masks below
  std::string MaskqCom = ",0.00";
  std::string MaskvUnCom = ",0.00";
  std::string MaskAliquota = ",0.00";

  int qCom() const { return FqCom; }
  void SetqCom(int v);  // clamped to 0..4
  int vUnCom() const { return FvUnCom; }
  void SetvUnCom(int v);  // clamped to 0..10
  int Aliquota() const { return FAliquota; }
  void SetAliquota(int v);  // clamped to 0..4

 private:
  int FqCom = 2;
  int FvUnCom = 2;
  int FAliquota = 2;
};

// Where the layouts put the logo when ExpandeLogoMarca is on; the report only holds it.
struct TExpandeLogoMarcaConfig {
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  int Largura = 0;
  bool Dimensionar = false;
  bool Esticar = true;
};

// How the approximate-tax line prints.
enum class TpcnTributos : std::uint8_t { trbNenhum, trbNormal, trbSeparadamente };
// Where an item's additional information goes.
enum class TinfAdcProd : std::uint8_t { infNenhum, infDescricao, infSeparadamente };
// The parts a net item value counts besides the product value.
enum class TValorLiquido : std::uint8_t { TVLFrete, TVLDesconto, TVLOutros, TVLSeguros };
using TValorLiquidoFlag = TConjunto<TValorLiquido>;

class TZeltDFeReport : public TZeltDFeDANFeReport {
 public:
  // ---- shared settings ----
  std::string Impressora;  // printer name for the layouts
  bool MostraSetup = false;
  bool MostraStatus = true;
  bool UsaSeparadorPathPDF = false;  // the PDF folder passes through MontarPastaPDF
  std::string Sistema;               // footer texts of the layouts
  std::string Usuario;
  std::string Site;
  std::string Email;
  double MargemInferior = 8;
  double MargemSuperior = 8;
  double MargemEsquerda = 6;
  double MargemDireita = 5.1;
  bool ExpandeLogoMarca = false;
  bool AlterarEscalaPadrao = false;
  int NovaEscala = 96;
  // Continuous form: shown as a setting by the NF-e and NFC-e DANFE classes.
  bool FormularioContinuo = false;

  TCasasDecimais& CasasDecimais() { return FCasasDecimais; }
  const TCasasDecimais& CasasDecimais() const { return FCasasDecimais; }
  TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() { return FExpandeLogoMarcaConfig; }
  const TExpandeLogoMarcaConfig& ExpandeLogoMarcaConfig() const { return FExpandeLogoMarcaConfig; }

  // The PDF folder, always ended with "/": the stored folder, or, when none was set, the
  // program's folder + "pdf/"; with UsaSeparadorPathPDF, MontarPastaPDF of that.
  std::string PathPDF() const override;
  // A value with a file extension is a full file name: its folder is stored (when not empty)
  // and its name goes through SetNomeDocumento. A blank value (or a bare name) keeps the folder.
  void SetPathPDF(std::string_view valor) override;
  // The PDF file name. A value with a folder stores that folder as the PDF folder and keeps
  // the name; ".pdf" is added to a name without extension; a blank value keeps the old name.
  const std::string& NomeDocumento() const { return FNomeDocumento; }
  void SetNomeDocumento(std::string_view valor);

  // ---- number formatters of the quantity, unit-price and rate columns ----
  // A value with a fraction, or with forcarDecimais, through the quantity picture; a whole
  // number otherwise as its plain digits ("3").
  virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
  virtual std::string FormatarValorUnitario(double dValor) const;
  virtual std::string FormatarAliquota(double dValor) const;

  // The folder of the PDF files when UsaSeparadorPathPDF is on: the file settings' folder
  // rules of the linked component (per issuer, model and date of the document at
  // FIndexImpressaoIndividual, created when missing); APath itself without a component.
  // An index outside the linked list raises the list's EListError.
  virtual std::string MontarPastaPDF(std::string_view APath) const;

  // ---- DANFE switches ----
  bool QuebraLinhaEmDetalhamentos = true;  // detail texts separated by line breaks, else " - "
  bool ImprimeTotalLiquido = false;        // item value net of its discount
  TpcnTributos ImprimeTributos = TpcnTributos::trbNormal;
  bool ExibeICMSDesoneradoComoDesconto = false;
  bool ExibeTotalTributosItem = false;
  TinfAdcProd ExibeInforAdicProduto = TinfAdcProd::infDescricao;
  bool ImprimeCodigoEan = false;  // GTIN as the item code
  bool ImprimeInfContr = true;    // taxpayer observations
  bool ImprimeNomeFantasia = false;
  bool ImprimeXPedNItemPed = false;

  // Set by the caller before printing; read by the layouts.
  std::string Protocolo;
  Currency vTribFed;
  Currency vTribEst;
  Currency vTribMun;
  std::string FonteTributos;
  std::string ChaveTributos;

  // ---- text helpers (item indexes are 0-based positions in Det) ----
  // CR LF with QuebraLinhaEmDetalhamentos, else " - ".
  virtual std::string SeparadorDetalhamentos() const;
  // The trimmed GTIN with ImprimeCodigoEan (unless blank or "SEM GTIN"), else the trimmed code.
  virtual std::string ManterCodigo(std::string_view scEAN, std::string_view scProd) const;
  virtual std::string ManterNomeImpresso(std::string_view sXNome, std::string_view sXFant) const;
  virtual std::string ManterUnidades(std::string_view sUCom, std::string_view sUTrib) const;
  virtual std::string ManterQuantidades(double dQCom, double dQTrib) const;
  virtual std::string ManterValoresUnitarios(double dVCom, double dVTrib) const;
  virtual std::string ManterInfAdFisco(const TNFe& ANFe) const;
  // " CNPJ: " or " CPF: " by the count of letters and digits (14 is a CNPJ), then the masked
  // number; empty for an empty number.
  virtual std::string TrataDocumento(std::string_view sCNPJCPF) const;
  virtual std::string ManterinfAdProd(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterXPedNItemPed(const TNFe& aNFE, int inItem) const;
  virtual std::string ManterInfCompl(const TNFe& ANFe) const;
  virtual std::string ManterInfContr(const TNFe& ANFe) const;
  virtual std::string ManterObsFisco(const TNFe& ANFe) const;
  virtual std::string ManterProcreferenciado(const TNFe& ANFe) const;
  virtual std::string ManterVprod(double dVProd, double dvDesc) const;
  virtual std::string ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN, TpcnCSTIcms dCST) const;
  virtual std::string ManterdvTotTrib(double dvTotTrib) const;

  // The mark of a line break inside document texts: the linked component's QuebradeLinha,
  // "|" without one.
  std::string CaractereQuebraDeLinha() const;
  // xProd followed by ManterinfAdProd and ManterXPedNItemPed; empty for an invalid index.
  std::string ManterXProd(const TNFe& aNFE, int inItem) const;

  // Net item value: vProd, minus vDesc (and the exempted ICMS when it counts as discount)
  // with TVLDesconto, plus vOutro with TVLOutros, plus vFrete + vSeg with TVLFrete or
  // TVLSeguros (either one brings both). 0 for an invalid index.
  double CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem,
                                  TValorLiquidoFlag ATipoCalculo) const;
  double CalcularValorLiquidoItem(const TNFe& ANFE, int ANItem) const;
  double CalcularValorDescontoItem(const TNFe& ANFE, int ANItem) const;
  double CalcularValorDescontoTotal(const TNFe& ANFE) const;

 protected:
  TZeltDFeReport();

  // The document a print works on: the given one, else the first of the linked component's
  // list. No document and no component: "Componente ZeltNFe não atribuído" (EZeltException);
  // an empty list: the list's EListError.
  const TNFe& DocumentoParaImprimir(const TNFe* ANFe) const;

 private:
  TCasasDecimais FCasasDecimais;
  TExpandeLogoMarcaConfig FExpandeLogoMarcaConfig;
  std::string FPathPDF;  // as set; empty reads as the program's pdf folder
  std::string FNomeDocumento;
};

// Texts of printouts in the Brazilian form, whatever the machine's locale:
//   FormatarDinheiro(Currency::FromString("1234.5"))                  // "1.234,50"
//   FormatarDataHora(TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30)) // "06/05/2024 10:20:30"
std::string FormatarDinheiro(Currency valor);
std::string FormatarDinheiro(double valor);
std::string FormatarData(TDateTime data);
std::string FormatarDataHora(TDateTime data);

}  // namespace zelt
