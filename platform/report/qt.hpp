// platform/report/qt.hpp
// The Qt side of the report engine that layouts use directly: the process's Qt application,
// the font measurer that matches what the PDF and the printer draw, and picture loading.
//   TRelMedidorQt medidor;                          // fonts of the layouts, installed families
//   TRelPaginas paginas = rel.Preparar(medidor);
//   auto logo = CarregarFigura("/opt/nfce/logo.png");   // raises when the file cannot be read
//   auto bmp = FiguraDosBytes(bytes);                     // nullptr when not a picture
// Families: "Arial", "Times New Roman" and "Courier New" print as Liberation Sans, Serif and
// Mono (metric-compatible), "Lucida Console" as DejaVu Sans Mono; other names as installed.
// No Qt header is needed to use this one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/medidor.hpp"
#include "platform/report/pagina.hpp"

namespace zelt {

// Creates the process's QApplication when there is none yet, on the offscreen platform when
// there is no display and QT_QPA_PLATFORM does not choose one. A program with its own
// application object keeps it. The object lives until the process ends.
void GarantirAplicacaoQt();

// The installed family a layout's font name prints with.
std::string FamiliaInstalada(std::string_view nome);

// Widths and line heights at 96 pixels per inch, unhinted, as the canvas draws them on every
// device.
// A line is measured by the stretches the canvas draws it in: the font's own face for the
// characters it holds of the scripts written without joining, Qt's text layout for the rest.
class TRelMedidorQt final : public TRelMedidor {
 public:
  TRelMedidorQt();
  TRelMedidorQt(const TRelMedidorQt&) = delete;
  TRelMedidorQt& operator=(const TRelMedidorQt&) = delete;

  double Largura(const TRelFonte& fonte, std::string_view linha) const override;
  double AlturaLinha(const TRelFonte& fonte) const override;
};
// The same measurer, made behind its interface: a program that links the report engine's Qt
// side only when it prints reaches it through this call alone.
std::unique_ptr<TRelMedidor> CriarMedidorQt();

// A picture file (BMP, PNG, JPEG, GIF and the other formats Qt reads). Raises EZeltException
// "Erro ao carregar imagem: <arquivo>" when it cannot be read or decoded.
std::shared_ptr<const TRelFigura> CarregarFigura(const std::filesystem::path& arquivo);
// A picture held in memory; nullptr when the bytes are no picture Qt knows.
std::shared_ptr<const TRelFigura> FiguraDosBytes(std::string_view bytes);

}  // namespace zelt
