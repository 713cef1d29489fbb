-- The player's ship's regimes, its regenerator and its cockpit view.
-- Keys (kept apart from the other demo keys): F5 the normal regime, F6
-- attack, F7 defence, F8 the cockpit view on and off, F9 a hit on the
-- shield. A label under the scene shows the shield, the temperature and the
-- main regime; a regenerator item refills the shield whenever it is down.

-- The cockpit model (made by tools/make_demo_data.py): a small dashboard
-- with the eye helper "cam_pos" and the view helper "cam_dir".
gunmodel = gunmodel or {}
gunmodel["cabin"] = { type = "gun", mesh = "demoguns" }
demoRegimeNames = { TPlayerShipBaseRegime = "normal", TPlayerShipAttackRegime = "attack",
                    TPlayerShipDefenceRegime = "defence" }
demoRegime = "TPlayerShipBaseRegime"

function DemoRegimesScreen()
  addControl("desktop->regimePanel", "TMegaButton",
             { LEFT = 24, TOP = 658, WIDTH = 380, HEIGHT = 40, COLOR = "A0102030", FRAMECOLOR = "80C0E0",
               TICKTIME = 250, ONTICK = "DemoRegimesLabel()" })
  addControl("regimePanel->regimeText", "TLabelNode",
             { LEFT = 8, TOP = 4, WIDTH = 364, HEIGHT = 32, TEXTWIDTH = 364, TEXTHEIGHT = 32,
               TEXTCOLOR = "C0FFC0", FONTSIZE = 12, TEXTWRAP = 1 })
  for key, action in pairs({ F5 = "DemoSetRegime('TPlayerShipBaseRegime')",
                             F6 = "DemoSetRegime('TPlayerShipAttackRegime')",
                             F7 = "DemoSetRegime('TPlayerShipDefenceRegime')",
                             F8 = "DemoCockpitToggle()", F9 = "DemoShieldHit()" }) do
    addControl("desktop->regimeKey" .. key, "THotKeyNode", { HOTKEY = key, ONKEYDOWN = action })
  end
end

local ship = "obj.playership1"
local function num(path) return tonumber(engine_GetVar(path)) or 0 end
local function ready() return demo_regimes == true end

function DemoRegimesLabel()
  if not ready() then return end
  setfast_text(get_hex("regimeText"), string.format(
    "Shield %d/%d   Temperature %d   Regime %s%s",
    num(ship .. ".param.shield.cur"), num(ship .. ".param.shield.max"), num(ship .. ".param.temperature.cur"),
    demoRegimeNames[demoRegime], num("items.player_cabin.used") == 1 and " (cockpit)" or ""))
end

-- The place deleted and the class added by name, as the player's setter does.
function DemoSetRegime(class)
  if not ready() then return end
  if engine_IsVar(ship .. ".effects.pshipRegime") == 1 then engine_DelVar(ship .. ".effects.pshipRegime") end
  engine_AddVar(ship .. ".effects", "pshipRegime", class)
  demoRegime = class
end

function DemoCockpitToggle()
  if not ready() then return end
  local on = num("items.player_cabin.used") == 0
  engine_Execute("items.player_cabin.events." .. (on and "onStartUse" or "onEndUse"))
end

function DemoShieldHit()
  if not ready() then return end
  engine_AddVar(ship .. ".effects", "demoHit", "TDamageEffect")
  engine_SetVar(ship .. ".effects.demoHit.shieldDamage", "60")
  engine_Execute(ship .. ".effects.demoHit.events.onEnable", engine_GetHex(ship .. ".effects.demoHit"),
                 engine_GetHex(ship))
end

-- The item is made once; the slot on every ship made (a ship made again
-- after a loss takes the same item).
local function item(name, mesh, class, slot)
  if engine_IsVar("items." .. name) == 0 then
    engine_AddVar("items", name, class)
    for k, v in pairs({ mesh = mesh, ["charge.max"] = "1000000", ["charge.cur"] = "1000000" }) do
      engine_SetVar("items." .. name .. "." .. k, v)
    end
  end
  local path = ship .. ".slots." .. slot
  if engine_IsVar(path) == 0 then engine_AddVar(ship .. ".slots", slot, "TGameSlot") end
  for k, v in pairs({ class = "gun", helper = "gun1" }) do engine_SetVar(path .. "." .. k, v) end
end

-- The cockpit and the regenerator in their slots. Again after a load
-- (Scripts/game/saves.lua), which makes the items anew out of the save,
-- outside the slots, and leaves out those made after the save.
function DemoRegimesFit()
  -- Lost, the ship is made again with its regimes (Scripts/game/restart.lua).
  if not ready() or engine_IsVar(ship) == 0 then return end
  item("player_cabin", "cabin", "TGameItemCockpit", "cockpit")
  engine_SetVar("items.player_cabin.class", "99")
  engine_SetVar(ship .. ".slots.cockpit.itemType", "99")
  engine_SetVar(ship .. ".slots.cockpit.item", "player_cabin")
  item("player_regen", "playergun", "TGameItem", "repair")
  engine_SetVar("items.player_regen.class", "5")
  if engine_IsVar("items.player_regen.effects.regen") == 0 then
    engine_AddVar("items.player_regen.effects", "regen", "TRegeneratorEffect")
    engine_SetVar("items.player_regen.effects.regen.SPRegen", "15")
  end
  engine_SetVar(ship .. ".slots.repair.itemType", "5")
  engine_SetVar(ship .. ".slots.repair.item", "player_regen")
end

-- Once the player's ship flies (Scripts/game/flight.lua): its shield, the
-- regime constants, the cockpit and the regenerator.
function DemoRegimesTick()
  if demo_flight_view ~= true then return end
  if not demo_regimes then
    demo_regimes = true
    for k, v in pairs({ defenceRegimeRegenKoeff = "200", defenceRegimeDamageCoeff = "50",
                        defenceRegimeOverheatCoeff = "50", defenceRegimeStartOverheat = "10",
                        defenceRegimeWeaponOverheatCoeff = "150" }) do
      engine_SetVar("bal." .. k, v)
    end
    for k, v in pairs({ ["shield.max"] = "100", ["shield.cur"] = "100", ["shield.speed"] = "1",
                        ["temperature.max"] = "100", ["temperature.min"] = "-100",
                        ["defencefactor.max"] = "100", ["defencefactor.cur"] = "100",
                        -- Without durability the first hit would count as its destruction.
                        ["durability.max"] = "100", ["durability.cur"] = "100" }) do
      engine_SetVar(ship .. ".param." .. k, v)
    end
    DemoRegimesFit()
    return
  end
  -- The regenerator ends its own use once the shield is full.
  if num(ship .. ".param.shield.cur") < num(ship .. ".param.shield.max") and num("items.player_regen.used") == 0 then
    engine_Execute("items.player_regen.events.onStartUse")
  end
end
