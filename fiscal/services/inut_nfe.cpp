// fiscal/services/inut_nfe.cpp
// The inutNFe request as text, and the reading of requests, answers and processed files.
#include "fiscal/services/inut_nfe.hpp"

#include <exception>

#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/assinatura_xml.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// A number zero-padded on the left to at least that many digits.
std::string Digitos(int valor, std::size_t largura) {
  // A longer number is not cut: 1 at width 9 gives "000000001", but 1234 at width 3 stays "1234".
  // Values that must fit a fixed place in the Id have to be in range beforehand.
  return CompletarEsquerda(FormatarInteiro(valor), largura, '0');
}

// The value goes in as given, without escaping, so a caller with free text must escape it first,
// as GerarXML does for xJust.
std::string Elemento(std::string_view nome, const std::string& valor) {
  return "<" + std::string(nome) + ">" + valor + "</" + std::string(nome) + ">";
}

// An empty parent node is accepted and gives an empty text, which lets LerInfInut run on an
// infInut that was not found.
std::string Texto(TZeltXmlNode pai, std::string_view nome) {
  return pai ? TextoDoNo(pai.FindAnyNs(nome)) : std::string();
}
int Inteiro(TZeltXmlNode pai, std::string_view nome) {
  return pai ? InteiroDoNo(pai.FindAnyNs(nome)) : 0;
}
TpcnTipoAmbiente Ambiente(TZeltXmlNode pai) {
  bool ok = false;
  // The ok flag is not looked at: the value the conversion returns is taken whether or not it
  // recognised the code.
  return TipoAmbienteDoCodigo(ok, Texto(pai, "tpAmb"));
}
std::string CNPJouCPF(TZeltXmlNode pai) {
  std::string r = Texto(pai, "CNPJ");
  return r.empty() ? Texto(pai, "CPF") : r;
}

// The fields of an infInut, request or answer (a missing one empty or zero), into r; raises
// for a number or date that does not read.
void LerInfInut(TZeltXmlNode i, TRetInutNFe& r) {
  r.Id = ValorDoAtributo(i, "Id");
  r.tpAmb = Ambiente(i);
  r.verAplic = Texto(i, "verAplic");
  r.cStat = Inteiro(i, "cStat");
  r.xMotivo = Texto(i, "xMotivo");
  r.cUF = Inteiro(i, "cUF");
  r.ano = Inteiro(i, "ano");
  r.CNPJ = CNPJouCPF(i);
  r.Modelo = Inteiro(i, "mod");
  r.Serie = Inteiro(i, "serie");
  r.nNFIni = Inteiro(i, "nNFIni");
  r.nNFFin = Inteiro(i, "nNFFin");
  // The node itself is tested here because this field does not go through Texto or Inteiro, which
  // make that test for the others.
  r.dhRecbto = i ? DataHoraDoNo(i.FindAnyNs("dhRecbto")) : TDateTime();
  r.nProt = Texto(i, "nProt");
  r.xJust = Texto(i, "xJust");
}

}  // namespace

// ---- TRetInutNFe ----

bool TRetInutNFe::LerXml() {
  // An empty text counts as a failure, whereas a text that parses without a root returns true
  // below with the fields untouched.
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return true;
    versao = raiz.AttributeValue("versao");
    const TZeltXmlNode ret = raiz.FindAnyNs("retInutNFe");
    // In a procInutNFe the request and the answer each have an infInut. Searching below retInutNFe
    // first makes sure the answer's is taken; without a retInutNFe below the root, the infInut
    // below the root is used.
    LerInfInut(ret ? ret.FindAnyNs("infInut") : raiz.FindAnyNs("infInut"), *this);
    return true;
  } catch (const std::exception&) {
    // The fields are filled one by one, so those read before a failing number or date keep their
    // new values.
    return false;
  }
}

// ---- TinutNFe ----

std::string TinutNFe::GerarXML() {
  const std::string numero = SomenteNumeros(CNPJ);
  // Both conditions are needed, and the result decides the Id and the element name together. The
  // "000" brings the 11 digits of a CPF to the 14 of a CNPJ, so the Id keeps its 43 characters.
  const bool cpf = cUF == 51 && numero.size() == 11;
  // Padding to four before taking the last two lets both forms of year work: 2024 gives "24", and
  // 24 becomes "0024" and also gives "24".
  const std::string anoQuatro = Digitos(ano, 4);
  ID = "ID" + Digitos(cUF, 2) + anoQuatro.substr(anoQuatro.size() - 2) +
       (cpf ? "000" + numero : numero) + Digitos(modelo, 2) + Digitos(serie, 3) +
       Digitos(nNFIni, 9) + Digitos(nNFFin, 9);
  // Changes the member, so a second call sees 24 instead of 2024; the Id comes out the same both
  // times.
  if (ano > 2000) ano -= 2000;

  std::string xml = "<inutNFe xmlns=\"" + std::string(kNameSpaceNFe) + "\" versao=\"" +
                    EscaparXml(TextoParaXml(Versao)) + "\">";
  xml += "<infInut Id=\"" + ID + "\">";
  xml += Elemento("tpAmb", CodigoTipoAmbiente(tpAmb));
  xml += Elemento("xServ", "INUTILIZAR");
  xml += Elemento("cUF", FormatarInteiro(cUF));
  xml += Elemento("ano", FormatarInteiro(ano));
  xml += Elemento(cpf ? "CPF" : "CNPJ", numero);
  xml += Elemento("mod", FormatarInteiro(modelo));
  // The elements carry plain numbers while the Id carries padded ones: series 1 is "1" here and
  // "001" in the Id.
  xml += Elemento("serie", FormatarInteiro(serie));
  xml += Elemento("nNFIni", FormatarInteiro(nNFIni));
  xml += Elemento("nNFFin", FormatarInteiro(nNFFin));
  // The justification is the one free text of the request: escaped, so that it can neither
  // break the message nor add elements to it.
  xml += Elemento("xJust", EscaparXml(TextoParaXml(xJust)));
  xml += "</infInut>";
  if (!signature.URI.empty()) {
    TGerador g;
    // The namespace is needed: inside the class the plain name finds the member GerarXML, which
    // takes no arguments and hides the free function.
    zelt::GerarXML(signature, g);
    xml += g.ArquivoFormatoXML;
  }
  xml += "</inutNFe>";
  return xml;
}

// Depends on ID, so GerarXML or a reader must have run before; otherwise only the suffix is left.
std::string TinutNFe::ObterNomeArquivo() const { return SomenteNumeros(ID) + "-ped-inu.xml"; }

bool TinutNFe::LerXML(const std::filesystem::path& CaminhoArquivo) {
  // The file is loaded outside the reader's try block, so a loading error reaches the caller as an
  // exception while a parsing error comes back as false.
  return LerXMLFromString(CarregarTextoDoArquivo(CaminhoArquivo));
}

bool TinutNFe::LerXMLFromString(const std::string& AXML) {
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(AXML);
    const TZeltXmlNode raiz = doc.Root();
    if (raiz) {
      XML = AXML;
      TZeltXmlNode n = raiz;
      // The root's name is compared without regard to case. In a processed file the search moves
      // down to inutNFe, so that the answer's infInut is not taken for the request's.
      if (Minusculas(raiz.LocalName()) == "procinutnfe") {
        Versao = raiz.AttributeValue("versao");
        n = raiz.FindAnyNs("inutNFe");
      }
      if (const TZeltXmlNode i = n ? n.FindAnyNs("infInut") : TZeltXmlNode()) {
        // Read into a temporary first: if a number fails to read, the exception leaves before any
        // request field of this object has changed.
        TRetInutNFe pedido;
        LerInfInut(i, pedido);
        ID = pedido.Id;
        tpAmb = pedido.tpAmb;
        cUF = pedido.cUF;
        ano = pedido.ano;
        CNPJ = pedido.CNPJ;
        modelo = pedido.Modelo;
        serie = pedido.Serie;
        nNFIni = pedido.nNFIni;
        nNFFin = pedido.nNFFin;
        xJust = pedido.xJust;
        if (const TZeltXmlNode s = n.FindAnyNs("Signature")) LerAssinaturaDoNo(s, signature);
      }
    }

    TRetInutNFe ret;
    ret.XmlRetorno = AXML;
    // The same text is parsed a second time, now as an answer. A false result here does not make
    // the whole read fail.
    if (ret.LerXml()) {
      // Covers a text that brought no request Id, such as an answer alone, when none was held from
      // before.
      if (ID.empty()) {
        ID = ret.Id;
        tpAmb = ret.tpAmb;
      }
      // Everything the answer says; the justification of the request when it says none.
      const std::string versao = RetInutNFe.versao;
      const std::string xmlRetorno = RetInutNFe.XmlRetorno;
      // The whole-object copy would also replace versao and XmlRetorno, the latter with the full
      // text just read, so both are saved before and put back after.
      RetInutNFe = ret;
      RetInutNFe.versao = versao;
      RetInutNFe.XmlRetorno = xmlRetorno;
      if (RetInutNFe.xJust.empty()) RetInutNFe.xJust = xJust;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zelt
