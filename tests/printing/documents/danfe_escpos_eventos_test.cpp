// tests/printing/documents/danfe_escpos_eventos_test.cpp
// The receipt printer's other prints: the cancelled document with its event, the answer to an
// inutilização, the green receipt and free text, printed through a real TZeltPosPrinter on a
// file port:
//   - golden receipts, the printed bytes decoded back to lines and commands (the device
//     tests' ESC/POS reader); tests/fixtures/danfe_escpos/decodificado/; ZELT_REGERAR_GOLDEN=1
//     rewrites them, on purpose only;
//   - the layout rules by the line (padded labels, justification or correction, the range);
//   - copies, what is missing and its messages, nothing written before a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "fixtures/eventos_impressao.hpp"
#include "printing/documents/apoio_escpos.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "support/trechos.hpp"

namespace zelt {
namespace {

using Impressora = teste::ImpressoraEscPos;

// A printer with a component holding the sample NFC-e, one event of the kind and the
// inutilização answer.
struct Bancada : Impressora {
  explicit Bancada(TpcnTpEvento tipo = TpcnTpEvento::teCancelamento, bool traduzir = true)
      : Impressora(traduzir) {
    danfe.SetZeltNFe(&componente);
    componente.NotasFiscais().Add().NFe() = fixtures::NFCeBasica();
    componente.EventoNFe().Evento.New() = fixtures::EventoImpresso(tipo);
    componente.InutNFe().RetInutNFe = fixtures::InutilizacaoImpressa();
    p.Ativar();  // the program opens the port when it applies its settings
  }
  TZeltNFe componente;
};

std::string Juntar(const std::vector<std::string>& itens) {
  std::string r;
  for (const std::string& i : itens) r += i + "\n";
  return r;
}

// ---------------------------------------------------------------------------------------
// Golden receipts, decoded
// ---------------------------------------------------------------------------------------

struct CasoDourado {
  const char* arquivo;
  std::function<void(Bancada&)> imprimir;
};

const CasoDourado kDourados[] = {
    {"evento_cancelamento", [](Bancada& b) { b.danfe.ImprimirEVENTO(nullptr); }},
    {"evento_cce",
     [](Bancada& b) {
       b.componente.EventoNFe().Evento[0] = fixtures::EventoImpresso(TpcnTpEvento::teCCe);
       b.danfe.ImprimirEVENTO(nullptr);
     }},
    {"evento_lote_vazio",
     [](Bancada& b) {
       b.componente.EventoNFe().Evento.Clear();
       b.danfe.ImprimirDANFECancelado(nullptr);
     }},
    {"inutilizacao", [](Bancada& b) { b.danfe.ImprimirINUTILIZACAO(nullptr); }},
    {"inutilizacao_sem_documento",
     [](Bancada& b) {
       b.componente.NotasFiscais().Clear();
       b.danfe.ImprimirINUTILIZACAO(nullptr);
     }},
    {"cupom_verde",
     [](Bancada& b) { b.danfe.ImprimirCupomVerde("https://qr.exemplo/?p=1", "Volte sempre!", nullptr); }},
    {"relatorio_logo_corte",
     [](Bancada& b) {
       b.danfe.ImprimirRelatorio({"</ce><n>FECHAMENTO DO CAIXA</n>", "Dinheiro      150,00"}, 1, true,
                                 true);
     }},
};

TEST(TZeltNFeDANFeESCPOSEventos, RecibosDecodificadosDourados) {
  for (const CasoDourado& c : kDourados) {
    SCOPED_TRACE(c.arquivo);
    Bancada b;
    c.imprimir(b);
    teste::CompararComDourado("decodificado", c.arquivo, Juntar(b.Recibo().Itens));
  }
}

// ---------------------------------------------------------------------------------------
// Event print
// ---------------------------------------------------------------------------------------

// The event print, the cancelled print and the DANFE of a cancelled document are one receipt.
TEST(TZeltNFeDANFeESCPOSEventos, EventoECanceladoSaoOMesmoRecibo) {
  Bancada evento;
  evento.danfe.ImprimirEVENTO(nullptr);
  Bancada cancelado;
  cancelado.danfe.ImprimirDANFECancelado(nullptr);
  Bancada pelaLista;
  pelaLista.componente.NotasFiscais().ImprimirCancelado();
  Bancada marcado;
  marcado.danfe.SetCancelada(true);
  marcado.danfe.ImprimirDANFE(&marcado.componente.NotasFiscais()[0].NFe());

  ASSERT_FALSE(evento.Saida().empty());
  EXPECT_EQ(cancelado.Saida(), evento.Saida());
  EXPECT_EQ(pelaLista.Saida(), evento.Saida());
  EXPECT_EQ(marcado.Saida(), evento.Saida());
  // The document's QR code with its protocol closes it.
  EXPECT_EQ(evento.Recibo().QRCodes, std::vector<std::string>{fixtures::kQRCodeBasica});
  EXPECT_TRUE(evento.TemLinha("Protocolo de Autorização"));
}

// Each label padded to 11 columns; the answer's environment, not the event's, decides.
TEST(TZeltNFeDANFeESCPOSEventos, LinhasDoEvento) {
  Bancada b(TpcnTpEvento::teCancelamento);
  b.componente.EventoNFe().Evento[0].RetInfEvento.tpAmb = TpcnTipoAmbiente::taProducao;
  b.danfe.ImprimirEVENTO(nullptr);
  for (const char* linha : {"Nota Fiscal para Consumidor Final", "Número: 000000123 Série: 001",
                            "Emissão: 06/05/2024 10:20:30", "Valor Documento: R$ 72,03",
                            "CHAVE ACESSO", "3524 0512 3456 7800 0195 6500 1000 0001 2314 8213 5794",
                            "EVENTO", "Evento:    110111", "Descrição: Cancelamento",
                            "Orgão:     35", "Ambiente:  PRODUCAO", "Emissão:   06/05/2024 10:00:00",
                            "Sequencia: 1", "Versão:    1.00",
                            "Status:    Evento registrado e vinculado a NF-e",
                            "Protocolo: 135240000000777", "Registro:  06/05/2024 10:00:05"}) {
    EXPECT_TRUE(b.TemLinha(linha)) << linha;
  }

  Bancada h(TpcnTpEvento::teCancelamento);
  h.danfe.FormatarNumeroDocumento = false;
  h.danfe.ImprimirEVENTO(nullptr);
  EXPECT_TRUE(h.TemLinha("Ambiente:  HOMOLOGAÇÃO - SEM VALOR FISCAL"));
  EXPECT_TRUE(h.TemLinha("Número: 123 Série: 001"));

  // The document's value whole on 32 columns: on its own line, at the edge, where it does not
  // fit beside its label ("Valor Documento: R$ 9.999.999.99" lost the rest).
  Bancada estreita(TpcnTpEvento::teCancelamento);
  estreita.p.SetColunasFonteNormal(32);
  estreita.componente.NotasFiscais()[0].NFe().Total.ICMSTot.vNF = fixtures::Valor("9999999999999.99");
  estreita.danfe.ImprimirEVENTO(nullptr);
  EXPECT_TRUE(estreita.TemLinha("Valor Documento: R$")) << Juntar(estreita.Linhas());
  EXPECT_TRUE(estreita.TemLinha("            9.999.999.999.999,99")) << Juntar(estreita.Linhas());
}

// A justification, else a correction, else neither; their text prints as the characters it
// holds.
TEST(TZeltNFeDANFeESCPOSEventos, JustificativaOuCorrecao) {
  const struct {
    TpcnTpEvento tipo;
    const char* justificativa;  // overrides the fixture's when not null
    const char* titulo;
    const char* texto;
  } casos[] = {
      {TpcnTpEvento::teCancelamento, nullptr, "JUSTIFICATIVA", "Erro na digitacao dos dados da venda"},
      {TpcnTpEvento::teCCe, nullptr, "CORREÇÃO",
       "Endereco do destinatario: Rua das Flores, 100|Bairro: Centro"},
      {TpcnTpEvento::teManifDestCiencia, nullptr, nullptr, nullptr},
      {TpcnTpEvento::teCancelamento, "</abre_gaveta></corte>", "JUSTIFICATIVA",
       "</abre_gaveta></corte>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(CodigoTpEvento(c.tipo));
    Bancada b(c.tipo);
    if (c.justificativa != nullptr)
      b.componente.EventoNFe().Evento[0].InfEvento.detEvento.xJust = c.justificativa;
    b.danfe.ImprimirEVENTO(nullptr);
    if (c.titulo == nullptr) {
      EXPECT_FALSE(b.TemLinha("JUSTIFICATIVA"));
      EXPECT_FALSE(b.TemLinha("CORREÇÃO"));
      continue;
    }
    const std::vector<std::string> l = b.Linhas();
    const auto titulo = std::find(l.begin(), l.end(), c.titulo);
    ASSERT_NE(titulo, l.end());
    ASSERT_NE(titulo + 1, l.end());
    EXPECT_EQ(*(titulo + 1), c.texto);
    for (const std::string& cmd : b.Comandos()) EXPECT_NE(cmd.rfind("[GAVETA", 0), 0u) << cmd;
  }
}

// ---------------------------------------------------------------------------------------
// Inutilização
// ---------------------------------------------------------------------------------------

TEST(TZeltNFeDANFeESCPOSEventos, Inutilizacao) {
  Bancada b;
  b.danfe.ImprimirINUTILIZACAO(nullptr);
  for (const char* linha :
       {"INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E",
        " Não possui valor fiscal, simples representação do fato indicado abaixo.",
        "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA", "INUTILIZAÇÃO",
        "ÓRGÃO:            35", "AMBIENTE:         HOMOLOGAÇÃO - SEM VALOR FISCAL",
        "ANO:              24", "MODELO:           65", "SERIE:            1",
        "NUM. INUTILIZADA: 10 a 15", "STATUS:           102 - Inutilizacao de numero homologado",
        "NÚM. PROTOCOLO:   135240000000888 06/05/2024 11:30:00", "JUSTIFICATIVA",
        "Numeracao pulada por falha do sistema"}) {
    EXPECT_TRUE(b.TemLinha(linha)) << linha;
  }
  EXPECT_TRUE(b.TemLinha("CNPJ: 12.345.678/0001-95 MERCADINHO BOA VISTA LTDA"));  // issuer header

  // No document: the title runs straight into the section; no justification, no section.
  Bancada s;
  s.componente.NotasFiscais().Clear();
  s.componente.InutNFe().RetInutNFe.xJust.clear();
  s.componente.InutNFe().RetInutNFe.tpAmb = TpcnTipoAmbiente::taProducao;
  s.componente.InutNFe().RetInutNFe.nNFFin = 10;
  s.danfe.ImprimirINUTILIZACAO(nullptr);
  const std::vector<std::string> l = s.Linhas();
  const auto aviso = std::find(l.begin(), l.end(), "CONSULTE A AUTENTICIDADE NO SITE DA SEFAZ AUTORIZADORA");
  ASSERT_NE(aviso, l.end());
  ASSERT_GE(l.end() - aviso, 3);
  EXPECT_EQ(*(aviso + 2), "INUTILIZAÇÃO");  // after the rule
  EXPECT_FALSE(s.TemTexto("CNPJ:"));
  EXPECT_FALSE(s.TemLinha("JUSTIFICATIVA"));
  EXPECT_TRUE(s.TemLinha("AMBIENTE:         PRODUÇÃO"));
  EXPECT_TRUE(s.TemLinha("NUM. INUTILIZADA: 10 a 10"));
}

// ---------------------------------------------------------------------------------------
// Green receipt and free text
// ---------------------------------------------------------------------------------------

TEST(TZeltNFeDANFeESCPOSEventos, CupomVerde) {
  Bancada b(TpcnTpEvento::teCancelamento, false);
  b.danfe.SetNumCopias(3);
  b.danfe.ImprimirCupomVerde("https://qr.exemplo/?p=1", "Volte sempre!", nullptr);
  const std::string texto = b.Saida();
  // The caller's QR text in the left region, the number text in the right one; one copy.
  EXPECT_EQ(teste::Ocorrencias(texto, "<mp>"), 1u);
  EXPECT_EQ(teste::Ocorrencias(texto, "<qrcode>https://qr.exemplo/?p=1</qrcode>"), 1u);
  EXPECT_TRUE(b.TemTexto("<n>35240512345678000195650010000001231482135794</n>\n"));
  EXPECT_TRUE(b.TemTexto("</ce><c>Volte sempre!\n"));

  Bancada d;
  d.danfe.ImprimirCupomVerde("QR-VERDE", "Obrigado", nullptr);
  EXPECT_EQ(d.Recibo().QRCodes, std::vector<std::string>{"QR-VERDE"});
}

TEST(TZeltNFeDANFeESCPOSEventos, RelatorioLivre) {
  const struct {
    bool logo, corta;
    int vias;
    const char* inicio;
    const char* fim;
  } casos[] = {
      {false, false, 1, "</zera></ae>\n", "</pular_linhas>\n"},
      {true, true, 1, "</zera></ce></logo></ae>\n", "</corte>\n"},
      {false, true, 2, "</zera></ae>\n", "</corte>\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.inicio + std::string(c.fim));
    Impressora f(false);  // untranslated: the text as the printer got it
    f.p.Ativar();
    f.danfe.ImprimirRelatorio({"linha 1", "<n>linha 2</n>"}, c.vias, c.corta, c.logo);
    const std::string uma = std::string(c.inicio) + "linha 1\n<n>linha 2</n>\n" + c.fim;
    std::string esperado;
    for (int i = 0; i < c.vias; ++i) esperado += uma;
    EXPECT_EQ(f.Saida().substr(f.Saida().find("</zera>")), esperado);
  }
}

// The inutilização and free text leave the port to the printer: closed, it refuses, unless
// the printer opens it for each print.
TEST(TZeltNFeDANFeESCPOSEventos, PortaFechadaSemAtivacao) {
  const std::function<void(TZeltNFeDANFeESCPOS&)> impressoes[] = {
      [](TZeltNFeDANFeESCPOS& d) { d.ImprimirINUTILIZACAO(nullptr); },
      [](TZeltNFeDANFeESCPOS& d) { d.ImprimirRelatorio({"x"}, 1, false, false); },
  };
  for (const auto& imprimir : impressoes) {
    Bancada fechada;
    fechada.p.Desativar();
    EXPECT_EQ(teste::Mensagem([&] { imprimir(fechada.danfe); }), "Não está Ativo");
    EXPECT_FALSE(fechada.p.Ativo());

    Bancada controlada;
    controlada.p.Desativar();
    controlada.p.ControlePorta = true;
    imprimir(controlada.danfe);
    EXPECT_FALSE(controlada.Saida().empty());
  }
}

// ---------------------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------------------

// Each missing link gives its message before anything reaches the printer's Buffer.
TEST(TZeltNFeDANFeESCPOSEventos, Falhas) {
  const TNFe nfe = fixtures::NFCeBasica();
  struct Caso {
    const char* nome;
    std::function<void(Bancada&)> preparar;
    std::function<void(TZeltNFeDANFeESCPOS&)> imprimir;
    const char* mensagem;
  };
  const auto semComponente = [](Bancada& b) { b.danfe.SetZeltNFe(nullptr); };
  const auto semImpressora = [](Bancada& b) { b.danfe.SetPosPrinter(nullptr); };
  const auto listaVazia = [](Bancada& b) { b.componente.NotasFiscais().Clear(); };
  const auto evento = [](TZeltNFeDANFeESCPOS& d) { d.ImprimirEVENTO(nullptr); };
  const auto inutilizacao = [](TZeltNFeDANFeESCPOS& d) { d.ImprimirINUTILIZACAO(nullptr); };
  const Caso casos[] = {
      {"evento sem componente", semComponente, evento, "Componente ZeltNFe não atribuído"},
      {"evento com lista vazia", listaVazia, evento,
       "XML da NFe não informado, obrigatório para o modelo ESCPOS"},
      {"evento de um documento sem componente", semComponente,
       [&](TZeltNFeDANFeESCPOS& d) { d.ImprimirDANFECancelado(&nfe); }, "Arquivo de Evento não informado!"},
      {"evento sem impressora", semImpressora, evento, "Componente PosPrinter não associado"},
      {"inutilização sem componente", semComponente, inutilizacao, "Componente ZeltNFe não atribuído"},
      {"inutilização de um documento sem componente", semComponente,
       [&](TZeltNFeDANFeESCPOS& d) { d.ImprimirINUTILIZACAO(&nfe); },
       "Objeto de inutilização não atribuído."},
      {"inutilização sem impressora", semImpressora, inutilizacao, "Componente PosPrinter não associado"},
      {"cupom verde sem impressora", semImpressora,
       [](TZeltNFeDANFeESCPOS& d) { d.ImprimirCupomVerde("qr", "msg", nullptr); },
       "Componente PosPrinter não associado"},
      {"cupom verde sem componente", semComponente,
       [](TZeltNFeDANFeESCPOS& d) { d.ImprimirCupomVerde("qr", "msg", nullptr); },
       "Componente ZeltNFe não atribuído"},
      {"relatório sem impressora", semImpressora,
       [](TZeltNFeDANFeESCPOS& d) { d.ImprimirRelatorio({"x"}, 1, false, false); },
       "Componente PosPrinter não associado"},
      {"PDF do evento", [](Bancada&) {}, [](TZeltNFeDANFeESCPOS& d) { d.ImprimirEVENTOPDF(nullptr); },
       "ImprimirEVENTOPDF não implementado em: TZeltNFeDANFeESCPOS"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Bancada b;
    b.p.Buffer().Add("ja estava");
    c.preparar(b);
    EXPECT_EQ(teste::Mensagem([&] { c.imprimir(b.danfe); }), c.mensagem);
    EXPECT_EQ(b.p.Buffer().Count(), 1);
    EXPECT_EQ(b.Saida(), "");
  }
}

}  // namespace
}  // namespace zelt
