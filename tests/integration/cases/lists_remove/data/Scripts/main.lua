-- An enemy list of three green entries of height 20 at (700, 100) on the
-- flight scene, then REMOVE of the middle one: the last moves up into its
-- place. Two print-screen shots (check_lists.sh).
dofile("Scripts/radarlib.lua")

local steps = {
  [20] = function()
    for i, d in ipairs({ 3000, 4000, 5000 }) do enemyAt("e" .. i, d) end
    addControl("desktop->listPatterns", "TMegaButton", { VISIBLE = 0 })
    addControl("listPatterns->EnemyEntry", "TMegaButton", { WIDTH = 200, HEIGHT = 20, COLOR = "FF00FF00" })
    addControl("EnemyEntry->EnemyFlashPanel", "TMegaButton", {})
    addControl("EnemyFlashPanel->EnemyTextPanel", "TMegaButton", {})
    addControl("EnemyFlashPanel->EnemyDurabilityBar", "TAHObjParamBar", { PARAMID = "durability" })
    addControl("desktop->enemyList", "TEnemyList",
      { LEFT = 700, TOP = 100, WIDTH = 200, CHILDPATTERN = "EnemyEntry", PREFIX = "el_", ADDTIME = 1 })
    for i = 1, 3 do engine_Desktop("update", "enemyList", "ADD", "e" .. i) end
    print("ok list up")
  end,
  [26] = function()
    engine_Desktop("update", "enemyList", "REMOVE", "e2")
    print("ok removed")
  end,
  [32] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
