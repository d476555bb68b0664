// The journal of a run's temporaries names only what a run of korven could
// have made, in the same folder; a later run removes a file it names only
// while that file is still the run's.
#include <gtest/gtest.h>

#include <string>

#include "bytes/temp_journal.h"

namespace {

// Builds journal texts, reads them with read_journal and asks fate_of what is to become of a file
// found under a name. Without a known header a text is no journal and yields no entries; under
// one, a line that does not parse is dropped and the others still count. The fate then rests on
// the entries for that name, on whether the run committed, and on the identity, time, owner, links
// and kind of the file found. The tests pass only strings and hand-made file_found values, so they
// need no files on disk.
TEST(TempJournal, ReadsBackWhatItWrote)
{
    // The identity's first number is the largest that 64 bits hold, and the target has a blank in
    // it: both must come back unchanged.
    std::string text = std::string(journal_header) + make_line(".korven-a1B2c3", 1700000000) +
                       made_line(".korven-a1B2c3", {2049, 77}) + taken_line(".korven-zzzzzz") +
                       aside_line(".korven-old-qwerty", {18446744073709551615u, 0}, "KORVEN 1.TLC") +
                       std::string(committed_line);
    journal_record r = read_journal(text);
    ASSERT_TRUE(r.is_journal);
    EXPECT_TRUE(r.committed);
    // Four, as the header and the committed line make no entry. An assertion, since the lines
    // below index up to 3.
    ASSERT_EQ(r.entries.size(), 4u);
    EXPECT_EQ(r.entries[0].step, journal_step::make);
    EXPECT_EQ(r.entries[0].since, 1700000000);
    EXPECT_EQ(r.entries[1].step, journal_step::made);
    EXPECT_EQ(r.entries[1].id, (file_id{2049, 77}));
    EXPECT_EQ(r.entries[2].step, journal_step::taken);
    EXPECT_EQ(r.entries[2].name, ".korven-zzzzzz");
    EXPECT_EQ(r.entries[3].step, journal_step::aside);
    EXPECT_EQ(r.entries[3].id, (file_id{18446744073709551615u, 0}));
    EXPECT_EQ(r.entries[3].target, "KORVEN 1.TLC");
    // Three names from four entries: make and made share .korven-a1B2c3, and the target of the
    // aside line is not counted.
    EXPECT_EQ(names_of(r).size(), 3u);
}

TEST(TempJournal, ReadsTheJournalsOfEarlierBuilds)
{
    // The earlier form has the identity first and no step, and is read as made. Only the first
    // line is kept: the second names an old output, and the third has seven characters after the
    // prefix instead of six.
    journal_record r = read_journal(std::string(first_journal_header) + "2049 77 .korven-a1B2c3\n" +
                                    "1 2 .korven-old-abcdef\n" + "1 2 .korven-abcdefg\n");
    ASSERT_TRUE(r.is_journal);
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].step, journal_step::made);
    EXPECT_EQ(r.entries[0].id, (file_id{2049, 77}));
    EXPECT_EQ(r.entries[0].name, ".korven-a1B2c3");
}

TEST(TempJournal, NamesNothingElse)
{
    const char *lines[] = {
        "made notes.korven-draft1 1 2\n", // a user's file of that look
        "made .korven-journal-abcdef 1 2\n", // a journal
        "made ../.korven-abcdef 1 2\n",   // another folder
        "made sub/.korven-abcd 1 2\n",
        "made .korven- 1 2\n",            // the prefix alone
        "made .korven-abcdef 1\n",        // no identity
        "made .korven-abcdef x 2\n",
        "made .korven-abcdef 1 2 3\n",
        "made  .korven-abcdef 1 2\n",
        "make .korven-abcdef\n",          // no time
        "make .korven-abcdef soon\n",
        "aside .korven-old-abcdef 1\n",
        "aside .korven-old-abcdef 1 2 \n",
        "remove .korven-abcdef 1 2\n",    // no such step
        "1 2 .korven-abcdef\n",           // the earlier form, under today's header
        "made .korven-abcdef 1 2",        // not whole: a run killed as it wrote it
    };
    // The valid header goes before each line, so an empty result can only come from the line
    // itself.
    for (const char *line : lines)
        EXPECT_TRUE(read_journal(std::string(journal_header) + line).entries.empty()) << line;
    // Without a header, nothing at all, and it is no journal.
    for (const char *text : {"made .korven-abcdef 1 2\n", "", "korven journal 3\n",
                             "korven temporaries 1 2 .korven-abcdef\n"}) {
        EXPECT_FALSE(read_journal(text).is_journal) << text;
        EXPECT_TRUE(read_journal(text).entries.empty()) << text;
    }
    // Without its newline the committed line does not count. Were it believed, an old output set
    // aside would be removed instead of named.
    EXPECT_FALSE(read_journal(std::string(journal_header) + "committed").committed);
}

TEST(TempJournal, RemovesOnlyWhatIsStillTheRuns)
{
    // The three identities differ only in their second number, so a match on the first alone would
    // show up as a wrong fate.
    const file_id made{1, 10}, old{1, 20}, other{1, 30};
    const int64_t since = 1000;
    // The defaults describe a file that passes every test, so a case switches off just one
    // property. The parameters run own, one_link, regular, but file_found takes regular before
    // own.
    auto file = [](file_id id, int64_t changed, bool own = true, bool one_link = true,
                   bool regular = true) {
        return file_found{true, regular, own, one_link, id, changed};
    };
    std::string made_text = std::string(journal_header) + make_line(".korven-aaaaaa", since) +
                            made_line(".korven-aaaaaa", made);
    // With no made line there is no identity to compare, so time and link count decide: a file
    // changed at 1000 goes, one changed at 999 was there before the line and stays.
    std::string unfinished = std::string(journal_header) + make_line(".korven-aaaaaa", since);
    // The taken line withdraws the claim of the make line: even a file changed at 1005 is kept.
    std::string taken = unfinished + taken_line(".korven-aaaaaa");
    // One name may hold either of two files here: the one the run made, before the rename, or the
    // old output, after it. The first is removed; the second is removed only if the run committed.
    std::string aside = std::string(journal_header) + make_line(".korven-old-bbbbbb", since) +
                        made_line(".korven-old-bbbbbb", made) +
                        aside_line(".korven-old-bbbbbb", old, "KORVEN.TLC");
    struct {
        std::string text;
        const char *name;
        file_found found;
        stale_fate fate;
        const char *why;
    } cases[] = {
        {made_text, ".korven-aaaaaa", file(made, since), stale_fate::remove, "the file it made"},
        {made_text, ".korven-aaaaaa", file(other, since), stale_fate::keep, "another file now"},
        {made_text, ".korven-aaaaaa", file(made, since, false), stale_fate::keep, "another user's"},
        {made_text, ".korven-aaaaaa", file(made, since, true, true, false), stale_fate::keep,
         "no regular file"},
        {made_text, ".korven-aaaaaa", file_found{}, stale_fate::keep, "gone"},
        {made_text, ".korven-cccccc", file(made, since), stale_fate::keep, "not named"},
        {unfinished, ".korven-aaaaaa", file(other, since), stale_fate::remove,
         "killed as it made it"},
        {unfinished, ".korven-aaaaaa", file(other, since - 1), stale_fate::keep,
         "older than the line"},
        {unfinished, ".korven-aaaaaa", file(other, since, true, false), stale_fate::keep,
         "a second name"},
        {unfinished, ".korven-aaaaaa", file(other, since, false), stale_fate::keep,
         "another user's"},
        {taken, ".korven-aaaaaa", file(other, since + 5), stale_fate::keep, "the name was taken"},
        {aside, ".korven-old-bbbbbb", file(made, since), stale_fate::remove,
         "killed before the rename"},
        {aside, ".korven-old-bbbbbb", file(old, since), stale_fate::name_as_old_output,
         "an old output of a run that did not commit"},
        {aside + std::string(committed_line), ".korven-old-bbbbbb", file(old, since),
         stale_fate::remove, "an old output of a run that committed"},
        {aside + std::string(committed_line), ".korven-old-bbbbbb", file(other, since),
         stale_fate::keep, "another file now"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fate_of(read_journal(c.text), c.name, c.found), c.fate) << c.why;
}

// A journal's name needs the prefix at its very start and six characters after it: Ab12cD passes,
// Ab12c is one short.
TEST(TempJournal, TellsAJournalByItsName)
{
    EXPECT_TRUE(is_journal_name(".korven-journal-Ab12cD"));
    EXPECT_FALSE(is_journal_name(".korven-journal-Ab12c"));
    EXPECT_FALSE(is_journal_name(".korven-Ab12cD"));
    EXPECT_FALSE(is_journal_name("x.korven-journal-Ab12cD"));
}

} // namespace
