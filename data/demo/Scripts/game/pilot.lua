-- The player flies and fires from the keyboard and the mouse: the gun
-- panel's looks (its controls are in Scripts/hud.lua), the hot keys, guns
-- for the player's ship (PilotArm) and the demo's own pair of them. The
-- flying integration cases load this file too.
--   W / S throttle up / down, Z / X maximum / minimum, C back to the set
--   throttle, A / D roll, Q / E strafe, SPACE fire (held), 6 to 9 pick
--   gun 1 to 4, G the next gun, L launch a rocket, B afterburner (held),
--   M (or V) match the target's speed; the mouse steers in flight. The
--   first key hands the ship from the autopilot to the player.

-- The panel at the lower right, right of the radar: the guns in one column,
-- the rockets beside it, place 4 lowest, each a 24-pixel row with its reload
-- bar under the label.
pilotPanel = { left = 624, top = 612, width = 150, height = 24, gap = 28 }
for i = 0, 4 do
  for _, kind in ipairs({ "Gun", "Rocket" }) do
    local left = kind == "Gun" and pilotPanel.left or pilotPanel.left + pilotPanel.width + 10
    engine_Desktop("update", kind .. "_" .. i, "LEFT", tostring(left), "TOP", tostring(pilotPanel.top + pilotPanel.gap * i),
                   "WIDTH", tostring(pilotPanel.width), "HEIGHT", tostring(pilotPanel.height), "VISIBLE", "0",
                   "TEXTWIDTH", tostring(pilotPanel.width), "TEXTHEIGHT", "20", "FONTSIZE", "14")
    engine_Desktop("update", kind .. "_Bar_" .. i, "LEFT", "0", "TOP", "20", "WIDTH", "0", "HEIGHT", "4",
                   "IMAGELEFT", tostring(pilotPanel.width), "COLOR", "FFFFC040")
  end
end
-- The styles: a ready gun green, one that is off (or a rocket reloading)
-- grey.
pilotStyles = { on = "FF30C050", off = "FF606060" }
engine_Desktop("update", "dataWeaponOn", "COLOR", pilotStyles.on, "FRAMECOLOR", "FFB0FFC0", "TEXTCOLOR", "FFFFFFFF")
engine_Desktop("update", "dataWeaponOff", "COLOR", pilotStyles.off, "FRAMECOLOR", "FF909090", "TEXTCOLOR", "FFC0C0C0")

-- key name -> { on key down, on key up }: engine_Serv words.
pilotKeys = {
  W = { { "SHIP", "SPEED", "UP" } },
  S = { { "SHIP", "SPEED", "DOWN" } },
  Z = { { "SHIP", "SPEED", "MAX" } },
  X = { { "SHIP", "SPEED", "MIN" } },
  C = { { "SHIP", "SPEED", "NORM" } },
  A = { { "PHYSICS", "SHIP", "ROTATELEFT" }, { "PHYSICS", "SHIP", "STOPROTATE" } },
  D = { { "PHYSICS", "SHIP", "ROTATERIGHT" }, { "PHYSICS", "SHIP", "STOPROTATE" } },
  Q = { { "PHYSICS", "SHIP", "STRAFELEFT" }, { "PHYSICS", "SHIP", "STRAFESTOP" } },
  E = { { "PHYSICS", "SHIP", "STRAFERIGHT" }, { "PHYSICS", "SHIP", "STRAFESTOP" } },
  SPACE = { { "GUNS", "SHOOTON" }, { "GUNS", "SHOOTOFF" } },
  G = { { "GUNS", "REVOLVE" } },
  L = { { "ROCKETS", "LAUNCH" } },
  B = { { "SHIP", "FORCING", "ON" }, { "SHIP", "FORCING", "OFF" } },
  M = { { "TARGET", "MATCHSPEED" } },
  V = { { "TARGET", "MATCHSPEED" } },
}
for n = 6, 9 do pilotKeys[tostring(n)] = { { "GUNS", "SELECT", tostring(n - 6) } } end

-- The words as a call, quoted: the key table is ours, but kept safe anyway.
local function call(words)
  local parts = {}
  for i, w in ipairs(words) do parts[i] = string.format("%q", w) end
  return "PilotServ(" .. table.concat(parts, ", ") .. ")"
end

-- Whether the player's ship flies: before it, the ship services have no
-- ship to reach and would end the game. The first call takes the ship from
-- the autopilot (the demo's scenes fly it until then) and puts the HUD in
-- flight, where the status engine fills the target panel.
function DemoTakeOver()
  if engine_IsVar("obj.playership1") == 0 or engine_GetVar("obj.playership1.hex") == "0" or
     engine_GetVar("player.ship") == "" then
    return false
  end
  if engine_GetVar("player.selfShipControl") ~= "1" then
    engine_SetVar("player.selfShipControl", "1")
    -- The HUD in flight: the mouse steers, the trigger and the panel work.
    engine_Serv("DESKTOP", "MODE", "IMGAME")
    DemoShipEngine()
  end
  return true
end

-- The demo's ship carries no engine figures: an engine of 100 at half, given
-- as the player takes the ship over (and to a ship made again after a loss,
-- Scripts/game/restart.lua).
function DemoShipEngine()
  if tonumber(engine_GetVar("obj.playership1.param.p_engine.max")) == 0 then
    engine_SetVar("obj.playership1.param.p_engine.max", "100")
    engine_SetVar("obj.playership1.param.p_engine.cur", "50")
  end
end

-- The service words, once the player's ship flies.
function PilotServ(...)
  if DemoTakeOver() then engine_Serv(...) end
end

local keys = {}
for k in pairs(pilotKeys) do keys[#keys + 1] = k end
table.sort(keys)
for _, key in ipairs(keys) do
  local down, up = pilotKeys[key][1], pilotKeys[key][2]
  engine_Desktop("insert", "pilotKey" .. key, "desktop", "", "THotKeyNode")
  engine_Desktop("update", "pilotKey" .. key, "HOTKEY", key, "ONKEYDOWN", call(down))
  if up then engine_Desktop("update", "pilotKey" .. key, "ONKEYUP", call(up)) end
end

-- The player's guns' bullets: white tracers that burst small on a hit.
fx = fx or {}
fx["pilot_spark"] = { id = "pilot_spark", type = "particle" }
local burst = { type = "burst", numParticles = "8", vmax = "30", vmin = "10", MaxSize = "4", MinSize = "2",
                MaxLifeTime = "0.4", MinLifeTime = "0.2", particleID = "pilot_spark", color = "FFC0E0FF",
                friction = "0" }
for _, id in ipairs({ "pilot_muzzle", "pilot_impact" }) do
  fx[id] = { id = id }
  for k, v in pairs(burst) do fx[id][k] = v end
end
fx["pilot_shot"] = { id = "pilot_shot", type = "bullet", velocity = "500", lifetime = "2", len = "20",
                     color = "FFE0F0FF", bursts = { { id = "pilot_impact", size = "1" } } }

-- Each item named (under "items") a gun of reload seconds with a shot of
-- the given damage to each layer, and charges enough for the whole flight.
-- The gun panel takes them as guns (bullet type 2).
function PilotArm(items, reload, damage)
  for _, name in ipairs(items) do
    local item = "items." .. name
    for k, v in pairs({ bulletType = "2", ["reloading.max"] = tostring(reload), ["reloading.cur"] = tostring(reload),
                        ["charge.max"] = "100000", ["charge.cur"] = "100000" }) do
      engine_SetVar(item .. "." .. k, v)
    end
    engine_AddVar(item .. ".effects", "gun", "TGameObjectGunEffect")
    local shot = item .. ".effects.gun.shots.s1"
    engine_AddVar(item .. ".effects.gun.shots", "s1", "TGameObjectShotEffect")
    for k, v in pairs({ mainFx = "pilot_shot", endFx = "pilot_impact", startFx = "pilot_muzzle", lifetime = "2",
                        bulletType = "TGameObjectBullet", shotMinDelay = "0", shotMaxDelay = "0" }) do
      engine_SetVar(shot .. "." .. k, v)
    end
    engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
    for k, v in pairs({ damage = tostring(damage), shieldDamage = tostring(damage), armorDamage = tostring(damage) }) do
      engine_SetVar(shot .. ".effects.hit." .. k, v)
    end
  end
end

-- The demo's own pair: two guns "pilot_gun1" and "pilot_gun2" in slots of
-- their own at the ship's gun helpers (the items of flight.lua carry the
-- rockets and mines of weapons.lua), mounted once the ship has its body.
-- The rocket gun shows on the rocket panel (L launches it). The items are
-- made once; a ship made again after a loss gets new slots and the same
-- items (demo_pilot holds the handle of the ship they are mounted on).
local function pilotItems()
  if engine_IsVar("items.pilot_gun1") == 1 then return end
  for i = 1, 2 do
    engine_AddVar("items", "pilot_gun" .. i, "TGameItem")
    engine_SetVar("items.pilot_gun" .. i .. ".mesh", "playergun")
    engine_SetVar("items.pilot_gun" .. i .. ".class", "1")
    engine_SetVar("items.pilot_gun" .. i .. ".shortName", "Laser " .. i)
  end
  PilotArm({ "pilot_gun1", "pilot_gun2" }, 0.25, 2)
  if engine_IsVar("items.player_gun1") == 1 then
    engine_SetVar("items.player_gun1.bulletType", "1")
    engine_SetVar("items.player_gun1.shortName", "Rockets")
  end
end

function DemoPilotTick()
  if engine_IsVar("obj.playership1") == 0 then return end
  local ship = "obj.playership1"
  if demo_pilot == nil then
    demo_pilot = "armed"
    pilotItems()
  end
  if engine_IsVar(ship .. ".slots.laser1") == 0 then
    for i = 1, 2 do
      engine_AddVar(ship .. ".slots", "laser" .. i, "TGameSlot")
      for k, v in pairs({ class = "gun", itemType = "1", helper = "gun" .. i }) do
        engine_SetVar(ship .. ".slots.laser" .. i .. "." .. k, v)
      end
    end
  end
  local hex = engine_GetVar(ship .. ".hex")
  if hex == "0" or demo_pilot == hex then return end
  demo_pilot = hex
  for i = 1, 2 do engine_SetVar(ship .. ".slots.laser" .. i .. ".item", "pilot_gun" .. i) end
  -- The rocket picked for L, the guns on (the rocket gun stays on too: the
  -- R key of weapons.lua fires it through the trigger).
  engine_Serv("GUNENGINE", "UPDATE")
  engine_Serv("ROCKETS", "SELECT", "0")
  engine_Serv("GUNS", "PRESET", "0")
end

-- After a load (Scripts/game/saves.lua), which makes the items anew outside
-- the slots and leaves out those made after the save: the lasers are made
-- when missing and go into their slots again on the next tick.
function DemoPilotFit()
  if demo_pilot == nil then return end
  pilotItems()
  demo_pilot = "armed"
end
