// apps/tableutil/malvik_comum.cpp
#include "apps/tableutil/malvik_comum.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao.hpp"

namespace zelt::malvik {

namespace {

// Shared helpers for the utility's screens: they cut up file names, read the command line, keep
// fixed-size name lists, map keys and put failures into words. They hold no state between calls; a
// few look at the disk, the rest work on their arguments alone. An exception enters at
// TextoDoErro, which sends the table layer's own type to TextoDoErroDbf; there the code picks the
// sentence, expression faults go to TextoDaExpressao and errors without a code to TextoSemCodigo.
// The list helpers take the first "" as the end of the names, so callers must keep the filled
// slots together at the front.
std::string Maiusculas(std::string_view s) {
  std::string r(s);
  // Only the bytes a to z change, whatever the locale, so the bytes of an accented UTF-8 letter
  // pass through whole: "ação" becomes "AçãO".
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Folders are written with "\" by the users of the old screens and with "/" here; both count.
std::size_t InicioDoNome(std::string_view arquivo) {
  // A separator at the very end gives the text's length ("DATA/" gives 5), which substr and find
  // accept: the name is then empty.
  const auto p = arquivo.find_last_of("\\/");
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string Aparado(std::string_view s) {
  const auto i = s.find_first_not_of(' ');
  // A text of blanks alone has to leave here, as substr would throw on npos. Only the blank is
  // trimmed; a tab stays.
  if (i == std::string_view::npos) return {};
  const auto f = s.find_last_not_of(' ');
  return std::string(s.substr(i, f - i + 1));
}

}  // namespace

std::string MAKEALIAS(std::string_view arquivo) {
  // ":" ends the folder part here, which InicioDoNome does not do: "C:SALES.DBF" gives "SALES".
  const auto p = arquivo.find_last_of("\\/:");
  std::string_view nome = p == std::string_view::npos ? arquivo : arquivo.substr(p + 1);
  // The last dot is the cut, so "a.b.dbf" gives "A.B", where NAME, cutting at the first, gives
  // "a".
  const auto ponto = nome.rfind('.');
  if (ponto != std::string_view::npos) nome = nome.substr(0, ponto);
  return Maiusculas(nome);
}

std::string NomeDigitado(const std::string& nome, std::string_view ext) {
  // Without this an empty entry would be looked up as the bare extension.
  if (nome.empty()) return nome;
  const std::string acrescimo = TemExtensao(nome) ? std::string() : std::string(ext);
  const std::filesystem::path achado = LocalizarArquivo(nome + acrescimo);
  // With an error code, exists does not throw: a path that cannot be examined counts as absent and
  // takes the new-file branch.
  std::error_code ec;
  if (std::filesystem::exists(achado, ec)) return achado.string();
  // The added extension keeps the case the caller gave; one that was typed is part of nome and is
  // upper-cased with it.
  return Maiusculas(nome) + acrescimo;
}

std::string NAME(std::string_view arquivo) {
  std::string_view nome = arquivo.substr(InicioDoNome(arquivo));
  // With no dot, find gives npos, which substr takes as "up to the end", so the whole name is
  // returned.
  return std::string(nome.substr(0, nome.find('.')));
}

bool TemExtensao(std::string_view arquivo) {
  // The search starts at the name, so a dot in a folder does not count: "v1.2/notas" has no
  // extension. A final dot does count: "notas." gets nothing added by the callers.
  return arquivo.find('.', InicioDoNome(arquivo)) != std::string_view::npos;
}

TLinhaDeComando PARSECOMMLINE(std::string_view a1, std::string_view a2, std::string_view a3) {
  // The switches in any case; a file name as typed, since its case tells "notas.dbf" from
  // "NOTAS.DBF" in one folder.
  const std::string texto = std::string(a1) + "~" + std::string(a2) + "~" + std::string(a3) + "~";
  TLinhaDeComando r;
  std::size_t inicio = 0;
  // Each token runs up to a "~", and the one closing texto ends the last token, so nothing is left
  // over after the loop. Empty arguments give empty tokens, which change nothing; an argument
  // holding "~" gives several.
  for (auto fim = texto.find('~'); fim != std::string::npos; inicio = fim + 1, fim = texto.find('~', inicio)) {
    const std::string dado = texto.substr(inicio, fim - inicio);
    const std::string token = Maiusculas(dado);
    // The order decides: "/E" first, then any piece of "/C/M", so a bare "C" or "M" goes to Modo
    // and not to Arquivo. A repeated mode replaces the one before.
    if (token == "/E")
      r.Compartilhado = false;
    else if (!token.empty() && std::string_view("/C/M").find(token) != std::string_view::npos)
      r.Modo = token;
    else if (!token.empty())
      r.Arquivo = dado;
  }
  return r;
}

bool UsaCores(bool telaTemCores, std::string_view modo) {
  // "/M" beats both the display and "/C": "/C/M" gives false. The search minds the case, so modo
  // must come upper-cased, as PARSECOMMLINE leaves it.
  return (telaTemCores || modo.find("/C") != std::string_view::npos) && modo.find("/M") == std::string_view::npos;
}

std::string ArquivoInicial(std::string_view nome, const std::function<bool(const std::string&)>& existe) {
  const std::string n = Aparado(nome);
  if (n.empty()) return {};
  // A name with an extension is tried just as it stands; no other extension is tried after it.
  if (TemExtensao(n)) return existe(n) ? n : std::string();
  // The extension takes the name's letter case: "notas" names notas.dbf, not NOTAS.DBF, when
  // the folder holds both (a name of one case is found in any other when it is alone).
  const std::string_view so = std::string_view(n).substr(InicioDoNome(n));
  // A lower-case letter is required as well as no upper-case one, so "123" and "Notas" both take
  // the upper-case extensions. The folder's letters are left out of the test.
  const bool minusculo =
      std::any_of(so.begin(), so.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
      std::none_of(so.begin(), so.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  static constexpr const char* kMinusculas[] = {".vew", ".dbf"};
  static constexpr const char* kMaiusculas[] = {".VEW", ".DBF"};
  // The order of the arrays is the priority: a view is opened before a table of the same name.
  for (const char* ext : minusculo ? kMinusculas : kMaiusculas)
    if (existe(n + ext)) return n + ext;
  return {};
}

int MATRIX(int o, int tecla, const std::vector<TPosicaoItem>& posicoes) {
  const int n = static_cast<int>(posicoes.size());
  // An item outside the list stays where it is, and so does any item of an empty list; this also
  // keeps the two reads below in range.
  if (o < 1 || o > n) return o;
  const int r = posicoes[static_cast<std::size_t>(o - 1)].Linha;
  const int c = posicoes[static_cast<std::size_t>(o - 1)].Coluna;
  const auto pos = [&](int i) { return posicoes[static_cast<std::size_t>(i - 1)]; };
  // 0 can stand for "none yet" because items count from 1.
  int melhor = 0;
  // Each direction scans away from the old item; the first candidate is taken and a later one
  // replaces it only when it lies nearer in the stated sense.
  const auto considerar = [&](int i, bool valido, bool preferido) {
    // Both flags are worked out before the call, so each loop tests melhor != 0 itself: without
    // that, pos(0) would read outside the list. On a tie the earlier candidate stays, the one
    // nearest to o in list order.
    if (valido && (melhor == 0 || preferido)) melhor = i;
  };
  // Left and Up stop at 2, which keeps the title out. Left compares rows alone among its
  // candidates: the one with the smallest row at or below r wins, however far left it is.
  if (tecla == 19 || tecla == kTeclaSairEsquerda) {
    for (int i = o - 1; i >= 2; --i)
      considerar(i, pos(i).Coluna < c && pos(i).Linha >= r, melhor != 0 && pos(i).Linha < pos(melhor).Linha);
  } else if (tecla == 4) {
    for (int i = o + 1; i <= n; ++i)
      considerar(i, pos(i).Coluna > c && pos(i).Linha <= r, melhor != 0 && pos(i).Linha > pos(melhor).Linha);
  } else if (tecla == 5) {
    for (int i = o - 1; i >= 2; --i)
      considerar(i, pos(i).Linha < r && pos(i).Coluna <= c, melhor != 0 && pos(i).Coluna > pos(melhor).Coluna);
  } else if (tecla == 24) {
    // Down prefers the nearest column, not the nearest row. From item 2 at row 3, column 2, with
    // item 3 at (4, 10) and item 4 at (5, 2), item 3 is taken first and item 4 replaces it, as 2 <
    // 10.
    for (int i = o + 1; i <= n; ++i)
      considerar(i, pos(i).Linha > r && pos(i).Coluna >= c, melhor != 0 && pos(i).Coluna < pos(melhor).Coluna);
  }
  return melhor == 0 ? o : melhor;
}

int MENU_KEY(int tecla) {
  if (tecla == 28) return 1;
  // Both ranges land on 2 to 8: -1 gives 2 and -7 gives 8, while below 255 gives 2 and 249 gives
  // 8. kTeclaMenuBrowse, 252, gives 5.
  if (tecla <= -1 && tecla >= -7) return 1 - tecla;
  if (tecla >= 249 && tecla <= 255) return 257 - tecla;
  return 0;
}

// The range ends just under the menu codes, so no key is both data here and a menu in MENU_KEY.
bool ISDATA(int tecla) { return tecla >= 32 && tecla <= 248 && tecla != kTeclaSairEsquerda && tecla != ';'; }

std::size_t AFULL(const std::vector<std::string>& lista) {
  // The count is also the 0-based index of the first free slot, which is how a caller adds a name.
  // In a full list it equals size(), so compare the two before writing there.
  const auto it = std::find(lista.begin(), lista.end(), std::string());
  return static_cast<std::size_t>(it - lista.begin());
}

std::size_t ASEEK(const std::vector<std::string>& lista, std::string_view texto) {
  // The search ends at the filled part, so looking for "" gives 0 and not a free slot. Letter case
  // counts.
  const std::size_t n = AFULL(lista);
  for (std::size_t i = 0; i < n; ++i)
    if (lista[i] == texto) return i + 1;
  return 0;
}

void ARRAY_INS(std::vector<std::string>& lista, std::size_t posicao) {
  // The test also turns away an empty list, for which pop_back would be undefined.
  if (posicao < 1 || posicao > lista.size()) return;
  // {"A", "B", ""} with posicao 1 becomes {"", "A", "B"}. Until the caller fills the new slot,
  // AFULL stops at it and the names behind it are not counted.
  lista.insert(lista.begin() + static_cast<std::ptrdiff_t>(posicao - 1), std::string());
  lista.pop_back();
}

void ARRAY_DEL(std::vector<std::string>& lista, std::size_t posicao) {
  if (posicao < 1 || posicao > lista.size()) return;
  // {"A", "B", "C"} with posicao 2 becomes {"A", "C", ""}: the size is kept and the filled part
  // stays unbroken.
  lista.erase(lista.begin() + static_cast<std::ptrdiff_t>(posicao - 1));
  lista.emplace_back();
}

void ARRAY_SORT(std::vector<std::string>& lista) {
  // The free slots must stay out of the sort: "" sorts before any name, so they would come to the
  // front and AFULL would give 0. The order is by byte, capitals before small letters.
  std::sort(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(AFULL(lista)));
}

std::string PAD(std::string_view texto, std::size_t n) {
  // substr cuts a long text and resize fills a short one, so the result is n bytes long either
  // way; an accented UTF-8 letter counts as more than one.
  std::string r(texto.substr(0, n));
  r.resize(n, ' ');
  return r;
}

std::string LPAD(std::string_view texto, std::size_t n) {
  // This return keeps the unsigned n - texto.size() below from wrapping round. A long text loses
  // its right end: LPAD("12345", 3) gives "123".
  if (texto.size() >= n) return std::string(texto.substr(0, n));
  return std::string(n - texto.size(), ' ') + std::string(texto);
}

namespace {

bool Contem(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

// An expression's fault in English: what is wrong and, for a fault found while reading the text,
// where.
std::string TextoDaExpressao(const EZeltDbfException& e) {
  const std::string& m = e.Mensagem();
  const std::string& d = e.Detalhe();
  const auto* x = dynamic_cast<const EZeltDbfExpressao*>(&e);
  std::string porque;
  // An expression fault found while reading carries its reason in the detail; for any other
  // exception the reason is searched in the message.
  const std::string_view fonte = x != nullptr ? std::string_view(d) : std::string_view(m);
  // The first match wins, so the order of the tests is part of the result. They look for pieces of
  // the layer's Portuguese text, byte for byte; a wording that matches none of them ends as
  // "syntax error".
  if (Contem(fonte, "aninhamento")) porque = "nested too deeply";
  else if (Contem(fonte, "Texto longo") || Contem(fonte, "texto de ")) porque = "text too long";
  else if (Contem(fonte, "infinito") || Contem(fonte, "indefinido")) porque = "numeric overflow";
  else if (Contem(fonte, "Data fora")) porque = "date out of range";
  else if (Contem(fonte, "Erro de tipo") || Contem(fonte, "tipo") || Contem(fonte, "combinam")) porque = "type mismatch";
  else if (Contem(fonte, "não existe")) porque = "unknown name";
  else if (Contem(fonte, "falta") || Contem(fonte, "sem fim") || Contem(fonte, "incompleta")) porque = "incomplete expression";
  else if (Contem(fonte, "vazia")) porque = "empty expression";
  else porque = "syntax error";
  std::string texto = "Invalid expression: " + porque;
  if (x != nullptr) texto += " at position " + std::to_string(x->Posicao());
  return texto;
}

}  // namespace

namespace {

// Declared ahead because TextoDoErro uses it before its definition. The unnamed namespaces of one
// source file are a single one, so both name the same function.
std::string TextoDoErroDbf(const EZeltDbfException* e);

}  // namespace

std::string NaturezaDoArquivo(const std::filesystem::path& arquivo, bool seguirLigacao) {
  struct stat st {};
  // lstat describes the link itself, stat what it leads to; a link that leads nowhere makes stat
  // fail and so answers "".
  const int r = seguirLigacao ? ::stat(arquivo.c_str(), &st) : ::lstat(arquivo.c_str(), &st);
  if (r != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

std::string TextoDoErro(const std::exception& erro) {
  const auto* e = dynamic_cast<const EZeltDbfException*>(&erro);
  if (e == nullptr) return erro.what();
  // A full disk is what the shop can act on, whatever write met it: said first, the layer's
  // detail after.
  const std::string texto = TextoDoErroDbf(e);
  // The disk-full test compares words, not codes: the detail must hold the system's own text for
  // ENOSPC. It applies whatever the error's code, so even a failed creation can begin with "Disk
  // full".
  if (e->Detalhe().find(std::strerror(ENOSPC)) != std::string::npos)
    return "Disk full: " + texto + " (" + e->Detalhe() + ")";
  return texto;
}

namespace {

// The layer's words for what has no code of its own, in Malvik's language, with what to do where
// the layer's detail says it; "" for a text not listed here.
std::string TextoSemCodigo(std::string_view mensagem) {
  // Unlike the pieces sought in TextoDaExpressao, these are whole messages: one changed letter in
  // the layer's text and the entry no longer matches.
  static constexpr struct {
    std::string_view Layer, Malvik;
  } kTextos[] = {
      {"Gravação de memo não suportada neste formato",
       "Memo file of this kind (dBASE III .DBT) is read-only: memos cannot be changed"},
      {"Memo grande demais", "Memo too large"},
      {"Índice deixado incompleto por um programa interrompido",
       "Index file left incomplete by an interrupted program; rebuild it (Index) with the table "
       "closed at the other workstations"},
      {"Índice em uso por programas demais",
       "Index file in use by too many programs; wait for the other workstations' commands to end "
       "and repeat"},
      {"Índice não pode ser mantido; tabela somente para leitura",
       "Table open read-only: its index file cannot be kept up to date"},
      {"Tabela somente para leitura: índice que não pode ser mantido",
       "Table open read-only: its index file cannot be kept up to date"},
      {"Limite de 7 índices compostos por tabela", "No more than 7 compound index files per table"},
      {"Índice grande demais", "Index file too large"},
      {"Índice substituído por outro programa",
       "Index file replaced by another program: nothing was written; close the table and open it "
       "again"},
      {"Índice não pode ser usado", "Index file cannot be used"},
      {"Nome de tag inválido", "Invalid tag name"},
      {"Tipo da busca não combina com a chave do índice",
       "Seek value does not match the index key's type"},
      {"Alteração do índice dentro de uma leitura", "Index changed while being read"},
      {"Falha ao travar", "Lock failed"},
      {"Busca sem ordem de índice", "Seek without a controlling index"},
      {"Busca sem índice controlador", "Seek without a controlling index"},
      {"Busca por valor lógico", "Seek by a logical value"},
      {"Nenhum registro corrente para alterar", "No current record to change"},
      {"Área de trabalho inexistente", "No such work area"},
      {"Alias já em uso", "Alias already in use"},
      {"Alias não encontrado", "Alias not found"},
      {"Nenhuma tabela aberta na área", "No table open in the work area"},
  };
  for (const auto& t : kTextos)
    if (t.Layer == mensagem) return std::string(t.Malvik);
  return {};
}

std::string TextoDoErroDbf(const EZeltDbfException* e) {
  using C = TDbfCodigoErro;
  std::string texto;
  // A case that breaks gets the file's name added after the switch; one that returns has built its
  // whole message. There is no default, so a new code needs its own case or texto stays empty.
  switch (e->Codigo()) {
    case C::TabelaNaoEncontrada: texto = "File not found"; break;
    case C::TabelaNaoAbre: texto = "Cannot open the table"; break;
    case C::TabelaEmUso: texto = "Table in use by another station"; break;
    case C::TabelaEmUsoExclusivo: texto = "Table in exclusive use by another station"; break;
    case C::TabelaTruncada: texto = "Table is truncated"; break;
    case C::CabecalhoInvalido: texto = "Not a valid table"; break;
    case C::TabelaNaoCriada: texto = "Cannot create the table"; break;
    case C::TabelaJaExiste: texto = "File already exists"; break;
    // The extension is upper-cased before the comparison, so a ".dbt" file gets the memo message
    // too.
    case C::SomenteLeitura:
      // A dBASE III memo file is read here, never written: saying "open read-only" would send
      // the user after a lock or a permission.
      if (Maiusculas(e->Arquivo().extension().string()) == ".DBT")
        return "Memo file of this kind (dBASE III .DBT) is read-only: memos cannot be changed: " +
               e->Arquivo().string();
      texto = "File is open read-only";
      break;
    case C::RegistroNaoTravado: texto = "Record not locked"; break;
    case C::TabelaTravada: texto = "Table locked by another station"; break;
    case C::FalhaDeGravacao: texto = "Write failed"; break;
    case C::FalhaDeLeitura: texto = "Read failed"; break;
    case C::MemoNaoEncontrado: texto = "Memo file not found"; break;
    case C::MemoInvalido: texto = "Memo file damaged"; break;
    case C::MemoDeOutraTabela: texto = "Memo file belongs to another table"; break;
    case C::MemoNaoAbre: texto = "Cannot open the memo file"; break;
    case C::IndiceNaoEncontrado: texto = "Index file not found"; break;
    case C::IndiceNaoAbre: texto = "Cannot open the index file"; break;
    case C::IndiceDanificado: texto = "Index file damaged"; break;
    case C::IndiceNaoCriado: texto = "Cannot create the index file"; break;
    case C::ExpressaoInvalida: return TextoDaExpressao(*e);
    case C::ValorNaoCabe: texto = "Value does not fit the field"; break;
    case C::CampoInvalido: texto = "Invalid field"; break;
    case C::UsoExclusivoExigido: texto = "Exclusive use required"; break;
    case C::ArquivoEmUsoPorOutraTabela: texto = "File in use by another table"; break;
    case C::TabelaCheia: texto = "Table is full"; break;
    case C::ArquivoNaoCriado: texto = "Cannot create the file"; break;
    case C::ArquivoNaoComum: {
      // The disk is asked again now, after the failure; if the name has gone or changed meanwhile,
      // the answer may be "" and the " is ..." part is left out.
      const std::string o = NaturezaDoArquivo(e->Arquivo());
      return "Not a regular file: " + e->Arquivo().string() + (o.empty() ? "" : " is " + o);
    }
    case C::ArquivoAmbiguo:
      return "Ambiguous file " + e->Arquivo().filename().string() + ": tables and files differ only in letter case (" +
             e->Detalhe() + ")";
    case C::Outro:
      // A listed message goes on to get the file's name; for an unlisted one, what() is returned
      // as it is, with nothing added.
      texto = TextoSemCodigo(e->Mensagem());
      if (texto.empty()) return e->what();  // Malvik's own words, or words nobody foresaw
      break;
  }
  // The exception's type decides here, not its code. The text reads like "File in use by another
  // table: A.FPT is B.FPT of B.DBF", and " of ..." is dropped when the table is itself the file in
  // use.
  if (const auto* uso = dynamic_cast<const EZeltDbfArquivoEmUso*>(e)) {
    texto += ": " + e->Arquivo().string() + " is " + uso->Outro().string();
    if (!uso->Tabela().empty() && uso->Tabela() != uso->Outro()) texto += " of " + uso->Tabela().string();
    return texto;
  }
  // An error that carries no file is shown as the bare sentence.
  if (!e->Arquivo().empty()) texto += ": " + e->Arquivo().string();
  return texto;
}

}  // namespace

std::string TextoDosAvisos(const std::vector<TDbfAviso>& avisos) {
  std::string r;
  for (const TDbfAviso& a : avisos) {
    const std::string nome = a.Arquivo.filename().string();
    // The separator goes before every notice but the first, so none trails at the end, and an
    // empty list gives "".
    if (!r.empty()) r += ";";
    switch (a.Tipo) {
      case TDbfAviso::TTipo::IndiceReconstruido:
        r += nome + " rebuilt: a program killed while changing it left it incomplete";
        break;
      case TDbfAviso::TTipo::IndiceNaoConferia:
        r += nome + " rebuilt: its keys did not match the records";
        break;
      case TDbfAviso::TTipo::AcrescimoDescartado:
        r += nome + ": a record a killed program left half appended was dropped";
        break;
      case TDbfAviso::TTipo::SobraDePackRemovida:
        r += nome + " removed: a killed Pack left it";
        break;
      case TDbfAviso::TTipo::MemosSoltos:
        // Said to the shop in its own language, the count agreeing with its noun and verb.
        r += nome + " reparado: registros de " + a.Tabela.filename().string() +
             " apontavam para além do fim dele" +
             (a.MemosVazios == 0 ? std::string(" (todos os memos ficaram inteiros)")
              : a.MemosVazios == 1
                  ? std::string(" (1 memo, perdido numa interrupção, ficou vazio)")
                  : " (" + std::to_string(a.MemosVazios) +
                        " memos, perdidos numa interrupção, ficaram vazios)");
        break;
      // The ";" inside this text breaks it into several lines of the alert, so one notice is not
      // always one line. It names the index first and then the table the user has to close.
      case TDbfAviso::TTipo::IndiceNaoUsado:
        r += nome + " may not match " + a.Tabela.filename().string() +
             ": a killed program left it unfinished;It cannot be rebuilt while another station holds the table:"
             ";seeks read the table instead (slower), and the table takes no changes.;Close " +
             a.Tabela.filename().string() + " at the other stations and open it again to rebuild it";
        break;
      case TDbfAviso::TTipo::IndiceDivergente:
        r += nome + " does not match the records of " + a.Tabela.filename().string() +
             ";(a seek landed on a record of another key): seeks read the table instead,;and the table takes no "
             "changes. Close it at the other stations and rebuild the index";
        break;
      case TDbfAviso::TTipo::CaudaMantida:
        r += nome + ": a record a killed program may have left half appended;is kept, as another station holds the "
             "table. Close it at the other stations;and open it again to drop it";
        break;
    }
  }
  return r;
}

}  // namespace zelt::malvik
