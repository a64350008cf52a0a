// printing/documents/inutilizacao_relatorio.hpp
// The inutilização report: the printed representation of the authority's answer to a request
// that voids a range of NF-e/NFC-e numbers (the issuer's CNPJ and, when the caller knows it,
// its name; body, environment, year, model, series, the range, status, protocol and
// justification), an A4 portrait report on the band engine, to the
// printer, to the modal preview, to a PDF file or into a caller's buffer. The NF-e DANFE
// component prints the issuing component's inutilização through it.
//
//   TDANFeRelatorioNFe d{danfe, recursos};
//   TfrmNFeDAInutRLRetrato::SalvarPDF(d, componente.InutNFe(), "/srv/pdf/3524...-procInutNFe.pdf", nullptr);
//
// The footer holds a rule, the printing time at the left and, at the right, the system and the
// user, the one of them that is set, or the fixed credit line when neither is.
// Everything is borrowed for the one call; the report lives for that call.
// Failures: the PDF file's "Erro ao gerar PDF. ..." messages (EZeltException) before anything is
// laid out; the engine's and the output's own errors as they come.
#pragma once

#include <string>

#include "fiscal/services/inut_nfe.hpp"
#include "printing/documents/relatorio_nfe_base.hpp"

namespace zelt {

class TfrmNFeDAInutRLRetrato {
 public:
  static void Imprimir(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe, const TNFe* ANFe);
  static void SalvarPDF(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe,
                        const std::string& AFile, const TNFe* ANFe);
  static void SalvarPDF(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe,
                        std::string& AStream, const TNFe* ANFe);

  // The footer's right-hand line when neither the system nor the user is set.
  static constexpr const char* kLinhaCredito = "Desenvolvido por Projeto Zelt - www.projetozelt.com.br";
};

}  // namespace zelt
