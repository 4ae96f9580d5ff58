// The root of the library's and the simulation's objects: an optional name, periodic work, a log
// description, comparison, a factory of the same class, and writing to and reading from a
// Packet. An object saves itself into an archive as one length-prefixed Packet block.
#pragma once

#include <cstdint>
#include <string>

class Packet;
class CVersionedArchive;

class LibObject
{
public:
    LibObject() = default;
    LibObject(const LibObject& other) = default;
    LibObject& operator=(const LibObject& other) = default;
    virtual ~LibObject();

    virtual void doit() {}
    // Logs "LibObject(name)" at level 3 on the main logger.
    virtual void dump();
    // Negative, zero or positive; mode selects one of several orderings.
    virtual int compare(const LibObject* other, int mode) const { return 0; }
    // A new, default-constructed object of the same class; null at the root.
    virtual LibObject* createInstance() const { return nullptr; }
    virtual void write(Packet& packet) {}
    virtual void read(Packet& packet, uint32_t version) {}

    void setName(const char* name);
    // The name, or the object's address when unnamed, printed into one buffer per thread that
    // every unnamed object shares (valid until the next such call).
    const char* getName() const;
    bool hasName() const { return m_hasName; }

    // Stores the object as one Packet block, or loads it from one and reads it at the archive's
    // data version. False when the block is truncated or the archive fails.
    bool serialize(CVersionedArchive& archive);

private:
    std::string m_name;
    bool m_hasName = false;
};
