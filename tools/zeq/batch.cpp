// The batch loop of `zeq export` and `zeq import`.
#include "tools/zeq/batch.h"

#include "host/output_file.h"

#include "tools/zeq/command.h"
#include "tools/zeq/output.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <set>

namespace zeq::cli {

namespace fs = std::filesystem;

namespace {

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// Converts one input and prints its failure; false when it failed.
bool convertAndReport(const BatchItem& item, const std::string& subject,
                      const std::function<int(const BatchItem&)>& convert) {
    try {
        return convert(item) == 0;
    } catch (const CommandError& e) {
        std::fprintf(stderr, "zeq: %s: %s\n", e.subject().c_str(), e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zeq: %s: out of memory\n", subject.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeq: %s: %s\n", subject.c_str(), e.what());
    } catch (const char* text) {
        std::fprintf(stderr, "zeq: %s: %s\n", subject.c_str(), text ? text : "failed");
    } catch (...) {
        std::fprintf(stderr, "zeq: %s: unexpected failure\n", subject.c_str());
    }
    return false;
}

// The child converting now and the signal that ends it. The batch ended by a signal ends that
// child first and waits for it, so that its temporary files are gone before the folders the batch
// created are taken away; then the signal's earlier handler (removing the guarded paths) runs.
std::atomic<pid_t> gChild{0};
int gChildEnd = SIGTERM;
struct sigaction gEarlier[NSIG];

extern "C" void endChildThenBatch(int signal) {
    if (const pid_t child = gChild.load(); child > 0) {
        ::kill(child, gChildEnd);
        ::kill(child, SIGCONT);  // a stopped child would keep the signal pending, and the wait would never end
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    const struct sigaction& earlier = gEarlier[signal];
    if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
        earlier.sa_handler(signal);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void endChildOnTermination() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = endChildThenBatch;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signal, nullptr, &gEarlier[signal]) == 0 && gEarlier[signal].sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

// Removes the temporary files a child that was killed left (a child ended otherwise removes its
// own): beside the output and beside the file it names, where the temporary of an output that is a
// symbolic link is written.
void removeTemporariesOf(pid_t child, const std::string& output) {
    const std::string prefix = ".zeq-" + std::to_string(child) + "-";
    std::error_code ec;
    std::set<fs::path> folders = {fs::path(output).parent_path(), fs::weakly_canonical(output, ec).parent_path()};
    for (const fs::path& folder : folders) {
        for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, ec), end; !ec && entry != end;
             entry.increment(ec)) {
            const std::string name = entry->path().filename().string();
            if (name.starts_with(prefix) && name.ends_with(".tmp")) ::unlink(entry->path().c_str());
        }
        ec.clear();
    }
}

// Each input runs in a child process of its own: it meets freshly loaded plug-ins, exactly as a run
// for that input alone would (the exporter numbers scene nodes with a counter that lives as long as
// the library), and nothing one input leaves behind (process-wide state, a crash) reaches the next.
bool convertInChild(const BatchItem& item, const std::string& subject,
                    const std::function<int(const BatchItem&)>& convert) {
    flushAll();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "zeq: %s: cannot start its conversion (%s)\n", subject.c_str(), std::strerror(errno));
        return false;
    }
    if (child == 0) {
        // The conversion ends with the batch: when the parent is ended (SIGTERM, SIGHUP), the child
        // gets SIGTERM and removes its temporary files as the parent did; where SIGTERM is ignored
        // (inherited so), SIGUSR2 does the same. A parent that ended before the request took hold
        // is noticed by the changed parent id.
        const int deathSignal = gChildEnd;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})  // the child's own: its temporary files
            if (gEarlier[signal].sa_handler != SIG_IGN) ::sigaction(signal, &gEarlier[signal], nullptr);
        if (deathSignal != SIGTERM) zeq::removeGuardedFilesOn(deathSignal);
        sigset_t death;
        sigemptyset(&death);
        sigaddset(&death, deathSignal);
        sigprocmask(SIG_UNBLOCK, &death, nullptr);  // a batch started with it blocked
        if (prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || getppid() != parent) _exit(1);
        const bool converted = convertAndReport(item, subject, convert);
        flushAll();
        _exit(converted ? 0 : 1);
    }
    gChild.store(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            gChild.store(0);
            std::fprintf(stderr, "zeq: %s: lost its conversion (%s)\n", subject.c_str(), std::strerror(errno));
            return false;
        }
    }
    gChild.store(0);
    if (WIFSIGNALED(status)) {
        removeTemporariesOf(child, item.output);
        std::fprintf(stderr, "zeq: %s: the conversion crashed (%s)\n", subject.c_str(), strsignal(WTERMSIG(status)));
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool isBatchOutput(const std::vector<std::string>& inputs, const std::string& output) {
    std::error_code ec;
    // "-" is standard output, never a folder, even where a folder of that name exists.
    return inputs.size() > 1 || (output != "-" && (fs::is_directory(output, ec) || (!output.empty() && output.back() == '/')));
}

int runBatch(const std::string& verb, const std::vector<std::string>& inputs, const std::string& output,
             const std::string& extension, const std::string& defaultStem,
             const std::function<int(const BatchItem&)>& convert) {
    std::error_code ec;
    if (!isBatchOutput(inputs, output)) {
        return convert({inputs.empty() ? std::string() : inputs.front(), output});
    }

    if (output == "-") {
        std::fprintf(stderr, "zeq: %s: several inputs need an output folder; standard output (-) takes one file\n",
                     verb.c_str());
        return 2;
    }
    // The folders this run creates, deepest first: taken away again when nothing was written in them.
    std::vector<fs::path> created;
    fs::path folder = fs::path(output);  // as given: "a/b/../c" creates a/b too
    if (!folder.has_filename()) folder = folder.parent_path();
    // Anything already at a name, a dangling symbolic link too, is no folder this run creates.
    for (; !folder.empty() && !fs::exists(fs::symlink_status(folder, ec)); folder = folder.parent_path())
        created.push_back(folder);
    fs::create_directories(output, ec);
    std::error_code isFolder;
    if (!fs::is_directory(output, isFolder)) {
        for (const fs::path& made : created) ::rmdir(made.c_str());  // only while empty
        if (!ec) ec = isFolder;
        throw CommandError(output, ec ? "cannot create the output folder (" + ec.message() + ")"
                                      : std::string("is not a folder; several inputs need an output folder"));
    }
    // Interrupted before anything converted, the batch leaves no folder it created.
    std::vector<std::unique_ptr<zeq::RemovedOnInterrupt>> folderGuards;
    for (const fs::path& made : created) folderGuards.push_back(std::make_unique<zeq::RemovedOnInterrupt>(made.string()));
    struct sigaction term {};
    gChildEnd = ::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler == SIG_IGN ? SIGUSR2 : SIGTERM;
    endChildOnTermination();
    const std::vector<std::string> items = inputs.empty() ? std::vector<std::string>{std::string()} : inputs;
    std::map<std::string, std::string> written;  // output file -> the input that writes it
    // The files the batch reads, by device and inode: an output that is another of them would
    // replace that input before it is read.
    std::map<std::pair<dev_t, ino_t>, std::string> inputFiles;
    for (const std::string& input : items) {
        struct stat file {};
        if (!input.empty() && input != "-" && ::stat(input.c_str(), &file) == 0)
            inputFiles.emplace(std::pair(file.st_dev, file.st_ino), input);
    }
    int converted = 0;
    int failed = 0;
    for (const std::string& input : items) {
        const std::string stem = input.empty() ? defaultStem : input == "-" ? "stdin" : fs::path(input).stem().string();
        const std::string target = (fs::path(output) / (stem + extension)).string();
        const std::string subject = input.empty() ? target : input;
        const auto [earlier, added] = written.emplace(target, subject);
        struct stat file {};
        const auto replaced = ::stat(target.c_str(), &file) == 0 ? inputFiles.find({file.st_dev, file.st_ino})
                                                                  : inputFiles.end();
        if (!added) {
            std::fprintf(stderr, "zeq: %s: %s is also the output of %s\n", subject.c_str(), target.c_str(),
                         earlier->second.c_str());
            ++failed;
        } else if (replaced != inputFiles.end() && replaced->second != input) {
            std::fprintf(stderr, "zeq: %s: %s is another input of this run: writing it would replace that input\n",
                         subject.c_str(), target.c_str());
            ++failed;
        } else if (convertInChild({input, target}, subject, convert)) {
            ++converted;
            folderGuards.clear();
        } else {
            ++failed;
        }
    }
    warnings() << "zeq " << verb << ": " << converted << " converted, " << failed << " failed\n";
    if (converted == 0)
        for (const fs::path& made : created) ::rmdir(made.c_str());  // only while empty
    return failed ? 1 : 0;
}

}  // namespace zeq::cli
