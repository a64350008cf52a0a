// platform/dbf/dbf_cdx_verificador.cpp
// VerificarCdx: the trees as they are on disk (pages read afresh, not from the cache) checked
// level by level, and their entries against the keys the table's records give.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

namespace {

using cdx::kNenhuma;
using cdx::TNo;

using TEntrada = std::pair<std::string, std::uint32_t>;

class TVerificacao {
 public:
  TVerificacao(TDbfCdxTag& tag, std::vector<std::string>& problemas) : FTag(tag), FProblemas(problemas) {}

  // The tree's entries in physical order, after checking its shape.
  std::vector<TEntrada> Arvore() {
    cdx::TArvore& arvore = FTag.Arvore();
    std::vector<std::uint32_t> nivel{arvore.Raiz()};
    std::vector<TEntrada> folhas;
    for (int profundidade = 0; !nivel.empty(); ++profundidade) {
      if (profundidade > 32) {
        Problema("árvore profunda demais ou circular");
        return folhas;
      }
      std::vector<TNo> nos;
      for (std::uint32_t p : nivel) nos.push_back(Ler(p));
      const bool folha = nos.front().Folha();
      std::vector<std::uint32_t> abaixo;
      const TEntrada* anterior = nullptr;
      std::vector<TEntrada> entradas;
      for (std::size_t k = 0; k < nos.size(); ++k) {
        const TNo& no = nos[k];
        const std::string onde = "página " + std::to_string(no.Pagina) + ": ";
        if (no.Folha() != folha) Problema(onde + "folhas e nós internos no mesmo nível");
        if (((no.Atributos & cdx::kRaiz) != 0) != (profundidade == 0)) Problema(onde + "marca de raiz errada");
        const std::uint32_t esperadaEsq = k == 0 ? kNenhuma : nos[k - 1].Pagina;
        const std::uint32_t esperadaDir = k + 1 == nos.size() ? kNenhuma : nos[k + 1].Pagina;
        if (no.Esquerda != esperadaEsq || no.Direita != esperadaDir) Problema(onde + "vizinhos errados");
        if (no.Quantidade() == 0 && profundidade > 0) Problema(onde + "nó vazio");
        if (no.Folha() && no.LivresLidos + no.UsadosLidos != cdx::kEspacoFolha)
          Problema(onde + "bytes livres declarados " + std::to_string(no.LivresLidos) + ", usados " +
                   std::to_string(no.UsadosLidos));
        for (std::size_t i = 0; i < no.Quantidade(); ++i) {
          entradas.emplace_back(std::string(no.Chave(i)), no.Registros[i]);
          if (!no.Folha()) abaixo.push_back(no.Filhos[i]);
        }
      }
      for (const TEntrada& e : entradas) {
        if (anterior != nullptr && !(*anterior < e)) Problema("chaves fora de ordem antes do registro " + std::to_string(e.second));
        anterior = &e;
      }
      if (!folha) {
        // Each key of a node is the greatest entry of the node below it.
        std::size_t i = 0;
        for (const TNo& no : nos)
          for (std::size_t j = 0; j < no.Quantidade(); ++j, ++i) {
            const TNo filho = Ler(no.Filhos[j]);
            if (filho.Quantidade() == 0) continue;
            if (filho.Chave(filho.Quantidade() - 1) != no.Chave(j) || filho.Registros.back() != no.Registros[j])
              Problema("página " + std::to_string(no.Pagina) + ": chave " + std::to_string(j) +
                       " difere da maior da página " + std::to_string(no.Filhos[j]));
          }
      } else {
        folhas = std::move(entradas);
      }
      nivel = folha ? std::vector<std::uint32_t>{} : std::move(abaixo);
    }
    return folhas;
  }

  void Problema(const std::string& texto) { FProblemas.push_back("tag " + FTag.Nome() + ": " + texto); }

 private:
  TNo Ler(std::uint32_t pagina) {
    TNo no;
    no.Pagina = pagina;
    no.TamanhoChave = FTag.TamanhoChave();
    no.Preenchimento = FTag.Arvore().Preenchimento();
    char b[cdx::kPagina];
    FTag.Arvore().Arquivo().Ler(pagina, b, cdx::kPagina);
    cdx::DecodificarNo(b, no, FTag.Bag().Arquivo());
    return no;
  }

  TDbfCdxTag& FTag;
  std::vector<std::string>& FProblemas;
};

// The keys the table's records give the tag, in the tree's order (key bytes, then record).
std::vector<TEntrada> EntradasDaTabela(TDbfCdxTag& tag, TDbfTabela& tabela) {
  std::vector<TEntrada> esperadas;
  tabela.ParaCadaRegistro([&](std::uint32_t registro, std::string_view bytes) {
    if (tag.Pertence(bytes)) esperadas.emplace_back(tag.ChaveDe(bytes), registro);
  });
  std::sort(esperadas.begin(), esperadas.end());
  return esperadas;
}

// The tree's entries against the records' (EntradasDaTabela): each problem told to problema.
void CompararEntradas(const TDbfCdxTag& tag, const std::vector<TEntrada>& arvore, std::vector<TEntrada> esperadas,
                      const std::function<void(const std::string&)>& problema) {
  if (tag.Unico()) {
    // Each key once, held by any one of the records that have it.
    for (const TEntrada& e : arvore) {
      const auto [de, ate] = std::equal_range(esperadas.begin(), esperadas.end(), e);
      if (de == ate) problema("registro " + std::to_string(e.second) + " com chave que não é a sua");
    }
    esperadas.erase(std::unique(esperadas.begin(), esperadas.end(),
                                [](const TEntrada& a, const TEntrada& b) { return a.first == b.first; }),
                    esperadas.end());
    for (std::size_t i = 0; i < arvore.size() && i < esperadas.size(); ++i) esperadas[i].second = arvore[i].second;
  }
  if (arvore != esperadas) {
    std::size_t i = 0;
    while (i < arvore.size() && i < esperadas.size() && arvore[i] == esperadas[i]) ++i;
    problema(std::to_string(arvore.size()) + " entradas para " + std::to_string(esperadas.size()) +
             " registros; a primeira diferença na posição " + std::to_string(i));
  }
}

}  // namespace

std::vector<std::string> VerificarCdx(TDbfCdx& bag, TDbfTabela& tabela) {
  std::vector<std::string> problemas;
  for (std::size_t t = 0; t < bag.QuantidadeTags(); ++t) {
    TDbfCdxTag& tag = bag.Tag(t);
    TVerificacao v(tag, problemas);
    // The table first: its pending change reaches the tags before they are read from disk.
    std::vector<TEntrada> esperadas;
    if (tag.Impedimento().empty()) esperadas = EntradasDaTabela(tag, tabela);
    bag.Gravar();
    std::vector<TEntrada> arvore;
    try {
      arvore = v.Arvore();
    } catch (const EZeltDbfException& e) {
      v.Problema(e.what());
      continue;
    }
    if (!tag.Impedimento().empty()) continue;  // no keys of ours to compare with
    CompararEntradas(tag, arvore, std::move(esperadas), [&](const std::string& p) { v.Problema(p); });
  }
  return problemas;
}

bool TDbfCdx::ChavesConferem(TDbfTabela& tabela) {
  bool conferem = true;
  for (auto& tag : FTags) {
    if (!tag->Impedimento().empty()) continue;
    std::vector<TEntrada> arvore;
    cdx::TArvore& a = tag->Arvore();
    for (cdx::TPosicao p = a.Primeira(); p.Valida(); p = a.Seguinte(p))
      arvore.emplace_back(std::string(a.ChaveEm(p)), a.RegistroEm(p));
    CompararEntradas(*tag, arvore, EntradasDaTabela(*tag, tabela), [&](const std::string&) { conferem = false; });
    if (!conferem) return false;
  }
  return true;
}

// Only the records from desde on (those appended since a command began): each record a tag
// takes has its own entry (unique tags: an entry of its key), looked up in the tree.
bool TDbfCdx::ChavesConferem(TDbfTabela& tabela, std::uint32_t desde) {
  bool conferem = true;
  for (auto& tag : FTags) {
    if (!tag->Impedimento().empty()) continue;
    cdx::TArvore& a = tag->Arvore();
    tabela.ParaCadaRegistro(
        [&](std::uint32_t registro, std::string_view bytes) {
          if (!conferem || !tag->Pertence(bytes)) return;
          const std::string chave = tag->ChaveDe(bytes);
          const cdx::TPosicao p = a.NaoAntesDe(chave, tag->Unico() ? 0 : registro);
          conferem = p.Valida() && a.ChaveEm(p) == chave && (tag->Unico() || a.RegistroEm(p) == registro);
        },
        desde);
    if (!conferem) return false;
  }
  return true;
}

}  // namespace zelt
