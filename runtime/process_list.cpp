/*
 * Walks the running processes and hands them one at a time to a visitor, reading either a toolhelp
 * snapshot or the system's native process list. Both walks go through Visit, which opens the
 * process, calls the visitor and releases the record. A visitor that stops early still makes the
 * walk return true, because false means that the list could not be read.
 */
#include "runtime/process_list.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <memory>

#include "runtime/memory.h"
#include "runtime/system_library.h"

namespace vel {
namespace {

constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr ULONG kSystemProcessInformation = 5;
constexpr size_t kFirstBufferSize = 16 * 1024;

using NtQuerySystemInformationFn = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

// The lookup runs once, on first use, and its result is kept, so a failed lookup is not retried.
NtQuerySystemInformationFn BoundNtQuerySystemInformation() {
  static const NtQuerySystemInformationFn fn = [] {
    HMODULE ntdll = LoadSystemLibrary(L"ntdll.dll", kLibInSystemFolder, nullptr);
    return ntdll ? ResolveExportAs<NtQuerySystemInformationFn>(ntdll, "NtQuerySystemInformation") : nullptr;
  }();
  return fn;
}

struct HeapBlockFree {
  void operator()(uint8_t* block) const { MemFree(block); }
};
using HeapBlock = std::unique_ptr<uint8_t, HeapBlockFree>;

bool Visit(const ProcessVisitor& visit, DWORD id, std::wstring name) {
  ProcessInfo info;
  info.processId = id;
  info.process = OpenProcessForQuery(id);
  info.imagePath = std::move(name);
  bool more = visit(info);
  ReleaseProcessInfo(info);
  return more;
}

}  // namespace

bool EnumProcessesSnapshot(const ProcessVisitor& visit) {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  // An empty snapshot counts as a successful walk without visits.
  if (!Process32FirstW(snapshot.get(), &entry)) return GetLastError() == ERROR_NO_MORE_FILES;
  do {
    if (!Visit(visit, entry.th32ProcessID, entry.szExeFile)) return true;
    entry.dwSize = sizeof(entry);
  } while (Process32NextW(snapshot.get(), &entry));
  return true;
}

bool EnumProcessesNative(const ProcessVisitor& visit) {
  NtQuerySystemInformationFn query = BoundNtQuerySystemInformation();
  if (!query) return false;
  HeapBlock buffer;
  size_t size = 0;
  ULONG needed = 0;
  LONG status = query(kSystemProcessInformation, nullptr, 0, &needed);
  while (status == kStatusInfoLengthMismatch) {
    // The next size is larger than the last, so the loop makes progress even when the reported
    // size does not help. With size 0 and needed 0 it is 16384; with size 300000 and needed 290000
    // it is 600000.
    size_t next = needed > size ? needed : (size ? size * 2 : kFirstBufferSize);
    if (next > 0xFFFFFFFFu) return false;
    buffer.reset(static_cast<uint8_t*>(MemAlloc(next, 0)));
    if (!buffer) return false;
    size = next;
    needed = 0;
    status = query(kSystemProcessInformation, buffer.get(), static_cast<ULONG>(size), &needed);
  }
  if (status < 0 || !buffer) return false;
  // Walk the entries, never past the bytes the call filled in.
  size_t filled = (needed != 0 && needed < size) ? needed : size;
  size_t offset = 0;
  for (;;) {
    if (offset + sizeof(SYSTEM_PROCESS_INFORMATION) > filled) return true;
    auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.get() + offset);
    std::wstring name;
    // Length counts bytes and the text need not end in a NUL: a Length of 22 gives 11 characters.
    // An entry without a name is visited with an empty one.
    if (entry->ImageName.Buffer && entry->ImageName.Length)
      name.assign(entry->ImageName.Buffer, entry->ImageName.Length / sizeof(wchar_t));
    DWORD id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId));
    if (!Visit(visit, id, std::move(name))) return true;
    // The offset is relative to the current entry, and 0 marks the last one.
    if (entry->NextEntryOffset == 0) return true;
    offset += entry->NextEntryOffset;
  }
}

}  // namespace vel
