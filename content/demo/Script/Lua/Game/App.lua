-- The demo game from its first frame: the login window, the realm's game connection, the main window
-- over the town scene, chat and the server's notices.
local Windows = require "Game/UI/Windows"
local LoginWindow = require "Game/UI/LoginWindow"
local MainWindow = require "Game/UI/MainWindow"
local Connection = require "Game/Net/Connection"
local Texts = require "Game/Texts"
local Log = require "Game/Log"

local M = {}

local account
local realm
-- The downloads of the files the game fetches while it plays: started once the player is in the town,
-- resumed a while after a failed download.
local downloadsStarted = false
local downloadsRetryAt
local DOWNLOAD_RETRY_SECONDS = 5

local function StartDownloads()
    downloadsStarted = true
    HotFixManager.GetInstance():StartPlayAndDown()
end

local function EnterTown()
    -- The town's bundles are fetched while the game runs; the scene loads once they are there.
    local town = ABDownLoader({"scene/town.kestrel"}, "Town", true)
    town:Load(function()
        SceneManager.LoadScene("Town")
    end)
end

local function OpenMain(reply)
    MainWindow.Open(reply.account or account, realm, function()
        Connection.Say(Texts.Get("hello", account))
    end, function()
        LoginWindow.Close()
        EnterTown()
    end, function(p)
        LoginWindow.SetStatus(Texts.Get("fetching_town", math.floor(p * 100)))
    end)
end

local function Enter(name)
    realm = name
    LoginWindow.SetStatus(Texts.Get("connecting", name))
    Connection.Login(account, {
        loggedIn = OpenMain,
        failed = function()
            LoginWindow.Ready(Texts.Get("connect_failed"))
        end,
        lost = function()
            MainWindow.Message(Texts.Get("connection_lost"))
            MainWindow.Connected(false)
        end,
        reconnected = function()
            MainWindow.Connected(true)
        end,
        chat = MainWindow.Chat,
        notice = MainWindow.Notice,
    })
end

function M.Start()
    Log.Info("start")
    account = PlayerPrefs.GetString("DemoAccount", "Traveller")
    Windows.Init()
    HotFixManager.GetInstance():LuaPlayAndDownEvent(function(code)
        if code == 2 then
            Log.Error("a download failed; trying again in %d s", DOWNLOAD_RETRY_SECONDS)
            downloadsRetryAt = Time.realtimeSinceStartup + DOWNLOAD_RETRY_SECONDS
        else
            Log.Error("a downloaded file could not be stored; the downloads stop until the next start")
        end
    end)
    -- The evening market: a daily reminder while the game is in the background or closed.
    TotalManager.GetInstance():AddNotificationMessage(1, -1, "19:30", "Orlavia", Texts.Get("evening_market"))
    LoginWindow.Open(account, Enter)
end

function M.Update()
    Connection.Update()
    if downloadsRetryAt ~= nil and Time.realtimeSinceStartup >= downloadsRetryAt then
        downloadsRetryAt = nil
        StartDownloads()
    end
end

function M.LateUpdate()
end

function M.Command(name, paused)
    if name == "ApplicationPause" then
        Log.Info(paused and "paused" or "resumed")
    end
end

function M.SceneStart()
    Log.Info("scene %s started", SceneManager.activeSceneName)
    MainWindow.Arrived()
    -- What the game has not needed yet comes now, while the player looks around.
    if not downloadsStarted then
        StartDownloads()
    end
end

return M
