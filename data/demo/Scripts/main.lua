-- Demo game scripts: the names the engine calls at start-up and every tick.

engine_Include("Scripts/savedata.lua")
-- The HUD controls the engine binds once the screens are built.
engine_Include("Scripts/hud.lua")
-- addControl, which the game's screens are built with.
engine_Include("Scripts/controls.lua")
-- Whether a file the generator writes is there (the demo runs without them).
function demoHasFile(path)
  local f = io.open(path, "rb")
  if not f then return false end
  f:close()
  return true
end
-- The game's own scripts: every .lua under Scripts/game, each folder's
-- subfolders before its files, in name order.
engine_IncludeTree("Scripts/game")

-- Player profiles: the engine announces the current one and asks for a save
-- at shut-down.
iProfiles = {
  CurProfileId = nil,
  Save = function() end,
}

-- Settings the engine reads by name (screen capture: capture_fps,
-- capture_path_0 ... capture_init); none set, the defaults hold.
ini = ini or {}

-- The root menu shows the build version it is given.
iRootMenu = { BuildVersion = "" }

-- The loading screen: opened once start-up is done.
iLoading = {
  Open = function(args)
    iLoading.args = args
  end,
}

-- The interface sounds (made by tools/make_demo_data.py), by event; the
-- HUD's texts play them through play_ex.
i_sound = {
  click = "sounds/interface/click.wav",
  event_target_lock = "sounds/interface/target_lock.wav",
  event_critical_damage = "sounds/interface/critical.wav",
}
function play_ex(name)
  if name then engine_PlaySound(name, "interface") end
end

-- Music, interface and 3D volumes, and the first theme with a second queued
-- behind it; the queue starts over after its last theme.
function StartSound()
  engine_Sound("VOLUME", "MUSIC", 60)
  engine_Sound("VOLUME", "INTERFACE", 90)
  -- SPACE starts muted: a volume unmutes it, so the effects' sounds are heard.
  engine_Sound("VOLUME", "SPACE", 80)
  engine_Sound("PLAY", "MUSIC", "sounds/music/theme1.wav", 2000, 1000, "")
  engine_Sound("ADD", "MUSIC", "sounds/music/theme2.wav", 1500, 1000, "", "1")
  engine_Sound("LOOP", "MUSIC", "1")
end

-- Every key press comes here by name. P switches the bloom off and on again;
-- it shows only where the settings record allows post-processing.
-- F plays the flyby.
bloomOn = true
iGame = {
  ParseCheatCode = function(key)
    -- F flies the flyby track (built at start-up) once round the gate.
    if key == "F" and demo_flyby then engine_Execute("cameraPlayer", "play") end
    if key == "P" then
      bloomOn = not bloomOn
      if bloomOn then SetPPParam("bloom", "fBloomScale", "1.5") else DisablePPEffect("bloom") end
    end
  end,
}
if DemoCockpitModes then DemoCockpitModes() end

iDesktop = { DebugStart = 0 }

-- The console mirrors its lines here.
iConsole = {
  lines = {},
  AddLine = function(text)
    local lines = iConsole.lines
    lines[#lines + 1] = text
  end,
  Clear = function() iConsole.lines = {} end,
  -- Scrolling of the console window: the first line shown.
  top = 1,
  MoveDownText = function() iConsole.top = math.min(iConsole.top + 1, #iConsole.lines) end,
  MoveUpText = function() iConsole.top = math.max(iConsole.top - 1, 1) end,
  MoveEndText = function() iConsole.top = math.max(#iConsole.lines, 1) end,
  MoveHomeText = function() iConsole.top = 1 end,
}

-- Post-processing: a parameter of an effect (which switches the effect on),
-- and switching an effect off. Both do nothing unless the settings have
-- post-processing on.
function SetPPParam(effect, param, value)
  engine_UpdatePostProcess(nil, effect, nil, 1, param, tostring(value))
end
function DisablePPEffect(effect)
  engine_UpdatePostProcess(nil, effect, nil, 0)
end

-- Called once before the game settings are loaded.
function beh_Init()
  game_time_ms = 0
  DemoScreen()
  DemoConsole()
  if DemoRegimesScreen then DemoRegimesScreen() end
  if DemoPlayerScreen then DemoPlayerScreen() end
  if DemoSubtitlesScreen then DemoSubtitlesScreen() end
  if DemoSavesScreen then DemoSavesScreen() end
end

-- Called every 100 ms of game time with the milliseconds gathered.
-- The number of entries of a table, whatever their keys (the engine asks
-- it of the sky's star settings and of effects' sound lists); 0 for none.
function length(t)
  if type(t) ~= "table" then return 0 end
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

-- The keys of a global table, each followed by "^" (the effect library
-- loads fx through it).
function GetGameTable(name)
  local s = ""
  for k in pairs(_G[name] or {}) do s = s .. k .. "^" end
  return s
end

-- The generated planet system (tools/yorv-worldgen, run by tools/play.sh):
-- its sky model and star field, a video screen ahead of the eye, a sun,
-- a planet and a few helpers.
mesh = mesh or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm",
                 Stars = { maxstars = 4000, maxbigstars = 300 },
                 -- Faint streaks of dust around the eye while it moves.
                 DustParticles = { BaseColor = "FF907860", DustLen = 15 } }
-- The sun's lens flare: lenses on the line from the sun through the middle
-- of the screen (the lens texture is generated with the system).
fx = fx or {}
-- They stand beyond the centre, clear of the video screen ahead of the eye.
fx["SUNLIGHT_1"] = { id = 1, lens = {
  { RelativePos = 0, RelativeSize = 0.08, texture = "lens.bmp" },
  { RelativePos = 0.58, RelativeSize = 0.04, texture = "lens.bmp" },
  { RelativePos = 0.7, RelativeSize = 0.07, texture = "lens.bmp" },
  { RelativePos = 0.85, RelativeSize = 0.03, texture = "lens.bmp" },
  { RelativePos = 1.0, RelativeSize = 0.1, texture = "lens.bmp" },
} }
-- The world part's ships and scenery, once its planet system and locations
-- stand (addPlayerShip, Scripts/game/campaign.lua); blue2 waits at the
-- outpost.
function DemoWorld()
  demo_outpost = tonumber(engine_GetVar("scene.alpha.locations.outpost.hex"))
  DemoFog()
  if DemoShips then DemoShips() end
  if DemoFlight then DemoFlight() end
  if DemoWeapons then DemoWeapons() end
  if DemoPreviews then DemoPreviews() end
  DemoPlanet()
  demo_world = true
end

-- Fog clouds around the gate: sprites of the template "cloud" at the
-- "fog:" spheres of a generated location, drawn in additive batches and
-- faded out as the camera comes within twice their size.
fx = fx or {}
fx["cloud"] = { id = "cloud", type = "particle", texture = "fx/cloud", ColorController = "CameraDist",
                CameraDistFactor = "2" }
-- Engine jets: a glowing ribbon and a stream of sparks behind a nozzle,
-- longer with thrust; ships look them up by these names.
fx["jet_spark"] = { id = "jet_spark", type = "particle", texture = "fx/jet_spark" }
fx["jet_ribbon"] = { id = "jet_ribbon", type = "nozzlejet", lifetime = 0.6, color = "C0FFB070",
                     thickness = 3, texture = "fx/jet_ribbon" }
fx["jet_stream"] = { id = "jet_stream", type = "nozzlejet", lifetime = 0.4, color = "A080C0FF",
                     thickness = 4, particles = { "jet_spark" } }
-- The bounding-sphere view (yorv-setup --show-bspheres --show-lowpoly): each
-- ship's collision spheres drawn as copies of "fx_testsphere", a sphere model
-- (made by tools/make_demo_data.py) scaled to their radius.
do
  local f = io.open("models/testsphere.cm", "rb")
  if f then
    f:close()
    mesh["testsphere"] = { path = "models", name = "testsphere" }
    fx["fx_testsphere"] = { id = "fx_testsphere", type = "sphere", mesh = "testsphere", r = "1",
                            color = "FFFFFF", opacity = "1" }
  end
end

-- The glow of every lamp (the ships' navigation lamps, Scripts/game/ships.lua).
fx["fx_simple_lamp"] = { id = "fx_simple_lamp", type = "particle", texture = "fx/navlamp" }
demoNavLamps = true
-- The fighters' beams (Scripts/game/ships.lua): switched off and on every
-- three seconds, where the ray model came with the demo's generated data.
do
  local f = io.open("models/beam.cm", "rb")
  if f then
    f:close()
    demoBeams = true
  end
end
demo_beam_ms, demo_beams_on = 0, true
function DemoBeamsTick(ms)
  if not demoBeams then return end
  demo_beam_ms = demo_beam_ms + ms
  if demo_beam_ms < 3000 then return end
  demo_beam_ms = 0
  demo_beams_on = not demo_beams_on
  for _, name in ipairs({ "red1", "red2", "blue1" }) do
    local path = "obj." .. name
    local hex = engine_IsVar(path) == 1 and engine_GetVar(path .. ".hex") or ""
    if hex ~= "" and hex ~= "0" then
      engine_Execute(path, demo_beams_on and "onRayGroup" or "offRayGroup", "front")
    end
  end
end
-- The ships' hull (tools/make_demo_data.py writes its plated texture): the
-- texture times the lit colour, so the sun shades each face and a grey
-- ambient keeps the side away from it readable; a little shine on top.
materials = materials or {}
materials["hull"] = { id = 80, texture_technique = 30, diffuse_color = "FFFFFF", specular_color = "FFFFFF",
                      ambient_color = "606870", emissive_color = "303438", power = 24,
                      diffuse_map = { name = "general/hull", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 2 } }
-- The sprite materials and the effect library, before a part's ships come.
function DemoEffects()
  local function sprite(id)
    return { id = id, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
             ambient_color = "000000", emissive_color = "000000", power = 0,
             diffuse_map = { name = "fx/cloud", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } }
  end
  for i, name in ipairs({ "fx_burst", "fx_smoke_blend", "fx_lamp", "fx_smoke_alpha" }) do
    materials[name] = materials[name] or sprite(40 + i)
  end
  engine_ReloadFx()
end
function DemoFog()
  if not demoHasFile("data/Systems/fog/fogbank.cm") then return end
  demo_fog = engine_LoadLocation("data/Systems/fog/fogbank.cm")
  engine_AssignLocationToUHelper(demo_fog, "gate")
end

-- A planet ahead of the gate (the system's "planet_place"): a chequered
-- body under turning clouds, a flat ring and a halo at its edge.
mesh["planet"] = { path = "data/Systems/alpha", name = "planet" }
spacemodel = spacemodel or {}
spacemodel["homeworld"] = {
  mesh = "planet", base_geomobject = "body", rps = 0.01,
  atmosphere = { { geomobject = "clouds", rps = 0.02 }, { geomobject = "ring_a" },
                 { geomobject = "halo", oreol = "yes" } },
}
function DemoPlanet()
  engine_AddVar("mesh", "homeworld", "TGameMesh")
  engine_AddVar("obj", "homeworld", "TGameObject")
  engine_SetVar("obj.homeworld.max_name", "planet_place")
  engine_SetVar("obj.homeworld.SOClass", "10")
  engine_SetVar("obj.homeworld.spacemodel", "homeworld")
end

-- The flyby: a camera track of five points round the gate, each looking at
-- it, recorded from the camera's pose at each world location's start (a
-- start clears the camera's tracks); at its end the chase view comes back.
function DemoFlyby()
  local x, y, z = engine_CameraGetPos()
  local track = "cameraPlayer.tracks.flyby"
  -- A location's start leaves the empty track "track2" for its own shots;
  -- play runs every track in order and refuses an empty one.
  if engine_IsVar("cameraPlayer.tracks.track2") == 1 then engine_DelVar("cameraPlayer.tracks.track2") end
  engine_Execute("cameraPlayer", "newTrack", "flyby")
  for _, p in ipairs({ { -160, -120, 60 }, { 90, -170, 40 }, { 170, 40, 70 }, { 0, 170, 50 }, { -160, 0, 40 } }) do
    engine_CameraSetPos(p[1], p[2], p[3])
    engine_Execute("cameraPlayer", "newPoint", "flyby")
    local point = track .. ".points." .. engine_GetVar(track .. ".curPoint")
    local l = math.sqrt(p[1] ^ 2 + p[2] ^ 2 + p[3] ^ 2)
    engine_SetVar(point .. ".direction.x", tostring(-p[1] / l))
    engine_SetVar(point .. ".direction.y", tostring(-p[2] / l))
    engine_SetVar(point .. ".direction.z", tostring(-p[3] / l))
    engine_SetVar(point .. ".upvector.x", "0")
    engine_SetVar(point .. ".upvector.y", "0")
    engine_SetVar(point .. ".upvector.z", "1")
    engine_SetVar(point .. ".speed", "90")
  end
  engine_SetVar("cameraPlayer.callback", "engine_CameraResetFreeLookMode() if demo_flight_view == true then chaseView() end")
  engine_CameraSetPos(x, y, z)
  demo_flyby = true
end

-- The red pair fires at the blue pair: a gun hidden in each red ship's
-- hull (its slot at the model's "base") shoots yellow bullets that burst
-- on the blue ships' shields, in bursts of four seconds every eight.
fx["demo_spark"] = { id = "demo_spark", type = "particle", texture = "fx/jet_spark" }
local demoBurst = { type = "burst", numParticles = "12", vmax = "40", vmin = "10", MaxSize = "6", MinSize = "3",
                    MaxLifeTime = "0.5", MinLifeTime = "0.3", particleID = "demo_spark", color = "FFFFD070",
                    friction = "0" }
fx["demo_muzzle"] = { id = "demo_muzzle" }
fx["demo_impact"] = { id = "demo_impact" }
for k, v in pairs(demoBurst) do fx["demo_muzzle"][k] = v fx["demo_impact"][k] = v end
fx["demo_shot"] = { id = "demo_shot", type = "bullet", velocity = "600", lifetime = "4", len = "30",
                    color = "FFFFE040", texture = "fx/jet_spark", bursts = { { id = "demo_impact", size = "2" } } }
-- red2's gun fires a laser: its muzzle draws a red beam from the gun to its
-- target (textured by the generated "Fx/laser.bmp") with a burst at the end.
fx["demo_laser"] = { id = "demo_laser", type = "laser", lifetime = "0.3", color = "FFFF4030", thickness = "6",
                     bursts = { { id = "demo_impact", size = "2" } } }
demoLaserMuzzles = { red2 = "demo_laser" }
gunmodel = gunmodel or {}
gunmodel["playergun"] = gunmodel["playergun"] or { type = "gun", mesh = "demoguns" }
demoGunners = { red1 = "blue1", red2 = "blue2" }
function DemoGuns()
  if demo_guns then return end
  for shooter, target in pairs(demoGunners) do
    if engine_IsVar("obj." .. shooter) == 0 or engine_IsVar("obj." .. target) == 0 then return end
    if engine_GetVar("obj." .. shooter .. ".hex") == "0" then return end
  end
  demo_guns = 0
  for shooter, target in pairs(demoGunners) do
    local item, ship = "items.gun_" .. shooter, "obj." .. shooter
    engine_AddVar("items", "gun_" .. shooter, "TGameItem")
    for k, v in pairs({ mesh = "playergun", class = "1", ["reloading.max"] = "0.4", ["reloading.cur"] = "0.4",
                        ["charge.max"] = "1000000", ["charge.cur"] = "1000000" }) do
      engine_SetVar(item .. "." .. k, v)
    end
    engine_AddVar(item .. ".effects", "gun", "TGameObjectGunEffect")
    local shot = item .. ".effects.gun.shots.s1"
    engine_AddVar(item .. ".effects.gun.shots", "s1", "TGameObjectShotEffect")
    local muzzle = demoLaserMuzzles[shooter] or "demo_muzzle"
    for k, v in pairs({ mainFx = "demo_shot", endFx = "demo_impact", startFx = muzzle, lifetime = "4",
                        bulletType = "TGameObjectBullet", shotMinDelay = "0", shotMaxDelay = "0.1" }) do
      engine_SetVar(shot .. "." .. k, v)
    end
    engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
    engine_SetVar(shot .. ".effects.hit.shieldDamage", "1")
    engine_SetVar("obj." .. target .. ".param.shield.max", "100000")
    engine_SetVar("obj." .. target .. ".param.shield.cur", "100000")
    engine_SetVar("obj." .. target .. ".param.defencefactor.cur", "100")
    engine_SetVar(ship .. ".param.damagefactor.cur", "100")
    engine_AddVar(ship .. ".slots", "gun", "TGameSlot")
    for k, v in pairs({ class = "gun", itemType = "1", helper = "base", item = "gun_" .. shooter }) do
      engine_SetVar(ship .. ".slots.gun." .. k, v)
    end
  end
end
-- Every tick: the trigger held for four seconds of each eight (pulling a
-- held trigger again changes nothing).
function DemoGunsTick(ms)
  if not demo_guns then return end
  demo_guns = (demo_guns + ms) % 8000
  local event = demo_guns < 4000 and ".events.onShipBeginShot" or ".events.onShipEndShot"
  for shooter, target in pairs(demoGunners) do
    -- The enemy that goes (DemoWreck) is not shot at any more.
    if engine_IsVar("obj." .. target) == 1 and engine_IsVar("obj." .. shooter) == 1 then
      engine_Execute("obj." .. shooter .. event, engine_GetHex("obj." .. shooter), engine_GetHex("obj." .. target))
    end
  end
end

-- blue2 is worn down by red2's shots: it smokes once its armour is at half,
-- bursts half a second after its destruction and leaves a wreck (the crate's
-- model) that drifts for eight seconds.
fx["demo_smoke"] = { id = "demo_smoke", type = "burst", numParticles = "30", vmax = "6", vmin = "2", MaxSize = "14",
                     MinSize = "6", MaxLifeTime = "600", MinLifeTime = "600", particleID = "demo_spark",
                     color = "FF909090", friction = "0" }
fx["demo_boom"] = { id = "demo_boom", type = "burst", numParticles = "60", vmax = "80", vmin = "20", MaxSize = "20",
                    MinSize = "8", MaxLifeTime = "1.2", MinLifeTime = "0.6", particleID = "demo_spark",
                    color = "FFFFA040", friction = "0" }
function DemoWreck()
  -- Deleted here, not inside its own event.
  if demo_wreck_gone and engine_IsVar("obj.blue2") == 1 then engine_DelVar("obj.blue2") end
  if demo_wreck or not demo_guns then return end
  demo_wreck = true
  local ship, shot = "obj.blue2", "items.gun_red2.effects.gun.shots.s1.effects.hit"
  for k, v in pairs({ ["param.shield.max"] = "10", ["param.shield.cur"] = "10", ["param.armor.max"] = "100",
                      ["param.armor.cur"] = "100", ["param.durability.max"] = "100",
                      ["param.durability.cur"] = "100" }) do
    engine_SetVar(ship .. "." .. k, v)
  end
  -- Without durability a ship counts as destroyed at its first hit: blue1
  -- would burst and leave a wreck too.
  engine_SetVar("obj.blue1.param.durability.max", "100")
  engine_SetVar("obj.blue1.param.durability.cur", "100")
  engine_SetVar(shot .. ".armorDamage", "10")
  engine_SetVar(shot .. ".damage", "10")
  engine_AddVar(ship .. ".damageFx", "smoke", "TGameObjectDamageFxLink")
  engine_SetVar(ship .. ".damageFx.smoke.fx", "demo_smoke")
  engine_SetVar(ship .. ".damageFx.smoke.procent", "50")
  engine_AddVar("mesh.fighter.destroyFx", "boom", "TDestroyFxLink")
  engine_SetVar("mesh.fighter.destroyFx.boom.fx", "demo_boom")
  engine_SetVar("mesh.fighter.destroyFx.boom.time", "0.5")
  engine_AddVar("mesh.fighter.destroyFx", "wreck", "TDestroyFxAbandonedLink")
  for k, v in pairs({ time = "0.5", lifetime = "8", mesh = "crate" }) do
    engine_SetVar("mesh.fighter.destroyFx.wreck." .. k, v)
  end
  engine_SetVar(ship .. ".events.onDeleted", "demo_wreck_gone = true")
end

-- The blue wingmen (Scripts/game/ships.lua) follow the player's ship once
-- it has its body, in formation, with the afterburner: their fighters are
-- slower than the player's ship.
function DemoWingmen()
  if demo_wingmen or demo_flight_view ~= true then return end
  demo_wingmen = true
  local f = io.open("models/ship.cm", "rb")
  if not f then return end
  f:close()
  -- After a loss (Scripts/game/restart.lua) blue2 may be gone.
  for _, name in ipairs({ "blue1", "blue2" }) do
    if engine_IsVar("obj." .. name) == 1 then
      engine_PhCommand(name, "followToObj", "", "playership1", "80", "", "1")
    end
  end
end

function obj_Tick(ms)
  if not demo_campaign then
    demo_campaign = true
    DemoCampaign()
  end
  -- The cut-scene over: the world part, out of the camera's own call.
  if demo_next_part then
    demo_next_part = nil
    DemoNextPart()
  end
  if DemoRestartTick then DemoRestartTick(ms) end
  DemoWingmen()
  DemoBeamsTick(ms)
  DemoGunsTick(ms)
  DemoGuns()
  DemoWreck()
  if DemoPatrolTick then DemoPatrolTick() end
  if DemoTurretTick then DemoTurretTick() end
  if DemoFightTick then DemoFightTick(ms) end
  if DemoRadarTick then DemoRadarTick() end
  if DemoListsTick then DemoListsTick() end
  if DemoMarkersTick then DemoMarkersTick() end
  game_time_ms = game_time_ms + ms
  if DemoFlightTick then DemoFlightTick() end
  if DemoPilotTick then DemoPilotTick() end
  if DemoRegimesTick then DemoRegimesTick() end
  if DemoGaugesTick then DemoGaugesTick(ms) end
  if DemoOpeningShot then DemoOpeningShot() end
  if DemoIntroTick then DemoIntroTick() end
  if not hud_started then
    hud_started = true
    if DemoHudStart then DemoHudStart() end
  end
  if not post_started then
    -- The chain is made here, once the device and the scripts are up.
    post_started = true
    engine_EnableRender("1")
    SetPPParam("bloom", "fBloomScale", "1.5")
    StartSound()
  end
  if not dialog_played then
    dialog_played = true
    DemoDialog("demo.txt", { 1, 3, 1, 1, 1 })
  end
end

-- Event code runs between these two calls; the path names the event that
-- is running, for messages about faults in its code.
function setHook(path) currentHook = path end
function emptyHook() currentHook = nil end
