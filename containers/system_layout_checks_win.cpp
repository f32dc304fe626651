// The numbers and layouts of this folder that are the system's own (file
// attributes, bitmap headers, dialog styles, PE directory indexes, language
// ids), held against the Windows headers. The shared code names them itself so
// that it builds where those headers do not exist.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "containers/archive_layout.h"
#include "containers/dialog_template_layout.h"
#include "containers/dib_layout.h"

namespace vel {

static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);
static_assert(kAttributeNormal == FILE_ATTRIBUTE_NORMAL);
static_assert(kAttributeTemporary == FILE_ATTRIBUTE_TEMPORARY);
static_assert(kAttributeOffline == FILE_ATTRIBUTE_OFFLINE);
static_assert(kAttributeNotContentIndexed == FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
static_assert(kNoAttributes == INVALID_FILE_ATTRIBUTES);

static_assert(kPeSecurityDirectoryIndex == IMAGE_DIRECTORY_ENTRY_SECURITY);
static_assert(kPe32Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC && kPe64Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC);
static_assert(kPeCheckSumOffset == offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum));
static_assert(kPe64SecurityDirectoryOffset ==
              offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY));
static_assert(kPe32SecurityDirectoryOffset ==
              offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY));

// Language ids are kept as uint16_t.
static_assert(std::is_same_v<LANGID, uint16_t>);

static_assert(kDialogStyleSetFont == DS_SETFONT && kDialogStyleShellFont == DS_SHELLFONT);

static_assert(kDibRgb == BI_RGB && kDibRle8 == BI_RLE8 && kDibRle4 == BI_RLE4 && kDibBitfields == BI_BITFIELDS);
static_assert(kDibColorEntryBytes == sizeof(RGBQUAD));
static_assert(sizeof(DibHeader) == sizeof(BITMAPINFOHEADER));
#define VEL_SAME_FIELD(ours, theirs)                                                 \
  static_assert(offsetof(DibHeader, ours) == offsetof(BITMAPINFOHEADER, theirs) && \
                sizeof(DibHeader::ours) == sizeof(BITMAPINFOHEADER::theirs))
VEL_SAME_FIELD(size, biSize);
VEL_SAME_FIELD(width, biWidth);
VEL_SAME_FIELD(height, biHeight);
VEL_SAME_FIELD(planes, biPlanes);
VEL_SAME_FIELD(bitCount, biBitCount);
VEL_SAME_FIELD(compression, biCompression);
VEL_SAME_FIELD(sizeImage, biSizeImage);
VEL_SAME_FIELD(xPelsPerMeter, biXPelsPerMeter);
VEL_SAME_FIELD(yPelsPerMeter, biYPelsPerMeter);
VEL_SAME_FIELD(colorsUsed, biClrUsed);
VEL_SAME_FIELD(colorsImportant, biClrImportant);
#undef VEL_SAME_FIELD

}  // namespace vel
