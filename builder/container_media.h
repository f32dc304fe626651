#pragma once
// The project's bitmaps and rich texts as entries of the product's resource
// container, and the option-state images the project does not replace.
#include <string>

#include "builder/project_model.h"
#include "containers/resource_writer.h"
#include "runtime/status.h"

namespace vel::builder {

// Bitmaps must be Windows BMP files whose DIB the setup can show; they are
// stored without their file header. Rich texts are stored as they are.
// problem: what went wrong, starting with the file it concerns.
Status AddContainerMedia(const Project& project, ResourceContainerWriter& writer, std::wstring& problem);

}  // namespace vel::builder
