/* SHA-256 (FIPS 180-4) of bytes held in memory, as 64 lower-case hex
   digits: what the tests pin outputs by. */
#ifndef SHA256_H
#define SHA256_H

#include <string>

std::string sha256(const std::string &msg);

#endif
