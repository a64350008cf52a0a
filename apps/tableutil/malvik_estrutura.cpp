// apps/tableutil/malvik_estrutura.cpp
#include "apps/tableutil/malvik_estrutura.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_indice.hpp"
#include "apps/tableutil/malvik_sobras.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace fs = std::filesystem;

namespace {

// A view table opened again is another table object: the relations and filters set on the
// tables are taken off first (the view sets them again), so that none is left pointing at the
// table that goes.
bool Reabrir(TMalvik& p, const std::string& arquivo, const TMalvikRede::TOpcoesUso& opcoes = {}) {
  TabelaReaberta(p);
  return p.Rede().NETUSE(arquivo, opcoes);
}

// The order is the cycle that Space follows in the editor (C, N, D, L, M and back to C), and the
// same string is the list of letters the type column accepts.
constexpr const char* kTipos = "CNDLM";

}  // namespace

// The remainder wraps the last letter round, so M gives C; a letter outside the list also gives C.
char ProximoTipo(char tipo) {
  const std::string_view t(kTipos);
  const std::size_t i = t.find(tipo);
  return i == std::string_view::npos ? 'C' : t[(i + 1) % t.size()];
}

// The names are padded to the nine characters of "Character", so that writing one over another on
// the screen leaves no tail of the longer name behind. An unknown letter shows as Character.
std::string NomeDoTipo(char tipo) {
  switch (tipo) {
    case 'N': return "Numeric  ";
    case 'D': return "Date     ";
    case 'L': return "Logical  ";
    case 'M': return "Memo     ";
    default: return "Character";
  }
}

// The last column the cursor may reach in a row: the width for C, the decimals for N, and the type
// itself for D, L and M, whose width MudarTipo fixes.
int ColunasDoTipo(char tipo) { return tipo == 'C' ? 3 : tipo == 'N' ? 4 : 2; }

// Brings width and decimals into line with the new type. C keeps the width it finds; D, L and M
// force theirs. A C field of 300 turned to N becomes 10 wide, while one of 12 stays at 12, both
// with no decimals.
void MudarTipo(TLinhaEstrutura& l, char tipo) {
  // Choosing the type the row already has must change nothing, or a numeric field would go through
  // the resets below for no reason.
  if (tipo == l.Tipo) return;
  const TLinhaEstrutura antes = l;
  l.Tipo = tipo;
  switch (tipo) {
    case 'C': l.Decimais = 0; break;
    case 'N':
      // From C "with decimals" is a width past 255, which the structure table keeps there.
      if (antes.Tipo == 'C' && antes.Largura > 19) l.Largura = 10;
      if (antes.Tipo == 'C') l.Decimais = 0;
      break;
    case 'D': l.Largura = 8; l.Decimais = 0; break;
    case 'L': l.Largura = 1; l.Decimais = 0; break;
    case 'M': l.Largura = 10; l.Decimais = 0; break;
    default: break;
  }
}

// A width of 256 or more is dropped without a message unless the row is C, because the other types
// have no second field to carry the excess. The stricter limits are left to NivelDoCampo.
void MudarLargura(TLinhaEstrutura& l, int largura) {
  if (l.Tipo == 'C' || largura < 256) l.Largura = largura;
}

// The structure table has three digits for a length, so a C width is split in base 256: 300 is
// stored as length 44 and decimals 1, and 1000 as 232 and 3. Other types are stored as they stand.
std::pair<int, int> LarguraGravada(const TLinhaEstrutura& l) {
  if (l.Tipo == 'C') return {l.Largura % 256, l.Largura / 256};
  return {l.Largura, l.Decimais};
}

// The inverse of LarguraGravada: a C row stored as 44 and 1 comes back as 256 * 1 + 44 = 300 with
// no decimals. Rows must pass through this pair on the way in and out, or a wide C field would
// show its remainder as its width.
TLinhaEstrutura LinhaGravada(std::string nome, char tipo, int len, int dec) {
  TLinhaEstrutura l{std::move(nome), tipo, len, dec};
  if (tipo == 'C') {
    l.Largura = 256 * dec + len;
    l.Decimais = 0;
  }
  return l;
}

// Answers the first rule the row breaks, tested from name to decimals, or 0 when it passes. The
// number is shared with MensagemDoCampo and ColunaDoErro, so the three must change together. The
// index counts from 0, and one past the end throws.
int NivelDoCampo(const std::vector<TLinhaEstrutura>& linhas, std::size_t i) {
  const TLinhaEstrutura& l = linhas.at(i);
  const std::string nome = Trim(l.Nome);
  if (nome.empty()) return 1;
  const auto legal = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  // Digits and the underscore are legal inside a name but not as its first character. Lower case
  // letters fail here too, which lets the duplicate test below compare names exactly.
  if (!std::all_of(nome.begin(), nome.end(), legal) || (nome[0] >= '0' && nome[0] <= '9') || nome[0] == '_')
    return 2;
  for (std::size_t j = 0; j < linhas.size(); ++j)
    if (j != i && Trim(linhas[j].Nome) == nome) return 3;
  // A C field may be 1 to 1024 wide, the other types 1 to 19.
  if (l.Tipo == 'C' ? l.Largura < 1 || l.Largura > 1024 : l.Largura < 1 || l.Largura > 19) return 4;
  if (l.Tipo == 'N') {
    // Two places are set aside from the width, with 15 as the ceiling: width 10 allows 8 decimals,
    // width 17 allows 15 and so do 18 and 19, and widths 1 and 2 allow none.
    const int maximo = l.Largura < 3 ? 0 : l.Largura > 17 ? 15 : l.Largura - 2;
    if (l.Decimais > maximo) return 5;
  }
  return 0;
}

const char* MensagemDoCampo(int nivel) {
  switch (nivel) {
    case 1: return "Blank Field Name";
    case 2: return "Illegal Field Name";
    case 3: return "Duplicate Field Name";
    case 4: return "Invalid Field Width";
    case 5: return "Invalid Decimal Width";
    default: return "";
  }
}

// Turns a level of NivelDoCampo into the editor column where the cursor should land: width errors
// to 3, decimal errors to 4, the name errors to 1.
int ColunaDoErro(int nivel) { return nivel == 4 ? 3 : nivel == 5 ? 4 : 1; }

// Writes the rows as a table of four fields, one record per field described, replacing a file of
// that name. The columns must stay as they are, since the editor reads and writes them by these
// names and CriarDe is given such a file to build a table from.
void GravarEstrutura(const fs::path& arquivo, const std::vector<TLinhaEstrutura>& linhas) {
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  o.Abertura.FsyncNoCommit = false;
  auto t = TDbfTabela::Criar(
      arquivo, {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}}, o);
  for (const auto& l : linhas) {
    t->Acrescentar();
    const auto [len, dec] = LarguraGravada(l);
    t->GravarTexto("FIELD_NAME", l.Nome);
    t->GravarTexto("FIELD_TYPE", std::string(1, l.Tipo));
    t->GravarNumero("FIELD_LEN", len);
    t->GravarNumero("FIELD_DEC", dec);
  }
  t->Fechar();
}

// --- the data carried over -----------------------------------------------------------------

namespace {

unsigned gTextos = 0;  // scratch texts made by this run

// The data of a file on the disk before the swap names it.
void Sincronizar(const fs::path& arquivo) {
  // An empty path stands for a memo or structural index file that the new table does not have.
  if (arquivo.empty()) return;
  const int fd = AbrirArquivoDaPasta(arquivo, O_RDONLY, "Falha ao gravar a tabela",
                                     "Falha ao gravar a tabela");
  const int r = ::fsync(fd);
  // The error number is kept before close, which may set its own and hide why fsync failed.
  const int erro = errno;
  ::close(fd);
  if (r != 0) throw EZeltDbfException("Falha ao gravar a tabela", arquivo, std::strerror(erro));
}

// Removes a work file; a name that leads to a file of a table in use is left alone (it runs on
// failure paths too, which must go on putting the old table back).
void Remover(const fs::path& arquivo) {
  try {
    ExigirArquivoLivre(arquivo);
  } catch (const EZeltDbfException&) {
    return;
  }
  // The overload with an error code does not throw for a file that is missing or cannot be
  // removed, so a failure path keeps the exception it is already handling.
  std::error_code ec;
  fs::remove(arquivo, ec);
}

// An index file of the table as it was: where it is, whether it is the table's structural
// index, and its keys (the tags of a compound file, the one key of an NTX).
struct TIndiceAntigo {
  fs::path Arquivo;
  // Decides when the keys are rebuilt: a structural index is built with the work table and swapped
  // along with it, the others after the swap, on the table under its final name.
  bool Estrutural = false;
  std::vector<TDbfDefinicaoTag> Tags;
};

// Gathers the definitions in a list of its own because they are used long after the old table and
// this index file are closed.
std::vector<TDbfDefinicaoTag> TagsDe(TDbfCdx& bag) {
  std::vector<TDbfDefinicaoTag> tags;
  for (std::size_t i = 0; i < bag.QuantidadeTags(); ++i) {
    TDbfCdxTag& t = bag.Tag(i);
    tags.push_back({.Nome = t.Nome(), .Chave = t.Expressao(), .Para = t.ExpressaoPara(), .Unico = t.Unico(),
                    .Descendente = t.Descendente()});
  }
  return tags;
}

// The keys of the table's structural index and of the index files given, read on the old table.
std::vector<TIndiceAntigo> IndicesAntigos(TDbfTabela& velha, const std::vector<fs::path>& indices) {
  std::vector<TIndiceAntigo> r;
  std::error_code ec;
  // The structural index is recognised by being the same file as the table's .cdx sibling, not by
  // its position among the open index files.
  for (std::size_t i = 0; i < velha.QuantidadeBags(); ++i)
    if (velha.IndiceEstrutural() && fs::equivalent(velha.Bag(i).Arquivo(), ArquivoIrmao(velha.Arquivo(), ".cdx"), ec))
      r.push_back({velha.Bag(i).Arquivo(), true, TagsDe(velha.Bag(i))});
  for (const fs::path& nome : indices) {
    const fs::path arquivo = LocalizarArquivo(nome);
    // Names that lead to no regular file are passed over, and so is a file already in the list:
    // the view may name the structural index as well, or one file under two names, and rebuilding
    // it twice would be wasted work.
    if (!fs::is_regular_file(arquivo, ec) ||
        std::any_of(r.begin(), r.end(), [&](const TIndiceAntigo& a) { return fs::equivalent(a.Arquivo, arquivo, ec); }))
      continue;
    try {
      if (EhNtx(arquivo.string())) {
        const TDbfCabecalhoNtx c = LerCabecalhoNtx(arquivo);
        // An NTX holds one key without a tag name or a FOR condition, so it becomes a list of one
        // unnamed definition; the empty name is what later leaves the word "tag" out of the
        // failure text.
        r.push_back({arquivo, false, {{.Nome = {}, .Chave = c.Expressao, .Para = {}, .Unico = c.Unico}}});
      } else {
        r.push_back({arquivo, false, TagsDe(*TDbfCdx::Abrir(velha, arquivo))});
      }
    } catch (const EZeltDbfException&) {
      // a file that cannot be read holds no key to carry over; the view reports it when opened
    }
  }
  return r;
}

// Each key that still compiles against the new fields is built again in its file; a compound
// file keeps only those (the structural one is left out when none is left). Only the
// structural index (built as the new table's own, to move with it) or only the other index
// files, as estrutural says. What could not be built comes back, one text each.
std::vector<std::string> ReconstruirIndices(TDbfTabela& nova, const std::vector<TIndiceAntigo>& indices, bool estrutural) {
  std::vector<std::string> falhas;
  // Compiling the key and its FOR against the new table is the test for whether the fields it uses
  // are still there. A key on a field that was removed or renamed fails here and is reported
  // instead of stopping the rest.
  const auto compila = [&](const TDbfDefinicaoTag& d) {
    try {
      CompilarChaveIndice(nova, d.Chave, d.Para);
      return true;
    } catch (const EZeltDbfException&) {
      return false;
    }
  };
  for (const TIndiceAntigo& indice : indices) {
    if (indice.Estrutural != estrutural) continue;
    // Builds the text shown to the user: key UPPER(NOME) under tag NOME in CLI.CDX reads "CLI.CDX
    // tag NOME (UPPER(NOME))", and an NTX gives just the file name and the key.
    const auto falhou = [&](const TDbfDefinicaoTag& d) {
      falhas.push_back(indice.Arquivo.filename().string() + (d.Nome.empty() ? "" : " tag " + d.Nome) + " (" +
                       d.Chave + ")");
    };
    std::vector<TDbfDefinicaoTag> boas;
    for (const TDbfDefinicaoTag& d : indice.Tags) {
      if (compila(d)) boas.push_back(d);
      else falhou(d);
    }
    try {
      if (EhNtx(indice.Arquivo.string())) {
        // When the single key no longer compiles, nothing is created here: the NTX file is left as
        // it was and its key is already among the failures.
        if (!boas.empty()) TDbfNtx::Criar(nova, indice.Arquivo, boas[0].Chave, boas[0].Unico);
        continue;
      }
      if (indice.Estrutural) {
        // No file is named, so the tags go to the work table's own index. With no good tag none is
        // created, and the caller then finds no structural index to move.
        for (const TDbfDefinicaoTag& d : boas) nova.CriarTag(d);
        nova.FecharIndices();
        continue;
      }
      // The compound file is made anew and closed before the tags are added one by one, which is
      // how the tags that no longer compile drop out of it.
      TDbfCdx::Criar(nova, indice.Arquivo)->Fechar();
      for (const TDbfDefinicaoTag& d : boas) nova.CriarTag(d, indice.Arquivo);
      nova.FecharIndices();
    } catch (const EZeltDbfException&) {
      // When building stops part way, the keys that had compiled are all reported, including those
      // made before the error, because the state of the file as a whole is then in doubt.
      for (const TDbfDefinicaoTag& d : boas) falhou(d);
    }
  }
  return falhas;
}

}  // namespace

// Works in a fixed order: settle what an earlier change left, read what the old table must hand
// on, build the new table under a work name, swap the files, then rebuild the remaining indexes.
// The answer lists the index keys that could not be rebuilt; other failures are thrown. The caller
// must have closed the table first, since it is opened exclusively here.
std::vector<std::string> AlterarEstrutura(const fs::path& nome, const fs::path& estrutura,
                                          TCopiaEstrutura modo,
                                          const std::vector<fs::path>& indices) {
  const fs::path tabela = LocalizarArquivo(nome, ".DBF");
  const fs::path pasta = tabela.parent_path();
  const fs::path temporaria = ArquivoTemporario(tabela);
  const TSobraDeEstrutura sobra = SobraDeEstrutura(pasta);
  // A journal refused stays as it is, for the shop to look at: a change would write over it.
  if (!sobra.Recusa.empty())
    throw EZeltDbfException("Structure change journal not applied", sobra.Diario, sobra.Recusa);
  if (sobra.Antiga && sobra.Concluida)
    ConcluirEstrutura(pasta);  // only its old files were left to go
  if (sobra.Restauravel)
    throw EZeltDbfException("Temporary file already exists", sobra.Temporaria.empty() ? temporaria : sobra.Temporaria,
                            "left by an interrupted structure change; open the table to restore it");
  // What a change killed while building left goes; one building right now keeps its own.
  if (!RemoverObraAbandonada(pasta))
    throw EZeltDbfCompartilhamento("Tabela em uso por outra estação", ArquivoDeObraDaEstrutura(tabela));
  struct {
    fs::path Memo, Indice;
  } troca;
  // Language driver and version byte of the old table, handed to the new one so that its text
  // keeps its code page.
  std::uint8_t driver = 0;
  std::uint8_t versao = 0;
  std::set<std::uint32_t> excluidos;
  std::vector<TIndiceAntigo> antigos;
  std::vector<TIdentidade> lidos;  // the old table and its memo file as read here
  {
    auto velha = TDbfTabela::Abrir(tabela, {.Modo = TDbfModo::Exclusivo, .SomenteLeitura = true});
    troca.Memo = velha->ArquivoMemo();
    // The memo slot is filled even for a table without one, so the list has a fixed order: the
    // table first, then its memo file.
    lidos = {Identidade(tabela), troca.Memo.empty() ? TIdentidade{} : Identidade(troca.Memo)};
    driver = velha->DriverIdioma();
    versao = velha->Versao();
    antigos = IndicesAntigos(*velha, indices);
    for (const TIndiceAntigo& a : antigos)
      if (a.Estrutural) troca.Indice = a.Arquivo;
    // Deletion marks are collected just for the copy by position, because that one goes through a
    // text file that cannot carry them. A record's first byte is '*' when it is marked deleted.
    if (modo == TCopiaEstrutura::PorPosicao)
      velha->PercorrerRegistros([&](std::uint32_t n, std::string_view r) {
        if (!r.empty() && r[0] == '*') excluidos.insert(n);
      });
  }
  // The new table is built whole under the work name while the old one stays in place, then
  // the two swap names (see malvik_sobras.hpp): a kill leaves the old table, or the new one, or
  // a journal by which the next open finishes or undoes the swap.
  const fs::path obra = ArquivoDeObraDaEstrutura(tabela);
  fs::path obraMemo, obraIndice;
  std::vector<std::string> falhas;
  try {
    TDbfOpcoesCriacao opcoes;
    opcoes.DriverIdioma = driver;
    opcoes.Versao = TDbfOpcoesCriacao::VersaoQueConserva(versao);
    auto nova = CriarDe(obra, estrutura, opcoes);
    // Kept apart because the paths are needed after the new table is closed, both to flush the
    // files and to name them in the swap.
    obraMemo = nova->ArquivoMemo();
    if (modo == TCopiaEstrutura::PorPosicao) {
      // The scratch text lives in the temporary folder under a name of this run's own, so a
      // killed run leaves nothing among the tables and two runs never share it.
      std::error_code ect;
      const fs::path texto =
          fs::temp_directory_path(ect) / ("mmllvvkk_" + std::to_string(::getpid()) + "_" + std::to_string(++gTextos) + ".txt");
      {
        auto velha = TDbfTabela::Abrir(tabela, {.Modo = TDbfModo::Exclusivo, .SomenteLeitura = true});
        TDbfContextoExpressao ctx{.Tabela = velha.get()};
        // An SDF text has fixed columns and no field names, so the data falls into the new fields
        // by place. A field NOME of 20 characters renamed to CLIENTE still finds its text in the
        // same 20 columns, which also means that the widths and order of the fields must not have
        // changed.
        CopiarPara(*velha, texto, TDbfFormatoTexto::Sdf, {}, ctx);
      }
      try {
        AcrescentarDe(*nova, texto, TDbfFormatoTexto::Sdf);
      } catch (...) {
        // The scratch text is removed here as well as after success, and the exception then goes
        // on to the outer handler, which clears the work table.
        Remover(texto);
        throw;
      }
      Remover(texto);
      // The text file has no deletion marks: the records are the same, one line each.
      for (const std::uint32_t n : excluidos) {
        // The set runs in ascending order, so the first number past the last record ends the loop:
        // the rest are larger still.
        if (n > nova->QuantidadeRegistros()) break;
        nova->Ir(n);
        nova->Excluir();
      }
    } else {
      // Reading from the table itself matches fields by name, so they may move, widen or change
      // type; a renamed field finds no source under its new name.
      AcrescentarDe(*nova, tabela);
    }
    // The structural index has to be built before the work table is closed, so that it is one of
    // the files flushed and swapped together.
    falhas = ReconstruirIndices(*nova, antigos, true);
    if (nova->IndiceEstrutural()) obraIndice = ArquivoIrmao(obra, ".cdx");
    // Closed before flushing, so that what the table writes on closing is covered by the fsync.
    nova->Fechar();
    for (const fs::path& f : {obra, obraMemo, obraIndice}) Sincronizar(f);
  } catch (...) {
    // Up to this point the files of the old table have not been replaced, so clearing the work
    // files is enough to undo the attempt.
    RemoverObraDaEstrutura(pasta);
    throw;
  }

  // Each entry pairs a final name with the work file that is to take it; old files have no work
  // file. An old memo or index stays listed even if the new table has none, for instance after its
  // last memo field was removed.
  std::vector<TArquivoDaTroca> velhos{{tabela, {}}}, novos{{tabela, obra}};
  if (!troca.Memo.empty()) velhos.push_back({troca.Memo, {}});
  if (!troca.Indice.empty()) velhos.push_back({troca.Indice, {}});
  if (!obraMemo.empty()) {
    // A dBASE III table comes back with an FPT memo file: its ".DBT" is no name for it.
    const bool mesmoTipo =
        !troca.Memo.empty() && MaiusculasAscii(troca.Memo.extension().string()) ==
                                   MaiusculasAscii(obraMemo.extension().string());
    // A memo file of the same kind keeps the name it had on disk, letter case included; otherwise
    // the name is derived from the table. The kinds are compared by extension without regard to
    // case, so ".fpt" and ".FPT" agree.
    novos.push_back(
        {mesmoTipo ? troca.Memo : ArquivoIrmaoProprio(tabela, obraMemo.extension().string()),
         obraMemo});
  }
  // The index follows the same rule: the old file's own name when there was one, else a .cdx name
  // derived from the table.
  if (!obraIndice.empty())
    novos.push_back(
        {troca.Indice.empty() ? ArquivoIrmaoProprio(tabela, ".cdx") : troca.Indice, obraIndice});
  try {
    TrocarTabela(velhos, novos, lidos);
  } catch (...) {
    // Without a journal the old table is the table and the work files are only in the way;
    // with one, the next open settles the swap and needs them.
    std::error_code ec;
    if (!fs::exists(DiarioDaEstrutura(tabela), ec)) {
      try {
        RemoverObraDaEstrutura(pasta);
      } catch (const EZeltDbfException&) {
        // left for the next open, which removes an abandoned work table
      }
    }
    throw;
  }
  // The other index files are rebuilt on the table in place; each is written whole again.
  bool outros = false;
  for (const TIndiceAntigo& a : antigos) outros = outros || !a.Estrutural;
  if (outros) {
    // This runs after the swap because these index files must be built on the new records. An
    // error thrown here finds the table already in its new structure, while keys that merely fail
    // to build are added to the list.
    auto nova = TDbfTabela::Abrir(tabela, {.Modo = TDbfModo::Exclusivo});
    nova->FecharIndices();
    for (std::string& f : ReconstruirIndices(*nova, antigos, false)) falhas.push_back(std::move(f));
    nova->Fechar();
  }
  return falhas;
}

// --- the editor ----------------------------------------------------------------------------

namespace {

const std::string kFrame = MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
// Holds the structure being edited. The name has no folder, so the file lives in the current one;
// Executar removes it when the editor ends.
constexpr const char* kArquivoEstrutura = "mmllvvkk.ext";
// Lies beyond the areas of the view (1 to 6), so opening the structure table does not push out a
// table of the view.
constexpr std::size_t kAreaEstrutura = 10;
// The ten screen lines, 13 to 22, that show rows of the structure. DesenharLinhas and IrPara both
// rely on these limits.
constexpr int kPrimeiraLinha = 13;
constexpr int kUltimaLinha = 22;
// Screen column of each editor column, indexed from 1 as FColuna is; entry 0 is just a filler.
constexpr int kColunas[5] = {0, 22, 35, 48, 55};

std::string Cp437(std::string_view bytes) { return Cp437ParaUtf8(bytes); }

std::string Repetir(unsigned char byte, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += static_cast<char>(byte);
  return r;
}

// Cuts after the last slash, backslash or colon, so "C:CLI.DBF" gives "CLI.DBF"; a bare name comes
// back unchanged.
std::string SemPasta(const std::string& arquivo) {
  const std::size_t barra = arquivo.find_last_of("\\/:");
  return barra == std::string::npos ? arquivo : arquivo.substr(barra + 1);
}

// A blank, unreadable or overflowing text gives 0, since from_chars leaves the value alone on
// failure. A width of 0 is then refused by NivelDoCampo.
int LerInteiro(const std::string& texto) {
  const std::string t = Trim(texto);
  int v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

// An empty name matches nothing, not even another empty one, which keeps unused areas of the view
// from being taken for a file. Two files on disk are compared as files, so links and different
// spellings agree; if either is missing, the normalised paths are compared without regard to case.
bool MesmoArquivo(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const fs::path pa = LocalizarArquivo(a, ".DBF"), pb = LocalizarArquivo(b, ".DBF");
  if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
  return MaiusculasAscii(pa.lexically_normal().string()) == MaiusculasAscii(pb.lexically_normal().string());
}

// The view's area that holds the file; 0 when none.
int AreaDoArquivo(const TEstadoMalvik& e, const std::string& arquivo) {
  for (int i = 1; i <= kAreasDaVisao; ++i)
    if (MesmoArquivo(e.DBF[static_cast<std::size_t>(i - 1)], arquivo)) return i;
  return 0;
}

// Edits a table's structure as rows of a second table open in area 10. The rows are not cached:
// each read and write goes to that table at once, and the flags below tell how far the current row
// and the whole edit have come. Executar runs Iniciar, the key loop Laco and Terminar; Salvar
// hands the rows to DO_MODSTRU, which writes the real table.
class TEditorEstrutura {
 public:
  explicit TEditorEstrutura(TMalvik& p) : P(p), E(p.Estado()), T(p.Tela()) {}
  void Executar();

 private:
  // --- the rows
  TDbfTabela& Tab() { return *P.Areas().Tabela(kAreaEstrutura); }
  // This and the other row helpers need the structure table open, so they must not be called
  // between FecharEstrutura and AbrirEstrutura.
  std::uint32_t Quantidade() { return Tab().QuantidadeRegistros(); }
  TLinhaEstrutura Ler(std::uint32_t registro);
  void Gravar(std::uint32_t registro, const TLinhaEstrutura& l);
  std::vector<TLinhaEstrutura> Todas();
  TLinhaEstrutura Atual() { return Ler(FReg); }

  // --- the Part's routines
  void STRU_ROW(int linha);
  void STRU_ITEM(bool realcado = false);
  bool NO_APPEND();
  bool STRU_CK(bool mostrar);
  int FIELD_CHECK(bool mostrar);
  void STRU_TITLE();
  bool DO_MODSTRU(TCaixaMalvik& caixa);

  bool Iniciar();
  void Laco();
  void Desenhar();
  void DesenharLinhas();
  void Editar();
  void EditarTipo();
  void Subir(int passos, bool aoPrimeiro);
  void Descer(int passos, bool aoUltimo);
  void IrPara(std::uint32_t registro);
  void Acrescentar();
  void Inserir();
  void Excluir();
  void Salvar();
  void Terminar();
  void AbrirEstrutura();
  void FecharEstrutura();
  bool AbrirNaVisao(const std::string& arquivo);
  void DevolverCompartilhada();

  TMalvik& P;
  TEstadoMalvik& E;
  TTuiTela& T;
  std::string FArquivo;  // the edited table ("" designing a new one)
  std::string FTitulo = "<new file>";
  std::uint32_t FReg = 1;
  int FLinha = kPrimeiraLinha;
  int FColuna = 1;
  // The current row was just appended at the end (FNovo) or inserted (FInserido) and has not
  // passed its check yet; at most one is set, and until then the row does not count as a change.
  bool FNovo = false, FInserido = false;
  // False once the current row has been touched; leaving the row then goes through STRU_CK first.
  bool FConferido = true;
  // Makes Esc ask before the editor is left.
  bool FAlterado = false;
  // True while nothing beyond field names has changed. It is what permits the copy by position on
  // saving, so whatever alters type, width, order or number of fields must clear it.
  bool FSoNomes = true;
  bool FSalvo = false;
  bool FExclusivaPorNos = false;  // the edited table was reopened exclusively for the editor
};

TLinhaEstrutura TEditorEstrutura::Ler(std::uint32_t registro) {
  TDbfTabela& t = Tab();
  t.Ir(registro);
  const std::string tipo = t.Texto("FIELD_TYPE");
  // A row with a blank type is read as C. The name loses just its trailing spaces, so a leading
  // one still reaches the check.
  return LinhaGravada(TrimDireita(t.Texto("FIELD_NAME")), tipo.empty() || tipo[0] == ' ' ? 'C' : tipo[0],
                      static_cast<int>(t.Numero("FIELD_LEN")), static_cast<int>(t.Numero("FIELD_DEC")));
}

void TEditorEstrutura::Gravar(std::uint32_t registro, const TLinhaEstrutura& l) {
  TDbfTabela& t = Tab();
  t.Ir(registro);
  const auto [len, dec] = LarguraGravada(l);
  t.GravarTexto("FIELD_NAME", l.Nome);
  t.GravarTexto("FIELD_TYPE", std::string(1, l.Tipo));
  t.GravarNumero("FIELD_LEN", len);
  t.GravarNumero("FIELD_DEC", dec);
  t.Commit();
}

std::vector<TLinhaEstrutura> TEditorEstrutura::Todas() {
  std::vector<TLinhaEstrutura> r;
  for (std::uint32_t i = 1; i <= Quantidade(); ++i) r.push_back(Ler(i));
  return r;
}

// Draws record FReg on the given line, which need not be FLinha. The line is blanked first, so
// past the last record it stays empty and old text does not show through.
void TEditorEstrutura::STRU_ROW(int linha) {
  std::string vazia = std::string(11, ' ') + "\xB3" + std::string(11, ' ') + "\xB3" + std::string(7, ' ') + "\xB3" +
                      std::string(4, ' ');
  T.EscreverCom(linha, 22, Cp437(vazia), P.Cor(7));
  if (FReg > Quantidade()) return;
  const TLinhaEstrutura l = Atual();
  T.EscreverCom(linha, kColunas[1], PAD(l.Nome, 10), P.Cor(7));
  T.EscreverCom(linha, kColunas[2], NomeDoTipo(l.Tipo), P.Cor(7));
  T.EscreverCom(linha, kColunas[3], LPAD(std::to_string(l.Largura), 4), P.Cor(7));
  if (l.Tipo == 'N') T.EscreverCom(linha, kColunas[4], LPAD(std::to_string(l.Decimais), 3), P.Cor(7));
}

// Redraws just the current cell, highlighted while a key is awaited, and leaves the cursor on it.
void TEditorEstrutura::STRU_ITEM(bool realcado) {
  const TLinhaEstrutura l = Atual();
  const char* cor = realcado ? P.Cor(2) : P.Cor(7);
  switch (FColuna) {
    case 1: T.EscreverCom(FLinha, kColunas[1], PAD(l.Nome, 10), cor); break;
    case 2: T.EscreverCom(FLinha, kColunas[2], NomeDoTipo(l.Tipo), cor); break;
    case 3: T.EscreverCom(FLinha, kColunas[3], LPAD(std::to_string(l.Largura), 4), cor); break;
    default: T.EscreverCom(FLinha, kColunas[4], LPAD(std::to_string(l.Decimais), 3), cor); break;
  }
  T.Posicionar(FLinha, kColunas[FColuna]);
}

void TEditorEstrutura::STRU_TITLE() {
  T.EscreverCom(9, 22, "Structure of " + PAD(FTitulo, 13), P.Cor(7));
  T.EscreverCom(9, 48, "Field " + PAD(std::to_string(FReg), 5), P.Cor(7));
}

int TEditorEstrutura::FIELD_CHECK(bool mostrar) {
  // The check needs the whole list to find duplicates, and counts rows from 0 where the records
  // count from 1.
  const int nivel = NivelDoCampo(Todas(), FReg - 1);
  if (nivel != 0 && mostrar) P.ERROR_MSG(MensagemDoCampo(nivel));
  return nivel;
}

// A row is checked once; a new row that passes is kept, and from then on the change is more
// than a renaming (copying by position would shift the other fields).
bool TEditorEstrutura::STRU_CK(bool mostrar) {
  if (FConferido) return true;
  const int nivel = FIELD_CHECK(mostrar);
  if (nivel != 0) {
    // The cell is drawn in its normal colour before FColuna moves to the column at fault, or the
    // highlight could stay behind in the old one.
    STRU_ITEM();
    FColuna = ColunaDoErro(nivel);
    return false;
  }
  FConferido = true;
  if (FNovo || FInserido) {
    FNovo = FInserido = false;
    FAlterado = true;
    FSoNomes = false;
  }
  return true;
}

// Drops a row that was appended but never properly filled in, and answers true when it did. A
// valid row stays, and so does the sole row of a structure. FReg steps back to the row before, but
// FLinha does not: moving the cursor line is up to the caller.
bool TEditorEstrutura::NO_APPEND() {
  if (!FNovo || Quantidade() <= 1 || FIELD_CHECK(false) == 0) return false;
  Tab().Ir(FReg);
  Tab().Excluir();
  // Packing takes the record out for good, so record numbers keep matching rows without gaps.
  Tab().Pack();
  FNovo = false;
  FConferido = true;
  --FReg;
  return true;
}

void TEditorEstrutura::Desenhar() {
  T.DefinirCores(P.Cor(7));
  T.Caixa(8, 20, 23, 59, kFrame, true);
  STRU_TITLE();
  T.EscreverCom(11, 22, "Field Name   Type        Width   Dec", P.Cor(7));
  T.EscreverCom(12, 20,
                Cp437("\xC6" + Repetir(0xCD, 12) + "\xD1" + Repetir(0xCD, 11) + "\xD1" + Repetir(0xCD, 7) + "\xD1" +
                      Repetir(0xCD, 5) + "\xB5"),
                P.Cor(7));
  T.EscreverCom(23, 33, Cp437("\xCF" + Repetir(0xCD, 11) + "\xCF" + Repetir(0xCD, 7) + "\xCF"), P.Cor(7));
  DesenharLinhas();
}

void TEditorEstrutura::DesenharLinhas() {
  const std::uint32_t atual = FReg;
  // Signed 64-bit, so that the subtraction cannot wrap. STRU_ROW draws whatever FReg names, hence
  // FReg is walked through the visible rows and put back afterwards.
  const std::int64_t topo = static_cast<std::int64_t>(FReg) - (FLinha - kPrimeiraLinha);
  for (int l = kPrimeiraLinha; l <= kUltimaLinha; ++l) {
    FReg = static_cast<std::uint32_t>(topo + (l - kPrimeiraLinha));
    STRU_ROW(l);
  }
  FReg = atual;
  STRU_TITLE();
}

void TEditorEstrutura::IrPara(std::uint32_t registro) {
  const std::int64_t delta = static_cast<std::int64_t>(registro) - FReg;
  const std::int64_t linha = FLinha + delta;
  FReg = registro;
  if (linha >= kPrimeiraLinha && linha <= kUltimaLinha) {
    FLinha = static_cast<int>(linha);
    STRU_TITLE();
  } else {
    FLinha = linha < kPrimeiraLinha ? kPrimeiraLinha : kUltimaLinha;
    DesenharLinhas();
  }
  // The new row may have fewer columns: coming from the decimals of an N row to a D row, the
  // cursor falls back from column 4 to 2.
  FColuna = std::min(FColuna, ColunasDoTipo(Atual().Tipo));
}

void TEditorEstrutura::Subir(int passos, bool aoPrimeiro) {
  if (FReg == 1) return;
  // An unfinished appended row is dropped before the check below, which would otherwise refuse it
  // and hold the cursor there.
  if (NO_APPEND()) {
    FConferido = true;
    STRU_ROW(FLinha);
    if (FLinha > kPrimeiraLinha) {
      --FLinha;
      STRU_TITLE();
    } else {
      DesenharLinhas();
    }
    FColuna = std::min(FColuna, ColunasDoTipo(Atual().Tipo));
    // For a single step, dropping the row was itself the move up; longer jumps go on from the row
    // before it.
    if (passos == 1 && !aoPrimeiro) return;
  }
  if (!STRU_CK(false)) return;
  // Worked out in signed 64-bit so that going above the first row does not wrap: from record 4,
  // nine up gives -5, which max turns into 1.
  const std::uint32_t destino = aoPrimeiro ? 1 : static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{FReg} - passos));
  IrPara(destino);
  if (passos > 1 || aoPrimeiro) DesenharLinhas();
}

void TEditorEstrutura::Descer(int passos, bool aoUltimo) {
  const bool umaLinha = passos == 1 && !aoUltimo;
  // A newly appended row is already the last one, so paging down or jumping to the end has nowhere
  // to go.
  if (!umaLinha && FNovo) return;
  // The message for a bad row appears just when KEYSTROKE holds the Down key, which Laco puts back
  // before that call; the other ways down are refused silently.
  if (!STRU_CK(E.KEYSTROKE == teclas::Baixo)) return;
  if (umaLinha) {
    if (FReg >= Quantidade()) {
      // Down on the last row opens a new one, which is how fields are added at the end.
      Acrescentar();
      return;
    }
    IrPara(FReg + 1);
    return;
  }
  const std::uint32_t ultimo = Quantidade();
  IrPara(aoUltimo ? ultimo : std::min<std::uint32_t>(ultimo, FReg + static_cast<std::uint32_t>(passos)));
  DesenharLinhas();
}

void TEditorEstrutura::Acrescentar() {
  Tab().Acrescentar();
  const std::uint32_t n = Quantidade();
  Gravar(n, TLinhaEstrutura{});
  FNovo = true;
  FConferido = false;
  FColuna = 1;
  IrPara(n);
  // IrPara redraws the rows just when it scrolls, so the new line is painted here for the case
  // where it does not.
  STRU_ROW(FLinha);
}

void TEditorEstrutura::Inserir() {
  if (!STRU_CK(false)) return;
  TDbfTabela& t = Tab();
  t.Acrescentar();
  // Shifts the rows down from the bottom up, so that none is overwritten before it has been
  // copied. With three rows and the cursor on 2, a fourth is added, 3 goes to 4, 2 goes to 3, and
  // 2 becomes the blank row.
  for (std::uint32_t r = Quantidade(); r > FReg; --r) Gravar(r, Ler(r - 1));
  Gravar(FReg, TLinhaEstrutura{});
  FInserido = true;
  FNovo = false;
  FConferido = false;
  FColuna = 1;
  DesenharLinhas();
}

void TEditorEstrutura::Excluir() {
  // A structure keeps at least one row, which the rest of the editor counts on when it reads the
  // current one.
  if (Quantidade() <= 1) return;
  TDbfTabela& t = Tab();
  t.Ir(FReg);
  t.Excluir();
  t.Pack();
  // Deleting a row that was never accepted merely takes it back, so it marks no change and leaves
  // the copy by position available.
  if (!FNovo && !FInserido) {
    FAlterado = true;
    FSoNomes = false;
  }
  FNovo = FInserido = false;
  FConferido = true;
  // The last row was deleted: the one before it becomes current, and the cursor line follows
  // unless it is already at the top.
  if (FReg > Quantidade()) {
    FReg = Quantidade();
    if (FLinha > kPrimeiraLinha) --FLinha;
  }
  FColuna = std::min(FColuna, ColunasDoTipo(Atual().Tipo));
  DesenharLinhas();
}

// Enter or a data key in the name, width or decimals column.
void TEditorEstrutura::Editar() {
  if (FColuna == 2) {
    EditarTipo();
    return;
  }
  const TLinhaEstrutura antes = Atual();
  std::vector<TCampoTui> campos(1);
  campos[0].Linha = FLinha;
  campos[0].Coluna = kColunas[FColuna];
  campos[0].Cores = P.Cor(1);
  if (FColuna == 1) {
    campos[0].Valor = PAD(antes.Nome, 10);
    campos[0].Picture = "@!K";
  } else if (FColuna == 3) {
    campos[0].Valor = LPAD(std::to_string(antes.Largura), 4);
    campos[0].Picture = "@K 9999";
  } else {
    campos[0].Valor = LPAD(std::to_string(antes.Decimais), 3);
    campos[0].Picture = "@K 999";
  }
  // The key that started the entry is its first character.
  if (E.KEYSTROKE != teclas::Enter) T.Teclar(E.KEYSTROKE);
  T.MostrarCursor(true);
  const auto r = zelt::Ler(T, campos, {.Termina = [](int k) {
                             return k == teclas::Cima || k == teclas::Baixo || EhTeclaDeFuncao(k) || MENU_KEY(k) != 0;
                           }});
  T.MostrarCursor(E.CURS_ON);
  const int tecla = r.Tecla;
  TLinhaEstrutura l = antes;
  // Esc, function keys and menu keys discard what was typed. Other endings, Up and Down included,
  // keep it.
  if (tecla != teclas::Esc && !EhTeclaDeFuncao(tecla) && MENU_KEY(tecla) == 0) {
    if (FColuna == 1) l.Nome = TrimDireita(campos[0].Valor);
    else if (FColuna == 3) MudarLargura(l, LerInteiro(campos[0].Valor));
    else l.Decimais = LerInteiro(campos[0].Valor);
  }
  const bool mudou = l.Nome != antes.Nome || l.Largura != antes.Largura || l.Decimais != antes.Decimais;
  if (mudou) {
    Gravar(FReg, l);
    FConferido = false;
    FAlterado = true;
    // A new name alone leaves the copy by position possible; width and decimals do not.
    if (FColuna != 1) FSoNomes = false;
  }
  STRU_ITEM();
  // What ended the entry is handed back through KEYSTROKE for Laco to act on: Enter or a data
  // character that ran out of the field becomes Right, so the cursor goes on to the next column,
  // while a space does not advance.
  E.KEYSTROKE = 0;
  if (tecla == teclas::Cima || tecla == teclas::PgUp || tecla == teclas::Baixo || tecla == teclas::PgDn ||
      tecla == teclas::Esc) {
    E.KEYSTROKE = tecla;
  } else if (EhTeclaDeFuncao(tecla) || MENU_KEY(tecla) != 0) {
    E.KEYSTROKE = tecla;
    P.SYSMENU();
  } else if (tecla == teclas::Enter || (ISDATA(tecla) && tecla != ' ')) {
    E.KEYSTROKE = teclas::Direita;
  }
}

// The type column: a type letter sets it, Space cycles, Enter keeps; Up, Down and function
// keys end it.
void TEditorEstrutura::EditarTipo() {
  const TLinhaEstrutura antes = Atual();
  TLinhaEstrutura l = antes;
  int k = E.KEYSTROKE;
  // Each choice is written to the structure table at once, so that STRU_ROW, which reads from
  // there, shows the width that goes with the new type.
  const auto mostrar = [&] {
    Gravar(FReg, l);
    STRU_ROW(FLinha);
    T.EscreverCom(FLinha, kColunas[2], NomeDoTipo(l.Tipo), P.Cor(2));
  };
  E.KEYSTROKE = 0;
  for (;;) {
    const int maiuscula = k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k;
    if (k == teclas::Enter) {
      E.KEYSTROKE = teclas::Direita;
      break;
    }
    if (maiuscula > 0 && maiuscula < 128 && std::string_view(kTipos).find(static_cast<char>(maiuscula)) != std::string_view::npos) {
      MudarTipo(l, static_cast<char>(maiuscula));
      mostrar();
      E.KEYSTROKE = teclas::Direita;
      break;
    }
    if (k == ' ') {
      MudarTipo(l, ProximoTipo(l.Tipo));
      mostrar();
    } else if (k == teclas::Cima || k == teclas::Baixo || k == teclas::Esc) {
      E.KEYSTROKE = k;
      break;
    } else if (EhTeclaDeFuncao(k) || MENU_KEY(k) != 0) {
      // A function or menu key takes back the types tried so far, before the menu runs; Up, Down
      // and Esc keep the last one shown.
      l = antes;
      mostrar();
      E.KEYSTROKE = k;
      STRU_ROW(FLinha);
      P.SYSMENU();
      break;
    }
    k = P.RAW_KEY();
  }
  // Width and decimals are compared too, since cycling right round does not restore them: C 15
  // becomes N 15, D 8, L 1, M 10 and then C 10, the same type with another width.
  if (l.Tipo != antes.Tipo || l.Largura != antes.Largura || l.Decimais != antes.Decimais) {
    FConferido = false;
    FAlterado = true;
    FSoNomes = false;
  }
  STRU_ROW(FLinha);
}

void TEditorEstrutura::AbrirEstrutura() {
  P.Areas().Usar(kAreaEstrutura, kArquivoEstrutura, {.Modo = TDbfModo::Exclusivo, .FsyncNoCommit = false});
}

void TEditorEstrutura::FecharEstrutura() { P.Areas().Fechar(kAreaEstrutura); }

bool TEditorEstrutura::Iniciar() {
  FArquivo = E.CUR_DBF;
  int area = E.CUR_AREA;
  if (area == 0 && !FArquivo.empty()) area = AreaDoArquivo(E, FArquivo);
  // A table name without an area that holds it, or an area without a table, leads to the branch
  // for a new structure.
  if (area > 0 && E.DBF[static_cast<std::size_t>(area - 1)].empty()) area = 0;
  if (!FArquivo.empty() && area > 0) {
    P.STAT_MSG("Reading file structure");
    P.Areas().Selecionar(static_cast<std::size_t>(area));
    // Changing the structure needs the table to itself, so a shared or unopened table is opened
    // again exclusively. If that fails, it is opened shared again, and if even this fails it
    // leaves the view.
    if (P.Rede().NETMODE() || P.Areas().Tabela(static_cast<std::size_t>(area)) == nullptr) {
      // The view's indexes, filter and relations of the area go with the shared open.
      E.NEED_NTX = E.NEED_FILTR = E.NEED_RELAT = true;
      if (!Reabrir(P, FArquivo, {.Exclusivo = 1, .Quieto = true})) {
        P.STAT_MSG("");
        P.Rede().ERRMSG("Cannot modify the structure of " + FArquivo + ":;Unable to obtain exclusive use", {"Ok"});
        P.Areas().Selecionar(static_cast<std::size_t>(area));
        if (!Reabrir(P, FArquivo, {.Quieto = true})) CLEAR_DBF(P, area, 2);
        return false;
      }
      FExclusivaPorNos = true;
    }
    CopiarEstruturaEstendida(*P.Areas().Tabela(static_cast<std::size_t>(area)), kArquivoEstrutura);
    AbrirEstrutura();
    FTitulo = SemPasta(FArquivo);
    FConferido = true;
  } else {
    FArquivo.clear();
    // A new structure starts with one blank row, marked as new and unchecked, so it cannot be
    // saved until it is filled in.
    GravarEstrutura(kArquivoEstrutura, {TLinhaEstrutura{}});
    AbrirEstrutura();
    FNovo = true;
    FConferido = false;
    FTitulo = "<new file>";
  }
  P.STAT_MSG("");
  return true;
}

void TEditorEstrutura::Executar() {
  const TTuiRegiao fundo = T.Salvar(8, 20, 23, 59);
  const std::string cores = T.Cores();
  try {
    if (Iniciar()) {
      Desenhar();
      Laco();
    }
  } catch (const EZeltDbfException& erro) {
    // A table or structure file that cannot be read or written (a full disk, a damaged file)
    // ends the editor with the reason; the table stays as it was.
    P.STAT_MSG("");
    P.Rede().ERRMSG("Cannot modify the structure of " + (FArquivo.empty() ? FTitulo : FArquivo) + ":;" + TextoDoErro(erro),
                    {"Ok"});
  }
  // The clean-up stands after the handler, so it runs both when the user leaves and when a table
  // error ends the editor. The structure table is closed before its file is removed.
  Terminar();
  FecharEstrutura();
  Remover(kArquivoEstrutura);
  P.STAT_MSG("");
  T.Restaurar(fundo);
  T.DefinirCores(cores);
  E.KEYSTROKE = 0;
}

void TEditorEstrutura::Laco() {
  E.KEYSTROKE = 0;
  // Q_CHECK normally ends the loop; the second condition keeps it going when Esc would throw away
  // unsaved changes, so that the question below can be asked.
  while (!P.Q_CHECK() || (E.KEYSTROKE == teclas::Esc && FAlterado && !FSalvo)) {
    if (E.KEYSTROKE == teclas::Esc) {
      if (P.RSVP("Ok To Lose Changes? (Y/N)") == 'Y') break;
      P.ERROR_OFF();
      E.KEYSTROKE = 0;
      continue;
    }
    if (FSalvo) break;
    if (E.LOCAL_FUNC == 1) {
      E.LOCAL_FUNC = 0;
      P.SYSHELP();
      E.KEYSTROKE = 0;
      continue;
    }
    if (E.LOCAL_FUNC == 4 && E.LOCAL_SEL == 2) {
      E.LOCAL_FUNC = 0;
      Salvar();
      E.KEYSTROKE = 0;
      continue;
    }
    E.LOCAL_FUNC = 0;
    const int k = E.KEYSTROKE;
    E.KEYSTROKE = 0;
    const int colunas = ColunasDoTipo(Atual().Tipo);
    if (k == teclas::Enter || ISDATA(k)) {
      E.KEYSTROKE = k;
      Editar();
      // The number of columns is asked for again, because the edit may have changed the type: C
      // turned to N gains the decimals column. In the last column the move is dropped.
      if (E.KEYSTROKE == teclas::Direita && FColuna < ColunasDoTipo(Atual().Tipo)) {
        ++FColuna;
        E.KEYSTROKE = 0;
      } else if (E.KEYSTROKE == teclas::Direita) {
        E.KEYSTROKE = 0;
      }
      continue;
    }
    switch (k) {
      case teclas::Cima: Subir(1, false); break;
      case teclas::Baixo: E.KEYSTROKE = k; Descer(1, false); E.KEYSTROKE = 0; break;
      case teclas::PgUp: Subir(9, false); break;
      case teclas::PgDn: Descer(9, false); break;
      case teclas::CtrlPgUp: Subir(1, true); break;
      case teclas::CtrlPgDn: Descer(1, true); break;
      case teclas::Direita: if (FColuna < colunas) ++FColuna; break;
      case teclas::Esquerda: if (FColuna > 1) --FColuna; break;
      case teclas::End: case teclas::CtrlEnd: FColuna = colunas; break;
      case teclas::Home: case teclas::CtrlHome: FColuna = 1; break;
      case teclas::Ins: Inserir(); break;
      case teclas::Del: Excluir(); break;
      default:
        // With no key pending, the current cell is highlighted while the next one is read, then
        // set back to normal before that key is acted on.
        STRU_ITEM(true);
        P.READ_KEY();
        STRU_ITEM();
        break;
    }
  }
}

void TEditorEstrutura::Salvar() {
  // An unfinished appended row is dropped first, so that it does not block the save; other errors
  // in the current row are shown by the check and stop it.
  NO_APPEND();
  if (!STRU_CK(true)) {
    DesenharLinhas();
    return;
  }
  TCaixaMalvik caixa(P);
  caixa.FILENAME = FArquivo;
  caixa.FILEBOX(".DBF", E.DBF_LIST, "Save structure as...", [this](TCaixaMalvik& c) { return DO_MODSTRU(c); }, true,
                13);
  if (!FSalvo) {
    DesenharLinhas();
    return;
  }
  STRU_TITLE();
}

// The action behind Ok in the file box: true after a save, false when refused, declined or failed.
// Questions and tests come first, while the view is untouched; after that the table leaves its
// area, the work is done, and both it and the structure table are opened again.
bool TEditorEstrutura::DO_MODSTRU(TCaixaMalvik& caixa) {
  const std::string arquivo = caixa.FILENAME;
  if (arquivo.empty()) {
    P.ERROR_MSG("File name not entered");
    return false;
  }
  const bool existe = ExisteArquivo(arquivo);
  int area = AreaDoArquivo(E, arquivo);
  if (existe && !MesmoArquivo(arquivo, FArquivo)) {
    if (P.RSVP(arquivo + (area != 0 ? " Is Currently Open" : " Already Exists") + "...Overwrite? (Y/N)") != 'Y')
      return false;
    P.ERROR_OFF();
  }
  const fs::path tabela = LocalizarArquivo(arquivo, ".DBF");
  TCopiaEstrutura modo = TCopiaEstrutura::PorNome;
  if (existe) {
    std::error_code ec;
    if (const TSobraDeEstrutura sobra = SobraDeEstrutura(tabela.parent_path()); !sobra.Recusa.empty()) {
      P.Rede().ERRMSG(TextoDaRecusaDeEstrutura(sobra), {"Ok"});
      return false;
    } else if (sobra.Restauravel) {
      P.Rede().ERRMSG(ArquivoTemporario(tabela).filename().string() +
                          " Already Exists;Left by an interrupted structure change;Open the table to restore it",
                      {"Ok"});
      return false;
    }
    // When just names changed, Y carries the data over by position into the renamed fields, while
    // another answer copies by name, which finds no data for a field under its new name. Esc goes
    // back without saving.
    if (FSoNomes && FAlterado) {
      const int r = P.RSVP("Change Field Name(s)? (Y/N)");
      if (r == teclas::Esc) return false;
      if (r == 'Y') modo = TCopiaEstrutura::PorPosicao;
      P.ERROR_OFF();
    }
    // The copy by position passes through text, which does not carry memos, hence the second
    // question.
    if (modo == TCopiaEstrutura::PorPosicao && fs::exists(ArquivoIrmao(tabela, ".FPT"), ec)) {
      if (P.RSVP("Warning: Memos Will Be Lost...Proceed? (Y/N)") != 'Y') return false;
      P.ERROR_OFF();
    }
  }
  // The view lets the table go while it is written (step 3 of the save).
  if (area != 0) {
    NOT_TARGET(E, area, true);
    if (AFULL(E.NTX[static_cast<std::size_t>(area - 1)]) > 0) E.NEED_NTX = true;
    if (!E.KF[static_cast<std::size_t>(area - 1)].empty()) E.NEED_FILTR = true;
    P.Areas().Fechar(static_cast<std::size_t>(area));
  }
  // Remembered because closing the structure table loses its position; it has to be closed so that
  // its file can be read as the model of the new table.
  const std::uint32_t registro = FReg;
  std::vector<std::string> naoReconstruidos;
  FecharEstrutura();
  const auto reabrirEstrutura = [&] {
    AbrirEstrutura();
    Tab().Ir(registro);
  };
  try {
    if (!existe) {
      P.STAT_MSG("Creating new data file");
      CriarDe(tabela, kArquivoEstrutura)->Fechar();
      if (MaiusculasAscii(fs::path(arquivo).extension().string()) == ".DBF") {
        auto& lista = E.DBF_LIST;
        const std::size_t livre = AFULL(lista);
        // A full list is left as it is: the table is created all the same but does not appear in
        // the list.
        if (livre < lista.size()) {
          lista[livre] = arquivo;
          ARRAY_SORT(lista);
        }
      }
    } else {
      // The file's own records come over into the new structure, whichever table it is.
      P.STAT_MSG(modo == TCopiaEstrutura::PorNome ? "Altering file structure" : "Changing field name(s)");
      std::vector<fs::path> indices;
      if (area != 0)
        for (const std::string& i : E.NTX[static_cast<std::size_t>(area - 1)])
          if (!i.empty()) indices.emplace_back(i);
      naoReconstruidos = AlterarEstrutura(tabela, kArquivoEstrutura, modo, indices);
    }
  } catch (const EZeltDbfException& erro) {
    P.STAT_MSG("");
    P.Rede().ERRMSG("Cannot modify the structure of " + arquivo + ":;" + TextoDoErro(erro), {"Ok"});
    // After a failure the view gets its table back, or loses the entry if it cannot be opened, and
    // the structure is opened at the same row so that the edit can go on.
    if (area != 0) {
      P.Areas().Selecionar(static_cast<std::size_t>(area));
      if (!Reabrir(P, E.DBF[static_cast<std::size_t>(area - 1)], {.Quieto = true})) CLEAR_DBF(P, area, 2);
      else if (MesmoArquivo(arquivo, FArquivo)) FExclusivaPorNos = false;
    }
    reabrirEstrutura();
    return false;
  }
  if (area != 0) {
    P.Areas().Selecionar(static_cast<std::size_t>(area));
    if (Reabrir(P, E.DBF[static_cast<std::size_t>(area - 1)])) {
      // The field list of the area is taken again from the table, since its names may have
      // changed.
      ALL_FIELDS(P, area, E.FIELD_N[static_cast<std::size_t>(area - 1)]);
    } else {
      CLEAR_DBF(P, area, 2);
      area = 0;
    }
    if (MesmoArquivo(arquivo, FArquivo)) FExclusivaPorNos = false;
  }
  reabrirEstrutura();
  P.STAT_MSG("");
  if (!naoReconstruidos.empty()) {
    std::string m = "Index keys not rebuilt (fields gone):";
    for (const std::string& n : naoReconstruidos) m += ";" + n;
    P.Rede().ERRMSG(m, {"Ok"});
  }
  FTitulo = SemPasta(arquivo);
  FSalvo = true;
  // Saved under a name the view does not hold: the table first edited goes back to shared use, and
  // then the saved one is brought into the view.
  if (area == 0 && AreaDoArquivo(E, arquivo) == 0) {
    DevolverCompartilhada();
    AbrirNaVisao(arquivo);
  }
  return true;
}

// The edited table goes back to shared use when the editor took it exclusively and kept it so.
void TEditorEstrutura::DevolverCompartilhada() {
  if (!FExclusivaPorNos) return;
  FExclusivaPorNos = false;
  const int area = AreaDoArquivo(E, FArquivo);
  if (area == 0) return;
  P.Areas().Selecionar(static_cast<std::size_t>(area));
  if (!Reabrir(P, FArquivo, {.Quieto = true})) CLEAR_DBF(P, area, 2);
}

// A saved table that is not in the view goes into the current area, replacing the table there
// (as the view screen opens a file for the structure editor).
bool TEditorEstrutura::AbrirNaVisao(const std::string& arquivo) {
  int area = E.CUR_AREA;
  if (area == 0 || area > kAreasDaVisao) {
    area = 0;
    for (int i = 1; i <= kAreasDaVisao && area == 0; ++i)
      if (E.DBF[static_cast<std::size_t>(i - 1)].empty()) area = i;
  }
  if (area == 0) return false;
  // The limit matters just when the area is empty, since replacing a table does not add an open
  // file.
  if (E.N_FILES >= kMaximoDeArquivos && E.DBF[static_cast<std::size_t>(area - 1)].empty()) {
    P.ERROR_MSG("Too many files open");
    return false;
  }
  if (!E.DBF[static_cast<std::size_t>(area - 1)].empty()) CLEAR_DBF(P, area, 0);
  // Areas are kept filled from the front.
  while (area > 1 && E.DBF[static_cast<std::size_t>(area - 2)].empty()) --area;
  P.Areas().Selecionar(static_cast<std::size_t>(area));
  // The view's arrays are filled in after the table has opened, so a failure does not leave an
  // entry naming a table that is not there.
  if (!Reabrir(P, arquivo)) return false;
  E.DBF[static_cast<std::size_t>(area - 1)] = arquivo;
  ++E.N_FILES;
  ALL_FIELDS(P, area, E.FIELD_N[static_cast<std::size_t>(area - 1)]);
  E.CR[static_cast<std::size_t>(area - 1)] = ROW_A;
  E.EL[static_cast<std::size_t>(area - 1)] = {1, 1, 1};
  E.CUR_AREA = area;
  E.CUR_DBF = arquivo;
  P.STAT_MSG("");
  return true;
}

void TEditorEstrutura::Terminar() {
  // Leaving without a save returns a table taken exclusively to shared use and clears the current
  // area; after a save DO_MODSTRU has already seen to it.
  if (!FSalvo) {
    DevolverCompartilhada();
    E.CUR_AREA = 0;
  }
  // The editor may have selected other areas along the way, so the view's current one is selected
  // again.
  if (E.CUR_AREA > 0) P.Areas().Selecionar(static_cast<std::size_t>(E.CUR_AREA));
}

}  // namespace

void MODI_STRU(TMalvik& programa) {
  TEditorEstrutura editor(programa);
  editor.Executar();
}

}  // namespace zelt::malvik
