-- Engine glows: a slow ship at the station with two nozzles, a jet (a blue
-- ribbon) with a white glow at "lamp1" and a green glow alone at "lamp2",
-- the eye 20 behind it. Standing, its engines are off and the glows dark;
-- flying to a far point under engine_onObjForsage, the thrust drives them
-- to full brightness. Frames of each are captured; check_glow.sh reads them.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
local function sprite(id)
  return { id = id, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
           ambient_color = "000000", emissive_color = "000000", power = 0,
           diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } }
end
for i, name in ipairs({ "fx_burst", "fx_smoke_blend", "fx_lamp", "fx_smoke_alpha" }) do
  materials[name] = sprite(20 + i)
end
fx["fx_simple_lamp"] = { id = "fx_simple_lamp", type = "particle" }
fx["jt"] = { id = "jt", type = "nozzlejet", lifetime = 0.5, color = "FF0000FF", thickness = 0.4 }
-- Slow enough for the eye to keep up a tick behind.
demoShipMeshes.fighter.ph_MaxVelocity = "5"
demoShipMeshes.fighter.ph_AccelerateTime = "0.5"

local shipMesh = updateMeshToEngine
function updateMeshToEngine(name)
  shipMesh(name)
  if name ~= "fighter" then return end
  local function nozzle(key, fields)
    engine_AddVar("mesh.fighter.nozzles", key, "TGameMeshNozzle")
    for k, v in pairs(fields) do engine_SetVar("mesh.fighter.nozzles." .. key .. "." .. k, v) end
  end
  nozzle("n1", { helper_name = "lamp1", fx_name = "jt", color = "FFFFFFFF", size = "0.5", percents = "0",
                 frequency = "1" })
  nozzle("n2", { helper_name = "lamp2", color = "FF00FF00", size = "0.5", percents = "0", frequency = "1" })
end

-- The eye 20 behind the ship on its line (y 10, z 0, flying along +x).
local function follow()
  local r = engine_GetHelperRange(engine_GetVar("obj.s1.hex"), engine_GetUniversalHelperHex("gate"))
  engine_CameraSetPos(math.sqrt(math.max(r * r - 100, 0)) - 20, 10, 0)
end

local frames = 0
local started, stood
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_ReloadFx()
    loadSystem()
    makeFractions()
    makeObject("s1", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "station" })
    return
  end
  follow()
  if frames == 20 then
    startCapture()
    started = os.time()
  -- Capture keeps wall-clock time (10 frames a second) and serves its first
  -- frame after its first timer step: at least a second standing.
  elseif not stood and frames >= 34 and os.time() - started >= 2 then
    stood = frames
    engine_CaptureOff()
    print("standing")
  elseif not stood then
    return
  elseif frames == stood + 1 then
    engine_PhCommand("s1", "goToPoint", "", "100000", "10", "0")
    engine_onObjForsage(engine_GetVar("obj.s1.hex"), 8)
    print("afterburner")
  elseif frames == stood + 256 then
    startCapture()
  -- A long window so a loaded machine still gets a frame into it.
  elseif frames == stood + 416 then
    engine_CaptureOff()
  elseif frames == stood + 421 then
    print("done")
    quit()
  end
end
