#include "builder/action_kinds.h"

namespace vel::builder {
namespace {

constexpr ActionKind kKinds[] = {
    {L"none", "a000", 512},          {L"run_sequence", "a001", 513}, {L"transfer", "a002", 514},
    {L"previous", "a003", 515},      {L"terminate", "a004", 516},    {L"jump", "a006", 524},
    {L"set_option", "a207", 525},    {L"set_variable", "a213", 571}, {L"find_file", "a214", 572},
    // Written by tag only, until their own keys come.
    {nullptr, "a200", 517}, {nullptr, "a201", 518}, {nullptr, "a202", 519}, {nullptr, "a203", 522},
    {nullptr, "a204", 527}, {nullptr, "a212", 570},
    // The process actions and the item actions (the standard sequences use them).
    {nullptr, "a100", 528}, {nullptr, "a101", 529}, {nullptr, "a102", 530}, {nullptr, "a104", 532},
    {nullptr, "a105", 533}, {nullptr, "a106", 534}, {nullptr, "a107", 535}, {nullptr, "a108", 536},
    {nullptr, "a109", 537}, {nullptr, "a110", 538}, {nullptr, "a111", 539}, {nullptr, "a113", 541},
    {nullptr, "a114", 542}, {nullptr, "a115", 543}, {nullptr, "a116", 544}, {nullptr, "a117", 545},
    {nullptr, "a118", 546}, {nullptr, "a119", 547}, {nullptr, "a120", 548}, {nullptr, "a121", 549},
    {nullptr, "a122", 550}, {nullptr, "a123", 551}, {nullptr, "a124", 552}, {nullptr, "a135", 573},
    {nullptr, "a136", 574}, {nullptr, "a137", 526}, {nullptr, "a141", 567}, {nullptr, "a142", 565},
    {nullptr, "a143", 575}, {nullptr, "a144", 576},
};

uint32_t TagOf(const char* text) {
  uint32_t tag = 0;
  for (int i = 0; i < 4; ++i) tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return tag;
}

}  // namespace

const ActionKind* FindActionKind(std::wstring_view nameOrTag) {
  for (const ActionKind& k : kKinds) {
    if (k.name && nameOrTag == k.name) return &k;
    if (nameOrTag.size() == 4 && TagOf(k.tag) == (static_cast<uint32_t>(nameOrTag[0] & 0xFF) |
                                                  static_cast<uint32_t>(nameOrTag[1] & 0xFF) << 8 |
                                                  static_cast<uint32_t>(nameOrTag[2] & 0xFF) << 16 |
                                                  static_cast<uint32_t>(nameOrTag[3] & 0xFF) << 24))
      return &k;
  }
  return nullptr;
}

uint32_t DefaultDescriptionId(uint32_t tag) {
  for (const ActionKind& k : kKinds)
    if (TagOf(k.tag) == tag) return k.descriptionId;
  return 0;
}

}  // namespace vel::builder
