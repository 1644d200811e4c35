/* Program start: the environment block and the command tail that the
   host hands a program, laid out from the process's arguments and
   environment. */
#include "dos_files.h"
#include "dos_sig.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { TAIL_MAX = 127, PATH_MAX_DOS = 127 };

/* Before dos_start: no strings, the count, an empty path. */
static const char emptyBlock[4] = {0, 1, 0, 0};
static char *envBlock;
static uint8_t tail[1 + TAIL_MAX + 1] = {0, 13};

static void say(const char *s)
{
    ssize_t w = write(2, s, strlen(s));
    (void)w;
}

static const char *baseName(const char *p)
{
    const char *b = strrchr(p, '/');
    return b ? b + 1 : p;
}

/* The program's full path the host's way: drive C: is the root, so
   /usr/bin/tool is C:\USR\BIN\TOOL. A path longer than a full file name
   may be is not cut: the block then holds the program's name alone, or
   an empty path when even that is too long. */
static void programPath(const char *argv0, char *out)
{
    char real[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    const char *p, *q;
    size_t i = 0;

    if (n > 0)
        real[n] = 0;
    else if (argv0 == nullptr || realpath(argv0, real) == nullptr)
        snprintf(real, sizeof real, "/%s", argv0 ? baseName(argv0) : "");
    p = real;
    if (strlen(p) + 2 > PATH_MAX_DOS)
        p = baseName(p);
    else
        out[i++] = 'C', out[i++] = ':';
    if (strlen(p) > PATH_MAX_DOS)
        p = "";
    for (q = p; *q; q++)
        out[i++] = dos_pathchar((unsigned char)*q);
    out[i] = 0;
}

/* The tail: a blank before each argument, at most 127 characters; the
   length byte in front, CR behind. Returns the length, or -1 when the
   arguments do not fit (nothing is cut). */
static int layTail(int argc, char **argv, uint8_t *t)
{
    size_t len = 0;

    for (int i = 1; i < argc; i++) {
        size_t n = strlen(argv[i]);
        if (n + 1 > TAIL_MAX - len)
            return -1;
        t[1 + len] = ' ';
        memcpy(t + 2 + len, argv[i], n);
        len += n + 1;
    }
    t[0] = (uint8_t)len;
    t[1 + len] = 13;
    return (int)len;
}

static size_t argLength(int argc, char **argv)
{
    size_t len = 0;
    for (int i = 1; i < argc; i++)
        len += strlen(argv[i]) + 1;
    return len;
}

/* Descriptors 0 to 2 are the standard devices: one the process was
   started without is opened on /dev/null, so that no file is ever given
   it and nothing meant for the console lands in a file. */
static void standardDescriptors(void)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int n = open("/dev/null", O_RDWR | O_NOCTTY);
        if (n >= 0 && n != fd) {
            dup2(n, fd);
            close(n);
        }
    }
}

extern "C" int dos_start(int argc, char **argv, char **envp)
{
    char path[PATH_MAX + 3];
    uint8_t t[sizeof tail];
    size_t size = 1 + 2, at = 0;
    char *block;
    char msg[160];

    standardDescriptors();
    /* A console write to a reader that has gone fails like any other
       console write; the run goes on to its own end. */
    signal(SIGPIPE, SIG_IGN);
    dos_drives_start();
    if (layTail(argc, argv, t) < 0) {
        snprintf(msg, sizeof msg,
                 "%s: command line too long (%lu characters, at most %d)\r\n",
                 argc > 0 && argv[0] ? baseName(argv[0]) : "program",
                 (unsigned long)argLength(argc, argv), TAIL_MAX);
        say(msg);
        return -1;
    }
    programPath(argc > 0 ? argv[0] : nullptr, path);

    for (char **e = envp; e && *e; e++)
        size += strlen(*e) + 1;
    size += strlen(path) + 1;
    block = (char *)malloc(size);
    if (block == nullptr) {
        say("no memory for the environment block\r\n");
        return -1;
    }
    for (char **e = envp; e && *e; e++) {
        size_t n = strlen(*e) + 1;
        memcpy(block + at, *e, n);
        at += n;
    }
    block[at++] = 0;
    block[at++] = 1;          /* one string follows: the program's path */
    block[at++] = 0;
    memcpy(block + at, path, strlen(path) + 1);

    free(envBlock);
    envBlock = block;
    memcpy(tail, t, sizeof tail);
    dos_sig_start();
    return 0;
}

extern "C" const char *dos_envblock(void)
{
    return envBlock ? envBlock : emptyBlock;
}

extern "C" const uint8_t *dos_cmdtail(void)
{
    return tail;
}
