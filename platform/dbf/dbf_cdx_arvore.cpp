// platform/dbf/dbf_cdx_arvore.cpp
// Node layout, the page cache with its index lock, and the B+-tree operations of a .cdx file.
// Trees never merge half-empty nodes: a node goes only when it holds nothing, as the other
// programs that share these files also do; a rebuild packs everything again.
#include "platform/dbf/dbf_cdx_arvore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt::cdx {

namespace {

// Passed to the shared read, write and size helpers, so a failure there is reported in terms of
// the index rather than of some other kind of file.
constexpr TTextosArquivo kTextosCdx{"Falha ao ler o índice", "Falha ao gravar o índice", "Índice CDX danificado"};
// Pages kept decoded beyond which unchanged ones are forgotten between operations.
constexpr std::size_t kPaginasEmMemoria = 8192;

// Inside tree entries the numbers stand high byte first, unlike the page header and the leaf
// entries, which go low byte first. Mixing up the two families of helpers turns a record 1 into
// 16777216.
std::uint32_t LerBE32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}
void PorBE32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}

[[noreturn]] void Danificado(const std::filesystem::path& arquivo, std::uint32_t pagina, const std::string& detalhe) {
  throw EZeltDbfException("Índice CDX danificado", arquivo, "página " + std::to_string(pagina) + ": " + detalhe);
}

// How a leaf packs its entries: bits of the record number, of each count, bytes per entry.
struct TFormatoFolha {
  // The record takes the low bits, then come the two counts of equal width: bytes shared with the
  // key before, and trailing fill bytes.
  int BitsRegistro, BitsContagem, Bytes;
};

// The widths come from the entries in the range, so a part of a node can be measured before it is
// split off. With 10-byte keys and a greatest record of 70000, a count needs 4 bits and the record
// 17; (17 + 8 + 7) / 8 gives 4 bytes, and the record gets the 24 bits left over. Starting from 1
// keeps an empty range at a width of one bit.
TFormatoFolha FormatoDaFolha(const TNo& no, std::size_t de, std::size_t ate) {
  std::uint32_t maior = 1;
  for (std::size_t i = de; i < ate; ++i) maior = std::max(maior, no.Registros[i]);
  const int contagem = std::bit_width(no.TamanhoChave);
  const int registro = std::bit_width(maior);
  // At least 3 bytes per entry, as the files of other programs have them.
  const int bytes = std::max(3, (registro + 2 * contagem + 7) / 8);
  return {bytes * 8 - 2 * contagem, contagem, bytes};
}

std::size_t Finais(std::string_view chave, char preenchimento) {
  std::size_t n = 0;
  while (n < chave.size() && chave[chave.size() - 1 - n] == preenchimento) ++n;
  return n;
}

// The length of a sets the limit, so b must be at least as long. Keys of one tree have one length,
// which holds this.
std::size_t Comuns(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && a[n] == b[n]) ++n;
  return n;
}

int Comparar(std::string_view a, std::string_view b) { return std::memcmp(a.data(), b.data(), a.size()); }

}  // namespace

// Must follow the same arithmetic as CodificarNo, because Inserir and Dividir decide by it whether
// a leaf fits its page. With 10-byte keys and 3-byte entries, "ANA" followed by "ANABELA" costs 3
// + 3 bytes, then 3 + 4, since the second key stores just "BELA": 13 in all.
std::size_t BytesDaFolha(const TNo& no, std::size_t de, std::size_t ate) {
  const TFormatoFolha f = FormatoDaFolha(no, de, ate);
  std::size_t total = 0;
  for (std::size_t i = de; i < ate; ++i) {
    const std::string_view c = no.Chave(i);
    const std::size_t finais = Finais(c, no.Preenchimento);
    // Shared bytes are counted up to where the trailing fill begins. For a second "ANA" padded to
    // 10, all 10 bytes match, but 7 are already counted as fill; without the limit of 3 the same
    // bytes would be taken off twice and the unsigned sum would wrap. The first entry of the range
    // has no key before it on its page.
    const std::size_t comuns = i == de ? 0 : std::min(Comuns(c, no.Chave(i - 1)), c.size() - finais);
    total += static_cast<std::size_t>(f.Bytes) + c.size() - finais - comuns;
  }
  return total;
}

// Expands a page into fixed-length keys, checking counts and offsets against the page as it goes.
// The caller sets Pagina, TamanhoChave and Preenchimento beforehand, since the page itself does
// not hold the key length or the fill byte.
void DecodificarNo(const char* p, TNo& no, const std::filesystem::path& arquivo) {
  const std::size_t kl = no.TamanhoChave;
  no.Atributos = LerLE16(p);
  const std::size_t n = LerLE16(p + 2);
  no.Esquerda = LerLE32(p + 4);
  no.Direita = LerLE32(p + 8);
  // Filling every key with the fill byte first means the trailing bytes that a leaf leaves out are
  // already in place; the leaf loop below copies just the shared and the stored parts.
  no.Chaves.assign(n * kl, no.Preenchimento);
  no.Registros.assign(n, 0);
  no.Filhos.clear();
  if (no.Atributos > 3) Danificado(arquivo, no.Pagina, "atributos " + std::to_string(no.Atributos));
  if (!no.Folha()) {
    if (n > MaximoInterno(kl)) Danificado(arquivo, no.Pagina, std::to_string(n) + " chaves num nó interno");
    no.Filhos.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // A tree entry is the whole key, then the record and the child page, so entries have a fixed
      // size of key length + 8 and start right after the 12-byte header.
      const char* e = p + 12 + i * (kl + 8);
      std::memcpy(no.Chaves.data() + i * kl, e, kl);
      no.Registros[i] = LerBE32(e + kl);
      no.Filhos[i] = LerBE32(e + kl + 4);
    }
    return;
  }
  no.LivresLidos = LerLE16(p + 12);
  no.UsadosLidos = 0;
  const int bitsReg = static_cast<unsigned char>(p[20]);
  const int bitsDup = static_cast<unsigned char>(p[21]);
  const int bitsFim = static_cast<unsigned char>(p[22]);
  const std::size_t bytes = static_cast<unsigned char>(p[23]);
  // The three widths are read from the page and then used as shift counts, so they are bounded
  // before any shift. They must also fit together in the entry, which is gathered into 64 bits and
  // so can have 8 bytes at most.
  if (bytes < 1 || bytes > 8 || bitsReg + bitsDup + bitsFim > static_cast<int>(bytes * 8) || bitsReg > 32 ||
      bitsDup > 16 || bitsFim > 16)
    Danificado(arquivo, no.Pagina, "formato de folha inválido");
  if (n * bytes > kEspacoFolha) Danificado(arquivo, no.Pagina, std::to_string(n) + " chaves numa folha");
  // Entries grow upwards from byte 24 while key bytes grow downwards from the end of the page; the
  // first key's bytes are the last ones on the page.
  std::size_t fimDados = kPagina;
  const std::uint64_t mascaraReg = bitsReg == 32 ? 0xFFFFFFFFULL : (1ULL << bitsReg) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < bytes; ++b)
      v |= std::uint64_t{static_cast<unsigned char>(p[24 + i * bytes + b])} << (8 * b);
    // With 16 record bits and 4 bits per count, the entry bytes 05 00 33 read as 0x330005: record
    // 5, 3 bytes shared with the key before, 3 trailing fill bytes. For a 10-byte key that leaves
    // 4 bytes stored.
    const std::size_t dup = (v >> bitsReg) & ((1ULL << bitsDup) - 1);
    const std::size_t fim = (v >> (bitsReg + bitsDup)) & ((1ULL << bitsFim) - 1);
    // The two counts together cannot exceed the key, or guardados would wrap. The first entry may
    // not share anything either, as the copy below would then reach before the start of Chaves.
    if (dup + fim > kl || (i == 0 && dup != 0)) Danificado(arquivo, no.Pagina, "contagens de compressão inválidas");
    const std::size_t guardados = kl - dup - fim;
    // Tested before the subtraction: the key bytes may come down to the end of the entry table but
    // not into it.
    if (fimDados < 24 + n * bytes + guardados) Danificado(arquivo, no.Pagina, "chaves além do espaço da folha");
    fimDados -= guardados;
    no.UsadosLidos += bytes + guardados;
    char* c = no.Chaves.data() + i * kl;
    // The key before is already whole in Chaves at this point, so shared bytes come from there.
    // This ties decoding to going through the entries in order.
    if (dup != 0) std::memcpy(c, c - kl, dup);
    std::memcpy(c + dup, p + fimDados, guardados);
    no.Registros[i] = static_cast<std::uint32_t>(v & mascaraReg);
  }
}

// The inverse of DecodificarNo. The node must already fit: a leaf by BytesDaFolha, a tree node by
// MaximoInterno, since nothing here checks and an overfull leaf would write its keys over its
// entries.
void CodificarNo(const TNo& no, char* p) {
  // The gap between entries and keys is zeroed, so equal nodes give equal pages and no leftover
  // memory reaches the file.
  std::memset(p, 0, kPagina);
  const std::size_t kl = no.TamanhoChave;
  const std::size_t n = no.Quantidade();
  PorLE16(p, no.Atributos);
  PorLE16(p + 2, static_cast<std::uint16_t>(n));
  PorLE32(p + 4, no.Esquerda);
  PorLE32(p + 8, no.Direita);
  if (!no.Folha()) {
    for (std::size_t i = 0; i < n; ++i) {
      char* e = p + 12 + i * (kl + 8);
      std::memcpy(e, no.Chave(i).data(), kl);
      PorBE32(e + kl, no.Registros[i]);
      PorBE32(e + kl + 4, no.Filhos[i]);
    }
    return;
  }
  // The widths are worked out afresh at each write, so inserting a large record number can widen
  // all the entries of its leaf.
  const TFormatoFolha f = FormatoDaFolha(no, 0, n);
  const std::uint64_t mascaraCont = (1ULL << f.BitsContagem) - 1;
  PorLE32(p + 14, f.BitsRegistro >= 32 ? 0xFFFFFFFF : static_cast<std::uint32_t>((1ULL << f.BitsRegistro) - 1));
  p[18] = static_cast<char>(mascaraCont);
  p[19] = static_cast<char>(mascaraCont);
  p[20] = static_cast<char>(f.BitsRegistro);
  p[21] = static_cast<char>(f.BitsContagem);
  p[22] = static_cast<char>(f.BitsContagem);
  p[23] = static_cast<char>(f.Bytes);
  std::size_t fimDados = kPagina;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view c = no.Chave(i);
    const std::size_t fim = Finais(c, no.Preenchimento);
    const std::size_t dup = i == 0 ? 0 : std::min(Comuns(c, no.Chave(i - 1)), kl - fim);
    const std::size_t guardados = kl - dup - fim;
    fimDados -= guardados;
    std::memcpy(p + fimDados, c.data() + dup, guardados);
    const std::uint64_t v = no.Registros[i] | (std::uint64_t{dup} << f.BitsRegistro) |
                            (std::uint64_t{fim} << (f.BitsRegistro + f.BitsContagem));
    for (int b = 0; b < f.Bytes; ++b) p[24 + i * f.Bytes + b] = static_cast<char>(v >> (8 * b));
  }
  // The free space is the gap between the end of the entry table and the lowest key byte; for an
  // empty leaf, everything after byte 24.
  PorLE16(p + 12, static_cast<std::uint16_t>(fimDados - 24 - n * f.Bytes));
}

// --- the file ----------------------------------------------------------------------------

TArquivo::TArquivo(const std::filesystem::path& arquivo, int fd, bool compartilhado, bool somenteLeitura)
    : FArquivo(arquivo), FFd(fd), FCompartilhado(compartilhado), FSomenteLeitura(somenteLeitura) {
  try {
    // A constructor that throws does not run the destructor, so the descriptor has to be closed by
    // hand here.
    FFim = TamanhoDoArquivo(FFd, FArquivo, kTextosCdx);
  } catch (...) {
    ::close(FFd);  // the descriptor is ours from the start
    throw;
  }
}

TArquivo::~TArquivo() {
  if (FFd >= 0) ::close(FFd);
}

void TArquivo::Ler(std::uint64_t pos, char* destino, std::size_t n) { LerExato(FFd, pos, destino, n, FArquivo, kTextosCdx); }

void TArquivo::Gravar(std::uint64_t pos, std::string_view dados) {
  GravarExato(FFd, pos, dados, FArquivo, kTextosCdx);
  // FFim moves only forward here: a write inside the file leaves it alone. No checks page offsets
  // against it, so it has to keep up with writes that extend the file.
  FFim = std::max<std::uint64_t>(FFim, pos + dados.size());
}

// The cached node is returned as it is, key length and fill byte included; the arguments count
// just when the page is first read. Offsets come from the file, so they are checked for alignment,
// for lying past the header and for fitting whole before FFim.
TNo& TArquivo::No(std::uint32_t pagina, std::size_t tamanhoChave, char preenchimento) {
  if (const auto it = FNos.find(pagina); it != FNos.end()) return it->second;
  if (pagina == kNenhuma || pagina % kPagina != 0 || pagina < kCabecalho || pagina + kPagina > FFim)
    throw EZeltDbfException("Índice CDX danificado", FArquivo, "página " + std::to_string(pagina) + " fora do arquivo");
  char b[kPagina];
  Ler(pagina, b, kPagina);
  TNo no;
  no.Pagina = pagina;
  no.TamanhoChave = tamanhoChave;
  no.Preenchimento = preenchimento;
  DecodificarNo(b, no, FArquivo);
  return FNos.emplace(pagina, std::move(no)).first->second;
}

// The free list goes with the pages: its offsets would otherwise be handed out in a file that no
// longer reaches them.
void TArquivo::Esvaziar() {
  Truncar(FFd, 0, FArquivo, "Falha ao gravar o índice");
  EsquecerPaginas();
  FLivres.clear();
  FFim = 0;
}

// Reserves n pages in a row without writing them. The end is rounded up first, so a file of two
// and a half pages gives a run that starts at the third page boundary. FFim advances at once, so a
// second call gets other pages. Offsets must stay below kNenhuma, the value that stands for no
// page.
std::uint32_t TArquivo::PaginasNoFim(std::size_t n) {
  const std::uint64_t inicio = (FFim + kPagina - 1) / kPagina * kPagina;
  if (inicio + n * kPagina >= kNenhuma) throw EZeltDbfException("Índice grande demais", FArquivo);
  FFim = inicio + n * kPagina;
  return static_cast<std::uint32_t>(inicio);
}

// Freed pages are reused before the file grows, the last one freed first.
std::uint32_t TArquivo::NovaPagina() {
  if (!FLivres.empty()) {
    const std::uint32_t p = FLivres.back();
    FLivres.pop_back();
    return p;
  }
  return PaginasNoFim(1);
}

TNo& TArquivo::NovoNo(std::uint16_t atributos, std::size_t tamanhoChave, char preenchimento) {
  TNo no;
  no.Pagina = NovaPagina();
  no.Atributos = atributos;
  no.TamanhoChave = tamanhoChave;
  no.Preenchimento = preenchimento;
  TNo& r = FNos.insert_or_assign(no.Pagina, std::move(no)).first->second;
  // A new node counts as changed from the start. Its page may lie beyond what is on disk, so it
  // must stay in the cache until Descarregar writes it; were it dropped as unchanged, reading it
  // back would fail.
  Sujar(r);
  return r;
}

// The page leaves FSujos along with FNos, because Descarregar looks up every changed page in the
// cache and would throw on one that is gone.
void TArquivo::Liberar(std::uint32_t pagina) {
  FNos.erase(pagina);
  FSujos.erase(pagina);
  FLivres.push_back(pagina);
}

std::uint32_t TArquivo::LerContador() {
  char b[4];
  Ler(8, b, 4);
  return LerLE32(b);
}

// Drops changed pages too, without writing them. FGeracao goes up here, at the start of a write
// and when Concluir trims the cache, so code that remembers it can tell that nodes may have
// changed or gone.
void TArquivo::EsquecerPaginas() {
  FNos.clear();
  FSujos.clear();
  ++FGeracao;
}

// Operations nest: the outermost call takes the lock and compares the counter, inner ones just
// deepen FProfundidade. Each successful call must be matched by one Concluir or Abandonar. The
// refusals at the top come before the depth is touched, so a call that throws needs no match.
void TArquivo::Iniciar(bool escrita) {
  if (escrita && FSomenteLeitura) throw EZeltDbfException("Índice aberto somente para leitura", FArquivo);
  if (FFalhou)
    throw EZeltDbfException("Índice inconsistente depois de uma falha; reconstrua-o", FArquivo);
  if (FProfundidade++ > 0) {
    if (escrita && !FEscrita) {
      // Shared, the outer read holds just a read lock, so a write cannot start inside it.
      // Exclusive, there is no lock to upgrade, and the operation simply becomes a write.
      if (FCompartilhado) {
        --FProfundidade;
        throw EZeltDbfException("Alteração do índice dentro de uma leitura", FArquivo);
      }
      FEscrita = true;
      ++FGeracao;
      try {
        Marcar();
      } catch (...) {
        --FProfundidade;
        throw;
      }
    }
    return;
  }
  FEscrita = escrita;
  if (escrita) ++FGeracao;
  if (!FCompartilhado) {
    try {
      if (escrita) Marcar();
    } catch (...) {
      FProfundidade = 0;
      throw;
    }
    return;
  }
  TravarFaixa(FFd, escrita ? TTipoTrava::Escrita : TTipoTrava::Leitura, kTravaBase, 1, true, FArquivo);
  try {
    // Another program may have extended the file since the last operation, and the page bounds
    // depend on its size.
    FFim = TamanhoDoArquivo(FFd, FArquivo, kTextosCdx);
    // A file being created has no header yet, so no counter: its writer starts it.
    const std::uint32_t contador = escrita && FFim < 12 ? 0 : LerContador();
    // With counter 7 remembered and 8 in the file, another program has written since, and the
    // cached pages are dropped. This object's own changes also update FContador, so they do not
    // cost it its cache. The first time there is nothing to compare with.
    if (FContadorLido && contador != FContador) {
      EsquecerPaginas();
      if (AoMudarNoDisco) AoMudarNoDisco();
    }
    FContador = contador;
    FContadorLido = true;
  } catch (...) {
    FProfundidade = 0;
    TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FArquivo);
    throw;
  }
}

// Ends one level; the outermost one publishes the change, writes it and releases the lock, in that
// order, so that readers waiting for the lock find pages and counter together.
void TArquivo::Concluir() {
  if (--FProfundidade > 0) return;
  const auto liberar = [&] {
    if (FCompartilhado) TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FArquivo);
  };
  try {
    if (FEscrita) {
      // Other programs see the change by the counter: they forget the pages they read.
      if ((FCompartilhado || !FAlterou) && !FContado) ContarMudanca();
      FContado = false;
      // Exclusive, changed pages are held back until there are more than 4096 of them, half of the
      // cache limit; shared, they must be on disk before the lock goes.
      if (FCompartilhado || FSujos.size() > kPaginasEmMemoria / 2) Descarregar();
    }
    if (FNos.size() > kPaginasEmMemoria) {
      // Changed pages stay, as the cache has their only copy.
      std::erase_if(FNos, [&](const auto& par) { return FSujos.count(par.first) == 0; });
      ++FGeracao;
    }
  } catch (...) {
    liberar();
    throw;
  }
  liberar();
}

// Starts from the counter in the file, since exclusive operations do not load FContador in
// Iniciar. Going past the greatest value wraps to 0, which still differs from what others
// remember.
void TArquivo::ContarMudanca() {
  FContador = LerContador() + 1;
  char b[4];
  PorLE32(b, FContador);
  Gravar(8, std::string_view(b, 4));
  FAlterou = true;
  FContado = true;
}

// The counterpart of Concluir for an operation that failed. An inner call just lowers the depth;
// dropping the pages is left to the outermost one.
void TArquivo::Abandonar() {
  if (--FProfundidade > 0) return;
  FContado = false;
  if (FEscrita) {
    // Half-made changes must not reach the file, nor stay to be read as if they had. Shared,
    // every earlier change is on disk already; exclusive, earlier changes held back went with
    // them, so the file is refused from now on.
    if (!FCompartilhado && !FSujos.empty()) FFalhou = true;
    EsquecerPaginas();
    if (AoMudarNoDisco) AoMudarNoDisco();
    // Pages freed by the abandoned change are still linked in the tree on disk, so handing them
    // out again would overwrite live nodes.
    FLivres.clear();
  }
  if (FCompartilhado) {
    try {
      TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FArquivo);
    } catch (...) {
      // Releasing a lock this file holds does not fail; closing it drops the lock anyway.
    }
  }
}

// Writes the pending mark once and remembers it in FMarcado. Exclusive with FSincronizar, it is
// synced straight away, so that it is on disk before the page changes it announces and a crash
// between them leaves a marked file.
void TArquivo::Marcar() {
  if (FMarcado) return;
  Gravar(kPosicaoMarca, kMarcaPendente);
  if (FSincronizar && !FCompartilhado) Sincronizar();
  FMarcado = true;
}

// A read lock, so several programs can be in a batch at once; LoteAlheioVivo finds them by asking
// about a write lock, which conflicts with any of them.
void TArquivo::EntrarNoLote() {
  TravarFaixa(FFd, TTipoTrava::Leitura, kTravaLote, 1, true, FArquivo);
}

// Tells whether this was the last program in the batch. Its own lock is released before the
// question is asked.
bool TArquivo::SairDoLote() {
  TravarFaixa(FFd, TTipoTrava::Liberar, kTravaLote, 1, false, FArquivo);
  return !LoteAlheioVivo();
}

bool TArquivo::LoteAlheioVivo() {
  // F_OFD_GETLK: this open's own lock never conflicts with the lock asked about.
  struct flock fl {};
  // l_pid stays 0 from the braces above: the F_OFD_ commands refuse any other value.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kTravaLote;
  fl.l_len = 1;
  while (::fcntl(FFd, F_OFD_GETLK, &fl) != 0)
    if (errno != EINTR) throw EZeltDbfException("Falha ao travar", FArquivo, std::strerror(errno));
  // The kernel sets l_type to F_UNLCK when the write lock could be granted, that is, when no other
  // open file holds the byte.
  return fl.l_type != F_UNLCK;
}

// A writer is known by two things: a byte set in the slot table and a lock on the matching offset.
// The byte outlives the program and the lock does not, which is how a dead writer can be told from
// a live one. Calling it again while already a writer changes nothing.
void TArquivo::EntrarComoEscritor() {
  if (FEscritor >= 0) return;
  char slots[kEscritores];
  Ler(kPosicaoEscritores, slots, kEscritores);
  for (std::size_t k = 0; k < kEscritores; ++k) {
    // A slot left set is a dead writer's: it stays as the sign that the mark must stay.
    if (slots[k] != 0) continue;
    const off_t trava = kTravaEscritor + static_cast<off_t>(k);
    // A clear slot may still be locked, by a writer just arriving or just leaving, so the search
    // moves on. The lock comes before the byte: a byte set without a lock would read as a dead
    // writer.
    if (!TravarFaixa(FFd, TTipoTrava::Escrita, trava, 1, false, FArquivo)) continue;
    try {
      Gravar(kPosicaoEscritores + k, std::string_view("\1", 1));
    } catch (...) {
      TravarFaixa(FFd, TTipoTrava::Liberar, trava, 1, false, FArquivo);
      throw;
    }
    FEscritor = static_cast<int>(k);
    return;
  }
  throw EZeltDbfException("Índice em uso por programas demais", FArquivo,
                          "espere que terminem os comandos das outras estações e repita");
}

void TArquivo::SairComoEscritor() {
  if (FEscritor < 0) return;
  const std::size_t k = static_cast<std::size_t>(FEscritor);
  // The counter before the slot clears: a program that read pages before this writer's keys
  // drops them, and never writes its stale copies over those keys.
  if (!FContado) ContarMudanca();
  // The byte clears while the lock is still held; the other way round, the slot would pass for a
  // dead writer's in between.
  Gravar(kPosicaoEscritores + k, std::string_view("\0", 1));
  FEscritor = -1;
  TravarFaixa(FFd, TTipoTrava::Liberar, kTravaEscritor + static_cast<off_t>(k), 1, false, FArquivo);
}

// Leaves the slot byte set and drops the lock, so OutrosEscritores in other programs reports a
// dead writer. A program that has no slot yet takes one first, so that there is a sign to leave
// behind.
void TArquivo::SairComoMorto() {
  if (FEscritor < 0) EntrarComoEscritor();
  const std::size_t k = static_cast<std::size_t>(FEscritor);
  if (!FContado) ContarMudanca();
  FEscritor = -1;
  TravarFaixa(FFd, TTipoTrava::Liberar, kTravaEscritor + static_cast<off_t>(k), 1, false, FArquivo);
}

// Compares device and inode, so it answers false when the path was removed or now names another
// file, even though the open descriptor still works.
bool TArquivo::AindaNoNome() const {
  struct stat aberto {};
  if (::fstat(FFd, &aberto) != 0) throw EZeltDbfException("Falha ao ler o índice", FArquivo, std::strerror(errno));
  struct stat nome {};
  return ::stat(FArquivo.c_str(), &nome) == 0 && nome.st_dev == aberto.st_dev && nome.st_ino == aberto.st_ino;
}

// Sorts the set slots other than its own: lock held means Vivo, no lock means Morto, and both can
// come out true. A program in a batch also counts as alive. A file too short for the slot table
// has no writers to report.
TArquivo::TOutrosEscritores TArquivo::OutrosEscritores() {
  TOutrosEscritores o;
  if (FFim >= kPosicaoEscritores + kEscritores) {
    char slots[kEscritores];
    Ler(kPosicaoEscritores, slots, kEscritores);
    for (std::size_t k = 0; k < kEscritores; ++k) {
      if (slots[k] == 0 || static_cast<int>(k) == FEscritor) continue;
      // F_OFD_GETLK: whether any open file holds the slot's lock.
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = kTravaEscritor + static_cast<off_t>(k);
      fl.l_len = 1;
      while (::fcntl(FFd, F_OFD_GETLK, &fl) != 0)
        if (errno != EINTR) throw EZeltDbfException("Falha ao travar", FArquivo, std::strerror(errno));
      (fl.l_type != F_UNLCK ? o.Vivo : o.Morto) = true;
    }
  }
  if (!o.Vivo) o.Vivo = LoteAlheioVivo();
  return o;
}

// Clears every set slot but its own without asking about locks, so the caller has to know that no
// live writer is among them; OutrosEscritores answers that.
void TArquivo::LimparEscritores() {
  if (FFim < kPosicaoEscritores + kEscritores) return;
  char slots[kEscritores];
  Ler(kPosicaoEscritores, slots, kEscritores);
  for (std::size_t k = 0; k < kEscritores; ++k)
    if (static_cast<int>(k) != FEscritor && slots[k] != 0) {
      slots[k] = 0;
      Gravar(kPosicaoEscritores + k, std::string_view(slots + k, 1));
    }
}

void TArquivo::Sincronizar() {
  if (FSomenteLeitura) return;
  if (::fdatasync(FFd) != 0) throw EZeltDbfException("Falha ao gravar o índice", FArquivo, std::strerror(errno));
  AposSincronizar(FFd);
}

// Desmarcar writes the changed pages itself before it takes the mark off, so one call covers both
// cases.
void TArquivo::GravarPendentes() {
  if (FMarcado) Desmarcar();
  else Descarregar();
}

void TArquivo::Desmarcar() {
  Descarregar();  // the pages first: the mark comes off a file that no longer lags
  // Shared, the counter too: a program holding pages read before these keys must drop them
  // before the file looks whole, or its next change writes its stale copies over them.
  if (FCompartilhado && !FContado) ContarMudanca();
  const bool duravel = FSincronizar && !FCompartilhado;
  // The first sync puts the pages on disk before the mark is cleared, the second the clearing
  // itself. Without the first, a crash could leave a file with no mark that lacks some of its
  // pages.
  if (duravel) Sincronizar();
  Gravar(kPosicaoMarca, std::string_view("\0\0\0\0", 4));
  if (duravel) Sincronizar();
  FMarcado = false;
}

// Reads the mark from the file, unlike FMarcado, which tells just whether this object wrote one.
// So a mark left by another program or an earlier run is seen too.
bool TArquivo::Marcado() {
  if (FFim < kPosicaoMarca + kMarcaPendente.size()) return false;
  char b[4];
  Ler(kPosicaoMarca, b, sizeof b);
  return std::string_view(b, sizeof b) == kMarcaPendente;
}

// Sorts the changed pages so that neighbours go out in one write: three pages in a row and one
// further on make two writes. FSujos is emptied after the last write, so a failure half way leaves
// every page still marked as changed.
void TArquivo::Descarregar() {
  if (FSujos.empty()) return;
  std::vector<std::uint32_t> paginas(FSujos.begin(), FSujos.end());
  std::sort(paginas.begin(), paginas.end());
  std::string buffer;
  std::uint32_t inicio = 0;
  const auto escrever = [&] {
    if (!buffer.empty()) Gravar(inicio, buffer);
    buffer.clear();
  };
  for (std::uint32_t p : paginas) {
    if (!buffer.empty() && inicio + buffer.size() != p) escrever();
    if (buffer.empty()) inicio = p;
    const std::size_t pos = buffer.size();
    buffer.resize(pos + kPagina);
    CodificarNo(FNos.at(p), buffer.data() + pos);
  }
  escrever();
  FSujos.clear();
}

// --- the tree ----------------------------------------------------------------------------

template <class Menor>
TPosicao TArvore::Localizar(Menor menor, std::vector<TPasso>* caminho) {
  std::uint32_t p = FRaiz;
  if (caminho != nullptr) caminho->clear();
  for (int nivel = 0;; ++nivel) {
    TNo& no = No(p);
    const std::size_t n = no.Quantidade();
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t meio = (lo + hi) / 2;
      if (menor(no.Chave(meio), no.Registros[meio])) lo = meio + 1;
      else hi = meio;
    }
    if (no.Folha()) return {p, lo};
    if (n == 0 || nivel > 32) Danificado(FArq.Arquivo(), p, "nó interno vazio ou árvore circular");
    // The target is beyond everything in the tree, so the last child is taken. With separators C,
    // M and T, a search for K takes index 1, while Z would give 3 and is brought back to 2.
    if (lo == n) lo = n - 1;
    if (caminho != nullptr) caminho->push_back({p, lo});
    p = no.Filhos[lo];
  }
}

// The leaf beside this one along the level's chain, which must be a leaf linking back to it:
// a chain bent onto itself or onto an earlier page would repeat or cut the order short.
std::uint32_t TArvore::Vizinha(std::uint32_t pagina, bool adiante) {
  const std::uint32_t v = adiante ? No(pagina).Direita : No(pagina).Esquerda;
  if (v == kNenhuma) return v;
  const TNo& vizinha = No(v);
  if (!vizinha.Folha() || (adiante ? vizinha.Esquerda : vizinha.Direita) != pagina)
    Danificado(FArq.Arquivo(), v,
               std::string(adiante ? "seguinte" : "anterior") + " à página " + std::to_string(pagina) +
                   " sem ligação de volta");
  return v;
}

// Crossing from the leaf of `de` into the leaf of `para` keeps the order: entries stand by key,
// then record, so a chain that comes back to an entry already passed breaks it. A run of empty
// leaves is bounded by the pages the file holds.
void TArvore::ConferirPassagem(TPosicao de, TPosicao para, std::size_t& vazias) {
  if (++vazias > FArq.Paginas())
    Danificado(FArq.Arquivo(), para.Pagina, "cadeia de folhas sem fim");
  // An empty leaf on either side leaves no entry to compare.
  if (!de.Valida() || !para.Valida()) return;
  const std::string_view a = ChaveEm(de), b = ChaveEm(para);
  const int c = std::memcmp(a.data(), b.data(), FTamanho);
  if (c > 0 || (c == 0 && RegistroEm(de) >= RegistroEm(para)))
    Danificado(FArq.Arquivo(), para.Pagina, "folhas fora de ordem depois da página " + std::to_string(de.Pagina));
}

// A position on a real entry comes back unchanged; past the last leaf the result is invalid.
// ultima survives a run of empty leaves, so the order is checked across the whole gap.
TPosicao TArvore::Normalizar(TPosicao p) {
  // Past the end of a leaf: the first entry of the next one that holds any.
  TPosicao ultima;  // the last entry passed, when a leaf before held one
  std::size_t vazias = 0;
  while (p.Valida() && p.Indice >= No(p.Pagina).Quantidade()) {
    if (const std::size_t n = No(p.Pagina).Quantidade(); n > 0) ultima = {p.Pagina, n - 1};
    p = {Vizinha(p.Pagina, true), 0};
    if (p.Valida())
      ConferirPassagem(ultima, p.Indice < No(p.Pagina).Quantidade() ? p : TPosicao{}, vazias);
  }
  return p;
}

// Compares just as many bytes as chave has, so a prefix works and must not be longer than the
// keys. With record 0 it lands on the first entry that matches; a greater record makes sense with
// a whole key, since under a prefix the records are not in order.
TPosicao TArvore::Descer(std::string_view chave, std::uint32_t registro, std::vector<TPasso>* caminho) {
  const std::size_t n = chave.size();
  return Localizar(
      [&](std::string_view c, std::uint32_t r) {
        const int cmp = std::memcmp(c.data(), chave.data(), n);
        return cmp < 0 || (cmp == 0 && r < registro);
      },
      caminho);
}

TPosicao TArvore::NaoAntesDe(std::string_view chave, std::uint32_t registro) {
  return Normalizar(Descer(chave, registro, nullptr));
}

// Counts a matching prefix as still before the target, so the search stops at the first entry
// after the whole group: among AB1, AB2 and AC0, the prefix AB gives AC0.
TPosicao TArvore::DepoisDoPrefixo(std::string_view chave) {
  const std::size_t n = chave.size();
  return Normalizar(
      Localizar([&](std::string_view c, std::uint32_t) { return std::memcmp(c.data(), chave.data(), n) <= 0; }, nullptr));
}

TPosicao TArvore::Primeira() {
  return Normalizar(Localizar([](std::string_view, std::uint32_t) { return false; }, nullptr));
}

// The predicate holds for everything, so the descent ends one past the last entry of the last
// leaf, and one step back is the answer. When that leaf is empty, Anterior walks the chain to the
// left.
TPosicao TArvore::Ultima() {
  TPosicao p = Localizar([](std::string_view, std::uint32_t) { return true; }, nullptr);
  if (p.Indice > 0) return {p.Pagina, p.Indice - 1};
  return Anterior(p);
}

TPosicao TArvore::Seguinte(TPosicao p) { return Normalizar({p.Pagina, p.Indice + 1}); }

TPosicao TArvore::Anterior(TPosicao p) {
  if (p.Indice > 0) return {p.Pagina, p.Indice - 1};
  // p may stand one past the end or in an empty leaf; then there is no entry to check the order
  // against.
  const TPosicao depois = p.Indice < No(p.Pagina).Quantidade() ? p : TPosicao{};
  std::size_t vazias = 0;
  for (std::uint32_t pag = Vizinha(p.Pagina, false); pag != kNenhuma; pag = Vizinha(pag, false)) {
    const std::size_t n = No(pag).Quantidade();
    const TPosicao aqui = n > 0 ? TPosicao{pag, n - 1} : TPosicao{};
    ConferirPassagem(aqui, depois, vazias);
    if (n > 0) return aqui;
  }
  return {};
}

// The root's offset goes straight to the tree's header, bypassing the cache. FRaiz must change
// with it, as descents start from FRaiz.
void TArvore::GravarRaiz(std::uint32_t raiz) {
  FRaiz = raiz;
  char b[4];
  PorLE32(b, raiz);
  FArq.Gravar(FCabecalho, std::string_view(b, 4));
}

// Adds the entry first and measures afterwards, so a leaf can be overfull in memory until Dividir
// cuts it. When the entry becomes the leaf's last, the separators above must rise with it, or
// later descents would turn off before reaching it.
void TArvore::Inserir(std::string_view chave, std::uint32_t registro) {
  std::vector<TPasso> caminho;
  const TPosicao pos = Descer(chave, registro, &caminho);
  TNo& folha = No(pos.Pagina);
  // An entry already there (an append that died after its keys were written) stays as it is.
  if (pos.Indice < folha.Quantidade() && folha.Registros[pos.Indice] == registro &&
      Comparar(folha.Chave(pos.Indice), chave) == 0)
    return;
  folha.Chaves.insert(pos.Indice * FTamanho, chave);
  folha.Registros.insert(folha.Registros.begin() + static_cast<std::ptrdiff_t>(pos.Indice), registro);
  FArq.Sujar(folha);
  if (BytesDaFolha(folha, 0, folha.Quantidade()) > kEspacoFolha) Dividir(folha, caminho);
  else if (pos.Indice + 1 == folha.Quantidade()) AtualizarSeparadores(caminho, folha.Pagina);
}

// Splits an overfull node in two; the new right half takes the node's place in the level's
// sibling chain and gets an entry in the parent (a new root when the node was the root).
void TArvore::Dividir(TNo& no, std::vector<TPasso>& caminho) {
  const std::size_t n = no.Quantidade();
  // Tree entries have a fixed size, so half the count is half the space. Leaf entries differ in
  // size after compression, so the cut moves left until the first part fits, then right until the
  // second does.
  std::size_t m = n / 2;
  if (no.Folha()) {
    while (m > 1 && BytesDaFolha(no, 0, m) > kEspacoFolha) --m;
    while (m + 1 < n && BytesDaFolha(no, m, n) > kEspacoFolha) ++m;
  }
  const bool eraRaiz = (no.Atributos & kRaiz) != 0;
  // Neither half keeps the root flag; the new node copies its attributes from here.
  no.Atributos = static_cast<std::uint16_t>(no.Atributos & ~kRaiz);
  const std::uint32_t paginaNo = no.Pagina;
  TNo& novo = FArq.NovoNo(no.Atributos, FTamanho, FPreenchimento);
  TNo& esq = No(paginaNo);  // the cache may have grown: take the node again
  novo.Chaves.assign(esq.Chaves, m * FTamanho);
  esq.Chaves.resize(m * FTamanho);
  novo.Registros.assign(esq.Registros.begin() + static_cast<std::ptrdiff_t>(m), esq.Registros.end());
  esq.Registros.resize(m);
  if (!esq.Folha()) {
    novo.Filhos.assign(esq.Filhos.begin() + static_cast<std::ptrdiff_t>(m), esq.Filhos.end());
    esq.Filhos.resize(m);
  }
  novo.Direita = esq.Direita;
  novo.Esquerda = esq.Pagina;
  // The old right neighbour must point back to the new node, or Vizinha would reject the chain at
  // the next crossing.
  if (esq.Direita != kNenhuma) {
    TNo& dir = No(esq.Direita);
    dir.Esquerda = novo.Pagina;
    FArq.Sujar(dir);
  }
  esq.Direita = novo.Pagina;
  FArq.Sujar(esq);
  const std::uint32_t paginaNovo = novo.Pagina;
  if (eraRaiz) {
    // The tree grows by one level at the top. The new root's two separators are the greatest
    // entries of the halves, and the header then points to it.
    TNo& raiz = FArq.NovoNo(kRaiz, FTamanho, FPreenchimento);
    for (std::uint32_t filho : {paginaNo, paginaNovo}) {
      const TNo& f = No(filho);
      raiz.Chaves += f.Chave(f.Quantidade() - 1);
      raiz.Registros.push_back(f.Registros.back());
      raiz.Filhos.push_back(filho);
    }
    GravarRaiz(raiz.Pagina);
    return;
  }
  const TPasso passo = caminho.back();
  caminho.pop_back();
  TNo& pai = No(passo.Pagina);
  const TNo& e = No(paginaNo);
  const TNo& d = No(paginaNovo);
  // If the parent had M for a leaf that now splits into A to F and G to M, its entry becomes F and
  // a new entry M goes in right after it. Both are taken from the nodes rather than kept, as the
  // insertion may have raised the last one.
  pai.Chaves.replace(passo.Indice * FTamanho, FTamanho, e.Chave(e.Quantidade() - 1));
  pai.Registros[passo.Indice] = e.Registros.back();
  pai.Chaves.insert((passo.Indice + 1) * FTamanho, d.Chave(d.Quantidade() - 1));
  pai.Registros.insert(pai.Registros.begin() + static_cast<std::ptrdiff_t>(passo.Indice + 1), d.Registros.back());
  pai.Filhos.insert(pai.Filhos.begin() + static_cast<std::ptrdiff_t>(passo.Indice + 1), paginaNovo);
  FArq.Sujar(pai);
  // A parent that overflows is split in turn, with caminho now ending at its own parent.
  // Otherwise, when the new entry is the parent's last, the parent's greatest entry may have risen
  // and the levels above must follow.
  if (pai.Quantidade() > MaximoInterno(FTamanho)) Dividir(pai, caminho);
  else if (passo.Indice + 2 == pai.Quantidade()) AtualizarSeparadores(caminho, pai.Pagina);
}

// The greatest entry of filho changed: so does its entry in the parent, and upwards while it
// is the parent's last.
void TArvore::AtualizarSeparadores(std::vector<TPasso>& caminho, std::uint32_t filho) {
  for (std::size_t k = caminho.size(); k-- > 0;) {
    const TNo& f = No(filho);
    if (f.Quantidade() == 0) return;
    TNo& pai = No(caminho[k].Pagina);
    const std::size_t i = caminho[k].Indice;
    pai.Chaves.replace(i * FTamanho, FTamanho, f.Chave(f.Quantidade() - 1));
    pai.Registros[i] = f.Registros.back();
    FArq.Sujar(pai);
    if (i + 1 != pai.Quantidade()) return;
    filho = pai.Pagina;
  }
}

// Takes out the exact pair of key and record; returns false, with nothing changed, when it is not
// there. An empty root leaf stays, being the form of an empty tree. When the last entry of a leaf
// went, the separators above come down to the new last one.
bool TArvore::Remover(std::string_view chave, std::uint32_t registro) {
  std::vector<TPasso> caminho;
  const TPosicao pos = Descer(chave, registro, &caminho);
  TNo& folha = No(pos.Pagina);
  if (pos.Indice >= folha.Quantidade() || folha.Registros[pos.Indice] != registro ||
      Comparar(folha.Chave(pos.Indice), chave) != 0)
    return false;
  folha.Chaves.erase(pos.Indice * FTamanho, FTamanho);
  folha.Registros.erase(folha.Registros.begin() + static_cast<std::ptrdiff_t>(pos.Indice));
  FArq.Sujar(folha);
  if (folha.Quantidade() == 0 && (folha.Atributos & kRaiz) == 0) RemoverNo(folha.Pagina, caminho);
  else if (pos.Indice == folha.Quantidade()) AtualizarSeparadores(caminho, folha.Pagina);
  return true;
}

// An empty node leaves its level's chain and its parent's entries; a parent left empty goes
// the same way, and an emptied root becomes an empty leaf.
void TArvore::RemoverNo(std::uint32_t pagina, std::vector<TPasso>& caminho) {
  {
    const TNo& no = No(pagina);
    // Both links are copied out and the neighbours joined before Liberar destroys the node that
    // held them.
    const std::uint32_t esq = no.Esquerda, dir = no.Direita;
    if (esq != kNenhuma) {
      TNo& e = No(esq);
      e.Direita = dir;
      FArq.Sujar(e);
    }
    if (dir != kNenhuma) {
      TNo& d = No(dir);
      d.Esquerda = esq;
      FArq.Sujar(d);
    }
  }
  FArq.Liberar(pagina);
  const TPasso passo = caminho.back();
  caminho.pop_back();
  TNo& pai = No(passo.Pagina);
  pai.Chaves.erase(passo.Indice * FTamanho, FTamanho);
  pai.Registros.erase(pai.Registros.begin() + static_cast<std::ptrdiff_t>(passo.Indice));
  pai.Filhos.erase(pai.Filhos.begin() + static_cast<std::ptrdiff_t>(passo.Indice));
  FArq.Sujar(pai);
  // A parent that still has children stays, even a root with a single one, so deletions do not
  // lower the tree until it is empty.
  if (pai.Quantidade() > 0) {
    if (passo.Indice == pai.Quantidade()) AtualizarSeparadores(caminho, pai.Pagina);
    return;
  }
  if ((pai.Atributos & kRaiz) != 0) {
    // The root keeps its page and just turns into a leaf, so the header needs no new offset.
    pai.Atributos = kRaiz | kFolha;
    pai.Filhos.clear();
    return;
  }
  RemoverNo(pai.Pagina, caminho);
}

// Lists the pages of each level from the root down, ending with the leaves. The whole list exists
// before Esvaziar and Construir free any page, which matters because freeing drops the nodes that
// hold the child links. The limit on levels stops a tree whose links form a circle.
std::vector<std::vector<std::uint32_t>> TArvore::Niveis() {
  if (FRaiz == kNenhuma) return {};
  std::vector<std::vector<std::uint32_t>> niveis{{FRaiz}};
  while (niveis.size() < 64) {
    std::vector<std::uint32_t> abaixo;
    for (std::uint32_t p : niveis.back()) {
      const TNo& no = No(p);
      if (no.Folha()) return niveis;
      abaixo.insert(abaixo.end(), no.Filhos.begin(), no.Filhos.end());
    }
    if (abaixo.empty()) return niveis;
    niveis.push_back(std::move(abaixo));
  }
  Danificado(FArq.Arquivo(), FRaiz, "árvore profunda demais");
}

// The old pages are freed first, so the new empty root takes one of them when the tree had any.
void TArvore::Esvaziar() {
  for (const auto& nivel : Niveis())
    for (std::uint32_t p : nivel) FArq.Liberar(p);
  TNo& raiz = FArq.NovoNo(kRaiz | kFolha, FTamanho, FPreenchimento);
  GravarRaiz(raiz.Pagina);
}

// Expects the keys joined end to end, FTamanho bytes each, matching registros one to one and
// already sorted by key, then record; nothing here sorts or checks. Replaces the whole tree.
void TArvore::Construir(std::string_view chaves, const std::vector<std::uint32_t>& registros) {
  for (const auto& nivel : Niveis())
    for (std::uint32_t p : nivel) FArq.Liberar(p);
  const std::size_t total = registros.size();
  if (total == 0) {
    TNo& raiz = FArq.NovoNo(kRaiz | kFolha, FTamanho, FPreenchimento);
    GravarRaiz(raiz.Pagina);
    return;
  }
  // Leaves packed full, then each level above from the one below; pages are laid out in one
  // run at the end of the file and written in one go.
  TNo modelo;
  modelo.TamanhoChave = FTamanho;
  modelo.Preenchimento = FPreenchimento;
  modelo.Registros.push_back(*std::max_element(registros.begin(), registros.end()));
  const std::size_t bytesEntrada = static_cast<std::size_t>(FormatoDaFolha(modelo, 0, 1).Bytes);
  std::vector<std::size_t> cortes{0};  // first entry of each leaf
  std::size_t usado = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const std::string_view c = chaves.substr(i * FTamanho, FTamanho);
    const std::size_t fim = Finais(c, FPreenchimento);
    const std::size_t dup =
        i == cortes.back() ? 0 : std::min(Comuns(c, chaves.substr((i - 1) * FTamanho, FTamanho)), FTamanho - fim);
    std::size_t custo = bytesEntrada + FTamanho - dup - fim;
    if (usado + custo > kEspacoFolha) {
      cortes.push_back(i);
      // The entry that opens a leaf has no key before it and pays for its shared bytes again: with
      // a 10-byte key, 3 shared and 3 trailing fill bytes, the cost goes from 7 to 10.
      custo = bytesEntrada + FTamanho - fim;
      usado = 0;
    }
    usado += custo;
  }
  const std::size_t folhas = cortes.size();
  // Counts of pages per level, each the one below divided by maxInterno and rounded up. With 250
  // leaves and 100 entries per node this gives 250, 3 and 1, or 254 pages, with leaves first and
  // the root last.
  std::vector<std::size_t> porNivel{folhas};
  const std::size_t maxInterno = MaximoInterno(FTamanho);
  while (porNivel.back() > 1) porNivel.push_back((porNivel.back() + maxInterno - 1) / maxInterno);
  std::size_t paginas = 0;
  for (std::size_t q : porNivel) paginas += q;
  const std::uint32_t base = FArq.PaginasNoFim(paginas);
  std::string saida(paginas * kPagina, '\0');
  std::size_t primeiraDoNivel = 0;
  // Per page of the level just written: its greatest entry.
  std::vector<std::uint32_t> ultimoRegistro;
  std::string ultimaChave;
  for (std::size_t nivel = 0; nivel < porNivel.size(); ++nivel) {
    const std::size_t q = porNivel[nivel];
    const bool topo = nivel + 1 == porNivel.size();
    std::vector<std::uint32_t> regsAcima;
    std::string chavesAcima;
    for (std::size_t k = 0; k < q; ++k) {
      TNo no;
      no.TamanhoChave = FTamanho;
      no.Preenchimento = FPreenchimento;
      no.Pagina = static_cast<std::uint32_t>(base + (primeiraDoNivel + k) * kPagina);
      no.Atributos = static_cast<std::uint16_t>((nivel == 0 ? kFolha : 0) | (topo ? kRaiz : 0));
      // Pages of one level are consecutive, so siblings are one page apart and the chain ends
      // where the level does.
      no.Esquerda = k == 0 ? kNenhuma : no.Pagina - static_cast<std::uint32_t>(kPagina);
      no.Direita = k + 1 == q ? kNenhuma : no.Pagina + static_cast<std::uint32_t>(kPagina);
      if (nivel == 0) {
        const std::size_t de = cortes[k], ate = k + 1 < folhas ? cortes[k + 1] : total;
        no.Chaves.assign(chaves.substr(de * FTamanho, (ate - de) * FTamanho));
        no.Registros.assign(registros.begin() + static_cast<std::ptrdiff_t>(de),
                            registros.begin() + static_cast<std::ptrdiff_t>(ate));
      } else {
        const std::size_t de = k * maxInterno, ate = std::min(de + maxInterno, porNivel[nivel - 1]);
        // Index of the first page of the level below, within the run. For the counts 250, 3 and 1,
        // the middle level starts at 250 and its children at 0; the root is at 253 and its
        // children start at 250.
        const std::size_t primeiraAbaixo = primeiraDoNivel - porNivel[nivel - 1];
        no.Chaves.assign(std::string_view(ultimaChave).substr(de * FTamanho, (ate - de) * FTamanho));
        no.Registros.assign(ultimoRegistro.begin() + static_cast<std::ptrdiff_t>(de),
                            ultimoRegistro.begin() + static_cast<std::ptrdiff_t>(ate));
        for (std::size_t j = de; j < ate; ++j)
          no.Filhos.push_back(static_cast<std::uint32_t>(base + (primeiraAbaixo + j) * kPagina));
      }
      chavesAcima += no.Chave(no.Quantidade() - 1);
      regsAcima.push_back(no.Registros.back());
      CodificarNo(no, saida.data() + (primeiraDoNivel + k) * kPagina);
    }
    ultimaChave = std::move(chavesAcima);
    ultimoRegistro = std::move(regsAcima);
    primeiraDoNivel += q;
  }
  // The pages bypass the cache and are decoded again when first used. They are written before the
  // header changes, so the root it names is already in the file.
  FArq.Gravar(base, saida);
  GravarRaiz(static_cast<std::uint32_t>(base + (paginas - 1) * kPagina));
}

}  // namespace zelt::cdx
