// platform/core/gzip.hpp
// Inflating compressed data as the tax authority delivers it: a gzip file (every member, one
// after another), a bare zlib stream, or the first member of a ZIP archive (stored or
// deflated). The form is recognised by the first bytes: 1F 8B is gzip, "PK\3\4" is a ZIP
// local header, anything else is tried as zlib.
//   Descompactar(gzipDe("<resNFe>...</resNFe>"))   // "<resNFe>...</resNFe>"
//   Descompactar("texto qualquer")                  // raises EZeltException
// The output is capped (limite, 64 MiB by default): a small input that inflates beyond it is
// refused rather than filling the memory. Failures raise EZeltException with "Falha ao
// descompactar: " and zlib's reason; nothing is returned half-inflated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelt {

inline constexpr std::size_t kLimiteDescompactado = 64u * 1024u * 1024u;

// The inflated bytes of dados (see above).
std::string Descompactar(std::string_view dados, std::size_t limite = kLimiteDescompactado);

}  // namespace zelt
