// tests/printing/documents/apoio_relatorios.hpp
// What the report-printout tests share: an output that records what would have gone to the
// printer or the preview (the prepared pages and their options), a linked NF-e component that
// makes QR texts and consultation addresses, and readers of a page's texts.
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/services/apoio_documentos.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/report/apoio_layout.hpp"
#include "printing/documents/dfe_report_fortes.hpp"

namespace zelt::teste {

class TSaidaGravada final : public TSaidaRelatorio {
 public:
  struct TImpressao {
    TRelPaginas Paginas;
    TRelOpcoesImpressao Opcoes;
    bool Preview = false;
    std::string Titulo;  // the preview's caption
    TRelInfoPDF Pdf;     // what the preview's "Salvar PDF" writes
  };
  std::vector<TImpressao> Impressoes;

  void Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes) override {
    Impressoes.push_back({paginas, opcoes, false, {}, {}});
  }
  void Visualizar(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) override {
    Impressoes.push_back({paginas, opcoes.Impressao, true, opcoes.Titulo, opcoes.Pdf});
  }
  const TRelPagina& Pagina(std::size_t n = 0) const { return Impressoes.back().Paginas.at(n); }
};

// A component that answers QR texts and consultation addresses for SP in homologation.
inline void ConfigurarComponenteNFCe(TZeltNFe& componente) {
  auto& conf = componente.Configuracoes();
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  conf.Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
  conf.Geral().SetIdCSC("1");
  conf.Geral().SetCSC(kCSC);
  conf.WebServices().SetUF("SP");
  conf.WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
  conf.WebServices().SetParamsTexto(TabelaDeEnderecosNFCe());
}

// The names of the bands that left something on the page, in the order they first did.
inline std::vector<std::string> BandasImpressas(const TRelPagina& p) {
  std::vector<std::string> r;
  for (const TRelOperacao& op : p.Operacoes)
    if (!op.Banda.empty() && std::find(r.begin(), r.end(), op.Banda) == r.end()) r.push_back(op.Banda);
  return r;
}

inline bool TemBanda(const TRelPagina& p, std::string_view banda) {
  const auto b = BandasImpressas(p);
  return std::find(b.begin(), b.end(), banda) != b.end();
}

// The text operations of the page whose text is t.
inline std::vector<const TRelOperacao*> OpsComTexto(const TRelPagina& p, std::string_view t) {
  std::vector<const TRelOperacao*> r;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Tipo == TRelTipoOperacao::Texto && op.Texto == t) r.push_back(&op);
  return r;
}

inline bool TemTexto(const TRelPagina& p, std::string_view t) { return !OpsComTexto(p, t).empty(); }

// Every text of the page joined by line breaks, to search a piece in it.
inline std::string TodoTexto(const TRelPagina& p) {
  std::string r;
  for (const std::string& t : Textos(p)) r += t + "\n";
  return r;
}

// The message of what fn raised, or "sem exceção".
inline std::string Mensagem(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "sem exceção";
}

}  // namespace zelt::teste
