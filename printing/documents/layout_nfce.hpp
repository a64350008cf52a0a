// printing/documents/layout_nfce.hpp
// Pieces the NFC-e report layouts (roll and A4) share: building their controls and the texts
// they print from a document. Texts are the document's as they stand: the band engine draws
// characters, so nothing in them can act as a command; control characters print as blanks.
//   NumeroDocumento(123, true)     // "000000123"
//   NumeroDocumento(123, false)    // "123"
//   DinheiroRS(Currency::FromString("-1.5"))   // "R$ -1,50"
//   TrocarQuebra("A|B", "|")       // "A\rB": a line break of the document becomes a printed one
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "fiscal/model/nfe_classes.hpp"
#include "platform/core/currency.hpp"
#include "platform/report/controles.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/relatorio.hpp"

namespace zelt {

class TZeltDFeReport;

namespace layout_nfce {

// ---- controls ----
// A memo stacked at the top of its container (full width, growing with its text).
TRelMemo& Memo(TRelContainer& c, std::string nome,
               TRelAlinhamento alinhamento = TRelAlinhamento::Centro);
// A one-line label in the box given.
TRelRotulo& Rotulo(TRelContainer& c, std::string nome, double x, double y, double largura,
                   double altura, TRelAlinhamento alinhamento = TRelAlinhamento::Esquerda,
                   std::string texto = {});
// A horizontal rule stacked at the top of its container, espessura pixels thick.
TRelDesenho& Regua(TRelContainer& c, std::string nome, double espessura = 2);
// The font of the control made its own and changed.
void Fonte(TRelControle& c, double tamanho, bool negrito = false, bool italico = false);
// A group of quantidade records; indice follows the record being printed (from 0).
void PercorrerRegistros(TRelGrupo& g, int quantidade, int& indice);

// ---- facts of the document ----
// No authorization protocol yet: the authority has not answered for this document.
bool SemProtocolo(const TNFe& nfe);
// Issued in contingency and not yet authorized: every NFC-e printout says so under its
// contingency title (which stays once it is authorized).
bool PendenteDeAutorizacao(const TNFe& nfe);

// ---- texts ----
// A document issued in contingency says so on every printout, authorized or not (its key and
// XML say so for good); while it has no protocol it says it is pending too.
inline constexpr const char* kEmitidaEmContingencia = "EMITIDA EM CONTINGÊNCIA";
inline constexpr const char* kPendenteDeAutorizacao = "Pendente de Autorização";
// The copy's name a printout without protocol carries, by who keeps it:
//   NomeDaVia(true)    // "Via Consumidor"
//   NomeDaVia(false)   // "Via Empresa"
std::string NomeDaVia(bool viaConsumidor);
// The digits of infNFe.ID (the access key).
std::string DigitosDaChave(const TNFe& nfe);
// nNF in nine digits with leading zeros when formatar, else plain.
std::string NumeroDocumento(int nNF, bool formatar);
// The series in three digits.
std::string SerieDocumento(int serie);
// "R$ " + the money text; a negative value as "R$ -1,50".
std::string DinheiroRS(Currency valor);
std::string DinheiroRS(double valor);
// Every line-break mark of the document replaced by a carriage return.
std::string TrocarQuebra(std::string_view texto, std::string_view quebra);
// A CPF (not a CNPJ) by the count of its letters and digits: at most 11. A masked CPF
// ("123.456.789-09") is a CPF too. Every NFC-e DANFE, the receipt's too, labels its consumer
// by it.
bool EhCPF(std::string_view cnpjcpf);
// The consumer's document after the label of its kind (foreign id, else the masked CPF or CNPJ
// of CNPJCPF); empty when the consumer has neither.
struct TRotulosConsumidor {
  const char* Estrangeiro;
  const char* CPF;
  const char* CNPJ;
};
std::string DocumentoDoConsumidor(const TDest& dest, const TRotulosConsumidor& rotulos);
// The trimmed parts joined by single blanks, an empty part keeping its blank:
//   JuntarPartes({" RUA A ", "", "CENTRO"})   // "RUA A  CENTRO"
std::string JuntarPartes(std::initializer_list<std::string_view> partes);
// A place's address as an address reads: street, number, complement, district and city/state
// apart, and the CEP masked; missing parts leave no separator behind:
//   EnderecoLegivel(entrega)   // "RUA DAS ACÁCIAS, 77 - APTO 12 - VILA MARIANA - SÃO PAULO/SP - CEP 04101-000"
std::string EnderecoLegivel(const TLocal& local);
// The PDF's information: title, the creator "Projeto Zelt" and keywords naming the document
// (number, emission date, consumer, CNPJ/CPF, total).
TRelInfoPDF InfoPDF(const TNFe& nfe, const std::string& titulo, bool formatarNumero);

}  // namespace layout_nfce
}  // namespace zelt
