-- The main window over the town: the player's name and realm, the chat with its lines from the server,
-- the button that says hello, the menu buttons and a short message line. Its bundles are fetched while
-- the game runs; the window asks for them when it opens.
local Windows = require "Game/UI/Windows"
local Sound = require "Game/Sound"
local Texts = require "Game/Texts"

local M = {}

local NAME = "MainWindow"
local BUNDLES = {"ui/mainwindow.prefab", "ui/chatline.prefab"}
local LINE_HEIGHT = 34
local MAX_LINES = 40

local window
local content
local lines = {}
local pending = {}
local toast
local toastTween

local function Layout()
    for i, line in ipairs(lines) do
        line:GetComponent("RectTransform").anchoredPosition = Vector2(0, -6 - (i - 1) * LINE_HEIGHT)
    end
    content.sizeDelta = Vector2(0, 12 + #lines * LINE_HEIGHT)
    -- The newest line stays in sight.
    Windows.Find(window, "Frame/ChatPanel/ChatView", "ScrollRect").verticalNormalizedPosition = 0
end

local function AddLine(text)
    if window == nil then
        pending[#pending + 1] = text
        return
    end
    local line = Object.Instantiate(Windows.Template(NAME, "ui/chatline.prefab"), content.transform, false)
    line:GetComponent("Text").text = text
    lines[#lines + 1] = line
    if #lines > MAX_LINES then
        Object.Destroy(table.remove(lines, 1))
    end
    Layout()
end

local function Toast(text)
    toast.sceneObject:SetActive(true)
    toast.transform:Find("Text").sceneObject:GetComponent("Text").text = text
    local group = toast.sceneObject:GetComponent("CanvasGroup")
    if toastTween ~= nil then
        toastTween:Kill()
    end
    group.alpha = 1
    toastTween = Tweens.Fade(group, 0, 0.6):SetDelay(2)
end

-- Fetches the window's bundles (progress(p) while they download) and shows it with the player's
-- name and realm. say() is called when the player presses "Say hello".
function M.Open(account, realm, say, opened, progress)
    Windows.Open(NAME, BUNDLES, function(w)
        window = w
        content = Windows.Find(w, "Frame/ChatPanel/ChatView/Viewport/Content", "RectTransform")
        toast = Windows.Find(w, "Frame/Toast", "RectTransform")
        Windows.Find(w, "Frame/TopBar/Name", "Text").text = account
        Windows.Find(w, "Frame/TopBar/Realm", "Text").text = Texts.Get("realm", realm)
        Windows.Find(w, "Frame/TopBar/Place", "Text").text = Texts.Get("place_loading")
        Windows.OnClick(w, "Frame/ChatPanel/SayButton", say)
        Windows.Find(w, "Frame/ChatPanel/Status", "Text").text = Texts.Get("connected")
        for _, menu in ipairs({{"Bag", "bag"}, {"Map", "map"}, {"Quest", "quest log"}}) do
            Windows.OnClick(w, "Frame/" .. menu[1] .. "Button", function() Toast(Texts.Get("menu_soon", menu[2])) end)
        end
        local waiting = pending
        pending = {}
        for _, text in ipairs(waiting) do
            AddLine(text)
        end
        opened(w)
    end, progress)
end

function M.Arrived()
    if window ~= nil then
        Windows.Find(window, "Frame/TopBar/Place", "Text").text = Texts.Get("place_town")
    end
end

function M.Chat(from, text)
    AddLine(Texts.Get("chat_line", from, text))
    Sound.Play(Sound.Message)
end

function M.Notice(text)
    AddLine(Texts.Get("notice_line", text))
end

function M.Message(text)
    if window ~= nil then
        Toast(text)
    end
end

-- The connection's state under the chat: connected or reconnecting.
function M.Connected(connected)
    if window ~= nil then
        local status = Windows.Find(window, "Frame/ChatPanel/Status", "Text")
        status.text = Texts.Get(connected and "connected" or "reconnecting")
    end
end

return M
