#pragma once
// What a project file says, after parsing and before anything is read from the
// payload: the product, its languages, variables, components with their file
// patterns, the support files, the archive options and the records written
// directly. Texts are UTF-16; positions point into the project file.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/component_records.h"

namespace vel::builder {

// A place in the project file, 1-based; 0 when unknown.
struct SourcePos {
  uint32_t line = 0;
  uint32_t column = 0;
};

// A default text plus per-language texts, in the order the project gives them.
struct LocalText {
  std::wstring defaultText;
  std::vector<std::pair<LANGID, std::wstring>> byLanguage;
};

struct LanguageSpec {
  LANGID id = 0;
  uint16_t codePage = 0;  // the language's ANSI code page
  std::wstring name;      // full name (language and region), shown by the language dialog
  std::wstring shortName;
  SourcePos pos;
};

struct VariableSpec {
  std::wstring name;
  LocalText value;
  bool hidden = false;
  SourcePos pos;
};

// One "files" entry: a path or a glob pattern relative to the project file and
// the folder that receives what it names.
struct FileSpec {
  std::wstring source;        // as written, with "/" or "\" separators
  std::wstring targetFolder;  // folder text, for example "<INSTALLDIR>\bin"
  std::wstring targetName;    // only for a single file: the installed name
  int32_t installAction = 4;  // replace when the new file is newer
  int32_t removeAction = -1;  // remove unless modified after installation
  uint32_t fileFlags = 0;
  SourcePos pos;
};

struct ComponentSpec {
  std::wstring name;
  std::wstring parent;  // name of the parent component; empty for a top-level one
  LocalText title;
  LocalText description;
  std::wstring condition;
  std::wstring folder;
  int32_t stateIfTrue = kStateSelected;
  int32_t stateIfFalse = kStateNotSelected;
  uint32_t flags = 0;  // ComponentFlags (kComponent... bits)
  std::vector<uint32_t> languages;
  std::vector<FileSpec> files;
  SourcePos pos;
};

enum class ArchiveFormat { Zlib, Lzma, Lzma2 };
// Where the product's files go: into the archive appended to Setup.exe (split
// into "Disk%04u.vez" volumes after the first when a volume size is given), or
// into a separate set of "Disk%04u.vez" volumes starting at Disk0001.vez.
enum class ArchivePlacement { Appended, Separate };

struct ArchiveSpec {
  ArchiveFormat format = ArchiveFormat::Lzma2;
  uint32_t level = 6;
  std::string password;  // ANSI bytes; empty = not enciphered
  bool maskPassword = true;
  uint64_t volumeSize = 0;  // 0 = one volume
  ArchivePlacement placement = ArchivePlacement::Appended;
  SourcePos pos;
};

// A field value of a record written directly, as the project file spells it.
struct RawValue;
using RawArray = std::vector<RawValue>;
struct RawValue {
  // ActionName: an action of the same sequence by its name (a jump's target).
  enum class Kind { Integer, String, Array, LocalText, ActionName };
  Kind kind = Kind::Integer;
  int64_t integer = 0;
  std::wstring text;
  std::shared_ptr<RawArray> items;  // Array
  LocalText local;                  // LocalText
  SourcePos pos;
};

struct RawRecordSpec {
  uint32_t tag = 0;    // four ASCII characters in memory order
  std::wstring name;   // the id is derived from the tag and this name
  uint64_t id = 0;     // explicit id; 0 = derived
  std::vector<RawValue> fields;
  SourcePos pos;
};

// One action of a sequence: its type and its record fields by name (the
// friendly keys of the project file are already turned into field names).
// Fields not given take the builder's defaults (every CPU and platform, the
// type's built-in description).
struct ActionSpec {
  uint32_t tag = 0;
  std::wstring name;  // the Name field; names the action for jumps and its id
  std::vector<std::pair<std::wstring, RawValue>> fields;  // record field name, value
  SourcePos pos;
};

// A named sequence of actions ([[sequences]], or one of the standard ones).
struct SequenceSpec {
  std::wstring name;
  uint32_t eventId = 0;
  std::vector<ActionSpec> actions;
  SourcePos pos;
};

struct ProductSpec {
  std::wstring name;
  std::wstring version;  // "major.minor[.build[.revision]]"
  uint16_t versionParts[4] = {};
  std::wstring publisher;
  std::wstring description;
  std::wstring copyright;
  GUID productCode{};
  std::wstring productCodeText;  // "{...}" in upper case
  GUID packageCode{};
  bool packageCodeGiven = false;
  std::wstring logName;
  std::wstring defaultFolder;  // value of INSTALLDIR
  std::wstring mainSequence;   // names of "aseq" records written directly
  std::wstring executeSequence;
  uint32_t productFlags = 0;
  uint32_t fatalFailures = 0xFFFFFFFF;  // every failure class ends the run; bit 10 lets the user cancel
  int32_t installScope = 2;             // all users when the rights suffice, else the current user
  std::vector<std::pair<std::wstring, std::wstring>> uninstallValues;  // extra name=value entries
  SourcePos pos;
};

struct SupportFile {
  std::wstring path;  // relative to the project file; empty = none
  SourcePos pos;
};

struct StoredFileSpec {
  std::wstring source;
  std::wstring name;  // file name in the run's working folder
  SourcePos pos;
};

struct Project {
  std::wstring path;         // project file as given
  std::wstring displayPath;  // as given, for messages
  std::wstring directory;    // folder of the project file (payload paths are relative to it)
  ProductSpec product;
  std::vector<LanguageSpec> languages;  // the first is the package's default
  std::vector<VariableSpec> variables;
  std::vector<ComponentSpec> components;
  SupportFile readme;
  SupportFile icon;
  std::vector<StoredFileSpec> storedFiles;
  ArchiveSpec archive;
  std::vector<RawRecordSpec> records;
  std::vector<SequenceSpec> sequences;
};

}  // namespace vel::builder
