-- The camera's script functions in a running game: the eye goes in and
-- comes back rounded, both setter names move it, zoom reset, alignment with
-- nothing observed and free look on and off run on, and a caught fault
-- names its function.
dofile("Scripts/testlib.lua")

-- Free look stops any quake and its blur.
function DisablePPEffect(effect) print("DisablePPEffect " .. effect) end

function pos_text()
  local x, y, z = engine_CameraGetPos()
  return x .. " " .. y .. " " .. z
end

function beh_Init()
  engine_CameraSetPos("10.5", "-3.2", "0.4")
  check(pos_text() == "10 -3 0", "position reads back rounded half to even")
  engine_CameraSetOri("1.4", "2.6", "-7.5")
  check(pos_text() == "1 3 -8", "the orientation setter moves the eye")
  local x, y, z = engine_CameraGetOri()
  check(x == 1 and y == 3 and z == -8, "the orientation reader reads the eye")
  engine_SetCameraZoom("")
  engine_SetCameraAlign("", "", "", "")
  engine_CameraSetFreeLookMode()
  engine_CameraSetFreeLookModeVelocity("0", "", "0")
  engine_CameraSetFreeLookModeRotVelocity("")
  engine_CameraResetFreeLookMode()
  engine_CameraSetFOV("70")
  print("camera calls done")
end

ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks < 3 then return end
  check(pos_text() == "1 3 -8", "the eye stays put over the frames")
  local ok, msg = pcall(function() engine_CameraSetFreeLookModeVelocity("1,5", "0", "0") end)
  check(not ok, "a comma is not a decimal point")
  print("caught: " .. tostring(msg))
  print("went on")
  quit()
end
