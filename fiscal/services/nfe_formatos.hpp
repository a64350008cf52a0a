// fiscal/services/nfe_formatos.hpp
// The document INI codecs and the NF-e TXT reader as the document list and the program use
// them. The formats library (fiscal/formats) derives TNFeIniReader, TNFeIniWriter and TNFeRTXT
// from the three classes below and hands their factories to the component's document list
// (TNotasFiscais::Formatos); a program that links no codec still works with XML, and asking it
// for INI or TXT work fails with "<codec> não disponível neste programa" (EZeltNFeException,
// zelt_nfe.hpp).
// Each codec is bound to one document, which it borrows: the document list owns both.
//   notas.Formatos().IniReader = [](TNFe& nfe) { return std::make_unique<TNFeIniReader>(nfe); };
//   notas.LoadFromIni(textoIni);
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"

namespace zelt {

// Reads the document INI text into the bound document.
class TNFeIniReaderClass {
 public:
  explicit TNFeIniReaderClass(TNFe& nfe) : FNFe(nfe) {}
  virtual ~TNFeIniReaderClass() = default;
  TNFeIniReaderClass(const TNFeIniReaderClass&) = delete;
  TNFeIniReaderClass& operator=(const TNFeIniReaderClass&) = delete;

  // What the text leaves out: the layout version, the environment (1 production,
  // 2 homologation) and the emission form (its code, 1 to 9).
  TpcnVersaoDF VersaoDF = TpcnVersaoDF::ve400;
  int Ambiente = 0;
  int tpEmis = 0;

  // Fills the document from the text; raises on text it cannot read.
  virtual bool LerIni(const std::string& textoIni) = 0;

  TNFe& NFe() const { return FNFe; }

 protected:
  TNFe& FNFe;  // borrowed
};

// Writes the bound document as document INI text.
class TNFeIniWriterClass {
 public:
  explicit TNFeIniWriterClass(TNFe& nfe) : FNFe(nfe) {}
  virtual ~TNFeIniWriterClass() = default;
  TNFeIniWriterClass(const TNFeIniWriterClass&) = delete;
  TNFeIniWriterClass& operator=(const TNFeIniWriterClass&) = delete;

  virtual std::string GravarIni() = 0;

  TNFe& NFe() const { return FNFe; }

 protected:
  TNFe& FNFe;  // borrowed
};

// Reads a file of the NF-e TXT layout into the bound document.
class TNFeRTXTClass {
 public:
  explicit TNFeRTXTClass(TNFe& nfe) : FNFe(nfe) {}
  virtual ~TNFeRTXTClass() = default;
  TNFeRTXTClass(const TNFeRTXTClass&) = delete;
  TNFeRTXTClass& operator=(const TNFeRTXTClass&) = delete;

  // Loads the file's lines; false when it does not exist.
  virtual bool CarregarArquivo(const std::filesystem::path& arquivo) = 0;
  // Fills the document; false when the loaded text is empty or does not open an NF-e TXT file
  // (the caller then reads the file as XML).
  virtual bool LerTxt() = 0;

  TNFe& NFe() const { return FNFe; }

 protected:
  TNFe& FNFe;  // borrowed
};

// The codecs a program offers; an empty factory is a codec it does not link.
struct TFormatosNFe {
  std::function<std::unique_ptr<TNFeIniReaderClass>(TNFe&)> IniReader;
  std::function<std::unique_ptr<TNFeIniWriterClass>(TNFe&)> IniWriter;
  std::function<std::unique_ptr<TNFeRTXTClass>(TNFe&)> RTXT;

  // Each makes a codec bound to nfe, or raises "<codec> não disponível neste programa" when
  // the factory is empty (or makes nothing).
  std::unique_ptr<TNFeIniReaderClass> CriarIniReader(TNFe& nfe) const;
  std::unique_ptr<TNFeIniWriterClass> CriarIniWriter(TNFe& nfe) const;
  std::unique_ptr<TNFeRTXTClass> CriarRTXT(TNFe& nfe) const;
};

}  // namespace zelt
