#include "ks/lyt/ResponseManager.h"

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"

#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/memory/Allocation.h"

namespace ks::lyt {

void ResponseManager::operator delete(void* p) {
    ks::memory::free(p);
}

bool ResponseManager::addHovered(PaneBase* pane) {
    if (pane == nullptr || isHovered(pane)) return pane != nullptr;
    if (hoveredCount == HoverCapacity) return false;
    hovered[hoveredCount++] = pane;
    return true;
}

void ResponseManager::removeHovered(PaneBase* pane) {
    u32 kept = 0;
    for (u32 i = 0; i < hoveredCount; ++i)
        if (hovered[i] != pane) hovered[kept++] = hovered[i];
    for (u32 i = kept; i < hoveredCount; ++i)
        hovered[i] = nullptr;
    hoveredCount = kept;
}

bool ResponseManager::isHovered(const PaneBase* pane) const {
    for (u32 i = 0; i < hoveredCount; ++i)
        if (hovered[i] == pane) return true;
    return false;
}

void ResponseManager::forgetPane(const PaneBase* pane) {
    if (pane == nullptr) return;
    dropButton(pane);
    removeHovered(const_cast<PaneBase*>(pane));
    forgetHoveredPane(const_cast<PaneBase*>(pane));
}

void ResponseManager::dropButton(const PaneBase* pane) {
    if (pane == nullptr) return;
    if (pressedTarget == pane) {
        pressedTarget = nullptr;
        pressScroll = 0;
    }
    if (dragTarget == pane) {
        // A drag that was still pending holds the next press back for a moment.
        if (dragPending != 0) dragTimer = 3.0f;
        dragPending = 0;
        dragTarget = nullptr;
        secondDragTarget = nullptr;
        dragKind = 0;
        dragStart[0] = dragStart[1] = 0.0f;
        dragCurrent[0] = dragCurrent[1] = 0.0f;
    }
}

void ResponseManager::setDrag(bool start, PaneBase* pane, i32 kind) {
    dragPending = 0;
    dragTarget = nullptr;
    dragKind = 0;
    secondDragTarget = nullptr;
    dragDistance = 0.0f;
    if (!start || pane == nullptr) return;
    dragTarget = pane;
    dragKind = kind;
    dragPending = 1;
    for (PaneBase* up = pane->getParent(); up != nullptr; up = up->getParent()) {
        if (up->getType() != static_cast<u32>(PaneType::List)) continue;
        if ((up->getFlags() & PaneBase::FlagButtonEnabled) != 0) secondDragTarget = up;
        break;
    }
}

void ResponseManager::endDrag() {
    if (dragPending != 0) dragTimer = 3.0f;
    dragPending = 0;
    dragTarget = nullptr;
    dragKind = 0;
    secondDragTarget = nullptr;
    dragDistance = 0.0f;
}

void GlobalManager::operator delete(void* p) {
    ks::memory::free(p);
}

namespace {

// A scroll pane takes the press while it scrolls or while one of its arrows is hovered.
bool scrollPress(const ScrollPane& s) {
    if (s.dragState != ScrollPane::Idle) return true;
    for (u32 i = 0; i < 2; ++i)
        if (const ButtonPane* b = s.getButton(i); b != nullptr && b->buttonHovered != 0) return true;
    return false;
}

} // namespace

bool ResponseManager::requestPressedTarget(PaneBase* pane) {
    if (pane == pressedTarget) return true;
    constexpr u32 button = static_cast<u32>(PaneType::Button);
    if (pressedTarget != nullptr && pane != nullptr && pressedTarget->getType() == button && pane->getType() != button)
        return false;
    // A drag in progress keeps its pane: granted, but the target stays. Clearing (a pane that
    // goes away asks for that) always clears.
    if (pane != nullptr) {
        if (const auto* s = dynamic_cast<const ScrollPane*>(pressedTarget);
            s != nullptr && s->dragState == ScrollPane::Dragging)
            return true;
        if (const auto* s = dynamic_cast<const SliderPane*>(pressedTarget); s != nullptr && s->isDragging()) return true;
    }
    if (pane != nullptr && !isPaneHoverable(*pane)) return false;
    u32 scroll = 0;
    if (const auto* s = dynamic_cast<const ScrollPane*>(pane)) {
        if (!scrollPress(*s)) return false;
        scroll = 1;
    } else if (const auto* parent = pane != nullptr ? dynamic_cast<const ScrollPane*>(pane->getParent()) : nullptr) {
        scroll = scrollPress(*parent) ? 1 : 0;
    }
    pressedTarget = pane;
    pressScroll = scroll;
    return true;
}

} // namespace ks::lyt
