// What scripts see of the hot update: the launcher window `HotFixWindow` (its prompts, the message line,
// the progress bar, the version texts and its teardown) and the manager `HotFixManager` with its
// repackaging rule, size texts and the download-while-playing task. The script API reference is
// generated from these registrations.
#include <string>

#include "engine/script/Binder.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixWindow.h"

namespace engine::script::bindings {

// Registers the launcher window's functions, the outcome enum and the manager class with the
// script environment; it runs no part of the update itself. Each registration joins a script name
// to a C++ callable and its reference text. Window entries are called without an object, while the
// manager's methods work on the instance that scripts get from `GetInstance`. Answers come back
// through script callbacks: a boolean from prompts, a code from the background task, or a
// `HotFixEvent` with bytes from a file request. The quoted names are what scripts call, so their
// spelling, `Hox` included, must stay even when a C++ member is renamed.
void hotfix(LuaEnv& env) {
    // The text is a raw string, so quotes and line breaks stand as they are; it ends at the first
    // closing bracket followed by `md` and a quote. The shorter descriptions below are ordinary
    // literals and need their quotes escaped.
    Page(
        env, "Hot update: the launcher window and the manager",
        R"md(What scripts see of the launcher window `HotFixWindow` (`src/hotfix/Bindings.cpp`). The window is built
from the template "CSWindow/Prefabs/HotFixView" of the client's built-in resources on first use, shows one
panel at a time and survives scene changes until `OnDestroy()`. Prompt callbacks are Lua functions that
receive a boolean: `true` for the confirming button, `false` for the refusing one. A prompt's callback stays
set (a second press calls it again) until another prompt or `ShowBubbleTips` replaces or clears it.

`showBackGround` has no effect. The panel names are "MessagePanel", "OneKeyPanel", "TwoKeyPanel",
"PermissionPanel", "Logo", "UserAgreementPanel", "UserAgreementTipsPanel" and "UserAgreementTipsPanel2".)md");
    // `ShowUserAgreementPanel` is registered twice, once with a callback and once with a boolean.
    // The two forms differ only in the type of their argument, so those types must stay distinct.
    Namespace(env, "HotFixWindow")
        .Function(
            "ShowLogo", [](const std::string& panel) { HotFixWindow::ShowLogo(panel); },
            "(panel) Switches to `panel` (\"Logo\") with the launcher logo picture.")
        .Function(
            "ShowTipsOneKey",
            [](const std::string& text, EventUtils::EventWithBool event, bool showBackGround) {
                // The lambda returns nothing, so a script learns the answer through the callback
                // alone. `event` is moved from here and must not be used afterwards.
                HotFixWindow::ShowTipsOneKey(text, std::move(event), showBackGround);
            },
            "(text, callback, showBackGround) A prompt with one answer: both its buttons call "
            "`callback(true)`")
        .Function(
            "ShowTipsTwoKey",
            [](const std::string& text, EventUtils::EventWithBool event, bool showBackGround) {
                // The callback can run before this call returns, so whatever it uses must be set
                // up first: a script that sets a waiting flag after the call would set it when the
                // answer has already come.
                HotFixWindow::ShowTipsTwoKey(text, std::move(event), showBackGround);
            },
            "(text, callback, showBackGround) A prompt with two answers: confirm calls `callback(true)`, "
            "cancel and close `callback(false)`; with `AssetDataPath.IsHotfixNow` on it is not shown and "
            "`callback(true)` runs at once.")
        .Function("SetVersionValue", &HotFixWindow::SetVersionValue,
                  "(local, new) Both version texts, each shown as 1.0.00004 after its label.")
        .Function("OnDestroy", &HotFixWindow::OnDestroy,
                  "Tears the window and both launcher pictures down; the next call builds a new window.")
        .Function(
            "ShowBubbleTips",
            [](const std::string& text, bool showBackGround) {
                // A message shown while a prompt is still waiting drops that prompt's answer, so
                // it belongs after the callback has run.
                HotFixWindow::ShowBubbleTips(text, showBackGround);
            },
            "(text, showBackGround) The message line over the progress bar; clears the pending callback.")
        .Function("SetSliderShow", &HotFixWindow::SetSliderShow,
                  "(show) Shows or hides the bar, its frame and its marker.")
        .Function("SetSliderValue", &HotFixWindow::SetSliderValue,
                  "(fill) Fills the bar (0 to 1) and moves the marker to the end of the fill.")
        .Function(
            "ShowUserAgreementPanel",
            [](EventUtils::EventWithBool event) { HotFixWindow::ShowUserAgreementPanel(std::move(event)); },
            "(callback) The user-agreement panel: agreeing (with the box ticked) stores the setting "
            "\"UserAgreement\" = 1, then calls `callback(true)`")
        .Function(
            "ShowUserAgreementPanel", [](bool isShow) { HotFixWindow::ShowUserAgreementPanelActive(isShow); },
            "(isShow) Shows or hides the agreement panel.");

    // These values reach the callback of `LoadHoxFixFile`; the failure codes 1 and 2 of
    // `LuaPlayAndDownEvent` are plain numbers and separate from them. The bytes are meaningful
    // only with `Complete`.
    Enum<HotFixEvent>(env, "HotFixEvent", "The outcome a download-while-playing callback receives.")
        .Value("Complete", HotFixEvent::Complete, "the file is stored; the callback gets its bytes")
        .Value("Error", HotFixEvent::Error, "nothing was delivered");
    // Setting `LuaPlayAndDownEvent` before `StartPlayAndDown` lets a script hear of early
    // failures. After code 2 it calls `StartPlayAndDown` again to go on; after code 1 the task is
    // over for this run. Since starting cancels the manager's delayed calls, a delay that must
    // survive should not be pending on it. A true `IsHoxFixComplete` does not show that a task
    // ever ran.
    Class<HotFixManager, engine::Behaviour>(
        env, "HotFixManager",
        R"md(The hot-update manager, which stays after the update to serve the repackaging rule and, in
download-while-playing releases, the task that fetches the files the start did not need. Without such a task
`IsHotFixFile` is false, `IsHoxFixComplete` true and the other task members do nothing. Bundles that the
scripts load through `ABDLManager` ask the task themselves.)md")
        .Function("GetInstance", &HotFixManager::GetInstance,
                  "The manager on the surviving scene object \"HitFixManager\" (made before the scripts "
                  "start).")
        .Function("GetSizeString", &HotFixManager::GetSizeString,
                  "(size) A size in bytes as the launcher shows it: \"0B\", \"1023B\", \"1.5KB\", \"1MB\", "
                  "\"1.50GB\".")
        .Method(
            "IsMaJia", &HotFixManager::IsMaJia,
            "(name) Whether the packaged copy of the stored file is a repackaging file (always false in an "
            "ordinary release).")
        .Method(
            "LuaPlayAndDownEvent", &HotFixManager::LuaPlayAndDownEvent,
            "(callback) `callback(code)` hears of failures of the task: 1 a file could not be stored (the "
            "task stops for this run), 2 a download failed (the task pauses; `StartPlayAndDown` goes on).")
        .Method("StartPlayAndDown", &HotFixManager::StartPlayAndDown,
                "Cancels the delayed calls pending on the manager, then starts or resumes the task.")
        .Method("IsHotFixFile", &HotFixManager::IsHotFixFile,
                "(name) The stored file is still waiting to be downloaded.")
        .Method("LoadHoxFixFile", &HotFixManager::LoadHoxFixFile,
                "(name, callback) The file is wanted now: it is fetched before every other waiting file and "
                "`callback(event, bytes)` is called once it is stored (two asks share one download).")
        .Method("SequenceHoxFixFile", &HotFixManager::SequenceHoxFixFile,
                "(name) The file is wanted soon: it moves ahead of the background order.")
        .Method("IsHoxFixComplete", &HotFixManager::IsHoxFixComplete,
                "No file is waiting (true without a task).");
}

}  // namespace engine::script::bindings
