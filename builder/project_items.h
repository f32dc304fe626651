#pragma once
// Readers of the install items a project names by high-level keys:
// [[folders]], [[shortcuts]], [[registry]], [[ini]] and [[environment]].
// They check what a table can say on its own (types, names, value kinds);
// what needs the whole package (files, folders) is checked when the records
// are made.
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

// Components must have been read: the items name them.
void ReadInstallItems(project_read::TableReader& root, Project& project);

}  // namespace vel::builder
