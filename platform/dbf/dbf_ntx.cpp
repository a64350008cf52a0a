// platform/dbf/dbf_ntx.cpp
// NTX files: bulk build (sort, then pages bottom-up), reading a tree into its key order, the
// key text of values, seeks and steps over the order held in memory, changes taken one at a
// time and written back under the index lock.
#include "platform/dbf/dbf_ntx.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "platform/core/numbers.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

constexpr std::size_t kPagina = 1024;
constexpr std::size_t kMaxExpressao = 255;
constexpr std::size_t kPosicaoMarca = 1016;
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
  c.Versao = Le16(dados.data() + 2);
  c.Raiz = Le32(dados.data() + 4);
  c.TamanhoItem = Le16(dados.data() + 12);
  c.TamanhoChave = Le16(dados.data() + 14);
  c.DecimaisChave = Le16(dados.data() + 16);
  c.ItensPorPagina = Le16(dados.data() + 18);
  const char* e = dados.data() + 22;
  c.Expressao.assign(e, strnlen(e, kMaxExpressao + 1));
  c.Unico = dados[278] != 0;
  c.Pendente = std::string_view(dados).substr(kPosicaoMarca, kMarcaPendenteNtx.size()) == kMarcaPendenteNtx;
  if (c.TamanhoChave == 0 || c.TamanhoItem != c.TamanhoChave + 8) throw danificado("tamanho de chave inválido");
  if (c.ItensPorPagina == 0 || 2 + (std::size_t{c.ItensPorPagina} + 1) * (c.TamanhoItem + 2u) > kPagina)
    throw danificado("itens por página inválidos");
  while (!c.Expressao.empty() && c.Expressao.back() == ' ') c.Expressao.pop_back();
  return c;
}

int AbrirArquivo(const std::filesystem::path& arquivo, int modo) {
  return AbrirArquivoDaPasta(arquivo, modo, "Não foi possível abrir o índice",
                             "Índice não encontrado");
}

std::string LerTudo(int fd, const std::filesystem::path& arquivo) {
  std::string dados(TamanhoDoArquivo(fd, arquivo, kTextosNtx), '\0');
  LerExato(fd, 0, dados.data(), dados.size(), arquivo, kTextosNtx);
  return dados;
}

// The number as an NTX key: the width and decimals of the key, zero-filled; negatives as ","
// and the complemented digits of their magnitude, so byte order is numeric order.
std::string ChaveNumero(double v, std::size_t largura, int decimais, const std::filesystem::path& arquivo) {
  if (!std::isfinite(v)) throw EZeltDbfException("Número infinito ou indefinido na chave do índice", arquivo);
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
  const int fd = AbrirArquivo(arquivo, O_RDONLY);
  struct Fechar {
    int fd;
    ~Fechar() { ::close(fd); }
  } fechar{fd};
  std::string cabecalho(std::min<std::uint64_t>(TamanhoDoArquivo(fd, arquivo, kTextosNtx), kPagina), '\0');
  LerExato(fd, 0, cabecalho.data(), cabecalho.size(), arquivo, kTextosNtx);
  return InterpretarCabecalho(cabecalho, arquivo);
}

// --- one operation on the file ----------------------------------------------------------------

// Shared: the index lock for the operation, and the order read again first when another
// program changed the file. Exclusive: nothing to do.
class TDbfNtx::TOperacao {
 public:
  // ler false: the order in memory is the one to keep (a file being written anew).
  TOperacao(TDbfNtx& x, bool escrita, bool ler = true) : FX(x) {
    if (!FX.FCompartilhado || FX.FTravadoNaAlteracao) return;
    TravarFaixa(FX.FFd, escrita ? TTipoTrava::Escrita : TTipoTrava::Leitura, kTravaBase, 1, true, FX.FArquivo);
    FTravado = true;
    try {
      if (ler) FX.AtualizarSeMudou();
    } catch (...) {
      Liberar();
      throw;
    }
  }
  ~TOperacao() { Liberar(); }
  TOperacao(const TOperacao&) = delete;
  TOperacao& operator=(const TOperacao&) = delete;

 private:
  void Liberar() {
    if (!std::exchange(FTravado, false)) return;
    try {
      TravarFaixa(FX.FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FX.FArquivo);
    } catch (...) {
      // releasing a lock this file holds does not fail; closing it drops the lock anyway
    }
  }
  TDbfNtx& FX;
  bool FTravado = false;
};

TDbfNtx::TAssinatura TDbfNtx::AssinaturaDoArquivo() {
  struct stat st {};
  if (::fstat(FFd, &st) != 0) throw EZeltDbfException("Falha ao ler o índice", FArquivo, std::strerror(errno));
  TAssinatura a;
  a.Tamanho = static_cast<std::uint64_t>(st.st_size);
  a.Segundos = st.st_mtim.tv_sec;
  a.Nanos = st.st_mtim.tv_nsec;
  if (a.Tamanho >= 4) {
    char v[2];
    LerExato(FFd, 2, v, sizeof v, FArquivo, kTextosNtx);
    a.Versao = Le16(v);
  }
  return a;
}

void TDbfNtx::AtualizarSeMudou() {
  // Changes held back here are the newest: nobody else writes while the table's file lock is
  // held (shared), or at all (exclusive).
  if (FPendente) return;
  const TAssinatura agora = AssinaturaDoArquivo();
  if (agora == FAssinatura) return;
  const std::string dados = LerTudo(FFd, FArquivo);
  const TDbfCabecalhoNtx c = InterpretarCabecalho(dados, FArquivo);
  if (!FExpressao || c.Expressao != FCabecalho.Expressao) Compilar(*FTabela, c.Expressao);  // another key
  FCabecalho = c;
  LerArvore(dados);
  FAssinatura = agora;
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
    default: return ChaveNumero(v.Numero, FCabecalho.TamanhoChave, FCabecalho.DecimaisChave, FArquivo);
  }
}

std::string TDbfNtx::ChaveDe(std::string_view registro) {
  std::string c = ChaveDoValor(FExpressao->Avaliar(registro));
  c.resize(FCabecalho.TamanhoChave, ' ');
  return c;
}

void TDbfNtx::Construir(TDbfTabela& tabela) {
  const std::size_t k = FCabecalho.TamanhoChave;
  std::string chaves;
  std::vector<std::uint32_t> registros;
  tabela.PercorrerRegistros([&](std::uint32_t r, std::string_view bytes) {
    chaves += ChaveDe(bytes);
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
  FVivo = false;
  FConjunto.clear();
  FEntrada.clear();
  std::uint32_t maior = 0;
  for (std::uint32_t r : FRegistros) maior = std::max(maior, r);
  FPosicao.assign(std::size_t{maior} + 1, 0);
  for (std::size_t i = 0; i < FRegistros.size(); ++i) FPosicao[FRegistros[i]] = static_cast<std::uint32_t>(i + 1);
}

// The first change turns the order into a set that takes changes in their place.
void TDbfNtx::Viver() {
  if (FVivo) return;
  FConjunto.clear();
  FEntrada.assign(FPosicao.size(), FConjunto.end());
  for (std::size_t i = 0; i < FRegistros.size(); ++i)
    FEntrada[FRegistros[i]] = FConjunto.emplace_hint(FConjunto.end(), std::string(ChaveNa(i)), FRegistros[i]);
  FChaves = std::string();
  FRegistros = std::vector<std::uint32_t>();
  FPosicao = std::vector<std::uint32_t>();
  FVivo = true;
}

// The tree bottom-up: a subtree of a given height over a run of the sorted keys, each child as
// full as the others, children written before their parent. Written over the file in place
// (other programs hold it open), with the version counted up and no mark of changes held back.
void TDbfNtx::GravarArquivo() {
  std::vector<const std::string*> chavesVivas;
  std::vector<std::uint32_t> registrosVivos;
  if (FVivo) {
    chavesVivas.reserve(FConjunto.size());
    registrosVivos.reserve(FConjunto.size());
    for (const TEntrada& e : FConjunto) {
      chavesVivas.push_back(&e.first);
      registrosVivos.push_back(e.second);
    }
  }
  const std::vector<std::uint32_t>& regs = FVivo ? registrosVivos : FRegistros;
  const auto chaveDe = [&](std::size_t i) { return FVivo ? std::string_view(*chavesVivas[i]) : ChaveNa(i); };
  const std::size_t item = FCabecalho.TamanhoItem;
  const std::size_t m = FCabecalho.ItensPorPagina;
  const std::size_t inicioItens = 2 + 2 * (m + 1);
  std::string dados(kPagina, '\0');

  // Items a subtree of each height can hold.
  std::vector<std::size_t> capacidade{0, m};
  while (capacidade.back() < regs.size()) capacidade.push_back(m + (m + 1) * capacidade.back());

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
    Poe32(p + 4, regs[chave]);
    std::memcpy(p + 8, chaveDe(chave).data(), FCabecalho.TamanhoChave);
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
  const std::uint32_t raiz = construir(construir, 0, regs.size(), capacidade.size() - 1);

  FCabecalho.Versao = static_cast<std::uint16_t>(FCabecalho.Versao + 1);
  FCabecalho.Raiz = raiz;
  FCabecalho.Pendente = false;
  Poe16(dados.data() + 0, 6);
  Poe16(dados.data() + 2, FCabecalho.Versao);
  Poe32(dados.data() + 4, raiz);
  Poe32(dados.data() + 8, 0);
  Poe16(dados.data() + 12, FCabecalho.TamanhoItem);
  Poe16(dados.data() + 14, FCabecalho.TamanhoChave);
  Poe16(dados.data() + 16, FCabecalho.DecimaisChave);
  Poe16(dados.data() + 18, FCabecalho.ItensPorPagina);
  Poe16(dados.data() + 20, FCabecalho.ItensPorPagina / 2u);
  std::memcpy(dados.data() + 22, FCabecalho.Expressao.data(), FCabecalho.Expressao.size());
  dados[278] = FCabecalho.Unico ? 1 : 0;

  GravarExato(FFd, 0, dados, FArquivo, kTextosNtx);
  Truncar(FFd, dados.size(), FArquivo, "Falha ao gravar o índice");
  FAssinatura = AssinaturaDoArquivo();
  FPendente = false;
}

void TDbfNtx::AbrirDescritor(bool criar) {
  // A new index is a new file of ours: whatever the name held (a link to any file of the
  // user's, another name of another table's index) only loses the name.
  if (criar && !FSomenteLeitura) {
    FFd = CriarArquivoNovo(FArquivo, "Não foi possível criar o índice");
    return;
  }
  FFd = AbrirArquivo(FArquivo, FSomenteLeitura ? O_RDONLY : O_RDWR);
}

std::unique_ptr<TDbfNtx> TDbfNtx::Criar(TDbfTabela& tabela, const std::filesystem::path& nome,
                                        std::string_view chave, bool unico) {
  if (tabela.SomenteLeitura()) throw EZeltDbfException("Tabela aberta somente para leitura", tabela.Arquivo());
  std::unique_ptr<TDbfNtx> x(new TDbfNtx());
  x->FArquivo = LocalizarArquivo(nome, ".NTX");
  ExigirArquivoLivre(x->FArquivo, &tabela);  // rewritten below
  x->FTabela = &tabela;
  x->FCompartilhado = tabela.Modo() == TDbfModo::Compartilhado;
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
  x->AbrirDescritor(true);
  TOperacao op(*x, true, false);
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
  ExigirArquivoLivre(x->FArquivo, &tabela);  // rewritten below
  x->FTabela = &tabela;
  x->FCompartilhado = tabela.Modo() == TDbfModo::Compartilhado;
  x->FSomenteLeitura = tabela.SomenteLeitura();
  x->AbrirDescritor(false);
  {
    TOperacao op(*x, false);
    if (!x->FCompartilhado) x->AtualizarSeMudou();  // shared, the operation has read it
  }
  // A run that died holding changes back left the file behind its table: built again when
  // the table is open alone, else the table takes no changes until it is.
  if (x->FCabecalho.Pendente && !x->FSomenteLeitura) {
    if (tabela.SozinhaNaTabela([&] { x->Reconstruir(tabela); }))
      tabela.AnotarAviso(TDbfAviso::TTipo::IndiceReconstruido, x->FArquivo);
    else
      x->FImpedimento = "Índice " + x->FArquivo.filename().string() +
                        " deixado incompleto por um programa interrompido; reconstrua-o com a "
                        "tabela em uso exclusivo";
  }
  return x;
}

TDbfNtx::~TDbfNtx() {
  try {
    Gravar();
  } catch (...) {
    // the table's commit and close report write failures; a destructor cannot
  }
  if (FFd >= 0) ::close(FFd);
}

// --- TDbfIndice ------------------------------------------------------------------------------

std::size_t TDbfNtx::Quantidade() const { return FVivo ? FConjunto.size() : FRegistros.size(); }

// Where a change goes now: written at once when shared (the table not holding its file lock),
// else held back, with the mark on the file until it is written.
void TDbfNtx::Alterou() {
  if (FCompartilhado && !FTabela->ArquivoTravado() && !FEmAlteracao) {
    GravarArquivo();
    return;
  }
  if (FPendente) return;
  GravarExato(FFd, kPosicaoMarca, kMarcaPendenteNtx, FArquivo, kTextosNtx);
  FAssinatura = AssinaturaDoArquivo();
  FPendente = true;
}

void TDbfNtx::AntesDeSubstituirTabela() {
  if (FSomenteLeitura || FPendente) return;
  GravarExato(FFd, kPosicaoMarca, kMarcaPendenteNtx, FArquivo, kTextosNtx);
  FAssinatura = AssinaturaDoArquivo();
  FPendente = true;
}

void TDbfNtx::Inserir(const std::string& chave, std::uint32_t registro) {
  Viver();
  if (registro >= FEntrada.size()) FEntrada.resize(std::size_t{registro} + 1, FConjunto.end());
  auto& entrada = FEntrada[registro];
  if (entrada != FConjunto.end()) {
    if (entrada->first == chave) return;  // already there (an append that died after its keys)
    FConjunto.erase(entrada);
    entrada = FConjunto.end();
  }
  // A unique index keeps the first record of each key only.
  if (FCabecalho.Unico) {
    const auto it = FConjunto.lower_bound({chave, 0});
    if (it != FConjunto.end() && it->first == chave) return;
  }
  entrada = FConjunto.emplace(chave, registro).first;
}

void TDbfNtx::Remover(std::uint32_t registro) {
  Viver();
  if (registro >= FEntrada.size() || FEntrada[registro] == FConjunto.end()) return;
  FConjunto.erase(FEntrada[registro]);
  FEntrada[registro] = FConjunto.end();
}

void TDbfNtx::Acrescentado(std::uint32_t registro, std::string_view bytes) {
  const std::string chave = ChaveDe(bytes);
  TOperacao op(*this, true);
  Inserir(chave, registro);
  Alterou();
}

void TDbfNtx::Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) {
  const std::string chave = ChaveDe(depois);
  if (chave == ChaveDe(antes)) return;
  TOperacao op(*this, true);
  Remover(registro);
  Inserir(chave, registro);
  Alterou();
}

void TDbfNtx::Reconstruir(TDbfTabela& tabela) {
  TOperacao op(*this, true);
  Construir(tabela);
  Alterou();
}

void TDbfNtx::IniciarAlteracao() {
  if (FSomenteLeitura || FEmAlteracao) return;
  const bool escreveNoFim = FCompartilhado && !FTabela->ArquivoTravado();
  if (escreveNoFim) {
    TravarFaixa(FFd, TTipoTrava::Escrita, kTravaBase, 1, true, FArquivo);
    FTravadoNaAlteracao = true;
  }
  try {
    if (escreveNoFim) AtualizarSeMudou();
    if (!FPendente) {
      GravarExato(FFd, kPosicaoMarca, kMarcaPendenteNtx, FArquivo, kTextosNtx);
      FAssinatura = AssinaturaDoArquivo();
      FPendente = true;
      FMarcadoNaAlteracao = escreveNoFim;
    }
  } catch (...) {
    if (std::exchange(FTravadoNaAlteracao, false))
      TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FArquivo);
    throw;
  }
  FEmAlteracao = true;
}

void TDbfNtx::ConcluirAlteracao() {
  if (!std::exchange(FEmAlteracao, false)) return;
  struct TLiberar {
    TDbfNtx& X;
    ~TLiberar() {
      if (!std::exchange(X.FTravadoNaAlteracao, false)) return;
      try {
        TravarFaixa(X.FFd, TTipoTrava::Liberar, kTravaBase, 1, false, X.FArquivo);
      } catch (...) {
        // releasing a lock this file holds does not fail; closing it drops the lock anyway
      }
    }
  } liberar{*this};
  // Shared without the file lock, the change goes out now (the file written again takes the
  // mark off); else it stays held back with the mark until the commit or the unlock.
  if (std::exchange(FMarcadoNaAlteracao, false)) GravarArquivo();
}

void TDbfNtx::AbandonarAlteracao(bool chavesTocadas) noexcept {
  if (!std::exchange(FEmAlteracao, false)) return;
  if (chavesTocadas) {
    // The mark stays on the file for the next open; nothing held here may reach the file.
    FPendente = false;
    FImpedimento =
        "Índice " + FArquivo.filename().string() +
        " incompleto depois de uma falha ao gravar; reconstrua-o com a tabela em uso exclusivo";
  }
  FMarcadoNaAlteracao = false;
  if (std::exchange(FTravadoNaAlteracao, false)) {
    try {
      TravarFaixa(FFd, TTipoTrava::Liberar, kTravaBase, 1, false, FArquivo);
    } catch (...) {
      // closing the file drops the lock anyway
    }
  }
}

void TDbfNtx::Gravar() {
  if (!FPendente) return;
  TOperacao op(*this, true);
  GravarArquivo();
}

std::vector<TDbfNtx::TEntrada> TDbfNtx::Entradas() {
  TOperacao op(*this, false);
  if (FVivo) return {FConjunto.begin(), FConjunto.end()};
  std::vector<TEntrada> r;
  for (std::size_t i = 0; i < FRegistros.size(); ++i) r.emplace_back(std::string(ChaveNa(i)), FRegistros[i]);
  return r;
}

std::uint32_t TDbfNtx::Primeiro() {
  TOperacao op(*this, false);
  if (FVivo) return FConjunto.empty() ? 0 : FConjunto.begin()->second;
  return FRegistros.empty() ? 0 : FRegistros.front();
}

std::uint32_t TDbfNtx::Ultimo() {
  TOperacao op(*this, false);
  if (FVivo) return FConjunto.empty() ? 0 : FConjunto.rbegin()->second;
  return FRegistros.empty() ? 0 : FRegistros.back();
}

// The record's place in the set; for a record the index does not hold (a unique index's
// second of a key), where its key would stand.
TDbfNtx::TConjunto::iterator TDbfNtx::Entrada(std::uint32_t registro, std::string_view bytes) {
  if (registro < FEntrada.size() && FEntrada[registro] != FConjunto.end()) return FEntrada[registro];
  return FConjunto.lower_bound({ChaveDe(bytes), registro});
}

std::uint32_t TDbfNtx::Seguinte(std::uint32_t registro, std::string_view bytes) {
  TOperacao op(*this, false);
  if (!FVivo) {
    const std::uint32_t p = registro < FPosicao.size() ? FPosicao[registro] : 0;
    return p != 0 && p < FRegistros.size() ? FRegistros[p] : 0;
  }
  auto it = Entrada(registro, bytes);
  if (it != FConjunto.end() && it->second == registro) ++it;
  return it == FConjunto.end() ? 0 : it->second;
}

std::uint32_t TDbfNtx::Anterior(std::uint32_t registro, std::string_view bytes) {
  TOperacao op(*this, false);
  if (!FVivo) {
    const std::uint32_t p = registro < FPosicao.size() ? FPosicao[registro] : 0;
    return p >= 2 ? FRegistros[p - 2] : 0;
  }
  auto it = Entrada(registro, bytes);
  return it == FConjunto.begin() ? 0 : std::prev(it)->second;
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
  TOperacao op(*this, false);
  if (FVivo) {
    for (auto it = FConjunto.lower_bound({procurado, 0});
         it != FConjunto.end() && std::string_view(it->first).substr(0, n) == procurado; ++it)
      if (aceita(it->second)) return it->second;
    return 0;
  }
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
