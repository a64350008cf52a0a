// platform/dbf/dbf_consulta.hpp
// Reading the sales system's tables as its ODBC dBASE driver showed them to the issuing program:
// opened shared and read-only (the sales system keeps writing), deleted records left out, and
// "WHERE field = value" as a test on the stored bytes, so a scan of a large payments table
// converts only the records that match.
//   auto forpag = AbrirParaConsulta(pasta / "FORPAG");
//   forpag->DefinirFiltro(TDbfIgualdade(*forpag, "NUMERO", "123"));
//   for (forpag->IrPrimeiro(); !forpag->Eof(); forpag->Pular()) forpag->TextoUtf8("FORMA");
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

// Shared, read-only, SET DELETED ON; text in the language driver's code page (CP850 when the
// header names none). Raises as TDbfTabela::Abrir.
std::unique_ptr<TDbfTabela> AbrirParaConsulta(const std::filesystem::path& nome);

// field = value, as a filter of TDbfTabela.
//   C: the text (UTF-8, taken to the table's code page) against the stored bytes, trailing
//      blanks ignored on both sides; a text longer than the field never matches.
//   N, F: the number; the stored text is compared as bytes against the value written the way
//      this layer writes it, and read as a number only when another program wrote it otherwise.
// Raises EZeltDbfException for a field of another type.
class TDbfIgualdade {
 public:
  TDbfIgualdade(const TDbfTabela& tabela, TDbfRefCampo campo, std::string_view textoUtf8);
  TDbfIgualdade(const TDbfTabela& tabela, TDbfRefCampo campo, double numero);

  bool operator()(const TDbfTabela& tabela) const;

 private:
  std::size_t FCampo = 0;
  std::string FBytes;     // the value as it is stored
  bool FNumerico = false;
  double FNumero = 0;
};

}  // namespace zelt
