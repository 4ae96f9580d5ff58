// A company's credit rating, 0 (X, worst) to 5 (AAA, best): it sets the premium over the prime
// rate of every new loan. A base rating is worked out every week from the balance sheet; credit
// modifiers, each of a kind, a size and an optional expiry, raise or lower it (bankruptcy, the
// headquarters' country, the scenario, the difficulty). The modifier list has its own lock, so
// the user interface may read the rating and its text while the engine updates it.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>
#include <string>

class CPlayer;
class CCreditRating;

enum CreditModifierKind : int32_t
{
    CREDIT_MOD_BANKRUPTCY = 0,
    CREDIT_MOD_DEFAULT = 1,
    CREDIT_MOD_SCANDAL = 2,
    CREDIT_MOD_NATIONAL_RAILROAD = 3,
    CREDIT_MOD_SCENARIO = 4,
    CREDIT_MOD_DIFFICULTY = 5,
};
constexpr int kCreditModifierKinds = 6;
constexpr int kCreditRatingMax = 5;

class CreditModifier : public LibObject
{
public:
    int32_t m_iKind = 0;
    int32_t m_iSize = 0;
    int32_t m_tAdded = 0;
    int32_t m_tExpiry = 0; // 0 never expires
    CCreditRating* m_pRating = nullptr;
};

class CCreditRating
{
public:
    CCreditRating() = default;
    CCreditRating(const CCreditRating&) = delete;
    CCreditRating& operator=(const CCreditRating&) = delete;

    // A new company's rating: base 2, no reason, no modifiers.
    void Reset();

    void AddModifier(int32_t kind, int32_t size, int32_t expiry);
    // Kind -1 counts all.
    int CountModifiers(int32_t kind);
    void RemoveAllOfType(int32_t kind);
    // Deletes the modifiers whose expiry has come.
    void ExpireModifiers();

    // Works the base rating out again from the company's books; true when it changed.
    bool Update(CPlayer& player);
    int32_t GetBaseRating() const { return m_iBaseRating; }
    const std::string& GetReasonText() const { return m_sReason; }

    // Base plus the modifiers, within 0 to 5; with outText the reasons, one line per modifier.
    int GetRating(std::string* outText = nullptr);
    // Empty for a kind outside the table.
    void CreditModifierText(const CreditModifier& modifier, std::string& out) const;

    // The rating's name from the string table; "???" outside 0 to 5.
    static const char* CreditRatingName(int rating);
    // The reason name of a modifier kind; null outside the table.
    static const char* CreditModifierName(int kind);

private:
    int32_t m_iBaseRating = 2;
    std::string m_sReason;
    ArrayList m_modifiers{true, true};
};
