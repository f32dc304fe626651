#pragma once
// Reading a package back with the runtime's own readers: the locator, every
// volume with its digest verified, the entries of the archive, the setup
// database and the resource container. Used by "VelBuild inspect" and by the
// tests that compare a package with its project.
#include "runtime/status.h"

#include <cstdint>
#include <string>
#include <vector>

#include "containers/archive_layout.h"
#include "containers/object_store.h"
#include "containers/resource_load.h"

namespace vel::builder {

struct VolumeInfo {
  std::wstring path;
  uint64_t offset = 0;  // of the volume header in its file
  VolumeHeader header{};
  uint8_t computedDigest[16]{};
  bool digestMatches = false;
};

struct EntryInfo {
  EntryHeader header{};
  std::vector<uint8_t> data;  // kept only when asked for (and always for Setup.dat)
};

struct ArchiveContents {
  std::vector<VolumeInfo> volumes;
  std::vector<EntryInfo> entries;
};

struct PackageContents {
  std::wstring path;
  bool hasLocator = false;
  ArchiveLocator locator{};
  ArchiveContents archive;  // the archive of the file itself
  ArchiveContents spanned;  // "Disk0001.vez" and its followers, when the product's files are there
  DatabasePtr database;     // from the Setup.dat entry
  ResourceContainerBlock container;
  uint32_t containerTag = 0;  // wrapper of the type 15 resource
  std::vector<std::pair<std::wstring, std::wstring>> versionStrings;
  bool hasIcon = false;
};

struct ReadOptions {
  std::string password;       // for enciphered archives
  bool keepEntryData = false; // keep every entry's bytes, not only Setup.dat's
};

// message names the file and the step that failed.
Status ReadPackage(const std::wstring& path, const ReadOptions& options, PackageContents& out, std::wstring& message);

// The text "VelBuild inspect" prints.
std::wstring FormatPackage(const PackageContents& contents);

}  // namespace vel::builder
