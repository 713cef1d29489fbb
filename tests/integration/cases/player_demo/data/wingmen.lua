
-- Appended to the demo's main.lua by the run: the wingmen's order keys, the
-- objectives key and the label, read back from the tree and the label.
local demoTick = obj_Tick
local ticks, readyAt, heatAt = 0, nil, nil
local ship = "obj.playership1"
local function label() return getfast_text(get_hex("playerText")) or "" end
local function has(text) return string.find(label(), text, 1, true) ~= nil end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if not readyAt and demo_flight_view == true then
    DemoPlayerTick()
    if demo_player == true then
      readyAt = ticks
      check(engine_GetVar("player.ship") == "playership1", "the player flies playership1")
      check(engine_IsVar("player.followers.followerList.f_blue1") == 1 and
            engine_IsVar("player.followers.followerList.f_blue2") == 1, "blue1 and blue2 are the wingmen")
    end
  elseif readyAt and ticks == readyAt + 20 then
    DemoOrder("guardMe")
    check(demoLastOrder == "blue2 guards you", "4: both wingmen guard the player")
    DemoOrder("attackMyTarget")
    check(demoLastOrder == "blue2 attacks red1", "1: the wingmen attack the selected red1")
    DemoPlayerTick()
    check(has("Objectives: Fly to the gate"), "the label shows the objective")
    DemoNextObjective()
    DemoNextObjective()
    DemoPlayerTick()
    check(has("Objectives: Fly to the gate; Keep your wingmen alive"), "0: a second objective")
    DemoNextObjective()
    DemoPlayerTick()
    check(has("Objectives: Keep your wingmen alive"), "0: the first one done")
    engine_SetVar(ship .. ".param.temperature.speed", "0")
    engine_SetVar(ship .. ".param.temperature.cur", "60")
    heatAt = ticks
  elseif heatAt and ticks == heatAt + 3 then
    DemoPlayerTick()
    check(has("Heat regime berserk"), "hot: the automatic regime is berserk")
    if not has("Heat regime berserk") then print("label: " .. label()) end
    engine_SetVar(ship .. ".param.temperature.cur", "0")
  elseif heatAt and ticks == heatAt + 6 then
    DemoPlayerTick()
    check(has("Heat regime normal"), "cool: the automatic regime is normal again")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 2000 then
    print("FAILED stuck")
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
