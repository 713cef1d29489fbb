-- Every service of engine_Serv and each of its commands once, with valid
-- parameters, on the flight scene: the marker layer, radar, map, timers,
-- lamps, gun panel, cursor and video player all bound, an enemy and a
-- friend marked. Each call is printed before it runs, so a fault names it.
-- What changes the run itself comes last: the interface modes end back in
-- game mode, the video is stopped straight after it starts, and GAME QUIT
-- ends the run (its status 0 is the run's).
dofile("Scripts/markerlib.lua")

iSubtitles = { Start = function(f) end, Stop = function() end }
-- The Lua side of the player's ship and target, which the engine mirrors.
player = player or {}
function updateSelectedShip() end
function updatePlayerShip() end
-- The status engine's calls when the automatic regime changes.
iGame = iGame or {}
for _, n in ipairs({ "StealthModeOn", "StealthModeOff", "CorterModeOn", "CorterModeOff" }) do
  iGame[n] = function() end
end

-- One call: printed, run, its answer printed when it has one.
local function serv(...)
  print("serv " .. table.concat({ ... }, " "))
  local answer = engine_Serv(...)
  if answer ~= nil then print("answer " .. answer) end
  return answer
end

-- Calls given as lists of words, in order.
local function calls(list)
  for _, words in ipairs(list) do serv(unpack(words)) end
end

local function each(service, command, words)
  for _, w in ipairs(words) do serv(service, command, w) end
end

local steps = {
  [2] = function()
    markerScreen()
    mapScreen()
    addControl("desktop->VideoPlayer", "TVideoNode", { LEFT = 256, TOP = 192, WIDTH = 512, HEIGHT = 384 })
  end,
  [22] = function()
    enemyAt("foe", 3000)
    makeObject("wing_1PG", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "station" })
  end,
  [25] = function()
    -- The gun panel lists items of a known bullet type: the first a rocket
    -- launcher (1), the second a gun (2). The player flies the ship, so the
    -- flight commands reach its pilot.
    engine_SetVar("items.player_" .. demoPlayerGuns[1] .. ".bulletType", "1")
    engine_SetVar("items.player_" .. demoPlayerGuns[2] .. ".bulletType", "2")
    engine_SetVar("player.selfShipControl", "1")
    -- Taken on as the player's ship, so its temperature gets its limits
    -- (at 0 and 0 the heat regimes flip the automatic one every tick).
    player.ship = "playership1"
    engine_UpdatePlayerShip()
    local foe, wing = engine_GetHex("obj.foe"), engine_GetHex("obj.wing_1PG")
    serv("RADAR", "ADD", "RadarLabel_enemy", foe)
    serv("HELPER", "ADD", "ENEMY", foe)
    for _, kind in ipairs({ "FRIEND", "NEUTRAL", "WAYPOINT", "WAYPOINTONSHIP", "FRIENDMINE", "ENEMYROCKET" }) do
      serv("HELPER", "ADD", kind, wing)
    end
    serv("MAP", "ADD", "foeMark", "MapLabel_ship", "foe")
    serv("MAP", "ADD", "baseMark", "MapLabel_base", "", "50", "20")
    serv("MAP", "SET", "", "0", "0", "90", "10")
    serv("MAP", "DEL", "foeMark")
  end,
  [27] = function()
    each("PHYSICS", "SHIP", { "ROTATELEFT", "ROTATERIGHT", "STOPROTATE", "TURNRIGHT", "TURNLEFT",
                              "STRAFERIGHT", "STRAFELEFT", "STRAFESTOP" })
    each("PHYSICS", "COCKPITCAMERA", { "ROTATELEFT", "ROTATERIGHT", "ROTATEUP", "ROTATEDOWN", "ROTATERESET",
                                       "STRAFERIGHT", "STRAFELEFT", "STRAFESTOP" })
  end,
  [28] = function()
    each("SHIP", "SPEED", { "UP", "DOWN", "MIN", "MAX", "NORM" })
    serv("SHIP", "SPEED", "SET", "50")
    each("SHIP", "FORCING", { "ON", "OFF" })
    each("SHIP", "MODE", { "TURN", "ATTACK", "DEFEND", "NORMAL", "HEAT", "FREEZE", "NOHEATNOFREEZE" })
  end,
  [29] = function()
    local shield = "obj.playership1.param.shield."
    engine_SetVar(shield .. "max", "50")
    engine_SetVar(shield .. "cur", "50")
    local before = tonumber(engine_GetVar(shield .. "cur"))
    for _, c in ipairs({ "SHOW", "SHOWSOUNDDATA", "HIDESOUNDDATA", "REFRESHTITS", "DECARMOR", "DECSHIELD",
                         "DECDURABILITY" }) do
      serv("DEBUG", c)
    end
    local lost, max = before - tonumber(engine_GetVar(shield .. "cur")), tonumber(engine_GetVar(shield .. "max"))
    check(max > 0 and math.abs(lost - max / 10) < 0.01, "DECSHIELD takes a tenth of the shield")
  end,
  [30] = function()
    for _, c in ipairs({ "NEXTENEMY", "NEXTFRIEND", "NEARENEMY", "ATTACKINGENEMY", "NEARESTENEMY", "CENTRALENEMY",
                         "CENTRALOBJECT", "OMEGA" }) do
      serv("TARGET", c)
    end
    serv("TARGET", "SETID", "foe")
    check(serv("TARGET", "GETID") == "foe", "the target set by its marker's name")
    -- Speed matching on with the target, then off again.
    calls({ { "TARGET", "MATCHSPEED" }, { "TARGET", "MATCHSPEED" }, { "TARGET", "MATCHTIME", "10000" },
            { "TARGET", "SETID", "" } })
  end,
  [31] = function()
    for _, s in ipairs({ "TIMER", "MISSIONTIMER" }) do
      serv(s, "SET", "75")
      check(serv(s, "GET") == "75", s .. " answers its seconds")
      serv(s, "STOP")
    end
  end,
  [32] = function()
    calls({ { "GAME", "SPEEDUP" }, { "GAME", "SPEEDDOWN" }, { "GAME", "TIMEWARPON" }, { "GAME", "TIMEWARPOFF" } })
    for _, c in ipairs({ "ROTATE", "MODDINGROTATE" }) do each("CAMERA", c, { "ON", "OFF" }) end
  end,
  [33] = function()
    calls({ { "CURSOR", "INIT" }, { "CURSOR", "HIDE" }, { "CURSOR", "SHOW" }, { "CURSOR", "CHANGE", "CursorArrow" },
            { "CURSOR", "SETPOS", "300", "200" }, { "SEQUENCER", "SHOW" }, { "SEQUENCER", "HIDE" },
            { "MOUSE", "SETSENSPARAM", "1.5" }, { "MOUSE", "SETTIMEPARAM", "1" } })
  end,
  [34] = function()
    calls({ { "GUNENGINE", "UPDATE" }, { "GUNENGINE", "RESET" }, { "GUNS", "SELECT", "0" }, { "GUNS", "SWITCH", "0" },
            { "GUNS", "SHOOTON" }, { "GUNS", "SHOOTOFF" }, { "GUNS", "REVOLVE" }, { "GUNS", "PRESET", "0" },
            { "ROCKETS", "SWITCH", "0" }, { "ROCKETS", "SELECT", "0" }, { "ROCKETS", "REVOLVE" }, { "ROCKETS", "LAUNCH" },
            { "USESLOT", "USE" } })
    check(serv("DIRECTIVE", "ISEXIST") == "0", "ISEXIST answers 0")
    serv("INTERFACE", "RESETINDICATORS")
  end,
  [35] = function()
    serv("DESKTOP", "SETCOLOR", "1", "FF8000")
    each("DESKTOP", "PRINTTREE", { "ALL", "MOUSEWELL", "KEYBUTTON", "MOUSEBUTTON", "MOUSEMOVE", "PAINT", "TICK" })
    serv("DESKTOP", "PLAYVIDEO", "green", "print('video ended')")
    serv("DESKTOP", "STOPVIDEO")
  end,
  [36] = function()
    each("DESKTOP", "MODE", { "IMSHELL", "IMSHELLOVERCINEMA", "IMBLACK", "IMLOADING", "IMCINEMA", "IMCUTSCENE",
                              "IMSPACE", "IMHIDEINTERFACE", "IMGAME" })
  end,
  [40] = function()
    print("ok done")
    serv("GAME", "QUIT")
    print("FAILED GAME QUIT returned")
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
