// printing/device/escpos_marcas_escpos.cpp
// The dialects that follow ESC/POS: Diebold, Custom, Star, ZJiang, GPrinter, Datecs, Sunmi.
#include <algorithm>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/escpos_marcas.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt {
namespace {

std::string B(std::initializer_list<int> bytes) { return BytesDe(bytes); }

// A byte the answer does not hold reads as a clear bit, so short or empty answers need no check by
// the caller. For 0x12, bits 1 and 4 are set.
bool Bit(const std::string& r, std::size_t i, int n) {
  return i < r.size() && (static_cast<unsigned char>(r[i]) >> n & 1) != 0;
}

// Star, ZJiang, GPrinter, Datecs and Sunmi start from this list; Diebold and Custom name their own
// tags.
const std::vector<std::string> kNaoSuportadasEscPos = {"<msi>", "<i>", "</i>"};
// Custom and ZJiang add these tags and also empty their page mode strings. The two go together: a
// dialect that gains page mode has to change both.
const char* const kTagsModoPagina[] = {"<mp>",           "</mp>",      "</mp_imprimir>", "<mp_direcao>",
                                       "<mp_esquerda>",  "<mp_topo>",  "<mp_largura>",   "<mp_altura>",
                                       "<mp_espaco>",    "</mp_configurar>"};

// ESC ! n rebuilt from the printer's styles with one style turned on or off (bit 0 condensed,
// or font B where it counts; 3 bold; 4 double height; 5 expanded; 6 italic; 7 underline),
// then the inverted-print command when inverted is on.
std::string ModoImpressao(TZeltPosFonte f, bool fonteBNoBit0, const std::string& ligaInvertido) {
  using F = TZeltPosTipoFonte;
  // ESC ! replaces the whole print mode at once, so the byte has to repeat the styles already on;
  // sending the changed one alone would drop the others. Bold with expanded gives 8 + 32 = 40,
  // sent as 1B 21 28.
  int n = 0;
  if (f.Contem(F::ftCondensado) || (fonteBNoBit0 && f.Contem(F::ftFonteB))) n |= 1;
  if (f.Contem(F::ftNegrito)) n |= 8;
  if (f.Contem(F::ftAlturaDupla)) n |= 16;
  if (f.Contem(F::ftExpandido)) n |= 32;
  if (f.Contem(F::ftItalico)) n |= 64;
  if (f.Contem(F::ftSublinhado)) n |= 128;
  std::string r = B({0x1B, 0x21, n});
  // Inversion has no bit in this byte and follows as a command of its own. Nothing is sent here to
  // turn it off: both callers hand ftInvertido itself to the base class.
  if (f.Contem(F::ftInvertido)) r += ligaInvertido;
  return r;
}

TZeltPosFonte ComTipo(TZeltPosFonte f, TZeltPosTipoFonte t, bool ligar) {
  // The set came by value, so the change stays in this copy and serves only to work out the next
  // mode byte.
  if (ligar) f.Incluir(t);
  else f.Excluir(t);
  return f;
}

// A text answer read up to the terminator; empty when the query failed.
std::string Pergunta(TZeltPosPrinter& p, std::initializer_list<int> cmd, std::uint8_t terminador = 0) {
  try {
    // The last argument decides how TxRx takes the second: true makes it a terminator, false, as
    // in Resposta, a byte count. Swallowing the exception here lets LerInfo go on with its
    // remaining queries.
    return p.TxRx(B(cmd), terminador, 0, true);
  } catch (const std::exception&) {
    return {};
  }
}

// An answer of a fixed length (0: whatever arrives); empty when the query failed.
std::string Resposta(TZeltPosPrinter& p, std::initializer_list<int> cmd, std::uint8_t bytes) {
  try {
    return p.TxRx(B(cmd), bytes, 0, false);
  } catch (const std::exception&) {
    return {};
  }
}

// The GS ( k / ESC ( k QR sequence: (prefix) 28 6B, the pieces of the symbol.
std::string QRFuncao(int prefixo, std::initializer_list<int> funcao) {
  // The length goes low byte first and counts the function bytes alone, not the prefix. The three
  // bytes 31 45 30 go out as 28 6B 03 00 31 45 30.
  return B({prefixo, 0x28, 0x6B}) + IntToLEStr(static_cast<unsigned>(funcao.size())) + BytesDe(funcao);
}
std::string QRDados(int prefixo, int m, std::string_view codigo) {
  // The 3 added to the length stands for the bytes 31 50 m in front of the content, so 10
  // characters announce 13. Without it the printer would take the last three characters as text
  // after the command.
  return B({prefixo, 0x28, 0x6B}) + IntToLEStr(static_cast<unsigned>(codigo.size() + 3)) + B({0x31, 0x50, m}) +
         std::string(codigo);
}

void SomenteKeyCode1(const TZeltConfigLogo& l, const std::string& nome) {
  // KeyCode1 is compared after KeyCodeNumero, KeyCode2 as it stands. A KeyCode2 holding the
  // character "0" (48) is therefore refused; it has to be zero itself.
  if (KeyCodeNumero(l.KeyCode1) != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException(nome + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

}  // namespace

// Diebold.

TZeltEscDiebold::TZeltEscDiebold(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscDiebold";
  Cmd.DesligaExpandido = B({0x1B, 0x21, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  // ComandoCodBarras turns each Code128 tag into "<code128>", so code set C could not be selected
  // through its tag.
  TagsNaoSuportadas = {"<msi>", "<code128c>"};
}

std::string TZeltEscDiebold::ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) {
  return ComandoCode128SemPrefixo(fpPosPrinter, aTag, aCodigo);
}

std::string TZeltEscDiebold::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // Two values only: left gives "0", centre and right both give "1".
  const char alinhamento = fpPosPrinter.Alinhamento() == TZeltPosTipoAlinhamento::alEsquerda ? '0' : '1';
  // The settings go first, then function 50 stores the content and 51 prints it, since printing
  // uses what was stored before. The error level is sent as a digit character: level 2 goes out as
  // 0x32.
  return QRFuncao(0x1B, {0x31, 0x42, alinhamento}) +
         QRFuncao(0x1B, {0x31, 0x43, fpPosPrinter.LarguraModuloQRCode(aCodigo)}) +
         QRFuncao(0x1B, {0x31, 0x45, '0' + q.ErrorLevel()}) + QRDados(0x1B, 0x30, aCodigo) +
         QRFuncao(0x1B, {0x31, 0x51, 0x30});
}

std::string TZeltEscDiebold::LerInfo() {
  // AdicionarInfo adds to the same Info on each call, so without this a second read would repeat
  // the entries. No query is sent for this brand.
  Info.clear();
  AdicionarInfo("Fabricante", "Diebold");
  return InfoTexto();
}

std::string TZeltEscDiebold::ComandoLogo() {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  // The two key codes are read as the digits of one number: "0" and "7" give 7. Codes that are not
  // both digits give 0, and numbers above 9 are held at 9, so "1" and "2" also send 9.
  const std::string t{static_cast<char>(l.KeyCode1), static_cast<char>(l.KeyCode2)};
  int n = 0;
  if (!SaoSomenteNumeros(t) || !LerInteiro(t, n)) n = 0;
  return B({0x1D, 0x30, 0x39, std::min(n, 9)});
}

// Custom.

TZeltEscCustomPos::TZeltEscCustomPos(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscCustomPos";
  Cmd.CorteTotal = B({0x1B, 0x69});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep.clear();
  Cmd.ImprimePagina.clear();
  Cmd.LigaModoPagina.clear();
  Cmd.DesligaModoPagina.clear();
  Cmd.LigaItalico.clear();
  Cmd.DesligaItalico.clear();
  // Condensed and italic travel as bits 0 and 6 of the ESC ! byte that ComandoFonte builds, which
  // is why their own strings are empty.
  Cmd.LigaCondensado.clear();
  Cmd.DesligaCondensado.clear();
  TagsNaoSuportadas = {"<msi>", "</beep>"};
  TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), std::begin(kTagsModoPagina), std::end(kTagsModoPagina));
}

std::string TZeltEscCustomPos::ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) {
  using F = TZeltPosTipoFonte;
  switch (tipoFonte) {
    case F::ftCondensado:
    case F::ftExpandido:
    case F::ftNegrito:
    case F::ftSublinhado:
    case F::ftItalico:
    case F::ftAlturaDupla:
      // FonteStatus gives the styles now on and ComTipo applies the requested change before the
      // byte is built. With bold on, turning expanded on sends 1B 21 28 and turning it off sends
      // 1B 21 08.
      return ModoImpressao(ComTipo(fpPosPrinter.FonteStatus(), tipoFonte, ligar), false, Cmd.LigaInvertido);
    // Font A, font B, normal and inverted are left to the ESC/POS base. Font B does not reach bit
    // 0 here, because the false passed above keeps it out.
    default: return TZeltEscPosEpson::ComandoFonte(tipoFonte, ligar);
  }
}

std::string TZeltEscCustomPos::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // The module size goes under function 42 here, not 43 as in Diebold and Sunmi, and is raised to
  // at least 2. The error level is the plain number, so level 1 is sent as 01, not 0x31. Type 2
  // becomes 0 and the other types 1.
  return QRFuncao(0x1D, {0x31, 0x41, q.Tipo() == 2 ? 0 : 1}) +
         QRFuncao(0x1D, {0x31, 0x42, std::max(2, fpPosPrinter.LarguraModuloQRCode(aCodigo))}) +
         QRFuncao(0x1D, {0x31, 0x45, q.ErrorLevel()}) + QRDados(0x1D, 0x31, aCodigo) +
         QRFuncao(0x1D, {0x31, 0x51, 0x31});
}

std::string TZeltEscCustomPos::ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int) {
  return ComandoImagemColunas(rasterStr, aWidth, true);
}

void TZeltEscCustomPos::VerificarKeyCodes() { SomenteKeyCode1(fpPosPrinter.ConfigLogo(), "Custom"); }

std::string TZeltEscCustomPos::ComandoGravarLogoRasterStr(std::string_view, int, int) {
  // Storing and erasing both throw before a byte is built, whatever the key codes are, so callers
  // must be ready for the exception.
  throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

std::string TZeltEscCustomPos::ComandoApagarLogo() {
  throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TZeltEscCustomPos::LerInfo() {
  Info.clear();
  AdicionarInfo("Fabricante", "CUSTOM");
  AdicionarInfo("Firmware", Resposta(fpPosPrinter, {0x1D, 0x49, 0x03}, 4));
  // The first answer decides which second query tells the model. A failed query leaves r empty,
  // which matches neither branch, and the remaining fields are still read.
  std::string r = Resposta(fpPosPrinter, {0x1D, 0x49, 0x01}, 1);
  std::string modelo;
  if (r == "\x8E" || r == "\xFF") {
    r = Resposta(fpPosPrinter, {0x1D, 0x49, 0xFF}, 2);
    if (r == "\x02\x0A") modelo = "K3";
    else if (r == "\x02\x29") modelo = "Q3X";
    else if (r == "\x02\x4F") modelo = "Q3X ETH";
  } else if (r == "_" || r == "e") {
    r = Resposta(fpPosPrinter, {0x1D, 0x49, 0x05}, 1);
    if (r == "\xBC") modelo = "KUBE II";
    else if (r == "\xA6") modelo = "KUBE II ETH";
  }
  // With no known model, r still holds the last answer received: the second one if a branch was
  // taken, otherwise the first. It is shown as readable bytes so that an unlisted printer can
  // still be identified.
  AdicionarInfo("Modelo", modelo.empty() ? TraduzirBytesLog(r) : modelo);
  const std::string g = Resposta(fpPosPrinter, {0x1D, 0x49, 0x02}, 1);
  // An empty answer adds no cutter entry at all, which keeps "not known" apart from "no cutter".
  if (!g.empty()) AdicionarInfoBooleana("Guilhotina", Bit(g, 0, 1));
  return InfoTexto();
}

// Star.

TZeltEscPosStar::TZeltEscPosStar(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscPosStar";
  Cmd.Beep = B({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
  TagsNaoSuportadas = kNaoSuportadasEscPos;
}

std::string TZeltEscPosStar::ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) {
  // FS . leaves the double-byte character mode before the page is chosen; otherwise accented
  // characters, whose bytes lie above 127, could be read as halves of double-byte ones.
  return B({0x1C, 0x2E}) + TZeltEscPosEpson::ComandoPaginaCodigo(aPagCodigo);
}

std::string TZeltEscPosStar::ComandoGaveta(int) {
  const TZeltConfigGaveta& g = fpPosPrinter.ConfigGaveta();
  // The drawer number is not used; SinalInvertido alone gives the byte 0 or 1 before the time. The
  // division drops the remainder: a TempoOFF of 200 sends 6, and anything below 31 sends 0.
  return B({0x10, 0x14, 0x01, g.SinalInvertido ? 1 : 0, g.TempoOFF / 31});
}

void TZeltEscPosStar::LerStatus(TZeltPosPrinterStatus& aStatus) {
  using S = TZeltPosTipoStatus;
  try {
    // Activation sits inside the try, so a port that cannot be opened also ends as stErroLeitura
    // and does not reach the caller as an exception.
    fpPosPrinter.Ativar();
    std::string r = fpPosPrinter.TxRx(B({0x1D, 0x72, 0x01}), 1, 0, false);
    // Each paper sensor takes a pair of bits, and either one is enough. An answer of 0x0C reports
    // no paper; 0x0F reports low paper as well.
    if (Bit(r, 0, 0) || Bit(r, 0, 1)) aStatus.Incluir(S::stPoucoPapel);
    if (Bit(r, 0, 2) || Bit(r, 0, 3)) aStatus.Incluir(S::stSemPapel);
    r = fpPosPrinter.TxRx(B({0x1D, 0x72, 0x02}), 1, 0, false);
    if (Bit(r, 0, 0)) aStatus.Incluir(S::stGavetaAberta);
  } catch (const std::exception&) {
    // Flags set from the first answer stay when the second query fails, so stErroLeitura can stand
    // beside a valid paper status.
    aStatus.Incluir(S::stErroLeitura);
  }
}

std::string TZeltEscPosStar::ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int) {
  return ComandoImagemColunas(rasterStr, aWidth, false);
}

// ZJiang.

TZeltEscZJiang::TZeltEscZJiang(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscZJiang";
  Cmd.CorteTotal = B({0x1D, 0x56, 0x01});
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
  Cmd.LigaModoPagina.clear();
  Cmd.DesligaModoPagina.clear();
  Cmd.ImprimePagina.clear();
  TagsNaoSuportadas = kNaoSuportadasEscPos;
  TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), std::begin(kTagsModoPagina), std::end(kTagsModoPagina));
}

std::string TZeltEscZJiang::ComandoQrCode(std::string_view aCodigo) {
  constexpr char kNiveis[] = {'L', 'M', 'Q', 'H'};
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // ErrorLevel indexes the four letters and must lie in 0..3. Modules above 8 are sent as 8. The
  // content's length follows low byte first: 300 characters give 2C 01.
  return B({0x1B, 0x5A, 0x00, kNiveis[q.ErrorLevel()], std::min(8, fpPosPrinter.LarguraModuloQRCode(aCodigo))}) +
         IntToLEStr(static_cast<unsigned>(aCodigo.size())) + std::string(aCodigo);
}

void TZeltEscZJiang::VerificarKeyCodes() { SomenteKeyCode1(fpPosPrinter.ConfigLogo(), ModeloStr); }

// GPrinter.

TZeltEscGPrinter::TZeltEscGPrinter(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscGPrinter";
  Cmd.Beep = B({0x1B, 0x42, 0x01, 0x03});
  TagsNaoSuportadas = kNaoSuportadasEscPos;
}

// Datecs.

TZeltEscDatecs::TZeltEscDatecs(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscDatecs";
  Cmd.Beep = B({0x07});
  TagsNaoSuportadas = kNaoSuportadasEscPos;
}

std::string TZeltEscDatecs::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // Two commands in one: GS S, then GS Q with the symbol's settings. The module is held at 14, and
  // the error level is counted from 1, so levels 0..3 go out as 1..4.
  return B({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06, std::min(14, fpPosPrinter.LarguraModuloQRCode(aCodigo)),
            q.ErrorLevel() + 1}) +
         IntToLEStr(static_cast<unsigned>(aCodigo.size())) + std::string(aCodigo);
}

void TZeltEscDatecs::VerificarKeyCodes() { SomenteKeyCode1(fpPosPrinter.ConfigLogo(), ModeloStr); }

std::string TZeltEscDatecs::LerInfo() {
  Info.clear();
  AdicionarInfo("Fabricante", "Datecs");
  // One answer carries both fields: the model in its first 22 characters and the firmware in the
  // next 3. The length 0 accepts whatever arrives.
  const std::string r = Resposta(fpPosPrinter, {0x1B, 0x5A}, 0);
  // The size is tested because substr throws when its start lies past the end. The model's substr
  // starts at 0 and needs no test, even on an empty answer.
  AdicionarInfo("Firmware", r.size() > 22 ? r.substr(22, 3) : std::string());
  AdicionarInfo("Modelo", r.substr(0, 22));
  AdicionarInfo("Serial", Resposta(fpPosPrinter, {0x1B, 0x4E}, 0));
  AdicionarInfo("Guilhotina", "0");
  return InfoTexto();
}

// Sunmi.

TZeltEscSunmi::TZeltEscSunmi(TZeltPosPrinter& p) : TZeltEscPosEpson(p) {
  ModeloStr = "EscSunmi";
  Cmd.Zera = B({0x1B, 0x40, 0x1B, 0x4D, 0x00});
  Cmd.Beep = B({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05});
  Cmd.LigaCondensado.clear();
  Cmd.DesligaCondensado.clear();
  TagsNaoSuportadas = kNaoSuportadasEscPos;
  // The logo tags are listed because this class's three logo methods return an empty string.
  for (const char* t : {"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"})
    TagsNaoSuportadas.emplace_back(t);
}

std::string TZeltEscSunmi::ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) {
  using F = TZeltPosTipoFonte;
  if (tipoFonte == F::ftNormal || tipoFonte == F::ftInvertido) return TZeltEscPosEpson::ComandoFonte(tipoFonte, ligar);
  // Here font B counts for bit 0 too, so font B alone sends 1B 21 01. Condensed shares that bit,
  // which is why its own strings are empty.
  return ModoImpressao(ComTipo(fpPosPrinter.FonteStatus(), tipoFonte, ligar), true, Cmd.LigaInvertido);
}

std::string TZeltEscSunmi::ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) {
  return B({0x1C, 0x2E}) + TZeltEscPosEpson::ComandoPaginaCodigo(aPagCodigo);
}

std::string TZeltEscSunmi::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  return QRFuncao(0x1D, {0x31, 0x41, 0x00, 0x00}) +
         QRFuncao(0x1D, {0x31, 0x43, fpPosPrinter.LarguraModuloQRCode(aCodigo)}) +
         QRFuncao(0x1D, {0x31, 0x45, '0' + q.ErrorLevel()}) + QRDados(0x1D, 0x30, aCodigo) +
         QRFuncao(0x1D, {0x31, 0x51, 0x30});
}

std::string TZeltEscSunmi::ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int) {
  return ComandoImagemColunas(rasterStr, aWidth, false);
}

std::string TZeltEscSunmi::LerInfo() {
  Info.clear();
  const std::string firmware = Pergunta(fpPosPrinter, {0x1D, 0x49, 0x41});
  // The firmware query doubles as a test that the printer answers: when it fails, Info stays empty
  // and the other three queries are not tried.
  if (firmware.empty()) return {};
  AdicionarInfo("Firmware", firmware);
  const std::string fabricante = Pergunta(fpPosPrinter, {0x1D, 0x49, 0x42});
  const std::string modelo = Pergunta(fpPosPrinter, {0x1D, 0x49, 0x43});
  AdicionarInfo("Fabricante", fabricante);
  AdicionarInfo("Modelo", modelo);
  AdicionarInfo("Serial", Pergunta(fpPosPrinter, {0x1D, 0x49, 0x44}));
  // The cutter is worked out from the texts already read, without a query. Both are lowered first,
  // so "SUNMI" with a model containing "NT" counts as having one.
  AdicionarInfoBooleana("Guilhotina",
                        Minusculas(fabricante).find("sunmi") != std::string::npos &&
                            Minusculas(modelo).find("nt") != std::string::npos);
  return InfoTexto();
}

}  // namespace zelt
