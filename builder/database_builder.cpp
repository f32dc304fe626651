/*
 * Turns a project description and its collected payload files into the setup database, a set of
 * linked records, and can serialize the result. A single-use builder runs through fixed steps:
 * variables, components, folders and registry keys are planned first, and the records that point
 * at them follow. Links between records are ids derived from a type tag and a name, so a step can
 * refer to a record that is written later. A rule the project breaks throws inside the builder,
 * and BuildDatabase turns that into a message and an empty result. The record types must be
 * registered before a build.
 */
#include "builder/database_builder.h"

#include <algorithm>
#include <map>
#include <set>

#include "builder/action_kinds.h"
#include "builder/file_digest.h"
#include "builder/predefined_symbols.h"
#include "builder/record_ids.h"
#include "builder/runtime_actions.h"
#include "builder/other_product_steps.h"
#include "builder/standard_pages.h"
#include "builder/standard_sequences.h"
#include "builder/text_convert.h"
#include "containers/database_stream.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "runtime/byte_stream.h"
#include "runtime/char_class.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vel::builder {
namespace {

// The file attributes a user can see, as a file record carries them; a file
// with none of them is "normal".
constexpr uint32_t kAttributeReadOnly = 0x1, kAttributeHidden = 0x2, kAttributeSystem = 0x4,
                   kAttributeArchive = 0x20, kAttributeNormal = 0x80;
#ifdef _WIN32
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
              kAttributeSystem == FILE_ATTRIBUTE_SYSTEM && kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE &&
              kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
#endif

constexpr uint32_t kRequiresAdministrator = 0x8;

// Stands between the name=value pairs of the uninstall entry; UninstallValues refuses a value that
// contains it.
constexpr wchar_t kUninstallSeparator = 0x1F;
constexpr uint32_t kSysFlagPerUser = 0x2;  // sysx SysFlags bit 1: a variable of the user's environment

LocalizedText ToStore(const LocalText& text) {
  LocalizedText out;
  out.defaultText = text.defaultText;
  for (const auto& [language, t] : text.byLanguage) out.entries.push_back({language, t});
  return out;
}

// A component record names the variable that holds its folder (the wizard's
// folder edit changes that variable, "<$Name>" reads it): the one the
// project's folder starts with, "<INSTALLDIR>\\docs" giving INSTALLDIR. A
// folder that starts with no variable gives none, and the component's folder
// cannot be changed.
std::wstring FolderVariableOf(const std::wstring& folder) {
  // The shortest text that can name a variable has three characters, "<A>". "<>" and names with
  // characters other than letters, digits, '_' and '.' count as no variable.
  if (folder.size() < 3 || folder[0] != L'<') return {};
  const size_t close = folder.find(L'>');
  if (close == std::wstring::npos || close == 1) return {};
  const std::wstring name = folder.substr(1, close - 1);
  for (wchar_t c : name)
    if (!(IsAlphanumeric(c) || c == L'_' || c == L'.')) return {};
  return name;
}

// Carries a failure from inside the builder to BuildDatabase, which catches it. A pos whose line
// is 0 means the failure belongs to no place in the project file, and the message then names the
// file alone.
struct FailedBuild {
  SourcePos pos;
  std::wstring text;
};
// Being noreturn, it lets functions such as Reference and AssemblyFile end on a failure without
// returning a value.
[[noreturn]] void Fail(SourcePos pos, std::wstring text) { throw FailedBuild{pos, std::move(text)}; }

// Builds one database. It keeps references to the project, the file list and the output, and
// pointers to entries of the project's lists, so these must outlive it and stay unchanged
// meanwhile. Run appends to the id lists in the output, so it is meant for one call on a fresh
// DatabaseBuild, as BuildDatabase makes it.
class Builder {
 public:
  Builder(const Project& project, const std::vector<PayloadFile>& files, FileSource source, DatabaseBuild& out)
      : project_(project), files_(files), source_(source), out_(out) {}

  // The order matters. AddSymbols precedes AddFolders because IsAnchor looks variables up;
  // AddFolders and PlanRegistryKeys still add variables, so WriteSymbols waits for both. AddFiles
  // fills the target map that shortcuts, services, assemblies and the display icon search.
  // AddRawRecords runs before AddSequences, whose last check looks for target sequences among the
  // records of both. AddProduct comes late because it looks up its sequences.
  void Run() {
    sequences_ = project_.sequences;
    records_ = project_.records;
    WizardRecords wizard = StandardPageRecords(project_);
    // Page events have no product setting that could name a replacement, hence the null key: the
    // message then offers renaming alone.
    for (SequenceSpec& s : wizard.sequences) AddStandardSequence(std::move(s), nullptr);  // the pages' events
    for (RawRecordSpec& r : wizard.records) records_.push_back(std::move(r));
    for (SequenceSpec& s : PrerequisiteSequences(project_)) sequences_.push_back(std::move(s));
    // A project that names its own main sequence gets no standard main sequences at all, so their
    // names stay free for its own use.
    if (project_.product.mainSequence.empty())
      for (SequenceSpec& s : StandardMainSequences(project_, HasAssemblies(), OtherProductStepsOf(project_)))
        AddStandardSequence(std::move(s), L"main_sequence");
    if (project_.product.executeSequence.empty()) AddStandardSequence(StandardExecuteSequence(project_), L"execute_sequence");
    out_.database = CreateDatabase();
    if (!out_.database) Fail({}, L"out of memory");
    AddSymbols();
    AddLanguages();
    AddComponents();
    AddFolders();
    PlanRegistryKeys();
    WriteSymbols();
    AddFiles();
    AddShortcuts();
    AddRegistry();
    AddIni();
    AddEnvironment();
    AddServices();
    AddAssemblies();
    AddStoredFiles();
    AddRawRecords();
    AddSequences();
    AddAssemblyDigests();
    AddProduct();
    SetHeaderGuid(kHeaderPackageCode, project_.product.packageCode);
    SetHeaderU32(*out_.database, kHeaderStoredFileCount, static_cast<uint32_t>(project_.storedFiles.size()));
  }

 private:
  SetupDatabase& db() { return *out_.database; }

  bool HasAssemblies() const {
    for (const ComponentSpec& c : project_.components)
      if (c.assembly) return true;
    return false;
  }

  // Record ids come from names, so a standard sequence must not share one with the project's; the
  // clash, found without regard to case, is reported at the project's own sequence. key is the
  // product setting that would replace the standard sequence, or null.
  void AddStandardSequence(SequenceSpec standard, const wchar_t* key) {
    for (const SequenceSpec& own : project_.sequences)
      if (EqualsNoCase(own.name, standard.name))
        Fail(own.pos, L"sequence '" + own.name + L"' has the name of a standard sequence; name it otherwise" +
                          (key ? L" or name the project's own in product." + std::wstring(key) : L""));
    sequences_.push_back(std::move(standard));
  }

  // A new record; the id must not be taken by another record of the package.
  Record& NewRecord(uint32_t tag, uint64_t id, const std::wstring& what, SourcePos pos) {
    // owners_ is keyed by the id alone, so two records clash even when their types differ. The
    // first description stays in the map, which lets the message name both sides.
    auto [it, fresh] = owners_.emplace(id, what);
    if (!fresh) Fail(pos, what + L" has the same record id as " + it->second);
    RecordPtr record = CreateRecord(db(), tag, id);
    if (!record) Fail(pos, L"record type '" + TagString(tag) + L"' is not known");
    // The record goes in empty; callers fill its fields through the returned reference afterwards.
    Record* raw = record.get();
    if (Status error = InsertRecord(db(), record)) Fail(pos, L"cannot insert " + what + L" (error " + std::to_wstring(error) + L")");
    return *raw;
  }

  void SetHeaderGuid(size_t offset, const Guid& g) { std::memcpy(db().header.data() + offset, g.bytes, sizeof(g.bytes)); }

  // ---- variables ----
  struct SymbolSpec {
    // Set from the predefined variables alone. IsAnchor reads a nonzero number as the mark of a
    // folder the package does not own.
    uint32_t number = 0;
    std::wstring name;
    LocalText value;
    bool hidden = false;
    bool hasValue64 = false;
    LocalText value64;
    SourcePos pos;
  };

  // Finds a variable without regard to case or creates it, keeping the spelling of the first use.
  // The reference points into a vector, so creating another variable may leave it dangling; fetch
  // it again after SetValue, as AddSymbols does.
  SymbolSpec& Symbol(const std::wstring& name) {
    std::wstring key = UpperInvariant(name);
    auto it = symbolIndex_.find(key);
    if (it != symbolIndex_.end()) return symbols_[it->second];
    // The size before push_back is the index the new entry will get.
    symbolIndex_[key] = symbols_.size();
    symbols_.push_back(SymbolSpec{});
    symbols_.back().name = name;
    return symbols_.back();
  }

  // The last value given wins. Number, hidden flag and position stay as they are, so a predefined
  // variable keeps its number when the project gives it a value.
  void SetValue(const std::wstring& name, LocalText value) {
    SymbolSpec& s = Symbol(name);
    s.value = std::move(value);
    // A value given for the package replaces the generated one for both engines.
    s.hasValue64 = false;
    s.value64 = {};
  }

  // Later steps override earlier ones: predefined values, then the product's, then the wizard's,
  // and the project's own variables last. A project variable INSTALLDIR therefore replaces the
  // product's default folder.
  void AddSymbols() {
    for (PredefinedSymbol& p : PredefinedSymbols()) {
      SymbolSpec& s = Symbol(p.name);
      s.number = p.number;
      s.value = std::move(p.value);
      s.hasValue64 = p.hasValue64;
      s.value64 = std::move(p.value64);
    }
    const ProductSpec& product = project_.product;
    SetValue(L"ProductCode", {product.productCodeText, {}});
    SetValue(L"UninstallKey", {product.productCodeText, {}});
    SetValue(L"ProductName", {product.name, {}});
    SetValue(L"ProductVersion", {product.version, {}});
    SetValue(L"PackageCode", {GuidText(product.packageCode), {}});
    // front() needs at least one language in the project; the first one is also the default that
    // AddLanguages marks.
    SetValue(L"ProductLanguage", {std::to_wstring(project_.languages.front().id), {}});
    SetValue(L"INSTALLDIR", {product.defaultFolder, {}});
    // The variables the standard sequences set (a project variable of the same name keeps its value).
    if (product.mainSequence.empty()) Symbol(kBranchVariable);
    if (product.executeSequence.empty()) Symbol(kFinishVariable);
    if (project_.wizard.enabled)
      for (WizardVariable& v : WizardVariables(project_)) SetValue(v.name, std::move(v.value));
    for (const VariableSpec& v : project_.variables) {
      SetValue(v.name, v.value);
      SymbolSpec& s = Symbol(v.name);
      s.hidden = v.hidden;
      s.pos = v.pos;
    }
  }

  // Writes the variables in the order they were created. Generated ones carry no position, so a
  // clash of their ids is reported for the project file as a whole.
  void WriteSymbols() {
    for (const SymbolSpec& s : symbols_) {
      Record& r = NewRecord(rec::symb::kTag, DeriveRecordId(rec::symb::kTag, s.name), L"variable '" + s.name + L"'", s.pos);
      Set(r, rec::symb::Number, s.number);
      Set(r, rec::symb::SymbolFlags, (s.hasValue64 ? kSymbolHasValue64 : 0u) | (s.hidden ? kSymbolHidden : 0u));
      Set(r, rec::symb::Name, s.name);
      Set(r, rec::symb::Value, ToStore(s.value));
      Set(r, rec::symb::Value64, ToStore(s.value64));
    }
  }

  // ---- languages ----
  void AddLanguages() {
    bool first = true;
    for (const LanguageSpec& l : project_.languages) {
      Record& r = NewRecord(rec::lang::kTag, DeriveRecordId(rec::lang::kTag, std::to_wstring(l.id)),
                            L"language " + std::to_wstring(l.id), l.pos);
      // Language id in the low half, code page in the high half: 1033 with code page 1252 gives
      // 0x04E40409.
      Set(r, rec::lang::LangId, static_cast<uint32_t>(l.id) | static_cast<uint32_t>(l.codePage) << 16);
      Set(r, rec::lang::LangFlags, first ? 0x2u : 0u);  // bit 1: the package's default language
      Set(r, rec::lang::FullName, l.name);
      Set(r, rec::lang::ShortName, l.shortName);
      first = false;
    }
  }

  // ---- components ----
  uint64_t ComponentId(size_t index) const {
    // Uses the plain component tag even for an assembly component, so that Owners and the lists of
    // children can derive the id from the name without knowing which kind it is.
    return DeriveRecordId(rec::cmp9::kTag, project_.components[index].name);
  }

  // Writes the component records and puts their ids into the output in the order of the project's
  // list. An assembly component gets a record of another type with the same fields filled here;
  // AddAssemblies adds the rest once the file records exist.
  void AddComponents() {
    std::vector<uint64_t> sizes(project_.components.size(), 0);
    // f.component is an index into the project's components. Sizes of files that share a component
    // add up, and a component without files keeps 0.
    for (const PayloadFile& f : files_) sizes[f.component] += f.facts.size;
    for (size_t i = 0; i < project_.components.size(); ++i) {
      const ComponentSpec& c = project_.components[i];
      uint32_t tag = c.assembly ? rec::asm9::kTag : rec::cmp9::kTag;
      Record& r = NewRecord(tag, ComponentId(i), L"component '" + c.name + L"'", c.pos);
      out_.componentIds.push_back(ComponentId(i));
      Set(r, rec::cmp9::Name, c.name);
      Set(r, rec::cmp9::Folder, FolderVariableOf(c.folder));
      Set(r, rec::cmp9::Condition, c.condition);
      Set(r, rec::cmp9::Title, ToStore(c.title));
      Set(r, rec::cmp9::Description, ToStore(c.description));
      std::vector<uint64_t> children;
      // Children are found by their parent's name, ignoring case, and listed in project order.
      // Components with an empty parent are gathered by AddProduct instead.
      for (size_t j = 0; j < project_.components.size(); ++j)
        if (EqualsNoCase(project_.components[j].parent, c.name)) children.push_back(ComponentId(j));
      Set(r, rec::cmp9::Children, std::move(children));
      Set(r, rec::cmp9::Languages, c.languages);
      Set(r, rec::cmp9::ComponentFlags, c.flags);
      Set(r, rec::cmp9::CpuMask, 0xFFFFFFFFu);       // offered on every CPU
      Set(r, rec::cmp9::PlatformMask, 0xFFFFFFFFu);  // and every platform (test 0: any common bit)
      Set(r, rec::cmp9::Size1, sizes[i]);
      Set(r, rec::cmp9::StateIfFalse, c.stateIfFalse);
      Set(r, rec::cmp9::StateIfTrue, c.stateIfTrue);
    }
  }

  // ---- folders ----
  // Folder records come from the target folder texts. A first segment that
  // names a predefined folder symbol ("<ProgramFilesFolder>"), a drive or a
  // share stands for a folder the package does not own and gets no record;
  // every deeper folder gets one, with the shallower one as its parent.
  bool IsAnchor(const std::wstring& segment) const {
    if (segment.size() >= 2 && segment[1] == L':') return true;
    if (segment.empty()) return true;
    // A variable counts as an anchor when it is known and has a number. "<MyFolder>", set by the
    // project alone, has number 0 and so gets a folder record of its own.
    if (segment.size() > 2 && segment.front() == L'<' && segment.back() == L'>') {
      auto it = symbolIndex_.find(UpperInvariant(segment.substr(1, segment.size() - 2)));
      return it != symbolIndex_.end() && symbols_[it->second].number != 0;
    }
    return false;
  }

  // Splits at either slash. A trailing separator adds nothing, so "C:\App\" gives "C:" and "App",
  // while a leading one gives an empty first segment, which IsAnchor accepts.
  static std::vector<std::wstring> Segments(const std::wstring& folder) {
    std::vector<std::wstring> out;
    std::wstring current;
    for (wchar_t c : folder) {
      if (c == L'\\' || c == L'/') {
        out.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    if (!current.empty()) out.push_back(current);
    return out;
  }

  struct FolderSpec {
    // Empty until EnsureFolder fills the entry, which is how it tells a new folder from a known
    // one.
    std::wstring text;
    uint64_t parent = 0;
    // Includes the owners of what lies in folders further down, since EnsureFolder enters the
    // owner at each level it records.
    std::set<uint64_t> components;
    const FolderItemSpec* item = nullptr;  // the [[folders]] entry that names it, with its rule
  };

  // A folder text that is a folder of the system as a whole ("<DesktopFolder>",
  // "C:"): the package may need it, but never removes it.
  bool IsSystemFolder(const std::wstring& text) const {
    std::vector<std::wstring> segments = Segments(text);
    return segments.size() == 1 && IsAnchor(segments[0]);
  }

  // The name of a variable the builder adds for a record: prefix and id in hexadecimal.
  static std::wstring IdName(const wchar_t* prefix, uint64_t id) {
    // Sixteen digits and the terminator. With prefix "_Dir" and id 0x2A the name is
    // "_Dir000000000000002A".
    wchar_t hex[17];
    swprintf(hex, 17, L"%016llX", static_cast<unsigned long long>(id));
    return prefix + std::wstring(hex);
  }

  // The owners of an item: its components, or 0 (the product as a whole).
  std::set<uint64_t> Owners(const ComponentNames& names) const {
    // The names are turned into ids without a lookup here. The set drops repeated names and yields
    // the ids in ascending order.
    std::set<uint64_t> out;
    for (const std::wstring& name : names) out.insert(DeriveRecordId(rec::cmp9::kTag, name));
    if (out.empty()) out.insert(0);
    return out;
  }
  static std::vector<uint64_t> List(const std::set<uint64_t>& ids) { return {ids.begin(), ids.end()}; }

  // The record id of the folder that receives files of this folder text; each
  // folder on the way is created once.
  uint64_t EnsureFolder(const std::wstring& folderText, uint64_t component) {
    // With "<ProgramFilesFolder>\Vel\App" and that variable predefined, the first segment gets no
    // record, "<ProgramFilesFolder>\Vel" gets one with parent 0, and the full path gets one below
    // it, whose id is returned. An empty text has no segments and returns 0.
    std::vector<std::wstring> segments = Segments(folderText);
    std::wstring prefix;
    uint64_t parent = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
      prefix += (i ? L"\\" : L"") + segments[i];
      // An anchor that stands alone is not skipped: a file placed directly in "<DesktopFolder>"
      // still needs a folder record to refer to.
      if (i == 0 && IsAnchor(segments[0]) && segments.size() > 1) continue;
      uint64_t id = FolderRecordId(prefix);
      FolderSpec& f = folders_[id];
      if (f.text.empty()) {
        f.text = prefix;
        f.parent = parent;
        // Shallower folders are entered first, so AddFolders later writes a parent's record before
        // those of its children.
        folderOrder_.push_back(id);
      }
      f.components.insert(component);
      parent = id;
    }
    return parent;
  }

  // Gathers folders from the files, then the [[folders]] entries, then the shortcuts, and writes
  // the records once the owners are complete. fileFolders_ and shortcutFolders_ end up parallel to
  // the files and the project's shortcuts, and AddFiles and AddShortcuts index them that way.
  void AddFolders() {
    fileFolders_.reserve(files_.size());
    for (const PayloadFile& f : files_) fileFolders_.push_back(EnsureFolder(f.targetFolder, ComponentId(f.component)));
    for (size_t i = 0; i < project_.folders.size(); ++i) {
      const FolderItemSpec& item = project_.folders[i];
      std::wstring what = L"folders[" + std::to_wstring(i + 1) + L"] ('" + item.path + L"')";
      if (IsSystemFolder(item.path) && (item.removeAction != 0 || item.temporary))
        Fail(item.pos, what + L" is a folder of the system: only folders below it can be removed (remove = \"never\")");
      uint64_t id = 0;
      // The id is the same for each owner; the loop is there to enter every owner on the folder
      // and on the recorded ones above it.
      for (uint64_t owner : Owners(item.components)) id = EnsureFolder(item.path, owner);
      FolderSpec& f = folders_[id];
      // Two entries for one folder would leave its rule undecided. The pointer difference gives
      // the place of the earlier entry, shown counting from 1.
      if (f.item) Fail(item.pos, what + L" names the folder of folders[" + std::to_wstring(f.item - project_.folders.data() + 1) + L"] again");
      f.item = &item;
    }
    for (const ShortcutSpec& s : project_.shortcuts) {
      uint64_t id = 0;
      for (uint64_t owner : Owners(s.components)) id = EnsureFolder(s.folder, owner);
      shortcutFolders_.push_back(id);
    }
    for (uint64_t id : folderOrder_) {
      const FolderSpec& f = folders_[id];
      std::wstring symbol;
      // A folder that is exactly one variable uses that variable. Another one, such as
      // "<INSTALLDIR>\docs", gets a generated "_Dir" variable whose value is the folder text,
      // which is why the variables are written after this step.
      if (f.text.size() > 2 && f.text.front() == L'<' && f.text.back() == L'>' && f.text.find(L'\\') == std::wstring::npos) {
        symbol = f.text.substr(1, f.text.size() - 2);
      } else {
        symbol = IdName(L"_Dir", id);
        SetValue(symbol, {f.text, {}});
      }
      Record& r = NewRecord(rec::fldr::kTag, id, L"folder '" + f.text + L"'", {});
      Set(r, rec::fldr::ComponentRefs, std::vector<uint64_t>(f.components.begin(), f.components.end()));
      Set(r, rec::fldr::InstallAction, 1);
      // Removed when empty, unless the project says otherwise or the folder is the system's.
      Set(r, rec::fldr::RemoveAction, f.item ? f.item->removeAction : IsSystemFolder(f.text) ? 0 : -1);
      Set(r, rec::fldr::ParentRef, f.parent);
      Set(r, rec::fldr::FolderSymbol, symbol);
      Set(r, rec::fldr::FolderFlags, f.item && f.item->temporary ? 1u : 0u);
    }
  }

  // ---- registry keys ----
  // One "regk" record per key path and view, its path in a variable of its
  // own; its owners are the owners of everything in it.
  struct KeySpec {
    std::wstring path;
    int32_t view = 0;
    // Stands unless a registry entry gives a key_remove of its own.
    int32_t removeAction = -1;
    const RegistrySpec* ruleFrom = nullptr;  // the entry that chose the removal rule
    std::set<uint64_t> components;
  };

  // The view is part of the key's identity, so one path in view 0 and in view 5 makes two records.
  // View 0 adds nothing, 5 adds "|32" and other values add "|64".
  static std::wstring KeyName(const RegistrySpec& r) {
    return r.view == 0 ? r.keyPath : r.keyPath + (r.view == 5 ? L"|32" : L"|64");
  }
  static std::wstring What(const wchar_t* array, size_t index) { return std::wstring(array) + L"[" + std::to_wstring(index + 1) + L"]"; }

  // Collects the keys and generates their variables ahead of WriteSymbols; AddRegistry writes the
  // records later from keys_. Entries with the same path and view share one key, which gets the
  // owners of them all.
  void PlanRegistryKeys() {
    for (size_t i = 0; i < project_.registry.size(); ++i) {
      const RegistrySpec& r = project_.registry[i];
      uint64_t id = DeriveRecordId(rec::regk::kTag, KeyName(r));
      auto [it, fresh] = keys_.emplace(id, KeySpec{});
      KeySpec& k = it->second;
      if (fresh) {
        k.path = r.keyPath;
        k.view = r.view;
        keyOrder_.push_back(id);
        SetValue(IdName(L"_Reg", id), {r.keyPath, {}});
      }
      if (r.keyRemoveGiven) {
        // Entries that say nothing about key removal accept the rule of one that does; two that
        // both give it must agree. The entry named in the message is the last one that set the
        // rule.
        if (k.ruleFrom && k.removeAction != r.keyRemoveAction)
          Fail(r.pos, What(L"registry", i) + L" gives key '" + r.keyPath + L"' another key_remove than " +
                          What(L"registry", static_cast<size_t>(k.ruleFrom - project_.registry.data())));
        k.removeAction = r.keyRemoveAction;
        k.ruleFrom = &r;
      }
      for (uint64_t owner : Owners(r.components)) k.components.insert(owner);
      // A hidden value is written through a hidden variable, so that no trace line shows it.
      if (r.hidden) {
        // The data itself sits in this variable. AddRegistry derives the same name from ValueId
        // and stores only the reference "<_Val...>" in the value's record.
        SetValue(IdName(L"_Val", ValueId(r)), r.data);
        Symbol(IdName(L"_Val", ValueId(r))).hidden = true;
      }
    }
  }

  // Built from path, view and value name. A value given twice yields one id, and NewRecord then
  // stops the build with both entries named.
  static uint64_t ValueId(const RegistrySpec& r) { return DeriveRecordId(rec::regv::kTag, KeyName(r) + L"|" + r.valueName); }

  // The fields every install item starts with.
  void SetItem(Record& r, const std::set<uint64_t>& owners, int32_t install, int32_t remove) {
    Set(r, rec::insi::ComponentRefs, List(owners));
    Set(r, rec::insi::InstallAction, install);
    Set(r, rec::insi::RemoveAction, remove);
  }
  // Shared by registry values, INI values and environment variables. The name is stored as a
  // default text without translations, while the value may have one per language.
  void SetValueItem(Record& r, const ValueRule& rule, uint32_t flags, const std::wstring& name, const LocalText& value) {
    Set(r, rec::sysx::SysFlags, flags);
    Set(r, rec::sysx::ListSeparator, rule.separator);
    Set(r, rec::sysx::ItemName, LocalizedText{name, {}});
    Set(r, rec::sysx::ValueText, ToStore(value));
  }

  // Writes the keys in order of first use, then the values. KeyRef is derived again from the same
  // KeyName, so it matches the id PlanRegistryKeys chose.
  void AddRegistry() {
    for (uint64_t id : keyOrder_) {
      const KeySpec& k = keys_[id];
      Record& r = NewRecord(rec::regk::kTag, id, L"registry key '" + k.path + L"'", k.ruleFrom ? k.ruleFrom->pos : SourcePos{});
      SetItem(r, k.components, 1, k.removeAction);
      Set(r, rec::regk::KeySymbol, IdName(L"_Reg", id));
      Set(r, rec::regk::RegistryView, k.view);
    }
    for (size_t i = 0; i < project_.registry.size(); ++i) {
      const RegistrySpec& v = project_.registry[i];
      // An entry for the key alone has done its work in PlanRegistryKeys.
      if (v.keyOnly) continue;
      Record& r = NewRecord(rec::regv::kTag, ValueId(v),
                            What(L"registry", i) + L" (value '" + v.valueName + L"' of '" + v.keyPath + L"')", v.pos);
      SetItem(r, Owners(v.components), v.rule.installAction, v.rule.removeAction);
      LocalText value = v.data;
      if (v.hidden) value = {L"<" + IdName(L"_Val", ValueId(v)) + L">", {}};
      SetValueItem(r, v.rule, 0, v.valueName, value);
      Set(r, rec::regv::KeyRef, DeriveRecordId(rec::regk::kTag, KeyName(v)));
      Set(r, rec::regv::ValueType, v.valueType);
    }
  }

  // ---- INI values and environment variables ----
  void AddIni() {
    for (size_t i = 0; i < project_.ini.size(); ++i) {
      const IniSpec& v = project_.ini[i];
      // File, section and key together identify the value, by their default texts; translations do
      // not enter the id.
      std::wstring name = v.file.defaultText + L"|" + v.section.defaultText + L"|" + v.key;
      Record& r = NewRecord(rec::iniv::kTag, DeriveRecordId(rec::iniv::kTag, name),
                            What(L"ini", i) + L" (key '" + v.key + L"' of [" + v.section.defaultText + L"] in '" + v.file.defaultText + L"')", v.pos);
      SetItem(r, Owners(v.components), v.rule.installAction, v.rule.removeAction);
      SetValueItem(r, v.rule, 0, v.key, v.value);
      Set(r, rec::iniv::IniFile, ToStore(v.file));
      Set(r, rec::iniv::IniSection, ToStore(v.section));
    }
  }

  void AddEnvironment() {
    for (size_t i = 0; i < project_.environment.size(); ++i) {
      const EnvironmentSpec& v = project_.environment[i];
      // The prefix keeps a user variable and a system variable of the same name apart; without it
      // their record ids would be equal.
      std::wstring name = (v.user ? L"user:" : L"system:") + v.name;
      Record& r = NewRecord(rec::evar::kTag, DeriveRecordId(rec::evar::kTag, name),
                            What(L"environment", i) + L" (" + (v.user ? L"user" : L"system") + L" variable '" + v.name + L"')", v.pos);
      SetItem(r, Owners(v.components), v.rule.installAction, v.rule.removeAction);
      SetValueItem(r, v.rule, v.user ? kSysFlagPerUser : 0u, v.name, v.value);
    }
  }

  // ---- services ----
  // A service with a program is a "svc " item whose program is one of the
  // package's files; one without is a "svca" item naming a service of the
  // machine. Both are installed (InstallAction 1) and removed (-1) with
  // their components; the operations say what that does to the service.
  void AddServices() {
    for (size_t i = 0; i < project_.services.size(); ++i) {
      const ServiceSpec& s = project_.services[i];
      std::wstring what = What(L"services", i) + L" ('" + s.name + L"')";
      uint32_t tag = s.program.empty() ? rec::svca::kTag : rec::svc::kTag;
      // Both kinds derive the id from svca's tag, so a service listed once with a program and once
      // without fails as a duplicate instead of giving two records for one service.
      Record& r = NewRecord(tag, DeriveRecordId(rec::svca::kTag, s.name), what, s.pos);
      SetItem(r, Owners(s.components), 1, -1);
      Set(r, rec::svca::ServiceName, s.name);
      Set(r, rec::svca::StartArguments, s.arguments);
      Set(r, rec::svca::InstallOps, s.installOps);
      Set(r, rec::svca::RemoveOps, s.removeOps);
      if (!s.program.empty()) SetServiceDefinition(r, s, what);
    }
  }

  // Fills the fields that belong to a service with a program. FileAt needs the target map, so
  // AddFiles must have run.
  void SetServiceDefinition(Record& r, const ServiceSpec& s, const std::wstring& what) {
    uint64_t program = FileAt(s.program);
    if (!program) Fail(s.programPos, what + L": program '" + s.program + L"' is none of the package's files");
    std::wstring dependencies;
    // The names are joined with 0x1F and no trailing separator: "A" and "B" become A, 0x1F, B.
    for (const std::wstring& d : s.dependencies) dependencies += (dependencies.empty() ? L"" : L"\x1F") + d;
    Set(r, rec::svc::ProgramFileRef, program);
    Set(r, rec::svc::LoadOrderGroup, s.loadOrderGroup);
    Set(r, rec::svc::Dependencies, dependencies);
    Set(r, rec::svc::AccountName, s.account);
    // The record holds a reference to the variable, not the password; without a variable the field
    // stays empty.
    Set(r, rec::svc::AccountPassword, s.passwordVariable.empty() ? L"" : L"<" + s.passwordVariable + L">");
    Set(r, rec::svc::ServiceType, s.serviceType);
    Set(r, rec::svc::StartType, s.startType);
    Set(r, rec::svc::ErrorControl, s.errorControl);
    Set(r, rec::svc::DisplayName, ToStore(s.displayName));
    Set(r, rec::svc::ServiceDescription, ToStore(s.description));
    Set(r, rec::svc::RebootMessage, ToStore(s.rebootMessage));
    Set(r, rec::svc::FailureCommand, s.failureCommand);
    Set(r, rec::svc::ResetPeriod, s.resetPeriod);
    // This count goes with the trailing block below and must equal its length; AddRawRecords
    // enforces the same for records written directly.
    Set(r, rec::svc::FailureActions, static_cast<uint32_t>(s.failureActions.size()));
    if (s.failureActions.empty()) return;
    std::vector<uint64_t> block;
    // Type in the low 32 bits, delay in the high 32: type 1 with delay 60000 gives
    // 0x0000EA6000000001.
    for (const ServiceFailureAction& a : s.failureActions) block.push_back(a.type | static_cast<uint64_t>(a.delay) << 32);
    r.trailingBlock = std::move(block);
  }

  // ---- assemblies ----
  // An assembly component's record names its manifest, catalog and other
  // files; each of its files carries the kind's bits, so that it falls back
  // to the system folder when the cache is missing.
  void AddAssemblies() {
    // AddComponents and AddFiles have already made the records this loop looks up, so the results
    // of FindRecord are used without a check.
    for (size_t i = 0; i < project_.components.size(); ++i) {
      const ComponentSpec& c = project_.components[i];
      if (!c.assembly) continue;
      const AssemblySpec& a = *c.assembly;
      std::wstring what = L"the assembly of component '" + c.name + L"'";
      uint64_t manifest = AssemblyFile(i, a.manifest, a.manifestPos, what + L": manifest");
      uint64_t catalog = a.catalog.empty() ? 0 : AssemblyFile(i, a.catalog, a.catalogPos, what + L": catalog");
      const bool dotNet = (a.kind & 0x10000) != 0;
      // The wide forms add a second bit to the narrow ones. A wide assembly with 0x10000 in its
      // kind and onlyWithStore set gets 0x300000 | 0x1000000 = 0x1300000.
      uint32_t bits = dotNet ? (a.wide ? 0x300000u : 0x100000u) : (a.wide ? 0xC00000u : 0x400000u);
      if (a.onlyWithStore) bits |= dotNet ? 0x1000000u : 0x2000000u;
      std::vector<uint64_t> others;
      for (size_t f = 0; f < files_.size(); ++f) {
        if (files_[f].component != i) continue;
        uint64_t id = out_.fileIds[f];
        Record* file = FindRecord(db(), id, rec::file::kTag);
        // AddFiles has stored the project's own flags here, so the bits are added to them rather
        // than written over them.
        Set(*file, rec::file::FileFlags, Get(*file, rec::file::FileFlags) | bits);
        // Manifest and catalog have fields of their own and are left out of the list.
        if (id != manifest && id != catalog) others.push_back(id);
      }
      Record* r = FindRecord(db(), ComponentId(i), rec::asm9::kTag);
      Set(*r, rec::asm9::ManifestRef, manifest);
      Set(*r, rec::asm9::CatalogRef, catalog);
      Set(*r, rec::asm9::KeyToken, a.keyToken);
      Set(*r, rec::asm9::AssemblyIdentity, a.identity);
      Set(*r, rec::asm9::StoreKey, a.storeKey);
      Set(*r, rec::asm9::PolicyKey, a.policyKey);
      Set(*r, rec::asm9::AssemblyFiles, std::move(others));
    }
  }

  // The file of the component installed at this target text.
  uint64_t AssemblyFile(size_t component, const std::wstring& target, SourcePos pos, const std::wstring& what) {
    // Being a file of the package is not enough: it must belong to this component. An id of 0 from
    // FileAt skips the loop and ends in the failure.
    uint64_t id = FileAt(target);
    for (size_t f = 0; id && f < files_.size(); ++f)
      if (out_.fileIds[f] == id && files_[f].component == component) return id;
    Fail(pos, what + L" '" + target + L"' is none of the component's files");
  }

  // ---- shortcuts ----
  // The id of the package's file installed at this target text; 0 for none.
  uint64_t FileAt(const std::wstring& target) const {
    // Searches with backslashes and in upper case, the form in which AddFiles enters the targets,
    // so the kind of slash and the letter case make no difference.
    std::wstring key = target;
    std::replace(key.begin(), key.end(), L'/', L'\\');
    auto it = fileTargets_.find(UpperInvariant(key));
    return it == fileTargets_.end() ? 0 : it->second;
  }

  void AddShortcuts() {
    for (size_t i = 0; i < project_.shortcuts.size(); ++i) {
      const ShortcutSpec& s = project_.shortcuts[i];
      std::wstring what = What(L"shortcuts", i) + L" ('" + s.name.defaultText + L"')";
      // A target in one of the package's folders must be one of its files: a
      // misspelt name would only show at run time as a missing shortcut.
      std::wstring target = s.target;
      std::replace(target.begin(), target.end(), L'/', L'\\');
      size_t slash = target.find_last_of(L'\\');
      // A target whose parent has a folder record is taken for a package file unless it is a
      // recorded folder itself. With files in "<INSTALLDIR>\bin", the target
      // "<INSTALLDIR>\bin\ap.exe" stops the build if no file has that name, while
      // "<INSTALLDIR>\bin" may be linked to.
      bool inPackageFolder = slash != std::wstring::npos && folders_.count(FolderRecordId(target.substr(0, slash))) &&
                             !folders_.count(FolderRecordId(target));
      if (inPackageFolder && !FileAt(target))
        Fail(s.pos, what + L": target '" + s.target + L"' lies in a folder of the package but is none of its files");
      uint64_t icon = 0;
      // icon is assigned inside the condition: an empty icon leaves it 0, and one that is named
      // must be found.
      if (!s.icon.empty() && !(icon = FileAt(s.icon)))
        Fail(s.iconPos, what + L": icon '" + s.icon + L"' is none of the package's files");
      // Two shortcuts with the same folder and default name give one id and fail in NewRecord.
      Record& r = NewRecord(rec::shct::kTag, DeriveRecordId(rec::shct::kTag, s.folder + L"\\" + s.name.defaultText), what, s.pos);
      SetItem(r, Owners(s.components), 1, -1);
      Set(r, rec::shct::FolderRef, shortcutFolders_[i]);
      Set(r, rec::shct::IconFileRef, icon);
      Set(r, rec::shct::ShortcutName, ToStore(s.name));
      Set(r, rec::shct::ShortcutDescription, ToStore(s.description));
      Set(r, rec::shct::Arguments, ToStore(s.arguments));
      Set(r, rec::shct::LinkTarget, s.target);
      Set(r, rec::shct::WorkingDirectory, s.workingFolder);
      Set(r, rec::shct::IconIndex, s.iconIndex);
      Set(r, rec::shct::ShowCommand, s.showCommand);
      Set(r, rec::shct::ShortcutFlags, s.runAsAdministrator ? 1u : 0u);
    }
  }

  // ---- files ----
  void AddFiles() {
    for (size_t i = 0; i < files_.size(); ++i) {
      const PayloadFile& f = files_[i];
      std::wstring target = JoinTarget(f.targetFolder, f.targetName);
      // The id comes from the target as written, whereas the map key below is normalised. FileAt
      // hands out the stored id, so its callers need not know the original spelling.
      uint64_t id = DeriveRecordId(rec::file::kTag, target);
      std::wstring key = target;
      std::replace(key.begin(), key.end(), L'/', L'\\');
      fileTargets_[UpperInvariant(key)] = id;
      Record& r = NewRecord(rec::file::kTag, id, L"file '" + target + L"'", f.entry->pos);
      Set(r, rec::file::ComponentRefs, std::vector<uint64_t>{ComponentId(f.component)});
      Set(r, rec::file::InstallAction, f.entry->installAction);
      Set(r, rec::file::RemoveAction, f.entry->removeAction);
      Set(r, rec::file::FolderRef, fileFolders_[i]);
      Set(r, rec::file::ByteSize, f.facts.size);
      // The attributes a user can see; directory and other volatile bits are not carried over.
      uint32_t attributes =
          f.facts.attributes & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive);
      // A source file with attributes 0x2020 is stored as 0x20; one with 0x2000 alone has nothing
      // left and is stored as 0x80.
      Set(r, rec::file::FileAttributes, attributes ? attributes : kAttributeNormal);
      Set(r, rec::file::FileFlags, f.entry->fileFlags);
      Set(r, rec::file::RegistrationKind, f.entry->registrationKind);
      Set(r, rec::file::RegistrationOrder, f.entry->registrationOrder);
      Set(r, rec::file::FontTitle, f.entry->fontTitle);
      Set(r, rec::file::AppPathValue, f.entry->appPathValue);
      Set(r, rec::file::InstallCommand, f.entry->installCommand);
      Set(r, rec::file::TargetName, LocalizedText{f.targetName, {}});
      Set(r, rec::file::AuthoredName, f.authoredName);
      Set(r, rec::file::CreationTime, f.facts.creationTime);
      Set(r, rec::file::LastWriteTime, f.facts.lastWriteTime);
      Set(r, rec::file::FileProductVersion, f.facts.productVersion);
      Set(r, rec::file::FileVersion, f.facts.fileVersion);
      // Keeps fileIds parallel to files_, since AddAssemblies and AddAssemblyDigests index the two
      // together.
      out_.fileIds.push_back(id);
    }
  }

  void AddStoredFiles() {
    // These records carry the name alone; the ids go to the output in project order.
    for (const StoredFileSpec& s : project_.storedFiles) {
      uint64_t id = DeriveRecordId(rec::stof::kTag, s.name);
      Record& r = NewRecord(rec::stof::kTag, id, L"stored file '" + s.name + L"'", s.pos);
      Set(r, rec::stof::FileName, s.name);
      out_.storedFileIds.push_back(id);
    }
  }

  // ---- records written directly ----
  // "tag:name" names a record by the id derived from them; "0x..." is an id as it stands.
  uint64_t Reference(const RawValue& v, const std::wstring& where) {
    // An integer passes through as an id by its 64-bit pattern, and an empty text gives id 0.
    if (v.kind == RawValue::Kind::Integer) return static_cast<uint64_t>(v.integer);
    if (v.kind == RawValue::Kind::String) {
      const std::wstring& s = v.text;
      if (s.empty()) return 0;
      // The colon test comes before the one for "0x". The tag takes its first character as the
      // lowest byte, so "aseq:Main" yields the tag 0x71657361 and the name "Main".
      if (s.size() > 5 && s[4] == L':') {
        uint32_t tag = 0;
        for (int i = 0; i < 4; ++i) tag |= static_cast<uint32_t>(s[i] & 0xFF) << (8 * i);
        return DeriveRecordId(tag, s.substr(5));
      }
      if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        wchar_t* end = nullptr;
        uint64_t id = std::wcstoull(s.c_str() + 2, &end, 16);
        // The whole rest must be hexadecimal; "0x12G" stops at the G and falls through to the
        // failure.
        if (end && *end == 0) return id;
      }
      Fail(v.pos, where + L" must name a record as \"tag:name\" or \"0x...\", not '" + s + L"'");
    }
    Fail(v.pos, where + L" must be a record reference (\"tag:name\", \"0x...\" or a number)");
  }

  uint32_t U32(const RawValue& v, const std::wstring& where) {
    if (v.kind != RawValue::Kind::Integer) Fail(v.pos, where + L" must be an integer");
    // Accepts signed and unsigned 32-bit values alike; -1 is returned as 0xFFFFFFFF.
    if (v.integer < INT32_MIN || v.integer > static_cast<int64_t>(UINT32_MAX))
      Fail(v.pos, where + L" does not fit 32 bits");
    return static_cast<uint32_t>(v.integer);
  }

  const RawArray& Array(const RawValue& v, const std::wstring& where) {
    if (v.kind != RawValue::Kind::Array) Fail(v.pos, where + L" must be an array");
    return *v.items;
  }

  // Chooses the conversion by the storage form of the field's code and returns that form's own
  // type. Callers depend on it: AddRawRecords and AddAction take a uint32_t or uint64_t straight
  // out with std::get, which throws on another type.
  FieldValue Convert(const FieldSpec& definition, const RawValue& v, const std::wstring& where) {
    switch (StorageOf(definition.code)) {
      case FieldStorage::kU32: return U32(v, where);
      case FieldStorage::kU64:
        // Code 9 is a reference to one record, code 10 below a list of them; the other 64-bit
        // codes take plain integers.
        if (definition.code == 9) return Reference(v, where);
        if (v.kind != RawValue::Kind::Integer) Fail(v.pos, where + L" must be an integer");
        return static_cast<uint64_t>(v.integer);
      case FieldStorage::kU32Array: {
        std::vector<uint32_t> out;
        for (const RawValue& e : Array(v, where)) out.push_back(U32(e, where + L" element"));
        return out;
      }
      case FieldStorage::kU64Array: {
        std::vector<uint64_t> out;
        for (const RawValue& e : Array(v, where)) {
          if (definition.code == 10) out.push_back(Reference(e, where + L" element"));
          else if (e.kind == RawValue::Kind::Integer) out.push_back(static_cast<uint64_t>(e.integer));
          else Fail(e.pos, where + L" element must be an integer");
        }
        return out;
      }
      case FieldStorage::kText:
        if (v.kind != RawValue::Kind::String) Fail(v.pos, where + L" must be a string");
        return v.text;
      case FieldStorage::kTextList: {
        std::vector<std::wstring> out;
        for (const RawValue& e : Array(v, where)) {
          if (e.kind != RawValue::Kind::String) Fail(e.pos, where + L" element must be a string");
          out.push_back(e.text);
        }
        return out;
      }
      case FieldStorage::kLocalized:
        if (v.kind == RawValue::Kind::String) return LocalizedText{v.text, {}};
        if (v.kind != RawValue::Kind::LocalText) Fail(v.pos, where + L" must be a string or a table of texts per language");
        return ToStore(v.local);
      case FieldStorage::kBytes: {
        std::vector<uint8_t> out;
        if (v.kind == RawValue::Kind::String) {
          // Hexadecimal pairs, blanks between them allowed.
          std::wstring digits;
          for (wchar_t c : v.text)
            if (c != L' ') digits += c;
          // "0A 1B" becomes the digits 0A1B and then the bytes 0x0A and 0x1B. The digits are
          // checked first, since wcstoul reads "1G" as 1 without complaint.
          if (digits.size() % 2 || digits.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
            Fail(v.pos, where + L" must be hexadecimal byte pairs");
          for (size_t i = 0; i < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::wcstoul(digits.substr(i, 2).c_str(), nullptr, 16)));
          return out;
        }
        for (const RawValue& e : Array(v, where)) {
          uint32_t b = U32(e, where + L" element");
          // A negative element is already a large number after U32, so this one test covers both
          // ends of the range.
          if (b > 255) Fail(e.pos, where + L" element must be a byte (0 to 255)");
          out.push_back(static_cast<uint8_t>(b));
        }
        return out;
      }
      case FieldStorage::kNone: break;
    }
    Fail(v.pos, where + L" has field code " + std::to_wstring(definition.code) + L", which has no stream form");
  }

  // Writes the records the project spells out field by field, followed by those of the wizard's
  // pages, through the same checks. Values are matched to fields by position, so their number must
  // be exact.
  void AddRawRecords() {
    for (size_t ri = 0; ri < records_.size(); ++ri) {
      const RawRecordSpec& definition = records_[ri];
      std::wstring what = L"records[" + std::to_wstring(ri + 1) + L"] (" + TagString(definition.tag) +
                          (definition.name.empty() ? L"" : L" '" + definition.name + L"'") + L")";
      const TypeDescriptor* type = FindType(definition.tag);
      if (!type) Fail(definition.pos, L"record type '" + TagString(definition.tag) + L"' of " + what + L" is not known");
      int count = TotalFieldCount(*type);
      bool service = definition.tag == rec::svc::kTag;
      size_t given = definition.fields.size();
      // A service may carry one value beyond its fields, the list of failure actions.
      if (given != static_cast<size_t>(count) && !(service && given == static_cast<size_t>(count) + 1)) {
        std::wstring names;
        for (int i = 0; i < count; ++i) names += (i ? L", " : L"") + Utf8ToWide(FieldAt(*type, i)->name);
        Fail(definition.pos, what + L" needs " + std::to_wstring(count) + L" fields (" + names + L")" +
                           (service ? L" and optionally the failure actions" : L"") + L", not " + std::to_wstring(given));
      }
      // An id given outright wins over one derived from the name.
      uint64_t id = definition.id ? definition.id : DeriveRecordId(definition.tag, definition.name);
      Record& r = NewRecord(definition.tag, id, what, definition.pos);
      for (int i = 0; i < count; ++i) {
        const FieldSpec* field = FieldAt(*type, i);
        std::wstring where = what + L" field " + Utf8ToWide(field->name);
        SetFieldValue(r, i, Convert(*field, definition.fields[static_cast<size_t>(i)], where));
      }
      if (service) {
        // The last field of the service type is taken as the number of failure actions, and the
        // list must have exactly that length. With 0 declared and no list given, no trailing block
        // is stored.
        uint32_t declared = std::get<uint32_t>(r.fields[static_cast<size_t>(count - 1)]);
        std::vector<uint64_t> actions;
        if (given > static_cast<size_t>(count))
          for (const RawValue& e : Array(definition.fields.back(), what + L" failure actions"))
            actions.push_back(Reference(e, what + L" failure action"));
        if (actions.size() != declared)
          Fail(definition.pos, what + L" declares " + std::to_wstring(declared) + L" failure actions but gives " +
                             std::to_wstring(actions.size()));
        if (declared) r.trailingBlock = std::move(actions);
      }
    }
  }

  // ---- sequences ----
  // An action's id comes from its type, its sequence and its name (or its
  // place when it has none): "Wizard/ToInstall", "Wizard/#3".
  static uint64_t ActionId(const SequenceSpec& s, size_t index) {
    const ActionSpec& a = s.actions[index];
    // The id of an unnamed action depends on its place, so inserting an action before it changes
    // the id. Two actions of one type and name in a sequence clash in NewRecord.
    return DeriveRecordId(a.tag, s.name + L"/" + (a.name.empty() ? L"#" + std::to_wstring(index + 1) : a.name));
  }

  static std::wstring FieldNames(const TypeDescriptor& type) {
    std::wstring names;
    for (int i = 0; i < TotalFieldCount(type); ++i) names += (i ? L", " : L"") + Utf8ToWide(FieldAt(type, i)->name);
    return names;
  }

  // A reference to a sequence whose record may not be written yet; AddSequences checks these after
  // its loop.
  struct PendingTarget {
    uint64_t id;
    SourcePos pos;
    std::wstring what;
  };

  // Checks the type, writes defaults and then lays the project's fields over them, so a field
  // given in the project wins. ids holds the ids of the whole sequence, computed beforehand, which
  // lets an action refer to one that comes later.
  void AddAction(const SequenceSpec& s, size_t index, const std::vector<uint64_t>& ids, std::vector<PendingTarget>& targets) {
    const ActionSpec& a = s.actions[index];
    std::wstring what = L"action " + std::to_wstring(index + 1) + (a.name.empty() ? L"" : L" '" + a.name + L"'") +
                        L" of sequence '" + s.name + L"'";
    const TypeDescriptor* type = FindType(a.tag);
    if (!type) Fail(a.pos, L"action type '" + TagString(a.tag) + L"' of " + what + L" is not known");
    if (!TypeDerivesFrom(type, rec::a000::kTag)) Fail(a.pos, L"'" + TagString(a.tag) + L"' of " + what + L" is no action type");
    if (!RuntimeRunsAction(a.tag))
      Fail(a.pos, L"action type '" + TagString(a.tag) + L"' of " + what + L" cannot be run by this setup runtime");
    Record& r = NewRecord(a.tag, ids[index], what, a.pos);
    // Every CPU and platform, and the type's own status text, unless the project says otherwise.
    Set(r, rec::a000::CpuMask, 0xFFFFFFFFu);
    Set(r, rec::a000::PlatformMask, 0xFFFFFFFFu);
    Set(r, rec::a000::DescriptionId, DefaultDescriptionId(a.tag));
    for (const auto& [name, value] : a.fields) {
      int field = -1;
      for (int i = 0; i < TotalFieldCount(*type) && field < 0; ++i)
        if (EqualsNoCase(Utf8ToWide(FieldAt(*type, i)->name), name)) field = i;
      if (field < 0)
        Fail(value.pos, L"unknown key '" + name + L"' in " + what + L" (" + TagString(a.tag) + L" has the fields " +
                            FieldNames(*type) + L")");
      const FieldSpec& definition = *FieldAt(*type, field);
      std::wstring where = what + L" field " + Utf8ToWide(definition.name);
      if (value.kind == RawValue::Kind::ActionName) {
        size_t j = 0;
        while (j < s.actions.size() && !EqualsNoCase(s.actions[j].name, value.text)) ++j;
        // The name is looked up in this sequence alone. The id is taken from ids because the
        // record of a later action does not exist yet.
        if (j == s.actions.size()) Fail(value.pos, where + L" names '" + value.text + L"', which is no action of the sequence");
        SetFieldValue(r, field, ids[j]);
        continue;
      }
      FieldValue converted = Convert(definition, value, where);
      // A run or transfer must reach a sequence of the package; checked once every record exists.
      if ((a.tag == rec::a001::kTag || a.tag == rec::a002::kTag) && definition.code == 9)
        targets.push_back({std::get<uint64_t>(converted), value.pos, where});
      SetFieldValue(r, field, std::move(converted));
    }
    // The slot defaults come after the loop over the fields, because they look at the flags the
    // project gave.
    if (TypeDerivesFrom(type, rec::a215::kTag)) DefaultProgramSlot(r, a);
    if (a.tag == rec::a208::kTag) DefaultSlot(r);
  }

  // A program, script or library call given no slot runs when the action is
  // reached: one that ran in none would be a step that silently does nothing.
  static void DefaultSlot(Record& r) {
    constexpr uint32_t kSlots = 0x10000 | 0x20000 | 0x40000;
    // Flags 0x4 become 0x10004, while 0x20000 already names a slot and stays as it is.
    if (!(Get(r, rec::a000::ActionFlags) & kSlots)) Set(r, rec::a000::ActionFlags, Get(r, rec::a000::ActionFlags) | 0x10000u);
  }

  static void DefaultProgramSlot(Record& r, const ActionSpec& a) {
    DefaultSlot(r);
    // Asks whether the project wrote the key, not what it holds, so an explicit 0 is kept.
    auto given = [&](const wchar_t* field) {
      return std::any_of(a.fields.begin(), a.fields.end(), [&](const auto& f) { return EqualsNoCase(f.first, field); });
    };
    if (!given(L"WaitTime")) Set(r, rec::a215::WaitTime, 0xFFFFFFFFu);  // no time limit
    if (!given(L"ShowMode")) Set(r, rec::a215::ShowMode, 1);            // SW_SHOWNORMAL
  }

  // Every CPU and platform; the condition says whether it is missing.
  static void AddPrerequisite(Record& r, const SequenceSpec& s, std::vector<uint64_t>& list) {
    // AddSequences has set the name, actions and event; this adds what belongs to a prerequisite
    // and notes its id for the list record.
    Set(r, rec::preh::PrereqFlags, s.prereqFlags);
    Set(r, rec::preh::CpuMask, 0xFFFFFFFFu);
    Set(r, rec::preh::PlatformMask, 0xFFFFFFFFu);
    Set(r, rec::preh::Condition, s.prereqCondition);
    list.push_back(r.id);
  }

  // Handles the project's and the generated sequences alike. Actions are written before the record
  // of their sequence, which refers to them by id. The check of targets waits until the loop is
  // over, because an action may name a sequence further down.
  void AddSequences() {
    std::vector<PendingTarget> targets;
    std::vector<uint64_t> prerequisites;
    for (const SequenceSpec& s : sequences_) {
      std::vector<uint64_t> ids;
      for (size_t i = 0; i < s.actions.size(); ++i) ids.push_back(ActionId(s, i));
      for (size_t i = 0; i < s.actions.size(); ++i) AddAction(s, i, ids, targets);
      const uint32_t tag = s.prerequisite ? rec::preh::kTag : rec::aseq::kTag;
      Record& r = NewRecord(tag, DeriveRecordId(tag, s.name), L"sequence '" + s.name + L"'", s.pos);
      Set(r, rec::aseq::Name, s.name);
      Set(r, rec::aseq::Actions, std::move(ids));
      Set(r, rec::aseq::EventId, s.eventId);
      if (s.prerequisite) AddPrerequisite(r, s, prerequisites);
    }
    // Without prerequisites the list record is left out, and the front() below is not reached.
    if (!prerequisites.empty()) {
      Record& list = NewRecord(rec::pres::kTag, DeriveRecordId(rec::pres::kTag, L"Prerequisites"), L"the prerequisites",
                               project_.prerequisites.front().pos);
      Set(list, rec::pres::Prerequisites, std::move(prerequisites));
    }
    for (const PendingTarget& t : targets)
      if (!FindRecord(db(), t.id, rec::aseq::kTag)) Fail(t.pos, t.what + L" names no action sequence of the package");
  }

  // ---- digests ----
  // The side-by-side store writes the SHA-1 of an assembly's manifest,
  // catalog and files; only those file records carry one, since 20 bytes that
  // do not compress are a cost for every other file.
  void AddAssemblyDigests() {
    std::set<uint64_t> wanted;
    // Reads the assembly records rather than the project's components, so an assembly written as a
    // raw record counts too.
    ForEachRecord(db(), rec::asm9::kTag, [&](Record& r) {
      wanted.insert(Get(r, rec::asm9::ManifestRef));
      wanted.insert(Get(r, rec::asm9::CatalogRef));
      for (uint64_t id : Get(r, rec::asm9::AssemblyFiles)) wanted.insert(id);
      return true;
    });
    for (size_t i = 0; i < files_.size(); ++i) {
      if (!wanted.count(out_.fileIds[i])) continue;
      const PayloadFile& f = files_[i];
      Sha1Digest digest;
      // Starts as the recorded size, so content kept in memory passes the comparison below; for a
      // file on disk DigestOfPath gets it to report what it read.
      uint64_t read = f.facts.size;
      const Status error = f.contentKept ? DigestOfBytes(f.content.data(), f.content.size(), digest)
                                         : DigestOfPath(f.sourcePath, digest, &read);
      // ByteSize was written from the size found earlier, so a digest of other content would not
      // fit the record.
      if (!error && read != f.facts.size) Fail(f.entry->pos, L"payload file '" + f.authoredName + L"' changed size while it was read");
      if (error) Fail(f.entry->pos, L"cannot read payload file '" + f.authoredName + L"' (error " + std::to_wstring(error) + L")");
      Set(*FindRecord(db(), out_.fileIds[i], rec::file::kTag), rec::file::Digest, std::vector<uint8_t>(digest.begin(), digest.end()));
    }
  }

  // ---- the product ----
  // A sequence of [[sequences]] by its name, or any record as "tag:name"; the
  // standard sequence when the project names none.
  uint64_t SequenceRef(const std::wstring& given, const wchar_t* key, const wchar_t* standard) {
    std::wstring name = given.empty() ? std::wstring(standard) : given;
    // A bare name gets the tag of a sequence: "Main" becomes "aseq:Main". Texts with a colon at
    // index 4, such as "aseq:Main", and ids starting with "0x" go to Reference unchanged.
    bool plain = name.size() <= 5 || name[4] != L':';
    if (plain && !(name.size() > 2 && name[0] == L'0' && (name[1] == L'x' || name[1] == L'X'))) name = L"aseq:" + name;
    RawValue v;
    v.kind = RawValue::Kind::String;
    v.text = name;
    v.pos = project_.product.pos;
    uint64_t id = Reference(v, std::wstring(L"product.") + key);
    // Reference accepts a tag or id without looking for the record, so its presence and its type
    // are checked here.
    if (!FindRecord(db(), id, MakeTag("aseq")))
      Fail(project_.product.pos, std::wstring(L"product.") + key + L" names '" + name + L"', which is no action sequence of the package");
    return id;
  }

  // The uninstall entry's display values: name, version, publisher, icon and
  // the product's addresses, then the project's own, which replace a value of
  // the same name where it stands.
  std::wstring UninstallValues() {
    const ProductSpec& p = project_.product;
    std::vector<std::pair<std::wstring, std::wstring>> entries = {
        {L"DisplayName", L"<ProductName>"}, {L"DisplayVersion", L"<ProductVersion>"}, {L"Publisher", p.publisher}};
    std::wstring icon = L"<VelProductFolder>\\Setup.exe";  // the cached setup program carries the product's icon
    if (!p.displayIcon.empty()) {
      // The icon may end in an index: "<INSTALLDIR>\App.exe,0" is looked up without ",0" but
      // stored with it. A comma followed by anything but digits and minus signs belongs to the
      // file name.
      std::wstring path = p.displayIcon;
      size_t comma = path.find_last_of(L',');
      if (comma != std::wstring::npos && comma + 1 < path.size() &&
          path.find_first_not_of(L"-0123456789", comma + 1) == std::wstring::npos)
        path.resize(comma);
      if (!FileAt(path))
        Fail(p.displayIconPos, L"key 'product.display_icon' names '" + path + L"', which is none of the package's files");
      icon = p.displayIcon;
    }
    entries.emplace_back(L"DisplayIcon", icon);
    const std::pair<const wchar_t*, const std::wstring*> urls[] = {
        {L"URLInfoAbout", &p.aboutUrl}, {L"HelpLink", &p.helpUrl}, {L"URLUpdateInfo", &p.updateUrl}};
    for (const auto& [name, value] : urls)
      if (!value->empty()) entries.emplace_back(name, *value);
    // A replaced value keeps its place, so the order of the entries does not change; new names go
    // to the end in project order.
    for (const auto& [name, value] : p.uninstallValues) {
      auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return EqualsNoCase(e.first, name); });
      if (it != entries.end()) it->second = value;
      else entries.emplace_back(name, value);
    }
    std::wstring out;
    for (const auto& [name, value] : entries) {
      // The separator inside a value would split it into two entries.
      if (value.find(kUninstallSeparator) != std::wstring::npos)
        Fail(p.pos, L"the uninstall entry's value " + name + L" must not contain the character 0x1F");
      // Unless the project replaces them, the text starts with "DisplayName=<ProductName>", then
      // 0x1F, then "DisplayVersion=<ProductVersion>". An empty publisher still gives "Publisher=",
      // whereas an empty address has been left out above.
      out += (out.empty() ? L"" : std::wstring(1, kUninstallSeparator)) + name + L"=" + value;
    }
    return out;
  }

  // Needs the sequences and files in place, since SequenceRef and UninstallValues look them up and
  // fail the build when a name is not found.
  void AddProduct() {
    const ProductSpec& p = project_.product;
    uint64_t id = DeriveRecordId(rec::inst::kTag, p.productCodeText);
    Record& r = NewRecord(rec::inst::kTag, id, L"the product record", p.pos);
    Set(r, rec::inst::MainSequence, SequenceRef(p.mainSequence, L"main_sequence", kStandardMainSequence));
    Set(r, rec::inst::ExecuteSequence, SequenceRef(p.executeSequence, L"execute_sequence", kStandardExecuteSequence));
    // The builder decides these four flags itself, so whatever the project's flags say about them
    // is cleared first.
    uint32_t flags = p.productFlags & ~(kProductFilesInOwnArchive | kProductFilesSpanned | kProductWebPackage |
                                        kProductExtensionDll);
    if (!project_.extensionLibrary.path.empty()) flags |= kProductExtensionDll;
    // The source flag is set only when some file lies outside the components' own packages; a
    // product without such a file gets none.
    const bool mainFiles =
        std::any_of(files_.begin(), files_.end(), [&](const PayloadFile& f) { return !InOwnPackage(project_, f); });
    if (mainFiles) flags |= SourceFlag();
    if (CarriesRegistrationTool(project_)) flags |= kProductFlagToolX64;
    Set(r, rec::inst::ProductFlags, flags);
    Set(r, rec::inst::DownloadUrl, project_.archive.downloadUrl);
    out_.productId = id;
    Set(r, rec::inst::FatalFailures, p.fatalFailures);
    Set(r, rec::inst::VersionLow, static_cast<uint32_t>(p.versionParts[2]) << 16 | p.versionParts[3]);
    Set(r, rec::inst::VersionHigh, static_cast<uint32_t>(p.versionParts[0]) << 16 | p.versionParts[1]);
    Set(r, rec::inst::UninstallValues, UninstallValues());
    Set(r, rec::inst::ProcessList, p.processList);
    Set(r, rec::inst::ProductKeyName, p.name);
    Set(r, rec::inst::LogName, p.logName);
    // Components with a parent are left out here; their parents list them as children.
    std::vector<uint64_t> top;
    for (size_t i = 0; i < project_.components.size(); ++i)
      if (project_.components[i].parent.empty()) top.push_back(ComponentId(i));
    Set(r, rec::inst::Components, std::move(top));
    Set(r, rec::inst::InstallScope, p.installScope);
    // Scope 4 is for all users only: the access check must find the
    // administrator rights it needs missing for anyone else (bit 3 of the
    // requirement mask always asks for them).
    if (p.installScope == 4) Set(r, rec::inst::RequiredRights, kRequiresAdministrator);
  }

  uint32_t SourceFlag() const {
    switch (source_) {
      case FileSource::OwnArchive: return kProductFilesInOwnArchive;
      case FileSource::SpannedArchive: return kProductFilesSpanned;
      case FileSource::WebArchive: return kProductWebPackage;
    }
    // Reached only by a value outside the three cases above.
    return kProductFilesInOwnArchive;
  }

  const Project& project_;
  const std::vector<PayloadFile>& files_;
  FileSource source_;
  DatabaseBuild& out_;
  // Record id to the description of the record that took it, for the message about a duplicate.
  std::map<uint64_t, std::wstring> owners_;
  std::vector<SymbolSpec> symbols_;
  // Upper-cased name to index in symbols_; unlike a reference, an index stays valid when the
  // vector grows.
  std::map<std::wstring, size_t> symbolIndex_;
  std::map<uint64_t, FolderSpec> folders_;
  // folders_ is sorted by id; this list keeps the order of creation for writing.
  std::vector<uint64_t> folderOrder_;
  // Parallel to files_: the id of the folder record that each file goes into.
  std::vector<uint64_t> fileFolders_;
  std::vector<uint64_t> shortcutFolders_;  // parallel to Project::shortcuts
  std::map<std::wstring, uint64_t> fileTargets_;  // upper-cased target text -> file record
  std::map<uint64_t, KeySpec> keys_;
  // Order of first use, for the same reason as folderOrder_.
  std::vector<uint64_t> keyOrder_;
  std::vector<SequenceSpec> sequences_;  // the project's and the standard ones
  std::vector<RawRecordSpec> records_;   // the project's and the standard pages'
};

}  // namespace

// at() throws std::out_of_range for a component index outside the project's list, and
// BuildDatabase does not catch that.
bool InOwnPackage(const Project& project, const PayloadFile& file) {
  return (project.components.at(file.component).flags & kComponentOwnPackage) != 0;
}

// Both kinds of slash give the same id. Letter case is passed on as it is written.
uint64_t FolderRecordId(const std::wstring& folderText) {
  std::wstring t = folderText;
  std::replace(t.begin(), t.end(), L'/', L'\\');
  return DeriveRecordId(rec::fldr::kTag, t);
}

// The presence of objt's type marks the table as registered, so a repeated call does nothing.
// BuildDatabase does not call this itself.
void RegisterRecordTypes() {
  if (!FindType(rec::objt::kTag)) RegisterTypes(RecordTypeTable());
}

// Clears out at the start and again after a FailedBuild, so a returned status comes with a
// complete database or none. message is set on failure alone. Other exceptions, such as
// std::bad_alloc, pass through to the caller, and out may then be partly filled.
Status BuildDatabase(const Project& project, const std::vector<PayloadFile>& files, FileSource source,
                    DatabaseBuild& out, std::wstring& message) {
  out = DatabaseBuild{};
  try {
    Builder(project, files, source, out).Run();
  } catch (const FailedBuild& e) {
    message = e.pos.line ? Located(project, e.pos, e.text) : project.displayPath + L": " + e.text;
    out = DatabaseBuild{};
    return status::kInvalidData;
  }
  return 0;
}

// Closes the stream even when saving failed, and reports the saving error ahead of the closing
// one. After an error bytes may hold part of the output, so use it only when 0 is returned.
Status SerializeDatabase(SetupDatabase& database, uint64_t writeTime, std::vector<uint8_t>& bytes) {
  bytes.clear();
  StreamPtr stream;
  if (Status error = OpenMemoryWriteStream(&bytes, stream)) return error;
  const Status error = SaveDatabaseAt(database, *stream, writeTime);
  const Status closed = CloseStream(stream);
  return error ? error : closed;
}

}  // namespace vel::builder
