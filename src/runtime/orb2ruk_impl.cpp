/*
 * Keeps string lists on the C++ side and lets scripts reach them through a text RID, which is the
 * list's address in decimal. Creating a list puts it in the shared map g_listRegistry, and later
 * calls look the RID up there together with the kind of list they expect. Creating and adding run
 * inside a CStep and do nothing when it cannot start or has no working directory. Reading, sizing
 * and removing go straight to the registry.
 */
#include "runtime/orb2ruk_impl.h"

#include "runtime/services.h"
#include "runtime/step.h"

#include <cstdint>
#include <stdexcept>

namespace NComponent {

// The map owns the lists, so a RID stays unique and its list alive until the entry is removed.
std::shared_ptr<TListMap> g_listRegistry = std::make_shared<TListMap>();

namespace {
const char* const ITEM_DOES_NOT_EXIST = "Item does not exists.";
}  // namespace

// Copies the shared pointer, so a temporary handle works on the same map as every other one and
// keeps it alive during the call.
CListRegistry::CListRegistry() : registry(g_listRegistry) {}

std::string CListRegistry::ridOf(const void* list) {
    // The full pointer width; below 2^31 this is the plain decimal address
    // that 32-bit flow scripts have always seen.
    return std::to_string(reinterpret_cast<std::uintptr_t>(list));
}

std::string CListRegistry::get1DItem(const std::string& rid, int index) const {
    const T1DList* list = get<T1DList>(rid);
    // Indexes start at 0: a list of 3 items accepts 0 to 2. An unknown RID and a bad index end in
    // the same exception.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
        throw std::out_of_range(ITEM_DOES_NOT_EXIST);
    return (*list)[static_cast<std::size_t>(index)];
}

std::string CListRegistry::get2DItem(const std::string& rid, int row, int column) const {
    const T2DList* list = get<T2DList>(rid);
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->size())
        throw std::out_of_range(ITEM_DOES_NOT_EXIST);
    // Rows can differ in length, so the column is checked against this row and not against the
    // first one.
    const std::vector<std::string>& cells = (*list)[static_cast<std::size_t>(row)];
    if (column < 0 || static_cast<std::size_t>(column) >= cells.size())
        throw std::out_of_range(ITEM_DOES_NOT_EXIST);
    return cells[static_cast<std::size_t>(column)];
}

// True when an entry was erased. This drops the registry's ownership of the list, so a pointer got
// earlier from get() must not be used afterwards.
bool CListRegistry::remove(const std::string& rid) { return registry->erase(rid) != 0; }

// ---- the Lua functions -----------------------------------------------------

namespace {

template <class List>
std::string createList(const char* message) {
    CStep step;
    // The empty string stands for failure. Nothing has been registered at this point, so there is
    // no list to remove.
    if (!step.start() || !step.requireWdir())
        return std::string();
    step.open();
    step.debugPrivate(message);
    return CListRegistry().create<List>();
}

/// The frame of the adders: loggers, working directory, private logger, the
/// list of the RID; `change` runs only for a registered list.
template <class List, class Change>
void changeList(const std::string& rid, const char* invalidRidMessage, Change change) {
    CStep step;
    if (!step.start() || !step.requireWdir())
        return;
    step.open();
    List* list = CListRegistry().get<List>(rid);
    // A RID of the other kind also ends here, because get() compares the stored type before it
    // casts.
    if (!list) {
        step.error(invalidRidMessage);
        return;
    }
    change(*list, step);
}

}  // namespace

std::string new1DList() { return createList<T1DList>("Creating 1D list."); }

std::string new2DList() { return createList<T2DList>("Creating 2D list."); }

void addItemTo1DList(const std::string& rid, const std::string& item) {
    changeList<T1DList>(rid, "Invalid RID passed to add_item_to_1d_list() function.",
                        [&](T1DList& list, CStep&) { list.push_back(item); });
}

void addRowTo2DList(const std::string& rid) {
    changeList<T2DList>(rid, "Invalid RID passed to add_row_to_2d_list() function.",
                        [](T2DList& list, CStep&) { list.emplace_back(); });
}

void addRowItemTo2DList(const std::string& rid, const std::string& item) {
    changeList<T2DList>(rid, "Invalid RID passed to add_row_item_to_2d_list() function.",
                        [&](T2DList& list, CStep& step) {
                            // back() is undefined on an empty vector, so a row must have been
                            // added first.
                            if (list.empty()) {
                                step.error("List is empty - the item cannot be added.");
                                return;
                            }
                            list.back().push_back(item);
                        });
}

void addTwoColItemTo2DList(const std::string& rid, const std::string& first,
                           const std::string& second) {
    changeList<T2DList>(rid, "Invalid RID passed to add_two_col_item_to_2d_list() function.",
                        [&](T2DList& list, CStep&) {
                            // The new row holds two cells and becomes the last one, so a following
                            // addRowItemTo2DList call appends a third cell to it.
                            list.push_back({first, second});
                        });
}

int get1DListSize(const std::string& rid) {
    const T1DList* list = CListRegistry().get<T1DList>(rid);
    // -1 marks an unknown RID or one of the other kind, while 0 is a registered list without
    // items.
    return list ? static_cast<int>(list->size()) : -1;
}

int get2DListSize(const std::string& rid) {
    const T2DList* list = CListRegistry().get<T2DList>(rid);
    return list ? static_cast<int>(list->size()) : -1;
}

std::string get1DListItem(const std::string& rid, int index) {
    // The exception ends here and does not reach the script. An empty result can therefore also be
    // a stored empty item.
    try {
        return CListRegistry().get1DItem(rid, index);
    } catch (const std::out_of_range&) {
        return std::string();
    }
}

std::string get2DListItem(const std::string& rid, int row, int column) {
    try {
        return CListRegistry().get2DItem(rid, row, column);
    } catch (const std::out_of_range&) {
        return std::string();
    }
}

namespace {
bool toListIndex(double number, int& index) {
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. The bounds are open and one beyond the int limits, so 2147483647.5 still passes
    // and truncates to 2147483647. Comparisons with NaN are false, which the negation turns into a
    // refusal.
    if (!(number > -2147483649.0 && number < 2147483648.0))
        return false;  // also NaN
    index = static_cast<int>(number);
    return true;
}
}  // namespace

std::string get1DListItemOfNumber(const std::string& rid, double index) {
    int i = 0;
    return toListIndex(index, i) ? get1DListItem(rid, i) : std::string();
}

std::string get2DListItemOfNumber(const std::string& rid, double row, double column) {
    int r = 0;
    int c = 0;
    // A refused row or column gives the empty string without a lookup.
    return toListIndex(row, r) && toListIndex(column, c) ? get2DListItem(rid, r, c) : std::string();
}

void removeList(const std::string& rid) { CListRegistry().remove(rid); }

}  // namespace NComponent
