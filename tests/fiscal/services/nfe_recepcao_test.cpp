// tests/fiscal/services/nfe_recepcao_test.cpp
// The lote authorization call on canned answers (no sockets):
//   - the enviNFe message: the signed documents cut as they were signed, idLote as given,
//     indSinc, the official schema; zipped: Base64 of a gzip member that gzip itself reads;
//   - the limits, each refused before any file is written or anything sent;
//   - the synchronous answers (authorized, denied, rejected lote, kept for later, a protocol of
//     another key, a wrong digest, escaped, prefixed) and what each leaves in the document and
//     on disk; the answer by receipt; the summaries; where the processed document is saved.
#include "fiscal/services/nfe_recepcao.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "apoio_lote.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::EnvelopeDeResposta;
using teste::InfRec;
using teste::MensagemDe;
using teste::ProtNFe;
using teste::RetEnviNFe;
using teste::TLoteDeTeste;

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

std::string RespostaAutorizacao(const std::string& ret) { return EnvelopeDeResposta("NFeAutorizacao4", ret); }

// The NFe element of the document's signed text, as the lote must carry it.
std::string NFeAssinada(NotaFiscal& nota) {
  const std::string& t = nota.XMLAssinado();
  const std::size_t a = t.find("<NFe");
  return t.substr(a, t.find("</NFe>") + 6 - a);
}

// A document of the list that carries a ready signed text of its own (no signing).
NotaFiscal& NotaComTexto(TLoteDeTeste& c, const std::string& assinado) {
  NotaFiscal& n = c.NFe.NotasFiscais().Add();
  n.NFe().Ide.cUF = 35;
  n.SetXMLAssinado(assinado);
  return n;
}

std::string EnviNFe(const std::string& idLote, const std::string& indSinc, const std::string& nfes) {
  return std::string("<enviNFe xmlns=\"") + kNs + "\" versao=\"4.00\"><idLote>" + idLote + "</idLote>" +
         indSinc + nfes + "</enviNFe>";
}

TEST(Recepcao, MensagemDoLote) {
  TLoteDeTeste c;
  NotaFiscal& nota = c.Nova();
  c.NFe.NotasFiscais().Assinar();
  const std::string nfe = NFeAssinada(nota);
  c.Fila({RespostaAutorizacao(RetEnviNFe(104, ProtNFe(nota, 100)))});
  TNFeRecepcao& e = c.NFe.WebServices().Enviar();
  e.SetLote(" 42");
  e.SetSincrono(false);  // an NFC-e goes synchronous all the same
  ASSERT_TRUE(e.Executar());
  EXPECT_EQ(e.Lote(), "42");
  EXPECT_TRUE(e.Sincrono());

  EXPECT_EQ(e.DadosMsg, EnviNFe(" 42", "<indSinc>1</indSinc>", nfe));
  EXPECT_EQ(nfe.find("<?xml"), std::string::npos);
  EXPECT_EQ(c.Acoes, (std::vector<std::string>{
                         "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"}));
  EXPECT_NE(c.Enviados[0].find("<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                               "NFeAutorizacao4\"><enviNFe "),
            std::string::npos);
  // The saved request is the message (a file of its own: with the UTF-8 declaration); with
  // idLote as the schema wants it, it is valid.
  EXPECT_EQ(teste::LerArquivo(c.Salvos() / "42-env-lot.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + e.DadosMsg);
  EXPECT_EQ(teste::ErrosDoXmllint(EnviNFe("42", "<indSinc>1</indSinc>", nfe),
                                  teste::Schema("PL_009_V4", "enviNFe_v4.00.xsd")),
            "");

  // A lote number with markup in it stays text.
  c.Fila({RespostaAutorizacao(RetEnviNFe(225, "", "Rejeição: Falha no Schema XML da NFe"))});
  e.SetLote("1</idLote><x>");
  EXPECT_FALSE(e.Executar());
  EXPECT_NE(e.DadosMsg.find("<idLote>1&lt;/idLote&gt;&lt;x&gt;</idLote>"), std::string::npos);
}

// Zipped: the action ends in ZIP, the body element is nfeDadosMsgZip, and its content is the
// Base64 of a gzip member (no name, time 0, system 255) that gzip unpacks into the declaration
// and the message that would have gone unzipped.
TEST(Recepcao, LoteZipado) {
  TLoteDeTeste c;
  NotaFiscal& nota = c.Nova();
  c.NFe.NotasFiscais().Assinar();
  const std::string nfe = NFeAssinada(nota);
  TNFeRecepcao& e = c.NFe.WebServices().Enviar();
  e.SetLote("7");
  e.SetZipado(true);
  c.Fila({RespostaAutorizacao(RetEnviNFe(104, ProtNFe(nota, 100)))});
  ASSERT_TRUE(e.Executar());

  EXPECT_EQ(c.Acoes, (std::vector<std::string>{
                         "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP"}));
  EXPECT_NE(c.Enviados[0].find("<nfeDadosMsgZip xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                               "NFeAutorizacao4\">" + e.DadosMsg + "</nfeDadosMsgZip>"),
            std::string::npos);
  const std::string gz = DecodificarBase64(e.DadosMsg);
  ASSERT_GE(gz.size(), 10u);
  EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
  teste::PastaDescartavel pasta("zelt-zip");
  teste::GravarArquivo(pasta / "lote.gz", gz);
  const teste::TSaidaComando r = teste::ExecutarComando("gzip -dc " + teste::Aspas(pasta / "lote.gz"));
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.texto, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + EnviNFe("7", "<indSinc>1</indSinc>", nfe));
  EXPECT_TRUE(nota.Confirmada());
}

// Each refusal comes before anything is written or sent; the limits themselves pass.
TEST(Recepcao, LimitesAntesDeQualquerArquivo) {
  // The lote's fixed parts around one NFC-e: the message has exactly `total` characters.
  const std::string casca = EnviNFe("1", "<indSinc>1</indSinc>", "");
  const auto nfceDeTamanho = [&](std::size_t total) {
    const std::size_t recheio = total - casca.size() - std::string("<NFe></NFe>").size();
    return "<NFe>" + std::string(recheio, 'x') + "</NFe>";
  };
  const std::string nfe = std::string("<NFe xmlns=\"") + kNs + "\"/></NFe>";
  struct Caso {
    const char* nome;
    std::function<void(TLoteDeTeste&)> preparar;
    std::string erro;  // "": sent
  };
  const Caso casos[] = {
      {"uma NFC-e", [&](TLoteDeTeste& c) { NotaComTexto(c, nfe); }, ""},
      {"duas NFC-e",
       [&](TLoteDeTeste& c) {
         NotaComTexto(c, nfe);
         NotaComTexto(c, nfe);
       },
       "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2"},
      {"50 NF-e",
       [&](TLoteDeTeste& c) {
         c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
         for (int i = 0; i < 50; ++i) NotaComTexto(c, nfe);
       },
       ""},
      {"51 NF-e",
       [&](TLoteDeTeste& c) {
         c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
         for (int i = 0; i < 51; ++i) NotaComTexto(c, nfe);
       },
       "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"},
      {"512.000 caracteres", [&](TLoteDeTeste& c) { NotaComTexto(c, nfceDeTamanho(512000)); }, ""},
      {"512.001 caracteres", [&](TLoteDeTeste& c) { NotaComTexto(c, nfceDeTamanho(512001)); },
       "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 500 Kbytes"},
      {"outro ambiente",
       [&](TLoteDeTeste& c) { NotaComTexto(c, nfe).NFe().Ide.tpAmb = TpcnTipoAmbiente::taProducao; },
       "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
       "(Configuracoes.WebServices.Ambiente)"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    k.preparar(c);
    c.Fila({RespostaAutorizacao(RetEnviNFe(103, InfRec("351000000000001"), "Lote recebido com sucesso"))});
    TNFeRecepcao& e = c.NFe.WebServices().Enviar();
    e.SetLote("1");
    if (k.erro.empty()) {
      e.Executar();
      EXPECT_EQ(c.Enviados.size(), 1u);
      EXPECT_TRUE(fs::exists(c.Salvos() / "1-env-lot.xml"));
    } else {
      EXPECT_EQ(MensagemDe([&] { e.Executar(); }), k.erro);
      EXPECT_TRUE(c.Enviados.empty());
      EXPECT_TRUE(c.ArquivosSalvos().empty());
      EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
    }
  }
}

// The synchronous answers. Only an authorized document's own protocol is merged: then its XML
// is the nfeProc (valid for the official schema) and it is saved; any other answer leaves the
// document as it was signed.
TEST(Recepcao, RespostasSincronas) {
  struct Caso {
    const char* nome;
    std::function<std::string(NotaFiscal&)> resposta;
    bool resultado;
    int cStat;
    std::string xMotivo;
    std::string msg;      // the service's Msg ("" = xMotivo)
    std::string recibo;
    std::string arquivoResposta;
  };
  const std::string outraChave = teste::ChaveDoDocumento(
      [] { TNFe n = fixtures::NFCeExemplo(); n.Ide.nNF = 999; return n; }(), 1);
  const auto escapar = [](const std::string& s) {
    return SubstituirTudo(SubstituirTudo(SubstituirTudo(s, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  };
  const Caso casos[] = {
      {"100", [](NotaFiscal& n) { return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 100))); }, true, 100,
       "Autorizado o uso da NF-e", "", "", "5-pro-lot.xml"},
      {"150 fora de prazo",
       [](NotaFiscal& n) {
         return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 150, "Autorizado o uso da NF-e, autorização fora de prazo")));
       },
       true, 150, "Autorizado o uso da NF-e, autorização fora de prazo", "", "", "5-pro-lot.xml"},
      {"outro elemento de resultado",
       [](NotaFiscal& n) {
         return EnvelopeDeResposta("NFeAutorizacao4", RetEnviNFe(104, ProtNFe(n, 100)), "nfeAutorizacaoLoteResult");
       },
       true, 100, "Autorizado o uso da NF-e", "", "", "5-pro-lot.xml"},
      {"resultado escapado", [&](NotaFiscal& n) { return RespostaAutorizacao(escapar(RetEnviNFe(104, ProtNFe(n, 100)))); },
       true, 100, "Autorizado o uso da NF-e", "", "", "5-pro-lot.xml"},
      {"110 denegada", [](NotaFiscal& n) { return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 110, "Uso Denegado"))); },
       false, 110, "Uso Denegado", "", "", "5-pro-lot.xml"},
      {"204 rejeitada",
       [](NotaFiscal& n) {
         return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 204, "Rejeição: Duplicidade de NF-e")));
       },
       false, 204, "Rejeição: Duplicidade de NF-e", "", "", "5-pro-lot.xml"},
      {"225 sem protocolo",
       [](NotaFiscal&) { return RespostaAutorizacao(RetEnviNFe(225, "", "Rejeição: Falha no Schema XML da NFe")); }, false,
       225, "Rejeição: Falha no Schema XML da NFe", "", "", "5-pro-lot.xml"},
      {"103 com recibo em infRec",
       [](NotaFiscal&) {
         return RespostaAutorizacao(RetEnviNFe(103, InfRec("351000000000077"), "Lote recebido com sucesso"));
       },
       false, 103, "Lote recebido com sucesso", "", "351000000000077", "351000000000077-pro-rec.xml"},
      {"103 com nRec na raiz",
       [](NotaFiscal&) {
         return RespostaAutorizacao(RetEnviNFe(103, "<nRec>351000000000078</nRec>", "Lote recebido com sucesso"));
       },
       false, 103, "Lote recebido com sucesso", "", "351000000000078", "351000000000078-pro-rec.xml"},
      {"protocolo de outra chave",
       [&](NotaFiscal& n) {
         return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(outraChave, 100, "Autorizado o uso da NF-e",
                                                    n.NFe().signature.DigestValue)));
       },
       false, 100, "Autorizado o uso da NF-e", "Protocolo sem NF-e correspondente no lote: " + outraChave, "",
       "5-pro-lot.xml"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    NotaFiscal& nota = c.Nova();
    c.NFe.NotasFiscais().Assinar();
    const std::string assinado = nota.XMLOriginal();
    c.Fila({k.resposta(nota)});
    TNFeRecepcao& e = c.NFe.WebServices().Enviar();
    e.SetLote("5");
    EXPECT_EQ(e.Executar(), k.resultado);
    EXPECT_EQ(e.cStat(), k.cStat);
    EXPECT_EQ(e.xMotivo(), k.xMotivo);
    EXPECT_EQ(e.Msg, k.msg.empty() ? k.xMotivo : k.msg);
    EXPECT_EQ(e.Recibo(), k.recibo);
    EXPECT_TRUE(fs::exists(c.Salvos() / k.arquivoResposta)) << k.arquivoResposta;

    const TProcNFe& p = nota.NFe().procNFe;
    const std::string arquivo = nota.CalcularNomeArquivoCompleto();
    if (!k.resultado) {
      EXPECT_EQ(p, TProcNFe()) << "nada mesclado";
      EXPECT_EQ(nota.XMLOriginal(), assinado);
      EXPECT_EQ(teste::LerArquivo(arquivo), assinado);  // as saved when it was signed
      EXPECT_EQ(e.Protocolo(), k.cStat == 100 ? "135240000000001" : "");
      continue;
    }
    EXPECT_EQ(e.Protocolo(), "135240000000001");
    EXPECT_EQ(p.cStat, k.cStat);
    EXPECT_EQ(p.nProt, "135240000000001");
    EXPECT_EQ(p.chNFe, nota.NumID());
    EXPECT_EQ(p.digVal, nota.NFe().signature.DigestValue);
    EXPECT_EQ(p.xMotivo, k.xMotivo);
    EXPECT_EQ(p.tpAmb, TpcnTipoAmbiente::taHomologacao);
    EXPECT_EQ(p.verAplic, "SP_NFE_PL009_V4");
    EXPECT_EQ(p.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
    EXPECT_NE(p.XML_prot.find("<infProt Id=\"ID135240000000001\">"), std::string::npos) << p.XML_prot;
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.XMLOriginal().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=", 0),
              0u);
    EXPECT_NE(nota.XMLOriginal().find(NFeAssinada(nota)), std::string::npos);
    EXPECT_EQ(teste::LerArquivo(arquivo), nota.XMLOriginal());
    EXPECT_EQ(nota.NomeArq(), arquivo);
    EXPECT_EQ(teste::ErrosDoXmllint(nota.XMLOriginal(), teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  }
}

// Answers the authority never gives, and answers the parser refuses: each fails the call with
// its reason (never an empty message), nothing is merged, and the document stays as signed.
TEST(Recepcao, RespostasQueNaoConferemSaoRecusadas) {
  const std::string naoConfere = "Resposta do webservice não corresponde ao que foi enviado: ";
  const std::string invalida = "Resposta do webservice inválida: ";
  const auto escapar = [](const std::string& s) {
    return SubstituirTudo(SubstituirTudo(SubstituirTudo(s, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  };
  const auto aninhado = [](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += "<a>";
    for (int i = 0; i < n; ++i) r += "</a>";
    return r;
  };
  struct Caso {
    const char* nome;
    std::function<std::string(NotaFiscal&)> resposta;
    std::string mensagem;  // the start of the message raised
  };
  const Caso casos[] = {
      {"retEnviNFe de outro namespace",
       [](NotaFiscal& n) {
         return RespostaAutorizacao(SubstituirTudo(RetEnviNFe(104, ProtNFe(n, 100)), "portalfiscal.inf.br/nfe\"", "outro/nfe\""));
       },
       naoConfere + "elemento \"retEnviNFe\" do namespace \"http://www.outro/nfe\""},
      {"dois protocolos para a chave, 100 e 110",
       [](NotaFiscal& n) { return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 100) + ProtNFe(n, 110, "Uso Denegado"))); },
       naoConfere + "mais de um protocolo para a chave "},
      {"cStat com brancos",
       [](NotaFiscal& n) {
         return RespostaAutorizacao(SubstituirTudo(RetEnviNFe(104, ProtNFe(n, 100)), "<cStat>100<", "<cStat> 100 <"));
       },
       naoConfere + "cStat \" 100 \" não é um código"},
      {"protocolo de produção numa homologação",
       [](NotaFiscal& n) {
         return RespostaAutorizacao(RetEnviNFe(104, SubstituirTudo(ProtNFe(n, 100), "<tpAmb>2<", "<tpAmb>1<")));
       },
       naoConfere + "tpAmb 1 em \"infProt\", de outro ambiente"},
      {"bytes depois do envelope",
       [](NotaFiscal& n) { return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 100))) + "<x/>"; }, invalida},
      {"DOCTYPE simples",
       [](NotaFiscal& n) {
         return SubstituirTudo(RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 100))), "?><soap:", "?><!DOCTYPE soap:Envelope><soap:");
       },
       invalida + "Documento XML com DOCTYPE não é aceito"},
      {"entidade num resultado escapado",
       [&](NotaFiscal& n) {
         return RespostaAutorizacao(escapar("<!DOCTYPE r [<!ENTITY e \"100\">]>" +
                                    SubstituirTudo(RetEnviNFe(104, ProtNFe(n, 100)), "<cStat>104<", "<cStat>&e;<")));
       },
       invalida + "Documento XML com DOCTYPE não é aceito"},
      {"100.000 níveis",
       [&](NotaFiscal& n) {
         return RespostaAutorizacao(SubstituirTudo(RetEnviNFe(104, ProtNFe(n, 100)), "</retEnviNFe>", aninhado(100'000) + "</retEnviNFe>"));
       },
       invalida},
      {"UTF-8 inválido",
       [](NotaFiscal& n) { return RespostaAutorizacao(RetEnviNFe(104, ProtNFe(n, 100, "Autoriza\xC3\x28\xE3o"))); }, invalida},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    NotaFiscal& nota = c.Nova();
    c.NFe.NotasFiscais().Assinar();
    const std::string assinado = nota.XMLOriginal();
    c.Fila({k.resposta(nota)});
    TNFeRecepcao& e = c.NFe.WebServices().Enviar();
    e.SetLote("5");
    const std::string msg = MensagemDe([&] { e.Executar(); });
    EXPECT_EQ(msg.rfind(k.mensagem, 0), 0u) << msg;
    EXPECT_GT(msg.size(), invalida.size()) << msg;  // a reason follows
    EXPECT_EQ(nota.NFe().procNFe, TProcNFe());
    EXPECT_EQ(nota.XMLOriginal(), assinado);
  }

  // A genuine answer declared ISO-8859-1 is read, its text as UTF-8.
  TLoteDeTeste c;
  NotaFiscal& nota = c.Nova();
  c.NFe.NotasFiscais().Assinar();
  c.Fila({SubstituirTudo(RespostaAutorizacao(RetEnviNFe(104, ProtNFe(nota, 100, "Autoriza\xE7\xE3o de uso"))),
                         "encoding=\"utf-8\"", "encoding=\"ISO-8859-1\"")});
  TNFeRecepcao& e = c.NFe.WebServices().Enviar();
  e.SetLote("5");
  EXPECT_TRUE(e.Executar()) << e.Msg;
  EXPECT_EQ(nota.NFe().procNFe.xMotivo, "Autorização de uso");

  // The authorities' named accent references are no fault of the answer, written in its
  // markup or escaped in its result.
  for (const bool escapado : {false, true}) {
    SCOPED_TRACE(escapado ? "escapado" : "marcação");
    TLoteDeTeste d;
    NotaFiscal& n = d.Nova();
    d.NFe.NotasFiscais().Assinar();
    const std::string ret = RetEnviNFe(104, ProtNFe(n, 100, "Autoriza&ccedil;&atilde;o de uso"));
    d.Fila({RespostaAutorizacao(escapado ? SubstituirTudo(SubstituirTudo(ret, "<", "&lt;"), ">", "&gt;") : ret)});
    TNFeRecepcao& r = d.NFe.WebServices().Enviar();
    r.SetLote("6");
    EXPECT_TRUE(r.Executar()) << r.Msg;
    EXPECT_EQ(n.NFe().procNFe.xMotivo, "Autorização de uso");
  }
}

// A protocol whose digest is not the document's: the call raises with the key, the document
// keeps its signed text, the answer is on disk. With ValidarDigest off it is taken.
TEST(Recepcao, DigestValueQueNaoConfere) {
  for (const bool validar : {true, false}) {
    SCOPED_TRACE(validar ? "ValidarDigest" : "sem ValidarDigest");
    TLoteDeTeste c;
    c.NFe.Configuracoes().Geral().SetValidarDigest(validar);
    NotaFiscal& nota = c.Nova();
    c.NFe.NotasFiscais().Assinar();
    const std::string assinado = nota.XMLOriginal();
    c.Fila({RespostaAutorizacao(RetEnviNFe(104, ProtNFe(nota.NumID(), 100, "Autorizado o uso da NF-e",
                                                "AAAAAAAAAAAAAAAAAAAAAAAAAAA=")))});
    TNFeRecepcao& e = c.NFe.WebServices().Enviar();
    e.SetLote("9");
    if (validar) {
      EXPECT_EQ(MensagemDe([&] { e.Executar(); }),
                "DigestValue do documento " + nota.NumID() + " não confere.");
      EXPECT_FALSE(nota.Confirmada());
      EXPECT_EQ(nota.XMLOriginal(), assinado);
      EXPECT_TRUE(fs::exists(c.Salvos() / "9-pro-lot.xml"));
      EXPECT_EQ(c.Linhas.back().rfind("ERRO: DigestValue do documento ", 0), 0u);
    } else {
      EXPECT_TRUE(e.Executar());
      EXPECT_TRUE(nota.Confirmada());
    }
  }
}

// By receipt (an NF-e, Sincrono off): the receipt, its time and the average wait are read from
// the answer; the files are named by the lote; the summary gives them.
TEST(Recepcao, RespostaPorRecibo) {
  TLoteDeTeste c;
  NotaFiscal& nota = c.NovaNFe();
  c.NFe.NotasFiscais().Assinar();
  c.Fila({RespostaAutorizacao(RetEnviNFe(103, InfRec("351000000000123", 3), "Lote recebido com sucesso"))});
  TNFeRecepcao& e = c.NFe.WebServices().Enviar();
  e.SetLote("31");
  ASSERT_TRUE(e.Executar());
  EXPECT_FALSE(e.Sincrono());
  EXPECT_EQ(TrechoEntre(e.DadosMsg, "</idLote>", "<NFe"), "<indSinc>0</indSinc>");
  EXPECT_EQ(e.cStat(), 103);
  EXPECT_EQ(e.Recibo(), "351000000000123");
  EXPECT_EQ(e.TMed(), 3);
  EXPECT_EQ(e.dhRecbto(), TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
  EXPECT_EQ(e.NFeRetorno().infRec.nRec, "351000000000123");
  EXPECT_EQ(e.NFeRetorno().tpAmb, TZeltTipoAmbiente::taHomologacao);
  EXPECT_EQ(e.Msg, "Lote recebido com sucesso");
  EXPECT_EQ(c.ArquivosSalvos(),
            (std::vector<std::string>{"31-env-lot-soap.xml", "31-env-lot.xml", "31-rec-soap.xml", "31-rec.xml"}));
  EXPECT_FALSE(nota.Confirmada());
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Status Código: 103 \r\nStatus Descrição: Lote recebido com sucesso \r\nUF: SP \r\n"
            "Recibo: 351000000000123 \r\nRecebimento: 06/05/2024 10:20:31 \r\nTempo Médio: 3 \r\n");

  // A synchronous summary gives the receipt time and the answer's own key instead.
  TLoteDeTeste s;
  NotaFiscal& nfce = s.Nova();
  s.NFe.NotasFiscais().Assinar();
  s.Fila({RespostaAutorizacao(RetEnviNFe(104, ProtNFe(nfce, 100)))});
  s.NFe.WebServices().Enviar().SetLote("1");
  ASSERT_TRUE(s.NFe.WebServices().Enviar().Executar());
  EXPECT_EQ(s.Linhas.back(),
            "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Status Código: 100 \r\nStatus Descrição: Autorizado o uso da NF-e \r\nUF: SP \r\n"
            "dhRecbto: 06/05/2024 10:20:31 \r\nchNFe:  \r\n");
}

// Where an authorized document goes: over the file it was loaded from (when it exists) and
// under its standard name; nowhere with Salvar off; with SalvarApenasNFeProcessadas only the
// processed text is ever saved.
TEST(Recepcao, OndeODocumentoProcessadoESalvo) {
  struct Caso {
    const char* nome;
    bool salvar;
    bool apenasProcessadas;
    bool deArquivo;  // loaded from a file of its own
  };
  const Caso casos[] = {
      {"padrão", true, false, false},
      {"carregada de um arquivo", true, false, true},
      {"apenas processadas", true, true, false},
      {"sem salvar", false, false, false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    TArquivosConfNFe& arq = c.NFe.Configuracoes().Arquivos();
    arq.SetSalvar(k.salvar);
    arq.SetSalvarApenasNFeProcessadas(k.apenasProcessadas);
    NotaFiscal& nota = c.Nova();
    c.NFe.NotasFiscais().Assinar();
    const fs::path padrao = nota.CalcularNomeArquivoCompleto();
    EXPECT_EQ(fs::exists(padrao), k.salvar && !k.apenasProcessadas);
    const fs::path origem = c.Pasta / "entrada" / "venda.xml";
    if (k.deArquivo) {
      fs::create_directories(origem.parent_path());
      teste::GravarArquivo(origem, nota.XMLAssinado());
      c.NFe.NotasFiscais().Clear();
      ASSERT_TRUE(c.NFe.NotasFiscais().LoadFromFile(origem.string()));
    }
    NotaFiscal& enviada = c.NFe.NotasFiscais()[0];
    c.Fila({RespostaAutorizacao(RetEnviNFe(104, ProtNFe(enviada, 100)))});
    c.NFe.WebServices().Enviar().SetLote("1");
    ASSERT_TRUE(c.NFe.WebServices().Enviar().Executar());
    ASSERT_TRUE(enviada.Confirmada());
    EXPECT_EQ(fs::exists(padrao), k.salvar);
    if (k.salvar) {
      EXPECT_EQ(teste::LerArquivo(padrao), enviada.XMLOriginal());
    }
    if (k.deArquivo) {
      EXPECT_EQ(teste::LerArquivo(origem), enviada.XMLOriginal());
    }
  }
}

}  // namespace
}  // namespace zelt
