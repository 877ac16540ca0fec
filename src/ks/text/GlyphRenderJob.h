#pragma once
// Glyph renderings waiting for the text module's job processor. Lists register themselves
// with the engine; once a frame the text module hands every registered list's jobs over.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/thread/Runnable.h"

namespace ks::thread {
class JobProcessor;
}

namespace ks::text {

class GlyphRenderJob : public ks::thread::Runnable, public ks::fnd::IntrusiveList<GlyphRenderJob>::Node {
public:
    // False when the processor refused the job.
    virtual bool submitTo(ks::thread::JobProcessor& processor);
};

class GlyphRenderJobList : public ks::fnd::IntrusiveList<GlyphRenderJobList>::Node, public ks::fnd::UnCopyable {
public:
    GlyphRenderJobList();
    ~GlyphRenderJobList();

    // False when the job is in a list already.
    bool add(GlyphRenderJob* job);
    // Submits every job in order and empties the list; a job the processor refuses runs at
    // once on the calling thread. Answers the jobs handed to the processor.
    u32 submitAll(ks::thread::JobProcessor& processor);
    u64 size() const { return jobs.size(); }

    static u32 submitAllRegistered(ks::thread::JobProcessor& processor);
    static const ks::fnd::IntrusiveList<GlyphRenderJobList>& getRegistry();

private:
    ks::fnd::IntrusiveList<GlyphRenderJob> jobs;
};

} // namespace ks::text
