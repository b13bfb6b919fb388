// The bundle manager's hashed-name rule.
#include "bundles/ABDLManager.h"

#include "launch/ServerConfig.h"

std::string ABDLManager::GetStringByMd5(const std::string& str) {
    // Only ASCII letters change case: names are ASCII paths, and the tool and the client share this
    // function, so both sides agree on every name.
    std::string lower = str;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ServerConfig::GetMD5HashFromString(lower);
}
