#include "childrun.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static int tempFile(const std::string &content)
{
    FILE *f = tmpfile();
    if (f == nullptr)
        abort();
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
    char b[4096];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, b, sizeof b)) > 0)
        s.append(b, (size_t)n);
    close(fd);
    return s;
}

ChildRun runChild(const std::function<void()> &fn, const std::string &input)
{
    int in = tempFile(input), out = tempFile(""), err = tempFile("");
    pid_t pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(in);
    ChildRun r;
    r.out = slurp(out);
    r.err = slurp(err);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

ChildRun runProgram(const std::string &path, const std::string &input)
{
    return runChild([&] {
        execl(path.c_str(), path.c_str(), (char *)nullptr);
        _exit(127);
    }, input);
}
