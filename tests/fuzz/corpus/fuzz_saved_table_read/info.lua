return {
  ["engineType"] = "TSavedGame",
  ["intermission"] = "0",
  ["mission"] = "0",
  ["missionDescription"] = "",
  ["missionId"] = "",
  ["missionName"] = "",
  ["name"] = "непоименованный сейв с идентификатором save_1",
}
