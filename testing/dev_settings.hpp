// The development settings copy (testing/dev-settings, made by its make-dev-settings.sh): the
// settings file that pins the test backup line's key and names the line catalogue's public keys,
// that line's certificates, and the catalogue's private signing keys.
#pragma once

#include <filesystem>
#include <string>

#include "testing/build_paths.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/file_bytes.hpp"

namespace mirvok::testing {

inline std::filesystem::path dev_settings_folder() {
    return source_dir() / "testing" / "dev-settings";
}

inline std::filesystem::path dev_settings_file() {
    return dev_settings_folder() / "mirvok-settings.json";
}

// The backup line's key with its certificate for the loopback names, or for another host name.
inline TlsIdentity backup_line_identity(bool other_host = false) {
    const auto folder = dev_settings_folder();
    return TlsIdentity{file_bytes(folder / (other_host ? "backup-line-other-host-cert.pem"
                                                       : "backup-line-cert.pem")),
                       file_bytes(folder / "backup-line-key.pem")};
}

// The private key (PEM) that signs the catalogue's production or test section.
inline std::string catalog_signing_key(bool test_section) {
    return file_bytes(dev_settings_folder() /
                      (test_section ? "catalog-test-key.pem" : "catalog-production-key.pem"));
}

}  // namespace mirvok::testing
