-- Screens for the integration fixtures: the game's own addControl.
dofile("Scripts/controls.lua")
