#include "support/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

void check(bool ok, const char* what)
{
    if (ok)
        return;
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error(std::string(what) + ": " + reason);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

std::string pemOf(const std::function<int(BIO*)>& write)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr && write(bio.get()) == 1, "PEM_write");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string keyPem(EVP_PKEY* key)
{
    return pemOf([key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string certificatePemOf(X509* certificate)
{
    return pemOf([certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate); });
}

Key readKey(const std::string& pem)
{
    const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    check(key != nullptr, "PEM_read_bio_PrivateKey");
    return key;
}

Certificate readCertificate(const std::string& pem)
{
    const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Certificate certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    check(certificate != nullptr, "PEM_read_bio_X509");
    return certificate;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "X509_add_ext");
}

struct Signer {
    X509* certificate; // null: the new certificate signs itself
    EVP_PKEY* key;
};

// A certificate for key named commonName; a CA's when altNames is empty.
Certificate newCertificate(const std::string& commonName, EVP_PKEY* key, const std::vector<std::string>& altNames,
                           Signer signer, bool expired)
{
    Certificate certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* const self = certificate.get();
    X509* const issuer = signer.certificate != nullptr ? signer.certificate : self;
    std::uint64_t serial = 0;
    check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "RAND_bytes");
    check(X509_set_version(self, X509_VERSION_3) == 1
              && ASN1_INTEGER_set_uint64(X509_get_serialNumber(self), serial >> 1) == 1,
          "X509_set_version");
    const long hour = 3600;
    check(X509_gmtime_adj(X509_getm_notBefore(self), expired ? -48 * hour : -hour) != nullptr
              && X509_gmtime_adj(X509_getm_notAfter(self), expired ? -24 * hour : 24 * hour) != nullptr,
          "X509_gmtime_adj");
    X509_NAME* const name = X509_get_subject_name(self);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0)
              == 1,
          "X509_NAME_add_entry_by_txt");
    check(X509_set_issuer_name(self, X509_get_subject_name(issuer)) == 1 && X509_set_pubkey(self, key) == 1,
          "X509_set_issuer_name");

    const bool authority = altNames.empty();
    addExtension(self, issuer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(self, issuer, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    addExtension(self, issuer, NID_subject_key_identifier, "hash");
    addExtension(self, issuer, NID_authority_key_identifier, "keyid:always");
    if (!authority) {
        addExtension(self, issuer, NID_ext_key_usage, "serverAuth");
        std::string list;
        for (const std::string& altName : altNames)
            list += (list.empty() ? "" : ",") + altName;
        addExtension(self, issuer, NID_subject_alt_name, list);
    }
    check(X509_sign(self, signer.key != nullptr ? signer.key : key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

// Authorities of one process never share a name, so a certificate of one is
// never mistaken for a certificate of another with a broken signature.
std::string nextAuthorityName()
{
    static std::atomic<int> count {0};
    return "Trawlik test authority " + std::to_string(++count);
}

} // namespace

TestAuthority::TestAuthority()
{
    const Key key = newKey();
    const Certificate certificate = newCertificate(nextAuthorityName(), key.get(), {}, {nullptr, nullptr}, false);
    m_certificatePem = certificatePemOf(certificate.get());
    m_privateKeyPem = keyPem(key.get());
}

void TestAuthority::SaveCertificate(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << m_certificatePem;
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

TlsIdentity TestAuthority::Issue(const std::vector<std::string>& altNames, bool expired) const
{
    const Key authorityKey = readKey(m_privateKeyPem);
    const Certificate authority = readCertificate(m_certificatePem);
    const Key key = newKey();
    const Certificate certificate
        = newCertificate("Trawlik test server", key.get(), altNames, {authority.get(), authorityKey.get()}, expired);
    return {certificatePemOf(certificate.get()), keyPem(key.get())};
}

TlsIdentity TestAuthority::SelfSigned(const std::vector<std::string>& altNames)
{
    const Key key = newKey();
    const Certificate certificate
        = newCertificate("Trawlik self-signed server", key.get(), altNames, {nullptr, nullptr}, false);
    return {certificatePemOf(certificate.get()), keyPem(key.get())};
}

} // namespace testsupport
