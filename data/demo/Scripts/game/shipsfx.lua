-- The ships' own effects: the player's ship hums (a looped sound spawned on
-- it as it is built, heard moving between the sides as the camera turns),
-- and the blue fighters' shields flash where a shot strikes them (a shell
-- of models/demoshield.cm that plays its half-second track once and goes).
-- The sound and the models come from tools/make_demo_data.py. Loaded after
-- ships.lua (the include walks names in order), whose loader it wraps.
fx = fx or {}
mesh = mesh or {}

if demoHasFile("sounds/fx/hum.wav") then
  fx["demo_hum"] = { id = "demo_hum", type = "sound", name = "sounds/fx/hum.wav", loop = "1", minrange = "100",
                     maxrange = "1000" }
end
if demoHasFile("models/demoshield.cm") then
  mesh["demoshield"] = { path = "models" }
  -- Bright as it strikes, fading over the track.
  fx["demo_flash"] = { id = "demo_flash", type = "shield", mesh = "demoshield",
                       intensity_keys = { { percents = "0", intensity = "0.6" }, { percents = "20", intensity = "1" },
                                          { percents = "100", intensity = "0" } } }
end

-- Ships.lua's loader, then the hum's and the flash's entries of the model.
local shipMeshes = updateMeshToEngine
function updateMeshToEngine(name)
  shipMeshes(name)
  if name == "playership" and fx["demo_hum"] then
    engine_AddVar("mesh.playership.helpersound", "hum", "TGameObjectStringParam")
    engine_SetVar("mesh.playership.helpersound.hum", "demo_hum")
  end
  if name == "fighter" and fx["demo_flash"] then engine_SetVar("mesh.fighter.shield", "demo_flash") end
end
