#pragma once
// Writing a shell link file through the shell's link object (CLSID_ShellLink
// with IShellLinkW, IPersistFile and, when present, IShellLinkDataList). COM
// must be initialised on the calling thread; the object is created for one
// link and released at once.
#include <windows.h>

#include <memory>
#include <string>

namespace vel {

struct ShellLinkFields {
  std::wstring target;            // a path, or a URL-like text
  int showCommand = SW_SHOWNORMAL;
  std::wstring arguments;         // set when not empty
  std::wstring workingDirectory;  // set when not empty
  std::wstring description;       // set when not empty
  std::wstring iconPath;          // set with iconIndex when not empty
  int iconIndex = 0;
  bool runAsAdministrator = false;  // SLDF_RUNAS_USER, when the data-list interface exists
};

// The link object with every field set, ready to be saved; the fields are set
// in the order of ShellLinkFields. A failure to create the object or to find
// its IPersistFile traces 0x7C03D "%s|%lu" (the operation, the HRESULT) and
// returns that HRESULT.
class ShellLinkWriter {
 public:
  ShellLinkWriter();
  ~ShellLinkWriter();
  ShellLinkWriter(const ShellLinkWriter&) = delete;
  ShellLinkWriter& operator=(const ShellLinkWriter&) = delete;

  // S_OK once the object and its IPersistFile exist, else the failure.
  HRESULT Status() const { return status_; }
  // Sets the fields; the first setter that fails gives its HRESULT.
  HRESULT SetFields(const ShellLinkFields& fields);
  // IPersistFile::Save with the path remembered.
  HRESULT Save(const std::wstring& path);

 private:
  struct Interfaces;
  std::unique_ptr<Interfaces> interfaces_;
  HRESULT status_ = E_FAIL;
};

}  // namespace vel
