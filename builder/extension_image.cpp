#include "builder/extension_image.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "builder/file_bytes.h"

namespace vel::builder {
namespace {

template <class T>
const T* At(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(bytes.data() + offset);
}

// The file offset of a relative virtual address, or 0 outside every section.
size_t FileOffset(const std::vector<uint8_t>& bytes, const IMAGE_NT_HEADERS64& nt, size_t sections, uint32_t rva) {
  for (size_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    const auto* s = At<IMAGE_SECTION_HEADER>(bytes, sections + i * sizeof(IMAGE_SECTION_HEADER));
    if (!s) return 0;
    if (rva >= s->VirtualAddress && rva - s->VirtualAddress < s->SizeOfRawData)
      return s->PointerToRawData + (rva - s->VirtualAddress);
  }
  return 0;
}

bool ExportsHandler(const std::vector<uint8_t>& bytes, const IMAGE_NT_HEADERS64& nt, size_t sections) {
  const IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT || !directory.VirtualAddress) return false;
  const auto* exports =
      At<IMAGE_EXPORT_DIRECTORY>(bytes, FileOffset(bytes, nt, sections, directory.VirtualAddress));
  if (!exports) return false;
  const size_t names = FileOffset(bytes, nt, sections, exports->AddressOfNames);
  static constexpr char kHandler[] = "VexHandlerW";
  for (size_t i = 0; names && i < exports->NumberOfNames; ++i) {
    const uint32_t* nameRva = At<uint32_t>(bytes, names + i * 4);
    if (!nameRva) return false;
    const size_t name = FileOffset(bytes, nt, sections, *nameRva);
    if (name && name < bytes.size() && bytes.size() - name >= sizeof(kHandler) && std::memcmp(&bytes[name], kHandler, sizeof(kHandler)) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::wstring ExtensionImageProblem(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  if (DWORD error = ReadWholeFile(path, bytes)) return L"cannot be read (error " + std::to_wstring(error) + L")";
  const auto* dos = At<IMAGE_DOS_HEADER>(bytes, 0);
  if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return L"is not a Windows program file";
  const auto* nt = At<IMAGE_NT_HEADERS64>(bytes, static_cast<size_t>(dos->e_lfanew));
  if (dos->e_lfanew < 0 || !nt || nt->Signature != IMAGE_NT_SIGNATURE) return L"is not a Windows program file";
  if (nt->FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    return L"is not a 64-bit (x64) library";
  if (!(nt->FileHeader.Characteristics & IMAGE_FILE_DLL)) return L"is a program, not a DLL";
  const size_t sections = static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          nt->FileHeader.SizeOfOptionalHeader;
  if (!ExportsHandler(bytes, *nt, sections)) return L"does not export VexHandlerW";
  return {};
}

}  // namespace vel::builder
