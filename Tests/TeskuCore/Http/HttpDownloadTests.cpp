// Downloads into memory and to files: inflating, stored bodies, refusals, retried 429s, cut
// bodies, cancellation, progress and parallel downloads.
#include "CoreMinimal.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include "FakeCompression.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HttpClientTestSupport.h"
#include "HttpModule.h"
#include "Misc/FileHelper.h"
#include "TeskuTestHelpers.h"
#include "Testing/ThreadTesting.h"

namespace
{
	/** Looks like a model package: a zip's "PK" magic and then bytes that do not compress well. */
	std::string PackageBytes(size_t Size)
	{
		// Size counts the four magic bytes too, so it must be at least 4. The subtraction is
		// unsigned and would wrap to a huge length below that.
		return "PK\x03\x04" + FakeCompression::NoiseBytes(Size - 4, 7);
	}

	std::string ReadFile(const FString& Path)
	{
		TArray<uint8> Bytes;
		// A file that cannot be loaded gives a marker text and an empty file gives "", so a failed
		// comparison tells the two apart.
		if (!FFileHelper::LoadFileToArray(Bytes, *Path)) { return "<missing>"; }
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
	}

	bool Exists(const FString& Path)
	{
		return IFileManager::Get().FileExists(*Path);
	}
}

// Runs every body through both download paths, to a file and into memory, and expects the same
// bytes from each. What decides about unpacking is the start of the body: 1F 8B is inflated,
// everything else is kept as it came.
TEST_F(FTeskuHttpTest, DownloadsInflateGzipAndKeepOtherBodiesAsTheyCame)
{
	const std::string Package = PackageBytes(600000);
	const std::string First = PackageBytes(1000);
	const std::string Second = "second member";
	struct FCase
	{
		const char* Name;
		std::string Body;
		std::string Expected;
		bool bGzip;
	};
	// The zlib row must arrive still wrapped, because only gzip is unpacked. The last two rows
	// probe the two-byte check: one body shares just the first magic byte, the other ends before
	// there is a second byte to look at. The explicit length 6 counts two leading bytes and
	// "rest".
	const FCase Cases[] = {
		{"gzip", FakeCompression::Gzip(Package), Package, true},
		{"two gzip members", FakeCompression::Gzip(First) + FakeCompression::Gzip(Second), First + Second, true},
		{"zlib-wrapped", FakeCompression::Zlib(Package), FakeCompression::Zlib(Package), false},
		{"stored", Package, Package, false},
		{"0x1F without 0x8B", std::string("\x1F\x42rest", 6), std::string("\x1F\x42rest", 6), false},
		{"one byte", "Z", "Z", false},
	};
	const FTeskuHttpClient TheClient = Client();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Every case registers the same path again, so the newest route has to win over the one
		// before it.
		Service.Route("GET", "/files/model.usdz", FFakeResponse::Bytes(Case.Body).InChunks(40000, 0.0));
		// Nothing here creates the nested folders, so the first download has to make them. Later
		// cases find the previous case's file at Dest and must replace it.
		const FString Dest = TempDir() / TEXT("Projects/p1/a1/model.usdz");
		const auto ToFile = OffGameThread([&]() { return TheClient.DownloadToFile(Url("/files/model.usdz"), Dest, nullptr); });
		// The streamed message is evaluated only when the check fails, so GetError is not called
		// on a result that holds a value.
		ASSERT_TRUE(ToFile.HasValue()) << Utf8(ToFile.GetError().Message);
		EXPECT_EQ(ReadFile(Dest), Case.Expected);
		// A package served compressed lands unpacked.
		if (Case.bGzip) { EXPECT_EQ(ReadFile(Dest).substr(0, 2), "PK"); }
		EXPECT_FALSE(Exists(Dest + TEXT(".part")));
		// The route is still in place, so this second request gets the same body and the two paths
		// can be compared.
		const auto InMemory = OffGameThread([&]() { return TheClient.DownloadBytes(Url("/files/model.usdz"), false); });
		ASSERT_TRUE(InMemory.HasValue()) << Utf8(InMemory.GetError().Message);
		EXPECT_EQ(Text(InMemory.GetValue()), Case.Expected);
	}
	// The request log is not cleared between cases, so this covers the file download and the
	// in-memory download of all six bodies.
	for (const FFakeRequest& Seen : Service.Requests()) { EXPECT_FALSE(Seen.HasHeader("Authorization")); }
}

// The stale part holds 10 characters and the new body only 3. Appending to the old part, or
// writing over it without truncating, would leave extra text in the final file and fail the
// comparison.
TEST_F(FTeskuHttpTest, ADownloadReplacesAnOlderFileAndAStalePartFile)
{
	const FString Dest = TempDir() / TEXT("model.usdz");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("old"), *Dest));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("stale part"), *(Dest + TEXT(".part"))));
	Service.Route("GET", "/m", FFakeResponse::Bytes("new"));
	const FTeskuHttpClient TheClient = Client();
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.DownloadToFile(Url("/m"), Dest, nullptr); }).HasValue());
	EXPECT_EQ(ReadFile(Dest), "new");
	EXPECT_FALSE(Exists(Dest + TEXT(".part")));
}

// Whatever goes wrong, a file download must report an error, leave neither the target nor its
// .part file, and ask the server only once.
TEST_F(FTeskuHttpTest, FailedFileDownloadsLeaveNoFileBehind)
{
	const std::string Package = PackageBytes(200000);
	const std::string Packed = FakeCompression::Gzip(Package);
	struct FCase
	{
		const char* Name;
		FFakeResponse Response;
		ETeskuErrorKind Kind;
		int32 Status;
		// Null where the wording is not compared and only kind and status count.
		const char* Message;
	};
	// Status carries the HTTP code only when the server answered with a refusal, as for 404 and
	// 503. An empty, damaged or cut body is a Network error with status 0. The text of a refusal
	// is appended to the message on a line of its own.
	const FCase Cases[] = {
		{"an empty body", FFakeResponse::Bytes(""), ETeskuErrorKind::Network, 0, "The download was empty."},
		{"404 with an error body", FFakeResponse::Error(404, "NOT_FOUND", "No such file"), ETeskuErrorKind::Api, 404, "Request failed: HTTP 404\nNo such file"},
		{"a gzip body that ends inside its stream", FFakeResponse::Bytes(Packed.substr(0, Packed.size() / 2)), ETeskuErrorKind::Network, 0,
			"The download ended inside its gzip stream."},
		{"a damaged gzip body", FFakeResponse::Bytes(std::string("\x1F\x8B\x08\x00garbage that is not deflate", 32)), ETeskuErrorKind::Network, 0, nullptr},
		{"a connection closed mid-body", FFakeResponse::Bytes(Package).ClosingAfter(50000), ETeskuErrorKind::Network, 0, nullptr},
		{"a 503 is not retried", FFakeResponse::Text(503, "busy"), ETeskuErrorKind::Api, 503, "Request failed: HTTP 503\nbusy"},
	};
	const FTeskuHttpClient TheClient = Client();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Without this the count at the end of the loop body would include the requests of earlier
		// cases.
		Service.ClearRequests();
		Service.Route("GET", "/f", Case.Response);
		// The cases share one target, so a file left by one of them would also trip the checks of
		// those after it.
		const FString Dest = TempDir() / TEXT("failed.usdz");
		const auto Result = OffGameThread([&]() { return TheClient.DownloadToFile(Url("/f"), Dest, nullptr); });
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().Kind, Case.Kind);
		EXPECT_EQ(Result.GetError().Status, Case.Status);
		if (Case.Message) { EXPECT_EQ(Utf8(Result.GetError().Message), Case.Message); }
		EXPECT_FALSE(Exists(Dest));
		EXPECT_FALSE(Exists(Dest + TEXT(".part")));
		// One request per case shows that neither a 503 nor a broken body is asked for again,
		// unlike the 429 in the next test.
		EXPECT_EQ(Service.Count(), 1u);
	}

	// In memory, a gzip body cut short is an error too, not a short answer.
	Service.Route("GET", "/half", FFakeResponse::Bytes(Packed.substr(0, Packed.size() / 2)));
	// The same half body gives a different message here than in the table above, because the
	// in-memory path words its own decompression error.
	const auto Half = OffGameThread([&]() { return TheClient.DownloadBytes(Url("/half"), false); });
	ASSERT_TRUE(Half.HasError());
	EXPECT_EQ(Utf8(Half.GetError().Message), "Could not decompress the download.");
}

// Two refusals come before the good answer. Their JSON bodies must not reach the file, and the
// call must still end in success.
TEST_F(FTeskuHttpTest, ARetried429NeverLandsInTheFile)
{
	const std::string Package = PackageBytes(100000);
	// Queued answers are used up in order. The first 429 names a Retry-After and the second does
	// not, so the client is tried both with a wait given by the server and without one.
	Service.Enqueue(FFakeResponse::Error(429, "RATE_LIMITED", "slow down").WithHeader("Retry-After", "1"));
	Service.Enqueue(FFakeResponse::Error(429, "RATE_LIMITED", "slow down"));
	Service.Enqueue(FFakeResponse::Bytes(FakeCompression::Gzip(Package)));
	// A named local, so it stays alive through the whole download; a temporary would be gone at
	// the end of this statement.
	const FClockDriver Clock(1.0);
	const FString Dest = TempDir() / TEXT("retried.usdz");
	// Atomic because the progress callback may run on a different thread from the one that reads
	// the value below.
	std::atomic<int64> LastReceived{0};
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]()
		{
			return TheClient.DownloadToFile(Url("/f"), Dest, [&LastReceived](int64 Received, int64) { LastReceived = Received; });
		});
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Service.Count(), 3u);
	EXPECT_EQ(ReadFile(Dest), Package) << "only the answer that succeeded is in the file";
	// Progress counts bytes as received, before inflating, so the last report is the gzip size and
	// not the 100000 bytes in the file. The refused answers are not added to it.
	EXPECT_EQ(LastReceived.load(), (int64)FakeCompression::Gzip(Package).size());
}

// The body is stored, not gzip, so the bytes received, the content length and the file size are
// all 300000 and can be compared directly.
TEST_F(FTeskuHttpTest, ReportsDownloadProgressAgainstTheContentLength)
{
	const std::string Body = PackageBytes(300000);
	Service.Route("GET", "/f", FFakeResponse::Bytes(Body).InChunks(30000, 0.002));
	std::mutex Mutex;
	std::vector<std::pair<int64, int64>> Reports;
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]()
		{
			return TheClient.DownloadToFile(Url("/f"), TempDir() / TEXT("p.bin"), [&](int64 Received, int64 Total)
				{
					// The callback may run off the test thread, so the list is guarded here and
					// again where it is read.
					std::lock_guard<std::mutex> Guard(Mutex);
					Reports.emplace_back(Received, Total);
				});
		});
	ASSERT_TRUE(Result.HasValue());
	std::lock_guard<std::mutex> Guard(Mutex);
	// At least two reports are needed, otherwise the loop below would compare nothing and a single
	// report at the end would pass as progress.
	ASSERT_GE(Reports.size(), 2u);
	// Equal neighbours are allowed; only a step backwards is wrong.
	for (size_t Index = 1; Index < Reports.size(); ++Index) { EXPECT_GE(Reports[Index].first, Reports[Index - 1].first); }
	EXPECT_EQ(Reports.back().first, (int64)Body.size());
	EXPECT_EQ(Reports.back().second, (int64)Body.size());
}

// The noise barely shrinks, so close to 2 MB has to travel in pieces of 20000. Cancelling once
// more than 60000 bytes have arrived leaves most of the body still to come.
TEST_F(FTeskuHttpTest, CancellingMidBodyStopsWritingAndRemovesThePart)
{
	const std::string Body = PackageBytes(2000000);
	Service.Route("GET", "/slow", FFakeResponse::Bytes(FakeCompression::Gzip(Body)).InChunks(20000, 0.02));
	std::atomic<bool> Cancel{false};
	std::atomic<int> CallsAfterReturn{0};
	std::atomic<bool> bReturned{false};
	FTeskuRequestOptions Options;
	// Options holds only a pointer to the flag, so the flag must outlive the download.
	Options.Cancel = &Cancel;
	const FString Dest = TempDir() / TEXT("cancelled.usdz");
	const FTeskuHttpClient TheClient = Client();
	const auto Result = OffGameThread([&]()
		{
			auto Answer = TheClient.DownloadToFile(Url("/slow"), Dest, [&](int64 Received, int64)
				{
					// Counts calls that come after DownloadToFile has returned. A caller may have
					// destroyed what its callback captured by then, so none is allowed.
					if (bReturned.load()) { CallsAfterReturn.fetch_add(1); }
					if (Received > 60000) { Cancel = true; }
				}, Options);
			// Set directly after the call returns and still on the same thread, so a late callback
			// cannot slip by while the result travels back to the test.
			bReturned = true;
			return Answer;
		});
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_FALSE(Exists(Dest));
	EXPECT_FALSE(Exists(Dest + TEXT(".part")));
	// The server keeps sending for a moment; none of it reaches the caller or the file.
	FPlatformProcess::SleepNoStats(0.2f);
	EXPECT_EQ(CallsAfterReturn.load(), 0);
	// Checked again after the pause, because a late write could have created the part file anew.
	EXPECT_FALSE(Exists(Dest + TEXT(".part")));
}

// The handler acts as a gate. The first seven requests wait, the eighth makes Waiting reach 8 and
// frees them all. Waiting never goes down, so the other four of the 12 pass straight through.
TEST_F(FTeskuHttpTest, DownloadManyRunsUpToEightAtOnceWithoutTheKey)
{
	std::mutex Mutex;
	std::condition_variable Arrived;
	int Waiting = 0;
	// Must match DownloadWorkers. With fewer workers than this the gate opens only when its 5
	// second limit runs out.
	int Release = 8;
	Service.Route("GET", "/thumbs/:id", [&](const FFakeRequest& Request)
		{
			std::unique_lock<std::mutex> Guard(Mutex);
			++Waiting;
			Arrived.notify_all();
			// Hold each answer until as many as may run at once have arrived.
			Arrived.wait_for(Guard, std::chrono::seconds(5), [&]() { return Waiting >= Release; });
			return FFakeResponse::Bytes("thumb " + Request.Params.at("id"));
		});
	TMap<FString, FString> Urls;
	for (int Index = 0; Index < 12; ++Index)
	{
		Urls.Add(FString::Printf(TEXT("asset-%d"), Index), Url("/thumbs/" + std::to_string(Index)));
	}
	const FTeskuHttpClient TheClient = Client();
	FString FailedKey;
	const auto Result = OffGameThread([&]() { return TheClient.DownloadMany(Urls, FTeskuRequestOptions(), &FailedKey); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	ASSERT_EQ(Result.GetValue().Num(), 12);
	for (int Index = 0; Index < 12; ++Index)
	{
		// The body repeats the id from the address, so an answer filed under the wrong key is
		// noticed whatever order the downloads finish in.
		EXPECT_EQ(Text(Result.GetValue()[FString::Printf(TEXT("asset-%d"), Index)]), "thumb " + std::to_string(Index));
	}
	// Equality catches both directions: more than eight at once and fewer than eight.
	EXPECT_EQ(Service.MaxConcurrent(), FTeskuHttpClient::DownloadWorkers);
	for (const FFakeRequest& Seen : Service.Requests()) { EXPECT_FALSE(Seen.HasHeader("Authorization")); }
	EXPECT_TRUE(FailedKey.IsEmpty());
}

// Three downloads overlap while only two threads are added, so the thread that calls DownloadMany
// has to take a share of the work itself.
TEST_F(FTeskuHttpTest, DownloadManyWithFewUrlsStartsOneThreadFewerThanTheUrls)
{
	std::mutex Mutex;
	std::condition_variable Arrived;
	int Waiting = 0;
	// Stays at -1 if the third request never arrives, which makes the difference below fail
	// clearly.
	int LiveThreadsWhileHeld = -1;
	// Loads the HTTP module before counting, so that threads it starts on loading are already part
	// of LiveBefore.
	FHttpModule::Get();
	const int32 LiveBefore = UE::Testing::NumLiveThreads();
	Service.Route("GET", "/t/:id", [&](const FFakeRequest&)
		{
			std::unique_lock<std::mutex> Guard(Mutex);
			// Counted at the moment the third request arrives. The other two are still held, so
			// none of the downloading threads can have ended yet.
			if (++Waiting == 3) { LiveThreadsWhileHeld = UE::Testing::NumLiveThreads(); }
			Arrived.notify_all();
			Arrived.wait_for(Guard, std::chrono::seconds(5), [&]() { return Waiting >= 3; });
			return FFakeResponse::Bytes("x");
		});
	TMap<FString, FString> Urls;
	for (int Index = 0; Index < 3; ++Index) { Urls.Add(FString::Printf(TEXT("k%d"), Index), Url("/t/" + std::to_string(Index))); }
	const FTeskuHttpClient TheClient = Client();
	ASSERT_TRUE(OffGameThread([&]() { return TheClient.DownloadMany(Urls, FTeskuRequestOptions()); }).HasValue());
	EXPECT_EQ(Service.MaxConcurrent(), 3);
	EXPECT_EQ(LiveThreadsWhileHeld - LiveBefore, 2);

	// No addresses is a success with an empty map, not an error.
	const auto None = OffGameThread([&]() { return TheClient.DownloadMany(TMap<FString, FString>(), FTeskuRequestOptions()); });
	ASSERT_TRUE(None.HasValue());
	EXPECT_EQ(None.GetValue().Num(), 0);
}

// Both "b" and "d" get the same 404, so only the reported key tells them apart. It must be the
// first in the map's order, not the one whose answer came first. One failure turns the whole
// result into an error, although "a" and "c" are served.
TEST_F(FTeskuHttpTest, DownloadManyNamesTheFirstKeyThatFailed)
{
	Service.Route("GET", "/ok/:id", FFakeResponse::Bytes("fine"));
	Service.Route("GET", "/missing", FFakeResponse::Error(404, "NOT_FOUND", "gone"));
	TMap<FString, FString> Urls;
	Urls.Add(TEXT("a"), Url("/ok/1"));
	Urls.Add(TEXT("b"), Url("/missing"));
	Urls.Add(TEXT("c"), Url("/ok/2"));
	Urls.Add(TEXT("d"), Url("/missing"));
	const FTeskuHttpClient TheClient = Client();
	FString FailedKey;
	const auto Result = OffGameThread([&]() { return TheClient.DownloadMany(Urls, FTeskuRequestOptions(), &FailedKey); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(FailedKey), "b");
	EXPECT_EQ(Result.GetError().Status, 404);
	EXPECT_EQ(Utf8(Result.GetError().Message), "Request failed: HTTP 404\ngone");
}

// 3 MiB of zeros pack into very little, so the size of the input says nothing about the output.
// The limit has to apply to the bytes produced: 2 MiB refuses this body and 4 MiB lets it through
// whole.
TEST_F(FTeskuHttpTest, InflatingIntoMemoryIsCapped)
{
	const std::string Zeros(3 * 1024 * 1024, '\0');
	TArray<uint8> Bomb = Bytes(FakeCompression::Gzip(Zeros));
	const auto Capped = FTeskuHttpClient::InflateGzip(Bomb, 2 * 1024 * 1024);
	ASSERT_TRUE(Capped.HasError());
	EXPECT_EQ(Capped.GetError().Kind, ETeskuErrorKind::Network);
	EXPECT_EQ(Utf8(Capped.GetError().Message), "The download inflates to more than 2 MiB.");
	const auto Fits = FTeskuHttpClient::InflateGzip(Bomb, 4 * 1024 * 1024);
	ASSERT_TRUE(Fits.HasValue());
	EXPECT_EQ(Fits.GetValue().Num(), (int32)Zeros.size());
	EXPECT_GE(FTeskuHttpClient::MaxInflatedBytes, 256ll * 1024 * 1024) << "generous for real downloads";
}

// The cap is inclusive: 2097152 bytes pass and 2097153 fail.
TEST_F(FTeskuHttpTest, ABodyOverTheCallersCapFailsOnceWithoutARetry)
{
	const std::string Body(2 * 1024 * 1024 + 1, 'x');
	Service.Route("GET", "/big", FFakeResponse::Bytes(Body));
	// A run of one letter packs far below the cap, so only the inflated size can exceed it.
	Service.Route("GET", "/big.gz", FFakeResponse::Bytes(FakeCompression::Gzip(Body)));
	Service.Route("GET", "/fits", FFakeResponse::Bytes(std::string(2 * 1024 * 1024, 'y')));
	FTeskuRequestOptions Capped;
	Capped.MaxBodyBytes = 2 * 1024 * 1024;
	const FTeskuHttpClient TheClient = Client();

	const auto Big = OffGameThread([&]() { return TheClient.DownloadBytes(Url("/big"), false, Capped); });
	ASSERT_TRUE(Big.HasError());
	EXPECT_EQ(Utf8(Big.GetError().Code), "too_large");
	// Only part of the message is compared, so the rest of the wording may change.
	EXPECT_NE(Utf8(Big.GetError().Message).find("larger than 2 MiB"), std::string::npos) << Utf8(Big.GetError().Message);
	EXPECT_EQ(Service.Count("GET", "/big"), 1u) << "a body over its cap is not asked for again";

	const auto Inflated = OffGameThread([&]() { return TheClient.DownloadBytes(Url("/big.gz"), false, Capped); });
	ASSERT_TRUE(Inflated.HasError()) << "the cap holds for what a gzip body inflates to";

	const auto Fits = OffGameThread([&]() { return TheClient.DownloadBytes(Url("/fits"), false, Capped); });
	ASSERT_TRUE(Fits.HasValue());
	EXPECT_EQ(Fits.GetValue().Num(), 2 * 1024 * 1024);
}
