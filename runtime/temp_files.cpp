/*
 * Builds random names in the temporary folder and creates files under them. CreateTempFile takes a
 * fresh name from TempFileName for each attempt and lets CREATE_NEW decide whether it is free, so
 * no other process can take the name between a check and the creation.
 */
#include "runtime/temp_files.h"

#include "runtime/format.h"
#include "runtime/random.h"

namespace vel {

DWORD TempFileName(TextView prefix, TextView suffix, std::wstring& name) {
  name.clear();
  std::wstring folder(MAX_PATH + 1, L'\0');
  for (;;) {
    DWORD got = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (got == 0) return GetLastError();
    // A count below the buffer size is the length without terminator. Otherwise the loop retries
    // with the size asked for, and checks again.
    if (got < folder.size()) {
      folder.resize(got);
      break;
    }
    folder.assign(got, L'\0');  // got is the size needed, terminator included
  }
  std::wstring prefixText(prefix), suffixText(suffix.empty() ? TextView(L".tmp") : suffix);
  name = folder + FormatText(L"%s%08lX%s", prefixText.c_str(), static_cast<unsigned long>(RandomNext32()),
                             suffixText.c_str());
  return 0;
}

DWORD CreateTempFile(TextView prefix, TextView suffix, std::wstring* name, UniqueHandle& file) {
  file.reset();
  if (name) name->clear();
  DWORD flags = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NORMAL | (name ? 0 : FILE_FLAG_DELETE_ON_CLOSE);
  DWORD error = 0;
  for (unsigned attempt = 0; attempt < kTempFileAttempts; ++attempt) {
    std::wstring candidate;
    if ((error = TempFileName(prefix, suffix, candidate)) != 0) return error;
    file.reset(CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
    if (file) {
      if (name) *name = std::move(candidate);
      return 0;
    }
    // Any creation error leads to another attempt, not just a name already in use; a failing
    // TempFileName ends the loop at once.
    error = GetLastError();
  }
  file.reset();
  return error;
}

}  // namespace vel
