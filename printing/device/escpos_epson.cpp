// printing/device/escpos_epson.cpp
#include "printing/device/escpos_epson.hpp"

#include <algorithm>

#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt {
namespace {

// Takes a list of ints rather than a literal because many commands contain 0x00, which would end a
// C string early.
std::string B(std::initializer_list<int> bytes) { return BytesDe(bytes); }

// The ESC/POS "store graphics" frame: GS ( L with a two-byte length, GS 8 L past 65,535.
std::string QuadroGraficos(const std::string& dados) {
  // The length counts everything after the length field. A 384 x 100 image packed eight dots to a
  // byte is 4800 bytes, plus 10 of parameters: 4810, sent low byte first as CA 12.
  if (dados.size() <= 65535) return B({0x1D, 0x28, 0x4C}) + IntToLEStr(static_cast<unsigned>(dados.size())) + dados;
  return B({0x1D, 0x38, 0x4C}) + IntToLEStr(static_cast<unsigned>(dados.size()), 4) + dados;
}

}  // namespace

// Fills the command table that the methods here and the base class draw on. Sequences that depend
// on settings or on the current font state are built by the overrides below instead.
TZeltEscPosEpson::TZeltEscPosEpson(TZeltPosPrinter& posPrinter) : TZeltPosPrinterClass(posPrinter) {
  ModeloStr = "EscPosEpson";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00});
  Cmd.FonteA = B({0x1B, 0x4D, 0x00});
  Cmd.FonteB = B({0x1B, 0x4D, 0x01});
  Cmd.LigaNegrito = B({0x1B, 0x45, 0x01});
  Cmd.DesligaNegrito = B({0x1B, 0x45, 0x00});
  Cmd.LigaExpandido = B({0x1D, 0x21, 0x10});
  Cmd.DesligaExpandido = B({0x1D, 0x21, 0x00});
  Cmd.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
  // The same bytes as DesligaExpandido: GS ! sets width and height together, so this string alone
  // also ends double width. ComandoFonte avoids that by composing the whole state.
  Cmd.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaInvertido = B({0x1D, 0x42, 0x01});
  Cmd.DesligaInvertido = B({0x1D, 0x42, 0x00});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1D, 0x56, 0x00});
  Cmd.CorteParcial = B({0x1D, 0x56, 0x01});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
  Cmd.LigaModoPagina = B({0x1B, 0x4C});
  Cmd.DesligaModoPagina = B({0x1B, 0x53});
  Cmd.ImprimePagina = B({0x1B, 0x0C});
  TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
}

// Gives the command that switches one font attribute while keeping the others. ESC ! replaces all
// its attributes at once, so the full set is worked out from the printer's current state with the
// requested change applied.
std::string TZeltEscPosEpson::ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) {
  using F = TZeltPosTipoFonte;
  TZeltPosFonte f = fpPosPrinter.FonteStatus();
  if (ligar) f.Incluir(tipoFonte);
  else f.Excluir(tipoFonte);
  switch (tipoFonte) {
    case F::ftCondensado:
    case F::ftExpandido:
    case F::ftNegrito:
    case F::ftSublinhado:
    case F::ftAlturaDupla: {
      // One bit per attribute. With bold already on, switching double height on gives 8 + 16 = 24,
      // so 1B 21 18; sending 16 alone would drop the bold.
      int n = 0;
      if (f.Contem(F::ftCondensado)) n |= 1;
      if (f.Contem(F::ftNegrito)) n |= 8;
      if (f.Contem(F::ftAlturaDupla)) n |= 16;
      if (f.Contem(F::ftExpandido)) n |= 32;
      if (f.Contem(F::ftSublinhado)) n |= 128;
      std::string r = B({0x1B, 0x21, n});
      // Inverted and italic have no bit in n, so when they are on they follow as commands of their
      // own.
      if (f.Contem(F::ftInvertido)) r += Cmd.LigaInvertido;
      if (f.Contem(F::ftItalico)) r += Cmd.LigaItalico;
      return r;
    }
    default: return TZeltPosPrinterClass::ComandoFonte(tipoFonte, ligar);
  }
}

// Maps the tag to the symbol number of GS k, prepares the data and puts the bar width, height and
// text position before it. A tag outside the list returns the code itself as plain text, with no
// command.
std::string TZeltEscPosEpson::ComandoCodBarrasEscPos(std::string_view aTag, std::string_view aCodigo,
                                                     bool mostrarCodigo, int larguraLinha, int altura) {
  int simbolo = 0;
  std::string prefixo;
  if (aTag == "<upca>") simbolo = 65;
  else if (aTag == "<upce>") simbolo = 66;
  else if (aTag == "<ean13>") simbolo = 67;
  else if (aTag == "<ean8>") simbolo = 68;
  else if (aTag == "<code39>") simbolo = 69;
  else if (aTag == "<inter>") simbolo = 70;
  else if (aTag == "<codabar>") simbolo = 71;
  else if (aTag == "<code93>") simbolo = 72;
  else if (aTag == "<code128>" || aTag == "<code128b>") simbolo = 73, prefixo = "{B";
  else if (aTag == "<code128a>") simbolo = 73, prefixo = "{A";
  else if (aTag == "<code128c>") simbolo = 73, prefixo = "{C";
  else if (aTag == "<msi>") simbolo = 82;
  else return std::string(aCodigo);

  std::string dados(aCodigo);
  // Code set C packs two digits into one byte, so non-digits are removed and an odd count gets a
  // leading zero. "12345" becomes "012345" and then the bytes 1, 23, 45.
  if (aTag == "<code128c>") {
    std::string digitos = SomenteNumeros(dados);
    if (digitos.size() % 2 != 0) digitos = '0' + digitos;
    dados.clear();
    for (std::size_t i = 0; i < digitos.size(); i += 2)
      dados += static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0'));
  }
  // Code 128 data must name its code set first. Data that already starts with '{' keeps its own
  // choice; packed set C bytes are at most 99, so they can't be mistaken for '{' (123). The prefix
  // is added before the size check because it counts towards the 255 bytes.
  if (simbolo == 73 && (dados.empty() || dados[0] != '{')) dados = prefixo + dados;
  // GS k carries the data length in one byte: longer data would print garbage or hang the
  // printer waiting for bytes that never come.
  if (dados.size() > 255)
    throw EPosPrinterException("Código de barras com " + std::to_string(dados.size()) +
                               " bytes excede o limite de 255 bytes do comando");
  // Zero means the default, 2 here and 50 for the height; other values are forced into range, so a
  // width of 9 becomes 4.
  const int w = larguraLinha == 0 ? 2 : std::clamp(larguraLinha, 1, 4);
  const int h = altura == 0 ? 50 : std::clamp(altura, 1, 255);
  // 2 prints the readable text below the bars, 0 prints none.
  const int t = mostrarCodigo ? 2 : 0;
  // Width, height and text position must precede GS k, which prints at once. The byte after the
  // symbol number is the data length: twelve EAN-13 digits give 1D 6B 43 0C and then the digits.
  return B({0x1D, 0x77, w, 0x1D, 0x68, h, 0x1D, 0x48, t, 0x1D, 0x6B, simbolo, static_cast<int>(dados.size())}) +
         dados;
}

std::string TZeltEscPosEpson::ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) {
  const TZeltECFConfigBarras& c = fpPosPrinter.ConfigBarras();
  return ComandoCodBarrasEscPos(aTag, aCodigo, c.MostrarCodigo, c.LarguraLinha, c.Altura);
}

std::string TZeltEscPosEpson::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // The stored block has three parameter bytes before the text, and its length field has two
  // bytes, so the longest text is 65532 bytes.
  if (aCodigo.size() + 3 > 65535)
    throw EPosPrinterException("QRCode com " + std::to_string(aCodigo.size()) + " bytes excede o limite do comando");
  // The order matters: model, module size and error level are set first, then the data is stored,
  // and the last command prints what was stored. For 200 bytes of text the store length is 203,
  // sent as CB 00.
  return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + q.Tipo(), 0x00}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, fpPosPrinter.LarguraModuloQRCode(aCodigo)}) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + q.ErrorLevel()}) + B({0x1D, 0x28, 0x6B}) +
         IntToLEStr(static_cast<unsigned>(aCodigo.size() + 3)) + B({0x31, 0x50, 0x30}) + std::string(aCodigo) +
         B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TZeltEscPosEpson::ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) {
  using P = TZeltPosPaginaCodigo;
  switch (aPagCodigo) {
    case P::pc437: return B({0x1B, 0x74, 0});
    case P::pc850: return B({0x1B, 0x74, 2});
    case P::pc852: return B({0x1B, 0x74, 18});
    case P::pc860: return B({0x1B, 0x74, 3});
    case P::pc1252: return B({0x1B, 0x74, 16});
    // Other code pages yield an empty string, so no selection command is produced.
    default: return {};
  }
}

std::string TZeltEscPosEpson::ComandoGaveta(int numGaveta) {
  const TZeltConfigGaveta& g = fpPosPrinter.ConfigGaveta();
  // The drawer connector is numbered from 0: any numGaveta below 2 selects 0, and 2 or more
  // selects 1.
  return B({0x1B, 0x70, numGaveta >= 2 ? 1 : 0, g.TempoON, g.TempoOFF});
}

std::string TZeltEscPosEpson::ComandoConfiguraModoPagina() {
  const TZeltConfigModoPagina& m = fpPosPrinter.ConfigModoPagina();
  int d = 0;
  switch (m.Direcao) {
    case TZeltPosDirecao::dirTopoParaBaixo: d = 3; break;
    case TZeltPosDirecao::dirDireitaParaEsquerda: d = 2; break;
    case TZeltPosDirecao::dirBaixoParaTopo: d = 1; break;
    default: d = 0; break;
  }
  // Direction, line spacing, then the print area as left, top, width and height, two bytes each
  // with the low byte first: a width of 576 goes as 40 02.
  return B({0x1B, 0x54, d}) + ComandoEspacoEntreLinhas(m.EspacoEntreLinhas) + B({0x1B, 0x57}) +
         IntToLEStr(static_cast<unsigned>(m.Esquerda)) + IntToLEStr(static_cast<unsigned>(m.Topo)) +
         IntToLEStr(static_cast<unsigned>(m.Largura)) + IntToLEStr(static_cast<unsigned>(m.Altura));
}

std::string TZeltEscPosEpson::ComandoPosicionaModoPagina(TZeltPonto p) {
  return B({0x1B, 0x24}) + IntToLEStr(static_cast<unsigned>(p.X)) + B({0x1D, 0x24}) +
         IntToLEStr(static_cast<unsigned>(p.Y));
}

// Applies to logos addressed by two key characters. Callers test KeyCode2 == 0 first, since that
// value selects the older numbered logos and would be rejected here.
void TZeltEscPosEpson::VerificarKeyCodes() {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  if (l.KeyCode1 < 32 || l.KeyCode1 > 126) throw EPosPrinterException("KeyCode1 deve estar entre 32 a 126");
  if (l.KeyCode2 < 32 || l.KeyCode2 > 126) throw EPosPrinterException("KeyCode2 deve estar entre 32 a 126");
}

std::string TZeltEscPosEpson::ComandoLogo() {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  if (l.KeyCode2 == 0) {
    // The numbered logo knows only normal or double size: bit 0 doubles the width, bit 1 the
    // height. Factors 2 and 1 give 1; factors 3 and 3 give 3, the same as 2 and 2.
    const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
    return B({0x1C, 0x70}) + KeyCodeNumero(l.KeyCode1) + static_cast<char>(m);
  }
  VerificarKeyCodes();
  return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1, l.KeyCode2, l.FatorX, l.FatorY});
}

std::string TZeltEscPosEpson::ComandoGravarLogoRasterStr(std::string_view rasterStr, int aWidth, int aHeight) {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  if (l.KeyCode2 == 0)
    return ComandoGravarLogoFSq(rasterStr, aWidth, aHeight, static_cast<unsigned char>(KeyCodeNumero(l.KeyCode1)));
  VerificarKeyCodes();
  // The key pair identifies the stored image, so ComandoLogo and ComandoApagarLogo must run with
  // the same pair to reach it. Width and height come before the colour byte and the raster data.
  const std::string dados = B({0x30, 0x43, 0x30, l.KeyCode1, l.KeyCode2, 0x01}) +
                            IntToLEStr(static_cast<unsigned>(aWidth)) + IntToLEStr(static_cast<unsigned>(aHeight)) +
                            B({0x31}) + std::string(rasterStr);
  return QuadroGraficos(dados);
}

std::string TZeltEscPosEpson::ComandoApagarLogo() {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  // A numbered logo is erased by storing a 1 x 1 image of one zero byte under its number.
  if (l.KeyCode2 == 0) return ComandoGravarLogoFSq(std::string(1, '\0'), 1, 1, KeyCodeNumero(l.KeyCode1));
  VerificarKeyCodes();
  return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42, l.KeyCode1, l.KeyCode2});
}

std::string TZeltEscPosEpson::ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  // KeyCode2 also decides how ordinary images are sent: zero uses the column format, otherwise the
  // graphics commands.
  if (l.KeyCode2 == 0) return ComandoImagemColunas(rasterStr, aWidth, true);
  const std::string dados = B({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + IntToLEStr(static_cast<unsigned>(aWidth)) +
                            IntToLEStr(static_cast<unsigned>(aHeight)) + std::string(rasterStr);
  // The first frame only loads the image into the print buffer; this closing command prints it.
  return QuadroGraficos(dados) + B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

// Asks for real-time status one byte at a time and adds flags to aStatus without clearing it. An
// empty reply adds nothing. An exception, including one from Ativar, is not passed on: flags
// already found stay and stErroLeitura joins them.
void TZeltEscPosEpson::LerStatus(TZeltPosPrinterStatus& aStatus) {
  using S = TZeltPosTipoStatus;
  try {
    fpPosPrinter.Ativar();
    const auto ler = [this](std::initializer_list<int> cmd) { return fpPosPrinter.TxRx(B(cmd), 1, 0, false); };
    const auto bit = [](const std::string& r, int n) { return (static_cast<unsigned char>(r[0]) >> n & 1) != 0; };
    std::string r = ler({0x10, 0x04, 0x01});
    if (!r.empty()) {
      // This bit is inverted: clear means open. A reply of 0x12 has bit 2 clear and reports the
      // drawer open, while 0x16 does not.
      if (!bit(r, 2)) aStatus.Incluir(S::stGavetaAberta);
      if (bit(r, 3)) aStatus.Incluir(S::stOffLine);
      if (bit(r, 5)) aStatus.Incluir(S::stErro);
      if (bit(r, 6)) aStatus.Incluir(S::stImprimindo);
    }
    r = ler({0x10, 0x04, 0x02});
    if (!r.empty()) {
      if (bit(r, 2)) aStatus.Incluir(S::stTampaAberta);
      if (bit(r, 3)) aStatus.Incluir(S::stImprimindo);
      if (bit(r, 5)) aStatus.Incluir(S::stSemPapel);
      if (bit(r, 6)) aStatus.Incluir(S::stErro);
    }
    r = ler({0x10, 0x04, 0x04});
    if (!r.empty()) {
      // Paper sensors report in pairs of bits, and both must be set: 0x1E has bits 2 and 3 on and
      // means paper is running low.
      if (bit(r, 2) && bit(r, 3)) aStatus.Incluir(S::stPoucoPapel);
      if (bit(r, 5) && bit(r, 6)) aStatus.Incluir(S::stSemPapel);
    }
    if (fpPosPrinter.TemCheque() == 1) {
      r = ler({0x10, 0x04, 0x05});
      if (!r.empty()) {
        // In the slip replies bits 2, 5 and 6 signal when clear, while bit 3 signals when set.
        if (!bit(r, 2)) aStatus.Incluir(S::stSlip);
        if (bit(r, 3)) aStatus.Incluir(S::stAguardandoSlip);
        if (!bit(r, 5)) aStatus.Incluir(S::stTOF);
        if (!bit(r, 6)) aStatus.Incluir(S::stBOF);
      }
      r = fpPosPrinter.TxRx(B({0x10, 0x04, 0x08, 0x01}), 1, 0, false);
      if (!r.empty()) {
        if (!bit(r, 2)) aStatus.Incluir(S::stMICR);
        if (bit(r, 3)) aStatus.Incluir(S::stAguardandoSlip);
        if (!bit(r, 5)) aStatus.Incluir(S::stTOF);
        if (!bit(r, 6)) aStatus.Incluir(S::stBOF);
      }
    }
  } catch (const std::exception&) {
    aStatus.Incluir(S::stErroLeitura);
  }
}

std::string TZeltEscPosEpson::LerInfo() {
  Info.clear();
  // Turns a failed query into an empty text, so one unanswered question doesn't stop the remaining
  // ones.
  const auto texto = [this](std::initializer_list<int> cmd) {
    try {
      return fpPosPrinter.TxRx(B(cmd), 0, 0, true);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  AdicionarInfo("Fabricante", texto({0x1D, 0x49, 0x42}));
  AdicionarInfo("Firmware", texto({0x1D, 0x49, 0x41}));
  AdicionarInfo("Modelo", texto({0x1D, 0x49, 0x43}));
  std::string serial = texto({0x1D, 0x49, 0x44});
  // A second attempt with the last TxRx argument off, for a serial number that came back empty or
  // failed the first time.
  if (serial.empty()) {
    try {
      serial = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x44}), 0, 0, false);
    } catch (const std::exception&) {
      serial.clear();
    }
  }
  AdicionarInfo("Serial", serial);
  // The reply is a byte of feature bits, not text. If it is empty or the query fails, these
  // entries are left out rather than reported as absent.
  try {
    const std::string r = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x32}), 1, 0, false);
    if (!r.empty()) {
      const unsigned char b = static_cast<unsigned char>(r[0]);
      AdicionarInfoBooleana("Guilhotina", (b >> 1 & 1) != 0);
      AdicionarInfoBooleana("Cheque", (b >> 3 & 1) != 0);
      AdicionarInfoBooleana(" MICR", (b >> 3 & 1) != 0);
      AdicionarInfoBooleana("Autenticacao", (b >> 6 & 1) != 0);
    }
  } catch (const std::exception&) {
  }
  return InfoTexto();
}

// Cheques.

std::string TZeltEscPosEpson::ComandoEsperaCheque(int segundos) {
  // The wait goes in one byte, in tenths of a second.
  return B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00, (segundos * 10) & 0xFF, 0x1B, 0x4A, 0x00});
}

std::string TZeltEscPosEpson::ComandoCarregaCheque(bool lerCMC7, int segundosEspera) {
  // Both branches begin with the slip wait, because ComandoLerCMC7 itself opens with
  // ComandoEsperaCheque.
  return (lerCMC7 ? ComandoLerCMC7(0) : ComandoEsperaCheque(segundosEspera)) +
         B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04}) + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

std::string TZeltEscPosEpson::ComandoLerCMC7(int segundosEspera) {
  // The wait must come first so that a cheque is in place when FS a 0 starts the reading.
  // LeituraCheque fetches the result afterwards.
  return ComandoEsperaCheque(segundosEspera) +
         B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
         B({0x1C, 0x61, 0x30, 0x01});
}

std::string TZeltEscPosEpson::ComandoEjetarCheque() {
  return B({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + B({0x1C, 0x61, 0x32}) + Cmd.PuloDePagina;
}

// Asks for the last magnetic line read and returns it without spaces, starting at its first '='. A
// reply with an unknown start, a truncated header or a failed reading gives an empty string.
std::string TZeltEscPosEpson::LeituraCheque() {
  // Waits at least 2000 ms: a device time-out of 500 is raised to 2000, one of 5000 is kept.
  const std::string r =
      fpPosPrinter.TxRx(B({0x1C, 0x62}), 0, std::max(fpPosPrinter.Device().TimeOutMilissegundos(), 2000), true);
  // Counts the leading bytes up to and including the status byte. The value 1 is a special case:
  // the reply has no header and starts with the line itself.
  std::size_t cabecalho = 0;
  if (ComecaCom(r, "_")) cabecalho = 2;
  else if (ComecaCom(r, "7*")) cabecalho = 3;
  else if (ComecaCom(r, "=")) cabecalho = 1;
  std::string linha;
  if (cabecalho == 1) {
    linha = Trim(r);
  } else if (cabecalho > 1 && r.size() >= cabecalho) {
    // The last header byte is the status, and bit 5 set means the reading failed. After "7*", a
    // status of 0x40 has it clear, so the text is taken from index 3.
    const auto ultimo = static_cast<unsigned char>(r[cabecalho - 1]);
    if ((ultimo >> 5 & 1) == 0) linha = Trim(r.substr(cabecalho));
  }
  linha = SubstituirTudo(linha, " ", "");
  const auto igual = linha.find('=');
  // Without an '=' the whole text is returned, which may be empty.
  return igual == std::string::npos ? linha : linha.substr(igual);
}

}  // namespace zelt
