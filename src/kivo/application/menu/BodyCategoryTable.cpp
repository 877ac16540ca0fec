#include "kivo/application/menu/BodyCategoryTable.h"

namespace Kivo::Application {

const std::unordered_map<u8, BodyCategoryInfo> BODY_CATEGORY_TABLE = {
    {0, {0, 1, 4023}}, {1, {1, 2, 4024}}, {2, {5, 6, 4025}}, {3, {2, 3, 4025}},
    {4, {6, 7, 4025}}, {5, {3, 4, 4025}}, {6, {4, 5, 4026}},
};

BodyCategoryInfo GetBodyCategoryInfo(u8 kind, bool alternate) {
    if (kind == 0 && alternate) return {0, 9, 0};
    const auto it = BODY_CATEGORY_TABLE.find(kind);
    return it != BODY_CATEGORY_TABLE.end() ? it->second : BodyCategoryInfo{0, 0, 0};
}

} // namespace Kivo::Application
