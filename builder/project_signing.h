#pragma once
// Reader of the project's [signing] table: the certificate that signs the
// package. The files are checked by the signing step (tools/velbuild), which
// names what it cannot read.
#include "builder/project_model.h"
#include "builder/table_reader.h"

namespace vel::builder {

void ReadSigning(project_read::TableReader& root, SigningSpec& signing);

}  // namespace vel::builder
