-- What a save and a load call in the game's scripts, as stand-ins, and the
-- player's ship "pship" with the player var "run".
uniq = 100
function getUniqId() uniq = uniq + 1 return uniq end
service = {}
function loadPlayershipToLua(file) print("loadPlayershipToLua") end
function loadSavedScene(sub, extra) print("loadSavedScene") end
function saveGameAdv(a, b, c) end
function ClearObjectivesReal() end
function AddObjectiveReal(id, text) end
function updatePlayerShip() end
function beh_Init() end

function savelib_ship()
  engine_AddVar("obj", "pship", "TGameObject")
  engine_SetVar("player.ship", "pship")
  engine_AddVar("player.vars", "run", "TGameObjectStringParam")
end
