#pragma once
#include <string>
#include <vector>

#include "types.h"

// An object with a Name, owned by another component. The owner destroys the
// components it owns (last made first) and finds them by name: language files
// and code reach controls that way.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    int Tag = 0;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return owned_; }
    int ComponentCount() const { return int(owned_.size()); }

    // A component owned directly by this one, or null.
    TComponent* FindComponent(const std::string& name) const;
    template <typename T>
    T* Find(const std::string& name) const { return dynamic_cast<T*>(FindComponent(name)); }

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
};
