// The cargo generator's record.
#include "world/CargoGenerator.h"

CCargoGenerator::CCargoGenerator()
{
    m_ledger.AllocateMemory(GeneratorLedger::Categories, LEDGER_MONTH, GeneratorLedger::Periods);
}
