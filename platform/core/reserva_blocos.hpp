// platform/core/reserva_blocos.hpp
// Large blocks kept by the thread that freed them for the next request of the same size. The
// document lists keep their items (some 4 KB each) in blocks of 1, 1, 2, 4 ... items; the
// largest of a many-item document pass the size the C library maps straight from the kernel,
// so without a reserve every document's blocks came back as fresh pages, each one faulted in
// and zeroed by the kernel before the items were even built. Up to 8 blocks of a size and
// 64 MB in all stay per thread; a thread's reserve is freed when the thread ends.
//   void* b = TomarBloco(bytes);    // a kept block of exactly this size, or a new one
//   DevolverBloco(b, bytes);        // kept for the next TomarBloco(bytes), or freed
// Blocks are aligned as operator new aligns; smaller than 4 KB they are not kept.
#pragma once

#include <cstddef>

namespace zelt {

void* TomarBloco(std::size_t bytes);
void DevolverBloco(void* bloco, std::size_t bytes) noexcept;

}  // namespace zelt
