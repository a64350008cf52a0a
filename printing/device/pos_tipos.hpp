// printing/device/pos_tipos.hpp
// The receipt printer's enumerations (their order is fixed: the USB id table and the vendor
// hooks name models by ordinal), its settings objects and its exception.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/exceptions.hpp"

namespace zelt {

enum class TZeltPosPrinterModelo : std::uint8_t {
  ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscVox, ppEscDiebold, ppEscEpsonP2,
  ppCustomPos, ppEscPosStar, ppEscZJiang, ppEscGPrinter, ppEscDatecs, ppEscSunmi, ppExterno
};
std::string NomeModelo(TZeltPosPrinterModelo m);  // "ppEscPosEpson"

enum class TZeltPosPaginaCodigo : std::uint8_t { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

enum class TZeltPosTipoFonte : std::uint8_t {
  ftNormal, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB, ftAlturaDupla
};

// A set of TZeltPosTipoFonte (one bit per member).
class TZeltPosFonte {
 public:
  constexpr TZeltPosFonte() = default;
  constexpr TZeltPosFonte(std::initializer_list<TZeltPosTipoFonte> l) {
    for (auto t : l) Incluir(t);
  }
  constexpr bool Contem(TZeltPosTipoFonte t) const { return (FBits & Bit(t)) != 0; }
  constexpr void Incluir(TZeltPosTipoFonte t) { FBits |= Bit(t); }
  constexpr void Excluir(TZeltPosTipoFonte t) { FBits &= static_cast<std::uint16_t>(~Bit(t)); }
  friend constexpr bool operator==(TZeltPosFonte, TZeltPosFonte) = default;

 private:
  static constexpr std::uint16_t Bit(TZeltPosTipoFonte t) { return static_cast<std::uint16_t>(1u << static_cast<int>(t)); }
  std::uint16_t FBits = 0;
};

enum class TZeltPosTipoAlinhamento : std::uint8_t { alEsquerda, alCentro, alDireita };
enum class TZeltPosDirecao : std::uint8_t {
  dirEsquerdaParaDireita, dirTopoParaBaixo, dirDireitaParaEsquerda, dirBaixoParaTopo
};

enum class TZeltPosTipoStatus : std::uint8_t {
  stErro, stApenasEscrita, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine,
  stTampaAberta, stErroLeitura, stSlip, stMICR, stAguardandoSlip, stTOF, stBOF
};
std::string NomeTipoStatus(TZeltPosTipoStatus s);

// A set of TZeltPosTipoStatus.
class TZeltPosPrinterStatus {
 public:
  constexpr TZeltPosPrinterStatus() = default;
  constexpr TZeltPosPrinterStatus(std::initializer_list<TZeltPosTipoStatus> l) {
    for (auto t : l) Incluir(t);
  }
  constexpr bool Contem(TZeltPosTipoStatus t) const { return (FBits & Bit(t)) != 0; }
  constexpr void Incluir(TZeltPosTipoStatus t) { FBits |= Bit(t); }
  constexpr void Excluir(TZeltPosTipoStatus t) { FBits &= static_cast<std::uint16_t>(~Bit(t)); }
  constexpr bool Vazio() const { return FBits == 0; }
  friend constexpr bool operator==(TZeltPosPrinterStatus, TZeltPosPrinterStatus) = default;

 private:
  static constexpr std::uint16_t Bit(TZeltPosTipoStatus t) { return static_cast<std::uint16_t>(1u << static_cast<int>(t)); }
  std::uint16_t FBits = 0;
};

enum class TZeltPosTipoCorte : std::uint8_t { ctTotal, ctParcial };

// What a wait for a cheque tells its handler: the operation waiting, a pause in the wait,
// and how the wait ended.
enum class TZeltPosOperacaoCheque : std::uint8_t { agcCancelado, agcConcluido, agcSleep, agcImpressao, agcLerCMC7 };

// QR settings; the setters keep each value in its range. The module width starts automatic
// (LarguraModulo 0): the printer then sizes each symbol to the NFC-e minimum of 25 mm within the
// paper (TZeltPosPrinter::LarguraModuloQRCode), since a fixed 4 dots left the receipt's QR at
// 22.5 mm. A width set here, or by a "<qrcode_largura>" tag, is someone's choice and is kept.
class TZeltConfigQRCode {
 public:
  static constexpr int kLarguraModuloAutomatica = 0;
  int Tipo() const { return FTipo; }
  void SetTipo(int v) { FTipo = v < 1 ? 1 : v > 2 ? 2 : v; }
  int LarguraModulo() const { return FLarguraModulo; }
  bool LarguraModuloAutomatica() const { return FLarguraModulo == kLarguraModuloAutomatica; }
  void SetLarguraModulo(int v) { FLarguraModulo = v < 1 ? 1 : v > 16 ? 16 : v; }
  void SetLarguraModuloAutomatica() { FLarguraModulo = kLarguraModuloAutomatica; }
  int ErrorLevel() const { return FErrorLevel; }
  void SetErrorLevel(int v) { FErrorLevel = v < 0 ? 0 : v > 3 ? 3 : v; }

 private:
  int FTipo = 2;
  int FLarguraModulo = kLarguraModuloAutomatica;
  int FErrorLevel = 0;
};

struct TZeltConfigLogo {
  std::uint8_t KeyCode1 = 32;
  std::uint8_t KeyCode2 = 32;
  std::uint8_t FatorX = 1;
  std::uint8_t FatorY = 1;
  bool IgnorarLogo = false;
};

struct TZeltConfigGaveta {
  std::uint8_t TempoON = 50;
  std::uint8_t TempoOFF = 200;
  bool SinalInvertido = false;
};

struct TZeltConfigModoPagina {
  int Largura = 0;
  int Altura = 0;
  int Esquerda = 0;
  int Topo = 0;
  TZeltPosDirecao Direcao = TZeltPosDirecao::dirEsquerdaParaDireita;
  std::uint8_t EspacoEntreLinhas = 0;
};

// Every failure of the printer component and its command sets.
class EPosPrinterException : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

}  // namespace zelt
