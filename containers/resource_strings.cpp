#include "containers/resource_strings.h"

#include <vector>

#include "containers/resource_container.h"
#include "runtime/format.h"
#include "runtime/trace_log.h"

namespace vel {

namespace {

constexpr uint32_t kTraceTextNotLoaded = 0x70032;

struct RunResources {
  const uint8_t* container = nullptr;
  LANGID language = 0;
};
RunResources g_run;

// UTF-8 into UTF-16, the system's own decoding: a byte below 128 is one unit,
// a lead byte below 224 takes one continuation byte (11 bits), any other lead
// byte two (16 bits); continuation bytes are not validated and nothing
// outside the basic plane is produced. A NUL, the end of the data or a
// sequence cut off by the end stops the text. Returns the units written.
size_t DecodeUtf8(const uint8_t* data, size_t size, wchar_t* out, size_t maxUnits) {
  size_t units = 0;
  size_t i = 0;
  while (i < size && units < maxUnits) {
    const uint8_t lead = data[i];
    if (lead == 0) break;
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    if (i + length > size) break;
    if (length >= 2 && data[i + 1] == 0) break;
    if (length == 3 && data[i + 2] == 0) break;
    wchar_t unit;
    if (length == 1)
      unit = lead;
    else if (length == 2)
      unit = wchar_t(((lead & 0x1F) << 6) | (data[i + 1] & 0x3F));
    else
      unit = wchar_t(((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F));
    out[units++] = unit;
    i += length;
  }
  return units;
}

}  // namespace

DWORD LoadResourceString(const uint8_t* container, uint16_t id, uint32_t language, wchar_t* buffer, size_t cells) {
  if (buffer && cells) *buffer = L'\0';
  if (!buffer || !cells) return ERROR_INVALID_PARAMETER;
  ResourceEntry entry;
  DWORD error = FindResourceEntry(container, kResourceString, id, language, &entry);
  if (error) return error;
  const uint8_t* data = ResourceEntryData(container, entry);
  if (!data) return ERROR_INVALID_DATA;
  const size_t units = DecodeUtf8(data, ResourceEntrySize(container, entry), buffer, cells - 1);
  buffer[units] = L'\0';
  return 0;
}

void SetRunResources(const uint8_t* container, LANGID language) {
  g_run.container = container;
  g_run.language = language;
}

const uint8_t* RunContainer() { return g_run.container; }
LANGID RunLanguage() { return g_run.language; }
uint32_t RunLanguageArgument() { return uint32_t(g_run.language) | kLanguageFallbacks; }

wchar_t* LoadText(uintptr_t idOrText, wchar_t* first, wchar_t* last) {
  if (!first || first > last) return first;
  *first = L'\0';
  if (idOrText == 0) return first;
  if (idOrText >= 0x10000) return FormatBounded(first, last, L"%s", reinterpret_cast<const wchar_t*>(idOrText));
  const uint16_t id = uint16_t(idOrText);
  DWORD error = LoadResourceString(g_run.container, id, RunLanguageArgument(), first, size_t(last - first) + 1);
  if (error) {
    *first = L'\0';
    TraceFormat(kTraceTextNotLoaded, L"%u|0x%04X|%lu", unsigned(id), unsigned(g_run.language), error);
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
  FindResourceData(g_run.container, kResourceString, id, RunLanguageArgument(), &data, &size);
  std::vector<wchar_t> buffer(size_t(size) + 1);
  wchar_t* end = LoadText(id, buffer.data(), buffer.data() + size);
  return std::wstring(buffer.data(), end);
}

}  // namespace vel
