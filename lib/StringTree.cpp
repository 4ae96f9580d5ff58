// StringTree: key making, insertion and search. A key that compares lower than a node's goes to
// its left, higher to its right.
#include "lib/StringTree.h"

#include <algorithm>
#include <cstring>

namespace
{
struct StringTreeNode : TreeNode
{
    std::string key;
};

const std::string& keyOf(const TreeNode* node)
{
    return static_cast<const StringTreeNode*>(node)->key;
}

// strcmp order: bytes taken as unsigned.
int compareKeys(const std::string& a, const std::string& b)
{
    return std::strcmp(a.c_str(), b.c_str());
}
} // namespace

StringTree::StringTree(bool reverseKeys) : m_reverseKeys(reverseKeys) {}

StringTree::~StringTree()
{
    destroyTree(m_root);
}

void StringTree::dump()
{
    dumpTree(getName(), m_root);
}

std::string StringTree::makeKey(const char* text) const
{
    std::string key = text ? text : "";
    // ASCII only, as the C locale lowers: bytes above 0x7F stay as they are.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (m_reverseKeys) std::reverse(key.begin(), key.end());
    return key;
}

bool StringTree::add(LibObject* object, const char* text)
{
    StringTreeNode* node = new StringTreeNode;
    node->object = object;
    node->key = makeKey(text);
    if (!m_root)
    {
        m_root = node;
        return true;
    }
    TreeNode* at = m_root;
    for (;;)
    {
        int c = compareKeys(node->key, keyOf(at));
        if (c == 0)
        {
            delete node;
            return false;
        }
        TreeNode*& next = c < 0 ? at->left : at->right;
        if (!next)
        {
            next = node;
            node->parent = at;
            return true;
        }
        at = next;
    }
}

LibObject* StringTree::find(const char* text) const
{
    std::string key = makeKey(text);
    const TreeNode* at = m_root;
    while (at)
    {
        int c = compareKeys(key, keyOf(at));
        if (c == 0) return at->object;
        at = c < 0 ? at->left : at->right;
    }
    return nullptr;
}
