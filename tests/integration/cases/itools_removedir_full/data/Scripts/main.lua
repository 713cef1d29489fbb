-- Removing a folder that holds a file leaves both; the run goes on.
dofile("Scripts/testlib.lua")
function beh_Init()
  check(engine_RemoveDir("full") == "full", "RemoveDir gives back its argument")
  check(table.concat(engine_GetDirContent("Full\\*"), ",") == ".,..,kept.txt", "the folder keeps its file")
  print("went on")
  quit()
end
