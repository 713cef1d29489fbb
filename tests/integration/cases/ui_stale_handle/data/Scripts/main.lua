-- A handle kept after its node was freed is refused, and the refusal ends
-- the run with the function's report.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->gone", "THotKeyNode", {})
  handle = get_hex("gone")
  check(getfast_visible(handle) == 1, "live handle")
  engine_Desktop("delete", "gone")
end

-- The end of the start-up frame has freed the node.
function obj_Tick(ms)
  print("asking for " .. handle)
  setfast_visible(handle, 1)
  print("FAILED the stale handle was taken")
  quit()
end
