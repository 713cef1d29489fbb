
-- Appended to the demo's main.lua by the run: the feed skips the intro,
-- saves (F2) and loads (F3) in flight, then turns the cockpit view (F8) on
-- and off; the cockpit item the load made again must carry its model.
local demoTick = obj_Tick
local ticks, wasOn = 0, false
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if engine_IsVar("items.player_cabin") == 1 and engine_GetVar("items.player_cabin.used") == "1" then wasOn = true end
  if ticks == 450 then
    check(wasOn, "the cockpit view went on after a load")
    check(engine_GetVar("items.player_cabin.used") == "0", "and off again")
    check(engine_GetVar("obj.playership1.slots.cockpit.item") == "player_cabin", "the cockpit is in its slot")
    engine_Serv("GAME", "QUIT")
  end
end
local saveDemo, loadDemo = DemoSave, DemoLoad
function DemoSave() saveDemo() print("F2: " .. demoSavesText) end
function DemoLoad() loadDemo() print("F3: " .. demoSavesText) end
