// apps/tableutil/malvik_copiar.cpp
#include "apps/tableutil/malvik_copiar.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace fs = std::filesystem;

namespace {

// The file a typed name stands for: the name itself when it exists, else a file of its folder
// whose name differs only in letter case (names come upper-cased from the entry lines), else
// the name as given (a new file).
fs::path CaminhoReal(const std::string& nome) {
  std::error_code ec;
  const fs::path p(nome);
  if (nome.empty() || fs::exists(p, ec)) return p;
  const fs::path pasta = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string procurado = MaiusculasAscii(p.filename().string());
  for (const auto& e : fs::directory_iterator(pasta, ec))
    if (MaiusculasAscii(e.path().filename().string()) == procurado) return pasta / e.path().filename();
  return p;
}

bool Existe(const std::string& nome) {
  std::error_code ec;
  return !nome.empty() && fs::is_regular_file(CaminhoReal(nome), ec);
}

TDbfTabela& TabelaAtual(TVisaoCAR v) {
  v.Areas.Selecionar(static_cast<std::size_t>(v.Estado.CUR_AREA));
  return *v.Areas.Tabela(static_cast<std::size_t>(v.Estado.CUR_AREA));
}

TDbfContextoExpressao Contexto(TVisaoCAR v) {
  return {.Tabela = &TabelaAtual(v), .Areas = &v.Areas, .Ambiente = &v.Areas.Ambiente()};
}

// The FOR and WHILE type checks, in the current area.
std::string ConferirCondicoes(TVisaoCAR v, const TPedidoCAR& p) {
  const TDbfContextoExpressao ctx = Contexto(v);
  if (!Trim(p.Para).empty() && TipoDaExpressao(p.Para, ctx) != 'L') return "FOR condition must be a Logical expression";
  if (!Trim(p.Enquanto).empty() && TipoDaExpressao(p.Enquanto, ctx) != 'L')
    return "WHILE condition must be a Logical expression";
  return {};
}

TDbfEscopo Escopo(const TPedidoCAR& p) {
  TDbfEscopo e;
  e.Tipo = p.Escopo == 0 ? TDbfEscopo::TTipo::Todos : TDbfEscopo::TTipo::Proximos;
  e.Quantos = p.Escopo;
  e.Para = Trim(p.Para);
  e.Enquanto = Trim(p.Enquanto);
  return e;
}

// A table of the view that the run writes or reads as a file is closed meanwhile, and the
// view is marked to be applied again; it is opened again in its area when the run ends, also
// after a failure.
class TTabelaDaVisaoFechada {
 public:
  TTabelaDaVisaoFechada(TVisaoCAR v, const std::string& arquivo) : FV(v), FArea(AreaDaVisao(v.Estado, arquivo)) {
    if (FArea == 0) return;
    FV.Areas.Fechar(static_cast<std::size_t>(FArea));
    FV.Estado.NEED_FIELD = FV.Estado.NEED_NTX = FV.Estado.NEED_RELAT = FV.Estado.NEED_FILTR = true;
  }
  // The area that could not be opened again; 0 when all is back.
  int Reabrir() {
    if (FArea == 0) return 0;
    const int area = std::exchange(FArea, 0);
    FV.Areas.Selecionar(static_cast<std::size_t>(area));
    const bool ok = FV.Rede.NETUSE(FV.Estado.DBF[static_cast<std::size_t>(area - 1)]);
    FV.Areas.Selecionar(static_cast<std::size_t>(FV.Estado.CUR_AREA));
    return ok ? 0 : area;
  }
  ~TTabelaDaVisaoFechada() { Reabrir(); }
  TTabelaDaVisaoFechada(const TTabelaDaVisaoFechada&) = delete;
  TTabelaDaVisaoFechada& operator=(const TTabelaDaVisaoFechada&) = delete;

 private:
  TVisaoCAR FV;
  int FArea;
};

TDbfFormatoTexto Formato(int modo) { return modo == kModoSdf ? TDbfFormatoTexto::Sdf : TDbfFormatoTexto::Delimitado; }

// Runs the work; a failure of the table layer (a full disk, a value that does not fit, a lock
// taken meanwhile) is reported with its text instead of ending the program.
template <typename F>
TResultadoCAR Executar(TVisaoCAR v, const std::string& arquivo, F trabalho) {
  TResultadoCAR r;
  TTabelaDaVisaoFechada fechada(v, arquivo);
  const std::size_t avisosAntes = TabelaAtual(v).Avisos().size();
  try {
    r.Registros = trabalho(TabelaAtual(v));
  } catch (const std::exception& e) {
    r.Erro = TextoDoErro(e);
  }
  // What the command's end found (another program that wrote beside it died halfway), told.
  if (const auto& avisos = TabelaAtual(v).Avisos(); avisos.size() > avisosAntes)
    r.Avisos = TextoDosAvisos(
        std::vector<TDbfAviso>(avisos.begin() + static_cast<std::ptrdiff_t>(avisosAntes), avisos.end()));
  r.NaoReaberta = fechada.Reabrir();
  return r;
}

}  // namespace

bool MesmoArquivo(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const fs::path pa = CaminhoReal(a), pb = CaminhoReal(b);
  if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
  return fs::weakly_canonical(fs::absolute(pa, ec), ec) == fs::weakly_canonical(fs::absolute(pb, ec), ec);
}

int AreaDaVisao(const TEstadoMalvik& e, const std::string& arquivo) {
  for (int i = 1; i <= kAreasDaVisao && !e.DBF[static_cast<std::size_t>(i - 1)].empty(); ++i)
    if (MesmoArquivo(e.DBF[static_cast<std::size_t>(i - 1)], arquivo)) return i;
  return 0;
}

// --- Copy ----------------------------------------------------------------------------------

namespace {

// A name as the user reads it: where it leads when it is a link ("/proc/self/fd/3, a link to
// /dados/CUSTOMER.DBF"), or where it is when it climbs folders ("SUB/../CUSTOMER.DBF, that is
// /dados/CUSTOMER.DBF").
std::string Descrever(const fs::path& nome) {
  std::error_code ec;
  const fs::path absoluto = fs::absolute(nome, ec).lexically_normal();
  const fs::path onde = fs::weakly_canonical(absoluto, ec);
  const std::string dito = nome.lexically_normal().string();
  if (ec) return dito;
  if (fs::is_symlink(fs::symlink_status(nome, ec))) return dito + ", a link to " + onde.string();
  if (onde != absoluto) return dito + ", that is " + onde.string();
  return dito;
}

// The system's own folders, where a copy of a table has no place (as Quintor refuses them):
// the devices, the kernel's views, the run-time state, the programs and their settings.
constexpr const char* kPastasDoSistema[] = {"/dev",   "/proc",   "/sys",  "/run", "/boot",
                                            "/etc",   "/bin",    "/sbin", "/lib", "/lib32",
                                            "/lib64", "/libx32", "/usr"};

// Why a copy may not be written there, "" when it may: something at the name that is not a
// regular file or a link (a device, a pipe, a folder), or a folder of the system (links
// followed), the root folder among them.
std::string DestinoRecusado(const fs::path& destino) {
  const std::string nome = destino.lexically_normal().string();
  if (const std::string o = NaturezaDoArquivo(destino, false); !o.empty())
    return "Cannot copy to " + nome + ": it is " + o;
  std::error_code ec;
  const fs::path pai = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  const fs::path real = fs::canonical(pai, ec);
  if (ec) return {};  // a folder that does not exist is said by the copy itself
  const std::string pasta = real.string();
  if (pasta == "/") return "Cannot copy to " + nome + ": / is a system folder, not one for tables";
  for (const std::string sistema : kPastasDoSistema)
    if (pasta == sistema || pasta.starts_with(sistema + "/"))
      return "Cannot copy to " + nome + ": " + sistema + " is a system folder, not one for tables";
  return {};
}

}  // namespace

std::string ConferirCopia(TVisaoCAR v, const TPedidoCAR& p) {
  if (Trim(p.Arquivo).empty()) return "Target not selected";
  // The name as typed, and as the copy names its files (a table's ".DBF" and memo file).
  {
    const fs::path dada = CaminhoReal(p.Arquivo);
    std::vector<fs::path> nomes{dada};
    if (p.Modo == kModoTabela) {
      const fs::path tabela = LocalizarArquivo(dada, ".DBF");
      nomes.push_back(tabela);
      nomes.push_back(ArquivoIrmaoProprio(tabela, ".FPT"));
    }
    for (const fs::path& n : nomes)
      if (std::string m = DestinoRecusado(n); !m.empty()) return m;
  }
  if (MesmoArquivo(p.Arquivo, v.Estado.CUR_DBF))
    return "File cannot be copied onto itself (" + Descrever(CaminhoReal(p.Arquivo)) + ")";
  if (p.Modo == kModoTabela) {
    const TDbfTabela& t = TabelaAtual(v);
    // What the new table cannot hold is named before anything is written.
    const std::string tipos = TDbfOpcoesCriacao::VersaoQueConserva(t.Versao()) == 0x30 ? "CNFDLMIYTB" : "CNFDLM";
    for (const TDbfCampo& c : t.Campos())
      if (tipos.find(c.Tipo) == std::string::npos)
        return "Field " + c.Nome + " of type " + std::string(1, c.Tipo) + " cannot be copied to a new table";
  }
  if (p.Modo == kModoTabela && !TabelaAtual(v).ArquivoMemo().empty()) {
    const fs::path destino = CaminhoReal(p.Arquivo);
    const fs::path memo = ArquivoIrmaoProprio(destino, ".FPT");
    if (const fs::path dona = TabelaDona(memo, destino); !dona.empty())
      return "Memo file " + memo.lexically_normal().string() + " belongs to table " + Descrever(dona);
  }
  return ConferirCondicoes(v, p);
}

std::string PerguntaDeCopia(TVisaoCAR v, const TPedidoCAR& p) {
  if (!Existe(p.Arquivo)) return {};
  return std::string("Target File ") + (AreaDaVisao(v.Estado, p.Arquivo) != 0 ? "Is Open" : "Exists") +
         "...Overwrite? (Y/N)";
}

TResultadoCAR ExecutarCopia(TVisaoCAR v, const TPedidoCAR& p, std::vector<std::string>& lista,
                            const std::string& extensao) {
  const bool nova = !Existe(p.Arquivo);
  const fs::path destino = CaminhoReal(p.Arquivo);
  TResultadoCAR r = Executar(v, p.Arquivo, [&](TDbfTabela& t) {
    const TDbfContextoExpressao ctx = Contexto(v);
    return p.Modo == kModoTabela ? CopiarPara(t, destino, Escopo(p), ctx)
                                 : CopiarPara(t, destino, Formato(p.Modo), Escopo(p), ctx);
  });
  if (r.Erro.empty() && nova && TerminaCom(MaiusculasAscii(p.Arquivo), MaiusculasAscii(extensao)) &&
      ASEEK(lista, p.Arquivo) == 0 && AFULL(lista) < lista.size()) {
    lista[AFULL(lista)] = p.Arquivo;
    ARRAY_SORT(lista);
  }
  return r;
}

// --- Append --------------------------------------------------------------------------------

std::string ConferirAcrescimo(TVisaoCAR v, const TPedidoCAR& p) {
  if (Trim(p.Arquivo).empty()) return "Source not selected";
  if (MesmoArquivo(p.Arquivo, v.Estado.CUR_DBF)) return "File cannot be appended from itself";
  if (!Existe(p.Arquivo)) return "Can't open " + p.Arquivo;
  return ConferirCondicoes(v, p);
}

TResultadoCAR ExecutarAcrescimo(TVisaoCAR v, const TPedidoCAR& p) {
  const fs::path origem = CaminhoReal(p.Arquivo);
  return Executar(v, p.Arquivo, [&](TDbfTabela& t) {
    std::uint32_t n = 0;
    try {
      n = p.Modo == kModoTabela ? AcrescentarDe(t, origem, Escopo(p))
                                : AcrescentarDe(t, origem, Formato(p.Modo), Escopo(p));
    } catch (...) {
      t.Destravar();
      throw;
    }
    // Each new record was locked as it came; they are all written, so the locks go.
    t.Destravar();
    return n;
  });
}

// --- Replace -------------------------------------------------------------------------------

std::string ConferirSubstituicao(TVisaoCAR v, const TPedidoCAR& p) {
  if (Trim(p.Campo).empty()) return "Field not selected";
  if (Trim(p.Com).empty()) return "Replace expression not entered";
  TDbfTabela& t = TabelaAtual(v);
  const int i = t.IndiceCampo(Trim(p.Campo));
  const char campo = i < 0 ? 'U' : t.Campos()[static_cast<std::size_t>(i)].Tipo;
  const char expressao = TipoDaExpressao(p.Com, Contexto(v));
  // A memo takes any value and a value known only when it runs ('?') is judged then; an
  // expression that does not compile fits no field.
  const bool combina = expressao != 'U' && (expressao == '?' || campo == 'M' || expressao == (campo == 'F' ? 'N' : campo));
  if (!combina) return "Type mismatch between replace expression and field";
  return ConferirCondicoes(v, p);
}

TResultadoCAR ExecutarSubstituicao(TVisaoCAR v, const TPedidoCAR& p) {
  TDbfTabela& t = TabelaAtual(v);
  if (!t.TravarArquivo()) return {.Erro = std::string(kRegistroTravadoNoutraEstacao)};
  TResultadoCAR r = Executar(v, {}, [&](TDbfTabela& tabela) {
    return Substituir(tabela, {{Trim(p.Campo), Trim(p.Com)}}, Escopo(p), Contexto(v));
  });
  t.Destravar();
  return r;
}

// --- the boxes -----------------------------------------------------------------------------

namespace {

const std::string kSFrame = MolduraCp437("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3");

bool TeclaDeFuncao(int k) { return MENU_KEY(k) != 0 || EhTeclaDeFuncao(k); }

std::string SemPasta(const std::string& arquivo) {
  const std::size_t i = arquivo.find_last_of("\\/:");
  return i == std::string::npos ? arquivo : arquivo.substr(i + 1);
}

class TCaixaCAR {
 public:
  TCaixaCAR(TMalvik& programa, int item) : FP(programa), FCaixa(programa), FItem(item) {}

  void Executar() {
    TEstadoMalvik& e = FP.Estado();
    FP.Areas().Selecionar(static_cast<std::size_t>(e.CUR_AREA));
    const int ajudaAntes = e.HELP_CODE;
    FAjuda = FItem == 1 ? 12 : FItem == 2 ? 15 : 22;
    e.HELP_CODE = FAjuda;
    FArquivo = SemPasta(e.CUR_DBF);
    using TItem = TCaixaMalvik::TItem;
    const auto item = [this](int (TCaixaCAR::*f)(int)) -> TItem { return [this, f](int c) { return (this->*f)(c); }; };
    const TItem ok = [this](int c) { return FCaixa.OK_BUTTON(c); };
    const TItem cancelar = [this](int c) { return FCaixa.CAN_BUTTON(c); };
    if (FItem == 3) {
      if (const TDbfTabela* t = FP.Areas().Tabela(static_cast<std::size_t>(e.CUR_AREA)))
        for (const TDbfCampo& c : t->Campos()) FCaixa.FIELD_M.push_back(c.Nome);
      FCaixa.FI_DISP = [this] { REPL_FIELD(3); };
      FCaixa.DefinirAcao([this](TCaixaMalvik&) { return DO_REPLACE(); });
      FCaixa.DefinirBotoes(7, 8);
      FCaixa.MULTIBOX(8, 17, 10, 9,
                      {item(&TCaixaCAR::REPL_TITLE), item(&TCaixaCAR::REPL_FIELD), item(&TCaixaCAR::WITH_EXP),
                       item(&TCaixaCAR::FOR_EXP), item(&TCaixaCAR::WHILE_EXP), item(&TCaixaCAR::SCOPE_NUM), ok,
                       cancelar, [this](int c) { return FCaixa.FIELDLIST(c); }});
    } else {
      FTxtList = ARRAY_DIR(".TXT");
      UsarLista();
      const bool copia = FItem == 1;
      FCaixa.FI_DISP = [this] { FCaixa.GETFILE(3, 3); };
      FCaixa.DefinirAcao([this, copia](TCaixaMalvik&) { return copia ? DO_COPY() : DO_APPEND(); });
      FCaixa.DefinirBotoes(7, 9);
      FCaixa.MULTIBOX(8, 17, 11, copia ? 2 : 10,
                      {item(copia ? &TCaixaCAR::COPY_TITLE : &TCaixaCAR::APPE_TITLE),
                       item(copia ? &TCaixaCAR::TRG_GETFIL : &TCaixaCAR::SRC_GETFIL), item(&TCaixaCAR::FOR_EXP),
                       item(&TCaixaCAR::WHILE_EXP), item(&TCaixaCAR::SCOPE_NUM), item(&TCaixaCAR::TOG_SDF), ok,
                       item(&TCaixaCAR::TOG_DELIM), cancelar, [this](int c) { return FCaixa.FILELIST(c); }});
    }
    e.HELP_CODE = ajudaAntes;
  }

 private:
  // --- items
  int COPY_TITLE(int c) { return FCaixa.BOX_TITLE(c, "Copy " + FArquivo + " to..."); }
  int APPE_TITLE(int c) { return FCaixa.BOX_TITLE(c, "Append to " + FArquivo + " from"); }
  int REPL_TITLE(int c) { return FCaixa.BOX_TITLE(c, "Replace in " + FArquivo + "..."); }
  int TRG_GETFIL(int c) { return FCaixa.GETFILE(c, 3); }
  int SRC_GETFIL(int c) { return FCaixa.GETFILE(c, 3); }
  int REPL_FIELD(int c) { return FCaixa.GENFIELD(c, true); }

  int WITH_EXP(int c) {
    const int r = FCaixa.GET_EXP(c, "WITH   ", 4, FPedido.Com);
    if (c == 4 && FP.Tela().UltimaTecla() == teclas::Enter && !FPedido.Com.empty()) FCaixa.TO_OK();
    return r;
  }

  int FOR_EXP(int c) { return Expressao(c, "FOR    ", FItem == 3 ? 6 : 5, FPedido.Para); }
  int WHILE_EXP(int c) { return Expressao(c, "WHILE  ", FItem == 3 ? 7 : 6, FPedido.Enquanto); }

  int SCOPE_NUM(int c) {
    TTuiTela& tela = FP.Tela();
    TEstadoMalvik& e = FP.Estado();
    const int linha = FCaixa.Topo() + (FItem == 3 ? 8 : 7);
    const int esquerda = FCaixa.Esquerda();
    if (c != 4) {
      Ajuda(c, 17);
      tela.EscreverCom(linha, esquerda + 2, "SCOPE  ", FP.Cor(8));
      const std::string escopo = FPedido.Escopo == 0 ? "ALL" : "NEXT " + std::to_string(FPedido.Escopo);
      tela.EscreverCom(linha, esquerda + 9, PAD(escopo, 20), FP.Cor(c == 2 ? 10 : 8));
      tela.Posicionar(linha, esquerda + 2);
      return 2;
    }
    const int k = e.KEYSTROKE;
    const bool digito = k >= '0' && k <= '9';
    if (k != teclas::Enter && !digito) {
      FPedido.Escopo = 0;
      return 2;
    }
    tela.EscreverCom(linha, esquerda + 9, PAD("", 20), FP.Cor(8));
    tela.EscreverCom(linha, esquerda + 9, "NEXT", FP.Cor(10));
    // A typed digit starts the number afresh; Enter edits the count there is.
    const std::string antes = digito || FPedido.Escopo == 0 ? "" : std::to_string(FPedido.Escopo);
    if (digito) tela.Teclar(k);
    std::vector<TCampoTui> campos = {
        {.Linha = linha, .Coluna = esquerda + 14, .Valor = PAD(antes, 8), .Picture = "99999999", .Cores = FP.Cor(9)}};
    tela.MostrarCursor(true);
    const auto r = Ler(tela, campos, {.Termina = [](int t) {
                         return t == teclas::Cima || t == teclas::Baixo || TeclaDeFuncao(t);
                       }});
    tela.MostrarCursor(false);
    FP.ERROR_OFF();
    // A function key keeps the old count; Esc keeps it too and goes on to the box, as every
    // other key but Enter does.
    const int fim = r.Tecla;
    if (fim != teclas::Esc && !TeclaDeFuncao(fim)) {
      const std::string numero = SomenteNumeros(campos[0].Valor);
      FPedido.Escopo = numero.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(numero));
    }
    if (fim == teclas::Enter)
      FCaixa.TO_OK();
    else if (!TeclaDeFuncao(fim))
      tela.Teclar(fim);
    SCOPE_NUM(3);
    return 2;
  }

  int TOG_SDF(int c) { return Alternador(c, kModoSdf); }
  int TOG_DELIM(int c) { return Alternador(c, kModoDelimitado); }

  // --- actions
  TVisaoCAR Visao() { return {FP.Estado(), FP.Areas(), FP.Rede()}; }

  // The request as the box holds it.
  TPedidoCAR Pedido() const {
    TPedidoCAR p = FPedido;
    p.Arquivo = FCaixa.FILENAME;
    p.Campo = FCaixa.FIELD_MVAR;
    return p;
  }

  // A check's message is shown and the box stays.
  bool Recusado(const std::string& mensagem) {
    if (mensagem.empty()) return false;
    FP.ERROR_MSG(mensagem);
    return true;
  }

  // A table of the view that the run closes takes the relations and filters set on the tables
  // off with it (the view sets them again), so that none is left pointing at it.
  void SoltarSeDaVisao(const std::string& arquivo) {
    if (AreaDaVisao(FP.Estado(), arquivo) != 0) TabelaReaberta(FP);
  }

  bool DO_COPY() {
    const TPedidoCAR p = Pedido();
    if (Recusado(ConferirCopia(Visao(), p))) return false;
    if (const std::string pergunta = PerguntaDeCopia(Visao(), p); !pergunta.empty()) {
      const int resposta = FP.RSVP(pergunta);
      FP.ERROR_OFF();
      if (resposta != 'Y') return false;
    }
    FP.STAT_MSG("Copying");
    SoltarSeDaVisao(p.Arquivo);
    std::vector<std::string>& lista = p.Modo == kModoTabela ? FP.Estado().DBF_LIST : FTxtList;
    return Concluir(ExecutarCopia(Visao(), p, lista, FCaixa.DEF_EXT), "File copied");
  }

  bool DO_APPEND() {
    const TPedidoCAR p = Pedido();
    if (Recusado(ConferirAcrescimo(Visao(), p))) return false;
    FP.STAT_MSG("Appending");
    SoltarSeDaVisao(p.Arquivo);
    return Concluir(ExecutarAcrescimo(Visao(), p), "Append completed");
  }

  bool DO_REPLACE() {
    const TPedidoCAR p = Pedido();
    if (Recusado(ConferirSubstituicao(Visao(), p))) return false;
    FP.STAT_MSG("Replacing data");
    return Concluir(ExecutarSubstituicao(Visao(), p), "Replace completed");
  }

  bool Concluir(const TResultadoCAR& r, const char* sucesso) {
    if (r.NaoReaberta != 0) CLEAR_DBF(FP, r.NaoReaberta, 2);
    if (!r.Avisos.empty()) FP.Rede().ERRMSG(r.Avisos, {"Ok"});
    if (Recusado(r.Erro)) return false;
    FP.STAT_MSG(sucesso);
    return true;
  }

  // --- helpers
  void Ajuda(int chamada, int topico) {
    if (chamada == 2) FP.Estado().HELP_CODE = topico;
    if (chamada == 3) FP.Estado().HELP_CODE = FAjuda;
  }

  int Expressao(int c, const char* rotulo, int deslocamento, std::string& variavel) {
    Ajuda(c, 16);
    return FCaixa.GET_EXP(c, rotulo, deslocamento, variavel);
  }

  // Tables with ".DBF", or the text files with ".TXT" while SDF or DELIMITED is on.
  void UsarLista() {
    const bool tabela = FPedido.Modo == kModoTabela;
    FCaixa.FILES = tabela ? FP.Estado().DBF_LIST : FTxtList;
    FCaixa.DEF_EXT = tabela ? ".DBF" : ".TXT";
    FCaixa.ReiniciarLista();
  }

  void DesenharAlternador(int modo, bool realce) {
    TTuiTela& tela = FP.Tela();
    const int topo = FCaixa.Topo(), esquerda = FCaixa.Esquerda();
    const int coluna = modo == kModoSdf ? 8 : 17;
    const std::string texto = modo == kModoSdf ? " SDF " : " DELIMITED ";
    const int direita = esquerda + coluna + static_cast<int>(texto.size());
    if (FPedido.Modo == modo)
      tela.Caixa(topo + 8, esquerda + coluna - 1, topo + 10, direita, kSFrame, false);
    else
      tela.Limpar(topo + 8, esquerda + coluna - 1, topo + 10, direita);
    tela.EscreverCom(topo + 9, esquerda + coluna, texto, FP.Cor(realce ? 10 : 8));
    tela.Posicionar(topo + 9, esquerda + coluna);
  }

  int Alternador(int c, int modo) {
    if (c != 4) {
      Ajuda(c, 11);
      DesenharAlternador(modo, c == 2);
      return 2;
    }
    if (FP.Estado().KEYSTROKE != teclas::Enter) return 2;
    FPedido.Modo = FPedido.Modo == modo ? kModoTabela : modo;
    DesenharAlternador(kModoSdf, modo == kModoSdf);
    DesenharAlternador(kModoDelimitado, modo == kModoDelimitado);
    UsarLista();
    FCaixa.FILELIST(1);
    DesenharAlternador(modo, true);
    return 2;
  }

  TMalvik& FP;
  TCaixaMalvik FCaixa;
  int FItem;
  int FAjuda = 0;
  std::string FArquivo;
  TPedidoCAR FPedido;
  std::vector<std::string> FTxtList;
};

}  // namespace

void CAPPREP(TMalvik& programa, int item) {
  TCaixaCAR caixa(programa, item);
  caixa.Executar();
}

}  // namespace zelt::malvik
