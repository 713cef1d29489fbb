dofile("Scripts/testlib.lua")
function obj_Tick(ms) engine_Error("the mission broke") end
