/*
 * Gives names to Windows error numbers, so that code built for Linux can return them without the
 * Windows headers. The numbers are written out as literals, and on Windows the assertions at the
 * end compare them with the macros of winerror.h. A Linux build has nothing to compare with, so a
 * wrong number shows up only when the header is compiled for Windows. The constants are untyped as
 * an enumeration and share the integer type Status, so a code can also hold a system error that
 * has no name here.
 */
#pragma once
// The status codes of the parts that are built for Windows and natively for
// Linux (the package builder and the writers and readers it uses). A status
// is a Windows error number on every platform: the builder reports the same
// code for the same fault whichever system runs it, and the Windows callers
// of these parts pass their DWORD codes through unchanged.
#include <cstdint>

#ifdef _WIN32
#include <winerror.h>
#endif

namespace vel {

// DWORD on Windows (unsigned long), so that signatures shared with the
// Windows-only code need no conversions; 32 bits wide everywhere.
#ifdef _WIN32
using Status = unsigned long;
#else
using Status = uint32_t;
#endif

namespace status {

// The list is sorted by the Windows macro name, not by number, with the underscore sorting after
// the letters. That is why FILENAME_EXCED_RANGE stands before FILE_ENCRYPTED and the NOT_ names
// stand before the NO_ names. A new code needs its line here and a matching assertion in the same
// place below.
inline constexpr Status kAccessDenied = 5;
// Not the same number as kFileExists (80). Windows itself uses both for a name that is taken:
// CreateFile with CREATE_NEW gives 80, while CreateDirectory gives 183, so a test for one does not
// cover the other.
inline constexpr Status kAlreadyExists = 183;
inline constexpr Status kArithmeticOverflow = 534;
inline constexpr Status kBadExeFormat = 193;
inline constexpr Status kBadFormat = 11;
inline constexpr Status kBrokenPipe = 109;
inline constexpr Status kCallNotImplemented = 120;
inline constexpr Status kCancelled = 1223;
inline constexpr Status kCrc = 23;
inline constexpr Status kDecryptionFailed = 6001;
inline constexpr Status kDirectory = 267;
inline constexpr Status kDiskFull = 112;
inline constexpr Status kEncryptionFailed = 6000;
// The spelling "Exced" follows the Windows macro ERROR_FILENAME_EXCED_RANGE.
inline constexpr Status kFilenameExcedRange = 206;
inline constexpr Status kFileEncrypted = 6002;
inline constexpr Status kFileExists = 80;
inline constexpr Status kFileInvalid = 1006;
// A missing last component gives this code, a missing directory on the way to it usually gives
// kPathNotFound (3). A caller that treats a file as merely absent has to decide about both.
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kFileTooLarge = 223;
inline constexpr Status kGenFailure = 31;
// The end of the input rather than a fault of the device: a read loop has to tell this code apart
// from the other nonzero ones.
inline constexpr Status kHandleEof = 38;
inline constexpr Status kInsufficientBuffer = 122;
inline constexpr Status kInvalidData = 13;
inline constexpr Status kInvalidFunction = 1;
// Three codes speak of handles and have unrelated numbers: 6 here, 1609 for kInvalidHandleState
// and 114 for kInvalidTargetHandle.
inline constexpr Status kInvalidHandle = 6;
inline constexpr Status kInvalidHandleState = 1609;
inline constexpr Status kInvalidIndex = 1413;
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kInvalidPassword = 86;
inline constexpr Status kInvalidState = 5023;
inline constexpr Status kInvalidTargetHandle = 114;
inline constexpr Status kModNotFound = 126;
inline constexpr Status kMoreData = 234;
inline constexpr Status kNegativeSeek = 131;
inline constexpr Status kNotAllAssigned = 1300;
// Memory shortage has two numbers, 8 here and 14 for kOutofmemory, so a check for only one of them
// misses the other.
inline constexpr Status kNotEnoughMemory = 8;
inline constexpr Status kNotFound = 1168;
inline constexpr Status kNotSupported = 50;
inline constexpr Status kNoMoreFiles = 18;
inline constexpr Status kNoToken = 1008;
// The code for text that cannot be converted, such as an ill-formed UTF-8 sequence.
inline constexpr Status kNoUnicodeTranslation = 1113;
inline constexpr Status kOutofmemory = 14;
inline constexpr Status kPathNotFound = 3;
inline constexpr Status kProcNotFound = 127;
inline constexpr Status kReadFault = 30;
// The four resource lookups that can fail have neighbouring numbers: 1812 data, 1813 type, 1814
// name and 1815 language. The sorting by name scatters them here.
inline constexpr Status kResourceDataNotFound = 1812;
inline constexpr Status kResourceEnumUserStop = 15106;
inline constexpr Status kResourceLangNotFound = 1815;
inline constexpr Status kResourceNameNotFound = 1814;
inline constexpr Status kResourceTypeNotFound = 1813;
inline constexpr Status kSharingViolation = 32;
// Zero has to stay the only success value, because callers test a status by its truth, as in "if
// (DWORD e = ...) return e".
inline constexpr Status kSuccess = 0;
inline constexpr Status kTooManyOpenFiles = 4;
inline constexpr Status kUnsupportedType = 1630;
inline constexpr Status kWriteFault = 29;
// The codes the mingw headers lack.
inline constexpr Status kUnsupportedCompression = 618;

}  // namespace status

#ifdef _WIN32
// Each assertion pairs one constant with its macro at compile time and costs nothing at run time.
// Were kAlreadyExists changed to 184, the Windows build would stop at its line.
// kUnsupportedCompression is the one constant without an assertion.
static_assert(status::kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(status::kAlreadyExists == ERROR_ALREADY_EXISTS);
static_assert(status::kArithmeticOverflow == ERROR_ARITHMETIC_OVERFLOW);
static_assert(status::kBadExeFormat == ERROR_BAD_EXE_FORMAT);
static_assert(status::kBadFormat == ERROR_BAD_FORMAT);
static_assert(status::kBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(status::kCallNotImplemented == ERROR_CALL_NOT_IMPLEMENTED);
static_assert(status::kCancelled == ERROR_CANCELLED);
static_assert(status::kCrc == ERROR_CRC);
static_assert(status::kDecryptionFailed == ERROR_DECRYPTION_FAILED);
static_assert(status::kDirectory == ERROR_DIRECTORY);
static_assert(status::kDiskFull == ERROR_DISK_FULL);
static_assert(status::kEncryptionFailed == ERROR_ENCRYPTION_FAILED);
static_assert(status::kFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);
static_assert(status::kFileEncrypted == ERROR_FILE_ENCRYPTED);
static_assert(status::kFileExists == ERROR_FILE_EXISTS);
static_assert(status::kFileInvalid == ERROR_FILE_INVALID);
static_assert(status::kFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(status::kFileTooLarge == ERROR_FILE_TOO_LARGE);
static_assert(status::kGenFailure == ERROR_GEN_FAILURE);
static_assert(status::kHandleEof == ERROR_HANDLE_EOF);
static_assert(status::kInsufficientBuffer == ERROR_INSUFFICIENT_BUFFER);
static_assert(status::kInvalidData == ERROR_INVALID_DATA);
static_assert(status::kInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(status::kInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(status::kInvalidHandleState == ERROR_INVALID_HANDLE_STATE);
static_assert(status::kInvalidIndex == ERROR_INVALID_INDEX);
static_assert(status::kInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(status::kInvalidPassword == ERROR_INVALID_PASSWORD);
static_assert(status::kInvalidState == ERROR_INVALID_STATE);
static_assert(status::kInvalidTargetHandle == ERROR_INVALID_TARGET_HANDLE);
static_assert(status::kModNotFound == ERROR_MOD_NOT_FOUND);
static_assert(status::kMoreData == ERROR_MORE_DATA);
static_assert(status::kNegativeSeek == ERROR_NEGATIVE_SEEK);
static_assert(status::kNotAllAssigned == ERROR_NOT_ALL_ASSIGNED);
static_assert(status::kNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(status::kNotFound == ERROR_NOT_FOUND);
static_assert(status::kNotSupported == ERROR_NOT_SUPPORTED);
static_assert(status::kNoMoreFiles == ERROR_NO_MORE_FILES);
static_assert(status::kNoToken == ERROR_NO_TOKEN);
static_assert(status::kNoUnicodeTranslation == ERROR_NO_UNICODE_TRANSLATION);
static_assert(status::kOutofmemory == ERROR_OUTOFMEMORY);
static_assert(status::kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(status::kProcNotFound == ERROR_PROC_NOT_FOUND);
static_assert(status::kReadFault == ERROR_READ_FAULT);
static_assert(status::kResourceDataNotFound == ERROR_RESOURCE_DATA_NOT_FOUND);
static_assert(status::kResourceEnumUserStop == ERROR_RESOURCE_ENUM_USER_STOP);
static_assert(status::kResourceLangNotFound == ERROR_RESOURCE_LANG_NOT_FOUND);
static_assert(status::kResourceNameNotFound == ERROR_RESOURCE_NAME_NOT_FOUND);
static_assert(status::kResourceTypeNotFound == ERROR_RESOURCE_TYPE_NOT_FOUND);
static_assert(status::kSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(status::kSuccess == ERROR_SUCCESS);
static_assert(status::kTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES);
static_assert(status::kUnsupportedType == ERROR_UNSUPPORTED_TYPE);
static_assert(status::kWriteFault == ERROR_WRITE_FAULT);
#endif

}  // namespace vel
