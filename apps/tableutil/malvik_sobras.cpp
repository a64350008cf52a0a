// apps/tableutil/malvik_sobras.cpp
#include "apps/tableutil/malvik_sobras.hpp"

#include <system_error>
#include <vector>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::malvik {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFalhaAoMover = "Não foi possível renomear o arquivo";

bool Existe(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::exists(fs::symlink_status(p, ec));
}

// The file of that name in any letter case; empty when there is none.
fs::path Achado(const fs::path& nome) {
  const fs::path p = LocalizarArquivo(nome);
  return Existe(p) ? p : fs::path();
}

TTrocaDeEstrutura LerDiario(const fs::path& pasta) {
  TTrocaDeEstrutura t;
  const fs::path diario = Achado(pasta / "MMLLVVKK.JNL");
  if (diario.empty()) return t;
  std::string texto;
  try {
    texto = LerArquivo(diario);
  } catch (const EZeltException&) {
    return t;
  }
  std::vector<std::string> linhas;
  std::size_t i = 0;
  while (i <= texto.size() && linhas.size() < 3) {
    const std::size_t f = texto.find('\n', i);
    linhas.push_back(texto.substr(i, f == std::string::npos ? std::string::npos : f - i));
    if (f == std::string::npos) break;
    i = f + 1;
  }
  linhas.resize(3);
  // Plain names of the folder only: a journal never moves a file elsewhere.
  const auto nome = [&](const std::string& n) {
    const fs::path p(n);
    return n.empty() || p.has_parent_path() || n == "." || n == ".." ? fs::path() : pasta / p;
  };
  t.Tabela = nome(linhas[0]);
  t.Memo = nome(linhas[1]);
  t.Indice = nome(linhas[2]);
  return t;
}

void Mover(const fs::path& de, const fs::path& para) { RenomearDuravel(de, para, kFalhaAoMover); }

// The old table's memo file and structural index under the temporary names, as found.
fs::path MemoTemporario(const fs::path& pasta) {
  for (const char* ext : {".FPT", ".DBT"})
    if (fs::path p = Achado(pasta / (std::string("MMLLVVKK") + ext)); !p.empty()) return p;
  return {};
}

}  // namespace

fs::path ArquivoTemporario(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKK.TMP"; }
fs::path ArquivoDeObraDaEstrutura(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKN.DBF"; }
fs::path DiarioDaEstrutura(const fs::path& tabela) { return tabela.parent_path() / "MMLLVVKK.JNL"; }

TSobraDeEstrutura SobraDeEstrutura(const fs::path& pasta) {
  TSobraDeEstrutura s;
  s.Temporaria = Achado(pasta / "MMLLVVKK.TMP");
  if (!Achado(pasta / "MMLLVVKK.JNL").empty()) {
    s.Tabela = LerDiario(pasta).Tabela;
    // The data file takes the table's name last: with it there and the work table gone, the
    // new table was whole.
    s.Concluida = !s.Tabela.empty() && Existe(s.Tabela) && !Existe(pasta / "MMLLVVKN.DBF");
    s.Restauravel = !s.Concluida;
  } else {
    s.Restauravel = !s.Temporaria.empty() || !MemoTemporario(pasta).empty();
  }
  return s;
}

void GravarDiarioDaEstrutura(const TTrocaDeEstrutura& troca) {
  const auto nome = [](const fs::path& p) { return p.empty() ? std::string() : p.filename().string(); };
  GravarArquivo(DiarioDaEstrutura(troca.Tabela), nome(troca.Tabela) + "\n" + nome(troca.Memo) + "\n" + nome(troca.Indice) + "\n",
                false);
}

void RestaurarEstrutura(const fs::path& pasta, const fs::path& tabelaDada) {
  const TTrocaDeEstrutura diario = LerDiario(pasta);
  const fs::path tabela = diario.Tabela.empty() ? tabelaDada : diario.Tabela;
  if (tabela.empty()) throw EZeltDbfException("Tabela não encontrada", pasta / "MMLLVVKK.TMP");
  const fs::path temporaria = Achado(pasta / "MMLLVVKK.TMP");
  const fs::path obra = pasta / "MMLLVVKN.DBF";
  // While the old table waits, whatever has the table's name is the new one (whole or not): it
  // steps aside first, so that no moment pairs it with the old memo file or index.
  if (!temporaria.empty() && Existe(tabela)) {
    RemoverObraDaEstrutura(pasta);
    Mover(tabela, obra);
  }
  if (const fs::path memo = MemoTemporario(pasta); !memo.empty())
    Mover(memo, diario.Memo.empty() ? ArquivoIrmaoProprio(tabela, memo.extension().string()) : diario.Memo);
  if (const fs::path indice = Achado(pasta / "MMLLVVKK.cdx"); !indice.empty())
    Mover(indice, diario.Indice.empty() ? ArquivoIrmaoProprio(tabela, indice.extension().string()) : diario.Indice);
  if (!temporaria.empty()) Mover(temporaria, tabela);
  RemoverObraDaEstrutura(pasta);
  RemoverNome(pasta / "MMLLVVKK.JNL", kFalhaAoMover);
}

void ConcluirEstrutura(const fs::path& pasta) {
  for (const fs::path& p : {Achado(pasta / "MMLLVVKK.TMP"), MemoTemporario(pasta), Achado(pasta / "MMLLVVKK.cdx")})
    if (!p.empty()) RemoverNome(p, kFalhaAoMover);
  RemoverNome(pasta / "MMLLVVKK.JNL", kFalhaAoMover);
}

bool RemoverObraAbandonada(const fs::path& pasta) {
  const fs::path obra = Achado(pasta / "MMLLVVKN.DBF");
  if (obra.empty()) return true;
  try {
    TDbfTabela::Abrir(obra, {.Modo = TDbfModo::Exclusivo, .SomenteLeitura = true})->Fechar();
  } catch (const EZeltDbfCompartilhamento&) {
    return false;  // a change is building it right now
  } catch (const EZeltDbfException&) {
    // cut short while it was written: abandoned all the same
  }
  RemoverObraDaEstrutura(pasta);
  return true;
}

void RemoverObraDaEstrutura(const fs::path& pasta) {
  const fs::path obra = pasta / "MMLLVVKN.DBF";
  for (const char* ext : {".FPT", ".DBT", ".cdx"})
    if (fs::path p = Achado(ArquivoIrmaoProprio(obra, ext)); !p.empty()) RemoverNome(p, kFalhaAoMover);
  RemoverNome(obra, kFalhaAoMover);
}

}  // namespace zelt::malvik
