// The credit rating's base rules, its modifiers and its texts.
#include "companies/CreditRating.h"

#include "companies/Player.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The modifier kind is the index here, so the entries must stay in the order of
// CreditModifierKind: kind 2 gives "Scandal".
const char* const kModifierNames[kCreditModifierKinds] = {
    "Bankruptcy",         "In default on an existing loan", "Scandal", "National Railroad Bonus", "Scenario",
    "Difficulty setting",
};

// Indexed by rating, worst first: 0 is X, 1 is D, 2 is B, and so on up to 5 for AAA. There is no C
// step.
const int kRatingNameIds[kCreditRatingMax + 1] = {SID_CreditRatingX, SID_CreditRatingD,  SID_CreditRatingB,
                                                  SID_CreditRatingA, SID_CreditRatingAA, SID_CreditRatingAAA};

// Game time in the signed 32-bit form the modifiers store, so that it compares directly with
// m_tExpiry.
int32_t Now()
{
    return (int32_t)GetTimeSource().GetGameTime();
}

std::string DateText(int32_t ticks)
{
    std::string text;
    CGameInterface::FormatDate((uint32_t)ticks, text);
    return text;
}

} // namespace

// The list's lock also guards the base rating and the reason, so a reader that holds it never sees
// a half-finished reset.
void CCreditRating::Reset()
{
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    m_iBaseRating = 2;
    // An empty reason makes the next Update store its text even when the rating comes out at 2
    // again.
    m_sReason.clear();
    m_modifiers.deleteAll();
}

// The expiry is a point in game time, not a duration. Modifiers of the same kind are not merged:
// two of size -1 lower the rating by 2.
void CCreditRating::AddModifier(int32_t kind, int32_t size, int32_t expiry)
{
    if (theLogger)
        theLogger->logCategory(LOGCAT_CreditModifiers, LOG_INFO, "Adding type=%d, size=%d, expDate=%d", kind,
                               size, expiry);
    CreditModifier* modifier = new CreditModifier;
    modifier->m_iKind = kind;
    modifier->m_iSize = size;
    modifier->m_tAdded = Now();
    modifier->m_tExpiry = expiry;
    modifier->m_pRating = this;
    m_modifiers.add(modifier);
}

// A modifier whose expiry has passed still counts, here and in GetRating, until ExpireModifiers
// deletes it.
int CCreditRating::CountModifiers(int32_t kind)
{
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    int count = 0;
    for (int i = 0; i < m_modifiers.getUsedSize(); ++i)
    {
        auto* modifier = static_cast<CreditModifier*>(m_modifiers.getUnlocked(i));
        if (modifier && (kind == -1 || modifier->m_iKind == kind)) ++count;
    }
    return count;
}

void CCreditRating::RemoveAllOfType(int32_t kind)
{
    if (theLogger) theLogger->logCategory(LOGCAT_CreditModifiers, LOG_INFO, "removing all %d", kind);
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    // Walking from the end means that a removal shifts only entries already visited, so none is
    // skipped.
    for (int i = m_modifiers.getUsedSize() - 1; i >= 0; --i)
    {
        auto* modifier = static_cast<CreditModifier*>(m_modifiers.getUnlocked(i));
        if (modifier && modifier->m_iKind == kind) m_modifiers.removeAt(i, true);
    }
}

void CCreditRating::ExpireModifiers()
{
    const int32_t now = Now();
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    for (int i = m_modifiers.getUsedSize() - 1; i >= 0; --i)
    {
        auto* modifier = static_cast<CreditModifier*>(m_modifiers.getUnlocked(i));
        if (!modifier) continue;
        const int32_t expiry = modifier->m_tExpiry;
        // For the log only: a year is 1440 ticks, a month 120, and tick 0 falls in 1800. An expiry
        // of 72360 gives year 1850 and month 3, counted from 0.
        const int month = (expiry % 1440) / 120, year = 1800 + expiry / 1440;
        // A modifier due exactly now goes as well; the test for 0 keeps the permanent ones.
        if (expiry != 0 && expiry <= now)
        {
            if (theLogger)
                theLogger->logCategory(LOGCAT_CreditModifiers, LOG_INFO, "Removing: %d %d %d/%d",
                                       modifier->m_iKind, modifier->m_iSize, month, year);
            m_modifiers.removeAt(i, true);
        }
        else if (theLogger)
        {
            theLogger->logCategory(LOGCAT_CreditModifiers, LOG_INFO, "Not removing: %d %d %d/%d (now %d/%d)",
                                   modifier->m_iKind, modifier->m_iSize, month, year, (now % 1440) / 120,
                                   1800 + now / 1440);
        }
    }
}

// The tests run from worst to best and the first match decides. Modifiers play no part here;
// GetRating adds them afterwards.
bool CCreditRating::Update(CPlayer& player)
{
    int rating;
    const char* reason;
    if (player.IsOutOfGame())
    {
        rating = 0;
        reason = "X - Out of the game.";
    }
    else if (player.IsInBankruptcy())
    {
        rating = 0;
        reason = "X - Bankruptcy forces lowest credit rating.";
    }
    else
    {
        // In 128 bits: no sum or product of 64-bit amounts can overflow, and every comparison
        // gives what it would in 64 bits wherever those do not overflow.
        const __int128 cash = player.GetCash();
        const __int128 assets = cash + player.GetTangibleAssets();
        const __int128 liabilities = player.GetTotalLiabilities();
        // Twelve times the net cash flow stands for the three years that the reason texts speak
        // of.
        const __int128 flow = (__int128)12 * player.GetNetCashFlow();
        // With assets of 500, liabilities of 450 and a net cash flow of -5, flow is -60 and 450
        // exceeds 440, so the rating is D. A positive flow can't rescue a company whose
        // liabilities already exceed its assets.
        if (liabilities > assets || liabilities > assets + flow)
        {
            rating = 1;
            reason = "D - Liabilities exceed assets, or exceed assets plus projected 3-year losses.";
        }
        else if ((flow < 0 && -flow > cash) || cash < 0)
        {
            // Cash of 50 against a flow of -60 gives B, while cash of exactly 60 passes. Negative
            // cash gives B whatever the flow.
            rating = 2;
            reason =
                "B - Cash on hand is less than zero, or income negative will exceed cash-on-hand in 3 years.";
        }
        else
        {
            const bool lastYearPositive = player.GetOperatingIncome(-1, true, false) > 0;
            // Multiplying both sides avoids the rounding of an integer division: with assets of
            // 1000, liabilities of 800 pass and 801 do not.
            const bool withinEighty = liabilities * 100 <= assets * 80;
            // The latest period must show a real profit, but the two before it need only avoid a
            // loss. Liabilities of exactly half the assets still earn AAA.
            if (lastYearPositive && withinEighty && player.GetOperatingIncome(-2, true, false) >= 0 &&
                player.GetOperatingIncome(-3, true, false) >= 0 && liabilities * 2 <= assets)
            {
                rating = 5;
                reason = "AAA - No negative circumstances noted!";
            }
            else if (lastYearPositive && withinEighty)
            {
                rating = 4;
                reason =
                    "AA - Income positive this year but not last three years, or less than three years in "
                    "business, or liabilities exceed 50% of assets.";
            }
            else
            {
                rating = 3;
                reason = "A - Income is not positive, or liabilities exceed 80% of assets.";
            }
        }
    }
    // Taken only now, so the player's books are read without holding the list's lock.
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    // After a Reset, a first result of 2 gets past this test to store its reason, yet the call
    // still returns false because the rating itself did not move.
    if (rating == m_iBaseRating && !m_sReason.empty()) return false;
    const bool changed = rating != m_iBaseRating;
    m_iBaseRating = rating;
    m_sReason = reason;
    return changed;
}

int CCreditRating::GetRating(std::string* outText)
{
    // Held until the text is complete, so the rating and the lines that explain it come from the
    // same list.
    platform::CriticalSectionLock hold(m_modifiers.getLock());
    // Summed in 64 bits, so that large modifier sizes cannot overflow before the clamp.
    int64_t sum = m_iBaseRating;
    const int count = m_modifiers.getUsedSize();
    for (int i = 0; i < count; ++i)
        if (auto* modifier = static_cast<CreditModifier*>(m_modifiers.getUnlocked(i)))
            sum += modifier->m_iSize;
    // Only the total is clamped, so the order of the modifiers does not matter: base 2 with -4 and
    // +3 gives 1, where clamping at each step would give 3.
    const int rating = (int)std::clamp<int64_t>(sum, 0, kCreditRatingMax);
    if (outText)
    {
        *outText = m_sReason;
        for (int i = 0; i < count; ++i)
        {
            auto* modifier = static_cast<CreditModifier*>(m_modifiers.getUnlocked(i));
            if (!modifier) continue;
            std::string line;
            // A kind without a name leaves an empty line in the text, though its size is part of
            // the sum.
            CreditModifierText(*modifier, line);
            *outText += '\n';
            *outText += line;
        }
        // Without modifiers the base reason stands alone, as there is no calculation to sum up.
        if (count > 0)
        {
            *outText += '\n';
            *outText += FillPlaceholders(theStringTable.GetString(SID_CRCalculated),
                                         {{"RATING", CreditRatingName(rating)}});
        }
    }
    return rating;
}

void CCreditRating::CreditModifierText(const CreditModifier& modifier, std::string& out) const
{
    out.clear();
    const char* name = CreditModifierName(modifier.m_iKind);
    if (!name) return;
    std::string expires;
    // The date the modifier runs out, which is what the player needs to know.
    if (modifier.m_tExpiry != 0)
        expires = FillPlaceholders(theStringTable.GetString(SID_CRModExpires),
                                   {{"TIME", DateText(modifier.m_tExpiry)}});
    char text[512];
    // The sign is always printed: a permanent scandal of size -1 reads "Scandal: -1" after two
    // spaces. Text beyond 511 characters is cut off.
    std::snprintf(text, sizeof text, "  %s: %+d %s", name, modifier.m_iSize, expires.c_str());
    out = text;
}

const char* CCreditRating::CreditRatingName(int rating)
{
    if (rating < 0 || rating > kCreditRatingMax) return "???";
    return theStringTable.GetString(kRatingNameIds[rating]);
}

const char* CCreditRating::CreditModifierName(int kind)
{
    return kind >= 0 && kind < kCreditModifierKinds ? kModifierNames[kind] : nullptr;
}
