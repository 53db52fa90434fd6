// The asset record on its mesh: every field through save, unload and reload of the mesh package,
// the defaults, finding it beside other user data, and its queries.
#include "GameplayTagContainer.h"
#include "Support/RuntimeTestSupport.h"
#include "TeskuPcgRow.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"
#include "Testing/ObjectTesting.h"

namespace
{
	// QCode and Source are filled for each term, so a term that loses either of them on the way
	// through the package no longer matches the text taken before the save.
	FTeskuTerm RecordTerm(const TCHAR* Value, const TCHAR* Token)
	{
		FTeskuTerm Term;
		Term.Value = Value;
		Term.Token = Token;
		Term.QCode = TEXT("Q1");
		Term.Source = TEXT("vlm");
		return Term;
	}

	// Class and substrate use one string as both value and token. A test that must tell the two
	// apart has to change one afterwards, as QueriesOfTheRecord does.
	FTeskuMaterialInfo RecordMaterial(const TCHAR* Class, const TCHAR* Substrate)
	{
		FTeskuMaterialInfo Material;
		Material.MaterialClass = RecordTerm(Class, Class);
		Material.Substrate = RecordTerm(Substrate, Substrate);
		Material.Finish = RecordTerm(TEXT("Polished"), TEXT("polished"));
		return Material;
	}

	// Takes full dotted names and adds just those tags. The parent checks in the tests below
	// therefore depend on HasTag walking up the hierarchy, not on parents being added here.
	FGameplayTagContainer RecordTags(std::initializer_list<const TCHAR*> Names)
	{
		FGameplayTagContainer Tags;
		for (const TCHAR* Name : Names) { Tags.AddTag(FGameplayTag::FromName(FName(Name))); }
		return Tags;
	}
}

using FTeskuAssetRecordTest = FTeskuRuntimeTest;

// Fills a record, takes its text form, saves and unloads the mesh package, loads it again and
// compares the two texts. The order matters: the text has to be taken while the first record is
// still alive.
TEST_F(FTeskuAssetRecordTest, EveryFieldSurvivesSaveUnloadAndReloadOfTheMeshPackage)
{
	// The mesh and the record both refer to these three assets. They are saved to packages of
	// their own so that the references still name something that can be loaded once memory has
	// been cleared.
	UTeskuRuntimeTestMaterial* Glass = NewMaterial(TEXT("/Game/Looks/M_Glass"));
	UTeskuRuntimeTestMaterial* Brass = NewMaterial(TEXT("/Game/Looks/M_Brass"));
	UPhysicalMaterial* Physical = NewPhysicalMaterial(TEXT("/Game/Looks/PM_Brass"));
	ASSERT_TRUE(SaveAsset(Glass) && SaveAsset(Brass) && SaveAsset(Physical));
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Lamp/SM_Lamp"), {TEXT("Shade"), TEXT("Base")}, {Glass, Brass});
	// Attached before the record, so the lookup after the reload has to choose by class and cannot
	// just take the first entry it meets.
	UTeskuRuntimeOtherUserData* Other = NewObject<UTeskuRuntimeOtherUserData>(Mesh);
	Other->Note = TEXT("someone else's");
	Mesh->AddAssetUserData(Other);
	UTeskuAssetUserData* Record = AddRecord(Mesh);

	// Where DefaultsOfANewRecord states a default, the value set on the record here differs from
	// it, for example UsdRootScale 0.01 against 1 and ImportVersion 1 against 0. A field dropped
	// by the save would come back as its default and change the text. Give a new field a value
	// other than its default too, or its loss goes unseen.
	Record->AssetId = TEXT("pbr_1");
	Record->ProjectId = TEXT("proj_1");
	Record->ProjectName = TEXT("Props");
	Record->DisplayName = TEXT("Brass Lamp");
	Record->bMinted = true;
	Record->DescriptionShort = TEXT("A lamp.");
	// Holds quotes and a line break, which must come back exactly as they were written.
	Record->DescriptionLong = TEXT("A lamp with a \"glass\" shade\nand a brass base.");
	Record->Category = RecordTerm(TEXT("Lighting"), TEXT("lighting"));
	Record->Subcategory = RecordTerm(TEXT("Lamp"), TEXT("lamp"));
	Record->Detail = RecordTerm(TEXT("Desk lamp"), TEXT("desk_lamp"));
	Record->Tags = {TEXT("lamp"), TEXT("brass")};
	Record->SearchAliases = {TEXT("light")};
	Record->Materials = {RecordMaterial(TEXT("glass"), TEXT("glass_soda")), RecordMaterial(TEXT("metal"), TEXT("metal_brass"))};
	// The same slot entry is used twice, in the record and in the second look's data, so the mask
	// is carried at both depths of nesting.
	FTeskuSlotMaterial Slot;
	Slot.SlotName = TEXT("Shade");
	Slot.MaterialClass = TEXT("glass");
	Slot.Substrate = TEXT("glass_soda");
	Slot.Finish = TEXT("gloss");
	Slot.MaterialIndex = 0;
	Slot.MatchedBy = TEXT("name");
	// The size is the side of a square, so 2 calls for 2 x 2 = 4 mask entries. The values 255 and
	// 254 would turn negative if they were ever read back as signed bytes.
	Slot.ClassMaskSize = 2;
	Slot.ClassMask = {0, 1, 255, 254};
	Record->SlotMaterials = {Slot};
	Record->Conditions = {RecordTerm(TEXT("Worn"), TEXT("worn"))};
	Record->Cleanliness = {RecordTerm(TEXT("Dusty"), TEXT("dusty"))};
	Record->Placements = {RecordTerm(TEXT("Table"), TEXT("tabletop"))};
	Record->Setting = RecordTerm(TEXT("Office"), TEXT("office"));
	Record->StylePeriod = RecordTerm(TEXT("Art deco"), TEXT("art_deco"));
	Record->Region = RecordTerm(TEXT("Europe"), TEXT("europe"));
	Record->DimensionsM = FVector(0.3, 0.3, 0.55);
	Record->Physics.Preset = TEXT("rigid");
	Record->Physics.DensityKgM3 = 8500.0f;
	Record->Physics.StaticFriction = 0.6f;
	Record->Physics.DynamicFriction = 0.4f;
	Record->Physics.Restitution = 0.2f;
	Record->Physics.bHollow = true;
	Record->Physics.bRigidBody = true;
	Record->Physics.bKinematic = true;
	Record->Physics.AuthoredMassKg = 12.5f;
	Record->Physics.EstimatedMassKg = 3.25f;
	// Zero is a real setting here and not the same as unset: a new record has -1, so a damping
	// lost in the save would read -1 after the reload.
	Record->Physics.LinearDamping = 0.0f;
	Record->Physics.AngularDamping = 0.05f;
	Record->Physics.bCcd = true;
	// Two entries, one of them Unknown, check that the list keeps its order and that an Unknown
	// entry is not filtered out.
	Record->Physics.Approximations = {ETeskuColliderApproximation::ConvexHull, ETeskuColliderApproximation::Unknown};
	Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
	Record->ClassLabels = {TEXT("furniture"), TEXT("lamp")};
	Record->MaterialLabels = {TEXT("glass"), TEXT("brass")};
	Record->ClassQCodes = {TEXT("Q1"), TEXT("Q2")};
	Record->MaterialQCodes = {TEXT("Q3")};
	Record->WikidataQCodes = {TEXT("Q1"), TEXT("Q2"), TEXT("Q3")};
	Record->OntologyVersions = {{TEXT("object_ontology_version"), TEXT("1.2")}, {TEXT("material_ontology_version"), TEXT("3")}};
	Record->UsdRootScale = 0.01f;
	Record->GameplayTags = RecordTags({TEXT("Tesku.Category.lighting"), TEXT("Tesku.Material.metal")});
	Record->bNeedsReview = true;
	Record->ReviewReasons = {TEXT("low confidence")};
	Record->EnrichmentSchemaVersion = TEXT("2.1");
	Record->Lineage.ProjectId = TEXT("proj_1");
	Record->Lineage.GraphId = TEXT("g");
	Record->Lineage.NodeId = TEXT("n");
	Record->Lineage.NodeType = TEXT("mesh");
	Record->Lineage.MeshAssetId = TEXT("mesh_1");
	Record->Lineage.PbrAssetId = TEXT("pbr_1");
	Record->Lineage.LibraryAssetId = TEXT("lib_1");
	Record->Lineage.GeometryKey = TEXT("abc123");
	Record->Lineage.GeometryAspect = FVector(1.0, 1.0, 0.5);
	Record->Lineage.Origin = TEXT("library");
	Record->Lineage.UsdAssetIdentifier = TEXT("lamp.usdz");
	Record->Lineage.SourceUsdzPath = TEXT("/tmp/Downloads/model.usdz");
	Record->Lineage.SourceSha256 = TEXT("ff00");
	Record->Lineage.EnrichedAt = TEXT("2026-12-01T10:00:00Z");
	Record->Lineage.Fingerprint = TEXT("fp");
	Record->Lineage.ImportVersion = 1;
	// This look carries materials only. Its bHasData is left alone, which makes it the counterpart
	// of the next look.
	FTeskuLook Rusty;
	Rusty.Name = TEXT("Rusty");
	Rusty.PbrAssetId = TEXT("pbr_2");
	Rusty.MaterialsBySlot = {{TEXT("Shade"), TSoftObjectPtr<UMaterialInterface>(Glass)}, {TEXT("Base"), TSoftObjectPtr<UMaterialInterface>(Brass)}};
	// This look has data of its own, so the nested structure with its terms, tags, soft reference
	// and raw text goes through the package as well. Its materials sit under the key "default"
	// instead of a slot name.
	FTeskuLook Variant;
	Variant.Name = TEXT("Oak");
	Variant.MaterialsBySlot = {{TEXT("default"), TSoftObjectPtr<UMaterialInterface>(Brass)}};
	Variant.bHasData = true;
	Variant.Data.AssetId = TEXT("pbr_3");
	Variant.Data.LibraryAssetId = TEXT("lib_3");
	Variant.Data.DisplayName = TEXT("Oak Lamp");
	Variant.Data.DescriptionShort = TEXT("Wooden.");
	Variant.Data.Materials = {RecordMaterial(TEXT("wood"), TEXT("wood_oak"))};
	Variant.Data.SlotMaterials = {Slot};
	Variant.Data.Conditions = {RecordTerm(TEXT("Cracked"), TEXT("cracked"))};
	Variant.Data.Cleanliness = {RecordTerm(TEXT("Clean"), TEXT("clean"))};
	Variant.Data.Physics.DensityKgM3 = 700.0f;
	Variant.Data.MassKg = 5.0f;
	Variant.Data.bShellInertia = true;
	Variant.Data.DimensionsM = FVector(0.6, 0.6, 1.1);
	Variant.Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(Physical);
	Variant.Data.GameplayTags = RecordTags({TEXT("Tesku.Material.wood")});
	Variant.Data.RawEnrichmentJson = TEXT("{\"display_name\": \"Oak Lamp\"}");
	Record->Looks = {Rusty, Variant};
	Record->ActiveLook = TEXT("Rusty");
	Record->OriginalPhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(Physical);
	Record->OriginalMassKg = 4.5f;
	// The second reference is null on purpose. It must keep its place in the array, and the last
	// check of this test reads index 1 to prove it.
	Record->OriginalMaterials = {TSoftObjectPtr<UMaterialInterface>(Glass), TSoftObjectPtr<UMaterialInterface>()};
	// Single quotes and the trailing comma make this invalid JSON. The record has to keep the text
	// as it came, so saving may not depend on parsing it or tidy it up.
	Record->RawEnrichmentJson = TEXT("{'display_name': 'Brass Lamp', 'tags': ['lamp',]}");

	// Held as a std::string, which does not depend on any engine object and so outlives the
	// unload.
	const std::string Before = RecordText(Record);
	ASSERT_TRUE(SaveAsset(Mesh));
	// From here on the pointers made above must not be used. Everything that follows goes through
	// objects loaded afresh.
	UE::Testing::UnloadPackages();

	// Found by path, since the package is no longer in memory and has to be read back from what
	// was saved.
	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Lamp/SM_Lamp.SM_Lamp"));
	ASSERT_NE(Loaded, nullptr);
	const UTeskuAssetUserData* Reloaded = Loaded->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Reloaded, nullptr) << "found beside the other plug-in's data";
	EXPECT_EQ(RecordText(Reloaded), Before);
	const UTeskuRuntimeOtherUserData* OtherLoaded = Loaded->GetAssetUserData<UTeskuRuntimeOtherUserData>();
	ASSERT_NE(OtherLoaded, nullptr);
	EXPECT_EQ(Utf8(OtherLoaded->Note), "someone else's");
	// Spot checks that the text comparison covers what matters.
	EXPECT_EQ(Reloaded->Looks[1].Data.PhysicalMaterial.ToSoftObjectPath().ToString(), TEXT("/Game/Looks/PM_Brass.PM_Brass"));
	// With a side of 2, UV 0.75 gives 0.75 x 2 = 1.5, so cell 1 on both axes. That is entry 1 x 2
	// + 1 = 3 of the mask, which holds 254.
	EXPECT_EQ(Reloaded->SlotMaterials[0].MaterialIndexAtUV(FVector2D(0.75, 0.75)), 254);
	EXPECT_EQ(Reloaded->Physics.LinearDamping, 0.0f);
	// Only Tesku.Material.metal was stored, so this passes through the parent match and shows that
	// the hierarchy still works on a loaded container.
	EXPECT_TRUE(Reloaded->HasTag(FGameplayTag::FromName(TEXT("Tesku.Material"))));
	EXPECT_EQ(Reloaded->OriginalMaterials[1].IsNull(), true);
}

// Pins the values a record, a look and a PCG row have before anything is filled in. The round trip
// test relies on them, because it can notice a lost field only when the value it wrote is not the
// default.
TEST_F(FTeskuAssetRecordTest, DefaultsOfANewRecord)
{
	const UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(GetTransientPackage());
	const FTeskuPcgRow Row;
	const FTeskuLook Look;
	struct FCase
	{
		const char* What;
		bool bHolds;
	};
	// The conditions are worked out while the table is being built, and the loop then reports each
	// failing one by its text. The last case fixes two enum numbers, 2 and 7, so a new enumerator
	// placed ahead of either one fails here.
	const FCase Cases[] = {
		{"sim-ready level is VisualOnly", Record->SimReadyLevel == ETeskuSimReadyLevel::VisualOnly},
		{"USD root scale is 1", Record->UsdRootScale == 1.0f},
		{"the record's dampings are -1", Record->Physics.LinearDamping == -1.0f && Record->Physics.AngularDamping == -1.0f},
		{"a look's data dampings are -1", Look.Data.Physics.LinearDamping == -1.0f && Look.Data.Physics.AngularDamping == -1.0f},
		{"lineage import version is 0", Record->Lineage.ImportVersion == 0},
		{"the PCG row's weight is 1", Row.Weight == 1.0f},
		{"the PCG row is otherwise empty", Row.Mesh.IsNull() && Row.MaxSizeM == 0.0f && !Row.bSimReady && Row.Category.IsNone()},
		{"dimensions are zero", Record->DimensionsM == FVector::ZeroVector},
		{"no looks, materials or tags", Record->Looks.IsEmpty() && Record->Materials.IsEmpty() && Record->GameplayTags.IsEmpty()},
		{"the soft references are null", Record->OriginalPhysicalMaterial.IsNull() && Look.Data.PhysicalMaterial.IsNull()},
		{"a new look has no data", !Look.bHasData && Look.MaterialsBySlot.IsEmpty()},
		{"the enum numbers are stored", (int32)ETeskuSimReadyLevel::SimReady == 2 && (int32)ETeskuColliderApproximation::Unknown == 7},
	};
	for (const FCase& Case : Cases) { EXPECT_TRUE(Case.bHolds) << Case.What; }
}

// Works on one record that grows step by step: materials first, then looks, slot materials and
// tags. Each block sets the state that its own checks need.
TEST_F(FTeskuAssetRecordTest, QueriesOfTheRecord)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/T/SM_Q"), {TEXT("Body")}, {});
	EXPECT_EQ(Mesh->GetAssetUserData<UTeskuAssetUserData>(), nullptr) << "a mesh this system did not import";
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	// Asked before the record has any material, so the function must cope with an empty array and
	// not reach for the first element.
	EXPECT_EQ(Utf8(Record->GetPrimaryMaterialClass()), "");
	Record->Materials = {RecordMaterial(TEXT("Metal"), TEXT("metal_brass"))};
	// RecordMaterial wrote "Metal" to both value and token. Changing the token to lower case lets
	// the exact comparison below show which of the two is returned.
	Record->Materials[0].MaterialClass.Token = TEXT("metal");
	EXPECT_EQ(Utf8(Record->GetPrimaryMaterialClass()), "Metal") << "the human value, not the token";

	FTeskuLook Empty;
	FTeskuLook Rusty;
	Rusty.Name = TEXT("Rusty");
	// Has an asset id in its data but leaves bHasData off, so that a search by id which forgets
	// the flag would find it.
	FTeskuLook WithData;
	WithData.Name = TEXT("Data");
	WithData.Data.AssetId = TEXT("pbr_9");
	FTeskuLook Library;
	Library.Name = TEXT("Library");
	Library.bHasData = true;
	Library.Data.LibraryAssetId = TEXT("LIB_7");
	// The checks below compare addresses inside this array: the queries return pointers to the
	// stored looks, not copies. Such a pointer is good only until the array is changed.
	Record->Looks = {Empty, Rusty, WithData, Library};
	EXPECT_EQ(Record->FindLook(TEXT("rUSTY")), &Record->Looks[1]);
	// "Original" is a name the looks library understands, not a stored look, so the record itself
	// finds nothing for it.
	EXPECT_EQ(Record->FindLook(TEXT("Original")), nullptr);
	EXPECT_EQ(Record->FindLook(TEXT("")), &Record->Looks[0]) << "an empty name finds the look with an empty name";
	EXPECT_EQ(Record->FindLookByAssetId(TEXT("")), nullptr) << "even though a look has an empty PBR id";
	EXPECT_EQ(Record->FindLookByAssetId(TEXT("pbr_9")), nullptr) << "data ids count only for looks with data";
	// The stored id is "LIB_7", so the search covers the library id as well as the asset id and
	// ignores case.
	EXPECT_EQ(Record->FindLookByAssetId(TEXT("lib_7")), &Record->Looks[3]);

	FTeskuSlotMaterial Slot;
	Slot.SlotName = TEXT("Body");
	Record->SlotMaterials = {Slot};
	EXPECT_EQ(Record->FindSlotMaterial(TEXT("BODY")), &Record->SlotMaterials[0]);
	EXPECT_EQ(Record->FindSlotMaterial(TEXT("Lid")), nullptr);

	// The match goes one way only. A record tagged Tesku.Placement.floor has the parent
	// Tesku.Placement, but not the more specific Tesku.Placement.floor.corner.
	Record->GameplayTags = RecordTags({TEXT("Tesku.Placement.floor")});
	EXPECT_TRUE(Record->HasTag(FGameplayTag::FromName(TEXT("Tesku.Placement"))));
	EXPECT_TRUE(Record->HasTag(FGameplayTag::FromName(TEXT("Tesku.Placement.floor"))));
	EXPECT_FALSE(Record->HasTag(FGameplayTag::FromName(TEXT("Tesku.Placement.floor.corner"))));
	EXPECT_FALSE(Record->HasTag(FGameplayTag()));
}
