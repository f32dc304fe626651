#pragma once
// The reader of [wizard]: which standard pages a product shows, its licence
// and information texts, the welcome texts, web site and e-mail address, and
// the program the Completed page offers to start.
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

void ReadWizard(project_read::TableReader& root, Project& project);

}  // namespace vel::builder
