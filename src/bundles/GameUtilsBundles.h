// GameUtils, the bundle part: the cipher of the script and configuration bundles. (GameUtils is one
// script table over several subsystems; each subsystem reopens the namespace in its own header.)
//
// A stored script or configuration bundle is: the repackaging prefix (in a repackaged release's
// packaged copy, as many bytes as the repackaging key has characters), then the bundle enciphered by a
// repeating-key exclusive-or with the 33-character bundle key of the release settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GameUtils {

using Bytes = std::vector<std::uint8_t>;

// Deciphers a stored bundle: skips the repackaging prefix when `isMaJia`, then output byte i is input
// byte (skip + i) XOR key[i mod 33]. A new array is returned (empty when the input is not longer than
// the prefix); the input is not changed. Enciphering is the same call with `isMaJia` false.
Bytes ABDecryption(const Bytes& bt, bool isMaJia);

namespace detail {
// The length in characters (UTF-8 code points) of the repackaging key `AssetDataPath::KeyMaJia`: the
// prefix that ABDecryption skips.
std::size_t RepackagingKeyLength();
}  // namespace detail

}  // namespace GameUtils
