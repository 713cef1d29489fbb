/*
 * Holds the shared effect hooks; each list is built on first call, whatever the
 * static-initialisation order.
 */
#include "render/RE_FXServices.h"

IBRUUnitMaker* BRUMan = nullptr;

std::vector<TBaseRenderUnit*>& FXTemplateList()
{
    static std::vector<TBaseRenderUnit*> list;
    return list;
}

std::vector<TBaseRenderUnit*>& FXNozzleJetList()
{
    static std::vector<TBaseRenderUnit*> list;
    return list;
}
