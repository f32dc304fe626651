#pragma once
// Strings of the resource container (type 6, UTF-8 with its NUL) and the
// run's text lookup. The setup core loads the container once, chooses the
// user-interface language and installs both with SetRunResources; every text
// of the run is then looked up in that language with the neutral and
// primary-language fallbacks (0x30000). Without a container every lookup fails
// with 87 and yields an empty text.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vel {

// Decodes string id of the container into buffer (at most cells - 1 units and
// a terminator; longer texts are truncated). 87: null buffer or zero cells
// (a given buffer is emptied first); the lookup errors; 13: the data block
// lies outside the payload.
DWORD LoadResourceString(const uint8_t* container, uint16_t id, uint32_t language, wchar_t* buffer, size_t cells);

// The container and user-interface language of the run. The container block
// stays owned by the caller and must outlive every lookup; pass null at exit.
void SetRunResources(const uint8_t* container, LANGID language);
const uint8_t* RunContainer();
LANGID RunLanguage();
// The run's language argument: the language with both fallbacks.
uint32_t RunLanguageArgument();

// idOrText of 0x10000 or more points to a text, which is copied; a smaller
// value is a string id, loaded in the run's language. Writes into (first,
// last) and returns the terminator's address. On failure the buffer is left
// empty and code 0x70032 "%u|0x%04X|%lu" (id, language, error) is traced.
// 0 yields an empty text.
wchar_t* LoadText(uintptr_t idOrText, wchar_t* first, wchar_t* last);

// The whole text of a string id in the run's language, as LoadText gives it
// (empty on failure, with the same trace line), without a length limit.
std::wstring LoadRunString(uint16_t id);

}  // namespace vel
