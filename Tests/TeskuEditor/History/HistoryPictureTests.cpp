// Before and after pictures: the viewport captured with the run's result, then with the targets'
// earlier materials put back for a moment, and the level left exactly as the run left it.
#include "HistoryTest.h"

#include "Editor/Transactor.h"
#include "Materials/Material.h"

namespace
{
	// Checks the before and after pictures with a capture hook that returns the crate's material
	// names as bytes, so a saved picture can be compared as text. SetUp puts Old on the crate, and
	// RunChangingMaterial runs a job that swaps in New and waits for its end, when the history
	// captures and records. The hook and the tests share Captures and bFailCapture. The hook also
	// holds this fixture, so it must not outlive the test; the base TearDown clears it.
	class FHistoryPictureTest : public FHistoryTestBase
	{
	protected:
		void SetUp() override
		{
			// Has to come first: it boots the editor that Place needs, and it clears the capture
			// hook that is set further down.
			FHistoryTestBase::SetUp();
			Crate = Place(TEXT("Crate"));
			// Static, so the number goes on from test to test and material names in the shared
			// transient package do not repeat: M_Old1, then M_Old2.
			static int32 Made = 0;
			++Made;
			Old = NewObject<UMaterial>(GetTransientPackage(), FName(*FString::Printf(TEXT("M_Old%d"), Made)));
			New = NewObject<UMaterial>(GetTransientPackage(), FName(*FString::Printf(TEXT("M_New%d"), Made)));
			Crate->GetStaticMeshComponent()->SetMaterial(0, Old);
			// The fake viewport "draws" the names of the materials the crate shows.
			History().CaptureViewportPng = [this](int32 MaxSide) -> TValueOrError<TArray<uint8>, FTeskuError>
			{
				// Counted before the failure check, so a refused capture counts as an attempt.
				++Captures;
				EXPECT_EQ(MaxSide, FTeskuHistory::PictureMaxSide);
				if (bFailCapture) { return MakeError(FTeskuError::Service(TEXT("There is no 3D viewport to capture."), TEXT("nothing_to_capture"))); }
				FString Drawn;
				UStaticMeshComponent* Component = Crate->GetStaticMeshComponent();
				for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot)
				{
					Drawn += Component->GetMaterial(Slot) ? Component->GetMaterial(Slot)->GetName() : FString(TEXT("none"));
				}
				const std::string Bytes = Utf8(Drawn);
				TArray<uint8> Png;
				Png.Append(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
				return MakeValue(MoveTemp(Png));
			};
		}

		/** A run of the kind on the crate that changes its material to New on the game thread. */
		TSharedRef<FTeskuJob> RunChangingMaterial(const TCHAR* Kind, const std::string& Params)
		{
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, Json(Params), NAME_None, FString(), FString(),
				[this](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
				{
					// The job's body hands the component change over to the game thread and passes
					// an error on as its own result.
					TValueOrError<void, FTeskuError> Changed = Context.OnMainVoid([this]() -> TValueOrError<void, FTeskuError>
						{
							Crate->GetStaticMeshComponent()->SetMaterial(0, New);
							return MakeValue();
						});
					if (Changed.HasError()) { return MakeError(Changed.StealError()); }
					return MakeValue(Json(R"({"items": [{"object": "Crate", "status": "DONE"}]})"));
				});
			check(Started.HasValue());
			const TSharedRef<FTeskuJob> Job = Started.GetValue();
			// The material step needs the game thread, which is this one, so the wait has to keep
			// the engine loop turning; simply blocking here would leave the job stuck.
			EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
			UE::Testing::PumpOnce();
			return Job;
		}

		static std::string FileBytes(const FString& Path)
		{
			TArray<uint8> Bytes;
			FFileHelper::LoadFileToArray(Bytes, *Path);
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
		}

		AStaticMeshActor* Crate = nullptr;
		UMaterial* Old = nullptr;
		UMaterial* New = nullptr;
		int32 Captures = 0;
		bool bFailCapture = false;
	};
}

TEST_F(FHistoryPictureTest, BeforeShowsTheOldMaterialsAndAfterTheNewWithoutAnUndoStep)
{
	const int32 UndoSteps = GEditor->Trans->GetQueueLength();
	// The blank name among the objects must not disturb the run's targets or the entry's name.
	const TSharedRef<FTeskuJob> Job = RunChangingMaterial(TEXT("generate_pbr"), R"({"objects": ["Crate", ""]})");

	ASSERT_EQ(History().Entries().Num(), 1);
	const FTeskuHistoryEntry& Entry = History().Entries()[0];
	EXPECT_EQ(Captures, 3) << "after, before, and one more redraw with the result back on";
	// The file name starts with the job's id, the mark by which trimming later knows an entry's
	// own pictures.
	EXPECT_EQ(Entry.Before, FPaths::Combine(Folder, Job->Id + TEXT("_before.png")));
	EXPECT_EQ(Entry.After, FPaths::Combine(Folder, Job->Id + TEXT("_after.png")));
	EXPECT_EQ(FileBytes(Entry.Before), Utf8(Old->GetName()));
	EXPECT_EQ(FileBytes(Entry.After), Utf8(New->GetName()));
	UStaticMeshComponent* Component = Crate->GetStaticMeshComponent();
	// A count of one also shows that putting the old materials on and off again left no extra slot
	// behind.
	ASSERT_EQ(Component->OverrideMaterials.Num(), 1);
	EXPECT_EQ(Component->OverrideMaterials[0], New) << "the override list ends exactly as the run left it";
	// The swaps made for the pictures must not be recorded, or the user's undo would step through
	// them.
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), UndoSteps);
	EXPECT_EQ(Utf8(Entry.Name), "Crate");
}

TEST_F(FHistoryPictureTest, SnapshotsPutMaterialsBackAndGiveTheOverridesThatWereThere)
{
	// Without overrides the slot falls back to the mesh's own material, so the snapshot must hold
	// what is shown and not what the override list says.
	Crate->GetStaticMeshComponent()->OverrideMaterials.Reset();
	// Labels match without case, and a name that no actor has is passed over, so two names give
	// one snapshot.
	const TArray<FTeskuMaterialSnapshot> Start = FTeskuHistory::CollectMeshComponents({TEXT("crate"), TEXT("nobody")}, FString());
	ASSERT_EQ(Start.Num(), 1);
	ASSERT_EQ(Start[0].Materials.Num(), 1);
	UMaterialInterface* MeshOwn = Start[0].Materials[0].Get();
	EXPECT_NE(MeshOwn, nullptr) << "a slot without an override shows the mesh's material";

	Crate->GetStaticMeshComponent()->SetMaterial(0, New);
	// SnapshotMaterials puts the given materials on and returns those it replaced. Shown therefore
	// holds New, and handing it back in the next call undoes this one.
	const TArray<FTeskuMaterialSnapshot> Shown = FTeskuHistory::SnapshotMaterials(Start);
	EXPECT_EQ(Crate->GetStaticMeshComponent()->GetMaterial(0), MeshOwn);
	FTeskuHistory::SnapshotMaterials(Shown);
	EXPECT_EQ(Crate->GetStaticMeshComponent()->GetMaterial(0), New);
	ASSERT_EQ(Crate->GetStaticMeshComponent()->OverrideMaterials.Num(), 1);

	// By asset: every listed actor showing the loaded mesh; a mesh that is not loaded finds none.
	Place(TEXT("Second"));
	// No names are given, so the asset path alone selects; it finds the crate and the second
	// actor, both showing the cube, though it lacks the object name after the dot.
	EXPECT_EQ(FTeskuHistory::CollectMeshComponents({}, TEXT("/Engine/BasicShapes/Cube")).Num(), 2);
	EXPECT_EQ(FTeskuHistory::CollectMeshComponents({}, TEXT("/Game/Never/SM_Loaded")).Num(), 0);
	// A component that is gone drops out of the result.
	Crate->Destroy();
	// Start still lists the destroyed crate's component, so a snapshot may outlive what it
	// describes and has to check before touching it.
	EXPECT_EQ(FTeskuHistory::SnapshotMaterials(Start).Num(), 0);
}

TEST_F(FHistoryPictureTest, AFailedCaptureKeepsTheEntryWithoutPictures)
{
	bFailCapture = true;
	RunChangingMaterial(TEXT("image_material"), R"({"objects": ["Crate"]})");
	ASSERT_EQ(History().Entries().Num(), 1);
	EXPECT_TRUE(History().Entries()[0].Before.IsEmpty());
	EXPECT_TRUE(History().Entries()[0].After.IsEmpty());
	// The first capture failed and no other was tried, so the materials were not swapped for a
	// picture at all.
	EXPECT_EQ(Captures, 1);
	EXPECT_EQ(Crate->GetStaticMeshComponent()->GetMaterial(0), New);
}

TEST_F(FHistoryPictureTest, AFailedRunTakesNoPictures)
{
	// The crate exists and is named as a target, so it is the failure that keeps the count at
	// zero, not a lack of something to show.
	RunJob(TEXT("generate_pbr"), R"({"objects": ["Crate"]})", "", TEXT("No mesh to upload."));
	ASSERT_EQ(History().Entries().Num(), 1);
	EXPECT_EQ(Captures, 0);
}
