#include "kivo/framework/MovieDecoder.h"

namespace Kivo::Framework {

MovieDecoder* MovieDecoder::s_instance = nullptr;

MovieDecoder::MovieDecoder() {
    s_instance = this;
}

MovieDecoder::~MovieDecoder() {
    delete decoder;
    if (s_instance == this) s_instance = nullptr;
}

} // namespace Kivo::Framework
