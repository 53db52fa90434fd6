// Library drops end to end against the fake service: the placeholder a drop stands as, its texts
// while the download waits, the mesh landing where the placeholder then stands, deletions,
// refusals, the queue when the library is busy, retries, cancels, the tile-drag path and the ticker.
#include "PlaceTestSupport.h"

#include <condition_variable>
#include <mutex>
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "EditorDelegates.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "Import/TeskuImportResult.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceImport.h"
#include "Place/TeskuPlaceholder.h"
#include "Services/TeskuLibraryService.h"
#include "Services/TeskuRunQueue.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "UObject/Package.h"

// Drives library drops from placeholder to landed mesh against a fake service, with an import hook
// in place of the real pipeline. Drop spawns the placeholder and starts or queues its import;
// PendingPlaceDrops() follows it on each Update until the hook places the mesh, the import fails
// or the placeholder is gone. The asset "slow" is held at a gate, so a test can look at the
// waiting state: it waits for the request, makes its checks, then opens the gate and pumps.
// TearDown opens the gate as well, because some tests leave it shut.
class FPlaceDropsTest : public FPlaceTest
{
protected:
	void SetUp() override
	{
		FPlaceTest::SetUp();
		// The download of "slow" answers only once released.
		Service.Route("GET", "/slow/:name", [this](const FFakeRequest&)
			{
				// Waiting gives the mutex up, so the test can still count arrivals and open the
				// gate while this request is held.
				std::unique_lock<std::mutex> Lock(GateMutex);
				++GateArrivals;
				GateChanged.notify_all();
				GateChanged.wait(Lock, [this]() { return bGateOpen; });
				return FFakeResponse::Text(200, "usdz-slow", "application/octet-stream");
			});
		// A stand-in for the import pipeline, which reads no package.
		FTeskuLibraryService::Get().PreparePackageHook = nullptr;
		// The import always yields a mesh, but only a request that names a placeholder places
		// anything. Counting every call lets a test tell "imported" from "placed".
		FTeskuLibraryService::Get().ImportHook = [this](const FTeskuLibraryImportRequest& Request) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			FTeskuImportResult Result;
			Result.DisplayName = Request.Name;
			Result.AssetPath = MeshFor(Request.AssetId)->GetPathName();
			if (!Request.Placeholder.IsEmpty())
			{
				const TeskuPlace::FPlaceImportOutcome Outcome = TeskuPlace::PlaceAtPlaceholder(Request.Placeholder, Result, Request.bSetGround);
				for (AActor* Actor : Outcome.Actors) { Placed.Add(Actor); }
			}
			++Imports;
			TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
			Answer->SetStringField(TEXT("asset_path"), Result.AssetPath);
			return MakeValue(Answer);
		};
		// Connects the editor's drop event to the list, so the tile-drag test can broadcast the
		// event as a drag in the viewport would.
		DroppedHandle = FEditorDelegates::OnNewActorsDropped.AddLambda(
			[](const TArray<UObject*>&, const TArray<AActor*>& Actors) { PendingPlaceDrops().OnActorsDropped(Actors); });
	}

	void TearDown() override
	{
		// Removed by its handle; a leftover handler would pass the drops of later tests to the
		// list a second time.
		FEditorDelegates::OnNewActorsDropped.Remove(DroppedHandle);
		// Done before the base class tears down, so that no request is left hanging in the
		// service. The test of a placeholder deleted while queued relies on this, as it never
		// opens the gate itself.
		OpenGate();
		FPlaceTest::TearDown();
	}

	// Finds the asset's mesh or makes it on first use. Both the import hook and ActorsOf come
	// through here, so they must get the same object for an id: ActorsOf compares meshes by
	// pointer.
	UStaticMesh* MeshFor(const FString& AssetId)
	{
		const FString Package = FString::Printf(TEXT("/Game/Tesku/%s/SM_%s"), *AssetId, *AssetId);
		if (UStaticMesh* Existing = FindObject<UStaticMesh>(nullptr, *(Package + TEXT(".SM_") + AssetId))) { return Existing; }
		return NewMesh(*Package, FLooksShape::Box(FVector3f(40.0f, 40.0f, 20.0f)));
	}

	/** The asset in the open project and the fake account; "slow" downloads through the gate. */
	void Library(const TArray<FString>& Ids)
	{
		TArray<FTeskuAssetModel> Records;
		for (const FString& Id : Ids)
		{
			// The listing gives metres, 0.4 x 0.4 x 0.2, which match the 40 x 40 x 20 cm mesh from
			// MeshFor and make the size known at the drop.
			Records.Add(Record(Id, TEXT("Asset ") + Id, FVector(0.4, 0.4, 0.2)));
			Downloadable(Utf8(Id), "Asset " + Utf8(Id), Id == TEXT("slow") ? Service.Url("/slow/slow.usdz") : std::string());
		}
		OpenProject(Records);
	}

	bool WaitForGate(int Arrivals)
	{
		std::unique_lock<std::mutex> Lock(GateMutex);
		// The predicate also covers requests that came before the wait began. After 20 seconds
		// without enough arrivals it gives false, so a broken download fails the test instead of
		// hanging it.
		return GateChanged.wait_for(Lock, std::chrono::seconds(20), [this, Arrivals]() { return GateArrivals >= Arrivals; });
	}

	void OpenGate()
	{
		// The flag changes under the mutex, so a request cannot check it and then miss the
		// wake-up. The gate stays open, and later downloads of "slow" pass straight through.
		std::lock_guard<std::mutex> Lock(GateMutex);
		bGateOpen = true;
		GateChanged.notify_all();
	}

	/** A drop at the location; the test fails when it is refused. */
	TSharedPtr<FJsonObject> Drop(const TCHAR* AssetId, const FVector& Location)
	{
		const auto Answer = TeskuPlace::SpawnDropPlaceholder(PendingPlaceDrops(), TeskuPlace::FindDropAsset(AssetId), FTransform(Location));
		EXPECT_TRUE(Answer.HasValue()) << (Answer.HasError() ? Utf8(Answer.GetError().Message) : std::string());
		// A refused drop gives an empty object, since reading the value of an answer that holds an
		// error is not allowed.
		return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
	}

	// Null when no placeholder is found at the answer's path.
	static ATeskuPlaceholder* PlaceholderOf(const TSharedPtr<FJsonObject>& Answer)
	{
		return FindObject<ATeskuPlaceholder>(nullptr, *Answer->GetStringField(TEXT("placeholder")));
	}

	/** Static mesh actors showing the asset's mesh. */
	TArray<AStaticMeshActor*> ActorsOf(const FString& AssetId)
	{
		TArray<AStaticMeshActor*> Found;
		UStaticMesh* Mesh = MeshFor(AssetId);
		for (TActorIterator<AStaticMeshActor> It(World()); It; ++It)
		{
			if (It->GetStaticMeshComponent()->GetStaticMesh() == Mesh) { Found.Add(*It); }
		}
		return Found;
	}

	// Guards bGateOpen and GateArrivals, which are touched both by the service's request handler
	// and by the test.
	std::mutex GateMutex;
	std::condition_variable GateChanged;
	bool bGateOpen = false;
	int GateArrivals = 0;
	int32 Imports = 0;
	TArray<TWeakObjectPtr<AActor>> Placed;
	FDelegateHandle DroppedHandle;
};

TEST_F(FPlaceDropsTest, ADropStandsAsATransientPlaceholderThatFollowsItsTransferAndLandsWhereItWasMoved)
{
	Library({TEXT("slow")});
	const TSharedPtr<FJsonObject> Answer = Drop(TEXT("slow"), FVector(100.0, 0.0, 0.0));
	ATeskuPlaceholder* Placeholder = PlaceholderOf(Answer);
	ASSERT_NE(Placeholder, nullptr) << "the answer's path finds it";
	EXPECT_TRUE(Placeholder->HasAnyFlags(RF_Transient));
	EXPECT_EQ(Utf8(Placeholder->AssetId), "slow");
	EXPECT_TRUE(Answer->GetBoolField(TEXT("size_known")));
	EXPECT_FALSE(Answer->GetStringField(TEXT("job_id")).IsEmpty());
	// The field is absent, not false, when the import starts at once.
	EXPECT_FALSE(Answer->HasField(TEXT("queued")));
	EXPECT_EQ(Utf8(Answer->GetStringField(TEXT("message"))), "A placeholder stands where Asset slow goes; the asset takes its place when it arrives.");
	EXPECT_TRUE(PendingPlaceDrops().WaitingPlaceholders().Contains(Placeholder));
	EXPECT_FALSE(Placeholder->StatusText.IsEmpty());
	// Spaces in the asset's name become underscores in the label.
	EXPECT_EQ(Utf8(Placeholder->GetActorLabel()), "Placeholder_Asset_slow");
	EXPECT_EQ(Placeholder->GetFolderPath(), FName(TEXT("Tesku")));
	EXPECT_TRUE(PendingPlaceDrops().IsTicking());

	// From here the download is held and cannot finish, so the transfer states set by hand below
	// can be read back one by one.
	ASSERT_TRUE(WaitForGate(1));
	FTeskuLibraryService::Get().SetTransfer(TEXT("slow"), ETeskuTransferState::Downloading, 0.125f, FString());
	PendingPlaceDrops().Update();
	// 0.125 is 12.5 percent, shown rounded up as 13; the progress value itself stays unrounded.
	EXPECT_EQ(StatusOf(Placeholder), "Downloading 13%");
	EXPECT_FLOAT_EQ(Placeholder->Progress.Get(-1.0f), 0.125f);
	// A negative fraction means the progress is unknown: the text drops its percentage and the
	// progress shows as zero.
	FTeskuLibraryService::Get().SetTransfer(TEXT("slow"), ETeskuTransferState::Downloading, -1.0f, FString());
	PendingPlaceDrops().Update();
	EXPECT_EQ(StatusOf(Placeholder), "Downloading...");
	EXPECT_FLOAT_EQ(Placeholder->Progress.Get(-1.0f), 0.0f);
	FTeskuLibraryService::Get().SetTransfer(TEXT("slow"), ETeskuTransferState::Queued, -1.0f, FString());
	PendingPlaceDrops().Update();
	EXPECT_EQ(StatusOf(Placeholder), "Waiting to download");

	// Moved while it waits: the mesh lands where it then stands.
	Placeholder->SetActorLocation(FVector(800.0, 100.0, 0.0));
	OpenGate();
	// The placeholder is destroyed when the mesh lands, so only a weak pointer can be asked about
	// it during the pumping.
	const TWeakObjectPtr<ATeskuPlaceholder> Weak(Placeholder);
	ASSERT_TRUE(PumpUntil([&Weak]() { return !Weak.IsValid() || Weak->IsPendingKillPending(); })) << StatusOf(Weak.Get());
	const TArray<AStaticMeshActor*> Landed = ActorsOf(TEXT("slow"));
	ASSERT_EQ(Landed.Num(), 1);
	EXPECT_NEAR(Landed[0]->GetActorLocation().X, 800.0, 1.0);
	EXPECT_NEAR(Landed[0]->GetActorLocation().Y, 100.0, 1.0);
	EXPECT_TRUE(GEditor->GetSelectedActors()->IsSelected(Landed[0]));
	EXPECT_TRUE(PendingPlaceDrops().Waiting.IsEmpty());
	EXPECT_FALSE(PendingPlaceDrops().IsTicking()) << "the ticker stops after the last drop";
}

TEST_F(FPlaceDropsTest, APlaceholderDeletedBeforeItsImportPlacesNothing)
{
	Library({TEXT("lamp")});
	const TSharedPtr<FJsonObject> Answer = Drop(TEXT("lamp"), FVector::ZeroVector);
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Answer->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	// Destroyed before the loop is first pumped, while the import has still to come.
	PlaceholderOf(Answer)->Destroy();
	// The job's end and the clearing of the list are separate steps, so both are awaited.
	ASSERT_TRUE(PumpUntil([&Job]() { return Job->bFinalized.load() && PendingPlaceDrops().Waiting.IsEmpty(); }));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(Imports, 1) << "the asset is still imported";
	EXPECT_TRUE(ActorsOf(TEXT("lamp")).IsEmpty());
}

TEST_F(FPlaceDropsTest, ARefusedStartLeavesNeitherDropNorPlaceholder)
{
	Library({TEXT("lamp")});
	const int32 Before = PendingPlaceDrops().Waiting.Num();
	// The id is not among the assets set up by Library, so the start is refused.
	const auto Answer = TeskuPlace::SpawnDropPlaceholder(PendingPlaceDrops(), TeskuPlace::FindDropAsset(TEXT("elsewhere")), FTransform::Identity);
	ASSERT_TRUE(Answer.HasError());
	EXPECT_EQ(Utf8(Answer.GetError().Code), "unknown_asset") << Utf8(Answer.GetError().Message);
	EXPECT_EQ(PendingPlaceDrops().Waiting.Num(), Before);
	// The level is counted only after a turn of the loop, so a placeholder that appeared late
	// would be noticed.
	UE::Testing::PumpOnce();
	EXPECT_EQ(PlaceholdersInLevel(), 0);
}

TEST_F(FPlaceDropsTest, TheSameAssetDroppedTwiceQueuesBehindTheFirstAndBothArrive)
{
	Library({TEXT("slow")});
	const TSharedPtr<FJsonObject> First = Drop(TEXT("slow"), FVector(0.0, 0.0, 0.0));
	const TSharedPtr<FJsonObject> Second = Drop(TEXT("slow"), FVector(300.0, 0.0, 0.0));
	// A queued drop has a queue_id but no job_id, because its job does not exist until its turn
	// comes.
	EXPECT_TRUE(Second->GetBoolField(TEXT("queued")));
	EXPECT_FALSE(Second->GetStringField(TEXT("queue_id")).IsEmpty());
	EXPECT_FALSE(Second->HasField(TEXT("job_id")));
	ATeskuPlaceholder* Waiting = PlaceholderOf(Second);
	EXPECT_EQ(StatusOf(Waiting), "Waiting for the import before it (1 in line)");

	ASSERT_TRUE(WaitForGate(1));
	OpenGate();
	ASSERT_TRUE(PumpUntil([]() { return PendingPlaceDrops().Waiting.IsEmpty(); })) << StatusOf(Waiting);
	// Two actors share one mesh: each drop places its own actor, though both ask for the same
	// asset.
	EXPECT_EQ(ActorsOf(TEXT("slow")).Num(), 2);
	EXPECT_EQ(PlaceholdersInLevel(), 0);
}

TEST_F(FPlaceDropsTest, AQueuedDropTakenOutOfTheQueueFailsAndARetryStartsItAgain)
{
	Library({TEXT("slow"), TEXT("lamp")});
	Drop(TEXT("slow"), FVector::ZeroVector);
	const TSharedPtr<FJsonObject> Queued = Drop(TEXT("lamp"), FVector(300.0, 0.0, 0.0));
	ATeskuPlaceholder* Placeholder = PlaceholderOf(Queued);
	// Takes the run out behind the list's back; the next Update has to notice that the drop has
	// neither a place in the queue nor a job.
	ASSERT_TRUE(FTeskuRunQueue::Get().Remove(Queued->GetStringField(TEXT("queue_id"))));
	PendingPlaceDrops().Update();
	EXPECT_EQ(StatusOf(Placeholder), "Did not start: it was taken out of the queue.");
	EXPECT_TRUE(Placeholder->bFailed);

	// The return value counts the drops that were started again. The retry goes through the normal
	// start, so it queues once more while "slow" is being brought in.
	EXPECT_EQ(TeskuPlace::RetryPlaceDrop(PendingPlaceDrops(), {Placeholder}), 1);
	EXPECT_FALSE(Placeholder->bFailed);
	EXPECT_EQ(StatusOf(Placeholder), "Waiting for the import before it (1 in line)") << "the library is still busy with the first";
	// Placeholders that have not failed and null entries are skipped, so a mixed selection can be
	// passed in.
	EXPECT_EQ(TeskuPlace::RetryPlaceDrop(PendingPlaceDrops(), {Placeholder, nullptr}), 0) << "nothing failed any more";

	OpenGate();
	ASSERT_TRUE(PumpUntil([]() { return PendingPlaceDrops().Waiting.IsEmpty(); })) << StatusOf(Placeholder);
	EXPECT_EQ(ActorsOf(TEXT("lamp")).Num(), 1);
}

TEST_F(FPlaceDropsTest, APlaceholderDeletedWhileQueuedTakesItsRunOutOfTheQueue)
{
	Library({TEXT("slow"), TEXT("lamp")});
	Drop(TEXT("slow"), FVector::ZeroVector);
	const TSharedPtr<FJsonObject> Queued = Drop(TEXT("lamp"), FVector(300.0, 0.0, 0.0));
	const FString QueueId = Queued->GetStringField(TEXT("queue_id"));
	// Positions count from 1, and 0 means the run is not in the queue.
	EXPECT_EQ(FTeskuRunQueue::Get().PositionOf(QueueId), 1);
	PlaceholderOf(Queued)->Destroy();
	// The deletion itself does not touch the queue here; Update finds the placeholder gone and
	// withdraws the run.
	PendingPlaceDrops().Update();
	EXPECT_EQ(FTeskuRunQueue::Get().PositionOf(QueueId), 0);
	// Only the lamp's drop leaves the list; the one for "slow" is still being followed.
	EXPECT_EQ(PendingPlaceDrops().Waiting.Num(), 1);
}

TEST_F(FPlaceDropsTest, ACancelledImportRemovesItsPlaceholderWithoutAFailure)
{
	Library({TEXT("slow")});
	const TSharedPtr<FJsonObject> Answer = Drop(TEXT("slow"), FVector::ZeroVector);
	const TWeakObjectPtr<ATeskuPlaceholder> Weak(PlaceholderOf(Answer));
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Answer->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	// Makes sure the cancel meets a download already under way, not a job that has yet to begin.
	ASSERT_TRUE(WaitForGate(1));
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue());
	// Lets the held request return, so that nothing keeps the job from being finalized.
	OpenGate();
	ASSERT_TRUE(PumpUntil([&Job]() { return Job->bFinalized.load(); }));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	// A cancel is the user's own choice, so the drop is cleared away instead of staying as a
	// failed placeholder that offers a retry.
	PendingPlaceDrops().Update();
	EXPECT_TRUE(!Weak.IsValid() || Weak->IsPendingKillPending()) << StatusOf(Weak.Get());
	EXPECT_TRUE(PendingPlaceDrops().Waiting.IsEmpty());
}

TEST_F(FPlaceDropsTest, FinishedImportsShowTheirFailureTextsAndALostJobEndsByItsTransfer)
{
	struct FCase
	{
		const char* Name;
		ETeskuJobStatus Status;
		const TCHAR* ResultFailure;
		const TCHAR* JobError;
		ETeskuTransferState Transfer;
		const char* Shown;
	};
	// The rows fix which text wins. An entry in the result's failed list counts even though the
	// job succeeded; for a failed job the transfer's message goes before the job's own error; when
	// all are silent a general sentence is shown.
	const FCase Cases[] = {
		{"listed under failed with a text", ETeskuJobStatus::Succeeded, TEXT("the package is broken."), nullptr, ETeskuTransferState::None,
			"Could not bring it in: the package is broken. (right-click > Retry Tesku download)"},
		{"listed under failed without a text", ETeskuJobStatus::Succeeded, TEXT(""), nullptr, ETeskuTransferState::None,
			"Could not bring it in: it could not be imported. (right-click > Retry Tesku download)"},
		{"failed with the transfer's message", ETeskuJobStatus::Failed, nullptr, TEXT("job said no"), ETeskuTransferState::Failed,
			"Could not bring it in: the download broke (right-click > Retry Tesku download)"},
		{"failed with only its error", ETeskuJobStatus::Failed, nullptr, TEXT("job said no"), ETeskuTransferState::None,
			"Could not bring it in: job said no (right-click > Retry Tesku download)"},
		{"failed saying nothing", ETeskuJobStatus::Failed, nullptr, TEXT(""), ETeskuTransferState::None,
			"Could not bring it in: it could not be imported. (right-click > Retry Tesku download)"},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuLibraryService::Get().SetTransfer(TEXT("a1"), Case.Transfer, -1.0f, Case.Transfer == ETeskuTransferState::Failed ? TEXT("the download broke") : TEXT(""));
		TSharedPtr<FJsonObject> Result;
		if (Case.ResultFailure)
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			// Written in capitals while the placeholder holds "a1": ids have to match regardless
			// of case.
			Entry->SetStringField(TEXT("asset_id"), TEXT("A1"));
			Entry->SetStringField(TEXT("error"), Case.ResultFailure);
			Result = MakeShared<FJsonObject>();
			Result->SetArrayField(TEXT("failed"), {MakeShared<FJsonValueObject>(Entry)});
		}
		const TSharedRef<FTeskuJob> Job = FTeskuJobManager::Get().Start(TEXT("import_assets"), MakeShared<FJsonObject>(), NAME_None, FString(), FString(),
			[Case, Result](FTeskuJobContext&) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				if (Case.Status == ETeskuJobStatus::Failed) { return MakeError(FTeskuError::Service(Case.JobError, TEXT("import"))); }
				return MakeValue(Result);
			}).GetValue();
		ASSERT_TRUE(PumpUntil([&Job]() { return Job->bFinalized.load(); }));
		ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
		Placeholder->AssetId = TEXT("a1");
		// The drop is put into the list by hand, with no real start behind it. The reference
		// points into the array and holds only until the array changes, so it is filled in before
		// Update runs.
		FTeskuWaitingDrop& Drop = PendingPlaceDrops().Waiting.AddDefaulted_GetRef();
		Drop.Placeholder = Placeholder;
		Drop.JobId = Job->Id;
		PendingPlaceDrops().Update();
		EXPECT_EQ(StatusOf(Placeholder), Case.Shown) << Case.Name;
		EXPECT_TRUE(Placeholder->bFailed) << Case.Name;
		// Empties the list, so the next case is judged by its own drop alone.
		PendingPlaceDrops().Reset();
	}

	// The manager forgot the job: the transfer tells how the import ended.
	struct FLost
	{
		ETeskuTransferState Transfer;
		const char* Shown;
	};
	// With no job to ask, Importing keeps the drop waiting, Done removes its placeholder, and
	// Failed or None end it as a failure. "<gone>" is what StatusOf gives for a null placeholder.
	const FLost Lost[] = {
		{ETeskuTransferState::Importing, "Importing..."},
		{ETeskuTransferState::Done, "<gone>"},
		{ETeskuTransferState::Failed, "Could not bring it in: the download broke (right-click > Retry Tesku download)"},
		{ETeskuTransferState::None, "Could not bring it in: its import was lost. (right-click > Retry Tesku download)"},
	};
	for (const FLost& Case : Lost)
	{
		// The message is set for every state, to show that only Failed displays it.
		FTeskuLibraryService::Get().SetTransfer(TEXT("a1"), Case.Transfer, -1.0f, TEXT("the download broke"));
		ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
		Placeholder->AssetId = TEXT("a1");
		FTeskuWaitingDrop& Drop = PendingPlaceDrops().Waiting.AddDefaulted_GetRef();
		Drop.Placeholder = Placeholder;
		Drop.JobId = TEXT("forgotten");
		PendingPlaceDrops().Update();
		const TWeakObjectPtr<ATeskuPlaceholder> Weak(Placeholder);
		EXPECT_EQ(StatusOf(Weak.IsValid() && !Weak->IsPendingKillPending() ? Weak.Get() : nullptr), Case.Shown) << Utf8(LexToString(Case.Transfer));
		PendingPlaceDrops().Reset();
	}
	// The service outlives this test, so the state set for "a1" is put back.
	FTeskuLibraryService::Get().SetTransfer(TEXT("a1"), ETeskuTransferState::None, -1.0f, FString());
}

TEST_F(FPlaceDropsTest, TileDropsGiveTheDraggedAssetToTheFirstEmptyPlaceholderOnly)
{
	Library({TEXT("lamp")});
	FLogCapture Log;
	PendingPlaceDrops().SetDraggedAssets({TeskuPlace::FindDropAsset(TEXT("lamp"))});
	ATeskuPlaceholder* First = SpawnPlaceholder(FVector(-400.0, 0.0, 0.0));
	ATeskuPlaceholder* Second = SpawnPlaceholder(FVector::ZeroVector);
	EXPECT_TRUE(First->bFromDrop);
	// Reaches the list through the handler added in SetUp. Two placeholders are dropped for one
	// dragged asset, so one of them has to stay empty.
	FEditorDelegates::OnNewActorsDropped.Broadcast({}, {First, Second});
	EXPECT_EQ(Utf8(First->AssetId), "lamp");
	EXPECT_TRUE(First->HasAnyFlags(RF_Transient));
	EXPECT_TRUE(Second->AssetId.IsEmpty()) << "one dragged asset, one placeholder takes it";
	// The dragged assets are used up by the drop, so a later one cannot receive the same asset
	// again.
	EXPECT_TRUE(PendingPlaceDrops().Dragged.IsEmpty());
	EXPECT_TRUE(Log.Contains(TEXT("Library drop: 2 actor(s) dropped, 1 asset(s) dragged.")));
	EXPECT_TRUE(Log.Contains(TEXT("Library drop: placeholder for \"Asset lamp\" (lamp) at V(X=-400.00).")));

	// Nothing dragged: a dropped placeholder stays empty and nothing follows it.
	ATeskuPlaceholder* Third = SpawnPlaceholder(FVector::ZeroVector);
	FEditorDelegates::OnNewActorsDropped.Broadcast({}, {Third});
	EXPECT_TRUE(Third->AssetId.IsEmpty());
	// The one drop still followed is the first placeholder's; the empty ones are not added to the
	// list.
	EXPECT_EQ(PendingPlaceDrops().Waiting.Num(), 1);
	EXPECT_EQ(Utf8(TeskuPlace::DropLocationText(FVector::ZeroVector)), "V(0)");
	// Components that are zero are left out and the rest get two decimals; when all are zero, a
	// single 0 stands for them.
	EXPECT_EQ(Utf8(TeskuPlace::DropLocationText(FVector(1.5, 0.0, -2.0))), "V(X=1.50, Z=-2.00)");

	const TWeakObjectPtr<ATeskuPlaceholder> Weak(First);
	ASSERT_TRUE(PumpUntil([&Weak]() { return !Weak.IsValid() || Weak->IsPendingKillPending(); })) << StatusOf(Weak.Get());
	const TArray<AStaticMeshActor*> Landed = ActorsOf(TEXT("lamp"));
	ASSERT_EQ(Landed.Num(), 1);
	EXPECT_NEAR(Landed[0]->GetActorLocation().X, -400.0, 1.0);
	EXPECT_FALSE(Log.Contains(TEXT("Library drop: the asset took its placeholder's place after"))) << "only a blockout's placeholder is discarded";
}
