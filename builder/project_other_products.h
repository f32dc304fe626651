#pragma once
// The readers of what a project says about other products: [[upgrades]]
// (earlier versions or other products removed first), [[prerequisites]]
// (programs installed before the product) and the top-level key `add_ons`.
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

// The product must have been read (its code is the default of an upgrade),
// and the stored files: a prerequisite's program becomes one of them.
void ReadOtherProducts(project_read::TableReader& root, Project& project);

}  // namespace vel::builder
