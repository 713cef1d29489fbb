-- The demo's looks for the cockpit read-out (data/demo/Scripts/hud.lua
-- builds its controls without a size): the parameters panel at the top
-- right, the speed and energy gauges on the left with their read-outs riding
-- along, the throttle band and the engine limit, the temperature bar, the
-- target panel on the right. Images are given here, at load: images
-- set once the screens are built are not loaded. The gauges' texture
-- "interface/gauge" is written by tools/make_demo_data.py.
-- A control of the HUD screen gets its properties (addControl, of
-- Scripts/controls.lua, updates a control that is there already).
local function look(name, props) addControl("desktop->" .. name, "TMegaButton", props) end

-- Without the texture (the demo's data not made) the gauges are plain
-- fills that do not move.
local gauge = io.open("textures/interface/gauge.bmp", "rb")
if gauge then gauge:close() end

local function image(name, left, top, width, height, colour, extra)
  local props = { LEFT = left, TOP = top, WIDTH = width, HEIGHT = height, IMAGEWIDTH = width, IMAGEHEIGHT = height }
  if gauge then
    props.IMAGE, props.IMAGECOLOR = "interface/gauge", colour
  else
    props.COLOR = colour
  end
  for k, v in pairs(extra or {}) do props[k] = v end
  look(name, props)
end

local function label(name, left, top, width, colour, extra)
  local props = { LEFT = left, TOP = top, WIDTH = width, HEIGHT = 16, TEXTWIDTH = width, TEXTHEIGHT = 16,
                  FONTSIZE = 12, TEXTCOLOR = colour or "FFE0E0E0" }
  for k, v in pairs(extra or {}) do props[k] = v end
  look(name, props)
end

local function bar(name, left, top, width, height, good)
  look(name, { LEFT = left, TOP = top, WIDTH = width, HEIGHT = height, DCOLOR1_100 = good, DCOLOR1_50 = "FFE0C040",
               DCOLOR1_25 = "FFE04030", DCOLOR2_100 = "60202020", DCOLOR2_50 = "60202020",
               DCOLOR2_25 = "60202020" })
end

-- The parameters panel (top right): shield, armour and durability, each an icon, a bar
-- and its value; the background flashes when a layer falls.
look("ParametersPanel", { LEFT = 776, TOP = 200 })
image("p_back_icon", 0, 0, 240, 110, "B0182028")
image("sp_icon", 10, 10, 24, 24, "FF50A0FF")
image("ap_icon", 10, 42, 24, 24, "FFE0C060")
image("dp_icon", 10, 74, 24, 24, "FFE06050")
bar("sp_bar", 44, 15, 130, 14, "FF50A0FF")
bar("ap_bar", 44, 47, 130, 14, "FFE0C060")
bar("dp_bar", 44, 79, 130, 14, "FF60D060")
label("sp_label", 184, 14, 50)
label("ap_label", 184, 46, 50)
label("dp_label", 184, 78, 50)
label("itCriticalDamageValue", 624, 456, 80, "FFFFD040")

-- The speed gauge (H = 200 from its top at 360) with the throttle band and
-- the engine limit over it; its read-outs ride the curve at x 60 to 72, which
-- their layer (Scripts/hud.lua) moves 20 to the left, right of the gauge and
-- clear of the energy read-outs at 83 to 95. Only the speed itself shows: the
-- scale's ends and the limit rode into each other.
image("bar_Speed", 12, 360, 24, 200, "C040C0FF")
image("point_Speed", 8, 360, 32, 200, "FFFFFFFF")
image("point_MaxSpeed", 8, 360, 32, 200, "FFFF6040")
look("ForsageTransporant", { LEFT = 8, TOP = 356, WIDTH = 32, HEIGHT = 208, COLOR = "50FF8000", VISIBLE = 0 })
look("MachSpeedIcon", { LEFT = 8, TOP = 340, WIDTH = 32, HEIGHT = 14, COLOR = "FF40E040", VISIBLE = 0 })
addControl("desktop->SpeedReadouts", "TMegaButton", { LEFT = -20 })
for _, name in ipairs({ "P_SpeedValue", "cur_MaxSpeed", "MinSpeed", "MaxSpeed" }) do
  label(name, 0, 0, 28, nil, { VISIBLE = name == "P_SpeedValue" and 1 or 0 })
end
addHeading("desktop->SpeedHeading", 4, 566, 72, "SPEED")

-- The energy gauge: the bar in the colour of its panel, the overheat colour
-- while the regimes are locked; its read-outs ride the mirrored curve.
look("panel_Energy", { LEFT = 124, TOP = 356, WIDTH = 32, HEIGHT = 208, COLOR = "30000000", IMAGECOLOR = "FF50E080" })
image("bar_Energy", 128, 360, 24, 200, "FF50E080")
label("Overheat", 172, 582, 70, "FFFF5030", { TEXT = "OVERHEAT", TOGGLEONTEXTCOLOR = "FFFF3020", VISIBLE = 0 })
for _, name in ipairs({ "P_PowerValue", "MinEnergy", "MaxEnergy" }) do
  label(name, 0, 0, 28, "FF90F0B0", { VISIBLE = name == "P_PowerValue" and 1 or 0 })
end
addHeading("desktop->EnergyHeading", 88, 566, 72, "ENERGY", "RIGHT")

-- The temperature bar: blue left of its middle in the cold, red right of it
-- in the heat.
image("bar_Temperature", 16, 588, 152, 8, "FF808080")

-- The target panel (right): the selected ship's name, speed, range and layers, or
-- the animation face without a ship target; the lead marker over the view.
look("TargetPanel", { LEFT = 792, TOP = 318 })
-- The selected ship's model turns in TargetViewport over its own dark backdrop;
-- the info backdrop lies below it, not over it.
look("EnemyShipInfo", { TOP = 116, WIDTH = 224, HEIGHT = 80, COLOR = "80101820", VISIBLE = 0 })
label("TargetAnimationPanel", 0, 0, 224, "FF80A0B0", { HEIGHT = 196, COLOR = "40102018", TEXT = "NO TARGET" })
look("TargetViewport", { LEFT = 8, TOP = 8, WIDTH = 208, HEIGHT = 106, COLOR = "FF0C1420" })
label("ShipName", 8, 122, 208, "FFFFFFFF")
label("SpeedValue", 52, 140, 48, "FFB0D0FF")
label("RangeValue", 160, 140, 40, "FFB0D0FF")
-- What the figures are: the speed and the range in metres.
addHeading("TargetPanel->TargetSpeedHeading", 8, 140, 44, "SPEED")
addHeading("TargetPanel->TargetRangeHeading", 112, 140, 48, "RANGE")
addHeading("TargetPanel->TargetRangeUnit", 200, 140, 16, "m")
label("KillMessage", 8, 60, 208, "FFFF4040", { TEXT = "TARGET DESTROYED", VISIBLE = 0 })
bar("TargetDurabilityBar", 8, 160, 208, 8, "FF60D060")
bar("TargetArmorBar", 8, 171, 208, 8, "FFE0C060")
bar("TargetShieldBar", 8, 182, 208, 8, "FF50A0FF")
look("Deflection", { WIDTH = 14, HEIGHT = 14, FRAMECOLOR = "FFFF4040", VISIBLE = 0 })

-- The read-outs stand beside the ship panel, not in it: the status engine
-- shows and hides the panel and the face and writes the read-outs, so they
-- are shown with a ship target and hidden without one, where the last
-- target's name and figures stayed over "NO TARGET". The engine calls this
-- through updateSelectedShip (Scripts/game/wingmen.lua) on every change.
local readouts = { "ShipName", "SpeedValue", "RangeValue", "TargetDurabilityBar", "TargetArmorBar",
                   "TargetShieldBar", "TargetSpeedHeading", "TargetRangeHeading", "TargetRangeUnit" }
function DemoTargetReadouts()
  local selected = engine_GetVar("player.selected")
  local ship = selected ~= "" and engine_IsVar("obj." .. selected) == 1 and
               engine_GetVar("obj." .. selected .. ".SOClass") == "2"
  for _, name in ipairs(readouts) do engine_Desktop("update", name, "VISIBLE", ship and "1" or "0") end
end
for _, name in ipairs(readouts) do look(name, { VISIBLE = 0 }) end

-- The modes the read-out switches with the automatic regime; called from
-- Scripts/main.lua once iGame is made.
function DemoCockpitModes()
  iGame.StealthModeOn = function() SetPPParam("bloom", "fBloomScale", "0.6") end
  iGame.StealthModeOff = function() SetPPParam("bloom", "fBloomScale", "1.5") end
  iGame.CorterModeOn = function() play_ex(i_sound.event_critical_damage) end
  iGame.CorterModeOff = function() end
end
-- The nearest rocket's distance in km: shown in the critical value's place
-- for the moment.
function showDistanceToRocket(km) end
