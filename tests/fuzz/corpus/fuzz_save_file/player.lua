return {
  ["engineType"] = "TPlayer",
  ["cockpit"] = {
    ["engineType"] = "TGameCockpitComponent",
  },
  ["count"] = 0,
  ["curPartId"] = "",
  ["cursor"] = {
    ["engineType"] = "TBaseGameSceneObject",
    ["SOClass"] = "0",
    ["effects"] = {
      ["engineType"] = "TGameObjectEffectList",
    },
    ["events"] = {
      ["engineType"] = "TGameEventList",
      ["onCollision"] = {
        ["engineType"] = "tOnCollision",
        ["event"] = "",
      },
      ["onCreated"] = {
        ["engineType"] = "TonCreated",
        ["event"] = "",
      },
      ["onDestroyed"] = {
        ["engineType"] = "TGameEvent",
        ["event"] = "",
      },
    },
    ["location"] = "",
    ["radius"] = 0,
    ["selectable"] = "0",
    ["svitch"] = {
      ["engineType"] = "TBaseGameObjectList",
    },
  },
  ["events"] = {
    ["engineType"] = "TGameEventList",
    ["onChangeSelect"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onCreated"] = {
      ["engineType"] = "TonCreated",
      ["event"] = "",
    },
    ["onEndShooting"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onStartShooting"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onTick"] = {
      ["engineType"] = "TonTick",
      ["event"] = "",
    },
  },
  ["followers"] = {
    ["engineType"] = "TFollowerList",
    ["commandList"] = {
      ["engineType"] = "TFollowerCommandList",
      ["attackMyAttacker"] = {
        ["engineType"] = "TCommandaTtackMyAttacker",
        ["timer"] = {
          ["engineType"] = "TGameObjectParam",
          ["cur"] = 0.099999994039535495,
          ["max"] = 1,
          ["min"] = 0,
          ["onTick"] = {
            ["engineType"] = "TGameObjectParamTick",
            ["event"] = "",
          },
          ["speed"] = 1,
        },
      },
      ["attackMyTarget"] = {
        ["engineType"] = "TCommandAttackMyTarget",
        ["timer"] = {
          ["engineType"] = "TGameObjectParam",
          ["cur"] = 0.099999994039535495,
          ["max"] = 1,
          ["min"] = 0,
          ["onTick"] = {
            ["engineType"] = "TGameObjectParamTick",
            ["event"] = "",
          },
          ["speed"] = 1,
        },
      },
      ["escape"] = {
        ["engineType"] = "TCommandEscape",
        ["timer"] = {
          ["engineType"] = "TGameObjectParam",
          ["cur"] = 0.099999994039535495,
          ["max"] = 1,
          ["min"] = 0,
          ["onTick"] = {
            ["engineType"] = "TGameObjectParamTick",
            ["event"] = "",
          },
          ["speed"] = 1,
        },
      },
      ["guardMe"] = {
        ["engineType"] = "TCommandGuardMe",
        ["timer"] = {
          ["engineType"] = "TGameObjectParam",
          ["cur"] = 0.099999994039535495,
          ["max"] = 1,
          ["min"] = 0,
          ["onTick"] = {
            ["engineType"] = "TGameObjectParamTick",
            ["event"] = "",
          },
          ["speed"] = 1,
        },
      },
      ["rocketShot"] = {
        ["engineType"] = "TCommandRocketShot",
        ["timer"] = {
          ["engineType"] = "TGameObjectParam",
          ["cur"] = 0.099999994039535495,
          ["max"] = 1,
          ["min"] = 0,
          ["onTick"] = {
            ["engineType"] = "TGameObjectParamTick",
            ["event"] = "",
          },
          ["speed"] = 1,
        },
      },
    },
    ["enableCommand"] = "1",
    ["followerList"] = {
      ["engineType"] = "TBaseGameObjectList",
    },
  },
  ["gObjsNum"] = "101",
  ["isCockpitMode"] = "0",
  ["itemPool"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["loadedLocations"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["location"] = "",
  ["objectives"] = {
    ["engineType"] = "TGameObjectives",
  },
  ["playerShipForsageOverheat"] = 25,
  ["playerShipMinSpeed"] = 2,
  ["res1"] = "0",
  ["res2"] = "0",
  ["res3"] = "0",
  ["res4"] = "0",
  ["res5"] = "0",
  ["rocketTimer"] = {
    ["engineType"] = "TGameObjectParam",
    ["cur"] = 0,
    ["max"] = 3,
    ["min"] = 0,
    ["onTick"] = {
      ["engineType"] = "TGameObjectParamTick",
      ["event"] = "",
    },
    ["speed"] = 1,
  },
  ["sayAssist"] = {
    ["engineType"] = "TGameEvent",
    ["event"] = "",
  },
  ["sayHelp"] = {
    ["engineType"] = "TGameEvent",
    ["event"] = "",
  },
  ["selfShipControl"] = "0",
  ["ship"] = "pship",
  ["statistics"] = {
    ["engineType"] = "TGameStatistics",
    ["damageEnemyCounter"] = "0",
    ["damageFriendCounter"] = "0",
    ["destroyedEnemyCounter"] = "0",
    ["destroyedEnemyes"] = {
      ["engineType"] = "TBaseGameObjectList",
    },
    ["primaryDamageCounter"] = "0",
    ["primaryDamageEnemyCounter"] = "0",
    ["primaryDamageFriendCounter"] = "0",
    ["primaryShotCounter"] = "0",
    ["secondaryDamageCounter"] = "0",
    ["secondaryDamageEnemyCounter"] = "0",
    ["secondaryDamageFriendCounter"] = "0",
    ["secondaryShotCounter"] = "0",
    ["shotCounter"] = "0",
  },
  ["subsystem"] = "",
  ["targetedBullets"] = "0",
  ["time"] = 0.10000000149011599,
  ["vars"] = {
    ["engineType"] = "TBaseGameObjectList",
    ["run"] = "1",
  },
}
