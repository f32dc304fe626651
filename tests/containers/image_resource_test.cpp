// The program's own resource directory is read from its file: data entries
// and directory entries that point outside the image (as a damaged or forged
// package makes them) must give the error of a container that cannot be
// loaded, never a read outside the image. The test program's own file, with
// its type 15 id 1 resource damaged, is loaded as an image resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/resource_container.h"
#include "containers/resource_load.h"
#include "containers/resource_modules.h"

namespace vel {
namespace {

constexpr uint64_t kSeed = 0x12E50A2C;  // replay a failure with this seed and its case number
constexpr int kCases = 300;

std::vector<uint8_t> OwnFile() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  HANDLE in = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<uint8_t> bytes(in == INVALID_HANDLE_VALUE ? 0 : GetFileSize(in, nullptr));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(in, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  bytes.resize(read);
  return bytes;
}

template <typename T>
T& At(std::vector<uint8_t>& file, size_t offset) {
  return *reinterpret_cast<T*>(file.data() + offset);
}

// File offsets of the resource tree of a PE file: every directory entry, and
// the data entry of the resource container.
struct ResourceTree {
  std::vector<size_t> directoryEntries;
  std::vector<size_t> dataEntries;
  size_t containerEntry = 0;
};

class TreeWalker {
 public:
  explicit TreeWalker(std::vector<uint8_t>& file) : file_(file) {
    const auto& dos = At<IMAGE_DOS_HEADER>(file, 0);
    const auto& nt = At<IMAGE_NT_HEADERS64>(file, dos.e_lfanew);
    const auto* sections = IMAGE_FIRST_SECTION(&nt);
    const uint32_t rva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i)
      if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData)
        root_ = sections[i].PointerToRawData + (rva - sections[i].VirtualAddress);
  }

  ResourceTree Walk() {
    ResourceTree tree;
    if (root_) Directory(0, 0, &tree);
    return tree;
  }

 private:
  void Directory(uint32_t offset, int depth, ResourceTree* tree) {
    const auto& dir = At<IMAGE_RESOURCE_DIRECTORY>(file_, root_ + offset);
    const size_t first = root_ + offset + sizeof dir;
    for (unsigned i = 0; i < unsigned(dir.NumberOfNamedEntries) + dir.NumberOfIdEntries; ++i) {
      const size_t at = first + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
      const auto& entry = At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(file_, at);
      tree->directoryEntries.push_back(at);
      path_[depth] = entry.Name;
      if (entry.DataIsDirectory) {
        if (depth < 2) Directory(entry.OffsetToDirectory, depth + 1, tree);
        continue;
      }
      tree->dataEntries.push_back(root_ + entry.OffsetToData);
      if (depth == 2 && path_[0] == kResourceContainerType && path_[1] == kResourceContainerId)
        tree->containerEntry = root_ + entry.OffsetToData;
    }
  }

  std::vector<uint8_t>& file_;
  size_t root_ = 0;
  DWORD path_[3] = {};
};

// Writes the file and loads its container as the builder and the setup do.
DWORD LoadFrom(const std::vector<uint8_t>& file, const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const BOOL ok = WriteFile(out, file.data(), DWORD(file.size()), &written, nullptr);
  CloseHandle(out);
  if (!ok || written != file.size()) return ERROR_WRITE_FAULT;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  DWORD error = ERROR_BAD_EXE_FORMAT;  // the loader refused the file: nothing was read
  if (module) {
    ResourceContainerBlock block;
    error = LoadResourceContainer(module, kResourceContainerId, &block);
    FreeLibrary(module);
  }
  DeleteFileW(path.c_str());
  return error;
}

TEST(ImageResourceTest, DataEntryOutsideTheImage) {
  std::vector<uint8_t> original = OwnFile();
  ASSERT_GT(original.size(), 0x1000u);
  const ResourceTree tree = TreeWalker(original).Walk();
  ASSERT_NE(tree.containerEntry, 0u);
  ASSERT_EQ(LoadFrom(original, L"vel_image_resource_intact.exe"), 0u);
  const uint32_t imageSize = At<IMAGE_NT_HEADERS64>(original, At<IMAGE_DOS_HEADER>(original, 0).e_lfanew)
                                 .OptionalHeader.SizeOfImage;
  struct Case {
    uint32_t offset;  // 0: keep the entry's own
    uint32_t size;    // 0: keep the entry's own
  };
  const Case cases[] = {{0xFFFFFFFFu, 0}, {0x7FFFFFFFu, 0},       {0, 0xFFFFFFFFu}, {0, 0x7FFFFFFFu},
                        {imageSize, 0},   {imageSize - 16, 0},    {0xFFFFFFF0u, 64}, {0, imageSize}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = original;
    auto& entry = At<IMAGE_RESOURCE_DATA_ENTRY>(file, tree.containerEntry);
    if (c.offset) entry.OffsetToData = c.offset;
    if (c.size) entry.Size = c.size;
    EXPECT_EQ(LoadFrom(file, L"vel_image_resource_bad.exe"), DWORD(ERROR_INVALID_DATA))
        << std::hex << "offset 0x" << c.offset << " size 0x" << c.size;
  }
}

// Seeded damage of every field of the resource directory and its data
// entries: each load ends with a result, found, refused or not loadable.
TEST(ImageResourceTest, DirectoryCorruptionRun) {
  std::vector<uint8_t> original = OwnFile();
  const ResourceTree tree = TreeWalker(original).Walk();
  ASSERT_FALSE(tree.dataEntries.empty());
  const std::set<DWORD> codes = {0,    ERROR_INVALID_DATA, ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
                                 ERROR_BAD_FORMAT, ERROR_CRC, ERROR_BAD_EXE_FORMAT, ERROR_RESOURCE_DATA_NOT_FOUND,
                                 ERROR_RESOURCE_LANG_NOT_FOUND, ERROR_OUTOFMEMORY, ERROR_HANDLE_EOF, ERROR_GEN_FAILURE,
                                 ERROR_NOACCESS};  // the system's own directory walk met a bad offset
  std::mt19937_64 random(kSeed);
  const uint32_t edges[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x10000, 0x80001000u};
  for (int i = 0; i < kCases; ++i) {
    std::vector<uint8_t> file = original;
    const bool data = random() % 2;
    const auto& pool = data ? tree.dataEntries : tree.directoryEntries;
    const size_t at = pool[random() % pool.size()] + (random() % 2) * 4;  // offset or size / name or target
    const uint32_t value = random() % 3 ? edges[random() % std::size(edges)] : uint32_t(random());
    std::memcpy(file.data() + at, &value, sizeof value);
    const DWORD error = LoadFrom(file, L"vel_image_resource_run.exe");
    EXPECT_TRUE(codes.count(error)) << "seed 0x" << std::hex << kSeed << " case " << std::dec << i << " error "
                                    << error;
  }
}

}  // namespace
}  // namespace vel
