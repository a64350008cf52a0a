// platform/dbf/pagina_codigo.hpp
// Code pages of table text. A table keeps its text as bytes of one single-byte code page, named
// by the language-driver byte of its header; the program works in UTF-8 and converts at the
// edge. Conversions exist for code pages 437, 850 and 1252 (the DOS and Windows pages of the
// shop's tables); any other page is named but refused when text must be converted.
//   PaginaDoDriverIdioma(0x02)              // 850
//   PaginaDoDriverIdioma(0x00)              // 0: the table names none
//   BytesParaUtf8("S\xC7O", 850)            // "SÃO"
//   Utf8ParaBytes("SÃO €", 850)             // "S\xC7O ?": a character the page lacks becomes '?'
// Raises EZeltException for a code page without conversion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// The code page a language-driver byte names; 0 when it names none or one unknown here.
int PaginaDoDriverIdioma(std::uint8_t driver);
// The language-driver byte that new tables of a code page carry (437 -> 0x01, 850 -> 0x02,
// 1252 -> 0x03); 0 for any other page.
std::uint8_t DriverIdiomaDaPagina(int pagina);
// True for the pages the two conversions below handle.
bool PaginaConversivel(int pagina);

// Bytes of the code page -> UTF-8. Every byte has a character (control bytes map to themselves).
std::string BytesParaUtf8(std::string_view bytes, int pagina);
// UTF-8 -> bytes of the code page. A character the page lacks and bytes that are no valid
// UTF-8 become '?'.
std::string Utf8ParaBytes(std::string_view utf8, int pagina);

}  // namespace zelt
