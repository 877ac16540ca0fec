#include "ks/text/StandardTextParser.h"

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
    interpretCodes(decodeCodes(*decoder, getSettings().source).data());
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
