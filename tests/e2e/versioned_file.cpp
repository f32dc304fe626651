// e2e_versioned_N.exe: a program whose only purpose is its version resource
// (N.0.0.0) and its number, which makes the builds' contents differ.
#ifndef E2E_VERSION_MAJOR
#error E2E_VERSION_MAJOR must be defined
#endif

int main() { return E2E_VERSION_MAJOR; }
