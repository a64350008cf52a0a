// apps/tableutil/malvik_caixa.cpp
#include "apps/tableutil/malvik_caixa.hpp"

#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace {

// kLFrame differs from kFrame only in its first and seventh glyphs; ITEMLIST draws it over the
// right part of a box, so the two frames share their right-hand columns and their top and bottom
// rows.
const std::string kFrame = MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
const std::string kLFrame = MolduraCp437("\xD1\xCD\xB8\xB3\xBE\xCD\xCF\xB3");

// Trims blanks only, the tail first. An all-blank text is emptied by the first erase, since npos +
// 1 is 0, and the second then has nothing to do.
std::string Aparar(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// True for the menu keys and for codes -41 to -1. The entries end on these keys so that they can
// be passed on rather than typed.
bool TeclaDeFuncao(int k) { return MENU_KEY(k) != 0 || (k < 0 && k >= -41); }

}  // namespace

// Runs the box until an item answers 0 or 4. State 2 waits for a key, and state 3 makes the next
// pass send call 4 to the current item, with the key still in KEYSTROKE. Item numbers start at 1,
// so primeiro must lie between 1 and the number of items.
int TCaixaMalvik::MULTIBOX(int topo, int esquerda, int altura, int primeiro, std::vector<TItem> itens) {
  TEstadoMalvik& e = FP.Estado();
  TTuiTela& tela = FP.Tela();
  WT = topo;
  WL = esquerda;
  WH = altura;
  e.BOX_OPEN = true;
  const int ajuda = e.HELP_CODE;
  const TTuiRegiao fundo = tela.Salvar(WT, WL, WT + WH + 1, WL + 45);
  const std::string cores = tela.DefinirCores(FP.Cor(8));
  tela.Caixa(WT, WL, WT + WH + 1, WL + 45, kFrame);
  std::vector<TPosicaoItem> posicoes;
  // Each item must leave the cursor at its own place after call 1: these positions are all MATRIX
  // has for choosing where an arrow leads.
  for (auto& item : itens) {
    item(1);
    posicoes.push_back({tela.LinhaCursor(), tela.ColunaCursor()});
  }
  FAtual = primeiro;
  int estado = 2;
  while (estado != 0 && estado != 4) {
    // The reference stays on the item that is running even if that item changes FAtual (TO_OK,
    // TO_CAN). Call 3 below then still redraws the item being left, while MATRIX starts from the
    // new FAtual.
    TItem& item = itens[static_cast<std::size_t>(FAtual - 1)];
    if (estado == 2) {
      // With a key already queued the highlight is skipped, so items passed over by queued keys
      // never run their call 2; for a list or the "Field" line that call would do more than draw.
      if (!tela.TeclaEsperando()) item(2);
      FP.READ_KEY();
      const int k = e.KEYSTROKE;
      if (k == teclas::Enter || ISDATA(k)) {
        estado = 3;
      } else if (e.LOCAL_FUNC == 1) {
        FP.SYSHELP();
      } else if (FP.Q_CHECK()) {
        estado = 0;
      } else {
        item(3);
        FAtual = MATRIX(FAtual, k, posicoes);
      }
    } else {
      estado = item(4);
    }
  }
  tela.Restaurar(fundo);
  tela.DefinirCores(cores);
  // The key that closed the box must not be taken by the caller as a fresh one.
  e.KEYSTROKE = 0;
  e.BOX_OPEN = false;
  e.HELP_CODE = ajuda;
  return estado;
}

// The ending key goes to KEYSTROKE, which lets a caller tell a confirmed blank entry from one that
// was abandoned, as both return "".
std::string TCaixaMalvik::ENTER_RC(std::string_view texto, int linha, int coluna, int tamanho,
                                   std::string_view picture, const char* cor) {
  TTuiTela& tela = FP.Tela();
  std::vector<TCampoTui> campos = {{.Linha = linha, .Coluna = coluna, .Valor = PAD(texto, static_cast<std::size_t>(tamanho)),
                                    .Picture = std::string(picture), .Cores = cor}};
  tela.MostrarCursor(true);
  const auto r = Ler(tela, campos, {.Termina = TeclaDeFuncao});
  tela.MostrarCursor(false);
  FP.Estado().KEYSTROKE = r.Tecla;
  FP.ERROR_OFF();
  if (!r.Confirmado || TeclaDeFuncao(r.Tecla)) return {};
  return Aparar(campos[0].Valor);
}

int TCaixaMalvik::BOX_TITLE(int chamada, const std::string& texto) {
  if (chamada == 1) FP.Tela().Escrever(WT + 1, WL + 2, texto);
  return 2;
}

namespace {

// The cursor goes back to the start of the label because MULTIBOX records where it stands after
// the first drawing.
void Botao(TTuiTela& tela, TMalvik& p, int chamada, int linha, int coluna, const char* texto) {
  tela.EscreverCom(linha, coluna, texto, p.Cor(chamada == 2 ? 10 : 8));
  tela.Posicionar(linha, coluna);
}

}  // namespace

int TCaixaMalvik::OK_BUTTON(int chamada) {
  if (chamada != 4) {
    Botao(FP.Tela(), FP, chamada, WT + WH, WL + 8, " Ok ");
    return 2;
  }
  // Call 4 also comes for typed characters; only Enter may run the action. An unset action, or one
  // that answers false, leaves the box open.
  if (FP.Estado().KEYSTROKE != teclas::Enter) return 2;
  return FAcao && FAcao(*this) ? 4 : 2;
}

int TCaixaMalvik::CAN_BUTTON(int chamada) {
  if (chamada != 4) {
    Botao(FP.Tela(), FP, chamada, WT + WH, WL + 17, " Cancel ");
    return 2;
  }
  return FP.Estado().KEYSTROKE == teclas::Enter ? 0 : 2;
}

// Starts from the item before Ok and lets a queued Down do the move through MATRIX. In FILEBOX Ok
// is item 3, so FAtual becomes 2, the file entry, and Down leads to Ok. The item numbered just
// before Ok must therefore sit where Down reaches it.
void TCaixaMalvik::TO_OK() {
  FAtual = FOk - 1;
  FP.Tela().Teclar(teclas::Baixo);
}

// Unlike TO_OK, the queued Down starts from the button itself, not from the item before it.
void TCaixaMalvik::TO_CAN() {
  FAtual = FCancelar;
  FP.Tela().Teclar(teclas::Baixo);
}

bool TCaixaMalvik::NOT_EMPTY(const std::string& valor) {
  if (valor.empty()) return false;
  TO_OK();
  return true;
}

// Shows 20 columns of the name but edits up to 64, scrolling within the same 20. FILENAME changes
// only when the entry is accepted.
int TCaixaMalvik::GETFILE(int chamada, int deslocamento) {
  TTuiTela& tela = FP.Tela();
  const int linha = WT + deslocamento;
  if (chamada != 4) {
    tela.EscreverCom(linha, WL + 2, "File   ", FP.Cor(8));
    tela.EscreverCom(linha, WL + 9, PAD(FILENAME, 20), FP.Cor(chamada == 2 ? 10 : 8));
    // The line's start is its place for the arrows: below it lie Ok and Cancel, Ok first.
    tela.Posicionar(linha, WL + 2);
    return 2;
  }
  TEstadoMalvik& e = FP.Estado();
  // The key that started the entry becomes its first character.
  if (e.KEYSTROKE != teclas::Enter) tela.Teclar(e.KEYSTROKE);
  std::vector<TCampoTui> campos = {
      {.Linha = linha, .Coluna = WL + 9, .Valor = PAD(FILENAME, 64), .Picture = "@KS20", .Cores = FP.Cor(9)}};
  tela.MostrarCursor(true);
  const auto r = Ler(tela, campos, {.Termina = [](int k) { return k == teclas::Baixo || TeclaDeFuncao(k); }});
  tela.MostrarCursor(false);
  const int tecla = r.Tecla;
  const std::string valor = Aparar(campos[0].Valor);
  // Down accepts the entry just as Enter does. A blank entry clears the name only with one of
  // those two keys; otherwise the former name stays.
  if (r.Confirmado || tecla == teclas::Baixo) {
    // The name keeps the case typed until it is known which file it names: tables copied
    // from Windows may sit beside ones of the same name in another case.
    if (!valor.empty())
      FILENAME = NomeDigitado(valor, DEF_EXT);
    else if (tecla == teclas::Enter || tecla == teclas::Baixo)
      FILENAME.clear();
  }
  if (tecla == teclas::Enter) {
    if (FI_DONE)
      FI_DONE();
    else
      NOT_EMPTY(FILENAME);
  }
  GETFILE(3, deslocamento);
  // The ending key is queued again so that MULTIBOX acts on it, as with Down to the next item. Esc
  // ends only the entry, not the box, and a typed character put back would start the entry over.
  if (tecla != teclas::Esc && tecla != teclas::Enter && !ISDATA(tecla)) tela.Teclar(tecla);
  return 2;
}

namespace {

// An entry line of a box: the value padded to its length, read with the picture in colour 9;
// the key that started it (anything but Enter) becomes its first character.
struct TEntrada {
  std::string Valor;
  int Tecla = 0;
  bool Confirmada = false;
};

// Call it only while handling call 4, when KEYSTROKE still holds the key that began the entry.
// Confirmada is also true when a key accepted by termina ended the reading; function keys end it
// too, but do not confirm it by themselves.
TEntrada LerEntrada(TMalvik& p, int linha, int coluna, const std::string& valor, int tamanho, const char* picture,
                    const std::function<bool(int)>& termina) {
  TTuiTela& tela = p.Tela();
  TEstadoMalvik& e = p.Estado();
  if (e.KEYSTROKE != teclas::Enter) tela.Teclar(e.KEYSTROKE);
  std::vector<TCampoTui> campos = {{.Linha = linha, .Coluna = coluna, .Valor = PAD(valor, static_cast<std::size_t>(tamanho)),
                                    .Picture = picture, .Cores = p.Cor(9)}};
  tela.MostrarCursor(true);
  const auto r = Ler(tela, campos, {.Termina = [&](int k) { return termina(k) || TeclaDeFuncao(k); }});
  tela.MostrarCursor(false);
  return {Aparar(campos[0].Valor), r.Tecla, r.Confirmado || termina(r.Tecla)};
}

}  // namespace

int TCaixaMalvik::GENFIELD(int chamada, bool substituir) {
  TTuiTela& tela = FP.Tela();
  if (chamada == 1 || chamada == 3 || chamada == 2) {
    tela.EscreverCom(WT + 3, WL + 2, "Field  ", FP.Cor(8));
    tela.EscreverCom(WT + 3, WL + 9, PAD(FIELD_MVAR, 20), FP.Cor(chamada == 2 ? 10 : 8));
    tela.Posicionar(WT + 3, WL + 2);
  }
  // KEYSTROKE still holds the last key read, normally the one that brought the cursor here. Coming
  // up from below leads right to the list; otherwise the move is down, to Cancel while no field is
  // chosen, or to Ok.
  if (chamada == 2) {
    // The field is never typed: the cursor passes on to where the field can be chosen or used.
    if (FP.Estado().KEYSTROKE == teclas::Cima)
      tela.Teclar(teclas::Direita);
    else if (substituir)
      tela.Teclar(teclas::Baixo);
    else if (FIELD_MVAR.empty())
      TO_CAN();
    else
      TO_OK();
  }
  return 2;
}

int TCaixaMalvik::GET_EXP(int chamada, std::string_view rotulo, int deslocamento, std::string& variavel) {
  TTuiTela& tela = FP.Tela();
  const int linha = WT + deslocamento;
  if (chamada != 4) {
    tela.EscreverCom(linha, WL + 2, std::string(rotulo), FP.Cor(8));
    tela.EscreverCom(linha, WL + 9, PAD(variavel, 20), FP.Cor(chamada == 2 ? 10 : 8));
    tela.Posicionar(linha, WL + 2);
    return 2;
  }
  const auto fim = [](int k) { return k == teclas::Cima || k == teclas::Baixo; };
  const TEntrada r = LerEntrada(FP, linha, WL + 9, variavel, 127, "@KS20", fim);
  int tecla = r.Tecla;
  // A non-blank expression moves on: Enter becomes Down, while Up keeps its direction. A blank one
  // is cleared, and with Enter the cursor stays on this line, since Enter is not queued again
  // below.
  if (r.Confirmada && !r.Valor.empty()) {
    variavel = r.Valor;
    if (tecla != teclas::Cima && !ISDATA(tecla)) tecla = teclas::Baixo;
  } else if (r.Confirmada && (tecla == teclas::Enter || fim(tecla))) {
    variavel.clear();
  }
  GET_EXP(3, rotulo, deslocamento, variavel);
  if (tecla != teclas::Enter && tecla != teclas::Esc && !ISDATA(tecla)) tela.Teclar(tecla);
  return 2;
}

int TCaixaMalvik::GET_K_TRIM(int chamada, std::string_view rotulo, std::string& variavel) {
  TTuiTela& tela = FP.Tela();
  if (chamada != 4) {
    tela.EscreverCom(WT + 3, WL + 2, PAD(rotulo, 12), FP.Cor(8));
    tela.EscreverCom(WT + 3, WL + 14, PAD(variavel, 30), FP.Cor(chamada == 2 ? 10 : 8));
    tela.Posicionar(WT + 3, WL + 2);
    return 2;
  }
  const auto fim = [](int k) { return k == teclas::Baixo; };
  const TEntrada r = LerEntrada(FP, WT + 3, WL + 14, variavel, 127, "@KS30", fim);
  int tecla = r.Tecla;
  // Here an accepted entry always goes down, even a blank one confirmed with Enter, where GET_EXP
  // would stay.
  if (r.Confirmada && (!r.Valor.empty() || tecla == teclas::Enter || fim(tecla))) {
    variavel = r.Valor;
    tecla = teclas::Baixo;
  }
  GET_K_TRIM(3, rotulo, variavel);
  if (tecla != teclas::Enter && tecla != teclas::Esc && !ISDATA(tecla)) tela.Teclar(tecla);
  return 2;
}

// Call 2 runs the list itself and always leaves a key queued for MULTIBOX, which reads one as soon
// as the item returns. Call 4 does nothing, as the choice is already made in call 2.
int TCaixaMalvik::ITEMLIST(int chamada, int k, std::string& variavel, const std::vector<std::string>& lista,
                           std::string_view titulo, bool irParaOk) {
  TTuiTela& tela = FP.Tela();
  const std::size_t n = AFULL(lista);
  const std::vector<std::string> nomes(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(n));
  const int largura = 43 - k + 1;
  const auto mostrar = [&] {
    for (int i = 0; i < WH - 1; ++i) {
      // FElemento counts from 1 and FLinhaLista from 0, so element 10 on row 4 puts index 5 on the
      // top row. Rows past the end are drawn blank to wipe older names.
      const std::size_t el = static_cast<std::size_t>(FElemento - FLinhaLista - 1 + i);
      tela.EscreverCom(WT + 2 + i, WL + k, PAD(el < n ? nomes[el] : "", static_cast<std::size_t>(largura)), FP.Cor(8));
    }
    tela.Posicionar(WT + 2, WL + k);
  };
  if (chamada == 1) {
    tela.Caixa(WT, WL + k - 2, WT + WH + 1, WL + 45, kLFrame);
    // Centres the title in 46 - k columns. With k = 32 and "*.DBF" that is 14 columns: 3 dashes,
    // the title with a blank on each side (7), then 4 dashes.
    const int antes = (46 - k - static_cast<int>(titulo.size())) / 2 - 1;
    std::string linha;
    for (int i = 0; i < antes; ++i) linha += "\u2500";
    linha += " " + std::string(titulo) + " ";
    for (int i = antes + static_cast<int>(titulo.size()) + 2; i < 46 - k; ++i) linha += "\u2500";
    tela.EscreverCom(WT + 1, WL + k - 1, linha, FP.Cor(8));
    mostrar();
    return 2;
  }
  if (chamada == 3) {
    mostrar();
    return 2;
  }
  if (chamada != 2) return 2;
  if (n == 0) {
    tela.Teclar(kTeclaSairEsquerda);
    return 2;
  }
  // The list may have become shorter since the last visit, leaving the remembered element past its
  // end.
  if (FElemento > static_cast<int>(n)) ReiniciarLista();
  TOpcoesEscolha opcoes;
  opcoes.Inicial = FElemento;
  opcoes.LinhaInicial = FLinhaLista;
  opcoes.Funcao = [&](TModoEscolha modo, int elemento, int linha) {
    FP.ERROR_OFF();
    // Kept outside the callback so that call 3 redraws the same rows and the next visit resumes on
    // the same element.
    FElemento = elemento;
    FLinhaLista = linha;
    tela.EscreverCom(WT + 2, WL + 44, elemento - linha > 1 ? "\u2191" : " ", FP.Cor(8));
    // elemento - linha is the first visible element and WH - 2 more follow it. With WH = 7,
    // element 3 on row 2 shows 1 to 6, so the down arrow needs at least 7 elements.
    tela.EscreverCom(WT + WH, WL + 44, elemento - linha + WH - 2 < static_cast<int>(n) ? "\u2193" : " ", FP.Cor(8));
    if (modo == TModoEscolha::SemItens) return TAcaoEscolha::Abortar;
    if (modo != TModoEscolha::Excecao) return TAcaoEscolha::Continuar;
    const int t = tela.UltimaTecla();
    if (t == teclas::Esc || TeclaDeFuncao(t)) return TAcaoEscolha::Abortar;
    // Left also ends the list as a choice, but the value is stored further down only when the last
    // key was Enter.
    if (t == teclas::Enter || t == teclas::Esquerda || t == kTeclaSairEsquerda) return TAcaoEscolha::Escolher;
    if (ISDATA(t)) return TAcaoEscolha::IrPara;
    return TAcaoEscolha::Continuar;
  };
  const std::string cores = tela.DefinirCores(FP.Cor(8));
  const int r = Escolher(tela, WT + 2, WL + k, WT + WH, WL + 43, nomes, opcoes);
  tela.DefinirCores(cores);
  const int t = tela.UltimaTecla();
  if (t == teclas::Enter && r > 0) {
    variavel = nomes[static_cast<std::size_t>(r - 1)];
    mostrar();
    if (FI_DISP) FI_DISP();
    if (irParaOk) {
      TO_OK();
    } else {
      // Left returns to the entries and Down goes on to the next item. Both are queued together,
      // so the item in between is passed without its call 2.
      tela.Teclar(kTeclaSairEsquerda);
      tela.Teclar(teclas::Baixo);
    }
  } else if (t == teclas::Esquerda || t == kTeclaSairEsquerda) {
    tela.Teclar(kTeclaSairEsquerda);
  } else if (TeclaDeFuncao(t)) {
    FP.Estado().KEYSTROKE = t;
    FP.SYSMENU();
    if (FP.Estado().LOCAL_FUNC == 1) FP.SYSHELP();
    // The function key was fully handled here; the queued stay key gives MULTIBOX something to
    // read, after which the list runs again.
    tela.Teclar(kTeclaFicar);
  } else {
    tela.Teclar(t);
  }
  return 2;
}

int TCaixaMalvik::FILELIST(int chamada) { return ITEMLIST(chamada, 32, FILENAME, FILES, "*" + DEF_EXT, true); }

int TCaixaMalvik::FIELDLIST(int chamada) { return ITEMLIST(chamada, 34, FIELD_MVAR, FIELD_M, "Fields", false); }

// The item order below is fixed: title, file entry, Ok, Cancel, list. FOk and FCancelar must match
// it. FILENAME is not cleared, so a name set beforehand is offered, and a handler already in
// FI_DONE stays in force, while FI_DISP is replaced.
int TCaixaMalvik::FILEBOX(std::string extensao, const std::vector<std::string>& lista, std::string titulo,
                          std::function<bool(TCaixaMalvik&)> acao, bool criar, int topo) {
  DEF_EXT = std::move(extensao);
  FILES = lista;
  FAcao = std::move(acao);
  FI_DISP = [this] { GETFILE(3, 4); };
  FElemento = 1;
  FLinhaLista = 0;
  FOk = 3;
  FCancelar = 4;
  // When creating, the box opens on the entry, or on Ok if a name is already there; otherwise it
  // opens in the list.
  const int primeiro = criar ? (FILENAME.empty() ? 2 : 3) : 5;
  return MULTIBOX(topo, 17, 7, primeiro,
                  {[this, titulo](int c) { return BOX_TITLE(c, titulo); }, [this](int c) { return GETFILE(c, 4); },
                   [this](int c) { return OK_BUTTON(c); }, [this](int c) { return CAN_BUTTON(c); },
                   [this](int c) { return FILELIST(c); }});
}

}  // namespace zelt::malvik
