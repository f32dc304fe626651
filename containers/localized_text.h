#pragma once
// A localized text: a default text plus (language, text) pairs. The language
// is kept as the u32 of the stream; its low 16 bits are a language id (LANGID).
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

struct LocalizedEntry {
  uint32_t language = 0;
  std::wstring text;
  bool operator==(const LocalizedEntry&) const = default;
};

struct LocalizedText {
  std::wstring defaultText;
  std::vector<LocalizedEntry> entries;
  bool operator==(const LocalizedText&) const = default;
};

// The text of the pair with exactly this language id; else the text of the last
// pair with the same primary language (low 10 bits); else the default text.
const std::wstring& LocalizedTextFor(const LocalizedText& text, uint16_t language);

// Keeps only the text chosen for the language, as the default text.
void ResolveLocalizedText(LocalizedText& text, uint16_t language);

void SwapLocalizedText(LocalizedText& a, LocalizedText& b);

}  // namespace vel
