#pragma once
// Packages for the run driver's tests, made by the package builder: a product
// whose first sequence ("Main") sets the variable Marker and whose second
// ("Execute") appends to it, a sequence whose transfer leads nowhere
// ("Broken", it ends with -2), and two stored files.
#include <windows.h>

#include <string>
#include <vector>

#include "builder/package_builder.h"
#include "tests/builder/builder_test_support.h"
#include "tests/setup/setup_package_support.h"
#include "tests/setup/setup_test_support.h"
#include "setup/setup_state.h"
#include "variables/symbols.h"

namespace vel::test {

inline constexpr const char* kRunProductCode = "{0D7E1B52-6A3C-4F19-8E2D-5B4A9C1F7E63}";
inline constexpr const char* kRunProductName = "Run Driver Test";

// The fields of an "a213" action (set variable) that every CPU and platform runs.
inline std::string SetVariableFields(const std::string& name, const std::string& variable, const std::string& value) {
  return "[0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, \"" + name + "\", \"\", \"" + name + "\", \"\", \"" + variable + "\", \"" +
         value + "\"]";
}

// logName keeps the final log names of different test programs apart.
inline std::string RunProject(const std::string& logName, const std::string& productCode = kRunProductCode) {
  return std::string("[product]\nname = \"") + kRunProductName +
         "\"\nversion = \"1.0\"\npublisher = \"Example\"\nproduct_code = \"" + productCode +
         "\"\n"
         "default_folder = \"<ProgramFilesFolder>\\\\Run Driver Test\"\nlanguages = [1033]\n"
         "log_name = \"" + logName + "\"\n"
         "main_sequence = \"aseq:Main\"\nexecute_sequence = \"aseq:Execute\"\n"
         "[[variables]]\nname = \"Marker\"\nvalue = \"none\"\n"
         "[[stored_files]]\nsource = \"tools/first.bin\"\n"
         "[[stored_files]]\nsource = \"tools/second.bin\"\n"
         "[archive]\nformat = \"zlib\"\n"
         "[[records]]\ntype = \"aseq\"\nname = \"Main\"\nfields = [\"Main\", [\"a213:SetMarker\"], 0]\n"
         "[[records]]\ntype = \"a213\"\nname = \"SetMarker\"\nfields = " +
         SetVariableFields("SetMarker", "Marker", "main ran") +
         "\n"
         "[[records]]\ntype = \"aseq\"\nname = \"Execute\"\nfields = [\"Execute\", [\"a213:SetAfter\"], 0]\n"
         "[[records]]\ntype = \"a213\"\nname = \"SetAfter\"\nfields = " +
         SetVariableFields("SetAfter", "Marker", "<Marker>, execute ran") +
         "\n"
         "[[records]]\ntype = \"aseq\"\nname = \"Broken\"\nfields = [\"Broken\", [\"a002:Nowhere\"], 0]\n"
         "[[records]]\ntype = \"a002\"\nname = \"Nowhere\"\n"
         "fields = [0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, \"Nowhere\", \"\", \"\", \"\", \"0x1234\"]\n";
}

// Builds folder\out\Setup.exe from runtime; the setup program's path goes to
// package.
inline DWORD BuildRunPackage(const ScratchFolder& folder, const std::string& logName, const std::wstring& runtime,
                             std::wstring& package, std::wstring& message) {
  folder.Write(L"tools\\first.bin", StoredFileBytes(1));
  folder.Write(L"tools\\second.bin", StoredFileBytes(2));
  folder.Write(L"project.toml", RunProject(logName));
  builder::BuildOptions options;
  options.projectPath = folder / L"project.toml";
  options.outputPath = folder / L"out\\Setup.exe";
  options.runtimePath = runtime;
  builder::BuildReport report;
  DWORD error = builder::BuildPackage(options, report, message);
  package = report.outputs.empty() ? std::wstring() : report.outputs.front();
  return error;
}

// What InitSymbols does for the mirrored state: the run-state fields into
// their built-in variables (502 to 510), which the readers reload from once
// the run has begun.
inline void PublishMirroredState(SetupDatabase& db, const SetupState& state) {
  SetSymbolInteger(db, 502, static_cast<int32_t>(state.ExitCode));
  SetSymbolInteger(db, 505, static_cast<int32_t>(state.QuietLevel));
  SetSymbolInteger(db, 506, state.RebootOption);
  SetSymbolInteger(db, 507, static_cast<int32_t>(state.RebootNeeded));
  SetSymbolInteger(db, 508, static_cast<int32_t>(state.SetupMode));
  SetSymbolInteger(db, 509, state.InstallStatus);
  SetSymbolInteger(db, 510, static_cast<int32_t>(state.DeferredReplace));
}

// The trace lines of a log with this code, each as its fields after the
// header, in order.
inline std::vector<std::string> AllTraceFields(const std::string& log, const char* code) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(log)) {
    if (line.compare(0, 8, code) != 0) continue;
    size_t at = line.find('|');
    for (int i = 0; i < 2 && at != std::string::npos; ++i) at = line.find('|', at + 1);
    std::string fields = at == std::string::npos ? std::string() : line.substr(at + 1);
    if (!fields.empty() && fields.back() == '\r') fields.pop_back();
    out.push_back(fields);
  }
  return out;
}

// Files of the folder whose names match the pattern (FindFirstFileW syntax).
inline std::vector<std::wstring> MatchingFiles(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

}  // namespace vel::test
