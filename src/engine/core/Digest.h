// Digests and hexadecimal text: MD5 and SHA-256 of bytes as lower-case hexadecimal, and any bytes as
// hexadecimal (two lower-case digits per byte, no separators).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::digest {

std::string Hex(const std::uint8_t* bytes, std::size_t size);
// Throw std::runtime_error when the digest cannot be computed.
std::string Md5Hex(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

}  // namespace engine::digest
