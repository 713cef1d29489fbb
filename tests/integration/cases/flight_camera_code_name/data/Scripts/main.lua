-- A name that reads as code if pasted into Lua: it stays a name, so the run
-- ends with the function's report, not with the status the code would set.
dofile("Scripts/flightlib.lua")
flightScene({ [3] = function()
  mirrorHex("playership1")
  x = obj.playership1
  engine_CameraOnObj("x or os.exit(3) or x")
  print("FAILED went on")
  quit()
end })
