// fiscal/xml/nfe_xml_writer.hpp
// TNFeXmlWriter: turns one TNFe into the XML of an NF-e or NFC-e (layouts 2.00 to 4.00, chosen
// by infNFe.Versao, tax-reform groups included), with root NFe or, for a processed document,
// nfeProc. Every leaf goes through the typed-field rule NovoCampo of the base writer; every
// breach of a rule becomes one line of ListaDeAlertas and the generation goes on, so bad data
// never stops a run (the schema validation of the issuing engine judges the result later).
//
// Ownership: the writer borrows its TNFe (the document of the engine owns both) and owns its
// options, alert list and XML document. A run writes back into the borrowed model: infNFe.ID,
// Ide.cNF and Ide.cDV from the access key, signature.URI when the Signature element is written,
// Dest.indIEDest below 3.10, "SEM GTIN" into blank barcodes of 4.00 documents and "999" into an
// empty IPI cEnq.
// Failures: none for rule breaches. With NormatizarMunicipios on, a failing city table raises
// EZeltDFeException and the run stops with an incomplete document; a failing random source
// (drawing cNF) raises likewise.
//
//   TNFeXmlWriter writer(nfe);
//   writer.Opcoes().NormatizarMunicipios = true;
//   writer.GerarXml();
//   writer.SalvarXml();              // "<NFe xmlns=...><infNFe Id="NFe3524..." versao="4.00">..."
//   writer.ObterNomeArquivo();       // "3524...-nfe.xml"
//
// The group operations build one group each and return it detached (an empty pointer when the
// group is left out; a vector for a repeated group); the caller appends what it gets. They are
// public so that one group can be written and checked alone. Where each one lives:
//   nfe_xml_writer.cpp              frame: GerarXml, GerarFechamento, GerarInfNFe,
//                                   ObterNomeArquivo, options
//   nfe_xml_writer_ide.cpp          GerarIde, GerarNFref, GerarRefNFe, GerarRefNF, GerarRefNFP,
//                                   GerarRefCTe, GerarRefECF
//   nfe_xml_writer_partes.cpp       NormatizarMunicipio, GerarEmit, GerarEnderEmit, GerarAvulsa,
//                                   GerarDest, GerarEnderDest, GerarRetirada, GerarEntrega,
//                                   GerarAutXML, GerarAgropecuario, GerarDefensivo
//   nfe_xml_writer_itens.cpp        GerarDet, GerarProd, GerarNVE, GerarDI, GerarAdi,
//                                   GerarDetExport, GerarRastro
//   nfe_xml_writer_especificos.cpp  GerarVeicProd, GerarMed, GerarArma, GerarComb, GerarCIDE,
//                                   GerarEncerrante, GerarOrigComb, GerarICMSComb,
//                                   GerarICMSInter, GerarICMSCons
//   nfe_xml_writer_icms.cpp         GerarImposto, GerarICMS
//   nfe_xml_writer_impostos.cpp     GerarIPI, GerarII, GerarPIS, GerarPISST, GerarCOFINS,
//                                   GerarCOFINSST
//   nfe_xml_writer_issqn.cpp        GerarISSQN, GerarICMSUFDest, GerarImpostoDevol, GerarObsItem,
//                                   GerarObsContItem, GerarObsFiscoItem, GerarGCred
//   nfe_xml_writer_totais.cpp       GerarTotal, GerarICMSTot, GerarISSQNtot, GerarRetTrib,
//                                   GerarISTot, GerarIBSCBSTot, GerarGIBSTot, GerarGIBSUFTot,
//                                   GerarGIBSMunTot, GerarGCBSTot, GerarGMonoTot
//   nfe_xml_writer_transp.cpp       GerarTransp, GerarTransporta, GerarRetTransp,
//                                   GerarVeicTransp, GerarReboque, GerarVol, GerarLacres
//   nfe_xml_writer_pag.cpp          GerarCobr, GerarFat, GerarDup, GerarPag, GerarGPagAntecipado
//   nfe_xml_writer_fechamento.cpp   GerarInfIntermed, GerarInfAdic, GerarObsCont, GerarObsFisco,
//                                   GerarProcRef, GerarExporta, GerarCompra, GerarCana,
//                                   GerarForDia, GerarDeduc, GerarInfRespTec, GerarGCompraGov,
//                                   GerarProtNFe
//   nfe_xml_writer_reforma.cpp      GerarIS, GerarIBSCBS, GerarGIBSCBS, GerarGIBSUF, GerarGIBSMun,
//                                   GerarGCBS, GerarGDif, GerarGDevTrib, GerarGRed,
//                                   GerarGTribRegular, GerarGCredPres, GerarGTribCompraGov,
//                                   GerarGIBSCBSMono, GerarGMonoPadrao, GerarGMonoReten,
//                                   GerarGMonoRet, GerarGMonoDif, GerarGTransfCred,
//                                   GerarGCredPresIBSZFM, GerarDFeReferenciado
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

// Options of the NF-e writer, with the start values the writer gives them. The caller (the
// document of the issuing engine) copies its settings into FormatoAlerta, RetirarAcentos,
// RetirarEspacos, IdentarXML, NormatizarMunicipios, PathArquivoMunicipios,
// CamposFatObrigatorios, ForcarGerarTagRejeicao938/906 and QuebraLinha before every run; the
// others keep these values. IdentarXML has no effect on this writer.
class TNFeXmlWriterOptions : public TZeltXmlWriterOptions {
 public:
  bool AjustarTagNro = true;                // nro of 1 or 2 digits padded to 3 with "0"
  bool GerarTagIPIparaNaoTributado = true;  // IPI group of untaxed items
  bool NormatizarMunicipios = false;        // complete city code or name from the city table
  TpcnTagAssinatura GerarTagAssinatura = TpcnTagAssinatura::taSomenteSeAssinada;
  std::string PathArquivoMunicipios;        // folder of the city-table cache file
  bool ValidarInscricoes = false;           // check IE and SUFRAMA registrations
  bool ValidarListaServicos = false;        // check the ISSQN service-list code
  bool CamposFatObrigatorios = true;        // fields of fat mandatory (4.00)
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag ForcarGerarTagRejeicao906 = TForcarGeracaoTag::fgtNunca;
};

// What NormatizarMunicipio gives for one address: the UF, city name and city code to write.
struct TMunicipioNormatizado {
  std::string UF;
  std::string xMun;
  int cMun = 0;
};

class TNFeXmlWriter : public TZeltXmlWriter {
 public:
  explicit TNFeXmlWriter(TNFe& nfe);
  ~TNFeXmlWriter() override;
  TNFeXmlWriter(const TNFeXmlWriter&) = delete;
  TNFeXmlWriter& operator=(const TNFeXmlWriter&) = delete;

  TNFe& NFe() const { return FNFe; }

  // The options, typed as the NF-e writer's. Setting replaces every value the writer holds.
  TNFeXmlWriterOptions& Opcoes();
  const TNFeXmlWriterOptions& Opcoes() const;
  void SetOpcoes(const TNFeXmlWriterOptions& opcoes) { Opcoes() = opcoes; }

  // The technical responsible's code (CSRT) and its identifier, set by the caller per run.
  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int valor) { FIdCSRT = valor; }
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(std::string_view valor) { FCSRT = std::string(valor); }

  // The random source that draws cNF when the model holds 0 (the system's secure source
  // unless a test gives its own; the writer borrows it).
  void SetFonteAleatoria(TFonteAleatoria& fonte) { FpFonte = &fonte; }

  // Builds the whole document from NFe into Document and fills ListaDeAlertas; each run
  // starts afresh (alerts, run fields, document). The result carries nothing callers use.
  bool GerarXml() override;
  // Writes anew, in the document of the last GerarXml, what follows infNFe inside NFe (the
  // infNFeSupl group and the Signature element) from the model as it stands now, with the
  // alerts of that part; the rest of the tree and its alerts stay. The document and the alerts
  // are then those a whole GerarXml would give, as long as only infNFeSupl and signature
  // changed in the model since: so a document signed from its own text gets its QR code
  // without being generated again. Without an earlier GerarXml it runs GerarXml.
  void GerarFechamento();
  // The document as UTF-8 text, never indented: IdentarXML has no effect on this writer (the
  // text is signed, and blanks between elements would change what is signed).
  std::string SalvarXml() const { return Document().SaveToXml(); }
  // The key characters of infNFe.ID (CaracteresDaChave) followed by "-nfe.xml".
  std::string ObterNomeArquivo() const override;

  // ---- frame -----------------------------------------------------------------------------
  TZeltXmlNodePtr GerarInfNFe();

  // ---- identification and referenced documents --------------------------------------------
  TZeltXmlNodePtr GerarIde();
  std::vector<TZeltXmlNodePtr> GerarNFref();
  TZeltXmlNodePtr GerarRefNFe(int i);
  TZeltXmlNodePtr GerarRefNF(int i);
  TZeltXmlNodePtr GerarRefNFP(int i);
  TZeltXmlNodePtr GerarRefCTe(int i);
  TZeltXmlNodePtr GerarRefECF(int i);

  // ---- parties and places -----------------------------------------------------------------
  TMunicipioNormatizado NormatizarMunicipio(int cPais, std::string_view UF, std::string_view xMun,
                                            int cMun);
  TZeltXmlNodePtr GerarEmit();
  TZeltXmlNodePtr GerarEnderEmit();
  TZeltXmlNodePtr GerarAvulsa();
  TZeltXmlNodePtr GerarDest();
  TZeltXmlNodePtr GerarEnderDest(std::string& UF);  // UF: the normalised UF it wrote
  TZeltXmlNodePtr GerarRetirada();
  TZeltXmlNodePtr GerarEntrega();
  std::vector<TZeltXmlNodePtr> GerarAutXML();
  TZeltXmlNodePtr GerarAgropecuario();
  std::vector<TZeltXmlNodePtr> GerarDefensivo();

  // ---- items and products (i: index in NFe.Det) -------------------------------------------
  std::vector<TZeltXmlNodePtr> GerarDet();
  TZeltXmlNodePtr GerarProd(int i);
  std::vector<TZeltXmlNodePtr> GerarNVE(int i);
  std::vector<TZeltXmlNodePtr> GerarDI(int i);
  std::vector<TZeltXmlNodePtr> GerarAdi(int i, int iDI);
  std::vector<TZeltXmlNodePtr> GerarDetExport(int i);
  std::vector<TZeltXmlNodePtr> GerarRastro(int i);

  // ---- vehicle, medicine, weapon and fuel (i: index in NFe.Det) ---------------------------
  TZeltXmlNodePtr GerarVeicProd(int i);
  std::vector<TZeltXmlNodePtr> GerarMed(int i);
  std::vector<TZeltXmlNodePtr> GerarArma(int i);
  TZeltXmlNodePtr GerarComb(int i);
  TZeltXmlNodePtr GerarCIDE(int i);
  TZeltXmlNodePtr GerarEncerrante(int i);
  std::vector<TZeltXmlNodePtr> GerarOrigComb(int i);
  TZeltXmlNodePtr GerarICMSComb(int i);
  TZeltXmlNodePtr GerarICMSInter(int i);
  TZeltXmlNodePtr GerarICMSCons(int i);

  // ---- item taxes (i: index in NFe.Det) ---------------------------------------------------
  TZeltXmlNodePtr GerarImposto(int i);
  TZeltXmlNodePtr GerarICMS(int i);
  TZeltXmlNodePtr GerarIPI(int i);
  TZeltXmlNodePtr GerarII(int i);
  TZeltXmlNodePtr GerarPIS(int i);
  TZeltXmlNodePtr GerarPISST(int i);
  TZeltXmlNodePtr GerarCOFINS(int i);
  TZeltXmlNodePtr GerarCOFINSST(int i);

  // ---- ISSQN, destination ICMS, returned tax, item observations, presumed credits ---------
  TZeltXmlNodePtr GerarISSQN(int i);
  TZeltXmlNodePtr GerarICMSUFDest(int i);
  TZeltXmlNodePtr GerarImpostoDevol(int i);
  TZeltXmlNodePtr GerarObsItem(int i);
  TZeltXmlNodePtr GerarObsContItem(const TobsItem& obs);
  TZeltXmlNodePtr GerarObsFiscoItem(const TobsItem& obs);
  std::vector<TZeltXmlNodePtr> GerarGCred(int i);

  // ---- totals -----------------------------------------------------------------------------
  TZeltXmlNodePtr GerarTotal();
  TZeltXmlNodePtr GerarICMSTot();
  TZeltXmlNodePtr GerarISSQNtot();
  TZeltXmlNodePtr GerarRetTrib();
  TZeltXmlNodePtr GerarISTot(const TISTot& ISTot);
  TZeltXmlNodePtr GerarIBSCBSTot(const TIBSCBSTot& IBSCBSTot);
  TZeltXmlNodePtr GerarGIBSTot(const TgIBSTot& gIBS);
  TZeltXmlNodePtr GerarGIBSUFTot(const TgIBSUFTot& gIBSUF);
  TZeltXmlNodePtr GerarGIBSMunTot(const TgIBSMunTot& gIBSMun);
  TZeltXmlNodePtr GerarGCBSTot(const TgCBSTot& gCBS);
  TZeltXmlNodePtr GerarGMonoTot(const TgMono& gMono);

  // ---- transport --------------------------------------------------------------------------
  TZeltXmlNodePtr GerarTransp();
  TZeltXmlNodePtr GerarTransporta();
  TZeltXmlNodePtr GerarRetTransp();
  TZeltXmlNodePtr GerarVeicTransp();
  std::vector<TZeltXmlNodePtr> GerarReboque();
  std::vector<TZeltXmlNodePtr> GerarVol();
  std::vector<TZeltXmlNodePtr> GerarLacres(int iVol);

  // ---- billing and payment ----------------------------------------------------------------
  TZeltXmlNodePtr GerarCobr();
  TZeltXmlNodePtr GerarFat();
  std::vector<TZeltXmlNodePtr> GerarDup();
  std::vector<TZeltXmlNodePtr> GerarPag();
  TZeltXmlNodePtr GerarGPagAntecipado();

  // ---- closing groups ---------------------------------------------------------------------
  TZeltXmlNodePtr GerarInfIntermed();
  TZeltXmlNodePtr GerarInfAdic();
  std::vector<TZeltXmlNodePtr> GerarObsCont();
  std::vector<TZeltXmlNodePtr> GerarObsFisco();
  std::vector<TZeltXmlNodePtr> GerarProcRef();
  TZeltXmlNodePtr GerarExporta();
  TZeltXmlNodePtr GerarCompra();
  TZeltXmlNodePtr GerarCana();
  std::vector<TZeltXmlNodePtr> GerarForDia();
  std::vector<TZeltXmlNodePtr> GerarDeduc();
  TZeltXmlNodePtr GerarInfRespTec();
  TZeltXmlNodePtr GerarGCompraGov();
  TZeltXmlNodePtr GerarProtNFe();

  // ---- tax-reform item groups -------------------------------------------------------------
  TZeltXmlNodePtr GerarIS(const TgIS& IS);
  TZeltXmlNodePtr GerarIBSCBS(const TIBSCBS& IBSCBS);
  TZeltXmlNodePtr GerarGIBSCBS(const TgIBSCBS& gIBSCBS);
  TZeltXmlNodePtr GerarGIBSUF(const TgIBSUF& gIBSUF);
  TZeltXmlNodePtr GerarGIBSMun(const TgIBSMun& gIBSMun);
  TZeltXmlNodePtr GerarGCBS(const TgCBS& gCBS);
  TZeltXmlNodePtr GerarGDif(const TgDif& gDif);
  TZeltXmlNodePtr GerarGDevTrib(const TgDevTrib& gDevTrib);
  TZeltXmlNodePtr GerarGRed(const TgRed& gRed);
  TZeltXmlNodePtr GerarGTribRegular(const TgTribRegular& gTribRegular);
  // nome: "gIBSCredPres" or "gCBSCredPres"
  TZeltXmlNodePtr GerarGCredPres(const TgIBSCBSCredPres& credPres, std::string_view nome);
  TZeltXmlNodePtr GerarGTribCompraGov(const TgTribCompraGov& gTribCompraGov);
  TZeltXmlNodePtr GerarGIBSCBSMono(const TgIBSCBSMono& gIBSCBSMono);
  TZeltXmlNodePtr GerarGMonoPadrao(const TgMonoPadrao& gMonoPadrao);
  TZeltXmlNodePtr GerarGMonoReten(const TgMonoReten& gMonoReten);
  TZeltXmlNodePtr GerarGMonoRet(const TgMonoRet& gMonoRet);
  TZeltXmlNodePtr GerarGMonoDif(const TgMonoDif& gMonoDif);
  TZeltXmlNodePtr GerarGTransfCred(const TgTransfCred& gTransfCred);
  TZeltXmlNodePtr GerarGCredPresIBSZFM(const TCredPresIBSZFM& credPresIBSZFM);
  TZeltXmlNodePtr GerarDFeReferenciado(const TDFeReferenciado& DFeReferenciado);

 protected:
  std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() override;

  // Run fields, recomputed by every GerarXml (read by the group operations).
  TNFe& FNFe;                                                  // borrowed, never freed
  bool FpUsar_tcDe4 = false;                                   // layout 3.10 or more
  TZeltTipoCampo FormatoValor4ou2 = TZeltTipoCampo::tcDe2;     // rates of the item taxes
  TZeltTipoCampo FormatoValor10ou4 = TZeltTipoCampo::tcDe4;    // vUnCom and vUnTrib
  std::string FpChaveNFe;                                      // the 44 characters, without "NFe"
  int FIdCSRT = 0;
  std::string FCSRT;
  bool FpGerarGrupoIBSCBSTot = false;  // set by an item's IBSCBS, read by the totals
  TZeltXmlNode FpNoNFe;                // the NFe element of the last run
  std::size_t FpAlertasAntesDoFechamento = 0;  // alerts written before infNFeSupl

 private:
  // retirada and entrega are one rule on two groups; entrega checks the model's own city
  // code and UF, retirada the normalised ones it writes.
  TZeltXmlNodePtr GerarLocal(const TLocal& local, std::string_view tag, bool ehEntrega);
  // Date-time texts of ide: with the offset of the state Ide.cUF (25 characters) or without.
  std::string DataHoraComOffsetDoEmitente(TDateTime instante) const;
  // infNFeSupl and Signature, appended to the NFe element of the run.
  void AcrescentarFechamento();

  TFonteAleatoria* FpFonte;
};

}  // namespace zelt
