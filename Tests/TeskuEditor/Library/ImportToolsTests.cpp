// import_assets, place_asset and the library import callback: the three roads of an import, the
// batch's grid and selection, placeholders that stand, vanish or wait for a blockout, the names of
// the folders an import lands in, and one asset placed at once or after its download.
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuLibraryTools.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Selection.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "HAL/PlatformMemory.h"
#include "HAL/PlatformTime.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Modules/ModuleManager.h"
#include "LevelEditorViewport.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Place/PlaceTestSupport.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryImportRequest.h"
#include "Services/TeskuLibraryService.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuProjectSettings.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuEditorCommands.h"
#include "Testing/ObjectTesting.h"
#include "Support/HttpTestClient.h"
#include "UsdFixtureFiles.h"

#include <iostream>
#include <optional>

#include <filesystem>

namespace
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
	constexpr bool bSanitizedBuild = true;
#else
	constexpr bool bSanitizedBuild = false;
#endif
#else
	constexpr bool bSanitizedBuild = false;
#endif

	class FLibraryImportTest : public FPlaceTest, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::DrainJobs;
		using FTeskuToolCalls::Run;

		void SetUp() override
		{
			FPlaceTest::SetUp();
			PluginContent = Project.Path() / TEXT("Plugins/Tesku/Content");
			std::filesystem::create_directories(std::filesystem::path(TCHAR_TO_UTF8(*PluginContent)));
			FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent);
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
			GetMutableDefault<UTeskuProjectSettings>()->bSetGroundOnImport = false;
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterLibrary();
			RegisterActorTools();
			GCurrentLevelEditingViewportClient->SetViewLocation(FVector(-500.0, 0.0, 300.0));
			GCurrentLevelEditingViewportClient->SetViewRotation(FRotator(-30.0, 0.0, 0.0));
		}

		void TearDown() override
		{
			FPlaceTest::TearDown();
			FTeskuCommandRegistry::Get().Reset();
			FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContent);
			UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		}

		/** A package of a box 30 by 20 cm whose base starts at the origin; each 10 cm longer than the last,
		 *  so that no import takes another for its retexture. */
		FString BoxPackage(const FString& Stem)
		{
			const std::string Width = std::to_string(40 + 10 * Packages++);
			const FString Folder = Project.Path() / TEXT("Packages");
			std::filesystem::create_directories(std::filesystem::path(TCHAR_TO_UTF8(*Folder)));
			const std::string Usda = "#usda 1.0\n(\n    defaultPrim = \"Box\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n"
				"def Xform \"Box\"\n{\n    def Mesh \"Body\"\n    {\n"
				"        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
				"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
				"        point3f[] points = [(0, 0, 0), (" + Width + ", 0, 0), (" + Width + ", 30, 0), (0, 30, 0), (0, 0, 20), (" + Width + ", 0, 20), (" +
				Width + ", 30, 20), (0, 30, 20)]\n"
				"    }\n}\n";
			const FString Path = WriteUsdFixture(Folder, Stem, Usda, EUsdFixtureForm::Package);
			EXPECT_FALSE(Path.IsEmpty());
			return Path;
		}

		/** The assets in the open project "Kitchen" and in the fake account, each with a box package. */
		void Library(const TArray<FString>& Ids)
		{
			TArray<FTeskuAssetModel> Records;
			for (const FString& Id : Ids)
			{
				Records.Add(Record(Id, TEXT("Asset ") + Id, FVector(0.4, 0.3, 0.2)));
				TArray<uint8> Bytes;
				ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *BoxPackage(Id)));
				FFakeLibraryAsset Asset;
				Asset.Id = Utf8(Id);
				Asset.Name = "Asset " + Utf8(Id);
				Asset.Kind = "MESH";
				Asset.ProjectIds = {"p1"};
				Asset.ExtraJson = "\"enriched_status\":\"succeeded\"";
				Asset.Files = {{"usdz", Fake.ServeFile(Utf8(Id) + ".usdz", std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num())), ""}};
				Fake.AddAsset(Asset);
			}
			OpenProject(Records);
		}

		/** The job's result once it has ended. */
		TSharedPtr<FJsonObject> JobResult(const TSharedPtr<FJsonObject>& Answer)
		{
			const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Answer, TEXT("job_id"), FString()));
			EXPECT_TRUE(Job.IsValid()) << JsonText(Answer);
			if (!Job.IsValid()) { return MakeShared<FJsonObject>(); }
			EXPECT_TRUE(PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
			const TSharedPtr<FJsonObject> Result = Job->GetResult();
			return Result.IsValid() ? Result : MakeShared<FJsonObject>();
		}

		/** Static mesh actors of the level that show a mesh of the asset's folder. */
		static TArray<AStaticMeshActor*> PlacedOf(const FString& AssetId)
		{
			TArray<AStaticMeshActor*> Found;
			for (TActorIterator<AStaticMeshActor> It(World()); It; ++It)
			{
				const UStaticMesh* Mesh = It->GetStaticMeshComponent()->GetStaticMesh();
				if (!It->IsPendingKillPending() && Mesh && Mesh->GetPathName().Contains(TEXT("Asset_") + AssetId)) { Found.Add(*It); }
			}
			return Found;
		}

		static TArray<FString> SelectedLabels()
		{
			TArray<FString> Labels;
			TArray<AActor*> Selected;
			GEditor->GetSelectedActors()->GetSelectedObjects<AActor>(Selected);
			for (AActor* Actor : Selected) { Labels.Add(Actor->GetActorLabel()); }
			return Labels;
		}

		/** A request as the library's import job makes it, for the package of the id. */
		FTeskuLibraryImportRequest Request(const FString& Id)
		{
			FTeskuLibraryImportRequest Made;
			Made.AssetId = Id;
			Made.ProjectId = TEXT("p1");
			Made.ProjectName = TEXT("Kitchen");
			Made.Name = TEXT("Asset ") + Id;
			Made.PackagePath = BoxPackage(Id);
			return Made;
		}

		static TSharedPtr<FJsonObject> Imported(const FTeskuLibraryImportRequest& Made)
		{
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Reply = TeskuLibraryTools::ImportLibraryAsset(Made);
			EXPECT_TRUE(Reply.HasValue()) << (Reply.HasError() ? Utf8(Reply.GetError().Message) : std::string());
			return Reply.HasValue() ? Reply.GetValue() : MakeShared<FJsonObject>();
		}

		/** A PNG of the size, mid grey. */
		static TArray<uint8> PngOf(int32 Width, int32 Height)
		{
			TArray<FColor> Pixels;
			Pixels.Init(FColor(128, 128, 128, 255), Width * Height);
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Writer = Module.CreateImageWrapper(EImageFormat::PNG);
			EXPECT_TRUE(Writer->SetRaw(Pixels.GetData(), Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8));
			return Writer->GetCompressed();
		}

		static TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
		{
			return FTeskuParams::Strings(Object, Key);
		}

		FString PluginContent;
		int32 Packages = 0;
	};
}

TEST_F(FLibraryImportTest, APlaceholderStandsForExactlyOneAsset)
{
	Library({TEXT("a1"), TEXT("a2")});
	for (const char* Ids : {R"([])", R"(["a1", "a2"])"})
	{
		const FTeskuEnvelope Refused = Run(TEXT("import_assets"), std::string(R"({"placeholder": true, "asset_ids": )") + Ids + "}");
		EXPECT_EQ(Code(Refused), "one_asset") << Ids;
		EXPECT_EQ(Message(Refused), "A placeholder stands for one asset: give exactly one asset_id.");
		EXPECT_EQ(Refused.StatusCode, 422);
	}
	EXPECT_EQ(PlaceholdersInLevel(), 0);
	EXPECT_EQ(FTeskuJobManager::Get().List(true).Num(), 0) << "nothing started";
}

TEST_F(FLibraryImportTest, APlaceholderWithoutLocationStandsInFrontOfTheCameraAndTheAssetTakesItsPlace)
{
	Library({TEXT("a1")});
	const TOptional<FTransform> InFront = TeskuPlace::TraceInFrontOfCamera();
	ASSERT_TRUE(InFront.IsSet());
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_assets"), R"({"placeholder": true, "asset_ids": ["a1"]})");
	ATeskuPlaceholder* Placeholder = FindObject<ATeskuPlaceholder>(nullptr, *Answer->GetStringField(TEXT("placeholder")));
	ASSERT_NE(Placeholder, nullptr) << JsonText(Answer);
	EXPECT_TRUE(Placeholder->GetActorLocation().Equals(InFront->GetTranslation(), 0.01)) << Utf8(Placeholder->GetActorLocation().ToString());
	EXPECT_FALSE(Placeholder->GetActorLocation().IsNearlyZero());
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("message"))), "A placeholder stands where Asset a1 goes; the asset takes its place when it arrives.");
	const FVector StoodAt(250.0, -120.0, 0.0);
	Placeholder->SetActorLocation(StoodAt);

	const TSharedPtr<FJsonObject> Result = JobResult(Answer);
	ASSERT_EQ(Result->GetArrayField(TEXT("imported")).Num(), 1) << JsonText(Result);
	const TArray<AStaticMeshActor*> Placed = PlacedOf(TEXT("a1"));
	ASSERT_EQ(Placed.Num(), 1);
	EXPECT_TRUE(Placed[0]->GetActorLocation().Equals(StoodAt, 0.01)) << "where the placeholder stood when it arrived: " << Utf8(Placed[0]->GetActorLocation().ToString());
	EXPECT_EQ(PlaceholdersInLevel(), 0);
	EXPECT_EQ(SelectedLabels(), TArray<FString>{Placed[0]->GetActorLabel()});
}

TEST_F(FLibraryImportTest, QueueWaitsOnlyWhileTheLibraryIsBusy)
{
	Library({TEXT("a1")});
	const TSharedPtr<FJsonObject> AtOnce = Ok(TEXT("import_assets"), R"({"asset_ids": ["a1"], "queue": true, "spawn": false})");
	EXPECT_TRUE(AtOnce->HasTypedField<EJson::String>(TEXT("job_id"))) << JsonText(AtOnce);
	EXPECT_TRUE(AtOnce->HasTypedField<EJson::Object>(TEXT("job")));
	EXPECT_FALSE(AtOnce->HasField(TEXT("queued")));
	JobResult(AtOnce);

	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::BusyKey(), FTeskuLibraryService::BusyMessage());
	const FTeskuEnvelope Busy = Run(TEXT("import_assets"), R"({"asset_ids": ["a1"]})");
	EXPECT_EQ(Code(Busy), "busy");
	EXPECT_EQ(Message(Busy), "Library is already busy.");
	const TSharedPtr<FJsonObject> Queued = Ok(TEXT("import_assets"), R"({"asset_ids": ["a1"], "queue": true, "spawn": false})");
	EXPECT_TRUE(Queued->GetBoolField(TEXT("queued"))) << JsonText(Queued);
	const FString QueueId = Queued->GetStringField(TEXT("queue_id"));
	EXPECT_FALSE(QueueId.IsEmpty());
	EXPECT_FALSE(Queued->HasField(TEXT("job_id")));

	// Taken out of the queue, it leaves nothing that says it still waits.
	FTeskuRunQueue::Get().Remove(QueueId);
	EXPECT_NE(FTeskuLibraryService::Get().GetTransfer(TEXT("a1")).State, ETeskuTransferState::Queued);
	FTeskuJobManager::Get().Cancel(Holder->Id);
}

TEST_F(FLibraryImportTest, RemoteCallersMayImportWithoutAFolderButNeverPlace)
{
	Library({TEXT("a1")});
	const FTeskuEnvelope WithFolder = Run(TEXT("import_assets"), R"({"asset_ids": ["a1"], "folder": "Props"})", ETeskuScope::Remote);
	EXPECT_EQ(Code(WithFolder), "not_allowed_remotely");
	EXPECT_EQ(Message(WithFolder), "'folder' may not be given over the agent connection: no paths, folders, URLs or keys.");
	EXPECT_EQ(FTeskuJobManager::Get().List(true).Num(), 0);
	const FTeskuEnvelope Place = Run(TEXT("place_asset"), R"({"asset_id": "a1"})", ETeskuScope::Remote);
	EXPECT_EQ(Code(Place), "not_allowed_remotely");
	EXPECT_EQ(Message(Place), "'place_asset' is not available over the agent connection. Use the Tesku panel or the local MCP for it.");
	EXPECT_EQ(PlaceholdersInLevel(), 0);

	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_assets"), R"({"asset_ids": ["a1"], "spawn": false})", ETeskuScope::Remote);
	EXPECT_EQ(JobResult(Answer)->GetArrayField(TEXT("imported")).Num(), 1);
}

TEST_F(FLibraryImportTest, ABatchFillsFiveColumnsTwoMetresApartAndSelectsOnlyItsLast)
{
	TArray<FString> Ids;
	for (int32 Index = 0; Index < 7; ++Index) { Ids.Add(FString::Printf(TEXT("b%d"), Index)); }
	Library(Ids);
	const TSharedPtr<FJsonObject> Result = JobResult(Ok(TEXT("import_assets"),
		R"({"asset_ids": ["b0", "b1", "b2", "b3", "b4", "b5", "b6"], "auto_place": true, "location": [1, 0, 0]})"));
	ASSERT_EQ(Result->GetArrayField(TEXT("imported")).Num(), 7) << JsonText(Result);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("summary"))), "Done: 7/7 imported.");
	TArray<FVector> Where;
	for (const FString& Id : Ids)
	{
		const TArray<AStaticMeshActor*> Placed = PlacedOf(Id);
		ASSERT_EQ(Placed.Num(), 1) << Utf8(Id);
		Where.Add(Placed[0]->GetActorLocation());
		EXPECT_EQ(Placed[0]->GetFolderPath().ToString(), TEXT("Tesku/Kitchen"));
	}
	EXPECT_TRUE(Where[0].Equals(FVector(100.0, 0.0, 0.0), 0.01)) << Utf8(Where[0].ToString());
	EXPECT_TRUE(Where[4].Equals(FVector(900.0, 0.0, 0.0), 0.01)) << Utf8(Where[4].ToString());
	EXPECT_TRUE(Where[5].Equals(FVector(100.0, 200.0, 0.0), 0.01)) << "the sixth starts the second row: " << Utf8(Where[5].ToString());
	EXPECT_EQ(SelectedLabels(), TArray<FString>{PlacedOf(TEXT("b6"))[0]->GetActorLabel()});

	// The row of each asset says how its transfer ended.
	const TSharedPtr<FJsonObject> State = Ok(TEXT("library_state"));
	ASSERT_EQ(State->GetArrayField(TEXT("assets")).Num(), 7);
	for (const TSharedPtr<FJsonValue>& Row : State->GetArrayField(TEXT("assets")))
	{
		const TSharedPtr<FJsonObject> Transfer = FTeskuParams::Obj(Row->AsObject(), TEXT("transfer"));
		ASSERT_TRUE(Transfer.IsValid()) << JsonText(Row->AsObject());
		EXPECT_EQ(Utf8(Transfer->GetStringField(TEXT("state"))), "done");
	}
	EXPECT_FALSE(FTeskuLibraryService::Get().HasActiveTransfers());
}

TEST_F(FLibraryImportTest, ASlowDownloadShowsAGrowingFractionOnItsRowThenDone)
{
	Library({TEXT("slow")});
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *BoxPackage(TEXT("slow_package"))));
	// The package arrives in twenty pieces, so that the transfer is seen part-way.
	Service.Route("GET", "/slow.usdz",
		FFakeResponse::Bytes(std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num())).InChunks(Bytes.Num() / 20 + 1, 0.03));
	ASSERT_TRUE(Fake.UpdateAsset("slow", [this](FFakeLibraryAsset& Asset) { Asset.Files = {{"usdz", Service.Url("/slow.usdz"), ""}}; }));
	EXPECT_EQ(FTeskuLibraryService::Get().GetTransfer(TEXT("slow")).State, ETeskuTransferState::None);

	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_assets"), R"({"asset_ids": ["slow"], "spawn": false})");
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Answer->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	TArray<float> Seen;
	bool bActiveWhileDownloading = false;
	ASSERT_TRUE(PumpUntil([&]()
		{
			const FTeskuTransfer Transfer = FTeskuLibraryService::Get().GetTransfer(TEXT("slow"));
			if (Transfer.State == ETeskuTransferState::Downloading && Transfer.Fraction > 0.0f && Transfer.Fraction < 1.0f)
			{
				if (Seen.IsEmpty() || Seen.Last() != Transfer.Fraction) { Seen.Add(Transfer.Fraction); }
				bActiveWhileDownloading |= FTeskuLibraryService::Get().HasActiveTransfers();
			}
			return Job->bFinalized.load();
		}, 60.0));
	ASSERT_GE(Seen.Num(), 2) << "seen part-way more than once";
	for (int32 Index = 1; Index < Seen.Num(); ++Index) { EXPECT_GT(Seen[Index], Seen[Index - 1]); }
	EXPECT_TRUE(bActiveWhileDownloading);
	EXPECT_FALSE(FTeskuLibraryService::Get().HasActiveTransfers());
	const TSharedPtr<FJsonObject> State = Ok(TEXT("library_state"));
	ASSERT_EQ(State->GetArrayField(TEXT("assets")).Num(), 1);
	const TSharedPtr<FJsonObject> Transfer = FTeskuParams::Obj(State->GetArrayField(TEXT("assets"))[0]->AsObject(), TEXT("transfer"));
	ASSERT_TRUE(Transfer.IsValid());
	EXPECT_EQ(Utf8(Transfer->GetStringField(TEXT("state"))), "done");
}

TEST_F(FLibraryImportTest, WithoutSpawnNothingIsPlacedOrSelected)
{
	Library({TEXT("a1"), TEXT("a2")});
	GEditor->SelectNone(false, true);
	const TSharedPtr<FJsonObject> Result = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["a1", "a2"], "spawn": false})"));
	ASSERT_EQ(Result->GetArrayField(TEXT("imported")).Num(), 2) << JsonText(Result);
	EXPECT_TRUE(PlacedOf(TEXT("a1")).IsEmpty());
	EXPECT_TRUE(PlacedOf(TEXT("a2")).IsEmpty());
	EXPECT_EQ(GEditor->GetSelectedActorCount(), 0);
	EXPECT_NE(TeskuCommands::LoadStaticMeshByPath(Result->GetArrayField(TEXT("imported"))[0]->AsObject()->GetStringField(TEXT("asset_path"))), nullptr);
}

TEST_F(FLibraryImportTest, AnUndeliverableAssetFailsWithAMessageAndTheOthersArrive)
{
	Library({TEXT("a1")});
	FFakeLibraryAsset Broken;
	Broken.Id = "gone";
	Broken.Name = "Gone";
	Broken.Kind = "MESH";
	Broken.ProjectIds = {"p1"};
	Broken.Files = {{"usdz", Fake.ServeFile("gone.usdz", "missing", 404), ""}};
	Fake.AddAsset(Broken);
	OpenProject({Record(TEXT("a1"), TEXT("Asset a1")), Record(TEXT("gone"), TEXT("Gone"))});
	const TSharedPtr<FJsonObject> Result = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["a1", "gone"], "spawn": false})"));
	EXPECT_EQ(Result->GetArrayField(TEXT("imported")).Num(), 1) << JsonText(Result);
	ASSERT_EQ(Result->GetArrayField(TEXT("failed")).Num(), 1);
	const FTeskuTransfer Transfer = FTeskuLibraryService::Get().GetTransfer(TEXT("gone"));
	EXPECT_EQ(Transfer.State, ETeskuTransferState::Failed);
	EXPECT_FALSE(Transfer.Message.IsEmpty());
}

TEST_F(FLibraryImportTest, TheImportLandsWhereItsPlaceholderStandsOrUnplacedWhenItIsGone)
{
	ATeskuPlaceholder* Standing = SpawnPlaceholder(FVector(300.0, 100.0, 0.0));
	Standing->AssetId = TEXT("a1");
	FTeskuLibraryImportRequest First = Request(TEXT("a1"));
	First.Placeholder = Standing->GetPathName();
	First.Location = FVector(9999.0, 0.0, 0.0);
	const TSharedPtr<FJsonObject> Landed = Imported(First);
	const TArray<FString> Paths = Strings(Landed, TEXT("actor_paths"));
	ASSERT_EQ(Paths.Num(), 1) << JsonText(Landed);
	const AActor* Placed = FindObject<AActor>(nullptr, *Paths[0]);
	ASSERT_NE(Placed, nullptr);
	EXPECT_TRUE(Placed->GetActorLocation().Equals(FVector(300.0, 100.0, 0.0), 0.01)) << Utf8(Placed->GetActorLocation().ToString());
	EXPECT_EQ(PlaceholdersInLevel(), 0) << "the placeholder gave way";
	EXPECT_EQ(SelectedLabels(), TArray<FString>{Placed->GetActorLabel()});
	EXPECT_EQ(Utf8(Landed->GetStringField(TEXT("asset_id"))), "a1");
	EXPECT_EQ(Utf8(Landed->GetStringField(TEXT("project_id"))), "p1");

	ATeskuPlaceholder* Deleted = SpawnPlaceholder(FVector(0.0, 500.0, 0.0));
	FTeskuLibraryImportRequest Second = Request(TEXT("a2"));
	Second.Placeholder = Deleted->GetPathName();
	World()->DestroyActor(Deleted);
	const TSharedPtr<FJsonObject> Unplaced = Imported(Second);
	EXPECT_TRUE(Strings(Unplaced, TEXT("actor_paths")).IsEmpty()) << JsonText(Unplaced);
	EXPECT_TRUE(PlacedOf(TEXT("a2")).IsEmpty());
	EXPECT_NE(TeskuCommands::LoadStaticMeshByPath(Unplaced->GetStringField(TEXT("asset_path"))), nullptr) << "it is in the project all the same";
}

TEST_F(FLibraryImportTest, ABlockoutsPlaceholderGivesWayToTheAssetOnTheBlockoutsBase)
{
	AStaticMeshActor* Blockout = PlaceCube(TEXT("Table"), FTransform(FVector(0.0, 800.0, 50.0)));
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder(FVector(0.0, 800.0, 0.0));
	Placeholder->AssetId = TEXT("a1");
	Placeholder->SetBlockout(Blockout, false);
	FTeskuLibraryImportRequest Made = Request(TEXT("a1"));
	Made.Placeholder = Placeholder->GetPathName();
	Made.bKeepParts = true;
	const TSharedPtr<FJsonObject> Reply = Imported(Made);
	const TArray<FString> Paths = Strings(Reply, TEXT("actor_paths"));
	ASSERT_EQ(Paths.Num(), 1) << JsonText(Reply);
	const AActor* Swapped = FindObject<AActor>(nullptr, *Paths[0]);
	ASSERT_NE(Swapped, nullptr);
	EXPECT_NEAR(Swapped->GetActorLocation().Y, 800.0, 30.0) << Utf8(Swapped->GetActorLocation().ToString());
	EXPECT_EQ(Strings(Reply, TEXT("actors")), TArray<FString>{Swapped->GetActorLabel()});
	EXPECT_EQ(PlaceholdersInLevel(), 0);
	EXPECT_TRUE(Blockout->IsPendingKillPending()) << "the blockout is gone";
	EXPECT_EQ(PlacedOf(TEXT("a1")).Num(), 1) << "placed once, by the swap";
}

TEST_F(FLibraryImportTest, ImportsLandUnderTheContentRootWhateverTheProjectIsCalled)
{
	struct FRootCase
	{
		const TCHAR* Setting;
		const TCHAR* ProjectName;
		const char* Folder;
		const char* Outliner;
	};
	const FRootCase Cases[] = {
		{TEXT(""), TEXT(""), "/Game/Tesku/Ungrouped/", "Tesku/Ungrouped"},
		{TEXT("///"), TEXT("Kitchen"), "/Game/Tesku/Kitchen/", "Tesku/Kitchen"},
		{TEXT("/Game/Props//"), TEXT("Kitchen"), "/Game/Props/Kitchen/", "Tesku/Kitchen"},
		{TEXT("/Game/Props"), TEXT("../x"), "/Game/Props/", nullptr},
	};
	int32 Index = 0;
	for (const FRootCase& Case : Cases)
	{
		GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = Case.Setting;
		FTeskuLibraryImportRequest Made = Request(FString::Printf(TEXT("r%d"), Index++));
		Made.ProjectName = Case.ProjectName;
		const TSharedPtr<FJsonObject> Reply = Imported(Made);
		const FString AssetPath = Reply->GetStringField(TEXT("asset_path"));
		EXPECT_TRUE(AssetPath.StartsWith(UTF8_TO_TCHAR(Case.Folder))) << Utf8(Case.Setting) << ": " << Utf8(AssetPath);
		EXPECT_FALSE(AssetPath.Contains(TEXT(".."))) << Utf8(AssetPath);
		const TArray<FString> Paths = Strings(Reply, TEXT("actor_paths"));
		ASSERT_EQ(Paths.Num(), 1);
		if (Case.Outliner) { EXPECT_EQ(Utf8(FindObject<AActor>(nullptr, *Paths[0])->GetFolderPath().ToString()), Case.Outliner); }
	}
}

TEST_F(FLibraryImportTest, PlaceAssetSpawnsWhatIsInTheProjectAndDropsWhatIsNot)
{
	Library({TEXT("a1"), TEXT("a2")});
	EXPECT_EQ(Code(Run(TEXT("place_asset"))), "missing_asset");
	EXPECT_EQ(Message(Run(TEXT("place_asset"))), "Say what to place: asset_id (a Tesku asset) or asset_path (a Static Mesh).");

	const TSharedPtr<FJsonObject> Imported = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["a1"], "spawn": false})"));
	ASSERT_EQ(Imported->GetArrayField(TEXT("imported")).Num(), 1) << JsonText(Imported);
	const TSharedPtr<FJsonObject> Now = Ok(TEXT("place_asset"), R"({"asset_id": "a1", "location": [1, 2, 0.5]})");
	EXPECT_EQ(Utf8(Now->GetStringField(TEXT("placed"))), "now") << JsonText(Now);
	TArray<AStaticMeshActor*> Placed = PlacedOf(TEXT("a1"));
	ASSERT_EQ(Placed.Num(), 1);
	EXPECT_TRUE(Placed[0]->GetActorLocation().Equals(FVector(100.0, 200.0, 50.0), 0.01)) << Utf8(Placed[0]->GetActorLocation().ToString());
	EXPECT_EQ(SelectedLabels(), TArray<FString>{Placed[0]->GetActorLabel()});

	// A given asset_path wins over the id.
	const FString Cube = TEXT("/Engine/BasicShapes/Cube.Cube");
	const TSharedPtr<FJsonObject> ByPath = Ok(TEXT("place_asset"), R"({"asset_id": "a2", "asset_path": "/Engine/BasicShapes/Cube.Cube"})");
	EXPECT_EQ(Utf8(ByPath->GetStringField(TEXT("placed"))), "now");
	EXPECT_EQ(PlaceholdersInLevel(), 0);

	const TSharedPtr<FJsonObject> Later = Ok(TEXT("place_asset"), R"({"asset_id": "a2", "location": [3, 0, 0]})");
	EXPECT_EQ(Utf8(Later->GetStringField(TEXT("placed"))), "after_download") << JsonText(Later);
	EXPECT_TRUE(Later->HasTypedField<EJson::String>(TEXT("job_id")));
	ATeskuPlaceholder* Placeholder = FindObject<ATeskuPlaceholder>(nullptr, *Later->GetStringField(TEXT("placeholder")));
	ASSERT_NE(Placeholder, nullptr);
	EXPECT_TRUE(Placeholder->GetActorLocation().Equals(FVector(300.0, 0.0, 0.0), 0.01));
	JobResult(Later);
	ASSERT_EQ(PlacedOf(TEXT("a2")).Num(), 1);
	EXPECT_TRUE(PlacedOf(TEXT("a2"))[0]->GetActorLocation().Equals(FVector(300.0, 0.0, 0.0), 0.01));
	EXPECT_TRUE(PumpUntil([]() { return PlaceholdersInLevel() == 0; }));
}

TEST_F(FLibraryImportTest, AMapsOnlyAssetComesInAsAMaterialOfItsOwnNameAndFolder)
{
	Library({TEXT("m1")});
	const TArray<uint8> Albedo = PngOf(8, 8);
	for (const char* Id : {"mat", "other"})
	{
		FFakeLibraryAsset Material;
		Material.Id = Id;
		Material.Name = "Glazed Tile";
		Material.Kind = "PBR_MATERIAL";
		Material.ProjectIds = {"p1"};
		Material.Files = {{"texture", Fake.ServeFile(std::string(Id) + "-albedo.png", std::string(reinterpret_cast<const char*>(Albedo.GetData()), Albedo.Num())), "albedo"}};
		Fake.AddAsset(Material);
	}
	OpenProject({Record(TEXT("m1"), TEXT("Asset m1")), Record(TEXT("mat"), TEXT("Glazed Tile")), Record(TEXT("other"), TEXT("Glazed Tile"))});

	const TSharedPtr<FJsonObject> Both = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["m1", "mat"], "spawn": false})"));
	EXPECT_EQ(Both->GetArrayField(TEXT("imported")).Num(), 1) << JsonText(Both);
	EXPECT_EQ(Both->GetArrayField(TEXT("failed")).Num(), 0);
	ASSERT_EQ(Both->GetArrayField(TEXT("materials")).Num(), 1);
	const TSharedPtr<FJsonObject> Made = Both->GetArrayField(TEXT("materials"))[0]->AsObject();
	EXPECT_EQ(Utf8(Made->GetStringField(TEXT("asset_id"))), "mat");
	EXPECT_EQ(Utf8(Made->GetStringField(TEXT("kind"))), "material");
	EXPECT_EQ(Made->GetArrayField(TEXT("objects")).Num(), 0);
	EXPECT_FALSE(Made->HasField(TEXT("renamed_from")));
	const FString Path = Made->GetStringField(TEXT("material_path"));
	EXPECT_TRUE(Path.StartsWith(TEXT("/Game/Tesku/Materials/Glazed_Tile/"))) << Utf8(Path);
	EXPECT_NE(Utf8(Both->GetStringField(TEXT("summary"))).find(" 1 as a material."), std::string::npos) << Utf8(Both->GetStringField(TEXT("summary")));
	const UMaterialInstanceConstant* Instance = LoadObject<UMaterialInstanceConstant>(nullptr, *Path);
	ASSERT_NE(Instance, nullptr);
	EXPECT_NE(Instance->K2_GetTextureParameterValue(UTeskuProjectSettings::Get().ParameterNames.BaseColor), nullptr) << "the albedo is on base colour";

	// Again: the same folder, no new name. Another asset of that name: a folder of its own.
	const TSharedPtr<FJsonObject> Again = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["mat"], "spawn": false})"));
	ASSERT_EQ(Again->GetArrayField(TEXT("materials")).Num(), 1) << JsonText(Again);
	EXPECT_EQ(Again->GetArrayField(TEXT("materials"))[0]->AsObject()->GetStringField(TEXT("material_path")), Path);
	EXPECT_FALSE(Again->GetArrayField(TEXT("materials"))[0]->AsObject()->HasField(TEXT("renamed_from")));
	const TSharedPtr<FJsonObject> Other = JobResult(Ok(TEXT("import_assets"), R"({"asset_ids": ["other"], "spawn": false})"));
	ASSERT_EQ(Other->GetArrayField(TEXT("materials")).Num(), 1) << JsonText(Other);
	const TSharedPtr<FJsonObject> Renamed = Other->GetArrayField(TEXT("materials"))[0]->AsObject();
	EXPECT_TRUE(Renamed->GetStringField(TEXT("material_path")).StartsWith(TEXT("/Game/Tesku/Materials/Glazed_Tile_2/"))) << JsonText(Renamed);
	EXPECT_EQ(Utf8(Renamed->GetStringField(TEXT("renamed_from"))), "Glazed Tile");
}

TEST_F(FLibraryImportTest, AHugePackageIsRefusedOffTheGameThreadWhileTheServersAnswer)
{
	// A package of the service with far more prims than any asset has, each of them empty.
	Library({TEXT("huge")});
	std::string Usda = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\ndef Xform \"World\"\n{\n";
	for (int32 Index = 0; Index < 1100000; ++Index) { Usda += "def \"P" + std::to_string(Index) + "\" {}\n"; }
	Usda += "}\n";
	// The text layer as the package's root, as it came: no writer of ours reads it first.
	std::string Package = UsdTestWriter::WriteZip({{"root.usda", Usda}});
	Usda.clear();
	Usda.shrink_to_fit();
	const std::string Url = Fake.ServeFile("huge_package.usdz", MoveTemp(Package));
	ASSERT_TRUE(Fake.UpdateAsset("huge", [&Url](FFakeLibraryAsset& Asset) { Asset.Files = {{"usdz", Url, ""}}; }));

	const uint16_t Port = FindFreePort();
	ASSERT_TRUE(FTeskuHttpHost::Get().Start(Port, TEXT("a-token-long-enough-0123")).HasValue());
	ASSERT_TRUE(FTeskuControlServer::Get().Start());
	const std::string Ping = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nAuthorization: Bearer a-token-long-enough-0123\r\n\r\n";
	const uint64 Before = FPlatformMemory::GetStats().UsedPhysical;

	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_assets"), R"({"asset_ids": ["huge"], "spawn": false})");
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Answer->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	ASSERT_TRUE(PumpUntil([]() { return FTeskuLibraryService::Get().GetTransfer(TEXT("huge")).State == ETeskuTransferState::Importing; }, 60.0));
	// While the package is read, the servers answer at once.
	int32 Answered = 0;
	int32 AnsweredWhileReading = 0;
	double Slowest = 0.0;
	while (!Job->bFinalized.load() && Answered < 50)
	{
		FTestClient Client(Port);
		Client.Send(Ping);
		const double Sent = FPlatformTime::Seconds();
		std::optional<FTestResponse> Reply;
		ASSERT_TRUE(PumpUntil([&]() { Client.Pump(); Reply = Client.TakeResponse(); return Reply.has_value(); }, 30.0));
		Slowest = FMath::Max(Slowest, FPlatformTime::Seconds() - Sent);
		EXPECT_EQ(Reply->Status, 200);
		++Answered;
		AnsweredWhileReading += Job->bFinalized.load() ? 0 : 1;
	}
	EXPECT_GE(AnsweredWhileReading, 1) << "a ping was answered while the package was still being read";
	std::cout << "Slowest /ping while the package was read: " << Slowest * 1000.0 << " ms" << std::endl;

	const TSharedPtr<FJsonObject> Result = JobResult(Answer);
	ASSERT_EQ(Result->GetArrayField(TEXT("failed")).Num(), 1) << JsonText(Result);
	const std::string Error = Utf8(Result->GetArrayField(TEXT("failed"))[0]->AsObject()->GetStringField(TEXT("error")));
	EXPECT_NE(Error.find("more than 262144 prims, the most a layer may have"), std::string::npos) << Error;
	EXPECT_EQ(Error.find(Utf8(Project.Path())), std::string::npos) << "no path of this computer: " << Error;
	// What the refused read took is given back (a sanitizer's allocator keeps freed memory a while).
	if (!bSanitizedBuild) { EXPECT_LT(FPlatformMemory::GetStats().UsedPhysical, Before + 150ull * 1024 * 1024); }
	FTeskuControlServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
}
