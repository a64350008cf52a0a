// apps/nfce/controlador.cpp
#include "apps/nfce/controlador.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/registro_do_caixa.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

TControladorNFCe::TControladorNFCe(TDependenciasNFCe d)
    : FDialogos(d.Dialogos),
      FJanela(d.Janela),
      FConfiguracao(d.Configuracao),
      FCertificado(d.Certificado),
      FConectividade(d.Conectividade),
      FRelogio(d.Relogio),
      FPastaPrograma(std::move(d.PastaPrograma)),
      FEsperaPorOutraExecucao(d.EsperaPorOutraExecucao) {
  // Known from the start, so that a return file written before the first showing (a run
  // stopped by the certificate check) still lands in the program's folder.
  vPathAplicacao = IncluirSeparador(FPastaPrograma.string());
  // Until dbconfig.txt is read, the store the program was installed with.
  vPathBD = (FPastaPrograma / "Base" / "NFCe.sqlite").string();
}

TControladorNFCe::~TControladorNFCe() = default;

// ---- the window's moments ----

void TControladorNFCe::FormCreate() {
  FConfigFile = FPastaPrograma / kArquivoDbConfig;
  if (LoadConfig(FConfigFile, "") && !ConexaoAberta()) {
    try {
      AbrirConexao();
    } catch (const std::exception& e) {
      FFalhaConexao = e.what();
      Dialogos().Erro("app.db-open-failed",
                     "Falha na conexão com o banco de dados NFCe.sqlite! Verifique as "
                     "configurações.\r\n\r\n" +
                         std::string(e.what()));
    }
  }
  FJanela.MostrarBotoesTeste(FConfiguracao.Homologacao());
  // A setting the file holds that no printer prints was replaced by its default: said where
  // the shop looks, the sale going on with the default.
  for (const std::string& aviso : FConfiguracao.AvisosDaLeitura()) {
    GravarLog(aviso);
    if (!ModoApi()) Dialogos().Aviso("settings.invalid-value", aviso);
  }
}

void TControladorNFCe::DefinirModo(const std::vector<std::string>& parametros) {
  const std::string op = parametros.empty() ? std::string() : MaiusculasAscii(parametros[0]);
  if (!FRetornoAnteriorRemovido) {
    FRetornoAnteriorRemovido = true;
    // The folder's one answer file, last-sale file and settings belong to one run at a time.
    if (op == "E" || op == "C" || op == "U") {
      try {
        // A run that holds the folder while it rebuilds the till's records may take minutes:
        // this one neither waits for it nor repeats it, and says how far it is.
        FPastaOcupada = !FTravaDaPasta.Obter(FPastaPrograma, std::chrono::milliseconds(0));
        if (FPastaOcupada) FRegistroEmAndamento = RegistroEmAndamento(FPastaPrograma);
        // A run that begins its rebuild while this one waits says so on its progress file: the
        // wait ends then too. The file is only looked at (its lock asked) when it changed, so
        // that one a killed run left is asked about once, not at every pass.
        std::optional<std::filesystem::file_time_type> progressoVisto;
        const auto progressoMudou = [&] {
          std::error_code ec;
          const auto quando =
              std::filesystem::last_write_time(FPastaPrograma / kArquivoProgressoDoRegistro, ec);
          if (ec || progressoVisto == quando) return false;
          progressoVisto = quando;
          return true;
        };
        progressoMudou();  // as it was when the first look above was made
        const auto registroComecou = [&] {
          if (!progressoMudou()) return false;
          FRegistroEmAndamento = RegistroEmAndamento(FPastaPrograma);
          return !FRegistroEmAndamento.empty();
        };
        if (FPastaOcupada && FRegistroEmAndamento.empty())
          FPastaOcupada = !FTravaDaPasta.Obter(FPastaPrograma, FEsperaPorOutraExecucao,
                                               kArquivoTravaDaPasta, registroComecou);
      } catch (const std::exception& e) {
        if (op == "U") throw;
        // No other run holds the folder: the lock file itself is missing in a folder that
        // cannot take it, or unreadable. The answer left there is an earlier run's, and the
        // sales system must not read it as this one's (its cancellation would cancel that
        // sale): it goes, or is overwritten with this run's failure.
        FCanalRecusado = std::string(e.what()) + ". Nada foi enviado à SEFAZ; " +
                         ConselhoDaPasta(FPastaPrograma) + ".";
        LimparRetornoAnterior(FCanalRecusado);
        FPastaOcupada = false;
      }
    }
    // The answer there is the other run's, still to be read.
    if (!FPastaOcupada && FCanalRecusado.empty()) {
      if (op == "E" || op == "C") {
        ProvarCanalDeResposta();
      } else {
        std::error_code ec;
        std::filesystem::remove(FPastaPrograma / kArquivoRetorno, ec);
      }
    }
  }
  if (ExecucaoDoSistemaDeVendas(parametros) && !FSemEspera)
    FSemEspera = std::make_unique<TDialogosSemEspera>(
        FDialogos, [this](const std::string& linha) { GravarLog(linha); });
}

void TControladorNFCe::ProvarCanalDeResposta() {
  namespace fs = std::filesystem;
  const fs::path retorno = FPastaPrograma / kArquivoRetorno;
  const fs::path ultimaVenda = FPastaPrograma / "Ultimavenda.ini";
  std::string falha;
  std::error_code ec;
  if (!fs::remove(retorno, ec) && ec && ec != std::errc::no_such_file_or_directory)
    falha = "não foi possível apagar " + retorno.string() + " (" + DescricaoDoErro(ec.value()) + ")";
  if (falha.empty()) {
    try {
      // Written as the answer will be (a temporary name renamed in the folder, flushed), under a
      // name of its own: the sales system, waiting for Retorno.ini, never reads the proof.
      const fs::path prova = FPastaPrograma / (std::string(kArquivoRetorno) + ".prova");
      GravarArquivo(prova, TextoRetorno({false, "", ""}), false);
      if (!fs::remove(prova, ec) && ec)
        throw EZeltException("não foi possível apagar " + prova.string() + " (" +
                             DescricaoDoErro(ec.value()) + ")");
      // The sales system's next cancellation reads it: its bytes stay as they are.
      if (fs::exists(ultimaVenda, ec)) {
        GravarArquivo(ultimaVenda, LerArquivo(ultimaVenda), false);
      } else {
        GravarArquivo(ultimaVenda, "", false);
        fs::remove(ultimaVenda, ec);
      }
    } catch (const std::exception& e) {
      falha = e.what();
    }
  }
  if (falha.empty()) return;
  FCanalRecusado = "A pasta do programa (" + FPastaPrograma.string() +
                   ") não permite gravar as respostas da operação (Retorno.ini, Ultimavenda.ini): " +
                   falha + ". Nada foi enviado à SEFAZ; " + ConselhoDaPasta(FPastaPrograma) + ".";
  LimparRetornoAnterior(FCanalRecusado);
}

std::string TControladorNFCe::ConselhoDaPasta(const std::filesystem::path& pasta) {
  return DiscoCheio(pasta) ? "libere espaço no disco da pasta " + pasta.string()
                           : "dê permissão de gravação na pasta";
}

void TControladorNFCe::LimparRetornoAnterior(const std::string& motivo) noexcept {
  std::error_code ec;
  if (std::filesystem::remove(FPastaPrograma / kArquivoRetorno, ec) || !ec ||
      ec == std::errc::no_such_file_or_directory)
    return;
  // A folder that does not let the name go may still let the file be written.
  SobrescreverRetorno(TextoRetorno({false, motivo, ""}));
}

void TControladorNFCe::SobrescreverRetorno(const std::string& texto) noexcept {
  const std::string arquivo = (FPastaPrograma / kArquivoRetorno).string();
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // none there: nothing can be misread
  std::size_t escrito = 0;
  while (escrito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n <= 0) {
      // Half an answer is no answer: better an empty file.
      if (::ftruncate(fd, 0) != 0) {
      }
      break;
    }
    escrito += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

bool TControladorNFCe::ExecucaoDoSistemaDeVendas(const std::vector<std::string>& parametros) {
  const std::string op = parametros.empty() ? std::string() : MaiusculasAscii(parametros[0]);
  return op == "E" || op == "C";
}

void TControladorNFCe::FormShow(const std::vector<std::string>& parametros) {
  DefinirModo(parametros);
  if (FPastaOcupada) {
    vRetornoNFCe.Resultado = false;
    vRetornoNFCe.Mesagem = "Outra execução do NFCe está em andamento na pasta " +
                           FPastaPrograma.string() +
                           (FRegistroEmAndamento.empty() ? std::string()
                                                         : " (" + FRegistroEmAndamento + ")") +
                           "; a operação não foi realizada. Tente novamente.";
    vRetornoNFCe.ChaveXml.clear();
    GravarLog(vRetornoNFCe.Mesagem);
    pFinalizaSistema();
    return;
  }
  if (!FCanalRecusado.empty()) {
    vRetornoNFCe = {false, FCanalRecusado, ""};
    GravarLog(FCanalRecusado);
    std::fprintf(stderr, "NFCe: %s\n", FCanalRecusado.c_str());
    pFinalizaSistema();
    return;
  }
  if (!ModoApi()) {
    PassosDoFormShow(parametros);
    return;
  }
  // The sales system waits for Retorno.ini: whatever leaves the run still writes it.
  try {
    PassosDoFormShow(parametros);
  } catch (const EAbortSilencioso&) {
    EncerrarComFalha(FSemEspera->UltimaMensagem());
  } catch (const std::bad_alloc&) {
    EncerrarComFalha("Memória insuficiente para concluir a operação.");
  } catch (const std::exception& e) {
    EncerrarComFalha(e.what());
  } catch (...) {
    EncerrarComFalha("Erro desconhecido.");
  }
}

void TControladorNFCe::EncerrarComFalha(std::string motivo) {
  motivo = EmUmaLinha(motivo);
  if (motivo.empty()) motivo = "Operação interrompida.";
  GravarLog("Execução interrompida: " + motivo);
  if (FFinalizado) return;  // the answer is written already
  // An authorization already reported stays reported: the sale has its NFC-e. Otherwise the
  // outcome the run had set names the cause better than the exception that ended it.
  if (!vRetornoNFCe.Resultado && vRetornoNFCe.Mesagem.empty()) vRetornoNFCe.Mesagem = motivo;
  pFinalizaSistema();
}

void TControladorNFCe::PassosDoFormShow(const std::vector<std::string>& parametros) {
  auto parametro = [&](std::size_t i) { return i < parametros.size() ? parametros[i] : ""; };
  const std::string operacao = parametro(0);
  const std::string sistema = parametro(1);
  const std::string tabela = parametro(2);

  FJanela.DefinirTitulo(TituloJanela());
  vVersao = kVersao;
  // A sale run reads the certificate only once it has a sale to issue.
  if (MaiusculasAscii(operacao) != "E") ExigirCertificado();

  // A sales system named: its data folder. An empty folder setting stays empty (no numbering
  // file) rather than becoming the root folder.
  const std::string codigoSistema = MaiusculasAscii(sistema);
  if (codigoSistema == "1") {
    vPathDados = IncluirSeparador(FConfiguracao.PathGorvel());
  } else if (codigoSistema == "2") {
    vPathDados = IncluirSeparador(FConfiguracao.PathQuesno());
  } else {
    vModoAplicativo = true;
  }

  GravarLog(kSeparador);
  GravarLog(sistema.empty() ? "Aplicativo iniciado normalmente" : "Aplicativo iniciado em modo API");

  vPathAplicacao = IncluirSeparador(FPastaPrograma.string());
  vIndiceOperacao = 0;
  // Before any road takes a number: a store of an earlier version gets its notes' numbers in
  // its ledger (a failure here is met again, and refuses the number, when one is taken).
  AtualizarLivroDaLoja();
  FConfiguracao.DefinirUltimaNFCeEmitida(std::to_string(fControleNumNFCe("", false)));

  const std::string op = MaiusculasAscii(operacao);
  if (op == "E") {
    GravarLog("Emissão NFCe");
    FJanela.Minimizar();
    if (FExecucoes == nullptr) throw EZeltException("Emissão de NFC-e indisponível.");
    FExecucoes->fColetaDadosNFCe(sistema, tabela);
    if (const std::string aviso = AvisoDaPastaEmAcerto(); !aviso.empty())
      vRetornoNFCe.Mesagem += (vRetornoNFCe.Mesagem.empty() ? "" : " ") + aviso;
    pFinalizaSistema();
  } else if (op == "C") {
    FJanela.Minimizar();
    GravarLog("Cancelamento NFCe Modo API");
    if (FExecucoes == nullptr) throw EZeltException("Cancelamento de NFC-e indisponível.");
    if (!FExecucoes->fCancelaUltimaNFCe("Ultimavenda.ini",
                                        "Cancelamento da NFCe por erro na emissão")) {
      vRetornoNFCe.Resultado = false;
      // The cancellation's own reason, when it gave one, tells the sales system more.
      if (vRetornoNFCe.Mesagem.empty()) vRetornoNFCe.Mesagem = "Erro na tentativa de cancelamento da NFCe!";
      GravarLog(vRetornoNFCe.Mesagem);
    }
    pFinalizaSistema();
  } else if (op == "U") {
    FJanela.DesabilitarOperacoes();
  } else if (!op.empty()) {
    vRetornoNFCe.Resultado = false;
    vRetornoNFCe.Mesagem = "Parâmetro inválido!";
    pFinalizaSistema();
  }

  // After the operation, even after the return file was written: the caller is not kept
  // waiting for what follows. A sales system's run leaves it to a process of its own and ends.
  TTarefasDoAcerto tarefas;
  tarefas.Regularizar = op == "E" && !FCaixaRecusado;
  tarefas.OlharPasta = tarefas.Regularizar && FExecucoes != nullptr && FExecucoes->ChegouAVenda();
  tarefas.NotaDaVenda = FExecucoes != nullptr ? FExecucoes->NotaDaVenda() : 0;
  if (FAcertoSeparado && (op == "E" || op == "C")) {
    // A run refused for another till under its identity writes nothing, after its answer too.
    std::string motivo;
    if (ConexaoAberta() && !FCaixaRecusado && !IniciarAcertoSeparado(FPastaPrograma, tarefas, motivo) &&
        !motivo.empty())
      GravarLog("O acerto depois da resposta não foi iniciado (" + motivo +
                "); a próxima execução tenta de novo.");
  } else {
    AcertarDepoisDaResposta(tarefas);
  }
  // A window opened while another run of the folder writes the records says so.
  if (op.empty())
    if (const std::string andamento = RegistroEmAndamento(FPastaPrograma); !andamento.empty())
      FJanela.AcrescentarResposta("Em andamento em outra execução do NFCe: " + andamento);
  // The window opened by a person: a note waiting for the shop's answer is said at once, as
  // nothing but that answer settles it.
  if (op.empty() && ConexaoAberta())
    if (const std::string aviso = AvisoDasNotasAguardandoALoja(*FConexao); !aviso.empty()) {
      GravarLog(aviso);
      Dialogos().Aviso("app.held-notes", aviso);
    }
  FJanela.OcultarAbasAvancadas();
}

void TControladorNFCe::FormClose() { pGeraRetorno(); }

void TControladorNFCe::AcertarDepoisDaResposta(const TTarefasDoAcerto& tarefas) {
  if (!ConexaoAberta()) return;
  pAtualizaVersao(FConexao.get());
  // The record beside the documents of every sale the store knows (once per store, and for
  // sales an earlier version added since), so that a store made new or put back later still
  // lets each sale find its own document.
  pRegistraVendasDaLoja(*this, FConfiguracao.PastaDosXml());
  // Then what earlier runs could not write (the store or the disk full): the sale that comes
  // next finds its store caught up, and every authorized NFC-e its proof.
  if (tarefas.Regularizar && FExecucoes != nullptr) {
    try {
      FExecucoes->pRegularizaPendencias();
    } catch (const std::exception& e) {
      GravarLog("Falha ao regularizar as NFC-e pendentes: " + std::string(e.what()));
    }
  }
}

void TControladorNFCe::DefinirModoAcerto() {
  FRetornoAnteriorRemovido = true;
  if (!FSemEspera)
    FSemEspera = std::make_unique<TDialogosSemEspera>(
        FDialogos, [this](const std::string& linha) { GravarLog(linha); });
}

std::string TControladorNFCe::AvisoDaPastaEmAcerto() {
  // A run refused for another till under its identity leaves nothing to settle after it.
  if (!ConexaoAberta() || FCaixaRecusado) return {};
  std::int64_t aConferir = 0;
  try {
    aConferir = ArquivosAConferir(*FConexao);
  } catch (const std::exception&) {
    return {};
  }
  const bool procurar = FExecucoes != nullptr && FExecucoes->ChegouAVenda() &&
                        ProcuraNaPastaDevida(*this, FConfiguracao.PastaDosXml());
  if (aConferir == 0 && !procurar) return {};
  return "Pasta dos XML em acerto depois desta resposta" +
         (aConferir > 0 ? " (" + std::to_string(aConferir) + " arquivo(s) a conferir)" : std::string()) +
         ": o processo do NFCe termina agora e o acerto continua à parte.";
}

void TControladorNFCe::Executar(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const EAbortSilencioso&) {
  } catch (const std::exception& e) {
    Dialogos().Erro("app.unhandled", e.what());
  }
}

void TControladorNFCe::AoSairUltimaNFCeEmitida(const std::string& texto) {
  try {
    fControleNumNFCe(texto, false);
  } catch (const EConvertError&) {
    FConfiguracao.DefinirUltimaNFCeEmitida(std::to_string(fControleNumNFCe("", false)));
    throw;
  }
}

// ---- operations ----

bool TControladorNFCe::LoadConfig(const std::filesystem::path& arquivo, const std::string& caminho) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) return false;
  std::string linha;
  if (!LerPrimeiraLinha(arquivo, linha)) return false;
  // A file written on Windows names the database the Windows way.
  vPathBD = caminho.empty() ? CaminhoDaPlataforma(linha) : caminho;
  return true;
}

void TControladorNFCe::AbrirConexao() {
  auto conexao = std::make_unique<TSqlConexao>(vPathBD);
  // A store is made by the installation (or put back from a copy), never by the program: a file
  // without the table of notes (empty, or another program's) records no sale, and a sale run
  // over it would fail half-way.
  if (!conexao->ColunaExiste("nota", "ID"))
    throw EZeltSqlException("O banco de dados NFCe " + vPathBD +
                                " não tem a tabela de notas (nota): o arquivo está vazio ou não "
                                "é o banco do NFCe (foi apagado ou trocado?). Restaure a cópia "
                                "de segurança do banco ou crie-o pelo script de instalação "
                                "(nfce_base.sql); nenhuma venda foi gravada nele.",
                            1);
  FConexao = std::move(conexao);
  // Before any road reads the notes: a note an earlier version held for the shop's answer is
  // answered and shown as held from the first run of this one.
  try {
    if (const int n = pAdotaRetencoesAnteriores(*FConexao); n > 0)
      GravarLog(std::to_string(n) + " NFC-e em contingência recusada(s) pela SEFAZ (539) por uma "
                "versão anterior aguarda(m) a resposta da loja no painel de NFC-e.");
  } catch (const std::exception& e) {
    GravarLog("Falha ao conferir as NFC-e retidas por uma versão anterior: " + std::string(e.what()));
  }
  if (FConexao->EmRede())
    GravarLog("Aviso: o banco de dados " + vPathBD +
              " está em uma pasta de rede; o SQLite exige um disco local para o modo WAL.");
}

void TControladorNFCe::ExigirCertificado() {
  if (FCertificadoConferido) return;
  if (!TrimView(FConfiguracao.NumSerie()).empty()) VerificarCertificado();
  FCertificadoConferido = true;
}

void TControladorNFCe::VerificarCertificado() {
  TDateTime vencimento;
  try {
    vencimento = FCertificado.DataVencimento();
  } catch (const EZeltException& e) {
    vRetornoNFCe.Resultado = false;
    vRetornoNFCe.Mesagem = "Falha ao carregar o certificado digital: " + std::string(e.what());
    // The PIN of the settings is what the user must put right, before the card locks.
    if (const auto* pin = dynamic_cast<const EZeltDFeExceptionPIN*>(&e);
        pin && pin->PINErrado && pin->DasConfiguracoes)
      vRetornoNFCe.Mesagem += " " + std::string(kPINDasConfiguracoesRecusado);
    GravarLog(vRetornoNFCe.Mesagem);
    Dialogos().Erro("cert.load-failed", vRetornoNFCe.Mesagem);
    throw EAbortSilencioso();
  }
  const TDateTime hoje = FRelogio.Agora().DateOf();
  const long long dias = static_cast<long long>(std::trunc(vencimento.Value() - hoje.Value()));
  const long long alerta = LerInteiroDef(FConfiguracao.AlertaVencimento(), 0);

  auto interromper = [&](std::string_view id, const std::string& mensagem) {
    vRetornoNFCe.Resultado = false;
    vRetornoNFCe.Mesagem = "Certificado digital vencido!";
    GravarLog(vRetornoNFCe.Mesagem);
    Dialogos().Erro(id, mensagem);
    throw EAbortSilencioso();
  };
  // An expired certificate can sign nothing the authority accepts: the run stops as it does
  // on the last day.
  if (dias < 0)
    interromper("cert.expired",
                "O certificado digital está vencido há " + std::to_string(-dias) + " dia(s)!");
  if (alerta >= dias) {
    if (dias == 0)
      interromper("cert.expires-today", "O certificado digital vence HOJE! Operação não realizada!");
    Dialogos().Aviso("cert.expiring", "Atenção: faltam apenas " + std::to_string(dias) +
                                         " dia(s) para o vencimento do certificado digital.");
  }
}

TSegredo TControladorNFCe::PedirPIN(const TDadosCertificado& certificado) {
  const std::string nome = "certificado " + certificado.RazaoSocial() + " (série " +
                           certificado.NumeroSerie + ")";
  if (ModoApi())
    throw EZeltException("O token do " + nome +
                         " exige o PIN, que não está nas configurações (Certificado, Senha); "
                         "nas execuções do sistema de vendas o PIN não é pedido.");
  std::string pin;
  if (!Dialogos().Entrada("cert.pin", "PIN do certificado digital",
                          "Informe o PIN do token ou cartão do " + nome + ":", pin, true))
    ApagarTexto(pin);
  return TSegredo(std::move(pin));
}

void TControladorNFCe::GravarLog(std::string_view texto) {
  MarcarFase(texto);
  nfce::GravarLog(FPastaPrograma / kArquivoLog, texto, FConfiguracao.AgoraNaLoja(FRelogio));
}

void TControladorNFCe::MarcarFase(std::string_view fase) {
  static const bool ligado = [] {
    const char* v = std::getenv("ZELT_NFCE_FASES");
    return v != nullptr && *v != '\0' && *v != '0';
  }();
  static const std::string parada = [] {
    const char* v = std::getenv("ZELT_NFCE_PARAR_EM");
    return std::string(v != nullptr ? v : "");
  }();
  if (!ligado) return;
  // A test stops the run here, to kill it at a moment of its choosing.
  if (!parada.empty() && fase.rfind(parada, 0) == 0) ::raise(SIGSTOP);
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  std::fprintf(stderr, "fase %lld.%06ld %.*s\n", static_cast<long long>(t.tv_sec), t.tv_nsec / 1000,
               static_cast<int>(fase.size()), fase.data());
  // The store's pages this run has read from the disk so far: what a sale costs the store,
  // whatever the machine's speed.
  int lidas = 0, maximo = 0;
  if (FConexao &&
      sqlite3_db_status(FConexao->Handle(), SQLITE_DBSTATUS_CACHE_MISS, &lidas, &maximo, 0) == SQLITE_OK)
    std::fprintf(stderr, "paginas-lidas %d\n", lidas);
}

void TControladorNFCe::pFinalizaSistema() {
  FFinalizado = true;
  GravarLog("Sistema finalizado");
  FJanela.Fechar();
  FJanela.EncerrarAplicacao();
}

void TControladorNFCe::pGeraRetorno() {
  const std::string texto = TextoRetorno(vRetornoNFCe);
  // The sales system reads a shortened message: the log has it whole.
  if (texto.find(kMarcaMensagemCortada) != std::string::npos)
    GravarLog("Mensagem completa do Retorno.ini: " + vRetornoNFCe.Mesagem);
  try {
    // Read by the sales system, possibly under another user: not owner-only.
    GravarArquivo(FPastaPrograma / kArquivoRetorno, texto, false);
  } catch (const std::exception& e) {
    // The sales system waits for this file: the process's exit status tells it what went wrong.
    FRetornoNaoGravado = true;
    GravarLog(std::string("Falha ao gravar o Retorno.ini: ") + e.what());
    std::fprintf(stderr, "NFCe: Falha ao gravar o Retorno.ini: %s\n", e.what());
    SobrescreverRetorno(texto);
    FTravaDaPasta.Liberar();
    throw;
  }
  // The moment the sales system has its answer: what a run does after it keeps no one waiting.
  MarcarFase("Retorno.ini gravado");
  // A run that could not prove its answer channel ends non-zero whatever it managed to write.
  FRetornoNaoGravado = !FCanalRecusado.empty();
  FTravaDaPasta.Liberar();
}

std::optional<std::filesystem::path> TControladorNFCe::ArquivoDaNumeracaoSeHouver() {
  if (vModoAplicativo) {
    if (!FConfiguracao.PathGorvel().empty()) vPathDados = FConfiguracao.PathGorvel() + "/";
    if (!FConfiguracao.PathQuesno().empty()) vPathDados = FConfiguracao.PathQuesno() + "/";
  }
  if (vPathDados.empty()) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(vPathDados, ec)) return std::nullopt;
  return std::filesystem::path(vPathDados) / kArquivoNumeracao;
}

std::optional<std::filesystem::path> TControladorNFCe::ArquivoDaNumeracao() {
  const std::optional<std::filesystem::path> arquivo = ArquivoDaNumeracaoSeHouver();
  if (!arquivo && !vPathDados.empty()) {
    Dialogos().Aviso("num.folder-missing",
                    "O caminho definido para Path Alias gorvel ou Path Alias quesno não existe! "
                    "Redefina as configurações.");
    throw EAbortSilencioso();
  }
  return arquivo;
}

int TControladorNFCe::fControleNumNFCe(std::string_view NumNFCe, bool Incrementar) {
  const std::optional<std::filesystem::path> arquivo = ArquivoDaNumeracao();
  return arquivo ? ControlarNumeroNFCe(*arquivo, NumNFCe, Incrementar) : 0;
}

void TControladorNFCe::AtualizarLivroDaLoja() {
  if (!ConexaoAberta()) return;
  try {
    const int entrados = pAtualizaLivroDaLoja(*FConexao, FConfiguracao.Homologacao() ? 2 : 1,
                                              FConfiguracao.PastaDosXml());
    if (entrados > 0)
      GravarLog("Livro de numeração: " + std::to_string(entrados) +
                " número(s) das notas já gravadas registrado(s) na atualização do banco de dados.");
  } catch (const std::exception& e) {
    GravarLog("Falha ao registrar no livro de numeração os números das notas já gravadas: " +
              std::string(e.what()));
  }
}

const std::string& TControladorNFCe::IdCaixa() {
  if (!FIdCaixa.empty()) return FIdCaixa;
  TFontesDaIdentidade fontes;
  fontes.PastaPrograma = FPastaPrograma;
  fontes.Loja = FConexao.get();
  fontes.PastaDosXml = FConfiguracao.PastaDosXml();
  fontes.CopiadoDeOutroCaixa = CopiadoDeOutroCaixa(FPastaPrograma);
  fontes.RetomarIdentidade = RetomarIdentidade(FPastaPrograma);
  // The shop's word is no older than the settings file's last write.
  for (const char* nome : {"nfce.ini", "NFCe.ini"})
    if (const auto escrita = MomentoDoArquivo(FPastaPrograma / nome)) {
      fontes.PalavraEscritaEm = escrita;
      break;
    }
  // The home's Identidade waits for the run's check (ConferirIdentidade), and so do Caixa.ini
  // and the store when the check asked for it: a refused run writes nothing.
  fontes.AdiarPastaDosXml = true;
  fontes.AdiarCaixa = FAdiarIdentidade;
  if (const auto arquivo = ArquivoDaNumeracaoSeHouver()) fontes.ArquivoDaNumeracao = *arquivo;
  auto id = std::make_unique<TIdentidadeDoCaixa>(ObterIdentidadeDoCaixa(fontes));
  for (const std::string& aviso : id->Avisos) GravarLog("Identidade do caixa: " + aviso + ".");
  id->Avisos.clear();
  if (!id->Origem.empty()) GravarLog("Identidade do caixa " + id->Id + ": " + id->Origem + ".");
  FIdCaixa = id->Id;
  FFontesDaIdentidade = std::make_unique<TFontesDaIdentidade>(fontes);
  if (fontes.AdiarCaixa)
    FIdentidadePendente = std::move(id);
  else
    ConcluirIdentidade(fontes, *id);
  return FIdCaixa;
}

void TControladorNFCe::ConcluirIdentidade(const TFontesDaIdentidade& fontes,
                                          TIdentidadeDoCaixa& id) {
  // A till drawn new has no document anywhere: its records are whole from the start, and its
  // first sale has nothing to rebuild (registro_do_caixa.hpp).
  if (id.Nova && !fontes.PastaDosXml.empty()) {
    try {
      GravarRegistrosCompletosNaPastaDoCaixa(fontes.PastaDosXml, id.Id);
    } catch (const std::exception& e) {
      GravarLog("Identidade do caixa: a marca dos registros completos não pôde ser gravada ao lado "
                "dos XML (" + std::string(e.what()) + ").");
    }
  }
  // Set up from another's disk, the till leaves that identity to the till that keeps it: its
  // place goes from that identity's mark, so the other is not taken for a copy of itself.
  if (id.Nova && !fontes.CopiadoDeOutroCaixa.empty()) {
    try {
      if (const auto arquivo = ArquivoDaNumeracaoSeHouver();
          arquivo && SoltarLugarDoCaixa(*arquivo, fontes.CopiadoDeOutroCaixa,
                                        LugarDoCaixa(FPastaPrograma)))
        GravarLog("Numeração: a marca da identidade " + fontes.CopiadoDeOutroCaixa +
                  " não nomeia mais este caixa, que deixou essa identidade.");
      if (!fontes.PastaDosXml.empty() &&
          SoltarLugarDaReserva(fontes.PastaDosXml, fontes.CopiadoDeOutroCaixa,
                               LugarDoCaixa(FPastaPrograma)))
        GravarLog("A última reserva da identidade " + fontes.CopiadoDeOutroCaixa + " ao lado dos "
                  "XML não nomeia mais este caixa, que deixou essa identidade.");
    } catch (const std::exception& e) {
      GravarLog("Numeração: não foi possível tirar este caixa da marca da identidade " +
                fontes.CopiadoDeOutroCaixa + ": " + e.what() +
                ". A próxima venda deste caixa o faz.");
    }
  }
  // The word acted on is spent where it was written: a copy of this program folder carries no
  // live word to another machine.
  if (!id.PalavraGasta.empty())
    GastarPalavraDaLoja(id.PalavraGasta, id.PalavraGastaValor, "Identidade do caixa");
}

std::string TControladorNFCe::RegistroDaPalavraSeguida(const std::string& valor) {
  const std::string onde = DescricaoDoLugar(LugarDoCaixa(FPastaPrograma));
  return valor + " (seguida em " + FConfiguracao.AgoraNaLoja(FRelogio).Format("dd/mm/yyyy hh:nn") +
         (onde.empty() ? std::string() : ", " + onde) +
         (FIdCaixa.empty() ? std::string() : ", caixa " + FIdCaixa) + ")";
}

std::string TControladorNFCe::GastarPalavraDaLoja(const std::string& chave, const std::string& valor,
                                                  const std::string& assunto) {
  const std::string registro = RegistroDaPalavraSeguida(valor);
  try {
    FConfiguracao.GastarPalavraDaLoja(FPastaPrograma, chave, registro);
  } catch (const std::exception& e) {
    GravarLog(assunto + ": a linha " + chave + "=" + valor + " do nfce.ini foi seguida, mas não "
              "pôde ser marcada como seguida (" + e.what() + "); apague-a.");
    return e.what();
  }
  GravarLog(assunto + ": a linha " + chave + "=" + valor + " do nfce.ini foi seguida e passa a " +
            chave + kSufixoPalavraGasta + "=" + registro + ", que não faz mais nada.");
  return {};
}

void TControladorNFCe::GuardarIdentidadeDaRodada() {
  if (!FFontesDaIdentidade || FIdCaixa.empty() || FCaixaRecusado) return;
  const std::unique_ptr<TFontesDaIdentidade> fontes = std::move(FFontesDaIdentidade);
  TIdentidadeDoCaixa r;
  if (FIdentidadePendente) {
    const std::unique_ptr<TIdentidadeDoCaixa> pendente = std::move(FIdentidadePendente);
    try {
      GuardarIdentidadeNoCaixa(*fontes, *pendente);
    } catch (...) {
      // Not kept in Caixa.ini: no document may carry it; the next look finds it again, or fails.
      FIdCaixa.clear();
      throw;
    }
    for (const std::string& aviso : pendente->Avisos) GravarLog("Identidade do caixa: " + aviso + ".");
    ConcluirIdentidade(*fontes, *pendente);
  }
  GuardarIdentidadeNaPasta(*fontes, FIdCaixa, r);
  for (const std::string& aviso : r.Avisos) GravarLog("Identidade do caixa: " + aviso + ".");
}

void TControladorNFCe::ConferirIdentidade(const TSerieNFCe& serie) {
  if (!ConexaoAberta()) return;
  // Found now, written only once the checks below pass.
  FAdiarIdentidade = FIdCaixa.empty();
  try {
    IdCaixa();
  } catch (const ERecusaDaIdentidade&) {
    // Refused as it was found: nothing of the run goes on, its catch-up included.
    FAdiarIdentidade = false;
    FCaixaRecusado = true;
    throw;
  } catch (...) {
    FAdiarIdentidade = false;
    throw;
  }
  FAdiarIdentidade = false;
  // The marks as they stand (a reader sees the old text or the new one); the reservation checks
  // them again under the file's lock. Unreadable here, the reservation says why.
  if (const auto arquivo = ArquivoDaNumeracaoSeHouver()) {
    TMarcasDaNumeracao marcas;
    bool lidas = false;
    try {
      marcas = LerMarcasDaNumeracao(*arquivo);
      lidas = true;
    } catch (const std::exception&) {
    }
    if (lidas) ConferirLugares(serie, marcas);
  } else {
    ConferirLugares(serie, TMarcasDaNumeracao{});
  }
  GuardarIdentidadeDaRodada();
}

void RegistrarReservaAInutilizar(TSqlConexao& conexao, const TSerieNFCe& serie,
                                 const std::string& chave, const std::string& texto,
                                 TDateTime hoje) {
  TSqlTransacao transacao(conexao);
  TNotaSubstituida n = NotaDoNumeroOnline(chave, {});
  n.CANCELADA = kNotaAInutilizar;
  n.RETORNO = texto;
  const std::int64_t id = registrarNotaSubstituida(n, conexao, hoje);
  pLivroRegistra(conexao, chave, serie.Ambiente, TEstadoNumero::AInutilizar, id, texto);
  transacao.Commit();
}

namespace {

// A number to void of a killed run's reservation: the previous version, taken back with a store
// from before the upgrade, reads the record as it wrote it, the proof itself, which the file's
// mark carries already (ReservaComAProva).
void ReservaParaAVersaoAnterior(TControladorNFCe& c, const std::filesystem::path& pasta,
                                const std::string& caixa, int numero, const std::string& prova) {
  if (pasta.empty()) return;
  try {
    ReservaComAProva(pasta, caixa, numero, prova);
  } catch (const std::exception& e) {
    c.GravarLog("Numeração: o registro da reserva do número " + std::to_string(numero) +
                " ao lado dos XML não pôde ser regravado para a versão anterior (" + e.what() + ").");
  }
}

// Whether the ledger drew a proof of that digest (ResumoDaProva) for that number of the
// numbering (in either environment): the reservation is this store's. The numbering's unique
// index finds the rows.
bool LivroTemAProva(TSqlConexao& conexao, const TSerieNFCe& serie, int numero,
                    const std::string& resumo) {
  if (resumo.empty() || !conexao.ColunaExiste(kTabelaLivro, "PROVA")) return false;
  TSqlComando q = conexao.Preparar(
      "SELECT IFNULL(PROVA, '') FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND "
      "SERIE = :SERIE AND AMBIENTE IN (1, 2) AND NNF = :NNF");
  q.Bind("CNPJ", serie.CNPJ).Bind("MODELO", serie.Modelo).Bind("SERIE", serie.Serie);
  q.Bind("NNF", numero);
  while (q.Proximo())
    if (!q.Texto(0).empty() && ResumoDaProva(q.Texto(0)) == resumo) return true;
  return false;
}


std::string ComoALojaConhece(const std::string& id, const TMarcasDaNumeracao& marcas,
                             const std::filesystem::path& pastaDosXml) {
  const auto lugar = marcas.Lugares.find(id);
  std::string onde = lugar == marcas.Lugares.end() ? std::string() : DescricaoDoLugar(lugar->second);
  if (onde.empty()) onde = DescricaoDoCaixaNaPasta(pastaDosXml, id);
  return "caixa " + id + (onde.empty() ? std::string() : " (" + onde + ")");
}

// The value to write on a till's line: this till's from its ledger; another's is known at that
// till only.
std::string ValorAEscrever(const std::string& id, const std::string& proprio, int doLivro) {
  if (id == proprio && doLivro > 0)
    return "escreva " + id + "=" + std::to_string(doLivro) + " (o último número que o banco de "
           "dados deste caixa registra)";
  if (id == proprio)
    return "escreva nela o último número que este caixa de fato emitiu (o banco de dados deste "
           "caixa não registra nenhum)";
  return "escreva nela o último número que o caixa " + id + " de fato emitiu (o painel daquele "
         "caixa mostra), ou apague a linha se esse caixa não existe mais";
}

// The first of the save folder's documents (the folder and the folders right below it, but the
// tills' own) that holds the number of chave and is not this note's own document: another key
// of the number, or the note's key in a document that names another till. "" when none.
std::string DocumentoQueTemONumero(const std::filesystem::path& pasta, const std::string& chave,
                                   const std::string& proprio) {
  namespace fs = std::filesystem;
  const auto doNumero = [&](const fs::path& p) -> bool {
    const std::string nome = p.filename().string();
    if (nome.size() < 44 || !EhChaveDeAcesso(nome.substr(0, 44)) ||
        nome.compare(6, 28, chave, 6, 28) != 0)
      return false;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return false;
    if (nome.compare(0, 44, chave) != 0) return true;
    if (!nome.ends_with(".xml")) return false;
    // The note's own key: its document, unless it names another till.
    std::string xml;
    try {
      xml = LerArquivo(p, 8 * 1024 * 1024);
    } catch (const std::exception&) {
      return false;
    }
    const std::size_t campo = xml.find("xCampo=\"Caixa\"");
    if (campo == std::string::npos) return false;
    const std::size_t a = xml.find("<xTexto>", campo);
    const std::size_t b = a == std::string::npos ? a : xml.find("</xTexto>", a);
    return b != std::string::npos && Trim(xml.substr(a + 8, b - a - 8)) != proprio;
  };
  std::error_code ec;
  std::vector<fs::path> pastas{pasta};
  for (std::size_t k = 0; k < pastas.size(); ++k) {
    fs::directory_iterator i(pastas[k], ec), fim;
    for (; !ec && i != fim; i.increment(ec)) {
      const fs::path& p = i->path();
      std::error_code e2;
      if (k == 0 && i->is_directory(e2) && !i->is_symlink(e2)) {
        const std::string nome = p.filename().string();
        if (!nome.starts_with(kPrefixoPastaDoCaixa) && nome != kPastaDosCaixas) pastas.push_back(p);
        continue;
      }
      if (doNumero(p)) return p.string();
    }
  }
  return {};
}

}  // namespace

void TControladorNFCe::ConferirMarcas(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas,
                                      const std::filesystem::path& arquivo) {
  const std::string& proprio = IdCaixa();
  const std::filesystem::path pastaDosXml = FConfiguracao.PastaDosXml();
  const int doLivro = fUltimoNumeroUsado(*FConexao, serie, 0, 0);
  const std::string nenhum = "; nenhum número foi tomado e a NFC-e não foi emitida.";
  if (!marcas.NumeroForaDaFaixa.empty()) {
    int maior = doLivro;
    for (const auto& [id, m] : marcas.Caixas) maior = std::max(maior, m.first);
    throw EMarcaRecusada("O arquivo de numeração " + arquivo.string() + " guarda, na seção "
                         "[NFCe], a linha Numero=" + marcas.NumeroForaDaFaixa + ": um número "
                         "acima do maior que uma NFC-e pode ter (" +
                         std::to_string(kMaiorNumeroNFCe) + "). Corrija essa linha: escreva "
                         "Numero=" + std::to_string(maior) + " (o maior número que o banco de "
                         "dados deste caixa e as marcas dos caixas registram)" + nenhum);
  }
  for (const auto& [id, digitos] : marcas.ForaDaFaixa)
    throw EMarcaRecusada("O arquivo de numeração " + arquivo.string() + " guarda, na seção [" +
                         kSecaoCaixas + "], a linha " + id + "=" + digitos + " do " +
                         ComoALojaConhece(id, marcas, pastaDosXml) +
                         ": um número acima do maior que uma NFC-e pode ter (" +
                         std::to_string(kMaiorNumeroNFCe) + "). Corrija essa linha: " +
                         ValorAEscrever(id, proprio, doLivro) + nenhum);
  for (const auto& [id, marca] : marcas.Caixas) {
    int outros = std::max(marcas.Guardado, doLivro);
    for (const auto& [outro, m] : marcas.Caixas)
      if (outro != id) outros = std::max(outros, m.first);
    if (marca.first - outros <= kSaltoMaximoDaMarca) continue;
    throw EMarcaRecusada(
        "O arquivo de numeração " + arquivo.string() + " guarda, na seção [" + kSecaoCaixas +
        "], a linha " + id + "=" + std::to_string(marca.first) + " do " +
        ComoALojaConhece(id, marcas, pastaDosXml) + ": mais de " +
        std::to_string(kSaltoMaximoDaMarca) + " números acima de todos os outros da loja (o "
        "maior deles é " + std::to_string(outros) + "). As vendas não explicam esse salto, e "
        "seguir essa marca deixaria sem uso todos os números do meio. Confira a linha e "
        "corrija-a: " + ValorAEscrever(id, proprio, doLivro) +
        // The line may be right and Numero the wrong one: a sales system writes back an older
        // Numero. Rewriting that line with its own value would change nothing.
        (id == proprio
             ? std::string()
             : ". Se a linha está certa (aquele caixa emitiu mesmo o número " +
                   std::to_string(marca.first) + ") e foi o sistema de vendas que gravou na "
                   "seção [NFCe] um Numero mais antigo, escreva nela Numero=" +
                   std::to_string(marca.first)) +
        nenhum);
  }
  ConferirLugares(serie, marcas);
}

void TControladorNFCe::ConferirLugares(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas) {
  const std::string& proprio = IdCaixa();
  const std::filesystem::path pastaDosXml = FConfiguracao.PastaDosXml();
  // This till's mark written at another place, with a proof this ledger never drew: another
  // till carries the same identity and sold under it since.
  const auto m = marcas.Caixas.find(proprio);
  const auto lugar = marcas.Lugares.find(proprio);
  const std::optional<TReservaDoCaixa> reserva =
      pastaDosXml.empty() ? std::nullopt : UltimaReservaDoCaixa(pastaDosXml, proprio);
  const std::optional<std::int64_t> momentoDaReserva =
      reserva ? MomentoDoArquivo(PastaDasVendas(pastaDosXml, proprio) / kArquivoReservaDoCaixa)
              : std::nullopt;
  // When the mark was written: its reservation's record when it is the same one, else no later
  // than the numbering file's last write (which says it only when that was before this boot).
  std::optional<std::int64_t> momentoDaMarca;
  if (m != marcas.Caixas.end() && reserva && !m->second.second.empty() &&
      reserva->Prova == ResumoDaProva(m->second.second)) {
    momentoDaMarca = momentoDaReserva;
  } else if (const auto arquivo = ArquivoDaNumeracaoSeHouver()) {
    const std::optional<std::int64_t> escrita = MomentoDoArquivo(*arquivo);
    const std::optional<std::int64_t> inicio = InicioDoSistema();
    if (escrita && inicio && *escrita < *inicio) momentoDaMarca = escrita;
  }
  if (m != marcas.Caixas.end() && lugar != marcas.Lugares.end() && !m->second.second.empty())
    ConferirLugar(serie, m->second.first, ResumoDaProva(m->second.second), lugar->second,
                  momentoDaMarca,
                  "o último número dela no arquivo de numeração (" +
                      std::to_string(m->second.first) + ")",
                  marcas, "apague, na seção [" + std::string(kSecaoLugares) + "] do arquivo de "
                  "numeração, a linha " + proprio + "=");
  // The same fact beside the till's records (vendas_do_caixa.hpp): the last reservation under
  // this identity, with the place that made it, whatever numbering file this is (put back from
  // a copy, or another one where the tills share it differently).
  if (const std::optional<TReservaDoCaixa>& r = reserva; r && !r->Lugar.empty())
      ConferirLugar(serie, r->Numero, r->Prova, r->Lugar, momentoDaReserva,
                    "a última reserva dela ao lado dos XML (" +
                        (PastaDasVendas(pastaDosXml, proprio) / kArquivoReservaDoCaixa).string() +
                        ", número " + std::to_string(r->Numero) + ")",
                    marcas, "apague o arquivo " +
                        (PastaDasVendas(pastaDosXml, proprio) / kArquivoReservaDoCaixa).string());
}

bool TControladorNFCe::ProvaDesteCaixa(const TSerieNFCe& serie, int numero,
                                       const std::string& resumo) {
  if (LivroTemAProva(*FConexao, serie, numero, resumo)) return true;
  // A store put back from a copy forgets the last reservation; Caixa.ini keeps its proof, and
  // the proofs the shop's word took on. While the identity found waits for this check to be
  // written, Caixa.ini is read as it will be.
  if (resumo.empty()) return false;
  const TIdentidadeDoCaixa* pendente = FIdentidadePendente.get();
  if (pendente != nullptr && pendente->Palavra)
    for (const std::string& r : pendente->ProvasRetomadas)
      if (r == resumo) return true;
  if (pendente != nullptr && pendente->DoCaixaIni != pendente->Id) return false;
  try {
    const std::string prova = ProvaDoCaixa(FPastaPrograma);
    if (!prova.empty() && ResumoDaProva(prova) == resumo) return true;
    if (pendente != nullptr && pendente->Palavra) return false;
    for (const std::string& r : ProvasRetomadas(FPastaPrograma))
      if (r == resumo) return true;
  } catch (const std::exception&) {
  }
  return false;
}

void TControladorNFCe::ConferirLugar(const TSerieNFCe& serie, int numero,
                                     const std::string& resumo, const std::string& lugar,
                                     std::optional<std::int64_t> momento, const std::string& oQue,
                                     const TMarcasDaNumeracao& marcas, const std::string& apagar) {
  const std::string aqui = LugarDoCaixa(FPastaPrograma);
  if (lugar == aqui || lugar == LugarNumaLinha(aqui) || ProvaDesteCaixa(serie, numero, resumo))
    return;
  const std::string& proprio = IdCaixa();
  const std::string nenhum = " Nenhum número foi tomado; a NFC-e não foi emitida.";
  // The place of another identity's mark: a line or a file copied from another till (an
  // accident), not a till under this identity. The way out is to delete it.
  for (const auto& [outro, dele] : marcas.Lugares) {
    if (outro == proprio || (dele != lugar && LugarNumaLinha(dele) != lugar)) continue;
    FCaixaRecusado = true;
    throw ECaixaDuplicado(
          "Este caixa (" + proprio + ") não pode numerar: " + oQue + " traz o lugar do " +
          ComoALojaConhece(outro, marcas, FConfiguracao.PastaDosXml()) + ", não o deste caixa, "
          "e o banco de dados deste caixa não tem essa reserva: foi copiado daquele caixa (por "
          "engano, ou por um programa que não é este). Confira e " + apagar + " (este caixa o "
          "grava de novo na próxima venda); depois envie esta venda de novo." + nenhum);
  }
  // The mark of this identity is this till's own, and only the record beside the documents
  // names another place: a record copied or written by something else, first.
  const auto m = marcas.Caixas.find(proprio);
  const bool marcaPropria = m != marcas.Caixas.end() && !m->second.second.empty() &&
                            ProvaDesteCaixa(serie, m->second.first, ResumoDaProva(m->second.second));
  const std::string ali = DescricaoDoLugar(lugar), daqui = DescricaoDoLugar(aqui);
  if (marcaPropria && resumo != ResumoDaProva(m->second.second))
    throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
        oQue + " foi tomada " + (ali.empty() ? std::string("em outro lugar") : "no " + ali) +
            ", mas a marca desta identidade no arquivo de numeração é deste caixa",
        "Se esse arquivo foi copiado de outro caixa ou escrito por outro programa, " + apagar +
            " e envie esta venda de novo.",
        true));
  // Facts that allow an ordinary cause: the store behind the till's count beside the documents
  // (a store, or a whole machine, put back from a copy). Said first then.
  bool lojaAtras = false;
  try {
    lojaAtras = DocumentosNaPastaDoCaixa(FConfiguracao.PastaDosXml(), proprio) >
                fDocumentosDoCaixa(*FConexao, proprio);
  } catch (const std::exception&) {
  }
  const std::string restaurado =
      lojaAtras ? "O banco de dados deste caixa está atrás da contagem de documentos dele ao lado "
                  "dos XML (foi reposto de uma cópia). "
                : std::string();
  // Another boot of this very machine: when it wrote is what tells a restart (before this boot
  // began, with the store behind the till's own count: the till's own past, put back) from a
  // disk cloned whole running beside it (since). A clone that sold while this one was off looks
  // like this machine's past but leaves the store whole: both lines then.
  TQuemUsou quem = QuemUsou(lugar, momento, FPastaPrograma);
  if (quem == TQuemUsou::EsteComputadorAntes && !lojaAtras) quem = TQuemUsou::EsteComputadorOutroSistema;
  // Caixa.ini still keeping a proof of this till's was not lost, and a store put back alone
  // leaves it with its last reservation's proof, taken as this till's own above. So this
  // computer's mark before its restart that neither knows is a disk cloned from this one that
  // sold while this one was off (with one save folder, its documents count beside this till's),
  // or the whole program folder put back from a copy. Taking the identity back would take the
  // clone's documents into this store: the copy's line is the one safe for both.
  bool caixaIniGuardado = false;
  try {
    caixaIniGuardado = !ProvaDoCaixa(FPastaPrograma).empty();
  } catch (const std::exception&) {
  }
  if (quem == TQuemUsou::EsteComputadorAntes && caixaIniGuardado)
    throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
        "este mesmo computador (" + daqui + ") gravou " + oQue + " antes de ser reiniciado, e "
        "nem o banco de dados nem o " + kArquivoCaixa + " deste caixa têm essa reserva: um disco "
        "clonado deste vendeu com esta identidade enquanto este estava desligado, ou a pasta do "
        "programa deste caixa (o banco de dados e o " + kArquivoCaixa + ") foi reposta de uma "
        "cópia mais antiga",
        "Se não há cópia deste disco (a pasta do programa foi reposta), escreva essa mesma linha "
        "neste caixa: ele passa a ter identidade própria, e uma venda que ele já tinha emitido, "
        "enviada de novo, é respondida com a sua NFC-e ou retida dizendo o que fazer, nunca "
        "emitida duas vezes."));
  switch (quem) {
    case TQuemUsou::EsteComputadorAntes:
      FCaixaRecusado = true;
      throw ECaixaDuplicado(
          "Este caixa (" + proprio + ") não pode numerar ainda: este mesmo computador (" + daqui +
          ") gravou " + oQue + " antes de ser reiniciado, e o banco de dados deste caixa não tem "
          "essa reserva: o banco de dados (ou o " + kArquivoCaixa + ") deste caixa foi reposto de "
          "uma cópia mais antiga. Para continuar com a sua identidade, e com as reservas que ela "
          "tinha, " + ComoRetomarIdentidade(proprio) + " de novo." + nenhum);
    case TQuemUsou::OutroSistemaAoLado:
      throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
          "um sistema com o mesmo computador, o mesmo nome e a mesma pasta deste (" + daqui +
          ") gravou " + oQue + " depois que este foi ligado, e o banco de dados deste caixa não "
          "tem essa reserva: um disco clonado deste funciona ao lado dele"));
    case TQuemUsou::EsteComputadorOutroSistema:
      throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
          "um sistema com o mesmo computador, o mesmo nome e a mesma pasta deste (" + daqui +
          "), em outra inicialização, gravou " + oQue + ", e o banco de dados deste caixa não "
          "tem essa reserva",
          restaurado + "Se este computador foi reiniciado e o banco de dados (ou o " +
              kArquivoCaixa + ") deste caixa foi reposto de uma cópia, e nenhum disco clonado "
              "deste funciona ao lado, " + ComoRetomarIdentidade(proprio) + ": este caixa "
              "continua com a sua identidade, e as reservas dela passam a ser dele.",
          lojaAtras));
    default:
      break;
  }
  // A shop that installs its tills alike gives every machine one name and one path: named by
  // them, both tills would read as this one.
  const std::string fato =
      !daqui.empty() && ali == daqui
          ? oQue + " foi tomado por outro computador com o mesmo nome e a mesma pasta deste (" +
                daqui + "), e o banco de dados deste caixa não tem essa reserva"
          : oQue + " foi tomado " + (ali.empty() ? std::string("em outro lugar") : "no " + ali) +
                ", e este caixa é o " + daqui;
  throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
      fato,
      restaurado + "Se este computador substituiu aquele caixa (o banco de dados e o " +
          kArquivoCaixa + " vieram de uma cópia dele) e aquele não vende mais, " +
          ComoRetomarIdentidade(proprio) + ": este caixa continua com a sua identidade, e as "
          "vendas que aquele fez com ela passam a ser dele.",
      lojaAtras));
}

std::string TControladorNFCe::MensagemDeCaixaDuplicado(const std::string& fato,
                                                       const std::string& comum,
                                                       bool comumPrimeiro) {
  FCaixaRecusado = true;
  const std::string& proprio = IdCaixa();
  const std::string copia =
      "A cópia é o caixa montado por último (o original já vendia com esta identidade antes "
      "dele; o painel do original tem as vendas mais antigas dela). No caixa que é a cópia, "
      "escreva no nfce.ini, seção [Caixa], a linha " + std::string(kChaveCopiadoDeOutroCaixa) +
      "=" + proprio + " e envie nele uma venda: ele passa a ter identidade própria e deixa esta "
      "ao original. Depois envie esta venda de novo.";
  const std::string clone =
      "Isso acontece quando um caixa é montado a partir de uma cópia do disco de outro. " + copia;
  std::string texto = "Outro caixa usa a mesma identidade deste (" + proprio + "): " + fato + ". ";
  if (comum.empty())
    texto += clone;
  else if (comumPrimeiro)
    texto += comum + " Se não for isso, um dos dois caixas é cópia do outro. " + copia;
  else
    texto += clone + " Há também outro caso possível. " + comum;
  return texto + " Nenhum número foi tomado; a NFC-e não foi emitida.";
}

void TControladorNFCe::AcertarReservas(const TSerieNFCe& serie, const TMarcasDaNumeracao& marcas) {
  const std::filesystem::path pasta = FConfiguracao.PastaDosXml();
  const std::string& proprio = IdCaixa();
  for (const TReservaAberta& r : fNumerosReservados(*FConexao, serie)) {
    const int numero = r.NNF;
    const std::string n = std::to_string(numero);
    // The row's till: its own column, or this till for a row of an earlier version.
    const std::string caixa = r.CAIXA.empty() ? proprio : r.CAIXA;
    const auto m = marcas.Caixas.find(caixa);
    const int marca = m == marcas.Caixas.end() ? 0 : m->second.first;
    const std::string provaDoArquivo = m == marcas.Caixas.end() ? std::string() : m->second.second;
    if (marca == numero && !r.PROVA.empty() && !provaDoArquivo.empty() &&
        provaDoArquivo != r.PROVA && caixa == proprio) {
      // The file moved to this number under this till's name, by a reservation that is not
      // this store's. Nothing is settled, nothing numbered: settling here would void a number
      // whose document the other till may have printed.
      throw ECaixaDuplicado(MensagemDeCaixaDuplicado(
          "o arquivo de numeração marca o número " + n + " como deste caixa, mas a reserva "
          "desse número não é a deste banco de dados"));
    }
    if (marca == numero && !r.PROVA.empty() && provaDoArquivo == r.PROVA) {
      // The proof this store drew is the file's: the file moved to it for this reservation,
      // and nothing of it left the machine (its document was never recorded). Its document
      // file, if the run kept one, is no document of the shop's.
      std::error_code ec;
      if (!pasta.empty()) {
        std::filesystem::remove(ArquivoDaNFCe(pasta, r.CHAVE), ec);
        RemoverPendencia(pasta, r.CHAVE);
      }
      const std::string texto =
          "Número " + n + " a inutilizar: reservado por este caixa no arquivo de numeração por "
          "uma execução interrompida antes de gravar a venda; nenhuma NFC-e o usa.";
      RegistrarReservaAInutilizar(*FConexao, serie, r.CHAVE, texto, FRelogio.Agora());
      GravarLog(texto);
      ReservaParaAVersaoAnterior(*this, pasta, caixa, numero, r.PROVA);
      continue;
    }
    // No proof of this store's. The file's number below it, or the mark of the row's till
    // below it (a till's marks only grow until it settles its reservations), or the mark on it
    // with another reservation's proof (two reservations never move the file to one number):
    // the file never moved to it for this reservation, and it was never this till's.
    const bool outraProva = marca == numero && !r.PROVA.empty() && !provaDoArquivo.empty();
    if (marcas.Numero < numero || marca < numero || outraProva) {
      const std::string porque =
          marcas.Numero < numero
              ? "o arquivo de numeração nunca chegou a ele (o maior número do arquivo é " +
                    std::to_string(marcas.Numero) + ")"
          : outraProva
              ? "o arquivo de numeração o marca para outra reserva da identidade " + caixa +
                    ", que este caixa deixou (montado de uma cópia de outro): foi o caixa que "
                    "ficou com ela que o tomou"
              : "o arquivo de numeração passou a ele sem a marca deste caixa (a marca da "
                "identidade " + caixa + " ficou em " + std::to_string(marca) +
                "): foi tomado por outro caixa, que o usa";
      pLivroMuda(*FConexao, r.CHAVE, TEstadoNumero::Devolvido,
                 "Número " + n + " reservado no livro por uma execução interrompida; " + porque +
                     ": não é deste caixa.");
      GravarLog("Numeração: o número " + n + " reservado por uma execução interrompida não é "
                "deste caixa: " + porque + ".");
      continue;
    }
    // The number reached the file under the row's till name, and nothing proves it this
    // store's reservation nor says whether a document uses it: shown to the shop, never freed.
    std::string porque;
    if (marca == numero && r.PROVA.empty()) {
      porque = "o arquivo de numeração o marca para este caixa, mas a reserva é de uma versão "
               "anterior do programa, que não gravava a prova";
    } else if (marca == numero && provaDoArquivo.empty()) {
      porque = "o arquivo de numeração o marca para a identidade " + caixa + ", mas sem a prova "
               "da reserva (o arquivo foi regravado por outro programa ou por uma versão "
               "anterior)";
    } else {
      porque = "o arquivo de numeração chegou a ele, mas a marca da identidade " + caixa +
               " já está em " + std::to_string(marca) + ", gravada por outra execução (uma "
               "versão anterior do programa, ou outro caixa com a mesma identidade)";
    }
    const std::string texto =
        "Número " + n + " a inutilizar, a confirmar: reservado por uma execução interrompida "
        "deste caixa; " + porque + ". Não se sabe se alguma NFC-e o usa: confira no painel dos "
        "outros caixas e na pasta dos XML" + kSoAPalavraDaLojaInutiliza;
    RegistrarReservaAInutilizar(*FConexao, serie, r.CHAVE, texto, FRelogio.Agora());
    GravarLog(texto);
  }
  AcertarReservaForaDoBanco(serie, marcas);
}

std::vector<std::string> TControladorNFCe::IdentidadesDeixadas() {
  std::vector<std::string> r;
  std::string deixadas;
  try {
    deixadas = Trim(TZeltIniFile(FPastaPrograma / kArquivoCaixa).ReadString("Caixa", kChaveDeixadas));
  } catch (const std::exception&) {
    return r;
  }
  if (deixadas.empty()) return r;
  // Only this program folder's own past, as it stands now: an earlier version wrote there a
  // neighbour installed alike, or the till itself; an identity another till used since is
  // that till's.
  TMarcasDaNumeracao marcas;
  try {
    if (const auto arquivo = ArquivoDaNumeracaoSeHouver()) marcas = LerMarcasDaNumeracao(*arquivo);
  } catch (const std::exception&) {
  }
  const std::filesystem::path pasta = FConfiguracao.PastaDosXml();
  for (const std::string& d : Dividir(deixadas, ' ')) {
    if (!IdentidadeValida(d) || d == FIdCaixa ||
        std::find(r.begin(), r.end(), d) != r.end())
      continue;
    const auto lugar = marcas.Lugares.find(d);
    if (IdentidadeDestaPasta(pasta, FPastaPrograma, d,
                             lugar == marcas.Lugares.end() ? std::string() : lugar->second))
      r.push_back(d);
  }
  return r;
}

void TControladorNFCe::AcertarReservaForaDoBanco(const TSerieNFCe& serie,
                                                 const TMarcasDaNumeracao& marcas) {
  const std::filesystem::path pasta = FConfiguracao.PastaDosXml();
  if (pasta.empty()) return;
  // This till's record, and those of the identities it left behind (it lost its Caixa.ini and
  // store and drew its own: their open numbers are shown to the shop too).
  std::vector<std::string> caixas{IdCaixa()};
  for (std::string& d : IdentidadesDeixadas()) caixas.push_back(std::move(d));
  for (const std::string& caixa : caixas) {
    const std::optional<TReservaDoCaixa> r = ReservaAbertaDoCaixa(pasta, caixa);
    const auto m = marcas.Caixas.find(caixa);
    if (!r || m == marcas.Caixas.end() || m->second.first != r->Numero ||
        m->second.second.empty() || ResumoDaProva(m->second.second) != r->Prova ||
        r->Ambiente != serie.Ambiente)
      continue;
    // The record is of this numbering: the key names its issuer, model, series and number.
    const std::string& k = r->Chave;
    if (k.substr(6, 14) != serie.CNPJ || k.substr(20, 2) != std::to_string(serie.Modelo) ||
        std::stoi(k.substr(22, 3)) != serie.Serie || std::stoi(k.substr(25, 9)) != r->Numero)
      continue;
    // The store holds the number (in any state but given back): its own row settles it.
    if (fNumeroUsadoNoLivro(*FConexao, serie, r->Numero)) continue;
    const std::string n = std::to_string(r->Numero);
    const std::filesystem::path registro = PastaDasVendas(pasta, caixa) / kArquivoReservaDoCaixa;
    // A document of that very key in the save folder: the record says what is not so (it
    // names a document that exists), and is nobody's proof of anything.
    std::error_code ec;
    if (std::filesystem::exists(ArquivoDaNFCe(pasta, k), ec)) {
      GravarLog("Numeração: o registro " + registro.string() + " diz que o número " + n +
                " está reservado sem documento, mas a pasta dos XML tem o documento dessa chave (" +
                k + "): o registro não vale e nada foi feito.");
      continue;
    }
    // The record and the mark lie in folders other tills and programs write too: they say the
    // number reached the file, never whose it is. Shown to the shop to confirm, with what is
    // known.
    const std::string quem =
        caixa == IdCaixa()
            ? "uma execução interrompida deste caixa o reservou, mas o banco de dados não tem essa "
              "reserva (foi reposto de uma cópia, ou refeito)"
            : "uma execução interrompida da identidade " + caixa + " o reservou (" +
                  ComoALojaConhece(caixa, marcas, pasta) + ", que este caixa deixou para trás ao "
                  "tirar uma identidade própria)";
    const std::string texto =
        "Número " + n + " " + kAInutilizarAConfirmar + ": o registro " + registro.string() +
        " e o arquivo de numeração dizem que " + quem + ". Esses arquivos ficam em pastas que "
        "outros caixas e programas também gravam e não provam de quem é o número: confira no "
        "painel dos outros caixas e nas pastas dos XML de cada um" + kSoAPalavraDaLojaInutiliza;
    pLivroReserva(*FConexao, serie, r->Numero, k, texto, caixa, std::string());
    RegistrarReservaAInutilizar(*FConexao, serie, k, texto, FRelogio.Agora());
    GravarLog(texto);
  }
}

std::string TControladorNFCe::MotivoParaNaoInutilizar(const std::string& chave) {
  if (!EhChaveDeAcesso(chave)) return {};
  const int numero = std::stoi(chave.substr(25, 9));
  const std::string n = std::to_string(numero);
  const std::string& proprio = IdCaixa();
  const std::string nao = "O número " + n + " não foi inutilizado: ";
  const std::string fim =
      ". Se esse documento ou esse caixa usa o número, ele não é uma falha a inutilizar; se não "
      "usa, tire-o dali e tente de novo.";
  // A number only shared files say is this till's (its store holds no reservation of its own
  // with a proof the file carried) is the shop's to decide: never voided from here.
  std::string aConfirmar;
  if (ConexaoAberta()) {
    try {
      if (const std::optional<TNumeroDoLivro> l = fNumeroDaChave(*FConexao, chave);
          l && l->Estado == TEstadoNumero::AInutilizar &&
          l->Motivo.find(kAInutilizarAConfirmar) != std::string::npos)
        aConfirmar = l->Motivo;
    } catch (const std::exception& e) {
      return nao + "não foi possível ler o livro de numeração (" + e.what() + ")";
    }
  }
  if (const auto arquivo = ArquivoDaNumeracaoSeHouver()) {
    TMarcasDaNumeracao marcas;
    try {
      marcas = LerMarcasDaNumeracao(*arquivo);
    } catch (const std::exception& e) {
      return nao + "não foi possível ler o arquivo de numeração para conferir se outro caixa o "
             "tem (" + e.what() + ")";
    }
    for (const auto& [id, marca] : marcas.Caixas)
      if (id != proprio && marca.first == numero)
        return nao + "o arquivo de numeração " + arquivo->string() + " o marca como o último "
               "número do " + ComoALojaConhece(id, marcas, FConfiguracao.PastaDosXml()) + fim;
  }
  const std::filesystem::path pasta = FConfiguracao.PastaDosXml();
  const std::string documento = pasta.empty() ? std::string() : DocumentoQueTemONumero(pasta, chave, proprio);
  if (!documento.empty())
    return nao + "a pasta dos XML tem um documento com esse número (" + documento + ")" + fim;
  if (!aConfirmar.empty())
    return nao + "só arquivos que os caixas dividem dizem que ele é deste caixa, e o banco de "
           "dados deste caixa não tem uma reserva dele que o arquivo de numeração tenha "
           "confirmado. Nenhum documento da pasta dos XML deste caixa (" + pasta.string() +
           ") nem a marca de outro caixa o tem agora, mas as pastas dos XML e os bancos dos "
           "outros caixas este caixa não vê. O que se sabe: " + aConfirmar;
  return {};
}

std::string TControladorNFCe::CaixaVizinhoDoNumero(const std::string& chave) {
  if (!ConexaoAberta() || !EhChaveDeAcesso(chave)) return {};
  std::optional<TNumeroDoLivro> l;
  try {
    l = fNumeroDaChave(*FConexao, chave);
  } catch (const std::exception& e) {
    GravarLog("Falha ao ler o livro de numeração da NFC-e " + chave + ": " + e.what());
    return {};
  }
  if (!l || l->Estado != TEstadoNumero::AInutilizar || l->Caixa.empty() ||
      l->Motivo.find(kAInutilizarAConfirmar) == std::string::npos || l->Caixa == IdCaixa())
    return {};
  const std::vector<std::string> deixadas = IdentidadesDeixadas();
  if (std::find(deixadas.begin(), deixadas.end(), l->Caixa) != deixadas.end()) return {};
  return l->Caixa;
}

void TControladorNFCe::ReservaVaiAoDocumento(int numero) {
  const std::filesystem::path pasta = FConfiguracao.PastaDosXml();
  if (!pasta.empty()) ReservaComDocumento(pasta, IdCaixa(), numero);
}

bool TControladorNFCe::ReservaConfirmadaDaChave(const std::string& chave) {
  if (!ConexaoAberta() || !EhChaveDeAcesso(chave)) return false;
  try {
    const std::optional<TNumeroDoLivro> n = fNumeroDaChave(*FConexao, chave);
    if (!n || n->Estado != TEstadoNumero::Reservado || n->CHAVE != chave) return false;
    const std::string prova = fProvaDaReserva(*FConexao, chave);
    const auto arquivo = ArquivoDaNumeracaoSeHouver();
    if (prova.empty() || !arquivo) return false;
    const TMarcasDaNumeracao marcas = LerMarcasDaNumeracao(*arquivo);
    const auto m = marcas.Caixas.find(IdCaixa());
    return m != marcas.Caixas.end() && m->second.first == n->NNF && m->second.second == prova;
  } catch (const std::exception& e) {
    GravarLog("Falha ao conferir a reserva da NFC-e " + chave + ": " + e.what());
    return false;
  }
}

int TControladorNFCe::ReservarNumeroNFCe(int acimaDe, const std::optional<TSerieNFCe>& serie,
                                         const std::function<std::string(int)>& chaveDoNumero) {
  const std::optional<std::filesystem::path> arquivo = ArquivoDaNumeracao();
  if (!arquivo) return 0;
  const bool livro = serie && ConexaoAberta();
  TAcertoDaNumeracao ultimoUsado;
  int arquivoAtras = 0;  // the file's number, when it was behind this till's own ledger
  if (livro) {
    // A store that cannot be read now cannot say a number is used: the sale does not go on a
    // number that may be another's.
    ultimoUsado = [this, &serie, &arquivo, &arquivoAtras](const TMarcasDaNumeracao& marcas) {
      try {
        // A ledger that does not hold the notes of an earlier version yet cannot say which
        // numbers they use.
        if ((fVersaoDaLoja(*FConexao) & kVersaoLivroDasNotas) == 0)
          pAtualizaLivroDaLoja(*FConexao, serie->Ambiente, FConfiguracao.PastaDosXml());
        ConferirMarcas(*serie, marcas, *arquivo);
        AcertarReservas(*serie, marcas);
        // The file below the numbers this till used: put back from a copy, it lost the numbers
        // other tills took since, and the next number may be one of theirs (kept with the
        // reservation: a refusal of its document as another's number is told by it).
        if (const int proprio = fUltimoNumeroUsado(*FConexao, *serie, 0, 0); proprio > marcas.Numero) {
          arquivoAtras = std::max(marcas.Numero, 1);
          GravarLog("Numeração: o arquivo de numeração " + arquivo->string() + " está no número " +
                    std::to_string(marcas.Numero) + ", abaixo do " + std::to_string(proprio) +
                    " que este caixa já usou (foi posto de volta de uma cópia?): a numeração "
                    "segue acima dos números deste caixa.");
        }
        return fUltimoNumeroUsado(*FConexao, *serie, marcas.Numero, marcas.Marca);
      } catch (const EReservaNaoGravada&) {
        throw;
      } catch (const std::exception& e) {
        throw EReservaNaoGravada("Falha ao gravar a venda no banco de dados NFCe (" + vPathBD +
                                 "): não foi possível conferir a numeração: " + e.what() +
                                 ". A NFC-e não foi enviada nem impressa.");
      }
    };
  }
  std::optional<TEsperaCurta> espera;
  if (livro) espera.emplace(*FConexao);
  TReservaNumeroNFCe reserva(*arquivo, std::chrono::seconds(10), acimaDe, ultimoUsado, IdCaixa());
  const int numero = reserva.Numero();
  // The proof of this reservation: in the ledger first, then beside the till's mark in the file.
  // A till carrying the same identity (set up from a copy of this one's disk) draws its own.
  const std::string prova = SortearHex16();
  const std::string chave = livro && chaveDoNumero ? chaveDoNumero(numero) : std::string();
  if (livro && chaveDoNumero) {
    try {
      pLivroReserva(*FConexao, *serie, numero, chave,
                    "Número reservado no arquivo de numeração pelo caixa " + IdCaixa() + ".",
                    IdCaixa(), prova, arquivoAtras);
    } catch (const std::exception& e) {
      throw EReservaNaoGravada("Falha ao gravar a venda no banco de dados NFCe (" + vPathBD +
                               "): não foi possível reservar o número " + std::to_string(numero) +
                               ": " + e.what() + ". A NFC-e não foi enviada nem impressa.");
    }
  }
  // The reservation beside the documents too: a store put back from a copy taken before it
  // forgets it, and the till must still prove the number its own to void it.
  if (livro && chaveDoNumero && !FConfiguracao.PastaDosXml().empty()) {
    try {
      GravarReservaDoCaixa(FConfiguracao.PastaDosXml(), IdCaixa(),
                           {numero, prova, chave, serie->Ambiente, LugarDoCaixa(FPastaPrograma)});
    } catch (const std::exception& e) {
      throw EReservaNaoGravada("Falha ao registrar a reserva do número " +
                               std::to_string(numero) + " ao lado dos XML: " + e.what() +
                               ". A NFC-e não foi enviada nem impressa.");
    }
  }
  // And in Caixa.ini, which stays with the program folder when a store is put back.
  if (livro && chaveDoNumero) {
    try {
      GravarProvaDoCaixa(FPastaPrograma, prova);
    } catch (const std::exception& e) {
      GravarLog("Falha ao gravar a prova da reserva no " + std::string(kArquivoCaixa) + ": " +
                e.what());
    }
  }
  MarcarFase("número reservado no livro, antes do arquivo de numeração");
  // The place beside the mark: a till under the same identity elsewhere is told by it. A name
  // this till left (set up from another's disk) no longer carries this till's place.
  const std::string copiado = CopiadoDeOutroCaixa(FPastaPrograma);
  if (!copiado.empty() && copiado != IdCaixa() && !FConfiguracao.PastaDosXml().empty()) {
    try {
      SoltarLugarDaReserva(FConfiguracao.PastaDosXml(), copiado, LugarDoCaixa(FPastaPrograma));
    } catch (const std::exception& e) {
      GravarLog("Falha ao tirar este caixa da última reserva da identidade " + copiado +
                " ao lado dos XML: " + e.what());
    }
  }
  reserva.Confirmar(livro && chaveDoNumero ? prova : std::string(), LugarDoCaixa(FPastaPrograma),
                    copiado == IdCaixa() ? std::string() : copiado);
  GuardarIdentidadeDaRodada();
  MarcarFase("número reservado no arquivo de numeração");
  return numero;
}

void TControladorNFCe::LiberarNumeroReservado(int numero, const std::string& chave,
                                              const TSerieNFCe& serie) {
  const std::optional<std::filesystem::path> arquivo = ArquivoDaNumeracao();
  if (!arquivo || numero <= 0) return;
  try {
    std::function<void(bool)> antes;
    if (ConexaoAberta() && !chave.empty()) {
      antes = [&](bool devolvido) {
        if (devolvido) {
          pLivroMuda(*FConexao, chave, TEstadoNumero::Devolvido,
                     "Recusada antes do envio; número devolvido para a próxima venda.");
        } else {
          RegistrarReservaAInutilizar(
              *FConexao, serie, chave,
              "Número " + std::to_string(numero) +
                  " a inutilizar: a NFC-e foi recusada antes do envio depois que outra venda "
                  "tomou o número seguinte; nenhuma NFC-e o usa.",
              FRelogio.Agora());
        }
      };
    }
    const std::string prova = ConexaoAberta() ? fProvaDaReserva(*FConexao, chave) : std::string();
    if (!nfce::DevolverNumeroNFCe(*arquivo, numero, numero - 1, std::chrono::seconds(10), antes,
                                  IdCaixa(), prova))
      GravarLog("Numeração: o número " + std::to_string(numero) +
                " não voltou ao arquivo de numeração (outra venda tomou o seguinte); fica a "
                "inutilizar.");
  } catch (const std::exception& e) {
    GravarLog("Numeração: falha ao devolver o número " + std::to_string(numero) + ": " +
              e.what() + ". A próxima venda deste caixa acerta o número.");
  }
}

bool TControladorNFCe::DevolverNumeroNFCe(int numero, const std::string& chave) {
  const std::optional<std::filesystem::path> arquivo = ArquivoDaNumeracao();
  if (!arquivo) return false;
  std::function<void(bool)> antes;
  if (ConexaoAberta() && !chave.empty()) {
    antes = [this, &chave, numero](bool devolvido) {
      if (devolvido) {
        pDescartaNumeroRecusado(*FConexao, chave, true,
                                "Recusada pela SEFAZ; número devolvido para a próxima venda.");
      } else {
        // The sale's run keeps its note as a number to void (see DescartarVendaRecusada).
        pLivroMuda(*FConexao, chave, TEstadoNumero::AInutilizar,
                   "Recusada pela SEFAZ depois que outra venda tomou o número seguinte: o número " +
                       std::to_string(numero) + " deve ser inutilizado.");
      }
    };
  }
  const std::string prova =
      ConexaoAberta() && !chave.empty() ? fProvaDaReserva(*FConexao, chave) : std::string();
  return nfce::DevolverNumeroNFCe(*arquivo, numero, numero - 1, std::chrono::seconds(10), antes,
                                  IdCaixa(), prova);
}

void TControladorNFCe::LoadXML(std::string_view RetWS,
                               const std::optional<std::string>& nomeEmitente) {
  // UTF-8 as the answer's own declaration says, so accented answers show as sent.
  const std::filesystem::path arquivo = FPastaPrograma / "temp.xml";
  GravarArquivo(arquivo, RetWS);  // answers can name consumers: owner-only
  FJanela.MostrarXml(arquivo);
  if (nomeEmitente) FJanela.AcrescentarResposta("Empresa: " + *nomeEmitente);
}

void TControladorNFCe::ValidarCamposObrigatorios(
    const std::function<std::string(std::string_view controle)>& valorDoControle) {
  const std::optional<TCampoObrigatorio> vazio = PrimeiroCampoObrigatorioVazio(valorDoControle);
  if (!vazio) return;
  FJanela.MostrarControle(vazio->Controle);
  Dialogos().Aviso("settings.required", MensagemCampoObrigatorio(*vazio));
  throw EAbortSilencioso();
}

}  // namespace zelt::nfce
