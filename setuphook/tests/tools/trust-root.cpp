// Adds a DER certificate to the Root stores of the (wine) machine and user, so that WinHTTP accepts
// the test server's certificate through normal chain validation.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fputs("usage: trust-root <certificate.der>\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    // A file that cannot be opened yields an empty vector, which the check below reports.
    const std::vector<char> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (der.empty()) {
        std::fputs("cannot read the certificate\n", stderr);
        return 1;
    }
    int added = 0;
    // Tries the machine's and the user's Root store; a store that cannot be opened is skipped.
    for (const DWORD location : {DWORD {CERT_SYSTEM_STORE_LOCAL_MACHINE}, DWORD {CERT_SYSTEM_STORE_CURRENT_USER}}) {
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, L"Root");
        if (!store)
            continue;
        // REPLACE_EXISTING lets the tool run again with the same certificate.
        if (CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(der.data()),
                                             static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                             nullptr))
            ++added;
        CertCloseStore(store, 0);
    }
    // Succeeds if at least one store took the certificate; GetLastError then shows the last failed
    // call.
    if (added == 0) {
        std::fprintf(stderr, "could not add the certificate (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}
