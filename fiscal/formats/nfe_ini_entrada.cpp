// fiscal/formats/nfe_ini_entrada.cpp
#include "fiscal/formats/nfe_ini_entrada.hpp"

#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// Typed access to a loaded INI file, plus the builder of numbered section names such as "vol001".
// Every typed look-up first goes through Bruto, which finds the section, remembers its position
// for the next call and returns the raw text or null. The look-up then decodes or converts that
// text. A failed conversion gives the caller's default, except in IEstrito and Dt, which raise
// through Falha with the key and section added.
std::string Indice(std::string_view prefixo, int n, int largura) {
  std::string s(prefixo);
  const std::string numero = std::to_string(n);
  if (numero.size() < static_cast<std::size_t>(largura))
    s.append(static_cast<std::size_t>(largura) - numero.size(), '0');
  return s + numero;
}

const std::string* TEntradaIni::Bruto(std::string_view secao, TChaves chaves) const {
  // A section that was not found leaves npos and is searched again on the next call, even under
  // the same name.
  if (secao != FSecao || FPosicao == std::string::npos) {
    FSecao.assign(secao);
    FPosicao = FIni.PosicaoDaSecao(secao);
  }
  if (FPosicao == std::string::npos) return nullptr;
  for (const std::string_view chave : chaves)
    if (const std::string* v = FIni.ProcurarValor(FPosicao, chave)) return v;
  return nullptr;
}

std::string TEntradaIni::T(std::string_view secao, TChaves chaves, std::string_view padrao) const {
  const std::string* v = Bruto(secao, chaves);
  return v != nullptr ? DecodificarEscapesHex(*v) : std::string(padrao);
}

bool TEntradaIni::Tem(std::string_view secao, TChaves chaves) const {
  const std::string* v = Bruto(secao, chaves);
  // Compares the raw text, before escapes are decoded.
  return v != nullptr && !v->empty() && *v != "FIM";
}

int TEntradaIni::I(std::string_view secao, TChaves chaves, int padrao) const {
  const std::string* v = Bruto(secao, chaves);
  int n = 0;
  return v != nullptr && LerInteiro(*v, n) ? n : padrao;
}

int TEntradaIni::IEstrito(std::string_view secao, TChaves chaves) const {
  const std::string* v = Bruto(secao, chaves);
  int n = 0;
  // An absent key is reported like a bad one, with '' as the text.
  if (v == nullptr || !LerInteiro(*v, n))
    Falha(EConvertError("'" + (v != nullptr ? *v : std::string()) + "' não é um valor inteiro válido"),
          secao, chaves);
  return n;
}

double TEntradaIni::F(std::string_view secao, TChaves chaves, double padrao) const {
  const std::string* v = Bruto(secao, chaves);
  double x = 0;
  return v != nullptr && LerNumeroTolerante(*v, x) ? x : padrao;
}

Currency TEntradaIni::D4(std::string_view secao, TChaves chaves, Currency padrao) const {
  const std::string* v = Bruto(secao, chaves);
  double x = 0;
  if (v == nullptr || !LerNumeroTolerante(*v, x)) return padrao;
  try {
    return MoedaDeNumero(x);
  } catch (const EConvertError&) {
    return padrao;  // beyond the money range: as a number that does not convert
  }
}

TDateTime TEntradaIni::Dt(std::string_view secao, TChaves chaves) const {
  const std::string* v = Bruto(secao, chaves);
  if (v == nullptr) return {};
  try {
    return LerDataHoraTolerante(*v, FFormato);
  } catch (const EConvertError& e) {
    Falha(e, secao, chaves);
  }
}

void TEntradaIni::Falha(const EConvertError& e, std::string_view secao, TChaves chaves) const {
  // Needs at least one key, and relies on the caller's Bruto having left FPosicao on secao. If
  // only dEmi of {dhEmi, dEmi, Emissao} is present, the message names dEmi.
  std::string_view chave = *chaves.begin();
  for (const std::string_view c : chaves)
    if (FIni.ProcurarValor(secao, c) != nullptr) {
      chave = c;
      break;
    }
  throw EConvertError(std::string(e.what()) + " (chave " + std::string(chave) + " da seção [" +
                      std::string(secao) + "])");
}

}  // namespace zelt
