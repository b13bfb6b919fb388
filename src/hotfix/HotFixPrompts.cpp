// The installed launcher prompts, and the launcher window's.
#include "hotfix/HotFixPrompts.h"

#include "hotfix/HotFixWindow.h"

namespace {

// The launcher window's prompts.
class WindowPrompts final : public HotFixPrompts {
public:
    void ShowBubbleTips(const std::string& text, bool showBackGround) override {
        HotFixWindow::ShowBubbleTips(text, showBackGround);
    }
    void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event,
                        bool showBackGround) override {
        HotFixWindow::ShowTipsOneKey(text, std::move(event), showBackGround);
    }
    void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event,
                        bool showBackGround) override {
        HotFixWindow::ShowTipsTwoKey(text, std::move(event), showBackGround);
    }
    void SetSliderShow(bool show) override { HotFixWindow::SetSliderShow(show); }
    void SetSliderValue(float fillAmount) override { HotFixWindow::SetSliderValue(fillAmount); }
};

// The shared slot behind Get and Install. It is returned by reference, so Install assigns to the
// same pointer that Get reads, and as a local static it exists from the first call on, whichever
// of the two comes first.
std::shared_ptr<HotFixPrompts>& Installed() {
    static std::shared_ptr<HotFixPrompts> prompts;
    return prompts;
}

}  // namespace

HotFixPrompts* HotFixPrompts::Get() {
    // The fallback lives as long as the program, but an installed object lives only as long as its
    // shares: a pointer obtained here must not be kept across a later Install.
    static WindowPrompts window;
    HotFixPrompts* installed = Installed().get();
    return installed != nullptr ? installed : &window;
}

void HotFixPrompts::Install(std::shared_ptr<HotFixPrompts> prompts) {
    // Drops this slot's share of the previous prompts, which destroys them when it was the last.
    Installed() = std::move(prompts);
}
