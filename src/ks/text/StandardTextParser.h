#pragma once
// The text module's default parser: plain text with line breaks, read through a string
// parser of its encoding that it owns.
#include "common/Types.h"
#include "ks/text/TextParser.h"

namespace ks::util {
class StringParser;
}

namespace ks::text {

class StandardTextParser : public TextParser {
public:
    // Takes the string parser over (deleting it with itself).
    StandardTextParser(ks::memory::MemoryPool* pool, u32 wordSeparator, ks::util::StringParser* decoder);
    ~StandardTextParser() override;

    u32 getWordSeparator() const { return wordSeparator; }
    const ks::util::StringParser* getDecoder() const { return decoder; }

protected:
    // "\n" and "\r" each break the line ("\r\n" gives two breaks); everything else is a glyph.
    void interpretCodes(const u32* text) override;
    // createText's walk: the source through the owned decoder.
    void parseBody() override;

private:
    u32 wordSeparator;
    ks::util::StringParser* decoder;
};

} // namespace ks::text
