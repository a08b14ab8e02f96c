// The development settings copy (testing/dev-settings, made by its make-dev-settings.sh): the
// settings file that pins the test backup line's key and names the line catalogue's public keys,
// that line's certificates, and the catalogue's private signing keys.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/build_paths.hpp"
#include "testing/fake_rest_service.hpp"

namespace mirvok::testing {

inline std::filesystem::path dev_settings_folder() {
    return source_dir() / "testing" / "dev-settings";
}

inline std::filesystem::path dev_settings_file() {
    return dev_settings_folder() / "mirvok-settings.json";
}

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The backup line's key with its certificate for the loopback names, or for another host name.
inline TlsIdentity backup_line_identity(bool other_host = false) {
    const auto folder = dev_settings_folder();
    return TlsIdentity{read_text_file(folder / (other_host ? "backup-line-other-host-cert.pem"
                                                           : "backup-line-cert.pem")),
                       read_text_file(folder / "backup-line-key.pem")};
}

// The private key (PEM) that signs the catalogue's production or test section.
inline std::string catalog_signing_key(bool test_section) {
    return read_text_file(dev_settings_folder() /
                          (test_section ? "catalog-test-key.pem" : "catalog-production-key.pem"));
}

}  // namespace mirvok::testing
