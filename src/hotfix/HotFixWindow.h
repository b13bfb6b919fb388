// `HotFixWindow`: the launcher window. One screen built from the template "CSWindow/Prefabs/HotFixView"
// of the built-in resources: a background picture, the version texts and a set of panels of which one
// is shown at a time: "MessagePanel" (a message line over a progress bar), "OneKeyPanel" (a prompt with
// one answer), "TwoKeyPanel" (a prompt with two), "PermissionPanel", "Logo", and the user-agreement
// panel with its two confirmation overlays. Prompts report the user's answer through one pending callback
// (`_event`, true for the confirming button, false for the refusing one) that stays set until another
// prompt or a message replaces or clears it.
//
// Every member is static: the window exists at most once. It is built on first use, survives scene
// changes, and is torn down by `OnDestroy()` (the scripts call it when the launcher is no longer needed);
// the next use builds a new one. The launcher pictures are the launch sequence's (LaunchPictures.h); the
// teardown destroys them. Main thread only: prompt callbacks run inside the button handlers.
//
// A template that lacks one of the children named here is a build error of the template: building the
// window throws std::runtime_error naming the missing child.
#pragma once

#include <array>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launch/shared/EventUtils.h"

namespace engine {
class Image;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace HotFixWindow {

// The template's path in the built-in resources.
inline constexpr const char* kTemplatePath = "CSWindow/Prefabs/HotFixView";

// The root of the window, or null.
extern std::shared_ptr<engine::SceneObject> _hotFixView;
// The pending answer callback, or empty.
extern EventUtils::EventWithBool _event;
// The background picture has been applied.
extern bool isInitAll;
// The panel names, in their order.
extern const std::array<std::string, 8> _sPanel;
// The panels (direct children of the root), by name.
extern std::map<std::string, std::shared_ptr<engine::SceneObject>> _panels;
// The panel last switched to ("" before the first).
extern std::string _sPanelNow;
// Content texts of the one-button and two-button prompts.
extern std::shared_ptr<engine::Text> _text;
extern std::shared_ptr<engine::Text> _text2;
// The image of "Logo".
extern std::shared_ptr<engine::Image> _imgLogo;
// The progress bar, its decoration "dog_Bone" and its moving marker "Dog_Img".
extern std::shared_ptr<engine::SceneObject> _slider;
extern std::shared_ptr<engine::SceneObject> _slider_Image;
extern std::shared_ptr<engine::SceneObject> _dog_Image;
// The bar's fill image and the message line.
extern std::shared_ptr<engine::Image> _imgSlider;
extern std::shared_ptr<engine::Text> _textSlider;
// Placement of the moving marker.
extern std::shared_ptr<engine::RectTransform> _dog_Pos;
// Three progress captions supplied by scripts (for 30 %, 50 % and 80 %), or none.
extern std::optional<std::vector<std::string>> LanguageList;

// Builds the window if needed. Without a panel it returns none; otherwise, when `panel` differs from the
// panel last switched to, it makes `panel` the only active panel. Returns the panel.
std::optional<std::string> InitWindow(const std::optional<std::string>& panel);
// InitWindow(panel); the first time also applies the background picture and finds the logo image.
std::optional<std::string> ShowHotFixWindow(const std::optional<std::string>& panel);

// Switches to "MessagePanel", shows `text` as the message line and clears the pending callback.
void ShowBubbleTips(const std::string& text, bool showBackGround = false);
// Switches to "OneKeyPanel" with `text` as its content; both of its buttons confirm.
void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event, bool showBackGround = false);
// Switches to "TwoKeyPanel" with `text` as its content; with AssetDataPath::IsHotfixNow on it only makes
// sure the window exists and answers true at once.
void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event, bool showBackGround = false);
// Switches to `panel` and shows the launcher logo picture in the logo image.
void ShowLogo(const std::string& panel);
// Sets the pending callback and shows the user-agreement panel; agreeing calls it with true (after the
// persisted setting "UserAgreement" became 1).
void ShowUserAgreementPanel(EventUtils::EventWithBool event);
// Switches to the user-agreement panel and sets it active or inactive.
template <std::same_as<bool> B>
void ShowUserAgreementPanel(B isShow);
void ShowUserAgreementPanelActive(bool isShow);
// Sets the pending callback and shows the permission panel; its button hides the panel and confirms.
void ShowTipsPermissionPanel(EventUtils::EventWithBool event);
void ShowPermissionPanel(bool isShow);

// Shows or hides the bar, its decoration and its marker together.
void SetSliderShow(bool show);
// Switches to the message panel, fills the bar to `fillAmount` (0 to 1), moves the marker to the end of
// the fill and, with captions set, shows the caption for that progress.
void SetSliderValue(float fillAmount);
// SetSliderShow(true), then SetSliderValue(percent).
void OnResLoading(float percent, const std::string& language = {},
                  const std::vector<std::string>& languageList = {});
// SetSliderValue(1).
void OnCompleteLoading();
void OnSetSliderShowLanguage(std::optional<std::vector<std::string>> list);
// Shows both versions as "1.0.00004" after their labels.
void SetVersionValue(int localVersions, int newVersions);
// The version number in the window's form: seven digits at least, shown as d.d.ddddd.
std::string FormatVersion(int version);
// Applies the background picture again when the window exists.
void ShowDynamicPanel();
// Tears the window down: the root and both launcher pictures are destroyed and the state is reset.
void OnDestroy();

// The button handlers.
void OnConfirm();
void OnRefuse();
void OnPermission();
void OnAgree();
void OnDecline();
void OnDeclineBack();
void OnDeclineQuit();
void OnTickReminderClose();
void OnAgreementLink();
void OnPrivacyLink();

// The address as the browser gets it: characters that cannot stand in an address (spaces, quotes,
// angle brackets, control and non-ASCII bytes) are percent-escaped; everything else stays.
std::string NormaliseUrl(const std::string& url);

template <std::same_as<bool> B>
void ShowUserAgreementPanel(B isShow) {
    ShowUserAgreementPanelActive(isShow);
}

}  // namespace HotFixWindow
