dofile("Scripts/testlib.lua")
-- Widths that hold for any face, then a second or two of captured frames
-- with the frame-rate overlay on; check_text.sh looks at the frames.
local function w(text, size) return tonumber(engine_GetLineWidth(text, size)) end
check(w("abcd", 15) > 0, "a line has a width")
check(w("ab#3cd", 15) == w("abcd", 15), "a markup pair adds no width")
check(w("x#0", 15) == w("x", 15), "a pair at the end adds no width")
check(w("@0041@", 15) == w("A", 15), "a group measures like its character")
check(w("a@0042@c", 15) == w("aBc", 15), "a group inside text measures like its character")
check(w("abc", 2) == w("abc", 5), "sizes below 5 measure as 5")
check(w("abc", 100) == w("abc", 200), "sizes above the cap measure alike")
check(w("abc", 100) == w("abc", 66), "every cached size above 32 pixels is 32 pixels")
check(w("abc", 20) > w("abc", 10), "a larger size is wider")

obj_Tick = captureThenQuit(2)
