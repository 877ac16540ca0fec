#pragma once
// The framework's text formatter: aligns a parsed text.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/text/TextFormatter.h"
#include "ov/text/TextObject.h"

namespace ks::text {
class Text;
}

namespace Ov::Text {

class TextFormatter {
public:
    TextFormatter() = default;
    virtual ~TextFormatter() = default;

    TextFormatter(const TextFormatter&) = delete;
    TextFormatter& operator=(const TextFormatter&) = delete;

    virtual void ResetFormat() = 0;
    virtual bool Format(TextObject& text) = 0;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
};

class TextFormatterKesto final : public TextFormatter {
public:
    // Makes its engine formatter in memory area 24, "layout".
    TextFormatterKesto();
    ~TextFormatterKesto() override = default;

    void ResetFormat() override;
    bool Format(TextObject& text) override;
    // Lines the glyph records of a code-stream text up: every line advances by `lineAdvance`
    // (quarter pixels; 0 takes each line's own).
    bool FormatText(ks::text::Text* text, u32 lineAdvance);

    i32 horizontalAlignment = 0; // 0 left, 1 centre, 2 right
    i32 verticalAlignment = 0;   // 0 top, 1 centre, 2 bottom
    i32 lineWidth = 0;
    i32 reserved = 0;

    const ks::fnd::RefPtr<ks::text::TextFormatter>& GetEngineFormatter() const { return m_engineFormatter; }

private:
    ks::fnd::RefPtr<ks::text::TextFormatter> m_engineFormatter;
};

} // namespace Ov::Text
