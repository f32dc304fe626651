/*
 * Keeps one constant table that ties an action's friendly name, its four-character tag and the id
 * of its built-in status text together, and answers lookups by scanning it from the top. Text from
 * a project goes through FindActionKind, which takes either spelling. A caller that already holds
 * a packed tag uses DefaultDescriptionId. Both compare tags as 32-bit numbers in the byte order
 * TagOf sets, so the two must change together.
 */
#include "builder/action_kinds.h"

namespace vel::builder {
namespace {

// Each tag needs at least four characters, because TagOf reads four without looking for the end. A
// row with a null name is found by its tag alone and stays out of the list of names.
constexpr ActionKind kKinds[] = {
    {L"none", "a000", 512},          {L"run_sequence", "a001", 513}, {L"transfer", "a002", 514},
    {L"previous", "a003", 515},      {L"terminate", "a004", 516},    {L"jump", "a006", 524},
    // Another product removed through its uninstall entry; its fields by name.
    {L"remove_product", "a210", 568},
    {L"set_option", "a207", 525},    {L"set_variable", "a213", 571}, {L"find_file", "a214", 572},
    // Written by tag only, until their own keys come.
    {nullptr, "a200", 517}, {nullptr, "a201", 518}, {nullptr, "a202", 519}, {nullptr, "a203", 522},
    {nullptr, "a204", 527}, {nullptr, "a212", 570},
    // The process actions, which frame an installation (they add no fields).
    {L"prepare", "a100", 528},          {L"complete", "a101", 529},
    {L"remove_add_ons", "a102", 530},   {L"redirect_folders", "a104", 532},
    {L"plan_components", "a105", 533},  {L"register_product", "a106", 534},
    {L"query_cancel", "a107", 535},     {L"check_access", "a108", 536},
    {L"check_requirements", "a109", 537}, {L"check_options", "a110", 538},
    {L"check_processes", "a111", 539},  {L"load_registration", "a113", 541},
    {L"save_registration", "a114", 542}, {L"init_options", "a137", 526},
    {L"download_packages", "a141", 567}, {L"resolve_paths", "a142", 565},
    {L"check_prerequisites", "a143", 575}, {L"install_prerequisites", "a144", 576},
    {L"repair_add_ons", "a145", 577},
    // The item actions: each applies one kind of install item in one direction.
    {L"install_files", "a115", 543},    {L"remove_files", "a116", 544},
    {L"create_shortcuts", "a117", 545}, {L"remove_shortcuts", "a118", 546},
    {L"install_registry", "a119", 547}, {L"remove_registry", "a120", 548},
    {L"install_ini", "a121", 549},      {L"remove_ini", "a122", 550},
    {L"install_environment", "a123", 551}, {L"remove_environment", "a124", 552},
    {L"register_files", "a125", 553},   {L"unregister_files", "a126", 554},
    {L"create_folders", "a135", 573},   {L"remove_folders", "a136", 574},
    {L"pause_services", "a127", 555},   {L"resume_services", "a128", 556},
    {L"create_services", "a131", 559},  {L"delete_services", "a132", 560},
    {L"start_services", "a133", 561},   {L"stop_services", "a134", 562},
    {L"publish_assemblies", "a138", 520}, {L"unpublish_assemblies", "a139", 521},
    // Programs and scripts.
    {L"run_program", "a206", 564},      {L"run_script", "a205", 563},
    {L"run_after_restart", "a211", 569}, {L"call_library", "a208", 566},
    // Downloads: one file (the web package's packages are download_packages).
    {L"download_file", "a209", 523},
};

// The first character lands in the lowest byte: "a213" becomes 0x33313261. The step through
// uint8_t keeps a negative char from spreading its sign bit over the higher bytes.
uint32_t TagOf(const char* text) {
  uint32_t tag = 0;
  for (int i = 0; i < 4; ++i) tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return tag;
}

}  // namespace

const ActionKind* FindActionKind(std::wstring_view nameOrTag) {
  for (const ActionKind& k : kKinds) {
    // The null test has to come first: comparing the view with a null pointer would read through
    // it.
    if (k.name && nameOrTag == k.name) return &k;
    // The size test guards the four index reads that follow. The expression packs the characters
    // as TagOf does, first one lowest.
    if (nameOrTag.size() == 4 && TagOf(k.tag) == (static_cast<uint32_t>(nameOrTag[0] & 0xFF) |
                                                  static_cast<uint32_t>(nameOrTag[1] & 0xFF) << 8 |
                                                  static_cast<uint32_t>(nameOrTag[2] & 0xFF) << 16 |
                                                  static_cast<uint32_t>(nameOrTag[3] & 0xFF) << 24))
      return &k;
  }
  return nullptr;
}

std::wstring FriendlyActionNames() {
  std::wstring out;
  for (const ActionKind& k : kKinds)
    if (k.name) out += (out.empty() ? L"" : L", ") + std::wstring(k.name);
  return out;
}

// The tag must be packed as TagOf packs it: 0x33313261, for "a213", gives 571.
uint32_t DefaultDescriptionId(uint32_t tag) {
  for (const ActionKind& k : kKinds)
    if (TagOf(k.tag) == tag) return k.descriptionId;
  return 0;
}

}  // namespace vel::builder
