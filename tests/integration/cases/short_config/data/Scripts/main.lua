dofile("Scripts/testlib.lua")
function beh_Init() print("beh_Init") end
function obj_Tick(ms) quit() end
