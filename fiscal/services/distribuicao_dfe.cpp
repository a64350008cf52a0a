// fiscal/services/distribuicao_dfe.cpp
#include "fiscal/services/distribuicao_dfe.hpp"

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Downloaded content becomes a file name only through these checks: a key of exactly 44
// digits that the key rules accept, an event code of six digits, an event Id of "ID" and 52
// digits around such a key. Nothing else (a separator, "..", a letter) can reach a path.
bool ChaveValida(std::string_view chave) {
  return chave.size() == 44 && SaoSomenteNumeros(chave) && ConferirChaveDeAcesso(chave);
}
// The 54 characters are "ID", six digits of event code, the 44 of the key and two of sequence,
// which is why the key starts at position 8.
bool IdEventoValido(std::string_view id) {
  return id.size() == 54 && id.substr(0, 2) == "ID" && SaoSomenteNumeros(id.substr(2)) &&
         ChaveValida(id.substr(8, 44));
}
bool CodigoEventoValido(std::string_view codigo) {
  return codigo.size() == 6 && SaoSomenteNumeros(codigo);
}

// "dd/mm/yyyy hh:nn:ss", empty for an unset date.
std::string DataHoraResumo(TDateTime d) {
  return d.IsUnset() ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}

bool EhEvento(TSchemaDFe s) {
  return s == TSchemaDFe::schresEvento || s == TSchemaDFe::schprocEventoNFe;
}

}  // namespace

// The table is set up before any answer can be read, because LerDocumento looks event codes up
// while reading.
TDistribuicaoDFe::TDistribuicaoDFe(TZeltNFe& owner) : TNFeWebService(owner) {
  // Event codes of the entries are read through the NF-e family's table.
  InicializarConversaoNFe();
  // Also creates FretDistDFeInt, which the accessors dereference without a test. Called from a
  // constructor, it runs this class's Clear, not an override further down.
  Clear();
}

// The base runs first so that the values set here are the ones that remain. The query fields, such
// as ultNSU and chNFe, are not touched by these lines. The answer object is replaced, so a
// reference taken from retDistDFeInt() does not outlive this call.
void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stDistDFeInt;
  FPLayout = TLayOut::LayDistDFeInt;
  ArqEnv = "con-dist-dfe";
  ArqResp = "dist-dfe";
  BodyElement = "nfeDistDFeInteresse";
  HeaderElement.clear();
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>("NFe");
  FListaArqs.clear();
  FNomeArq.clear();
}

void TDistribuicaoDFe::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  double versao = NumeroVersaoDF(FPConfiguracoesNFe.Geral().VersaoDF());
  // The section is looked up under "AN" whatever cUFAutor holds; the key matters only through its
  // model.
  NFe().LerServicoDeParams(PrefixoModeloDF(ModeloDaChave(chNFe)), "AN",
                           FPConfiguracoesNFe.WebServices().Ambiente(),
                           NomeServicoDoLayOut(FPLayout), versao, URL, Servico, SoapAction);
  // Formatted after the lookup, from the same variable that was handed to it. DefinirDadosMsg
  // writes this text as the message version, so it has to be set by then.
  VersaoServico = FormatarDecimal(versao, 2);
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  Servico = NamespaceServico() + "NFeDistribuicaoDFe";
  SoapAction = Servico + "/nfeDistDFeInteresse";
}

// Trimming makes a field of blanks count as empty, so a blank NSU lets GerarXML go on to the key
// or to ultNSU.
void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "nfeDadosMsg",
                     "consChNFe", "chNFe", true);
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  pedido.cUFAutor = cUFAutor;
  pedido.CNPJCPF = CNPJCPF;
  pedido.ultNSU = Trim(ultNSU);
  pedido.NSU = Trim(NSU);
  pedido.Chave = Trim(chNFe);
  CopiarOpcoesGerador(pedido.Gerador().Opcoes);
  pedido.GerarXML();
  DadosMsg = pedido.Gerador().ArquivoFormatoXML;
}

// The base class saves whatever DadosMsg holds, so the member is cut to the inner message for that
// call and then put back, since the envelope needs the wrapper. The catch restores it too when
// saving fails.
void TDistribuicaoDFe::GuardarRequisicao() {
  const std::string completo = DadosMsg;
  constexpr std::string_view kFim = "</distDFeInt>";
  const std::size_t a = completo.find("<distDFeInt");
  const std::size_t b = completo.rfind(kFim);
  // The end tag's own length is added so that it stays in the saved text. If either tag is not
  // found, the message is saved whole.
  if (a != std::string::npos && b != std::string::npos && b > a)
    DadosMsg = completo.substr(a, b + kFim.size() - a);
  try {
    TNFeWebService::GuardarRequisicao();
  } catch (...) {
    DadosMsg = completo;
    throw;
  }
  DadosMsg = completo;
}

bool TDistribuicaoDFe::TratarResposta() {
  RetWS = SepararDados(RetornoWS, {"nfeDistDFeInteresseResult", "nfeResultMsg"});
  ExigirResposta();
  // The result element's text is already decoded when it came escaped; the markup inside is
  // read as it stands.
  TRetDistDFeInt& ret = *FretDistDFeInt;
  ret.Leitor().SetArquivo(RetWS);
  // All entries are read before the first is saved, so one that raises leaves no files behind.
  // Without a retDistDFeInt element, cStat keeps the 0 of a new object and the result is false.
  ret.LerXml();
  for (TdocZipCollectionItem& item : ret.docZip) NomearEGuardar(item);
  Msg = ret.xMotivo;
  return ret.cStat == 137 || ret.cStat == 138;
}

// Chooses the name by the schema attribute, while LerDocumento filled the item by its content. If
// the two disagree, the key or Id looked at here is empty, fails the check and gives no name.
void TDistribuicaoDFe::NomearEGuardar(TdocZipCollectionItem& item) {
  item.NomeArq.clear();
  if (item.XML.empty()) return;

  std::string nome;
  bool valido = true;
  switch (item.schema) {
    case TSchemaDFe::schresNFe:
      valido = ChaveValida(item.resDFe.chDFe);
      nome = item.resDFe.chDFe + "-resNFe.xml";
      break;
    case TSchemaDFe::schprocNFe:
      valido = ChaveValida(item.resDFe.chDFe);
      nome = item.resDFe.chDFe + "-nfe.xml";
      break;
    case TSchemaDFe::schresEvento: {
      const TresEvento& r = item.resEvento;
      const std::string codigo = CodigoTpEvento(r.tpEvento);
      // The range keeps the sequence within two digits: event 110111 with sequence 1 is named
      // 110111, the key, then 01.
      valido = CodigoEventoValido(codigo) && ChaveValida(r.chDFe) && r.nSeqEvento >= 0 &&
               r.nSeqEvento <= 99;
      nome = codigo + r.chDFe + CompletarEsquerda(FormatarInteiro(r.nSeqEvento), 2, '0') +
             "-resEventoNFe.xml";
      break;
    }
    case TSchemaDFe::schprocEventoNFe:
      valido = IdEventoValido(item.procEvento.Id);
      // Dropping "ID" leaves the 52 digits that the check above has just confirmed.
      nome = SomenteNumeros(item.procEvento.Id) + "-procEventoNFe.xml";
      break;
    default: return;  // kinds of other document families get no name
  }
  // Returns before NomeArq and the list are touched; the entry and its XML stay in the answer.
  if (!valido) {
    RegistrarMensagem("Documento do NSU " + SomenteNumeros(item.NSU) +
                          " sem chave ou Id válido: nenhum arquivo gerado",
                      false);
    return;
  }

  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  TDateTime data;
  // With this setting the folder follows the document's own date, taken from whichever of the
  // three parts was filled. Without the setting, or with no date read, the current time is used.
  if (arquivos.EmissaoPathNFe()) {
    data = item.resDFe.dhEmi;
    if (data.IsUnset()) data = item.resEvento.dhEvento;
    if (data.IsUnset()) data = item.procEvento.dhEvento;
  }
  if (data.IsUnset()) data = Relogio().Agora();

  const TresDFe& doc = item.resDFe;
  std::string pasta;
  // Event entries carry their own CNPJ or CPF, but name and IE come from resDFe, which the reading
  // of an event does not fill.
  if (item.schema == TSchemaDFe::schresEvento)
    pasta = arquivos.GetPathDownloadEvento(item.resEvento.tpEvento, doc.xNome,
                                           item.resEvento.CNPJCPF, doc.IE, data);
  else if (item.schema == TSchemaDFe::schprocEventoNFe)
    pasta = arquivos.GetPathDownloadEvento(item.procEvento.tpEvento, doc.xNome,
                                           item.procEvento.CNPJ, doc.IE, data);
  else
    pasta = arquivos.GetPathDownload(doc.xNome, doc.CNPJCPF, doc.IE, data);

  // The path is recorded before the saving settings are consulted, so NomeArq and ListaArqs can
  // name files that were not written.
  item.NomeArq = IncluirSeparador(pasta) + nome;
  FListaArqs.push_back(item.NomeArq);
  FNomeArq = item.NomeArq;

  // Events need both settings: with Salvar on and SalvarEvento off, a resNFe is written and a
  // resEvento is not.
  if (arquivos.Salvar() && (!EhEvento(item.schema) || arquivos.SalvarEvento()))
    NFe().Gravar(nome, item.XML, pasta, true);
}

std::string TDistribuicaoDFe::TextoResumo() {
  const TRetDistDFeInt& ret = *FretDistDFeInt;
  std::string r;
  r += "Versão Layout: " + ret.versao + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(ret.tpAmb) + " \r\n";
  r += "Versão Aplicativo: " + ret.verAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(ret.cStat) + " \r\n";
  r += "Status Descrição: " + ret.xMotivo + " \r\n";
  r += "Resposta: " + DataHoraResumo(ret.dhResp) + " \r\n";
  r += "Último NSU: " + ret.ultNSU + " \r\n";
  r += "Máximo NSU: " + ret.maxNSU + " \r\n";
  return r;
}

// The same text serves for any exception, so the parameter has no name; the reason is not part of
// what is returned here.
std::string TDistribuicaoDFe::TextoFalha(const std::exception&) {
  return "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace zelt
