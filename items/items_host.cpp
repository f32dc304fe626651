/*
 * Keeps one process-wide table of function pointers and lets the item code call through it without
 * testing for unset entries. Each wrapper reads the table at the moment of the call, so a hook
 * that is set or cleared takes effect on the next call. Without a hook a query yields zero, null
 * or an empty string and a setter drops its value; only opening an archive reports an error.
 */
#include "items/items_host.h"

#include "engine/action_host.h"
#include "items/rollback_journal.h"

namespace vel {
namespace {

// The journal is looked up on each call, not when the hook is bound. The binding can therefore
// outlive a run: a null journal skips the record, and naming a new one starts journaling without
// binding again.
void AppendToRunJournal(SetupDatabase& db, Record& action, const EventBlock* context, int32_t result) {
  if (RollbackJournal* journal = CurrentItemsHost().journal) JournalAppend(*journal, db, action, context, result);
}

}  // namespace

ItemsHost& CurrentItemsHost() {
  static ItemsHost host;
  return host;
}

// Assigns into the same object, so references already obtained from CurrentItemsHost stay valid
// and see the defaults. The journal is only forgotten here, not destroyed, and the engine's
// journalAppend hook stays bound.
void ResetItemsHost() { CurrentItemsHost() = ItemsHost{}; }

uint32_t HostKeepMarkedItems() {
  const ItemsHost& host = CurrentItemsHost();
  return host.keepMarkedItems ? host.keepMarkedItems() : 0;
}

ArchiveReader* HostArchiveReader() {
  const ItemsHost& host = CurrentItemsHost();
  return host.archiveReader ? host.archiveReader() : nullptr;
}

DWORD HostOpenArchive(const wchar_t* path, const uint8_t* packageCode, uint64_t archiveId, std::wstring& opened) {
  // Emptied before the hook is tested, so a path left from an earlier call cannot be taken for the
  // result when no hook is set.
  opened.clear();
  const ItemsHost& host = CurrentItemsHost();
  return host.openArchive ? host.openArchive(path, packageCode, archiveId, opened) : ERROR_INTERNAL_ERROR;
}

std::wstring HostArchivePath() {
  const ItemsHost& host = CurrentItemsHost();
  const wchar_t* path = host.archivePath ? host.archivePath() : nullptr;
  // The null test has to come first, because a std::wstring must not be built from a null pointer.
  // The caller gets its own copy of the text.
  return path ? path : L"";
}

std::wstring HostSourceFolder() {
  const ItemsHost& host = CurrentItemsHost();
  const wchar_t* folder = host.sourceFolder ? host.sourceFolder() : nullptr;
  return folder ? folder : L"";
}

const uint8_t* HostPackageCode() {
  const ItemsHost& host = CurrentItemsHost();
  return host.packageCode ? host.packageCode() : nullptr;
}

void HostSetRebootNeeded(uint32_t needed) {
  if (const auto hook = CurrentItemsHost().setRebootNeeded) hook(needed);
}

void HostSetDeferredReplace(uint32_t deferred) {
  if (const auto hook = CurrentItemsHost().setDeferredReplace) hook(deferred);
}

uint32_t HostDeferredReplace() {
  const auto hook = CurrentItemsHost().deferredReplace;
  return hook ? hook() : 0;
}

uint32_t HostRegisterAfterRestart() {
  const auto hook = CurrentItemsHost().registerAfterRestart;
  return hook ? hook() : 0;
}

void HostSetRegisterAfterRestart(uint32_t value) {
  if (const auto hook = CurrentItemsHost().setRegisterAfterRestart) hook(value);
}

void HostSetFontsChanged(uint32_t changed) {
  if (const auto hook = CurrentItemsHost().setFontsChanged) hook(changed);
}

void HostBeginProgressBand(int32_t width, uint64_t range) {
  if (const auto hook = CurrentItemsHost().beginProgressBand) hook(width, range);
}

void HostAdvanceProgress(uint64_t units) {
  if (const auto hook = CurrentItemsHost().advanceProgress) hook(units);
}

void HostSetStatusItem(const wchar_t* text) {
  if (const auto hook = CurrentItemsHost().setStatusItem) hook(text);
}

void HostExtensionEvent(uint32_t event) {
  if (const auto hook = CurrentItemsHost().extensionEvent) hook(event);
}

uint32_t HostRunPhase() {
  const auto hook = CurrentItemsHost().runPhase;
  return hook ? hook() : 0;
}

DWORD BindItemActions() {
  EngineHost().journalAppend = AppendToRunJournal;
  return 0;
}

}  // namespace vel
