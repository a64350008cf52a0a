// fiscal/services/lote_nfe.cpp
#include "fiscal/services/lote_nfe.hpp"

#include <filesystem>
#include <system_error>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/dfe_web_service.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// The first document speaks for the whole lote; an empty lote falls back on the configured
// version. The ok flag of the conversion is not looked at.
TpcnVersaoDF VersaoDFDoLote(TNotasFiscais& lista) {
  if (lista.Count() == 0) return lista.Configuracoes().Geral().VersaoDF();
  bool ok = false;
  return VersaoDFDoNumero(ok, lista[0].NFe().infNFe.Versao);
}

void TNFeLoteWebService::PrepararChamada() {
  // Set before the base class's step because DefinirURL picks the layout, the service and its
  // version from FVersaoDF.
  FVersaoDF = VersaoDFDoLote(FNotasFiscais);
  // Kept so that the header survives whatever the base step does to it: versions below 4.00 get it
  // back, while 4.00 and later are sent with none. The comparison relies on the enumerators
  // standing in ascending order of version.
  const std::string cabecalho = HeaderElement;
  TNFeWebService::PrepararChamada();
  if (FVersaoDF < TpcnVersaoDF::ve400)
    HeaderElement = cabecalho;
  else
    HeaderElement.clear();
}

// Results are cleared first, so that an exception on the way does not leave the address of an
// earlier call behind.
void TNFeLoteWebService::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  const TConfiguracoesNFe& conf = FPConfiguracoesNFe;
  FTpAmb = conf.WebServices().Ambiente();
  // Configured values, used as they are only for an empty lote; otherwise the first document
  // replaces both.
  TpcnModeloDF modelo = conf.Geral().ModeloDF();
  int cUF = conf.WebServices().UFCodigo();
  if (FNotasFiscais.Count() > 0) {
    const TNFe& primeira = FNotasFiscais[0].NFe();
    // Model 65 is the NFC-e; any other number is treated as NF-e.
    modelo = primeira.Ide.modelo == 65 ? TpcnModeloDF::moNFCe : TpcnModeloDF::moNFe;
    cUF = primeira.Ide.cUF;
    // Stops before an address is looked up, so a document made for one environment is not sent to
    // the other.
    if (primeira.Ide.tpAmb != FTpAmb)
      throw EZeltNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
          "(Configuracoes.WebServices.Ambiente)");
  }

  FcUFDoPedido = cUF;
  // Two choices combine into four layouts: EhAutorizacao picks the authorisation or the older
  // reception service, and FRetorno picks sending the lote or asking for its result.
  const bool autorizacao = TZeltNFe::EhAutorizacao(FVersaoDF, modelo, cUF);
  if (FRetorno)
    FPLayout = autorizacao ? TLayOut::LayNfeRetAutorizacao : TLayOut::LayNfeRetRecepcao;
  else
    FPLayout = autorizacao ? TLayOut::LayNfeAutorizacao : TLayOut::LayNfeRecepcao;

  std::string secao;
  // Under the two SVC contingencies the service belongs to the contingency authority, so its
  // section replaces the state's. Otherwise the IBGE code gives the section: 35 gives "SP".
  switch (conf.Geral().FormaEmissao()) {
    case TpcnTipoEmissao::teSVCAN: secao = "SVC-AN"; break;
    case TpcnTipoEmissao::teSVCRS: secao = "SVC-RS"; break;
    default: secao = UFDoCodigoIBGE(cUF); break;
  }
  double numero = NumeroVersaoDF(FVersaoDF);
  NFe().LerServicoDeParams(PrefixoModeloDF(modelo), secao, FTpAmb, NomeServicoDoLayOut(FPLayout),
                           numero, URL, Servico, SoapAction);
  // Formatted after the lookup and not before, so that the version follows numero should the
  // lookup change it.
  VersaoServico = FormatarDecimal(numero, 2);
}

// The key is reduced to digits before comparing, so a prefix such as "NFe" does not matter. The
// pointer refers to an item the list owns, and nullptr means that no document of the lote has this
// key.
NotaFiscal* NotaDoProtocolo(TNotasFiscais& lista, const std::string& chave) {
  const std::string digitos = SomenteNumeros(chave);
  for (int i = 0; i < lista.Count(); ++i)
    if (lista[i].NumID() == digitos) return &lista[i];
  return nullptr;
}

void ConferirDigVal(const NotaFiscal& nota, const std::string& digVal, bool validar) {
  // The comparison is skipped when validation is off or the answer brought no digest. Otherwise
  // both texts must match character for character.
  if (validar && !digVal.empty() && digVal != nota.NFe().signature.DigestValue)
    throw EZeltNFeException("DigestValue do documento " + nota.NumID() + " não confere.");
}

void ProcessarNota(TZeltNFe& nfe, NotaFiscal& nota, const std::string& protocolo,
                   const std::string& versao, const TDFeWebService& servico) {
  TProcNFe proc;
  // The signed document is placed inside another element, where XML allows no declaration, so its
  // own is removed first.
  proc.XML_NFe = SemDeclaracao(nota.XMLAssinado());
  proc.XML_prot = protocolo;
  proc.Versao = versao;
  TGerador gerador;
  servico.CopiarOpcoesGerador(gerador.Opcoes);
  // The builder refuses a protocol of another key; the document keeps its signed text then.
  if (!GerarXML(proc, gerador)) {
    // Each alert starts on its own line below the message. The exception leaves before
    // SetXMLOriginal, and nothing has been written to disk.
    std::string alertas;
    for (const std::string& a : gerador.ListaDeAlertas) alertas += "\r\n" + a;
    throw EZeltNFeException("Falha ao montar o documento processado da NF-e " + nota.NumID() +
                            alertas);
  }
  // Must come before the saving below, which writes nota.XMLOriginal().
  nota.SetXMLOriginal(gerador.ArquivoFormatoXML);

  const TArquivosConfNFe& arquivos = nfe.Configuracoes().Arquivos();
  // With SalvarApenasNFeProcessadas set, a document that does not count as processed gets its new
  // text in memory but no file.
  if (!arquivos.Salvar() || (arquivos.SalvarApenasNFeProcessadas() && !nota.Processada())) return;
  // The authority's answer stands whether or not its file can be written now (a full disk):
  // the document is processed, and the failure is logged for the caller to write it later.
  try {
    // The file the document came from holds the processed text from now on.
    bool regravado = false;
    std::error_code erro;
    // The error_code form does not raise for a file system error: the file then counts as absent
    // and GravarXML is used instead.
    if (!nota.NomeArq().empty() && std::filesystem::exists(nota.NomeArq(), erro)) {
      nfe.Gravar(nota.NomeArq(), nota.XMLOriginal());
      regravado = true;
    }
    // GravarXML is skipped only when the source file was rewritten and already has the computed
    // full name; under another name, the document is saved by GravarXML as well.
    if (!regravado || nota.NomeArq() != nota.CalcularNomeArquivoCompleto()) nota.GravarXML();
  } catch (const std::exception& e) {
    // The exception ends here, so the caller sees a normal return and learns of the failed write
    // only from the log.
    nfe.FazerLog("Falha ao gravar o documento processado da NF-e " + nota.NumID() + ": " +
                 e.what());
  }
}

// The message for a key for which NotaDoProtocolo finds no document.
std::string TextoProtocoloSemNota(const std::string& chave) {
  return "Protocolo sem NF-e correspondente no lote: " + chave;
}

}  // namespace zelt
