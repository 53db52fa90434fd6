// Packages read and checked off the game thread before their import: a package the reader
// refuses costs the game thread nothing, and one it accepts is not read there a second time.
#include "Import/TeskuImportPipeline.h"

#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "TeskuPreparedReads.h"

namespace Tesku::Private::PreparedReads
{
	/** Reads kept at most; an import takes its own at once. */
	constexpr int32 MaxKept = 8;

	struct FPrepared
	{
		FString Path;
		int64 Size = -1;
		FDateTime Stamp;
		FTeskuUsdAssetInfo Info;
	};

	struct FStore
	{
		FCriticalSection Lock;
		TArray<FPrepared> Reads;

		static FStore& Get()
		{
			static FStore Store;
			return Store;
		}
	};

	/** What tells one version of the file from the next. */
	void Stamp(const FString& Path, int64& OutSize, FDateTime& OutStamp)
	{
		OutSize = IFileManager::Get().FileSize(*Path);
		OutStamp = IFileManager::Get().GetTimeStamp(*Path);
	}
}

TValueOrError<void, FTeskuError> FTeskuImportPipeline::PrepareRead(const FString& Path)
{
	using namespace Tesku::Private::PreparedReads;
	TValueOrError<FTeskuUsdAssetInfo, FTeskuError> Read = ReadInfo(Path);
	if (Read.HasError()) { return MakeError(Read.StealError()); }
	FPrepared Prepared;
	Prepared.Path = FPaths::ConvertRelativePathToFull(Path);
	Stamp(Prepared.Path, Prepared.Size, Prepared.Stamp);
	Prepared.Info = Read.StealValue();
	FStore& Store = FStore::Get();
	FScopeLock Guard(&Store.Lock);
	Store.Reads.RemoveAll([&Prepared](const FPrepared& Kept) { return Kept.Path.Equals(Prepared.Path, ESearchCase::CaseSensitive); });
	if (Store.Reads.Num() >= MaxKept) { Store.Reads.RemoveAt(0); }
	Store.Reads.Add(MoveTemp(Prepared));
	return MakeValue();
}

TOptional<FTeskuUsdAssetInfo> TeskuPreparedReads::Take(const FString& Path)
{
	using namespace Tesku::Private::PreparedReads;
	const FString Full = FPaths::ConvertRelativePathToFull(Path);
	int64 Size = -1;
	FDateTime Now;
	Stamp(Full, Size, Now);
	FStore& Store = FStore::Get();
	FScopeLock Guard(&Store.Lock);
	const int32 Index = Store.Reads.IndexOfByPredicate([&Full](const FPrepared& Kept) { return Kept.Path.Equals(Full, ESearchCase::CaseSensitive); });
	if (Index == INDEX_NONE) { return TOptional<FTeskuUsdAssetInfo>(); }
	FPrepared Prepared = MoveTemp(Store.Reads[Index]);
	Store.Reads.RemoveAt(Index);
	// A file changed since its read is read again.
	if (Prepared.Size != Size || Prepared.Stamp != Now) { return TOptional<FTeskuUsdAssetInfo>(); }
	return TOptional<FTeskuUsdAssetInfo>(MoveTemp(Prepared.Info));
}
