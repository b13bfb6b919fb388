// GameUtils, the bundle part: the bundle cipher and the script and configuration bundles.
#include "bundles/GameUtilsBundles.h"

#include <kestrel/ReleaseSettings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bundles/ABDLManager.h"
#include "bundles/BundleUpdates.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Statics.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "net/web/PostWebRequest.h"

namespace GameUtils {
namespace {

// Turns stored script and configuration bundles into readable bytes. A path is mapped to its
// stored name and a URL, the file is fetched, deciphered in memory and opened as a bundle; later
// reads take assets from that bundle, or loose files in a development build. LoadABBytes has to
// run first, since it raises HaveBundle and sets up either the two bundles or the two file lists.
// ReadAllBytesByBundle then prefers a bundle that is open and falls back to the list.
// UnLoadABBytes and the static reset clear the same five variables.
constexpr std::size_t kKeyLength = 33;
// The key stream repeats every 33 bytes; a block of 33 × 64 bytes is also a whole number of 16-byte
// lanes, so the block loop XORs whole vector registers against a precomputed stream.
constexpr std::size_t kBlock = kKeyLength * 64;

// Drops the shared pointers without an explicit Unload, which belongs to UnLoadABBytes. Afterwards
// the state is the same as before the first LoadABBytes.
engine::StaticReset g_reset{[] {
    ConfigBundle.reset();
    CodeBundle.reset();
    ConfigFileName.reset();
    CodeFileName.reset();
    HaveBundle = false;
}};

// The slash is part of the test: "Config/Item" is a configuration file, while "ConfigTool" is
// looked up as a Lua module.
const std::string kConfigPrefix = "Config/";

// Every "*.bytes" file below `dir` (relative to the working directory), "/" separated, in path order.
std::vector<std::string> ListScriptFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const std::string& file : engine::files::ListFiles(dir, ec, /*withHidden=*/true)) {
        const std::filesystem::path p = std::filesystem::path(dir) / file;
        if (p.extension() == ".bytes") {
            // The "/" form matters because ReadAllBytesByBundle compares these entries as plain
            // strings with the result of ScriptFileName.
            out.push_back(p.generic_string());
        }
    }
    return out;
}

// The bundle opened from a fetched and deciphered file; null when nothing was fetched or it does not open.
std::shared_ptr<engine::AssetBundle> OpenDeciphered(const std::optional<Bytes>& data, bool isMaJia) {
    if (!data || data->empty()) {
        return nullptr;
    }
    Bytes plain = ABDecryption(*data, isMaJia);
    return engine::AssetBundle::LoadFromMemory(std::string(plain.begin(), plain.end()));
}

std::optional<Bytes> AssetBytes(engine::AssetBundle& bundle, const std::string& name) {
    // A missing asset and one that is not a TextAsset both end as null here, so both give the same
    // "NotFind: " error.
    auto asset = bundle.Contains(name) ? bundle.LoadAsset<engine::TextAsset>(name) : nullptr;
    if (!asset) {
        throw std::runtime_error("NotFind: " + name);
    }
    const std::string& b = asset->Bytes();
    return Bytes(b.begin(), b.end());
}

}  // namespace

namespace detail {

std::size_t RepackagingKeyLength() {
    std::size_t n = 0;
    for (unsigned char c : AssetDataPath::KeyMaJia) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte
        // character such as C3 A9 counts once.
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

}  // namespace detail

Bytes ABDecryption(const Bytes& bt, bool isMaJia) {
    std::string_view key = release::BundleCipherKey.Reveal();
    // Both loops below index the key up to 32, so a shorter key would be read past its end. The
    // check comes before the length test, so even an empty input throws on a bad key.
    if (key.size() != kKeyLength) {
        throw std::logic_error("GameUtils.ABDecryption: the bundle key must have 33 characters");
    }
    const std::size_t skip = isMaJia ? detail::RepackagingKeyLength() : 0;
    Bytes out;
    // Also keeps the unsigned subtraction below from wrapping around.
    if (bt.size() <= skip) {
        return out;
    }
    const std::size_t n = bt.size() - skip;
    out.resize(n);
    const std::uint8_t* in = bt.data() + skip;
    std::uint8_t* dst = out.data();

    std::size_t i = 0;
    if (n >= kBlock) {
        // 16-byte lanes (SSE2 and NEON registers; the compiler splits or widens them as the target has).
        using Lane = std::uint8_t __attribute__((vector_size(16)));
        constexpr std::size_t kLanes = kBlock / sizeof(Lane);
        Lane stream[kLanes];
        auto* s = reinterpret_cast<std::uint8_t*>(stream);
        for (std::size_t k = 0; k < kBlock; ++k) {
            s[k] = static_cast<std::uint8_t>(key[k % kKeyLength]);
        }
        // With n = 5000 this loop runs twice and covers 4224 bytes; the remaining 776 go to the
        // tail loop. Each block starts at a multiple of 33, so the same stream fits every one.
        for (; i + kBlock <= n; i += kBlock) {
            for (std::size_t w = 0; w < kLanes; ++w) {
                Lane v;
                // Copied through memcpy because in + i need not be 16-byte aligned, for instance
                // after an odd prefix length.
                std::memcpy(&v, in + i + w * sizeof(Lane), sizeof(Lane));
                v ^= stream[w];
                std::memcpy(dst + i + w * sizeof(Lane), &v, sizeof(Lane));
            }
        }
    }
    // The tail (and short inputs): i is a multiple of 33 here, so the key starts over at index 0.
    for (std::size_t k = 0; i < n; ++i, ++k) {
        if (k == kKeyLength) {
            k = 0;
        }
        dst[i] = static_cast<std::uint8_t>(in[i] ^ static_cast<std::uint8_t>(key[k]));
    }
    return out;
}

std::string GetWWWFullPathByMd5(const std::string& path, bool& isMaJia) {
    const std::string n = ABDLManager::GetStringByMd5(path);
    // Set before the early return, so a copy in the persistent directory is deciphered without
    // skipping a prefix, whatever the caller's variable held.
    isMaJia = false;
    if (engine::files::Exists(engine::Application::PersistentDataPath() + "/" + n)) {
        return AssetDataPath::PersistentDataPath + "/" + n;
    }
    // The prefix question is asked with the plain stored name, while the URL uses the name derived
    // from the key and the path together.
    isMaJia = BundleUpdates::MaJia(n);
    return AssetDataPath::StreamingAssetsPath + ABDLManager::GetStringByMd5(AssetDataPath::KeyMaJia + path);
}

engine::Routine LoadABBytes() {
    // Raised before the first wait: a read made while the bundles are still loading throws
    // "NotFind: " instead of answering with no data.
    HaveBundle = true;
    if (!AssetDataPath::IsScriptBundle) {
        ConfigFileName = ListScriptFiles("Assets/Script/Config/");
        CodeFileName = ListScriptFiles("Assets/Script/Lua/");
        co_return;
    }
    bool isMaJia = false;
    std::string url = GetWWWFullPathByMd5("script/config.bytes", isMaJia);
    auto web = std::make_shared<PostWebRequest>();
    co_await web->Get(url, 1);
    if (!web->error.empty()) {
        L::LogError("LoadABBytes:" + engine::Debug::Quote(url) + ">" + engine::Debug::Quote(web->error));
    }
    // Uses the isMaJia of the configuration URL, so it has to run before the next
    // GetWWWFullPathByMd5 call overwrites that flag.
    ConfigBundle = OpenDeciphered(web->error.empty() ? web->data : std::nullopt, isMaJia);
    co_await engine::EndOfFrame{};

    url = GetWWWFullPathByMd5("script/lua.bytes", isMaJia);
    co_await web->Get(url, 1);
    CodeBundle = OpenDeciphered(web->error.empty() ? web->data : std::nullopt, isMaJia);
    co_await engine::EndOfFrame{};
}

// "Config/Item" gives "Assets/Script/Config/Item.bytes"; "Net/Proto" gives
// "Assets/Script/Lua/Net/Proto.bytes".
std::string ScriptFileName(const std::string& path) {
    if (path.compare(0, kConfigPrefix.size(), kConfigPrefix) == 0) {
        return "Assets/Script/" + path + ".bytes";
    }
    return "Assets/Script/Lua/" + path + ".bytes";
}

std::optional<Bytes> ReadAllBytesByBundle(const std::string& path) {
    if (!HaveBundle) {
        return std::nullopt;
    }
    const bool config = path.compare(0, kConfigPrefix.size(), kConfigPrefix) == 0;
    const std::string candidate = ScriptFileName(path);
    const std::shared_ptr<engine::AssetBundle>& bundle = config ? ConfigBundle : CodeBundle;
    if (!engine::IsNull(bundle)) {
        return AssetBytes(*bundle, candidate);
    }
    const std::optional<std::vector<std::string>>& list = config ? ConfigFileName : CodeFileName;
    // The list is the one taken by LoadABBytes, so a loose file added after that is not found
    // until the next load.
    if (list && std::find(list->begin(), list->end(), candidate) != list->end()) {
        if (std::optional<std::string> bytes = engine::files::ReadAll(candidate)) {
            return Bytes(bytes->begin(), bytes->end());
        }
    }
    throw std::runtime_error("NotFind: " + candidate);
}

void UnLoadABBytes() {
    for (std::shared_ptr<engine::AssetBundle>* b : {&ConfigBundle, &CodeBundle}) {
        if (!engine::IsNull(*b)) {
            (*b)->Unload(true);
        }
        b->reset();
    }
    ConfigFileName.reset();
    CodeFileName.reset();
    HaveBundle = false;
}

}  // namespace GameUtils
