#pragma once
// A layout tree built from the layout writer's text form, with the response manager and pane
// factory a built tree needs.
#include <functional>
#include <string>

#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "support/LayoutEntry.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace kivo::test {

class LayoutTextTree {
public:
    LayoutTextTree(u64 poolSize, const char* poolName) : pool(poolSize, poolName) { factory.setPool(pool.get()); }
    ~LayoutTextTree() { reset(); }

    // Parses the text, lets `edit` change the description, loads it and builds the tree; the
    // parse or load error otherwise.
    std::string build(const char* text, const std::function<void(kivo::tools::LayoutDesc&)>& edit = {}) {
        reset();
        kivo::tools::LayoutDesc desc;
        std::string error;
        if (!kivo::tools::parseLayoutText(text, desc, error)) return error;
        if (edit) edit(desc);
        entry = kivo::tools::buildLayoutEntry(desc);
        root = ks::lyt::RootParam::create(pool.get());
        if (loadLayoutEntry(root, entry).failed != 0) return "the entry did not load";
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        return {};
    }
    void reset() {
        if (tree != nullptr) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        if (root != nullptr) ks::lyt::RootParam::destroy(root);
        tree = nullptr;
        root = nullptr;
    }
    ks::lyt::PaneBase* pane(const char* name) { return tree->findChildPaneByName(name).pane; }

    RegisteredPool pool;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
    ks::lyt::ResponseManager responses;
    ks::lyt::Factory factory;
    kivo::tools::Bytes entry;
};

} // namespace kivo::test
