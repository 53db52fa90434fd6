/*
 * Stores the folder named on the command line, then runs the program's WriteFuzzSeeds, whose calls
 * to WriteFuzzSeed need that folder set first.
 */
#include "FuzzSeedWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
	std::filesystem::path GFuzzSeedFolder;
}

void WriteFuzzSeed(std::string_view Fuzzer, std::string_view Name, std::string_view Bytes)
{
	const std::filesystem::path Folder = GFuzzSeedFolder / std::string(Fuzzer);
	std::filesystem::create_directories(Folder);
	std::ofstream File(Folder / std::string(Name), std::ios::binary | std::ios::trunc);
	File.write(Bytes.data(), (std::streamsize)Bytes.size());
	// A failed open leaves the stream in a failed state too, so this check covers it as well.
	if (!File)
	{
		std::fprintf(stderr, "cannot write the seed %s/%s\n", std::string(Fuzzer).c_str(), std::string(Name).c_str());
		std::exit(1);
	}
}

int main(int ArgCount, char** Args)
{
	if (ArgCount != 2)
	{
		std::fprintf(stderr, "usage: %s <seed folder>\n", Args[0]);
		return 2;
	}
	GFuzzSeedFolder = Args[1];
	WriteFuzzSeeds();
	return 0;
}
