// printing/documents/layout_nfce.cpp
// Controls and texts shared by the NFC-e report layouts.
#include "printing/documents/layout_nfce.hpp"

#include "fiscal/model/mascaras.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "printing/documents/dfe_report.hpp"

namespace zelt::layout_nfce {

// Alinhar places the memo in its container, while Alinhamento places the text inside the memo.
TRelMemo& Memo(TRelContainer& c, std::string nome, TRelAlinhamento alinhamento) {
  TRelMemo& m = c.Adicionar<TRelMemo>(std::move(nome));
  m.Alinhar = TRelAlinhar::Topo;
  m.Alinhamento = alinhamento;
  return m;
}

TRelRotulo& Rotulo(TRelContainer& c, std::string nome, double x, double y, double largura,
                   double altura, TRelAlinhamento alinhamento, std::string texto) {
  TRelRotulo& r = c.Adicionar<TRelRotulo>(std::move(nome));
  r.DefinirLimites(x, y, largura, altura);
  r.Alinhamento = alinhamento;
  r.AutoTamanho = false;  // the box stays as laid out: the text aligns inside it
  r.Texto = std::move(texto);
  return r;
}

TRelDesenho& Regua(TRelContainer& c, std::string nome, double espessura) {
  TRelDesenho& d = c.Adicionar<TRelDesenho>(std::move(nome));
  d.Forma = TRelDesenho::TForma::LinhaHorizontal;
  d.Espessura = espessura;
  d.Alinhar = TRelAlinhar::Topo;
  // The control is two pixels taller than its line, so a rule of 2 takes up 4 in the stack.
  d.Altura = espessura + 2;
  return d;
}

// Weight and slant are overwritten too: a call giving only a size clears bold and italic. The
// family is left alone.
void Fonte(TRelControle& c, double tamanho, bool negrito, bool italico) {
  TRelFonte& f = c.FonteEditavel();
  f.Tamanho = tamanho;
  f.Negrito = negrito;
  f.Italico = italico;
}

// The engine's record numbers count from 1. With quantidade 3, records 1 to 3 set indice to 0, 1
// and 2, and record 4 ends the group with indice still at 2. A quantidade of 0 ends it at once.
// indice is held by reference and must live as long as the group can ask for records.
void PercorrerRegistros(TRelGrupo& g, int quantidade, int& indice) {
  g.AoPedirRegistro = [quantidade, &indice](int registro) {
    if (registro > quantidade) return false;
    indice = registro - 1;
    return true;
  };
}

// A protocol of blanks alone counts as none.
bool SemProtocolo(const TNFe& nfe) { return TrimView(nfe.procNFe.nProt).empty(); }

// A document of normal emission gives false even without a protocol.
bool PendenteDeAutorizacao(const TNFe& nfe) {
  return nfe.Ide.tpEmis != TpcnTipoEmissao::teNormal && SemProtocolo(nfe);
}

std::string NomeDaVia(bool viaConsumidor) {
  return viaConsumidor ? "Via Consumidor" : "Via Empresa";
}

// Dropping the non-digits removes the "NFe" prefix that the Id carries before the key.
std::string DigitosDaChave(const TNFe& nfe) { return SomenteNumeros(nfe.infNFe.ID); }

std::string NumeroDocumento(int nNF, bool formatar) {
  return formatar ? CompletarEsquerda(std::to_string(nNF), 9, '0') : std::to_string(nNF);
}

std::string SerieDocumento(int serie) { return CompletarEsquerda(std::to_string(serie), 3, '0'); }

std::string DinheiroRS(Currency valor) { return DinheiroRS(valor.ToDouble()); }

std::string DinheiroRS(double valor) { return "R$ " + FormatarDinheiro(valor); }

std::string TrocarQuebra(std::string_view texto, std::string_view quebra) {
  // An empty mark means there is nothing to look for, so the text comes back unchanged.
  if (quebra.empty()) return std::string(texto);
  return SubstituirTudo(texto, quebra, "\r");
}

// Punctuation is dropped before counting, so "123.456.789-09" counts 11 and a masked CNPJ 14.
// Empty text counts 0 and passes as a CPF, so callers have to rule it out first.
bool EhCPF(std::string_view cnpjcpf) { return SomenteLetrasENumeros(Trim(cnpjcpf)).size() < 12; }

std::string DocumentoDoConsumidor(const TDest& dest, const TRotulosConsumidor& rotulos) {
  // A blank identifier is none: the document then carries no consumer either.
  if (!TrimView(dest.idEstrangeiro).empty()) return rotulos.Estrangeiro + Trim(dest.idEstrangeiro);
  // Must come before EhCPF, which would take a blank identifier for a CPF and print a label with
  // no number.
  if (TrimView(dest.CNPJCPF).empty()) return {};
  return EhCPF(dest.CNPJCPF) ? rotulos.CPF + MascararCPF(dest.CNPJCPF) : rotulos.CNPJ + MascararCNPJ(dest.CNPJCPF);
}

// The separator depends on a flag and not on r being empty, so an empty first part keeps its blank
// too: {"", "A"} gives " A".
std::string JuntarPartes(std::initializer_list<std::string_view> partes) {
  std::string r;
  bool primeira = true;
  for (std::string_view p : partes) {
    if (!primeira) r += ' ';
    r += TrimView(p);
    primeira = false;
  }
  return r;
}

// Street with number and city with state are joined first, each with its own separator, and then
// count as one part each in the final loop. A number without a street stands alone as "77", with
// no comma before it.
std::string EnderecoLegivel(const TLocal& local) {
  std::string rua = Trim(local.xLgr);
  const std::string numero = Trim(local.nro);
  if (!numero.empty()) rua += (rua.empty() ? "" : ", ") + numero;
  std::string cidade = Trim(local.xMun);
  const std::string uf = Trim(local.UF);
  if (!uf.empty()) cidade += (cidade.empty() ? "" : "/") + uf;
  // A CEP of zero or less means none was given, and the empty text is skipped below.
  const std::string cep = local.CEP > 0 ? "CEP " + MascararCEPNumerico(local.CEP) : std::string();
  std::string r;
  for (const std::string& parte : {rua, Trim(local.xCpl), Trim(local.xBairro), cidade, cep})
    if (!parte.empty()) r += (r.empty() ? "" : " - ") + parte;
  return r;
}

// formatarNumero affects only the number in the keywords: 456 becomes "000.000.456" or stays
// "456".
TRelInfoPDF InfoPDF(const TNFe& nfe, const std::string& titulo, bool formatarNumero) {
  const std::string numero = formatarNumero ? FormatarComMascara(nfe.Ide.nNF, "000,000,000")
                                            : std::to_string(nfe.Ide.nNF);
  TRelInfoPDF info;
  info.Titulo = titulo;
  info.Criador = "Projeto Zelt";
  info.PalavrasChave = "Número:" + numero + "; Data de emissão: " + FormatarData(nfe.Ide.dEmi) +
                       "; Destinatário: " + nfe.Dest.xNome + "; CNPJ: " + nfe.Dest.CNPJCPF +
                       "; Valor total: " + FormatarDinheiro(nfe.Total.ICMSTot.vNF);
  return info;
}

}  // namespace zelt::layout_nfce
