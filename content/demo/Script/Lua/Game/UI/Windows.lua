-- The game's windows: each is a template in a bundle (with the bundles of its pictures as dependencies),
-- loaded under the window's name as its sign, copied below one surviving root object, and shown with a
-- fade and a small pop; closing fades it out and withdraws the sign, which releases its bundles.
local Sound = require "Game/Sound"

local M = {}

local root
local open = {}

function M.Init()
    root = SceneObject("Windows")
    Object.DontDestroyOnLoad(root)
    -- The launch scene's event system carries the pointer into every later scene.
    local events = SceneObject.Find("EventSystem")
    if events == nil then
        events = SceneObject("EventSystem")
        events:AddComponent("EventSystem")
        events:AddComponent("PointerInputModule")
    end
    Object.DontDestroyOnLoad(events)
end

-- Loads the window `name` from `bundles` (the template's bundle first) and calls opened(window) with the
-- shown copy. progress(p) follows the load, which may wait for files still being downloaded.
function M.Open(name, bundles, opened, progress)
    local batch = ABDownLoader(bundles, name, true)
    open[name] = {bundles = bundles, batch = batch}
    batch:Load(function()
        local entry = open[name]
        if entry == nil or entry.batch ~= batch then
            return  -- closed while loading
        end
        local template = ABDLManager.GetInstance():GetAsset(bundles[1], name)
        if template == nil then
            return
        end
        local window = Object.Instantiate(template, root.transform, false)
        window.name = name
        entry.window = window
        local group = window:GetComponent("CanvasGroup")
        group.alpha = 0
        Tweens.Fade(group, 1, 0.3)
        local frame = window.transform:Find("Frame")
        frame.localScale = Vector3(0.94, 0.94, 1)
        Tweens.Scale(frame, Vector3(1, 1, 1), 0.3):SetEase(Ease.OutBack)
        Sound.Play(Sound.Open)
        opened(window)
    end, progress)
end

-- A template of an already loaded bundle of the window (a list row, a chat line).
function M.Template(name, bundle)
    return ABDLManager.GetInstance():GetAsset(bundle, name)
end

function M.Close(name)
    local entry = open[name]
    if entry == nil then
        return
    end
    open[name] = nil
    local function Release()
        ABDLManager.GetInstance():UnLoadAsset(entry.bundles, name)
    end
    if entry.window == nil or Object.IsNull(entry.window) then
        entry.batch:UnLoad()
        Release()
        return
    end
    local group = entry.window:GetComponent("CanvasGroup")
    group.interactable = false
    Tweens.Fade(group, 0, 0.25):OnComplete(function()
        Object.Destroy(entry.window)
        Release()
    end)
end

-- The component `type` of the object at `path` below `window`.
function M.Find(window, path, type)
    local t = window.transform:Find(path)
    if t == nil then
        error("the window " .. window.name .. " has no " .. path)
    end
    if type == nil then
        return t.sceneObject
    end
    return t.sceneObject:GetComponent(type)
end

-- The button at `path` calls `f` on each accepted click.
function M.OnClick(window, path, f)
    M.Find(window, path, "Brindle.UI.BrindleButton").OnClick:AddListener(f)
end

return M
