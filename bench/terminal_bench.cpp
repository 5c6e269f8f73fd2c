// Runs the real plixcfg and dialog --menu side by side on 80 x 25
// pseudo-terminals under TERM=xterm-256color (the first frame under
// tmux-256color too) and prints what each costs: bytes per screen change,
// bursts and first frames, idle output and CPU, start-up time and memory.
// The figures depend on the machine; they belong here, never in a test.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lower_bound.h"
#include "terminfo_caps.h"
#include "vterm_harness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::TermKey;
using e2e::TermSession;

namespace {

// The title shared by both programs. dialog gets it through --title and plixcfg draws it itself,
// so one search string recognises either first frame. If plixcfg's wording changes, this has to
// change with it, or each start ends in the "no first frame" error.
constexpr const char* kHeading = "Plix User v1.0; Configuration";
constexpr const char* kTerm = "xterm-256color";
// The prompt of dialog's second widget, and also the text MeasurePeaks waits for after Enter. Both
// uses share this constant, so the wait cannot drift from what is drawn.
constexpr const char* kDialogNext = "Message area to post answers to";
// 60 characters, the origin line's length.
constexpr const char* kPasted = "Plix BBS: the new-user door, online day and night since 1994";

// What the command line can change. The paths to plixcfg and plixconf come from the build, while
// dialog, git and tmux are plain names looked up on PATH. The counts come through ParseOptions'
// number check, so a given value is at least 1 and no sample loop fed by one runs empty.
struct Options {
    std::string plixcfg = PLIXCFG_PATH;
    std::string dialog = "dialog";
    std::string plixconf = PLIXCONF_PATH;
    std::string git = "git";
    std::string tmux = "tmux";
    int commandSamples = 200;  // runs of each command line, plixconf's and git's alternating
    int idleSeconds = 60;
    int samples = 5;
    int startSamples = 60;  // start-up timings, each kind, interleaved with dialog's
    bool startOnly = false;  // only the start-up timings (a quick look)
    bool memoryOnly = false;  // only the peak-memory runs
    bool tmuxOnly = false;    // only the first frame through tmux
    int memorySamples = 21;   // peak-memory runs, each program, interleaved
    std::string sessionJson;  // Google Benchmark's JSON from session_bench
    std::string results;      // where to write the markdown report too
    bool verbose = false;
};

// Ends the process with 2, so a caller can tell a wrong command line from a run that failed, for
// which main returns 1. It does not return, which lets the lambdas in ParseOptions call it where
// they would otherwise need a value.
[[noreturn]] void Usage() {
    std::cerr << "usage: terminal_bench [--plixcfg PATH] [--dialog PATH] [--plixconf PATH] [--idle-seconds N] [--samples N]\n"
                 "                      [--start-samples N] [--command-samples N]\n"
                 "                      [--memory-samples N] [--session-json FILE] [--results FILE] [--verbose]\n"
                 "                      [--start-only | --memory-only | --tmux-only]\n";
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the word after the option and moves i onto it, so the loop does not read that word
        // as an option of its own. An option given last, with nothing after it, ends in Usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage();
            return argv[++i];
        };
        // Accepts whole decimal numbers from 1 to 100000. "60" passes; "60s" leaves end on the s
        // and is refused, and so is "0". A number too large for long comes back from strtol as
        // LONG_MAX, which the upper limit catches before the narrowing to int.
        auto number = [&]() {
            const std::string v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 100000) Usage();
            return int(n);
        };
        if (a == "--plixcfg") o.plixcfg = value();
        else if (a == "--dialog") o.dialog = value();
        else if (a == "--plixconf") o.plixconf = value();
        else if (a == "--command-samples") o.commandSamples = number();
        else if (a == "--idle-seconds") o.idleSeconds = number();
        else if (a == "--samples") o.samples = number();
        else if (a == "--start-samples") o.startSamples = number();
        else if (a == "--session-json") o.sessionJson = value();
        else if (a == "--results") o.results = value();
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--start-only") o.startOnly = true;
        else if (a == "--memory-only") o.memoryOnly = true;
        else if (a == "--tmux-only") o.tmuxOnly = true;
        else if (a == "--memory-samples") o.memorySamples = number();
        else Usage();
    }
    return o;
}

// ---- the child as /proc sees it ----

std::string ReadProc(pid_t pid, const char* file) {
    // A process that has gone, or a file the kernel does not offer, gives an empty string and no
    // error. The readers below turn that into NAN, nullopt or -1, each in its own way.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// utime + stime, in seconds.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadProc(pid, "stat");
    // The second field is the program's name in brackets, and it may itself hold spaces or
    // brackets. Counting therefore starts after the last ')': two characters further on is field
    // 3, from where the fields are plain words split by blanks.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return NAN;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) in >> field;
    in >> utime >> stime;
    // The kernel counts these in clock ticks, so the result is coarse. At 100 ticks a second one
    // tick is 0.01 s, which over a 60 s window already shows as about 0.017 %. SchedSeconds gives
    // the finer figure where it can.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Time on the CPU to the nanosecond, where the kernel keeps it.
std::optional<double> SchedSeconds(pid_t pid) {
    std::istringstream in(ReadProc(pid, "schedstat"));
    unsigned long long ns = 0;
    // The first number of schedstat is the time spent running, in nanoseconds. Nothing readable
    // means a kernel without these statistics, and the report then leaves that row out.
    if (!(in >> ns)) return std::nullopt;
    return double(ns) / 1e9;
}

// Reads one "Key:   1234 kB" line of /proc/PID/status. The search includes the newline before the
// key, so the key matches only at the start of a line; the + 2 steps over that newline and the
// colon. strtol skips the blanks and stops at the unit. A key that is not found gives -1.
long StatusKb(pid_t pid, const char* key) {
    const std::string status = ReadProc(pid, "status");
    const auto at = status.find(std::string("\n") + key + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + std::strlen(key) + 2, nullptr, 10);
}

// ---- sessions ----

using Answer = e2e::TermOptions::CursorAnswer;

// Starts plixcfg in dir, where it finds or creates CONFIG.PX, so the choice of folder decides
// whether a start includes making that file. The answer argument sets how the emulated terminal
// treats the cursor query, which plixcfg waits on and dialog does not.
std::unique_ptr<TermSession> StartPlixcfg(const Options& o, const std::filesystem::path& dir,
                                         const char* term = kTerm, Answer answer = Answer::Repeats) {
    e2e::TermOptions t;
    t.argv = {o.plixcfg};
    t.cwd = dir;
    t.env = {{"TERM", std::string(term)}};
    t.cursorAnswer = answer;
    return std::make_unique<TermSession>(t);
}

// With next, Enter on the menu opens a second screen in the same process,
// as Enter on plixcfg's menu does.
std::unique_ptr<TermSession> StartDialog(const Options& o, const std::filesystem::path& home, const char* term = kTerm,
                                         Answer answer = Answer::Repeats, bool next = false) {
    e2e::TermOptions t;
    t.cursorAnswer = answer;
    // The same seven items and heading as plixcfg's main menu, in a box of about its size.
    t.argv = {o.dialog, "--title", kHeading, "--menu", "", "14", "45", "7",
              "1", "Edit Questionnaire", "2", "System", "3", "Colours",
              "4", "Area to Post message to new users", "5", "Origin Line",
              "6", "Message Area to post Answers", "7", "Exit"};
    // --and-widget chains a second dialog box after the menu within one process. Without it Enter
    // would end dialog, and there would be no process left whose memory could be read after the
    // key.
    if (next) t.argv.insert(t.argv.end(), {"--and-widget", "--inputbox", kDialogNext, "8", "70", ""});
    t.cwd = home;
    // No .dialogrc of the user's: dialog as it comes.
    t.env = {{"HOME", home.string()}, {"DIALOGRC", std::nullopt}, {"TERM", std::string(term)}};
    return std::make_unique<TermSession>(t);
}

// dialog's one-line text field, for what a typed character costs there.
// Its field takes at most as many characters as the origin line (60).
std::unique_ptr<TermSession> StartDialogInput(const Options& o, const std::filesystem::path& home) {
    e2e::TermOptions t;
    t.argv = {o.dialog, "--title", kHeading, "--max-input", "60", "--inputbox",
              "Origin to be inserted into Any Messages", "8", "70", ""};
    t.cwd = home;
    t.env = {{"HOME", home.string()}, {"DIALOGRC", std::nullopt}, {"TERM", std::string(kTerm)}};
    return std::make_unique<TermSession>(t);
}

// Milliseconds from t0 to the last byte of the first frame: the heading is
// on the screen and the output has paused. Not "settled": what the program
// does after drawing (plixcfg's flushes) is not part of the frame. Bytes are
// read as they come, like a terminal's, each timed at its read; the screen is
// looked at only in a pause, so a program that writes in many pieces is not
// timed late by the looking.
double FirstFrameMs(TermSession& t, Clock::time_point t0, int row) {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        // One pass reads what has arrived, then checks for a pause of 3 ms since the last byte.
        // The pause serves only to detect the end: with the last byte at 12.0 ms and the check
        // succeeding at 15.2 ms, the result is 12.0. A row above 0 limits the search to that row,
        // and 0 looks through the whole screen.
        t.Running();  // reads what the child wrote
        const bool quiet = t.BytesWritten() > 0 && Clock::now() - t.LastOutputAt() >= 3ms;
        if (quiet && (row > 0 ? t.RowText(row).find(kHeading) != std::string::npos : t.FindRow(kHeading) > 0))
            return std::chrono::duration<double, std::milli>(t.LastOutputAt() - t0).count();
        t.WaitForOutput(1ms);
    }
    // Ten seconds without a recognised frame is an error, not a slow sample. The screen text goes
    // into the message because it usually shows what the program printed in place of its menu.
    throw std::runtime_error("no first frame:\n" + t.ScreenText());
}

// plixcfg draws its heading on row 8, so asking for that row ties the wait to the main menu's
// layout. For dialog the row is given as 0, as in FirstFrameMs, since its box is placed by dialog
// itself.
bool PlixcfgReady(TermSession& t) { return t.WaitForText(kHeading, 8, 10s); }
bool DialogReady(TermSession& t) { return t.WaitForText(kHeading, 0, 10s); }

// Bytes from the start to the settled first frame.
size_t FirstFrame(std::unique_ptr<TermSession> t, bool plixcfg) {
    // The session is taken by value and ends with this call, so the caller can start the next
    // program in the same folder at once. The count runs from the process's first byte and so
    // includes whatever it sends to set up the terminal before it draws.
    if (!(plixcfg ? PlixcfgReady(*t) : DialogReady(*t))) throw std::runtime_error("no first frame:\n" + t->ScreenText());
    t->Settle();
    return t->BytesWritten();
}

// Copies the emulator's screen into the form LowerBound reads. It has to be a copy: the session's
// screen keeps changing as output is read, while a step needs its before and after side by side.
bench::Snapshot Capture(const TermSession& t) {
    bench::Snapshot s(t.cols(), t.rows());
    for (int row = 1; row <= t.rows(); ++row)
        for (int col = 1; col <= t.cols(); ++col) {
            const e2e::Cell c = t.CellAt(col, row);
            bench::ScreenCell& out = s.At(col, row);
            out.text = c.text;
            out.fg = c.fg;
            out.bg = c.bg;
            out.bold = c.bold;
            out.underline = c.underline;
            out.reverse = c.reverse;
        }
    s.cursorCol = t.CursorCol();
    s.cursorRow = t.CursorRow();
    s.cursorVisible = t.CursorVisible();
    s.cursorShape = t.CursorShape();
    return s;
}

// The right-hand end of row 24, where plixcfg keeps its clock. Measure compares this text from
// before and after a step to see whether a second passed in between. The row is fixed, so the
// snapshot must have at least 24 rows.
std::string TimeText(const bench::Snapshot& s) {
    std::string out;
    for (int col = 60; col <= s.cols; ++col) out += s.At(col, 24).text;
    return out;
}

// Waits for plixcfg's status line to show a new second, so that a step taken
// right after has most of a second before the clock writes again.
void SyncToTick(TermSession& t) {
    // Output still on its way from the last step is read before the mark is set; otherwise those
    // bytes would pass for the tick. After the mark, any output at all counts as the clock's.
    t.Settle();
    t.Mark();
    // Three seconds leave room for more than two ticks. If nothing comes by then the function
    // returns without an error, so a caller can go on with a screen that has no clock running.
    const auto deadline = Clock::now() + 3s;
    while (t.BytesSinceMark() == 0 && Clock::now() < deadline) {
        t.Running();
        std::this_thread::sleep_for(1ms);
    }
    // The loop ends at the first byte of the tick. The rest of it has to be on the screen before
    // the caller takes a snapshot or sets a mark of its own.
    t.Settle();
}

// The result of one measured action: the bytes written, the screens on either side of it for
// LowerBound, and in ok what the caller's done() returned for the attempt the figures come from.
struct Step {
    size_t bytes = 0;
    bench::Snapshot before, after;
    bool ok = true;
};

// One step: the bytes the child writes from the key to the settled screen.
// With a clock on screen (plixcfg) a step that caught a tick is undone and
// taken again.
Step Measure(TermSession& t, bool clock, const std::function<void()>& act, const std::function<bool()>& done,
             const std::function<void()>& undo = {}) {
    Step s;
    // At most four attempts. Right after a tick a step has nearly a second to itself, so a second
    // attempt is needed only when the step was slow to settle.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (clock) SyncToTick(t);
        else t.Settle();
        // The snapshot and the mark are taken back to back on a settled screen, so the bytes
        // counted later are those that lead from before to after. Anything that made the program
        // write between the two would break that match.
        s.before = Capture(t);
        t.Mark();
        act();
        // done() waits for the screen the action should lead to, and Settle then collects what
        // follows it. The byte count is read only after both, since reading it when the awaited
        // text first appears would cut off the tail of the redraw.
        s.ok = done();
        t.Settle();
        s.bytes = t.BytesSinceMark();
        s.after = Capture(t);
        // A step is kept when there is no clock, when the clock reads the same on both sides, or
        // when there is no way back. With 12:00:07 before and 12:00:08 after, the bytes include a
        // tick, so the action is undone and repeated. An undo must restore the screen the action
        // started from, or the repeat measures something else.
        if (!clock || TimeText(s.before) == TimeText(s.after) || !undo) return s;
        undo();
    }
    return s;
}

// The done() for actions with no particular text to wait for, such as a bar move: the screen
// counts as reached once the output has come to rest.
bool SettleOk(TermSession& t) { return t.Settle(); }

// ---- the first frame through tmux ----

// The program in a private tmux server (no status line: the window is the
// whole 80 x 25), so that the time covers the server's start and its
// redraw at the client's pty, for either program alike.
std::unique_ptr<TermSession> StartInTmux(const Options& o, const std::filesystem::path& socket,
                                         const std::filesystem::path& conf, std::vector<std::string> argv,
                                         const std::filesystem::path& cwd,
                                         std::map<std::string, std::optional<std::string>> env) {
    // -S gives the server a socket of its own and -f a configuration of its own, so neither a tmux
    // the user has running nor their settings take part. The program's own argument list follows
    // new-session word by word.
    e2e::TermOptions t;
    t.argv = {o.tmux, "-S", socket.string(), "-f", conf.string(), "new-session"};
    t.argv.insert(t.argv.end(), argv.begin(), argv.end());
    t.cwd = cwd;
    // A benchmark started from inside tmux inherits TMUX, and tmux refuses to start a session
    // nested in another while that is set. Taking it out of the child's environment lets the run
    // work from there as well.
    env["TMUX"] = std::nullopt;
    t.env = std::move(env);
    return std::make_unique<TermSession>(t);
}

// The tmux server runs in the background, detached from the client that started it, so closing the
// client's terminal does not end it. It has to be told through its socket. A fork that fails
// leaves the server running and is not reported.
void KillTmuxServer(const Options& o, const std::filesystem::path& socket) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp(o.tmux.c_str(), o.tmux.c_str(), "-S", socket.c_str(), "kill-server", static_cast<char*>(nullptr));
        // Reached only when tmux could not be started. _exit leaves out the exit handlers and the
        // stream buffers copied from the parent, which would otherwise run or be written a second
        // time; 127 is the shell's status for a command not found.
        _exit(127);
    }
    // Waiting here keeps the next sample from starting while this server is still being told to
    // stop, and it collects the child so that none pile up over the rounds.
    if (pid > 0) waitpid(pid, nullptr, 0);
}

// The first frame through tmux, the two programs alternating: from the
// start of the tmux client to the frame's last byte at its pty.
void TimeInTmux(const Options& o, const std::filesystem::path& plixDir, const std::filesystem::path& dialogHome,
                std::vector<double>& plixTmux, std::vector<double>& dialogTmux) {
    e2e::ScratchDir tmuxDir;
    const std::filesystem::path conf = tmuxDir / "tmux.conf";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the first tmux reads it. With the status line off the window keeps all 25 rows, which
    // is what keeps plixcfg's heading on row 8.
    std::ofstream(conf) << "set -g status off\nset -g default-terminal tmux-256color\n";
    for (int i = 0; i < o.startSamples; ++i) {
        for (bool plixcfg : {true, false}) {
            // A socket per sample, s0p, s0d, s1p and so on, means each run starts its server from
            // nothing. With a shared name a later client could join a server already up, and the
            // server's start would drop out of the time.
            const std::filesystem::path socket = tmuxDir / ("s" + std::to_string(i) + (plixcfg ? "p" : "d"));
            const auto t0 = Clock::now();
            // Both as several words, so tmux starts each itself: a command of one
            // word goes through the shell, whose start was counted as plixcfg's.
            auto t = plixcfg ? StartInTmux(o, socket, conf, {o.plixcfg, "-C", plixDir.string()}, plixDir, {{"TERM", kTerm}})
                             : StartInTmux(o, socket, conf,
                                           {o.dialog, "--title", kHeading, "--menu", "", "14", "45", "7", "1",
                                            "Edit Questionnaire", "2", "System", "3", "Colours", "4",
                                            "Area to Post message to new users", "5", "Origin Line", "6",
                                            "Message Area to post Answers", "7", "Exit"},
                                           dialogHome,
                                           {{"TERM", kTerm}, {"HOME", dialogHome.string()}, {"DIALOGRC", std::nullopt}});
            (plixcfg ? plixTmux : dialogTmux).push_back(FirstFrameMs(*t, t0, plixcfg ? 8 : 0));
            // The program runs under the server, not under the client this session holds. Stopping
            // the server first ends plixcfg as well, so it does not stay behind in plixDir, where
            // the next round starts another one. The client's session is dropped after that.
            KillTmuxServer(o, socket);
            t.reset();
        }
    }
}

// ---- plixconf against git config ----

// Wall time of one run of a command, its output thrown away, in milliseconds.
double RunMs(const std::vector<std::string>& argv) {
    // posix_spawnp wants an array of char* that ends in a null pointer, but it does not write to
    // the strings, so the const_cast changes nothing. The pointers refer into argv, which must
    // therefore stay as it is until the child has started.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The clock starts once the argument list and the redirections are ready, and stops when
    // waitpid has returned. The time thus covers creating the process, its run and its exit, but
    // none of the preparation.
    const auto t0 = Clock::now();
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number directly. An exception here ends the benchmark,
    // because a missing program leaves nothing to compare.
    if (err != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // A signal can interrupt the wait before the child has ended; the call is then simply
    // repeated. Any other failure leaves the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A run that was killed or returned non-zero did not do the work being timed, often finishing
    // sooner than a real one. Throwing keeps its time out of the medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " " + argv[argv.size() > 1 ? 1 : 0] + " failed");
    return ms;
}

// Runs the command through the shell and returns its standard output byte for byte, line ends
// included, since WriteGitForm splits it into lines. A command that cannot be started gives an
// empty string.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The record's keys and values as a git config file, the same settings in
// git's form: the door's keys in [door], each question in [question "N"].
void WriteGitForm(const Options& o, const std::filesystem::path& dir, const std::filesystem::path& file) {
    // Builds git's file from what plixconf exports, so both tools later read the same settings.
    // The line OriginLine = "Hello" becomes door.OriginLine with the value Hello; after the second
    // [[Question]] heading, keys go to question.2, which git writes as [question "2"].
    std::istringstream in(Output("'" + o.plixconf + "' -C '" + dir.string() + "' export"));
    std::string section = "door";
    int question = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("[[Question]]", 0) == 0) {
            section = "question." + std::to_string(++question);
            continue;
        }
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        // Takes off the outer quotes only and leaves the text between them untouched. The length
        // check keeps a value that is a single quote mark from counting as both the opening and
        // the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // RunMs serves here only to run git and to throw if it refuses a key; the time it returns
        // is dropped. This means one git process per setting, all before the timed runs begin.
        RunMs({o.git, "config", "--file", file.string(), section + "." + line.substr(0, eq), value});
    }
}

// One operation as a command line for each tool. goal is the highest allowed ratio of the medians,
// plixconf's over git's: with 0.9 and git at 2.00 ms, plixconf has to stay within 1.80 ms. mine
// collects plixconf's times and theirs git's.
struct CommandPair {
    const char* what;
    std::vector<std::string> plixconf, git;
    double goal;
    std::vector<double> mine, theirs;
};

// ---- peak memory ----

struct Peaks {
    // Kibibytes, one entry per sample. The frame and next figures at the same index come from the
    // same process, and VmHWM is a high-water mark that does not fall, so next includes everything
    // reached up to the first frame.
    std::vector<double> plixFrame, dialogFrame, plixNext, dialogNext;
};

// Peak resident memory (VmHWM) of each program at its first frame and after
// the same five Downs and Enter: both bars move through five items (neither
// wraps) and Enter opens the sixth item's screen. Fresh processes, the two
// alternating, CONFIG.PX there.
Peaks MeasurePeaks(const Options& o, const std::filesystem::path& dir, const std::filesystem::path& home) {
    Peaks p;
    // Settling after each Down gives both programs five separate redraws, not one combined one.
    // The reading waits for the new screen to be complete, so that whatever memory its drawing
    // needed is already in the peak.
    auto after = [](TermSession& t, bool plixcfg) {
        for (int i = 0; i < 5; ++i) {
            t.Press(TermKey::Down);
            t.Settle();
        }
        t.Press(TermKey::Enter);
        if (!t.WaitForText(plixcfg ? "Area to Post Answers : " : kDialogNext))
            throw std::runtime_error("Enter on the sixth item did not open its screen:\n" + t.ScreenText());
        t.Settle();
        return double(StatusKb(t.pid(), "VmHWM"));
    };
    for (int i = 0; i < o.memorySamples; ++i) {
        {
            // The block ends this plixcfg before dialog is started, so only one of the two runs at
            // a time and the folder is free again for the next round's start.
            auto t = StartPlixcfg(o, dir);
            if (!PlixcfgReady(*t)) throw std::runtime_error("plixcfg did not start:\n" + t->ScreenText());
            t->Settle();
            p.plixFrame.push_back(double(StatusKb(t->pid(), "VmHWM")));
            p.plixNext.push_back(after(*t, true));
        }
        {
            auto t = StartDialog(o, home, kTerm, Answer::Repeats, true);
            if (!DialogReady(*t)) throw std::runtime_error("dialog did not start:\n" + t->ScreenText());
            t->Settle();
            p.dialogFrame.push_back(double(StatusKb(t->pid(), "VmHWM")));
            p.dialogNext.push_back(after(*t, false));
        }
    }
    return p;
}

// ---- the report ----

struct Row {
    // One line of the report, already formatted. other holds dialog's or git's figure or the lower
    // bound, depending on the row, and a dash stands where a row has no goal or nothing to compare
    // with.
    std::string figure, plixcfg, other, ratio, goal, met;
};

// A value that could not be measured arrives as NAN, from an empty sample list or an unreadable
// /proc file, and prints as a dash instead of "nan".
std::string Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "—";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Above 1 means plixcfg or plixconf cost more: 20 against 16 gives 1.25. A zero or NAN divisor
// fails b > 0 and gives a dash, which covers a bound of no bytes.
std::string Ratio(double a, double b) { return b > 0 && std::isfinite(a) ? Fixed(a / b, 2) : "—"; }

// A missed goal is set in bold so it stands out in the markdown table. Comparisons with NAN are
// false, so a figure that could not be taken shows as missed, not as met.
std::string Yes(bool met) { return met ? "yes" : "**no**"; }

// Works on its own copy, because sorting would otherwise lose the order in which the samples were
// taken. With an even count it averages the middle two: 1, 2, 4, 9 gives 3. A single slow run
// barely moves it, which suits the timings.
double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Used for byte counts, where each of the moves should weigh in. Unlike a time, an expensive step
// there is the program's own doing and not noise from the machine.
double Mean(const std::vector<double>& v) {
    if (v.empty()) return NAN;
    double sum = 0;
    for (double x : v) sum += x;
    return sum / double(v.size());
}

// Like Output, but trailing line ends and blanks are cut so that the text can stand in the middle
// of a sentence. MachineNote uses it for dialog's version.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. The stream is
// tested after the reads, so a missing or short file gives "unknown".
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "unknown";
}

std::string MachineNote(const Options& o) {
    std::string cpu = "unknown CPU";
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            // The line looks like "model name : X", and two characters past the colon is where X
            // begins. The first entry is enough, as the file repeats the block for each CPU. Where
            // there is no such line the text stays "unknown CPU".
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    utsname u{};
    uname(&u);
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    // The CPUs this run was given (run.sh pins it to a few).
    std::string pinned;
    // The list is added only if the affinity mask holds fewer CPUs than hardware_concurrency
    // gives. A mask of CPUs 2 and 3 on a larger machine yields ", this run on CPUs 2,3 only";
    // otherwise pinned stays empty and the sentence reads on without it.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) < static_cast<int>(std::thread::hardware_concurrency())) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) pinned += (pinned.empty() ? "" : ",") + std::to_string(c);
        pinned = ", this run on CPUs " + pinned + " only";
    }
    std::ostringstream out;
    out << "Measured " << date << " on " << cpu << " (" << std::thread::hardware_concurrency() << " CPUs" << pinned << "), "
        << u.sysname << " " << u.release << " " << u.machine << "; dialog " << Shell(o.dialog + " --version 2>&1")
        << "; idle window " << o.idleSeconds << " s; " << o.samples << " samples of each timing; load average "
        << LoadAverage() << " at the end (a busy machine delays the terminal's answer to the probe, which only "
        << "plixcfg waits for).";
    return out.str();
}

// The session benchmark's CPU time per key, from its JSON output.
std::optional<std::pair<double, long>> SessionPerKey(const std::string& file) {
    // An empty name fails to open just as a missing file does, so main can call this without
    // checking whether --session-json was given.
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // A plain text search and not a JSON parser: it takes the first place where the quoted key is
    // followed directly by a colon. The + 3 covers the two quotes and the colon, and strtod skips
    // the blank after them and reads forms such as 1.5e+02. With several benchmarks in the file,
    // the first one's figures are used.
    auto number = [&](const char* key) -> std::optional<double> {
        const auto at = s.find(std::string("\"") + key + "\":");
        if (at == std::string::npos) return std::nullopt;
        return std::strtod(s.c_str() + at + std::strlen(key) + 3, nullptr);
    };
    const auto perKey = number("cpu_per_key");
    const auto keys = number("keys");
    // The time per key is the figure itself, so without it there is nothing to report. The key
    // count is only part of the label and falls back to 0.
    if (!perKey) return std::nullopt;
    return std::make_pair(*perKey, keys ? long(*keys) : 0L);
}

// The details of one step for --verbose. They go to standard error, so standard output holds
// nothing but the report and can be redirected to a file.
void Describe(const char* what, const Step& s, const bench::Bound& b) {
    std::cerr << "  " << what << ": " << s.bytes << " bytes, " << b.changedCells << " cells changed in " << b.runs
              << " runs, bound " << b.bytes << (s.ok ? "" : " (screen not reached)") << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);
    try {
        // All lower bounds use this entry, so LowerBound may only be given screens from sessions
        // started with kTerm. The tmux-256color frames further down are therefore compared with
        // dialog and not with a bound.
        const bench::Terminfo caps(kTerm);
        // Declared before any session, so these folders are removed after the sessions that work
        // in them have been destroyed.
        e2e::ScratchDir plixDir, dialogHome;
        std::vector<Row> rows;
        auto log = [&](const std::string& line) { std::cerr << line << "\n"; };

        // A first start creates CONFIG.PX: from then on each start finds one, as a sysop's does.
        {
            auto t = StartPlixcfg(o, plixDir.path());
            if (!PlixcfgReady(*t)) throw std::runtime_error("plixcfg did not show its main menu:\n" + t->ScreenText());
        }

        if (o.tmuxOnly) {
            std::vector<double> plix, dialog;
            TimeInTmux(o, plixDir.path(), dialogHome.path(), plix, dialog);
            std::cout << "first frame in tmux (median of " << o.startSamples << "): plixcfg " << Fixed(Median(plix), 2)
                      << " ms, dialog " << Fixed(Median(dialog), 2) << " ms (" << Ratio(Median(plix), Median(dialog))
                      << ")\n";
            return 0;
        }
        if (o.memoryOnly) {
            const Peaks p = MeasurePeaks(o, plixDir.path(), dialogHome.path());
            std::cout << "VmHWM at the first frame: plixcfg " << Median(p.plixFrame) << " KiB, dialog "
                      << Median(p.dialogFrame) << " KiB\nVmHWM after 5 Downs and Enter: plixcfg " << Median(p.plixNext)
                      << " KiB, dialog " << Median(p.dialogNext) << " KiB\n";
            return 0;
        }

        // ---- start-up, one fresh process per sample, the two alternating ----
        // On a terminal that answers the cursor query and on one that never
        // does; with CONFIG.PX there, and in an empty folder (where the file
        // is created and both it and the copy are flushed).
        struct StartKind {
            // One way of starting, with the samples of both programs. withConfig chooses between
            // plixDir, which already holds CONFIG.PX, and a new empty folder for each start.
            const char* what;
            Answer answer;
            bool withConfig;
            std::vector<double> plix, dialog;
        };
        std::vector<StartKind> kinds = {
            {"answers, CONFIG.PX there", Answer::Repeats, true, {}, {}},
            {"answers, empty folder", Answer::Repeats, false, {}, {}},
            {"never answers, CONFIG.PX there", Answer::Silent, true, {}, {}},
            {"never answers, empty folder", Answer::Silent, false, {}, {}},
        };
        log("start-up: " + std::to_string(o.startSamples) + " samples of each kind");
        // The first rounds are not counted: they bring both programs' pages
        // back into the cache after whatever the machine did before.
        constexpr int WarmUpRounds = 3;
        // With three warm-up rounds i runs from -3, and times are stored only from 0 on. The
        // warm-up starts go through the same code as the counted ones, so they load the same
        // files. All kinds take a turn in each round, which spreads a busy spell on the machine
        // over all of them.
        for (int i = -WarmUpRounds; i < o.startSamples; ++i) {
            for (StartKind& k : kinds) {
                {
                    // Made before t0, so creating the folder is not in the time, and declared
                    // before the session, so it is still there while plixcfg runs in it.
                    e2e::ScratchDir empty;
                    const std::filesystem::path& dir = k.withConfig ? plixDir.path() : empty.path();
                    const auto t0 = Clock::now();
                    auto t = StartPlixcfg(o, dir, kTerm, k.answer);
                    const double ms = FirstFrameMs(*t, t0, 8);
                    if (i >= 0) k.plix.push_back(ms);
                    // Checked after the time is taken, so this wait adds nothing to the sample,
                    // while a start that did not reach its menu still stops the run.
                    if (!PlixcfgReady(*t)) throw std::runtime_error("plixcfg did not start:\n" + t->ScreenText());
                }
                {
                    const auto t0 = Clock::now();
                    auto t = StartDialog(o, dialogHome.path(), kTerm, k.answer);
                    const double ms = FirstFrameMs(*t, t0, 0);
                    if (i >= 0) k.dialog.push_back(ms);
                }
            }
        }
        // Start to exit through the menu: plixcfg's Exit and Enter at its
        // question, dialog's Enter on its first item.
        std::vector<double> plixRun, dialogRun;
        log("start to exit: " + std::to_string(o.startSamples) + " samples");
        for (int i = 0; i < o.startSamples; ++i) {
            {
                // This time includes the harness noticing each screen and sending the key, for
                // both programs. plixcfg has one more screen to pass than dialog, its exit
                // question, so the row in the report carries no goal.
                const auto t0 = Clock::now();
                auto t = StartPlixcfg(o, plixDir.path());
                if (!PlixcfgReady(*t)) throw std::runtime_error("plixcfg did not start:\n" + t->ScreenText());
                t->Type("7");
                if (!t->WaitForText("Save changes (Y/n) ?", 12)) throw std::runtime_error("no exit question");
                t->Press(TermKey::Enter);
                // The exit code is checked before the time is stored. Waiting for the exit, and
                // not just for the last output, brings any saving that plixcfg does on its way out
                // into the figure.
                if (t->WaitForExit(10s) != 0) throw std::runtime_error("plixcfg did not end with 0");
                plixRun.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            {
                const auto t0 = Clock::now();
                auto t = StartDialog(o, dialogHome.path());
                if (!DialogReady(*t)) throw std::runtime_error("dialog did not start:\n" + t->ScreenText());
                t->Press(TermKey::Enter);
                if (t->WaitForExit(10s) != 0) throw std::runtime_error("dialog did not end with 0");
                dialogRun.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }

        // The first frame through tmux: from the start of the tmux client to
        // the frame's last byte at its pty.
        std::vector<double> plixTmux, dialogTmux;
        log("first frame in tmux: " + std::to_string(o.startSamples) + " samples");
        TimeInTmux(o, plixDir.path(), dialogHome.path(), plixTmux, dialogTmux);

        // plixconf against git config on the same settings, runs alternating.
        e2e::ScratchDir gitDir;
        const std::string gitFile = (gitDir / "settings").string();
        // Done after the start-up runs and before the timed commands, so git's file mirrors the
        // record as it stands in plixDir at this point.
        WriteGitForm(o, plixDir.path(), gitFile);
        const std::string dirText = plixDir.path().string();
        std::vector<CommandPair> commands = {
            {"get one key", {o.plixconf, "-C", dirText, "get", "OriginLine"},
             {o.git, "config", "--file", gitFile, "--get", "door.OriginLine"}, 0.9, {}, {}},
            {"export all", {o.plixconf, "-C", dirText, "export"}, {o.git, "config", "--file", gitFile, "--list"}, 0.9,
             {}, {}},
            {"set one key (plixconf: and flush the file and the copy)",
             {o.plixconf, "-C", dirText, "set", "OriginLine=Plix User v1.0 - User Questionnaire"},
             {o.git, "config", "--file", gitFile, "door.OriginLine", "Plix User v1.0 - User Questionnaire"}, 1.0, {},
             {}},
        };
        log("plixconf and git config: " + std::to_string(o.commandSamples) + " runs of each");
        // plixconf and git take turns within each pair, and the pairs within each round, so a
        // change in the machine's load reaches both sides alike. Each set writes the same value in
        // every round, so neither file grows as the rounds go by.
        for (int i = 0; i < o.commandSamples; ++i)
            for (CommandPair& c : commands) {
                c.mine.push_back(RunMs(c.plixconf));
                c.theirs.push_back(RunMs(c.git));
            }
        std::vector<double> spawnTrue;
        for (int i = 0; i < o.commandSamples; ++i) spawnTrue.push_back(RunMs({"/bin/true"}));

        log("peak memory: " + std::to_string(o.memorySamples) + " samples");
        const Peaks peaks = MeasurePeaks(o, plixDir.path(), dialogHome.path());

        // By this point the start-up, tmux, command and memory figures are complete. With the
        // option set they are printed as plain lines and the run ends before the long-lived
        // sessions and the idle window.
        if (o.startOnly) {
            for (const StartKind& k : kinds)
                std::cout << k.what << ": plixcfg " << Fixed(Median(k.plix), 2) << " ms, dialog "
                          << Fixed(Median(k.dialog), 2) << " ms (" << Ratio(Median(k.plix), Median(k.dialog)) << ")\n";
            std::cout << "start to exit: plixcfg " << Fixed(Median(plixRun), 1) << " ms, dialog "
                      << Fixed(Median(dialogRun), 1) << " ms\n";
            std::cout << "first frame in tmux: plixcfg " << Fixed(Median(plixTmux), 2) << " ms, dialog "
                      << Fixed(Median(dialogTmux), 2) << " ms (" << Ratio(Median(plixTmux), Median(dialogTmux)) << ")\n";
            for (const CommandPair& c : commands)
                std::cout << c.what << ": plixconf " << Fixed(Median(c.mine), 3) << " ms, git "
                          << Fixed(Median(c.theirs), 3) << " ms (" << Ratio(Median(c.mine), Median(c.theirs)) << ")\n";
            std::cout << "peak memory: plixcfg " << Median(peaks.plixFrame) << " / " << Median(peaks.plixNext)
                      << " KiB, dialog " << Median(peaks.dialogFrame) << " / " << Median(peaks.dialogNext) << " KiB\n";
            return 0;
        }

        // These two sessions stay open to the end, and each section below starts from the screen
        // the one before it left. A new step must return plixcfg to the screen that the next
        // section expects.
        auto plix = StartPlixcfg(o, plixDir.path());
        auto dialog = StartDialog(o, dialogHome.path());
        if (!PlixcfgReady(*plix) || !DialogReady(*dialog)) throw std::runtime_error("a menu did not come up");

        // ---- one bar move ----
        log("bar moves");
        std::vector<double> plixMove, dialogMove, plixBound, dialogBound;
        for (int i = 0; i < 5; ++i) {
            // Up is the exact reverse of Down here, so a move that caught a clock tick is repeated
            // from the same item. dialog has no clock and needs neither the waiting for a tick nor
            // an undo.
            const Step p = Measure(
                *plix, true, [&] { plix->Press(TermKey::Down); }, [&] { return SettleOk(*plix); },
                [&] { plix->Press(TermKey::Up); });
            const bench::Bound pb = LowerBound(p.before, p.after, caps);
            const Step d = Measure(*dialog, false, [&] { dialog->Press(TermKey::Down); }, [&] { return SettleOk(*dialog); });
            const bench::Bound db = LowerBound(d.before, d.after, caps);
            if (o.verbose) {
                Describe("plixcfg Down", p, pb);
                Describe("dialog Down", d, db);
            }
            plixMove.push_back(double(p.bytes));
            plixBound.push_back(double(pb.bytes));
            dialogMove.push_back(double(d.bytes));
            dialogBound.push_back(double(db.bytes));
        }
        // The bound is the mean over plixcfg's own frames. dialog's screen changes in other cells,
        // so its bound would say nothing about how close plixcfg comes to the least possible.
        const double move = Mean(plixMove), dialogMoveMean = Mean(dialogMove), moveBound = Mean(plixBound);
        rows.push_back({"Bytes for one bar move in the main menu, against dialog --menu's one Down (7 items)",
                        Fixed(move, 0), Fixed(dialogMoveMean, 0), Ratio(move, dialogMoveMean), "≤ dialog",
                        Yes(move <= dialogMoveMean)});
        // 1.3 leaves some room above an estimate that no real writer needs to reach. A mean of 48
        // bytes against a bound of 40 gives 1.20 and passes; 56 bytes would give 1.40 and miss.
        rows.push_back({"Bytes for one bar move, against the lower bound (estimate)", Fixed(move, 0),
                        Fixed(moveBound, 0), Ratio(move, moveBound), "≤ 1.3 × bound", Yes(move <= 1.3 * moveBound)});

        // ---- 5 Downs arriving at once: both bars move through five items
        // (neither wraps), from the first item to the sixth ----
        log("bursts");
        // Keys that arrive together let a program take in several before it draws, and so leave
        // out the frames in between. A total well under five single moves shows that it does. The
        // undo sends the Ups together too, since they are not measured.
        const Step burst = Measure(
            *plix, true, [&] { plix->PressAtOnce(TermKey::Down, 5); }, [&] { return SettleOk(*plix); },
            [&] { plix->PressAtOnce(TermKey::Up, 5); });
        const Step dialogBurst =
            Measure(*dialog, false, [&] { dialog->PressAtOnce(TermKey::Down, 5); }, [&] { return SettleOk(*dialog); });
        rows.push_back({"Bytes for 5 Downs arriving at once at the main menu (first item to sixth)",
                        std::to_string(burst.bytes), std::to_string(dialogBurst.bytes),
                        Ratio(double(burst.bytes), double(dialogBurst.bytes)), "≤ dialog",
                        Yes(burst.bytes <= dialogBurst.bytes)});
        // Both bars are moved back by the length of the burst and left to settle, so none of this
        // output reaches the counts for the ticks and the idle window.
        plix->PressAtOnce(TermKey::Up, 5);
        dialog->PressAtOnce(TermKey::Up, 5);
        plix->Settle();
        dialog->Settle();

        // ---- the first frame on two kinds of terminal ----
        log("first frames");
        e2e::ScratchDir frameDir;  // the menu above holds the lock of its own folder
        for (const char* term : {"xterm-256color", "tmux-256color"}) {
            // Each call ends its process before returning, so the second round can take the lock
            // on frameDir again. Starting in plixDir would meet the menu that is still open there.
            const size_t p = FirstFrame(StartPlixcfg(o, frameDir.path(), term), true);
            const size_t d = FirstFrame(StartDialog(o, dialogHome.path(), term), false);
            rows.push_back({std::string("Bytes for the first frame, start to the main menu, ") + term, std::to_string(p),
                            std::to_string(d), Ratio(double(p), double(d)), "≤ 0.7 × dialog",
                            Yes(double(p) <= 0.7 * double(d))});
        }

        // ---- the clock's ticks, one by one ----
        log("clock ticks");
        std::vector<double> tickBytes, tickBound;
        // Turned false by one visible change outside row 24 from column 67 on, in any of the three
        // ticks. LooksAlike does the comparing, so a blank whose unseen foreground changed does
        // not count. The result goes into the goal of the idle row further down.
        bool clockOnly = true;
        for (int i = 0; i < 3; ++i) {
            plix->Settle();
            const bench::Snapshot before = Capture(*plix);
            plix->Mark();
            SyncToTick(*plix);
            const bench::Snapshot after = Capture(*plix);
            const bench::Bound b = LowerBound(before, after, caps);
            // The count runs from the mark SyncToTick sets just before it waits, which makes it
            // the output of the tick it waited for.
            tickBytes.push_back(double(plix->BytesSinceMark()));
            tickBound.push_back(double(b.bytes));
            // Only the clock's cells may change: its seconds, and at a new minute or hour those digits too.
            for (int row = 1; row <= after.rows; ++row)
                for (int col = 1; col <= after.cols; ++col)
                    if (!bench::LooksAlike(before.At(col, row), after.At(col, row)) && !(row == 24 && col >= 67))
                        clockOnly = false;
            if (o.verbose)
                std::cerr << "  tick: " << plix->BytesSinceMark() << " bytes, " << b.changedCells
                          << " cells changed, bound " << b.bytes << "\n";
        }

        // ---- idle: both programs at their menus, for the whole window ----
        log("idle for " + std::to_string(o.idleSeconds) + " s");
        plix->Settle();
        dialog->Settle();
        plix->Mark();
        dialog->Mark();
        // The counters are read when both screens have settled and just before the window opens,
        // so the work of the earlier sections is in the starting value and cancels out in the
        // difference.
        const double plixCpu0 = CpuSeconds(plix->pid()), dialogCpu0 = CpuSeconds(dialog->pid());
        const auto plixSched0 = SchedSeconds(plix->pid()), dialogSched0 = SchedSeconds(dialog->pid());
        const auto idleStart = Clock::now();
        // Running reads what each child wrote. Without it the pseudo-terminal's buffer could fill
        // and stop a program in the middle of a write, and its CPU time would then look lower than
        // it is.
        while (Clock::now() - idleStart < std::chrono::seconds(o.idleSeconds)) {
            std::this_thread::sleep_for(100ms);
            plix->Running();
            dialog->Running();
        }
        // The loop overshoots by up to one pause, so the rates are divided by the time that really
        // passed: 600 bytes in 60.05 s are 9.99 a second.
        const double idleSpan = std::chrono::duration<double>(Clock::now() - idleStart).count();
        const double plixCpu = CpuSeconds(plix->pid()) - plixCpu0, dialogCpu = CpuSeconds(dialog->pid()) - dialogCpu0;
        const auto plixSched1 = SchedSeconds(plix->pid()), dialogSched1 = SchedSeconds(dialog->pid());
        const double idleRate = double(plix->BytesSinceMark()) / idleSpan;
        const double dialogIdleRate = double(dialog->BytesSinceMark()) / idleSpan;

        // ---- one character into a prompt field (the origin line) ----
        log("prompt field");
        // Opens the origin prompt from the main menu and waits for its text on row 25. The undo
        // below needs it as well, hence the lambda.
        auto openOrigin = [&] {
            plix->Type("5");
            return plix->WaitForText("Origin to be inserted into Any Messages", 25);
        };
        if (!openOrigin()) throw std::runtime_error("the origin prompt did not open:\n" + plix->ScreenText());
        // The first key in the field replaces the whole old text, and Backspace would not bring
        // that back. The undo therefore leaves with Esc and opens the prompt anew, which shows the
        // old text again.
        const Step first = Measure(
            *plix, true, [&] { plix->Type("a"); }, [&] { return SettleOk(*plix); },
            [&] {
                plix->Press(TermKey::Esc);
                plix->WaitForText(kHeading, 8);
                openOrigin();
            });
        // From the second key on the field just grows by a character, so one Backspace restores
        // it. At the end of this step the field holds "ab".
        const Step typed = Measure(
            *plix, true, [&] { plix->Type("b"); }, [&] { return SettleOk(*plix); },
            [&] { plix->Press(TermKey::Backspace); });
        const bench::Bound firstBound = LowerBound(first.before, first.after, caps);
        const bench::Bound typedBound = LowerBound(typed.before, typed.after, caps);
        if (o.verbose) {
            Describe("first key (clears the field)", first, firstBound);
            Describe("next key", typed, typedBound);
        }
        // A paste of the field's length (60 characters) into the emptied field.
        const std::string pasted(kPasted);
        // Removes the "a" and "b" of the two steps above, so the paste meets an empty field and
        // all 60 characters fit.
        plix->Press(TermKey::Backspace, 2);
        // The first 40 characters are enough to know that the paste has arrived; Measure's Settle
        // then waits for the rest. The text is plain ASCII, so its size in bytes is also the
        // number of Backspaces that the undo needs.
        const Step paste = Measure(
            *plix, true, [&] { plix->Paste(pasted); }, [&] { return plix->WaitForText(pasted.substr(0, 40)); },
            [&] {
                plix->Press(TermKey::Backspace, int(pasted.size()));
                plix->Settle();
            });
        plix->Press(TermKey::Esc);
        if (!plix->WaitForText(kHeading, 8)) throw std::runtime_error("no main menu after the prompt");
        // Kept outside the block because the rows are added after the input session has ended.
        size_t dialogTyped = 0, dialogPaste = 0;
        {
            auto input = StartDialogInput(o, dialogHome.path());
            if (!DialogReady(*input)) throw std::runtime_error("dialog --inputbox did not start:\n" + input->ScreenText());
            // One character goes in unmeasured, so that the "b" is dialog's second key, as it is
            // plixcfg's. Two Backspaces then empty the field for the paste in the same way.
            input->Type("a");
            const Step d = Measure(*input, false, [&] { input->Type("b"); }, [&] { return SettleOk(*input); });
            dialogTyped = d.bytes;
            input->Press(TermKey::Backspace, 2);
            const Step dp = Measure(*input, false, [&] { input->Paste(pasted); }, [&] { return SettleOk(*input); });
            dialogPaste = dp.bytes;
            input->Press(TermKey::Esc);
            input->WaitForExit();
        }
        rows.push_back({"Bytes for a paste of 60 characters into an empty field of 60 (origin line; dialog --inputbox "
                        "--max-input 60)",
                        std::to_string(paste.bytes), std::to_string(dialogPaste),
                        Ratio(double(paste.bytes), double(dialogPaste)), "≤ dialog", Yes(paste.bytes <= dialogPaste)});
        // The goal is exact and not a limit: a character added at the end of a field needs one
        // byte, the character itself, if the cursor and the colours are already where they should
        // be.
        rows.push_back({"Bytes for one character typed into a prompt field right after a clock tick (origin line, "
                        "after the first key)",
                        std::to_string(typed.bytes), std::to_string(dialogTyped),
                        Ratio(double(typed.bytes), double(dialogTyped)), "1 B", Yes(typed.bytes == 1)});
        rows.push_back({"Bytes for the first character, which clears the old text", std::to_string(first.bytes),
                        std::to_string(firstBound.bytes) + " (bound)",
                        Ratio(double(first.bytes), double(firstBound.bytes)), "—", "—"});

        // ---- opening the question form ----
        log("question form");
        plix->Type("1");
        if (!plix->WaitForText("Plix User v1.0; Question Config"))
            throw std::runtime_error("the question menu did not open:\n" + plix->ScreenText());
        // The form stays open after this step, and the way out near the end begins with the Esc
        // that closes it.
        const Step form = Measure(
            *plix, true, [&] { plix->Type("A"); }, [&] { return plix->WaitForText(" Question 1 of 10 ", 6); },
            [&] {
                plix->Press(TermKey::Esc);
                plix->WaitForText("Plix User v1.0; Question Config");
            });
        const bench::Bound formBound = LowerBound(form.before, form.after, caps);
        if (o.verbose) Describe("question form", form, formBound);
        // Tested only after the verbose line, so a failed step still shows its bytes and changed
        // cells before the run stops.
        if (!form.ok) throw std::runtime_error("the question form did not open:\n" + plix->ScreenText());
        rows.push_back({"Bytes for opening the question form (question menu, A)", std::to_string(form.bytes),
                        std::to_string(formBound.bytes) + " (bound)",
                        Ratio(double(form.bytes), double(formBound.bytes)), "—", "—"});

        const double tickBoundMean = Mean(tickBound);
        // Two conditions in one row: the rate comes from the idle window, while whether only clock
        // cells changed was seen in the three ticks before it.
        rows.push_back({"Bytes per second while idle at the main menu", Fixed(idleRate, 1),
                        Fixed(tickBoundMean, 0) + " (bound for one tick)", Ratio(idleRate, tickBoundMean),
                        "the clock's digits only, < 30 B/s", Yes(clockOnly && idleRate < 30)});
        // Percent of one core: 0.03 s of CPU time in a 60 s window is 0.05 %, which meets the
        // goal. If /proc could not be read the value is NAN, and the row shows a dash and a missed
        // goal.
        const double plixCpuPct = 100 * plixCpu / idleSpan, dialogCpuPct = 100 * dialogCpu / idleSpan;
        rows.push_back({"CPU time while idle at the main menu, " + std::to_string(o.idleSeconds) + " s (utime+stime)",
                        Fixed(plixCpuPct, 3) + " %", Fixed(dialogCpuPct, 3) + " % (dialog)", "—", "< 0.1 % of one core",
                        Yes(plixCpuPct < 0.1)});
        // The difference needs a reading at both ends for both programs. If one is missing, as on
        // a kernel that keeps no such count, the row is left out and the tick-based one above
        // stands alone.
        if (plixSched0 && plixSched1 && dialogSched0 && dialogSched1) {
            const double p = 100 * (*plixSched1 - *plixSched0) / idleSpan;
            const double d = 100 * (*dialogSched1 - *dialogSched0) / idleSpan;
            rows.push_back({"The same, from the scheduler's nanosecond count", Fixed(p, 4) + " %",
                            Fixed(d, 4) + " % (dialog)", "—", "< 0.1 % of one core", Yes(p < 0.1)});
        }
        for (const StartKind& k : kinds) {
            const double p = Median(k.plix), d = Median(k.dialog);
            // On a terminal that answers, plixcfg has to be faster than dialog. On one that stays
            // silent it spends time waiting for the answer, so it gets a fixed allowance instead:
            // with dialog at 10 ms the limits are 9.5 ms and 35 ms.
            const bool answers = k.answer != Answer::Silent;
            rows.push_back({std::string("Time from start to the last byte of the first frame (median of ") +
                                std::to_string(k.plix.size()) + "), terminal " + k.what,
                            Fixed(p, 1) + " ms", Fixed(d, 1) + " ms", Ratio(p, d),
                            answers ? "≤ 0.95 × dialog" : "≤ dialog + 25 ms",
                            Yes(answers ? p <= 0.95 * d : p <= d + 25)});
        }
        {
            const double p = Median(plixTmux), d = Median(dialogTmux);
            rows.push_back({"Time from the start of a private tmux server (80 × 25) to the last byte of the first frame "
                            "at its client's pty (median of " + std::to_string(plixTmux.size()) + ")",
                            Fixed(p, 1) + " ms", Fixed(d, 1) + " ms", Ratio(p, d), "≤ 1.1 × dialog", Yes(p <= 1.1 * d)});
        }
        for (const CommandPair& c : commands) {
            const double p = Median(c.mine), g = Median(c.theirs);
            rows.push_back({"plixconf against git config --file, " + std::string(c.what) + " (median of " +
                                std::to_string(c.mine.size()) + ")",
                            Fixed(p, 2) + " ms", Fixed(g, 2) + " ms (git)", Ratio(p, g),
                            "≤ " + Fixed(c.goal, 1) + " × git", Yes(p <= c.goal * g)});
        }
        {
            const double p = Median(plixRun), d = Median(dialogRun);
            rows.push_back({"Time from start to exit through the menu (median of " + std::to_string(plixRun.size()) +
                                "; plixcfg 7 and Enter, dialog Enter)",
                            Fixed(p, 1) + " ms", Fixed(d, 1) + " ms", Ratio(p, d), "—", "—"});
        }

        // The tuples hold pointers, so the sample lists are not copied just to be named; both rows
        // then go through the same comparison.
        for (const auto& [what, mine, theirs] :
             {std::tuple{"at the first frame", &peaks.plixFrame, &peaks.dialogFrame},
              std::tuple{"after 5 Downs and Enter (the sixth item's screen; dialog's next widget)", &peaks.plixNext,
                         &peaks.dialogNext}}) {
            const double p = Median(*mine), d = Median(*theirs);
            rows.push_back({std::string("Peak memory (VmHWM, median of ") + std::to_string(mine->size()) + "), " + what,
                            Fixed(p, 0) + " KiB", Fixed(d, 0) + " KiB", Ratio(p, d), "≤ dialog", Yes(p <= d)});
        }
        // Back out the way the sections above went in: Esc closes the question form, K leaves the
        // question menu, and 7 asks to exit. Each wait makes sure that the next key meets the
        // screen it is meant for.
        plix->Press(TermKey::Esc);
        plix->WaitForText("Plix User v1.0; Question Config");
        plix->Type("K");
        plix->WaitForText(kHeading, 8);
        plix->Type("7");
        if (plix->WaitForText("Save changes (Y/n) ?", 12)) plix->Press(TermKey::Enter);
        const int plixStatus = plix->WaitForExit();
        dialog->Press(TermKey::Esc);
        dialog->WaitForExit();
        // Only a note, since all figures have been taken by now and an odd exit status does not
        // change them.
        if (plixStatus != 0) log("note: plixcfg ended with status " + std::to_string(plixStatus));

        if (const auto perKey = SessionPerKey(o.sessionJson)) {
            rows.push_back({"CPU time per key, scripted session through every screen (" +
                                std::to_string(perKey->second) + " keys, ScriptedDevice)",
                            Fixed(perKey->first * 1e6, 1) + " µs", "—", "—", "—", "—"});
        } else if (!o.sessionJson.empty()) {
            // Said only if a file was named, because a run without --session-json is an ordinary
            // one and simply has no such row.
            log("note: no session figure in " + o.sessionJson);
        }

        // Built in memory first because the same table goes to standard output and, with
        // --results, to a file as well.
        std::ostringstream table;
        table << "| Figure | plixcfg | dialog or bound | Ratio | Goal | Met? |\n";
        table << "|---|---:|---:|---:|---|---|\n";
        for (const Row& r : rows)
            table << "| " << r.figure << " | " << r.plixcfg << " | " << r.other << " | " << r.ratio << " | " << r.goal
                  << " | " << r.met << " |\n";
        const std::string note =
            "Bytes are what the program wrote to the pseudo-terminal; bar moves are the mean of five Downs. The lower "
            "bound is an estimate from the frames before and after: the changed cells' characters plus the shortest "
            "cursor and SGR sequences the xterm-256color entry (or xterm's CSI forms) offers, the pen before the change "
            "taken as already right, erase and repeat sequences not used, so a writer that erases blanks with ECH "
            "can go below it.";
        const std::string idleNote = "While idle, dialog wrote " + Fixed(dialogIdleRate, 1) + " bytes a second.";
        const std::string machine = MachineNote(o);
        std::cout << table.str() << "\n" << note << " " << idleNote << "\n\n" << machine << "\n";
        if (!o.results.empty()) {
            std::ofstream out(o.results);
            out << "# Benchmark results\n\n" << machine << "\n\n" << table.str() << "\n" << note << " " << idleNote << "\n";
            // One test covers the open and the writes: a stream that failed to open ignores what
            // is sent to it and stays in its failed state. By then the report is already on
            // standard output, so it is not lost.
            if (!out) throw std::runtime_error("cannot write " + o.results);
        }
        return 0;
    } catch (const std::exception& e) {
        // Every failure thrown above ends here as one line and status 1. The sessions and scratch
        // folders were local to the try block, so their destructors have run before the message is
        // printed.
        std::cerr << "terminal_bench: " << e.what() << "\n";
        return 1;
    }
}
