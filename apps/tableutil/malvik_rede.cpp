// apps/tableutil/malvik_rede.cpp
#include "apps/tableutil/malvik_rede.hpp"

#include <thread>
#include <utility>

#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_sobras.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

namespace {

constexpr std::chrono::milliseconds kMeioSegundo{500};
const std::vector<std::string> kAbortarOuRepetir{"Abort", "Retry"};
const std::vector<std::string> kOk{"Ok"};

}  // namespace

TMalvikRede::TMalvikRede(TDbfAreas& areas, TAlerta alerta, TEspera espera)
    : FAreas(areas), FAlerta(std::move(alerta)), FEspera(std::move(espera)) {
  if (!FEspera) FEspera = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
}

int TMalvikRede::ERRMSG(std::string_view mensagem, const std::vector<std::string>& botoes) const {
  return FAlerta ? FAlerta(mensagem, botoes) : 0;
}

bool TMalvikRede::Aguardar(int& restante, int passo, bool sempre, const std::string& pergunta, bool quieto) {
  FEspera(kMeioSegundo * passo);
  restante -= passo;
  if (sempre || restante > 0) return true;
  if (quieto) return false;
  if (ERRMSG(pergunta, kAbortarOuRepetir) != 2) return false;
  restante = 2;
  return true;
}

// The structure editor's work files ("mmllvvkk.ext", and the fixed-width text an older run
// wrote beside it) that a killed session left in a folder. One that opens exclusively has no
// live session behind it (the editor holds its structure table exclusively from creation to
// removal) and goes; one held by a running editor stays.
std::vector<std::filesystem::path> RemoverSobrasDoEditor(const std::filesystem::path& pasta) {
  std::vector<std::filesystem::path> removidas;
  for (const char* nome : {"mmllvvkk.ext", "mmllvvkk.txt"}) {
    const std::filesystem::path arquivo = LocalizarArquivo(pasta / nome);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) continue;
    if (std::string_view(nome).ends_with(".ext")) {
      try {
        TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo, .SomenteLeitura = true})->Fechar();
      } catch (const EZeltDbfCompartilhamento&) {
        continue;  // a running editor's
      } catch (const EZeltDbfException&) {
        // cut short while it was written: a leftover all the same
      }
    }
    try {
      ExigirArquivoLivre(arquivo);
    } catch (const EZeltDbfException&) {
      continue;  // a link to a file in use: only its name would go, but leave it
    }
    if (std::filesystem::remove(arquivo, ec)) removidas.push_back(arquivo);
  }
  return removidas;
}

namespace {

std::string Nomes(const std::vector<std::filesystem::path>& arquivos) {
  std::string r;
  for (const auto& a : arquivos) r += (r.empty() ? "" : ", ") + a.filename().string();
  return r;
}

}  // namespace

void TMalvikRede::ConferirSobraDeEstrutura(const std::string& arquivo) {
  const std::filesystem::path tabela = LocalizarArquivo(arquivo, ".DBF");
  const std::filesystem::path pasta = tabela.parent_path();
  const malvik::TSobraDeEstrutura sobra = malvik::SobraDeEstrutura(pasta);
  try {
    if (const std::string feito =
            malvik::TextoDasCopiasInterrompidas(malvik::RemoverObrasAbandonadas(pasta));
        !feito.empty())
      ERRMSG(feito, kOk);
    if (!sobra.Recusa.empty()) {
      // Not the journal of its own change: nothing is settled, nothing removed.
      ERRMSG(malvik::TextoDaRecusaDeEstrutura(sobra), kOk);
      return;
    }
    if (!sobra.Antiga) {
      if (!sobra.Restauravel) {
        // a change killed while it built the new table, or as it began its journal
        if (malvik::RemoverObraAbandonada(pasta)) malvik::ResolverTroca(pasta, {});
        return;
      }
      // The journal decides which table is the table; only a file it does not know waits for
      // the user's word.
      const malvik::TDesfechoDaTroca d =
          malvik::ResolverTroca(pasta, [&](const malvik::TPerguntaDaTroca& p) {
            const std::string acao = p.Concluir ? "Finish" : "Restore";
            // e.g. "BIG.DBF: an interrupted structure change;BIG.DBF written since by another program.;Finish ..."
            const std::string pergunta =
                p.Tabela.filename().string() + ": an interrupted structure change;" +
                Nomes(p.Estranhos) + " written since by another program.;" +
                (p.Concluir ? "Finish the change" : "Restore the table as it was") +
                "? The table's files as found are kept";
            return ERRMSG(pergunta, {acao, "Leave"}) == 1;
          });
      if (!d.Havia || d.Deixada) return;
      std::string palavra = d.Tabela.filename().string() +
                            ": an interrupted structure change was " +
                            (d.Concluida ? "finished;the table has its new structure"
                                         : "undone;the table is as it was before");
      if (!d.Guardados.empty()) palavra += ";Kept as found: " + Nomes(d.Guardados);
      ERRMSG(palavra, kOk);
      return;
    }
    if (!sobra.Concluida && !sobra.Restauravel) {
      malvik::RemoverObraAbandonada(pasta);
      return;
    }
    if (sobra.Concluida) {
      malvik::ConcluirEstrutura(pasta);  // the change was whole: only its old files were left
      return;
    }
    const std::filesystem::path alvo = sobra.Tabela.empty() ? tabela : sobra.Tabela;
    const std::string pergunta = "MMLLVVKK.TMP holds " + alvo.filename().string() +
                                 " as it was before;an interrupted structure change.;Restore it?";
    if (ERRMSG(pergunta, {"Restore", "Leave"}) != 1) return;
    const auto guardados = malvik::RestaurarEstrutura(pasta, alvo);
    if (!guardados.empty())
      ERRMSG(alvo.filename().string() + " restored;Kept as found: " + Nomes(guardados), kOk);
  } catch (const EZeltDbfException& e) {
    ERRMSG("Cannot restore the table;" + malvik::TextoDoErro(e), kOk);
  }
}

bool TMalvikRede::NETUSE(const std::string& arquivo, const TOpcoesUso& opcoes) {
  if (!opcoes.Quieto) ConferirSobraDeEstrutura(arquivo);
  const bool exclusivo = opcoes.Exclusivo < 0 ? !FRede : opcoes.Exclusivo != 0;
  const std::string pergunta = std::string("Unable to open file in;") + (exclusivo ? "exclusive" : "shared") + " mode";
  const std::string alias = opcoes.Alias.empty() ? malvik::MAKEALIAS(arquivo) : opcoes.Alias;
  TDbfOpcoes o;
  o.Modo = exclusivo ? TDbfModo::Exclusivo : TDbfModo::Compartilhado;
  o.LeituraSeNaoPodeGravar = true;
  const bool sempre = opcoes.Segundos == 0;
  int restante = opcoes.Segundos * 2;
  FUltimoErro.clear();
  for (;;) {
    try {
      const TDbfTabela& t = FAreas.Usar(0, arquivo, o, alias);
      if (!t.Avisos().empty()) ERRMSG(malvik::TextoDosAvisos(t.Avisos()), kOk);
      // In the program's own language, as its other messages.
      if (t.SomenteLeitura() && !opcoes.Quieto)
        ERRMSG(t.Arquivo().filename().string() +
                   " is read-only for this user;It can be browsed but not changed:;no permission to write its files",
               kOk);
      if (exclusivo) {
        const std::filesystem::path tabela(arquivo);
        RemoverSobrasDoEditor(tabela.has_parent_path() ? tabela.parent_path() : std::filesystem::path("."));
      }
      return true;
    } catch (const EZeltDbfCompartilhamento& e) {
      FUltimoErro = malvik::TextoDoErro(e);
    } catch (const EZeltDbfException& e) {
      FUltimoErro = malvik::TextoDoErro(e);
      return false;
    }
    if (!Aguardar(restante, 2, sempre, pergunta, opcoes.Quieto)) return false;
  }
}

bool TMalvikRede::NETRLOCK(int segundos) {
  if (!FRede) return true;
  TDbfTabela* t = FAreas.Tabela();
  if (t == nullptr) return false;
  int restante = segundos * 2;
  do {
    if (t->TravarRegistro()) return true;
  } while (Aguardar(restante, 1, segundos == 0, "Unable to obtain a record lock", false));
  return false;
}

bool TMalvikRede::NETAPPBLANK(int segundos) {
  TDbfTabela* t = FAreas.Tabela();
  if (t == nullptr) return false;
  int restante = segundos * 2;
  do {
    if (t->Acrescentar()) return true;
  } while (Aguardar(restante, 1, segundos == 0, "Unable to append new record", false));
  return false;
}

bool TMalvikRede::NETPACK() { return Exclusivamente(false); }
bool TMalvikRede::NETZAP() { return Exclusivamente(true); }

bool TMalvikRede::Exclusivamente(bool zap) {
  TDbfTabela* t = FAreas.Tabela();
  if (t == nullptr) return false;
  const auto executar = [&](TDbfTabela& tabela) {
    if (zap)
      tabela.Zap();
    else
      tabela.Pack();
  };
  if (!FRede) {
    executar(*t);
    return true;
  }
  const std::string nome = zap ? "ZAP" : "PACK";
  const std::string arquivo = t->Arquivo().string();
  const std::string alias = FAreas.Alias();
  if (!NETUSE(arquivo, {.Exclusivo = 1, .Segundos = 1, .Alias = alias, .Quieto = true})) {
    FAreas.Fechar(FAreas.Atual());
    ERRMSG(nome + " failed;Unable to obtain exclusive use of file", kOk);
    return false;
  }
  executar(*FAreas.Tabela());
  if (!NETUSE(arquivo, {.Exclusivo = 0, .Segundos = 1, .Alias = alias, .Quieto = true})) {
    FAreas.Fechar(FAreas.Atual());
    ERRMSG("Unable to reopen file after " + nome + ";The database is closed", kOk);
    return false;
  }
  return true;
}

}  // namespace zelt
