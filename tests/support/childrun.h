/* Child processes for the tests: a piece of code or a program run in a
   process of its own, with its own standard input, output and error, and
   what it wrote and how it ended collected. Every test that needs a
   process of its own starts it here. */
#ifndef CHILDRUN_H
#define CHILDRUN_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ChildRun {
    std::string out;    /* bytes written to standard output */
    std::string err;    /* bytes written to standard error */
    int code = -1;      /* exit code; 128 + signal number when killed */
    int signal = 0;     /* the signal that ended it; 0 when it exited */
};

/* What the child's standard streams are: its input reads the given bytes
   and its output and error are collected, or it keeps the test's own
   three and nothing is collected. */
enum class Streams { Collect, Inherit };

/* A child process under way, for a test that acts on it while it runs.
   fn runs in the child; if fn returns, the child ends with code 0
   without running any exit list. A child not waited for is killed and
   waited for when the object goes. */
class Child {
public:
    explicit Child(const std::function<void()> &fn, const std::string &input = "",
                   Streams streams = Streams::Collect);
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    /* Waits for the end of the child: what it wrote, how it ended. */
    ChildRun wait();

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

/* Runs fn in a child to its end. */
ChildRun runChild(const std::function<void()> &fn, const std::string &input = "");

/* In a child: makes dir the working directory (unless empty) and runs
   prog with args, its argument 0 being name (prog when empty); ends the
   child with code 127 when either fails. */
[[noreturn]] void execIn(const std::string &dir, const std::string &prog,
                         const std::vector<std::string> &args, const std::string &name = "");

/* Runs a program (no arguments) to its end. */
ChildRun runProgram(const std::string &path, const std::string &input = "");

#endif
