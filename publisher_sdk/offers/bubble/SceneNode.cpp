/*
 * Answers class questions by walking a chain of base descriptors, and creates scene objects by
 * name from one registry shared by the process.
 */
#include "publisher_sdk/offers/bubble/SceneNode.h"

const SceneNodeClass SceneObject::kClass("SceneObject", nullptr);
const SceneNodeClass SceneNode::kClass("SceneNode", &SceneObject::kClass);

bool SceneNodeClass::IsKindOf(const SceneNodeClass& other) const
{
    // Compares addresses, not names, so each class needs one single descriptor object; two
    // descriptors with equal names are different classes.
    for (const SceneNodeClass* at = this; at; at = at->base_) {
        if (at == &other)
            return true;
    }
    return false;
}

SceneNodeClassRegistry& SceneNodeClassRegistry::Shared()
{
    static SceneNodeClassRegistry registry;
    return registry;
}

void SceneNodeClassRegistry::Register(const SceneNodeClass& nodeClass, Factory factory)
{
    // Keeps a pointer to the descriptor, which must therefore outlive the entry.
    entries_[nodeClass.Name()] = Entry{&nodeClass, std::move(factory)};
}

const SceneNodeClass* SceneNodeClassRegistry::FindClass(const std::string& name) const
{
    const auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : found->second.nodeClass;
}

std::shared_ptr<SceneObject> SceneNodeClassRegistry::Create(const std::string& name, const BubbleDictionary& data) const
{
    const auto found = entries_.find(name);
    // An entry registered with an empty factory also yields null instead of throwing.
    if (found == entries_.end() || !found->second.factory)
        return nullptr;
    return found->second.factory(data);
}
