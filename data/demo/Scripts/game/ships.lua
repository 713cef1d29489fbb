-- Ships of two fractions under "obj" in the demo's planet system, ahead of
-- the starting eye (it looks along +x): a red leader on patrol with a
-- wingman at its nose, a blue pair at the station, and a container
-- drifting off from the station. None sits at the gate, where the eye is.
demoShipMeshes = {
  fighter = { ph_Type = "small", ph_MaxVelocity = "100", ph_AccelerateTime = "2", ph_MaxRotateVelocity = "90" },
  crate = { ph_Type = "container", ph_MaxVelocity = "8", ph_AccelerateTime = "20", ph_MaxRotateVelocity = "30" },
  -- The player's ship (Scripts/game/flight.lua): its own model, models/playership.cm.
  playership = { ph_Type = "small", ph_MaxVelocity = "120", ph_AccelerateTime = "2", ph_MaxRotateVelocity = "90" },
}
demoShipModels = { playership = "playership" }
-- Engine jets with glows at the nozzles: the jet templates of Scripts/main.lua
-- (a setup without them, as in the integration cases, gets no nozzles), and
-- the glow sprite every lamp is drawn with.
demoShipNozzles = {
  fighter = { { helper_name = "tail", fx_name = "jet_ribbon", color = "FFFFB070", size = "8", percents = "15",
                frequency = "6", texture = "fx/jet_spark" } },
  playership = {
    { helper_name = "nozzle1", fx_name = "jet_ribbon", color = "FFFFB070", size = "5", percents = "15",
      frequency = "6", texture = "fx/jet_spark" },
    { helper_name = "nozzle2", fx_name = "jet_stream", color = "FF80C0FF", size = "5", percents = "15",
      frequency = "6", texture = "fx/jet_spark" },
  },
}
fx = fx or {}
fx["fx_simple_lamp"] = fx["fx_simple_lamp"] or { id = "fx_simple_lamp", type = "particle" }
mesh = mesh or {}
for name in pairs(demoShipMeshes) do mesh[name] = { adsubobjects = {} } end
-- The ships' dish turns on its own key track (tools/make_demo_data.py).
mesh.fighter.adsubobjects = { "dish" }
mesh.playership.adsubobjects = { "dish" }

function updateMeshToEngine(name)
  local ph = demoShipMeshes[name]
  if ph == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", "models")
  engine_SetVar("mesh." .. name .. ".name", demoShipModels[name] or "ship")
  for k, v in pairs(ph) do engine_SetVar("mesh." .. name .. ".physic_params." .. k, v) end
  for i, nozzle in ipairs(demoShipNozzles[name] or {}) do
    if fx[nozzle.fx_name] == nil then break end
    local list = "mesh." .. name .. ".nozzles"
    engine_AddVar(list, "n" .. i, "TGameMeshNozzle")
    for k, v in pairs(nozzle) do engine_SetVar(list .. ".n" .. i .. "." .. k, v) end
  end
  if demoNavLamps and name == "fighter" then DemoShipLamps(name) end
  if demoBeams and name == "fighter" then DemoShipBeams(name) end
end

-- A beam from the fighters' nose (the model's ray slot "mesh:beam01", the
-- ray model models/beam.cm) in the ray group "front"; only where the demo
-- asks for it (demoBeams), as both come with the demo's generated data.
mesh.beam = { adsubobjects = { "beam" }, path = "models", name = "beam" }
function DemoShipBeams(name)
  if engine_IsVar("mesh.beam") ~= 1 then
    engine_AddVar("mesh", "beam", "TGameMesh")
    engine_SetVar("mesh.beam.path", "models")
    engine_SetVar("mesh.beam.name", "beam")
  end
  local rays = "mesh." .. name .. ".rays"
  engine_AddVar(rays, "front", "TBaseGameObjectList")
  engine_AddVar(rays .. ".front", "r1", "TGameObjectStringParam")
  engine_SetVar(rays .. ".front.r1", "mesh:beam01")
end

-- Blinking navigation lamps at the ship model's lights (red and green out
-- of step, a white pulsing beacon) and a ring turning about the ship; only
-- where the demo asks for them (demoNavLamps), as the model's lights and the
-- ring's model come with the demo's generated data.
mesh.demoring = { adsubobjects = {}, path = "models", name = "ring" }
local function records(path, list)
  for i, r in ipairs(list) do
    engine_AddVar(path, "r" .. i)
    for k, v in pairs(r) do engine_SetVar(path .. ".r" .. i .. "." .. k, v) end
  end
end
function DemoShipLamps(name)
  local function lamp(light, mode, phase, frequency, size)
    return { max_point_name = light, texture = "fx/navlamp", texture_interface = "", animation = mode,
             phase = phase, dynamic = "0", frequency = frequency, size = size }
  end
  records("mesh." .. name .. ".flares", {
    lamp("nav_red", "BLINK", "0", "1", "4"),
    lamp("nav_green", "BLINK", "3.1416", "1", "4"),
    lamp("beacon", "SINUS", "0", "0.5", "6"),
  })
  records("mesh." .. name .. ".cylinders", {
    { mesh = "demoring", name = "ring", frequency = "0.25", type = "z", onship_object = "base" },
  })
  engine_AddVar("mesh", "demoring", "TGameMesh")
  engine_SetVar("mesh.demoring.path", "models")
  engine_SetVar("mesh.demoring.name", "ring")
end

local function demoObject(name, fields)
  engine_AddVar("obj", name, "TGameObject")
  for k, v in pairs(fields) do engine_SetVar("obj." .. name .. "." .. k, v) end
end

-- Called once the planet system is loaded.
function DemoShips()
  -- The model is written by tools/make_demo_data.py: without it, no ships.
  local f = io.open("models/ship.cm", "rb")
  if not f then return end
  f:close()
  engine_AddVar("fractions", "red", "TFraction")
  engine_AddVar("fractions", "blue", "TFraction")
  engine_SetVar("fractions.red.attitudes.blue", "20")
  engine_SetVar("fractions.blue.attitudes.red", "20")
  DemoRedPair()
  demoObject("blue1", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "station",
                        name = "Blue One" })
  demoObject("blue2", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "dock",
                        location_hex = tostring(demo_outpost), name = "Blue Two" })
  demoObject("crate1", { spacemodel = "crate", SOClass = "5", max_name = "station" })
end

-- The red pair at the patrol helper; made again when the fight restarts
-- (Scripts/game/restart.lua). The names show on the markers, the lists and
-- the target panel.
function DemoRedPair()
  demoObject("red1", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "patrol",
                       name = "Red One" })
  demoObject("red2", { spacemodel = "fighter", fraction = "red", SOClass = "2", parent_ship_name = "red1",
                       helper_name = "nose", name = "Red Two" })
end
