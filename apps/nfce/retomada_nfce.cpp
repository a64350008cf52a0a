// apps/nfce/retomada_nfce.cpp
// The roads that take up a sale an earlier run left (emissao.hpp): a sale whose run died
// between its send and its outcome (fRetomaEmissao), a contingency document refused for its
// content generated again (fRegeraContingencia), and the settlement of the store's pending
// notes (RegularizarPendencias); apart from the sale's own road, which never re-enters them.
#include "apps/nfce/emissao.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <time.h>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/cancelamento.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regras.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/evento_nfe.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/respostas_sefaz.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

bool TEmissaoNFCe::fRetomaEmissao(TMovimento& Movimento, const std::string& chave) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  Reiniciar(false, true, false);
  // The receipt goes out once: only a sale the store says was never printed gets it now.
  FSemImpressao = !ImprimirNaRetomada;
  pPreparaDANFCe();
  const auto terminar = [&](bool resultado) {
    Concluir(Movimento);
    FSemImpressao = false;
    return resultado;
  };

  const TDesfechoEnvio online = Consultar(chave);
  FControlador.GravarLog("Emissão da NFC-e " + Movimento.NumNota + " retomada; consulta da chave " +
                         chave + ": " + NomeDaSituacao(online.Situacao) + " " + online.Motivo);
  if (online.Situacao == TSituacaoNFCe::Autorizada) {
    Autorizada(Movimento);
    return terminar(true);
  }
  if (online.Situacao == TSituacaoNFCe::Denegada) {
    Denegada(Movimento, online);
    return terminar(false);
  }
  retorno.Resultado = false;
  if (online.Situacao == TSituacaoNFCe::Cancelada) {
    // Somebody cancelled it meanwhile: the sale is no longer one to issue.
    retorno.Mesagem = "A NFC-e " + chave + " consta cancelada na SEFAZ.";
    FControlador.GravarLog(retorno.Mesagem);
    return terminar(false);
  }
  // The authority cannot tell now, but the document on file may carry its authorization: the
  // sale has its NFC-e, which is neither replaced nor cancelled by substitution. One that carries
  // an authorization this till cannot check holds the sale: nothing is issued behind it.
  if (online.Situacao != TSituacaoNFCe::NaoEncontrada && CarregarDocumento(chave)) {
    // Read from the text: a protocol the reader refuses (of another document) is still a
    // claim of authorization that nothing here may overrule by issuing.
    const std::string protocolo =
        ProtocoloDoProcessado(FConfiguracao.Componentes().NFe.NotasFiscais()[0].XMLOriginal());
    if (protocolo.find("<cStat>100</cStat>") != std::string::npos ||
        protocolo.find("<cStat>150</cStat>") != std::string::npos) {
      std::string certificado, porque;
      const std::string nProt = AutorizacaoNoArquivo(
          FConfiguracao.Componentes().NFe, chave,
          SerieDoEmitente(FConfiguracao.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe,
                          FConfiguracao.Homologacao() ? 2 : 1),
          certificado, porque);
      if (!nProt.empty()) {
        FControlador.GravarLog("NFC-e " + chave + " autorizada conforme o protocolo " + nProt +
                               " guardado no arquivo; a SEFAZ não pôde ser consultada agora.");
        Autorizada(Movimento);
        return terminar(true);
      }
      retorno.Mesagem = "A NFC-e " + Movimento.NumNota + " [" + chave + "] da venda " +
                        Trim(Movimento.NumPedido) + " tem no arquivo uma autorização da SEFAZ que "
                        "não pôde ser conferida (" + porque + "), e a SEFAZ não pôde ser consultada (" +
                        online.Motivo + "). Nada foi emitido nem impresso; envie a venda de novo "
                        "quando a SEFAZ responder.";
      retorno.ChaveXml = chave;
      FControlador.GravarLog(retorno.Mesagem);
      // The note stays as it was: pending under this key, to be asked again.
      Movimento.ChaveAcessoNFCE = chave;
      Movimento.Offline = true;
      return terminar(false);
    }
  }
  retorno.Mesagem = "Motivo:  [" + online.Motivo + "]";
  // A copy with the online document's own number, as earlier versions made it, may be in the
  // customer's hands: it is the sale's document.
  const std::string copia = ChaveDaContingencia(chave);
  if (CarregarDocumento(copia)) {
    Movimento.ChaveAcessoNFCE = copia;
    try {
      GravarChaveOnline(PastaSalvar(), copia, chave);
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao registrar a chave online " + chave + ": " + e.what());
    }
    FControlador.GravarLog("NFC-e " + Movimento.NumNota + " pendente em contingência: chave " +
                           copia + ", emitida antes para a chave " + chave + ".");
    RespostaContingencia(copia, online.Motivo);
    ImprimirContingencia(Movimento);
    return terminar(false);
  }
  if (!CarregarDocumento(chave)) {
    retorno.Mesagem = "XML da NFC-e " + chave + " não encontrado.";
    FControlador.GravarLog(retorno.Mesagem);
    return terminar(false);
  }
  // The online document's own identification makes its contingency document, should it need
  // one.
  const TIde& ide = FConfiguracao.Componentes().NFe.NotasFiscais()[0].NFe().Ide;
  FDados = {};
  FDados.nNF = ide.nNF;
  FDados.cNF = ide.cNF;
  FDados.verProc = FControlador.vVersao;
  FDados.cMunFG = ide.cMunFG;
  FDados.Agora = Agora();
  Movimento.cNota = ide.cNF;
  FResultado = true;
  if (online.Situacao == TSituacaoNFCe::NaoEncontrada) {
    // It never reached the authority, and no receipt of it was printed: it goes now.
    Enviar(Movimento);
    return terminar(FResultado);
  }
  // The authority cannot tell: it may hold the document, so its number is not the
  // contingency document's. That document names its till and its sale, as every document
  // does: a store lost later still tells it by what it says.
  try {
    FDados.Caixa = FControlador.IdCaixa();
  } catch (const std::exception& e) {
    RecusaLocal("issue.till-id",
                RecusaDaIdentidade(e, "Falha ao ler a identidade do caixa",
                                   "A venda continua pendente da NFC-e " + chave + "."));
    return terminar(false);
  }
  EmitirEmContingencia(Movimento, chave, online.Motivo);
  return terminar(false);
}

std::string TEmissaoNFCe::TextoDaRecusaNaTransmissao(const TDesfechoEnvio& d) {
  const std::string inicio = "NFC-e em contingência recusada pela SEFAZ na transmissão: código " +
                             std::to_string(d.cStat) + " - " + d.Motivo + ".";
  TNotasFiscais& notas = FConfiguracao.Componentes().NFe.NotasFiscais();
  if (d.cStat == 703 && notas.Count() == 1) {
    // Its time came from a clock that was ahead: the same bytes go once that time has passed.
    return inicio + " O relógio do computador estava adiantado quando ela foi emitida (data-hora "
                    "de emissão " + notas[0].NFe().Ide.dEmi.Format("dd/mm/yyyy hh:nn:ss") +
           "). Ela será transmitida de novo, sem alteração, depois desse horário (ao abrir o "
           "painel de NFC-e ou pelo botão \"Emitir Offline\").";
  }
  const std::string orientacao = OrientacaoDaRecusa(d.cStat);
  return inicio + (orientacao.empty() ? std::string() : " " + orientacao) +
         " Corrija a causa (os itens da nota no painel de NFC-e, ou as configurações) e use "
         "\"Emitir Offline\" de novo: a NFC-e será gerada de novo com o mesmo número, série, "
         "código numérico e data de emissão, transmitida, e um novo cupom será impresso. Uma "
         "correção que mude valores, o consumidor ou a data não é aceita: nesse caso inutilize os "
         "números da venda.";
}

bool TEmissaoNFCe::fRegeraContingencia(TMovimento& Movimento, const std::string& chave) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = false;
  FRecusaLocal = false;
  FDiferencasDaRegeracao.clear();
  retorno.Resultado = false;
  retorno.ChaveXml = chave;
  pPreparaDANFCe();
  const auto recusar = [&](const std::string& motivo) {
    retorno.Mesagem = motivo;
    FControlador.GravarLog(motivo);
    CarregarDocumento(chave);  // the refused document stays the list's, as it is on file
    return false;
  };
  if (!CarregarDocumento(chave))
    return recusar("XML da NFC-e " + chave + " não encontrado: ela não pode ser gerada de novo.");
  // The refused document as the authority saw it: what may not change is compared with it.
  TNFe recusada = notas[0].NFe();

  nfe.Configuracoes().Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  FDados = {};
  FDados.nNF = recusada.Ide.nNF;
  FDados.cNF = recusada.Ide.cNF;
  FDados.Offline = true;
  FDados.dhCont = recusada.Ide.dhCont;
  FDados.Agora = recusada.Ide.dEmi;
  FDados.verProc = FControlador.vVersao;
  if (!LerInteiro(Trim(FConfiguracao.Valores().Emitente.CodCidade), FDados.cMunFG))
    return recusar("Código do município do emitente invalido! Por favor verifique");
  Movimento.NumNota = std::to_string(recusada.Ide.nNF);
  Movimento.cNota = recusada.Ide.cNF;
  // The same till and sale as the document it replaces; one that named none (made by an earlier
  // version's road that left them out) names them now.
  const bool nomeada = FatoDoDocumento(recusada).Conhecido();
  if (!nomeada) {
    try {
      FDados.Caixa = FControlador.IdCaixa();
    } catch (const std::exception& e) {
      return recusar("Falha ao ler a identidade do caixa (" + std::string(kArquivoCaixa) +
                     "): " + e.what());
    }
  }
  notas.Clear();
  std::string diferencas;
  try {
    TNFe& nova = notas.Add().NFe();
    PreencherNFCe(nova, Movimento, FConfiguracao.Valores(), FDados);
    if (nomeada) nova.InfAdic.obsCont = recusada.InfAdic.obsCont;
    nova.Ide.serie = recusada.Ide.serie;
    nova.Ide.xJust = recusada.Ide.xJust;
    if (nfe.Configuracoes().Certificados().NumeroSerie().empty())
      return recusar("Certificado digital não configurado (número de série vazio): a NFC-e não "
                     "pode ser assinada.");
    Assinar();
    notas.Validar();
    RecarregarAssinada();
    diferencas = DiferencasDaRegeracao(recusada, notas[0].NFe());
  } catch (const EAbortSilencioso&) {
    CarregarDocumento(chave);
    throw;
  } catch (const std::exception& e) {
    return recusar("A NFC-e " + chave + " não pôde ser gerada de novo: " + e.what());
  }
  FDiferencasDaRegeracao = diferencas;
  if (!diferencas.empty())
    return recusar("A NFC-e " + chave + " gerada de novo mudaria o que não pode mudar (" +
                   diferencas + "). Ela não foi gerada de novo nem transmitida: corrija os itens "
                   "da nota para que os valores, o consumidor e a data sejam os da NFC-e recusada, "
                   "ou inutilize os números da venda.");
  if (notas[0].NumID() != chave)
    return recusar("A NFC-e gerada de novo teria outra chave (" + notas[0].NumID() + ") que a "
                   "recusada (" + chave + "): ela não foi gerada de novo.");
  // In place of the refused one: the authority holds nothing of that, and the store's record
  // of the refusal (its digest) tells the next attempt that this one is a new document.
  if (!GuardarDocumento())
    return recusar("Não foi possível gravar a NFC-e " + chave + " gerada de novo em " +
                   PastaSalvar().string() + ": " + FFalhaGravacao + ".");
  Movimento.ChaveAcessoNFCE = chave;
  FControlador.GravarLog("NFC-e " + Movimento.NumNota + " [" + chave + "] recusada na transmissão "
                         "gerada de novo com o mesmo número, série, código numérico e data de "
                         "emissão.");
  return true;
}

TRegularizacao TEmissaoNFCe::RegularizarPendencias(std::int64_t exceto,
                                                   const std::function<bool()>& parar) {
  TRegularizacao r;
  TSqlConexao* conexao = FControlador.FDConnection1();
  if (conexao == nullptr) return r;
  const long long agora = FControlador.Relogio().Agora().ToUnixSeconds();
  std::vector<TNotaPendente> notas;
  try {
    notas = fNotasPendentes(*conexao, kJanelaDaRegularizacao, agora);
  } catch (const std::exception& e) {
    FControlador.GravarLog("Falha ao procurar as NFC-e pendentes no banco de dados: " +
                           std::string(e.what()));
    return r;
  }
  // The whole round within one operation's time, whatever the authority does.
  const TPrazoDaOperacao prazo(FConfiguracao.Componentes().NFe.SSL());
  // A try that settled nothing comes back later, each time later still: the notes behind it
  // get their turn, and the sales that follow do not ask the same keys again.
  const auto adiar = [&](const TNotaPendente& n) {
    try {
      pAdiaPendencia(n.ID, n.TENTATIVAS + 1, agora, *conexao);
      ++r.Adiadas;
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao adiar a regularização da NFC-e " + n.NUMNF + ": " + e.what());
    }
  };
  bool semResposta = false;  // the authority did not answer: the other keys wait for the next round
  const fs::path pasta = PastaSalvar();
  bool primeira = true;
  for (const TNotaPendente& n : notas) {
    if (n.ID == exceto) continue;
    if (!primeira && parar && parar()) break;
    primeira = false;
    if (!EhChaveDeAcesso(n.CHAVE_ACESSO)) {
      adiar(n);
      continue;
    }
    const fs::path arquivo = ArquivoDaNFCe(pasta, n.CHAVE_ACESSO);
    const std::string nome = "NFC-e " + n.NUMNF + " [" + n.CHAVE_ACESSO + "] da venda " + n.NUMERO;
    try {
      if (!n.OffLine && (n.PENDENCIA & kProvaPendente) != 0) {
        // The proof from the signed document on disk and the protocol the store keeps.
        std::error_code ec;
        const std::string texto = fs::is_regular_file(arquivo, ec) ? LerArquivo(arquivo) : "";
        if (texto.find("<protNFe") == std::string::npos) {
          const std::string processado = MontarProcessado(texto, n.XML_PROTOCOLO);
          if (texto.empty() || processado.empty()) {
            ++r.ProvasFaltando;
            FControlador.GravarLog("XML autorizado da " + nome + " ainda não gravado: " +
                                   (texto.empty() ? "o XML assinado não está em " + pasta.string()
                                                  : std::string("o protocolo não está no banco")) +
                                   ".");
            adiar(n);
            continue;
          }
          GravarArquivo(arquivo, processado);
        }
        pRegistraProvaGravada(n.ID, *conexao);
        ++r.ProvasGravadas;
        FControlador.GravarLog("XML autorizado da " + nome + " gravado em " + arquivo.string() + ".");
        continue;
      }
      if (!n.OffLine || (n.PENDENCIA & kAguardandoResultado) == 0 || n.CHAVE_ACESSO[34] != '1') {
        adiar(n);  // nothing a consultation settles: its sale's own run does
        continue;
      }
      // Sent, and the store never heard the outcome: what the authority holds is adopted. The
      // sale's receipt is not printed here: its own run printed it, or prints it when it comes.
      // A few keys a round, the rest in the next: a round holds the folder, and a sale that
      // comes meanwhile waits for it.
      if (semResposta || r.Consultas >= kConsultasPorRegularizacao) continue;
      if (!CarregarDocumento(n.CHAVE_ACESSO)) {  // its sale's next run settles it
        adiar(n);
        continue;
      }
      ++r.Consultas;
      TDesfechoEnvio d = ConsultarChave(FConfiguracao.Componentes().NFe, n.CHAVE_ACESSO);
      TNotasFiscais& lista = FConfiguracao.Componentes().NFe.NotasFiscais();
      if (d.Situacao == TSituacaoNFCe::Autorizada && lista.Count() == 1) {
        const std::string processado = lista[0].XMLOriginal();
        const bool gravada = GuardarDocumento();
        pRegistraAutorizacaoPendente(n.ID, n.CHAVE_ACESSO, d.Protocolo,
                                     ProtocoloDoProcessado(processado), gravada, *conexao);
        ++r.Autorizadas;
        if (!gravada) ++r.ProvasFaltando;
        FControlador.GravarLog("A " + nome + ", que aguardava o resultado, consta autorizada na "
                               "SEFAZ, protocolo " + d.Protocolo + "; registrada no banco" +
                               (gravada ? "." : ", o XML autorizado ainda não gravado."));
      } else if (d.Situacao == TSituacaoNFCe::Denegada) {
        GuardarDocumento();
        pRegistraDenegacaoPendente(n.ID, d.Protocolo, "Motivo:  [" + d.Motivo + "]", *conexao);
        FControlador.GravarLog("A " + nome + ", que aguardava o resultado, consta denegada na "
                               "SEFAZ, protocolo " + d.Protocolo + ".");
      } else if (d.Situacao == TSituacaoNFCe::NaoEncontrada && n.NUMERO.empty()) {
        // Taken back from the save folder without its sale: no run of its sale will send it,
        // and the numbers after it are taken. A gap to void.
        const std::string texto = "Número " + n.NUMNF + " a inutilizar: a " + nome +
                                  ", registrada sem a sua venda, não consta na SEFAZ (nunca foi "
                                  "recebida).";
        pRegistraNumeroAInutilizar(n.ID, texto, *conexao);
        FControlador.GravarLog(texto);
      } else {
        adiar(n);
        semResposta = d.Situacao == TSituacaoNFCe::Indefinida;
      }
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao regularizar a " + nome + ": " + e.what());
      adiar(n);
    }
  }
  FConfiguracao.Componentes().NFe.NotasFiscais().Clear();
  if (r.Consultas + r.Adiadas + r.Autorizadas + r.ProvasGravadas > 0)
    FControlador.GravarLog(
        "Regularização das NFC-e pendentes: " + std::to_string(r.Consultas) +
        " consultada(s) na SEFAZ, " + std::to_string(r.Autorizadas) + " autorizada(s), " +
        std::to_string(r.ProvasGravadas) + " XML autorizado(s) gravado(s), " +
        std::to_string(r.Adiadas) + " para uma próxima tentativa" +
        (semResposta ? " (a SEFAZ não respondeu)." : "."));
  return r;
}

TRegularizacao pRegularizaPendencias(TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao, std::int64_t exceto,
                                     const std::function<bool()>& parar) {
  // A voiding whose answer is on disk and not in the store (a run killed in between).
  pRegistraInutilizacoesGravadas(controlador, configuracao);
  // A cancellation sent without a known outcome: the authority is asked until it says. The
  // round's first consultation goes whatever waits, so that every round advances; after it, a
  // run that comes for the folder waits for the one begun alone.
  int perguntas = 0;
  pConfereCancelamentosIniciados(controlador, configuracao,
                                 [&] { return perguntas++ > 0 && parar && parar(); });
  if (perguntas > 0 && parar && parar()) return {};
  TEmissaoNFCe emissao(controlador, configuracao);
  return emissao.RegularizarPendencias(exceto, parar);
}

}  // namespace zelt::nfce
