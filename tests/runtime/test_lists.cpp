/*
 * Checks the lists that callers reach through a RID, a string holding the list's address in
 * decimal. The first tests use CListRegistry directly: get answers null for an unknown RID or the
 * wrong kind of list, while the item getters throw. The others call the free functions over a fake
 * host, which supplies the working directory and the loggers and records what was logged. Lists
 * made by those functions outlive the host, so the tests that create one also remove it.
 */
#include "runtime/orb2ruk_impl.h"
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace NComponent;

namespace {

// The object is not registered anywhere: ridOf needs only its address. The digit check rules out a
// "0x" prefix and hex letters.
TEST(ListRegistry, RidIsTheDecimalAddress) {
    int object = 0;
    const std::string rid = CListRegistry::ridOf(&object);
    EXPECT_EQ(rid, std::to_string(reinterpret_cast<std::uintptr_t>(&object)));
    EXPECT_EQ(rid.find_first_not_of("0123456789"), std::string::npos);
}

TEST(ListRegistry, ItemsOfBothKinds) {
    CListRegistry registry;
    const std::string one = registry.create<T1DList>();
    const std::string two = registry.create<T2DList>();
    registry.get<T1DList>(one)->push_back("a");
    registry.get<T2DList>(two)->push_back({"x", "y"});
    EXPECT_EQ(registry.get1DItem(one, 0), "a");
    EXPECT_EQ(registry.get2DItem(two, 0, 1), "y");

    // Unregistered RIDs, RIDs of the other kind and indexes out of range.
    EXPECT_EQ(registry.get<T2DList>(one), nullptr);
    EXPECT_EQ(registry.get<T1DList>("abc"), nullptr);
    // True only for std::out_of_range with exactly this text. A call that does not throw gives
    // false, and another type of exception escapes and fails the test.
    const auto throwsItemMessage = [](auto call) {
        try {
            call();
        } catch (const std::out_of_range& e) {
            return std::string(e.what()) == "Item does not exists.";
        }
        return false;
    };
    EXPECT_TRUE(throwsItemMessage([&] { registry.get1DItem(one, 1); }));
    EXPECT_TRUE(throwsItemMessage([&] { registry.get1DItem(one, -1); }));
    // A RID of the wrong kind gives the same error as a bad index, so a caller cannot tell the two
    // apart.
    EXPECT_TRUE(throwsItemMessage([&] { registry.get1DItem(two, 0); }));
    EXPECT_TRUE(throwsItemMessage([&] { registry.get2DItem(two, 1, 0); }));
    // The row has two columns, so 2 is the first index past its end.
    EXPECT_TRUE(throwsItemMessage([&] { registry.get2DItem(two, 0, 2); }));
    EXPECT_TRUE(throwsItemMessage([&] { registry.get2DItem(two, 0, -1); }));
    EXPECT_TRUE(throwsItemMessage([&] { registry.get2DItem("abc", 0, 0); }));

    EXPECT_TRUE(registry.remove(one));
    EXPECT_FALSE(registry.remove(one));
    registry.remove(two);
}

TEST(ListFunctions, StepFrameAndMessages) {
    orb_test::CFakeHost host;
    host.text["get wdir"] = "/w";
    const std::string rid = new2DList();
    ASSERT_NE(rid, "");
    // Appends to the last row, and there is none yet, hence the single error. After the row "a",
    // "b" is added, the same call with "c" extends that row: the size stays 1 and "c" is at column
    // 2.
    addRowItemTo2DList(rid, "x");
    addTwoColItemTo2DList(rid, "a", "b");
    addRowItemTo2DList(rid, "c");
    EXPECT_EQ(get2DListSize(rid), 1);
    EXPECT_EQ(get2DListItem(rid, 0, 2), "c");
    EXPECT_EQ(host.lines("translation"),
              (std::vector<std::string>{"ERROR List is empty - the item cannot be added."}));
    EXPECT_EQ(host.lines("private"),
              (std::vector<std::string>{"DEBUG Creating 2D list.",
                                        "ERROR List is empty - the item cannot be added."}));
    EXPECT_EQ(host.privateOpen, 0);
    // One creation and three additions, with one private logger each, give four. The failed
    // addition counts as well, as its error is in the private log.
    EXPECT_EQ(host.privateOpened, 4);
    removeList(rid);
    EXPECT_EQ(get2DListSize(rid), -1);
}

TEST(ListFunctions, EarlyExitsOpenNoPrivateLogger) {
    orb_test::CFakeHost host;
    // No working directory is set yet, so this call and the next log one error each. The two calls
    // after the refusal leave no message, since the logger they would use is the one refused.
    EXPECT_EQ(new1DList(), "");
    addItemTo1DList("abc", "x");
    host.text["get wdir"] = "/w";
    host.refused.insert("get component translation logger");
    EXPECT_EQ(new2DList(), "");
    addRowTo2DList("abc");
    EXPECT_EQ(host.privateOpened, 0);
    EXPECT_EQ(std::count(host.requests.begin(), host.requests.end(), "create component logger"), 0);
    EXPECT_EQ(host.lines("translation"),
              (std::vector<std::string>{"ERROR Working directory has not been set.",
                                        "ERROR Working directory has not been set."}));
    EXPECT_TRUE(host.badRequests.empty());
}

TEST(ListFunctions, ListsSurviveATeardown) {
    // Declared outside the block, so the RID is still known after the first host is gone.
    std::string rid;
    {
        orb_test::CFakeHost host;
        host.text["get wdir"] = "/w";
        rid = new1DList();
        addItemTo1DList(rid, "kept");
    }
    orb_test::CFakeHost again;
    // The second host has no working directory set, so reading an item works without one, unlike
    // creating a list or adding to it.
    EXPECT_EQ(get1DListItem(rid, 0), "kept");
    removeList(rid);
}

}  // namespace
