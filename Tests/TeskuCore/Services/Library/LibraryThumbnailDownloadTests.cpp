/*
 * Runs DownloadThumbnails against fake HTTP servers and checks it from three sides: the number it
 * returns, the files in the thumbnails folder and the requests the servers recorded. Download
 * starts a job, waits for its end and hands back the number saved, so a test can look at disk and
 * servers as soon as it returns. The worker test starts its own job instead, because it has to
 * look at the threads while the server still holds the replies.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Storage/TeskuStorage.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

namespace
{
	using FPicture = FTeskuLibraryService::FPicture;

	FPicture Pic(const FString& AssetId, const FString& Url) { return MakeTuple(AssetId, Url); }

	// Counts live threads by the prefix of their name. The thread that runs the job has another
	// name, so with six workers this gives five.
	int32 ThumbnailThreads()
	{
		int32 Count = 0;
		for (const FString& Name : UE::Testing::LiveThreadNames()) { Count += Name.StartsWith(TEXT("TeskuThumbnail-")) ? 1 : 0; }
		return Count;
	}
}

class FTeskuLibraryThumbnailDownloadTest : public FTeskuLibraryServiceTest
{
protected:
	FTeskuStorage Storage() const { return FTeskuStorage(CacheDir, DownloadsDir); }
	FString Thumbnails() const { return Storage().ThumbnailsDir(); }

	/** DownloadThumbnails run by a job of its own, as the library's jobs run it. */
	int32 Download(const TArray<FPicture>& Pictures, const FTeskuHttpClient& Client)
	{
		// Shared between this call and the job's lambda, so the counter stays valid if the wait
		// below gives up before the job ends. It starts at -1, which tells a job body that never
		// stored its answer from one that saved 0 pictures.
		std::shared_ptr<std::atomic<int32>> Saved = std::make_shared<std::atomic<int32>>(-1);
		// Built before the job starts: the lambda captures it by value and does not reach into the
		// fixture from another thread.
		const FTeskuStorage Layout = Storage();
		const TSharedRef<FTeskuJob> Job = JobTest::StartJob(TEXT("test_thumbnails"),
			[Pictures, Client, Layout, Saved](FTeskuJobContext& Context) -> JobTest::FAnswer
			{
				*Saved = FTeskuLibraryService::DownloadThumbnails(Client, Pictures, Layout, Context, true);
				return MakeValue(MakeShared<FJsonObject>());
			});
		// An EXPECT, since a fatal ASSERT of GoogleTest cannot stand in a function that returns a
		// value.
		EXPECT_TRUE(JobTest::WaitFinalized(Job, 30.0));
		return Saved->load();
	}

	// The service's own root is given as the API's address, so files served by Fake count as being
	// on the API's origin.
	FTeskuHttpClient KeyedClient() const { return FTeskuHttpClient(TestKey, FString(Service.ApiRoot())); }
};

TEST_F(FTeskuLibraryThumbnailDownloadTest, PicturesAreWrittenUnderTheirSafeNamesOnlyFromTheWeb)
{
	const std::string Png = FakeLibraryJson::PngBytes();
	// Four of the eight are saved. "a1", "odd/../id" and "web" are known by their bytes, "named"
	// by the ending of its address. The id "..", the picture with neither known bytes nor a known
	// ending, and the two addresses that are not http are left out.
	const TArray<FPicture> Pictures = {
		Pic(TEXT("a1"), FString(Fake.ServeFile("a1", Png))),
		Pic(TEXT("odd/../id"), FString(Fake.ServeFile("odd", FakeLibraryJson::JpegBytes()))),
		Pic(TEXT(".."), FString(Fake.ServeFile("dots", Png))),
		Pic(TEXT("web"), FString(Fake.ServeFile("web.bin", FakeLibraryJson::WebpBytes()))),
		Pic(TEXT("named"), FString(Fake.ServeFile("named.JPEG", "no known bytes"))),
		Pic(TEXT("unknown"), FString(Fake.ServeFile("unknown.bin", "no known bytes"))),
		Pic(TEXT("local"), TEXT("file:///etc/hostname")),
		Pic(TEXT("ftp"), TEXT("ftp://127.0.0.1/a.png")),
	};
	EXPECT_EQ(Download(Pictures, KeyedClient()), 4);
	TArray<FString> Names;
	// Lists files and no folders, as bare names; they are sorted because the order of a folder
	// listing is not fixed.
	IFileManager::Get().FindFiles(Names, *FPaths::Combine(Thumbnails(), TEXT("*")), true, false);
	Names.Sort();
	EXPECT_EQ(Names, (TArray<FString>{TEXT("a1.png"), TEXT("named.jpg"), TEXT("odd_.._id.jpg"), TEXT("web.webp")}));
	EXPECT_EQ(Fake.FileRequests("dots"), 0) << "an id of dots only names no file of its own";
	// The lookup turns an id into a file name by the same rule as the download: slashes become
	// underscores and dots stay, so "odd/../id" is found as "odd_.._id".
	EXPECT_EQ(Utf8(FTeskuLibraryService::FindThumbnail(Storage(), TEXT("odd/../id"))), Utf8(FPaths::Combine(Thumbnails(), TEXT("odd_.._id.jpg"))));
}

TEST_F(FTeskuLibraryThumbnailDownloadTest, APictureOverItsCapIsAFailedItem)
{
	// Begins with good PNG bytes, so the size is the one reason to turn it down: the x's alone
	// fill the cap and the PNG bytes in front push the body over it.
	const std::shared_ptr<const std::string> Big = std::make_shared<const std::string>(FakeLibraryJson::PngBytes() + std::string(FTeskuLibraryService::ThumbnailMaxBytes, 'x'));
	Service.Route("GET", "/big.png", FFakeResponse::SharedBytes(Big));
	const TArray<FPicture> Pictures = {Pic(TEXT("big"), FString(Service.Url("/big.png"))), Pic(TEXT("small"), FString(Fake.ServeFile("small.png", FakeLibraryJson::PngBytes())))};
	// The small picture beside it is still saved, so one failed item does not end the run.
	EXPECT_EQ(Download(Pictures, KeyedClient()), 1);
	EXPECT_TRUE(FTeskuLibraryService::FindThumbnail(Storage(), TEXT("big")).IsEmpty());
	EXPECT_FALSE(FTeskuLibraryService::FindThumbnail(Storage(), TEXT("small")).IsEmpty());
	EXPECT_EQ(Service.Count("GET", "/big.png"), 1u) << "a picture too large is not asked for again, with the key or without";
}

TEST_F(FTeskuLibraryThumbnailDownloadTest, AFailedPictureIsAskedAgainWithTheKeyOnlyOnTheApisOwnOriginUnsigned)
{
	// A second server has an address of its own, which makes its files lie on another origin than
	// the API's.
	FFakeService Elsewhere;
	ASSERT_NE(Elsewhere.Start(), 0);
	FFakeLibrary Other(Elsewhere);
	// Requests counts the times a file was asked for, WithKey how many of those carried the key.
	// Each file answers 403. The unsigned one on the API's origin gives 2 and 1: first without the
	// key, then once more with it. A signature in the address, in either letter case, or a foreign
	// origin leaves it at 1 and 0.
	const struct
	{
		const char* Name;
		FString Url;
		std::string File;
		const FFakeLibrary* Served;
		int32 Requests;
		int32 WithKey;
	} Cases[] = {
		{"signed on the API's origin", FString(Fake.ServeFile("signed.png", "", 403)) + TEXT("?X-Amz-Signature=abc"), "signed.png", &Fake, 1, 0},
		{"signed in another letter case", FString(Fake.ServeFile("lower.png", "", 403)) + TEXT("?x-amz-signature=abc"), "lower.png", &Fake, 1, 0},
		{"unsigned on the API's origin", FString(Fake.ServeFile("plain.png", "", 403)), "plain.png", &Fake, 2, 1},
		{"unsigned elsewhere", FString(Other.ServeFile("elsewhere.png", "", 403)), "elsewhere.png", &Other, 1, 0},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Download({Pic(TEXT("asset"), Case.Url)}, KeyedClient()), 0) << Case.Name;
		EXPECT_EQ(Case.Served->FileRequests(Case.File), Case.Requests) << Case.Name;
		EXPECT_EQ(Case.Served->FileRequestsWithKey(Case.File), Case.WithKey) << Case.Name;
	}
	const FTeskuHttpClient Keyless(TEXT(""), FString(Service.ApiRoot()));
	EXPECT_EQ(Download({Pic(TEXT("asset"), FString(Fake.ServeFile("keyless.png", "", 403)))}, Keyless), 0);
	EXPECT_EQ(Fake.FileRequests("keyless.png"), 1) << "without a key there is nothing to ask again with";
	Elsewhere.Stop();
}

TEST_F(FTeskuLibraryThumbnailDownloadTest, UpToSixWorkersShareThePictures)
{
	EXPECT_EQ(Download({}, KeyedClient()), 0);
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*Thumbnails())) << "no pictures, no folder";

	// One count below the limit and one above it: with six workers at most, 3 pictures use 3 and
	// 10 pictures use 6.
	for (const int32 Count : {3, 10})
	{
		const std::shared_ptr<std::atomic<bool>> bRelease = std::make_shared<std::atomic<bool>>(false);
		// The handler holds its reply until released, so the requests in flight settle at the
		// number of workers. With instant replies the peak would depend on timing.
		Service.Route("GET", "/held/:name", [bRelease](const FFakeRequest&)
			{
				while (!bRelease->load()) { FPlatformProcess::Sleep(0.001f); }
				return FFakeResponse::Bytes(FakeLibraryJson::PngBytes());
			});
		TArray<FPicture> Pictures;
		// The id carries Count as well as Index, so "held3-0" and "held10-0" are different files
		// and the second round does not meet those of the first.
		for (int32 Index = 0; Index < Count; ++Index) { Pictures.Emplace(FString::Printf(TEXT("held%d-%d"), Count, Index), FString(Service.Url("/held/" + std::to_string(Index)))); }
		std::shared_ptr<std::atomic<int32>> Saved = std::make_shared<std::atomic<int32>>(-1);
		const FTeskuStorage Layout = Storage();
		const FTeskuHttpClient Client = KeyedClient();
		// Started here and not through Download, which would return only after the job had ended,
		// too late to count its threads.
		const TSharedRef<FTeskuJob> Job = JobTest::StartJob(TEXT("test_thumbnails"), [Pictures, Client, Layout, Saved](FTeskuJobContext& Context) -> JobTest::FAnswer
			{
				*Saved = FTeskuLibraryService::DownloadThumbnails(Client, Pictures, Layout, Context, true);
				return MakeValue(MakeShared<FJsonObject>());
			});
		const int32 Workers = FMath::Min(Count, FTeskuLibraryService::ThumbnailWorkers);
		EXPECT_TRUE(UE::Testing::PumpUntil([this, Workers]() { return Service.InFlight() == Workers; }, 10.0)) << Count;
		EXPECT_EQ(ThumbnailThreads(), Workers - 1) << "the job's own thread is one of the workers";
		*bRelease = true;
		// The release has to come before this wait; otherwise the handlers would go on spinning
		// and the job could not save its pictures.
		EXPECT_TRUE(JobTest::WaitFinalized(Job, 30.0));
		EXPECT_EQ(Saved->load(), Count);
		// Read after the end, so it also covers the pictures taken after the release: of 10
		// pictures the last 4 must wait for a free worker and may not raise the peak above 6.
		EXPECT_EQ(Service.MaxConcurrent(), Workers) << Count;
		EXPECT_TRUE(Job->GetMessage().StartsWith(TEXT("Loading thumbnails "))) << Utf8(Job->GetMessage());
		Service.ClearRequests();
	}
}
