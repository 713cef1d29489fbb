-- The generated planet system "alpha" of the world cases: its materials and
-- the sky entry, and a body run once, on the first game tick.
function useAlphaSystem(deep)
  dofile("data/Systems/alpha/materials.lua")
  mesh = mesh or {}
  mesh["Deep"] = deep or { path = "data/Systems/alpha", name = "skymodel.cm" }
end

function onFirstTick(body)
  local done = false
  function obj_Tick(ms)
    if done then return end
    done = true
    body(ms)
  end
end
