/*
 * Reads the texts a project supplies, one table per language. ReadTexts walks the languages and
 * ReadLanguage the entries of one, with StringId turning each key into a number. Positions are
 * taken from the keys, so messages point at the offending entry.
 */
#include "builder/project_texts.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vel::builder {

using namespace project_read;

namespace {

// The limit of five digits keeps strtoul far from overflow. "65535" and "00007" pass; "0", "65536"
// and "000007" do not, and neither do signs or blanks.
uint16_t StringId(const toml::key& key, const std::wstring& path) {
  std::string k(key.str());
  bool digits = !k.empty() && k.size() <= 5 && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
  unsigned long id = digits ? std::strtoul(k.c_str(), nullptr, 10) : 0;
  if (id == 0 || id > 0xFFFF)
    Fail(PosOf(key.source()), L"key '" + path + L"." + W(k) + L"' must be a string id from 1 to 65535");
  return static_cast<uint16_t>(id);
}

LanguageTexts ReadLanguage(const toml::key& key, const toml::node& node) {
  LanguageTexts out;
  std::wstring path = L"texts." + W(key.str());
  out.pos = PosOf(key.source());
  out.language = key.str() == "default" ? 0 : LanguageFromKey(key, L"key '" + path + L"'");
  if (!node.is_table()) Fail(PosOf(node.source()), L"key '" + path + L"' must be a table of texts by string id, not " + TypeName(node));
  for (auto&& [k, v] : *node.as_table()) {
    uint16_t id = StringId(k, path);
    if (!v.is_string()) Fail(PosOf(v.source()), L"key '" + path + L"." + W(k.str()) + L"' must be a string, not " + TypeName(v));
    out.texts.emplace_back(id, W(v.as_string()->get()));
  }
  return out;
}

}  // namespace

void ReadTexts(TableReader& root, std::vector<LanguageTexts>& texts) {
  const toml::table* table = root.OptTable("texts");
  if (!table) return;
  for (auto&& [key, node] : *table) {
    LanguageTexts language = ReadLanguage(key, node);
    // TOML refuses equal keys only, but a number and a locale name can mean the same language, so
    // the resolved ids are compared.
    for (const LanguageTexts& other : texts)
      if (other.language == language.language)
        Fail(language.pos, L"language " + std::to_wstring(language.language) + L" has two tables in [texts]");
    texts.push_back(std::move(language));
  }
}

}  // namespace vel::builder
