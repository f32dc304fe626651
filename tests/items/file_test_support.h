#pragma once
// Test helpers for the file items: the items fixture (which holds the
// "PendingFileRenameOperations" mutex) with the file actions bound, the
// items' hooks pointed at the fixture (an archive reader of its own, the
// archive path and source folder, the reboot setters, message boxes and
// progress recorded), folder and file records built directly with their
// paths, and file times set on disk.
#include <windows.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "containers/archive_reader.h"
#include "containers/record_types.h"
#include "engine/record_index.h"
#include "engine/size_totals.h"
#include "items/file_actions.h"
#include "items/file_bindings.h"
#include "items/folder_bindings.h"
#include "items/item_records.h"
#include "items/items_host.h"
#include "items/shared_dlls.h"
#include "items/tracked_paths.h"
#include "runtime/handles.h"
#include "tests/items/items_fixture.h"

namespace vel::testing {

inline constexpr uint64_t kDay = 864000000000ull;  // FILETIME units

inline uint64_t NowFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Sets the last-write time (creation times do not survive under Wine, so a
// file "modified after creation" gets a last-write time in the future, an
// unmodified one a time in the past).
inline bool SetLastWrite(const std::wstring& path, uint64_t time) {
  UniqueHandle h(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  if (!h) return false;
  FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  return SetFileTime(h.get(), nullptr, nullptr, &t) != FALSE;
}

class FileEnvironment : public ItemsEnvironment {
 public:
  void SetUp() override {
    ItemsEnvironment::SetUp();
    ASSERT_EQ(BindFolderItems(), 0u);
    ASSERT_EQ(BindFileItems(), 0u);
  }
};

class FileItemsTest : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    EngineHost().messageBox = [](HWND, UINT style, int defaultAnswer, uintptr_t id, va_list args) {
      FileItemsTest& test = *static_cast<FileItemsTest*>(current_);
      MessageSeen seen{style, defaultAnswer, id};
      if (id == 256) {
        seen.target = va_arg(args, const wchar_t*);
        seen.error = va_arg(args, unsigned long);
      }
      test.messages.push_back(seen);
      return test.answer ? test.answer(test) : defaultAnswer;
    };
    ItemsHost& items = CurrentItemsHost();
    items.archiveReader = [] { return &static_cast<FileItemsTest*>(current_)->reader; };
    items.openArchive = [](const wchar_t* path, const uint8_t* code, uint64_t id, std::wstring& opened) {
      FileItemsTest& test = *static_cast<FileItemsTest*>(current_);
      test.opens.push_back({path ? path : L"", id});
      DWORD error = OpenArchiveReader(test.reader, path, code, id, 0);
      opened = test.reader.archivePath;
      return error;
    };
    items.archivePath = [] { return static_cast<FileItemsTest*>(current_)->archivePath.c_str(); };
    items.sourceFolder = [] { return static_cast<FileItemsTest*>(current_)->sourceFolder.c_str(); };
    items.setRebootNeeded = [](uint32_t needed) { static_cast<FileItemsTest*>(current_)->rebootNeeded = needed; };
    items.setDeferredReplace = [](uint32_t deferred) {
      static_cast<FileItemsTest*>(current_)->deferredReplace = deferred;
    };
    items.beginProgressBand = [](int32_t width, uint64_t range) {
      static_cast<FileItemsTest*>(current_)->bands.push_back({width, range});
    };
    items.advanceProgress = [](uint64_t units) { static_cast<FileItemsTest*>(current_)->progress += units; };
    items.extensionEvent = [](uint32_t event) { static_cast<FileItemsTest*>(current_)->events.push_back(event); };
    CurrentSizeTotals() = SizeTotals{};
  }

  void TearDown() override {
    CloseArchiveReader(reader);
    for (const std::wstring& path : sharedPaths_) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, &key) == 0) {
        RegDeleteValueW(key, path.c_str());
        RegCloseKey(key);
      }
    }
    CurrentSizeTotals() = SizeTotals{};
    ItemsTest::TearDown();
  }

  // A folder at the path (created when the file is installed new).
  Record* Folder(const std::wstring& path, const std::wstring& sourcePath = L"", uint64_t parent = 0) {
    Record* folder = Add(rec::fldr::kTag);
    Set(*folder, rec::fldr::FolderPath, path);
    Set(*folder, rec::fldr::SourcePath, sourcePath);
    Set(*folder, rec::fldr::ParentRef, parent);
    Set(*folder, rec::insi::InstallAction, 1);
    return folder;
  }
  // A file in the folder with its target path set as path resolution would.
  Record* File(Record& folder, const std::wstring& name, int32_t installAction = 5, int32_t removeAction = -3,
               uint32_t flags = 0, uint64_t id = 0) {
    Record* file = Add(rec::file::kTag, id);
    Set(*file, rec::file::FolderRef, folder.id);
    Set(*file, rec::file::FileFlags, flags);
    Mutable(*file, rec::file::TargetName).defaultText = name;
    Set(*file, rec::file::AuthoredName, name);
    Set(*file, rec::file::TargetPath, Get(folder, rec::fldr::FolderPath) + L"\\" + name);
    Set(*file, rec::file::SourceName, name);
    Set(*file, rec::insi::InstallAction, installAction);
    Set(*file, rec::insi::RemoveAction, removeAction);
    Set(*file, rec::file::LastWriteTime, NowFileTime());
    return file;
  }
  Record* Product(uint32_t flags) {
    Record* product = Add(rec::inst::kTag);
    Set(*product, rec::inst::ProductFlags, flags);
    return product;
  }
  void Index() { ASSERT_EQ(IndexDatabase(db()), 0u); }
  static void Request(Record& item, int32_t action) { ItemFields(item).RequestedAction = action; }
  static const std::wstring& TargetOf(const Record& file) { return Get(file, rec::file::TargetPath); }
  void Shared(const Record& file) { sharedPaths_.push_back(TargetOf(file)); }

  // Runs the action through its bound handler table and journals it as the
  // dispatcher does.
  int32_t Execute(uint32_t tag, Record** actionOut = nullptr) {
    Record* action = Add(tag);
    if (actionOut) *actionOut = action;
    const ActionHandlerTable* table = HandlersOf(*action);
    EXPECT_NE(table, nullptr);
    if (!table || !table->Execute) return -100;
    int32_t result = table->Execute(*action, db(), nullptr);
    JournalAppend(journal, db(), *action, nullptr, result);
    return result;
  }
  static int32_t Commit(Record& action, SetupDatabase& db) { return HandlersOf(action)->Commit(action, db, nullptr); }
  static int32_t Rollback(Record& action, SetupDatabase& db) {
    return HandlersOf(action)->Rollback(action, db, nullptr);
  }

  struct MessageSeen {
    UINT style;
    int defaultAnswer;
    uintptr_t id;
    std::wstring target;
    unsigned long error = 0;
  };
  struct Open {
    std::wstring path;
    uint64_t archiveId;
  };
  struct Band {
    int32_t width;
    uint64_t range;
  };

 public:
  ArchiveReader reader;
  std::wstring archivePath;
  std::wstring sourceFolder;
  uint32_t rebootNeeded = 0;
  uint32_t deferredReplace = 0;
  uint64_t progress = 0;
  std::vector<MessageSeen> messages;
  int (*answer)(FileItemsTest& test) = nullptr;
  std::vector<Open> opens;
  std::vector<Band> bands;
  std::vector<uint32_t> events;

 private:
  std::vector<std::wstring> sharedPaths_;
};

}  // namespace vel::testing
