return {
  ["engineType"] = "TPlayerSettings",
  ["PlayerName"] = "Ann",
  ["curSave"] = "save_1",
  ["newSaveData"] = {
    ["engineType"] = "TSavedGame",
    ["intermission"] = "0",
    ["mission"] = "0",
    ["missionDescription"] = "",
    ["missionId"] = "",
    ["missionName"] = "",
    ["name"] = "",
  },
  ["numberSaves"] = "1",
  ["profiles"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["saves"] = {
    ["engineType"] = "TBaseGameObjectList",
    ["save_1"] = {
      ["engineType"] = "TSavedGame",
      ["intermission"] = "0",
      ["mission"] = "0",
      ["missionDescription"] = "",
      ["missionId"] = "",
      ["missionName"] = "",
      ["name"] = "непоименованный сейв с идентификатором save_1",
    },
  },
  ["userData"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
}
