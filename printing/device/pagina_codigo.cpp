// printing/device/pagina_codigo.cpp
// Text (UTF-8) to the printer's code page through iconv, composed first (a letter and its
// combining accent become the accented letter the code page holds); a character the code page lacks
// becomes its transliteration or "?", a byte that is no UTF-8 becomes "?". With no code page
// the accents are dropped and everything outside printable ASCII but BS, LF and CR becomes
// a blank.
#include <errno.h>
#include <iconv.h>

#include <memory>

#include "platform/core/text.hpp"
#include "platform/report/texto_composto.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt {
namespace {

std::string ConverterIconv(std::string_view utf8, const char* destino) {
  iconv_t cd = ::iconv_open(destino, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EPosPrinterException(std::string("Página de código não disponível: ") + destino);
  std::unique_ptr<void, int (*)(iconv_t)> guarda(cd, ::iconv_close);
  std::string r;
  r.resize(utf8.size() + 16);
  char* entrada = const_cast<char*>(utf8.data());
  std::size_t resta = utf8.size();
  std::size_t usado = 0;
  while (resta > 0) {
    char* saida = r.data() + usado;
    std::size_t livre = r.size() - usado;
    const std::size_t n = ::iconv(cd, &entrada, &resta, &saida, &livre);
    usado = r.size() - livre;
    if (n != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      r.resize(r.size() * 2 + 16);
    } else {  // EILSEQ or EINVAL: a byte that is no UTF-8 (or a character left unconverted)
      if (r.size() - usado < 1) r.resize(r.size() * 2 + 16);
      r[usado++] = '?';
      ++entrada;
      --resta;
    }
  }
  r.resize(usado);
  return r;
}

// Windows-1252 accented letters to their base letters.
char SemAcento(unsigned char c) {
  if (c >= 0xC0 && c <= 0xC6) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD0) return 'D';
  if (c == 0xD1) return 'N';
  if (c >= 0xD2 && c <= 0xD6) return 'O';
  if (c == 0xD7) return 'x';
  if (c == 0xD8 || c == 0xF8) return '0';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD) return 'Y';
  if (c >= 0xE0 && c <= 0xE6) return 'a';
  if (c == 0xE7) return 'c';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c == 0xF0) return 'o';
  if (c == 0xF1) return 'n';
  if (c >= 0xF2 && c <= 0xF6) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  if (c == 0xFD || c == 0xFF) return 'y';
  if (c == 8 || c == 10 || c == 13 || (c >= 32 && c <= 126)) return static_cast<char>(c);
  return ' ';
}

}  // namespace

std::string TZeltPosPrinter::CodificarPaginaDeCodigo(std::string_view texto) const {
  const std::string composto = ComporTexto(texto);
  const std::string_view aString = composto;
  switch (FPaginaDeCodigo) {
    case TZeltPosPaginaCodigo::pcUTF8: return std::string(aString);
    case TZeltPosPaginaCodigo::pc437: return ConverterIconv(aString, "IBM437//TRANSLIT");
    case TZeltPosPaginaCodigo::pc850: return ConverterIconv(aString, "IBM850//TRANSLIT");
    case TZeltPosPaginaCodigo::pc852: return ConverterIconv(aString, "IBM852//TRANSLIT");
    case TZeltPosPaginaCodigo::pc860: return ConverterIconv(aString, "IBM860//TRANSLIT");
    case TZeltPosPaginaCodigo::pc1252: return ConverterIconv(aString, "CP1252//TRANSLIT");
    default: {
      std::string r = Utf8ParaWindows1252(aString);
      for (char& c : r) c = SemAcento(static_cast<unsigned char>(c));
      return r;
    }
  }
}

}  // namespace zelt
