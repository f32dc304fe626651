/*
 * Converts between registry data and its text form and moves both in and out of keys found by
 * path. Reading opens the key, fetches the bytes with a growing buffer and turns them into text.
 * Writing turns text into bytes, or takes bytes as they are, creates the key where needed and
 * hands over to SetData, which traces the outcome.
 */
#include "items/registry_values.h"

#include <algorithm>
#include <cstring>

#include "items/registry_keys.h"
#include "runtime/byte_swap.h"
#include "runtime/number_text.h"
#include "runtime/trace_log.h"
#include "runtime/version_text.h"
#include "variables/registry_text.h"

namespace vel {
namespace {

// The terminator is part of the data, so a REG_SZ of ab takes 6 bytes.
void AppendUnits(std::vector<BYTE>& data, std::wstring_view text) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  data.insert(data.end(), bytes, bytes + text.size() * sizeof(wchar_t));
  data.insert(data.end(), sizeof(wchar_t), 0);
}

// Copies the number in the machine's own byte order, which is how Windows keeps REG_DWORD and
// REG_QWORD; the big-endian type is swapped before it comes here.
template <class T>
std::vector<BYTE> BytesOf(T value) {
  std::vector<BYTE> data(sizeof(T));
  memcpy(data.data(), &value, sizeof(T));
  return data;
}

// The key for writing, created when missing; traces the failure.
DWORD OpenForWrite(TextView path, int32_t view, UniqueKey& key, int32_t* reportedView) {
  DWORD error = CreateRegKey(path, L"", view, KEY_READ | KEY_WRITE, key, nullptr, reportedView);
  if (error != 0) TraceFormat(kTraceKeyFailed, std::wstring(path).c_str(), view, error);
  return error;
}

int SetData(HKEY key, TextView path, TextView name, DWORD type, const std::vector<BYTE>& data, TextView text,
            bool hidden) {
  std::wstring pathText(path), nameText(name), shown(text);
  LONG status = RegSetValueExW(key, nameText.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                               static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) {
    TraceFormat(kTraceValueFailed, pathText.c_str(), nameText.c_str(), static_cast<DWORD>(status));
    return 0;
  }
  TraceArgs(kTraceValueWritten, pathText.c_str(), nameText.c_str(), HiddenOr(hidden, shown.c_str()));
  return 1;
}

}  // namespace

std::vector<BYTE> RegistryTextToData(DWORD type, TextView text) {
  std::wstring copy(text);
  std::vector<BYTE> data;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      AppendUnits(data, copy);
      return data;
    case REG_DWORD:
      return BytesOf(TextToUInt32(copy.c_str(), nullptr, 0));
    case REG_DWORD_BIG_ENDIAN:
      return BytesOf(ByteSwap32(TextToUInt32(copy.c_str(), nullptr, 0)));
    case REG_QWORD:
      return BytesOf(TextToUInt64(copy.c_str(), nullptr, 10));
    case REG_MULTI_SZ: {
      std::wstring_view rest = copy;
      // Each part gets its own terminator and the list one more: a, 0x1F, b becomes a, 0, b, 0, 0.
      // The part after the last mark is added too, so an empty text gives two terminators.
      for (;;) {
        size_t mark = rest.find(wchar_t{0x1F});
        AppendUnits(data, rest.substr(0, mark));
        if (mark == std::wstring_view::npos) break;
        rest.remove_prefix(mark + 1);
      }
      data.insert(data.end(), sizeof(wchar_t), 0);
      return data;
    }
    default: {
      data.resize(kBinaryTextLimit);
      data.resize(HexToBytes(copy.c_str(), data.data(), kBinaryTextLimit));
      return data;
    }
  }
}

wchar_t* RegistryDataText(DWORD type, const BYTE* data, DWORD size, uint32_t flags, wchar_t* first, wchar_t* last) {
  // Only the conversion sees the changed type; ReadValueText still reports REG_EXPAND_SZ to its
  // caller.
  if (type == REG_EXPAND_SZ && !(flags & kReadExpand)) type = REG_SZ;
  return RegistryDataToText(type, data, size, first, last);
}

int ReadValueText(TextView path, TextView name, int32_t view, uint32_t flags, wchar_t* first, wchar_t* last,
                  DWORD* type, int32_t* reportedView, std::vector<BYTE>* raw) {
  // These outputs are cleared before anything can fail, so a return of 0 leaves no old content in
  // them.
  if (first && first <= last) *first = 0;
  if (type) *type = 0;
  if (raw) raw->clear();
  UniqueKey key;
  if (OpenRegKey(path, name, view, KEY_READ, key, reportedView) != 0) return 0;
  std::wstring nameText(name);
  std::vector<BYTE> data(520);
  DWORD got = 0;
  DWORD found = 0;
  LONG status;
  for (;;) {
    got = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(key.get(), nameText.c_str(), nullptr, &found, data.data(), &got);
    if (status != ERROR_MORE_DATA || data.size() >= kValueDataLimit) break;
    // Grows by at least 256 bytes, or to the size Windows asked for: from 520 bytes, a value of
    // 600 gives 776 and one of 3000 gives 3000. The cap ends the loop for longer values.
    size_t grown = std::max<size_t>(data.size() + 256, got);
    data.resize(std::min<size_t>(grown, kValueDataLimit));
  }
  std::vector<BYTE> whole;
  if (status == ERROR_MORE_DATA) {
    // Longer than the text may show: the text comes from the first 65536
    // bytes, the caller's copy of the data is whole (a rollback puts it back).
    DWORD size = 0;
    status = RegQueryValueExW(key.get(), nameText.c_str(), nullptr, &found, nullptr, &size);
    if (status == ERROR_SUCCESS) {
      whole.resize(size);
      status = RegQueryValueExW(key.get(), nameText.c_str(), nullptr, &found, whole.data(), &size);
      whole.resize(size);
      // The loop left data at the full limit, so the copy fits; the smaller size applies if the
      // value shrank in between.
      got = std::min<DWORD>(size, kValueDataLimit);
      std::copy_n(whole.begin(), got, data.begin());
    }
  }
  if (status != ERROR_SUCCESS) return 0;
  data.resize(got);
  if (type) *type = found;
  if (raw) *raw = whole.empty() ? data : std::move(whole);
  if (data.empty()) return 1;
  RegistryDataText(found, data.data(), got, flags, first, last);
  return 1;
}

int WriteValueText(TextView path, TextView name, TextView text, int32_t view, DWORD type, bool write,
                   int32_t* reportedView, bool hidden) {
  if (!write && text.empty()) {
    UniqueKey key;
    // The key is opened, not created, so that deleting a value does not bring a key into being.
    if (OpenRegKey(path, L"", view, KEY_READ | KEY_WRITE, key, reportedView) == 0) {
      std::wstring pathText(path), nameText(name);
      RegDeleteValueW(key.get(), nameText.c_str());
      TraceArgs(kTraceValueDeleted, pathText.c_str(), nameText.c_str());
    }
    return 1;
  }
  // With write set an empty text arrives here too and is stored, for REG_SZ as a lone terminator.
  UniqueKey key;
  if (OpenForWrite(path, view, key, reportedView) != 0) return 0;
  return SetData(key.get(), path, name, type, RegistryTextToData(type, text), text, hidden);
}

// The bytes skip the text conversion, so data that ReadValueText returned in raw can go back whole
// even where its text was cut.
int WriteValueData(TextView path, TextView name, DWORD type, const std::vector<BYTE>& data, TextView text,
                   int32_t view, int32_t* reportedView, bool hidden) {
  UniqueKey key;
  if (OpenForWrite(path, view, key, reportedView) != 0) return 0;
  return SetData(key.get(), path, name, type, data, text, hidden);
}

}  // namespace vel
