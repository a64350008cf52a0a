// platform/dbf/dbf_ntx.cpp
// NTX files: bulk build (sort, then pages bottom-up), reading a tree into its key order, the
// key text of values, seeks and steps over the order held in memory.
#include "platform/dbf/dbf_ntx.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

namespace {

constexpr std::size_t kPagina = 1024;
constexpr std::size_t kMaxExpressao = 255;
constexpr TTextosArquivo kTextosNtx{"Falha ao ler o índice", "Falha ao gravar o índice", "Índice NTX danificado"};

std::uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}
std::uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t{u[0]} | (std::uint32_t{u[1]} << 8) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[3]} << 24);
}
void Poe16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
}
void Poe32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

// Items per page: what fits with its 2-byte slot offset, one slot kept for the right-most
// child, and an even count so that a page splits in halves.
std::uint16_t ItensPorPagina(std::size_t tamanhoItem) {
  std::size_t m = (kPagina - 2) / (tamanhoItem + 2) - 1;
  m -= m % 2;
  return static_cast<std::uint16_t>(m);
}

TDbfCabecalhoNtx InterpretarCabecalho(const std::string& dados, const std::filesystem::path& arquivo) {
  const auto danificado = [&](const std::string& porque) {
    return EZeltDbfException("Índice NTX danificado", arquivo, porque);
  };
  if (dados.size() < kPagina) throw danificado("cabeçalho incompleto");
  TDbfCabecalhoNtx c;
  c.Raiz = Le32(dados.data() + 4);
  c.TamanhoItem = Le16(dados.data() + 12);
  c.TamanhoChave = Le16(dados.data() + 14);
  c.DecimaisChave = Le16(dados.data() + 16);
  c.ItensPorPagina = Le16(dados.data() + 18);
  const char* e = dados.data() + 22;
  c.Expressao.assign(e, strnlen(e, kMaxExpressao + 1));
  c.Unico = dados[278] != 0;
  if (c.TamanhoChave == 0 || c.TamanhoItem != c.TamanhoChave + 8) throw danificado("tamanho de chave inválido");
  if (c.ItensPorPagina == 0 || 2 + (std::size_t{c.ItensPorPagina} + 1) * (c.TamanhoItem + 2u) > kPagina)
    throw danificado("itens por página inválidos");
  while (!c.Expressao.empty() && c.Expressao.back() == ' ') c.Expressao.pop_back();
  return c;
}

std::string LerTudo(const std::filesystem::path& arquivo) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) throw EZeltDbfException("Índice não encontrado", arquivo);
    throw EZeltDbfException("Não foi possível abrir o índice", arquivo, std::strerror(errno));
  }
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  std::string dados(TamanhoDoArquivo(fd, arquivo, kTextosNtx), '\0');
  LerExato(fd, 0, dados.data(), dados.size(), arquivo, kTextosNtx);
  return dados;
}

// The number as an NTX key: the width and decimals of the key, zero-filled; negatives as ","
// and the complemented digits of their magnitude, so byte order is numeric order.
std::string ChaveNumero(double v, std::size_t largura, int decimais) {
  const bool negativo = v < 0 && ArredondarDecimal(std::fabs(v), decimais) != 0;
  std::string t = FormatarDecimal(std::fabs(v), decimais);
  const std::size_t espaco = negativo ? largura - 1 : largura;
  if (t.size() > espaco) return std::string(largura, '*');  // does not fit: asterisks, as STR writes
  t.insert(0, espaco - t.size(), '0');
  if (!negativo) return t;
  for (char& c : t)
    if (c >= '0' && c <= '9') c = static_cast<char>('9' - (c - '0'));
  return "," + t;
}

}  // namespace

TDbfCabecalhoNtx LerCabecalhoNtx(const std::filesystem::path& nome) {
  const std::filesystem::path arquivo = LocalizarArquivo(nome, ".NTX");
  return InterpretarCabecalho(LerTudo(arquivo), arquivo);
}

// --- building --------------------------------------------------------------------------------

void TDbfNtx::Compilar(TDbfTabela& tabela, std::string_view chave) {
  TDbfContextoExpressao ctx{.Tabela = &tabela};
  FExpressao = TDbfExpressao::Compilar(chave, ctx, "Key expression not valid");
  FTipo = FExpressao->Tipo();
  if (FTipo != 'C' && FTipo != 'N' && FTipo != 'D')
    throw EZeltDbfExpressao("Key expression not valid", FArquivo, 1, std::string("chave do tipo ") + FTipo);
  if (chave.size() > kMaxExpressao)
    throw EZeltDbfExpressao("Key expression not valid", FArquivo, kMaxExpressao + 1, "expressão longa demais");
}

std::string TDbfNtx::ChaveDoValor(const TDbfValor& v) const {
  if (v.Tipo != FTipo) return {};
  switch (FTipo) {
    case 'C': return v.Texto;
    case 'D': return expressao_detalhe::DtoS(v.Numero);
    default: return ChaveNumero(v.Numero, FCabecalho.TamanhoChave, FCabecalho.DecimaisChave);
  }
}

void TDbfNtx::Construir(TDbfTabela& tabela) {
  const std::size_t k = FCabecalho.TamanhoChave;
  std::string chaves;
  std::vector<std::uint32_t> registros;
  tabela.PercorrerRegistros([&](std::uint32_t r, std::string_view bytes) {
    std::string c = ChaveDoValor(FExpressao->Avaliar(bytes));
    c.resize(k, ' ');
    chaves += c;
    registros.push_back(r);
  });
  // Records come in order, so a stable sort on the key alone keeps equal keys by record.
  std::vector<std::uint32_t> ordem(registros.size());
  std::iota(ordem.begin(), ordem.end(), 0u);
  const auto chave = [&](std::uint32_t i) { return std::string_view(chaves).substr(std::size_t{i} * k, k); };
  std::stable_sort(ordem.begin(), ordem.end(), [&](std::uint32_t a, std::uint32_t b) { return chave(a) < chave(b); });
  FChaves.clear();
  FChaves.reserve(chaves.size());
  FRegistros.clear();
  FRegistros.reserve(ordem.size());
  for (std::uint32_t i : ordem) {
    if (FCabecalho.Unico && !FRegistros.empty() && ChaveNa(FRegistros.size() - 1) == chave(i)) continue;
    FChaves += chave(i);
    FRegistros.push_back(registros[i]);
  }
  Indexar();
}

void TDbfNtx::Indexar() {
  std::uint32_t maior = 0;
  for (std::uint32_t r : FRegistros) maior = std::max(maior, r);
  FPosicao.assign(std::size_t{maior} + 1, 0);
  for (std::size_t i = 0; i < FRegistros.size(); ++i) FPosicao[FRegistros[i]] = static_cast<std::uint32_t>(i + 1);
}

// The tree bottom-up: a subtree of a given height over a run of the sorted keys, each child as
// full as the others, children written before their parent.
void TDbfNtx::GravarArquivo() const {
  const std::size_t item = FCabecalho.TamanhoItem;
  const std::size_t m = FCabecalho.ItensPorPagina;
  const std::size_t inicioItens = 2 + 2 * (m + 1);
  std::string dados(kPagina, '\0');

  // Items a subtree of each height can hold.
  std::vector<std::size_t> capacidade{0, m};
  while (capacidade.back() < FRegistros.size()) capacidade.push_back(m + (m + 1) * capacidade.back());

  const auto novaPagina = [&]() {
    const std::size_t pos = dados.size();
    dados.resize(pos + kPagina, '\0');
    for (std::size_t s = 0; s <= m; ++s) Poe16(dados.data() + pos + 2 + 2 * s, static_cast<std::uint32_t>(inicioItens + s * item));
    return pos;
  };
  const auto porItem = [&](std::size_t pagina, std::size_t slot, std::uint32_t filho, std::size_t chave) {
    char* p = dados.data() + pagina + inicioItens + slot * item;
    Poe32(p, filho);
    if (chave == SIZE_MAX) return;
    Poe32(p + 4, FRegistros[chave]);
    std::memcpy(p + 8, FChaves.data() + chave * FCabecalho.TamanhoChave, FCabecalho.TamanhoChave);
  };

  const auto construir = [&](auto&& self, std::size_t ini, std::size_t n, std::size_t altura) -> std::uint32_t {
    if (altura <= 1) {
      const std::size_t pag = novaPagina();
      for (std::size_t i = 0; i < n; ++i) porItem(pag, i, 0, ini + i);
      Poe16(dados.data() + pag, static_cast<std::uint32_t>(n));
      return static_cast<std::uint32_t>(pag);
    }
    std::size_t filhos = (n + 1 + capacidade[altura - 1]) / (capacidade[altura - 1] + 1);
    filhos = std::clamp<std::size_t>(filhos, 2, m + 1);
    const std::size_t nosFilhos = n - (filhos - 1);
    std::vector<std::uint32_t> paginas;
    std::vector<std::size_t> separadores;
    std::size_t pos = ini;
    for (std::size_t f = 0; f < filhos; ++f) {
      const std::size_t q = nosFilhos / filhos + (f < nosFilhos % filhos ? 1 : 0);
      paginas.push_back(self(self, pos, q, altura - 1));
      pos += q;
      if (f + 1 < filhos) separadores.push_back(pos++);
    }
    const std::size_t pag = novaPagina();
    for (std::size_t i = 0; i < separadores.size(); ++i) porItem(pag, i, paginas[i], separadores[i]);
    porItem(pag, separadores.size(), paginas.back(), SIZE_MAX);
    Poe16(dados.data() + pag, static_cast<std::uint32_t>(separadores.size()));
    return static_cast<std::uint32_t>(pag);
  };
  const std::uint32_t raiz = construir(construir, 0, FRegistros.size(), capacidade.size() - 1);

  Poe16(dados.data() + 0, 6);
  Poe16(dados.data() + 2, 1);
  Poe32(dados.data() + 4, raiz);
  Poe32(dados.data() + 8, 0);
  Poe16(dados.data() + 12, FCabecalho.TamanhoItem);
  Poe16(dados.data() + 14, FCabecalho.TamanhoChave);
  Poe16(dados.data() + 16, FCabecalho.DecimaisChave);
  Poe16(dados.data() + 18, FCabecalho.ItensPorPagina);
  Poe16(dados.data() + 20, FCabecalho.ItensPorPagina / 2u);
  std::memcpy(dados.data() + 22, FCabecalho.Expressao.data(), FCabecalho.Expressao.size());
  dados[278] = FCabecalho.Unico ? 1 : 0;

  // Through a new file renamed over the name: a symbolic link left at the name is replaced,
  // never written through, and a reader meets the old index or the new one, never half of one.
  try {
    ::zelt::GravarArquivo(FArquivo, dados, false, false);
  } catch (const EZeltException& e) {
    throw EZeltDbfException("Não foi possível criar o índice", FArquivo, e.what());
  }
}

std::unique_ptr<TDbfNtx> TDbfNtx::Criar(TDbfTabela& tabela, const std::filesystem::path& nome,
                                        std::string_view chave, bool unico) {
  std::unique_ptr<TDbfNtx> x(new TDbfNtx());
  x->FArquivo = LocalizarArquivo(nome, ".NTX");
  x->Compilar(tabela, chave);
  TDbfCabecalhoNtx& c = x->FCabecalho;
  c.Expressao = std::string(chave);
  const std::size_t largura = x->FTipo == 'D' ? 8 : x->FExpressao->Tamanho();
  if (largura == 0 || largura > 250)
    throw EZeltDbfExpressao("Key expression not valid", x->FArquivo, 1, "chave de " + std::to_string(largura) + " bytes");
  c.TamanhoChave = static_cast<std::uint16_t>(largura);
  c.DecimaisChave = static_cast<std::uint16_t>(x->FTipo == 'N' ? x->FExpressao->Decimais() : 0);
  c.TamanhoItem = static_cast<std::uint16_t>(largura + 8);
  c.ItensPorPagina = ItensPorPagina(c.TamanhoItem);
  c.Unico = unico;
  x->Construir(tabela);
  x->GravarArquivo();
  return x;
}

// --- reading ---------------------------------------------------------------------------------

void TDbfNtx::LerArvore(const std::string& dados) {
  const std::size_t k = FCabecalho.TamanhoChave;
  const std::size_t item = FCabecalho.TamanhoItem;
  const auto danificado = [&](const std::string& porque) { return EZeltDbfException("Índice NTX danificado", FArquivo, porque); };
  FChaves.clear();
  FRegistros.clear();
  const auto visitar = [&](auto&& self, std::uint32_t pagina, int profundidade) -> void {
    if (profundidade > 64) throw danificado("árvore sem fim");
    if (pagina < kPagina || pagina % kPagina != 0 || pagina + kPagina > dados.size())
      throw danificado("página " + std::to_string(pagina) + " fora do arquivo");
    const char* p = dados.data() + pagina;
    const std::size_t n = Le16(p);
    if (n > FCabecalho.ItensPorPagina) throw danificado("página " + std::to_string(pagina) + " cheia demais");
    for (std::size_t s = 0; s <= n; ++s) {
      const std::size_t off = Le16(p + 2 + 2 * s);
      if (off + (s < n ? item : 4) > kPagina) throw danificado("item fora da página " + std::to_string(pagina));
      const std::uint32_t filho = Le32(p + off);
      if (filho != 0) self(self, filho, profundidade + 1);
      if (s == n) break;
      // A sound tree holds each item once: more items than the file has room for is a loop.
      if (FRegistros.size() >= dados.size() / item) throw danificado("página repetida na árvore");
      FRegistros.push_back(Le32(p + off + 4));
      FChaves.append(p + off + 8, k);
    }
  };
  visitar(visitar, FCabecalho.Raiz, 0);
  Indexar();
}

std::unique_ptr<TDbfNtx> TDbfNtx::Abrir(TDbfTabela& tabela, const std::filesystem::path& nome) {
  std::unique_ptr<TDbfNtx> x(new TDbfNtx());
  x->FArquivo = LocalizarArquivo(nome, ".NTX");
  const std::string dados = LerTudo(x->FArquivo);
  x->FCabecalho = InterpretarCabecalho(dados, x->FArquivo);
  x->Compilar(tabela, x->FCabecalho.Expressao);
  x->LerArvore(dados);
  return x;
}

// --- TDbfIndice ------------------------------------------------------------------------------

std::string TDbfNtx::ImpedeAlteracao() const {
  return "Tabela com índice NTX aberto (" + FArquivo.filename().string() + "): alterações não são mantidas no índice";
}

// The table refuses every change while the index is open (ImpedeAlteracao), so these never
// see one.
void TDbfNtx::Acrescentado(std::uint32_t, std::string_view) {}
void TDbfNtx::Alterado(std::uint32_t, std::string_view, std::string_view) {}

void TDbfNtx::Reconstruir(TDbfTabela& tabela) {
  Construir(tabela);
  GravarArquivo();
}

std::uint32_t TDbfNtx::Primeiro() { return FRegistros.empty() ? 0 : FRegistros.front(); }
std::uint32_t TDbfNtx::Ultimo() { return FRegistros.empty() ? 0 : FRegistros.back(); }

std::uint32_t TDbfNtx::Seguinte(std::uint32_t registro, std::string_view) {
  const std::uint32_t p = registro < FPosicao.size() ? FPosicao[registro] : 0;
  return p != 0 && p < FRegistros.size() ? FRegistros[p] : 0;
}

std::uint32_t TDbfNtx::Anterior(std::uint32_t registro, std::string_view) {
  const std::uint32_t p = registro < FPosicao.size() ? FPosicao[registro] : 0;
  return p >= 2 ? FRegistros[p - 2] : 0;
}

std::uint32_t TDbfNtx::Buscar(const TDbfValor& valor, bool parcial, const std::function<bool(std::uint32_t)>& aceita) {
  if (valor.Tipo != FTipo)
    throw EZeltDbfException("Tipo da busca não combina com a chave do índice", FArquivo,
                            std::string(1, valor.Tipo) + " e " + FTipo);
  std::string procurado = ChaveDoValor(valor);
  const std::size_t k = FCabecalho.TamanhoChave;
  if (procurado.size() > k) return 0;
  if (FTipo == 'N' && procurado.find('*') != std::string::npos) return 0;  // wider than the key
  if (!parcial || FTipo != 'C') procurado.resize(k, ' ');
  const std::size_t n = procurado.size();
  std::size_t lo = 0, hi = FRegistros.size();
  while (lo < hi) {
    const std::size_t meio = lo + (hi - lo) / 2;
    if (ChaveNa(meio).substr(0, n) < procurado) lo = meio + 1;
    else hi = meio;
  }
  for (; lo < FRegistros.size() && ChaveNa(lo).substr(0, n) == procurado; ++lo)
    if (aceita(FRegistros[lo])) return FRegistros[lo];
  return 0;
}

// --- attaching -------------------------------------------------------------------------------

std::size_t CriarNtx(TDbfTabela& tabela, const std::filesystem::path& nome, std::string_view chave, bool unico) {
  const std::size_t ordem = tabela.AnexarIndice(TDbfNtx::Criar(tabela, nome, chave, unico));
  tabela.DefinirOrdem(ordem);
  tabela.IrPrimeiro();
  return ordem;
}

std::size_t AbrirNtx(TDbfTabela& tabela, const std::filesystem::path& nome) {
  const std::size_t ordem = tabela.AnexarIndice(TDbfNtx::Abrir(tabela, nome));
  tabela.DefinirOrdem(ordem);
  tabela.IrPrimeiro();
  return ordem;
}

}  // namespace zelt
