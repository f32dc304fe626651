/*
 * Rewrites the resources of an executable image held in memory. The leaves already there go into a
 * map sorted by type, name and language, the changes are made on that map, and its items in key
 * order become the new resource section. The checksum is set last because it has to cover the
 * bytes the new section changed. The variant for a file reads it whole, runs the same edit and
 * writes it back only when the edit succeeded.
 */
#include "builder/pe_resources.h"

#include <map>
#include <set>

#include "builder/pe_file.h"
#include "builder/pe_file_resources.h"
#include "builder/pe_image.h"
#include "builder/pe_resource_section.h"

namespace vel::builder {
namespace {

constexpr uint16_t kContainerType = 15;

// Ordered by ResourceKeyLess, so a walk over the map gives items sorted and without duplicates, as
// BuildResourceSection requires.
struct ResourceKey {
  ResourceName type, name;
  uint16_t language = 0;
  friend bool operator<(const ResourceKey& a, const ResourceKey& b) {
    return ResourceKeyLess(a.type, a.name, a.language, b.type, b.name, b.language);
  }
};

// The executable's resources as they are changed, in the order they are written.
class ResourceEdit {
 public:
  explicit ResourceEdit(const PeResources& existing) {
    // Two leaves with the same type, name and language collapse into one item; the later leaf
    // wins.
    for (const ResourceLeaf& leaf : existing.leaves)
      items_[{leaf.type, leaf.name, leaf.language}] = {leaf.type, leaf.name, leaf.language, leaf.codePage, existing.Data(leaf)};
  }
  // Replaces only an item of the same language; copies in other languages stay until Remove takes
  // them out.
  void Set(uint16_t type, uint16_t id, uint16_t language, std::vector<uint8_t> data) {
    const ResourceName t = ResourceName::Number(type), n = ResourceName::Number(id);
    items_[{t, n, language}] = {t, n, language, 0, std::move(data)};
  }
  // A key that is not there is ignored, so ApplyChanges can try each icon id with each language of
  // the group.
  void Remove(uint16_t type, uint16_t id, uint16_t language) {
    items_.erase({ResourceName::Number(type), ResourceName::Number(id), language});
  }
  std::vector<ResourceItem> Items() const {
    std::vector<ResourceItem> out;
    for (const auto& [key, item] : items_) out.push_back(item);
    return out;
  }

 private:
  std::map<ResourceKey, ResourceItem> items_;
};

// Looks at the loaded leaves, not at the edit, so callers can remove items while they loop over
// the result.
std::vector<uint16_t> LanguagesOf(const PeResources& r, uint16_t type, uint16_t id) {
  std::vector<uint16_t> languages;
  for (const ResourceLeaf& leaf : r.leaves)
    if (leaf.type == ResourceName::Number(type) && leaf.name == ResourceName::Number(id)) languages.push_back(leaf.language);
  return languages;
}

// The icon ids that group icon 1 names, in any of its languages.
std::set<uint16_t> GroupIconIds(const PeResources& r) {
  std::set<uint16_t> ids;
  for (const ResourceLeaf& leaf : r.leaves) {
    if (!(leaf.type == ResourceName::Number(kResourceTypeGroupIcon)) || !(leaf.name == ResourceName::Number(1)) || leaf.size < 6)
      continue;
    const uint8_t* data = r.section.data() + leaf.offset;
    const size_t count = PeU16(data + 4);
    // The 6-byte header holds the count at offset 4; each 14-byte entry ends with its icon id. A
    // count larger than the data is cut short: 34 bytes hold two entries, with ids at offsets 18
    // and 32, even if the count says 3.
    for (size_t i = 0; i < count && 6 + i * 14 + 14 <= leaf.size; ++i) ids.insert(PeU16(data + 6 + i * 14 + 12));
  }
  return ids;
}

// The icon groups: each image gets the lowest icon id not taken.
bool AddIconGroup(ResourceEdit& edit, std::set<uint16_t>& taken, uint16_t groupId, const std::vector<IconImage>& images) {
  std::vector<uint16_t> ids;
  // After 65535 next wraps to 0, which ends the search. The insert also reserves the id for the
  // groups that follow: with 1, 2 and 4 taken, three images get 3, 5 and 6.
  for (uint16_t next = 1; ids.size() < images.size() && next != 0; ++next)
    if (taken.insert(next).second) ids.push_back(next);
  if (ids.size() < images.size()) return false;
  for (size_t i = 0; i < images.size(); ++i) edit.Set(kResourceTypeIcon, ids[i], 0, images[i].data);
  edit.Set(kResourceTypeGroupIcon, groupId, 0, BuildIconGroup(images, ids));
  return true;
}

bool ApplyChanges(const PeResources& existing, const StubResources& r, ResourceEdit& edit) {
  // Without this, a container in language 1033, say, would stay beside the new one in language 0.
  for (uint16_t l : LanguagesOf(existing, kContainerType, 1)) edit.Remove(kContainerType, 1, l);
  for (uint16_t l : LanguagesOf(existing, kResourceTypeVersion, 1)) edit.Remove(kResourceTypeVersion, 1, l);
  edit.Set(kContainerType, 1, 0, r.container);
  edit.Set(kResourceTypeVersion, 1, r.versionLanguage, r.version);
  // Icon ids in use: every one of the executable's, except group 1's when it is replaced.
  std::set<uint16_t> taken;
  for (const ResourceLeaf& leaf : existing.leaves)
    if (leaf.type == ResourceName::Number(kResourceTypeIcon) && !leaf.name.named) taken.insert(leaf.name.id);
  const std::set<uint16_t> groupIds = GroupIconIds(existing);
  if (!r.icons.empty()) {
    // The old ids of group 1 count as free before the new images pick theirs: with 1, 2, 3 and 7
    // taken and group 1 naming 1 to 3, four images get 1 to 4.
    for (uint16_t id : groupIds) taken.erase(id);
    for (uint16_t l : LanguagesOf(existing, kResourceTypeGroupIcon, 1)) {
      edit.Remove(kResourceTypeGroupIcon, 1, l);
      for (uint16_t id : groupIds) edit.Remove(kResourceTypeIcon, id, l);
    }
    if (!AddIconGroup(edit, taken, 1, r.icons)) return false;
  }
  // These groups share taken with group 1, so no two new images get the same id.
  for (const auto& [groupId, images] : r.iconGroups)
    if (!AddIconGroup(edit, taken, groupId, images)) return false;
  return true;
}

// Parses the headers afresh, so the checksum's offset is that of the image as it is after the
// section was replaced.
Status SetChecksum(std::vector<uint8_t>& image) {
  PeHeaders headers;
  if (Status s = ParsePeHeaders(image.data(), image.size(), image.size(), headers)) return s;
  PePut32(&image[headers.CheckSumOffset()], PeChecksum(image.data(), image.size(), headers.CheckSumOffset()));
  return status::kSuccess;
}

}  // namespace

Status EditStubImage(std::vector<uint8_t>& image, const StubResources& r, std::wstring& problem) {
  PeResources existing;
  if (Status s = LoadPeResources(PeMemorySource(image.data(), image.size()), existing)) {
    problem = L"cannot read the resources of the runtime executable";
    return s;
  }
  ResourceEdit edit(existing);
  if (!ApplyChanges(existing, r, edit)) {
    problem = L"cannot write the resources of the setup program: no free icon ids";
    return status::kInvalidParameter;
  }
  if (Status s = ReplaceResourceSection(image, edit.Items())) {
    problem = L"cannot write the resources of the setup program";
    return s;
  }
  if (Status s = SetChecksum(image)) {
    problem = L"cannot set the checksum of the setup program";
    return s;
  }
  return status::kSuccess;
}

Status ApplyStubResources(const std::wstring& exePath, const StubResources& r, std::wstring& problem) {
  PeFileSource source;
  std::vector<uint8_t> image;
  Status s = OpenPeFile(exePath, source);
  if (!s) s = ReadPeFileWhole(source, image);
  // Gives up whatever the source holds of the file before the same path is written below.
  source = PeFileSource{};
  if (s) {
    problem = L"cannot read the resources of the runtime executable";
    return s;
  }
  // On failure the file stays as it was, and EditStubImage has already filled problem.
  if ((s = EditStubImage(image, r, problem)) != 0) return s;
  if ((s = WritePeFile(exePath, image)) != 0) problem = L"cannot write the resources of the setup program";
  return s;
}

}  // namespace vel::builder
