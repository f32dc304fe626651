#pragma once
// The standard wizard pages (dialogs 64 to 75) of a project with [wizard]:
// their dialog templates in English (also the neutral fallback) and German
// with their control style tables, and the page records that bind the
// templates' controls to symbols, enable them by conditions and wire their
// buttons to event sequences. docs/wizard-pages.md lists the pages, their
// control ids and the flow the standard sequences give them.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/project_model.h"
#include "containers/resource_writer.h"
#include "runtime/status.h"

namespace vel::builder {

enum StandardPage : uint16_t {
  kPageCancelled = 64,
  kPageCompleted = 65,
  kPageLicence = 66,
  kPageOptions = 67,
  kPageProgress = 68,
  kPageCompactProgress = 69,
  kPageInformation = 70,
  kPageRestart = 71,
  kPageResume = 73,
  kPageMaintenance = 74,
  kPageWelcome = 75,
};

// Control ids of the standard pages, the buttons with their own meaning to
// the dialog engine (OK 1, Cancel 2, Back, Next, Finish) first.
enum StandardControl : uint32_t {
  kButtonBack = 12323,
  kButtonNext = 12324,   // also Install and Resume
  kButtonFinish = 12325,
  kItemBanner = 1001,        // VLSBMP: bitmap 64 on top, 65 at the side
  kItemTitle = 1002,
  kItemText = 1003,          // the subtitle under a top banner, the text beside a side banner
  kItemPublisher = 1010,
  kItemWebSite = 1011,       // hyperlinks
  kItemEmail = 1012,
  kItemLegalNotice = 1013,
  kItemAbout = 1014,
  kItemRichText = 1020,      // VLSRTF: the licence (64) or information (65)
  kItemAgree = 1021,         // licence check box: UILicenseAgreed
  kItemTree = 1030,          // the option tree
  kItemDescriptionGroup = 1031,
  kItemDescription = 1032,
  kItemOptionSize = 1034,    // value texts; their labels have the id before them
  kItemInstallSize = 1036,
  kItemRemoveSize = 1038,
  kItemDiskSpace = 1040,
  kItemFolderLabel = 1041,
  kItemFolder = 1042,        // edit bound through VlsFeatureFolderAlias
  kItemBrowse = 1043,
  kItemActionName = 1050,
  kItemActionItem = 1051,
  kItemProgressBar = 1052,
  kItemPercent = 1053,
  kItemIcon = 1060,
  kItemRestartText = 1061,
  kItemRestartYes = 1062,    // radios: VlsRebootRequired "1" / "0"
  kItemRestartNo = 1063,
  kItemModify = 1070,        // maintenance radios: VlsRunMode "1", "4", "2"
  kItemRepair = 1071,
  kItemRemove = 1072,
  kItemRunApp = 1080,        // Completed: UIRunApp "1" / "0"
};

// The record name of a page ("Welcome"): its record is "dlg :Welcome".
const wchar_t* PageName(uint16_t dialogId);
std::wstring PageReference(uint16_t dialogId);

// The variables the pages show and the standard sequences set, with their
// first values.
struct WizardVariable {
  std::wstring name;
  LocalText value;
};
std::vector<WizardVariable> WizardVariables(const Project& project);

// The page records with their control records, and the event sequences.
struct WizardRecords {
  std::vector<RawRecordSpec> records;
  std::vector<SequenceSpec> sequences;
};
WizardRecords StandardPageRecords(const Project& project);

// The templates of dialogs 64 to 75 (neutral, 1033, 1031) and their style
// tables. Nothing for a project without [wizard].
Status AddStandardPageTemplates(const Project& project, ResourceContainerWriter& writer);

}  // namespace vel::builder
