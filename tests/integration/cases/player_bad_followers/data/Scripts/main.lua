-- An action the wingmen's list does not have ends the run with its report.
dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Execute("player.followers", "dance", "w1")
  print("FAILED went on")
end
