// apps/nfce/operacoes.cpp
#include "apps/nfce/operacoes.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/exemplos.hpp"
#include "apps/nfce/reemissao.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/adm_csc_nfce.hpp"
#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/evento_nfe.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/ui/dialogos.hpp"

namespace zelt::nfce {

namespace {

// The file dialogs' filters, in Qt's notation.
constexpr const char* kFiltroNFe =
    "Arquivos NFe (*-nfe.XML *-nfe.xml);;Arquivos XML (*.XML *.xml);;Todos os Arquivos (*)";
// Qt separates the entries with ";;" and offers the first one when the box opens. Each pattern is
// given in both cases because file names on Linux are case-sensitive.
constexpr const char* kFiltroXml = "Arquivos XML (*.XML *.xml);;Todos os Arquivos (*)";
constexpr const char* kFiltroIni = "Arquivos INI (*.ini *.INI);;Todos os Arquivos (*)";
constexpr const char* kFiltroSalvarIni =
    "Arquivo INI(*.INI);;Arquivo ini(*.ini);;Todos os arquivos(*)";
constexpr const char* kFiltroImportar =
    "Arquivos NFe (*-nfe.XML *-nfe.xml);;Arquivos XML (*.XML *.xml);;Arquivos TXT (*.TXT *.txt);;"
    "Todos os Arquivos (*)";
constexpr const char* kTituloNFe = "Selecione a NFe";

// The fixed postal code the HTTPS test asks for, and the 28-digit preset of the hash text.
constexpr const char* kCEPTeste = "01310100";

// Takes long long so that int and 64-bit fields go through one overload. A zero comes out as "0",
// unlike a zero date, which DataHoraTexto leaves blank.
std::string N(long long v) { return std::to_string(v); }

std::string CodigoAmbiente(TpcnTipoAmbiente t) { return CodigoTipoAmbiente(t); }

// The PDF file the linked DANFE writes for each loaded document, named as the NFC-e printouts
// name it: the access key's digits + "-nfe.pdf" in the PDF folder of that document. Known
// before anything is written, so an existing file can be asked about.
std::vector<std::string> ArquivosPDFDaLista(TZeltNFe& nfe) {
  std::vector<std::string> arquivos;
  TZeltDFeDANFeReport* danfe = nfe.DANFE();
  // With no DANFE linked there is no name to foresee: the caller gets an empty list, so it asks
  // about no file and leaves no document out.
  if (danfe == nullptr) return arquivos;
  // The folder may depend on the document (per issuer and date) at this position.
  struct TFim {
    // Puts the print index back to 0 on every way out, an exception from PathPDF included. It
    // restores 0, not the value found on entry, so a later printout does not stay tied to the last
    // document visited here.
    TZeltDFeDANFeReport& d;
    ~TFim() { d.FIndexImpressaoIndividual = 0; }
  } fim{*danfe};
  TNotasFiscais& notas = nfe.NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) {
    // The index has to be set before PathPDF is called on the next line, since the folder is
    // worked out for the document at that index. Position i of the result stays position i of the
    // loaded documents, which btnGerarPDFClick relies on to delete by index.
    danfe->FIndexImpressaoIndividual = i;
    // infNFe.ID carries a letter prefix before the 44 digits of the key; keeping only the digits
    // drops it. The folder is joined without a separator, so PathPDF has to bring its own at the
    // end.
    arquivos.push_back(danfe->PathPDF() + SomenteNumeros(notas[i].NFe().infNFe.ID) + "-nfe.pdf");
  }
  return arquivos;
}

}  // namespace

// ---- free helpers ----

std::optional<std::string> TextoDoStatus(TStatusZeltNFe status) {
  // Only the states that stand for work in progress have a text. Any other state gives nullopt,
  // not an empty string, so a caller can tell "nothing to show" from a text.
  switch (status) {
    case TStatusZeltNFe::stNFeStatusServico: return "Verificando Status do serviço...";
    case TStatusZeltNFe::stNFeRecepcao: return "Enviando dados da NFe...";
    case TStatusZeltNFe::stNFeRetRecepcao: return "Recebendo dados da NFe...";
    case TStatusZeltNFe::stNFeConsulta: return "Consultando NFe...";
    case TStatusZeltNFe::stNFeCancelamento: return "Enviando cancelamento de NFe...";
    case TStatusZeltNFe::stNFeInutilizacao: return "Enviando pedido de Inutilização...";
    case TStatusZeltNFe::stNFeRecibo: return "Consultando Recibo de Lote...";
    case TStatusZeltNFe::stNFeCadastro: return "Consultando Cadastro...";
    case TStatusZeltNFe::stNFeEmail: return "Enviando Email...";
    case TStatusZeltNFe::stNFeCCe: return "Enviando Carta de Correção...";
    case TStatusZeltNFe::stNFeEvento: return "Enviando Evento...";
    default: return std::nullopt;
  }
}

// A zero date means the answer brought none, and it is shown as blank. In the format, "nn" is the
// minutes, since "mm" is taken by the month.
std::string DataHoraTexto(TDateTime d) {
  return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}
std::string DataTexto(TDateTime d) {
  return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy");
}

// Name for the copy of a document that carries its protocol: "123-nfe.xml" becomes
// "123-procNfe.xml". The ending is matched in any case and whatever follows it is kept. A name
// without the ending comes back unchanged, so a caller that writes to the result writes to the
// same path it read.
std::string NomeArquivoProtocolo(const std::string& arquivo) {
  // The search runs on an uppercase copy and the cut on the original, so the position found holds
  // for both only because changing ASCII letters keeps the length.
  const std::string maiusculo = MaiusculasAscii(arquivo);
  const std::size_t p = maiusculo.find("-NFE.XML");
  if (p == std::string::npos) return arquivo;
  // 8 is the length of "-NFE.XML": the cut resumes right after the old ending.
  return arquivo.substr(0, p) + "-procNfe.xml" + arquivo.substr(p + 8);
}

// Takes either a PEM text or bare base64 and returns the base64 in one run. With several PEM
// blocks only the first is used, because the search stops at the first BEGIN and the first END
// after it.
std::string Base64DoCertificado(std::string_view texto) {
  std::string_view corpo = texto;
  const std::size_t inicio = corpo.find("-----BEGIN");
  if (inicio != std::string_view::npos) {
    // The base64 starts on the line after the BEGIN header, so the end of that line marks the
    // start of the body whatever the label between the dashes says.
    const std::size_t fimLinha = corpo.find('\n', inicio);
    // The search for END starts 10 characters on, the length of "-----BEGIN", so that it cannot
    // match inside the header's own opening.
    const std::size_t fim = corpo.find("-----END", inicio + 10);
    // When the header line never ends or the footer is absent, the whole text is kept as the body,
    // dashes included, and it is left to the certificate reader to refuse it.
    if (fimLinha != std::string_view::npos && fim != std::string_view::npos && fim > fimLinha)
      corpo = corpo.substr(fimLinha + 1, fim - fimLinha - 1);
  }
  std::string base64;
  // Line breaks, blanks and tabs are dropped wherever they stand, so a certificate pasted in
  // wrapped lines and one pasted in a single line give the same result.
  for (char c : corpo)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') base64 += c;
  return base64;
}

// ---- the object ----

TOperacoesNFCe::TOperacoesNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                               IPaginasRespostas& paginas)
    : FControlador(controlador), FConfiguracao(configuracao), FPaginas(paginas) {}

// Looked up at each call and never stored here, so the handlers work on the component the
// configuration holds at that moment.
TZeltNFe& TOperacoesNFCe::NFe() { return FConfiguracao.Componentes().NFe; }
IDialogos& TOperacoesNFCe::Dialogos() { return FControlador.Dialogos(); }

bool TOperacoesNFCe::Perguntar(std::string_view id, std::string_view titulo,
                               std::string_view rotulo, std::string& valor) {
  // valor goes in as the text the box opens with and comes back as what was typed. The handlers
  // return at once on false, so giving up at any box leaves nothing sent.
  return Dialogos().Entrada(id, titulo, rotulo, valor);
}

bool TOperacoesNFCe::EscolherArquivo(std::string_view id, std::string_view titulo,
                                     std::string_view filtro, std::string& arquivo) {
  // Whatever the caller had in arquivo is replaced by the save folder, where the dialog opens.
  // After a false return arquivo must not be taken for a chosen file.
  arquivo = NFe().Configuracoes().Arquivos().PathSalvar();
  return Dialogos().AbrirArquivo(id, titulo, filtro, arquivo);
}

bool TOperacoesNFCe::EscolherNFe(std::string_view id, std::string& arquivo) {
  return EscolherArquivo(id, kTituloNFe, kFiltroNFe, arquivo);
}

void TOperacoesNFCe::CarregarNFe(const std::string& arquivo) {
  // Loading adds to the list, which btnGerarPDFClick uses to gather several documents. Without
  // this Clear, the callers that go on to read notas[0] would get a document left from an earlier
  // operation.
  NFe().NotasFiscais().Clear();
  NFe().NotasFiscais().LoadFromFile(arquivo, false);
}

std::optional<std::string> TOperacoesNFCe::NomeEmitente() {
  // Many consultations run with no document loaded. The check keeps index 0 from being read on an
  // empty list, and nullopt tells LoadXML there is no issuer to name.
  if (NFe().NotasFiscais().Count() == 0) return std::nullopt;
  return NFe().NotasFiscais()[0].NFe().Emit.xNome;
}

void TOperacoesNFCe::LoadXML(const std::string& texto) {
  FControlador.LoadXML(texto, NomeEmitente());
}

// Hands both texts of a finished call to the pages and picks which one the XML browser shows:
// RetornoWS, or RetWS when navegadorMostraRetWS is true. It brings no page to the front, so a
// handler that wants one visible calls Ativar itself. The service must have run before, as the
// texts are read from it as they stand.
void TOperacoesNFCe::MostrarResposta(const TDFeWebService& servico, bool navegadorMostraRetWS) {
  FPaginas.DefinirRespostas(servico.RetWS);
  FPaginas.DefinirRetornoWS(servico.RetornoWS);
  LoadXML(navegadorMostraRetWS ? servico.RetWS : servico.RetornoWS);
}

void TOperacoesNFCe::AcrescentarDados(std::initializer_list<std::string> linhas) {
  // Each string is added on its own line. The lists passed for a new answer open with an empty
  // string, which leaves a blank line after the previous answer in the same page.
  for (const std::string& l : linhas) FPaginas.AcrescentarDados(l);
}

// ---- visible pages ----

void TOperacoesNFCe::btnStatusServClick() {
  // The reference is to the component's own service object, which keeps the answer after Executar.
  // The lines below are read from it, so nothing may run the service again in between.
  TNFeStatusServico& s = NFe().WebServices().StatusServico();
  s.Executar();
  MostrarResposta(s);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  // The clock line compares this computer's time, taken in the configured time zone, with
  // dhRecbto. When the answer brought no time, dhRecbto is zero and a difference against it would
  // mean nothing, so a fixed text stands in its place.
  AcrescentarDados({std::string(), std::string("Status Serviço"),
                    "tpAmb: " + CodigoAmbiente(s.tpAmb()), "verAplic: " + s.verAplic(),
                    "cStat: " + N(s.cStat()), "xMotivo: " + s.xMotivo(), "cUF: " + N(s.cUF()),
                    "dhRecbto: " + DataHoraTexto(s.dhRecbto()),
                    "Relógio do computador: " +
                        (s.dhRecbto().Value() == 0
                             ? std::string("sem horário da SEFAZ")
                             : DescreverDiferencaDoRelogio(DiferencaDoRelogio(
                                   AgoraNoFusoConfigurado(NFe(), FControlador.Relogio()),
                                   s.dhRecbto()))),
                    "tMed: " + N(s.TMed()),
                    "dhRetorno: " + DataHoraTexto(s.dhRetorno()), "xObs: " + s.xObs()});
}

void TOperacoesNFCe::btnConsultarChaveClick() {
  std::string chave;
  if (!Perguntar("ops.consultar-chave.chave", "Consultar NF-e", "Chave da NF-e:", chave)) return;
  // The answer must not be merged into a document loaded before.
  NFe().NotasFiscais().Clear();
  TNFeConsulta& c = NFe().WebServices().Consulta();
  // The key goes to the service as typed. Nothing here strips blanks or checks its length.
  c.SetNFeChave(chave);
  c.Executar();
  MostrarResposta(c);
}

void TOperacoesNFCe::btnConsCadClick() {
  const char* titulo = "Consulta de Cadastro";
  std::string uf, documento;
  if (!Perguntar("ops.consulta-cadastro.uf", titulo, "UF do Documento a ser Consultado:", uf))
    return;
  if (!Perguntar("ops.consulta-cadastro.documento", titulo, "Documento(CPF/CNPJ)", documento))
    return;
  // Punctuation has to go before the length is looked at, since the length alone decides between
  // CPF and CNPJ below.
  documento = Trim(SomenteNumeros(documento));
  TNFeConsultaCadastro& c = NFe().WebServices().ConsultaCadastro();
  c.SetUF(uf);
  // A CPF has 11 digits and a CNPJ 14. Typed as 000.000.000-00 the document is left with 11 and
  // goes as a CPF; typed as 00.000.000/0000-00 it keeps 14 and goes as a CNPJ. Anything of 11
  // digits or fewer, even an empty text, takes the CPF road.
  if (documento.size() > 11)
    c.SetCNPJ(documento);
  else
    c.SetCPF(documento);
  c.Executar();
  MostrarResposta(c);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  const TRetConsCad& r = c.RetConsCad();
  AcrescentarDados({std::string(), std::string("Consulta Cadastro"), "versao: " + r.versao,
                    "verAplic: " + r.verAplic, "cStat: " + N(r.cStat), "xMotivo: " + r.xMotivo,
                    "DhCons: " + DataHoraTexto(r.dhCons), std::string(),
                    std::string("Dados da Empresa:")});
  // One taxpayer may hold several registrations, and each comes as its own entry. With none, only
  // the header lines above are shown.
  for (int i = 0; i < r.InfCad.Count(); ++i) {
    const TInfCadCollectionItem& e = r.InfCad[i];
    AcrescentarDados({"IE: " + e.IE,
                      "CNPJ: " + e.CNPJ,
                      "CPF: " + e.CPF,
                      "cSit: " + N(e.cSit),
                      "indCredNFe: " + N(e.indCredNFe),
                      "indCredCTe: " + N(e.indCredCTe),
                      "Nome: " + e.xNome,
                      "Fantasia: " + e.xFant,
                      "Reg. Apuração: " + e.xRegApur,
                      "CNAE: " + N(e.CNAE),
                      "dIniAtiv: " + DataTexto(e.dIniAtiv),
                      "dUltSit: " + DataTexto(e.dUltSit),
                      "dBaixa: " + DataTexto(e.dBaixa),
                      "IEUnica: " + e.IEUnica,
                      "IEAtual: " + e.IEAtual,
                      "xLgr: " + e.xLgr,
                      "nro: " + e.nro,
                      "xCpl: " + e.xCpl,
                      "xBairro: " + e.xBairro,
                      "cMun: " + N(e.cMun),
                      "xMun: " + e.xMun,
                      "CEP: " + e.CEP});
  }
}

void TOperacoesNFCe::btnAdministrarCSCClick() {
  const char* titulo = "Administrar CSC - Código de Segurança do Contribuinte";
  // The box opens with 1, so accepting it as it stands only consults.
  std::string operacao = "1", id, codigo;
  if (!Perguntar("ops.csc.operacao", titulo, "1 = Consultar / 2 = Novo / 3 = Revogar", operacao))
    return;
  if (!Perguntar("ops.csc.id", titulo, "Id do CSC", id)) return;
  if (!Perguntar("ops.csc.codigo", titulo, "Código do CSC", codigo)) return;

  bool ok = false;
  TpcnIndOperacao indOP = IndOperacaoDoCodigo(ok, operacao);
  // Only the exact texts "1", "2" and "3" keep the operation decoded above. Everything else, such
  // as "4" or "2" followed by a blank, becomes a consultation, so a typing slip can neither create
  // a code nor revoke one.
  if (!ok || (operacao != "1" && operacao != "2" && operacao != "3"))
    indOP = TpcnIndOperacao::ioConsultaCSC;
  std::int64_t idCsc = 0;
  // An id that is blank or no number goes on as 0 instead of stopping the operation.
  if (!LerInteiro(Trim(id), idCsc)) idCsc = 0;

  // The request takes the first 8 digits of the CNPJ, the root that all branches of a company
  // share. Digits are picked out before the cut, or a configured CNPJ with dots would give
  // "00.000.0" in place of eight digits.
  NFe().AdministrarCSC(SubTexto(SomenteNumeros(FConfiguracao.Valores().Emitente.CNPJ), 0, 8), indOP,
                       static_cast<int>(idCsc), codigo);
  const TRetAdmCSCNFCe& r = NFe().WebServices().AdministrarCSCNFCe().retAdmCSCNFCe();
  AcrescentarDados({std::string(), std::string(titulo), "tpAmb  : " + CodigoAmbiente(r.tpAmb),
                    "cStat  : " + N(r.cStat), "xMotivo: " + r.xMotivo});
  for (int i = 0; i < r.dadosCsc.Count(); ++i) {
    FPaginas.AcrescentarDados("idCsc    : " + N(r.dadosCsc[i].idCsc));
    FPaginas.AcrescentarDados("codigoCsc: " + r.dadosCsc[i].codigoCsc);
  }
}

namespace {

// The whole of one typed number, without sign or blanks around it; nothing else.
bool NumeroDigitado(const std::string& texto, std::int64_t& n) {
  const std::string t = Trim(texto);
  // Anything but digits is refused, so "-5", "1.000" and "1 2" all fail. The limit of 10 digits
  // keeps the value far inside 64 bits; leading zeros count towards it, so "0000000001" passes and
  // one more zero does not.
  if (t.empty() || t.size() > 10 || SomenteNumeros(t) != t) return false;
  return LerInteiro(t, n);
}

}  // namespace

void TOperacoesNFCe::btnInutilizarClick() {
  const char* titulo = "Inutilização de Numeração";
  // Each value is checked where it is typed: a wrong one says which field and what it takes,
  // and the same box comes back with what was typed, until it fits or the user gives up.
  const auto perguntar = [&](const char* id, const char* rotulo, std::string& valor,
                             const std::function<std::string(const std::string&)>& problema) {
    // The loop ends in two ways only: the user gives up (false), or the check returns an empty
    // text (true). valor is not reset between rounds, so the box opens again with the refused text
    // ready to be corrected.
    for (;;) {
      if (!Perguntar(id, titulo, rotulo, valor)) return false;
      const std::string p = problema(valor);
      if (p.empty()) return true;
      Dialogos().Aviso("ops.inutilizar.invalido", p);
    }
  };
  // Builds a range check for one field, with both limits included. campo is kept as a bare
  // pointer, so it must outlive the returned function; the calls below pass literals.
  const auto numero = [](const char* campo, std::int64_t minimo, std::int64_t maximo) {
    return [campo, minimo, maximo](const std::string& v) -> std::string {
      std::int64_t n = 0;
      // The parse comes first in the condition: n is compared with the limits only when the text
      // was a number. For the series, "0" and "999" pass, while "1000" and "-1" bring the message.
      if (NumeroDigitado(v, n) && n >= minimo && n <= maximo) return {};
      return std::string(campo) + ": informe um número de " + FormatarInteiro(minimo) + " a " +
             FormatarInteiro(maximo) + " (foi digitado \"" + Trim(v) + "\").";
    };
  };
  std::string ano, modelo, serie, inicial, final_, justificativa;
  // Both the length and the value are checked. "26" passes on its two digits; "2026" passes
  // because it lies between 2001 and 2099; "126" fails on length, and "2000" and "2100" on value.
  if (!perguntar("ops.inutilizar.ano", "Ano (2 ou 4 dígitos, ex.: 26 ou 2026)", ano, [](const std::string& v) {
        std::int64_t n = 0;
        const std::string t = Trim(v);
        if (NumeroDigitado(t, n) && (t.size() == 2 || (t.size() == 4 && n > 2000 && n < 2100))) return std::string();
        return "Ano: informe o ano com 2 ou 4 dígitos, como 26 ou 2026 (foi digitado \"" + t + "\").";
      }))
    return;
  // Compared as text, so only the two exact codes pass: "055" is refused although it is the same
  // number.
  if (!perguntar("ops.inutilizar.modelo", "Modelo (55 = NF-e, 65 = NFC-e)", modelo, [](const std::string& v) {
        const std::string t = Trim(v);
        if (t == "55" || t == "65") return std::string();
        return "Modelo: informe 55 (NF-e) ou 65 (NFC-e) (foi digitado \"" + t + "\").";
      }))
    return;
  if (!perguntar("ops.inutilizar.serie", "Série (0 a 999)", serie, numero("Série", 0, 999))) return;
  if (!perguntar("ops.inutilizar.inicial", "Número Inicial (1 a 999999999)", inicial,
                 numero("Número Inicial", 1, 999999999)))
    return;
  const auto conferirFinal = numero("Número Final", 1, 999999999);
  // The initial number was accepted by its own check before this box opens, and this text is
  // compared only once its check returned empty, so both StrToInt calls get plain digits. With 10
  // as the initial number, "9" is refused and "10" voids that single number.
  if (!perguntar("ops.inutilizar.final", "Número Final (1 a 999999999)", final_, [&](const std::string& v) {
        std::string p = conferirFinal(v);
        if (p.empty() && StrToInt(v) < StrToInt(inicial))
          p = "Número Final: informe um número igual ou maior que o Número Inicial (" + Trim(inicial) + ").";
        return p;
      }))
    return;
  if (!perguntar("ops.inutilizar.justificativa", "Justificativa (15 a 255 caracteres)", justificativa,
                 [](const std::string& v) {
                   // The length is taken without the blanks at the ends, so fourteen letters and a
                   // space are still too short.
                   const std::size_t n = ComprimentoTexto(Trim(v));
                   if (n >= 15 && n <= 255) return std::string();
                   return "Justificativa: escreva de 15 a 255 caracteres (foram " + FormatarInteiro(static_cast<std::int64_t>(n)) +
                          ").";
                 }))
    return;

  // The conversions from here on cannot meet a bad text, since each box was left only with an
  // accepted value, and the largest, 999999999, fits an int. A year typed with two digits goes on
  // as two digits: 26, not 2026.
  const int nAno = static_cast<int>(StrToInt(ano));
  const int nModelo = static_cast<int>(StrToInt(modelo));
  const int nSerie = static_cast<int>(StrToInt(serie));
  const int nInicial = static_cast<int>(StrToInt(inicial));
  const int nFinal = static_cast<int>(StrToInt(final_));
  TNFeInutilizacao& inu = NFe().WebServices().Inutilizacao();
  inu.Clear();  // no code of an earlier answer taken for this one's
  // The till's own numbers of the range are voided now, or were before (another till voided
  // them, or an earlier request whose answer was lost): the store and its ledger say so, so that
  // no road tries to void or send them again, nor shows them to void.
  try {
    // Raises both when the request could not be made and when the answer is a refusal the
    // component reports as an error. Either way inu may already hold an answer, which is why both
    // paths below record it.
    NFe().WebServices().Inutiliza(FConfiguracao.Valores().Emitente.CNPJ, justificativa, nAno,
                                  nModelo, nSerie, nInicial, nFinal);
  } catch (const std::exception&) {
    // An exception does not mean that nothing was voided, so the record is made from what inu
    // holds before the error goes on. This works only because inu was cleared before the call:
    // otherwise an earlier answer could be recorded for this range.
    RegistrarInutilizacaoDaLoja(FControlador, FConfiguracao, inu, justificativa);
    // A bare throw passes the same exception on with its type and message, so the user still sees
    // the original error.
    throw;
  }
  // Recorded before anything is shown, so a failure while filling the pages cannot leave the store
  // behind the answer.
  RegistrarInutilizacaoDaLoja(FControlador, FConfiguracao, inu, justificativa);

  MostrarResposta(inu);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  AcrescentarDados({std::string(), std::string("Inutilização"),
                    "tpAmb: " + CodigoAmbiente(inu.TpAmb()), "verAplic: " + inu.verAplic(),
                    "cStat: " + N(inu.cStat()), "xMotivo: " + inu.xMotivo(), "cUF: " + N(inu.cUF()),
                    "Ano: " + N(inu.Ano), "CNPJ: " + inu.CNPJ, "Modelo: " + N(inu.Modelo),
                    "Serie: " + N(inu.Serie), "NumeroInicial: " + N(inu.NumeroInicial),
                    "NumeroFinal: " + N(inu.NumeroFinal),
                    "dhRecbto: " + DataHoraTexto(inu.dhRecbto()), "Protocolo: " + inu.Protocolo()});
}

void TOperacoesNFCe::btnInutilizarImprimirClick() {
  std::string arquivo;
  if (!EscolherArquivo("ops.inutilizar-imprimir.arquivo", "Selecione o Inutilização", kFiltroXml,
                       arquivo))
    return;
  // The print below takes its data from this object, so the file has to be read first.
  NFe().InutNFe().LerXML(arquivo);
  NFe().ImprimirInutilizacao();
}

void TOperacoesNFCe::btnEnviarEmailClick() {
  std::string para, arquivo;
  if (!Perguntar("ops.enviar-email.para", "Enviar Email", "Email de destino", para)) return;
  if (!EscolherNFe("ops.enviar-email.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  // The mail settings are applied to the component before the send, so each message goes out with
  // the configuration as it stands now.
  FConfiguracao.pAplicaConfiguracaoEmail();
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  NFe().NotasFiscais()[0].EnviarEmail(para, c.Email.Assunto, c.Email.Mensagem, true, {}, {}, {},
                                      true, {});
}

void TOperacoesNFCe::btnImprimirDANFCEClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.imprimir-danfce.arquivo", arquivo)) return;
  // Sets up the receipt layout before printing. btnImprimirClick prints a chosen document without
  // this step, with the layout settings the component already has.
  FConfiguracao.pPreparaDANFCe();
  CarregarNFe(arquivo);
  NFe().NotasFiscais().Imprimir();
}

void TOperacoesNFCe::btnGerarPDFClick() {
  TNotasFiscais& notas = NFe().NotasFiscais();
  notas.Clear();
  // The file box appears at least once. Closing it without a choice does not end the gathering,
  // because the question below still comes. Only Sim opens the box again; both Nao and Cancelar go
  // on to generate what was loaded.
  do {
    std::string arquivo;
    if (EscolherNFe("ops.gerar-pdf.arquivo", arquivo)) notas.LoadFromFile(arquivo, false);
  } while (Dialogos().Mensagem("ops.gerar-pdf.mais", TTipoDialogo::Confirmacao,
                               "Carregar mais Notas?",
                               TBotaoDialogo::Sim | TBotaoDialogo::Nao | TBotaoDialogo::Cancelar) ==
           TBotaoDialogo::Sim);
  // A PDF already there is replaced only when the user says so; otherwise its document is left
  // out. A name asked about once is not asked again: the printout keeps a second copy of the
  // same document apart under another name.
  std::vector<int> fora;
  std::set<std::string> perguntados;
  // All names are worked out before the first question, and no document is removed while the
  // questions run, so index i means the same document in both lists.
  const std::vector<std::string> arquivos = ArquivosPDFDaLista(NFe());
  for (int i = 0; i < static_cast<int>(arquivos.size()); ++i) {
    const std::string& pdf = arquivos[static_cast<std::size_t>(i)];
    std::error_code ec;
    // insert reports false for a name already seen, which skips the repeated question. exists is
    // given an error code so that it does not throw; a path that cannot be looked at counts as not
    // existing, and no question is asked for it.
    if (!perguntados.insert(pdf).second || !std::filesystem::exists(pdf, ec)) continue;
    if (!Dialogos().Pergunta("ops.gerar-pdf.substituir",
                             "O arquivo " + pdf + " já existe. Deseja substituí-lo?"))
      fora.push_back(i);
  }
  // Removal goes from the highest index down. With 1 and 3 refused, deleting 3 first leaves 1 in
  // place; deleting 1 first would move the document at 3 to 2, and the next removal would hit the
  // wrong one.
  for (auto i = fora.rbegin(); i != fora.rend(); ++i) notas.Delete(*i);
  // Covers both a list that was empty from the start and one emptied by the answers above.
  if (notas.Count() == 0) {
    Dialogos().Aviso("ops.gerar-pdf.nenhum", "Nenhum PDF gerado: nenhuma nota a gerar.");
    return;
  }
  notas.ImprimirPDF();
  const TZeltDFeDANFeReport* danfe = NFe().DANFE();
  // Read after ImprimirPDF, since the path comes from the printing itself. With no report linked
  // or no path given, the message only says that a PDF was made.
  const std::string gerados = danfe != nullptr ? danfe->ArquivoPDF() : std::string();
  Dialogos().Informacao("ops.gerar-pdf.gerado",
                        gerados.empty() ? std::string("PDF gerado.") : "PDF gerado:\r\n" + gerados);
}

// ---- test buttons and samples ----

void TOperacoesNFCe::Button1Click() {
  IExecucoesNFCe* execucoes = FControlador.Execucoes();
  // GerarException raises, so the lines after this check can use the pointer.
  if (execucoes == nullptr)
    NFe().GerarException("Emissão de NFC-e indisponível nesta versão do programa.");
  const TSecaoPrincipal& p = FConfiguracao.Valores().Principal;
  // Checked here so that the user is told which setting to fill, before the emission starts. A
  // name of blanks only counts as empty.
  if (Trim(p.BaseTeste).empty()) {
    Dialogos().Aviso("ops.teste-emissao.sem-base",
                     "Informe a \"Base de teste\" (a tabela de itens da venda) antes do teste de "
                     "emissão.");
    return;
  }
  // The setting is stored counting from 0 and the emission takes a code counting from 1: a stored
  // 0 goes as "1".
  execucoes->fColetaDadosNFCe(std::to_string(p.SistemaTeste + 1), p.BaseTeste);
}

void TOperacoesNFCe::Button2Click() {
  IExecucoesNFCe* execucoes = FControlador.Execucoes();
  if (execucoes == nullptr)
    NFe().GerarException("Cancelamento de NFC-e indisponível nesta versão do programa.");
  execucoes->fCancelaUltimaNFCe("Ultimavenda.ini", "Cancelamento da NFCe por erro na emissão");
}

bool TOperacoesNFCe::PerguntarNumeroELote(std::string& numero, std::string& lote) {
  // Sets the starting value of the lot box, and replaces whatever the caller passed in.
  lote = "1";
  if (!Perguntar("ops.exemplo.numero", "Enviar NF-e", "Número da Nota", numero)) return false;
  if (!Perguntar("ops.exemplo.lote", "Enviar NF-e", "Número do Lote", lote)) return false;
  // Keeps the digits alone: "Lote 7" becomes "7", while "abc" becomes empty and is refused below.
  // The document number gets no such check.
  lote = Trim(SomenteNumeros(lote));
  if (lote.empty()) {
    Dialogos().Erro("ops.exemplo.lote-invalido", "Número do Lote inválido.");
    return false;
  }
  return true;
}

void TOperacoesNFCe::btnCriarEnviarClick() {
  std::string numero, lote;
  if (!PerguntarNumeroELote(numero, lote)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  // The receipt layout is prepared only for an NFC-e with the configured type 1, and before the
  // send, which may print the document.
  if (NFe().Configuracoes().Geral().ModeloDF() == TpcnModeloDF::moNFCe && c.DANFE.TipoDANFCE == 1)
    FConfiguracao.pPreparaDANFCe();
  NFe().Enviar(lote, true, true, false);

  TNFeRecepcao& e = NFe().WebServices().Enviar();
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  MostrarResposta(e, true);
  // The key shown is the one in the protocol attached to the document, not the one the document
  // was built with, so it stays empty when the answer attached none.
  const std::string chave = NFe().NotasFiscais().Count() > 0
                                ? NFe().NotasFiscais()[0].NFe().procNFe.chNFe
                                : std::string();
  AcrescentarDados({std::string(), std::string("Envio NFe/NFCe"), "Chave: " + chave,
                    "tpAmb: " + CodigoAmbiente(e.TpAmb()), "verAplic: " + e.verAplic(),
                    "cStat: " + N(e.cStat()), "cUF: " + N(e.cUF()), "xMotivo: " + e.xMotivo(),
                    "Recibo: " + e.Recibo(), "Protocolo: " + e.Protocolo()});
}

void TOperacoesNFCe::btnGerarXMLClick() {
  std::string numero;
  if (!Perguntar("ops.exemplo.numero", "Enviar NF-e", "Número da Nota", numero)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
  TNotasFiscais& notas = NFe().NotasFiscais();
  // The order matters: the signature must be in the document before it is written, and the file is
  // written and announced before validation. If Validar raises, the signed XML is on disk and the
  // user knows where; only the display below is skipped.
  notas.Assinar();
  notas[0].GravarXML();
  const std::string linha = "Arquivo gerado em: " + notas[0].NomeArq();
  Dialogos().Informacao("ops.gerar-nfe.gerado", linha);
  FPaginas.AcrescentarDados(linha);
  notas.Validar();
  // Read back from the disk, so the pages show the file as it was written.
  const std::string texto = LerArquivo(notas[0].NomeArq());
  FPaginas.DefinirRespostas(texto);
  LoadXML(texto);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
}

void TOperacoesNFCe::btnGerarTXTClick() {
  std::string numero, lote;
  if (!PerguntarNumeroELote(numero, lote)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
}

void TOperacoesNFCe::btnGerarArqINIClick() {
  std::string numero = "1";
  if (!Perguntar("ops.gerar-ini.numero", "Gerar Arquivo INI", "Número da Nota", numero)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
  // The documents are generated before they are exported as INI.
  NFe().NotasFiscais().GerarNFe();
  const std::string ini = NFe().NotasFiscais().GerarIni();
  std::string arquivo;
  if (Dialogos().SalvarArquivo("ops.gerar-ini.arquivo", "Escolha o local onde salvar o INI",
                               kFiltroSalvarIni, arquivo)) {
    // The three bytes are the UTF-8 byte order mark, written ahead of the text so that editors
    // read the accents as UTF-8.
    GravarArquivo(arquivo, "\xEF\xBB\xBF" + ini, false);
  } else {
    // The dialog may leave a text in the variable. It is cleared so that the log names no file
    // that was not written.
    arquivo.clear();
  }
  FPaginas.AcrescentarLog("Arquivo Salvo: " + arquivo);
}

// ---- hidden pages: documents from files and validation ----

void TOperacoesNFCe::MostrarValidacao(bool registrarNoLog) {
  // Closing step shared by the INI and XML validations. Validation errors end here as text on the
  // Dados page and are not passed on to the caller. registrarNoLog is for callers that have just
  // written the document, when NomeArq names a new file.
  TNotasFiscais& notas = NFe().NotasFiscais();
  if (registrarNoLog && notas.Count() > 0)
    FPaginas.AcrescentarLog("Arquivo gerado em: " + notas[0].NomeArq());
  try {
    notas.Validar();
    // Alerts do not stop a document from passing: they are listed and the box still says it is
    // valid.
    if (notas.Count() > 0 && !notas[0].Alertas().empty())
      FPaginas.AcrescentarDados("Alertas: " + notas[0].Alertas());
    Dialogos().Informacao("ops.validacao.valida", "Nota Fiscal Eletrônica Valida");
  } catch (const std::exception& e) {
    // The page is brought to the front only on failure, where the details are; success needs no
    // more than the box.
    FPaginas.Ativar(TPaginaResposta::Dados);
    FPaginas.AcrescentarDados(std::string("Exception: ") + e.what());
    // Validar may raise with nothing loaded, so the first document's messages are read only when
    // there is one.
    if (notas.Count() > 0) {
      FPaginas.AcrescentarDados("Erro: " + notas[0].ErroValidacao());
      FPaginas.AcrescentarDados("Erro Completo: " + notas[0].ErroValidacaoCompleto());
    }
  }
}

void TOperacoesNFCe::btnLerArqINIClick() {
  std::string arquivo;
  if (!EscolherArquivo("ops.ler-ini.arquivo", "Selecione o Arquivo INI", kFiltroIni, arquivo))
    return;
  TNotasFiscais& notas = NFe().NotasFiscais();
  notas.Clear();
  // Takes the content of the file, not its path, hence the reading first.
  notas.LoadFromIni(LerArquivo(arquivo));
  // Signed and written before it is validated, so the validation sees the signed document, and the
  // log line asked for by the true below can name the file.
  notas.Assinar();
  notas.GravarXML();
  MostrarValidacao(true);
}

void TOperacoesNFCe::btnValidarXMLClick() {
  TGeralConfNFe& geral = NFe().Configuracoes().Geral();
  // Both settings stay on the component after this handler returns, also when the file box is
  // closed without a choice. Later validations by the same component run with them.
  geral.SetExibirErroSchema(false);
  geral.SetFormatoAlerta("Campo:%DESCRICAO% - %MSG%");
  std::string arquivo;
  if (!EscolherNFe("ops.validar-xml.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  TNotasFiscais& notas = NFe().NotasFiscais();
  try {
    // The document is signed again before the schema check. A failure here ends the handler: the
    // error and the document's own messages go to the page and MostrarValidacao is not reached.
    notas.Assinar();
  } catch (const std::exception& e) {
    FPaginas.Ativar(TPaginaResposta::Dados);
    FPaginas.AcrescentarDados(std::string("Exception: ") + e.what());
    FPaginas.AcrescentarDados("Erro: " + notas[0].ErroValidacao());
    FPaginas.AcrescentarDados("Erro Completo: " + notas[0].ErroValidacaoCompleto());
    return;
  }
  MostrarValidacao(false);
}

void TOperacoesNFCe::btnValidarRegrasNegocioClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.validar-regras.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  // The steady clock only moves forward, so an adjustment of the computer's time during the check
  // cannot distort the duration.
  const auto inicio = std::chrono::steady_clock::now();
  std::string erros;
  const bool ok = NFe().NotasFiscais().ValidarRegrasdeNegocios(erros);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - inicio)
                           .count();
  char tempo[32];
  // Splits the total into hours, minutes, seconds and milliseconds: 3723045 ms is 1 hour, 62
  // minutes taken modulo 60 (2), 3723 seconds modulo 60 (3) and 45 left, shown as 01:02:03:045.
  std::snprintf(tempo, sizeof tempo, "%02lld:%02lld:%02lld:%03lld", ms / 3600000, ms / 60000 % 60,
                ms / 1000 % 60, ms % 1000);
  if (ok) {
    Dialogos().Informacao("ops.validar-regras.ok", std::string("Tudo OK\nTempo: ") + tempo);
  } else {
    FPaginas.AcrescentarDados("Erro: " + erros);
    Dialogos().Informacao("ops.validar-regras.erros",
                          std::string("Erros encontrados\nTempo: ") + tempo);
  }
}

void TOperacoesNFCe::btnValidarAssinaturaClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.validar-assinatura.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  FPaginas.Ativar(TPaginaResposta::Respostas);
  FPaginas.AcrescentarRespostas("");
  FPaginas.AcrescentarRespostas("");
  TNotasFiscais& notas = NFe().NotasFiscais();
  // erros and valida are written by the task below through references and read right after it.
  // This relies on RodarAoLado returning only when the task is done; if it returned earlier, the
  // task would write to locals already gone.
  std::string erros;
  bool valida = false;
  // The signer's authority may have to be fetched from the address its certificate names:
  // seconds at most, but never with the window frozen.
  FPaginas.RodarAoLado("Verificando a assinatura e quem assinou...",
                       [&notas, &erros, &valida] { valida = notas.VerificarAssinatura(erros); });
  FPaginas.AcrescentarRespostas(valida ? std::string("OK: Assinatura Válida") : "Erro: " + erros);
  // An intact document shows who signed it, trusted or not: that is what a person checks next.
  if (notas.Count() == 0 || !notas[0].VerificacaoAssinatura().Integra) return;
  // From here on only the first document is looked at, although the check above ran on the whole
  // list.
  const TVerificacaoAssinatura& v = notas[0].VerificacaoAssinatura();
  TDFeSSL& ssl = NFe().SSL();
  // Loads the signer's public certificate, taken from the document, so that the name, CNPJ and
  // serial number read below are the signer's and not those of the till's own certificate.
  ssl.CarregarCertificadoPublico(notas[0].NFe().signature.X509Certificate);
  // The certificate's names are whatever its maker wrote: quoted as the verdict quotes them.
  FPaginas.AcrescentarRespostas("Assinado por: " + CitarTextoDeFora(ssl.CertRazaoSocial()));
  FPaginas.AcrescentarRespostas("CNPJ: " + CitarTextoDeFora(ssl.CertCNPJ()));
  FPaginas.AcrescentarRespostas("Num.Série: " + ssl.CertNumeroSerie());
  if (valida) {
    Dialogos().Informacao("ops.validar-assinatura.valida", "ASSINATURA VÁLIDA");
    return;
  }
  // Intact but not to be trusted: the box names each reason. When all that failed is an
  // authority that could not be had (no network), nothing says the document is false.
  std::string motivos;
  // One reason per line, each starting with a line break so that it follows the heading of the
  // box.
  for (const std::string& f : v.Falhas()) motivos += "\n" + f;
  const TConfiancaCertificado& a = v.Assinante;
  // True only when the unchecked chain is the sole failure: the certificate was valid at signing,
  // belongs to the issuer, may be used to sign, and no protocol disagrees. If the certificate is
  // also not the issuer's, the stronger heading is used even though the chain could not be checked
  // either.
  const bool soNaoVerificada = a.CadeiaNaoVerificada && a.ValidoNaAssinatura && a.DoEmitente &&
                               a.ParaAssinatura && v.ProtocolosQueNaoConferem.empty();
  Dialogos().Aviso("ops.validar-assinatura.nao-confiavel",
                   (soNaoVerificada ? "ASSINATURA NÃO VERIFICADA" : "ASSINATURA NÃO CONFIÁVEL") + motivos);
}

void TOperacoesNFCe::btnImportarXMLClick() {
  std::string arquivo;
  if (!EscolherArquivo("ops.importar.arquivo", kTituloNFe, kFiltroImportar, arquivo)) return;
  TNotasFiscais& notas = NFe().NotasFiscais();
  notas.Clear();
  bool lido = false;
  {
    // The TXT reader fills a document that already exists, so an empty one is added for it first.
    // The braces matter: the reader holds a reference to that document and must be destroyed
    // before the list is cleared below.
    TNFe& doc = notas.Add().NFe();
    std::unique_ptr<TNFeRTXTClass> txt;
    try {
      txt = notas.Formatos().CriarRTXT(doc);
    } catch (const EZeltException&) {
      // a program without the TXT reader reads every file as XML
    }
    if (txt) {
      txt->CarregarArquivo(arquivo);
      // The result tells whether the file was a TXT document at all; false sends it on to the XML
      // reader.
      lido = txt->LerTxt();
    }
  }
  // A TXT document that was read stays loaded, and no message is shown.
  if (lido) return;
  // Drops the document added for the TXT reader, which may be empty or half filled, so that it
  // does not stand before the one read from XML.
  notas.Clear();
  bool carregado = false;
  try {
    carregado = notas.LoadFromFile(arquivo, false);
  } catch (const std::exception&) {
    carregado = false;
  }
  // A text that holds no document loads nothing without raising: just as invalid.
  if (!carregado) Dialogos().Erro("ops.importar.invalido", "Arquivo NFe Inválido");
}

void TOperacoesNFCe::btnImprimirClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.imprimir-danfe.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  NFe().NotasFiscais().Imprimir();
}

// ---- hidden pages: consultations and sending of a loaded document ----

namespace {

// The consultation of the loaded document's key, raising the service's message when refused.
TNFeConsulta& ConsultarCarregada(TZeltNFe& nfe) {
  nfe.Consultar();
  return nfe.WebServices().Consulta();
}

}  // namespace

void TOperacoesNFCe::btnConsultarClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.consultar-xml.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  TNFeConsulta& c = ConsultarCarregada(NFe());
  // The protocol is shown first; the pages are filled once the box is closed.
  Dialogos().Informacao("ops.consultar-xml.protocolo", c.Protocolo());
  MostrarResposta(c);
}

void TOperacoesNFCe::btnAdicionarProtocoloClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.adicionar-protocolo.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  // The answer is joined to the loaded document. The file written below carries the protocol only
  // because this consultation comes first, and when it raises nothing is written.
  TNFeConsulta& c = ConsultarCarregada(NFe());
  Dialogos().Informacao("ops.consultar-xml.protocolo", c.Protocolo());
  MostrarResposta(c);
  // "x-nfe.xml" gives "x-procNfe.xml" beside it, leaving the file that was chosen as it was. A
  // name without that ending comes back unchanged, and the result is then written over the chosen
  // file.
  const std::string saida = NomeArquivoProtocolo(arquivo);
  NFe().NotasFiscais()[0].GravarXML(saida);
  const std::string linha = "Arquivo gravado em: " + saida;
  Dialogos().Informacao("ops.adicionar-protocolo.gravado", linha);
  FPaginas.AcrescentarLog(linha);
}

void TOperacoesNFCe::btnCarregarXMLEnviarClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.carregar-enviar.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  // A reference into the loaded list: the assignments below change the very document that is sent.
  TNFe& doc = NFe().NotasFiscais()[0].NFe();
  const TSecaoEmitente& e = FConfiguracao.Valores().Emitente;
  TEmit& emit = doc.Emit;
  // The whole issuer is replaced by the one configured for this till, so a document made for
  // another company goes out under this one. Items, totals and recipient are left as they were in
  // the file.
  emit.CNPJCPF = e.CNPJ;
  emit.IE = e.IE;
  emit.xNome = e.RazaoSocial;
  emit.xFant = e.Fantasia;
  emit.EnderEmit.fone = e.Fone;
  // Converted as a whole number, so the configured postal code has to be digits alone. Its leading
  // zero is lost in the conversion: "01310100" becomes 1310100. The city code below is under the
  // same rule.
  emit.EnderEmit.CEP = static_cast<int>(StrToInt(e.CEP));
  emit.EnderEmit.xLgr = e.Logradouro;
  emit.EnderEmit.nro = e.Numero;
  emit.EnderEmit.xCpl = e.Complemento;
  emit.EnderEmit.xBairro = e.Bairro;
  emit.EnderEmit.cMun = static_cast<int>(StrToInt(e.CodCidade));
  emit.EnderEmit.xMun = e.Cidade;
  emit.EnderEmit.UF = e.UF;
  emit.EnderEmit.cPais = 1058;
  emit.EnderEmit.xPais = "BRASIL";
  // These three belong to the issuer found in the file and have no counterpart set here, so they
  // are emptied rather than sent under the new CNPJ.
  emit.IEST.clear();
  emit.IM.clear();
  emit.CNAE.clear();
  bool ok = false;
  // The tax regime is stored counting from 0 and its code counts from 1: a stored 0 becomes "1".
  emit.CRT = CRTDoCodigo(ok, std::to_string(e.CRT + 1));
  NFe().Enviar("1", true, doc.Ide.modelo != 55, false);

  TNFeRetRecepcao& r = NFe().WebServices().Retorno();
  MostrarResposta(r);
  AcrescentarDados({std::string(), std::string("Envio NFe"), "tpAmb: " + CodigoAmbiente(r.TpAmb()),
                    "verAplic: " + r.verAplic(), "cStat: " + N(r.cStat()), "cUF: " + N(r.cUF()),
                    "xMotivo: " + r.xMotivo(), "cMsg: " + N(r.cMsg()), "xMsg: " + r.xMsg(),
                    "Recibo: " + r.Recibo(), "Protocolo: " + r.Protocolo()});
}

void TOperacoesNFCe::btnConsultarReciboClick() {
  std::string recibo;
  if (!Perguntar("ops.consultar-recibo.recibo", "Consultar Recibo Lote", "Número do Recibo",
                 recibo))
    return;
  TNFeRecibo& r = NFe().WebServices().Recibo();
  r.SetRecibo(recibo);
  r.Executar();
  MostrarResposta(r);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  AcrescentarDados({std::string(), std::string("Consultar Recibo"),
                    "tpAmb: " + CodigoAmbiente(r.TpAmb()), "versao: " + r.versao(),
                    "verAplic: " + r.verAplic(), "cStat: " + N(r.cStat()),
                    "xMotivo: " + r.xMotivo(), "cUF: " + N(r.cUF()), "xMsg: " + r.xMsg(),
                    "cMsg: " + N(r.cMsg()), "Recibo: " + r.Recibo()});
}

// ---- certificate, hash and library tools ----

void TOperacoesNFCe::btnDataValidadeClick() {
  Dialogos().Informacao("ops.certificado.validade",
                        NFe().SSL().CertDataVenc().Format("dd/mm/yyyy hh:nn:ss"));
}

void TOperacoesNFCe::btnNumSerieClick() {
  Dialogos().Informacao("ops.certificado.serie", NFe().SSL().CertNumeroSerie());
}

void TOperacoesNFCe::btnSubNameClick() {
  TDFeSSL& ssl = NFe().SSL();
  Dialogos().Informacao("ops.certificado.titular",
                        ssl.CertSubjectName() + "\r\n\r\nRazão Social: " + ssl.CertRazaoSocial());
}

void TOperacoesNFCe::btnCNPJClick() {
  Dialogos().Informacao("ops.certificado.cnpj", NFe().SSL().CertCNPJ());
}

void TOperacoesNFCe::btnIssuerNameClick() {
  TDFeSSL& ssl = NFe().SSL();
  Dialogos().Informacao("ops.certificado.emissor",
                        ssl.CertIssuerName() + "\r\n\r\nCertificadora: " + ssl.CertCertificadora());
}

void TOperacoesNFCe::btVersaoClick() {
  FPaginas.Ativar(TPaginaResposta::Respostas);
  FPaginas.AcrescentarRespostas(NFe().SSL().SSLCryptClass().Versao());
}

void TOperacoesNFCe::btnSha256Click(const std::string& texto, bool assinar) {
  // The text is hashed in Windows-1252, one byte per accented letter: "ç" is E7 there and C3 A7 in
  // UTF-8. A tool that hashes the UTF-8 form gives another result for the same accented text,
  // while plain ASCII agrees. assinar is passed on to CalcHash.
  const std::string hash = NFe().SSL().CalcHash(Utf8ParaWindows1252(texto), TSSLDgst::dgstSHA256,
                                                TSSLHashOutput::outBase64, assinar);
  FPaginas.AcrescentarRespostas(hash);
  FPaginas.Ativar(TPaginaResposta::Respostas);
}

std::string TOperacoesNFCe::EnvelopeConsultaCEP() {
  return std::string(
             "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:cli=\"http://cliente.bean.master.sigep.bsb.correios.com.br/\">"
             "<soapenv:Header/><soapenv:Body><cli:consultaCEP><cep>") +
         kCEPTeste + "</cep></cli:consultaCEP></soapenv:Body></soapenv:Envelope>";
}

void TOperacoesNFCe::btnHTTPSClick() {
  TDFeSSL& ssl = NFe().SSL();
  // The setting is read before it is changed, since it is the value the guard below puts back.
  const bool usava = ssl.UseCertificateHTTP();
  ssl.SetUseCertificateHTTP(false);
  // Puts the certificate setting back when the handler ends, also when the request raises. Without
  // it, a failed test would leave the component calling the other services without the
  // certificate.
  struct TRestaurar {
    TDFeSSL& ssl;
    bool valor;
    ~TRestaurar() { ssl.SetUseCertificateHTTP(valor); }
  } restaurar{ssl, usava};
  const std::string resposta = ssl.Enviar(
      EnvelopeConsultaCEP(), FConfiguracao.Valores().WebService.URLConsultaCEP, "", "", "", true);
  FPaginas.DefinirRespostas(resposta);
  FPaginas.Ativar(TPaginaResposta::Respostas);
}

void TOperacoesNFCe::btnLeituraX509Click() {
  TDFeSSL& ssl = NFe().SSL();
  // The Dados page may hold a full PEM text or only its base64; both come out as one run of
  // base64.
  const std::string base64 = Base64DoCertificado(Utf8ParaWindows1252(FPaginas.TextoDados()));
  // Raised before anything is written, so a text that is no certificate leaves the page without
  // lines from one loaded earlier.
  if (!ssl.CarregarCertificadoPublico(base64))
    NFe().GerarException("O texto da página Dados não é um certificado X509.");
  FPaginas.AcrescentarRespostas(ssl.CertIssuerName());
  FPaginas.AcrescentarRespostas(ssl.CertRazaoSocial());
  FPaginas.AcrescentarRespostas(ssl.CertCNPJ());
  FPaginas.AcrescentarRespostas(ssl.CertSubjectName());
  FPaginas.AcrescentarRespostas(ssl.CertNumeroSerie());
  FPaginas.Ativar(TPaginaResposta::Respostas);
}

void TOperacoesNFCe::AoMudarSSLType(int indice) {
  // A list with nothing selected reports a negative index, and the setting then stays as it was.
  if (indice < 0) return;
  FConfiguracao.Valores().WebService.SSLType = indice;
  // The index is cast straight to the enumeration, so the list on screen must keep the same order
  // as TSSLType, with no entry beyond it. The configuration and the component are given the same
  // value, so that what is saved is what is in use.
  NFe().Configuracoes().WebServices().SetSSLType(static_cast<TSSLType>(indice));
}

void TOperacoesNFCe::AoMudarBiblioteca(TBibliotecaSSL qual, int indice) {
  // A reference to the live configuration: what is assigned below is already the setting itself,
  // with no copy to write back.
  TSecaoCertificado& c = FConfiguracao.Valores().Certificado;
  if (indice >= 0) {
    switch (qual) {
      case TBibliotecaSSL::SSLLib: c.SSLLib = indice; break;
      case TBibliotecaSSL::CryptLib: c.CryptLib = indice; break;
      case TBibliotecaSSL::HttpLib: c.HttpLib = indice; break;
      case TBibliotecaSSL::XmlSignLib: c.XmlSignLib = indice; break;
    }
    // A library chosen on its own: SSLLib becomes the preset the three make up.
    if (qual != TBibliotecaSSL::SSLLib) c.SSLLib = static_cast<int>(TSSLLib::libCustom);
    // Settles the four choices first and only then hands them to the component, which would
    // otherwise get a combination not yet made consistent.
    ResolverBibliotecasSSL(c);
    AplicarBibliotecasSSL(c, NFe().Configuracoes().Geral());
  }
  // Called even when the index was negative and nothing changed. The callback is optional, hence
  // the check.
  if (FConfiguracao.AoMudar) FConfiguracao.AoMudar();
}

// ---- hidden pages: events ----

namespace {

constexpr const char* kRotuloChave = "Chave da NF-e";
constexpr const char* kRotuloLote = "Identificador de controle do Lote de envio do Evento";
constexpr const char* kRotuloAutor = "CNPJ ou o CPF do autor do Evento";
constexpr const char* kFiltroNFeMinusculo =
    "Arquivos NFe (*-nfe.xml *-nfe.XML);;Arquivos XML (*.xml *.XML);;Todos os Arquivos (*)";

// The issuer's CNPJ inside an access key (its characters 7 to 20).
std::string CNPJDaChave(const std::string& chave) { return SubTexto(chave, 6, 14); }

// "dd/mm/yyyy hh:nn:ss" as typed; EConvertError for anything else.
TDateTime LerDataHora(const std::string& texto) {
  // resto exists only to catch text after the seconds. A correct entry fills exactly six fields;
  // "01/02/2025 10:20:30x" fills seven and is refused, as is a date without a time, which fills
  // three.
  int d = 0, m = 0, a = 0, h = 0, n = 0, seg = 0;
  char resto = 0;
  const std::string t = Trim(texto);
  if (std::sscanf(t.c_str(), "%d/%d/%d %d:%d:%d%c", &d, &m, &a, &h, &n, &seg, &resto) != 6)
    throw EConvertError("'" + texto + "' não é uma data e hora válida");
  // The typed order is day, month, year, and the encoder takes year, month, day. sscanf accepts
  // any integers, so values such as month 13 are left for the encoder to judge.
  return TDateTime::EncodeDateTime(a, m, d, h, n, seg);
}

}  // namespace

Currency DecimalDigitado(const std::string& texto) {
  // A comma marks the Brazilian notation: the dots are then thousands separators and go away, and
  // the comma becomes the decimal point, so "1.234,56" is read as 1234.56. Without a comma the
  // text is left alone, so "1234.56" keeps its value and "1.234" is a little over one. The dots
  // must go first, or the new decimal point would be removed with them.
  std::string t = Trim(texto);
  if (t.find(',') != std::string::npos) {
    t = SubstituirTudo(t, ".", "");
    t = SubstituirTudo(t, ",", ".");
  }
  try {
    return Currency::FromString(t);
  } catch (const EZeltException&) {
    // A text that is no amount gives zero and no error, so a caller that must tell the two apart
    // has to check the text itself.
    return Currency();
  }
}

TInfEvento& TOperacoesNFCe::NovoEvento(TpcnTpEvento tipo) {
  TEventoNFe& lote = NFe().EventoNFe();
  // The batch is emptied first so that it holds this one event only. The reference returned points
  // into the batch: fill it and send it before the next NovoEvento, whose Clear ends its life.
  lote.Evento.Clear();
  TInfEvento& e = lote.Evento.New().InfEvento;
  e.tpEvento = tipo;
  e.dhEvento = FControlador.Relogio().Agora();
  return e;
}

void TOperacoesNFCe::EnviarEvento(std::int64_t idLote) {
  // When the send raises, nothing is shown and the error goes on to the caller of the handler.
  NFe().EnviarEvento(idLote);
  MostrarRetornoEvento();
}

void TOperacoesNFCe::MostrarRetornoEvento() {
  TNFeEnvEvento& envio = NFe().WebServices().EnvEvento();
  MostrarResposta(envio);
  const TRetEventoNFe& r = envio.EventoRetorno();
  // A batch refused as a whole may bring no result for the event; the raw answer is then all there
  // is to show.
  if (r.retEvento.Count() == 0) return;
  // The first result is enough because NovoEvento puts a single event in each batch.
  const TRetInfEvento& e = r.retEvento[0].RetInfEvento;
  AcrescentarDados({std::string(), std::string("Retorno do Evento"), std::string(),
                    "Id.........: " + e.Id, "tpAmb......: " + CodigoAmbiente(e.tpAmb),
                    "verAplic...: " + e.verAplic, "cOrgao.....: " + N(e.cOrgao),
                    "cStat......: " + N(e.cStat), "xMotivo....: " + e.xMotivo,
                    "chNFe......: " + e.chNFe, "tpEvento...: " + CodigoTpEvento(e.tpEvento),
                    "xEvento....: " + e.xEvento, "nSeqEvento.: " + N(e.nSeqEvento),
                    "CNPJDest...: " + e.CNPJDest, "emailDest..: " + e.emailDest,
                    "dhRegEvento: " + DataHoraTexto(e.dhRegEvento), "Protocolo..: " + e.nProt});
}

void TOperacoesNFCe::btnCancelarChaveClick() {
  const char* titulo = "Evento: Cancelamento";
  std::string chave, lote = "1", autor, protocolo, justificativa = "Justificativa do Cancelamento";
  if (!Perguntar("ops.evento.chave", titulo, kRotuloChave, chave)) return;
  chave = Trim(SomenteNumeros(chave));
  // The author box opens with the issuer's CNPJ taken from the key just typed, so the key has to
  // be asked and reduced to digits first. The user may still replace it, with a CPF for instance.
  autor = CNPJDaChave(chave);
  if (!Perguntar("ops.evento.lote", titulo, kRotuloLote, lote)) return;
  if (!Perguntar("ops.evento.autor", titulo, kRotuloAutor, autor)) return;
  if (!Perguntar("ops.cancelamento.protocolo", titulo, "Protocolo de Autorização", protocolo))
    return;
  if (!Perguntar("ops.cancelamento.justificativa", titulo, "Justificativa do Cancelamento",
                 justificativa))
    return;
  // Converted before NovoEvento, so a lot that is no number raises while the previous batch is
  // still untouched.
  const std::int64_t idLote = StrToInt(lote);
  TInfEvento& e = NovoEvento(TpcnTpEvento::teCancelamento);
  e.chNFe = chave;
  e.CNPJ = autor;
  e.detEvento.xJust = justificativa;
  e.detEvento.nProt = protocolo;
  EnviarEvento(idLote);
}

void TOperacoesNFCe::btnCartadeCorrecaoClick() {
  const char* titulo = "Evento: Carta de Correção";
  std::string chave, lote = "1", autor, sequencia = "1",
                     correcao = "Correção a ser considerada, texto livre. A correção mais recente "
                                "substitui as anteriores.";
  if (!Perguntar("ops.evento.chave", titulo, kRotuloChave, chave)) return;
  chave = Trim(SomenteNumeros(chave));
  autor = CNPJDaChave(chave);
  if (!Perguntar("ops.evento.lote", titulo, kRotuloLote, lote)) return;
  if (!Perguntar("ops.evento.autor", titulo, kRotuloAutor, autor)) return;
  if (!Perguntar("ops.evento.sequencia", titulo, "Sequencial do evento para o mesmo tipo de evento",
                 sequencia))
    return;
  if (!Perguntar("ops.cce.correcao", titulo, "Correção a ser considerada", correcao)) return;
  // Lot and sequence are both converted before the event is created. A sequence that is no number
  // stops the operation here, where btnAtorInterNFeTranspClick falls back to 1.
  const std::int64_t idLote = StrToInt(lote);
  const int seq = static_cast<int>(StrToInt(sequencia));
  TInfEvento& e = NovoEvento(TpcnTpEvento::teCCe);
  e.chNFe = chave;
  e.CNPJ = autor;
  e.nSeqEvento = seq;
  e.detEvento.xCorrecao = correcao;
  EnviarEvento(idLote);
}

void TOperacoesNFCe::btnAtorInterNFeTranspClick() {
  const char* titulo = "Evento Ator Interessado na NF-e - Transportador";
  std::string lote = "1", chave, autor, sequencia = "1", uf = "SP", tipoAutor = "1",
              versao = "1.00", autorizado, autorizacao = "0";
  if (!Perguntar("ops.evento.lote", titulo, "Número do Lote de envio do Evento", lote)) return;
  if (!Perguntar("ops.evento.chave", titulo, kRotuloChave, chave)) return;
  chave = Trim(SomenteNumeros(chave));
  autor = CNPJDaChave(chave);
  if (!Perguntar("ops.evento.autor", titulo, kRotuloAutor, autor)) return;
  if (!Perguntar("ops.evento.sequencia", titulo, "Sequencial do evento para o mesmo tipo de evento",
                 sequencia))
    return;
  if (!Perguntar("ops.ator.uf", titulo, "UF do emitente do Evento", uf)) return;
  if (!Perguntar("ops.ator.tipo-autor", titulo, "Tipo de Ator do Evento (1, 2 ou 3)", tipoAutor))
    return;
  if (!Perguntar("ops.ator.versao", titulo, "Versão do Aplicativo do emitente", versao)) return;
  if (!Perguntar("ops.ator.autorizado", titulo, "CNPJ/CPF do Autorizado", autorizado)) return;
  if (!Perguntar("ops.ator.autorizacao", titulo, "Tipo de Autorização (0 ou 1)", autorizacao))
    return;
  const std::int64_t idLote = StrToInt(lote);
  TInfEvento& e = NovoEvento(TpcnTpEvento::teAtorInteressadoNFe);
  e.chNFe = chave;
  e.CNPJ = autor;
  std::int64_t seq = 1;
  // A sequence that cannot be read counts as 1, the first event of its kind for the document.
  e.nSeqEvento = LerInteiro(Trim(sequencia), seq) ? static_cast<int>(seq) : 1;
  TDetEvento& d = e.detEvento;
  // The user types the letters of the state and the event takes its IBGE number: "SP" becomes 35.
  d.cOrgaoAutor = CodigoIBGEDaUF(uf);
  bool ok = false;
  d.tpAutor = TipoAutorDoCodigo(ok, tipoAutor);
  d.verAplic = versao;
  d.autXML.New().CNPJCPF = autorizado;
  d.tpAutorizacao = PermissaoAutorizacaoDoCodigo(ok, autorizacao);
  EnviarEvento(idLote);
}

void TOperacoesNFCe::btnEventoEPECClick() {
  const char* titulo = "Evento EPEC";
  std::string chave, lote = "1", autor, ie, valor, destinatario, ufDestinatario;
  if (!Perguntar("ops.evento.chave", titulo, kRotuloChave, chave)) return;
  chave = Trim(SomenteNumeros(chave));
  autor = CNPJDaChave(chave);
  if (!Perguntar("ops.evento.lote", titulo, kRotuloLote, lote)) return;
  if (!Perguntar("ops.evento.autor", titulo, kRotuloAutor, autor)) return;
  if (!Perguntar("ops.epec.ie", titulo, "Insc. Estadual", ie)) return;
  if (!Perguntar("ops.epec.valor", titulo, "Valor da Nota", valor)) return;
  if (!Perguntar("ops.epec.destinatario", titulo, "CNPJ ou o CPF do Destinatario", destinatario))
    return;
  if (!Perguntar("ops.epec.uf-destinatario", titulo, "UF do Destinatario", ufDestinatario)) return;
  const std::int64_t idLote = StrToInt(lote);
  TInfEvento& e = NovoEvento(TpcnTpEvento::teEPECNFe);
  e.chNFe = chave;
  e.CNPJ = autor;
  TDetEvento& d = e.detEvento;
  // The authoring body comes from the state set in the component, not from the key typed above.
  d.cOrgaoAutor = NFe().Configuracoes().WebServices().UFCodigo();
  d.tpAutor = TpcnTipoAutor::taEmpresaEmitente;
  d.verAplic = "1.00";
  d.dhEmi = FControlador.Relogio().Agora();
  d.tpNF = TpcnTipoNFe::tnSaida;
  d.IE = ie;
  // Read in either notation, "1.234,56" or "1234.56". A text that is no amount goes into the event
  // as zero.
  d.vNF = DecimalDigitado(valor);
  d.dest.UF = ufDestinatario;
  d.dest.CNPJCPF = destinatario;
  EnviarEvento(idLote);
}

// Common start of the events made from a loaded document: the lot and the particular details are
// left to the caller. The author is the configured issuer, not the CNPJ inside the key, and the
// sequence is fixed at 1. The reference has the same short life as the one from NovoEvento.
TInfEvento& TOperacoesNFCe::NovoEventoDoDocumento(TpcnTpEvento tipo, const std::string& chave) {
  TInfEvento& e = NovoEvento(tipo);
  e.SetcOrgao(92);
  e.chNFe = chave;
  e.CNPJ = FConfiguracao.Valores().Emitente.CNPJ;
  e.nSeqEvento = 1;
  e.detEvento.verAplic = "1.00";
  return e;
}

bool TOperacoesNFCe::CarregarDocumentoDoEvento(std::string_view id, std::string_view titulo,
                                               std::string_view filtro, std::string& chave) {
  std::string arquivo;
  if (!EscolherArquivo(id, titulo, filtro, arquivo)) return false;
  CarregarNFe(arquivo);
  // The ID is "NFe" followed by the 44 digits of the key, so the key starts at position 3. The
  // document stays loaded, and btnInsucessoEntregaClick reads its state code later.
  chave = SubTexto(NFe().NotasFiscais()[0].NFe().infNFe.ID, 3, 44);
  return true;
}

void TOperacoesNFCe::btnCancelarXMLClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.evento-xml.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  const char* titulo = "Evento: Cancelamento";
  std::string lote = "1", justificativa;
  if (!Perguntar("ops.evento.lote", titulo, kRotuloLote, lote)) return;
  if (!Perguntar("ops.cancelamento.justificativa", titulo, "Justificativa", justificativa)) return;
  const std::int64_t idLote = StrToInt(lote);
  // Only the reason is asked for and set on this event. Unlike btnCancelarChaveClick, this road
  // does not ask for the key, the author or the protocol; the document to cancel is the one loaded
  // above.
  TInfEvento& e = NovoEvento(TpcnTpEvento::teCancelamento);
  NFe().EventoNFe().idLote = idLote;
  e.detEvento.xJust = justificativa;
  EnviarEvento(idLote);
}

void TOperacoesNFCe::btnInsucessoEntregaClick() {
  std::string chave;
  if (!CarregarDocumentoDoEvento("ops.evento-xml.arquivo", kTituloNFe, kFiltroNFe, chave)) return;
  const char* titulo = "Insucesso de Entrega:";
  // Read once, so that the date and the hour offered come from the same instant even around
  // midnight.
  const TDateTime agora = FControlador.Relogio().Agora();
  std::string data = agora.Format("dd/mm/yyyy"), hora = agora.Format("hh:nn:ss"), tentativa = "1",
              justificativa;
  if (!Perguntar("ops.insucesso.data", titulo, "Data da Tentativa de Entrega (DD/MM/AAAA)", data))
    return;
  if (!Perguntar("ops.insucesso.hora", titulo, "Hora da Tentativa de Entrega (HH:MM:SS)", hora))
    return;
  if (!Perguntar("ops.insucesso.tentativa", titulo, "Número da Tentativa", tentativa)) return;
  if (!Perguntar("ops.insucesso.justificativa", titulo, "Justificativa/Motivo (15-255)",
                 justificativa))
    return;
  std::string imagem;
  if (!EscolherArquivo("ops.insucesso.imagem", "Selecione a Imagem da Entrega",
                       "Arquivos de Imagem (*.jpg);;Todos os Arquivos (*)", imagem))
    return;
  // The two boxes are joined into one text and parsed before the event is created. A date such as
  // "1-2-2025" raises here, with nothing prepared or sent.
  const TDateTime dhTentativa = LerDataHora(data + " " + hora);
  TInfEvento& e = NovoEventoDoDocumento(TpcnTpEvento::teInsucessoEntregaNFe, chave);
  TDetEvento& d = e.detEvento;
  d.cOrgaoAutor = NFe().Configuracoes().WebServices().UFCodigo();
  d.dhTentativaEntrega = dhTentativa;
  std::int64_t n = 1;
  d.nTentativa = LerInteiro(Trim(tentativa), n) ? static_cast<int>(n) : 1;
  d.tpMotivo = TtpMotivo::tmNaoEncontrado;
  d.xJustMotivo = justificativa;
  // Made from the image file and the key together, so the key must already have been cut from the
  // document. The time on the next line is that of the hash, apart from the time of the delivery
  // attempt above.
  d.hashTentativaEntrega = HashDeArquivo(imagem, chave);
  d.dhHashTentativaEntrega = FControlador.Relogio().Agora();
  d.UF = UFDoCodigoIBGE(NFe().NotasFiscais()[0].NFe().Ide.cUF);
  EnviarEvento(1);
}

void TOperacoesNFCe::btnCancInsucessoEntregaClick() {
  std::string chave;
  if (!CarregarDocumentoDoEvento("ops.evento-xml.arquivo",
                                 "Selecione a NFe para Cancelar o Insucesso de Entrega",
                                 kFiltroNFeMinusculo, chave))
    return;
  std::string protocolo;
  if (!Perguntar("ops.insucesso.protocolo", "Insucesso de Entrega:", "Número do Protocolo",
                 protocolo))
    return;
  TInfEvento& e = NovoEventoDoDocumento(TpcnTpEvento::teCancInsucessoEntregaNFe, chave);
  e.detEvento.cOrgaoAutor = NFe().Configuracoes().WebServices().UFCodigo();
  // The number typed is the protocol of the event being cancelled, not that of the document.
  e.detEvento.nProtEvento = protocolo;
  EnviarEvento(1);
}

void TOperacoesNFCe::btnEventoECONFClick() {
  std::string chave;
  if (!CarregarDocumentoDoEvento("ops.evento-xml.arquivo", kTituloNFe, kFiltroNFe, chave)) return;
  TInfEvento& e = NovoEventoDoDocumento(TpcnTpEvento::teConcFinanceira, chave);
  // The payment is put together here from fixed values and the current time; the loaded document
  // supplies only the key.
  TdetPagCollectionItem& p = e.detEvento.detPag.New();
  p.indPag = TpcnIndicadorPagamento::ipVista;
  p.tPag = TpcnFormaPagamento::fpDinheiro;
  p.vPag = Currency::FromInt(100);
  p.dPag = FControlador.Relogio().Agora();
  p.tBand = TpcnBandeiraCartao::bcVisa;
  EnviarEvento(1);
}

void TOperacoesNFCe::btnEventoCancECONFClick() {
  std::string chave;
  if (!CarregarDocumentoDoEvento("ops.evento-xml.arquivo", kTituloNFe, kFiltroNFeMinusculo, chave))
    return;
  std::string protocolo = "123456789012345";
  if (!Perguntar("ops.econf.protocolo", "Conciliação Financeira:", "Número do Protocolo",
                 protocolo))
    return;
  TInfEvento& e = NovoEventoDoDocumento(TpcnTpEvento::teCancConcFinanceira, chave);
  e.detEvento.nProtEvento = protocolo;
  EnviarEvento(1);
}

void TOperacoesNFCe::btnManifDestConfirmacaoClick(TpcnTpEvento tipo) {
  const std::string curto = SubstituirTudo(NomeCurtoTpEvento(tipo), "ManifDest", "");
  const std::string titulo = "Manifestação Destinatario - " + curto;
  std::string chave, lote = "1", autor,
                     justificativa = "justificativa tem que ter no minimo 15 caracteres";
  if (!Perguntar("ops.evento.chave", titulo, kRotuloChave, chave)) return;
  chave = Trim(SomenteNumeros(chave));
  if (!Perguntar("ops.evento.lote", titulo, "Número do Lote de envio do Evento", lote)) return;
  // The box opens empty, unlike in the other events: the author here is the recipient, and the
  // CNPJ inside the key is the issuer's.
  if (!Perguntar("ops.evento.autor", titulo, "CNPJ ou CPF do autor do Evento", autor)) return;
  // Only these two answers ask the user for a reason. For the others the box is skipped and the
  // starting text goes along in xJust.
  if (tipo == TpcnTpEvento::teManifDestDesconhecimento ||
      tipo == TpcnTpEvento::teManifDestOperNaoRealizada) {
    if (!Perguntar("ops.manifestacao.justificativa", titulo, "Justificativa", justificativa))
      return;
  }
  const std::int64_t idLote = StrToInt(lote);
  TInfEvento& e = NovoEvento(tipo);
  e.SetcOrgao(91);
  e.chNFe = chave;
  e.CNPJ = autor;
  e.detEvento.xJust = justificativa;
  EnviarEvento(idLote);
}

void TOperacoesNFCe::btnImprimirEventoClick() {
  std::string arquivo;
  // The document is optional: closing this box does not stop the printing, and the component then
  // keeps whatever was loaded before.
  if (EscolherNFe("ops.imprimir-evento.nfe", arquivo)) CarregarNFe(arquivo);
  std::string evento;
  if (!EscolherArquivo("ops.imprimir-evento.evento", "Selecione o Evento", kFiltroXml, evento))
    return;
  // Emptied before the reading so that only the events of the chosen file are printed.
  NFe().EventoNFe().Evento.Clear();
  NFe().EventoNFe().LerXML(evento);
  NFe().ImprimirEvento();
}

void TOperacoesNFCe::btnEnviarEventoEmailClick() {
  std::string para;
  if (!Perguntar("ops.enviar-email.para", "Enviar Email", "Email de destino", para)) return;
  std::string arquivo;
  if (EscolherNFe("ops.enviar-evento-email.nfe", arquivo)) CarregarNFe(arquivo);
  std::string evento;
  if (!EscolherArquivo("ops.enviar-evento-email.evento", "Selecione o evento", kFiltroXml, evento))
    return;
  // The batch may still hold an event sent or printed earlier, which would otherwise stay beside
  // the one read here.
  NFe().EventoNFe().Evento.Clear();
  NFe().EventoNFe().LerXML(evento);
  FConfiguracao.pAplicaConfiguracaoEmail();
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  NFe().EnviarEmailEvento(para, c.Email.Assunto, c.Email.Mensagem, {}, {}, {});
}

// ---- hidden pages: distribution ----

void TOperacoesNFCe::MostrarDistribuicao(const std::string& nsuUsado, bool simulado) {
  (void)simulado;
  // The answer is read from the service's own object, filled either by a call or by a file read
  // into it, so both roads share this display.
  TDistribuicaoDFe& dist = NFe().WebServices().DistribuicaoDFe();
  const TRetDistDFeInt& r = dist.retDistDFeInt();
  // Three cases call for waiting an hour: nothing found (137), too many consultations (656), or
  // the last NSU delivered equal to the highest one, meaning that all were fetched. With the last
  // at 150 and the maximum at 200 there is more to fetch, and no warning is shown.
  if (r.cStat == 137 || r.cStat == 656 || r.ultNSU == r.maxNSU) {
    if (r.cStat == 656) {
      FPaginas.AcrescentarDados("Atenção...: Consumo indevido.");
      // nsuUsado is the NSU the consultation started from. For an answer read from a file it was
      // copied from this same field, so the two are equal and the line does not appear.
      if (nsuUsado != r.ultNSU)
        FPaginas.AcrescentarDados("            ultNSU utilizado nesta consulta [" + nsuUsado +
                                  "] é diferente do ultNSU consultado na Sefaz [" + r.ultNSU +
                                  "].");
    } else if (r.cStat == 137) {
      FPaginas.AcrescentarDados("Atenção...: Não existem mais registros disponíveis.");
    } else {
      FPaginas.AcrescentarDados(
          "Atenção...: Este é o último lote de registros disponíveis para distribuição.");
    }
    FPaginas.AcrescentarDados("Atenção...: Aguarde 1 hora para a próxima consulta.");
    FPaginas.AcrescentarDados(" ");
  }
  FPaginas.AcrescentarDados("Qtde Documentos Retornados: " + N(r.docZip.Count()));
  FPaginas.AcrescentarDados("Status....: " + N(r.cStat));
  FPaginas.AcrescentarDados("Motivo....: " + r.xMotivo);
  FPaginas.AcrescentarDados("Último NSU: " + r.ultNSU);
  FPaginas.AcrescentarDados("Máximo NSU: " + r.maxNSU);
  FPaginas.AcrescentarDados(" ");
  FPaginas.AcrescentarDados("Documentos Retornados:");
  for (int i = 0; i < r.docZip.Count(); ++i) {
    const TdocZipCollectionItem& d = r.docZip[i];
    const std::string inicio = N(i + 1) + " NSU: " + d.NSU;
    // An entry of any other schema is counted in the total above but gets no line. The number
    // printed is its place in the answer, so with an unlisted second entry the lines go from 1 to
    // 3.
    switch (d.schema) {
      case TSchemaDFe::schresNFe:
        FPaginas.AcrescentarDados(inicio + " (Resumo Nota) Chave: " + d.resDFe.chDFe);
        break;
      case TSchemaDFe::schresEvento:
        FPaginas.AcrescentarDados(inicio + " (Resumo Evento) Chave: " + d.resEvento.chDFe);
        break;
      case TSchemaDFe::schprocNFe:
        FPaginas.AcrescentarDados(inicio + " (Nota Completa) Chave: " + d.resDFe.chDFe);
        break;
      case TSchemaDFe::schprocEventoNFe:
        FPaginas.AcrescentarDados(inicio + " (Evento Completo) ID: " + d.procEvento.Id);
        break;
      default: break;
    }
  }
  MostrarResposta(dist, true);
  // Activated last, so the user is left on the page with the summary while the raw answer waits on
  // the others.
  FPaginas.Ativar(TPaginaResposta::Dados);
}

namespace {

// One distribution call of the component (the national environment).
void Distribuir(TZeltNFe& nfe, int cUF, const std::string& cnpj, const std::string& ultNSU,
                const std::string& nsu, const std::string& chave) {
  // Three ways of asking share this call: from an NSU on, one NSU, or one key. Each caller passes
  // its own value and leaves the other two as empty text.
  nfe.DistribuicaoDFe(cUF, cnpj, ultNSU, nsu, chave);
}

}  // namespace

void TOperacoesNFCe::btnDistrDFePorChaveClick() {
  const char* titulo = "Distribuição DF-e por Chave";
  std::string uf, cnpj, chave;
  if (!Perguntar("ops.distribuicao.uf", titulo, "Código da UF do Autor", uf)) return;
  if (!Perguntar("ops.distribuicao.cnpj", titulo, "CNPJ/CPF do interessado no DF-e", cnpj)) return;
  if (!Perguntar("ops.distribuicao.chave", titulo, kRotuloChave, chave)) return;
  // The state is asked for as its number, 35 and not "SP", since it is converted straight to an
  // integer.
  Distribuir(NFe(), static_cast<int>(StrToInt(uf)), cnpj, "", "", chave);
  TDistribuicaoDFe& d = NFe().WebServices().DistribuicaoDFe();
  MostrarResposta(d, true);
}

void TOperacoesNFCe::btnDistrDFePorNSUClick() {
  const char* titulo = "Distribuição DF-e por NSU";
  std::string uf, cnpj, nsu;
  if (!Perguntar("ops.distribuicao.uf", titulo, "Código da UF do Autor", uf)) return;
  if (!Perguntar("ops.distribuicao.cnpj", titulo, "CNPJ/CPF do interessado no DF-e", cnpj)) return;
  if (!Perguntar("ops.distribuicao.nsu", titulo, "NSU específico", nsu)) return;
  // The NSU goes in the fourth place, that of a single document; in the third it would mean
  // everything after it.
  Distribuir(NFe(), static_cast<int>(StrToInt(uf)), cnpj, "", nsu, "");
  TDistribuicaoDFe& d = NFe().WebServices().DistribuicaoDFe();
  MostrarResposta(d, true);
}

void TOperacoesNFCe::btnDistrDFePorUltNSUClick() {
  std::string arquivo;
  std::string nsuUsado;
  bool simulado = false;
  // Choosing a file shows a saved answer with no call made; closing the box leads to the real
  // consultation.
  if (EscolherArquivo("ops.distribuicao.arquivo",
                      "Selecione um Arquivo de Distribuição para simular uma consulta ou feche "
                      "para consultar o WebService",
                      "Arquivos Distribuição DFe (*-dist-dfe.XML *-dist-dfe.xml);;Arquivos XML "
                      "(*.XML *.xml);;Todos os Arquivos (*)",
                      arquivo)) {
    // The file is read into the same object a call fills, which is where MostrarDistribuicao
    // looks.
    TRetDistDFeInt& r = NFe().WebServices().DistribuicaoDFe().retDistDFeInt();
    // The reader appends to the entries it holds: a file read after a call must show its own
    // entries only.
    r.docZip.Clear();
    r.LerXMLFromFile(arquivo);
    nsuUsado = r.ultNSU;
    simulado = true;
  } else {
    const char* titulo = "Distribuição DF-e por último NSU";
    // State and CNPJ open with the configured ones; the NSU has no starting value and must come
    // from the user.
    std::string uf = N(NFe().Configuracoes().WebServices().UFCodigo());
    std::string cnpj = FConfiguracao.Valores().Emitente.CNPJ;
    std::string nsu;
    if (!Perguntar("ops.distribuicao.uf", titulo, "Código da UF do Autor", uf)) return;
    if (!Perguntar("ops.distribuicao.cnpj", titulo, "CNPJ/CPF do interessado no DF-e", cnpj))
      return;
    if (!Perguntar("ops.distribuicao.ultnsu", titulo, "Último NSU recebido pelo ator", nsu)) return;
    Distribuir(NFe(), static_cast<int>(StrToInt(uf)), cnpj, nsu, "", "");
    // Kept as typed, so that the display can set it against the NSU in the answer.
    nsuUsado = nsu;
  }
  MostrarDistribuicao(nsuUsado, simulado);
}

}  // namespace zelt::nfce
