#pragma once

namespace ks::fnd {

// Base of every engine object that owns a resource and must not be duplicated.
class UnCopyable {
protected:
    UnCopyable() = default;
    ~UnCopyable() = default;

public:
    UnCopyable(const UnCopyable&) = delete;
    UnCopyable& operator=(const UnCopyable&) = delete;
};

} // namespace ks::fnd
