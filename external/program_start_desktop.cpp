// The start through the desktop shell: the shell's own ShellExecute runs in
// the explorer process, so the program gets the logged-on user's token
// instead of the setup's elevated one.
#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "external/program_start.h"
#include "runtime/com_ref.h"

namespace vel {
namespace {

// A BSTR for one call.
class BstrText {
 public:
  // Automation methods expect a BSTR, which carries its length in front of the text, so a plain
  // wide string pointer will not do. The text is copied with its explicit length.
  explicit BstrText(const std::wstring& text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~BstrText() { SysFreeString(text_); }
  BstrText(const BstrText&) = delete;
  BstrText& operator=(const BstrText&) = delete;
  BSTR get() const { return text_; }

 private:
  BSTR text_;
};

// The variant borrows the string. It must not be cleared with VariantClear, which would free the
// text a second time, and the BstrText has to outlive the call that uses the variant.
VARIANT TextVariant(const BstrText& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.get();
  return value;
}

// The desktop folder view's automation object (IShellDispatch2).
HRESULT DesktopShell(ComRef<IShellDispatch2>& shell) {
  ComRef<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Out());
  if (FAILED(hr)) return hr;
  VARIANT empty;
  VariantInit(&empty);
  long window = 0;
  ComRef<IDispatch> desktop;
  hr = windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                             reinterpret_cast<IDispatch**>(desktop.Out()));
  // FindWindowSW returns S_FALSE, a success code, when there is no such window. A plain FAILED
  // test would go on with a null desktop pointer, so S_FALSE is turned into E_FAIL.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  ComRef<IServiceProvider> services;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, services.Out()))) return hr;
  ComRef<IShellBrowser> browser;
  // From here the path leads from the desktop's browser to its active view, the view's background
  // object and that object's Application. Going through the existing desktop window yields an
  // object that lives in the explorer process; one created here directly would start programs with
  // the setup's own token.
  if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Out()))) return hr;
  ComRef<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.Out())))) return hr;
  ComRef<IDispatch> background;
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out()))) return hr;
  ComRef<IShellFolderViewDual> folderView;
  if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.Out()))) return hr;
  ComRef<IDispatch> application;
  if (FAILED(hr = folderView->get_Application(reinterpret_cast<IDispatch**>(application.Out())))) return hr;
  return application->QueryInterface(IID_IShellDispatch2, shell.Out());
}

}  // namespace

HRESULT StartThroughDesktop(const ProgramLaunch& launch, const std::wstring& workingFolder, const std::wstring& verb) {
  // The result is kept but does not stop the start: if the thread already uses another threading
  // model the call fails, yet COM is usable. S_FALSE, for a thread already initialized the same
  // way, counts as success and needs its own CoUninitialize.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT hr;
  {
    // The inner block releases the shell object and frees the strings before CoUninitialize runs;
    // releasing an interface after that would be invalid.
    ComRef<IShellDispatch2> shell;
    hr = DesktopShell(shell);
    if (SUCCEEDED(hr)) {
      BstrText file(launch.program), arguments(launch.arguments), folder(workingFolder), operation(verb);
      VARIANT show;
      VariantInit(&show);
      show.vt = VT_I4;
      show.lVal = launch.showMode;
      hr = shell->ShellExecute(file.get(), TextVariant(arguments), TextVariant(folder), TextVariant(operation), show);
    }
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

}  // namespace vel
