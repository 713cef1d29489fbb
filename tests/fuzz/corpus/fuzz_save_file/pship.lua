return {
  ["engineType"] = "TGameObject",
  ["SOClass"] = "0",
  ["ai_model"] = "",
  ["cargo"] = {
    ["engineType"] = "TGameObjectCargo",
  },
  ["collisionFx"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["coolingCount"] = "0",
  ["damageFx"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["detectRange"] = 0,
  ["detectorsLink"] = {
    ["engineType"] = "TGameDetectorLink",
    ["event"] = "",
  },
  ["dialog"] = "",
  ["effects"] = {
    ["engineType"] = "TGameObjectEffectList",
  },
  ["enginesAlwaysGlow"] = "0",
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
    ["onDamage"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onDamaged"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onDeleted"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onDestroyed"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onShipBeginShot"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onShipDropAntirocket"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onShipEndShot"] = {
      ["engineType"] = "TGameEvent",
      ["event"] = "",
    },
    ["onTick"] = {
      ["engineType"] = "TonTick",
      ["event"] = "",
    },
  },
  ["finalBoom"] = {
    ["engineType"] = "TGameEvent",
    ["event"] = "",
  },
  ["fullStealthFx"] = {
    ["engineType"] = "TGameObjectFxLinkList",
  },
  ["halfStealthFx"] = {
    ["engineType"] = "TGameObjectFxLinkList",
  },
  ["helper_name"] = "",
  ["icon"] = "",
  ["indestructable"] = 0,
  ["invisible"] = {
    ["engineType"] = "TGameObjectInvisibilityParam",
    ["active"] = "0",
    ["detected"] = "0",
  },
  ["isDestroyed"] = "0",
  ["isDetector"] = "0",
  ["isTargeted"] = {
    ["engineType"] = "TGameTargetedObjectLink",
    ["event"] = "",
  },
  ["location"] = "",
  ["location_hex"] = "",
  ["mainClass"] = "",
  ["max_name"] = "",
  ["name"] = "",
  ["param"] = {
    ["engineType"] = "TGameObjectParams",
    ["armor"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["capacity"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["damagefactor"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["defencefactor"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["durability"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["force_charge"] = {
      ["engineType"] = "TGameObjectIncDecParam",
      ["cur"] = 0,
      ["decSpeed"] = 0,
      ["incSpeed"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["invisibility"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["p_engine"] = {
      ["engineType"] = "TGameObjectParamP_engine",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["power"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["sensibility"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["shield"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["temperature"] = {
      ["engineType"] = "TGameObjectParam",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
    ["versatility"] = {
      ["engineType"] = "TGameObjectParamP_versatility",
      ["cur"] = 0,
      ["max"] = 0,
      ["min"] = 0,
      ["onTick"] = {
        ["engineType"] = "TGameObjectParamTick",
        ["event"] = "",
      },
      ["speed"] = 0,
    },
  },
  ["parent"] = "",
  ["parent_ship_name"] = "",
  ["position"] = "",
  ["priority"] = "0",
  ["radius"] = 0,
  ["repairedCount"] = "0",
  ["selectable"] = "0",
  ["size"] = "0",
  ["slots"] = {
    ["engineType"] = "TSlots",
  },
  ["spacemodel"] = "",
  ["svitch"] = {
    ["engineType"] = "TBaseGameObjectList",
  },
  ["targeted"] = {
    ["engineType"] = "TSmartList",
  },
  ["targetedMines"] = "0",
  ["targetedRocket"] = "0",
  ["targetedRocketList"] = {
    ["engineType"] = "TSmartList",
  },
  ["tasks"] = {
    ["engineType"] = "TGameObjTaskManager",
    ["StopCurTask"] = {
      ["engineType"] = "TGameObjectMethodParam",
    },
    ["curTask"] = "",
    ["flush"] = {
      ["engineType"] = "TGameObjectMethodParam",
    },
    ["newUid"] = "0",
  },
  ["weapon_speed_factor"] = 100,
}
