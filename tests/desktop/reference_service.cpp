#include "reference_service.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "letter_service.h"

namespace desktop_testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Builds one v3 extension from its text form and appends it to cert. Issuer and subject are set in
// the context so values that refer to either can be resolved. Returns false if the text is
// rejected or the append fails, and ext is freed on both paths.
bool extend(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
        return false;
    }
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes a self-signed CA: the certificate names itself as issuer and is signed with
// issuerKey, which is then the same key. Otherwise it makes a leaf signed by issuerKey. Any
// extension or signing failure yields an empty Cert.
Cert makeCert(EVP_PKEY* key, const char* name, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    Cert cert(X509_new(), &X509_free);
    // Value 2 selects X.509 version 3, which the extensions added below require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour before now until 24 hours after.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    const bool ok =
        issuer ? extend(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
                     extend(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                     extend(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1")
               : extend(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                     extend(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return Cert(nullptr, &X509_free);
    }
    return cert;
}

// Writes cert as PEM when it is non-null, otherwise key as an unencrypted private key. The result
// of fclose is checked, so a failed flush also reports false.
bool writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        return false;
    }
    const bool ok =
        cert ? PEM_write_X509(file, cert) == 1
             : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

ReferenceService::ReferenceService() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "letterpad-desktop-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
    if (!mkdtemp(pattern.data())) {
        return;
    }
    // Set before any later step can fail, so the destructor still removes the directory.
    directory_ = pattern;
    Key caKey(EVP_EC_gen("prime256v1"), &EVP_PKEY_free);
    Key serverKey(EVP_EC_gen("prime256v1"), &EVP_PKEY_free);
    if (!caKey || !serverKey) {
        return;
    }
    Cert ca = makeCert(caKey.get(), "letterpad desktop test CA", 1, nullptr, caKey.get());
    if (!ca) {
        return;
    }
    Cert server = makeCert(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get());
    const auto certFile = directory_ / "server.pem";
    const auto serverKeyFile = directory_ / "server.key";
    if (!server || !writePem(caFile(), ca.get(), nullptr) ||
        !writePem(certFile, server.get(), nullptr) ||
        !writePem(serverKeyFile, nullptr, serverKey.get())) {
        return;
    }
    // The same key text goes to the file, followed by a newline, and to the service config.
    const std::string attestationKey = "desktop-test-attestation-key-0123456789";
    std::ofstream(keyFile()) << attestationKey << "\n";

    server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), serverKeyFile.c_str());
    if (!server_->is_valid()) {
        return;
    }
    auto config = std::make_shared<letter_service::ServiceConfig>();
    config->attestationKey = attestationKey;
    letter_service::installRoutes(*server_, config);
    // Zero or a negative value means binding failed, and ok() then stays false.
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        return;
    }
    // listen_after_bind blocks until stop() is called in the destructor.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls up to 5000 times, 1 ms apart, so for at least about five seconds, until the thread is
    // serving.
    for (int waited = 0; !server_->is_running() && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (server_->is_running()) {
        port_ = port;
    }
}

// stop() must come before join(), because the listening thread returns only once stopped.
// remove_all takes an error_code, so cleanup does not throw here.
ReferenceService::~ReferenceService() {
    if (server_) {
        server_->stop();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

}  // namespace desktop_testing
