// fiscal/services/dist_dfe_int.hpp
// The DF-e distribution messages. TDistDFeInt writes the request distDFeInt (the entries after
// a last NSU, one NSU, or one access key) through the older generator; TRetDistDFeInt reads
// the answer retDistDFeInt through the older reader, unpacking each docZip (Base64 of gzip,
// zlib or a ZIP's first member) and reading the document inside into summary objects.
//   TDistDFeInt pedido("1.01", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "", "consChNFe",
//                      "chNFe", true);
//   pedido.tpAmb = TpcnTipoAmbiente::taHomologacao; pedido.cUFAutor = 35;
//   pedido.CNPJCPF = "12345678000195"; pedido.ultNSU = "99";
//   pedido.GerarXML();   // ...<distNSU><ultNSU>000000000000099</ultNSU></distNSU></distDFeInt>
//   TRetDistDFeInt ret("NFe");
//   ret.Leitor().SetArquivo(resposta);
//   ret.LerXml();        // ret.docZip[0].schema == TSchemaDFe::schresNFe; ret.docZip[0].XML ...
// NSUs are numbers of up to 15 digits, read as 64-bit integers.
// TDistDFeInt never raises: rule breaches are alert lines (a key with a wrong check digit adds
// "Chave do DFe inválida"). TRetDistDFeInt::LerXml raises EZeltException for an answer of more
// entries than an answer may hold (kMaximoDocumentos), before any entry is read; for an entry
// whose schema is no TSchemaDFe name ("\"xyz\" não é um valor TSchemaDFe válido.") or whose
// content does not decode or inflate, or that takes the answer past LimiteDescompactado; the
// entries read before it stay in the list.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

class TDistDFeInt {
 public:
  TDistDFeInt(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg,
              std::string AtagconsChDFe, std::string AtagchDFe, bool AGerarcUFAutor);

  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  int cUFAutor = 0;     // written only when not 0
  std::string CNPJCPF;  // CNPJ or CPF by its number of digits
  std::string ultNSU;   // the last NSU already received
  std::string NSU;      // one given NSU (takes precedence)
  std::string Chave;    // one access key (when NSU is empty)

  TGerador& Gerador() { return FGerador; }
  const TGerador& Gerador() const { return FGerador; }

  // Writes the request into Gerador().ArquivoFormatoXML; true when no alert was collected.
  bool GerarXML();
  // "yyyymmddhhnnss-con-dist-dfe.xml" of now.
  static std::string ObterNomeArquivo(const TRelogio& relogio = RelogioDoSistema());

 private:
  std::string FVersao, FNameSpace, FtagGrupoMsg, FtagconsChDFe, FtagchDFe;
  bool FGerarcUFAutor;
  TGerador FGerador;
};

// Summary of a document, or what a processed document says of itself.
struct TresDFe {
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  TDateTime dhEmi;
  TpcnTipoNFe tpNF = TpcnTipoNFe::tnEntrada;
  Currency vNF;
  std::string digVal;
  TDateTime dhRecbto;
  std::string nProt;
  TSituacaoDFe cSitDFe = TSituacaoDFe::snAutorizado;
};

struct TresEvento {
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  TDateTime dhEvento;
  TpcnTpEvento tpEvento = TpcnTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string xEvento;
  TDateTime dhRecbto;
  std::string nProt;
};

struct TDetEventoCTe {
  std::string chCTe;
  TpcteModal modal = TpcteModal::mdRodoviario;
  TDateTime dhEmi;
  std::string nProt;
  TDateTime dhRecbto;
};

struct TDetEventoEmit {
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

struct TitensAverbadosCollectionItem {
  TDateTime dhEmbarque;
  TDateTime dhAverbacao;
  std::string nDue;
  std::string nItem;
  std::string nItemDue;
  double qItem = 0;  // 4 decimals
  int motAlteracao = 0;
};
struct TitensAverbadosCollection : TZeltObjectList<TitensAverbadosCollectionItem> {};

struct TprocEvento_DetEvento {
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  int tpAutor = 0;
  std::string verAplic;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
  TitensAverbadosCollection itensAverbados;
};

struct TprocEvento_RetInfEvento {
  std::string Id;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chDFe;
  TpcnTpEvento tpEvento = TpcnTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;  // never filled by the reader
  int cOrgaoAutor = 0;    // never filled by the reader
  TDateTime dhRegEvento;
  std::string nProt;
};

struct TprocEvento {
  std::string Id;
  int cOrgao = 0;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string CNPJ;
  std::string chDFe;
  TDateTime dhEvento;
  TpcnTpEvento tpEvento = TpcnTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

// One entry of the answer.
struct TdocZipCollectionItem {
  std::string NSU;
  TSchemaDFe schema = TSchemaDFe::schresNFe;
  std::string InfZip;  // the compressed content as received (Base64)
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  std::string XML;      // the document inside, with an XML declaration
  std::string NomeArq;  // full path the document was given (empty: none)
};
struct TdocZipCollection : TZeltObjectList<TdocZipCollectionItem> {};

class TRetDistDFeInt {
 public:
  // tpDFe: the document-kind word ("NFe"), from which the element names are formed.
  explicit TRetDistDFeInt(std::string AtpDFe);

  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  TDateTime dhResp;
  std::string ultNSU;
  std::string maxNSU;
  std::string XML;  // the whole answer as read
  TdocZipCollection docZip;
  // Entries one answer may hold: loteDistDFeInt's docZip occurs at most 50 times
  // (retDistDFeInt_v1.01.xsd). An answer of more is refused whole, before its first entry is
  // unpacked: "A resposta traz 51 documentos; o limite por resposta é 50".
  static constexpr int kMaximoDocumentos = 50;
  // Bytes the entries of one answer may inflate to, all together (each one is held to
  // Descompactar's own cap as well): an answer holds at most 50 entries, of a few KB each (a
  // summary, an event) up to about 1 MB (a processed NF-e of 990 items), so 128 MiB is more
  // than twice the largest real answer, while 16 entries just under the per-entry cap would
  // keep 1 GB.
  std::size_t LimiteDescompactado = 128u << 20;

  const std::string& tpDFe() const { return FtpDFe; }
  // The reader holding the text to read (SetArquivo).
  TLeitor& Leitor() { return FLeitor; }

  // True when retDistDFeInt was found and read to the end; false without it. Raises (see
  // above) for an entry that cannot be read.
  bool LerXml();
  // The whole text file into the reader, then LerXml.
  bool LerXMLFromFile(const std::string& AFile);

 private:
  void LerDocumento(TdocZipCollectionItem& item, const std::string& conteudo);

  std::string FtpDFe;
  TLeitor FLeitor;
};

}  // namespace zelt
