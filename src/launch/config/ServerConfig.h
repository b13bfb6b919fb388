// `ServerConfig`: everything the client learns about its servers, in static fields that scripts read and
// write: the release's platform and channel ids, the game server's address, the newest client and
// resource versions, and the addresses of the resource store, the package download, the notices, the
// server list and the web API.
//
// It owns two formats. The build configuration "AppConfig" is an XML file in the package (elements
// "plat_id", "ditch_id", "date_ticks", "sdk_log" looked up anywhere in the document). The server
// configuration is the login service's answer, a flat JSON object whose values are all strings; it is
// read by text search (GameUtils::GetJson), not by a JSON parser, so a value written as a JSON number or
// with white space after the colon is not found. See docs/formats/server-config.md.
//
// Texts that are unset are empty strings, never null. Main thread only; the reset
// of process state puts every field back to its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ServerConfig {

// The game server (host or address, TCP port); set by ChangeServerInfo. Defaults: release settings.
extern std::string Ip;
extern int Port;
// The release's platform and channel ids, from the build configuration and the SDK ("0" by default).
extern std::string PlatId;
extern std::string DitchId;
// True while the release is before the switch-over moment of the build configuration's "date_ticks":
// the server configuration, notices and server list are then read from the package.
extern bool DateTicks;
// From the server configuration.
extern std::string UpdateNotice;
extern std::string ServerList;
extern std::string Resource;
extern std::string Client;
extern int ClientVersion;
extern int ResVersion;
extern std::string ClientBiUrl;
extern std::string ClientMsgUrl;
// Base address of the web API; it ends with the query separator (PostWebRequest appends the query).
extern std::string PostWebRequestURL;
// The server's "flags" equals the build's AssetDataPath::Flags: the server's versions are then ignored.
extern bool Flags;
// The whole server-configuration text, for scripts to read further keys.
extern std::string ServerConfigParams;

// Not visible to scripts: the login service's scheme, host and port (release setting
// `ServerConfig_LoginService`); the desktop client and tests point it at a local service.
extern std::string LoginService;
// Not visible to scripts: a resource store that replaces the server configuration's "Resource" each time
// one is read (the desktop client's --store; empty: the configuration's own).
extern std::string StoreOverride;

// The address of the server configuration, computed on each call: the package file
// AssetDataPath::StreamingAssetsPath + "ServerConfig" while `DateTicks` is set or when the channel
// (AssetDataPath::ChannelStatus) is not 1, 2, 3 or 5; otherwise the login service's
// "/login/getLoginParams?plat_id=" + PlatId + "&ditch_id=" + DitchId (ids inserted as they are).
std::string SeverConfigUrl();

// Reads the build configuration. Throws std::invalid_argument when the text is not well-formed XML or
// "date_ticks" is not a 64-bit integer (ids read before that keep their new values). Passes
// "sdk_log," + the "sdk_log" text to the SDK object's SetDic.
void ReadAppConfig(std::string_view text);

// Reads the server configuration, in this order: ServerConfigParams; ResVersion, then ClientVersion
// (each must be a 32-bit integer: std::invalid_argument otherwise, fields set before keep their new
// values); the address fields; Flags ("flags" read as an integer, 0 when empty; std::invalid_argument
// when not a number); with DateTicks the notice and server-list addresses point into the package; with
// Flags the versions become the build's own.
void ReadServerConfig(std::string_view text);

// Sets Ip and Port; an empty ip or a port of 0 or less logs the error "Ip地址无效" and changes nothing.
void ChangeServerInfo(const std::string& ip, int port);

// MD5 of the UTF-8 bytes of `s` followed by `key` (none when absent), as 32 lower-case hexadecimal
// digits. Every bundle and update file is stored under this digest of its lower-cased name.
std::string GetMD5HashFromString(std::string_view s, std::optional<std::string_view> key = std::nullopt);

// The current local date and time as 100-nanosecond ticks since midnight of 1 January of year 1 (the
// form of "date_ticks"), from the engine's wall clock.
std::int64_t LocalNowTicks();

}  // namespace ServerConfig
