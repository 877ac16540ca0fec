#include "kivo/application/unit/UnitGraphic.h"

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

bool IsSpecialUnitGraphic(const UnitGraphicKey& key) {
    if (key.variant != 7 && key.variant != 9) return false;
    if (key.unitId == UnitGraphicSpecialUnitA) return true;
    return key.unitId == UnitGraphicSpecialUnitB && key.classId != UnitGraphicExemptClass;
}

u32 UnitGraphicClassRowOf(const UnitGraphicKey& key) {
    if (IsSpecialUnitGraphic(key))
        return key.unitId == UnitGraphicSpecialUnitA ? UnitGraphicSpecialRowA : UnitGraphicSpecialRowB;
    return key.classId;
}

u16 SelectUnitGraphic(const UnitGraphicKey& key, const DataTable& classTable, const DataTable& unitTable) {
    using namespace UnitGraphicColumn;
    const DataRow classRow = classTable.RowOrFirst(UnitGraphicClassRowOf(key));
    if (IsSpecialUnitGraphic(key)) return classRow.U16(classGraphic);
    const DataRow unitRow = unitTable.RowOrFirst(key.unitId);
    const u16 override = unitRow.U16(unitGraphicOverride);
    if (classRow.U8(classForcesOwnGraphic) != 1 && override != 0) return override;
    return unitRow.U8(unitFlagByte) != 0 ? classRow.U16(classAltGraphic) : classRow.U16(classGraphic);
}

u16 SelectUnitGraphic(const UnitGraphicKey& key) {
    return SelectUnitGraphic(key, g_battleDataManager.classTable(), g_battleDataManager.unitTable());
}

UnitGraphicKey UnitGraphicKeyOf(const UNIT& unit) {
    return UnitGraphicKey{unit.param.unitId, unit.param.classId, unit.equipmentKind};
}

} // namespace Kivo::Application
