#include "kivo/application/ai/AiFrontline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/cell/UnitGrid.h"

namespace Kivo::Application {

namespace {

// Enough rounds for the spread to cross a 32 x 32 map from a few sources.
constexpr int SpreadRounds = 16;
constexpr i32 HeldValue = 10;
constexpr u16 LeaderFlag = 0x80;

struct MapBounds {
    i32 width, depth;
    bool Inside(i32 x, i32 y) const { return x >= 0 && y >= 0 && x < width && y < depth; }
};

MapBounds BoundsOf(const MapGrid& grid) {
    return MapBounds{std::min<i32>(static_cast<i32>(grid.Width()), 32),
                     std::min<i32>(static_cast<i32>(grid.Depth()), 32)};
}

constexpr i32 Steps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};

void Seed(f32* map, const InfluenceSource* sources, u32 count) {
    for (u32 i = 0; i < count; ++i)
        map[sources[i].index] = sources[i].weight;
}

// The front widened by `count` steps.
CellBitMap MarkFromGoal(const CellBitMap& front, const MapBounds& b, i32 count) {
    CellBitMap marked = front;
    for (i32 round = 0; round < count; ++round) {
        const CellBitMap last = marked;
        for (i32 y = 0; y < b.depth; ++y)
            for (i32 x = 0; x < b.width; ++x) {
                if (TestCellBit(last, PackedCell{static_cast<u16>(x), static_cast<u16>(y)})) continue;
                for (const auto& s : Steps) {
                    const i32 nx = x + s[0], ny = y + s[1];
                    if (b.Inside(nx, ny) && TestCellBit(last, PackedCell{static_cast<u16>(nx), static_cast<u16>(ny)})) {
                        SetBit(marked.bytes, static_cast<u32>(y * 32 + x), true);
                        break;
                    }
                }
            }
    }
    return marked;
}

// Steps from the nearest goal around the blocking cells (goals themselves always count);
// -1 where no goal is reached, at most 127.
void PaintGoalDistance(i8* map, const MapBounds& b, const PackedCell* goals, u32 count, const CellBitMap& blocked) {
    std::memset(map, -1, FrontlineCellCount);
    u16 queue[FrontlineCellCount];
    u32 head = 0, tail = 0;
    for (u32 g = 0; g < count; ++g) {
        const i32 x = goals[g].SignedX(), y = goals[g].SignedY();
        if (!b.Inside(x, y) || map[y * 32 + x] == 0) continue;
        map[y * 32 + x] = 0;
        queue[tail++] = static_cast<u16>(y * 32 + x);
    }
    while (head < tail) {
        const u32 i = queue[head++];
        const i32 x = static_cast<i32>(i % 32), y = static_cast<i32>(i / 32);
        for (const auto& s : Steps) {
            const i32 nx = x + s[0], ny = y + s[1];
            if (!b.Inside(nx, ny)) continue;
            const u32 n = static_cast<u32>(ny * 32 + nx);
            if (map[n] >= 0 || TestCellBit(blocked, CellIndexToPos(n))) continue;
            map[n] = static_cast<i8>(std::min(map[i] + 1, 127));
            queue[tail++] = static_cast<u16>(n);
        }
    }
}

// Each cell the mean of itself (counted twice) and its neighbours inside the map, then the
// whole scaled so that the largest value is 1.
void SmoothAndNormalise(f32* values, const MapBounds& b) {
    f32 out[FrontlineCellCount] = {};
    f32 top = 0.0f;
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x) {
            f32 sum = 2.0f * values[y * 32 + x];
            f32 weight = 2.0f;
            for (const auto& s : Steps) {
                const i32 nx = x + s[0], ny = y + s[1];
                if (!b.Inside(nx, ny)) continue;
                sum += values[ny * 32 + nx];
                weight += 1.0f;
            }
            out[y * 32 + x] = sum / weight;
            top = std::max(top, out[y * 32 + x]);
        }
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x)
            values[y * 32 + x] = top > 0.0f ? out[y * 32 + x] / top : 0.0f;
}

void Append(FrontlineResult& r, u32 index, i32 value) {
    if (r.count >= static_cast<i32>(FrontlineCellCount)) return;
    r.entries[r.count++] = FrontlineEntry{CellIndexToPos(index), value};
}

} // namespace

void SpreadInfluence(InfluenceMaps& maps, const InfluenceSource* sources, u32 count, f32 rate, f32 decay) {
    Seed(maps.grids[maps.current & 1], sources, count);
    for (int round = 0; round < SpreadRounds; ++round) {
        DiffuseInfluence(maps, rate, decay);
        Seed(maps.grids[maps.current & 1], sources, count);
    }
}

void DeriveInfluenceGoal(const f32* v, i32 width, i32 depth, f32 level, f32 tolerance, f32 scale, f32* goal,
                         CellBitMap& cells) {
    const MapBounds b{std::min(width, 32), std::min(depth, 32)};
    cells = CellBitMap{};
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x) {
            const u32 i = static_cast<u32>(y * 32 + x);
            const f32 d = v[i] - level;
            goal[i] = d * scale;
            bool front = std::fabs(d) <= tolerance;
            for (const auto& s : Steps) {
                const i32 nx = x + s[0], ny = y + s[1];
                if (front || !b.Inside(nx, ny)) continue;
                const f32 e = v[ny * 32 + nx] - level;
                front = (d > 0.0f && e < 0.0f) || (d < 0.0f && e > 0.0f);
            }
            if (front) SetBit(cells.bytes, i, true);
        }
}

void FrontlineWork::Reset() {
    std::memset(influence.grids, 0, sizeof influence.grids);
    influence.current = 0;
    weights[0] = weights[1] = 0.2f;
    std::memset(goal, 0, sizeof goal);
    goalCells = CellBitMap{};
    std::memset(second, 0, sizeof second);
    std::memset(distance, -1, sizeof distance);
}

i32 GetSideHpPercent(const UNIT* units, int allegiance) {
    i64 hp = 0, maxHp = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!IsUnitActive(&u) || u.param.side != allegiance) continue;
        hp += u.param.pool0;
        maxHp += u.param.derived[0];
    }
    return maxHp == 0 ? 0 : static_cast<i32>(100 * hp / maxHp);
}

const UNIT* GetSideLeader(const UNIT* units, int allegiance) {
    const UNIT* first = nullptr;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!IsUnitActive(&u) || u.param.side != allegiance) continue;
        if ((u.param.variantFlags & LeaderFlag) != 0) return &u;
        if (first == nullptr) first = &u;
    }
    return first;
}

void FrontlineResultToMap(const FrontlineResult& result, u8 map[FrontlineCellCount]) {
    std::memset(map, 0, FrontlineCellCount);
    const i32 count = std::clamp<i32>(result.count, 0, static_cast<i32>(FrontlineCellCount));
    for (i32 i = 0; i < count; ++i) {
        const PackedCell c = result.entries[i].cell;
        if (c.x >= 32 || c.y >= 32) continue;
        map[c.y * 32u + c.x] = static_cast<u8>(std::clamp<i32>(result.entries[i].value, 0, 255));
    }
}

void AnalyseFrontline(Battle& battle, const UNIT& unit, const MapGrid& grid, const FrontlineParams& p,
                      FrontlineWork& w) {
    FrontlineResult& result = battle.frontline;
    result.count = 0;
    const int enemy = GetEnemySide(battle.relation, &unit, &w.thirdSideValue);
    if (enemy == 0) {
        FrontlineResultToMap(result, battle.frontlineMap);
        return;
    }
    const i32 third = w.thirdSideValue;
    w.Reset();
    w.thirdSideValue = third;
    const MapBounds b = BoundsOf(grid);

    // Friends pull the influence up, foes down.
    InfluenceSource sources[BattleUnitCount];
    u32 sourceCount = 0;
    for (const UNIT& v : battle.units) {
        if (!IsUnitActive(&v) || v.cell.x >= 32 || v.cell.y >= 32) continue;
        const bool hostile = GetUnitRelation(battle.relation, &unit, &v, &w.thirdSideValue) == 1;
        sources[sourceCount++] = InfluenceSource{v.cell.y * 32u + v.cell.x, hostile ? -1.0f : 1.0f};
    }
    const i32 own = GetSideHpPercent(battle.units, unit.param.side);
    const i32 other = GetSideHpPercent(battle.units, enemy);

    f32 sign = 0.0f;
    f32 level = p.levelEven;
    bool hold = true;
    int goalSide = 0;
    if (own > other) {
        sign = -1.0f;
        level = p.levelAhead;
        hold = unit.param.side == 0;
    } else if (own < other) {
        sign = 1.0f;
        level = p.levelBehind;
        hold = false;
        goalSide = unit.param.side;
    }

    SpreadInfluence(w.influence, sources, sourceCount, w.weights[0], w.weights[1]);
    DeriveInfluenceGoal(w.influence.grids[w.influence.current & 1], b.width, b.depth, level, p.weightA, p.weightB,
                        w.goal, w.goalCells);

    // Neither terrain nor objects nor dropped items can be stood on.
    CellBitMap blocked;
    MarkImpassableCells(grid, blocked);
    CellBitMap drops;
    for (const DROP_ITEM& d : battle.dropItems)
        if (d.inUse != 0 && d.cell.x < 32 && d.cell.y < 32) SetCellBit(drops, d.cell, true);

    if (hold) {
        const CellBitMap marked = MarkFromGoal(w.goalCells, b, p.countA);
        for (u32 i = 0; i < FrontlineCellCount; ++i) {
            const PackedCell c = CellIndexToPos(i);
            if (TestCellBit(marked, c) && !TestCellBit(blocked, c) && !TestCellBit(drops, c))
                Append(result, i, HeldValue);
        }
        FrontlineResultToMap(result, battle.frontlineMap);
        return;
    }

    // The goals: the goal side's leader, else every unit of it that can move.
    PackedCell goals[BattleUnitCount];
    u32 goalCount = 0;
    if (const UNIT* leader = GetSideLeader(battle.units, goalSide)) {
        goals[goalCount++] = leader->cell;
    } else {
        for (const UNIT& v : battle.units)
            if (IsUnitActive(&v) && v.param.side == goalSide && IsUnitAbleToMove(&v) && v.aiIgnored == 0)
                goals[goalCount++] = v.cell;
    }
    PaintGoalDistance(w.distance, b, goals, goalCount, blocked);
    const CellBitMap marked = MarkFromGoal(w.goalCells, b, p.countB);
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x) {
            const u32 i = static_cast<u32>(y * 32 + x);
            const PackedCell c = CellIndexToPos(i);
            if (!TestCellBit(marked, c) || TestCellBit(blocked, c) || TestCellBit(drops, c)) continue;
            // Nearer the goals weighs more; without goals every cell weighs the same.
            const f32 nearness = goalCount == 0 ? 1.0f : w.distance[i] < 0 ? 0.0f : 1.0f / (1.0f + w.distance[i]);
            w.second[i] = w.goal[i] * nearness * sign;
            if (w.second[i] < 0.0f) w.second[i] = 0.0f;
        }
    SmoothAndNormalise(w.second, b);
    for (i32 y = 0; y < b.depth; ++y)
        for (i32 x = 0; x < b.width; ++x) {
            const u32 i = static_cast<u32>(y * 32 + x);
            const PackedCell c = CellIndexToPos(i);
            // Smoothing spreads into cells that were left out: they stay out.
            if (!TestCellBit(marked, c) || TestCellBit(blocked, c) || TestCellBit(drops, c)) continue;
            const f32 v = w.second[i] * 100.0f;
            if (v >= 1.0f && v <= 100.0f) Append(result, i, static_cast<i32>(v));
        }
    FrontlineResultToMap(result, battle.frontlineMap);
}

} // namespace Kivo::Application
