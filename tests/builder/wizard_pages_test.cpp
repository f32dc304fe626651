// The standard wizard of a project with [wizard]: where the standard
// sequences show its pages and with which flags, the page records' event
// sequences, the reader's refusals, and the licence and information texts
// as the resource container carries them (plain text made rich text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/database_builder.h"
#include "builder/project_parser.h"
#include "builder/record_ids.h"
#include "builder/rich_text_convert.h"
#include "builder/standard_pages.h"
#include "builder/text_convert.h"
#include "builder/wizard_media.h"
#include "builder_test_support.h"
#include "containers/object_store_fields.h"
#include "containers/record_types.h"
#include "containers/resource_container.h"
#include "runtime/runtime_context.h"

namespace vel::builder {
namespace {

// Turns short project texts into setup databases or resource containers and checks what comes out.
// Most tests append a [wizard] table to one shared product text, build the database, then reach
// records through ids derived from a type tag and a name, so no listing order is assumed.
// Sequences are flattened into lists of step names, and the tests compare stretches of those
// lists. The last two tests leave the database aside: one converts text directly, the other writes
// files to a scratch folder and reads the finished container back.
const std::string kProduct = R"(readme = "readme.txt"
[product]
name = "Wiz"
version = "1.0"
publisher = "Example"
product_code = "{21111111-2222-3333-4444-555555555555}"
default_folder = "<ProgramFilesFolder>\\Wiz"
languages = [1033, 1031]
)";
// Four backslashes here are two in the project text and one in the parsed value, so the record
// later holds <INSTALLDIR>\wiz.exe. The text opens a new table and therefore has to follow
// kProduct, whose last line ends with a newline.
const std::string kWizard = "[wizard]\nlicence = \"licence.txt\"\nrun_application = \"<INSTALLDIR>\\\\wiz.exe\"\n";

// Recomputes a record's id from its four-character tag and its name; shorter tags are padded, as
// in "dlg ". Names follow the owner: "Finish/ShowCancelled" for an action in a sequence,
// "Licence/1021" for a control on a page, "Licence.CancelBtn:OnClicked" for an event sequence.
template <size_t N>
uint64_t Id(const char (&tag)[N], const std::wstring& name) {
  return DeriveRecordId(MakeTag(tag), name);
}

// Returns the message of the step that failed, or a fixed text on success, so that one comparison
// serves both outcomes and a failing test prints the reason. Callers assert "(no error)" before
// they dereference build.database.
std::wstring Build(const std::string& text, DatabaseBuild& build) {
  Project project;
  std::wstring message;
  if (ParseProjectText(text, L"p.toml", L".\\", project, message)) return message;
  RegisterRecordTypes();
  if (BuildDatabase(project, {}, FileSource::OwnArchive, build, message)) return message;
  return L"(no error)";
}

// The actions of a sequence as "Name" or, for pages, "Name(flags,wait)".
std::vector<std::wstring> Steps(SetupDatabase& db, const std::wstring& sequence) {
  std::vector<std::wstring> out;
  Record* s = FindRecord(db, Id("aseq", sequence), rec::aseq::kTag);
  // A missing sequence becomes a one-element list that names it, so a comparison fails with a
  // readable text instead of an empty list.
  if (!s) return {L"(no sequence " + sequence + L")"};
  for (uint64_t id : Get(*s, rec::aseq::Actions)) {
    // Looked up without a tag, because a sequence mixes actions of several record types.
    Record* a = FindRecord(db, id);
    std::wstring step = Get(*a, rec::a000::Name);
    if (IsRecordOf(a, rec::a201::kTag))
      step += L"(" + std::to_wstring(Get(*a, rec::a000::ActionFlags)) + L"," +
              std::to_wstring(Get(*a, rec::a201::WaitFlags)) + L")";
    out.push_back(step);
  }
  return out;
}

// Returns count steps beginning at the first one equal to from, or a single marker text. The
// length check comes before the end iterator is formed: with from at index 3 of 5 steps and a
// count of 3, only 2 remain, so the marker is returned. A page step matches only with its flags,
// as in "ShowWelcome(8,1)".
std::vector<std::wstring> Slice(const std::vector<std::wstring>& all, const std::wstring& from, size_t count) {
  auto it = std::find(all.begin(), all.end(), from);
  if (it == all.end() || static_cast<size_t>(all.end() - it) < count) return {L"(no " + from + L")"};
  return {it, it + static_cast<std::ptrdiff_t>(count)};
}

TEST(WizardPages, WithoutAWizardTableThereAreNoPages) {
  RuntimeInit();
  DatabaseBuild build;
  ASSERT_EQ(Build(kProduct, build), L"(no error)");
  int pages = 0;
  ForEachRecord(*build.database, rec::dlg::kTag, [&](Record&) { return ++pages, true; });
  EXPECT_EQ(pages, 0);
  // ToInstall is the third step here; with a wizard, ShowMaintenance stands directly before it.
  EXPECT_EQ(Steps(*build.database, L"Wizard")[2], L"ToInstall");
}

TEST(WizardPages, TheStandardSequencesShowThePagesWhereTheRunNeedsThem) {
  RuntimeInit();
  DatabaseBuild build;
  ASSERT_EQ(Build(kProduct + kWizard, build), L"(no error)");
  SetupDatabase& db = *build.database;
  // Pages that wait are skipped by quiet runs (flag 8); the progress pages are not waited for.
  EXPECT_EQ(Slice(Steps(db, L"Wizard"), L"RedirectFolders", 3),
            (std::vector<std::wstring>{L"RedirectFolders", L"ShowMaintenance(8,1)", L"ToInstall"}));
  const std::vector<std::wstring> install = Steps(db, L"Wizard.Install");
  // The four pages stand before PlanComponents and CheckOptions, so what is entered on them is
  // available to those steps. The information page appears although kWizard names no such text,
  // because kProduct has a readme.
  EXPECT_EQ(Slice(install, L"InitOptions", 9),
            (std::vector<std::wstring>{L"InitOptions", L"ShowWelcome(8,1)", L"ShowInformation(8,1)", L"ShowLicence(8,1)",
                                       L"ShowOptions(8,1)", L"PlanComponents", L"CheckOptions", L"CheckProcesses",
                                       L"ProgressTitle"}));
  // Starts at the step that ended the previous slice, so the two together pin 12 consecutive steps
  // (9 + 4 - 1). Wait 0 lets the sequence go on to Prepare while the progress pages are open.
  EXPECT_EQ(Slice(install, L"ProgressTitle", 4),
            (std::vector<std::wstring>{L"ProgressTitle", L"ShowProgress(0,0)", L"ShowCompactProgress(0,0)", L"Prepare"}));
  // Both progress pages are closed before the completed page opens, and the application starts
  // after that page, since its condition reads UIRunApp.
  EXPECT_EQ(Slice(install, L"Complete", 5),
            (std::vector<std::wstring>{L"Complete", L"CloseProgress", L"CloseCompactProgress", L"ShowCompleted(8,1)",
                                       L"RunApplication"}));
  const std::vector<std::wstring> remove = Steps(db, L"Wizard.Remove");
  // Removal puts its own title and text steps and the restart page between closing the progress
  // pages and the completed page.
  EXPECT_EQ(Slice(remove, L"Complete", 8),
            (std::vector<std::wstring>{L"Complete", L"CloseProgress", L"CloseCompactProgress", L"DoneTitle", L"DoneText",
                                       L"NoteRestartAsked", L"ShowRestart(8,1)", L"ShowCompleted(8,1)"}));
  EXPECT_EQ(Slice(Steps(db, L"Wizard.Resume"), L"InitOptions", 2),
            (std::vector<std::wstring>{L"InitOptions", L"ShowResume(8,1)"}));
  // Compares the whole sequence, not a slice, so an extra step in Finish fails here.
  EXPECT_EQ(Steps(db, L"Finish"), (std::vector<std::wstring>{L"Finished", L"ShowCancelled(8,1)"}));
  Record* cancelled = FindRecord(db, Id("a201", L"Finish/ShowCancelled"), rec::a201::kTag);
  ASSERT_NE(cancelled, nullptr);
  // The step is always listed in Finish; this condition is what limits the page to a negative
  // status.
  EXPECT_EQ(Get(*cancelled, rec::a000::Condition), L"VlsStatus < 0");
  EXPECT_EQ(Get(*cancelled, rec::a201::PageRef), Id("dlg ", L"Cancelled"));
  Record* run = FindRecord(db, Id("a206", L"Wizard.Install/RunApplication"), rec::a206::kTag);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(Get(*run, rec::a000::Condition), L"UIRunApp = 1");
  EXPECT_EQ(Get(*run, rec::a206::Program), L"<INSTALLDIR>\\wiz.exe");
}

TEST(WizardPages, CancelAsksThenClosesThePageAndNextWaitsForTheLicenceAgreement) {
  RuntimeInit();
  DatabaseBuild build;
  ASSERT_EQ(Build(kProduct + kWizard, build), L"(no error)");
  SetupDatabase& db = *build.database;
  Record* licence = FindRecord(db, Id("dlg ", L"Licence"), rec::dlg::kTag);
  ASSERT_NE(licence, nullptr);
  EXPECT_EQ(Get(*licence, rec::dlg::DialogId), uint32_t{kPageLicence});
  EXPECT_EQ(Get(*licence, rec::dlg::Position), -1);
  Record* cancel = FindRecord(db, Id("aseq", L"Licence.CancelBtn:OnClicked"), rec::aseq::kTag);
  ASSERT_NE(cancel, nullptr);
  // The shift binds tighter than the or: 2 * 65536 + 4 = 131076, with 2 in the upper half and 4 in
  // the lower.
  EXPECT_EQ(Get(*cancel, rec::aseq::EventId), uint32_t{2 << 16 | 4});
  // The sequence must also be listed by its page; a record that merely exists in the database
  // would not be tied to it.
  const std::vector<uint64_t>& events = Get(*licence, rec::dlg::Events);
  EXPECT_NE(std::find(events.begin(), events.end(), cancel->id), events.end());
  const std::vector<uint64_t>& actions = Get(*cancel, rec::aseq::Actions);
  // Stops the test here on any other size, because both elements are indexed below.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_NE(FindRecord(db, actions[0], rec::a107::kTag), nullptr) << "the query-cancel action first";
  Record* close = FindRecord(db, actions[1], rec::a202::kTag);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(Get(*close, rec::a202::PageRef), licence->id);
  EXPECT_EQ(Get(*close, rec::a202::ButtonId), IDCANCEL);

  // The Next button and the agreement box meet in one symbol: the box stores "1" or "0" in
  // UILicenseAgreed, and the button's condition reads it.
  Record* next = FindRecord(db, Id("c002", L"Licence/12324"), rec::c002::kTag);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Get(*next, rec::c000::Condition), L"UILicenseAgreed");
  Record* agree = FindRecord(db, Id("c003", L"Licence/1021"), rec::c003::kTag);
  ASSERT_NE(agree, nullptr);
  EXPECT_EQ(Get(*agree, rec::c000::Symbol), L"UILicenseAgreed");
  EXPECT_EQ(Get(*agree, rec::c003::CheckedValue), L"1");
  EXPECT_EQ(Get(*agree, rec::c003::UncheckedValue), L"0");
  const std::vector<uint64_t>& controls = Get(*licence, rec::dlg::Controls);
  EXPECT_NE(std::find(controls.begin(), controls.end(), agree->id), controls.end());
  Record* folder = FindRecord(db, Id("c004", L"Options/1042"), rec::c004::kTag);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Get(*folder, rec::c000::ControlFlags), 1u) << "bound through the folder alias";
  EXPECT_EQ(Get(*folder, rec::c000::Symbol), L"VlsFeatureFolderAlias");
  Record* browse = FindRecord(db, Id("a212", L"Options.BrowseBtn:OnClicked/Browse"), rec::a212::kTag);
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(Get(*browse, rec::a000::ActionFlags), 0x10u);
}

TEST(WizardPages, TheReaderRefusesWhatCannotBeShown) {
  struct Case {
    const char* what;
    const char* text;
    const wchar_t* message;
  } cases[] = {
      {"an unknown page", "[wizard]\npages = [\"welcome\", \"summary\"]\n",
       L"p.toml:10:21: 'wizard.pages' names 'summary'; the pages a project chooses are welcome, information, licence, "
       L"options, completed"},
      {"a licence page without a licence", "[wizard]\npages = [\"licence\"]\n",
       L"p.toml:9:1: 'wizard.pages' names the licence page, but [wizard] gives no licence"},
      {"an unknown key", "[wizard]\nbanner = \"x.bmp\"\n", L"p.toml:10:1: unknown key 'banner' in [wizard]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DatabaseBuild build;
    EXPECT_EQ(Build(kProduct + c.text, build), c.message);
  }
}

TEST(WizardPages, PlainTextBecomesRichTextWithEveryCharacterKept) {
  struct Case {
    const wchar_t* text;
    const char* body;
  } cases[] = {{L"a\r\nb\nc\rd", "a\\par\nb\\par\nc\\par\nd"},
               {L"{x}\\y\tz", "\\{x\\}\\\\y\\tab z"},
               {L"\u00e4\u20ac", "\\u228?\\u8364?"},
               {L"\uFFFD", "\\u-3?"}};
  for (const Case& c : cases) {
    const std::string rtf = PlainTextToRtf(c.text);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find(c.body), std::string::npos) << rtf;
  }
  std::wstring text;
  // The byte order mark chooses the decoding and is dropped from the text: EF BB BF for UTF-8, FF
  // FE for little-endian UTF-16. Without a mark the bytes must be valid UTF-8; E4 opens a
  // three-byte form that 'x' cannot continue, so the last input is refused.
  EXPECT_TRUE(DecodePlainText({0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA4}, text));
  EXPECT_EQ(text, L"h\u00e4");
  EXPECT_TRUE(DecodePlainText({0xFF, 0xFE, 'h', 0, 0xE4, 0}, text));
  EXPECT_EQ(text, L"h\u00e4");
  EXPECT_FALSE(DecodePlainText({'h', 0xE4, 'x'}, text)) << "not UTF-8";
}

TEST(WizardPages, TheContainerCarriesTheTextsAndTheDefaultBanners) {
  RuntimeInit();
  testing::ScratchFolder folder;
  folder.Write(L"licence.txt", "Licence {one}\n");
  folder.Write(L"lizenz.rtf", "{\\rtf1 Lizenz}");
  folder.Write(L"readme.txt", "Read me");
  Project project;
  std::wstring message;
  const std::string text = kProduct + "[wizard]\nlicence = { default = \"licence.txt\", 1031 = \"lizenz.rtf\" }\n";
  ASSERT_EQ(ParseProjectText(text, L"p.toml", folder / L"", project, message), 0u) << message;
  ResourceContainerWriter writer;
  ASSERT_EQ(AddWizardMedia(project, writer, message), 0u) << message;
  std::vector<uint8_t> container;
  ASSERT_EQ(writer.Build(&container), 0u);
  // Returns a copy of one entry's bytes, or "(none)" if data is still null after the lookup, so a
  // missing entry fails the comparison without a null being read.
  auto entry = [&](uint16_t type, uint16_t id, uint32_t language) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    FindResourceData(container.data(), type, id, language, &data, &size);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string("(none)");
  };
  // Language 0 holds the default text. It came from a plain file, so its braces are escaped and
  // its newline has become \par.
  EXPECT_NE(entry(kResourceRtf, kLicenceText, 0).find("Licence \\{one\\}\\par"), std::string::npos);
  EXPECT_EQ(entry(kResourceRtf, kLicenceText, 1031), "{\\rtf1 Lizenz}") << "rich text stays as it is";
  EXPECT_NE(entry(kResourceRtf, kInformationText, 0).find("Read me"), std::string::npos) << "the readme informs";
  // 499 * 58 * 3 is 86826 bytes of pixels at three bytes each; the entry must be larger, as a
  // bitmap also carries a header and pads its rows.
  EXPECT_GT(entry(kResourceBitmap, 64, 0).size(), 499u * 58u * 3u);
  EXPECT_GT(entry(kResourceBitmap, 65, 0).size(), 173u * 312u * 3u);
}

}  // namespace
}  // namespace vel::builder
