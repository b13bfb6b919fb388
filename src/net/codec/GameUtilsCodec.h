// The hash, encoding and token functions of `GameUtils` that the scripts use to build signed requests
// and tokens for the game's web services: hex, Base64 and UTF-8 conversions, SHA-256, HMAC-SHA-256, the
// light value lookup in a JSON text, and `AuthCode`, the keyed, reversible token codec (MD5 digests and
// the RC4 stream cipher) that the game's web services read and issue. No key is built in: every key is
// an argument. Other subsystems add their own `GameUtils` functions in their own headers; the script
// bridge merges them into one table.
//
// Byte arrays are `Bytes` (a Lua string on the script side). Everything here is stateless and may be
// called from any thread, except that AuthCode logs its failures through the engine's log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GameUtils {

using Bytes = std::vector<std::uint8_t>;

// The UTF-8 bytes of `s` (the text is UTF-8 already).
Bytes GetStrByte(std::string_view s);
// The bytes as lower-case hexadecimal, two digits per byte, no separators.
std::string GetStrX2(const Bytes& bytes);
// Standard Base64, with its trailing "=" signs.
std::string GetBase64(const Bytes& bytes);
// The bytes of standard Base64 text; white space is skipped. Throws std::invalid_argument on text that is
// not Base64 (a character outside the alphabet, a length that is not a multiple of 4, misplaced "=").
Bytes GetBase64_Byte(std::string_view s);
// SHA-256 of the UTF-8 bytes of `s`, as 64 lower-case hexadecimal digits.
std::string GetSHA256(std::string_view s);
// The 32-byte HMAC-SHA-256 of `bytesS` with the key `byteKey`. Throws std::runtime_error when the hash
// fails; its state is released either way.
Bytes GetHMACSHA256(const Bytes& bytesS, const Bytes& byteKey);
// The string value of the key `sFind` in `sJson`, found by text search: the exact sequence double
// quote, key, double quote, colon, double quote (no white space) starts it, the next double quote ends
// it, and every "\/" in it becomes "/". Empty when the key is not there, when its value has no closing
// quote (a cut-off text), or when `sJson` is empty.
std::string GetJson(std::string_view sFind, std::string_view sJson);
// `isCode` true: the token for `s`, valid for `iT` seconds from `iNowT` (Unix seconds, supplied by the
// caller). False: the text decoded from the token `s` with the same key, or empty when the token is not
// one (too short and quoted texts come back unchanged; see the source for the steps). The expiry is not
// checked. Failures are logged ("Kestrel.AuthCode:", "Kestrel.AuthCode.s26:", "Kestrel.AuthCode.result:").
std::string AuthCode(std::string_view s, bool isCode, std::string_view sKey, std::int64_t iT,
                     std::int64_t iNowT);

}  // namespace GameUtils
