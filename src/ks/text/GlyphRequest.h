#pragma once
// Glyph requests of the font caches and glyph atlases. A request is queued when made, goes in
// flight at the next job synchronisation (its rendering runs on the workers during the frame
// that follows) and is done at the synchronisation after that, when it leaves its list. Only
// the main thread moves requests.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::text {

enum GlyphRequestState : u32 {
    GlyphRequestNone = 0,
    GlyphRequestInFlight = 1,
    GlyphRequestQueued = 2,
    GlyphRequestDone = 3,
};

struct GlyphRequest : ks::fnd::IntrusiveList<GlyphRequest>::Node {
    u32 state = GlyphRequestNone;
    u32 codePoint = 0;
};

// The request list of one font cache or glyph atlas; every list joins the engine's registry of
// its kind while it exists.
class GlyphRequestList : public ks::fnd::IntrusiveList<GlyphRequestList>::Node, public ks::fnd::UnCopyable {
public:
    enum Kind : u32 { KindFontCache = 0, KindGlyphAtlas = 1, KindCount = 2 };

    explicit GlyphRequestList(Kind kind);
    // Leaves the registry; requests still listed are unlinked and left as they are.
    ~GlyphRequestList();

    // Queues a request that is in no list (state 2); false when it is linked already.
    bool queue(GlyphRequest* request);
    // One walk: queued requests go in flight and stay, in-flight ones are done and leave.
    void advance();
    // Every font cache's list, then every glyph atlas's.
    static void advanceAll();

    Kind getKind() const { return kind; }
    u64 size() const { return requests.size(); }
    const ks::fnd::IntrusiveList<GlyphRequest>& getRequests() const { return requests; }

    static const ks::fnd::IntrusiveList<GlyphRequestList>& getRegistry(Kind kind);

private:
    Kind kind;
    ks::fnd::IntrusiveList<GlyphRequest> requests;
};

} // namespace ks::text
