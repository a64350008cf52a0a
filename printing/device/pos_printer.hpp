// printing/device/pos_printer.hpp
// TZeltPosPrinter: the receipt printer as the rest of the system sees it. It owns a device
// (the port), the command set of the chosen model, the tag processor with the tag table and
// a line buffer. Callers write tagged text, as lines of Buffer or as one string, and call
// Imprimir: the text is converted to the printer's code page, then the tags become command
// bytes (so command bytes are never converted), the initialisation goes in front of the
// first send after the port opened, and the result is sent once per copy.
//   TZeltPosPrinter p;
//   p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
//   p.SetPorta("TCP:192.168.0.50:9100");
//   p.Ativar();
//   p.Buffer().Add("</zera><ce><e>LOJA " + EscaparTextoTags(nomeLoja) + "</e></ce>");
//   p.Buffer().Add("<qrcode>" + url + "</qrcode></corte>");
//   p.Imprimir("", false, true, true, 1);
// Text from documents goes through EscaparTextoTags before it joins the tagged text.
// Failures are EPosPrinterException with the system's messages, or the device's own.
// Buffer is emptied by every Imprimir, also when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/datetime.hpp"
#include "printing/device/pos_cheques.hpp"
#include "printing/device/pos_printer_class.hpp"
#include "printing/device/pos_printer_hook.hpp"
#include "printing/device/pos_tipos.hpp"
#include "printing/device/tag_processor.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {

// The common receipt heads print 203 dots an inch: 8 a millimetre.
inline constexpr double kPontosPorMmPadrao = 8.0;
// ESC/POS font A is 12 dots wide, at 180 dpi as at 203 dpi.
inline constexpr int kPontosPorColunaFonteA = 12;

// The print buffer: lines of tagged text (a line may itself hold CR LF). Every change calls
// the owner back, which prints when LinhasBuffer is exceeded.
class TZeltPosBuffer {
 public:
  explicit TZeltPosBuffer(std::function<void()> aoMudar) : FAoMudar(std::move(aoMudar)) {}
  void Add(std::string_view linha) {
    FLinhas.emplace_back(linha);
    FAoMudar();
  }
  void Insert(std::size_t i, std::string_view linha) {
    FLinhas.insert(FLinhas.begin() + static_cast<std::ptrdiff_t>(i), std::string(linha));
    FAoMudar();
  }
  void Clear() {
    const bool tinha = !FLinhas.empty();
    FLinhas.clear();
    if (tinha) FAoMudar();
  }
  int Count() const { return static_cast<int>(FLinhas.size()); }
  const std::string& operator[](int i) const { return FLinhas.at(static_cast<std::size_t>(i)); }
  const std::vector<std::string>& Linhas() const { return FLinhas; }

 private:
  std::vector<std::string> FLinhas;
  std::function<void()> FAoMudar;
};

class TZeltPosPrinter {
 public:
  // (line; handled): a handler that sets handled takes the line (log) or the bytes (send).
  using TZeltGravarLog = std::function<void(const std::string& aLogLine, bool& tratado)>;

  TZeltPosPrinter();
  ~TZeltPosPrinter();
  TZeltPosPrinter(const TZeltPosPrinter&) = delete;
  TZeltPosPrinter& operator=(const TZeltPosPrinter&) = delete;

  // Time stamps and waits (cut and drawer 500 ms, 10 ms after a query); tests pass fixed ones.
  void SetRelogio(const TRelogio& relogio);
  void SetDormidor(TZeltDormidor& dormidor);

  // Life cycle and model.
  void Ativar();
  void Desativar();
  bool Ativo() const { return FAtivo; }
  void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
  TZeltPosPrinterModelo Modelo() const { return FModelo; }
  // Deactivates first. ppExterno needs ModeloExterno ("Nenhum Modelo Externo atribuído").
  void SetModelo(TZeltPosPrinterModelo valor);
  // A caller-owned command set used as ppExterno; nullptr goes back to ppTexto.
  void SetModeloExterno(TZeltPosPrinterClass* modelo);
  TZeltPosPrinterClass& PosPrinter() { return *FPosPrinterClass; }
  TZeltDevice& Device() { return *FDevice; }
  // The vendor-library hook of a "DLL" port (chosen at Ativar), or nullptr.
  TZeltPosPrinterHook* Hook() const { return FHook.get(); }
  TZeltTagProcessor& TagProcessor() { return FTagProcessor; }
  const std::vector<std::string>& TagsNaoSuportadas() const { return FPosPrinterClass->TagsNaoSuportadas; }

  // Settings.
  std::string Porta() const { return FDevice->Porta(); }
  void SetPorta(std::string_view p) { FDevice->SetPorta(p); }
  TZeltPosPaginaCodigo PaginaDeCodigo() const { return FPaginaDeCodigo; }
  void SetPaginaDeCodigo(TZeltPosPaginaCodigo v) { FPaginaDeCodigo = v; }
  int ColunasFonteNormal() const { return FColunasFonteNormal; }
  void SetColunasFonteNormal(int v) { FColunasFonteNormal = v; }
  // Dots a millimetre of the print head (kPontosPorMmPadrao: 203 dpi); the commands count
  // dots, the NFC-e minimum of the QR code is in millimetres. Values of 0 or less are ignored.
  double PontosPorMm() const { return FPontosPorMm; }
  void SetPontosPorMm(double v) {
    if (v > 0) FPontosPorMm = v;
  }
  // The printable width in dots: the normal font's columns of kPontosPorColunaFonteA dots
  // (48 columns: 576 dots, 72 mm of an 80 mm roll at 203 dpi; 32 columns: 48 mm of a 58 mm roll).
  int LarguraImpressaoPontos() const { return FColunasFonteNormal * kPontosPorColunaFonteA; }
  std::uint8_t EspacoEntreLinhas() const { return FEspacoEntreLinhas; }
  void SetEspacoEntreLinhas(std::uint8_t v) { FEspacoEntreLinhas = v; }
  TZeltECFConfigBarras& ConfigBarras() { return FConfigBarras; }
  TZeltConfigQRCode& ConfigQRCode() { return FConfigQRCode; }
  TZeltConfigLogo& ConfigLogo() { return FConfigLogo; }
  TZeltConfigGaveta& ConfigGaveta() { return FConfigGaveta; }
  TZeltConfigModoPagina& ConfigModoPagina() { return FConfigModoPagina; }
  int LinhasEntreCupons = 21;
  bool CortaPapel = true;
  TZeltPosTipoCorte TipoCorte = TZeltPosTipoCorte::ctTotal;
  bool TraduzirTags() const { return FTagProcessor.TraduzirTags; }
  void SetTraduzirTags(bool v) { FTagProcessor.TraduzirTags = v; }
  bool IgnorarTags() const { return FTagProcessor.IgnorarTags; }
  void SetIgnorarTags(bool v) { FTagProcessor.IgnorarTags = v; }
  int LinhasBuffer = 0;
  bool ControlePorta = false;
  bool VerificarImpressora = false;
  std::string ArqLOG;
  TZeltGravarLog OnGravarLog;
  TZeltGravarLog OnEnviarStringDevice;
  // Called while a cheque is awaited (with the operation, then agcSleep every 50 ms of each
  // half-second pause) and when the wait ends (agcConcluido or agcCancelado); setting
  // cancelarEspera ends the wait and ejects the cheque.
  using TZeltPosOnAguardarCheque =
      std::function<void(const TZeltPosPrinterStatus& aStatus, TZeltPosOperacaoCheque operacao, bool& cancelarEspera)>;
  TZeltPosOnAguardarCheque OnAguardarCheque;

  // State.
  TZeltPosBuffer& Buffer() { return FBuffer; }
  TZeltPosFonte FonteStatus() const { return FFonteStatus; }
  TZeltPosTipoAlinhamento Alinhamento() const { return FAlinhamento; }
  bool Inicializada() const { return FInicializada; }
  bool ModoPagina() const { return FModoPagina; }

  // Printing.
  void Imprimir(std::string_view aString = {}, bool pulaLinha = false, bool decodificarTags = true,
                bool codificarPagina = true, int copias = 1);
  void ImprimirLinha(std::string_view aString) { Imprimir(aString, true, true, true, 1); }
  void ImprimirCmd(std::string_view aString);
  void Zerar();
  void Inicializar();
  void Reset();
  void PularLinhas(int numLinhas = 0);
  void CortarPapel(bool parcial = false);
  void AbrirGaveta(int numGaveta = 1);
  void ImprimirTags();
  void RetornarTags(std::vector<std::string>& lista, bool incluiAjuda = true) const {
    FTagProcessor.RetornarTags(lista, incluiAjuda);
  }
  // Tag text of a page-mode region (nothing is sent).
  std::string ConfigurarRegiaoModoPagina(int aEsquerda, int aTopo, int aAltura, int aLargura,
                                         TZeltPosDirecao aDirecao) const;
  // The command set's hooks around the tag processor.
  std::string DecodificarTags(std::string_view aString);
  // The text composed (texto_composto.hpp), in the printer's code page (pcNone: accents removed,
  // other bytes to blanks).
  std::string CodificarPaginaDeCodigo(std::string_view aString) const;

  // Images and logos.
  void ImprimirImagemStream(std::string_view bmp);
  void ImprimirImagemArquivo(std::string_view arquivo);
  void ImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight);
  // An existing file that is a BMP (or another picture this build reads: PNG, JPEG).
  bool ValidaLogoBmp(std::string_view aPathLogo) const;
  void ImprimirLogo(int aKC1 = -1, int aKC2 = -1, int aFatorX = -1, int aFatorY = -1);
  void GravarLogoStream(std::string_view bmp, int aKC1 = -1, int aKC2 = -1);
  void GravarLogoArquivo(std::string_view arquivo, int aKC1 = -1, int aKC2 = -1);
  void ApagarLogo(int aKC1 = -1, int aKC2 = -1);

  // Reading from the printer.
  bool PodeLerDaPorta() const;
  std::string TxRx(std::string_view aCmd, std::uint8_t bytesToRead = 1, int aTimeOut = 0, bool waitForTerminator = false);
  TZeltPosPrinterStatus LerStatusImpressora(int tentativas = 1);
  std::string LerInfoImpressora();
  int TemGuilhotina();
  int TemCheque();
  int TemAutenticacao();
  int TemMICR();

  // Cheques, on printers with a cheque station (TemCheque 1): the fields at the bank's
  // positions (Cheques(): the position table), in page mode. "Sem Impressora de Cheques" when
  // the printer has none (TemCheque 0); "Erro ao ler coordenadas do Banco: %d" when the table
  // has neither the bank nor a default one. With lerCMC7 (and a reader, TemMICR 1) the
  // cheque's own bank, read from its CMC7 line, wins over codBanco.
  void ImprimirCheque(int codBanco, double aValor, TDateTime aDataEmissao, std::string_view aFavorecido,
                      std::string_view aCidade, std::string_view aComplemento, bool lerCMC7 = false,
                      int segundosEspera = 5);
  void ImprimirTextoCheque(int x, int y, std::string_view aString, bool aguardaCheque = false, int segundosEspera = 5);
  void EjetarCheque();
  // Reads the CMC7 line into the printer ("Sem leitor MICR" without a reader); LeituraCheque
  // gives it.
  void LerCMC7(bool aguardaCheque = true, int segundosEspera = 5);
  std::string LeituraCheque();
  TZeltPosCheques& Cheques() { return FCheques; }

  // Layout queries.
  int Colunas() const;
  int ColunasFonteExpandida() const;
  int ColunasFonteCondensada() const;
  int CalcularAlturaTexto(int aLinhas) const;
  int CalcularAlturaQRCodeAlfaNumM(std::string_view qrCodeData) const;
  // The module width in dots the QR command sends for the data: ConfigQRCode's when someone
  // chose one; otherwise the width that makes the symbol at least 25 mm wide and still fits
  // where it prints (the page-mode region while page mode is on, else LarguraImpressaoPontos),
  // for the versions the printer may pick at ConfigQRCode's error level (tamanho_qrcode.hpp).
  int LarguraModuloQRCode(std::string_view qrCodeData) const;
  int CalcularLinhasAltura(int aAltura) const;

  void GravarLog(std::string_view aString, bool traduz = false, bool adicionaTempo = true);

  // Removal notices for the components that borrow this printer (a DANFE): each asks, under
  // a key of its own, to be told when the printer goes, and withdraws the request when it
  // lets go of the printer or goes first. The notices run in the destructor.
  void PedirAvisoDeRemocao(const void* chave, std::function<void()> aviso);
  void CancelarAvisoDeRemocao(const void* chave);

 private:
  void CriarModelo(TZeltPosPrinterModelo m);
  // For a "DLL" port: the hook of the port's brand (or of the first registered library that
  // is present), its model, and the device's four hook events bound to it; any other port
  // frees the hook.
  void EscolherHook();
  void LiberarHook();
  void EnviarStringDevice(std::string aString);
  void AtivarPorta();
  void DesativarPorta();
  void AoMudarBuffer();
  void LerCapacidades();
  // Waits for the cheque (stAguardandoSlip until stTOF); false when cancelled or when the
  // printer cannot say (no cheque station, a port that does not answer, no cheque asked for).
  bool AguardarCheque(TZeltPosOperacaoCheque operacao);
  std::string ComandoModoPaginaCheque();
  std::string ComandoTextoCheque(std::string_view texto, TZeltPonto ponto, TZeltPonto dimensao);
  void VerificarLeituraPorta();
  void AjustarKeyCodes(int aKC1, int aKC2);
  void DoTraduzirTag(std::string_view aTag, std::string& r);
  void DoTraduzirTagBloco(std::string_view aTag, std::string_view conteudo, std::string& r);
  std::string TraduzirTagInterna(std::string_view tag);
  void AtualizarEstadoFonte(std::string_view tag);
  std::string ComandoImagemDoBloco(std::string_view conteudo);
  std::string ComandoPosicaoDoBloco(std::string_view conteudo);

  const TRelogio* FRelogio;
  TZeltDormidor* FDormidor;
  std::unique_ptr<TZeltDevice> FDevice;
  std::unique_ptr<TZeltPosPrinterHook> FHook;
  std::unique_ptr<TZeltPosPrinterClass> FPosPrinterProprio;
  TZeltPosPrinterClass* FPosPrinterClass = nullptr;
  TZeltPosPrinterClass* FModeloExterno = nullptr;
  TZeltTagProcessor FTagProcessor;
  TZeltPosBuffer FBuffer;
  TZeltPosPrinterModelo FModelo = TZeltPosPrinterModelo::ppTexto;
  TZeltPosPaginaCodigo FPaginaDeCodigo = TZeltPosPaginaCodigo::pc850;
  int FColunasFonteNormal = 48;
  double FPontosPorMm = kPontosPorMmPadrao;
  std::uint8_t FEspacoEntreLinhas = 0;
  TZeltECFConfigBarras FConfigBarras;
  TZeltConfigQRCode FConfigQRCode;
  TZeltConfigLogo FConfigLogo;
  TZeltConfigGaveta FConfigGaveta;
  TZeltConfigModoPagina FConfigModoPagina;
  bool FAtivo = false;
  bool FInicializada = false;
  bool FModoPagina = false;
  bool FImprimindoBuffer = false;
  TZeltPosFonte FFonteStatus{TZeltPosTipoFonte::ftNormal};
  TZeltPosTipoAlinhamento FAlinhamento = TZeltPosTipoAlinhamento::alEsquerda;
  int FTemGuilhotina = -2, FTemCheque = -2, FTemAutenticacao = -2, FTemMICR = -2;
  std::vector<std::pair<const void*, std::function<void()>>> FAvisosDeRemocao;
  TZeltPosCheques FCheques;
  bool FCancelarEsperaCheque = false;
};

// AjustarCodBarras: barcode content cleaned for its symbology, then cut to 255 bytes.
std::string AjustarCodBarras(std::string_view aBarCode, std::string_view aBarCodeTag);

}  // namespace zelt
