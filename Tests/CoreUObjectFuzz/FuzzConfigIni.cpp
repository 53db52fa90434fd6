// Feeds arbitrary bytes to the ini reader as a file. Whatever it reads must write out as text that
// reads back into the same sections and keys, and writes out the same again.
#include "CoreMinimal.h"
#include "Misc/ConfigCacheIni.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	FString GFuzzIniFile;

	void FuzzIniRemoveFolder()
	{
		std::error_code Ignored;
		std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*GFuzzIniFile)).parent_path(), Ignored);
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	std::string Template = (std::filesystem::temp_directory_path() / "tesku-fuzz-ini-XXXXXX").string();
	const char* Made = mkdtemp(Template.data());
	if (!Made) { std::fprintf(stderr, "cannot make the fuzz folder\n"); std::exit(1); }
	GFuzzIniFile = FString(Made) + TEXT("/Fuzz.ini");
	std::atexit(FuzzIniRemoveFolder);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// A plain write: the engine's file writer syncs to disk, which would slow every run down.
	std::ofstream File(TCHAR_TO_UTF8(*GFuzzIniFile), std::ios::binary | std::ios::trunc);
	File.write(reinterpret_cast<const char*>(Data), (std::streamsize)Size);
	File.close();
	if (!File)
	{
		std::fprintf(stderr, "cannot write the ini file\n");
		std::abort();
	}
	FConfigFile First;
	if (!First.Read(GFuzzIniFile))
	{
		return 0;
	}
	const FString Written = First.WriteToString();
	FConfigFile Second;
	Second.ProcessInputFileContents(Written);
	const FString Again = Second.WriteToString();
	if (!Written.Equals(Again, ESearchCase::CaseSensitive))
	{
		std::fprintf(stderr, "the written ini text reads as another file:\n%s\n----\n%s\n", TCHAR_TO_UTF8(*Written), TCHAR_TO_UTF8(*Again));
		std::abort();
	}
	return 0;
}
