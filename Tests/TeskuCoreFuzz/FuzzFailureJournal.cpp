// Feeds arbitrary bytes to the failure journal as its file: reading answers records, and a new
// record appended after them is read back first.
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuFuzzEnvironment.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Folder = FPaths::Combine(FString(std::getenv("TESKU_TEST_HOME")), TEXT("journal"));
	const FString Path = FTeskuDiagnostics::LogPath(Folder);
	IFileManager::Get().MakeDirectory(*Folder, true);
	if (!TeskuFuzz::WriteFile(Path, Data, Size))
	{
		TeskuFuzz::Fail("the journal cannot be replaced", Path);
	}
	FTeskuDiagnostics::Read(Folder, FTeskuDiagnostics::Keep, FString());
	FTeskuDiagnostics::Read(Folder, 3, TEXT("import"));

	const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetStringField(TEXT("kind"), TEXT("fuzz"));
	Record->SetStringField(TEXT("message"), TEXT("the newest record"));
	if (FTeskuDiagnostics::Append(Folder, Record, FTeskuDiagnostics::Keep).IsEmpty())
	{
		// A journal that cannot be read is left as it is; nothing more to check.
		return 0;
	}
	const TArray<TSharedPtr<FJsonObject>> Newest = FTeskuDiagnostics::Read(Folder, 1, FString());
	if (Newest.Num() != 1 || Newest[0]->GetStringField(TEXT("message")) != TEXT("the newest record"))
	{
		TeskuFuzz::Fail("a record appended to the journal is not read back first", Path);
	}
	return 0;
}
