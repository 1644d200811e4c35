/* Run a piece of code in a child process with its own standard input,
   output and error, and collect what it wrote and how it ended. */
#ifndef CHILDRUN_H
#define CHILDRUN_H

#include <functional>
#include <string>

struct ChildRun {
    std::string out;    /* bytes written to standard output */
    std::string err;    /* bytes written to standard error */
    int code;           /* exit code; 128 + signal number when killed */
};

/* fn runs in the child with input as its standard input; if fn returns,
   the child ends with code 0 without running any exit list. */
ChildRun runChild(const std::function<void()> &fn, const std::string &input = "");

/* Run a program (no arguments) the same way. */
ChildRun runProgram(const std::string &path, const std::string &input = "");

#endif
