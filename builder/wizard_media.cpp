/*
 * Puts the wizard's banners, then its licence, then its information text into the resource
 * container, stopping at the first non-zero status. An id the project also gives is handled in two
 * ways: its own bitmap silently replaces the built-in banner, while a duplicate rich text is an
 * error. Each text file is turned into RTF bytes and added once per language. A failure returned
 * by the writer leaves problem untouched.
 */
#include "builder/wizard_media.h"

#include <vector>

#include "builder/banner_images.h"
#include "builder/file_bytes.h"
#include "builder/payload_files.h"
#include "builder/rich_text_convert.h"
#include "containers/resource_container.h"

namespace vel::builder {
namespace {

bool ProjectGives(const std::vector<ContainerFileSpec>& files, uint16_t id) {
  for (const ContainerFileSpec& spec : files)
    if (spec.id == id) return true;
  return false;
}

// The file as the viewer streams it: rich text as it is, plain text
// converted.
Status ReadText(const Project& project, const std::wstring& source, SourcePos pos, std::vector<uint8_t>& bytes,
               std::wstring& problem) {
  if (Status error = ReadWholeFile(ProjectPath(project, source), bytes)) {
    problem = Located(project, pos, source + L": cannot be read");
    return error;
  }
  // The content decides, not the file name's extension.
  if (IsRichTextFile(bytes)) return 0;
  std::wstring text;
  if (!DecodePlainText(bytes, text)) {
    problem = Located(project, pos, source + L": neither rich text nor plain text in UTF-8 or UTF-16");
    return status::kBadFormat;
  }
  const std::string rtf = PlainTextToRtf(text);
  // Overwrites the raw file, so the caller gets RTF on either path.
  bytes.assign(rtf.begin(), rtf.end());
  return 0;
}

Status AddTexts(const Project& project, const LocalText& files, uint16_t id, SourcePos pos,
               ResourceContainerWriter& writer, std::wstring& problem) {
  if (!HasTexts(files)) return 0;
  // Tested before any file is read, so a clash is reported even if the files are unreadable.
  if (ProjectGives(project.richTexts, id)) {
    problem = Located(project, pos, L"[wizard] and [[rich_texts]] both give rich text " + std::to_wstring(id));
    return status::kAlreadyExists;
  }
  std::vector<std::pair<uint16_t, std::wstring>> entries;
  // The default text is stored under language 0: a default plus a text for 1031 makes two entries
  // with the same id.
  if (!files.defaultText.empty()) entries.emplace_back(0, files.defaultText);
  entries.insert(entries.end(), files.byLanguage.begin(), files.byLanguage.end());
  for (const auto& [language, source] : entries) {
    std::vector<uint8_t> bytes;
    if (Status error = ReadText(project, source, pos, bytes, problem)) return error;
    if (Status error = writer.Add(kResourceRtf, id, language, bytes.data(), bytes.size())) return error;
  }
  return 0;
}

}  // namespace

bool HasTexts(const LocalText& files) { return !files.defaultText.empty() || !files.byLanguage.empty(); }

LocalText InformationFiles(const Project& project) {
  // One language is enough to set the readme aside; the two sources are never merged.
  if (HasTexts(project.wizard.informationFile)) return project.wizard.informationFile;
  // An empty readme path makes a LocalText without texts, which AddTexts accepts and skips.
  return LocalText{project.readme.path, {}};
}

Status AddWizardMedia(const Project& project, ResourceContainerWriter& writer, std::wstring& problem) {
  const WizardSpec& wizard = project.wizard;
  if (!wizard.enabled) return 0;
  for (uint16_t id : {kTopBannerBitmap, kSideBannerBitmap}) {
    if (ProjectGives(project.bitmaps, id)) continue;
    const std::vector<uint8_t> dib = BannerDib(id);
    if (Status error = writer.Add(kResourceBitmap, id, 0, dib.data(), dib.size())) return error;
  }
  if (wizard.licence)
    if (Status error = AddTexts(project, wizard.licenceFile, kLicenceText, wizard.licencePos, writer, problem))
      return error;
  if (!wizard.information) return 0;
  // Repeats the choice made in InformationFiles so that a message points at the setting that named
  // the file; change both together.
  const SourcePos pos = HasTexts(wizard.informationFile) ? wizard.informationPos : project.readme.pos;
  return AddTexts(project, InformationFiles(project), kInformationText, pos, writer, problem);
}

}  // namespace vel::builder
