/*
 * Keeps both ends of the ownership link in step: a component joins its owner's list when made and
 * leaves it when destroyed, whether deleted directly or by the owner.
 */
#include "component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
    while (!owned_.empty()) delete owned_.back();  // each removes itself
    if (owner_) {
        auto& list = owner_->owned_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // An empty name would otherwise match an unnamed component.
    if (name.empty()) return nullptr;
    for (TComponent* c : owned_)
        if (SameText(c->Name, name)) return c;
    return nullptr;
}
