#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

void OBJECT::SetGridPosition(PackedCell newCell) {
    cell = newCell;
}

void OBJECT::SetDirection(u8 direction) {
    facing = direction;
    display.direction = direction;
}

int OBJECT::GetHeight() const {
    return 1;
}
int OBJECT::GetStackHeight() const {
    return 1;
}
int OBJECT::IsUnit() const {
    return 0;
}
int OBJECT::IsMapObject() const {
    return 0;
}
int OBJECT::IsDropItem() const {
    return 0;
}

Vec4 OBJECT::GetDisplayPosition() const {
    Vec4 p = world;
    p.y += 2.0f * MapHeightStep;
    return p;
}

OBJECT::~OBJECT() = default;

void OBJECT::Draw(Ov::Graphics::CommandContext&, const Vec4*) {}
void OBJECT::DrawShadow(Ov::Graphics::CommandContext&) {}
void OBJECT::Update(int) {}

} // namespace Kivo::Application
