// bench/lote_bench.cpp
// The lote services without sockets (the answer comes back from the component's transmit
// event, nothing is saved), to show that building and reading the messages costs little next
// to signing and the network:
//   BM_LoteDe50NFe/0|1        the enviNFe of 50 documents of 10,000 characters each (the
//                             authority's 500 KB), plain (0) or zipped (1), up to reading a
//                             receipt answer: watch for appends that grow quadratically
//   BM_AutorizacaoNFCe        one synchronous NFC-e exchange with its answer read, the
//                             protocol checked and merged and the nfeProc built
//   BM_RetConsReci50          reading a receipt answer with 50 protocols
// Build with -DZELT_BENCH=ON, Release for figures that mean something.
#include <benchmark/benchmark.h>

#include <string>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_cons_reci_dfe.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "tests/fixtures/documentos.hpp"
#include "tests/support/pki_de_teste.hpp"

namespace zelt {
namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// Wraps an answer in the SOAP body. The service name becomes part of the nfeResultMsg namespace,
// so callers pass the same name to Preparar, which uses it as the last part of the address.
std::string Envelope(const std::string& servico, const std::string& ret) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"" + kNs + "/wsdl/" + servico + "\">" + ret + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// One authorised protocol (cStat 100). Only the key and the digest vary: BM_AutorizacaoNFCe passes
// those of the note it signed, since its protocol is checked against the note, while
// BM_RetConsReci50 only needs text to parse.
std::string Protocolo(const std::string& chave, const std::string& digVal) {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000001\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
         "<chNFe>" + chave + "</chNFe><dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto><nProt>135240000000001</nProt>"
         "<digVal>" + digVal + "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
         "</protNFe>";
}

// A component for SP homologation that saves nothing and answers every send with resposta.
void Preparar(TZeltNFe& nfe, TpcnModeloDF modelo, const std::string& servico, const std::string& resposta) {
  TConfiguracoesNFe& c = nfe.Configuracoes();
  c.Geral().SetModeloDF(modelo);
  // Saving is switched off in all three groups of settings, otherwise disk writes would enter the
  // times.
  c.Geral().SetSalvar(false);
  c.Arquivos().SetSalvar(false);
  c.WebServices().SetSalvar(false);
  c.WebServices().SetUF("SP");
  c.WebServices().SetAmbiente(TpcnTipoAmbiente::taHomologacao);
  // The schema path starts from the source folder fixed at build time, so the benchmark can run
  // from any working directory.
  c.Arquivos().SetPathSchemas(std::string(ZELT_SOURCE_DIR) + "/schemas/PL_009_V4");
  const std::string base = "https://autoridade.test/ws/";
  // Both models get an address for SP homologation, matching the UF and environment set above, so
  // one setup serves the NF-e and the NFC-e benchmarks.
  c.WebServices().SetParamsTexto("[NFe_SP_H]\r\nNfeAutorizacao_4.00=" + base + servico + "\r\n[NFCe_SP_H]\r\n" +
                                 "NfeAutorizacao_4.00=" + base + servico + "\r\nURL-QRCode_2.00=" + base +
                                 "qrcode\r\nURL-ConsultaNFCe_2.00=" + base + "consulta\r\n");
  // The answer is captured by value because callers pass a temporary that is gone once Preparar
  // returns. The request is ignored, and a second call to Preparar replaces the answer.
  nfe.OnTransmit = [resposta](const std::string&, const std::string&, const std::string&, const std::string&,
                              std::string& r, int& http, int&) {
    r = resposta;
    http = 200;
  };
}

void BM_LoteDe50NFe(benchmark::State& state) {
  TZeltNFe nfe;
  Preparar(nfe, TpcnModeloDF::moNFe, "NFeAutorizacao4",
           Envelope("NFeAutorizacao4",
                    "<retEnviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                    "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto><infRec><nRec>351000000000001</nRec>"
                    "<tMed>1</tMed></infRec></retEnviNFe>"));
  // The tags and namespace add 54 characters to the 9,950 of filler, so each document has 10,004
  // characters and the fifty together 500,200.
  const std::string documento = "<NFe xmlns=\"" + kNs + "\">" + std::string(10000 - 50, 'x') + "</NFe>";
  for (int i = 0; i < 50; ++i) {
    NotaFiscal& n = nfe.NotasFiscais().Add();
    n.NFe().Ide.cUF = 35;
    n.SetXMLAssinado(documento);
  }
  TNFeRecepcao& e = nfe.WebServices().Enviar();
  e.SetLote("1");
  e.SetZipado(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(e.Executar());
  // Bytes are counted on the nominal size before zipping, so the plain and the zipped rows can be
  // compared directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 50 * 10000);
}
BENCHMARK(BM_LoteDe50NFe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AutorizacaoNFCe(benchmark::State& state) {
  TZeltNFe nfe;
  TConfiguracoesNFe& c = nfe.Configuracoes();
  c.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  c.Geral().SetIdCSC("1");
  c.Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF0123");
  c.Certificados().SetArquivoPFX((teste::PkiTeste() / "a1.pfx").string());
  c.Certificados().SetSenha("1234");
  NotaFiscal& nota = nfe.NotasFiscais().Add();
  nota.NFe() = fixtures::NFCeExemplo();
  // Signing comes after the model, UF and environment are set. The answer stays empty for now
  // because it must quote the digest that only signing produces; no Executar runs before the
  // second Preparar supplies it.
  Preparar(nfe, TpcnModeloDF::moNFCe, "NFeAutorizacao4", "");
  nota.Assinar();
  // The signed text is kept so that each iteration can start from it, leaving the signature itself
  // out of the time.
  const std::string assinado = nota.XMLAssinado();
  Preparar(nfe, TpcnModeloDF::moNFCe, "NFeAutorizacao4",
           Envelope("NFeAutorizacao4",
                    "<retEnviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                    "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto>" +
                        Protocolo(nota.NumID(), nota.NFe().signature.DigestValue) + "</retEnviNFe>"));
  TNFeRecepcao& e = nfe.WebServices().Enviar();
  e.SetLote("1");
  for (auto _ : state) {
    // Executar merges the protocol into the note. Clearing procNFe and putting the signed XML back
    // makes each iteration authorise a note without a protocol, as the first one did.
    nota.NFe().procNFe = TProcNFe();
    nota.SetXMLOriginal(assinado);
    if (!e.Executar()) state.SkipWithError(e.Msg.c_str());
  }
}
BENCHMARK(BM_AutorizacaoNFCe)->Unit(benchmark::kMicrosecond);

void BM_RetConsReci50(benchmark::State& state) {
  std::string ret = "<retConsReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                    "<nRec>351000000000001</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>2024-05-06T10:20:35-03:00</dhRecbto>";
  // Counting from 1000 keeps the number at four digits (1000 to 1049), so each key is distinct and
  // has 30 + 4 + 10 = 44 digits.
  for (int i = 0; i < 50; ++i)
    ret += Protocolo("352405123456780001955500100000" + std::to_string(1000 + i) + "1482135794",
                     "UgDvkjXl8FxRHRvIgXe8kZk1swY=");
  ret += "</retConsReciNFe>";
  for (auto _ : state) {
    // A new reader each time, so the count below comes from this reading alone; its construction
    // and the loading of the text are part of the time.
    TRetConsReciDFe r("NFe");
    r.Leitor.SetArquivo(ret);
    benchmark::DoNotOptimize(r.LerXML());
    // A reading that dropped protocols would look faster, so it is reported as an error instead of
    // a figure.
    if (r.ProtDFe.Count() != 50) state.SkipWithError("protocolos não lidos");
  }
}
BENCHMARK(BM_RetConsReci50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelt
