// The launcher window: building it from its template, switching panels, the prompts and their buttons,
// the progress bar and the version texts.
#include "hotfix/HotFixWindow.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"
#include "hotfix/LaunchPictures.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "sdk/SDKManager.h"
#include "ui/BrindleButton.h"

namespace HotFixWindow {

// Keeps one launcher window as a set of shared references and drives it by switching panels,
// filling in texts and reporting answers through one pending callback. The functions that show
// something reach InitWindow, which builds the window when it is absent or destroyed and activates
// the requested panel; they then fill that panel and set or clear the callback. Handlers attached
// during the build pass the user's choice to Answer, which calls the callback. The teardown drops
// the references, so the next use builds a new window.
std::shared_ptr<engine::SceneObject> _hotFixView;
EventUtils::EventWithBool _event;
bool isInitAll = false;
const std::array<std::string, 8> _sPanel = {"MessagePanel",
                                            "OneKeyPanel",
                                            "TwoKeyPanel",
                                            "PermissionPanel",
                                            "Logo",
                                            "UserAgreementPanel",
                                            "UserAgreementTipsPanel",
                                            "UserAgreementTipsPanel2"};
std::map<std::string, std::shared_ptr<engine::SceneObject>> _panels;
std::string _sPanelNow;
std::shared_ptr<engine::Text> _text;
std::shared_ptr<engine::Text> _text2;
std::shared_ptr<engine::Image> _imgLogo;
std::shared_ptr<engine::SceneObject> _slider;
std::shared_ptr<engine::SceneObject> _slider_Image;
std::shared_ptr<engine::SceneObject> _dog_Image;
std::shared_ptr<engine::Image> _imgSlider;
std::shared_ptr<engine::Text> _textSlider;
std::shared_ptr<engine::RectTransform> _dog_Pos;
std::optional<std::vector<std::string>> LanguageList;

namespace {

// The marker runs along the bar: its x is fill × kMarkerTravel + kMarkerStart, its y kMarkerY.
constexpr float kMarkerTravel = 1100.0f;
// At fill 0 the marker stands at x = -600, at 0.5 at -50 and at 1 at 500.
constexpr float kMarkerStart = -600.0f;
constexpr float kMarkerY = 30.0f;

// Forgets the window's objects (the pending callback stays: a prompt sets it before the window is built).
void ClearReferences() {
    _hotFixView.reset();
    // Makes the next ShowHotFixWindow apply the background and look up the logo image again, since
    // both belong to the old window.
    isInitAll = false;
    _panels.clear();
    // A new window starts with its panels inactive; a name kept from the old one would make
    // InitWindow skip activating that panel.
    _sPanelNow.clear();
    _text.reset();
    _text2.reset();
    _imgLogo.reset();
    _slider.reset();
    _slider_Image.reset();
    _dog_Image.reset();
    _imgSlider.reset();
    _textSlider.reset();
    _dog_Pos.reset();
}

// Goes further than ClearReferences: the callback and the captions are dropped too.
engine::StaticReset g_reset{[] {
    ClearReferences();
    _event = nullptr;
    LanguageList.reset();
}};

// Throws instead of returning null, so callers use the result unchecked. The path may lead through
// several levels, as "Slider/Fill" does.
std::shared_ptr<engine::SceneObject> Child(const engine::SceneObject& parent, const std::string& path) {
    engine::Transform* t = parent.GetTransform()->Find(path);
    if (t == nullptr) {
        throw std::runtime_error("HotFixWindow: the template " + std::string(kTemplatePath) + " has no \"" +
                                 parent.Name() + "/" + path + "\"");
    }
    return t->SceneObjectPtr();
}

template <class T>
std::shared_ptr<T> ChildComponent(const engine::SceneObject& parent, const std::string& path) {
    auto object = Child(parent, path);
    auto component = object->GetComponent<T>();
    if (!component) {
        throw std::runtime_error("HotFixWindow: \"" + parent.Name() + "/" + path + "\" of the template " +
                                 std::string(kTemplatePath) + " lacks its component");
    }
    return component;
}

// A plain function pointer is enough for a handler because the window's state lives in the
// namespace; the button passed by the event is ignored. Listeners are attached during the build
// only, so each click runs its handler once.
void OnClick(const engine::SceneObject& parent, const std::string& path, void (*handler)()) {
    ChildComponent<Brindle::UI::BrindleButton>(parent, path)
        ->OnClick()
        .AddListener([handler](const std::shared_ptr<Brindle::UI::BrindleButton>&) { handler(); });
}

// Expects the caption in a child named "Text" below the button.
void SetCaption(const engine::SceneObject& parent, const std::string& button, const std::string& text) {
    ChildComponent<engine::Text>(parent, button + "/Text")->SetText(text);
}

// Usable only once Build has filled the map; an unknown name throws std::out_of_range.
const engine::SceneObject& Panel(const std::string& name) {
    return *_panels.at(name);
}

void Answer(bool value) {
    // A copy: the callback may replace itself with the next prompt.
    auto event = _event;
    // With no callback pending, the click has no further effect.
    if (event) {
        event(value);
    }
}

void ApplyPicture(engine::Image& image, const std::shared_ptr<engine::Texture2D>& texture) {
    // Without a usable texture the image keeps the picture it has.
    if (!texture || texture->IsDestroyed()) {
        return;
    }
    image.SetSprite(engine::Sprite::Create(
        texture,
        engine::Rect(0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())),
        engine::Vector2(0.0f, 0.0f)));
}

void ApplyBackground() {
    if (!_hotFixView) {
        return;
    }
    auto background = ChildComponent<engine::Image>(*_hotFixView, "DynamicPanel");
    ApplyPicture(*background, LaunchPictures::Background());
}

void Build() {
    auto tpl = engine::Resources::Load<engine::SceneObject>(kTemplatePath);
    if (!tpl) {
        throw std::runtime_error("HotFixWindow: the built-in resources have no " +
                                 std::string(kTemplatePath));
    }
    auto root = engine::Instantiate(*tpl);
    try {
        engine::DontDestroyOnLoad(root.get());
        _hotFixView = root;
        for (const auto& name : _sPanel) {
            // Only direct children are compared, and the first with the name is taken, so an
            // object of the same name deeper in the template is not mistaken for a panel.
            engine::Transform* t = nullptr;
            for (int i = 0; i < root->GetTransform()->ChildCount(); ++i) {
                engine::Transform* c = root->GetTransform()->GetChild(i);
                if (c->GetSceneObject()->Name() == name) {
                    t = c;
                    break;
                }
            }
            if (t == nullptr) {
                throw std::runtime_error("HotFixWindow: the template " + std::string(kTemplatePath) +
                                         " has no panel \"" + name + "\"");
            }
            _panels[name] = t->SceneObjectPtr();
        }

        const auto& message = Panel("MessagePanel");
        _slider = Child(message, "Slider");
        _slider_Image = Child(message, "dog_Bone");
        _dog_Image = Child(message, "Dog_Img");
        _imgSlider = ChildComponent<engine::Image>(message, "Slider/Fill");
        _textSlider = ChildComponent<engine::Text>(message, "Text");
        _dog_Pos = ChildComponent<engine::RectTransform>(message, "Dog_Img");
        // Has to follow the lookups above: SetSliderShow calls InitWindow when the slider is null
        // and uses all three objects.
        SetSliderShow(false);

        const auto& oneKey = Panel("OneKeyPanel");
        OnClick(oneKey, "CloseButton", &OnConfirm);
        OnClick(oneKey, "CountersignBtn", &OnConfirm);
        ChildComponent<engine::Text>(oneKey, "TopTitle/Text")->SetText(L::Language(15));
        SetCaption(oneKey, "CountersignBtn", L::Language(16));
        _text = ChildComponent<engine::Text>(oneKey, "Content");

        const auto& twoKey = Panel("TwoKeyPanel");
        // Closing this prompt counts as refusing, whereas closing the one-button prompt confirms.
        OnClick(twoKey, "CloseButton", &OnRefuse);
        OnClick(twoKey, "CancelBtn", &OnRefuse);
        OnClick(twoKey, "CountersignBtn", &OnConfirm);
        ChildComponent<engine::Text>(twoKey, "TopTitle/Text")->SetText(L::Language(15));
        SetCaption(twoKey, "CountersignBtn", L::Language(17));
        SetCaption(twoKey, "CancelBtn", L::Language(18));
        _text2 = ChildComponent<engine::Text>(twoKey, "Content");

        const auto& permission = Panel("PermissionPanel");
        OnClick(permission, "PermissionBtn", &OnPermission);
        // The storage permission is the one the launcher asks for.
        ChildComponent<engine::Text>(permission, "Content")->SetText(L::Language(101));
        SetCaption(permission, "PermissionBtn", L::Language(16));

        const auto& agreement = Panel("UserAgreementPanel");
        // The result is dropped on purpose: the lookup makes a template without the toggle fail
        // here rather than at the first click on the agree button.
        ChildComponent<engine::Toggle>(agreement, "Toggle");
        OnClick(agreement, "Btn1", &OnAgree);
        OnClick(agreement, "Btn2", &OnDecline);
        OnClick(agreement, "link1", &OnAgreementLink);
        OnClick(agreement, "link11", &OnAgreementLink);
        OnClick(agreement, "link2", &OnPrivacyLink);
        OnClick(agreement, "link22", &OnPrivacyLink);

        const auto& tips = Panel("UserAgreementTipsPanel");
        OnClick(tips, "Btn1", &OnDeclineBack);
        OnClick(tips, "Btn2", &OnDeclineQuit);
        OnClick(Panel("UserAgreementTipsPanel2"), "Btn1", &OnTickReminderClose);

        // These three lookups are checks as well; SetVersionValue and ApplyBackground fetch the
        // objects again when they need them.
        Child(*root, "LocalVersions");
        Child(*root, "NewVersions");
        ChildComponent<engine::Image>(*root, "DynamicPanel");
        // Matches the empty _sPanelNow: nothing is shown until InitWindow is given a panel name.
        for (const auto& [name, panel] : _panels) {
            panel->SetActive(false);
        }
    } catch (...) {
        // The root was already stored in _hotFixView, so without this cleanup the next InitWindow
        // would take the half-built window for a finished one. After it, the next use tries the
        // build again.
        engine::DestroyImmediate(root);
        ClearReferences();
        throw;
    }
}

}  // namespace

std::optional<std::string> InitWindow(const std::optional<std::string>& panel) {
    // A root destroyed elsewhere still leaves a non-null pointer, so both states are tested, and
    // the old references are dropped before the new build.
    if (!_hotFixView || _hotFixView->IsDestroyed()) {
        ClearReferences();
        Build();
    }
    if (!panel) {
        return std::nullopt;
    }
    // Asking for the current panel changes nothing, even if that panel was hidden directly in the
    // meantime. This also keeps an agreement overlay open while its panel is requested again.
    if (*panel != _sPanelNow) {
        auto it = _panels.find(*panel);
        // Checked before any panel is touched, so an unknown name leaves the display as it was.
        if (it == _panels.end()) {
            throw std::invalid_argument("HotFixWindow.InitWindow: no panel \"" + *panel + "\"");
        }
        for (const auto& [name, object] : _panels) {
            object->SetActive(name == *panel);
        }
        _sPanelNow = *panel;
    }
    return panel;
}

std::optional<std::string> ShowHotFixWindow(const std::optional<std::string>& panel) {
    auto shown = InitWindow(panel);
    // Runs once per built window, because ClearReferences resets the flag.
    if (!isInitAll) {
        isInitAll = true;
        ApplyBackground();
        _imgLogo = ChildComponent<engine::Image>(*_hotFixView, "Logo");
    }
    return shown;
}

void ShowBubbleTips(const std::string& text, bool /*showBackGround*/) {
    ShowHotFixWindow("MessagePanel");
    _textSlider->SetText(text);
    _event = nullptr;
}

void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool event, bool /*showBackGround*/) {
    ShowHotFixWindow("OneKeyPanel");
    // The text object exists only after the build, so the window has to be shown first.
    _text->SetText(text);
    _event = std::move(event);
}

void ShowTipsTwoKey(const std::string& text, EventUtils::EventWithBool event, bool /*showBackGround*/) {
    if (AssetDataPath::IsHotfixNow) {
        ShowHotFixWindow(std::nullopt);
        // The callback is run directly and not stored; one that was already pending stays in
        // place.
        if (event) {
            event(true);
        }
        return;
    }
    ShowHotFixWindow("TwoKeyPanel");
    _text2->SetText(text);
    _event = std::move(event);
}

void ShowLogo(const std::string& panel) {
    ShowHotFixWindow(panel);
    // The picture goes to the image of "Logo" whichever panel was asked for.
    if (_imgLogo) {
        ApplyPicture(*_imgLogo, LaunchPictures::Logo());
    }
}

void ShowUserAgreementPanel(EventUtils::EventWithBool event) {
    _event = std::move(event);
    ShowUserAgreementPanelActive(true);
}

void ShowUserAgreementPanelActive(bool isShow) {
    ShowHotFixWindow("UserAgreementPanel");
    // Set explicitly because InitWindow leaves the current panel alone. With false, the switch has
    // already hidden the other panels, so none remains visible.
    _panels.at("UserAgreementPanel")->SetActive(isShow);
}

void ShowTipsPermissionPanel(EventUtils::EventWithBool event) {
    _event = std::move(event);
    ShowPermissionPanel(true);
}

void ShowPermissionPanel(bool isShow) {
    ShowHotFixWindow("PermissionPanel");
    // Needed to bring the panel back after OnPermission hid it, since _sPanelNow still names it
    // then.
    _panels.at("PermissionPanel")->SetActive(isShow);
}

// Does not switch panels: the three objects are children of "MessagePanel" and appear only while
// that panel is active.
void SetSliderShow(bool show) {
    if (!_slider) {
        InitWindow(std::nullopt);
    }
    _slider->SetActive(show);
    _slider_Image->SetActive(show);
    _dog_Image->SetActive(show);
}

void SetSliderValue(float fillAmount) {
    ShowHotFixWindow("MessagePanel");
    _imgSlider->SetFillAmount(fillAmount);
    _dog_Pos->SetAnchoredPosition(engine::Vector2(fillAmount * kMarkerTravel + kMarkerStart, kMarkerY));
    if (LanguageList) {
        // The progress rounded to hundredths, compared in whole hundredths.
        const long r = std::lround(static_cast<double>(fillAmount) * 100.0);
        const auto& captions = *LanguageList;
        auto show = [&captions](std::size_t i) {
            // A shorter list is allowed; a missing caption leaves the message line as it is.
            // Showing one goes through ShowBubbleTips, which also clears the pending callback.
            if (i < captions.size()) {
                ShowBubbleTips(captions[i], false);
            }
        };
        // Example: 0.304 gives r = 30 and the first caption; 0.4 gives 40, which matches no case,
        // so the line keeps its text; 0.6 gives the second caption. At 0.9 the second and then the
        // third are set, and the third remains.
        if (r <= 30) {
            show(0);
        }
        if (r >= 50) {
            show(1);
        }
        if (r >= 80) {
            show(2);
        }
    }
}

// The language and the list passed here are ignored; captions come from OnSetSliderShowLanguage.
void OnResLoading(float percent, const std::string& /*language*/,
                  const std::vector<std::string>& /*languageList*/) {
    SetSliderShow(true);
    SetSliderValue(percent);
}

void OnCompleteLoading() {
    SetSliderValue(1.0f);
}

// Takes effect at the next SetSliderValue; passing none turns the captions off.
void OnSetSliderShowLanguage(std::optional<std::vector<std::string>> list) {
    LanguageList = std::move(list);
}

std::string FormatVersion(int version) {
    char digits[24];
    // Padding to seven digits gives the cuts below enough characters: 4 becomes "0000004" and then
    // "0.0.00004", while 1000004 becomes "1.0.00004".
    std::snprintf(digits, sizeof digits, "%07d", version);
    std::string s(digits);
    return s.substr(0, 1) + "." + s.substr(1, 1) + "." + s.substr(2, 5);
}

void SetVersionValue(int localVersions, int newVersions) {
    // No panel is named, so the panel on display stays.
    InitWindow(std::nullopt);
    ChildComponent<engine::Text>(*_hotFixView, "LocalVersions")
        ->SetText(L::Language(10) + FormatVersion(localVersions));
    ChildComponent<engine::Text>(*_hotFixView, "NewVersions")
        ->SetText(L::Language(11) + FormatVersion(newVersions));
}

void ShowDynamicPanel() {
    // Builds nothing when there is no window; the first ShowHotFixWindow applies the picture then.
    if (_hotFixView && !_hotFixView->IsDestroyed()) {
        ApplyBackground();
    }
}

void OnDestroy() {
    if (_hotFixView && !_hotFixView->IsDestroyed()) {
        engine::Destroy(_hotFixView);
    }
    // Works on the addresses of the LaunchPictures pointers, so the reset below empties the shared
    // pointers themselves and not copies of them.
    for (auto* picture : {&LaunchPictures::Background(), &LaunchPictures::Logo()}) {
        if (*picture && !(*picture)->IsDestroyed()) {
            engine::Destroy(*picture);
        }
        picture->reset();
    }
    ClearReferences();
    // ClearReferences leaves the callback alone, so it is dropped here; a prompt still open gets
    // no answer.
    _event = nullptr;
}

void OnConfirm() {
    Answer(true);
}

void OnRefuse() {
    Answer(false);
}

void OnPermission() {
    // Hidden before answering, because the callback may show this panel again and hiding it
    // afterwards would undo that.
    _panels.at("PermissionPanel")->SetActive(false);
    Answer(true);
}

void OnAgree() {
    const auto& agreement = Panel("UserAgreementPanel");
    // Without the tick nothing is saved or answered; the reminder opens over the agreement panel,
    // which stays active.
    if (!ChildComponent<engine::Toggle>(agreement, "Toggle")->IsOn()) {
        _panels.at("UserAgreementTipsPanel2")->SetActive(true);
        return;
    }
    // Stored before the answer, so the callback already finds the setting at 1.
    engine::PlayerPrefs::SetInt("UserAgreement", 1);
    Answer(true);
}

void OnDecline() {
    // Activated directly, because InitWindow would hide the agreement panel beneath. The callback
    // stays pending until the user agrees after all.
    _panels.at("UserAgreementTipsPanel")->SetActive(true);
}

void OnDeclineBack() {
    _panels.at("UserAgreementTipsPanel")->SetActive(false);
}

void OnDeclineQuit() {
    // Quits without calling the pending callback.
    SDKManager::GetInstance()->TesselApi->QuitNow();
}

void OnTickReminderClose() {
    _panels.at("UserAgreementTipsPanel2")->SetActive(false);
}

std::string NormaliseUrl(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // The unsigned type matters: a negative char would give a wrong index into kHex.
    for (unsigned char c : url) {
        // '%' is kept, so an address that is already escaped is not escaped twice: "%20" stays
        // "%20".
        bool keep = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
                    c != '`' && c != '{' && c != '|' && c != '}';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            // One byte becomes three characters: a space (0x20) gives "%20", and a two-byte UTF-8
            // character such as C3 A9 gives "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void OnAgreementLink() {
    // The address is read at the click, so a value set after the window was built is used.
    engine::Application::OpenURL(NormaliseUrl(AssetDataPath::UserAgreementUrl1));
}

void OnPrivacyLink() {
    engine::Application::OpenURL(NormaliseUrl(AssetDataPath::UserAgreementUrl2));
}

}  // namespace HotFixWindow
