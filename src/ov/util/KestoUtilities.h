#pragma once
// The framework utilities: eased interpolation and integer formatting by language.
namespace Ov::Util {

class Utilities {
public:
    virtual ~Utilities() = default;
};

namespace Kesto {

// Filled in with EaseBetween and FormatInteger.
class KestoUtilities : public Utilities {};

} // namespace Kesto
} // namespace Ov::Util
