-- The flight scene: the player's ship "playership1" (models/playership.cm:
-- helpers for the chase view, guns, launcher, nozzles and lamps, two gun
-- slots with a gun in each, two extra spheres and a "lowpoly" hull) at the
-- gate, on the blue side with the
-- blue pair as its wingmen and the red pair hostile (Scripts/game/ships.lua),
-- seen from behind and above. Collision is on: the player's ship slides off
-- the ships it touches. The flying integration cases load this file too.

-- Its two guns: items made from the gun model models/playergun.cm, each
-- mounted in a slot at a gun helper once the ship has its body.
gunmodel = gunmodel or {}
gunmodel["playergun"] = { type = "gun", mesh = "demoguns" }
mesh = mesh or {}
mesh["demoguns"] = { path = "models" }
demoPlayerGuns = { "gun1", "gun2" }

-- Called once the planet system and the other ships are there.
function DemoFlight()
  local f = io.open("models/playership.cm", "rb")
  if not f then return end
  f:close()
  engine_SetVar("ini.useCollision", "1")
  engine_AddVar("obj", "playership1", "TGameObject")
  for k, v in pairs({ spacemodel = "playership", fraction = "blue", SOClass = "2", max_name = "gate",
                      name = "player" }) do
    engine_SetVar("obj.playership1." .. k, v)
  end
  engine_SetVar("player.ship", "playership1")
  -- Its loss restarts the fight (Scripts/game/restart.lua).
  engine_SetVar("obj.playership1.events.onDestroyed", "if DemoPlayerLost then DemoPlayerLost() end")
  for _, slot in ipairs(demoPlayerGuns) do
    local item = "player_" .. slot
    -- Made once: a ship made again after a loss takes the same items.
    if engine_IsVar("items." .. item) == 0 then
      engine_AddVar("items", item, "TGameItem")
      engine_SetVar("items." .. item .. ".mesh", "playergun")
      engine_SetVar("items." .. item .. ".class", "1")
    end
    local path = "obj.playership1.slots." .. slot
    engine_AddVar("obj.playership1.slots", slot, "TGameSlot")
    engine_SetVar(path .. ".class", "gun")
    engine_SetVar(path .. ".itemType", "1")
    engine_SetVar(path .. ".helper", slot)
  end
  demo_flight_view = false
end

-- The Lua side of the object list, which the camera reads a body's handle
-- from: the handle of the object called name.
function mirrorHex(name)
  obj = obj or {}
  obj[name] = obj[name] or {}
  obj[name].hex = engine_GetVar("obj." .. name .. ".hex")
end

-- The chase view on the object called name (the player's ship unless
-- given): behind and above it, from its "cam_from" helper.
function chaseView(name)
  mirrorHex(name or "playership1")
  engine_CameraOnObj(name or "playership1")
  engine_SetCameraAlign("", "", "", "")
end

-- Called every tick: the chase view goes on once the ship has its body.
function DemoFlightTick()
  if demo_flight_view ~= false then return end
  if engine_GetVar("obj.playership1.hex") == "0" then return end
  demo_flight_view = true
  DemoFlightFit()
  chaseView()
end

-- The guns in their slots; again after a load (Scripts/game/saves.lua),
-- which makes the items anew outside the slots.
function DemoFlightFit()
  if demo_flight_view ~= true or engine_IsVar("obj.playership1") == 0 then return end
  for _, slot in ipairs(demoPlayerGuns) do
    engine_SetVar("obj.playership1.slots." .. slot .. ".item", "player_" .. slot)
  end
end
