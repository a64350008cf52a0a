// tests/platform/core/ini_file_test.cpp
// The INI text: parsing rules, order kept on writing, typed reads with defaults, the
// owner-only atomic file write; the scrambling routine and the path helpers beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/core/arquivos.hpp"
#include "platform/core/embaralhar.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

TEST(TZeltIniFile, LeituraDoTexto) {
  TZeltIniFile ini;
  // Mixes CRLF and LF line ends, blanks around names and values, a key before any section, a
  // repeated key and a line without "=". The checks below show how each is taken.
  ini.SetText(
      "chave=sem secao\r\n"
      "; comentario\r\n"
      "  [ Secao ]  \r\n"
      "  Nome = valor com espaços  \r\n"
      "URL=https://h/x?a=1&b=2\r\n"
      "Nome=repetida\r\n"
      "SoChave\r\n"
      "[outra]\n"
      "n=42\n"
      "b=2\n"
      "z=0\n"
      "f=3,5\n"
      "ruim=4x\n");
  // The key before the first header belongs to no section and creates none.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Secao", "outra"}));
  // The first "Nome" wins; the later "repetida" does not replace it.
  EXPECT_EQ(ini.ReadString("SECAO", "nome"), "valor com espaços");  // names ignore case
  EXPECT_EQ(ini.ReadString("Secao", "URL"), "https://h/x?a=1&b=2");  // split at the first "="
  EXPECT_TRUE(ini.ValueExists("Secao", "SoChave"));
  // Keys keep their spelling and the order of first appearance, and the repeated one is listed
  // once.
  EXPECT_EQ(ini.ReadSection("Secao"), (std::vector<std::string>{"Nome", "URL", "SoChave"}));
  EXPECT_EQ(ini.ReadInteger("outra", "n", 0), 42);
  // "4x" is not read as 4: a value that is not wholly a number gives the default.
  EXPECT_EQ(ini.ReadInteger("outra", "ruim", 7), 7);
  EXPECT_EQ(ini.ReadInteger("outra", "falta", 7), 7);
  EXPECT_TRUE(ini.ReadBool("outra", "b", false));  // any non-zero integer
  EXPECT_FALSE(ini.ReadBool("outra", "z", true));
  EXPECT_TRUE(ini.ReadBool("outra", "ruim", true));
  // A decimal comma is accepted.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("outra", "f", 0), 3.5);
  EXPECT_EQ(ini.ReadString("nenhuma", "x", "padrao"), "padrao");
  // One look-up tells an absent key from an empty one.
  ini.SetText("[s]\nvazia=\n");
  // ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(ini.ProcurarValor("S", "VAZIA"), nullptr);
  EXPECT_EQ(*ini.ProcurarValor("S", "VAZIA"), "");
  EXPECT_EQ(ini.ProcurarValor("s", "falta"), nullptr);
  EXPECT_EQ(ini.ProcurarValor("falta", "vazia"), nullptr);
}

TEST(TZeltIniFile, EscritaMantemAOrdem) {
  TZeltIniFile ini;
  ini.WriteString("B", "um", "1");
  ini.WriteString("A", "dois", "2");
  ini.WriteInteger("B", "tres", -3);
  ini.WriteBool("A", "quatro", true);
  ini.WriteString("b", "UM", "um de novo");  // same key: replaced in place
  // Sections stand in the order they were first written, with a blank line between them. The late
  // write through "b" and "UM" changes the value but keeps the first spelling of both names.
  EXPECT_EQ(ini.Text(), "[B]\num=um de novo\ntres=-3\n\n[A]\ndois=2\nquatro=1\n");
  TZeltIniFile copia;
  copia.SetText(ini.Text());
  EXPECT_EQ(copia.Text(), ini.Text());
  copia.DeleteKey("B", "tres");
  // Section names ignore case here too, and the separating blank line goes away with the section.
  copia.EraseSection("a");
  EXPECT_EQ(copia.Text(), "[B]\num=um de novo\n");
}

TEST(TZeltIniFile, ArquivoSoDoDono) {
  // The process id in the name keeps runs at the same time out of each other's folder.
  const std::filesystem::path pasta =
      std::filesystem::temp_directory_path() / ("zelt-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  TZeltIniFile ini;
  ini.WriteString("S", "k", "v");
  // The owner-only save comes first, so the second one replaces a 0600 file and must still end at
  // 0644 rather than keep the old mode.
  for (bool somenteDono : {true, false}) {
    ini.SaveToFile(pasta / "a.ini", somenteDono);
    struct stat st {};
    ASSERT_EQ(::stat((pasta / "a.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, somenteDono ? 0600u : 0644u);
  }
  TZeltIniFile lido(pasta / "a.ini");
  EXPECT_EQ(lido.ReadString("S", "k"), "v");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
  EXPECT_THROW(ini.SaveToFile(pasta / "nao/existe.ini"), EZeltException);
  // An explicit load of a missing file is an error, while the constructor below accepts one.
  // Callers that need the file to exist have to use LoadFromFile.
  EXPECT_THROW(lido.LoadFromFile(pasta / "falta.ini"), EZeltException);
  TZeltIniFile ausente(pasta / "falta.ini");  // an absent file is an empty INI
  EXPECT_TRUE(ausente.Sections().empty());
  std::filesystem::remove_all(pasta);
}

// UTF-16 bytes of a text, with its byte-order mark first.
std::string Utf16(std::u16string_view texto, bool bigEndian) {
  // The mark is U+FEFF in the chosen byte order, which is how the reader can tell the two apart.
  std::string r = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t c : texto) {
    // Each 16-bit unit is split by itself, so "ç" (U+00E7) becomes E7 00 in little endian, and a
    // surrogate pair or a lone half is written just as given.
    const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
    r += bigEndian ? alto : baixo;
    r += bigEndian ? baixo : alto;
  }
  return r;
}

// The text as Windows editors save it: UTF-8 with a byte-order mark, or "Unicode" (UTF-16 with
// one), reads like plain UTF-8.
TEST(TZeltIniFile, TextoComMarcaDeOrdemDeBytes) {
  // U+1F600 lies above U+FFFF, so it takes two UTF-16 units and tests that the pair is joined into
  // the four UTF-8 bytes F0 9F 98 80.
  const std::u16string texto = u"[Geral]\r\nNome=Conceição\r\nIcone=\U0001F600\r\n";
  const struct {
    const char* nome;
    std::string bytes;
  } casos[] = {
      {"UTF-8 sem marca", "[Geral]\r\nNome=Conceição\r\nIcone=\xF0\x9F\x98\x80\r\n"},
      {"UTF-8 com marca", "\xEF\xBB\xBF[Geral]\r\nNome=Conceição\r\nIcone=\xF0\x9F\x98\x80\r\n"},
      {"UTF-16LE", Utf16(texto, false)},
      {"UTF-16BE", Utf16(texto, true)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltIniFile ini;
    ini.SetText(c.bytes);
    EXPECT_EQ(ini.Sections(), std::vector<std::string>{"Geral"});
    EXPECT_EQ(ini.ReadString("Geral", "Nome"), "Conceição");
    EXPECT_EQ(ini.ReadString("Geral", "Icone"), "\xF0\x9F\x98\x80");
  }
}

// A text that cannot be read so is refused with the reason, never read as something else, and
// the content held before stays.
TEST(TZeltIniFile, TextoIlegivelEhRecusado) {
  const struct {
    const char* nome;
    std::string bytes;
    // Byte positions count from 1 and include the mark: after two mark bytes and six units of two
    // bytes, the seventh unit starts at byte 15. Unmarked little-endian text fails at byte 2, the
    // zero half of "[".
    std::string mensagem;
  } casos[] = {
      {"UTF-16 de tamanho ímpar", Utf16(u"[A]\r\nx=1", false) + "x",
       "Texto INI em UTF-16 com número ímpar de bytes"},
      {"UTF-16 com metade de um par", Utf16(u"[A]\nx=\xD83D\n", false),
       "Texto INI em UTF-16 com caractere inválido (byte 15)"},
      {"UTF-16 com segunda metade sozinha", Utf16(u"[A]\nx=\xDE00", true),
       "Texto INI em UTF-16 com caractere inválido (byte 15)"},
      {"UTF-16 com caractere nulo", Utf16(std::u16string(u"[A]\nx=\0", 7), false),
       "Texto INI com caractere nulo (byte 15): grave-o em UTF-8 ou em UTF-16 com marca de ordem de bytes"},
      {"UTF-16 sem marca", Utf16(u"[A]\r\nx=1\r\n", false).substr(2),
       "Texto INI com caractere nulo (byte 2): grave-o em UTF-8 ou em UTF-16 com marca de ordem de bytes"},
      {"byte nulo", std::string("[A]\nx=1\0\n", 9),
       "Texto INI com caractere nulo (byte 8): grave-o em UTF-8 ou em UTF-16 com marca de ordem de bytes"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltIniFile ini;
    // Known content loaded first, so that the check after the failure can tell "kept" from
    // "cleared".
    ini.SetText("[Antes]\nk=v\n");
    try {
      ini.SetText(c.bytes);
      ADD_FAILURE() << "leu: " << ini.Text();
    } catch (const EZeltException& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
    // Holds only if the new text is decoded and checked in full before the old content is
    // replaced.
    EXPECT_EQ(ini.Text(), "[Antes]\nk=v\n");
  }

  teste::PastaDescartavel pasta("zelt_ini");
  // The same unmarked text read from disk: the message then names the file instead of saying
  // "Texto INI".
  teste::GravarArquivo(pasta / "u.ini", Utf16(u"[A]\r\nx=1\r\n", false).substr(2));
  try {
    TZeltIniFile ini(pasta / "u.ini");
    ADD_FAILURE() << "leu: " << ini.Text();
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo INI " + (pasta / "u.ini").string() +
                                         " com caractere nulo (byte 2): grave-o em UTF-8 ou em UTF-16 com "
                                         "marca de ordem de bytes");
  }
}

TEST(Embaralhar, Regras) {
  EXPECT_EQ(Embaralhar("abc", ""), "abc");
  EXPECT_EQ(Embaralhar("", "k"), "");
  // A byte equal to its key byte is copied unchanged; the others are xor-ed.
  EXPECT_EQ(Embaralhar("aXa", "ab"), std::string("a") + static_cast<char>('X' ^ 'b') + "a");
  for (const char* texto : {"senha", "S3nh@ com espaço", "ção"}) {
    const std::string e = Embaralhar(texto, "123456789");
    EXPECT_NE(e, texto);
    // Equal bytes would xor to zero; copying them instead keeps NUL out of the result, so it can
    // be handled as text.
    EXPECT_EQ(e.find('\0'), std::string::npos);
    // The same call undoes itself: "s" ^ "1" is "B", and "B" ^ "1" is "s" again. A byte copied
    // because it equals its key byte is copied again on the way back.
    EXPECT_EQ(Embaralhar(e, "123456789"), texto);
  }
}

TEST(Caminhos, RegrasDaPlataforma) {
  EXPECT_EQ(PastaDoPrograma().back(), '/');
  // Surrounding blanks are trimmed before the separator is added.
  EXPECT_EQ(IncluirSeparador(" /tmp/x "), "/tmp/x/");
  EXPECT_EQ(IncluirSeparador("/tmp/x/"), "/tmp/x/");
  // No separator is added to an empty path, which would otherwise turn into the root folder.
  EXPECT_EQ(IncluirSeparador(""), "");
  // A drive letter marks a Windows path: the drive is dropped, backslashes become slashes, and the
  // rest is placed under the program's folder.
  EXPECT_EQ(CaminhoDaPlataforma("C:\\NFCe\\Base\\NFCe.sqlite"),
            PastaDoPrograma() + "NFCe/Base/NFCe.sqlite");
  EXPECT_EQ(CaminhoDaPlataforma("d:/x"), PastaDoPrograma() + "x");
  // Without a drive letter, a relative path stays relative and only its separators change.
  EXPECT_EQ(CaminhoDaPlataforma("docs\\xml"), "docs/xml");
  EXPECT_EQ(CaminhoDaPlataforma("/srv/x"), "/srv/x");
}

}  // namespace
}  // namespace zelt
