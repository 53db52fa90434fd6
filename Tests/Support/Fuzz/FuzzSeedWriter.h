// The shared main of the seed programs of the fuzz folders: each program defines WriteFuzzSeeds,
// which puts its seeds in one sub-folder per fuzzer, named after it.
#pragma once

#include <string>
#include <string_view>

/** Writes one seed, as the bytes given, to <seed folder>/<Fuzzer>/<Name>. */
void WriteFuzzSeed(std::string_view Fuzzer, std::string_view Name, std::string_view Bytes);

/** Defined by each seed program. */
void WriteFuzzSeeds();
