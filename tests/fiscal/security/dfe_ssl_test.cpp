// tests/fiscal/security/dfe_ssl_test.cpp
// The facade: provider selection, the base providers' refusals, signing through the signer or
// the AntesDeAssinar handler, the direct and the threaded send with one lock, digests and HMAC.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio_teste.hpp"
#include "http_falso.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::THttpFalso;
using teste::TRoteiroHttp;

// A facade with no signer installed still runs its own checks before it reaches the provider. The
// schema path is tested first for being empty and then for existing on disk, and each has its own
// message; only a path that exists gets as far as the provider's "não suportado". That is why
// s.xsd is really written to the temporary folder, while falta.xsd is not.
TEST(DfeSSL, ProvedoresBaseRecusam) {
  TDFeSSL ssl;
  EXPECT_EQ(MensagemDe([&] { ssl.Assinar("<a/>", "a", "a"); }),
            "TDFeSSLXmlSignClass.Assinar, não implementado");
  std::string msg = "anterior";
  PastaTemporaria pasta;
  GravarArquivo(pasta / "s.xsd", "<xs:schema/>");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", pasta / "s.xsd", msg); }),
            "\"Validar\" não suportado em: TDFeSSLXmlSignClass");
  // msg started as "anterior", so an empty text here shows that Validar clears the caller's
  // message even when it ends by throwing.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(MensagemDe([&] { ssl.VerificarAssinatura("<a/>", msg); }),
            "\"ValidarAssinatura\" não suportado em: TDFeSSLXmlSignClass");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", "", msg); }), "Arquivo de Schema não especificado");
  EXPECT_EQ(MensagemDe([&] { ssl.Validar("<a/>", pasta / "falta.xsd", msg); }),
            "Arquivo \r\n" + (pasta / "falta.xsd") + "\r\nNão encontrado");

  // With no transport the send goes nowhere, and the status check fails with codes 0 and 0.
  ssl.SetUseCertificateHTTP(false);
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<a/>", "https://h/ws", "acao"); }),
            "Erro Interno: 0\r\nErro HTTP: 0\r\nURL: https://h/ws\r\n\r\n");
  // The last argument turns off the status check: the same send that threw just above now returns
  // an empty answer.
  EXPECT_EQ(ssl.Enviar("<a/>", "https://h/ws", "acao", "", "", false), "");

  // A refused library leaves the provider in place.
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  // The address is kept, not just the name, so the test can tell the same provider object from a
  // new one of the same class. It is compared before the next successful switch, which puts
  // another provider in place.
  TDFeSSLCryptClass* antes = &ssl.SSLCryptClass();
  EXPECT_THROW(ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom), EZeltDFeException);
  EXPECT_EQ(&ssl.SSLCryptClass(), antes);
  EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeOpenSSL");
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeWinCrypt");
}

// A signer that marks what it signed, so that the facade's rules around it show.
class TAssinadorFalso : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;
  std::string Resultado;  // empty: echo the input + "<Signature/>"
  // Uses only the XML and ignores the element names and the other texts. The echo drops the
  // declaration, so any declaration in the facade's result was put there by the facade and not by
  // this signer.
  std::string Assinar(const std::string& xml, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&) override {
    ++Chamadas;
    return Resultado.empty() ? SemDecl(xml) + "<Signature/>" : Resultado;
  }
  int Chamadas = 0;

 private:
  // Cuts everything up to and including the first "?>": "<?xml version=\"1.0\"?><a/>" gives
  // "<a/>". A text without "?>" comes back whole.
  static std::string SemDecl(const std::string& x) {
    const std::size_t p = x.find("?>");
    return p == std::string::npos ? x : x.substr(p + 2);
  }
};

// The facade remembers a UTF-8 declaration found in the input and puts it back on the signer's
// result. If the signer returned a declaration of its own, the input's one takes its place, so the
// result never has two. An ISO-8859-1 declaration is not restored, and an input without one gains
// none.
TEST(DfeSSL, AssinarGuardaADeclaracaoUTF8) {
  TDFeSSL ssl;
  auto assinador = std::make_unique<TAssinadorFalso>(ssl);
  // Taken before the move, because the facade owns the signer from then on. The pointer stays
  // usable only while ssl lives and keeps this signer.
  TAssinadorFalso* a = assinador.get();
  ssl.DefinirSSLXmlSignClass(std::move(assinador));
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

  // An empty devolvido puts the fake signer in echo mode; any other text is returned by it as it
  // stands.
  struct Caso { const char* nome; std::string entrada; std::string devolvido; std::string esperado; };
  const Caso casos[] = {
      {"declaracao UTF-8 devolvida", decl + "<a/>", "", decl + "<a/><Signature/>"},
      {"assinador mudou a declaracao", decl + "<a/>", "<?xml version=\"1.0\"?><a/><S/>", decl + "<a/><S/>"},
      {"sem declaracao", "<a/>", "", "<a/><Signature/>"},
      {"outra codificacao nao e guardada", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "", "<a/><Signature/>"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    a->Resultado = k.devolvido;
    EXPECT_EQ(ssl.Assinar(k.entrada, "a", "a"), k.esperado);
  }

  // A handler that leaves the text alone lets the signer sign; one that changes it replaces it.
  int antes = a->Chamadas;
  a->Resultado.clear();
  ssl.AntesDeAssinar = [](std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&) {};
  EXPECT_EQ(ssl.Assinar("<a/>", "a", "a"), "<a/><Signature/>");
  EXPECT_EQ(a->Chamadas, antes + 1);
  // The handler receives the XML by reference and edits it in place; the second argument is the
  // document element, which is why "NFe" shows up in the expected text.
  ssl.AntesDeAssinar = [](std::string& xml, const std::string& doc, const std::string&,
                          const std::string&, const std::string&, const std::string&) {
    xml += "<assinado-por-fora doc=\"" + doc + "\"/>";
  };
  EXPECT_EQ(ssl.Assinar("<a/>", "NFe", "infNFe"), "<a/><assinado-por-fora doc=\"NFe\"/>");
  // Still antes + 1: the call with the changing handler did not reach the signer, otherwise the
  // count would be antes + 2.
  EXPECT_EQ(a->Chamadas, antes + 1);
}

// The digest comes from the part after "#" in the SignatureMethod algorithm. Upper case is
// accepted, and so is a space before "/>". A text with no such method and a method with an unknown
// name fail with different messages.
TEST(DfeSSL, DigestDaAssinaturaNoXml) {
  const std::string ds = "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#";
  const std::string more = "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#";
  struct Caso { std::string xml; TSSLDgst digest; const char* erro; };
  for (const Caso& k : {Caso{ds + "rsa-sha1\"/>", TSSLDgst::dgstSHA1, ""},
                        Caso{more + "rsa-sha256\" />", TSSLDgst::dgstSHA256, ""},
                        Caso{more + "RSA-SHA512\"/>", TSSLDgst::dgstSHA512, ""},
                        Caso{"<Signature/>", TSSLDgst::dgstSHA1,
                             "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
                        Caso{ds + "dsa-sha1\"/>", TSSLDgst::dgstSHA1,
                             "Digest Algorithm, \"dsa-sha1\" não suportado"}}) {
    SCOPED_TRACE(k.xml);
    // An empty erro marks a case that must succeed. In the failing cases the digest field is not
    // looked at.
    if (*k.erro)
      EXPECT_EQ(MensagemDe([&] { TDFeSSLXmlSignClass::ObterDigestDoXML(k.xml); }), k.erro);
    else
      EXPECT_EQ(TDFeSSLXmlSignClass::ObterDigestDoXML(k.xml), k.digest);
  }
}

// Each test drives the facade through a fake transport. FRoteiro is both the script the fake
// follows (status, answer, delay, failure) and the record of what it was asked to do. It is shared
// because a threaded send creates a further transport, which must follow and fill the same script.
class EnvioDaFachada : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoteiro = std::make_shared<TRoteiroHttp>();
    FSSL.DefinirSSLHttpClass(std::make_unique<THttpFalso>(FSSL, FRoteiro));
    // Sends with the client certificate on need a configured certificate, which this fixture does
    // not have.
    FSSL.SetUseCertificateHTTP(false);
    FSSL.SetRegistroLog([this](const std::string& l) { FLog.push_back(l); });
  }
  std::shared_ptr<TRoteiroHttp> FRoteiro;
  std::vector<std::string> FLog;
  // Declared last so that it is destroyed first: its log callback writes to FLog, which must still
  // exist while the facade is ending.
  TDFeSSL FSSL;
};

TEST_F(EnvioDaFachada, EnvioDireto) {
  EXPECT_EQ(FSSL.Enviar("<env/>", "https://h/ws", "acao", "", "Bearer x"), "<ok/>");
  EXPECT_EQ(FRoteiro->Eventos.front(), "inicio POST https://h/ws");
  EXPECT_EQ(FRoteiro->Corpos.front(), "<env/>");
  EXPECT_EQ(FRoteiro->Mimes.front(), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(FRoteiro->Cabecalhos.front(), std::vector<std::string>{"Authorization: Bearer x"});
  EXPECT_EQ(FSSL.HTTPResultCode(), 200);
  // An empty body turns the request into a GET, and an explicit MIME type replaces the SOAP
  // default seen in the first send.
  FSSL.Enviar("", "https://h/get", "", "text/xml");
  // Each request records a start and an end, so index 0 and 1 belong to the first send and index 2
  // is the start of the second.
  EXPECT_EQ(FRoteiro->Eventos[2], "inicio GET https://h/get");
  EXPECT_EQ(FRoteiro->Mimes.back(), "text/xml");

  FRoteiro->Status = 500;
  FRoteiro->Resposta = "<soap:Fault/>";
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<env/>", "https://h/ws", "acao"); }),
            "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://h/ws\r\nfalha simulada\r\n<soap:Fault/>");
  // A transport failure differs from a bad status: the HTTP code is 0, the answer text is left
  // out, and turning off the status check does not silence it.
  FRoteiro->Falhar = true;
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<env/>", "https://h/ws", "acao", "", "", false); }),
            "Erro Interno: 0\r\nErro HTTP: 0\r\nURL: https://h/ws\r\nfalha simulada\r\n");

  // With the client certificate on, a missing certificate stops the send before any request.
  FRoteiro->Eventos.clear();
  FSSL.SetUseCertificateHTTP(true);
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<env/>", "https://h/ws", "acao"); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  EXPECT_TRUE(FRoteiro->Eventos.empty());
}

TEST_F(EnvioDaFachada, EnvioSemVerificarOServidorAvisaNoLog) {
  FSSL.SetVerificarCertificadoServidor(false);
  FSSL.Enviar("<env/>", "https://h/ws", "acao");
  // ASSERT stops the test here if a line is missing, so the indexing below stays in range. One
  // warning comes from turning the check off and the other from the send itself.
  ASSERT_EQ(FLog.size(), 2u);
  EXPECT_NE(FLog[0].find("desativada"), std::string::npos);
  EXPECT_EQ(FLog[1], "AVISO: envio para https://h/ws sem verificar o certificado do servidor");
}

// With a thread, errors raised in the worker reach the caller as a message with the prefix "Erro
// na thread de envio: ". The 100 ms delay is well inside the 5000 ms limit, so the first send
// succeeds.
TEST_F(EnvioDaFachada, EnvioPorThread) {
  FSSL.SetTimeOutPorThread(true);
  FSSL.SetTimeOut(5000);
  FRoteiro->EsperaMs = 100;
  EXPECT_EQ(FSSL.Enviar("<env/>", "https://h/ws", "acao"), "<ok/>");

  FRoteiro->Falhar = true;
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<env/>", "https://h/ws", "acao"); }),
            "Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 0\r\nURL: https://h/ws\r\nfalha simulada\r\n");
  FRoteiro->Falhar = false;
  // The threaded send refuses an empty text, although the direct send accepts it and makes a GET.
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("", "https://h/ws", "acao"); }),
            "TDFeSendThread, parâmetros inválidos");
  FRoteiro->Resposta.clear();  // an empty answer reads as no answer
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<env/>", "https://h/ws", "acao"); }),
            "Timeout - Não foi possível obter a resposta do servidor");
}

TEST_F(EnvioDaFachada, TempoEsgotadoEALinhaSeguinteEsperaATrava) {
  FSSL.SetTimeOutPorThread(true);
  // The 1300 ms request sits between the two readings of this value: 1500 ms counts as 1 second,
  // so the caller gives up at 1000 ms. If the milliseconds were honoured, the request would finish
  // in time and the timeout below would not appear.
  FSSL.SetTimeOut(1500);  // a limit of 1 whole second, the request takes longer
  FRoteiro->EsperaMs = 1300;
  FRoteiro->Resposta = "<tarde/>";
  // The worker's transport ignores the abort here, so its request runs to the end.
  struct THttpTeimoso : THttpFalso {
    using THttpFalso::THttpFalso;
    void Abortar() override {}
    // The worker sends through the instance made here, so it must be of this same type; a plain
    // THttpFalso would obey the abort.
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override {
      return std::make_unique<THttpTeimoso>(ssl, Roteiro);
    }
    std::shared_ptr<TRoteiroHttp> Roteiro;
  };
  auto teimoso = std::make_unique<THttpTeimoso>(FSSL, FRoteiro);
  // The inherited constructor does not fill this member, and NovaInstancia reads it.
  teimoso->Roteiro = FRoteiro;
  FSSL.DefinirSSLHttpClass(std::move(teimoso));

  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<um/>", "https://h/1", "a"); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  // The next send on the same facade waits for the worker, which still holds the lock.
  FSSL.SetTimeOutPorThread(false);
  FRoteiro->EsperaMs = 0;
  EXPECT_EQ(FSSL.Enviar("<dois/>", "https://h/2", "a"), "<tarde/>");
  // The order is the proof: the first request's "fim" comes before the second one's "inicio", so
  // the two never overlapped.
  EXPECT_EQ(FRoteiro->EventosAgora(),
            (std::vector<std::string>{"inicio POST https://h/1", "fim", "inicio POST https://h/2", "fim"}));
}

TEST_F(EnvioDaFachada, AbortoEncerraOTrabalhador) {
  FSSL.SetTimeOutPorThread(true);
  FSSL.SetTimeOut(999);  // a limit of 0 whole seconds: the caller gives up at once
  FRoteiro->EsperaMs = 60000;  // only the abort ends it
  EXPECT_EQ(MensagemDe([&] { FSSL.Enviar("<um/>", "https://h/1", "a"); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  FSSL.SetTimeOutPorThread(false);
  FRoteiro->EsperaMs = 0;
  // This send needs the lock too. It can only answer promptly if the abort ended the 60-second
  // request and the worker let go.
  EXPECT_EQ(FSSL.Enviar("<dois/>", "https://h/2", "a"), "<ok/>");
}

// A worker the caller gave up on frees its state and transport before the facade's end
// returns: a process that ends right after leaves nothing behind (LeakSanitizer saw 8.7 KB of a
// transport whose server dripped its answer). The transport here takes its time to go.
TEST(EnvioPorThreadAbandonado, OFimDaFachadaEsperaOTransporteSair) {
  auto roteiro = std::make_shared<teste::TRoteiroHttp>();
  roteiro->EsperaMs = 60000;  // only the abort ends it
  struct THttpLentoParaSair : teste::THttpFalso {
    // The base is initialised before the member, so it copies r before the member moves from it.
    THttpLentoParaSair(TDFeSSL& ssl, std::shared_ptr<teste::TRoteiroHttp> r)
        : THttpFalso(ssl, r), Roteiro(std::move(r)) {}
    ~THttpLentoParaSair() override {
      // The facade's own transport is of this class as well. Without this test it would record the
      // event too, and the count at the end would be 2.
      if (!DoTrabalhador) return;
      // Long enough that a facade which did not wait for its worker would be gone before the event
      // is recorded.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Roteiro->Registrar("transporte do trabalhador liberado");
    }
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override {
      auto t = std::make_unique<THttpLentoParaSair>(ssl, Roteiro);
      t->DoTrabalhador = true;
      return t;
    }
    std::shared_ptr<teste::TRoteiroHttp> Roteiro;
    bool DoTrabalhador = false;
  };
  {
    TDFeSSL ssl;
    ssl.DefinirSSLHttpClass(std::make_unique<THttpLentoParaSair>(ssl, roteiro));
    ssl.SetUseCertificateHTTP(false);
    ssl.SetTimeOutPorThread(true);
    ssl.SetTimeOut(999);  // the caller gives up at once
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar("<um/>", "https://h/1", "a"); }),
              "Timeout - Não foi possível obter a resposta do servidor");
  }
  // Read right after the facade's scope closes, with no extra wait, so the event is there only if
  // the destructor waited for it. The script lives outside the scope to be readable here.
  const auto eventos = roteiro->EventosAgora();
  EXPECT_EQ(std::count(eventos.begin(), eventos.end(), "transporte do trabalhador liberado"), 1);
}

TEST(DfeSSL, DigestsDaFachada) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outHexa),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBase64),
            "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // The binary output is the raw 20 bytes; the second argument of ParaHex asks for upper case, to
  // match the facade's own hexadecimal form.
  EXPECT_EQ(ParaHex(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary), true),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // A list is hashed as text in which every line, the last one included, ends in CR LF.
  EXPECT_EQ(ssl.CalcHash(std::vector<std::string>{"a", "b"}, TSSLDgst::dgstMD5),
            ssl.CalcHash("a\r\nb\r\n", TSSLDgst::dgstMD5));
  PastaTemporaria pasta;
  GravarArquivo(pasta / "f.txt", "abc");
  EXPECT_EQ(ssl.CalcHashArquivo(pasta / "f.txt", TSSLDgst::dgstSHA1),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("", TSSLDgst::dgstSHA1); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("", TSSLDgst::dgstSHA1, "h"); }), "Stream vazio");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("abc", TSSLDgst::dgstSHA1, ""); }), "Hash vazio");
  // rfind with position 0 can match only at the start, so this compares the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", TSSLDgst::dgstSHA); }).rfind("Erro ao carregar Digest: sha", 0), 0u);
}

// RFC 2202 and RFC 4231 vectors: each digest with its own block size (128 bytes for SHA-512).
TEST(DfeSSL, HmacVetoresPublicados) {
  TDFeSSL ssl;
  const std::string chave20(20, '\x0b');
  // 131 bytes is longer than the block of SHA-256 (64) and of SHA-512 (128), so both take the path
  // that hashes the key first.
  const std::string chave131(131, '\xaa');
  const std::string jefe = "what do ya want for nothing?";
  struct Caso { std::string chave, dados; TSSLDgst d; const char* hex; };
  const Caso casos[] = {
      {"Jefe", jefe, TSSLDgst::dgstMD5, "750c783e6ab0b503eaa86e310a5db738"},
      {"Jefe", jefe, TSSLDgst::dgstSHA1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {chave20, "Hi There", TSSLDgst::dgstSHA256,
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", jefe, TSSLDgst::dgstSHA256,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {chave131, "Test Using Larger Than Block-Size Key - Hash Key First", TSSLDgst::dgstSHA256,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {chave20, "Hi There", TSSLDgst::dgstSHA512,
       "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
      {"Jefe", jefe, TSSLDgst::dgstSHA512,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
      {chave131, "Test Using Larger Than Block-Size Key - Hash Key First", TSSLDgst::dgstSHA512,
       "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.hex);
    // CalcHMAC takes the data before the key, the reverse of the field order in Caso. ParaHex
    // without its second argument gives lower case, as in the table.
    EXPECT_EQ(ParaHex(ssl.CalcHMAC(k.dados, k.chave, k.d)), k.hex);
  }
}

}  // namespace
}  // namespace zelt
