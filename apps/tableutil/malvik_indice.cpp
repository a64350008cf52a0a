// apps/tableutil/malvik_indice.cpp
#include "apps/tableutil/malvik_indice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/travas_ofd.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_tela.hpp"

namespace zelt::malvik {

namespace {

std::string Extensao(std::string_view arquivo) {
  const std::size_t barra = arquivo.find_last_of("\\/");
  const std::size_t ponto = arquivo.rfind('.');
  if (ponto == std::string_view::npos || (barra != std::string_view::npos && ponto < barra))
    return {};
  return MaiusculasAscii(arquivo.substr(ponto));
}

// Names typed come upper-cased and the folder's list holds them as found: the same file either
// way, as the table layer opens it.
bool MesmoNome(std::string_view a, std::string_view b) {
  return MaiusculasAscii(a) == MaiusculasAscii(b);
}

bool ListaTem(const std::vector<std::string>& lista, std::string_view arquivo) {
  const std::size_t n = AFULL(lista);
  return std::any_of(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](const std::string& s) { return MesmoNome(s, arquivo); });
}

// The name without its folder, as the box title shows it.
std::string SemPasta(std::string_view arquivo) {
  const std::size_t barra = arquivo.find_last_of("\\/:");
  return std::string(barra == std::string_view::npos ? arquivo : arquivo.substr(barra + 1));
}

// Whether another table of the view holds the file open as one of its indexes (the one named
// after the table opens with it without being listed): replacing it would pull the file from
// under that table.
bool AbertoEmOutraTabela(TDbfAreas& areas, int area, const std::string& arquivo) {
  std::error_code ec;
  const std::filesystem::path alvo(arquivo);
  if (!std::filesystem::exists(alvo, ec)) return false;
  for (int a = 1; a <= kAreasDaVisao; ++a) {
    if (a == area) continue;
    TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(a));
    if (t == nullptr) continue;
    for (std::size_t i = 0; i < t->QuantidadeBags(); ++i)
      if (std::filesystem::equivalent(t->Bag(i).Arquivo(), alvo, ec)) return true;
    for (std::size_t i = 1; i <= t->QuantidadeIndices(); ++i)
      if (const auto* ntx = dynamic_cast<const TDbfNtx*>(t->Indice(i));
          ntx != nullptr && std::filesystem::equivalent(ntx->Arquivo(), alvo, ec))
        return true;
  }
  return false;
}

// A memo field alone is a memo to the type check, not text, though the evaluator reads it as
// text.
bool EhMemo(const TDbfTabela& tabela, std::string_view chave) {
  std::string nome = MaiusculasAscii(Trim(chave));
  if (nome.starts_with("FIELD->")) nome.erase(0, 7);
  const int campo = tabela.IndiceCampo(nome);
  return campo >= 0 && tabela.Campos()[static_cast<std::size_t>(campo)].Tipo == 'M';
}

// The real file a typed name stands for (letter case as found), or the name itself.
std::string ArquivoReal(const std::string& arquivo) { return LocalizarArquivo(arquivo).string(); }

}  // namespace

bool EhNtx(std::string_view arquivo) { return Extensao(arquivo) == ".NTX"; }

void AbrirIndiceDaVisao(TDbfTabela& tabela, const std::string& arquivo) {
  if (!EhNtx(ArquivoReal(arquivo))) {
    tabela.AbrirIndice(arquivo);
    return;
  }
  const std::size_t ordem = tabela.AnexarIndice(TDbfNtx::Abrir(tabela, ArquivoReal(arquivo)));
  if (tabela.Ordem() == 0) tabela.DefinirOrdem(ordem);
  tabela.IrPrimeiro();
}

std::string NTX_KEY(const std::string& arquivo) {
  if (!ExisteArquivo(arquivo)) return {};
  const std::string real = ArquivoReal(arquivo);
  try {
    if (EhNtx(real)) return TrimDireita(LerCabecalhoNtx(real).Expressao);
    if (Extensao(real) == MaiusculasAscii(kExtensaoDoIndice))
      return TrimDireita(ExpressaoDaPrimeiraTag(real));
  } catch (const EZeltDbfException&) {
    return {};
  }
  const int fd = AbrirArquivoRegular(real, O_RDONLY);
  if (fd < 0) return {};
  std::string cabecalho(512, '\0');
  const ssize_t lidos = ::pread(fd, cabecalho.data(), cabecalho.size(), 0);
  ::close(fd);
  cabecalho.resize(static_cast<std::size_t>(std::max<ssize_t>(lidos, 0)));
  if (cabecalho.size() <= 24) return {};
  const std::string_view resto = std::string_view(cabecalho).substr(24);
  return TrimDireita(resto.substr(0, resto.find('\0')));
}

void PrepararArea(TEstadoMalvik& e, TDbfAreas& areas, int area) {
  if (TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(area))) {
    t->DefinirFiltro(nullptr);
    t->FecharIndices();
  }
  e.NEED_FILTR = true;
  e.NEED_NTX = true;
  NOT_TARGET(e, area, false);
}

std::string ChecarIndice(const TEstadoMalvik& e, TDbfAreas& areas, int area,
                         const std::string& arquivo, const std::string& chave) {
  if (arquivo.empty()) return "Index file not selected";
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[static_cast<std::size_t>(a - 1)].empty(); ++a)
    if (a != area && ListaTem(e.NTX[static_cast<std::size_t>(a - 1)], arquivo))
      return "Index in use by another data file";
  if (AbertoEmOutraTabela(areas, area, ArquivoReal(arquivo)))
    return "Index in use by another data file";
  // Another table's structural index (SALES.CDX of SALES.DBF, for SALES.BAK) is that table's.
  if (const TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(area));
      t != nullptr && !TabelaDona(ArquivoReal(arquivo), t->Arquivo()).empty())
    return "Index in use by another data file";
  if (chave.empty()) return "Index key not entered";
  TDbfTabela* tabela = areas.Tabela(static_cast<std::size_t>(area));
  const char tipo = tabela == nullptr
                        ? 'U'
                        : TipoDaExpressao(chave, {.Tabela = tabela, .Ambiente = &areas.Ambiente()});
  if ((tipo != 'C' && tipo != 'N' && tipo != 'D') || EhMemo(*tabela, chave))
    return "Key expression not valid";
  return {};
}

std::string NomeDaTag(std::string_view arquivo) {
  std::string nome;
  for (const char c : MaiusculasAscii(NAME(arquivo))) {
    const bool valido = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    nome += valido ? c : '_';
  }
  if (nome.empty() || nome[0] < 'A' || nome[0] > 'Z') nome.insert(0, "T");
  return nome.substr(0, 10);
}

namespace {

std::string Construir(TDbfTabela& tabela, const std::string& arquivo, const std::string& real,
                      const std::string& chave) {
  // Built whole under a work name beside it ("BIG.cdx.tmp-index"), synced, and renamed over the
  // name, the folder synced too: a kill or a failure leaves the old file (or none) under the
  // name, never one half built, which every program of the shop would refuse as damaged; the
  // next start removes what a kill left.
  const std::filesystem::path obra = ArquivoDeObraDoIndice(real);
  int trava = -1;
  try {
    try {
      if (EhNtx(real)) {
        TDbfNtx::Criar(tabela, obra, chave);
      } else {
        // The key is tried first, so a refused key leaves nothing behind.
        const std::size_t tamanho = CompilarChaveIndice(tabela, chave)->Tamanho();
        if (tamanho == 0 || tamanho > cdx::kMaiorChave) return "Key expression not valid";
        // A new file with one tag: whatever tags the old file held go with it.
        auto bag = TDbfCdx::Criar(tabela, obra);
        bag->CriarTag(tabela, {.Nome = NomeDaTag(real), .Chave = chave});
        bag->Fechar();
      }
      // Held as a table's open is held while it is put in place: a start leaves it to us.
      trava = AbrirArquivoDaPasta(obra, O_RDWR | O_NOFOLLOW, "Não foi possível criar o índice",
                                  "Não foi possível criar o índice");
      TravarFaixa(trava, TTipoTrava::Escrita, kTravaAbertura, 1, false, obra);
      Sincronizar(trava, obra, "Não foi possível criar o índice");
      RenomearDuravel(obra, real, "Não foi possível criar o índice");
    } catch (...) {
      if (trava >= 0) ::close(trava);
      trava = -1;
      RemoverNome(obra, "Não foi possível criar o índice");
      throw;
    }
  } catch (const EZeltDbfException& x) {
    // The layer names a key it cannot index with the same words as the check before it.
    if (std::string_view(x.what()).starts_with("Key expression not valid"))
      return "Key expression not valid";
    return "Can't create " + arquivo;
  }
  ::close(trava);
  return {};
}

}  // namespace

std::string ConstruirIndice(TDbfTabela& tabela, const std::string& arquivo,
                            const std::string& chave) {
  const std::string real = ArquivoReal(arquivo);
  // A file put under the name of one that another program has open leaves that program
  // writing into the old one: its next change never reaches the new file, whose keys then lag
  // the table for good. So a file that exists (or the table's own index name, which every open
  // of the table takes up) is replaced only while no other program has the table open, nor the
  // file itself (held so until the new one is in place). A new file of another name is nobody's.
  const bool existe = ExisteArquivo(real);
  const auto absoluto = [](const std::filesystem::path& p) {
    return std::filesystem::absolute(p).lexically_normal().string();
  };
  int velho = -1;
  struct TFechar {
    int& Fd;
    ~TFechar() {
      if (Fd >= 0) ::close(Fd);
    }
  } fechar{velho};
  try {
    const bool estrutural =
        tabela.IndiceEstrutural() && MesmoNome(absoluto(real), absoluto(ArquivoIrmao(tabela.Arquivo(), ".cdx")));
    if (!existe && !estrutural) return Construir(tabela, arquivo, real, chave);
    if (existe) velho = ::open(real.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (velho >= 0 && !TravarFaixa(velho, TTipoTrava::Escrita, kTravaAbertura, 1, false, real))
      return std::string(kIndiceEmUso);
    std::string m;
    if (!tabela.SozinhaNaTabela([&] { m = Construir(tabela, arquivo, real, chave); }))
      return std::string(kIndiceEmUso);
    return m;
  } catch (const EZeltDbfException&) {
    return "Can't create " + arquivo;
  }
}

std::filesystem::path ArquivoDeObraDoIndice(const std::filesystem::path& arquivo) {
  return ArquivoDeObra(arquivo, "index");
}

std::vector<std::filesystem::path> RemoverIndicesAbandonados(const std::filesystem::path& pasta) {
  std::vector<std::filesystem::path> removidos;
  std::error_code ec;
  for (std::filesystem::directory_iterator
           it(pasta.empty() ? std::filesystem::path(".") : pasta, ec),
       fim;
       !ec && it != fim; it.increment(ec)) {
    const std::filesystem::path p = pasta.empty() ? it->path().filename() : it->path();
    std::error_code e2;
    if (p.extension() != ".tmp-index" ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(p, e2)) ||
        ArquivoEmUsoPorOutro(p))
      continue;
    RemoverNome(p, "Cannot remove the file");
    removidos.push_back(p);
  }
  return removidos;
}

void ListarIndiceNovo(std::vector<std::string>& lista, const std::string& arquivo, bool existia) {
  if (existia || Extensao(arquivo) != MaiusculasAscii(kExtensaoDoIndice) ||
      ListaTem(lista, arquivo))
    return;
  const std::size_t n = AFULL(lista);
  if (n >= lista.size()) return;
  lista[n] = arquivo;
  ARRAY_SORT(lista);
}

bool PorNaCelula(TEstadoMalvik& e, int area, int elemento, const std::string& arquivo) {
  std::vector<std::string>& lista = e.NTX[static_cast<std::size_t>(area - 1)];
  if (ListaTem(lista, arquivo)) return false;
  // The cell under the cursor, or the first free one: the list is kept filled from the front.
  const std::size_t celula =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(elemento, 1)), AFULL(lista) + 1);
  if (celula > lista.size()) return false;
  std::string& nome = lista[celula - 1];
  if (nome.empty()) {
    if (e.N_FILES >= kMaximoDeArquivos) return false;
    ++e.N_FILES;
  }
  nome = arquivo;
  return true;
}

namespace {

// The box of Create Index and its items.
class TCaixaIndice {
 public:
  TCaixaIndice(TMalvik& programa, int area, std::string proposto)
      : FP(programa), FCaixa(programa), FArea(area) {
    FCaixa.FILENAME = std::move(proposto);
  }

  int Executar() {
    TEstadoMalvik& e = FP.Estado();
    FCaixa.DEF_EXT = std::string(kExtensaoDoIndice);
    FCaixa.FILES = e.NTX_LIST;
    FCaixa.FI_DONE = [this] { NTX_DONE(); };
    FCaixa.FI_DISP = [this] { NTX_EXIST(); };
    FCaixa.DefinirAcao([this](TCaixaMalvik&) { return DO_INDEX(); });
    FCaixa.DefinirBotoes(4, 5);
    const bool proposto = !FCaixa.FILENAME.empty();
    K_EXP = proposto ? NTX_KEY(FCaixa.FILENAME) : std::string();
    return FCaixa.MULTIBOX(
        13, 17, 9, proposto ? 4 : 2,
        {[this](int c) { return NTX_TITLE(c); }, [this](int c) { return NTX_GETFIL(c); },
         [this](int c) { return NTX_EXP(c); }, [this](int c) { return FCaixa.OK_BUTTON(c); },
         [this](int c) { return FCaixa.CAN_BUTTON(c); },
         [this](int c) { return FCaixa.FILELIST(c); }});
  }

  const std::string& Arquivo() const { return FCaixa.FILENAME; }

 private:
  int NTX_TITLE(int chamada) {
    return FCaixa.BOX_TITLE(chamada, "Index " + SemPasta(FP.Estado().CUR_DBF) + " to...");
  }
  int NTX_GETFIL(int chamada) { return FCaixa.GETFILE(chamada, 4); }
  int NTX_EXP(int chamada) { return FCaixa.GET_EXP(chamada, "KEY    ", 6, K_EXP); }

  // After a name was typed: the key of an existing file is offered; with a key Ok is next,
  // without one the key entry.
  bool NTX_DONE() {
    if (FCaixa.FILENAME.empty()) return false;
    if (K_EXP.empty() && ExisteArquivo(FCaixa.FILENAME)) {
      K_EXP = NTX_KEY(FCaixa.FILENAME);
      NTX_EXP(3);
    }
    if (K_EXP.empty())
      FP.Tela().Teclar(teclas::Baixo);
    else
      FCaixa.TO_OK();
    return true;
  }

  // After a file was chosen in the list.
  void NTX_EXIST() {
    if (K_EXP.empty()) K_EXP = NTX_KEY(FCaixa.FILENAME);
    NTX_GETFIL(3);
    NTX_EXP(3);
  }

  bool DO_INDEX() {
    TEstadoMalvik& e = FP.Estado();
    const std::string& arquivo = FCaixa.FILENAME;
    if (const std::string m = ChecarIndice(e, FP.Areas(), FArea, arquivo, K_EXP); !m.empty()) {
      FP.ERROR_MSG(m);
      return false;
    }
    FP.STAT_MSG("Generating index file");
    const bool existia = ExisteArquivo(arquivo);
    if (const std::string m =
            ConstruirIndice(*FP.Areas().Tabela(static_cast<std::size_t>(FArea)), arquivo, K_EXP);
        !m.empty()) {
      FP.ERROR_MSG(m);
      return false;
    }
    ListarIndiceNovo(e.NTX_LIST, arquivo, existia);
    FP.STAT_MSG("File indexed");
    return true;
  }

  TMalvik& FP;
  TCaixaMalvik FCaixa;
  int FArea;
  std::string K_EXP;
};

}  // namespace

void MAKE_NTX(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  const int area = e.CUR_AREA;
  if (area < 1 || area > kAreasDaVisao || e.DBF[static_cast<std::size_t>(area - 1)].empty()) return;
  const std::size_t a = static_cast<std::size_t>(area - 1);
  const int elemento = std::clamp(e.EL[a][1], 1, kIndicesPorArea);
  const int linha = e.CR[a][1];
  const int coluna = e.COLUMN[a] + 2;
  const std::string celula = e.NTX[a][static_cast<std::size_t>(elemento - 1)];
  programa.Tela().EscreverCom(linha, coluna, PAD(NAME(celula), 8), programa.Cor(2));
  PrepararArea(e, programa.Areas(), area);
  TCaixaIndice caixa(programa, area, celula);
  if (caixa.Executar() == 4) PorNaCelula(e, area, elemento, caixa.Arquivo());
  const std::string agora = e.NTX[a][static_cast<std::size_t>(elemento - 1)];
  programa.Tela().EscreverCom(linha, coluna, PAD(NAME(agora), 8), programa.Cor(1));
  e.CUR_NTX = e.NTX[a][0];
}

}  // namespace zelt::malvik
