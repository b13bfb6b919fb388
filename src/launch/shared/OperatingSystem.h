// The platform the client runs on, as the path registry classifies it (a 32-bit enumeration that scripts
// see as numbers).
#pragma once

#include <cstdint>

// An Android tool chain may define ANDROID as a macro; the enumerator keeps its name all the same.
#ifdef ANDROID
#undef ANDROID
#endif

enum class OperatingSystem : std::int32_t {
    // Inside the editor; also the value when no platform was recognised.
    Editor = 0,
    ANDROID = 1,
    IOS = 2,
    // The desktop player.
    WINDOWS = 3,
};

const char* OperatingSystemName(OperatingSystem os);
