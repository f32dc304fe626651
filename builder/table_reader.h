#pragma once
// The pieces every reader of a project's tables shares: located failures,
// a table reader that names unknown keys, localized texts, enumerated names
// and bounded numbers. Used by the project parser and the readers of the
// install items.
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "builder/project_model.h"
#include "builder/text_convert.h"

namespace vel::builder::project_read {

// Ends parsing with one message; caught at the entry points.
struct ProjectError {
  SourcePos pos;
  std::wstring text;
};

SourcePos PosOf(const toml::source_region& region);
[[noreturn]] void Fail(SourcePos pos, std::wstring text);
std::wstring W(std::string_view s);
const wchar_t* TypeName(const toml::node& node);

// One table of the project with the dotted path that names it in messages.
// Every key read is remembered; Finish reports the first key nobody asked for.
class TableReader {
 public:
  TableReader(const toml::table& table, std::wstring path) : table_(table), path_(std::move(path)) {}

  const std::wstring& path() const { return path_; }
  SourcePos pos() const { return PosOf(table_.source()); }
  std::wstring KeyPath(std::string_view key) const { return path_.empty() ? W(key) : path_ + L"." + W(key); }

  const toml::node* Find(std::string_view key) {
    used_.insert(std::string(key));
    return table_.get(key);
  }

  const toml::node& Require(std::string_view key) {
    const toml::node* node = Find(key);
    if (!node) {
      if (path_.empty()) Fail({1, 1}, L"missing required key '" + KeyPath(key) + L"'");
      Fail(pos(), L"missing required key '" + KeyPath(key) + L"' in [" + path_ + L"]");
    }
    return *node;
  }

  [[noreturn]] void WrongType(std::string_view key, const toml::node& node, const wchar_t* wanted) const {
    Fail(PosOf(node.source()), L"key '" + KeyPath(key) + L"' must be " + wanted + L", not " + TypeName(node));
  }

  std::wstring String(const toml::node& node, std::string_view key) const {
    if (!node.is_string()) WrongType(key, node, L"a string");
    return W(node.as_string()->get());
  }
  int64_t Integer(const toml::node& node, std::string_view key) const {
    if (!node.is_integer()) WrongType(key, node, L"an integer");
    return node.as_integer()->get();
  }
  bool Boolean(const toml::node& node, std::string_view key) const {
    if (!node.is_boolean()) WrongType(key, node, L"a boolean");
    return node.as_boolean()->get();
  }

  std::wstring RequireString(std::string_view key) { return String(Require(key), key); }
  std::optional<std::wstring> OptString(std::string_view key) {
    const toml::node* n = Find(key);
    if (!n) return std::nullopt;
    return String(*n, key);
  }
  std::optional<int64_t> OptInteger(std::string_view key) {
    const toml::node* n = Find(key);
    if (!n) return std::nullopt;
    return Integer(*n, key);
  }
  std::optional<bool> OptBoolean(std::string_view key) {
    const toml::node* n = Find(key);
    if (!n) return std::nullopt;
    return Boolean(*n, key);
  }
  const toml::table* OptTable(std::string_view key) {
    const toml::node* n = Find(key);
    if (!n) return nullptr;
    if (!n->is_table()) WrongType(key, *n, L"a table");
    return n->as_table();
  }
  const toml::array* OptArray(std::string_view key) {
    const toml::node* n = Find(key);
    if (!n) return nullptr;
    if (!n->is_array()) WrongType(key, *n, L"an array");
    return n->as_array();
  }
  // An array whose elements are all tables ([[key]] sections or inline tables).
  const toml::array* OptTableArray(std::string_view key) {
    const toml::array* a = OptArray(key);
    if (!a) return nullptr;
    for (const toml::node& e : *a)
      if (!e.is_table())
        Fail(PosOf(e.source()), L"elements of '" + KeyPath(key) + L"' must be tables, not " + TypeName(e));
    return a;
  }

  SourcePos KeyPos(std::string_view key) const {
    for (auto&& [k, v] : table_)
      if (k.str() == key) return PosOf(k.source());
    return pos();
  }

  // Reports the first key that is not one of these before anything is read,
  // so that a misspelt key is named rather than the required key it misses.
  void Expect(std::initializer_list<std::string_view> keys) const {
    for (auto&& [k, v] : table_) {
      if (std::find(keys.begin(), keys.end(), k.str()) != keys.end()) continue;
      std::wstring where = path_.empty() ? L"at the top level" : L"in [" + path_ + L"]";
      Fail(PosOf(k.source()), L"unknown key '" + W(k.str()) + L"' " + where);
    }
  }

  void Finish() const {
    for (auto&& [k, v] : table_) {
      if (used_.count(std::string(k.str()))) continue;
      std::wstring where = path_.empty() ? L"at the top level" : L"in [" + path_ + L"]";
      Fail(PosOf(k.source()), L"unknown key '" + W(k.str()) + L"' " + where);
    }
  }

 private:
  const toml::table& table_;
  std::wstring path_;
  std::set<std::string> used_;
};

std::wstring Indexed(const std::wstring& path, size_t index);
// A language given as a LANGID number or a locale name ("de-DE").
uint16_t LanguageFrom(const toml::node& node, const std::wstring& what);
uint16_t LanguageFromKey(const toml::key& key, const std::wstring& what);
// A localized text: a plain string, or a table with "default" and per-language keys.
LocalText ReadLocalText(TableReader& owner, std::string_view key, const toml::node& node);
std::optional<LocalText> OptLocalText(TableReader& reader, std::string_view key);

// Names of enumerated values, with their numbers.
struct NamedValue {
  const wchar_t* name;
  int32_t value;
};

template <size_t N>
int32_t ReadNamed(TableReader& reader, std::string_view key, const NamedValue (&table)[N], int32_t fallback) {
  const toml::node* n = reader.Find(key);
  if (!n) return fallback;
  std::wstring text = reader.String(*n, key);
  for (const NamedValue& v : table)
    if (text == v.name) return v.value;
  std::wstring list;
  for (const NamedValue& v : table) list += (list.empty() ? L"" : L", ") + std::wstring(v.name);
  Fail(PosOf(n->source()), L"key '" + reader.KeyPath(key) + L"' must be one of " + list + L", not '" + text + L"'");
}

template <size_t N>
const wchar_t* NameOf(const NamedValue (&table)[N], int32_t value) {
  for (const NamedValue& v : table)
    if (v.value == value) return v.name;
  return nullptr;
}

uint32_t ReadU32(TableReader& reader, std::string_view key, uint32_t fallback);
// The same for a signed 32-bit value.
int32_t ReadI32(TableReader& reader, std::string_view key, int32_t fallback);
void CheckNotEmpty(TableReader& reader, std::string_view key, const std::wstring& value);
// A folder text with a ".." segment would leave the folder it starts from.
void CheckStaysInside(TableReader& reader, std::string_view key, const std::wstring& value);

}  // namespace vel::builder::project_read
