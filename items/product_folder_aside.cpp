/*
 * Renames the product folder out of the way and later either puts it back or deletes the renamed
 * copy. The three functions share two fields of the product's run-time data: the folder the run
 * fills, and the set-aside copy, which is empty when there was no folder to move.
 * SetProductFolderAside comes first, then one of the other two ends the run. Both of those clear
 * the fields, so calling either again does nothing.
 */
#include "items/product_folder_aside.h"

#include <string>

#include "engine/product_records.h"
#include "runtime/folder_ops.h"
#include "runtime/path_sanitize.h"
#include "runtime/trace_log.h"
#include "variables/text_expand.h"

namespace vel {
namespace {

constexpr unsigned kWholeTree = kRemoveFolderFiles | kRemoveFolderSubfolders;

// Expansion comes first, so that the cleaning also covers characters brought in by the variables'
// values.
std::wstring CleanExpanded(SetupDatabase& db, const wchar_t* text) {
  std::wstring path = ExpandToString(db, text);
  SanitizePath(path, kSanitizeReplace);
  return path;
}

DWORD RemoveTree(const std::wstring& path, decltype(kTraceRunFolderRemoved)& traceDone,
                 decltype(kTraceRunFolderRemoveFailed)& traceFailed) {
  DWORD error = RemoveFolder(path, kWholeTree);
  if (error == 0) {
    TraceArgs(traceDone, path.c_str());
  } else {
    TraceFormat(traceFailed, path.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

}  // namespace

DWORD SetProductFolderAside(SetupDatabase& db) {
  if (!db.product) return ERROR_INVALID_PARAMETER;
  const std::wstring folder = CleanExpanded(db, L"<VelProductFolder>");
  // The suffix keeps the copy beside the original: C:\Cache\App becomes C:\Cache\App._rb.
  const std::wstring aside = CleanExpanded(db, L"<VelProductFolder>._rb");
  ProductRuntime& product = RuntimeFields<ProductRuntime>(*db.product);
  // With no flags the move does not replace an existing target, so a "._rb" folder already there
  // makes it fail.
  if (MoveFileExW(folder.c_str(), aside.c_str(), 0)) {
    TraceArgs(kTraceProductFolderSetAside, folder.c_str(), aside.c_str());
    product.ProductFolder = folder;
    product.ProductFolderAside = aside;
    return 0;
  }
  // Taken before any trace call, which could change the thread's last error.
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    // Nothing was there before this run: whatever it puts there goes on rollback.
    product.ProductFolder = folder;
    product.ProductFolderAside.clear();
  } else {
    // The fields are not written on this path. If they were empty, RestoreProductFolder returns at
    // once and leaves the folder that could not be moved untouched.
    TraceFormat(kTraceProductFolderSetAsideFailed, folder.c_str(), aside.c_str(), static_cast<unsigned long>(error));
  }
  return error;
}

DWORD RestoreProductFolder(SetupDatabase& db) {
  ProductRuntime* product = db.product ? FindRuntimeFields<ProductRuntime>(*db.product) : nullptr;
  if (!product || product->ProductFolder.empty()) return 0;
  // The run's folder has to go first, because the move back below cannot replace an existing
  // folder.
  DWORD error = RemoveTree(product->ProductFolder, kTraceRunFolderRemoved, kTraceRunFolderRemoveFailed);
  if (!product->ProductFolderAside.empty()) {
    const std::wstring& folder = product->ProductFolder;
    const std::wstring& aside = product->ProductFolderAside;
    if (MoveFileExW(aside.c_str(), folder.c_str(), 0)) {
      error = 0;
      TraceArgs(kTraceProductFolderMovedBack, aside.c_str(), folder.c_str());
    } else {
      error = GetLastError();
      TraceFormat(kTraceProductFolderMoveBackFailed, aside.c_str(), folder.c_str(), static_cast<unsigned long>(error));
    }
  }
  // Cleared after a failure too, so the restore is tried once. This must stay below the traces,
  // since folder and aside are references to these very fields.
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
  // Forgetting the folder as well keeps a later RestoreProductFolder from removing what the
  // successful run has just installed.
  product->ProductFolder.clear();
  product->ProductFolderAside.clear();
  return error;
}

}  // namespace vel
