// StringTree: an unbalanced binary search tree of LibObject pointers under text keys, used for
// name lookups. Keys are kept lower-cased (and reversed when asked, which spreads names with a
// common start), compare as unsigned bytes, and are unique. The tree never owns its objects.
#pragma once

#include "lib/LibObject.h"
#include "lib/ObjectTree.h"

#include <string>

class StringTree : public LibObject
{
public:
    explicit StringTree(bool reverseKeys = false);
    ~StringTree() override;
    StringTree(const StringTree&) = delete;
    StringTree& operator=(const StringTree&) = delete;

    void dump() override;

    // The text in lower case, reversed when the tree reverses its keys; null counts as empty.
    std::string makeKey(const char* text) const;
    // False when the key is already present: the object then stays with the caller.
    bool add(LibObject* object, const char* text);
    // The object under the text's key, or null.
    LibObject* find(const char* text) const;

    bool reversesKeys() const { return m_reverseKeys; }
    const TreeNode* getRoot() const { return m_root; }

private:
    bool m_reverseKeys;
    TreeNode* m_root = nullptr;
};
