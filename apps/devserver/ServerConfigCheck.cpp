// The server configuration's required fields.
#include "ServerConfigCheck.h"

#include <rapidjson/document.h>

#include <climits>
#include <cstdlib>

namespace devserver {

std::string MissingClientFields(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    // Empty text ends here too, as a parse error.
    if (doc.HasParseError() || !doc.IsObject()) {
        return "the server configuration is not a JSON object";
    }
    std::string missing;
    for (const char* key : {"ResVersion", "ClientVersion"}) {
        auto it = doc.FindMember(key);
        bool ok = false;
        if (it != doc.MemberEnd()) {
            const auto& v = it->value;
            // True only for a number written without fraction or exponent that fits 32 bits: 12
            // passes, 12.0 does not.
            if (v.IsInt()) {
                ok = true;
            } else if (v.IsString()) {
                // Served as text, the client reads it as a plain decimal number.
                std::string text(v.GetString(), v.GetStringLength());
                char* end = nullptr;
                // Out of range, strtoll returns the nearest 64-bit limit, which the INT_MIN and
                // INT_MAX test then refuses. The character test refuses the leading spaces and "+"
                // that strtoll would take, and the test of `end` refuses "12-3", where reading
                // stops at the second "-".
                const long long n = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
                ok = !text.empty() && text.find_first_not_of("-0123456789") == std::string::npos &&
                     end == text.c_str() + text.size() && n >= INT_MIN && n <= INT_MAX;
            }
        }
        if (!ok) {
            // Both fields are gathered before answering, so one message names everything to mend.
            missing += std::string(missing.empty() ? "" : ", ") + "\"" + key + "\"";
        }
    }
    if (missing.empty()) {
        return {};
    }
    return "the server configuration needs " + missing +
           " as 32-bit whole numbers (the client refuses it otherwise)";
}

}  // namespace devserver
