// ObjectTree: an unbalanced binary search tree of LibObject pointers ordered by the objects' own
// compare in one mode, used as the index of search nodes and of the AI's records. The tree never
// owns its objects. TreeNode and dumpTree are shared with StringTree.
#pragma once

#include "lib/LibObject.h"

// A tree node; StringTree's nodes add their key.
struct TreeNode
{
    virtual ~TreeNode() = default;

    TreeNode* left = nullptr;
    TreeNode* right = nullptr;
    TreeNode* parent = nullptr;
    LibObject* object = nullptr;
};

// Logs "Dumping tree: %s", then one "%s:  Object=%s" line per node in pre-order, the root's
// path being "head" and a child's its parent's path with "->l" or "->r"; level 3, main logger.
void dumpTree(const char* treeName, const TreeNode* root);
// Deletes every node below and including root, without recursion (the trees are unbalanced and
// may be as deep as they are long).
void destroyTree(TreeNode* root);

class ObjectTree : public LibObject
{
public:
    explicit ObjectTree(bool allowDuplicates = false, int mode = 0);
    ~ObjectTree() override;
    ObjectTree(const ObjectTree&) = delete;
    ObjectTree& operator=(const ObjectTree&) = delete;

    void dump() override;

    // False when duplicates are not allowed and an equal object is present.
    bool add(LibObject* object);
    // The first object on the search path that compares equal to the key, or null.
    LibObject* find(const LibObject* key) const;
    // Takes the found object's node out of the tree; the object is not deleted.
    void remove(const LibObject* key);
    void removeAll();

    bool allowsDuplicates() const { return m_allowDuplicates; }
    int getMode() const { return m_mode; }
    const TreeNode* getRoot() const { return m_root; }

private:
    TreeNode* findNode(const LibObject* key) const;
    // Hangs a node (with whatever subtree it carries) where its object belongs.
    void insertNode(TreeNode* node);

    bool m_allowDuplicates;
    int m_mode;
    TreeNode* m_root = nullptr;
};
