// printing/documents/evento_relatorio.cpp
// The event report's bands, its layout step (fonts, which bands the kind shows, where the
// watermark goes) and its fill step (the texts of the key, the event, the parties and the kind).
#include "printing/documents/evento_relatorio.hpp"

#include <filesystem>
#include <system_error>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/mascaras.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using A = TRelAlinhamento;
using T = TpcnTpEvento;
using namespace relatorio_nfe;


// Watermark size in the same pixels as the bands. CriarBandas centres it across the width with
// these, and AjustarLayout later recomputes the position from the image's own Largura and Altura.
constexpr double kLarguraMarcaDagua = 353;
constexpr double kAlturaMarcaDagua = 245;
constexpr double kRecuoMoldura = 4;  // 1 mm between a frame line and its text

// A section title stacked at the top of its band.
TRelRotulo& Secao(TRelBanda& b, const std::string& nome, std::string texto) {
  // The title spans the band's full width. Alinhar is what stacks it, so the order in which
  // sections and memos are added to a band is their order on paper.
  TRelRotulo& r = Texto(b, nome, 0, 0, b.Largura(), 14, 10, true, kTagSecao, A::Esquerda, std::move(texto));
  r.Alinhar = TRelAlinhar::Topo;
  return r;
}

// The last three mask places are fixed, so zero prints its decimals instead of an empty text.
std::string Dinheiro(Currency v) { return FormatarComMascara(v.ToDouble(), "#,###,###,###,##0.00"); }

// Kinds whose justification band shows and whose conditions and correction bands hide.
bool ComJustificativa(T t) { return t >= T::teCancelamento && t <= T::teManifDestOperNaoRealizada; }

}  // namespace

// ---- the common run ------------------------------------------------------------------------

TfrlDANFeEventoRL::TfrlDANFeEventoRL(const TDANFeRelatorioNFe& ADANFe,
                                     const TInfEventoCollectionItem& FEventoNFe)
    : fpDANFe(ADANFe), fpEventoNFe(FEventoNFe), FRLEvento(std::make_unique<TRelatorio>("RLEvento")) {
  // Only the page itself is set up here; a derived layout must add bands before anything is
  // printed. The 7 mm margins are starting values that the portrait layout replaces with the
  // component's own.
  TRelatorio& rel = *FRLEvento;
  rel.PapelA4();
  rel.Fonte = TRelFonte{"Arial", 10};
  rel.MargemSuperior = rel.MargemInferior = rel.MargemEsquerda = rel.MargemDireita = 7;
  rel.Impressao.Titulo = "Danfe Retrato ";
}

TfrlDANFeEventoRL::~TfrlDANFeEventoRL() = default;

// fpNFe has to be set before the report runs, because the before-print step reads it to decide
// whether the issuer and recipient bands show. A null document is valid and hides both.
void TfrlDANFeEventoRL::ExecutarImpressao(const TNFe* ANFe) {
  fpNFe = ANFe;
  TRelatorio& rel = *FRLEvento;
  // Without a preview, or without a document, the title stays the one the constructor gave. The
  // engine call below receives whichever title is current.
  if (fpDANFe.DANFe.MostraPreview() && fpNFe != nullptr)
    rel.Impressao.Titulo = layout_nfce::DigitosDaChave(*fpNFe);
  relatorio_nfe::ImprimirOuVisualizar(fpDANFe, rel, rel.Impressao.Titulo,
                                      {{}, relatorio_nfe::kCriadorPDF, {}});
}

// The SalvarPDF overloads pass exactly one of arquivo and destino and leave the other null; that
// choice tells GravarPDF where the bytes go.
void TfrlDANFeEventoRL::ExecutarPDF(const TNFe* ANFe, const std::string* arquivo,
                                    std::string* destino) {
  TRelInfoPDF info{{}, relatorio_nfe::kCriadorPDF, {}};
  // With no document the PDF still gets its creator, but title and keywords stay empty, and fpNFe
  // stays null so the party bands are hidden.
  if (ANFe != nullptr) {
    fpNFe = ANFe;
    const TNFe& n = *ANFe;
    // The same text goes into the title and the keywords, so both follow FormatarNumeroDocumento.
    // With the option off, 1234 is written simply as "1234".
    const std::string numero = fpDANFe.DANFe.FormatarNumeroDocumento
                                   ? relatorio_nfe::NumeroAgrupado(n.Ide.nNF)
                                   : std::to_string(n.Ide.nNF);
    info.Titulo = "Evento - Nota fiscal nº " + numero;
    info.PalavrasChave = "Número:" + numero + "; Data de emissão: " + n.Ide.dEmi.Format("dd/mm/yyyy") +
                         "; Destinatário: " + n.Dest.xNome + "; CNPJ: " + n.Dest.CNPJCPF +
                         "; Valor total: " + FormatarDinheiro(n.Total.ICMSTot.vNF);
  }
  relatorio_nfe::GravarPDF(fpDANFe, *FRLEvento, info, arquivo, destino);
}

// ---- the portrait layout -------------------------------------------------------------------

TfrlDANFeEventoRLRetrato::TfrlDANFeEventoRLRetrato(const TDANFeRelatorioNFe& ADANFe,
                                                   const TInfEventoCollectionItem& FEventoNFe)
    : TfrlDANFeEventoRL(ADANFe, FEventoNFe) {
  // The bands are drawn for the width the caller's margins leave.
  TDFeReportFortes::AjustarMargem(RLEvento(), fpDANFe.DANFe);
  // CriarBandas reads LarguraUtil once and derives every column from it, so the margins must
  // already be the component's. Setting them afterwards would leave boxes sized for another width.
  CriarBandas();
  relatorio_nfe::AjustarEscala(RLEvento(), fpDANFe.DANFe);
  TDFeReportFortes::AjustarReport(RLEvento(), fpDANFe.DANFe);
  // Layout goes first and fill second: Preencher may still hide the correction band that
  // AjustarLayout decided on, and the reverse order would undo that. Capturing this is sound
  // because the form owns the report that holds the callback.
  RLEvento().AntesDeImprimir = [this](TRelatorio&, bool&) {
    AjustarLayout();
    Preencher();
  };
}

void TfrlDANFeEventoRLRetrato::Imprimir(const TDANFeRelatorioNFe& ADANFe,
                                        const TInfEventoCollectionItem& FEventoNFe, const TNFe* ANFe) {
  // The form, its report and the callback live on this stack frame, so nothing may keep a pointer
  // to them once the call returns. The two SalvarPDF overloads work the same way.
  TfrlDANFeEventoRLRetrato form(ADANFe, FEventoNFe);
  form.ExecutarImpressao(ANFe);
}

void TfrlDANFeEventoRLRetrato::SalvarPDF(const TDANFeRelatorioNFe& ADANFe,
                                         const TInfEventoCollectionItem& FEventoNFe,
                                         const std::string& AFile, const TNFe* ANFe) {
  TfrlDANFeEventoRLRetrato form(ADANFe, FEventoNFe);
  form.ExecutarPDF(ANFe, &AFile, nullptr);
}

void TfrlDANFeEventoRLRetrato::SalvarPDF(const TDANFeRelatorioNFe& ADANFe,
                                         const TInfEventoCollectionItem& FEventoNFe,
                                         std::string& AStream, const TNFe* ANFe) {
  TfrlDANFeEventoRLRetrato form(ADANFe, FEventoNFe);
  form.ExecutarPDF(ANFe, nullptr, &AStream);
}

// Builds all bands and controls with fixed geometry and mostly empty texts. The names given here
// are the keys AjustarLayout and Preencher look up, and they dereference the result unchecked, so
// a rename must be made in both places. Band heights also feed the watermark position.
void TfrlDANFeEventoRLRetrato::CriarBandas() {
  TRelatorio& rel = RLEvento();
  const double w = rel.LarguraUtil();

  TRelBanda& cab = rel.NovaBandaCabecalhoPagina("rlbCabecalho", 80);
  cab.Bordas.Todas(true);
  TRelImagem& logo = cab.Adicionar<TRelImagem>("rliLogo");
  logo.DefinirLimites(4, 7, 100, 66);
  logo.Proporcional = logo.Centralizar = true;
  Texto(cab, "rllTituloEvento", 8, 10, 730, 20, 12, true, kTagCabecalho, A::Centro);
  Texto(cab, "rllLinha1", 8, 36, 730, 14, 10, false, kTagCabecalho, A::Centro,
        "Não possui valor fiscal. Simples representação do evento indicado abaixo.");
  Texto(cab, "rllLinha2", 8, 52, 730, 14, 10, false, kTagCabecalho, A::Centro,
        "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA.");

  TRelBanda& nfe = rel.NovaBandaTitulo("rlbNFe", 100);
  Texto(nfe, "rllSecaoNFe", 0, 4, w, 14, 10, true, kTagSecao, A::Esquerda, "NOTA FISCAL ELETRÔNICA");
  // Four equal boxes take what the 330 pixel key box leaves. With w = 740, q = 102.5, so the key
  // box starts at 410 and ends exactly at 740.
  const double q = (w - 330) / 4;  // the four small boxes beside the key box
  // Caixa draws the frame with its caption and creates the value label under "rll" plus the name
  // given, so "Modelo" here is "rllModelo" in Preencher.
  Caixa(nfe, "Modelo", "MODELO", 0, 20, q);
  Caixa(nfe, "Serie", "SÉRIE", q, 20, q);
  Caixa(nfe, "Numero", "NÚMERO", 2 * q, 20, q);
  Caixa(nfe, "EmissaoMesAno", "MÊS / ANO DA EMISSÃO", 3 * q, 20, q);
  TRelDesenho& caixaChave = nfe.Adicionar<TRelDesenho>("rsChave");
  caixaChave.DefinirLimites(4 * q, 20, 330, 78);
  Texto(nfe, "rlChave", 4 * q + 3, 22, 324, 9, 6, false, kTagLegenda, A::Esquerda, "CHAVE DE ACESSO");
  Texto(nfe, "rllChave", 4 * q + 3, 33, 324, 14, 9, true, kTagValor, A::Centro);
  TRelCodigoBarras& barras = nfe.Adicionar<TRelCodigoBarras>("rlbCodigoBarras");
  barras.Tipo = TRelCodigoBarras::TTipo::Code128;
  // The bars are inset 10 pixels on each side of the 330 pixel key box, and they end at 94, above
  // the box's lower edge at 98.
  barras.DefinirLimites(4 * q + 10, 50, 310, 44);

  TRelBanda& ev = rel.NovaBandaTitulo("rlbEvento", 100);
  Texto(ev, "rllDescricaoEvento", 0, 4, w, 14, 10, true, kTagSecao);
  // Column starts of the two rows, the long texts (environment, status) in the wide boxes.
  // Each box as wide as its caption and its longest value ("HOMOLOGAÇÃO - SEM VALOR FISCAL").
  Caixa(ev, "Orgao", "ÓRGÃO", 0, 20, 44);
  Caixa(ev, "Ambiente", "AMBIENTE", 44, 20, 236);
  Caixa(ev, "EmissaoEvento", "DATA / HORA DO EVENTO", 280, 20, 130);
  Caixa(ev, "TipoEvento", "EVENTO", 410, 20, 60);
  // Takes the rest of the row after the fixed columns, which end at 44 + 236 + 130 + 60 = 470. A
  // changed width above must move each later start as well.
  Caixa(ev, "Descricao", "DESCRIÇÃO DO EVENTO", 470, 20, w - 470);
  Caixa(ev, "Sequencia", "SEQUÊNCIA DO EVENTO", 0, 50, 100);
  Caixa(ev, "VersaoEvento", "VERSÃO DO EVENTO", 100, 50, 100);
  // The status box absorbs the spare width, as the two boxes to its right are anchored to the
  // right edge. With w = 740 it runs from 200 to 490, then 490 to 610 and 610 to 740.
  Caixa(ev, "Status", "STATUS", 200, 50, w - 200 - 250);
  Caixa(ev, "Protocolo", "PROTOCOLO", w - 250, 50, 120);
  Caixa(ev, "DataHoraRegistro", "DATA / HORA DO REGISTRO", w - 130, 50, 130);

  TRelBanda& just = rel.NovaBandaTitulo("rlbJustificativa", 40);
  just.Bordas.Todas(true);
  Secao(just, "rllTituloJustificativa", "JUSTIFICATIVA");
  MemoEmpilhado(just, "rllJustificativa", 9, true, kTagValor);

  // Issuer and recipient share one layout. Only the band name, the section title and the "Emit" or
  // "Dest" part of the control names differ, and Preencher builds the same names in its partes
  // helper.
  for (const auto& [banda, secao] : {std::pair{"rlbEmitente", "EMITENTE"},
                                     std::pair{"rlbDestinatario", "DESTINATÁRIO / REMETENTE"}}) {
    TRelBanda& b = rel.NovaBandaTitulo(banda, 110);
    // banda is a plain character pointer here; wrapping the literal in std::string compares the
    // text, where == on two pointers would compare addresses.
    const std::string s = banda == std::string("rlbEmitente") ? "Emit" : "Dest";
    Texto(b, "rllSecao" + s, 0, 4, w, 14, 10, true, kTagSecao, A::Esquerda, secao);
    Caixa(b, s + "Nome", "NOME / RAZÃO SOCIAL", 0, 20, w - 150);
    Caixa(b, s + "CNPJ", "CNPJ / CPF", w - 150, 20, 150);
    Caixa(b, s + "Endereco", "ENDEREÇO", 0, 50, w - 300);
    Caixa(b, s + "Bairro", "BAIRRO / DISTRITO", w - 300, 50, 200);
    Caixa(b, s + "CEP", "CEP", w - 100, 50, 100);
    // This row closes at the right edge too: with w = 740 the widths are 390 + 130 + 50 + 170 =
    // 740.
    Caixa(b, s + "Municipio", "MUNICÍPIO", 0, 80, w - 350);
    Caixa(b, s + "Fone", "FONE / FAX", w - 350, 80, 130);
    Caixa(b, s + "UF", "UF", w - 220, 80, 50);
    Caixa(b, s + "IE", "INSCRIÇÃO ESTADUAL", w - 170, 80, 170);
  }

  TRelBanda& cond = rel.NovaBandaTitulo("rlbCondUso", 60);
  Secao(cond, "rllCondUso", "CONDIÇÕES DE USO");
  // The conditions are the letter's legal terms: printed to be read, as the correction is.
  TRelMemo& msgCond = MemoEmpilhado(cond, "rllMsgCondUso", 8, false, 0);
  msgCond.Bordas.Todas(true);
  msgCond.Altura = 30;
  // The framed texts keep clear of their frame lines.
  msgCond.Recuo = kRecuoMoldura;
  // The correction's caption sits in the conditions band, under the conditions memo, while its
  // text has the separate band below. Showing or hiding the correction therefore means handling
  // both places.
  TRelRotulo& correcao = Secao(cond, "rllCorrecao", "CORREÇÃO");
  correcao.Altura = 14;

  TRelBanda& corr = rel.NovaBandaResumo("rlbCorrecao", 40);
  TRelMemo& msgCorr = MemoEmpilhado(corr, "rllMsgCorrecao", 9, true, kTagValor);
  msgCorr.Bordas.Todas(true);
  msgCorr.Recuo = kRecuoMoldura;

  TRelBanda& rodape = rel.NovaBandaRodapePagina("rlbUsuario", 14);
  Texto(rodape, "rllUsuario", 0, 2, w / 2, 10, 5, false, 0);
  Texto(rodape, "rllSistema", w / 2, 2, w / 2, 10, 6, false, 0, A::Direita);

  TRelImagem& marca = rel.MarcaDagua();
  marca.Proporcional = marca.Centralizar = true;
  // The top of 400 is a fallback: it stays for the event kinds for which AjustarLayout picks no
  // band to centre on.
  marca.DefinirLimites((w - kLarguraMarcaDagua) / 2, 400, kLarguraMarcaDagua, kAlturaMarcaDagua);
}

// Runs before printing and sets visibility and positions only; the texts come from Preencher.
// Margins are applied again here, so the widths used below are the current ones.
void TfrlDANFeEventoRLRetrato::AjustarLayout() {
  TRelatorio& rel = RLEvento();
  TDFeReportFortes::AjustarMargem(rel, fpDANFe.DANFe);
  relatorio_nfe::AplicarFonte(rel, fpDANFe.Fonte, kTagValor);

  rel.Banda("rlbEmitente")->Visivel = fpNFe != nullptr;
  rel.Banda("rlbDestinatario")->Visivel = fpNFe != nullptr;

  const T tipo = fpEventoNFe.InfEvento.tpEvento;
  TRelBanda& just = *rel.Banda("rlbJustificativa");
  TRelBanda& cond = *rel.Banda("rlbCondUso");
  TRelBanda& corr = *rel.Banda("rlbCorrecao");
  // Where the watermark centres: on the correction band's or the recipient band's bottom as
  // the form lays the bands out, one under the other.
  const auto baseDe = [&](std::string_view nome) {
    // Sums band heights down to and including the named band. Hidden bands count as well, so the
    // result does not depend on the visibility set below; the page footer is left out because it
    // is not part of that stack.
    double y = 0;
    for (TRelBanda* b : rel.Bandas()) {
      if (b->Nome == "rlbUsuario") continue;
      y += b->Altura;
      if (b->Nome == nome) break;
    }
    return y;
  };
  // Stays null for a kind outside the three branches below; such a kind keeps the bands'
  // visibility as it was and the watermark's top as it was.
  const char* centro = nullptr;
  if (tipo == T::teCCe) {
    just.Visivel = false;
    cond.Visivel = true;
    rel.Controle("rllCorrecao")->Visivel = true;
    corr.Visivel = true;
    centro = "rlbCorrecao";
  } else if (ComJustificativa(tipo)) {
    // The test behind this branch compares enumerator order, so a kind inserted in TpcnTpEvento
    // between teCancelamento and teManifDestOperNaoRealizada lands here too.
    just.Visivel = true;
    cond.Visivel = false;
    corr.Visivel = false;
    // With the unscaled heights from CriarBandas the recipient band ends at 80 + 100 + 100 + 40 +
    // 110 + 110 = 540, so the 245 high watermark starts at 270 - 122 = 148.
    centro = "rlbDestinatario";
  } else if (tipo == T::teEPECNFe) {
    just.Visivel = false;
    cond.Visivel = true;
    rel.Controle("rllCorrecao")->Visivel = false;
    corr.Visivel = false;
    centro = "rlbCorrecao";
  }
  TRelImagem& marca = rel.MarcaDagua();
  // Each half is truncated to whole pixels before subtracting: a width of 740 gives 370 - 176 =
  // 194.
  marca.Esquerda = static_cast<int>(rel.LarguraUtil() / 2) - static_cast<int>(marca.Largura / 2);
  if (centro != nullptr)
    marca.Topo = static_cast<int>(baseDe(centro)) / 2 - static_cast<int>(marca.Altura) / 2;
}

// Writes every text of the report from the event, the optional document and the component's
// settings, then lets the event's kind add its title and its own content.
void TfrlDANFeEventoRLRetrato::Preencher() {
  TRelatorio& rel = RLEvento();
  const TZeltNFeDANFEClass& d = fpDANFe.DANFe;
  const TInfEvento& e = fpEventoNFe.InfEvento;
  const TRetInfEvento& r = fpEventoNFe.RetInfEvento;
  // The lookup result is dereferenced without a test, so the name and the control type must match
  // what CriarBandas made.
  const auto rotulo = [&](std::string_view nome) -> TRelRotulo& {
    return *rel.Controle<TRelRotulo>(nome);
  };
  const auto memo = [&](std::string_view nome) -> TRelMemo& { return *rel.Controle<TRelMemo>(nome); };
  const std::string quebra = d.CaractereQuebraDeLinha();

  // Logo and the header's width.
  const bool comLogo = TDFeReportFortes::CarregarLogo(*rel.Controle<TRelImagem>("rliLogo"), d.Logo());
  // With a logo the lines start further right but keep their right edge: 88 + 650 and 8 + 730 both
  // give 738.
  for (const char* nome : {"rllTituloEvento", "rllLinha1", "rllLinha2"}) {
    TRelRotulo& l = rotulo(nome);
    l.Esquerda = comLogo ? 88 : 8;
    l.Largura = comLogo ? 650 : 730;
  }

  // Watermark: only a picture file that is there.
  std::error_code ec;
  // The error_code overload makes an unreachable path answer false instead of throwing, so a
  // missing picture does not stop the print. An empty name is ruled out first.
  if (!fpDANFe.MarcadAgua.empty() && std::filesystem::is_regular_file(fpDANFe.MarcadAgua, ec))
    TDFeReportFortes::CarregarLogo(rel.MarcaDagua(), fpDANFe.MarcadAgua);

  // The document, from the event's key (a short key gives the parts it has).
  const std::string& ch = e.chNFe;
  // Offsets count from 0 in the 44 digit access key: year and month at 2, model at 20, series at
  // 22, number at 25.
  rotulo("rllModelo").Texto = SubTexto(ch, 20, 2);
  rotulo("rllSerie").Texto = SubTexto(ch, 22, 3);
  // The nine digits are cut in threes with their leading zeros kept, so 000001234 prints as
  // "000.001.234". The dots appear even when the key is too short to supply digits.
  rotulo("rllNumero").Texto = SubTexto(ch, 25, 3) + "." + SubTexto(ch, 28, 3) + "." + SubTexto(ch, 31, 3);
  // The key holds the year before the month, hence the swapped offsets: a key starting 352401
  // prints "01/24".
  rotulo("rllEmissaoMesAno").Texto = SubTexto(ch, 4, 2) + "/" + SubTexto(ch, 2, 2);
  rotulo("rllChave").Texto = ChaveDeAcessoEmGrupos(ch);
  // The barcode takes the bare key; the grouping blanks are for the reader's eye only.
  rel.Controle<TRelCodigoBarras>("rlbCodigoBarras")->Texto = ch;

  // The event and the authority's answer.
  rotulo("rllOrgao").Texto = std::to_string(e.cOrgao());
  // Every value other than production prints as homologation, so an unset or unexpected
  // environment is never shown as production.
  rotulo("rllAmbiente").Texto =
      e.tpAmb == TpcnTipoAmbiente::taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL";
  rotulo("rllEmissaoEvento").Texto = DataHora(e.dhEvento);
  rotulo("rllTipoEvento").Texto = e.TipoEvento();
  rotulo("rllDescricao").Texto = e.DescEvento();
  rotulo("rllSequencia").Texto = std::to_string(e.nSeqEvento);
  rotulo("rllVersaoEvento").Texto = e.versaoEvento;
  rotulo("rllStatus").Texto = std::to_string(r.cStat) + " - " + r.xMotivo;
  // A cStat of 0 means there is no answer to show; hiding the label keeps "0 - " off the paper
  // while its box and caption stay.
  rotulo("rllStatus").Visivel = r.cStat != 0;
  rotulo("rllProtocolo").Texto = r.nProt;
  rotulo("rllDataHoraRegistro").Texto = DataHora(r.dhRegEvento);
  // A registration date before 1900 is treated as absent and hidden.
  rotulo("rllDataHoraRegistro").Visivel = r.dhRegEvento >= TDateTime::EncodeDateTime(1900, 1, 1, 0, 0, 0);

  // The parties.
  if (fpNFe != nullptr) {
    // The address parameter is generic, so the issuer's and the recipient's address types both
    // work as long as they have the fields used here. The state registration is set outside, since
    // it belongs to the party and not to the address.
    const auto partes = [&](const std::string& s, const std::string& nome, const std::string& cnpjcpf,
                            const auto& end) {
      rotulo("rll" + s + "Nome").Texto = nome;
      rotulo("rll" + s + "CNPJ").Texto = MascararCNPJouCPF(cnpjcpf);
      // The complement follows after a blank only when there is one: "Rua A, 10 Sala 2", or just
      // "Rua A, 10".
      rotulo("rll" + s + "Endereco").Texto =
          end.xLgr + ", " + end.nro + (end.xCpl.empty() ? "" : " " + end.xCpl);
      rotulo("rll" + s + "Bairro").Texto = end.xBairro;
      rotulo("rll" + s + "CEP").Texto = MascararCEPNumerico(end.CEP);
      rotulo("rll" + s + "Municipio").Texto = end.xMun;
      rotulo("rll" + s + "Fone").Texto = MascararTelefone(end.fone, "");
      rotulo("rll" + s + "UF").Texto = end.UF;
    };
    partes("Emit", fpNFe->Emit.xNome, fpNFe->Emit.CNPJCPF, fpNFe->Emit.EnderEmit);
    rotulo("rllEmitIE").Texto = fpNFe->Emit.IE;
    partes("Dest", fpNFe->Dest.xNome, fpNFe->Dest.CNPJCPF, fpNFe->Dest.EnderDest);
    rotulo("rllDestIE").Texto = fpNFe->Dest.IE;
  }

  // The conditions and correction controls show; the kind below hides them again where it
  // has none. The correction band keeps what the layout step decided.
  for (const char* nome : {"rllCondUso", "rllMsgCondUso", "rllCorrecao", "rllMsgCorrecao"})
    rel.Controle(nome)->Visivel = true;

  // The kind's title, repeated as the event block's name, and its further content.
  const TDetEvento& det = e.detEvento;
  TRelMemo& condicoes = memo("rllMsgCondUso");
  TRelRotulo& legenda = rotulo("rllCondUso");
  // Must be called from inside the switch, after the loop above has made these controls visible,
  // or that loop would show them again.
  const auto esconderCondUsoECorrecao = [&] {
    for (const char* nome : {"rllCondUso", "rllMsgCondUso", "rllCorrecao", "rllMsgCorrecao"})
      rel.Controle(nome)->Visivel = false;
    rel.Banda("rlbCorrecao")->Visivel = false;
  };
  // Kept for a kind that has no case below.
  std::string titulo = "NOME DO EVENTO";
  switch (e.tpEvento) {
    case T::teCCe:
      titulo = "CARTA DE CORREÇÃO ELETRÔNICA";
      legenda.Texto = "CONDIÇÕES DE USO";
      condicoes.Limpar();
      // Line breaks are converted first; then the text after a colon that begins with "I" moves to
      // its own line, so "...: I - ..." becomes "...:", a break and "I - ...".
      condicoes.Texto =
          SubstituirTudo(layout_nfce::TrocarQuebra(det.xCondUso(), quebra), ": I", ":\rI");
      memo("rllMsgCorrecao").Texto = layout_nfce::TrocarQuebra(det.xCorrecao, quebra);
      break;
    case T::teCancelamento:
      titulo = "CANCELAMENTO DE NF-E";
      memo("rllJustificativa").Texto = det.xJust;
      break;
    // These three manifestations set only the title; no justification text is taken from the
    // event.
    case T::teManifDestConfirmacao: titulo = "CONFIRMAÇÃO DA OPERAÇÃO"; break;
    case T::teManifDestCiencia: titulo = "CIÊNCIA DA EMISSÃO/OPERAÇÃO"; break;
    case T::teManifDestDesconhecimento: titulo = "DESCONHECIMENTO DA OPERAÇÃO"; break;
    case T::teManifDestOperNaoRealizada:
      titulo = "OPERAÇÃO NÃO REALIZADA";
      memo("rllJustificativa").Texto = det.xJust;
      break;
    case T::teEPECNFe:
      titulo = "EVENTO PRÉVIO DE EMISSÃO EM CONTINGÊNCIA - EPEC";
      legenda.Texto = "DESCRIÇÃO";
      // AdicionarLinha appends, so without clearing first a second run of this step on the same
      // report would repeat the lines.
      condicoes.Limpar();
      // The four captions are padded to 16 characters before the colon; a new line should keep
      // that length.
      condicoes.AdicionarLinha("Destinatário    : " + det.dest.CNPJCPF);
      condicoes.AdicionarLinha("Valor da Nota   : " + Dinheiro(det.vNF));
      condicoes.AdicionarLinha("Valor do ICMS   : " + Dinheiro(det.vICMS));
      condicoes.AdicionarLinha("Valor do ICMS ST: " + Dinheiro(det.vST));
      break;
    case T::tePedProrrog1:
    case T::tePedProrrog2: titulo = "EVENTO DE PEDIDO DE PRORROGAÇÃO"; break;
    case T::teCanPedProrrog1:
    case T::teCanPedProrrog2:
      titulo = "EVENTO DE CANCELAMENTO DO PEDIDO DE PRORROGAÇÃO";
      legenda.Texto = "Identificação do Pedido Cancelado";
      condicoes.Limpar();
      condicoes.Texto = det.idPedidoCancelado;
      break;
    case T::teCancSubst:
      titulo = "CANCELAMENTO DE NF-E POR SUBSTITUIÇÃO";
      // The key of the substituting document goes on its own line below the justification.
      memo("rllJustificativa").Texto = det.xJust + "\r" + det.chNFeRef;
      break;
    case T::teComprEntregaNFe:
      titulo = "EVENTO DE COMPROVANTE DE ENTREGA";
      legenda.Texto = "DESCRIÇÃO";
      condicoes.Limpar();
      condicoes.AdicionarLinha("Destinatário: " + det.xNome);
      // Date and time are formatted apart and joined by a literal "T", giving for example
      // "2024-01-31T14:05:00". In these masks "nn" is minutes, because "mm" is the month.
      condicoes.AdicionarLinha("Data/Hora   : " + det.dhEntrega.Format("yyyy-mm-dd") + "T" +
                               det.dhEntrega.Format("hh:nn:ss"));
      condicoes.AdicionarLinha("Num. Doc.   : " + det.nDoc);
      break;
    case T::teCancComprEntregaNFe: titulo = "EVENTO DE CANCELAMENTO DO COMPROVANTE DE ENTREGA"; break;
    case T::teAtorInteressadoNFe:
      titulo = "EVENTO DE ATOR INTERESSADO";
      legenda.Texto = "ATOR";
      condicoes.Limpar();
      // One line per authorised party; an empty list leaves the memo blank under its caption.
      for (const auto& aut : det.autXML) condicoes.AdicionarLinha("CNPJ/CPF: " + aut.CNPJCPF);
      break;
    case T::teInsucessoEntregaNFe:
    case T::teCancInsucessoEntregaNFe:
      titulo = e.tpEvento == T::teInsucessoEntregaNFe ? "INSUCESSO DE ENTREGA DE NFE"
                                                       : "CANCELAMENTO DE INSUCESSO DE ENTREGA DE NFE";
      // Both the failure event and its cancellation take their text from xJustMotivo, not from
      // xJust as the cancellation events do.
      memo("rllJustificativa").Texto = det.xJustMotivo;
      esconderCondUsoECorrecao();
      break;
    case T::teConcFinanceira:
    case T::teCancConcFinanceira:
      titulo = e.tpEvento == T::teConcFinanceira ? "ECONF" : "CANCELAMENTO DE ECONF";
      esconderCondUsoECorrecao();
      break;
    default: break;
  }
  // Set after the switch so that the page header and the event section carry the same title for
  // every kind.
  rotulo("rllTituloEvento").Texto = titulo;
  rotulo("rllDescricaoEvento").Texto = titulo;

  // Footer.
  TRelRotulo& sistema = rotulo("rllSistema");
  sistema.Texto = d.Sistema;
  sistema.Visivel = !d.Sistema.empty();
  TRelRotulo& usuario = rotulo("rllUsuario");
  usuario.Texto = "DATA / HORA DA IMPRESSÃO: " + DataHora(fpDANFe.Agora()) + " - " + d.Usuario;
  // The printing time shares this label with the user, so an empty Usuario hides both.
  usuario.Visivel = !d.Usuario.empty();
}

}  // namespace zelt
