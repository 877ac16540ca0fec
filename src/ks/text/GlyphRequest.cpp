#include "ks/text/GlyphRequest.h"

namespace ks::text {

namespace {

ks::fnd::IntrusiveList<GlyphRequestList>& registry(GlyphRequestList::Kind kind) {
    static ks::fnd::IntrusiveList<GlyphRequestList> lists[GlyphRequestList::KindCount];
    return lists[kind < GlyphRequestList::KindCount ? static_cast<u32>(kind) : 0u];
}

bool isLinked(const ks::fnd::IntrusiveList<GlyphRequest>& list, const GlyphRequest* r) {
    return r->getNext() != nullptr || r->getPrev() != nullptr || list.front() == r;
}

} // namespace

GlyphRequestList::GlyphRequestList(Kind kind_) : kind(kind_ < KindCount ? kind_ : KindFontCache) {
    registry(kind).pushBack(this);
}

GlyphRequestList::~GlyphRequestList() {
    requests.clear();
    registry(kind).remove(this);
}

const ks::fnd::IntrusiveList<GlyphRequestList>& GlyphRequestList::getRegistry(Kind kind) {
    return registry(kind);
}

bool GlyphRequestList::queue(GlyphRequest* request) {
    if (request == nullptr || isLinked(requests, request)) return false;
    request->state = GlyphRequestQueued;
    requests.pushBack(request);
    return true;
}

void GlyphRequestList::advance() {
    GlyphRequest* r = requests.front();
    while (r != nullptr) {
        GlyphRequest* next = r->getNext();
        if (r->state == GlyphRequestQueued) {
            r->state = GlyphRequestInFlight;
        } else if (r->state == GlyphRequestInFlight) {
            r->state = GlyphRequestDone;
            requests.remove(r);
        }
        r = next;
    }
}

void GlyphRequestList::advanceAll() {
    for (u32 k = 0; k < KindCount; ++k)
        for (GlyphRequestList& list : registry(static_cast<Kind>(k)))
            list.advance();
}

} // namespace ks::text
