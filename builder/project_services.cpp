// [[services]]: services the package creates, or services of the machine it
// stops, starts, pauses, resumes or deletes around the installation.
#include "builder/project_items.h"

namespace vel::builder {
namespace {

using namespace project_read;

// The manager's limit for service names.
constexpr size_t kMaxServiceName = 256;

// delayed_auto is not a start type of its own: it is the automatic type 2 with a flag above the
// low 16 bits, so ReadDefinition stores 0x10002. Code that hands the start type to the service
// manager has to split the flag off first.
constexpr NamedValue kStartTypes[] = {
    {L"auto", 2}, {L"delayed_auto", 2 | 0x10000}, {L"demand", 3}, {L"disabled", 4}};
constexpr NamedValue kServiceTypes[] = {{L"own_process", 0x10}, {L"share_process", 0x20}};
constexpr NamedValue kErrorControls[] = {{L"ignore", 0}, {L"normal", 1}, {L"severe", 2}, {L"critical", 3}};
constexpr NamedValue kFailureTypes[] = {{L"none", 0}, {L"restart", 1}, {L"reboot", 2}, {L"run_command", 3}};
// One bit for each operation, so that a list folds into a single mask. ReadOperations and the
// defaults in ReadService use the same bits as plain numbers; a change here has to be made there
// too.
constexpr NamedValue kOperations[] = {
    {L"start", 0x1}, {L"stop", 0x2}, {L"continue", 0x4}, {L"pause", 0x8}, {L"delete", 0x20}};

// The keys that only a service the package defines can have.
constexpr std::string_view kDefinitionKeys[] = {"display_name", "description", "start", "type", "error_control",
                                                "account", "password_variable", "load_order_group",
                                                "dependencies", "failure"};

// Collects every objection to the name before reporting one message. The length is counted in
// wchar_t units: 256 still passes, 257 does not.
void CheckServiceName(TableReader& t, std::string_view key, const std::wstring& name) {
  CheckNotEmpty(t, key, name);
  // The manager refuses slashes and names longer than its limit; control
  // characters would not survive the registry's key names either.
  bool bad = name.size() > kMaxServiceName;
  for (wchar_t c : name) bad = bad || c == L'/' || c == L'\\' || c < 0x20;
  if (bad)
    Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' must be a service name of at most 256 characters without "
                        L"'/', '\\' or control characters, not '" + name + L"'");
}

// Turns a list of operation names into a mask. The fallback stands in only for a missing key: a
// list without elements gives 0, so on_install = [] switches off the operations a created service
// gets by default.
uint32_t ReadOperations(TableReader& t, std::string_view key, uint32_t fallback) {
  const toml::array* list = t.OptArray(key);
  if (!list) return fallback;
  uint32_t ops = 0;
  for (const toml::node& e : *list) {
    std::wstring text = t.String(e, key);
    // 0 means "no name matched", which works because no entry of kOperations has the value 0.
    uint32_t op = 0;
    for (const NamedValue& v : kOperations)
      if (text == v.name) op = static_cast<uint32_t>(v.value);
    if (!op)
      Fail(PosOf(e.source()), L"key '" + t.KeyPath(key) + L"' takes start, stop, continue, pause and delete, not '" +
                                  text + L"'");
    // Only the set of operations is kept, not their order or number: ["stop", "start", "stop"]
    // gives 0x2 | 0x1 = 0x3.
    ops |= op;
  }
  // Each action performs one operation, in the order of the sequence: these
  // pairs would undo each other within one run.
  if ((ops & 0x4) && (ops & 0x8))
    Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' cannot both pause and continue the service");
  // Stop with delete stays allowed; 0x2 | 0x20 is what removal does by default.
  if ((ops & 0x20) && (ops & 0x1))
    Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' cannot both start and delete the service");
  return ops;
}

// Reads the optional failure table of a service. Without the table the fields of the spec stay as
// they were constructed.
void ReadFailure(TableReader& owner, ServiceSpec& s) {
  const toml::table* table = owner.OptTable("failure");
  if (!table) return;
  TableReader t(*table, owner.KeyPath("failure"));
  t.Expect({"reset_period", "command", "reboot_message", "actions"});
  s.resetPeriod = ReadU32(t, "reset_period", 0);
  // Read before the actions, since the loop below checks run_command against it.
  s.failureCommand = t.OptString("command").value_or(L"");
  if (auto text = OptLocalText(t, "reboot_message")) s.rebootMessage = *text;
  if (const toml::array* actions = t.OptTableArray("actions")) {
    size_t index = 0;
    for (const toml::node& e : *actions) {
      TableReader a(*e.as_table(), Indexed(t.KeyPath("actions"), index++));
      a.Expect({"action", "delay"});
      ServiceFailureAction fa;
      fa.type = static_cast<uint32_t>(ReadNamed(a, "action", kFailureTypes, 1));
      fa.delay = ReadU32(a, "delay", 0);
      a.Finish();
      // Type 3 is run_command in kFailureTypes. The command belongs to the service and is shared
      // by its actions, so it is missing for each of them or for none. An empty string counts as
      // missing.
      if (fa.type == 3 && s.failureCommand.empty())
        Fail(a.pos(), L"[" + a.path() + L"]: the action run_command needs failure.command");
      s.failureActions.push_back(fa);
    }
  }
  t.Finish();
}

// Reads the configuration of a service the package creates; ReadService calls it only when a
// program is given. The name must be set already, because it becomes the display name when the
// project gives none.
void ReadDefinition(TableReader& t, ServiceSpec& s) {
  if (auto text = OptLocalText(t, "display_name")) s.displayName = *text;
  else s.displayName.defaultText = s.name;
  if (auto text = OptLocalText(t, "description")) s.description = *text;
  s.startType = static_cast<uint32_t>(ReadNamed(t, "start", kStartTypes, 3));
  s.serviceType = static_cast<uint32_t>(ReadNamed(t, "type", kServiceTypes, 0x10));
  s.errorControl = static_cast<uint32_t>(ReadNamed(t, "error_control", kErrorControls, 1));
  s.account = t.OptString("account").value_or(L"");
  s.passwordVariable = t.OptString("password_variable").value_or(L"");
  // Only this direction is an error: an account without a password variable is accepted. That the
  // variable exists and is hidden is checked later, by CheckPasswordVariable, which needs the
  // project.
  if (!s.passwordVariable.empty() && s.account.empty())
    Fail(t.KeyPos("password_variable"), L"key '" + t.KeyPath("password_variable") + L"' needs an account");
  s.loadOrderGroup = t.OptString("load_order_group").value_or(L"");
  if (const toml::array* deps = t.OptArray("dependencies")) {
    for (const toml::node& e : *deps) {
      // Names are kept in the order of the project and with any leading "+" left on. Apart from
      // emptiness, the only thing refused is the character U+001F.
      std::wstring dep = t.String(e, "dependencies");
      // A group is named with a leading "+".
      if (dep.empty() || dep.find(L'\x1F') != std::wstring::npos)
        Fail(PosOf(e.source()), L"key '" + t.KeyPath("dependencies") + L"' holds an empty or invalid name");
      s.dependencies.push_back(dep);
    }
  }
  ReadFailure(t, s);
}

// Looks the password variable up among the variables read so far, so the project's variables have
// to be read before its services. Names are compared without regard to case, and the first match
// decides.
void CheckPasswordVariable(const ServiceSpec& s, TableReader& t, const Project& project) {
  // This also covers services without a program: ReadDefinition did not run for them, so the field
  // is still empty.
  if (s.passwordVariable.empty()) return;
  for (const VariableSpec& v : project.variables) {
    if (!EqualsNoCase(v.name, s.passwordVariable)) continue;
    if (!v.hidden)
      Fail(t.KeyPos("password_variable"), L"key '" + t.KeyPath("password_variable") + L"': the variable '" +
                                              v.name + L"' must be hidden, since it holds a password");
    return;
  }
  Fail(t.KeyPos("password_variable"),
       L"key '" + t.KeyPath("password_variable") + L"' names the unknown variable '" + s.passwordVariable + L"'");
}

// Reads one entry of [[services]]. Whether 'program' is given decides the rest: with it the
// package creates the service and the definition keys apply; without it the entry only operates a
// service of the machine. Errors leave through Fail, so a returned spec has passed the checks.
ServiceSpec ReadService(TableReader& t, const Project& project) {
  t.Expect({"name", "program", "arguments", "display_name", "description", "start", "type", "error_control",
            "account", "password_variable", "load_order_group", "dependencies", "failure", "on_install",
            "on_remove", "component"});
  ServiceSpec s;
  s.pos = t.pos();
  s.name = t.RequireString("name");
  CheckServiceName(t, "name", s.name);
  s.program = t.OptString("program").value_or(L"");
  s.programPos = t.KeyPos("program");
  s.arguments = t.OptString("arguments").value_or(L"");
  // An empty string counts like a missing key, so program = "" also makes the definition keys an
  // error.
  if (s.program.empty()) {
    for (std::string_view key : kDefinitionKeys)
      if (t.Find(key))
        Fail(t.KeyPos(key), L"key '" + t.KeyPath(key) + L"' needs 'program': only a service the package creates "
                            L"has a configuration");
  } else {
    ReadDefinition(t, s);
  }
  CheckPasswordVariable(s, t, project);
  // A created service is stopped before its files are replaced and started
  // after; removal stops and deletes it.
  s.installOps = ReadOperations(t, "on_install", s.program.empty() ? 0 : 0x1 | 0x2);
  // A list in the project replaces the default as a whole and is not added to it: on_remove =
  // ["stop"] gives 0x2, and the service is then not deleted on removal.
  s.removeOps = ReadOperations(t, "on_remove", s.program.empty() ? 0 : 0x2 | 0x20);
  // Such an entry would neither create a service nor do anything to one. Two empty lists end here
  // as well, since both masks are 0.
  if (s.program.empty() && !s.installOps && !s.removeOps)
    Fail(s.pos, L"[" + t.path() + L"]: a service without 'program' needs on_install or on_remove");
  s.components = ReadComponents(t, project);
  t.Finish();
  return s;
}

}  // namespace

// Appends the services in project order. Each is checked against those already stored, so a
// duplicate is reported at the later of the two entries.
void ReadServices(TableReader& root, Project& project) {
  const toml::array* items = root.OptTableArray("services");
  if (!items) return;
  size_t index = 0;
  for (const toml::node& e : *items) {
    TableReader t(*e.as_table(), Indexed(L"services", index++));
    ServiceSpec s = ReadService(t, project);
    // Windows compares service names without regard to case, so "Spool" and "SPOOL" would be one
    // service.
    for (const ServiceSpec& other : project.services)
      if (EqualsNoCase(other.name, s.name)) Fail(t.KeyPos("name"), L"service '" + s.name + L"' is named twice");
    project.services.push_back(std::move(s));
  }
}

}  // namespace vel::builder
