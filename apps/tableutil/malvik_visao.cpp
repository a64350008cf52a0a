// apps/tableutil/malvik_visao.cpp
#include "apps/tableutil/malvik_visao.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_indice.hpp"
#include "apps/tableutil/malvik_relacoes.hpp"
#include "apps/tableutil/malvik_vew.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace {

// The table driver's index files.
constexpr const char* kExtensaoIndice = ".cdx";

std::size_t I(int area) { return static_cast<std::size_t>(area - 1); }

std::string Maiusculas(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Repetir(const std::string& c, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += c;
  return r;
}

// The list of view row v (1 indexes, 2 fields) of an area.
std::vector<std::string>& ListaDaLinha(TEstadoMalvik& e, int area, int v) {
  return v == 1 ? e.NTX[I(area)] : e.FIELD_N[I(area)];
}

// Cursor positions an element may take: the entries, and the blank one after them while the
// list has room.
int UltimoElemento(const std::vector<std::string>& lista) {
  const std::size_t n = AFULL(lista);
  return std::max(1, static_cast<int>(n < lista.size() ? n + 1 : n));
}

void CursoresIniciais(TEstadoMalvik& e, int area) {
  e.CR[I(area)] = ROW_A;
  e.EL[I(area)] = {1, 1, 1};
}

}  // namespace

// --- the view as data -------------------------------------------------------------------------

int ArquivosNaVisao(const TEstadoMalvik& e) {
  int k = 0;
  while (k < kAreasDaVisao && !e.DBF[static_cast<std::size_t>(k)].empty()) ++k;
  return k;
}

int SlotsDaVisao(const TEstadoMalvik& e, int slotEmBranco) {
  int k = ArquivosNaVisao(e);
  if (slotEmBranco >= 1 && slotEmBranco <= k) ++k;
  return k < kAreasDaVisao ? k + 1 : kAreasDaVisao;
}

TLinhasDaVisao BLINE(int slots) {
  slots = std::clamp(slots, 1, kAreasDaVisao);
  const std::string cd = Cp437ParaUtf8("\xCD");
  TLinhasDaVisao l;
  l.Barra = Repetir(cd, 12);
  for (int n = 2; n <= slots; ++n) l.Barra += Cp437ParaUtf8("\xD1") + Repetir(cd, 12);
  for (int n = 1; n <= slots; ++n) l.Celulas += std::string(12, ' ') + (n < slots ? Cp437ParaUtf8("\xB3") : "");
  const int primeira = (80 - (13 * slots - 1)) / 2;
  for (int n = 1; n <= kAreasDaVisao; ++n) l.Colunas[I(n)] = primeira + 13 * (n - 1);
  return l;
}

TPlanoDeAreas MudarAreas(TEstadoMalvik& e, int area, int deslocamento) {
  TPlanoDeAreas plano;
  if (area < 1 || area > kAreasDaVisao) return plano;
  const auto antes = e.DBF;
  const bool inserir = deslocamento == 1;
  int efetivo = deslocamento;
  std::string fechado, caindo;  // aliases of the file closed and of the file dropping off area 6
  const auto baixar = [&](int a) { e.N_FILES -= static_cast<int>(AFULL(e.NTX[I(a)])) + 1; };

  // 1. the data file list
  if (deslocamento == 1) {
    if (!e.DBF[I(kAreasDaVisao)].empty()) {
      caindo = MAKEALIAS(e.DBF[I(kAreasDaVisao)]);
      baixar(kAreasDaVisao);
    }
    if (e.DBF[I(area)].empty() || area == kAreasDaVisao) efetivo = 0;
    for (int i = kAreasDaVisao; i > area; --i) e.DBF[I(i)] = e.DBF[I(i - 1)];
    e.DBF[I(area)].clear();
  } else {
    if (!e.DBF[I(area)].empty()) {
      fechado = MAKEALIAS(e.DBF[I(area)]);
      baixar(area);
    }
    if (deslocamento == 2 && (area == kAreasDaVisao || e.DBF[I(area + 1)].empty())) efetivo = 0;
    if (deslocamento == 2)
      for (int i = area; i < kAreasDaVisao; ++i) e.DBF[I(i)] = e.DBF[I(i + 1)];
    e.DBF[I(deslocamento == 2 ? kAreasDaVisao : area)].clear();
  }

  // 2. filters that lose their table, and the work areas to close
  for (int i = 1; i <= kAreasDaVisao; ++i) {
    if (antes[I(i)].empty()) continue;
    const std::string filtro = Maiusculas(e.KF[I(i)]);
    const auto refere = [&](const std::string& alias) {
      return !alias.empty() && filtro.find(alias + "->") != std::string::npos;
    };
    const bool tirar = inserir ? refere(caindo) : refere(fechado) || i == area;
    if (tirar && !e.KF[I(i)].empty()) {
      e.KF[I(i)].clear();
      e.NEED_FILTR = true;
    }
    if (i == area || (i > area && efetivo != 0)) plano.Fechar.push_back(i);
  }

  // 3. the lists of each area
  if (efetivo == 0) {
    std::fill(e.NTX[I(area)].begin(), e.NTX[I(area)].end(), std::string());
    std::fill(e.FIELD_N[I(area)].begin(), e.FIELD_N[I(area)].end(), std::string());
    e.KF[I(area)].clear();
  } else {
    e.NEED_FILTR = true;
    e.NEED_NTX = true;
    const auto mover = [&](int para, int de) {
      e.NTX[I(para)] = e.NTX[I(de)];
      e.FIELD_N[I(para)] = e.FIELD_N[I(de)];
      e.CR[I(para)] = e.CR[I(de)];
      e.EL[I(para)] = e.EL[I(de)];
      e.KF[I(para)] = e.KF[I(de)];
    };
    if (inserir)
      for (int i = kAreasDaVisao; i > area; --i) mover(i, i - 1);
    else
      for (int i = area; i < kAreasDaVisao; ++i) mover(i, i + 1);
    const int livre = inserir ? area : kAreasDaVisao;
    e.NTX[I(livre)].assign(kIndicesPorArea, std::string());
    e.FIELD_N[I(livre)].assign(kCamposPorLista, std::string());
    e.KF[I(livre)].clear();
    CursoresIniciais(e, livre);
  }

  // 4. relations: those of the area go (when inserting, those into the dropped area 6); the
  // area letters of the others follow their tables
  e.NEED_FIELD = true;
  const char letra = LetraDaArea(area)[0];
  for (std::size_t i = 0; i < AFULL(e.S_RELATE);) {
    const char origem = e.S_RELATE[i].empty() ? ' ' : e.S_RELATE[i][0];
    const char alvo = e.T_RELATE[i].empty() ? ' ' : e.T_RELATE[i][0];
    const bool apagar = inserir ? !caindo.empty() && alvo == LetraDaArea(kAreasDaVisao)[0]
                                : origem == letra || alvo == letra;
    if (apagar) {
      ARRAY_DEL(e.S_RELATE, i + 1);
      ARRAY_DEL(e.K_RELATE, i + 1);
      ARRAY_DEL(e.T_RELATE, i + 1);
      e.NEED_RELAT = true;
      continue;
    }
    if (efetivo != 0) {
      for (std::string* r : {&e.S_RELATE[i], &e.T_RELATE[i]}) {
        if (r->empty()) continue;
        const int a = (*r)[0] - 'A' + 1;
        if (inserir && a >= area)
          (*r)[0] = static_cast<char>((*r)[0] + 1);
        else if (!inserir && a > area)
          (*r)[0] = static_cast<char>((*r)[0] - 1);
        else
          continue;
        e.NEED_RELAT = true;
      }
    }
    ++i;
  }

  // 5. the shifted files open again in their new areas
  plano.Deslocou = efetivo != 0;
  if (plano.Deslocou)
    for (int i = kAreasDaVisao; i >= area; --i)
      if (!e.DBF[I(i)].empty()) plano.Reabrir.emplace_back(i, e.DBF[I(i)]);
  return plano;
}

void SET_DEFLT(TEstadoMalvik& e) {
  const int padrao = e.PAGE == 2 ? 2 : 1;
  e.MENU_DEFLT[1] = padrao;  // Open
  e.MENU_DEFLT[2] = padrao;  // Create
}

bool MoverCursor(TEstadoMalvik& e, int tecla) {
  const int k = ArquivosNaVisao(e);
  int& area = e.CUR_AREA;
  area = std::clamp(area, 1, kAreasDaVisao);
  const bool temArquivo = !e.DBF[I(area)].empty();
  switch (tecla) {
    case teclas::Esquerda:
      if (area > 1) --area;
      break;
    case teclas::Home:
      area = 1;
      break;
    case teclas::Direita:
      if (temArquivo && area < kAreasDaVisao) ++area;
      break;
    case teclas::End:
      if (temArquivo && area < kAreasDaVisao)
        area = k < kAreasDaVisao && (e.PAGE == 1 || area == k) ? k + 1 : k;
      break;
    case teclas::Cima:
    case teclas::PgUp:
      if (e.PAGE > 1) --e.PAGE;
      break;
    case teclas::Baixo:
    case teclas::PgDn:
      if (temArquivo && e.PAGE < 3) {
        ++e.PAGE;
        const std::size_t v = static_cast<std::size_t>(e.PAGE - 1);
        // onto the entry shown on the row's first screen line
        e.EL[I(area)][v] -= e.CR[I(area)][v] - ROW_A[v];
        e.EL[I(area)][v] = std::max(1, e.EL[I(area)][v]);
        e.CR[I(area)][v] = ROW_A[v];
      }
      break;
    default:
      return false;
  }
  if (e.DBF[I(area)].empty()) e.PAGE = 1;
  SET_DEFLT(e);
  return true;
}

void TrocarArea(TEstadoMalvik& e, int anterior) {
  const int area = e.CUR_AREA;
  if (area < 1 || area > kAreasDaVisao) return;
  e.CUR_DBF = e.DBF[I(area)];
  e.CUR_NTX = e.NTX[I(area)][0];
  if (e.CUR_DBF.empty()) e.PAGE = 1;
  if (e.PAGE <= 1 || anterior < 1 || anterior > kAreasDaVisao || anterior == area) return;
  const std::size_t v = static_cast<std::size_t>(e.PAGE - 1);
  int& linha = e.CR[I(area)][v];
  int& elemento = e.EL[I(area)][v];
  const int topo = elemento - (linha - ROW_A[v]);  // the entry on the row's first screen line
  int alvo = topo + (e.CR[I(anterior)][v] - ROW_A[v]);
  alvo = std::clamp(alvo, 1, UltimoElemento(ListaDaLinha(e, area, static_cast<int>(v))));
  elemento = alvo;
  linha = ROW_A[v] + std::max(0, alvo - topo);
}

std::string RecusaDoArquivo(const TEstadoMalvik& e, int area, const std::string& nome, bool inserir,
                            const TExiste& existe) {
  if (nome.empty()) return "Data file not selected";
  if (!existe(nome)) return "Can't open " + nome;
  // The names come typed or from the folder's list: the same file either way, in any letter
  // case; but two files whose names differ only in case are two tables.
  const auto mesmo = [](const std::string& a, const std::string& b) {
    std::error_code ec;
    const std::filesystem::path pa = LocalizarArquivo(a), pb = LocalizarArquivo(b);
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec)) return std::filesystem::equivalent(pa, pb, ec);
    return Maiusculas(a) == Maiusculas(b);
  };
  for (int i = 1; i <= kAreasDaVisao; ++i)
    if (!e.DBF[I(i)].empty() && mesmo(e.DBF[I(i)], nome) && (i != area || inserir))
      return "Data file would be open in two areas";
  return {};
}

std::string RecusaDoIndice(const TEstadoMalvik& e, const std::string& nome, const std::string& atual,
                           bool celulaNova, const TExiste& existe) {
  if (nome.empty()) return "Index file not selected";
  if (!existe(nome)) return "Can't open " + nome;
  if (DUP_NTX(e, nome) != 0 && (celulaNova || nome != atual)) return "Index file already open";
  return {};
}

std::string RecusaDoCampo(const std::vector<std::string>& campos, const std::string& nome) {
  if (nome.empty()) return "Field name not selected";
  if (ASEEK(campos, nome) == 0) return nome + " does not exist";
  return {};
}

bool PrepararVisao(TEstadoMalvik& e, const TExiste& existe) {
  if (e.NEED_FIELD) {
    std::fill(e.FIELD_LIST.begin(), e.FIELD_LIST.end(), std::string());
    std::size_t n = 0;
    for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
      const std::string prefixo = a > 1 ? MAKEALIAS(e.DBF[I(a)]) + "->" : "";
      const auto& campos = e.FIELD_N[I(a)];
      for (std::size_t i = 0; i < AFULL(campos) && n < e.FIELD_LIST.size(); ++i) e.FIELD_LIST[n++] = prefixo + campos[i];
    }
    e.NEED_FIELD = false;
  }
  if (e.NEED_NTX) {
    for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
      const auto& indices = e.NTX[I(a)];
      for (std::size_t i = 0; i < AFULL(indices); ++i) {
        if (existe(indices[i])) continue;
        e.VIEW_ERR = "Can't open index file " + indices[i];
        return false;
      }
    }
  }
  return true;
}

std::vector<std::string> D_COPY(const std::vector<std::string>& lista) {
  std::vector<std::string> r(lista.size());
  for (std::size_t i = 0; i < AFULL(lista); ++i) r[i] = NAME(lista[i]);
  return r;
}

// --- tables -----------------------------------------------------------------------------------

namespace {

TDbfContextoExpressao Contexto(TMalvik& p, TDbfTabela* tabela) {
  return {.Tabela = tabela, .Areas = &p.Areas(), .Ambiente = &p.Areas().Ambiente()};
}

// Relations and filters set on the tables hold the tables they read; before a table of the view
// closes or opens again they are taken off everything, and the next SETUP sets them again.
void Soltar(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  for (int a = 1; a <= kAreasDaVisao; ++a) {
    p.Relacoes(a).Limpar();
    if (TDbfTabela* t = p.Areas().Tabela(static_cast<std::size_t>(a))) t->DefinirFiltro(nullptr);
    if (!e.KF[I(a)].empty()) e.NEED_FILTR = true;
  }
  if (AFULL(e.S_RELATE) > 0) e.NEED_RELAT = true;
}

// The view as it was before a data file failed to open, its tables from 'area' on opened again.
void Voltar(TMalvik& p, const TEstadoMalvik& antes, int area) {
  TEstadoMalvik& e = p.Estado();
  Soltar(p);
  for (int a = area; a <= kAreasDaVisao; ++a) p.Areas().Fechar(static_cast<std::size_t>(a));
  e.DBF = antes.DBF;
  e.NTX = antes.NTX;
  e.FIELD_N = antes.FIELD_N;
  e.FIELD_LIST = antes.FIELD_LIST;
  e.S_RELATE = antes.S_RELATE;
  e.K_RELATE = antes.K_RELATE;
  e.T_RELATE = antes.T_RELATE;
  e.KF = antes.KF;
  e.CR = antes.CR;
  e.EL = antes.EL;
  e.N_FILES = antes.N_FILES;
  e.NEED_FIELD = antes.NEED_FIELD;
  e.NEED_NTX = e.NEED_RELAT = e.NEED_FILTR = true;
  for (int a = kAreasDaVisao; a >= area; --a) {
    if (e.DBF[I(a)].empty()) continue;
    p.Areas().Selecionar(static_cast<std::size_t>(a));
    p.Rede().NETUSE(e.DBF[I(a)], {.Quieto = true});
  }
}

// DO_OPENDBF past its checks: the area closed or the areas shifted, the file opened.
bool AbrirNaArea(TMalvik& p, int area, bool inserir, const std::string& nome) {
  TEstadoMalvik& e = p.Estado();
  p.STAT_MSG("Opening File");
  const TEstadoMalvik antes = e;
  CLEAR_DBF(p, area, inserir ? 1 : 0);
  p.Areas().Selecionar(static_cast<std::size_t>(area));
  if (p.Rede().NETUSE(nome)) {
    e.DBF[I(area)] = nome;
    ++e.N_FILES;
    p.STAT_MSG("");
    return true;
  }
  const std::string porque = NaoAbriu(p, nome);
  Voltar(p, antes, area);
  p.ERROR_MSG(porque);
  return false;
}

}  // namespace

std::string NaoAbriu(TMalvik& programa, const std::string& arquivo) {
  const std::string& porque = programa.Rede().UltimoErro();
  return "Can't open " + arquivo + (porque.empty() ? "" : ": " + porque);
}

void CLEAR_DBF(TMalvik& programa, int area, int deslocamento) {
  const TPlanoDeAreas plano = MudarAreas(programa.Estado(), area, deslocamento);
  Soltar(programa);
  for (int a : plano.Fechar) programa.Areas().Fechar(static_cast<std::size_t>(a));
  for (const auto& [a, nome] : plano.Reabrir) {
    programa.Areas().Selecionar(static_cast<std::size_t>(a));
    programa.Rede().NETUSE(nome);
  }
}

void TabelaReaberta(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  Soltar(programa);
  for (int a = 1; a <= kAreasDaVisao; ++a)
    if (AFULL(e.NTX[I(a)]) > 0) e.NEED_NTX = true;
}

void SincronizarRelacoes(TMalvik& programa) {
  for (int a = 1; a < kAreasDaVisao; ++a)
    if (programa.Relacoes(a).Quantidade() > 0) programa.Relacoes(a).Sincronizar();
}

bool SETUP(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  TDbfAreas& areas = programa.Areas();
  programa.STAT_MSG("Setting View");
  if (!PrepararVisao(e, ExisteArquivo)) {
    programa.STAT_MSG("");
    return false;
  }
  // A table the view names but could not open (a view file restored, a table reopened after
  // a pack): tried again, and when it still fails the view stops with the layer's reason.
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
    if (areas.Tabela(static_cast<std::size_t>(a)) != nullptr) continue;
    areas.Selecionar(static_cast<std::size_t>(a));
    if (!programa.Rede().NETUSE(e.DBF[I(a)], {.Quieto = true})) {
      e.VIEW_ERR = NaoAbriu(programa, e.DBF[I(a)]);
      programa.STAT_MSG("");
      return false;
    }
    e.NEED_NTX = e.NEED_RELAT = e.NEED_FILTR = true;
  }
  if (e.NEED_NTX) {
    for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
      TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(a));
      const auto& indices = e.NTX[I(a)];
      if (t == nullptr || AFULL(indices) == 0) continue;
      t->FecharIndices();
      const std::size_t avisosAntes = t->Avisos().size();
      for (std::size_t i = 0; i < AFULL(indices); ++i) {
        try {
          AbrirIndiceDaVisao(*t, indices[i]);
        } catch (const std::exception&) {
          // A damaged or foreign file stops the view as a missing one does.
          e.VIEW_ERR = "Can't open index file " + indices[i];
          programa.STAT_MSG("");
          return false;
        }
      }
      // What opening the view's indexes found (one a killed program left unfinished), told.
      if (t->Avisos().size() > avisosAntes)
        programa.Rede().ERRMSG(TextoDosAvisos(std::vector<TDbfAviso>(
                                   t->Avisos().begin() + static_cast<std::ptrdiff_t>(avisosAntes), t->Avisos().end())),
                               {"Ok"});
    }
    e.NEED_NTX = false;
  }
  if (e.NEED_RELAT) {
    for (int a = 1; a < kAreasDaVisao; ++a) programa.Relacoes(a).Limpar();
    for (std::size_t i = 0; i < AFULL(e.S_RELATE); ++i) {
      if (e.T_RELATE[i].empty()) continue;
      const int origem = e.S_RELATE[i][0] - 'A' + 1;
      const int alvo = e.T_RELATE[i][0] - 'A' + 1;
      if (origem < 1 || origem >= alvo || alvo > kAreasDaVisao) continue;
      TDbfTabela* fonte = areas.Tabela(static_cast<std::size_t>(origem));
      TDbfTabela* filho = areas.Tabela(static_cast<std::size_t>(alvo));
      if (fonte == nullptr || filho == nullptr) continue;
      try {
        programa.Relacoes(origem).Acrescentar(*filho, e.K_RELATE[i], Contexto(programa, fonte));
      } catch (const std::exception&) {
        // A key the tables no longer take (a field gone, the target's index removed) is left out.
      }
    }
    areas.Selecionar(1);
    if (TDbfTabela* t = areas.Tabela(1)) t->IrPrimeiro();
    e.NEED_RELAT = false;
  }
  if (e.NEED_FILTR) {
    for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
      TDbfTabela* t = areas.Tabela(static_cast<std::size_t>(a));
      if (t == nullptr) continue;
      if (e.KF[I(a)].empty()) {
        t->DefinirFiltro(nullptr);
        continue;
      }
      try {
        DefinirFiltro(*t, e.KF[I(a)], Contexto(programa, t));
        t->IrPrimeiro();  // the filter's first evaluations
      } catch (const std::exception& erro) {
        // A filter that cannot be computed is not applied, and says so: no label claims it,
        // and the function that needed the view (a Replace over its scope) does not run.
        t->DefinirFiltro(nullptr);
        e.KF[I(a)].clear();
        try {
          t->IrPrimeiro();
        } catch (const std::exception&) {
          // the table's own failure is met again by whatever uses it next
        }
        e.VIEW_ERR = "Filter of " + e.DBF[I(a)] + " removed: " + TextoDoErro(erro);
        programa.STAT_MSG("");
        return false;
      }
    }
    e.NEED_FILTR = false;
  }
  SincronizarRelacoes(programa);
  if (e.CUR_AREA >= 1 && e.CUR_AREA <= kAreasDaVisao) e.CUR_NTX = e.NTX[I(e.CUR_AREA)][0];
  programa.STAT_MSG("");
  return true;
}

// --- the screen -------------------------------------------------------------------------------

namespace {

// The lists of an area at slot column c: index base names padded to 8 at c + 2, field names
// padded to 10 at c + 1.
struct TGeometriaDaLista {
  int Esquerda = 0;
  int Largura = 0;
};

TGeometriaDaLista Geometria(int coluna, int v) {
  return v == 1 ? TGeometriaDaLista{coluna + 2, 8} : TGeometriaDaLista{coluna + 1, 10};
}

std::vector<std::string> Exibicao(TEstadoMalvik& e, int area, int v) {
  return v == 1 ? D_COPY(e.NTX[I(area)]) : e.FIELD_N[I(area)];
}

void Marcadores(TMalvik& p, int v, int coluna, bool acima, bool abaixo) {
  const std::size_t r = static_cast<std::size_t>(v);
  p.Tela().EscreverCom(ROW_A[r], coluna + 11, acima ? Cp437ParaUtf8("\x18") : " ", p.Cor(1));
  p.Tela().EscreverCom(ROW_X[r], coluna + 11, abaixo ? Cp437ParaUtf8("\x19") : " ", p.Cor(1));
}

// Shows the list from its element primeiro in rows topo to base, without a cursor.
void LIST_ARRAY(TMalvik& p, int topo, int esquerda, int base, int direita, const std::vector<std::string>& lista,
                int primeiro) {
  const std::size_t n = AFULL(lista);
  const std::size_t largura = static_cast<std::size_t>(std::max(0, direita - esquerda + 1));
  for (int r = topo; r <= base; ++r) {
    const int i = primeiro - 1 + (r - topo);
    const std::string texto = i >= 0 && static_cast<std::size_t>(i) < n ? lista[static_cast<std::size_t>(i)] : "";
    p.Tela().EscreverCom(r, esquerda, PAD(texto, largura), p.Cor(1));
  }
}

// One view row (1 indexes, 2 fields) of an area at slot column c, with its scroll markers.
void DesenharLista(TMalvik& p, int area, int v, int coluna) {
  TEstadoMalvik& e = p.Estado();
  const std::size_t r = static_cast<std::size_t>(v);
  const auto lista = Exibicao(e, area, v);
  const int topo = std::max(1, e.EL[I(area)][r] - (e.CR[I(area)][r] - ROW_A[r]));
  const TGeometriaDaLista g = Geometria(coluna, v);
  LIST_ARRAY(p, ROW_A[r], g.Esquerda, ROW_X[r], g.Esquerda + g.Largura - 1, lista, topo);
  const int altura = ROW_X[r] - ROW_A[r] + 1;
  Marcadores(p, v, coluna, topo > 1, topo + altura - 1 < static_cast<int>(AFULL(lista)));
}

}  // namespace

void DRAW_VIEW(TMalvik& programa, int slotEmBranco) {
  TEstadoMalvik& e = programa.Estado();
  TTuiTela& tela = programa.Tela();
  const TLinhasDaVisao l = BLINE(SlotsDaVisao(e, slotEmBranco));
  e.COLUMN = l.Colunas;
  const char* cor = programa.Cor(1);
  tela.Limpar(4, 0, 24, 79, TCorSlot::Padrao);
  tela.EscreverCom(4, 37, "Files", cor);
  tela.EscreverCom(8, 36, "Indexes", cor);
  tela.EscreverCom(14, 37, "Fields", cor);
  for (int linha : {5, 9, 15}) tela.EscreverCom(linha, l.Colunas[0], l.Barra, cor);
  for (int linha : {6, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22}) tela.EscreverCom(linha, l.Colunas[0], l.Celulas, cor);
  const bool deslocar = slotEmBranco >= 1 && slotEmBranco <= kAreasDaVisao && !e.DBF[I(slotEmBranco)].empty();
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[I(a)].empty(); ++a) {
    const int slot = deslocar && a >= slotEmBranco ? a + 1 : a;
    if (slot <= kAreasDaVisao) CHANNEL(programa, a, true, slot);
  }
}

namespace {

// GET_NTX: the index file for a cell, typed in place or chosen in the file box; "" when none
// was accepted. A name put into an empty or inserted cell counts one more open file.
std::string GET_NTX(TMalvik& p, int linha, int coluna, const std::string& atual, bool inserir, int tecla) {
  TEstadoMalvik& e = p.Estado();
  const bool celulaNova = inserir || atual.empty();
  if (celulaNova && e.N_FILES >= kMaximoDeArquivos) {
    p.ERROR_MSG("Too many files open");
    return {};
  }
  const bool digitado = ISDATA(tecla);
  if (digitado) p.Tela().Teclar(tecla);  // the first character of the name
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 8;
  std::string escolhido;
  const auto DO_OPENNTX = [&](const std::string& nome) {
    const std::string recusa = RecusaDoIndice(e, nome, atual, celulaNova, ExisteArquivo);
    if (!recusa.empty()) {
      p.ERROR_MSG(recusa);
      return false;
    }
    if (celulaNova) ++e.N_FILES;
    escolhido = nome;
    return true;
  };
  TCaixaMalvik caixa(p);
  if (digitado) {
    std::string nome = caixa.ENTER_RC("", linha, coluna, 64, "@KS8", p.Cor(1));
    if (!nome.empty()) DO_OPENNTX(NomeDigitado(nome, kExtensaoIndice));
  } else {
    caixa.FILENAME = inserir ? "" : atual;
    caixa.FILEBOX(kExtensaoIndice, e.NTX_LIST, "Open index file...",
                  [&](TCaixaMalvik& c) { return DO_OPENNTX(c.FILENAME); }, false, 13);
  }
  e.HELP_CODE = ajuda;
  return escolhido;
}

// GET_FIELD: a field of the area's table for a cell, typed in place or chosen in the box.
std::string GET_FIELD(TMalvik& p, int linha, int coluna, int area, const std::string& atual, int tecla) {
  TEstadoMalvik& e = p.Estado();
  const bool digitado = ISDATA(tecla);
  if (digitado) p.Tela().Teclar(tecla);
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 2;
  std::vector<std::string> campos;
  if (const TDbfTabela* t = p.Areas().Tabela(static_cast<std::size_t>(area)))
    for (const auto& c : t->Campos()) campos.push_back(c.Nome);
  std::string escolhido;
  const auto DO_FSEL = [&](const std::string& nome) {
    const std::string recusa = RecusaDoCampo(campos, nome);
    if (!recusa.empty()) {
      p.ERROR_MSG(recusa);
      return false;
    }
    escolhido = nome;
    return true;
  };
  TCaixaMalvik caixa(p);
  if (digitado) {
    const std::string nome = caixa.ENTER_RC("", linha, coluna, 10, "@K!", p.Cor(1));
    if (!nome.empty()) DO_FSEL(nome);
  } else {
    caixa.FIELD_M = campos;
    caixa.FIELD_MVAR = atual;
    caixa.FI_DISP = [&caixa] { caixa.GENFIELD(3, false); };
    caixa.DefinirBotoes(3, 4);
    caixa.DefinirAcao([&](TCaixaMalvik& c) { return DO_FSEL(c.FIELD_MVAR); });
    caixa.MULTIBOX(7, 17, 5, 5,
                   {[&caixa](int c) { return caixa.BOX_TITLE(c, "Select field..."); },
                    [&caixa](int c) { return caixa.GENFIELD(c, false); }, [&caixa](int c) { return caixa.OK_BUTTON(c); },
                    [&caixa](int c) { return caixa.CAN_BUTTON(c); }, [&caixa](int c) { return caixa.FIELDLIST(c); }});
  }
  e.HELP_CODE = ajuda;
  return escolhido;
}

// The cell under the cursor on the index or field row: Del removes its entry; Enter, Ins or a
// typed character choose a name for it (Ins opens a blank cell first).
void EditarCelula(TMalvik& p, int area) {
  TEstadoMalvik& e = p.Estado();
  TTuiTela& tela = p.Tela();
  const int v = e.PAGE - 1;
  const std::size_t r = static_cast<std::size_t>(v);
  const bool indices = v == 1;
  auto& lista = ListaDaLinha(e, area, v);
  int& elemento = e.EL[I(area)][r];
  elemento = std::clamp(elemento, 1, UltimoElemento(lista));
  const int linha = e.CR[I(area)][r];
  const int coluna = e.COLUMN[I(area)];
  const TGeometriaDaLista g = Geometria(coluna, v);
  const std::size_t n = AFULL(lista);
  const std::string atual = static_cast<std::size_t>(elemento) <= n ? lista[I(elemento)] : "";
  const int tecla = e.KEYSTROKE;

  if (tecla == teclas::Del) {
    if (atual.empty()) return;
    if (indices) {
      e.NEED_NTX = true;
      if (elemento == 1) NOT_TARGET(e, area, true);
      if (TDbfTabela* t = p.Areas().Tabela(static_cast<std::size_t>(area))) t->FecharIndices();
      --e.N_FILES;
    } else {
      e.NEED_FIELD = true;
    }
    ARRAY_DEL(lista, static_cast<std::size_t>(elemento));
    CHANNEL(p, area, true, area);
    return;
  }

  const bool inserir = tecla == teclas::Ins;
  if (inserir && linha < ROW_X[r]) {
    const auto exibida = Exibicao(e, area, v);
    LIST_ARRAY(p, linha + 1, g.Esquerda, ROW_X[r], g.Esquerda + g.Largura - 1, exibida, elemento);
    if (elemento + (ROW_X[r] - linha) - 1 < static_cast<int>(n))
      tela.EscreverCom(ROW_X[r], coluna + 11, Cp437ParaUtf8("\x19"), p.Cor(1));
  }
  const std::string mostrado = inserir ? "" : indices ? NAME(atual) : atual;
  tela.EscreverCom(linha, g.Esquerda, PAD(mostrado, static_cast<std::size_t>(g.Largura)), p.Cor(2));
  const std::string velho = inserir ? "" : atual;
  const std::string nome = indices ? GET_NTX(p, linha, g.Esquerda, velho, inserir, tecla)
                                   : GET_FIELD(p, linha, g.Esquerda, area, velho, tecla);
  if (!nome.empty() && (inserir || nome != atual)) {
    (indices ? e.NEED_NTX : e.NEED_FIELD) = true;
    if (inserir) {
      // A full list drops its last entry; an index file dropped is one file less.
      if (indices && !lista.back().empty()) --e.N_FILES;
      ARRAY_INS(lista, static_cast<std::size_t>(elemento));
    }
    lista[I(elemento)] = nome;
    if (indices && elemento == 1) NOT_TARGET(e, area, true);
  }
  CHANNEL(p, area, true, area);
}

// Up on the first line and Down on the last leave the list for the loop, as do the keys that
// move between areas, Esc and the menu keys; Enter, typed characters, Ins and Del choose the
// cell for the loop to act on. Home and End move to the first and last area, not within the
// list: the list has already moved when it tells, so only a key read in it counts.
TAcaoEscolha BAR_FUNC(TModoEscolha modo, int tecla, bool teclaLida) {
  switch (modo) {
    case TModoEscolha::Topo:
    case TModoEscolha::Fundo:
    case TModoEscolha::SemItens: return TAcaoEscolha::Abortar;
    case TModoEscolha::Ocioso:
      return teclaLida && (tecla == teclas::Home || tecla == teclas::End) ? TAcaoEscolha::Abortar
                                                                         : TAcaoEscolha::Continuar;
    case TModoEscolha::Excecao: break;
  }
  if (tecla == teclas::Direita || tecla == teclas::Esquerda || tecla == teclas::Esc || MENU_KEY(tecla) != 0)
    return TAcaoEscolha::Abortar;
  if (tecla == teclas::Enter || tecla == teclas::Ins || tecla == teclas::Del || ISDATA(tecla))
    return TAcaoEscolha::Escolher;
  return TAcaoEscolha::Continuar;
}

// The cursor in the index or field cells of the current area: the loop acts on the key that
// ends it (in KEYSTROKE).
void BAR_MENU(TMalvik& p, int esquerda, int direita, std::vector<std::string> lista) {
  TEstadoMalvik& e = p.Estado();
  TTuiTela& tela = p.Tela();
  const int area = e.CUR_AREA;
  const std::size_t r = static_cast<std::size_t>(e.PAGE - 1);
  // A key typed ahead that moves to another area goes to the loop at once.
  if (tela.TeclaEsperando()) {
    const int k = tela.Inkey(0);
    if (k == teclas::Direita || k == teclas::Esquerda || k == teclas::Home || k == teclas::End) {
      e.LKEY = e.KEYSTROKE;
      e.KEYSTROKE = k;
      p.ERROR_OFF();
      return;
    }
    if (k != 0) tela.Teclar(k);
  }
  const std::size_t n = AFULL(lista);
  lista.resize(n);
  if (n < ListaDaLinha(e, area, static_cast<int>(r)).size()) lista.emplace_back(" ");
  const int altura = ROW_X[r] - ROW_A[r] + 1;
  const int coluna = e.COLUMN[I(area)];
  int& elemento = e.EL[I(area)][r];
  int& linha = e.CR[I(area)][r];
  elemento = std::clamp(elemento, 1, static_cast<int>(lista.size()));
  bool lida = tela.TeclaEsperando();
  TOpcoesEscolha opcoes;
  opcoes.Inicial = elemento;
  opcoes.LinhaInicial = linha - ROW_A[r];
  opcoes.Funcao = [&](TModoEscolha modo, int el, int lin) {
    const TAcaoEscolha acao = BAR_FUNC(modo, tela.UltimaTecla(), lida);
    if (lida) p.ERROR_OFF();  // a message stays until the next key
    lida = true;
    if (modo == TModoEscolha::Ocioso && acao == TAcaoEscolha::Abortar) return acao;
    if (modo != TModoEscolha::SemItens) {
      elemento = el;
      linha = ROW_A[r] + lin;
      Marcadores(p, static_cast<int>(r), coluna, el - lin > 1, el - lin + altura - 1 < static_cast<int>(lista.size()));
    }
    return acao;
  };
  const std::string cores = tela.DefinirCores(p.Cor(4));
  Escolher(tela, ROW_A[r], esquerda, ROW_X[r], direita, lista, opcoes);
  tela.DefinirCores(cores);
  CHANNEL(p, area, true, area);
  e.LKEY = e.KEYSTROKE;
  e.KEYSTROKE = tela.UltimaTecla();
  p.SYSMENU();
}

// Enter, Ins or a typed character on the file row: a file inserted before the area or put in
// its place.
void ArquivoNaCelula(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  const int area = e.CUR_AREA;
  const int tecla = e.KEYSTROKE;
  if (e.N_FILES >= kMaximoDeArquivos) {
    p.ERROR_MSG("Too many files open");
    return;
  }
  const bool vazia = e.DBF[I(area)].empty();
  if (area < kAreasDaVisao && (tecla == teclas::Ins || vazia)) {
    DRAW_VIEW(p, area);
    p.Tela().EscreverCom(6, e.COLUMN[I(area)] + 2, std::string(8, ' '), p.Cor(2));
  } else {
    HI_CUR(p);
  }
  OPEN_DBF(p, tecla == teclas::Ins && !vazia && area < kAreasDaVisao, false);
  DRAW_VIEW(p);
}

// A menu choice left to the view screen.
void EscolhaDoMenu(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  const int menu = e.LOCAL_FUNC, item = e.LOCAL_SEL;
  e.LOCAL_FUNC = 0;
  if (menu == 8 && item == 1) {
    SET_RELATION(p);
  } else if (menu == 8 && item == 2) {
    GET_FILTER(p);
  } else if (menu == 2 && item == 3) {
    if (SET_FROM(p)) e.CUR_AREA = 0;
  } else if (menu == 4 && item == 1) {
    SAVE_VIEW(p);
  } else if (menu == 1) {
    p.SYSHELP();
  }
  e.KEYSTROKE = 0;
}

// One round of the view loop on the key in KEYSTROKE (or on a menu choice left to the screen).
void Rodada(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  const int area = e.CUR_AREA;
  // Open Database, Open Index and Set Fields go to their row and act there as Ins.
  int linhaDoMenu = 0;
  if (e.LOCAL_FUNC == 2 && (e.LOCAL_SEL == 1 || e.LOCAL_SEL == 2)) linhaDoMenu = e.LOCAL_SEL;
  if (e.LOCAL_FUNC == 8 && e.LOCAL_SEL == 3) linhaDoMenu = 3;
  if (linhaDoMenu != 0) {
    e.LOCAL_FUNC = 0;
    if (linhaDoMenu > 1 && e.DBF[I(area)].empty()) return;
    e.PAGE = linhaDoMenu;
    SET_DEFLT(e);
    e.KEYSTROKE = teclas::Ins;
  }
  const int tecla = e.KEYSTROKE;
  if (MoverCursor(e, tecla)) {
    e.KEYSTROKE = 0;
    return;
  }
  if (tecla == teclas::Ins || tecla == teclas::Enter || ISDATA(tecla) || tecla == teclas::Del) {
    if (e.PAGE > 1) {
      CHANNEL(p, area, false);
    } else if (tecla != teclas::Del) {
      ArquivoNaCelula(p);
    } else if (!e.DBF[I(area)].empty()) {
      p.STAT_MSG("Closing File");
      CLEAR_DBF(p, area, 2);
      e.CUR_DBF = e.DBF[I(area)];
      DRAW_VIEW(p);
      p.STAT_MSG("");
    }
    e.KEYSTROKE = 0;
    return;
  }
  if (e.LOCAL_FUNC != 0) {
    EscolhaDoMenu(p);
    return;
  }
  if (e.PAGE == 1) {
    HI_CUR(p);
    p.READ_KEY();
    DEHI_CUR(p);
    return;
  }
  const TGeometriaDaLista g = Geometria(e.COLUMN[I(area)], e.PAGE - 1);
  BAR_MENU(p, g.Esquerda, g.Esquerda + g.Largura - 1, Exibicao(e, area, e.PAGE - 1));
}

}  // namespace

void CHANNEL(TMalvik& programa, int area, bool desenhar, int slot) {
  TEstadoMalvik& e = programa.Estado();
  if (area < 1 || area > kAreasDaVisao) return;
  if (!desenhar) {
    if (!e.DBF[I(area)].empty()) EditarCelula(programa, area);
    return;
  }
  if (slot < 1 || slot > kAreasDaVisao) slot = area;
  const int coluna = e.COLUMN[I(slot)];
  programa.Tela().EscreverCom(6, coluna + 2, PAD(NAME(e.DBF[I(area)]), 8), programa.Cor(1));
  DesenharLista(programa, area, 1, coluna);
  DesenharLista(programa, area, 2, coluna);
}

bool OPEN_DBF(TMalvik& programa, bool inserir, bool daEstrutura) {
  TEstadoMalvik& e = programa.Estado();
  if (e.N_FILES >= kMaximoDeArquivos) {
    programa.ERROR_MSG("Too many files open");
    return false;
  }
  const int area = std::clamp(e.CUR_AREA, 1, kAreasDaVisao);
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 6;
  bool aberto = false;
  const auto DO_OPENDBF = [&](const std::string& nome) {
    const std::string recusa = RecusaDoArquivo(e, area, nome, inserir, ExisteArquivo);
    if (!recusa.empty()) {
      programa.ERROR_MSG(recusa);
      return false;
    }
    aberto = AbrirNaArea(programa, area, inserir, nome);
    return true;
  };
  TCaixaMalvik caixa(programa);
  if (daEstrutura) {
    DO_OPENDBF(e.CUR_DBF);
  } else if (ISDATA(e.KEYSTROKE)) {
    programa.Tela().Teclar(e.KEYSTROKE);
    std::string nome = caixa.ENTER_RC("", 6, e.COLUMN[I(area)] + 2, 64, "@KS8", programa.Cor(1));
    if (!nome.empty()) DO_OPENDBF(NomeDigitado(nome, ".DBF"));
  } else {
    caixa.FILEBOX(".DBF", e.DBF_LIST, "Open data file...", [&](TCaixaMalvik& c) { return DO_OPENDBF(c.FILENAME); },
                  false, 8);
  }
  e.HELP_CODE = ajuda;
  if (!aberto) return false;
  ALL_FIELDS(programa, area, e.FIELD_N[I(area)]);
  CursoresIniciais(e, area);
  e.CUR_AREA = area;
  e.CUR_DBF = e.DBF[I(area)];
  e.CUR_NTX.clear();
  return true;
}

bool SET_VIEW(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  e.KEYSTROKE = 0;
  if (!e.VIEW_ERR.empty()) {
    programa.ERROR_MSG(e.VIEW_ERR);
    e.VIEW_ERR.clear();
  }
  int anterior = 0;
  bool desenhar = true;
  for (;;) {
    while (!programa.Q_CHECK()) {
      if (e.CUR_AREA == 0) {
        int achada = 0;
        for (int a = 1; a <= kAreasDaVisao && achada == 0; ++a)
          if (!e.CUR_DBF.empty() && e.DBF[I(a)] == e.CUR_DBF) achada = a;
        if (achada == 0) {
          for (int a = 1; a <= kAreasDaVisao; ++a) CursoresIniciais(e, a);
          achada = 1;
          e.PAGE = 1;
        }
        e.CUR_AREA = achada;
        anterior = 0;
        desenhar = true;
      }
      if (desenhar) {
        DRAW_VIEW(programa);
        desenhar = false;
      }
      if (e.CUR_AREA != anterior) {
        TrocarArea(e, anterior);
        anterior = e.CUR_AREA;
      }
      Rodada(programa);
    }
    if (e.SYSFUNC != e.CUR_FUNC) {
      if (e.SYSFUNC == 3 && e.FUNC_SEL == 1 && e.CUR_AREA >= 1 && e.DBF[I(e.CUR_AREA)].empty())
        DRAW_VIEW(programa, e.CUR_AREA);
      return true;
    }
    if (programa.RSVP("Exit to DOS? (Y/N)") == 'Y') return false;
    programa.ERROR_OFF();
    e.KEYSTROKE = 0;
  }
}

}  // namespace zelt::malvik
