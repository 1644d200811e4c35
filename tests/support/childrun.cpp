/*
 * Runs code in a forked child whose standard streams are unnamed temporary files, so the child can
 * write any amount before anyone reads it. The constructor makes the files and forks, wait() reaps
 * the child and reads its output back, and the destructor kills a child not yet waited for. execIn
 * is the part that runs inside the child.
 */
#include "childrun.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static int tempFile(const std::string &content)
{
    FILE *f = tmpfile();
    if (f == nullptr)
        abort();
    // The duplicate keeps the unnamed file alive when the stream is closed.
    int fd = dup(fileno(f));
    fclose(f);
    if (fd < 0)
        abort();
    if (!content.empty() && write(fd, content.data(), content.size()) != (ssize_t)content.size())
        abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

static std::string slurp(int fd)
{
    std::string s;
    if (fd < 0)
        return s;
    char b[4096];
    ssize_t n;
    // The child shares this offset and leaves it behind its last output.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, b, sizeof b)) > 0)
        s.append(b, (size_t)n);
    close(fd);
    return s;
}

Child::Child(const std::function<void()> &fn, const std::string &input, Streams streams)
{
    if (streams == Streams::Collect) {
        in_ = tempFile(input);
        out_ = tempFile("");
        err_ = tempFile("");
    }
    pid_ = fork();
    if (pid_ < 0)
        abort();
    if (pid_ == 0) {
        if (streams == Streams::Collect) {
            dup2(in_, 0);
            dup2(out_, 1);
            dup2(err_, 2);
        }
        fn();
        // Buffered stdio output is not flushed here, so fn must flush what it prints.
        _exit(0);
    }
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

ChildRun Child::wait()
{
    ChildRun r;
    if (pid_ <= 0)
        return r;
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR)
        ;
    // Marks the child as reaped: a second wait() returns an empty result, and the destructor
    // cannot signal a reused process number.
    pid_ = -1;
    r.out = slurp(out_);
    r.err = slurp(err_);
    out_ = err_ = -1;
    if (got < 0)
        return r;
    if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        // SIGKILL, number 9, gives 137.
        r.code = 128 + r.signal;
    } else {
        r.code = WEXITSTATUS(status);
    }
    return r;
}

Child::~Child()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

ChildRun runChild(const std::function<void()> &fn, const std::string &input)
{
    return Child(fn, input).wait();
}

void execIn(const std::string &dir, const std::string &prog, const std::vector<std::string> &args,
            const std::string &name)
{
    std::vector<char *> argv;
    argv.push_back((char *)(name.empty() ? prog : name).c_str());
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    // The directory changes first, so a relative prog is looked up from dir.
    if (dir.empty() || chdir(dir.c_str()) == 0)
        execv(prog.c_str(), argv.data());
    _exit(127);
}

ChildRun runProgram(const std::string &path, const std::string &input)
{
    return runChild([&] { execIn("", path, {}); }, input);
}
