// apps/xmlimport/xmlimport.cpp
#include "apps/xmlimport/xmlimport.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/core/exceptions.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/xml/xml_limites.hpp"

namespace zelt::xmlimport {

namespace fs = std::filesystem;

const TTextos& Textos(TVariante variante) {
  static const TTextos saida{
      ":: Importador de Arquivo XML - Saída (Ver: 06.03.2024-13.01) - Ostrel Project Ltda ::",
      "XML_SAI", "LANCTO2", "Processo de Importação do XML concluído com Sucesso!!!",
      " não pode ser efetuado. Este arquivo encontra-se aberto em outra estação !!!"};
  static const TTextos entrada{
      ":: Importador de Arquivo XML - Entrada (Ver: 06.03.2024-12.59) - Ostrel Project Ltda ::",
      "XML_ENT", "LANCTO", "Processo Concluido com Sucesso!!!",
      " não pode ser efetuado. Este arquivo encontra-se aberto em outra estacao"};
  return variante == TVariante::Saida ? saida : entrada;
}

namespace {

std::string_view Aparar(std::string_view s) {
  const auto ini = s.find_first_not_of(" \t\r\n");
  if (ini == std::string_view::npos) return {};
  const auto fim = s.find_last_not_of(" \t\r\n");
  return s.substr(ini, fim - ini + 1);
}

std::string MaiusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string NomeDoNo(const xmlNode* no) {
  std::string nome;
  if (no->ns != nullptr && no->ns->prefix != nullptr)
    nome = std::string(reinterpret_cast<const char*>(no->ns->prefix)) + ":";
  return nome + reinterpret_cast<const char*>(no->name);
}

std::string Atributos(const xmlNode* no) {
  // Namespace declarations count as attributes: the file writes them among the others.
  std::vector<std::pair<std::string, std::string>> pares;
  for (const xmlNs* ns = no->nsDef; ns != nullptr; ns = ns->next) {
    std::string nome = "xmlns";
    if (ns->prefix != nullptr) nome += std::string(":") + reinterpret_cast<const char*>(ns->prefix);
    pares.emplace_back(nome, ns->href != nullptr ? reinterpret_cast<const char*>(ns->href) : "");
  }
  for (const xmlAttr* a = no->properties; a != nullptr; a = a->next) {
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
    pares.emplace_back(reinterpret_cast<const char*>(a->name),
                       v != nullptr ? reinterpret_cast<const char*>(v) : "");
    xmlFree(v);
  }
  if (pares.empty()) return "Hash()";
  std::string r = "{ ";
  for (std::size_t i = 0; i < pares.size(); ++i) {
    if (i > 0) r += ", ";
    r += "\"" + pares[i].first + "\" => \"" + pares[i].second + "\"";
  }
  return r + " }";
}

std::string TextoProprio(const xmlNode* no) {
  std::string r;
  for (const xmlNode* f = no->children; f != nullptr; f = f->next)
    if ((f->type == XML_TEXT_NODE || f->type == XML_CDATA_SECTION_NODE) && f->content != nullptr)
      r += reinterpret_cast<const char*>(f->content);
  return r;
}

// STRZERO(n, 3): the item number as the keys carry it. A number that does not fit three
// digits gives "***", so item 1000 never answers the seek of item 100.
std::string TresDigitos(long n) {
  if (n > 999 || n < -99) return "***";
  char b[24];
  std::snprintf(b, sizeof b, "%03ld", n);
  return b;
}

std::string Cortar(std::string s, std::size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

struct TAchatador {
  std::vector<TLinhaNfe>& Linhas;
  std::string Sufixo;

  void Visitar(const xmlNode* no, const std::string& caminhoPai) {
    for (; no != nullptr; no = no->next) {
      if (no->type != XML_ELEMENT_NODE) continue;
      const std::string nome = NomeDoNo(no);
      const std::string caminho = caminhoPai + "/" + nome;
      std::string chave = MaiusculasAscii(Aparar(caminho));
      if (const auto p = chave.find("/NFE/"); p != std::string::npos) chave.erase(0, p);
      const std::string nomeM = MaiusculasAscii(Aparar(nome));
      if (nomeM.starts_with("DET")) {
        xmlChar* n = xmlGetProp(no, reinterpret_cast<const xmlChar*>("nItem"));
        const long item =
            n != nullptr ? static_cast<long>(ValorNumerico(reinterpret_cast<const char*>(n))) : 0;
        xmlFree(n);
        Sufixo = TresDigitos(item);
      } else if (nomeM.starts_with("TOTAL")) {
        Sufixo.clear();
      }
      Linhas.push_back({Cortar(MaiusculasAscii(nome), 20),
                        Cortar(MaiusculasAscii(Atributos(no)), 20), TextoProprio(no),
                        chave + Sufixo});
      Visitar(no->children, caminho);
    }
  }
};

// A product value into the movement: numbers as numbers, texts as the shop's bytes, whatever
// the two tables' widths.
void Copiar(TDbfTabela& de, const char* origem, TDbfTabela& para, const char* destino) {
  const char tipo = de.Campo(origem).Tipo;
  if (tipo == 'N' || tipo == 'F')
    para.GravarNumero(destino, de.Numero(origem));
  else
    para.GravarTexto(destino, de.Texto(origem));
}

}  // namespace

std::string MaiusculasUtf8(std::string_view texto) {
  std::string r(Aparar(texto));
  for (std::size_t i = 0; i < r.size(); ++i) {
    auto c = static_cast<unsigned char>(r[i]);
    if (c >= 'a' && c <= 'z') {
      r[i] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < r.size()) {
      // Latin-1 small letters à..þ (not ÷) sit 0x20 above their capitals.
      auto d = static_cast<unsigned char>(r[i + 1]);
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
  return r;
}

double ValorNumerico(std::string_view texto) {
  // VAL reads a sign, digits and one decimal point only: "1e5" is 1, "0x10" and "nan" are 0.
  const std::string_view t = Aparar(texto);
  std::size_t n = 0;
  if (n < t.size() && (t[n] == '-' || t[n] == '+')) ++n;
  bool ponto = false;
  for (; n < t.size(); ++n) {
    if (t[n] == '.' && !ponto)
      ponto = true;
    else if (t[n] < '0' || t[n] > '9')
      break;
  }
  const std::string numero(t.substr(0, n));
  if (numero.find_first_of("0123456789") == std::string::npos) return 0;
  return std::strtod(numero.c_str(), nullptr);
}

TResultadoAchatamento AchatarXml(std::string_view xml) {
  TResultadoAchatamento r;
  try {
    ConferirLimitesXml(xml, TZeltXmlLimites{});
  } catch (const EZeltXmlException& e) {
    r.Erro = std::string("Erro ao processar o arquivo: Na linha: 0\r\nErro: ") + e.what() +
             "\r\nTag Erro na tag: \r\nTag Início na linha: 0";
    return r;
  }
  // No network, no external entities, no DTD loading: a file from outside reads only itself.
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size()));
  if (ctxt == nullptr) {
    r.Erro = "Erro ao processar o arquivo: Na linha: 0\r\nErro: memória\r\nTag Erro na tag: "
             "\r\nTag Início na linha: 0";
    return r;
  }
  xmlCtxtUseOptions(ctxt,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  xmlParseDocument(ctxt);
  if (!ctxt->wellFormed || ctxt->myDoc == nullptr) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    std::string descricao = e != nullptr && e->message != nullptr ? e->message : "";
    while (!descricao.empty() && (descricao.back() == '\n' || descricao.back() == '\r'))
      descricao.pop_back();
    const xmlNode* no = ctxt->node;
    r.Erro =
        "Erro ao processar o arquivo: Na linha: " + std::to_string(e != nullptr ? e->line : 0) +
        "\r\nErro: " + descricao + "\r\nTag Erro na tag: " + (no != nullptr ? NomeDoNo(no) : "") +
        "\r\nTag Início na linha: " + std::to_string(no != nullptr ? xmlGetLineNo(no) : 0);
  } else {
    TAchatador a{r.Linhas, {}};
    a.Visitar(ctxt->myDoc->children, "");
  }
  if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
  xmlFreeParserCtxt(ctxt);
  return r;
}

TImportador::TImportador(TVariante variante, fs::path pasta, TAvisos avisos,
                         const TRelogio& relogio)
    : FVariante(variante),
      FPasta(std::move(pasta)),
      FAvisos(std::move(avisos)),
      FRelogio(relogio) {}

TImportador::~TImportador() = default;

bool TImportador::Preparar(const fs::path& xml) {
  std::vector<TLinhaNfe> linhas;
  std::error_code ec;
  if (fs::exists(xml, ec)) {
    std::ifstream in(xml, std::ios::binary);
    if (!in) {
      FAvisos.Mensagem("Erro ao tentar abrir o arquivo:" + xml.string() +
                       ". Finalizando o processo");
      return false;
    }
    const std::string texto{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto r = AchatarXml(texto);
    if (!r.Erro.empty()) {
      FAvisos.Mensagem(r.Erro);
      return false;
    }
    linhas = std::move(r.Linhas);
  }

  // The work table: held by another station, nothing is imported and nothing emptied.
  const fs::path trabalho = FPasta / "NFE_TEXT.DBF";
  try {
    // Another station's open keeps us out; an old work table we cannot read is replaced.
    if (fs::exists(trabalho, ec)) {
      try {
        TDbfTabela::Abrir(trabalho, {.Modo = TDbfModo::Exclusivo})->Fechar();
      } catch (const EZeltDbfCompartilhamento&) {
        throw;
      } catch (const EZeltDbfException&) {}
    }
    FTrabalho = TDbfTabela::Criar(
        trabalho,
        {{"CAMPO", 'C', 20}, {"TIPO", 'C', 20}, {"CONTEUDO", 'M', 10}, {"CHAVE", 'C', 150}},
        {.Substituir = true, .Abertura = {.Modo = TDbfModo::Exclusivo, .Ambiente = &FAmbiente}});
  } catch (const EZeltDbfCompartilhamento&) {
    FAvisos.Mensagem(std::string("Abertura do arquivo NFE_TEXT.DBF") +
                     Textos(FVariante).FimMensagemEmUso);
    return false;
  }
  // Built before the fill, so that the tag follows every appended record.
  FTrabalho->CriarTag({.Nome = "TMPNFE_TEX", .Chave = "UPPER(CHAVE)"}, FPasta / "tmpNFE_TEXT.cdx");
  FTrabalho->DefinirOrdem(0);
  for (const auto& l : linhas) {
    FTrabalho->Acrescentar();
    FTrabalho->GravarTexto("CAMPO", l.Campo);
    FTrabalho->GravarTexto("TIPO", l.Tipo);
    FTrabalho->GravarMemo("CONTEUDO", l.Conteudo);
    FTrabalho->GravarTexto("CHAVE", l.Chave);
  }
  FTrabalho->DefinirOrdemPorNome("TMPNFE_TEX");

  // Only now, with the file read and checked, are the shop's staging tables emptied.
  FProdutos = TDbfTabela::Abrir(FPasta / "CADPRO",
                                {.Modo = TDbfModo::Compartilhado, .Ambiente = &FAmbienteExato});
  FProdutos->AbrirIndice(FPasta / "CADPRO");
  const char* movimento = Textos(FVariante).TabelaMovimento;
  FMovimento = TDbfTabela::Abrir(FPasta / movimento,
                                 {.Modo = TDbfModo::Compartilhado, .Ambiente = &FAmbiente});
  FMovimento->AbrirIndice(FPasta / movimento);
  if (!EsvaziarMovimento()) return false;
  FItens = TDbfTabela::Abrir(FPasta / Textos(FVariante).TabelaItens,
                             {.Modo = TDbfModo::Exclusivo, .Ambiente = &FAmbiente});
  FItens->Zap();
  return true;
}

bool TImportador::EsvaziarMovimento() {
  // Another station may hold a movement for a moment: a few tries, then the user hears of it.
  for (FMovimento->IrPrimeiro(); !FMovimento->Eof();) {
    const std::uint32_t r = FMovimento->Registro();
    bool travou = false;
    for (int tentativa = 0; tentativa < 20 && !(travou = FMovimento->TravarRegistro(r));
         ++tentativa)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!travou) {
      FAvisos.Mensagem("O registro " + std::to_string(r) + " de " +
                       Textos(FVariante).TabelaMovimento +
                       " está em uso em outra estação. Importação interrompida.");
      return false;
    }
    FMovimento->Excluir();
    FMovimento->DestravarRegistro(r);
    FMovimento->Pular();
  }
  return true;
}

std::string TImportador::PegaBruto(std::string_view chave) {
  return FTrabalho->Buscar(chave) ? FTrabalho->Memo("CONTEUDO") : std::string();
}

std::string TImportador::PegaTexto(std::string_view chave) {
  return MaiusculasUtf8(PegaBruto(chave));
}

double TImportador::PegaNumero(std::string_view chave) { return ValorNumerico(PegaBruto(chave)); }

void TImportador::ImportarItens() {
  const bool saida = FVariante == TVariante::Saida;
  const std::string nota = PegaTexto("/NFE/INFNFE/IDE/NNF");
  std::string cliente, cgc, natop;
  if (saida) {
    cliente = PegaTexto("/NFE/INFNFE/DEST/XNOME");
    cgc = PegaTexto("/NFE/INFNFE/DEST/CNPJ");
    natop = PegaTexto("/NFE/INFNFE/IDE/NATOP");
  }
  const TDateTime hoje = FRelogio.Agora().DateOf();
  FProdutos->DefinirOrdemPorNome("CODFOR2");
  std::string anterior;
  bool avisar = true;
  for (int i = 1; i <= 999; ++i) {
    const std::string n = TresDigitos(i);
    if (!FTrabalho->Buscar("/NFE/INFNFE/DET" + n)) continue;
    const std::string codigo = PegaTexto("/NFE/INFNFE/DET/PROD/CPROD" + n);
    const std::string descricao = PegaTexto("/NFE/INFNFE/DET/PROD/XPROD" + n);
    const double qtde = PegaNumero("/NFE/INFNFE/DET/PROD/QCOM" + n);
    const std::string unidade = PegaTexto("/NFE/INFNFE/DET/PROD/UCOM" + n);
    const double unitario = ValorNumerico(PegaTexto("/NFE/INFNFE/DET/PROD/VUNCOM" + n));
    const double total = ValorNumerico(PegaTexto("/NFE/INFNFE/DET/PROD/VPROD" + n));
    const std::string ncm = PegaTexto("/NFE/INFNFE/DET/PROD/NCM" + n);
    const std::string cfop = PegaTexto("/NFE/INFNFE/DET/PROD/CFOP" + n);
    const double impostos = ValorNumerico(PegaTexto("/NFE/INFNFE/DET/IMPOSTO/VTOTTRIB" + n));
    const double desconto = saida ? ValorNumerico(PegaTexto("/NFE/INFNFE/DET/PROD/VDESC" + n)) : 0;
    if (!anterior.starts_with(codigo)) {
      anterior = codigo;
      avisar = true;
    } else {
      avisar = false;
    }

    TDbfTabela& it = *FItens;
    it.Acrescentar();
    it.GravarTextoUtf8("CODIGO", codigo);
    it.GravarTextoUtf8("DESCRICAO", descricao);
    it.GravarNumero("QTDE", qtde);
    it.GravarTextoUtf8("UNIDADE", unidade);
    it.GravarNumero("PRECO", unitario);
    it.GravarNumero("TOTAL", total);
    it.GravarNumero("VL_UNITA", unitario);
    it.GravarTextoUtf8("NCM", ncm);
    it.GravarTextoUtf8("CFOP", cfop);
    it.GravarTextoUtf8("NOTA", nota);
    it.GravarNumero("IMPOSTOS", impostos);
    if (saida) {
      it.GravarTextoUtf8("CLIENTE", cliente);
      it.GravarTextoUtf8("CGC", cgc);
      it.GravarNumero("COMAUTOR", desconto);
      it.GravarTextoUtf8("NATOP", natop);
    }
    it.Destravar();

    // The exact supplier code: a code that only begins a longer one is another product.
    const bool achou = !codigo.empty() && FProdutos->Buscar(FProdutos->DoUtf8(codigo));
    if (achou) {
      TDbfTabela& p = *FProdutos;
      TDbfTabela& m = *FMovimento;
      auto margem = [&](const char* mar, const char* perc) {
        return p.Numero(mar) == 0 ? p.Numero(perc) : p.Numero(mar);
      };
      m.Acrescentar();
      m.GravarTextoUtf8("CODFOR", codigo);
      Copiar(p, "CODIGO", m, "CODIGO");
      m.GravarTextoUtf8("DESCRICAO", descricao);
      m.GravarNumero("QTDE", qtde);
      m.GravarNumero("PRECO", unitario);
      m.GravarNumero("TOTAL", total);
      m.GravarTextoUtf8("UNIDADE", unidade);
      Copiar(p, "FATORE", m, "EMBALAGEM");
      Copiar(p, "GRUPO", m, "GRUPO");
      Copiar(p, "SUBGRUPO", m, "SUBGRUPO");
      m.GravarNumero("QTBALCAO", qtde);
      m.GravarNumero("PRECO_ESTO", p.Numero("PRECOCUSTO"));
      m.GravarNumero("QTNF", qtde);
      Copiar(p, "SITUTRIB", m, "CF");
      m.GravarNumero("VL_UNITA", unitario);
      m.GravarNumero("VL_CUES", unitario);
      m.GravarTexto("SERIE_NF", "1");
      m.GravarTextoUtf8("CFOP", cfop);
      m.GravarTexto("EMITENTE", "P");
      Copiar(p, "CODIGO1", m, "CST");
      m.GravarTextoUtf8("NCM", ncm);
      m.GravarNumero("ICMS_AL", p.Numero("ICMS_AL"));
      m.GravarNumero("IPI_AL", p.Numero("IPI_AL2"));
      m.GravarNumero("FRETE_AL", p.Numero("FRETE_AL"));
      m.GravarNumero("OUTRO_AL", p.Numero("OUTRO_AL"));
      m.GravarNumero("MAR_VISTA", margem("MAR_VISTA", "PERCVISTA"));
      m.GravarNumero("MAR_PRAZO", margem("MAR_PRAZO", "PERCPRAZO"));
      m.GravarNumero("MAR_ATACA", margem("MAR_ATACA", "PERCATACA"));
      m.GravarNumero("PERCVISTA", p.Numero("PERCVISTA"));
      m.GravarNumero("PERCPRAZO", p.Numero("PERCPRAZO"));
      m.GravarNumero("PERCATACA", p.Numero("PERCATACA"));
      m.GravarNumero("IMPOSTOS", impostos);
      if (saida) {
        m.GravarTextoUtf8("CLIENTE", cliente);
        m.GravarTextoUtf8("CGC", cgc);
        m.GravarNumero("COMAUTOR", desconto);
        m.GravarTextoUtf8("NATOP", natop);
        m.GravarData("DATA", hoje);
        m.GravarTextoUtf8("NOTA", nota);
      }
      m.Destravar();
    } else if (avisar) {
      FAvisos.Mensagem("Anote este Produto: " + codigo + " / " + descricao +
                       " e ajuste no Estoque");
    }
  }
  if (saida) {
    FProdutos->Fechar();
    FMovimento->Fechar();
  } else {
    FProdutos->DefinirOrdemPorNome("CADPRO");
    FMovimento->IrPrimeiro();
  }
  FItens->Commit();
}

}  // namespace zelt::xmlimport
