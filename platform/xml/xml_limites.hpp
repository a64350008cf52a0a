// platform/xml/xml_limites.hpp
// The bounds of an XML parse, and the one pass over the text that enforces them before the
// parser sees it. A document from outside must cost no more than reading it: libxml2 2.9 checks
// the attributes of an element against each other, so 100,000 attributes on one element (1 MB)
// keep it busy for some 20 s; here they are refused after one linear scan.
//   TZeltXmlLimites limites;                 // 16 MB, 256 attributes per element
//   limites.TamanhoMaximo = 64 << 20;        // a caller that expects larger answers
//   doc.LoadFromXml(texto, limites);
// The pass also refuses what the parser would silently misread:
//   - a NUL character: libxml2 ends the document there, so whatever follows it (a second root,
//     any trailing text) would be dropped without a word;
//   - an encoding in which the scan could not tell markup from text (EBCDIC, UTF-7, the
//     multi-byte Asian sets ...). Accepted: UTF-8 and ASCII, the ISO-8859 and Windows-125x
//     sets, and UTF-16 / UCS-4 as the byte-order mark or the first bytes show them, with a
//     declared encoding that agrees.
// Failures raise EZeltXmlException with a Portuguese message naming the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelt {

struct TZeltXmlLimites {
  // Bytes of the text. A 990-item NF-e (the most items a document may carry) written by this
  // system from the shop's example items measures 0.93 MB (bench/nfe_xml_reader_bench.cpp);
  // 16 MB is some 17 times that: room for items with many more groups and longer texts, and
  // for the larger answers of the authority.
  std::size_t TamanhoMaximo = 16u << 20;
  // Attributes (namespace declarations included) of one element. Fiscal documents carry at
  // most four.
  std::size_t AtributosPorElemento = 256;
};

// Raises EZeltXmlException when a text of that many bytes breaks the size bound: a caller
// that learns the size before holding the text (a file) refuses it before reading it.
void ConferirTamanhoXml(std::uintmax_t bytes, const TZeltXmlLimites& limites);

// Raises EZeltXmlException when the text breaks a bound, holds a NUL character or is in an
// encoding the scan cannot read; returns otherwise. Linear in the size of the text.
void ConferirLimitesXml(std::string_view xml, const TZeltXmlLimites& limites);

}  // namespace zelt
