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
    -- The evening market: a daily reminder while the game is in the background or closed.
    TotalManager.GetInstance():AddNotificationMessage(1, -1, "19:30", "Orlavia", Texts.Get("evening_market"))
    LoginWindow.Open(account, Enter)
end

function M.Update()
    Connection.Update()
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
end

return M
