-- Planets of the generated planet system: one made for a game object of
-- scene class 10 by its creation event, one by engine_AddEnvObj under a
-- name that is no Lua identifier; both survive a reload of the environment.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
spacemodel = {
  earth = { mesh = "planetmesh", base_geomobject = "body", phase = 0.5,
            atmosphere = { { geomobject = "clouds", rps = 0.1 }, { geomobject = "ring_a" },
                           { geomobject = "halo", oreol = "yes" } } },
}
function updateMeshToEngine(name)
  if name == "earth" then engine_AddVar("mesh", "earth", "TGameMesh") end
end
lines = {}
function iConsole.AddLine(text) lines[#lines + 1] = text end
ran = 0
local odd = 'blue "giant" ]]'
local frames = 0
local world, other, radius

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
    engine_AddVar("obj", "world", "TGameObject")
    engine_SetVar("obj.world.max_name", "planet_place")
    engine_SetVar("obj.world.SOClass", "10")
    engine_SetVar("obj.world.spacemodel", "earth")
    makePlanetObject(odd, "planet_place", "earth")
    obj[odd] = {}
    other = engine_AddEnvObj(odd, "echoed")
    check(other ~= nil and other ~= 0 and engine_GetObjRadius(other) > 0, "the planet by engine_AddEnvObj")
    check(obj[odd].hex == other, "its handle in obj under its own name")
    check(ran == 0, "nothing ran from the name")
    local seen = false
    for _, l in ipairs(lines) do
      if l == "engine_AddEnvObj: , " .. odd .. ", echoed" then seen = true end
    end
    check(seen, "the console line")
  elseif frames == 3 then
    world = tonumber(engine_GetVar("obj.world.hex"))
    check(world ~= nil and world ~= 0 and engine_GetObjRadius(world) > 0, "the class-10 object has a planet")
    radius = engine_GetObjRadius(world)
    engine_ReloadEnvironment()
  elseif frames == 6 then
    check(tonumber(engine_GetVar("obj.world.hex")) == world and engine_GetObjRadius(world) == radius
          and engine_GetObjRadius(other) > 0, "planets kept after the reload")
    print("ok done")
    quit()
  end
end
