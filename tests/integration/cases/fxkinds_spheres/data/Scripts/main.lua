dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")
-- A template of each effect kind in fx, the generated planet system, and the
-- demo's "fighter" (the player's model: two sphere records) cached while
-- "showBSpheres" is on: its sphere tree spawns "fx_testsphere" on the whole
-- ship and on each record. A ship of that model at the station, ahead of the
-- eye, shows them; print-screen from feed.txt takes the frame and
-- check_spheres.sh measures them.
mesh["testsphere"] = { path = "models", name = "testsphere" }
fx = {
  spark = { id = "spark", type = "particle" },
  fx_simple_lamp = { id = "fx_simple_lamp", type = "particle" },
  boom = { id = "boom", type = "burst", numParticles = "3", vmax = "1", vmin = "1", MaxSize = "1", MinSize = "1",
    MaxLifeTime = "1", MinLifeTime = "1", particleID = "spark", color = "FFFFFFFF", friction = "0" },
  puff = { id = "puff", type = "smoke_alpha", frequency = "10", numParticles = "1", vmax = "1", vmin = "1",
    MaxSize = "1", MinSize = "1", MaxLifeTime = "1", MinLifeTime = "1", particleID = "spark", color = "FFFFFFFF",
    friction = "0" },
  fx_testsphere = { id = "fx_testsphere", type = "sphere", mesh = "testsphere", r = "1", color = "FFFFFF",
    opacity = "1" },
  halo = { id = "halo", type = "glow", size = "5", color = "FF8040", texture = "" },
  beam = { id = "beam", type = "mesh", LifeTime = "1", meshname = "fighter" },
  aim = { id = "aim", type = "directed_mesh", LifeTime = "1", meshname = "fighter" },
  shot = { id = "shot", type = "bullet", velocity = "500", lifetime = "2", len = "100" },
}
engine_ReloadFx()
local kinds = { boom = "burst", puff = "smoke", fx_testsphere = "sphere", halo = "glow", beam = "mesh",
  aim = "directed mesh", shot = "bullet" }
for key, kind in pairs(kinds) do check(fx[key].hex ~= nil, "a " .. kind .. " template") end

local ms = 0
function obj_Tick(dt)
  if ms == 0 then
    loadSystem()
    print("ok a planet system")
    engine_AddMeshToCache("fighter", "ShipClass")
    print("ok the ship cached")
    makeFractions()
    makeObject("s1", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "station" })
  end
  ms = ms + dt
  if ms >= 600 then quit() end
end
