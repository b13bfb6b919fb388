// The frame-rate read-out and the on-screen log. Every half second of real time it works out the frames
// per second. When the GUI is drawn it shows either the on-screen log (while `IsScreenLog` is on) or,
// when the launch flag `IsFps` is set, the frame rate and the lines that scripts added.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/uikit/GUI.h"

class FPS final : public engine::Behaviour {
public:
    static constexpr float updateInterval = 0.5f;
    // At most this many lines stay in the content, and in the on-screen log.
    static constexpr std::size_t kMaxContentLines = 26;
    static constexpr std::size_t kMaxLogLines = 101;

    float lastInterval = 0.0f;
    int frames = 0;
    float fps = 0.0f;
    engine::GUIStyle style;
    std::vector<std::string> _content;
    std::string _contentStr;

    // The on-screen log is shown instead of the frame rate.
    static inline bool IsScreenLog = false;
    static inline float _fT = 0.0f;
    static inline std::vector<std::string> _sLogs;

    float Fps() const { return fps; }
    // Appends a line of content (ignored while the on-screen log is shown).
    void AddContent(const std::string& content);
    // Appends a line to the on-screen log while it is shown, creating the scene object "FPS" with this
    // component when there is none.
    static void Log(const std::string& s);

    void Start() override;
    void Update() override;
    void OnGUI() override;
};
