#pragma once
// What the setup core supplies to the product, component and language code,
// and what that code hands back. The setup core fills the fields once its
// SetupState holds the start-up facts (tests fill them directly); the engine
// never includes the setup core's headers.
//
// The UI language is read through the variables' host (HostUiLanguage), the
// same hook the text lookups use.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/size_totals.h"

namespace vel {

struct SetupDatabase;
struct Record;

// No language was requested on the command line (/l:).
inline constexpr LANGID kNoRequestedLanguage = 0xFFFF;

// What SelectUiLanguage settled for the run.
struct UiLanguageChoice {
  LANGID language = 0;          // the UI language
  bool rightToLeft = false;     // the language is written right to left
  wchar_t thousandsSeparator[4] = {};  // the language's digit-group separator (LOCALE_STHOUSAND)
};

struct ProductHost {
  // ---- Start-up facts (SetupState) ----
  uint32_t activeCpu = 0;       // ActiveCpu: 1 x86, 0x100 x64, 0x200 ARM64
  uint32_t supportedCpus = 0;   // SupportedCpus
  LANGID requestedLanguage = kNoRequestedLanguage;  // RequestedLanguage (/l:id)
  LANGID systemLanguage = 0;    // SystemLanguage
  LANGID userLanguage = 0;      // UserLanguage

  // The current mode (SetupMode as the run-state reader gives it, 1 install,
  // 2 remove, 3 register, 4 repair, 5 resume). Unset: 0.
  uint32_t (*setupMode)() = nullptr;

  // The windows that receive the option-change message (SetupState
  // OptionListeners); null: nobody is told.
  std::vector<HWND>* optionListeners = nullptr;

  // Where the size totals live (the setup core's); null: the engine's own.
  SizeTotals* totals = nullptr;

  // Takes the chosen language into the setup state: UiLanguage (through the
  // setup core's SetUiLanguage), RightToLeft and the number formatting.
  void (*uiLanguageChosen)(const UiLanguageChoice& choice) = nullptr;

  // The language dialog: shows the database's languages with preselected
  // chosen and returns the user's choice (null or the preselected record when
  // it was cancelled or not shown). Unset: no dialog, the choice stands.
  Record* (*languageDialog)(SetupDatabase& db, Record* preselected) = nullptr;
};

// The process-wide host; the setup core sets the fields it owns.
ProductHost& CurrentProductHost();

// The mode through the hook; 0 without one.
uint32_t HostSetupMode();

}  // namespace vel
