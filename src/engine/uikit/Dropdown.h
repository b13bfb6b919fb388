// A drop-down list: shows its current option in a caption; a click opens a list of every option built
// from its template (an inactive object below it with an item that carries a toggle), with a blocker
// behind the list that closes it when the pointer presses anywhere else. Choosing an item sets the value
// and closes the list; the list is destroyed `alphaFadeSpeed` real seconds after it closes (at once when
// the drop-down is disabled). Subclasses hook the creation and destruction of the list, its items and
// its blocker.
//
// Ownership: the open list is an object below the template's parent, the blocker an object below the
// root canvas; the drop-down holds both and destroys them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/uikit/Selectable.h"
#include "engine/uikit/UIEvent.h"

namespace engine {

class Canvas;
class Image;
class RectTransform;
class SceneObject;
class Text;
class Toggle;

// One item of an open list; the template's item carries one (it is added when missing) so that the
// copies find their text, image and toggle.
class DropdownItem : public Behaviour, public PointerEnterHandler {
public:
    std::shared_ptr<Text> text;
    std::shared_ptr<Image> image;
    std::shared_ptr<RectTransform> rectTransform;
    std::shared_ptr<Toggle> toggle;

    void OnPointerEnter(PointerEventRecord& eventData) override;
};

class Dropdown : public Selectable, public PointerClickHandler, public SubmitHandler, public CancelHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };

    std::shared_ptr<RectTransform> templateRect;
    std::shared_ptr<Text> captionText;
    std::shared_ptr<Image> captionImage;
    std::shared_ptr<Text> itemText;
    std::shared_ptr<Image> itemImage;
    std::vector<OptionData> options;
    float alphaFadeSpeed = 0.15f;
    UIEvent<int> onValueChanged;

    int Value() const { return _value; }
    // Clamped to the options; raises onValueChanged when the value changes.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    void AddOptions(const std::vector<std::string>& texts);
    // The options' texts (what authored data and copies carry; images are set by code).
    std::vector<std::string> OptionTexts() const;
    void SetOptionTexts(const std::vector<std::string>& texts);
    void ClearOptions();
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return _list != nullptr; }
    // The open list, or null.
    const std::shared_ptr<SceneObject>& DropdownList() const { return _list; }

    void OnPointerClick(PointerEventRecord& eventData) override;
    void OnSubmit(EventRecord& eventData) override;
    void OnCancel(EventRecord& eventData) override;
    void Start() override;
    void OnComponentDisable() override;
    // Listeners may hold what holds this element (a script function that refers to it): they go at teardown.
    void OnComponentDestroyed() override;

protected:
    virtual std::shared_ptr<SceneObject> CreateDropdownList(SceneObject& templateObject);
    virtual void DestroyDropdownList(const std::shared_ptr<SceneObject>& list);
    virtual std::shared_ptr<SceneObject> CreateBlocker(Canvas& rootCanvas);
    virtual void DestroyBlocker(const std::shared_ptr<SceneObject>& blocker);
    virtual std::shared_ptr<DropdownItem> CreateItem(DropdownItem& itemTemplate);
    virtual void DestroyItem(const std::shared_ptr<DropdownItem>& item);

private:
    void Set(int value, bool notify);
    void OnSelectItem(const Toggle* toggle);
    void ImmediateDestroyDropdownList();
    Routine DelayedDestroyDropdownList(float delay);

    int _value = 0;
    std::shared_ptr<SceneObject> _list;
    std::shared_ptr<SceneObject> _blocker;
    std::vector<std::shared_ptr<DropdownItem>> _items;
};

}  // namespace engine
