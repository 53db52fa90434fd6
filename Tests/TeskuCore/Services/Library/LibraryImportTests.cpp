/*
 * Runs library imports from the call to the finished job and checks what the import and material
 * hooks receive. The fixture replaces both hooks with recorders, serves packages and maps from the
 * fake server and opens a cached project; each test then starts an import, waits for its job and
 * reads the recorded requests, the job's result and the transfer states. Hooks are served on the
 * game thread while a test waits, so Running must be set before the wait. The last test holds the
 * library's busy key to look at queued imports instead.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Testing/EngineLoopTesting.h"
#include <set>
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuRunQueue.h"
#include "Storage/TeskuStorage.h"
#include "LibraryServiceTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** What the import hook was given, with the job's message at that moment. */
	struct FSeenImport
	{
		FTeskuLibraryImportRequest Request;
		// Empty when no job had been stored in Running by the time the hook was called.
		std::string JobMessage;
	};
}

// Recording hooks plus helpers for the cache, the fake server and the wait. The recorders add up
// over all imports of one test, so a second import appends to the same lists.
class FTeskuLibraryImportTest : public FTeskuLibraryServiceTest
{
protected:
	void SetUp() override
	{
		// The base has to be set up first, because the hooks are put on the service it provides.
		FTeskuLibraryServiceTest::SetUp();
		Library().ImportHook = [this](const FTeskuLibraryImportRequest& Request) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			// The request is recorded before the failure check, so an attempt that fails is in
			// Imports as well.
			Imports.push_back({Request, Running.IsValid() ? Utf8(Running->GetMessage()) : std::string()});
			if (FailingImports.count(Utf8(Request.AssetId)) > 0) { return MakeError(FTeskuError::Service(TEXT("The package is broken."), TEXT("import"))); }
			const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
			Answer->SetStringField(TEXT("object_path"), TEXT("/Game/") + Request.AssetId);
			// Only a1 answers with an id of its own. That lets a test tell an id given by the hook
			// from one filled in by the service.
			if (Request.AssetId == TEXT("a1")) { Answer->SetStringField(TEXT("asset_id"), TEXT("own-id")); }
			return MakeValue(Answer);
		};
		Library().MaterialHook = [this](const FTeskuLibraryMaterialRequest& Request) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			Materials.push_back(Request);
			// A null object is a successful answer, so the service has to build the material's
			// result row without help from the hook.
			return MakeValue(TSharedPtr<FJsonObject>());
		};
	}

	/** A cached asset of the project "Kitchen" with a package to download from the fake. */
	void Downloadable(const std::string& Id, int FailFirst = 0)
	{
		FFakeLibraryAsset Asset = FakeAsset(Id, true, "p1");
		// FailFirst is the number of requests for the file that fail before it is served. With 1
		// the first pass fails and the retry works; with 2 both passes fail and the item is lost.
		Asset.Files = {{"usdz", Fake.ServeFile(Id + ".usdz", "usdz-" + Id, 200, FailFirst), ""}};
		Fake.AddAsset(Asset);
	}

	/** The cached project "p1" named Kitchen with the given asset ids, opened. */
	void OpenKitchen(const std::vector<std::string>& Ids)
	{
		TArray<FTeskuAssetModel> Assets;
		for (const std::string& Id : Ids) { Assets.Add(AssetRecord(FString(Id), FString(("Asset " + Id).c_str()), true)); }
		// The cache is written first, then the service is reset and the project opened, so that
		// the project is there when it is opened. The fake server is separate from this, so
		// Downloadable may be called before or after.
		WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), Assets)});
		Library().Reset();
		Library().SetOpenProjectId(TEXT("p1"));
	}

	// Starts an import and returns its job once finalized, whether it succeeded or failed; callers
	// check the status themselves. It suits imports that are expected to start, as a refused call
	// stops the run here.
	TSharedRef<FTeskuJob> Imported(const TArray<FString>& Ids, const FTeskuLibraryImportChoices& Choices = FTeskuLibraryImportChoices(), bool bAutoPlace = false,
		bool bSpawn = true)
	{
		const FTeskuLibraryService::FJobResult Started = Library().ImportAssets(Ids, false, bAutoPlace, bSpawn, FString(), false, true, Choices);
		// Reports the refusal's message first, since the check after it only stops: there is no
		// job to return from an error.
		EXPECT_TRUE(Started.HasValue()) << (Started.HasError() ? Utf8(Started.GetError().Message) : std::string());
		check(Started.HasValue());
		// Stored before the wait, because the hook reads the job's message through Running while
		// the wait is going on.
		Running = Started.GetValue();
		EXPECT_TRUE(JobTest::WaitFinalized(Started.GetValue(), 30.0));
		return Started.GetValue();
	}

	// The path comes from the storage class with the fixture's own folders, so the tests do not
	// repeat the folder layout.
	std::string PackageOf(const TCHAR* Project, const TCHAR* AssetId) const { return Utf8(FTeskuStorage(CacheDir, DownloadsDir).AssetUsdzPath(Project, AssetId)); }

	std::vector<FSeenImport> Imports;
	std::vector<FTeskuLibraryMaterialRequest> Materials;
	// Asset ids whose import the hook refuses, compared with their exact case. The hook looks at
	// the set on each call, so fill it before starting the import.
	std::set<std::string> FailingImports;
	TSharedPtr<FTeskuJob> Running;
};

// Four ids become three items: a1 is already on disk, a2 fails its first download and works in the
// retry, A2 is the same asset again, and a3 has only texture maps and goes to the material hook.
TEST_F(FTeskuLibraryImportTest, APackageOnDiskOneThatFailsOnceAndAMaterialAreAllImported)
{
	OpenKitchen({"a1", "a2", "a3"});
	// The package is placed where the service looks for it. The fake was never told about a1, so
	// its import has to use this file.
	WriteText(FString(PackageOf(TEXT("Kitchen"), TEXT("a1")).c_str()), "local");
	Downloadable("a2", 1);
	FFakeLibraryAsset Material = FakeAsset("a3", true, "p1");
	// Two textures and no package file are what make this asset a material.
	Material.Files = {{"texture", Fake.ServeFile("a3-albedo.png", "albedo"), "albedo"}, {"texture", Fake.ServeFile("a3-normal.png", "normal"), "normal"}};
	Fake.AddAsset(Material);

	const FTeskuLibraryService::FJobResult Started = Library().ImportAssets({TEXT("a1"), TEXT("a2"), TEXT("A2"), TEXT("a3")}, false, false, true, FString(), false, true, {});
	ASSERT_TRUE(Started.HasValue());
	// Set before the wait so that the hook can note the job's message, as in Imported.
	Running = Started.GetValue();
	ASSERT_TRUE(JobTest::WaitFinalized(Started.GetValue(), 30.0));
	ASSERT_EQ(Running->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Running->GetError().Message);

	ASSERT_EQ(Imports.size(), 2u) << "one item per id, whatever its case";
	EXPECT_EQ(Utf8(Imports[0].Request.AssetId), "a1");
	EXPECT_EQ(Imports[0].JobMessage, "Downloading 1 of 3 assets into the level...");
	EXPECT_EQ(Utf8(Imports[0].Request.PackagePath), PackageOf(TEXT("Kitchen"), TEXT("a1")));
	EXPECT_EQ(Imports[0].Request.Index, 0);
	// The count covers the material too, which is why it is 3 with only two mesh imports.
	EXPECT_EQ(Imports[0].Request.Count, 3);
	EXPECT_EQ(Utf8(Imports[1].Request.AssetId), "a2");
	EXPECT_EQ(Imports[1].Request.Index, 1);
	EXPECT_EQ(Utf8(Imports[1].Request.PackagePath), PackageOf(TEXT("Kitchen"), TEXT("a2")));
	EXPECT_EQ(Utf8(Imports[1].Request.ProjectName), "Kitchen");
	EXPECT_EQ(Fake.FileRequests("a2.usdz"), 2) << "asked again in the retry pass";

	ASSERT_EQ(Materials.size(), 1u);
	EXPECT_EQ(Utf8(Materials[0].Name), "Asset a3");
	ASSERT_EQ(Materials[0].Maps.Num(), 2);
	// The map holds the bytes of the served file: "albedo" is 6 bytes long.
	EXPECT_EQ(Materials[0].Maps.FindChecked(TEXT("albedo")).Num(), 6);

	const std::vector<std::string> Warnings = JobLog(Running.ToSharedRef(), ETeskuJobLogLevel::Warning);
	// The one warning is about the first failed download. An import in which everything ends well
	// adds no warning of its own.
	ASSERT_EQ(Warnings.size(), 1u);
	EXPECT_EQ(Warnings[0].rfind("Asset a2 (a2): ", 0), 0u) << Warnings[0];
	EXPECT_NE(Warnings[0].find("(will retry)"), std::string::npos);

	const TSharedPtr<FJsonObject> Result = Running->GetResult();
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("summary"))), "Done: 3/3 imported. 1 as a material.");
	// Meshes and materials are listed apart, so the three imported items show up as two rows here
	// and one under "materials".
	const TArray<TSharedPtr<FJsonValue>>& Meshes = Result->GetArrayField(TEXT("imported"));
	ASSERT_EQ(Meshes.Num(), 2);
	EXPECT_EQ(Utf8(Meshes[0]->AsObject()->GetStringField(TEXT("asset_id"))), "own-id") << "the hook's own id is kept";
	EXPECT_EQ(Utf8(Meshes[0]->AsObject()->GetStringField(TEXT("usdz_path"))), PackageOf(TEXT("Kitchen"), TEXT("a1")));
	// The hook gave no id for a2, so the row carries the id that was asked for.
	EXPECT_EQ(Utf8(Meshes[1]->AsObject()->GetStringField(TEXT("asset_id"))), "a2");
	const TArray<TSharedPtr<FJsonValue>>& Built = Result->GetArrayField(TEXT("materials"));
	ASSERT_EQ(Built.Num(), 1);
	EXPECT_EQ(Utf8(Built[0]->AsObject()->GetStringField(TEXT("name"))), "Asset a3");
	EXPECT_EQ(Result->GetArrayField(TEXT("failed")).Num(), 0);

	// Gives work still waiting for the game thread a chance to run before the transfer states and
	// views are read.
	UE::Testing::PumpFor(0.01);
	for (const TCHAR* Id : {TEXT("a1"), TEXT("a2"), TEXT("a3")})
	{
		EXPECT_EQ(Library().GetTransfer(Id).State, ETeskuTransferState::Done) << Utf8(Id);
	}
	EXPECT_TRUE(Library().GetDownloaded().Contains(TEXT("a2"))) << "the downloads were looked at again";
	const FTeskuProjectModel* Recent = Library().GetView(TEXT("__recent__"));
	ASSERT_NE(Recent, nullptr);
	EXPECT_EQ(Recent->Assets.Num(), 3);
	// The import has also taught the library the kind of a3, which the cached record was not
	// given.
	EXPECT_EQ(Library().KindOf(TEXT("a3")), TEXT("material"));
}

// None of seven items can be imported, for three different reasons: a download that fails in both
// passes, an asset the server refuses to resolve, and five assets without files.
TEST_F(FTeskuLibraryImportTest, FailuresAreNamedInTheSummaryAndNothingImportedFailsTheJob)
{
	std::vector<std::string> Ids;
	for (int32 Index = 0; Index < 7; ++Index) { Ids.push_back("f" + std::to_string(Index)); }
	OpenKitchen(Ids);
	// Two failures use up the first pass and the retry pass.
	Downloadable("f0", 2);
	FFakeLibraryAsset Refused = FakeAsset("f1", true, "p1");
	Refused.bResolveFails = true;
	Refused.ErrorCode = "NOT_READY";
	Fake.AddAsset(Refused);
	// f2 to f6 have no files at all.
	for (int32 Index = 2; Index < 7; ++Index) { Fake.AddAsset(FakeAsset("f" + std::to_string(Index), true, "p1")); }
	TArray<FString> Wanted;
	for (const std::string& Id : Ids) { Wanted.Add(FString(Id.c_str())); }

	const TSharedRef<FTeskuJob> Job = Imported(Wanted);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "import_failed");
	// The summary names five items and counts the others: 7 - 5 gives "+2 more".
	EXPECT_EQ(Utf8(Job->GetError().Message),
		"Done: 0/7 imported. Failed (7): Asset f0 (f0), Asset f1 (f1), Asset f2 (f2), Asset f3 (f3), Asset f4 (f4), +2 more.");
	const TSharedPtr<FJsonObject> Stored = Job->GetResult();
	ASSERT_TRUE(Stored.IsValid()) << "the result is kept on the failed job";
	const TArray<TSharedPtr<FJsonValue>>& Failed = Stored->GetArrayField(TEXT("failed"));
	ASSERT_EQ(Failed.Num(), 7);
	EXPECT_EQ(Fake.FileRequests("f0.usdz"), 2) << "two passes, then it fails";
	// Rows follow the order of the request, so index 1 is f1 with the server's error code and
	// index 2 is f2, the first asset without files.
	EXPECT_EQ(Utf8(Failed[1]->AsObject()->GetStringField(TEXT("error"))), "NOT_READY");
	EXPECT_EQ(Utf8(Failed[2]->AsObject()->GetStringField(TEXT("error"))), "no download URL available.");
	EXPECT_EQ(Library().GetTransfer(TEXT("f2")).State, ETeskuTransferState::Failed);
	EXPECT_EQ(Utf8(Library().GetTransfer(TEXT("f2")).Message), "no download URL available.");

	// Without the files nothing waits for a retry.
	Fake.SetDownloadStatus(400);
	const TSharedRef<FTeskuJob> NoFiles = Imported({TEXT("f2"), TEXT("f3")});
	EXPECT_EQ(NoFiles->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(NoFiles->GetResult()->GetArrayField(TEXT("failed")).Num(), 2);
	EXPECT_EQ(JobLog(NoFiles, ETeskuJobLogLevel::Warning).size(), 1u) << "only the summary, no retry";
}

// First both hooks are taken away and each item must fail with its own message. Then a hook
// exists, but the game thread is never free to run it before the timeout.
TEST_F(FTeskuLibraryImportTest, MissingHooksFailTheirItemsAndAHookThatCannotBeReachedNeverRuns)
{
	OpenKitchen({"a1", "m1"});
	Downloadable("a1");
	FFakeLibraryAsset Material = FakeAsset("m1", true, "p1");
	Material.Files = {{"texture", Fake.ServeFile("m1-albedo.png", "albedo"), "albedo"}};
	Fake.AddAsset(Material);
	// Cleared after SetUp, which had put the recorders in place.
	Library().ImportHook = nullptr;
	Library().MaterialHook = nullptr;
	const TSharedRef<FTeskuJob> Job = Imported({TEXT("a1"), TEXT("m1")});
	const TArray<TSharedPtr<FJsonValue>>& Failed = Job->GetResult()->GetArrayField(TEXT("failed"));
	ASSERT_EQ(Failed.Num(), 2);
	EXPECT_EQ(Utf8(Failed[0]->AsObject()->GetStringField(TEXT("error"))), "No import pipeline is registered.");
	EXPECT_EQ(Utf8(Failed[1]->AsObject()->GetStringField(TEXT("error"))), "This asset is a material (maps only), and nothing here can build one.");

	// The game thread does not take the hook in time: the item fails and the hook never runs.
	int32 Calls = 0;
	Library().ImportHook = [&Calls](const FTeskuLibraryImportRequest&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
	{
		++Calls;
		return MakeValue(TSharedPtr<FJsonObject>());
	};
	// Much shorter than the wait below, so the job gives up on the hook while the game thread is
	// still asleep.
	FTeskuLibraryServiceTesting::SetHookTimeout(0.05);
	// Started without Imported, because the wait in there would let the game thread serve the
	// hook.
	const FTeskuLibraryService::FJobResult Started = Library().ImportAssets({TEXT("a1")}, true, false, true, FString(), false, true, {});
	ASSERT_TRUE(Started.HasValue());
	// The game thread is kept busy here until the job has ended: the import's retry pass asks
	// for the hook again after the first give-up, so the item failing once is not the end.
	const double Until = FPlatformTime::Seconds() + 10.0;
	// Sleeping runs no game thread work. The time limit keeps the test from hanging should the job
	// not end.
	while (!Started.GetValue()->IsTerminal() && FPlatformTime::Seconds() < Until) { FPlatformProcess::Sleep(0.01f); }
	ASSERT_TRUE(JobTest::WaitFinalized(Started.GetValue(), 10.0));
	// A hook call left over from the job would run now. The count must stay 0 even so, which means
	// that giving up also cancels the call.
	UE::Testing::PumpFor(0.05);
	EXPECT_EQ(Calls, 0);
	EXPECT_EQ(Utf8(Started.GetValue()->GetError().Code), "import_failed");
}

// Assets come from three places here: the open project (a1, a2), the last find (f1) and the
// remembered rows (r1). The import then has to hand each its name, project, placeholder, place and
// update target.
TEST_F(FTeskuLibraryImportTest, AssetsResolveToTheirProjectsFolderAndTheChoicesReachTheHook)
{
	OpenKitchen({"a1", "a2"});
	Downloadable("a1");
	Downloadable("a2");
	Downloadable("f1");
	Downloadable("r1");
	const TSharedPtr<FJsonObject> FindRow = MakeShared<FJsonObject>();
	FindRow->SetStringField(TEXT("pbr_asset_id"), TEXT("f1"));
	// With an empty name and no project ids the row leaves the service to fall back on the id and
	// on the ungrouped project.
	FindRow->SetStringField(TEXT("name"), TEXT(""));
	FTeskuLibraryServiceTesting::FindResults() = {FindRow};
	const TSharedPtr<FJsonObject> Remembered = MakeShared<FJsonObject>();
	Remembered->SetStringField(TEXT("pbr_asset_id"), TEXT("r1"));
	Remembered->SetStringField(TEXT("name"), TEXT("Remembered"));
	// This row does name its project, unlike the find row above.
	Remembered->SetArrayField(TEXT("project_ids"), {MakeShared<FJsonValueString>(TEXT("p1"))});
	Library().RememberSearchRows({Remembered});

	// One unknown id refuses the whole call even though a1 is known, and the message lists the
	// unknown ones in the order asked.
	const FTeskuLibraryService::FJobResult Unknown = Library().ImportAssets({TEXT("a1"), TEXT("zz"), TEXT("yy")}, false, false, true, FString(), false, true, {});
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "unknown_asset");
	EXPECT_EQ(Utf8(Unknown.GetError().Message), "These assets are not in the open project: zz, yy. Open their project first.");
	const FTeskuLibraryService::FJobResult Nothing = Library().ImportAssets({}, false, false, true, FString(), false, true, {});
	ASSERT_TRUE(Nothing.HasError());
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "nothing_to_do");

	FTeskuLibraryImportChoices Choices;
	Choices.Location = FVector(100.0, 0.0, 50.0);
	Choices.Rotation = FRotator(0.0, 90.0, 0.0);
	Choices.Placeholder = TEXT("Placeholder_1");
	// An entry here turns the import of r1 into an update of the existing asset instead of a new
	// one.
	Choices.UpdateTargets.Add(TEXT("r1"), TEXT("/Game/Old.Old"));
	// The hook will refuse a1, which moves both the placeholder and the first place on to a2.
	FailingImports = {"a1"};
	const TSharedRef<FTeskuJob> Job = Imported({TEXT("a1"), TEXT("a2"), TEXT("f1"), TEXT("r1")}, Choices, true);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);

	const TSharedPtr<FJsonObject> Params = Job->Params;
	ASSERT_TRUE(Params.IsValid());
	const TArray<TSharedPtr<FJsonValue>>& Location = Params->GetArrayField(TEXT("location"));
	ASSERT_EQ(Location.Num(), 3);
	// The job's parameters hold metres while the engine counts in centimetres: 100 becomes 1.0 and
	// 50 becomes 0.5.
	EXPECT_DOUBLE_EQ(Location[0]->AsNumber(), 1.0);
	EXPECT_DOUBLE_EQ(Location[2]->AsNumber(), 0.5);
	const TArray<TSharedPtr<FJsonValue>>& Rotation = Params->GetArrayField(TEXT("rotation_deg"));
	ASSERT_EQ(Rotation.Num(), 3);
	EXPECT_DOUBLE_EQ(Rotation[2]->AsNumber(), 90.0) << "roll, pitch, yaw";
	EXPECT_EQ(Utf8(Params->GetStringField(TEXT("placeholder"))), "Placeholder_1");

	// One call for each asset. A refusal by the hook is final, so a1 is not asked for again as a
	// failed download would be.
	ASSERT_EQ(Imports.size(), 4u);
	EXPECT_EQ(Utf8(Imports[0].Request.Placeholder), "Placeholder_1");
	EXPECT_EQ(Utf8(Imports[1].Request.Placeholder), "Placeholder_1") << "the first import failed, so the next one that works takes it";
	// The placeholder was used up by a2, which imported, so f1 gets none.
	EXPECT_EQ(Utf8(Imports[2].Request.Placeholder), "");
	EXPECT_EQ(Utf8(Imports[2].Request.Name), "f1") << "a find row without a name is named by its id";
	EXPECT_EQ(Utf8(Imports[2].Request.ProjectId), "__ungrouped__");
	EXPECT_EQ(Utf8(Imports[2].Request.ProjectName), "Ungrouped");
	const FTeskuLibraryImportRequest& Update = Imports[3].Request;
	EXPECT_EQ(Utf8(Update.Name), "Remembered");
	EXPECT_TRUE(Update.bReimport);
	EXPECT_EQ(Utf8(Update.ReimportTarget), "/Game/Old.Old");
	// Updating places nothing new in the level, although the call asked for spawning.
	EXPECT_FALSE(Update.bSpawn);
	EXPECT_FALSE(Update.bAsLook);
	// The first mesh imported sits at the chosen place; the second one column along, turned by the yaw.
	EXPECT_NEAR(Imports[1].Request.Location.X, 100.0, 1e-6);
	EXPECT_NEAR(Imports[1].Request.Location.Y, 0.0, 1e-6);
	// The place counts meshes that were imported, not those asked for: a1 failed and a2 took place
	// 0, so f1, the third in the request, gets place 1.
	EXPECT_EQ(Imports[2].Request.Index, 1);
	EXPECT_NEAR(Imports[2].Request.Location.X, 100.0, 1e-6);
	// The next column is 200 along X before turning. A yaw of 90 degrees turns (200, 0) into (0,
	// 200), and added to the start at (100, 0) this gives (100, 200).
	EXPECT_NEAR(Imports[2].Request.Location.Y, 200.0, 1e-6);
	EXPECT_NEAR(Imports[2].Request.Location.Z, 50.0, 1e-6);
	EXPECT_DOUBLE_EQ(Imports[2].Request.Rotation.Yaw, 90.0);
}

// No location or rotation is chosen, so the bare grid shows, starting from the origin.
TEST_F(FTeskuLibraryImportTest, TheSeventhAutoPlacedMeshSitsOneRowAndOneColumnIn)
{
	std::vector<std::string> Ids;
	TArray<FString> Wanted;
	for (int32 Index = 0; Index < 7; ++Index)
	{
		Ids.push_back("g" + std::to_string(Index));
		Downloadable(Ids.back());
		Wanted.Add(FString(Ids.back().c_str()));
	}
	OpenKitchen(Ids);
	Imported(Wanted, FTeskuLibraryImportChoices(), true);
	ASSERT_EQ(Imports.size(), 7u);
	// The seventh mesh has place 6. In rows of five that is row 6 / 5 = 1 and column 6 % 5 = 1,
	// each 200 units from the start.
	EXPECT_NEAR(Imports[6].Request.Location.X, 200.0, 1e-6);
	EXPECT_NEAR(Imports[6].Request.Location.Y, 200.0, 1e-6);
	EXPECT_NEAR(Imports[6].Request.Location.Z, 0.0, 1e-6);
}

// The same chair is in the project and in a collection. Imported from the view of all assets it is
// filed under Kitchen; imported from the opened collection it is filed under Picks.
TEST_F(FTeskuLibraryImportTest, ViewsFileAssetsUnderTheirOwnProjectAndCollectionsUnderTheirName)
{
	FTeskuAssetModel Chair = AssetRecord(TEXT("a1"), TEXT("Chair"), true);
	FTeskuProjectModel Picks = ProjectRecord(TEXT("collection:c1"), TEXT("Picks"), {Chair});
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Chair}), Picks});
	Downloadable("a1");
	Library().Reset();
	Library().SetOpenProjectId(TEXT("__all__"));
	Imported({TEXT("a1")});
	Library().SetOpenProjectId(TEXT("collection:c1"));
	// Only the opened id has changed since the first import, so the different folder comes from
	// the collection.
	const FTeskuLibraryService::FJobResult Again = Library().ImportAssets({TEXT("a1")}, true, false, false, FString(), false, true, {});
	ASSERT_TRUE(Again.HasValue());
	ASSERT_TRUE(JobTest::WaitFinalized(Again.GetValue(), 30.0));
	ASSERT_EQ(Imports.size(), 2u);
	EXPECT_EQ(Utf8(Imports[0].Request.ProjectName), "Kitchen");
	EXPECT_EQ(Utf8(Imports[1].Request.ProjectName), "Picks");
	EXPECT_EQ(Utf8(Imports[1].Request.PackagePath), PackageOf(TEXT("Picks"), TEXT("a1")));
}

// A held job keeps the library busy while two imports are queued, one is removed and the rest are
// cleared. A transfer must show as queued for as long as at least one waiting run needs its asset.
TEST_F(FTeskuLibraryImportTest, AQueuedImportWaitsForTheLibraryAndARemovedOneLeavesNothingQueued)
{
	OpenKitchen({"a1", "a2"});
	// Atomic because the job reads it while this test writes it.
	std::atomic<bool> Release{false};
	// The job is started with the library's own busy key, and that alone makes the library count
	// as busy.
	const TSharedRef<FTeskuJob> Holder = JobTest::StartJob(TEXT("sync_projects"), JobTest::WaitsFor(Release), FTeskuLibraryService::BusyKey(),
		FTeskuLibraryService::BusyMessage());
	EXPECT_TRUE(Library().MustQueueImport());

	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> One = Library().QueueImport({TEXT("a1")}, false, false, true, FString(), false, true, {}, nullptr);
	ASSERT_TRUE(One.HasValue()) << Utf8(One.GetError().Message);
	EXPECT_EQ(Utf8(One.GetValue()->GetStringField(TEXT("label"))), "Import: Asset a1 (a1)");
	EXPECT_EQ(Utf8(One.GetValue()->GetStringField(TEXT("detail"))), "into the level");
	EXPECT_EQ(Utf8(One.GetValue()->GetStringField(TEXT("message"))), "Import: Asset a1 (a1) waits for the library: it starts by itself when the run before it ends.");
	// Shares a1 with the first run and adds a2, which sets up the overlap the removal below needs.
	// With more than one asset the label gives a count instead of a name.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Two = Library().QueueImport({TEXT("a1"), TEXT("a2")}, false, false, false, FString(), false, true, {}, nullptr);
	ASSERT_TRUE(Two.HasValue());
	EXPECT_EQ(Utf8(Two.GetValue()->GetStringField(TEXT("label"))), "Import: 2 assets");
	EXPECT_EQ(Library().GetTransfer(TEXT("a2")).State, ETeskuTransferState::Queued);
	EXPECT_EQ(Imports.size(), 0u) << "nothing starts while the library is held";

	// The second run leaves the line: a2 is waited for by no other run, a1 still is.
	ASSERT_TRUE(FTeskuRunQueue::Get().Remove(Two.GetValue()->GetStringField(TEXT("queue_id"))));
	EXPECT_EQ(Library().GetTransfer(TEXT("a2")).State, ETeskuTransferState::None);
	EXPECT_EQ(Library().GetTransfer(TEXT("a1")).State, ETeskuTransferState::Queued);
	// Clears the line before the holder is released; otherwise the waiting import would start as
	// soon as the library is free.
	FTeskuRunQueue::Get().Clear(FTeskuLibraryService::BusyKey());
	EXPECT_EQ(Library().GetTransfer(TEXT("a1")).State, ETeskuTransferState::None);

	// Must come before the wait, since the holder ends only once this is set.
	Release = true;
	ASSERT_TRUE(JobTest::WaitFinalized(Holder));
	EXPECT_FALSE(Library().MustQueueImport());
	// An empty list is refused by the queue too, with the same code as a direct import.
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Empty = Library().QueueImport({}, false, false, true, FString(), false, true, {}, nullptr);
	ASSERT_TRUE(Empty.HasError());
	EXPECT_EQ(Utf8(Empty.GetError().Code), "nothing_to_do");
}
