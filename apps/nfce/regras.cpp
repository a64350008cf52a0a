// apps/nfce/regras.cpp
#include "apps/nfce/regras.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// The accented letters of the table, as Latin-1 code points, and their plain letters.
constexpr char32_t kDe[] = U"àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ";
constexpr char kPara[] = "aaeouaoaeioucuAAEOUAOAEIOUCU";
// Counts elements, terminators included, so a letter added to one table alone fails to compile. A
// swapped order still compiles and would pair wrong letters.
static_assert(sizeof kDe / sizeof kDe[0] == sizeof kPara);

}  // namespace

std::string fRemoveAcentos(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    // Every letter of the table is U+00C0..U+00FF, two bytes in UTF-8: C3 followed by 80..BF.
    if (c == 0xC3 && i + 1 < texto.size()) {
      const auto c2 = static_cast<unsigned char>(texto[i + 1]);
      if (c2 >= 0x80 && c2 <= 0xBF) {
        // The low six bits of the second byte give the offset from U+00C0: "ç" is C3 A7, A7 & 3F
        // is 27, so cp is U+00E7, found at k = 12, where kPara holds "c".
        const char32_t cp = 0xC0 + (c2 & 0x3F);
        bool trocado = false;
        for (std::size_t k = 0; kDe[k] != 0; ++k) {
          if (kDe[k] == cp) {
            r += kPara[k];
            trocado = true;
            break;
          }
        }
        // A letter outside the table, such as "è" (C3 A8), keeps both bytes; the second is skipped
        // below so that it isn't copied again.
        if (!trocado) r.append(texto.substr(i, 2));
        ++i;
        continue;
      }
    }
    // Also reached by a C3 that ends the text or has no continuation byte after it: it is copied
    // as it came.
    r += texto[i];
  }
  return r;
}

bool fValidaEAN(std::string_view codigo) {
  const std::string c = Trim(codigo);
  if (c.size() != 14 || c.front() != '0') return true;
  const std::string_view ean = std::string_view(c).substr(1);
  // Checked before the sum, which takes each character minus '0' as a digit.
  if (!SaoSomenteNumeros(ean)) return true;
  int soma = 0;
  for (std::size_t i = 0; i < 12; ++i) soma += (ean[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // For 7891000315507 the sum is 73, so the digit is 10 - 3 = 7, equal to the last one, and the
  // answer is false. The outer % 10 turns the 10 of a sum ending in 0 into 0.
  const int digito = (10 - soma % 10) % 10;
  return ean[12] - '0' != digito;
}

// The order decides which blank setting is told first. Controle is the key handed to
// valorDoControle, so it has to match what the caller looks up.
const TCampoObrigatorio kCamposObrigatorios[15] = {
    {"edtEmitCNPJ", "CNPJ", false},
    {"edtEmitIE", "Inscrição Estadual", false},
    {"edtEmitRazao", "Razão Social", false},
    {"edtEmitFantasia", "Fantasia", false},
    {"edtEmitCEP", "CEP", false},
    {"edtEmitLogradouro", "Logradouro", false},
    {"edtEmitNumero", "Número", false},
    {"edtEmitBairro", "Bairro", false},
    {"edtEmitCodCidade", "Cód. Cidade", false},
    {"edtEmitCidade", "Cidade", false},
    {"edtEmitUF", "UF", false},
    {"cbTipoEmpresa", "Tipo de Empresa", true},
    {"edtCaminho", "Caminho do certificado", false},
    {"edtSenha", "Senha do certificado", false},
    {"edtNumSerie", "Número de série", false},
};

std::optional<TCampoObrigatorio> PrimeiroCampoObrigatorioVazio(
    const std::function<std::string(std::string_view controle)>& valorDoControle) {
  for (const TCampoObrigatorio& c : kCamposObrigatorios)
    if (TrimView(valorDoControle(c.Controle)).empty()) return c;
  return std::nullopt;
}

std::string MensagemCampoObrigatorio(const TCampoObrigatorio& campo) {
  return "O campo \"" + std::string(campo.Rotulo) + "\" deve ser " +
         (campo.Selecao ? "selecionado." : "preenchido.");
}

bool HaInterfaceConectada(const ifaddrs* lista) {
  for (const ifaddrs* i = lista; i != nullptr; i = i->ifa_next) {
    // getifaddrs may list an interface without an address; sa_family can't be read through a null
    // pointer.
    if (i->ifa_addr == nullptr) continue;
    const int familia = i->ifa_addr->sa_family;
    // Entries of other families, such as the link-level one, don't show that the interface has an
    // IP address.
    if (familia != AF_INET && familia != AF_INET6) continue;
    const unsigned flags = i->ifa_flags;
    if ((flags & IFF_LOOPBACK) != 0) continue;
    if ((flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0) return true;
  }
  return false;
}

bool TConectividadeSistema::ConectadoIE() {
  ifaddrs* lista = nullptr;
  if (::getifaddrs(&lista) != 0) return false;
  // The list is walked before it is freed, and only the bool outlives it.
  const bool conectado = HaInterfaceConectada(lista);
  ::freeifaddrs(lista);
  return conectado;
}

}  // namespace zelt::nfce
