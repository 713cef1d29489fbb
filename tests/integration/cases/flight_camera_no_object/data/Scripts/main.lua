-- The camera on a name no object bears: the function's fault report ends
-- the run.
dofile("Scripts/flightlib.lua")
flightScene({ [3] = function()
  mirrorHex("playership1")
  engine_CameraOnObj("playership2")
  print("FAILED went on")
  quit()
end })
