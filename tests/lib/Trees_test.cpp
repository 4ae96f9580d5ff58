// StringTree and ObjectTree: key making, ordering, refusal of duplicates, removal that keeps
// every other object findable, and the dump lines.
#include "lib/ObjectTree.h"
#include "lib/StringTree.h"

#include "tests/support/CaptureLogger.h"
#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace
{

std::vector<std::string> infoLines(CaptureLogger& log)
{
    std::vector<std::string> out;
    for (const CapturedLine& line : log.lines())
    {
        EXPECT_EQ(line.level, LOG_INFO);
        out.push_back(line.text);
    }
    return out;
}

TEST(StringTree, KeysAreLowerCasedAndOptionallyReversed)
{
    StringTree plain(false);
    StringTree reversed(true);
    EXPECT_EQ(plain.makeKey("Boston"), "boston");
    EXPECT_EQ(reversed.makeKey("Boston"), "notsob");
    EXPECT_EQ(plain.makeKey(nullptr), "");
    // Only ASCII letters are lowered, as in the C locale.
    EXPECT_EQ(plain.makeKey("\xC9PI Z"), "\xC9pi z");

    int before = IntObject::s_live;
    IntObject boston(1);
    IntObject again(2);
    EXPECT_TRUE(reversed.add(&boston, "Boston"));
    for (const char* text : {"Boston", "boston", "BOSTON", "bOsToN"})
        EXPECT_EQ(reversed.find(text), &boston) << text;
    EXPECT_EQ(reversed.find("notsob"), nullptr);
    EXPECT_EQ(reversed.find("Bosto"), nullptr);
    // A key already present is refused and the object stays the caller's.
    EXPECT_FALSE(reversed.add(&again, "boston"));
    EXPECT_EQ(reversed.find("Boston"), &boston);
    EXPECT_EQ(IntObject::s_live, before + 2);
}

TEST(StringTree, OrdersByUnsignedBytesAndDumpsInPreOrder)
{
    ScopedCaptureLogger log;
    StringTree tree(false);
    tree.setName("cities");
    std::vector<std::unique_ptr<IntObject>> objects;
    // 0xE9 sorts above every ASCII letter when bytes are unsigned.
    for (const char* text : {"m", "z", "\xE9t\xE9", "a", "c"})
    {
        objects.push_back(std::make_unique<IntObject>());
        objects.back()->setName(text);
        ASSERT_TRUE(tree.add(objects.back().get(), text));
    }
    for (auto& object : objects)
        EXPECT_EQ(tree.find(object->getName()), object.get());
    tree.dump();
    std::vector<std::string> expected = {
        "Dumping tree: cities",  "head:  Object=m",    "head->l:  Object=a",
        "head->l->r:  Object=c", "head->r:  Object=z", "head->r->r:  Object=\xE9t\xE9",
    };
    EXPECT_EQ(infoLines(*log), expected);

    log->clear();
    StringTree empty;
    empty.setName("nothing");
    empty.dump();
    EXPECT_EQ(infoLines(*log), std::vector<std::string>{"Dumping tree: nothing"});
}

// An in-order walk (left, node, right) of a tree without duplicates: the node's object compared
// with anything to its left is negative, so the walk runs from the largest to the smallest.
void checkShape(const ObjectTree& tree, std::vector<int>& walk)
{
    walk.clear();
    std::vector<const TreeNode*> stack;
    const TreeNode* node = tree.getRoot();
    if (node)
    {
        ASSERT_EQ(node->parent, nullptr);
    }
    while (node || !stack.empty())
    {
        while (node)
        {
            if (node->left)
            {
                ASSERT_EQ(node->left->parent, node);
            }
            if (node->right)
            {
                ASSERT_EQ(node->right->parent, node);
            }
            stack.push_back(node);
            node = node->left;
        }
        node = stack.back();
        stack.pop_back();
        walk.push_back(static_cast<IntObject*>(node->object)->value);
        node = node->right;
    }
    for (size_t i = 1; i < walk.size(); ++i)
        ASSERT_GT(walk[i - 1], walk[i]);
}

TEST(ObjectTree, RemoveKeepsEveryOtherObjectFindable)
{
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<int> values(40);
        for (int i = 0; i < 40; ++i)
            values[i] = i * 3;
        std::shuffle(values.begin(), values.end(), random);
        std::vector<std::unique_ptr<IntObject>> objects;
        ObjectTree tree(false, 0);
        for (int value : values)
        {
            objects.push_back(std::make_unique<IntObject>(value));
            ASSERT_TRUE(tree.add(objects.back().get()));
        }
        IntObject equal(values[0]);
        EXPECT_FALSE(tree.add(&equal));

        // Remove the root first (the edge case), then the rest in another random order.
        std::vector<int> order(values.begin() + 1, values.end());
        std::shuffle(order.begin(), order.end(), random);
        order.insert(order.begin(), values[0]);
        std::vector<int> present(values);
        std::vector<int> walk;
        for (int value : order)
        {
            IntObject key(value);
            ASSERT_NE(tree.find(&key), nullptr);
            tree.remove(&key);
            EXPECT_EQ(tree.find(&key), nullptr);
            present.erase(std::find(present.begin(), present.end(), value));
            checkShape(tree, walk);
            ASSERT_EQ(walk.size(), present.size());
            for (int left : present)
            {
                IntObject other(left);
                LibObject* found = tree.find(&other);
                ASSERT_NE(found, nullptr) << "lost " << left << " after removing " << value;
                EXPECT_EQ(static_cast<IntObject*>(found)->value, left);
            }
        }
        EXPECT_EQ(tree.getRoot(), nullptr);
        IntObject absent(1);
        tree.remove(&absent); // nothing there: nothing happens
    }
}

TEST(ObjectTree, DuplicatesGoRightAndAreFoundInPathOrder)
{
    ObjectTree tree(true, 0);
    IntObject a(5, 0), b(5, 1), c(5, 2), d(2, 3);
    for (IntObject* object : {&a, &b, &c, &d})
        EXPECT_TRUE(tree.add(object));
    IntObject key(5);
    EXPECT_EQ(tree.find(&key), &a);
    tree.remove(&key);
    EXPECT_EQ(tree.find(&key), &b);
    tree.remove(&key);
    EXPECT_EQ(tree.find(&key), &c);
    tree.remove(&key);
    EXPECT_EQ(tree.find(&key), nullptr);
    IntObject two(2);
    EXPECT_EQ(tree.find(&two), &d);
}

TEST(ObjectTree, DumpAndRemoveAllLeaveTheObjects)
{
    ScopedCaptureLogger log;
    int before = IntObject::s_live;
    std::vector<IntObject*> objects;
    {
        ObjectTree tree(false, 0);
        tree.setName("numbers");
        const char* names[] = {"five", "eight", "three", "nine", "seven"};
        int values[] = {5, 8, 3, 9, 7};
        for (int i = 0; i < 5; ++i)
        {
            objects.push_back(new IntObject(values[i]));
            objects.back()->setName(names[i]);
            tree.add(objects.back());
        }
        // The node's object compared with the newcomer: negative goes left, so larger values
        // hang to the left.
        tree.dump();
        std::vector<std::string> expected = {
            "Dumping tree: numbers",    "head:  Object=five",        "head->l:  Object=eight",
            "head->l->l:  Object=nine", "head->l->r:  Object=seven", "head->r:  Object=three",
        };
        EXPECT_EQ(infoLines(*log), expected);

        // Removing the root puts its right subtree back first, then its left one whole.
        log->clear();
        tree.remove(objects[0]);
        tree.dump();
        expected = {"Dumping tree: numbers", "head:  Object=three", "head->l:  Object=eight",
                    "head->l->l:  Object=nine", "head->l->r:  Object=seven"};
        EXPECT_EQ(infoLines(*log), expected);
        tree.add(objects[0]);

        tree.removeAll();
        EXPECT_EQ(tree.getRoot(), nullptr);
        EXPECT_EQ(tree.find(objects[0]), nullptr);
        EXPECT_EQ(IntObject::s_live, before + 5);
        tree.add(objects[0]);
        tree.add(objects[1]);
    }
    // Nor does the destructor delete them.
    EXPECT_EQ(IntObject::s_live, before + 5);
    for (IntObject* object : objects)
        delete object;
}

} // namespace
