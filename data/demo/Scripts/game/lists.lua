-- The HUD lists of the flight screen, right of the centre at the top: the
-- enemy list names each enemy ship of the world part with its durability,
-- and the target list below it the same ships with their condition and an
-- icon; K makes the next entry of the target list the player's target. An
-- entry blinks for three seconds when it comes and goes with its ship.

local demoListShips = { "red1", "red2", "station1" }
local demoListDone = {}

-- One entry pattern: a dark strip with a flash panel over it holding the
-- ship's name and a bar.
local function entryPattern(name, kind, barClass, textColour)
  addControl("DemoListPatterns->" .. name, "TMegaButton", { WIDTH = 180, HEIGHT = 18, COLOR = "60000000" })
  local flash = kind .. "FlashPanel"
  addControl(name .. "->" .. flash, "TMegaButton", { WIDTH = 180, HEIGHT = 18, FLASHFREQUENCY = 250,
                                                    FLASHTIME = 3000, FLASHVISIBLE = 1 })
  -- A label: the list writes the ship's name into it.
  addControl(flash .. "->" .. kind .. "TextPanel", "TLabelNode",
    { LEFT = 4, TOP = 2, WIDTH = 110, HEIGHT = 14, TEXTWIDTH = 110, TEXTHEIGHT = 14, FONTSIZE = 12,
      TEXTCOLOR = textColour })
  local bar = kind .. (kind == "Enemy" and "DurabilityBar" or "ComplexBar")
  local props = { LEFT = 116, TOP = 6, WIDTH = 44, HEIGHT = 6,
                  DCOLOR1_100 = "FF60E060", DCOLOR1_50 = "FFF0B020", DCOLOR1_25 = "FFE03020",
                  DCOLOR2_100 = "60203040", DCOLOR2_50 = "60203040", DCOLOR2_25 = "60203040" }
  if kind == "Enemy" then props.PARAMID = "durability" end
  addControl(flash .. "->" .. bar, barClass, props)
  addControl(bar .. "->Bar_1", "TMegaButton", {})
  addControl(bar .. "->Bar_2", "TMegaButton", {})
end

function DemoListsScreen()
  addControl("desktop->DemoListPatterns", "TMegaButton", { VISIBLE = 0 })
  entryPattern("DemoEnemyEntry", "Enemy", "TAHObjParamBar", "FFFF8080")
  entryPattern("DemoTargetEntry", "Target", "TAHObjComplexParamBar", "FFFFE0A0")
  addControl("DemoTargetEntry->TargetIcon", "TMegaButton",
    { LEFT = 164, TOP = 3, WIDTH = 12, HEIGHT = 12, IMAGEWIDTH = 12, IMAGEHEIGHT = 12 })
  addControl("desktop->DemoEnemyList", "TEnemyList",
    { LEFT = 236, TOP = 26, WIDTH = 180, CHILDPATTERN = "DemoEnemyEntry", PREFIX = "enemy_", ADDTIME = 3000 })
  addControl("desktop->DemoTargetList", "TTargetList",
    { LEFT = 428, TOP = 26, WIDTH = 180, CHILDPATTERN = "DemoTargetEntry", PREFIX = "target_", ADDTIME = 3000,
      ICONCOLOR = "FFFF4040" })
  addHeading("desktop->DemoEnemyHeading", 236, 8, 180, "ENEMIES")
  addHeading("desktop->DemoTargetHeading", 428, 8, 180, "TARGETS  (K next)")
  addControl("desktop->demoListsKeyK", "THotKeyNode", { HOTKEY = "K", ONKEYDOWN = "DemoListsNext()" })
end

-- K: the HUD goes into flight first (Scripts/game/pilot.lua), where the
-- status engine shows the new target on the target panel.
function DemoListsNext()
  if DemoTakeOver then DemoTakeOver() end
  engine_Desktop("DemoTargetList::SELECTNEXT")
end

-- Each enemy goes into both lists once it has its body (an entry goes
-- with its ship).
function DemoListsTick()
  if not demo_world then return end
  if not demo_lists_screen then
    demo_lists_screen = true
    DemoListsScreen()
  end
  for _, name in ipairs(demoListShips) do
    local path = "obj." .. name
    -- By handle: a ship made again under its name comes in again.
    local hex = engine_IsVar(path) == 1 and engine_GetVar(path .. ".hex") or "0"
    if hex ~= "0" and demoListDone[name] ~= hex then
      demoListDone[name] = hex
      if engine_IsVar(path .. ".list_icon") ~= 1 then
        engine_AddVar(path, "list_icon", "TGameObjectStringParam")
        engine_SetVar(path .. ".list_icon", "hud/radar_dot")
      end
      engine_Desktop("update", "DemoEnemyList", "ADD", name)
      engine_Desktop("update", "DemoTargetList", "ADD", name)
    end
  end
end
