// Small LibObject subclasses for container tests: an integer value that compares by value,
// writes itself to a Packet, and counts live instances so ownership faults show.
#pragma once

#include "lib/LibObject.h"
#include "lib/Packet.h"

#include <atomic>

class IntObject : public LibObject
{
public:
    explicit IntObject(int value = 0, int tag = 0) : value(value), tag(tag) { ++s_live; }
    ~IntObject() override { --s_live; }

    int compare(const LibObject* other, int mode) const override
    {
        int o = static_cast<const IntObject*>(other)->value;
        return value < o ? -1 : value > o ? 1 : 0;
    }
    LibObject* createInstance() const override { return new IntObject; }
    void write(Packet& p) override
    {
        p.putLong(value);
        p.putLong(tag);
    }
    void read(Packet& p, uint32_t) override
    {
        value = p.getLong();
        tag = p.getLong();
    }

    int value;
    int tag;
    static inline std::atomic<int> s_live{0};
};
