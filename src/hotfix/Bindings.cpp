// What scripts see of the launcher window `HotFixWindow`: its prompts, the message line, the progress
// bar, the version texts and its teardown. docs/script-api/hotfix.md lists the members.
#include <string>

#include "engine/script/Binder.h"
#include "hotfix/HotFixWindow.h"

namespace engine::script::bindings {

void hotfix(LuaEnv& env) {
    Namespace(env, "HotFixWindow")
        // Switches to the panel and shows the launcher logo in the logo image.
        .Function("ShowLogo", [](const std::string& panel) { HotFixWindow::ShowLogo(panel); })
        // The one-button prompt: both of its buttons call `event(true)`.
        .Function("ShowTipsOneKey",
                  [](const std::string& text, EventUtils::EventWithBool event, bool showBackGround) {
                      HotFixWindow::ShowTipsOneKey(text, std::move(event), showBackGround);
                  })
        // The two-button prompt: confirm calls `event(true)`, cancel and close `event(false)`.
        .Function("ShowTipsTwoKey",
                  [](const std::string& text, EventUtils::EventWithBool event, bool showBackGround) {
                      HotFixWindow::ShowTipsTwoKey(text, std::move(event), showBackGround);
                  })
        // Both version texts, shown as 1.0.00004.
        .Function("SetVersionValue", &HotFixWindow::SetVersionValue)
        // Tears the window down with both launcher pictures.
        .Function("OnDestroy", &HotFixWindow::OnDestroy)
        // The message line (clears the pending prompt callback).
        .Function("ShowBubbleTips",
                  [](const std::string& text, bool showBackGround) {
                      HotFixWindow::ShowBubbleTips(text, showBackGround);
                  })
        .Function("SetSliderShow", &HotFixWindow::SetSliderShow)
        .Function("SetSliderValue", &HotFixWindow::SetSliderValue)
        // With a function: the agreement panel, whose agree button calls it with true; with a boolean:
        // shows or hides the panel.
        .Function(
            "ShowUserAgreementPanel",
            [](EventUtils::EventWithBool event) { HotFixWindow::ShowUserAgreementPanel(std::move(event)); })
        .Function("ShowUserAgreementPanel",
                  [](bool isShow) { HotFixWindow::ShowUserAgreementPanelActive(isShow); });
}

}  // namespace engine::script::bindings
