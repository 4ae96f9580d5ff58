// The scene's texts: labels and tool-tips of the records refer to them by index. Entry i is the
// i-th string of the file's list; a tree ordered by text sits beside the array.
#pragma once

#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "lib/ObjectTree.h"

#include <cstdint>
#include <string>

class Packet;

class StringListEntry : public LibObject
{
public:
    explicit StringListEntry(std::string text) : m_strText(std::move(text)) {}
    // Byte by byte on the texts.
    int compare(const LibObject* other, int mode) const override;

    std::string m_strText;
    int32_t m_iIndex = -1;
};

class StringList : public ArrayList
{
public:
    StringList();
    ~StringList() override;

    // The count, the strings and the end magic; entries read before a fault stay.
    void ReadFromPacket(Packet& packet, uint32_t version);
    // One shared empty text for an index outside the list.
    const std::string& GetString(int index);
    // A new entry at the end; duplicates stay out of the tree.
    void AddString(const std::string& text);

private:
    ObjectTree m_tree;
};
