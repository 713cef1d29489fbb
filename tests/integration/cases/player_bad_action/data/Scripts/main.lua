-- An action the player does not have ends the run with its report.
dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Execute("player", "fly")
  print("FAILED went on")
end
