// printing/documents/danfce_fortes.cpp
// The roll reports. TFormulario builds the sale or the cancellation report of one document for
// one print (what the band events need lives in it and goes with it); the component chooses
// the document, the report and the output.
#include "printing/documents/danfce_fortes.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/inscricao_estadual.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/texto_composto.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using namespace layout_nfce;
using A = TRelAlinhamento;

constexpr double kLinha = 12;             // a row of text
constexpr double kLarguraTotalItem = 70;  // the item-total label as first laid out
constexpr double kAlturaQRCode = 140;
constexpr double kLarguraQRLateral = 144;
constexpr double kAlturaQRLateral = 120;
constexpr const char* kDesProd = "[DesProd]";

// The controls of the consumer block, in the consumer band or in the lateral band.
struct TConsumidor {
  TRelMemo* Identificacao = nullptr;
  TRelMemo* Nome = nullptr;
  TRelMemo* Endereco = nullptr;
  TRelMemo* Numero = nullptr;
  TRelMemo* Protocolo = nullptr;
  TRelMemo* DataAutorizacao = nullptr;
  TRelMemo* MsgFiscal = nullptr;
  TRelMemo* Contingencia = nullptr;
};

// Character widths of the item fields, the widest of every item (and of its heading): the
// header and the item lines are both monospaced and padded to these, so every field of every
// line starts in the column of its heading.
struct TColunasItem {
  std::size_t Codigo = 3, Quantidade = 3, Unidade = 2, Unitario = 8, Total = 8;
};

// How the item lines (and their heading) are laid out, decided once per print for all of them:
// their fields are padded to the same columns, so what does not fit one does not fit any.
enum class TFormaItem : std::uint8_t {
  UmaLinha,       // number, code, description, fields and total on one row
  DuasLinhas,     // number, code and description; under them quantity, unit, unit price (total)
  ValoresAParte,  // as DuasLinhas, the unit price (and total) on a row of its own under the
                  // quantity and unit: an 11-digit quantity or a six-letter unit leaves it no room
};

// A row of the totals: a title at the left and its value at the right.
struct TLinha {
  TRelRotulo* Titulo;
  TRelRotulo* Valor;
};

class TFormulario {
 public:
  TFormulario(const TZeltNFeDANFCeFortes& danfe, const TNFe& documento, bool resumido)
      : d(danfe), nfe(documento), fResumido(resumido) {}
  TFormulario(const TFormulario&) = delete;
  TFormulario& operator=(const TFormulario&) = delete;

  std::unique_ptr<TRelatorio> Venda();
  std::unique_ptr<TRelatorio> Cancelamento();

 private:
  const TZeltNFeDANFCeFortes& d;
  const TNFe& nfe;
  bool fResumido;
  int fNumItem = 0;
  int fNumPagto = 0;
  // The characters the last fitted description took (DescricaoAjustada's first guess).
  mutable std::size_t fUltimoAjuste = 0;
  mutable std::optional<TFormaItem> fForma;  // FormaDoItem's answer, found once

  double FLargura = 0;  // the bands' width

  // The key block (sale report).
  TConsumidor FConsumidor;  // the one in use: consumer band or lateral band
  TRelMemo* FTituloConsulta = nullptr;
  TRelMemo* FEnderecoConsulta = nullptr;
  TRelMemo* FChave = nullptr;
  TRelMemo* FCancelada = nullptr;

  // ---- facts of the document ----
  bool Homologacao() const { return nfe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao; }
  bool Contingencia() const { return nfe.Ide.tpEmis != TpcnTipoEmissao::teNormal; }
  bool SemProtocolo() const { return layout_nfce::SemProtocolo(nfe); }
  bool Pendente() const { return PendenteDeAutorizacao(nfe); }
  bool NaoEnviada() const { return nfe.procNFe.cStat == 0; }
  Currency Troco() const { return nfe.pag.vTroco > Currency() ? nfe.pag.vTroco : d.vTroco; }
  const TProd& Prod() const { return nfe.Det[static_cast<std::size_t>(fNumItem)].Prod; }

  // ---- texts ----
  std::string Numero() const { return NumeroDocumento(nfe.Ide.nNF, d.FormatarNumeroDocumento); }
  std::string Serie() const { return SerieDocumento(nfe.Ide.serie); }
  std::string EnderecoEmitente() const;
  std::string TextoQRCode() const;
  std::string EnderecoConsulta() const;
  std::string Chave() const { return ChaveDeAcessoEmGrupos(DigitosDaChave(nfe)); }
  std::string Observacoes() const;
  std::string Tributos() const;
  std::string Sistema() const { return d.Sistema.empty() ? "Projeto Zelt  " : d.Sistema + "        "; }

  // ---- building ----
  std::unique_ptr<TRelatorio> NovoRelatorio(const char* nome) const;
  TLinha NovaLinha(TRelBanda& b, const std::string& nome, std::string titulo, double topo) const;
  TRelBanda& BandaDeLinhas(TRelGrupo& g, const char* nome, bool cabecalho, int linhas) const;
  void Cliche(TRelatorio& rel);
  void Itens(TRelatorio& rel);
  void Ajustes(TRelGrupo& g);
  void Pagamentos(TRelatorio& rel);
  void BandaChave(TRelatorio& rel);
  TConsumidor BandaConsumidor(TRelatorio& rel);
  TConsumidor BandaLateral(TRelatorio& rel);
  void PreencherConsumidor(const TConsumidor& c) const;
  void Rodape(TRelatorio& rel);
  // The system line (right, bold italic 6 pt) and the end gap of EspacoFinal pixels.
  void SistemaEEspacoFinal(TRelBanda& b, const std::string& sufixo) const;
  // Runs before the key, consumer and fiscal-message bands: they show the same controls.
  void PreencherChave(const TRelMedidor& medidor);
  std::string DescricaoAjustada(const std::string& modelo, const std::string& descricao, double largura,
                                const TRelFonte& fonte, const TRelMedidor& medidor) const;
  TColunasItem ColunasItem() const;
  // The form the items take, from the switches and what fits on the roll's width (measured in
  // the items' own font), the same for the heading and every item.
  TFormaItem FormaDoItem(const TColunasItem& c, const TRelFonte& fonte, const TRelMedidor& medidor,
                         double largura) const;
  // The fields after the description (quantity, unit, unit price and, in one line, the total).
  std::string CamposDoItem(const TColunasItem& c, const std::string& quantidade, const std::string& unidade,
                           const std::string& unitario, const std::string& separador,
                           const std::string* total) const;
};

// ---- texts ---------------------------------------------------------------------------------

std::string TFormulario::EnderecoEmitente() const {
  const TenderEmit& e = nfe.Emit.EnderEmit;
  std::string r = e.xLgr;
  if (!e.nro.empty()) r += ", " + e.nro;
  if (!e.xCpl.empty()) r += " " + e.xCpl;
  if (!e.xBairro.empty()) r += " " + e.xBairro;
  if (!e.xMun.empty()) r += " - " + e.xMun;
  if (!e.UF.empty()) r += " - " + e.UF;
  if (e.CEP > 0) r += " " + MascararCEPNumerico(e.CEP);
  if (!e.fone.empty()) r += " Fone: " + MascararTelefone(e.fone, "");
  if (!nfe.Emit.IE.empty()) r += " I.E.: " + MascararInscricaoEstadual(nfe.Emit.IE, e.UF);
  return r;
}

std::string TFormulario::TextoQRCode() const {
  if (!Trim(nfe.infNFeSupl.qrCode).empty()) return nfe.infNFeSupl.qrCode;
  if (d.ZeltNFe() != nullptr) return d.ZeltNFe()->GetURLQRCode(nfe);
  return {};  // no text and no component to make one: no symbol
}

std::string TFormulario::EnderecoConsulta() const {
  if (!nfe.infNFeSupl.urlChave.empty()) return nfe.infNFeSupl.urlChave;
  if (d.ZeltNFe() != nullptr)
    return d.ZeltNFe()->GetURLConsultaNFCe(nfe.Ide.cUF, nfe.Ide.tpAmb, nfe.infNFe.Versao);
  return {};
}

std::string TFormulario::Observacoes() const {
  const std::string quebra = d.CaractereQuebraDeLinha();
  std::string r;
  const auto linha = [&](const std::string& texto) {
    if (!r.empty()) r += '\r';
    r += TrocarQuebra(texto, quebra);
  };
  if (d.ImprimeInfContr)
    for (const TobsContCollectionItem& o : nfe.InfAdic.obsCont) linha(o.xCampo + ": " + o.xTexto);
  if (!nfe.InfAdic.infCpl.empty()) linha(nfe.InfAdic.infCpl);
  const TEntrega& e = nfe.Entrega;
  if (!e.xLgr.empty()) {
    linha("INFORMAÇÕES SOBRE A ENTREGA");
    if (!e.xNome.empty()) linha(e.xNome);
    const std::string endereco = Trim(JuntarPartes({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun, e.UF}));
    if (!endereco.empty()) linha(endereco);
  }
  return r;
}

std::string TFormulario::Tributos() const {
  const Currency soma = d.vTribFed + d.vTribEst + d.vTribMun;
  if (d.ImprimeTributos == TpcnTributos::trbSeparadamente && soma > Currency())
    return "Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + FormatarDinheiro(soma) +
           " Federal R$ " + FormatarDinheiro(d.vTribFed) + " Estadual R$ " +
           FormatarDinheiro(d.vTribEst) + " Municipal R$ " + FormatarDinheiro(d.vTribMun);
  if (d.ImprimeTributos != TpcnTributos::trbNenhum && nfe.Total.ICMSTot.vTotTrib > Currency())
    return "Tributos Totais Incidentes (Lei Federal 12.741/12): R$ " +
           FormatarDinheiro(nfe.Total.ICMSTot.vTotTrib);
  return {};
}

// The line with "[DesProd]" replaced by the trimmed description cut or padded to k characters,
// for the first k from 10 whose line is at least the memo's width less 40 pixels wide (9,999
// when none is: a measurer that never reaches it).
//
// A line only grows with its characters, so the first k is found from a guess by steps that
// double until they pass it, then by halving. The guess is the last item's k (every item's
// line has the same fields around its description, padded to the same columns, so it is
// usually right: two measures), or for the first item the count whose padding blanks make up
// what the line of 10 lacks. Measuring from the far end of the range (a line padded to
// thousands of characters) made every item of a receipt cost a hundred printed lines.
std::string TFormulario::DescricaoAjustada(const std::string& modelo, const std::string& descricao,
                                           double largura, const TRelFonte& fonte,
                                           const TRelMedidor& medidor) const {
  constexpr std::size_t kMenor = 10, kMaior = 9999;
  const double alvo = largura - 40;
  if (alvo <= 0) return {};
  const auto linhaCom = [&](std::size_t k) { return SubstituirTudo(modelo, kDesProd, PadDireita(descricao, k)); };
  const auto alcanca = [&](std::size_t k) { return medidor.Largura(fonte, linhaCom(k)) >= alvo; };
  std::size_t curto = kMenor - 1, longo = 0;  // curto falls short of alvo (or is below 10), longo reaches it
  std::size_t k = fUltimoAjuste;
  if (k <= kMenor) {
    const double menor = medidor.Largura(fonte, linhaCom(kMenor));
    if (menor >= alvo) return linhaCom(fUltimoAjuste = kMenor);
    curto = kMenor;
    const double branco = medidor.Largura(fonte, " ");
    const double falta = branco > 0 ? std::ceil((alvo - menor) / branco) : static_cast<double>(kMaior);
    k = kMenor + static_cast<std::size_t>(std::clamp(falta, 1.0, static_cast<double>(kMaior - kMenor)));
  }
  if (alcanca(k)) {
    longo = k;
    for (std::size_t passo = 1; longo - curto > 1; passo *= 2) {
      const std::size_t j = longo - std::min(passo, longo - curto - 1);
      if (!alcanca(j)) {
        curto = j;
        break;
      }
      longo = j;
    }
  } else {
    curto = k;
    for (std::size_t passo = 1; longo == 0; passo *= 2) {
      if (curto >= kMaior) return linhaCom(fUltimoAjuste = kMaior);
      const std::size_t j = std::min(curto + passo, kMaior);
      if (alcanca(j)) longo = j;
      else curto = j;
    }
  }
  while (longo - curto > 1) {
    const std::size_t meio = curto + (longo - curto) / 2;
    if (alcanca(meio)) longo = meio;
    else curto = meio;
  }
  return linhaCom(fUltimoAjuste = longo);
}

TColunasItem TFormulario::ColunasItem() const {
  TColunasItem c;
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    const TProd& p = nfe.Det[static_cast<std::size_t>(i)].Prod;
    c.Codigo = std::max(c.Codigo, ComprimentoTexto(d.ManterCodigo(p.cEAN, p.cProd)));
    c.Quantidade = std::max(c.Quantidade, ComprimentoTexto(d.FormatarQuantidade(p.qCom.ToDouble(), false)));
    c.Unidade = std::max(c.Unidade, ComprimentoTexto(Trim(p.uCom)));
    c.Unitario = std::max(c.Unitario, ComprimentoTexto(d.FormatarValorUnitario(p.vUnCom)));
    c.Total = std::max(c.Total, ComprimentoTexto(FormatarDinheiro(p.vProd)));
  }
  return c;
}

std::string TFormulario::CamposDoItem(const TColunasItem& c, const std::string& quantidade,
                                      const std::string& unidade, const std::string& unitario,
                                      const std::string& separador, const std::string* total) const {
  std::string r = PadDireita(quantidade, c.Quantidade) + " " + PadDireita(unidade, c.Unidade) + separador +
                  PadDireita(unitario, c.Unitario);
  if (total != nullptr) r += " " + PadEsquerda(*total, c.Total);
  return r;
}

TFormaItem TFormulario::FormaDoItem(const TColunasItem& c, const TRelFonte& fonte, const TRelMedidor& medidor,
                                     double largura) const {
  if (fForma) return *fForma;
  // Each field at its column's full width: the widest value of any item, or its heading.
  const auto cheio = [](std::size_t n) { return std::string(n, '0'); };
  const std::string campos = CamposDoItem(c, cheio(c.Quantidade), cheio(c.Unidade), cheio(c.Unitario), " X ", nullptr);
  const bool camposCabem = medidor.Largura(fonte, std::string(4, ' ') + campos) <= largura;
  if (d.ImprimeEmUmaLinha()) {
    // The row with the shortest description the one-line form gives (10 characters).
    const std::string total = cheio(c.Total);
    const std::string linha = cheio(3) + " " + cheio(c.Codigo) + " " + cheio(10) + " " +
                              CamposDoItem(c, cheio(c.Quantidade), cheio(c.Unidade), cheio(c.Unitario), " X ", &total);
    if (medidor.Largura(fonte, linha) <= largura) return *(fForma = TFormaItem::UmaLinha);
  }
  return *(fForma = camposCabem ? TFormaItem::DuasLinhas : TFormaItem::ValoresAParte);
}

// The width an item's total (or its heading) takes beside the row of its quantity and unit
// price, a blank before it, when both fit on the roll's width; 0 when they do not and the total
// takes a row of its own under them. Each row is judged by what it prints (its padding blanks
// are no ink): a total of nine digits goes under its own row only, and "0,50" stays beside its
// fields on a 58 mm roll, as a total under every item made every receipt longer.
double LarguraDoTotalAoLado(const TRelMedidor& medidor, const TRelFonte& fonte, std::string_view campos,
                            const std::string& total, double largura) {
  const double aoLado = medidor.Largura(fonte, " " + total);
  return medidor.Largura(fonte, TrimDireitaView(campos)) + aoLado <= largura ? aoLado : 0;
}

// ---- building ------------------------------------------------------------------------------

std::unique_ptr<TRelatorio> TFormulario::NovoRelatorio(const char* nome) const {
  auto rel = std::make_unique<TRelatorio>(nome);
  // The paper is the roll's width in whole millimetres: 302 pixels at 96 per inch are 80 mm.
  rel->PapelPersonalizado(std::round(PixelsParaMm(d.LarguraBobina)), 400);
  // A roll has no sheets: a fixed page height only left paper blank after the receipt.
  rel->AlturaIlimitada = true;
  rel->MargemEsquerda = d.MargemEsquerda;
  rel->MargemDireita = d.MargemDireita;
  rel->MargemSuperior = d.MargemSuperior;
  rel->MargemInferior = d.MargemInferior;
  rel->Fonte = {"Arial", 7};
  return rel;
}

TLinha TFormulario::NovaLinha(TRelBanda& b, const std::string& nome, std::string titulo,
                              double topo) const {
  const double w = b.Largura();
  return {&Rotulo(b, "lbl" + nome, 0, topo, w, kLinha, A::Esquerda, std::move(titulo)),
          &Rotulo(b, "val" + nome, 0, topo, w, kLinha, A::Direita)};
}

TRelBanda& TFormulario::BandaDeLinhas(TRelGrupo& g, const char* nome, bool cabecalho,
                                      int linhas) const {
  TRelBanda& b = cabecalho ? g.NovaBandaCabecalho(nome, kLinha * linhas)
                           : g.NovaBandaDetalhe(nome, kLinha * linhas);
  b.AutoAltura = TRelAutoAltura::Fixa;
  return b;
}

void TFormulario::Cliche(TRelatorio& rel) {
  const double W = rel.LarguraUtil();
  TRelBanda& b = rel.NovaBandaDetalhe("rlbDadosCliche", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;

  TRelPainel& pLogo = b.Adicionar<TRelPainel>("pLogo");
  TRelImagem& logo = pLogo.Adicionar<TRelImagem>("imgLogo");
  logo.Proporcional = true;
  logo.Centralizar = true;
  logo.AutoTamanho = d.ExpandeLogoMarca;
  pLogo.Visivel = TDFeReportFortes::CarregarLogo(logo, d.Logo());

  TRelPainel& pCliche = b.Adicionar<TRelPainel>("pCliche");
  pCliche.AutoAltura = TRelAutoAltura::Ajustar;
  const A al = d.ImprimeLogoLateral ? A::Esquerda : A::Centro;
  TRelMemo& fantasia = Memo(pCliche, "lNomeFantasia", al);
  Fonte(fantasia, 9, true);
  fantasia.Visivel = d.ImprimeNomeFantasia;
  fantasia.Texto = nfe.Emit.xFant;
  Memo(pCliche, "lEmpresa", al).Texto = "CNPJ: " + MascararCNPJ(nfe.Emit.CNPJCPF) + " " + nfe.Emit.xNome;
  Memo(pCliche, "lEndereco", al).Texto = EnderecoEmitente();

  if (d.ImprimeLogoLateral) {  // the logo at the left of the cliché
    double largura = d.TamanhoLogoWidth, altura = d.TamanhoLogoHeight;
    if (logo.AutoTamanho && logo.Figura) {
      largura = logo.Figura->Largura;
      altura = logo.Figura->Altura;
    }
    pLogo.DefinirLimites(0, 0, largura, altura);
    logo.Alinhar = TRelAlinhar::Cliente;
    const double x = pLogo.Visivel ? largura : 0;
    pCliche.DefinirLimites(x, 0, std::max(0.0, W - x), 0);
  } else {  // the logo above it, across the band
    pLogo.Alinhar = TRelAlinhar::Topo;
    pLogo.AutoAltura = TRelAutoAltura::Ajustar;
    logo.Alinhar = TRelAlinhar::Topo;
    logo.Largura = d.TamanhoLogoWidth;
    logo.Altura = d.TamanhoLogoHeight;
    pCliche.Alinhar = TRelAlinhar::Topo;
  }

  TRelBanda& msg = rel.NovaBandaDetalhe("rlbMsgDANFe", 0);
  msg.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& m = Memo(msg, "lMsgDANFe");
  Fonte(m, 5, true);
  m.Texto = "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA";

  TRelBanda& cont = rel.NovaBandaDetalhe("rlbMsgContingencia", 0);
  cont.AutoAltura = TRelAutoAltura::Ajustar;
  cont.CorFundo = TRelCor::Prata();
  cont.Visivel = Contingencia() || Homologacao();
  TRelMemo& mc = Memo(cont, "mMsgContingencia");
  mc.FonteEditavel().Negrito = true;
  if (Homologacao()) {
    mc.AdicionarLinha("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO");
    mc.AdicionarLinha("SEM VALOR FISCAL");
  }
  // Issued in contingency stays said once authorized, as on the A4; only the pending line goes.
  if (Contingencia()) mc.AdicionarLinha(kEmitidaEmContingencia);
  if (Pendente()) mc.AdicionarLinha(kPendenteDeAutorizacao);
}

void TFormulario::Itens(TRelatorio& rel) {
  const double W = rel.LarguraUtil();
  const TColunasItem colunas = ColunasItem();
  // The second row of an item starts under the code.
  const std::string recuo(4, ' ');
  const std::string cabecalho = PadDireita("#", 3) + " " + PadDireita("Cód", colunas.Codigo) + " ";
  const std::string vlTotal = "Vl Total";
  // The fields' row: quantity, unit and unit price; with the values apart, quantity and unit
  // on it and the unit price on the next row, under the quantity ("X" before it).
  const auto campos = [this, colunas, recuo](TFormaItem forma, const std::string& quantidade,
                                             const std::string& unidade, const std::string& unitario,
                                             const std::string& vezes) {
    if (forma != TFormaItem::ValoresAParte)
      return TrimDireita(recuo + CamposDoItem(colunas, quantidade, unidade, unitario, vezes, nullptr));
    return TrimDireita(recuo + PadDireita(quantidade, colunas.Quantidade) + " " + unidade);
  };
  const auto valores = [recuo](const std::string& unitario, const std::string& vezes) {
    return TrimDireita(recuo + vezes + unitario);
  };

  // The heading is laid out like the item lines, in their font, one row per row of an item.
  TRelBanda& legenda = rel.NovaBandaDetalhe("rlbLegenda", kLinha);
  legenda.AutoAltura = TRelAutoAltura::Fixa;
  legenda.Visivel = !fResumido;
  legenda.Fonte = d.FonteLinhaItem;
  legenda.Fonte->Negrito = true;
  TRelRotulo& lLegenda = Rotulo(legenda, "lblLegenda", 0, 0, W, kLinha, A::Esquerda);
  TRelRotulo& lLegendaCampos = Rotulo(legenda, "lblLegendaCampos", 0, kLinha, W, kLinha, A::Esquerda);
  TRelRotulo& lLegenda2 = Rotulo(legenda, "lblLegenda2", 0, kLinha, std::max(0.0, W - kLarguraTotalItem), kLinha,
                                 A::Esquerda);
  TRelRotulo& lLegendaTotal = Rotulo(legenda, "lblLegendaTotal", std::max(0.0, W - kLarguraTotalItem), kLinha,
                                     kLarguraTotalItem, kLinha, A::Direita, vlTotal);
  legenda.AntesDeImprimir = [this, &lLegenda, &lLegendaCampos, &lLegenda2, &lLegendaTotal, colunas, cabecalho,
                             vlTotal, campos, valores, W](TRelBanda& b, bool&) {
    const TRelMedidor& medidor = b.Relatorio().Medidor();
    // Measured as the item lines are, so the description gets the same width in both.
    TRelFonte fonteDosItens = lLegenda.FonteEfetiva();
    fonteDosItens.Negrito = false;
    const TFormaItem forma = FormaDoItem(colunas, fonteDosItens, medidor, b.Largura());
    const bool aParte = forma == TFormaItem::ValoresAParte;
    lLegendaCampos.Visivel = aParte;
    lLegenda2.Visivel = lLegendaTotal.Visivel = forma != TFormaItem::UmaLinha;
    if (forma == TFormaItem::UmaLinha) {
      b.Altura = kLinha;
      lLegenda.Texto = DescricaoAjustada(
          cabecalho + kDesProd + " " + CamposDoItem(colunas, "Qtd", "Un", "Vl Unit.", "   ", &vlTotal), "Descrição",
          b.Largura(), fonteDosItens, medidor);
      return;
    }
    lLegenda.Texto = cabecalho + "Descrição";
    const double topo = aParte ? 2 * kLinha : kLinha;
    lLegendaCampos.Texto = campos(forma, "Qtd", "Un", "", "");
    lLegenda2.Texto = aParte ? valores("Vl Unit.", "  ") : campos(forma, "Qtd", "Un", "Vl Unit.", "   ");
    // Beside the fields' headings when both fit, as an item's total beside its fields.
    const double aoLado = LarguraDoTotalAoLado(medidor, lLegenda2.FonteEfetiva(), lLegenda2.Texto, vlTotal, W);
    b.Altura = topo + (aoLado > 0 ? 1 : 2) * kLinha;
    lLegenda2.DefinirLimites(0, topo, W - aoLado, kLinha);
    if (aoLado > 0) lLegendaTotal.DefinirLimites(W - aoLado, topo, aoLado, kLinha);
    else lLegendaTotal.DefinirLimites(0, topo + kLinha, W, kLinha);
  };

  TRelGrupo& g = rel.NovoSubGrupo("subItens");
  g.Visivel = !fResumido;
  PercorrerRegistros(g, nfe.Det.Count(), fNumItem);

  TRelBanda& b = g.NovaBandaDetalhe("rlbDetItem", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  b.Fonte = d.FonteLinhaItem;
  TRelMemo& linha1 = Memo(b, "mLinhaItem", A::Esquerda);
  linha1.Largura = W;
  TRelMemo& linhaCampos = Memo(b, "mLinhaCampos", A::Esquerda);
  linhaCampos.Largura = W;
  TRelPainel& p2 = b.Adicionar<TRelPainel>("pLinhaTotal");
  p2.Alinhar = TRelAlinhar::Topo;
  p2.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& linha2 = p2.Adicionar<TRelMemo>("mLinhaTotal");
  linha2.Alinhar = TRelAlinhar::Esquerda;
  linha2.Largura = std::max(0.0, W - kLarguraTotalItem);
  TRelRotulo& total = Rotulo(p2, "lTotalItem", 0, 0, kLarguraTotalItem, kLinha, A::Direita);
  total.Alinhar = TRelAlinhar::Direita;

  b.AntesDeImprimir = [this, &linha1, &linhaCampos, &p2, &linha2, &total, colunas, campos, valores,
                       W](TRelBanda& banda, bool&) {
    const TRelMedidor& medidor = banda.Relatorio().Medidor();
    const TProd& p = Prod();
    linha1.Limpar();
    total.Texto.clear();
    const std::string inicio = CompletarEsquerda(std::to_string(p.nItem), 3, '0') + " " +
                               PadDireita(d.ManterCodigo(p.cEAN, p.cProd), colunas.Codigo) + " ";
    const std::string quantidade = d.FormatarQuantidade(p.qCom.ToDouble(), false);
    const std::string unidade = Trim(p.uCom);
    const std::string unitario = d.FormatarValorUnitario(p.vUnCom);
    const std::string valor = FormatarDinheiro(p.vProd);
    const double largura = banda.Largura();
    const TRelFonte fonte = linha1.FonteEfetiva();
    const TFormaItem forma = FormaDoItem(colunas, fonte, medidor, largura);
    linhaCampos.Visivel = forma == TFormaItem::ValoresAParte;
    p2.Visivel = forma != TFormaItem::UmaLinha;
    // Composed before it is cut to the characters that fit: a cut between a letter and its
    // accent printed the letter without it.
    const std::string descricao = ComporTexto(Trim(p.xProd));
    if (forma == TFormaItem::UmaLinha) {
      linha1.Texto = DescricaoAjustada(
          inicio + kDesProd + " " + CamposDoItem(colunas, quantidade, unidade, unitario, " X ", &valor),
          descricao, largura, fonte, medidor);
      return;
    }
    if (d.ImprimeEmDuasLinhas() || d.ImprimeEmUmaLinha()) {
      linha1.Texto = DescricaoAjustada(inicio + kDesProd, descricao, largura, fonte, medidor);
    } else {
      linha1.Texto = inicio + descricao;
      const std::string adicional = d.ManterinfAdProd(nfe, fNumItem);
      if (!Trim(adicional).empty()) linha1.Texto += adicional;
    }
    if (forma == TFormaItem::ValoresAParte) {
      linhaCampos.Texto = campos(forma, quantidade, unidade, "", "");
      linha2.Texto = valores(unitario, "X ");
    } else {
      linha2.Texto = campos(forma, quantidade, unidade, unitario, " X ");
    }
    total.Texto = valor;
    const double aoLado = LarguraDoTotalAoLado(medidor, linha2.FonteEfetiva(), linha2.Texto, valor, W);
    linha2.Alinhar = aoLado > 0 ? TRelAlinhar::Esquerda : TRelAlinhar::Topo;
    total.Alinhar = aoLado > 0 ? TRelAlinhar::Direita : TRelAlinhar::Topo;
    linha2.Largura = W - aoLado;
    total.Largura = aoLado > 0 ? aoLado : W;
  };

  Ajustes(g);
  g.NovaBandaRodape("rlbGap", 2).AutoAltura = TRelAutoAltura::Fixa;
}

// The discount, freight and surcharge lines of an item; only the last one printed carries the
// item's net value, and a band without it is one row high.
void TFormulario::Ajustes(TRelGrupo& g) {
  struct TAjuste {
    const char* banda;
    const char* nome;
    const char* titulo;
    bool fonteDoItem;
  };
  static constexpr TAjuste kAjustes[] = {{"rlbDescItem", "Desconto", "Desconto", true},
                                         {"rlbFreteItem", "Frete", "Frete", false},
                                         {"rlbOutroItem", "Acrescimo", "Acréscimo", true}};
  for (const TAjuste& a : kAjustes) {
    TRelBanda& b = BandaDeLinhas(g, a.banda, false, 2);
    if (a.fonteDoItem) b.Fonte = d.FonteLinhaItem;
    const TLinha valor = NovaLinha(b, a.nome, a.titulo, 0);
    const TLinha liquido = NovaLinha(b, std::string("Liquido") + a.nome, "Valor Líquido", kLinha);
    const std::string_view qual = a.banda;
    b.AntesDeImprimir = [this, valor, liquido, qual](TRelBanda& banda, bool& imprimir) {
      const TProd& p = Prod();
      const Currency zero;
      double quanto = 0;
      bool comLiquido = true;
      TValorLiquidoFlag flags;
      if (qual == "rlbDescItem") {
        quanto = d.CalcularValorDescontoItem(nfe, fNumItem);
        valor.Valor->Texto = FormatarComMascara(quanto, "-,0.00");
        comLiquido = p.vFrete + p.vSeg + p.vOutro <= zero;
        flags = {TValorLiquido::TVLDesconto};
      } else if (qual == "rlbFreteItem") {
        quanto = p.vFrete.ToDouble();
        valor.Valor->Texto = FormatarComMascara(quanto, "+,0.00");
        comLiquido = p.vSeg + p.vOutro <= zero;
        flags = {TValorLiquido::TVLFrete, TValorLiquido::TVLDesconto};
      } else {
        quanto = (p.vSeg + p.vOutro).ToDouble();
        valor.Valor->Texto = FormatarComMascara(quanto, "+,0.00");
        flags = {TValorLiquido::TVLFrete, TValorLiquido::TVLDesconto, TValorLiquido::TVLOutros};
      }
      imprimir = d.ImprimeDescAcrescItem && quanto > 0;
      liquido.Titulo->Visivel = liquido.Valor->Visivel = comLiquido;
      liquido.Valor->Texto = FormatarDinheiro(d.CalcularValorLiquidoItem(nfe, fNumItem, flags));
      banda.Altura = comLiquido ? 2 * kLinha : kLinha;
    };
  }
}

void TFormulario::Pagamentos(TRelatorio& rel) {
  const TICMSTot& t = nfe.Total.ICMSTot;
  const Currency zero;
  TRelGrupo& g = rel.NovoSubGrupo("subPagamentos");
  PercorrerRegistros(g, nfe.pag.Count(), fNumPagto);

  TRelBanda& total = BandaDeLinhas(g, "rlbTotal", true, 2);
  total.Fonte = TRelFonte{"Arial", 7, true};
  NovaLinha(total, "QtdItens", "QTD. TOTAL DE ITENS", 0).Valor->Texto =
      CompletarEsquerda(std::to_string(nfe.Det.Count()), 3, '0');
  NovaLinha(total, "ValorTotal", "VALOR TOTAL R$", kLinha).Valor->Texto =
      FormatarDinheiro(t.vProd + nfe.Total.ISSQNtot.vServ);

  const double desconto = d.CalcularValorDescontoTotal(nfe);
  TRelBanda& bDesconto = BandaDeLinhas(g, "rlbTotalDesconto", true, 1);
  bDesconto.Visivel = desconto > 0;
  NovaLinha(bDesconto, "TotalDesconto", "Descontos R$", 0).Valor->Texto = "-" + FormatarDinheiro(desconto);

  TRelBanda& bFrete = BandaDeLinhas(g, "rlbTotalFrete", true, 1);
  bFrete.Visivel = t.vFrete > zero;
  NovaLinha(bFrete, "TotalFrete", "Frete R$", 0).Valor->Texto = "+" + FormatarDinheiro(t.vFrete);

  TRelBanda& bAcrescimo = BandaDeLinhas(g, "rlbTotalAcrescimo", true, 1);
  bAcrescimo.Visivel = t.vSeg + t.vOutro > zero;
  NovaLinha(bAcrescimo, "TotalAcrescimo", "Acréscimos R$", 0).Valor->Texto =
      "+" + FormatarDinheiro(t.vSeg + t.vOutro);

  TRelBanda& aPagar = BandaDeLinhas(g, "rlbTotalAPagar", true, 1);
  aPagar.Fonte = TRelFonte{"Arial", 7, true};
  aPagar.Visivel = t.vFrete + t.vSeg + t.vOutro > zero || t.vDesc > zero;
  NovaLinha(aPagar, "TotalAPagar", "VALOR A PAGAR R$", 0).Valor->Texto = FormatarDinheiro(t.vNF);

  TRelBanda& titulo = BandaDeLinhas(g, "rlbPagamentoTitulo", true, 1);
  NovaLinha(titulo, "PagamentoTitulo", "FORMA DE PAGAMENTO", 0).Valor->Texto = "Valor Pago";

  TRelBanda& pagamento = BandaDeLinhas(g, "rlbPagamento", false, 1);
  const TLinha linha = NovaLinha(pagamento, "Pagamento", "", 0);
  pagamento.AntesDeImprimir = [this, linha](TRelBanda&, bool&) {
    const TpagCollectionItem& pag = nfe.pag[static_cast<std::size_t>(fNumPagto)];
    linha.Titulo->Texto = d.ManterDescricaoPagamentos(pag);
    linha.Valor->Texto = FormatarDinheiro(pag.vPag);
  };

  TRelBanda& troco = g.NovaBandaRodape("rlbTroco", kLinha);
  troco.AutoAltura = TRelAutoAltura::Fixa;
  troco.Visivel = Troco() > zero;
  NovaLinha(troco, "Troco", "Troco R$", 0).Valor->Texto = FormatarDinheiro(Troco());
}

void TFormulario::BandaChave(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaResumo("rlbChaveDeAcesso", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  FTituloConsulta = &Memo(b, "lTitConsulte");
  FTituloConsulta->FonteEditavel().Negrito = true;
  FEnderecoConsulta = &Memo(b, "lURLConsulta");
  // The receipt's own size, shrunk when the address is longer than the roll is wide: a short
  // address (Bahia's) at a larger size would stand out as the largest text of the receipt.
  Fonte(*FEnderecoConsulta, 7);
  FChave = &Memo(b, "lChaveDeAcesso");
  b.AntesDeImprimir = [this](TRelBanda& banda, bool&) { PreencherChave(banda.Relatorio().Medidor()); };
}

TConsumidor TFormulario::BandaConsumidor(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaResumo("rlbConsumidor", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  b.Visivel = !d.ImprimeQRCodeLateral;
  TConsumidor c;
  c.Identificacao = &Memo(b, "lConsumidor");
  c.Identificacao->FonteEditavel().Negrito = true;
  c.Nome = &Memo(b, "lNomeConsumidor");
  c.Endereco = &Memo(b, "lEnderecoConsumidor");
  c.Numero = &Memo(b, "lNumeroSerie");
  c.Numero->FonteEditavel().Negrito = true;
  c.Protocolo = &Memo(b, "lProtocolo");
  c.DataAutorizacao = &Memo(b, "lDataAutorizacao");
  c.Contingencia = &Memo(b, "lContingencia");
  c.Contingencia->FonteEditavel().Negrito = true;
  b.AntesDeImprimir = [this](TRelBanda& banda, bool&) { PreencherChave(banda.Relatorio().Medidor()); };
  return c;
}

TConsumidor TFormulario::BandaLateral(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaResumo("rlbQRLateral", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  b.Visivel = d.ImprimeQRCodeLateral;
  TRelPainel& pQR = b.Adicionar<TRelPainel>("pQRLateral");
  pQR.Alinhar = TRelAlinhar::Esquerda;
  pQR.DefinirLimites(0, 0, kLarguraQRLateral, kAlturaQRLateral);
  TRelCodigoBarras& qr = pQR.Adicionar<TRelCodigoBarras>("imgQRCodeLateral");
  qr.DefinirLimites(0, 0, kLarguraQRLateral, kAlturaQRLateral);
  if (d.ImprimeQRCodeLateral) qr.Texto = TextoQRCode();

  TRelPainel& pDados = b.Adicionar<TRelPainel>("pDadosLateral");
  pDados.Alinhar = TRelAlinhar::Cliente;
  pDados.AutoAltura = TRelAutoAltura::Ajustar;
  pDados.Fonte = TRelFonte{"Arial", 6};
  TConsumidor c;
  c.Identificacao = &Memo(pDados, "lConsumidorLateral");
  c.Nome = &Memo(pDados, "lNomeConsumidorLateral");
  c.Endereco = &Memo(pDados, "lEnderecoConsumidorLateral");
  c.Numero = &Memo(pDados, "mNumeroSerieLateral");
  c.Protocolo = &Memo(pDados, "lProtocoloLateral");
  c.DataAutorizacao = &Memo(pDados, "lDataAutorizacaoLateral");
  c.MsgFiscal = &Memo(pDados, "mMsgFiscalLateral");
  c.Contingencia = &Memo(pDados, "lContingenciaLateral");
  return c;
}

void TFormulario::PreencherConsumidor(const TConsumidor& c) const {
  const TDest& dest = nfe.Dest;
  const std::string documento =
      DocumentoDoConsumidor(dest, {"CONSUMIDOR Id. Estrangeiro: ", "CONSUMIDOR CPF: ", "CONSUMIDOR CNPJ: "});
  const bool identificado = !documento.empty();
  c.Identificacao->Texto = identificado ? documento : "CONSUMIDOR NÃO IDENTIFICADO";
  c.Nome->Texto = dest.xNome;
  c.Nome->Visivel = identificado && !Trim(dest.xNome).empty();

  const TEnderDest& e = dest.EnderDest;
  c.Endereco->Texto = JuntarPartes({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun});
  c.Endereco->Visivel = !c.Endereco->Vazio();

  if (SemProtocolo()) {
    c.Protocolo->Limpar();
    c.DataAutorizacao->Limpar();
    c.Protocolo->Visivel = c.DataAutorizacao->Visivel = false;
  } else {
    c.Protocolo->Texto = "Protocolo de Autorização: " + nfe.procNFe.nProt;
    c.DataAutorizacao->Texto = "Data de Autorização: " + FormatarDataHora(nfe.procNFe.dhRecbto);
    c.DataAutorizacao->Visivel = !nfe.procNFe.dhRecbto.IsUnset();
  }
}

void TFormulario::PreencherChave(const TRelMedidor& medidor) {
  const TConsumidor& c = FConsumidor;
  const std::string via = SemProtocolo() ? " " + NomeDaVia(d.ViaConsumidor) : "";

  c.Contingencia->Limpar();
  c.MsgFiscal->Limpar();
  if (Homologacao()) {
    c.MsgFiscal->AdicionarLinha("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO");
    c.MsgFiscal->AdicionarLinha("SEM VALOR FISCAL");
  }
  c.MsgFiscal->AdicionarLinha(nfe.procNFe.xMsg);
  if (Contingencia()) c.Contingencia->AdicionarLinha(kEmitidaEmContingencia);
  if (Pendente()) c.Contingencia->AdicionarLinha(kPendenteDeAutorizacao);
  c.Contingencia->Visivel = !c.Contingencia->Vazio();
  c.MsgFiscal->Visivel = !c.MsgFiscal->Vazio();

  if (d.ImprimeQRCodeLateral) {
    c.Numero->Limpar();
    c.Numero->AdicionarLinha("NFC-e nº " + Numero() + " ");
    c.Numero->AdicionarLinha("Série " + Serie() + " ");
    c.Numero->AdicionarLinha(FormatarDataHora(nfe.Ide.dEmi));
    c.Numero->AdicionarLinha(via);
  } else {
    c.Numero->Texto = "NFC-e nº " + Numero() + " Série " + Serie() + " " + FormatarDataHora(nfe.Ide.dEmi);
    // The copy's name is one name: on a line of its own when the line cannot hold it whole
    // (wrapped at its blank, the 80 mm roll read "Via" and "Consumidor" on two lines).
    const bool cabe = medidor.Largura(c.Numero->FonteEfetiva(), c.Numero->Texto + via) <= FLargura;
    c.Numero->Texto += cabe || via.empty() ? via : "\r" + Trim(via);
  }

  FTituloConsulta->Texto = "Consulte pela Chave de Acesso em";
  FEnderecoConsulta->Texto = EnderecoConsulta();
  FEnderecoConsulta->Largura = FLargura;
  TDFeReportFortes::DiminuirFonteSeNecessario(*FEnderecoConsulta, 5, medidor);

  const bool naoEnviada = nfe.Ide.tpEmis == TpcnTipoEmissao::teNormal && NaoEnviada();
  FChave->Texto = naoEnviada ? "NFC-E NÃO ENVIADA PARA SEFAZ" : Chave();
  FChave->FonteEditavel().Cor = naoEnviada ? TRelCor::Vermelho() : TRelCor::Preto();

  FCancelada->Visivel = d.Cancelada();
  FCancelada->Texto = "NFC-e CANCELADA";
}

void TFormulario::Rodape(TRelatorio& rel) {
  TRelBanda& b = rel.NovaBandaResumo("rlbRodape", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& obs = Memo(b, "mObsContrib");
  obs.Texto = Observacoes();
  obs.Visivel = !obs.Texto.empty();
  TRelMemo& tributos = Memo(b, "mTributos");
  tributos.Texto = Tributos();
  tributos.Visivel = !tributos.Texto.empty();
  SistemaEEspacoFinal(b, "");
}

void TFormulario::SistemaEEspacoFinal(TRelBanda& b, const std::string& sufixo) const {
  TRelRotulo& sistema = Rotulo(b, "lSistema" + sufixo, 0, 0, b.Largura(), kLinha, A::Direita, Sistema());
  sistema.Alinhar = TRelAlinhar::Topo;
  Fonte(sistema, 6, true, true);
  TRelPainel& gap = b.Adicionar<TRelPainel>("pGap" + sufixo);
  gap.Alinhar = TRelAlinhar::Topo;
  gap.Altura = d.EspacoFinal;
}

std::unique_ptr<TRelatorio> TFormulario::Venda() {
  std::unique_ptr<TRelatorio> rel = NovoRelatorio("rlVenda");
  FLargura = rel->LarguraUtil();
  rel->AntesDeImprimir = [this](TRelatorio&, bool&) { fNumItem = fNumPagto = 0; };
  Cliche(*rel);
  Itens(*rel);
  Pagamentos(*rel);
  BandaChave(*rel);
  const TConsumidor consumidor = BandaConsumidor(*rel);

  TRelBanda& fiscal = rel->NovaBandaResumo("rlbMensagemFiscal", 0);
  fiscal.AutoAltura = TRelAutoAltura::Ajustar;
  FCancelada = &Memo(fiscal, "lCancelada");
  FCancelada->FonteEditavel().Negrito = true;
  TRelMemo& msgFiscal = Memo(fiscal, "lMensagemFiscal");
  fiscal.AntesDeImprimir = [this](TRelBanda& banda, bool&) { PreencherChave(banda.Relatorio().Medidor()); };

  TRelBanda& qr = rel->NovaBandaResumo("rlbQRCode", kAlturaQRCode);
  qr.AutoAltura = TRelAutoAltura::Fixa;
  qr.Visivel = !d.ImprimeQRCodeLateral;
  TRelCodigoBarras& imgQR = qr.Adicionar<TRelCodigoBarras>("imgQRCode");
  imgQR.Alinhar = TRelAlinhar::Cliente;
  if (!d.ImprimeQRCodeLateral) imgQR.Texto = TextoQRCode();

  const TConsumidor lateral = BandaLateral(*rel);
  FConsumidor = d.ImprimeQRCodeLateral ? lateral : consumidor;
  if (!d.ImprimeQRCodeLateral) FConsumidor.MsgFiscal = &msgFiscal;
  PreencherConsumidor(FConsumidor);

  Rodape(*rel);
  return rel;
}

// ---- the cancellation receipt --------------------------------------------------------------

std::unique_ptr<TRelatorio> TFormulario::Cancelamento() {
  std::unique_ptr<TRelatorio> rel = NovoRelatorio("rlCancelamento");
  rel->AntesDeImprimir = [this](TRelatorio&, bool&) { fNumItem = fNumPagto = 0; };
  const std::string quebra = d.CaractereQuebraDeLinha();
  const TEmit& emit = nfe.Emit;

  TRelBanda& cliche = rel->NovaBandaDetalhe("rlbClicheCanc", 0);
  cliche.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& fantasia = Memo(cliche, "lNomeFantasiaCanc");
  Fonte(fantasia, 11, true);
  fantasia.Texto = emit.xFant;
  Memo(cliche, "lRazaoSocialCanc").Texto = emit.xNome;
  std::string documentos = "CNPJ:" + emit.CNPJCPF;
  if (!emit.IE.empty()) documentos += " IE:" + emit.IE;
  if (!emit.IM.empty()) documentos += " IM:" + emit.IM;
  Memo(cliche, "lDocumentosCanc").Texto = documentos;
  Memo(cliche, "lEnderecoCanc").Texto = EnderecoEmitente();
  Regua(cliche, "rlClicheCanc");

  TRelBanda& titulo = rel->NovaBandaDetalhe("rlbTituloCanc", 0);
  titulo.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& mTitulo = Memo(titulo, "lTituloCanc");
  Fonte(mTitulo, 8, true);
  mTitulo.AdicionarLinha("DANFE NFC-e - Documento Auxiliar");
  mTitulo.AdicionarLinha("da Nota Fiscal Eletrônica para Consumidor Final");
  mTitulo.AdicionarLinha("DOCUMENTO CANCELADO");

  TRelBanda& contribuinte = rel->NovaBandaDetalhe("rlbMensagemContribuinteCanc", 0);
  contribuinte.AutoAltura = TRelAutoAltura::Ajustar;
  contribuinte.Visivel = !nfe.InfAdic.infCpl.empty();
  Regua(contribuinte, "rlContribuinteCanc");
  Memo(contribuinte, "lTitContribuinteCanc").Texto = "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE";
  contribuinte.Controle<TRelMemo>("lTitContribuinteCanc")->FonteEditavel().Negrito = true;
  Memo(contribuinte, "mContribuinteCanc").Texto = TrocarQuebra(nfe.InfAdic.infCpl, quebra);

  TRelBanda& consumidor = rel->NovaBandaDetalhe("rlbConsumidorCanc", 0);
  consumidor.AutoAltura = TRelAutoAltura::Ajustar;
  Regua(consumidor, "rlConsumidorCanc");
  TRelMemo& titConsumidor = Memo(consumidor, "lTitConsumidorCanc");
  titConsumidor.FonteEditavel().Negrito = true;
  titConsumidor.Texto = "CONSUMIDOR";
  const TDest& dest = nfe.Dest;
  const std::string documento =
      DocumentoDoConsumidor(dest, {"CONSUMIDOR ID Estrangeiro: ", "CONSUMIDOR CPF: ", "CONSUMIDOR CNPJ: "});
  Memo(consumidor, "lConsumidorCanc").Texto =
      documento.empty() ? "CONSUMIDOR NÃO IDENTIFICADO" : documento + " " + dest.xNome;
  const TEnderDest& e = dest.EnderDest;
  Memo(consumidor, "lEnderecoConsumidorCanc").Texto = JuntarPartes({e.xLgr, e.nro, e.xCpl, e.xBairro, e.xMun});

  TRelBanda& fiscal = rel->NovaBandaDetalhe("rlbMensagemFiscalCanc", 0);
  fiscal.AutoAltura = TRelAutoAltura::Ajustar;
  Regua(fiscal, "rlFiscalCanc");
  TRelMemo& linhaFiscal = Memo(fiscal, "lMsgFiscalCanc");
  Fonte(linhaFiscal, 6, true);
  if (Homologacao())
    linhaFiscal.Texto = "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL";
  else if (Contingencia())
    linhaFiscal.Texto = kEmitidaEmContingencia;
  Memo(fiscal, "lNumeroCanc").Texto = "Número " + Numero() + " - Série " + Serie();
  Memo(fiscal, "lEmissaoCanc").Texto = "Emissão " + FormatarDataHora(nfe.Ide.dEmi) + " - Via " +
                                       (d.ViaConsumidor ? "Consumidor" : "Estabelecimento");
  Regua(fiscal, "rlConsultaCanc");
  TRelMemo& consulta = Memo(fiscal, "lURLConsultaCanc");
  consulta.Texto = "Consulte pela Chave de Acesso em " + EnderecoConsulta();
  Memo(fiscal, "lTitChaveCanc").Texto = "CHAVE DE ACESSO";
  TRelMemo& chave = Memo(fiscal, "lChaveCanc");
  chave.Texto = NaoEnviada() ? "NFC-E NÃO ENVIADA PARA SEFAZ" : Chave();
  if (NaoEnviada()) chave.FonteEditavel().Cor = TRelCor::Vermelho();
  TRelMemo& cancelada = Memo(fiscal, "lCanceladaCanc");
  cancelada.Texto = d.Cancelada() ? "NFC-e CANCELADA" : "";
  cancelada.FonteEditavel().Negrito = true;
  Memo(fiscal, "lMsgCanc").Texto = nfe.procNFe.xMsg;
  fiscal.AntesDeImprimir = [&consulta](TRelBanda& banda, bool&) {
    consulta.Largura = banda.Largura();
    TDFeReportFortes::DiminuirFonteSeNecessario(consulta, 5, banda.Relatorio().Medidor());
  };

  TRelBanda& rodape = rel->NovaBandaDetalhe("rlbRodapeCanc", 0);
  rodape.AutoAltura = TRelAutoAltura::Ajustar;
  Regua(rodape, "rlRodapeCanc");
  Memo(rodape, "lConsultaQRCodeCanc").Texto = "Consulta via leitor de QR Code";
  TRelCodigoBarras& qr = rodape.Adicionar<TRelCodigoBarras>("imgQRCodeCanc");
  qr.Alinhar = TRelAlinhar::Topo;
  qr.Altura = kAlturaQRCode;
  qr.Texto = TextoQRCode();
  TRelMemo& protocolo = Memo(rodape, "lProtocoloCanc");
  Fonte(protocolo, 6, true);
  protocolo.Texto = "Protocolo de Autorização: " + nfe.procNFe.nProt + " " +
                    (nfe.procNFe.dhRecbto.IsUnset() ? std::string() : FormatarDataHora(nfe.procNFe.dhRecbto));
  SistemaEEspacoFinal(rodape, "Canc");
  return rel;
}

}  // namespace

// ---- the component -------------------------------------------------------------------------

std::string TZeltNFeDANFCeFortes::ExecutarRelatorio(const TNFe& nfe, bool cancelamento, bool resumido,
                                                    TZeltNFeDANFCeFiltro filtro, std::string* pdf,
                                                    std::set<std::string>* usados) {
  TFormulario form(*this, nfe, resumido || !ImprimeItens);
  std::unique_ptr<TRelatorio> rel = cancelamento ? form.Cancelamento() : form.Venda();
  if (AlterarEscalaPadrao && NovaEscala > 0) rel->Escalar(NovaEscala / kPixelsPorPolegada);
  TDFeReportFortes::AjustarReport(*rel, *this);
  std::string titulo = NomeDocumento();
  if (titulo.empty()) titulo = DigitosDaChave(nfe) + (cancelamento ? "-cancelado" : "") + "-nfe.xml";
  rel->Impressao.Titulo = titulo;

  const TRelPaginas paginas = rel->Preparar(FRecursos.Medidor());
  const TRelInfoPDF info = InfoPDF(nfe, titulo, FormatarNumeroDocumento);
  if (filtro == TZeltNFeDANFCeFiltro::fiNenhum) {
    if (MostraPreview())
      FRecursos.Saida().Visualizar(paginas, {titulo, rel->Impressao, info, true});
    else
      FRecursos.Saida().Imprimir(paginas, rel->Impressao);
    return {};
  }
  if (paginas.empty()) return {};
  TFiltroPDF saida;
  saida.Info = info;
  if (pdf != nullptr) {
    TDFeReportFortes::AjustarFiltroStream(saida, *this);
    saida.Gravar(paginas, *pdf);
    return {};
  }
  const std::string nome = Trim(NomeDocumento()).empty() ? DigitosDaChave(nfe) + "-nfe.pdf" : NomeDocumento();
  std::string arquivo = std::filesystem::path(nome).has_parent_path() ? nome : PathPDF() + nome;
  if (usados != nullptr) arquivo = NomePDFDistinto(arquivo, *usados, FIndexImpressaoIndividual + 1);
  TDFeReportFortes::AjustarFiltroPDF(saida, *this, arquivo);
  saida.Gravar(paginas);
  return saida.NomeArquivo;
}

void TZeltNFeDANFCeFortes::ImprimirDANFE(const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), false, false, TZeltNFeDANFCeFiltro::fiNenhum, nullptr);
}

void TZeltNFeDANFCeFortes::ImprimirDANFECancelado(const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), true, false, TZeltNFeDANFCeFiltro::fiNenhum, nullptr);
}

void TZeltNFeDANFCeFortes::ImprimirDANFEResumido(const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), false, true, TZeltNFeDANFCeFiltro::fiNenhum, nullptr);
}

void TZeltNFeDANFCeFortes::ImprimirDANFEPDF(const TNFe* ANFe) {
  SetArquivoPDF("");
  if (ANFe != nullptr) {
    SetArquivoPDF(ExecutarRelatorio(*ANFe, false, false, TZeltNFeDANFCeFiltro::fiPDF, nullptr));
    return;
  }
  GravarPDFsDaLista(
      *this, "Componente ZeltNFe não atribuído",
      [this](const TNFe& nfe, std::set<std::string>& usados) {
        return ExecutarRelatorio(nfe, false, false, TZeltNFeDANFCeFiltro::fiPDF, nullptr, &usados);
      },
      [this](const std::string& arquivos) { SetArquivoPDF(arquivos); });
}

void TZeltNFeDANFCeFortes::ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), false, false, TZeltNFeDANFCeFiltro::fiPDF, &pdf);
}

void TZeltNFeDANFCeFortes::ImprimirDANFEResumidoPDF(const TNFe* ANFe) {
  SetArquivoPDF("");
  SetArquivoPDF(ExecutarRelatorio(DocumentoParaImprimir(ANFe), false, true, TZeltNFeDANFCeFiltro::fiPDF, nullptr));
}

void TZeltNFeDANFCeFortes::ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), false, true, TZeltNFeDANFCeFiltro::fiPDF, &pdf);
}

void TZeltNFeDANFCeFortes::ImprimirEVENTO(const TNFe* ANFe) { ImprimirDANFECancelado(ANFe); }

void TZeltNFeDANFCeFortes::ImprimirEVENTOPDF(const TNFe* ANFe) {
  SetArquivoPDF("");
  SetArquivoPDF(ExecutarRelatorio(DocumentoParaImprimir(ANFe), true, false, TZeltNFeDANFCeFiltro::fiPDF, nullptr));
}

void TZeltNFeDANFCeFortes::ImprimirEVENTOPDF(std::string& pdf, const TNFe* ANFe) {
  ExecutarRelatorio(DocumentoParaImprimir(ANFe), true, false, TZeltNFeDANFCeFiltro::fiPDF, &pdf);
}

}  // namespace zelt
