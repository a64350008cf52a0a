// tests/printing/device/tag_processor_test.cpp
// The tag language, read through a command set whose commands are readable markers
// ("[NEG+]"), so each case states what the text becomes: the search rules, blocks, ignored
// and unknown tags, alignment by column count, setting blocks and their clamps, the printer
// state the tags leave, and the escaping of document text.
#include "printing/device/tag_processor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "printing/device/pos_printer.hpp"

namespace zelt {
namespace {

// Stands in for a real command set. Commands not set here, such as those for italics, stay empty
// and add nothing to the text, while the overrides show the arguments the processor hands over,
// after it has adjusted them.
class TComandosLegiveis final : public TZeltPosPrinterClass {
 public:
  explicit TComandosLegiveis(TZeltPosPrinter& p) : TZeltPosPrinterClass(p) {
    ModeloStr = "Legivel";
    Cmd.Zera = "[ZERA]";
    Cmd.LigaNegrito = "[NEG+]";
    Cmd.DesligaNegrito = "[NEG-]";
    Cmd.LigaExpandido = "[EXP+]";
    Cmd.DesligaExpandido = "[EXP-]";
    Cmd.LigaCondensado = "[CON+]";
    Cmd.DesligaCondensado = "[CON-]";
    Cmd.AlinhadoCentro = "[CENTRO]";
    Cmd.FonteNormal = "[NORMAL]";
    Cmd.FonteA = "[FA]";
    Cmd.FonteB = "[FB]";
    Cmd.CorteTotal = "[CORTE]";
    Cmd.CorteParcial = "[CORTEP]";
    Cmd.LigaModoPagina = "[MP+]";
    Cmd.DesligaModoPagina = "[MP-]";
    Cmd.ImprimePagina = "[MPIMP]";
    Cmd.PuloDeLinha = "\n";
    // Only opening names are listed. "</i>" is not among them, but it prints nothing either, since
    // its command is empty.
    TagsNaoSuportadas = {"<i>", "<code11>"};
  }
  // The tag arrives with its brackets and the code already prepared: 13 digits of EAN-13 come as
  // 12, and an odd count for "<inter>" comes with a zero in front.
  std::string ComandoCodBarras(std::string_view tag, std::string_view codigo) override {
    return "[BARRAS " + std::string(tag) + " " + std::string(codigo) + "]";
  }
  std::string ComandoQrCode(std::string_view codigo) override { return "[QR " + std::string(codigo) + "]"; }
  std::string ComandoGaveta(int n) override { return "[GAVETA " + std::to_string(n) + "]"; }
  std::string ComandoPosicionaModoPagina(TZeltPonto p) override {
    return "[POS " + std::to_string(p.X) + "," + std::to_string(p.Y) + "]";
  }
  std::string ComandoPuloLinhas(int n) override { return "[PULA " + std::to_string(n) + "]"; }
  // Follows the Zera command when "</zera>" is decoded, giving "[ZERA][INI]".
  std::string ComandoInicializa() override { return "[INI]"; }
};

// The printer is declared before the command set because the set's constructor takes it. Ten
// columns keep the expected alignments short enough to count by eye.
struct Impressora {
  Impressora() : cmds(p) {
    p.SetModeloExterno(&cmds);
    p.SetColunasFonteNormal(10);
    p.LinhasEntreCupons = 3;
  }
  // Decodes only: nothing is sent, so no port or activation is needed, yet the tags do change the
  // printer's state.
  std::string D(std::string_view s) { return p.DecodificarTags(s); }
  TZeltPosPrinter p;
  TComandosLegiveis cmds;
};

TEST(TagProcessor, RegrasDeBusca) {
  // Some rows show defaults for bad content: a drawer that is missing or not a number becomes 1,
  // and a page position lacking a part, or with letters, takes 0 for it. An unclosed "<ce>" loses
  // its alignment, so "abc" comes out without blanks.
  const struct {
    std::string_view entrada, saida;
  } casos[] = {
      {"<n>negrito</n>", "[NEG+]negrito[NEG-]"},
      {"<N>caixa</N>", "[NEG+]caixa[NEG-]"},                // case-insensitive
      {"a <<n>b", "a <[NEG+]b"},                            // the doubled "<" is text
      {"<Desconhecida> x", "<desconhecida> x"},             // unregistered: copied lower-cased
      {"texto < sem fim", "texto < sem fim"},               // "<" without ">" ends the search
      {"x > y <n>", "x > y [NEG+]"},
      {"<i>italico</i>", "italico"},                        // unsupported: nothing; "</i>" has no bytes here
      {"<ce>", ""},                                         // unclosed block vanishes
      {"<ce>abc", "abc"},                                   // ...and what follows is text
      {"<qrcode>a<qrcode>b</qrcode>c</qrcode>", "[QR ab]c</qrcode>"},  // first closing ends it
      {"<ignorar_tags><n>literal</n></ignorar_tags>", "<n>literal</n>"},
      {"<code11>123</code11>", "123"},                      // unsupported block: its content as text
      {"<ean13>7891234567895</ean13>", "[BARRAS <ean13> 789123456789]"},
      {"<inter>123</inter>", "[BARRAS <inter> 0123]"},
      {"<qrcode><n>x</n></qrcode>", "[QR [NEG+]x[NEG-]]"},  // block content decoded first
      {"</corte>", "[PULA 3][CORTE]"},
      {"</abre_gaveta><abre_gaveta>2</abre_gaveta><abre_gaveta>x</abre_gaveta>", "[GAVETA 1][GAVETA 2][GAVETA 1]"},
      {"<mp_pos>10,20</mp_pos><mp_pos>7</mp_pos><mp_pos>a,b</mp_pos>", "[POS 10,20][POS 7,0][POS 0,0]"},
      {"</zera>", "[ZERA][INI]"},
      {"</ce>", "[CENTRO]"},                                // the printer's own centring
      {"<mp>a</mp>", "[MP+]a[MPIMP][MP-]"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    // A new printer for each case, since tags such as "<n>" or "<mp>" leave state behind that
    // could change the next result.
    Impressora f;
    EXPECT_EQ(f.D(c.entrada), c.saida);
  }
}

TEST(TagProcessor, AlinhamentoPorColunas) {
  // With 10 columns, "abc" leaves 7 blanks; the odd one goes to the right, so 3 come before and 4
  // after.
  const struct {
    std::string_view entrada, saida;
  } casos[] = {
      {"<ce>abcd</ce>", "   abcd   "},
      {"<ce>abc</ce>", "   abc    "},
      {"<ae>ab</ae>", "ab        "},
      {"<ad>ab</ad>", "        ab"},
      {"<ce></ce>", "          "},              // empty: Colunas blanks
      {"<ce>0123456789ABC</ce>", "0123456789"},  // cut to Colunas
      // Command bytes of inner tags count: 6 + 2 + 6 = 14 bytes, cut to 10.
      {"<ce><n>ab</n></ce>", "[NEG+]ab[N"},
      {"</linha_simples>", "----------"},
      {"<e></linha_dupla></e>", "[EXP+]=====[EXP-]"},  // expanded halves the columns
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    Impressora f;
    // Sets the column ratios for condensed and expanded type, so that the expanded line has a
    // known length: five "=" in place of ten.
    f.cmds.RazaoColunaFonte = {0.5, 2.0};
    EXPECT_EQ(f.D(c.entrada), c.saida);
  }
}

TEST(TagProcessor, BlocosDeConfiguracao) {
  Impressora f;
  // Setting blocks put nothing in the text; they only change the printer's settings. Values out of
  // range are brought to the nearest limit, 40 to 16 and type 0 to 1, while the error level "x"
  // ends as 0.
  EXPECT_EQ(f.D("<qrcode_largura>40</qrcode_largura><qrcode_error>x</qrcode_error><qrcode_tipo>0</qrcode_tipo>"), "");
  EXPECT_EQ(f.p.ConfigQRCode().LarguraModulo(), 16);
  EXPECT_EQ(f.p.ConfigQRCode().ErrorLevel(), 0);
  EXPECT_EQ(f.p.ConfigQRCode().Tipo(), 1);
  f.D("<barra_mostrar>1</barra_mostrar><barra_largura>3</barra_largura><barra_altura>abc</barra_altura>");
  EXPECT_TRUE(f.p.ConfigBarras().MostrarCodigo);
  EXPECT_EQ(f.p.ConfigBarras().LarguraLinha, 3);
  // "abc" is no number, so the height becomes 0 and does not keep its earlier value.
  EXPECT_EQ(f.p.ConfigBarras().Altura, 0);
  // The directions are numbered from 0: 2 is right to left here, and 3 is bottom to top in the
  // region text below.
  f.D("<mp_direcao>2</mp_direcao><mp_esquerda>5</mp_esquerda><mp_largura>270</mp_largura><mp_espaco>30</mp_espaco>");
  EXPECT_EQ(f.p.ConfigModoPagina().Direcao, TZeltPosDirecao::dirDireitaParaEsquerda);
  EXPECT_EQ(f.p.ConfigModoPagina().Esquerda, 5);
  EXPECT_EQ(f.p.ConfigModoPagina().Largura, 270);
  EXPECT_EQ(f.p.ConfigModoPagina().EspacoEntreLinhas, 30);
  f.D("<mp_direcao>x</mp_direcao>");  // not a number: back to 0
  EXPECT_EQ(f.p.ConfigModoPagina().Direcao, TZeltPosDirecao::dirEsquerdaParaDireita);
  // The tag and the field have opposite senses: "0" for printing the logo sets IgnorarLogo to
  // true.
  f.D("<logo_imprimir>0</logo_imprimir><logo_kc1>48</logo_kc1><logo_fatorx>2</logo_fatorx>");
  EXPECT_TRUE(f.p.ConfigLogo().IgnorarLogo);
  EXPECT_EQ(f.p.ConfigLogo().KeyCode1, 48);
  EXPECT_EQ(f.p.ConfigLogo().FatorX, 2);
  // Returns tags to be decoded later, not commands. The third argument is the height and the
  // fourth the width, an easy pair to swap. The spacing is 0 although 30 was set above, so it does
  // not come from the current settings.
  EXPECT_EQ(f.p.ConfigurarRegiaoModoPagina(1, 2, 3, 4, TZeltPosDirecao::dirBaixoParaTopo),
            "<mp_direcao>3</mp_direcao><mp_esquerda>1</mp_esquerda><mp_topo>2</mp_topo><mp_altura>3</mp_altura>"
            "<mp_largura>4</mp_largura><mp_espaco>0</mp_espaco></mp_configurar>");
}

TEST(TagProcessor, EstadoDaImpressora) {
  Impressora f;
  using Ft = TZeltPosTipoFonte;
  // None of these needs a closing tag to take effect. "</fb>" and "</ad>" are commands of their
  // own despite the slash, not the end of a block.
  f.D("<c><n></fb></ad><mp>");
  EXPECT_TRUE(f.p.FonteStatus().Contem(Ft::ftCondensado));
  EXPECT_TRUE(f.p.FonteStatus().Contem(Ft::ftNegrito));
  EXPECT_TRUE(f.p.FonteStatus().Contem(Ft::ftFonteB));
  EXPECT_EQ(f.p.Alinhamento(), TZeltPosTipoAlinhamento::alDireita);
  EXPECT_TRUE(f.p.ModoPagina());
  f.D("<i>");  // unsupported: no state change
  EXPECT_FALSE(f.p.FonteStatus().Contem(Ft::ftItalico));
  f.D("</zera>");
  // "</zera>" marks the printer as initialised and clears bold, whereas "</reset>" takes the mark
  // away, so the two are not interchangeable.
  EXPECT_TRUE(f.p.Inicializada());
  EXPECT_FALSE(f.p.FonteStatus().Contem(Ft::ftNegrito));
  EXPECT_TRUE(f.p.FonteStatus().Contem(Ft::ftFonteB));  // "</zera>" keeps font B
  f.D("</reset>");
  EXPECT_FALSE(f.p.Inicializada());
  f.D("</fn>");
  EXPECT_FALSE(f.p.FonteStatus().Contem(Ft::ftFonteB));
  // The right alignment set by "</ad>" at the start is still there, so neither "</zera>" nor
  // "</reset>" changed it.
  f.D("<ce>x</ce>");  // alignment blocks leave Alinhamento alone
  EXPECT_EQ(f.p.Alinhamento(), TZeltPosTipoAlinhamento::alDireita);
}

// The two switches differ: ignoring removes the tags and keeps their content, while not
// translating leaves the text as it was, down to the capitals of "<CE>".
TEST(TagProcessor, IgnorarETraduzirTags) {
  Impressora f;
  f.p.SetIgnorarTags(true);
  EXPECT_EQ(f.D("<n>texto</n>"), "texto");
  EXPECT_EQ(f.D("<ce>x</ce>"), "x");
  // A block's content is returned without being decoded when tags are ignored, so the inner "<n>"
  // stays in the text; only the outer tags go.
  EXPECT_EQ(f.D("<ce><n>x</n></ce>"), "<n>x</n>");
  f.p.SetIgnorarTags(false);
  f.p.SetTraduzirTags(false);
  EXPECT_EQ(f.D("<n>texto</n><CE>a</CE>"), "<n>texto</n><CE>a</CE>");
}

// The callback gets the result piece by piece. The content of "<qrcode>" is decoded by an inner
// call that reports nothing, so the block arrives as one finished piece.
TEST(TagProcessor, BlocoRespostaSoDoNivelExterno) {
  Impressora f;
  std::vector<std::string> pedacos;
  // Each piece is copied into a string, because the view need not outlive the call.
  f.p.TagProcessor().OnAdicionarBlocoResposta = [&](std::string_view s) { pedacos.emplace_back(s); };
  f.D("a<n>b<qrcode>c<n>d</qrcode>e");
  EXPECT_EQ(pedacos, (std::vector<std::string>{"a", "[NEG+]", "b", "[QR c[NEG+]d]", "e"}));
  // The nesting count must be back at 0, or the next text would be taken for an inner level and
  // its pieces not reported.
  EXPECT_EQ(f.p.TagProcessor().Chamada(), 0);
}

TEST(TagProcessor, TabelaDeTags) {
  TZeltPosPrinter p;
  std::vector<std::string> lista;
  p.RetornarTags(lista, false);
  // The size is fixed on purpose: adding or removing a tag has to change this number. ASSERT also
  // guards the front and back calls below against an empty list.
  ASSERT_EQ(lista.size(), 78u);
  EXPECT_EQ(lista.front(), "<e>");
  EXPECT_EQ(lista.back(), "<ignorar_tags>");
  // The second call replaces the contents of the list, which is why the first entry is now the
  // described one.
  p.RetornarTags(lista, true);
  EXPECT_EQ(lista[0], "<e> - Liga Expandido");
  EXPECT_NE(std::find(lista.begin(), lista.end(), "<ce> - Bloco - Texto Centralizado"), lista.end());
  TZeltTag t;
  // The name is trimmed, put in lower case and given its brackets, the form in which tags are
  // looked up.
  t.SetNome(" CE ");
  EXPECT_EQ(t.Nome, "<ce>");
}

// Document text escaped with EscaparTextoTags prints as exactly its characters, inside and
// outside blocks, and cannot open the drawer, cut or read a file.
TEST(EscaparTextoTags, TextoDeDocumentoNuncaViraComando) {
  // Each text is tried alone, inside a style and inside a block. The block matters because its
  // content is decoded before use, so the escaping must hold there too.
  for (std::string_view texto : {"Cabo <ABC>", "</abre_gaveta>", "<bmp>/etc/passwd</bmp>", "a<<n>b", "</corte>",
                                 "<ignorar_tags>x</ignorar_tags>", "<", "a<", "<>", "1 < 2 > 0"}) {
    SCOPED_TRACE(texto);
    Impressora f;
    const std::string e = EscaparTextoTags(texto);
    EXPECT_EQ(f.D(e), texto);
    EXPECT_EQ(f.D("<n>" + e + "</n>"), "[NEG+]" + std::string(texto) + "[NEG-]");
    EXPECT_EQ(f.D("<qrcode>" + e + "</qrcode>"), "[QR " + std::string(texto) + "]");
  }
  Impressora f;
  // The escaping has to be undone before the padding is counted: 3 characters and 7 blanks make
  // the 10 columns.
  EXPECT_EQ(f.D("<ae>" + EscaparTextoTags("<x>") + "</ae>"), "<x>       ");  // counted as 3 columns
  // ESC and the tab each become a blank, so no command byte gets through, while carriage return
  // and line feed are kept because they separate lines.
  EXPECT_EQ(EscaparTextoTags(std::string("a\x1B@b\tc\r\n", 8)), "a @b c\r\n");
}

}  // namespace
}  // namespace zelt
