#include "builder/standard_sequences.h"

#include <utility>

#include "builder/record_ids.h"

namespace vel::builder {
namespace {

RawValue Text(std::wstring text) {
  RawValue v;
  v.kind = RawValue::Kind::String;
  v.text = std::move(text);
  return v;
}

ActionSpec Action(uint32_t tag, std::wstring name) {
  ActionSpec a;
  a.tag = tag;
  a.name = name;
  a.fields.emplace_back(L"Name", Text(std::move(name)));
  return a;
}

ActionSpec SetVariable(std::wstring name, std::wstring variable, std::wstring value) {
  ActionSpec a = Action(MakeTag("a213"), std::move(name));
  a.fields.emplace_back(L"SymbolName", Text(std::move(variable)));
  a.fields.emplace_back(L"Value", Text(std::move(value)));
  return a;
}

// The run modes of VlsRunMode and the names of their branches.
struct Mode {
  int number;
  const wchar_t* name;
};
constexpr Mode kModes[] = {{1, L"Install"}, {2, L"Remove"}, {3, L"Register"}, {4, L"Repair"}, {5, L"Resume"}};

}  // namespace

std::vector<SequenceSpec> StandardMainSequences() {
  std::vector<SequenceSpec> out;
  SequenceSpec main;
  main.name = kStandardMainSequence;
  for (const Mode& m : kModes) {
    std::wstring branch = main.name + L"." + m.name;
    ActionSpec transfer = Action(MakeTag("a002"), L"To" + std::wstring(m.name));
    transfer.fields.emplace_back(L"Condition", Text(L"VlsRunMode = " + std::to_wstring(m.number)));
    transfer.fields.emplace_back(L"Target", Text(L"aseq:" + branch));
    main.actions.push_back(std::move(transfer));

    SequenceSpec s;
    s.name = branch;
    s.actions.push_back(SetVariable(L"Branch" + std::wstring(m.name), kBranchVariable, m.name));
    // A first installation records its date; the later runs of the installed copy keep it.
    if (m.number == 1) s.actions.push_back(SetVariable(L"InstallDate", L"InstallDate", L"<$sysval(26,0)>"));
    out.push_back(std::move(s));
  }
  // Mode 0 (none given and not a fresh package) has no branch: the run ends here.
  main.actions.push_back(Action(MakeTag("a004"), L"NoMode"));
  out.insert(out.begin(), std::move(main));
  return out;
}

SequenceSpec StandardExecuteSequence() {
  SequenceSpec s;
  s.name = kStandardExecuteSequence;
  s.actions.push_back(SetVariable(L"Finished", kFinishVariable, L"<" + std::wstring(kBranchVariable) + L">"));
  return s;
}

}  // namespace vel::builder
