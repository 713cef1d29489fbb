-- The campaign's cut-scene (Scripts/game/campaign.lua): the eye travels
-- from the container at the station to the player's ship, then swings
-- behind the ship looking past it at the red patrol leader; camera.callback
-- moves on to the world part after the last shot.
local task = "cameraPlayer.doTask"

-- A key of the cinematic point: made on first use, set every time.
local function key(name, class, value)
  local path = task .. "." .. name
  if engine_IsVar(path) ~= 1 then engine_AddVar(task, name, class) end
  if class == "TGameObjectVectorParam" then
    engine_SetVar(path .. ".x", tostring(value[1]))
    engine_SetVar(path .. ".y", tostring(value[2]))
    engine_SetVar(path .. ".z", tostring(value[3]))
  elseif class ~= "TBaseGameObjectList" then
    engine_SetVar(path, tostring(value))
  end
end

local function text(name, value) key(name, "TGameObjectStringParam", value) end
local function float(name, value) key(name, "TGameObjectSubParam", value) end
local function vector(name, x, y, z) key(name, "TGameObjectVectorParam", { x, y, z }) end
local function nearObject(name)
  key("near_objs", "TBaseGameObjectList")
  local list = task .. ".near_objs"
  if engine_IsVar(list .. ".n1") ~= 1 then engine_AddVar(list, "n1", "TGameObjectStringParam") end
  engine_SetVar(list .. ".n1", name)
end

-- The shots in order; each one's end runs camera.callback.
local shots = {
  -- From above the container to behind the ship, turning toward it and
  -- ending with a look along the line from the container.
  function()
    text("cinematic_type", "move_to_obj")
    nearObject("cast_crate")
    text("far_obj", "cast_ship")
    text("near_basis", "auto")
    vector("near_from", 0, -1, 0.6)
    float("near_from_dist", 4)
    vector("near_to", -1, 0.2, 0.3)
    float("near_to_dist", 3)
    vector("ori", 1, 0, -0.1)
    float("animation_time", 4)
  end,
  -- Off the ship's side, swinging behind it, looking past it at the red
  -- patrol.
  function()
    text("cinematic_type", "far_near_lock")
    nearObject("cast_ship")
    text("far_obj", "cast_red")
    text("near_basis", "auto")
    vector("near_from", 0.3, -1, 0.3)
    float("near_from_dist", 3)
    vector("near_to", -1, -0.2, 0.4)
    float("near_to_dist", 2.5)
    text("far_basis", "none")
    float("far_from", 0)
    float("far_to", 0)
    float("far_angle", 0)
    float("velocity", 0)
    float("animation_time", 3)
  end,
}
local shot = 0

-- Each shot shows its line of the cut-scene's subtitle file; after the last
-- the campaign goes on with its next part (Scripts/main.lua).
local function nextShot()
  shot = shot + 1
  if not shots[shot] then
    if iSubtitles then iSubtitles.Stop() end
    engine_Execute("cameraPlayer.endTasks")
    demo_next_part = true
    return
  end
  shots[shot]()
  if iSubtitles then iSubtitles.Show(shot) end
  engine_Execute("cameraPlayer.startTask")
end

camera = camera or {}
-- The end of a shot: the next one, or the next part.
function camera.callback()
  if shot > 0 then nextShot() end
end

-- Once the cut-scene location has started (its start script) and the cast
-- has its bodies.
function DemoOpeningShot()
  if demo_opening_shot or not demo_opening_cue then return end
  for _, name in ipairs({ "cast_crate", "cast_red", "cast_ship" }) do
    if engine_IsVar("obj." .. name) ~= 1 or engine_GetVar("obj." .. name .. ".hex") == "0" then return end
  end
  demo_opening_shot = true
  nextShot()
end
