// Fuzz target: the judgement of image-moderation answers, searched as text, in both modes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/Debug.h"
#include "net/web/PostWebRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Debug::ClearSinks(), true);
    (void)quiet;
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    PostWebRequest::IsPhotoRejected(answer, 1);
    PostWebRequest::IsPhotoRejected(answer, 2);
    return 0;
}
