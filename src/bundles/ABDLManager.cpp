// The bundle manager's hashed-name rule.
#include "bundles/ABDLManager.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string ABDLManager::GetStringByMd5(const std::string& str) {
    // Only ASCII letters change case: names are ASCII paths, and the tool and the client share this
    // function, so both sides agree on every name.
    std::string lower = str;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The digest itself belongs to the server configuration's MD5 helper; it is computed here with the
    // same definition (MD5 of the UTF-8 bytes, lower-case hex) until that helper is in place.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(lower.data(), lower.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("ABDLManager.GetStringByMd5: MD5 failed");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}
