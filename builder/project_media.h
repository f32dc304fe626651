#pragma once
// Readers of the files a project puts into the resource container:
// [[bitmaps]] (banners and other pictures of the wizard) and [[rich_texts]]
// (licence and information texts), and [[icons]], the icons of the setup
// program beside its own (group icons named by the pages' icon controls).
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

void ReadContainerMedia(project_read::TableReader& root, Project& project);

}  // namespace vel::builder
