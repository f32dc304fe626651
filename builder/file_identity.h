#pragma once
// Which file system object a path reaches, for the check that an output is
// not one of the build's inputs. Windows: the volume serial and file index of
// the open file, names compared by their long form without regard to case;
// POSIX: the device and inode number stat gives for the path, links followed.
#include <cstdint>
#include <string>

namespace vel::builder {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool known = false;  // false: nothing there (or it cannot be asked)
};

FileIdentity IdentityOf(const std::wstring& path);
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// A cheap first test before an input is opened (a project may list thousands
// of files): whether its name can reach the output, whose path is given.
// Windows: the last parts are equal without regard to case once a short
// name ("SETUP~1.EXE") is made long; POSIX: always (a link may have any name,
// and stat costs little).
class OutputNameFilter {
 public:
  explicit OutputNameFilter(const std::wstring& output);
  bool MayBe(const std::wstring& input) const;

 private:
  std::wstring name_;
};

}  // namespace vel::builder
