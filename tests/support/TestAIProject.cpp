/*
 * Overrides of the project's operations that either count the call, some of them then handing on
 * to the base class, or answer from public fields the test fills in beforehand.
 */
#include "tests/support/TestAIProject.h"

CTestAIProject::CTestAIProject(int kind, const char* name) : m_iKind(kind)
{
    if (name) setName(name);
    // The base constructor is given no kind, so the interval belonging to this one is set here.
    m_tCheckInterval = GetCheckInterval(kind);
}

CTestAIProject::~CTestAIProject()
{
    if (m_piDeleted) ++*m_piDeleted;
}

bool CTestAIProject::AllocateResources(CAIResources& pool)
{
    ++m_iAllocateCalls;
    return CAIProject::AllocateResources(pool);
}

bool CTestAIProject::HandleUpdate(CPacket* update)
{
    (void)update;
    ++m_iUpdateCalls;
    return m_bConsumeUpdates;
}

bool CTestAIProject::ProcessMoves()
{
    ++m_iProcessCalls;
    return CAIProject::ProcessMoves();
}

bool CTestAIProject::WantsSegment(CTrackSegment* segment)
{
    return m_wantsSegment ? m_wantsSegment(segment) : false;
}

void CTestAIProject::RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount])
{
    m_iRatedSegment = segmentId;
    for (int k = 0; k < kPlayerSlotCount; ++k)
        interests[k] = m_aSegmentInterest[k];
}

void CTestAIProject::UpdateUrgency()
{
    // Zero counts as chosen: 0 overwrites the urgency, while the default -1 keeps what was there.
    if (m_iSetUrgency >= 0) m_iUrgency = m_iSetUrgency;
}

void CTestAIProject::UpdateNeeds()
{
    if (m_bSetNeeds) m_Needs = m_SetNeeds;
}

void CTestAIProject::UpdateValue()
{
    if (m_iSetValue >= 0) m_iValue = m_iSetValue;
}

void CTestAIProject::PeriodicWork()
{
    ++m_iPeriodicCalls;
    if (m_onPeriodicWork) m_onPeriodicWork(*this);
}
