// platform/ui/dialogos_roteiro.cpp
#include "platform/ui/dialogos_roteiro.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/segredo.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// What a person closing the box would answer: Cancel, else No, else OK.
TBotaoDialogo BotaoDeFecho(TBotoesDialogo botoes) {
  if (botoes.Contem(TBotaoDialogo::Cancelar)) return TBotaoDialogo::Cancelar;
  if (botoes.Contem(TBotaoDialogo::Nao)) return TBotaoDialogo::Nao;
  return TBotaoDialogo::OK;
}

}  // namespace

// Names carry no accent, so a script writes "Nao" even though the Qt box shows "Não". BotaoDoNome
// compares against these same strings, and the transcript records them.
std::string_view NomeBotao(TBotaoDialogo b) {
  switch (b) {
    case TBotaoDialogo::OK: return "OK";
    case TBotaoDialogo::Cancelar: return "Cancelar";
    case TBotaoDialogo::Sim: return "Sim";
    case TBotaoDialogo::Nao: return "Nao";
    case TBotaoDialogo::Nenhum: break;
  }
  return "";
}

// A new button has to be added to this list as well as to NomeBotao, or no script could name it.
TBotaoDialogo BotaoDoNome(std::string_view nome) {
  for (TBotaoDialogo b : {TBotaoDialogo::OK, TBotaoDialogo::Cancelar, TBotaoDialogo::Sim,
                          TBotaoDialogo::Nao})
    if (IgualSemCaixa(nome, NomeBotao(b))) return b;
  return TBotaoDialogo::Nenhum;
}

std::string_view NomeTipoDialogo(TTipoDialogo t) {
  switch (t) {
    case TTipoDialogo::Informacao: return "Informacao";
    case TTipoDialogo::Aviso: return "Aviso";
    case TTipoDialogo::Erro: return "Erro";
    case TTipoDialogo::Confirmacao: return "Confirmacao";
  }
  return "";
}

TDialogosRoteiro::TDialogosRoteiro(std::vector<TRespostaRoteiro> roteiro)
    : FRoteiro(std::make_move_iterator(roteiro.begin()), std::make_move_iterator(roteiro.end())) {}

// One answer per line, in the order the boxes are expected. Only the first '=' separates, so
// "ops.lote = OK:a=b" gives the id "ops.lote" and the answer "OK:a=b".
std::vector<TRespostaRoteiro> TDialogosRoteiro::LerRoteiro(std::string_view texto) {
  std::vector<TRespostaRoteiro> r;
  for (const std::string& linha : Dividir(texto, '\n')) {
    const std::string_view l = TrimView(linha);
    if (l.empty() || l.front() == '#') continue;
    const std::size_t igual = l.find('=');
    if (igual == std::string_view::npos) {
      // A bare id gets an empty answer, which Mensagem and Dialogo both report as a failure while
      // still using the entry up.
      r.push_back({std::string(l), ""});
    } else {
      r.push_back({Trim(l.substr(0, igual)), Trim(l.substr(igual + 1))});
    }
  }
  return r;
}

void TDialogosRoteiro::Acrescentar(std::string id, std::string resposta) {
  FRoteiro.push_back({std::move(id), std::move(resposta)});
}

std::vector<std::string> TDialogosRoteiro::Ids() const {
  std::vector<std::string> ids;
  ids.reserve(FTranscricao.size());
  for (const TRegistroDialogo& r : FTranscricao) ids.push_back(r.Id);
  return ids;
}

// Only looks at the front entry; the caller pops it once it has finished with the pointer. falha
// is filled exactly when nullptr is returned.
const TRespostaRoteiro* TDialogosRoteiro::Proxima(std::string_view id, std::string& falha) {
  if (FRoteiro.empty()) {
    falha = "caixa \"" + std::string(id) + "\" sem resposta no roteiro";
    return nullptr;
  }
  // Order is strict, and an unexpected box uses nothing up: with a script of a, b, a box x fails
  // and leaves a in front, so a box a that follows still gets its answer.
  if (FRoteiro.front().Id != id) {
    falha = "caixa \"" + std::string(id) + "\" onde o roteiro esperava \"" + FRoteiro.front().Id +
            "\"";
    return nullptr;
  }
  return &FRoteiro.front();
}

// Every box ends here, answered as planned or not. An empty falha marks it as foreseen. Both lists
// are extended before the hook runs, because the hook receives references to the stored elements.
void TDialogosRoteiro::Registrar(TRegistroDialogo registro, std::string falha) {
  registro.Previsto = falha.empty();
  if (!falha.empty()) FFalhas.push_back(falha);
  FTranscricao.push_back(std::move(registro));
  Registrado(FTranscricao.back(), falha.empty() ? nullptr : &FFalhas.back());
}

void TDialogosRoteiro::Registrado(const TRegistroDialogo&, const std::string*) {}

void TDialogosRoteiro::Anotar(std::string_view id, std::string_view tipo, std::string_view texto,
                              std::string_view resposta) {
  // The empty failure text makes this a foreseen box, and the script queue is not touched.
  Registrar({std::string(id), std::string(tipo), std::string(texto), std::string(resposta)}, {});
}

TBotaoDialogo TDialogosRoteiro::Mensagem(std::string_view id, TTipoDialogo tipo,
                                         std::string_view texto, TBotoesDialogo botoes,
                                         std::string_view) {
  if (botoes.Vazio()) botoes = TBotaoDialogo::OK;
  std::string falha;
  // Stands when the script has no usable answer, so the program under test goes on instead of
  // waiting.
  TBotaoDialogo resposta = BotaoDeFecho(botoes);
  if (const TRespostaRoteiro* r = Proxima(id, falha)) {
    const TBotaoDialogo escolhido = BotaoDoNome(r->Resposta);
    // An unknown name comes back as Nenhum, which no set contains, so a misspelt button and one
    // the box lacks both end in the failure branch.
    if (botoes.Contem(escolhido)) {
      resposta = escolhido;
    } else {
      falha = "caixa \"" + std::string(id) + "\" sem o botão \"" + r->Resposta + "\"";
    }
    // Popped even after a wrong answer, so the next box meets its own entry. r dangles from here
    // on, which is why the failure text is built first.
    FRoteiro.pop_front();
  }
  Registrar({std::string(id), std::string(NomeTipoDialogo(tipo)), std::string(texto),
             std::string(NomeBotao(resposta))},
            std::move(falha));
  return resposta;
}

// Common path of the input box and the file dialogs: "Cancelar" refuses, "OK" accepts the value
// already there, and "OK:" replaces it with whatever follows. With no usable answer it counts as
// cancelled and valor stays unchanged.
bool TDialogosRoteiro::Dialogo(std::string_view id, std::string_view tipo, std::string texto,
                               std::string& valor, bool mascarado) {
  std::string falha;
  bool ok = false;
  std::string novo = valor;
  if (const TRespostaRoteiro* r = Proxima(id, falha)) {
    const std::string& resp = r->Resposta;
    if (IgualSemCaixa(resp, "Cancelar")) {
      ok = false;
    } else if (IgualSemCaixa(resp, "OK")) {
      ok = true;
    } else if (resp.size() >= 3 && IgualSemCaixa(resp.substr(0, 3), "OK:")) {
      // The letter case of the prefix is ignored and the rest is taken as it stands: "ok:123"
      // gives "123", and "OK:" alone gives an empty value.
      ok = true;
      novo = resp.substr(3);
    } else {
      falha = "diálogo \"" + std::string(id) + "\" com resposta ilegível \"" + resp + "\"";
    }
    FRoteiro.pop_front();
  }
  if (ok) valor = novo;
  // novo may hold a password, so it is wiped once valor has its copy; the record below reads valor
  // instead.
  ApagarTexto(novo);
  // What was typed into a masked box (a password, a PIN) stays out of the transcript.
  Registrar({std::string(id), std::string(tipo), std::move(texto),
             !ok ? "Cancelar" : mascarado ? "OK" : "OK:" + valor},
            std::move(falha));
  return ok;
}

bool TDialogosRoteiro::Entrada(std::string_view id, std::string_view titulo,
                               std::string_view rotulo, std::string& valor, bool mascarado) {
  return Dialogo(id, "Entrada", std::string(titulo) + " | " + std::string(rotulo), valor, mascarado);
}

bool TDialogosRoteiro::AbrirArquivo(std::string_view id, std::string_view titulo,
                                    std::string_view, std::string& arquivo) {
  return Dialogo(id, "AbrirArquivo", std::string(titulo), arquivo);
}

// The list travels through Dialogo as one text joined by '|': "OK:/a.xml|/b.xml" answers two
// paths. Cancelling changes only the local valor's fate, never arquivos.
bool TDialogosRoteiro::AbrirArquivos(std::string_view id, std::string_view titulo,
                                     std::string_view, std::vector<std::string>& arquivos) {
  std::string valor;
  for (const std::string& a : arquivos) valor += (valor.empty() ? "" : "|") + a;
  if (!Dialogo(id, "AbrirArquivos", std::string(titulo), valor)) return false;
  arquivos = Dividir(valor, '|');
  return true;
}

bool TDialogosRoteiro::SalvarArquivo(std::string_view id, std::string_view titulo,
                                     std::string_view, std::string& arquivo) {
  return Dialogo(id, "SalvarArquivo", std::string(titulo), arquivo);
}

bool TDialogosRoteiro::EscolherPasta(std::string_view id, std::string_view titulo,
                                     std::string& pasta) {
  return Dialogo(id, "EscolherPasta", std::string(titulo), pasta);
}

// ---- file variant ----

TDialogosRoteiroArquivo::TDialogosRoteiroArquivo(const std::filesystem::path& roteiro,
                                                 std::filesystem::path transcricao)
    : TDialogosRoteiro(LerRoteiro(LerArquivo(roteiro))), FTranscricao(std::move(transcricao)) {
  // FTranscricao is the file's path here, not the base's list of records. The file is started
  // empty because Anexar only appends.
  GravarArquivo(FTranscricao, "", false);
}

// Answers no box asked for are listed at the end as SOBRA lines. The base, and with it the queue,
// still exists while this body runs.
TDialogosRoteiroArquivo::~TDialogosRoteiroArquivo() {
  for (const TRespostaRoteiro& r : Restantes()) Anexar("SOBRA\t" + r.Id + "\t" + r.Resposta);
}

// Tabs separate fields and line feeds separate records, so neither may appear raw. Doubling the
// backslash keeps a typed \n distinct from a real line break.
std::string TDialogosRoteiroArquivo::Escapar(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\\': r += "\\\\"; break;
      default: r += c;
    }
  }
  return r;
}

void TDialogosRoteiroArquivo::Registrado(const TRegistroDialogo& registro,
                                         const std::string* falha) {
  // The FALHA line comes just before the line of the box it concerns.
  if (falha != nullptr) Anexar("FALHA\t" + Escapar(*falha));
  Anexar(registro.Id + "\t" + registro.Tipo + "\t" + Escapar(registro.Resposta) + "\t" +
         Escapar(registro.Texto));
}

// One write per line on an O_APPEND descriptor: a line is never torn, and whatever was
// written stays when the program under test dies. A transcript that cannot be written is
// dropped silently: the test that reads it will see the gap.
void TDialogosRoteiroArquivo::Anexar(const std::string& linha) const {
  const int fd = ::open(FTranscricao.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // The line feed is joined first so that text and ending go out in the same write.
  const std::string dados = linha + "\n";
  (void)!::write(fd, dados.data(), dados.size());
  ::close(fd);
}

// nullptr tells the caller to use its own dialogs; a variable set to empty counts as unset. A
// script "/t/a.txt" without a named transcript writes to "/t/a.txt.transcricao".
std::unique_ptr<IDialogos> CriarDialogosDoRoteiroDoAmbiente() {
  const char* roteiro = std::getenv("ZELT_UI_ROTEIRO");
  if (roteiro == nullptr || *roteiro == '\0') return nullptr;
  const char* transcricao = std::getenv("ZELT_UI_TRANSCRICAO");
  std::filesystem::path destino = transcricao != nullptr && *transcricao != '\0'
                                      ? std::filesystem::path(transcricao)
                                      : std::filesystem::path(std::string(roteiro) + ".transcricao");
  return std::make_unique<TDialogosRoteiroArquivo>(roteiro, std::move(destino));
}

}  // namespace zelt
