-- Planets of the generated planet system: its sky and planet model entries,
-- a game object "world" that only holds a planet's settings, and a run that
-- must end inside engine_AddEnvObj.
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm" }
mesh["planetmesh"] = { path = "data/Systems/alpha", name = "planet" }
obj = obj or {}

-- A plain list under "obj" with the two fields a planet reads.
function makePlanetObject(name, place, model)
  engine_AddVar("obj", name, "TBaseGameObjectList")
  engine_AddVar("obj." .. name, "max_name", "TGameObjectStringParam")
  engine_AddVar("obj." .. name, "spacemodel", "TGameObjectStringParam")
  engine_SetVar("obj." .. name .. ".max_name", place)
  engine_SetVar("obj." .. name .. ".spacemodel", model)
end

-- On the first tick: the planet system (unless withoutSystem), then a planet
-- whose making must end the run.
function runBadPlanet(withoutSystem)
  local frames = 0
  function obj_Tick(ms)
    frames = frames + 1
    if frames ~= 1 then return end
    if not withoutSystem then engine_CreatePlanetSystem("data/Systems/alpha/system.cm") end
    makePlanetObject("world", "planet_place", "earth")
    print("made")
    engine_AddEnvObj("world")
    print("FAILED the run went on")
    quit()
  end
end
