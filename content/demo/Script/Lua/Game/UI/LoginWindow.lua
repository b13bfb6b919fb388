-- The login window: the realm list and the notice fetched from the login service's addresses, the
-- account, and the button that enters the chosen realm.
local Windows = require "Game/UI/Windows"
local Web = require "Game/Net/Web"
local Texts = require "Game/Texts"
local Log = require "Game/Log"

local M = {}

local NAME = "LoginWindow"
local BUNDLES = {"ui/loginwindow.prefab", "ui/serverrow.prefab", "ui/noticetext.prefab"}
local ROW_HEIGHT = 60

local window
local status
local realms = {}
local rows = {}
local chosen = 1
local onEnter
local busy = false

local function SetStatus(text)
    if status ~= nil then
        status.text = text
    end
end

local function Choose(index)
    chosen = index
    for i, row in ipairs(rows) do
        row.transform:Find("Chosen").sceneObject:SetActive(i == index)
    end
    if realms[index] ~= nil then
        PlayerPrefs.SetString("DemoRealm", realms[index].name)
    end
end

local function ShowRealms(list)
    realms = list
    local content = Windows.Find(window, "Frame/ServerPanel/ServerList/Viewport/Content", "RectTransform")
    local template = Windows.Template(NAME, "ui/serverrow.prefab")
    local saved = PlayerPrefs.GetString("DemoRealm", "")
    chosen = 1
    for i, realm in ipairs(list) do
        local row = Object.Instantiate(template, content.transform, false)
        row.name = "Realm" .. i
        row:GetComponent("RectTransform").anchoredPosition = Vector2(0, -8 - (i - 1) * ROW_HEIGHT)
        row.transform:Find("Name").sceneObject:GetComponent("Text").text = realm.name
        row.transform:Find("State").sceneObject:GetComponent("Text").text = realm.state
        local busyRealm = realm.state ~= "smooth"
        row.transform:Find("Lamp").sceneObject:SetActive(not busyRealm)
        row.transform:Find("LampBusy").sceneObject:SetActive(busyRealm)
        row:GetComponent("Brindle.UI.BrindleButton").OnClick:AddListener(function() Choose(i) end)
        rows[i] = row
        if realm.name == saved then
            chosen = i
        end
    end
    content.sizeDelta = Vector2(0, 16 + #list * ROW_HEIGHT)
    Choose(chosen)
    SetStatus(Texts.Get("choose_realm"))
end

local function ShowNotice(text)
    local content = Windows.Find(window, "Frame/NoticePanel/NoticeView/Viewport/Content", "RectTransform")
    local note = Object.Instantiate(Windows.Template(NAME, "ui/noticetext.prefab"), content.transform, false)
    local label = note:GetComponent("Text")
    label.text = text
    local height = math.max(300, label.preferredHeight + 16)
    local rect = note:GetComponent("RectTransform")
    rect.sizeDelta = Vector2(rect.sizeDelta.x, height)
    rect.anchoredPosition = Vector2(0, -8)
    content.sizeDelta = Vector2(0, height + 16)
end

local function Enter()
    if busy or realms[chosen] == nil then
        return
    end
    busy = true
    onEnter(realms[chosen].name)
end

-- Opens the window; enter(realmName) is called when the player enters a realm.
function M.Open(account, enter)
    onEnter = enter
    Windows.Open(NAME, BUNDLES, function(w)
        window = w
        status = Windows.Find(w, "Frame/Status", "Text")
        Windows.Find(w, "Frame/Account", "Text").text = Texts.Get("account", account)
        Windows.OnClick(w, "Frame/LoginButton", Enter)
        -- The launcher's screen stays until the game's first window stands.
        HotFixWindow.OnDestroy()
        SetStatus(Texts.Get("fetching_realms"))
        Web.Realms(function(list, err)
            if list == nil then
                Log.Error("realm list: %s", err)
                SetStatus(Texts.Get("realms_failed", err))
                return
            end
            ShowRealms(list)
        end)
        Web.Notice(function(text, err)
            ShowNotice(text or Texts.Get("notice_failed", err))
        end)
    end)
end

function M.SetStatus(text)
    SetStatus(text)
end

-- The entry failed: the player may press again.
function M.Ready(text)
    busy = false
    SetStatus(text)
end

function M.Close()
    Windows.Close(NAME)
    window = nil
    status = nil
    rows = {}
end

return M
