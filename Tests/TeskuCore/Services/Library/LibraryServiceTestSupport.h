// What the library service's suites share: the service reset around each test, the
// configuration pointed at a fake library with a test key and fresh cache and downloads folders,
// a request limiter that never holds a test up, and small writers of records and files.
#pragma once

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "FakeService.h"
#include "Jobs/JobTestSupport.h"
#include "Library/FakeLibrary.h"
#include "Services/TeskuLibraryService.h"
#include "Testing/LogCapture.h"

/** The service's inner steps, for tests. */
struct FTeskuLibraryServiceTesting
{
	static void Changed() { FTeskuLibraryService::Get().Changed(); }
	static void SaveCache() { FTeskuLibraryService::Get().SaveCache(); }
	static void WaitForPreloadRead() { FTeskuLibraryService::Get().WaitForPreloadRead(); }
	static void SetRequestBound(int32 Bound) { FTeskuLibraryService::AllRequestBound = Bound; }
	static void SetHookTimeout(double Seconds) { FTeskuLibraryService::HookTimeoutSeconds = Seconds; }
	static void ApplyCollections(const TArray<FTeskuProjectModel>& Collections, const FString& TargetId, const TOptional<TArray<FTeskuAssetModel>>& TargetAssets)
	{
		FTeskuLibraryService::Get().ApplyCollections(Collections, TargetId, TargetAssets);
	}
	static const TSet<FString>& PicturesComing() { return FTeskuLibraryService::Get().PicturesComing; }
	static const TMap<FString, bool>& Kinds() { return FTeskuLibraryService::Get().Kinds; }
	static TSet<FString>& Selection() { return FTeskuLibraryService::Get().SelectedAssetIds; }
	static void ApplyAllListing(const FTeskuAllListing& Listing) { FTeskuLibraryService::Get().ApplyAllListing(Listing); }
	static int32& FindSerial() { return FTeskuLibraryService::Get().FindSerial; }
	static TArray<TSharedPtr<FJsonObject>>& FindResults() { return FTeskuLibraryService::Get().FindResults; }
	static void SetTransfer(const FString& AssetId, ETeskuTransferState State, float Fraction, const FString& Message)
	{
		FTeskuLibraryService::Get().SetTransfer(AssetId, State, Fraction, Message);
	}
};

/** An asset record with an id and a name; minted when bMinted. */
FTeskuAssetModel AssetRecord(const FString& Id, const FString& Name = FString(), bool bMinted = false);
/** A project record with its assets loaded. */
FTeskuProjectModel ProjectRecord(const FString& Id, const FString& Name, const TArray<FTeskuAssetModel>& Assets);
/** The ids of records, in order. */
std::vector<std::string> IdsOf(const TArray<FTeskuAssetModel>& Assets);

class FTeskuLibraryServiceTest : public FTeskuJobTest
{
protected:
	static constexpr const TCHAR* TestKey = TEXT("qoj_test_0123456789abcdef0123456789abcdef");

	void SetUp() override;
	void TearDown() override;

	static FTeskuLibraryService& Library() { return FTeskuLibraryService::Get(); }

	/** The job a start answered (a test failure when it was refused), waited for until it is finalized. */
	static TSharedRef<FTeskuJob> Finished(const FTeskuLibraryService::FJobResult& Started);
	/** The job's log lines of one level, in order. */
	static std::vector<std::string> JobLog(const TSharedRef<FTeskuJob>& Job, ETeskuJobLogLevel Level);
	/** A file of the cache folder. */
	FString CacheFile(const FString& Name) const;
	static std::string ReadText(const FString& Path);
	static void WriteText(const FString& Path, const std::string& Text);
	static bool Exists(const FString& Path);
	/** Writes the projects cache file that the next load reads. */
	void WriteCache(const TArray<FTeskuProjectModel>& Projects) const;
	/** Drops the key of the session. */
	static void ForgetKey();
	/** An empty fake account, no cache files and a service that has read nothing, for the next
	 *  case of a table. */
	void StartOver();

	/** A fake asset: a library row with an id, a name and a project, minted when bMinted. */
	static FFakeLibraryAsset FakeAsset(const std::string& Id, bool bMinted = true, const std::string& Project = "p1");

	FFakeService Service;
	FFakeLibrary Fake{Service};
	FString CacheDir;
	FString DownloadsDir;
	TUniquePtr<FLogCapture> Log;
};
