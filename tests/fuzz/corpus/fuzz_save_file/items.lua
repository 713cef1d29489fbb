return {
  ["engineType"] = "TBaseGameObjectList",
}
