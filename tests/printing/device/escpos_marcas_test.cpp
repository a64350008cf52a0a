// tests/printing/device/escpos_marcas_test.cpp
// The brand dialects: one golden table per concern across every command set (its fixed
// strings and unsupported tags; barcodes and QR codes; drawer, code page, initialisation,
// logo and fonts; status and information read from a scripted printer), in
// tests/fixtures/escpos_marcas/. ZELT_REGERAR_GOLDEN=1 writes them anew (on purpose only:
// each line was read by hand before it was kept). The edge cases each
// dialect is known by are stated beside the tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "printing/device/escpos_marcas.hpp"
#include "printing/device/fakes_device.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using M = TZeltPosPrinterModelo;

// The order here is the order of the sections in the four golden files, so adding, removing or
// moving a model changes all of them. ppTexto is left out: only its name is checked, in
// CadaModeloTemSeuConjunto.
constexpr M kModelos[] = {M::ppEscPosEpson, M::ppEscBematech, M::ppEscDaruma,  M::ppEscVox,
                          M::ppEscDiebold,  M::ppEscEpsonP2,  M::ppCustomPos,  M::ppEscPosStar,
                          M::ppEscZJiang,   M::ppEscGPrinter, M::ppEscDatecs,  M::ppEscSunmi};

// Two upper-case digits per byte, separated by spaces, with the last space dropped: the bytes 1B
// 32 read "1B 32", and empty input gives an empty string.
std::string Hex(std::string_view s) {
  std::string r;
  // Taken as unsigned char because a signed 0x80 would widen to FFFFFF80 in "%02X" and be cut
  // short by the buffer.
  for (unsigned char c : s) {
    // Room for two digits, the space and the terminating zero.
    char b[4];
    std::snprintf(b, sizeof b, "%02X ", c);
    r += b;
  }
  if (!r.empty()) r.pop_back();
  return r;
}

// Compares the text with its golden file (writes it when asked to).
void ConferirDourado(std::string_view nome, const std::string& texto) {
  // The path starts at the source directory, so a regeneration changes the fixtures in the source
  // tree, whatever directory the test runs from.
  const auto arquivo = std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/escpos_marcas" / (std::string(nome) + ".txt");
  const char* regerar = std::getenv("ZELT_REGERAR_GOLDEN");
  // Only the exact value "1" rewrites the file. The comparison below then reads back what was just
  // written, so a regenerating run proves nothing about the bytes; the difference in the fixture
  // has to be read.
  if (regerar != nullptr && std::string(regerar) == "1") {
    std::filesystem::create_directories(arquivo.parent_path());
    teste::GravarArquivo(arquivo, texto);
  }
  EXPECT_EQ(texto, teste::LerArquivo(arquivo)) << "golden: " << arquivo;
}

using teste::MensagemDeFalha;

// A printer of the model on a scripted serial port.
struct TImpressoraRoteiro {
  // The raw pointer is taken before the port is moved into the device, which owns it from then on.
  // Porta therefore stays usable only while p keeps that port. The default empty script gives a
  // printer that has no answers prepared.
  explicit TImpressoraRoteiro(M modelo, std::map<std::string, std::vector<std::string>> roteiro = {}) {
    auto porta = std::make_unique<teste::TPortaRoteiro>(p.Device());
    Porta = porta.get();
    Porta->Roteiro = std::move(roteiro);
    p.Device().SubstituirPorta(TZeltDeviceType::dtSerial, std::move(porta));
    p.SetDormidor(dormidor);
    p.SetModelo(modelo);
    // The name has to lead to the serial type, because that is the port replaced above; a name of
    // another type would not reach the script.
    p.SetPorta("COM1");
  }
  // Declared before p, so it is destroyed after the printer that was given it.
  teste::TDormidorGravador dormidor;
  TZeltPosPrinter p;
  teste::TPortaRoteiro* Porta = nullptr;
};

// One printer goes through all the models, so each SetModelo must put the new command set in place
// of the last. The names matter beyond this test, since they head the golden sections: ppEscVox
// appears there as "EscElgin".
TEST(ComandosDasMarcas, CadaModeloTemSeuConjunto) {
  const struct {
    M modelo;
    std::string_view nome;
  } casos[] = {{M::ppTexto, "Texto"},           {M::ppEscPosEpson, "EscPosEpson"}, {M::ppEscBematech, "EscBematech"},
               {M::ppEscDaruma, "EscDaruma"},   {M::ppEscVox, "EscElgin"},         {M::ppEscDiebold, "EscDiebold"},
               {M::ppEscEpsonP2, "EscEpsonP2"}, {M::ppCustomPos, "EscCustomPos"},  {M::ppEscPosStar, "EscPosStar"},
               {M::ppEscZJiang, "EscZJiang"},   {M::ppEscGPrinter, "EscGPrinter"}, {M::ppEscDatecs, "EscDatecs"},
               {M::ppEscSunmi, "EscSunmi"}};
  TZeltPosPrinter p;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    p.SetModelo(c.modelo);
    EXPECT_EQ(p.PosPrinter().ModeloStr, c.nome);
  }
}

// The fixed strings, column ratios and unsupported tags of every set.
TEST(ComandosDasMarcas, TabelaDeComandos) {
  std::string t;
  for (M m : kModelos) {
    TZeltPosPrinter p;
    p.SetModelo(m);
    const TZeltPosPrinterClass& c = p.PosPrinter();
    const TZeltPosComandos& k = c.Cmd;
    t += "[" + c.ModeloStr + "]\n";
    // The entries point into the command set of this iteration's printer and are read before p
    // goes away. A command string not listed here is not covered by the golden file.
    const std::pair<const char*, const std::string*> campos[] = {
        {"Zera", &k.Zera}, {"EspacoEntreLinhas", &k.EspacoEntreLinhas},
        {"EspacoEntreLinhasPadrao", &k.EspacoEntreLinhasPadrao}, {"LigaNegrito", &k.LigaNegrito},
        {"DesligaNegrito", &k.DesligaNegrito}, {"LigaExpandido", &k.LigaExpandido},
        {"DesligaExpandido", &k.DesligaExpandido}, {"LigaAlturaDupla", &k.LigaAlturaDupla},
        {"DesligaAlturaDupla", &k.DesligaAlturaDupla}, {"LigaSublinhado", &k.LigaSublinhado},
        {"DesligaSublinhado", &k.DesligaSublinhado}, {"LigaItalico", &k.LigaItalico},
        {"DesligaItalico", &k.DesligaItalico}, {"LigaCondensado", &k.LigaCondensado},
        {"DesligaCondensado", &k.DesligaCondensado}, {"LigaInvertido", &k.LigaInvertido},
        {"DesligaInvertido", &k.DesligaInvertido}, {"FonteNormal", &k.FonteNormal}, {"FonteA", &k.FonteA},
        {"FonteB", &k.FonteB}, {"AlinhadoEsquerda", &k.AlinhadoEsquerda}, {"AlinhadoDireita", &k.AlinhadoDireita},
        {"AlinhadoCentro", &k.AlinhadoCentro}, {"Beep", &k.Beep}, {"CorteTotal", &k.CorteTotal},
        {"CorteParcial", &k.CorteParcial}, {"PuloDeLinha", &k.PuloDeLinha}, {"PuloDePagina", &k.PuloDePagina},
        {"LigaModoPagina", &k.LigaModoPagina}, {"DesligaModoPagina", &k.DesligaModoPagina},
        {"ImprimePagina", &k.ImprimePagina}};
    // A command the brand lacks is still written, as its name with nothing after the equals sign,
    // so gaining or losing one shows up as a changed line.
    for (const auto& [nome, valor] : campos) t += std::string(nome) + "=" + Hex(*valor) + "\n";
    char razao[64];
    std::snprintf(razao, sizeof razao, "Razao=%.4f %.4f\n", c.RazaoColunaFonte.Condensada, c.RazaoColunaFonte.Expandida);
    t += razao;
    t += "NaoSuportadas=";
    for (const auto& tag : c.TagsNaoSuportadas) t += tag;
    t += "\n\n";
  }
  ConferirDourado("comandos", t);
}

// Barcodes and QR codes with the default bar settings and a QR of module 4, level M, model 2.
TEST(ComandosDasMarcas, TabelaDeCodigos) {
  const std::pair<std::string_view, std::string_view> barras[] = {
      {"<ean13>", "789123456789"}, {"<code128>", "ABC"}, {"<code128c>", "12345"}, {"<code39>", "AB-1"},
      {"<std>", "123"},            {"<msi>", "123"}};
  std::string t;
  for (M m : kModelos) {
    // A new printer for each model, because building a code can change the configuration: the
    // Daruma QR check below leaves another module width behind, which would otherwise reach the
    // next model.
    TZeltPosPrinter p;
    p.SetModelo(m);
    p.ConfigQRCode().SetLarguraModulo(4);
    p.ConfigQRCode().SetErrorLevel(1);
    t += "[" + p.PosPrinter().ModeloStr + "]\n";
    for (const auto& [tag, codigo] : barras)
      t += std::string(tag) + " " + std::string(codigo) + " = " + Hex(p.PosPrinter().ComandoCodBarras(tag, codigo)) + "\n";
    t += "<qrcode> ABC = " + Hex(p.PosPrinter().ComandoQrCode("ABC")) + "\n\n";
  }
  ConferirDourado("codigos", t);

  // As each brand is known for.
  TZeltPosPrinter p;
  p.SetModelo(M::ppEscBematech);
  const std::string b = p.PosPrinter().ComandoCodBarras("<code128>", "ABC");
  // The length byte 03 counts only "ABC". The ESC/POS set puts "{B" in front of Code128 data,
  // which would make it 5.
  EXPECT_EQ(Hex(b.substr(b.size() - 7)), "1D 6B 49 03 41 42 43");  // no code-set prefix
  p.SetModelo(M::ppEscDaruma);
  // Both settings are outside what the brand takes: the height 300 comes down to 200 (C8) and the
  // width 1 goes up to 2. The one-digit EAN-13 goes out as the single byte 31, so ComandoCodBarras
  // does not pad the code here.
  p.ConfigBarras().Altura = 300;
  p.ConfigBarras().LarguraLinha = 1;
  EXPECT_EQ(Hex(p.PosPrinter().ComandoCodBarras("<ean13>", "1")), "1B 62 01 02 C8 00 31 00");  // 200 high, 2 wide
  // A long content on Daruma: module 4 (and level M) from then on.
  p.ConfigQRCode().SetLarguraModulo(3);
  const std::string longo(300, 'x');
  const std::string qr = p.PosPrinter().ComandoQrCode(longo);
  // The length is low byte first: 2E 01 is 302, the 300 bytes of content plus the module and level
  // bytes that follow it.
  EXPECT_EQ(Hex(qr.substr(0, 6)), "1B 81 2E 01 03 4D");  // this symbol still at 3
  // The change is a side effect of ComandoQrCode on the printer's configuration, so it has to be
  // read after the call, and later symbols on the same printer inherit it.
  EXPECT_EQ(p.ConfigQRCode().LarguraModulo(), 4);
}

// Drawer 1 and 2, the code pages, the initialisation, the stored logo (key codes "0","1"
// and the legacy form) and the font tags.
TEST(ComandosDasMarcas, TabelaDeGavetaPaginaLogoEFontes) {
  std::string t;
  for (M m : kModelos) {
    TZeltPosPrinter p;
    p.SetModelo(m);
    TZeltPosPrinterClass& c = p.PosPrinter();
    t += "[" + c.ModeloStr + "]\n";
    t += "Gaveta1=" + Hex(c.ComandoGaveta(1)) + "\nGaveta2=" + Hex(c.ComandoGaveta(2)) + "\n";
    // The lines are labelled with the numeric value of the enumerator, so reordering
    // TZeltPosPaginaCodigo alters the golden file even when the bytes stay the same.
    for (auto pc : {TZeltPosPaginaCodigo::pcNone, TZeltPosPaginaCodigo::pc437, TZeltPosPaginaCodigo::pc850,
                    TZeltPosPaginaCodigo::pc852, TZeltPosPaginaCodigo::pc860, TZeltPosPaginaCodigo::pcUTF8,
                    TZeltPosPaginaCodigo::pc1252})
      t += "Pagina" + std::to_string(static_cast<int>(pc)) + "=" + Hex(c.ComandoPaginaCodigo(pc)) + "\n";
    t += "Inicializa=" + Hex(c.ComandoInicializa()) + "\n";
    // These are the characters, 48 and 49, not the numbers used for the legacy form further down.
    p.ConfigLogo().KeyCode1 = '0';
    p.ConfigLogo().KeyCode2 = '1';
    std::string logo;
    const std::string erro = MensagemDeFalha([&] { logo = Hex(c.ComandoLogo()); });
    // MensagemDeFalha gives "(nada)" when nothing is thrown. A brand that refuses these key codes
    // therefore gets its error text as the golden line instead of stopping the table.
    t += "Logo01=" + (erro == "(nada)" ? logo : erro) + "\n";
    p.ConfigLogo().KeyCode1 = 1;
    p.ConfigLogo().KeyCode2 = 0;
    p.ConfigLogo().FatorX = 2;
    // Not wrapped like the call above: each model in the list must accept the numeric codes 1 and
    // 0, and an exception here fails the test.
    t += "LogoLegado=" + Hex(c.ComandoLogo()) + "\n";
    // The styles overlap on purpose: "</c>" closes while "<n>" is still open, and "</e>" closes
    // inside it, so the bytes show what each brand sends to keep bold on when another style ends.
    t += "Fontes=" + Hex(p.DecodificarTags("<c>a<n>b</c>c<e>d</e></n><i>e</i><a>f</a></fb>g</fa>")) + "\n\n";
  }
  ConferirDourado("gaveta_pagina_logo_fontes", t);

  TZeltPosPrinter p;
  p.SetModelo(M::ppEscPosStar);
  EXPECT_EQ(Hex(p.PosPrinter().ComandoGaveta(1)), "10 14 01 00 06");  // TempoOFF 200: t = 6
  p.SetModelo(M::ppEscEpsonP2);
  // The tags vanish but their content does not: the QR text "URL" comes out as plain text, and the
  // centring and the drawer leave no bytes.
  EXPECT_EQ(p.DecodificarTags("<ce>Oi</ce><qrcode>URL</qrcode></abre_gaveta>"), "OiURL");
  p.SetModelo(M::ppEscSunmi);
  EXPECT_EQ(p.DecodificarTags("</logo>"), "");
}

// The printers keep their default key codes, 32 and 32, which are not the pair the messages ask
// for. The two "ainda não suportado" cases concern the command itself, whatever the codes.
TEST(ComandosDasMarcas, LogosRecusadosPelaMarca) {
  const struct {
    M modelo;
    std::function<std::string(TZeltPosPrinterClass&)> comando;
    std::string_view mensagem;
  } casos[] = {
      {M::ppEscBematech, [](TZeltPosPrinterClass& c) { return c.ComandoGravarLogoRasterStr("\x80", 1, 1); },
       "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
      {M::ppEscVox, [](TZeltPosPrinterClass& c) { return c.ComandoApagarLogo(); },
       "Bematech apenas aceitas KeyCode1=1, KeyCode2=0"},
      {M::ppCustomPos, [](TZeltPosPrinterClass& c) { return c.ComandoLogo(); },
       "Custom apenas aceitas KeyCode1=1, KeyCode2=0"},
      {M::ppCustomPos, [](TZeltPosPrinterClass& c) { return c.ComandoGravarLogoRasterStr("\x80", 1, 1); },
       "Comando GravarLogoRasterStr ainda não suportado na CustomPos"},
      {M::ppCustomPos, [](TZeltPosPrinterClass& c) { return c.ComandoApagarLogo(); },
       "Comando ApagarLogo ainda não suportado na CustomPos"},
      {M::ppEscZJiang, [](TZeltPosPrinterClass& c) { return c.ComandoLogo(); },
       "EscZJiang apenas aceitas KeyCode1=1, KeyCode2=0"},
      {M::ppEscDatecs, [](TZeltPosPrinterClass& c) { return c.ComandoApagarLogo(); },
       "EscDatecs apenas aceitas KeyCode1=1, KeyCode2=0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    TZeltPosPrinter p;
    p.SetModelo(c.modelo);
    // The bytes returned by the command are dropped; a command that did not throw would give
    // "(nada)" and fail the comparison.
    EXPECT_EQ(MensagemDeFalha([&] { c.comando(p.PosPrinter()); }), c.mensagem);  // key codes 32, 32
  }
  TZeltPosPrinter p;
  p.SetModelo(M::ppEscBematech);
  // The character '1' is accepted as position 1, so the message's "KeyCode1=1" covers both forms.
  // Eight characters of Hex are three bytes.
  p.ConfigLogo().KeyCode1 = '1';
  p.ConfigLogo().KeyCode2 = 0;
  EXPECT_EQ(Hex(p.PosPrinter().ComandoApagarLogo()).substr(0, 8), "1C 71 01");
}

// Status with every bit of every answer set, then every bit clear; information from answers
// scripted per query.
TEST(ComandosDasMarcas, TabelaDeStatusEInformacao) {
  // Five bytes match the longest status answer scripted in this test, the one to 1D F8 31.
  const std::string ff(5, '\xFF'), zero(5, '\0');
  const std::vector<std::string> consultas = {
      "\x10\x04\x01", "\x10\x04\x02", "\x10\x04\x04", "\x1D\xF8\x31", "\x05", "\x1D\x05", "\x1D\x72\x01", "\x1D\x72\x02",
      std::string("\x1D\x49\x32", 3)};
  std::string t;
  for (M m : kModelos) {
    // Two passes per model, since a condition signalled by a clear bit would not show with all
    // bits set.
    for (const std::string* byte : {&ff, &zero}) {
      std::map<std::string, std::vector<std::string>> roteiro;
      // The information query 1D 49 32 answers a single zero byte in both passes, so only the
      // status answers differ between the two lines. The explicit length is needed: the literal
      // alone would make an empty string.
      for (const auto& q : consultas) roteiro[q] = {q.size() == 3 && q[1] == '\x49' ? std::string("\x00", 1) : *byte};
      TImpressoraRoteiro f(m, roteiro);
      f.p.Ativar();
      const TZeltPosPrinterStatus st = f.p.LerStatusImpressora();
      t += f.p.PosPrinter().ModeloStr + (byte == &ff ? " FF:" : " 00:");
      // Relies on stBOF being the last enumerator; a status declared after it would be missing
      // from the table without any failure.
      for (int i = 0; i <= static_cast<int>(TZeltPosTipoStatus::stBOF); ++i)
        if (st.Contem(static_cast<TZeltPosTipoStatus>(i))) t += " " + NomeTipoStatus(static_cast<TZeltPosTipoStatus>(i));
      t += "\n";
    }
  }
  t += "\n";
  // Takes the length because a zero byte ends a plain literal: the query 1D F9 27 00 would be
  // stored as three bytes and never match.
  const auto bytes = [](const char* s, std::size_t n) { return std::string(s, n); };
  // Every model gets the whole map, keyed by the exact bytes of the query, and uses the entries
  // for the queries it sends. Brands that share a query, such as 1D F8 31, share its answer.
  const std::map<std::string, std::vector<std::string>> respostas = {
      // ESC/POS, Sunmi
      {"\x1D\x49\x42", {"EPSON"}}, {"\x1D\x49\x41", {"1.02"}}, {"\x1D\x49\x43", {"TM-T20"}},
      {"\x1D\x49\x44", {"X9"}}, {"\x1D\x49\x32", {"\x4A"}},
      // Bematech, Elgin
      {bytes("\x1D\xF9\x27\x00", 4), {"MP-4200 TH"}}, {"\x1D\xF9\x27\x01", {"B123"}},
      {"\x1D\xF9\x27\x03", {"011"}}, {"\x1D\xF8\x31", {bytes("\x00\x00\x00\x00\x00", 5)}},
      // Daruma
      {"\x1B\xC7", {"2.10"}}, {"\x1B\xC3", {"10000"}}, {"\x1B\xE5", {"12345678S01100000000000000000000000000002"}},
      // Custom
      {"\x1D\x49\x03", {"V1.0"}}, {"\x1D\x49\x01", {"\x8E"}}, {"\x1D\x49\xFF", {"\x02\x29"}},
      {"\x1D\x49\x02", {"\x02"}},
      // Datecs
      {"\x1B\x5A", {"DPP-250               1.5"}}, {"\x1B\x4E", {" 77 "}}};
  for (M m : kModelos) {
    TImpressoraRoteiro f(m, respostas);
    f.p.Ativar();
    // Line ends are reduced to "\n" so that the text has the same line breaks as the rest of the
    // golden file.
    t += "[" + f.p.PosPrinter().ModeloStr + "]\n" + SubstituirTudo(f.p.LerInfoImpressora(), "\r\n", "\n") + "\n";
  }
  ConferirDourado("status_informacao", t);
}

// Daruma reads its columns and model at activation and sets the printer up for them.
TEST(TZeltEscDaruma, ConfiguraPeloModeloLido) {
  // The two E5 answers differ only in their twelfth character: '1' goes with 52 columns and '2'
  // with 34.
  const struct {
    std::string_view modelo, e5;
    int colunas;
    double razao;
    char ajuste;
  } casos[] = {
      {"10000", "12345678S01100000", 52, 0.8421, '1'},  // older model, 52 columns
      {"20001", "12345678S01200000", 34, 0.75, '0'},
      {"DR800", "", 48, 0.75, '0'},  // no number, no E5 answer: columns kept
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modelo);
    TImpressoraRoteiro f(M::ppEscDaruma, {{"\x1B\xC3", {std::string(c.modelo)}}, {"\x1B\xE5", {std::string(c.e5)}}});
    f.p.Ativar();
    // Configurado belongs to the Daruma class, hence the cast; being to a reference, it throws if
    // the model produced another class.
    auto& d = dynamic_cast<TZeltEscDaruma&>(f.p.PosPrinter());
    EXPECT_TRUE(d.Configurado);
    EXPECT_EQ(f.p.ColunasFonteNormal(), c.colunas);
    EXPECT_DOUBLE_EQ(d.RazaoColunaFonte.Condensada, c.razao);
    // The set-up is the last thing sent by Ativar: 1B C6 and 40 characters, of which only the 31st
    // varies, '1' for model 10000 and '0' for the others.
    EXPECT_EQ(f.Porta->Envios.back(), "\x1B\xC6" + std::string(30, 'X') + c.ajuste + std::string(9, 'X'));
    f.p.Imprimir("a");  // configured: no set-up in front of the initialisation
    // The literal is split because "a" is a hexadecimal digit and would be read as part of the
    // escape before it.
    EXPECT_EQ(f.Porta->Envios.back(), "\x1B\x32" "a");
  }
}

}  // namespace
}  // namespace zelt
