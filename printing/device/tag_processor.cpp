// printing/device/tag_processor.cpp
#include "printing/device/tag_processor.hpp"

#include "platform/core/text.hpp"

namespace zelt {
namespace {

// Changes only the bytes A to Z and keeps the length, so a tag's lower-cased copy spans as many
// bytes as its source. DecodificarTagsFormatacao relies on that to step over tags.
std::string MinusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

struct TTagAchada {
  std::size_t Pos = std::string_view::npos;  // position of its "<"
  std::string Tag;                            // lower-cased
  bool Achou() const { return Pos != std::string_view::npos; }
};

// The next tag from position k: the first "<", the first ">" after it, and the start moved to
// the last "<" before that ">".
TTagAchada AcharProximaTag(std::string_view s, std::size_t k) {
  TTagAchada r;
  const std::size_t ini = s.find('<', k);
  if (ini == std::string_view::npos) return r;
  const std::size_t fim = s.find('>', ini + 1);
  if (fim == std::string_view::npos) return r;
  // In "a<<n>b" the first "<" is at 1 and ">" at 4; searching back from 4 gives 2, so the tag is
  // "<n>" and the byte at 1 stays text.
  const std::size_t ultimo = s.rfind('<', fim);
  r.Pos = ultimo;
  r.Tag = MinusculasAscii(s.substr(ultimo, fim - ultimo + 1));
  return r;
}

}  // namespace

void TZeltTag::SetNome(std::string_view nome) {
  std::string n = MinusculasAscii(Trim(nome));
  // The empty test must precede front(). Once "<" is added the name is not empty, so back() is
  // valid: "CE" becomes "<ce>".
  if (n.empty() || n.front() != '<') n = '<' + n;
  if (n.back() != '>') n += '>';
  Nome = std::move(n);
}

TZeltTag& TZeltTags::New() {
  // Each tag has its own allocation, so the returned reference stays valid while the list grows.
  Add(std::make_unique<TZeltTag>());
  return *FItens.back();
}

void TZeltTags::Add(std::unique_ptr<TZeltTag> tag) {
  FItens.push_back(std::move(tag));
  // The pointer has been moved from, so the tag is reached through the list. It must not be null.
  FItens.back()->Sequencia = static_cast<int>(FItens.size());
}

const TZeltTag* TZeltTags::AcharTag(std::string_view nome) const {
  const std::string n = MinusculasAscii(nome);
  for (const auto& t : FItens)
    if (t->Nome == n) return t.get();
  return nullptr;
}

void TZeltTagProcessor::AddTags(const std::vector<std::string_view>& tags, const std::vector<std::string_view>& ajudas,
                                bool tagEhBloco) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    TZeltTag& t = FTags.New();
    t.SetNome(tags[i]);
    if (i < ajudas.size()) t.Ajuda = std::string(ajudas[i]);
    t.EhBloco = tagEhBloco;
  }
}

std::string TZeltTagProcessor::DecodificarTagsFormatacao(std::string_view s) {
  if (!TraduzirTags) return std::string(s);
  // Counts nesting and undoes it even when a handler throws. Block contents re-enter here through
  // TraduzirTagBloco at level 2, where emitir only collects; the outer level then delivers the
  // translated block once.
  struct Nivel {
    int& c;
    explicit Nivel(int& chamada) : c(chamada) { ++c; }
    ~Nivel() { --c; }
  } nivel(FChamada);

  std::string resultado;
  const auto emitir = [&](std::string_view pedaco) {
    if (pedaco.empty()) return;
    resultado += pedaco;
    if (FChamada <= 1 && OnAdicionarBlocoResposta) OnAdicionarBlocoResposta(pedaco);
  };
  std::size_t consumido = 0;
  TTagAchada t = AcharProximaTag(s, 0);
  while (t.Achou()) {
    emitir(s.substr(consumido, t.Pos - consumido));
    const std::size_t depois = t.Pos + t.Tag.size();
    const TZeltTag* reg = FTags.AcharTag(t.Tag);
    consumido = depois;
    if (reg == nullptr) {
      emitir(t.Tag);
    } else if (!reg->EhBloco) {
      emitir(TraduzirTag(t.Tag));
    } else {
      const std::string fecha = "</" + t.Tag.substr(1);
      TTagAchada q = AcharProximaTag(s, depois);
      while (q.Achou() && q.Tag != fecha) q = AcharProximaTag(s, q.Pos + q.Tag.size());
      if (q.Achou()) {
        // In "a<ce>b</ce>c" the tag is at 1, depois is 5 and q.Pos is 6: the content is "b" and
        // scanning resumes at 11. With no closing tag consumido stays at 5, so the content is
        // scanned as ordinary text.
        emitir(TraduzirTagBloco(t.Tag, s.substr(depois, q.Pos - depois)));
        consumido = q.Pos + fecha.size();
      }
    }
    t = AcharProximaTag(s, consumido);
  }
  emitir(s.substr(consumido));
  return resultado;
}

std::string TZeltTagProcessor::TraduzirTag(std::string_view aTag) {
  std::string r;
  if (aTag.empty() || IgnorarTags || !OnTraduzirTag) return r;
  OnTraduzirTag(aTag, r);
  return r;
}

std::string TZeltTagProcessor::TraduzirTagBloco(std::string_view aTag, std::string_view conteudoBloco) {
  // Starts as the raw content, which is the result when tags are ignored or the block handler is
  // unset or leaves it alone.
  std::string r(conteudoBloco);
  if (aTag.empty() || IgnorarTags || aTag == "<ignorar_tags>") return r;
  const std::string decodificado = DecodificarTagsFormatacao(conteudoBloco);
  if (OnTraduzirTagBloco) OnTraduzirTagBloco(aTag, decodificado, r);
  return r;
}

void TZeltTagProcessor::RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const {
  lista.clear();
  for (int i = 0; i < FTags.Count(); ++i) {
    const TZeltTag& t = FTags[i];
    std::string l = t.Nome;
    if (incluiAjuda) {
      if (t.EhBloco) l += " - Bloco";
      l += " - " + t.Ajuda;
    }
    lista.push_back(std::move(l));
  }
}

std::string EscaparTextoTags(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 16);
  for (char c : texto) {
    // Unsigned, so that UTF-8 bytes from 128 up are not taken for control bytes.
    const auto u = static_cast<unsigned char>(c);
    // Relies on "<ignorar_tags>" being registered as a block. The search for its closing tag moves
    // to the last "<", leaving the single "<" as content.
    if (c == '<') r += "<ignorar_tags><</ignorar_tags>";
    else if ((u < 32 && c != '\n' && c != '\r') || u == 127) r += ' ';
    else r += c;
  }
  return r;
}

}  // namespace zelt
