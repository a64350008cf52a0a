// printing/device/pos_printer_hook.hpp
// Printers reached only through their maker's library. A hook (TZeltPosPrinterHook) loads a
// vendor library from the folder of vendor libraries, opens the printer's port through it and
// writes and reads bytes through it; the printer component binds the device's "DLL" port to
// the hook it picks from the process-wide registry of hook classes.
//   RegistrarHooksPadrao();                      // ELGIN (HprtPrinter), then EPSON (InterfaceEpsonNF)
//   auto h = HookClasses()[1].Criar();           // TEpsonUSBPrinter
//   h->Init();  h->Open("DLL");  h->WriteData("\x1B@");  h->Close();  h->Shutdown();
// A vendor library keeps its Windows name in the system ("HprtPrinter.dll"); the file loaded
// is "libHprtPrinter.so" or "HprtPrinter.so" in the folder of vendor libraries (the program's
// folder unless set otherwise). Texts for "W" entry points go as UTF-16 (char16_t).
// The Epson hook answers the status (DLE EOT n) and information (GS I n, FS b) queries of the
// command sets from the library's status functions instead of sending them.
// Failures: EZeltPosPrinterHook "%s não foi inicializada", "Não conectado a impressora %s",
// "Erro ao carregar a função: %s na Biblioteca: %s", "Erro ao criar instância do Objeto da
// impressora ELGIN: %d"; EZeltException "Erro ao Abrir porta %s da impressora %s", "Erro ao
// Fechar a porta %s da impressora %s", "Erro ao Enviar Dados para porta %s da impressora %s".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"

namespace zelt {

class EZeltPosPrinterHook : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// The folder vendor libraries are loaded from (ended with "/"): the program's folder unless set.
std::string PastaBibliotecasFabricante();
void SetPastaBibliotecasFabricante(std::string_view pasta);
// The file a library name stands for in that folder; empty when none of its forms exists.
std::string ArquivoDaBiblioteca(std::string_view libName);

class TZeltPosPrinterHook {
 public:
  TZeltPosPrinterHook() = default;
  // Concrete hooks call Shutdown in their destructors (where their own overrides still run).
  virtual ~TZeltPosPrinterHook();
  TZeltPosPrinterHook(const TZeltPosPrinterHook&) = delete;
  TZeltPosPrinterHook& operator=(const TZeltPosPrinterHook&) = delete;

  const std::string& PrinterName() const { return fpPrinterName; }
  const std::string& LibName() const { return fpLibName; }
  int PosPrinterModel() const { return fpPosPrinterModel; }
  const std::string& Port() const { return fpPort; }

  virtual bool Initialized() const { return fpInitialized; }
  virtual bool Connected() const { return fpConnected; }
  virtual void CheckInitialized();
  virtual void CheckConnected();
  virtual void LoadLibFunctions() {}
  virtual void UnloadLib();
  virtual void Init();
  virtual void Shutdown();
  virtual void Open(std::string_view aPort);
  virtual void Close();
  virtual void WriteData(std::string_view aData);
  virtual std::string ReadData(int numBytes, int aTimeOut);
  virtual std::string Brand() const { return "NONE"; }

 protected:
  // Loads LibName once (one handle held) and looks the entry up; on failure the entry is
  // cleared and "Erro ao carregar a função: %s na Biblioteca: %s" raised.
  template <class F>
  void LoadLibFunction(const char* nome, F*& entrada) {
    entrada = reinterpret_cast<F*>(ProcurarFuncao(nome));
  }
  void* ProcurarFuncao(const char* nome);
  // The class name its messages carry.
  virtual std::string NomeClasse() const { return "TZeltPosPrinterHook"; }

  std::string fpPrinterName = "NONE";
  std::string fpLibName;
  int fpPosPrinterModel = 1;
  std::string fpPort;
  bool fpInitialized = false;
  bool fpConnected = false;

 private:
  void* FBiblioteca = nullptr;
};

// A hook class as the registry holds it.
struct TZeltPosPrinterHookClass {
  std::string (*Brand)();
  bool (*CanInitilize)();
  std::unique_ptr<TZeltPosPrinterHook> (*Criar)();
};
// Appends the class unless it is already there.
void RegisterHookClass(const TZeltPosPrinterHookClass& classe);
const std::vector<TZeltPosPrinterHookClass>& HookClasses();
// The system's hooks, in their order (ELGIN first, EPSON second); once per process.
void RegistrarHooksPadrao();

class TElginUSBPrinter final : public TZeltPosPrinterHook {
 public:
  TElginUSBPrinter();
  ~TElginUSBPrinter() override;
  bool Initialized() const override { return FHandle != nullptr; }
  void LoadLibFunctions() override;
  void UnloadLib() override;
  void Init() override;
  void Shutdown() override;
  void Open(std::string_view aPort) override;
  void Close() override;
  void WriteData(std::string_view aData) override;
  std::string ReadData(int numBytes, int aTimeOut) override;
  std::string Brand() const override { return "ELGIN"; }
  static bool CanInitilize();
  static TZeltPosPrinterHookClass Classe();

 protected:
  std::string NomeClasse() const override { return "TElginUSBPrinter"; }

 private:
  using TCriar = int(void**, const char16_t*);
  using TAbrir = int(void*, const char16_t*);
  using TFechar = int(void*);
  using TDirectIO = int(void*, const unsigned char*, unsigned, unsigned char*, unsigned, unsigned*);
  TCriar* FPrtPrinterCreatorW = nullptr;
  TAbrir* FPrtPortOpenW = nullptr;
  TFechar* FPrtPortClose = nullptr;
  TDirectIO* FPrtDirectIO = nullptr;
  void* FHandle = nullptr;
};

class TEpsonUSBPrinter final : public TZeltPosPrinterHook {
 public:
  TEpsonUSBPrinter();
  ~TEpsonUSBPrinter() override;
  void LoadLibFunctions() override;
  void UnloadLib() override;
  void Init() override;
  void Open(std::string_view aPort) override;
  void Close() override;
  void WriteData(std::string_view aData) override;
  std::string ReadData(int numBytes, int aTimeOut) override;
  std::string Brand() const override { return "EPSON"; }
  static bool CanInitilize();
  static TZeltPosPrinterHookClass Classe();

 protected:
  std::string NomeClasse() const override { return "TEpsonUSBPrinter"; }

 private:
  std::string Modelo();
  using TTexto = int(const char*);
  using TSemArgs = int();
  using TEnviar = int(const char*, int);
  using TBuffer = int(char*);
  TTexto* FIniciaPorta = nullptr;
  TSemArgs* FFechaPorta = nullptr;
  TEnviar* FComandoTX = nullptr;
  TSemArgs* FLe_Status = nullptr;
  TBuffer* FLe_Status_Slip = nullptr;
  TSemArgs* FLe_Status_Gaveta = nullptr;
  TBuffer* FLeModelo = nullptr;
  TBuffer* FLeNumeroSerie = nullptr;
  TBuffer* FLeMICR = nullptr;
  unsigned char FStatusPendente = 0;
  char FInfoPendente = ' ';
  std::string FModelo;
};

}  // namespace zelt
