// The quantity awards: cargo miles carried or units delivered, of all cargo, passengers or
// freight. They are judged only under a victory type that scenarios cannot select, so they are
// read, stored, sent and listed but never won.
#pragma once

#include "companies/Award.h"

constexpr int kAwardQuantityCount = 3;

class CQuantityAward : public CAward
{
public:
    CQuantityAward(int kind, CScenario* owner) : CAward(kind, owner) {}

    // The common keys, then "%d_Quantity_%d" in thousands; "QUANTITY_%d" in the explanation
    // becomes the quantity in money notation.
    bool ReadFromIni(int index, const CVaspIniFile& ini) override;
    // The common form, then the count and each quantity as 8 little-endian bytes.
    void write(Packet& packet) override;
    bool ReadFrom(Packet& packet, uint32_t version) override;

    int64_t GetQuantity(int q) const { return q >= 0 && q < kAwardQuantityCount ? m_aiQuantity[q] : 0; }

private:
    int64_t m_aiQuantity[kAwardQuantityCount] = {0, 0, 0};
};
