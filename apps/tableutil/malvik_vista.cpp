// apps/tableutil/malvik_vista.cpp
#include "apps/tableutil/malvik_vista.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/dbf/dbf_areas.hpp"
#include "platform/tui/tui_tela.hpp"

namespace zelt::malvik {

namespace {

// Builds the view's file and field lists and searches or prunes its relations and indexes, working
// on state the caller passes in. Areas count from 1, so arrays held per area are read at area - 1.
// ALL_FIELDS and NOT_TARGET only raise NEED_ flags beside the data they change. File names are
// compared through one ASCII upper-casing, so accented letters must match exactly.
std::string Maiusculas(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::vector<std::string> ARRAY_DIR(std::string_view extensao) {
  std::vector<std::string> r;
  std::error_code ec;
  const std::string procurada = Maiusculas(std::string(extensao));
  // A folder that cannot be opened yields no entries through ec, leaving just the blank slots.
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) {
    if (!e.is_regular_file(ec)) continue;
    if (Maiusculas(e.path().extension().string()) == procurada) r.push_back(e.path().filename().string());
  }
  std::sort(r.begin(), r.end());
  // Added after the sort, since empty strings would otherwise sort ahead of the names.
  r.resize(r.size() + 20);
  return r;
}

bool ExisteArquivo(const std::string& nome) {
  std::error_code ec;
  if (nome.empty()) return false;
  if (std::filesystem::is_regular_file(nome, ec)) return true;
  const std::filesystem::path p(nome);
  // A bare name has an empty parent path, which cannot be iterated.
  const std::filesystem::path pasta = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  const std::string procurado = Maiusculas(p.filename().string());
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec))
    if (Maiusculas(e.path().filename().string()) == procurado && e.is_regular_file(ec)) return true;
  return false;
}

void ALL_FIELDS(TMalvik& programa, int area, std::vector<std::string>& lista) {
  programa.STAT_MSG("Reading file structure");
  programa.Estado().NEED_FIELD = true;
  std::fill(lista.begin(), lista.end(), std::string());
  // The list grows to the minimum but never shrinks; fields beyond its size are dropped.
  lista.resize(std::max<std::size_t>(lista.size(), kCamposPorLista));
  const TDbfTabela* tabela = programa.Areas().Tabela(static_cast<std::size_t>(area));
  if (tabela != nullptr) {
    std::size_t i = 0;
    for (const auto& campo : tabela->Campos()) {
      if (i == lista.size()) break;
      lista[i++] = campo.Nome;
    }
  }
  programa.STAT_MSG("");
}

void NOT_TARGET(TEstadoMalvik& e, int area, bool excluir) {
  const std::string& arquivo = e.DBF[static_cast<std::size_t>(area - 1)];
  if (arquivo.empty()) return;
  // Area 2 holding SALES.DBF gives "BSALES".
  const std::string alvo = LetraDaArea(area) + NAME(arquivo);
  // No increment here: after a removal the next relation slides into position i and must be tested
  // too.
  for (std::size_t i = 0; i < AFULL(e.T_RELATE);) {
    if (e.T_RELATE[i] != alvo) {
      ++i;
      continue;
    }
    e.NEED_RELAT = true;
    if (!excluir) {
      ++i;
      continue;
    }
    // The three lists run in parallel, so the same 1-based position leaves each.
    ARRAY_DEL(e.S_RELATE, i + 1);
    ARRAY_DEL(e.K_RELATE, i + 1);
    ARRAY_DEL(e.T_RELATE, i + 1);
  }
}

int DUP_NTX(const TEstadoMalvik& e, std::string_view indice) {
  // The first area without a file ends the search, so later areas are not examined.
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[static_cast<std::size_t>(a - 1)].empty(); ++a)
    if (ASEEK(e.NTX[static_cast<std::size_t>(a - 1)], indice) != 0) return a;
  return 0;
}

namespace {

void EscreverAtual(TMalvik& p, int cor) {
  const TEstadoMalvik& e = p.Estado();
  // Without a current area, the index below would be -1.
  if (e.CUR_AREA < 1 || e.CUR_AREA > kAreasDaVisao) return;
  p.Tela().EscreverCom(6, e.COLUMN[static_cast<std::size_t>(e.CUR_AREA - 1)] + 2,
                       PAD(NAME(e.DBF[static_cast<std::size_t>(e.CUR_AREA - 1)]), 8), p.Cor(cor));
}

}  // namespace

void HI_CUR(TMalvik& programa) { EscreverAtual(programa, 2); }
void DEHI_CUR(TMalvik& programa) { EscreverAtual(programa, 1); }

}  // namespace zelt::malvik
