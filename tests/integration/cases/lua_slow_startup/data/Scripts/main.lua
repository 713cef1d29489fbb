-- A script that never returns while the game starts: after 10 s in the one
-- call stderr names the file and line it is at, and SIGTERM still ends it.
dofile("Scripts/testlib.lua")
local told = false
while true do
  if not told then
    local f = io.open("stderr.txt", "rb")
    local text = f and f:read("*a") or ""
    if f then f:close() end
    if string.find(text, "Lua: one call has run for", 1, true) then
      io.open("told.txt", "w"):close()
      told = true
    end
  end
end
