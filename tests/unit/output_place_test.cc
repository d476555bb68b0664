// A new output's permissions come from what the walk found at its name,
// never from a link put there after the walk: the name is swapped for a
// link between the walk and the making of the temporary, in the test's own
// steps rather than by a race.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bytes/output_place.h"

namespace {

struct scratch_folder {
    std::string path;
    scratch_folder()
    {
        char pattern[] = "/tmp/korven-place-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~scratch_folder()
    {
        end_journals();
        std::string rm = "rm -rf '" + path + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    std::string at(const std::string &name) const { return path + "/" + name; }
};

mode_t mode_of(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(OutputPlace, TheModeIsTheWalksNotALinksPlantedAfter)
{
    scratch_folder dir;
    FILE *f = fopen(dir.at("x.tlc").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod(dir.at("x.tlc").c_str(), 0640);
    f = fopen(dir.at("bait").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod(dir.at("bait").c_str(), 06777);

    output_place p;
    ASSERT_EQ(find_output_place(dir.at("x.tlc").c_str(), p), place_found::found);
    // Between the walk and the temporary, the name becomes a link to bait.
    ASSERT_EQ(unlink(dir.at("x.tlc").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("bait").c_str(), dir.at("x.tlc").c_str()), 0);
    EXPECT_FALSE(is_writable_at(p)) << "a link the walk did not accept is no place to write";
    std::string made;
    FILE *fp = create_file_at(p, ".korven-", made, true);
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(mode_of(dir.at(made)), 0640u);
    release_place(p);
}

TEST(OutputPlace, ANewOutputNeverTakesTheSetIdBits)
{
    scratch_folder dir;
    FILE *f = fopen(dir.at("x.tlc").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod(dir.at("x.tlc").c_str(), 06755);
    output_place p;
    ASSERT_EQ(find_output_place(dir.at("x.tlc").c_str(), p), place_found::found);
    std::string made;
    FILE *fp = create_file_at(p, ".korven-", made, true);
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(mode_of(dir.at(made)), 0755u);
    release_place(p);

    // A name that was not there takes the umask's mode, whatever is put
    // there after the walk.
    ASSERT_EQ(find_output_place(dir.at("new.tlc").c_str(), p), place_found::found);
    ASSERT_EQ(symlink(dir.at("x.tlc").c_str(), dir.at("new.tlc").c_str()), 0);
    mode_t mask = umask(022);
    fp = create_file_at(p, ".korven-", made, true);
    umask(mask);
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(mode_of(dir.at(made)), 0644u);
    release_place(p);
}

} // namespace
