
-- Appended to the demo's main.lua by the run: the campaign's first part is
-- the cut-scene location, whose shots run under the lines of its subtitle
-- file, gone with the last shot; then the second part is the world, its two
-- locations loaded, the cut-scene's cast gone and the player's ship at the
-- field's "mission:start" (the location start's teleport, which that helper
-- of the generated system puts at the gate, where the ship is made). The
-- loopback capture holds the hum of the player's ship (its looped helper
-- sound), the only sound let through.
-- Only the effects' channel sounds: the capture holds the ships' hum, with
-- no music or interface sounds over it.
function StartSound() engine_Sound("VOLUME", "SPACE", 100) end
local demoTick = obj_Tick
local demoCallback = camera.callback
local ticks, ended, endedAt, worldAt, checked = 0, 0, nil, nil, {}
local function shown()
  local panel = get_hex("subtitlesPanel")
  return getfast_visible(panel) == 1, getfast_text(get_hex("subtitlesText"))
end
local function once(key, ok, text, detail)
  if checked[key] then return end
  checked[key] = true
  print((ok and "ok " or "FAILED ") .. text .. (ok and "" or " " .. tostring(detail)))
end
local function var(path) return engine_IsVar(path) == 1 and engine_GetVar(path) or nil end
local function has(name) return engine_IsVar("obj." .. name) == 1 end
-- The location start's teleport of the player's ship, by helper handle.
local teleported = {}
local realPhCommand = engine_PhCommand
function engine_PhCommand(id, command, text, target, ...)
  if command == "teleport" then teleported[id] = tonumber(target) end
  return realPhCommand(id, command, text, target, ...)
end
function camera.callback()
  ended = ended + 1
  endedAt = ticks
  demoCallback()
  local visible, text = shown()
  if ended == 1 then
    once("second", visible and text:find("Red patrol", 1, true) ~= nil, "the second shot's subtitle shows", text)
  end
end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    local part = engine_Execute("parts", "getCurPartId")
    once("part", part == "opening" and var("scene.opening.locations.opening.loaded") == "1"
         and var("scene.opening.locations.opening.isCutScene") == "1" and has("cast_ship")
         and not has("playership1"), "the cut-scene is the campaign part opening", part)
  end
  if demo_opening_shot and not checked.first then
    local visible, text = shown()
    once("first", visible and text:find("Outpost Alpha", 1, true) ~= nil, "the first shot's subtitle shows", text)
  end
  if ended == 2 and ticks == endedAt + 1 then
    local visible, text = shown()
    once("after", not visible and text == "" and iSubtitles.text == "", "the subtitles are gone after the shots", text)
  end
  if demo_world and not worldAt then
    worldAt = ticks
    local part = engine_Execute("parts", "getCurPartId")
    once("world", part == "alpha" and var("scene.alpha.locations.outpost.loaded") == "1"
         and var("scene.alpha.locations.field.loaded") == "1" and var("scene.opening.locations.opening.loaded") == "0",
         "the world is the campaign part alpha", part)
    once("cast", not has("cast_ship") and not has("cast_crate") and not has("cast_red"),
         "the cut-scene's cast is gone")
  end
  if worldAt and ticks == worldAt + 3 then
    local field = tonumber(var("scene.alpha.locations.field.hex")) or 0
    local start = field ~= 0 and engine_GetUniversalHelperHex("mission:start", field) or 0
    local range = start ~= 0 and engine_GetHelperRange(engine_GetVar("obj.playership1.hex"), start) or -1
    once("start", start ~= 0 and teleported.playership1 == start and range >= 0 and range < 0.01,
         "the player's ship stands at mission:start", range)
    engine_Serv("GAME", "QUIT")
  end
  if ticks > 400 then
    print("FAILED the world part did not come")
    engine_Serv("GAME", "QUIT")
  end
end
