// platform/core/compactar.hpp
// Compressing a text as the tax authority accepts it in a zipped request: one gzip member
// (RFC 1952) at zlib's default level, with no file name, modification time 0 and operating
// system 255 (unknown), so that the same text always gives the same bytes.
//   CompactarGzip("<enviNFe>...</enviNFe>")   // "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff..."
// zlib failing (no memory) raises EZeltException with "Falha ao compactar: " and its reason.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

std::string CompactarGzip(std::string_view dados);

}  // namespace zelt
