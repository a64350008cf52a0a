// printing/device/tag_processor.hpp
// The printer tag language: text with simple tags ("<n>", "</corte>") and blocks ("<ce>" ...
// "</ce>", "<qrcode>" ... "</qrcode>"). TZeltTagProcessor finds the tags in a byte string,
// recognises the registered ones (without regard to letter case) and asks its owner, through
// its handlers, for the bytes of each. The rules are an outside format: text written for one
// printer model prints on every model.
//   - a "<" without a later ">" ends the search; of "<<n>" the first "<" is text;
//   - a tag nobody registered is copied lower-cased; a block without its closing tag vanishes
//     and what follows prints as text; the first closing tag ends a block (no nesting);
//   - a block's content is decoded on its own before its handler sees it, except
//     "<ignorar_tags>", whose content prints exactly as written.
// The language has no escape character: EscaparTextoTags (below) is how text from documents
// is written so that it always prints as text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

struct TZeltTag {
  std::string Nome;   // "<ce>": trimmed, lower case, with its brackets
  std::string Ajuda;  // help text
  bool EhBloco = false;
  int Sequencia = 0;  // 1-based position in the list
  int Tamanho() const { return static_cast<int>(Nome.size()); }
  void SetNome(std::string_view nome);
};

class TZeltTags {
 public:
  TZeltTag& New();
  void Add(std::unique_ptr<TZeltTag> tag);
  // The first tag of that name (lower-cased first), or nullptr.
  const TZeltTag* AcharTag(std::string_view nome) const;
  int Count() const { return static_cast<int>(FItens.size()); }
  const TZeltTag& operator[](int i) const { return *FItens.at(static_cast<std::size_t>(i)); }

 private:
  std::vector<std::unique_ptr<TZeltTag>> FItens;
};

class TZeltTagProcessor {
 public:
  using TOnTraduzirTag = std::function<void(std::string_view aTag, std::string& tagTraduzida)>;
  using TOnTraduzirTagBloco =
      std::function<void(std::string_view aTag, std::string_view conteudoBloco, std::string& blocoTraduzido)>;
  using TOnAdicionarBlocoResposta = std::function<void(std::string_view conteudoBloco)>;

  void AddTags(const std::vector<std::string_view>& tags, const std::vector<std::string_view>& ajudas, bool tagEhBloco);
  std::string DecodificarTagsFormatacao(std::string_view aBinaryString);
  std::string TraduzirTag(std::string_view aTag);
  std::string TraduzirTagBloco(std::string_view aTag, std::string_view conteudoBloco);
  // One line per tag; with the help: name, " - Bloco" for blocks, " - " and the help text.
  void RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const;

  TZeltTags& Tags() { return FTags; }
  bool TraduzirTags = true;
  bool IgnorarTags = false;
  int Chamada() const { return FChamada; }
  TOnTraduzirTag OnTraduzirTag;
  TOnTraduzirTagBloco OnTraduzirTagBloco;
  TOnAdicionarBlocoResposta OnAdicionarBlocoResposta;

 private:
  TZeltTags FTags;
  int FChamada = 0;
};

// Document text (descriptions, names, additional information) made safe for the tag
// language: every "<" is written so that it prints as "<" and never starts a tag, and control
// bytes (other than LF and CR) become blanks, so the text can never become a printer command
// or a file path. Wrap and pad the raw text first, escape last: the escaped text prints as
// exactly the characters of the raw text.
//   EscaparTextoTags("Cabo <ABC>")   // prints "Cabo <ABC>"
//   EscaparTextoTags("</corte>")     // prints "</corte>"; cuts nothing
std::string EscaparTextoTags(std::string_view texto);

}  // namespace zelt
