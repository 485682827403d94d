#pragma once
#include <string>
#include <utility>

#include "control.h"

// Makes a control for a form built in code: owned by owner (which frees it
// and finds it by name), placed on parent at the given bounds.
template <class T>
T* Make(TComponent* owner, TControl* parent, std::string name, int left, int top, int width, int height) {
    auto* control = new T(owner);
    control->Name = std::move(name);
    control->SetBounds(left, top, width, height);
    if (parent) control->SetParent(parent);
    return control;
}

template <class T>
T* Make(TComponent* owner, TControl* parent, std::string name, const RECT& bounds) {
    return Make<T>(owner, parent, std::move(name), bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top);
}
