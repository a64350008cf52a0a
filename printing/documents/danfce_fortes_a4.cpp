// printing/documents/danfce_fortes_a4.cpp
// The A4 sheet. TFormularioA4 builds the report of one document for one print; the component
// chooses the document and the output.
#include "printing/documents/danfce_fortes_a4.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/qt.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using namespace layout_nfce;
using A = TRelAlinhamento;

// Layout lengths here are report pixels on the unscaled page. ExecutarRelatorioA4 scales the
// finished report as a whole, so these constants and the font sizes must not be scaled by hand.
constexpr double kLinha = 16;            // a row of 10-point text
constexpr double kLinhaPequena = 12;     // a row of small text
constexpr double kColunaValor = 110;     // the value column of the totals
constexpr double kFonteItem = 8;         // the item rows' type, in points
// Lower bound of the shrinking loop in Itens. From 8 points in steps of 0.5 the loop makes at most
// six reductions, and a code still too wide at 5 points stays at 5.
constexpr double kFonteItemMinima = 5;   // the smallest a long product code is set in
constexpr double kFolgaCodigo = 6;       // kept clear between the code and the description
constexpr TRelCor kCorDestaque{0xE5E5E5};  // every other item row

// The item grid's columns, from the left; Desconto and Acréscimo only with their switch.
struct TColunas {
  // Each field is the x of a column's left edge, and Fim is the right edge of the grid. A column's
  // width is the difference to the next field, so the fields must stay in ascending order.
  double Produto, Descricao, Quantidade, Unitario, Desconto, Acrescimo, Total, Fim;
};

// Works from the right edge inwards, and the description takes what remains. A width of 700 with
// adjustments gives Total 610, Acrescimo 535, Desconto 465, Unitario 375 and Quantidade 285,
// leaving 185 for the description. Without them Desconto, Acrescimo and Total all fall on 610,
// Unitario moves to 520 and Quantidade to 430, leaving 330.
TColunas Colunas(double largura, bool ajustes) {
  TColunas c{};
  c.Fim = largura;
  c.Total = largura - 90;
  c.Acrescimo = ajustes ? c.Total - 75 : c.Total;
  c.Desconto = ajustes ? c.Acrescimo - 70 : c.Acrescimo;
  c.Unitario = c.Desconto - 90;
  c.Quantidade = c.Unitario - 90;
  c.Produto = 0;
  // Room for a 14-digit GTIN in the items' 8-point type beside its margins.
  c.Descricao = 100;
  return c;
}

// The handlers it installs in the report capture this object and read the document and the
// component through its references. The form, the document and the component must therefore all
// outlive every use of the report, which is also why the form cannot be copied.
class TFormularioA4 {
 public:
  TFormularioA4(const TZeltNFeDANFCeFortesA4& danfe, const TNFe& documento)
      : d(danfe), nfe(documento) {}
  TFormularioA4(const TFormularioA4&) = delete;
  TFormularioA4& operator=(const TFormularioA4&) = delete;

  std::unique_ptr<TRelatorio> Relatorio();

 private:
  const TZeltNFeDANFCeFortesA4& d;
  const TNFe& nfe;
  // Zero-based position in nfe.Det of the item being printed. PercorrerRegistros receives it by
  // reference and the item band's handlers index the list with it; FNumPag does the same for the
  // payments.
  int FNumItem = 0;
  int FNumPag = 0;
  // Set after the last item band prints and read by the column heading's handler, which then stops
  // printing on later pages.
  bool FItensImpressos = false;  // the last item is on the page
  // Usable page width. Relatorio sets it after the margins are adjusted and before any section is
  // built, because the sections compute their positions from it while they are being built.
  double W = 0;

  bool Homologacao() const { return nfe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao; }
  // Any emission type other than normal counts as contingency, not just one particular offline
  // mode.
  bool Contingencia() const { return nfe.Ide.tpEmis != TpcnTipoEmissao::teNormal; }
  // The change recorded in the document wins; the component's vTroco is used only when the
  // document's is zero or less.
  Currency Troco() const { return nfe.pag.vTroco > Currency() ? nfe.pag.vTroco : d.vTroco; }
  std::string Numero() const { return NumeroDocumento(nfe.Ide.nNF, d.FormatarNumeroDocumento); }

  std::string EnderecoEmitente() const;
  std::string FraseTributos() const;
  std::string LinhaFonteTributos() const;
  std::string TextoContribuinte() const;
  std::string TituloFiscal() const;
  std::string TextoQRCode() const;

  // With cabecalho the band is a header of the group, otherwise a detail band.
  TRelBanda& Banda(TRelGrupo& g, const char* nome, double altura, bool cabecalho = false) const;
  // A title right-aligned before the value column and the value in it.
  TRelRotulo& Total(TRelBanda& b, const std::string& nome, std::string titulo, double topo,
                    bool negrito = false) const;
  void Recibo(TRelatorio& rel);
  void Cliche(TRelatorio& rel);
  void Itens(TRelatorio& rel);
  void Totais(TRelatorio& rel);
  void Pagamentos(TRelatorio& rel);
  void Fechamento(TRelatorio& rel);
};

// ---- texts ---------------------------------------------------------------------------------

std::string TFormularioA4::EnderecoEmitente() const {
  const TenderEmit& e = nfe.Emit.EnderEmit;
  std::string r = e.xLgr;
  if (!e.nro.empty()) r += ", " + e.nro;
  for (const std::string* parte : {&e.xCpl, &e.xBairro, &e.xMun, &e.UF})
    if (!parte->empty()) r += " - " + *parte;
  if (e.CEP != 0) {
    // The CEP is held as a number and loses its leading zeros, so it is padded back to 8 digits
    // before the split: 1310100 becomes 01310100 and prints as 01310-100. The padding also
    // guarantees that the split at position 5 is within the string.
    const std::string cep = CompletarEsquerda(std::to_string(e.CEP), 8, '0');
    r += " - " + cep.substr(0, 5) + "-" + cep.substr(5);
  }
  if (!e.fone.empty()) r += " - TEL: " + MascararTelefone(e.fone, "");
  return r;
}

// "Tributos aproxidamente R$: 1,00 Federal, 2,00 Estadual e 3,00 municipal": each value above 0
// with its word; the words run into the next value with a single blank.
std::string TFormularioA4::FraseTributos() const {
  const Currency zero;
  // No positive total means no phrase at all, not even its opening words.
  if (d.vTribFed + d.vTribEst + d.vTribMun <= zero) return {};
  // Decides which word carries the conjunction. With all three values the federal part ends in a
  // comma and the state part in "e"; with only federal 1,00 and state 2,00 the result reads "1,00
  // Federal e 2,00 Estadual".
  const bool estadualEMunicipal = d.vTribEst > zero && d.vTribMun > zero;
  const std::pair<Currency, const char*> partes[] = {
      {d.vTribFed, estadualEMunicipal ? " Federal, " : " Federal e "},
      {d.vTribEst, estadualEMunicipal ? " Estadual e " : " Estadual"},
      {d.vTribMun, " municipal"}};
  std::string r = "Tributos aproxidamente R$:";
  for (const auto& [valor, palavra] : partes) {
    if (valor <= zero) continue;
    // After the opening colon a blank is needed before the first value, while words such as "
    // Federal, " already end in one, so the last character is checked instead of always adding a
    // blank.
    if (r.back() != ' ') r += ' ';
    r += FormatarDinheiro(valor) + palavra;
  }
  return r;
}

// The component's three tax values are used only in the separate mode and when their sum is
// positive. Every other case falls back to the document's own vTotTrib, and a zero there leaves
// the amount out. The source text is independent of both, so the line can hold the source alone.
std::string TFormularioA4::LinhaFonteTributos() const {
  const Currency soma = d.vTribFed + d.vTribEst + d.vTribMun;
  const char* kTitulo = "Informação dos Tributos Totais (Lei Federal 12.741/2012 ) ";
  std::string r;
  if (d.ImprimeTributos == TpcnTributos::trbSeparadamente && soma > Currency())
    r = kTitulo + DinheiroRS(soma);
  else if (nfe.Total.ICMSTot.vTotTrib > Currency())
    r = kTitulo + DinheiroRS(nfe.Total.ICMSTot.vTotTrib);
  if (!Trim(d.FonteTributos).empty()) r += "Fonte : " + d.FonteTributos + "  " + d.ChaveTributos + " ";
  return r;
}

// The taxpayer's observations (the till's "Caixa" and "Venda" among them), the additional
// information and the delivery, each present one on lines of its own: a document without
// additional information, as the till issues them, still names its till and its sale.
std::string TFormularioA4::TextoContribuinte() const {
  const std::string quebra = d.CaractereQuebraDeLinha();
  std::string r;
  // Puts the break before each line except the first, so the text neither starts nor ends with a
  // spare break. One observation "Caixa: 1" followed by the additional information "X" gives
  // "Caixa: 1\rX".
  const auto linha = [&r](const std::string& texto) { r += (r.empty() ? "" : "\r") + texto; };
  if (d.ImprimeInfContr)
    for (const TobsContCollectionItem& o : nfe.InfAdic.obsCont) linha(o.xCampo + ": " + o.xTexto);
  // Emptiness is judged after the component's line-break mark is replaced, while the raw text is
  // what gets appended: the whole result goes through the same replacement once at the end.
  if (!Trim(TrocarQuebra(nfe.InfAdic.infCpl, quebra)).empty()) linha(nfe.InfAdic.infCpl);
  const TEntrega& e = nfe.Entrega;
  // The street decides whether there is a delivery block; without it neither the recipient's name
  // nor the rest of the address is printed.
  if (!e.xLgr.empty()) {
    if (!r.empty()) linha("");  // a blank line sets the delivery apart
    linha("INFORMAÇÕES SOBRE A ENTREGA");
    if (!e.xNome.empty()) linha(e.xNome);
    // Read by whoever delivers: the parts apart, the CEP as the post writes it.
    const std::string endereco = EnderecoLegivel(e);
    if (!endereco.empty()) linha(endereco);
  }
  return TrocarQuebra(r, quebra);
}

std::string TFormularioA4::TituloFiscal() const {
  // The combined case has to be tested first, since either of the single tests below would also
  // accept it and hide the other half of the message.
  if (Homologacao() && Contingencia())
    return "EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO -  SEM VALOR FISCAL";
  if (Homologacao()) return "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
  if (Contingencia()) return kEmitidaEmContingencia;
  return "ÁREA DE MENSAGEM FISCAL";
}

// The authorized document's own QR text, as the roll and the receipt printer print it: a reprint
// after a CSC change, or from another till, must hand the customer the symbol the authority
// holds. Only a document that carries none gets one computed by the component.
std::string TFormularioA4::TextoQRCode() const {
  if (!Trim(nfe.infNFeSupl.qrCode).empty()) return nfe.infNFeSupl.qrCode;
  // Without a linked component either, the text is empty; the caller still creates the barcode
  // control with it.
  if (d.ZeltNFe() != nullptr) return d.ZeltNFe()->GetURLQRCode(nfe);
  return {};
}

// ---- building ------------------------------------------------------------------------------

TRelBanda& TFormularioA4::Banda(TRelGrupo& g, const char* nome, double altura, bool cabecalho) const {
  TRelBanda& b = cabecalho ? g.NovaBandaCabecalho(nome, altura) : g.NovaBandaDetalhe(nome, altura);
  b.AutoAltura = TRelAutoAltura::Expandir;
  b.Bordas.Esquerda = b.Bordas.Direita = true;
  return b;
}

// Returns the value label so that the caller fills in the amount. With W at 700 the title ends at
// 586 and the value runs from 590 to 696, which keeps 4 pixels clear of the right border. The two
// controls are named from nome with "lbl" and "val" in front.
TRelRotulo& TFormularioA4::Total(TRelBanda& b, const std::string& nome, std::string titulo,
                                 double topo, bool negrito) const {
  TRelRotulo& t = Rotulo(b, "lbl" + nome, 0, topo, W - kColunaValor - 4, kLinha, A::Direita,
                         std::move(titulo));
  TRelRotulo& v = Rotulo(b, "val" + nome, W - kColunaValor, topo, kColunaValor - 4, kLinha, A::Direita);
  t.FonteEditavel().Negrito = v.FonteEditavel().Negrito = negrito;
  return v;
}

// Builds the tear-off receipt and the dotted cut line below it. Both bands are hidden when the
// consumer has no name, since the summary line and the signature box are meant for a named
// recipient.
void TFormularioA4::Recibo(TRelatorio& rel) {
  const bool nomeado = !Trim(nfe.Dest.xNome).empty();
  // Page header bands would repeat on every page, so this handler lets them through on page 1
  // alone. Both receipt bands share it, otherwise a cut line could appear without its receipt.
  const auto soNaPrimeira = [](TRelBanda& b, bool& imprimir) { imprimir = b.Relatorio().PaginaAtual() == 1; };

  TRelBanda& b = rel.NovaBandaCabecalhoPagina("rlbReciboHeader", 64);
  // The height is fixed because the panels below are placed by absolute coordinates: the two lower
  // boxes start at 28 and are 36 high, which ends exactly at the band's 64.
  b.AutoAltura = TRelAutoAltura::Fixa;
  b.Visivel = nomeado;
  b.AntesDeImprimir = soNaPrimeira;
  b.Bordas.Todas(true);
  // Left edge of the 130-wide number panel. With W at 700 it is 570, so the date box covers 0 to
  // 130, the signature box 130 to 570 and the number panel 570 to 700.
  const double direita = W - 130;
  TRelMemo& frase = b.Adicionar<TRelMemo>("lRecebemoDe");
  frase.DefinirLimites(4, 2, direita - 8, 10);
  Fonte(frase, 5);
  // The issuer's name is put in by plain text replacement, not by a format function, so percent
  // signs in the name have no special effect on the sentence.
  frase.Texto = SubstituirTudo(
      "RECEBEMOS DE %s OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO", "%s",
      nfe.Emit.xNome);
  TRelRotulo& resumo = Rotulo(b, "lResumo", 4, 14, direita - 8, 10);
  Fonte(resumo, 6);
  resumo.Texto = "EMISSÃO: " + FormatarData(nfe.Ide.dEmi) + "  -  " + "DEST. / REM.: " + nfe.Dest.xNome +
                 "  -  " + "VALOR TOTAL: R$ " + FormatarDinheiro(nfe.Total.ICMSTot.vNF);
  TRelPainel& data = b.Adicionar<TRelPainel>("pDataRecebimento");
  data.DefinirLimites(0, 28, 130, 36);
  data.Bordas.Todas(true);
  Fonte(Rotulo(data, "lDataRecebimento", 3, 1, 124, 8, A::Esquerda, "DATA DE RECEBIMENTO"), 5);
  TRelPainel& assinatura = b.Adicionar<TRelPainel>("pAssinatura");
  assinatura.DefinirLimites(130, 28, direita - 130, 36);
  assinatura.Bordas.Todas(true);
  Fonte(Rotulo(assinatura, "lAssinatura", 3, 1, direita - 136, 8, A::Esquerda,
               "IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"),
        5);
  TRelPainel& nfce = b.Adicionar<TRelPainel>("pNumeroRecibo");
  nfce.DefinirLimites(direita, 0, 130, 64);
  nfce.Bordas.Esquerda = true;
  Fonte(Rotulo(nfce, "lNFCeRecibo", 0, 4, 130, 18, A::Centro, "NFC-e"), 11);
  Fonte(Rotulo(nfce, "lNumeroRecibo", 0, 24, 130, 16, A::Centro, "Nº " + Numero()), 10, true);
  Fonte(Rotulo(nfce, "lSerieRecibo", 0, 42, 130, 16, A::Centro, " Série " + SerieDocumento(nfe.Ide.serie)), 10);

  TRelBanda& divisao = rel.NovaBandaCabecalhoPagina("rlbDivisaoRecibo", 12);
  divisao.AutoAltura = TRelAutoAltura::Fixa;
  divisao.Visivel = nomeado;
  divisao.AntesDeImprimir = soNaPrimeira;
  TRelDesenho& corte = divisao.Adicionar<TRelDesenho>("dCorte");
  corte.Forma = TRelDesenho::TForma::LinhaHorizontal;
  corte.Estilo = TRelEstiloCaneta::Pontilhado;
  corte.Alinhar = TRelAlinhar::Cliente;
}

// Builds the issuer block and the document title as title bands. The logo occupies a fixed box on
// the left, and the issuer's lines stack in a panel that starts at 86, to the right of that box.
void TFormularioA4::Cliche(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaTitulo("rlbDadosCliche", 76);
  b.Bordas.Todas(true);
  TRelImagem& logo = b.Adicionar<TRelImagem>("imgLogo");
  logo.DefinirLimites(4, 3, 75, 70);
  logo.Proporcional = true;
  logo.Centralizar = true;
  // A logo that cannot be loaded stops the print: the sheet is not printed without it.
  const std::string textoLogo = d.Logo();
  if (!textoLogo.empty()) {
    std::error_code erro;
    const std::filesystem::path arquivo(CaminhoDaPlataforma(Trim(textoLogo)));
    // A zero byte can occur in image data but not in a usable path, so such content goes straight
    // to decoding. The error_code overload makes a path the system rejects count as not being a
    // file instead of throwing.
    if (textoLogo.find('\0') == std::string::npos && std::filesystem::is_regular_file(arquivo, erro)) {
      logo.Figura = CarregarFigura(arquivo);
    } else {
      logo.Figura = FiguraDosBytes(textoLogo);
      if (!logo.Figura) throw EZeltException("Erro ao carregar imagem: o Logo não é um arquivo nem uma imagem");
    }
  }

  TRelPainel& emitente = b.Adicionar<TRelPainel>("pEmitente");
  emitente.DefinirLimites(86, 3, W - 90, 0);
  // The panel is created with height 0 and takes its height from the memos inside it, so a hidden
  // trade name or an absent registration number leaves no gap.
  emitente.AutoAltura = TRelAutoAltura::Ajustar;
  const TEmit& e = nfe.Emit;
  TRelMemo& fantasia = Memo(emitente, "lNomeFantasia");
  Fonte(fantasia, 11, true);
  fantasia.Texto = e.xFant;
  fantasia.Visivel = d.ImprimeNomeFantasia;
  Memo(emitente, "lRazaoSocial").Texto = e.xNome;
  Memo(emitente, "lCNPJ").Texto = "CNPJ: " + MascararCNPJ(e.CNPJCPF);
  TRelMemo& im = Memo(emitente, "lInscricaoMunicipal");
  im.Texto = "Inscrição Municipal: " + e.IM;
  im.Visivel = !Trim(e.IM).empty();
  TRelMemo& ie = Memo(emitente, "lInscricaoEstadual");
  ie.Texto = "Inscrição Estadual: " + e.IE;
  ie.Visivel = !Trim(e.IE).empty();
  Memo(emitente, "lEndereco").Texto = EnderecoEmitente();

  TRelBanda& titulo = rel.NovaBandaTitulo("rlbTitulo", 0);
  titulo.AutoAltura = TRelAutoAltura::Ajustar;
  titulo.Bordas.Todas(true);
  TRelMemo& mTitulo = Memo(titulo, "lTitulo");
  mTitulo.FonteEditavel().Negrito = true;
  mTitulo.AdicionarLinha("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica");
  mTitulo.AdicionarLinha("Não permite aproveitamento de crédito de ICMS");
}

// Builds the column heading and one item band that is reused for every entry of nfe.Det. The
// controls are created once here, and the handler below refills them for each record just before
// it prints.
void TFormularioA4::Itens(TRelatorio& rel) {
  const bool ajustes = d.ImprimeDescAcrescItem;
  const TColunas c = Colunas(W, ajustes);
  TRelBanda& cab = rel.NovaBandaCabecalhoColunas("rlbCabecalhoItens", kLinha);
  cab.AutoAltura = TRelAutoAltura::Fixa;
  cab.Bordas.Todas(true);
  cab.Fonte = TRelFonte{"Arial", 8, true};
  Rotulo(cab, "lCabProduto", c.Produto + 3, 2, c.Descricao - c.Produto - 3, kLinhaPequena, A::Esquerda, "Produto");
  Rotulo(cab, "lCabDescricao", c.Descricao, 2, c.Quantidade - c.Descricao, kLinhaPequena, A::Esquerda,
         "Descrição do Produto");
  Rotulo(cab, "lCabQuantidade", c.Quantidade, 2, c.Unitario - c.Quantidade - 3, kLinhaPequena, A::Direita, "Quantidade");
  Rotulo(cab, "lCabUnitario", c.Unitario, 2, c.Desconto - c.Unitario - 3, kLinhaPequena, A::Direita, "Vlr.Unitário");
  // The heading labels are left out entirely when adjustments are off, while the item row creates
  // its labels in both cases and hides them, because the handler refers to them unconditionally.
  if (ajustes) {
    Rotulo(cab, "lCabDesconto", c.Desconto, 2, c.Acrescimo - c.Desconto - 3, kLinhaPequena, A::Direita, "Desconto");
    Rotulo(cab, "lCabAcrescimo", c.Acrescimo, 2, c.Total - c.Acrescimo - 3, kLinhaPequena, A::Direita, "Acrésc/Frete");
  }
  Rotulo(cab, "lCabTotal", c.Total, 2, c.Fim - c.Total - 3, kLinhaPequena, A::Direita, "Valor Total");
  // The heading repeats on the pages that hold items: a page the closing block opens once the
  // last item is printed starts with that block, not with a heading over no rows.
  cab.AntesDeImprimir = [this](TRelBanda&, bool& imprimir) { imprimir = !FItensImpressos; };

  TRelGrupo& g = rel.NovoSubGrupo("subItens");
  // Ties the group's repetition to the number of items, with FNumItem as the position the handlers
  // read.
  PercorrerRegistros(g, nfe.Det.Count(), FNumItem);
  TRelBanda& b = Banda(g, "rlbItem", kLinha);
  b.Fonte = TRelFonte{"Arial", kFonteItem};
  TRelRotulo& codigo = Rotulo(b, "lCodigo", c.Produto + 3, 2, c.Descricao - c.Produto - 3, kLinhaPequena);
  TRelMemo& descricao = b.Adicionar<TRelMemo>("mDescricao");
  descricao.DefinirLimites(c.Descricao, 2, c.Quantidade - c.Descricao - 3, kLinhaPequena);
  TRelRotulo& quantidade =
      Rotulo(b, "lQuantidade", c.Quantidade, 2, c.Unitario - c.Quantidade - 3, kLinhaPequena, A::Direita);
  TRelRotulo& unitario = Rotulo(b, "lUnitario", c.Unitario, 2, c.Desconto - c.Unitario - 3, kLinhaPequena, A::Direita);
  TRelRotulo& desconto = Rotulo(b, "lDesconto", c.Desconto, 2, c.Acrescimo - c.Desconto - 3, kLinhaPequena, A::Direita);
  TRelRotulo& acrescimo = Rotulo(b, "lAcrescimo", c.Acrescimo, 2, c.Total - c.Acrescimo - 3, kLinhaPequena, A::Direita);
  // Without the switch both columns have no width of their own, as they share the x of the total
  // column, so the labels must stay hidden.
  desconto.Visivel = acrescimo.Visivel = ajustes;
  TRelRotulo& total = Rotulo(b, "lTotal", c.Total, 2, c.Fim - c.Total - 3, kLinhaPequena, A::Direita);
  // The handler keeps references to the labels, which belong to the band, and runs while the
  // report is being prepared, long after Itens has returned.
  b.AntesDeImprimir = [this, &codigo, &descricao, &quantidade, &unitario, &desconto, &acrescimo,
                       &total](TRelBanda& banda, bool&) {
    const TDetCollectionItem& det = nfe.Det[static_cast<std::size_t>(FNumItem)];
    const TProd& p = det.Prod;
    // Zero-based odd positions are shaded, so the second, fourth and sixth rows get the colour.
    // The other branch has to clear it, because the same band object prints every row and would
    // otherwise keep the shade.
    if (FNumItem % 2 == 1) banda.CorFundo = kCorDestaque;
    else banda.CorFundo.reset();
    codigo.Texto = p.cProd;
    // A longer code is set smaller rather than run into the description.
    const TRelMedidor& medidor = banda.Relatorio().Medidor();
    TRelFonte& fonte = codigo.FonteEditavel();
    // Restores the full size first: the label is shared by all rows, and without this one long
    // code would leave every later code small.
    fonte.Tamanho = kFonteItem;
    // The label is 97 pixels wide and 6 are kept clear, so a code fits when it measures at most
    // 91. The width is measured again after each half-point step, with the report's own measurer,
    // so the result matches the font metrics the pages are laid out with.
    while (fonte.Tamanho > kFonteItemMinima && medidor.Largura(fonte, codigo.Texto) > codigo.Largura - kFolgaCodigo)
      fonte.Tamanho -= 0.5;
    descricao.Texto = p.xProd;
    if (!det.infAdProd.empty())
      descricao.Texto += " - " + TrocarQuebra(det.infAdProd, d.CaractereQuebraDeLinha());
    quantidade.Texto = d.FormatarQuantidade(p.qCom.ToDouble()) + " " + p.uCom;
    unitario.Texto = "R$ " + d.FormatarValorUnitario(p.vUnCom);
    desconto.Texto = FormatarDinheiro(p.vDesc);
    // Freight, insurance and other charges of the item are added into one column, which is why its
    // heading names both surcharge and freight.
    acrescimo.Texto = FormatarDinheiro(p.vFrete + p.vSeg + p.vOutro);
    total.Texto = DinheiroRS(p.vProd);
  };
  // FNumItem is still the position of the row just printed. With 3 items the flag turns true after
  // position 2, and the column heading stops from the next page on.
  b.AposImprimir = [this](TRelBanda&) { FItensImpressos = FNumItem + 1 >= nfe.Det.Count(); };
}

// These bands belong to the report itself and not to a group, so each prints once, in the order
// created here. Their values are fixed while building, and the optional ones are hidden when there
// is nothing to show.
void TFormularioA4::Totais(TRelatorio& rel) {
  const TICMSTot& t = nfe.Total.ICMSTot;
  const Currency zero;
  TRelBanda& subtotal = Banda(rel, "rlbSubTotal", kLinha);
  subtotal.Bordas.Topo = true;
  Rotulo(subtotal, "lblQtdItens", 4, 0, 180, kLinha, A::Esquerda, "Quantidade Total de Itens:");
  Rotulo(subtotal, "valQtdItens", 184, 0, 80, kLinha, A::Esquerda, FormatarComMascara(nfe.Det.Count(), ",0"));
  Total(subtotal, "SubTotal", "Subtotal :", 0, true).Texto = DinheiroRS(t.vProd);

  TRelBanda& desconto = Banda(rel, "rlbDesconto", kLinha);
  // A zero discount hides the whole band, not just its value, so no empty row remains; the freight
  // band follows the same rule.
  desconto.Visivel = t.vDesc > zero;
  Total(desconto, "Desconto", "Valor Desconto :", 0).Texto = DinheiroRS(t.vDesc);
  TRelBanda& acrescimo = Banda(rel, "rlbAcrescimo", kLinha);
  acrescimo.Visivel = t.vFrete + t.vSeg + t.vOutro > zero;
  Total(acrescimo, "Acrescimo", "Valor Acréscimo :", 0).Texto = DinheiroRS(t.vSeg + t.vOutro);
  TRelBanda& frete = Banda(rel, "rlbFrete", kLinha);
  frete.Visivel = t.vFrete > zero;
  Total(frete, "Frete", "Valor Frete :", 0).Texto = DinheiroRS(t.vFrete);
  TRelBanda& total = Banda(rel, "rlbTotal", kLinha);
  Total(total, "Total", "VALOR TOTAL :", 0, true).Texto = DinheiroRS(t.vNF);
}

void TFormularioA4::Pagamentos(TRelatorio& rel) {
  TRelGrupo& g = rel.NovoSubGrupo("subPagamentos");
  PercorrerRegistros(g, nfe.pag.Count(), FNumPag);
  TRelBanda& titulo = Banda(g, "rlbPagamentoTitulo", kLinha, true);
  titulo.Bordas.Topo = true;
  TRelRotulo& forma = Rotulo(titulo, "lblFormaPagamento", 4, 0, W / 2, kLinha, A::Esquerda, "Forma de Pagamento");
  TRelRotulo& pago = Rotulo(titulo, "lblValorPago", W - kColunaValor, 0, kColunaValor - 4, kLinha, A::Direita,
                            "Valor Pago");
  forma.FonteEditavel().Sublinhado = pago.FonteEditavel().Sublinhado = true;

  TRelBanda& linha = Banda(g, "rlbPagamento", kLinha);
  TRelRotulo& descricao = Rotulo(linha, "lFormaPagamento", 4, 0, W / 2, kLinha);
  TRelRotulo& valor = Rotulo(linha, "lValorPago", W - kColunaValor, 0, kColunaValor - 4, kLinha, A::Direita);
  // Same pattern as the item row: the two labels are shared by all payments, so both texts must be
  // assigned on every call.
  linha.AntesDeImprimir = [this, &descricao, &valor](TRelBanda&, bool&) {
    const TpagCollectionItem& pag = nfe.pag[static_cast<std::size_t>(FNumPag)];
    descricao.Texto = DescricaoFormaPagamento(pag.tPag, pag.xPag);
    valor.Texto = DinheiroRS(pag.vPag);
  };

  // As the group's footer, the change comes after the last payment. The band is not made through
  // Banda, which offers only header and detail bands, so the side borders are set here to keep the
  // frame unbroken.
  TRelBanda& troco = g.NovaBandaRodape("rlbTroco", kLinha);
  troco.Bordas.Esquerda = troco.Bordas.Direita = true;
  troco.Visivel = Troco() > Currency();
  Total(troco, "Troco", "Troco :", 0, true).Texto = DinheiroRS(Troco());
}

// Builds everything below the payments: taxes, the taxpayer's message, the fiscal message with the
// access key, the consumer and the QR code footer. The handler that keeps the last three together
// is installed at the end, once all three bands exist.
void TFormularioA4::Fechamento(TRelatorio& rel) {
  const Currency zero;
  const Currency soma = d.vTribFed + d.vTribEst + d.vTribMun;
  const TICMSTot& t = nfe.Total.ICMSTot;

  TRelBanda& titulo = Banda(rel, "rlbTributosTitulo", kLinha);
  titulo.Bordas.Topo = true;
  titulo.Visivel = d.ImprimeTributos != TpcnTributos::trbNenhum;
  Rotulo(titulo, "lTributosTitulo", 4, 0, W - 8, kLinha, A::Esquerda,
         d.ImprimeTributos == TpcnTributos::trbNormal ? FraseTributos() : "Você pagou aproximadamente : ");

  // Four rows are placed at fixed offsets of 0, 1, 2 and 3 times the row height, so adding a row
  // means raising this height as well.
  TRelBanda& detalhe = Banda(rel, "rlbTributosDetalhe", 4 * kLinha);
  detalhe.Visivel = d.ImprimeTributos == TpcnTributos::trbSeparadamente;
  Total(detalhe, "TributosFederais", "Tributos Federais :", 0).Texto = DinheiroRS(d.vTribFed);
  Total(detalhe, "TributosEstaduais", "Tributos Estaduais :", kLinha).Texto = DinheiroRS(d.vTribEst);
  Total(detalhe, "TributosMunicipais", "Tributos Municipais :", 2 * kLinha).Texto = DinheiroRS(d.vTribMun);
  // The wording follows which taxes are present. Federal with municipal but no state tax reads as
  // services, federal with state but no municipal tax reads as products, and any other combination
  // keeps the text for both. For example, 10,00 federal, 0,00 state and 5,00 municipal gives
  // "pelos serviços :".
  std::string produtos = "pelos produtos/serviços :";
  if (d.vTribFed > zero && d.vTribMun > zero && d.vTribEst <= zero)
    produtos = "pelos serviços :";
  else if (d.vTribFed > zero && d.vTribEst > zero && d.vTribMun <= zero)
    produtos = "pelos produtos :";
  Total(detalhe, "Produtos", produtos, 3 * kLinha).Texto =
      DinheiroRS((t.vProd - t.vDesc + t.vOutro + t.vFrete) - soma);

  TRelBanda& fonte = Banda(rel, "rlbTributosFonte", kLinha);
  TRelMemo& mFonte = Memo(fonte, "lTributosFonte");
  Fonte(mFonte, 8);
  mFonte.Texto = LinhaFonteTributos();

  TRelBanda& contribuinte = Banda(rel, "rlbContribuinte", 0);
  contribuinte.Bordas.Topo = true;
  // Built once and used both to decide whether the band shows and as its content, so the titled
  // area never appears without a message.
  const std::string textoContribuinte = TextoContribuinte();
  contribuinte.Visivel = !Trim(textoContribuinte).empty();
  TRelMemo& tituloContribuinte = Memo(contribuinte, "lTitContribuinte");
  Fonte(tituloContribuinte, 7, true);
  tituloContribuinte.Texto = "ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE";
  TRelMemo& mContribuinte = Memo(contribuinte, "mContribuinte");
  Fonte(mContribuinte, 8);
  mContribuinte.Texto = textoContribuinte;

  TRelBanda& fiscal = Banda(rel, "rlbMensagemFiscal", 0);
  fiscal.Bordas.Topo = true;
  TRelMemo& tituloFiscal = Memo(fiscal, "lTituloFiscal");
  tituloFiscal.FonteEditavel().Negrito = true;
  tituloFiscal.Texto = TituloFiscal();
  // The same facts as the roll's: the sheet may be the only paper the customer takes home
  // from an offline sale, so it says the authority has yet to accept it and whose copy it is.
  TRelMemo& pendente = Memo(fiscal, "lPendente");
  pendente.FonteEditavel().Negrito = true;
  pendente.Texto = PendenteDeAutorizacao(nfe) ? kPendenteDeAutorizacao : "";
  // Hidden when there is nothing pending, so that the empty memo does not take a line between the
  // title and the number.
  pendente.Visivel = !pendente.Texto.empty();
  Memo(fiscal, "lNumeroSerie").Texto =
      "Número " + Numero() + " Série " + SerieDocumento(nfe.Ide.serie) + " Emissão " +
      FormatarDataHora(nfe.Ide.dEmi) + (SemProtocolo(nfe) ? " " + NomeDaVia(d.ViaConsumidor) : "");
  // The address the document carries has priority, and the component is asked only when it is
  // empty. The lookup depends on the state, the environment and the layout version, so all three
  // come from the document and not from the component's settings.
  std::string consulta = nfe.infNFeSupl.urlChave;
  if (consulta.empty() && d.ZeltNFe() != nullptr)
    consulta = d.ZeltNFe()->GetURLConsultaNFCe(nfe.Ide.cUF, nfe.Ide.tpAmb, nfe.infNFe.Versao);
  Memo(fiscal, "lConsulta").Texto = "Consulte pela Chave de Acesso em " + consulta;
  Memo(fiscal, "lTitChave").FonteEditavel().Negrito = true;
  fiscal.Controle<TRelMemo>("lTitChave")->Texto = "CHAVE DE ACESSO";
  TRelMemo& chave = Memo(fiscal, "lChave");
  // Only normal emission with no status code counts as not sent. A contingency document also has
  // no answer yet, but its key must be printed because the customer uses it to look the sale up
  // later.
  const bool naoEnviada = !Contingencia() && nfe.procNFe.cStat == 0;
  // The warning takes the place of the key instead of standing beside it, so a document that was
  // never sent shows no key to consult in this block.
  chave.Texto = naoEnviada ? "NFC-E NÃO ENVIADA PARA SEFAZ" : ChaveDeAcessoEmGrupos(DigitosDaChave(nfe));
  if (naoEnviada) chave.FonteEditavel().Cor = TRelCor::Vermelho();
  TRelMemo& cancelada = Memo(fiscal, "lCancelada");
  // The cancellation mark depends on the component's Cancelada state and not on the document's
  // status, so the caller must set it before printing.
  cancelada.Texto = d.Cancelada() ? "NF-e CANCELADA" : "";
  cancelada.FonteEditavel().Negrito = true;
  cancelada.FonteEditavel().Cor = TRelCor::Vermelho();
  Memo(fiscal, "lMsgFisco").Texto = nfe.procNFe.xMsg;

  TRelBanda& consumidor = Banda(rel, "rlbConsumidor", 0);
  consumidor.Bordas.Topo = true;
  TRelMemo& tituloConsumidor = Memo(consumidor, "lTitConsumidor");
  tituloConsumidor.FonteEditavel().Negrito = true;
  tituloConsumidor.Texto = "CONSUMIDOR";
  const TDest& dest = nfe.Dest;
  // A colon after the label: a dash stuck to the number read as a minus sign.
  const char* kRotulo = "CNPJ/CPF/ID Estrangeiro: ";
  // The same label fills all three slots, so the line reads alike whichever kind of identification
  // the consumer gave. An empty result means that there is no identification to print.
  const std::string documento = DocumentoDoConsumidor(dest, {kRotulo, kRotulo, kRotulo});
  Memo(consumidor, "lConsumidor").Texto =
      documento.empty() ? "CONSUMIDOR NÃO IDENTIFICADO" : documento + " " + dest.xNome;
  const TEnderDest& e = dest.EnderDest;
  Memo(consumidor, "lEnderecoConsumidor").Texto = Trim(JuntarPartes({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun}));

  TRelBanda& rodape = Banda(rel, "rlbRodape", 0);
  rodape.Bordas.Topo = rodape.Bordas.Base = true;
  Memo(rodape, "lConsultaQRCode").Texto = "Consulta via leitor de QR Code";
  TRelCodigoBarras& qr = rodape.Adicionar<TRelCodigoBarras>("imgQRCode");
  qr.Alinhar = TRelAlinhar::Topo;
  qr.Altura = 130;
  qr.Texto = TextoQRCode();
  TRelMemo& protocolo = Memo(rodape, "lProtocolo");
  Fonte(protocolo, 6, true);
  // The receipt date is the sign that a protocol exists. Without it the memo stays empty instead
  // of showing a label with no number.
  if (!nfe.procNFe.dhRecbto.IsUnset())
    protocolo.Texto = "Protocolo de Autorização: " + nfe.procNFe.nProt + " " + FormatarDataHora(nfe.procNFe.dhRecbto);
  // A memo inside a panel: the line keeps clear of the border and wraps instead of running
  // past the printable width.
  TRelPainel& pSistema = rodape.Adicionar<TRelPainel>("pSistema");
  pSistema.Alinhar = TRelAlinhar::Topo;
  pSistema.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& sistema = pSistema.Adicionar<TRelMemo>("lSistema");
  sistema.Alinhamento = A::Direita;
  // The width is the page less 4 pixels on either side, and the lower bound of 0 prevents a
  // negative width on a very narrow page.
  sistema.DefinirLimites(4, 0, std::max(0.0, W - 8), kLinhaPequena);
  sistema.Texto = Trim(d.Sistema).empty() ? "Projeto Zelt" : d.Sistema;
  Fonte(sistema, 6, true, true);

  // The key, the consultation address, the consumer and the QR code are read together: when
  // they do not all fit in what is left of the page, they start the next one together (the QR
  // code alone on a page, away from its key, was the end of some sheets).
  fiscal.AntesDeImprimir = [&consumidor, &rodape](TRelBanda& b, bool&) {
    TRelatorio& r = b.Relatorio();
    double bloco = b.AlturaParaImprimir(r.Medidor());
    // Hidden bands take no room, so counting them could force a page change that is not needed.
    for (const TRelBanda* seguinte : {&consumidor, &rodape})
      if (seguinte->Visivel) bloco += seguinte->AlturaParaImprimir(r.Medidor());
    if (bloco > r.EspacoRestante()) r.NovaPagina();
  };
}

// Order matters: the paper and the margins determine LarguraUtil, which gives W, and only then can
// the sections be built. The sections are called in the order they appear on the sheet.
std::unique_ptr<TRelatorio> TFormularioA4::Relatorio() {
  auto rel = std::make_unique<TRelatorio>("rlReportA4");
  rel->PapelA4();
  TDFeReportFortes::AjustarMargem(*rel, d);
  rel->Fonte = {"Arial", 10};
  // Runs each time the report starts to print, so preparing it again begins from the first item
  // and shows the column heading again.
  rel->AntesDeImprimir = [this](TRelatorio&, bool&) {
    FNumItem = FNumPag = 0;
    FItensImpressos = false;
  };
  W = rel->LarguraUtil();
  Recibo(*rel);
  Cliche(*rel);
  Itens(*rel);
  Totais(*rel);
  Pagamentos(*rel);
  Fechamento(*rel);
  return rel;
}

}  // namespace

// ---- the component -------------------------------------------------------------------------

const TNFe& TZeltNFeDANFCeFortesA4::Documento(const TNFe* ANFe) const {
  if (ANFe != nullptr) return *ANFe;
  if (ZeltNFe() == nullptr) throw EZeltException(kComponenteNaoAtribuidoA4);
  return ZeltNFe()->NotasFiscais().Items(0).NFe();
}

// The common path of every output: build, scale, adjust, lay out the pages, then preview, print or
// write the PDF. It returns the name of the file written, and an empty string for the printer, the
// preview, a buffer or a report without pages.
std::string TZeltNFeDANFCeFortesA4::ExecutarRelatorioA4(const TNFe& nfe, bool paraPDF, std::string* pdf,
                                                        std::set<std::string>* usados) {
  // Declared before the report so that it is destroyed after it, because the report's handlers
  // call back into the form while Preparar runs.
  TFormularioA4 form(*this, nfe);
  std::unique_ptr<TRelatorio> rel = form.Relatorio();
  // The factor is relative to the base resolution: a NovaEscala equal to kPixelsPorPolegada gives
  // 1 and changes nothing. Scaling must come before Preparar, which fixes the pages; zero or
  // negative values are ignored.
  if (AlterarEscalaPadrao && NovaEscala > 0) rel->Escalar(NovaEscala / kPixelsPorPolegada);
  TDFeReportFortes::AjustarReport(*rel, *this);
  const TRelPaginas paginas = rel->Preparar(FRecursos.Medidor());
  std::string titulo = NomeDocumento();
  // The fallback name comes from the key, with "-cancelado" before the suffix when the component
  // is marked as cancelled, so the two sheets of one document get different file names.
  if (titulo.empty()) titulo = DigitosDaChave(nfe) + (Cancelada() ? "-cancelado" : "") + "-nfe.xml";
  TFiltroPDF saida;
  saida.Info = InfoPDF(nfe, titulo, FormatarNumeroDocumento);
  if (!paraPDF) {  // the spooler's job keeps the printer's own name
    if (MostraPreview())
      FRecursos.Saida().Visualizar(paginas, {titulo, rel->Impressao, saida.Info, true});
    else
      FRecursos.Saida().Imprimir(paginas, rel->Impressao);
    return {};
  }
  // A report without pages writes no file and leaves a caller's buffer untouched.
  if (paginas.empty()) return {};
  rel->Impressao.Titulo = titulo;
  TDFeReportFortes::AjustarFiltroStream(saida, *this);
  // A buffer takes priority over a file: the path, the name and the list of used names play no
  // part in that case.
  if (pdf != nullptr) {
    saida.Gravar(paginas, *pdf);
    return {};
  }
  // Only the extension is exchanged, so a title ending in "-nfe.xml" yields a file ending in
  // "-nfe.pdf".
  std::string arquivo = PathPDF() + std::filesystem::path(titulo).replace_extension(".pdf").string();
  // Only the call that writes the whole list passes usados. The index counts from 0, and 1 is
  // added so that the position given for a repeated name counts from 1.
  if (usados != nullptr) arquivo = NomePDFDistinto(arquivo, *usados, FIndexImpressaoIndividual + 1);
  TDFeReportFortes::AjustarFiltroPDF(saida, *this, arquivo);
  saida.Gravar(paginas);
  return saida.NomeArquivo;
}

void TZeltNFeDANFCeFortesA4::ImprimirDANFE(const TNFe* ANFe) { ExecutarRelatorioA4(Documento(ANFe), false, nullptr); }

// Gives the same sheet as ImprimirDANFE: no condensed flag reaches TFormularioA4, so the items are
// printed here too.
void TZeltNFeDANFCeFortesA4::ImprimirDANFEResumido(const TNFe* ANFe) {
  ExecutarRelatorioA4(Documento(ANFe), false, nullptr);
}

void TZeltNFeDANFCeFortesA4::ImprimirDANFEPDF(const TNFe* ANFe) {
  if (ZeltNFe() == nullptr) throw EZeltException(kComponenteNaoAtribuidoA4);
  // Cleared before the work starts, so that a print that fails leaves no name from an earlier call
  // behind.
  SetArquivoPDF("");
  if (ANFe != nullptr) {
    SetArquivoPDF(ExecutarRelatorioA4(*ANFe, true, nullptr));
    return;
  }
  // Without a document the whole list is written. The first callback produces one file and shares
  // the set of names already taken, and the second stores the resulting names in ArquivoPDF.
  GravarPDFsDaLista(
      *this, kComponenteNaoAtribuidoA4,
      [this](const TNFe& nfe, std::set<std::string>& usados) {
        return ExecutarRelatorioA4(nfe, true, nullptr, &usados);
      },
      [this](const std::string& arquivos) { SetArquivoPDF(arquivos); });
}

// Only the buffer is filled; ArquivoPDF keeps whatever it held. With nullptr it renders the list's
// first document, not the whole list as the file version does.
void TZeltNFeDANFCeFortesA4::ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) {
  ExecutarRelatorioA4(Documento(ANFe), true, &pdf);
}

// Unlike ImprimirDANFEPDF, nullptr here means only the first document of the list, because the
// document is resolved through Documento. The name is cleared first for the case where that step
// or the print throws.
void TZeltNFeDANFCeFortesA4::ImprimirDANFEResumidoPDF(const TNFe* ANFe) {
  SetArquivoPDF("");
  SetArquivoPDF(ExecutarRelatorioA4(Documento(ANFe), true, nullptr));
}

void TZeltNFeDANFCeFortesA4::ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* ANFe) {
  ExecutarRelatorioA4(Documento(ANFe), true, &pdf);
}

}  // namespace zelt
