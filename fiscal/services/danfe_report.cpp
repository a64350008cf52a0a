// fiscal/services/danfe_report.cpp
// The refusals of the print interface, its settings, and the link between a report and its
// NF-e component, kept in step from both sides (TZeltNFe::SetDANFE lives here with it).
#include "fiscal/services/danfe_report.hpp"

#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// Print operations that a derived report does not override end in NaoImplementado, which throws.
// The link is a pair of raw pointers, FZeltNFe in the report and FDANFE in the component. Linking
// from either side ends in TZeltNFe::SetDANFE, which sets both, while SetZeltNFe itself handles
// only the unlinking. The destructor clears the component's pointer if it still names this report,
// so that it does not dangle.
TZeltDFeDANFeReport::~TZeltDFeDANFeReport() {
  if (FZeltNFe != nullptr && FZeltNFe->DANFE() == this) FZeltNFe->SetDANFE(nullptr);
}

// NomeClasse is pure virtual here, so this must not be reached from this class's constructor or
// destructor.
void TZeltDFeDANFeReport::NaoImplementado(std::string_view operacao) const {
  throw EZeltNFeException(std::string(operacao) + " não implementado em: " + NomeClasse());
}

void TZeltDFeDANFeReport::ImprimirDANFE(const TNFe*) { NaoImplementado("ImprimirDANFE"); }

void TZeltDFeDANFeReport::ImprimirDANFECancelado(const TNFe* nfe) {
  // The destructor of this local guard runs on a normal return and on an exception alike. The flag
  // ends as false even if a caller had set it before the call.
  struct Desligar {
    bool& f;
    ~Desligar() { f = false; }
  } desligar{FCancelada};
  FCancelada = true;
  // A virtual call, so the derived report's own printing runs and can ask Cancelada().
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

void TZeltDFeDANFeReport::ImprimirCupomVerde(std::string_view, std::string_view, const TNFe*) {
  NaoImplementado("ImprimirCupomVerde");
}

void TZeltDFeDANFeReport::SetTipoDANFE(TpcnTipoImpressao valor) {
  if (valor != FTipoDANFE) FTipoDANFE = valor;
}

std::string TZeltDFeDANFeReport::PathPDF() const { return FPathPDF; }

void TZeltDFeDANFeReport::SetPathPDF(std::string_view pasta) {
  std::string p = Trim(pasta);
  // " /tmp/pdf " is stored as "/tmp/pdf/". An empty folder stays empty, since adding the separator
  // would turn it into the root folder.
  if (!p.empty() && p.back() != '/') p += '/';
  FPathPDF = p;
}

void TZeltDFeDANFeReport::SetZeltNFe(TZeltNFe* componente) {
  if (componente == FZeltNFe) return;
  if (componente != nullptr) {
    componente->SetDANFE(this);
    return;
  }
  TZeltNFe* anterior = FZeltNFe;
  // Cleared before the component is told, so SetDANFE(nullptr) finds no back link to this
  // component and only drops its own pointer.
  FZeltNFe = nullptr;
  if (anterior != nullptr && anterior->DANFE() == this) anterior->SetDANFE(nullptr);
}

void TZeltNFe::SetDANFE(TZeltDFeDANFeReport* danfe) {
  if (danfe == FDANFE) return;
  // The former report loses its link only if that link still points to this component.
  if (FDANFE != nullptr && FDANFE->FZeltNFe == this) FDANFE->FZeltNFe = nullptr;
  FDANFE = danfe;
  if (danfe == nullptr) return;
  TZeltNFe* outro = danfe->FZeltNFe;
  // Example: report R is linked to A, and B holds S. B.SetDANFE(R) has by now cut S off from B;
  // this line makes A forget R, and the next links R to B. Without it A would go on pointing to a
  // report that no longer points back, and R's destructor would not clear A.
  if (outro != nullptr && outro != this && outro->FDANFE == danfe) outro->FDANFE = nullptr;
  danfe->FZeltNFe = this;
}

}  // namespace zelt
