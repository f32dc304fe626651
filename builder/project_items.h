#pragma once
// Readers of the install items a project names by high-level keys:
// [[folders]], [[shortcuts]], [[registry]], [[ini]], [[environment]] and
// [[services]] (project_services.cpp).
// They check what a table can say on its own (types, names, value kinds);
// what needs the whole package (files, folders) is checked when the records
// are made.
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

// Components must have been read: the items name them.
void ReadInstallItems(project_read::TableReader& root, Project& project);

// "component" of an item table: one name or an array of names of the
// project's components.
ComponentNames ReadComponents(project_read::TableReader& t, const Project& project);
void ReadServices(project_read::TableReader& root, Project& project);
// [components.assembly] of a component table (project_assemblies.cpp).
void ReadAssembly(project_read::TableReader& component, ComponentSpec& c);

}  // namespace vel::builder
