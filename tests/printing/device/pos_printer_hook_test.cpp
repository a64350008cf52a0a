// tests/printing/device/pos_printer_hook_test.cpp
// Vendor-library hooks over the two stand-in libraries the build makes (fake_hooks/): each
// logs the calls it gets and returns the statuses the test scripts through its Fake* entry
// points. The folder of vendor libraries is a temporary one holding links to the libraries a
// case wants present.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "printing/device/device_hook.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/pos_printer_hook.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// One loaded stand-in library, as the test reaches it (the same handle the hook gets, since
// the folder holds links to these very files).
class TBibliotecaFalsa {
 public:
  explicit TBibliotecaFalsa(const char* arquivo) : FHandle(dlopen(arquivo, RTLD_NOW | RTLD_LOCAL)) {
    if (FHandle == nullptr) throw std::runtime_error(dlerror());
    FStatus = reinterpret_cast<void (*)(const char*, int)>(dlsym(FHandle, "FakeDefinirStatus"));
    FTexto = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(FHandle, "FakeDefinirTexto"));
    FRegistro = reinterpret_cast<const char* (*)()>(dlsym(FHandle, "FakeRegistro"));
    reinterpret_cast<void (*)()>(dlsym(FHandle, "FakeLimpar"))();
  }
  ~TBibliotecaFalsa() { dlclose(FHandle); }
  void Status(const char* f, int s) { FStatus(f, s); }
  void Texto(const char* f, const char* t) { FTexto(f, t); }
  std::string Registro() { return FRegistro(); }

 private:
  void* FHandle;
  void (*FStatus)(const char*, int);
  void (*FTexto)(const char*, const char*);
  const char* (*FRegistro)();
};

// A folder of vendor libraries holding the chosen ones; the process's folder goes back after.
class TPastaDeBibliotecas {
 public:
  TPastaDeBibliotecas(bool elgin, bool epson)
      : FPasta(std::filesystem::temp_directory_path() /
               ("hooks_" + std::to_string(::getpid()) + "_" + std::to_string(++Contador()))) {
    std::filesystem::create_directories(FPasta);
    if (elgin) std::filesystem::create_symlink(ZELT_FAKE_HPRT, FPasta / "libHprtPrinter.so");
    if (epson) std::filesystem::create_symlink(ZELT_FAKE_EPSON, FPasta / "libInterfaceEpsonNF.so");
    SetPastaBibliotecasFabricante(FPasta.string());
  }
  ~TPastaDeBibliotecas() {
    std::filesystem::remove_all(FPasta);
    SetPastaBibliotecasFabricante("");
  }

 private:
  static int& Contador() {
    static int n = 0;
    return n;
  }
  std::filesystem::path FPasta;
};

using teste::MensagemDeFalha;

// "DLL" takes the first registered library present; "DLL:" + brand takes that brand's hook
// whether or not its library is there.
TEST(EscolherHook, PelaMarcaOuPelaBibliotecaPresente) {
  TBibliotecaFalsa elgin(ZELT_FAKE_HPRT), epson(ZELT_FAKE_EPSON);
  const struct {
    bool comElgin, comEpson;
    std::string_view porta, marca, mensagem;
  } casos[] = {
      {true, true, "DLL", "ELGIN", ""},
      {false, true, "DLL", "EPSON", ""},
      {true, true, "dll:epson", "EPSON", ""},
      {false, false, "DLL", "", "Nenhuma biblioteca de modo USB encontrada"},
      {false, false, "DLL:Epson", "", "Erro ao carregar a função: IniciaPorta na Biblioteca: InterfaceEpsonNF.dll"},
      {true, true, "DLL:XPTO", "", "Marca XPTO, não tem suporte em modo USB"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porta);
    TPastaDeBibliotecas pasta(c.comElgin, c.comEpson);
    TZeltPosPrinter p;
    p.SetPorta(c.porta);
    if (c.mensagem.empty()) {
      p.Ativar();
      ASSERT_NE(p.Hook(), nullptr);
      EXPECT_EQ(p.Hook()->Brand(), c.marca);
      EXPECT_EQ(p.Modelo(), TZeltPosPrinterModelo::ppEscPosEpson);
      EXPECT_EQ(p.Hook()->Port(), "USB");  // what the library is given for "DLL..." ports
      p.Desativar();
    } else {
      EXPECT_EQ(MensagemDeFalha([&] { p.Ativar(); }), c.mensagem);
      EXPECT_FALSE(p.Ativo());
      EXPECT_EQ(p.Hook(), nullptr);  // a library that did not load leaves no hook behind
    }
  }
  EXPECT_NE(elgin.Registro().find("PrtPortOpenW(h, USB)"), std::string::npos);
  EXPECT_NE(epson.Registro().find("IniciaPorta(USB)"), std::string::npos);
}

// Printing through the Epson library: commands go through ComandoTX; the status queries of
// the command set are answered from the library's status functions, never sent.
TEST(TEpsonUSBPrinter, ImprimeELeStatusPelaBiblioteca) {
  TBibliotecaFalsa epson(ZELT_FAKE_EPSON);
  TPastaDeBibliotecas pasta(false, true);
  epson.Status("Le_Status", 32);  // paper out
  TZeltPosPrinter p;
  p.SetPorta("DLL");
  p.Ativar();
  p.Imprimir("Oi");
  const TZeltPosPrinterStatus st = p.LerStatusImpressora();
  EXPECT_TRUE(st.Contem(TZeltPosTipoStatus::stSemPapel));
  EXPECT_FALSE(st.Contem(TZeltPosTipoStatus::stErroLeitura));
  p.Desativar();
  const std::string r = epson.Registro();
  EXPECT_NE(r.find("ComandoTX(\x1B\x32\x1B\x74\x02Oi)"), std::string::npos);
  EXPECT_EQ(r.find("ComandoTX(\x10"), std::string::npos);
  EXPECT_NE(r.find("FechaPorta()"), std::string::npos);
}

TEST(TEpsonUSBPrinter, RespostasDeStatusEInformacao) {
  TBibliotecaFalsa epson(ZELT_FAKE_EPSON);
  TPastaDeBibliotecas pasta(false, true);
  TEpsonUSBPrinter h;
  EXPECT_EQ(MensagemDeFalha([&] { h.Open("DLL"); }), "TEpsonUSBPrinter não foi inicializada");
  EXPECT_EQ(MensagemDeFalha([&] { h.WriteData("x"); }), "Não conectado a impressora EPSON");
  h.Init();
  h.Open("DLL");
  const struct {
    std::string_view pergunta;
    const char* funcao;
    int status;
    const char* texto;
    std::string resposta;
  } casos[] = {
      {"\x10\x04\x01", "Le_Status_Gaveta", 2, nullptr, "\x04"},
      {"\x10\x04\x01", "Le_Status_Gaveta", 0, nullptr, std::string(1, '\0')},
      {"\x10\x04\x02", "Le_Status", 0, nullptr, "\x40"},
      {"\x10\x04\x02", "Le_Status", 9, nullptr, "\x04"},
      {"\x10\x04\x02", "Le_Status", 32, nullptr, "\x20"},
      {"\x10\x04\x04", "Le_Status", 5, nullptr, "\x04"},
      {"\x10\x04\x04", "Le_Status", 32, nullptr, "\x40"},
      {"\x10\x04\x05", "Le_Status_Slip", 0, "1 1 ", "\x2E"},  // 6, bit 3, bit 5 (second not "1")
      {"\x10\x04\x05", "Le_Status_Slip", 0, "0 0 ", "\x66"},
      {"\x10\x04\x07", "Le_Status", 0, nullptr, std::string(1, '\0')},
      {"\x1D\x49\x32", "LeModelo", 1, "TM-H6000IV  ", "\x0A"},
      {"\x1D\x49\x43", "", 0, nullptr, "TM-H6000IV"},
      {"\x1D\x49\x41", "", 0, nullptr, "A"},
      {"\x1D\x49\x42", "", 0, nullptr, "_EPSON"},
      {"\x1D\x49\x44", "LeNumeroSerie", 1, " X123 ", "X123"},
      {"\x1D\x49\x44", "LeNumeroSerie", 0, "X123", ""},
      {"\x1D\x49", "", 0, nullptr, ""},  // GS I without its byte: the next read is empty
      {"\x1C\x62", "", 0, nullptr, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.funcao);
    if (*c.funcao != 0) {
      epson.Status(c.funcao, c.status);
      if (c.texto != nullptr) epson.Texto(c.funcao, c.texto);
    }
    h.WriteData(c.pergunta);
    EXPECT_EQ(h.ReadData(1, 100), c.resposta);
    EXPECT_EQ(h.ReadData(1, 100), "");  // answered once
  }
  EXPECT_EQ(epson.Registro().find("ComandoTX"), std::string::npos);
  h.WriteData("\x1B@");
  epson.Status("ComandoTX", 0);
  EXPECT_EQ(MensagemDeFalha([&] { h.WriteData("\x1B@"); }), "Erro ao Enviar Dados para porta USB da impressora EPSON");
  epson.Status("FechaPorta", 0);
  EXPECT_EQ(MensagemDeFalha([&] { h.Close(); }), "Erro ao Fechar a porta USB da impressora EPSON");
  epson.Status("FechaPorta", 1);
}

// The model text is asked until one call succeeds, then kept.
TEST(TEpsonUSBPrinter, ModeloGuardadoSoAposSucesso) {
  TBibliotecaFalsa epson(ZELT_FAKE_EPSON);
  TPastaDeBibliotecas pasta(false, true);
  TEpsonUSBPrinter h;
  h.Init();
  h.Open("USB");
  epson.Status("LeModelo", 0);
  h.WriteData("\x1D\x49\x43");
  EXPECT_EQ(h.ReadData(0, 0), "");
  epson.Status("LeModelo", 1);
  epson.Texto("LeModelo", "TM-T88");
  for (int i = 0; i < 2; ++i) {
    h.WriteData("\x1D\x49\x43");
    EXPECT_EQ(h.ReadData(0, 0), "TM-T88");
  }
  const std::string r = epson.Registro();
  std::size_t n = 0;
  for (auto p = r.find("LeModelo"); p != std::string::npos; p = r.find("LeModelo", p + 1)) ++n;
  EXPECT_EQ(n, 2u);
}

TEST(TElginUSBPrinter, CriaAbreEscreveELe) {
  TBibliotecaFalsa elgin(ZELT_FAKE_HPRT);
  TPastaDeBibliotecas pasta(true, false);
  {
    TElginUSBPrinter h;
    elgin.Status("PrtPrinterCreatorW", 5);
    EXPECT_EQ(MensagemDeFalha([&] { h.Init(); }), "Erro ao criar instância do Objeto da impressora ELGIN: 5");
    EXPECT_FALSE(h.Initialized());
    elgin.Status("PrtPrinterCreatorW", 0);
    h.Init();
    EXPECT_TRUE(h.Initialized());
    elgin.Status("PrtPortOpenW", 1);
    EXPECT_EQ(MensagemDeFalha([&] { h.Open("DLL:ELGIN"); }), "Erro ao Abrir porta USB da impressora ELGIN");
    EXPECT_FALSE(h.Connected());
    EXPECT_EQ(h.Port(), "");
    elgin.Status("PrtPortOpenW", 0);
    h.Open("COM3");
    EXPECT_EQ(h.Port(), "COM3");
    h.WriteData("\x1B@");
    elgin.Texto("PrtDirectIO", "\x12");
    EXPECT_EQ(h.ReadData(1, 100), "\x12");
  }  // destroyed: shut down, port closed
  EXPECT_EQ(elgin.Registro(),
            "PrtPrinterCreatorW(i7)\nPrtPrinterCreatorW(i7)\nPrtPortOpenW(h, USB)\nPrtPortOpenW(h, COM3)\n"
            "PrtDirectIO(\x1B@, 0)\nPrtDirectIO(, 1024)\nPrtPortClose(h)\n");
}

// The callback port: activation with the port string and serial parameters, reads in chunks
// until one ends with the terminator, and no send without a send event.
TEST(TZeltDeviceHook, EventosDaPorta) {
  TZeltDevice d;
  d.SetPorta("DLL");
  std::string ativada;
  std::vector<std::string> pedacos{"", "", "abc\r", "zzz"};
  std::size_t lidos = 0;
  d.HookPort().HookAtivar = [&](const std::string& porta, const std::string& params) { ativada = porta + "|" + params; };
  d.HookPort().HookLeString = [&](int, int, std::string& r) { r = lidos < pedacos.size() ? pedacos[lidos++] : ""; };
  d.Ativar();
  EXPECT_EQ(ativada, "DLL|" + d.DeviceToString(false));
  EXPECT_EQ(d.LeString(2000, 0, "\r"), "abc");
  EXPECT_EQ(lidos, 3u);
  pedacos = {"ab", "cde"};
  lidos = 0;
  EXPECT_EQ(d.LeString(2000, 5, {}), "abcde");
  EXPECT_EQ(MensagemDeFalha([&] { d.EnviaString("x"); }), "Porta DLL sem função de envio");
  std::string enviado;
  d.HookPort().HookEnviaString = [&](const std::string& s) { enviado = s; };
  d.EnviaString("x");
  EXPECT_EQ(enviado, "x");
}

}  // namespace
}  // namespace zelt
