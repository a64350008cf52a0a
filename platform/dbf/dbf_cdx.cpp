// platform/dbf/dbf_cdx.cpp
// Bags and tags: the tag directory (a tree of tag names, each entry's record number the offset
// of the tag's header), tag headers, key upkeep and ordered reading.
#include "platform/dbf/dbf_cdx.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

using cdx::kCabecalho;
using cdx::LerLE16;
using cdx::LerLE32;
using cdx::PorLE16;
using cdx::PorLE32;
using cdx::kNenhuma;
using cdx::TPosicao;

constexpr std::size_t kTamanhoNomeTag = 10;
constexpr std::uint8_t kOpcaoUnico = 1;
constexpr std::uint8_t kOpcaoPara = 8;
constexpr std::uint8_t kOpcoesTag = 0x60;        // compact, compound
constexpr std::uint8_t kOpcoesDiretorio = 0xE0;  // compact, compound, directory


// A 1024-byte header: root, no free list, key length, options, the expressions.
std::string Cabecalho(std::uint32_t raiz, std::size_t tamanhoChave, std::uint8_t opcoes, bool descendente,
                      std::string_view chave, std::string_view para) {
  std::string h(kCabecalho, '\0');
  PorLE32(h.data(), raiz);
  PorLE32(h.data() + 4, kNenhuma);
  PorLE16(h.data() + 12, static_cast<std::uint16_t>(tamanhoChave));
  h[14] = static_cast<char>(opcoes);
  h[15] = 1;
  PorLE16(h.data() + 502, descendente ? 1 : 0);
  if (opcoes != kOpcoesDiretorio) {
    PorLE16(h.data() + 506, static_cast<std::uint16_t>(para.size() + 1));
    PorLE16(h.data() + 510, static_cast<std::uint16_t>(chave.size() + 1));
    std::memcpy(h.data() + 512, chave.data(), chave.size());
    std::memcpy(h.data() + 512 + chave.size() + 1, para.data(), para.size());
  }
  return h;
}

std::string NomeValidado(std::string_view nome, const std::filesystem::path& arquivo) {
  const std::string n = MaiusculasAscii(Trim(nome));
  const auto letra = [](char c) { return c >= 'A' && c <= 'Z'; };
  bool ok = !n.empty() && n.size() <= kTamanhoNomeTag && letra(n[0]);
  for (char c : n) ok = ok && (letra(c) || (c >= '0' && c <= '9') || c == '_');
  if (!ok) throw EZeltDbfException("Nome de tag inválido", arquivo, std::string(nome));
  return n;
}

// Tag names in the directory: blank-padded; files of other programs may pad with NULs.
std::string NomeDaChave(std::string_view chave) {
  std::string n(chave);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
  return MaiusculasAscii(n);
}

std::string TextoAteNul(const char* p, std::size_t max) {
  return std::string(p, std::find(p, p + max, '\0'));
}

// An operation on the file, ended as failed unless concluded.
class TOperacao {
 public:
  TOperacao(cdx::TArquivo& arq, bool escrita) : FArq(arq) { FArq.Iniciar(escrita); }
  ~TOperacao() {
    if (!FConcluida) FArq.Abandonar();
  }
  TOperacao(const TOperacao&) = delete;
  TOperacao& operator=(const TOperacao&) = delete;
  void Concluir() {
    FConcluida = true;
    FArq.Concluir();
  }

 private:
  cdx::TArquivo& FArq;
  bool FConcluida = false;
};

// The tag directory: the tree of the file's first header.
std::unique_ptr<cdx::TArvore> Diretorio(cdx::TArquivo& arq) {
  char h[kCabecalho];
  arq.Ler(0, h, kCabecalho);
  const std::size_t tamanho = LerLE16(h + 12);
  if (tamanho == 0 || tamanho > cdx::kMaiorChave)
    throw EZeltDbfException("Índice CDX danificado", arq.Arquivo(), "diretório de tags inválido");
  return std::make_unique<cdx::TArvore>(arq, 0, LerLE32(h), tamanho, ' ');
}

}  // namespace

// --- the bag -----------------------------------------------------------------------------

TDbfCdx::TDbfCdx(const std::filesystem::path& arquivo, int fd, const TDbfTabela& tabela)
    : FArq(arquivo, fd, tabela.Modo() == TDbfModo::Compartilhado, tabela.SomenteLeitura()), FTabela(tabela) {
  FArq.DefinirSincronizar(tabela.SincronizaNoCommit());
  FArq.AoMudarNoDisco = [this] {
    char b[4];
    FArq.Ler(0, b, 4);
    if (FDiretorio) FDiretorio->DefinirRaiz(LerLE32(b));
    for (auto& t : FTags) {
      FArq.Ler(t->FArvore.Cabecalho(), b, 4);
      t->FArvore.DefinirRaiz(LerLE32(b));
    }
  };
}

std::unique_ptr<TDbfCdx> TDbfCdx::Abrir(const TDbfTabela& tabela, const std::filesystem::path& nome) {
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".cdx");
  const int fd = AbrirArquivoDaPasta(arquivo, tabela.SomenteLeitura() ? O_RDONLY : O_RDWR,
                                     "Não foi possível abrir o índice", "Índice não encontrado");
  std::unique_ptr<TDbfCdx> bag(new TDbfCdx(arquivo, fd, tabela));
  TravarFaixa(fd, TTipoTrava::Leitura, kTravaAbertura, 1, true, arquivo);
  TOperacao op(bag->FArq, false);
  bag->LerDiretorio();
  op.Concluir();
  return bag;
}

std::unique_ptr<TDbfCdx> TDbfCdx::Criar(const TDbfTabela& tabela, const std::filesystem::path& nome) {
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".cdx");
  if (tabela.SomenteLeitura()) throw EZeltDbfException("Tabela aberta somente para leitura", tabela.Arquivo());
  ExigirArquivoLivre(arquivo, &tabela);  // replaced below
  // A new file: an old one of that name (or a link) only loses the name.
  const int fd = CriarArquivoNovo(arquivo, "Não foi possível criar o índice");
  std::unique_ptr<TDbfCdx> bag(new TDbfCdx(arquivo, fd, tabela));
  TravarFaixa(fd, TTipoTrava::Leitura, kTravaAbertura, 1, true, arquivo);
  TOperacao op(bag->FArq, true);
  bag->FArq.Esvaziar();
  bag->CriarDiretorio();
  op.Concluir();
  return bag;
}

TDbfCdx::~TDbfCdx() {
  try {
    Fechar();
  } catch (...) {
    // Fechar reports write failures to callers that ask; a destructor cannot.
  }
}

void TDbfCdx::Fechar() {
  if (!FAberto) return;
  FAberto = false;
  if (!FArq.SomenteLeitura()) FArq.GravarPendentes();
}

void TDbfCdx::Gravar() {
  if (!FArq.SomenteLeitura()) FArq.GravarPendentes();
}

void TDbfCdx::IniciarAlteracao() {
  if (FArq.SomenteLeitura() || FEmAlteracao) return;
  // Keys go only into the file at the bag's name: one renamed over by another program (an
  // earlier version's Index, which does not ask whether the bag is in use) is no one's bag.
  // Exclusive use keeps every other open of the table out, and such an Index with it.
  if (FArq.Compartilhado()) RecusarSeSubstituida();
  FArq.Iniciar(true);
  try {
    // Shared, a mark this open did not put there is another program's command in progress
    // (it takes the mark off itself once its writes are on the disk), or a dead program's.
    // This change writes behind it in a slot of its own: should it die halfway, the slot left
    // set keeps the mark on when that command ends.
    FMarcaAlheia = false;
    if (FArq.Compartilhado() && !FArq.MarcadoAqui() && FArq.Marcado()) {
      if (MarcaMorta()) {
        Recusar("índice deixado incompleto por um programa interrompido; reconstrua-o com a tabela "
                "em uso exclusivo");
        throw EZeltDbfException("Índice deixado incompleto por um programa interrompido", FArq.Arquivo(),
                                "reconstrua-o com a tabela fechada nas outras estações");
      }
      FArq.EntrarComoEscritor();
      FMarcaAlheia = true;
    } else {
      FArq.Marcar();
    }
    // Under the index lock no writer that takes it is halfway: a table moved since this
    // command's last change is another program's write, whole or not.
    if (FTabelaNoLote) NotarMudancaNoLote(FTabela.EstadoDaTabela());
  } catch (...) {
    FArq.Abandonar();
    throw;
  }
  FEmAlteracao = true;
}

namespace {

std::uint32_t RegistrosNoTamanho(const TDbfTabela& t, std::uint64_t tamanho) {
  if (t.TamanhoRegistro() == 0 || tamanho <= t.TamanhoCabecalho()) return 0;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>((tamanho - t.TamanhoCabecalho()) / t.TamanhoRegistro(), 0xFFFFFFFFu));
}

}  // namespace

// The table found moved past what this command's last change left: another program's write.
// Grown (appends) it costs the records appended; written in place, every record.
void TDbfCdx::NotarMudancaNoLote(const TEstadoDeArquivo& agora) {
  if (agora == *FTabelaNoLote) return;
  if (agora.Inode == FTabelaNoLote->Inode && agora.Tamanho > FTabelaNoLote->Tamanho) FConferirAcrescidos = true;
  else FConferirNoLote = true;
}

void TDbfCdx::IniciarLote() {
  if (FArq.SomenteLeitura() || !FArq.Compartilhado() || !FImpedimento.empty()) return;
  if (FLotes > 0) {
    ++FLotes;
    return;
  }
  RecusarSeSubstituida();
  TOperacao op(FArq, true);
  // A dead program's mark met here (it died since the table looked) is never taken over; nor
  // is a dead writer's slot left set under no mark.
  if (FArq.Marcado() ? MarcaMorta() : FArq.OutrosEscritores().Morto) {
    Recusar("índice deixado incompleto por um programa interrompido; reconstrua-o com a tabela "
            "em uso exclusivo");
    throw EZeltDbfException("Índice deixado incompleto por um programa interrompido", FArq.Arquivo(),
                            "reconstrua-o com a tabela fechada nas outras estações");
  }
  FArq.EntrarNoLote();
  try {
    FArq.EntrarComoEscritor();
    FArq.Marcar();
    if (FArq.Sincroniza()) FArq.Sincronizar();
    FTabelaNoLote = FTabela.EstadoDaTabela();
    FConferirNoLote = false;
    FConferirAcrescidos = false;
    FAcrescidosDesde = RegistrosNoTamanho(FTabela, FTabelaNoLote->Tamanho) + 1;
    FTravaNoLote = FTabela.TravaDeArquivo();
  } catch (...) {
    FArq.SairDoLote();
    try {
      FArq.SairComoEscritor();
    } catch (...) {
      // a slot left set keeps the mark on: what a failure halfway should leave anyway
    }
    FArq.DeixarMarcado();
    throw;
  }
  op.Concluir();
  FLotes = 1;
}

void TDbfCdx::ConcluirLote(TDbfTabela& tabela) {
  if (FLotes == 0 || --FLotes > 0) return;
  TOperacao op(FArq, true);
  FArq.Descarregar();
  if (FArq.Sincroniza()) FArq.Sincronizar();
  // Another program wrote the table while this command ran, or may have unseen (a clock
  // coarser than the command's writes). A writer of an earlier version, which takes no slot,
  // that died between its record and its keys left nothing else behind, so the keys are
  // checked against the records (under the index lock: every writer that takes it has its keys
  // in); a bag that lags keeps this command's slot set, as a writer that died leaves it, so
  // that the mark stays and every open of this version deals with the bag (built again alone,
  // not read beside another station), whoever takes the mark off later.
  if (FTabelaNoLote) NotarMudancaNoLote(FTabela.EstadoDaTabela());
  const bool conferir = FTabelaNoLote && FConferirNoLote;
  const bool acrescidos = FTabelaNoLote && FConferirAcrescidos;
  FTabelaNoLote.reset();
  if (FImpedimento.empty() && (conferir   ? !ChavesConferem(tabela)
                               : acrescidos ? !ChavesConferem(tabela, FAcrescidosDesde)
                                            : false))
    FArq.SairComoMorto();
  // The last writer out takes the mark off, unless a change of this one failed halfway or a
  // writer behind the mark died (its slot still set).
  FArq.SairComoEscritor();
  FArq.SairDoLote();
  const cdx::TArquivo::TOutrosEscritores outros = FArq.OutrosEscritores();
  const bool ultimo = !outros.Vivo && !outros.Morto;
  if (ultimo && FImpedimento.empty() && FArq.MarcadoAqui()) FArq.Desmarcar();
  else FArq.DeixarMarcado();
  // The slot cleared (and the mark off) on the disk too: a slot found set is a dead writer's,
  // so a power cut after the command's end must not leave it set.
  if (FArq.Sincroniza()) FArq.Sincronizar();
  op.Concluir();
}

void TDbfCdx::Desconfiar(std::string porque) {
  FDesconfianca = std::move(porque);
  if (FImpedimento.empty()) FImpedimento = FDesconfianca;
  for (auto& t : FTags) t->EsquecerRetrato();
}

std::uint32_t TDbfCdx::ContadorDeMudancas() {
  TOperacao op(FArq, false);
  char b[4];
  FArq.Ler(8, b, 4);
  op.Concluir();
  return LerLE32(b);
}

TDbfContadorNoNome TDbfCdx::ContadorNoNome() {
  TDbfContadorNoNome c;
  if (!Substituida()) {
    struct stat st {};
    if (::fstat(FArq.Descritor(), &st) != 0) throw EZeltDbfException("Falha ao ler o índice", Arquivo(), std::strerror(errno));
    c.Dispositivo = st.st_dev;
    c.Inode = st.st_ino;
    c.Valor = ContadorDeMudancas();
    return c;
  }
  // A name that leads to nothing this open can read answers file 0: the picture is taken whole
  // once, as for any other file there.
  int fd = -1;
  try {
    fd = AbrirArquivoDaPasta(Arquivo(), O_RDONLY, "Falha ao ler o índice");
  } catch (const EZeltDbfException&) {
    return c;
  }
  if (fd < 0) return c;
  struct stat st {};
  unsigned char b[4];
  if (::fstat(fd, &st) == 0 && st.st_size >= 12 && ::pread(fd, b, sizeof b, 8) == static_cast<ssize_t>(sizeof b)) {
    c.Dispositivo = st.st_dev;
    c.Inode = st.st_ino;
    c.Valor = LerLE32(reinterpret_cast<const char*>(b));
  }
  ::close(fd);
  return c;
}

void TDbfCdx::ConcluirAlteracao() {
  if (!FEmAlteracao) return;
  try {
    if (FArq.Compartilhado() && FLotes == 0 && !FMarcaAlheia) {
      FArq.Desmarcar();
    } else if (FMarcaAlheia) {
      // The keys on the file before the slot says this change is whole; the mark is the
      // command's, which is still there (it ends only under the index lock held here).
      FArq.Descarregar();
      FArq.SairComoEscritor();
    }
    if (FTabelaNoLote) {
      // This change's record written. Where times may be shared (or this write left the time as
      // it was), another program's write in the time step of this one would not show.
      const TEstadoDeArquivo agora = FTabela.EstadoAposEscrever();
      const bool grosso = FTabela.TemposPodemCoincidir() ||
                          (agora.Segundos == FTabelaNoLote->Segundos && agora.Nanos == FTabelaNoLote->Nanos);
      if (grosso && !(FTravaNoLote != 0 && FTabela.TravaDeArquivo() == FTravaNoLote)) FConferirAcrescidos = true;
      FTabelaNoLote = agora;
    }
  } catch (...) {
    // The pages did not all reach the file: as a change that failed halfway.
    AbandonarAlteracao(true);
    throw;
  }
  FEmAlteracao = false;
  FArq.Concluir();
}

void TDbfCdx::AbandonarAlteracao(bool chavesTocadas) noexcept {
  if (!std::exchange(FEmAlteracao, false)) return;
  // Nothing here may throw: this runs while a failure unwinds.
  const auto abandonar = [this] {
    try {
      FArq.Abandonar();
    } catch (...) {
      // The headers could not be read again: the next operation reads them or fails itself.
    }
  };
  if (!chavesTocadas) {
    // Nothing of the index changed: it still matches its table.
    try {
      if (FArq.Compartilhado() && FLotes == 0 && !FMarcaAlheia) FArq.Desmarcar();
      else if (FMarcaAlheia) FArq.SairComoEscritor();
    } catch (...) {
      FArq.DeixarMarcado();  // the next open builds the tags again
      abandonar();
      return;
    }
    try {
      FArq.Concluir();
    } catch (...) {
      // Only the change counter missed: the pages and the mark are right.
    }
    return;
  }
  FArq.DeixarMarcado();
  abandonar();
  try {
    Recusar("índice incompleto depois de uma falha ao gravar; reconstrua-o com a tabela em uso exclusivo");
  } catch (...) {
    // Out of memory for the reason: the mark on the file still says it.
  }
}

void TDbfCdx::AntesDeAlterar() {
  if (FArq.Compartilhado() || FArq.SomenteLeitura()) return;
  TOperacao op(FArq, true);
  op.Concluir();
}

bool TDbfCdx::Interrompida() {
  TOperacao op(FArq, false);
  // Unmarked, a slot set that nobody holds is still a writer that died between its record and
  // its keys: a program that knows no slots (an earlier version) may have taken the mark off
  // at its command's end.
  const bool morta = FArq.Marcado() ? MarcaMorta() : FArq.OutrosEscritores().Morto;
  op.Concluir();
  return morta;
}

bool TDbfCdx::Substituida() const { return !FArq.AindaNoNome(); }

void TDbfCdx::RecusarSeSubstituida() {
  if (!Substituida()) return;
  const std::string porque =
      "outro programa pôs um novo índice no lugar deste enquanto a tabela estava aberta; feche a tabela e "
      "abra-a de novo";
  Recusar(porque);
  Desconfiar(porque);
  throw EZeltDbfException("Índice substituído por outro programa", FArq.Arquivo(),
                          "nada foi gravado; feche a tabela e abra-a de novo para usar o novo índice");
}

bool TDbfCdx::MarcaMorta() {
  const cdx::TArquivo::TOutrosEscritores outros = FArq.OutrosEscritores();
  // Shared, a writer that died behind the mark leaves it lagging whoever else still writes.
  return (!FArq.MarcadoAqui() && !outros.Vivo) || (FArq.Compartilhado() && outros.Morto);
}

void TDbfCdx::Reconstruir(TDbfTabela& tabela) {
  TOperacao op(FArq, true);
  FArq.Marcar();  // shared too: a death halfway leaves it to be built again, not half built
  for (auto& t : FTags)
    if (t->FImpedimento.empty()) t->Reconstruir(tabela);
  // The dead writers' slots go with the lag they stood for; a command of this open that is
  // still running keeps its slot and the mark.
  FArq.LimparEscritores();
  if (FLotes == 0) FArq.Desmarcar();
  op.Concluir();
  FImpedimento.clear();
  FDesconfianca.clear();
  for (auto& t : FTags) t->EsquecerRetrato();
}

void TDbfCdx::CriarDiretorio() {
  const std::uint32_t cab = FArq.PaginasNoFim(2);
  FArq.Gravar(cab, Cabecalho(kNenhuma, kTamanhoNomeTag, kOpcoesDiretorio, false, {}, {}));
  FDiretorio = std::make_unique<cdx::TArvore>(FArq, cab, kNenhuma, kTamanhoNomeTag, ' ');
  FDiretorio->Esvaziar();
}

void TDbfCdx::LerDiretorio() {
  FDiretorio = Diretorio(FArq);
  std::vector<std::pair<std::uint32_t, std::string>> tags;
  for (TPosicao p = FDiretorio->Primeira(); p.Valida(); p = FDiretorio->Seguinte(p))
    tags.emplace_back(FDiretorio->RegistroEm(p), NomeDaChave(FDiretorio->ChaveEm(p)));
  // Creation order is the order of the headers in the file.
  std::sort(tags.begin(), tags.end());
  FTags.clear();
  for (const auto& [cab, nome] : tags) {
    if (cab % cdx::kPagina != 0 || cab < kCabecalho)
      throw EZeltDbfException("Índice CDX danificado", FArq.Arquivo(), "tag " + nome + " sem cabeçalho válido");
    char t[kCabecalho];
    FArq.Ler(cab, t, kCabecalho);
    const std::size_t kl = LerLE16(t + 12);
    if (kl == 0 || kl > cdx::kMaiorChave)
      throw EZeltDbfException("Índice CDX danificado", FArq.Arquivo(),
                              "tag " + nome + " com chave de " + std::to_string(kl) + " bytes");
    std::unique_ptr<TDbfCdxTag> tag(new TDbfCdxTag(*this, cab, LerLE32(t), kl, ' '));
    tag->FNome = nome;
    const auto opcoes = static_cast<std::uint8_t>(t[14]);
    tag->FUnico = (opcoes & kOpcaoUnico) != 0;
    tag->FDescendente = LerLE16(t + 502) != 0;
    // The key text, its NUL, the FOR text and its NUL.
    const std::string chave = TextoAteNul(t + 512, 512);
    const std::size_t inicioPara = std::min<std::size_t>(512 + chave.size() + 1, kCabecalho);
    tag->FExpressao = Trim(chave);
    tag->FPara = Trim(TextoAteNul(t + inicioPara, kCabecalho - inicioPara));
    CompilarTag(*tag);
    FTags.push_back(std::move(tag));
  }
}

// The key and FOR expressions compiled against the table; a tag they do not fit is kept for
// reading with the reason it cannot be maintained.
void TDbfCdx::CompilarTag(TDbfCdxTag& tag) {
  try {
    tag.FChave = CompilarChaveIndice(FTabela, tag.FExpressao, tag.FPara);
  } catch (const EZeltDbfException& e) {
    tag.FImpedimento = "tag " + tag.FNome + ": expressão \"" + tag.FExpressao + "\" não avaliada (" + e.what() + ")";
    return;
  }
  if (tag.FChave->Tamanho() != tag.TamanhoChave()) {
    // Another collation or another reading of the expression: our keys would not match theirs.
    tag.FImpedimento = "tag " + tag.FNome + ": chave de " + std::to_string(tag.TamanhoChave()) +
                       " bytes no índice e de " + std::to_string(tag.FChave->Tamanho()) + " bytes avaliada";
    tag.FChave.reset();
    return;
  }
  const char preenchimento = tag.FChave->Tipo() == 'C' ? ' ' : '\0';
  tag.FArvore.DefinirPreenchimento(preenchimento);
}

TDbfCdxTag* TDbfCdx::TagPorNome(std::string_view nome) {
  const std::string n = MaiusculasAscii(Trim(nome));
  for (auto& t : FTags)
    if (t->FNome == n) return t.get();
  return nullptr;
}

std::string TDbfCdx::Impedimento() const {
  if (!FImpedimento.empty()) return FImpedimento;
  for (const auto& t : FTags)
    if (!t->FImpedimento.empty()) return t->FImpedimento;
  return {};
}

TDbfCdxTag& TDbfCdx::CriarTag(TDbfTabela& tabela, const TDbfDefinicaoTag& definicao) {
  const std::string nome = NomeValidado(definicao.Nome, FArq.Arquivo());
  auto chave = CompilarChaveIndice(tabela, definicao.Chave, definicao.Para);
  const std::size_t kl = chave->Tamanho();
  if (kl == 0 || kl > cdx::kMaiorChave)
    throw EZeltDbfException("Key expression not valid", FArq.Arquivo(),
                            definicao.Chave + ": chave de " + std::to_string(kl) + " bytes (até 240)");
  TOperacao op(FArq, true);
  ExcluirTag(nome);
  const std::uint32_t cab = FArq.PaginasNoFim(2);
  const std::uint8_t opcoes = static_cast<std::uint8_t>(kOpcoesTag | (definicao.Unico ? kOpcaoUnico : 0) |
                                                        (definicao.Para.empty() ? 0 : kOpcaoPara));
  FArq.Gravar(cab, Cabecalho(kNenhuma, kl, opcoes, definicao.Descendente, definicao.Chave, definicao.Para));
  std::unique_ptr<TDbfCdxTag> tag(new TDbfCdxTag(*this, cab, kNenhuma, kl, chave->Tipo() == 'C' ? ' ' : '\0'));
  tag->FNome = nome;
  tag->FExpressao = definicao.Chave;
  tag->FPara = definicao.Para;
  tag->FUnico = definicao.Unico;
  tag->FDescendente = definicao.Descendente;
  tag->FChave = std::move(chave);
  tag->Reconstruir(tabela);
  FDiretorio->Inserir(PadDireita(nome, kTamanhoNomeTag), cab);
  FTags.push_back(std::move(tag));
  op.Concluir();
  return *FTags.back();
}

bool TDbfCdx::ExcluirTag(std::string_view nome) {
  const std::string n = MaiusculasAscii(Trim(nome));
  const auto it = std::find_if(FTags.begin(), FTags.end(), [&](const auto& t) { return t->FNome == n; });
  if (it == FTags.end()) return false;
  TOperacao op(FArq, true);
  cdx::TArvore& arvore = (*it)->FArvore;
  if (!FDiretorio->Remover(PadDireita(n, kTamanhoNomeTag), arvore.Cabecalho()))
    throw EZeltDbfException("Índice CDX danificado", FArq.Arquivo(), "tag " + n + " fora do diretório");
  for (const auto& nivel : arvore.Niveis())
    for (std::uint32_t p : nivel) FArq.Liberar(p);
  FArq.Liberar(arvore.Cabecalho());
  FArq.Liberar(arvore.Cabecalho() + static_cast<std::uint32_t>(cdx::kPagina));
  FTags.erase(it);
  op.Concluir();
  return true;
}

std::string ExpressaoDaPrimeiraTag(const std::filesystem::path& nome) {
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".cdx");
  const int fd = AbrirArquivoDaPasta(arquivo, O_RDONLY, "Não foi possível abrir o índice",
                                     "Índice não encontrado");
  // Read under the index lock, as a shared reader: another program may be changing the file.
  cdx::TArquivo arq(arquivo, fd, true, true);
  TOperacao op(arq, false);
  const auto diretorio = Diretorio(arq);
  std::uint32_t primeiro = kNenhuma;
  for (TPosicao p = diretorio->Primeira(); p.Valida(); p = diretorio->Seguinte(p))
    primeiro = std::min(primeiro, diretorio->RegistroEm(p));
  std::string expressao;
  if (primeiro != kNenhuma) {
    char h[kCabecalho];
    arq.Ler(primeiro, h, kCabecalho);
    expressao = Trim(TextoAteNul(h + 512, 512));
  }
  op.Concluir();
  return expressao;
}

// --- a tag -------------------------------------------------------------------------------

cdx::TArquivo& TDbfCdxTag::Arquivo(TDbfCdx& bag) { return bag.FArq; }

void TDbfCdxTag::Exigir() const {
  if (!FImpedimento.empty())
    throw EZeltDbfException("Índice não pode ser mantido; tabela somente para leitura", FBag.Arquivo(), FImpedimento);
}

std::string TDbfCdxTag::ChaveDe(std::string_view bytes) {
  Exigir();
  return FChave->Chave(bytes);
}

bool TDbfCdxTag::Pertence(std::string_view bytes) {
  Exigir();
  return FChave->Pertence(bytes);
}

void TDbfCdxTag::Lembrar(cdx::TPosicao p) {
  FCursor = p;
  FCursorRegistro = p.Valida() ? FArvore.RegistroEm(p) : 0;
  FCursorGeracao = FBag.FArq.Geracao();
}

std::uint32_t TDbfCdxTag::Extremo(bool inicio) {
  TOperacao op(FBag.FArq, false);
  Lembrar(inicio != FDescendente ? FArvore.Primeira() : FArvore.Ultima());
  op.Concluir();
  return FCursorRegistro;
}

std::uint32_t TDbfCdxTag::Primeiro() { return Extremo(true); }
std::uint32_t TDbfCdxTag::Ultimo() { return Extremo(false); }

std::uint32_t TDbfCdxTag::Seguinte(std::uint32_t registro, std::string_view bytes) {
  return Passo(registro, bytes, true);
}

std::uint32_t TDbfCdxTag::Anterior(std::uint32_t registro, std::string_view bytes) {
  return Passo(registro, bytes, false);
}

std::uint32_t TDbfCdxTag::Passo(std::uint32_t registro, std::string_view bytes, bool adiante) {
  TOperacao op(FBag.FArq, false);
  const bool fisicoAdiante = adiante != FDescendente;
  TPosicao p;
  if (FCursor.Valida() && FCursorGeracao == FBag.FArq.Geracao() && FCursorRegistro == registro) {
    p = fisicoAdiante ? FArvore.Seguinte(FCursor) : FArvore.Anterior(FCursor);
  } else if (FChave) {
    // From where the record's key stands (or would stand, when the tag does not hold it).
    const std::string chave = FChave->Chave(bytes);
    p = FArvore.NaoAntesDe(chave, registro);
    const bool esta = p.Valida() && FArvore.RegistroEm(p) == registro && FArvore.ChaveEm(p) == chave;
    if (fisicoAdiante) {
      if (esta) p = FArvore.Seguinte(p);
    } else {
      p = p.Valida() ? FArvore.Anterior(p) : FArvore.Ultima();
    }
  } else {
    // No key of our own for this tag: find the record by walking the tag.
    TPosicao q = FArvore.Primeira();
    while (q.Valida() && FArvore.RegistroEm(q) != registro) q = FArvore.Seguinte(q);
    p = !q.Valida() ? TPosicao{} : fisicoAdiante ? FArvore.Seguinte(q) : FArvore.Anterior(q);
  }
  Lembrar(p);
  op.Concluir();
  return FCursorRegistro;
}

std::string TDbfCdxTag::ChaveProcurada(std::string_view chave, bool parcial) const {
  std::string procurada(chave.substr(0, TamanhoChave()));
  if (!parcial && procurada.size() < TamanhoChave()) procurada.resize(TamanhoChave(), FArvore.Preenchimento());
  return procurada;
}

bool TDbfCdxTag::Confere(std::string_view bytes, std::string_view procurada) {
  if (!FImpedimento.empty()) return true;
  return FChave->Pertence(bytes) && FChave->Chave(bytes).compare(0, procurada.size(), procurada) == 0;
}

// Kept while the table file, the count and the counter are all as they were: any write to the
// table moves the file's size or time. When the count grew, the records appended are read and
// their keys joined to the picture (in a small sorted part of their own, merged into the rest
// once it grows), whoever appended them: a seek after appends costs those records, once, never
// the table. Taken whole only for a change that appends cannot explain: the table moved and its
// count did not grow, or the counter of the bag at the bag's name moved more than the count grew
// (every change of a record through a program that keeps the bag moves it at least once, an
// append exactly once), or that name now leads to another file (its counter says nothing of
// this one's). A program that keeps no bag moves no counter: its change of a record in place
// beside its append is found by the table's seek, which checks what it lands on and, where the
// program asked, reads the table once when such a picture misses (TDbfTabela::Buscar), and by
// the next change of the table that is no append.
void TDbfCdxTag::Retratar(TDbfTabela& tabela) {
  Exigir();
  // Before the records are read: a write meanwhile moves the file past what is kept.
  const TEstadoDeArquivo estado = tabela.EstadoDaTabela();
  const TDbfContadorNoNome contador = FBag.ContadorNoNome();
  const std::uint32_t quantidade = tabela.QuantidadeRegistros();
  if (FRetratoValido && estado == FRetratoEstado && contador == FRetratoContador && quantidade == FRetratoQuantidade)
    return;
  const bool soAcrescimos = FRetratoValido && quantidade > FRetratoQuantidade &&
                            contador.MesmoArquivo(FRetratoContador) &&
                            contador.Valor - FRetratoContador.Valor <= quantidade - FRetratoQuantidade;
  if (soAcrescimos) {
    AcrescentarAoRetrato(tabela, quantidade);
    FRetratoIncerto = FRetratoIncerto || contador.Valor - FRetratoContador.Valor < quantidade - FRetratoQuantidade;
  } else {
    FRetratoIncerto = false;
    FRetrato.clear();
    FRetratoNovos.clear();
    FRetrato.reserve(quantidade);
    tabela.ParaCadaRegistro([&](std::uint32_t registro, std::string_view bytes) {
      if (FChave->Pertence(bytes)) FRetrato.emplace_back(FChave->Chave(bytes), registro);
    });
    std::sort(FRetrato.begin(), FRetrato.end());
    if (FUnico)
      FRetrato.erase(std::unique(FRetrato.begin(), FRetrato.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     FRetrato.end());
  }
  FRetratoValido = true;
  FRetratoEstado = estado;
  FRetratoContador = contador;
  FRetratoQuantidade = quantidade;
}

void TDbfCdxTag::AcrescentarAoRetrato(TDbfTabela& tabela, std::uint32_t quantidade) {
  std::vector<TEntradaRetrato> novos;
  tabela.ParaCadaRegistro(
      [&](std::uint32_t registro, std::string_view bytes) {
        if (FChave->Pertence(bytes)) novos.emplace_back(FChave->Chave(bytes), registro);
      },
      FRetratoQuantidade + 1, quantidade);
  std::sort(novos.begin(), novos.end());
  if (FUnico) {
    // The first record of a key stays: an appended record's key already there is left out.
    const auto tem = [](const std::vector<TEntradaRetrato>& v, const std::string& chave) {
      const auto it = std::lower_bound(v.begin(), v.end(), chave,
                                       [](const TEntradaRetrato& e, const std::string& k) { return e.first < k; });
      return it != v.end() && it->first == chave;
    };
    novos.erase(std::unique(novos.begin(), novos.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                novos.end());
    std::erase_if(novos, [&](const TEntradaRetrato& e) { return tem(FRetrato, e.first) || tem(FRetratoNovos, e.first); });
  }
  const auto meio = static_cast<std::ptrdiff_t>(FRetratoNovos.size());
  FRetratoNovos.insert(FRetratoNovos.end(), std::make_move_iterator(novos.begin()), std::make_move_iterator(novos.end()));
  std::inplace_merge(FRetratoNovos.begin(), FRetratoNovos.begin() + meio, FRetratoNovos.end());
  if (FRetratoNovos.size() > std::max<std::size_t>(4096, FRetrato.size() / 16)) {
    std::vector<TEntradaRetrato> todos;
    todos.reserve(FRetrato.size() + FRetratoNovos.size());
    std::merge(std::make_move_iterator(FRetrato.begin()), std::make_move_iterator(FRetrato.end()),
               std::make_move_iterator(FRetratoNovos.begin()), std::make_move_iterator(FRetratoNovos.end()),
               std::back_inserter(todos));
    FRetrato = std::move(todos);
    FRetratoNovos.clear();
  }
}

std::uint32_t TDbfCdxTag::BuscarNaTabela(TDbfTabela& tabela, std::string_view chave, bool parcial,
                                         const std::function<bool(std::uint32_t)>& aceitar) {
  Retratar(tabela);
  const std::string procurada = ChaveProcurada(chave, parcial);
  using TIt = std::vector<TEntradaRetrato>::const_iterator;
  // The entries of one part whose keys begin with the key sought.
  const auto faixa = [&](const std::vector<TEntradaRetrato>& v) {
    const TIt primeiro = std::lower_bound(v.begin(), v.end(), procurada, [](const TEntradaRetrato& e, const std::string& k) {
      return e.first.compare(0, k.size(), k) < 0;
    });
    TIt fim = primeiro;
    while (fim != v.end() && fim->first.compare(0, procurada.size(), procurada) == 0) ++fim;
    return std::pair{primeiro, fim};
  };
  auto [p1, f1] = faixa(FRetrato);
  auto [p2, f2] = faixa(FRetratoNovos);
  // Both parts in one order: ascending from the front, descending from the back.
  if (!FDescendente) {
    while (p1 != f1 || p2 != f2) {
      TIt& it = p2 == f2 || (p1 != f1 && *p1 < *p2) ? p1 : p2;
      const std::uint32_t r = (it++)->second;
      if (aceitar(r)) return r;
    }
  } else {
    while (f1 != p1 || f2 != p2) {
      TIt& it = f2 == p2 || (f1 != p1 && *std::prev(f2) < *std::prev(f1)) ? f1 : f2;
      const std::uint32_t r = (--it)->second;
      if (aceitar(r)) return r;
    }
  }
  return 0;
}

std::uint32_t TDbfCdxTag::ExtremoNaTabela(TDbfTabela& tabela, bool inicio) {
  Retratar(tabela);
  const TEntradaRetrato* melhor = nullptr;
  const bool frente = inicio != FDescendente;
  for (const auto* v : {&FRetrato, &FRetratoNovos}) {
    if (v->empty()) continue;
    const TEntradaRetrato& e = frente ? v->front() : v->back();
    if (melhor == nullptr || (frente ? e < *melhor : *melhor < e)) melhor = &e;
  }
  return melhor == nullptr ? 0 : melhor->second;
}

std::uint32_t TDbfCdxTag::PassoNaTabela(TDbfTabela& tabela, std::uint32_t registro, std::string_view bytes,
                                        bool adiante) {
  Retratar(tabela);
  const bool fisicoAdiante = adiante != FDescendente;
  // From where the record's key stands, or would stand.
  const TEntradaRetrato aqui{FChave->Pertence(bytes) ? FChave->Chave(bytes) : std::string(), registro};
  const TEntradaRetrato* melhor = nullptr;
  for (const auto* v : {&FRetrato, &FRetratoNovos}) {
    auto it = std::lower_bound(v->begin(), v->end(), aqui);
    const TEntradaRetrato* e = nullptr;
    if (fisicoAdiante) {
      if (it != v->end() && *it == aqui) ++it;
      if (it != v->end()) e = &*it;
    } else if (it != v->begin()) {
      e = &*std::prev(it);
    }
    if (e != nullptr && (melhor == nullptr || (fisicoAdiante ? *e < *melhor : *melhor < *e))) melhor = e;
  }
  return melhor == nullptr ? 0 : melhor->second;
}

std::uint32_t TDbfCdxTag::Buscar(std::string_view chave, bool parcial,
                                 const std::function<bool(std::uint32_t)>& aceitar) {
  const std::string procurada = ChaveProcurada(chave, parcial);
  TOperacao op(FBag.FArq, false);
  const auto casa = [&](TPosicao p) {
    return p.Valida() && std::memcmp(FArvore.ChaveEm(p).data(), procurada.data(), procurada.size()) == 0;
  };
  TPosicao p;
  if (!FDescendente) {
    p = FArvore.NaoAntesDe(procurada, 0);
  } else {
    p = FArvore.DepoisDoPrefixo(procurada);
    p = p.Valida() ? FArvore.Anterior(p) : FArvore.Ultima();
  }
  std::uint32_t achado = 0;
  for (; casa(p); p = FDescendente ? FArvore.Anterior(p) : FArvore.Seguinte(p)) {
    Lembrar(p);
    if (aceitar(FCursorRegistro)) {
      achado = FCursorRegistro;
      break;
    }
  }
  op.Concluir();
  return achado;
}

std::vector<std::pair<std::string, std::uint32_t>> TDbfCdxTag::Entradas() {
  TOperacao op(FBag.FArq, false);
  std::vector<std::pair<std::string, std::uint32_t>> r;
  for (TPosicao p = FDescendente ? FArvore.Ultima() : FArvore.Primeira(); p.Valida();
       p = FDescendente ? FArvore.Anterior(p) : FArvore.Seguinte(p))
    r.emplace_back(std::string(FArvore.ChaveEm(p)), FArvore.RegistroEm(p));
  op.Concluir();
  return r;
}

bool TDbfCdxTag::TemChave(std::string_view chave) {
  const TPosicao p = FArvore.NaoAntesDe(chave, 0);
  return p.Valida() && FArvore.ChaveEm(p) == chave;
}

void TDbfCdxTag::Inserir(std::string_view chave, std::uint32_t registro) {
  if (FUnico && TemChave(chave)) return;
  FArvore.Inserir(chave, registro);
}

void TDbfCdxTag::Remover(std::string_view chave, std::uint32_t registro) {
  // A unique tag holds only the first record of each key: another record's absence is normal.
  if (!FArvore.Remover(chave, registro) && !FUnico)
    throw EZeltDbfException("Índice CDX danificado", FBag.Arquivo(),
                            "tag " + FNome + " sem o registro " + std::to_string(registro));
}

void TDbfCdxTag::Acrescentado(std::uint32_t registro, std::string_view bytes) {
  Exigir();
  if (!FChave->Pertence(bytes)) return;
  const std::string chave = FChave->Chave(bytes);
  TOperacao op(FBag.FArq, true);
  Inserir(chave, registro);
  op.Concluir();
}

void TDbfCdxTag::Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) {
  Exigir();
  const bool estava = FChave->Pertence(antes);
  const bool fica = FChave->Pertence(depois);
  const std::string chaveAntes = estava ? FChave->Chave(antes) : std::string();
  const std::string chaveDepois = fica ? FChave->Chave(depois) : std::string();
  if (estava == fica && chaveAntes == chaveDepois) return;
  TOperacao op(FBag.FArq, true);
  if (estava) Remover(chaveAntes, registro);
  if (fica) Inserir(chaveDepois, registro);
  op.Concluir();
}

void TDbfCdxTag::Reconstruir(TDbfTabela& tabela) {
  Exigir();
  const std::size_t kl = TamanhoChave();
  // Keys with their first 16 bytes as two numbers: names share their first letters, so most
  // comparisons of the sort end in the second one, without calling memcmp.
  struct TItem {
    std::uint64_t Prefixo;
    std::uint64_t Prefixo2;
    std::uint32_t Registro;
    std::uint32_t Posicao;
  };
  const auto numero = [kl](std::string_view c, std::size_t de) {
    std::uint64_t n = 0;
    for (std::size_t i = de; i < de + 8; ++i) n = (n << 8) | (i < kl ? static_cast<unsigned char>(c[i]) : 0u);
    return n;
  };
  // Room for every key at once: growing by doubling copies them over and over into new pages.
  const std::size_t quantidade = tabela.QuantidadeRegistros();
  std::string chaves;
  chaves.reserve(quantidade * kl);
  std::vector<TItem> itens;
  itens.reserve(quantidade);
  tabela.ParaCadaRegistro([&](std::uint32_t registro, std::string_view bytes) {
    if (!FChave->Pertence(bytes)) return;
    const std::string c = FChave->Chave(bytes);
    itens.push_back({numero(c, 0), numero(c, 8), registro, static_cast<std::uint32_t>(itens.size())});
    chaves += c;
  });
  const char* base = chaves.data();
  std::sort(itens.begin(), itens.end(), [&](const TItem& a, const TItem& b) {
    if (a.Prefixo != b.Prefixo) return a.Prefixo < b.Prefixo;
    if (a.Prefixo2 != b.Prefixo2) return a.Prefixo2 < b.Prefixo2;
    if (kl > 16) {
      const int c =
          std::memcmp(base + std::size_t{a.Posicao} * kl + 16, base + std::size_t{b.Posicao} * kl + 16, kl - 16);
      if (c != 0) return c < 0;
    }
    return a.Registro < b.Registro;
  });
  std::string ordenadas;
  ordenadas.reserve(chaves.size());
  std::vector<std::uint32_t> registros;
  registros.reserve(itens.size());
  for (const TItem& i : itens) {
    const std::string_view c(base + std::size_t{i.Posicao} * kl, kl);
    if (FUnico && !registros.empty() && std::string_view(ordenadas).substr(ordenadas.size() - kl) == c) continue;
    ordenadas += c;
    registros.push_back(i.Registro);
  }
  TOperacao op(FBag.FArq, true);
  FArvore.Construir(ordenadas, registros);
  op.Concluir();
}

}  // namespace zelt
