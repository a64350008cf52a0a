// platform/report/relatorio.hpp
// The banded report: a page (A4, a roll of a given width with content-fitted height, or any
// size) with margins, bands of the kinds a printout is made of, groups fed record by record,
// and the preparation that lays everything out into pages of draw operations.
//
//   TRelatorio rel;
//   rel.PapelPersonalizado(80, 0);  rel.AlturaIlimitada = true;      // a roll
//   TRelBanda& cab = rel.NovaBandaTitulo("rlbCabecalho", 20);         // once, on page 1
//   TRelGrupo& itens = rel.NovoSubGrupo("subItens");
//   itens.DefinirQuantidadeRegistros(3);                              // three records
//   TRelBanda& linha = itens.NovaBandaDetalhe("rlbItem", 12);         // once per record
//   linha.AntesDeImprimir = [&](TRelBanda& b, bool& imprimir) {       // fill, hide, resize
//     b.Controle<TRelRotulo>("lblItem")->Texto = Itens[itens.Registro() - 1];
//   };
//   TRelPaginas paginas = rel.Preparar(medidor);
//
// Summary-like groups (payments after the items, then closing bands) are nodes of the report's
// own detail list: the report has one record, so its detail list prints once, in order.
//
// Order of printing. Each page starts with the page headers, then (page 1 only) the title bands,
// then the column headers. The body follows: the report runs its records (one unless
// AoPedirRegistro says otherwise); for each record its detail list prints in order, a band or a
// sub-group; a sub-group prints its header bands once, its detail list once per record (nested
// groups too) and its footer bands once. The summary bands close the body. Page footers stand
// at the bottom of every page (right under the body on a page of unlimited height). A body
// band that does not fit what is left of a page starts the next page (a band taller than a
// whole page prints cut at its end); a band is never split.
//
// Events. AntesDeImprimir of a band runs just before it prints, only while it is Visivel; it may
// change anything of the band and its controls, or answer imprimir = false to skip this one
// print. AposImprimir runs after it printed. The report's AntesDeImprimir runs once at the
// start of Preparar; imprimir = false there gives no pages. An exception in an event ends
// Preparar and reaches its caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/controles.hpp"
#include "platform/report/medidor.hpp"
#include "platform/report/pagina.hpp"

namespace zelt {

class TRelatorio;

// How the pages go to a printer (see impressao.hpp): the settings a printout copies onto its
// report before printing.
struct TRelOpcoesImpressao {
  std::string Impressora;        // empty: the system's default printer
  int Copias = 0;                // 0 or less: as the printer is set
  bool DesligarDuplex = false;   // print one-sided even where the printer defaults to duplex
  bool MostrarDialogo = false;   // the print dialog first (printer, copies); cancel prints nothing
  bool MostrarProgresso = false; // a progress window while pages go out (only with a display)
  std::string Titulo;            // the job's name in the spooler and the preview's caption
};

class TRelBanda final : public TRelContainer {
 public:
  TRelBanda(TRelatorio& relatorio, std::string nome, double altura)
      : Nome(std::move(nome)), Altura(altura), FRelatorio(&relatorio) {}

  std::string Nome;
  double Altura;
  TRelAutoAltura AutoAltura = TRelAutoAltura::Expandir;
  bool Visivel = true;
  int Tag = 0;
  std::optional<TRelFonte> Fonte;   // empty: the report's font
  std::optional<TRelCor> CorFundo;  // shaded rows
  TRelBordas Bordas;
  std::function<void(TRelBanda&, bool& imprimir)> AntesDeImprimir;
  std::function<void(TRelBanda&)> AposImprimir;

  TRelatorio& Relatorio() const { return *FRelatorio; }
  TRelFonte FonteDosControles() const override;
  double Largura() const;  // the report's printable width
  // The height the band prints with now: Altura, or what its controls need (AutoAltura).
  double AlturaParaImprimir(const TRelMedidor& m) const;
  // Where it printed the last time (layout pixels from the page's top) and how high.
  double TopoNaPagina() const { return FTopo; }
  double AlturaImpressa() const { return FAlturaImpressa; }

  void Escalar(double fator);

 private:
  friend class TRelatorio;
  TRelatorio* FRelatorio;
  double FTopo = 0, FAlturaImpressa = 0;
};

// A run of records: header bands once, the detail list (bands and nested groups) per record,
// footer bands once. Header and footer print also when there is no record.
class TRelGrupo {
 public:
  TRelGrupo(TRelatorio& relatorio, std::string nome) : Nome(std::move(nome)), FRelatorio(&relatorio) {}
  virtual ~TRelGrupo();
  TRelGrupo(const TRelGrupo&) = delete;
  TRelGrupo& operator=(const TRelGrupo&) = delete;

  std::string Nome;
  bool Visivel = true;
  // Asked before each record with its number (1, 2, ...): true when that record exists. Unset:
  // one record.
  std::function<bool(int numeroRegistro)> AoPedirRegistro;
  void DefinirQuantidadeRegistros(int n);
  // Number of the record being printed (1-based); 0 before the first.
  int Registro() const { return FRegistro; }

  TRelBanda& NovaBandaCabecalho(std::string nome, double altura);
  TRelBanda& NovaBandaDetalhe(std::string nome, double altura);
  TRelGrupo& NovoSubGrupo(std::string nome);
  TRelBanda& NovaBandaRodape(std::string nome, double altura);

  // The band or group of that name here or below; nullptr when there is none.
  TRelBanda* Banda(std::string_view nome) const;
  TRelGrupo* SubGrupo(std::string_view nome) const;

 protected:
  friend class TRelatorio;
  struct TNo {
    TRelBanda* Banda = nullptr;
    TRelGrupo* Grupo = nullptr;
  };
  TRelatorio* FRelatorio;
  std::vector<std::unique_ptr<TRelBanda>> FBandas;  // owned: headers, details, footers
  std::vector<std::unique_ptr<TRelGrupo>> FGrupos;
  std::vector<TRelBanda*> FCabecalho, FRodape;
  std::vector<TNo> FDetalhe;
  int FRegistro = 0;

  // Owned here; listed in lista when given.
  TRelBanda& CriarBanda(std::string nome, double altura, std::vector<TRelBanda*>* lista = nullptr);
  void EscalarBandas(double fator);
};

class TRelatorio final : public TRelGrupo {
 public:
  explicit TRelatorio(std::string nome = "");
  ~TRelatorio() override;

  // Paper in millimetres. With AlturaIlimitada the page is as high as what it holds (a roll):
  // AlturaPaginaMm is then ignored and the report is one page.
  double LarguraPaginaMm = 210, AlturaPaginaMm = 297;
  bool AlturaIlimitada = false;
  // Paper cut from a roll to a maximum length: pages break at AlturaPaginaMm, the last one ends
  // with what it holds (its page footers right under the content).
  bool UltimaPaginaAjustada = false;
  double MargemSuperior = 0, MargemInferior = 0, MargemEsquerda = 0, MargemDireita = 0;  // mm
  TRelFonte Fonte;                 // of every band and control without a font of its own
  TRelOpcoesImpressao Impressao;   // kept with the report for whoever prints it

  void PapelA4(bool paisagem = false);
  void PapelPersonalizado(double larguraMm, double alturaMm);
  double LarguraUtil() const;      // layout pixels between the side margins

  TRelBanda& NovaBandaCabecalhoPagina(std::string nome, double altura);
  TRelBanda& NovaBandaTitulo(std::string nome, double altura) { return NovaBandaCabecalho(std::move(nome), altura); }
  TRelBanda& NovaBandaCabecalhoColunas(std::string nome, double altura);
  TRelBanda& NovaBandaResumo(std::string nome, double altura) { return NovaBandaRodape(std::move(nome), altura); }
  TRelBanda& NovaBandaRodapePagina(std::string nome, double altura);
  // Every band of the report, whatever its kind, by name.
  TRelBanda* Banda(std::string_view nome) const;
  // Every band of the report and of its groups, in the order they were made.
  std::vector<TRelBanda*> Bandas() const;
  // The control of that name in any band; nullptr when there is none.
  TRelControle* Controle(std::string_view nome) const;
  template <class T>
  T* Controle(std::string_view nome) const { return dynamic_cast<T*>(Controle(nome)); }

  // Controls drawn on every page behind the bands (a watermark, a stub down the side of the
  // page), placed from the top-left corner inside the margins (negative positions reach into
  // them). They may change while the report prints: what they are when a page closes is what
  // that page shows.
  TRelPainel& Fundo() { return *FFundo; }
  // The watermark picture of Fundo: prints when Visivel and it has a picture.
  TRelImagem& MarcaDagua() { return *FMarcaDagua; }

  std::function<void(TRelatorio&, bool& imprimir)> AntesDeImprimir;

  // Lays the report out. Runs the events; the pages number from 1 and page-number labels
  // know the page count.
  TRelPaginas Preparar(const TRelMedidor& medidor);

  // While Preparar runs (from the events):
  int PaginaAtual() const { return FPaginaAtual; }
  const TRelMedidor& Medidor() const;
  // The band about to print (or the next one) starts a new page.
  void NovaPagina() { FNovaPagina = true; }
  // How much height the body still has on this page before the page footers.
  double EspacoRestante() const;

  // Multiplies every band height, control bound and font size by fator (paper and margins stay).
  void Escalar(double fator);

 private:
  struct TEstado;
  std::vector<TRelBanda*> FCabecalhoPagina, FCabecalhoColunas, FRodapePagina;
  std::unique_ptr<TRelContainer> FContainerFundo;  // owns Fundo, lends it the report's font
  TRelPainel* FFundo = nullptr;
  TRelImagem* FMarcaDagua = nullptr;
  const TRelMedidor* FMedidor = nullptr;
  TEstado* FEstado = nullptr;  // only while Preparar runs
  int FPaginaAtual = 0;
  bool FNovaPagina = false;

  void ProcessarGrupo(TRelGrupo& g, bool ehRelatorio);
  void ImprimirBandaCorpo(TRelBanda& b);
  bool PrepararBanda(TRelBanda& b);  // events; false when it does not print now
  void Colocar(TRelBanda& b, double altura, double y);
  void IniciarPagina();
  void FecharPagina(bool ultima = false);
  double ReservaRodapes() const;
};

}  // namespace zelt
