// The window program's launch from the outside, beside an empty Qt 6 QWidget program's: each
// is started again and again, in turns, on a private Xvfb, and timed from its start until the
// X server has drawn its window's first picture (the time stamp of the first DAMAGE event on a
// window it made: the server's monotonic clock, whole milliseconds). At that moment the benchmark
// counts the shared libraries the program has mapped, and on one more launch it counts them again
// once the program has loaded its backends. Prints the times with their
// spread, the ratio of the two programs' times launch by launch, and the library counts; it
// fails only when a program cannot be started or shows no window.
//
//   launch_bench [RUNS [PROGRAM]]   RUNS launches of each program (default 15), after one of
//                                   each to warm the page cache; PROGRAM: another build's
//                                   window program in place of this build's (an older one,
//                                   to compare)

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

const char *const kWindowProgram = RUVO_BIN_DIR "/ruvo";
const QString kEmptyProgram = QStringLiteral(RUVO_BIN_DIR "/empty_window");
constexpr auto kShowTimeout = std::chrono::seconds(20);

/// The milliseconds from `start` to `serverTime`, an X server's time stamp: its own monotonic
/// clock in whole milliseconds, wrapping at 2^32, read when it made the event. So a picture is
/// timed when the server drew it, however late this process reads the event.
double serverMillisecondsSince(Clock::time_point start, xcb_timestamp_t serverTime) {
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
    return static_cast<std::uint32_t>(serverTime - static_cast<std::uint32_t>(startMs));
}

/// A private X server on the next free display, ended with this object.
class PrivateXvfb {
public:
    PrivateXvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>("Xvfb"),
                        const_cast<char *>("-displayfd"),
                        const_cast<char *>("3"),
                        const_cast<char *>("-screen"),
                        const_cast<char *>("0"),
                        const_cast<char *>("1024x768x24"),
                        const_cast<char *>("-nolisten"),
                        const_cast<char *>("tcp"),
                        nullptr};
        const int failed = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (failed != 0) {
            m_pid = -1;
            ::close(fds[0]);
            return;
        }
        // Xvfb writes its display number once it accepts clients
        char number[16] = {};
        const ssize_t length = ::read(fds[0], number, sizeof number - 1);
        ::close(fds[0]);
        if (length > 0)
            m_display = ':' + QByteArray(number, static_cast<int>(length)).trimmed();
    }
    ~PrivateXvfb() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;

    /// ":N", or empty when the server did not start.
    const QByteArray &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

/// The shared libraries process `pid` has mapped now.
int mappedLibraries(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        // "libX.so", "libX.so.6", "ruvo-backends.so"; not the loader's cache "ld.so.cache"
        if (name.endsWith(".so") || name.contains(".so."))
            if (!name.startsWith("ld.so."))
                libraries.insert(path);
    }
    return static_cast<int>(libraries.size());
}

/// One launch: how long until the first picture, and the libraries mapped then.
struct Launch {
    double ms = -1;
    int libraries = -1;
    int librariesLater = -1; ///< when asked for: the libraries mapped once it settled
};
/// The libraries `pid` maps once a second has passed without another one (the window program
/// loads its backends just after its first picture); at most ten seconds.
int librariesOnceSettled(pid_t pid) {
    const Clock::time_point start = Clock::now();
    Clock::time_point changed = start;
    int count = mappedLibraries(pid);
    while (Clock::now() - changed < std::chrono::seconds(1) &&
           Clock::now() - start < std::chrono::seconds(10)) {
        ::usleep(50000);
        const int now = mappedLibraries(pid);
        if (now != count) {
            count = now;
            changed = Clock::now();
        }
    }
    return count;
}

/// Watches the X server for the windows that programs create and for their first pictures.
class FirstPictureWatch {
public:
    explicit FirstPictureWatch(const QByteArray &display) {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~FirstPictureWatch() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    FirstPictureWatch(const FirstPictureWatch &) = delete;
    FirstPictureWatch &operator=(const FirstPictureWatch &) = delete;

    bool ready() const { return m_ready; }

    /// Starts `argv` with `environment`, waits for its first picture, then ends it (SIGTERM,
    /// as a session's end does). `settle`: counts its libraries once it has loaded its
    /// backends too.
    Launch launch(const std::vector<QByteArray> &argv, const std::vector<QByteArray> &environment,
                  bool settle = false) {
        std::vector<char *> args;
        for (const QByteArray &arg : argv)
            args.push_back(const_cast<char *>(arg.constData()));
        args.push_back(nullptr);
        std::vector<char *> env;
        for (const QByteArray &variable : environment)
            env.push_back(const_cast<char *>(variable.constData()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const Clock::time_point start = Clock::now();
        const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        Launch result;
        if (failed != 0)
            return result;
        if (const std::optional<double> ms = waitForFirstPicture(pid, start)) {
            result.ms = *ms;
            result.libraries = mappedLibraries(pid);
            if (settle)
                result.librariesLater = librariesOnceSettled(pid);
        }
        end(pid);
        return result;
    }

private:
    /// Milliseconds from `start` to the first picture of a window that `pid` made; nullopt
    /// when it ended or showed none in time.
    std::optional<double> waitForFirstPicture(pid_t pid, Clock::time_point start) {
        pollfd connection{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() - start < kShowTimeout) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const int type = event->response_type & 0x7f;
                std::optional<double> shown;
                if (type == XCB_CREATE_NOTIFY) {
                    // every window the program makes: the first picture may go to any of them
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                    xcb_damage_create(m_connection, damage, created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_connection);
                } else if (type == m_damageEvent) {
                    shown = serverMillisecondsSince(
                        start, reinterpret_cast<xcb_damage_notify_event_t *>(event)->timestamp);
                }
                free(event);
                if (shown)
                    return shown;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return std::nullopt;
            ::poll(&connection, 1, 100);
        }
        return std::nullopt;
    }

    /// Ends the program as a session's end does, and forgets its windows' events.
    void end(pid_t pid) {
        ::kill(pid, SIGTERM);
        const Clock::time_point asked = Clock::now();
        while (::waitpid(pid, nullptr, WNOHANG) != pid) {
            if (Clock::now() - asked > std::chrono::seconds(10)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                break;
            }
            ::usleep(2000);
        }
        dropPendingEvents();
    }

    /// Drops the events that are left, after a round trip so that the server has sent them.
    void dropPendingEvents() {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    xcb_connection_t *m_connection = nullptr;
    int m_damageEvent = -1;
    bool m_ready = false;
};

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

/// The environment of every launch: this one's, without what would change the programs'
/// choices (a Wayland display, a platform, the window program's own settings), with the
/// private display and folders of their own.
std::vector<QByteArray> launchEnvironment(const QByteArray &display, const QTemporaryDir &home) {
    const QStringList dropped{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                              "HOME",    "XDG_CONFIG_HOME", "RUVO_MIDI",       "RUVO_SOUND_FONT"};
    std::vector<QByteArray> environment;
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (!dropped.contains(QString::fromLocal8Bit(entry.left(entry.indexOf('=')))))
            environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("HOME=" + home.path().toLocal8Bit());
    environment.push_back("XDG_CONFIG_HOME=" +
                          home.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.toLocal8Bit());
    return environment;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QByteArray program = argc > 2 ? QByteArray(argv[2]) : QByteArray(kWindowProgram);
    // A display that another server took at the same moment refuses the watch: a new server
    // then, on another display.
    std::unique_ptr<PrivateXvfb> xvfb;
    std::unique_ptr<FirstPictureWatch> connected;
    for (int attempt = 0; attempt < 3 && !connected; ++attempt) {
        xvfb = std::make_unique<PrivateXvfb>();
        if (xvfb->display().isEmpty())
            continue;
        connected = std::make_unique<FirstPictureWatch>(xvfb->display());
        if (!connected->ready()) {
            std::printf("launch_bench: no X connection with the DAMAGE extension on %s\n",
                        xvfb->display().constData());
            connected.reset();
        }
    }
    if (!connected) {
        std::printf("launch_bench: no private Xvfb to watch\n");
        return 1;
    }
    FirstPictureWatch &watch = *connected;
    QTemporaryDir home;
    const std::vector<QByteArray> environment = launchEnvironment(xvfb->display(), home);
    // the window program as a user starts it, on a settings folder of its own
    const std::vector<QByteArray> window{program, "--settings",
                                         home.filePath(QStringLiteral("settings")).toLocal8Bit()};
    const std::vector<QByteArray> empty{kEmptyProgram.toLocal8Bit()};

    // the page cache and the font cache warmed first
    watch.launch(window, environment);
    watch.launch(empty, environment);
    std::vector<double> windowMs, emptyMs, ratios;
    std::vector<double> windowLibraries;
    int emptyLibraries = -1;
    for (int i = 0; i < runs; ++i) {
        // in turns, each first every other time, so that both meet the machine's load alike
        Launch ours, theirs;
        if (i % 2 == 0) {
            ours = watch.launch(window, environment);
            theirs = watch.launch(empty, environment);
        } else {
            theirs = watch.launch(empty, environment);
            ours = watch.launch(window, environment);
        }
        if (ours.ms < 0 || theirs.ms < 0) {
            std::printf("launch_bench: a program showed no window (ruvo %.1f ms, empty %.1f ms)\n",
                        ours.ms, theirs.ms);
            return 1;
        }
        windowMs.push_back(ours.ms);
        emptyMs.push_back(theirs.ms);
        ratios.push_back(ours.ms / theirs.ms);
        windowLibraries.push_back(ours.libraries);
        emptyLibraries = theirs.libraries;
    }
    const Launch loaded = watch.launch(window, environment, true);

    const Spread ours = spreadOf(windowMs);
    const Spread theirs = spreadOf(emptyMs);
    const Spread ratio = spreadOf(ratios);
    const Spread libraries = spreadOf(windowLibraries);
    std::printf("window program's launch to its first picture on Xvfb, %d launches each, in turns "
                "(min / median / max):\n",
                runs);
    std::printf("  %s\n", program.constData());
    std::printf("  ruvo                  %7.1f / %7.1f / %7.1f ms\n", ours.min, ours.median,
                ours.max);
    std::printf("  empty QWidget program %7.1f / %7.1f / %7.1f ms\n", theirs.min, theirs.median,
                theirs.max);
    std::printf("  ratio, launch by launch %.2f / %.2f / %.2f; of the medians %.2f (goal: at most "
                "1.5)\n",
                ratio.min, ratio.median, ratio.max, ours.median / theirs.median);
    std::printf("shared libraries mapped at the first picture: ruvo %.0f (%.0f to %.0f), empty "
                "QWidget program %d; ruvo with its backends loaded %d\n",
                libraries.median, libraries.min, libraries.max, emptyLibraries,
                loaded.librariesLater);
    return 0;
}
