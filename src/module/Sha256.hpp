// SHA-256 (FIPS 180-4), for the hashes of the orchestras this machine
// trusts: a text's hash stands for the text itself, so it must be one that
// no one can match with another text. The plug-in links no cryptographic
// library (it is built with nothing but Csound and libsndfile on every
// platform), and this is all it needs of one.
#pragma once
#include <string>

/** The SHA-256 digest of `data`, as 64 lower-case hexadecimal digits. Any thread. */
std::string ostrelSha256Hex(const std::string& data);
