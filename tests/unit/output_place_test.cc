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

// A new empty file of that mode.
void make_file(const std::string &path, mode_t mode)
{
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
    chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The mode of a temporary made at the place, in its folder dir.
mode_t made_mode(const output_place &p, const scratch_folder &dir)
{
    std::string made;
    FILE *fp = create_file_at(p, ".korven-", made, true);
    EXPECT_NE(fp, nullptr);
    if (fp == nullptr)
        return 0;
    fclose(fp);
    return mode_of(dir.at(made));
}

TEST(OutputPlace, TheModeIsTheWalksNotALinksPlantedAfter)
{
    scratch_folder dir;
    make_file(dir.at("x.tlc"), 0640);
    make_file(dir.at("bait"), 06777);

    output_place p;
    ASSERT_EQ(find_output_place(dir.at("x.tlc").c_str(), p), place_found::found);
    // Between the walk and the temporary, the name becomes a link to bait.
    ASSERT_EQ(unlink(dir.at("x.tlc").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("bait").c_str(), dir.at("x.tlc").c_str()), 0);
    EXPECT_FALSE(is_writable_at(p)) << "a link the walk did not accept is no place to write";
    EXPECT_EQ(made_mode(p, dir), 0640u);
    release_place(p);
}

TEST(OutputPlace, ANewOutputNeverTakesTheSetIdBits)
{
    scratch_folder dir;
    make_file(dir.at("x.tlc"), 06755);
    output_place p;
    ASSERT_EQ(find_output_place(dir.at("x.tlc").c_str(), p), place_found::found);
    EXPECT_EQ(made_mode(p, dir), 0755u);
    release_place(p);

    // A name that was not there takes the umask's mode, whatever is put
    // there after the walk.
    ASSERT_EQ(find_output_place(dir.at("new.tlc").c_str(), p), place_found::found);
    ASSERT_EQ(symlink(dir.at("x.tlc").c_str(), dir.at("new.tlc").c_str()), 0);
    mode_t mask = umask(022);
    EXPECT_EQ(made_mode(p, dir), 0644u);
    umask(mask);
    release_place(p);
}

} // namespace
