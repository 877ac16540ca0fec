#pragma once
// A parsed text as the game holds it: the engine's laid-out text plus the game's alpha.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/text/Text.h"

namespace Ov::Text {

class TextObject {
public:
    TextObject() = default;
    virtual ~TextObject() = default;

    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    // Framework text objects live in memory area 24, "layout"; null when it is exhausted.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
};

class TextObjectKesto final : public TextObject {
public:
    explicit TextObjectKesto(ks::fnd::RefPtr<ks::text::Text> text)
        : m_engineText(static_cast<ks::fnd::RefPtr<ks::text::Text>&&>(text)) {}

    u8 GetAlpha() const { return m_alpha; }
    void SetAlpha(u8 alpha) { m_alpha = alpha; }
    u64 GetUserValue() const { return m_userValue; }
    void SetUserValue(u64 value) { m_userValue = value; }
    ks::text::Text* GetEngineText() const { return m_engineText.get(); }

private:
    u8 m_alpha = 255;
    u64 m_userValue = 0;
    ks::fnd::RefPtr<ks::text::Text> m_engineText;
};

} // namespace Ov::Text
