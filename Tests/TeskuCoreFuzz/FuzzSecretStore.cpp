// Feeds arbitrary bytes to the key store as its file: reading must answer a key or nothing, and a
// key it answers must be stored and read back unchanged.
#include "CoreMinimal.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuFuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	if (!FTeskuSecretStore::Set(TEXT("fuzz-placeholder-key"))) { TeskuFuzz::Fail("the key store cannot be written", FTeskuSecretStore::FilePath()); }
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// The store made its private folder and file at the start; the fuzzer's bytes replace the file.
	const FString Path = FTeskuSecretStore::FilePath();
	if (!TeskuFuzz::WriteFile(Path, Data, Size))
	{
		TeskuFuzz::Fail("the key file cannot be replaced", Path);
	}
	const FString Key = FTeskuSecretStore::Get();
	if (!Key.IsEmpty())
	{
		if (!FTeskuSecretStore::Set(Key) || !FTeskuSecretStore::Get().Equals(Key, ESearchCase::CaseSensitive))
		{
			TeskuFuzz::Fail("a key read from the file does not store and read back", Key);
		}
	}
	return 0;
}
