// The frame-rate read-out and the on-screen log.
#include "ui/FPS.h"

#include <cmath>
#include <cstdio>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "launch/paths/AssetDataPath.h"

namespace {

// Measures the frame rate and draws it, or a log, as on-screen text. Update counts frames and
// refreshes fps, which OnGUI prints with the content lines. AddContent and Log fill separate lists
// and are gated by IsScreenLog in opposite ways. The log and its last time stamp are static, so
// they are shared between instances and have to be cleared by this reset.
engine::StaticReset g_reset{[] {
    FPS::IsScreenLog = false;
    FPS::_fT = 0.0f;
    FPS::_sLogs.clear();
}};

// A float as the scripts' runtime prints it: up to seven significant digits, no trailing zeros.
std::string FloatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

}  // namespace

void FPS::Start() {
    // Sets the baseline, so that the first interval runs from here and not from time zero.
    lastInterval = static_cast<float>(engine::Time::RealtimeSinceStartup());
    frames = 0;
    style.fontSize = 30;
    style.normal.textColor = engine::Color::Red();
}

void FPS::Update() {
    ++frames;
    float now = static_cast<float>(engine::Time::RealtimeSinceStartup());
    if (now > lastInterval + updateInterval) {
        // Divides by the time that really passed, since an interval ends on the first frame beyond
        // the half second: 31 frames in 0.52 seconds give about 59.6.
        fps = static_cast<float>(frames) / (now - lastInterval);
        frames = 0;
        lastInterval = now;
    }
}

void FPS::OnGUI() {
    float w = static_cast<float>(engine::Screen::Width());
    float h = static_cast<float>(engine::Screen::Height());
    if (IsScreenLog) {
        std::string text;
        // Newest line first, so the latest entries stay at the top when the text is longer than
        // the screen.
        for (auto it = _sLogs.rbegin(); it != _sLogs.rend(); ++it) {
            text += *it;
            text += '\n';
        }
        engine::GUI::DrawLabel({10, 10, w, h}, text, style);
        return;
    }
    if (AssetDataPath::IsFps) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(fps));
        engine::GUI::DrawLabel({10, 10, 120, 45}, std::string("fps:") + buf, style);
        engine::GUI::DrawLabel({10, 40, w - 10, h - 40}, _contentStr, style);
    }
}

void FPS::AddContent(const std::string& content) {
    if (IsScreenLog) {
        return;
    }
    // Dropping the oldest line before appending keeps the count within the limit.
    if (_content.size() >= kMaxContentLines) {
        _content.erase(_content.begin());
    }
    _content.push_back(content);
    _contentStr.clear();
    for (std::size_t i = 0; i < _content.size(); ++i) {
        if (i > 0) {
            _contentStr += '\n';
        }
        _contentStr += _content[i];
    }
}

void FPS::Log(const std::string& s) {
    if (!IsScreenLog) {
        return;
    }
    if (!engine::SceneObject::Find("FPS")) {
        engine::SceneObject::Create("FPS")->AddComponent<FPS>();
    }
    // Time is cut down to tenths of a second, so 12.37 becomes 12.3. The entry ends with this time
    // and its distance from the previous entry; after a reset _fT is 0, so the first entry shows
    // its own time twice.
    float t = std::floor(static_cast<float>(engine::Time::RealtimeSinceStartup()) * 10.0f) / 10.0f;
    if (_sLogs.size() >= kMaxLogLines) {
        _sLogs.erase(_sLogs.begin());
    }
    _sLogs.push_back(s + "," + FloatText(t) + "差" + FloatText(t - _fT));
    _fT = t;
}
