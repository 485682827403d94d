#pragma once
// Stand-in until the format registry provides the library's exception class.
#include <stdexcept>

#include "qgfx_api.h"

class QGFX_API EInvalidImage : public std::runtime_error {
public:
    EInvalidImage() : std::runtime_error("Graphics file has an invalid/unknown format or has been damaged.") {}
};
