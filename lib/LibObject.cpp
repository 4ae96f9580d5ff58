#include "lib/LibObject.h"

#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"

#include <cstdint>
#include <cstdio>

LibObject::~LibObject() = default;

void LibObject::dump()
{
    if (theLogger) theLogger->log(LOG_INFO, "LibObject(%s)", getName());
}

void LibObject::setName(const char* name)
{
    m_hasName = name != nullptr;
    m_name = name ? name : "";
}

const char* LibObject::getName() const
{
    if (m_hasName) return m_name.c_str();
    thread_local char s_address[32];
    // Hex after a single 0x: the runtime's %p would add its own prefix.
    std::snprintf(s_address, sizeof(s_address), "0x%08llx", (unsigned long long)(uintptr_t)this);
    return s_address;
}

bool LibObject::serialize(CVersionedArchive& archive)
{
    if (archive.isStoring())
    {
        Packet packet(1024);
        write(packet);
        packet.writeToArchive(archive);
        return !archive.failed();
    }
    Packet packet(1024);
    if (!packet.readFromArchive(archive)) return false;
    // An empty block stands for an object that wrote nothing (or a null list slot): nothing to read.
    if (packet.getUsedSize() == 0) return true;
    read(packet, archive.GetVersion());
    return !packet.hasError();
}
