#include "kivo/application/event/ReputationValues.h"

#include <algorithm>

namespace Kivo::Application {

namespace {

i8 g_reputation[ReputationCount] = {};

bool Named(int group) {
    return group >= 1 && group < ReputationCount;
}

} // namespace

i8* ReputationValues() {
    return g_reputation;
}

int GetReputation(int group) {
    return Named(group) ? ReputationValues()[group] : 0;
}

void AddReputation(int group, int delta) {
    if (!Named(group)) return;
    i8& v = ReputationValues()[group];
    v = static_cast<i8>(std::clamp(v + delta, 0, 100));
}

void ResetReputation() {
    std::fill(g_reputation, g_reputation + ReputationCount, static_cast<i8>(0));
}

} // namespace Kivo::Application
