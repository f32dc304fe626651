/* The worked example of an extension library (docs/extension-library.md):
 * a licence-key check and a function that the package calls as an action.
 *
 *  - Event 11 (the folder checks passed) reads the variable LicenseKey and
 *    refuses the installation unless the key has the form AAAA-BBBB-CCCC
 *    whose characters' sum is a multiple of 7; it writes why to the setup's
 *    log and leaves the reason in the variable LicenceProblem.
 *  - The export CustomerIdW (action a208 with the function "CustomerId")
 *    takes the name of a variable and a few words, and stores in that
 *    variable an identifier made from the words and the product's name.
 *
 * It includes nothing of the setup's but external/extension_abi.h. */
#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include "external/extension_abi.h"

#define EXPORT __declspec(dllexport)

static int KeyIsValid(const wchar_t* key) {
  if (wcslen(key) != 14 || key[4] != L'-' || key[9] != L'-') return 0;
  unsigned sum = 0;
  for (int i = 0; i < 14; ++i) {
    if (i == 4 || i == 9) continue;
    wchar_t c = key[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z'))) return 0;
    sum += (unsigned)c;
  }
  return sum % 7 == 0;
}

/* The answer to event 11: VEX_REFUSE for a missing or wrong key. */
static int64_t CheckLicence(VexContext* context) {
  const VexInterface* setup = context->functions;
  wchar_t key[64];
  setup->ExpandSymbol(context, L"LicenseKey", key, 64);
  if (KeyIsValid(key)) {
    setup->Trace(context, L"licence check: key accepted");
    return 0;
  }
  /* The key itself stays out of the log, as the setup keeps hidden variables out. */
  setup->Trace(context, L"licence check: the key (%u characters) is refused", (unsigned)wcslen(key));
  setup->SetSymbol(context, L"LicenceProblem", L"The licence key is not valid.");
  return VEX_REFUSE;
}

EXPORT BOOL VEX_CALL VexHandlerW(VexEvent* event, VexContext* context, intptr_t argument, void* engineState) {
  (void)argument;
  (void)engineState;
  switch (event->event) {
    case VEX_EVENT_VERSION:
      event->result = 3100; /* the interface this library was written against */
      return TRUE;
    case VEX_EVENT_INITIALISE:
      context->functions->Trace(context, L"licence check loaded (setup interface %u)",
                                context->functions->InterfaceVersion(context));
      return TRUE;
    case VEX_EVENT_FOLDERS_CHECKED:
      event->result = CheckLicence(context);
      return TRUE;
    default:
      return TRUE; /* every other event: nothing to say */
  }
}

/* CustomerId VARIABLE WORD...: VARIABLE := the product name, then the
 * initials of the words, upper case ("Example Product-JS" for "Jane Smith").
 * 87 (ERROR_INVALID_PARAMETER) without a variable or a word. */
EXPORT uint32_t VEX_CALL CustomerIdW(VexContext* context, uint32_t argc, wchar_t** argv) {
  if (argc < 2) return ERROR_INVALID_PARAMETER;
  wchar_t id[256];
  context->functions->ExpandText(context, L"<ProductName>-", id, 200);
  size_t at = wcslen(id);
  for (uint32_t i = 1; i < argc && at + 1 < 256; ++i) {
    wchar_t c = argv[i][0];
    if (c >= L'a' && c <= L'z') c = (wchar_t)(c - L'a' + L'A');
    if (c) id[at++] = c;
  }
  id[at] = 0;
  return context->functions->SetSymbol(context, argv[0], id) ? 0 : ERROR_NOT_FOUND;
}
