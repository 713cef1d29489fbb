
-- Appended to the demo's main.lua by the run: once the world part stands,
-- its enemy ships are entries of the enemy and the target list, and
-- stepping the target list goes without a fault.
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
local function quit() engine_Serv("GAME", "QUIT") end
local demoTick = obj_Tick
local ticks = 0
function obj_Tick(ms)
  demoTick(ms)
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 60 then
    check(get_visible("enemy_red1") == 1 and get_visible("enemy_red2") == 1, "the enemies in the enemy list")
    check(get_visible("target_red1") == 1 and get_visible("target_red2") == 1, "the enemies in the target list")
    engine_Desktop("DemoTargetList::SELECTNEXT")
    engine_Desktop("DemoTargetList::SELECTNEXT")
  elseif ticks == 62 then
    print("ok done")
    quit()
  end
end
