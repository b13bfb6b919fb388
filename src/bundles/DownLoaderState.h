// The state of a bundle loader or a batch: a load is under way, loaded, or not loaded.
#pragma once

#include <cstdint>

enum class DownLoaderState : std::int32_t { Running = 0, Complete = 1, None = 2 };
