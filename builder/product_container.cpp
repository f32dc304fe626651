/*
 * Fills one container writer with texts, dialogs, page templates, helper programs and media, then
 * builds the container and wraps it. The first error ends the work, and wrapped is handed on only
 * to the last step. The project's texts have to be added before the built-in ones, because the
 * first text for an id and language is the one that stays.
 */
#include "builder/product_container.h"

#include "builder/builtin_dialogs.h"
#include "builder/builder_location.h"
#include "builder/container_media.h"
#include "builder/file_bytes.h"
#include "builder/standard_pages.h"
#include "containers/builtin_strings.h"
#include "containers/resource_container.h"
#include "containers/resource_writer.h"

namespace vel::builder {
namespace {

// german may be null; AddStrings then adds only the English text.
struct StringRow {
  uint16_t id;
  const char8_t* english;
  const char8_t* german;
};

// Each VEL_BUILTIN_STRING line of the included table becomes one row here; its name is not used.
constexpr StringRow kBuiltinStrings[] = {
#define VEL_BUILTIN_STRING(id, name, english, german) {id, english, german},
#include "containers/builtin_strings_table.inc"
#undef VEL_BUILTIN_STRING
};

constexpr uint16_t kCleanupHelperId = 1;
constexpr uint16_t kRegistrationToolX64Id = 3;
// The helper is a few kilobytes; anything near this is not the helper.
constexpr uint64_t kHelperSizeLimit = 16ull << 20;

Status ReadHelper(const std::wstring& path, std::vector<uint8_t>& bytes) {
  Status error = ReadWholeFile(path, bytes, kHelperSizeLimit);
  // A file that is empty or over the limit was readable but cannot be the helper, hence a bad
  // format; other read errors pass through unchanged.
  if (error == status::kFileTooLarge || (!error && bytes.empty())) return status::kBadExeFormat;
  return error;
}

// The project's texts first: a built-in text of the same id and language
// then stays out, so that the product's wording wins.
Status AddStrings(const Project& project, ResourceContainerWriter& writer) {
  // Here a text that is already there is an error like any other; only the built-in texts below
  // may meet one.
  for (const LanguageTexts& language : project.texts)
    for (const auto& [id, text] : language.texts)
      if (Status error = writer.AddString(id, language.language, text)) return error;
  auto add = [&writer](uint16_t id, uint16_t language, const char8_t* text) -> Status {
    Status error = writer.AddUtf8String(id, language, text);
    // The clash is per language: a project that words an id only in English still gets the
    // built-in German text.
    return error == status::kAlreadyExists ? 0 : error;
  };
  for (const StringRow& row : kBuiltinStrings) {
    if (Status error = add(row.id, kBuiltinDefaultLanguage, row.english)) return error;
    if (row.german)
      if (Status error = add(row.id, kBuiltinGermanLanguage, row.german)) return error;
  }
  return 0;
}

}  // namespace

// Nothing is put between the two parts, so BuilderFolder has to end with a separator.
std::wstring BesideBuilder(const wchar_t* name) { return BuilderFolder() + name; }

std::wstring CleanupHelperPath() { return BesideBuilder(L"VelDel.exe"); }

Status BuildProductContainer(const Project& project, std::vector<uint8_t>& wrapped, std::wstring& problem) {
  // Cleared first, so that a failure which concerns no file leaves it empty and not with an
  // earlier text.
  problem.clear();
  ResourceContainerWriter writer;
  if (Status error = AddStrings(project, writer)) return error;
  if (Status error = AddBuiltinDialogs(writer)) return error;
  if (Status error = AddStandardPageTemplates(project, writer)) return error;
  const std::wstring helperPath = CleanupHelperPath();
  std::vector<uint8_t> helper;
  if (Status error = ReadHelper(helperPath, helper)) {
    problem = helperPath + L": the final cleanup helper cannot be read (it is built beside the builder)";
    return error;
  }
  if (Status error = writer.Add(kResourceRawData, kCleanupHelperId, 0, helper.data(), helper.size())) return error;
  // Projects that do not need the tool build even when it is absent from the folder.
  if (CarriesRegistrationTool(project)) {
    const std::wstring toolPath = BesideBuilder(L"regX64.exe");
    std::vector<uint8_t> tool;
    if (Status error = ReadHelper(toolPath, tool)) {
      problem = toolPath + L": the registration tool cannot be read (it is built beside the builder)";
      return error;
    }
    if (Status error = writer.Add(kResourceRawData, kRegistrationToolX64Id, 0, tool.data(), tool.size())) return error;
  }
  if (Status error = AddContainerMedia(project, writer, problem)) return error;
  std::vector<uint8_t> container;
  if (Status error = writer.Build(&container)) return error;
  return WrapLzma(container, &wrapped);
}

}  // namespace vel::builder
