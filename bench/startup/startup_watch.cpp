// Starts programs in turn on the current X display and times each from its
// start until its main window is mapped (a MapNotify on the root window for a
// top-level window of that process whose title begins with the given text).
// Prints every run, the median of each, the ratio of every median to each
// later one, and the same for the time each takes above the last program.
//
// startup_watch [--alone] RUNS NAME_1 TITLE_1 PROGRAM_1 NAME_2 TITLE_2 PROGRAM_2 [...]
// --alone: every start sets up GTK's window visuals again, as a program that
// is the display's only client does (GTK keeps its choice in a property of
// the root window, which the X server clears when its last client leaves).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

unsigned long PidOf(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long items, after, pid = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

std::string TitleOf(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
        data)
        title.assign(reinterpret_cast<char*>(data), items);
    if (data)
        XFree(data);
    return title;
}

bool IsMain(Display* d, Window w, pid_t pid, const std::string& title)
{
    XWindowAttributes a;
    return PidOf(d, w) == static_cast<unsigned long>(pid) && TitleOf(d, w).rfind(title, 0) == 0 &&
           XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Seconds from the start of program until its main window is mapped; -1
// when none came within 60 s. The program is killed afterwards.
double TimeOne(Display* d, const std::string& program, const std::string& title, bool alone)
{
    const Window root = DefaultRootWindow(d);
    if (alone)
        XDeleteProperty(d, root, XInternAtom(d, "GDK_VISUALS", False));
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, True);   // drop what earlier runs left

    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;

    double seconds = -1;
    std::vector<Window> watched;   // mapped before their title was set
    while (Clock::now() - start < std::chrono::seconds(60) && seconds < 0) {
        if (!XPending(d)) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 5);
            if (!XPending(d))
                continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        Window w = 0;
        if (ev.type == MapNotify && ev.xmap.event == root)
            w = ev.xmap.window;
        else if (ev.type == PropertyNotify)
            w = ev.xproperty.window;
        if (!w)
            continue;
        if (IsMain(d, w, pid, title)) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        } else if (ev.type == MapNotify && std::find(watched.begin(), watched.end(), w) == watched.end()) {
            XSelectInput(d, w, PropertyChangeMask);
            watched.push_back(w);
            if (IsMain(d, w, pid, title))   // set between the event and the selection
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XSelectInput(d, root, NoEventMask);
    for (Window w : watched)
        XSelectInput(d, w, NoEventMask);
    XSync(d, True);
    return seconds;
}

// Windows of a process come and go while it is watched: a request about one
// that is gone is no failure.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "label: A 0.123 s, B 0.456 s"
void PrintTimes(const std::string& label, const std::vector<std::string>& names, const std::vector<double>& seconds)
{
    printf("%s:", label.c_str());
    for (size_t i = 0; i < names.size(); ++i)
        printf("%s %s %.3f s", i ? "," : "", names[i].c_str(), seconds[i]);
    printf("\n");
}

// "label: A / B 1.23" for every pair, the earlier over the later.
void PrintRatios(const std::string& label, const std::vector<std::string>& names, const std::vector<double>& values)
{
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j)
            printf("%s: %s / %s %.2f\n", label.c_str(), names[i].c_str(), names[j].c_str(), values[i] / values[j]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool alone = argc > 1 && strcmp(argv[1], "--alone") == 0;
    if (alone) {
        --argc;
        ++argv;
    }
    if (argc < 8 || (argc - 2) % 3 != 0) {
        fprintf(stderr, "usage: startup_watch [--alone] RUNS NAME_1 TITLE_1 PROGRAM_1 NAME_2 TITLE_2 PROGRAM_2"
                        " [...]\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    struct Program {
        std::string name, title, path;
        std::vector<double> times;
    };
    std::vector<Program> programs;
    for (int i = 2; i + 2 < argc; i += 3)
        programs.push_back({argv[i], argv[i + 1], argv[i + 2], {}});
    Display* d = XOpenDisplay(nullptr);
    XSetErrorHandler(IgnoreErrors);
    if (!d || runs < 1) {
        fprintf(stderr, "no display or no runs\n");
        return 2;
    }
    // One start of each first, not counted: it fills the file cache.
    for (const Program& p : programs) {
        if (TimeOne(d, p.path, p.title, alone) < 0) {
            fprintf(stderr, "%s showed no main window\n", p.name.c_str());
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        printf("run %d:", i + 1);
        for (Program& p : programs) {
            const double t = TimeOne(d, p.path, p.title, alone);
            if (t < 0) {
                fprintf(stderr, "\nrun %d: %s showed no main window\n", i + 1, p.name.c_str());
                return 1;
            }
            printf("  %.3f s", t);
            p.times.push_back(t);
        }
        printf("\n");
        fflush(stdout);
    }
    std::vector<std::string> names;
    std::vector<double> medians;
    for (const Program& p : programs) {
        names.push_back(p.name);
        medians.push_back(Median(p.times));
    }
    PrintTimes("median", names, medians);
    PrintRatios("ratio", names, medians);
    // What each costs beyond the last program, the peer every other one
    // includes: this part does not depend on how long the peer itself takes.
    const std::string peer = names.back();
    names.pop_back();
    std::vector<double> above;
    for (size_t i = 0; i < names.size(); ++i)
        above.push_back(medians[i] - medians.back());
    PrintTimes("above " + peer, names, above);
    PrintRatios("ratio above " + peer, names, above);
    XCloseDisplay(d);
    return 0;
}
