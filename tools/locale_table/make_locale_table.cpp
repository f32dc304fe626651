// Writes builder/locale_names.inc and builder/locale_languages.inc: the
// locale names the builder accepts with their language ids, and each
// language's native names and ANSI code page. The builder answers from these
// tables on every system instead of asking the one it runs on, so that a
// project gives the same package wherever it is built.
//
// Built and run by hand with the cross compiler and Wine, in the builder's
// folder:
//   x86_64-w64-mingw32-g++-posix -O1 -static -municode -o make_locale_table.exe make_locale_table.cpp
//   wine64 make_locale_table.exe
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The ids that stand for the machine's own defaults or for no language.
bool IsStandIn(unsigned id) { return id == 0x0400 || id == 0x0800 || id == 0x0C00 || id == 0x1000 || id == 0x1400; }

std::string Literal(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != L'"' && c != L'\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

std::map<std::wstring, std::pair<std::wstring, LANGID>> names;  // by the name in lower case

BOOL CALLBACK AddName(LPWSTR name, DWORD, LPARAM) {
  const LCID lcid = name[0] ? LocaleNameToLCID(name, 0) : 0;
  if (lcid == 0 || IsStandIn(LANGIDFROMLCID(lcid))) return TRUE;
  std::wstring key = name;
  for (wchar_t& c : key)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  names[key] = {name, LANGIDFROMLCID(lcid)};
  return TRUE;
}

}  // namespace

int wmain() {
  EnumSystemLocalesEx(AddName, LOCALE_ALL, 0, nullptr);
  FILE* out = _wfopen(L"locale_names.inc", L"w");
  fprintf(out, "// Made by tools/locale_table/make_locale_table.cpp: locale names by their lower case.\n");
  for (const auto& entry : names)
    fprintf(out, "{L\"%s\", 0x%04X},\n", Literal(entry.second.first).c_str(), unsigned{entry.second.second});
  fclose(out);
  out = _wfopen(L"locale_languages.inc", L"w");
  fprintf(out, "// Made by tools/locale_table/make_locale_table.cpp: languages by id.\n");
  for (unsigned id = 1; id <= 0xFFFF; ++id) {
    const LCID lcid = MAKELCID(id, SORT_DEFAULT);
    wchar_t display[256], language[256], codePage[16];
    if (IsStandIn(id) || GetLocaleInfoW(lcid, LOCALE_SNATIVEDISPLAYNAME, display, 256) <= 1 ||
        GetLocaleInfoW(lcid, LOCALE_SNATIVELANGUAGENAME, language, 256) <= 1 ||
        GetLocaleInfoW(lcid, LOCALE_IDEFAULTANSICODEPAGE, codePage, 16) <= 1)
      continue;
    fprintf(out, "{0x%04X, L\"%s\", L\"%s\", %lu},\n", id, Literal(display).c_str(), Literal(language).c_str(),
            wcstoul(codePage, nullptr, 10));
  }
  fclose(out);
  return 0;
}
