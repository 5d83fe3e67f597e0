/*
 * Turns feed passwords into the platform's protected form and back, and still reads records that
 * hold base64 of compressed data.
 */
#include "core/store/passwords.h"

#include "core/store/store_error.h"
#include "core/text/base64.h"
#include "platform/protect.h"

namespace quillet {

std::string protect_password(const std::string& password) { return platform::protect(password); }

std::string read_password(const std::string& stored) {
    try {
        // The protected form is tested first; only a value that is not protected is tried as
        // base64.
        if (platform::is_protected(stored)) return platform::unprotect(stored);
        const auto compressed = text::decode_base64_exact(stored);
        if (!compressed) throw store_error("neither the protected nor the older form");
        return platform::inflate_legacy(*compressed);
    } catch (const std::exception& e) {
        // Failures of either path leave as store_error, the cause kept in the text.
        throw store_error(std::string("The stored password could not be read: ") + e.what());
    }
}

bool is_protected_password(const std::string& stored) { return platform::is_protected(stored); }

}  // namespace quillet
