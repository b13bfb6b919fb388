// `SocketEncryption`: two cipher operations on byte arrays meant for message bodies: a one-byte XOR keyed
// by an index into the build's 255-byte table (its own inverse), and AES in CFB mode with a 128-bit
// feedback and PKCS#7 padding. The game-server connection does not call them; they exist with this
// behaviour for whoever needs them. The key table is a release setting (`SocketEncryption_Codes`) and is
// never logged.
#pragma once

#include <cstdint>
#include <vector>

namespace SocketEncryption {

using Bytes = std::vector<std::uint8_t>;

// Every byte of `bytes` XOR the table entry `keyIndex` (0 to 254), in place; returns `bytes`. Applying it
// twice with the same index restores the input. Throws std::out_of_range for an index outside the table.
Bytes& DecryptXor(Bytes& bytes, int keyIndex);

// The AES-CFB128 ciphertext of `bytes` padded with PKCS#7 to the next multiple of 16 (a whole block of
// padding when the length already is one), so 16 bytes give 32 and none give 16. `key` has 16, 24 or 32
// bytes (AES-128, -192, -256) and `iv` 16; std::invalid_argument otherwise.
Bytes Encrypt(const Bytes& bytes, const Bytes& key, const Bytes& iv);

}  // namespace SocketEncryption
