#pragma once
// Reading and setting the values of a node's children by name, for the
// projectiles: a missing child reads as 0 / empty and takes nothing.
#include <string>

#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"

namespace nodevals {

template <class T>
inline T* ChildOf(const TBaseGameObject* node, const char* name)
{
    return node ? dynamic_cast<T*>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

// The same look-up remembered in link: node must be the link's one owner.
template <class T>
inline T* ChildOf(const TBaseGameObject* node, TBaseGameObject::TChildLink<T>& link, const char* name)
{
    return node ? const_cast<TBaseGameObject*>(node)->LinkedChild(link, name) : nullptr;
}

template <class T>
using TLink = TBaseGameObject::TChildLink<T>;

template <class T>
inline T* ChildOf(const TBaseGameObject* node, TOwnedChildLink<T>& link, const char* name)
{
    return LinkedChildOf(const_cast<TBaseGameObject*>(node), link, name);
}

// A write through a remembered look-up: a child of exactly class T takes
// T's own SetValue without its class pointer being read, so a reset or a
// shot's set-up touches only the value's line; any other class (a script's
// replacement of the child, say) through its override.
template <class T, class V>
inline void SetThrough(T* p, bool exact, const V& v)
{
    if (exact)
        p->T::SetValue(v);
    else
        p->SetValue(v);
}

// Link: a TLink or a TOwnedChildLink (another node's child, its owner changing).
template <class Link>
inline float FloatOf(const TBaseGameObject* node, Link& link, const char* name)
{
    auto* p = ChildOf(node, link, name);
    return p ? p->GetValue() : 0.0f;
}

inline void SetFloatOf(TBaseGameObject* node, TLink<TGameObjectSubParam>& link, const char* name, float v)
{
    if (auto* p = ChildOf(node, link, name)) SetThrough(p, link.Exact, v);
}

inline int32_t IntOf(const TBaseGameObject* node, TLink<TGameObjectIntParam>& link, const char* name)
{
    auto* p = ChildOf(node, link, name);
    return p ? p->GetValue() : 0;
}

inline void SetIntOf(TBaseGameObject* node, TLink<TGameObjectIntParam>& link, const char* name, int32_t v)
{
    if (auto* p = ChildOf(node, link, name)) SetThrough(p, link.Exact, v);
}

inline std::string TextOf(const TBaseGameObject* node, TLink<TGameObjectStringParam>& link, const char* name)
{
    auto* p = ChildOf(node, link, name);
    return p ? p->GetValue() : std::string();
}

inline void SetTextOf(TBaseGameObject* node, TLink<TGameObjectStringParam>& link, const char* name,
                      const std::string& v)
{
    if (auto* p = ChildOf(node, link, name)) SetThrough(p, link.Exact, v);
}

inline TEngineObject* LinkOf(const TBaseGameObject* node, TLink<TGameObjectFreeLink>& link, const char* name)
{
    auto* p = ChildOf(node, link, name);
    return p ? p->GetValue() : nullptr;
}

inline void SetLinkOf(TBaseGameObject* node, TLink<TGameObjectFreeLink>& link, const char* name, TEngineObject* v)
{
    if (auto* p = ChildOf(node, link, name)) SetThrough(p, link.Exact, v);
}

inline float FloatOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectSubParam>(node, name);
    return p ? p->GetValue() : 0.0f;
}

inline void SetFloatOf(TBaseGameObject* node, const char* name, float v)
{
    if (auto* p = ChildOf<TGameObjectSubParam>(node, name)) p->SetValue(v);
}

inline int32_t IntOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectIntParam>(node, name);
    return p ? p->GetValue() : 0;
}

inline void SetIntOf(TBaseGameObject* node, const char* name, int32_t v)
{
    if (auto* p = ChildOf<TGameObjectIntParam>(node, name)) p->SetValue(v);
}

inline void IncIntOf(TBaseGameObject* node, const char* name)
{
    if (auto* p = ChildOf<TGameObjectIntParam>(node, name)) p->SetValue(p->GetValue() + 1);
}

inline std::string TextOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectStringParam>(node, name);
    return p ? p->GetValue() : std::string();
}

inline void SetTextOf(TBaseGameObject* node, const char* name, const std::string& v)
{
    if (auto* p = ChildOf<TGameObjectStringParam>(node, name)) p->SetValue(v);
}

inline TEngineObject* LinkOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectFreeLink>(node, name);
    return p ? p->GetValue() : nullptr;
}

inline void SetLinkOf(TBaseGameObject* node, const char* name, TEngineObject* v)
{
    if (auto* p = ChildOf<TGameObjectFreeLink>(node, name)) p->SetValue(v);
}

inline void Fire(TGameEvent* ev, TEngineObject* obj, TEngineObject* data)
{
    if (!ev) return;
    if (obj) ev->SetEventObj(obj);
    ev->SetEventData(data);
    ev->Event();
}

inline void AddIntOf(TBaseGameObject* node, const char* name, int32_t d)
{
    if (auto* p = ChildOf<TGameObjectIntParam>(node, name)) p->SetValue(p->GetValue() + d);
}

}  // namespace nodevals
