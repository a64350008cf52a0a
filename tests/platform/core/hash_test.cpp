// tests/platform/core/hash_test.cpp
// Digests against published vectors and against the openssl command, the incremental
// digest, and Base64 both ways (RFC 4648 vectors, line breaks, bad input).
#include "platform/core/hash.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/exceptions.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

TEST(Digest, VetoresConhecidos) {
  const struct {
    TSSLDgst alg;
    std::string_view dados;
    std::string hex;
  } casos[] = {
      {TSSLDgst::dgstMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {TSSLDgst::dgstSHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {TSSLDgst::dgstSHA, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},  // the facade's SHA is SHA-1
      {TSSLDgst::dgstSHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {TSSLDgst::dgstSHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {TSSLDgst::dgstSHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.hex);
    // Digest returns raw bytes, and ParaHex makes them comparable with the published text.
    EXPECT_EQ(ParaHex(Digest(c.alg, c.dados)), c.hex);
  }
  // Base64 of the 20 raw digest bytes, not of their hexadecimal text.
  EXPECT_EQ(CodificarBase64(SHA1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(SHA256("abc"), Digest(TSSLDgst::dgstSHA256, "abc"));
}

// OpenSSL 3 may keep these in its legacy provider: either the right digest or a clear refusal.
TEST(Digest, AlgoritmosLegadosDaoOVetorOuRecusamComMensagem) {
  const struct {
    TSSLDgst alg;
    std::string nome;
    std::string hex;
  } casos[] = {
      {TSSLDgst::dgstMD2, "MD2", "da853b0d3f88d99b30283a69e6ded6bb"},
      {TSSLDgst::dgstMD4, "MD4", "a448017aaf21d8525fc10ae87aa6729d"},
      {TSSLDgst::dgstRMD160, "RMD160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Whether the library offers the algorithm is known only at run time, so both outcomes are
    // accepted, but each is checked in full.
    try {
      EXPECT_EQ(ParaHex(Digest(c.alg, "abc")), c.hex);
      TDigestIncremental inc(c.alg);
      inc.Adicionar("abc");
      EXPECT_EQ(ParaHex(inc.Finalizar()), c.hex);
    } catch (const EZeltException& e) {
      EXPECT_EQ(std::string(e.what()), "Algoritmo de digest não suportado: " + c.nome);
      // When the one-shot call refuses, the incremental object must refuse in its constructor,
      // before any data is added.
      EXPECT_THROW(TDigestIncremental{c.alg}, EZeltException);
    }
  }
}

// Binary data (NUL, high bytes, an odd length) through the real openssl command.
class ComandoOpenSSL : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the command reports
    // a skip and not a failure.
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "comando openssl ausente";
    // 37 is odd, so 256 consecutive steps pass through all 256 byte values. The length, 1001 = 3 *
    // 333 + 2, also makes the Base64 end in padding.
    for (int i = 0; i < 1001; ++i) FDados += static_cast<char>((i * 37 + 11) % 256);
    teste::GravarArquivo(FPasta / "dados.bin", FDados);
  }
  teste::PastaDescartavel FPasta{"zelt_hash"};
  // Built from FPasta, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string FArquivo = teste::Aspas(FPasta / "dados.bin");  // as a shell word
  std::string FDados;
};

TEST_F(ComandoOpenSSL, DigestsEBase64Conferem) {
  for (const auto& [alg, nome] : {std::pair{TSSLDgst::dgstSHA1, "sha1"}, std::pair{TSSLDgst::dgstSHA256, "sha256"},
                                  std::pair{TSSLDgst::dgstSHA512, "sha512"}, std::pair{TSSLDgst::dgstMD5, "md5"}}) {
    SCOPED_TRACE(nome);
    // The command's raw digest goes through Base64 before it is captured, so no NUL or newline
    // byte has to survive as command output.
    const std::string esperado = teste::SaidaDoComando(std::string("openssl dgst -") + nome + " -binary " +
                                                       FArquivo + " | openssl base64 -A");
    // An empty output means the command failed; stopping here reports that instead of a digest
    // mismatch.
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(CodificarBase64(Digest(alg, FDados)), esperado);
  }
  EXPECT_EQ(CodificarBase64(FDados), teste::SaidaDoComando("openssl base64 -A -in " + FArquivo));
  // The command's own wrapped output (64 columns) decodes to the same bytes.
  EXPECT_EQ(DecodificarBase64(teste::SaidaDoComando("openssl base64 -in " + FArquivo)), FDados);
}

TEST(TDigestIncremental, PedacosDaoOMesmoDigestQueDeUmaVez) {
  std::string dados;
  for (int i = 0; i < 5000; ++i) dados += static_cast<char>(i % 251);
  TDigestIncremental inc(TSSLDgst::dgstSHA256);
  // 777 is no multiple of SHA-256's 64-byte block, so pieces end in the middle of blocks. Six full
  // pieces leave 338 bytes for the seventh, where substr stops at the end of the data.
  for (std::size_t pos = 0; pos < dados.size(); pos += 777) inc.Adicionar(std::string_view(dados).substr(pos, 777));
  // An empty piece must leave the digest unchanged.
  inc.Adicionar("");
  EXPECT_EQ(inc.Finalizar(), SHA256(dados));
  // After Finalizar the object refuses more work instead of touching a freed context.
  EXPECT_THROW(inc.Adicionar("x"), EZeltException);
  EXPECT_THROW(inc.Finalizar(), EZeltException);

  TDigestIncremental naoUsado(TSSLDgst::dgstSHA1);  // destroyed without Finalizar: no leak
}

TEST(Base64, VetoresDaRfc4648NosDoisSentidos) {
  const struct {
    std::string_view bytes;
    std::string_view texto;
  } casos[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string_view("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(CodificarBase64(c.bytes), c.texto);
    EXPECT_EQ(DecodificarBase64(c.texto), c.bytes);
  }
  // One line, however long: no break every 64 characters.
  const std::string longo(300, 'x');
  const std::string codificado = CodificarBase64(longo);
  // 300 bytes are 100 groups of three, each written as four characters.
  EXPECT_EQ(codificado.size(), 400u);
  EXPECT_EQ(codificado.find('\n'), std::string::npos);
  // Lengths 0 to 69 meet each of the three padding cases and pass 48 bytes, where the text grows
  // beyond 64 characters.
  for (std::size_t n = 0; n < 70; ++n) {
    std::string bytes;
    // The subtraction wraps from i = 37 on, and the cast keeps the low byte: 255 - 259 gives 0xFC.
    // The values therefore keep varying, high bytes included.
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(255 - i * 7);
    EXPECT_EQ(DecodificarBase64(CodificarBase64(bytes)), bytes) << n;
  }
}

TEST(Base64, DecodificacaoIgnoraQuebrasERecusaOResto) {
  EXPECT_EQ(DecodificarBase64("Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(DecodificarBase64(" Zm9v YmE=\t\n"), "fooba");
  EXPECT_EQ(DecodificarBase64("Zm9vYg"), "foob");  // missing padding is tolerated
  // A line break may even fall between the two padding characters.
  EXPECT_EQ(DecodificarBase64("Zm9vYg=\n="), "foob");
  // Refused here are characters outside the standard alphabet, including the URL-safe "-" and "_",
  // padding that is misplaced or too long, data after padding, and a single leftover character,
  // whose six bits cannot fill a byte.
  for (std::string_view ruim : {"Zm9v!", "Zm9v-_", "Zm=9v", "Z", "Zm9vY", "Zg===", "=", "Zg==Zg==",
                                "Zm9v\xC3\xA7"}) {
    SCOPED_TRACE(ruim);
    EXPECT_THROW(DecodificarBase64(ruim), EConvertError);
  }
}

TEST(ParaHex, MinusculasOuMaiusculas) {
  // The explicit length is needed because the first byte is NUL, which would end a plain C string.
  // Small bytes keep their leading zero: 0x0f gives "0f".
  EXPECT_EQ(ParaHex(std::string_view("\x00\x0f\xab\xff", 4)), "000fabff");
  EXPECT_EQ(ParaHex(std::string_view("\x00\x0f\xab\xff", 4), true), "000FABFF");
  EXPECT_EQ(ParaHex(""), "");
}

}  // namespace
}  // namespace zelt
