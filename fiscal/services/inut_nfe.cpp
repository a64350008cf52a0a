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
  return CompletarEsquerda(FormatarInteiro(valor), largura, '0');
}

std::string Elemento(std::string_view nome, const std::string& valor) {
  return "<" + std::string(nome) + ">" + valor + "</" + std::string(nome) + ">";
}

std::string Texto(TZeltXmlNode pai, std::string_view nome) {
  return pai ? TextoDoNo(pai.FindAnyNs(nome)) : std::string();
}
int Inteiro(TZeltXmlNode pai, std::string_view nome) {
  return pai ? InteiroDoNo(pai.FindAnyNs(nome)) : 0;
}
TpcnTipoAmbiente Ambiente(TZeltXmlNode pai) {
  bool ok = false;
  return TipoAmbienteDoCodigo(ok, Texto(pai, "tpAmb"));
}
std::string CNPJouCPF(TZeltXmlNode pai) {
  std::string r = Texto(pai, "CNPJ");
  return r.empty() ? Texto(pai, "CPF") : r;
}

}  // namespace

// ---- TRetInutNFe ----

bool TRetInutNFe::LerXml() {
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return true;
    versao = raiz.AttributeValue("versao");
    const TZeltXmlNode ret = raiz.FindAnyNs("retInutNFe");
    const TZeltXmlNode i = ret ? ret.FindAnyNs("infInut") : raiz.FindAnyNs("infInut");
    Id = ValorDoAtributo(i, "Id");
    tpAmb = Ambiente(i);
    verAplic = Texto(i, "verAplic");
    cStat = Inteiro(i, "cStat");
    xMotivo = Texto(i, "xMotivo");
    cUF = Inteiro(i, "cUF");
    ano = Inteiro(i, "ano");
    CNPJ = CNPJouCPF(i);
    Modelo = Inteiro(i, "mod");
    Serie = Inteiro(i, "serie");
    nNFIni = Inteiro(i, "nNFIni");
    nNFFin = Inteiro(i, "nNFFin");
    dhRecbto = i ? DataHoraDoNo(i.FindAnyNs("dhRecbto")) : TDateTime();
    nProt = Texto(i, "nProt");
    xJust = Texto(i, "xJust");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- TinutNFe ----

std::string TinutNFe::GerarXML() {
  const std::string numero = SomenteNumeros(CNPJ);
  const bool cpf = cUF == 51 && numero.size() == 11;
  const std::string anoQuatro = Digitos(ano, 4);
  ID = "ID" + Digitos(cUF, 2) + anoQuatro.substr(anoQuatro.size() - 2) +
       (cpf ? "000" + numero : numero) + Digitos(modelo, 2) + Digitos(serie, 3) +
       Digitos(nNFIni, 9) + Digitos(nNFFin, 9);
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
  xml += Elemento("serie", FormatarInteiro(serie));
  xml += Elemento("nNFIni", FormatarInteiro(nNFIni));
  xml += Elemento("nNFFin", FormatarInteiro(nNFFin));
  // The justification is the one free text of the request: escaped, so that it can neither
  // break the message nor add elements to it.
  xml += Elemento("xJust", EscaparXml(TextoParaXml(xJust)));
  xml += "</infInut>";
  if (!signature.URI.empty()) {
    TGerador g;
    zelt::GerarXML(signature, g);
    xml += g.ArquivoFormatoXML;
  }
  xml += "</inutNFe>";
  return xml;
}

std::string TinutNFe::ObterNomeArquivo() const { return SomenteNumeros(ID) + "-ped-inu.xml"; }

bool TinutNFe::LerXML(const std::filesystem::path& CaminhoArquivo) {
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
      if (Minusculas(raiz.LocalName()) == "procinutnfe") {
        Versao = raiz.AttributeValue("versao");
        n = raiz.FindAnyNs("inutNFe");
      }
      if (const TZeltXmlNode i = n ? n.FindAnyNs("infInut") : TZeltXmlNode()) {
        ID = ValorDoAtributo(i, "Id");
        tpAmb = Ambiente(i);
        cUF = Inteiro(i, "cUF");
        ano = Inteiro(i, "ano");
        CNPJ = CNPJouCPF(i);
        modelo = Inteiro(i, "mod");
        serie = Inteiro(i, "serie");
        nNFIni = Inteiro(i, "nNFIni");
        nNFFin = Inteiro(i, "nNFFin");
        xJust = Texto(i, "xJust");
        if (const TZeltXmlNode s = n.FindAnyNs("Signature")) LerAssinaturaDoNo(s, signature);
      }
    }

    TRetInutNFe ret;
    ret.XmlRetorno = AXML;
    if (ret.LerXml()) {
      if (ID.empty()) {
        ID = ret.Id;
        tpAmb = ret.tpAmb;
      }
      TRetInutNFe& r = RetInutNFe;
      r.Id = ret.Id;
      r.tpAmb = ret.tpAmb;
      r.verAplic = ret.verAplic;
      r.cStat = ret.cStat;
      r.xMotivo = ret.xMotivo;
      r.cUF = ret.cUF;
      r.xJust = ret.xJust.empty() ? xJust : ret.xJust;
      r.ano = ret.ano;
      r.CNPJ = ret.CNPJ;
      r.Modelo = ret.Modelo;
      r.Serie = ret.Serie;
      r.nNFIni = ret.nNFIni;
      r.nNFFin = ret.nNFFin;
      r.dhRecbto = ret.dhRecbto;
      r.nProt = ret.nProt;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zelt
