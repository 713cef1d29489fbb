-- "new.cfg" never returns while start-up loads it; SIGTERM still ends the
-- run in order, and the file it could not read is left as it was.
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")
-- Far past the load budget: the quit check, not the budget, must end it.
LOAD_DATA_BUDGET = 2000000000
function beh_Init() io.open("looping.txt", "w"):close() end
