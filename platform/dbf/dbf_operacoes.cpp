// platform/dbf/dbf_operacoes.cpp
// Scopes, LOCATE, relations, REPLACE, COPY/APPEND with tables and text files, structure
// tables.
#include "platform/dbf/dbf_operacoes.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"

namespace zelt {

namespace {

std::unique_ptr<TDbfExpressao> Condicao(std::string_view texto, const TDbfContextoExpressao& ctx,
                                        const std::string& mensagem) {
  if (TrimView(texto).empty()) return nullptr;
  auto e = TDbfExpressao::Compilar(texto, ctx);
  if (e->Tipo() != 'L' && e->Tipo() != '?')
    throw EZeltDbfExpressao(mensagem, ctx.Tabela != nullptr ? ctx.Tabela->Arquivo() : std::filesystem::path(texto), 1,
                            std::string("expressão do tipo ") + e->Tipo());
  return e;
}

bool Vale(const std::unique_ptr<TDbfExpressao>& e) { return !e || e->Verdadeira(); }

// ALL without WHILE starts at the first record; a WHILE starts where the table stands.
void ComecarEscopo(TDbfTabela& t, const TDbfEscopo& escopo) {
  if (escopo.Tipo == TDbfEscopo::TTipo::Todos && TrimView(escopo.Enquanto).empty()) t.IrPrimeiro();
}

std::uint32_t Limite(const TDbfEscopo& escopo) {
  return escopo.Tipo == TDbfEscopo::TTipo::Proximos ? escopo.Quantos : UINT32_MAX;
}

}  // namespace

void DefinirFiltro(TDbfTabela& tabela, std::string_view expressao, const TDbfContextoExpressao& ctx) {
  std::shared_ptr<TDbfExpressao> e = Condicao(expressao, ctx, "O filtro deve ser uma expressão lógica");
  if (!e) {
    tabela.DefinirFiltro(nullptr);
    return;
  }
  tabela.DefinirFiltro([e](TDbfTabela&) { return e->Verdadeira(); });
}

std::uint32_t PercorrerEscopo(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx,
                              const std::function<void()>& f) {
  auto para = Condicao(escopo.Para, ctx, "A condição FOR deve ser lógica");
  auto enquanto = Condicao(escopo.Enquanto, ctx, "A condição WHILE deve ser lógica");
  ComecarEscopo(tabela, escopo);
  std::uint32_t feitos = 0;
  for (std::uint32_t n = Limite(escopo); n > 0 && !tabela.Eof(); --n) {
    if (!Vale(enquanto)) break;
    if (Vale(para)) {
      f();
      ++feitos;
    }
    if (n > 1) tabela.Pular();
  }
  return feitos;
}

// --- LOCATE ------------------------------------------------------------------------------------

TDbfLocalizador::TDbfLocalizador(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx)
    : FTabela(tabela), FEscopo(escopo) {
  FPara = Condicao(escopo.Para, ctx, "A condição FOR deve ser lógica");
  FEnquanto = Condicao(escopo.Enquanto, ctx, "A condição WHILE deve ser lógica");
}

bool TDbfLocalizador::Localizar() {
  ComecarEscopo(FTabela, FEscopo);
  FVistos = 0;
  return Procurar(Limite(FEscopo));
}

bool TDbfLocalizador::Continuar() {
  const std::uint32_t limite = Limite(FEscopo);
  if (FTabela.Eof() || FVistos >= limite) {
    FTabela.DefinirAchou(false);
    return false;
  }
  FTabela.Pular();
  return Procurar(limite);
}

bool TDbfLocalizador::Procurar(std::uint32_t limite) {
  constexpr std::uint32_t kEntrePerguntas = 256;
  FInterrompida = false;
  for (; !FTabela.Eof(); FTabela.Pular()) {
    if (FVistos >= limite || !Vale(FEnquanto)) break;
    if (FInterromper && FVistos % kEntrePerguntas == kEntrePerguntas - 1 && FInterromper()) {
      FInterrompida = true;
      break;
    }
    ++FVistos;
    if (Vale(FPara)) {
      FTabela.DefinirAchou(true);
      return true;
    }
    if (FVistos >= limite) break;
  }
  FTabela.DefinirAchou(false);
  return false;
}

// --- relations ---------------------------------------------------------------------------------

void TDbfRelacoes::Acrescentar(TDbfTabela& filho, std::string_view expressao, const TDbfContextoExpressao& ctxPai) {
  auto e = TDbfExpressao::Compilar(expressao, ctxPai);
  if (filho.Ordem() == 0 && e->Tipo() != 'N' && e->Tipo() != '?')
    throw EZeltDbfExpressao("Relação sem índice exige um número de registro", filho.Arquivo(), 1,
                            std::string("expressão do tipo ") + e->Tipo());
  FRelacoes.push_back({&filho, std::move(e)});
}

void TDbfRelacoes::Sincronizar() {
  for (auto& r : FRelacoes) {
    const TDbfValor& v = r.Expressao->Avaliar();
    if (r.Filho->Ordem() != 0) {
      r.Filho->Buscar(v);
    } else {
      const bool ok = v.Tipo == 'N' && v.Numero >= 1;
      r.Filho->Ir(ok ? static_cast<std::uint32_t>(v.Numero) : 0);
      r.Filho->DefinirAchou(!r.Filho->Eof());
    }
  }
}

// --- values --------------------------------------------------------------------------------

TDbfValor ValorDoCampo(TDbfTabela& t, std::size_t i) {
  const TDbfCampo& c = t.Campos()[i];
  switch (c.Tipo) {
    case 'N': case 'F': case 'I': case 'B': case 'Y': return TDbfValor::DeNumero(t.Numero(i), c.Decimais);
    case 'D': return TDbfValor::DeData(t.Data(i));
    case 'L': return TDbfValor::DeLogico(t.Logico(i));
    case 'M': return TDbfValor::DeTexto(t.Memo(i));
    default: return TDbfValor::DeTexto(t.Bytes(i));
  }
}

void GravarValor(TDbfTabela& t, std::size_t i, const TDbfValor& v) {
  const TDbfCampo& c = t.Campos()[i];
  const auto recusar = [&]() {
    throw EZeltDbfException("Tipo " + std::string(1, v.Tipo) + " não cabe no campo " + c.Nome + " (" + c.Tipo + ")",
                            t.Arquivo());
  };
  switch (c.Tipo) {
    case 'C': case 'M': {
      std::string texto;
      switch (v.Tipo) {
        case 'C': texto = v.Texto; break;
        case 'N': texto = FormatarDecimal(v.Numero, v.Decimais); break;
        case 'D': texto = expressao_detalhe::DtoS(v.Numero); break;
        case 'L': texto = v.Logico ? "T" : "F"; break;
        default: recusar();
      }
      t.GravarTexto(i, texto);
      return;
    }
    case 'N': case 'F':
      if (v.Tipo == 'N') t.GravarNumero(i, v.Numero);
      else if (v.Tipo == 'C') t.GravarNumero(i, std::strtod(Trim(v.Texto).c_str(), nullptr));  // VAL()
      else recusar();
      return;
    case 'D':
      if (v.Tipo == 'D') t.GravarData(i, DataDoDiaJuliano(v.Numero));
      else if (v.Tipo == 'C') t.GravarData(i, DataDoDiaJuliano(expressao_detalhe::StoD(Trim(v.Texto))));
      else recusar();
      return;
    case 'L':
      if (v.Tipo == 'L') t.GravarLogico(i, v.Logico);
      else if (v.Tipo == 'C') t.GravarLogico(i, !v.Texto.empty() && std::string_view("TtYy").find(v.Texto[0]) != std::string_view::npos);
      else recusar();
      return;
    default:
      recusar();
  }
}

// --- REPLACE -------------------------------------------------------------------------------

std::uint32_t Substituir(TDbfTabela& tabela, const std::vector<std::pair<std::string, std::string>>& atribuicoes,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx) {
  struct TAlvo {
    std::size_t Campo;
    std::unique_ptr<TDbfExpressao> Valor;
  };
  std::vector<TAlvo> alvos;
  for (const auto& [nome, expressao] : atribuicoes) {
    const int i = tabela.IndiceCampo(Trim(nome));
    if (i < 0) throw EZeltDbfException("Campo " + nome + " não existe", tabela.Arquivo());
    auto e = TDbfExpressao::Compilar(expressao, ctx);
    const char tf = tabela.Campos()[static_cast<std::size_t>(i)].Tipo;
    const char te = e->Tipo();
    const bool combina = te == '?' || te == (tf == 'F' ? 'N' : tf) || tf == 'M';
    if (!combina)
      throw EZeltDbfExpressao("Tipo do valor não combina com o campo", tabela.Arquivo(), 1,
                              "campo " + nome + " (" + tf + "), valor " + te);
    alvos.push_back({static_cast<std::size_t>(i), std::move(e)});
  }
  const bool jaTravada = tabela.ArquivoTravado();
  if (!tabela.TravarArquivo()) throw EZeltDbfException("Tabela travada por outra estação", tabela.Arquivo());
  // The records of the scope are taken first and written afterwards: a new key of the
  // controlling order moves its record, and walking on from its new place would skip records
  // or visit one twice. Written in file order, they are read sequentially.
  std::vector<std::uint32_t> registros;
  try {
    PercorrerEscopo(tabela, escopo, ctx, [&]() { registros.push_back(tabela.Registro()); });
    const std::uint32_t fim = tabela.Registro();
    std::sort(registros.begin(), registros.end());
    for (const std::uint32_t r : registros) {
      tabela.Ir(r);
      for (auto& a : alvos) GravarValor(tabela, a.Campo, a.Valor->Avaliar());
    }
    tabela.Ir(fim);
  } catch (...) {
    if (!jaTravada) tabela.Destravar();
    throw;
  }
  if (!jaTravada) tabela.Destravar();
  return static_cast<std::uint32_t>(registros.size());
}

// --- COPY TO -------------------------------------------------------------------------------

std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destino, const TDbfEscopo& escopo,
                         const TDbfContextoExpressao& ctx) {
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  o.DriverIdioma = origem.DriverIdioma();
  o.Versao = TDbfOpcoesCriacao::VersaoQueConserva(origem.Versao());  // a Visual FoxPro table's copy is one too
  auto novo = TDbfTabela::Criar(destino, origem.Campos(), o);
  const std::size_t n = origem.Campos().size();
  const std::uint32_t feitos = PercorrerEscopo(origem, escopo, ctx, [&]() {
    novo->Acrescentar();
    for (std::size_t i = 0; i < n; ++i) {
      if (origem.Campos()[i].Tipo == 'M') novo->GravarMemo(i, origem.Memo(i));
      else novo->GravarBytes(i, origem.Bytes(i));
    }
    if (origem.Excluido()) novo->Excluir();
  });
  novo->Fechar();
  return feitos;
}

namespace {

std::string TextoLogico(std::string_view b) {
  return !b.empty() && std::string_view("TtYy").find(b[0]) != std::string_view::npos ? "T" : "F";
}

}  // namespace

std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destino, TDbfFormatoTexto formato,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx) {
  // A new file: an old one of that name (or a link to any file) only loses the name.
  const int fd = CriarArquivoNovo(destino, "Não foi possível criar o arquivo");
  struct TFechar {
    int Fd;
    ~TFechar() { ::close(Fd); }
  } fechar{fd};
  constexpr TTextosArquivo kTextos{"Falha ao ler o arquivo", "Falha ao gravar o arquivo", "Falha ao gravar o arquivo"};
  std::string saida;
  std::uint64_t gravados = 0;
  const auto descarregar = [&] {
    GravarExato(fd, gravados, saida, destino, kTextos);
    gravados += saida.size();
    saida.clear();
  };
  std::string linha;
  const std::uint32_t feitos = PercorrerEscopo(origem, escopo, ctx, [&]() {
    linha.clear();
    bool primeiro = true;
    for (std::size_t i = 0; i < origem.Campos().size(); ++i) {
      const TDbfCampo& c = origem.Campos()[i];
      if (c.Tipo == 'M') continue;
      const std::string_view b = origem.Bytes(i);
      if (formato == TDbfFormatoTexto::Sdf) {
        if (c.Tipo == 'L') linha += TextoLogico(b);
        else linha += b;
        continue;
      }
      if (!primeiro) linha += ',';
      primeiro = false;
      if (c.Tipo == 'C') linha += "\"" + std::string(TrimDireitaView(b)) + "\"";
      else if (c.Tipo == 'L') linha += TextoLogico(b);
      else linha += TrimView(b);
    }
    linha += "\r\n";
    saida += linha;
    if (saida.size() >= 256 * 1024) descarregar();
  });
  saida += '\x1A';
  descarregar();
  return feitos;
}

// --- APPEND FROM ---------------------------------------------------------------------------

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, const TDbfEscopo& escopo) {
  auto fonte = TDbfTabela::Abrir(origem, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true,
                                          .Ambiente = destino.Ambiente()});
  std::vector<std::pair<std::size_t, std::size_t>> pares;  // source field -> target field
  // Texts into texts and fields of the same definition: the bytes as they are (cut or padded).
  std::vector<std::pair<std::size_t, std::size_t>> iguais;
  for (std::size_t i = 0; i < fonte->Campos().size(); ++i) {
    const int j = destino.IndiceCampo(fonte->Campos()[i].Nome);
    if (j < 0) continue;
    const TDbfCampo& a = fonte->Campos()[i];
    const TDbfCampo& b = destino.Campos()[static_cast<std::size_t>(j)];
    const bool mesmo =
        a.Tipo == b.Tipo && a.Tipo != 'M' && (a.Tipo == 'C' || (a.Tamanho == b.Tamanho && a.Decimais == b.Decimais));
    (mesmo ? iguais : pares).emplace_back(i, static_cast<std::size_t>(j));
  }
  TDbfContextoExpressao ctx{.Tabela = fonte.get()};
  return PercorrerEscopo(*fonte, escopo, ctx, [&]() {
    if (!destino.Acrescentar()) throw EZeltDbfException("Tabela travada por outra estação", destino.Arquivo());
    for (const auto& [i, j] : iguais) destino.GravarBytes(j, fonte->Bytes(i));
    for (const auto& [i, j] : pares) GravarValor(destino, j, ValorDoCampo(*fonte, i));
    if (fonte->Excluido()) destino.Excluir();
  });
}

namespace {

// The fields of a DELIMITED line: "," separates, double quotes enclose texts.
std::vector<std::string> CamposDelimitados(std::string_view linha) {
  std::vector<std::string> campos;
  std::string atual;
  bool aspas = false;
  for (char c : linha) {
    if (c == '"') aspas = !aspas;
    else if (c == ',' && !aspas) campos.push_back(std::exchange(atual, {}));
    else atual += c;
  }
  campos.push_back(atual);
  return campos;
}

}  // namespace

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato) {
  std::ifstream f(origem, std::ios::binary);
  if (!f) throw EZeltDbfException("Arquivo não encontrado", origem);
  std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (const std::size_t fim = dados.find('\x1A'); fim != std::string::npos) dados.resize(fim);
  std::vector<std::size_t> campos;
  for (std::size_t i = 0; i < destino.Campos().size(); ++i)
    if (destino.Campos()[i].Tipo != 'M') campos.push_back(i);
  std::uint32_t feitos = 0;
  for (std::string_view linha : Dividir(dados, '\n')) {
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (linha.empty()) continue;
    if (!destino.Acrescentar()) throw EZeltDbfException("Tabela travada por outra estação", destino.Arquivo());
    ++feitos;
    std::vector<std::string> valores;
    if (formato == TDbfFormatoTexto::Delimitado) {
      valores = CamposDelimitados(linha);
    } else {
      std::size_t pos = 0;
      for (std::size_t i : campos) {
        const std::size_t w = destino.Campos()[i].Tamanho;
        valores.emplace_back(pos < linha.size() ? linha.substr(pos, w) : std::string_view());
        pos += w;
      }
    }
    for (std::size_t k = 0; k < campos.size() && k < valores.size(); ++k) {
      const TDbfCampo& c = destino.Campos()[campos[k]];
      if (c.Tipo == 'C') destino.GravarTexto(campos[k], valores[k]);
      else GravarValor(destino, campos[k], TDbfValor::DeTexto(valores[k]));
    }
  }
  return feitos;
}

std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato,
                            const TDbfEscopo& escopo) {
  if (escopo.Tipo == TDbfEscopo::TTipo::Todos && TrimView(escopo.Para).empty() && TrimView(escopo.Enquanto).empty())
    return AcrescentarDe(destino, origem, formato);
  // The conditions read each line as the record it becomes: the text goes first into a
  // scratch table of the target's fields, and from there through the scope into the target.
  static std::atomic<unsigned> contador{0};
  std::error_code ec;
  const std::filesystem::path rascunho =
      std::filesystem::temp_directory_path(ec) /
      ("zelt_append_" + std::to_string(::getpid()) + "_" + std::to_string(contador++) + ".dbf");
  std::filesystem::path memo;
  struct TLimpeza {
    const std::filesystem::path& Tabela;
    const std::filesystem::path& Memo;
    ~TLimpeza() {
      std::error_code e;
      std::filesystem::remove(Tabela, e);
      if (!Memo.empty()) std::filesystem::remove(Memo, e);
    }
  } limpeza{rascunho, memo};
  {
    TDbfOpcoesCriacao o;
    o.Substituir = true;
    o.DriverIdioma = destino.DriverIdioma();
    auto t = TDbfTabela::Criar(rascunho, destino.Campos(), o);
    memo = t->ArquivoMemo();
    AcrescentarDe(*t, origem, formato);
    t->Fechar();
  }
  return AcrescentarDe(destino, rascunho, escopo);
}

// --- structure tables ----------------------------------------------------------------------

void CopiarEstruturaEstendida(const TDbfTabela& origem, const std::filesystem::path& destino) {
  TDbfOpcoesCriacao o;
  o.Substituir = true;
  auto t = TDbfTabela::Criar(destino,
                             {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}},
                             o);
  for (const TDbfCampo& c : origem.Campos()) {
    t->Acrescentar();
    t->GravarTexto("FIELD_NAME", c.Nome);
    t->GravarTexto("FIELD_TYPE", std::string(1, c.Tipo));
    const bool largo = c.Tipo == 'C' && c.Tamanho > 255;
    t->GravarNumero("FIELD_LEN", largo ? c.Tamanho % 256 : c.Tamanho);
    t->GravarNumero("FIELD_DEC", largo ? c.Tamanho / 256 : c.Decimais);
  }
  t->Fechar();
}

std::unique_ptr<TDbfTabela> CriarDe(const std::filesystem::path& nova, const std::filesystem::path& estrutura,
                                    const TDbfOpcoesCriacao& opcoes) {
  std::vector<TDbfCampo> campos;
  {
    auto e = TDbfTabela::Abrir(estrutura, {.SomenteLeitura = true});
    for (e->IrPrimeiro(); !e->Eof(); e->Pular()) {
      TDbfCampo c;
      c.Nome = Trim(e->Texto("FIELD_NAME"));
      const std::string tipo = Trim(e->Texto("FIELD_TYPE"));
      c.Tipo = tipo.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(tipo[0])));
      const auto len = static_cast<int>(e->Numero("FIELD_LEN"));
      const auto dec = static_cast<int>(e->Numero("FIELD_DEC"));
      c.Tamanho = static_cast<std::uint16_t>(c.Tipo == 'C' ? len + 256 * dec : len);
      c.Decimais = static_cast<std::uint8_t>(c.Tipo == 'C' ? 0 : dec);
      campos.push_back(std::move(c));
    }
  }
  return TDbfTabela::Criar(nova, std::move(campos), opcoes);
}

}  // namespace zelt
