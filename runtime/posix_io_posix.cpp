#include "runtime/posix_io.h"

#include <sys/stat.h>

#include <cerrno>

namespace vel {
namespace {

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string NativePath(const wchar_t* path) {
  std::string out;
  if (!path) return out;
  for (; *path; ++path) {
    uint32_t c = static_cast<uint32_t>(*path);
    AppendUtf8(out, c == L'\\' ? uint32_t{'/'} : c);
  }
  return out;
}

std::string NativePath(const std::wstring& path) { return NativePath(path.c_str()); }

Status MissingPathStatus(const std::string& nativePath) {
  const size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return status::kFileNotFound;
  struct stat info {};
  const std::string folder = nativePath.substr(0, slash);
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? status::kFileNotFound : status::kPathNotFound;
}

Status StatusFromErrno(int error) {
  switch (error) {
    case 0:
      return status::kSuccess;
    case ENOENT:
      return status::kFileNotFound;
    case ENOTDIR:
      return status::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return status::kAccessDenied;
    case EEXIST:
      return status::kAlreadyExists;
    case ENOSPC:
    case EDQUOT:
      return status::kDiskFull;
    case ENAMETOOLONG:
      return status::kFilenameExcedRange;
    case ENOMEM:
      return status::kNotEnoughMemory;
    case EBADF:
      return status::kInvalidHandle;
    case EINVAL:
      return status::kInvalidParameter;
    case EFBIG:
      return status::kFileTooLarge;
    case EPIPE:
      return status::kBrokenPipe;
    case EMFILE:
    case ENFILE:
      return status::kTooManyOpenFiles;
    case EBUSY:
    case ETXTBSY:
      return status::kSharingViolation;
    case ENOSYS:
    case EOPNOTSUPP:
      return status::kNotSupported;
    default:
      return status::kGenFailure;
  }
}

}  // namespace vel
