// Server and build configuration.
#include "launch/config/ServerConfig.h"

#include <pugixml.hpp>

#include <chrono>
#include <ctime>
#include <limits>
#include <stdexcept>

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Debug.h"
#include "engine/core/Digest.h"
#include "engine/core/Statics.h"
#include "engine/core/WallClock.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "net/codec/GameUtilsCodec.h"
#include "sdk/SDKManager.h"

namespace ServerConfig {

// Holds the server and build settings in namespace variables and fills them from two texts, the
// XML build configuration and the server configuration. ReadAppConfig sets the ids and DateTicks,
// from which SeverConfigUrl forms its address; ReadServerConfig consults DateTicks again, so the
// build configuration has to be read first. Malformed numbers throw from ParseInteger, and nothing
// is rolled back. InitStatics restores the defaults of all these variables.
std::string Ip;
int Port = 0;
std::string PlatId;
std::string DitchId;
bool DateTicks = false;
std::string UpdateNotice;
std::string ServerList;
std::string Resource;
std::string Client;
int ClientVersion = 0;
int ResVersion = 0;
std::string ClientBiUrl;
std::string ClientMsgUrl;
std::string PostWebRequestURL;
bool Flags = false;
std::string ServerConfigParams;
std::string LoginService;
// When not empty, replaces the "Resource" address of every server configuration read afterwards.
std::string StoreOverride;

namespace {

// Serves both start-up and reset, so a variable added above needs a line here too, or it keeps its
// old value across a reset.
void InitStatics() {
    Ip = std::string(release::ServerConfig_Ip);
    Port = release::ServerConfig_Port;
    PlatId = "0";
    DitchId = "0";
    DateTicks = false;
    UpdateNotice.clear();
    ServerList.clear();
    Resource.clear();
    Client.clear();
    ClientVersion = 0;
    ResVersion = 0;
    ClientBiUrl.clear();
    ClientMsgUrl.clear();
    PostWebRequestURL.clear();
    Flags = false;
    ServerConfigParams.clear();
    LoginService = std::string(release::ServerConfig_LoginService);
    StoreOverride.clear();
}

// Initialises the statics at start and on every reset of process state.
const engine::StaticReset g_reset{[] { InitStatics(); }};
// The comma expression runs InitStatics during static initialisation. It has to stay below the
// variables, which are initialised in order of definition.
const bool g_initialised = (InitStatics(), true);

// A decimal integer in [lo, hi], with optional white space around it and an optional sign; throws
// std::invalid_argument naming `what` otherwise.
std::int64_t ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi, const std::string& what) {
    // Always throws; the return type only lets callers write `return fail()`. The message quotes
    // the whole text, before trimming.
    auto fail = [&]() -> std::int64_t {
        throw std::invalid_argument(what + " is not an integer in range: \"" + engine::Debug::Quote(text) +
                                    "\"");
    };
    std::string_view s = text;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Catches blank text and a lone sign, which would otherwise pass the loop below and count as
    // 0.
    if (s.empty()) {
        return fail();
    }
    // Accumulate as a negative number, which reaches the lowest 64-bit value.
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return fail();
        }
        const int digit = c - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // -922337203685477580, digit 8 passes and gives exactly the lowest 64-bit value, while
        // digit 9 makes the limit -922337203685477579 and fails.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
            return fail();
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is refused without
        // a minus sign and accepted with one.
        if (value == std::numeric_limits<std::int64_t>::min()) {
            return fail();
        }
        value = -value;
    }
    if (value < lo || value > hi) {
        return fail();
    }
    return value;
}

// The cast loses nothing because the range was checked first: 2147483647 passes and 2147483648
// throws.
int ParseInt32(std::string_view text, const std::string& what) {
    return static_cast<int>(
        ParseInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what));
}

// The text content of an element: every text and character-data node below it, in document order.
void AppendText(const pugi::xml_node& node, std::string& out) {
    // Recursion keeps nested text in place: <a>x<b>y</b>z</a> gives "xyz". Comments and other node
    // types are skipped.
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            AppendText(child, out);
        }
    }
}

// The first element of that name in document order (the root included), or none.
std::optional<std::string> ElementText(const pugi::xml_document& doc, const char* name) {
    pugi::xml_node found = doc.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == name;
    });
    // A missing element gives no value, while an empty one gives "".
    if (!found) {
        return std::nullopt;
    }
    std::string text;
    AppendText(found, text);
    return text;
}

bool IsRemoteChannel(int channel) {
    return channel == 1 || channel == 2 || channel == 3 || channel == 5;
}

}  // namespace

// DateTicks wins over the channel. Channel 4, for instance, is not a remote channel and reads the
// package file even when DateTicks is false.
std::string SeverConfigUrl() {
    if (DateTicks || !IsRemoteChannel(AssetDataPath::ChannelStatus)) {
        return AssetDataPath::StreamingAssetsPath + "ServerConfig";
    }
    return LoginService + "/login/getLoginParams?plat_id=" + PlatId + "&ditch_id=" + DitchId;
}

void ReadAppConfig(std::string_view text) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        throw std::invalid_argument(std::string("ServerConfig.ReadAppConfig: not well-formed XML (") +
                                    parsed.description() + " at offset " + std::to_string(parsed.offset) +
                                    ")");
    }
    // A missing id becomes "", not the "0" set by InitStatics. Both ids are already replaced if
    // "date_ticks" throws below.
    PlatId = ElementText(doc, "plat_id").value_or("");
    DitchId = ElementText(doc, "ditch_id").value_or("");
    if (auto ticks = ElementText(doc, "date_ticks"); ticks && !ticks->empty()) {
        const std::int64_t switchOver =
            ParseInteger(*ticks, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), "\"date_ticks\"");
        // Only sets the flag; a later read with the switch-over in the past, or without
        // "date_ticks", leaves it as it was until InitStatics runs. The comparison uses local
        // time, so the same number is reached at different instants in different time zones.
        if (LocalNowTicks() < switchOver) {
            DateTicks = true;
        }
    }
    SDKManager::GetInstance()->TesselApi->SetDic("sdk_log," + ElementText(doc, "sdk_log").value_or(""));
}

void ReadServerConfig(std::string_view text) {
    // Stored before any parsing, so the text is available even when a number below throws.
    ServerConfigParams = std::string(text);
    ResVersion = ParseInt32(GameUtils::GetJson("ResVersion", text), "\"ResVersion\"");
    ClientVersion = ParseInt32(GameUtils::GetJson("ClientVersion", text), "\"ClientVersion\"");
    Resource = StoreOverride.empty() ? GameUtils::GetJson("Resource", text) : StoreOverride;
    Client = GameUtils::GetJson("Client", text);
    UpdateNotice = GameUtils::GetJson("UpdateNotice", text);
    ServerList = GameUtils::GetJson("ServerList", text);
    ClientBiUrl = GameUtils::GetJson("ClientBiUrl", text);
    ClientMsgUrl = GameUtils::GetJson("ClientMsgUrl", text);
    PostWebRequestURL = GameUtils::GetJson("PostWebRequestURL", text);
    const std::string flags = GameUtils::GetJson("flags", text);
    // An empty text counts as 0 instead of reaching ParseInt32, which would throw. It therefore
    // matches when AssetDataPath::Flags is 0.
    Flags = (flags.empty() ? 0 : ParseInt32(flags, "\"flags\"")) == AssetDataPath::Flags;
    // Has to follow the reads above, which would otherwise overwrite the package paths.
    if (DateTicks) {
        UpdateNotice = AssetDataPath::StreamingAssetsPath + "UpdateNotice";
        ServerList = AssetDataPath::StreamingAssetsPath + "ServerList";
    }
    // The server's versions are still parsed first, so a malformed one throws even when the
    // build's own versions replace it here.
    if (Flags) {
        ClientVersion = AssetDataPath::ClientVersion;
        ResVersion = AssetDataPath::ResVersion;
    }
}

// Both arguments are checked before either is stored, so address and port change together or not
// at all. A refusal is logged, not thrown.
void ChangeServerInfo(const std::string& ip, int port) {
    if (ip.empty() || port <= 0) {
        L::LogError("Ip地址无效");
        return;
    }
    Ip = ip;
    Port = port;
}

std::string GetMD5HashFromString(std::string_view s, std::optional<std::string_view> key) {
    // The text and the key are hashed where they are, one after the other: no joined copy.
    return engine::digest::Md5Hex(s, key.value_or(std::string_view()));
}

// Counts 100-nanosecond ticks of local time, the unit "date_ticks" is compared in. At the Unix
// epoch in a zone one hour ahead of UTC, the result is 621355968000000000 + 3600 * 10000000 =
// 621356004000000000.
std::int64_t LocalNowTicks() {
    using namespace std::chrono;
    // Ticks of 1970-01-01 00:00 counted from 0001-01-01 00:00.
    constexpr std::int64_t kUnixEpochTicks = 621355968000000000;
    const auto now = engine::WallClock::Now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // Needed only for tm_gmtoff, the zone's offset from UTC in seconds at that moment, daylight
    // saving included.
    localtime_r(&seconds, &local);
    // One microsecond is ten ticks, so anything finer is dropped and the last digit is 0.
    const std::int64_t sinceEpoch = duration_cast<microseconds>(now.time_since_epoch()).count() * 10;
    return kUnixEpochTicks + sinceEpoch + static_cast<std::int64_t>(local.tm_gmtoff) * 10000000;
}

}  // namespace ServerConfig
