// printing/device/pos_printer_hook.cpp
// The hook base, the registry, and the Elgin (HprtPrinter) and Epson (InterfaceEpsonNF) hooks.
#include "printing/device/pos_printer_hook.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

std::string& PastaFabricante() {
  // A function-local static is built on first use, so the folder can be set from other static
  // initialisers. Empty means not set.
  static std::string pasta;
  return pasta;
}

std::vector<TZeltPosPrinterHookClass>& Registro() {
  // Built on first use, so classes may register during static initialisation whatever the order of
  // the source files.
  static std::vector<TZeltPosPrinterHookClass> lista;
  return lista;
}

std::u16string Utf16(std::string_view s) {
  std::u16string r;
  for (std::size_t i = 0; i < s.size();) {
    // The loop has no step of its own: the reader moves i past the character it decoded.
    const char32_t c = LerCaractereUtf8(s, i);
    if (c > 0xFFFF) {
      // Characters above 0xFFFF need a surrogate pair. U+1F600 gives v = 0xF600, whose upper bits
      // make 0xD83D and lower ten bits 0xDE00.
      const char32_t v = c - 0x10000;
      r += static_cast<char16_t>(0xD800 + (v >> 10));
      r += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      r += static_cast<char16_t>(c);
    }
  }
  return r;
}

// The port a library is given: "USB" for the "USB..." and "DLL..." port strings.
std::string PortaDaBiblioteca(std::string_view aPort) {
  // Compares the first three letters in any case: "usb:1" and "DLL" both become "USB", while
  // "COM3" passes unchanged.
  const std::string u = Maiusculas(aPort.substr(0, 3));
  return u == "USB" || u == "DLL" ? std::string("USB") : std::string(aPort);
}

}  // namespace

std::string PastaBibliotecasFabricante() {
  return PastaFabricante().empty() ? PastaDoPrograma() : PastaFabricante();
}

// The ending separator matters, because ArquivoDaBiblioteca joins folder and file name by plain
// concatenation.
void SetPastaBibliotecasFabricante(std::string_view pasta) { PastaFabricante() = IncluirSeparador(pasta); }

std::string ArquivoDaBiblioteca(std::string_view libName) {
  std::string base(libName);
  // The ending is dropped in any letter case: "HprtPrinter.dll" leaves "HprtPrinter". The "lib"
  // form is tried first and wins if both files exist.
  if (TerminaCom(Minusculas(base), ".dll")) base.resize(base.size() - 4);
  const std::string pasta = PastaBibliotecasFabricante();
  for (const std::string& nome : {"lib" + base + ".so", base + ".so"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(pasta + nome, ec)) return pasta + nome;
  }
  return {};
}

// Base.

TZeltPosPrinterHook::~TZeltPosPrinterHook() {
  // Covers a library still held because Init failed midway or Close raised during Shutdown. The
  // derived part is already gone here, so no virtual cleanup can be relied on.
  if (FBiblioteca != nullptr) (void)dlclose(FBiblioteca);  // the process goes on either way
}

void TZeltPosPrinterHook::CheckInitialized() {
  if (!Initialized()) throw EZeltPosPrinterHook(NomeClasse() + " não foi inicializada");
}

void TZeltPosPrinterHook::CheckConnected() {
  if (!Connected()) throw EZeltPosPrinterHook("Não conectado a impressora " + fpPrinterName);
}

void* TZeltPosPrinterHook::ProcurarFuncao(const char* nome) {
  // The first lookup opens the library and later ones reuse the handle. If opening fails the
  // handle stays null, so the next lookup tries again.
  if (FBiblioteca == nullptr) {
    const std::string arquivo = ArquivoDaBiblioteca(fpLibName);
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a print; RTLD_LOCAL
    // keeps the vendor's symbols from serving other libraries.
    if (!arquivo.empty()) FBiblioteca = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* f = FBiblioteca != nullptr ? dlsym(FBiblioteca, nome) : nullptr;
  // A missing file, a library that will not load and a missing entry all end in this one message.
  if (f == nullptr)
    throw EZeltPosPrinterHook("Erro ao carregar a função: " + std::string(nome) + " na Biblioteca: " + fpLibName);
  return f;
}

void TZeltPosPrinterHook::UnloadLib() {
  // Needs Initialized() still true, which is why Shutdown clears its flag after this call.
  if (!Initialized() || FBiblioteca == nullptr) return;
  (void)dlclose(FBiblioteca);  // a library that will not unload stays mapped; nothing else to do
  FBiblioteca = nullptr;
}

void TZeltPosPrinterHook::Init() {
  if (Initialized()) return;
  // The flag is set after loading, so a missing function leaves the hook uninitialised.
  LoadLibFunctions();
  fpInitialized = true;
  fpConnected = false;
  fpPort.clear();
}

void TZeltPosPrinterHook::Shutdown() {
  if (!Initialized()) return;
  // The port closes first because derived Close overrides call into the library. If Close raises,
  // the library stays loaded and the hook stays initialised, so Shutdown can be called again.
  Close();
  UnloadLib();
  fpInitialized = false;
}

void TZeltPosPrinterHook::Open(std::string_view aPort) {
  // Opening while connected does nothing, even with another port name; Close has to come first.
  if (Connected()) return;
  fpPort = PortaDaBiblioteca(aPort);
  CheckInitialized();
  // The hook counts as connected before the vendor's open call, which derived classes make after
  // this one. They must therefore undo the flag and the port when that call fails.
  fpConnected = true;
}

void TZeltPosPrinterHook::Close() {
  if (!Connected()) return;
  fpPort.clear();
  fpConnected = false;
}

void TZeltPosPrinterHook::WriteData(std::string_view) { CheckConnected(); }

std::string TZeltPosPrinterHook::ReadData(int, int) {
  CheckConnected();
  return {};
}

// Registry.

void RegisterHookClass(const TZeltPosPrinterHookClass& classe) {
  auto& l = Registro();
  // The factory pointer identifies a class, so registering the same one twice leaves a single
  // entry and keeps its place.
  if (std::none_of(l.begin(), l.end(), [&](const auto& c) { return c.Criar == classe.Criar; })) l.push_back(classe);
}

const std::vector<TZeltPosPrinterHookClass>& HookClasses() { return Registro(); }

void RegistrarHooksPadrao() {
  static std::once_flag uma;
  // call_once also makes simultaneous first calls from several threads wait for one registration.
  std::call_once(uma, [] {
    RegisterHookClass(TElginUSBPrinter::Classe());
    RegisterHookClass(TEpsonUSBPrinter::Classe());
  });
}

// Elgin.

TElginUSBPrinter::TElginUSBPrinter() {
  fpPrinterName = "ELGIN";
  fpLibName = "HprtPrinter.dll";
}

TElginUSBPrinter::~TElginUSBPrinter() {
  try {
    // Inside this destructor the Elgin overrides still run, so the port is closed through the
    // library. Close may raise, and an exception leaving a destructor would end the program.
    Shutdown();
  } catch (...) {
    // A port that will not close at the end is left to the library.
  }
}

// Looks for the file without loading it, so true does not promise that Init will succeed.
bool TElginUSBPrinter::CanInitilize() { return !ArquivoDaBiblioteca("HprtPrinter.dll").empty(); }

TZeltPosPrinterHookClass TElginUSBPrinter::Classe() {
  // Lambdas without captures convert to the plain function pointers the registry holds.
  return {[] { return std::string("ELGIN"); }, &TElginUSBPrinter::CanInitilize,
          []() -> std::unique_ptr<TZeltPosPrinterHook> { return std::make_unique<TElginUSBPrinter>(); }};
}

void TElginUSBPrinter::LoadLibFunctions() {
  if (Initialized()) return;
  LoadLibFunction("PrtPrinterCreatorW", FPrtPrinterCreatorW);
  LoadLibFunction("PrtPortOpenW", FPrtPortOpenW);
  LoadLibFunction("PrtPortClose", FPrtPortClose);
  LoadLibFunction("PrtDirectIO", FPrtDirectIO);
}

void TElginUSBPrinter::UnloadLib() {
  TZeltPosPrinterHook::UnloadLib();
  // The entries point into the unloaded library, so they are cleared with it.
  FPrtPrinterCreatorW = nullptr;
  FPrtPortOpenW = nullptr;
  FPrtPortClose = nullptr;
  FPrtDirectIO = nullptr;
}

void TElginUSBPrinter::Init() {
  if (Initialized()) return;
  try {
    // The base loads the functions, but Initialized() here looks at FHandle, so the hook counts as
    // initialised once the printer object exists.
    TZeltPosPrinterHook::Init();
    const std::u16string modelo = Utf16("i7");
    void* h = nullptr;
    const int status = FPrtPrinterCreatorW(&h, modelo.c_str());
    if (status != 0)
      throw EZeltPosPrinterHook("Erro ao criar instância do Objeto da impressora ELGIN: " + std::to_string(status));
    FHandle = h;
  } catch (...) {
    // After a failure both marks are cleared, while the loaded library stays held for the next
    // Init or the base destructor.
    FHandle = nullptr;
    fpInitialized = false;
    throw;
  }
}

void TElginUSBPrinter::Shutdown() {
  TZeltPosPrinterHook::Shutdown();
  // Cleared last: until then Close needs the handle, and the base steps need Initialized() to be
  // true.
  FHandle = nullptr;
}

void TElginUSBPrinter::Open(std::string_view aPort) {
  if (Connected()) return;
  try {
    // The base call checks initialisation first, so the function pointer below is set by the time
    // it is used.
    TZeltPosPrinterHook::Open(aPort);
    const std::u16string porta = Utf16(fpPort);
    if (FPrtPortOpenW(FHandle, porta.c_str()) != 0)
      throw EZeltException("Erro ao Abrir porta " + fpPort + " da impressora " + fpPrinterName);
  } catch (...) {
    fpConnected = false;
    fpPort.clear();
    throw;
  }
}

void TElginUSBPrinter::Close() {
  if (!Connected()) return;
  // On failure the hook remains connected with its port name, so the message can show it and Close
  // can be tried again.
  if (FPrtPortClose(FHandle) != 0)
    throw EZeltException("Erro ao Fechar a porta " + fpPort + " da impressora " + fpPrinterName);
  TZeltPosPrinterHook::Close();
}

void TElginUSBPrinter::WriteData(std::string_view aData) {
  CheckConnected();
  unsigned lidos = 0;
  // The library reports no useful status for a direct write.
  (void)FPrtDirectIO(FHandle, reinterpret_cast<const unsigned char*>(aData.data()), static_cast<unsigned>(aData.size()),
                     nullptr, 0, &lidos);
}

std::string TElginUSBPrinter::ReadData(int, int) {
  CheckConnected();
  unsigned char buf[1024];
  unsigned lidos = 0;
  (void)FPrtDirectIO(FHandle, nullptr, 0, buf, sizeof buf, &lidos);
  // Both arguments are ignored and one call returns at most 1024 bytes. The reported count is
  // capped at the buffer size so the string cannot read past it.
  return std::string(reinterpret_cast<const char*>(buf), std::min<std::size_t>(lidos, sizeof buf));
}

// Epson.

TEpsonUSBPrinter::TEpsonUSBPrinter() {
  fpPrinterName = "EPSON";
  fpLibName = "InterfaceEpsonNF.dll";
}

TEpsonUSBPrinter::~TEpsonUSBPrinter() {
  try {
    Shutdown();
  } catch (...) {
    // A port that will not close at the end is left to the library.
  }
}

bool TEpsonUSBPrinter::CanInitilize() { return !ArquivoDaBiblioteca("InterfaceEpsonNF.dll").empty(); }

TZeltPosPrinterHookClass TEpsonUSBPrinter::Classe() {
  return {[] { return std::string("EPSON"); }, &TEpsonUSBPrinter::CanInitilize,
          []() -> std::unique_ptr<TZeltPosPrinterHook> { return std::make_unique<TEpsonUSBPrinter>(); }};
}

void TEpsonUSBPrinter::LoadLibFunctions() {
  if (Initialized()) return;
  LoadLibFunction("IniciaPorta", FIniciaPorta);
  LoadLibFunction("FechaPorta", FFechaPorta);
  LoadLibFunction("ComandoTX", FComandoTX);
  LoadLibFunction("Le_Status", FLe_Status);
  LoadLibFunction("Le_Status_Slip", FLe_Status_Slip);
  LoadLibFunction("Le_Status_Gaveta", FLe_Status_Gaveta);
  LoadLibFunction("LeModelo", FLeModelo);
  LoadLibFunction("LeNumeroSerie", FLeNumeroSerie);
  LoadLibFunction("LeMICR", FLeMICR);
}

void TEpsonUSBPrinter::UnloadLib() {
  TZeltPosPrinterHook::UnloadLib();
  FIniciaPorta = nullptr;
  FFechaPorta = nullptr;
  FComandoTX = nullptr;
  FLe_Status = nullptr;
  FLe_Status_Slip = nullptr;
  FLe_Status_Gaveta = nullptr;
  FLeModelo = nullptr;
  FLeNumeroSerie = nullptr;
  FLeMICR = nullptr;
}

void TEpsonUSBPrinter::Init() {
  if (Initialized()) return;
  TZeltPosPrinterHook::Init();
  // Answers and the model name belong to one session; clearing them makes the next use ask the
  // library again.
  FStatusPendente = 0;
  FInfoPendente = ' ';
  FModelo.clear();
}

void TEpsonUSBPrinter::Open(std::string_view aPort) {
  if (Connected()) return;
  try {
    TZeltPosPrinterHook::Open(aPort);
    // This library reports success as 1, unlike the Elgin one, where 0 means success.
    if (FIniciaPorta(fpPort.c_str()) != 1)
      throw EZeltException("Erro ao Abrir porta " + fpPort + " da impressora " + fpPrinterName);
  } catch (...) {
    fpConnected = false;
    fpPort.clear();
    throw;
  }
}

void TEpsonUSBPrinter::Close() {
  if (!Connected()) return;
  if (FFechaPorta() != 1)
    throw EZeltException("Erro ao Fechar a porta " + fpPort + " da impressora " + fpPrinterName);
  TZeltPosPrinterHook::Close();
}

void TEpsonUSBPrinter::WriteData(std::string_view aData) {
  CheckConnected();
  // Past the end b gives -1, which matches no byte, so short or empty data is not taken for a
  // query.
  const auto b = [&](std::size_t i) { return i < aData.size() ? static_cast<unsigned char>(aData[i]) : -1; };
  // DLE EOT n is remembered, not sent, and the next ReadData answers it. Write a query by itself:
  // bytes after it in the same call are not sent. Without n the value is 0, meaning nothing
  // pending.
  if (b(0) == 16 && b(1) == 4) {
    FStatusPendente = aData.size() > 2 ? static_cast<unsigned char>(aData[2]) : 0;
  } else if (b(0) == 29 && b(1) == 73) {
    FInfoPendente = aData.size() > 2 ? aData[2] : ' ';
  } else if (b(0) == 28 && b(1) == 98) {
    FInfoPendente = 'b';
  } else if (FComandoTX(aData.data(), static_cast<int>(aData.size())) != 1) {
    throw EZeltException("Erro ao Enviar Dados para porta " + fpPort + " da impressora " + fpPrinterName);
  }
}

std::string TEpsonUSBPrinter::Modelo() {
  if (FModelo.empty()) {
    char buf[33] = {};
    // The text comes back in a 32-byte field, blank-filled beforehand so that trimming removes the
    // unused end; byte 33 stays zero. A failed read leaves FModelo empty, so the next call asks
    // again.
    std::fill(buf, buf + 32, ' ');
    if (FLeModelo(buf) == 1) FModelo = Trim(std::string_view(buf, 32));
  }
  return FModelo;
}

std::string TEpsonUSBPrinter::ReadData(int, int) {
  CheckConnected();
  // A pending status is answered before a pending information query, and each read answers one of
  // them.
  if (FStatusPendente != 0) {
    unsigned s = 0;
    // Builds the one-byte reply a command set expects after DLE EOT n: bit(2) adds 4, bit(5) adds
    // 32.
    const auto bit = [&s](int n) { s |= 1u << n; };
    switch (FStatusPendente) {
      case 1:
        if (FLe_Status_Gaveta() == 2) bit(2);
        break;
      case 2: {
        // The bit depends on the query as well as the library's result: 32 sets bit 5 here but bit
        // 6 under query 4.
        const int r = FLe_Status();
        if (r == 0) bit(6);
        if (r == 9) bit(2);
        if (r == 32) bit(5);
        break;
      }
      case 4: {
        const int r = FLe_Status();
        if (r == 5) bit(2);
        if (r == 32) bit(6);
        break;
      }
      case 5: {
        char buf[5] = "    ";
        (void)FLe_Status_Slip(buf);  // the flags are in the buffer
        // Starts with bits 1 and 2 set. The first flag sets its bit when '1', the next two when
        // not '1': "111" gives 6 + 8 = 14, and an untouched blank buffer gives 6 + 32 + 64 = 102.
        s = 6;
        if (buf[0] == '1') bit(3);
        if (buf[1] != '1') bit(5);
        if (buf[2] != '1') bit(6);
        break;
      }
      // Other query numbers still get one byte, with value 0.
      default: break;
    }
    FStatusPendente = 0;
    return std::string(1, static_cast<char>(s));
  }
  if (FInfoPendente != ' ') {
    const char info = FInfoPendente;
    // Cleared before the library is asked, so a query is answered once even if its read fails.
    FInfoPendente = ' ';
    switch (info) {
      // A model name containing "H6000" answers 10; another name, or one that could not be read,
      // answers 2.
      case '2': return std::string(1, static_cast<char>(Modelo().find("H6000") != std::string::npos ? 10 : 2));
      case 'A': return "A";
      case 'B': return "_EPSON";
      case 'C': return Modelo();
      case 'D': {
        char buf[33] = {};
        std::fill(buf, buf + 32, ' ');
        return FLeNumeroSerie(buf) == 1 ? Trim(std::string_view(buf, 32)) : std::string();
      }
      default: return {};
    }
  }
  // With nothing pending the result is empty at once; the byte count and timeout play no part.
  return {};
}

}  // namespace zelt
