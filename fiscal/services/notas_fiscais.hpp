// fiscal/services/notas_fiscais.hpp
// The document list of the NF-e component: TNotasFiscais, owned by one TZeltNFe, holds
// NotaFiscal items. Each NotaFiscal owns one document (TNFe), its XML writer and reader and,
// when the program offers them, its INI codecs, and carries the document's texts: the XML last
// generated or loaded (XMLOriginal) and the signed one (XMLAssinado). Every operation on one
// document goes through its item: generate, sign (an NFC-e also gets its QR code and
// consultation address), validate against the schema, check the signature and the business
// rules, save, load, print through the linked DANFE, e-mail. The list repeats them over its
// items and loads several documents from one text, file or stream.
//
//   TZeltNFe nfe;                                   // configured, certificate set
//   NotaFiscal& nota = nfe.NotasFiscais().Add();    // presets from the configuration
//   ... fill nota.NFe() ...
//   nfe.NotasFiscais().Assinar();                   // generate, sign, QR code, save
//   nfe.NotasFiscais().Validar();                   // official schema, raises on failure
//   nota.GravarXML();                               // <key>-nfe.xml in the NF-e folder
//   nfe.NotasFiscais().LoadFromFile("/x/3524...-nfe.xml");
//
// The XML texts are UTF-8, always with the UTF-8 declaration in front: whatever declaration a
// text brings is replaced by it unless it already declares UTF-8.
//
// Failures: EZeltNFeException with the system's messages ("ID Inválido. Impossível Salvar
// XML", "Falha na validação dos dados da nota: ...", "Componente DANFE não associado.", ...);
// signing, the certificate's CNPJ check, saving, the address table and the XML reader raise
// their own messages, passed on unchanged. VerificarAssinatura and ValidarRegrasdeNegocios
// never raise for a failed check: they answer false and keep the message in the item. A list
// operation stops at the first item that raises; the items before it keep what was done.
// Generation writes the process-wide time-zone setting, so documents are generated one at a
// time, on the caller's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/security/confianca_assinatura.hpp"
#include "fiscal/services/nfe_formatos.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"

namespace zelt {

class TNotasFiscais;
class TZeltNFe;
class TConfiguracoesNFe;

// What the signature check of a document found, integrity apart from who signed.
struct TVerificacaoAssinatura {
  // The document is unchanged since it was signed with the certificate it carries
  // (TDFeSSL::VerificarAssinatura); ErroIntegridade says why not.
  bool Integra = false;
  std::string ErroIntegridade;
  // Who signed (TDFeSSL::AvaliarCertificadoAssinante: ICP-Brasil chain, validity at dhEmi,
  // the emitter's CNPJ root); judged only for an intact document, else left all false.
  TConfiancaCertificado Assinante;
  // The protocols of an nfeProc that are not this document's (ProtocolosQueNaoConferem).
  std::vector<std::string> ProtocolosQueNaoConferem;

  bool Valida() const { return Integra && Assinante.Confiavel() && ProtocolosQueNaoConferem.empty(); }
  // What failed, one line each: the integrity's reason, the signer's failures, the protocols.
  std::vector<std::string> Falhas() const;
};

class NotaFiscal {
 public:
  // A new item of colecao: the document preset from the component's configuration (exit
  // document, cash, verProc "ZeltNFe", "BRASIL"/1058 in both addresses, emitter's number
  // "SEM NUMERO", model, layout version, environment and emission form configured, and the
  // linked DANFE's TipoDANFE as tpImp).
  explicit NotaFiscal(TNotasFiscais& colecao);
  ~NotaFiscal();
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;
  // The document, its texts, alerts, messages and file name copied from another item.
  void Assign(const NotaFiscal& origem);

  TNFe& NFe() { return FNFe; }
  const TNFe& NFe() const { return FNFe; }
  // 0-based position in the list.
  int Index() const;

  // ---- XML ----
  // Writes the document with the component's writer settings, zone and CSRT; the text becomes
  // XMLOriginal. When the key changed and the item had a file name, the name follows the key
  // (same folder). Alertas: the writer's rule breaches, one per line.
  std::string GerarXML();
  // Checks the certificate's CNPJ against the emitter's (unless the facade has an
  // AntesDeAssinar handler), generates, signs, reads the signature values back into the
  // document; an NFC-e then gets qrCode and (layout 4.00) urlChave, written with its
  // signature after infNFe of the one generation (the text a second generation would give).
  // Saved when Arquivos.Salvar is on and SalvarApenasNFeProcessadas off.
  void Assinar();
  // The signed text (else the original) against the official schema of the document; raises
  // "Falha na validação dos dados da nota: <nNF>" + CR LF + the alerts (+ CR LF + the
  // validator's message when Geral.ExibirErroSchema is on).
  void Validar();
  // The signature of the signed (else the original) text. True only when the document is
  // intact, its signer's certificate is an ICP-Brasil one (or of the extra trust,
  // CaminhoCAAssinatura) that was valid at dhEmi and is of the emitter's CNPJ root, and, for an
  // nfeProc, every protocol names this document's key and digest. Otherwise false, with
  // ErroValidacao "Falha na validação da assinatura da nota: <nNF>" and one line per failure.
  // VerificacaoAssinatura keeps each finding apart.
  bool VerificarAssinatura();
  const TVerificacaoAssinatura& VerificacaoAssinatura() const { return FVerificacaoAssinatura; }
  // The business rules of the authority, tested on the document as it stands (generate or
  // load it first: the rules read its key); false with ErroRegrasdeNegocios set.
  bool ValidarRegrasdeNegocios();

  // Reads an XML text (NFe or nfeProc) into the document; true. The reader's errors raise.
  bool LerXML(const std::string& AXML);
  // Reads document INI text (with the configured version, environment and emission form as
  // defaults) and generates the XML; true.
  bool LerArqIni(const std::string& AIniString);
  std::string GerarNFeIni();

  // ---- files ----
  // Saves XMLOriginal (generated first when empty) under CalcularNomeArquivoCompleto, owner
  // only; NomeArq becomes that name. False when a save error was handled by the log funnel.
  bool GravarXML(const std::string& NomeArquivo = {}, const std::string& PathArquivo = {});
  // No TXT writer exists: an empty text, and GravarTXT saves it as ".txt" beside the XML name.
  std::string GerarTXT() { return {}; }
  bool GravarTXT(const std::string& NomeArquivo = {}, const std::string& PathArquivo = {});
  // The XML (generated first when empty) replaces the buffer's content; true.
  bool GravarStream(std::string& AStream);
  // The full file name: NomeArquivo (empty: "<key>-nfe.xml", "ID Inválido. Impossível Salvar
  // XML" without a key) in its own folder, else in PathArquivo, else in the NF-e folder of
  // the folder rules for the emitter, model and date (dEmi with EmissaoPathNFe, else now).
  std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = {},
                                          std::string PathArquivo = {});

  // ---- printing and e-mail through the component's DANFE and mail component ----
  void Imprimir();
  void ImprimirPDF();
  bool ImprimirPDF(std::string& AStream);
  // Sends the XML (as "<key>-nfe.xml") and, with EnviaPDF and a DANFE linked, the PDF; the PDF
  // file is removed afterwards, also when sending fails, unless ManterPDFSalvo.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const std::vector<std::string>& sMensagem = {}, bool EnviaPDF = true,
                   const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {},
                   const std::vector<std::string>& sReplyTo = {}, bool ManterPDFSalvo = true,
                   const std::vector<std::string>& sBCC = {});

  // ---- state ----
  const std::string& NomeArq() const { return FNomeArq; }
  void SetNomeArq(const std::string& v) { FNomeArq = v; }
  const std::string& XML() const { return FXMLOriginal; }
  void SetXML(const std::string& v) { LerXML(v); }
  const std::string& XMLOriginal() const { return FXMLOriginal; }
  // Normalises the declaration; XMLAssinado becomes a copy when the text is signed.
  void SetXMLOriginal(const std::string& v);
  // Signs the document first when it has no signed text.
  const std::string& XMLAssinado();
  void SetXMLAssinado(const std::string& v) { FXMLAssinado = v; }
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  int cStat() const { return FNFe.procNFe.cStat; }
  const std::string& Msg() const { return FNFe.procNFe.xMotivo; }
  // The key characters of infNFe.ID.
  std::string NumID() const;
  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }

  TNFeXmlWriter& Writer() { return *FNFeW; }
  TNFeXmlReader& Reader() { return *FNFeR; }

 private:
  TZeltNFe& Componente() const;
  TConfiguracoesNFe& Configuracoes() const;
  // What the signature check reads of the text besides its NFe.
  struct TDadosDoTexto {
    std::string dhEmi;            // dhEmi, else dEmi, as written
    std::string Emitente;         // emit/CNPJ, else emit/CPF
    std::string X509Certificate;  // the signature's certificate
    std::vector<std::string> ProtocolosQueNaoConferem;
  };
  // The signed text, else the original; the NFe element the reader reads, as a text that
  // stands alone (empty when none, with the reason in erro); with dados, what it holds for the
  // signature check.
  std::string NFeDoTexto(std::string& erro, TDadosDoTexto* dados = nullptr) const;
  // Writes the signed text as the folder rules and NomeArq say (Assinar's save).
  void SalvarAssinado();

  TNotasFiscais& FColecao;  // the owning list
  TNFe FNFe;
  std::unique_ptr<TNFeXmlWriter> FNFeW;
  std::unique_ptr<TNFeXmlReader> FNFeR;
  // Made at first use from the list's codec factories (a program may offer none).
  std::unique_ptr<TNFeIniReaderClass> FNFeIniR;
  std::unique_ptr<TNFeIniWriterClass> FNFeIniW;
  std::string FXMLAssinado;
  std::string FXMLOriginal;
  std::string FAlertas;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
  TVerificacaoAssinatura FVerificacaoAssinatura;
};

class TNotasFiscais {
 public:
  explicit TNotasFiscais(TZeltNFe& owner);
  ~TNotasFiscais();
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TZeltNFe& ZeltNFe() const { return FZeltNFe; }
  TConfiguracoesNFe& Configuracoes() const;
  // The INI and TXT codecs this program offers (none until the program hands them over).
  TFormatosNFe& Formatos() { return FFormatos; }
  const TFormatosNFe& Formatos() const { return FFormatos; }

  // ---- items ----
  NotaFiscal& Add();
  NotaFiscal& New() { return Add(); }
  NotaFiscal& Insert(int Index);
  NotaFiscal& Items(int Index) const;
  NotaFiscal& GetItem(int Index) const { return Items(Index); }
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  // The item at Index takes the value of Value (Assign).
  void SetItem(int Index, const NotaFiscal& Value) { Items(Index).Assign(Value); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Delete(int Index);
  int IndexOf(const NotaFiscal& item) const;
  std::string GetNamePath() const { return "NotaFiscal"; }

  // ---- every item, in order; the first exception stops the loop ----
  void GerarNFe();
  void Assinar();
  void Validar();
  // False when any item fails (or the list is empty: "Nenhuma NFe carregada" / "Nenhuma NFCe
  // carregada"); Erros gathers each failing item's ErroValidacao + CR LF.
  bool VerificarAssinatura(std::string& Erros);
  // False when any item breaks a rule; Erros gathers each item's text once.
  bool ValidarRegrasdeNegocios(std::string& Erros);

  // ---- printing through the linked DANFE (every document of the list) ----
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirPDF(std::string& AStream);
  void ImprimirResumidoPDF();
  void ImprimirResumidoPDF(std::string& AStream);

  // ---- loading: each true when the list holds an item afterwards ----
  // The file's documents; each item added gets NomeArq = the file.
  bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe = false);
  bool LoadFromStream(std::istream& AStream, bool AGerarNFe = false);
  // One item per document of the text: an NFe, an nfeProc (the document with its protocol)
  // or several, a UTF-8 byte-order mark allowed in front.
  bool LoadFromString(std::string AXMLString, bool AGerarNFe = false);
  bool LoadFromIni(const std::string& AIniString);

  // The first item's INI text; empty for an empty list.
  std::string GerarIni();
  // Saves item after item (APathNomeArquivo split into name and folder) and stops at the first
  // save that fails; true for an empty list.
  bool GravarXML(const std::string& APathNomeArquivo = {});
  // "NOTA FISCAL|<count>" and the items' TXT lines, in APathNomeArquivo or PathSalvar +
  // "NFe.TXT"; false for an empty list.
  bool GravarTXT(const std::string& APathNomeArquivo = {});

 private:
  // A new item filled by ler; an item that ler fails on is taken out again (no half-read
  // document stays in the list) and the failure goes on.
  NotaFiscal& AdicionarLido(const std::function<void(NotaFiscal&)>& ler);

  TZeltNFe& FZeltNFe;
  TFormatosNFe FFormatos;
  std::vector<std::unique_ptr<NotaFiscal>> FItems;
};

}  // namespace zelt
