// printing/documents/inutilizacao_relatorio.cpp
// The inutilização report's bands, its layout step (margins, fonts) and its fill step.
#include "printing/documents/inutilizacao_relatorio.hpp"

#include <memory>

#include "fiscal/model/mascaras.hpp"
#include "printing/documents/layout_nfce.hpp"

namespace zelt {
namespace {

using namespace relatorio_nfe;
using A = TRelAlinhamento;

// The bands and their fill, for one print.
class TFormularioInutilizacao {
 public:
  // The order here matters: margins are set before CriarBandas reads LarguraUtil, and the scale is
  // applied once there are bands to scale. The text is left to the AntesDeImprimir callback, so
  // building the form puts no document data on the page.
  TFormularioInutilizacao(const TDANFeRelatorioNFe& d, const TinutNFe& inut) : d(d), inut(inut) {
    rel.PapelA4();
    rel.Fonte = TRelFonte{"Courier New", 6};
    // The bands are drawn for the width the caller's margins leave.
    TDFeReportFortes::AjustarMargem(rel, d.DANFe);
    CriarBandas();
    AjustarEscala(rel, d.DANFe);
    TDFeReportFortes::AjustarReport(rel, d.DANFe);
    // The callback keeps this, so the form must stay at the same address until the pages are
    // prepared. The entry points below hold it as a local across the whole output call.
    rel.AntesDeImprimir = [this](TRelatorio&, bool&) {
      TDFeReportFortes::AjustarMargem(rel, this->d.DANFe);
      // No negritoTag is passed, and its default of -1 matches none of the tags used in this
      // report, so Fonte.Negrito has no effect and the weights set in CriarBandas remain. With
      // Courier New each run takes a point off every size, hence a new form for each print.
      AplicarFonte(rel, this->d.Fonte);
      Preencher();
    };
  }

  TRelatorio rel{"RLNFeInut"};

 private:
  // Both are borrowed and read again when the callback runs, so they must outlive the form.
  const TDANFeRelatorioNFe& d;
  const TinutNFe& inut;

  // Control names are the only link to Preencher, which looks the fields up by them. Caixa adds
  // the prefix: "Ano" here becomes the value field "rllAno" there, so a rename has to be made in
  // both places.
  void CriarBandas() {
    const double w = rel.LarguraUtil();
    TRelBanda& titulo = rel.NovaBandaTitulo("rlb_01_Titulo", 60);
    titulo.Bordas.Todas(true);
    // The labels in Times New Roman over the report's Courier (the font step may change both).
    const auto serif = [](TRelControle& r) { r.FonteEditavel().Nome = "Times New Roman"; };
    // serif has to wrap the finished label, because Texto assigns a whole Arial font and would
    // undo an earlier change of family.
    serif(Texto(titulo, "rllTitulo", 0, 6, w, 20, 12, true, kTagCabecalho, A::Centro,
                "INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E"));
    serif(Texto(titulo, "rllLinha1", 0, 28, w, 14, 10, false, kTagCabecalho, A::Centro,
                "Não possui valor fiscal, simples representação do fato indicado abaixo."));
    serif(Texto(titulo, "rllLinha2", 0, 43, w, 14, 10, false, kTagCabecalho, A::Centro,
                "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA."));

    TRelBanda& b = rel.NovaBandaTitulo("rlb_03_Inutilizacao", 180);
    b.Bordas.Todas(true);
    serif(Texto(b, "rllSecao", 3, 4, w - 6, 12, 8, true, kTagSecao, A::Esquerda,
                "INUTILIZAÇÃO DE NUMERAÇÃO"));
    // Each row of boxes adds up to five columns, for example 1 + 2 + 1 + 1 in the second. Rows
    // start at 20, 50, 80 and 110, 30 apart like kAlturaCaixa, so their frames meet. The last ends
    // at 140, and the justification's memo at 153 + 24 = 177, inside the 180 of the band.
    const double c = w / 5;
    // Whose numbers were voided: the issuer, by its CNPJ (or CPF) and name.
    Caixa(b, "EmitCNPJ", "CNPJ / CPF DO EMITENTE", 0, 20, c);
    Caixa(b, "EmitNome", "NOME / RAZÃO SOCIAL", c, 20, 4 * c);
    Caixa(b, "Orgao", "ÓRGÃO", 0, 50, c);
    Caixa(b, "TipoAmbiente", "AMBIENTE", c, 50, 2 * c);
    Caixa(b, "Ano", "ANO", 3 * c, 50, c);
    Caixa(b, "Modelo", "MODELO", 4 * c, 50, c);
    Caixa(b, "Serie", "SÉRIE", 0, 80, c);
    Caixa(b, "Numeracao", "NUMERAÇÃO INUTILIZADA", c, 80, 2 * c);
    Caixa(b, "Protocolo", "Nº PROTOCOLO", 3 * c, 80, 2 * c);
    Caixa(b, "Status", "STATUS", 0, 110, w);
    Texto(b, "rlJustificativa", 3, 142, w - 6, 9, 6, false, kTagLegenda, A::Esquerda, "JUSTIFICATIVA");
    TRelMemo& just = b.Adicionar<TRelMemo>("rllJustificativa");
    just.DefinirLimites(3, 153, w - 6, 24);
    // The tag brings the memo into the two loops below, which pick controls by tag alone.
    just.Tag = kTagValor;
    just.Fonte = TRelFonte{"Arial", 9};  // read as the values above it are
    // Runs after the last control is added, since a later one would be missed. The section heading
    // has its own tag and was already changed above.
    for (const auto& controle : b.Controles())
      if (controle->Tag == kTagLegenda || controle->Tag == kTagValor) serif(*controle);
    // Only the environment's value stays bold.
    for (const auto& controle : b.Controles())
      if (controle->Tag == kTagValor && controle->Nome != "rllTipoAmbiente") controle->FonteEditavel().Negrito = false;

    TRelBanda& rodape = rel.NovaBandaRodapePagina("rlb_07_Rodape", 22);
    TRelDesenho& regua = rodape.Adicionar<TRelDesenho>("rliRodape");
    regua.Forma = TRelDesenho::TForma::LinhaHorizontal;
    regua.DefinirLimites(0, 0, w, 4);
    Texto(rodape, "rllDataHoraImpressao", 0, 6, w / 2, 12, 7, false, 0);
    Texto(rodape, "rllSistema", w / 2, 6, w / 2, 12, 7, false, 0, A::Direita);
  }

  // Fills the bands from the authority's answer, with the issuer's name, footer and line-break
  // mark coming from the caller's settings. The lookups are dereferenced unchecked: each name must
  // exist in CriarBandas with the type asked for, which is why the justification, a memo, does not
  // go through rotulo.
  void Preencher() {
    const TRetInutNFe& r = inut.RetInutNFe;
    const auto rotulo = [&](std::string_view nome) -> TRelRotulo& { return *rel.Controle<TRelRotulo>(nome); };
    rel.Impressao.Titulo = "Inutilização";
    // An answer without a CNPJ falls back to the one in the request, so the issuer box is still
    // filled.
    const std::string cnpj = !r.CNPJ.empty() ? r.CNPJ : inut.CNPJ;
    rotulo("rllEmitCNPJ").Texto = MascararCNPJouCPF(cnpj);
    rotulo("rllEmitNome").Texto = d.NomeEmitente;
    rotulo("rllOrgao").Texto = std::to_string(r.cUF);
    // Any environment other than taProducao prints as homologação, so only an explicit production
    // answer goes without the "SEM VALOR FISCAL" notice.
    rotulo("rllTipoAmbiente").Texto =
        r.tpAmb == TpcnTipoAmbiente::taProducao ? "PRODUÇÃO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL";
    rotulo("rllAno").Texto = std::to_string(r.ano);
    rotulo("rllModelo").Texto = std::to_string(r.Modelo);
    rotulo("rllSerie").Texto = std::to_string(r.Serie);
    // A range of a single number still shows both ends: 7 to 7 prints "7 a 7".
    rotulo("rllNumeracao").Texto = std::to_string(r.nNFIni) + " a " + std::to_string(r.nNFFin);
    rotulo("rllStatus").Texto = std::to_string(r.cStat) + " - " + r.xMotivo;
    rotulo("rllProtocolo").Texto = r.nProt + " " + DataHora(r.dhRecbto);
    rel.Controle<TRelMemo>("rllJustificativa")->Texto =
        layout_nfce::TrocarQuebra(r.xJust, d.DANFe.CaractereQuebraDeLinha());

    const TZeltDFeReport& c = d.DANFe;
    rotulo("rllDataHoraImpressao").Texto = "DATA / HORA DA IMPRESSÃO: " + DataHora(d.Agora());
    std::string sistema = c.Sistema;
    // The separator appears only between two texts: "ERP" and "ana" give "ERP - ana", while "ana"
    // alone stays "ana".
    if (!c.Usuario.empty()) sistema += (sistema.empty() ? "" : " - ") + c.Usuario;
    rotulo("rllSistema").Texto = sistema.empty() ? TfrmNFeDAInutRLRetrato::kLinhaCredito : sistema;
  }
};

// The NF-e is optional. With nullptr the PDF carries only the creator, and its title and keywords
// stay empty.
TRelInfoPDF InfoPDF(const TNFe* nfe) {
  TRelInfoPDF info{{}, kCriadorPDF, {}};
  if (nfe == nullptr) return info;
  const std::string numero = NumeroAgrupado(nfe->Ide.nNF);
  info.Titulo = "Inutilização - Nota fiscal nº " + numero;
  info.PalavrasChave = "Número:" + numero + "; Data de emissão: " + nfe->Ide.dEmi.Format("dd/mm/yyyy") +
                       "; Destinatário: " + nfe->Dest.xNome + "; CNPJ: " + nfe->Dest.CNPJCPF;
  return info;
}

}  // namespace

void TfrmNFeDAInutRLRetrato::Imprimir(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe,
                                      const TNFe* ANFe) {
  TFormularioInutilizacao form(aDANFe, AInutNFe);
  ImprimirOuVisualizar(aDANFe, form.rel, "Inutilização", InfoPDF(ANFe));
}

void TfrmNFeDAInutRLRetrato::SalvarPDF(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe,
                                       const std::string& AFile, const TNFe* ANFe) {
  TFormularioInutilizacao form(aDANFe, AInutNFe);
  // One of the last two arguments is set and the other is null, which is how GravarPDF tells a
  // file from a buffer.
  GravarPDF(aDANFe, form.rel, InfoPDF(ANFe), &AFile, nullptr);
}

void TfrmNFeDAInutRLRetrato::SalvarPDF(const TDANFeRelatorioNFe& aDANFe, const TinutNFe& AInutNFe,
                                       std::string& AStream, const TNFe* ANFe) {
  TFormularioInutilizacao form(aDANFe, AInutNFe);
  GravarPDF(aDANFe, form.rel, InfoPDF(ANFe), nullptr, &AStream);
}

}  // namespace zelt
