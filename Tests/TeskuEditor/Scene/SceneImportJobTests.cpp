// The import_scene_asset job against the fake service and a real package: the mint check, copies
// as actors or as instances of one mesh, their grouping and folders, and the refusals.
#include "SceneJobTest.h"

#include "Components/InstancedStaticMeshComponent.h"
#include "Editor.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "UObject/Package.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Scene/TeskuSceneImportRequest.h"
#include "Scene/TeskuSceneJobs.h"
#include "Services/TeskuMintWatch.h"
#include "Services/TeskuMintWatcher.h"
#include "Templates/Casts.h"

namespace
{
	// Drives import_scene_asset from the command to the ended job and checks what it leaves
	// behind: content files, spawned actors, their mesh, folder and spacing, and the result
	// fields. The end-to-end cases put a package on the fake service with ServeAsset, send the
	// command through Ok, then wait in Finished before they read the job's error or result.
	// ServeAsset has to come before the command, because the job asks for the asset's state as its
	// first step. Grouping, spawning and importing are also called directly, without a job, where
	// a case needs input that the command would not produce.
	class FSceneImportJobTest : public FSceneJobTest
	{
	protected:
		// Extra is pasted in just before the closing brace, so it must start with a comma, as in
		// ", \"copies\": 3". The spaces around Chairs are deliberate: results are expected to say
		// "Chairs", which shows that the collection is trimmed.
		static std::string ImportParams(const std::string& AssetId, const std::string& Extra = std::string())
		{
			return "{\"pbr_asset_id\": \"" + AssetId + "\", \"name\": \"Oak chair\", \"collection\": \" Chairs \"" + Extra + "}";
		}

		// Reads the X of each instance in index order. The final false asks for component space,
		// so the values are offsets from the actor's root and do not depend on where the actor
		// stands.
		static std::vector<double> InstanceXs(const UInstancedStaticMeshComponent& Instances)
		{
			std::vector<double> Xs;
			for (int32 Index = 0; Index < Instances.GetInstanceCount(); ++Index)
			{
				FTransform Transform;
				// Checked inside the loop because a failed read would leave the default transform,
				// whose X of 0 could pass for a real first position.
				EXPECT_TRUE(Instances.GetInstanceTransform(Index, Transform, false));
				Xs.push_back(Transform.GetLocation().X);
			}
			return Xs;
		}

		// The newest entry of the editor's undo queue sits at index length - 1. An empty queue
		// gives an empty title, so a comparison fails cleanly without reading index -1.
		static FString LastUndoTitle()
		{
			const int32 Steps = GEditor->Trans->GetQueueLength();
			const FTransaction* Step = Steps > 0 ? GEditor->Trans->GetTransaction(Steps - 1) : nullptr;
			return Step ? Step->GetTitle().ToString() : FString();
		}
	};
}

TEST_F(FSceneImportJobTest, AnAssetNotYetMintedFailsTheJobNotTheCommand)
{
	// The false makes the service list the asset as in_progress, with a basic_usdz link in place
	// of the usdz one. The command is still accepted, and the refusal arrives later as the job's
	// own error.
	ServeAsset("pbr-early", BoxPackageBytes(TEXT("early"), 50.0), false);
	const TSharedRef<FTeskuJob> Job = Finished(Ok(TEXT("import_scene_asset"), ImportParams("pbr-early")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "not_minted");
	EXPECT_EQ(Utf8(Job->GetError().Message), "Oak chair: Tesku has not minted pbr-early yet (minting).");
	EXPECT_EQ(Detail(*Job, TEXT("stage")), "mint_check");
	// The file origin counts package downloads apart from API calls, so zero here means that the
	// job stopped at the mint check although a package was there to fetch.
	EXPECT_EQ(Files.Requests().size(), 0u) << "nothing downloaded";

	// Once minted the same call goes through.
	ServeAsset("pbr-early", BoxPackageBytes(TEXT("early"), 50.0), true);
	// Same id and same parameters as before; only the served status has changed. This shows that
	// the earlier refusal is not remembered against the asset.
	const TSharedRef<FTeskuJob> Again = Finished(Ok(TEXT("import_scene_asset"), ImportParams("pbr-early")));
	EXPECT_EQ(Again->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Again->GetError().Message);
}

TEST_F(FSceneImportJobTest, CopiesAsActorsShareOneMeshInTheCollectionsFolder)
{
	ServeAsset("pbr-1", BoxPackageBytes(TEXT("chair"), 50.0), true);
	FTeskuMintWatch Watch;
	Watch.PbrAssetId = TEXT("pbr-1");
	Watch.Name = TEXT("Oak chair");
	// The watch must exist before the import runs, so that the watcher has an entry for pbr-1 to
	// react to when the job finds the asset minted.
	FTeskuMintWatcher::Get().Add(Watch);

	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_scene_asset"), ImportParams("pbr-1", ", \"copies\": 3"));
	// The job's own parameters hold just the name and the copy count; the asset id and collection
	// are not repeated there. The string is compared whole, so an added field or a new order fails
	// here.
	EXPECT_EQ(JsonText(JobOf(Answer)->Params), R"({"name":"Oak chair","copies":3})");
	const TSharedRef<FTeskuJob> Job = Finished(Answer);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	// Vectors compare element by element, so this fixes the order of the result's fields as well
	// as their names.
	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"asset_path", "content_folder", "collection", "folder", "instancing", "actor_paths", "objects",
								"instances", "dimensions_m", "warnings", "minted", "name", "pbr_asset_id"}));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("collection"))), "Chairs");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("folder"))), "Chairs");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("instancing"))), "actors");
	const FString AssetPath = Result->GetStringField(TEXT("asset_path"));
	const FString ContentFolder = Result->GetStringField(TEXT("content_folder"));
	EXPECT_TRUE(ContentFolder.Contains(TEXT("/Chairs"))) << Utf8(ContentFolder);
	EXPECT_TRUE(AssetPath.StartsWith(ContentFolder + TEXT("/"))) << Utf8(AssetPath);
	EXPECT_TRUE(Result->GetBoolField(TEXT("minted")));
	EXPECT_GT(Result->GetObjectField(TEXT("dimensions_m"))->GetNumberField(TEXT("z")), 0.0);
	// The box is 50 units wide and the package declares 0.01 metres per unit, so 50 x 0.01 = 0.5
	// m. A result left in centimetres would read 50.
	EXPECT_EQ(Result->GetObjectField(TEXT("dimensions_m"))->GetNumberField(TEXT("x")), 0.5);

	const TArray<TSharedPtr<FJsonValue>>& Paths = Result->GetArrayField(TEXT("actor_paths"));
	ASSERT_EQ(Paths.Num(), 3);
	// The asset is loaded by path once and then compared by pointer. Three actors with equal but
	// separate meshes would therefore fail.
	const UStaticMesh* Shared = LoadObject<UStaticMesh>(nullptr, *AssetPath);
	ASSERT_NE(Shared, nullptr);
	for (const TSharedPtr<FJsonValue>& Path : Paths)
	{
		// FindObject finds only objects already in memory, so a path that resolves proves that the
		// actor was really spawned in this session.
		const AStaticMeshActor* Actor = FindObject<AStaticMeshActor>(nullptr, *Path->AsString());
		ASSERT_NE(Actor, nullptr) << Utf8(Path->AsString());
		EXPECT_EQ(Actor->GetStaticMeshComponent()->GetStaticMesh(), Shared);
		EXPECT_EQ(Actor->GetFolderPath().ToString(), TEXT("Chairs"));
	}
	// One inner list per copy. A single-mesh package places one label per copy, so three copies
	// give three lists of one; PlacedLabelsGroupByCopies covers packages that place more.
	const TArray<TSharedPtr<FJsonValue>>& Groups = Result->GetArrayField(TEXT("instances"));
	ASSERT_EQ(Groups.Num(), 3);
	for (const TSharedPtr<FJsonValue>& Group : Groups) { EXPECT_EQ(Group->AsArray().Num(), 1); }
	EXPECT_EQ(Result->GetArrayField(TEXT("objects")).Num(), 3);

	// The watcher is told at once that the asset is minted.
	bool bNudged = false;
	for (const TSharedRef<FTeskuJob>& Other : FTeskuJobManager::Get().List(false))
	{
		// The list may hold other jobs too, such as the import itself. One job with the watcher's
		// busy key is enough, wherever it stands in the list.
		bNudged |= Other->BusyKey == FTeskuMintWatcher::BusyKey();
	}
	EXPECT_TRUE(bNudged);
}

// The mode is sent as "ISM" and the folder with spaces around it; the result must show "ism" and
// "Props/Chairs". An explicit folder also takes the place of the collection, which would have
// given "Chairs".
TEST_F(FSceneImportJobTest, InstancedCopiesStandInARowOnOneActorAsOneUndoStep)
{
	ServeAsset("pbr-ism", BoxPackageBytes(TEXT("bench"), 120.0), true);
	const TSharedRef<FTeskuJob> Job = Finished(Ok(TEXT("import_scene_asset"),
		ImportParams("pbr-ism", ", \"copies\": 3, \"instancing\": \"ISM\", \"folder\": \" Props/Chairs \"")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("instancing"))), "ism");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("folder"))), "Props/Chairs");
	ASSERT_EQ(Result->GetArrayField(TEXT("actor_paths")).Num(), 1);
	const AActor* Actor = FindObject<AActor>(nullptr, *Result->GetArrayField(TEXT("actor_paths"))[0]->AsString());
	ASSERT_NE(Actor, nullptr);
	EXPECT_EQ(Actor->GetActorLabel(), TEXT("Oak chair"));
	EXPECT_EQ(Actor->GetFolderPath().ToString(), TEXT("Props/Chairs"));
	// The instanced component is the actor's root itself, so moving the actor moves the whole row.
	const UInstancedStaticMeshComponent* Instances = Cast<UInstancedStaticMeshComponent>(Actor->GetRootComponent());
	ASSERT_NE(Instances, nullptr);
	EXPECT_EQ(Instances->GetName(), TEXT("Instances"));
	EXPECT_EQ(Instances->GetStaticMesh(), LoadObject<UStaticMesh>(nullptr, *Result->GetStringField(TEXT("asset_path"))));
	// The bench is 120 cm along X and each copy starts 150 cm after the one before, which leaves a
	// 30 cm gap: 0, 150, 300.
	EXPECT_EQ(InstanceXs(*Instances), (std::vector<double>{0.0, 150.0, 300.0}));
	FString Instanced;
	FJsonSerializer::Serialize(Result->GetArrayField(TEXT("instances")), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Instanced));
	// Instanced copies share one actor, so a copy is named by the actor's label plus its instance
	// index. This list is flat, unlike the list of label lists that separate actors give.
	EXPECT_EQ(Utf8(Instanced), R"([{"actor":"Oak chair","index":0},{"actor":"Oak chair","index":1},{"actor":"Oak chair","index":2}])");
	EXPECT_EQ(LastUndoTitle(), TEXT("Tesku: Import Oak chair (instanced)"));
}

TEST_F(FSceneImportJobTest, InstancingASeveralEntityPackageFailsAndKeepsTheAsset)
{
	// The "assembly" kind makes BoxPackageBytes write two entities, Left and Right, where the
	// plain form has a single mesh. One instanced component draws one mesh, so this package cannot
	// be placed that way.
	ServeAsset("pbr-set", BoxPackageBytes(TEXT("set"), 40.0, "assembly"), true);
	const TSharedRef<FTeskuJob> Job = Finished(Ok(TEXT("import_scene_asset"), ImportParams("pbr-set", ", \"instancing\": \"ism\"")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "invalid_params");
	EXPECT_EQ(Utf8(Job->GetError().Message),
		"Oak chair: import failed: instancing='ism' needs a single-mesh asset; this package has several entities. Use instancing='actors'.");
	TArray<FString> Imported;
	// Looks on disk under the project's Content folder, for files and not directories. The refusal
	// comes after the import, so the .uasset files are already saved when the job fails.
	IFileManager::Get().FindFilesRecursive(Imported, *(Project.Path() + TEXT("/Content")), TEXT("*.uasset"), true, false);
	EXPECT_GT(Imported.Num(), 0) << "the package stays imported";

	EXPECT_EQ(Code(Run(TEXT("import_scene_asset"), ImportParams("pbr-set", ", \"instancing\": \"grid\""))), "invalid_params");
	// Calls the submit function without the command in front, to show that it checks the mode
	// itself and hands back an error instead of a job.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Odd =
		FTeskuSceneJobs::SubmitSceneAsset(TEXT("pbr-set"), TEXT("Oak chair"), TEXT("Chairs"), 1, true, TEXT("grid"), FString());
	ASSERT_TRUE(Odd.HasError());
	EXPECT_EQ(Odd.GetError().Message, TEXT("instancing must be 'actors' or 'ism'."));
	// Both ends of the copy count are refused in the command's own answer, so no job has to be
	// waited for.
	for (const char* Copies : {"0", "101"})
	{
		EXPECT_EQ(Code(Run(TEXT("import_scene_asset"), ImportParams("pbr-set", std::string(", \"copies\": ") + Copies))), "invalid_params") << Copies;
	}
}

TEST_F(FSceneImportJobTest, PlacedLabelsGroupByCopies)
{
	// Sizes follow Labels / Copies rounded down, but at least 1. With 7 labels and 3 copies, 7 / 3
	// gives 2, so the groups are 2, 2, 2 and a remainder of 1: four groups for three copies. With
	// 2 labels and 3 copies there are just two groups. Zero copies puts the labels in one group,
	// and no labels give no groups.
	const struct
	{
		int32 Labels;
		int32 Copies;
		std::vector<int32> Sizes;
	} Cases[] = {
		{3, 3, {1, 1, 1}},
		{6, 3, {2, 2, 2}},
		{7, 3, {2, 2, 2, 1}},
		{2, 3, {1, 1}},
		{4, 0, {4}},
		{0, 2, {}},
	};
	for (const auto& Case : Cases)
	{
		TArray<FString> Labels;
		for (int32 Index = 0; Index < Case.Labels; ++Index) { Labels.Add(FString::Printf(TEXT("Chair_%d"), Index)); }
		std::vector<int32> Sizes;
		TArray<FString> Order;
		for (const TSharedPtr<FJsonValue>& Group : FTeskuSceneJobs::GroupSceneLabels(Labels, Case.Copies))
		{
			Sizes.push_back(Group->AsArray().Num());
			for (const TSharedPtr<FJsonValue>& Label : Group->AsArray()) { Order.Add(Label->AsString()); }
		}
		EXPECT_EQ(Sizes, Case.Sizes) << Case.Labels << " labels, " << Case.Copies << " copies";
		// Joining the groups back together must give the input again, so no label is lost,
		// repeated or moved by the split.
		EXPECT_EQ(Order, Labels) << "in order";
	}
}

TEST_F(FSceneImportJobTest, ANamelessProjectImportsUnderUngroupedAndAMeshWithoutBoundsSpacesBy130)
{
	FTeskuSceneImportRequest Request;
	// Only the project's id is set and its name stays empty, which is what sends the import to the
	// Ungrouped folder.
	Request.Project.ProjectId = FString(ProjectId);
	Request.PbrAssetId = TEXT("pbr-plain");
	Request.Name = TEXT("Crate");
	Request.Collection = TEXT("Boxes");
	Request.Folder = TEXT("Boxes");
	// Called for its side effect: it writes crate.usdz into the Packages folder, which the next
	// line points at. The returned bytes are not needed, since nothing is downloaded here.
	BoxPackageBytes(TEXT("crate"), 30.0);
	Request.PackagePath = Project.Path() + TEXT("/Packages/crate.usdz");
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Imported = FTeskuSceneJobs::ImportSceneAsset(Request);
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	EXPECT_TRUE(Imported.GetValue()->GetStringField(TEXT("asset_path")).Contains(TEXT("/Ungrouped/"))) << Utf8(Imported.GetValue()->GetStringField(TEXT("asset_path")));

	// A new mesh with no geometry has no width to space by, so the copies fall back to steps of
	// 130: 0, 130, 260.
	UStaticMesh* Unbounded = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Test/SM_Empty")), FName(TEXT("SM_Empty")), RF_Public | RF_Standalone);
	TArray<FString> Warnings;
	AActor* Actor = FTeskuSceneJobs::SpawnInstancedSceneAsset(Unbounded, TEXT("Empty"), FString(), 3, Warnings);
	ASSERT_NE(Actor, nullptr);
	EXPECT_EQ(InstanceXs(*Cast<UInstancedStaticMeshComponent>(Actor->GetRootComponent())), (std::vector<double>{0.0, 130.0, 260.0}));
	EXPECT_TRUE(Actor->GetFolderPath().IsNone());
	EXPECT_EQ(FTeskuSceneJobs::SpawnInstancedSceneAsset(nullptr, TEXT("Empty"), FString(), 3, Warnings), nullptr);
	// Both spawn calls were given the same array, and a null mesh is reported as this warning with
	// a null actor. An exact match on one entry also shows that the mesh without bounds raised no
	// warning.
	EXPECT_EQ(Warnings, TArray<FString>{TEXT("No editor world; nothing spawned.")});
}

TEST_F(FSceneImportJobTest, StartsImportingUnderTheCleanedNameWithoutAGateSlot)
{
	// The test holds every slot of the gate: imports never wait for one.
	bool Held[FTeskuSceneCallGate::MaxSlots] = {};
	for (bool& bHeld : Held) { bHeld = FTeskuSceneCallGate::AcquireSceneSlot(nullptr); }
	// The hold must be in place before the command is sent. It stops the job inside its mint
	// check, so that the message and parameters below can be read without a race.
	Hold("GET", "/assets/:id", [](const FFakeRequest&) { return FFakeResponse::Error(404, "not_found", "No such asset."); });
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("import_scene_asset"), "{\"pbr_asset_id\": \"pbr-9\", \"name\": \"  Oak   chair \", \"collection\": \"Chairs\"}");
	const TSharedRef<FTeskuJob> Job = JobOf(Answer);
	EXPECT_EQ(Utf8(Answer->GetObjectField(TEXT("job"))->GetStringField(TEXT("kind"))), "import_scene_asset");
	ASSERT_TRUE(WaitHeld(1)) << "the mint check is asked while the gate is full";
	EXPECT_EQ(Utf8(Job->GetMessage()), "Oak chair: importing...");
	EXPECT_EQ(JsonText(Job->Params), R"({"name":"Oak chair","copies":1})");
	ReleaseHolds();
	// The slots outlive this test's array, and TearDown expects a count of zero, so each one taken
	// above has to be returned here.
	for (bool& bHeld : Held) { FTeskuSceneCallGate::ReleaseSceneSlot(bHeld); }
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
	// The service's 404 not_found is turned into not_minted: for an import, an unknown asset and
	// an unfinished one are the same refusal.
	EXPECT_EQ(Utf8(Job->GetError().Code), "not_minted") << "a service without the asset has not minted it";
}
