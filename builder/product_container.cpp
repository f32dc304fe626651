#include "builder/product_container.h"

#include "builder/builtin_dialogs.h"
#include "builder/container_media.h"
#include "builder/standard_pages.h"
#include "containers/builtin_strings.h"
#include "containers/resource_container.h"
#include "containers/resource_writer.h"
#include "runtime/handles.h"

namespace vel::builder {
namespace {

struct StringRow {
  uint16_t id;
  const char8_t* english;
  const char8_t* german;
};

constexpr StringRow kBuiltinStrings[] = {
#define VEL_BUILTIN_STRING(id, name, english, german) {id, english, german},
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

constexpr uint16_t kCleanupHelperId = 1;
constexpr uint16_t kRegistrationToolX64Id = 3;
// The helper is a few kilobytes; anything near this is not the helper.
constexpr LONGLONG kHelperSizeLimit = 16ll << 20;

DWORD ReadHelper(const std::wstring& path, std::vector<uint8_t>& bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
  if (size.QuadPart == 0 || size.QuadPart > kHelperSizeLimit) return ERROR_BAD_EXE_FORMAT;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return GetLastError();
  return got == bytes.size() ? 0 : ERROR_READ_FAULT;
}

// The project's texts first: a built-in text of the same id and language
// then stays out, so that the product's wording wins.
DWORD AddStrings(const Project& project, ResourceContainerWriter& writer) {
  for (const LanguageTexts& language : project.texts)
    for (const auto& [id, text] : language.texts)
      if (DWORD error = writer.AddString(id, language.language, text)) return error;
  auto add = [&writer](uint16_t id, uint16_t language, const char8_t* text) -> DWORD {
    DWORD error = writer.AddUtf8String(id, language, text);
    return error == ERROR_ALREADY_EXISTS ? 0 : error;
  };
  for (const StringRow& row : kBuiltinStrings) {
    if (DWORD error = add(row.id, kBuiltinDefaultLanguage, row.english)) return error;
    if (row.german)
      if (DWORD error = add(row.id, kBuiltinGermanLanguage, row.german)) return error;
  }
  return 0;
}

}  // namespace

std::wstring BesideBuilder(const wchar_t* name) {
  std::wstring self(MAX_PATH * 4, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  size_t slash = self.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) + name;
}

std::wstring CleanupHelperPath() { return BesideBuilder(L"VelDel.exe"); }

DWORD BuildProductContainer(const Project& project, std::vector<uint8_t>& wrapped, std::wstring& problem) {
  problem.clear();
  ResourceContainerWriter writer;
  if (DWORD error = AddStrings(project, writer)) return error;
  if (DWORD error = AddBuiltinDialogs(writer)) return error;
  if (DWORD error = AddStandardPageTemplates(project, writer)) return error;
  const std::wstring helperPath = CleanupHelperPath();
  std::vector<uint8_t> helper;
  if (DWORD error = ReadHelper(helperPath, helper)) {
    problem = helperPath + L": the final cleanup helper cannot be read (it is built beside the builder)";
    return error;
  }
  if (DWORD error = writer.Add(kResourceRawData, kCleanupHelperId, 0, helper.data(), helper.size())) return error;
  if (CarriesRegistrationTool(project)) {
    const std::wstring toolPath = BesideBuilder(L"regX64.exe");
    std::vector<uint8_t> tool;
    if (DWORD error = ReadHelper(toolPath, tool)) {
      problem = toolPath + L": the registration tool cannot be read (it is built beside the builder)";
      return error;
    }
    if (DWORD error = writer.Add(kResourceRawData, kRegistrationToolX64Id, 0, tool.data(), tool.size())) return error;
  }
  if (DWORD error = AddContainerMedia(project, writer, problem)) return error;
  std::vector<uint8_t> container;
  if (DWORD error = writer.Build(&container)) return error;
  return WrapLzma(container, &wrapped);
}

}  // namespace vel::builder
