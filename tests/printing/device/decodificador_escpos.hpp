// tests/printing/device/decodificador_escpos.hpp
// A small ESC/POS reader for the tests: bytes become text lines and named commands, so a
// test can state what a receipt prints without comparing long byte strings. The QR command's
// payload (GS ( k ... 31 50 30) comes out whole; a barcode gives its symbol and data.
//   Decodificar("\x1B@Oi\n\x1D\x56\x00")   // {"[INIT]", "Oi", "[CORTE 0]"}
// An unknown ESC or GS sequence gives "[ESC xx]" / "[GS xx]" so a test sees it, never skips it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::teste {

struct TEscPos {
  std::vector<std::string> Itens;  // text lines and "[...]" commands, in order
  std::vector<std::string> QRCodes;
  std::vector<std::string> Barras;  // "73:{C..." symbol and data
  // The printed lines: the text between line feeds, whatever commands stand inside a line
  // ("CNPJ: 1 [bold] LOJA" is the one line "CNPJ: 1 LOJA").
  std::vector<std::string> Linhas;

  std::string Texto() const {  // the text lines only, joined by "\n"
    std::string r;
    for (const auto& i : Itens)
      if (i.empty() || i[0] != '[') r += i + "\n";
    return r;
  }
};

inline std::string Hex2(unsigned char c) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", c);
  return b;
}

inline TEscPos Decodificar(std::string_view s) {
  TEscPos r;
  std::string linha;
  std::string fisica;  // the printed line so far
  const auto fechar = [&] {
    if (!linha.empty()) r.Itens.push_back(linha);
    linha.clear();
  };
  const auto cmd = [&](const std::string& c) {
    fechar();
    r.Itens.push_back("[" + c + "]");
  };
  const auto u = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = u(i);
    if (c == '\n') {
      r.Itens.push_back(linha);
      linha.clear();
      r.Linhas.push_back(fisica);
      fisica.clear();
      ++i;
    } else if (c == 0x1B) {
      const unsigned char k = u(i + 1);
      switch (k) {
        case '@': cmd("INIT"); i += 2; break;
        case '!': cmd("MODO " + Hex2(u(i + 2))); i += 3; break;
        case 'E': cmd(u(i + 2) ? "NEGRITO+" : "NEGRITO-"); i += 3; break;
        case '-': cmd(u(i + 2) ? "SUBLINHADO+" : "SUBLINHADO-"); i += 3; break;
        case 'a': cmd("ALINHA " + std::to_string(u(i + 2))); i += 3; break;
        case 't': cmd("PAGINA " + std::to_string(u(i + 2))); i += 3; break;
        case 'M': cmd("FONTE " + std::to_string(u(i + 2))); i += 3; break;
        case '2': cmd("ESPACO PADRAO"); i += 2; break;
        case '3': cmd("ESPACO " + std::to_string(u(i + 2))); i += 3; break;
        case 'p': cmd("GAVETA " + std::to_string(u(i + 2)) + " " + std::to_string(u(i + 3)) + " " + std::to_string(u(i + 4))); i += 5; break;
        case 'L': cmd("MP+"); i += 2; break;
        case 'S': cmd("MP-"); i += 2; break;
        case 0x0C: cmd("MP IMPRIME"); i += 2; break;
        case '*': {  // ESC * m nL nH d1..dk: 3 bytes a column in mode 33
          const unsigned n = u(i + 3) | u(i + 4) << 8;
          cmd("COLUNAS " + std::to_string(u(i + 2)) + " " + std::to_string(n));
          i += 5 + n * (u(i + 2) >= 32 ? 3 : 1);
          break;
        }
        default: cmd("ESC " + Hex2(k)); i += 2; break;
      }
    } else if (c == 0x1D) {
      const unsigned char k = u(i + 1);
      if (k == 'V') {
        cmd("CORTE " + std::to_string(u(i + 2)));
        i += 3;
      } else if (k == '!') {
        cmd("TAMANHO " + Hex2(u(i + 2)));
        i += 3;
      } else if (k == 'B') {
        cmd(u(i + 2) ? "INVERTIDO+" : "INVERTIDO-");
        i += 3;
      } else if (k == 'w' || k == 'h' || k == 'H') {
        cmd(std::string("BARRA ") + static_cast<char>(k) + " " + std::to_string(u(i + 2)));
        i += 3;
      } else if (k == 'k') {
        const unsigned m = u(i + 2), n = u(i + 3);
        r.Barras.push_back(std::to_string(m) + ":" + std::string(s.substr(i + 4, n)));
        cmd("BARRAS " + std::to_string(m));
        i += 4 + n;
      } else if (k == '(' && u(i + 2) == 'k') {
        const unsigned n = u(i + 3) | u(i + 4) << 8;
        const std::string_view dados = s.substr(i + 5, n);
        if (dados.size() >= 3 && dados[0] == 0x31 && dados[1] == 0x50) {
          r.QRCodes.emplace_back(dados.substr(3));
          cmd("QR DADOS");
        } else if (dados.size() >= 2 && dados[1] == 0x51) {
          cmd("QR IMPRIME");
        } else {
          cmd("QR " + Hex2(dados.size() >= 2 ? static_cast<unsigned char>(dados[1]) : 0) + " " +
              std::to_string(dados.size() >= 3 ? static_cast<unsigned char>(dados[2]) : 0));
        }
        i += 5 + n;
      } else if (k == '(' && u(i + 2) == 'L') {
        const unsigned n = u(i + 3) | u(i + 4) << 8;
        cmd("GRAFICO " + Hex2(u(i + 6)) + " " + std::to_string(n));
        i += 5 + n;
      } else if (k == '8' && u(i + 2) == 'L') {
        const unsigned n = u(i + 3) | u(i + 4) << 8 | u(i + 5) << 16 | u(i + 6) << 24;
        cmd("GRAFICO8 " + Hex2(u(i + 8)) + " " + std::to_string(n));
        i += 7 + n;
      } else {
        cmd("GS " + Hex2(k));
        i += 2;
      }
    } else if (c == 0x1C && u(i + 1) == 'p') {
      cmd("LOGO " + std::to_string(u(i + 2)) + " " + std::to_string(u(i + 3)));
      i += 4;
    } else if (c == 0x0F || c == 0x12) {
      cmd(c == 0x0F ? "CONDENSADO+" : "CONDENSADO-");
      ++i;
    } else {
      linha += static_cast<char>(c);
      fisica += static_cast<char>(c);
      ++i;
    }
  }
  fechar();
  if (!fisica.empty()) r.Linhas.push_back(fisica);
  return r;
}

}  // namespace zelt::teste
