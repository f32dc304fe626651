/*
 * Reads the bitmaps, rich texts and icons that go into the resource container. ReadContainerMedia
 * calls one shared reader for each of the three tables, and a MediaKind tells it the key, the word
 * for messages, the lowest id and whether entries may differ by language. Each list is checked for
 * duplicates by itself, so a bitmap and a rich text may share an id.
 */
#include "builder/project_media.h"

namespace vel::builder {
namespace {

using namespace project_read;

// Icons are resources of the executable, one per id: no language, and id 1
// is the setup program's own (the top-level key "icon").
struct MediaKind {
  std::string_view key;
  const wchar_t* what;
  bool perLanguage;
  int64_t firstId;
};

void ReadMediaList(TableReader& root, const MediaKind& kind, std::vector<ContainerFileSpec>& out) {
  const std::string_view key = kind.key;
  const wchar_t* what = kind.what;
  const toml::array* entries = root.OptTableArray(key);
  if (!entries) return;
  size_t index = 0;
  for (const toml::node& e : *entries) {
    TableReader t(*e.as_table(), Indexed(W(key), index++));
    if (kind.perLanguage) {
      t.Expect({"id", "file", "language"});
    } else {
      t.Expect({"id", "file"});
    }
    ContainerFileSpec spec;
    spec.pos = t.pos();
    const int64_t id = t.Integer(t.Require("id"), "id");
    // The range is tested on the 64-bit number, since the cast to 16 bits below would turn 65537
    // into 1.
    if (id < kind.firstId || id > 0xFFFF)
      Fail(t.KeyPos("id"), L"key '" + t.KeyPath("id") + L"' must be from " + std::to_wstring(kind.firstId) +
                               L" to 65535");
    spec.id = static_cast<uint16_t>(id);
    spec.source = t.RequireString("file");
    CheckNotEmpty(t, "file", spec.source);
    if (const toml::node* language = t.Find("language")) spec.language = LanguageFrom(*language, t.KeyPath("language"));
    t.Finish();
    // Id and language together must be unique: id 5 may appear for 1031 and 1033, but not twice
    // for one of them.
    for (const ContainerFileSpec& other : out)
      if (other.id == spec.id && other.language == spec.language)
        Fail(spec.pos, std::wstring(what) + L" " + std::to_wstring(spec.id) + L" is given twice for language " +
                           std::to_wstring(spec.language));
    out.push_back(std::move(spec));
  }
}

}  // namespace

void ReadContainerMedia(TableReader& root, Project& project) {
  ReadMediaList(root, {"bitmaps", L"bitmap", true, 1}, project.bitmaps);
  ReadMediaList(root, {"rich_texts", L"rich text", true, 1}, project.richTexts);
  ReadMediaList(root, {"icons", L"icon", false, 2}, project.icons);
}

}  // namespace vel::builder
