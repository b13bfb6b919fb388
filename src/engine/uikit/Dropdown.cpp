// Drop-down lists.
#include "engine/uikit/Dropdown.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"

namespace engine {
namespace {

// The open list draws above everything, the blocker just below it.
constexpr int kListSortingOrder = 30000;

}  // namespace

// Hovering moves the selection to this item. The AlreadySelecting check keeps it from starting
// another selection while one is in progress.
void DropdownItem::OnPointerEnter(PointerEventRecord&) {
    if (EventSystem* es = EventSystem::Current();
        es != nullptr && !es->AlreadySelecting() && GetSceneObject()) {
        es->SetSelectedSceneObject(GetSceneObject()->Shared());
    }
}

void Dropdown::Start() {
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    Set(value, true);
}

void Dropdown::SetValueWithoutNotify(int value) {
    Set(value, false);
}

// Clamps to the options, so 7 with three options becomes 2, and with no options the value is 0. An
// unchanged value returns early, with no caption update and no event. Otherwise the value and
// caption are updated before the event, so listeners see the new state.
void Dropdown::Set(int value, bool notify) {
    value = options.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options.size()) - 1);
    if (value == _value) {
        return;
    }
    _value = value;
    RefreshShownValue();
    if (notify) {
        onValueChanged.Invoke(_value);
    }
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
        options.push_back({t, nullptr});
    }
    RefreshShownValue();
}

std::vector<std::string> Dropdown::OptionTexts() const {
    std::vector<std::string> out;
    for (const auto& o : options) {
        out.push_back(o.text);
    }
    return out;
}

void Dropdown::SetOptionTexts(const std::vector<std::string>& texts) {
    options.clear();
    AddOptions(texts);
}

void Dropdown::ClearOptions() {
    options.clear();
    _value = 0;
    RefreshShownValue();
}

// A value outside the options, possible when the list was replaced by a shorter one, shows an
// empty caption and no image rather than reading past the end.
void Dropdown::RefreshShownValue() {
    const OptionData* data =
        (_value >= 0 && _value < static_cast<int>(options.size())) ? &options[_value] : nullptr;
    if (captionText && !IsNull(captionText)) {
        captionText->SetText(data ? data->text : std::string());
    }
    if (captionImage && !IsNull(captionImage)) {
        captionImage->SetSprite(data ? data->image : nullptr);
        captionImage->SetEnabled(data != nullptr && data->image != nullptr);
    }
}

void Dropdown::OnPointerClick(PointerEventRecord& eventData) {
    if (eventData.button == PointerEventRecord::InputButton::Left) {
        Show();
    }
}

void Dropdown::OnSubmit(EventRecord&) {
    Show();
}

void Dropdown::OnCancel(EventRecord&) {
    Hide();
}

std::shared_ptr<SceneObject> Dropdown::CreateDropdownList(SceneObject& templateObject) {
    return Instantiate(templateObject, templateObject.GetTransform()->Parent(), false);
}

void Dropdown::DestroyDropdownList(const std::shared_ptr<SceneObject>& list) {
    engine::Destroy(list);
}

// Builds an invisible full-size button under the root canvas, anchored to all its edges. Its
// sorting order, one below the list's, puts it over the rest of the interface, so a click outside
// the list reaches it and closes the list.
std::shared_ptr<SceneObject> Dropdown::CreateBlocker(Canvas& rootCanvas) {
    auto blocker = SceneObject::Create("Blocker");
    blocker->SetLayer(rootCanvas.GetSceneObject()->Layer());
    auto rt = blocker->AddComponent<RectTransform>();
    blocker->GetTransform()->SetParent(rootCanvas.GetTransform(), false);
    rt->SetAnchorMin(Vector2(0.0f));
    rt->SetAnchorMax(Vector2(1.0f));
    rt->SetSizeDelta(Vector2(0.0f));
    rt->SetAnchoredPosition(Vector2(0.0f));
    auto canvas = blocker->AddComponent<Canvas>();
    canvas->overrideSorting = true;
    canvas->sortingOrder = kListSortingOrder - 1;
    blocker->AddComponent<GraphicHitTester>();
    auto image = blocker->AddComponent<Image>();
    image->SetColor(Color::Clear());
    auto button = blocker->AddComponent<Button>();
    // The listener holds a plain pointer to this drop-down, so the blocker must not outlive it;
    // Hide and OnComponentDisable both destroy it.
    button->onClick.AddListener([this] { Hide(); });
    return blocker;
}

void Dropdown::DestroyBlocker(const std::shared_ptr<SceneObject>& blocker) {
    engine::Destroy(blocker);
}

// The copy goes under the same parent as the template item, so it belongs to the list's hierarchy.
std::shared_ptr<DropdownItem> Dropdown::CreateItem(DropdownItem& itemTemplate) {
    SceneObject* source = itemTemplate.GetSceneObject();
    auto copy = Instantiate(*source, source->GetTransform()->Parent(), false);
    return copy->GetComponent<DropdownItem>();
}

// Nothing to do for a single item, since the items are children within the list and go when it is
// destroyed.
void Dropdown::DestroyItem(const std::shared_ptr<DropdownItem>&) {}

void Dropdown::Show() {
    // The list pointer stays set until the delayed destruction has run, so this also refuses to
    // open a second list while the first is closing.
    if (!IsActiveAndEnabled() || !IsInteractable() || _list) {
        return;
    }
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas == nullptr || !templateRect || IsNull(templateRect)) {
        Debug::LogError("Dropdown.Show: the drop-down has no canvas or no template");
        return;
    }
    Canvas* rootCanvas = canvas->RootCanvas();
    SceneObject* templateObject = templateRect->GetSceneObject();
    // The template's item gets its item component first, so that every copy carries one.
    auto templateToggle = templateObject->GetComponentInChildren<Toggle>(true);
    if (!templateToggle) {
        Debug::LogError("Dropdown.Show: the template has no item with a toggle");
        return;
    }
    SceneObject* itemObject = templateToggle->GetSceneObject();
    // The component is added to the template itself, so later calls find it and skip this step.
    // The loop below reads text, image and toggle from the component on each copy.
    if (!itemObject->GetComponent<DropdownItem>()) {
        auto item = itemObject->AddComponent<DropdownItem>();
        item->toggle = templateToggle;
        item->text = itemText ? itemText : itemObject->GetComponentInChildren<Text>(true);
        item->image = itemImage;
        item->rectTransform = itemObject->GetComponent<RectTransform>();
    }

    _list = CreateDropdownList(*templateObject);
    _list->SetName("Dropdown List");
    _list->GetTransform()->SetParent(templateObject->GetTransform()->Parent(), false);
    _list->SetActive(true);
    auto listCanvas = _list->GetComponent<Canvas>();
    if (!listCanvas) {
        listCanvas = _list->AddComponent<Canvas>();
    }
    // Overriding the sorting lifts the list out of its parent canvas's order; otherwise the
    // blocker, at the next lower order, would cover it.
    listCanvas->overrideSorting = true;
    listCanvas->sortingOrder = kListSortingOrder;
    if (!_list->GetComponent<GraphicHitTester>()) {
        _list->AddComponent<GraphicHitTester>();
    }
    if (!_list->GetComponent<CanvasGroup>()) {
        _list->AddComponent<CanvasGroup>();
    }

    auto itemTemplate = _list->GetComponentInChildren<DropdownItem>(true);
    SceneObject* itemTemplateObject = itemTemplate->GetSceneObject();
    // The item is made active for measuring and copying, then switched off after the loop so that
    // it does not show as an extra entry.
    itemTemplateObject->SetActive(true);
    RectTransform* itemRect = RectTransform::Of(itemTemplateObject);
    float itemHeight = itemRect ? itemRect->GetRect().height : 0.0f;
    Vector2 firstPosition = itemRect ? itemRect->AnchoredPosition() : Vector2(0.0f);
    _items.clear();
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
        auto item = CreateItem(*itemTemplate);
        if (!item) {
            continue;
        }
        SceneObject* o = item->GetSceneObject();
        o->SetActive(true);
        o->SetName("Item " + std::to_string(i) + ": " + options[i].text);
        if (item->text) {
            item->text->SetText(options[i].text);
        }
        if (item->image) {
            item->image->SetSprite(options[i].image);
            item->image->SetEnabled(options[i].image != nullptr);
        }
        if (item->toggle) {
            // The current choice is marked silently and before the listener is added, so opening
            // the list does not count as a selection.
            item->toggle->SetIsOnWithoutNotify(i == _value);
            Toggle* toggle = item->toggle.get();
            // The new state is ignored: clicking the entry already chosen switches its toggle off,
            // yet still reaches OnSelectItem, which leaves the value alone and closes the list.
            item->toggle->onValueChanged.AddListener([this, toggle](bool) { OnSelectItem(toggle); });
        }
        if (RectTransform* rt = RectTransform::Of(o)) {
            // Items stack downwards because y grows upwards. With a height of 20 and the first
            // item at -10, the item at index 2 sits at -50.
            rt->SetAnchoredPosition({firstPosition.x, firstPosition.y - itemHeight * static_cast<float>(i)});
        }
        _items.push_back(item);
    }
    if (RectTransform* content = itemRect ? itemRect->ParentRect() : nullptr) {
        // The content is made as tall as all items together, so three items of height 20 need 60.
        content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical,
                                           itemHeight * static_cast<float>(options.size()));
    }
    itemTemplateObject->SetActive(false);
    _blocker = CreateBlocker(*rootCanvas);
}

// Finds the item by the identity of its toggle, sets that index as the value with notification,
// then closes the list even if no item matched.
void Dropdown::OnSelectItem(const Toggle* toggle) {
    for (int i = 0; i < static_cast<int>(_items.size()); ++i) {
        if (_items[i]->toggle.get() == toggle) {
            SetValue(i);
            break;
        }
    }
    Hide();
}

void Dropdown::Hide() {
    if (_list) {
        // The delayed path needs a coroutine on an active, enabled component; otherwise the list
        // is destroyed at once. The blocker below goes immediately in both cases, so the interface
        // takes clicks again while the list is still waiting.
        if (IsActiveAndEnabled()) {
            StartCoroutine(DelayedDestroyDropdownList(alphaFadeSpeed));
        } else {
            ImmediateDestroyDropdownList();
        }
    }
    if (_blocker) {
        DestroyBlocker(_blocker);
        _blocker.reset();
    }
    Select();
}

Routine Dropdown::DelayedDestroyDropdownList(float delay) {
    // The wait runs in real time, so a paused or slowed game clock does not keep the list open.
    co_await WaitForSecondsRealtime{delay};
    ImmediateDestroyDropdownList();
}

void Dropdown::ImmediateDestroyDropdownList() {
    for (const auto& item : _items) {
        if (item) {
            DestroyItem(item);
        }
    }
    _items.clear();
    if (_list) {
        // The member is emptied before the object is destroyed, so anything that runs during the
        // destruction already sees the drop-down as closed. A second call finds nothing left to
        // do.
        auto list = std::move(_list);
        _list.reset();
        DestroyDropdownList(list);
    }
}

// Cleans up directly instead of through Hide, which would also select this control again while it
// is being disabled.
void Dropdown::OnComponentDisable() {
    ImmediateDestroyDropdownList();
    if (_blocker) {
        DestroyBlocker(_blocker);
        _blocker.reset();
    }
    Selectable::OnComponentDisable();
}

void Dropdown::OnComponentDestroyed() {
    Selectable::OnComponentDestroyed();
    onValueChanged.RemoveAllListeners();
}

}  // namespace engine
