// printing/documents/relatorio_nfe_base.cpp
// The steps the event and inutilização reports share.
#include "printing/documents/relatorio_nfe_base.hpp"

#include "platform/core/mascara_numero.hpp"

namespace zelt::relatorio_nfe {

// Changes the fonts in place, so it is not repeatable with Courier New: a 9-point text becomes 8,
// and 7 on a second call. Controls nested inside another control are not reached.
void AplicarFonte(TRelatorio& rel, const TFonteRelatorioNFe& fonte, int negritoTag) {
  for (TRelBanda* banda : rel.Bandas()) {
    for (const auto& controle : banda->Controles()) {
      TRelFonte& f = controle->FonteEditavel();
      switch (fonte.Nome) {
        case TNomeFonte::nfTimesNewRoman: f.Nome = "Times New Roman"; break;
        case TNomeFonte::nfCourierNew:
          f.Nome = "Courier New";
          f.Tamanho -= 1;
          break;
        case TNomeFonte::nfArial: f.Nome = "Arial"; break;
      }
      // Only the controls with this tag lose italic and underline; the others keep the style their
      // layout gave them.
      if (controle->Tag == negritoTag) {
        f.Negrito = fonte.Negrito;
        f.Italico = false;
        f.Sublinhado = false;
      }
    }
  }
}

std::string DataHora(TDateTime d) { return d.Format("dd/mm/yyyy hh:nn:ss"); }

TRelRotulo& Texto(TRelContainer& c, const std::string& nome, double x, double y, double largura,
                  double altura, double tamanho, bool negrito, int tag, TRelAlinhamento alinhamento,
                  std::string texto) {
  TRelRotulo& r = c.Adicionar<TRelRotulo>(nome);
  r.DefinirLimites(x, y, largura, altura);
  r.AutoTamanho = false;
  r.Alinhamento = alinhamento;
  r.Texto = std::move(texto);
  r.Tag = tag;
  // Replaces the whole font, so a caller that wants another family or weight changes it on the
  // returned label afterwards.
  r.Fonte = TRelFonte{"Arial", tamanho, negrito};
  return r;
}

// Within the 30-high frame the caption covers y + 2 to y + 11 and the value y + 13 to y + 27, so
// they don't overlap. The inset of 3 on each side is why the width loses 6.
TRelRotulo& Caixa(TRelBanda& b, const std::string& nome, const char* legenda, double x, double y,
                  double largura) {
  TRelDesenho& moldura = b.Adicionar<TRelDesenho>("rs" + nome);
  moldura.DefinirLimites(x, y, largura, kAlturaCaixa);
  Texto(b, "rl" + nome, x + 3, y + 2, largura - 6, 9, 6, false, kTagLegenda, TRelAlinhamento::Esquerda, legenda);
  return Texto(b, "rll" + nome, x + 3, y + 13, largura - 6, 14, 9, true, kTagValor);
}

TRelMemo& MemoEmpilhado(TRelContainer& c, const std::string& nome, double tamanho, bool negrito,
                        int tag) {
  TRelMemo& m = c.Adicionar<TRelMemo>(nome);
  m.Alinhar = TRelAlinhar::Topo;
  m.Tag = tag;
  m.Fonte = TRelFonte{"Arial", tamanho, negrito};
  return m;
}

std::string NumeroAgrupado(int nNF) { return FormatarComMascara(nNF, "000,000,000"); }

void AjustarEscala(TRelatorio& rel, const TZeltDFeReport& danfe) {
  // A scale of zero or less is ignored even with the option on. Otherwise a NovaEscala of 144
  // gives 144 / 96 = 1.5.
  if (danfe.AlterarEscalaPadrao && danfe.NovaEscala > 0)
    rel.Escalar(danfe.NovaEscala / kPixelsPorPolegada);
}

void ImprimirOuVisualizar(const TDANFeRelatorioNFe& d, TRelatorio& rel, const std::string& titulo,
                          const TRelInfoPDF& info) {
  // The pages are prepared once, before the choice, so preview and printer receive the same
  // layout.
  const TRelPaginas paginas = rel.Preparar(d.Recursos.Medidor());
  if (d.DANFe.MostraPreview())
    d.Recursos.Saida().Visualizar(paginas, {titulo, rel.Impressao, info, true});
  else
    d.Recursos.Saida().Imprimir(paginas, rel.Impressao);
}

// arquivo selects how the filter is set up and destino where the bytes go. For a file destino is
// null, and Gravar takes its target from the filter adjusted with that name.
void GravarPDF(const TDANFeRelatorioNFe& d, TRelatorio& rel, const TRelInfoPDF& info,
               const std::string* arquivo, std::string* destino) {
  TFiltroPDF filtro;
  if (arquivo != nullptr)
    TDFeReportFortes::AjustarFiltroPDF(filtro, d.DANFe, *arquivo);
  else
    TDFeReportFortes::AjustarFiltroStream(filtro, d.DANFe);
  // Assigned after the filter is adjusted, so the report's own title and keywords are the ones
  // that stand.
  filtro.Info = info;
  const TRelPaginas paginas = rel.Preparar(d.Recursos.Medidor());
  if (destino != nullptr)
    filtro.Gravar(paginas, *destino);
  else
    filtro.Gravar(paginas);
}

}  // namespace zelt::relatorio_nfe
