// The bundle manager. For now it carries only the hashed-name rule that every bundle and update file of
// the client follows, which the bundle tool shares; the loader cache, the dependency table and the
// batches join it with the bundle loader.
#pragma once

#include <string>

class ABDLManager {
public:
    // The stored file name of a logical name: the MD5 digest of the lower-cased name's UTF-8 bytes as 32
    // lower-case hexadecimal digits ("script/lua.bytes" → its digest; no extension, no directory).
    static std::string GetStringByMd5(const std::string& str);
};
