// printing/documents/dfe_report.cpp
// The shared settings of the printouts: decimal places, the PDF folder and file name, the
// number formatters, and the document a print works on.
#include "printing/documents/dfe_report.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// Keeps the output settings printouts share and formats their numbers. Decimal counts are clamped
// when set, so SetvUnCom(12) stores 10, and Formato decides whether the formatters use those
// counts or the custom masks. PDF folder and file name are stored apart, but either setter accepts
// a full path and splits it, SetPathPDF handing the name on to SetNomeDocumento. The rules of
// MontarPastaPDF are applied at each read of PathPDF and not stored, so the folder can differ from
// one document to the next.
void TCasasDecimais::SetqCom(int v) { FqCom = std::clamp(v, 0, 4); }
void TCasasDecimais::SetvUnCom(int v) { FvUnCom = std::clamp(v, 0, 10); }
void TCasasDecimais::SetAliquota(int v) { FAliquota = std::clamp(v, 0, 4); }

TZeltDFeReport::TZeltDFeReport() : Sistema("Projeto Zelt - www.projetozelt.com.br") {}

std::string TZeltDFeReport::PathPDF() const {
  std::string pasta = Trim(FPathPDF);
  if (pasta.empty()) pasta = PastaDoPrograma() + "pdf/";
  // MontarPastaPDF is virtual, so the ending separator is ensured again on whatever an override
  // returns.
  if (UsaSeparadorPathPDF) pasta = IncluirSeparador(MontarPastaPDF(pasta));
  return pasta;
}

void TZeltDFeReport::SetPathPDF(std::string_view valor) {
  if (valor == FPathPDF) return;
  std::filesystem::path caminho(CaminhoDaPlataforma(Trim(valor)));
  std::string nome;
  // The last part of the path decides: a value ending in "/" has an empty filename and is kept
  // whole as a folder.
  if (caminho.filename().has_extension()) {
    nome = caminho.filename().string();
    caminho = caminho.parent_path();
  }
  if (!caminho.empty()) FPathPDF = IncluirSeparador(caminho.string());
  // The name carries no folder at this point, so SetNomeDocumento leaves the FPathPDF just stored
  // alone.
  if (!nome.empty()) SetNomeDocumento(nome);
}

void TZeltDFeReport::SetNomeDocumento(std::string_view valor) {
  if (valor == FNomeDocumento) return;
  std::filesystem::path caminho(CaminhoDaPlataforma(Trim(valor)));
  if (caminho.has_parent_path()) {
    FPathPDF = IncluirSeparador(caminho.parent_path().string());
    caminho = caminho.filename();
  }
  // A value such as "/a/b/" ends here: its folder has been stored and the old file name stays.
  if (caminho.empty()) return;
  if (!caminho.has_extension()) caminho += ".pdf";
  FNomeDocumento = caminho.string();
}

std::string TZeltDFeReport::FormatarQuantidade(double dValor, bool dForcarDecimais) const {
  double inteira = 0;
  // Without dForcarDecimais, 2.5 still takes the quantity picture while 3 does not.
  if (std::modf(dValor, &inteira) > 0 || dForcarDecimais) {
    const TCasasDecimais& c = FCasasDecimais;
    return FormatarComMascara(dValor, c.Formato == TDetFormato::tdetMascara
                                          ? c.MaskqCom
                                          : MascaraDeCasasDecimais(c.qCom()));
  }
  // A whole number (or a negative fraction) in the shortest form, with the Brazilian comma.
  return SubstituirTudo(FormatarDoubleCurto(dValor), ".", ",");
}

std::string TZeltDFeReport::FormatarValorUnitario(double dValor) const {
  // Unlike quantities, whole prices go through the picture too and keep their decimals.
  const TCasasDecimais& c = FCasasDecimais;
  return FormatarComMascara(dValor, c.Formato == TDetFormato::tdetMascara
                                        ? c.MaskvUnCom
                                        : MascaraDeCasasDecimais(c.vUnCom()));
}

std::string TZeltDFeReport::FormatarAliquota(double dValor) const {
  const TCasasDecimais& c = FCasasDecimais;
  return FormatarComMascara(dValor, c.Formato == TDetFormato::tdetMascara
                                        ? c.MaskAliquota
                                        : MascaraDeCasasDecimais(c.Aliquota()));
}

const TNFe& TZeltDFeReport::DocumentoParaImprimir(const TNFe* ANFe) const {
  // The result is a reference to the caller's document or to one in the component's list, so it is
  // valid only while that document exists.
  if (ANFe != nullptr) return *ANFe;
  if (ZeltNFe() == nullptr) throw EZeltException("Componente ZeltNFe não atribuído");
  return ZeltNFe()->NotasFiscais().Items(0).NFe();
}

std::string FormatarDinheiro(Currency valor) {
  return FormatarComMascara(valor.ToDouble(), ",0.00");
}
std::string FormatarDinheiro(double valor) { return FormatarComMascara(valor, ",0.00"); }
std::string FormatarData(TDateTime data) { return data.Format("dd/mm/yyyy"); }
// In this picture "mm" is the month, so the minutes are written "nn".
std::string FormatarDataHora(TDateTime data) { return data.Format("dd/mm/yyyy hh:nn:ss"); }

}  // namespace zelt
