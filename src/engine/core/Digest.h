// Digests and hexadecimal text: MD5 and SHA-256 of bytes as lower-case hexadecimal, and any bytes as
// hexadecimal (two lower-case digits per byte, no separators).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::digest {

std::string Hex(const std::uint8_t* bytes, std::size_t size);
// Throw std::runtime_error when the digest cannot be computed. Md5Hex hashes `bytes` followed by `more`
// as one message, without joining them. Any thread.
std::string Md5Hex(std::string_view bytes, std::string_view more = {});
std::string Sha256Hex(std::string_view bytes);

}  // namespace engine::digest
