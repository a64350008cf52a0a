// tests/fiscal/security/pins_recusados_test.cpp
// The memory of the PINs a card refused: per certificate, across processes through its file
// (owner-only, fingerprints only: the PIN appears nowhere in it, nor does any other PIN that
// was not refused pass for one), and for the process alone when the file cannot be written or
// none is named. The fingerprint is checked from outside with Python's hashlib (PBKDF2-HMAC-
// SHA256 of the PIN with the entry's salt).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "fiscal/security/pins_recusados.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(PINsRecusados, LembradosPorCertificadoSemOPIN) {
  teste::PastaDescartavel pasta("zelt_pins");
  const fs::path arquivo = pasta / "PINsRecusados.ini";
  const TSegredo errado(std::string_view("518203")), outroErrado(std::string_view("000000")),
      certo(std::string_view("739146"));

  EXPECT_FALSE(PINRecusado(arquivo, "8A1B2C3D4E5F6071", errado));
  RegistrarPINRecusado(arquivo, "8A1B2C3D4E5F6071", errado);
  RegistrarPINRecusado(arquivo, "008a1b2c3d4e5f6071", outroErrado);  // the same serial, as a number
  RegistrarPINRecusado(arquivo, "8A1B2C3D4E5F6071", errado);         // once is enough
  struct Caso {
    const char* nome;
    const char* serie;
    const TSegredo& pin;
    bool recusado;
  };
  const Caso casos[] = {
      {"o PIN recusado", "8A1B2C3D4E5F6071", errado, true},
      {"o segundo PIN recusado, série com zeros", "008A1B2C3D4E5F6071", outroErrado, true},
      {"o PIN certo", "8A1B2C3D4E5F6071", certo, false},
      {"o mesmo PIN para outro certificado", "11", errado, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(PINRecusado(arquivo, c.serie, c.pin), c.recusado);
  }

  // The file: owner-only, one entry with the salt and both fingerprints, no PIN in it.
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string texto = teste::LerArquivo(arquivo);
  for (const char* pin : {"518203", "000000", "739146"}) EXPECT_EQ(texto.find(pin), std::string::npos) << texto;
  const std::string valor = TZeltIniFile(arquivo).ReadString("PINsRecusados", "8A1B2C3D4E5F6071", "");
  ASSERT_EQ(valor.size(), 32u + 1 + 5 + 1 + 64 + 1 + 64) << valor;
  // Its first fingerprint is the standard PBKDF2 of the refused PIN, as another tool computes it.
  const std::string programa =
      "import hashlib, sys\n"
      "sal, rodadas, impressoes = sys.argv[1].split(':')\n"
      "d = hashlib.pbkdf2_hmac('sha256', b'518203', bytes.fromhex(sal), int(rodadas), 32)\n"
      "print(d.hex().upper() == impressoes.split(',')[0])\n";
  EXPECT_EQ(teste::SaidaDoComando(teste::Python() + " -c " + teste::Aspas(programa) + " " +
                                  teste::Aspas(valor)),
            "True");
}

// A file that cannot be written keeps the refusal for the process; a damaged file refuses
// nothing it cannot read, and is mended by the next refusal.
TEST(PINsRecusados, ArquivoQueNaoGravaOuEstragado) {
  teste::PastaDescartavel pasta("zelt_pins");
  const TSegredo pin(std::string_view("4321"));
  const fs::path semPasta = pasta / "nao-existe" / "PINsRecusados.ini";
  RegistrarPINRecusado(semPasta, "77", pin);
  EXPECT_TRUE(PINRecusado(semPasta, "77", pin));
  EXPECT_FALSE(fs::exists(semPasta));
  RegistrarPINRecusado("", "78", pin);  // no file at all: this process only
  EXPECT_TRUE(PINRecusado("", "78", pin));

  const fs::path estragado = pasta / "PINsRecusados.ini";
  const std::string estragados[] = {"[PINsRecusados]\n79=zz:20000:AB\n", "[PINsRecusados]\n79=00:1:\n",
                                    std::string("\xFF\xFE\x00", 3), "lixo"};
  for (const std::string& conteudo : estragados) {
    teste::GravarArquivo(estragado, conteudo);
    EXPECT_FALSE(PINRecusado(estragado, "79", pin));
  }
  RegistrarPINRecusado(estragado, "79", pin);
  EXPECT_TRUE(PINRecusado(estragado, "79", pin));
}

// The file written over with an older copy of itself (another process that read it before this
// one's last refusal, a restored backup): what this process registered is still refused, and
// the next refusal puts it back in the file.
TEST(PINsRecusados, ArquivoSobrescritoComCopiaAntiga) {
  teste::PastaDescartavel pasta("zelt_pins");
  const fs::path arquivo = pasta / "PINsRecusados.ini";
  const TSegredo primeiro(std::string_view("1111")), segundo(std::string_view("2222")),
      terceiro(std::string_view("3333"));
  RegistrarPINRecusado(arquivo, "80", primeiro);
  const std::string antiga = teste::LerArquivo(arquivo);
  RegistrarPINRecusado(arquivo, "80", segundo);
  teste::GravarArquivo(arquivo, antiga);
  EXPECT_TRUE(PINRecusado(arquivo, "80", primeiro));
  EXPECT_TRUE(PINRecusado(arquivo, "80", segundo));

  RegistrarPINRecusado(arquivo, "80", terceiro);
  const std::string valor = TZeltIniFile(arquivo).ReadString("PINsRecusados", "80", "");
  EXPECT_EQ(valor.size(), 32u + 1 + 5 + 1 + 3 * 64 + 2) << valor;  // all three fingerprints
  for (const TSegredo* pin : {&primeiro, &segundo, &terceiro}) EXPECT_TRUE(PINRecusado(arquivo, "80", *pin));
}

}  // namespace
}  // namespace zelt
