// The default data set's computer opponents, GameData/ai.ini and ai_chat.ini of the game folder
// the build makes, read as the game reads them: every personality whole and distinct, the
// shortline company's settings, chat lines for every event in every voice, and in each line only
// the capitalised words that the event's callers fill in.
#include "ai/AIChat.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/VaspIniFile.h"
#include "platform/Profile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/SavedRandomOwners.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Every key of a personality section; the reader skips any other silently.
const char* const kPersonalityNumbers[] = {
    "PositiveDiplomacyPercent",
    "NegativeDiplomacyPercent",
    "SegmentsUnderConstruction",
    "AcquisitionMinChance",
    "AcquisitionMaxChance",
    "AcquisitionBribeChance",
    "AcquisitionThreatenChance",
    "Image",
    "RDMultiplier",
    "RunMult",
    "BuildMult",
    "SubvertRewardPercent",
    "CreateResourceChance",
    "StockRaid",
    "Investigation",
    "Strike",
    "StrikeFPBonus",
    "FinancialPanic",
    "FinancialPanicStrikeBonus",
    "FinancialPanicCommitBonus",
    "TrackFillLimit",
    "TrackFillAccess",
    "AddShortline",
    "RDAccess",
    "ControlShortline",
    "AuctionSL",
    "RDLimitAccess",
    "ForceCollapse",
    "StandardBankrupcyMonths",
    "DelayBankruptcyWeeks",
    "DesperateStockRaidMinimum",
    "AuctionPeriod",
    "SaveUpMonths",
    "AddedLocoUpgradeThreshold",
};
// These are only counted, while the numeric keys are also parsed. Together the two lists make up
// the set of known keys, so a key new to ai.ini must be added to one of them or the first test
// reports it as unknown.
const char* const kPersonalityTexts[] = {"Description", "Name", "ShortName"};

const char* const kShortlineKeys[] = {
    "BaseAuctionChance",       "ChanceToBuild",    "StartDelta", "MaxBuildDelay",        "MinBuildDelay",
    "MinConnectionsForBranch", "NeighborsToCheck", "MaxPlayers", "ThreatenAuctionBonus",
};

// Reads the game folder's settings through the game object, with the app pointed at that folder.
class AiIniTest : public ::testing::Test
{
protected:
    // The app directory and the user options outlive a test, so both are saved before anything
    // changes them. Opening Personality down to LOG_INFO lets informational lines be captured too;
    // problems() later sorts them out by level.
    AiIniTest()
    {
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Personality, "Personality", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_WARNING);
        savedDir = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(VELMARCH_GAME_DIR);
        savedAIC = GetUserOptions().m_iAIC;
    }
    // Runs even when an ASSERT has ended the test body early, so the next test finds the old
    // folder and chat option.
    ~AiIniTest() override
    {
        GetApp().SetAppDirectory(savedDir);
        GetUserOptions().m_iAIC = savedAIC;
    }

    // ASSERT_EQ needs a function that returns void, and a failure leaves just this helper, not the
    // test that called it.
    void loadGame()
    {
        CVaspIniFile mainIni;
        ASSERT_EQ(mainIni.Open(GetApp().GetMainIniPath().c_str()), INI_OK);
        ASSERT_EQ(GetGame().ReadMainIni(mainIni), 0);
    }

    // Joins the warnings and errors, one to a line, so that comparing with "" prints the offending
    // texts when it fails. Informational lines don't count.
    std::string problems()
    {
        std::string text;
        for (const CapturedLine& line : log->lines())
            if (line.level == LOG_ERROR || line.level == LOG_WARNING) text += line.text + "\n";
        return text;
    }

    // The shared voice first, then each personality's, as an AI of it would load them.
    struct Voices
    {
        CAIChatStringSet defaults;
        std::vector<std::unique_ptr<CPersonality>> personal;
    };
    // Needs loadGame() first, since it walks the game's personalities, and an empty Voices, since
    // it appends. The chat is loaded into copies, so the game's own personalities don't receive
    // it; copy i stands at index i of personal.
    void loadVoices(Voices& voices)
    {
        const std::string chatPath = GetApp().GetAIChatIniPath();
        voices.defaults.Read("Default_Chat", chatPath.c_str());
        for (int i = 0; i < GetGame().GetPersonalityCount(); ++i)
        {
            auto copy = std::make_unique<CPersonality>();
            copy->Copy(*GetGame().GetPersonality(i));
            copy->LoadChat(chatPath.c_str());
            voices.personal.push_back(std::move(copy));
        }
    }

    // Call it before loadVoices(): the option has to be in place when the lines are read, and
    // changing it afterwards leaves voices already loaded as they are. False clears the whole
    // option, which the destructor puts back.
    static void allowStarred(bool allow)
    {
        GetUserOptions().m_iAIC = allow ? (kAIChatStarredLines | kAIChatGuardMask) : 0;
    }

    // Declared first, so it is built before the other members and destroyed after them, which
    // keeps the capture going until the fixture is gone.
    ScopedCaptureLogger log;
    std::string savedDir;
    int32_t savedAIC = 0;
    SavedRandomOwners savedOwners; // the main ini hands the streams to the game's threads
};

// Looks at the data from two sides: the CPersonality objects show what the game ended up with, and
// ai.ini opened a second time shows what is written. Differences between the two reveal a value
// changed on the way.
TEST_F(AiIniTest, GameObjectReadsTwelveWholeAndDistinctPersonalities)
{
    loadGame();
    EXPECT_EQ(problems(), "");
    // An ASSERT, because the loop below indexes personalities up to kMaxPersonalities without
    // asking again.
    ASSERT_EQ(GetGame().GetPersonalityCount(), kMaxPersonalities);
    EXPECT_EQ(log->count("Loaded "), kMaxPersonalities);

    CVaspIniFile ai;
    ASSERT_EQ(ai.Open(GetApp().GetAIIniPath().c_str()), INI_OK);
    EXPECT_EQ(ai.GetIntValue(ai.FindSection("Personalities"), "Count", 0), kMaxPersonalities);

    // Sets drop duplicates, so distinctness is checked by size after the loop: two personalities
    // sharing an image would leave images one short of kMaxPersonalities.
    std::set<std::string> names, shortNames;
    std::set<int32_t> images;
    std::set<std::vector<int32_t>> temperaments;
    for (int i = 0; i < kMaxPersonalities; ++i)
    {
        SCOPED_TRACE("Personality" + std::to_string(i));
        const CPersonality& p = *GetGame().GetPersonality(i);
        // The name becomes the company's (cut at 16) and is stored in comma-separated settings.
        EXPECT_FALSE(p.m_sName.empty());
        EXPECT_LE(p.m_sName.size(), 16u);
        EXPECT_EQ(p.m_sName.find(','), std::string::npos);
        // Also catches a shared name: a lookup by that name gives one index, which cannot equal i
        // for both of its owners.
        EXPECT_EQ(GetGame().FindPersonalityByName(p.m_sName.c_str()), i);
        EXPECT_FALSE(p.m_sDescription.empty());
        ASSERT_FALSE(p.m_sShortName.empty());
        for (char c : p.m_sShortName)
            EXPECT_TRUE(std::isalpha((unsigned char)c)) << p.m_sShortName << " names a chat section";
        names.insert(p.m_sName);
        shortNames.insert(p.m_sShortName);
        images.insert(p.m_iImage);

        // Every key is written and parses, so no reader default stands in for a typo.
        const int s = ai.FindSection(("Personality" + std::to_string(i)).c_str());
        // The section index is used by all the raw reads below, so a missing section ends the test
        // here.
        ASSERT_GE(s, 0);
        std::set<std::string> known;
        std::vector<int32_t> numbers;
        for (const char* key : kPersonalityNumbers)
        {
            known.insert(key);
            // Starts at a fixed value so that a key that fails to read still leaves something
            // defined to push into numbers.
            int32_t value = INT32_MIN;
            EXPECT_EQ(ai.GetIntByKey(s, key, value), INI_OK) << key;
            EXPECT_EQ(ai.CountKeys(s, key), 1) << key;
            numbers.push_back(value);
        }
        for (const char* key : kPersonalityTexts)
        {
            known.insert(key);
            EXPECT_EQ(ai.CountKeys(s, key), 1) << key;
        }
        // The opposite direction of the two loops above: they show that every listed key is
        // present, this one that nothing else is.
        for (int pair = 0; pair < ai.GetKeyCount(s); ++pair)
        {
            std::string key;
            ai.GetKeyName(s, pair, key);
            EXPECT_TRUE(known.count(key)) << "unknown key " << key;
        }
        // The numbers were pushed in the order of kPersonalityNumbers, so two entries are equal
        // only if every setting matches.
        temperaments.insert(numbers);

        // Values the reader would silently change, or that the rules divide by or wait on.
        EXPECT_GE(p.m_iAcquisitionMinChance, 5);
        EXPECT_LE(p.m_iAcquisitionMinChance, p.m_iAcquisitionMaxChance);
        EXPECT_LE(p.m_iAcquisitionMaxChance, 75);
        // The range checks alone would miss a silent correction. If the file said 3 and the reader
        // raised it to 5, the checks above would pass, but 5 against 3 fails here. The default of
        // -1 cannot hide a missing key, as it lies below the minimum of 5.
        EXPECT_EQ(p.m_iAcquisitionMinChance, ai.GetIntValue(s, "AcquisitionMinChance", -1));
        EXPECT_EQ(p.m_iAcquisitionMaxChance, ai.GetIntValue(s, "AcquisitionMaxChance", -1));
        EXPECT_GT(p.m_iRunMult, 0);
        EXPECT_GT(p.m_iBuildMult, 0);
        EXPECT_GT(p.m_iSaveUpMonths, 0);
        EXPECT_GT(p.m_iAuctionPeriod, 0);
        EXPECT_GT(p.m_iStandardBankrupcyMonths, 0);
    }
    EXPECT_EQ((int)names.size(), kMaxPersonalities);
    EXPECT_EQ((int)shortNames.size(), kMaxPersonalities);
    EXPECT_EQ((int)images.size(), kMaxPersonalities);
    EXPECT_EQ((int)temperaments.size(), kMaxPersonalities);
}

TEST_F(AiIniTest, ShortlineSettingsReadAsTheProfileCallReadsThem)
{
    const std::string path = GetApp().GetAIIniPath();
    CVaspIniFile ai;
    ASSERT_EQ(ai.Open(path.c_str()), INI_OK);
    const int s = ai.FindSection("ShortlineAI");
    ASSERT_GE(s, 0);
    // With the loop below this rules out stray keys: all nine listed ones must read, so a tenth
    // entry, unlisted or repeated, makes the count wrong.
    EXPECT_EQ(ai.GetKeyCount(s), (int)std::size(kShortlineKeys));
    std::map<std::string, int> v;
    for (const char* key : kShortlineKeys)
    {
        int32_t strict = INT32_MIN;
        EXPECT_EQ(ai.GetIntByKey(s, key, strict), INI_OK) << key;
        // For a missing key both reads could end at the same lowest integer and compare equal; the
        // INI_OK check above is what catches that case.
        v[key] = platform::getPrivateProfileInt("ShortlineAI", key, INT_MIN, path.c_str());
        EXPECT_EQ(v[key], strict) << key;
    }
    EXPECT_GE(v["ChanceToBuild"], 1); // the build attempt divides by it
    EXPECT_GE(v["NeighborsToCheck"], 1);
    EXPECT_LE(v["NeighborsToCheck"], 10);
    EXPECT_GE(v["StartDelta"], 0);
    EXPECT_GE(v["MinBuildDelay"], 1);
    EXPECT_LE(v["MinBuildDelay"], v["MaxBuildDelay"]);
    EXPECT_GE(v["MaxPlayers"], 1);
}

TEST_F(AiIniTest, EveryVoiceHasLinesForEveryEventWithOrWithoutTheCoarseOnes)
{
    loadGame();
    ASSERT_EQ(GetGame().GetPersonalityCount(), kMaxPersonalities);
    // Indexed by the bool starred: 0 holds the lines loaded with the coarse ones dropped, 1 those
    // loaded with them allowed.
    int totals[2] = {0, 0};
    for (bool starred : {false, true})
    {
        SCOPED_TRACE(starred ? "coarse lines allowed" : "coarse lines dropped");
        allowStarred(starred);
        // Each pass starts with an empty log and a fresh Voices, so problems and counts belong to
        // the current option alone.
        log->clear();
        Voices voices;
        loadVoices(voices);
        EXPECT_EQ(problems(), "");
        for (int e = 0; e < AICHAT_COUNT; ++e)
        {
            const int count = voices.defaults.GetStringSet(e)->getCount();
            EXPECT_GE(count, 3) << "Default_Chat " << ChatEventName(e);
            totals[starred] += count;
            for (const auto& p : voices.personal)
            {
                const int own = p->GetChatSet()->GetStringSet(e)->getCount();
                EXPECT_GE(own, 1) << p->m_sShortName << "_Chat " << ChatEventName(e);
                totals[starred] += own;
            }
        }
    }
    // Strictly greater: equal totals would mean that the option made no difference to what was
    // loaded.
    EXPECT_GT(totals[1], totals[0]) << "some lines are the coarse variant";
}

// The capitalised words each event's callers replace; "AI" and "AIRRNAME" are replaced in
// every line.
std::set<std::string> filledWords(int event)
{
    std::set<std::string> words = {"AI", "AIRRNAME"};
    // Relies on the order of the event enum: whatever stands between these two values counts as an
    // auction event and may use TRACK, so a new event placed there is included too.
    const bool auction = event >= AICHAT_AuctionBidStopPlayer && event <= AICHAT_AuctionOwnTrackFailsToSell;
    if (auction || event == AICHAT_BuildIntoTryForRegion || event == AICHAT_PlayerBidsOnDesiredShortline)
        words.insert("TRACK");
    // The words add up over the separate tests. AICHAT_BuildIntoTryForRegion, for example, ends
    // with five: AI, AIRRNAME, TRACK, PLAYER and REGION.
    switch (event)
    {
    case AICHAT_AuctionBidStopPlayer:
    case AICHAT_AuctionBidCantAffordStopPlayer:
    case AICHAT_BuildIntoTryForRegion:
    case AICHAT_PrestigeExceedsPlayer:
    case AICHAT_PrestigeDropsBelowPlayer:
    case AICHAT_PlayerBidsOnDesiredShortline:
    case AICHAT_PlayerSetsToAlly:
    case AICHAT_DeathThrow:
        words.insert("PLAYER");
        break;
    default:
        break;
    }
    if (event == AICHAT_BuildIntoTryForRegion) words.insert("REGION");
    if (event == AICHAT_NewSignal || event == AICHAT_NewLoco || event == AICHAT_NewTunnel)
        words.insert("TECHNOLOGY");
    if (event == AICHAT_TakeOverHuman) words.insert("PERSONALITY");
    return words;
}

// Runs of letters that a replacement would touch: any holding "AI", or two or more capitals.
std::vector<std::string> capitalisedWords(const std::string& line)
{
    std::vector<std::string> found;
    std::string word;
    // Judges the word collected so far and starts a new one. An empty word, as between two
    // punctuation marks, has no capitals and is dropped.
    auto flush = [&]
    {
        int capitals = 0;
        for (char c : word)
            capitals += std::isupper((unsigned char)c) ? 1 : 0;
        // "PLAYER's" splits into "PLAYER", which is kept with six capitals of six, and "s", which
        // is dropped. A lone "I" has too few capitals. "PAId" is kept although not all capitals,
        // because it holds "AI"; "said" is not, since the search is case-sensitive.
        if (word.find("AI") != std::string::npos || (capitals >= 2 && capitals == (int)word.size()))
            found.push_back(word);
        word.clear();
    };
    for (char c : line)
    {
        if (std::isalpha((unsigned char)c))
            word += c;
        else
            flush();
    }
    // A line that ends in a letter has no separator after its last word, which would otherwise be
    // lost.
    flush();
    return found;
}

// Checks both directions: no line in any voice may hold a word outside filledWords(), and the
// shared voice must use the event's special words. Coarse lines are allowed so that they are
// checked as well.
TEST_F(AiIniTest, LinesCarryOnlyTheWordsTheirCallersFillIn)
{
    loadGame();
    allowStarred(true);
    Voices voices;
    loadVoices(voices);
    std::set<std::string> usedAnywhere;
    for (int e = 0; e < AICHAT_COUNT; ++e)
    {
        SCOPED_TRACE(ChatEventName(e));
        const std::set<std::string> filled = filledWords(e);
        // The pointers refer to sets held by voices, which must stay alive and unchanged while
        // they are used.
        std::vector<const StringSet*> sets = {voices.defaults.GetStringSet(e)};
        for (const auto& p : voices.personal)
            sets.push_back(p->GetChatSet()->GetStringSet(e));
        for (const StringSet* set : sets)
            for (int i = 0; i < set->getCount(); ++i)
            {
                const std::string line = set->get(i);
                EXPECT_FALSE(std::isspace((unsigned char)line.front()) ||
                             std::isspace((unsigned char)line.back()))
                    << line;
                EXPECT_EQ(line.find('%'), std::string::npos) << line;
                for (const std::string& word : capitalisedWords(line))
                {
                    EXPECT_TRUE(filled.count(word)) << "\"" << word << "\" is never filled in: " << line;
                    usedAnywhere.insert(word);
                }
            }

        // The shared voice uses every word the event's callers fill in besides the two names.
        std::set<std::string> inDefaults;
        const StringSet* defaults = voices.defaults.GetStringSet(e);
        for (int i = 0; i < defaults->getCount(); ++i)
            for (const std::string& word : capitalisedWords(defaults->get(i)))
                inDefaults.insert(word);
        for (const std::string& word : filled)
            EXPECT_TRUE(word == "AI" || word == "AIRRNAME" || inDefaults.count(word)) << word;
    }
    // The two names are exempt from the per-event check above, so they need to turn up just once
    // across all events and voices.
    EXPECT_TRUE(usedAnywhere.count("AI"));
    EXPECT_TRUE(usedAnywhere.count("AIRRNAME"));
}

} // namespace
