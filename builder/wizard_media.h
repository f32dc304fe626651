#pragma once
// What the standard wizard pages show from the resource container: the
// licence (rich text 64) and information text (rich text 65, the readme when
// the project names none) in each language they are given for, and the
// banners 64 and 65 that the project does not give as [[bitmaps]].
#include <string>

#include "builder/project_model.h"
#include "containers/resource_writer.h"
#include "runtime/status.h"

namespace vel::builder {

inline constexpr uint16_t kLicenceText = 64;
inline constexpr uint16_t kInformationText = 65;

// The information page's text files: [wizard] information, else the readme.
LocalText InformationFiles(const Project& project);
bool HasTexts(const LocalText& files);

// Nothing for a project without [wizard]. problem: the file and what is wrong.
Status AddWizardMedia(const Project& project, ResourceContainerWriter& writer, std::wstring& problem);

}  // namespace vel::builder
