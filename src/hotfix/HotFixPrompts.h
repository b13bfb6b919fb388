// What the hot update shows through the launcher window: the message line, the one- and two-button
// prompts and the progress bar. The window installs itself here when it is linked in; the hot update
// calls only these members, named as the window names them.
//
// Ownership: the installed prompts are shared; the reset of process state keeps the installation (it is
// made once, when the window's code starts), and a test installs its own double for its run.
#pragma once

#include <memory>
#include <string>

#include "launch/shared/EventUtils.h"

class HotFixPrompts {
public:
    virtual ~HotFixPrompts() = default;

    virtual void ShowBubbleTips(const std::string& text, bool showBackGround) = 0;
    virtual void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event,
                                bool showBackGround) = 0;
    virtual void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event,
                                bool showBackGround) = 0;
    virtual void SetSliderShow(bool show) = 0;
    virtual void SetSliderValue(float fillAmount) = 0;

    // The installed prompts, or null (then the hot update logs what it would have shown and a prompt
    // waits for an answer that never comes).
    static HotFixPrompts* Get();
    static void Install(std::shared_ptr<HotFixPrompts> prompts);
};
