// e2e_trust_root.exe CERT.der: makes a certificate a trusted root of the
// machine (the local machine's "Root" store), as an administrator does for a
// company's own certificate authority; the download test trusts the
// certificate of its HTTPS server this way. Exit code 0 when it is in the
// store, else the error.
#include <windows.h>

#include <wincrypt.h>

#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: e2e_trust_root CERT.der\n");
    return 87;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  std::vector<BYTE> der(65536);
  DWORD got = 0;
  const BOOL read = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &got, nullptr);
  CloseHandle(file);
  if (!read || got == 0) return ERROR_READ_FAULT;
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) return static_cast<int>(GetLastError());
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), got,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD error = added ? 0 : GetLastError();
  CertCloseStore(store, 0);
  return static_cast<int>(error);
}
