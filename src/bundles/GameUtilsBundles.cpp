// GameUtils, the bundle part: the bundle cipher.
#include "bundles/GameUtilsBundles.h"

#include <kestrel/ReleaseSettings.h>

#include <stdexcept>

#include "launch/paths/AssetDataPath.h"

namespace GameUtils {
namespace detail {

std::size_t RepackagingKeyLength() {
    std::size_t n = 0;
    for (unsigned char c : AssetDataPath::KeyMaJia) {
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

}  // namespace detail

Bytes ABDecryption(const Bytes& bt, bool isMaJia) {
    std::string_view key = release::BundleCipherKey.Reveal();
    if (key.size() != 33) {
        throw std::logic_error("GameUtils.ABDecryption: the bundle key must have 33 characters");
    }
    std::size_t skip = isMaJia ? detail::RepackagingKeyLength() : 0;
    Bytes out;
    if (bt.size() <= skip) {
        return out;
    }
    out.resize(bt.size() - skip);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(bt[skip + i] ^ static_cast<std::uint8_t>(key[i % 33]));
    }
    return out;
}

}  // namespace GameUtils
