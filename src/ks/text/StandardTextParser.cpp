#include "ks/text/StandardTextParser.h"

#include <vector>

#include "ks/memory/MemoryPool.h"
#include "ks/util/StringParser.h"

namespace ks::text {

StandardTextParser::StandardTextParser(ks::memory::MemoryPool* pool, u32 wordSeparator_,
                                       ks::util::StringParser* decoder_)
    : TextParser(pool), wordSeparator(wordSeparator_), decoder(decoder_) {
    // The separator's font gives a line break its height.
    fallbackCharacter = wordSeparator_;
}

StandardTextParser::~StandardTextParser() {
    delete decoder;
}

void StandardTextParser::parseBody() {
    // Codes that are already decoded skip the decoder.
    if (decoder == nullptr || getSourceCodes() != nullptr) {
        TextParser::parseBody();
        return;
    }
    decoder->reset(getSettings().source);
    std::vector<u32> codes;
    codes.reserve(decoder->length() + 1);
    while (!decoder->isEnd()) {
        const void* before = decoder->cursor;
        const u32 c = decoder->advance();
        if (decoder->cursor == before) break; // a decoder that does not move would loop forever
        if (c != 0) codes.push_back(c);
    }
    codes.push_back(0);
    interpretCodes(codes.data());
}

void StandardTextParser::interpretCodes(const u32* text) {
    for (const u32* c = text; *c != 0; ++c) {
        if (*c == '\n' || *c == '\r')
            emitLineBreak();
        else
            emitChar(*c);
    }
}

} // namespace ks::text
