-- Builds a subtree with the tree functions, saves it, deletes it, builds it
-- again empty, loads it back and checks every value, then quits.
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")

local note = "a]]b\n[[c \"quoted\" \\ end"
local code = "hits = (hits or 0) + 1 -- [[comment]]"

-- The structure: what a game object's classes would make.
function build()
  engine_AddVar("obj", "box", "TBaseGameObjectList")
  engine_AddVar("obj.box", "hp", "TGameObjectIntParam")
  engine_AddVar("obj.box", "speed", "TGameObjectSubParam")
  engine_AddVar("obj.box", "note", "TGameObjectStringParam")
  engine_AddVar("obj.box", "target", "TGameObjectLink")
  engine_AddVar("obj.box", "pos", "TGameObjectVectorParam")
  engine_AddVar("obj.box", "shield", "TGameObjectParam")
  engine_AddVar("obj.box", "stealth", "TGameObjectInvisibilityParam")
  engine_AddVar("obj.box", "events", "TGameEventList")
  engine_AddVar("obj.box.events", "onHit", "TGameEvent")
  engine_AddVar("obj.box", "a b", "TBaseGameObjectList")
  engine_AddVar("obj.box.a b", "c_-5", "TGameObjectIntParam")
end

function fill()
  engine_SetVar("obj.box.hp", "7")
  engine_SetVar("obj.box.speed", "0.5")
  engine_SetVar("obj.box.note", note)
  engine_SetVar("obj.box.target", "ship1")
  engine_SetVar("obj.box.pos.x", "1.5")
  engine_SetVar("obj.box.pos.y", "-2")
  engine_SetVar("obj.box.pos.z", "1e3")
  engine_SetVar("obj.box.shield.min", "-5")
  engine_SetVar("obj.box.shield.max", "80")
  engine_SetVar("obj.box.shield", "-3")
  engine_SetVar("obj.box.shield.speed", "2.25")
  engine_SetVar("obj.box.stealth", "1")
  engine_SetVar("obj.box.events.onHit", code)
  engine_SetVar("obj.box.a b.c_-5", "-5")
end

local function num(path) return tonumber(engine_GetVar(path)) end

function checkFilled(when)
  check(engine_GetVar("obj.box.hp") == "7", when .. " hp")
  check(num("obj.box.speed") == 0.5, when .. " speed")
  check(engine_GetVar("obj.box.note") == note, when .. " note")
  check(engine_GetVar("obj.box.target") == "ship1", when .. " target")
  check(num("obj.box.pos.x") == 1.5 and num("obj.box.pos.y") == -2 and num("obj.box.pos.z") == 1000, when .. " pos")
  check(num("obj.box.shield") == -3, when .. " shield")
  check(num("obj.box.shield.min") == -5 and num("obj.box.shield.max") == 80, when .. " shield bounds")
  check(num("obj.box.shield.speed") == 2.25, when .. " shield speed")
  check(engine_GetVar("obj.box.stealth") == "1", when .. " stealth")
  check(engine_GetVar("obj.box.events.onHit") == code, when .. " event code")
  check(engine_GetVar("obj.box.a b.c_-5") == "-5", when .. " odd names")
end

function beh_Init()
  engine_AddVar("obj", "ship1", "TBaseGameObjectList")
  build()
  fill()
  checkFilled("built")
  engine_SaveToFile("obj.box", "box.lua")
  check(io.open("box.lua") ~= nil, "saved")
  check(io.open("box.lua.tmp") == nil, "no temporary file left")
  engine_DelVar("obj.box")
  check(engine_IsVar("obj.box") == 0, "deleted")
end

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks ~= 1 then return end
  check(engine_IsVar("obj.box") == 0, "still gone")
  build()
  check(engine_GetVar("obj.box.hp") == "0" and engine_GetVar("obj.box.note") == "", "built again empty")
  check(engine_GetVar("obj.box.target") == "", "no target yet")
  engine_LoadFromFile("obj.box", "box.lua")
  checkFilled("loaded")
  print("tree_save_load done")
  quit()
end
