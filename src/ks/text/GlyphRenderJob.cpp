#include "ks/text/GlyphRenderJob.h"

#include "ks/thread/JobProcessor.h"

namespace ks::text {

namespace {
ks::fnd::IntrusiveList<GlyphRenderJobList>& registry() {
    static ks::fnd::IntrusiveList<GlyphRenderJobList> lists;
    return lists;
}
} // namespace

bool GlyphRenderJob::submitTo(ks::thread::JobProcessor& processor) {
    return processor.submit(this);
}

GlyphRenderJobList::GlyphRenderJobList() {
    registry().pushBack(this);
}

GlyphRenderJobList::~GlyphRenderJobList() {
    jobs.clear();
    registry().remove(this);
}

const ks::fnd::IntrusiveList<GlyphRenderJobList>& GlyphRenderJobList::getRegistry() {
    return registry();
}

bool GlyphRenderJobList::add(GlyphRenderJob* job) {
    if (job == nullptr || job->getNext() != nullptr || job->getPrev() != nullptr || jobs.front() == job) return false;
    jobs.pushBack(job);
    return true;
}

u32 GlyphRenderJobList::submitAll(ks::thread::JobProcessor& processor) {
    u32 handed = 0;
    while (GlyphRenderJob* job = jobs.popFront()) {
        if (job->submitTo(processor))
            ++handed;
        else
            job->run();
    }
    return handed;
}

u32 GlyphRenderJobList::submitAllRegistered(ks::thread::JobProcessor& processor) {
    u32 handed = 0;
    for (GlyphRenderJobList& list : registry())
        handed += list.submitAll(processor);
    return handed;
}

} // namespace ks::text
