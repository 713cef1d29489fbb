-- Saving and loading object-tree nodes.
--
-- The engine writes a node's subtree into the table exec_table and calls
-- saveData(path, file); loadData(path, file) brings a saved file back into
-- the node at path (settings, profiles, save games, fault dumps).
--
-- A file holds one table constructor after "return", keys sorted, so the
-- same subtree always gives the same text. It is written to file .. ".tmp"
-- and then renamed over the file: a crash while writing leaves the old file
-- whole. It is read back as text only (no precompiled chunks) and run in an
-- empty environment under an instruction budget, so a file that was
-- tampered with can call nothing and cannot hang the game.
-- Both functions raise an error when they fail; the engine logs it with the
-- node's path.

-- Lua instructions a file may run while it is read (a real save of a
-- thousand items runs well under a tenth of this).
LOAD_DATA_BUDGET = 20000000

local function keyOrder(a, b)
  if a == "engineType" then return b ~= "engineType" end
  if b == "engineType" then return false end
  local ta, tb = type(a), type(b)
  if ta ~= tb then return ta == "number" end
  return a < b
end

local function numberText(x)
  if x ~= x then return "0/0" end
  if x == math.huge then return "1/0" end
  if x == -math.huge then return "-1/0" end
  -- 17 digits give back the same number.
  return string.format("%.17g", x)
end

local serialize

local function tableText(t, indent, seen)
  if seen[t] then error("saveData: the table holds itself", 0) end
  seen[t] = true
  local keys = {}
  for k, v in pairs(t) do
    local kt, vt = type(k), type(v)
    local keyOk = kt == "string" or (kt == "number" and k == k and k ~= math.huge and k ~= -math.huge)
    local valueOk = vt == "string" or vt == "number" or vt == "boolean" or vt == "table"
    if keyOk and valueOk then keys[#keys + 1] = k end
  end
  table.sort(keys, keyOrder)
  local inner = indent .. "  "
  local parts = { "{\n" }
  for _, k in ipairs(keys) do
    parts[#parts + 1] = inner .. "[" .. serialize(k, inner, seen) .. "] = " .. serialize(t[k], inner, seen) .. ",\n"
  end
  parts[#parts + 1] = indent .. "}"
  seen[t] = nil
  return table.concat(parts)
end

serialize = function(v, indent, seen)
  local t = type(v)
  if t == "string" then return string.format("%q", v) end
  if t == "number" then return numberText(v) end
  if t == "boolean" then return tostring(v) end
  return tableText(v, indent, seen)
end

-- Writes exec_table, the subtree of the node at path, to file.
function saveData(path, file)
  if type(exec_table) ~= "table" then
    error("saveData: nothing to save for " .. tostring(path), 0)
  end
  -- The host's savedTableText gives this writer's text byte for byte in a
  -- fraction of the time, here with the file's first and last words, kept
  -- on its side for savedTableWrite (no Lua string of a whole file); nil
  -- where it leaves a table to this writer.
  local text = savedTableText and savedTableText(exec_table, "return ", "\n", savedTableWrite ~= nil)
  if not text then text = "return " .. serialize(exec_table, "", {}) .. "\n" end
  -- Folders may be separated by backslashes, which os.rename does not take.
  file = string.gsub(file, "\\", "/")
  local tmp = file .. ".tmp"
  local f, err = io.open(tmp, "wb")
  if not f then error("saveData: cannot write " .. tmp .. ": " .. tostring(err), 0) end
  local written, werr
  if type(text) == "string" then
    written, werr = f:write(text)
  else
    written, werr = savedTableWrite(f, text)
  end
  local closed, cerr = f:close()
  if not written or not closed then
    os.remove(tmp)
    error("saveData: cannot write " .. tmp .. ": " .. tostring(werr or cerr), 0)
  end
  local renamed, rerr = os.rename(tmp, file)
  if not renamed then
    os.remove(tmp)
    error("saveData: cannot replace " .. file .. ": " .. tostring(rerr), 0)
  end
end

-- The nodes a file holds that the tree lacks (the items of a save, its
-- objectives, the records of the saves list) are made before the values go
-- in: a table by its engineType, a value by the list's own child class.
-- A node made here has its fixed children and nothing else, so below it
-- only tables (entries of its lists) are looked for. Names with a dot
-- cannot be reached by a path and are left out.
local function addMissing(path, t, depth, fresh)
  if depth > 64 then return end
  for k, v in pairs(t) do
    -- The value's type first: below a fresh node most keys are values,
    -- which need neither the name test nor the child's path.
    local tv = type(v)
    if (tv == "table" or (not fresh and (tv == "string" or tv == "number"))) and
       type(k) == "string" and k ~= "engineType" and not string.find(k, ".", 1, true) then
      local child = path .. "." .. k
      if tv == "table" then
        if engine_IsVar(child) == 0 then
          if type(v.engineType) == "string" then engine_AddVar(path, k, v.engineType) end
          if engine_IsVar(child) == 1 then addMissing(child, v, depth + 1, true) end
        else
          addMissing(child, v, depth + 1, fresh)
        end
      elseif engine_IsVar(child) == 0 then
        engine_AddVar(path, k)
      end
    end
  end
end

-- The table a file holds (nil when there is no such file), read as
-- loadData reads it.
function readData(file)
  local f = io.open(file, "rb")
  if not f then return nil end
  -- The host's savedFileRead gives what f:read("*a") gives, read in one go;
  -- false leaves it to f:read.
  local done, text = false, nil
  if savedFileRead then done, text = savedFileRead(f) end
  if not done then text = f:read("*a") end
  f:close()
  if string.byte(text, 1) == 27 then
    error("loadData: " .. file .. " is a precompiled chunk, not a saved table", 0)
  end
  -- The host's savedTableRead gives the table running the text would give,
  -- without compiling it, for a text in the writer's own form that would
  -- run within the budget; nil leaves the text to Lua.
  local read = savedTableRead and savedTableRead(text, LOAD_DATA_BUDGET)
  if read then return read end
  local chunk, err = loadstring(text, "=" .. file)
  if not chunk then error("loadData: " .. file .. " cannot be read: " .. tostring(err), 0) end
  setfenv(chunk, {})
  -- A file holds one table constructor: a loop in it is no saved game, and
  -- would hang the game on loading.
  local ok, data = pcallLimited(LOAD_DATA_BUDGET, chunk)
  if not ok then error("loadData: " .. file .. " cannot be read: " .. tostring(data), 0) end
  if type(data) ~= "table" then error("loadData: " .. file .. " holds no table", 0) end
  return data
end

-- Reads file into the node at path. A file that does not exist is no
-- error: nothing has been saved yet (false is returned). The file's table
-- is applied as it stands: a field it lacks reads as missing, which the
-- engine refuses for numbers, takes as empty for texts and as no target for
-- links.
function loadData(path, file)
  local data = readData(file)
  if not data then return false end
  -- The host's savedTableAddMissing is this walk, the same calls in the
  -- same order, without a Lua call for each key; false leaves it here.
  if not (savedTableAddMissing and savedTableAddMissing(path, data)) then addMissing(path, data, 0, false) end
  exec_table = data
  engine_UpdateToEngine(path, "exec_table")
  return true
end
