/*
 * Ties an interface node to an engine object by a two-way subscription, and adds an angle that can
 * turn with time. Pointer, name, handle text and Assign lead to BindObject, which undoes the old
 * link before making the new one. When the bound object ends, Message lets go of it and disables
 * the node. Angle and scale changes go through setters that call LayoutChanged, so that derived
 * nodes can redo their geometry.
 */
#include "interface/IE_ObjectNode.h"

#include "game/ge_BGU.h"
#include "interface/IE_iTools.h"
#include "platform/rtl.h"

// --- TObjectNode -----------------------------------------------------------------

void TObjectNode::BindObject(TEngineObject* object)
{
    if (object == Bound_) return;
    if (Bound_) {
        // Either side may have dropped the link already (an end message).
        if (Bound_->IsSubscriber(this)) Bound_->RemoveSubscriber(this);
        if (IsSubscriber(Bound_)) RemoveSubscriber(Bound_);
    }
    if (object) object->Link(this);
    Bound_ = object;
}

void TObjectNode::BindByName(const std::string& name)
{
    if (name.empty()) {
        BindObject(nullptr);
        return;
    }
    TBaseGameObject* list = GetRootList("obj");
    BindObject(list ? list->Get(name) : nullptr);
}

void TObjectNode::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    // Only the bound object's own end releases the node; an end message from another sender goes
    // straight on to the base class.
    if ((msg == EM_SENDER_IS_NO_LONGER_EXISTS || msg == EM_SENDER_DELETED) && sender && Bound_ &&
        sender->GetSelf() == Bound_->GetSelf()) {
        Release();
        Name = "deleted_" + Name;
        SetEnabled(false);
        // Cleared so that a later BindObject does not try to unsubscribe from an object that has
        // ended.
        Bound_ = nullptr;
    }
    TFlashNode::Message(sender, msg, param);
}

void TObjectNode::SetObjPointer(const std::string& value)
{
    const auto id = static_cast<uint32_t>(PropInt(value));
    // Asking for the object already bound is reported and changes nothing, where BindObject called
    // directly lets it pass silently.
    if (Bound_ && Bound_->Handle() == id) {
        if (iTools)
            iTools->ReportFault("TObjectNode.SetProperty: Try to create double ActiveHelper by name " + Name, 2);
        return;
    }
    // The handle is looked up: an unknown or freed one names no object,
    // where taking it as an address would bind whatever lies there.
    TEngineObject* object = FindObjectByHandle(id);
    if (!object) {
        if (iTools) iTools->ReportFault("TActiveHelper.SetProperty: ( iobj as IEngineObject) = nil", 2);
        return;
    }
    BindObject(object);
}

void TObjectNode::Assign(TSimpleNode* target)
{
    TFlashNode::Assign(target);
    // The copy subscribes for itself; with nothing bound here, the target is unbound too.
    if (auto* t = dynamic_cast<TObjectNode*>(target)) t->BindObject(Bound_);
}

bool TObjectNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TObjectNode", *this, k, value, [&] {
        if (k == "OBJPOINTER") SetObjPointer(value);
        else if (k != "--") return TFlashNode::SetProperty(k, value);
        return true;
    });
}

bool TObjectNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TObjectNode", *this, k, value, [&] {
        if (k == "--") return true;
        return TFlashNode::GetProperty(k, value);
    });
}

// --- TTransformNode --------------------------------------------------------------

void TTransformNode::SetAngle(float a)
{
    Angle = a;
    LayoutChanged(true);
}

void TTransformNode::SetScale(float s)
{
    Scale = s;
    LayoutChanged(true);
}

void TTransformNode::Assign(TSimpleNode* target)
{
    TObjectNode::Assign(target);
    auto* t = dynamic_cast<TTransformNode*>(target);
    if (!t) return;
    t->SetAngle(Angle);
    t->Rotation = Rotation;
    t->SetScale(Scale);
}

bool TTransformNode::SetProperty(const std::string& key, const std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardSetProperty("TTransformNode", *this, k, value, [&] {
        // ROTATION comes in hundredths of a radian per second: 157 is stored as 1.57. ANGLE is
        // read in plain radians.
        if (k == "ANGLE") SetAngle(PropFloat(value));
        else if (k == "ROTATION") Rotation = static_cast<float>(PropInt(value)) / 100.0f;
        else if (k == "SCALE") SetScale(PropFloat(value));
        else return TObjectNode::SetProperty(k, value);
        return true;
    });
}

bool TTransformNode::GetProperty(const std::string& key, std::string& value)
{
    const std::string k = rtl::UpperCase(key);
    return GuardGetProperty("TTransformNode", *this, k, value, [&] {
        if (k == "ANGLE") value = rtl::FloatToStrShort(Angle);
        else if (k == "SCALE") value = rtl::FloatToStrShort(Scale);
        else return TObjectNode::GetProperty(k, value);
        return true;
    });
}

void TTransformNode::NodeTick(int32_t dt)
{
    TObjectNode::NodeTick(dt);
    // dt is in milliseconds: 20 ms at 1.57 radians per second adds 0.0314. Zero rotation is
    // skipped so that a still node does not call for a new layout on every tick.
    if (Ticked && Rotation != 0) SetAngle(Angle + static_cast<float>(dt) * Rotation / 1000.0f);
}
