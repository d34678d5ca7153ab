#pragma once
// The item catalogue: the ordered list of item templates set in the scene, one definition
// per item made from it when the catalogue wakes (unspawned, under an inactive holder), the
// identifiers and indices ("QX" + index) stamped on them, the first-person templates by
// index, and the lookups. The list is append-only: saves and equipment texts name items by
// identifier and index, so reordering or removing an entry changes every saved item.
//
// Named messages answered for the character core: "FindFirearm" (FirearmQuery) and
// "FindItemTemplate" (ItemTemplateQuery); indices and kinds are checked, never trusted.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/FieldCodec.h"

class ItemData;
class FPSItemEquipment;
struct FirearmQuery;
struct ItemTemplateQuery;

class ItemManager : public Component {
public:
    std::vector<TemplateRef> ItemsList;
    std::map<int, TemplateRef> ItemEquipments;
    std::string Suffix = "QX";

    int Count() const { return static_cast<int>(items_.size()); }
    ItemData* GetItem(int index) const;
    int GetIndexByID(std::string_view itemid) const;
    int GetIndexByName(std::string_view itemname) const;
    int GetItemIndexByItemData(const ItemData* item) const;
    ItemData* CloneItemData(const ItemData* item) const;
    ItemData* CloneItemDataByIndex(std::string_view itemID) const { return GetItemDataByID(itemID); }
    ItemData* GetItemDataByID(std::string_view itemid) const;
    ItemData* GetItemDataByName(std::string_view itemname) const;
    // The definition made from the world template `templateName` (starter kits, ammunition).
    ItemData* GetItemDataByTemplate(std::string_view templateName) const;
    // The first-person template of catalogue index `index`; empty when it has none.
    TemplateRef GetFPSitem(int index) const;

    void FindFirearm(const FirearmQuery& query);
    void FindItemTemplate(const ItemTemplateQuery& query);

protected:
    void Awake() override;
    void Start() override;

private:
    Ref<GameObject> holder_;
    std::vector<Ref<ItemData>> items_;
};
