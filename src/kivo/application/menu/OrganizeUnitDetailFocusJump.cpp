#include "kivo/application/menu/OrganizeUnitDetailFocusJump.h"

#include <initializer_list>
#include <vector>

#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

struct Target {
    i32 to;
    i32 cell;
};

// One source participant and direction: each of its cells has the same targets in order of
// preference.
struct Group {
    i32 from;
    i32 direction;
    std::initializer_list<u8> cells;
    std::initializer_list<Target> targets;
};

std::vector<u8> Range(u8 first, u8 last) {
    std::vector<u8> v;
    for (int c = first; c <= last; ++c)
        v.push_back(static_cast<u8>(c));
    return v;
}

std::vector<FocusJumpRow> BuildTable() {
    using D = std::initializer_list<Target>;
    constexpr i32 L = FocusJumpDirection::Left, R = FocusJumpDirection::Right, U = FocusJumpDirection::Up,
                  Dn = FocusJumpDirection::Down;
    std::vector<FocusJumpRow> rows;
    auto add = [&rows](i32 from, i32 direction, const std::vector<u8>& cells, D targets) {
        for (u8 cell : cells)
            for (const Target& t : targets)
                rows.push_back({from, cell, direction, t.to, t.cell});
    };
    const D toCommand = {{0, 0}};
    add(0, R, {0}, {{1, 0}, {1, 2}, {1, 5}, {1, 7}, {1, 9}});
    add(1, L, {0, 2, 5, 7, 9}, toCommand);
    add(1, R, {1}, {{6, 0}, {6, 5}, {6, 10}, {6, 15}, {6, 20}, {6, 25}, {2, 0}});
    add(1, R, {3}, {{6, 0}, {6, 5}, {6, 10}, {6, 15}, {6, 20}, {6, 25}, {2, 0}, {2, 2}});
    add(1, R, {5}, {{3, 0}});
    add(1, R, {7}, {{4, 0}});
    add(1, R, {9}, {{5, 0}, {5, 4}});
    add(1, U, {0, 1}, {{7, 0}, {8, 0}, {8, 1}, {8, 2}, {8, 3}});
    // From the first item row left into the condition grid, right column first, row by row.
    add(2, L, {0}, {{6, 4},  {6, 3},  {6, 2},  {6, 1},  {6, 0},  {6, 9},  {6, 8},  {6, 7},  {6, 6},  {6, 5},  {6, 14},
                    {6, 13}, {6, 12}, {6, 11}, {6, 10}, {6, 19}, {6, 18}, {6, 17}, {6, 16}, {6, 15}, {6, 25}, {6, 24},
                    {6, 23}, {6, 22}, {6, 21}, {6, 30}, {6, 29}, {6, 28}, {6, 27}, {6, 26}, {1, 1},  {1, 3}});
    add(2, Dn, {0}, {{3, 0}});
    add(2, Dn, {1}, {{3, 1}});
    add(2, Dn, {3}, {{3, 3}});
    add(2, Dn, {2}, {{3, 2}});
    add(2, U, Range(0, 3), {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {7, 0}, {7, 1}, {7, 2}, {7, 3}});
    add(3, L, {0}, {{1, 5}});
    for (u8 c = 0; c < 4; ++c)
        add(3, U, {c}, {{2, c}});
    for (u8 c = 0; c < 4; ++c)
        add(3, Dn, {c}, {{4, c}});
    add(4, L, {0}, {{1, 7}});
    for (u8 c = 0; c < 4; ++c)
        add(4, U, {c}, {{3, c}});
    for (u8 c = 0; c < 4; ++c)
        add(4, Dn, {c}, {{5, c}});
    add(5, L, {0, 4}, {{1, 9}});
    for (u8 c = 0; c < 4; ++c)
        add(5, U, {c}, {{4, c}});
    add(7, Dn, Range(0, 3), {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}});
    add(7, L, Range(0, 3), {{1, 0}, {1, 1}});
    add(7, R, Range(0, 3), {{8, 0}, {2, 0}});
    add(8, Dn, Range(0, 3), {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {1, 0}, {1, 1}});
    add(8, R, Range(0, 3), {{2, 0}, {2, 1}, {2, 2}, {2, 3}});
    for (u8 c = 0; c < 4; ++c)
        add(8, L, {c}, {{7, 3 - c}, {1, 0}, {1, 1}});
    add(6, L, {0, 5, 10, 15, 20, 25}, {{1, 1}});
    add(6, R, Range(0, 29), {{2, 0}});
    add(6, U, Range(0, 4), {{7, 0}, {8, 0}, {8, 1}, {8, 2}, {8, 3}});
    return rows;
}

constexpr i32 SeJump = 1;

} // namespace

const FocusJumpRow* FocusJumpTable(int* count) {
    static const std::vector<FocusJumpRow> table = BuildTable();
    if (count != nullptr) *count = static_cast<int>(table.size());
    return table.data();
}

int OrganizeUnitDetailFocusJumpMediator::CollectJumpCandidates(const FocusJumpRequest& request,
                                                               const FocusJumpRow* out[FocusJumpCandidateLimit]) const {
    int rows = 0;
    const FocusJumpRow* table = FocusJumpTable(&rows);
    int n = 0;
    for (int i = 0; i < rows && n < FocusJumpCandidateLimit; ++i) {
        const FocusJumpRow& r = table[i];
        if (r.from != request.participant || r.fromCell != request.cell || r.direction != request.direction) continue;
        const IOrganizeFocusJump* target = r.to >= 0 && r.to < FocusJumpParticipants ? participants[r.to] : nullptr;
        if (target == nullptr || !target->CanFocusJump()) continue;
        out[n++] = &r;
    }
    return n;
}

const FocusJumpInfo* OrganizeUnitDetailFocusJumpMediator::FindJumpTarget(const FocusJumpRequest& request) {
    const FocusJumpRow* candidates[FocusJumpCandidateLimit];
    const int n = CollectJumpCandidates(request, candidates);
    if (n == 0) return nullptr;
    const FocusJumpRow* chosen = candidates[0];
    // A jump back goes to where the last jump started.
    if (lastRequest.participant != NoParticipant)
        for (int i = 0; i < n; ++i)
            if (candidates[i]->to == lastRequest.participant && candidates[i]->toCell == lastRequest.cell) {
                chosen = candidates[i];
                break;
            }
    found = {chosen->to, chosen->toCell};
    return &found;
}

void OrganizeUnitDetailFocusJumpMediator::RequestJump(const FocusJumpRequest& request) {
    const FocusJumpInfo* target = FindJumpTarget(request);
    if (target == nullptr) {
        nn::diag::LogVerbose(1, "kivo: unit detail: no jump from %d cell %u direction %d", int(request.participant),
                             unsigned(request.cell), int(request.direction));
        return;
    }
    IOrganizeFocusJump* from = request.participant >= 0 && request.participant < FocusJumpParticipants
                                   ? participants[request.participant]
                                   : nullptr;
    IOrganizeFocusJump* to = participants[target->participant];
    if (from == nullptr || to == nullptr) return;
    const FocusJumpInfo jump = *target;
    from->FocusJumpOut();
    to->FocusJumpIn(jump, unit);
    Framework::PlayMenuSe(SeJump);
    if (observer != nullptr) observer->OnFocusJump(jump, request);
    lastRequest = request;
    nn::diag::LogVerbose(1, "kivo: unit detail: the focus jumps from %d cell %u to %d cell %d",
                         int(request.participant), unsigned(request.cell), int(jump.participant), int(jump.cell));
}

void OrganizeUnitDetailFocusJumpMediator::SetUnit(UNIT_PARAM* shown) {
    unit = shown;
    lastRequest = FocusJumpRequest{NoParticipant, 0, 0};
}

} // namespace Kivo::Application
