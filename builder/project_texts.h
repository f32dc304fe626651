#pragma once
// Reader of the project's [texts] table: per language (a LANGID, a locale
// name or "default"), texts by string id for the resource container.
#include <vector>

#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

void ReadTexts(project_read::TableReader& root, std::vector<LanguageTexts>& texts);

}  // namespace vel::builder
