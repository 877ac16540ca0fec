#pragma once
// What the framework's file layer throws for misuse and for directories it cannot create.
#include <exception>

#include "ov/util/BasicString.h"

namespace Ov {

class IOException : public std::exception {
public:
    explicit IOException(const Ov::String& text) : message(text) {}
    const char* what() const noexcept override { return message.c_str(); }

    Ov::String message;
};

} // namespace Ov
