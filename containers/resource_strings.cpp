/*
 * Turns string ids into wide text, in a caller's buffer or as a std::wstring. LoadRunString sizes
 * a buffer and calls LoadText, which goes through LoadResourceString to the container lookup. The
 * run's container and language are plain globals without a lock, so they must be set before other
 * threads look up texts.
 */
#include "containers/resource_strings.h"

#include <vector>

#include "containers/resource_container.h"
#include "runtime/code_page.h"
#include "runtime/format.h"
#include "runtime/trace_log.h"

namespace vel {

namespace {

struct RunResources {
  const uint8_t* container = nullptr;
  LANGID language = 0;
};
RunResources g_run;

}  // namespace

DWORD LoadResourceString(const uint8_t* container, uint16_t id, uint32_t language, wchar_t* buffer, size_t cells) {
  if (buffer && cells) *buffer = L'\0';
  if (!buffer || !cells) return ERROR_INVALID_PARAMETER;
  ResourceEntry entry;
  DWORD error = FindResourceEntry(container, kResourceString, id, language, &entry);
  if (error) return error;
  const uint8_t* data = ResourceEntryData(container, entry);
  if (!data) return ERROR_INVALID_DATA;
  // The system's own UTF-8 decoding, bounded by the data block: a NUL or the
  // end of the block ends the text.
  Utf8ToBuffer(buffer, buffer + (cells - 1), reinterpret_cast<const char*>(data), ResourceEntrySize(container, entry));
  return 0;
}

void SetRunResources(const uint8_t* container, LANGID language) {
  g_run.container = container;
  g_run.language = language;
}

const uint8_t* RunContainer() { return g_run.container; }
LANGID RunLanguage() { return g_run.language; }
uint32_t RunLanguageArgument() { return uint32_t(g_run.language) | kLanguageFallbacks; }

// last is the final writable cell, not one past it: a 10-cell buffer passes first + 9, which gives
// 10 cells below.
wchar_t* LoadText(uintptr_t idOrText, wchar_t* first, wchar_t* last) {
  if (!first || first > last) return first;
  *first = L'\0';
  if (idOrText == 0) return first;
  // Windows never maps the lowest 64 KiB of a process, so a smaller value cannot be a text's
  // address.
  if (idOrText >= 0x10000) return FormatBounded(first, last, L"%s", reinterpret_cast<const wchar_t*>(idOrText));
  const uint16_t id = uint16_t(idOrText);
  DWORD error = LoadResourceString(g_run.container, id, RunLanguageArgument(), first, size_t(last - first) + 1);
  if (error) {
    *first = L'\0';
    TraceFormat(kTraceTextNotLoaded, unsigned(id), unsigned(g_run.language), error);
    return first;
  }
  wchar_t* end = first;
  while (*end) ++end;
  return end;
}

std::wstring LoadRunString(uint16_t id) {
  // Every UTF-16 unit comes from at least one byte: the data size bounds the text.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The status can be ignored: on failure size stays 0, the buffer gets one cell, and LoadText
  // meets the same error and traces it.
  FindResourceData(g_run.container, kResourceString, id, RunLanguageArgument(), &data, &size);
  std::vector<wchar_t> buffer(size_t(size) + 1);
  wchar_t* end = LoadText(id, buffer.data(), buffer.data() + size);
  return std::wstring(buffer.data(), end);
}

}  // namespace vel
