dofile("Scripts/testlib.lua")
-- A ribbon jet and a particle jet load from fx with their particle, each with
-- its handle.
fx = {
  spark = {id = "spark", type = "particle"},
  ribbon = {id = "ribbon", type = "nozzlejet", lifetime = 2, color = "FFFFC080", thickness = 8},
  stream = {id = "stream", type = "nozzlejet", lifetime = "1.5", thickness = "12", spawntimer_sec = 0.1,
            particles = {"spark"}},
}
engine_ReloadFx()
check(type(fx.ribbon.hex) == "string" and tonumber(fx.ribbon.hex) ~= nil, "the ribbon jet has its handle")
check(type(fx.stream.hex) == "string" and tonumber(fx.stream.hex) ~= nil, "the particle jet has its handle")
check(tonumber(fx.spark.hex) < tonumber(fx.stream.hex), "its particle loads first")
quit()
