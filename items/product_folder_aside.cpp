#include "items/product_folder_aside.h"

#include <string>

#include "engine/product_records.h"
#include "runtime/folder_ops.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr uint32_t kTraceSetAside = 0x74045;          // "%s|%s"
constexpr uint32_t kTraceSetAsideFailed = 0x7A04A;    // "%s|%s|%lu"
constexpr uint32_t kTraceAsideDiscarded = 0x74046;    // "%s"
constexpr uint32_t kTraceDiscardFailed = 0x7A04B;     // "%s|%lu"
constexpr uint32_t kTraceRunFolderRemoved = 0x74047;  // "%s"
constexpr uint32_t kTraceRemoveFailed = 0x7A04C;      // "%s|%lu"
constexpr uint32_t kTraceMovedBack = 0x74048;         // "%s|%s"
constexpr uint32_t kTraceMoveBackFailed = 0x7A04D;    // "%s|%s|%lu"

constexpr unsigned kWholeTree = kRemoveFolderFiles | kRemoveFolderSubfolders;

std::wstring CleanExpanded(SetupDatabase& db, const wchar_t* text) {
  std::wstring path = ExpandToString(db, text);
  SanitizePath(path, kSanitizeReplace);
  return path;
}

DWORD RemoveTree(const std::wstring& path, uint32_t traceDone, uint32_t traceFailed) {
  DWORD error = RemoveFolder(path, kWholeTree);
  if (error == 0) {
    TraceArgs(traceDone, {path.c_str()});
  } else {
    TraceFormat(traceFailed, L"%s|%lu", path.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

}  // namespace

DWORD SetProductFolderAside(SetupDatabase& db) {
  if (!db.product) return ERROR_INVALID_PARAMETER;
  const std::wstring folder = CleanExpanded(db, L"<VelProductFolder>");
  const std::wstring aside = CleanExpanded(db, L"<VelProductFolder>._rb");
  ProductRuntime& product = RuntimeFields<ProductRuntime>(*db.product);
  if (MoveFileExW(folder.c_str(), aside.c_str(), 0)) {
    TraceArgs(kTraceSetAside, {folder.c_str(), aside.c_str()});
    product.ProductFolder = folder;
    product.ProductFolderAside = aside;
    return 0;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    // Nothing was there before this run: whatever it puts there goes on rollback.
    product.ProductFolder = folder;
    product.ProductFolderAside.clear();
  } else {
    TraceFormat(kTraceSetAsideFailed, L"%s|%s|%lu", folder.c_str(), aside.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

DWORD RestoreProductFolder(SetupDatabase& db) {
  ProductRuntime* product = db.product ? FindRuntimeFields<ProductRuntime>(*db.product) : nullptr;
  if (!product || product->ProductFolder.empty()) return 0;
  DWORD error = RemoveTree(product->ProductFolder, kTraceRunFolderRemoved, kTraceRemoveFailed);
  if (!product->ProductFolderAside.empty()) {
    const std::wstring& folder = product->ProductFolder;
    const std::wstring& aside = product->ProductFolderAside;
    if (MoveFileExW(aside.c_str(), folder.c_str(), 0)) {
      error = 0;
      TraceArgs(kTraceMovedBack, {aside.c_str(), folder.c_str()});
    } else {
      error = GetLastError();
      TraceFormat(kTraceMoveBackFailed, L"%s|%s|%lu", aside.c_str(), folder.c_str(), static_cast<unsigned long>(error));
    }
  }
  product->ProductFolder.clear();
  product->ProductFolderAside.clear();
  return error;
}

DWORD DiscardProductFolderAside(SetupDatabase& db) {
  ProductRuntime* product = db.product ? FindRuntimeFields<ProductRuntime>(*db.product) : nullptr;
  if (!product) return 0;
  DWORD error = 0;
  if (!product->ProductFolderAside.empty()) {
    error = RemoveTree(product->ProductFolderAside, kTraceAsideDiscarded, kTraceDiscardFailed);
  }
  product->ProductFolder.clear();
  product->ProductFolderAside.clear();
  return error;
}

}  // namespace vel
