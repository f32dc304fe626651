/*
 * Serves data of the run's container in the run's language, either as a pointer into the container
 * or written out to a file. Container and language are read anew on each call, so SetRunResources
 * must come first, and a returned pointer lasts only as long as the container block.
 */
#include "containers/resource_localized.h"

#include "containers/resource_container.h"
#include "containers/resource_strings.h"
#include "runtime/runtime_context.h"
#include "runtime/trace_log.h"

namespace vel {

namespace {

HMODULE ExecutableModule() {
  const RuntimeContext* runtime = Runtime();
  return runtime && runtime->module ? runtime->module : GetModuleHandleW(nullptr);
}

}  // namespace

const uint8_t* LoadLocalizedData(uint16_t type, uint16_t id, uint32_t* size, HMODULE* module) {
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  DWORD error = FindResourceData(RunContainer(), type, id, RunLanguageArgument(), &data, &dataSize);
  if (error) {
    TraceFormat(kTraceDataNotLoaded, reinterpret_cast<void*>(uintptr_t(type)), reinterpret_cast<void*>(uintptr_t(id)),
                unsigned(RunLanguage()), RunContainer(), error);
    // size and module keep their old values here; only the null result signals failure.
    return nullptr;
  }
  if (size) *size = dataSize;
  if (module) *module = ExecutableModule();
  return data;
}

DWORD ExtractResourceFile(uint16_t id, const wchar_t* path) {
  ResourceEntry entry;
  DWORD error = FindResourceEntry(RunContainer(), kResourceRawData, id, RunLanguageArgument(), &entry);
  if (error) return error;
  // Entry and data are settled before the file is created, so a failed lookup leaves an existing
  // file at path untouched.
  const uint8_t* data = ResourceEntryData(RunContainer(), entry);
  if (!data) return ERROR_RESOURCE_NAME_NOT_FOUND;
  const DWORD size = ResourceEntrySize(RunContainer(), entry);

  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  // The error is read before CloseHandle can replace it. A write that succeeds with 60 of 100
  // bytes counts as a write fault.
  if (!WriteFile(file, data, size, &written, nullptr))
    error = GetLastError();
  else if (written != size)
    error = ERROR_WRITE_FAULT;
  // Closing can fail too (a deferred write); its error counts when writing succeeded.
  if (!CloseHandle(file) && !error) error = GetLastError();
  return error;
}

}  // namespace vel
