// A render device's frame record.
#include "engine/render/FrameLog.h"

namespace engine {

std::vector<FrameLogEntry> FrameLog::OfKind(FrameLogEntry::Kind kind) const {
    std::vector<FrameLogEntry> out;
    for (const auto& e : _entries) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace engine
