// Baselines: recorded once before the first look, put back after any number of looks, on a mesh
// asset or one actor's component, with lists longer or shorter than the slots, in one undo step.
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "ScopedTransaction.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Templates/Casts.h"
#include "TextureFixture.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuMeshLookups.h"
#include "UObject/Package.h"

namespace
{
	// Provides a two-slot lamp and two looks. Applying a look goes through the same two steps for
	// an asset and for a component, so that tests can compare what was recorded with what a
	// restore puts back.
	class FBaselineTest : public FTextureFixture
	{
	protected:
		void SetUp() override
		{
			FTextureFixture::SetUp();
			Wood = NewMaterial(TEXT("/Game/Materials/MI_Wood"));
			Metal = NewMaterial(TEXT("/Game/Materials/MI_Metal"));
			LookA = NewMaterial(TEXT("/Game/Looks/MI_A"));
			LookB = NewMaterial(TEXT("/Game/Looks/MI_B"));
			// The two slots start with different materials, so a restore that mixed up their order
			// would show.
			Lamp = NewMesh(TEXT("/Game/Props/SM_Lamp"), FLooksShape::Lamp(), {TEXT("Base"), TEXT("Shade")}, {Wood, Metal});
		}

		/** A look applied as the texture jobs apply one: baseline first, then the slots. */
		void ApplyLook(UObject* Holder, UMaterialInterface* Material)
		{
			// Has to come before the slots change, or the look itself would be recorded as the
			// original. On a second look it leaves the first recording alone.
			TeskuTexture::RememberOriginalMaterials(Holder);
			if (UStaticMesh* Mesh = Cast<UStaticMesh>(Holder))
			{
				for (int32 Slot = 0; Slot < Mesh->GetStaticMaterials().Num(); ++Slot) { Mesh->SetMaterial(Slot, Material); }
			}
			else if (UStaticMeshComponent* Component = Cast<UStaticMeshComponent>(Holder))
			{
				// Puts the component's state into the undo buffer before its overrides change.
				Component->Modify();
				for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot) { Component->SetMaterial(Slot, Material); }
			}
		}

		static TArray<FString> Recorded(UObject* Holder)
		{
			TArray<FString> Paths;
			// The false means look up only: reading the baseline must not create the record whose
			// absence some tests check.
			const UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Holder, false);
			if (!Record) { return Paths; }
			// IsNull is true for an entry without a path, not for one whose asset has gone, so
			// "null" stands for a slot recorded as empty.
			for (const TSoftObjectPtr<UMaterialInterface>& Entry : Record->OriginalMaterials) { Paths.Add(Entry.IsNull() ? TEXT("null") : Entry.GetAssetName()); }
			return Paths;
		}

		UMaterialInterface* Wood = nullptr;
		UMaterialInterface* Metal = nullptr;
		UMaterialInterface* LookA = nullptr;
		UMaterialInterface* LookB = nullptr;
		UStaticMesh* Lamp = nullptr;
	};
}

TEST_F(FBaselineTest, TwoLooksThenARestoreGiveTheFirstMaterialsInOneUndoStep)
{
	EXPECT_FALSE(TeskuTexture::HasOriginalMaterials(Lamp));
	EXPECT_FALSE(TeskuTexture::RestoreOriginalMaterials(Lamp)) << "nothing recorded";
	ApplyLook(Lamp, LookA);
	ApplyLook(Lamp, LookB);
	EXPECT_TRUE(TeskuTexture::HasOriginalMaterials(Lamp));
	EXPECT_EQ(Recorded(Lamp), TArray<FString>({TEXT("MI_Wood"), TEXT("MI_Metal")})) << "the first recording stays";

	// Counted after both looks, so the difference measured later comes from the restore alone.
	const int32 Steps = UndoSteps();
	{
		// The braces end the transaction before the steps are counted. What the restore changes
		// inside them joins this one step.
		FScopedTransaction Transaction(FText::FromString(TEXT("Reset look")));
		EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Lamp));
	}
	EXPECT_EQ(Lamp->GetMaterial(0), Wood);
	EXPECT_EQ(Lamp->GetMaterial(1), Metal);
	// A restore empties the list, and an empty list is what counts as nothing recorded. This is
	// why the second restore below returns false.
	EXPECT_FALSE(TeskuTexture::HasOriginalMaterials(Lamp));
	EXPECT_NE(TeskuTexture::FindOrAddAssetUserData(Lamp, false), nullptr) << "the record itself stays";
	EXPECT_FALSE(TeskuTexture::RestoreOriginalMaterials(Lamp)) << "a second restore has nothing to put back";
	EXPECT_TRUE(Lamp->GetPackage()->IsDirty());

	ASSERT_EQ(UndoSteps(), Steps + 1);
	GEditor->UndoTransaction();
	EXPECT_EQ(Lamp->GetMaterial(0), LookB) << "one undo brings the look back";
	// The recorded list belongs to the same undo step as the slots, so after an undo the look can
	// be reset once more.
	EXPECT_TRUE(TeskuTexture::HasOriginalMaterials(Lamp));
}

TEST_F(FBaselineTest, AComponentRecordsItsOwnOverridesAndRestoringClearsTheRest)
{
	AStaticMeshActor* Actor = Place(Lamp, TEXT("Lamp"));
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// Slot 1 gets an override and slot 0 has none. The recording takes the overrides and not the
	// visible materials, so slot 0 is stored as null and not as MI_Wood.
	Component->SetMaterial(1, LookA);
	ApplyLook(Component, LookB);
	EXPECT_EQ(Recorded(Component), TArray<FString>({TEXT("null"), TEXT("MI_A")}));
	EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(Lamp, false), nullptr) << "the mesh asset is not touched";
	EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Component));
	EXPECT_EQ(Component->GetMaterial(0), Wood) << "the override is cleared: the mesh's own shows";
	// A missing entry and a null entry both mean that there is no override, so either is accepted.
	EXPECT_TRUE(!Component->OverrideMaterials.IsValidIndex(0) || Component->OverrideMaterials[0] == nullptr);
	EXPECT_EQ(Component->GetMaterial(1), LookA);

	// A component whose mesh has no slots still counts as recorded, with one null entry.
	UStaticMesh* Slotless = NewMesh(TEXT("/Game/Props/SM_Slotless"), FLooksShape::Box(FVector3f(5, 5, 5)), {});
	UStaticMeshComponent* Bare = Place(Slotless, TEXT("Bare"))->GetStaticMeshComponent();
	TeskuTexture::RememberOriginalMaterials(Bare);
	// With no entry at all the component would look as if nothing had been recorded; the single
	// null marks it.
	EXPECT_EQ(Recorded(Bare), TArray<FString>({TEXT("null")}));
	EXPECT_TRUE(TeskuTexture::HasOriginalMaterials(Bare));
	EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Bare));
	EXPECT_TRUE(Bare->OverrideMaterials.IsEmpty()) << "no material changes";
	EXPECT_FALSE(TeskuTexture::HasOriginalMaterials(Bare));
}

TEST_F(FBaselineTest, RecordedListsLongerOrShorterThanTheSlotsRestoreWhatExists)
{
	// The true creates the record, so its list can be filled by hand with lengths that the normal
	// recording would not give for two slots.
	UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Lamp, true);
	ASSERT_NE(Record, nullptr);
	// Three entries for two slots: the first two are put back and Wood has no slot to go to.
	Record->OriginalMaterials = {TSoftObjectPtr<UMaterialInterface>(LookA), TSoftObjectPtr<UMaterialInterface>(LookB), TSoftObjectPtr<UMaterialInterface>(Wood)};
	EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Lamp));
	EXPECT_EQ(Lamp->GetMaterial(0), LookA);
	EXPECT_EQ(Lamp->GetMaterial(1), LookB);
	EXPECT_EQ(Lamp->GetStaticMaterials().Num(), 2) << "no slot is added";

	// The restore emptied the list but kept the record, so the same pointer can be filled again.
	Record->OriginalMaterials = {TSoftObjectPtr<UMaterialInterface>(Metal)};
	EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Lamp));
	EXPECT_EQ(Lamp->GetMaterial(0), Metal);
	EXPECT_EQ(Lamp->GetMaterial(1), LookB) << "a slot past the list stays as it is";

	// A recorded material that has been deleted leaves its slot empty.
	Record->OriginalMaterials = {TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(TEXT("/Game/Gone/MI_Gone.MI_Gone")))};
	// The entry has a path, so the list counts as recorded and the restore returns true, but
	// nothing loads from it. The slot becomes empty instead of keeping Metal.
	EXPECT_TRUE(TeskuTexture::RestoreOriginalMaterials(Lamp));
	EXPECT_EQ(Lamp->GetMaterial(0), nullptr);
	// Zero entries, unlike the single null of a component without slots: a material is not
	// something that can hold a look.
	EXPECT_EQ(TeskuTexture::CurrentBaseline(Wood).Num(), 0) << "a material has no baseline";
}
