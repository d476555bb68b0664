// korven /M on a real pseudo-terminal: one keypress answers, keys typed
// before the question do not, and the terminal is left as it was, also when
// the run is broken off with Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_files.h"

namespace {

const char session_log[] = "94-06-01  10:00:00  Telix Usage Log Opened.\r\n"
                           "94-06-01  10:00:10  First session.\r\n"
                           "94-06-01  10:01:00  Telix Usage Log Closed.\r\n"
                           "94-06-01  11:00:00  Telix Usage Log Opened.\r\n"
                           "94-06-01  11:00:10  Second session.\r\n"
                           "94-06-01  11:01:00  Telix Usage Log Closed.\r\n";

class OnATerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir_template[] = "/tmp/korven-pty-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        std::ofstream(dir + "/TELIX.USE", std::ios::binary) << session_log;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
    }

    void TearDown() override
    {
        close(master);
        close(slave);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }

    // Starts korven (/M unless told otherwise) with the terminal as its
    // controlling terminal.
    void start(const char *arg = "/M")
    {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(master);
            if (chdir(dir.c_str()) != 0 || login_tty(slave) != 0)
                _exit(127);
            execl(KORVEN_BINARY, "korven", arg, static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    // Reads what korven shows for at most ms milliseconds, or until it ends.
    void drain(int ms)
    {
        struct pollfd p = {master, POLLIN, 0};
        char buf[512];
        ssize_t n;
        while (poll(&p, 1, ms) > 0 && (n = read(master, buf, sizeof buf)) > 0)
            seen.append(buf, static_cast<size_t>(n));
    }

    // Reads what korven shows until text has appeared, for at most 10 s.
    bool wait_for(const std::string &text)
    {
        for (int i = 0; i < 100 && seen.find(text, from) == std::string::npos; i++)
            drain(100);
        size_t at = seen.find(text, from);
        if (at == std::string::npos)
            return false;
        from = at + text.size();
        return true;
    }

    void type(const char *keys) { ASSERT_GT(write(master, keys, strlen(keys)), 0); }

    // Waits for korven to end; its wait status.
    int finish()
    {
        int status = 0;
        for (int i = 0; i < 200; i++) {
            if (waitpid(child, &status, WNOHANG) == child) {
                // What it wrote last may still wait in the terminal when it
                // has gone: read until nothing more comes.
                drain(50);
                return status;
            }
            drain(50);
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return status;
    }

    bool terminal_as_before()
    {
        struct termios now;
        tcgetattr(slave, &now);
        return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
               now.c_oflag == before.c_oflag && now.c_cc[VMIN] == before.c_cc[VMIN];
    }

    std::string dir, seen;
    size_t from = 0;
    int master = -1, slave = -1;
    pid_t child = -1;
    struct termios before;
};

const char prompt[] = "Keep lines [Y/n] ? (Default : yes)";

TEST_F(OnATerminal, OneKeyAnswersAndKeysTypedAheadDoNot)
{
    // Typed before korven even started: dropped when the question comes.
    type("nnnn");
    start();
    ASSERT_TRUE(wait_for(prompt));
    type("n");
    ASSERT_TRUE(wait_for(prompt));
    type("y");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = session_log;
    const size_t second = log.find("94-06-01  11:00:00");
    EXPECT_EQ(read_file(dir + "/KORVEN.TRS"), log.substr(0, second));
    EXPECT_EQ(read_file(dir + "/KORVEN.USE"), log.substr(second));
    EXPECT_TRUE(terminal_as_before());
    // A person at the terminal is told which session, where it went, and
    // at the end how many went where.
    for (const char *said : {"Session 1 (94-06-01):", "Session 1: to the trash",
                             "Session 2 (94-06-01):", "Session 2: kept",
                             "1 sessions kept, 1 to the trash"})
        EXPECT_NE(seen.find(said), std::string::npos) << said;
}

// On a terminal whose locale is UTF-8, the session's code page 437 bytes
// are shown as their characters; the files keep the log's bytes.
TEST_F(OnATerminal, CodePage437IsShownInTheTerminalsCharacters)
{
    const std::string log = "94-06-01  10:00:00  Connected with : Caf\x82 \x9c\r\n"
                            "94-06-01  10:01:00  Telix Usage Log Closed.\r\n";
    write_file(dir + "/TELIX.USE", log);
    setenv("LC_ALL", "C.UTF-8", 1);
    start();
    unsetenv("LC_ALL");
    ASSERT_TRUE(wait_for(prompt));
    EXPECT_NE(seen.find("Caf\xc3\xa9 \xc2\xa3"), std::string::npos) << seen;
    type("y");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(read_file(dir + "/KORVEN.USE"), log);
}

// A session longer than the screen is shown a screenful at a time, a key
// showing the rest, before the question.
TEST_F(OnATerminal, ALongSessionIsShownAScreenfulAtATime)
{
    std::string log = "94-06-01  10:00:00  Telix Usage Log Opened.\r\n";
    for (int i = 0; i < 30; i++)
        log += "94-06-01  10:00:" + std::to_string(10 + i) + "  Line " + std::to_string(i) + "\r\n";
    log += "94-06-01  10:01:00  Telix Usage Log Closed.\r\n";
    write_file(dir + "/TELIX.USE", log);
    start();
    ASSERT_TRUE(wait_for("-- more: any key --"));
    EXPECT_EQ(seen.find(prompt), std::string::npos);
    EXPECT_EQ(seen.find("Line 29"), std::string::npos);
    type(" ");
    ASSERT_TRUE(wait_for(prompt));
    EXPECT_NE(seen.find("Line 29"), std::string::npos);
    type("y");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir + "/KORVEN.USE"), log);
}

// The names in dir, sorted.
std::string folder_listing(const std::string &dir)
{
    std::string cmd = "ls -A '" + dir + "'";
    std::string names;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            names.append(buf, n);
        pclose(p);
    }
    return names;
}

TEST_F(OnATerminal, BrokenOffAtTheQuestionLeavesTerminalAndFilesAsTheyWere)
{
    const struct {
        const char *how;
        int sig;
    } cases[] = {{"ctrl-c", SIGINT}, {"sigterm", SIGTERM}};
    for (const auto &c : cases) {
        std::ofstream(dir + "/KORVEN.USE", std::ios::binary) << "kept by an earlier run\r\n";
        seen.clear();
        from = 0;
        start();
        ASSERT_TRUE(wait_for(prompt)) << c.how;
        type("y");
        ASSERT_TRUE(wait_for(prompt)) << c.how;
        usleep(200 * 1000); // korven is waiting for the key in raw mode by now
        if (c.sig == SIGINT)
            type("\x03");
        else
            kill(child, SIGTERM);
        int status = finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << c.how;
        EXPECT_EQ(WTERMSIG(status), c.sig) << c.how;
        EXPECT_TRUE(terminal_as_before()) << c.how;
        EXPECT_EQ(read_file(dir + "/KORVEN.USE"), "kept by an earlier run\r\n") << c.how;
        EXPECT_EQ(folder_listing(dir), "KORVEN.USE\nTELIX.USE\n") << c.how;
    }
}

} // namespace

namespace {

// Its messages begin with a newline, so korven ends the terminal's line
// itself: the shell's prompt does not land after the last message. A pipe
// gets the bytes as they are (the end-to-end cases compare them).
// A plain run leaves what the terminal shows as it is; only the dialogue of
// /M clears the screen, for the sessions it shows.
TEST_F(OnATerminal, OnlyTheDialogueClearsTheScreen)
{
    start("/V");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(seen.find("Done"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\033[2J"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\033[H"), std::string::npos) << seen;

    seen.clear();
    from = 0;
    start("/M");
    ASSERT_TRUE(wait_for(prompt)) << seen;
    EXPECT_NE(seen.find("\033[2J"), std::string::npos) << seen;
    type("y");
    ASSERT_TRUE(wait_for(prompt)) << seen;
    type("y");
    finish();
}

TEST_F(OnATerminal, TheLastMessageEndsItsLine)
{
    remove((dir + "/TELIX.USE").c_str());
    start("/Umissing.use");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string last = "Cannot open default TELIX.USE";
    ASSERT_GE(seen.size(), last.size() + 2) << seen;
    EXPECT_EQ(seen.substr(seen.size() - last.size() - 2), last + "\r\n") << seen;
}

// A message that quotes the user's text shows its control bytes as '?' on
// a terminal, so that a tariff's line cannot retitle or recolour it; into a
// file the bytes stay as they are.
TEST_F(OnATerminal, AMessageSendsNoControlBytesToTheTerminal)
{
    std::ofstream(dir + "/KORVEN.PAY", std::ios::binary) << "555-  \033]2;PWNED\a\r\n";
    start("/Ux\033[31m.use");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(seen.find("\033]2"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\033[31m"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\a'), std::string::npos) << seen;
    EXPECT_NE(seen.find("Incomplete tariff line ignored : 555-  ?]2;PWNED?"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("Cannot open x?[31m.use file"), std::string::npos) << seen;

    std::string cmd = "cd '" + dir + "' && " + KORVEN_BINARY + " > /dev/null 2> err.txt";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream in(dir + "/err.txt", std::ios::binary);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("555-  \033]2;PWNED\a"), std::string::npos) << err;
}

} // namespace
