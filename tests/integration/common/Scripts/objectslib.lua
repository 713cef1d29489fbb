-- Game objects in a planet system: the generated ship model (models/ship.cm)
-- behind the demo's mesh entries "fighter" and "crate", two fractions, and a
-- maker of objects under "obj".
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 300, maxbigstars = 20 } }
-- The demo's mesh entries and their loader ("before" copies it in).
dofile("Scripts/ships.lua")

function makeFractions()
  engine_AddVar("fractions", "red", "TFraction")
  engine_AddVar("fractions", "blue", "TFraction")
  engine_SetVar("fractions.red.attitudes.blue", "20")
  engine_SetVar("fractions.blue.attitudes.red", "20")
end

-- An object of class cls (TGameObject unless given) with the fields given.
function makeObject(name, fields, cls)
  engine_AddVar("obj", name, cls or "TGameObject")
  for k, v in pairs(fields) do engine_SetVar("obj." .. name .. "." .. k, v) end
end

function loadSystem()
  engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
end
