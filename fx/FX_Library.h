#pragma once
// The effect library: one template per entry of the script table fx (the
// "particle" entries first), each template's handle written back to
// fx[<key>].hex; FXSpawn makes effects from a list of texts; the classes of
// the effect kinds whose own behaviour comes later stand here so that
// templates, look-ups and the spawn rows exist (their spawned copies
// release themselves at once).
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Burst.h"
#include "fx/FX_Defect.h"
#include "fx/FX_Glow.h"
#include "fx/FX_Laser.h"
#include "fx/FX_Meshes.h"
#include "fx/FX_Portal.h"
#include "fx/FX_Shield.h"
#include "fx/FX_Sound.h"

// Loads every entry of fx; a reload appends to the template lists.
void LoadFxTemplates();

// list[0]: the caller's error text (empty when all is well); list[1]: the
// template's handle; further items: targets, helper names and numbers of the
// template's class. The new effect or nullptr; every fault is reported.
TBaseRenderUnit* FXSpawn(const std::vector<std::string>& list);

// Fills the script function rows of the effects engine.
void FX_RegisterScriptFunctions();

// True when unit is an effect template or part of one: what is spawned from
// or into a template would be copied with it at every later spawn.
bool FXInsideTemplate(const TBaseRenderUnit* unit);
