// platform/report/fonte_truetype.hpp
// A TrueType face as the PDF writer embeds it: the tables a PDF needs, read once from the
// face's bytes, and the subset of one document: only the glyphs it drew (and the parts of
// composite glyphs), renumbered from 1 in the order first drawn. A monospaced face keeps its
// hinting programs: renderers that grid-fit (Ghostscript among them, and so the spooler's
// filters) draw the small figures of an unhinted one badly enough to read a 0 as an 8. A
// proportional face goes without them: Ghostscript's hinted glyphs stray from the places the
// widths give them, splitting words or running them together.
//   TFaceTrueType face(tabelas);                  // raises EZeltException on a damaged face
//   TSubconjuntoTrueType sub(face);
//   uint16_t cid = sub.Glifo(face_gid, U'A');     // the glyph's number in the subset
//   std::string ttf = sub.Fonte();                // a complete TrueType file of the subset
// A face is read-only once built and may serve many subsets; a subset belongs to one writer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelt {

class TFaceTrueType {
 public:
  // The face's tables by tag ("head", "hhea", "hmtx", "loca", "glyf", "maxp", and "post",
  // "OS/2", "name", "cvt ", "fpgm", "prep" when present).
  explicit TFaceTrueType(const std::function<std::string(std::string_view tag)>& tabela);

  int UnidadesPorEm() const { return FUnidadesPorEm; }
  int NumeroDeGlifos() const { return FNumeroDeGlifos; }
  // The advance of a glyph in font units.
  int Avanco(std::uint16_t glifo) const;
  // The glyph's outline data as stored (empty for a glyph without outline).
  std::string_view Contorno(std::uint16_t glifo) const;

  // For the font descriptor, in font units.
  const std::string& NomePostScript() const { return FNomePostScript; }
  int Ascendente() const { return FAscendente; }
  int Descendente() const { return FDescendente; }
  int AlturaMaiusculas() const { return FAlturaMaiusculas; }
  const std::array<int, 4>& Caixa() const { return FCaixa; }
  double AnguloItalico() const { return FAnguloItalico; }
  bool Monoespacada() const { return FMonoespacada; }

  // Raw tables the subset copies with few changes.
  const std::string& Head() const { return FHead; }
  const std::string& Hhea() const { return FHhea; }
  const std::string& Maxp() const { return FMaxp; }
  const std::string& Post() const { return FPost; }
  // The hinting programs and their control values (empty when the face has none).
  const std::string& Cvt() const { return FCvt; }
  const std::string& Fpgm() const { return FFpgm; }
  const std::string& Prep() const { return FPrep; }

 private:
  std::string FHead, FHhea, FHmtx, FLoca, FGlyf, FMaxp, FPost, FCvt, FFpgm, FPrep;
  std::string FNomePostScript;
  int FUnidadesPorEm = 1000;
  int FNumeroDeGlifos = 0;
  int FNumeroDeMetricas = 0;
  bool FLocaLonga = false;
  int FAscendente = 0, FDescendente = 0, FAlturaMaiusculas = 0;
  std::array<int, 4> FCaixa{};
  double FAnguloItalico = 0;
  bool FMonoespacada = false;
};

class TSubconjuntoTrueType {
 public:
  explicit TSubconjuntoTrueType(const TFaceTrueType& face);

  // The subset's number of the face's glyph, added on first use; unicode is the character it
  // stands for (0 when unknown), kept for text extraction.
  std::uint16_t Glifo(std::uint16_t glifoDaFace, char32_t unicode);

  // The subset as a TrueType file. Composite glyphs bring their parts in (numbered after the
  // glyphs drawn), so call it once all text is drawn.
  std::string Fonte();

  // After Fonte(): the subset's glyphs, their faces' numbers and characters, in subset order.
  const std::vector<std::uint16_t>& GlifosDaFace() const { return FDaFace; }
  const std::vector<char32_t>& Caracteres() const { return FCaractere; }
  const TFaceTrueType& Face() const { return FFace; }
  // A tag of six capitals that names this subset of the face (the same glyphs, the same tag).
  std::string Etiqueta() const;

 private:
  std::uint16_t Incluir(std::uint16_t glifoDaFace);

  const TFaceTrueType& FFace;
  std::vector<std::uint16_t> FDaFace;   // subset number -> face number; [0] is .notdef
  std::vector<char32_t> FCaractere;     // subset number -> character (0 when none)
  std::unordered_map<std::uint16_t, std::uint16_t> FNovo;  // face number -> subset number
};

}  // namespace zelt
