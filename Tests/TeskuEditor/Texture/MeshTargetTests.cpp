// Mesh targets: one resolution table over names, paths and the two selections; what a target
// says of itself (label, JSON, materials, lineage) once its actor is gone; the asset record made
// only on demand.
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Materials/MaterialInstanceConstant.h"
#include "ScopedTransaction.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "TextureFixture.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"

namespace
{
	// Builds one small level for each test: two meshes, a material, four mesh actors and a light.
	// Object names and labels overlap, so a lookup by text has to choose, and the mesh, label and
	// component of the result show which choice was made.
	class FMeshTargetTest : public FTextureFixture
	{
	protected:
		void SetUp() override
		{
			FTextureFixture::SetUp();
			Chair = NewMesh(TEXT("/Game/Props/Chairs/SM_Chair"), FLooksShape::Stool());
			Crate = NewMesh(TEXT("/Game/Props/SM_Crate"), FLooksShape::Box(FVector3f(50, 50, 50)));
			Material = NewMaterial(TEXT("/Game/Materials/MI_Wood"));
			// World order: the object named Lamp comes before the actor labelled Lamp.
			FirstCrate = PlaceNamed(Crate, TEXT("CrateActor_1"), TEXT("Crate"));
			// Differs from the first crate's label only in case, so the reported label tells which
			// of the two a search for CRATE found.
			SecondCrate = PlaceNamed(Crate, TEXT("CrateActor_2"), TEXT("crate"));
			// The two lamps carry different meshes: a match on the object name gives SM_Crate, a
			// match on the label gives SM_Chair.
			LampByName = PlaceNamed(Crate, TEXT("Lamp"), TEXT("Desk"));
			LampByLabel = PlaceNamed(Chair, TEXT("LampActor"), TEXT("Lamp"));
			FActorSpawnParameters Params;
			// The object name is fixed here and the label set separately below, so "KeyLight" and
			// "Key Light" stay two different texts.
			Params.Name = TEXT("KeyLight");
			Light = GEditor->GetEditorWorldContext().World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator, Params);
			Light->SetActorLabel(TEXT("Key Light"));
		}

		UStaticMesh* Chair = nullptr;
		UStaticMesh* Crate = nullptr;
		UMaterialInterface* Material = nullptr;
		AActor* FirstCrate = nullptr;
		AActor* SecondCrate = nullptr;
		AActor* LampByName = nullptr;
		AActor* LampByLabel = nullptr;
		AActor* Light = nullptr;
	};

	// Flattens a result to one line so that a whole table can be compared as text: "code: message"
	// for an error, otherwise mesh, actor label and whether there is a component, with "-" for
	// what is absent. The label is printed instead of the object name, which tells Crate from
	// crate.
	std::string Describe(const TValueOrError<FTeskuMeshTarget, FTeskuError>& Resolved)
	{
		// The error has to be handled first, because GetValue may only be called on a result that
		// holds a value.
		if (Resolved.HasError()) { return Utf8(Resolved.GetError().Code + TEXT(": ") + Resolved.GetError().Message); }
		const FTeskuMeshTarget& Target = Resolved.GetValue();
		return Utf8(FString::Printf(TEXT("mesh=%s actor=%s component=%s"), Target.Mesh.IsValid() ? *Target.Mesh->GetName() : TEXT("-"),
			Target.Actor.IsValid() ? *Target.Actor->GetActorLabel() : TEXT("-"), Target.Component.IsValid() ? TEXT("yes") : TEXT("no")));
	}
}

// The rows run in order against one level and nothing is reset between them, so each sees the
// selection, labels and assets that earlier rows left behind. A new row that changes any of these
// belongs after the rows that rely on the old state.
TEST_F(FMeshTargetTest, OneSourceDecidesTheTarget)
{
	struct FCase
	{
		const char* Name;
		// Runs just before the row is resolved; null where the row needs no change to the level.
		TFunction<void()> Arrange;
		FString ObjectName;
		FString AssetPath;
		FString ActorName;
		// The row with false follows one that left meshes selected in the Content Browser, so its
		// refusal comes from this flag and not from an empty selection.
		bool bUseSelection;
		std::string Expected;
	};
	// Captured by reference, since the last row assigns it while the table is running. That row
	// must stay behind the one expecting SM_Chair for the text Chair, because the new asset would
	// win there too.
	UStaticMesh* SecondChair = nullptr;
	// The values are evaluated before any Arrange runs, so the path taken from FirstCrate is the
	// one it has at this point.
	const FCase Cases[] = {
		{"an asset path naming a material beats a valid object name", nullptr, TEXT("Crate"), TEXT("/Game/Materials/MI_Wood.MI_Wood"), FString(), true,
			"not_found: No Static Mesh at /Game/Materials/MI_Wood.MI_Wood."},
		{"an asset path alone", nullptr, FString(), TEXT("/Game/Props/SM_Crate.SM_Crate"), FString(), true, "mesh=SM_Crate actor=- component=no"},
		{"a content path without the asset name, as agents write it", nullptr, FString(), TEXT("/Game/Props/SM_Crate"), FString(), true,
			"mesh=SM_Crate actor=- component=no"},
		{"with both names only the actor name is tried", nullptr, TEXT("Crate"), FString(), TEXT("Nobody"), true,
			"not_found: There is no object named 'Nobody' in this level."},
		{"an actor name is no asset name", nullptr, FString(), FString(), TEXT("SM_Chair"), true,
			"not_found: There is no object named 'SM_Chair' in this level."},
		{"the same text in both names may find the asset", nullptr, TEXT("chair"), FString(), TEXT("Chair"), true, "mesh=SM_Chair actor=- component=no"},
		{"Chair finds SM_Chair", nullptr, TEXT("Chair"), FString(), FString(), true, "mesh=SM_Chair actor=- component=no"},
		{"the first of two labels differing in case", nullptr, TEXT("CRATE"), FString(), FString(), true, "mesh=SM_Crate actor=Crate component=yes"},
		{"a label beats an earlier object-name match", nullptr, TEXT("Lamp"), FString(), FString(), true, "mesh=SM_Chair actor=Lamp component=yes"},
		{"an object name is found when no label or path matches", nullptr, TEXT("CrateActor_2"), FString(), FString(), true,
			"mesh=SM_Crate actor=crate component=yes"},
		{"a path beats a later label", [this] { LampByLabel->SetActorLabel(FirstCrate->GetPathName()); }, FirstCrate->GetPathName(), FString(), FString(), true,
			"mesh=SM_Crate actor=Crate component=yes"},
		{"an actor without a mesh comes back without one", nullptr, TEXT("Key Light"), FString(), FString(), true, "mesh=- actor=Key Light component=no"},
		{"a light and a mesh selected: the mesh actor", [this] { SelectActors({Light, SecondCrate}); }, FString(), FString(), FString(), true,
			"mesh=SM_Crate actor=crate component=yes"},
		{"a light alone: the light without a mesh", [this] { SelectActors({Light}); }, FString(), FString(), FString(), true, "mesh=- actor=Key Light component=no"},
		{"Content Browser meshes: the first of them", [this] { SelectActors({}); SelectInContentBrowser({Crate, Material, Chair}); }, FString(), FString(),
			FString(), true, "mesh=SM_Crate actor=- component=no"},
		{"a selection that may not be used", nullptr, FString(), FString(), FString(), false, "nothing_selected: Select a mesh object to retexture."},
		{"nothing selected", [] { SelectActors({}); SelectInContentBrowser({}); }, FString(), FString(), FString(), true,
			"nothing_selected: Select a mesh object to retexture."},
		{"an asset named Chair is preferred to SM_Chair", [&SecondChair] { SecondChair = NewMesh(TEXT("/Game/Other/Deep/Chair"), FLooksShape::Stool()); },
			TEXT("Chair"), FString(), FString(), true, "mesh=Chair actor=- component=no"},
	};
	for (const FCase& Case : Cases)
	{
		// Calling an unset TFunction asserts, so rows without a change are skipped here.
		if (Case.Arrange) { Case.Arrange(); }
		EXPECT_EQ(Describe(TeskuTexture::ResolveMeshTarget(Case.ObjectName, Case.AssetPath, Case.ActorName, Case.bUseSelection)), Case.Expected) << Case.Name;
	}
	// Shows that the last row's Arrange ran and really made the asset it is about.
	ASSERT_NE(SecondChair, nullptr);
}

// One const target is asked the same questions before and after its actor is destroyed. It is not
// resolved again in between, so every changed answer comes from the target noticing the loss
// itself.
TEST_F(FMeshTargetTest, ATargetReportsItsMeshOnceItsActorIsGone)
{
	UMaterialInterface* Override = NewMaterial(TEXT("/Game/Materials/MI_Red"));
	// The mesh's slot and the component's override get different materials, so CurrentMaterials
	// reveals which of the two it read.
	Chair->GetStaticMaterials()[0].MaterialInterface = Material;
	UStaticMeshComponent* Component = CastChecked<AStaticMeshActor>(LampByLabel)->GetStaticMeshComponent();
	Component->SetMaterial(0, Override);
	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(LampByLabel);
	EXPECT_EQ(Utf8(Target.Label()), "Lamp");
	EXPECT_EQ(Target.CurrentMaterials(), TArray<UMaterialInterface*>({Override}));
	// With true the component holds the material as long as it exists; with false it is the mesh
	// even while the actor lives.
	EXPECT_EQ(Target.MaterialHolder(true), Component);
	EXPECT_EQ(Target.MaterialHolder(false), Chair);
	TSharedRef<FJsonObject> Json = Target.ToJson();
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("kind"))), "actor");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("actor"))), "Lamp");
	EXPECT_EQ(Json->GetStringField(TEXT("actor_path")), LampByLabel->GetPathName());
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("asset_path"))), "/Game/Props/Chairs/SM_Chair.SM_Chair");

	// From here on the target has only its mesh to answer from: label, materials, holder and JSON
	// kind all fall back to SM_Chair.
	ASSERT_TRUE(GEditor->GetEditorWorldContext().World()->DestroyActor(LampByLabel));
	EXPECT_EQ(Utf8(Target.Label()), "SM_Chair");
	EXPECT_EQ(Target.CurrentMaterials(), TArray<UMaterialInterface*>({Material})) << "the mesh's own once the component is gone";
	EXPECT_EQ(Target.MaterialHolder(true), Chair);
	Json = Target.ToJson();
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("kind"))), "asset");
	// The key must be present with a JSON null. If it were left out, TryGetField would return an
	// empty pointer and this line would fail on using it.
	EXPECT_TRUE(Json->TryGetField(TEXT("actor"))->IsNull());
	EXPECT_TRUE(Json->TryGetField(TEXT("actor_path"))->IsNull());

	// FromActor on an actor without a mesh gives a target that lacks the actor as well, unlike
	// ResolveMeshTarget, which returns the light itself without a mesh.
	const FTeskuMeshTarget Nothing = FTeskuMeshTarget::FromActor(Light);
	EXPECT_FALSE(Nothing.Mesh.IsValid() || Nothing.Actor.IsValid());
	EXPECT_TRUE(Nothing.Label().IsEmpty());
	EXPECT_TRUE(Nothing.MaterialFingerprint().IsEmpty());
	EXPECT_TRUE(Nothing.ToJson()->TryGetField(TEXT("asset_path"))->IsNull());
}

TEST_F(FMeshTargetTest, TheRecordIsMadeOnlyOnDemandAndTheComponentsOwnLineageWins)
{
	// Taken before the three calls that must create nothing, so that a stray undo step from any of
	// them shows up.
	const int32 Steps = UndoSteps();
	EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(Crate, false), nullptr);
	EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(Material, true), nullptr) << "a material carries no record";
	EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(nullptr, true), nullptr);
	EXPECT_EQ(UndoSteps(), Steps);
	{
		// The inner scope closes the transaction before the steps are counted again. Two calls
		// inside it add one step, as the second only finds what the first made.
		FScopedTransaction Transaction(FText::FromString(TEXT("Add record")));
		UTeskuAssetUserData* Made = TeskuTexture::FindOrAddAssetUserData(Crate, true);
		ASSERT_NE(Made, nullptr);
		EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(Crate, true), Made) << "a second call finds the same record";
	}
	EXPECT_EQ(UndoSteps(), Steps + 1);

	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(FirstCrate);
	// The component has no record yet, so the lineage comes from the mesh's record.
	EXPECT_EQ(Target.LineageRecord(), TeskuTexture::FindOrAddAssetUserData(Crate, false));
	// The transaction is closed by now. This creation must add no undo step of its own, or the
	// single undo at the end would take back this record instead of the mesh's.
	UTeskuAssetUserData* Own = TeskuTexture::FindOrAddAssetUserData(Target.Component.Get(), true);
	ASSERT_NE(Own, nullptr);
	EXPECT_NE(Target.LineageRecord(), Own) << "a record without a lineage project of its own";
	// A project id is what makes the component's record count: the same record is passed over
	// while the id is empty and wins once it is set.
	Own->Lineage.ProjectId = TEXT("p1");
	EXPECT_EQ(Target.LineageRecord(), Own);
	GEditor->UndoTransaction();
	EXPECT_EQ(TeskuTexture::FindOrAddAssetUserData(Crate, false), nullptr) << "one undo takes the made record away";
}
