#include "kivo/application/credits/CreditLayoutPanes.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "kivo/application/credits/TextSeqCredit.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextFont.h"
#include "ks/lyt/TextPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::TextSeq {

namespace {

using ks::lyt::PaneBase;

constexpr u32 GameTemplate = 0xA87384D3u;
constexpr u32 GameParent = 0x35497491u;
constexpr u32 TitleTemplate = 0x580B10A7u;
constexpr u32 TitleParent = 0xBFB33DA0u;
constexpr u32 LayoutRoot = 0xF4DBDF21u;
constexpr u32 GameTemplateParent = 0x6A3D7225u;
constexpr u32 TitleTemplateParent = 0x166F547Au;

ks::lyt::PaneParamData* DataOf(PaneBase* p) {
    return p != nullptr && p->getParam() != nullptr ? &p->getParam()->getData() : nullptr;
}

// A clone in the layout: placement writes the pane's block, which the layout walk draws. Its own
// place is the template's position in the roll (the column a kind stands in), read at the clone.
class LayoutPane final : public CreditPane {
public:
    LayoutPane(PaneBase* p, f32 width, f32 height) : pane(p), w(width), h(height) {
        if (const ks::lyt::PaneParamData* d = DataOf(p)) {
            ownX = d->position[0];
            ownY = d->position[1];
        }
    }
    void SetVisible(bool visible) override {
        shown = visible;
        if (ks::lyt::PaneParamData* d = DataOf(pane)) d->hidden = visible ? 0 : 1;
    }
    bool IsVisible() const override { return shown; }
    void SetPlacement(f32 x, f32 y, f32 alpha) override {
        ks::lyt::PaneParamData* d = DataOf(pane);
        if (d == nullptr) return;
        d->position[0] = x;
        d->position[1] = y;
        d->color[3] = alpha;
        pane->invalidateTransform();
    }
    f32 OwnX() const override { return ownX; }
    f32 OwnY() const override { return ownY; }
    f32 Width() const override { return w; }
    f32 Height() const override { return h; }

    PaneBase* pane;
    f32 w, h;
    f32 ownX = 0, ownY = 0;
    bool shown = false;
};

struct Templates {
    std::array<PaneBase*, 64> kinds{}; // kind - 34
    std::array<PaneBase*, 2> images{}; // kinds 9 and 10
    std::array<i32, 23> spacing{};     // kind - 11
    PaneBase* group = nullptr;
    PaneBase* parent = nullptr;
};

class LayoutRoll final : public CreditRollPanes {
public:
    LayoutRoll(const Templates& t, PaneBase* root) : templates(t), root(root) {}

    CreditPane* CloneText(u32 kind, const char* text) override {
        if (!IsTextKind(kind) || root == nullptr) return nullptr;
        PaneBase* tmpl = templates.kinds[kind - 34];
        if (tmpl == nullptr) return nullptr;
        PaneBase* pane = root->appendCopyOf(*tmpl);
        if (pane == nullptr) return nullptr;
        f32 w = 0, h = 0;
        if (ks::lyt::PaneParamData* d = DataOf(pane)) {
            w = d->size[0];
            h = d->size[1];
        }
        if (pane->getType() == static_cast<u32>(ks::lyt::PaneType::Text)) {
            auto* t = static_cast<ks::lyt::TextPane*>(pane);
            t->setText(text);
            if (ks::lyt::TextFont* f = t->getTextFont(); f != nullptr && f->getText() != nullptr) {
                f->layout();
                w = f->getLaidOutSize()[0];
                if (f->getLaidOutSize()[1] > 0) h = f->getLaidOutSize()[1];
            }
        }
        // An empty text keeps its line but shows nothing.
        if (text == nullptr || text[0] == '\0') w = 0;
        return Keep(pane, w, h);
    }
    CreditPane* CloneImage(u32 kind) override {
        if (!IsImageKind(kind) || root == nullptr || templates.images[kind - 9] == nullptr) return nullptr;
        PaneBase* pane = root->appendCopyOf(*templates.images[kind - 9]);
        if (pane == nullptr) return nullptr;
        const ks::lyt::PaneParamData* d = DataOf(pane);
        return Keep(pane, d != nullptr ? d->size[0] : 0.0f, d != nullptr ? d->size[1] : 0.0f);
    }
    i32 KindSpacing(u32 kind) const override { return kind >= 12 && kind <= 33 ? templates.spacing[kind - 11] : 0; }
    f32 RootWidth() const override { return 1920.0f; }
    f32 RootHeight() const override { return 1080.0f; }

    void SetRootVisible(bool visible) override {
        if (ks::lyt::PaneParamData* d = DataOf(root)) d->hidden = visible ? 0 : 1;
    }
    // The page-change animations move the animated alpha, not the block's own.
    f32 RootAlpha() const override {
        const ks::lyt::PaneParamData* d = DataOf(root);
        return d != nullptr ? d->color[3] * root->getParam()->animColor[3] : 1.0f;
    }
    void PlayRootAnim(const char* name) override {
        if (root != nullptr) ks::lyt::startPaneAnim(root->animState, name, -1, 2, 0.0f, 1.0f);
    }
    bool IsRootAnimPlaying(const char* name) override {
        return root != nullptr && ks::lyt::isPaneAnimPlaying(root->animState, name);
    }

private:
    CreditPane* Keep(PaneBase* pane, f32 w, f32 h) {
        panes.push_back(std::make_unique<LayoutPane>(pane, w, h));
        return panes.back().get();
    }

    const Templates& templates;
    PaneBase* root;
    std::vector<std::unique_ptr<LayoutPane>> panes;
};

class LayoutFactory final : public CreditPaneFactory {
public:
    explicit LayoutFactory(TextSeqCredit& w) : window(w) {}

    PaneBase* Find(u32 hash) const {
        Framework::MenuDrawObject* o = FindByPaneHash(window.drawObjects, hash);
        return o != nullptr ? o->pane : nullptr;
    }

    void InitPanes(const CreditData& data, bool titleForm) override {
        forms[titleForm ? 1 : 0] = Templates{};
        Templates& t = forms[titleForm ? 1 : 0];
        t.group = Find(titleForm ? TitleTemplate : GameTemplate);
        t.parent = Find(titleForm ? TitleParent : GameParent);
        PaneBase* layoutRoot = Find(LayoutRoot);
        if (layoutRoot == nullptr && window.drawObjects != nullptr) layoutRoot = window.drawObjects->root;
        PaneBase* names = Find(titleForm ? TitleTemplateParent : GameTemplateParent);
        int found = 0;
        for (u32 i = 0; i < data.TemplateCount(); ++i) {
            const CreditTemplate tp = data.Template(i);
            if (tp.kind == 0 || tp.name == nullptr) continue;
            PaneBase* p = nullptr;
            if (IsImageKind(tp.kind)) {
                p = layoutRoot != nullptr ? layoutRoot->getChildPaneAll(tp.name) : nullptr;
                t.images[tp.kind - 9] = p;
            } else if (names != nullptr) {
                const std::string name = titleForm ? "t_" + std::string(tp.name) : std::string(tp.name);
                p = names->getChildPaneAll(name.c_str());
                const ks::lyt::PaneParamData* d = DataOf(p);
                // A spacer's height is the space its kind adds.
                if (IsSpacingKind(tp.kind) && d != nullptr) t.spacing[tp.kind - 11] = static_cast<i32>(d->size[1]);
                if (IsTextKind(tp.kind)) t.kinds[tp.kind - 34] = p;
            }
            if (p != nullptr) ++found;
        }
        for (PaneBase* p : {t.group, t.parent})
            if (ks::lyt::PaneParamData* d = DataOf(p)) d->hidden = 1;
        if (ks::lyt::PaneParamData* d = DataOf(t.parent)) d->hidden = 0;
        nn::diag::LogVerbose(1, "credits: %d of %u template panes found in %s%s", found, data.TemplateCount(),
                             TextSeqCredit::LayoutName, t.group != nullptr ? "" : " (no group pane to clone)");
    }

    std::unique_ptr<CreditRollPanes> NewRoll(bool titleForm) override {
        const Templates& t = forms[titleForm ? 1 : 0];
        PaneBase* root = t.group != nullptr && t.parent != nullptr ? t.parent->appendCopyOf(*t.group) : nullptr;
        if (ks::lyt::PaneParamData* d = DataOf(root)) d->hidden = 0;
        // The clone's copy of the template panes stays hidden: only line clones show.
        if (root != nullptr)
            for (PaneBase* c = root->getFirstChild(); c != nullptr; c = c->getNext())
                if (ks::lyt::PaneParamData* d = DataOf(c)) d->hidden = 1;
        return std::make_unique<LayoutRoll>(t, root);
    }

    TextSeqCredit& window;
    Templates forms[2];
};

} // namespace

std::unique_ptr<CreditPaneFactory> MakeLayoutCreditPanes(TextSeqCredit& window) {
    return std::make_unique<LayoutFactory>(window);
}

} // namespace Kivo::Application::TextSeq
