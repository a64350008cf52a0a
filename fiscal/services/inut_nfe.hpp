// fiscal/services/inut_nfe.hpp
// The inutilização messages: TinutNFe writes the request inutNFe (the range of numbers of one
// model and series declared void) and reads a stored request or processed inutilização
// (procInutNFe) back; TRetInutNFe reads the authority's answer retInutNFe.
//   TinutNFe inut;
//   inut.cUF = 35; inut.ano = 2024; inut.CNPJ = "12345678000195"; inut.modelo = 65;
//   inut.serie = 1; inut.nNFIni = 10; inut.nNFFin = 12; inut.Versao = "4.00";
//   inut.xJust = "Numeração pulada por falha do sistema";
//   inut.GerarXML();   // <inutNFe xmlns="..." versao="4.00"><infInut Id="ID3524...">...
//   inut.ID;           // "ID35241234567800019565001000000010000000012" (43 characters)
//   inut.ano;          // 24: a four-digit year is kept as its last two digits
// Text values are escaped in the request; everything else is digits.
// Readers never raise: LerXMLFromString and TRetInutNFe::LerXml answer false for what they
// cannot read and keep what they read before.
#pragma once

#include <filesystem>
#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_signature.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

// The answer to an inutilização (or the request part of a bare inutNFe read as one).
class TRetInutNFe {
 public:
  std::string XmlRetorno;  // the text to read

  std::string versao;
  std::string Id;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;  // CNPJ, or CPF when there is no CNPJ
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  TDateTime dhRecbto;
  std::string nProt;

  // Reads XmlRetorno: a retInutNFe answer, a procInutNFe (its answer part) or a bare inutNFe
  // (its own infInut). False for an empty text or any failure while reading; true when the
  // text has no root element (nothing read).
  bool LerXml();
};

class TinutNFe {
 public:
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  int cUF = 0;
  int ano = 0;       // two or four digits (GerarXML keeps a year above 2000 as two)
  std::string CNPJ;  // of the emitter, or a CPF (see GerarXML)
  int modelo = 0;    // 55 or 65
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string ID;          // built by GerarXML or read back
  std::string Versao;      // versao attribute of inutNFe
  TRetInutNFe RetInutNFe;  // the answer part of a procInutNFe read back
  TSignature signature;    // a Signature read back, written after infInut when its URI is set
  std::string XML;         // the text last read by LerXMLFromString

  // The unsigned request, one line. ID := "ID" + cUF (2) + year (last 2) + the emitter's
  // digits + model (2) + series (3) + first and last number (9 each); in state 51 an 11-digit
  // number is a CPF, written as "000" + CPF in the Id and as the CPF element. A year above 2000
  // becomes its last two digits (kept in ano).
  std::string GerarXML();
  // The digits of ID + "-ped-inu.xml".
  std::string ObterNomeArquivo() const;

  // The file's text (lines joined with line breaks) through LerXMLFromString. A file that
  // cannot be read raises EZeltException naming it.
  bool LerXML(const std::filesystem::path& CaminhoArquivo);
  // Reads an inutNFe or a procInutNFe; false only when reading fails.
  bool LerXMLFromString(const std::string& AXML);
};

}  // namespace zelt
