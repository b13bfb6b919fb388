-- The entry script of the demo game. The script host looks these functions up by name; each hands over to
-- the game's modules, which keep everything else to themselves.
-- luacheck: globals LaunchStart LaunchUpdate LaunchLateUpdate LaunchCommand SoundPlay SceneStart
local App = require "Game/App"
local Sound = require "Game/Sound"

function LaunchStart()
    App.Start()
end

function LaunchUpdate()
    App.Update()
end

function LaunchLateUpdate()
    App.LateUpdate()
end

function LaunchCommand(name, ...)
    App.Command(name, ...)
end

-- The client's buttons play their click sound through the host, which calls this.
function SoundPlay(id)
    Sound.Play(id)
end

-- Game scenes carry a SceneBehaviour, which calls this before the scene's first frame.
function SceneStart()
    App.SceneStart()
end
