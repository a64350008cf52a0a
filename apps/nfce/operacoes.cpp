// apps/nfce/operacoes.cpp
#include "apps/nfce/operacoes.hpp"

#include <chrono>
#include <cstdio>

#include "apps/nfce/controlador.hpp"
#include "apps/nfce/exemplos.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/adm_csc_nfce.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/notas_fiscais.hpp"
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

std::string N(long long v) { return std::to_string(v); }

std::string CodigoAmbiente(TpcnTipoAmbiente t) { return CodigoTipoAmbiente(t); }

}  // namespace

// ---- free helpers ----

std::optional<std::string> TextoDoStatus(TStatusZeltNFe status) {
  switch (status) {
    case TStatusZeltNFe::stNFeStatusServico: return "Verificando Status do servico...";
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

std::string DataHoraTexto(TDateTime d) {
  return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}
std::string DataTexto(TDateTime d) { return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy"); }

std::string NomeArquivoProtocolo(const std::string& arquivo) {
  const std::string maiusculo = MaiusculasAscii(arquivo);
  const std::size_t p = maiusculo.find("-NFE.XML");
  if (p == std::string::npos) return arquivo;
  return arquivo.substr(0, p) + "-procNfe.xml" + arquivo.substr(p + 8);
}

std::string Base64DoCertificado(std::string_view texto) {
  std::string_view corpo = texto;
  const std::size_t inicio = corpo.find("-----BEGIN");
  if (inicio != std::string_view::npos) {
    const std::size_t fimLinha = corpo.find('\n', inicio);
    const std::size_t fim = corpo.find("-----END", inicio + 10);
    if (fimLinha != std::string_view::npos && fim != std::string_view::npos && fim > fimLinha)
      corpo = corpo.substr(fimLinha + 1, fim - fimLinha - 1);
  }
  std::string base64;
  for (char c : corpo)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') base64 += c;
  return base64;
}

// ---- the object ----

TOperacoesNFCe::TOperacoesNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                               IPaginasRespostas& paginas)
    : FControlador(controlador), FConfiguracao(configuracao), FPaginas(paginas) {}

TZeltNFe& TOperacoesNFCe::NFe() { return FConfiguracao.Componentes().NFe; }
IDialogos& TOperacoesNFCe::Dialogos() { return FControlador.Dialogos(); }

bool TOperacoesNFCe::Perguntar(std::string_view id, std::string_view titulo,
                               std::string_view rotulo, std::string& valor) {
  return Dialogos().Entrada(id, titulo, rotulo, valor);
}

bool TOperacoesNFCe::EscolherArquivo(std::string_view id, std::string_view titulo,
                                     std::string_view filtro, std::string& arquivo) {
  arquivo = NFe().Configuracoes().Arquivos().PathSalvar();
  return Dialogos().AbrirArquivo(id, titulo, filtro, arquivo);
}

bool TOperacoesNFCe::EscolherNFe(std::string_view id, std::string& arquivo) {
  return EscolherArquivo(id, kTituloNFe, kFiltroNFe, arquivo);
}

void TOperacoesNFCe::CarregarNFe(const std::string& arquivo) {
  NFe().NotasFiscais().Clear();
  NFe().NotasFiscais().LoadFromFile(arquivo, false);
}

std::optional<std::string> TOperacoesNFCe::NomeEmitente() {
  if (NFe().NotasFiscais().Count() == 0) return std::nullopt;
  return NFe().NotasFiscais()[0].NFe().Emit.xNome;
}

void TOperacoesNFCe::LoadXML(const std::string& texto) { FControlador.LoadXML(texto, NomeEmitente()); }

// ---- visible pages ----

void TOperacoesNFCe::btnStatusServClick() {
  TNFeStatusServico& s = NFe().WebServices().StatusServico();
  s.Executar();
  FPaginas.DefinirRespostas(s.RetWS);
  FPaginas.DefinirRetornoWS(s.RetornoWS);
  LoadXML(s.RetornoWS);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  for (const std::string& l :
       {std::string(), std::string("Status Serviço"), "tpAmb: " + CodigoAmbiente(s.tpAmb()),
        "verAplic: " + s.verAplic(), "cStat: " + N(s.cStat()), "xMotivo: " + s.xMotivo(),
        "cUF: " + N(s.cUF()), "dhRecbto: " + DataHoraTexto(s.dhRecbto()), "tMed: " + N(s.TMed()),
        "dhRetorno: " + DataHoraTexto(s.dhRetorno()), "xObs: " + s.xObs()})
    FPaginas.AcrescentarDados(l);
}

void TOperacoesNFCe::btnConsultarChaveClick() {
  std::string chave;
  if (!Perguntar("ops.consultar-chave.chave", "WebServices Consultar", "Chave da NF-e:", chave))
    return;
  // The answer must not be merged into a document loaded before.
  NFe().NotasFiscais().Clear();
  TNFeConsulta& c = NFe().WebServices().Consulta();
  c.SetNFeChave(chave);
  c.Executar();
  FPaginas.DefinirRespostas(c.RetWS);
  FPaginas.DefinirRetornoWS(c.RetornoWS);
  LoadXML(c.RetornoWS);
}

void TOperacoesNFCe::btnConsCadClick() {
  const char* titulo = "WebServices Consulta Cadastro ";
  std::string uf, documento;
  if (!Perguntar("ops.consulta-cadastro.uf", titulo, "UF do Documento a ser Consultado:", uf))
    return;
  if (!Perguntar("ops.consulta-cadastro.documento", titulo, "Documento(CPF/CNPJ)", documento))
    return;
  documento = Trim(SomenteNumeros(documento));
  TNFeConsultaCadastro& c = NFe().WebServices().ConsultaCadastro();
  c.SetUF(uf);
  if (documento.size() > 11)
    c.SetCNPJ(documento);
  else
    c.SetCPF(documento);
  c.Executar();
  FPaginas.DefinirRespostas(c.RetWS);
  FPaginas.DefinirRetornoWS(c.RetornoWS);
  LoadXML(c.RetornoWS);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  const TRetConsCad& r = c.RetConsCad();
  for (const std::string& l :
       {std::string(), std::string("Consulta Cadastro"), "versao: " + r.versao,
        "verAplic: " + r.verAplic, "cStat: " + N(r.cStat), "xMotivo: " + r.xMotivo,
        "DhCons: " + DataHoraTexto(r.dhCons), std::string(), std::string("Dados da Empresa:")})
    FPaginas.AcrescentarDados(l);
  for (int i = 0; i < r.InfCad.Count(); ++i) {
    const TInfCadCollectionItem& e = r.InfCad[i];
    for (const std::string& l :
         {"IE: " + e.IE, "CNPJ: " + e.CNPJ, "CPF: " + e.CPF, "cSit: " + N(e.cSit),
          "indCredNFe: " + N(e.indCredNFe), "indCredCTe: " + N(e.indCredCTe), "Nome: " + e.xNome,
          "Fantasia: " + e.xFant, "Reg. Apuração: " + e.xRegApur, "CNAE: " + N(e.CNAE),
          "dIniAtiv: " + DataTexto(e.dIniAtiv), "dUltSit: " + DataTexto(e.dUltSit),
          "dBaixa: " + DataTexto(e.dBaixa), "IEUnica: " + e.IEUnica, "IEAtual: " + e.IEAtual,
          "xLgr: " + e.xLgr, "nro: " + e.nro, "xCpl: " + e.xCpl, "xBairro: " + e.xBairro,
          "cMun: " + N(e.cMun), "xMun: " + e.xMun, "CEP: " + e.CEP})
      FPaginas.AcrescentarDados(l);
  }
}

void TOperacoesNFCe::btnAdministrarCSCClick() {
  const char* titulo = "Administrar CSC - Código de Segurança do Contribuinte";
  std::string operacao = "1", id, codigo;
  if (!Perguntar("ops.csc.operacao", titulo, "1 = Consultar / 2 = Novo / 3 = Revogar", operacao))
    return;
  if (!Perguntar("ops.csc.id", titulo, "Id do CSC", id)) return;
  if (!Perguntar("ops.csc.codigo", titulo, "Código do CSC", codigo)) return;

  bool ok = false;
  TpcnIndOperacao indOP = IndOperacaoDoCodigo(ok, operacao);
  if (!ok || (operacao != "1" && operacao != "2" && operacao != "3"))
    indOP = TpcnIndOperacao::ioConsultaCSC;
  std::int64_t idCsc = 0;
  if (!LerInteiro(Trim(id), idCsc)) idCsc = 0;

  TAdministrarCSCNFCe& csc = NFe().WebServices().AdministrarCSCNFCe();
  csc.RaizCNPJ = SubTexto(SomenteNumeros(FConfiguracao.Valores().Emitente.CNPJ), 0, 8);
  csc.indOP = indOP;
  csc.idCsc = static_cast<int>(idCsc);
  csc.codigoCsc = codigo;
  if (!csc.Executar()) NFe().GerarException(csc.Msg);

  const TRetAdmCSCNFCe& r = csc.retAdmCSCNFCe();
  for (const std::string& l : {std::string(), std::string(titulo), "tpAmb  : " + CodigoAmbiente(r.tpAmb),
                               "cStat  : " + N(r.cStat), "xMotivo: " + r.xMotivo})
    FPaginas.AcrescentarDados(l);
  for (int i = 0; i < r.dadosCsc.Count(); ++i) {
    FPaginas.AcrescentarDados("idCsc    : " + N(r.dadosCsc[i].idCsc));
    FPaginas.AcrescentarDados("codigoCsc: " + r.dadosCsc[i].codigoCsc);
  }
}

void TOperacoesNFCe::btnInutilizarClick() {
  const char* titulo = "WebServices Inutilização ";
  std::string ano, modelo, serie, inicial, final_, justificativa;
  if (!Perguntar("ops.inutilizar.ano", titulo, "Ano", ano)) return;
  if (!Perguntar("ops.inutilizar.modelo", titulo, "Modelo", modelo)) return;
  if (!Perguntar("ops.inutilizar.serie", titulo, "Serie", serie)) return;
  if (!Perguntar("ops.inutilizar.inicial", titulo, "Número Inicial", inicial)) return;
  if (!Perguntar("ops.inutilizar.final", titulo, "Número Final", final_)) return;
  if (!Perguntar("ops.inutilizar.justificativa", titulo, "Justificativa", justificativa)) return;

  TNFeInutilizacao& inu = NFe().WebServices().Inutilizacao();
  const int nAno = static_cast<int>(StrToInt(ano));
  const int nModelo = static_cast<int>(StrToInt(modelo));
  const int nSerie = static_cast<int>(StrToInt(serie));
  const int nInicial = static_cast<int>(StrToInt(inicial));
  const int nFinal = static_cast<int>(StrToInt(final_));
  inu.CNPJ = FConfiguracao.Valores().Emitente.CNPJ;
  inu.SetJustificativa(justificativa);
  inu.Ano = nAno;
  inu.Modelo = nModelo;
  inu.Serie = nSerie;
  inu.NumeroInicial = nInicial;
  inu.NumeroFinal = nFinal;
  if (!inu.Executar()) NFe().GerarException(inu.Msg);

  FPaginas.DefinirRespostas(inu.RetWS);
  FPaginas.DefinirRetornoWS(inu.RetornoWS);
  LoadXML(inu.RetornoWS);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  for (const std::string& l :
       {std::string(), std::string("Inutilização"), "tpAmb: " + CodigoAmbiente(inu.TpAmb()),
        "verAplic: " + inu.verAplic(), "cStat: " + N(inu.cStat()), "xMotivo: " + inu.xMotivo(),
        "cUF: " + N(inu.cUF()), "Ano: " + N(inu.Ano), "CNPJ: " + inu.CNPJ,
        "Modelo: " + N(inu.Modelo), "Serie: " + N(inu.Serie),
        "NumeroInicial: " + N(inu.NumeroInicial), "NumeroFinal: " + N(inu.NumeroFinal),
        "dhRecbto: " + DataHoraTexto(inu.dhRecbto()), "Protocolo: " + inu.Protocolo()})
    FPaginas.AcrescentarDados(l);
}

void TOperacoesNFCe::btnInutilizarImprimirClick() {
  std::string arquivo;
  if (!EscolherArquivo("ops.inutilizar-imprimir.arquivo", "Selecione o Inutilização", kFiltroXml,
                       arquivo))
    return;
  NFe().GerarException("Impressão de inutilização não disponível nesta versão do programa.");
}

void TOperacoesNFCe::btnEnviarEmailClick() {
  std::string para, arquivo;
  if (!Perguntar("ops.enviar-email.para", "Enviar Email", "Email de destino", para)) return;
  if (!EscolherNFe("ops.enviar-email.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  FConfiguracao.pAplicaConfiguracaoEmail();
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  NFe().NotasFiscais()[0].EnviarEmail(para, c.Email.Assunto, c.Email.Mensagem, true, {}, {}, {},
                                      true, {});
}

void TOperacoesNFCe::btnImprimirDANFCEClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.imprimir-danfce.arquivo", arquivo)) return;
  FConfiguracao.pPreparaDANFCe();
  CarregarNFe(arquivo);
  NFe().NotasFiscais().Imprimir();
}

void TOperacoesNFCe::btnGerarPDFClick() {
  NFe().NotasFiscais().Clear();
  do {
    std::string arquivo;
    if (EscolherNFe("ops.gerar-pdf.arquivo", arquivo))
      NFe().NotasFiscais().LoadFromFile(arquivo, false);
  } while (Dialogos().Mensagem("ops.gerar-pdf.mais", TTipoDialogo::Confirmacao,
                               "Carregar mais Notas?",
                               TBotaoDialogo::Sim | TBotaoDialogo::Nao | TBotaoDialogo::Cancelar) ==
           TBotaoDialogo::Sim);
  NFe().NotasFiscais().ImprimirPDF();
}

// ---- test buttons and samples ----

void TOperacoesNFCe::Button1Click() {
  IExecucoesNFCe* execucoes = FControlador.Execucoes();
  if (execucoes == nullptr) NFe().GerarException("Emissão de NFC-e indisponível nesta versão do programa.");
  const TSecaoPrincipal& p = FConfiguracao.Valores().Principal;
  execucoes->fColetaDadosNFCe(std::to_string(p.SistemaTeste + 1), p.BaseTeste);
}

void TOperacoesNFCe::Button2Click() {
  IExecucoesNFCe* execucoes = FControlador.Execucoes();
  if (execucoes == nullptr)
    NFe().GerarException("Cancelamento de NFC-e indisponível nesta versão do programa.");
  execucoes->fCancelaUltimaNFCe("Ultimavenda.ini", "Cancelamento da NFCe por erro na emissão");
}

bool TOperacoesNFCe::PerguntarNumeroELote(std::string& numero, std::string& lote) {
  lote = "1";
  if (!Perguntar("ops.exemplo.numero", "WebServices Enviar", "Numero da Nota", numero)) return false;
  if (!Perguntar("ops.exemplo.lote", "WebServices Enviar", "Numero do Lote", lote)) return false;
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
  if (NFe().Configuracoes().Geral().ModeloDF() == TpcnModeloDF::moNFCe && c.DANFE.TipoDANFCE == 1)
    FConfiguracao.pPreparaDANFCe();
  NFe().Enviar(lote, true, true, false);

  TNFeRecepcao& e = NFe().WebServices().Enviar();
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  FPaginas.DefinirRespostas(e.RetWS);
  FPaginas.DefinirRetornoWS(e.RetornoWS);
  LoadXML(e.RetWS);
  const std::string chave = NFe().NotasFiscais().Count() > 0
                                ? NFe().NotasFiscais()[0].NFe().procNFe.chNFe
                                : std::string();
  for (const std::string& l :
       {std::string(), std::string("Envio NFe/NFCe"), "Chave: " + chave,
        "tpAmb: " + CodigoAmbiente(e.TpAmb()), "verAplic: " + e.verAplic(), "cStat: " + N(e.cStat()),
        "cUF: " + N(e.cUF()), "xMotivo: " + e.xMotivo(), "Recibo: " + e.Recibo(),
        "Protocolo: " + e.Protocolo()})
    FPaginas.AcrescentarDados(l);
}

void TOperacoesNFCe::btnGerarXMLClick() {
  std::string numero;
  if (!Perguntar("ops.exemplo.numero", "WebServices Enviar", "Numero da Nota", numero)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
  TNotasFiscais& notas = NFe().NotasFiscais();
  notas.Assinar();
  notas[0].GravarXML();
  const std::string linha = "Arquivo gerado em: " + notas[0].NomeArq();
  Dialogos().Informacao("ops.gerar-nfe.gerado", linha);
  FPaginas.AcrescentarDados(linha);
  notas.Validar();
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
  if (!Perguntar("ops.gerar-ini.numero", "Gerar Arquivo INI", "Numero da Nota", numero)) return;
  pMontaDocumentoExemplo(NFe(), FConfiguracao.Valores(), numero, FControlador.Relogio());
  NFe().NotasFiscais().GerarNFe();
  const std::string ini = NFe().NotasFiscais().GerarIni();
  std::string arquivo;
  if (Dialogos().SalvarArquivo("ops.gerar-ini.arquivo", "Escolha o local onde salvar o INI",
                               kFiltroSalvarIni, arquivo)) {
    GravarArquivo(arquivo, "\xEF\xBB\xBF" + ini, false);
  } else {
    arquivo.clear();
  }
  FPaginas.AcrescentarLog("Arquivo Salvo: " + arquivo);
}

// ---- hidden pages: documents from files and validation ----

void TOperacoesNFCe::MostrarValidacao(bool registrarNoLog) {
  TNotasFiscais& notas = NFe().NotasFiscais();
  if (registrarNoLog && notas.Count() > 0)
    FPaginas.AcrescentarLog("Arquivo gerado em: " + notas[0].NomeArq());
  try {
    notas.Validar();
    if (notas.Count() > 0 && !notas[0].Alertas().empty())
      FPaginas.AcrescentarDados("Alertas: " + notas[0].Alertas());
    Dialogos().Informacao("ops.validacao.valida", "Nota Fiscal Eletrônica Valida");
  } catch (const std::exception& e) {
    FPaginas.Ativar(TPaginaResposta::Dados);
    FPaginas.AcrescentarDados(std::string("Exception: ") + e.what());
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
  notas.LoadFromIni(LerArquivo(arquivo));
  notas.Assinar();
  notas.GravarXML();
  MostrarValidacao(true);
}

void TOperacoesNFCe::btnValidarXMLClick() {
  TGeralConfNFe& geral = NFe().Configuracoes().Geral();
  geral.SetExibirErroSchema(false);
  geral.SetFormatoAlerta("Campo:%DESCRICAO% - %MSG%");
  std::string arquivo;
  if (!EscolherNFe("ops.validar-xml.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  TNotasFiscais& notas = NFe().NotasFiscais();
  try {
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
  const auto inicio = std::chrono::steady_clock::now();
  std::string erros;
  const bool ok = NFe().NotasFiscais().ValidarRegrasdeNegocios(erros);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - inicio)
                           .count();
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%02lld:%02lld:%02lld:%03lld", ms / 3600000,
                ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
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
  std::string erros;
  if (!NFe().NotasFiscais().VerificarAssinatura(erros)) {
    FPaginas.AcrescentarRespostas("Erro: " + erros);
    return;
  }
  FPaginas.AcrescentarRespostas("OK: Assinatura Válida");
  TDFeSSL& ssl = NFe().SSL();
  ssl.CarregarCertificadoPublico(NFe().NotasFiscais()[0].NFe().signature.X509Certificate);
  FPaginas.AcrescentarRespostas("Assinado por: " + ssl.CertRazaoSocial());
  FPaginas.AcrescentarRespostas("CNPJ: " + ssl.CertCNPJ());
  FPaginas.AcrescentarRespostas("Num.Série: " + ssl.CertNumeroSerie());
  Dialogos().Informacao("ops.validar-assinatura.valida", "ASSINATURA VÁLIDA");
}

void TOperacoesNFCe::btnImportarXMLClick() {
  std::string arquivo;
  if (!EscolherArquivo("ops.importar.arquivo", kTituloNFe, kFiltroImportar, arquivo)) return;
  TNotasFiscais& notas = NFe().NotasFiscais();
  notas.Clear();
  bool lido = false;
  {
    TNFe& doc = notas.Add().NFe();
    std::unique_ptr<TNFeRTXTClass> txt;
    try {
      txt = notas.Formatos().CriarRTXT(doc);
    } catch (const EZeltException&) {
      // a program without the TXT reader reads every file as XML
    }
    if (txt) {
      txt->CarregarArquivo(arquivo);
      lido = txt->LerTxt();
    }
  }
  if (lido) return;
  notas.Clear();
  try {
    notas.LoadFromFile(arquivo, false);
  } catch (const std::exception&) {
    Dialogos().Erro("ops.importar.invalido", "Arquivo NFe Inválido");
  }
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
  if (nfe.NotasFiscais().Count() == 0) nfe.GerarException("Nenhuma NF-e carregada");
  TNFeConsulta& c = nfe.WebServices().Consulta();
  c.SetNFeChave(SomenteNumeros(nfe.NotasFiscais()[0].NFe().infNFe.ID));
  c.ExtrairEventos = false;
  if (!c.Executar()) nfe.GerarException(c.Msg);
  return c;
}

}  // namespace

void TOperacoesNFCe::btnConsultarClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.consultar-xml.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  TNFeConsulta& c = ConsultarCarregada(NFe());
  Dialogos().Informacao("ops.consultar-xml.protocolo", c.Protocolo());
  FPaginas.DefinirRespostas(c.RetWS);
  FPaginas.DefinirRetornoWS(c.RetornoWS);
  LoadXML(c.RetornoWS);
}

void TOperacoesNFCe::btnAdicionarProtocoloClick() {
  std::string arquivo;
  if (!EscolherNFe("ops.adicionar-protocolo.arquivo", arquivo)) return;
  CarregarNFe(arquivo);
  TNFeConsulta& c = ConsultarCarregada(NFe());
  Dialogos().Informacao("ops.consultar-xml.protocolo", c.Protocolo());
  FPaginas.DefinirRespostas(c.RetWS);
  FPaginas.DefinirRetornoWS(c.RetornoWS);
  LoadXML(c.RetornoWS);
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
  TNFe& doc = NFe().NotasFiscais()[0].NFe();
  const TSecaoEmitente& e = FConfiguracao.Valores().Emitente;
  TEmit& emit = doc.Emit;
  emit.CNPJCPF = e.CNPJ;
  emit.IE = e.IE;
  emit.xNome = e.RazaoSocial;
  emit.xFant = e.Fantasia;
  emit.EnderEmit.fone = e.Fone;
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
  emit.IEST.clear();
  emit.IM.clear();
  emit.CNAE.clear();
  bool ok = false;
  emit.CRT = CRTDoCodigo(ok, std::to_string(e.CRT + 1));
  NFe().Enviar("1", true, doc.Ide.modelo != 55, false);

  TNFeRetRecepcao& r = NFe().WebServices().Retorno();
  FPaginas.DefinirRespostas(r.RetWS);
  FPaginas.DefinirRetornoWS(r.RetornoWS);
  LoadXML(r.RetornoWS);
  for (const std::string& l :
       {std::string(), std::string("Envio NFe"), "tpAmb: " + CodigoAmbiente(r.TpAmb()),
        "verAplic: " + r.verAplic(), "cStat: " + N(r.cStat()), "cUF: " + N(r.cUF()),
        "xMotivo: " + r.xMotivo(), "cMsg: " + N(r.cMsg()), "xMsg: " + r.xMsg(),
        "Recibo: " + r.Recibo(), "Protocolo: " + r.Protocolo()})
    FPaginas.AcrescentarDados(l);
}

void TOperacoesNFCe::btnConsultarReciboClick() {
  std::string recibo;
  if (!Perguntar("ops.consultar-recibo.recibo", "Consultar Recibo Lote", "Número do Recibo", recibo))
    return;
  TNFeRecibo& r = NFe().WebServices().Recibo();
  r.SetRecibo(recibo);
  r.Executar();
  FPaginas.DefinirRespostas(r.RetWS);
  FPaginas.DefinirRetornoWS(r.RetornoWS);
  LoadXML(r.RetornoWS);
  FPaginas.Ativar(TPaginaResposta::XmlResposta);
  for (const std::string& l :
       {std::string(), std::string("Consultar Recibo"), "tpAmb: " + CodigoAmbiente(r.TpAmb()),
        "versao: " + r.versao(), "verAplic: " + r.verAplic(), "cStat: " + N(r.cStat()),
        "xMotivo: " + r.xMotivo(), "cUF: " + N(r.cUF()), "xMsg: " + r.xMsg(),
        "cMsg: " + N(r.cMsg()), "Recibo: " + r.Recibo()})
    FPaginas.AcrescentarDados(l);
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
  const bool usava = ssl.UseCertificateHTTP();
  ssl.SetUseCertificateHTTP(false);
  struct TRestaurar {
    TDFeSSL& ssl;
    bool valor;
    ~TRestaurar() { ssl.SetUseCertificateHTTP(valor); }
  } restaurar{ssl, usava};
  FPaginas.DefinirRespostas("");
  const std::string resposta =
      ssl.Enviar(EnvelopeConsultaCEP(), FConfiguracao.Valores().WebService.URLConsultaCEP, "", "", "",
                 true);
  FPaginas.DefinirRespostas(resposta);
  FPaginas.Ativar(TPaginaResposta::Respostas);
}

void TOperacoesNFCe::btnLeituraX509Click() {
  TDFeSSL& ssl = NFe().SSL();
  const std::string base64 = Base64DoCertificado(Utf8ParaWindows1252(FPaginas.TextoDados()));
  if (!ssl.CarregarCertificadoPublico(base64))
    NFe().GerarException("O texto da página Dados não é um certificado X509.");
  FPaginas.AcrescentarRespostas(ssl.CertIssuerName());
  FPaginas.AcrescentarRespostas(ssl.CertRazaoSocial());
  FPaginas.AcrescentarRespostas(ssl.CertCNPJ());
  FPaginas.AcrescentarRespostas(ssl.CertSubjectName());
  FPaginas.AcrescentarRespostas(ssl.CertNumeroSerie());
  FPaginas.Ativar(TPaginaResposta::Respostas);
}

void TOperacoesNFCe::AoMudarBiblioteca(TBibliotecaSSL qual, int indice) {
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
    ResolverBibliotecasSSL(c);
    AplicarBibliotecasSSL(c, NFe().Configuracoes().Geral());
  }
  if (FConfiguracao.AoMudar) FConfiguracao.AoMudar();
}

}  // namespace zelt::nfce
