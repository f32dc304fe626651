/*
 * Connects folder and shortcut records to their code by record tag. BindFolderItems registers the
 * factories, the link resolver and the handler table. The resolver then turns stored ids into
 * pointers inside the run-time fields that the factories make, which is why both are registered
 * together.
 */
#include "items/folder_bindings.h"

#include <memory>

#include "engine/record_index.h"
#include "items/folder_actions.h"
#include "items/folder_records.h"
#include "items/shortcut_actions.h"
#include "items/shortcut_records.h"
#include "runtime/error.h"

namespace vel {
namespace {

constexpr ActionBinding kFolderBindings[] = {
    {rec::a135::kTag, &kCreateFoldersHandlers},
    {rec::a136::kTag, &kRemoveFoldersHandlers},
    {rec::a117::kTag, &kCreateShortcutsHandlers},
    {rec::a118::kTag, &kRemoveShortcutsHandlers},
};

std::unique_ptr<ItemRuntime> MakeFolderRuntime() { return std::make_unique<FolderRuntime>(); }
std::unique_ptr<ItemRuntime> MakeShortcutRuntime() { return std::make_unique<ShortcutRuntime>(); }

}  // namespace

void LinkFolderItems(SetupDatabase& db, Record& item) {
  const uint32_t tag = item.type->tag;
  if (tag == rec::fldr::kTag) {
    // A failed lookup is not reported here: parent stays null, and ResolveFolderPath later
    // recognises the broken link by a nonzero ParentRef without a parent.
    FolderFields(item).parent = FindRecord(db, Get(item, rec::fldr::ParentRef), rec::fldr::kTag);
  } else if (tag == rec::shct::kTag) {
    ShortcutFields(item).folder = FindRecord(db, Get(item, rec::shct::FolderRef), rec::fldr::kTag);
  }
}

DWORD BindFolderItems() {
  DWORD error = SetItemRuntimeFactory(rec::fldr::kTag, MakeFolderRuntime);
  // The registration is an argument of FirstError, so it runs even when the one before it failed.
  error = FirstError(error, SetItemRuntimeFactory(rec::shct::kTag, MakeShortcutRuntime));
  SetItemLinkResolver(LinkFolderItems);
  return FirstError(error, BindActionHandlerList(kFolderBindings));
}

}  // namespace vel
