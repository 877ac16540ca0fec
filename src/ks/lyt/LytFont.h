#pragma once
// The base of the layouts' text fonts: counted, listable, and bound to the pane, the style
// record and the parameter object it draws for.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::lyt {

struct DrawContext;
struct UpdateContext;
class PaneBase;
class TextParam;

class Font : public ks::fnd::IntrusiveRefCounter, public ks::fnd::IntrusiveList<Font>::Node {
public:
    virtual void setText(const char* text) = 0;
    // Stores the three; true.
    virtual bool bind(const u8* styleRecord, TextParam* paramObject, PaneBase* ownerPane) {
        style = styleRecord;
        param = paramObject;
        owner = ownerPane;
        return true;
    }
    // Forgets the three.
    virtual void reset() {
        style = nullptr;
        param = nullptr;
        owner = nullptr;
    }
    virtual void update(UpdateContext& context) = 0;
    virtual void draw(const DrawContext& context) = 0;
    virtual void selectFont() = 0;

    PaneBase* getOwner() const { return owner; }
    const u8* getStyle() const { return style; }
    TextParam* getParam() const { return param; }

protected:
    PaneBase* owner = nullptr;
    const u8* style = nullptr;
    TextParam* param = nullptr;
};

} // namespace ks::lyt
