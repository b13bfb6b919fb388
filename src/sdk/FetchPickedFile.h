// The fetch of a file that a media picker chose: a plain path (the desktop) or a "file://" address (the
// phones). The answer comes as the file's bytes or an error text.
//
// It reads the local file; addresses of other schemes are refused with an error, since a picker only
// ever names a local file.
#pragma once

#include <string>

#include "engine/core/Routine.h"

struct PickedFile {
    std::string bytes;
    // Empty on success.
    std::string error;
};

// A routine that fills `out`; `out` must outlive it.
engine::Routine FetchPickedFile(std::string address, PickedFile& out);
