// ObjectTree: insertion, search and removal by the objects' compare, and the tree dump that
// StringTree shares. A node's object compared with the new object (or key) says where to go:
// negative left, positive right, zero a match, or right when duplicates are allowed.
#include "lib/ObjectTree.h"

#include "lib/Logger.h"

#include <string>
#include <utility>
#include <vector>

void dumpTree(const char* treeName, const TreeNode* root)
{
    if (!theLogger) return;
    theLogger->log(LOG_INFO, "Dumping tree: %s", treeName);
    // Pre-order with an explicit stack: right pushed before left so the left subtree comes first.
    std::vector<std::pair<const TreeNode*, std::string>> stack;
    if (root) stack.emplace_back(root, "head");
    while (!stack.empty())
    {
        auto [node, path] = std::move(stack.back());
        stack.pop_back();
        theLogger->log(LOG_INFO, "%s:  Object=%s", path.c_str(),
                       node->object ? node->object->getName() : "NULL");
        if (node->right) stack.emplace_back(node->right, path + "->r");
        if (node->left) stack.emplace_back(node->left, path + "->l");
    }
}

void destroyTree(TreeNode* root)
{
    std::vector<TreeNode*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty())
    {
        TreeNode* node = stack.back();
        stack.pop_back();
        if (node->left) stack.push_back(node->left);
        if (node->right) stack.push_back(node->right);
        delete node;
    }
}

ObjectTree::ObjectTree(bool allowDuplicates, int mode) : m_allowDuplicates(allowDuplicates), m_mode(mode) {}

ObjectTree::~ObjectTree()
{
    destroyTree(m_root);
}

void ObjectTree::dump()
{
    dumpTree(getName(), m_root);
}

void ObjectTree::insertNode(TreeNode* node)
{
    node->parent = nullptr;
    if (!m_root)
    {
        m_root = node;
        return;
    }
    TreeNode* at = m_root;
    for (;;)
    {
        TreeNode*& next = at->object->compare(node->object, m_mode) < 0 ? at->left : at->right;
        if (!next)
        {
            next = node;
            node->parent = at;
            return;
        }
        at = next;
    }
}

bool ObjectTree::add(LibObject* object)
{
    if (!object) return false;
    if (!m_root)
    {
        m_root = new TreeNode;
        m_root->object = object;
        return true;
    }
    TreeNode* at = m_root;
    for (;;)
    {
        int c = at->object->compare(object, m_mode);
        if (c == 0 && !m_allowDuplicates) return false;
        TreeNode*& next = c < 0 ? at->left : at->right;
        if (!next)
        {
            next = new TreeNode;
            next->object = object;
            next->parent = at;
            return true;
        }
        at = next;
    }
}

TreeNode* ObjectTree::findNode(const LibObject* key) const
{
    if (!key) return nullptr;
    TreeNode* at = m_root;
    while (at)
    {
        int c = at->object->compare(key, m_mode);
        if (c == 0) return at;
        at = c < 0 ? at->left : at->right;
    }
    return nullptr;
}

LibObject* ObjectTree::find(const LibObject* key) const
{
    TreeNode* node = findNode(key);
    return node ? node->object : nullptr;
}

void ObjectTree::remove(const LibObject* key)
{
    TreeNode* node = findNode(key);
    if (!node) return;
    if (!node->parent)
        m_root = nullptr;
    else if (node->parent->left == node)
        node->parent->left = nullptr;
    else
        node->parent->right = nullptr;

    // Each subtree keeps its shape and goes back whole where its top belongs: the right one
    // first, then the left one.
    TreeNode* right = node->right;
    TreeNode* left = node->left;
    if (right) insertNode(right);
    if (left) insertNode(left);
    node->left = node->right = nullptr;
    delete node;
}

void ObjectTree::removeAll()
{
    destroyTree(m_root);
    m_root = nullptr;
}
