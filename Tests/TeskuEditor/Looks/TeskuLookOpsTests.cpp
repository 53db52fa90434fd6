// Looks of an imported mesh: listed and described, shown on the asset (mesh and body) or on one
// placed actor, renamed and deleted with their folder, each as an undo step; failures change nothing.
#include "LooksTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Looks/TeskuLookOps.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuAssetUserData.h"
#include "TeskuLooks.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using FLookResult = TValueOrError<void, FTeskuError>;

	TSoftObjectPtr<UMaterialInterface> LookOpsSoft(UMaterialInterface* Material) { return TSoftObjectPtr<UMaterialInterface>(Material); }

	// The text is compared whole, so the order in which fields were added to the object counts as
	// well as their values. ToSharedRef needs a valid pointer: a mesh without looks has to come
	// back as an empty object, printed as {}, and not as a null pointer.
	std::string LookOpsJson(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	// Folds a result into one string so that a test checks code and message together: "ok" on
	// success, otherwise the default code of the error's kind, a colon and the message, as in
	// "invalid_params: The mesh is locked."
	std::string LookOpsOutcome(const FLookResult& Result)
	{
		if (!Result.HasError()) { return "ok"; }
		return Utf8(FTeskuError::DefaultCode(Result.GetError().Kind)) + ": " + Utf8(Result.GetError().Message);
	}

	// Reads the tag from the asset's metadata and not from the record, so it shows whether an
	// operation kept the two in step. A tag that was never written reads as an empty string, the
	// same as one written empty.
	std::string LookOpsTag(UStaticMesh* Mesh, const TCHAR* Tag)
	{
		return Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, Tag));
	}

	// No names at all gives an empty string, which differs from "Original", the answer for a mesh
	// that has a record but no looks left.
	std::string LookOpsNames(const UStaticMesh* Mesh)
	{
		return Utf8(FString::Join(FTeskuLookOps::Names(Mesh), TEXT("|")));
	}

	/** The materials the mesh's slots show, by name. */
	std::string LookOpsSlots(const UStaticMesh* Mesh)
	{
		TArray<FString> Names;
		// An empty slot prints as "none" instead of being skipped, so the position in the text is
		// still the slot index.
		for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Names.Add(Slot.MaterialInterface ? Slot.MaterialInterface->GetName() : TEXT("none")); }
		return Utf8(FString::Join(Names, TEXT(",")));
	}

	/** The component's override materials by name; "-" when it has none and follows the mesh. */
	std::string LookOpsOverrides(const UStaticMeshComponent* Component)
	{
		// The array may be shorter than the mesh's slot list: one override on slot 0 of a two-slot
		// mesh prints a single name, and the other slot goes on following the mesh. A null entry
		// inside the array prints as "none".
		if (Component->OverrideMaterials.IsEmpty()) { return "-"; }
		TArray<FString> Names;
		for (const UMaterialInterface* Material : Component->OverrideMaterials) { Names.Add(Material ? Material->GetName() : TEXT("none")); }
		return Utf8(FString::Join(Names, TEXT(",")));
	}

	/** The body's physical material and mass override. */
	std::string LookOpsBody(const UStaticMesh* Mesh)
	{
		// The body is read without a null check, so this helper is for meshes that have one; the
		// tests that remove the body look at the slots alone.
		const UBodySetup* Body = Mesh->GetBodySetup();
		const FString Physical = Body->PhysMaterial ? Body->PhysMaterial->GetName() : TEXT("none");
		// The override flag decides, not the stored number: a body whose flag is off prints
		// "computed" even if an earlier mass such as 4.0 is still in it.
		const FString Mass = Body->DefaultInstance.bOverrideMass ? FString::Printf(TEXT("%.1f kg"), Body->DefaultInstance.GetMassOverride()) : TEXT("computed");
		return Utf8(Physical + TEXT(" ") + Mass);
	}

	// Looks for the package's file on disk, so it is true after a save and not for an asset that
	// exists in memory alone. The delete tests use it next to Exists, which asks the editor about
	// the asset.
	bool LookOpsFileExists(const TCHAR* PackageName)
	{
		return IFileManager::Get().FileExists(*FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension()));
	}
}

/** A wooden stool with two slots, a steel look from the library (with physics) and a painted retexture of its seat. */
class FLookOpsTest : public FLooksTest
{
protected:
	// The base SetUp comes first because it provides the project and the editor in which these
	// assets are made.
	void SetUp() override
	{
		FLooksTest::SetUp();
		Seat = NewMaterial(TEXT("/Game/Props/Materials/MI_Seat"));
		Legs = NewMaterial(TEXT("/Game/Props/Materials/MI_Legs"));
		SteelSeat = NewMaterial(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"));
		SteelLegs = NewMaterial(TEXT("/Game/Props/Looks/Steel/MI_Steel_Legs"));
		PaintedSeat = NewMaterial(TEXT("/Game/Props/Looks/Painted/MI_Painted_Seat"));
		Wood = NewPhysicalMaterial(TEXT("/Game/Props/PM_Wood"));
		Steel = NewPhysicalMaterial(TEXT("/Game/Props/Looks/Steel/PM_Steel"));
		// The shape has one section while the mesh gets two slots. Looks assign materials by slot
		// name, so the second slot takes part in the tests although no triangle uses it.
		Stool = NewMesh(TEXT("/Game/Props/SM_Stool"), FLooksShape::Stool(), {TEXT("Seat"), TEXT("Legs")}, {Seat, Legs});
		Stool->GetBodySetup()->PhysMaterial = Wood;
		Stool->GetBodySetup()->DefaultInstance.SetMassOverride(4.0f, true);
		Record = AddRecord(Stool);
		Record->AssetId = TEXT("stool-1");
		Record->DisplayName = TEXT("Wooden Stool");

		FTeskuLook SteelLook;
		SteelLook.Name = TEXT("Steel");
		SteelLook.PbrAssetId = TEXT("pbr-steel");
		// The entries go in as Seat, then Legs, and the expected JSON lists the slots in that
		// order.
		SteelLook.MaterialsBySlot = {{TEXT("Seat"), LookOpsSoft(SteelSeat)}, {TEXT("Legs"), LookOpsSoft(SteelLegs)}};
		SteelLook.bHasData = true;
		SteelLook.Data.AssetId = TEXT("steel-1");
		SteelLook.Data.LibraryAssetId = TEXT("lib-steel");
		SteelLook.Data.DisplayName = TEXT("Steel Stool");
		SteelLook.Data.MassKg = 12.0f;
		SteelLook.Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(Steel);
		// The two entries cover both ways a material class is listed: the first has a token and a
		// value and is described as "metal", its token; the second has a value alone and is
		// described as "Rubber".
		SteelLook.Data.Materials.AddDefaulted(2);
		SteelLook.Data.Materials[0].MaterialClass.Value = TEXT("Metal");
		SteelLook.Data.Materials[0].MaterialClass.Token = TEXT("metal");
		SteelLook.Data.Materials[1].MaterialClass.Value = TEXT("Rubber");
		// This look has no data of its own, so it stands for a plain retexture: it is described
		// without physics, its asset id falls back to "pbr-paint", and it leaves the body alone.
		FTeskuLook PaintedLook;
		PaintedLook.Name = TEXT("Painted");
		PaintedLook.PbrAssetId = TEXT("pbr-paint");
		// Legs is left out on purpose. Showing this look must leave that slot on whatever material
		// it had, be it the original or one from the look shown before.
		PaintedLook.MaterialsBySlot = {{TEXT("Seat"), LookOpsSoft(PaintedSeat)}};
		// Tests reach into this array by index: 0 is Steel and 1 is Painted.
		Record->Looks = {SteelLook, PaintedLook};
	}

	UMaterialInterface* Seat = nullptr;
	UMaterialInterface* Legs = nullptr;
	UMaterialInterface* SteelSeat = nullptr;
	UMaterialInterface* SteelLegs = nullptr;
	UMaterialInterface* PaintedSeat = nullptr;
	UPhysicalMaterial* Wood = nullptr;
	UPhysicalMaterial* Steel = nullptr;
	UStaticMesh* Stool = nullptr;
	UTeskuAssetUserData* Record = nullptr;
};

TEST_F(FLookOpsTest, NamesAndDescribeListTheOriginalThenEveryLook)
{
	// "Original" is not an entry in the record's look list; it is put in front of the two stored
	// looks.
	EXPECT_EQ(LookOpsNames(Stool), "Original|Steel|Painted");
	// The text starts in the middle of an object and ends with the closing brace of the whole
	// reply, so it serves as the common tail of both expectations below, with and without an
	// actor.
	const std::string Looks = R"("looks":[{"name":"Original","asset_id":"stool-1","display_name":"Wooden Stool"},)"
		R"({"name":"Steel","asset_id":"steel-1","library_asset_id":"lib-steel","display_name":"Steel Stool","has_physics":true,"mass_kg":12,)"
		R"("folder":"/Game/Props/Looks/Steel","materials":["metal","Rubber"],)"
		R"("slots":{"Seat":"/Game/Props/Looks/Steel/MI_Steel_Seat.MI_Steel_Seat","Legs":"/Game/Props/Looks/Steel/MI_Steel_Legs.MI_Steel_Legs"}},)"
		R"({"name":"Painted","asset_id":"pbr-paint","library_asset_id":"","display_name":"","has_physics":false,"mass_kg":0,)"
		R"("folder":"/Game/Props/Looks/Painted","materials":[],"slots":{"Seat":"/Game/Props/Looks/Painted/MI_Painted_Seat.MI_Painted_Seat"}}]})";
	EXPECT_EQ(LookOpsJson(FTeskuLookOps::Describe(Stool, nullptr)), R"({"asset_path":"/Game/Props/SM_Stool.SM_Stool","asset_default":"Original",)" + Looks);

	AStaticMeshActor* Placed = Place(Stool, TEXT("Stool A"));
	UStaticMeshComponent* Component = Placed->GetStaticMeshComponent();
	EXPECT_EQ(LookOpsJson(FTeskuLookOps::Describe(Stool, Component)),
		R"({"asset_path":"/Game/Props/SM_Stool.SM_Stool","asset_default":"Original","actor_look":"Original",)" + Looks);
	// Painted sets the seat alone, yet the actor reports it as its look: the slot that the look
	// doesn't name does not stand in the way of a match.
	ASSERT_TRUE(FTeskuLookOps::SetComponentLook(Component, TEXT("Painted")).HasValue());
	EXPECT_NE(LookOpsJson(FTeskuLookOps::Describe(Stool, Component)).find(R"("actor_look":"Painted")"), std::string::npos);
	// Materials of no look of the mesh.
	Component->SetMaterial(0, NewMaterial(TEXT("/Game/Elsewhere/MI_Stray")));
	// With a stray material on the seat, the field stays in the reply with an empty value. It does
	// not fall back to "Original", and it is not left out as it is when no component is given.
	EXPECT_NE(LookOpsJson(FTeskuLookOps::Describe(Stool, Component)).find(R"("actor_look":"")"), std::string::npos);

	UStaticMesh* Plain = NewMesh(TEXT("/Game/Props/SM_Plain"), FLooksShape::Box(FVector3f(10, 10, 10)));
	EXPECT_EQ(LookOpsJson(FTeskuLookOps::Describe(Plain, nullptr)), "{}");
	// The mesh decides: without one the reply is empty even though a component is passed in.
	EXPECT_EQ(LookOpsJson(FTeskuLookOps::Describe(nullptr, Component)), "{}");
	EXPECT_EQ(LookOpsNames(Plain), "");
	EXPECT_EQ(LookOpsNames(nullptr), "");
}

// The entries are added in the order in which the look is searched. The empty Seat reference is
// passed over, and Legs then wins over Back although both have a path, which gives the Steel
// folder and not the Materials one.
TEST_F(FLookOpsTest, FolderOfIsWhereTheFirstMaterialWithAPathLies)
{
	FTeskuLook Look;
	EXPECT_EQ(Utf8(FTeskuLookOps::FolderOf(Look)), "");
	Look.MaterialsBySlot.Add(TEXT("Seat"), TSoftObjectPtr<UMaterialInterface>());
	Look.MaterialsBySlot.Add(TEXT("Legs"), LookOpsSoft(SteelLegs));
	Look.MaterialsBySlot.Add(TEXT("Back"), LookOpsSoft(Seat));
	EXPECT_EQ(Utf8(FTeskuLookOps::FolderOf(Look)), "/Game/Props/Looks/Steel");
}

TEST_F(FLookOpsTest, KeepOriginalRecordsTheMaterialsOnceAndTheBodyWhileTheOriginalShows)
{
	FTeskuLookOps::KeepOriginal(Stool, *Record);
	ASSERT_EQ(Record->OriginalMaterials.Num(), 2);
	EXPECT_EQ(Record->OriginalMaterials[0].Get(), Seat);
	EXPECT_EQ(Record->OriginalPhysicalMaterial.Get(), Wood);
	// The mass comes from the body's override, set to 4.0 in SetUp. Further down, with the
	// override switched off, 0.0 is recorded, so zero stands for "no override".
	EXPECT_EQ(Record->OriginalMassKg, 4.0f);

	// Later calls refresh the body but never the material list.
	Stool->SetMaterial(0, PaintedSeat);
	Stool->GetBodySetup()->PhysMaterial = Steel;
	Stool->GetBodySetup()->DefaultInstance.bOverrideMass = false;
	FTeskuLookOps::KeepOriginal(Stool, *Record);
	// Slot 0 shows the painted seat by now, but the list recorded by the first call stands.
	// Physical material and mass, in contrast, are read again on each call while no look is
	// active.
	EXPECT_EQ(Record->OriginalMaterials[0].Get(), Seat);
	EXPECT_EQ(Record->OriginalPhysicalMaterial.Get(), Steel);
	EXPECT_EQ(Record->OriginalMassKg, 0.0f);

	// While the asset shows a look, what it shows is no original.
	Record->ActiveLook = TEXT("Steel");
	Stool->GetBodySetup()->PhysMaterial = Wood;
	FTeskuLookOps::KeepOriginal(Stool, *Record);
	// The body was set back to wood just before the call, so a record that still says steel shows
	// that an active look stops the body from being read.
	EXPECT_EQ(Record->OriginalPhysicalMaterial.Get(), Steel);

	// An empty slot is recorded as an empty reference; a mesh without body records materials only.
	UStaticMesh* Bare = NewMesh(TEXT("/Game/Props/SM_Bare"), FLooksShape::Lamp(), {TEXT("Shade"), TEXT("Cord")}, {Legs, nullptr});
	Bare->SetBodySetup(nullptr);
	UTeskuAssetUserData* BareRecord = AddRecord(Bare);
	FTeskuLookOps::KeepOriginal(Bare, *BareRecord);
	ASSERT_EQ(BareRecord->OriginalMaterials.Num(), 2);
	EXPECT_EQ(BareRecord->OriginalMaterials[0].Get(), Legs);
	// The empty slot takes up a place in the list, which keeps index 1 of the originals lined up
	// with slot 1 of the mesh.
	EXPECT_TRUE(BareRecord->OriginalMaterials[1].IsNull());
	EXPECT_TRUE(BareRecord->OriginalPhysicalMaterial.IsNull());
}

TEST_F(FLookOpsTest, ShowingALookOnTheAssetSetsMeshAndBodyAsOneUndoStep)
{
	AStaticMeshActor* Placed = Place(Stool, TEXT("Stool A"));
	// Taken before the first look is shown, when no originals have been recorded yet. The
	// comparison after the undo therefore also covers the originals and the geometry key that
	// showing a look writes into the record.
	const std::string RecordBefore = RecordText(Record);
	const int32 StepsBefore = UndoSteps();

	// Look names match whatever their case. The record afterwards holds "Steel", the look's own
	// spelling, and not the "steel" that was asked for.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("steel"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Steel_Seat,MI_Steel_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Steel 12.0 kg");
	EXPECT_EQ(Utf8(Record->ActiveLook), "Steel");
	ASSERT_EQ(Record->OriginalMaterials.Num(), 2);
	EXPECT_EQ(Record->OriginalMaterials[0].Get(), Seat);
	EXPECT_EQ(Record->OriginalMaterials[1].Get(), Legs);
	EXPECT_EQ(Record->OriginalPhysicalMaterial.Get(), Wood);
	EXPECT_EQ(Record->OriginalMassKg, 4.0f);
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuDefaultLookAssetId")), "steel-1");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLooks")), "2");
	// For each look in turn the list has the PBR id, then the data's asset id and library id.
	// Painted has no data and adds one id, which makes four in all.
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLookAssetIds")), "pbr-steel,steel-1,lib-steel,pbr-paint");
	// Showing a look also fills in the geometry key, and the tag must repeat the record's value:
	// 40 characters, the length of a SHA-1 digest in hex.
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuGeometryKey")), Utf8(Record->Lineage.GeometryKey));
	EXPECT_EQ(Record->Lineage.GeometryKey.Len(), 40);
	EXPECT_EQ(UndoSteps(), StepsBefore + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Show look Steel on SM_Stool");
	// A placed actor without overrides follows the mesh.
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Placed->GetStaticMeshComponent())), "Steel");

	// The look already shown: nothing to do, no step.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("STEEL"))), "ok");
	EXPECT_EQ(UndoSteps(), StepsBefore + 1);

	// A single undo has to bring back slots, body and record together. Had one of them been
	// changed outside the transaction, it would keep its steel values here.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood 4.0 kg");
	EXPECT_EQ(RecordText(Record), RecordBefore);
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Steel_Seat,MI_Steel_Legs");

	// Looks switch among themselves with the originals kept as first recorded.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Painted"))), "ok");
	// Painted is laid over Steel without going back to the original in between, so the legs remain
	// steel, and so does the body, because Painted has no physics of its own.
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Painted_Seat,MI_Steel_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Steel 12.0 kg");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuDefaultLookAssetId")), "pbr-paint");
	// Steel's physical material was on the body when Painted was shown. It must not be recorded as
	// the original, or the switch back below would leave the stool on steel.
	EXPECT_EQ(Record->OriginalPhysicalMaterial.Get(), Wood);

	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Original"))), "ok");
	EXPECT_EQ(Utf8(LastUndoTitle()), "Show look Original on SM_Stool");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood 4.0 kg");
	// The original is stored as an empty active look, not as the word "Original", and the
	// default-look tag is empty along with it.
	EXPECT_EQ(Utf8(Record->ActiveLook), "");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuDefaultLookAssetId")), "");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Placed->GetStaticMeshComponent())), "Original");
	const int32 StepsAtOriginal = UndoSteps();
	// "original" in another case and the empty name both mean the original. As it is already
	// shown, both calls succeed without adding an undo step.
	EXPECT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("original"))), "ok");
	EXPECT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT(""))), "ok");
	EXPECT_EQ(UndoSteps(), StepsAtOriginal);
}

TEST_F(FLookOpsTest, ALookTheRecordNamesButTheMeshNoLongerShowsIsShownAgain)
{
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	// Something else changed the mesh's materials since (a material tool, an image material).
	Stool->SetMaterial(0, PaintedSeat);
	const int32 StepsBefore = UndoSteps();
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Steel_Seat,MI_Steel_Legs");
	// The extra step shows that the name in the record is not enough to count a look as shown: the
	// mesh's slots are compared too, and a seat that differs makes the call do its work again.
	EXPECT_EQ(UndoSteps(), StepsBefore + 1);
	EXPECT_EQ(Utf8(Record->ActiveLook), "Steel");

	// The same for the original: the recorded materials come back while the record says it shows them.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Original"))), "ok");
	Stool->SetMaterial(1, PaintedSeat);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Original"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood 4.0 kg");

	// A slot that was empty before the first look is empty again in the original, not left on the look.
	UStaticMesh* Bare = NewMesh(TEXT("/Game/Props/SM_BareSeat"), FLooksShape::Stool(), {TEXT("Seat"), TEXT("Legs")}, {nullptr, Legs});
	// The stool's looks are copied, so Bare has a Steel look that fills both slots, including the
	// one that starts out empty.
	AddRecord(Bare)->Looks = Record->Looks;
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Bare, TEXT("Steel"))), "ok");
	EXPECT_EQ(LookOpsSlots(Bare), "MI_Steel_Seat,MI_Steel_Legs");
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Bare, TEXT("Original"))), "ok");
	// The recorded empty reference is applied as "no material". Skipping it, as is done with a
	// look's material that doesn't load, would leave MI_Steel_Seat in the slot.
	EXPECT_EQ(Bare->GetMaterial(0), nullptr);
	EXPECT_EQ(Bare->GetMaterial(1), Legs);
}

TEST_F(FLookOpsTest, WhatALookLeavesAloneOnTheMeshAndItsBody)
{
	// A look without physics keeps the body as it is; one without a mass keeps the mass settings.
	Stool->GetBodySetup()->DefaultInstance.SetMassOverride(7.0f, true);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Painted"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Painted_Seat,MI_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood 7.0 kg");
	// The recorded mass is the 7 kg on the body at the moment the look is shown, not the 4 kg from
	// SetUp.
	EXPECT_EQ(Record->OriginalMassKg, 7.0f);

	// A copy of Steel keeps its data, so this look does have physics. The lines below take away
	// its mass and point its materials at assets that do not exist.
	FTeskuLook Light = Record->Looks[0];
	Light.Name = TEXT("Light");
	Light.Data.MassKg = 0.0f;
	// Neither material nor physical material of this look loads.
	Light.MaterialsBySlot = {{TEXT("Seat"), TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(TEXT("/Game/Missing/MI_Gone.MI_Gone")))}};
	Light.Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(FSoftObjectPath(TEXT("/Game/Missing/PM_Gone.PM_Gone")));
	Record->Looks.Add(Light);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Light"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Painted_Seat,MI_Legs");
	// What doesn't load is treated differently on the two sides: the slot keeps its painted seat,
	// while the body loses its physical material and shows "none". A look mass of 0 leaves the 7
	// kg override in place.
	EXPECT_EQ(LookOpsBody(Stool), "none 7.0 kg");

	// A body without a mass override gets none back from the original.
	Stool->GetBodySetup()->DefaultInstance.bOverrideMass = false;
	// Set by hand so that the record reads as if the body had no mass override before the first
	// look; going back to the original must then leave the mass computed instead of forcing it to
	// 0 kg.
	Record->OriginalMassKg = 0.0f;
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Original"))), "ok");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood computed");

	// A single-slot mesh takes a look's "default" entry; a mesh of two slots does not.
	UMaterialInterface* Shade = NewMaterial(TEXT("/Game/Props/Materials/MI_Shade"));
	UMaterialInterface* Brass = NewMaterial(TEXT("/Game/Props/Looks/Brass/MI_Brass"));
	UStaticMesh* Lamp = NewMesh(TEXT("/Game/Props/SM_Lamp"), FLooksShape::Lamp(), {TEXT("Shade")}, {Shade});
	FTeskuLook BrassLook;
	BrassLook.Name = TEXT("Brass");
	BrassLook.MaterialsBySlot = {{TEXT("default"), LookOpsSoft(Brass)}};
	AddRecord(Lamp)->Looks = {BrassLook};
	Record->Looks.Add(BrassLook);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Lamp, TEXT("Brass"))), "ok");
	EXPECT_EQ(LookOpsSlots(Lamp), "MI_Brass");
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Brass"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");

	// Without a body only the materials change.
	UStaticMesh* Bodiless = NewMesh(TEXT("/Game/Props/SM_Bodiless"), FLooksShape::Lamp(), {TEXT("Shade")}, {Shade});
	Bodiless->SetBodySetup(nullptr);
	AddRecord(Bodiless)->Looks = {BrassLook};
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Bodiless, TEXT("Brass"))), "ok");
	EXPECT_EQ(LookOpsSlots(Bodiless), "MI_Brass");
}

TEST_F(FLookOpsTest, ShowingALookOnOneActorChangesThatActorOnly)
{
	AStaticMeshActor* First = Place(Stool, TEXT("Stool A"));
	AStaticMeshActor* Second = Place(Stool, TEXT("Stool B"));
	UStaticMeshComponent* A = First->GetStaticMeshComponent();
	UStaticMeshComponent* B = Second->GetStaticMeshComponent();
	const int32 StepsBefore = UndoSteps();

	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(A, TEXT("steel"))), "ok");
	EXPECT_EQ(LookOpsOverrides(A), "MI_Steel_Seat,MI_Steel_Legs");
	EXPECT_EQ(LookOpsOverrides(B), "-");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(A)), "Steel");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(B)), "Original");
	EXPECT_EQ(UndoSteps(), StepsBefore + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Show look Steel on Stool A");

	ASSERT_TRUE(GEditor->UndoTransaction());
	// The undo must bring back an empty override list, not one filled with the mesh's own
	// materials; otherwise the actor would stop following the mesh when the asset's look changes.
	EXPECT_EQ(LookOpsOverrides(A), "-");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(A)), "Original");

	// While the asset shows a look, "Original" on one actor puts the recorded originals on it.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(B, TEXT("Original"))), "ok");
	// Clearing the overrides would not do here, because the actor would then follow the mesh and
	// show Steel. The originals are therefore written onto the component, slot by slot.
	EXPECT_EQ(LookOpsOverrides(B), "MI_Seat,MI_Legs");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(B)), "Original");
	// A has had no overrides since the undo, so it picks up Steel from the asset.
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(A)), "Steel");
	EXPECT_EQ(Utf8(LastUndoTitle()), "Show look Original on Stool B");

	// A component outside any actor is named by itself.
	UStaticMeshComponent* Loose = NewObject<UStaticMeshComponent>(GetTransientPackage(), TEXT("LooseStool"), RF_Transactional);
	Loose->SetStaticMesh(Stool);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(Loose, TEXT("Painted"))), "ok");
	// The undo title takes an actor's label where there is one, as in "Stool B" above, and the
	// component's object name where there is no actor.
	EXPECT_EQ(Utf8(LastUndoTitle()), "Show look Painted on LooseStool");

	// A look the component carries in its own record is found there.
	FTeskuLook Chrome;
	Chrome.Name = TEXT("Chrome");
	Chrome.MaterialsBySlot = {{TEXT("Seat"), LookOpsSoft(SteelLegs)}};
	UTeskuAssetUserData* Own = NewObject<UTeskuAssetUserData>(A);
	Own->Looks = {Chrome};
	A->AddAssetUserData(Own);
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(A, TEXT("chrome"))), "ok");
	// The mesh's record has no Chrome, so the look came from the component's own record. It names
	// the seat alone, which gives a list of one override; the legs still follow the mesh.
	EXPECT_EQ(LookOpsOverrides(A), "MI_Steel_Legs");
}

TEST_F(FLookOpsTest, RenamingKeepsFoldersAndLetsTheDefaultFollow)
{
	AStaticMeshActor* Placed = Place(Stool, TEXT("Stool A"));
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	const std::string TagsBefore = LookOpsTag(Stool, TEXT("TeskuLookAssetIds"));
	const int32 StepsBefore = UndoSteps();

	// A change of case alone is allowed, and white space around the new name is dropped.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::RenameLook(Stool, TEXT("steel"), TEXT("  STEEL  "))), "ok");
	EXPECT_EQ(LookOpsNames(Stool), "Original|STEEL|Painted");
	EXPECT_EQ(Utf8(Record->ActiveLook), "STEEL");
	EXPECT_EQ(UndoSteps(), StepsBefore + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Rename look");

	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::RenameLook(Stool, TEXT("Steel"), TEXT("Brushed Steel"))), "ok");
	EXPECT_EQ(Utf8(Record->ActiveLook), "Brushed Steel");
	// The folder is worked out from where the materials lie, not from the look's name, so a
	// renamed look goes on using the folder it was first put in.
	EXPECT_EQ(Utf8(FTeskuLookOps::FolderOf(Record->Looks[0])), "/Game/Props/Looks/Steel");
	// The tag is made of ids and holds no names, so a rename leaves it as it was.
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLookAssetIds")), TagsBefore);
	// The look is found under its new name, in any case. This call adds an undo step of its own,
	// which the two undos below have to count.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(Placed->GetStaticMeshComponent(), TEXT("brushed steel"))), "ok");

	ASSERT_TRUE(GEditor->UndoTransaction());
	// The first undo takes back the look on the actor and this one the rename to "Brushed Steel".
	// The earlier change of case remains, so the name is "STEEL" and not "Steel".
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(LookOpsNames(Stool), "Original|STEEL|Painted");
	EXPECT_EQ(Utf8(Record->ActiveLook), "STEEL");
}

TEST_F(FLookOpsTest, FailuresAreExactAndChangeNothing)
{
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Props/SM_Plain"), FLooksShape::Box(FVector3f(10, 10, 10)));
	UStaticMeshComponent* Placed = Place(Stool, TEXT("Stool A"))->GetStaticMeshComponent();
	UStaticMeshComponent* Empty = Place(nullptr, TEXT("Nothing"))->GetStaticMeshComponent();
	UStaticMeshComponent* OfPlain = Place(Plain, TEXT("Plain"))->GetStaticMeshComponent();
	// Starting from a shown look gives the failures something to disturb: a call that switched the
	// asset back before it checked its arguments would show in the slots and in the record.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Painted"))), "ok");

	const std::string NotOurs = "invalid_params: Not a Tesku mesh: it has no looks.";
	const std::string Gold = "invalid_params: SM_Stool has no look named \"Gold\" (it has: Original, Steel, Painted).";
	const std::string OtherName = "invalid_params: Give the look a name other than Original.";
	struct FCase
	{
		const char* Name;
		// The call is stored and not made while the table is built, so that the loop can take its
		// snapshots right before it runs.
		TFunction<FLookResult()> Run;
		std::string Expected;
	};
	const TArray<FCase> Cases = {
		{"asset: no mesh", [] { return FTeskuLookOps::SetAssetLook(nullptr, TEXT("Steel")); }, NotOurs},
		{"asset: no record", [&] { return FTeskuLookOps::SetAssetLook(Plain, TEXT("Original")); }, NotOurs},
		{"component: none", [] { return FTeskuLookOps::SetComponentLook(nullptr, TEXT("Steel")); }, NotOurs},
		{"component: no mesh", [&] { return FTeskuLookOps::SetComponentLook(Empty, TEXT("Original")); }, NotOurs},
		{"component: no record", [&] { return FTeskuLookOps::SetComponentLook(OfPlain, TEXT("Steel")); }, NotOurs},
		{"rename: no record", [&] { return FTeskuLookOps::RenameLook(Plain, TEXT("Steel"), TEXT("Iron")); }, NotOurs},
		{"delete: no record", [&] { return FTeskuLookOps::DeleteLook(Plain, TEXT("Steel")); }, NotOurs},
		{"delete: no mesh", [] { return FTeskuLookOps::DeleteLook(nullptr, TEXT("Steel")); }, NotOurs},
		{"asset: unknown", [&] { return FTeskuLookOps::SetAssetLook(Stool, TEXT("Gold")); }, Gold},
		{"component: unknown", [&] { return FTeskuLookOps::SetComponentLook(Placed, TEXT("Gold")); }, Gold},
		{"rename: unknown", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Gold"), TEXT("Iron")); }, Gold},
		{"rename: the original", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Original"), TEXT("Iron")); },
			"invalid_params: SM_Stool has no look named \"Original\" (it has: Original, Steel, Painted)."},
		{"delete: unknown", [&] { return FTeskuLookOps::DeleteLook(Stool, TEXT("Gold")); }, Gold},
		{"delete: the original", [&] { return FTeskuLookOps::DeleteLook(Stool, TEXT("original")); },
			"invalid_params: SM_Stool has no look named \"original\" (it has: Original, Steel, Painted)."},
		{"rename to nothing", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Steel"), TEXT("")); }, OtherName},
		{"rename to blanks", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Steel"), TEXT("   ")); }, OtherName},
		{"rename to the original", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Steel"), TEXT(" original ")); }, OtherName},
		{"rename to another look", [&] { return FTeskuLookOps::RenameLook(Stool, TEXT("Steel"), TEXT("painted")); },
			"invalid_params: SM_Stool already has a look named \"painted\"."},
	};
	for (const FCase& Case : Cases)
	{
		// Taken anew for each case, so that a change is blamed on the case that made it and not on
		// those after it.
		const std::string RecordBefore = RecordText(Record);
		const std::string SlotsBefore = LookOpsSlots(Stool);
		const std::string BodyBefore = LookOpsBody(Stool);
		const int32 StepsBefore = UndoSteps();
		EXPECT_EQ(LookOpsOutcome(Case.Run()), Case.Expected) << Case.Name;
		EXPECT_EQ(RecordText(Record), RecordBefore) << Case.Name;
		EXPECT_EQ(LookOpsSlots(Stool), SlotsBefore) << Case.Name;
		EXPECT_EQ(LookOpsBody(Stool), BodyBefore) << Case.Name;
		EXPECT_EQ(LookOpsOverrides(Placed), "-") << Case.Name;
		EXPECT_EQ(UndoSteps(), StepsBefore) << Case.Name;
		// A transaction left open by an early return would take in later edits and hide their undo
		// steps.
		EXPECT_FALSE(GEditor->IsTransactionActive()) << Case.Name;
	}
}

/** The stool's looks with their materials and physical material saved in their folders under "Looks". */
class FDeleteLookTest : public FLookOpsTest
{
protected:
	void SetUp() override
	{
		FLookOpsTest::SetUp();
		// Deleting a look is checked against files and package dependencies, and both need saved
		// packages. If a save fails here, the test body does not run.
		for (UObject* Asset : TArray<UObject*>{Seat, Legs, SteelSeat, SteelLegs, PaintedSeat, Wood, Steel, Stool}) { ASSERT_TRUE(Save(Asset)); }
	}

	// Takes an object path, package and asset name joined by a dot, whereas LookOpsFileExists
	// takes the package name alone.
	static bool Exists(const TCHAR* ObjectPath) { return UEditorAssetSubsystem::Get()->DoesAssetExist(ObjectPath); }
};

TEST_F(FDeleteLookTest, DeletingTheLastLookPutsActorsBackAndRemovesItsFolder)
{
	// Painted goes first so that Steel is the last look left. Its own folder must be gone as well,
	// which is checked at the end.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::DeleteLook(Stool, TEXT("Painted"))), "ok");
	AStaticMeshActor* Chose = Place(Stool, TEXT("Stool A"));
	AStaticMeshActor* Follows = Place(Stool, TEXT("Stool B"));
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(Chose->GetStaticMeshComponent(), TEXT("Steel"))), "ok");
	const int32 StepsBefore = UndoSteps();

	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::DeleteLook(Stool, TEXT("STEEL"))), "ok");
	// The asset itself shows the original, so putting the actor back clears its overrides and lets
	// it follow the mesh again.
	EXPECT_EQ(LookOpsOverrides(Chose->GetStaticMeshComponent()), "-");
	EXPECT_EQ(LookOpsOverrides(Follows->GetStaticMeshComponent()), "-");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Chose->GetStaticMeshComponent())), "Original");
	// One step for the actor that is put back and one for the deletion itself. The actor that
	// merely follows the mesh adds none.
	ASSERT_EQ(UndoSteps(), StepsBefore + 2);
	// Steps are indexed from 0, oldest first, so the count taken before the call is the index of
	// the first step that the call added: the actor is put back before the look is deleted.
	EXPECT_EQ(Utf8(UndoTitle(StepsBefore)), "Show look Original on Stool A");
	EXPECT_EQ(Utf8(LastUndoTitle()), "Delete look");
	EXPECT_TRUE(Record->Looks.IsEmpty());
	EXPECT_EQ(LookOpsNames(Stool), "Original");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLooks")), "0");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLookAssetIds")), "");

	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	EXPECT_FALSE(Assets->DoesDirectoryExist(TEXT("/Game/Props/Looks/Steel")));
	EXPECT_FALSE(Exists(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat.MI_Steel_Seat")));
	EXPECT_FALSE(Exists(TEXT("/Game/Props/Looks/Steel/PM_Steel.PM_Steel")));
	// Looks in memory, while the checks around it ask the editor and the disk: a deleted material
	// must not live on as a loaded object either.
	EXPECT_FALSE(IsValid(FindObject<UObject>(nullptr, TEXT("/Game/Props/Looks/Steel/MI_Steel_Legs.MI_Steel_Legs"))));
	EXPECT_FALSE(LookOpsFileExists(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat")));
	EXPECT_FALSE(LookOpsFileExists(TEXT("/Game/Props/Looks/Steel/PM_Steel")));
	// The painted look's folder went with it; the mesh and its own materials stay.
	EXPECT_FALSE(LookOpsFileExists(TEXT("/Game/Props/Looks/Painted/MI_Painted_Seat")));
	EXPECT_TRUE(LookOpsFileExists(TEXT("/Game/Props/Materials/MI_Seat")));
	EXPECT_TRUE(Exists(TEXT("/Game/Props/SM_Stool.SM_Stool")));
}

TEST_F(FDeleteLookTest, AnActorOnItsWayOutIsNotPutBack)
{
	AStaticMeshActor* Leaving = Place(Stool, TEXT("Stool C"));
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetComponentLook(Leaving->GetStaticMeshComponent(), TEXT("Steel"))), "ok");
	Leaving->Destroy();
	// Counted after the actor was destroyed, so that whatever this did to the undo queue stays out
	// of the comparison.
	const int32 StepsBefore = UndoSteps();
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::DeleteLook(Stool, TEXT("Steel"))), "ok");
	// The overrides are still the steel ones, which shows that the actor was passed over; the
	// single undo step below says the same.
	EXPECT_EQ(LookOpsOverrides(Leaving->GetStaticMeshComponent()), "MI_Steel_Seat,MI_Steel_Legs");
	ASSERT_EQ(UndoSteps(), StepsBefore + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Delete look");
}

TEST_F(FDeleteLookTest, DeletingTheAssetsDefaultLookSwitchesTheAssetBackFirst)
{
	AStaticMeshActor* Follows = Place(Stool, TEXT("Stool A"));
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	const int32 StepsBefore = UndoSteps();

	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::DeleteLook(Stool, TEXT("Steel"))), "ok");
	EXPECT_EQ(LookOpsSlots(Stool), "MI_Seat,MI_Legs");
	EXPECT_EQ(LookOpsBody(Stool), "PM_Wood 4.0 kg");
	EXPECT_EQ(Utf8(Record->ActiveLook), "");
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuDefaultLookAssetId")), "");
	// Steel's three ids have gone from the tag and the id of the remaining look is still there.
	EXPECT_EQ(LookOpsTag(Stool, TEXT("TeskuLookAssetIds")), "pbr-paint");
	EXPECT_EQ(LookOpsOverrides(Follows->GetStaticMeshComponent()), "-");
	// The switch back is an undo step of its own, placed before the deletion. The actor adds none,
	// since it has no overrides and follows the mesh.
	ASSERT_EQ(UndoSteps(), StepsBefore + 2);
	EXPECT_EQ(Utf8(UndoTitle(StepsBefore)), "Show look Original on SM_Stool");
	EXPECT_EQ(LookOpsNames(Stool), "Original|Painted");
	EXPECT_FALSE(LookOpsFileExists(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat")));
}

TEST_F(FDeleteLookTest, AFolderSomethingElseUsesIsKept)
{
	struct FCase
	{
		const char* Name;
		/** Makes the deleted look's folder (returned) used by something else. */
		TFunction<FString()> Arrange;
	};
	// The lambdas capture this and not the pointers themselves, so each reads the fixture's
	// members when it runs, after StartAgain. Each returns a package that must outlive the
	// deletion of Steel.
	const TArray<FCase> Cases = {
		{"outside the Looks folder", [this] {
			 UMaterialInterface* Shared = NewMaterial(TEXT("/Game/Shared/MI_Shared"));
			 EXPECT_TRUE(Save(Shared));
			 Record->Looks[0].MaterialsBySlot = {{TEXT("Seat"), LookOpsSoft(Shared)}};
			 return FString(TEXT("/Game/Shared/MI_Shared"));
		 }},
		{"the Looks folder itself", [this] {
			 UMaterialInterface* Loose = NewMaterial(TEXT("/Game/Props/Looks/MI_Loose"));
			 EXPECT_TRUE(Save(Loose));
			 // The material lies directly in Looks and not in a subfolder. Removing its folder
			 // would take the folders of the other looks with it.
			 Record->Looks[0].MaterialsBySlot = {{TEXT("Seat"), LookOpsSoft(Loose)}};
			 return FString(TEXT("/Game/Props/Looks/MI_Loose"));
		 }},
		{"another look's material", [this] {
			 Record->Looks[1].MaterialsBySlot.Add(TEXT("Legs"), LookOpsSoft(SteelLegs));
			 // Painted borrows the legs, yet the seat is what gets checked: one asset in use keeps
			 // the whole folder, not just that asset.
			 return FString(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"));
		 }},
		{"another look's physical material", [this] {
			 // The physical material is part of the look's data, so the flag that says the look
			 // has data is set along with it.
			 Record->Looks[1].bHasData = true;
			 Record->Looks[1].Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(Steel);
			 return FString(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"));
		 }},
		{"another mesh", [this] {
			 UStaticMesh* Other = NewMesh(TEXT("/Game/Other/SM_Other"), FLooksShape::Box(FVector3f(5, 5, 5)), {TEXT("Body")}, {SteelSeat});
			 // Saved so that its use of the steel seat exists as a dependency between packages on
			 // disk as well as in memory.
			 EXPECT_TRUE(Save(Other));
			 return FString(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"));
		 }},
		{"a placed actor's override", [this] {
			 // One slot of the look only: the actor shows no whole look, so it is not put back.
			 Place(Stool, TEXT("Odd"))->GetStaticMeshComponent()->SetMaterial(1, SteelLegs);
			 return FString(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"));
		 }},
	};
	for (const FCase& Case : Cases)
	{
		// Each case deletes Steel and rearranges looks or assets, so none can build on what the
		// one before it left behind.
		StartAgain();
		const FString Kept = Case.Arrange();
		// Keeping the folder is no failure: the look still leaves the record, and the call reports
		// success.
		ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::DeleteLook(Stool, TEXT("Steel"))), "ok") << Case.Name;
		EXPECT_EQ(LookOpsNames(Stool), "Original|Painted") << Case.Name;
		EXPECT_TRUE(LookOpsFileExists(*Kept)) << Case.Name;
		// Builds the object path from the package name: "/Game/Props/Looks/MI_Loose" becomes
		// "/Game/Props/Looks/MI_Loose.MI_Loose".
		EXPECT_TRUE(Exists(*(Kept + TEXT(".") + FPackageName::GetShortName(Kept)))) << Case.Name;
	}
}

TEST_F(FDeleteLookTest, AFailedSwitchBackDeletesNothing)
{
	// Makes Steel the asset's default, because the switch back that is made to fail below is
	// needed when the deleted look is the one the asset shows.
	ASSERT_EQ(LookOpsOutcome(FTeskuLookOps::SetAssetLook(Stool, TEXT("Steel"))), "ok");
	FTeskuLookOps::SetSwitchBackForTesting([](UStaticMesh*) -> FLookResult { return MakeError(FTeskuError::InvalidParams(TEXT("The mesh is locked."))); });
	const std::string RecordBefore = RecordText(Record);
	const int32 StepsBefore = UndoSteps();
	const FLookResult Result = FTeskuLookOps::DeleteLook(Stool, TEXT("Steel"));
	// The replacement is set through a static function and belongs to no fixture, so it is taken
	// out right after the call, before any check, and cannot reach later tests.
	FTeskuLookOps::SetSwitchBackForTesting(nullptr);
	EXPECT_EQ(LookOpsOutcome(Result), "invalid_params: The mesh is locked.");
	EXPECT_EQ(RecordText(Record), RecordBefore);
	// No step at all: the failed switch back ends the deletion before the look is taken out of the
	// record or its files are touched.
	EXPECT_EQ(UndoSteps(), StepsBefore);
	EXPECT_TRUE(LookOpsFileExists(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat")));
	EXPECT_TRUE(Exists(TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat.MI_Steel_Seat")));
}

TEST_F(FDeleteLookTest, TheMeshPackageDependsOnEveryLooksMaterialsAndPhysicalMaterial)
{
	TArray<FName> Dependencies;
	// The mesh was saved in SetUp while showing its original materials, so the dependencies looked
	// for here come from the references in its record and not from its slots.
	ASSERT_TRUE(IAssetRegistry::GetChecked().GetDependencies(Stool->GetPackage()->GetFName(), Dependencies));
	for (const TCHAR* Expected : {TEXT("/Game/Props/Looks/Steel/MI_Steel_Seat"), TEXT("/Game/Props/Looks/Steel/MI_Steel_Legs"),
			 TEXT("/Game/Props/Looks/Steel/PM_Steel"), TEXT("/Game/Props/Looks/Painted/MI_Painted_Seat")})
	{
		// Checks that the expected packages are among the dependencies; others, such as the
		// original materials, may be listed as well.
		EXPECT_TRUE(Dependencies.Contains(FName(Expected))) << Utf8(Expected);
	}
}
