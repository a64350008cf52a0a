// printing/device/escpos_marcas_proprias.cpp
// The dialects with command sets of their own: Epson P2, Bematech, Elgin (over Bematech) and
// Daruma.
#include <algorithm>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/escpos_marcas.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt {
namespace {

std::string B(std::initializer_list<int> bytes) { return BytesDe(bytes); }

// A missing byte reads as a clear bit. Several status bits below report a condition when they are
// clear, so those readers check the answer's size first; otherwise silence would look like an open
// cover.
bool Bit(const std::string& r, std::size_t i, int n) {
  return i < r.size() && (static_cast<unsigned char>(r[i]) >> n & 1) != 0;
}

const char* const kTodasAsBarras[] = {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>",
                                      "<code93>", "<code128>", "<upca>", "<upce>", "<codabar>", "<msi>",
                                      "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};

// The two key codes read together as a number ("0" and "1": 1); padrao when they are none.
int KeyCodesComoNumero(const TZeltConfigLogo& l, int padrao) {
  // The codes count as characters: "1" and "2" give 12, while the raw values 1 and 2 are not
  // digits and give padrao.
  const std::string t{static_cast<char>(l.KeyCode1), static_cast<char>(l.KeyCode2)};
  int n = 0;
  return SaoSomenteNumeros(t) && LerInteiro(t, n) ? n : padrao;
}

}  // namespace

std::string ComandoCode128SemPrefixo(TZeltPosPrinter& p, std::string_view aTag, std::string_view aCodigo) {
  const TZeltECFConfigBarras& c = p.ConfigBarras();
  // The prefix test takes in the plain tag and its a, b and c forms, which are all built as
  // "<code128>". Other tags pass through unchanged.
  const bool code128 = ComecaCom(aTag, "<code128");
  std::string r = TZeltEscPosEpson::ComandoCodBarrasEscPos(code128 ? "<code128>" : aTag, aCodigo, c.MostrarCodigo,
                                                           c.LarguraLinha, c.Altura);
  // 1D 6B 49 is GS k with the Code128 type. Its length byte lies at k + 3 and the content begins
  // at k + 4; whatever settings come before k stay untouched.
  const auto k = r.find("\x1D\x6B\x49");
  // Content that itself begins with "{" chooses its own code set, so a "{B" found there may belong
  // to the caller and is kept.
  if (code128 && k != std::string::npos && r.compare(k + 4, 2, "{B") == 0 && !ComecaCom(aCodigo, "{")) {
    r.erase(k + 4, 2);
    // The length is counted from the content's start to the end of the string, so the content has
    // to be the last thing in the command. For "12345" the announced 7 becomes 5; the old value
    // would make the printer swallow two bytes of the text that follows.
    r[k + 3] = static_cast<char>(r.size() - (k + 4));
  }
  return r;
}

// Epson P2.

TZeltEscEpsonP2::TZeltEscEpsonP2(TZeltPosPrinter& p) : TZeltPosPrinterClass(p) {
  ModeloStr = "EscEpsonP2";
  // The reset is followed at once by 0F, the condensed command, because this dialect's normal font
  // is the condensed one: FonteNormal, FonteB and LigaCondensado share that byte. FonteA and
  // DesligaCondensado share 12, which ends it.
  Cmd.Zera = B({0x1B, 0x40, 0x0F});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x30});
  Cmd.FonteNormal = B({0x0F});
  Cmd.FonteA = B({0x12});
  Cmd.FonteB = B({0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x47});
  Cmd.DesligaNegrito = B({0x1B, 0x48});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x31});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x30});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  Cmd.LigaCondensado = B({0x0F});
  Cmd.DesligaCondensado = B({0x12});
  TagsNaoSuportadas.assign(std::begin(kTodasAsBarras), std::end(kTodasAsBarras));
  // Alignment, inversion, cutting, drawer and beep have no command string above, so their tags
  // join the barcodes in the unsupported list.
  for (const char* t : {"<ad>", "<ae>", "<ce>", "<in>", "</in>", "</corte_parcial>", "</corte_total>", "<logo_imprimir>",
                        "</abre_gaveta>", "<abre_gaveta>", "</beep>", "<mp>"})
    TagsNaoSuportadas.emplace_back(t);
}

// Bematech.

TZeltEscBematech::TZeltEscBematech(TZeltPosPrinter& p) : TZeltPosPrinterClass(p) {
  ModeloStr = "EscBematech";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  // Three commands in one: ESC ! 0 clears the print mode, 1B 48 ends condensed and 1B 35 ends
  // italic, the last two being the same bytes as the strings that turn those styles off.
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35});
  Cmd.FonteA = B({0x1B, 0x48});
  Cmd.FonteB = B({0x1B, 0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x64, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x64, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34});
  Cmd.DesligaItalico = B({0x1B, 0x35});
  // Condensed and font B are the same bytes, as are condensed off and font A, so ending one also
  // ends the other.
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x1B, 0x48});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x77});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
  TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

std::string TZeltEscBematech::ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) {
  return ComandoCode128SemPrefixo(fpPosPrinter, aTag, aCodigo);
}

std::string TZeltEscBematech::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  // The module width is sent doubled: a module of 4 goes out as 8. The error level is the plain
  // number, and the content's length follows low byte first.
  return B({0x1D, 0x6B, 0x51, q.ErrorLevel(), fpPosPrinter.LarguraModuloQRCode(aCodigo) * 2, 0x00, 0x01}) +
         IntToLEStr(static_cast<unsigned>(aCodigo.size())) + std::string(aCodigo);
}

std::string TZeltEscBematech::ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) {
  using P = TZeltPosPaginaCodigo;
  switch (aPagCodigo) {
    case P::pc437: return B({0x1B, 0x74, 3});
    case P::pc850: return B({0x1B, 0x74, 2});
    case P::pc860: return B({0x1B, 0x74, 4});
    case P::pcUTF8: return B({0x1B, 0x74, 8});
    // Other pages give no command, so the printer stays on the page it had.
    default: return {};
  }
}

std::string TZeltEscBematech::ComandoGaveta(int numGaveta) {
  const TZeltConfigGaveta& g = fpPosPrinter.ConfigGaveta();
  // The command has room for a single time, so the longer of the two is used. Drawer numbers below
  // 2, zero included, open the first drawer.
  const int t = std::max(g.TempoON, g.TempoOFF);
  return numGaveta >= 2 ? B({0x1B, 0x80, t}) : B({0x1B, 0x76, t});
}

std::string TZeltEscBematech::ComandoInicializa() {
  return B({0x1D, 0xF9, 0x20, 0x00}) + TZeltPosPrinterClass::ComandoInicializa();
}

void TZeltEscBematech::LerStatus(TZeltPosPrinterStatus& aStatus) {
  using S = TZeltPosTipoStatus;
  try {
    const std::string r = fpPosPrinter.TxRx(B({0x1D, 0xF8, 0x31}), 5, 0, false);
    // The tests below read two bytes, and two of them report a clear bit. Without this check a
    // missing second byte would be taken as drawer open and cover open. The exception goes no
    // further than the catch below and becomes stErroLeitura.
    if (r.size() < 2) throw EPosPrinterException("Leitura Status, retorno inválido");
    if (Bit(r, 0, 2) || Bit(r, 0, 4)) aStatus.Incluir(S::stImprimindo);
    if (Bit(r, 0, 3)) aStatus.Incluir(S::stOffLine);
    if (Bit(r, 1, 1)) aStatus.Incluir(S::stPoucoPapel);
    if (Bit(r, 1, 2) || Bit(r, 1, 5)) aStatus.Incluir(S::stSemPapel);
    // Drawer and cover are reported when their bits are clear, the opposite of the paper and error
    // bits. A second byte of 0x90 sets no flag.
    if (!Bit(r, 1, 4)) aStatus.Incluir(S::stGavetaAberta);
    if (Bit(r, 1, 6)) aStatus.Incluir(S::stErro);
    if (!Bit(r, 1, 7)) aStatus.Incluir(S::stTampaAberta);
  } catch (const std::exception&) {
    aStatus.Incluir(S::stErroLeitura);
  }
}

std::string TZeltEscBematech::LerInfo() {
  Info.clear();
  // A failed query gives an empty text, so the fields after it are still asked for. A byte count
  // of 0 takes whatever arrives.
  const auto ler = [this](std::initializer_list<int> cmd, int bytes) {
    try {
      return fpPosPrinter.TxRx(B(cmd), static_cast<std::uint8_t>(bytes), 0, false);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  AdicionarInfo("Modelo", ler({0x1D, 0xF9, 0x27, 0x00}, 10));
  AdicionarInfo("Serial", ler({0x1D, 0xF9, 0x27, 0x01}, 0));
  AdicionarInfo("Firmware", ler({0x1D, 0xF9, 0x27, 0x03}, 3));
  const std::string st = ler({0x1D, 0xF8, 0x31}, 5);
  // The cutter is in the third byte of the status answer that LerStatus also asks for, and a clear
  // bit means it is there. A shorter answer leaves the entry out.
  if (st.size() > 2) AdicionarInfoBooleana("Guilhotina", !Bit(st, 2, 2));
  return InfoTexto();
}

std::string TZeltEscBematech::ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int) {
  return ComandoImagemColunas(rasterStr, aWidth, true);
}

std::string TZeltEscBematech::ComandoLogo() {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  // With a second key code the two are joined, so "1" and "2" print logo 12, and codes that are
  // not digits fall back to 1. A zero KeyCode2 leaves KeyCode1 alone to give the number.
  const int n = l.KeyCode2 != 0 ? KeyCodesComoNumero(l, 1) : KeyCodeNumero(l.KeyCode1);
  // Bit 0 doubles the width and bit 1 the height, so both together give 3. A factor of 5 still
  // only doubles.
  const int m = (l.FatorX > 1 ? 1 : 0) + (l.FatorY > 1 ? 2 : 0);
  return B({0x1C, 0x70, n, m});
}

void TZeltEscBematech::VerificarKeyCodesBematech() const {
  const TZeltConfigLogo& l = fpPosPrinter.ConfigLogo();
  // This holds for storing and erasing only; ComandoLogo does not call it and can print other
  // numbers.
  if (KeyCodeNumero(l.KeyCode1) != 1 || l.KeyCode2 != 0)
    throw EPosPrinterException("Bematech apenas aceitas KeyCode1=1, KeyCode2=0");
}

std::string TZeltEscBematech::ComandoGravarLogoRasterStr(std::string_view rasterStr, int aWidth, int aHeight) {
  VerificarKeyCodesBematech();
  return ComandoGravarLogoFSq(rasterStr, aWidth, aHeight, 1);
}

std::string TZeltEscBematech::ComandoApagarLogo() {
  VerificarKeyCodesBematech();
  // The logo is not removed but replaced by an image of 1 by 1 made of one zero byte. The string
  // is built with a count because a plain "\0" literal would convert to an empty one.
  return ComandoGravarLogoFSq(std::string(1, '\0'), 1, 1, 1);
}

// Elgin.

TZeltEscElgin::TZeltEscElgin(TZeltPosPrinter& p) : TZeltEscBematech(p) { ModeloStr = "EscElgin"; }

std::string TZeltEscElgin::ComandoQrCode(std::string_view aCodigo) {
  const TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  constexpr char kNiveis[] = {'L', 'M', 'Q', 'H'};
  // No length is sent: the closing zero byte ends the content, so the content itself must not hold
  // one. ErrorLevel has to be 0..3 to index the letters. Level 1 with "XYZ" gives "MA,XYZ" and the
  // zero.
  return B({0x1D, 0x6F, 0x00, fpPosPrinter.LarguraModuloQRCode(aCodigo), 0x00, q.Tipo()}) +
         B({0x1D, 0x6B, 0x0B}) + kNiveis[q.ErrorLevel()] + "A," + std::string(aCodigo) + B({0x00});
}

std::string TZeltEscElgin::ComandoGaveta(int) {
  const TZeltConfigGaveta& g = fpPosPrinter.ConfigGaveta();
  return B({0x1B, 0x76, 0x6E, std::max(g.TempoON, g.TempoOFF)});
}

void TZeltEscElgin::LerStatus(TZeltPosPrinterStatus& aStatus) {
  using S = TZeltPosTipoStatus;
  try {
    const std::string r = fpPosPrinter.TxRx(B({0x05}), 1, 0, false);
    // Bits 0 and 3 report trouble when clear, so an empty answer would otherwise look like a
    // printer off line with its cover open. An answer of 0x09 sets no flag.
    if (r.empty()) return;
    if (!Bit(r, 0, 0)) aStatus.Incluir(S::stOffLine);
    if (Bit(r, 0, 1)) aStatus.Incluir(S::stSemPapel);
    if (Bit(r, 0, 2)) aStatus.Incluir(S::stGavetaAberta);
    if (!Bit(r, 0, 3)) aStatus.Incluir(S::stTampaAberta);
    if (Bit(r, 0, 4)) aStatus.Incluir(S::stPoucoPapel);
  } catch (const std::exception&) {
    aStatus.Incluir(S::stErroLeitura);
  }
}

// Daruma.

TZeltEscDaruma::TZeltEscDaruma(TZeltPosPrinter& p) : TZeltPosPrinterClass(p) {
  ModeloStr = "EscDaruma";
  Cmd.Zera = B({0x1B, 0x40});
  Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
  Cmd.EspacoEntreLinhas = B({0x1B, 0x33});
  Cmd.FonteNormal = B({0x1B, 0x21, 0x00, 0x12});
  Cmd.FonteA = B({0x14});
  Cmd.FonteB = B({0x1B, 0x0F});
  Cmd.LigaNegrito = B({0x1B, 0x45});
  Cmd.DesligaNegrito = B({0x1B, 0x46});
  Cmd.LigaExpandido = B({0x1B, 0x57, 0x01});
  Cmd.DesligaExpandido = B({0x1B, 0x57, 0x00});
  Cmd.LigaAlturaDupla = B({0x1B, 0x77, 0x01});
  Cmd.DesligaAlturaDupla = B({0x1B, 0x77, 0x00});
  Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
  Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
  Cmd.LigaItalico = B({0x1B, 0x34, 0x01});
  Cmd.DesligaItalico = B({0x1B, 0x34, 0x00});
  Cmd.LigaCondensado = B({0x1B, 0x0F});
  Cmd.DesligaCondensado = B({0x12});
  Cmd.AlinhadoEsquerda = B({0x1B, 0x6A, 0x00});
  Cmd.AlinhadoCentro = B({0x1B, 0x6A, 0x01});
  Cmd.AlinhadoDireita = B({0x1B, 0x6A, 0x02});
  Cmd.CorteTotal = B({0x1B, 0x6D});
  Cmd.CorteParcial = B({0x1B, 0x6D});
  Cmd.Beep = B({0x07});
  // This holds until Configurar has read the model, and matches the "1" that ComandoInicializa
  // sends on its own in the meantime.
  RazaoColunaFonte.Condensada = 0.8421;
  TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

std::string TZeltEscDaruma::ComandoConfiguracao(char ajuste) const {
  // After the two command bytes come 40 characters, of which only the 31st carries a setting.
  return B({0x1B, 0xC6}) + std::string(30, 'X') + ajuste + std::string(9, 'X');
}

void TZeltEscDaruma::Configurar() {
  // Cleared first, so that a port that does not answer, or a send that throws, leaves it false and
  // ComandoInicializa then sends the setting itself.
  Configurado = false;
  TZeltDevice& d = fpPosPrinter.Device();
  if (!d.IsSerialPort() && !d.IsTCPPort() && !d.IsDLLPort()) return;
  LerInfo();
  std::string colunas, modelo;
  // LerInfo leaves its results in Info as "name=value" lines, and they are picked up from there.
  // Renaming "Colunas" or "Modelo" in LerInfo would break this without any error.
  for (const std::string& l : Info) {
    if (ComecaCom(l, "Colunas=")) colunas = l.substr(8);
    if (ComecaCom(l, "Modelo=")) modelo = l.substr(7);
  }
  // When the settings query got no answer there is no "Colunas=" line, and the printer keeps the
  // columns it had.
  if (int c = 0; LerInteiro(colunas, c)) fpPosPrinter.SetColunasFonteNormal(c);
  // The older models (numbers below 20001) condense to 0.8421 of a column. A model text that is
  // no number (an answer that did not come) counts as a newer model: the ESC/POS ratio.
  int n = 0;
  const bool antigo = SaoSomenteNumeros(modelo) && LerInteiro(modelo, n) && n < 20001;
  RazaoColunaFonte.Condensada = antigo ? 0.8421 : 0.75;
  // The setting sent and the ratio kept above must agree: "1" goes with 0.8421 and "0" with 0.75.
  // Otherwise condensed lines would be laid out for a width the printer does not use. Model 20000
  // gets "1", 20001 gets "0".
  d.EnviaString(ComandoConfiguracao(antigo ? '1' : '0'));
  Configurado = true;
}

std::string TZeltEscDaruma::ComandoInicializa() {
  const std::string base = TZeltPosPrinterClass::ComandoInicializa();
  return Configurado ? base : ComandoConfiguracao('1') + base;
}

std::string TZeltEscDaruma::ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) {
  struct {
    std::string_view tag;
    int t;
  } constexpr kTipos[] = {{"<ean13>", 1}, {"<ean8>", 2},   {"<std>", 3},     {"<inter>", 4},
                          {"<code128>", 5}, {"<code128a>", 5}, {"<code128b>", 5}, {"<code128c>", 5},
                          {"<code39>", 6}, {"<code93>", 7}, {"<upca>", 8},   {"<codabar>", 9},
                          {"<msi>", 10},   {"<code11>", 11}};
  const auto it = std::find_if(std::begin(kTipos), std::end(kTipos), [&](const auto& k) { return k.tag == aTag; });
  // A tag outside the table gives the code as plain text, with no barcode command around it.
  if (it == std::end(kTipos)) return std::string(aCodigo);
  const TZeltECFConfigBarras& c = fpPosPrinter.ConfigBarras();
  // Zero means "not set" and takes the default, which is also the lower limit. Other values are
  // held within the range: a width of 9 becomes 5, and a height of 30 becomes 50.
  const int w = c.LarguraLinha == 0 ? 2 : std::clamp(c.LarguraLinha, 2, 5);
  const int h = c.Altura == 0 ? 50 : std::clamp(c.Altura, 50, 200);
  return B({0x1B, 0x62, it->t, w, h, c.MostrarCodigo ? 1 : 0}) + std::string(aCodigo) + B({0x00});
}

std::string TZeltEscDaruma::ComandoQrCode(std::string_view aCodigo) {
  TZeltConfigQRCode& q = fpPosPrinter.ConfigQRCode();
  const int tamanho = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
  // Level 0 is sent as a zero byte, not as a letter. The index has to stay within 0..3.
  constexpr char kNiveis[] = {'\0', 'M', 'Q', 'H'};
  char nivel = kNiveis[q.ErrorLevel()];
  if (aCodigo.size() > 256) {
    // Long contents need a larger module and some correction: set for the symbols after this one.
    if (q.LarguraModulo() < 4) q.SetLarguraModulo(4);
    if (nivel == '\0') nivel = 'M';
  }
  // The length also counts the module and level bytes, hence the 2: 300 characters announce 302,
  // sent as 2E 01.
  return B({0x1B, 0x81}) + IntToLEStr(static_cast<unsigned>(aCodigo.size() + 2)) + static_cast<char>(tamanho) + nivel +
         std::string(aCodigo);
}

std::string TZeltEscDaruma::ComandoGaveta(int) { return B({0x1B, 0x70}); }

std::string TZeltEscDaruma::ComandoLogo() { return B({0x16, 0x08, 0x16, 0x09}); }

void TZeltEscDaruma::LerStatus(TZeltPosPrinterStatus& aStatus) {
  using S = TZeltPosTipoStatus;
  try {
    std::string r = fpPosPrinter.TxRx(B({0x05}), 1, 0, false);
    // Each answer is tested for emptiness because bit 4 reports trouble when clear in both. An
    // answer of 0x10 sets no flag in either block. If the second query throws, the flags of the
    // first stay beside stErroLeitura.
    if (!r.empty()) {
      if (Bit(r, 0, 0)) aStatus.Incluir(S::stImprimindo);
      if (Bit(r, 0, 3)) aStatus.Incluir(S::stErro);
      if (!Bit(r, 0, 4)) aStatus.Incluir(S::stOffLine);
      if (Bit(r, 0, 5)) aStatus.Incluir(S::stSemPapel);
      if (Bit(r, 0, 7)) aStatus.Incluir(S::stTampaAberta);
    }
    r = fpPosPrinter.TxRx(B({0x1D, 0x05}), 1, 0, false);
    if (!r.empty()) {
      if (Bit(r, 0, 0)) aStatus.Incluir(S::stPoucoPapel);
      if (Bit(r, 0, 1)) aStatus.Incluir(S::stSemPapel);
      if (Bit(r, 0, 3)) aStatus.Incluir(S::stOffLine);
      if (!Bit(r, 0, 4)) aStatus.Incluir(S::stTampaAberta);
      if (Bit(r, 0, 6)) aStatus.Incluir(S::stErro);
      if (Bit(r, 0, 7)) aStatus.Incluir(S::stGavetaAberta);
    }
  } catch (const std::exception&) {
    aStatus.Incluir(S::stErroLeitura);
  }
}

std::string TZeltEscDaruma::LerInfo() {
  Info.clear();
  const auto ler = [this](std::initializer_list<int> cmd) {
    try {
      // This printer ends its text answers with a carriage return, so 0x0D is passed as the
      // terminator.
      return fpPosPrinter.TxRx(B(cmd), 0x0D, 0, true);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  AdicionarInfo("Fabricante", "Daruma");
  AdicionarInfo("Firmware", ler({0x1B, 0xC7}));
  AdicionarInfo("Modelo", ler({0x1B, 0xC3}));
  const std::string r = ler({0x1B, 0xE5});
  if (!r.empty()) {
    // Positions count from 1, so c(9) is the ninth character. One past the end gives an empty
    // text, where substr could throw.
    const auto c = [&r](std::size_t n) { return n <= r.size() ? r.substr(n - 1, 1) : std::string(); };
    AdicionarInfo("Guilhotina", c(9));
    // Anything but "1" or "2" in position 12, a short answer included, counts as 48 columns.
    // Configurar passes this number on to the printer component.
    AdicionarInfo("Colunas", c(12) == "2" ? "34" : c(12) == "1" ? "52" : "48");
    AdicionarInfo("CodPage", c(40));
  }
  return InfoTexto();
}

}  // namespace zelt
