// Hash, encoding and token functions of GameUtils, on OpenSSL.
#include "net/codec/GameUtilsCodec.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Digest.h"
#include "engine/core/Utf8.h"
#include "engine/web/WebRequest.h"

namespace GameUtils {
namespace {

// Converts between bytes, hex and Base64, computes SHA-256 and HMAC-SHA256, picks string values
// out of JSON text and makes and reads keyed text tokens. A token is four characters of key salt
// followed by Base64 of an RC4-encrypted text that carries its own check digits. AuthEncode and
// AuthDecode mirror each other step by step and share KeysOf, Rc4 and the Base64 helpers, so a
// change to the layout or the key derivation in one has to be made in the other.
std::string Md5(std::string_view text) {
    return engine::digest::Md5Hex(text);
}

// Leaves out '=', which Base64Bytes counts separately as padding.
bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The characters of a UTF-8 text, as code points; throws std::invalid_argument on bytes that are not UTF-8.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    switch (engine::utf8::Decode(s, out)) {
        case engine::utf8::Status::Ok:
            return out;
        case engine::utf8::Status::Truncated:
            throw std::invalid_argument("invalid UTF-8 bytes: truncated character");
        case engine::utf8::Status::Invalid:
            break;
    }
    throw std::invalid_argument("invalid UTF-8 bytes");
}

std::string EncodeUtf8(std::u32string_view text) {
    return engine::utf8::Encode(text);
}

// RC4 over characters, keyed by the 64 characters of `cryptkey`: each character's code is XORed with the
// key stream byte (codes above 255, which only a forged token carries, keep their high bits).
std::u32string Rc4(std::u32string_view text, std::string_view cryptkey) {
    // The state is local, so every call starts the key stream afresh. As XOR undoes itself, the
    // same call with the same key both encrypts and decrypts.
    unsigned char box[256];
    for (int i = 0; i < 256; ++i) {
        box[i] = static_cast<unsigned char>(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        // The key repeats when it is shorter than the box: with 64 characters, i = 64 uses
        // character 0 again. It must not be empty, since the remainder would then divide by zero.
        auto k = static_cast<unsigned char>(cryptkey[static_cast<std::size_t>(i) % cryptkey.size()]);
        j = (j + box[i] + k) % 256;
        std::swap(box[i], box[j]);
    }
    std::u32string out;
    out.reserve(text.size());
    int a = 0, j = 0;
    for (char32_t c : text) {
        a = (a + 1) % 256;
        j = (j + box[a]) % 256;
        std::swap(box[a], box[j]);
        out.push_back(c ^ box[(box[a] + box[j]) % 256]);
    }
    return out;
}

struct Keys {
    std::string keya;
    std::string keyb;
};

// Splits the 32 hex digits of the key's MD5 into halves and hashes each again. keya goes into the
// RC4 key, keyb into the check digits inside the token.
Keys KeysOf(std::string_view sKey) {
    std::string k = Md5(sKey);
    return {Md5(k.substr(0, 16)), Md5(k.substr(16))};
}

std::string Base64Text(std::string_view bytes) {
    // Every started group of three bytes takes four characters: 5 bytes give 4 * (7 / 3) = 8.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strict standard Base64 into bytes (white space skipped).
std::string Base64Bytes(std::string_view s) {
    std::string text;
    text.reserve(s.size());
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            text.push_back(c);
        }
    }
    if (text.size() % 4 != 0) {
        throw std::invalid_argument("invalid Base64 text: its length is not a multiple of 4");
    }
    // Padding is counted first because the decoded length depends on it and only the end of the
    // text may hold '='.
    std::size_t pad = 0;
    while (pad < text.size() && text[text.size() - 1 - pad] == '=') {
        ++pad;
    }
    if (pad > 2) {
        throw std::invalid_argument("invalid Base64 text: too much padding");
    }
    // An '=' in front of the final padding is refused here too.
    for (std::size_t i = 0; i + pad < text.size(); ++i) {
        if (!IsBase64Char(text[i])) {
            throw std::invalid_argument("invalid Base64 text: unexpected character");
        }
    }
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        throw std::invalid_argument("invalid Base64 text");
    }
    // EVP_DecodeBlock counts padding as zero bytes, which are cut off: "QQ==" decodes to 3 bytes,
    // of which 3 - 2 = 1 remains.
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::string AuthEncode(std::string_view s, std::string_view sKey, std::int64_t iT, std::int64_t iNowT) {
    const std::string escaped = engine::WebRequest::EscapeURL(s);
    const Keys keys = KeysOf(sKey);
    // The last four of the 32 hex digits. They vary with iNowT and travel in clear at the front of
    // the token, because the reader needs them to rebuild cryptkey.
    const std::string keyc = Md5("0.00000000 " + std::to_string(iNowT)).substr(28);
    const std::string cryptkey = keys.keya + Md5(keys.keya + keyc);
    // Ten digits of time, 16 check digits, then the escaped text. AuthDecode cuts at these fixed
    // places, so iT + iNowT has to print as ten digits: 100 + 1700000000 gives "1700000100".
    const std::string plain = std::to_string(iT + iNowT) + Md5(escaped + keys.keyb).substr(0, 16) + escaped;
    // `plain` is ASCII, so its characters are its bytes.
    const std::u32string cipher = Rc4(std::u32string(plain.begin(), plain.end()), cryptkey);
    std::string result;
    try {
        // Cipher codes from 128 to 255 become two bytes each in UTF-8, so the reader has to decode
        // UTF-8 before it decrypts.
        result = Base64Text(EncodeUtf8(cipher));
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Kestrel.AuthCode.result:") + e.what() + "\n" +
                                engine::Debug::Quote(EncodeUtf8(cipher)));
        return {};
    }
    std::string token = keyc;
    // Drops the padding and swaps '/' and '+' for '_' and '-', which need no escaping in a URL.
    // AuthDecode reverses both.
    for (char c : result) {
        if (c == '=') {
            continue;
        }
        token.push_back(c == '/' ? '_' : c == '+' ? '-' : c);
    }
    return token;
}

std::string AuthDecode(std::string_view s, std::string_view sKey) {
    std::size_t characters = 0;
    for (char c : s) {
        // Counts characters rather than bytes by passing over UTF-8 continuation bytes, those of
        // the form 10xxxxxx.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // Such a text cannot come from AuthEncode, whose tokens are longer and contain no quote, so it
    // is returned unchanged instead of as an error.
    if (characters < 16 || s.find('"') != std::string_view::npos) {
        return std::string(s);
    }
    const Keys keys = KeysOf(sKey);
    const std::string keyc(s.substr(0, 4));
    const std::string cryptkey = keys.keya + Md5(keys.keya + keyc);

    std::u32string data;
    try {
        std::string text(s.substr(4));
        for (char& c : text) {
            c = c == '_' ? '/' : c == '-' ? '+' : c;
        }
        // Restores the dropped padding from the length: 42 characters get two '='. A remainder of
        // 1 would get three, which Base64Bytes refuses, so such a text ends in the handler below.
        while (text.size() % 4 != 0) {
            text.push_back('=');
        }
        data = DecodeUtf8(Base64Bytes(text));
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("Kestrel.AuthCode:") + e.what() + "\n" + engine::Debug::Quote(s));
        return {};
    }

    const std::u32string r = Rc4(data, cryptkey);
    // 26 is the 10 time digits plus the 16 check digits; anything shorter has no room for them.
    if (r.size() < 26) {
        return {};
    }
    const std::string rest = EncodeUtf8(r.substr(26));
    // A wrong key or an altered text shows up here, since the check digits cover both the escaped
    // text and keyb. The answer is then empty, without a log line.
    if (EncodeUtf8(r.substr(10, 16)) != Md5(rest + keys.keyb).substr(0, 16)) {
        return {};
    }
    // Undoes the escaping only after the check, because the check digits were computed over the
    // escaped form.
    auto unescaped = engine::WebRequest::UnEscapeURL(rest);
    if (!unescaped) {
        engine::Debug::LogError(
            "Kestrel.AuthCode.s26:invalid escape sequence or UTF-8 in the decoded text\n" +
            engine::Debug::Quote(EncodeUtf8(r)));
        return {};
    }
    return *unescaped;
}

}  // namespace

Bytes GetStrByte(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::string GetStrX2(const Bytes& bytes) {
    return engine::digest::Hex(bytes.data(), bytes.size());
}

std::string GetBase64(const Bytes& bytes) {
    return Base64Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Throws std::invalid_argument when the text is not valid Base64; white space is allowed.
Bytes GetBase64_Byte(std::string_view s) {
    std::string bytes = Base64Bytes(s);
    return Bytes(bytes.begin(), bytes.end());
}

std::string GetSHA256(std::string_view s) {
    return engine::digest::Sha256Hex(s);
}

Bytes GetHMACSHA256(const Bytes& bytesS, const Bytes& byteKey) {
    // One deleter type with an overload for each of the two OpenSSL handles, so both are released
    // on every way out, including the throws.
    struct Free {
        void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
        void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
    };
    std::unique_ptr<EVP_MAC, Free> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac) {
        throw std::runtime_error("GameUtils.GetHMACSHA256: HMAC is not available");
    }
    std::unique_ptr<EVP_MAC_CTX, Free> ctx(EVP_MAC_CTX_new(mac.get()));
    // A writable array because OpenSSL takes the parameter as a non-const pointer. The length 0
    // passed with it makes OpenSSL measure the string itself.
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                           OSSL_PARAM_construct_end()};
    // Sized for the largest digest OpenSSL has, then cut to the length reported, 32 bytes for
    // SHA-256.
    Bytes out(EVP_MAX_MD_SIZE);
    std::size_t n = 0;
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const unsigned char kEmpty = 0;
    const unsigned char* key = byteKey.empty() ? &kEmpty : byteKey.data();
    if (!ctx || EVP_MAC_init(ctx.get(), key, byteKey.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), bytesS.data(), bytesS.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &n, out.size()) != 1) {
        throw std::runtime_error("GameUtils.GetHMACSHA256: hashing failed");
    }
    out.resize(n);
    return out;
}

// Searches the text instead of parsing it: the first place where the name, the colon and the
// opening quote follow each other without spaces wins, at any depth. A number, or a space after
// the colon, gives an empty result, just like a missing name.
std::string GetJson(std::string_view sFind, std::string_view sJson) {
    if (sJson.empty()) {
        return {};
    }
    std::string pattern = "\"" + std::string(sFind) + "\":\"";
    std::size_t at = sJson.find(pattern);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t begin = at + pattern.size();
    std::size_t end = sJson.find('"', begin);
    // A value without its closing quote (a cut-off answer) counts as absent rather than as a shorter value.
    if (end == std::string_view::npos) {
        return {};
    }
    std::string_view raw = sJson.substr(begin, end - begin);
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only the escaped slash is resolved, so a\/b becomes a/b; other escapes stay as written.
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '/') {
            value.push_back('/');
            ++i;
        } else {
            value.push_back(raw[i]);
        }
    }
    return value;
}

std::string AuthCode(std::string_view s, bool isCode, std::string_view sKey, std::int64_t iT,
                     std::int64_t iNowT) {
    // Both directions derive their keys from sKey, so a token can be read only with the key it was
    // made with.
    return isCode ? AuthEncode(s, sKey, iT, iNowT) : AuthDecode(s, sKey);
}

}  // namespace GameUtils
