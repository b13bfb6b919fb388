// The bundle manager's hashed-name rule.
#include "bundles/ABDLManager.h"

#include "engine/core/Files.h"
#include "launch/config/ServerConfig.h"

std::string ABDLManager::GetStringByMd5(const std::string& str) {
    // Only ASCII letters change case: names are ASCII paths, and the tool and the client share this
    // function, so both sides agree on every name.
    return ServerConfig::GetMD5HashFromString(engine::files::AsciiLower(str));
}
