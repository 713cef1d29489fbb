
-- Appended to the demo's main.lua by the run: once the world stands and the
-- red pair is marked, the player's ship is destroyed by one heavy hit; three
-- seconds later the fight is back: a new player's ship under the old name
-- flying as the player's, a new red pair marked, in the lists and
-- selectable, the target panel showing the selected one.
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
local demoTick = obj_Tick
local ticks = 0
local old = {}
local function hex(name) return engine_IsVar("obj." .. name) == 1 and engine_GetVar("obj." .. name .. ".hex") or "0" end
local function hit(ship)
  local e = ship .. ".effects.restartHit"
  engine_AddVar(ship .. ".effects", "restartHit", "TDamageEffect")
  for _, k in ipairs({ "damage", "shieldDamage", "armorDamage" }) do engine_SetVar(e .. "." .. k, "100000") end
  engine_Execute(e .. ".events.onEnable", engine_GetHex(e), engine_GetHex(ship))
end
function obj_Tick(ms)
  demoTick(ms)
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 40 then
    for _, name in ipairs({ "playership1", "red1", "red2" }) do old[name] = hex(name) end
    check(old.playership1 ~= "0" and old.red1 ~= "0" and old.red2 ~= "0", "the ships fly")
    check(get_visible("red1") == 1 and get_visible("red2") == 1, "the red pair marked")
    -- The HUD in flight with a target, as after the first key.
    DemoTakeOver()
    engine_Serv("TARGET", "NEARESTENEMY")
    hit("obj.playership1")
  elseif ticks == 42 then
    check(demo_player_losses == 1, "the loss is seen")
    check(get_visible("DemoLostText") == 1, "the line says the fight starts again")
  elseif ticks == 90 then
    check(get_visible("DemoLostText") == 0, "the line gone")
    for _, name in ipairs({ "playership1", "red1", "red2" }) do
      local now = hex(name)
      check(now ~= "0" and now ~= old[name], name .. " made again")
    end
    check(engine_GetVar("player.ship") == "playership1", "the new ship is the player's")
    check(get_visible("red1") == 1 and get_visible("red2") == 1, "the red pair marked again")
    check(get_visible("enemy_red1") == 1 and get_visible("target_red2") == 1, "the red pair in the lists again")
    engine_Serv("TARGET", "NEARESTENEMY")
    local selected = engine_Serv("TARGET", "GETID")
    check(selected == "red1" or selected == "red2" or selected == "station1", "a nearest enemy: " .. selected)
    engine_Serv("TARGET", "SETID", "red1")
  elseif ticks == 95 then
    check(get_visible("EnemyShipInfo") == 1, "the target panel shows the new red1")
    check(getfast_text(get_hex("ShipName")) == "Red One", "the target panel names it")
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  elseif ticks == 100 then
    print("ok done")
    engine_Serv("GAME", "QUIT")
  end
end
