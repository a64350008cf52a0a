// platform/dbf/dbf_consulta.cpp
#include "platform/dbf/dbf_consulta.hpp"

#include <cmath>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_erros.hpp"

namespace zelt {

namespace {

const TDbfAmbiente kSemExcluidos{.Deleted = true};

bool Digito(char c) { return c >= '0' && c <= '9'; }

// Blanks, an optional '-', the integer digits without leading zeros, and with decimals a '.'
// and exactly that many digits: how FormatarDecimal writes a number into a field. A blank
// field is not in this form.
bool FormaPropria(std::string_view b, int decimais) {
  std::size_t i = b.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (b[i] == '-') ++i;
  const std::size_t inicio = i;
  while (i < b.size() && Digito(b[i])) ++i;
  if (i == inicio || (i - inicio > 1 && b[inicio] == '0')) return false;
  if (decimais == 0) return i == b.size();
  if (i == b.size() || b[i] != '.') return false;
  ++i;
  const std::size_t fracao = i;
  while (i < b.size() && Digito(b[i])) ++i;
  return i == b.size() && i - fracao == static_cast<std::size_t>(decimais);
}

}  // namespace

std::unique_ptr<TDbfTabela> AbrirParaConsulta(const std::filesystem::path& nome) {
  TDbfOpcoes o;
  o.Modo = TDbfModo::Compartilhado;
  o.SomenteLeitura = true;
  o.Ambiente = &kSemExcluidos;
  return TDbfTabela::Abrir(nome, o);
}

TDbfIgualdade::TDbfIgualdade(const TDbfTabela& tabela, TDbfRefCampo campo, std::string_view textoUtf8) {
  const TDbfCampo& c = tabela.Campo(campo);
  if (c.Tipo != 'C') throw EZeltDbfException("Campo " + c.Nome + " não é de caracteres", tabela.Arquivo());
  FCampo = static_cast<std::size_t>(tabela.IndiceCampo(c.Nome));
  FBytes = std::string(TrimDireitaView(tabela.DoUtf8(textoUtf8)));
  // Padded to the width, the value compares as bytes; a longer one matches nothing.
  if (FBytes.size() <= c.Tamanho) FBytes.resize(c.Tamanho, ' ');
}

TDbfIgualdade::TDbfIgualdade(const TDbfTabela& tabela, TDbfRefCampo campo, double numero)
    : FNumerico(true), FNumero(numero) {
  const TDbfCampo& c = tabela.Campo(campo);
  if (c.Tipo != 'N' && c.Tipo != 'F') throw EZeltDbfException("Campo " + c.Nome + " não é numérico", tabela.Arquivo());
  FCampo = static_cast<std::size_t>(tabela.IndiceCampo(c.Nome));
  if (std::isfinite(numero)) {
    FBytes = FormatarDecimal(numero, c.Decimais);
    if (FBytes.size() <= c.Tamanho) FBytes.insert(0, c.Tamanho - FBytes.size(), ' ');
  }
}

bool TDbfIgualdade::operator()(const TDbfTabela& tabela) const {
  const std::string_view b = tabela.Bytes(FCampo);
  if (b == FBytes) return true;
  if (!FNumerico) return false;
  // Another program may have written the same number in another form ("12.0", "+12", "0012"):
  // only a field in this layer's own form is ruled out by the bytes alone.
  if (FormaPropria(b, tabela.Campo(FCampo).Decimais)) return false;
  return tabela.Numero(FCampo) == FNumero;
}

}  // namespace zelt
