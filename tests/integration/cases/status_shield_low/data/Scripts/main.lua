-- The cockpit read-out in flight: the shield falls below a tenth by DEBUG
-- DECSHIELD (sp_bar's first part shrinks, the two shield lamps light, the
-- label follows), a throttle step moves the 4-pixel band of point_Speed,
-- and bar_Speed lights the rows of the speed.
dofile("Scripts/flightlib.lua")
dofile("Scripts/statuslib.lua")
local set, text = statusSet, statusText

-- The looks before the screens are built: images set later are not
-- loaded.
function beh_Init()
  set("sp_bar", { LEFT = 100, TOP = 100, WIDTH = 200, HEIGHT = 20, DCOLOR1_100 = "FFFF0000", DCOLOR1_50 = "FFFF0000",
                  DCOLOR1_25 = "FFFF0000", DCOLOR2_100 = "FF0000FF", DCOLOR2_50 = "FF0000FF",
                  DCOLOR2_25 = "FF0000FF" })
  local image = { TOP = 100, WIDTH = 20, HEIGHT = 200, IMAGE = "white", IMAGEWIDTH = 20, IMAGEHEIGHT = 200 }
  image.LEFT, image.IMAGECOLOR = 400, "FF00FF00"
  set("point_Speed", image)
  image.LEFT, image.IMAGECOLOR = 440, "FFFFFF00"
  set("bar_Speed", image)
end

local steps = {
  [20] = function()
    statusFlight()
    for k, v in pairs({ max = "100", cur = "95", speed = "0" }) do
      engine_SetVar("obj.playership1.param.shield." .. k, v)
    end
    engine_SetVar("obj.playership1.param.p_engine.max", "100")
    engine_SetVar("obj.playership1.param.p_engine.cur", "45")
  end,
  [21] = function() engine_Serv("SHIP", "SPEED", "UP") end,
  [31] = function()
    check(get_visible("itShieldOff") == 1, "itShieldOff lit")
    check(get_visible("itShieldOffPermanent") == 1, "itShieldOffPermanent lit")
    check(text("sp_label") == "5", "sp_label reads 5")
  end,
  [44] = function()
    print("speed " .. text("P_SpeedValue") .. " of " .. text("MaxSpeed"))
  end,
  [50] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
-- Nine tenths off: 95 -> 5, crossing a tenth between 15 and 5.
for n = 22, 30 do steps[n] = function() engine_Serv("DEBUG", "DECSHIELD") end end
flightScene(steps)
