// The queued input of the toolkit: one small object per button, wheel, key or command event,
// handed to the current scene on the next pulse in the order the events arrived.
#pragma once

#include "Source/RunTime/runtime/KeyRecord.h"

#include <cstdint>

class H_CRTScene;

class H_CInputEvent
{
public:
    virtual ~H_CInputEvent() = default;
    // Calls the matching scene operation; 1, or 0 for a null scene. A failure is logged with the
    // event's class and passed on.
    virtual int Pulse(H_CRTScene* scene) = 0;
};

class H_CKeyStruct : public H_CInputEvent
{
public:
    explicit H_CKeyStruct(const H_CKeyRecord& key) : m_key(key) {}
    int Pulse(H_CRTScene* scene) override;
    H_CKeyRecord m_key;
};

// The three button events share their fields.
class H_CMouseEventStruct : public H_CInputEvent
{
public:
    H_CMouseEventStruct(uint32_t flags, int32_t x, int32_t y) : m_uFlags(flags), m_iX(x), m_iY(y) {}
    uint32_t m_uFlags;
    int32_t m_iX;
    int32_t m_iY;
};

class H_CLBDownStruct : public H_CMouseEventStruct
{
public:
    using H_CMouseEventStruct::H_CMouseEventStruct;
    int Pulse(H_CRTScene* scene) override;
};

class H_CLBUpStruct : public H_CMouseEventStruct
{
public:
    using H_CMouseEventStruct::H_CMouseEventStruct;
    int Pulse(H_CRTScene* scene) override;
};

class H_CDblClkStruct : public H_CMouseEventStruct
{
public:
    using H_CMouseEventStruct::H_CMouseEventStruct;
    int Pulse(H_CRTScene* scene) override;
};

class H_CMouseWheelStruct : public H_CInputEvent
{
public:
    H_CMouseWheelStruct(uint32_t flags, int16_t delta, int32_t x, int32_t y)
        : m_uFlags(flags), m_sDelta(delta), m_iX(x), m_iY(y)
    {
    }
    int Pulse(H_CRTScene* scene) override;
    uint32_t m_uFlags;
    int16_t m_sDelta;
    int32_t m_iX;
    int32_t m_iY;
};

class H_CCommandStruct : public H_CInputEvent
{
public:
    H_CCommandStruct(uint32_t id, intptr_t parameter) : m_uCommand(id), m_iParameter(parameter) {}
    int Pulse(H_CRTScene* scene) override;
    uint32_t m_uCommand;
    intptr_t m_iParameter;
};
