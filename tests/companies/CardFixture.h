// Fixtures for the influence deck and hand tests: card files written by the test and read into the
// game's deck, the engine stream seeded and drawable on the test's thread, companies to hold hands,
// and helpers that name the cards of a pile or hand.
#pragma once

#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "tests/companies/PlayerFixture.h"

#include <string>
#include <vector>

namespace card_test
{

// A card file: the parameters' lines (none: no section), the card lines and the action sections'
// text as given.
inline std::string cardFile(const std::string& cards, const std::string& actions = "",
                            const std::string& parameters = "")
{
    std::string text;
    if (!parameters.empty()) text += "[InfluenceParameters]\n" + parameters;
    text += "[InfluenceCardData]\n" + cards;
    return text + actions;
}

class CardTest : public player_test::CompanyTest
{
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        deck().Empty();
        GetGame().GetEngineRandom().Seed(42);
    }
    void TearDown() override
    {
        deck().Empty();
        SetInfluenceWorld(nullptr);
        CompanyTest::TearDown();
    }

    static CCardDeck& deck() { return *GetGame().GetCardDeck(); }

    // Writes the text as the card file and reads it; the reader's code.
    int load(const std::string& text)
    {
        WriteWholeFile(path(), text);
        return deck().ReadFromIni(path().c_str());
    }
    // Reads the text and rebuilds the deck from it.
    void loadAndRebuild(const std::string& text)
    {
        ScopedCaptureLogger quiet;
        ASSERT_EQ(load(text), 0);
        deck().Rebuild();
    }
    std::string path() const { return dir.file("cards.txt"); }

    static std::vector<std::string> names(const ArrayList& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.getUsedSize(); ++i)
            out.push_back(static_cast<const InfluenceCard*>(list.getUnlocked(i))->GetName());
        return out;
    }
    static InfluenceCard* card(const char* name)
    {
        for (int i = 0; i < deck().GetCardCount(); ++i)
            if (deck().GetCard(i)->GetName() == name) return deck().GetCard(i);
        return nullptr;
    }
    // Takes one copy of the named kind out of the draw pile.
    static InfluenceCard* takeFromDraw(const char* name)
    {
        ArrayList& pile = deck().GetDrawPile();
        for (int i = 0; i < pile.getUsedSize(); ++i)
            if (static_cast<InfluenceCard*>(pile.getUnlocked(i))->GetName() == name)
                return static_cast<InfluenceCard*>(pile.takeAt(i));
        return nullptr;
    }

    TempDir dir;
};

// Lines of the log that are errors or warnings.
inline std::vector<std::string> problems(const CaptureLogger& log)
{
    std::vector<std::string> out;
    for (const CapturedLine& line : log.lines())
        if (line.level == LOG_ERROR || line.level == LOG_WARNING) out.push_back(line.text);
    return out;
}

// A logger whose InfluenceCards category traces.
inline void traceCards(CaptureLogger& log)
{
    log.setCategoryCount(LOGCAT_COUNT);
    log.defineCategory(LOGCAT_InfluenceCards, "InfluenceCards", LOG_INFO);
}

} // namespace card_test
