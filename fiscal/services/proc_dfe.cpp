// fiscal/services/proc_dfe.cpp
#include "fiscal/services/proc_dfe.hpp"

#include <filesystem>
#include <string_view>

#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

constexpr const char* kNaoEncontrado = "Arquivo não encontrado";
constexpr const char* kNenhumValor = "Nenhum valor informado";

std::string Elemento(std::string_view nome, std::string_view conteudo) {
  return "<" + std::string(nome) + ">" + std::string(conteudo) + "</" + std::string(nome) + ">";
}

// The element as the source writes it: its content between its first start and end tags.
std::string Copiado(std::string_view nome, std::string_view fonte) {
  return Elemento(nome, TrechoEntre(fonte, "<" + std::string(nome) + ">", "</" + std::string(nome) + ">"));
}

bool Existe(const std::string& caminho) {
  std::error_code erro;
  return !caminho.empty() && std::filesystem::is_regular_file(caminho, erro);
}

std::string LerExistente(const std::string& caminho) {
  if (!Existe(caminho)) throw EZeltException(kNaoEncontrado);
  return LerArquivo(caminho);
}

// cMsg and xMsg go as a pair, and only with a message: the schema refuses an empty xMsg.
std::string Mensagem(std::string_view cMsg, std::string_view xMsg) {
  if (Trim(xMsg).empty()) return {};
  return Elemento("cMsg", cMsg) + Elemento("xMsg", xMsg);
}

}  // namespace

TProcDFe::TProcDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupo,
                   std::string AtagDFe)
    : FpVersao(std::move(AVersao)),
      FpNameSpace(std::move(ANameSpace)),
      FptagGrupo(std::move(AtagGrupo)),
      FptagDFe(std::move(AtagDFe)) {}

void TProcDFe::Assign(const TProcDFe& Source) {
  PathDFe = Source.PathDFe;
  PathRetConsReciDFe = Source.PathRetConsReciDFe;
  PathRetConsSitDFe = Source.PathRetConsSitDFe;
  Id = Source.Id;
  tpAmb = Source.tpAmb;
  verAplic = Source.verAplic;
  chDFe = Source.chDFe;
  dhRecbto = Source.dhRecbto;
  nProt = Source.nProt;
  digVal = Source.digVal;
  cStat = Source.cStat;
  xMotivo = Source.xMotivo;
  cMsg = Source.cMsg;
  xMsg = Source.xMsg;
  XML_DFe = Source.XML_DFe;
  XML_prot = Source.XML_prot;
}

// The protocol element of this document among those of a receipt answer (the first whose key
// is the document's), with the Id its infProt may lack. Empty when there is none.
std::string TProcDFe::ProtocoloDoRecibo() {
  const std::string resposta = LerExistente(PathRetConsReciDFe);
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(resposta);
    const std::string tagProt = "prot" + FptagDFe;
    const std::string tagChave = "ch" + FptagDFe;
    for (TZeltXmlNode prot : doc.Root().Children()) {
      if (prot.LocalName() != tagProt) continue;
      const TZeltXmlNode inf = prot.FindAnyNs("infProt");
      if (Trim(inf.FindAnyNs(tagChave).Content()) != chDFe) continue;
      nProt = Trim(inf.FindAnyNs("nProt").Content());
      if (nProt.empty()) throw EZeltException(kNenhumValor);
      std::string texto = prot.OuterXml();
      if (!inf.HasAttribute("Id"))
        texto = SubstituirTudo(texto, "<infProt>", "<infProt Id=\"ID" + EscaparXml(nProt) + "\">");
      return texto;
    }
  } catch (const std::exception&) {
    // an answer that does not read, or a protocol without its number: nothing to join
  }
  return {};
}

// The protocol rebuilt from a situation answer: the cancellation group of a cancelled
// document, else the protocol group, and the answer's own values around them.
std::string TProcDFe::ProtocoloDaSituacao() {
  const std::string resposta = LerExistente(PathRetConsSitDFe);
  const std::string status = Trim(TrechoEntre(resposta, "<cStat>", "</cStat>"));
  const bool cancelada = status == "101" || status == "151" || status == "155";
  const std::string_view grupo =
      cancelada ? TrechoEntre(resposta, "<infCanc", "</infCanc>") : TrechoEntre(resposta, "<infProt", "</infProt>");
  const std::string numero(TrechoEntre(grupo, "<nProt>", "</nProt>"));
  const std::string tagChave = "ch" + FptagDFe;
  if (Trim(TrechoEntre(resposta, "<" + tagChave + ">", "</" + tagChave + ">")) != chDFe) return {};
  return "<prot" + FptagDFe + " versao=\"" + EscaparXml(FpVersao) + "\"><infProt Id=\"ID" + numero +
         "\">" + Copiado("tpAmb", resposta) + Copiado("verAplic", resposta) +
         Copiado(tagChave, resposta) + Copiado("dhRecbto", grupo) + Copiado("nProt", grupo) +
         Copiado("digVal", resposta) + Copiado("cStat", resposta) + Copiado("xMotivo", resposta) +
         Mensagem(TrechoEntre(resposta, "<cMsg>", "</cMsg>"), TrechoEntre(resposta, "<xMsg>", "</xMsg>")) +
         "</infProt></prot" + FptagDFe + ">";
}

// The protocol written from the fields; dhRecbto carries the offset of the authority's
// state (the letters opening verAplic when they are "SV", else the key's state).
std::string TProcDFe::ProtocoloDosCampos() const {
  std::string uf = verAplic.substr(0, 2);
  if (uf != "SV")
    uf = UFDoCodigoIBGE(static_cast<int>(LerInteiroDef(std::string_view(chDFe).substr(0, 2), 0)));
  const std::string dh = dhRecbto.Format("yyyy-mm-ddThh:nn:ss") + OffsetUTC(uf, dhRecbto);
  const std::string tagChave = "ch" + FptagDFe;
  return "<prot" + FptagDFe + " versao=\"" + EscaparXml(FpVersao) + "\"><infProt Id=\"ID" +
         EscaparXml(nProt) + "\">" + Elemento("tpAmb", CodigoAmbienteXml(tpAmb)) +
         Elemento("verAplic", EscaparXml(verAplic)) + Elemento(tagChave, EscaparXml(chDFe)) +
         Elemento("dhRecbto", dh) + Elemento("nProt", EscaparXml(nProt)) +
         Elemento("digVal", EscaparXml(digVal)) + Elemento("cStat", FormatarInteiro(cStat)) +
         Elemento("xMotivo", EscaparXml(xMotivo)) +
         Mensagem(FormatarInteiro(cMsg), EscaparXml(xMsg)) + "</infProt></prot" + FptagDFe + ">";
}

std::string TProcDFe::GerarXML() {
  if (XML_DFe.empty() && XML_prot.empty()) {
    nProt = SomenteNumeros(nProt);
    const std::string documento = LerExistente(PathDFe);
    chDFe = std::string(TrechoEntre(documento, "Id=\"" + FptagDFe, "\""));
    if (Trim(chDFe).empty()) throw EZeltException(std::string("Numero da chave da DFe:") + kNenhumValor);

    std::string protocolo;
    if (PathRetConsReciDFe.empty() && PathRetConsSitDFe.empty()) {
      if (chDFe.empty() && nProt.empty()) throw EZeltException(kNaoEncontrado);
      protocolo = ProtocoloDosCampos();
    } else if (!PathRetConsReciDFe.empty()) {
      protocolo = ProtocoloDoRecibo();
    } else {
      protocolo = ProtocoloDaSituacao();
    }
    XML_DFe = documento;
    XML_prot = protocolo;
  }
  if (XML_DFe.empty() || XML_prot.empty()) return {};

  // The document element from its start tag (with its namespace) through its first end tag.
  const std::string abre = "<" + FptagDFe + " xmlns";
  const std::string fecha = "</" + FptagDFe + ">";
  const std::size_t inicio = XML_DFe.find(abre);
  const std::size_t fim = inicio == std::string::npos ? inicio : XML_DFe.find(fecha, inicio);
  if (fim == std::string::npos) return {};

  // A protocol is joined only to the document of its key.
  const std::string tagChave = "ch" + FptagDFe;
  const std::string chaveDocumento(TrechoEntre(XML_DFe, "Id=\"" + FptagDFe, "\""));
  const std::string chaveProtocolo =
      Trim(TrechoEntre(XML_prot, "<" + tagChave + ">", "</" + tagChave + ">"));
  if (chaveDocumento.empty() || chaveDocumento != chaveProtocolo) return {};

  return "<" + FptagGrupo + " " + FpNameSpace + " versao=\"" + EscaparXml(FpVersao) + "\">" +
         XML_DFe.substr(inicio, fim + fecha.size() - inicio) + XML_prot + "</" + FptagGrupo + ">";
}

}  // namespace zelt
