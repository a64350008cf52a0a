// tests/printing/device/pos_cheques_test.cpp
// Cheque printing: amounts in words, the position table (built in, or a file), the CMC7 line
// and the reading of it, the whole command sequence for one bank, and the wait for the cheque
// through a printer whose status answers are scripted one after another.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "printing/device/fakes_device.hpp"
#include "printing/device/pos_cheques.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt {
namespace {

using teste::MensagemDeFalha;

TEST(ValorPorExtenso, Tabela) {
  const struct {
    double valor;
    std::string_view texto;
  } casos[] = {
      {0.01, "um centavo"},
      {0.5, "cinquenta centavos"},
      {1, "um real"},
      {21, "vinte e um reais"},
      {100, "cem reais"},
      {101, "cento e um reais"},
      {115.99, "cento e quinze reais e noventa e nove centavos"},
      {1000, "mil reais"},
      {1001, "mil e um reais"},
      {1100, "mil e cem reais"},
      {1234.5, "mil duzentos e trinta e quatro reais e cinquenta centavos"},
      {21000, "vinte e um mil reais"},
      {1000000, "um milhão de reais"},
      {2500000, "dois milhões e quinhentos mil reais"},
      {3000000.01, "três milhões de reais e um centavo"},
      {1001001, "um milhão mil e um reais"},
      {0, "zero reais"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(ValorPorExtenso(c.valor), c.texto);
  }
}

TEST(TZeltPosCheques, TabelaEmbutida) {
  TZeltPosCheques t;
  EXPECT_EQ(t.FindPosCheque(237, false)->Nome, "BRADESCO");
  EXPECT_EQ(t.BancoPadrao(), 341);
  EXPECT_EQ(t.Count(), 9);
  EXPECT_EQ(t.Dimensao().X, 154);
  const TZeltPosCheque* bb = t.FindPosCheque(1, false);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->Valor.X * 1000 + bb->Valor.Y, 43063);
  EXPECT_TRUE(bb->TemDimensao);
  EXPECT_EQ(bb->Dimensao.X, 165);
  EXPECT_EQ(t.FindPosCheque(999, true)->CodBanco, 341);
  EXPECT_EQ(t.FindPosCheque(999, false), nullptr);
  EXPECT_EQ(MensagemDeFalha([&] { t.SetFileName("/nao/existe.ini"); }), "Arquivo: /nao/existe.ini não encontrado");
}

TEST(TZeltPosCheques, ArquivoSubstituiATabela) {
  const auto arquivo = std::filesystem::temp_directory_path() / ("cheques_" + std::to_string(::getpid()) + ".ini");
  const struct {
    std::string_view texto;
    int banco0, padrao, quantos;
    std::string_view nome0;
  } casos[] = {
      {"[Cheque]\nDimensao=150,90\n", 0, 0, 1, "PADRAO"},                         // no bank sections
      {"[Cheque]\nBancoPadrao=1\n[x]\nNome=X\n[033]\nNome=S\nValor=a,7\n", 33, 33, 1, "S"},  // default not listed
      {"[001]\nNome=BB\n[104]\nNome=CEF\n[Cheque]\nBancoPadrao=104\n", 1, 104, 2, "BB"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    std::ofstream(arquivo) << c.texto;
    TZeltPosCheques t(arquivo.string());
    t.Load();
    EXPECT_EQ(t.Count(), c.quantos);
    EXPECT_EQ(t[0].CodBanco, c.banco0);
    EXPECT_EQ(t[0].Nome, c.nome0);
    EXPECT_EQ(t.BancoPadrao(), c.padrao);
  }
  TZeltPosCheques t(arquivo.string());
  EXPECT_EQ(t.FindPosCheque(1, false)->Nome, "BB");
  std::filesystem::remove(arquivo);
  const struct {
    std::string_view texto;
    int x, y;
  } pontos[] = {{"43,63", 43, 63}, {"a,7", 0, 7}, {"12", 12, 0}, {"", 0, 0}, {" 5 , 6 ", 5, 6}};
  for (const auto& p : pontos) {
    SCOPED_TRACE(p.texto);
    EXPECT_EQ(PontoDoTexto(p.texto).X, p.x);
    EXPECT_EQ(PontoDoTexto(p.texto).Y, p.y);
  }
}

TEST(TZeltCMC7, Decodificar) {
  TZeltCMC7 c;
  c.Decodificar("<23712345<0180001234>000001234567:");
  EXPECT_EQ(c.Banco, 237);
  EXPECT_EQ(c.Agencia + "|" + c.Dv2 + "|" + c.Compensacao + "|" + c.Numero + "|" + c.Tipificacao + "|" + c.Dv1 + "|" +
                c.Conta + "|" + c.Dv3,
            "1234|5|018|000123|4|0|0000123456|7");
  c.Decodificar("=00112345=0180001234=000001234567");
  EXPECT_EQ(c.Banco, 1);
  EXPECT_EQ(MensagemDeFalha([&] { c.Decodificar("<2371234<0180001234>000001234567:"); }),
            "CMC7 inválido [<2371234<0180001234>000001234567:]");
}

// An ESC/POS printer with a cheque station and a MICR reader on a scripted port.
struct TImpressoraDeCheques {
  explicit TImpressoraDeCheques(std::map<std::string, std::vector<std::string>> roteiro = {}) {
    roteiro.emplace("\x1D\x49\x32", std::vector<std::string>{"\x08"});  // cheque and MICR
    auto porta = std::make_unique<teste::TPortaRoteiro>(p.Device());
    Porta = porta.get();
    Porta->Roteiro = std::move(roteiro);
    p.Device().SubstituirPorta(TZeltDeviceType::dtSerial, std::move(porta));
    p.SetDormidor(dormidor);
    p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
    p.SetPorta("COM1");
    p.OnGravarLog = [this](const std::string& l, bool& tratado) {
      Log += l + "\n";
      tratado = true;
    };
    p.Ativar();
  }
  // What went to the printer, queries left out.
  std::string Impresso() const {
    std::string r;
    for (const auto& e : Porta->Envios)
      if (e.size() > 3 || (e[0] != '\x10' && e[0] != '\x1D')) r += e;
    return r;
  }
  teste::TDormidorGravador dormidor;
  TZeltPosPrinter p;
  teste::TPortaRoteiro* Porta = nullptr;
  std::string Log;
};

std::string Campo(int x, int y, std::string_view texto) {
  return "\x1B\x24" + IntToLEStr(static_cast<unsigned>(x)) + "\x1D\x24" + IntToLEStr(static_cast<unsigned>(y)) +
         std::string(texto) + "\n";
}

// Bradesco's cheque, every field placed from the bank's own cheque size (165 x 93 mm):
// X = trunc(max(165 - x, 1) * 5.65), Y = trunc(max(93 - y, 1) * 6.2).
TEST(ImprimirCheque, SequenciaDeComandosDoBradesco) {
  TImpressoraDeCheques f;
  f.p.ImprimirCheque(237, 1234.5, TDateTime::EncodeDate(2026, 12, 14), "Fulano de Tal", "São Paulo", "Ref 7");
  const std::string esperado =
      std::string("\x1B\x32\x1B\x74\x02", 5) +                                     // initialisation
      std::string("\x1B\x3D\x01\x1B\x66\x00\x32\x1B\x4A\x00", 10) +                // wait 5 s for the cheque
      std::string("\x1D\x28\x47\x02\x00\x30\x04\x1D\x28\x47\x02\x00\x54\x01", 14) +  // load it
      std::string("\x1B\x4C\x1B\x54\x01\x1B\x32\x1B\x57\x00\x00\x00\x00\x1C\x02\x5A\x03", 17) +  // page 540 x 858
      Campo(672, 161, "#1.234,50#") +
      Campo(84, 217, "#mil duzentos e trinta e quatro reais e cinquenta centavos#") +
      Campo(5, 297, "Fulano de Tal") + Campo(339, 341, "S\xC6o Paulo") + Campo(553, 341, "14") +
      Campo(621, 341, "Dezembro") + Campo(836, 341, "2026") + Campo(5, 489, "Ref 7") + "\x1B\x0C\x1B\x53\x0C";
  EXPECT_EQ(f.Impresso(), esperado);
  EXPECT_EQ(f.p.ConfigModoPagina().Altura, 858);  // kept afterwards
}

TEST(ImprimirCheque, BancoAusenteUsaOPadrao) {
  TImpressoraDeCheques f;
  f.p.ImprimirCheque(999, 10, TDateTime::EncodeDate(2026, 1, 2), "A", "B", "C");
  EXPECT_NE(f.Log.find("   Banco 999 nao encontrado, usando Banco: 341"), std::string::npos);
  EXPECT_NE(f.Impresso().find(Campo(678, 161, "#10,00#")), std::string::npos);  // Itaú's 45,67
  EXPECT_NE(f.Impresso().find(Campo(649, 328, "Janeiro")), std::string::npos);
}

TEST(ImprimirCheque, SemEstacaoDeCheques) {
  TImpressoraDeCheques f({{"\x1D\x49\x32", {std::string(1, '\0')}}});
  f.Porta->Roteiro["\x1D\x49\x32"] = {std::string(1, '\0')};
  TZeltPosPrinter& p = f.p;
  const auto d = TDateTime::EncodeDate(2026, 1, 2);
  EXPECT_EQ(MensagemDeFalha([&] { p.ImprimirCheque(1, 1, d, "", "", ""); }), "Sem Impressora de Cheques");
  EXPECT_EQ(MensagemDeFalha([&] { p.ImprimirTextoCheque(1, 1, "x"); }), "Sem Impressora de Cheques");
  EXPECT_EQ(MensagemDeFalha([&] { p.LerCMC7(); }), "Sem leitor MICR");
}

// The line the reader gives: its header, then blanks out and from its first "=".
TEST(LeituraCheque, CabecalhoELinha) {
  const struct {
    std::string resposta, linha;
  } casos[] = {
      {"_\x40 <23712345<0180001234> 000001234567:", "<23712345<0180001234>000001234567:"},
      {std::string("_\x20<237", 6), ""},  // bit 5 of the header: no line
      {"7*\x01 ab =12 3", "=123"},
      {"= 12 =3", "=12=3"},
      {"xyz", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    TImpressoraDeCheques f({{"\x1C\x62", {c.resposta}}});
    EXPECT_EQ(f.p.LeituraCheque(), c.linha);
  }
}

// Reading the CMC7 line first: the printer says it awaits the cheque, then that the cheque is
// in; the line's bank replaces the given one. A handler that cancels ejects the cheque.
TEST(ImprimirCheque, AguardaOChequeELeOCMC7) {
  const std::map<std::string, std::vector<std::string>> roteiro = {
      {"\x10\x04\x05", {"\x28", "\x08"}},  // awaited (bit 3), then at the top (bit 5 clear)
      {"\x10\x04\x08\x01", {"\x28", "\x08"}},
      {"\x1C\x62", {"_\x40<34112345<0180001234>000001234567:"}}};
  {
    TImpressoraDeCheques f(roteiro);
    std::vector<TZeltPosOperacaoCheque> avisos;
    f.p.OnAguardarCheque = [&](const TZeltPosPrinterStatus&, TZeltPosOperacaoCheque op, bool&) { avisos.push_back(op); };
    f.p.ImprimirCheque(1, 5, TDateTime::EncodeDate(2026, 3, 4), "A", "B", "C", true);
    using O = TZeltPosOperacaoCheque;
    std::vector<O> esperado{O::agcImpressao};
    esperado.insert(esperado.end(), 10, O::agcSleep);
    esperado.push_back(O::agcConcluido);
    EXPECT_EQ(avisos, esperado);
    EXPECT_EQ(std::count(f.dormidor.Esperas.begin(), f.dormidor.Esperas.end(), 50), 10);  // 10 x 50 ms pauses
    EXPECT_NE(f.Log.find("   Usando CodBanco 341, lido do CMC7"), std::string::npos);
    EXPECT_NE(f.Impresso().find(Campo(678, 161, "#5,00#")), std::string::npos);  // Itaú's positions
  }
  {
    TImpressoraDeCheques f(roteiro);
    int sonecas = 0;
    f.p.OnAguardarCheque = [&](const TZeltPosPrinterStatus&, TZeltPosOperacaoCheque op, bool& cancelar) {
      if (op == TZeltPosOperacaoCheque::agcSleep && ++sonecas == 3) cancelar = true;
    };
    f.p.ImprimirCheque(1, 5, TDateTime::EncodeDate(2026, 3, 4), "A", "B", "C", true);
    EXPECT_EQ(sonecas, 3);
    EXPECT_NE(f.Impresso().find("\x10\x05\x03\x18\x1B\x53\x1C\x61\x32\x0C"), std::string::npos);  // ejected
    EXPECT_EQ(f.Impresso().find("\x1B\x4C"), std::string::npos);                                   // nothing printed
  }
}

}  // namespace
}  // namespace zelt
