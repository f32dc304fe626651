/*
 * Turns TOML nodes into checked project values: LANGIDs, texts per language and integers within
 * range. Input that does not fit ends in Fail, which throws a ProjectError with the position in
 * the source, so a function that returns has a usable value. The key readers take a TableReader to
 * look up the node and to name the key's full path in messages. A fallback or nullopt stands for
 * an absent key only; a wrong value is an error.
 */
#include "builder/table_reader.h"

#include <cstdlib>

#include "builder/locale_table.h"
#include "runtime/path_checks.h"

namespace vel::builder::project_read {

SourcePos PosOf(const toml::source_region& region) {
  return {static_cast<uint32_t>(region.begin.line), static_cast<uint32_t>(region.begin.column)};
}

// Being noreturn lets functions such as LanguageFrom end in a call to it without returning a
// value.
[[noreturn]] void Fail(SourcePos pos, std::wstring text) { throw ProjectError{pos, std::move(text)}; }

std::wstring W(std::string_view s) { return Utf8ToWide(s); }

// The names carry their article because messages put them straight after "not".
const wchar_t* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return L"a table";
    case toml::node_type::array: return L"an array";
    case toml::node_type::string: return L"a string";
    case toml::node_type::integer: return L"an integer";
    case toml::node_type::floating_point: return L"a floating-point number";
    case toml::node_type::boolean: return L"a boolean";
    case toml::node_type::date: return L"a date";
    case toml::node_type::time: return L"a time";
    case toml::node_type::date_time: return L"a date-time";
    default: return L"nothing";
  }
}

// Messages count from 1: index 0 of "files" reads "files[1]".
std::wstring Indexed(const std::wstring& path, size_t index) { return path + L"[" + std::to_wstring(index + 1) + L"]"; }

uint16_t LanguageFrom(const toml::node& node, const std::wstring& what) {
  if (node.is_integer()) {
    int64_t v = node.as_integer()->get();
    // Checked in 64 bits before narrowing: 66567 would otherwise turn into 1031. Zero is refused
    // as well.
    if (v <= 0 || v > 0xFFFF) Fail(PosOf(node.source()), what + L": " + std::to_wstring(v) + L" is not a LANGID");
    return static_cast<uint16_t>(v);
  }
  if (node.is_string()) {
    std::wstring name = W(node.as_string()->get());
    std::optional<uint16_t> language = LanguageOfLocaleName(name);
    if (!language) Fail(PosOf(node.source()), what + L": unknown locale name '" + name + L"'");
    return *language;
  }
  Fail(PosOf(node.source()), what + L" must be a LANGID number or a locale name, not " + TypeName(node));
}

// TOML keys are text even when they look like numbers, so a key of digits alone is taken as a
// LANGID and anything else as a locale name.
uint16_t LanguageFromKey(const toml::key& key, const std::wstring& what) {
  std::string k(key.str());
  if (!k.empty() && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned long v = std::strtoul(k.c_str(), nullptr, 10);
    // The length limit also refuses numbers padded beyond five digits, such as 001031, whose value
    // alone would pass.
    if (v == 0 || v > 0xFFFF || k.size() > 5) Fail(PosOf(key.source()), what + L": " + W(k) + L" is not a LANGID");
    return static_cast<uint16_t>(v);
  }
  std::wstring name = W(k);
  std::optional<uint16_t> language = LanguageOfLocaleName(name);
  if (!language) Fail(PosOf(key.source()), what + L": '" + name + L"' is neither \"default\", a LANGID nor a locale name");
  return *language;
}

// A plain string is the default text without entries per language. A table must have a "default"
// key, and its other keys each name a language.
LocalText ReadLocalText(TableReader& owner, std::string_view key, const toml::node& node) {
  LocalText out;
  if (node.is_string()) {
    out.defaultText = W(node.as_string()->get());
    return out;
  }
  // WrongType must not return: as_table() below is null for a node of another type.
  if (!node.is_table()) owner.WrongType(key, node, L"a string or a table of texts per language");
  std::wstring path = owner.KeyPath(key);
  bool haveDefault = false;
  for (auto&& [k, v] : *node.as_table()) {
    if (!v.is_string())
      Fail(PosOf(v.source()), L"key '" + path + L"." + W(k.str()) + L"' must be a string, not " + TypeName(v));
    std::wstring text = W(v.as_string()->get());
    // Handled before LanguageFromKey, which would reject the word as an unknown locale name.
    if (k.str() == "default") {
      out.defaultText = std::move(text);
      haveDefault = true;
      continue;
    }
    // Duplicates are looked for by the resolved id, since TOML itself only refuses identical keys:
    // 1031 and 01031 are two keys but one language.
    uint16_t id = LanguageFromKey(k, L"key '" + path + L"." + W(k.str()) + L"'");
    for (auto& [lang, t] : out.byLanguage)
      if (lang == id) Fail(PosOf(k.source()), L"language " + std::to_wstring(id) + L" given twice in '" + path + L"'");
    out.byLanguage.emplace_back(id, std::move(text));
  }
  // The flag records that the key was there, not that it has text, so an empty default is
  // accepted.
  if (!haveDefault) Fail(PosOf(node.source()), L"missing required key '" + path + L".default'");
  return out;
}

std::optional<LocalText> OptLocalText(TableReader& reader, std::string_view key) {
  const toml::node* n = reader.Find(key);
  if (!n) return std::nullopt;
  return ReadLocalText(reader, key, *n);
}

// TOML integers are signed 64-bit, so the range is checked before the cast: 4294967296 is refused
// instead of wrapping to 0. The fallback is returned unchecked.
uint32_t ReadU32(TableReader& reader, std::string_view key, uint32_t fallback) {
  const toml::node* n = reader.Find(key);
  if (!n) return fallback;
  int64_t v = reader.Integer(*n, key);
  if (v < 0 || v > 0xFFFFFFFFll)
    Fail(PosOf(n->source()), L"key '" + reader.KeyPath(key) + L"' must lie between 0 and 4294967295");
  return static_cast<uint32_t>(v);
}

// Takes signed values only: 0xFFFFFFFF is 4294967295 here and is refused, so -1 has to be written
// as such.
int32_t ReadI32(TableReader& reader, std::string_view key, int32_t fallback) {
  const toml::node* n = reader.Find(key);
  if (!n) return fallback;
  int64_t v = reader.Integer(*n, key);
  if (v < INT32_MIN || v > INT32_MAX)
    Fail(PosOf(n->source()), L"key '" + reader.KeyPath(key) + L"' must lie between -2147483648 and 2147483647");
  return static_cast<int32_t>(v);
}

// The value arrives as text without its node, so the error points at the key instead.
void CheckNotEmpty(TableReader& reader, std::string_view key, const std::wstring& value) {
  if (value.empty()) Fail(reader.KeyPos(key), L"key '" + reader.KeyPath(key) + L"' must not be empty");
}

// Looks at the text as written in the project, with variables such as <WindowsFolder> still
// unresolved.
void CheckStaysInside(TableReader& reader, std::string_view key, const std::wstring& value) {
  if (ClimbsOut(value))
    Fail(reader.KeyPos(key), L"key '" + reader.KeyPath(key) + L"' must not climb out of its folder with '..' "
                             L"(a folder elsewhere is named by its variable, such as <WindowsFolder>), not '" +
                             value + L"'");
}

}  // namespace vel::builder::project_read
