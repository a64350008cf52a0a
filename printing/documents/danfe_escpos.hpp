// printing/documents/danfe_escpos.hpp
// TZeltNFeDANFeESCPOS: the NFC-e DANFE, the consumer receipt of a model-65 document, on a
// thermal receipt printer. It produces no bytes of its own: it writes lines of tagged text
// (the printer tag language) into the Buffer of a linked TZeltPosPrinter and calls its
// Imprimir once per print, with NumCopias copies; the printer turns the tags into the
// commands of its model.
//
// The receipt, in order: issuer header (logo, names, address, IE), title and the
// homologation/contingency messages, items (one-line or two-line form, with their discount,
// freight and surcharge lines), totals, payments and change, access key and consultation
// address, consumer, number and protocol beside or above the QR code, additional
// information, approximate taxes, footer and cut. The logo and the QR code stand beside the
// text, in two page-mode regions, when the printer can (condensed font on, more than 47
// columns, "<mp>" supported) and ImprimeLogoLateral / ImprimeQRCodeLateral ask for it.
//
// Text from the document (names, addresses, descriptions, observations, the QR and address
// texts) is laid out raw and escaped last, so it prints as the characters it holds and never
// becomes a printer command or a file path: a product "</abre_gaveta>" opens no drawer.
//
// Links: PosPrinter and the NF-e component (SetZeltNFe) are borrowed; when the printer is
// destroyed first the link is cleared.
//
//   TZeltPosPrinter impressora;  ... port, model, columns ...
//   TZeltNFeDANFeESCPOS danfe;
//   danfe.SetPosPrinter(&impressora);
//   nfe.SetDANFE(&danfe);                  // or danfe.SetZeltNFe(&nfe)
//   nfe.NotasFiscais()[0].Imprimir();      // reaches ImprimirDANFE through the link
//
// Beside the DANFE it prints the cancelled document with its event, the answer to an
// inutilização, the short green receipt and free text.
//
// Failures: no printer linked: "Componente PosPrinter não associado"; no document and no NF-e
// component: "Componente ZeltNFe não atribuído"; the event print without a document in the
// list: "XML da NFe não informado, obrigatório para o modelo ESCPOS", without a component:
// "Arquivo de Evento não informado!"; the inutilização without a component: "Objeto de
// inutilização não atribuído." (all EZeltException, before the Buffer is touched); an empty
// document list: the list's EListError; the printer's own failures as they come (its Buffer is
// left empty in every case). The PDF operations refuse with "<operation> não implementado em:
// TZeltNFeDANFeESCPOS" (EZeltNFeException).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "printing/device/pos_printer.hpp"
#include "printing/documents/danfe_classes.hpp"

namespace zelt {

class TZeltNFeDANFeESCPOS : public TZeltNFeDANFCEClass {
 public:
  TZeltNFeDANFeESCPOS() = default;
  ~TZeltNFeDANFeESCPOS() override;

  std::string NomeClasse() const override { return "TZeltNFeDANFeESCPOS"; }

  // The receipt printer, borrowed; nullptr unlinks.
  TZeltPosPrinter* PosPrinter() const { return FPosPrinter; }
  void SetPosPrinter(TZeltPosPrinter* impressora);
  // The layout uses the condensed font and its column count.
  bool SuportaCondensado = true;

  // The DANFE of the document (nullptr: the first of the linked component's list). With
  // Cancelada on, the cancelled print instead.
  void ImprimirDANFE(const TNFe* ANFe) override;
  // The same without the item block.
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  // The cancelled document with the first event of the linked component's lote (its data,
  // the authority's answer, the justification or the correction), the consumer and the QR
  // code with the protocol. Cancelada is neither read nor changed here.
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  // The same print.
  void ImprimirEVENTO(const TNFe* ANFe) override;
  // The authority's answer to the linked component's inutilização, under the issuer header of
  // the document (nullptr: the list's first, none for an empty list). The printer is not
  // activated here: its Imprimir opens the port when ControlePorta asks for it.
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override;
  // The document's key, the caller's QR text beside the document's number and protocol, and
  // the caller's message; one copy, whatever NumCopias says.
  void ImprimirCupomVerde(std::string_view QRCode, std::string_view MsgRodape,
                          const TNFe* ANFe) override;
  // Free text: each line of ATexto as it stands (tags work), after the stored logo when ALogo,
  // then a cut or a feed; AVias copies. Not activated here either.
  void ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias, bool ACortaPapel,
                         bool ALogo);

 private:
  // The linked printer, activated; "Componente PosPrinter não associado" without one.
  TZeltPosPrinter& ImpressoraAtiva();

  TZeltPosPrinter* FPosPrinter = nullptr;  // borrowed
};

}  // namespace zelt
