// printing/documents/relatorio_nfe_base.cpp
// The steps the event and inutilização reports share.
#include "printing/documents/relatorio_nfe_base.hpp"

#include "platform/core/mascara_numero.hpp"

namespace zelt::relatorio_nfe {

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
      if (controle->Tag == negritoTag) {
        f.Negrito = fonte.Negrito;
        f.Italico = false;
        f.Sublinhado = false;
      }
    }
  }
}

std::string NumeroAgrupado(int nNF) { return FormatarComMascara(nNF, "000,000,000"); }

void AjustarEscala(TRelatorio& rel, const TZeltDFeReport& danfe) {
  if (danfe.AlterarEscalaPadrao && danfe.NovaEscala > 0)
    rel.Escalar(danfe.NovaEscala / kPixelsPorPolegada);
}

void ImprimirOuVisualizar(const TDANFeRelatorioNFe& d, TRelatorio& rel, const std::string& titulo,
                          const TRelInfoPDF& info) {
  const TRelPaginas paginas = rel.Preparar(d.Recursos.Medidor());
  if (d.DANFe.MostraPreview())
    d.Recursos.Saida().Visualizar(paginas, {titulo, rel.Impressao, info, true});
  else
    d.Recursos.Saida().Imprimir(paginas, rel.Impressao);
}

void GravarPDF(const TDANFeRelatorioNFe& d, TRelatorio& rel, const TRelInfoPDF& info,
               const std::string* arquivo, std::string* destino) {
  TFiltroPDF filtro;
  if (arquivo != nullptr)
    TDFeReportFortes::AjustarFiltroPDF(filtro, d.DANFe, *arquivo);
  else
    TDFeReportFortes::AjustarFiltroStream(filtro, d.DANFe);
  filtro.Info = info;
  const TRelPaginas paginas = rel.Preparar(d.Recursos.Medidor());
  if (destino != nullptr)
    filtro.Gravar(paginas, *destino);
  else
    filtro.Gravar(paginas);
}

}  // namespace zelt::relatorio_nfe
