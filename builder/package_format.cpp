// The text of "VelBuild inspect": what a package holds, field by field.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "builder/package_reader.h"
#include "builder/project_parser.h"
#include "builder/record_ids.h"
#include "builder/text_convert.h"
#include "containers/archive_locate.h"
#include "containers/database_stream.h"
#include "containers/record_types.h"
#include "containers/resource_container.h"
#include "runtime/format.h"

namespace vel::builder {
namespace {

// Digits is a minimum width: shorter values are padded with zeros and longer ones are printed in
// full, so 1 means no padding.
std::wstring Hex(uint64_t v, int digits) { return FormatText(L"0x%0*I64X", digits, v); }

// Reads exactly 16 bytes. They are copied rather than cast because a pointer into a header buffer
// need not be aligned for the structure. The type is written with its namespace since this
// function's own name hides it here.
std::wstring Guid(const uint8_t* bytes) {
  vel::builder::Guid g;
  std::memcpy(&g, bytes, 16);
  return GuidText(g);
}

// A file time as a UTC calendar time; one beyond what Windows converts is shown in hex.
std::wstring Time(uint64_t filetime) {
  if (filetime == 0) return L"0";
  // The remaining values end in the year 30828, which std::chrono::year can still hold.
  if (filetime >= 0x8000000000000000ull) return Hex(filetime, 16);
  using namespace std::chrono;
  // A file time counts 100 ns steps from 1601, so dividing by 10000000 gives whole seconds and
  // 11644473600 is the distance from 1601 to 1970. For example 116444736000000000 becomes 0, which
  // is 1970-01-01 00:00:00. The cast to a signed type comes before the subtraction so that earlier
  // dates turn negative instead of wrapping.
  const sys_seconds at{seconds(static_cast<int64_t>(filetime / 10000000ull) - 11644473600ll)};
  // floor rounds towards the past, which keeps the time of day from being negative: one second
  // before 1970 gives 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(at - day);
  return FormatText(L"%04u-%02u-%02u %02u:%02u:%02u UTC", static_cast<unsigned>(static_cast<int>(date.year())),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<unsigned>(time.hours().count()), static_cast<unsigned>(time.minutes().count()),
                    static_cast<unsigned>(time.seconds().count()));
}

// Four 16-bit parts, the highest first: 0x0001000200030004 prints as 1.2.3.4.
std::wstring Version(uint64_t v) {
  return FormatText(L"%u.%u.%u.%u", static_cast<unsigned>(v >> 48), static_cast<unsigned>(v >> 32 & 0xFFFF),
                    static_cast<unsigned>(v >> 16 & 0xFFFF), static_cast<unsigned>(v & 0xFFFF));
}

// Keeps each value on one output line and makes its end unmistakable: line breaks, tabs and other
// control characters become escapes, so character 1 is shown as \x01.
std::wstring Quoted(const std::wstring& s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    // The comma joins both appends into the one statement under the if. Escaping the backslash too
    // keeps a literal \n in the text distinct from a line break.
    if (c == L'"' || c == L'\\') out += L'\\', out += c;
    else if (c == L'\r') out += L"\\r";
    else if (c == L'\n') out += L"\\n";
    else if (c == L'\t') out += L"\\t";
    else if (c < 0x20) out += FormatText(L"\\x%02X", c);
    else out += c;
  }
  return out + L"\"";
}

std::wstring Tag4(uint32_t tag) { return TagString(tag); }

// Collects pointers to the records once, then builds the text by appending sections to out_. The
// contents are held by reference and the pointers lead into their database, so both must stay
// alive and unchanged while a Printer is in use.
class Printer {
 public:
  explicit Printer(const PackageContents& c) : c_(c) {
    if (c_.database)
      ForEachRecord(*c_.database, 0, [&](Record& r) {
        records_.push_back(&r);
        return true;
      });
    // Sorting by the tag as it is printed, then by id, groups the records by type and makes the
    // order independent of the order in the database.
    std::sort(records_.begin(), records_.end(), [](const Record* a, const Record* b) {
      if (a->type->tag != b->type->tag) return Tag4(a->type->tag) < Tag4(b->type->tag);
      return a->id < b->id;
    });
  }

  // Appends to out_ without clearing it, so a Printer is meant for one run. The spanned section
  // appears only if ReadPackage had a second volume set to read.
  std::wstring Run() {
    Line(L"package " + c_.path);
    Locator();
    Resources();
    Archive(L"archive", c_.archive);
    if (!c_.spanned.volumes.empty()) Archive(L"spanned archive", c_.spanned);
    Database();
    return out_;
  }

 private:
  void Line(const std::wstring& s) { out_ += s + L"\n"; }

  // The word "verified" is fixed text here; it rests on hasLocator, which the reader sets from the
  // result of AcceptLocator.
  void Locator() {
    if (!c_.hasLocator) {
      Line(L"locator: none (an archive file)");
      return;
    }
    const ArchiveLocator& l = c_.locator;
    Line(L"locator: vl11, saved checksum " + Hex(l.savedCheckSum, 8) + L", certificate table at " +
         std::to_wstring(l.certificateOffset) + L" (" + std::to_wstring(l.certificateSize) + L" bytes), archive offset " +
         std::to_wstring(l.archiveOffset) + L", checksum " + Hex(l.checksum, 8) + L" (verified)");
  }

  void Resources() {
    if (!c_.versionStrings.empty()) {
      Line(L"version resource:");
      for (const auto& [name, value] : c_.versionStrings) Line(L"  " + name + L" = " + Quoted(value));
    }
    // Tied to the locator because icons are looked up in executables alone; for a plain archive
    // file "none" would say nothing about the package.
    if (c_.hasLocator) Line(std::wstring(L"icon: ") + (c_.hasIcon ? L"group icon 1" : L"none"));
    if (!c_.container) return;
    Line(L"resource container (type 15, id 1): " + Tag4(c_.containerTag));
    // The enumeration takes a callback without captures, so the list it fills travels through the
    // context pointer. The ids are gathered first and the entries looked up afterwards.
    struct Walk {
      const uint8_t* container;
      std::vector<uint16_t> ids;
    } walk{c_.container.get(), {}};
    for (uint16_t type : {kResourceBitmap, kResourceDialog, kResourceString, kResourceRawData, kResourceControlTable,
                          kResourceFont, kResourceRtf}) {
      // The list is shared by all the types; without clearing it, ids of the previous type would
      // be looked up again under this one.
      walk.ids.clear();
      EnumResourceIds(
          walk.container, type,
          [](const uint8_t*, uint16_t, uint16_t id, void* context) {
            static_cast<Walk*>(context)->ids.push_back(id);
            return 1;
          },
          &walk);
      for (uint16_t id : walk.ids) {
        for (uint16_t language : Languages()) {
          ResourceEntry entry;
          // The entry's own language must equal the one asked for. Otherwise an entry returned for
          // a different language would be listed under a language it does not have, and possibly
          // several times.
          if (FindResourceEntry(walk.container, type, id, language, &entry) != 0 || entry.language != language) continue;
          const uint8_t* data = ResourceEntryData(walk.container, entry);
          uint32_t size = ResourceEntrySize(walk.container, entry);
          std::wstring head = L"  type " + std::to_wstring(type) + L" id " + std::to_wstring(id) + L" language " +
                              std::to_wstring(language) + L": ";
          // The last byte is left out as the terminator, so 6 bytes holding Hello and a zero print
          // as "Hello". The size test comes first because 0 - 1 would wrap to a huge length; an
          // empty entry is reported as 0 bytes.
          if (type == kResourceString && data && size > 0)
            Line(head + Quoted(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size - 1))));
          else
            Line(head + std::to_wstring(size) + L" bytes");
        }
      }
    }
  }

  // The languages worth asking the container for: neutral, German and the product's.
  std::vector<uint16_t> Languages() const {
    std::vector<uint16_t> out{0, 1031};
    for (const Record* r : records_)
      if (r->type->tag == rec::lang::kTag) {
        // The low 16 bits are the language id that container entries are compared with. The search
        // below keeps a product language already in the list, such as 1031, from printing its
        // resources twice.
        uint16_t id = static_cast<uint16_t>(Get(*r, rec::lang::LangId) & 0xFFFF);
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
      }
    return out;
  }

  // Entries with fixed ids are named here without a lookup; other ids are resolved through the
  // database. In an archive without one, those are shown as having no record.
  std::wstring EntryName(uint64_t id) const {
    switch (id) {
      case kEntrySetupDatabase: return L"Setup.dat";
      case kEntrySetupIcon: return L"Setup.ico";
      case kEntryReadme: return L"Readme.txt";
      case kEntryExtension: return L"_Setupx.dll";
    }
    if (const Record* r = c_.database ? FindRecord(*c_.database, id) : nullptr) return Describe(r);
    return L"(no record)";
  }

  void Archive(const wchar_t* title, const ArchiveContents& a) {
    Line(std::wstring(title) + L": " + std::to_wstring(a.volumes.size()) + L" volume(s), " +
         std::to_wstring(a.entries.size()) + L" entries");
    for (const VolumeInfo& v : a.volumes) {
      const VolumeHeader& h = v.header;
      // The password note depends on the enciphered flag first; the masked flag alone adds no
      // text.
      Line(L"  volume " + std::to_wstring(h.volumeNumber) + L": " + v.path + L" at " + std::to_wstring(v.offset) + L", " +
           Tag4(h.tag) + L", writer " + Hex(h.writerVersion, 8) + L", flags " + Hex(h.flags, 1) +
           ((h.flags & kVolumeEnciphered) ? (h.flags & kVolumePasswordMasked ? L" (password, masked)" : L" (password)") : L"") +
           L", size " + std::to_wstring(h.volumeSize) + L", set value " + std::to_wstring(h.setValue) + L", package " +
           Guid(h.packageCode));
      std::wstring digest;
      // This is the digest stored in the volume header. The computed one is not printed, only
      // whether the two agreed.
      for (uint8_t b : h.digest) digest += FormatText(L"%02x", b);
      Line(L"    digest " + digest + (v.digestMatches ? L" (verified)" : L" (MISMATCH: the volume is damaged)"));
    }
    for (const EntryInfo& e : a.entries) {
      const EntryHeader& h = e.header;
      Line(L"  entry " + Hex(h.id, 16) + L" " + EntryName(h.id));
      Line(L"    size " + std::to_wstring(h.dataSize) + L", created " + Time(h.creationTime) + L", written " +
           Time(h.lastWriteTime) + L", attributes " + Hex(h.attributes, 8) + L", product version " +
           Version(h.productVersion) + L", file version " + Version(h.fileVersion));
    }
  }

  std::wstring Describe(const Record* r) const {
    std::wstring name;
    // Name is the default, and the types below replace it with the field that identifies them
    // better to a reader.
    int index = FindField(*r->type, "Name");
    if (r->type->tag == rec::file::kTag) index = FindField(*r->type, "AuthoredName");
    if (r->type->tag == rec::fldr::kTag) index = FindField(*r->type, "FolderSymbol");
    if (r->type->tag == rec::stof::kTag) index = FindField(*r->type, "FileName");
    if (r->type->tag == rec::lang::kTag) index = FindField(*r->type, "ShortName");
    // The name is added only if the field exists and holds plain text. A field of another kind,
    // for instance a localized one, leaves just the tag.
    if (const FieldValue* v = FieldValueAt(*r, index))
      if (const std::wstring* s = std::get_if<std::wstring>(v)) name = L" " + Quoted(*s);
    return Tag4(r->type->tag) + name;
  }

  // Zero stands for no reference and is not looked up. An id without a record is marked as
  // missing, so dangling references show in the listing.
  std::wstring Reference(uint64_t id) const {
    if (id == 0) return L"0";
    const Record* r = c_.database ? FindRecord(*c_.database, id) : nullptr;
    return Hex(id, 16) + (r ? L" (" + Describe(r) + L")" : L" (missing)");
  }

  // The storage kind of the field's code picks which alternative of the value is read, and the
  // code then refines how it is shown. The stored value must match its definition, since std::get
  // throws on another alternative.
  std::wstring Value(const Record& r, const FieldSpec& definition, const FieldValue& v) const {
    switch (StorageOf(definition.code)) {
      case FieldStorage::kU32: {
        uint32_t x = std::get<uint32_t>(v);
        // Code 1 is shown signed, so 0xFFFFFFFF prints as -1. Other 32-bit values are unsigned and
        // repeated in hex from 10 upwards: 9 stays "9", 16 becomes "16 (0x10)".
        if (definition.code == 1) return std::to_wstring(static_cast<int32_t>(x)) + NamedValue(r, definition, static_cast<int32_t>(x));
        return x > 9 ? std::to_wstring(x) + L" (" + Hex(x, 1) + L")" : std::to_wstring(x);
      }
      case FieldStorage::kU64: {
        uint64_t x = std::get<uint64_t>(v);
        // The codes for references and times are tested before the field name, so a name
        // containing Version matters only for plain 64-bit values.
        if (definition.code == 9) return Reference(x);
        if (definition.code == 16) return Time(x);
        if (std::strstr(definition.name, "Version")) return Version(x);
        return std::to_wstring(x);
      }
      case FieldStorage::kU32Array: {
        std::wstring s = L"[";
        // The text starts with the bracket, so a size above 1 means an element is already there
        // and a separator is due. An empty array prints as [].
        for (uint32_t x : std::get<std::vector<uint32_t>>(v)) s += (s.size() > 1 ? L", " : L"") + std::to_wstring(x);
        return s + L"]";
      }
      case FieldStorage::kU64Array: {
        std::wstring s = L"[";
        for (uint64_t x : std::get<std::vector<uint64_t>>(v))
          s += (s.size() > 1 ? L", " : L"") + (definition.code == 10 ? Reference(x) : std::to_wstring(x));
        return s + L"]";
      }
      case FieldStorage::kText: return Quoted(std::get<std::wstring>(v));
      case FieldStorage::kTextList: {
        std::wstring s = L"[";
        for (const std::wstring& x : std::get<std::vector<std::wstring>>(v)) s += (s.size() > 1 ? L", " : L"") + Quoted(x);
        return s + L"]";
      }
      case FieldStorage::kLocalized: {
        const LocalizedText& t = std::get<LocalizedText>(v);
        // Covers the default text and every translation at once. If all are empty the normal path
        // runs, so one can still see that a hidden symbol has no value.
        if (Hidden(r) && (!t.defaultText.empty() || !t.entries.empty())) return L"*HIDDEN*";
        std::wstring s = Quoted(t.defaultText);
        for (const LocalizedEntry& e : t.entries) s += L", " + std::to_wstring(e.language & 0xFFFF) + L": " + Quoted(e.text);
        return s;
      }
      case FieldStorage::kBytes: {
        const auto& bytes = std::get<std::vector<uint8_t>>(v);
        // Three bytes print as "3 bytes: 01 02 03"; an empty value prints as "0 bytes" without the
        // colon.
        std::wstring s = std::to_wstring(bytes.size()) + L" bytes";
        if (!bytes.empty()) s += L":";
        for (uint8_t b : bytes) s += FormatText(L" %02X", b);
        return s;
      }
      case FieldStorage::kNone: break;
    }
    return L"?";
  }

  // The project file's name for a selection state or a file action.
  static std::wstring NamedValue(const Record& r, const FieldSpec& definition, int32_t value) {
    std::string_view name = definition.name;
    const wchar_t* text = nullptr;
    if (r.type->tag == rec::cmp9::kTag && (name == "StateIfTrue" || name == "StateIfFalse" || name == "Selection"))
      text = ComponentStateName(value);
    else if (r.type->tag == rec::file::kTag && name == "InstallAction")
      text = InstallActionName(value);
    else if (r.type->tag == rec::file::kTag && name == "RemoveAction")
      text = RemoveActionName(value);
    return text ? std::wstring(L" (") + text + L")" : L"";
  }

  static bool Hidden(const Record& r) {
    // The tag is tested first so that the symbol field is read only from a symbol record.
    return r.type->tag == rec::symb::kTag && (Get(r, rec::symb::SymbolFlags) & 0x10) != 0;
  }

  void Database() {
    if (!c_.database) return;
    const SetupDatabase& db = *c_.database;
    // Header fields are addressed by byte offset into the raw header, not through a structure.
    auto u32 = [&](size_t at) { return HeaderU32(db, at); };
    Line(L"database (Setup.dat): " + Tag4(u32(kHeaderMagic)) + L", format " + Hex(u32(kHeaderFormatVersion), 8) +
         L", writer build " + Hex(u32(kHeaderWriterBuild), 8) + L", writer version " + Hex(u32(kHeaderWriterVersion), 8));
    Line(L"  package code " + Guid(db.header.data() + kHeaderPackageCode) + L", written " + Time(HeaderU64(db, kHeaderWriteTime)) +
         L", first installation " + Time(HeaderU64(db, kHeaderFirstInstall)));
    // Both counts come from the header as stored, not from the records loaded, so they can be
    // compared with the list that follows.
    Line(L"  records " + std::to_wstring(u32(kHeaderRecordCount)) + L", stored files " +
         std::to_wstring(u32(kHeaderStoredFileCount)));
    for (const Record* r : records_) {
      Line(L"  record " + Tag4(r->type->tag) + L" " + Hex(r->id, 16));
      for (int i = 0; i < TotalFieldCount(*r->type); ++i) {
        const FieldSpec* definition = FieldAt(*r->type, i);
        const FieldValue* v = FieldValueAt(*r, i);
        // An index without a definition or a value in this record is passed over rather than
        // printed as empty.
        if (!definition || !v) continue;
        Line(L"    " + Utf8ToWide(definition->name) + L" = " + Value(*r, *definition, *v));
      }
      // The trailing block lies outside the field table, so the loop above does not reach it.
      if (r->trailingBlock) {
        std::wstring s;
        for (uint64_t x : *r->trailingBlock) s += (s.empty() ? L"" : L", ") + std::to_wstring(x);
        Line(L"    (failure actions) = [" + s + L"]");
      }
    }
  }

  const PackageContents& c_;
  std::vector<const Record*> records_;
  std::wstring out_;
};

}  // namespace

std::wstring FormatPackage(const PackageContents& contents) { return Printer(contents).Run(); }

}  // namespace vel::builder
