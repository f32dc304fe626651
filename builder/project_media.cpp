#include "builder/project_media.h"

namespace vel::builder {
namespace {

using namespace project_read;

void ReadMediaList(TableReader& root, std::string_view key, const wchar_t* what,
                   std::vector<ContainerFileSpec>& out) {
  const toml::array* entries = root.OptTableArray(key);
  if (!entries) return;
  size_t index = 0;
  for (const toml::node& e : *entries) {
    TableReader t(*e.as_table(), Indexed(W(key), index++));
    t.Expect({"id", "file", "language"});
    ContainerFileSpec spec;
    spec.pos = t.pos();
    const int64_t id = t.Integer(t.Require("id"), "id");
    if (id < 1 || id > 0xFFFF) Fail(t.KeyPos("id"), L"key '" + t.KeyPath("id") + L"' must be from 1 to 65535");
    spec.id = static_cast<uint16_t>(id);
    spec.source = t.RequireString("file");
    CheckNotEmpty(t, "file", spec.source);
    if (const toml::node* language = t.Find("language")) spec.language = LanguageFrom(*language, t.KeyPath("language"));
    t.Finish();
    for (const ContainerFileSpec& other : out)
      if (other.id == spec.id && other.language == spec.language)
        Fail(spec.pos, std::wstring(what) + L" " + std::to_wstring(spec.id) + L" is given twice for language " +
                           std::to_wstring(spec.language));
    out.push_back(std::move(spec));
  }
}

}  // namespace

void ReadContainerMedia(TableReader& root, Project& project) {
  ReadMediaList(root, "bitmaps", L"bitmap", project.bitmaps);
  ReadMediaList(root, "rich_texts", L"rich text", project.richTexts);
}

}  // namespace vel::builder
