/*
 * Answers environment look-ups through two hooks that start null; a look-up succeeds only if its
 * hook is set, returns true and leaves a non-null pointer.
 */
#include "render/RE_SceneLinks.h"

IRenderEnvironment* RenderEnvironment = nullptr;

bool (*RE_GetEnvironmentHook)(TEnvironmentClass*& env) = nullptr;
bool (*RE_GetEnvironmentSetHook)(TEnvironmentSet*& set) = nullptr;

bool RE_GetEnvironment(TEnvironmentClass*& env)
{
    env = nullptr;
    return RE_GetEnvironmentHook != nullptr && RE_GetEnvironmentHook(env) && env != nullptr;
}

bool RE_GetEnvironmentSet(TEnvironmentSet*& set)
{
    set = nullptr;
    return RE_GetEnvironmentSetHook != nullptr && RE_GetEnvironmentSetHook(set) && set != nullptr;
}
