/*
 * Reads a whole library file and returns the first reason it does not qualify, or an empty text.
 * The checks run from the general to the specific: readable, PE headers, machine, DLL flag, then
 * the export table. Each step relies on the one before, as the export search needs parsed headers
 * to turn addresses into file offsets.
 */
#include "builder/extension_image.h"

#include <cstring>
#include <vector>

#include "builder/pe_file.h"
#include "builder/pe_file_resources.h"
#include "builder/pe_image.h"

namespace vel::builder {
namespace {

constexpr char kHandler[] = "VexHandlerW";
constexpr uint32_t kExportDirectorySize = 40;

// Whether name (with its terminator) stands at rva.
bool NameAt(const std::vector<uint8_t>& bytes, const PeHeaders& h, uint32_t rva, const char* name, size_t size) {
  uint64_t offset = 0;
  return PeRvaToOffset(h, rva, static_cast<uint32_t>(size), offset) && std::memcmp(&bytes[offset], name, size) == 0;
}

// Walks the export directory's table of names, an array of 32-bit addresses that each lead to a
// text.
bool ExportsHandler(const std::vector<uint8_t>& bytes, const PeHeaders& h) {
  const PeDirectory directory = h.Directory(kPeExportDirectory);
  uint64_t exports = 0, names = 0;
  if (!directory.address || !PeRvaToOffset(h, directory.address, kExportDirectorySize, exports)) return false;
  const uint32_t count = PeU32(&bytes[exports + 24]), namesRva = PeU32(&bytes[exports + 32]);
  // Bounding count by the file size first keeps a damaged value from making count * 4 wrap around.
  if (count > bytes.size() / 4 || !PeRvaToOffset(h, namesRva, count * 4, names)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (NameAt(bytes, h, PeU32(&bytes[names + i * 4]), kHandler, sizeof(kHandler))) return true;
  return false;
}

}  // namespace

std::wstring ExtensionImageProblem(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  PeFileSource source;
  Status error = OpenPeFile(path, source);
  if (!error) error = ReadPeFileWhole(source, bytes);
  if (error) return L"cannot be read (error " + std::to_wstring(error) + L")";
  PeHeaders h;
  if (ParsePeHeaders(bytes.data(), bytes.size(), bytes.size(), h)) return L"is not a Windows program file";
  if (h.machine != kPeMachineAmd64 || h.magic != kPeMagic64) return L"is not a 64-bit (x64) library";
  if (!(h.characteristics & kPeFileDll)) return L"is a program, not a DLL";
  if (!ExportsHandler(bytes, h)) return L"does not export VexHandlerW";
  return {};
}

}  // namespace vel::builder
