// Signing for line catalogues in tests: ECDSA P-256 over SHA-256 with a PEM private key (the
// development keys in testing/dev-settings), as the fixed 64-byte r||s form or as DER, and the
// standard Base64 the catalogue carries them in.
#pragma once

#include <string>
#include <string_view>

namespace mirvok::testing {

enum class SignatureForm { Raw, Der };

// The signature's bytes; empty when the key cannot be read or sign.
std::string sign_p256(const std::string& private_key_pem, std::string_view message,
                      SignatureForm form = SignatureForm::Raw);

std::string base64(std::string_view bytes);

}  // namespace mirvok::testing
