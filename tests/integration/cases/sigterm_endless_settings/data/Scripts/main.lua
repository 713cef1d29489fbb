-- "new.cfg" never returns while start-up loads it; SIGTERM still ends the
-- run in order, and the file it could not read is left as it was.
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")
function beh_Init() io.open("looping.txt", "w"):close() end
