#pragma once
// Carrying out a blend: the missing materials bought at the shop's price, the worn material
// taken off its holders, the materials used up, the products stocked and put on again.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/application/shop/ShopStock.h"

namespace Kivo::Application {

// A roster unit wearing an item and the equipment slot (0-6) it is in.
struct EquipmentHolder {
    i16 rosterIndex = -1;
    u8 slot = 0;
};
// Owner value of a blend into every unit that wears the material.
inline constexpr i16 BlendEveryHolder = 1000;

// The used roster slots in order whose unit wears `item`, each with its first slot holding it.
u32 CollectEquipmentHolders(const ARMY& army, u16 item, EquipmentHolder out[ArmyRosterSlots]);

// What a blend did, for its log line.
struct BlendReport {
    u16 material[4] = {};
    i32 bought[4] = {};
    i32 used[4] = {};
    u32 materials = 0;
    i32 made = 0;
    u32 holders = 0;
};

// For each material {id, q} of the product's recipe but `excluded` (none when negative), buys
// n x q less the free copies when that is positive.
void BuyMissingMaterials(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i32 excluded,
                         BlendReport* report);

// `n` products: missing materials bought, the worn material `equipped` taken off unit `owner`
// (BlendEveryHolder: off every holder; negative: none), q of each material used up per product
// (q from the recipe, so what was bought is what is used), the products stocked, and put on
// again in the slots the material was taken from.
BlendReport CarryOutBlend(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i16 owner,
                          i32 equipped);

} // namespace Kivo::Application

namespace Kivo::Application {

class ShopMenu;
class ShopCommon;
class ShopBlendSelectWindow;
struct ShopTradeEntry;

// The first id in 1000..1731 of category 37 (a blend material) in stock; 0 for none.
u16 FindBlendMaterial(const ARMY& army);
// The ids the blend list offers, those whose recipe takes a blend material, in id order (at
// most `max`).
u32 CollectBlendProducts(u16* out, u32 max);

// The blend list's hooks: the trade hook fills the list anew; the row hook tells the sequence
// (the list's hook user) that a product was decided.
void BlendListRestart(ShopCommon* list, const ShopTradeEntry* entry);
void BlendListDecided(ShopCommon* list, const ShopTradeEntry* entry);

// The blend: a product chosen from the blend list, the blend select window's choice, how many
// (the blend quantity window), the cost said and confirmed, the missing materials bought, the
// blend carried out and the obtained-item window with the products; then the list again.
class ItemBlendSequence : public ISequenceProcessObject {
public:
    enum State : i32 {
        NoMaterial = 0,
        OpenList = 1,
        ListAgain = 2,
        ChooseProduct = 3,
        SelectBlend = 4,
        ChooseUnit = 5,
        RecipeView = 6,
        ChooseCount = 7,
        Confirm = 8,
        Result = 11,
        ResultShown = 12,
        Leave = 13,
    };
    // The dimming level under the blend's windows.
    static constexpr u32 DimPriority = 79;
    static constexpr i32 ResultDelay = 20;
    static constexpr i32 LineFrames = 90;

    explicit ItemBlendSequence(ShopMenu* owner) : ISequenceProcessObject(5, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override;
    void Draw(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY) override;
    const char* Name() const override { return "blend"; }

    i32 state = NoMaterial;
    // The start record's parameter, handed to the list.
    i32 parameter = -1;
    // The list's row hook has decided a product.
    u8 decided = 0;
    i32 product = -1;
    // The item chosen in the list; the product differs from it after a blend from the tree.
    i32 selected = -1;
    i16 count = 1;
    // The unit whose worn material is used (BlendEveryHolder: all of them), -1 none, and that
    // material.
    i16 blendOwner = -1;
    i32 equipped = -1;
    bool cancelRequest = false;
    // The recipe tree is the way back; its accepted blend has been carried out.
    bool fromRecipe = false;
    bool treeBlendDone = false;
    u8 dimmed = 0;
    u8 spritesLogged = 0;
    i32 counter = 0;
    i32 confirmResult = -1;
    ShopBlendSelectWindow* select = nullptr;

private:
    ShopCommon* List() const;
    // The list filled anew with the cursor on `id`, active and taking the pad again.
    void RestartList(i32 id);
    // The list joins or leaves the windows that take the pad (the modal stack).
    void ListTakesInput(bool on);
    void OpenSelect();
    void CloseSelect();
    void Undim();
    // The funds at the first anchor while a blend window is up, at the second once it is gone.
    void MoveFunds(bool first);
    // The blend of `count` products, its log line, then the result state.
    void CarryOut();
    ShopSequenceId Top() const { return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1}; }
    ShopMenu* owner_;
};

} // namespace Kivo::Application
