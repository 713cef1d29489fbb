-- A screen whose "sp_bar" is a plain button: the read-out reports it at the
-- bind and runs on without that bar; the shield lamps still light.
dofile("Scripts/flightlib.lua")
dofile("Scripts/screenlib.lua")
dofile("Scripts/statuslib.lua")

function beh_Init()
  engine_Desktop("delete", "sp_bar")
  addControl("ParametersPanel->sp_bar", "TMegaButton", {})
end

local steps = {
  [20] = function()
    statusFlight()
    for k, v in pairs({ max = "100", cur = "15", speed = "0" }) do
      engine_SetVar("obj.playership1.param.shield." .. k, v)
    end
  end,
  [22] = function() engine_Serv("DEBUG", "DECSHIELD") end,
  [24] = function()
    check(get_visible("itShieldOff") == 1, "itShieldOff lit without the bar")
    check(getfast_text(get_hex("sp_label")) == "5", "sp_label reads 5")
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
