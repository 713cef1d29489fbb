-- Lamps in a planet system: the ship model "flarer" (tools/make_lamps_model.py)
-- with a red SINUS and a blue BLINK flare at its two lights, both one turn
-- a second from phase 0, and a ring turning about z; the sprite template
-- "fx_simple_lamp" and additive sprite materials. lampFlares(mode1, mode2)
-- changes the flares' mode words before the first ship is made.
dofile("Scripts/objectslib.lua")

local function sprite(id)
  return { id = id, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
           ambient_color = "000000", emissive_color = "000000", power = 0,
           diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } }
end
for i, name in ipairs({ "fx_burst", "fx_smoke_blend", "fx_lamp", "fx_smoke_alpha" }) do
  materials[name] = sprite(40 + i)
end
fx = fx or {}
fx.fx_simple_lamp = { id = "fx_simple_lamp", type = "particle" }

lampFlareRecords = {
  { max_point_name = "sin1", texture = "fx/white.bmp", texture_interface = "", animation = "SINUS",
    phase = "0", dynamic = "0", frequency = "1", size = "6" },
  { max_point_name = "blink1", texture = "fx/white.bmp", texture_interface = "", animation = "BLINK",
    phase = "0", dynamic = "0", frequency = "1", size = "6" },
}
lampRingRecords = {
  { mesh = "ring", name = "ring1", frequency = "0.5", type = "z", onship_object = "ring_mount" },
}
function lampFlares(mode1, mode2)
  lampFlareRecords[1].animation = mode1
  lampFlareRecords[2].animation = mode2
end

mesh.flarer = { adsubobjects = {}, path = "models", name = "flarer" }
mesh.ring = { adsubobjects = {}, path = "models", name = "ring" }

local shipMeshes = updateMeshToEngine
local function records(list, name, items)
  for i, r in ipairs(items) do
    engine_AddVar("mesh." .. name .. "." .. list, "r" .. i)
    for k, v in pairs(r) do engine_SetVar("mesh." .. name .. "." .. list .. ".r" .. i .. "." .. k, v) end
  end
end
function updateMeshToEngine(name)
  if name ~= "flarer" and name ~= "ring" then return shipMeshes(name) end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", "models")
  engine_SetVar("mesh." .. name .. ".name", name)
  if name == "ring" then return end
  for k, v in pairs(demoShipMeshes.fighter) do engine_SetVar("mesh.flarer.physic_params." .. k, v) end
  records("flares", "flarer", lampFlareRecords)
  records("cylinders", "flarer", lampRingRecords)
end

-- The effect library, the system, two fractions and the ship at "station".
function lampShip()
  engine_ReloadFx()
  loadSystem()
  makeFractions()
  makeObject("lamps1", { spacemodel = "flarer", fraction = "blue", SOClass = "2", max_name = "station" })
end
