// apps/nfce/reemissao.cpp
#include "apps/nfce/reemissao.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/cancelamento.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/documento_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/ui/dialogos.hpp"

namespace zelt::nfce {

std::string QuandoRecebida(std::string_view xmlProtocolo) {
  const std::string_view dh = TrechoEntre(xmlProtocolo, "<dhRecbto>", "</dhRecbto>");
  if (dh.size() < 16 || dh[4] != '-' || dh[7] != '-' || dh[10] != 'T' || dh[13] != ':') return {};
  return " em " + std::string(dh.substr(8, 2)) + "/" + std::string(dh.substr(5, 2)) + "/" +
         std::string(dh.substr(0, 4)) + " às " + std::string(dh.substr(11, 5));
}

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

// The day a document's row is kept under, as its sale's row is: the document's own emission day
// (its dhEmi, written in the state's time) while its file is in the save folder, else today by
// the state's clock. The machine's clock (UTC on most tills) is a day ahead from 21:00 in
// Brazil: a refused document of the 16th and its replacement read as of the 17th.
TDateTime DataDaNota(TControladorNFCe& controlador, const std::string& chave) {
  const fs::path pasta = controlador.Configuracao().PastaDosXml();
  std::error_code ec;
  if (!pasta.empty() && EhChaveDeAcesso(chave) && fs::is_regular_file(ArquivoDaNFCe(pasta, chave), ec)) {
    try {
      constexpr std::size_t kMaiorDocumento = 8 * 1024 * 1024;  // the authority takes 500 KB
      const std::string xml = LerArquivo(ArquivoDaNFCe(pasta, chave), kMaiorDocumento);
      const std::string_view dhEmi = TrechoEntre(xml, "<dhEmi>", "</dhEmi>");
      bool ok = false;
      const TDateTime dia = TDateTime::FromIso(dhEmi.substr(0, 10), ok);
      if (ok && dhEmi.size() >= 10) return dia;
    } catch (const std::exception&) {
    }
  }
  return controlador.Configuracao().AgoraNaLoja(controlador.Relogio());
}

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
  n.CanceladaPorOutro = acerto.Situacao == TSituacaoNFCe::Cancelada;
  n.NumeroDeOutra = acerto.NumeroDeOutra;
  n.CHAVE_CONTINGENCIA = acerto.ChaveContingencia;
  n.RETORNO = acerto.Texto;
  return n;
}

// The text between <tag> and </tag> in a document's text, the first one; "" without one.
std::string ValorDoElemento(const std::string& texto, const std::string& tag) {
  return std::string(TrechoEntre(texto, "<" + tag + ">", "</" + tag + ">"));
}

// A number of the shop's voided: its note says so (a voided number is a cancelled note with the
// voiding's protocol), added, or the note of that key brought up to date.
void RegistrarNumeroInutilizado(TControladorNFCe& controlador, const std::string& chave,
                                const std::string& numeroVenda, const std::string& protocolo,
                                const std::string& substituta, const std::string& motivo) {
  TNotaSubstituida n = NotaDoNumeroOnline(chave, numeroVenda);
  n.CHAVE_CONTINGENCIA = substituta;
  n.PROTOCOLO_CANCELAMENTO = protocolo;
  n.CANCELADA = 1;
  n.RETORNO = "NFC-e " + n.NUMNF + " [" + chave + "]: número inutilizado, protocolo " + protocolo +
              " (" + motivo + ").";
  registrarNotaSubstituida(n, *controlador.FDConnection1(), DataDaNota(controlador, chave));
  controlador.GravarLog(n.RETORNO);
}

// The online document chaveOnline of a sale whose contingency document chave the shop voids
// (or voided) because it could not be generated again without changing its values: what the
// authority holds of the online one decides, and no sale is told to be issued again while one
// of its documents is authorized.
//   - authorized: it is the sale's document; unless the sale was issued again since (another
//     authorized note of the sale number: an earlier version told the shop to), which then
//     stays and this one is cancelled by substitution naming it;
//   - not at the authority: its number voided too;
//   - denied or cancelled: recorded so.
// idNotaDaVenda is the sale's note (items and payments; venda, the sale rebuilt from it), whose
// key is chave; protocoloContingencia
// the voiding's protocol of chave when it is voided now (its note is then recorded), "" when its
// note says so already. Returns what the shop is told. Raises (nothing recorded of the online
// document) when the authority cannot say now.
std::string AcertarOnlineDaContingenciaInutilizada(
    TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao, TEmissaoNFCe& emissao,
    std::int64_t idNotaDaVenda, TMovimento venda, const std::string& chave,
    const std::string& chaveOnline, const TDesfechoEnvio& online,
    const std::string& protocoloContingencia) {
  TSqlConexao& conexao = *controlador.FDConnection1();
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  const fs::path pasta(nfe.Configuracoes().Arquivos().PathSalvar());
  const std::string numeroOnline = std::to_string(LerInteiroDef(chaveOnline.substr(25, 9), 0));
  const std::string numeroContingencia = std::to_string(LerInteiroDef(chave.substr(25, 9), 0));
  const std::string motivo =
      "NFC-e em contingência " + chave + " recusada pela SEFAZ na transmissão";
  std::string numeroVenda;
  {
    TSqlComando q = conexao.Preparar("SELECT NUMERO FROM nota WHERE ID = :ID");
    q.Bind("ID", idNotaDaVenda);
    if (q.Proximo()) numeroVenda = Trim(q.Texto(0));
  }
  const auto contingenciaInutilizada = [&] {
    if (!protocoloContingencia.empty())
      RegistrarNumeroInutilizado(controlador, chave, numeroVenda, protocoloContingencia, {},
                                 motivo);
  };
  switch (online.Situacao) {
    case TSituacaoNFCe::Autorizada: {
      // Another document of the sale authorized since, issued again by the sales system.
      std::string outra;
      {
        TSqlComando q = conexao.Preparar(
            "SELECT CHAVE_ACESSO FROM nota WHERE NUMERO = :NUMERO AND ID <> :ID AND CANCELADA = 0 "
            "AND OFF_LINE = '0' AND CHAVE_ACESSO NOT IN (:ONLINE, :CHAVE) ORDER BY ID DESC");
        q.Bind("NUMERO", numeroVenda)
            .Bind("ID", idNotaDaVenda)
            .Bind("ONLINE", chaveOnline)
            .Bind("CHAVE", chave);
        if (!numeroVenda.empty() && q.Proximo()) outra = Trim(q.Texto(0));
      }
      if (!outra.empty()) {
        if (!emissao.fAcertaOnline(chaveOnline, outra))
          throw EZeltException(emissao.AcertoAberto()
                                   ? emissao.AcertoAberto()->Texto
                                   : "A NFC-e " + chaveOnline + " não pôde ser regularizada.");
        TNotaSubstituida n = NotaDoNumeroOnline(chaveOnline, numeroVenda);
        n.PROTOCOLO_EMISSAO = emissao.AcertoOnline()->Protocolo;
        n.PROTOCOLO_CANCELAMENTO = emissao.AcertoOnline()->ProtocoloAcerto;
        n.CANCELADA = 1;
        n.RETORNO = emissao.AcertoOnline()->Texto;
        n.CHAVE_CONTINGENCIA = outra;
        contingenciaInutilizada();
        registrarNotaSubstituida(n, conexao, DataDaNota(controlador, chaveOnline));
        RemoverPendencia(pasta, chave);
        return "A NFC-e " + numeroOnline + " [" + chaveOnline +
               "], enviada antes da contingência, "
               "estava autorizada e foi cancelada por substituição pela NFC-e " +
               outra + ", que fica sendo o documento da venda.";
      }
      // The sale's document: its note takes it, with its items and payments; the note of its
      // settlement goes, and the voided number gets a note of its own (the voiding's protocol
      // is the sale's note's when it was voided before).
      std::string protocolo = protocoloContingencia;
      if (protocolo.empty()) {
        TSqlComando q = conexao.Preparar("SELECT PROTOCOLO_CANCELAMENTO FROM nota WHERE ID = :ID");
        q.Bind("ID", idNotaDaVenda);
        if (q.Proximo()) protocolo = Trim(q.Texto(0));
      }
      venda.Offline = false;
      venda.Denegada = false;
      venda.NumNota = numeroOnline;
      venda.cNota = static_cast<int>(LerInteiroDef(chaveOnline.substr(35, 8), 0));
      venda.ChaveAcessoNFCE = chaveOnline;
      venda.NumProtocoloNFCE = online.Protocolo;
      std::string xml;
      try {
        xml = LerArquivo(ArquivoDaNFCe(pasta, chaveOnline));
      } catch (const std::exception&) {
        xml.clear();  // its proof is written by the catch-up from the protocol kept here
      }
      venda.ProtocoloXml = ProtocoloDoProcessado(xml);
      venda.ProvaPendente = venda.ProtocoloXml.empty();
      venda.Retorno = kRetornoAutorizada;
      {
        TSqlTransacao transacao(conexao);
        if (const std::int64_t idOnline = IdDaNotaDaChave(chaveOnline, conexao);
            idOnline != 0 && idOnline != idNotaDaVenda)
          ExcluirNotaComFilhos(idOnline, conexao);
        if (pAtualizaSituacaoNota(venda, idNotaDaVenda, conexao) == 0)
          throw EZeltException("a nota " + std::to_string(idNotaDaVenda) +
                               " não está mais no banco");
        // The receipt the customer holds is of the voided document: one of this document is
        // owed until the printer takes it (a sale sent again prints it then).
        TSqlComando limpa = conexao.Preparar("UPDATE nota SET PROTOCOLO_CANCELAMENTO = '', "
                                             "RECUSA_CSTAT = NULL, RECUSA_DIGEST = NULL, "
                                             "IMPRESSA = 0 WHERE ID = :ID");
        limpa.Bind("ID", idNotaDaVenda).Executar();
        pLivroRegistra(conexao, chaveOnline, configuracao.Homologacao() ? 2 : 1,
                       TEstadoNumero::Autorizado, idNotaDaVenda, kRetornoAutorizada);
        RegistrarNumeroInutilizado(controlador, chave, numeroVenda, protocolo, {}, motivo);
        transacao.Commit();
      }
      RemoverPendencia(pasta, chave);
      const std::string texto = "A NFC-e " + numeroOnline + " [" + chaveOnline +
                                "], enviada antes da contingência, está "
                                "autorizada na SEFAZ (protocolo " +
                                online.Protocolo + "): ela é o documento da venda" +
                                (numeroVenda.empty() ? std::string() : " " + numeroVenda) +
                                ". A NFC-e em contingência " + numeroContingencia +
                                " foi inutilizada. Não emita a venda de novo.";
      controlador.GravarLog(texto);
      // The customer's receipt was of the voided document: the one of the sale's document.
      emissao.AposImpressao = [&conexao, idNotaDaVenda](TMovimento&) {
        pRegistraImpressao(idNotaDaVenda, conexao);
      };
      emissao.fImprimeCupom(venda, chaveOnline);
      emissao.AposImpressao = nullptr;
      return texto;
    }
    case TSituacaoNFCe::NaoEncontrada: {
      const std::string protocolo = emissao.fInutilizaNumero(
          chaveOnline,
          "NFC-e em contingencia recusada pela SEFAZ na transmissao; venda sem NFC-e valida");
      TSqlTransacao transacao(conexao);
      contingenciaInutilizada();
      RegistrarNumeroInutilizado(controlador, chaveOnline, numeroVenda, protocolo, chave, motivo);
      transacao.Commit();
      RemoverPendencia(pasta, chave);
      return "Os números " + numeroContingencia + " e " + numeroOnline +
             " da venda foram "
             "inutilizados: a venda ficou sem NFC-e válida; emita-a de novo pelo sistema de "
             "vendas.";
    }
    case TSituacaoNFCe::Denegada:
    case TSituacaoNFCe::Cancelada: {
      TNotaSubstituida n = NotaDoNumeroOnline(chaveOnline, numeroVenda);
      const bool denegada = online.Situacao == TSituacaoNFCe::Denegada;
      n.CANCELADA = denegada ? kNotaDenegada : 1;
      n.CanceladaPorOutro = !denegada;
      n.PROTOCOLO_EMISSAO = denegada ? online.Protocolo : online.ProtocoloAutorizacao;
      n.PROTOCOLO_CANCELAMENTO = denegada ? std::string() : online.Protocolo;
      n.RETORNO = "NFC-e " + numeroOnline + " [" + chaveOnline +
                  "], enviada antes da contingência " + chave + ": " +
                  (denegada ? "denegada" : "cancelada") + " na SEFAZ.";
      TSqlTransacao transacao(conexao);
      contingenciaInutilizada();
      registrarNotaSubstituida(n, conexao, DataDaNota(controlador, chaveOnline));
      transacao.Commit();
      controlador.GravarLog(n.RETORNO);
      RemoverPendencia(pasta, chave);
      return "O número " + numeroContingencia + " foi inutilizado e a NFC-e " + numeroOnline +
             " enviada antes consta " + (denegada ? "denegada" : "cancelada") +
             " na SEFAZ: a venda ficou sem NFC-e válida; emita-a de novo pelo sistema de vendas.";
    }
    default:
      throw EZeltException("A NFC-e " + numeroOnline + " [" + chaveOnline +
                           "], enviada antes da "
                           "contingência, não pôde ser conferida na SEFAZ (" +
                           online.Motivo +
                           "): ela será conferida de novo ao abrir o painel de NFC-e.");
  }
}

// The sale's numbers voided instead of its refused contingency document generated again (a
// person at the panel chose so): only numbers the authority does not hold. The online document
// the contingency one replaced (its "-pendente.ini") is asked about first; an authority that
// cannot tell of it, or of the contingency document, leaves everything as it was. Returns what
// the shop is told.
std::string InutilizarNumerosDaNota(TControladorNFCe& controlador,
                                    TConfiguracaoIniNFCe& configuracao, TEmissaoNFCe& emissao,
                                    std::int64_t idNota, const TMovimento& venda,
                                    const std::string& chave) {
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  const fs::path pasta(nfe.Configuracoes().Arquivos().PathSalvar());
  const std::string online = emissao.ChaveOnlineDaContingencia(chave);
  const auto consultar = [&](const std::string& k) {
    TNotasFiscais& notas = nfe.NotasFiscais();
    notas.Clear();
    notas.LoadFromFile(ArquivoDaNFCe(pasta, k).string(), false);
    TDesfechoEnvio d = ConsultarChave(nfe, k);
    if ((d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Denegada) &&
        notas.Count() == 1 && notas[0].NumID() == k)
      GravarArquivo(ArquivoDaNFCe(pasta, k), notas[0].XMLOriginal());
    controlador.GravarLog("Consulta da NFC-e " + k +
                          " antes da inutilização: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
    return d;
  };
  TDesfechoEnvio dOnline;
  if (!online.empty()) {
    dOnline = consultar(online);
    if (dOnline.Situacao == TSituacaoNFCe::Indefinida)
      throw EZeltException("A NFC-e " + online +
                           ", enviada antes da contingência, não pôde ser "
                           "conferida na SEFAZ (" +
                           dOnline.Motivo +
                           "): nenhum número foi "
                           "inutilizado. Tente de novo quando a SEFAZ responder.");
  }
  const TDesfechoEnvio dContingencia = consultar(chave);
  if (dContingencia.Situacao != TSituacaoNFCe::NaoEncontrada)
    throw EZeltException("A NFC-e em contingência " + chave + " consta " +
                         NomeDaSituacao(dContingencia.Situacao) + " na SEFAZ (" +
                         dContingencia.Motivo + "): o número dela não foi inutilizado.");
  const std::string protocolo = emissao.fInutilizaNumero(
      chave, "NFC-e em contingencia recusada pela SEFAZ na transmissao; venda sem NFC-e valida");
  if (online.empty()) {
    std::string numeroVenda;
    {
      TSqlComando q =
          controlador.FDConnection1()->Preparar("SELECT NUMERO FROM nota WHERE ID = :ID");
      q.Bind("ID", idNota);
      if (q.Proximo()) numeroVenda = Trim(q.Texto(0));
    }
    RegistrarNumeroInutilizado(
        controlador, chave, numeroVenda, protocolo, {},
        "NFC-e em contingência recusada pela SEFAZ na transmissão; venda sem "
        "NFC-e válida");
    return "O número " + std::to_string(LerInteiroDef(chave.substr(25, 9), 0)) +
           " foi inutilizado: a venda ficou sem NFC-e válida; emita-a de novo pelo sistema de "
           "vendas.";
  }
  return AcertarOnlineDaContingenciaInutilizada(controlador, configuracao, emissao, idNota, venda,
                                                chave, online, dOnline, protocolo);
}

// The sale's note whose contingency document of chave was voided (items and payments kept): its
// ID, 0 when the document of chave is no voided one.
std::int64_t NotaDaContingenciaInutilizada(TSqlConexao& conexao, const std::string& chave) {
  TSqlComando q = conexao.Preparar(
      "SELECT n.ID FROM nota n WHERE n.CHAVE_ACESSO = :CHAVE AND n.CANCELADA = 1 AND "
      "IFNULL(n.PROTOCOLO_EMISSAO, '') = '' AND IFNULL(n.PROTOCOLO_CANCELAMENTO, '') <> '' "
      "ORDER BY (SELECT count(*) FROM notaItens i WHERE i.ID_NF = CAST(n.ID AS TEXT)) DESC, n.ID");
  q.Bind("CHAVE", chave);
  return q.Proximo() ? q.Inteiro(0) : 0;
}

// Whether the save folder's file of that key is a document of the sale that is not itself never
// valid: the shop's own, signed with this till's certificate over the content it holds (that
// key, its number and numeric code, this numbering), and naming this till and this sale. A file
// anyone wrote into the folder (a copy of another document with its number changed) is not: its
// signature does not verify over what it claims.
bool DocumentoDaVendaNaPasta(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                             const fs::path& pasta, const std::string& caixa,
                             const std::string& numero, const std::string& chave) {
  if (SemValor(pasta, chave)) return false;
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  TNotasFiscais& notas = nfe.NotasFiscais();
  notas.Clear();
  std::string motivo;
  TFatoDoDocumento fato;
  try {
    std::error_code ec;
    if (!fs::is_regular_file(ArquivoDaNFCe(pasta, chave), ec)) return false;
    if (!notas.LoadFromFile(ArquivoDaNFCe(pasta, chave).string(), false) || notas.Count() != 1) {
      motivo = "o arquivo não é um documento legível dessa chave";
    } else {
      std::string certificado;
      motivo = MotivoDeNaoSerDaLoja(
          nfe, chave,
          SerieDoEmitente(configuracao.Valores().Emitente.CNPJ, kModeloNFCe, kSerieNFCe,
                          configuracao.Homologacao() ? 2 : 1),
          certificado);
      fato = FatoDoDocumento(notas[0].NFe());
    }
  } catch (const std::exception& e) {
    motivo = "o arquivo não é um documento legível (" + std::string(e.what()) + ")";
  }
  notas.Clear();
  if (motivo.empty() && (fato.Caixa != caixa || !DocumentoNomeiaAVenda(fato.Venda, numero)))
    motivo = "o documento não diz este caixa e a venda " + numero;
  if (motivo.empty()) return true;
  controlador.GravarLog("NFC-e " + chave + " da pasta dos XML não tomada como documento da venda " +
                        numero + ": " + motivo + ".");
  return false;
}

// Whether nova is proven the sale's document drawn after its refused document chave, by the
// till's own ledger (fDepoisNoLivro) or, with consultar, by the authority. The mark beside chave
// and the sale's record lie in shared folders: any program may write there any key in any order,
// even one of this till's genuine documents of this sale (its online NFC-e that chave itself
// replaced, an older NFC-e of a number the sales system used again), and taking such a key would
// leave the customer's printed receipt, chave's, never sent. A store that lost the settlement's
// records (put back from a copy, a cut before its transaction) asks the authority instead, only
// about a document that can be chave's replacement at all (numbered after it, and not the online
// document chave replaced): that document went out (authorized or denied), or chave's number is
// another document's (562, 561). Without either proof chave goes as it is: a number that really
// is another document's is refused by the authority again, and settled from its answer.
bool SubstitutaComprovada(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                          const fs::path& pasta, const std::string& chave, const std::string& nova,
                          const std::string& numero, bool consultar) {
  try {
    if (TSqlConexao* conexao = controlador.FDConnection1();
        conexao != nullptr && fDepoisNoLivro(*conexao, chave, nova, numero))
      return true;
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao ler o livro de numeração: " + std::string(e.what()));
  }
  const auto recusar = [&](const std::string& porque) {
    controlador.GravarLog("NFC-e " + nova + ", indicada como substituta da NFC-e " + chave +
                          ", não tomada: " + porque + ". A NFC-e " + chave +
                          " é transmitida como está.");
    return false;
  };
  const std::string semLivro =
      "o livro de numeração deste caixa não a tem como tirada depois dela para a venda " + numero;
  if (!consultar) return recusar(semLivro);
  if (LerInteiroDef(nova.substr(25, 9), 0) <= LerInteiroDef(chave.substr(25, 9), 0) ||
      nova == LerChaveOnline(pasta, chave))
    return recusar(semLivro + ", e o número dela não é posterior ao da NFC-e " + chave);
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  nfe.NotasFiscais().Clear();  // a consultation answers only: nothing in the list is saved
  const TDesfechoEnvio d = ConsultarChave(nfe, nova);
  controlador.GravarLog("NFC-e " + nova + ", indicada como substituta da NFC-e " + chave +
                        ", consultada na SEFAZ: " + NomeDaSituacao(d.Situacao) + " " + d.Motivo);
  if (d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Denegada) return true;
  const TDesfechoEnvio r = ConsultarChave(nfe, chave);
  controlador.GravarLog("NFC-e " + chave + " consultada na SEFAZ: " + NomeDaSituacao(r.Situacao) +
                        " " + r.Motivo);
  if (r.Situacao == TSituacaoNFCe::NaoEncontrada && EhChaveDeAcesso(r.ChaveCitada) &&
      r.ChaveCitada != chave)
    return true;
  return recusar(semLivro + ", e a SEFAZ não confirma que ela foi emitida nem que o número da NFC-e " +
                 chave + " é de outra NFC-e");
}

// The document the sale went on in after its document chave was refused for its number: the one
// the refused document's mark names (written as soon as its number was reserved), or the newest
// key after chave in the till's record of the sale's documents (written before it left); either
// only when its file is in the save folder, is not itself never valid, names this till and this
// sale, and the ledger or the authority proves it drawn after chave (SubstitutaComprovada). ""
// when there is none.
std::string SubstitutaNoRegistro(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                 const fs::path& pasta, const TMovimento& venda,
                                 const std::string& chave) {
  std::string caixa;
  try {
    caixa = controlador.IdCaixa();
  } catch (const std::exception&) {
    return {};
  }
  const std::string numero = Trim(venda.NumPedido);
  if (numero.empty()) return {};
  const auto tomada = [&](const std::string& nova) {
    return DocumentoDaVendaNaPasta(controlador, configuracao, pasta, caixa, numero, nova) &&
           SubstitutaComprovada(controlador, configuracao, pasta, chave, nova, numero, true);
  };
  if (const std::string marcada = SubstitutaSemValor(pasta, chave, controlador.Registro());
      !marcada.empty() && tomada(marcada))
    return marcada;
  const std::vector<std::string> chaves = ChavesDaVenda(pasta, caixa, numero);
  if (std::find(chaves.begin(), chaves.end(), chave) == chaves.end()) return {};
  for (auto it = chaves.rbegin(); it != chaves.rend() && *it != chave; ++it)
    if (tomada(*it)) return *it;
  return {};
}

// The key the refused document chave's mark names for the sale's new document when that
// document was never kept (a cut between its number's reservation and its file) and its number
// is still this till's reservation in the ledger, reserved after chave's: the new document is
// made again on it. "" when the number was given back or left to void since (another sale's
// reservation settled it), or when the mark names none.
std::string SubstitutaReservada(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                const fs::path& pasta, const TMovimento& venda,
                                const std::string& chave) {
  const std::string marcada = SubstitutaSemValor(pasta, chave, controlador.Registro());
  std::error_code ec;
  if (marcada.empty() || fs::exists(ArquivoDaNFCe(pasta, marcada), ec)) return {};
  return controlador.ReservaConfirmadaDaChave(marcada) &&
                 SubstitutaComprovada(controlador, configuracao, pasta, chave, marcada,
                                      Trim(venda.NumPedido), false)
             ? marcada
             : std::string();
}

// The stored pending note transmitted (see pEmiteNFCeOffline), without the settlements the
// panel's action retries first. imprimir: the receipt of an authorized document is printed.
void TransmitirNota(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                    std::int64_t idNota, const std::string& numnf, bool imprimir);

// The sale's new document (v: its number, cNF and key), made at its transmission because the
// authority refused its contingency document for its number: the note of idNota takes it,
// pending, its receipt owed; the ledger enters it with the sale and till; the refused document
// gets a row of its own, never valid (outra_nfce, or inutilizado for a voided number), naming
// the new one; an online document the new one replaces is a settlement open. One transaction;
// raises (nothing sent) when the store refuses.
void RegistrarNovoDocumentoDaVenda(TControladorNFCe& controlador,
                                   TConfiguracaoIniNFCe& configuracao,
                                   const std::optional<TDocumentoSemValor>& semValor,
                                   const std::string& chaveOnline, std::int64_t idNota,
                                   const TMovimento& v) {
  TSqlConexao& conexao = *controlador.FDConnection1();
  try {
    TMovimento registro = v;
    registro.Offline = true;
    const std::string caixa = controlador.IdCaixa();
    TEsperaCurta espera(conexao);
    pGaranteLivro(conexao);
    pGaranteColunasAcerto(conexao);
    TSqlTransacao transacao(conexao);
    if (pAtualizaSituacaoNota(registro, idNota, conexao) == 0)
      throw EZeltException("a nota " + std::to_string(idNota) + " não está mais no banco");
    TSqlComando devida = conexao.Preparar("UPDATE nota SET IMPRESSA = 0 WHERE ID = :ID");
    devida.Bind("ID", idNota).Executar();
    pLimpaRecusaNaTransmissao(idNota, conexao);  // a hold was the refused document's
    const bool contingencia = v.ChaveAcessoNFCE.size() == 44 && v.ChaveAcessoNFCE[34] == '9';
    pLivroRegistra(conexao, v.ChaveAcessoNFCE, configuracao.Homologacao() ? 2 : 1,
                   contingencia ? TEstadoNumero::Contingencia : TEstadoNumero::Registrado, idNota,
                   v.Retorno);
    pLivroIdentifica(conexao, v.ChaveAcessoNFCE, Trim(v.NumPedido), caixa);
    if (const std::optional<TDocumentoSemValor>& s = semValor) {
      TNotaSubstituida n = NotaDoNumeroOnline(s->Chave, Trim(v.NumPedido));
      n.CANCELADA = 1;
      n.NumeroDeOutra = s->cStat != 206;
      n.CHAVE_CONTINGENCIA = v.ChaveAcessoNFCE;
      n.RETORNO = s->Texto;
      registrarNotaSubstituida(n, conexao, DataDaNota(controlador, s->Chave));
      if (s->cStat == 206) pLivroMuda(conexao, s->Chave, TEstadoNumero::Inutilizado, s->Texto);
    }
    if (const std::string& online = chaveOnline; !online.empty()) {
      TNotaSubstituida n = NotaDoNumeroOnline(online, Trim(v.NumPedido));
      n.RETORNO = "NFC-e a regularizar: enviada sem resposta conclusiva e substituída pela NFC-e "
                  "em contingência " + v.ChaveAcessoNFCE + "; será conferida na transmissão dela.";
      registrarAcertoAberto(n, v.ChaveAcessoNFCE, conexao, DataDaNota(controlador, chaveOnline));
    }
    transacao.Commit();
  } catch (const std::exception& e) {
    throw EZeltException("Falha ao gravar a venda no banco de dados NFCe (" + controlador.vPathBD +
                         "): " + e.what() + ". A NFC-e não foi enviada nem impressa.");
  }
}

// "NFC-e" as a box writes it: with a hyphen no line breaks at, so "NFC-e 2" never splits into
// "NFC-" and "e 2" in a narrow box.
constexpr const char* kNFCeNoQuadro = "NFC\u2011e";

// The keys a reprint box names, at its end, one a line with what each document is: a 44-digit key
// inside a sentence leaves lines of one key each.
std::string ChavesNoQuadro(const std::vector<std::pair<std::string, std::string>>& chaves) {
  std::string t = "\n\nChaves de acesso:";
  for (const auto& [oque, chave] : chaves)
    if (!chave.empty()) t += "\n" + oque + ": " + chave;
  return t;
}

// What to do with the new receipt, the customer at the till or gone (the usual case of a
// contingency receipt transmitted after the sale).
std::string EntregaNoQuadro(const std::string& numero, bool impressa) {
  const std::string nfce = kNFCeNoQuadro;
  return impressa ? "O cupom da " + nfce + " " + numero + " foi impresso agora: entregue-o ao "
                    "consumidor no lugar do anterior. Se ele já foi embora, guarde-o com os "
                    "documentos do dia, para entregá-lo se ele voltar; a " + nfce + " " + numero +
                    " é o documento fiscal da venda e pode ser consultada pela chave abaixo."
                  : "Imprima o DANFE da " + nfce + " " + numero + " e entregue-o ao consumidor no "
                    "lugar do cupom anterior. Se ele já foi embora, guarde-o com os documentos do "
                    "dia; a " + nfce + " " + numero + " pode ser consultada pela chave abaixo.";
}

// The question of a 539 naming a document nothing here identifies, in the shop's words (see
// TEmissaoNFCe::PerguntarDonoDaCitada): what the authority holds of it, what each answer does, and
// the keys at the end. Sim: another sale's; Não: this sale's; Cancelar: later.
std::string PerguntaDoDono(const TEmissaoNFCe::TCitadaDesconhecida& q) {
  const std::string nfce = kNFCeNoQuadro;
  const std::string& n = q.Numero;
  const TSituacaoNFCe situacao = q.Consulta.Situacao;
  return "A SEFAZ recusou a " + nfce + " " + n + " em contingência" +
         (q.Venda.empty() ? std::string() : " da venda " + q.Venda) + ": o número " + n +
         " já é de outra " + nfce +
         (q.Citada.empty() ? std::string(", que ela não informou")
                           : (situacao == TSituacaoNFCe::Denegada ? ", denegada" : ", autorizada") +
                                 QuandoRecebida(q.Consulta.XmlProtocolo)) +
         ". Este caixa não a conhece: nem o banco de dados, nem a pasta dos XML, nem o registro "
         "das vendas têm essa " + nfce + ".\n\nConfira-a no portal da SEFAZ pela chave abaixo "
         "(valor, data e itens). Ela é de OUTRA venda?\n\n"
         "Sim: é de outra venda (outro caixa, uma numeração posta de volta). A " + nfce + " " + n +
         " em contingência fica sem valor para sempre, esta venda é emitida de novo com o próximo "
         "número e o novo cupom é impresso. Não pode ser desfeito.\n"
         "Não: é desta venda (um XML perdido, o computador posto de volta de uma cópia). Ela fica "
         "sendo o documento da venda e a " + nfce + " " + n + " em contingência fica sem valor "
         "para sempre; nada é emitido de novo. Não pode ser desfeito.\n"
         "Cancelar: decidir depois (é o que o Enter responde); nada muda. A " + nfce + " " + n +
         " fica aguardando a resposta no painel." +
         ChavesNoQuadro({{nfce + " " + n + " em contingência (sem valor)", q.Chave},
                         {"Dona do número " + n, q.Citada}});
}

// The sale's own document adopted for its contingency document refused 539 (see
// TEmissaoNFCe::PerguntarDonoDaCitada): in one transaction, the note of idNota takes it
// (authorized, or denied), its number's ledger row names it with the sale and till, and the
// refused document gets a row of its own, never valid, naming it. A note of it the store held
// apart (found by the store) takes the answer instead, and the note of idNota becomes the
// refused document's row. The shop is told which receipt the customer should hold. A store that
// refuses is reported (the authority's answer is on file and the refused one marked never valid:
// the next transmission settles the same way).
void RegistrarAdocao(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                     std::int64_t idNota, TMovimento& venda, const TDocumentoSemValor& s,
                     bool autorizada) {
  TSqlConexao& conexao = *controlador.FDConnection1();
  const std::string& citada = venda.ChaveAcessoNFCE;
  try {
    const std::string caixa = controlador.IdCaixa();
    pGaranteLivro(conexao);
    pGaranteColunasAcerto(conexao);
    pAdicionaColunasDaProva(conexao);
    TSqlTransacao transacao(conexao);
    venda.Retorno = venda.Denegada ? controlador.vRetornoNFCe.Mesagem
                    : venda.ProvaPendente ? kRetornoProvaPendente
                                          : kRetornoAutorizada;
    const std::int64_t outra = IdDaNotaDaChave(citada, conexao);
    std::int64_t daVenda = idNota;
    if (outra != 0 && outra != idNota) {
      daVenda = outra;
      if (venda.Denegada)
        pRegistraDenegacaoPendente(outra, venda.NumProtocoloNFCE, venda.Retorno, conexao);
      else
        pRegistraAutorizacaoPendente(outra, citada, venda.NumProtocoloNFCE, venda.ProtocoloXml,
                                     !venda.ProvaPendente, conexao);
    } else if (pAtualizaSituacaoNota(venda, idNota, conexao) == 0) {
      throw EZeltException("a nota " + std::to_string(idNota) + " não está mais no banco");
    }
    pLimpaRecusaNaTransmissao(idNota, conexao);  // a hold waited for this answer
    TNotaSubstituida n = NotaDoNumeroOnline(s.Chave, Trim(venda.NumPedido));
    n.CANCELADA = 1;
    n.NumeroDeOutra = true;
    n.CHAVE_CONTINGENCIA = citada;
    n.RETORNO = s.Texto;
    registrarNotaSubstituida(n, conexao, DataDaNota(controlador, s.Chave));
    pLivroRegistra(conexao, citada, configuracao.Homologacao() ? 2 : 1,
                   venda.Denegada ? TEstadoNumero::Denegado : TEstadoNumero::Autorizado, daVenda,
                   venda.Retorno);
    pLivroIdentifica(conexao, citada, Trim(venda.NumPedido), caixa);
    transacao.Commit();
  } catch (const std::exception& e) {
    const std::string texto = "A NFC-e " + citada + " da venda foi encontrada na SEFAZ no lugar da "
                              "NFC-e em contingência " + s.Chave + ", mas não foi possível "
                              "registrá-la no banco de dados: " + e.what() + ".";
    controlador.GravarLog(texto);
    controlador.Dialogos().Erro("reissue.store-failed", texto);
    return;
  }
  const std::string numeroVenda = Trim(venda.NumPedido);
  const std::string aviso =
      "Venda " + (numeroVenda.empty() ? std::string("sem número") : numeroVenda) +
      ": o cupom entregue ao consumidor é da NFC-e " + s.Numero + " [" + s.Chave +
      "], que nunca terá valor: o número é da NFC-e " + citada + ", desta mesma venda, " +
      (venda.Denegada ? std::string("denegada pela SEFAZ. Nada foi emitido de novo.")
                      : "autorizada pela SEFAZ. Nada foi emitido de novo. " +
                            (venda.Impressa
                                 ? std::string("Entregue ao consumidor o cupom da NFC-e ") + citada +
                                       ", impresso agora, no lugar do anterior."
                                 : autorizada && venda.ProvaPendente
                                       ? "O XML dela não está na pasta dos XML: consulte-a no portal da "
                                         "SEFAZ e entregue ao consumidor o DANFE dela."
                                       : "Imprima o DANFE da NFC-e " + citada +
                                             " e entregue-o ao consumidor no lugar do cupom anterior."));
  controlador.GravarLog(aviso);
  const std::string nfce = kNFCeNoQuadro;
  const std::string numeroDela = std::to_string(LerInteiroDef(citada.substr(25, 9), 0));
  controlador.Dialogos().Aviso(
      "reissue.reprint",
      "Venda " + (numeroVenda.empty() ? std::string("sem número") : numeroVenda) +
          ": o cupom entregue ao consumidor é da " + nfce + " " + s.Numero +
          ", que nunca terá valor: o número é da " + nfce + " desta mesma venda, " +
          (venda.Denegada ? "denegada pela SEFAZ. Nada foi emitido de novo."
                          : "autorizada pela SEFAZ. Nada foi emitido de novo.\n\n" +
                                (autorizada && venda.ProvaPendente && !venda.Impressa
                                     ? "O XML dela não está na pasta dos XML: consulte-a no portal "
                                       "da SEFAZ pela chave abaixo e entregue ao consumidor o DANFE dela."
                                     : EntregaNoQuadro(numeroDela, venda.Impressa))) +
          ChavesNoQuadro({{nfce + " " + s.Numero + " (sem valor)", s.Chave},
                          {nfce + " " + numeroDela + " (da venda)", citada}}));
}

// What the shop is told once the sale of a document refused for its number has its new one.
std::string AvisoDeReimpressao(const TDocumentoSemValor& s, const TMovimento& venda,
                               bool autorizada) {
  const std::string numeroVenda = Trim(venda.NumPedido);
  return "Venda " + (numeroVenda.empty() ? std::string("sem número") : numeroVenda) +
         ": o cupom entregue ao consumidor é da NFC-e " + s.Numero + " [" + s.Chave +
         "], que nunca terá valor (" +
         (s.cStat == 206 ? std::string("número já inutilizado na SEFAZ")
                         : "o número é de outra NFC-e na SEFAZ" +
                               (s.ChaveDaOutra.empty() ? std::string() : ": " + s.ChaveDaOutra)) +
         "). A venda foi emitida de novo na NFC-e " + venda.NumNota + " [" +
         venda.ChaveAcessoNFCE + "]" +
         (autorizada ? ", autorizada pela SEFAZ. " : ", em contingência. ") +
         (venda.Impressa ? "Entregue ao consumidor o novo cupom, impresso agora, no lugar do "
                           "anterior."
                         : "Imprima o DANFE da NFC-e " + venda.NumNota +
                               " e entregue-o ao consumidor no lugar do cupom anterior.");
}

// AvisoDeReimpressao laid out for the panel's box (the log keeps the text whole, keys inline).
std::string QuadroDeReimpressao(const TDocumentoSemValor& s, const TMovimento& venda,
                                bool autorizada) {
  const std::string nfce = kNFCeNoQuadro;
  const std::string numeroVenda = Trim(venda.NumPedido);
  return "Venda " + (numeroVenda.empty() ? std::string("sem número") : numeroVenda) +
         ": o cupom entregue ao consumidor é da " + nfce + " " + s.Numero +
         ", que nunca terá valor (" +
         (s.cStat == 206 ? std::string("número já inutilizado na SEFAZ")
                         : "o número é de outra " + nfce + " na SEFAZ") +
         "). A venda foi emitida de novo na " + nfce + " " + venda.NumNota +
         (autorizada ? ", autorizada pela SEFAZ." : ", em contingência.") + "\n\n" +
         EntregaNoQuadro(venda.NumNota, venda.Impressa) +
         ChavesNoQuadro({{nfce + " " + s.Numero + " (sem valor)", s.Chave},
                         {nfce + " " + venda.NumNota + " (da venda)", venda.ChaveAcessoNFCE},
                         {"Dona do número " + s.Numero, s.ChaveDaOutra}});
}

}  // namespace

bool fContingenciaAutorizada(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                             const std::string& chave) {
  TSqlConexao* conexao = controlador.FDConnection1();
  std::int64_t pendente = 0;
  if (conexao != nullptr) {
    TSqlComando q = conexao->Preparar(
        "SELECT ID, OFF_LINE, CANCELADA, IFNULL(PROTOCOLO_EMISSAO, '') FROM nota "
        "WHERE CHAVE_ACESSO = :CHAVE_ACESSO ORDER BY ID DESC");
    q.Bind("CHAVE_ACESSO", chave);
    if (q.Proximo()) {
      if (q.Inteiro(2) == kNotaDenegada) return false;
      // A voided number, or a document refused as another's number, is no document: nothing
      // can be substituted by it.
      if (q.Inteiro(2) == 1 && Trim(q.Texto(3)).empty()) return false;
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
    } else if (const std::int64_t idVenda =
                   NotaDaContingenciaInutilizada(*conexao, a.CHAVE_CONTINGENCIA);
               idVenda != 0) {
      // Its substitute was voided (by an earlier version, which then told the shop to issue
      // the sale again): no cancellation can name it. What the authority holds of the online
      // document decides, on its own.
      try {
        std::string numnfVenda;
        {
          TSqlComando q = conexao->Preparar("SELECT NUMNF FROM nota WHERE ID = :ID");
          q.Bind("ID", idVenda);
          if (q.Proximo()) numnfVenda = q.Texto(0);
        }
        TMovimento venda;
        try {
          ReconstruirVenda(*conexao, controlador.vPrincipal, idVenda, numnfVenda);
          if (controlador.vPrincipal.Operacao().Count() > 0)
            venda = controlador.vPrincipal.Operacao()[0].Movimento;
        } catch (const std::exception&) {
          venda = TMovimento();  // a note without its items still takes the document
        }
        TZeltNFe& nfe = configuracao.Componentes().NFe;
        const fs::path pasta(nfe.Configuracoes().Arquivos().PathSalvar());
        nfe.NotasFiscais().Clear();
        nfe.NotasFiscais().LoadFromFile(ArquivoDaNFCe(pasta, a.CHAVE_ACESSO).string(), false);
        const TDesfechoEnvio online = ConsultarChave(nfe, a.CHAVE_ACESSO);
        if ((online.Situacao == TSituacaoNFCe::Autorizada ||
             online.Situacao == TSituacaoNFCe::Denegada) &&
            nfe.NotasFiscais().Count() == 1 && nfe.NotasFiscais()[0].NumID() == a.CHAVE_ACESSO)
          GravarArquivo(ArquivoDaNFCe(pasta, a.CHAVE_ACESSO), nfe.NotasFiscais()[0].XMLOriginal());
        controlador.GravarLog(AcertarOnlineDaContingenciaInutilizada(
            controlador, configuracao, emissao, idVenda, venda, a.CHAVE_CONTINGENCIA,
            a.CHAVE_ACESSO, online, ""));
        continue;
      } catch (const std::exception& e) {
        motivo = e.what();
        controlador.GravarLog("A NFC-e " + a.NUMNF + " [" + a.CHAVE_ACESSO +
                              "] não pôde ser "
                              "regularizada: " +
                              motivo);
      }
    } else if (!fContingenciaAutorizada(controlador, configuracao, a.CHAVE_CONTINGENCIA)) {
      // Its own transmission settles it, in the same step.
      ++abertas;
      continue;
    } else if (emissao.fAcertaOnline(a.CHAVE_ACESSO, a.CHAVE_CONTINGENCIA)) {
      try {
        registrarNotaSubstituida(NotaDoAcerto(*emissao.AcertoOnline(), a.NUMERO), *conexao,
                                 DataDaNota(controlador, a.CHAVE_ACESSO));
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
      registrarAcertoAberto(n, a.CHAVE_CONTINGENCIA, *conexao, DataDaNota(controlador, a.CHAVE_ACESSO));
    } catch (const std::exception& e) {
      controlador.GravarLog("Falha ao gravar a situação da NFC-e " + a.NUMNF + ": " + e.what());
    }
  }
  if (somenteId != 0) return abertas;
  for (const TNotaRecusada& n : fNotasRecusadasPeloRelogio(controlador))
    if (n.ID != exceto) pTransmiteRecusadaPeloRelogio(controlador, configuracao, n);
  return abertas;
}

std::vector<TNotaRecusada> fNotasRecusadasPeloRelogio(TControladorNFCe& controlador) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) return {};
  try {
    return fNotasRecusadasNaTransmissao(703, *conexao);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao procurar as NFC-e recusadas pela data: " + std::string(e.what()));
    return {};
  }
}

bool pTransmiteRecusadaPeloRelogio(TControladorNFCe& controlador,
                                   TConfiguracaoIniNFCe& configuracao, const TNotaRecusada& nota) {
  try {
    TransmitirNota(controlador, configuracao, nota.ID, nota.NUMNF, false);
    controlador.GravarLog("NFC-e " + nota.NUMNF +
                          ", recusada antes pela data-hora de emissão, "
                          "transmitida e autorizada.");
    return true;
  } catch (const std::exception& e) {
    controlador.GravarLog(e.what());
    return false;
  }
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
  std::optional<TDocumentoSemValor> retomada;  // a settlement cut short, taken up (below)
  bool adotada = false;  // the sale's own document adopted for its refused one (recorded)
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
                motivo + "\n\nDeseja inutilizar o número " + numnf +
                    " desta NFC-e? A NFC-e online "
                    "que ela substituiu, se houver, é conferida na SEFAZ antes: autorizada, ela "
                    "fica "
                    "sendo o documento da venda; não recebida pela SEFAZ, o número dela também é "
                    "inutilizado. Sem NFC-e autorizada, o cupom entregue ao consumidor fica sem "
                    "NFC-e "
                    "válida, e a venda deve ser emitida de novo pelo sistema de vendas.")) {
          const std::string feito =
              InutilizarNumerosDaNota(controlador, configuracao, emissao, idNota, venda, chave);
          controlador.Dialogos().Informacao("reissue.numbers-voided", feito);
          return;
        }
        throw EZeltException(motivo);
      }
    }
    venda.ChaveAcessoNFCE = chave;
    // A document refused for its number makes the sale a new document with the next number:
    // recorded before it leaves, the refused one's row (never valid) in the same transaction,
    // and its receipt owed until the printer takes it.
    emissao.AntesDoEnvio = [&](TMovimento& v) {
      RegistrarNovoDocumentoDaVenda(controlador, configuracao, emissao.DocumentoSemValor(),
                                    emissao.ChaveOnlineEmAcerto(), idNota, v);
    };
    emissao.AposImpressao = [&emissao, &retomada, conexao, idNota](TMovimento&) {
      if (emissao.DocumentoSemValor() || retomada) pRegistraImpressao(idNota, *conexao);
    };
    // A 539 naming a document nothing here identifies: only a person at the panel may say whose
    // it is (never a round that waits for nobody).
    if (imprimir && !controlador.ModoApi())
      emissao.PerguntarDonoDaCitada = [&controlador](const TEmissaoNFCe::TCitadaDesconhecida& q) {
        using R = TEmissaoNFCe::TDonoDaCitadaPelaLoja;
        switch (controlador.Dialogos().Mensagem(
            "reissue.number-of-other", TTipoDialogo::Confirmacao, PerguntaDoDono(q),
            TBotaoDialogo::Sim | TBotaoDialogo::Nao | TBotaoDialogo::Cancelar)) {
          case TBotaoDialogo::Sim: return R::DeOutraVenda;
          case TBotaoDialogo::Nao: return R::DestaVenda;
          default: return R::Depois;
        }
      };
    // A document refused for its number whose settlement was cut before the store heard of the
    // sale's new document (marked never valid beside it, the mark naming the new key; the order
    // at the top of reemissao.hpp): a new document in the save folder naming this till and
    // this sale, proven drawn after the refused one (SubstitutaComprovada: never on the mark's
    // word alone), is the sale's, recorded now with the refused one's row and settled as an
    // interrupted sale is; a new document never kept whose number is still this till's
    // reservation is made now on that number. Either way the refused one is never sent again
    // and no other number is taken for the sale.
    if (SemValor(pasta, chave)) {
      if (const std::string nova = SubstitutaNoRegistro(controlador, configuracao, pasta, venda, chave); !nova.empty()) {
        TDocumentoSemValor s;
        s.Chave = chave;
        s.Numero = std::to_string(LerInteiroDef(chave.substr(25, 9), 0));
        s.cStat = CodigoSemValor(pasta, chave, controlador.Registro()) == 206 ? 206 : 539;
        s.Texto = MotivoSemValor(pasta, chave, controlador.Registro());
        if (s.Texto.empty()) s.Texto = "NFC-e " + s.Numero + " [" + chave + "] sem valor: substituída pela NFC-e " + nova + ".";
        if (const std::int64_t outra = IdDaNotaDaChave(nova, *conexao); outra != 0 && outra != idNota) {
          // Its new document has a note already (taken back by a sale sent again): this note is
          // the refused document's row, naming it.
          TNotaSubstituida n = NotaDoNumeroOnline(chave, Trim(venda.NumPedido));
          n.CANCELADA = 1;
          n.NumeroDeOutra = s.cStat != 206;
          n.CHAVE_CONTINGENCIA = nova;
          n.RETORNO = s.Texto;
          registrarNotaSubstituida(n, *conexao, DataDaNota(controlador, chave));
          if (s.cStat == 206) pLivroMuda(*conexao, chave, TEstadoNumero::Inutilizado, s.Texto);
          controlador.GravarLog("NFC-e " + numnf + " [" + chave + "] já substituída pela NFC-e " + nova +
                                ", registrada no banco de dados: nada foi transmitido nem emitido.");
          return;
        }
        TMovimento v = venda;
        v.NumNota = std::to_string(LerInteiroDef(nova.substr(25, 9), 0));
        v.cNota = static_cast<int>(LerInteiroDef(nova.substr(35, 8), 0));
        v.ChaveAcessoNFCE = nova;
        v.Retorno = "NFC-e enviada à SEFAZ, aguardando o resultado. " + s.Texto;
        // Found by the mark, the record of the sale may not name it yet: it does before the
        // store hears of it, as on the first road.
        GravarChaveDaVenda(pasta, controlador.IdCaixa(), venda.NumPedido, nova);
        RegistrarNovoDocumentoDaVenda(controlador, configuracao, s, {}, idNota, v);
        controlador.GravarLog("NFC-e " + numnf + " [" + chave + "] já substituída pela NFC-e " + nova +
                              " (gravada antes de uma interrupção): a venda segue com ela.");
        venda.NumNota = v.NumNota;
        venda.cNota = v.cNota;
        venda.ChaveAcessoNFCE = nova;
        emissao.ImprimirNaRetomada = imprimir;
        autorizada = emissao.fRetomaEmissao(venda, nova);
        retomada = s;
      } else if (const std::string reservada = SubstitutaReservada(controlador, configuracao, pasta, venda, chave);
                 !reservada.empty() && emissao.ChaveOnlineDaContingencia(chave).empty()) {
        // Its new document's number reserved and named in the mark, the document never kept:
        // made now on that number, nothing sent again of the refused one, no other number taken.
        autorizada = emissao.fRefazSubstituta(venda, chave, reservada);
        if (emissao.DocumentoSemValor()) retomada = emissao.DocumentoSemValor();
      }
    }
    if (!retomada) autorizada = emissao.fTransmitePendente(venda, chave);
    // The mark called never valid a document the authority has just authorized: no settlement
    // of this till wrote it (its replacement did not hold), and left there it would hide the
    // sale's document from every later look at the folder.
    if (!retomada && autorizada && venda.ChaveAcessoNFCE == chave && SemValor(pasta, chave)) {
      const std::string marca = MotivoSemValor(pasta, chave, controlador.Registro());
      try {
        RemoverMarcaSemValor(pasta, chave);
        controlador.GravarLog("NFC-e " + numnf + " [" + chave + "] autorizada pela SEFAZ: a marca "
                              "de sem valor ao lado dela (\"" + marca + "\"), que nenhum acerto "
                              "deste caixa confirma, foi removida.");
      } catch (const std::exception& e) {
        controlador.GravarLog(e.what());
      }
    }
    if (const std::optional<TDocumentoSemValor>& s = emissao.DocumentoSemValor(); s && s->Adotada) {
      RegistrarAdocao(controlador, configuracao, idNota, venda, *s, autorizada);
      adotada = true;
    }
    if (!emissao.Retencao().empty()) {
      // The note stays pending, waiting for the shop's answer, and says which document to look
      // at: the panel, the sale sent again and its cancellation show it.
      try {
        pRegistraRecusaNaTransmissao(idNota, {kRecusaAguardaALoja, {}, emissao.Retencao()}, *conexao);
      } catch (const std::exception& e) {
        controlador.GravarLog("Falha ao gravar a situação da NFC-e " + numnf + ": " + e.what());
      }
      // The person at the panel chose to decide later: nothing more to tell them.
      if (emissao.RetencaoPelaLoja()) return;
      throw EZeltException(emissao.Retencao());
    }
  } else {
    // A contingency document whose receipt the customer took, lost before its transmission:
    // that receipt is never valid, and the new one's is to be handed over in its place.
    bool impressa = false;
    try {
      impressa = !chave.empty() && fNotaImpressa(idNota, *conexao);
    } catch (const std::exception& e) {
      controlador.GravarLog("Falha ao consultar a impressão da NFC-e " + numnf + ": " + e.what());
    }
    const std::string aviso =
        "O XML assinado da NFC-e " + numnf + " pendente não foi encontrado" +
        (chave.empty() ? std::string() : " (" + ArquivoDaNFCe(pasta, chave).string() + ")") +
        ". Uma nova NFC-e em contingência será gerada e assinada com o mesmo número" +
        (impressa ? ", transmitida e impressa. O cupom entregue ao consumidor, da NFC-e que se "
                    "perdeu, nunca terá valor: entregue-lhe o novo cupom no lugar dele (se ele já "
                    "foi embora, guarde-o com os documentos do dia)."
                  : "; o cupom entregue ao consumidor não corresponderá a ela.");
    controlador.GravarLog(aviso);
    controlador.Dialogos().Aviso("reissue.rebuilt", aviso);
    autorizada = emissao.fEmiteNFCe(venda);
  }
  venda.Retorno = controlador.vRetornoNFCe.Mesagem;
  // The customer holds the receipt of a document that is never valid: the shop hands over the
  // new one's.
  if (const std::optional<TDocumentoSemValor>& s = retomada ? retomada : emissao.DocumentoSemValor();
      s && !s->Adotada && !venda.ChaveAcessoNFCE.empty() && venda.ChaveAcessoNFCE != chave) {
    controlador.GravarLog(AvisoDeReimpressao(*s, venda, autorizada));
    controlador.Dialogos().Aviso("reissue.reprint", QuadroDeReimpressao(*s, venda, autorizada));
  }
  // The number the sale's online document went out with, settled by this transmission, or
  // still open (the panel shows it so, with the reason).
  if (const std::optional<TAcertoOnline>& aberto = emissao.AcertoAberto()) {
    TNotaSubstituida n = NotaDoAcerto(*aberto, venda.NumPedido);
    try {
      registrarAcertoAberto(n, aberto->ChaveContingencia, *conexao,
                            venda.DataVenda.IsUnset() ? DataDaNota(controlador, n.CHAVE_ACESSO) : venda.DataVenda);
    } catch (const std::exception& e) {
      controlador.GravarLog("Não foi possível registrar no banco de dados: " + aberto->Texto + " (" +
                            e.what() + ")");
    }
  }
  if (const std::optional<TAcertoOnline>& acerto = emissao.AcertoOnline()) {
    const TNotaSubstituida n = NotaDoAcerto(*acerto, venda.NumPedido);
    try {
      registrarNotaSubstituida(n, *conexao, venda.DataVenda.IsUnset() ? DataDaNota(controlador, n.CHAVE_ACESSO)
                                                                       : venda.DataVenda);
    } catch (const std::exception& e) {
      const std::string texto = "Não foi possível registrar no banco de dados: " + acerto->Texto +
                                " (" + e.what() + ")";
      controlador.GravarLog(texto);
      controlador.Dialogos().Erro("reissue.store-failed", texto);
    }
  }

  if (adotada) return;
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

int pRegistraInutilizacoesGravadas(TControladorNFCe& controlador,
                                   TConfiguracaoIniNFCe& configuracao) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr || !conexao->ColunaExiste(kTabelaLivro, "ESTADO")) return 0;
  int registrados = 0;
  try {
    std::vector<std::pair<std::string, int>> abertos;  // key, environment
    {
      TSqlComando q = conexao->Preparar(
          "SELECT CHAVE, AMBIENTE FROM NFCE_LIVRO WHERE ESTADO IN (:A, :B, :C)");
      q.Bind("A", TextoDoEstado(TEstadoNumero::AInutilizar))
          .Bind("B", TextoDoEstado(TEstadoNumero::Contingencia))
          .Bind("C", TextoDoEstado(TEstadoNumero::Registrado));
      while (q.Proximo()) abertos.emplace_back(Trim(q.Texto(0)), static_cast<int>(q.Inteiro(1)));
    }
    if (abertos.empty()) return 0;
    const fs::path pasta(configuracao.Componentes().NFe.Configuracoes().Arquivos().GetPathInu());
    for (const auto& [chave, ambiente] : abertos) {
      if (!EhChaveDeAcesso(chave)) continue;
      // The voiding's Id of that one number: cUF, year, CNPJ, model, series, first and last.
      const std::string numero = chave.substr(25, 9);
      const fs::path arquivo = pasta / (chave.substr(0, 4) + chave.substr(6, 14) + chave.substr(20, 2) +
                                        chave.substr(22, 3) + numero + numero + "-procInutNFe.xml");
      std::error_code ec;
      if (!fs::is_regular_file(arquivo, ec)) continue;
      const std::string xml = LerArquivo(arquivo);
      const std::size_t resposta = xml.find("<retInutNFe");
      if (resposta == std::string::npos) continue;
      const std::string_view ret = std::string_view(xml).substr(resposta);
      const std::string protocolo(TrechoEntre(ret, "<nProt>", "</nProt>"));
      const std::string_view cStat = TrechoEntre(ret, "<cStat>", "</cStat>");
      // 563: the range was voided before (another till, or a request whose answer was lost).
      if (!(cStat == "102" && !protocolo.empty()) && cStat != "563") continue;
      const int n = std::stoi(numero);
      const std::string texto =
          "Número " + std::to_string(n) +
          (cStat == "563" ? std::string(" já inutilizado na SEFAZ antes")
                          : " inutilizado na SEFAZ, protocolo " + protocolo) +
          " (resposta gravada em " + arquivo.string() + "; registrada depois de uma execução "
          "interrompida).";
      TSqlTransacao transacao(*conexao);
      pRegistraNumerosInutilizados(*conexao, chave.substr(6, 14), std::stoi(chave.substr(20, 2)),
                                   std::stoi(chave.substr(22, 3)), ambiente, n, n, protocolo, texto);
      transacao.Commit();
      RemoverPendencia(fs::path(configuracao.Componentes().NFe.Configuracoes().Arquivos().PathSalvar()),
                       chave);
      controlador.GravarLog(texto);
      ++registrados;
    }
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao conferir as inutilizações gravadas: " + std::string(e.what()));
  }
  return registrados;
}

int RegistrarInutilizacaoDaLoja(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                                const TNFeInutilizacao& inu, const std::string& justificativa) {
  TSqlConexao* conexao = controlador.FDConnection1();
  const bool feita = inu.cStat() == 102 && !inu.Protocolo().empty();
  if (conexao == nullptr || !(feita || inu.cStat() == 563)) return 0;
  try {
    const TSerieNFCe s = SerieDoEmitente(inu.CNPJ, inu.Modelo, inu.Serie,
                                         configuracao.Homologacao() ? 2 : 1);
    const std::string texto =
        feita ? "Número inutilizado na SEFAZ pela janela de operações, protocolo " +
                    inu.Protocolo() + ": " + Trim(justificativa)
              : "Número já inutilizado na SEFAZ antes (por este ou por outro caixa): a SEFAZ "
                "respondeu ao pedido da janela de operações que essa faixa já foi inutilizada.";
    const int notas = pRegistraNumerosInutilizados(*conexao, s.CNPJ, s.Modelo, s.Serie, s.Ambiente,
                                                   inu.NumeroInicial, inu.NumeroFinal,
                                                   inu.Protocolo(), texto);
    if (notas > 0)
      controlador.GravarLog("Inutilização dos números " + std::to_string(inu.NumeroInicial) +
                            " a " + std::to_string(inu.NumeroFinal) +
                            (feita ? "" : " (já inutilizados na SEFAZ)") + ": " +
                            std::to_string(notas) +
                            " nota(s) do banco de dados registrada(s) inutilizada(s).");
    return notas;
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao registrar no banco de dados a inutilização dos números " +
                          std::to_string(inu.NumeroInicial) + " a " +
                          std::to_string(inu.NumeroFinal) + ": " + e.what());
    return 0;
  }
}

std::vector<std::string> fNumerosDeOutrosCaixas(TControladorNFCe& controlador) {
  std::vector<std::string> chaves;
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr || !conexao->ColunaExiste(kTabelaLivro, "CAIXA")) return chaves;
  try {
    std::vector<std::string> abertas;
    {
      TSqlComando q = conexao->Preparar("SELECT CHAVE FROM NFCE_LIVRO WHERE ESTADO = :A");
      q.Bind("A", TextoDoEstado(TEstadoNumero::AInutilizar));
      while (q.Proximo()) abertas.push_back(Trim(q.Texto(0)));
    }
    for (const std::string& chave : abertas)
      if (!controlador.CaixaVizinhoDoNumero(chave).empty()) chaves.push_back(chave);
  } catch (const std::exception& e) {
    controlador.GravarLog("Falha ao ler os números de outros caixas no livro de numeração: " +
                          std::string(e.what()));
  }
  return chaves;
}

bool pAcertaNumeroDeOutroCaixa(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                               const std::string& chave) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) return false;
  const std::string vizinho = controlador.CaixaVizinhoDoNumero(chave);
  if (vizinho.empty()) return false;
  const std::string n = std::to_string(std::stoi(chave.substr(25, 9)));
  const TDesfechoEnvio d = ConsultarChave(configuracao.Componentes().NFe, chave);
  // Only a document at the authority says the number is no gap: one the other till issued on
  // it, or another key of the number. A key the authority does not know says nothing, as a
  // number voided and one nobody voided read alike there.
  std::string documento;
  if (d.Situacao == TSituacaoNFCe::Autorizada || d.Situacao == TSituacaoNFCe::Cancelada ||
      d.Situacao == TSituacaoNFCe::Denegada)
    documento = chave;
  else if (d.Situacao == TSituacaoNFCe::NaoEncontrada && EhChaveDeAcesso(d.ChaveCitada) &&
           d.ChaveCitada != chave)
    documento = d.ChaveCitada;
  if (documento.empty()) {
    controlador.GravarLog("Número " + n + " de outro caixa (identidade " + vizinho + "), " +
                          kAInutilizarAConfirmar + ": consulta na SEFAZ da NFC-e " + chave + ": " +
                          NomeDaSituacao(d.Situacao) + " " + d.Motivo +
                          ". Nenhuma NFC-e conhecida o usa; este caixa não o inutiliza e ele "
                          "continua a confirmar.");
    return false;
  }
  TNotaSubstituida nota = NotaDoNumeroOnline(chave, {});
  nota.CANCELADA = 1;
  nota.NumeroDeOutra = true;
  const std::string situacao =
      documento == chave ? " (" + std::string(NomeDaSituacao(d.Situacao)) + ")" : std::string();
  nota.RETORNO = "Número " + n + " de outro caixa (identidade " + vizinho + "), não deste: a SEFAZ "
                 "o tem na NFC-e " + documento + situacao +
                 ". Nada foi inutilizado, e nada dele fica a inutilizar neste caixa.";
  registrarNotaSubstituida(nota, *conexao, DataDaNota(controlador, chave));
  controlador.GravarLog(nota.RETORNO);
  return true;
}

void pEmiteNFCeOffline(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                       std::int64_t idNota, const std::string& numnf) {
  TSqlConexao* conexao = controlador.FDConnection1();
  if (conexao == nullptr) throw EZeltException("Falha ao coletar dados da tabela de nota.");

  // A cancellation sent without a known outcome: the authority is asked now, and the shop told
  // what it said.
  {
    TSqlComando q = conexao->Preparar("SELECT CHAVE_ACESSO FROM nota WHERE ID = :ID AND CANCELADA = 0");
    q.Bind("ID", idNota);
    if (q.Proximo()) {
      const std::string chave = Trim(q.Texto(0));
      if (EhChaveDeAcesso(chave) && fCancelamentoIniciado(*conexao, chave)) {
        const TConferenciaDoCancelamento k = pConfereCancelamento(controlador, configuracao, chave);
        const std::string nome = "NFC-e " + numnf + " [" + chave + "]";
        if (k.Situacao == TSituacaoDoCancelamento::Desconhecida)
          throw EZeltException("O cancelamento da " + nome + " continua sem resposta conclusiva "
                               "da SEFAZ: tente de novo mais tarde.");
        controlador.Dialogos().Informacao(
            "reissue.cancellation-settled",
            k.Situacao == TSituacaoDoCancelamento::Cancelada
                ? "A " + nome + " está cancelada na SEFAZ" +
                      (k.Protocolo.empty() ? std::string() : " (protocolo " + k.Protocolo + ")") +
                      ": o cancelamento foi registrado."
                : "A " + nome + " continua autorizada na SEFAZ: o cancelamento enviado não foi "
                  "registrado. Cancele-a de novo se a venda deve ser cancelada.");
        return;
      }
    }
  }
  // A number to void (its sale refused after later numbers were taken): voided at the
  // authority, as the shop chose at the panel.
  {
    TSqlComando q = conexao->Preparar("SELECT CANCELADA, CHAVE_ACESSO FROM nota WHERE ID = :ID");
    q.Bind("ID", idNota);
    if (q.Proximo() && q.Inteiro(0) == kNotaAInutilizar) {
      const std::string chave = Trim(q.Texto(1));
      if (!EhChaveDeAcesso(chave))
        throw EZeltException("A nota " + numnf +
                             " não tem a chave de acesso: inutilize o número pela "
                             "página \"Inutilização\" da janela de operações.");
      // Another till's number an earlier version recorded here: settled only on the
      // authority's word that a document holds it, never voided from this till.
      if (pAcertaNumeroDeOutroCaixa(controlador, configuracao, chave)) return;
      // Never while a document in the save folder or another till's mark holds the number.
      if (const std::string motivo = controlador.MotivoParaNaoInutilizar(chave); !motivo.empty()) {
        controlador.GravarLog(motivo);
        throw EZeltException(motivo);
      }
      TEmissaoNFCe emissao(controlador, configuracao);
      const int ambiente = configuracao.Homologacao() ? 2 : 1;
      std::string protocolo;
      try {
        // True of every number shown "A inutilizar": a sale refused after later numbers were
        // taken, and a number a killed run took and never sent alike.
        protocolo = emissao.fInutilizaNumero(
            chave, "Numero nao utilizado: nenhuma NFC-e foi autorizada com este numero");
      } catch (const std::exception&) {
        // Used by another document at the authority (a numbering file put back, another till):
        // no gap of the shop's, nothing to void, never retried for ever.
        const std::optional<std::string> outra = emissao.NumeroUsadoPorOutra(chave);
        if (!outra) throw;
        TNotaSubstituida n = NotaDoNumeroOnline(chave, {});
        n.CANCELADA = 1;
        n.NumeroDeOutra = true;
        n.RETORNO = "Número " + numnf + " não inutilizado: a SEFAZ o tem como número de outra NFC-e" +
                    (outra->empty() ? std::string() : " (" + *outra + ")") +
                    "; nenhum documento da loja o usa, e nada dele fica a regularizar.";
        TSqlTransacao transacao(*conexao);
        if (!fNumeroDaChave(*conexao, chave))
          pLivroRegistra(*conexao, chave, ambiente, TEstadoNumero::AInutilizar, idNota, n.RETORNO);
        registrarNotaSubstituida(n, *conexao, DataDaNota(controlador, chave));
        transacao.Commit();
        controlador.GravarLog(n.RETORNO);
        return;
      }
      const std::string texto = "Número " + numnf + " inutilizado na SEFAZ, protocolo " +
                                protocolo + " (NFC-e " + chave +
                                ": nenhum documento da loja o usa).";
      const int numero = std::stoi(chave.substr(25, 9));
      TSqlTransacao transacao(*conexao);
      // A note of a version before the ledger may have no row there yet.
      if (!fNumeroDaChave(*conexao, chave))
        pLivroRegistra(*conexao, chave, ambiente, TEstadoNumero::AInutilizar, idNota, texto);
      pRegistraNumerosInutilizados(*conexao, chave.substr(6, 14), std::stoi(chave.substr(20, 2)),
                                   std::stoi(chave.substr(22, 3)), ambiente, numero, numero,
                                   protocolo, texto);
      transacao.Commit();
      controlador.GravarLog(texto);
      return;
    }
  }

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
