/*
 * Compares file identities instead of path texts. The name filter is asked first, so that an input
 * it rules out costs no identity lookup.
 */
#include "builder/output_clash.h"

#include "builder/file_identity.h"

namespace vel::builder {

const BuildInput* InputAtOutput(const std::wstring& output, const std::vector<BuildInput>& inputs) {
  const FileIdentity target = IdentityOf(output);
  if (!target.known) return nullptr;  // nothing there yet: nothing to overwrite
  const OutputNameFilter filter(output);
  for (const BuildInput& input : inputs)
    if (filter.MayBe(input.path) && SameFile(IdentityOf(input.path), target)) return &input;
  return nullptr;
}

}  // namespace vel::builder
