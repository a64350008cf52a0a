// fiscal/xml/pcn_procnfe_xml.cpp
// The processed document nfeProc as text (see pcn_procnfe_xml.hpp).
#include "fiscal/xml/pcn_procnfe_xml.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {
namespace {

// Joins the text of an NF-e and of its protocol into one nfeProc document, copying the NF-e rather
// than parsing and rewriting it. GerarXML takes both halves as given or, when both are empty,
// loads the NF-e from its file and gets the protocol from a receipt answer, a situation answer or
// the fields of TProcNFe. It then requires the same access key in both before writing the result
// into the TGerador. Problems are collected as alerts, and an empty alert list is the condition
// both for writing and for returning true. Key, protocol number and both halves may be stored back
// into the TProcNFe on the way.
constexpr std::string_view kNaoEncontrado = "Arquivo não encontrado";
constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kChaveDiferente = "Chave do protocolo difere da chave da NFe";

// The text after the first abre up to the next fecha; empty when either is missing.
std::string_view Entre(std::string_view s, std::string_view abre, std::string_view fecha) {
  // The result is a view into s and lives only as long as s does. An element that is present but
  // empty gives the same result as a missing one.
  auto a = s.find(abre);
  if (a == std::string_view::npos) return {};
  a += abre.size();
  const auto b = s.find(fecha, a);
  if (b == std::string_view::npos) return {};
  return s.substr(a, b - a);
}

std::string Elemento(std::string_view nome, std::string_view valor) {
  std::string r;
  // The 5 covers the two brackets of the start tag and the bracket, slash and bracket of the end
  // tag. valor is written as it is, so callers escape it first where needed.
  r.reserve(nome.size() * 2 + valor.size() + 5);
  r.append("<").append(nome).append(">").append(valor).append("</").append(nome).append(">");
  return r;
}

// The element as its source writes it: the text between its first start and end tags.
std::string Copiado(std::string_view nome, std::string_view fonte) {
  const std::string abre = std::string("<").append(nome).append(">");
  const std::string fecha = std::string("</").append(nome).append(">");
  // The source is already XML, so its text is not escaped again. A missing element comes out as an
  // empty one.
  return Elemento(nome, Entre(fonte, abre, fecha));
}

std::string ChaveDoDocumento(std::string_view xml) {
  // Takes what follows the NFe prefix inside the Id attribute, up to the closing quote.
  return std::string(Entre(xml, "Id=\"NFe", "\""));
}

std::string ChaveDoProtocolo(std::string_view xml) {
  return Trim(Entre(xml, "<chNFe>", "</chNFe>"));
}

bool Existe(const std::string& caminho) {
  std::error_code erro;
  // The error_code overload reports failure as false instead of throwing; a folder also counts as
  // not existing.
  return !caminho.empty() && std::filesystem::is_regular_file(caminho, erro);
}

// The UF whose offset dhRecbto carries: the letters that open verAplic, or, for the
// contingency authorities ("SV..."), the state of the key.
std::string UFDoProtocolo(const TProcNFe& p) {
  std::string uf = p.verAplic.substr(0, 2);
  if (uf == "SV") {
    int codigo = static_cast<int>(LerInteiroDef(std::string_view(p.chNFe).substr(0, 2), 0));
    // Must precede the lookup: keys starting with 90 or 91 are looked up as 53. A key that does
    // not start with a number gives code 0.
    if (codigo == 90 || codigo == 91) codigo = 53;
    uf = UFDoCodigoIBGE(codigo);
  }
  return uf;
}

}  // namespace

bool GerarXML(TProcNFe& p, TGerador& g) {
  // Alerts left from an earlier call would block the output. g.ArquivoFormatoXML is not cleared,
  // so it holds this call's document only when true is returned.
  g.ListaDeAlertas.clear();

  // The protocol groups carry cMsg/xMsg only as a pair with a non-empty xMsg (the schema
  // refuses an empty one), so they are written only then.
  const auto mensagem = [](std::string_view cMsgTexto, std::string_view xMsgTexto) {
    // xMsg must arrive already escaped: copied from XML in daSituacao, passed through EscaparXml
    // in dosCampos.
    if (Trim(xMsgTexto).empty()) return std::string();
    return Elemento("cMsg", cMsgTexto) + Elemento("xMsg", xMsgTexto);
  };

  const auto doRecibo = [&]() -> std::string {
    if (!Existe(p.PathRetConsReciNFe)) {
      g.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kNaoEncontrado);
      return {};
    }
    TLeitor leitor;
    leitor.CarregarArquivo(p.PathRetConsReciNFe);
    // Each rExtrai makes the n-th protocol the current group that rCampo reads below; the first
    // empty cut ends the list.
    for (int n = 1; !leitor.rExtrai(1, "protNFe", "", n).empty(); ++n) {
      // An empty key matches no entry, so the whole list is passed over and the alert below is
      // raised.
      if (p.chNFe.empty() ||
          Trim(leitor.rCampo(TpcnTipoCampo::tcStr, "chNFe").ComoTexto()) != p.chNFe)
        continue;
      const auto numero = Trim(leitor.rCampo(TpcnTipoCampo::tcStr, "nProt").ComoTexto());
      if (numero.empty()) continue;
      p.nProt = numero;
      // A copy is needed, because Grupo returns a reference to text the reader keeps changing.
      std::string grupo = leitor.Grupo();
      // When infProt has no Id, one is built from the protocol number: nProt 135 gives ID135.
      if (grupo.find("infProt Id") == std::string::npos)
        grupo = SubstituirTudo(
            grupo, "<infProt>",
            "<infProt Id=\"ID" + std::string(Entre(grupo, "<nProt>", "</nProt>")) + "\">");
      return grupo;
    }
    g.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
    return {};
  };

  const auto daSituacao = [&]() -> std::string {
    if (!Existe(p.PathRetConsSitNFe)) {
      g.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kNaoEncontrado);
      return {};
    }
    const std::string resposta = CarregarTextoDoArquivo(p.PathRetConsSitNFe);
    const std::string status = Trim(Entre(resposta, "<cStat>", "</cStat>"));
    // For these three statuses the number and the receipt time come from the infCanc block instead
    // of infProt; the remaining fields are the first occurrences in the whole answer.
    const bool cancelada = status == "101" || status == "151" || status == "155";
    const std::string_view parte = cancelada ? Entre(resposta, "<infCanc", "</infCanc>")
                                             : Entre(resposta, "<infProt", "</infProt>");
    const auto numero = Entre(parte, "<nProt>", "</nProt>");
    if (Trim(numero).empty()) {
      g.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
      return {};
    }
    // p.chNFe was taken from the NF-e just before this runs, so an answer about another document
    // is refused here.
    if (ChaveDoProtocolo(resposta) != p.chNFe) {
      g.wAlerta("XR01", "PROTOCOLO/NFe", "Chave de acesso do protocolo", kChaveDiferente);
      return {};
    }
    return "<protNFe versao=\"" + EscaparXml(p.Versao) + "\"><infProt Id=\"ID" +
           std::string(numero) + "\">" + Copiado("tpAmb", resposta) +
           Copiado("verAplic", resposta) + Copiado("chNFe", resposta) + Copiado("dhRecbto", parte) +
           Copiado("nProt", parte) + Copiado("digVal", resposta) + Copiado("cStat", resposta) +
           Copiado("xMotivo", resposta) +
           mensagem(Entre(resposta, "<cMsg>", "</cMsg>"), Entre(resposta, "<xMsg>", "</xMsg>")) +
           "</infProt></protNFe>";
  };

  const auto dosCampos = [&]() -> std::string {
    // A number that already contains ID is used unchanged; otherwise "135" becomes "ID135".
    const std::string id = p.nProt.find("ID") != std::string::npos ? p.nProt : "ID" + p.nProt;
    std::string dh = p.dhRecbto.Format("yyyy-mm-ddThh:nn:ss");
    // Compared as text: "4.00" gets the UTC offset, "2.00" does not.
    if (p.Versao >= "3.10") dh += OffsetUTC(UFDoProtocolo(p), p.dhRecbto);
    return "<protNFe versao=\"" + EscaparXml(p.Versao) + "\"><infProt Id=\"" + EscaparXml(id) +
           "\">" + Elemento("tpAmb", CodigoTipoAmbiente(p.tpAmb)) +
           Elemento("verAplic", EscaparXml(p.verAplic)) + Elemento("chNFe", EscaparXml(p.chNFe)) +
           Elemento("dhRecbto", dh) + Elemento("nProt", EscaparXml(p.nProt)) +
           Elemento("digVal", EscaparXml(p.digVal)) + Elemento("cStat", FormatarInteiro(p.cStat)) +
           Elemento("xMotivo", EscaparXml(p.xMotivo)) +
           mensagem(FormatarInteiro(p.cMsg), EscaparXml(p.xMsg)) + "</infProt></protNFe>";
  };

  // Files are read only when both halves are empty. If just one is missing, an alert is raised and
  // nothing is loaded.
  if (p.XML_NFe.empty() && p.XML_prot.empty()) {
    std::string documento;
    if (Existe(p.PathNFe))
      documento = CarregarTextoDoArquivo(p.PathNFe);
    else
      g.wAlerta("XR04", "NFE", "NFE", kNaoEncontrado);
    // Replaces any key set by the caller, even with an empty one, and must run before the protocol
    // is fetched, since doRecibo and daSituacao compare against it.
    p.chNFe = ChaveDoDocumento(documento);
    if (Trim(p.chNFe).empty()) g.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", kNenhumValor);

    std::string protocolo;
    if (p.PathRetConsReciNFe.empty() && p.PathRetConsSitNFe.empty()) {
      if (!p.chNFe.empty() || !p.nProt.empty())
        protocolo = dosCampos();
      else
        g.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", kNaoEncontrado);
    } else if (!p.PathRetConsReciNFe.empty()) {
      protocolo = doRecibo();
    } else {
      protocolo = daSituacao();
    }
    // Stored even when alerts were raised, so a second call with the same object works from these
    // texts instead of the files.
    p.XML_NFe = std::move(documento);
    p.XML_prot = std::move(protocolo);
  } else if (p.XML_NFe.empty()) {
    g.wAlerta("XR04", "NFE", "NFE", kNenhumValor);
  } else if (p.XML_prot.empty()) {
    g.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kNenhumValor);
  }

  if (g.ListaDeAlertas.empty() && !p.XML_NFe.empty() && !p.XML_prot.empty()) {
    const auto inicio = p.XML_NFe.find("<NFe xmlns");
    // A missing start is passed on as npos, so the single test below covers both a missing start
    // and a missing end tag.
    const auto fim = inicio == std::string::npos ? inicio : p.XML_NFe.find("</NFe>", inicio);
    if (fim == std::string::npos) {
      g.wAlerta("XR04", "NFE", "NFE", kConteudoInvalido);
    } else if (const auto chave = ChaveDoDocumento(p.XML_NFe);
               chave.empty() || chave != ChaveDoProtocolo(p.XML_prot)) {
      g.wAlerta("XR01", "PROTOCOLO/NFe", "Chave de acesso do protocolo", kChaveDiferente);
    } else {
      // The namespace declared on nfeProc also applies to protNFe where that carries no xmlns, as
      // in the protocols built above.
      std::string r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"";
      r += EscaparXml(p.Versao);
      r += "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
      // fim is where the end tag starts and 6 is its length. An XML declaration or other text
      // before the NFe element is left out.
      r.append(p.XML_NFe, inicio, fim + 6 - inicio);
      r += p.XML_prot;
      r += "</nfeProc>";
      g.ArquivoFormatoXML = std::move(r);
    }
  }
  return g.ListaDeAlertas.empty();
}

}  // namespace zelt
