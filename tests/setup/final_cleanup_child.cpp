// A stand-in for the setup program at the end of a removal: its resource
// container carries the given VelDel.exe as raw-data item 1, its database
// tracks three paths that could not be deleted (a file, the cached setup
// program and the product cache folder that holds both), and it launches the
// final cleanup helper while it still holds the setup program open, then
// exits with LaunchFinalCleanup's result. The helper can only finish after
// this process has ended.
//   final_cleanup_child <VelDel.exe> <temp folder> <product folder>
#include <windows.h>

#include <string>
#include <vector>

#include "containers/record_types.h"
#include "containers/resource_container.h"
#include "containers/resource_strings.h"
#include "containers/resource_writer.h"
#include "items/tracked_paths.h"
#include "runtime/runtime_context.h"
#include "setup/final_cleanup.h"
#include "variables/symbols.h"

namespace {

std::vector<uint8_t> ReadBytes(const wchar_t* path) {
  std::vector<uint8_t> bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  uint8_t buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.insert(bytes.end(), buffer, buffer + got);
  CloseHandle(file);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace vel;
  if (argc != 4 || RuntimeInit() != 0) return 87;
  RegisterTypes(RecordTypeTable());

  std::vector<uint8_t> helper = ReadBytes(argv[1]);
  if (helper.empty()) return 2;
  ResourceContainerWriter writer;
  std::vector<uint8_t> container;
  if (writer.Add(kResourceRawData, kCleanupHelperResource, 0, helper.data(), helper.size()) ||
      writer.Build(&container))
    return 13;
  SetRunResources(container.data(), 0);

  DatabasePtr db = CreateDatabase();
  const std::wstring product = argv[3];
  CreateSymbol(*db, 106, L"TempFolder", argv[2]);
  CreateSymbol(*db, 409, L"VelProductFolder", product);
  struct Remains {
    std::wstring path;
    uint64_t item;
  };
  const Remains remains[] = {{product, kTrackedFolder},
                             {product + L"\\Setup.exe", kTrackedSetupProgram},
                             {product + L"\\Data.txt", 7}};
  for (const Remains& r : remains) {
    Record* tracked = TrackPath(*db, r.path, r.item);
    if (!tracked) return 8;
    SetTrackState(*tracked, kTrackDeleteFailed);
  }

  // Held (no delete sharing) until this process ends.
  HANDLE held = CreateFileW((product + L"\\Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 5;
  DWORD result = LaunchFinalCleanup(*db);
  SetRunResources(nullptr, 0);
  return static_cast<int>(result);
}
