#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DiagnosticsCapture.h"
#include "common/StringList.h"

namespace {

StringList makeList(const std::vector<std::string>& items)
{
    StringList list;
    for (const std::string& item : items)
        list.append(item);
    return list;
}

// The items front to back, after checking that both directions of the links and the count agree.
std::vector<std::string> itemsOf(const StringList& list)
{
    std::vector<std::string> forward;
    const StringNode* previous = nullptr;
    for (const StringNode* node = list.first; node; node = node->next) {
        EXPECT_EQ(node->prev, previous);
        forward.push_back(node->item);
        previous = node;
    }
    EXPECT_EQ(list.last, previous);
    EXPECT_EQ(list.cnt, static_cast<int>(forward.size()));
    EXPECT_EQ(list.first == nullptr, list.cnt == 0);
    EXPECT_EQ(list.last == nullptr, list.cnt == 0);
    return forward;
}

using Items = std::vector<std::string>;

TEST(StringList, AppendKeepsOrderRepeatsAndEmptyItems)
{
    StringList list = makeList({"a", "", "a"});
    EXPECT_EQ(itemsOf(list), (Items{"a", "", "a"}));
    EXPECT_EQ(list.getNode(0), "a");
    EXPECT_EQ(list.getNode(1), "");
    EXPECT_EQ(list.getNode(2), "a");
}

TEST(StringList, OutOfRangeIndexIsReportedAndHarmless)
{
    struct Case
    {
        int index;
        const char* secondLine;
    };
    for (const Case& c : {Case{3, "cnt = 3 index = 3\n"}, Case{-1, "cnt = 3 index = -1\n"},
                          Case{100, "cnt = 3 index = 100\n"}}) {
        SCOPED_TRACE(c.index);
        StringList list = makeList({"a", "b", "c"});
        {
            DiagnosticsCapture out;
            EXPECT_EQ(list.getNode(c.index), " ");
            EXPECT_EQ(out.text(), std::string("Error StringList::getNode: Nodo fuera de rango.\n") +
                                      c.secondLine);
        }
        DiagnosticsCapture out;
        list.removeNode(c.index);
        EXPECT_EQ(out.text(), std::string("Error StringList::removeNode: Nodo fuera de rango.\n") +
                                  c.secondLine);
        EXPECT_EQ(itemsOf(list), (Items{"a", "b", "c"}));
    }
}

TEST(StringList, GetNodeOnEmptyListIsOutOfRange)
{
    StringList list;
    DiagnosticsCapture out;
    EXPECT_EQ(list.getNode(0), " ");
    EXPECT_EQ(out.text(), "Error StringList::getNode: Nodo fuera de rango.\ncnt = 0 index = 0\n");
}

TEST(StringList, RemoveNodeByIndexRelinksNeighbours)
{
    struct Case
    {
        int index;
        Items expected;
    };
    for (const Case& c : {Case{0, {"b", "c"}}, Case{1, {"a", "c"}}, Case{2, {"a", "b"}}}) {
        SCOPED_TRACE(c.index);
        StringList list = makeList({"a", "b", "c"});
        list.removeNode(c.index);
        EXPECT_EQ(itemsOf(list), c.expected);
        list.append("d");
        Items withD = c.expected;
        withD.push_back("d");
        EXPECT_EQ(itemsOf(list), withD);
    }
}

TEST(StringList, RemovingTheOnlyNodeEmptiesTheList)
{
    StringList list = makeList({"only"});
    list.removeNode(list.first);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.cnt, 0);

    std::string out = "untouched";
    DiagnosticsCapture err;
    EXPECT_FALSE(list.extract_first(out));
    EXPECT_FALSE(list.get_first(out));
    EXPECT_EQ(err.text(Diagnostics::Error), "Empty list error in StringList::extract_first\n"
                                            "Empty list error in StringList::extract_first\n");
    EXPECT_EQ(out, "untouched");
}

TEST(StringList, RemoveNullNodeDoesNothing)
{
    StringList list = makeList({"a"});
    list.removeNode(static_cast<StringNode*>(nullptr));
    EXPECT_EQ(itemsOf(list), Items{"a"});
}

TEST(StringList, FirstItemCanBeReadOrTaken)
{
    StringList list = makeList({"x", "y"});
    std::string item;
    EXPECT_TRUE(list.get_first(item));
    EXPECT_EQ(item, "x");
    EXPECT_EQ(itemsOf(list), (Items{"x", "y"}));
    EXPECT_TRUE(list.extract_first(item));
    EXPECT_EQ(item, "x");
    EXPECT_EQ(itemsOf(list), Items{"y"});
}

TEST(StringList, RemoveNameRemovesEveryItemContainingTheText)
{
    StringList list = makeList({"dir/a.fgp", "x/b.fgp", "dir/c.fgp"});
    EXPECT_TRUE(list.remove_name("dir/"));
    EXPECT_EQ(itemsOf(list), Items{"x/b.fgp"});

    DiagnosticsCapture out;
    EXPECT_FALSE(list.remove_name("dir/"));
    EXPECT_EQ(out.text(), "Error:StringList::remove_name. dir/ NO se ha borrado\n");
    EXPECT_EQ(itemsOf(list), Items{"x/b.fgp"});
}

TEST(StringList, RemoveNameEdgeCases)
{
    StringList list = makeList({"a", "b", ""});
    EXPECT_TRUE(list.remove_name("")); // the empty text is in every item
    EXPECT_EQ(itemsOf(list), Items{});

    DiagnosticsCapture out;
    EXPECT_FALSE(list.remove_name("a"));
    EXPECT_EQ(out.text(), "Error:StringList::remove_name. a NO se ha borrado\n");
}

TEST(StringList, BlankNameExceptKeepsNodesAndCount)
{
    struct Case
    {
        std::string text;
        int keep;
        Items expected;
    };
    const std::vector<Case> cases = {
        {"dir/", 2, {"", "x/b", "dir/c"}},
        {"dir/", -1, {"", "x/b", ""}},
        {"", 1, {"", "x/b", ""}},
        {"zzz", 0, {"dir/a", "x/b", "dir/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.keep));
        StringList list = makeList({"dir/a", "x/b", "dir/c"});
        EXPECT_TRUE(list.blank_name_except(c.text, c.keep));
        EXPECT_EQ(itemsOf(list), c.expected);
    }
}

TEST(StringList, DifferenceKeepsOrderAndRepeats)
{
    struct Case
    {
        Items mine;
        Items other;
        Items expected;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "a", "c"}, {"a"}, {"b", "c"}},
        {{"b", "x", "b"}, {"a"}, {"b", "x", "b"}},
        {{"dir/a"}, {"dir/"}, {"dir/a"}}, // whole items, not substrings
        {{}, {"a"}, {}},
        {{"a", "b"}, {"b", "a"}, {}},
    };
    for (const Case& c : cases) {
        StringList result = makeList({"stale"});
        makeList(c.mine).difference(makeList(c.other), result);
        EXPECT_EQ(itemsOf(result), c.expected);
    }
}

TEST(StringList, DifferenceIntoOneOfItsOwnLists)
{
    StringList list = makeList({"a", "b", "c"});
    list.difference(makeList({"b"}), list);
    EXPECT_EQ(itemsOf(list), (Items{"a", "c"}));

    StringList other = makeList({"c"});
    list.difference(other, other);
    EXPECT_EQ(itemsOf(other), Items{"a"});
}

TEST(StringList, CopiesAreDeepAndSelfAssignmentKeepsTheList)
{
    StringList original = makeList({"a", "b"});
    StringList copy(original);
    copy.first->item = "changed";
    copy.append("c");
    EXPECT_EQ(itemsOf(original), (Items{"a", "b"}));
    EXPECT_EQ(itemsOf(copy), (Items{"changed", "b", "c"}));

    StringList& alias = original;
    original = alias;
    EXPECT_EQ(itemsOf(original), (Items{"a", "b"}));

    copy = StringList();
    EXPECT_EQ(itemsOf(copy), Items{});
    StringList emptyCopy(copy);
    EXPECT_EQ(itemsOf(emptyCopy), Items{});

    StringList assigned = makeList({"old"});
    assigned = original;
    EXPECT_EQ(itemsOf(assigned), (Items{"a", "b"}));
}

TEST(StringList, ConcatenationAppendsCopiesAndRefusesItself)
{
    StringList list = makeList({"a"});
    StringList other = makeList({"b", "c"});
    list += other;
    EXPECT_EQ(itemsOf(list), (Items{"a", "b", "c"}));
    EXPECT_EQ(itemsOf(other), (Items{"b", "c"}));

    DiagnosticsCapture err;
    list += list;
    EXPECT_EQ(err.text(Diagnostics::Error),
              "Error in StringList::operator+=: cannot concatenate to myself!\n");
    EXPECT_EQ(itemsOf(list), (Items{"a", "b", "c"}));
}

TEST(StringNode, DestroyingANodeUnlinksItsNeighbours)
{
    StringNode a(nullptr, "a", nullptr);
    StringNode c(nullptr, "c", nullptr);
    StringNode* b = new StringNode(&a, "b", &c);
    EXPECT_EQ(a.next, nullptr); // building a node leaves its neighbours alone
    a.next = b;
    c.prev = b;
    delete b;
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
}

} // namespace
