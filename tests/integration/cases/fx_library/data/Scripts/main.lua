dofile("Scripts/testlib.lua")
-- The effect library loaded twice from fx: particles first, then the other
-- kinds, each in the order GetGameTable lists the keys; a key that is no Lua
-- name loads; an unknown type makes nothing; a reload makes new templates.

fx = {
  spark = {id = "spark", type = "particle"},
  ["spark-2"] = {id = "spark-2", type = "particle"},
  boom = {id = "boom", type = "burst", notattached = "1", sounds = {{id = "bang"}},
    numParticles = "1", vmax = "1", vmin = "1", MaxSize = "1", MinSize = "1", MaxLifeTime = "1", MinLifeTime = "1",
    particleID = "spark", color = "FFFFFFFF", friction = "0"},
  bang = {id = "bang", type = "sound"},
  jet = {id = "jet", type = "nozzlejet"},
  smoke = {id = "smoke", type = "smoke_alpha", frequency = "10",
    numParticles = "1", vmax = "1", vmin = "1", MaxSize = "1", MinSize = "1", MaxLifeTime = "1", MinLifeTime = "1",
    particleID = "spark", color = "FFFFFFFF", friction = "0"},
  holo = {id = "holo", type = "hologram"},
}

local function keys()
  local list = {}
  for k in string.gmatch(GetGameTable("fx"), "([^^]*)%^") do list[#list + 1] = k end
  return list
end

-- The handles in the order the library made the templates.
local function created()
  local first, second = {}, {}
  for _, k in ipairs(keys()) do
    local t = fx[k].type
    if t == "particle" then first[#first + 1] = k
    elseif t ~= "hologram" then second[#second + 1] = k end
  end
  for _, k in ipairs(second) do first[#first + 1] = k end
  return first
end

local function checkLoad(n, floor)
  local last = floor
  local ordered = true
  for _, k in ipairs(created()) do
    local h = tonumber(fx[k].hex)
    if not h or h <= last then ordered = false end
    last = h or last
  end
  check(ordered, "load " .. n .. ": handles in the order of creation, particles first")
  check(fx.holo.hex == nil, "load " .. n .. ": an unknown type makes nothing")
  check(type(fx["spark-2"].hex) == "string", "load " .. n .. ": a key that is no Lua name has its handle")
  check(length(fx) == 7, "load " .. n .. ": length sees every entry")
  return last
end

engine_ReloadFx()
local old = {}
for k, e in pairs(fx) do old[k] = e.hex end
local top = checkLoad(1, 0)
engine_ReloadFx()
checkLoad(2, top)
local renewed = true
for _, k in ipairs(created()) do
  if fx[k].hex == old[k] then renewed = false end
end
check(renewed, "a reload writes the new templates' handles")
quit()
