// reset_look: single meshes and actors back to their first look, agent-built assets back to their
// materials and UV channels without their record, the pending entries dropped, and the refusals.
#include "AssemblyFixture.h"

#include <atomic>
#include <thread>
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuResetLook.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Adds to the assembly level what a reset needs: a look applied over a remembered original,
	// extra UV channels, and the reset call inside its own transaction, so that a test can undo
	// it.
	class FResetLookTest : public FAssemblyFixture
	{
	protected:
		/** A look put on the holder as the texture jobs put one: baseline first. */
		static void ApplyLook(UObject* Holder, UMaterialInterface* Material)
		{
			// The order matters: remembered after the change, the new look would itself be kept as
			// the original. A second call on the same holder must leave the first original in
			// place.
			TeskuTexture::RememberOriginalMaterials(Holder);
			if (UStaticMesh* Mesh = Cast<UStaticMesh>(Holder)) { Mesh->SetMaterial(0, Material); }
			else if (UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Holder)) { Component->SetMaterial(0, Material); }
		}

		// With both texts empty the current selection decides what is reset.
		static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Reset(const FString& ObjectName = FString(), const FString& AssetPath = FString())
		{
			// Lives until the function returns, so everything the reset changes ends up in one
			// undo step that is closed before the result is checked.
			const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: reset_look")));
			return TeskuTexture::ResetLook(FTeskuTextureState::Get(), ObjectName, AssetPath, FString());
		}

		// Joins the array in its own order. A missing field gives the same empty text as an empty
		// array.
		static FString Names(const TSharedPtr<FJsonObject>& Result, const TCHAR* Field)
		{
			TArray<FString> Out;
			Result->TryGetStringArrayField(Field, Out);
			return FString::Join(Out, TEXT(","));
		}

		// Only adds channels: a mesh that already has Count or more keeps what it has.
		static void AddUvChannels(UStaticMesh* Mesh, int32 Count)
		{
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			// The count is read anew on each round because adding a channel changes it.
			while (FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels() < Count) { FStaticMeshOperations::AddUVChannel(*Description); }
			Mesh->CommitMeshDescription(0);
		}
	};
}

// Goes through the refusals in turn: no target, an unknown name, no kept original, and a running
// job. After them neither the saved file nor the material may have changed.
TEST_F(FResetLookTest, RefusalsChangeNothing)
{
	// Placed but not selected, so a reset without arguments finds no target.
	AStaticMeshActor* Lone = PlaceAt(SeatMesh, TEXT("Lone"), FVector::ZeroVector);
	auto Result = Reset();
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Result.GetError().Message), "Select the mesh or asset to reset.");

	Result = Reset(TEXT("Nobody"));
	EXPECT_EQ(Utf8(Result.GetError().Message), "There is no object named 'Nobody' in this level.");

	// The object is found this time, so the code is no_baseline and not not_found.
	Result = Reset(TEXT("Lone"));
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "no_baseline");
	EXPECT_EQ(Utf8(Result.GetError().Message),
		"No original look is kept for Lone: Tesku has not changed it, or changed it before this version of the plugin kept originals.");
	// A successful reset writes this file even when there was none, so its absence shows that the
	// refusals stopped before that step.
	EXPECT_FALSE(FPaths::FileExists(TeskuTexture::SavedFilePath(TeskuTexture::PendingFileName)));

	// A retexture run on another mesh holds the key: busy, and the kept look stays.
	ApplyLook(Lone->GetStaticMeshComponent(), Metal);
	// Shared with the job's function, which waits for it on another thread; hence the atomic.
	std::atomic<bool> Release = false;
	ASSERT_TRUE(FTeskuJobManager::Get()
			.Start(TEXT("retexture"), MakeShared<FJsonObject>(), FName(TeskuTexture::RetextureBusyKey()), FString(), TEXT("Retexturing..."),
				[&Release](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> {
					// Keeps the job, and with it the busy key, alive until the test lets go.
					// Checking for cancellation lets the job manager end it as well.
					while (!Release.load() && !Context.IsCancelled()) { std::this_thread::yield(); }
					return MakeValue(MakeShared<FJsonObject>());
				})
			.HasValue());
	Result = Reset(TEXT("Lone"));
	// Set before the assertions, because a failing ASSERT leaves the test at once and the job
	// would go on spinning.
	Release.store(true);
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Busy);
	EXPECT_EQ(Utf8(Result.GetError().Message), "A Retexture run is changing it; reset it once that finishes.");
	EXPECT_EQ(Lone->GetStaticMeshComponent()->GetMaterial(0), Metal);
	// Waits for the job to give up its key, so that the next test does not start out busy.
	EXPECT_TRUE(UE::Testing::PumpUntil([] { return !FTeskuJobManager::Get().IsBusy(FName(TeskuTexture::RetextureBusyKey())); }, 60.0));
}

TEST_F(FResetLookTest, AMeshRetexturedTwiceGoesBackToItsFirstLook)
{
	AStaticMeshActor* Chair = PlaceAt(SeatMesh, TEXT("Chair"), FVector::ZeroVector);
	ApplyLook(SeatMesh, Metal);
	// The mesh wears Metal at this point. If this call replaced the kept original, the reset would
	// bring back Metal instead of Wood.
	ApplyLook(SeatMesh, NewMaterial(TEXT("/Game/Looks/MI_Second")));
	const auto Result = Reset(FString(), SeatMesh->GetPathName());
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(SeatMesh->GetMaterial(0), Wood);
	// The actor has no material of its own, so it follows the mesh.
	EXPECT_EQ(Chair->GetStaticMeshComponent()->GetMaterial(0), Wood);
	EXPECT_EQ(Utf8(Result.GetValue()->GetStringField(TEXT("object"))), "SM_Seat");
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("restored"))), "SM_Seat");
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("kept_without_original"))), "");
	EXPECT_EQ(Utf8(Result.GetValue()->GetObjectField(TEXT("target"))->GetStringField(TEXT("kind"))), "asset");
	// A reset uses up the kept original, so the same call is refused the second time.
	EXPECT_EQ(Utf8(Reset(FString(), SeatMesh->GetPathName()).GetError().Code), "no_baseline");
}

TEST_F(FResetLookTest, TheAssetAndTheActorAreBothRestoredAndNamedOnce)
{
	AStaticMeshActor* Chair = PlaceAt(SeatMesh, TEXT("Chair"), FVector::ZeroVector);
	ApplyLook(SeatMesh, Metal);
	// The actor shows the mesh's Metal when its original is remembered. Putting that visible
	// material back would leave Metal on it, yet Wood is expected: the actor has to follow its
	// restored mesh again.
	ApplyLook(Chair->GetStaticMeshComponent(), NewMaterial(TEXT("/Game/Looks/MI_Own")));
	int32 Changes = 0;
	FTeskuTextureState::Get().OnChanged.AddLambda([&Changes] { ++Changes; });
	SelectActors({Chair});
	const auto Result = Reset();
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	// Two holders were restored, but both belong to the one actor, which is listed once.
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("restored"))), "Chair");
	EXPECT_EQ(SeatMesh->GetMaterial(0), Wood);
	EXPECT_EQ(Chair->GetStaticMeshComponent()->GetMaterial(0), Wood);
	EXPECT_FALSE(TeskuTexture::HasOriginalMaterials(SeatMesh));
	EXPECT_FALSE(TeskuTexture::HasOriginalMaterials(Chair->GetStaticMeshComponent()));
	// Listeners are told once for the whole reset, not once per restored holder.
	EXPECT_EQ(Changes, 1);
}

TEST_F(FResetLookTest, OnlyTheTargetsPendingEntriesAreDropped)
{
	AStaticMeshActor* Chair = PlaceAt(SeatMesh, TEXT("Chair"), FVector::ZeroVector);
	ApplyLook(Chair->GetStaticMeshComponent(), Metal);
	TSharedPtr<FJsonObject> Pending = MakeShared<FJsonObject>();
	// The first two keys, the mesh's path and the component's path, both belong to the actor
	// Chair; the third belongs to something else and has to survive.
	for (const FString& Key : {SeatMesh->GetPathName(), Chair->GetStaticMeshComponent()->GetPathName(), FString(TEXT("/Game/Maps/Main.Main:PersistentLevel.Stool"))})
	{
		Pending->SetObjectField(Key, MakeShared<FJsonObject>());
	}
	ASSERT_TRUE(TeskuTexture::WriteSavedJson(TeskuTexture::PendingFileName, Pending));
	// Only the component had a look to restore, but the entry under its mesh's path is dropped
	// too.
	ASSERT_TRUE(Reset(TEXT("Chair")).HasValue());
	TArray<FString> Left;
	TeskuTexture::ReadSavedJson(TeskuTexture::PendingFileName)->Values.GetKeys(Left);
	EXPECT_EQ(Utf8(FString::Join(Left, TEXT(","))), "/Game/Maps/Main.Main:PersistentLevel.Stool");

	// Without a pending file, a successful reset leaves an empty one.
	IFileManager::Get().Delete(*TeskuTexture::SavedFilePath(TeskuTexture::PendingFileName));
	// The first reset used up the original; without a new look this one would be refused and write
	// no file.
	ApplyLook(Chair->GetStaticMeshComponent(), Metal);
	ASSERT_TRUE(Reset(TEXT("Chair")).HasValue());
	EXPECT_TRUE(FPaths::FileExists(TeskuTexture::SavedFilePath(TeskuTexture::PendingFileName)));
	EXPECT_EQ(TeskuTexture::ReadSavedJson(TeskuTexture::PendingFileName)->Values.Num(), 0);
}

TEST_F(FResetLookTest, APreparedAssetGetsItsMaterialsAndChannelsBackAndLosesItsRecord)
{
	BuildStool();
	{
		// Preparation gets a transaction of its own, so the undo at the end takes back the reset
		// and leaves the preparation.
		const FScopedTransaction Transaction(FText::FromString(TEXT("prepare")));
		ASSERT_TRUE(TeskuAssembly::Prepare(*TeskuAssembly::CollectParts(Root), 2048, false).HasValue());
	}
	ASSERT_EQ(UvChannels(LegMesh), 3);
	// Naming a single part resets the whole assembly it belongs to, and the result carries the
	// assembly's name.
	const auto Result = Reset(TEXT("LegB"));
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Utf8(Result.GetValue()->GetStringField(TEXT("object"))), "Stool Asset");
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("restored"))), "Seat,LegA,LegB");
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("kept_without_original"))), "");
	for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { EXPECT_EQ(Part->GetStaticMeshComponent()->GetMaterial(0), Wood); }
	EXPECT_EQ(UvChannels(SeatMesh), 1);
	EXPECT_EQ(UvChannels(LegMesh), 1);
	EXPECT_FALSE(ReadAssemblies()->HasField(Root->GetPathName()));
	// Asked through a part's name, the state must agree that neither the preparation nor an
	// original is left.
	const auto State = TeskuAssembly::HandleAssemblyState(TEXT("Seat"));
	EXPECT_FALSE(State.GetValue()->GetBoolField(TEXT("prepared")));
	EXPECT_FALSE(State.GetValue()->GetBoolField(TEXT("has_original")));
	EXPECT_EQ(Utf8(Reset(TEXT("Seat")).GetError().Code), "no_baseline");
	EXPECT_EQ(Utf8(Reset(TEXT("Seat")).GetError().Message),
		"No original look is kept for Stool Asset: Tesku has not changed it, or changed it before this version of the plugin kept originals.");

	// Undo brings the atlas channel and the materials back, not the record: a later preparation counts three channels as the original.
	GEditor->UndoTransaction();
	// The refused resets above opened transactions too but recorded no change, so this single undo
	// still reaches the successful reset.
	EXPECT_EQ(UvChannels(SeatMesh), 3);
	EXPECT_FALSE(ReadAssemblies()->HasField(Root->GetPathName()));
}

// A record that lists only channel counts is enough for a reset: the UV channels are cut back
// although no materials can be restored.
TEST_F(FResetLookTest, RecordsWithoutKeptMaterialsStillTakeTheChannelsAway)
{
	BuildStool();
	AddUvChannels(SeatMesh, 3);
	AddUvChannels(LegMesh, 3);
	// Counts as another build or a hand edit left them: a number as text, 0 (one channel stays), a mesh since deleted.
	TSharedPtr<FJsonObject> Before = MakeShared<FJsonObject>();
	// The text "2" has to be read as the number 2, so the seat goes from 3 channels to 2.
	Before->SetStringField(SeatMesh->GetPathName(), TEXT("2"));
	// No mesh can be left without a channel, so a count of 0 is raised to 1.
	Before->SetNumberField(LegMesh->GetPathName(), 0);
	// A path with no mesh behind it is passed over and must not make the reset fail.
	Before->SetNumberField(TEXT("/Game/Props/SM_Gone.SM_Gone"), 1);
	TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetObjectField(TEXT("uv_before"), Before);
	ASSERT_TRUE(TeskuAssembly::Save(Root, Record));

	const auto Result = Reset(TEXT("Stool Asset"));
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("restored"))), "");
	// Parts without a kept original are reported by name instead of turning the call into an
	// error.
	EXPECT_EQ(Utf8(Names(Result.GetValue(), TEXT("kept_without_original"))), "Seat,LegA,LegB");
	EXPECT_EQ(UvChannels(SeatMesh), 2);
	EXPECT_EQ(UvChannels(LegMesh), 1);
	// The record goes away even though no material was restored.
	EXPECT_FALSE(TeskuAssembly::Load(Root).IsValid());
}

TEST_F(FResetLookTest, AFailedPreparationCanBeResetAway)
{
	BuildStool();
	// A texture now sits at a path that preparation needs for something else, which makes Prepare
	// fail below.
	NewTexture(TEXT("/Tesku/Materials/M_Tesku_Base_Atlas"), 1, 1);
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("prepare")));
		ASSERT_EQ(Utf8(TeskuAssembly::Prepare(*TeskuAssembly::CollectParts(Root), 2048, false).GetError().Code), "prepare_failed");
	}
	// The failure comes after the channels were added, so the mesh is left half prepared with 3 of
	// them.
	ASSERT_EQ(UvChannels(SeatMesh), 3);
	// This can only work if the original channel counts were saved before the failing step, so the
	// record has to be written early in the preparation.
	const auto Result = Reset(TEXT("Seat"));
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(UvChannels(SeatMesh), 1);
	EXPECT_EQ(UvChannels(LegMesh), 1);
	EXPECT_FALSE(TeskuAssembly::Load(Root).IsValid());
}
