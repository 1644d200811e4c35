/* The I/O floor of a conversion: reads a WAV file in 8192-byte blocks and
   writes each block's share of output bytes (one per 8000 Hz sample) to a
   file, computing nothing.
   usage: floor IN OUT RATE BYTES-PER-SAMPLE */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char in[8192], out[8202];
    if (argc != 5)
        return 2;
    int fi = open(argv[1], O_RDONLY);
    int fo = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    unsigned long rate = strtoul(argv[3], NULL, 10), bps = strtoul(argv[4], NULL, 10);
    if (fi < 0 || fo < 0 || rate == 0 || bps == 0)
        return 1;
    if (read(fi, in, 44) != 44 || write(fo, out, 32) != 32)
        return 1;
    ssize_t n;
    while ((n = read(fi, in, sizeof in)) > 0) {
        size_t m = (size_t)n / bps * 8000 / rate;
        if (write(fo, out, m) != (ssize_t)m)
            return 1;
    }
    return n < 0 || close(fo) != 0;
}
