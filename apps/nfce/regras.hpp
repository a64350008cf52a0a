// apps/nfce/regras.hpp
// Small rules the issue and the settings rely on: the accent table used on the status answer,
// the acceptance of a product code as GTIN, the settings that must be filled before saving,
// and whether the machine has a network connection.
//   fRemoveAcentos("Serviço em Operação")   // "Servico em Operacao"; è and ñ stay
//   fValidaEAN("07891000315507")            // false: usable as GTIN ("0" + a valid EAN-13)
//   fValidaEAN("7891000315507")             // true: a bare EAN-13 is not taken
// Nothing here raises.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ifaddrs;

namespace zelt::nfce {

// Each letter of "àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ" becomes the letter at the same place of
// "aaeouaoaeioucuAAEOUAOAEIOUCU"; every other character stays.
std::string fRemoveAcentos(std::string_view texto);

// True when the code is NOT to be used as GTIN. Usable: the trimmed code is "0" followed by
// 13 digits that form a valid EAN-13 (check digit over the first 12, weights 1 and 3 from the
// left).
bool fValidaEAN(std::string_view codigo);

// One setting that must be filled: the control that holds it, its label, and whether it is
// a choice (a combo box) rather than a text.
struct TCampoObrigatorio {
  std::string_view Controle;
  std::string_view Rotulo;
  bool Selecao;
};

// The required settings in the order they are checked.
extern const TCampoObrigatorio kCamposObrigatorios[15];

// The first required setting whose value (read through valorDoControle: the text of an edit,
// "" for a combo box without selection) is blank after trimming; nullopt when all are filled.
std::optional<TCampoObrigatorio> PrimeiroCampoObrigatorioVazio(
    const std::function<std::string(std::string_view controle)>& valorDoControle);

// "O campo "CNPJ" deve ser preenchido." / "O campo "Tipo de Empresa" deve ser selecionado."
std::string MensagemCampoObrigatorio(const TCampoObrigatorio& campo);

// Whether the machine is connected (asked before the status request).
class IConectividade {
 public:
  virtual ~IConectividade() = default;
  virtual bool ConectadoIE() = 0;
};

// The machine's own answer: connected when a network interface other than the loopback is up,
// running and has an address. False when the interfaces cannot be read.
class TConectividadeSistema : public IConectividade {
 public:
  bool ConectadoIE() override;
};

// The rule over a list of interfaces as getifaddrs gives it.
bool HaInterfaceConectada(const ifaddrs* lista);

}  // namespace zelt::nfce
