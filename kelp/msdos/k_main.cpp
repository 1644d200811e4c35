/* The process entry of a program built on Kelp. It is alone in its file
   so that a program bringing its own main (a test runner) never pulls it
   in. */
#include "dos.h"
#include "k_start.h"

int main(int argc, char **argv, char **envp)
{
    if (dos_start(argc, argv, envp) != 0)
        dos_exit(1);
    k_startup();
    dos_exit(kmain());   /* the normal exit path runs the exit handlers */
    return 0;
}
