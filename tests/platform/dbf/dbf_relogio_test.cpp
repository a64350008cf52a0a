// tests/platform/dbf/dbf_relogio_test.cpp
// Tables on a folder whose times go by whole seconds (ext4 made with 128-byte inodes on a loop
// device: ext3, FAT and many network shares behave alike), on fine times, on fine times
// with the layer told the clock goes by seconds, and on the times of a kernel that stamps a
// write with its last clock tick (shown to the layer rounded to the tick). Another program's write in the second of one
// of ours leaves the files' times and sizes as ours left them: here it is made so by putting
// the times back, as such a write leaves them. Every case asserts what the files hold: no memo
// of ours on a block another record took, an index that lags an append never taken for right,
// a first seal on a memo file only another program wrote, a seek after another program's
// append answering as the table does. What each costs lives in bench/dbf_relogio_bench.cpp.
// And the notice of an open that took back memo blocks says how many memos it left empty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_memo.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"

// A namespace of its own: the test files of this folder are compiled together.
namespace zelt::relogio_da_pasta {
namespace {

namespace fs = std::filesystem;
using zelt::teste::PastaDescartavel;

const TDbfOpcoes kCompartilhada{.Modo = TDbfModo::Compartilhado};

// Tique: the times a kernel that stamps each write with its last clock tick gives (4 ms at
// 250 Hz, Debian 12's): fractions of a second, yet two writes in one tick share a time.
enum class TRelogio { Fino, Tique, SegundosNoDisco, SegundosDito };

std::string NomeDoRelogio(const ::testing::TestParamInfo<TRelogio>& i) {
  switch (i.param) {
    case TRelogio::Fino: return "Fino";
    case TRelogio::Tique: return "Tique";
    case TRelogio::SegundosNoDisco: return "SegundosNoDisco";
    case TRelogio::SegundosDito: return "SegundosDito";
  }
  return "?";
}

bool Executar(const std::string& comando) { return std::system((comando + " >/dev/null 2>&1").c_str()) == 0; }

// A file system of whole-second times, mounted for the suite, unmounted (and its loop device
// freed) however the suite ends; Motivo says why it could not be made.
class TDiscoDeSegundos {
 public:
  TDiscoDeSegundos() : FPasta("zelt_dbf_relogio_disco") {
    const std::string imagem = (FPasta / "disco.img").string();
    FMontagem = FPasta / "m";
    fs::create_directory(FMontagem);
    if (::geteuid() != 0) {
      FMotivo = "montar um disco de teste pede root";
    } else if (!Executar("truncate -s 32M '" + imagem + "' && mkfs.ext4 -q -F -I 128 '" + imagem + "'")) {
      FMotivo = "mkfs.ext4 -I 128 indisponível";
    } else if (!Executar("mount -o loop '" + imagem + "' '" + FMontagem.string() + "'")) {
      FMotivo = "sem dispositivo de loop montável nesta máquina";
    } else {
      FMontado = true;
    }
  }
  ~TDiscoDeSegundos() {
    if (FMontado) Executar("umount '" + FMontagem.string() + "'");
  }
  TDiscoDeSegundos(const TDiscoDeSegundos&) = delete;
  TDiscoDeSegundos& operator=(const TDiscoDeSegundos&) = delete;
  bool Montado() const { return FMontado; }
  const std::string& Motivo() const { return FMotivo; }
  const fs::path& Montagem() const { return FMontagem; }

 private:
  PastaDescartavel FPasta;
  fs::path FMontagem;
  bool FMontado = false;
  std::string FMotivo;
};

TRelogioDaPasta EmSegundos(const fs::path&) { return TRelogioDaPasta::Segundos; }
void NoTique(struct timespec& t) { t.tv_nsec -= t.tv_nsec % 4000000; }

class TDbfRelogio : public ::testing::TestWithParam<TRelogio> {
 public:
  static void SetUpTestSuite() { GDisco = new TDiscoDeSegundos(); }
  static void TearDownTestSuite() {
    delete GDisco;
    GDisco = nullptr;
  }

 protected:
  void SetUp() override {
    if (GetParam() == TRelogio::SegundosNoDisco) {
      if (!GDisco->Montado()) GTEST_SKIP() << GDisco->Motivo();
      FPasta = GDisco->Montagem() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
      fs::remove_all(FPasta);
      fs::create_directories(FPasta);
    } else {
      FDescartavel.emplace("zelt_dbf_relogio");
      FPasta = **FDescartavel;
    }
    if (GetParam() == TRelogio::SegundosDito) GRelogioDaPasta = EmSegundos;
    if (GetParam() == TRelogio::Tique) GTempoDeEscrita = NoTique;
  }
  void TearDown() override {
    GRelogioDaPasta = nullptr;
    GTempoDeEscrita = nullptr;
    if (GetParam() == TRelogio::SegundosNoDisco && !FPasta.empty()) fs::remove_all(FPasta);
  }

  // Whether another program's write is hidden as one in the second of ours leaves it.
  bool Escondido() const { return GetParam() != TRelogio::Fino; }

  // Another program writes bytes at pos; where times go by seconds, its write fell in the second
  // of the last one, so the file's times are as they were.
  void EscreverComoOutro(const fs::path& arquivo, std::uint64_t pos, const std::string& bytes) {
    const int fd = ::open(arquivo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat antes {};
    ASSERT_EQ(::fstat(fd, &antes), 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(pos)), static_cast<ssize_t>(bytes.size()));
    if (Escondido()) {
      const struct timespec tempos[2] = {antes.st_atim, antes.st_mtim};
      ASSERT_EQ(::futimens(fd, tempos), 0);
    }
    ::close(fd);
  }

  static TDiscoDeSegundos* GDisco;
  std::optional<PastaDescartavel> FDescartavel;
  fs::path FPasta;
};

TDiscoDeSegundos* TDbfRelogio::GDisco = nullptr;

std::uint32_t LerBE32(const std::string& s, std::size_t pos) {
  return (std::uint32_t{static_cast<unsigned char>(s[pos])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[pos + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[pos + 2])} << 8) | static_cast<unsigned char>(s[pos + 3]);
}

std::string BE32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Codigo(int n) { return std::to_string(n); }

// CADPRO: CODIGO C6, NOTAS M, records 1001 ... with their own notes; a CODIGO tag when asked.
void CriarTabela(const fs::path& arquivo, int quantos, bool comIndice) {
  auto t = TDbfTabela::Criar(arquivo, {{.Nome = "CODIGO", .Tipo = 'C', .Tamanho = 6},
                                       {.Nome = "NOTAS", .Tipo = 'M', .Tamanho = 10}});
  for (int n = 1001; n < 1001 + quantos; ++n) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", Codigo(n));
    t->GravarMemo("NOTAS", "notas de " + Codigo(n));
  }
  if (comIndice) t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
}

std::vector<std::string> Memos(const fs::path& arquivo) {
  auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  std::vector<std::string> m;
  for (std::uint32_t r = 1; r <= t->QuantidadeRegistros(); ++r) {
    t->Ir(r);
    m.push_back(t->Memo("NOTAS"));
  }
  return m;
}

void GravarNota(TDbfTabela& t, std::uint32_t registro, const std::string& texto) {
  t.Ir(registro);
  ASSERT_TRUE(t.TravarRegistro());
  t.GravarMemo("NOTAS", texto);
  t.Commit();
  t.Destravar();
}

// Another program, in the second of our open's last memo, points record 5 at the memo file's
// next free block and dies before its memo or the header reach the file; or, in the second of
// our open's look, writes its memo into the slack a power cut left past the next free block
// and points record 5 there, and dies before the header. Our open's next memo goes past them:
// record 5 never reads our text, and keeps the other program's where it wrote one.
TEST_P(TDbfRelogio, MemoNuncaCaiNoBlocoQueOutroProgramaTomou) {
  for (const bool naFolga : {false, true}) {
    SCOPED_TRACE(naFolga ? "memo na folga" : "só o ponteiro");
    const fs::path arquivo = FPasta / (naFolga ? "FOLGA.DBF" : "PONTEIRO.DBF");
    const fs::path fpt = FPasta / (naFolga ? "FOLGA.FPT" : "PONTEIRO.FPT");
    CriarTabela(arquivo, 6, false);
    if (naFolga) fs::resize_file(fpt, fs::file_size(fpt) + 1024);  // slack past the last memo
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    if (!naFolga) GravarNota(*t, 1, "a primeira nossa");
    const std::string cabecalho = teste::LerArquivo(fpt).substr(0, 8);
    const std::uint32_t livre = LerBE32(cabecalho, 0);
    const std::uint32_t bloco = static_cast<std::uint32_t>(cabecalho[6] << 8 | static_cast<unsigned char>(cabecalho[7]));
    if (naFolga) {
      const std::string texto = "texto do outro programa";
      EscreverComoOutro(fpt, std::uint64_t{livre} * bloco, BE32(1) + BE32(static_cast<std::uint32_t>(texto.size())) + texto);
    }
    std::string ponteiro = std::to_string(livre);
    ponteiro.insert(0, 10 - ponteiro.size(), ' ');
    EscreverComoOutro(arquivo, t->TamanhoCabecalho() + 4u * t->TamanhoRegistro() + t->Campo("NOTAS").Deslocamento,
                      ponteiro);
    GravarNota(*t, 2, "a segunda nossa");
    t->Fechar();
    const std::vector<std::string> m = Memos(arquivo);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0], naFolga ? "notas de 1001" : "a primeira nossa");
    EXPECT_EQ(m[1], "a segunda nossa");
    EXPECT_EQ(m[2], "notas de 1003");
    EXPECT_EQ(m[3], "notas de 1004");
    EXPECT_EQ(m[4], naFolga ? "texto do outro programa" : "");
    EXPECT_EQ(m[5], "notas de 1006");
  }
}

// Whether this machine's kernel gives a write right after a look a later time of its own (a
// kernel of multigrain times does; one that stamps writes with its last tick does not).
bool KernelDistingueEscritas(const fs::path& pasta) {
  const fs::path arquivo = pasta / "sonda";
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) return false;
  bool distingue = false;
  for (int tentativa = 0; tentativa < 3 && !distingue; ++tentativa) {
    struct stat a {}, b {};
    distingue = ::pwrite(fd, "a", 1, 0) == 1 && ::fstat(fd, &a) == 0 && ::pwrite(fd, "b", 1, 0) == 1 &&
                ::fstat(fd, &b) == 0 && TemposDistinguemEscritas(TempoDeEscrita(a), TempoDeEscrita(b));
  }
  ::close(fd);
  fs::remove(arquivo);
  return distingue;
}

// Small memos written in shared use, in memo files of 64- and 512-byte blocks: one block each
// where the clock has shown it tells writes apart; where another program's write may share a
// time with ours, each skips at most one block more (the next free block, which such a write
// may have taken), whatever the block size; every record reads its own text.
TEST_P(TDbfRelogio, MemoCompartilhadoCresceUmBlocoOuDois) {
  const bool distingue = KernelDistingueEscritas(FPasta) && GetParam() != TRelogio::SegundosDito;
  for (const std::uint16_t tamanhoBloco : {std::uint16_t{64}, std::uint16_t{512}}) {
    SCOPED_TRACE("blocos de " + std::to_string(tamanhoBloco));
    const fs::path arquivo = FPasta / ("B" + std::to_string(tamanhoBloco) + ".DBF");
    const fs::path fpt = FPasta / ("B" + std::to_string(tamanhoBloco) + ".FPT");
    {
      auto t = TDbfTabela::Criar(arquivo, {{.Nome = "CODIGO", .Tipo = 'C', .Tamanho = 6},
                                           {.Nome = "NOTAS", .Tipo = 'M', .Tamanho = 10}});
      for (int n = 0; n < 8; ++n) ASSERT_TRUE(t->Acrescentar());
    }
    TDbfMemo::CriarFpt(fpt, tamanhoBloco);
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    const auto antes = fs::file_size(fpt);
    for (std::uint32_t r = 1; r <= 8; ++r) GravarNota(*t, r, "nota " + std::to_string(r));
    t->Fechar();
    const auto blocos = (fs::file_size(fpt) - antes) / tamanhoBloco;
    if (distingue && GetParam() == TRelogio::Fino) EXPECT_EQ(blocos, 8u);
    else EXPECT_LE(blocos, 16u);
    EXPECT_GE(blocos, 8u);
    const std::vector<std::string> m = Memos(arquivo);
    ASSERT_EQ(m.size(), 8u);
    for (std::uint32_t r = 1; r <= 8; ++r) EXPECT_EQ(m[r - 1], "nota " + std::to_string(r));
  }
}

// A command that appends a record (as Append From and the imports do) while a station of the
// previous version appends one and dies before its key: the command's end finds the bag lags
// the record appended beside it, so a seek for it lands on it (the bag built again, alone).
// The same for a command holding the table's file lock, which no other program writes beside.
TEST_P(TDbfRelogio, FimDoComandoAchaOAcrescimoSemChaveDeOutroPrograma) {
  const fs::path arquivo = FPasta / "CADPRO.DBF";
  CriarTabela(arquivo, 4, true);
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  t->DefinirOrdemPorNome("CODIGO");
  {
    TDbfLote lote(*t);
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("CODIGO", Codigo(2001));
    t->Commit();
    t->Destravar();
    // The other station's record and count (6 records), and no key.
    std::string registro(t->TamanhoRegistro(), ' ');
    registro.replace(t->Campo("CODIGO").Deslocamento, 4, Codigo(3001));
    registro += '\x1A';
    EscreverComoOutro(arquivo, t->TamanhoCabecalho() + 5u * t->TamanhoRegistro(), registro);
    EscreverComoOutro(arquivo, 4, std::string("\x06\0\0\0", 4));
    lote.Concluir();
  }
  EXPECT_TRUE(t->Buscar(Codigo(3001), false));
  EXPECT_EQ(t->Registro(), 6u);
  EXPECT_TRUE(t->Buscar(Codigo(2001), false));
  EXPECT_EQ(t->Registro(), 5u);
  // A one-record Replace under the file lock: its end leaves the bag as right as it is.
  ASSERT_TRUE(t->TravarArquivo());
  {
    TDbfLote lote(*t);
    t->Ir(2);
    t->GravarTexto("CODIGO", Codigo(1102));
    lote.Concluir();
  }
  t->Destravar();
  EXPECT_TRUE(t->Buscar(Codigo(1102), false));
  EXPECT_EQ(t->Registro(), 2u);
  EXPECT_FALSE(t->Buscar(Codigo(1002), false));
  t->Fechar();
  auto exclusiva = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
  EXPECT_TRUE(VerificarCdx(exclusiva->Bag(0), *exclusiva).empty());
}

// A table whose memo file only the sales system wrote (no seal of ours), last written an hour
// ago: the first writable open reads the records and seals it, whatever the clock, so the
// next opens trust the seal instead of reading the table.
TEST_P(TDbfRelogio, PrimeiraAberturaQueLeOsRegistrosSelaOMemo) {
  const fs::path arquivo = FPasta / "CADPRO.DBF";
  const fs::path fpt = FPasta / "CADPRO.FPT";
  CriarTabela(arquivo, 5, false);
  {
    const int fd = ::open(fpt.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string zeros(256, '\0');
    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 256), 256);
    ::close(fd);
  }
  const auto selo = [&] { return TDbfMemo(fpt, TFormatoMemo::Fpt, true, true).LerSelo(); };
  ASSERT_EQ(selo(), "");
  struct timespec horaAtras[2] {};
  horaAtras[0].tv_sec = horaAtras[1].tv_sec = ::time(nullptr) - 3600;
  for (const fs::path& f : {arquivo, fpt}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), horaAtras, 0), 0);
  TDbfTabela::Abrir(arquivo, kCompartilhada)->Fechar();
  const std::string primeiro = selo();
  EXPECT_NE(primeiro, "");
  TDbfTabela::Abrir(arquivo, kCompartilhada)->Fechar();
  EXPECT_EQ(selo(), primeiro);  // matched: renewed by nobody
  EXPECT_EQ(Memos(arquivo)[4], "notas de 1005");
}

// A record appended with its code by an open of ours (it keeps the bag).
void AcrescentarCodigo(TDbfTabela& t, int codigo) {
  ASSERT_TRUE(t.Acrescentar());
  t.GravarTexto("CODIGO", Codigo(codigo));
  t.Commit();
  t.Destravar();
}

// The record a seek for the code lands on (0: missed), checked to hold the code.
std::uint32_t Achado(TDbfTabela& t, int codigo) {
  if (!t.Buscar(Codigo(codigo), false)) return 0;
  EXPECT_EQ(t.Texto("CODIGO").substr(0, 4), Codigo(codigo));
  return t.Registro();
}

// A bag this program does not read (another station left it marked), seeks through the
// picture of the table: after appends of a station that keeps the bag, a code not yet there
// is missed and the appended ones found; after a program that keeps no bag appends and, in the
// same second, rewrites a record in place, the new code is found on that record and the old
// one nowhere: by a program whose misses are costly (an import) even when it seeks the new code
// first, by the others once a seek lands on the record rewritten (the old code sought).
TEST_P(TDbfRelogio, BuscaQueFalhaDepoisDeAcrescimoAlheioResponde) {
  for (const bool conferir : {true, false}) {
    SCOPED_TRACE(conferir ? "confere ausências" : "não confere ausências");
    const fs::path arquivo = FPasta / (conferir ? "CONFERE.DBF" : "CADPRO.DBF");
    CriarTabela(arquivo, 6, true);
    auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    leitor->Bag(0).Desconfiar("não confere");
    leitor->DefinirOrdemPorNome("CODIGO");
    leitor->ConferirAusencias(conferir);
    const auto achado = [&](int codigo) { return Achado(*leitor, codigo); };
    EXPECT_EQ(achado(1003), 3u);
    auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
    for (int c = 5001; c <= 5003; ++c) {
      AcrescentarCodigo(*outro, c);
      EXPECT_EQ(achado(9999), 0u);
      EXPECT_EQ(achado(c), static_cast<std::uint32_t>(c - 5001 + 7));
    }
    outro->Fechar();
    // Keeps no bag: record 10 appended, record 4's code rewritten in place.
    const std::uint32_t cab = leitor->TamanhoCabecalho();
    const std::uint32_t tam = leitor->TamanhoRegistro();
    std::string registro(tam, ' ');
    registro.replace(leitor->Campo("CODIGO").Deslocamento, 4, Codigo(6001));
    EscreverComoOutro(arquivo, cab + 9u * tam, registro + '\x1A');
    EscreverComoOutro(arquivo, 4, std::string("\x0A\0\0\0", 4));
    EscreverComoOutro(arquivo, cab + 3u * tam + leitor->Campo("CODIGO").Deslocamento, Codigo(4444));
    if (conferir) {
      EXPECT_EQ(achado(4444), 4u);
      EXPECT_EQ(achado(1004), 0u);
    } else {
      EXPECT_EQ(achado(1004), 0u);
      EXPECT_EQ(achado(4444), 4u);
    }
    EXPECT_EQ(achado(6001), 10u);
  }
}

// Another program puts a new bag under the bag's name (a rename over it) while a station
// holds the table: that station seeks through the picture of the table, and stations of ours
// that opened since keep the new bag. Their appends are found, a missing code is missed, and a
// code they rewrote in place beside their appends is found on its record (the counter of the
// bag at the name moved more than the count grew), the old code nowhere.
TEST_P(TDbfRelogio, BuscaComBagSubstituidaAchaOQueOutrasEstacoesMudaram) {
  const fs::path arquivo = FPasta / "CADPRO.DBF";
  const fs::path cdx = FPasta / "CADPRO.cdx";
  CriarTabela(arquivo, 6, true);
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  leitor->DefinirOrdemPorNome("CODIGO");
  const auto achado = [&](int codigo) { return Achado(*leitor, codigo); };
  EXPECT_EQ(achado(1002), 2u);
  fs::copy_file(cdx, FPasta / "novo.cdx");
  fs::rename(FPasta / "novo.cdx", cdx);
  EXPECT_EQ(achado(1005), 5u);
  ASSERT_TRUE(leitor->Bag(0).Desconfiada());
  auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
  outro->DefinirOrdemPorNome("CODIGO");
  for (int c = 7001; c <= 7002; ++c) AcrescentarCodigo(*outro, c);
  EXPECT_EQ(achado(9999), 0u);
  EXPECT_EQ(achado(7001), 7u);
  outro->Ir(3);
  ASSERT_TRUE(outro->TravarRegistro());
  outro->GravarTexto("CODIGO", Codigo(3333));
  outro->Commit();
  outro->Destravar();
  AcrescentarCodigo(*outro, 7003);
  EXPECT_EQ(achado(3333), 3u);
  EXPECT_EQ(achado(1003), 0u);
  EXPECT_EQ(achado(7003), 9u);
  EXPECT_EQ(achado(7002), 8u);
}

// Records that point past the memo file's next free block (their memos reached the file, the
// header did not): a whole memo there is kept, and the notice says no memo was lost; one that
// is not whole is left empty, and the notice counts it.
TEST(TDbfMemosRecolhidos, AvisoContaOsMemosPerdidos) {
  for (const bool comPerdido : {false, true}) {
    SCOPED_TRACE(comPerdido ? "um perdido" : "todos inteiros");
    PastaDescartavel pasta("zelt_dbf_recolhidos");
    const fs::path arquivo = pasta / "CADPRO.DBF";
    const fs::path fpt = pasta / "CADPRO.FPT";
    CriarTabela(arquivo, 5, false);
    const std::string cabecalho = teste::LerArquivo(fpt).substr(0, 8);
    const std::uint32_t livre = LerBE32(cabecalho, 0);
    const std::uint32_t bloco = static_cast<std::uint32_t>(cabecalho[6] << 8 | static_cast<unsigned char>(cabecalho[7]));
    std::string dbf = teste::LerArquivo(arquivo);
    std::string memo = teste::LerArquivo(fpt);
    memo.resize(std::uint64_t{livre + 4} * bloco, '\0');
    const std::string texto = "texto guardado";
    memo.replace(std::uint64_t{livre} * bloco, 8 + texto.size(), BE32(1) + BE32(static_cast<std::uint32_t>(texto.size())) + texto);
    memo.replace(std::uint64_t{livre + 2} * bloco, 8, BE32(1) + BE32(0xFFFFFFF0u));  // runs past the file
    const auto apontar = [&](std::uint32_t registro, std::uint32_t b) {
      const std::size_t cab = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
      const std::size_t tam = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8;
      std::string campo = std::to_string(b);
      campo.insert(0, 10 - campo.size(), ' ');
      dbf.replace(cab + (registro - 1) * tam + 1 + 6, 10, campo);
    };
    apontar(2, livre);
    if (comPerdido) apontar(4, livre + 2);
    teste::GravarArquivo(arquivo, dbf);
    teste::GravarArquivo(fpt, memo);
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    ASSERT_EQ(t->Avisos().size(), 1u);
    const TDbfAviso& a = t->Avisos()[0];
    EXPECT_EQ(a.Tipo, TDbfAviso::TTipo::MemosSoltos);
    EXPECT_EQ(a.MemosVazios, comPerdido ? 1u : 0u);
    EXPECT_NE(a.Texto().find(comPerdido ? "1 memo perdido" : "todos os memos mantidos inteiros"), std::string::npos)
        << a.Texto();
    t->Ir(2);
    EXPECT_EQ(t->Memo("NOTAS"), texto);
    t->Ir(4);
    EXPECT_EQ(t->Memo("NOTAS"), comPerdido ? "" : "notas de 1004");
  }
}

// The memo header's next free block left past the file's end: a writer cut between the header
// and its memo (python-dbf moves the header first, a few blocks on), or garbage far past it.
// Memo writes of ours go on, shared and exclusive, from the file's end (the file grows by our
// memo only), and every record keeps its text, as dbfread reads it too.
TEST(TDbfMemoAlemDoFim, CabecalhoAlemDoFimNaoImpedeGravar) {
  struct TCaso {
    const char* Nome;
    std::uint32_t Alem;  // blocks past the end of the file
    bool Exclusiva;
  };
  for (const TCaso& caso : {TCaso{"escritor cortado, compartilhada", 3, false}, TCaso{"escritor cortado, exclusiva", 3, true},
                            TCaso{"lixo, compartilhada", 0x7FFFFFF0u, false}, TCaso{"lixo, exclusiva", 0x7FFFFFF0u, true}}) {
    SCOPED_TRACE(caso.Nome);
    PastaDescartavel pasta("zelt_dbf_cabecalho_memo");
    const fs::path arquivo = pasta / "CADPRO.DBF";
    const fs::path fpt = pasta / "CADPRO.FPT";
    CriarTabela(arquivo, 3, false);
    const auto tamanho = fs::file_size(fpt);
    const std::uint32_t fim = static_cast<std::uint32_t>((tamanho + 63) / 64);
    const std::uint32_t cabecalho = caso.Alem > 1000 ? caso.Alem : fim + caso.Alem;
    {
      const int fd = ::open(fpt.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, BE32(cabecalho).data(), 4, 0), 4);
      ::close(fd);
    }
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = caso.Exclusiva ? TDbfModo::Exclusivo : TDbfModo::Compartilhado});
    GravarNota(*t, 2, "depois do corte");
    t->Fechar();
    EXPECT_LE(fs::file_size(fpt) - tamanho, 3u * 64);
    EXPECT_EQ(Memos(arquivo), (std::vector<std::string>{"notas de 1001", "depois do corte", "notas de 1003"}));
    EXPECT_EQ(teste::Dbfread(arquivo), " |1001|notas de 1001\n |1002|depois do corte\n |1003|notas de 1003\n");
  }
}

// A writable open that seals nothing leaves the sales system's memo file as it found it, its
// bytes and its time of last write: here a record points past the memo file's end while another
// station holds the table, so the open can neither clear it nor seal. Only a seal, a mend or a
// memo of ours changes the file.
TEST(TDbfMemoIntocado, AberturaQueNaoSelaNaoEscreveNoMemo) {
  PastaDescartavel pasta("zelt_dbf_memo_intocado");
  const fs::path arquivo = pasta / "CADPRO.DBF";
  const fs::path fpt = pasta / "CADPRO.FPT";
  CriarTabela(arquivo, 3, false);
  {
    std::string dbf = teste::LerArquivo(arquivo);
    const std::size_t cab = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    const std::size_t tam = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8;
    dbf.replace(cab + tam + 1 + 6, 10, "     99999");  // record 2, past the end of the memo file
    teste::GravarArquivo(arquivo, dbf);
    const int fd = ::open(fpt.c_str(), O_RDWR);  // the sales system's memo file: no seal of ours
    ASSERT_GE(fd, 0);
    const std::string zeros(256, '\0');
    ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 256), 256);
    ::close(fd);
  }
  struct timespec horaAtras[2] {};
  horaAtras[0].tv_sec = horaAtras[1].tv_sec = ::time(nullptr) - 3600;
  for (const fs::path& f : {arquivo, fpt}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), horaAtras, 0), 0);
  const std::string memo = teste::LerArquivo(fpt);
  auto outra = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  t->Ir(2);
  EXPECT_EQ(t->Memo("NOTAS"), "");
  t->Fechar();
  struct stat st {};
  ASSERT_EQ(::stat(fpt.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, horaAtras[1].tv_sec);
  EXPECT_EQ(teste::LerArquivo(fpt), memo);
}

INSTANTIATE_TEST_SUITE_P(Relogios, TDbfRelogio,
                         ::testing::Values(TRelogio::Fino, TRelogio::Tique, TRelogio::SegundosNoDisco,
                                           TRelogio::SegundosDito),
                         NomeDoRelogio);

}  // namespace
}  // namespace zelt::relogio_da_pasta
