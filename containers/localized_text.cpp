/*
 * Chooses one text by language in a single pass, either to return a reference into the given
 * object or to reduce that object to the chosen text.
 */
#include "containers/localized_text.h"

#include <utility>

namespace vel {
namespace {

// The chosen pair, or null when the default text is chosen.
template <class Text>
auto ChosenEntry(Text& text, uint16_t language) -> decltype(&text.entries[0]) {
  decltype(&text.entries[0]) samePrimary = nullptr;
  for (auto& entry : text.entries) {
    auto id = static_cast<uint16_t>(entry.language & 0xFFFF);
    if (id == language) return &entry;
    // 0x0407 and 0x0807 share the low bits 0x007. The search goes on, since an exact match may
    // still follow.
    if ((id & 0x3FF) == (language & 0x3FF)) samePrimary = &entry;
  }
  return samePrimary;
}

}  // namespace

const std::wstring& LocalizedTextFor(const LocalizedText& text, uint16_t language) {
  const LocalizedEntry* entry = ChosenEntry(text, language);
  return entry ? entry->text : text.defaultText;
}

void ResolveLocalizedText(LocalizedText& text, uint16_t language) {
  // Moved out before the clear below destroys the entry.
  if (LocalizedEntry* entry = ChosenEntry(text, language)) text.defaultText = std::move(entry->text);
  text.entries.clear();
  text.entries.shrink_to_fit();
}

void SwapLocalizedText(LocalizedText& a, LocalizedText& b) { std::swap(a, b); }

}  // namespace vel
