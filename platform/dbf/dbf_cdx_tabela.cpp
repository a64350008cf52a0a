// platform/dbf/dbf_cdx_tabela.cpp
// The table's side of its compound indexes: bags opened and created, their tags as orders,
// SEEK, and the refusal to change a table while one of its tags cannot be maintained.
#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

constexpr std::size_t kMaximoBags = 7;

// A tag as one of the table's orders; the bag owns the tag.
// A bag that may lag its table (Desconfiada) is not read: its order comes from the table.
class TOrdemCdx final : public TDbfIndice {
 public:
  TOrdemCdx(TDbfCdxTag& tag, TDbfTabela& tabela) : FTag(tag), FTabela(tabela) {}
  void Acrescentado(std::uint32_t registro, std::string_view bytes) override { FTag.Acrescentado(registro, bytes); }
  void Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) override {
    FTag.Alterado(registro, antes, depois);
  }
  void Reconstruir(TDbfTabela& tabela) override { FTag.Reconstruir(tabela); }
  std::uint32_t Primeiro() override { return NaTabela() ? FTag.ExtremoNaTabela(FTabela, true) : FTag.Primeiro(); }
  std::uint32_t Ultimo() override { return NaTabela() ? FTag.ExtremoNaTabela(FTabela, false) : FTag.Ultimo(); }
  std::uint32_t Seguinte(std::uint32_t registro, std::string_view bytes) override {
    return NaTabela() ? FTag.PassoNaTabela(FTabela, registro, bytes, true) : FTag.Seguinte(registro, bytes);
  }
  std::uint32_t Anterior(std::uint32_t registro, std::string_view bytes) override {
    return NaTabela() ? FTag.PassoNaTabela(FTabela, registro, bytes, false) : FTag.Anterior(registro, bytes);
  }

 private:
  bool NaTabela() const { return FTag.Bag().Desconfiada(); }
  TDbfCdxTag& FTag;
  TDbfTabela& FTabela;
};

bool MesmoArquivo(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// The open bag of that file, or nullptr when there is none and room for one more.
TDbfCdx* BagAberta(const std::vector<std::unique_ptr<TDbfCdx>>& bags, const std::filesystem::path& arquivo,
                   const std::filesystem::path& tabela) {
  for (const auto& b : bags)
    if (MesmoArquivo(b->Arquivo(), arquivo)) return b.get();
  if (bags.size() >= kMaximoBags)
    throw EZeltDbfException("Limite de 7 índices compostos por tabela", tabela, arquivo.filename().string());
  return nullptr;
}

}  // namespace

void TDbfTabela::ExigirIndicesMantidos() const {
  if (!FImpedimento.empty())
    throw EZeltDbfException("Tabela somente para leitura: índice que não pode ser mantido", FArquivo, FImpedimento);
}

void TDbfTabela::AtualizarImpedimento() {
  FImpedimento.clear();
  for (const auto& b : FBags)
    if (std::string i = b->Impedimento(); !i.empty()) {
      FImpedimento = b->Arquivo().filename().string() + ", " + i;
      return;
    }
}

void TDbfTabela::ParaCadaRegistro(const std::function<void(std::uint32_t, std::string_view)>& f,
                                  std::uint32_t desde, std::uint32_t ate) {
  GravarPendente();
  const std::uint32_t quantidade = std::min(QuantidadeRegistros(), ate);
  const std::uint32_t porVez = std::max<std::uint32_t>(1, 256 * 1024 / FTamanhoRegistro);
  std::string bloco;
  for (std::uint32_t r = std::max<std::uint32_t>(desde, 1); r <= quantidade; r += porVez) {
    const std::uint32_t n = std::min(porVez, quantidade - r + 1);
    bloco.resize(std::size_t{n} * FTamanhoRegistro);
    LerRegistros(r, n, bloco.data());
    for (std::uint32_t k = 0; k < n; ++k)
      f(r + k, std::string_view(bloco).substr(std::size_t{k} * FTamanhoRegistro, FTamanhoRegistro));
  }
}

TDbfCdx& TDbfTabela::AnexarBag(std::unique_ptr<TDbfCdx> bag) {
  FBags.push_back(std::move(bag));
  TDbfCdx& b = *FBags.back();
  for (std::size_t i = 0; i < b.QuantidadeTags(); ++i) {
    FIndices.push_back(std::make_unique<TOrdemCdx>(b.Tag(i), *this));
    FTagDaOrdem.push_back(&b.Tag(i));
  }
  if (b.Interrompida()) TratarMarcaMorta(b);
  AtualizarImpedimento();
  return b;
}

// A run that died (killed, or the machine lost power) in a change left the bag's mark: the bag
// may lag its table. Built again now when nobody else has the table open; else it is not read
// (seeks and walks in its order read the table) and the table takes no change until it is.
void TDbfTabela::TratarMarcaMorta(TDbfCdx& b) {
  if (!FSomenteLeitura && SozinhaNaTabela([&] { b.Reconstruir(*this); })) {
    AnotarAviso(TDbfAviso::TTipo::IndiceReconstruido, b.Arquivo());
  } else {
    b.Desconfiar("índice deixado incompleto por um programa interrompido; reconstrua-o com a tabela fechada "
                 "nas outras estações");
    AnotarAviso(TDbfAviso::TTipo::IndiceNaoUsado, b.Arquivo());
  }
  AtualizarImpedimento();
}

// A seek that landed on a record without the key sought: the bag does not match its table
// (a program that changed the table without it, a file damaged). Not read any more.
void TDbfTabela::DesconfiarDaBag(TDbfCdx& b, std::string_view chave) {
  if (b.Desconfiada()) return;
  b.Desconfiar("índice não confere com os registros (busca de \"" + ParaUtf8(TrimView(chave)) +
               "\"); reconstrua-o com a tabela fechada nas outras estações");
  AnotarAviso(TDbfAviso::TTipo::IndiceDivergente, b.Arquivo());
  AtualizarImpedimento();
}

void TDbfTabela::IniciarLote() {
  if (FSomenteLeitura) return;
  if (FLotes++ > 0) return;
  // Exclusive use: the indexes' marks already last until the commit; only the memo syncs are
  // batched, as in shared use.
  if (!Compartilhado()) return;
  try {
    GravarPendente();
    for (auto& b : FBags) {
      if (!b->Desconfiada() && b->Interrompida()) TratarMarcaMorta(*b);
      b->IniciarLote();
    }
  } catch (...) {
    FLotes = 0;
    for (auto& b : FBags) b->ConcluirLote(*this);
    AtualizarImpedimento();
    throw;
  }
}

void TDbfTabela::ConcluirLote() {
  if (FLotes == 0 || --FLotes > 0) return;
  if (!Compartilhado()) {
    // Every record of the command on the disk, its memos before it.
    GravarPendente();
    SincronizarDados();
    SelarMemo();
    return;
  }
  std::exception_ptr falha;
  try {
    GravarPendente();
    // The records and memos on the disk before the marks come off the indexes.
    SincronizarDados();
    SelarMemo();
  } catch (...) {
    falha = std::current_exception();
    // Not on the disk: the marks stay for the next open.
    for (auto& b : FBags) b->Recusar("as alterações não chegaram ao disco; reconstrua-o com a tabela em uso exclusivo");
  }
  for (auto& b : FBags) {
    try {
      b->ConcluirLote(*this);
      // Another program that wrote behind the mark died halfway: the mark stayed, and this
      // program, which may go on seeking, knows it now (built again, or not read).
      if (!falha && !b->Desconfiada() && b->Interrompida()) TratarMarcaMorta(*b);
    } catch (...) {
      if (!falha) falha = std::current_exception();
    }
  }
  AtualizarImpedimento();
  if (falha) std::rethrow_exception(falha);
}

TDbfLote::~TDbfLote() {
  if (FConcluido) return;
  try {
    FTabela.ConcluirLote();
  } catch (...) {
    // Failing already: the marks that stayed tell the next open.
  }
}

void TDbfLote::Concluir() {
  FConcluido = true;
  FTabela.ConcluirLote();
}

bool TDbfTabela::SozinhaNaTabela(const std::function<void()>& f) {
  if (!Compartilhado()) {
    f();
    return true;
  }
  // The shared open's read lock becomes the exclusive open's write lock only while no other
  // open holds the table, and goes back to a read lock afterwards. The mending byte is taken
  // first and let go last: an open that finds the table held exclusively meanwhile waits for
  // the mend instead of failing.
  if (!TravarFaixa(FFd, TTipoTrava::Escrita, kTravaReparo, 1, false, FArquivo)) return false;
  const auto largarReparo = [&] { TravarFaixa(FFd, TTipoTrava::Liberar, kTravaReparo, 1, false, FArquivo); };
  if (!TravarFaixa(FFd, TTipoTrava::Escrita, kTravaAbertura, 1, false, FArquivo)) {
    largarReparo();
    return false;
  }
  const auto devolver = [&] {
    TravarFaixa(FFd, TTipoTrava::Leitura, kTravaAbertura, 1, false, FArquivo);
    largarReparo();
  };
  try {
    f();
  } catch (...) {
    devolver();
    throw;
  }
  devolver();
  return true;
}

void TDbfTabela::AbrirIndiceEstrutural() {
  // Byte 28 also marks dBASE IV tables with a production MDX, which we never read: without a
  // .cdx of the table's name there is nothing of ours to open.
  const std::filesystem::path cdx = ArquivoIrmao(FArquivo, ".cdx");
  // Something else under that name (a FIFO, a folder) is refused by the open, saying what it
  // is: the table's index cannot be kept there.
  std::error_code ec;
  if (!std::filesystem::exists(cdx, ec)) return;
  AnexarBag(TDbfCdx::Abrir(*this, cdx));
}

TDbfCdx& TDbfTabela::AbrirIndice(const std::filesystem::path& nome) {
  GravarPendente();
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".cdx");
  TDbfCdx* bag = BagAberta(FBags, arquivo, FArquivo);
  if (bag == nullptr) bag = &AnexarBag(TDbfCdx::Abrir(*this, arquivo));
  if (FOrdem == 0 && bag->QuantidadeTags() > 0) {
    const auto it = std::find(FTagDaOrdem.begin(), FTagDaOrdem.end(), &bag->Tag(0));
    FOrdem = static_cast<std::size_t>(it - FTagDaOrdem.begin()) + 1;
  }
  IrPrimeiro();
  return *bag;
}

TDbfCdxTag& TDbfTabela::CriarTag(const TDbfDefinicaoTag& definicao, const std::filesystem::path& bag) {
  if (FSomenteLeitura) throw EZeltDbfException("Tabela aberta somente para leitura", FArquivo);
  ExigirIndicesMantidos();
  GravarPendente();
  const bool estrutural = bag.empty();
  const std::filesystem::path arquivo = estrutural ? ArquivoIrmao(FArquivo, ".cdx") : LocalizarArquivo(bag, ".cdx");
  TDbfCdx* b = BagAberta(FBags, arquivo, FArquivo);
  if (b == nullptr) {
    std::error_code ec;
    b = &AnexarBag(std::filesystem::exists(arquivo, ec) ? TDbfCdx::Abrir(*this, arquivo)
                                                          : TDbfCdx::Criar(*this, arquivo));
    ExigirIndicesMantidos();
  }
  // A tag of that name goes first, with its order.
  if (TDbfCdxTag* antiga = b->TagPorNome(definicao.Nome)) ExcluirTag(antiga->Nome());
  TDbfCdxTag& tag = b->CriarTag(*this, definicao);
  // Its order follows the bag's other tags.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < FTagDaOrdem.size(); ++i)
    if (FTagDaOrdem[i] != nullptr && &FTagDaOrdem[i]->Bag() == b) pos = i + 1;
  if (pos == 0) pos = FTagDaOrdem.size();
  FIndices.insert(FIndices.begin() + static_cast<std::ptrdiff_t>(pos), std::make_unique<TOrdemCdx>(tag, *this));
  FTagDaOrdem.insert(FTagDaOrdem.begin() + static_cast<std::ptrdiff_t>(pos), &tag);
  FOrdem = pos + 1;
  if (estrutural && !IndiceEstrutural()) {
    FIndicadores |= 1;
    GravarArquivo(28, std::string_view(reinterpret_cast<const char*>(&FIndicadores), 1));
  }
  IrPrimeiro();
  return tag;
}

bool TDbfTabela::ExcluirTag(std::string_view nome) {
  for (auto& b : FBags) {
    TDbfCdxTag* tag = b->TagPorNome(nome);
    if (tag == nullptr) continue;
    GravarPendente();
    const auto it = std::find(FTagDaOrdem.begin(), FTagDaOrdem.end(), tag);
    const std::size_t ordem = static_cast<std::size_t>(it - FTagDaOrdem.begin()) + 1;
    FIndices.erase(FIndices.begin() + static_cast<std::ptrdiff_t>(ordem - 1));
    FTagDaOrdem.erase(it);
    if (FOrdem == ordem) FOrdem = 0;
    else if (FOrdem > ordem) --FOrdem;
    b->ExcluirTag(nome);
    AtualizarImpedimento();
    return true;
  }
  return false;
}

void TDbfTabela::FecharIndices() {
  GravarPendente();
  for (auto& i : FIndices) i->Gravar();
  for (std::size_t i = FTagDaOrdem.size(); i-- > 0;) {
    if (FTagDaOrdem[i] == nullptr) continue;
    if (FOrdem == i + 1) FOrdem = 0;
    else if (FOrdem > i + 1) --FOrdem;
    FIndices.erase(FIndices.begin() + static_cast<std::ptrdiff_t>(i));
    FTagDaOrdem.erase(FTagDaOrdem.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (auto& b : FBags) b->Fechar();
  FBags.clear();
  FImpedimento.clear();
  // The other indexes (NTX) close too: SET INDEX TO leaves the table in natural order.
  FIndices.clear();
  FTagDaOrdem.clear();
  FOrdem = 0;
}

void TDbfTabela::DefinirOrdemPorNome(std::string_view tag) {
  if (Trim(tag).empty()) {
    FOrdem = 0;
    return;
  }
  const std::string nome = MaiusculasAscii(Trim(tag));
  for (std::size_t i = 0; i < FTagDaOrdem.size(); ++i)
    if (FTagDaOrdem[i] != nullptr && FTagDaOrdem[i]->Nome() == nome) {
      FOrdem = i + 1;
      return;
    }
  throw EZeltDbfException("Tag " + nome + " não está aberta", FArquivo);
}

std::string TDbfTabela::NomeDaOrdem(std::size_t ordem) const {
  if (ordem == 0 || ordem > FTagDaOrdem.size() || FTagDaOrdem[ordem - 1] == nullptr) return {};
  return FTagDaOrdem[ordem - 1]->Nome();
}

bool TDbfTabela::Buscar(std::string_view chave, bool parcial) {
  GravarPendente();
  if (FOrdem == 0 || FTagDaOrdem[FOrdem - 1] == nullptr)
    throw EZeltDbfException("Busca sem ordem de índice", FArquivo);
  if (Compartilhado()) {
    QuantidadeRegistros();
    DescartarJanela();
  }
  TDbfCdxTag& tag = *FTagDaOrdem[FOrdem - 1];
  TDbfCdx& bag = tag.Bag();
  // A bag a program left marked when it died since this open is not read either, nor one
  // another program renamed a new bag over (the new one is read by the next open).
  if (Compartilhado() && !bag.Desconfiada()) {
    if (bag.Substituida()) {
      try {
        bag.RecusarSeSubstituida();
      } catch (const EZeltDbfException&) {
        // the seek reads the table; a change says why it is refused
      }
      AtualizarImpedimento();
    } else if (bag.Interrompida()) {
      TratarMarcaMorta(bag);
    }
  }
  std::uint32_t r = 0;
  if (!bag.Desconfiada()) {
    // The record a key leads to must carry that key: else the bag does not match its table.
    const std::string procurada = tag.ChaveProcurada(chave, parcial);
    bool divergiu = false;
    r = tag.Buscar(chave, parcial, [&](std::uint32_t registro) {
      const bool visivel = LerDaOrdem(registro);
      if (registro > FQuantidade) return false;  // a dead append's key: no record yet
      divergiu = !tag.Confere(FBuffer, procurada);
      return divergiu || visivel;
    });
    if (divergiu) DesconfiarDaBag(bag, chave);
    // A miss that the table contradicts: the bag lacks the key.
    if (r == 0 && !divergiu && FConferirAusencias && tag.Impedimento().empty() &&
        tag.BuscarNaTabela(*this, chave, parcial, [&](std::uint32_t registro) { return LerDaOrdem(registro); }) != 0)
      DesconfiarDaBag(bag, chave);
  }
  if (bag.Desconfiada()) {
    if (!tag.Impedimento().empty())
      throw EZeltDbfException("Índice não pode ser usado", bag.Arquivo(), bag.Desconfianca());
    // The record the picture leads to must carry the key, as with the bag: a picture that may
    // lag a change made in place beside an append (RetratoIncerto) is taken whole again when it
    // does not, and when it misses for a program whose misses are few and costly: once, until
    // the table changes again. Other programs' misses read only what was appended.
    const std::string procurada = tag.ChaveProcurada(chave, parcial);
    bool divergiu = false;
    const auto aceitar = [&](std::uint32_t registro) {
      const bool visivel = LerDaOrdem(registro);
      if (registro > FQuantidade) return false;
      divergiu = !tag.Confere(FBuffer, procurada);
      return divergiu || visivel;
    };
    r = tag.BuscarNaTabela(*this, chave, parcial, aceitar);
    for (int vez = 0; vez < 3 && (divergiu || (r == 0 && FConferirAusencias && tag.RetratoIncerto())); ++vez) {
      tag.EsquecerRetrato();
      divergiu = false;
      r = tag.BuscarNaTabela(*this, chave, parcial, aceitar);
    }
    if (divergiu) r = 0;  // the table changing under every look: not found rather than wrong
  }
  FAchou = r != 0;
  if (FAchou) FBof = false;
  else PosicionarFantasma();
  return FAchou;
}

}  // namespace zelt
