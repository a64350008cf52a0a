// printing/device/pos_printer.cpp
// The receipt printer component: life cycle, Imprimir and the send funnel, the tag table and
// the built-in meaning of every tag, status and information reads, layout queries, the log.
#include "printing/device/pos_printer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/device_hook.hpp"
#include "printing/device/device_usb.hpp"
#include "printing/device/escpos_epson.hpp"
#include "printing/device/escpos_marcas.hpp"
#include "printing/device/tamanho_qrcode.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt {
namespace {

using F = TZeltPosTipoFonte;

// The views point at string literals, which live as long as the program, so Registrar can hand
// them on without copying the text first.
struct TTagTabela {
  std::string_view nome, ajuda;
};

// The tag table in its fixed order (the order RetornarTags lists).
constexpr TTagTabela kTagsFonte[] = {
    {"<e>", "Liga Expandido"},        {"</e>", "Desliga Expandido"},
    {"<a>", "Liga Altura Dupla"},     {"</a>", "Desliga Altura Dupla"},
    {"<n>", "Liga Negrito"},          {"</n>", "Desliga Negrito"},
    {"<s>", "Liga Sublinhado"},       {"</s>", "Desliga Sublinhado"},
    {"<c>", "Liga Condensado"},       {"</c>", "Desliga Condensado"},
    {"<i>", "Liga Italico"},          {"</i>", "Desliga Italico"},
    {"</fn>", "Fonte Normal"},
};
// These are stand-alone switches, not open/close pairs: "</fa>" undoes "</fb>" in spite of the
// slash in both. AtualizarEstadoFonte and TraduzirTagInterna rely on that reading.
constexpr TTagTabela kTagsFonteAlinhamento[] = {
    {"</fa>", "Liga Fonte Tipo A (normal)"},
    {"</fb>", "Liga Fonte Tipo B (condensada)"},
    {"<in>", "Liga Fonte Invertida (Fundo Preto)"},
    {"</in>", "Desliga Fonte Invertida"},
    {"</ae>", "Liga Alinhamento a Esquerda"},
    {"</ce>", "Liga Alinhamento ao Centro"},
    {"</ad>", "Liga Alinhamento a Direita"},
};
constexpr TTagTabela kTagsLinha[] = {
    {"</linha_simples>", "Imprime Linha Simples"},
    {"</linha_dupla>", "Imprime Linha Dupla"},
    {"</pular_linhas>", "Pula N Linhas de acordo com propriedade do componente"},
};
constexpr TTagTabela kTagsFuncao[] = {
    {"</logo>", "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"},
    {"</corte>", "Efetua Corte, conforme configuração de \"TipoCorte\""},
    {"</corte_parcial>", "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"},
    {"</corte_total>", "Efetua Corte Total no papel"},
    {"</abre_gaveta>", "Aciona a abertura da Gaveta de Dinheiro"},
    {"</beep>", "Emite um Beep na Impressora (não disponivel em alguns modelos)"},
    {"</zera>", "Reseta as configurações de Fonte Alinhamento.\nAjusta Página de Código e Espaço entre Linhas"},
    {"</lf>", "Pula para a própxima linha"},
    {"</cr>", "Retorna para o Inicio da Linha"},
    {"</reset>", "Reseta as configurações de Fonte Alinhamento"},
};
constexpr TTagTabela kBlocosAlinhamento[] = {
    {"<ad>", "Texto Alinhado a Direita"},
    {"<ae>", "Texto Alinhado a Esquerda"},
    {"<ce>", "Texto Centralizado"},
};
// This table does two jobs. The constructor registers its names as block tags, and the last branch
// of DoTraduzirTagBloco walks it to decide which tags become a bar code, so a new row also routes
// its tag to AjustarCodBarras and ComandoCodBarras. "<qrcode>" is listed here too, but an earlier
// branch takes it before that walk.
constexpr TTagTabela kBlocosBarras[] = {
    {"<ean8>", "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"},
    {"<ean13>", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"},
    {"<std>", "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"},
    {"<inter>", "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"},
    {"<code11>", "Cod.Barras Code11 - apenas números, tamanho livre"},
    {"<code39>", "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"},
    {"<code93>", "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"},
    {"<code128>", "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"},
    {"<upca>", "Cod.Barras UPCA - 11 numeros e 1 dig.verificador"},
    {"<upce>", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador"},
    {"<codabar>", "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"},
    {"<msi>", "Cod.Barra MSI - Apenas números, 1 dígito verificador"},
    {"<code128a>", "Cod.Barras Code128 - Subtipo A"},
    {"<code128b>", "Cod.Barras Code128 - Subtipo B (padrão) = <code128>"},
    {"<code128c>", "Cod.Barras Code128 - Subtipo C (informar valores em BCD)"},
    {"<qrcode>", "Cod.Barras QrCode"},
};
struct TTagAvulsa {
  std::string_view nome, ajuda;
  // True for a tag that encloses content and reaches DoTraduzirTagBloco; false for a single tag
  // that goes to DoTraduzirTag.
  bool bloco;
};
// Block and single tags are mixed here, so the constructor registers these rows one by one with
// their own flag instead of passing the whole table to Registrar.
constexpr TTagAvulsa kTagsAvulsas[] = {
    {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)", true},
    {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM", true},
    {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)", true},
    {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)", true},
    {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\"", true},
    {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2", true},
    {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16", true},
    {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3", true},
    {"<bmp>", "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)", true},
    {"<mp>", "Liga Modo de Impressão em Página (em memória)", false},
    {"</mp>", "Desliga Modo de Impressão Página (em memória)", false},
    {"</mp_imprimir>", "Comanda a Impressão da Página na memória", false},
    {"<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo", true},
    {"<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)", true},
    {"<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)", true},
    {"<mp_largura>", "Largura da Região no Modo Página", true},
    {"<mp_altura>", "Altura da Região no Modo Página", true},
    {"<mp_espaco>", "Espaço entre Linhas na Região no Modo Página", true},
    {"</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página", false},
    {"<mp_pos>", "Define Posição X,Y no Modo Página", true},
    {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)", true},
    {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48", true},
    {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49", true},
    {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4", true},
    {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4", true},
    {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco", true},
};

// N is deduced from the array, so a table can grow without a count to maintain. One bloco value
// covers the whole table, which is why tables must not mix the two kinds.
template <std::size_t N>
void Registrar(TZeltTagProcessor& p, const TTagTabela (&tabela)[N], bool bloco) {
  std::vector<std::string_view> nomes, ajudas;
  for (const auto& t : tabela) {
    nomes.push_back(t.nome);
    ajudas.push_back(t.ajuda);
  }
  // The two lists are matched by position: ajudas[i] describes nomes[i].
  p.AddTags(nomes, ajudas, bloco);
}

int InteiroDef(std::string_view s, int def) { return static_cast<int>(LerInteiroDef(Trim(s), def)); }

// Words are tried first, then whole numbers, so "sim" and "2" give true, "00" gives false, and
// text that is neither keeps the value passed as def. Callers pass the current setting there, so a
// mistyped tag changes nothing.
bool BoolDef(std::string_view s, bool def) {
  const std::string v = Minusculas(Trim(s));
  if (v == "1" || v == "true" || v == "t" || v == "s" || v == "sim" || v == "y" || v == "yes") return true;
  if (v == "0" || v == "false" || v == "f" || v == "n" || v == "nao" || v == "não" || v == "no") return false;
  std::int64_t n = 0;
  if (LerInteiro(v, n)) return n != 0;
  return def;
}

// Tests the shape only: a length that is a multiple of 4, at most two '=' at the end and the
// standard alphabet before them. "QUI=" passes; "logo.bmp" has 8 characters but fails on the dot,
// which lets ComandoImagemDoBloco go on to treat it as a path. Line breaks inside the text make it
// fail as well.
bool EhBase64(std::string_view s) {
  if (s.empty() || s.size() % 4 != 0) return false;
  std::size_t iguais = 0;
  while (iguais < s.size() && s[s.size() - 1 - iguais] == '=') ++iguais;
  if (iguais > 2) return false;
  for (std::size_t i = 0; i < s.size() - iguais; ++i) {
    const char c = s[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  return true;
}

// Zero or a negative count gives an empty string. The test has to come before the cast, because a
// negative int turned into size_t would ask for an enormous string.
std::string Repetir(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

std::string SomenteCaracteres(std::string_view s, std::string_view permitidos) {
  std::string r;
  for (char c : s)
    if (permitidos.find(c) != std::string_view::npos) r += c;
  return r;
}

}  // namespace

// The ordinal of the model is the index, so the names must stay in the order of the enum and a new
// model needs its name at the same place.
std::string NomeModelo(TZeltPosPrinterModelo m) {
  constexpr const char* n[] = {"ppTexto",      "ppEscPosEpson", "ppEscBematech", "ppEscDaruma", "ppEscVox",
                               "ppEscDiebold", "ppEscEpsonP2",  "ppCustomPos",   "ppEscPosStar", "ppEscZJiang",
                               "ppEscGPrinter", "ppEscDatecs",  "ppEscSunmi",    "ppExterno"};
  return n[static_cast<int>(m)];
}

// Indexed by ordinal like NomeModelo. LerStatusImpressora walks the ordinals from 0 to stBOF when
// it logs, so a status added after stBOF needs a name here and a new end for that loop.
std::string NomeTipoStatus(TZeltPosTipoStatus s) {
  constexpr const char* n[] = {"stErro",      "stApenasEscrita", "stPoucoPapel", "stSemPapel", "stGavetaAberta",
                               "stImprimindo", "stOffLine",      "stTampaAberta", "stErroLeitura", "stSlip",
                               "stMICR",      "stAguardandoSlip", "stTOF",       "stBOF"};
  return n[static_cast<int>(s)];
}

// Makes the content acceptable to the bar code type before the model builds its command.
// Characters the type cannot carry are dropped silently, not reported, and a tag without a rule of
// its own keeps its content, up to the final length limit.
std::string AjustarCodBarras(std::string_view aBarCode, std::string_view tag) {
  std::string r;
  // Keeps the leftmost n digits and fills with zeros on the left. For "<ean13>" (n = 12),
  // "7891234567895" becomes "789123456789", losing its thirteenth digit, while "123" becomes
  // "000000000123".
  const auto digitosPad = [&](std::size_t n) {
    std::string d = SomenteNumeros(aBarCode);
    if (d.size() > n) d.resize(n);
    return CompletarEsquerda(d, n, '0');
  };
  if (tag == "<upca>") r = digitosPad(11);
  else if (tag == "<ean13>") r = digitosPad(12);
  else if (tag == "<ean8>") r = digitosPad(7);
  else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>")
    r = SomenteNumeros(aBarCode);
  else if (tag == "<code39>") r = SomenteCaracteres(aBarCode, " $%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  else if (tag == "<code93>") {
    // The cast matters where char is signed: without it a byte of 128 or more would be negative,
    // pass the comparison and stay in the data.
    for (char c : aBarCode)
      if (static_cast<unsigned char>(c) < 128) r += c;
  } else if (tag == "<inter>") {
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a leading zero: "12345"
    // becomes "012345".
    r = SomenteNumeros(aBarCode);
    if (r.size() % 2 != 0) r = '0' + r;
  } else if (tag == "<codabar>") r = SomenteCaracteres(aBarCode, "$+-./0123456789:ABCDabcd");
  else r = std::string(aBarCode);
  // Longer data is cut to 255 bytes rather than refused.
  if (r.size() > 255) r.resize(255);
  return r;
}

// The buffer's callback and the tag callbacks capture this, so they are tied to the address of
// this object. CriarModelo runs before the tag callbacks are wired because they dereference
// FPosPrinterClass.
TZeltPosPrinter::TZeltPosPrinter()
    : FRelogio(&RelogioDoSistema()),
      FDormidor(&DormidorDoSistema()),
      FDevice(std::make_unique<TZeltDevice>()),
      FBuffer([this] { AoMudarBuffer(); }) {
  FDevice->SetTimeOutMilissegundos(300);
  FDevice->WinUSB().HardwareType = TZeltUSBHardwareType::htPOSPrinter;
  RegistrarHooksPadrao();
  CriarModelo(TZeltPosPrinterModelo::ppTexto);
  Registrar(FTagProcessor, kTagsFonte, false);
  Registrar(FTagProcessor, kTagsFonteAlinhamento, false);
  Registrar(FTagProcessor, kTagsLinha, false);
  Registrar(FTagProcessor, kTagsFuncao, false);
  Registrar(FTagProcessor, kBlocosAlinhamento, true);
  Registrar(FTagProcessor, kBlocosBarras, true);
  for (const auto& t : kTagsAvulsas) FTagProcessor.AddTags({t.nome}, {t.ajuda}, t.bloco);
  // The processor finds the tags and these callbacks give them their meaning. They reach
  // FPosPrinterClass at the time of the call, so a change of model takes effect without wiring
  // them again.
  FTagProcessor.OnTraduzirTag = [this](std::string_view tag, std::string& r) { DoTraduzirTag(tag, r); };
  FTagProcessor.OnTraduzirTagBloco = [this](std::string_view tag, std::string_view c, std::string& r) {
    DoTraduzirTagBloco(tag, c, r);
  };
  FTagProcessor.OnAdicionarBlocoResposta = [this](std::string_view c) { FPosPrinterClass->AdicionarBlocoResposta(c); };
}

// The notices run before the hook is released and before the members are destroyed, so a listener
// can still use the printer while it lets go of it.
TZeltPosPrinter::~TZeltPosPrinter() {
  // Taken out first: a notice may withdraw requests while the list is read.
  auto avisos = std::move(FAvisosDeRemocao);
  for (auto& a : avisos) a.second();
  LiberarHook();
}

// Drops the hook together with the four callbacks that lead to it, leaving the port as it was
// before EscolherHook filled it. Calling it with no hook in place is harmless, and EscolherHook
// does so.
void TZeltPosPrinter::LiberarHook() {
  FHook.reset();
  TZeltDeviceHook& porta = FDevice->HookPort();
  porta.HookAtivar = nullptr;
  porta.HookDesativar = nullptr;
  porta.HookEnviaString = nullptr;
  porta.HookLeString = nullptr;
}

// Settles which vendor library serves a DLL port. Ativar calls it before opening the device,
// because the device then works through the callbacks set here. For other kinds of port it clears
// what an earlier DLL port left behind.
void TZeltPosPrinter::EscolherHook() {
  if (!FDevice->IsDLLPort()) {
    LiberarHook();
    return;
  }
  const std::string porta = Maiusculas(FDevice->Porta());
  const auto doisPontos = porta.find(':');
  // The brand is what follows the first colon, in capitals because the whole port was converted: a
  // port ending in ":abc" gives "ABC". The registered brands are compared as they are, so they
  // must be in capitals to match. No colon, or nothing after it, leaves the brand empty.
  std::string marca = doisPontos == std::string::npos ? std::string() : Trim(porta.substr(doisPontos + 1));
  const auto& classes = HookClasses();
  // With no brand given, the first registered class that reports it can start is taken, so the
  // order of registration is the order of preference.
  if (marca.empty()) {
    const auto c = std::find_if(classes.begin(), classes.end(), [](const auto& k) { return k.CanInitilize(); });
    if (c == classes.end()) throw EPosPrinterException("Nenhuma biblioteca de modo USB encontrada");
    marca = c->Brand();
  }
  // A hook of the same brand is kept over a reactivation: Init does not run again and the model
  // chosen since then is not overwritten.
  if (FHook && FHook->Brand() == marca) return;
  LiberarHook();
  const auto c = std::find_if(classes.begin(), classes.end(), [&](const auto& k) { return k.Brand() == marca; });
  if (c == classes.end()) throw EPosPrinterException("Marca " + marca + ", não tem suporte em modo USB");
  FHook = c->Criar();
  // The library dictates the model, replacing the one configured. On the way from Ativar the
  // component is not yet active, so SetModelo does not deactivate anything here.
  SetModelo(static_cast<TZeltPosPrinterModelo>(FHook->PosPrinterModel()));
  try {
    FHook->Init();
  } catch (...) {
    // A hook whose library did not load is not kept: the next activation tries it afresh.
    LiberarHook();
    throw;
  }
  TZeltDeviceHook& p = FDevice->HookPort();
  // The callbacks look FHook up on each call instead of holding the pointer, so they do nothing
  // once the hook is gone.
  p.HookAtivar = [this](const std::string& aPort, const std::string&) {
    if (FHook) FHook->Open(aPort);
  };
  p.HookDesativar = [this](const std::string&) {
    if (FHook) FHook->Close();
  };
  p.HookEnviaString = [this](const std::string& cmd) {
    if (FHook) FHook->WriteData(cmd);
  };
  // Without a hook, retorno keeps the value the caller gave it.
  p.HookLeString = [this](int numBytes, int aTimeOut, std::string& retorno) {
    if (FHook) retorno = FHook->ReadData(numBytes, aTimeOut);
  };
}

// One notice per key: a second request with the same key replaces the first and moves to the end
// of the list, which is the order the destructor follows.
void TZeltPosPrinter::PedirAvisoDeRemocao(const void* chave, std::function<void()> aviso) {
  CancelarAvisoDeRemocao(chave);
  FAvisosDeRemocao.emplace_back(chave, std::move(aviso));
}

// Cancelling a key that has no notice does nothing, so PedirAvisoDeRemocao can call it without
// checking.
void TZeltPosPrinter::CancelarAvisoDeRemocao(const void* chave) {
  std::erase_if(FAvisosDeRemocao, [chave](const auto& a) { return a.first == chave; });
}

// Only the address is kept, so the clock must outlive the printer. The device gets the same one so
// that both work on one time.
void TZeltPosPrinter::SetRelogio(const TRelogio& relogio) {
  FRelogio = &relogio;
  FDevice->SetRelogio(relogio);
}

// Kept by address like the clock, and shared with the device, so a replacement covers the pauses
// made here and those of the device.
void TZeltPosPrinter::SetDormidor(TZeltDormidor& dormidor) {
  FDormidor = &dormidor;
  FDevice->SetDormidor(dormidor);
}

// Builds the command set for a model and makes it current. It does not touch FModelo or the active
// state, which are left to SetModelo. The new object is complete before the old one is released,
// so a constructor that throws leaves the previous model working.
void TZeltPosPrinter::CriarModelo(TZeltPosPrinterModelo m) {
  using M = TZeltPosPrinterModelo;
  std::unique_ptr<TZeltPosPrinterClass> novo;
  switch (m) {
    case M::ppEscPosEpson: novo = std::make_unique<TZeltEscPosEpson>(*this); break;
    case M::ppEscBematech: novo = std::make_unique<TZeltEscBematech>(*this); break;
    case M::ppEscDaruma: novo = std::make_unique<TZeltEscDaruma>(*this); break;
    case M::ppEscVox: novo = std::make_unique<TZeltEscElgin>(*this); break;
    case M::ppEscDiebold: novo = std::make_unique<TZeltEscDiebold>(*this); break;
    case M::ppEscEpsonP2: novo = std::make_unique<TZeltEscEpsonP2>(*this); break;
    case M::ppCustomPos: novo = std::make_unique<TZeltEscCustomPos>(*this); break;
    case M::ppEscPosStar: novo = std::make_unique<TZeltEscPosStar>(*this); break;
    case M::ppEscZJiang: novo = std::make_unique<TZeltEscZJiang>(*this); break;
    case M::ppEscGPrinter: novo = std::make_unique<TZeltEscGPrinter>(*this); break;
    case M::ppEscDatecs: novo = std::make_unique<TZeltEscDatecs>(*this); break;
    case M::ppEscSunmi: novo = std::make_unique<TZeltEscSunmi>(*this); break;
    default:
      // The text-only model, and any ordinal past the list (a protocol number from a USB id
      // table file): plain text, one column is one column whatever the font.
      novo = std::make_unique<TZeltPosPrinterClass>(*this);
      novo->RazaoColunaFonte.Condensada = 1.0;
      novo->RazaoColunaFonte.Expandida = 1.0;
      break;
  }
  // FPosPrinterProprio owns the built-in model, while FPosPrinterClass is the pointer the rest of
  // the code uses and may point at an external model instead. The assignment destroys the old
  // object, so the pointer must be renewed right after it, and references into the old Cmd become
  // invalid.
  FPosPrinterProprio = std::move(novo);
  FPosPrinterClass = FPosPrinterProprio.get();
}

// Setting the current model again is a no-op. A real change deactivates the printer and does not
// activate it again; Configurar runs for the new model at the next Ativar.
void TZeltPosPrinter::SetModelo(TZeltPosPrinterModelo valor) {
  if (valor == FModelo) return;
  if (FAtivo) Desativar();
  GravarLog("SetModelo(" + NomeModelo(valor) + ")");
  if (valor == TZeltPosPrinterModelo::ppExterno) {
    // FModelo is written last, so this exception leaves the previous model in use, although an
    // active printer has already been deactivated by then.
    if (FModeloExterno == nullptr) throw EPosPrinterException("Nenhum Modelo Externo atribuído");
    FPosPrinterProprio.reset();
    FPosPrinterClass = FModeloExterno;
  } else {
    CriarModelo(valor);
  }
  FModelo = valor;
}

// The external model is not owned, so the caller must keep it alive while it is in use. Null falls
// back to the text model whatever model was in use. A new object becomes current at once and is
// configured here, without the deactivation that SetModelo would do.
void TZeltPosPrinter::SetModeloExterno(TZeltPosPrinterClass* modelo) {
  if (modelo == FModeloExterno) return;
  GravarLog("SetModeloExterno()");
  FModeloExterno = modelo;
  if (modelo == nullptr) {
    SetModelo(TZeltPosPrinterModelo::ppTexto);
    return;
  }
  FPosPrinterProprio.reset();
  FPosPrinterClass = modelo;
  FModelo = TZeltPosPrinterModelo::ppExterno;
  FPosPrinterClass->Configurar();
}

// The handler sees the line first, without the time stamp, and can set tratado to keep it out of
// the file. It is called outside the try, so its exceptions reach the caller, unlike those of the
// file. Pass traduz for text holding raw printer bytes, so that control codes become readable.
void TZeltPosPrinter::GravarLog(std::string_view aString, bool traduz, bool adicionaTempo) {
  std::string linha = traduz ? TraduzirBytesLog(aString) : std::string(aString);
  bool tratado = false;
  if (OnGravarLog) OnGravarLog(linha, tratado);
  if (tratado || ArqLOG.empty()) return;
  try {
    // Opened in append mode and closed again for each entry, so what was logged is not held back
    // in an open stream.
    std::ofstream f(ArqLOG, std::ios::binary | std::ios::app);
    if (!f) return;
    if (adicionaTempo) f << "-- " << FRelogio->Agora().Format("dd/mm hh:nn:ss:zzz") << " - ";
    f << linha << "\r\n";
  } catch (...) {
    // A log that cannot be written never stops a receipt.
  }
}

// The order counts: the hook and the USB detection may still change the model, which has to happen
// before FAtivo is set, or SetModelo would deactivate what is being activated. Configurar comes
// after the device is open and for the final model.
void TZeltPosPrinter::Ativar() {
  if (FAtivo) return;
  const std::string traco(80, '-');
  std::string bloco = "\r\n" + traco + "\r\nATIVAR - " + FRelogio->Agora().Format("dd/mm/yy hh:nn:ss:zzz") +
                      "\r\n  - Modelo.: " + FPosPrinterClass->ModeloStr + "\r\n  - TimeOut: " +
                      std::to_string(FDevice->TimeOutMilissegundos()) + " milissegundos\r\n  - Porta..: " +
                      FDevice->Porta() + "\r\n  - Tipo...: " + NomeCurtoDeviceType(FDevice->DeviceType());
  if (FDevice->IsSerialPort()) bloco += "\r\n  - Params.: " + FDevice->ParamsString();
  GravarLog(bloco + "\r\n" + traco + "\r\n", false, false);

  EscolherHook();
  // Starts as a receipt printer, so a port where the detection leaves the value untouched is
  // accepted. Only a type with a higher ordinal than htPOSPrinter is refused.
  TZeltUSBHardwareType tipo = TZeltUSBHardwareType::htPOSPrinter;
  int protocolo = 0;
  FDevice->DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
  if (static_cast<int>(tipo) > static_cast<int>(TZeltUSBHardwareType::htPOSPrinter))
    throw EPosPrinterException("Porta: " + FDevice->Porta() + " não está conectada a uma Impressora");
  // A protocol above 0 names the model by its ordinal and overrides the configured one; 0 keeps
  // the configuration.
  if (protocolo > 0) SetModelo(static_cast<TZeltPosPrinterModelo>(protocolo));

  FDevice->Ativar();
  FAtivo = true;
  FPosPrinterClass->Configurar();
  FInicializada = false;
  // -2 means not asked yet. The Tem... methods read the printer on first use, and since another
  // printer may be behind the port after an activation, earlier answers are dropped.
  FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -2;
}

// Clearing FInicializada makes the first send after the next activation carry the initialization
// command again.
void TZeltPosPrinter::Desativar() {
  if (!FAtivo) return;
  const std::string traco(80, '-');
  GravarLog("\r\n" + traco + "\r\nDESATIVAR - " + FRelogio->Agora().Format("dd/mm/yy hh:nn:ss:zzz") + "\r\n" + traco +
                "\r\n",
            false, false);
  FDevice->Desativar();
  FAtivo = false;
  FInicializada = false;
  FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -2;
}

// The port has a state of its own, apart from FAtivo: with ControlePorta it is opened for each
// send or read and closed afterwards, while the component stays active.
void TZeltPosPrinter::AtivarPorta() {
  if (FDevice->Ativo()) return;
  GravarLog("Ativando a porta: " + FDevice->Porta());
  FDevice->Ativar();
}

void TZeltPosPrinter::DesativarPorta() {
  if (!FDevice->Ativo()) return;
  GravarLog("Desativando a porta: " + FDevice->Porta());
  FDevice->Desativar();
  // On a port that is not serial, closing counts as losing the printer's setup, so the next send
  // puts the initialization command in front again. On a serial port the flag survives.
  if (!FDevice->IsSerialPort()) FInicializada = false;
}

// Print jobs and commands pass through here on their way to the device; TxRx is the exception and
// talks to it directly. It opens the port, adds the initialization if it is still due, offers the
// data to the handler and closes the port again under ControlePorta, also after a failure. Empty
// data does not even open the port.
void TZeltPosPrinter::EnviarStringDevice(std::string dados) {
  if (dados.empty()) return;
  try {
    AtivarPorta();
    // Three cases. If the model has no initialization, or the data already contains it, as
    // Inicializar and "</zera>" do, nothing is added. If the data is exactly the reset command, it
    // goes out alone and the flag stays false, because a setup sent before a reset would be lost.
    // Otherwise the command is put in front.
    if (!FInicializada) {
      const std::string init = FPosPrinterClass->ComandoInicializa();
      if (init.empty() || dados.find(init) != std::string::npos) {
        FInicializada = true;
      } else if (dados != FPosPrinterClass->Cmd.Zera) {
        GravarLog("EnviarStringDevice - Inicializando: " + init, true);
        dados = init + dados;
        FInicializada = true;
      }
    }
    bool tratado = false;
    // A handler that sets tratado takes over the delivery: the data is logged but not written to
    // the device.
    if (OnEnviarStringDevice) OnEnviarStringDevice(dados, tratado);
    if (tratado) {
      GravarLog("OnEnviarStringDevice(" + dados + ")", true);
    } else {
      GravarLog("EnviarStringDevice(" + dados + ")", true);
      FDevice->EnviaString(dados);
    }
  } catch (...) {
    if (ControlePorta) DesativarPorta();
    throw;
  }
  if (ControlePorta) DesativarPorta();
}

// Joins the buffered lines with aString, then converts and sends the result as one text per copy.
// With ControlePorta an inactive printer is activated on demand; without it that is an error. With
// copias at 0 nothing is sent, yet the buffer has been emptied and the tags have been decoded.
void TZeltPosPrinter::Imprimir(std::string_view aString, bool pulaLinha, bool decodificarTags, bool codificarPagina,
                               int copias) {
  std::string texto;
  // Silences AoMudarBuffer while the buffer is read and cleared here; otherwise a change to the
  // buffer could start a second Imprimir inside this one.
  FImprimindoBuffer = true;
  try {
    if (!ControlePorta && !FAtivo) throw EPosPrinterException("Não está Ativo");
    if (!FAtivo) Ativar();
    // Optional check with a single attempt. The order of the tests decides the message when
    // several conditions hold: an open cover is reported before missing paper.
    if (VerificarImpressora) {
      const TZeltPosPrinterStatus st = LerStatusImpressora(1);
      using S = TZeltPosTipoStatus;
      if (st.Contem(S::stTampaAberta)) throw EPosPrinterException("Impressora com Tampa Aberta");
      if (st.Contem(S::stSemPapel)) throw EPosPrinterException("Impressora Sem Papel");
      if (st.Contem(S::stOffLine)) throw EPosPrinterException("Impressora Desligada");
      if (st.Contem(S::stErro)) throw EPosPrinterException("Impressora em Erro");
    }
  } catch (...) {
    // A job that cannot start loses its buffered lines, so they do not turn up at the head of the
    // next receipt.
    FBuffer.Clear();
    FImprimindoBuffer = false;
    throw;
  }
  // This reference points into the current model, so it must be taken after Ativar, which may
  // replace the model and destroy the old Cmd.
  const std::string& pulo = FPosPrinterClass->Cmd.PuloDeLinha;
  // The break goes between buffered lines and not after the last one, so aString continues that
  // line: "A" and "B" in the buffer plus "C" give "A", a break, "BC".
  for (int i = 0; i < FBuffer.Count(); ++i) {
    if (i > 0) texto += pulo;
    texto += FBuffer[i];
  }
  FBuffer.Clear();
  FImprimindoBuffer = false;
  texto += aString;
  GravarLog("Imprimir, Copias:" + std::to_string(copias) + ", DecodificarTags:" + (decodificarTags ? "SIM" : "NAO") +
            ", TraduzirTags:" + (TraduzirTags() ? "SIM" : "NAO"));
  GravarLog(texto, true);
  // Must come before the tags are decoded: afterwards the text holds printer commands, whose bytes
  // a code page conversion would corrupt.
  if (codificarPagina) texto = CodificarPaginaDeCodigo(texto);
  // Brings the different line ends to the model's own. The two-character form goes first: with
  // "\n" as the model's break, "a\r\nb" becomes "a\nb", while replacing "\r" first would leave two
  // breaks. Like the code page, this has to precede the decoding, since commands and image data
  // may contain bytes 10 and 13.
  if (pulo != "\r\n") texto = SubstituirTudo(texto, "\r\n", pulo);
  if (pulo != "\r") texto = SubstituirTudo(texto, "\r", pulo);
  if (pulo != "\n") texto = SubstituirTudo(texto, "\n", pulo);
  if (pulaLinha) texto += pulo;
  if (decodificarTags) texto = DecodificarTags(texto);
  for (int i = 0; i < copias; ++i) EnviarStringDevice(texto);
}

// Sends a ready command without code page or tag handling. Waiting lines are printed first, so
// that a cut or a drawer command does not overtake the text added before it. An empty command
// still flushes the buffer.
void TZeltPosPrinter::ImprimirCmd(std::string_view aString) {
  if (FBuffer.Count() > 0) Imprimir({}, false, true, true, 1);
  if (!aString.empty()) EnviarStringDevice(std::string(aString));
}

// Full reset followed by the setup. The reset goes out alone, since EnviarStringDevice does not
// prefix it, and Inicializar then sends the setup, which is recognized in the data and not added
// twice. The font state also drops font B, which Reset keeps.
void TZeltPosPrinter::Zerar() {
  GravarLog("Zerar");
  ImprimirCmd(FPosPrinterClass->Cmd.Zera);
  FInicializada = false;
  FFonteStatus = TZeltPosFonte{F::ftNormal};
  Inicializar();
}

// The flag is set even when the model has no initialization command, in which case nothing was
// sent.
void TZeltPosPrinter::Inicializar() {
  GravarLog("Inicializar");
  ImprimirCmd(FPosPrinterClass->ComandoInicializa());
  FInicializada = true;
}

// Sends the reset without the setup. The flag left false makes EnviarStringDevice add the setup to
// the next data, so it is postponed rather than skipped. Font B stays in the tracked state, as it
// does for the "</reset>" tag.
void TZeltPosPrinter::Reset() {
  GravarLog("Reset");
  ImprimirCmd(FPosPrinterClass->Cmd.Zera);
  FInicializada = false;
  const bool fonteB = FFonteStatus.Contem(F::ftFonteB);
  FFonteStatus = TZeltPosFonte{F::ftNormal};
  if (fonteB) FFonteStatus.Incluir(F::ftFonteB);
}

// Zero stands for the configured gap, LinhasEntreCupons, and not for no lines.
void TZeltPosPrinter::PularLinhas(int numLinhas) {
  GravarLog("PularLinhas(" + std::to_string(numLinhas) + ")");
  ImprimirCmd(FPosPrinterClass->ComandoPuloLinhas(numLinhas == 0 ? LinhasEntreCupons : numLinhas));
}

// An explicit call cuts whatever CortaPapel says, and adds no paper feed of its own; both belong
// to the cut tags in TraduzirTagInterna.
void TZeltPosPrinter::CortarPapel(bool parcial) {
  GravarLog(std::string("CortarPapel(") + (parcial ? "Parcial" : "Total") + ")");
  ImprimirCmd(parcial ? FPosPrinterClass->Cmd.CorteParcial : FPosPrinterClass->Cmd.CorteTotal);
  FDormidor->Dormir(500);
}

void TZeltPosPrinter::AbrirGaveta(int numGaveta) {
  GravarLog("AbrirGaveta");
  ImprimirCmd(FPosPrinterClass->ComandoGaveta(numGaveta));
  FDormidor->Dormir(500);
}

void TZeltPosPrinter::ImprimirTags() {
  GravarLog("ImprimirTags");
  std::vector<std::string> linhas;
  FTagProcessor.RetornarTags(linhas, true);
  // The list replaces what the buffer held, and goes out whole: a flush half-way (LinhasBuffer)
  // would print the rest of the list outside <ignorar_tags>, as commands.
  FBuffer.Clear();
  {
    // The initializer sets FImprimindoBuffer and binds Flag to it in one step. The destructor
    // clears it even if an Add throws, so the automatic flush is not left switched off.
    struct TSemEsvaziar {
      bool& Flag;
      ~TSemEsvaziar() { Flag = false; }
    } semEsvaziar{FImprimindoBuffer = true};
    // The list has to stand inside <ignorar_tags> for the tag names to come out as text. The cut
    // is added after the closing tag so that it still works as a command.
    FBuffer.Add("</zera><c><ignorar_tags>");
    for (const auto& l : linhas) FBuffer.Add(l);
    FBuffer.Add("</ignorar_tags>");
    FBuffer.Add("</corte_total>");
  }
  Imprimir({}, false, true, true, 1);
}

// Returns tags, not printer commands, and changes no setting itself. The values reach
// FConfigModoPagina when the text is decoded, so "</mp_configurar>", which builds the command from
// them, must come last.
std::string TZeltPosPrinter::ConfigurarRegiaoModoPagina(int aEsquerda, int aTopo, int aAltura, int aLargura,
                                                        TZeltPosDirecao aDirecao) const {
  std::string r;
  const auto par = [&r](std::string_view tag, int v) {
    // The closing tag is made by dropping the first character of the name: "<mp_topo>" with 30
    // gives "<mp_topo>30</mp_topo>".
    r += std::string(tag) + std::to_string(v) + "</" + std::string(tag.substr(1));
  };
  par("<mp_direcao>", static_cast<int>(aDirecao));
  par("<mp_esquerda>", aEsquerda);
  par("<mp_topo>", aTopo);
  par("<mp_altura>", aAltura);
  par("<mp_largura>", aLargura);
  par("<mp_espaco>", FEspacoEntreLinhas);
  return r + "</mp_configurar>";
}

// The model sees the text before the tags are replaced and the result afterwards, and can alter
// both. Decoding has side effects: it updates the font state and the stored settings, so it must
// not be run just to preview a text.
std::string TZeltPosPrinter::DecodificarTags(std::string_view aString) {
  std::string s(aString);
  FPosPrinterClass->AntesDecodificar(s);
  std::string r = FTagProcessor.DecodificarTagsFormatacao(s);
  FPosPrinterClass->DepoisDecodificar(r);
  return r;
}

// Flushes once the buffer exceeds LinhasBuffer: with a limit of 5, the sixth line sends out all
// six. Zero or less switches the automatic flush off.
void TZeltPosPrinter::AoMudarBuffer() {
  if (FImprimindoBuffer || LinhasBuffer <= 0 || FBuffer.Count() <= LinhasBuffer) return;
  GravarLog("Esvaziando Buffer: " + std::to_string(FBuffer.Count()) + " linhas");
  Imprimir({}, false, true, true, 1);
}

// Tags.

void TZeltPosPrinter::DoTraduzirTag(std::string_view aTag, std::string& r) {
  // The model gets the first say and the built-in meaning is the fallback. A tag the model does
  // not support yields nothing and leaves the font state alone.
  r.clear();
  if (FPosPrinterClass->TagNaoSuportada(aTag)) return;
  if (!FPosPrinterClass->TraduzirTag(aTag, r)) r = TraduzirTagInterna(aTag);
  // Runs whichever of the two translated the tag, so Colunas stays right for later tags. It comes
  // after the translation, so a tag is translated under the state left by the tags before it.
  AtualizarEstadoFonte(aTag);
  GravarLog("TraduzirTag(" + std::string(aTag) + ") -> " + r, true);
}

// The meaning shared by the models, assembled from the commands of the current one. A tag without
// a rule here gives an empty string and so disappears from the print.
std::string TZeltPosPrinter::TraduzirTagInterna(std::string_view tag) {
  TZeltPosPrinterClass& c = *FPosPrinterClass;
  const TZeltPosComandos& cmd = c.Cmd;
  struct TFonte {
    std::string_view liga, desliga;
    F tipo;
  };
  constexpr TFonte kFontes[] = {{"<e>", "</e>", F::ftExpandido},   {"<a>", "</a>", F::ftAlturaDupla},
                                {"<n>", "</n>", F::ftNegrito},     {"<s>", "</s>", F::ftSublinhado},
                                {"<c>", "</c>", F::ftCondensado},  {"<i>", "</i>", F::ftItalico},
                                {"<in>", "</in>", F::ftInvertido}};
  for (const auto& f : kFontes) {
    if (tag == f.liga) return c.ComandoFonte(f.tipo, true);
    if (tag == f.desliga) return c.ComandoFonte(f.tipo, false);
  }
  // The paper is fed by LinhasEntreCupons even when CortaPapel is off; only the cut itself is left
  // out.
  const auto corte = [&](const std::string& comando) {
    return c.ComandoPuloLinhas(LinhasEntreCupons) + (CortaPapel ? comando : std::string());
  };
  if (tag == "</fn>") return cmd.FonteNormal;
  if (tag == "</fa>") return c.ComandoFonte(F::ftFonteB, false);
  if (tag == "</fb>") return c.ComandoFonte(F::ftFonteB, true);
  if (tag == "</ae>") return cmd.AlinhadoEsquerda;
  if (tag == "</ce>") return cmd.AlinhadoCentro;
  if (tag == "</ad>") return cmd.AlinhadoDireita;
  // The width follows the fonts in force at this point of the text, so the same tag gives a longer
  // line after "<c>" where condensed type fits more columns.
  if (tag == "</linha_simples>") return Repetir('-', Colunas());
  if (tag == "</linha_dupla>") return Repetir('=', Colunas());
  if (tag == "</pular_linhas>") return c.ComandoPuloLinhas(LinhasEntreCupons);
  if (tag == "</logo>") return FConfigLogo.IgnorarLogo ? std::string() : c.ComandoLogo();
  if (tag == "</corte>") return corte(TipoCorte == TZeltPosTipoCorte::ctParcial ? cmd.CorteParcial : cmd.CorteTotal);
  if (tag == "</corte_parcial>") return corte(cmd.CorteParcial);
  if (tag == "</corte_total>") return corte(cmd.CorteTotal);
  if (tag == "</abre_gaveta>") return c.ComandoGaveta(1);
  if (tag == "</beep>") return cmd.Beep;
  // Contains the initialization command, which is why AtualizarEstadoFonte may mark the printer as
  // initialized for this tag but not for "</reset>".
  if (tag == "</zera>") return cmd.Zera + c.ComandoInicializa();
  if (tag == "</lf>") return c.ComandoPuloLinhas(1);
  if (tag == "</cr>") return "\r";
  if (tag == "</reset>") return cmd.Zera;
  if (tag == "<mp>") return cmd.LigaModoPagina;
  // The page is printed before page mode is left, so closing the block also prints what it holds.
  if (tag == "</mp>") return cmd.ImprimePagina + cmd.DesligaModoPagina;
  if (tag == "</mp_imprimir>") return cmd.ImprimePagina;
  if (tag == "</mp_configurar>") return c.ComandoConfiguraModoPagina();
  return {};
}

// Mirrors in memory what the tags do to the printer, since Colunas and LarguraModuloQRCode depend
// on it. The on/off pairs must agree with those in TraduzirTagInterna.
void TZeltPosPrinter::AtualizarEstadoFonte(std::string_view tag) {
  struct TEstado {
    std::string_view liga, desliga;
    F tipo;
  };
  constexpr TEstado kEstados[] = {{"<e>", "</e>", F::ftExpandido},  {"<a>", "</a>", F::ftAlturaDupla},
                                  {"<n>", "</n>", F::ftNegrito},    {"<s>", "</s>", F::ftSublinhado},
                                  {"<c>", "</c>", F::ftCondensado}, {"<i>", "</i>", F::ftItalico},
                                  {"<in>", "</in>", F::ftInvertido}, {"</fb>", "</fa>", F::ftFonteB}};
  for (const auto& e : kEstados) {
    if (tag == e.liga) FFonteStatus.Incluir(e.tipo);
    if (tag == e.desliga) FFonteStatus.Excluir(e.tipo);
  }
  // Returns to the normal style, with a choice about font B: "</fn>" drops it as well, while
  // "</zera>" and "</reset>" keep it.
  const auto limparEstilos = [this](bool manterFonteB) {
    const bool fonteB = manterFonteB && FFonteStatus.Contem(F::ftFonteB);
    FFonteStatus = TZeltPosFonte{F::ftNormal};
    if (fonteB) FFonteStatus.Incluir(F::ftFonteB);
  };
  if (tag == "</ae>") FAlinhamento = TZeltPosTipoAlinhamento::alEsquerda;
  else if (tag == "</ce>") FAlinhamento = TZeltPosTipoAlinhamento::alCentro;
  else if (tag == "</ad>") FAlinhamento = TZeltPosTipoAlinhamento::alDireita;
  else if (tag == "<mp>") FModoPagina = true;
  else if (tag == "</mp>") FModoPagina = false;
  else if (tag == "</fn>") limparEstilos(false);
  else if (tag == "</zera>") {
    // Decoding precedes the send, so EnviarStringDevice already finds the flag set for this same
    // text and adds no second initialization.
    FInicializada = true;
    limparEstilos(true);
  } else if (tag == "</reset>") {
    FInicializada = false;
    limparEstilos(true);
  }
}

// The result starts as the content itself, so a tag the model does not support, or one without a
// branch below, prints its text plainly. Configuration tags store their value and clear the
// result, leaving no trace on paper. What they store stays in force for later prints, until
// something changes it again.
void TZeltPosPrinter::DoTraduzirTagBloco(std::string_view aTag, std::string_view conteudo, std::string& r) {
  r = std::string(conteudo);
  if (FPosPrinterClass->TagNaoSuportada(aTag)) return;
  std::string traduzido;
  if (FPosPrinterClass->TraduzirTagBloco(aTag, conteudo, traduzido)) {
    r = traduzido;
  } else {
    TZeltPosPrinterClass& c = *FPosPrinterClass;
    const int colunas = Colunas();
    // Aligned text is cut to one line's width, not wrapped. The maximum with 0 keeps a negative
    // column count from turning into a huge length in the cast.
    const std::string_view cortado = conteudo.substr(0, static_cast<std::size_t>(std::max(colunas, 0)));
    const int n = static_cast<int>(cortado.size());
    // The padding is made of spaces: with 48 columns, "Total" in "<ad>" gets 43 spaces in front.
    if (aTag == "<ae>") r = std::string(cortado) + Repetir(' ', colunas - n);
    else if (aTag == "<ad>") r = Repetir(' ', colunas - n) + std::string(cortado);
    else if (aTag == "<ce>") {
      // An odd remainder goes to the right: with 10 columns and 3 characters, 3 spaces go before
      // and 4 after, so the line still fills the full width.
      const int esquerda = (colunas - n) / 2;
      r = Repetir(' ', esquerda) + std::string(cortado) + Repetir(' ', colunas - n - esquerda);
    } else if (aTag == "<qrcode>") r = c.ComandoQrCode(conteudo);
    else if (aTag == "<abre_gaveta>") r = c.ComandoGaveta(InteiroDef(conteudo, 1));
    else if (aTag == "<barra_mostrar>") FConfigBarras.MostrarCodigo = BoolDef(conteudo, FConfigBarras.MostrarCodigo), r.clear();
    else if (aTag == "<barra_largura>") FConfigBarras.LarguraLinha = InteiroDef(conteudo, FConfigBarras.LarguraLinha), r.clear();
    else if (aTag == "<barra_altura>") FConfigBarras.Altura = InteiroDef(conteudo, FConfigBarras.Altura), r.clear();
    else if (aTag == "<qrcode_tipo>") FConfigQRCode.SetTipo(InteiroDef(conteudo, FConfigQRCode.Tipo())), r.clear();
    else if (aTag == "<qrcode_largura>") {
      // Text that is no number keeps the width as it was, automatic included (clamping the
      // automatic 0 would turn it into a chosen 1).
      if (int largura = 0; LerInteiro(Trim(conteudo), largura)) FConfigQRCode.SetLarguraModulo(largura);
      // Cleared whether or not the number was accepted, so a wrong width is not printed as text.
      r.clear();
    }
    else if (aTag == "<qrcode_error>") FConfigQRCode.SetErrorLevel(InteiroDef(conteudo, FConfigQRCode.ErrorLevel())), r.clear();
    else if (aTag == "<bmp>") r = ComandoImagemDoBloco(conteudo);
    else if (aTag == "<mp_direcao>")
      FConfigModoPagina.Direcao = static_cast<TZeltPosDirecao>(std::clamp(InteiroDef(conteudo, 0), 0, 3)), r.clear();
    else if (aTag == "<mp_esquerda>") FConfigModoPagina.Esquerda = InteiroDef(conteudo, FConfigModoPagina.Esquerda), r.clear();
    else if (aTag == "<mp_topo>") FConfigModoPagina.Topo = InteiroDef(conteudo, FConfigModoPagina.Topo), r.clear();
    else if (aTag == "<mp_largura>") FConfigModoPagina.Largura = InteiroDef(conteudo, FConfigModoPagina.Largura), r.clear();
    else if (aTag == "<mp_altura>") FConfigModoPagina.Altura = InteiroDef(conteudo, FConfigModoPagina.Altura), r.clear();
    else if (aTag == "<mp_espaco>")
      FConfigModoPagina.EspacoEntreLinhas = static_cast<std::uint8_t>(InteiroDef(conteudo, FConfigModoPagina.EspacoEntreLinhas)), r.clear();
    else if (aTag == "<mp_pos>") r = ComandoPosicaoDoBloco(conteudo);
    else if (aTag == "<logo_imprimir>") FConfigLogo.IgnorarLogo = !BoolDef(conteudo, !FConfigLogo.IgnorarLogo), r.clear();
    else if (aTag == "<logo_kc1>") FConfigLogo.KeyCode1 = static_cast<std::uint8_t>(InteiroDef(conteudo, FConfigLogo.KeyCode1)), r.clear();
    else if (aTag == "<logo_kc2>") FConfigLogo.KeyCode2 = static_cast<std::uint8_t>(InteiroDef(conteudo, FConfigLogo.KeyCode2)), r.clear();
    else if (aTag == "<logo_fatorx>") FConfigLogo.FatorX = static_cast<std::uint8_t>(InteiroDef(conteudo, FConfigLogo.FatorX)), r.clear();
    else if (aTag == "<logo_fatory>") FConfigLogo.FatorY = static_cast<std::uint8_t>(InteiroDef(conteudo, FConfigLogo.FatorY)), r.clear();
    else {
      // Last resort for names not handled above. The content is adjusted to the type before the
      // model builds the command, and a name outside the table leaves the result as the content.
      for (const auto& b : kBlocosBarras)
        if (aTag == b.nome) r = c.ComandoCodBarras(aTag, AjustarCodBarras(conteudo, aTag));
    }
  }
  GravarLog("TraduzirTagBloco(" + std::string(aTag) + ", " + std::string(conteudo) + ") -> " + r, true);
}

// Recognizes three kinds of content in a fixed order: art made of 0 and 1, Base64, then a file
// path. Art must be tested first, because a run of zeros and ones whose length is a multiple of 4
// would pass as Base64 too. Blank content gives no command.
std::string TZeltPosPrinter::ComandoImagemDoBloco(std::string_view conteudo) {
  const std::string c = Trim(conteudo);
  if (c.empty()) return {};
  // Only the first ten characters decide, or fewer if the text is shorter.
  const std::string_view inicio = std::string_view(c).substr(0, 10);
  if (inicio.find_first_not_of("01") == std::string_view::npos) {
    std::vector<std::string> linhas;
    // Carriage returns, surrounding blanks and empty rows are removed, so art that was indented or
    // saved with "\r\n" gives the same image.
    for (std::string l : Dividir(SubstituirTudo(c, "\r", ""), '\n')) {
      l = Trim(l);
      if (!l.empty()) linhas.push_back(l);
    }
    int w = 0, h = 0;
    std::string raster;
    AscIIToRasterStr(linhas, w, h, raster);
    if (!raster.empty() && w > 0 && h > 0) return FPosPrinterClass->ComandoImprimirImagemRasterStr(raster, w, h);
    return {};
  }
  if (EhBase64(c)) return FPosPrinterClass->ComandoImprimirImagemStream(DecodificarBase64(c));
  return FPosPrinterClass->ComandoImprimirImagemArquivo(c);
}

// "30,200" gives X = 30 and Y = 200. With no comma, substr takes the whole text as X and Y is 0; a
// part that is not a number counts as 0.
std::string TZeltPosPrinter::ComandoPosicaoDoBloco(std::string_view conteudo) {
  const auto p = conteudo.find(',');
  TZeltPonto ponto;
  ponto.X = InteiroDef(conteudo.substr(0, p), 0);
  ponto.Y = p == std::string_view::npos ? 0 : InteiroDef(conteudo.substr(p + 1), 0);
  return FPosPrinterClass->ComandoPosicionaModoPagina(ponto);
}

// Images and logos.

void TZeltPosPrinter::ImprimirImagemStream(std::string_view bmp) {
  GravarLog("ImprimirImagemStream( " + std::to_string(bmp.size()) + " bytes )");
  ImprimirCmd(FPosPrinterClass->ComandoImprimirImagemStream(bmp));
}

// A file passes if its first bytes look like a BMP or, failing that, if it can be read as another
// image. The error_code form keeps an invalid path from throwing, so it simply yields false.
bool TZeltPosPrinter::ValidaLogoBmp(std::string_view aPathLogo) const {
  const std::string p = Trim(aPathLogo);
  std::error_code ec;
  if (p.empty() || !std::filesystem::is_regular_file(p, ec)) return false;
  std::ifstream f(p, std::ios::binary);
  char cabeca[30] = {};
  f.read(cabeca, sizeof cabeca);
  // A file shorter than the 30 bytes asked for is judged on the bytes really read, which gcount
  // gives.
  if (IsBMP(std::string_view(cabeca, static_cast<std::size_t>(f.gcount())), false)) return true;
  return ArquivoDeImagemLegivel(p);
}

// An unusable file is noted in the log and skipped without an exception, so the caller gets no
// sign that nothing was printed.
void TZeltPosPrinter::ImprimirImagemArquivo(std::string_view arquivo) {
  if (!ValidaLogoBmp(arquivo)) {
    GravarLog("ImprimirImagemArquivo( " + std::string(arquivo) + " ) é inválido");
    return;
  }
  GravarLog("ImprimirImagemArquivo( " + std::string(arquivo) + " )");
  ImprimirCmd(FPosPrinterClass->ComandoImprimirImagemArquivo(arquivo));
}

void TZeltPosPrinter::ImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) {
  GravarLog("ImprimirImagemRasterStr( " + std::to_string(rasterStr.size()) + " bytes, " + std::to_string(aWidth) + ", " +
            std::to_string(aHeight) + " )");
  ImprimirCmd(FPosPrinterClass->ComandoImprimirImagemRasterStr(rasterStr, aWidth, aHeight));
}

// A negative code means keep the current one. The others replace it in FConfigLogo and stay there
// after the call.
void TZeltPosPrinter::AjustarKeyCodes(int aKC1, int aKC2) {
  if (aKC1 >= 0) FConfigLogo.KeyCode1 = static_cast<std::uint8_t>(aKC1);
  if (aKC2 >= 0) FConfigLogo.KeyCode2 = static_cast<std::uint8_t>(aKC2);
}

// The key codes and factors given remain in the configuration, so a later "</logo>" uses them too.
// IgnorarLogo is not consulted here; it silences the tag only.
void TZeltPosPrinter::ImprimirLogo(int aKC1, int aKC2, int aFatorX, int aFatorY) {
  GravarLog("ImprimirLogo( " + std::to_string(aKC1) + ", " + std::to_string(aKC2) + ", " + std::to_string(aFatorX) +
            ", " + std::to_string(aFatorY) + " )");
  AjustarKeyCodes(aKC1, aKC2);
  if (aFatorX >= 0) FConfigLogo.FatorX = static_cast<std::uint8_t>(aFatorX);
  if (aFatorY >= 0) FConfigLogo.FatorY = static_cast<std::uint8_t>(aFatorY);
  ImprimirCmd(FPosPrinterClass->ComandoLogo());
}

void TZeltPosPrinter::GravarLogoStream(std::string_view bmp, int aKC1, int aKC2) {
  GravarLog("GravarLogoStream( " + std::to_string(bmp.size()) + " bytes, " + std::to_string(aKC1) + ", " +
            std::to_string(aKC2) + " )");
  // The codes must be stored before the command is built, since the builder receives just the
  // image and no codes as arguments.
  AjustarKeyCodes(aKC1, aKC2);
  ImprimirCmd(FPosPrinterClass->ComandoGravarLogoStream(bmp));
}

void TZeltPosPrinter::GravarLogoArquivo(std::string_view arquivo, int aKC1, int aKC2) {
  GravarLog("GravarLogoArquivo( " + std::string(arquivo) + ", " + std::to_string(aKC1) + ", " + std::to_string(aKC2) +
            " )");
  AjustarKeyCodes(aKC1, aKC2);
  ImprimirCmd(FPosPrinterClass->ComandoGravarLogoArquivo(arquivo));
}

void TZeltPosPrinter::ApagarLogo(int aKC1, int aKC2) {
  GravarLog("ApagarLogo( " + std::to_string(aKC1) + ", " + std::to_string(aKC2) + " )");
  // The deletion command takes no arguments, so the logo to erase must be selected in the
  // configuration first.
  AjustarKeyCodes(aKC1, aKC2);
  ImprimirCmd(FPosPrinterClass->ComandoApagarLogo());
}

// Reading.

bool TZeltPosPrinter::PodeLerDaPorta() const {
  // Files, parallel ports and raw spooler printers are treated as one-way. Other port types count
  // as readable.
  const TZeltDeviceType t = FDevice->DeviceType();
  return t != TZeltDeviceType::dtFile && t != TZeltDeviceType::dtParallel && t != TZeltDeviceType::dtRawPrinter;
}

// Sends a command and waits for the answer, bypassing EnviarStringDevice, so neither the
// initialization nor the send handler gets into the exchange. It does not open the port;
// LerStatusImpressora and LerInfoImpressora do that before they call the model. With
// waitForTerminator, bytesToRead is not a count but the code of the byte that ends the answer.
std::string TZeltPosPrinter::TxRx(std::string_view aCmd, std::uint8_t bytesToRead, int aTimeOut, bool waitForTerminator) {
  // Discards what an earlier exchange left behind, so that it is not taken for the answer to this
  // command.
  FDevice->Limpar();
  GravarLog("TX -> " + std::string(aCmd), true);
  int t = aTimeOut > 0 ? aTimeOut : FDevice->TimeOutMilissegundos();
  // A network port gets at least 1500 ms, but only when the caller gave no time of its own: a
  // device setting of 300 becomes 1500, while an explicit 300 stays 300.
  if (aTimeOut <= 0 && FDevice->IsTCPPort()) t = std::max(t, 1500);
  const int timeOutAntes = FDevice->TimeOutMilissegundos();
  const int intervaloAntes = FDevice->SendBytesInterval();
  std::string r;
  try {
    FDevice->SetTimeOutMilissegundos(t);
    if (!aCmd.empty()) {
      FDevice->SetSendBytesInterval(0);
      FDevice->EnviaString(aCmd);
      FDormidor->Dormir(10);
    }
    r = waitForTerminator ? FDevice->LeString(t, 0, std::string(1, static_cast<char>(bytesToRead)))
                          : FDevice->LeString(t, bytesToRead, {});
  } catch (...) {
    // The device's settings are put back on both paths, so one failed read does not change the
    // timing of the prints that follow.
    FDevice->SetTimeOutMilissegundos(timeOutAntes);
    FDevice->SetSendBytesInterval(intervaloAntes);
    throw;
  }
  FDevice->SetTimeOutMilissegundos(timeOutAntes);
  FDevice->SetSendBytesInterval(intervaloAntes);
  GravarLog("RX <- " + r, true);
  return r;
}

// A port that cannot be read reports stApenasEscrita without being opened. Otherwise the printer
// is activated if needed and returned to its former state afterwards, also on failure. At least
// one attempt is made even for zero or a negative count.
TZeltPosPrinterStatus TZeltPosPrinter::LerStatusImpressora(int tentativas) {
  const int n = std::max(tentativas, 1);
  GravarLog("LerStatusImpressora( " + std::to_string(n) + " )");
  TZeltPosPrinterStatus st;
  if (!PodeLerDaPorta()) {
    st.Incluir(TZeltPosTipoStatus::stApenasEscrita);
  } else {
    const bool estavaAtivo = FAtivo;
    try {
      Ativar();
      AtivarPorta();
      // Only stErroLeitura calls for another attempt; an answer such as missing paper is final.
      // The status is emptied before each try so that flags from a failed one do not remain.
      for (int i = 0; i < n; ++i) {
        st = {};
        FPosPrinterClass->LerStatus(st);
        if (!st.Contem(TZeltPosTipoStatus::stErroLeitura)) break;
      }
      // For drawers whose sensor works the other way round. It stands after the loop so that the
      // flag is flipped once, however many attempts were made.
      if (FConfigGaveta.SinalInvertido) {
        if (st.Contem(TZeltPosTipoStatus::stGavetaAberta)) st.Excluir(TZeltPosTipoStatus::stGavetaAberta);
        else st.Incluir(TZeltPosTipoStatus::stGavetaAberta);
      }
    } catch (...) {
      if (!estavaAtivo) Desativar();
      if (ControlePorta) DesativarPorta();
      throw;
    }
    if (!estavaAtivo) Desativar();
    if (ControlePorta) DesativarPorta();
  }
  if (!st.Vazio()) {
    std::string linha = "   ";
    for (int i = 0; i <= static_cast<int>(TZeltPosTipoStatus::stBOF); ++i)
      if (st.Contem(static_cast<TZeltPosTipoStatus>(i))) linha += NomeTipoStatus(static_cast<TZeltPosTipoStatus>(i)) + ", ";
    GravarLog(linha);
  }
  return st;
}

// For operations that have no result without an answer. LerStatusImpressora reports a write-only
// port as a status instead of throwing.
void TZeltPosPrinter::VerificarLeituraPorta() {
  if (!PodeLerDaPorta())
    throw EPosPrinterException("Leitura de Informações não disponível na porta: " + NomeDeviceType(FDevice->DeviceType()));
}

// Returns the model's text, which LerCapacidades reads as "Name=Value" lines. If the printer was
// inactive it is deactivated again at the end, which also resets the four cached capabilities.
std::string TZeltPosPrinter::LerInfoImpressora() {
  GravarLog("LerInfoImpressora");
  const bool estavaAtivo = FAtivo;
  VerificarLeituraPorta();
  std::string r;
  try {
    Ativar();
    AtivarPorta();
    r = FPosPrinterClass->LerInfo();
    GravarLog("   " + r, true);
  } catch (...) {
    if (!estavaAtivo) Desativar();
    if (ControlePorta) DesativarPorta();
    throw;
  }
  if (!estavaAtivo) Desativar();
  if (ControlePorta) DesativarPorta();
  return r;
}

void TZeltPosPrinter::LerCapacidades() {
  if (!PodeLerDaPorta()) {
    // -1 records that the port cannot answer, which differs from -2 (not asked), so the question
    // is not repeated until the next activation or deactivation.
    FTemGuilhotina = FTemCheque = FTemAutenticacao = FTemMICR = -1;
    return;
  }
  const std::string info = LerInfoImpressora();
  // Looks for a line such as "Guilhotina=1" and returns 1. The key must equal everything before
  // the '=' exactly, blanks included; a missing key or an unreadable value counts as 0.
  const auto valor = [&info](std::string_view chave) {
    for (const std::string& l : Dividir(SubstituirTudo(info, "\r", ""), '\n')) {
      const auto igual = l.find('=');
      if (igual != std::string::npos && std::string_view(l).substr(0, igual) == chave)
        return InteiroDef(std::string_view(l).substr(igual + 1), 0);
    }
    return 0;
  };
  // Read all four at once, then keep them (LerInfoImpressora may deactivate, which resets).
  const int g = valor("Guilhotina"), c = valor("Cheque"), a = valor("Autenticacao"), m = valor(" MICR");
  FTemGuilhotina = g;
  FTemCheque = c;
  FTemAutenticacao = a;
  FTemMICR = m;
}

// The first call fetches all four capabilities at once and the other three getters then use the
// cache. Callers see -1 when the port cannot be read, and otherwise the number the printer
// reported, 0 if it reported none.
int TZeltPosPrinter::TemGuilhotina() {
  if (FTemGuilhotina < -1) LerCapacidades();
  return FTemGuilhotina;
}
int TZeltPosPrinter::TemCheque() {
  if (FTemCheque < -1) LerCapacidades();
  return FTemCheque;
}
int TZeltPosPrinter::TemAutenticacao() {
  if (FTemAutenticacao < -1) LerCapacidades();
  return FTemAutenticacao;
}
int TZeltPosPrinter::TemMICR() {
  if (FTemMICR < -1) LerCapacidades();
  return FTemMICR;
}

// Layout.

int TZeltPosPrinter::ColunasFonteCondensada() const {
  // The ratio is the width of a condensed character relative to a normal one, and a partial column
  // is dropped: 48 normal columns at a ratio of 0.7 give 68, from 68.57.
  return static_cast<int>(std::trunc(FColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte.Condensada));
}
int TZeltPosPrinter::ColunasFonteExpandida() const {
  return static_cast<int>(std::trunc(FColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte.Expandida));
}
// Condensed is tested first and wins if both styles are on. Other styles, font B among them, do
// not change the count.
int TZeltPosPrinter::Colunas() const {
  if (FFonteStatus.Contem(F::ftCondensado)) return ColunasFonteCondensada();
  if (FFonteStatus.Contem(F::ftExpandido)) return ColunasFonteExpandida();
  return FColunasFonteNormal;
}

// A spacing of 0 counts as 60 dots, and 2 dots are added per line: three lines take 186 dots by
// default and 96 with a spacing of 30.
int TZeltPosPrinter::CalcularAlturaTexto(int aLinhas) const {
  return aLinhas * ((FEspacoEntreLinhas == 0 ? 60 : FEspacoEntreLinhas) + 2);
}

int TZeltPosPrinter::CalcularAlturaQRCodeAlfaNumM(std::string_view qrCodeData) const {
  // Each row pairs a length limit, itself excluded, with the modules per side of the symbol, which
  // grow by 4 from one size to the next. 19 characters give (21 + 10) * 8 = 248 dots; 20 already
  // fall in the next row and give 280. From 600 characters on, the method throws.
  constexpr int kLimites[][2] = {{20, 21},  {38, 25},  {61, 29},  {90, 33},  {122, 37},
                                 {154, 41}, {178, 45}, {221, 49}, {262, 53}, {311, 57},
                                 {366, 61}, {419, 65}, {483, 69}, {528, 73}, {600, 77}};
  const auto n = static_cast<int>(qrCodeData.size());
  for (const auto& l : kLimites)
    if (n < l[0]) return (l[1] + 10) * 8;
  throw EPosPrinterException("QRCode muito grande");
}

int TZeltPosPrinter::LarguraModuloQRCode(std::string_view qrCodeData) const {
  // A width chosen in the configuration is used as it is, without checking that the symbol fits.
  // The calculation below serves the automatic setting.
  if (!FConfigQRCode.LarguraModuloAutomatica()) return FConfigQRCode.LarguraModulo();
  int largura = LarguraImpressaoPontos();
  // The region's width is taken as dots, as CalcularAlturaQRCodeAlfaNumM's height is.
  if (FModoPagina && FConfigModoPagina.Largura > 0) largura = std::min(largura, FConfigModoPagina.Largura);
  // The zelt:: prefix is needed: the member function has the same name and would hide the free
  // one.
  return zelt::LarguraModuloQRCode(FPontosPorMm, VersoesQRCode(qrCodeData, FConfigQRCode.ErrorLevel()), largura);
}

// The default spacing (0) counts as 60 dots here as in CalcularAlturaTexto, so the two
// agree; halves round to even.
int TZeltPosPrinter::CalcularLinhasAltura(int aAltura) const {
  // Inverse of CalcularAlturaTexto: with the default spacing, 186 dots give 3 lines. On a half, 93
  // / 62 = 1.5 gives 2 and 155 / 62 = 2.5 also gives 2.
  const int espaco = (FEspacoEntreLinhas == 0 ? 60 : FEspacoEntreLinhas) + 2;
  return static_cast<int>(std::nearbyint(static_cast<double>(aAltura) / espaco));
}

// Cheques.

namespace {

// In calendar order, so month m is found at m - 1.
constexpr const char* kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                  "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

}  // namespace

// Overwrites the shared page mode settings with the cheque's region, and they stay that way
// afterwards. A later "</mp_configurar>" would use them unless the text sets its own values first.
std::string TZeltPosPrinter::ComandoModoPaginaCheque() {
  FConfigModoPagina.EspacoEntreLinhas = 0;
  FConfigModoPagina.Direcao = TZeltPosDirecao::dirBaixoParaTopo;
  FConfigModoPagina.Esquerda = 0;
  FConfigModoPagina.Topo = 0;
  FConfigModoPagina.Largura = 540;
  FConfigModoPagina.Altura = 858;
  return FPosPrinterClass->Cmd.LigaModoPagina + FPosPrinterClass->ComandoConfiguraModoPagina();
}

std::string TZeltPosPrinter::ComandoTextoCheque(std::string_view texto, TZeltPonto ponto, TZeltPonto dimensao) {
  // Millimetres from the cheque's far edge, in dots of the page (5.65 across, 6.2 down).
  TZeltPonto p;
  // The distance is at least 1 mm, so a position on or beyond the edge still lands on the page. On
  // a cheque 175 wide, X = 20 leaves 155 mm, and 155 * 5.65 = 875.75 is cut to 875 dots.
  p.X = static_cast<int>(std::trunc(std::max(dimensao.X - ponto.X, 1) * 5.65));
  p.Y = static_cast<int>(std::trunc(std::max(dimensao.Y - ponto.Y, 1) * 6.2));
  // The text is converted and decoded in the same order as in Imprimir, so tags work inside a
  // cheque field too.
  return FPosPrinterClass->ComandoPosicionaModoPagina(p) + DecodificarTags(CodificarPaginaDeCodigo(texto)) +
         FPosPrinterClass->Cmd.PuloDeLinha;
}

bool TZeltPosPrinter::AguardarCheque(TZeltPosOperacaoCheque operacao) {
  using S = TZeltPosTipoStatus;
  // False means the cheque is not in place, whether because the printer cannot tell or because the
  // wait was cancelled. Callers that print stop on either.
  if (!PodeLerDaPorta() || TemCheque() != 1) return false;
  TZeltPosPrinterStatus st;
  FPosPrinterClass->LerStatus(st);
  // The printer must already be waiting for a cheque, so the command that loads or reads one has
  // to be sent before this method is called.
  if (!st.Contem(S::stAguardandoSlip)) return false;
  FCancelarEsperaCheque = false;
  // The handler receives the cancel flag by reference and can end the wait from within the notice.
  const auto avisar = [&](TZeltPosOperacaoCheque op) {
    if (OnAguardarCheque) OnAguardarCheque(st, op, FCancelarEsperaCheque);
  };
  // Ends when the sensor reports stTOF or when someone cancels; there is no time limit here.
  // Between two readings there are ten pauses of 50 ms, each with its own notice, so a cancel is
  // noticed within one pause instead of after the full half second.
  while (!FCancelarEsperaCheque && !st.Contem(S::stTOF)) {
    avisar(operacao);
    for (int i = 0; i < 10 && !FCancelarEsperaCheque; ++i) {
      avisar(TZeltPosOperacaoCheque::agcSleep);
      FDormidor->Dormir(50);
    }
    if (FCancelarEsperaCheque) break;
    st = {};
    FPosPrinterClass->LerStatus(st);
  }
  const bool concluido = !FCancelarEsperaCheque;
  if (concluido) {
    avisar(TZeltPosOperacaoCheque::agcConcluido);
  } else {
    avisar(TZeltPosOperacaoCheque::agcCancelado);
    // EjetarCheque sets the cancel flag again, so the flag is cleared after this call, and the
    // outcome was saved in concluido beforehand.
    EjetarCheque();
  }
  FCancelarEsperaCheque = false;
  return concluido;
}

void TZeltPosPrinter::ImprimirCheque(int codBanco, double aValor, TDateTime aDataEmissao, std::string_view aFavorecido,
                                     std::string_view aCidade, std::string_view aComplemento, bool lerCMC7,
                                     int segundosEspera) {
  GravarLog("ImprimirCheque( " + std::to_string(codBanco) + ", " + FormatarComMascara(aValor, "0.00") + ", " +
            aDataEmissao.Format("dd/mm/yyyy") + ", " + std::string(aFavorecido) + ", " + std::string(aCidade) + ", " +
            std::string(aComplemento) + ", " + (lerCMC7 ? "LerCMC7" : "NaoLerCMC7") + ", " +
            std::to_string(segundosEspera) + " )");
  // Only a printer that answered 0 is refused. On a port that cannot be read the value is -1 and
  // the print goes ahead unchecked.
  if (TemCheque() == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  const bool lendo = lerCMC7 && PodeLerDaPorta() && TemMICR() == 1;
  // Buffered receipt lines are discarded, because ImprimirCmd would otherwise print them first.
  FBuffer.Clear();
  ImprimirCmd(FPosPrinterClass->ComandoCarregaCheque(lendo, segundosEspera));
  if (lendo) {
    // If no cheque is detected, or the wait is cancelled, the method returns without printing and
    // without an exception.
    if (!AguardarCheque(TZeltPosOperacaoCheque::agcImpressao)) return;
    try {
      TZeltCMC7 cmc7;
      cmc7.Decodificar(FPosPrinterClass->LeituraCheque());
      // The bank read from the cheque itself beats the one passed in, since it decides the
      // positions of the fields.
      if (cmc7.Banco != codBanco) {
        codBanco = cmc7.Banco;
        GravarLog("   Usando CodBanco " + std::to_string(codBanco) + ", lido do CMC7");
      }
    } catch (const std::exception&) {
      // A line that cannot be read leaves the bank as given.
    }
  }
  // The search may return another bank's layout as a substitute, which is logged below; null means
  // there is no layout to print with.
  const TZeltPosCheque* banco = FCheques.FindPosCheque(codBanco, true);
  if (banco == nullptr) throw EPosPrinterException("Erro ao ler coordenadas do Banco: " + std::to_string(codBanco));
  if (banco->CodBanco != codBanco)
    GravarLog("   Banco " + std::to_string(codBanco) + " nao encontrado, usando Banco: " + std::to_string(banco->CodBanco));
  // A bank's own cheque size, where its section gives one, measures its positions.
  const TZeltPonto dimensao = banco->TemDimensao ? banco->Dimensao : FCheques.Dimensao();
  int ano = 0, mes = 1, dia = 0;
  aDataEmissao.DecodeDate(ano, mes, dia);
  std::string cmd = ComandoModoPaginaCheque();
  // Each text travels with its position for the bank. Both amounts are enclosed in '#', so that
  // nothing can be written in before or after them.
  const std::pair<std::string, TZeltPonto> campos[] = {
      {"#" + FormatarComMascara(aValor, ",0.00") + "#", banco->Valor},
      {"#" + ValorPorExtenso(aValor) + "#", banco->Extenso},
      {std::string(aFavorecido), banco->Favorecido},
      {std::string(aCidade), banco->Cidade},
      {CompletarEsquerda(std::to_string(dia), 2), banco->Dia},
      {kMeses[std::clamp(mes, 1, 12) - 1], banco->Mes},
      {CompletarEsquerda(std::to_string(ano), 4), banco->Ano},
      {std::string(aComplemento), banco->Complemento},
  };
  for (const auto& [texto, ponto] : campos) cmd += ComandoTextoCheque(texto, ponto, dimensao);
  const TZeltPosComandos& c = FPosPrinterClass->Cmd;
  // The fields only fill the page in memory; ImprimePagina puts them on paper together. Page mode
  // is then left before the page feed.
  ImprimirCmd(cmd + c.ImprimePagina + c.DesligaModoPagina + c.PuloDePagina);
}

// Places one free text on the cheque, with x and y in the same millimetre measure as the bank
// layouts. Waiting for the cheque is the caller's choice and is skipped on a port that cannot be
// read. As in ImprimirCheque, buffered lines are discarded and a failed wait returns without
// printing.
void TZeltPosPrinter::ImprimirTextoCheque(int x, int y, std::string_view aString, bool aguardaCheque,
                                          int segundosEspera) {
  GravarLog("ImprimirTextoCheque( " + std::to_string(x) + ", " + std::to_string(y) + ", " + std::string(aString) +
            " )");
  if (TemCheque() == 0) throw EPosPrinterException("Sem Impressora de Cheques");
  const bool esperar = aguardaCheque && PodeLerDaPorta();
  FBuffer.Clear();
  ImprimirCmd(FPosPrinterClass->ComandoCarregaCheque(false, segundosEspera));
  if (esperar && !AguardarCheque(TZeltPosOperacaoCheque::agcImpressao)) return;
  // The general cheque size is read directly below, without a bank search before it, so the table
  // has to be loaded here.
  if (!FCheques.Loaded()) FCheques.Load();
  const TZeltPosComandos& c = FPosPrinterClass->Cmd;
  ImprimirCmd(ComandoModoPaginaCheque() + ComandoTextoCheque(aString, {x, y}, FCheques.Dimensao()) + c.ImprimePagina +
              c.DesligaModoPagina + c.PuloDePagina);
}

void TZeltPosPrinter::EjetarCheque() {
  GravarLog("EjetarCheque");
  ImprimirCmd(FPosPrinterClass->ComandoEjetarCheque());
  // Stops an AguardarCheque in progress when this is called from its handler; that method clears
  // the flag when it ends.
  FCancelarEsperaCheque = true;
}

// Only starts the reader and, if asked, waits for the cheque. The result of the wait is not
// returned, and the line itself is fetched afterwards with LeituraCheque.
void TZeltPosPrinter::LerCMC7(bool aguardaCheque, int segundosEspera) {
  GravarLog("LerCMC7");
  VerificarLeituraPorta();
  if (TemMICR() == 0) throw EPosPrinterException("Sem leitor MICR");
  // The reader is started without a wait of its own; the wait for the cheque is ours.
  (void)segundosEspera;
  ImprimirCmd(FPosPrinterClass->ComandoLerCMC7(0));
  if (aguardaCheque) AguardarCheque(TZeltPosOperacaoCheque::agcLerCMC7);
}

std::string TZeltPosPrinter::LeituraCheque() {
  GravarLog("GetLeituraCheque");
  return FPosPrinterClass->LeituraCheque();
}

}  // namespace zelt
