// e2e_mutants.exe PACKAGE SEED COUNT WORK LOGNAME PRODUCT_FOLDER UNINSTALL_KEY PRODUCT_KEY MENU_FOLDER [FIRST]
//
// The seeded mutation run of a package: installs the intact package once and
// records what a complete installation leaves (the product folder's files
// and their content); then runs COUNT mutants of it, each silently, one
// after the other in this prefix: byte flips and overwrites in the archive,
// in the resource section and in the PE header fields the setup reads (the
// archive locator, the checksum, the resource and security directories),
// truncations, and forged
// archives whose digests are right because the archive writer wrote them
// (an entry one byte short, an entry under another id, an entry twice, an
// entry left out). Every run must end with a documented exit code, write its
// log, and leave either the complete product (removed again here before the
// next mutant) or nothing of it. Prints one line per mutant; a failure names
// the seed and the mutant's number so that it can be run again alone
// (the same package, SEED and COUNT give the same mutants; FIRST runs only
// the mutants from that number on). Exit code 0 when
// every mutant behaved, 1 otherwise, 2 for bad arguments.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/archive_entry.h"
#include "containers/archive_layout.h"
#include "containers/archive_reader.h"
#include "containers/archive_stub.h"
#include "containers/archive_writer.h"
#include "runtime/byte_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
  std::wstring package, work, logName, productFolder, uninstallKey, productKey, menuFolder;
  uint64_t seed = 0;
  int count = 0;
  int first = 0;  // replay: the mutants before it are made but not run
};

// Exit codes of the setup that a damaged package may end with.
const std::set<DWORD> kDocumented = {0, 2, 3, 4, 5, 6, 11, 12, 15, 16, 17, 19};
constexpr DWORD kRunTimeout = 180000;
constexpr DWORD kNotStarted = 0xFFFF0000u;

Bytes ReadFileBytes(const std::wstring& path) {
  Bytes bytes;
  HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(in, nullptr));
  DWORD read = 0;
  if (!bytes.empty() && !ReadFile(in, bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
  bytes.resize(read);
  CloseHandle(in);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(out);
  return ok;
}

// The files below a folder: relative path to content.
void ListTree(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, Bytes>& out) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((root + relative + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListTree(root, relative + L"\\" + name, out);
    } else {
      out[relative + L"\\" + name] = ReadFileBytes(root + relative + L"\\" + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

void DeleteTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// "HKEY_LOCAL_MACHINE\..." or "HKEY_CURRENT_USER\..." split into root and subkey.
HKEY RootOf(const std::wstring& path, std::wstring& subkey) {
  const size_t slash = path.find(L'\\');
  subkey = slash == std::wstring::npos ? L"" : path.substr(slash + 1);
  return path.rfind(L"HKEY_CURRENT_USER", 0) == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

bool KeyExists(HKEY root, const std::wstring& subkey) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}

void DeleteKey(HKEY root, const std::wstring& subkey) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, L"", 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) continue;
    RegDeleteTreeW(key, subkey.c_str());
    RegCloseKey(key);
  }
}

std::wstring QueryString(HKEY root, const std::wstring& subkey, const wchar_t* name) {
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegGetValueW(root, subkey.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"";
  return text;
}

class Runner {
 public:
  explicit Runner(const Options& o) : o_(o), random_(o.seed) {}

  int Run() {
    original_ = ReadFileBytes(o_.package);
    if (original_.size() < 0x4000) return Fail(L"the package cannot be read");
    if (!ReadEntries()) return Fail(L"the package's archive cannot be read");
    if (!Reference()) return 1;
    int failed = 0;
    for (int i = 0; i < o_.count; ++i)
      if (!Mutant(i)) ++failed;
    std::wprintf(L"%d mutants, %d failed (seed 0x%llX)\n", o_.count, failed, static_cast<unsigned long long>(o_.seed));
    return failed ? 1 : 0;
  }

 private:
  struct Entry {
    vel::EntryHeader header;
    Bytes data;
  };

  int Fail(const wchar_t* text) {
    std::fwprintf(stderr, L"e2e_mutants: %ls\n", text);
    return 1;
  }

  uint32_t Below(uint64_t n) { return n ? uint32_t(random_() % n) : 0; }

  bool ReadEntries() {
    vel::ArchiveReader reader;
    if (vel::OpenArchiveReader(reader, o_.package.c_str(), nullptr, 0, 0)) return false;
    std::memcpy(packageCode_, reader.header.packageCode, sizeof packageCode_);
    setValue_ = reader.header.setValue;
    for (;;) {
      Entry entry{};
      DWORD error = vel::NextEntry(reader, entry.header);
      if (error == ERROR_HANDLE_EOF) break;
      if (error) return false;
      vel::StreamPtr stream;
      if (vel::OpenEntryStream(reader, entry.header, stream)) return false;
      entry.data.resize(entry.header.dataSize);
      size_t got = 0;
      if (vel::StreamRead(*stream, entry.data.data(), entry.data.size(), true, &got)) return false;
      vel::CloseStream(stream);
      entries_.push_back(std::move(entry));
    }
    vel::CloseArchiveReader(reader);
    std::memcpy(&archiveOffset_, original_.data() + 52, 4);  // the locator's archive offset
    return archiveOffset_ > 0 && archiveOffset_ < original_.size() && FindLayout();
  }

  // The intact package installs; what it leaves is the complete product.
  bool Reference() {
    const DWORD code = RunSetup(o_.package);
    if (code != 0) {
      std::fwprintf(stderr, L"e2e_mutants: the intact package ends with %lu\n", code);
      return false;
    }
    ListTree(o_.productFolder, L"", complete_);
    std::wstring subkey;
    HKEY root = RootOf(o_.uninstallKey, subkey);
    std::wstring cached = QueryString(root, subkey, L"QuietUninstallString");
    if (cached.size() > 2 && cached[0] == L'"') cached = cached.substr(1, cached.find(L'"', 1) - 1);
    cacheFolder_ = cached.substr(0, cached.find_last_of(L'\\'));
    if (complete_.empty() || cacheFolder_.empty()) {
      std::fwprintf(stderr, L"e2e_mutants: the intact package installed no files or no entry\n");
      return false;
    }
    std::wprintf(L"reference: %zu files, cache %ls\n", complete_.size(), cacheFolder_.c_str());
    Clean();
    return true;
  }

  void Clean() {
    DeleteTree(o_.productFolder);
    DeleteTree(o_.menuFolder);
    DeleteTree(cacheFolder_);
    std::wstring subkey;
    HKEY root = RootOf(o_.uninstallKey, subkey);
    DeleteKey(root, subkey);
    // The product's key, and its vendor's parent key when nothing else is in it.
    for (HKEY productRoot : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      DeleteKey(productRoot, o_.productKey);
      RegDeleteKeyExW(productRoot, o_.productKey.substr(0, o_.productKey.find_last_of(L'\\')).c_str(),
                      KEY_WOW64_64KEY, 0);
    }
    RemoveDirectoryW(cacheFolder_.substr(0, cacheFolder_.find_last_of(L'\\')).c_str());  // when empty
    HKEY environment = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_ALL_ACCESS, &environment) == ERROR_SUCCESS) {
      RegDeleteValueW(environment, L"VELDEMO_HOME");
      RegCloseKey(environment);
    }
  }

  // The logs in the temporary folder: the product's, and a run's that never
  // loaded its database (it keeps the temporary name after the program).
  // keepAs: copied into the work folder under this prefix first; remove:
  // deleted (a log's name has a resolution of one second: runs would share it).
  int Logs(bool remove, const std::wstring& keepAs = L"") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    int n = 0;
    for (const std::wstring pattern : {o_.logName + L"*.log", std::wstring(L"mutant*.log")}) {
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileW((std::wstring(temp) + pattern).c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        ++n;
        const std::wstring path = std::wstring(temp) + data.cFileName;
        if (!keepAs.empty()) CopyFileW(path.c_str(), (o_.work + L"\\" + keepAs + data.cFileName).c_str(), FALSE);
        if (remove) DeleteFileW(path.c_str());
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    return n;
  }

  DWORD RunSetup(const std::wstring& path) {
    std::wstring line = L"\"" + path + L"\" /q2";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, o_.work.c_str(), &start,
                        &process))
      return kNotStarted;  // the system's loader refused the file: nothing of it ran
    DWORD code = 0xFFFFFFFEu;
    if (WaitForSingleObject(process.hProcess, kRunTimeout) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, 10000);
      code = 0xDEADu;  // a run that hangs
    } else {
      GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  // Where the headers and the resource section of the intact package stand
  // (taken once: a mutant's own headers may point anywhere).
  bool FindLayout() {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(original_.data());
    if (dos->e_lfanew <= 0 || size_t(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64) > 0x1000) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(original_.data() + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // The header fields the setup reads itself: the archive locator in the
    // DOS header, the checksum, and the resource and security directories.
    // (A damaged section table or entry point makes the loader run garbage
    // in place of the program: no program can answer for that.)
    const size_t optional = size_t(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader);
    const size_t directories = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
    headerFields_ = {{36, 24},
                     {optional + offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum), 4},
                     {directories + IMAGE_DIRECTORY_ENTRY_RESOURCE * 8, 8},
                     {directories + IMAGE_DIRECTORY_ENTRY_SECURITY * 8, 8}};
    headersSize_ = nt->OptionalHeader.SizeOfHeaders;
    for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i)
      if (std::memcmp(sections[i].Name, ".rsrc", 5) == 0) {
        resourceStart_ = sections[i].PointerToRawData;
        resourceSize_ = sections[i].SizeOfRawData;
      }
    return resourceSize_ != 0 && headersSize_ != 0 && resourceStart_ + resourceSize_ <= archiveOffset_;
  }

  // One byte range of the file: the archive, the resource section or the headers.
  void Damage(Bytes& file, std::wstring& what) {
    size_t start = 0, size = headersSize_;
    switch (Below(4)) {
      case 0:
      case 1:
        what += L"archive";
        start = archiveOffset_;
        size = file.size() - archiveOffset_;
        break;
      case 2:
        what += L"resources";
        start = resourceStart_;
        // Mostly the directory and its data entries, at the section's start.
        size = Below(2) ? std::min<size_t>(0x400, resourceSize_) : resourceSize_;
        break;
      default: {
        what += L"headers";
        const auto& field = headerFields_[Below(headerFields_.size())];
        start = field.first;
        size = field.second;
        break;
      }
    }
    const size_t at = start + Below(size);
    if (Below(2)) {
      file[at] ^= uint8_t(1u << Below(8));
      what += L" flip";
    } else {
      const uint32_t edges[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 1, uint32_t(random_())};
      const uint32_t value = edges[Below(std::size(edges))];
      std::memcpy(file.data() + at, &value, std::min<size_t>(4, file.size() - at));
      what += L" overwrite";
    }
    wchar_t offset[32];
    std::swprintf(offset, 32, L" at 0x%zX; ", at);
    what += offset;
  }

  // A package whose archive the writer wrote, one entry changed: every digest is right.
  bool Forge(const std::wstring& path, std::wstring& what) {
    std::vector<size_t> products;
    for (size_t i = 0; i < entries_.size(); ++i)
      if ((entries_[i].header.id >> 16) != 0xFFFFFFFFFFFFull) products.push_back(i);
    if (products.empty()) return false;
    std::vector<Entry> forged = entries_;
    const size_t victim = products[Below(products.size())];
    switch (Below(4)) {
      case 0:
        if (forged[victim].data.empty()) return Forge(path, what);
        forged[victim].data.pop_back();
        forged[victim].header.dataSize -= 1;
        what = L"forged: an entry one byte short";
        break;
      case 1:
        forged[victim].header.id ^= 0x5A5A0000ull;
        what = L"forged: an entry under another id";
        break;
      case 2:
        forged.insert(forged.begin() + victim, forged[victim]);
        what = L"forged: an entry twice";
        break;
      default:
        forged.erase(forged.begin() + victim);
        what = L"forged: an entry left out";
        break;
    }
    const std::wstring stub = o_.work + L"\\stub.exe";
    if (!WriteFileBytes(stub, Bytes(original_.begin(), original_.begin() + archiveOffset_))) return false;
    if (vel::RestoreStub(stub.c_str())) return false;
    vel::ArchiveWriterOptions options;
    options.path = path.c_str();
    options.stubPath = stub.c_str();
    std::memcpy(options.packageCode, packageCode_, sizeof packageCode_);
    options.setValue = setValue_;
    vel::ArchiveWriterPtr writer;
    if (vel::CreateArchiveWriter(options, writer)) return false;
    for (const Entry& e : forged)
      if (vel::AddArchiveData(*writer, e.header, e.data.data(), e.data.size())) return false;
    return vel::FinishArchiveWriter(*writer, nullptr) == 0;
  }

  bool Make(const std::wstring& path, std::wstring& what) {
    const uint32_t kind = Below(10);
    if (kind < 2) return Forge(path, what);
    Bytes file = original_;
    if (kind == 2) {
      const size_t length = 1 + Below(file.size() - 1);
      file.resize(length);
      what = L"truncated to " + std::to_wstring(length);
    } else {
      Damage(file, what);
      if (Below(3) == 0) Damage(file, what);  // now and then two places at once
    }
    return WriteFileBytes(path, file);
  }

  // Complete: every file of the reference with its content, nothing more.
  bool Complete() {
    std::map<std::wstring, Bytes> now;
    ListTree(o_.productFolder, L"", now);
    return now == complete_;
  }

  bool NothingLeft(std::wstring& left) {
    std::wstring subkey;
    HKEY root = RootOf(o_.uninstallKey, subkey);
    if (Exists(o_.productFolder)) left = o_.productFolder;
    else if (Exists(o_.menuFolder)) left = o_.menuFolder;
    else if (Exists(cacheFolder_)) left = cacheFolder_;
    else if (KeyExists(root, subkey)) left = o_.uninstallKey;
    else if (KeyExists(HKEY_LOCAL_MACHINE, o_.productKey)) left = L"HKLM\\" + o_.productKey;
    else if (KeyExists(HKEY_CURRENT_USER, o_.productKey)) left = L"HKCU\\" + o_.productKey;
    return left.empty();
  }

  bool Mutant(int index) {
    const std::wstring path = o_.work + L"\\mutant.exe";
    std::wstring what;
    if (!Make(path, what)) {
      if (index < o_.first) return true;
      std::wprintf(L"mutant %d: %ls: not made\n", index, what.c_str());
      return true;  // a forging the writer refused: nothing to run
    }
    if (index < o_.first) return true;  // made only to reach the mutant asked for
    Logs(true);
    const DWORD code = RunSetup(path);
    std::wstring problem, left;
    if (code == kNotStarted) {
      if (!NothingLeft(left)) problem = L"not started, but " + left + L" is there";
    } else if (!kDocumented.count(code)) {
      problem = L"undocumented exit code";
    } else if (Logs(false) == 0) {
      problem = L"no log written";
    } else if (code == 0 || code == 12) {
      if (!Complete()) problem = L"reported success, the product is not complete";
    } else if (!NothingLeft(left)) {
      problem = L"failed, but left " + left;
    }
    std::wprintf(L"mutant %d: %ls: exit %ld%ls%ls\n", index, what.c_str(), static_cast<long>(code),
                 problem.empty() ? L"" : L": FAILED: ", problem.c_str());
    if (!problem.empty()) {
      std::wprintf(L"  replay: seed 0x%llX, mutant %d\n", static_cast<unsigned long long>(o_.seed), index);
      Logs(false, L"failed-" + std::to_wstring(index) + L"-");
      CopyFileW(path.c_str(), (o_.work + L"\\failed-" + std::to_wstring(index) + L".exe").c_str(), FALSE);
    }
    std::fflush(stdout);
    Clean();
    return problem.empty();
  }

  const Options& o_;
  std::mt19937_64 random_;
  Bytes original_;
  std::vector<Entry> entries_;
  uint8_t packageCode_[16] = {};
  uint64_t setValue_ = 0;
  uint32_t archiveOffset_ = 0;
  size_t headersSize_ = 0, resourceStart_ = 0, resourceSize_ = 0;
  std::vector<std::pair<size_t, size_t>> headerFields_;  // offset, size
  std::map<std::wstring, Bytes> complete_;
  std::wstring cacheFolder_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 10 && argc != 11) {
    std::fwprintf(stderr, L"usage: e2e_mutants PACKAGE SEED COUNT WORK LOGNAME PRODUCT_FOLDER UNINSTALL_KEY "
                          L"PRODUCT_KEY MENU_FOLDER [FIRST]\n");
    return 2;
  }
  Options o;
  o.package = argv[1];
  o.seed = std::wcstoull(argv[2], nullptr, 0);
  o.count = std::wcstol(argv[3], nullptr, 10);
  o.work = argv[4];
  o.logName = argv[5];
  o.productFolder = argv[6];
  o.uninstallKey = argv[7];
  o.productKey = argv[8];
  o.menuFolder = argv[9];
  if (argc == 11) o.first = std::wcstol(argv[10], nullptr, 10);
  return Runner(o).Run();
}
