// platform/report/pdf.hpp
// Prepared pages as a PDF file or as the PDF's bytes (for a caller's stream), with the
// document's title, creator and keywords in its information dictionary (what pdfinfo shows).
//   GerarPDF(paginas, "/var/nfce/pdf/3524...-nfe.pdf", {"DANFE", "Projeto Zelt", ""});
//   std::string pdf = GerarPDF(paginas, info);            // the same bytes, in memory
// Each page keeps its own paper size (a roll's width and fitted height, A4, ...).
// Failures raise EZeltException: "Erro ao gerar PDF. Relatório sem páginas" for no pages, the
// file's own message when it cannot be written (its folder must exist). A file is written
// whole or not at all, readable by its owner only (a DANFE carries the consumer's data).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "platform/report/pagina.hpp"

namespace zelt {

struct TRelInfoPDF {
  std::string Titulo;
  std::string Criador;
  std::string PalavrasChave;
};

std::string GerarPDF(const TRelPaginas& paginas, const TRelInfoPDF& info);
void GerarPDF(const TRelPaginas& paginas, const std::filesystem::path& arquivo, const TRelInfoPDF& info);
void GerarPDF(const TRelPaginas& paginas, std::ostream& destino, const TRelInfoPDF& info);

}  // namespace zelt
