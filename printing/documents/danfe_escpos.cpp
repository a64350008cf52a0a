// printing/documents/danfe_escpos.cpp
// The receipt is built block by block into the printer's Buffer by TRecibo, then printed by
// one Imprimir.
//
// Document text is written composed (a letter and its combining accent as the one accented
// letter, as the code page holds it; a mark that composes with nothing left out: the code pages
// hold none, and printed in a column of its own it took the blank after its letter), so that
// it counts as many columns as it prints, and
// marked: each "<" it holds stands as kMarcaMenor, one character
// wide, so that wrapping, padding and the column spread count it as the one "<" it prints;
// control bytes (but CR and LF) become blanks. A finished line is unmarked on its way into
// the Buffer: each mark becomes a "<" that can start no tag (EscaparTextoTags). Marks can come
// only from here, since marking turns every control byte of the document into a blank.
#include "printing/documents/danfe_escpos.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/inscricao_estadual.hpp"
#include "fiscal/model/mascaras.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/texto_composto.hpp"
#include "printing/device/tag_processor.hpp"
#include "printing/documents/layout_nfce.hpp"
#include "printing/documents/texto_colunas.hpp"

namespace zelt {
namespace {

constexpr char kMarcaMenor = '\x01';
constexpr const char* kCRLF = "\r\n";

// Region widths of the lateral layout, in the printer's page-mode units.
constexpr int kLarguraEsquerda = 270;
constexpr int kLarguraDireita = 325;

std::string Doc(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : ComporSemMarcasSoltas(texto)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '<')
      r += kMarcaMenor;
    else if ((u < 32 && c != '\r' && c != '\n') || u == 127)
      r += ' ';
    else
      r += c;
  }
  return r;
}

std::string DocTrim(std::string_view texto) { return Doc(Trim(texto)); }

std::string ZeroPad(long long valor, std::size_t digitos) {
  return CompletarEsquerda(std::to_string(valor), digitos, '0');
}

std::string Mascarado(Currency v, const char* mascara) {
  return FormatarComMascara(v.ToDouble(), mascara);
}
std::string Mascarado(double v, const char* mascara) { return FormatarComMascara(v, mascara); }

// Pieces joined by single blanks, the blank ones left out.
std::string JuntarComBrancos(std::initializer_list<std::string> pecas) {
  std::string r;
  for (const std::string& p : pecas) {
    const std::string t = Trim(p);
    if (t.empty()) continue;
    if (!r.empty()) r += ' ';
    r += t;
  }
  return r;
}

// Every line of a text ended by CR LF.
std::string ComFimDeLinha(const std::vector<std::string>& linhas) {
  std::string r;
  for (const std::string& l : linhas) r += l + kCRLF;
  return r;
}

class TRecibo {
 public:
  TRecibo(const TZeltNFeDANFeESCPOS& danfe, TZeltPosPrinter& impressora, const TNFe& nfe)
      : d(danfe), p(impressora), nfe(nfe) {
    C = d.SuportaCondensado ? "<c>" : "";
    W = d.SuportaCondensado ? p.ColunasFonteCondensada() : p.ColunasFonteNormal();
    H = W / 2;
    const auto& naoSuportadas = p.TagsNaoSuportadas();
    const bool semModoPagina =
        std::any_of(naoSuportadas.begin(), naoSuportadas.end(),
                    [](const std::string& t) { return IgualSemCaixa(t, "<mp>"); });
    lateralPossivel = d.SuportaCondensado && p.Colunas() > 47 && !semModoPagina;
  }

  void Imprimir() {
    Cabecalho();
    Titulo();
    if (d.ImprimeItens) Itens();
    Totais();
    Pagamentos();
    Chave();
    ConsumidorNumeroEQRCode(ConteudoQRCode());
    InformacoesAdicionais();
    Tributos();
    Rodape();
  }

  // The cancelled document and its event: the first event of the lote, when there is one.
  void Evento(const TInfEventoCollectionItem* evento) {
    Cabecalho();
    if (evento != nullptr) LinhasDoEvento(*evento);
    Linha(TextoConsumidor(false));
    if (evento != nullptr) JustificativaOuCorrecao(evento->InfEvento.detEvento);
    Linha(TextoQRCode(ConteudoQRCode(), true));
    Rodape();
  }

  // The authority's answer to a voided range; comDocumento: the issuer header of nfe first.
  void Inutilizacao(const TRetInutNFe& r, bool comDocumento) {
    Linha("</ce>" + C + "<n>" + Wrap("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E", W) + "</n>");
    Linha("</ae> Não possui valor fiscal, simples representação do fato indicado abaixo.");
    Linha("CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA");
    Linha("</linha_simples>");
    if (comDocumento) {
      Cabecalho();
      Linha("</linha_simples>");
    }
    Linha("</fn></ce><n>INUTILIZAÇÃO</n>");
    const std::string rotulos[][2] = {
        {"ÓRGÃO:", std::to_string(r.cUF)},
        {"AMBIENTE:", r.tpAmb == TpcnTipoAmbiente::taProducao ? "PRODUÇÃO"
                                                               : "HOMOLOGAÇÃO - SEM VALOR FISCAL"},
        {"ANO:", std::to_string(r.ano)},
        {"MODELO:", std::to_string(r.Modelo)},
        {"SERIE:", std::to_string(r.Serie)},
        {"NUM. INUTILIZADA:", std::to_string(r.nNFIni) + " a " + std::to_string(r.nNFFin)},
        {"STATUS:", std::to_string(r.cStat) + " - " + Doc(r.xMotivo)},
        {"NÚM. PROTOCOLO:", Doc(r.nProt) + " " + FormatarDataHora(r.dhRecbto)},
    };
    Rotulados(rotulos, 18);
    Linha("</linha_simples>");
    if (!r.xJust.empty()) {
      Linha("</fn></ce><n>JUSTIFICATIVA</n>");
      Linha("</fn></ae>" + Doc(r.xJust));
      Linha("</linha_simples>");
    }
    Rodape();
  }

  // The document's key, then its QR code (the caller's text) beside its number, series, date
  // and protocol, and the caller's closing message. Always in the two page-mode regions.
  void CupomVerde(std::string_view qrCode, std::string_view msgRodape) {
    Linha("<n>" + Doc(SomenteNumeros(nfe.infNFe.ID)) + "</n>");
    Linha(" ");
    const std::vector<std::string> linhas = LinhasDoTexto(TextoNumero(true));
    const int h = p.CalcularAlturaTexto(static_cast<int>(linhas.size()));
    const int x = std::max(0, kLarguraEsquerda - h / 2) / 2;
    Linha("<mp>" + Regiao(x, 0, h, kLarguraEsquerda - x) +
          TextoQRCode(std::string(qrCode), false));
    Linha(Regiao(kLarguraEsquerda, 0, h, kLarguraDireita) + ComFimDeLinha(linhas) + "</mp>");
    Linha("</ce>" + C + std::string(msgRodape));
    Rodape();
  }

 private:
  void Linha(const std::string& linha) {
    p.Buffer().Add(SubstituirTudo(linha, std::string_view(&kMarcaMenor, 1), EscaparTextoTags("<")));
  }
  std::string Wrap(std::string_view t, int n) const { return QuebrarTexto(t, n); }
  std::string Spread(std::string_view t, int n) const { return EspalharColunas(t, n); }
  std::string Regiao(int x, int y, int h, int w) const {
    return p.ConfigurarRegiaoModoPagina(x, y, h, w, TZeltPosDirecao::dirEsquerdaParaDireita);
  }
  std::string Logo() const {
    const std::string& logo = d.Logo();
    return p.ValidaLogoBmp(logo) ? "<bmp>" + logo + "</bmp>" : "</lf></logo>";
  }
  bool SemProtocolo() const { return Trim(nfe.procNFe.nProt).empty(); }

  // ---- issuer header ----
  void Cabecalho() {
    const TEmit& e = nfe.Emit;
    const TenderEmit& end = e.EnderEmit;
    const std::string cnpj = Doc(MascararCNPJ(e.CNPJCPF));
    const std::string ie = Doc(MascararInscricaoEstadual(e.IE, end.UF));
    const std::string fone = Doc(MascararTelefone(end.fone, ""));
    const bool fantasia = d.ImprimeNomeFantasia && !Trim(e.xFant).empty();

    if (lateralPossivel && d.ImprimeLogoLateral) {
      std::string t = C;
      if (fantasia) t += Wrap("<n>" + Doc(e.xFant) + " </n>", H);
      t += Wrap("<n>" + Doc(e.xNome) + "</n>" + " CNPJ:" + cnpj + " IE:" + ie, H) + kCRLF;
      std::string a = DocTrim(end.xLgr);
      if (!Trim(end.nro).empty()) a += ", " + DocTrim(end.nro);
      a += " ";
      if (!Trim(end.xCpl).empty()) a += DocTrim(end.xCpl) + " ";
      if (!Trim(end.xBairro).empty()) a += DocTrim(end.xBairro) + " ";
      a += DocTrim(end.xMun) + "-" + DocTrim(end.UF) + " ";
      if (!Trim(fone).empty()) a += "<n>" + fone + "</n>";
      t += Wrap(Trim(a), H);
      const int altura =
          std::max(p.CalcularAlturaTexto(static_cast<int>(LinhasDoTexto(t).size())), 250);
      Linha("</zera><mp>" + Regiao(0, 0, altura, kLarguraEsquerda));
      Linha(Logo());
      Linha(Regiao(kLarguraEsquerda, 0, altura, kLarguraDireita) + t + "</mp>");
      return;
    }

    Linha("</zera></ce>" + Logo());
    if (fantasia) Linha("</ce>" + C + "<n>" + Doc(e.xFant) + "</n>");
    Linha("</ce>" + C + Wrap("CNPJ: " + cnpj + " <n>" + Doc(e.xNome) + "</n>", W));
    Linha(C + Wrap(DocTrim(end.xLgr) + ", " + DocTrim(end.nro) + " " + DocTrim(end.xCpl) + " " +
                       DocTrim(end.xBairro) + " " + DocTrim(end.xMun) + "-" + DocTrim(end.UF) +
                       " " + MascararCEPNumerico(end.CEP),
                   W));
    if (Trim(end.fone).empty())
      Linha("</ce></fn>" + C + "I.E.: " + ie);
    else
      Linha("</ce></fn>" + C + Wrap("Fone:<n>" + fone + "</n> I.E.:" + ie, W));
  }

  // ---- title and messages ----
  void Titulo() {
    Linha("</ce>" + C + "<n>" +
          Wrap("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica", W) + "</n>");
    const std::string m = Mensagens('=');
    if (!Trim(m).empty()) Linha(m);
  }

  // The homologation and contingency messages; preenchimento none is the lateral column's.
  std::string Mensagens(std::optional<char> preenchimento) const {
    std::string r;
    if (nfe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao)
      r +=
          "</ce>" + C + "<n>" +
          Wrap("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", preenchimento ? W : W / 2) +
          "</n>" + kCRLF;
    // Issued in contingency stays said once authorized, as on the roll and the A4; the pending
    // line only while there is no protocol.
    if (nfe.Ide.tpEmis != TpcnTipoEmissao::teNormal) {
      const int normal = p.ColunasFonteNormal();
      const char* contingencia = layout_nfce::kEmitidaEmContingencia;
      if (!preenchimento)
        r += "</ce></fn><n>" + Wrap(contingencia, normal / 2) + "</n>" + kCRLF;
      else if (normal < 46)
        r += "</ce></fn><n>" + Wrap(contingencia, normal) + "</n>" + kCRLF;
      else
        r +=
            "</ce></fn><e><n>" + Wrap(contingencia, p.ColunasFonteExpandida()) + "</n></e>" + kCRLF;
      if (SemProtocolo() && preenchimento)
        r += C + "<n>" +
             PadCentro(" Pendente de autorização ", static_cast<std::size_t>(std::max(W, 0)),
                       *preenchimento) +
             "</n>" + kCRLF;
      else if (SemProtocolo())
        r += "</ce>" + C + "<n>Pendente de autorização</n>" + kCRLF;
    }
    return r;
  }

  // ---- items ----
  // The item heading whole, with its words spelt out where they fit, shortened where they do
  // not, and on two lines (as the items' own two lines) where even that is too wide: a heading
  // cut at the last column read "... Valor unit. Val".
  void CabecalhoDosItens() {
    const auto cabe = [&](std::string_view t) {
      return static_cast<long long>(ComprimentoTexto(t)) <= static_cast<long long>(W);  // a "|" is a blank at least
    };
    for (const char* t : {"#|Código|Descrição|Qtde|Un|Valor unit.|Valor total", "#|Cód|Descrição|Qtd|Un|Vl unit.|Vl total"})
      if (cabe(t)) {
        Linha("</ae>" + C + Spread(t, W));
        return;
      }
    Linha("</ae>" + C + Spread("#|Código|Descrição", W));
    Linha("</ae>" + C + Spread("Qtde|Un X Vl unit.|Vl total", W));
  }

  // The values under an item's description, spread to the columns: quantity, unit, unit price
  // and total on one line when they fit with a blank between them; else the quantity and unit
  // on one line and "X" unit price and total on the next (the total on a line of its own when
  // even that is too wide): an 11-digit quantity cut at the last column lost the total.
  std::vector<std::string> ValoresDoItem(const std::string& quantidade, const std::string& unidade,
                                         const std::string& unitario, const std::string& total) const {
    const auto cabe = [&](std::string_view t) {
      return static_cast<long long>(ComprimentoTexto(t)) <= static_cast<long long>(W);  // a "|" is a blank at least
    };
    const std::string largo = PadDireita(quantidade, 15) + " " + PadDireita(unidade, 6) + " X " +
                              PadDireita(unitario, 13) + "|" + total;
    if (W >= 48 && cabe(largo)) return {Spread(largo, W)};
    const std::string junto = quantidade + "|" + unidade + " X " + unitario + "|" + total;
    if (cabe(junto)) return {Spread(junto, W)};
    std::vector<std::string> r = LinhasDoTexto(Wrap(quantidade + " " + unidade, W));
    const std::string valor = "X " + unitario + "|" + total;
    if (cabe(valor)) {
      r.push_back(Spread(valor, W));
    } else {
      r.push_back(Spread("X " + unitario, W));
      r.push_back(Spread("|" + total, W));
    }
    return r;
  }

  void Itens() {
    CabecalhoDosItens();
    for (int i = 0; i < nfe.Det.Count(); ++i) {
      const TDetCollectionItem& det = nfe.Det[static_cast<std::size_t>(i)];
      const TProd& prod = det.Prod;
      const std::string numero = ZeroPad(prod.nItem, 3);
      const std::string codigo = Doc(d.ManterCodigo(prod.cEAN, prod.cProd));
      const std::string descricao = Doc(d.ManterXProd(nfe, i));
      const std::string quantidade = d.FormatarQuantidade(prod.qCom.ToDouble(), false);
      const std::string unidade = DocTrim(prod.uCom);
      const std::string unitario = d.FormatarValorUnitario(prod.vUnCom);
      const std::string total = FormatarDinheiro(prod.vProd);

      const std::string antes = numero + " " + codigo + " ";
      const std::string depois = " " + quantidade + " " + unidade + " X " + unitario + " " + total;
      // An item whose values alone pass the last column prints on two lines, as the two-line
      // form does: on one the printer wrapped them wherever its columns ended.
      const bool umaLinha = d.ImprimeEmUmaLinha() &&
                            ComprimentoTexto(antes) + ComprimentoTexto(depois) <= static_cast<std::size_t>(std::max(W, 0));
      if (umaLinha) {
        std::string texto = descricao;
        std::string resto;
        if (const std::size_t q = texto.find(kCRLF); q != std::string::npos) {
          resto = texto.substr(q + 2);
          texto.resize(q);
        }
        const long long espaco =
            static_cast<long long>(W) -
            static_cast<long long>(ComprimentoTexto(antes) + ComprimentoTexto(depois));
        texto = espaco <= 0 ? std::string() : PadDireita(texto, static_cast<std::size_t>(espaco));
        std::string linha = antes + texto + depois;
        if (!resto.empty()) linha += kCRLF + std::string(ComprimentoTexto(antes), ' ') + resto;
        Linha("</ae>" + C + linha);
      } else {
        Linha("</ae>" + C + numero + " " + codigo + " " + descricao);
        for (const std::string& linha : ValoresDoItem(quantidade, unidade, unitario, total))
          Linha("</ae>" + C + linha);
      }

      if (d.ImprimeDescAcrescItem) {
        const double liquido = d.CalcularValorLiquidoItem(nfe, i);
        const double desconto = d.CalcularValorDescontoItem(nfe, i);
        const Currency acrescimo = prod.vSeg + prod.vOutro;
        const Currency frete = prod.vFrete;
        const Currency zero;
        // The net value stands on the last adjustment line printed.
        const std::string valorLiquido = FormatarDinheiro(liquido);
        if (desconto > 0)
          LinhaDeAjuste("Desconto", Mascarado(desconto, "-,0.00"),
                        acrescimo + frete > zero ? "" : valorLiquido);
        if (frete > zero)
          LinhaDeAjuste("Frete", Mascarado(frete, "+,0.00"), acrescimo > zero ? "" : valorLiquido);
        if (acrescimo > zero) LinhaDeAjuste("Acréscimo", Mascarado(acrescimo, "+,0.00"), valorLiquido);
      }

      if (d.ExibeInforAdicProduto == TinfAdcProd::infSeparadamente && !Trim(det.infAdProd).empty())
        Linha(C + Doc(det.infAdProd));
    }
  }

  // An item's adjustment ("Desconto -10,00", its amounts in one column) and, on the last one
  // printed, the item's net value at the right edge: on one line while both fit, else the net
  // value alone on the next line, as the totals are. Cut at the edge, "1.234.567,89" printed
  // "1.234.5".
  void LinhaDeAjuste(const char* rotulo, const std::string& valor, const std::string& liquido) {
    const std::string ajuste = std::string(rotulo) + " " + PadEsquerda(valor, 15);
    if (liquido.empty()) {
      Linha("</ae>" + C + Spread(ajuste, W));
      return;
    }
    for (const std::string& l : RotuloEValor(ajuste, liquido, W)) Linha("</ae>" + C + l);
  }

  // ---- totals ----
  void Totais() {
    const TICMSTot& t = nfe.Total.ICMSTot;
    const Currency zero;
    const std::string S = d.ImprimeDescAcrescItem ? " total" : "";
    const bool ajustado = t.vDesc > zero ||
                          (t.vICMSDeson > zero && d.ExibeICMSDesoneradoComoDesconto) ||
                          t.vOutro + t.vFrete + t.vSeg > zero;
    const Currency produtos = t.vProd + nfe.Total.ISSQNtot.vServ;

    Linha(C + Spread("Qtde. total de itens|" + ZeroPad(nfe.Det.Count(), 3), W));
    LinhaDeValor("Valor total R$", FormatarDinheiro(produtos), !ajustado);
    const double desconto = d.CalcularValorDescontoTotal(nfe);
    if (desconto > 0) LinhaDeValor("Desconto" + S, Mascarado(desconto, "-,0.00"));
    if (t.vOutro + t.vSeg > zero)
      LinhaDeValor("Acréscimo" + S, Mascarado(t.vOutro + t.vSeg, "+,0.00"));
    if (t.vFrete > zero) LinhaDeValor("Frete" + S, Mascarado(t.vFrete, "+,0.00"));
    if (ajustado) LinhaDeValor("Valor a Pagar R$", FormatarDinheiro(t.vNF), true);
  }

  // ---- payments ----
  void Pagamentos() {
    LinhaDeValor("FORMA DE PAGAMENTO", "VALOR PAGO R$");
    for (const TpagCollectionItem& pag : nfe.pag)
      LinhaDeValor(Doc(d.ManterDescricaoPagamentos(pag)), FormatarDinheiro(pag.vPag));
    const Currency troco = nfe.pag.vTroco > Currency() ? nfe.pag.vTroco : d.vTroco;
    if (troco > Currency()) LinhaDeValor("Troco R$", FormatarDinheiro(troco));
  }

  // A label and its amount, the amount at the right edge: on one line while both fit, else the
  // label on its own line(s) and the amount on the next. An amount is never cut (a digit lost
  // at the edge reads as another amount: "35.000.000.00"). The total the customer pays stands
  // out (destaque): double width where the paper holds it, also on two lines, and single width
  // only where even the amount alone would not fit at double width.
  void LinhaDeValor(const std::string& rotulo, const std::string& valor, bool destaque = false) {
    const std::string inicio = destaque ? "</ae>" + C : C;
    if (destaque && W >= 46) {
      const int metade = W / 2;
      if (ComprimentoTexto(valor) <= static_cast<std::size_t>(metade)) {
        for (const std::string& l : RotuloEValor(rotulo, valor, metade))
          Linha(inicio + "<e>" + l + "</e>");
        return;
      }
    }
    for (const std::string& l : RotuloEValor(rotulo, valor, W)) Linha(inicio + l);
  }

  // The lines of a label and its amount within n columns (LinhaDeValor).
  std::vector<std::string> RotuloEValor(const std::string& rotulo, const std::string& valor, int n) const {
    const auto colunas = static_cast<std::size_t>(n);
    if (ComprimentoTexto(rotulo) + 1 + ComprimentoTexto(valor) <= colunas)
      return {Spread(rotulo + "|" + valor, n)};
    std::vector<std::string> linhas;
    for (const std::string& l : LinhasDoTexto(Wrap(rotulo, n))) linhas.push_back(PadDireita(l, colunas));
    linhas.push_back(ComprimentoTexto(valor) < colunas ? PadEsquerda(valor, colunas) : valor);
    return linhas;
  }

  // ---- access key ----
  void Chave() {
    Linha("</ce>" + C + "<n>Consulte pela Chave de Acesso em</n>");
    std::string endereco = nfe.infNFeSupl.urlChave;
    if (endereco.empty() && d.ZeltNFe() != nullptr)
      endereco = d.ZeltNFe()->GetURLConsultaNFCe(nfe.Ide.cUF, nfe.Ide.tpAmb, nfe.infNFe.Versao);
    // A document that carries no address, printed without a component to find one: no line.
    if (!endereco.empty()) Linha("</ce>" + C + Wrap(Doc(endereco), W));
    Linha("</ce>" + C + Wrap(Doc(ChaveDeAcessoEmGrupos(nfe.infNFe.ID)), W));
  }

  std::string ConteudoQRCode() const {
    if (!Trim(nfe.infNFeSupl.qrCode).empty()) return nfe.infNFeSupl.qrCode;
    if (d.ZeltNFe() != nullptr) return d.ZeltNFe()->GetURLQRCode(nfe);
    return {};
  }

  // The QR code's lines (joined by CR LF, the last one without it: a symbol ends its line);
  // an empty content prints no symbol.
  std::string TextoQRCode(const std::string& conteudo, bool protocolo) const {
    std::vector<std::string> linhas;
    if (protocolo) {
      linhas.emplace_back("</fn></linha_simples>");
      linhas.emplace_back("</ce>Consulta via leitor de QR Code");
    }
    // A module width someone chose for the printer is repeated; without one the printer
    // sizes the symbol to the manual's 25 mm within the paper or the lateral region.
    const TZeltConfigQRCode& config = p.ConfigQRCode();
    const std::string largura =
        config.LarguraModuloAutomatica()
            ? std::string()
            : "<qrcode_largura>" + std::to_string(config.LarguraModulo()) + "</qrcode_largura>";
    if (!conteudo.empty())
      linhas.push_back("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error>" + largura +
                       "<qrcode>" + Doc(conteudo) + "</qrcode>");
    if (protocolo) {
      linhas.push_back(C + "Protocolo de Autorização");
      linhas.push_back(C + DocTrim(nfe.procNFe.nProt) + " " +
                       (nfe.procNFe.dhRecbto.IsUnset() ? std::string()
                                                       : FormatarDataHora(nfe.procNFe.dhRecbto)) +
                       "</fn>");
      linhas.emplace_back("</linha_simples>");
    }
    std::string r;
    for (std::size_t i = 0; i < linhas.size(); ++i) r += (i > 0 ? kCRLF : "") + linhas[i];
    return r;
  }

  std::string TextoConsumidor(bool lateral) const {
    const int n = lateral ? H : W;
    const TDest& dest = nfe.Dest;
    if (TrimView(dest.idEstrangeiro).empty() && TrimView(dest.CNPJCPF).empty())
      return C + "CONSUMIDOR NÃO IDENTIFICADO" + kCRLF;
    std::string titulo;
    if (!dest.idEstrangeiro.empty())
      titulo = "CONSUMIDOR - Id. Estrangeiro " + Doc(dest.idEstrangeiro);
    else if (layout_nfce::EhCPF(dest.CNPJCPF))
      titulo = "CONSUMIDOR - CPF " + Doc(MascararCPF(dest.CNPJCPF));
    else
      titulo = "CONSUMIDOR - CNPJ " + Doc(MascararCNPJ(dest.CNPJCPF));
    std::string r = "</ce>" + C + "<n>" + Wrap(titulo, n) + "</n> " + kCRLF;
    r += Wrap(DocTrim(dest.xNome), n) + kCRLF;
    const TEnderDest& e = dest.EnderDest;
    const std::string endereco =
        JuntarComBrancos({Doc(e.xLgr), Trim(e.xLgr).empty() ? std::string() : Doc(e.nro),
                          Doc(e.xCpl), Doc(e.xBairro), Doc(e.xMun), Doc(e.UF)});
    if (!endereco.empty()) r += C + Wrap(endereco, n) + kCRLF;
    return r;
  }

  std::string TextoNumero(bool lateral) const {
    const int n = lateral ? H : W;
    const auto quebrar = [&](const std::string& parte) {
      return Wrap(SubstituirTudo(parte, "|", lateral ? kCRLF : " "), n);
    };
    const std::string numero =
        d.FormatarNumeroDocumento ? ZeroPad(nfe.Ide.nNF, 9) : std::to_string(nfe.Ide.nNF);
    std::string parte = "NFC-e nº " + numero + " Série " + ZeroPad(nfe.Ide.serie, 3) + "|" +
                        FormatarDataHora(nfe.Ide.dEmi) + "</n>";
    if (SemProtocolo()) parte += d.ViaConsumidor ? "|Via Consumidor" : "|Via Empresa";
    std::string r = "</ce>" + C + "<n>" + quebrar(parte) + kCRLF;
    if (nfe.Ide.tpEmis != TpcnTipoEmissao::teOffLine || !SemProtocolo()) {
      r += C + "<n>" + quebrar("Protocolo de Autorização:</n>|" + DocTrim(nfe.procNFe.nProt)) +
           kCRLF;
      if (!nfe.procNFe.dhRecbto.IsUnset())
        r += C + "<n>" +
             quebrar("Data de Autorização</n>|" + FormatarDataHora(nfe.procNFe.dhRecbto)) + kCRLF;
    }
    return r + "</fn>";
  }

  std::string TextoFiscal() const {
    std::string r;
    if (!Trim(nfe.InfAdic.infAdFisco).empty())
      r += C + SubstituirTudo(Doc(nfe.InfAdic.infAdFisco), Doc(d.CaractereQuebraDeLinha()), kCRLF) +
           kCRLF;
    if (!Trim(nfe.procNFe.xMsg).empty()) r += C + Doc(nfe.procNFe.xMsg) + kCRLF;
    return r;
  }

  void ConsumidorNumeroEQRCode(const std::string& qr) {
    if (!(lateralPossivel && d.ImprimeQRCodeLateral)) {
      Linha(TextoConsumidor(false));
      Linha(TextoNumero(false));
      const std::string f = TextoFiscal();
      if (!Trim(f).empty()) Linha(f);
      const std::string m = Mensagens(' ');
      if (!Trim(m).empty()) Linha(m);
      Linha(TextoQRCode(qr, false));
      return;
    }
    Linha(" ");
    const std::vector<std::string> linhas =
        LinhasDoTexto(kCRLF + TextoConsumidor(true) + TextoNumero(true) + TextoFiscal() +
                      Mensagens(std::nullopt));
    const int q = p.CalcularAlturaQRCodeAlfaNumM(qr);
    const int h = std::max(q, p.CalcularAlturaTexto(static_cast<int>(linhas.size())));
    const int x = std::max(0, kLarguraEsquerda - q / 2) / 2;
    Linha("<mp>" + Regiao(x, 0, h, kLarguraEsquerda - x) + TextoQRCode(qr, false));
    Linha(Regiao(kLarguraEsquerda, 0, h, kLarguraDireita) + ComFimDeLinha(linhas) + "</mp>");
  }

  // ---- additional information ----
  void InformacoesAdicionais() {
    const std::string quebra = Doc(d.CaractereQuebraDeLinha());
    const TInfAdic& ad = nfe.InfAdic;
    if (d.ImprimeInfContr)
      for (const TobsContCollectionItem& o : ad.obsCont)
        Linha(C + SubstituirTudo(DocTrim(o.xCampo) + ": " + DocTrim(o.xTexto), quebra, kCRLF));
    if (!Trim(ad.infCpl).empty()) Linha(C + SubstituirTudo(Doc(ad.infCpl), quebra, kCRLF));
    const TEntrega& e = nfe.Entrega;
    if (!e.xLgr.empty()) {
      std::string r = C + "INFORMAÇÕES SOBRE A ENTREGA" + kCRLF;
      if (!e.xNome.empty()) r += Wrap(DocTrim(e.xNome), W) + kCRLF;
      const std::string endereco = JuntarComBrancos(
          {Doc(e.xLgr), Doc(e.nro), Doc(e.xCpl), Doc(e.xBairro), Doc(e.xMun), Doc(e.UF)});
      if (!endereco.empty()) r += C + Wrap(endereco, W) + kCRLF;
      Linha(r);
    }
  }

  // ---- approximate taxes ----
  void Tributos() {
    if (d.ImprimeTributos == TpcnTributos::trbNenhum) return;
    const Currency soma = d.vTribFed + d.vTribEst + d.vTribMun;
    if (d.ImprimeTributos == TpcnTributos::trbSeparadamente && soma > Currency()) {
      Linha(C +
            Wrap("Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + FormatarDinheiro(soma) +
                     " Federal R$ " + FormatarDinheiro(d.vTribFed) + " Estadual R$ " +
                     FormatarDinheiro(d.vTribEst) + " Municipal R$ " + FormatarDinheiro(d.vTribMun),
                 W));
    } else if (nfe.Total.ICMSTot.vTotTrib > Currency()) {
      Linha(C + Wrap("Tributos Totais Incidentes (Lei Federal 12.741/12): R$ " +
                         FormatarDinheiro(nfe.Total.ICMSTot.vTotTrib),
                     W));
    }
  }

  // ---- events ----
  void LinhasDoEvento(const TInfEventoCollectionItem& item) {
    const TInfEvento& e = item.InfEvento;
    const TRetInfEvento& r = item.RetInfEvento;
    const std::string numero =
        d.FormatarNumeroDocumento ? ZeroPad(nfe.Ide.nNF, 9) : std::to_string(nfe.Ide.nNF);
    Linha("</fn></ce><n>Nota Fiscal para Consumidor Final</n>");
    Linha("Número: " + numero + " Série: " + ZeroPad(nfe.Ide.serie, 3));
    Linha("Emissão: " + FormatarDataHora(nfe.Ide.dEmi) + "</n>");
    if (nfe.Total.ICMSTot.vNF > Currency()) {
      // The amount whole: on the next line where it does not fit beside its label.
      const std::string rotulo = "Valor Documento: R$", valor = FormatarDinheiro(nfe.Total.ICMSTot.vNF);
      const int n = p.ColunasFonteNormal();
      std::vector<std::string> linhas{rotulo + " " + valor};
      if (ComprimentoTexto(linhas[0]) > static_cast<std::size_t>(std::max(n, 0))) linhas = RotuloEValor(rotulo, valor, n);
      linhas.back() += "</n>";
      for (const std::string& l : linhas) Linha(l);
    }
    Linha(" ");
    Linha(C + "CHAVE ACESSO");
    Linha(Doc(ChaveDeAcessoEmGrupos(SomenteNumeros(nfe.infNFe.ID))));
    Linha("</linha_simples>");
    Linha("</fn><n>EVENTO</n>");
    const std::string rotulos[][2] = {
        {"Evento:", e.TipoEvento()},
        {"Descrição:", e.DescEvento()},
        {"Orgão:", std::to_string(e.cOrgao())},
        {"Ambiente:", r.tpAmb == TpcnTipoAmbiente::taProducao ? "PRODUCAO"
                                                               : "HOMOLOGAÇÃO - SEM VALOR FISCAL"},
        {"Emissão:", FormatarDataHora(e.dhEvento)},
        {"Sequencia:", std::to_string(e.nSeqEvento)},
        {"Versão:", Doc(e.versaoEvento)},
        {"Status:", Doc(r.xMotivo)},
        {"Protocolo:", Doc(r.nProt)},
        {"Registro:", FormatarDataHora(r.dhRegEvento)},
    };
    Rotulados(rotulos, 11);
    Linha("</linha_simples>");
  }

  void JustificativaOuCorrecao(const TDetEvento& det) {
    const char* titulo = !det.xJust.empty() ? "JUSTIFICATIVA" : "CORREÇÃO";
    const std::string& texto = !det.xJust.empty() ? det.xJust : det.xCorrecao;
    if (texto.empty()) return;
    Linha("</linha_simples>");
    Linha("</fn></ce><n>" + std::string(titulo) + "</n>");
    Linha("</fn></ae>" + Doc(texto));
  }

  // Each label filled with blanks to largura, then its value; the first line resets the font
  // and the alignment.
  template <std::size_t N>
  void Rotulados(const std::string (&rotulos)[N][2], std::size_t largura) {
    for (std::size_t i = 0; i < N; ++i)
      Linha((i == 0 ? "</fn></ae>" : "") + PadDireita(rotulos[i][0], largura) + rotulos[i][1]);
  }

  // ---- footer ----
  void Rodape() {
    if (!d.Sistema.empty()) Linha("</ce>" + C + Wrap(d.Sistema, W));
    if (!d.Site.empty()) Linha("</ce>" + C + Wrap(d.Site, W));
    Linha(p.CortaPapel ? "</corte>" : "</pular_linhas>");
  }

  const TZeltNFeDANFeESCPOS& d;
  TZeltPosPrinter& p;
  const TNFe& nfe;
  std::string C;
  int W = 0;
  int H = 0;
  bool lateralPossivel = false;
};

// One print: the lines that montar writes into the printer's Buffer, then one Imprimir.
void ImprimirRecibo(const TZeltNFeDANFeESCPOS& danfe, TZeltPosPrinter& impressora,
                    const TNFe& nfe, const std::function<void(TRecibo&)>& montar, int copias) {
  try {
    TRecibo recibo(danfe, impressora, nfe);
    montar(recibo);
  } catch (...) {
    impressora.Buffer().Clear();  // a half-built receipt must not lead the next print
    throw;
  }
  impressora.Imprimir({}, false, true, true, copias);
}

}  // namespace

TZeltNFeDANFeESCPOS::~TZeltNFeDANFeESCPOS() { SetPosPrinter(nullptr); }

void TZeltNFeDANFeESCPOS::SetPosPrinter(TZeltPosPrinter* impressora) {
  if (impressora == FPosPrinter) return;
  if (FPosPrinter != nullptr) FPosPrinter->CancelarAvisoDeRemocao(this);
  FPosPrinter = impressora;
  if (impressora != nullptr)
    impressora->PedirAvisoDeRemocao(this, [this] { FPosPrinter = nullptr; });
}

TZeltPosPrinter& TZeltNFeDANFeESCPOS::ImpressoraAtiva() {
  if (FPosPrinter == nullptr) throw EZeltException("Componente PosPrinter não associado");
  FPosPrinter->Ativar();
  return *FPosPrinter;
}

void TZeltNFeDANFeESCPOS::ImprimirDANFE(const TNFe* ANFe) {
  if (Cancelada()) {
    ImprimirDANFECancelado(ANFe);
    return;
  }
  TZeltPosPrinter& impressora = ImpressoraAtiva();
  ImprimirRecibo(*this, impressora, DocumentoParaImprimir(ANFe), [](TRecibo& r) { r.Imprimir(); },
                 NumCopias());
}

void TZeltNFeDANFeESCPOS::ImprimirDANFEResumido(const TNFe* ANFe) {
  TZeltPosPrinter& impressora = ImpressoraAtiva();
  const TNFe& nfe = DocumentoParaImprimir(ANFe);
  struct TRestaurar {
    bool& campo;
    bool valor;
    ~TRestaurar() { campo = valor; }
  } restaurar{ImprimeItens, ImprimeItens};
  ImprimeItens = false;
  ImprimirRecibo(*this, impressora, nfe, [](TRecibo& r) { r.Imprimir(); }, NumCopias());
}

void TZeltNFeDANFeESCPOS::ImprimirDANFECancelado(const TNFe* ANFe) {
  const TNFe* nfe = ANFe;
  if (nfe == nullptr) {
    if (ZeltNFe() == nullptr) throw EZeltException("Componente ZeltNFe não atribuído");
    if (ZeltNFe()->NotasFiscais().Count() == 0)
      throw EZeltException("XML da NFe não informado, obrigatório para o modelo ESCPOS");
    nfe = &ZeltNFe()->NotasFiscais()[0].NFe();
  }
  if (ZeltNFe() == nullptr) throw EZeltException("Arquivo de Evento não informado!");
  const TEventoNFe& lote = ZeltNFe()->EventoNFe();
  TZeltPosPrinter& impressora = ImpressoraAtiva();
  const TInfEventoCollectionItem* evento = lote.Evento.Count() > 0 ? &lote.Evento[0] : nullptr;
  ImprimirRecibo(*this, impressora, *nfe, [evento](TRecibo& r) { r.Evento(evento); },
                 NumCopias());
}

void TZeltNFeDANFeESCPOS::ImprimirEVENTO(const TNFe* ANFe) { ImprimirDANFECancelado(ANFe); }

void TZeltNFeDANFeESCPOS::ImprimirINUTILIZACAO(const TNFe* ANFe) {
  const TNFe* nfe = ANFe;
  if (nfe == nullptr) {
    if (ZeltNFe() == nullptr) throw EZeltException("Componente ZeltNFe não atribuído");
    if (ZeltNFe()->NotasFiscais().Count() > 0) nfe = &ZeltNFe()->NotasFiscais()[0].NFe();
  }
  if (ZeltNFe() == nullptr) throw EZeltException("Objeto de inutilização não atribuído.");
  const TRetInutNFe& resposta = ZeltNFe()->InutNFe().RetInutNFe;
  // Printed without activating: the printer's Imprimir opens its port when it is set to.
  if (FPosPrinter == nullptr) throw EZeltException("Componente PosPrinter não associado");
  const TNFe semDocumento;  // no header is printed from it
  ImprimirRecibo(
      *this, *FPosPrinter, nfe != nullptr ? *nfe : semDocumento,
      [&](TRecibo& r) { r.Inutilizacao(resposta, nfe != nullptr); }, NumCopias());
}

void TZeltNFeDANFeESCPOS::ImprimirCupomVerde(std::string_view QRCode, std::string_view MsgRodape,
                                             const TNFe* ANFe) {
  const TNFe& nfe = DocumentoParaImprimir(ANFe);
  TZeltPosPrinter& impressora = ImpressoraAtiva();
  ImprimirRecibo(*this, impressora, nfe, [&](TRecibo& r) { r.CupomVerde(QRCode, MsgRodape); },
                 1);
}

void TZeltNFeDANFeESCPOS::ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias,
                                            bool ACortaPapel, bool ALogo) {
  // Printed without activating, as the inutilização.
  if (FPosPrinter == nullptr) throw EZeltException("Componente PosPrinter não associado");
  TZeltPosPrinter& impressora = *FPosPrinter;
  impressora.Buffer().Add(std::string("</zera>") + (ALogo ? "</ce></logo>" : "") + "</ae>");
  for (const std::string& linha : ATexto) impressora.Buffer().Add(linha);
  impressora.Buffer().Add(ACortaPapel ? "</corte>" : "</pular_linhas>");
  impressora.Imprimir({}, true, true, true, AVias);
}

}  // namespace zelt
