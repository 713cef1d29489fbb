-- The clip run's script (copied in by the run), for about a second: the cut
-- clip gives its report and a black sky, and the run goes on.
playTicks = 10
dofile("Scripts/sky_clip.lua")
