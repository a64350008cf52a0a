// platform/core/ini_file.hpp
// TZeltIniFile: an INI text held in memory, read from and written to files or strings, keeping
// the order in which sections and keys first appeared (a file written back keeps its layout).
//   TZeltIniFile ini;
//   ini.WriteString("DFe", "UF", "SP");
//   ini.ReadInteger("NFe", "Tentativas", 5);     // 5: the default when the key is missing
//   ini.SaveToFile(pasta / "config.ini");         // owner-only (0600) unless asked otherwise
// Section and key names compare without regard to letter case. A line is trimmed; ";" starts a
// comment line, which is not kept; a key line splits at its first "="; name and value
// are trimmed. Values are bytes (UTF-8 in practice) and cannot hold line breaks.
// Text is read as UTF-8, a byte-order mark at its start skipped; a text that starts with the
// UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian, as Windows editors save
// "Unicode") is converted to UTF-8 first. Written text is UTF-8 without a mark.
// Look-ups go through an index by name, so reading or building an INI of n keys takes time in
// proportion to n.
// Failures: reading a file that cannot be opened and writing one that cannot be created raise
// EZeltException naming the file, and so does a text that cannot be read as above (UTF-16 that
// does not decode, a NUL byte, as in UTF-16 without its mark). Reading values never raises: a
// missing key or a number that does not convert gives the default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt {

class TZeltIniFile {
 public:
  TZeltIniFile() = default;
  // The text of the file when it exists; an absent file gives an empty INI that remembers the
  // name for UpdateFile.
  explicit TZeltIniFile(std::filesystem::path arquivo);

  const std::filesystem::path& FileName() const { return FArquivo; }

  // Replaces the whole content with the given text (LF or CR LF line ends). A text that cannot
  // be read (see above) raises and leaves the content as it was.
  void SetText(std::string_view texto);
  // The INI text: "[Section]" lines, "key=value" lines, a blank line between sections, LF ends.
  std::string Text() const;
  void Clear();

  void LoadFromFile(const std::filesystem::path& arquivo);
  // Writes the text through a temporary file renamed over the target, so a failed write leaves
  // the old file whole. somenteDono true gives the file mode 0600 (settings holding secrets).
  void SaveToFile(const std::filesystem::path& arquivo, bool somenteDono = true) const;
  // SaveToFile(FileName()).
  void UpdateFile(bool somenteDono = true) const;

  bool SectionExists(std::string_view secao) const;
  bool ValueExists(std::string_view secao, std::string_view chave) const;
  std::vector<std::string> Sections() const;
  // The key names of a section in file order (empty when the section does not exist).
  std::vector<std::string> ReadSection(std::string_view secao) const;
  // The section's (key, value) pairs in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view secao) const;

  // The value as it stands, or null when the key (or its section) is missing: one look-up
  // tells absent from empty. Valid until the INI changes.
  const std::string* ProcurarValor(std::string_view secao, std::string_view chave) const;
  // The same by the section's position (PosicaoDaSecao: npos when it is missing, which finds
  // nothing), for a reader that asks many keys of one section and looks it up once.
  std::size_t PosicaoDaSecao(std::string_view secao) const { return ProcurarSecao(secao); }
  const std::string* ProcurarValor(std::size_t posicaoSecao, std::string_view chave) const;
  std::string ReadString(std::string_view secao, std::string_view chave,
                         std::string_view padrao = {}) const;
  std::int64_t ReadInteger(std::string_view secao, std::string_view chave,
                           std::int64_t padrao) const;
  // Any integer other than 0 reads as true; text that is no integer gives the default.
  bool ReadBool(std::string_view secao, std::string_view chave, bool padrao) const;
  double ReadFloat(std::string_view secao, std::string_view chave, double padrao) const;

  // Creates the section and the key at the end when missing, else replaces the value in place.
  void WriteString(std::string_view secao, std::string_view chave, std::string_view valor);
  void WriteInteger(std::string_view secao, std::string_view chave, std::int64_t valor);
  void WriteBool(std::string_view secao, std::string_view chave, bool valor);  // "1" / "0"
  void WriteFloat(std::string_view secao, std::string_view chave, double valor);

  void EraseSection(std::string_view secao);
  void DeleteKey(std::string_view secao, std::string_view chave);

 private:
  // An index by name: open addressing with linear probing over a power-of-two number of
  // slots, kept at most half full. A slot holds 0 (free) or the upper half of the name's hash
  // and the entry's position + 1. Names compare ignoring the letter case of ASCII letters.
  // Each section indexes its own keys, so a look-up touches only that section's small table
  // and an INI of tens of thousands of sections is built without a node allocation per name.
  using TVagas = std::vector<std::uint64_t>;
  struct TSecao {
    std::string Nome;
    std::vector<std::pair<std::string, std::string>> Valores;  // keys in file order
    TVagas Vagas;                                              // the keys by name
  };
  std::size_t ProcurarSecao(std::string_view secao) const;  // npos when missing
  static std::size_t ProcurarChave(const TSecao& s, std::string_view chave);
  static const std::string* Valor(const TSecao& s, std::string_view chave);
  const TSecao* Procurar(std::string_view secao) const;
  TSecao& ProcurarOuCriar(std::string_view secao);
  // Appends the key (false, nothing changed, when the section already holds it).
  static bool AcrescentarChave(TSecao& s, std::string_view chave, std::string_view valor);
  // The index anew, with slots for at least previstas keys.
  static void IndexarChaves(TSecao& s, std::size_t previstas = 0);
  static void Reservar(TSecao& s, std::size_t chaves);
  void IndexarSecoes();
  void Carregar(std::string_view texto, std::string_view origem);

  std::filesystem::path FArquivo;
  std::vector<TSecao> FSecoes;  // in file order
  TVagas FVagas;                // the sections by name
};

}  // namespace zelt
