#pragma once
// Certificates made up at test time, so that no key or certificate is kept in
// the sources and none ever expires: a certificate authority of a test's own,
// and server certificates that it signs for the names a test chooses.
//
//     TestAuthority authority;
//     authority.SaveCertificate(caFile);            // what the client trusts
//     ScriptedHttpServer server(script, authority.Issue({"IP:127.0.0.1"}));
//
// Keys are P-256, made with OpenSSL's C API.

#include <string>
#include <vector>

namespace testsupport {

// A server's certificate and private key, both PEM.
struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
};

class TestAuthority {
public:
    // A new key and a self-signed CA certificate with a name no other
    // authority of this process has.
    TestAuthority();

    const std::string& CertificatePem() const { return m_certificatePem; }
    // Writes the authority's certificate to path, PEM; throws when it cannot.
    void SaveCertificate(const std::string& path) const;

    // A server certificate signed by this authority. altNames are OpenSSL's
    // subjectAltName entries ("IP:127.0.0.1", "DNS:katalog.example"). A
    // certificate whose validity ended yesterday when expired.
    TlsIdentity Issue(const std::vector<std::string>& altNames, bool expired = false) const;

    // A certificate for altNames that signs itself, as no authority vouches for.
    static TlsIdentity SelfSigned(const std::vector<std::string>& altNames);

private:
    std::string m_certificatePem;
    std::string m_privateKeyPem;
};

} // namespace testsupport
