/*
 * Reads a setup package into one structure for inspection. The archive is located first; an
 * executable also yields its locator, version strings, icon and resource container. The archive is
 * then read entry by entry, with callbacks supplying the password and the following volumes
 * through a shared context, and each volume is checked again against its digest. The database is
 * loaded from its entry in that archive, so it comes after, and its product record decides whether
 * a second, spanned archive is read too. A failure ends the reading with a message and leaves what
 * was gathered so far.
 */
#include "builder/package_reader.h"

#include <algorithm>
#include <cstring>

#include "builder/database_builder.h"
#include "builder/pe_file_resources.h"
#include "builder/record_ids.h"
#include "builder/text_convert.h"
#include "containers/archive_entry.h"
#include "containers/archive_file_view.h"
#include "containers/archive_locate.h"
#include "containers/archive_reader.h"
#include "containers/archive_writer.h"
#include "containers/database_stream.h"
#include "containers/record_flags.h"
#include "containers/record_types.h"
#include "containers/resource_container.h"
#include "containers/volume_verify.h"
#include "runtime/byte_stream.h"
#include "runtime/error.h"
#include "runtime/utf16.h"

namespace vel::builder {
namespace {

std::wstring ErrorSuffix(Status error) { return L" (error " + std::to_wstring(error) + L")"; }

// Opens the volume on its own, independent of the archive reader, and checks it from its first
// byte.
Status ReadVolume(const std::wstring& path, uint64_t offset, VolumeInfo& out) {
  out.path = path;
  out.offset = offset;
  StreamPtr stream;
  if (Status error = OpenFileStream(path.c_str(), FileMode::kRead, stream))
    return error;
  if (Status error = StreamSeek(*stream, static_cast<int64_t>(offset), kSeekBegin, nullptr)) return error;
  uint8_t wire[kVolumeHeaderSize];
  size_t got = 0;
  if (Status error = StreamRead(*stream, wire, sizeof(wire), true, &got)) return error;
  DecodeRecord(kVolumeHeaderLayout, wire, out.header);
  // Reading the header moved the position, and the digest calculation has to begin at the header
  // again.
  if (Status error = StreamSeek(*stream, static_cast<int64_t>(offset), kSeekBegin, nullptr)) return error;
  if (Status error = VerifyVolume(*stream, nullptr, nullptr, out.computedDigest)) return error;
  // A differing digest is recorded, not returned as an error, so a damaged volume can still be
  // listed and marked.
  out.digestMatches = std::memcmp(out.computedDigest, out.header.digest, 16) == 0;
  return CloseStream(stream);
}

// Lives on the stack of ReadArchive and borrows the password from the options; the reader's
// callbacks reach it through callbackContext.
struct ReaderContext {
  const std::string* password;
  std::wstring firstPath;
  std::vector<std::wstring> followers;  // the volumes after the first, as the reader asked for them
};

Status GivePassword(ArchiveReader& reader, uint32_t attempt, uint8_t* key, uint32_t& keyLength) {
  auto* context = static_cast<ReaderContext*>(reader.callbackContext);
  // There is only one password to offer, so a second attempt means it was wrong, and refusing ends
  // the retries. The length is checked before the copy because the key buffer has to hold it; no
  // terminator is written.
  if (attempt > 0 || context->password->empty() || context->password->size() > kMaxCipherKey) return status::kInvalidPassword;
  std::memcpy(key, context->password->data(), context->password->size());
  keyLength = static_cast<uint32_t>(context->password->size());
  return 0;
}

bool GiveVolume(ArchiveReader& reader, uint32_t volume, Status previousError, wchar_t* path, wchar_t* pathLast) {
  auto* context = static_cast<ReaderContext*>(reader.callbackContext);
  // After an error with a volume there is no other place to suggest, so the search ends here.
  if (previousError != 0) return false;
  std::wstring next = ArchiveVolumePath(context->firstPath, volume);
  // pathLast is the last usable element, not one past it. With 260 elements the difference is 259,
  // and a name of 259 characters fits with its terminator in the last one.
  if (next.size() > static_cast<size_t>(pathLast - path)) return false;
  std::copy(next.begin(), next.end(), path);
  path[next.size()] = 0;
  context->followers.push_back(next);
  return true;
}

// The offset serves only the check of the first volume at the end; the reader is opened by path
// alone. Entries read before a failure stay in the output.
Status ReadArchive(const std::wstring& path, uint64_t offset, const ReadOptions& options, ArchiveContents& out,
                  std::wstring& message) {
  ArchiveReader reader;
  ReaderContext context{&options.password, path};
  reader.callbackContext = &context;
  reader.passwordProvider = GivePassword;
  reader.volumeProvider = GiveVolume;
  if (Status error = OpenArchiveReader(reader, path.c_str(), nullptr, 0, 0)) {
    message = path + L": cannot open the archive" +
              (error == status::kInvalidPassword || error == 6002 ? std::wstring(L": a password is needed or wrong") : L"") +
              ErrorSuffix(error);
    return error;
  }
  for (;;) {
    EntryInfo entry;
    Status error = NextEntry(reader, entry.header);
    // The end of the archive arrives as a status and is the one regular way out of the loop.
    if (error == status::kHandleEof) break;
    if (error) {
      // The entry is not in the list yet, so its number is the size plus one: after three good
      // entries the message names entry 4.
      message = path + L": cannot read entry " + std::to_wstring(out.entries.size() + 1) + ErrorSuffix(error);
      return error;
    }
    // The database entry is kept whatever the options say, because ReadPackage loads it from
    // memory afterwards. Data not wanted is skipped explicitly, which brings the reader to the
    // next header.
    if (options.keepEntryData || entry.header.id == kEntrySetupDatabase) {
      StreamPtr data;
      error = OpenEntryStream(reader, entry.header, data);
      if (!error) {
        entry.data.resize(static_cast<size_t>(entry.header.dataSize));
        size_t got = 0;
        if (!entry.data.empty()) error = StreamRead(*data, entry.data.data(), entry.data.size(), true, &got);
        // The stream is closed even if reading failed, and the earlier error takes precedence over
        // one from closing.
        error = FirstError(error, CloseStream(data));
      }
    } else {
      error = SkipEntryData(reader, entry.header);
    }
    if (error) {
      message = path + L": cannot read the data of entry " + std::to_wstring(out.entries.size() + 1) + ErrorSuffix(error);
      return error;
    }
    out.entries.push_back(std::move(entry));
  }
  CloseArchiveReader(reader);
  // Every volume the reader went through, verified once more from start to end.
  std::vector<std::pair<std::wstring, uint64_t>> volumes{{path, offset}};
  // Only the first volume can have an executable in front of it; the followers start at the
  // beginning of their files.
  for (const std::wstring& f : context.followers) volumes.emplace_back(f, 0);
  for (const auto& [volumePath, at] : volumes) {
    VolumeInfo v;
    if (Status error = ReadVolume(volumePath, at, v)) {
      message = volumePath + L": cannot read the volume" + ErrorSuffix(error);
      return error;
    }
    out.volumes.push_back(v);
  }
  return 0;
}

// Returns no status: resources are extra information, and an executable whose resources cannot be
// read is still inspected, with these fields left empty.
void ReadResources(const std::wstring& path, PackageContents& out) {
  PeFileSource source;
  PeResources resources;
  if (OpenPeFile(path, source) != 0 || LoadPeResources(source, resources) != 0) return;
  PeVersionInfo version;
  const ResourceLeaf* block = resources.Find(kResourceTypeVersion, 1);
  // Leaf offsets count from the start of the loaded resource section, not from the start of the
  // file.
  if (block && ParseVersionResource(resources.section.data() + block->offset, block->size, version) == 0) {
    for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"CompanyName", L"FileDescription",
                                L"PackageCode", L"ProductCode", L"LegalCopyright", L"OriginalFilename"}) {
      std::u16string value;
      // Strings the product does not define are left out, and the others keep the order of this
      // list.
      if (version.String(ToUtf16(name), value)) out.versionStrings.emplace_back(name, FromUtf16(value));
    }
  }
  out.hasIcon = resources.Find(kResourceTypeGroupIcon, 1) != nullptr;
  if (const ResourceLeaf* found = resources.Find(kResourceContainerType, kResourceContainerId)) {
    const uint8_t* data = resources.section.data() + found->offset;
    VerifyWrapper(data, found->size, &out.containerTag);
    LoadResourceContainerFromMemory(data, found->size, &out.container);
  }
}

}  // namespace

Status ReadPackage(const std::wstring& path, const ReadOptions& options, PackageContents& out, std::wstring& message) {
  out = PackageContents{};
  out.path = path;
  ArchiveKind kind = ArchiveKind::None;
  uint64_t offset = 0;
  Status error = LocateArchive(path.c_str(), kind, offset);
  // Errors about reaching the file are told apart from the rest, which mean that it was opened but
  // holds no archive.
  if (error == status::kFileNotFound || error == status::kPathNotFound || error == status::kAccessDenied) {
    message = path + L": cannot open the file" + ErrorSuffix(error);
    return error;
  }
  if (error || kind == ArchiveKind::None) {
    message = path + L": not a setup package (no archive found)" + ErrorSuffix(error ? error : status::kBadFormat);
    // Finding nothing is not always an error from the search, so a status is supplied here to keep
    // the caller from taking it for success.
    return error ? error : status::kBadFormat;
  }
  if (kind == ArchiveKind::Executable) {
    FileView view;
    if ((error = MapFileStart(path.c_str(), false, kLocateWindow, view)) != 0) {
      message = path + L": cannot map the file" + ErrorSuffix(error);
      return error;
    }
    out.hasLocator = AcceptLocator(view.data, view.size, out.locator);
    ReadResources(path, out);
  }
  if ((error = ReadArchive(path, offset, options, out.archive, message)) != 0) return error;
  auto dat = std::find_if(out.archive.entries.begin(), out.archive.entries.end(),
                          [](const EntryInfo& e) { return e.header.id == kEntrySetupDatabase; });
  // A volume set of product files alone (Disk0001.vez) has no database.
  if (dat == out.archive.entries.end()) return 0;
  // The record types have to be known before a database is created and loaded.
  RegisterRecordTypes();
  out.database = CreateDatabase();
  StreamPtr input;
  if ((error = OpenMemoryReadStream(dat->data.data(), dat->data.size(), input)) == 0) {
    error = LoadDatabase(*out.database, *input);
    CloseStream(input);
  }
  if (error) {
    message = path + L": cannot load Setup.dat" + ErrorSuffix(error);
    return error;
  }
  // The product's files may lie in a spanned set beside the setup program.
  Record* product = nullptr;
  ForEachRecord(*out.database, rec::inst::kTag, [&](Record& r) {
    product = &r;
    // Returning false stops the walk at the first product record.
    return false;
  });
  if (product && (Get(*product, rec::inst::ProductFlags) & kProductFilesSpanned)) {
    size_t slash = path.find_last_of(L"\\/");
    // The set is looked for in the package's own folder: C:\out\Setup.exe leads to
    // C:\out\Disk0001.vez, and a bare file name to Disk0001.vez in the current directory.
    std::wstring disk = (slash == std::wstring::npos ? L"" : path.substr(0, slash + 1)) + L"Disk0001.vez";
    // The same options apply, so the spanned set is opened with the same password. If it cannot be
    // read, the whole call fails.
    if ((error = ReadArchive(disk, 0, options, out.spanned, message)) != 0) return error;
  }
  return 0;
}

}  // namespace vel::builder
