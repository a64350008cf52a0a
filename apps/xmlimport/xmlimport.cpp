// apps/xmlimport/xmlimport.cpp
#include "apps/xmlimport/xmlimport.hpp"

#include <libxml/tree.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/core/arquivos.hpp"
#include "platform/core/diario.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/xml/xml_document.hpp"
#include "platform/xml/xml_limites.hpp"

namespace zelt::xmlimport {

namespace fs = std::filesystem;

const TTextos& Textos(TVariante variante) {
  static const TTextos saida{
      "Dunvar",
      ":: Importador de Arquivo XML - Saída (Ver: 06.03.2024-13.01) - Ostrel Project Ltda ::",
      "XML_SAI", "LANCTO2", "Processo de Importação do XML concluído com Sucesso!!!",
      " não pode ser efetuado. Este arquivo encontra-se aberto em outra estação !!!"};
  static const TTextos entrada{
      "Korvesh",
      ":: Importador de Arquivo XML - Entrada (Ver: 06.03.2024-12.59) - Ostrel Project Ltda ::",
      "XML_ENT",
      "LANCTO",
      "Processo Concluído com Sucesso!!!",
      " não pode ser efetuado. Este arquivo encontra-se aberto em outra estação"};
  return variante == TVariante::Saida ? saida : entrada;
}

namespace {

std::string_view Aparar(std::string_view s) {
  const auto ini = s.find_first_not_of(" \t\r\n");
  if (ini == std::string_view::npos) return {};
  const auto fim = s.find_last_not_of(" \t\r\n");
  return s.substr(ini, fim - ini + 1);
}

constexpr const char* kNamespaceNfe = "http://www.portalfiscal.inf.br/nfe";

bool NoNamespaceNfe(const xmlNode* no) {
  return no->ns != nullptr && no->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(no->ns->href)) == kNamespaceNfe;
}

// The name as written in the file, prefix included.
std::string NomeDoNo(const xmlNode* no) {
  std::string nome;
  if (no->ns != nullptr && no->ns->prefix != nullptr)
    nome = std::string(reinterpret_cast<const char*>(no->ns->prefix)) + ":";
  return nome + reinterpret_cast<const char*>(no->name);
}

// The name the keys use: an element of the NF-e namespace by its local name whatever prefix
// the issuer chose, so "nfe:det" is found as the det of a file without prefixes; any other
// element as written.
std::string NomeDaChave(const xmlNode* no) {
  return NoNamespaceNfe(no) ? std::string(reinterpret_cast<const char*>(no->name)) : NomeDoNo(no);
}

bool ElementoNfe(const xmlNode* no, std::string_view nome) {
  return no != nullptr && no->type == XML_ELEMENT_NODE && NoNamespaceNfe(no) &&
         nome == reinterpret_cast<const char*>(no->name);
}

const xmlNode* FilhoNfe(const xmlNode* pai, std::string_view nome) {
  for (const xmlNode* f = pai != nullptr ? pai->children : nullptr; f != nullptr; f = f->next)
    if (ElementoNfe(f, nome)) return f;
  return nullptr;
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

// The det's nItem as a number (0 without one); a number too large for any item stays too large
// without overflowing.
long NumeroDoItem(const xmlNode* det) {
  xmlChar* n = xmlGetProp(det, reinterpret_cast<const xmlChar*>("nItem"));
  const double v = n != nullptr ? ValorNumerico(reinterpret_cast<const char*>(n)) : 0;
  xmlFree(n);
  return std::isfinite(v) && std::fabs(v) < 1e6 ? static_cast<long>(v) : 1000000;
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
      const std::string nome = NomeDaChave(no);
      const std::string caminho = caminhoPai + "/" + nome;
      std::string chave = MaiusculasAscii(Aparar(caminho));
      if (const auto p = chave.find("/NFE/"); p != std::string::npos) chave.erase(0, p);
      const std::string nomeM = MaiusculasAscii(Aparar(nome));
      if (nomeM.starts_with("DET")) {
        Sufixo = TresDigitos(NumeroDoItem(no));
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

// An NF-e is the root NFe, or the NFe of an nfeProc, in the NF-e namespace; it has items when
// its infNFe holds a det the item loop reads (nItem 1 to 999).
TReconhecimento Reconhecer(const xmlNode* raiz) {
  const xmlNode* nfe = ElementoNfe(raiz, "nfeProc") ? FilhoNfe(raiz, "NFe") : raiz;
  if (!ElementoNfe(nfe, "NFe")) return TReconhecimento::OutroDocumento;
  const xmlNode* inf = FilhoNfe(nfe, "infNFe");
  for (const xmlNode* f = inf != nullptr ? inf->children : nullptr; f != nullptr; f = f->next) {
    if (!ElementoNfe(f, "det")) continue;
    const long item = NumeroDoItem(f);
    if (item >= 1 && item <= 999) return TReconhecimento::NFe;
  }
  return TReconhecimento::NFeSemItens;
}

// Where and why the file could not be read, in the four lines the shop knows (line, reason,
// element, the element's first line), with the item of the note when the place is inside one.
// A DOCTYPE has a message of its own: the file is well formed, only not taken.
std::string MensagemDeLeitura(const TFalhaLeituraXml& f) {
  if (f.Motivo == TFalhaLeituraXml::TMotivo::Doctype)
    return "O arquivo traz uma declaração <!DOCTYPE> (linha " + std::to_string(f.Linha) +
           "), que uma NF-e não tem: um arquivo recebido com ela não é lido, porque suas definições "
           "(entidades, DTD) mudariam ou esconderiam os valores da nota.";
  // Outside every element (before the root, after it) there is no tag to name.
  const TFalhaLeituraXml::TElementoAberto* tag = f.Abertos.empty() ? nullptr : &f.Abertos.back();
  std::string m = "Erro ao processar o arquivo: Na linha: " + std::to_string(f.Linha) + "\r\nErro: " +
                  f.Descricao + (f.Coluna > 0 ? " (coluna " + std::to_string(f.Coluna) + ")" : std::string()) +
                  "\r\nTag Erro na tag: " + (tag != nullptr ? tag->Nome : std::string("(nenhuma)")) +
                  "\r\nTag Início na linha: " + (tag != nullptr ? std::to_string(tag->Linha) : std::string("-"));
  for (auto e = f.Abertos.rbegin(); e != f.Abertos.rend(); ++e) {
    const std::string_view nome = e->Nome;
    const std::string_view local = nome.substr(nome.find(':') == std::string_view::npos ? 0 : nome.find(':') + 1);
    if (local != "det") continue;
    const std::string item = e->Atributo("nItem");
    m += "\r\nNo item " + (item.empty() ? std::string("sem número (det sem nItem)") : item) +
         " da nota (det da linha " + std::to_string(e->Linha) + ").";
    break;
  }
  return m;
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
  if (xml.empty()) {
    r.Erro = "O arquivo está vazio (0 bytes): não há nenhuma NF-e nele.";
    return r;
  }
  // The system's reader of documents from outside: no network, no entity, no DTD, and a
  // DOCTYPE refused before anything it declares is read, since its entities would change or
  // hide the values imported.
  TZeltXmlDocument doc;
  try {
    doc.LoadFromXml(xml);
  } catch (const EZeltXmlLeitura& e) {
    r.Erro = MensagemDeLeitura(e.Falha());
    return r;
  } catch (const EZeltXmlException& e) {  // a bound of the reading, said in Portuguese
    r.Erro = std::string("Erro ao processar o arquivo: ") + e.what() + ".";
    return r;
  }
  TAchatador a{r.Linhas, {}};
  a.Visitar(doc.RawDoc()->children, "");
  if (const xmlNode* raiz = xmlDocGetRootElement(doc.RawDoc())) {
    r.Raiz = NomeDoNo(raiz);
    r.Documento = Reconhecer(raiz);
  }
  return r;
}

// One value of a record to write, with where it came from for the messages.
struct TImportador::TValor {
  std::string Campo;
  char Tipo;  // 'C' text (UTF-8), 'B' bytes as the product table holds them, 'N' number, 'D' date
  std::string Texto{};
  double Numero = 0;
  TDateTime Data{};
  std::string Origem{};  // the element or product field it comes from ("qCom", "CADPRO FATORE")
  std::string Lido{};    // the text a number was read from
};

// One item as it will be written: its record, its movement (none when CADPRO does not know
// the code) and whether the missing product is to be reported.
struct TImportador::TItemPlanejado {
  std::string Item;  // nItem in three digits
  std::string Codigo, Descricao;
  std::vector<TValor> Registro;
  std::vector<TValor> Movimento;
  bool Avisar = false;
};

namespace {

using TValor = TImportador::TValor;

TValor Texto(const char* campo, std::string texto) {
  return {.Campo = campo, .Tipo = 'C', .Texto = std::move(texto)};
}

TValor Numero(const char* campo, std::string lido, const char* origem) {
  const double v = ValorNumerico(lido);
  return {.Campo = campo, .Tipo = 'N', .Numero = v, .Origem = origem, .Lido = std::move(lido)};
}

TValor NumeroDoProduto(TDbfTabela& p, const char* origem, const char* destino) {
  return {.Campo = destino, .Tipo = 'N', .Numero = p.Numero(origem), .Origem = std::string("CADPRO ") + origem,
          .Lido = Trim(p.Bytes(origem))};
}

// A product value into the movement: numbers as numbers, texts as the shop's bytes, whatever
// the two tables' widths.
TValor DoProduto(TDbfTabela& p, const char* origem, const char* destino) {
  const char tipo = p.Campo(origem).Tipo;
  if (tipo == 'N' || tipo == 'F') return NumeroDoProduto(p, origem, destino);
  return {.Campo = destino, .Tipo = 'B', .Texto = p.Texto(origem), .Origem = std::string("CADPRO ") + origem};
}

void Gravar(TDbfTabela& t, const std::vector<TValor>& valores) {
  for (const TValor& v : valores) {
    switch (v.Tipo) {
      case 'N': t.GravarNumero(v.Campo, v.Numero); break;
      case 'D': t.GravarData(v.Campo, v.Data); break;
      case 'B': t.GravarTexto(v.Campo, v.Texto); break;
      default: t.GravarTextoUtf8(v.Campo, v.Texto); break;
    }
  }
}

// Why the table cannot take changes now (read-only, an index it cannot keep), or "". A bag
// left marked by a killed run is not among them: the recovery builds it again or says why not.
std::string Impedimento(TDbfTabela& t) {
  if (t.SomenteLeitura()) return "aberta somente para leitura";
  for (std::size_t i = 1; i <= t.QuantidadeIndices(); ++i)
    if (std::string porque = t.Indice(i)->ImpedeAlteracao(); !porque.empty()) return porque;
  for (std::size_t i = 0; i < t.QuantidadeBags(); ++i)
    if (std::string porque = t.Bag(i).Impedimento(); !porque.empty() && !t.Bag(i).Interrompida())
      return t.Bag(i).Arquivo().filename().string() + ", " + porque;
  return {};
}

// A value read from the file, as a message shows it: long texts cut.
std::string Resumo(const std::string& texto) {
  const std::string_view t = Aparar(texto);
  if (t.size() <= 24) return "\"" + std::string(t) + "\"";
  return "\"" + std::string(t.substr(0, 20)) + "...\" (" + std::to_string(t.size()) + " caracteres)";
}

std::string NomeDaTabela(const TDbfTabela& t) { return t.Arquivo().filename().string(); }

bool Acrescentado(TDbfTabela& t) {
  // Another station's file lock on a shared table lasts a moment: a few tries.
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    if (t.Acrescentar()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A record another station may hold for a moment: a few tries.
bool Travado(TDbfTabela& t, std::uint32_t registro) {
  for (int tentativa = 0; tentativa < 20; ++tentativa) {
    if (t.TravarRegistro(registro)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// --- the journal of the writing step ---------------------------------------------------------

// What the writing step of an import does, as its journal keeps it: the earlier movements
// (every record up to the count the movement table had once they were locked) are deleted,
// the item table is emptied, and these records are written.
struct TDiario {
  TVariante Variante = TVariante::Saida;
  std::string Nota{}, Arquivo{};
  std::uint32_t MovimentosAntes = 0;
  std::vector<std::vector<TValor>> Itens{}, Movimentos{};
};

constexpr std::string_view kCabecalhoDoDiario = "ZELT IMPORTACAO XML 1";
constexpr std::string_view kSeloDoDiario = "FIM ";
// A journal holds a note's records: a note of 990 items with long texts measures a few
// megabytes. Past this it is no import's journal, and it is neither written (the import is
// refused before any table changes) nor read (not a byte past the bound).
constexpr std::size_t kMaiorDiario = 32u << 20;

// Each byte that could break a line into other words is written as %XX.
std::string Escapado(std::string_view s) {
  std::string r;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      r += b;
    } else {
      r += ch;
    }
  }
  return r;
}

std::string Desescapado(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    unsigned v = 0;
    if (i + 2 >= s.size() || std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr != s.data() + i + 3)
      throw EZeltException("valor mal escrito");
    r += static_cast<char>(v);
    i += 2;
  }
  return r;
}

std::string TextoDoDiario(const TDiario& d) {
  std::string r(kCabecalhoDoDiario);
  r += "\nVARIANTE ";
  r += d.Variante == TVariante::Saida ? "SAIDA" : "ENTRADA";
  r += "\nNOTA =" + Escapado(d.Nota) + "\nARQUIVO =" + Escapado(d.Arquivo) +
       "\nMOVIMENTOS " + std::to_string(d.MovimentosAntes) + "\n";
  for (const auto& [marca, registros] : {std::pair{'I', &d.Itens}, std::pair{'M', &d.Movimentos}}) {
    for (const auto& registro : *registros) {
      r += std::string("REGISTRO ") + marca + "\n";
      for (const TValor& v : registro) {
        std::string valor;
        if (v.Tipo == 'N') {
          char b[32];
          valor.assign(b, std::to_chars(b, b + sizeof b, v.Numero).ptr);
        } else if (v.Tipo == 'D') {
          valor = v.Data.IsUnset() ? std::string() : v.Data.Format("yyyymmdd");
        } else {
          valor = v.Texto;
        }
        r += "V " + v.Campo + " " + v.Tipo + " =" + Escapado(valor) + "\n";
      }
    }
  }
  // The seal tells a whole journal from one the disk damaged or a kill cut short.
  return SelarDiario(r, kSeloDoDiario);
}

// The journal read back from its lines (the seal judged by the caller: inteiro). The note and
// the file are filled in whenever the journal names them, also when it turns out damaged
// (false), so that the message can say which note it was.
bool LerDiario(const std::string& texto, bool inteiro, TDiario& d) {
  std::istringstream linhas(texto);
  std::string linha;
  std::getline(linhas, linha);
  if (linha != kCabecalhoDoDiario) return false;
  std::vector<TValor>* registro = nullptr;
  bool conhecida = false;
  try {
    while (std::getline(linhas, linha)) {
      const auto palavra = linha.substr(0, linha.find(' '));
      const std::string resto = linha.size() > palavra.size() ? linha.substr(palavra.size() + 1) : std::string();
      const auto valor = [&](std::string_view v) {
        if (!v.starts_with('=')) throw EZeltException("valor mal escrito");
        return Desescapado(v.substr(1));
      };
      if (palavra == "VARIANTE") {
        // Read on (the note is named in the message), but no import of another kind is ever
        // finished from it: its records would go to that kind's tables.
        conhecida = resto == "ENTRADA" || resto == "SAIDA";
        d.Variante = resto == "ENTRADA" ? TVariante::Entrada : TVariante::Saida;
      } else if (palavra == "NOTA") {
        d.Nota = valor(resto);
      } else if (palavra == "ARQUIVO") {
        d.Arquivo = valor(resto);
      } else if (palavra == "MOVIMENTOS") {
        if (std::from_chars(resto.data(), resto.data() + resto.size(), d.MovimentosAntes).ec != std::errc())
          return false;
      } else if (palavra == "REGISTRO") {
        if (resto != "I" && resto != "M") return false;
        registro = &(resto == "I" ? d.Itens : d.Movimentos).emplace_back();
      } else if (palavra == "V" && registro != nullptr) {
        const auto p1 = resto.find(' ');
        if (p1 == std::string::npos || p1 + 3 > resto.size() || resto[p1 + 2] != ' ') return false;
        TValor v{.Campo = resto.substr(0, p1), .Tipo = resto[p1 + 1]};
        const std::string lido = valor(std::string_view(resto).substr(p1 + 3));
        if (v.Tipo == 'N') {
          if (std::from_chars(lido.data(), lido.data() + lido.size(), v.Numero).ec != std::errc()) return false;
        } else if (v.Tipo == 'D') {
          int a = 0, m = 0, dia = 0;
          if (!lido.empty() && std::sscanf(lido.c_str(), "%4d%2d%2d", &a, &m, &dia) != 3) return false;
          if (!lido.empty()) v.Data = TDateTime::EncodeDate(a, m, dia);
        } else {
          v.Texto = lido;
        }
        registro->push_back(std::move(v));
      } else {
        return false;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return inteiro && conhecida;
}

// Removes the journal. Its removal need not reach the disk before anything else: a journal
// that comes back after a power cut is finished again, which writes nothing new.
void RemoverDiario(const fs::path& arquivo) {
  std::error_code ec;
  fs::remove(arquivo, ec);
  if (const int fd = ::open(arquivo.parent_path().empty() ? "." : arquivo.parent_path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

// Whether the current record holds these values as Gravar writes them.
bool Confere(const TDbfTabela& t, const std::vector<TValor>& valores) {
  for (const TValor& v : valores) {
    const int i = t.IndiceCampo(v.Campo);
    if (i < 0) return false;
    const TDbfCampo& c = t.Campos()[static_cast<std::size_t>(i)];
    if (v.Tipo == 'N') {
      if (std::fabs(t.Numero(v.Campo) - v.Numero) > 0.5 * std::pow(10.0, -c.Decimais) + 1e-9) return false;
    } else if (v.Tipo == 'D') {
      if (Trim(t.Bytes(v.Campo)) != (v.Data.IsUnset() ? std::string() : v.Data.Format("yyyymmdd"))) return false;
    } else if (c.Tipo == 'M') {
      return false;  // memos are never compared: the record counts as someone else's
    } else {
      std::string esperado = v.Tipo == 'B' ? v.Texto : t.DoUtf8(v.Texto);
      if (esperado.size() > c.Tamanho) esperado.resize(c.Tamanho);
      if (Trim(t.Bytes(v.Campo)) != Trim(esperado)) return false;
    }
  }
  return true;
}

// A record appended and never written: every field empty.
bool EmBranco(const TDbfTabela& t) {
  for (std::size_t i = 0; i < t.Campos().size(); ++i)
    if (!t.Vazio(i)) return false;
  return true;
}

// The writing step on the open tables, from the journal; raises on any failure, with the
// tables as far as it got. retomada: a killed run's step is finished, so the movements after
// the journal's count may already hold the first of the note's movements (kept, in order), or
// a record appended and never written (deleted); any other record there is another station's.
void Escrever(const TDiario& d, TDbfTabela& itens, TDbfTabela& movimento, bool retomada,
              const std::function<void()>& aposGravar) {
  const auto gravou = [&] {
    if (aposGravar) aposGravar();
  };
  // The movements' bag marked once, on the disk, for the whole step; the mark comes off once
  // the records are on the disk, so that a power cut leaves it for the next open.
  TDbfLote lote(movimento);
  const std::uint32_t antes = std::min(d.MovimentosAntes, movimento.QuantidadeRegistros());
  for (std::uint32_t r = 1; r <= antes; ++r) {
    movimento.Ir(r);
    if (movimento.Excluido()) continue;
    if (!Travado(movimento, r))
      throw EZeltException("o registro " + std::to_string(r) + " de " + NomeDaTabela(movimento) +
                           " está em uso em outra estação");
    movimento.Excluir();
    movimento.DestravarRegistro(r);
    gravou();
  }
  std::size_t feitos = 0;
  if (retomada) {
    const std::uint32_t total = movimento.QuantidadeRegistros();
    for (std::uint32_t r = antes + 1; r <= total; ++r) {
      movimento.Ir(r);
      if (movimento.Excluido()) continue;
      if (feitos < d.Movimentos.size() && Confere(movimento, d.Movimentos[feitos])) {
        ++feitos;
      } else if (EmBranco(movimento) && movimento.TravarRegistro(r) && EmBranco(movimento)) {
        movimento.Excluir();
        movimento.DestravarRegistro(r);
        gravou();
      } else {
        movimento.DestravarRegistro(r);
      }
    }
  }
  itens.Zap();
  gravou();
  for (const auto& registro : d.Itens) {
    itens.Acrescentar();
    Gravar(itens, registro);
    itens.Destravar();
    gravou();
  }
  for (std::size_t k = feitos; k < d.Movimentos.size(); ++k) {
    if (!Acrescentado(movimento))
      throw EZeltException("a tabela " + NomeDaTabela(movimento) + " está travada por outra estação");
    Gravar(movimento, d.Movimentos[k]);
    movimento.Destravar();
    gravou();
  }
  // Both tables on the disk before the journal goes.
  itens.Commit();
  movimento.Commit();
  lote.Concluir();
  gravou();
}

// --- the indexes of the tables the step writes ---------------------------------------------------

// Every bag of the table checked against its records and built again from them when it does
// not match: a run killed inside an append may have left a key on a record that never got its
// bytes (a file of an earlier version, or of another program, unmarked), and the step's own
// writes would keep that key beside the one they add, so that a seek of the code lands on the
// blank record first. Checked and rebuilt with the table alone when no other station has it
// open; else only checked, and a mismatch seen on every look (not a change of the other
// station in flight) raises saying so, before anything is written. A bag rebuilt is noted
// among the table's notices, beside those of its open (a bag a killed run left marked).
void ConferirIndices(TDbfTabela& t) {
  for (std::size_t i = 0; i < t.QuantidadeBags(); ++i) {
    TDbfCdx& bag = t.Bag(i);
    const auto confere = [&] { return !bag.Interrompida() && VerificarCdx(bag, t).empty(); };
    bool refeita = false;
    const bool sozinha = t.SozinhaNaTabela([&] {
      if (confere()) return;
      bag.Reconstruir(t);
      refeita = true;
    });
    const std::string nome = bag.Arquivo().filename().string();
    if (refeita) t.AnotarAviso(TDbfAviso::TTipo::IndiceNaoConferia, bag.Arquivo());
    if (sozinha) continue;
    bool conferiu = confere();
    for (int tentativa = 0; tentativa < 3 && !conferiu; ++tentativa) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      conferiu = confere();
    }
    if (!conferiu)
      throw EZeltException(
          "o índice " + nome + " não confere com os registros de " + NomeDaTabela(t) +
          ", e só pode ser reconstruído com essa tabela fechada nas outras estações");
  }
}

// What the table layer mended on opening the tables, and what the recovery rebuilt: one line
// each, "\r\n" before each.
std::string LinhasDosAvisos(const std::vector<const TDbfTabela*>& tabelas) {
  std::string r;
  for (const TDbfTabela* t : tabelas)
    for (const TDbfAviso& aviso : t->Avisos()) r += "\r\n" + aviso.Texto() + ".";
  return r;
}

// The lines that close the recovery's message: what was mended, then "Os índices de LANCTO2
// conferem com os registros." (nothing about indexes when neither table has one).
std::string LinhasDosIndices(const std::vector<const TDbfTabela*>& tabelas) {
  std::vector<std::string> nomes;
  for (const TDbfTabela* t : tabelas)
    if (t->QuantidadeBags() > 0) nomes.push_back(t->Arquivo().stem().string());
  std::string r = LinhasDosAvisos(tabelas);
  if (nomes.empty()) return r;
  r += "\r\nOs índices de " + nomes[0];
  for (std::size_t i = 1; i < nomes.size(); ++i) r += " e " + nomes[i];
  return r + " conferem com os registros.";
}

// "da nota 77 (arquivo nota.xml) no Dunvar"
std::string DaNota(const TDiario& d) {
  return "da nota " + (d.Nota.empty() ? std::string("(sem número)") : d.Nota) +
         (d.Arquivo.empty() ? std::string() : " (arquivo " + d.Arquivo + ")") + " no " + Textos(d.Variante).Programa;
}

// The import that could not be finished: its note is to be imported again, or the program
// opened again (which tries to finish it).
std::string MensagemNaoConcluida(const TDiario& d, const std::string& porque) {
  const TTextos& t = Textos(d.Variante);
  return std::string("A importação ") + DaNota(d) + " foi interrompida antes do fim e não pôde ser concluída: " +
         porque + ".\r\nAs tabelas " + t.TabelaItens + " e " + t.TabelaMovimento +
         " estão incompletas. Abra o programa de novo para concluí-la, ou importe essa nota outra vez no " +
         t.Programa + ".";
}

const TDbfAmbiente kAmbienteDaEscrita{
    .Deleted = true, .Exact = false, .FormatoData = "dd/mm/yyyy", .Century = true, .Epoch = 1980};

// The variant's item table (exclusive) and movement table (shared, with its bag).
std::unique_ptr<TDbfTabela> AbrirItens(const fs::path& pasta, TVariante v, const TDbfAmbiente& ambiente) {
  return TDbfTabela::Abrir(pasta / Textos(v).TabelaItens, {.Modo = TDbfModo::Exclusivo, .Ambiente = &ambiente});
}

std::unique_ptr<TDbfTabela> AbrirMovimento(const fs::path& pasta, TVariante v, const TDbfAmbiente& ambiente) {
  auto t = TDbfTabela::Abrir(pasta / Textos(v).TabelaMovimento,
                             {.Modo = TDbfModo::Compartilhado, .Ambiente = &ambiente});
  t->AbrirIndice(pasta / Textos(v).TabelaMovimento);
  return t;
}

// The journal's field that its table lacks, or holds values of another kind: "" when each
// value has its field. A journal naming another table's fields is no journal of this import.
std::string CampoAlheio(const TDbfTabela& t, const std::vector<std::vector<TValor>>& registros) {
  for (const auto& registro : registros) {
    for (const TValor& v : registro) {
      const int i = t.IndiceCampo(v.Campo);
      const char tipo = i < 0 ? ' ' : t.Campos()[static_cast<std::size_t>(i)].Tipo;
      const bool cabe = v.Tipo == 'N' ? tipo == 'N' || tipo == 'F'
                        : v.Tipo == 'D' ? tipo == 'D'
                                        : tipo == 'C' || tipo == 'M';
      if (!cabe)
        return i < 0 ? "ele grava no campo " + v.Campo + ", que a tabela " + NomeDaTabela(t) + " não tem"
                     : "ele grava no campo " + v.Campo + " da tabela " + NomeDaTabela(t) +
                           " um valor de outro tipo";
    }
  }
  return {};
}

// Finishes one journal's import; the message to show, and whether it was finished.
std::pair<bool, std::string> Concluir(const fs::path& pasta, const fs::path& arquivo, TVariante variante,
                                      const TAvisos& avisos) {
  TDiario d{.Variante = variante};
  const std::string nome = arquivo.filename().string();
  // Read as every journal is: a regular file, never a link, not a byte past the bound.
  const TDiarioSelado lido = LerDiarioSelado(arquivo, kMaiorDiario, kSeloDoDiario);
  if (lido.Estado == TEstadoDoDiario::Ilegivel)
    return {false, MensagemNaoConcluida(d, "o registro dessa importação (" + nome +
                                               ") não pôde ser lido: " + lido.Detalhe)};
  const bool inteiro = lido.Estado == TEstadoDoDiario::Inteiro;
  if (!LerDiario(lido.Texto, inteiro, d) || d.Variante != variante) {
    d.Variante = variante;  // the journal's name says whose it is
    return {false, MensagemNaoConcluida(d, "o registro dessa importação (" + nome + ") está danificado")};
  }
  std::string indices;
  try {
    // Each value to a field of its table, looked at before any open that may write (a bag left
    // marked is built again on a writable open): a journal naming other fields changes nothing.
    for (const auto& [tabela, registros] : {std::pair{Textos(variante).TabelaItens, &d.Itens},
                                            std::pair{Textos(variante).TabelaMovimento, &d.Movimentos}}) {
      const auto t = TDbfTabela::Abrir(pasta / tabela, {.Modo = TDbfModo::Compartilhado,
                                                        .SomenteLeitura = true,
                                                        .Ambiente = &kAmbienteDaEscrita});
      if (const std::string porque = CampoAlheio(*t, *registros); !porque.empty())
        return {false, MensagemNaoConcluida(d, "o registro dessa importação (" + nome + ") não é dela: " + porque)};
    }
    auto itens = AbrirItens(pasta, variante, kAmbienteDaEscrita);
    auto movimento = AbrirMovimento(pasta, variante, kAmbienteDaEscrita);
    for (TDbfTabela* t : {movimento.get(), itens.get()})
      if (const std::string porque = Impedimento(*t); !porque.empty())
        return {false, MensagemNaoConcluida(d, "a tabela " + NomeDaTabela(*t) + " não pode ser alterada: " + porque)};

    // Before the first write: what the step writes then keeps the indexes as it finds them.
    for (TDbfTabela* t : {movimento.get(), itens.get()}) ConferirIndices(*t);
    Escrever(d, *itens, *movimento, true, avisos.AposGravar);
    indices = LinhasDosIndices({movimento.get(), itens.get()});
  } catch (const std::exception& e) {
    return {false, MensagemNaoConcluida(d, e.what())};
  }
  RemoverDiario(arquivo);
  if (avisos.AposGravar) avisos.AposGravar();
  const TTextos& t = Textos(variante);
  return {true, std::string("A importação ") + DaNota(d) +
                    " foi interrompida antes do fim e foi concluída agora: " + t.TabelaItens +
                    " e " + t.TabelaMovimento + " têm todos os itens e movimentos dessa nota." +
                    indices};
}

}  // namespace

fs::path ArquivoDoDiario(const fs::path& pasta, TVariante variante) {
  return pasta / (std::string("IMPORTACAO_") + Textos(variante).TabelaItens + ".JNL");
}

bool ConcluirImportacaoInterrompida(const fs::path& pasta, const TAvisos& avisos) {
  bool concluidas = true;
  std::unique_ptr<TDbfTabela> trabalho;
  bool conferido = false;
  for (TVariante v : {TVariante::Saida, TVariante::Entrada}) {
    const fs::path arquivo = ArquivoDoDiario(pasta, v);
    // A journal's write that died leaves its temporary file beside the tables until the next
    // import's journal takes it over: it goes now, and the start says so.
    for (const fs::path& sobra : RemoverTemporariosAbandonados(arquivo))
      avisos.Mensagem("Removido o arquivo temporário " + sobra.filename().string() +
                      ", deixado por uma importação interrompida.");
    std::error_code ec;
    const fs::file_status estado = fs::symlink_status(arquivo, ec);
    if (!fs::exists(estado)) continue;
    // A link, a FIFO, a folder or a device under the journal's name is no import's journal: it
    // is never opened (a FIFO would hold the start for ever, a link lead out of the folder), nor
    // is one far longer than any journal read; the start says what it is.
    std::string natureza;
    if (fs::is_symlink(estado))
      natureza = "é um atalho (link simbólico) para outro arquivo";
    else if (!fs::is_regular_file(estado))
      natureza = DescricaoDoArquivoNaoRegular(arquivo);
    else if (const std::uintmax_t tamanho = fs::file_size(arquivo, ec); !ec && tamanho > kMaiorDiario)
      natureza = "tem " + std::to_string(tamanho) + " bytes, muito mais do que o registro de uma importação";
    if (!natureza.empty()) {
      concluidas = false;
      avisos.Mensagem(
          "O registro de importação " + arquivo.filename().string() + " " + natureza +
          ": não foi lido, e nenhuma tabela foi alterada.\r\nRemova-o da pasta das tabelas.");
      continue;
    }
    if (!conferido) {
      // An import writes while it holds the work table: held by another station, the journal
      // is that import's, and it finishes it itself.
      conferido = true;
      try {
        trabalho = TDbfTabela::Abrir(pasta / "NFE_TEXT.DBF", {.Modo = TDbfModo::Exclusivo});
      } catch (const EZeltDbfCompartilhamento&) {
        return true;
      } catch (const EZeltDbfException&) {
        // missing or unreadable: no import holds it
      }
    }
    const auto [concluida, mensagem] = Concluir(pasta, arquivo, v, avisos);
    concluidas = concluidas && concluida;
    avisos.Mensagem(mensagem);
  }
  return concluidas;
}

namespace {
}  // namespace

TImportador::TImportador(TVariante variante, fs::path pasta, TAvisos avisos,
                         const TRelogio& relogio)
    : FVariante(variante),
      FPasta(std::move(pasta)),
      FAvisos(std::move(avisos)),
      FRelogio(relogio) {}

TImportador::~TImportador() = default;

void TImportador::Recusar(const std::string& porque) const {
  FAvisos.Mensagem(porque + "\r\n" + kNenhumaTabelaAlterada);
}

bool TImportador::Preparar(const fs::path& xml) {
  FPlano.clear();
  FArquivoXml = xml.filename().string();
  // A regular file only (a FIFO is never waited on), and never read past the bound of an NF-e:
  // a file far beyond any is refused without being read into memory.
  const TZeltXmlLimites limites;
  std::string texto;
  try {
    texto = LerArquivo(xml, limites.TamanhoMaximo);
  } catch (const EZeltException&) {
    Recusar("Erro ao tentar abrir o arquivo:" + xml.string() + ". Finalizando o processo");
    return false;
  }
  try {
    std::uintmax_t tamanho = texto.size();
    std::error_code ec;
    if (const auto real = fs::file_size(xml, ec); tamanho > limites.TamanhoMaximo && !ec)
      tamanho = std::max(tamanho, real);  // said with the size it has
    ConferirTamanhoXml(tamanho, limites);
  } catch (const EZeltXmlException& e) {
    Recusar("Erro ao processar o arquivo " + xml.filename().string() + ": " + e.what() + ".");
    return false;
  }
  if (texto.empty()) {
    Recusar("O arquivo " + xml.filename().string() + " está vazio (0 bytes): não há nenhuma NF-e nele.");
    return false;
  }
  auto lido = AchatarXml(texto);
  if (!lido.Erro.empty()) {
    Recusar(lido.Erro);
    return false;
  }
  if (lido.Documento == TReconhecimento::OutroDocumento) {
    Recusar("O arquivo " + xml.filename().string() + " não é uma NF-e: o documento é <" + lido.Raiz +
            ">, e a importação lê somente NFe ou nfeProc do namespace " + kNamespaceNfe + ".");
    return false;
  }
  if (lido.Documento == TReconhecimento::NFeSemItens) {
    Recusar("A NF-e do arquivo " + xml.filename().string() + " não tem itens (det com nItem de 1 a 999).");
    return false;
  }
  if (!CriarTabelaDeTrabalho(lido.Linhas) || !AbrirTabelasDaLoja()) return false;
  try {
    return Planejar();
  } catch (const EZeltDbfException& e) {
    Recusar(e.what());
    return false;
  }
}

bool TImportador::CriarTabelaDeTrabalho(const std::vector<TLinhaNfe>& linhas) {
  const fs::path trabalho = FPasta / "NFE_TEXT.DBF";
  try {
    // Another station's open keeps us out; an old work table we cannot read is replaced.
    std::error_code ec;
    if (fs::exists(trabalho, ec)) {
      try {
        TDbfTabela::Abrir(trabalho, {.Modo = TDbfModo::Exclusivo})->Fechar();
      } catch (const EZeltDbfCompartilhamento&) {
        throw;
      } catch (const EZeltDbfException&) {}
    }
    // Not synced: every import makes it anew from the chosen file and no step relies on what
    // a power cut leaves of it, while syncing it at the close (some 10 MB with its memo and
    // bag for a note of 990 items) cost the import more than the shop's tables' own syncs.
    FTrabalho = TDbfTabela::Criar(
        trabalho,
        {{"CAMPO", 'C', 20}, {"TIPO", 'C', 20}, {"CONTEUDO", 'M', 10}, {"CHAVE", 'C', 150}},
        {.Substituir = true,
         .Abertura = {.Modo = TDbfModo::Exclusivo, .FsyncNoCommit = false, .Ambiente = &FAmbiente}});
  } catch (const EZeltDbfCompartilhamento&) {
    Recusar(std::string("Abertura do arquivo NFE_TEXT.DBF") + Textos(FVariante).FimMensagemEmUso);
    return false;
  }
  // The bag is made anew with the table: one left damaged by an interrupted run, in whatever
  // letter case, goes with the old records.
  const fs::path bag = FPasta / "tmpNFE_TEXT.cdx";
  std::error_code ec;
  for (int i = 0; i < 8 && fs::remove(LocalizarArquivo(bag), ec); ++i) {}
  for (const auto& l : linhas) {
    FTrabalho->Acrescentar();
    FTrabalho->GravarTexto("CAMPO", l.Campo);
    FTrabalho->GravarTexto("TIPO", l.Tipo);
    FTrabalho->GravarMemo("CONTEUDO", l.Conteudo);
    FTrabalho->GravarTexto("CHAVE", l.Chave);
  }
  // Built once over the written records: the same keys, equal keys in the order the records
  // were appended, as a tag kept up to date through every append, without its cost per key.
  FTrabalho->CriarTag({.Nome = "TMPNFE_TEX", .Chave = "UPPER(CHAVE)"}, bag);
  return true;
}

bool TImportador::AbrirTabelasDaLoja() {
  try {
    FProdutos = TDbfTabela::Abrir(FPasta / "CADPRO",
                                  {.Modo = TDbfModo::Compartilhado, .Ambiente = &FAmbienteExato});
    FProdutos->AbrirIndice(FPasta / "CADPRO");
    // A product the bag lacks but the table has (a bag another program left behind) is found in
    // the table, and the bag is not read any more: never "Anote este Produto" for a product the
    // shop has.
    FProdutos->ConferirAusencias(true);
    FMovimento = AbrirMovimento(FPasta, FVariante, FAmbiente);
    FItens = AbrirItens(FPasta, FVariante, FAmbiente);
  } catch (const EZeltDbfException& e) {
    Recusar(std::string("Não foi possível abrir as tabelas da loja. ") + e.what());
    return false;
  }
  // What the open mended after a program killed at another time (an index rebuilt, a half-made
  // append cut off) is the shop's to know, before any other box.
  if (const std::string mendado =
          LinhasDosAvisos({FProdutos.get(), FMovimento.get(), FItens.get()});
      !mendado.empty())
    FAvisos.Mensagem(mendado.substr(2));
  FAvisosDosProdutos = FProdutos->Avisos().size();
  for (TDbfTabela* t : {FMovimento.get(), FItens.get()}) {
    if (const std::string porque = Impedimento(*t); !porque.empty()) {
      Recusar("A tabela " + NomeDaTabela(*t) + " não pode ser alterada: " + porque + ".");
      return false;
    }
  }
  return true;
}

bool TImportador::Planejar() {
  const bool saida = FVariante == TVariante::Saida;
  const std::string nota = PegaTexto("/NFE/INFNFE/IDE/NNF");
  FNota = nota;
  std::string cliente, cgc, natop;
  if (saida) {
    cliente = PegaTexto("/NFE/INFNFE/DEST/XNOME");
    cgc = PegaTexto("/NFE/INFNFE/DEST/CNPJ");
    natop = PegaTexto("/NFE/INFNFE/IDE/NATOP");
  }
  const TDateTime hoje = FRelogio.Agora().DateOf();
  FProdutos->DefinirOrdemPorNome("CODFOR2");
  std::string anterior;
  for (int i = 1; i <= 999; ++i) {
    const std::string n = TresDigitos(i);
    if (!FTrabalho->Buscar("/NFE/INFNFE/DET" + n)) continue;
    TItemPlanejado item;
    item.Item = n;
    item.Codigo = PegaTexto("/NFE/INFNFE/DET/PROD/CPROD" + n);
    item.Descricao = PegaTexto("/NFE/INFNFE/DET/PROD/XPROD" + n);
    const std::string qtde = PegaBruto("/NFE/INFNFE/DET/PROD/QCOM" + n);
    const std::string unidade = PegaTexto("/NFE/INFNFE/DET/PROD/UCOM" + n);
    const std::string unitario = PegaTexto("/NFE/INFNFE/DET/PROD/VUNCOM" + n);
    const std::string total = PegaTexto("/NFE/INFNFE/DET/PROD/VPROD" + n);
    const std::string ncm = PegaTexto("/NFE/INFNFE/DET/PROD/NCM" + n);
    const std::string cfop = PegaTexto("/NFE/INFNFE/DET/PROD/CFOP" + n);
    const std::string impostos = PegaTexto("/NFE/INFNFE/DET/IMPOSTO/VTOTTRIB" + n);
    const std::string desconto = saida ? PegaTexto("/NFE/INFNFE/DET/PROD/VDESC" + n) : "";
    // A code equal to the previous one, or its beginning, is not reported again.
    item.Avisar = !anterior.starts_with(item.Codigo);
    if (item.Avisar) anterior = item.Codigo;

    item.Registro = {Texto("CODIGO", item.Codigo),
                     Texto("DESCRICAO", item.Descricao),
                     Numero("QTDE", qtde, "qCom"),
                     Texto("UNIDADE", unidade),
                     Numero("PRECO", unitario, "vUnCom"),
                     Numero("TOTAL", total, "vProd"),
                     Numero("VL_UNITA", unitario, "vUnCom"),
                     Texto("NCM", ncm),
                     Texto("CFOP", cfop),
                     Texto("NOTA", nota),
                     Numero("IMPOSTOS", impostos, "vTotTrib")};
    const std::vector<TValor> doDestinatario{Texto("CLIENTE", cliente), Texto("CGC", cgc),
                                             Numero("COMAUTOR", desconto, "vDesc"),
                                             Texto("NATOP", natop)};
    if (saida) item.Registro.insert(item.Registro.end(), doDestinatario.begin(), doDestinatario.end());

    // The exact supplier code: a code that only begins a longer one is another product.
    if (!item.Codigo.empty() && FProdutos->Buscar(FProdutos->DoUtf8(item.Codigo))) {
      TDbfTabela& p = *FProdutos;
      // A margin of 0 takes the product's percentage.
      auto margem = [&](const char* mar, const char* perc, const char* destino) {
        return NumeroDoProduto(p, p.Numero(mar) == 0 ? perc : mar, destino);
      };
      item.Movimento = {Texto("CODFOR", item.Codigo),
                        DoProduto(p, "CODIGO", "CODIGO"),
                        Texto("DESCRICAO", item.Descricao),
                        Numero("QTDE", qtde, "qCom"),
                        Numero("PRECO", unitario, "vUnCom"),
                        Numero("TOTAL", total, "vProd"),
                        Texto("UNIDADE", unidade),
                        DoProduto(p, "FATORE", "EMBALAGEM"),
                        DoProduto(p, "GRUPO", "GRUPO"),
                        DoProduto(p, "SUBGRUPO", "SUBGRUPO"),
                        Numero("QTBALCAO", qtde, "qCom"),
                        NumeroDoProduto(p, "PRECOCUSTO", "PRECO_ESTO"),
                        Numero("QTNF", qtde, "qCom"),
                        DoProduto(p, "SITUTRIB", "CF"),
                        Numero("VL_UNITA", unitario, "vUnCom"),
                        Numero("VL_CUES", unitario, "vUnCom"),
                        Texto("SERIE_NF", "1"),
                        Texto("CFOP", cfop),
                        Texto("EMITENTE", "P"),
                        DoProduto(p, "CODIGO1", "CST"),
                        Texto("NCM", ncm),
                        NumeroDoProduto(p, "ICMS_AL", "ICMS_AL"),
                        NumeroDoProduto(p, "IPI_AL2", "IPI_AL"),
                        NumeroDoProduto(p, "FRETE_AL", "FRETE_AL"),
                        NumeroDoProduto(p, "OUTRO_AL", "OUTRO_AL"),
                        margem("MAR_VISTA", "PERCVISTA", "MAR_VISTA"),
                        margem("MAR_PRAZO", "PERCPRAZO", "MAR_PRAZO"),
                        margem("MAR_ATACA", "PERCATACA", "MAR_ATACA"),
                        NumeroDoProduto(p, "PERCVISTA", "PERCVISTA"),
                        NumeroDoProduto(p, "PERCPRAZO", "PERCPRAZO"),
                        NumeroDoProduto(p, "PERCATACA", "PERCATACA"),
                        Numero("IMPOSTOS", impostos, "vTotTrib")};
      if (saida) {
        item.Movimento.insert(item.Movimento.end(), doDestinatario.begin(), doDestinatario.end());
        item.Movimento.push_back({.Campo = "DATA", .Tipo = 'D', .Data = hoje});
        item.Movimento.push_back(Texto("NOTA", nota));
      }
    }
    FPlano.push_back(std::move(item));
  }
  // A bag of CADPRO found not to match its records while seeking (the products were then found
  // in the table itself), told before any other box.
  if (FProdutos->Avisos().size() > FAvisosDosProdutos) {
    std::string linhas;
    for (std::size_t i = FAvisosDosProdutos; i < FProdutos->Avisos().size(); ++i)
      linhas += (linhas.empty() ? "" : "\r\n") + FProdutos->Avisos()[i].Texto() + ".";
    FAvisosDosProdutos = FProdutos->Avisos().size();
    FAvisos.Mensagem(linhas);
  }
  // Every value against its field before anything is written.
  for (const TItemPlanejado& item : FPlano) {
    for (const auto& [tabela, valores] :
         {std::pair{FItens.get(), &item.Registro}, std::pair{FMovimento.get(), &item.Movimento}}) {
      for (const TValor& v : *valores) {
        if (const std::string erro = Conferir(*tabela, v, item); !erro.empty()) {
          Recusar(erro);
          return false;
        }
      }
    }
  }
  return true;
}

std::string TImportador::Conferir(TDbfTabela& t, const TValor& v, const TItemPlanejado& item) const {
  const std::string tabela = NomeDaTabela(t);
  const int i = t.IndiceCampo(v.Campo);
  if (i < 0) return "A tabela " + tabela + " não tem o campo " + v.Campo + ".";
  const TDbfCampo& c = t.Campos()[static_cast<std::size_t>(i)];
  const char* precisa = nullptr;
  if (v.Tipo == 'N' && c.Tipo != 'N' && c.Tipo != 'F') precisa = "um número";
  else if (v.Tipo == 'D' && c.Tipo != 'D') precisa = "uma data";
  else if ((v.Tipo == 'C' || v.Tipo == 'B') && c.Tipo != 'C' && c.Tipo != 'M') precisa = "um texto";
  else if (c.Tipo == 'M' && t.ArquivoMemo().empty()) precisa = "um texto, e a tabela não tem arquivo de memo";
  if (precisa != nullptr)
    return "O campo " + c.Nome + " da tabela " + tabela + " é do tipo " + c.Tipo + ", e a importação grava nele " +
           precisa + ".";
  if (v.Tipo == 'N' &&
      (!std::isfinite(v.Numero) || FormatarDecimal(v.Numero, c.Decimais).size() > c.Tamanho))
    return "No item " + item.Item + " (código " + item.Codigo + "), o valor " + Resumo(v.Lido) + " de " +
           v.Origem + " não cabe no campo " + c.Nome + " (N " + std::to_string(c.Tamanho) + "," +
           std::to_string(c.Decimais) + ") da tabela " + tabela + ".";
  return {};
}

bool TImportador::TravarMovimentos() {
  // Another station may hold a movement for a moment: a few tries, then the user hears of it,
  // and the movements locked so far are let go untouched.
  for (FMovimento->IrPrimeiro(); !FMovimento->Eof(); FMovimento->Pular()) {
    const std::uint32_t r = FMovimento->Registro();
    if (!Travado(*FMovimento, r)) {
      FMovimento->Destravar();
      Recusar("O registro " + std::to_string(r) + " de " + NomeDaTabela(*FMovimento) +
              " está em uso em outra estação.");
      return false;
    }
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

bool TImportador::ImportarItens() {
  // Every message before the first write: a run killed at one of them has changed nothing.
  for (const TItemPlanejado& item : FPlano)
    if (item.Movimento.empty() && item.Avisar)
      FAvisos.Mensagem("Anote este Produto: " + item.Codigo + " / " + item.Descricao + " e ajuste no Estoque");

  // The earlier import's movements: all locked, or none touched.
  try {
    if (!TravarMovimentos()) return false;
  } catch (const std::exception& e) {
    FMovimento->Destravar();
    Recusar(e.what());
    return false;
  }
  TDiario d{.Variante = FVariante,
            .Nota = FNota,
            .Arquivo = FArquivoXml,
            .MovimentosAntes = FMovimento->QuantidadeRegistros()};
  for (const TItemPlanejado& item : FPlano) {
    d.Itens.push_back(item.Registro);
    if (!item.Movimento.empty()) d.Movimentos.push_back(item.Movimento);
  }
  const fs::path diario = ArquivoDoDiario(FPasta, FVariante);
  const std::string texto = TextoDoDiario(d);
  if (texto.size() > kMaiorDiario) {
    // Its journal would be refused at the next start: the import never begins.
    FMovimento->Destravar();
    Recusar("A nota " + FNota + " é grande demais para o registro da importação (" +
            std::to_string(texto.size() >> 20) + " MB; o limite é " + std::to_string(kMaiorDiario >> 20) +
            " MB): confira os textos dos itens no arquivo " + FArquivoXml + ".");
    return false;
  }
  try {
    GravarArquivo(diario, texto, false);
  } catch (const std::exception& e) {
    FMovimento->Destravar();
    Recusar(std::string("Não foi possível registrar a importação antes de gravá-la: ") + e.what() + ".");
    return false;
  }
  if (FAvisos.AposGravar) FAvisos.AposGravar();
  try {
    Escrever(d, *FItens, *FMovimento, false, FAvisos.AposGravar);
  } catch (const std::exception& e) {
    FAvisos.Mensagem(MensagemNaoConcluida(d, e.what()));
    return false;
  }
  RemoverDiario(diario);
  if (FAvisos.AposGravar) FAvisos.AposGravar();

  if (FVariante == TVariante::Saida) {
    FProdutos->Fechar();
    FMovimento->Fechar();
  } else {
    FProdutos->DefinirOrdemPorNome("CADPRO");
    FMovimento->IrPrimeiro();
  }
  return true;
}

}  // namespace zelt::xmlimport
