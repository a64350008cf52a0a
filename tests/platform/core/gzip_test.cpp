// tests/platform/core/gzip_test.cpp
// Inflating what another program compressed: Python's gzip, zlib and zipfile modules make the
// inputs, so the reader is judged against compressors we did not write.
#include "platform/core/gzip.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

// Every input the tests need, made by one Python run (its start-up is slow on a busy machine):
// name -> bytes.
const std::map<std::string, std::string>& Entradas() {
  // Filled by the first call and kept for the rest of the process, so Python runs once however
  // many tests ask for an input.
  static const std::map<std::string, std::string> entradas = [] {
    // The script prints one line per input, a name and its Base64, which brings binary data
    // through text output intact.
    const teste::TSaidaComando s = teste::ExecutarComando(
        "python3 -c 'import base64, gzip, zlib, zipfile, io\n"
        "texto = (\"<resNFe>\" + \"ação \" * 300 + \"</resNFe>\").encode()\n"
        "def zip(metodo):\n"
        "    b = io.BytesIO()\n"
        "    with zipfile.ZipFile(b, \"w\", metodo) as z:\n"
        "        z.writestr(\"primeiro.xml\", texto)\n"
        "        z.writestr(\"segundo.xml\", b\"outro\")\n"
        "    return b.getvalue()\n"
        "for nome, dados in [(\"gzip\", gzip.compress(texto)), (\"zlib\", zlib.compress(texto)),\n"
        "    (\"zlib0\", zlib.compress(texto, 0)),\n"
        "    (\"gzip2\", gzip.compress(texto) + gzip.compress(b\"fim\")),\n"
        "    (\"zip\", zip(zipfile.ZIP_DEFLATED)), (\"zip0\", zip(zipfile.ZIP_STORED)),\n"
        "    (\"bomba\", gzip.compress(bytes(1000000)))]:\n"
        "    print(nome, base64.b64encode(dados).decode())'");
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must return
    // the map. After a failed run the names are missing, and at() in Entrada throws.
    EXPECT_EQ(s.codigo, 0) << s.texto;
    std::map<std::string, std::string> m;
    std::istringstream in(s.texto);
    // Reading by whitespace works because neither the names nor the Base64 contain any.
    for (std::string nome, dados; in >> nome >> dados;) m[nome] = DecodificarBase64(dados);
    return m;
  }();
  return entradas;
}
std::string Entrada(const std::string& nome) { return Entradas().at(nome); }

// Must stay equal to "texto" in the Python script: 8 + 300 * 7 + 9 = 2117 bytes, as "ação " takes
// seven bytes in UTF-8.
std::string Texto() {
  std::string t = "<resNFe>";
  for (int i = 0; i < 300; ++i) t += "ação ";
  return t + "</resNFe>";
}

TEST(Descompactar, FormasAceitas) {
  struct Caso {
    const char* nome;
    const char* entrada;
    std::string esperado;
  };
  // Joined gzip members are inflated one after the other into a single result, while a ZIP yields
  // its first entry and "segundo.xml" is ignored.
  const Caso casos[] = {
      {"gzip", "gzip", Texto()},
      {"zlib", "zlib", Texto()},
      {"zlib sem compressão", "zlib0", Texto()},
      {"dois membros gzip", "gzip2", Texto() + "fim"},
      {"ZIP comprimido: só o primeiro membro", "zip", Texto()},
      {"ZIP armazenado", "zip0", Texto()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Descompactar(Entrada(c.entrada)), c.esperado);
  }
}

TEST(Descompactar, DadosRuinsSaoRecusados) {
  const std::string gz = Entrada("gzip");
  std::string corrompido = gz;
  // Starts past the ten-byte gzip header, so the data is still recognised as gzip and the damage
  // falls in the compressed stream. The input must be at least 40 bytes long.
  for (std::size_t i = 12; i < 40; ++i) corrompido[i] = static_cast<char>(corrompido[i] ^ 0x5A);
  struct Caso {
    const char* nome;
    std::string dados;
    std::size_t limite;
    const char* motivo;  // what follows "Falha ao descompactar: "; empty: any reason
  };
  // Cutting 12 bytes removes the eight-byte gzip trailer and the end of the compressed stream. The
  // 20 bytes kept of the ZIP are fewer than the 30 of its fixed local header.
  const Caso casos[] = {
      {"vazio", "", kLimiteDescompactado, "nenhum dado"},
      {"texto puro", "<resNFe>sem compressão</resNFe>", kLimiteDescompactado, ""},
      {"gzip cortado", gz.substr(0, gz.size() - 12), kLimiteDescompactado, "dados incompletos"},
      {"gzip corrompido", corrompido, kLimiteDescompactado, ""},
      // A bomb: a few kilobytes that would become a megabyte.
      {"além do limite", Entrada("bomba"), 1000, "conteúdo maior que o limite"},
      {"ZIP além do limite", Entrada("zip0"), 100, "conteúdo maior que o limite"},
      {"ZIP truncado", Entrada("zip").substr(0, 20), kLimiteDescompactado,
       "cabeçalho ZIP incompleto"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      Descompactar(c.dados, c.limite);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "sem exceção";
    } catch (const EZeltException& e) {
      const std::string msg = e.what();
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(msg.rfind("Falha ao descompactar: ", 0), 0u) << msg;
      // An empty reason is found at position 0 of any text, so those rows check the prefix alone.
      EXPECT_NE(msg.find(c.motivo), std::string::npos) << msg;
    }
  }
}

}  // namespace
}  // namespace zelt
