// The headless render device's frame record.
#include "engine/render/FrameLog.h"

#include "engine/core/Statics.h"

namespace engine {
namespace {

std::vector<FrameLogEntry>& Log() {
    static std::vector<FrameLogEntry> log;
    return log;
}

StaticReset g_reset{[] { Log().clear(); }};

}  // namespace

void FrameLog::Record(FrameLogEntry entry) {
    Log().push_back(std::move(entry));
}
const std::vector<FrameLogEntry>& FrameLog::Entries() {
    return Log();
}
void FrameLog::Clear() {
    Log().clear();
}

std::vector<FrameLogEntry> FrameLog::OfKind(FrameLogEntry::Kind kind) {
    std::vector<FrameLogEntry> out;
    for (const auto& e : Log()) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

}  // namespace engine
