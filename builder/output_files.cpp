/*
 * Makes the missing folders of a path one by one, from the root down.
 */
#include "builder/output_files.h"

#include "builder/file_facts.h"

namespace vel::builder {

Status EnsureFolder(const std::wstring& folder) {
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != L'\\' && folder[i] != L'/') continue;
    std::wstring prefix = folder.substr(0, i);
    FileFacts facts;
    if (prefix.empty() || prefix.back() == L':' || ReadPathFacts(prefix, facts) == 0) continue;
    Status error = MakeFolder(prefix);
    // Something else may have made the folder since the check above; that counts as success.
    if (error && error != status::kAlreadyExists) return error;
  }
  return 0;
}

}  // namespace vel::builder
