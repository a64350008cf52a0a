// platform/report/controles.hpp
// The controls a band holds: labels (one line, optionally rotated), memos (wrapped text that
// grows downwards), images, barcodes and QR codes, drawings (lines, frames, cut lines), page
// numbers, and panels that hold further controls. A band and a panel are containers: they own
// their controls, arrange them (TRelAlinhar) and lend their font to controls without one.
//   TRelRotulo& total = banda.Adicionar<TRelRotulo>("lblTotal");
//   total.Texto = "VALOR TOTAL R$";
//   total.DefinirLimites(0, 0, 200, 12);
//   TRelMemo& obs = banda.Adicionar<TRelMemo>("mmObs");
//   obs.Alinhar = TRelAlinhar::Topo;          // full width, stacked, grows with its text
// Controls are plain values: Clonar() copies one (a panel with its children), and the copy is
// added anywhere with Adicionar. After a band prints, aligned and auto-sized controls hold the
// bounds they were printed with, as band events of the next record see them.
// Failures: a barcode whose text the symbology cannot carry raises EZeltException.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/medidor.hpp"
#include "platform/report/pagina.hpp"
#include "platform/report/tipos.hpp"

namespace zelt {

class TRelContainer;
class TRelBanda;
struct TRelEmissor;

// How a band or panel takes its height: Fixa keeps Altura; Expandir grows past Altura when its
// controls need more; Ajustar takes exactly what its controls need (hidden controls give back
// their room).
enum class TRelAutoAltura { Fixa, Expandir, Ajustar };

class TRelControle {
 public:
  explicit TRelControle(std::string nome) : Nome(std::move(nome)) {}
  virtual ~TRelControle() = default;
  TRelControle(const TRelControle&) = default;  // the copy belongs to no container yet
  TRelControle& operator=(const TRelControle&) = delete;

  std::string Nome;
  double Esquerda = 0, Topo = 0, Largura = 100, Altura = 12;  // layout pixels inside the container
  TRelAlinhar Alinhar = TRelAlinhar::Nenhum;
  bool Visivel = true;
  int Tag = 0;                       // free for the layouts (font rules pick controls by tag)
  std::optional<TRelFonte> Fonte;    // empty: the container's font
  std::optional<TRelCor> CorFundo;   // filled behind the control
  TRelBordas Bordas;

  void DefinirLimites(double esquerda, double topo, double largura, double altura);
  // The font the control prints with: its own, else its container's (up to the report's).
  TRelFonte FonteEfetiva() const;
  // The font to change in place: the control's own, made from the inherited one when missing.
  TRelFonte& FonteEditavel();
  TRelContainer* Pai() const { return FPai.p; }

  virtual std::unique_ptr<TRelControle> Clonar() const = 0;

  // Layout (the engine's side; a control may also be asked directly, as a measuring memo is).
  // Height the control takes when given this width.
  virtual double AlturaNatural(double largura, const TRelMedidor& m) const;
  // Bounds when placed by its own position (TRelAlinhar::Nenhum).
  virtual TRelRetangulo LimitesProprios(const TRelMedidor& m) const;
  // Appends the control's operations for the box r (page coordinates).
  void Emitir(const TRelRetangulo& r, TRelEmissor& e) const;
  // Scales position, size and font by fator (with the report's Escalar).
  virtual void Escalar(double fator);

 protected:
  virtual void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const = 0;

 private:
  friend class TRelContainer;
  struct TPai {  // not copied with the control
    TRelContainer* p = nullptr;
    TPai() = default;
    TPai(const TPai&) {}
    TPai& operator=(const TPai&) = delete;
  } FPai;
};

// Owns and arranges controls. Base of TRelBanda and TRelPainel.
class TRelContainer {
 public:
  TRelContainer() = default;
  TRelContainer(const TRelContainer& outro);  // deep copy of the controls
  TRelContainer& operator=(const TRelContainer&) = delete;
  virtual ~TRelContainer() = default;

  template <class T>
  T& Adicionar(std::string nome) {
    return static_cast<T&>(Adicionar(std::make_unique<T>(std::move(nome))));
  }
  TRelControle& Adicionar(std::unique_ptr<TRelControle> controle);
  // The control of that name here or in a panel below; nullptr when there is none.
  TRelControle* Controle(std::string_view nome) const;
  template <class T>
  T* Controle(std::string_view nome) const { return dynamic_cast<T*>(Controle(nome)); }
  const std::vector<std::unique_ptr<TRelControle>>& Controles() const { return FControles; }
  // Drawing order: the last control paints over the others.
  void TrazerParaFrente(const TRelControle& controle);

  virtual TRelFonte FonteDosControles() const = 0;

  // Height the arrangement needs at this width: stacked Topo and Base controls, the tallest
  // of the side and client controls between them, and the lowest control of its own position.
  double AlturaNecessaria(double largura, const TRelMedidor& m) const;
  struct TColocado {
    TRelControle* Controle;
    TRelRetangulo Ret;  // inside the container
  };
  // Places every visible control in a box of this size.
  std::vector<TColocado> Arranjar(double largura, double altura, const TRelMedidor& m) const;

 protected:
  void EscalarControles(double fator);

 private:
  std::vector<std::unique_ptr<TRelControle>> FControles;
};

// One line of text (line breaks and tabs print as blanks). AutoTamanho (default) sizes the
// box to the text, keeping the left edge, the right edge or the centre of the designed box as
// Alinhamento says. Rotacao 90 reads upwards, 270 downwards; a rotated label's box is one line
// wide and as tall as its text.
class TRelRotulo : public TRelControle {
 public:
  using TRelControle::TRelControle;
  std::string Texto;
  TRelAlinhamento Alinhamento = TRelAlinhamento::Esquerda;
  bool AutoTamanho = true;
  int Rotacao = 0;  // 0, 90 or 270

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelRotulo>(*this); }
  double AlturaNatural(double largura, const TRelMedidor& m) const override;
  TRelRetangulo LimitesProprios(const TRelMedidor& m) const override;

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;
  void EmitirLinha(const TRelRetangulo& r, const std::string& texto, TRelEmissor& e) const;
};

// Page number, page count or both ("1/3") after the fixed Texto ("fl. "), filled in once the
// report knows its page count, aligned in the control's box.
class TRelInfoPagina final : public TRelRotulo {
 public:
  enum class TInfo { NumeroPagina, TotalPaginas, PaginaDeTotal };
  using TRelRotulo::TRelRotulo;
  TInfo Info = TInfo::NumeroPagina;

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelInfoPagina>(*this); }
  std::string TextoDaPagina(int pagina, int total) const { return Formatar(Texto, Info, pagina, total); }
  static std::string Formatar(std::string_view prefixo, TInfo info, int pagina, int total);

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;
};

// Text of several lines, each line aligned on its own. With QuebraAutomatica (default) long
// lines wrap at blanks. AutoAltura (default) grows the memo to all its lines; without it the
// memo shows the whole lines that fit in Altura and no more.
class TRelMemo final : public TRelControle {
 public:
  using TRelControle::TRelControle;
  std::string Texto;
  TRelAlinhamento Alinhamento = TRelAlinhamento::Esquerda;
  bool AutoAltura = true;
  bool QuebraAutomatica = true;
  // Layout pixels kept clear on every side between the control's edge (its frame lines) and
  // the text; the height it grows to includes them.
  double Recuo = 0;

  void Limpar() { Texto.clear(); }
  // Appends a line (as a list of lines does): a line break first when the memo is not empty.
  void AdicionarLinha(std::string_view linha);
  bool Vazio() const;  // no printable character

  // The printed lines at this width, and their height.
  std::vector<std::string> LinhasImpressas(double largura, const TRelMedidor& m) const;
  double AlturaDoTexto(double largura, const TRelMedidor& m) const;

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelMemo>(*this); }
  double AlturaNatural(double largura, const TRelMedidor& m) const override;

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;

 private:
  struct TCache {
    std::string Texto;
    TRelFonte Fonte;
    double Largura = -1;
    std::vector<std::string> Linhas;
  };
  mutable TCache FCache;  // the last wrap: a band measures, then draws, the same text
};

// A picture. Esticar fills the box; Proporcional fits it keeping its proportions; Centralizar
// centres it; otherwise it prints at natural size from the top-left corner, cut at the box.
// AutoTamanho sizes the box to the picture. Without a picture only background and borders print.
class TRelImagem final : public TRelControle {
 public:
  using TRelControle::TRelControle;
  std::shared_ptr<const TRelFigura> Figura;
  bool Esticar = false;
  bool Proporcional = false;
  bool Centralizar = false;
  bool AutoTamanho = false;

  void Limpar() { Figura.reset(); }
  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelImagem>(*this); }
  double AlturaNatural(double largura, const TRelMedidor& m) const override;
  TRelRetangulo LimitesProprios(const TRelMedidor& m) const override;

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;
};

// A QR code (error correction level L, the bytes of Texto as given: UTF-8 without BOM) drawn
// square, as large as the box allows, centred; or a Code 128 barcode (digit pairs in code set C)
// across the whole box. ZonaQuieta blank modules surround the symbol. An empty Texto prints
// nothing.
class TRelCodigoBarras final : public TRelControle {
 public:
  enum class TTipo { QRCode, Code128 };
  using TRelControle::TRelControle;
  TTipo Tipo = TTipo::QRCode;
  std::string Texto;
  int ZonaQuieta = 1;
  TRelCor Cor = TRelCor::Preto();

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelCodigoBarras>(*this); }

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;

 private:
  struct TSimbolo;
  mutable std::shared_ptr<const TSimbolo> FSimbolo;  // encoded once per text, shared by copies
};

// Lines and frames. A horizontal line runs across the middle of the box, a vertical one down
// its middle; a rectangle strokes the box's outline (filled with CorFundo when set).
class TRelDesenho final : public TRelControle {
 public:
  enum class TForma { Retangulo, LinhaHorizontal, LinhaVertical };
  using TRelControle::TRelControle;
  TForma Forma = TForma::Retangulo;
  double Espessura = 1;
  TRelEstiloCaneta Estilo = TRelEstiloCaneta::Solido;
  TRelCor CorCaneta = TRelCor::Preto();

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelDesenho>(*this); }

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;
};

// A control that holds controls, arranged inside its own box.
class TRelPainel final : public TRelControle, public TRelContainer {
 public:
  using TRelControle::TRelControle;
  TRelAutoAltura AutoAltura = TRelAutoAltura::Fixa;

  std::unique_ptr<TRelControle> Clonar() const override { return std::make_unique<TRelPainel>(*this); }
  TRelFonte FonteDosControles() const override { return FonteEfetiva(); }
  double AlturaNatural(double largura, const TRelMedidor& m) const override;
  void Escalar(double fator) override;

 protected:
  void EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const override;
};

// Where controls put their operations while a band prints.
struct TRelEmissor {
  std::vector<TRelOperacao>& Operacoes;
  const TRelMedidor& Medidor;
  std::string Banda;
  // Page-number labels are filled in after the last page: where each one went and how.
  struct TPendente {
    std::size_t Indice;  // in Operacoes
    std::string Prefixo;
    TRelInfoPagina::TInfo Info;
    TRelAlinhamento Alinhamento;
    TRelRetangulo Caixa;
  };
  std::vector<TPendente> Pendentes;
  TRelOperacao& Nova(TRelTipoOperacao tipo, const std::string& controle);
};

// Lines on the chosen edges of r.
void EmitirBordas(const TRelBordas& b, const TRelRetangulo& r, TRelEmissor& e, const std::string& controle);

// Arranges the container's controls in the box r (page coordinates) and emits them; each
// control keeps the bounds it got.
void EmitirArranjo(const TRelContainer& c, const TRelRetangulo& r, TRelEmissor& e);

}  // namespace zelt
