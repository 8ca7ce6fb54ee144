#include "support/tls_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace network_testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr newKey() {
    // prime256v1 is the P-256 curve; a null result is checked by the caller.
    return KeyPtr(EVP_EC_gen("prime256v1"), &EVP_PKEY_free);
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Setting the issuer in the context lets extensions such as authorityKeyIdentifier keyid read
    // the issuer's subject key identifier.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
        return false;
    }
    // X509_add_ext copies the extension, so it is freed here either way.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

CertPtr newCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                EVP_PKEY* issuerKey, bool isCa) {
    CertPtr cert(X509_new(), &X509_free);
    // Value 2 means an X.509 v3 certificate, needed for the extensions added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour in the past to seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is self-signed: its issuer name is its own subject, and
    // callers pass its own key as issuerKey.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        // A CA gets critical basic constraints, certificate and CRL signing usage, and a subject
        // key identifier, which the server certificate refers to through keyid.
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        ok = ok && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // The loopback IP in the subject alternative name is what clients match when connecting to
        // 127.0.0.1.
        ok = ok && addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Any failed extension or signature gives a null certificate.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return CertPtr(nullptr, &X509_free);
    }
    return cert;
}

bool writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        return false;
    }
    // Writes the certificate when one is given, otherwise the unencrypted private key.
    bool ok = cert ? PEM_write_X509(file, cert) == 1
                   : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose is checked as well, since buffered data is flushed there.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

TlsFixture::TlsFixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "letterpad-tls-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        return;
    }
    directory_ = pattern;
    auto caKey = newKey();
    // This key signs only its own certificate, so the server certificate does not chain to it.
    auto otherKey = newKey();
    auto serverKey = newKey();
    if (!caKey || !otherKey || !serverKey) {
        return;
    }
    auto ca = newCert(caKey.get(), "letterpad test CA", 1, nullptr, caKey.get(), true);
    auto other = newCert(otherKey.get(), "letterpad other CA", 2, nullptr, otherKey.get(), true);
    if (!ca || !other) {
        return;
    }
    // Serials 1, 2 and 3 keep the three certificates distinct.
    auto server = newCert(serverKey.get(), "127.0.0.1", 3, ca.get(), caKey.get(), false);
    // The && chain stops at a missing server certificate or the first failed write, leaving ok_
    // false.
    ok_ = server && writePem(caFile(), ca.get(), nullptr) &&
          writePem(otherCaFile(), other.get(), nullptr) &&
          writePem(certFile(), server.get(), nullptr) &&
          writePem(keyFile(), nullptr, serverKey.get());
}

TlsFixture::~TlsFixture() {
    // An empty directory_ means mkdtemp failed and there is nothing to remove.
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

std::filesystem::path TlsFixture::writeFile(const std::string& name,
                                            const std::string& contents) const {
    auto path = directory_ / name;
    // Overwrites any file of that name in the directory.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// Binding to port 0 lets the kernel pick a free port, read back with getsockname. The socket is
// closed before returning, so the port is free but not reserved. Returns 0 on any failure.
int unusedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace network_testing
