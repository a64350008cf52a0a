// platform/dbf/dbf_operacoes.cpp
// Scopes, LOCATE, relations, REPLACE, COPY/APPEND with tables and text files, structure
// tables.
#include "platform/dbf/dbf_operacoes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <system_error>

#include "platform/core/arquivos.hpp"
#include "platform/core/diario.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

namespace {

std::unique_ptr<TDbfExpressao> Condicao(std::string_view texto, const TDbfContextoExpressao& ctx,
                                        const std::string& mensagem) {
  if (TrimView(texto).empty()) return nullptr;
  auto e = TDbfExpressao::Compilar(texto, ctx);
  if (e->Tipo() != 'L' && e->Tipo() != '?')
    throw EZeltDbfExpressao(mensagem, ctx.Tabela != nullptr ? ctx.Tabela->Arquivo() : std::filesystem::path(texto), 1,
                            std::string("expressão do tipo ") + e->Tipo());
  return e;
}

bool Vale(const std::unique_ptr<TDbfExpressao>& e) { return !e || e->Verdadeira(); }

// ALL without WHILE starts at the first record; a WHILE starts where the table stands.
void ComecarEscopo(TDbfTabela& t, const TDbfEscopo& escopo) {
  if (escopo.Tipo == TDbfEscopo::TTipo::Todos && TrimView(escopo.Enquanto).empty()) t.IrPrimeiro();
}

std::uint32_t Limite(const TDbfEscopo& escopo) {
  return escopo.Tipo == TDbfEscopo::TTipo::Proximos ? escopo.Quantos : UINT32_MAX;
}

}  // namespace

void DefinirFiltro(TDbfTabela& tabela, std::string_view expressao, const TDbfContextoExpressao& ctx) {
  std::shared_ptr<TDbfExpressao> e = Condicao(expressao, ctx, "O filtro deve ser uma expressão lógica");
  if (!e) {
    tabela.DefinirFiltro(nullptr);
    return;
  }
  tabela.DefinirFiltro([e](TDbfTabela&) { return e->Verdadeira(); });
}

std::uint32_t PercorrerEscopo(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx,
                              const std::function<void()>& f) {
  auto para = Condicao(escopo.Para, ctx, "A condição FOR deve ser lógica");
  auto enquanto = Condicao(escopo.Enquanto, ctx, "A condição WHILE deve ser lógica");
  ComecarEscopo(tabela, escopo);
  std::uint32_t feitos = 0;
  for (std::uint32_t n = Limite(escopo); n > 0 && !tabela.Eof(); --n) {
    if (!Vale(enquanto)) break;
    if (Vale(para)) {
      f();
      ++feitos;
    }
    if (n > 1) tabela.Pular();
  }
  return feitos;
}

// --- LOCATE ------------------------------------------------------------------------------------

TDbfLocalizador::TDbfLocalizador(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx)
    : FTabela(tabela), FEscopo(escopo) {
  FPara = Condicao(escopo.Para, ctx, "A condição FOR deve ser lógica");
  FEnquanto = Condicao(escopo.Enquanto, ctx, "A condição WHILE deve ser lógica");
}

bool TDbfLocalizador::Localizar() {
  ComecarEscopo(FTabela, FEscopo);
  FVistos = 0;
  return Procurar(Limite(FEscopo));
}

bool TDbfLocalizador::Continuar() {
  const std::uint32_t limite = Limite(FEscopo);
  if (FTabela.Eof() || FVistos >= limite) {
    FTabela.DefinirAchou(false);
    return false;
  }
  FTabela.Pular();
  return Procurar(limite);
}

bool TDbfLocalizador::Procurar(std::uint32_t limite) {
  constexpr std::uint32_t kEntrePerguntas = 256;
  FInterrompida = false;
  for (; !FTabela.Eof(); FTabela.Pular()) {
    if (FVistos >= limite || !Vale(FEnquanto)) break;
    if (FInterromper && FVistos % kEntrePerguntas == kEntrePerguntas - 1 && FInterromper()) {
      FInterrompida = true;
      break;
    }
    ++FVistos;
    if (Vale(FPara)) {
      FTabela.DefinirAchou(true);
      return true;
    }
    if (FVistos >= limite) break;
  }
  FTabela.DefinirAchou(false);
  return false;
}

// --- relations ---------------------------------------------------------------------------------

void TDbfRelacoes::Acrescentar(TDbfTabela& filho, std::string_view expressao, const TDbfContextoExpressao& ctxPai) {
  auto e = TDbfExpressao::Compilar(expressao, ctxPai);
  if (filho.Ordem() == 0 && e->Tipo() != 'N' && e->Tipo() != '?')
    throw EZeltDbfExpressao("Relação sem índice exige um número de registro", filho.Arquivo(), 1,
                            std::string("expressão do tipo ") + e->Tipo());
  FRelacoes.push_back({&filho, std::move(e)});
}

void TDbfRelacoes::Sincronizar() {
  for (auto& r : FRelacoes) {
    const TDbfValor& v = r.Expressao->Avaliar();
    if (r.Filho->Ordem() != 0) {
      r.Filho->Buscar(v);
    } else {
      const bool ok = v.Tipo == 'N' && v.Numero >= 1;
      r.Filho->Ir(ok ? static_cast<std::uint32_t>(v.Numero) : 0);
      r.Filho->DefinirAchou(!r.Filho->Eof());
    }
  }
}

// --- values --------------------------------------------------------------------------------

TDbfValor ValorDoCampo(TDbfTabela& t, std::size_t i) {
  const TDbfCampo& c = t.Campos()[i];
  switch (c.Tipo) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': return TDbfValor::DeNumero(t.Numero(i), c.Decimais);
    case 'D': return TDbfValor::DeData(t.Data(i));
    case 'L': return TDbfValor::DeLogico(t.Logico(i));
    case 'M': return TDbfValor::DeTexto(t.Memo(i));
    default: return TDbfValor::DeTexto(t.Bytes(i));
  }
}

void GravarValor(TDbfTabela& t, std::size_t i, const TDbfValor& v) {
  const TDbfCampo& c = t.Campos()[i];
  const auto recusar = [&]() {
    throw EZeltDbfException("Tipo " + std::string(1, v.Tipo) + " não cabe no campo " + c.Nome + " (" + c.Tipo + ")",
                            t.Arquivo());
  };
  switch (c.Tipo) {
    case 'C': case 'M': {
      std::string texto;
      switch (v.Tipo) {
        case 'C': texto = v.Texto; break;
        case 'N': texto = FormatarDecimal(v.Numero, v.Decimais); break;
        case 'D': texto = expressao_detalhe::DtoS(v.Numero); break;
        case 'L': texto = v.Logico ? "T" : "F"; break;
        default: recusar();
      }
      t.GravarTexto(i, texto);
      return;
    }
    case 'N': case 'F':
      if (v.Tipo == 'N') t.GravarNumero(i, v.Numero);
      else if (v.Tipo == 'C') t.GravarNumero(i, std::strtod(Trim(v.Texto).c_str(), nullptr));  // VAL()
      else recusar();
      return;
    case 'D':
      if (v.Tipo == 'D') t.GravarData(i, DataDoDiaJuliano(v.Numero));
      else if (v.Tipo == 'C') t.GravarData(i, DataDoDiaJuliano(expressao_detalhe::StoD(Trim(v.Texto))));
      else recusar();
      return;
    case 'L':
      if (v.Tipo == 'L') t.GravarLogico(i, v.Logico);
      else if (v.Tipo == 'C') t.GravarLogico(i, !v.Texto.empty() && std::string_view("TtYy").find(v.Texto[0]) != std::string_view::npos);
      else recusar();
      return;
    default:
      recusar();
  }
}

// --- REPLACE -------------------------------------------------------------------------------

std::uint32_t Substituir(TDbfTabela& tabela, const std::vector<std::pair<std::string, std::string>>& atribuicoes,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx) {
  struct TAlvo {
    std::size_t Campo;
    std::unique_ptr<TDbfExpressao> Valor;
  };
  std::vector<TAlvo> alvos;
  for (const auto& [nome, expressao] : atribuicoes) {
    const int i = tabela.IndiceCampo(Trim(nome));
    if (i < 0) throw EZeltDbfException("Campo " + nome + " não existe", tabela.Arquivo());
    auto e = TDbfExpressao::Compilar(expressao, ctx);
    const char tf = tabela.Campos()[static_cast<std::size_t>(i)].Tipo;
    const char te = e->Tipo();
    const bool combina = te == '?' || te == (tf == 'F' ? 'N' : tf) || tf == 'M';
    if (!combina)
      throw EZeltDbfExpressao("Tipo do valor não combina com o campo", tabela.Arquivo(), 1,
                              "campo " + nome + " (" + tf + "), valor " + te);
    alvos.push_back({static_cast<std::size_t>(i), std::move(e)});
  }
  const bool jaTravada = tabela.ArquivoTravado();
  if (!tabela.TravarArquivo()) throw EZeltDbfException("Tabela travada por outra estação", tabela.Arquivo());
  // The records of the scope are taken first and written afterwards: a new key of the
  // controlling order moves its record, and walking on from its new place would skip records
  // or visit one twice. Written in file order, they are read sequentially.
  std::vector<std::uint32_t> registros;
  try {
    PercorrerEscopo(tabela, escopo, ctx, [&]() { registros.push_back(tabela.Registro()); });
    const std::uint32_t fim = tabela.Registro();
    std::sort(registros.begin(), registros.end());
    // One mark on the indexes for the whole command, on the disk before its first write.
    TDbfLote lote(tabela);
    for (const std::uint32_t r : registros) {
      tabela.Ir(r);
      for (auto& a : alvos) GravarValor(tabela, a.Campo, a.Valor->Avaliar());
    }
    tabela.Ir(fim);
    lote.Concluir();
  } catch (...) {
    if (!jaTravada) tabela.Destravar();
    throw;
  }
  if (!jaTravada) tabela.Destravar();
  return static_cast<std::uint32_t>(registros.size());
}

// --- COPY TO -------------------------------------------------------------------------------

namespace {

constexpr const char* kFalhaNaCopia = "Não foi possível criar o arquivo";

bool ExisteNome(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// A whole file of the folder (a journal, a text to append from): a regular file only, and never
// more than maximo + 1 of its bytes (a longer one comes back longer than maximo, unread beyond).
std::string LerTextoDaPasta(const std::filesystem::path& arquivo,
                            std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max() - 1) {
  constexpr TTextosArquivo kTextos{"Falha ao ler o arquivo", "Falha ao ler o arquivo",
                                   "Falha ao ler o arquivo"};
  const int fd =
      AbrirArquivoDaPasta(arquivo, O_RDONLY, kTextos.FalhaLeitura, "Arquivo não encontrado");
  struct TFechar {
    int Fd;
    ~TFechar() { ::close(Fd); }
  } fechar{fd};
  std::string dados(std::min(TamanhoDoArquivo(fd, arquivo, kTextos), maximo + 1), '\0');
  LerExato(fd, 0, dados.data(), dados.size(), arquivo, kTextos);
  return dados;
}

// The file's data on the disk before a name leads to it.
void SincronizarArquivo(const std::filesystem::path& arquivo) {
  const int fd = AbrirArquivoDaPasta(arquivo, O_RDONLY, "Falha ao gravar o arquivo",
                                     "Falha ao gravar o arquivo");
  const int r = ::fsync(fd);
  const int erro = errno;
  ::close(fd);
  if (r != 0) throw EZeltDbfException("Falha ao gravar o arquivo", arquivo, std::strerror(erro));
}

// The work files of a copy, removed unless the copy put them in place: a killed copy leaves
// them under their work names only (ArquivoDeObraDaCopia), a failed one (a full disk) none.
struct TObrasDaCopia {
  std::vector<std::filesystem::path> Nomes;
  bool Feita = false;
  ~TObrasDaCopia() {
    if (Feita) return;
    for (const auto& n : Nomes) ::unlink(n.c_str());
  }
};

// --- the journal of a copy over a table ---------------------------------------------------
//
// Once the copy is whole under its work names (synced), a journal beside them says what the
// copy does to put itself in place: which old files go (each known by device and inode, so a
// file that took the name since is never removed), which work file takes which name. From then
// on the copy is finished by whoever gets there: the copy itself, or, after a kill, the next
// start (ResolverCopiasInterrompidas), never undone. The journal is written under a draft
// name, synced and renamed, so it is whole or absent.

// The journal names only its own copy's files, so that a journal written by hand or by another
// station (the data folder is shared), or damaged on the disk, never renames or removes another
// table: "OUT.tmp-copy.JNL" is the journal of a copy to OUT, and it may name OUT's table, its
// memo file and index (its companions, "OUT.FPT", "OUT.cdx", "OUT.DBT"), and the work files
// "OUT.tmp-copy.<ext>" and "OUT.tmp-copy.FPT". Its last line is the seal, the digest of the
// lines before it, and it is read as every journal is (platform/core/diario.hpp: a regular file
// only, no link followed, never past 64 KiB). A journal of the first layout (no digest) is read
// with the same checks, and applied only when it removes every file of the old table that would
// otherwise stay beside the copy.
constexpr std::string_view kCabecalhoDiarioDaCopia = "ZELT-COPIA\t2";
constexpr std::string_view kCabecalhoDiarioDaCopiaAntigo = "ZELT-COPIA\t1";
constexpr std::string_view kSeloDoDiarioDaCopia = "fim\t";
// A copy's journal has a handful of short lines: anything far longer is no journal.
constexpr std::uint64_t kMaiorDiarioDaCopia = 64 * 1024;

struct TDiarioDaCopia {
  std::filesystem::path Diario;  // "OUT.tmp-copy.JNL"
  std::filesystem::path Obra;    // the work table, which takes the target's name last
  std::filesystem::path Destino;
  struct TMovido {
    std::filesystem::path De, Para;
  };
  std::vector<TMovido> Movidos;  // the work memo file over the target's memo name
  struct TRemovido {
    std::filesystem::path Nome;
    std::uint64_t Dispositivo = 0, Inode = 0;
  };
  std::vector<TRemovido> Removidos;  // in order: the old table (with memos), then its companions
};

std::filesystem::path DiarioDaCopia(const std::filesystem::path& obra) {
  std::filesystem::path d = obra;
  return d.replace_extension(".JNL");
}

std::filesystem::path PastaDe(const std::filesystem::path& p) {
  return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

void GravarDiarioDaCopia(const TDiarioDaCopia& d) {
  std::string t = std::string(kCabecalhoDiarioDaCopia) + "\n";
  t += "destino\t" + d.Destino.filename().string() + "\t" + d.Obra.filename().string() + "\n";
  for (const auto& m : d.Movidos)
    t += "mover\t" + m.De.filename().string() + "\t" + m.Para.filename().string() + "\n";
  for (const auto& r : d.Removidos)
    t += "remover\t" + r.Nome.filename().string() + "\t" + std::to_string(r.Dispositivo) + "\t" +
         std::to_string(r.Inode) + "\n";
  t = SelarDiario(t, kSeloDoDiarioDaCopia);
  std::filesystem::path rascunho = d.Diario;
  rascunho.replace_extension(".JNW");
  const int fd = CriarArquivoNovo(rascunho, kFalhaNaCopia);
  struct TFechar {
    int Fd;
    ~TFechar() { ::close(Fd); }
  } fechar{fd};
  constexpr TTextosArquivo kTextos{"Falha ao ler o arquivo", "Falha ao gravar o arquivo",
                                   "Falha ao gravar o arquivo"};
  GravarExato(fd, 0, t, rascunho, kTextos);
  Sincronizar(fd, rascunho, kFalhaNaCopia);
  RenomearDuravel(rascunho, d.Diario, kFalhaNaCopia);
}

using TRecusaDoDiario = TDbfCopiaInterrompida::TRecusa;

// What a journal's reading found: the journal, or why it may not be applied.
struct TLeituraDoDiario {
  TRecusaDoDiario Recusa = TRecusaDoDiario::Nenhuma;
  std::filesystem::path Nome;  // the name at fault (outside the copy, or no regular file)
};

// The copy a journal's own name stands for: "OUT.tmp-copy.JNL" -> "OUT".
std::string AlvoDoDiario(const std::filesystem::path& diario) {
  const std::string tronco = diario.stem().string();
  return tronco.substr(0, tronco.size() - kSufixoObraDaCopia.size());
}

// Whether nome is alvo's file with one of the extensions (any letter case), "" standing for any.
bool DoAlvo(const std::filesystem::path& nome, const std::string& alvo,
            std::initializer_list<std::string_view> extensoes) {
  if (nome.stem().string() != alvo || !nome.has_extension()) return false;
  const std::string ext = MaiusculasAscii(nome.extension().string());
  if (ext == ".JNL" || ext == ".JNW") return false;
  return std::any_of(extensoes.begin(), extensoes.end(), [&](std::string_view e) {
    return e.empty() || ext == MaiusculasAscii(std::string(e));
  });
}

// A decimal number and nothing else.
bool NumeroDoDiario(const std::string& texto, std::uint64_t& n) {
  const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), n);
  return !texto.empty() && r.ec == std::errc() && r.ptr == texto.data() + texto.size();
}

// The journal as written, each name checked against the copy the journal's name stands for. A
// journal that is no regular file (a link included: never followed) or longer than any journal
// is refused unread.
TLeituraDoDiario LerDiarioDaCopia(const std::filesystem::path& diario, TDiarioDaCopia& d) {
  using R = TRecusaDoDiario;
  using E = TEstadoDoDiario;
  TDiarioSelado lido = LerDiarioSelado(diario, kMaiorDiarioDaCopia, kSeloDoDiarioDaCopia);
  bool antigo = false;
  switch (lido.Estado) {
    case E::Ausente:
      return {};  // its copy finished meanwhile
    case E::Ligacao:
    case E::NaoComum:
      return {R::NaoComum, diario};
    case E::Grande:
      return {R::Grande, diario};
    case E::Ilegivel:
      throw EZeltDbfException("Falha ao ler o arquivo", diario, lido.Detalhe);
    case E::Cortado:
    case E::SeloErrado:
      return {R::Danificado, {}};
    case E::Inteiro:
      if (!lido.Texto.starts_with(std::string(kCabecalhoDiarioDaCopia) + "\n"))
        return {R::Danificado, {}};
      break;
    case E::SemSelo:
      // Only the first layout has no digest; the current one without it was cut short.
      antigo = lido.Texto.starts_with(std::string(kCabecalhoDiarioDaCopiaAntigo) + "\n");
      if (!antigo) return {R::Danificado, {}};
      break;
  }
  const std::string texto = std::move(lido.Texto);
  const std::filesystem::path pasta = PastaDe(diario);
  const auto nome = [&](const std::string& n, std::filesystem::path& p) {
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos) return false;
    p = diario.has_parent_path() ? pasta / n : std::filesystem::path(n);
    return true;
  };
  const std::string alvo = AlvoDoDiario(diario);
  d.Diario = diario;
  std::vector<std::string> linhas = Dividir(texto, '\n');
  if (linhas.empty() || !linhas.back().empty()) return {R::Danificado, {}};  // cut mid-line
  linhas.pop_back();
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    const std::vector<std::string> c = Dividir(linhas[i], '\t');
    if (c.size() == 3 && c[0] == "destino" && d.Destino.empty()) {
      if (!nome(c[1], d.Destino) || !nome(c[2], d.Obra)) return {R::Danificado, {}};
      if (!DoAlvo(d.Destino, alvo, {""})) return {R::NomeAlheio, d.Destino};
      if (d.Obra != ArquivoDeObraDaCopia(d.Destino)) return {R::NomeAlheio, d.Obra};
    } else if (c.size() == 3 && c[0] == "mover") {
      TDiarioDaCopia::TMovido m;
      if (!nome(c[1], m.De) || !nome(c[2], m.Para)) return {R::Danificado, {}};
      if (!DoAlvo(m.De, alvo + std::string(kSufixoObraDaCopia), {".FPT"}))
        return {R::NomeAlheio, m.De};
      if (!DoAlvo(m.Para, alvo, {".FPT"})) return {R::NomeAlheio, m.Para};
      d.Movidos.push_back(std::move(m));
    } else if (c.size() == 4 && c[0] == "remover") {
      TDiarioDaCopia::TRemovido r;
      if (!nome(c[1], r.Nome) || !NumeroDoDiario(c[2], r.Dispositivo) ||
          !NumeroDoDiario(c[3], r.Inode))
        return {R::Danificado, {}};
      d.Removidos.push_back(std::move(r));
    } else {
      return {R::Danificado, {}};
    }
  }
  if (d.Destino.empty()) return {R::Danificado, {}};
  // What goes is the old table itself or one of its companions, nothing else.
  for (const auto& r : d.Removidos)
    if (r.Nome != d.Destino && !DoAlvo(r.Nome, alvo, {".cdx", ".FPT", ".DBT"}))
      return {R::NomeAlheio, r.Nome};
  // The first layout has no digest, so a journal that lost its last lines reads as whole: it is
  // applied only when it leaves none of the old table's own files beside the copy, as that
  // layout's writer listed each of them (the old table itself when the copy's memo file takes
  // its memo's name; its index and memo files). A file under those names that it does not
  // remove would stay beside the copy: the old bag beside the new table misses every seek.
  if (antigo) {
    const auto removido = [&](const std::filesystem::path& f) {
      return std::any_of(d.Removidos.begin(), d.Removidos.end(),
                         [&](const TDiarioDaCopia::TRemovido& r) { return r.Nome == f; });
    };
    std::vector<std::filesystem::path> deixados;
    if (!d.Movidos.empty() && ExisteNome(d.Obra)) deixados.push_back(d.Destino);
    for (const std::string_view ext : {".cdx", ".DBT", ".FPT"}) {
      if (ext == ".FPT" && !d.Movidos.empty()) continue;  // the copy's memo file takes the name
      deixados.push_back(ArquivoIrmaoProprio(d.Destino, ext));
    }
    for (const auto& f : deixados) {
      struct stat st {};
      if (::lstat(f.c_str(), &st) == 0 && !removido(f)) return {R::Incompleto, f};
    }
  }
  // The work files that take names are files, not links, FIFOs or folders under the work names.
  std::vector<std::filesystem::path> obras{d.Obra};
  for (const auto& m : d.Movidos) obras.push_back(m.De);
  for (const auto& o : obras) {
    struct stat st {};
    if (::lstat(o.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {R::NaoComum, o};
  }
  return {};
}

// Puts the copy in place as its journal says; each step is skipped when done already, so a
// second run goes on where a killed one stopped. The old files go first (a program opening the
// target then finds no table rather than the new memos under the old records, or the old
// index beside the new table), the work files take their names, the table's last.
void ConcluirCopia(const TDiarioDaCopia& d) {
  for (const auto& r : d.Removidos) {
    struct stat st {};
    if (::lstat(r.Nome.c_str(), &st) != 0 || st.st_dev != r.Dispositivo || st.st_ino != r.Inode)
      continue;
    try {
      ExigirArquivoLivre(r.Nome);
    } catch (const EZeltDbfException&) {
      continue;  // open in this program under another table: it stays
    }
    RemoverNome(r.Nome, kFalhaNaCopia);
  }
  for (const auto& m : d.Movidos)
    if (ExisteNome(m.De)) RenomearDuravel(m.De, m.Para, kFalhaNaCopia);
  if (ExisteNome(d.Obra)) RenomearDuravel(d.Obra, d.Destino, kFalhaNaCopia);
  RemoverNome(d.Diario, kFalhaNaCopia);
}

}  // namespace

bool ArquivoEmUsoPorOutro(const std::filesystem::path& arquivo) {
  const int fd = AbrirArquivoRegular(arquivo, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno != ENOENT;
  bool livre = false;
  try {
    livre = TravarFaixa(fd, TTipoTrava::Escrita, kTravaAbertura, 1, false, arquivo);
  } catch (const EZeltDbfException&) {}
  ::close(fd);
  return !livre;
}

std::filesystem::path ArquivoDeObraDaCopia(const std::filesystem::path& destino) {
  return destino.parent_path() /
         (destino.stem().string() + std::string(kSufixoObraDaCopia) + destino.extension().string());
}

std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destinoDado,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx) {
  const std::filesystem::path destino = LocalizarArquivo(destinoDado, ".DBF");
  const std::filesystem::path obra = ArquivoDeObraDaCopia(destino);
  bool temMemo = false;
  for (const TDbfCampo& c : origem.Campos()) temMemo = temMemo || c.Tipo == 'M';
  const std::filesystem::path memo = ArquivoIrmaoProprio(destino, ".FPT");
  ExigirArquivoLivre(destino);
  if (temMemo) {
    ExigirArquivoLivre(memo);
    if (const std::filesystem::path dona = TabelaDona(memo, destino); !dona.empty())
      throw EZeltDbfException("Arquivo de memo de outra tabela", memo, dona.filename().string());
  }
  TDiarioDaCopia diario;
  diario.Diario = DiarioDaCopia(obra);
  diario.Obra = obra;
  diario.Destino = destino;
  // The table the copy replaces: held as an exclusive open holds it (a program that has it
  // open keeps it, and the copy fails), and its own memo file and structural index known by
  // the file they are, so that only those go with it.
  const auto remover = [&](const std::filesystem::path& nome, const struct stat& st) {
    diario.Removidos.push_back(
        {nome, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  };
  struct stat st {};
  int velha = -1;
  struct TFechar {
    int& Fd;
    ~TFechar() {
      if (Fd >= 0) ::close(Fd);
    }
  } fecharVelha{velha};
  if (::lstat(destino.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    velha = AbrirArquivoRegular(destino, O_RDWR | O_NOFOLLOW);
    if (velha >= 0) {
      if (!TravarFaixa(velha, TTipoTrava::Escrita, kTravaAbertura, 1, false, destino))
        throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", destino);
      // With memos of its own the copy's memo file takes the old one's name: the old table's
      // name goes first, so that no moment pairs the old records with the new memos.
      if (temMemo) remover(destino, st);
      unsigned char cab[32] = {};
      if (::pread(velha, cab, sizeof cab, 0) == static_cast<ssize_t>(sizeof cab)) {
        const auto propria = [&](std::string_view ext, bool dela) {
          if (!dela) return;
          const std::filesystem::path f = ArquivoIrmaoProprio(destino, ext);
          struct stat sf {};
          // A link is never the table's own file: it leads to another's.
          if (::lstat(f.c_str(), &sf) == 0 && S_ISREG(sf.st_mode) && sf.st_nlink == 1 &&
              TabelaDona(f, destino).empty())
            remover(f, sf);
        };
        const bool memoDela = cab[0] == 0x83 || cab[0] == 0x8B || cab[0] == 0xF5 ||
                              (cab[0] == 0x30 && (cab[28] & 0x02));
        propria(".cdx", (cab[28] & 0x01) != 0);
        if (!temMemo) propria(".FPT", memoDela);
        propria(".DBT", memoDela);
      }
    }
  }
  // An index file of the target's name that is a link (symbolic, or a second name of a file)
  // leads to another table's index, which the first index made on the copy would be written
  // into: the link goes, never the file it leads to.
  {
    const std::filesystem::path cdx = ArquivoIrmaoProprio(destino, ".cdx");
    struct stat ligado {};
    if (::lstat(cdx.c_str(), &ligado) == 0 && (S_ISLNK(ligado.st_mode) || ligado.st_nlink > 1) &&
        TabelaDona(cdx, destino).empty())
      remover(cdx, ligado);
  }
  // Built whole under the work name (its memo file beside it under the same), synced, then put
  // in place under the journal: a kill or a full disk never leaves a partial table under the
  // name, and a kill once the copy is whole leaves it for the next start to finish.
  TObrasDaCopia obras;
  obras.Nomes = {obra, ArquivoIrmaoProprio(obra, ".FPT")};
  if (temMemo) diario.Movidos.push_back({obras.Nomes[1], memo});
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  o.DriverIdioma = origem.DriverIdioma();
  o.Versao = TDbfOpcoesCriacao::VersaoQueConserva(origem.Versao());  // a Visual FoxPro table's copy is one too
  std::uint32_t feitos = 0;
  {
    auto novo = TDbfTabela::Criar(obra, origem.Campos(), o);
    const std::size_t n = origem.Campos().size();
    feitos = PercorrerEscopo(origem, escopo, ctx, [&]() {
      novo->Acrescentar();
      for (std::size_t i = 0; i < n; ++i) {
        if (origem.Campos()[i].Tipo == 'M')
          novo->GravarMemo(i, origem.Memo(i));
        else
          novo->GravarBytes(i, origem.Bytes(i));
      }
      if (origem.Excluido()) novo->Excluir();
    });
    novo->Fechar();
  }
  // Held as a table's exclusive open while it is put in place: the mark by which a start tells
  // a running copy's work files from a killed one's.
  const int obraFd = AbrirArquivoDaPasta(obra, O_RDWR | O_NOFOLLOW, "Falha ao gravar o arquivo",
                                         "Falha ao gravar o arquivo");
  struct TFecharObra {
    int Fd;
    ~TFecharObra() { ::close(Fd); }
  } fecharObra{obraFd};
  TravarFaixa(obraFd, TTipoTrava::Escrita, kTravaAbertura, 1, false, obra);
  Sincronizar(obraFd, obra, kFalhaNaCopia);
  if (temMemo) SincronizarArquivo(obras.Nomes[1]);
  if (diario.Movidos.empty() && diario.Removidos.empty()) {
    RenomearDuravel(obra, destino, kFalhaNaCopia);  // one name over another: nothing to finish
  } else {
    GravarDiarioDaCopia(diario);
    obras.Feita = true;  // whole: from here on it is finished, never removed
    ConcluirCopia(diario);
  }
  obras.Feita = true;
  return feitos;
}

std::vector<TDbfCopiaInterrompida> ResolverCopiasInterrompidas(
    const std::filesystem::path& pastaDada) {
  const std::filesystem::path pasta = pastaDada.empty() ? std::filesystem::path(".") : pastaDada;
  std::vector<std::filesystem::path> nomes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    nomes.push_back(pastaDada.empty() ? it->path().filename() : it->path());
  std::sort(nomes.begin(), nomes.end());
  const auto daObra = [](const std::filesystem::path& p) {
    return p.stem().string().ends_with(kSufixoObraDaCopia);
  };
  const auto extensao = [](const std::filesystem::path& p) {
    return MaiusculasAscii(p.extension().string());
  };
  std::vector<TDbfCopiaInterrompida> r;
  // The copies whose journal was refused: none of their files is touched, their work files
  // included (the copy may be whole there, with the old table gone already).
  std::set<std::string> recusadas;
  // Copies whose work files were whole: finished.
  for (const std::filesystem::path& p : nomes) {
    if (!daObra(p) || extensao(p) != ".JNL") continue;
    TDiarioDaCopia d;
    const TLeituraDoDiario lido = LerDiarioDaCopia(p, d);
    if (lido.Recusa != TRecusaDoDiario::Nenhuma) {
      recusadas.insert(p.stem().string());
      r.push_back({.Tabela = p.parent_path() / AlvoDoDiario(p),
                   .Recusa = lido.Recusa,
                   .Diario = p,
                   .Nome = lido.Nome});
      continue;
    }
    if (d.Destino.empty()) continue;             // gone: its copy finished it meanwhile
    if (ArquivoEmUsoPorOutro(d.Obra)) continue;  // a copy running now finishes itself
    ConcluirCopia(d);
    r.push_back({.Tabela = d.Destino, .Concluida = true});
  }
  // Copies killed before they were whole: their work files go (a table with its memo file, a
  // text, a journal's draft), unless a running copy holds them.
  for (const std::filesystem::path& p : nomes) {
    const std::string ext = extensao(p);
    if (!daObra(p) || ext == ".JNL" || recusadas.contains(p.stem().string())) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A memo file goes with its work table; alone (a power cut kept it and lost the table, as a
    // work table is made before its memo file) it goes by itself.
    std::filesystem::path tabela = p;
    tabela.replace_extension(".DBF");
    if (ext == ".FPT" && ExisteNome(tabela)) continue;
    if (ext == ".JNW" || ext == ".FPT") {
      if (ArquivoEmUsoPorOutro(tabela)) continue;
    } else if (ArquivoEmUsoPorOutro(p)) {
      continue;
    }
    // The target it was for: the stem without the work suffix, with the table's extension.
    const std::string tronco = p.stem().string();
    TDbfCopiaInterrompida c;
    c.Tabela =
        p.parent_path() / (tronco.substr(0, tronco.size() - kSufixoObraDaCopia.size()) +
                           (ext == ".JNW" || ext == ".FPT" ? ".DBF" : p.extension().string()));
    RemoverNome(p, kFalhaNaCopia);
    c.Removidos.push_back(p);
    const std::filesystem::path memo = p.parent_path() / (p.stem().string() + ".FPT");
    if (ext != ".JNW" && ext != ".FPT" && ExisteNome(memo) && !ArquivoEmUsoPorOutro(memo)) {
      RemoverNome(memo, kFalhaNaCopia);
      c.Removidos.push_back(memo);
    }
    r.push_back(std::move(c));
  }
  return r;
}

namespace {

std::string TextoLogico(std::string_view b) {
  return !b.empty() && std::string_view("TtYy").find(b[0]) != std::string_view::npos ? "T" : "F";
}

}  // namespace

std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destinoDado,
                         TDbfFormatoTexto formato, const TDbfEscopo& escopo,
                         const TDbfContextoExpressao& ctx) {
  // Written whole under a work name and renamed over the name: an old file of that name (or a
  // link to any file) only loses the name, and a kill or a full disk leaves no partial file
  // under it.
  const std::filesystem::path destino = destinoDado;
  TObrasDaCopia obras;
  obras.Nomes = {ArquivoDeObraDaCopia(destino)};
  const std::filesystem::path& obra = obras.Nomes[0];
  ExigirArquivoLivre(destino);
  const int fd = CriarArquivoNovo(obra, kFalhaNaCopia);
  struct TFechar {
    int Fd;
    ~TFechar() { ::close(Fd); }
  } fechar{fd};
  // Held as a table's exclusive open: the mark by which a later start tells a running copy's
  // work file from a killed one's.
  TravarFaixa(fd, TTipoTrava::Escrita, kTravaAbertura, 1, false, obra);
  constexpr TTextosArquivo kTextos{"Falha ao ler o arquivo", "Falha ao gravar o arquivo", "Falha ao gravar o arquivo"};
  std::string saida;
  std::uint64_t gravados = 0;
  const auto descarregar = [&] {
    GravarExato(fd, gravados, saida, obra, kTextos);
    gravados += saida.size();
    saida.clear();
  };
  std::string linha;
  const std::uint32_t feitos = PercorrerEscopo(origem, escopo, ctx, [&]() {
    linha.clear();
    bool primeiro = true;
    for (std::size_t i = 0; i < origem.Campos().size(); ++i) {
      const TDbfCampo& c = origem.Campos()[i];
      if (c.Tipo == 'M') continue;
      const std::string_view b = origem.Bytes(i);
      if (formato == TDbfFormatoTexto::Sdf) {
        if (c.Tipo == 'L') linha += TextoLogico(b);
        else linha += b;
        continue;
      }
      if (!primeiro) linha += ',';
      primeiro = false;
      if (c.Tipo == 'C') linha += "\"" + std::string(TrimDireitaView(b)) + "\"";
      else if (c.Tipo == 'L') linha += TextoLogico(b);
      else linha += TrimView(b);
    }
    linha += "\r\n";
    saida += linha;
    if (saida.size() >= 256 * 1024) descarregar();
  });
  saida += '\x1A';
  descarregar();
  Sincronizar(fd, obra, kFalhaNaCopia);
  RenomearDuravel(obra, destino, kFalhaNaCopia);
  obras.Feita = true;
  return feitos;
}

// --- APPEND FROM ---------------------------------------------------------------------------

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, const TDbfEscopo& escopo) {
  auto fonte = TDbfTabela::Abrir(origem, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true,
                                          .Ambiente = destino.Ambiente()});
  std::vector<std::pair<std::size_t, std::size_t>> pares;  // source field -> target field
  // Texts into texts and fields of the same definition: the bytes as they are (cut or padded).
  std::vector<std::pair<std::size_t, std::size_t>> iguais;
  for (std::size_t i = 0; i < fonte->Campos().size(); ++i) {
    const int j = destino.IndiceCampo(fonte->Campos()[i].Nome);
    if (j < 0) continue;
    const TDbfCampo& a = fonte->Campos()[i];
    const TDbfCampo& b = destino.Campos()[static_cast<std::size_t>(j)];
    const bool mesmo =
        a.Tipo == b.Tipo && a.Tipo != 'M' && (a.Tipo == 'C' || (a.Tamanho == b.Tamanho && a.Decimais == b.Decimais));
    (mesmo ? iguais : pares).emplace_back(i, static_cast<std::size_t>(j));
  }
  TDbfContextoExpressao ctx{.Tabela = fonte.get()};
  // One mark on the indexes for the whole command, on the disk before its first write.
  TDbfLote lote(destino);
  const std::uint32_t feitos = PercorrerEscopo(*fonte, escopo, ctx, [&]() {
    if (!destino.Acrescentar()) throw EZeltDbfException("Tabela travada por outra estação", destino.Arquivo());
    for (const auto& [i, j] : iguais) destino.GravarBytes(j, fonte->Bytes(i));
    for (const auto& [i, j] : pares) GravarValor(destino, j, ValorDoCampo(*fonte, i));
    if (fonte->Excluido()) destino.Excluir();
  });
  lote.Concluir();
  return feitos;
}

namespace {

// The fields of a DELIMITED line: "," separates, double quotes enclose texts.
std::vector<std::string> CamposDelimitados(std::string_view linha) {
  std::vector<std::string> campos;
  std::string atual;
  bool aspas = false;
  for (char c : linha) {
    if (c == '"') aspas = !aspas;
    else if (c == ',' && !aspas) campos.push_back(std::exchange(atual, {}));
    else atual += c;
  }
  campos.push_back(atual);
  return campos;
}

}  // namespace

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato) {
  std::string dados = LerTextoDaPasta(origem);
  if (const std::size_t fim = dados.find('\x1A'); fim != std::string::npos) dados.resize(fim);
  std::vector<std::size_t> campos;
  for (std::size_t i = 0; i < destino.Campos().size(); ++i)
    if (destino.Campos()[i].Tipo != 'M') campos.push_back(i);
  std::uint32_t feitos = 0;
  TDbfLote lote(destino);
  for (std::string_view linha : Dividir(dados, '\n')) {
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (linha.empty()) continue;
    if (!destino.Acrescentar()) throw EZeltDbfException("Tabela travada por outra estação", destino.Arquivo());
    ++feitos;
    std::vector<std::string> valores;
    if (formato == TDbfFormatoTexto::Delimitado) {
      valores = CamposDelimitados(linha);
    } else {
      std::size_t pos = 0;
      for (std::size_t i : campos) {
        const std::size_t w = destino.Campos()[i].Tamanho;
        valores.emplace_back(pos < linha.size() ? linha.substr(pos, w) : std::string_view());
        pos += w;
      }
    }
    for (std::size_t k = 0; k < campos.size() && k < valores.size(); ++k) {
      const TDbfCampo& c = destino.Campos()[campos[k]];
      if (c.Tipo == 'C') destino.GravarTexto(campos[k], valores[k]);
      else GravarValor(destino, campos[k], TDbfValor::DeTexto(valores[k]));
    }
  }
  lote.Concluir();
  return feitos;
}

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato,
                            const TDbfEscopo& escopo) {
  if (escopo.Tipo == TDbfEscopo::TTipo::Todos && TrimView(escopo.Para).empty() && TrimView(escopo.Enquanto).empty())
    return AcrescentarDe(destino, origem, formato);
  // The conditions read each line as the record it becomes: the text goes first into a
  // scratch table of the target's fields, and from there through the scope into the target.
  static std::atomic<unsigned> contador{0};
  std::error_code ec;
  const std::filesystem::path rascunho =
      std::filesystem::temp_directory_path(ec) /
      ("zelt_append_" + std::to_string(::getpid()) + "_" + std::to_string(contador++) + ".dbf");
  std::filesystem::path memo;
  struct TLimpeza {
    const std::filesystem::path& Tabela;
    const std::filesystem::path& Memo;
    ~TLimpeza() {
      std::error_code e;
      std::filesystem::remove(Tabela, e);
      if (!Memo.empty()) std::filesystem::remove(Memo, e);
    }
  } limpeza{rascunho, memo};
  {
    TDbfOpcoesCriacao o;
    o.Substituir = true;
    o.DriverIdioma = destino.DriverIdioma();
    auto t = TDbfTabela::Criar(rascunho, destino.Campos(), o);
    memo = t->ArquivoMemo();
    AcrescentarDe(*t, origem, formato);
    t->Fechar();
  }
  return AcrescentarDe(destino, rascunho, escopo);
}

// --- structure tables ----------------------------------------------------------------------

void CopiarEstruturaEstendida(const TDbfTabela& origem, const std::filesystem::path& destino) {
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  auto t = TDbfTabela::Criar(destino,
                             {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}},
                             o);
  for (const TDbfCampo& c : origem.Campos()) {
    t->Acrescentar();
    t->GravarTexto("FIELD_NAME", c.Nome);
    t->GravarTexto("FIELD_TYPE", std::string(1, c.Tipo));
    const bool largo = c.Tipo == 'C' && c.Tamanho > 255;
    t->GravarNumero("FIELD_LEN", largo ? c.Tamanho % 256 : c.Tamanho);
    t->GravarNumero("FIELD_DEC", largo ? c.Tamanho / 256 : c.Decimais);
  }
  t->Fechar();
}

std::unique_ptr<TDbfTabela> CriarDe(const std::filesystem::path& nova, const std::filesystem::path& estrutura,
                                    const TDbfOpcoesCriacao& opcoes) {
  std::vector<TDbfCampo> campos;
  {
    auto e = TDbfTabela::Abrir(estrutura, {.SomenteLeitura = true});
    for (e->IrPrimeiro(); !e->Eof(); e->Pular()) {
      TDbfCampo c;
      c.Nome = Trim(e->Texto("FIELD_NAME"));
      const std::string tipo = Trim(e->Texto("FIELD_TYPE"));
      c.Tipo = tipo.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(tipo[0])));
      const auto len = static_cast<int>(e->Numero("FIELD_LEN"));
      const auto dec = static_cast<int>(e->Numero("FIELD_DEC"));
      c.Tamanho = static_cast<std::uint16_t>(c.Tipo == 'C' ? len + 256 * dec : len);
      c.Decimais = static_cast<std::uint8_t>(c.Tipo == 'C' ? 0 : dec);
      campos.push_back(std::move(c));
    }
  }
  return TDbfTabela::Criar(nova, std::move(campos), opcoes);
}

}  // namespace zelt
