// fiscal/services/nfe_formatos.cpp
#include "fiscal/services/nfe_formatos.hpp"

#include <string_view>

#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {
namespace {

// Turns the codec factories a program registered into codecs bound to one document. The public
// methods differ just in the factory and the display name they hand to one shared template, which
// calls the factory and raises rather than return a null codec.
template <class Codec>
std::unique_ptr<Codec> Criar(const std::function<std::unique_ptr<Codec>(TNFe&)>& fabrica,
                             TNFe& nfe, std::string_view nome) {
  // Calling an empty std::function throws std::bad_function_call, so the factory is tested first.
  std::unique_ptr<Codec> codec = fabrica ? fabrica(nfe) : nullptr;
  if (!codec) throw EZeltNFeException(std::string(nome) + " não disponível neste programa");
  return codec;
}

}  // namespace

std::unique_ptr<TNFeIniReaderClass> TFormatosNFe::CriarIniReader(TNFe& nfe) const {
  return Criar(IniReader, nfe, "Leitor INI da NF-e (TNFeIniReader)");
}

std::unique_ptr<TNFeIniWriterClass> TFormatosNFe::CriarIniWriter(TNFe& nfe) const {
  return Criar(IniWriter, nfe, "Gerador INI da NF-e (TNFeIniWriter)");
}

std::unique_ptr<TNFeRTXTClass> TFormatosNFe::CriarRTXT(TNFe& nfe) const {
  return Criar(RTXT, nfe, "Leitor TXT da NF-e (TNFeRTXT)");
}

}  // namespace zelt
