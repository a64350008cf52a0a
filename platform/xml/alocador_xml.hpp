// platform/xml/alocador_xml.hpp
// The memory of libxml2's trees, names and texts, apart from the process heap. A document's
// tree is some hundred thousand small blocks made and freed together; taken from the process
// heap they land wherever its history left free space (after a long run, scattered over
// hundreds of megabytes), and reading the same document took twice as long there as on a
// fresh heap. Here blocks of up to 8 KB are taken one after another from runs of 64 KB of one
// reserved address range, in the order they are asked for; a run whose blocks are all freed
// is taken up again by the next one that needs a run. So the next document is laid out as the
// last one was, in the order it is made and later walked, whatever else the process did.
// Larger blocks, and every block libxml2 made before this allocator was installed, stay with
// the process heap (freeing tells them apart by address). Runs are never given back: the
// memory held is the most the documents of the run needed at once, plus the runs that blocks
// living long keep.
//   InstalarAlocadorXml();   // once per process; later calls do nothing
// When the address range cannot be reserved, libxml2 keeps the process heap.
#pragma once

#include <cstddef>

namespace zelt {

void InstalarAlocadorXml();

// While one lives, this thread's blocks come from the process heap: for what outlives many
// documents (a compiled schema), whose blocks would otherwise keep the runs of the documents
// made around them from being taken up again. Nests.
//   { TMemoriaDuradouraXml duradoura; schema = xmlSchemaParse(ctxt); }
class TMemoriaDuradouraXml {
 public:
  TMemoriaDuradouraXml();
  ~TMemoriaDuradouraXml();
  TMemoriaDuradouraXml(const TMemoriaDuradouraXml&) = delete;
  TMemoriaDuradouraXml& operator=(const TMemoriaDuradouraXml&) = delete;
};

// For tests: the allocator's own operations (as libxml2 calls them once installed), and
// whether a block is one of its own.
void* AlocarXml(std::size_t tamanho);
void* RealocarXml(void* bloco, std::size_t tamanho);
void LiberarXml(void* bloco);
bool BlocoDoAlocadorXml(const void* bloco);

}  // namespace zelt
