-- Game objects in a planet system: the generated ship model (models/ship.cm)
-- behind the mesh entries "fighter" and "crate", two fractions, and a maker
-- of objects under "obj".
dofile("data/Systems/alpha/materials.lua")
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 300, maxbigstars = 20 } }
shipMeshes = {
  fighter = { ph_Type = "small", ph_MaxVelocity = "100", ph_AccelerateTime = "2", ph_MaxRotateVelocity = "90" },
  crate = { ph_Type = "container", ph_MaxVelocity = "20", ph_AccelerateTime = "10", ph_MaxRotateVelocity = "57.3" },
}
-- The script side of each entry: no extra sub-objects.
for name in pairs(shipMeshes) do mesh[name] = { adsubobjects = {} } end
function updateMeshToEngine(name)
  local ph = shipMeshes[name]
  if ph == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  engine_SetVar("mesh." .. name .. ".path", "models")
  engine_SetVar("mesh." .. name .. ".name", "ship")
  for k, v in pairs(ph) do engine_SetVar("mesh." .. name .. ".physic_params." .. k, v) end
end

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
