// tests/printing/device/pos_printer_test.cpp
// The printer component over real ports: a file port compared byte for byte, a recording
// port for port control, and a fake ESC/POS printer on loopback TCP that answers status and
// information queries from its script.
#include "printing/device/pos_printer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "printing/device/decodificador_escpos.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/impressora_loopback.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using namespace std::string_literals;

// Five bytes, none of them NUL, so the plain literal keeps them all. The tests put it in front of
// the first output after an activation; expected texts that do hold a NUL need the "s" suffix
// instead.
const std::string kInit = "\x1B\x32\x1B\x74\x02";  // default spacing, code page 850

// The order of the members matters: the printer comes last, so it is destroyed first, while the
// folder it writes to and the sleeper it was given still exist.
struct NoArquivo {
  NoArquivo() {
    p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
    p.SetDormidor(dormidor);
    p.SetPorta((pasta / "saida.prn").string());
  }
  // Tests call this while the port is still active, so what was printed must already be in the
  // file by then, without waiting for Desativar.
  std::string Saida() { return teste::LerArquivo(pasta / "saida.prn"); }
  teste::PastaDescartavel pasta{"zelt_pos"};
  teste::TDormidorGravador dormidor;
  TZeltPosPrinter p;
};

// ControlePorta is left at its default here, so Imprimir refuses an inactive port instead of
// opening it.
TEST(TZeltPosPrinter, InativoSemControlePorta) {
  NoArquivo f;
  f.p.Buffer().Add("linha");
  try {
    f.p.Imprimir();
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Não está Ativo");
  }
  // The failed print empties the buffer too, so its lines do not come out with the next receipt.
  EXPECT_EQ(f.p.Buffer().Count(), 0);
}

// The file starts over at every activation, which is why each comparison below holds only what was
// printed since the last Ativar.
TEST(TZeltPosPrinter, InicializacaoCopiasEPaginaDeCodigo) {
  NoArquivo f;
  f.p.Ativar();
  f.p.Buffer().Add("A");
  f.p.Buffer().Add("<n>B</n>");
  // Empty text prints the buffer, its lines joined by line feeds. The true argument adds the last
  // line feed, which a plain Imprimir("a") does not send.
  f.p.Imprimir({}, true);
  f.p.ImprimirLinha("ç");
  // The prefix comes once, not before ImprimirLinha's text as well. "\x08" and "B" are separate
  // literals because B is a hex digit and would join the escape; the "s" suffix keeps the NUL of
  // the bold-off command.
  EXPECT_EQ(f.Saida(), kInit + "A\n\x1B\x21\x08" "B\x1B\x21\x00\n" "\x87\n"s);  // 135 in code page 850
  // Three copies: the same bytes three times, none re-initialised.
  f.p.Desativar();
  // Closing and opening again makes the printer due for initialisation, so the prefix returns
  // before the first copy.
  f.p.Ativar();
  f.p.Imprimir("<c>x</c>", false, true, true, 3);
  const std::string copia = "\x1B\x21\x01x\x1B\x21\x00"s;
  EXPECT_EQ(f.Saida(), std::string(kInit) + copia + copia + copia);
  // A text that holds the initialisation gets no prefix; a lone Zera gets none either.
  f.p.Desativar();
  f.p.Ativar();
  f.p.ImprimirCmd("\x1B@");
  // The text brings its own kInit, so a prefix added by the printer would show up here as a second
  // one.
  f.p.ImprimirCmd(kInit + "y");
  EXPECT_EQ(f.Saida(), "\x1B@" + kInit + "y");
}

TEST(TZeltPosPrinter, PaginasDeCodigoAntesDasTags) {
  NoArquivo f;
  // The inputs are UTF-8. With pcNone the text falls back to plain ASCII: accents are dropped, "Ø"
  // becomes 0, "×" becomes x and the tab becomes a blank. With pcUTF8 the bytes pass unchanged.
  const struct {
    TZeltPosPaginaCodigo pc;
    std::string_view texto;
    std::string bytes;
  } casos[] = {
      {TZeltPosPaginaCodigo::pc850, "ção", "\x87\xC6o"},
      {TZeltPosPaginaCodigo::pc437, "é", "\x82"},
      {TZeltPosPaginaCodigo::pc1252, "ção€", "\xE7\xE3o\x80"},
      {TZeltPosPaginaCodigo::pcUTF8, "ção", "ção"},
      {TZeltPosPaginaCodigo::pcNone, "Ção Ø×\tz", "Cao 0x z"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    f.p.SetPaginaDeCodigo(c.pc);
    EXPECT_EQ(f.p.CodificarPaginaDeCodigo(c.texto), c.bytes);
  }
  // Converted before the tags: "ç" is one byte in the column count, the commands untouched.
  f.p.SetPaginaDeCodigo(TZeltPosPaginaCodigo::pc850);
  // Three one-byte characters in 5 columns leave one blank on each side. Counted in UTF-8, "ção"
  // would be 5 bytes and fill the line with no blanks at all.
  f.p.SetColunasFonteNormal(5);
  f.p.Ativar();
  f.p.Imprimir("<ce>ção</ce>");
  EXPECT_EQ(f.Saida(), kInit + " \x87\xC6o ");
}

// Two lines only reach the limit of 2 and stay in the buffer. The third Add passes it, so Add
// itself sends all three lines, without a final line feed, and empties the buffer.
TEST(TZeltPosPrinter, LinhasBufferImprimeAoPassarDoLimite) {
  NoArquivo f;
  f.p.LinhasBuffer = 2;
  f.p.Ativar();
  f.p.Buffer().Add("1");
  f.p.Buffer().Add("2");
  EXPECT_EQ(f.Saida(), "");
  f.p.Buffer().Add("3");
  EXPECT_EQ(f.Saida(), kInit + "1\n2\n3");
  EXPECT_EQ(f.p.Buffer().Count(), 0);
}

TEST(TZeltPosPrinter, CortePularLinhasEGaveta) {
  NoArquivo f;
  f.p.LinhasEntreCupons = 2;
  f.p.Ativar();
  // The direct call sends the partial cut alone, with no blank lines before it; the tags further
  // down do skip LinhasEntreCupons lines first.
  f.p.CortarPapel(true);
  f.p.AbrirGaveta(2);
  f.p.Imprimir("</corte>");
  // With CortaPapel off the cut tag still skips its two lines, but the cut command is left out.
  f.p.CortaPapel = false;
  f.p.Imprimir("</corte_total>");
  EXPECT_EQ(f.Saida(), kInit + "\x1D\x56\x01" "\x1B\x70\x01\x32\xC8" " \n \n\x1D\x56\x00" " \n \n"s);
  // The sleeper only records the waits, so the test checks that two of 500 were asked for without
  // spending that time.
  EXPECT_EQ(f.dormidor.Esperas, (std::vector<int>{500, 500}));
}

TEST(TZeltPosPrinter, ControlePortaAbreEFechaPorEnvio) {
  TZeltPosPrinter p;
  p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
  auto g = std::make_unique<teste::TPortaGravadora>(p.Device());
  // Kept before the move, because the device owns the port afterwards; the pointer stays good only
  // while the device holds that port.
  auto* porta = g.get();
  p.Device().SubstituirPorta(TZeltDeviceType::dtTCP, std::move(g));
  p.SetPorta("TCP:impressora");
  // The test never calls Ativar: each Imprimir connects, sends and disconnects by itself, giving
  // two of each for two prints.
  p.ControlePorta = true;
  p.Imprimir("a");
  p.Imprimir("b");
  EXPECT_EQ(porta->Conexoes, 2);
  EXPECT_EQ(porta->Desconexoes, 2);
  EXPECT_EQ(porta->Envios, (std::vector<std::string>{kInit + "a", kInit + "b"}));  // re-initialised after each close
  EXPECT_FALSE(p.Device().Ativo());
}

TEST(TZeltPosPrinter, PortasSoDeEscritaEColunas) {
  NoArquivo f;
  // A file port cannot be read, so the answer is this single status, with no query written and the
  // port left inactive.
  EXPECT_EQ(f.p.LerStatusImpressora(), (TZeltPosPrinterStatus{TZeltPosTipoStatus::stApenasEscrita}));
  EXPECT_FALSE(f.p.Ativo());
  try {
    f.p.LerInfoImpressora();
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Leitura de Informações não disponível na porta: dtFile");
  }
  // -1 stands for "not known", as the information cannot be read on this port; a printer that
  // answers gives 1 or 0.
  EXPECT_EQ(f.p.TemGuilhotina(), -1);
  EXPECT_EQ(f.p.Colunas(), 48);
  // Decoding alone changes the font state, with nothing printed, and the state lasts between
  // calls. From 48 columns, condensed gives 64; once it is turned off, the expanded still in force
  // gives 24.
  f.p.DecodificarTags("<c>");
  EXPECT_EQ(f.p.Colunas(), 64);
  f.p.DecodificarTags("<e>");
  EXPECT_EQ(f.p.Colunas(), 64);  // condensed wins
  f.p.DecodificarTags("</c>");
  EXPECT_EQ(f.p.Colunas(), 24);
}

// These are pure calculations, so no model, port or activation is needed. One more character at 19
// moves the symbol up a size, and 600 characters are refused instead of being cut to the largest
// height.
TEST(TZeltPosPrinter, Alturas) {
  TZeltPosPrinter p;
  EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(std::string(19, 'A')), 248);
  EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(std::string(20, 'A')), 280);
  EXPECT_EQ(p.CalcularAlturaQRCodeAlfaNumM(std::string(599, 'A')), 696);
  EXPECT_THROW(p.CalcularAlturaQRCodeAlfaNumM(std::string(600, 'A')), EPosPrinterException);
  // The default spacing works out at 62 per line, 3 x 62 = 186; a spacing of 30 gives 32 per line,
  // 3 x 32 = 96, which CalcularLinhasAltura turns back into 3.
  EXPECT_EQ(p.CalcularAlturaTexto(3), 186);
  p.SetEspacoEntreLinhas(30);
  EXPECT_EQ(p.CalcularAlturaTexto(3), 96);
  EXPECT_EQ(p.CalcularLinhasAltura(96), 3);
}

// A fake ESC/POS printer on loopback TCP: paper out, drawer closed, and its identity.
struct ImpressoraDeRede {
  // The script maps each query to its reply. The fake is the first member, so it already has its
  // port number when the printer's address is built from it, and it outlives the printer.
  explicit ImpressoraDeRede(std::map<std::string, std::string> script) : imp(std::move(script)) {
    p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
    p.SetDormidor(dormidor);
    p.SetPorta("TCP:127.0.0.1:" + std::to_string(imp.Porta()));
  }
  teste::TImpressoraLoopback imp;
  teste::TDormidorGravador dormidor;
  TZeltPosPrinter p;
};

TEST(TZeltPosPrinter, StatusPelaRede) {
  using S = TZeltPosTipoStatus;
  ImpressoraDeRede f({{"\x10\x04\x01", "\x16"},    // bit 2 set: drawer closed; bit 4 fixed
                      {"\x10\x04\x02", "\x32"},    // bit 5: paper out (bit 4, 1 fixed)
                      {"\x10\x04\x04", "\x6C"}});  // bits 2,3 and 5,6: paper low and out
  // The port was never activated: the reading opens it for the queries and closes it again
  // afterwards.
  const TZeltPosPrinterStatus st = f.p.LerStatusImpressora();
  EXPECT_TRUE(st.Contem(S::stSemPapel));
  EXPECT_TRUE(st.Contem(S::stPoucoPapel));
  EXPECT_FALSE(st.Contem(S::stGavetaAberta));
  EXPECT_FALSE(st.Contem(S::stErroLeitura));
  EXPECT_FALSE(f.p.Ativo());  // restored
  // The same reply, 0x16 with bit 2 set, now reads as an open drawer, for drawers wired the other
  // way round.
  f.p.ConfigGaveta().SinalInvertido = true;
  EXPECT_TRUE(f.p.LerStatusImpressora().Contem(S::stGavetaAberta));
  f.p.ConfigGaveta().SinalInvertido = false;

  // VerificarImpressora stops the print with the first problem in its order.
  f.p.VerificarImpressora = true;
  f.p.Ativar();
  f.p.Buffer().Add("nao sai");
  try {
    f.p.Imprimir();
    FAIL();
  } catch (const EPosPrinterException& e) {
    // The script reports paper low as well as paper out, and paper out is the one named.
    EXPECT_STREQ(e.what(), "Impressora Sem Papel");
  }
  EXPECT_EQ(f.p.Buffer().Count(), 0);
  // The fake did receive the status queries, so the search is for the receipt's text, which must
  // not have left.
  EXPECT_EQ(f.imp.Recebido().find("nao sai"), std::string::npos);
}

// An empty script leaves every query without a reply. The short timeout keeps the test quick, and
// the failure comes back as a status in the set, not as an exception.
TEST(TZeltPosPrinter, StatusSemRespostaEErroDeLeitura) {
  ImpressoraDeRede f({});
  f.p.Device().SetTimeOutMilissegundos(100);
  const TZeltPosPrinterStatus st = f.p.LerStatusImpressora(2);
  EXPECT_TRUE(st.Contem(TZeltPosTipoStatus::stErroLeitura));
}

TEST(TZeltPosPrinter, InformacoesECapacidades) {
  // The explicit lengths keep the closing NUL of each reply. The result shows it removed, along
  // with the "_" in front of the maker's name.
  ImpressoraDeRede f({{"\x1D\x49\x42", std::string("_EPSON\0", 7)},
                      {"\x1D\x49\x41", std::string("1.02\0", 5)},
                      {"\x1D\x49\x43", std::string("TM-T20\0", 7)},
                      {"\x1D\x49\x44", std::string("X1234\0", 6)},
                      {"\x1D\x49\x32", "\x02"}});  // cutter only
  // Compared to the last character, so the blank before MICR is part of the expected text.
  EXPECT_EQ(f.p.LerInfoImpressora(),
            "Fabricante=EPSON\r\nFirmware=1.02\r\nModelo=TM-T20\r\nSerial=X1234\r\nGuilhotina=1\r\nCheque=0\r\n"
            " MICR=0\r\nAutenticacao=0\r\n");
  EXPECT_EQ(f.p.TemGuilhotina(), 1);
  EXPECT_EQ(f.p.TemCheque(), 0);
  EXPECT_EQ(f.p.TemMICR(), 0);
}

TEST(TZeltPosPrinter, ReciboDecodificado) {
  ImpressoraDeRede f({});
  f.p.Ativar();
  const std::string url = "https://nfce.fazenda.sp.gov.br/qrcode?p=35241234567890123456650010000000011000000011|2|1|1|ABC";
  f.p.Buffer().Add("</zera><ce><e>LOJA " + EscaparTextoTags("<Exemplo> & Cia") + "</e></ce>");
  f.p.Buffer().Add("</ae><c>Arroz 5kg    R$ 25,90</c>");
  f.p.Buffer().Add("<qrcode>" + url + "</qrcode></corte_total>");
  f.p.Imprimir();
  // The bytes reach the fake over a socket, after Imprimir may have returned, so the test waits
  // for them before decoding; ASSERT stops it from judging an empty receipt.
  ASSERT_TRUE(f.imp.AguardarBytes(100));
  const teste::TEscPos d = teste::Decodificar(f.imp.Recebido());
  EXPECT_EQ(d.QRCodes, (std::vector<std::string>{url}));
  EXPECT_NE(d.Texto().find("LOJA <Exemplo> & Cia"), std::string::npos) << d.Texto();
  EXPECT_NE(d.Texto().find("Arroz 5kg    R$ 25,90"), std::string::npos);
  // The cut has to be the last item: anything after it would print on the next receipt.
  EXPECT_EQ(d.Itens.back(), "[CORTE 0]");
}

// The external model needs its object first, through SetModeloExterno; choosing it without one is
// refused at once and not at the first print.
TEST(TZeltPosPrinter, ModeloExternoSemObjeto) {
  TZeltPosPrinter p;
  try {
    p.SetModelo(TZeltPosPrinterModelo::ppExterno);
    FAIL();
  } catch (const EPosPrinterException& e) {
    EXPECT_STREQ(e.what(), "Nenhum Modelo Externo atribuído");
  }
}

}  // namespace
}  // namespace zelt
