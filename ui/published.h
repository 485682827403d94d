#pragma once
#include <string>
#include <vector>

#include "component.h"
#include "published_text.h"

// Properties that code outside a form may set by name (language files
// translate controls this way). Each class lists its own; a component has the
// properties of every class it is.
enum class TPropertyKind { String, Integer, StringList };

struct TPublishedProperty {
    const char* name;
    TPropertyKind kind;
    bool (*belongs)(const TComponent* object);
    void (*setString)(TComponent* object, const std::string& value);
    int (*getInteger)(const TComponent* object);
    void (*setInteger)(TComponent* object, int value);
    void (*setStrings)(TComponent* object, const std::vector<std::string>& lines);
};

// The property the object publishes under this name (any case), or null.
const TPublishedProperty* FindPublishedProperty(const TComponent* object, const std::string& name);

// Sets a property from its text form: strings as they are, integers as
// decimal numbers, string lists split at '|'. A list keeps the object's
// ItemIndex; a combo box then shows its first item. False when the object
// does not publish the property or an integer does not read as one.
bool SetPublishedProperty(TComponent* object, const std::string& name, const std::string& value);
