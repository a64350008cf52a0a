// tests/printing/device/escpos_test.cpp
// The ESC/POS command set: a table of tags and the exact bytes they become, barcodes and
// their clamps and length limit, the QR command whose payload the decoder gives back, code
// pages, drawer, logos (key codes, legacy, the GS ( L / GS 8 L boundary), column images.
#include "printing/device/escpos_epson.hpp"

#include <gtest/gtest.h>

#include <string>

#include "printing/device/decodificador_escpos.hpp"
#include "printing/device/pos_printer.hpp"
#include "platform/core/hash.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt {
namespace {

std::string H(std::initializer_list<int> b) {
  std::string r;
  for (int c : b) r += static_cast<char>(c);
  return r;
}

struct EscPos {
  EscPos() { p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson); }
  std::string D(std::string_view s) { return p.DecodificarTags(s); }
  TZeltEscPosEpson& Cmd() { return static_cast<TZeltEscPosEpson&>(p.PosPrinter()); }
  TZeltPosPrinter p;
};

TEST(EscPos, TagsParaBytes) {
  const struct {
    std::string_view tags;
    std::string bytes;
  } casos[] = {
      {"<n>", H({0x1B, 0x21, 0x08})},
      {"<c><n>", H({0x1B, 0x21, 0x01, 0x1B, 0x21, 0x09})},  // condensed is font B through ESC !
      {"<c><n></c>", H({0x1B, 0x21, 0x01, 0x1B, 0x21, 0x09, 0x1B, 0x21, 0x08})},
      {"<e><a><s>", H({0x1B, 0x21, 0x20, 0x1B, 0x21, 0x30, 0x1B, 0x21, 0xB0})},
      {"<in><n>", H({0x1D, 0x42, 0x01, 0x1B, 0x21, 0x08, 0x1D, 0x42, 0x01})},
      {"</fn>", H({0x1B, 0x21, 0x00})},
      {"</fb></fa>", H({0x1B, 0x4D, 0x01, 0x1B, 0x4D, 0x00})},
      {"</ae></ce></ad>", H({0x1B, 0x61, 0x00, 0x1B, 0x61, 0x01, 0x1B, 0x61, 0x02})},
      {"<i>x</i>", "x"},  // italic is not ESC/POS
      {"</beep>", H({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32})},
      {"</lf>", " \n"},
      {"</cr>", "\r"},
      {"</reset>", H({0x1B, 0x40})},
      {"</zera>", H({0x1B, 0x40, 0x1B, 0x32, 0x1B, 0x74, 0x02})},  // reset, default spacing, code page 850
      {"</abre_gaveta>", H({0x1B, 0x70, 0x00, 50, 200})},
      {"<abre_gaveta>2</abre_gaveta>", H({0x1B, 0x70, 0x01, 50, 200})},
      {"<mp>", H({0x1B, 0x4C})},
      {"</mp>", H({0x1B, 0x0C, 0x1B, 0x53})},
      {"</mp_imprimir>", H({0x1B, 0x0C})},
      {"<mp_direcao>1</mp_direcao><mp_esquerda>10</mp_esquerda><mp_topo>0</mp_topo><mp_largura>270</mp_largura>"
       "<mp_altura>300</mp_altura></mp_configurar>",
       H({0x1B, 0x54, 0x03, 0x1B, 0x32, 0x1B, 0x57, 10, 0, 0, 0, 0x0E, 0x01, 0x2C, 0x01})},
      {"<mp_pos>270,5</mp_pos>", H({0x1B, 0x24, 0x0E, 0x01, 0x1D, 0x24, 0x05, 0x00})},
      {"</logo>", H({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 32, 32, 1, 1})},
      {"<logo_imprimir>0</logo_imprimir></logo>", ""},
      {"<code128c>12345</code128c>",
       H({0x1D, 0x77, 2, 0x1D, 0x68, 50, 0x1D, 0x48, 0, 0x1D, 0x6B, 73, 5, 0x7B, 0x43, 0x01, 0x17, 0x2D})},
      {"<barra_largura>9</barra_largura><barra_altura>300</barra_altura><barra_mostrar>1</barra_mostrar>"
       "<code128>AB</code128>",
       H({0x1D, 0x77, 4, 0x1D, 0x68, 255, 0x1D, 0x48, 2, 0x1D, 0x6B, 73, 4, '{', 'B', 'A', 'B'})},
      {"<code128>{AX</code128>", H({0x1D, 0x77, 2, 0x1D, 0x68, 50, 0x1D, 0x48, 0, 0x1D, 0x6B, 73, 3, '{', 'A', 'X'})},
      {"<ean8>123</ean8>", H({0x1D, 0x77, 2, 0x1D, 0x68, 50, 0x1D, 0x48, 0, 0x1D, 0x6B, 68, 7, '0', '0', '0', '0', '1', '2', '3'})},
      {"<std>12a3</std>", "123"},  // no ESC/POS symbol: the code as text
      {"<msi>12</msi>", "12"},     // unsupported on ESC/POS
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tags);
    EscPos f;
    EXPECT_EQ(f.D(c.tags), c.bytes);
  }
}

TEST(EscPos, QRCodeEPayload) {
  EscPos f;
  // Module width automatic: ten digits are a version 1 symbol, 21 modules of 10 dots, 26 mm.
  const std::string bytes = f.D("<qrcode>0123456789</qrcode>");
  EXPECT_EQ(bytes, H({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '2', 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43,
                      10, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0', 0x1D, 0x28, 0x6B, 0x0D, 0x00, 0x31, 0x50,
                      0x30}) +
                       "0123456789" + H({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}));
  const std::string url = "https://www.sefaz.rs.gov.br/NFCE/NFCE-COM.aspx?p=43241234567890123456650010000001231000001234|2|1|1|ABCDEF";
  const teste::TEscPos d = teste::Decodificar(f.D("<qrcode_largura>6</qrcode_largura><qrcode>" + url + "</qrcode>"));
  ASSERT_EQ(d.QRCodes.size(), 1u);
  EXPECT_EQ(d.QRCodes[0], url);
  EXPECT_NE(std::find(d.Itens.begin(), d.Itens.end(), "[QR 43 6]"), d.Itens.end());
}

// GS k carries the length in one byte: Code128 data past 255 bytes (with its "{B") is refused.
TEST(EscPos, Code128LongoDemaisRecusado) {
  EscPos f;
  EXPECT_NO_THROW(f.D("<code128>" + std::string(253, 'A') + "</code128>"));
  try {
    f.D("<code128>" + std::string(254, 'A') + "</code128>");
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Código de barras com 256 bytes excede o limite de 255 bytes do comando");
  }
  EXPECT_EQ(AjustarCodBarras(std::string(300, '1'), "<code39>").size(), 255u);
}

TEST(EscPos, AjustarCodBarras) {
  const struct {
    std::string_view tag, entrada, saida;
  } casos[] = {
      {"<upca>", "12-3", "00000000123"},         {"<upca>", "1234567890123", "12345678901"},
      {"<ean13>", "7891234567895", "789123456789"}, {"<ean8>", "1234567890", "1234567"},
      {"<upce>", "a1b2", "12"},                  {"<inter>", "123", "0123"},
      {"<code39>", "ab-12 $%*Z", "-12 $%*Z"},    {"<code93>", "a\xC3\xA7" "b", "ab"},
      {"<codabar>", "A12:x+d", "A12:+d"},        {"<code128>", "qualquer <x>", "qualquer <x>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::string(c.entrada));
    EXPECT_EQ(AjustarCodBarras(c.entrada, c.tag), c.saida);
  }
}

TEST(EscPos, PaginasDeCodigo) {
  EscPos f;
  const struct {
    TZeltPosPaginaCodigo pc;
    std::string bytes;
  } casos[] = {
      {TZeltPosPaginaCodigo::pc437, H({0x1B, 0x74, 0})},  {TZeltPosPaginaCodigo::pc850, H({0x1B, 0x74, 2})},
      {TZeltPosPaginaCodigo::pc852, H({0x1B, 0x74, 18})}, {TZeltPosPaginaCodigo::pc860, H({0x1B, 0x74, 3})},
      {TZeltPosPaginaCodigo::pc1252, H({0x1B, 0x74, 16})}, {TZeltPosPaginaCodigo::pcUTF8, ""},
      {TZeltPosPaginaCodigo::pcNone, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(f.Cmd().ComandoPaginaCodigo(c.pc), c.bytes);
}

TEST(EscPos, Logos) {
  EscPos f;
  f.p.ConfigLogo().KeyCode1 = 31;
  try {
    f.Cmd().ComandoLogo();
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "KeyCode1 deve estar entre 32 a 126");
  }
  f.p.ConfigLogo().KeyCode1 = '1';
  f.p.ConfigLogo().KeyCode2 = 0;  // legacy: FS p, no check
  f.p.ConfigLogo().FatorX = 2;
  EXPECT_EQ(f.Cmd().ComandoLogo(), H({0x1C, 0x70, 1, 1}));
  EXPECT_EQ(f.Cmd().ComandoApagarLogo().substr(0, 7), H({0x1C, 0x71, 0x01, 1, 0, 1, 0}));
  f.p.ConfigLogo().KeyCode1 = '2';
  try {
    f.Cmd().ComandoGravarLogoRasterStr("\xFF", 8, 1);
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "ZeltPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  }
  // With key codes: GS ( L up to 65,535 bytes of data, GS 8 L past it.
  f.p.ConfigLogo().KeyCode1 = 48;
  f.p.ConfigLogo().KeyCode2 = 49;
  const std::string pequeno = f.Cmd().ComandoGravarLogoRasterStr(std::string(65535 - 11, '\0'), 8, 1);
  EXPECT_EQ(pequeno.substr(0, 5), H({0x1D, 0x28, 0x4C, 0xFF, 0xFF}));
  EXPECT_EQ(pequeno.substr(5, 6), H({0x30, 0x43, 0x30, 48, 49, 0x01}));
  const std::string grande = f.Cmd().ComandoGravarLogoRasterStr(std::string(65535 - 10, '\0'), 8, 1);
  EXPECT_EQ(grande.substr(0, 7), H({0x1D, 0x38, 0x4C, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(f.Cmd().ComandoApagarLogo(), H({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, 48, 49}));
}

TEST(EscPos, ImagemEmColunasDe24Pontos) {
  EscPos f;
  f.p.ConfigLogo().KeyCode2 = 0;
  f.p.SetEspacoEntreLinhas(30);
  // 16 x 30 dots: two slices of 24 rows, 16 columns of 3 bytes each.
  const std::string raster(2 * 30, '\xFF');
  const teste::TEscPos d = teste::Decodificar(f.Cmd().ComandoImprimirImagemRasterStr(raster, 16, 30));
  EXPECT_EQ(d.Itens, (std::vector<std::string>{"[ESPACO 16]", "[COLUNAS 33 16]", "", "[COLUNAS 33 16]", "",
                                                 "[ESPACO 30]"}));
  // With key codes: graphics store, then print.
  f.p.ConfigLogo().KeyCode2 = 32;
  const teste::TEscPos g = teste::Decodificar(f.Cmd().ComandoImprimirImagemRasterStr(raster, 16, 30));
  EXPECT_EQ(g.Itens, (std::vector<std::string>{"[GRAFICO 70 70]", "[GRAFICO 32 2]"}));
}

// "<bmp>" takes ASCII art, a Base64 BMP file image or a file path; a missing file is an error.
TEST(EscPos, BlocoBmpNasTresFormas) {
  EscPos f;
  f.p.ConfigLogo().KeyCode2 = 0;  // column images: easy to read back
  const teste::TEscPos arte = teste::Decodificar(f.D("<bmp>\n1111111100000000\n1000000000000001\n</bmp>"));
  EXPECT_EQ(arte.Itens, (std::vector<std::string>{"[ESPACO 16]", "[COLUNAS 33 16]", "", "[ESPACO PADRAO]"}));

  // A 8 x 1 monochrome BMP, all dots, as Base64.
  std::string bmp(62, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 62;
  bmp[14] = 40;
  bmp[18] = 8;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 1;
  bmp[34] = 4;
  bmp += std::string(4, '\0');  // index 0: black, printed after inversion
  const std::string base64 = f.D("<bmp>" + CodificarBase64(bmp) + "</bmp>");
  const teste::TEscPos b = teste::Decodificar(base64);
  EXPECT_EQ(b.Itens[1], "[COLUNAS 33 8]");
  EXPECT_EQ(static_cast<unsigned char>(base64[2 + 5 + 1]), 0x80);  // first column: the top dot

  try {
    f.D("<bmp>/nao/existe/logo.bmp</bmp>");
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Arquivo: /nao/existe/logo.bmp não encontrado");
  }
  EXPECT_EQ(f.D("<bmp>  </bmp>"), "");
}

// The tag list replaces whatever the buffer held and goes out in one piece, also when the
// buffer flushes itself every few lines.
TEST(EscPos, ImprimirTagsListaAsTagsLiteralmente) {
  for (const int linhasBuffer : {0, 5}) {
    SCOPED_TRACE(linhasBuffer);
    TZeltPosPrinter p;
    p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
    std::vector<std::string> envios;
    p.OnEnviarStringDevice = [&](const std::string& dados, bool& tratado) {
      envios.push_back(dados);
      tratado = true;
    };
    p.SetPorta("NULL");
    p.Ativar();
    p.Buffer().Add("PENDENTE NO BUFFER");
    envios.clear();
    p.LinhasBuffer = linhasBuffer;
    p.ImprimirTags();
    ASSERT_EQ(envios.size(), 1u);
    const teste::TEscPos d = teste::Decodificar(envios[0]);
    EXPECT_EQ(d.Texto().find("PENDENTE"), std::string::npos);
    EXPECT_NE(d.Texto().find("<ce> - Bloco - Texto Centralizado\n"), std::string::npos) << d.Texto();
    EXPECT_NE(d.Texto().find("</corte> - Efetua Corte, conforme configura\x87\xC6o de \"TipoCorte\""), std::string::npos);
    EXPECT_EQ(d.Itens.back(), "[CORTE 0]");
    EXPECT_EQ(p.Buffer().Count(), 0);
  }
}

}  // namespace
}  // namespace zelt
