// apps/nfce/reemissao.cpp
#include "apps/nfce/reemissao.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/emissao.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// The note's items with its header. Children belong to the note by its ID; rows written before
// ID_NF existed have none and belong to it by the number alone.
constexpr std::string_view kItens =
    " SELECT n.NUMNF, n.CNOTA, n.DATA_EMISSAO, i.NUMERO, i.DESCRICAO, i.CODIGO, i.QTDE, "
    "i.PR_UNIT, i.PRECO, i.NCM, i.CFOPEST, i.NRCAIXA, i.xCST_ICMS, i.ALIQ_ICMS, i.ORIGEM, "
    "i.VALNAC, i.VALIMP, i.ALIQ_IPI, i.xCSOSN, 'UN' AS UNIDADE, i.PIS_COFINS, i.CEST, n.ID "
    "FROM nota n JOIN notaItens i ON i.NUMNF = n.NUMNF AND (i.ID_NF = :ID_NF OR i.ID_NF IS NULL) "
    "WHERE n.NUMNF = :NUMNF AND n.ID = :ID ORDER BY i.ROWID";
constexpr std::string_view kPagamentos =
    "SELECT NUMERO, FORMA, PAGO, CPFCGC, NOME, RUA, BAIRRO, CIDADE, 'SP' AS UF, BANDEIRA_CARTAO "
    "FROM FORPAG WHERE NUMNF = :NUMNF AND (ID_NF = :ID_NF OR ID_NF IS NULL) ORDER BY ROWID";

constexpr const char* kSemItens = "NFCe sem relação com os itens. Verifique as bases de dados. ";

// The payment form of a sales-system code, matched exactly; false for DE, AC and unknown codes
// (which stay cash).
TFormaPagamento FormaDoCodigo(std::string_view forma) {
  struct TLinha {
    std::string_view codigos;
    TFormaPagamento forma;
  };
  using F = TFormaPagamento;
  static constexpr TLinha kFormas[] = {
      {"CD", F::fDinheiro},      {"CC", F::fCheque},         {"CI CM", F::fCartaoCredito},
      {"CA CE", F::fCartaoDebito}, {"CP", F::fValeAlimentacao}, {"TI", F::fValeRefeicao},
      {"CR", F::fCreditoLoja},   {"FI FA PE CV CO FU MU", F::fOutros},
  };
  if (forma.size() == 2)
    for (const TLinha& l : kFormas)
      for (std::size_t p = 0; p + 2 <= l.codigos.size(); p += 3)
        if (l.codigos.substr(p, 2) == forma) return l.forma;
  return F::fDinheiro;
}

// "01": the rate on the item's total; "02" to "05" and "49": the code without values; any other
// code: none.
void PisCofins(std::string_view codigo, Currency aliquota, Currency total, std::string& cst,
               Currency& aliq, Currency& base, Currency& valor) {
  cst.clear();
  aliq = base = valor = Currency();
  if (codigo == "01") {
    cst = codigo;
    aliq = aliquota;
    base = total;
    valor = (base * aliq / Currency::FromUnits(1000000)).RoundTo(2);
  } else if (codigo == "02" || codigo == "03" || codigo == "04" || codigo == "05" ||
             codigo == "49") {
    cst = codigo;
  }
}

// The sale of the note, rebuilt from its rows into the controller's vPrincipal.
void ReconstruirVenda(TSqlConexao& conexao, TPrincipal& principal, std::int64_t idNota,
                      const std::string& numnf) {
  principal.Operacao().Clear();
  const std::string idNF = std::to_string(idNota);
  // Opens the query on its first row (false: no rows); a store that cannot answer raises the
  // message.
  const auto abrir = [&](TSqlComando& q, const char* mensagem) {
    try {
      q.Bind("NUMNF", numnf).Bind("ID_NF", idNF);
      return q.Proximo();
    } catch (const std::exception&) {
      throw EZeltException(mensagem);
    }
  };
  const auto preparar = [&](std::string_view sql, const char* mensagem) {
    try {
      return conexao.Preparar(sql);
    } catch (const std::exception&) {
      throw EZeltException(mensagem);
    }
  };
  constexpr const char* kFalhaNota = "Falha ao coletar dados da tabela de nota.";
  constexpr const char* kFalhaItens = "Falha ao coletar dados dos itens da nota.";
  TSqlComando itens = preparar(kItens, kFalhaNota);
  itens.Bind("ID", idNota);
  if (!abrir(itens, kFalhaNota)) return;
  TSqlComando pagamentos = preparar(kPagamentos, kFalhaItens);
  if (!abrir(pagamentos, kFalhaItens)) return;

  TOperacaoSistema& operacao = principal.Operacao().New();
  operacao.Sistema = TSistema::opOFFLINE;
  TMovimento& venda = operacao.Movimento;

  venda.NumCaixa = Trim(itens.Texto("NRCAIXA")).empty() ? "1" : itens.Texto("NRCAIXA");
  venda.NumPedido = itens.Texto("NUMERO");
  venda.NumNota = itens.Texto("NUMNF");
  venda.cNota = static_cast<int>(itens.Inteiro("CNOTA"));
  venda.DataVenda = ObterDataVenda(itens.Texto("DATA_EMISSAO"));
  venda.Offline = true;

  // The customer as the payment rows hold it; the name only when the data are incomplete.
  venda.TipoCliente = TTipoCliente::comDadosInfParcial;
  venda.Destinatario.CPFCNPJ = pagamentos.Texto("CPFCGC");
  if (Trim(pagamentos.Texto("CPFCGC")).empty() || Trim(pagamentos.Texto("NOME")).empty() ||
      Trim(pagamentos.Texto("RUA")).empty())
    venda.Destinatario.Nome = "CONSUMIDOR FINAL";

  Currency pago;
  do {
    TFormaPagto& p = venda.FormasPagtos.New();
    const std::string forma = pagamentos.Texto("FORMA");
    p.FormaPagamento = FormaDoCodigo(forma);
    p.SetBandeiraFromString(pagamentos.Texto("BANDEIRA_CARTAO"));
    p.SiglaForma = Trim(forma);
    const Currency valor = pagamentos.ComoCurrency("PAGO");
    if (forma == "DE") {
      venda.FormasPagtos.Desconto += valor;
    } else if (forma == "AC") {
      venda.FormasPagtos.Acrescimo += valor;
    } else {
      p.ValorPagto = valor;
      pago += valor;
    }
  } while (pagamentos.Proximo());

  int nItem = 1;
  do {
    TLinhaItemVenda l;
    l.DESCRICAO = itens.Texto("DESCRICAO");
    l.CODIGO = itens.Texto("CODIGO");
    l.UNIDADE = itens.Texto("UNIDADE");
    l.NCM = itens.Texto("NCM");
    l.CFOPEST = itens.Texto("CFOPEST");
    l.ORIGEM = itens.Texto("ORIGEM");
    l.xCST_ICMS = itens.Texto("xCST_ICMS");
    l.xCSOSN = itens.Texto("xCSOSN");
    l.PIS_COFINS = itens.Texto("PIS_COFINS");
    l.CEST = itens.Texto("CEST");
    l.QTDE = itens.ComoCurrency("QTDE");
    l.PR_UNIT = itens.ComoCurrency("PR_UNIT");
    l.ALIQ_ICMS = itens.ComoCurrency("ALIQ_ICMS");
    l.VALNAC = itens.ComoCurrency("VALNAC");
    l.VALIMP = itens.ComoCurrency("VALIMP");
    try {
      PreencherItemDaLinha(venda.Det.New().MovimentoItens, l, nItem++);
    } catch (const std::exception&) {
      principal.Operacao().Clear();
      throw EZeltException(
          "Erro ao coletar as informações dos MovimentoItens! Por favor verifique.");
    }
  } while (itens.Proximo());

  pRateioDesconto(venda, venda.SubTotalItem().RoundTo(2));
  venda.FormasPagtos.ValorTotalPedido = venda.GetTotalItem().RoundTo(2);
  venda.FormasPagtos.Troco = pago - venda.FormasPagtos.ValorTotalPedido;
}

}  // namespace

void PreencherItemDaLinha(TMovimentoItens& item, const TLinhaItemVenda& linha, int nItem) {
  item.NItem = nItem;
  item.PedidoConfirmado = false;
  item.Cancelado = false;
  item.NCM = linha.NCM;
  item.Descricao = linha.DESCRICAO;
  item.CodigoBarras = linha.CODIGO;
  item.UN = linha.UNIDADE;
  item.CFOP = linha.CFOPEST;
  item.QtdeAtual = linha.QTDE;
  item.PrecoUn = linha.PR_UNIT;
  item.PrecoUnSR = linha.PR_UNIT;
  item.IAT = "T";
  item.IPPT = "T";
  item.ValorDesconto = item.ValorAcrescimo = Currency();
  item.ValorDescontoSR = item.ValorAcrescimoSR = Currency();
  item.ValorSubTotal = Currency::FromDouble(
      TruncaDecimais(2, item.QtdeAtual.ToDouble() * item.PrecoUn.ToDouble()));
  item.PrecoTot = item.ValorSubTotal + item.ValorAcrescimo - item.ValorDesconto;
  item.PrecoTotSR = item.PrecoTot;

  int origem = 0;
  if (!Trim(linha.ORIGEM).empty() && !LerInteiro(Trim(linha.ORIGEM), origem))
    throw EConvertError("'" + linha.ORIGEM + "' não é um valor inteiro válido");
  item.OrigemMercadoria = origem;
  item.ValorAproxImposto = origem == 0 ? linha.VALNAC : origem == 1 ? linha.VALIMP : Currency();

  item.CstICMS = linha.xCST_ICMS;
  const std::string cst = SubTexto(item.CstICMS, 1, 2);
  if (cst == "00" || cst == "10") {
    item.AliqIcms = linha.ALIQ_ICMS;
    item.BcIcms = item.PrecoTot;
    item.ValorIcms = (item.BcIcms * item.AliqIcms / Currency::FromUnits(1000000)).RoundTo(2);
  } else {
    item.AliqIcms = item.BcIcms = item.ValorIcms = Currency();
  }
  item.Csosn = linha.xCSOSN;
  item.Cest = linha.CEST;

  const std::string pisCofins = Trim(linha.PIS_COFINS);
  PisCofins(pisCofins, Currency::FromString("0.65"), item.PrecoTot, item.CstPis, item.AliqPis,
            item.BcPis, item.ValorPIS);
  PisCofins(pisCofins, Currency::FromString("3.00"), item.PrecoTot, item.CstCofins,
            item.AliqCofins, item.BcCofins, item.ValorCofins);

  item.ModIcmsSt.clear();
  item.AliqIcmsSt = item.BcIcmsSt = item.ValorIcmsSt = Currency();
  item.AliqCredIcms = item.ValorCreditoIcms = Currency();
}

TDateTime ObterDataVenda(std::string_view dataEmissao) {
  bool ok = false;
  const TDateTime data = TDateTime::FromIso(dataEmissao.substr(0, 10), ok);
  return ok ? data.DateOf() : TDateTime();
}

namespace {

// The note of a settled online number, as the transmission or the settlement said.
TNotaSubstituida NotaDoAcerto(const TAcertoOnline& acerto, const std::string& numeroVenda) {
  TNotaSubstituida n = NotaDoNumeroOnline(acerto.Chave, numeroVenda);
  n.PROTOCOLO_EMISSAO = acerto.Protocolo;
  n.PROTOCOLO_CANCELAMENTO = acerto.ProtocoloAcerto;
  n.CANCELADA = acerto.Situacao == TSituacaoNFCe::Denegada ? kNotaDenegada : 1;
  n.RETORNO = acerto.Texto;
  return n;
}

// The text between <tag> and </tag> in a document's text, the first one; "" without one.
std::string ValorDoElemento(const std::string& texto, const std::string& tag) {
  return std::string(TrechoEntre(texto, "<" + tag + ">", "</" + tag + ">"));
}

// The note of the refused contingency document of chave voided instead of generated again, and
// the online number it replaced (its "-pendente.ini") when the authority does not know that
// one; each note records its inutilização (a voided number is a cancelled note). An online
// document the authority holds, or one it cannot tell of now, stays open to be settled.
void InutilizarNumerosDaNota(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                             TEmissaoNFCe& emissao, const TMovimento& venda,
                             const std::string& chave) {
  TSqlConexao& conexao = *controlador.FDConnection1();
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  const fs::path pasta(nfe.Configuracoes().Arquivos().PathSalvar());
  const std::string justificativa =
      "NFC-e em contingencia recusada pela SEFAZ na transmissao; venda sem NFC-e valida";
  const auto registrar = [&](const std::string& chaveNota, const std::string& protocolo,
                             const std::string& substituta) {
    TNotaSubstituida n = NotaDoNumeroOnline(chaveNota, venda.NumPedido);
    n.CHAVE_CONTINGENCIA = substituta;
    n.PROTOCOLO_CANCELAMENTO = protocolo;
    n.CANCELADA = 1;
    n.RETORNO = "NFC-e " + n.NUMNF + " [" + chaveNota + "]: número inutilizado, protocolo " +
                protocolo + " (NFC-e em contingência " + chave + " recusada pela SEFAZ na "
                "transmissão; venda sem NFC-e válida).";
    registrarNotaSubstituida(n, conexao, controlador.Relogio().Agora());
    controlador.GravarLog(n.RETORNO);
  };
  registrar(chave, emissao.fInutilizaNumero(chave, justificativa), std::string());
  const std::string online = LerChaveOnline(pasta, chave);
  if (online.empty()) return;
  const TDesfechoEnvio d = ConsultarChave(nfe, online);
  if (d.Situacao == TSituacaoNFCe::NaoEncontrada) {
    registrar(online, emissao.fInutilizaNumero(online, justificativa), chave);
    RemoverPendencia(pasta, chave);
    return;
  }
  TNotaSubstituida n;
  n.NUMNF = std::to_string(LerInteiroDef(online.substr(25, 9), 0));
  n.NUMERO = venda.NumPedido;
  n.CHAVE_ACESSO = online;
  n.RETORNO = "NFC-e " + n.NUMNF + " [" + online + "] enviada antes da contingência " + chave +
              ", que teve o número inutilizado: " + NomeDaSituacao(d.Situacao) + " na SEFAZ (" +
              d.Motivo + "); regularize-a na SEFAZ.";
  registrarAcertoAberto(n, chave, conexao, controlador.Relogio().Agora());
  controlador.GravarLog(n.RETORNO);
}

// The stored pending note transmitted (see pEmiteNFCeOffline), without the settlements the
// panel's action retries first. imprimir: the receipt of an authorized document is printed.
void TransmitirNota(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                    std::int64_t idNota, const std::string& numnf, bool imprimir);

}  // namespace

bool fContingenciaAutorizada(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                             const std::string& chave) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::int64_t pendente = 0;
  if (conexao != nullptr) {
    TSqlComando q = conexao->Preparar(
        "SELECT ID, OFF_LINE, CANCELADA FROM nota WHERE CHAVE_ACESSO = :CHAVE_ACESSO "
        "ORDER BY ID DESC");
    q.Bind("CHAVE_ACESSO", chave);
    if (q.Proximo()) {
      if (q.Inteiro(2) == kNotaDenegada) return false;
      if (LerInteiroDef(Trim(q.Texto(1)), 1) == 0) return true;
      pendente = q.Inteiro(0);
    }
  }
  // The store's flag is set by the transmission's last step: a run killed before it left the
  // document authorized on disk all the same, and that file is what counts.
  const fs::path arquivo =
      ArquivoDaNFCe(configuracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar(), chave);
  std::string xml;
  try {
    std::error_code ec;
    if (!fs::is_regular_file(arquivo, ec)) return false;
    xml = LerArquivo(arquivo);
  } catch (const std::exception&) {
    return false;
  }
  const std::string protocolo = ProtocoloDoProcessado(xml);
  const std::string cStat = ValorDoElemento(protocolo, "cStat");
  if ((cStat != "100" && cStat != "150") || ValorDoElemento(protocolo, "chNFe") != chave) return false;
  if (pendente != 0) {
    try {
      pRegistraAutorizacaoPendente(pendente, chave, ValorDoElemento(protocolo, "nProt"), protocolo, true,
                                   *conexao);
      controlador.GravarLog("NFC-e em contingência " + chave + " autorizada (XML com protocolo em " +
                            arquivo.string() + "): registrada como transmitida no banco de dados.");
    } catch (const std::exception& e) {
      controlador.GravarLog("Falha ao registrar a autorização da NFC-e " + chave + ": " + e.what());
    }
  }
  return true;
}

int pAcertaNotasEmAcerto(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                         std::int64_t somenteId, std::int64_t exceto) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) return 0;
  int abertas = 0;
  for (const TAcertoAberto& a : fAcertosAbertos(*conexao, somenteId)) {
    TEmissaoNFCe emissao(controlador, configuracao);
    std::string motivo;
    if (!EhChaveDeAcesso(a.CHAVE_ACESSO) || !EhChaveDeAcesso(a.CHAVE_CONTINGENCIA)) {
      motivo = "NFC-e " + a.NUMNF + " a regularizar sem as chaves no banco de dados: confira-a "
               "na SEFAZ.";
    } else if (!fContingenciaAutorizada(controlador, configuracao, a.CHAVE_CONTINGENCIA)) {
      // Its own transmission settles it, in the same step.
      ++abertas;
      continue;
    } else if (emissao.fAcertaOnline(a.CHAVE_ACESSO, a.CHAVE_CONTINGENCIA)) {
      try {
        registrarNotaSubstituida(NotaDoAcerto(*emissao.AcertoOnline(), a.NUMERO), *conexao,
                                 controlador.Relogio().Agora());
        continue;
      } catch (const std::exception& e) {
        motivo = "Não foi possível registrar no banco de dados: " + emissao.AcertoOnline()->Texto +
                 " (" + e.what() + ")";
        controlador.GravarLog(motivo);
      }
    } else {
      motivo = emissao.AcertoAberto() ? emissao.AcertoAberto()->Texto : std::string();
    }
    ++abertas;
    if (motivo.empty() || motivo == a.RETORNO) continue;
    try {
      TNotaSubstituida n;
      n.NUMNF = a.NUMNF;
      n.NUMERO = a.NUMERO;
      n.CHAVE_ACESSO = a.CHAVE_ACESSO;
      n.RETORNO = motivo;
      registrarAcertoAberto(n, a.CHAVE_CONTINGENCIA, *conexao, controlador.Relogio().Agora());
    } catch (const std::exception& e) {
      controlador.GravarLog("Falha ao gravar a situação da NFC-e " + a.NUMNF + ": " + e.what());
    }
  }
  if (somenteId != 0) return abertas;
  // Contingency documents refused for a clock that was ahead go again, as they are, once their
  // time has passed (until then each one says when).
  std::vector<TNotaRecusada> adiantadas;
  try {
    adiantadas = fNotasRecusadasNaTransmissao(703, *conexao);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar as NFC-e recusadas pela data: " + std::string(e.what()));
  }
  for (const TNotaRecusada& n : adiantadas) {
    if (n.ID == exceto) continue;
    try {
      TransmitirNota(controlador, configuracao, n.ID, n.NUMNF, false);
      controlador.GravarLog("NFC-e " + n.NUMNF + ", recusada antes pela data-hora de emissão, "
                            "transmitida e autorizada.");
    } catch (const std::exception& e) {
      controlador.GravarLog(e.what());
    }
  }
  return abertas;
}

namespace {

void TransmitirNota(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                    std::int64_t idNota, const std::string& numnf, bool imprimir) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) throw EZeltException("Falha ao coletar dados da tabela de nota.");
  TZeltNFe& nfe = configuracao.Componentes().NFe;

  ReconstruirVenda(*conexao, controlador.vPrincipal, idNota, numnf);
  if (controlador.vPrincipal.Operacao().Count() == 0)
    throw EZeltException(kSemItens + nfe.WebServices().Retorno().Msg);
  TMovimento& venda = controlador.vPrincipal.Operacao()[0].Movimento;

  // The customer holds the receipt of the contingency document signed at the sale: that
  // document, and no other, is what goes to the authority.
  std::string chave;
  {
    TSqlComando q = conexao->Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID");
    q.Bind("ID", idNota);
    if (q.Proximo()) chave = Trim(q.Texto(0));
  }
  const fs::path pasta(nfe.Configuracoes().Arquivos().PathSalvar());
  std::error_code ec;
  if (!EhChaveDeAcesso(chave)) chave.clear();  // a row edited by hand names no file
  const bool guardada = !chave.empty() && fs::is_regular_file(ArquivoDaNFCe(pasta, chave), ec);

  TEmissaoNFCe emissao(controlador, configuracao);
  emissao.ImprimirNaTransmissao = imprimir;
  bool autorizada = false;
  if (guardada) {
    // A document the authority refused at its transmission: one dated by a clock that was
    // ahead goes again, as it is, once its time has passed; one refused for its content is
    // generated again from the rows as the shop mended them, while the file is still the
    // refused document (its digest); one generated since goes as it is.
    std::optional<TRecusaNaTransmissao> recusa;
    try {
      recusa = fRecusaNaTransmissao(idNota, *conexao);
    } catch (const std::exception& e) {
      controlador.GravarLog("Falha ao ler a recusa da NFC-e " + numnf + ": " + e.what());
    }
    const std::string texto = recusa ? LerArquivo(ArquivoDaNFCe(pasta, chave)) : std::string();
    if (recusa && recusa->cStat == 703) {
      bool ok = false;
      const TDateTime dhEmi = TDateTime::FromIso(ValorDoElemento(texto, "dhEmi"), ok);
      const TDateTime agora = emissao.HorarioSefazEstimado().value_or(
          AgoraNoFusoConfigurado(nfe, controlador.Relogio()));
      if (ok && agora <= dhEmi)
        throw EZeltException("A NFC-e " + numnf + " [" + chave + "] foi recusada pela SEFAZ "
                             "porque a data-hora de emissão (" + dhEmi.Format("dd/mm/yyyy hh:nn:ss") +
                             ") era posterior ao horário dela: o relógio do computador estava "
                             "adiantado quando ela foi emitida. Ela será transmitida de novo, sem "
                             "alteração, depois desse horário.");
    } else if (recusa && !recusa->Digest.empty() &&
               ValorDoElemento(texto, "DigestValue") == recusa->Digest) {
      if (!emissao.fRegeraContingencia(venda, chave)) {
        const std::string motivo = "Erro ao emitir a NFCe offline! " + controlador.vRetornoNFCe.Mesagem;
        // What cannot be mended without changing values, parties or date: a person at the
        // panel may void the sale's numbers instead (never a run that waits for nobody).
        if (!emissao.DiferencasDaUltimaRegeracao().empty() && !controlador.ModoApi() &&
            controlador.Dialogos().Pergunta(
                "reissue.void-numbers",
                motivo + "\n\nDeseja inutilizar o número " + numnf + " desta NFC-e (e o da NFC-e "
                "online que ela substituiu, se a SEFAZ não a conhece)? O cupom entregue ao "
                "consumidor ficará sem NFC-e válida: emita a venda de novo pelo sistema de vendas.")) {
          InutilizarNumerosDaNota(controlador, configuracao, emissao, venda, chave);
          return;
        }
        throw EZeltException(motivo);
      }
    }
    venda.ChaveAcessoNFCE = chave;
    autorizada = emissao.fTransmitePendente(venda, chave);
  } else {
    const std::string aviso =
        "O XML assinado da NFC-e " + numnf + " pendente não foi encontrado" +
        (chave.empty() ? std::string() : " (" + ArquivoDaNFCe(pasta, chave).string() + ")") +
        ". Uma nova NFC-e em contingência será gerada e assinada com o mesmo número; o cupom "
        "entregue ao consumidor não corresponderá a ela.";
    controlador.GravarLog(aviso);
    controlador.Dialogos().Aviso("reissue.rebuilt", aviso);
    autorizada = emissao.fEmiteNFCe(venda);
  }
  venda.Retorno = controlador.vRetornoNFCe.Mesagem;
  // The number the sale's online document went out with, settled by this transmission, or
  // still open (the panel shows it so, with the reason).
  if (const std::optional<TAcertoOnline>& aberto = emissao.AcertoAberto()) {
    TNotaSubstituida n = NotaDoAcerto(*aberto, venda.NumPedido);
    try {
      registrarAcertoAberto(n, aberto->ChaveContingencia, *conexao,
                            venda.DataVenda.IsUnset() ? controlador.Relogio().Agora() : venda.DataVenda);
    } catch (const std::exception& e) {
      controlador.GravarLog("Não foi possível registrar no banco de dados: " + aberto->Texto + " (" +
                            e.what() + ")");
    }
  }
  if (const std::optional<TAcertoOnline>& acerto = emissao.AcertoOnline()) {
    const TNotaSubstituida n = NotaDoAcerto(*acerto, venda.NumPedido);
    try {
      registrarNotaSubstituida(n, *conexao, venda.DataVenda.IsUnset() ? controlador.Relogio().Agora()
                                                                       : venda.DataVenda);
    } catch (const std::exception& e) {
      const std::string texto = "Não foi possível registrar no banco de dados: " + acerto->Texto +
                                " (" + e.what() + ")";
      controlador.GravarLog(texto);
      controlador.Dialogos().Erro("reissue.store-failed", texto);
    }
  }

  if (!autorizada) {
    // A refusal of its content is recorded with what to mend: the panel and "C" show it, and
    // the next attempt generates the document again.
    if (const auto& recusa = emissao.RecusaNaTransmissao()) {
      try {
        pRegistraRecusaNaTransmissao(idNota, {recusa->cStat, recusa->Digest, recusa->Texto},
                                     *conexao);
      } catch (const std::exception& e) {
        controlador.GravarLog("Falha ao gravar a recusa da NFC-e " + venda.NumNota +
                              " no banco de dados: " + e.what());
      }
      throw EZeltException("Erro ao emitir a NFCe offline! " + recusa->Texto);
    }
    // What the attempt changed is kept: a denial, or the key of a new pending document.
    if (venda.Denegada || venda.ChaveAcessoNFCE != chave) {
      try {
        pAtualizaSituacaoNota(venda, idNota, *conexao);
      } catch (const std::exception& e) {
        controlador.GravarLog("Falha ao gravar a situação da NFC-e " + venda.NumNota +
                              " no banco de dados: " + e.what());
      }
    }
    if (venda.Denegada)
      throw EZeltException("NFC-e denegada pela SEFAZ [" + venda.ChaveAcessoNFCE + "]. " +
                           controlador.vRetornoNFCe.Mesagem);
    throw EZeltException("Erro ao emitir a NFCe offline! " + controlador.vRetornoNFCe.Mesagem);
  }

  // The authority holds the NFC-e now: a store that cannot say so is reported, never hidden.
  std::string falha;
  try {
    if (pAtualizaNotaEmitida(venda, idNota, *conexao) == 0) falha = "a nota não está mais no banco";
  } catch (const std::exception& e) {
    falha = e.what();
  }
  if (falha.empty()) return;
  const std::string texto = "A NFC-e " + venda.NumNota + " foi autorizada (chave " +
                            venda.ChaveAcessoNFCE +
                            "), mas não foi possível registrá-la no banco de dados: " + falha +
                            ". O XML autorizado foi mantido em disco.";
  controlador.GravarLog(texto);
  controlador.Dialogos().Erro("reissue.store-failed", texto);
}

}  // namespace

void pEmiteNFCeOffline(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                       std::int64_t idNota, const std::string& numnf) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) throw EZeltException("Falha ao coletar dados da tabela de nota.");

  // The note of an online number whose settlement is open: that settlement is what goes now.
  if (!fAcertosAbertos(*conexao, idNota).empty()) {
    pAcertaNotasEmAcerto(controlador, configuracao, idNota);
    const std::vector<TAcertoAberto> aberto = fAcertosAbertos(*conexao, idNota);
    if (!aberto.empty()) throw EZeltException(aberto.front().RETORNO);
    return;
  }
  // Every transmission first retries the settlements still open of sales already transmitted.
  try {
    pAcertaNotasEmAcerto(controlador, configuracao, 0, idNota);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao conferir as NFC-e a regularizar: " + std::string(e.what()));
  }
  TransmitirNota(controlador, configuracao, idNota, numnf, true);
}

}  // namespace zelt::nfce
