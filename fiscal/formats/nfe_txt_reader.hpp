// fiscal/formats/nfe_txt_reader.hpp
// TNFeRTXT: reads a file of the NF-e TXT format into a TNFe that it borrows (the document list
// owns it). The file's second line names the format version; every further line is a record,
// an id and its values separated by "|", and the layout of that version (MontarLayoutTXT) says
// which tag each value carries.
//   TNFeRTXT txt(notas.Add().NFe());
//   txt.CarregarArquivo("/srv/nfe/35240534567890000130550010000045211739201458.txt");
//   if (!txt.LerTxt()) notas.LoadFromFile(...);   // not a TXT file: the caller tries XML
// The file may be Windows-1252 (no byte-order mark), UTF-8 or UTF-16 with its mark.
// Records of a repeated group attach to its latest entry, so order matters; the document is
// never cleared first: header values are overwritten, lists gain entries after those present.
// Any file may be offered (the import tries this reader first): CarregarArquivo judges the
// first line before it reads the rest, and keeps that line alone when it is no NF-e TXT header
// (or does not end within the file's first 64 KiB), so LerTxt answers false at once.
// Fails: LerTxt answers false for an empty file, a header that does not open an NF-e TXT file
// or an unknown version, before the document changes; a file of more than 990 items (records
// "H") raises EZeltException "Arquivo TXT com <n> itens: uma NF-e tem no máximo 990 itens",
// before the document changes too. A value that does not convert raises
// EZeltException "Erro ao ler o campo <tag>. Conteúdo inválido = <value>"; a record that needs
// a latest entry of an empty list raises EListError. Reading stops there; what was read before
// stays in the document. A UTF-16 file that does not decode raises EZeltException.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/services/nfe_formatos.hpp"

namespace zelt {

class TNFeRTXT : public TNFeRTXTClass {
 public:
  // The most items (det) one NF-e carries.
  static constexpr std::size_t kMaximoItens = 990;

  explicit TNFeRTXT(TNFe& nfe) : TNFeRTXTClass(nfe) {}

  // False, with nothing loaded, when no such file exists; else the file's lines replace
  // ConteudoArquivo (only the first line of a file that is no NF-e TXT file, see above).
  bool CarregarArquivo(const std::filesystem::path& arquivo) override;
  // Checks the header, then reads every record into the document.
  bool LerTxt() override;

  // The lines as loaded (UTF-8, without line breaks); a caller may fill them itself.
  std::vector<std::string>& ConteudoArquivo() { return FConteudoArquivo; }

  // Reads one record line into the document, with the layout LerTxt built.
  void LerRegistro(std::string_view registro);
  // The typed value of a field of the current record: text for tcStr and tcEsp, int32 for
  // tcInt, int64 for tcInt64, double for the decimal types, TDateTime for tcDat, tcDatHor and
  // tcHor. A tag that the record's layout line lacks reads as empty (0, the unset date).
  TValorCampo LerCampo(TZeltTipoCampo tipo, std::string_view tag) const;
  // The raw text of a field of the current record; "" when the record's line is shorter or
  // its layout line lacks the tag.
  std::string RetornarConteudoTag(std::string_view tag) const;

 private:
  // The field's text with its leading blanks and control characters removed.
  std::string_view Bruto(std::string_view tag) const;

  std::string Texto(std::string_view tag) const;      // tcStr
  std::string Esp(std::string_view tag) const;        // tcEsp
  int Inteiro(std::string_view tag) const;             // tcInt
  Currency Moeda(std::string_view tag) const;          // tcDe2 .. tcDe10 into a fixed-point field
  double Decimal(std::string_view tag) const;          // tcDe2 .. tcDe10 into a double field
  TDateTime Data(std::string_view tag) const;          // tcDat
  TDateTime DataHora(std::string_view tag) const;      // tcDatHor
  TDateTime Hora(std::string_view tag) const;          // tcHor
  template <class Conversao>
  auto Codigo(std::string_view tag, Conversao conversao) const {
    bool ok = false;
    return conversao(ok, Texto(tag));
  }

  bool Versao(std::string_view v) const { return FVersao == v; }
  bool Anterior400() const { return !Versao("4.00"); }
  bool Anterior310() const { return Versao("1.10") || Versao("2.00"); }

  // The record kinds.
  void LerIde();
  void LerRefNFe();
  void LerRefNF();
  void LerRefNFP();
  void LerRefNFPCNPJ();
  void LerRefNFPCPF();
  void LerRefCTe();
  void LerRefECF();
  void LerEmit();
  void LerEmitCNPJ();
  void LerEmitCPF();
  void LerEnderEmit();
  void LerAvulsa();
  void LerDest();
  void LerDestCNPJ();
  void LerDestCPF();
  void LerDestEstrangeiro();
  void LerEnderDest();
  void LerRetirada();
  void LerRetiradaCNPJ();
  void LerRetiradaCPF();
  void LerRetiradaNome();
  void LerEntrega();
  void LerEntregaCNPJ();
  void LerEntregaCPF();
  void LerEntregaNome();
  void LerAutXMLCNPJ();
  void LerAutXMLCPF();
  void LerDet();
  void LerProd();
  void LerNVE();
  void LerCEST();
  void LerDI();
  void LerAdi();
  void LerDetExport();
  void LerExportInd();
  void LerRastro();
  void LerVeicProd();
  void LerMed();
  void LerArma();
  void LerComb();
  void LerCIDE();
  void LerEncerrante();
  void LerRECOPI();
  void LerICMSComb();
  void LerICMSInter();
  void LerICMSCons();
  void LerDevol();
  void LerIPIDevol();
  void LerTotTrib();
  void LerICMS();
  void LerICMSUFDest();
  void LerIPI();
  void LerIPITrib();
  void LerIPINT();
  void LerIPIAliquota();
  void LerIPIUnidade();
  void LerII();
  void LerPISAliq();
  void LerPISQtde();
  void LerPISNT();
  void LerPISOutr();
  void LerPISOutrAliquota();
  void LerPISOutrQtde();
  void LerPISST();
  void LerPISSTAliquota();
  void LerPISSTQtde();
  void LerCOFINSAliq();
  void LerCOFINSQtde();
  void LerCOFINSNT();
  void LerCOFINSOutr();
  void LerCOFINSOutrAliquota();
  void LerCOFINSOutrQtde();
  void LerCOFINSST();
  void LerCOFINSSTAliquota();
  void LerCOFINSSTQtde();
  void LerISSQN();
  void LerICMSTot();
  void LerFCPUFDestTot();
  void LerICMSUFDestTot();
  void LerICMSUFRemetTot();
  void LerISSQNtot();
  void LerRetTrib();
  void LerTransp();
  void LerTransporta();
  void LerTransportaCNPJ();
  void LerTransportaCPF();
  void LerRetTransp();
  void LerVeicTransp();
  void LerReboque();
  void LerVagao();
  void LerBalsa();
  void LerVol();
  void LerLacre();
  void LerFat();
  void LerDup();
  void LerPagAntigo();
  void LerPag();
  void LerCartao();
  void LerTroco();
  void LerInfAdic();
  void LerObsCont();
  void LerObsFisco();
  void LerProcRef();
  void LerExporta();
  void LerCompra();
  void LerCana();
  void LerForDia();
  void LerDeduc();
  void LerRespTec();
  void LerCSRT();

  using TLeitorRegistro = void (TNFeRTXT::*)();
  static TLeitorRegistro LeitorDe(std::string_view id);

  std::vector<std::string> FConteudoArquivo;
  std::string FVersao;
  // Record id (upper case) -> the tags of its values (upper case), for the file's version.
  std::unordered_map<std::string, std::vector<std::string>> FLayout;
  std::string FRegistro;                    // the current record's line
  std::string FID;                          // its id, upper-cased
  std::vector<std::string_view> FValores;   // the current record's values; [0] is its id
  const std::vector<std::string>* FTags = nullptr;  // the current record's layout line
};

}  // namespace zelt
