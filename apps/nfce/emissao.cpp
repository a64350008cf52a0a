// apps/nfce/emissao.cpp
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
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/identidade_caixa.hpp"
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

// ---- the issue ----

void TEmissaoNFCe::Reiniciar(bool resultado, bool enviadaAntes, bool reemissao) {
  FResultado = resultado;
  FRecusaLocal = false;
  FRecusada = false;
  FContingencia = false;
  FNumeroTomado = 0;
  FNumeroAInutilizar = 0;
  FRenumerada = false;
  FNumeroMinimo = 0;
  FEnviadaAntes = enviadaAntes;
  FReemissao = reemissao;
  FServidorIndisponivel = false;
}

bool TEmissaoNFCe::fEmiteNFCe(TMovimento& Movimento) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TGeralConfNFe& geral = nfe.Configuracoes().Geral();
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  Reiniciar(true, false, Movimento.Offline);
  FRelogioErrado.clear();
  FMomentoContingencia = {};

  pPreparaDANFCe();
  // An NFC-e is normal or offline: any other emission form of the settings counts as normal
  // for this run (left as it was, the document would go unnumbered and unsent, yet count as
  // issued). The final step applies the settings again.
  if (geral.FormaEmissao() != TpcnTipoEmissao::teOffLine)
    geral.SetFormaEmissao(TpcnTipoEmissao::teNormal);
  if (geral.FormaEmissao() == TpcnTipoEmissao::teOffLine)
    FMomentoContingencia = Agora();
  if (geral.FormaEmissao() == TpcnTipoEmissao::teNormal && FControlador.ConectadoIE())
    VerificarStatus(Movimento);
  if (!FRelogioErrado.empty()) {
    RecusaLocal("issue.clock", FRelogioErrado);
    Concluir(Movimento);
    return false;
  }
  if (Movimento.Offline && geral.FormaEmissao() != TpcnTipoEmissao::teOffLine) {
    geral.SetFormaEmissao(TpcnTipoEmissao::teOffLine);
    FMomentoContingencia = Agora();
  }
  // No authority answered now: a contingency document is dated by the till's clock alone.
  if (geral.FormaEmissao() == TpcnTipoEmissao::teOffLine) {
    if (const std::string recusa = RelogioPeloUltimoHorario(); !recusa.empty()) {
      RecusaLocal("issue.clock", recusa);
      Concluir(Movimento);
      return false;
    }
  }

  // The issue run's sale is numbered below, once nothing but its own document can stop it.
  const bool numerar = NumerarVenda && Trim(Movimento.NumNota).empty();
  int nNF = 0;
  if (!numerar && !LerInteiro(Trim(Movimento.NumNota), nNF)) {
    FControlador.Dialogos().Mensagem("issue.forpag-mismatch", TTipoDialogo::Erro,
                                     "Número do pedido não coincide com a base forpag!",
                                     TBotaoDialogo::OK, FControlador.TituloJanela());
    throw EAbortSilencioso();
  }

  TDadosIdentificacao d;
  d.nNF = nNF;
  d.cNF = numerar ? 0 : Movimento.cNota != 0 ? Movimento.cNota : SortearCodigoNumerico(nNF, 8);
  d.Offline = geral.FormaEmissao() == TpcnTipoEmissao::teOffLine;
  // A sale that comes back for re-emission carries its own date; a sale of this run, the
  // moment the run gave up on the authority.
  d.dhCont = Movimento.Offline && !Movimento.DataVenda.IsUnset() ? Movimento.DataVenda
                                                                 : FMomentoContingencia;
  d.Agora = Agora();
  d.verProc = FControlador.vVersao;
  try {
    d.Caixa = FControlador.IdCaixa();
  } catch (const std::exception& e) {
    // No document leaves without naming its till: nothing is numbered, sent or printed.
    RecusaLocal("issue.till-id", RecusaDaIdentidade(e, "Falha ao gravar a identidade do caixa",
                                                    "A NFC-e não foi emitida."));
    Concluir(Movimento);
    return false;
  }
  if (!LerInteiro(Trim(c.Emitente.CodCidade), d.cMunFG)) {
    FControlador.Dialogos().Aviso("issue.city-code",
                                  "Código do município do emitente invalido! Por favor verifique");
    return false;
  }
  if (!numerar) Movimento.cNota = d.cNF;
  FDados = d;

  if (!PrepararDocumento(Movimento, numerar, "NFC-e enviada à SEFAZ, aguardando o resultado.")) {
    Concluir(Movimento);
    return false;
  }
  try {
    Enviar(Movimento);
  } catch (...) {
    Concluir(Movimento);
    throw;
  }
  Concluir(Movimento);
  return FResultado;
}

bool TEmissaoNFCe::PrepararDocumento(TMovimento& venda, bool novoNumero,
                                     const std::string& textoRegistro,
                                     const std::string& chaveOnline) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  const std::string numeroAntes = venda.NumNota, chaveAntes = venda.ChaveAcessoNFCE;
  const int cNFAntes = venda.cNota;
  // Reserved in the store's ledger and in the shared numbering file before any document holds
  // it (the order of writes of numeracao.hpp); given back, or left to be voided, when the
  // document is refused before the store records it.
  int reservado = 0;
  std::string chaveReservada;
  const bool producao =
      nfe.Configuracoes().WebServices().Ambiente() == TpcnTipoAmbiente::taProducao;
  const TSerieNFCe serie = SerieDoEmitente(FConfiguracao.Valores().Emitente.CNPJ, kModeloNFCe,
                                           kSerieNFCe, producao ? 1 : 2);
  if (novoNumero) {
    // The ledger of the store knows every number a sale was recorded with, even one a killed
    // run never wrote to the numbering file.
    try {
      reservado = FControlador.ReservarNumeroNFCe(FNumeroMinimo, serie, [&](int numero) {
        FDados.nNF = numero;
        FDados.cNF = SortearCodigoNumerico(numero, 8);
        chaveReservada = MontarChaveDeAcesso(
            CodigoIBGEDaUF(FConfiguracao.Valores().Emitente.UF), serie.CNPJ, kSerieNFCe,
            FDados.Agora, numero, FDados.Offline ? 9 : 1, FDados.cNF, kModeloNFCe);
        MarcarRecusada(chaveReservada);
        return chaveReservada;
      });
    } catch (const EReservaNaoGravada& e) {
      return RecusaLocal("issue.store-failed", e.what());
    }
    if (chaveReservada.empty()) FDados.cNF = SortearCodigoNumerico(reservado, 8);
    FDados.nNF = reservado;
    venda.NumNota = std::to_string(FDados.nNF);
    venda.cNota = FDados.cNF;
  }
  const auto restaurar = [&] {
    if (reservado > 0) {
      std::error_code ec;
      if (!venda.ChaveAcessoNFCE.empty() && venda.ChaveAcessoNFCE != chaveAntes)
        fs::remove(ArquivoDaNFCe(PastaSalvar(), venda.ChaveAcessoNFCE), ec);
      FControlador.LiberarNumeroReservado(reservado, chaveReservada, serie);
      reservado = 0;
    }
    venda.NumNota = numeroAntes;
    venda.cNota = cNFAntes;
    venda.ChaveAcessoNFCE = chaveAntes;
  };
  const auto recusar = [&](std::string_view id, const std::string& motivo) {
    restaurar();
    return RecusaLocal(id, motivo);
  };

  notas.Clear();
  try {
    PreencherNFCe(notas.Add().NFe(), venda, FConfiguracao.Valores(), FDados);
    if (nfe.Configuracoes().Certificados().NumeroSerie().empty())
      return recusar("issue.no-certificate",
                     "Certificado digital não configurado (número de série vazio): a NFC-e não "
                     "pode ser assinada.");
    Assinar();
  } catch (...) {
    restaurar();  // the number was not used
    throw;
  }
  try {
    notas.Validar();
    RecarregarAssinada();
  } catch (const std::exception& e) {
    FControlador.GravarLog("NFC-e recusada na validação: " + std::string(e.what()) + "\n\n" +
                           XmlSemDeclaracao(notas[0].XMLOriginal()));
    return recusar("issue.schema", "NFC-e recusada na validação do schema: " +
                                       std::string(e.what()));
  }
  // The authority takes no larger message: refused here, it is no uncertain send.
  const std::size_t tamanho =
      MontarEnviNFe(notas, std::to_string(FDados.cNF), "4.00", true, true).size();
  if (tamanho > kTamanhoMaximoEnviNFe)
    return recusar("issue.too-large",
                   "A NFC-e da venda " + Trim(venda.NumPedido) + " tem " +
                       std::to_string((tamanho + 1023) / 1024) + " KB, acima do limite de " +
                       std::to_string(kTamanhoMaximoEnviNFe / 1024) +
                       " KB da SEFAZ para o envio; divida a venda em mais de uma NFC-e.");

  venda.ChaveAcessoNFCE = notas[0].NumID();  // the document as read back
  // The refused document this one replaces names it in its mark before anything of this one is
  // kept (marked at the reservation already, unless the key came out otherwise).
  if (!FRecusadaAMarcar.empty() && SubstitutaSemValor(PastaSalvar(), FRecusadaAMarcar, FControlador.Registro()) != venda.ChaveAcessoNFCE) {
    try {
      MarcarRecusada(venda.ChaveAcessoNFCE);
    } catch (const EReservaNaoGravada& e) {
      return recusar("issue.save-failed", e.what());
    }
  }
  // The number's reservation, as kept beside the documents, is no longer one to void.
  if (reservado > 0) {
    try {
      FControlador.ReservaVaiAoDocumento(reservado);
    } catch (const std::exception& e) {
      return recusar("issue.save-failed",
                     "Não foi possível registrar o uso do número " + std::to_string(reservado) +
                         " em " + PastaSalvar().string() + ": " + e.what() +
                         ". A NFC-e não foi emitida; libere espaço ou corrija a pasta e repita a venda.");
    }
  }
  // Kept before the first byte goes out: whatever the authority answers, this is the document,
  // and a receipt is printed only of a document that is on disk.
  if (!GuardarDocumento())
    return recusar("issue.save-failed",
                   "Não foi possível gravar o XML da NFC-e " + venda.ChaveAcessoNFCE + " em " +
                       PastaSalvar().string() + ": " + FFalhaGravacao +
                       ". A NFC-e não foi emitida; libere espaço ou corrija a pasta e repita a venda.");
  if (!chaveOnline.empty()) {
    try {
      GravarChaveOnline(PastaSalvar(), venda.ChaveAcessoNFCE, chaveOnline);
    } catch (const std::exception& e) {
      std::error_code ec;
      fs::remove(ArquivoDaNFCe(PastaSalvar(), venda.ChaveAcessoNFCE), ec);
      return recusar("issue.save-failed",
                     "Não foi possível registrar a NFC-e " + chaveOnline +
                         " enviada antes da contingência: " + e.what() +
                         ". A NFC-e em contingência não foi emitida; a venda fica pendente da "
                         "NFC-e " + chaveOnline + ".");
    }
  }
  // The sale's record beside the documents, before the document leaves: the sale sent again
  // finds this document whatever becomes of the store.
  if (!FDados.Caixa.empty() && !Trim(venda.NumPedido).empty()) {
    try {
      GravarChaveDaVenda(PastaSalvar(), FDados.Caixa, venda.NumPedido, venda.ChaveAcessoNFCE);
    } catch (const std::exception& e) {
      std::error_code ec;
      if (venda.ChaveAcessoNFCE != chaveAntes)
        fs::remove(ArquivoDaNFCe(PastaSalvar(), venda.ChaveAcessoNFCE), ec);
      if (!chaveOnline.empty()) RemoverPendencia(PastaSalvar(), venda.ChaveAcessoNFCE);
      return recusar("issue.save-failed",
                     "Não foi possível registrar a NFC-e " + venda.ChaveAcessoNFCE +
                         " da venda " + Trim(venda.NumPedido) + " em " +
                         PastaDasVendas(PastaSalvar(), FDados.Caixa).string() + ": " + e.what() +
                         ". A NFC-e não foi emitida; libere espaço ou corrija a pasta e repita a venda.");
    }
  }
  if (AntesDoEnvio) {
    venda.Retorno = textoRegistro;
    FChaveOnlineEmAcerto = chaveOnline;
    try {
      AntesDoEnvio(venda);
      FChaveOnlineEmAcerto.clear();
    } catch (const std::exception& e) {
      FChaveOnlineEmAcerto.clear();
      // Not recorded, not sent: a sale the shop could not find again is never issued, and
      // the document of a number it does not use is no document of the shop's.
      std::error_code ec;
      fs::remove(ArquivoDaNFCe(PastaSalvar(), venda.ChaveAcessoNFCE), ec);
      if (!chaveOnline.empty()) RemoverPendencia(PastaSalvar(), venda.ChaveAcessoNFCE);
      return recusar("issue.store-failed", e.what());
    }
  }
  if (reservado > 0) FNumeroTomado = reservado;
  return true;
}

void TEmissaoNFCe::MarcarRecusada(const std::string& substituta) {
  if (FRecusadaAMarcar.empty() || !FSemValor) return;
  try {
    MarcarSemValor(PastaSalvar(), FRecusadaAMarcar, FSemValor->Texto, substituta, FSemValor->cStat);
  } catch (const std::exception& e) {
    throw EReservaNaoGravada("Não foi possível marcar a NFC-e " + FRecusadaAMarcar +
                             " como sem valor em " + PastaSalvar().string() + ": " + e.what() +
                             ". A venda continua pendente.");
  }
}

bool TEmissaoNFCe::RecusaLocal(std::string_view id, const std::string& motivo) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = false;
  FRecusaLocal = true;
  retorno.Resultado = false;
  retorno.Mesagem = motivo;
  retorno.ChaveXml.clear();
  FControlador.GravarLog(motivo + " Nada foi enviado à SEFAZ nem impresso.");
  FControlador.Dialogos().Erro(id, motivo);
  return false;
}

void TEmissaoNFCe::VerificarStatus(const TMovimento& venda) {
  FControlador.MarcarFase("consulta do status do serviço");
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TNFeStatusServico& status = nfe.WebServices().StatusServico();
  const auto emOperacao = [&] {
    return Minusculas(fRemoveAcentos(status.xMotivo())) == "servico em operacao";
  };
  // A server certificate that is not valid yet can only be the till's clock being behind: the
  // authority's answer would never come, and a contingency document would carry the wrong time.
  const auto relogioAtrasado = [&](const std::string& mensagem) {
    if (mensagem.find("certificate is not yet valid") == std::string::npos) return false;
    FRelogioErrado = "O certificado do servidor da SEFAZ ainda não é válido pelo relógio do "
                     "computador (" + Agora().Format("dd/mm/yyyy hh:nn:ss") +
                     "): o relógio está atrasado; acerte o relógio do computador. A NFC-e não "
                     "foi emitida.";
    FControlador.GravarLog("Relógio do computador atrasado: " + mensagem);
    return true;
  };
  try {
    status.Executar();
  } catch (const std::exception& e) {
    const std::string mensagem = e.what();
    if (relogioAtrasado(mensagem)) return;
    if (mensagem.find("Schema") != std::string::npos || mensagem.find("pfx") != std::string::npos) {
      FControlador.Dialogos().Erro("issue.status-schema",
                                   "Erro de validação. Detalhes: " + mensagem);
      // Say which number stays unused, when the sale came with one.
      FControlador.GravarLog(Trim(venda.NumNota).empty()
                                 ? std::string("Emissão interrompida; nenhum número de NFC-e foi usado.")
                                 : "Emissão interrompida; a NFC-e número " + venda.NumNota +
                                       " não foi emitida.");
      throw EAbortSilencioso();
    }
  }
  // The authority dates its answer: a till whose clock is off would date the document so,
  // and the authority would refuse it (703, 704) here and in contingency alike.
  const auto conferirRelogio = [&] {
    if (status.dhRecbto().Value() == 0) return;
    GuardarHorarioSefaz(status.dhRecbto());
    const long long diferenca = DiferencaDoRelogio(Agora(), status.dhRecbto());
    if (diferenca > 60 || diferenca < -60)
      FControlador.GravarLog("Relógio do computador " + DescreverDiferencaDoRelogio(diferenca) +
                             " em relação à SEFAZ (" + status.dhRecbto().Format("dd/mm/yyyy hh:nn:ss") +
                             ").");
    FRelogioErrado = RecusaPorRelogio(diferenca);
  };
  if (emOperacao()) return conferirRelogio();
  try {
    status.Executar();
  } catch (const std::exception& e) {
    if (relogioAtrasado(e.what())) return;
    FServidorIndisponivel = true;
  }
  if (emOperacao()) return conferirRelogio();
  nfe.Configuracoes().Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  FMomentoContingencia = Agora();
}

void TEmissaoNFCe::Assinar() {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  try {
    nfe.NotasFiscais().Assinar();
  } catch (const std::exception& e) {
    // The shop's key, PIN or certificate failed, not the authority: a contingency document
    // could not be signed either. Nothing was sent; no number is used for it.
    TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
    retorno.Resultado = false;
    retorno.Mesagem = "Falha ao assinar a NFC-e: " + std::string(e.what());
    FControlador.GravarLog(retorno.Mesagem + " A NFC-e não foi emitida.");
    FControlador.Dialogos().Erro("issue.sign-failed", retorno.Mesagem);
    throw EAbortSilencioso();
  }
}

bool TEmissaoNFCe::fConfereCertificado() {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  const TCertificadosConf& fontes = nfe.Configuracoes().Certificados();
  if (fontes.URLPFX().empty() && fontes.DadosPFX().empty() && fontes.ArquivoPFX().empty() &&
      fontes.NumeroSerie().empty())
    return true;
  std::string motivo;
  try {
    // A PFX without its serial number: the document would go unsigned, under a number taken
    // for nothing.
    if (fontes.NumeroSerie().empty())
      throw EZeltException("o arquivo PFX está configurado, mas o número de série do certificado "
                           "não está preenchido nas configurações (Certificado, Número de série). "
                           "Preencha-o com o número de série do certificado do arquivo PFX.");
    TDFeSSL& ssl = nfe.SSL();
    (void)ssl.CertContextWinApi();  // loaded when needed, and a card's key fetched: its PIN now
    // The serial number is what names the certificate to sign with: one that names no
    // certificate of the PFX is a setting to correct, not a certificate to use.
    const bool pfx = !fontes.URLPFX().empty() || !fontes.DadosPFX().empty() ||
                     !fontes.ArquivoPFX().empty();
    const auto serie = [](std::string s) {
      s = Maiusculas(Trim(s));
      const std::size_t p = s.find_first_not_of('0');
      return p == std::string::npos ? std::string() : s.substr(p);
    };
    if (pfx && serie(fontes.NumeroSerie()) != serie(ssl.CertNumeroSerie()))
      throw EZeltException("o número de série configurado (Certificado, Número de série: " +
                           fontes.NumeroSerie() + ") não é o do certificado do arquivo PFX (" +
                           ssl.CertNumeroSerie() + "). Corrija o número de série nas "
                           "configurações.");
    const std::string& emitente = FConfiguracao.Valores().Emitente.CNPJ;
    try {
      ssl.ValidarCNPJCertificado(emitente);
    } catch (const EZeltException& e) {
      motivo = std::string(e.what()) + " (certificado: " + ssl.CertCNPJ() + "; emitente: " +
               emitente + ").";
    }
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  if (motivo.empty()) return true;
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  retorno.Resultado = false;
  retorno.Mesagem = "Certificado digital: " + motivo + " Nada foi enviado à SEFAZ.";
  FControlador.GravarLog(retorno.Mesagem);
  FControlador.Dialogos().Erro("issue.certificate", retorno.Mesagem);
  return false;
}

template <class F>
void TEmissaoNFCe::DepoisDaAutorizacao(const std::string& etapa, F passo) {
  try {
    passo();
  } catch (const std::exception& e) {
    FControlador.GravarLog("Falha após a autorização da NFC-e (" + etapa + "): " + e.what());
    FControlador.Dialogos().Aviso(
        "issue.after-authorization",
        "A NFC-e foi autorizada, mas houve falha em " + etapa + ": " + e.what());
  }
}

bool TEmissaoNFCe::Imprimir(TMovimento& venda, bool perguntar) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  if (nfe.DANFE() == nullptr) {
    FControlador.GravarLog("DANFE não impresso: nenhum DANFE configurado.");
    return false;
  }
  if (FSemImpressao) {
    FControlador.GravarLog("Cupom da NFC-e " + nfe.NotasFiscais()[0].NumID() +
                           " não impresso de novo: a venda já teve o seu cupom.");
    return true;
  }
  if (perguntar && FConfiguracao.Valores().DANFE.MostraPreview &&
      !FControlador.Dialogos().Pergunta(
          "issue.preview", "Deseja apenas pré visualizar a impressão do cupom fiscal?",
          // Both answers can be undone: Enter keeps the answer it always gave.
          TBotaoDialogo::Sim))
    return false;
  try {
    nfe.NotasFiscais().Imprimir();
  } catch (const std::exception& e) {
    FControlador.GravarLog("Falha na impressão do DANFE: " + std::string(e.what()));
    FControlador.Dialogos().Aviso("issue.print-failed",
                                  "Falha na impressão do DANFE: " + std::string(e.what()));
    // The store keeps the receipt unprinted, so the sale's next run prints it.
    FAvisoImpressao = "O cupom não foi impresso (" + std::string(e.what()) + ")" +
                      (GravarUltimaVenda ? "; ele será impresso quando a venda for enviada de novo."
                                         : ".");
    return false;
  }
  FAvisoImpressao.clear();
  // Recorded only once the printer took it: a receipt that never came out is printed by the
  // sale's next run (a kill between the two prints it a second time, which is the lesser harm).
  venda.Impressa = true;
  if (AposImpressao) {
    try {
      AposImpressao(venda);
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao registrar a impressão do cupom da NFC-e " +
                             nfe.NotasFiscais()[0].NumID() + ": " + e.what());
    }
  }
  return true;
}

void TEmissaoNFCe::RecarregarAssinada() {
  TNotasFiscais& notas = FConfiguracao.Componentes().NFe.NotasFiscais();
  const std::string assinada = notas[0].XMLOriginal();
  notas.Clear();
  if (!notas.LoadFromString(assinada, false) || notas.Count() != 1)
    throw EZeltNFeException("Não foi possível ler de volta a NFC-e assinada.");
}

TDateTime TEmissaoNFCe::Agora() const {
  return AgoraNoFusoConfigurado(FConfiguracao.Componentes().NFe, FControlador.Relogio());
}

fs::path TEmissaoNFCe::PastaSalvar() const {
  return fs::path(FConfiguracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar());
}

std::string TEmissaoNFCe::ChaveOnlineDaContingencia(const std::string& chave) {
  bool ilegivel = false;
  const std::string online = LerChaveOnline(
      PastaSalvar(), chave, [this](const std::string& l) { FControlador.GravarLog(l); }, &ilegivel);
  if (!ilegivel || FControlador.FDConnection1() == nullptr) return online;
  return fChaveOnlineEmAcerto(*FControlador.FDConnection1(), chave);
}

bool TEmissaoNFCe::GuardarDocumento() {
  NotaFiscal& nota = FConfiguracao.Componentes().NFe.NotasFiscais()[0];
  try {
    CriarPastas(PastaSalvar());
    GravarArquivo(ArquivoDaNFCe(PastaSalvar(), nota.NumID()), nota.XMLOriginal());
    return true;
  } catch (const std::exception& e) {
    FFalhaGravacao = e.what();
    FControlador.GravarLog("Falha ao gravar o XML da NFC-e " + nota.NumID() + ": " + e.what());
    return false;
  }
}

bool TEmissaoNFCe::ProvaNoDisco(const std::string& chave, const std::string& protocolo) const {
  try {
    const fs::path arquivo = ArquivoDaNFCe(PastaSalvar(), chave);
    std::error_code ec;
    if (!fs::is_regular_file(arquivo, ec)) return false;
    const std::string texto = LerArquivo(arquivo);
    return !protocolo.empty() && texto.find("<protNFe") != std::string::npos &&
           texto.find("<nProt>" + protocolo + "</nProt>") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

TDesfechoEnvio TEmissaoNFCe::Consultar(const std::string& chave) {
  CarregarDocumento(chave);
  TDesfechoEnvio d = ConsultarChave(FConfiguracao.Componentes().NFe, chave);
  // What the authority holds replaces the signed text on file at once.
  if ((d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Denegada) &&
      FConfiguracao.Componentes().NFe.NotasFiscais().Count() == 1)
    GuardarDocumento();
  return d;
}

bool TEmissaoNFCe::CarregarDocumento(const std::string& chave) {
  TNotasFiscais& notas = FConfiguracao.Componentes().NFe.NotasFiscais();
  notas.Clear();
  if (!EhChaveDeAcesso(chave)) return false;
  const fs::path arquivo = ArquivoDaNFCe(PastaSalvar(), chave);
  std::error_code ec;
  if (!fs::is_regular_file(arquivo, ec)) return false;
  return notas.LoadFromFile(arquivo.string(), false) && notas.Count() == 1 &&
         notas[0].NumID() == chave;
}

void TEmissaoNFCe::Enviar(TMovimento& venda) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  NotaFiscal& nota = nfe.NotasFiscais()[0];
  if (TZeltDFeDANFeReport* danfe = nfe.DANFE()) danfe->SetNumCopias(1);
  FControlador.MarcarFase("envio da NFC-e");
  const TDesfechoEnvio d = EnviarEConferir(nfe, nota.NFe().Ide.cNF,
                                           [&](const std::string& t) { FControlador.GravarLog(t); });
  FControlador.MarcarFase("resposta da SEFAZ");
  Desfecho(venda, d);
}

void TEmissaoNFCe::Desfecho(TMovimento& venda, const TDesfechoEnvio& d) {
  // The list's document, read anew at each use: looking at the document a refusal names loads
  // other files into the list.
  const auto nota = [this]() -> NotaFiscal& { return FConfiguracao.Componentes().NFe.NotasFiscais()[0]; };
  if (d.Situacao == TSituacaoNFCe::Autorizada) {
    if (d.Consultada)
      FControlador.GravarLog("NFC-e " + d.Chave + " autorizada conforme consulta à SEFAZ.");
    Autorizada(venda);
    return;
  }
  if (d.Situacao == TSituacaoNFCe::Denegada) {
    Denegada(venda, d);
    return;
  }

  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  // The number is another document's (539 naming another key) or voided (206).
  // A 539 that names no key says the same: the authority holds that number for another
  // document, so it never comes back to the numbering file.
  const bool tomada = d.Situacao == TSituacaoNFCe::Rejeitada &&
                      ClasseDaResposta(d.cStat) == TClasseResposta::NumeroDeOutra &&
                      (d.cStat == 206 || d.ChaveCitada != d.Chave) && !FReemissao;
  if (tomada) {
    // The ledger says what the authority holds of that number: another document (539), or
    // nothing, voided (206). It is never free again, nor a gap of the shop's to void.
    const std::string texto =
        d.cStat == 206 ? "Número já inutilizado na SEFAZ (206): a venda foi emitida com o próximo."
                       : "Número de outra NFC-e na SEFAZ" +
                             (d.ChaveCitada.empty() ? std::string() : " (" + d.ChaveCitada + ")") +
                             ": a venda foi emitida com o próximo.";
    if (TSqlConexao* conexao = FControlador.FDConnection1()) {
      try {
        pLivroMuda(*conexao, d.Chave,
                   d.cStat == 206 ? TEstadoNumero::Inutilizado : TEstadoNumero::OutraNFCe, texto);
      } catch (const std::exception& e) {
        FControlador.GravarLog("Falha ao registrar no livro de numeração o número da NFC-e " +
                               d.Chave + ": " + e.what());
      }
    }
  }
  if (tomada && !FRenumerada && d.cStat != 206) {
    // The document holding the number may be the sale's own (its answer lost, the record of the
    // sale and the store put back from before it): known so here, it is the sale's NFC-e,
    // adopted, and no other number is taken for the sale.
    std::string porque;
    if (DonoDaCitada(venda, d.Chave, d.ChaveCitada, porque) == TDonoDaCitada::DaVenda) {
      const std::string citada = d.ChaveCitada;
      const TDesfechoEnvio c = Consultar(citada);
      TNotasFiscais& notas = FConfiguracao.Componentes().NFe.NotasFiscais();
      FControlador.GravarLog("NFC-e " + venda.NumNota + " [" + d.Chave + "] recusada: o número é "
                             "da NFC-e " + citada + " (" + porque + "): é a NFC-e desta venda; "
                             "consulta: " + NomeDaSituacao(c.Situacao) + " " + c.Motivo);
      if (c.Situacao == TSituacaoNFCe::Autorizada && notas.Count() == 1 &&
          notas[0].NumID() == citada) {
        std::error_code ec;
        fs::remove(ArquivoDaNFCe(PastaSalvar(), d.Chave), ec);  // refused: nothing of it anywhere
        FNumeroTomado = 0;  // the number is the sale's document's
        if (!FDados.Caixa.empty() && !Trim(venda.NumPedido).empty()) {
          try {
            GravarChaveDaVenda(PastaSalvar(), FDados.Caixa, venda.NumPedido, citada);
          } catch (const std::exception& e) {
            FControlador.GravarLog("Falha ao registrar a NFC-e " + citada + " da venda " +
                                   Trim(venda.NumPedido) + ": " + e.what());
          }
        }
        venda.NumNota = std::to_string(notas[0].NFe().Ide.nNF);
        venda.cNota = notas[0].NFe().Ide.cNF;
        Autorizada(venda);
        return;
      }
      CarregarDocumento(d.Chave);
    }
  }
  if (tomada && !FRenumerada) {
    // The number is another document's (a numbering file restored from a copy, another till
    // on the same folder) or was voided: nothing of this one is at the authority, and a
    // contingency copy of that number would be refused for ever. The sale goes once more
    // with the next number.
    FRenumerada = true;
    FControlador.GravarLog("NFC-e " + venda.NumNota + " [" + d.Chave + "] recusada: o número " +
                           (d.ChaveCitada.empty() ? std::string("não pode mais ser usado")
                                                  : "já pertence à NFC-e " + d.ChaveCitada) +
                           "; a venda será emitida com o próximo número.");
    FNumeroMinimo = nota().NFe().Ide.nNF;  // the numbering file moves past it
    FNumeroTomado = 0;                   // and that number is not given back
    // The document the authority names, when this till's save folder has it (a store and
    // numbering file put back from a copy): the store's again, before the next number is taken.
    if (d.cStat != 206 && pAprendeDoDisco(FControlador, FConfiguracao, d.ChaveCitada))
      FControlador.GravarLog("NFC-e " + d.ChaveCitada + ", citada pela SEFAZ, registrada a partir "
                             "da pasta dos XML.");
    FDados.Agora = Agora();
    if (PrepararDocumento(venda, true, "NFC-e enviada à SEFAZ, aguardando o resultado."))
      Enviar(venda);
    else
      venda.ChaveAcessoNFCE.clear();  // the refused one is nothing of the sale's either
    return;
  }

  retorno.Mesagem = "Motivo:  [" + d.Motivo + "]";
  FControlador.GravarLog("Falha: " + retorno.Mesagem + "\n\n" + XmlSemDeclaracao(nota().XMLOriginal()));
  if (Minusculas(retorno.Mesagem).find("duplicidade") != std::string::npos)
    FControlador.Dialogos().Erro(
        "issue.duplicity",
        "Aviso de Duplicidade: O número de NFC-e " + std::to_string(nota().NFe().Ide.nNF) +
            " já foi utilizado em uma emissão anterior. Por favor, verifique a "
            "numeração e tente novamente.");
  FResultado = false;
  retorno.Resultado = false;
  if (tomada) {
    // The next number was taken too: the numbering must be looked at before the sale goes.
    // Nothing of the sale is at the authority, and nothing is printed.
    FNumeroTomado = 0;  // that number is another document's as well
    RecusadaPelaSefaz(venda, d, false);
    FControlador.GravarLog("NFC-e da venda " + Trim(venda.NumPedido) + " não emitida: o número " +
                           std::to_string(nota().NFe().Ide.nNF) + " também já pertence a outra "
                           "NFC-e" + (d.ChaveCitada.empty() ? std::string() : " (" + d.ChaveCitada + ")") +
                           ". Verifique a numeração.");
    return;
  }
  if (d.Situacao == TSituacaoNFCe::Rejeitada) {
    if (!FReemissao) {
      RecusadaPelaSefaz(venda, d, true);
      return;
    }
    // A stored sale sent again stays the pending note it is, with the reason; the receipt
    // the customer holds is not printed again for a document the authority refused.
    venda.ChaveAcessoNFCE = d.Chave;
    const std::string orientacao = OrientacaoDaRecusa(d.cStat);
    if (!orientacao.empty()) retorno.Mesagem += " " + orientacao;
    FControlador.GravarLog("NFC-e " + venda.NumNota + " recusada pela SEFAZ [" +
                           std::to_string(d.cStat) + "]; continua pendente.");
    return;
  }
  if (nota().NFe().Ide.tpEmis == TpcnTipoEmissao::teOffLine) {
    // The contingency document itself stays pending, as it is on file.
    venda.ChaveAcessoNFCE = d.Chave;
    FControlador.GravarLog("NFC-e " + venda.NumNota + " pendente em contingência: chave " + d.Chave +
                           " (" + NomeDaSituacao(d.Situacao) + ").");
    RespostaContingencia(d.Chave, d.Motivo);
    ImprimirContingencia(venda);
    return;
  }
  // An online document the service did not process, and one that never got a connection,
  // never reached the authority: their number may go on in contingency. One whose outcome is
  // still unknown may be the authority's, so its number may not: it is settled when its
  // contingency document is transmitted (a document an earlier run sent is one of those,
  // whatever this send did).
  const bool fora = (d.Situacao == TSituacaoNFCe::NaoEnviada ||
                     d.Situacao == TSituacaoNFCe::NaoProcessada) &&
                    !FEnviadaAntes;
  EmitirEmContingencia(venda, fora ? std::string() : d.Chave, d.Motivo);
}

void TEmissaoNFCe::RecusadaPelaSefaz(TMovimento& venda, const TDesfechoEnvio& d, bool caixa) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = false;
  FRecusada = true;
  retorno.Resultado = false;
  retorno.ChaveXml.clear();
  const std::string orientacao = OrientacaoDaRecusa(d.cStat);
  retorno.Mesagem = "Motivo:  [" + d.Motivo + "] Código " + std::to_string(d.cStat) +
                    " da SEFAZ: a NFC-e foi recusada e a venda não foi emitida; nada foi "
                    "impresso." + (orientacao.empty() ? std::string() : " " + orientacao);
  // The authority holds nothing of a refused document: its file is no document of the shop's.
  std::error_code ec;
  fs::remove(ArquivoDaNFCe(PastaSalvar(), d.Chave), ec);
  venda.ChaveAcessoNFCE.clear();
  std::string numero;
  if (FNumeroTomado > 0) {
    try {
      if (FControlador.DevolverNumeroNFCe(FNumeroTomado, d.Chave))
        numero = " O número " + std::to_string(FNumeroTomado) + " fica livre para a próxima venda.";
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao devolver o número " + std::to_string(FNumeroTomado) +
                             ": " + e.what());
    }
    if (!numero.empty()) venda.NumNota.clear();
    FNumeroTomado = 0;
  }
  // A number of the sale's own that the numbering file has passed is a gap only an
  // inutilização closes: said so, and told to the caller, whose store keeps it to be voided.
  // One the file has not reached yet is the next sale's; one the authority holds for another
  // document (539, 206) is no gap of the shop's.
  const auto passou = [&](int n) {
    try {
      return FControlador.fControleNumNFCe("", false) >= n;
    } catch (...) {
      return true;  // not known: named all the same, so that no gap goes unsaid
    }
  };
  int nNF = 0;
  if (numero.empty() && ClasseDaResposta(d.cStat) != TClasseResposta::NumeroDeOutra &&
      LerInteiro(Trim(venda.NumNota), nNF) && nNF > 0 && passou(nNF)) {
    FNumeroAInutilizar = nNF;
    numero = " O número " + std::to_string(nNF) + " não volta para a numeração (outra venda já "
             "tomou um número depois dele, ou a venda foi retomada): ele deve ser inutilizado.";
  }
  FControlador.GravarLog("NFC-e " + d.Chave + " recusada pela SEFAZ (" +
                         NomeDaClasseResposta(ClasseDaResposta(d.cStat)) + "): " +
                         retorno.Mesagem + numero);
  if (caixa) FControlador.Dialogos().Erro("issue.refused", retorno.Mesagem);
}

void TEmissaoNFCe::fImprimeCupom(TMovimento& Movimento, const std::string& chave) {
  pPreparaDANFCe();
  if (!CarregarDocumento(chave)) {
    FControlador.GravarLog("Cupom da NFC-e " + chave + " não impresso: XML não encontrado.");
    return;
  }
  FControlador.GravarLog("Cupom da NFC-e " + chave + " impresso agora: a impressora não o "
                         "recebeu na execução anterior da venda.");
  Imprimir(Movimento, true);
}

void TEmissaoNFCe::ImprimirContingencia(TMovimento& venda) { Imprimir(venda, true); }

void TEmissaoNFCe::EmitirEmContingencia(TMovimento& venda, const std::string& chaveOnline,
                                        const std::string& motivo) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  const NotaFiscal& anterior = nfe.NotasFiscais()[0];
  const std::string chaveAnterior = anterior.NumID();
  const std::string numeroAnterior = std::to_string(anterior.NFe().Ide.nNF);
  nfe.Configuracoes().Geral().SetFormaEmissao(TpcnTipoEmissao::teOffLine);
  FMomentoContingencia = Agora();
  FDados.Offline = true;
  FDados.dhCont = FMomentoContingencia;
  FDados.Agora = FMomentoContingencia;

  if (const std::string recusa = RelogioPeloUltimoHorario(); !recusa.empty()) {
    RecusaLocal("issue.clock", recusa);
    return;  // nothing printed; the sale stays with its online document
  }
  const bool novoNumero = !chaveOnline.empty();
  const std::string pendencia =
      novoNumero ? "NFC-e " + numeroAnterior + " [" + chaveOnline +
                       "] enviada sem resposta conclusiva; substituída pela NFC-e em contingência, "
                       "a conferir na transmissão."
                 : std::string();
  if (!PrepararDocumento(venda, novoNumero,
                         "NFC-e em contingência, pendente de transmissão." +
                             (pendencia.empty() ? std::string() : " " + pendencia),
                         chaveOnline))
    return;  // refused here: nothing printed; the sale stays with its online document
  const std::string& chave = venda.ChaveAcessoNFCE;
  FControlador.GravarLog(
      "NFC-e " + venda.NumNota + " emitida em contingência offline: chave " + chave + "; a NFC-e " +
      numeroAnterior + " [" + chaveAnterior + "] enviada antes não foi autorizada" +
      (novoNumero ? ", e será conferida na transmissão desta (autorizada: cancelada por "
                    "substituição; não encontrada: número inutilizado)."
                  : "."));
  // The sale's record keeps the online document to be settled, as its answer does.
  // The reason may end its own sentence (the transport's do).
  const bool frase = !motivo.empty() && (motivo.back() == '.' || motivo.back() == '!');
  RespostaContingencia(chave, pendencia.empty() ? motivo : motivo + (frase ? " " : ". ") + pendencia);
  ImprimirContingencia(venda);
}

void TEmissaoNFCe::RespostaContingencia(const std::string& chave, const std::string& motivo) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = false;
  FContingencia = true;
  retorno.Resultado = false;
  retorno.Mesagem = "Operacao efetuada em contingencia! + motivo: " + motivo;
  retorno.ChaveXml = chave;
}

void TEmissaoNFCe::Autorizada(TMovimento& venda) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  NotaFiscal& nota = nfe.NotasFiscais()[0];
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = true;
  venda.Offline = false;
  venda.ChaveAcessoNFCE = nota.NumID();
  venda.NumProtocoloNFCE = nota.NFe().procNFe.nProt;
  venda.XmlNFCe = XmlSemDeclaracao(nota.XMLOriginal());
  venda.ProtocoloXml = ProtocoloDoProcessado(nota.XMLOriginal());
  retorno.Resultado = true;
  retorno.Mesagem = "Operação efetuada com sucesso!";
  retorno.ChaveXml = venda.ChaveAcessoNFCE;
  FControlador.GravarLog(retorno.Mesagem + "[" + venda.ChaveAcessoNFCE + "]");

  // From here on the document is the authority's: nothing undoes that. Its proof that cannot
  // be written now is written by a later run, from the signed document on disk and the
  // protocol the store keeps; until then the answer says so.
  venda.ProvaPendente = !GuardarDocumento() && !ProvaNoDisco(venda.ChaveAcessoNFCE, venda.NumProtocoloNFCE);
  if (venda.ProvaPendente) {
    const std::string aviso = "O XML autorizado (nfeProc) da NFC-e " + venda.ChaveAcessoNFCE +
                              " não pôde ser gravado (" + FFalhaGravacao +
                              "); ele será gravado na próxima execução.";
    retorno.Mesagem += " " + aviso;
    FControlador.GravarLog(aviso);
  }
  DepoisDaAutorizacao("Gravação do XML", [&] { nota.GravarXML(); });
  Imprimir(venda, true);
  // The receipt printer makes no PDF.
  if (nfe.DANFE() != nullptr &&
      nfe.DANFE() != FConfiguracao.Componentes().Danfes.Componente(TLayoutDanfe::EscPos))
    DepoisDaAutorizacao("Geração do PDF", [&] { nota.ImprimirPDF(); });
}

void TEmissaoNFCe::Denegada(TMovimento& venda, const TDesfechoEnvio& d) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  FResultado = false;
  venda.Offline = false;
  venda.Denegada = true;
  venda.ChaveAcessoNFCE = d.Chave;
  venda.NumProtocoloNFCE = d.Protocolo;
  retorno.Resultado = false;
  retorno.Mesagem = "Motivo:  [" + d.Motivo + "]";
  GuardarDocumento();  // the denied nfeProc
  const std::string texto = "NFC-e " + venda.NumNota + " denegada pela SEFAZ [" + d.Chave +
                            "], protocolo " + d.Protocolo + ": " + d.Motivo;
  FControlador.GravarLog(texto);
  // A denied document is no receipt: nothing is printed, and it is never issued again.
  FControlador.Dialogos().Erro("issue.denied", texto);
}

std::string TEmissaoNFCe::CancelarPorSubstituicao(const std::string& chaveOnline,
                                                  const std::string& protocolo,
                                                  const std::string& chaveContingencia) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  if (!CarregarDocumento(chaveOnline))
    throw EZeltException("XML da NFC-e " + chaveOnline + " não encontrado para o cancelamento por substituição.");
  TEventoNFe& eventos = nfe.EventoNFe();
  eventos.Evento.Clear();
  const std::int64_t lote = nfe.NotasFiscais()[0].NFe().Ide.cNF;
  eventos.idLote = lote;
  TInfEvento& evento = eventos.Evento.New().InfEvento;
  evento.chNFe = chaveOnline;
  evento.dhEvento = Agora();
  evento.tpEvento = TpcnTpEvento::teCancSubst;
  evento.detEvento.nProt = protocolo;
  evento.detEvento.xJust = "NFC-e substituida pela NFC-e emitida em contingencia " + chaveContingencia;
  evento.detEvento.chNFeRef = chaveContingencia;
  evento.detEvento.cOrgaoAutor = std::stoi(chaveOnline.substr(0, 2));
  evento.detEvento.tpAutor = TpcnTipoAutor::taEmpresaEmitente;
  evento.detEvento.verAplic = FControlador.vVersao;
  if (!nfe.EnviarEvento(lote)) throw EZeltNFeException(nfe.WebServices().EnvEvento().Msg);
  return eventos.Evento[0].RetInfEvento.nProt;
}

std::string TEmissaoNFCe::InutilizarNumero(const std::string& chaveOnline, const std::string& chave) {
  return fInutilizaNumero(chaveOnline, "NFC-e enviada sem resposta e nao registrada na SEFAZ; venda "
                                       "emitida em contingencia na NFC-e " + chave);
}

std::string TEmissaoNFCe::fInutilizaNumero(const std::string& chave, const std::string& justificativa) {
  // The number as the key carries it: cUF(2) AAMM(4) CNPJ(14) mod(2) serie(3) nNF(9) ...
  const int ano = 2000 + std::stoi(chave.substr(2, 2));
  const int modelo = std::stoi(chave.substr(20, 2));
  const int serie = std::stoi(chave.substr(22, 3));
  const int numero = std::stoi(chave.substr(25, 9));
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TNFeInutilizacao& inutilizacao = nfe.WebServices().Inutilizacao();
  inutilizacao.Clear();  // no code of an earlier answer taken for this one's
  // Every road that voids passes here: never a number another till's mark or another document
  // in the save folder holds, whatever the road knew of it.
  if (const std::string motivo = FControlador.MotivoParaNaoInutilizar(chave); !motivo.empty()) {
    FControlador.GravarLog(motivo);
    throw EZeltException(motivo);
  }
  try {
    nfe.WebServices().Inutiliza(chave.substr(6, 14), justificativa, ano, modelo, serie, numero,
                                numero);
  } catch (const std::exception& e) {
    // Voided already (an earlier attempt whose answer was lost): so it stays.
    if (inutilizacao.cStat() == 563 || inutilizacao.cStat() == 256) return inutilizacao.Protocolo();
    // No answer of the authority (a failed HTTP exchange, a time-out): what the shop does now.
    // Trying again is safe: a number voided meanwhile answers as voided already.
    if (inutilizacao.cStat() == 0)
      throw EZeltException("A inutilização do número " + std::to_string(numero) +
                           " não foi confirmada pela SEFAZ (" + e.what() +
                           "): nenhum número foi inutilizado. Tente de novo quando a SEFAZ "
                           "responder.");
    throw;
  }
  return inutilizacao.Protocolo();
}

std::optional<std::string> TEmissaoNFCe::NumeroUsadoPorOutra(const std::string& chave) {
  if (FConfiguracao.Componentes().NFe.WebServices().Inutilizacao().cStat() != 241)
    return std::nullopt;
  // "Already used": asked once more, so that a document of its own the authority took since is
  // never taken for another's.
  const TDesfechoEnvio deNovo = Consultar(chave);
  FControlador.GravarLog("Inutilização do número " +
                         std::to_string(LerInteiroDef(chave.substr(25, 9), 0)) +
                         " recusada: número já usado na SEFAZ; consulta da NFC-e " + chave + ": " +
                         NomeDaSituacao(deNovo.Situacao) + " " + deNovo.Motivo);
  if (deNovo.Situacao != TSituacaoNFCe::NaoEncontrada) return std::nullopt;
  return deNovo.ChaveCitada;
}

bool TEmissaoNFCe::AcertarOnline(const TDesfechoEnvio& online, const std::string& chave,
                                 bool contingenciaAutorizada, bool avisar) {
  TAcertoOnline a;
  a.Chave = online.Chave;
  a.ChaveContingencia = chave;
  a.Situacao = online.Situacao;
  a.Protocolo = online.Protocolo;
  const std::string numero = std::to_string(std::stoi(online.Chave.substr(25, 9)));
  const std::string nome = "NFC-e " + numero + " [" + online.Chave + "]";
  const std::string depois = "; a venda é a NFC-e em contingência " + chave + ".";
  std::string falha, orientacao = ". Ela será conferida de novo na próxima transmissão, ao abrir o "
                                  "painel de NFC-e ou pelo botão \"Emitir Offline\" na linha dela.";
  try {
    switch (online.Situacao) {
      case TSituacaoNFCe::Autorizada:
        // Its substitute must be the authority's first.
        if (!contingenciaAutorizada) {
          falha = "a NFC-e em contingência " + chave + " não foi autorizada";
          break;
        }
        a.ProtocoloAcerto = CancelarPorSubstituicao(online.Chave, online.Protocolo, chave);
        a.Texto = nome + " autorizada (protocolo " + online.Protocolo +
                  ") e cancelada por substituição, protocolo " + a.ProtocoloAcerto + depois;
        break;
      case TSituacaoNFCe::Denegada:
        a.Texto = nome + " denegada pela SEFAZ, protocolo " + online.Protocolo + depois;
        break;
      case TSituacaoNFCe::NaoEncontrada: {
        // A number the authority holds as another document's (a numbering file put back,
        // another till) was never this document's: nothing to void, and never open for ever.
        std::string outra = online.ChaveCitada;
        bool deOutra = !outra.empty();
        if (!deOutra) {
          try {
            a.ProtocoloAcerto = InutilizarNumero(online.Chave, chave);
          } catch (const std::exception&) {
            const std::optional<std::string> usada = NumeroUsadoPorOutra(online.Chave);
            if (!usada) throw;
            outra = *usada;
            deOutra = true;
          }
        }
        if (deOutra) {
          a.NumeroDeOutra = true;
          a.ChaveDaOutra = outra;
          a.Texto = nome + " não consta na SEFAZ: o número " + numero + " é de outra NFC-e" +
                    (outra.empty() ? std::string() : " (" + outra + ")") +
                    " na SEFAZ, e esta nunca foi válida; nada dela fica a regularizar" + depois;
        } else {
          a.Texto = nome + " não consta na SEFAZ: número " + numero + " inutilizado, protocolo " +
                    a.ProtocoloAcerto + depois;
        }
        break;
      }
      case TSituacaoNFCe::Cancelada:
        // Found cancelled (a substitution whose answer was lost, or somebody else's): its own
        // authorization and the cancellation each keep their protocol.
        a.Protocolo = online.ProtocoloAutorizacao;
        a.ProtocoloAcerto = online.Protocolo;
        a.Texto = nome + " já consta cancelada na SEFAZ" +
                  (online.Protocolo.empty() ? std::string() : ", protocolo " + online.Protocolo) +
                  depois;
        break;
      default:
        falha = "a SEFAZ não informou a situação (" + online.Motivo + ")";
        break;
    }
  } catch (const std::exception& e) {
    falha = e.what();
    // Past the authority's deadline the program can no longer cancel it: the shop must.
    TEventoNFe& eventos = FConfiguracao.Componentes().NFe.EventoNFe();
    if (online.Situacao == TSituacaoNFCe::Autorizada && eventos.Evento.Count() > 0 &&
        eventos.Evento[0].RetInfEvento.cStat == 501)
      orientacao = ". O prazo da SEFAZ para o cancelamento por substituição terminou: a venda tem "
                   "duas NFC-e autorizadas (" + online.Chave + " e " + chave +
                   "). O programa não pode mais cancelá-la; procure a SEFAZ ou o contador para "
                   "regularizar a NFC-e " + numero + ".";
  }
  if (!falha.empty()) {
    const std::string texto = "A " + nome + ", enviada antes da contingência " + chave +
                              ", não pôde ser regularizada: " + falha + orientacao;
    FControlador.GravarLog(texto);
    if (avisar) FControlador.Dialogos().Aviso("issue.online-pending", texto);
    a.Texto = texto;
    FAcertoAberto = std::move(a);
    return false;
  }
  FControlador.GravarLog(a.Texto);
  FAcerto = std::move(a);
  return true;
}

bool TEmissaoNFCe::fAcertaOnline(const std::string& chaveOnline,
                                 const std::string& chaveContingencia) {
  FAcerto.reset();
  FAcertoAberto.reset();
  const TDesfechoEnvio online = Consultar(chaveOnline);
  FControlador.GravarLog("Consulta da NFC-e " + chaveOnline + " enviada antes da contingência " +
                         chaveContingencia + ": " + NomeDaSituacao(online.Situacao) + " " +
                         online.Motivo);
  const bool acertada = AcertarOnline(online, chaveContingencia, true, false);
  if (acertada) RemoverPendencia(PastaSalvar(), chaveContingencia);
  return acertada;
}

void TEmissaoNFCe::IniciarTransmissao() {
  FResultado = false;
  FRecusada = false;
  FContingencia = false;
  FAcerto.reset();
  FAcertoAberto.reset();
  FRecusaTransmitida.reset();
  FSemValor.reset();
  FRetencao.clear();
  FSemImpressao = !ImprimirNaTransmissao;
  pPreparaDANFCe();
}

bool TEmissaoNFCe::fTransmitePendente(TMovimento& Movimento, const std::string& chave) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  const auto log = [&](const std::string& t) { FControlador.GravarLog(t); };
  IniciarTransmissao();

  const auto terminar = [&](bool resultado) {
    Concluir(Movimento);
    FSemImpressao = false;
    return resultado;
  };
  // The authority's answer goes to the sales system as a send's failure does ("Motivo:  [...]");
  // the till's own reason, plainly (falharAqui).
  const auto falhar = [&](const std::string& motivo) {
    retorno.Resultado = false;
    retorno.Mesagem = "Motivo:  [" + motivo + "]";
    FControlador.GravarLog("NFC-e pendente " + chave + " não transmitida: " + motivo);
    return false;
  };
  const auto falharAqui = [&](const std::string& motivo) {
    retorno.Resultado = false;
    retorno.Mesagem = motivo + " A venda continua pendente.";
    FControlador.GravarLog("NFC-e pendente " + chave + " não transmitida: " + motivo);
    return false;
  };

  const std::string chaveOnline = ChaveOnlineDaContingencia(chave);
  // A copy made with the online document's own number (earlier versions did so): only one of
  // the two can ever be authorized.
  const bool mesmoNumero = !chaveOnline.empty() && chaveOnline.substr(22, 12) == chave.substr(22, 12);
  TDesfechoEnvio online;
  if (!chaveOnline.empty()) {
    online = Consultar(chaveOnline);
    log("Consulta da NFC-e " + chaveOnline + " enviada antes da contingência " + chave + ": " +
        NomeDaSituacao(online.Situacao) + " " + online.Motivo);
    if (online.Situacao == TSituacaoNFCe::Indefinida)
      return falharAqui("Não foi possível consultar a NFC-e " + chaveOnline +
                        " enviada antes da contingência " + chave + ": " + online.Motivo + ".");
    if (mesmoNumero && online.Situacao == TSituacaoNFCe::Denegada) {
      Denegada(Movimento, online);
      RemoverPendencia(PastaSalvar(), chave);
      return terminar(false);
    }
    if (mesmoNumero && online.Situacao == TSituacaoNFCe::Autorizada) {
      // The sale has its NFC-e. Unless the copy was authorized too, that one is never sent (the
      // authority would refuse its number); if it was, the online one goes.
      const TDesfechoEnvio contingencia = Consultar(chave);
      if (contingencia.Situacao == TSituacaoNFCe::Autorizada) {
        try {
          CancelarPorSubstituicao(chaveOnline, online.Protocolo, chave);
        } catch (const std::exception& e) {
          const std::string texto = "As NFC-e " + chaveOnline + " e " + chave +
                                    " da mesma venda estão autorizadas, e o cancelamento por "
                                    "substituição da primeira falhou: " + e.what();
          log(texto);
          FControlador.Dialogos().Erro("issue.substitution-failed", texto);
        }
        CarregarDocumento(chave);
      } else {
        log("NFC-e " + Movimento.NumNota + ": adotada a NFC-e autorizada " + chaveOnline +
            "; a NFC-e em contingência " + chave + " não será transmitida.");
        CarregarDocumento(chaveOnline);
      }
      Autorizada(Movimento);
      RemoverPendencia(PastaSalvar(), chave);
      return terminar(true);
    }
  }

  if (!CarregarDocumento(chave))
    return falharAqui("O XML da NFC-e " + chave + " não foi encontrado na pasta dos XML (" +
                      PastaSalvar().string() + ").");
  if (TZeltDFeDANFeReport* danfe = nfe.DANFE()) danfe->SetNumCopias(1);
  TDesfechoEnvio d = EnviarEConferir(nfe, nfe.NotasFiscais()[0].NFe().Ide.cNF, log);
  if (mesmoNumero && d.Situacao == TSituacaoNFCe::Rejeitada && d.ChaveCitada == chaveOnline) {
    // The number is the online document's after all: the authority holds that one.
    TDesfechoEnvio deNovo = Consultar(chaveOnline);
    log("NFC-e " + chave + " recusada por duplicidade com a NFC-e " + chaveOnline + "; consulta: " +
        NomeDaSituacao(deNovo.Situacao) + " " + deNovo.Motivo);
    if (deNovo.Situacao == TSituacaoNFCe::Autorizada || deNovo.Situacao == TSituacaoNFCe::Denegada)
      d = deNovo;
  }
  switch (d.Situacao) {
    case TSituacaoNFCe::Autorizada:
      if (d.Chave != chave)
        log("NFC-e " + Movimento.NumNota + ": adotada a NFC-e autorizada " + d.Chave +
            " no lugar da NFC-e em contingência " + chave + ".");
      Autorizada(Movimento);
      break;
    case TSituacaoNFCe::Denegada:
      Denegada(Movimento, d);
      break;
    default: {
      // Its number is another document's, or voided: never valid, whatever is sent. The sale
      // gets a new number; the online document it replaced, if any, is settled against that
      // one.
      if (d.Situacao == TSituacaoNFCe::Rejeitada &&
          ClasseDaResposta(d.cStat) == TClasseResposta::NumeroDeOutra &&
          (d.cStat == 206 || d.ChaveCitada != chave)) {
        // A number another document holds is settled only once that document is known to be
        // another sale's (see ConfirmarNumeroDeOutra).
        if (d.cStat != 206) {
          std::string porque;
          TDonoDaCitada dono = DonoDaCitada(Movimento, chave, d.ChaveCitada, porque);
          TDesfechoEnvio consultada;
          if (dono == TDonoDaCitada::Desconhecida) {
            dono = DonoDaCitadaPelaLoja(Movimento, d, chave, consultada);
            if (dono == TDonoDaCitada::Desconhecida) return terminar(false);
            porque = dono == TDonoDaCitada::DaVenda
                         ? "quem está no painel confirmou que ela é desta venda"
                         : "quem está no painel confirmou que ela é de outra venda";
          }
          if (dono == TDonoDaCitada::DaVenda) {
            const bool adotada = AdotarCitada(Movimento, d, chave, porque,
                                              consultada.Consultada ? &consultada : nullptr);
            if (adotada && !chaveOnline.empty() && !mesmoNumero && chaveOnline != Movimento.ChaveAcessoNFCE &&
                AcertarOnline(online, Movimento.ChaveAcessoNFCE, true))
              RemoverPendencia(PastaSalvar(), chave);
            return terminar(adotada);
          }
          log("NFC-e " + d.ChaveCitada + ", citada pela SEFAZ (539), é de outra venda: " + porque +
              "; a venda recebe um novo número.");
        }
        if (!EmitirComNovoNumero(Movimento, d, chave)) return terminar(false);
        const std::string nova = Movimento.ChaveAcessoNFCE;
        if (nova.empty() || nova == chave) return terminar(false);
        FControlador.MarcarFase("venda emitida com novo número, antes do acerto");
        if (chaveOnline.empty() || mesmoNumero || AcertarOnline(online, nova, FResultado))
          RemoverPendencia(PastaSalvar(), chave);
        return terminar(FResultado);
      }
      // A refusal of its content is recorded with what the shop must mend: the document is
      // generated again once it is mended (a clock that was ahead only needs the time to pass).
      if (d.Situacao == TSituacaoNFCe::Rejeitada &&
          ClasseDaResposta(d.cStat) == TClasseResposta::RecusaConteudo) {
        TRecusaTransmitida r;
        r.cStat = d.cStat;
        r.Digest = nfe.NotasFiscais().Count() == 1
                       ? nfe.NotasFiscais()[0].NFe().signature.DigestValue
                       : std::string();
        r.Texto = TextoDaRecusaNaTransmissao(d);
        retorno.Resultado = false;
        retorno.Mesagem = r.Texto;
        log("NFC-e pendente " + chave + " recusada pela SEFAZ na transmissão: " + r.Texto);
        FRecusaTransmitida = std::move(r);
        return terminar(false);
      }
      const std::string orientacao =
          d.Situacao == TSituacaoNFCe::Rejeitada ? OrientacaoDaRecusa(d.cStat) : std::string();
      falhar(orientacao.empty() ? d.Motivo
                                : d.Motivo + " (código " + std::to_string(d.cStat) + "). " + orientacao);
      return terminar(false);
    }
  }
  // The sale's document is settled; the number its online document went out with is settled
  // now, or stays on record for the next transmission.
  FControlador.MarcarFase("contingência transmitida, antes do acerto");
  if (chaveOnline.empty() || mesmoNumero ||
      AcertarOnline(online, chave, d.Situacao == TSituacaoNFCe::Autorizada))
    RemoverPendencia(PastaSalvar(), chave);
  return terminar(FResultado);
}

TEmissaoNFCe::TDonoDaCitada TEmissaoNFCe::DonoDaCitada(const TMovimento& venda,
                                                       const std::string& chave,
                                                       const std::string& citada,
                                                       std::string& porque) {
  if (!EhChaveDeAcesso(citada) || !EhChaveDeAcesso(chave) || citada == chave)
    return TDonoDaCitada::Desconhecida;
  const std::string numero = Trim(venda.NumPedido);
  // The same number with the numeric code drawn for this note: this note's own document.
  if (citada.substr(0, 2) == chave.substr(0, 2) && citada.substr(6, 28) == chave.substr(6, 28) &&
      citada.substr(35, 8) == chave.substr(35, 8)) {
    porque = "tem o número e o código numérico desta NFC-e";
    return TDonoDaCitada::DaVenda;
  }
  if (citada == ChaveOnlineDaContingencia(chave)) {
    porque = "é a NFC-e online que esta substituiu";
    return TDonoDaCitada::DaVenda;
  }
  std::string caixa;
  try {
    caixa = FControlador.IdCaixa();
  } catch (const std::exception&) {
    // without the till's identity nothing of it can be told: the store and the record may still
  }
  const auto restaurar = [&](TDonoDaCitada dono) {
    CarregarDocumento(chave);
    return dono;
  };
  // The sale's basket as its refused document holds it (what the customer's receipt shows): the
  // sale rebuilt from the store may say it otherwise (its discount rows, cut subtotals).
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TMovimento daRecusada = venda;
  if (CarregarDocumento(chave)) {
    daRecusada = VendaDoDocumento(nfe.NotasFiscais()[0].NFe());
    daRecusada.NumPedido = venda.NumPedido;
  }
  // The save folder's file, whose content the authority's answer vouches for (its digest): what
  // it says of its till, its sale and its basket.
  if (CarregarDocumento(citada)) {
    const TNFe doc = nfe.NotasFiscais()[0].NFe();
    const TFatoDoDocumento fato = FatoDoDocumento(doc);
    if (fato.Conhecido()) {
      const TDesfechoEnvio c = ConsultarChave(nfe, citada);
      const std::string digest(TrechoEntre(c.XmlProtocolo, "<digVal>", "</digVal>"));
      if (c.Situacao == TSituacaoNFCe::Autorizada && !digest.empty() &&
          digest == doc.signature.DigestValue) {
        if (!caixa.empty() && fato.Caixa != caixa) {
          porque = "o XML dela na pasta dos XML é do caixa " + fato.Caixa;
          return restaurar(TDonoDaCitada::DeOutra);
        }
        // A sale without its number is no sale a document can be told to be.
        if (numero.empty() || fato.Venda.empty() || !DocumentoNomeiaAVenda(fato.Venda, numero)) {
          porque = fato.Venda.empty() ? std::string("o XML dela na pasta dos XML não diz a venda")
                                      : "o XML dela na pasta dos XML é da venda " + fato.Venda;
          return restaurar(TDonoDaCitada::DeOutra);
        }
        if (const std::string outra = DiferencaDoConteudo(doc, daRecusada); !outra.empty()) {
          porque = "o XML dela na pasta dos XML é de outra venda com o mesmo número (" + outra + ")";
          return restaurar(TDonoDaCitada::DeOutra);
        }
        porque = "o XML dela na pasta dos XML diz este caixa e esta venda";
        return restaurar(TDonoDaCitada::DaVenda);
      }
      FControlador.GravarLog("XML da NFC-e " + citada + " na pasta dos XML não conferido pela "
                             "SEFAZ (" + NomeDaSituacao(c.Situacao) + " " + c.Motivo +
                             "): deixado de lado.");
    }
  }
  // The store's note of it and the ledger's row: the sale (and till) they give it.
  if (TSqlConexao* conexao = FControlador.FDConnection1()) {
    try {
      if (const std::int64_t id = IdDaNotaDaChave(citada, *conexao); id != 0) {
        TSqlComando q = conexao->Preparar(
            "SELECT IFNULL(NUMERO, ''), VALOR_CONTABIL FROM nota WHERE ID = :ID");
        q.Bind("ID", id);
        if (q.Proximo() && !Trim(q.Texto(0)).empty()) {
          const std::string daNota = Trim(q.Texto(0));
          const std::vector<TItemGuardado> itens = fItensDaNota(id, *conexao);
          if (DocumentoNomeiaAVenda(daNota, numero) &&
              (q.ComoCurrency(1) == daRecusada.FormasPagtos.ValorTotalPedido ||
               q.ComoCurrency(1) == venda.FormasPagtos.ValorTotalPedido) &&
              (ItensGuardadosDaVenda(itens, daRecusada) || ItensGuardadosDaVenda(itens, venda))) {
            porque = "o banco de dados a tem como desta venda";
            return restaurar(TDonoDaCitada::DaVenda);
          }
          porque = "o banco de dados a tem como da venda " + daNota +
                   (DocumentoNomeiaAVenda(daNota, numero) ? " (com outros itens ou outro total)" : "");
          return restaurar(TDonoDaCitada::DeOutra);
        }
      }
      if (conexao->ColunaExiste(kTabelaLivro, "VENDA") && conexao->ColunaExiste(kTabelaLivro, "CAIXA")) {
        TSqlComando q = conexao->Preparar(
            "SELECT IFNULL(VENDA, ''), IFNULL(CAIXA, '') FROM NFCE_LIVRO WHERE CHAVE = :C");
        q.Bind("C", citada);
        if (q.Proximo()) {
          const std::string daVenda = Trim(q.Texto(0)), doCaixa = Trim(q.Texto(1));
          if (!doCaixa.empty() && !caixa.empty() && doCaixa != caixa) {
            porque = "o livro de numeração a tem como do caixa " + doCaixa;
            return restaurar(TDonoDaCitada::DeOutra);
          }
          if (!daVenda.empty() && !DocumentoNomeiaAVenda(daVenda, numero)) {
            porque = "o livro de numeração a tem como da venda " + daVenda;
            return restaurar(TDonoDaCitada::DeOutra);
          }
          if (!daVenda.empty() && doCaixa == caixa) {
            porque = "o livro de numeração a tem como desta venda";
            return restaurar(TDonoDaCitada::DaVenda);
          }
        }
      }
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao procurar a NFC-e " + citada + " no banco de dados: " + e.what());
    }
  }
  // The record of the till's sales beside the documents.
  if (!caixa.empty() && !numero.empty()) {
    const std::vector<std::string> chaves = ChavesDaVenda(PastaSalvar(), caixa, numero);
    if (std::find(chaves.begin(), chaves.end(), citada) != chaves.end()) {
      porque = "o registro das vendas deste caixa a dá a esta venda";
      return restaurar(TDonoDaCitada::DaVenda);
    }
  }
  // Nothing here knows it, and the refused document's number was reserved on a numbering file
  // found behind this till's own numbers: put back from a copy, the file had lost the numbers
  // other tills took since, and this one was among them. (A till put back whole, whose own
  // document this may be, finds its file and its store alike, never one behind the other.)
  if (TSqlConexao* conexao = FControlador.FDConnection1()) {
    try {
      if (fArquivoAtrasNaReserva(*conexao, chave) > 0) {
        porque = "quando o número " + std::to_string(LerInteiroDef(chave.substr(25, 9), 0)) +
                 " foi reservado, o arquivo de numeração estava abaixo dos números que este caixa "
                 "já tinha usado (posto de volta de uma cópia, ele perdeu os números que outros "
                 "caixas tomaram depois dela)";
        return restaurar(TDonoDaCitada::DeOutra);
      }
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao ler a reserva da NFC-e " + chave + " no livro de numeração: " +
                             e.what());
    }
  }
  return restaurar(TDonoDaCitada::Desconhecida);
}

TEmissaoNFCe::TDonoDaCitada TEmissaoNFCe::DonoDaCitadaPelaLoja(const TMovimento& venda,
                                                               const TDesfechoEnvio& d,
                                                               const std::string& chave,
                                                               TDesfechoEnvio& c) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  const std::string& citada = d.ChaveCitada;
  TCitadaDesconhecida q;
  q.Chave = chave;
  q.Numero = std::to_string(LerInteiroDef(chave.substr(25, 9), 0));
  q.Venda = Trim(venda.NumPedido);
  q.Citada = EhChaveDeAcesso(citada) ? citada : std::string();
  // What the authority holds of it, before anyone is asked: the answer then acts at once, and an
  // authority that cannot say now asks nobody anything.
  if (!q.Citada.empty()) {
    c = Consultar(citada);
    CarregarDocumento(chave);
    FControlador.GravarLog("NFC-e " + citada + ", citada pela SEFAZ (539) no lugar da NFC-e em "
                           "contingência " + q.Numero + " [" + chave + "], que este caixa não "
                           "conhece; consulta: " + NomeDaSituacao(c.Situacao) + " " + c.Motivo);
  }
  q.Consulta = c;
  const bool conferida =
      c.Situacao == TSituacaoNFCe::Autorizada || c.Situacao == TSituacaoNFCe::Denegada;
  const auto reter = [&](const std::string& texto, bool pelaLoja) {
    FRetencao = texto;
    FRetencaoPelaLoja = pelaLoja;
    retorno.Resultado = false;
    retorno.Mesagem = texto;
    FControlador.GravarLog(texto);
    return TDonoDaCitada::Desconhecida;
  };
  const std::string inicio =
      "A NFC-e em contingência " + q.Numero + (q.Venda.empty() ? std::string() : " da venda " + q.Venda);
  const std::string chaves = " Chaves de acesso: NFC-e " + q.Numero + " em contingência (sem valor): " +
                             chave + (q.Citada.empty() ? std::string() : "; dona do número " + q.Numero +
                                                                              ": " + q.Citada) + ".";
  if (!q.Citada.empty() && !conferida)
    return reter(inicio + " foi recusada pela SEFAZ: o número " + q.Numero + " já é de outra NFC-e, "
                 "que este caixa não conhece e que a SEFAZ não confirmou agora (" +
                 NomeDaSituacao(c.Situacao) + ": " + c.Motivo + "). Nada foi emitido de novo; use "
                 "\"Emitir Offline\" nela de novo no painel de NFC-e quando a SEFAZ responder." + chaves,
                 false);
  const std::string aguarda =
      inicio + " aguarda a resposta da loja no painel de NFC-e: a SEFAZ a recusou porque o número " +
      q.Numero + " já é de outra NFC-e" + (q.Citada.empty() ? std::string(", que ela não informou") :
      std::string(c.Situacao == TSituacaoNFCe::Denegada ? ", denegada" : ", autorizada") +
          QuandoRecebida(c.XmlProtocolo) + ", que este caixa não conhece") +
      ". Nada foi emitido de novo. No painel de NFC-e, selecione a NFC-e " + q.Numero + " e use "
      "\"Emitir Offline\" para dizer se essa NFC-e é desta venda ou de outra." + chaves;
  if (!PerguntarDonoDaCitada) return reter(aguarda, false);
  switch (PerguntarDonoDaCitada(q)) {
    case TDonoDaCitadaPelaLoja::DeOutraVenda:
      FControlador.GravarLog("NFC-e " + (q.Citada.empty() ? "dona do número " + q.Numero : q.Citada) +
                             ", citada pela SEFAZ (539): confirmada como de outra venda por quem "
                             "está no painel.");
      return TDonoDaCitada::DeOutra;
    case TDonoDaCitadaPelaLoja::DestaVenda:
      // Without its key nothing can be adopted: the number's document is found at the authority
      // by the shop first.
      if (q.Citada.empty()) break;
      FControlador.GravarLog("NFC-e " + q.Citada + ", citada pela SEFAZ (539): confirmada como "
                             "desta venda por quem está no painel.");
      return TDonoDaCitada::DaVenda;
    case TDonoDaCitadaPelaLoja::Depois:
      break;
  }
  return reter(aguarda, true);
}

bool TEmissaoNFCe::AdotarCitada(TMovimento& venda, const TDesfechoEnvio& d,
                                const std::string& chave, const std::string& porque,
                                const TDesfechoEnvio* consultada) {
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  const std::string& citada = d.ChaveCitada;
  const std::string numero = std::to_string(LerInteiroDef(chave.substr(25, 9), 0));
  const std::string numeroVenda = Trim(venda.NumPedido);
  // Consulted with its file when the save folder has it: its answer is saved over that file.
  const TDesfechoEnvio c = consultada != nullptr ? *consultada : Consultar(citada);
  if (consultada != nullptr) CarregarDocumento(citada);
  TNotasFiscais& notas = FConfiguracao.Componentes().NFe.NotasFiscais();
  const bool noArquivo = notas.Count() == 1 && notas[0].NumID() == citada;
  FControlador.GravarLog("NFC-e em contingência " + numero + " [" + chave + "] recusada pela SEFAZ "
                         "(539): o número é da NFC-e " + citada + " (" + porque +
                         "): é a NFC-e desta venda; consulta: " + NomeDaSituacao(c.Situacao) + " " +
                         c.Motivo);
  if (c.Situacao != TSituacaoNFCe::Autorizada && c.Situacao != TSituacaoNFCe::Denegada) {
    FRetencao = "A SEFAZ recusou a NFC-e em contingência " + numero + " [" + chave + "]" +
                (numeroVenda.empty() ? std::string() : " da venda " + numeroVenda) +
                " (539): o número é da NFC-e " + citada + ", desta mesma venda (" + porque +
                "), que não pôde ser conferida agora (" + NomeDaSituacao(c.Situacao) + ": " +
                c.Motivo + "). Nada foi emitido de novo; use \"Emitir Offline\" de novo mais tarde.";
    retorno.Resultado = false;
    retorno.Mesagem = FRetencao;
    FControlador.GravarLog(FRetencao);
    CarregarDocumento(chave);
    return false;
  }
  TDocumentoSemValor s;
  s.Chave = chave;
  s.Numero = numero;
  s.cStat = d.cStat;
  s.ChaveDaOutra = citada;
  s.Adotada = true;
  s.Texto = "NFC-e em contingência " + numero + " [" + chave + "]" +
            (numeroVenda.empty() ? std::string() : " da venda " + numeroVenda) +
            " recusada pela SEFAZ na transmissão (539): o número " + numero + " é da NFC-e " +
            citada + ", " + (c.Situacao == TSituacaoNFCe::Autorizada ? "autorizada" : "denegada") +
            ", que é desta mesma venda (" + porque + "). Ela nunca terá valor; a venda fica com a "
            "NFC-e " + citada + " e nada foi emitido de novo.";
  // Said beside the refused document before the store hears of it: a store made new or put back
  // never takes it for a pending document again.
  try {
    MarcarSemValor(PastaSalvar(), chave, s.Texto);
  } catch (const std::exception& e) {
    FRetencao = "Não foi possível marcar a NFC-e " + chave + " como sem valor em " +
                PastaSalvar().string() + ": " + e.what() + ". A venda continua pendente.";
    retorno.Resultado = false;
    retorno.Mesagem = FRetencao;
    FControlador.GravarLog(FRetencao);
    return false;
  }
  FSemValor = s;
  FControlador.GravarLog(s.Texto);
  venda.NumNota = std::to_string(LerInteiroDef(citada.substr(25, 9), 0));
  venda.cNota = static_cast<int>(LerInteiroDef(citada.substr(35, 8), 0));
  if (noArquivo) {
    if (c.Situacao == TSituacaoNFCe::Autorizada) {
      venda.Impressa = false;  // the customer's receipt is of the refused document
      Autorizada(venda);
    } else {
      Denegada(venda, c);
    }
    return FResultado;
  }
  // Known only by the store, the ledger or the record: its protocol is recorded, and its proof
  // once its signed document is back on file.
  venda.Offline = false;
  venda.ChaveAcessoNFCE = citada;
  venda.NumProtocoloNFCE = c.Protocolo;
  venda.ProtocoloXml = c.XmlProtocolo;
  retorno.ChaveXml = citada;
  if (c.Situacao == TSituacaoNFCe::Denegada) {
    venda.Denegada = true;
    FResultado = false;
    retorno.Resultado = false;
    retorno.Mesagem = "Motivo:  [" + c.Motivo + "]";
    return false;
  }
  venda.ProvaPendente = true;
  FResultado = true;
  retorno.Resultado = true;
  // The customer still holds the receipt of the document that is never valid: the sale's own
  // is printed from what the till holds, or the shop is told where it is to be had.
  const bool impressa = ImprimirAdotadaSemXml(venda, chave, citada, c.Protocolo, c.XmlProtocolo);
  retorno.Mesagem = "Operação efetuada com sucesso! A venda" +
                    (numeroVenda.empty() ? std::string() : " " + numeroVenda) + " fica com a NFC-e " +
                    std::to_string(LerInteiroDef(citada.substr(25, 9), 0)) + " [" + citada +
                    "], autorizada pela SEFAZ (protocolo " + c.Protocolo + "); o cupom entregue ao "
                    "consumidor, da NFC-e em contingência " + numero + " [" + chave + "], nunca terá "
                    "valor. O XML da NFC-e " + citada + " não está em " + PastaSalvar().string() +
                    (impressa ? ": o cupom dela foi impresso agora com os itens da venda, a chave e "
                                "o protocolo; entregue-o ao consumidor no lugar do anterior."
                              : " e nenhum cupom foi impresso: consulte-a no portal da SEFAZ pela "
                                "chave e entregue ao consumidor o DANFE dela.");
  FControlador.GravarLog(retorno.Mesagem);
  return true;
}

bool TEmissaoNFCe::MontarAdotadaSemXml(const std::string& chave, const std::string& citada,
                                       const std::string& nProt, const std::string& protocolo) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  if (!EhChaveDeAcesso(citada) || nProt.empty() || !CarregarDocumento(chave)) return false;
  TNFe& doc = nfe.NotasFiscais()[0].NFe();
  doc.infNFe.ID = "NFe" + citada;
  doc.Ide.tpEmis = TpcnTipoEmissao::teNormal;
  doc.Ide.nNF = static_cast<int>(LerInteiroDef(citada.substr(25, 9), 0));
  doc.Ide.cNF = static_cast<int>(LerInteiroDef(citada.substr(35, 8), 0));
  doc.Ide.cDV = citada[43] - '0';
  doc.Ide.dhCont = TDateTime();
  doc.Ide.xJust.clear();
  // The online document's own emission time is not known: the authority's receipt of it is
  // the closest fact the till holds.
  bool lida = false;
  const TDateTime recebida = TDateTime::FromIso(TrechoEntre(protocolo, "<dhRecbto>", "</dhRecbto>"), lida);
  if (lida) doc.Ide.dEmi = recebida;
  doc.procNFe.chNFe = citada;
  doc.procNFe.cStat = 100;
  doc.procNFe.nProt = nProt;
  doc.procNFe.digVal = std::string(TrechoEntre(protocolo, "<digVal>", "</digVal>"));
  doc.procNFe.dhRecbto = lida ? recebida : TDateTime();
  doc.signature.DigestValue = doc.procNFe.digVal;
  doc.infNFeSupl.qrCode.clear();
  return true;
}

bool TEmissaoNFCe::ImprimirAdotadaSemXml(TMovimento& venda, const std::string& chave,
                                         const std::string& citada, const std::string& nProt,
                                         const std::string& protocolo) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  const auto desfazer = [&](bool impressa) {
    CarregarDocumento(chave);  // nothing of the receipt's document stays in the list
    return impressa;
  };
  if (!MontarAdotadaSemXml(chave, citada, nProt, protocolo)) return desfazer(false);
  TNFe& doc = nfe.NotasFiscais()[0].NFe();
  std::string qr;
  try {
    qr = nfe.GetURLQRCode(doc);
  } catch (const std::exception& e) {
    FControlador.GravarLog("QR code da NFC-e " + citada + " não gerado: " + e.what());
    return desfazer(false);
  }
  if (qr.find("?p=") == std::string::npos) {
    FControlador.GravarLog("Cupom da NFC-e " + citada + " não impresso: a versão do QR code "
                           "configurada leva a data-hora de emissão, que o caixa não tem.");
    return desfazer(false);
  }
  doc.infNFeSupl.qrCode = qr;
  FControlador.GravarLog("Cupom da NFC-e " + citada + " impresso com os itens da venda (NFC-e " +
                         chave + "), a chave e o protocolo " + nProt + ": o XML dela não está na "
                         "pasta dos XML.");
  pPreparaDANFCe();
  venda.Impressa = false;
  return desfazer(Imprimir(venda, false) && venda.Impressa);
}

bool TEmissaoNFCe::EmitirComNovoNumero(TMovimento& venda, const TDesfechoEnvio& d,
                                       const std::string& chave, const std::string& reservada) {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  TRetornoNFCe& retorno = FControlador.vRetornoNFCe;
  TDocumentoSemValor s;
  s.Chave = chave;
  s.cStat = d.cStat;
  s.ChaveDaOutra = d.cStat == 206 ? std::string() : d.ChaveCitada;
  int cMunFG = 0, nNF = LerInteiroDef(chave.substr(25, 9), 0);
  if (nfe.NotasFiscais().Count() == 1) {
    cMunFG = nfe.NotasFiscais()[0].NFe().Ide.cMunFG;
    nNF = nfe.NotasFiscais()[0].NFe().Ide.nNF;
  } else if (!LerInteiro(Trim(FConfiguracao.Valores().Emitente.CodCidade), cMunFG)) {
    retorno.Resultado = false;
    retorno.Mesagem = "Código do município do emitente invalido! Por favor verifique";
    return false;
  }
  s.Numero = std::to_string(nNF);
  const std::string numeroVenda = Trim(venda.NumPedido);
  s.Texto = "NFC-e em contingência " + s.Numero + " [" + chave + "]" +
            (numeroVenda.empty() ? std::string() : " da venda " + numeroVenda) +
            " recusada pela SEFAZ na transmissão: " +
            (d.cStat == 206 ? "o número " + s.Numero + " já foi inutilizado (206)"
                            : "o número " + s.Numero + " é de outra NFC-e" +
                                  (s.ChaveDaOutra.empty() ? std::string()
                                                          : " (" + s.ChaveDaOutra + ")") +
                                  " (539)") +
            ". Ela nunca terá valor: a venda foi emitida de novo com outro número, e o cupom "
            "entregue ao consumidor deve ser trocado pelo DANFE da nova NFC-e.";
  if (!reservada.empty())
    if (const std::string marcado = MotivoSemValor(PastaSalvar(), chave, FControlador.Registro()); !marcado.empty()) s.Texto = marcado;
  FSemValor = s;
  FControlador.GravarLog(s.Texto);

  FDados = {};
  FDados.cMunFG = cMunFG;
  FDados.verProc = FControlador.vVersao;
  try {
    FDados.Caixa = FControlador.IdCaixa();
  } catch (const std::exception& e) {
    return RecusaLocal("issue.till-id", RecusaDaIdentidade(e, "Falha ao ler a identidade do caixa",
                                                           "A venda continua pendente."));
  }
  // The panel's runs name no sales system: the numbering file is where the settings say.
  if (FControlador.vPathDados.empty()) {
    const std::string quesno = FControlador.Configuracao().PathQuesno();
    const std::string pasta = quesno.empty() ? FControlador.Configuracao().PathGorvel() : quesno;
    if (!pasta.empty()) FControlador.vPathDados = pasta + "/";
  }
  if (FControlador.vPathDados.empty())
    return RecusaLocal("issue.numbering",
                       "A pasta do arquivo de numeração (Path Alias gorvel ou quesno) não está "
                       "configurada: a venda " + numeroVenda + " não pôde receber um novo número "
                       "e continua pendente.");
  nfe.Configuracoes().Geral().SetFormaEmissao(TpcnTipoEmissao::teNormal);
  FDados.Offline = false;
  FDados.Agora = Agora();
  FResultado = true;
  FRecusaLocal = false;
  FRecusada = false;
  FReemissao = false;
  FRenumerada = false;
  FEnviadaAntes = false;
  FNumeroTomado = 0;
  FNumeroMinimo = nNF;  // the numbering moves past it
  venda.Impressa = false;  // the customer's receipt is of the refused document
  if (reservada.empty()) {
    // The document the authority names, when this till's save folder has it (a store and
    // numbering file put back from a copy): the store's again, before the next number is taken.
    if (d.cStat != 206 && pAprendeDoDisco(FControlador, FConfiguracao, d.ChaveCitada))
      FControlador.GravarLog("NFC-e " + d.ChaveCitada + ", citada pela SEFAZ, registrada a "
                             "partir da pasta dos XML.");
  } else {
    // The number and numeric code an interrupted settlement reserved for this sale.
    FDados.nNF = LerInteiroDef(reservada.substr(25, 9), 0);
    FDados.cNF = LerInteiroDef(reservada.substr(35, 8), 0);
    venda.NumNota = std::to_string(FDados.nNF);
    venda.cNota = FDados.cNF;
  }
  // Marked never valid beside it, naming the new document's key, as that one's number is drawn
  // (MarcarRecusada, before the ledger and the numbering file hear of it) and before the new
  // one is kept, recorded or sent: a store made new never takes it back as a pending document
  // of the sale, and a cut finds its replacement (the order in reemissao.hpp).
  FRecusadaAMarcar = chave;
  const bool preparado = PrepararDocumento(
      venda, reservada.empty(), "NFC-e enviada à SEFAZ, aguardando o resultado. " + s.Texto);
  FRecusadaAMarcar.clear();
  if (!preparado) return false;
  Enviar(venda);
  return true;
}

bool TEmissaoNFCe::fRefazSubstituta(TMovimento& Movimento, const std::string& chave,
                                    const std::string& reservada) {
  IniciarTransmissao();
  FControlador.GravarLog("NFC-e " + chave + " já marcada sem valor, com o número " +
                         std::to_string(LerInteiroDef(reservada.substr(25, 9), 0)) +
                         " reservado para a venda (" + reservada + ") por uma execução "
                         "interrompida antes de gravar a nova NFC-e: a venda é emitida nele.");
  CarregarDocumento(chave);
  TDesfechoEnvio d;
  d.cStat = CodigoSemValor(PastaSalvar(), chave, FControlador.Registro()) == 206 ? 206 : 539;
  const bool ok = EmitirComNovoNumero(Movimento, d, chave, reservada) &&
                  !Movimento.ChaveAcessoNFCE.empty() && Movimento.ChaveAcessoNFCE != chave;
  Concluir(Movimento);
  FSemImpressao = false;
  return ok && FResultado;
}

void TEmissaoNFCe::Concluir(TMovimento& venda) {
  // Each part on its own: a failure is logged and shown, and the sale still reaches the store.
  const auto passo = [&](const std::string& etapa, const auto& f) {
    try {
      f();
    } catch (const std::exception& e) {
      FControlador.GravarLog("Falha ao concluir a emissão (" + etapa + "): " + e.what());
      FControlador.Dialogos().Aviso("issue.final-step",
                                    "Falha ao concluir a emissão (" + etapa + "): " + e.what());
    }
  };
  passo("numeração", [&] {
    int ultima = 0, numero = 0;
    LerInteiro(Trim(FConfiguracao.UltimaNFCeEmitida()), ultima);
    LerInteiro(Trim(venda.NumNota), numero);
    numero = std::max(ultima, numero);
    FControlador.fControleNumNFCe("", false);  // the data folder as the settings name it now
    // Forward only, read and written under the file's lock: other runs over the same folder may
    // have taken numbers since this one read the file, and it must not go back below theirs.
    if (!FControlador.vPathDados.empty())
      numero = AvancarNumeroNFCe(fs::path(FControlador.vPathDados) / kArquivoNumeracao, numero);
    // The settings file written next shows the number the file holds.
    FConfiguracao.DefinirUltimaNFCeEmitida(std::to_string(numero));
  });
  // The sales system's last sale is the one of its own run: an authorized document, or the
  // contingency document the customer took; nothing for a sale without one.
  if (GravarUltimaVenda)
    passo(kArquivoUltimaVenda, [&] {
      try {
        pCriaArquivoUltimavenda(FControlador.PastaPrograma(),
                                FResultado      ? venda.ChaveAcessoNFCE
                                : FContingencia ? FControlador.vRetornoNFCe.ChaveXml
                                                : std::string());
      } catch (const std::exception&) {
        // Left as it was it names an earlier sale, which the next cancellation would cancel.
        std::error_code ec;
        fs::remove(FControlador.PastaPrograma() / kArquivoUltimaVenda, ec);
        throw;
      }
    });
  passo("configurações", [&] { FConfiguracao.pSalvaConfiguracaoIni(); });
}

void pCriaArquivoUltimavenda(const std::filesystem::path& pastaPrograma,
                             const std::string& NomeArqXml) {
  const std::filesystem::path arquivo = pastaPrograma / kArquivoUltimaVenda;
  TZeltIniFile ini(arquivo);
  ini.WriteString("NFCe", "NomeArqXml", NomeArqXml + "-nfe.xml");
  GravarArquivo(arquivo, ini.Text(), false);
}

std::string fRetornaXmlUltimaVenda(const std::filesystem::path& Arquivo) {
  std::error_code ec;
  if (!std::filesystem::exists(Arquivo, ec)) return {};
  return TZeltIniFile(Arquivo).ReadString("NFCe", "NomeArqXml");
}

}  // namespace zelt::nfce
