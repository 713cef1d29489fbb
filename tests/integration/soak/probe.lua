
-- Appended to the demo's main.lua by the soak: says on stdout what the run
-- did (ticks, saves, loads, the console, targets, the cockpit view after a
-- load), so the run shows that the feed reached the game and not only that
-- nothing broke.
local soakTick = obj_Tick
local soakTicks, soakMs, soakNext = 0, 0, 10000
local soakLoaded, soakCockpit = false, false
function obj_Tick(ms)
  soakTick(ms)
  soakTicks = soakTicks + 1
  if soakLoaded and not soakCockpit and engine_IsVar("items.player_cabin") == 1 and
     engine_GetVar("items.player_cabin.used") == "1" then
    soakCockpit = true
    print("soak cockpit view on after a load")
  end
  soakMs = soakMs + ms
  if soakMs >= soakNext then
    soakNext = soakNext + 10000
    local target = engine_IsVar("player.selected") == 1 and engine_GetVar("player.selected") or ""
    print(string.format("soak %d s %d ticks target=%s", math.floor(soakMs / 1000), soakTicks, target))
  end
end
local soakSave, soakLoad = DemoSave, DemoLoad
function DemoSave()
  soakSave()
  print("soak F2: " .. tostring(demoSavesText))
end
function DemoLoad()
  soakLoad()
  soakLoaded = soakLoaded or demoSavesText == "Loaded"
  print("soak F3: " .. tostring(demoSavesText))
end
