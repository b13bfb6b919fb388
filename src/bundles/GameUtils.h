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
// The repackaging key whose length ABDecryption skips. It is the path registry's repackaging key; until
// the path registry is wired in here it is set through this function (empty in an ordinary release).
void SetRepackagingKey(std::string key);
const std::string& RepackagingKey();
// Its length in characters (UTF-8 code points).
std::size_t RepackagingKeyLength();
}  // namespace detail

}  // namespace GameUtils
