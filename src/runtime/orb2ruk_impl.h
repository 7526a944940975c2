/// List handles: lists kept inside the component and named by RIDs that Lua
/// passes back, with the twelve Lua list functions.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace NComponent {

using T1DList = std::vector<std::string>;
using T2DList = std::vector<std::vector<std::string>>;

/// One registered list and the kind it was created as.
struct TListEntry {
    std::shared_ptr<void> list;
    const std::type_info* kind = nullptr;
};
using TListMap = std::map<std::string, TListEntry>;

/// Process-wide: created empty when the module loads, freed when it unloads.
extern std::shared_ptr<TListMap> g_listRegistry;

/// A handle on the registry; steps make one on the stack per call.
class CListRegistry {
public:
    CListRegistry();

    /// Creates an empty list, registers it under its RID and returns the RID.
    template <class List>
    std::string create() {
        auto list = std::make_shared<List>();
        const std::string rid = ridOf(list.get());
        (*registry)[rid] = TListEntry{list, &typeid(List)};
        return rid;
    }

    /// The list registered under `rid` as `List`; null when the RID is not
    /// registered or names a list of the other kind.
    template <class List>
    List* get(const std::string& rid) const {
        const auto it = registry->find(rid);
        if (it == registry->end() || *it->second.kind != typeid(List))
            return nullptr;
        return static_cast<List*>(it->second.list.get());
    }

    /// Copies of one item; throw std::out_of_range("Item does not exists.")
    /// for an unregistered RID or an index outside the list.
    std::string get1DItem(const std::string& rid, int index) const;
    std::string get2DItem(const std::string& rid, int row, int column) const;

    bool remove(const std::string& rid);

    /// The RID of a list object: its address in decimal.
    static std::string ridOf(const void* list);

private:
    std::shared_ptr<TListMap> registry;
};

// The Lua list functions.
std::string new1DList();
void addItemTo1DList(const std::string& rid, const std::string& item);
int get1DListSize(const std::string& rid);
std::string get1DListItem(const std::string& rid, int index);
std::string new2DList();
void addRowTo2DList(const std::string& rid);
void addRowItemTo2DList(const std::string& rid, const std::string& item);
void addTwoColItemTo2DList(const std::string& rid, const std::string& first,
                           const std::string& second);
int get2DListSize(const std::string& rid);
std::string get2DListItem(const std::string& rid, int row, int column);
/// The item functions as Lua calls them: a Lua number is truncated toward
/// zero; NaN and numbers outside the range of an int give the empty result
/// instead of being narrowed onto another item.
std::string get1DListItemOfNumber(const std::string& rid, double index);
std::string get2DListItemOfNumber(const std::string& rid, double row, double column);
void removeList(const std::string& rid);

}  // namespace NComponent
