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
#include <unordered_map>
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
  // Names compare ignoring the letter case of ASCII letters; the index is looked up by a view.
  struct TNomeHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view nome) const;
  };
  struct TNomeIgual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using TIndice = std::unordered_map<std::string, std::size_t, TNomeHash, TNomeIgual>;

  // Keys in file order, with the position of each in Valores by name.
  struct TSecao {
    std::string Nome;
    std::vector<std::pair<std::string, std::string>> Valores;
    TIndice Indice;
    const std::string* Valor(std::string_view chave) const;
  };
  const TSecao* Procurar(std::string_view secao) const;
  TSecao& ProcurarOuCriar(std::string_view secao);
  void Carregar(std::string_view texto, std::string_view origem);

  std::filesystem::path FArquivo;
  std::vector<TSecao> FSecoes;  // in file order
  TIndice FIndice;              // position of each section in FSecoes by name
};

}  // namespace zelt
