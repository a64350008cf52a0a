// fiscal/services/adm_csc_nfce.cpp
#include "fiscal/services/adm_csc_nfce.hpp"

#include <cctype>
#include <exception>

#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// Writes the request by joining strings and reads the answer from a parsed document. Elemento
// inserts its content unchanged, so caller text has to go through Valor first, while numbers and
// converted codes go in directly. The masking function scans raw characters instead of a parsed
// tree, so it also works on text that is cut short or holds one message escaped inside another.
std::string Elemento(std::string_view nome, const std::string& valor) {
  return "<" + std::string(nome) + ">" + valor + "</" + std::string(nome) + ">";
}

// A value from the caller, as element text: escaped, and without what XML cannot carry.
std::string Valor(std::string_view texto) { return EscaparXml(TextoParaXml(std::string(texto))); }

std::string Texto(TZeltXmlNode pai, std::string_view nome) {
  return TextoDoNo(pai.FindAnyNs(nome));
}

// The cast is needed because isalnum is undefined for negative char values, which bytes of
// accented letters can be. The colon is left out, so a prefix and its local name count as two
// names.
bool CaractereDeNome(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

}  // namespace

// ---- TAdmCSCNFCe ----

std::string TAdmCSCNFCe::GerarXML() const {
  std::string xml =
      "<admCscNFCe xmlns=\"" + std::string(kNameSpaceNFe) + "\" versao=\"" + Valor(Versao) + "\">";
  xml += Elemento("tpAmb", CodigoTipoAmbiente(tpAmb));
  xml += Elemento("indOp", CodigoIndOperacao(indOP));
  xml += Elemento("raizCNPJ", Valor(raizCNPJ));
  if (indOP == TpcnIndOperacao::ioRevogaCSC) {
    xml += "<dadosCsc>";
    xml += Elemento("idCsc", CompletarEsquerda(FormatarInteiro(idCsc), 6, '0'));
    xml += Elemento("codigoCsc", Valor(codigoCsc));
    xml += "</dadosCsc>";
  }
  xml += "</admCscNFCe>";
  return xml;
}

std::string TAdmCSCNFCe::ObterNomeArquivo(const TRelogio& relogio) {
  return relogio.Agora().Format("yyyymmddhhnnss") + "-ped-csc.xml";
}

// ---- TRetAdmCSCNFCe ----

bool TRetAdmCSCNFCe::LerXml() {
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return true;
    bool ok = false;
    // Fields are assigned one by one, so a failure further down returns false but leaves the ones
    // already read with their new values.
    versao = raiz.AttributeValue("versao");
    tpAmb = TipoAmbienteDoCodigo(ok, Texto(raiz, "tpAmb"));
    indOP = IndOperacaoDoCodigo(ok, Texto(raiz, "indOp"));
    cStat = InteiroDoNo(raiz.FindAnyNs("cStat"));
    xMotivo = Texto(raiz, "xMotivo");
    // Emptied here so that a second reading replaces the groups instead of adding to them.
    dadosCsc.Clear();
    for (const TZeltXmlNode& d : raiz.FindAllAnyNs("dadosCsc")) {
      TRetdadosCscCollectionItem& item = dadosCsc.New();
      item.idCsc = InteiroDoNo(d.FindAnyNs("idCsc"));
      item.codigoCsc = Texto(d, "codigoCsc");
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- masking ----

std::string MascararCodigosCsc(std::string_view texto) {
  constexpr std::string_view kNome = "codigoCsc";
  constexpr std::string_view kMenor = "&lt;";
  constexpr std::string_view kMaior = "&gt;";
  constexpr std::string_view kCData = "<![CDATA[";
  std::string r;
  std::size_t copiado = 0;
  std::size_t p = 0;
  while ((p = texto.find(kNome, p)) != std::string_view::npos) {
    const std::size_t depois = p + kNome.size();
    // The start of a tag: "<" or "&lt;", maybe a prefix, the name and nothing more of a name.
    std::size_t q = p;
    // Steps back over a prefix: in "<ns:codigoCsc>" q moves from the "c" to the "n", and the tests
    // below then see the "<". A closing tag has "/" at that place, so it matches neither form.
    if (q > 0 && texto[q - 1] == ':') {
      --q;
      while (q > 0 && CaractereDeNome(texto[q - 1])) --q;
    }
    const bool marcacao = q >= 1 && texto[q - 1] == '<';
    const bool escapado =
        q >= kMenor.size() && texto.substr(q - kMenor.size(), kMenor.size()) == kMenor;
    // Moved on before the tests, so that each continue resumes after this name; otherwise the same
    // match would be found forever.
    p = depois;
    if ((!marcacao && !escapado) || (depois < texto.size() && CaractereDeNome(texto[depois])))
      continue;
    // The tag's end is looked for in the form it began with, which also passes over attributes.
    const std::size_t fimTag = marcacao ? texto.find('>', depois) : texto.find(kMaior, depois);
    if (fimTag == std::string_view::npos) break;
    if (texto[fimTag - 1] == '/') continue;  // <codigoCsc/>: nothing to hide
    const std::size_t inicio = fimTag + (marcacao ? 1 : kMaior.size());
    std::size_t fim = std::string_view::npos;
    // CDATA may itself contain "<", so its content runs to "]]>", and the mask replaces the whole
    // section, delimiters included.
    if (marcacao && texto.substr(inicio, kCData.size()) == kCData) {
      fim = texto.find("]]>", inicio);
      if (fim != std::string_view::npos) fim += 3;
    } else {
      fim = marcacao ? texto.find('<', inicio) : texto.find(kMenor, inicio);
    }
    // Content with no end in a cut text is masked to the last character: "<codigoCsc>A1B2" gives
    // "<codigoCsc>****".
    if (fim == std::string_view::npos) fim = texto.size();
    // For "<codigoCsc>A1</codigoCsc>", inicio is 11 and fim is 13: the first 11 characters are
    // copied, the mask stands for "A1", and copying goes on from 13.
    r.append(texto.substr(copiado, inicio - copiado));
    r += "****";
    copiado = fim;
    p = fim;
  }
  r.append(texto.substr(copiado));
  return r;
}

}  // namespace zelt
