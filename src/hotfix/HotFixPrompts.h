// What the hot update shows through the launcher window: the message line, the one- and two-button
// prompts and the progress bar, named as the window (HotFixWindow) names them. Unless something else is
// installed they are the window's own; tests install a double that records what was shown and answers.
//
// Ownership: the installed prompts are shared; a test installs its double for its run and removes it.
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

    // The installed prompts, or the launcher window's.
    static HotFixPrompts* Get();
    // Installs other prompts; null goes back to the window's.
    static void Install(std::shared_ptr<HotFixPrompts> prompts);
};
