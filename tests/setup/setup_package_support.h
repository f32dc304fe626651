#pragma once
// Packages for the setup tests, made by the package builder from a small
// project: a product with a hidden variable, a readme, an icon and two stored
// files, in the archive formats and layouts a test asks for.
#include <windows.h>

#include <string>
#include <vector>

#include "builder/package_builder.h"
#include "builder/package_reader.h"
#include "builder/text_convert.h"
#include "runtime/trace_log.h"
#include "tests/builder/builder_test_support.h"

namespace vel::test {

using builder::testing::ReadAll;
using builder::testing::ScratchFolder;

// The codes that name a package's instance mutexes. Test programs that run
// at the same time build their packages with codes of their own.
struct PackageCodes {
  const char* product;
  const char* package;
};
inline constexpr PackageCodes kTestCodes = {"{5B0D9C41-27A3-4E8F-9B61-3C2E7F1A0D95}",
                                            "{C7E21F03-9A4D-4B86-A5E0-18D3F6B29C47}"};
inline constexpr const char* kTestPassword = "Open Sesame 7";

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                              put == bytes.size());
  CloseHandle(h);
  return ok;
}

inline const std::string& TestReadme() {
  static const std::string text = "Read me before installing.\r\n";
  return text;
}
inline std::string StoredFileBytes(int n) { return builder::testing::Noise(3000 + 1000 * n, 40u + n); }

// The project; archiveKeys are the lines of its [archive] table.
inline std::string TestProject(const std::string& archiveKeys, const PackageCodes& codes) {
  return std::string("readme = \"readme.txt\"\n"
                     "[product]\nname = \"Setup Data Test\"\nversion = \"1.2.3.4\"\npublisher = \"Example\"\n"
                     "product_code = \"") +
         codes.product + "\"\npackage_code = \"" + codes.package +
         "\"\n"
         "default_folder = \"<ProgramFilesFolder>\\\\Setup Data Test\"\nlanguages = [1033, 1031]\n"
         "[[variables]]\nname = \"Greeting\"\nvalue = { default = \"Hello\", 1031 = \"Hallo\" }\n"
         "[[variables]]\nname = \"Secret\"\nvalue = \"s3cret-value\"\nhidden = true\n"
         "[[components]]\nname = \"Main\"\nfolder = \"<INSTALLDIR>\"\ndefault_state = \"fixed\"\n"
         "[[components.files]]\nsource = \"payload/app.bin\"\ntarget = \"<INSTALLDIR>\"\n"
         "[[stored_files]]\nsource = \"tools/first.bin\"\n"
         "[[stored_files]]\nsource = \"tools/second.bin\"\nname = \"renamed.bin\"\n"
         "[archive]\n" +
         archiveKeys;
}

// Builds the package into folder\out\Setup.exe from runtime; the outputs
// (the setup program first) go into outputs.
inline DWORD BuildTestPackage(const ScratchFolder& folder, const std::string& archiveKeys, const std::wstring& runtime,
                              std::vector<std::wstring>& outputs, std::wstring& message,
                              const PackageCodes& codes = kTestCodes, size_t firstStoredFileSize = 0) {
  folder.Write(L"readme.txt", TestReadme());
  folder.Write(L"payload\\app.bin", builder::testing::Noise(20000, 7));
  folder.Write(L"tools\\first.bin", firstStoredFileSize ? builder::testing::Noise(firstStoredFileSize, 41)
                                                         : StoredFileBytes(1));
  folder.Write(L"tools\\second.bin", StoredFileBytes(2));
  folder.Write(L"project.toml", TestProject(archiveKeys, codes));
  builder::BuildOptions options;
  options.projectPath = folder / L"project.toml";
  options.outputPath = folder / L"out\\Setup.exe";
  options.runtimePath = runtime;
  builder::BuildReport report;
  DWORD error = builder::BuildPackage(options, report, message);
  outputs = report.outputs;
  return error;
}

// Building a package traces through the process's own log, which the
// fixtures of the tests do not own: it is closed and removed.
inline void DropSuiteLog() {
  std::wstring path = LogPath();
  LogClose();
  if (!path.empty()) DeleteFileW(path.c_str());
}

// The package's Setup.dat entry as a file of its own.
inline DWORD WritePlainDatabase(const std::wstring& package, const std::wstring& path) {
  builder::PackageContents contents;
  std::wstring message;
  if (DWORD error = builder::ReadPackage(package, {}, contents, message)) return error;
  if (contents.archive.entries.empty()) return ERROR_INVALID_DATA;
  const std::vector<uint8_t>& data = contents.archive.entries[0].data;
  return WriteBytes(path, std::string(data.begin(), data.end())) ? 0 : GetLastError();
}

}  // namespace vel::test
