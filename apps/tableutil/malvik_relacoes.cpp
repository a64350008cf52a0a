// apps/tableutil/malvik_relacoes.cpp
#include "apps/tableutil/malvik_relacoes.hpp"

#include <algorithm>
#include <array>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace {

// Lets the user edit relations between the view's areas, and an area's filter, on the screen. A
// relation sits at one position in three parallel lists, S_RELATE, K_RELATE and T_RELATE, so
// insertions, deletions and stores must touch all three together. SET_RELATION runs the window and
// its cursor and hands a row to GET_RELATION, which takes the two areas from TEscolhaDeAreas, asks
// for the key and checks its type against the target's controlling key before storing anything.
// GET_FILTER works the same way on KF through DO_FILTER. Accepted edits raise NEED_RELAT or
// NEED_FILTR.
const std::string kFrame = MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");

char Maiuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Areas and relations count from 1, the arrays from 0. A 0 would wrap to a huge index, so callers
// check the range first.
std::size_t Indice(int area) { return static_cast<std::size_t>(area - 1); }

TDbfContextoExpressao Contexto(TDbfAreas& areas, int area) {
  return {.Tabela = areas.Tabela(static_cast<std::size_t>(area)), .Areas = &areas, .Ambiente = &areas.Ambiente()};
}

// The window stands over the view's slots as the view screen lays them out.
struct TJanela {
  explicit TJanela(const TEstadoMalvik& e) {
    const int slots = SlotsDaVisao(e);
    TLinhasDaVisao linhas = BLINE(slots);
    Barra = std::move(linhas.Barra);
    Coluna = linhas.Colunas;
    Primeira = Coluna[0];
    // The last inner column follows from 13 columns per slot: with Primeira 20 and 3 slots it is
    // 20 + 39 - 2 = 57. The frame stands one column outside, at Primeira - 1 and PosR + 1.
    PosR = Primeira + 13 * slots - 2;
  }
  int Slot(int area) const { return Coluna[Indice(area)]; }

  std::string Barra;
  int Primeira = 0;
  int PosR = 0;  // the last column inside the frame: the scroll markers
  std::array<int, kAreasDaVisao> Coluna{};
};

// Six relations of two rows each (names, then key) fill rows 11 to 22, just above the frame's
// bottom row 23.
constexpr int kPrimeiraLinha = 11;
constexpr int kVisiveis = 6;

// List entries are the area letter followed by the file name: "BSTOCK" is area 2, name STOCK. An
// empty entry gives 0, and a character outside A.. gives a number the caller must reject.
int AreaDaLetra(const std::string& s) { return s.empty() ? 0 : s[0] - 'A' + 1; }

// The source name, the arrow to the target slot and the target name of one relation line.
void DesenharLigacao(TMalvik& p, const TJanela& j, int linha, int origem, const std::string& aliasOrigem, int alvo,
                     const std::string& aliasAlvo, const char* corNomes) {
  TTuiTela& tela = p.Tela();
  const int inicio = j.Slot(origem) + 2;
  tela.EscreverCom(linha, inicio, aliasOrigem, corNomes);
  if (alvo == 0) return;
  // The width is counted in characters, not bytes, so an accented UTF-8 name does not push the
  // arrow to the right.
  const int de = inicio + static_cast<int>(ParaU32(aliasOrigem).size());
  const int ate = j.Slot(alvo) + 1;
  if (ate > de)
    tela.EscreverCom(linha, de, Cp437ParaUtf8(std::string(static_cast<std::size_t>(ate - de), '\xC4') + "\x10"),
                     p.Cor(7));
  tela.EscreverCom(linha, ate + 1, aliasAlvo, corNomes);
}

// Stops one column short of PosR, so clearing a row does not erase the scroll markers kept there.
void LimparRelacao(TMalvik& p, const TJanela& j, int linha) {
  p.Tela().EscreverCom(linha, j.Primeira, std::string(static_cast<std::size_t>(j.PosR - j.Primeira), ' '), p.Cor(7));
  p.Tela().EscreverCom(linha + 1, j.Primeira, std::string(static_cast<std::size_t>(j.PosR - j.Primeira), ' '),
                       p.Cor(7));
}

// Clears first, so an unused or out-of-range n leaves two blank rows instead of what was drawn
// before. Only the names take cor; the key keeps the normal colour.
void DISP_RELATION(TMalvik& p, const TJanela& j, int linha, int n, const char* cor) {
  const TEstadoMalvik& e = p.Estado();
  LimparRelacao(p, j, linha);
  if (n < 1 || n > kRelacoes || e.S_RELATE[Indice(n)].empty()) return;
  const std::string& s = e.S_RELATE[Indice(n)];
  const std::string& t = e.T_RELATE[Indice(n)];
  const int origem = AreaDaLetra(s), alvo = AreaDaLetra(t);
  // The letters come from stored text, and the slot columns are indexed with them, so both must
  // name an area of the view.
  if (origem < 1 || origem > kAreasDaVisao || alvo < 1 || alvo > kAreasDaVisao) return;
  DesenharLigacao(p, j, linha, origem, s.substr(1), alvo, t.substr(1), cor);
  const int coluna = j.Slot(origem) + 2;
  p.Tela().EscreverCom(linha + 1, coluna, PAD(e.K_RELATE[Indice(n)], static_cast<std::size_t>(j.PosR - coluna)),
                       p.Cor(7));
}

void DRAW_RELAT(TMalvik& p, const TJanela& j, int primeiro) {
  const TEstadoMalvik& e = p.Estado();
  for (int i = 0; i < kVisiveis; ++i) DISP_RELATION(p, j, kPrimeiraLinha + 2 * i, primeiro + i, p.Cor(7));
  const int abaixo = primeiro + kVisiveis;
  // The bound is tested before the entry is read: with the window at the end of the list, abaixo
  // is one past the last relation.
  const bool maisAbaixo = abaixo <= kRelacoes && !e.S_RELATE[Indice(abaixo)].empty();
  p.Tela().EscreverCom(kPrimeiraLinha, j.PosR, primeiro > 1 ? "\u2191" : " ", p.Cor(7));
  p.Tela().EscreverCom(kPrimeiraLinha + 2 * kVisiveis - 1, j.PosR, maisAbaixo ? "\u2193" : " ", p.Cor(7));
}

// Element a - 1 holds the base name of area a, which is why the callers index the result with
// Indice(area).
std::vector<std::string> NomesDasAreas(const TEstadoMalvik& e) {
  std::vector<std::string> nomes;
  for (int a = 1; a <= ArquivosNaVisao(e); ++a) nomes.push_back(NAME(e.DBF[Indice(a)]));
  return nomes;
}

}  // namespace

int C_SEARCH(char letra, const std::vector<std::string>& lista, int atual, int quantos) {
  const char procurada = Maiuscula(letra);
  quantos = std::min(quantos, static_cast<int>(lista.size()));
  for (int passo = 1; passo <= quantos; ++passo) {
    // Starts just after atual and tests atual itself last: with atual 2 of 3 the order is 3, 1, 2.
    // An atual of 0 starts at 1, and an empty list never reaches the division.
    const int i = (atual + passo - 1) % quantos + 1;
    const std::string& s = lista[Indice(i)];
    if (!s.empty() && Maiuscula(s[0]) == procurada) return i;
  }
  return atual == 0 ? 1 : atual;
}

TEscolhaDeAreas::TEscolhaDeAreas(std::vector<std::string> nomes, int origem, int alvo, int tecla)
    : FNomes(std::move(nomes)), FAlvoAntigo(alvo) {
  FQuantos = static_cast<int>(AFULL(FNomes));
  // Without a valid source, as in a new relation, the choice begins at area 1. FAlvo stays 0 even
  // when an old target was given, so the source is confirmed first.
  FOrigem = origem >= 1 && origem <= FQuantos ? origem : 1;
  if (ISDATA(tecla)) {
    // A letter that matches no name yields area 1, and the choice still moves on to the target.
    FOrigem = C_SEARCH(static_cast<char>(tecla), FNomes, 0, FQuantos);
    EscolherAlvo();
  }
}

bool TEscolhaDeAreas::TemArquivo(int area) const { return area >= 1 && area <= FQuantos; }

// The old target is offered again only while it lies right of the source, otherwise the next area
// is. When the source is the last file, FAlvo stays 0 and Enter has no effect.
void TEscolhaDeAreas::EscolherAlvo() {
  if (!TemArquivo(FOrigem + 1)) return;
  FAlvo = FAlvoAntigo > FOrigem && TemArquivo(FAlvoAntigo) ? FAlvoAntigo : FOrigem + 1;
}

// FAlvo tells the two stages apart: 0 while the source moves, non-zero while the target does.
// Enter goes from the first stage to the second, then finishes.
TEscolhaDeAreas::TPasso TEscolhaDeAreas::Tecla(int tecla) {
  switch (tecla) {
    case teclas::Esc:
      return TPasso::Cancelada;
    case teclas::Enter:
      if (FAlvo != 0) return TPasso::Pronta;
      EscolherAlvo();
      return TPasso::Segue;
    case teclas::Direita:
      if (FAlvo == 0 && TemArquivo(FOrigem + 1))
        ++FOrigem;
      else if (FAlvo != 0 && TemArquivo(FAlvo + 1))
        ++FAlvo;
      return TPasso::Segue;
    case teclas::Esquerda:
      // The decrement happens inside the second condition, so the target moves left on each press.
      // With source 2 and target 4 it goes to 3, then meets the source and returns to choosing it.
      if (FAlvo == 0 && FOrigem > 1)
        --FOrigem;
      else if (FAlvo != 0 && --FAlvo == FOrigem)
        FAlvo = 0;
      return TPasso::Segue;
    default:
      break;
  }
  if (!ISDATA(tecla)) return TPasso::Segue;
  // The search starts from the source in both stages, so a repeated letter does not step on from
  // the current target.
  const int area = C_SEARCH(static_cast<char>(tecla), FNomes, FOrigem, FQuantos);
  const bool escolhendoOrigem = FAlvo == 0;
  // A match right of the source is taken as the target and finishes the choice. Any other result,
  // including no match, which returns the source itself, becomes the source and reopens that
  // stage.
  if (!escolhendoOrigem && area > FOrigem) {
    FAlvo = area;
    return Tecla(teclas::Enter);
  }
  FOrigem = area;
  FAlvo = 0;
  return escolhendoOrigem ? Tecla(teclas::Enter) : TPasso::Segue;
}

std::string CTRL_KEY(const TEstadoMalvik& e, TDbfAreas& areas, int area) {
  if (area < 1 || area > kAreasDaVisao) return {};
  std::string chave;
  try {
    // While NEED_NTX is set, the open table does not yet carry the view's indexes, so the key is
    // read from the first listed file, by its kind.
    if (e.NEED_NTX) {
      const std::string& primeiro = e.NTX[Indice(area)][0];
      if (primeiro.empty()) return {};
      const std::string extensao = std::filesystem::path(primeiro).extension().string();
      const bool ntx = extensao.size() == 4 && Maiuscula(extensao[1]) == 'N' && Maiuscula(extensao[2]) == 'T' &&
                       Maiuscula(extensao[3]) == 'X';
      chave = ntx ? LerCabecalhoNtx(primeiro).Expressao : ExpressaoDaPrimeiraTag(primeiro);
    } else if (TDbfTabela* tabela = areas.Tabela(static_cast<std::size_t>(area));
               tabela != nullptr && tabela->Ordem() != 0) {
      const std::string tag = tabela->NomeDaOrdem(tabela->Ordem());
      // The controlling order is known by its tag name, so the bags are searched until one gives
      // an expression. An NTX index has its key in its own header and is handled below.
      for (std::size_t b = 0; b < tabela->QuantidadeBags() && chave.empty() && !tag.empty(); ++b)
        if (const TDbfCdxTag* t = tabela->Bag(b).TagPorNome(tag); t != nullptr) chave = t->Expressao();
      if (const auto* ntx = dynamic_cast<const TDbfNtx*>(tabela->Indice(tabela->Ordem())); ntx != nullptr)
        chave = ntx->Cabecalho().Expressao;
    }
  } catch (const EZeltDbfException&) {
    return {};  // an index file that cannot be read offers no key
  }
  // For an empty or all-blank key the search gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  chave.erase(chave.find_last_not_of(' ') + 1);
  return chave;
}

std::string CTRL_KEY(TMalvik& programa, int area) { return CTRL_KEY(programa.Estado(), programa.Areas(), area); }

char TipoEsperadoDaRelacao(const TEstadoMalvik& e, TDbfAreas& areas, int alvo) {
  const std::string chave = CTRL_KEY(e, areas, alvo);
  if (chave.empty()) return 'N';
  // The index key is written in the target's fields, so it is typed in that area, whereas the
  // relation's own key is typed in the source.
  return TipoDaExpressao(chave, Contexto(areas, alvo));
}

bool ChaveDeRelacaoValida(TDbfAreas& areas, int origem, std::string_view chave, char tipo) {
  return TipoDaExpressao(chave, Contexto(areas, origem)) == tipo;
}

// The lists are written only at the very end, so Esc or an empty key returns false with relation n
// as it was. The caller must redraw the rows.
bool GET_RELATION(TMalvik& programa, int linha, int n, int tecla) {
  TEstadoMalvik& e = programa.Estado();
  TTuiTela& tela = programa.Tela();
  const TJanela j(e);
  const std::vector<std::string> nomes = NomesDasAreas(e);
  if (nomes.empty()) return false;
  TEscolhaDeAreas escolha(nomes, AreaDaLetra(e.S_RELATE[Indice(n)]), AreaDaLetra(e.T_RELATE[Indice(n)]), tecla);
  const auto desenhar = [&](const char* cor) {
    LimparRelacao(programa, j, linha);
    const int alvo = escolha.Alvo();
    DesenharLigacao(programa, j, linha, escolha.Origem(), nomes[Indice(escolha.Origem())], alvo,
                    alvo == 0 ? std::string() : nomes[Indice(alvo)], cor);
  };
  for (;;) {
    desenhar(programa.Cor(12));
    tela.Posicionar(linha, j.Slot(escolha.Alvo() == 0 ? escolha.Origem() : escolha.Alvo()) + 2);
    programa.READ_KEY();
    if (e.LOCAL_FUNC == 1) {
      programa.SYSHELP();
      e.LOCAL_FUNC = 0;
      continue;
    }
    e.LOCAL_FUNC = 0;
    const auto passo = escolha.Tecla(e.KEYSTROKE);
    if (passo == TEscolhaDeAreas::TPasso::Cancelada) {
      LimparRelacao(programa, j, linha);
      return false;
    }
    if (passo == TEscolhaDeAreas::TPasso::Pronta) break;
  }
  desenhar(programa.Cor(2));

  const int origem = escolha.Origem(), alvo = escolha.Alvo();
  const char tipo = TipoEsperadoDaRelacao(e, programa.Areas(), alvo);
  const int coluna = j.Slot(origem) + 2;
  // The number is the width left before the marker column: PosR 57 and coluna 22 give "@KS35".
  const std::string picture = "@KS" + std::to_string(j.PosR - coluna);
  TCaixaMalvik entrada(programa);
  std::string chave = e.K_RELATE[Indice(n)];
  for (;;) {
    // The refused text is passed back in, so the user corrects it instead of typing it again.
    chave = entrada.ENTER_RC(chave, linha + 1, coluna, 127, picture, programa.Cor(1));
    if (chave.empty()) return false;
    if (ChaveDeRelacaoValida(programa.Areas(), origem, chave, tipo)) break;
    programa.ERROR_MSG("Invalid Expression");
  }
  e.NEED_RELAT = true;
  e.K_RELATE[Indice(n)] = chave;
  // The letter goes in front of the name because AreaDaLetra and DISP_RELATION split the entry
  // that way.
  e.S_RELATE[Indice(n)] = LetraDaArea(origem) + nomes[Indice(origem)];
  e.T_RELATE[Indice(n)] = LetraDaArea(alvo) + nomes[Indice(alvo)];
  return true;
}

void SET_RELATION(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  TTuiTela& tela = programa.Tela();
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 9;
  e.BOX_OPEN = true;
  const TJanela j(e);
  // The same rectangle is saved, cleared and framed here, and put back when the loop ends.
  const TTuiRegiao fundo = tela.Salvar(8, j.Primeira - 1, 23, j.PosR + 1);
  const std::string cores = tela.DefinirCores(programa.Cor(7));
  tela.Limpar(8, j.Primeira - 1, 23, j.PosR + 1);
  tela.Caixa(8, j.Primeira - 1, 23, j.PosR + 1, kFrame);
  tela.EscreverCom(9, 35, "Relations", programa.Cor(7));
  tela.EscreverCom(10, j.Primeira, j.Barra, programa.Cor(7));

  int topo = 1, n = 1;
  DRAW_RELAT(programa, j, topo);
  e.KEYSTROKE = 0;
  for (;;) {
    // Holds because n stays within topo and topo + 5; the clamp at the end of the loop restores
    // this after each key.
    const int linha = kPrimeiraLinha + 2 * (n - topo);
    if (e.S_RELATE[Indice(n)].empty())
      tela.EscreverCom(linha, j.Primeira, " ", programa.Cor(2));
    else
      DISP_RELATION(programa, j, linha, n, programa.Cor(2));
    tela.Posicionar(linha, j.Primeira);
    programa.READ_KEY();
    // The highlight is taken off before the key acts, since the cursor or the window may then move
    // away from this row.
    DISP_RELATION(programa, j, linha, n, programa.Cor(7));
    if (e.LOCAL_FUNC == 1) {
      programa.SYSHELP();
      e.LOCAL_FUNC = 0;
      continue;
    }
    e.LOCAL_FUNC = 0;
    if (programa.Q_CHECK()) break;
    // Copied because GET_RELATION reads further keys into the same KEYSTROKE.
    const int tecla = e.KEYSTROKE;
    const int quantas = static_cast<int>(AFULL(e.S_RELATE));
    int novoTopo = topo;
    if (tecla == teclas::PgUp) {
      if (topo > 1) {
        novoTopo = std::max(1, topo - 5);
        n = std::max(novoTopo, n - 5);
      } else {
        n = 1;
      }
    } else if (tecla == teclas::PgDn) {
      // The last stop is the first free row while the list has room, so a new relation can be
      // entered there. With 8 relations, room for more, topo 1 and n 2, the window goes to min(6,
      // 4) = 4 and the cursor to 7.
      const int ultima = std::max(1, quantas < kRelacoes ? quantas + 1 : quantas);
      if (topo + kVisiveis - 1 < ultima) {
        novoTopo = std::min(topo + 5, ultima - kVisiveis + 1);
        n = std::min(n + 5, ultima);
      } else {
        n = ultima;
      }
    } else if (tecla == teclas::Cima) {
      if (n > 1) --n;
    } else if (tecla == teclas::Baixo) {
      if (n <= quantas && n < kRelacoes) ++n;
    } else if (tecla == teclas::Ins || ISDATA(tecla)) {
      // Inserting pushes the last element off each list. If the edit is given up, deleting the gap
      // leaves the end empty, so these copies put a full list back as it was.
      const std::array<std::string, 3> ultimos{e.S_RELATE.back(), e.K_RELATE.back(), e.T_RELATE.back()};
      for (auto* l : {&e.S_RELATE, &e.K_RELATE, &e.T_RELATE}) ARRAY_INS(*l, static_cast<std::size_t>(n));
      DRAW_RELAT(programa, j, topo);
      if (!GET_RELATION(programa, linha, n, tecla)) {
        for (auto* l : {&e.S_RELATE, &e.K_RELATE, &e.T_RELATE}) ARRAY_DEL(*l, static_cast<std::size_t>(n));
        e.S_RELATE.back() = ultimos[0];
        e.K_RELATE.back() = ultimos[1];
        e.T_RELATE.back() = ultimos[2];
      }
      DRAW_RELAT(programa, j, topo);
    } else if (tecla == teclas::Enter) {
      GET_RELATION(programa, linha, n, tecla);
      DISP_RELATION(programa, j, linha, n, programa.Cor(7));
    } else if (tecla == teclas::Del && n <= quantas) {
      e.NEED_RELAT = true;
      for (auto* l : {&e.S_RELATE, &e.K_RELATE, &e.T_RELATE}) ARRAY_DEL(*l, static_cast<std::size_t>(n));
      DRAW_RELAT(programa, j, topo);
    }
    // The window follows the cursor.
    novoTopo = std::clamp(novoTopo, n - kVisiveis + 1, n);
    if (novoTopo != topo) {
      topo = novoTopo;
      DRAW_RELAT(programa, j, topo);
    }
  }
  tela.Restaurar(fundo);
  tela.DefinirCores(cores);
  e.BOX_OPEN = false;
  e.KEYSTROKE = 0;
  e.HELP_CODE = ajuda;
}

// filtro refers to the entry in the view state, so assigning it changes the view. A failed check
// returns before that and keeps the old filter.
std::string DO_FILTER(TEstadoMalvik& e, TDbfAreas& areas, int area, const std::string& texto) {
  std::string& filtro = e.KF[Indice(area)];
  if (texto.empty()) {
    if (!filtro.empty()) {
      if (TDbfTabela* tabela = areas.Tabela(static_cast<std::size_t>(area)); tabela != nullptr)
        tabela->DefinirFiltro(nullptr);
      filtro.clear();
    }
    return {};
  }
  // The real fault of a filter that cannot be computed (its position, a nesting or length
  // limit, an overflow on the record at hand), not only that it is no logical value.
  try {
    auto x = TDbfExpressao::Compilar(texto, Contexto(areas, area));
    if (x->Tipo() != 'L') return "Filter must be a Logical expression";
    // A trial run on the current record; the result is dropped, only an error matters. Without a
    // table, or at its end, there is no record to try.
    if (TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(area)); t != nullptr && !t->Eof()) x->Verdadeira();
  } catch (const EZeltDbfException& erro) {
    return TextoDoErro(erro);
  }
  // Confirming an unchanged text does not mark the filters to be applied again.
  if (texto != filtro) {
    e.NEED_FILTR = true;
    filtro = texto;
  }
  return {};
}

void GET_FILTER(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  const int area = e.CUR_AREA;
  if (area < 1 || area > kAreasDaVisao || e.DBF[Indice(area)].empty()) return;
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 7;
  // The box edits a copy, so leaving it without Ok keeps the stored filter.
  std::string texto = e.KF[Indice(area)];
  const std::string titulo = "Set filter for " + e.DBF[Indice(area)] + " to...";
  HI_CUR(programa);
  TCaixaMalvik caixa(programa);
  caixa.DefinirBotoes(3, 4);
  // Answering false keeps the box open after the message, with the typed text still in place. The
  // captured locals outlive the MULTIBOX call that uses them.
  caixa.DefinirAcao([&](TCaixaMalvik&) {
    const std::string erro = DO_FILTER(e, programa.Areas(), area, texto);
    if (!erro.empty()) programa.ERROR_MSG(erro);
    return erro.empty();
  });
  caixa.MULTIBOX(7, 17, 5, 2,
                 {[&](int c) { return caixa.BOX_TITLE(c, titulo); },
                  [&](int c) { return caixa.GET_K_TRIM(c, "Condition", texto); },
                  [&](int c) { return caixa.OK_BUTTON(c); }, [&](int c) { return caixa.CAN_BUTTON(c); }});
  DEHI_CUR(programa);
  e.HELP_CODE = ajuda;
}

}  // namespace zelt::malvik
