// The journal of a run's temporaries names only what a run of korven could
// have made: its own temporaries, by identity, in the same folder.
#include <gtest/gtest.h>

#include <string>

#include "bytes/temp_journal.h"

namespace {

TEST(TempJournal, ReadsBackWhatItWrote)
{
    std::string text = std::string(journal_header) + journal_line({2049, 77}, ".korven-a1B2c3") +
                       journal_line({18446744073709551615u, 0}, ".korven-zzzzzz");
    auto entries = read_journal(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, (file_id{2049, 77}));
    EXPECT_EQ(entries[0].name, ".korven-a1B2c3");
    EXPECT_EQ(entries[1].id, (file_id{18446744073709551615u, 0}));
}

TEST(TempJournal, NamesNothingElse)
{
    const char *lines[] = {
        "1 2 notes.korven-draft1\n",      // a user's file of that look
        "1 2 .korven-old-abcdef\n",        // an old output set aside
        "1 2 .korven-journal-abcdef\n",    // a journal
        "1 2 ../.korven-abcdef\n",         // another folder
        "1 2 sub/.korven-abcd\n",
        "1 2 .korven-abcdefg\n",           // not six characters
        "1 2 .korven-abcde\n",
        "1 .korven-abcdef\n",              // no identity
        "x 2 .korven-abcdef\n",
        "1 2  .korven-abcdef\n",
        "1 2 .korven-abcdef",              // not whole
    };
    for (const char *line : lines)
        EXPECT_TRUE(read_journal(std::string(journal_header) + line).empty()) << line;
    // Without the header, nothing at all.
    EXPECT_TRUE(read_journal("1 2 .korven-abcdef\n").empty());
    EXPECT_TRUE(read_journal("").empty());
}

TEST(TempJournal, TellsAJournalByItsName)
{
    EXPECT_TRUE(is_journal_name(".korven-journal-Ab12cD"));
    EXPECT_FALSE(is_journal_name(".korven-journal-Ab12c"));
    EXPECT_FALSE(is_journal_name(".korven-Ab12cD"));
    EXPECT_FALSE(is_journal_name("x.korven-journal-Ab12cD"));
}

} // namespace
