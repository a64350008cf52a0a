// fiscal/services/danfe_report.cpp
// The refusals of the print interface and its settings.
#include "fiscal/services/danfe_report.hpp"

#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/text.hpp"

namespace zelt {

TZeltDFeDANFeReport::~TZeltDFeDANFeReport() = default;

void TZeltDFeDANFeReport::NaoImplementado(std::string_view operacao) const {
  throw EZeltNFeException(std::string(operacao) + " não implementado em: " + NomeClasse());
}

void TZeltDFeDANFeReport::ImprimirDANFE(const TNFe*) { NaoImplementado("ImprimirDANFE"); }

void TZeltDFeDANFeReport::ImprimirDANFECancelado(const TNFe* nfe) {
  struct Desligar {
    bool& f;
    ~Desligar() { f = false; }
  } desligar{FCancelada};
  FCancelada = true;
  ImprimirDANFE(nfe);
}

void TZeltDFeDANFeReport::ImprimirDANFEResumido(const TNFe*) {
  NaoImplementado("ImprimirDANFEResumido");
}
void TZeltDFeDANFeReport::ImprimirDANFEPDF(const TNFe*) { NaoImplementado("ImprimirDANFEPDF"); }
void TZeltDFeDANFeReport::ImprimirDANFEPDF(std::string&, const TNFe*) {
  NaoImplementado("ImprimirDANFEPDF");
}
void TZeltDFeDANFeReport::ImprimirDANFEResumidoPDF(const TNFe*) {
  NaoImplementado("ImprimirDANFEResumidoPDF");
}
void TZeltDFeDANFeReport::ImprimirDANFEResumidoPDF(std::string&, const TNFe*) {
  NaoImplementado("ImprimirDANFEResumidoPDF");
}
void TZeltDFeDANFeReport::ImprimirEVENTO(const TNFe*) { NaoImplementado("ImprimirEVENTO"); }
void TZeltDFeDANFeReport::ImprimirEVENTOPDF(const TNFe*) { NaoImplementado("ImprimirEVENTOPDF"); }
void TZeltDFeDANFeReport::ImprimirEVENTOPDF(std::string&, const TNFe*) {
  NaoImplementado("ImprimirEVENTOPDF");
}
void TZeltDFeDANFeReport::ImprimirINUTILIZACAO(const TNFe*) {
  NaoImplementado("ImprimirINUTILIZACAO");
}
void TZeltDFeDANFeReport::ImprimirINUTILIZACAOPDF(const TNFe*) {
  NaoImplementado("ImprimirINUTILIZACAOPDF");
}
void TZeltDFeDANFeReport::ImprimirINUTILIZACAOPDF(std::string&, const TNFe*) {
  NaoImplementado("ImprimirINUTILIZACAOPDF");
}

void TZeltDFeDANFeReport::SetTipoDANFE(TpcnTipoImpressao valor) {
  if (valor != FTipoDANFE) FTipoDANFE = valor;
}

std::string TZeltDFeDANFeReport::PathPDF() const { return FPathPDF; }

void TZeltDFeDANFeReport::SetPathPDF(std::string_view pasta) {
  std::string p = Trim(pasta);
  if (!p.empty() && p.back() != '/') p += '/';
  FPathPDF = p;
}

void TZeltDFeDANFeReport::SetZeltNFe(TZeltNFe* componente) { FZeltNFe = componente; }

}  // namespace zelt
