// apps/xmlimport/programa/main.cpp
// dunvar and korvesh: the shop's NF-e XML import, started without arguments in the folder of
// the tables. The dialog asks for a drive and a folder as the shop's Windows stations name
// them ("C", "NFE"); the drive stands for the program's own folder (CaminhoDaPlataforma) and
// the folder is found there whatever its letter case. The build names the variant
// (ZELT_XMLIMPORT_ENTRADA for korvesh).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/xmlimport/xmlimport.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_tela.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using namespace zelt::xmlimport;

#ifdef ZELT_XMLIMPORT_ENTRADA
constexpr TVariante kVariante = TVariante::Entrada;
#else
constexpr TVariante kVariante = TVariante::Saida;
#endif

constexpr const char* kCores = "N/W,W+/B,,,B/W";

std::string Minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Aparado(const std::string& s) {
  const auto i = s.find_first_not_of(' ');
  if (i == std::string::npos) return "";
  return s.substr(i, s.find_last_not_of(' ') - i + 1);
}

// WVW_SIZE and its ready flag: a resized terminal gets the program's colours, a cleared screen
// with what it showed put back, and the entry form in progress ended, so that the dialog
// starts its round again on the repainted screen (a message box open meanwhile draws itself
// again). The flag keeps a resize that arrives while one is being handled out. Only a form in
// progress is ended: a request left over would end the next form as if Esc had been pressed.
struct TRedimensionamento {
  bool Pronto = false;
  bool EmFormulario = false;
  bool FormularioEncerrado = false;
};

void AoRedimensionar(TTuiTela& tela, TRedimensionamento& r) {
  if (!r.Pronto) return;
  r.Pronto = false;
  const TTuiRegiao tela0 = tela.Salvar(0, 0, tela.Linhas() - 1, tela.Colunas() - 1);
  tela.DefinirCores(kCores);
  tela.LimparTudo();
  if (r.EmFormulario) {
    tela.EncerrarLeitura();
    r.FormularioEncerrado = true;
  }
  tela.Restaurar(tela0);
  r.Pronto = true;
}

// ERRO: the alert box of both programs. The programs break their messages with CR LF and only
// there: a ";" belongs to the text (a reader's advice "se escreve &amp;", a product's name).
void Erro(TTuiTela& tela, const std::string& texto) {
  Alerta(tela, texto, {"Ok"}, {.Titulo = "Mensagem de Alerta", .QuebraDeLinha = "\r\n"});
}

// The folder under the drive's place, matched without regard to letter case.
std::optional<fs::path> PastaDaUnidade(const std::string& unidade, const std::string& pasta) {
  const fs::path base = CaminhoDaPlataforma(unidade + ":\\");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(base, ec))
    if (Minusculas(e.path().filename().string()) == Minusculas(pasta)) return e.path();
  return std::nullopt;
}

// The names matching "*.xml" (folders too), sorted.
std::vector<std::string> NomesXml(const std::optional<fs::path>& pasta) {
  std::vector<std::string> r;
  std::error_code ec;
  if (!pasta) return r;
  for (const auto& e : fs::directory_iterator(*pasta, ec)) {
    const std::string n = e.path().filename().string();
    if (Minusculas(n).ends_with(".xml")) r.push_back(n);
  }
  std::sort(r.begin(), r.end());
  return r;
}

// LOCALIZA_XML: the chosen file, or nothing after Esc or an empty list.
std::optional<fs::path> LocalizaXml(TTuiTela& tela, TRedimensionamento& redim) {
  const std::string antes = tela.DefinirCores(kCores);
  tela.AbrirJanela("Localiza Arquivo XML", 6, 10, 20, 75);
  tela.MostrarCursor(true);
  auto encerrar = [&] {
    tela.FecharJanela();
    tela.DefinirCores(antes);
  };
  for (;;) {
    tela.Limpar(7, 11, 19, 74);
    tela.Escrever(7, 11, "LOCAL DO ARQUIVO......:");
    tela.Escrever(8, 11, "DIRETÓRIO ORIGEM......:");
    tela.Escrever(9, 11, "ARQUIVO XML...........:");
    tela.Escrever(7, 36, ":");
    std::string linha;
    for (int i = 0; i < 64; ++i) linha += "─";
    tela.Escrever(10, 11, linha);
    std::vector<TCampoTui> campos{
        {.Linha = 7,
         .Coluna = 35,
         .Valor = "C",
         .Picture = "@!K",
         .Valida = [](const std::string& v) { return !Aparado(v).empty(); }},
        {.Linha = 8,
         .Coluna = 35,
         .Valor = "NFE     ",
         .Picture = "@!K",
         .Valida = [&tela](const std::string& v) {
           if (!Aparado(v).empty()) return true;
           Erro(tela, "Campo deve ser preenchido com dados!!!");
           return false;
         }}};
    redim.FormularioEncerrado = false;
    redim.EmFormulario = true;
    const auto lido = Ler(tela, campos);
    redim.EmFormulario = false;
    if (!lido.Confirmado && redim.FormularioEncerrado) continue;  // a resize, not Esc
    tela.MostrarCursor(false);
    if (!lido.Confirmado) {
      encerrar();
      return std::nullopt;
    }
    const std::string unidade = Aparado(campos[0].Valor);
    const std::string pasta = Aparado(campos[1].Valor);
    const auto lugar = PastaDaUnidade(unidade, pasta);
    const auto nomes = NomesXml(lugar);
    const std::string coresLista = tela.DefinirCores("N/15,W+/N,,,R+/15");
    const int escolha = nomes.empty() ? 0 : Escolher(tela, 11, 11, 19, 74, nomes);
    tela.DefinirCores(coresLista);
    if (escolha == 0) {
      Erro(tela, "O diretório de origem está vazio, Favor Verificar!");
      encerrar();
      return std::nullopt;
    }
    const fs::path caminho = *lugar / nomes[static_cast<std::size_t>(escolha - 1)];
    std::error_code ec;
    if (!fs::exists(caminho, ec)) {
      Erro(tela, "O Local Indicado não existe, Favor verificar, Obrigado!\r\n" + std::string(kNenhumaTabelaAlterada));
      continue;
    }
    encerrar();
    return caminho;
  }
}

// The DATA of Dunvar's movements: ZELT_XMLIMPORT_HOJE=yyyymmdd fixes it for the tests.
class TRelogioDoAmbiente : public TRelogio {
 public:
  TDateTime Agora() const override {
    const char* fixo = std::getenv("ZELT_XMLIMPORT_HOJE");
    int a = 0, m = 0, d = 0;
    if (fixo != nullptr && std::sscanf(fixo, "%4d%2d%2d", &a, &m, &d) == 3)
      return TDateTime::EncodeDate(a, m, d);
    return RelogioDoSistema().Agora();
  }
  TDateTime AgoraUTC() const override { return Agora(); }
};

}  // namespace

int main() {
  TTuiTela tela;
  const std::string antes = tela.DefinirCores(kCores);
  tela.Titulo(Textos(kVariante).Titulo);
  tela.MostrarCursor(false);
  tela.LimparTudo();
  tela.DefinirCores(antes);
  TRedimensionamento redim;
  tela.AoRedimensionar([&] { AoRedimensionar(tela, redim); });
  redim.Pronto = true;
  std::error_code ec;
  const fs::path pasta = fs::current_path(ec);
  const TAvisos avisos{[&](const std::string& m) { Erro(tela, m); }};
  // An import a killed run of either program left half-written is finished (or named) first.
  try {
    ConcluirImportacaoInterrompida(ec ? fs::path(".") : pasta, avisos);
  } catch (const std::exception& e) {
    Erro(tela, e.what());
  }
  const auto caminho = LocalizaXml(tela, redim);
  if (!caminho) return 0;
  const TRelogioDoAmbiente relogio;
  TImportador imp(kVariante, ec ? fs::path(".") : pasta, avisos, relogio);
  bool preparado = false, importou = false;
  try {
    preparado = imp.Preparar(*caminho);
  } catch (const std::exception& e) {
    // Preparar changes no table of the shop, whatever stopped it.
    Erro(tela, std::string(e.what()) + "\r\n" + kNenhumaTabelaAlterada);
  }
  try {
    importou = preparado && imp.ImportarItens();
  } catch (const std::exception& e) {
    Erro(tela, e.what());
  }
  tela.MostrarCursor(true);
  if (importou) Erro(tela, Textos(kVariante).MensagemFinal);
  return 0;
}
