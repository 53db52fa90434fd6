/*
 * Follows thumbnails from recognising a picture's format, through finding cached files, to the
 * jobs that fill the cache. The first two parts call the service's static functions directly; the
 * rest put assets on the fake server, write a local cache where one is needed, start a job and
 * compare its result, message and requests. A job can start from given asset ids, from the view
 * over everything or from one project, and these differ in kind and in how they learn the picture
 * addresses.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Storage/TeskuStorage.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// Copies by the string's own length, so zero bytes inside a picture survive and no terminator
	// is added.
	TArray<uint8> BytesOf(const std::string& Text)
	{
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), (int32)Text.size());
		return Bytes;
	}
}

class FTeskuLibraryThumbnailJobsTest : public FTeskuLibraryServiceTest
{
protected:
	FTeskuStorage Storage() const { return FTeskuStorage(CacheDir, DownloadsDir); }

	// Runs LoadThumbnails to its end and expects success, so callers can read the result at once.
	// The short pump afterwards gives the engine loop time for work still queued when the job
	// finished.
	TSharedRef<FTeskuJob> Loaded(const TArray<FString>& AssetIds)
	{
		const TSharedRef<FTeskuJob> Job = Finished(Library().LoadThumbnails(AssetIds));
		UE::Testing::PumpFor(0.02);
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		return Job;
	}
};

TEST(LibraryThumbnails, PictureFormatsComeFromTheBytesThenTheAddress)
{
	// Known bytes win over the address: PNG bytes at a.jpg give ".png". Seven of the eight bytes
	// of a PNG signature are not enough, while the three bytes FF D8 FF make a JPEG. Without known
	// bytes the path's ending decides, in either letter case and without the query, so
	// "picture.JPEG?sig=1.png" gives ".jpg". An ending such as .gif gives an empty answer, and so
	// does none at all.
	const struct
	{
		std::string Bytes;
		const TCHAR* Url;
		const char* Extension;
	} Cases[] = {
		{FakeLibraryJson::PngBytes(), TEXT("https://x/a.jpg"), ".png"},
		{std::string("\x89PNG\r\n\x1a", 7), TEXT("https://x/a"), ""},
		{FakeLibraryJson::JpegBytes(), TEXT("https://x/a.png"), ".jpg"},
		{std::string("\xFF\xD8\xFF", 3), TEXT("https://x/a"), ".jpg"},
		{FakeLibraryJson::WebpBytes(), TEXT("https://x/a.png"), ".webp"},
		{"unknown bytes", TEXT("https://cdn/x/picture.JPEG?sig=1.png"), ".jpg"},
		{"unknown bytes", TEXT("https://cdn/x/picture.WEBP"), ".webp"},
		{"unknown bytes", TEXT("https://cdn/x/picture.gif"), ""},
		{"unknown bytes", TEXT("https://cdn/x/picture"), ""},
		{"", TEXT("https://cdn/x/a.png"), ".png"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(FTeskuLibraryService::ImageExtension(BytesOf(Case.Bytes), Case.Url)), Case.Extension) << Utf8(Case.Url); }
}

TEST_F(FTeskuLibraryThumbnailJobsTest, AnAssetsThumbnailIsItsFirstFileAndAPngBeatsAWebp)
{
	const FString Folder = Storage().ThumbnailsDir();
	// Two names hold more than one dot on purpose. "d.webp.png" belongs to the id "d.webp" and
	// "d.x.png" to "d.x", so the id "d" finds neither.
	for (const TCHAR* Name : {TEXT("a1.webp"), TEXT("a1.png"), TEXT("b_c.jpg"), TEXT("d.webp.png"), TEXT("d.x.png")}) { WriteText(FPaths::Combine(Folder, Name), "x"); }
	// An empty File means nothing is found. "A1" finds a1.png because case is ignored, and "b/c"
	// is looked up under its safe name "b_c".
	const struct
	{
		const TCHAR* Id;
		const TCHAR* File;
	} Cases[] = {{TEXT("a1"), TEXT("a1.png")}, {TEXT("A1"), TEXT("a1.png")}, {TEXT("b/c"), TEXT("b_c.jpg")}, {TEXT("d"), TEXT("")}, {TEXT("d.x"), TEXT("d.x.png")},
		{TEXT("none"), TEXT("")}, {TEXT(""), TEXT("")}};
	for (const auto& Case : Cases)
	{
		const FString Found = FTeskuLibraryService::FindThumbnail(Storage(), Case.Id);
		EXPECT_EQ(Utf8(Found), FString(Case.File).IsEmpty() ? std::string() : Utf8(FPaths::Combine(Folder, Case.File))) << Utf8(Case.Id);
	}
	// Of five pairs one is left. "X" repeats "x" in another case, "y" has no address, "a1" already
	// has a file and the last pair has no id.
	const TArray<FTeskuLibraryService::FPicture> Missing = FTeskuLibraryService::MissingThumbnails(
		{MakeTuple(FString(TEXT("x")), FString(TEXT("u1"))), MakeTuple(FString(TEXT("X")), FString(TEXT("u2"))), MakeTuple(FString(TEXT("y")), FString()),
			MakeTuple(FString(TEXT("a1")), FString(TEXT("u3"))), MakeTuple(FString(), FString(TEXT("u4")))},
		Storage());
	ASSERT_EQ(Missing.Num(), 1);
	EXPECT_EQ(Utf8(Missing[0].Get<1>()), "u1") << "the first pair of an id decides";
}

TEST_F(FTeskuLibraryThumbnailJobsTest, SixtyUngroupedAssetsAreLookedUpOneByOneAndSixtyOneByOneListing)
{
	// The two sides of the limit: up to 60 assets are asked for singly, and from 61 on one listing
	// takes the place of the single requests.
	for (const int32 Count : {60, 61})
	{
		// Both rounds use the ids from u0 on. Thumbnails left from the first round would leave
		// only u60 to load in the second, and the counts below would not hold.
		StartOver();
		TArray<FTeskuAssetModel> Cached;
		TArray<FString> Ids;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const std::string Id = "u" + std::to_string(Index);
			FFakeLibraryAsset Asset = FakeAsset(Id, true, "");
			Asset.ThumbnailUrl = Fake.ServeFile(Id + ".png", FakeLibraryJson::PngBytes());
			Fake.AddAsset(Asset);
			Cached.Add(AssetRecord(FString(Id)));
			Ids.Add(FString(Id));
		}
		// The cached records lie in no project, so no project's listing can supply their picture
		// addresses.
		WriteCache({FTeskuProjectModel::Ungrouped(Cached, true)});
		const TSharedRef<FTeskuJob> Job = Loaded(Ids);
		EXPECT_EQ(Fake.Requests("GET", "/assets/:id").size(), Count == 60 ? 60u : 0u) << Count;
		EXPECT_EQ(Fake.Requests("GET", "/assets").size(), Count == 60 ? 0u : 1u) << Count;
		EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("thumbnails")), (double)Count);
		// "pending" is the number of pictures the job had to download, not what is left at the
		// end: it equals Count although all were saved.
		EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("pending")), (double)Count);
		EXPECT_EQ(Job->GetResult()->GetArrayField(TEXT("missing")).Num(), 0);
	}
	// u0 was saved by the round before and the empty id is dropped, which leaves no work and gives
	// an error in place of a job.
	const FTeskuLibraryService::FJobResult Again = Library().LoadThumbnails({TEXT("u0"), TEXT("")});
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Utf8(Again.GetError().Code), "nothing_to_do");
	EXPECT_EQ(Utf8(Again.GetError().Message), "Every thumbnail is already cached.");
}

TEST_F(FTeskuLibraryThumbnailJobsTest, AMaterialWithoutAPictureGetsOneFromItsColourMap)
{
	FFakeLibraryAsset Material = FakeAsset("mat", false, "");
	// Two textures, told apart by their last field. Only the albedo is served here, so a job that
	// picked the normal map would have no bytes to give to the hook.
	Material.Files = {{"texture", Fake.ServeFile("albedo.jpg", FakeLibraryJson::JpegBytes()), "albedo"}, {"texture", Service.Url("/files/normal.png"), "normal"}};
	Fake.AddAsset(Material);
	FFakeLibraryAsset Model = FakeAsset("model", true, "");
	Model.Files = {{"usdz", Service.Url("/files/model.usdz"), ""}};
	Fake.AddAsset(Model);
	TArray<FString> Given;
	// Takes the place of making a picture: it gets the downloaded map and the path to write, saves
	// the bytes unchanged and reports whether that worked. The paths are collected to show that it
	// ran once.
	Library().MakePictureHook = [&Given](const TArray<uint8>& Image, const FString& PngPath)
	{
		Given.Add(PngPath);
		return FFileHelper::SaveArrayToFile(Image, *PngPath);
	};
	const TSharedRef<FTeskuJob> Job = Loaded({TEXT("mat"), TEXT("model")});
	ASSERT_EQ(Given.Num(), 1);
	EXPECT_EQ(Utf8(Given[0]), Utf8(FPaths::Combine(Storage().ThumbnailsDir(), TEXT("mat.png"))));
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	// A picture made from a map counts in both "thumbnails" and "from_maps", but not in "pending",
	// as neither asset had a picture address. The model has no map to fall back on and ends up in
	// "missing".
	EXPECT_EQ(Result->GetNumberField(TEXT("thumbnails")), 1.0);
	EXPECT_EQ(Result->GetNumberField(TEXT("from_maps")), 1.0);
	EXPECT_EQ(Result->GetNumberField(TEXT("pending")), 0.0);
	ASSERT_EQ(Result->GetArrayField(TEXT("missing")).Num(), 1);
	EXPECT_EQ(Utf8(Result->GetArrayField(TEXT("missing"))[0]->AsString()), "model");
	EXPECT_EQ(Utf8(Job->GetMessage()), "Loaded 1 of 2 thumbnail(s). 1 made from a material's colour map.");
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("mat"))), "material");
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("model"))), "model");
}

TEST_F(FTeskuLibraryThumbnailJobsTest, TheOpenViewLoadsTwoHundredAndNothingOpenLoadsNothing)
{
	// With no project open the call answers with an error and starts no job.
	const FTeskuLibraryService::FJobResult Nothing = Library().ThumbnailsJob();
	ASSERT_TRUE(Nothing.HasError());
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "no_project");
	EXPECT_EQ(Utf8(Nothing.GetError().Message), "Open a project first.");

	TArray<FTeskuAssetModel> Assets;
	// Three digits keep the ids in the same order whether sorted as text or by index, so the first
	// 200 run from v000 to v199.
	for (int32 Index = 0; Index < 500; ++Index) { Assets.Add(AssetRecord(FString::Printf(TEXT("v%03d"), Index))); }
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Many"), Assets)});
	// Drops what the library holds in memory after the call above, so the next one works from the
	// cache just written.
	Library().Reset();
	// This id stands for the view over all assets. Its job is given a list of asset ids, where a
	// single project's job is given the project's id.
	Library().SetOpenProjectId(TEXT("__all__"));
	const FTeskuLibraryService::FJobResult Started = Library().ThumbnailsJob();
	ASSERT_TRUE(Started.HasValue()) << Utf8(Started.GetError().Message);
	EXPECT_EQ(Utf8(Started.GetValue()->Kind), "load_thumbnails");
	const TArray<TSharedPtr<FJsonValue>>& Wanted = Started.GetValue()->Params->GetArrayField(TEXT("asset_ids"));
	ASSERT_EQ(Wanted.Num(), 200);
	EXPECT_EQ(Utf8(Wanted[0]->AsString()), "v000");
	EXPECT_EQ(Utf8(Wanted[199]->AsString()), "v199");
	// The parameters are all this test needs. The job is cancelled and waited for so that it does
	// not run on into the next test.
	FTeskuJobManager::Get().Cancel(Started.GetValue()->Id);
	JobTest::WaitFinalized(Started.GetValue());
}

TEST_F(FTeskuLibraryThumbnailJobsTest, AProjectsThumbnailsComeFromItsListing)
{
	Fake.AddProject({"p1", "Kitchen", "{}"});
	for (const char* Id : {"a", "b"})
	{
		FFakeLibraryAsset Asset = FakeAsset(Id, true, "p1");
		Asset.ThumbnailUrl = Fake.ServeFile(std::string(Id) + ".png", FakeLibraryJson::PngBytes());
		Fake.AddAsset(Asset);
	}
	// The cache also knows "c", which the server does not list. The job goes by the listing, so
	// its message says 2 of 2 and not 2 of 3.
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a")), AssetRecord(TEXT("b")), AssetRecord(TEXT("c"))})});
	Library().SetOpenProjectId(TEXT("p1"));
	const TSharedRef<FTeskuJob> Job = Finished(Library().ThumbnailsJob());
	EXPECT_EQ(Utf8(Job->Kind), "library_thumbnails");
	EXPECT_EQ(Utf8(Job->Params->GetStringField(TEXT("project_id"))), "p1");
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("thumbnails")), 2.0);
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("pending")), 2.0);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Loaded 2 of 2 thumbnail(s).");

	Fake.SetProjectAssetsStatus(404);
	// The pictures saved above are removed and the views invalidated, so there is work again and
	// the second job has to ask for the listing, which now answers 404.
	IFileManager::Get().DeleteDirectory(*Storage().ThumbnailsDir(), false, true);
	Library().InvalidateViews();
	const TSharedRef<FTeskuJob> Failed = Finished(Library().ThumbnailsJob());
	EXPECT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed) << "a listing that fails fails the job";
}

TEST_F(FTeskuLibraryThumbnailJobsTest, ACancelStopsTheWorkers)
{
	// Shared with the handler by value, as a handler may still be spinning on it after the job has
	// ended.
	const std::shared_ptr<std::atomic<bool>> bRelease = std::make_shared<std::atomic<bool>>(false);
	Service.Route("GET", "/held/:name", [bRelease](const FFakeRequest&)
		{
			while (!bRelease->load()) { FPlatformProcess::Sleep(0.001f); }
			return FFakeResponse::Bytes(FakeLibraryJson::PngBytes());
		});
	TArray<FString> Ids;
	for (int32 Index = 0; Index < 20; ++Index)
	{
		FFakeLibraryAsset Asset = FakeAsset("h" + std::to_string(Index), true, "");
		Asset.ThumbnailUrl = Service.Url("/held/" + std::to_string(Index));
		Fake.AddAsset(Asset);
		Ids.Add(FString::Printf(TEXT("h%d"), Index));
	}
	const FTeskuLibraryService::FJobResult Started = Library().LoadThumbnails(Ids);
	ASSERT_TRUE(Started.HasValue());
	// Six requests held at once mean that the workers are busy and 14 of the 20 pictures still
	// wait to be taken.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Service.Requests("GET", "/held/:name").size() >= 6; }, 20.0));
	FTeskuJobManager::Get().Cancel(Started.GetValue()->Id);
	// Waits before the release: the job has to end while the server still holds its replies, so
	// the cancel must not depend on an answer. The release afterwards lets the handlers return.
	JobTest::WaitFinalized(Started.GetValue(), 30.0);
	*bRelease = true;
	EXPECT_EQ(Started.GetValue()->GetStatus(), ETeskuJobStatus::Cancelled);
	// Checked after the release, when a worker that had missed the cancel would be free to ask for
	// a seventh picture.
	EXPECT_EQ(Service.Requests("GET", "/held/:name").size(), 6u) << "no worker takes another picture";
}
