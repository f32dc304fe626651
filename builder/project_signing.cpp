/*
 * Fills the signing settings from the optional [signing] table, leaving them untouched when it is
 * absent, and accepts exactly one of two sources: a 'pkcs12' file, or a 'certificate' with its
 * 'key'.
 */
#include "builder/project_signing.h"

namespace vel::builder {

using project_read::Fail;
using project_read::TableReader;

void ReadSigning(TableReader& root, SigningSpec& signing) {
  const toml::table* table = root.OptTable("signing");
  if (!table) return;
  TableReader t(*table, L"signing");
  t.Expect({"certificate", "key", "pkcs12", "password_env"});
  signing.pos = t.pos();
  signing.certificate = t.OptString("certificate").value_or(L"");
  signing.key = t.OptString("key").value_or(L"");
  signing.pkcs12 = t.OptString("pkcs12").value_or(L"");
  signing.passwordEnv = t.OptString("password_env").value_or(L"");
  if (!signing.pkcs12.empty() && (!signing.certificate.empty() || !signing.key.empty()))
    Fail(signing.pos, L"[signing] names either 'pkcs12' or 'certificate' and 'key', not both");
  // The check above has excluded a mix, so what fails here is an incomplete pair or an empty
  // table.
  if (signing.pkcs12.empty() && (signing.certificate.empty() || signing.key.empty()))
    Fail(signing.pos, L"[signing] needs 'certificate' and 'key', or 'pkcs12'");
  t.Finish();
}

}  // namespace vel::builder
