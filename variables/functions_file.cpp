// Functions over files and paths. Their first argument arrives stripped of
// its surrounding double quotes (function_table.cpp).
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>

#include "containers/record_types.h"
#include "runtime/file_ops.h"
#include "runtime/format.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "runtime/path_parts.h"
#include "runtime/string_parts.h"
#include "runtime/text_file.h"
#include "runtime/trace_log.h"
#include "runtime/version_info.h"
#include "runtime/version_text.h"
#include "variables/function_handlers.h"
#include "variables/reference_values.h"
#include "variables/symbols.h"

namespace vel {
namespace {

// One second in the 100 ns units of FILETIME.
constexpr uint64_t kSecondUnits = 10000000ULL;
// A folder chain longer than this is a cycle in the records.
constexpr int kFolderChainLimit = 256;

enum class FileTime { kCreation, kLastWrite };

// The cast has to come before the shift, since a DWORD can't be shifted by 32 bits.
uint64_t Units(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The file's time; false when the file cannot be found.
bool ReadFileTime(const wchar_t* path, FileTime which, FILETIME& time) {
  // FindFileData reports success as 0. On failure time is left unset, so callers must test the
  // result before they use it.
  WIN32_FIND_DATAW data;
  if (FindFileData(path, false, data) != 0) return false;
  time = which == FileTime::kCreation ? data.ftCreationTime : data.ftLastWriteTime;
  return true;
}

// Age in whole seconds. The unsigned difference is cast to signed, and so is the divisor, because
// a file time ahead of the clock has to give a negative age: 5 seconds ahead is -50,000,000 units,
// which gives -5.
wchar_t* WriteAge(const wchar_t* path, FileTime which, wchar_t* first, wchar_t* last) {
  FILETIME time;
  if (!ReadFileTime(path, which, time)) return WriteEmpty(first, last);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  int64_t age = static_cast<int64_t>(Units(now) - Units(time)) / static_cast<int64_t>(kSecondUnits);
  return WriteSigned(first, last, age);
}

// File times are UTC, so the time is shifted to local time before the date is taken; near midnight
// the two dates can differ. A failure in any of the three steps gives an empty result.
wchar_t* WriteLocalDate(const wchar_t* path, FileTime which, wchar_t* first, wchar_t* last) {
  FILETIME time;
  FILETIME local;
  SYSTEMTIME st;
  if (!ReadFileTime(path, which, time) || !FileTimeToLocalFileTime(&time, &local) ||
      !FileTimeToSystemTime(&local, &st)) {
    return WriteEmpty(first, last);
  }
  return FormatBounded(first, last, L"%04u%02u%02u", st.wYear, st.wMonth, st.wDay);
}

// Counts whole seconds since 1601 in UTC, the same scale that systime uses, so the two results can
// be subtracted from each other.
wchar_t* WriteSeconds(const wchar_t* path, FileTime which, wchar_t* first, wchar_t* last) {
  FILETIME time;
  if (!ReadFileTime(path, which, time)) return WriteEmpty(first, last);
  return WriteUnsigned(first, last, Units(time) / kSecondUnits);
}

enum class VersionKind { kFile, kProduct };

// Both halves go through PackVersion, as does the text in WriteVersionOrder, so that two versions
// compare as single numbers.
uint64_t FileVersionOf(const wchar_t* path, VersionKind kind) {
  VS_FIXEDFILEINFO info = FileFixedVersion(path);
  return kind == VersionKind::kFile ? PackVersion(info.dwFileVersionMS, info.dwFileVersionLS)
                                    : PackVersion(info.dwProductVersionMS, info.dwProductVersionLS);
}

wchar_t* WriteVersion(uint64_t version, wchar_t* first, wchar_t* last) {
  return WriteText(first, last, FormatVersion(version));
}

// The order is that of the file's version relative to the text: a newer file gives 1, an older one
// -1. The result of ParseVersion is not looked at; ms and ls start at zero so that they hold a
// defined value in any case.
wchar_t* WriteVersionOrder(uint64_t version, const wchar_t* other, wchar_t* first, wchar_t* last) {
  uint32_t ms = 0;
  uint32_t ls = 0;
  ParseVersion(other, VersionSyntax::Lenient, &ms, &ls);
  uint64_t against = PackVersion(ms, ls);
  return WriteOrder(first, last, version > against ? 1 : version < against ? -1 : 0);
}

// GetShortPathNameW / GetLongPathNameW with a buffer of the size asked for.
using PathConverter = DWORD(WINAPI*)(const wchar_t*, wchar_t*, DWORD);
// Serves both lfn and sfn, which differ just in the system call and the trace. Both calls need an
// existing path, so a missing file ends in the trace and an empty result.
wchar_t* WriteConvertedPath(PathConverter convert, decltype(kTraceLongPathFailed)& failureTrace, const wchar_t* path,
                            wchar_t* first, wchar_t* last) {
  std::wstring result(MAX_PATH, L'\0');
  DWORD length = convert(path, result.data(), static_cast<DWORD>(result.size()));
  // The two calls return the length without the terminator when the path fits, but the needed size
  // with the terminator when it does not. If 300 characters are asked for, the buffer grows to 300
  // and the second call returns 299.
  if (length >= result.size()) {
    result.resize(length);
    length = convert(path, result.data(), static_cast<DWORD>(result.size()));
  }
  // The path can change between the two calls, so a second answer that is too long counts as a
  // failure instead of being retried.
  if (length == 0 || length >= result.size()) {
    // Read before tracing, because the trace may make system calls that replace the error.
    DWORD error = GetLastError();
    TraceFormat(failureTrace, path, error);
    return WriteEmpty(first, last);
  }
  // Drops the unused rest of the buffer, which would otherwise be written as part of the text.
  result.resize(length);
  return WriteText(first, last, result);
}

// The source names of the file's folder chain, from the top down; the chain
// stops at the first folder without one.
std::wstring SourceSubfolder(SetupDatabase& db, const Record& file) {
  // Holds views of the names inside the records, so the records must stay unchanged until the path
  // is joined below.
  std::deque<std::wstring_view> parts;
  const Record* folder = FindRecord(db, Get(file, rec::file::FolderRef), rec::fldr::kTag);
  for (int i = 0; folder && i < kFolderChainLimit; ++i) {
    const std::wstring& name = Get(*folder, rec::fldr::SourcePath);
    if (name.empty()) break;
    // The walk goes from the file's own folder upwards, so each parent is put in front: a file in
    // "bin" below "app" gives "app", then "bin".
    parts.push_front(name);
    folder = FindRecord(db, Get(*folder, rec::fldr::ParentRef), rec::fldr::kTag);
  }
  std::wstring path;
  for (std::wstring_view part : parts) AppendPathPart(path, part);
  return path;
}

}  // namespace

wchar_t* Function_fagec(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteAge(args[0], FileTime::kCreation, first, last);
}

wchar_t* Function_fagem(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteAge(args[0], FileTime::kLastWrite, first, last);
}

// Takes as many characters off the end of the name as the extension has. The min keeps the
// unsigned subtraction from wrapping should the extension be longer than the name.
wchar_t* Function_fbase(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  std::wstring_view name = FileNamePart(args[0]);
  std::wstring_view extension = FileExtension(args[0]);
  return WriteText(first, last, name.substr(0, name.size() - std::min(name.size(), extension.size())));
}

wchar_t* Function_fdatec(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteLocalDate(args[0], FileTime::kCreation, first, last);
}

wchar_t* Function_fdatem(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteLocalDate(args[0], FileTime::kLastWrite, first, last);
}

// Cuts at the last separator of either kind and drops it: "C:\a\b.txt" gives "C:\a", and
// "C:\b.txt" gives "C:" without a backslash. A bare file name gives an empty result.
wchar_t* Function_fdir(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  std::wstring_view path = args[0];
  size_t separator = path.find_last_of(L"\\/");
  return WriteText(first, last, separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator));
}

// Gives 1 for a file, -1 for a directory and 0 for nothing found or an empty path.
wchar_t* Function_fexist(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  const wchar_t* path = args[0];
  const wchar_t* result = L"0";
  if (*path) {
    WIN32_FIND_DATAW data;
    // FindFirstFileW accepts wildcards, so a pattern is answered by the attributes of its first
    // match.
    UniqueFindHandle find(FindFirstFileW(path, &data));
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (find) {
      attributes = data.dwFileAttributes;
    } else {
      attributes = GetFileAttributesW(path);  // roots and paths with a trailing separator
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) result = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? L"-1" : L"1";
  }
  return WriteText(first, last, result);
}

wchar_t* Function_fext(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteText(first, last, FileExtension(args[0]));
}

wchar_t* Function_fname(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteText(first, last, FileNamePart(args[0]));
}

wchar_t* Function_fread(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // Without a second argument the text is read in the system's ANSI code page.
  UINT codePage = *args[1] ? TextToUInt32(args[1], nullptr, 0) : CP_ACP;
  std::wstring text;
  // A file that can't be read gives the same empty result as an empty file.
  if (ReadTextFile(args[0], codePage, text) != 0) return WriteEmpty(first, last);
  return WriteText(first, last, text);
}

wchar_t* Function_froot(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteText(first, last, PathRoot(args[0]));
}

// Joins the two halves of the size in 64 bits: a file of 4 GiB has a high half of 1 and a low half
// of 0, which gives 4294967296. An empty result means that the file was not found, whereas an
// empty file gives 0.
wchar_t* Function_fsize(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  WIN32_FIND_DATAW data;
  if (FindFileData(args[0], false, data) != 0) return WriteEmpty(first, last);
  return WriteUnsigned(first, last, (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

wchar_t* Function_ftimec(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteSeconds(args[0], FileTime::kCreation, first, last);
}

wchar_t* Function_ftimem(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteSeconds(args[0], FileTime::kLastWrite, first, last);
}

wchar_t* Function_fverf(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteVersion(FileVersionOf(args[0], VersionKind::kFile), first, last);
}

wchar_t* Function_fverfcmp(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteVersionOrder(FileVersionOf(args[0], VersionKind::kFile), args[1], first, last);
}

wchar_t* Function_fverp(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteVersion(FileVersionOf(args[0], VersionKind::kProduct), first, last);
}

wchar_t* Function_fverpcmp(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteVersionOrder(FileVersionOf(args[0], VersionKind::kProduct), args[1], first, last);
}

wchar_t* Function_lfn(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteConvertedPath(GetLongPathNameW, kTraceLongPathFailed, args[0], first, last);
}

wchar_t* Function_sfn(SetupDatabase*, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  return WriteConvertedPath(GetShortPathNameW, kTraceShortPathFailed, args[0], first, last);
}

wchar_t* Function_srcpath(SetupDatabase* db, const FunctionArguments& args, wchar_t* first, wchar_t* last) {
  // A null db is handled like an unknown key. The lines after the check may dereference db because
  // a record can't have been found without it.
  const Record* file = db ? FindFileByKey(*db, args[0]) : nullptr;
  if (!file) {
    TraceArgs(kTraceUnknownFileKey, args[0]);
    return WriteEmpty(first, last);
  }
  const std::wstring& sourceName = Get(*file, rec::file::SourceName);
  // A file without a source name is an ordinary case, so it gives an empty result without a trace.
  if (sourceName.empty()) return WriteEmpty(first, last);
  // Built from the outside in: source directory, folder chain, file name. ExpandedSymbol supplies
  // a separate string that the next two steps extend.
  std::wstring path = ExpandedSymbol(*db, kSymbolSourceDir);
  AppendPathPart(path, SourceSubfolder(*db, *file));
  AppendPathPart(path, sourceName);
  return WriteText(first, last, path);
}

}  // namespace vel
