-- The interface sounds: an id of Config/Sounds names a clip of the sound bundle, played once on the sound
-- object's audio source.
local Sounds = require "Config/Sounds"

local M = {}

M.Click = 1
M.Open = 2
M.Message = 3

local loader
local source

local function Source()
    if Object.IsNull(source) then
        local object = SceneObject("Sounds")
        Object.DontDestroyOnLoad(object)
        source = object:AddComponent("AudioSource")
    end
    return source
end

function M.Play(id)
    local sound = Sounds[id]
    if sound == nil then
        return
    end
    if loader == nil then
        loader = ABDLManager.GetInstance():DownLoader("audio/ui")
        loader.IsLoadAll = true
        loader:Load(nil, false, "Sounds")
    end
    local clip = loader:AssetByName(sound.clip)
    if clip ~= nil then
        Source():PlayOneShot(clip, sound.volume)
    end
end

return M
