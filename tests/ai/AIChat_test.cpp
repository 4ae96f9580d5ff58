// Chat sets read from a chat file written here: event keys in any case, unknown keys and empty
// values, repeated keys, the lines marked '*' against the user's AIC option, picks that say each
// line once, and a personality's own chat section with the default section behind it.
#include "ai/AIChat.h"

#include "ai/Personality.h"
#include "engine/UserOptions.h"
#include "lib/RandomGenerator.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Each test gets its own temporary directory, log capture and random stream. The AIC option is the
// one piece of state that outlives a test, so the fixture saves it and puts it back.
class AIChatTest : public ::testing::Test
{
protected:
    AIChatTest() : stream("AI")
    {
        log->setCategoryCount(LOGCAT_COUNT);
        // The log checks below match text that starts with this category's name, as in "AIDetail:
        // Unknown string type".
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        savedAIC = GetUserOptions().m_iAIC;
        // With 0 the lines marked '*' are dropped, so every test starts from the same filter
        // whatever the option was before.
        GetUserOptions().m_iAIC = 0;
    }
    ~AIChatTest() override { GetUserOptions().m_iAIC = savedAIC; }

    // The file name is the same on each call, so a test that needs several sections puts them all
    // into one text.
    std::string write(const std::string& text)
    {
        const std::string path = dir.file("ai_chat.ini");
        WriteWholeFile(path, text);
        return path;
    }

    // Picks ten times and skips the nulls, which uses up the event's lines in the set. Ten must
    // stay above the number of lines a test gives the event. A line said twice would not show,
    // because the result is a std::set.
    std::set<std::string> drain(CAIChatStringSet& set, int event)
    {
        std::set<std::string> said;
        for (int i = 0; i < 10; ++i)
            if (const char* line = set.Pick(event, stream)) said.insert(line);
        return said;
    }

    TempDir dir;
    ScopedCaptureLogger log;
    CRandomGenerator stream;
    int32_t savedAIC = 0;
};

TEST_F(AIChatTest, EventNamesByIndex)
{
    // Indices 0 and 28 are the two ends of the names; 29 and -1 lie just outside and give a text,
    // not null.
    EXPECT_STREQ(ChatEventName(0), "AuctionBidStopPlayer");
    EXPECT_STREQ(ChatEventName(AICHAT_AuctionSeller), "AuctionSeller");
    EXPECT_STREQ(ChatEventName(AICHAT_TakeOverHuman), "TakeOverHuman");
    EXPECT_STREQ(ChatEventName(28), "DeathThrow");
    EXPECT_STREQ(ChatEventName(29), "Unknown");
    EXPECT_STREQ(ChatEventName(-1), "Unknown");
}

TEST_F(AIChatTest, KeysInAnyCaseFillTheirEventsAndOtherKeysAreLogged)
{
    // The first section holds a NewLoco key that must not leak into the one being read. The lines
    // with \r\n and the loop's lines with a bare \n must both come out without their line ends.
    std::string text = "[Other_Chat]\nNewLoco=not this section\n[Baron_Chat]\r\n"
                       "auctionseller=Going, going, gone.\r\n"
                       "AUCTIONSELLER=Who bids for TRACK?\r\n"
                       "NewLoco=\r\n"
                       "NewLokomotive=Misspelt\r\n"
                       "DeathThrow=PLAYER did this!\r\n";
    // Every event's own name is a key.
    for (int e = 0; e < AICHAT_COUNT; ++e)
        text += std::string(ChatEventName(e)) + "=line for " + std::to_string(e) + "\n";
    CAIChatStringSet set;
    EXPECT_FALSE(set.IsRead());
    // The section is asked for in lower case although the file spells it Baron_Chat; the log then
    // shows the name as passed here.
    set.Read("baron_chat", write(text).c_str());
    ASSERT_TRUE(set.IsRead());

    const StringSet* seller = set.GetStringSet(AICHAT_AuctionSeller);
    // Two lines written by hand under different spellings of the key, plus the one from the loop,
    // kept in file order.
    ASSERT_EQ(seller->getCount(), 3);
    EXPECT_STREQ(seller->get(0), "Going, going, gone.");
    EXPECT_STREQ(seller->get(1), "Who bids for TRACK?");
    EXPECT_STREQ(set.GetStringSet(AICHAT_DeathThrow)->get(0), "PLAYER did this!");
    EXPECT_EQ(set.GetStringSet(AICHAT_NewLoco)->getCount(), 1); // the empty value is skipped
    // The loop's lines come last in the file, so each event's last entry must be its own: index 2
    // for AuctionSeller, index 0 for NewLoco.
    for (int e = 0; e < AICHAT_COUNT; ++e)
        EXPECT_STREQ(set.GetStringSet(e)->get(set.GetStringSet(e)->getCount() - 1),
                     ("line for " + std::to_string(e)).c_str());
    EXPECT_EQ(set.GetStringSet(AICHAT_COUNT), nullptr);

    EXPECT_TRUE(log->contains("AIDetail: Unknown string type in baron_chat: NewLokomotive"));
    EXPECT_TRUE(log->contains("AIDetail: AIChat String baron_chat - auctionseller - Going, going, gone."));
    // Only the loop's NewLoco line is logged; the empty value leaves no entry in the log either.
    EXPECT_EQ(log->count("AIChat String baron_chat - NewLoco - "), 1);
    EXPECT_EQ(log->count("not this section"), 0);
}

TEST_F(AIChatTest, StarredLinesNeedTheAICBit)
{
    // A '*' counts only as the first character. The bare '*' has no text behind it and is not kept
    // in any case below, even when starred lines are allowed.
    const std::string path = write("[Default_Chat]\nStrikeLine=x\nNewSignal=*Rough words\n"
                                   "NewSignal=Polite words\nNewSignal=*\nNewSignal=A *star inside\n");
    const struct
    {
        int32_t aic;
        std::set<std::string> kept;
    } cases[] = {
        {0, {"Polite words", "A *star inside"}},
        {0x40, {"Polite words", "A *star inside"}}, // the bit without a guard bit does not count
        {0x40 | 0x200, {"Rough words", "Polite words", "A *star inside"}},
        {0x200, {"Polite words", "A *star inside"}},
    };
    for (const auto& c : cases)
    {
        GetUserOptions().m_iAIC = c.aic;
        // The set must be new for each case: one that has been read ignores further reads and
        // would keep the first case's lines.
        CAIChatStringSet set;
        set.Read("Default_Chat", path.c_str());
        const StringSet* lines = set.GetStringSet(AICHAT_NewSignal);
        std::set<std::string> kept;
        for (int i = 0; i < lines->getCount(); ++i)
            kept.insert(lines->get(i));
        EXPECT_EQ(kept, c.kept) << "AIC " << c.aic;
        // The count is checked too, since the std::set would hide a line stored twice.
        EXPECT_EQ(lines->getCount(), (int)c.kept.size()) << "AIC " << c.aic;
    }
}

TEST_F(AIChatTest, EachLineIsSaidOnceThenNothing)
{
    CAIChatStringSet set;
    set.Read("Default_Chat",
             write("[Default_Chat]\nNewTunnel=one\nNewTunnel=two\nNewTunnel=three\n").c_str());
    stream.Seed(1234);
    std::set<std::string> said;
    for (int i = 0; i < 3; ++i)
    {
        const char* line = set.Pick(AICHAT_NewTunnel, stream);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(said.insert(line).second) << line << " said twice";
    }
    EXPECT_EQ(said, (std::set<std::string>{"one", "two", "three"}));
    EXPECT_EQ(set.Pick(AICHAT_NewTunnel, stream), nullptr);
    // Four picks account for four draws, the null one included. An event whose lines are used up
    // thus differs from one that never had lines, which draws nothing.
    EXPECT_EQ(stream.getDrawCount(), 4);

    // An event without lines, or an index outside the events (the empty text), leaves the stream
    // where it was.
    const uint32_t state = stream.getState();
    EXPECT_EQ(set.Pick(AICHAT_NewLoco, stream), nullptr);
    // A caller that tests only for null would take this empty text for a line.
    EXPECT_STREQ(set.Pick(AICHAT_COUNT, stream), "");
    EXPECT_STREQ(set.Pick(-1, stream), "");
    EXPECT_EQ(stream.getDrawCount(), 4);
    EXPECT_EQ(stream.getState(), state);
}

TEST_F(AIChatTest, MissingFileOrSectionGivesEmptySetsAndASetIsReadOnce)
{
    const std::string path = write("[Default_Chat]\nNewElectric=Sparks!\n");
    CAIChatStringSet noFile, noSection, once, unnamed;
    noFile.Read("Default_Chat", dir.file("missing.ini").c_str());
    noSection.Read("Nobody_Chat", path.c_str());
    for (CAIChatStringSet* set : {&noFile, &noSection})
    {
        // A failed read still counts as read and makes an empty set for every event, so the loop
        // may use GetStringSet without a null check.
        ASSERT_TRUE(set->IsRead());
        for (int e = 0; e < AICHAT_COUNT; ++e)
            EXPECT_EQ(set->GetStringSet(e)->getCount(), 0);
    }
    // Reading again, even with a good section, changes nothing.
    noSection.Read("Default_Chat", path.c_str());
    EXPECT_EQ(noSection.GetStringSet(AICHAT_NewElectric)->getCount(), 0);

    once.Read("Default_Chat", path.c_str());
    once.Read("Default_Chat", path.c_str());
    // One line, not two: the second read does not append.
    EXPECT_EQ(once.GetStringSet(AICHAT_NewElectric)->getCount(), 1);

    // Without a section or a path nothing is made; such a set answers as an empty one.
    unnamed.Read("", path.c_str());
    unnamed.Read(nullptr, path.c_str());
    unnamed.Read("Default_Chat", "");
    unnamed.Read("Default_Chat", nullptr);
    EXPECT_FALSE(unnamed.IsRead());
    // Null even for a valid event, unlike the empty set that a missing file gives.
    EXPECT_EQ(unnamed.GetStringSet(AICHAT_NewElectric), nullptr);
    EXPECT_EQ(unnamed.Pick(AICHAT_NewElectric, stream), nullptr);
    EXPECT_EQ(once.Pick(AICHAT_NewElectric, stream), std::string("Sparks!"));
    EXPECT_EQ(once.Pick(AICHAT_NewElectric, stream), nullptr);
}

TEST_F(AIChatTest, PersonalityChatsInItsOwnVoiceThenTheDefaultsTakeOver)
{
    const std::string path = write("[Default_Chat]\nNewLoco=default one\nNewLoco=default two\n"
                                   "[Tycoon_Chat]\nNewLoco=mine one\nnewloco=mine two\nNewLoco=mine three\n");
    CPersonality person;
    EXPECT_EQ(person.PickChatLine(AICHAT_NewLoco, stream), nullptr); // no chat set yet
    EXPECT_EQ(stream.getDrawCount(), 0);

    // LoadChat finds the section through the short name, "Tycoon" giving Tycoon_Chat, so the name
    // has to be set first.
    person.m_sShortName = "Tycoon";
    person.LoadChat(path.c_str());
    CAIChatStringSet defaults;
    defaults.Read("Default_Chat", path.c_str());

    // The fallback order the chat composer uses: the personality's line, else a default one.
    std::set<std::string> own, fallback;
    // Eight rounds cover three own lines, then two defaults, then three rounds in which both sets
    // return null.
    for (int i = 0; i < 8; ++i)
    {
        if (const char* line = person.PickChatLine(AICHAT_NewLoco, stream))
            own.insert(line);
        else if (const char* d = defaults.Pick(AICHAT_NewLoco, stream))
            fallback.insert(d);
    }
    EXPECT_EQ(own, (std::set<std::string>{"mine one", "mine two", "mine three"}));
    EXPECT_EQ(fallback, (std::set<std::string>{"default one", "default two"}));

    // A second copy of the same personality has its own unused lines.
    CPersonality twin;
    twin.Copy(person);
    // Copy leaves the chat set behind but brings the short name, so LoadChat finds the same
    // section for the twin.
    EXPECT_EQ(twin.GetChatSet(), nullptr);
    twin.LoadChat(path.c_str());
    // All of the first personality's lines are used by now; getting all three again shows that use
    // is tracked per set.
    EXPECT_EQ(drain(*twin.GetChatSet(), AICHAT_NewLoco), own);
}

} // namespace
