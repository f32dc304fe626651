/*
 * Turns the file entries of a project into the flat list of files to pack. Each source is expanded
 * into matches, either one plain path or a recursive walk of folders; each match then gets its
 * target folder and name, is checked against the targets taken so far, and has its versions and
 * perhaps its bytes read. The walk carries its results and first error in one shared record, while
 * the taken targets and the memory budget span all components. The list follows the order of
 * components, then entries, then the upper-cased relative path.
 */
#include "builder/payload_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "builder/pe_file_resources.h"
#include "builder/source_file.h"
#include "builder/text_convert.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

// Empty segments vanish, so "a//b\" gives "a" and "b". A leading separator is lost too; a caller
// that needs it must look at the original text.
std::vector<std::wstring> SplitSegments(const std::wstring& path) {
  std::vector<std::wstring> out;
  std::wstring current;
  for (wchar_t c : path) {
    if (c == L'/' || c == L'\\') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool HasWildcard(const std::wstring& s) { return s.find_first_of(L"*?") != std::wstring::npos; }

// "*" any run of units, "?" one unit; both sides upper-cased already, so
// that the match ignores case as the Windows file system does, on every system.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // On a mismatch the match returns to the last "*" and lets it swallow one more unit. "A*C"
  // against "ABCC": the star first takes nothing, then "B", then "BC", after which the final "C"
  // fits. Going back to the last star alone is enough, as an earlier one need not grow once a
  // later one is reached.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The walk of a pattern's segments below its literal prefix: the files found
// by their order key, and the first failure (a clash of names that differ
// only in case, or a name a folder listing could not give as text).
struct PatternWalk {
  // Keyed by PayloadOrderKey, so the map both sorts the files and reveals names that differ only
  // in case.
  std::map<std::u16string, PatternMatch> found;
  Status error = 0;
  std::wstring problem;
};

std::wstring JoinRelative(const std::wstring& a, const std::wstring& b) { return a.empty() ? b : a + L"\\" + b; }

void AddFound(PatternWalk& walk, const std::wstring& path, const std::wstring& relative, const FileFacts& facts) {
  // emplace keeps the first file when the key is taken: "Readme.txt" and "README.TXT" share a key,
  // and the second is only named in the message. An earlier error is not overwritten.
  auto [it, fresh] = walk.found.emplace(PayloadOrderKey(relative), PatternMatch{path, relative, facts});
  if (!fresh && !walk.error) {
    walk.error = status::kAlreadyExists;
    walk.problem = L"'" + it->second.relative + L"' and '" + relative + L"' differ only in case";
  }
}

// Walks the segments from index on; relative is the path below the literal prefix.
void Walk(const std::wstring& folder, const std::wstring& relative, const std::vector<std::wstring>& segments,
          size_t index, PatternWalk& walk) {
  // The loops below do not stop at a failure themselves; this makes each later call return at
  // once, so the first error survives.
  if (walk.error) return;
  const std::wstring& segment = segments[index];
  bool last = index + 1 == segments.size();
  std::vector<ListedEntry> entries;
  std::wstring badName;
  if (Status error = ListFolder(folder, entries, badName)) {
    walk.error = error;
    walk.problem = L"a name in '" + folder + L"' is not UTF-8 text ('" + badName + L"')";
    return;
  }
  if (segment == L"**") {
    // Lets "**" stand for zero folders: "**\*.txt" also finds the text files directly in this
    // folder. The loop below then enters each subfolder with the same index, so that "**" can
    // cover any depth.
    if (!last) Walk(folder, relative, segments, index + 1, walk);  // no folder at all
    for (const ListedEntry& e : entries) {
      if (e.folder) Walk(folder + L"\\" + e.name, JoinRelative(relative, e.name), segments, index, walk);
      else if (last) AddFound(walk, folder + L"\\" + e.name, JoinRelative(relative, e.name), e.facts);
    }
    return;
  }
  // Converted to UTF-16 so that "?" counts the same units where wchar_t is wider; a character
  // outside the basic plane takes two of them.
  const std::u16string pattern = ToUtf16(UpperInvariant(segment));
  for (const ListedEntry& e : entries) {
    if (!WildcardMatch(pattern, ToUtf16(UpperInvariant(e.name)))) continue;
    // The last segment takes files only and the earlier ones folders only, so "docs\*" does not
    // descend into the subfolders of docs.
    if (last && !e.folder) AddFound(walk, folder + L"\\" + e.name, JoinRelative(relative, e.name), e.facts);
    if (!last && e.folder) Walk(folder + L"\\" + e.name, JoinRelative(relative, e.name), segments, index + 1, walk);
  }
}

// Rejoins the segments with single backslashes: "bin//x/y.dll" becomes "bin\x\y.dll".
std::wstring AuthoredFrom(const std::wstring& pattern) {
  std::wstring s;
  for (const std::wstring& seg : SplitSegments(pattern)) s += (s.empty() ? L"" : L"\\") + seg;
  return s;
}

}  // namespace

std::wstring Located(const Project& project, SourcePos pos, const std::wstring& text) {
  return project.displayPath + L":" + std::to_wstring(pos.line) + L":" + std::to_wstring(pos.column) + L": " + text;
}

// Separators become backslashes even in a path that is already absolute. With the directory
// "C:\proj", "src/a.txt" gives "C:\proj\src\a.txt"; an empty directory leaves the path relative.
std::wstring ProjectPath(const Project& project, const std::wstring& relative) {
  std::wstring p = relative;
  std::replace(p.begin(), p.end(), L'/', L'\\');
  if (IsAbsolutePath(p)) return p;
  std::wstring dir = project.directory;
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir + p;
}

// A single leading separator counts only when posix is true; otherwise such a path is taken as
// relative. Both kinds of separator are accepted, so it works before and after ProjectPath has
// replaced them.
bool IsAbsolutePath(const std::wstring& p, bool posix) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (posix && !p.empty() && separator(p[0])) return true;
  return (p.size() >= 2 && p[1] == L':') || (p.size() >= 2 && separator(p[0]) && separator(p[1]));
}

std::u16string PayloadOrderKey(const std::wstring& relative) { return ToUtf16(UpperInvariant(relative)); }

// An empty folder gives the bare name, without a leading backslash.
std::wstring JoinTarget(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

Status ExpandPattern(const Project& project, const std::wstring& pattern, SourcePos pos,
                    std::vector<PatternMatch>& matches, std::wstring& message) {
  matches.clear();
  std::vector<std::wstring> segments = SplitSegments(pattern);
  size_t firstWild = segments.size();
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].find(L"**") != std::wstring::npos && segments[i] != L"**") {
      message = Located(project, pos, L"'**' must be a whole path segment in '" + pattern + L"'");
      return status::kInvalidData;
    }
    if (HasWildcard(segments[i])) {
      firstWild = i;
      break;
    }
  }
  // No segment had a wildcard, so firstWild kept its starting value and the source names exactly
  // one file.
  if (firstWild == segments.size()) {
    std::wstring path = ProjectPath(project, pattern);
    FileFacts facts;
    if (Status error = ReadPathFacts(path, facts)) {
      message = Located(project, pos, L"payload file '" + pattern + L"' not found (error " + std::to_wstring(error) + L")");
      return error;
    }
    if (facts.attributes & kFileAttributeDirectory) {
      message = Located(project, pos, L"payload path '" + pattern + L"' is a folder; name its files with a pattern such as '" +
                                          pattern + L"/**'");
      return status::kDirectory;
    }
    // Only the last segment is the relative path, so "docs/a.txt" goes straight into the target
    // folder, without a "docs" folder.
    matches.push_back({path, segments.empty() ? pattern : segments.back(), facts});
    return 0;
  }
  std::wstring prefix;
  for (size_t i = 0; i < firstWild; ++i) prefix += (i ? L"\\" : L"") + segments[i];
  bool rooted = !pattern.empty() && (pattern[0] == L'\\' || pattern[0] == L'/');
  std::wstring base = prefix.empty() ? project.directory : ProjectPath(project, (rooted ? L"\\" : L"") + prefix);
  while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  PatternWalk walk;
  std::vector<std::wstring> rest(segments.begin() + static_cast<ptrdiff_t>(firstWild), segments.end());
  Walk(base, L"", rest, 0, walk);
  if (walk.error) {
    message = Located(project, pos, L"pattern '" + pattern + L"': " + walk.problem);
    return walk.error;
  }
  if (walk.found.empty()) {
    message = Located(project, pos, L"pattern '" + pattern + L"' matches no file");
    return status::kFileNotFound;
  }
  for (auto& [key, value] : walk.found) matches.push_back(std::move(value));  // in the order of their keys
  return 0;
}

Status ReadFileFacts(const std::wstring& path, FileFacts& facts) {
  // Takes the facts from the path, then adds only the versions: with no content vector the size is
  // not checked against the data.
  if (Status error = ReadPathFacts(path, facts)) return error;
  if (facts.attributes & kFileAttributeDirectory) return status::kAccessDenied;  // as opening it would give
  return CompleteFileFacts(path, facts, nullptr, 0, nullptr);
}

Status CompleteFileFacts(const std::wstring& path, FileFacts& facts, std::vector<uint8_t>* content, uint64_t keepLimit,
                         bool* kept) {
  if (kept) *kept = false;
  // Cleared first, so a file without a readable version resource ends with zeros and not with
  // values left in facts.
  facts.productVersion = facts.fileVersion = 0;
  // Asking the open file for its facts costs several server calls under Wine;
  // the folder listing has given them already.
  SourceFile file;
  if (Status error = file.Open(path)) return error;
  // Only a PE file ("MZ") can carry a version resource; reading the headers
  // of every file would cost another open each.
  uint8_t magic[2] = {};
  size_t got = 0;
  // facts.size must be filled in by now. An empty file passes even with a limit of 0 and counts as
  // kept, with no bytes.
  if (content && facts.size <= keepLimit) {
    content->resize(static_cast<size_t>(facts.size));
    if (Status error = file.ReadFull(content->data(), content->size(), got)) return error;
    // One byte past the recorded size must not exist. If 10 bytes were recorded, a file that now
    // has 8 fails the comparison of got, and one that now has 12 delivers this extra byte.
    uint8_t extra = 0;
    size_t more = 0;
    if (got != content->size() || file.Read(&extra, 1, more) != 0 || more != 0)
      return status::kFileInvalid;  // the file changed while it was read
    if (content->size() >= 2) std::memcpy(magic, content->data(), 2);
    if (kept) *kept = true;
  } else if (facts.size >= 2) {
    if (Status error = file.ReadFull(magic, 2, got)) return error;
  }
  if (magic[0] != 'M' || magic[1] != 'Z') return 0;
  // The version resource read from the file itself (from the bytes already
  // read when the file is kept); a malformed one counts as none.
  PeFileSource source;
  const bool inMemory = content && facts.size <= keepLimit;
  if (inMemory) source = PeMemorySource(content->data(), content->size());
  PeVersionInfo version;
  // A kept file is parsed from content, without a second opening. Failures here are not passed on:
  // the file is still good payload, just without versions.
  if ((inMemory || OpenPeFile(path, source) == 0) && ReadPeVersion(source, version) == 0 && version.hasFixed) {
    facts.productVersion = version.productVersion;
    facts.fileVersion = version.fileVersion;
  }
  return 0;
}

Status CollectPayload(const Project& project, std::vector<PayloadFile>& files, std::wstring& message) {
  files.clear();
  std::map<std::wstring, SourcePos> targets;  // upper-case target path -> where it was given
  uint64_t keptBytes = 0;
  for (size_t ci = 0; ci < project.components.size(); ++ci) {
    const ComponentSpec& component = project.components[ci];
    for (const FileSpec& entry : component.files) {
      std::vector<PatternMatch> matches;
      if (Status error = ExpandPattern(project, entry.source, entry.pos, matches, message)) return error;
      // A target name given in the entry is used only for a single file, since a pattern's matches
      // would all get the same name.
      bool single = !HasWildcard(entry.source);
      for (PatternMatch& match : matches) {
        const std::wstring& full = match.path;
        const std::wstring& relative = match.relative;
        PayloadFile file;
        file.sourcePath = full;
        file.component = ci;
        // Points into project.components, so the project must outlive the list and its file
        // entries must not move.
        file.entry = &entry;
        size_t slash = relative.find_last_of(L'\\');
        std::wstring subFolder = slash == std::wstring::npos ? L"" : relative.substr(0, slash);
        file.targetName = single && !entry.targetName.empty() ? entry.targetName
                                                             : (slash == std::wstring::npos ? relative : relative.substr(slash + 1));
        file.targetFolder = subFolder.empty() ? entry.targetFolder : JoinTarget(entry.targetFolder, subFolder);
        if (single) {
          file.authoredName = AuthoredFrom(entry.source);
        } else {
          // The segments before the first wildcard are put back in front, so the name reads from
          // the project folder again, "src\a\b\c.txt" in the example above.
          std::wstring prefix;
          std::vector<std::wstring> segments = SplitSegments(entry.source);
          for (const std::wstring& s : segments) {
            if (HasWildcard(s)) break;
            prefix += (prefix.empty() ? L"" : L"\\") + s;
          }
          file.authoredName = prefix.empty() ? relative : prefix + L"\\" + relative;
        }
        // Upper-cased because targets that differ only in case are one file on Windows. The map
        // lives across components, so two components cannot install the same target either.
        std::wstring key = UpperInvariant(JoinTarget(file.targetFolder, file.targetName));
        auto [it, fresh] = targets.emplace(key, entry.pos);
        if (!fresh) {
          message = Located(project, entry.pos,
                            L"'" + file.authoredName + L"' would be installed as '" + JoinTarget(file.targetFolder, file.targetName) +
                                L"', which line " + std::to_wstring(it->second.line) + L" already installs");
          return status::kAlreadyExists;
        }
        // The budget is tested before the file is read, so the total can pass it by less than one
        // kKeptFileLimit. After that the limit of 0 keeps only empty files.
        uint64_t limit = keptBytes < kKeptBudget ? kKeptFileLimit : 0;
        file.facts = match.facts;
        if (Status error = CompleteFileFacts(full, file.facts, &file.content, limit, &file.contentKept)) {
          message = Located(project, entry.pos,
                            error == status::kFileInvalid
                                ? L"payload file '" + file.authoredName + L"' changed size while it was read"
                                : L"cannot read payload file '" + file.authoredName + L"' (error " + std::to_wstring(error) + L")");
          return error;
        }
        if (file.contentKept) keptBytes += file.content.size();
        files.push_back(std::move(file));
      }
    }
  }
  return 0;
}

}  // namespace vel::builder
