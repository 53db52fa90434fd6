// The record's Blueprint functions: finding it from a mesh, actor or component, fields of the kept
// enrichment, the term and tag tests, and the mesh's body settings on a component.
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "PhysicsEngine/BodySetup.h"
#include "Support/RuntimeTestSupport.h"
#include "TeskuBlueprintLibrary.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// The density is written 8500.50 with its last zero, which shows whether a field comes back as
	// written or printed anew. The member "2" sits in an object, where a number in the path has to
	// be taken as a name.
	const TCHAR* const BlueprintLibraryEnrichment = TEXT(R"({
		"display_name": "Lamp",
		"physics": {"density_kg_per_m3": 8500.50, "hollow": false, "note": null},
		"materials": [{"finish": {"token": "matte"}}, {"finish": {"token": "polished"}}],
		"conditions": [ {"token": "worn"}, "cracked" ],
		"2": "member named like a number"
	})");

	// Value and token are given separately, so that a test can match one without matching the
	// other.
	FTeskuTerm BlueprintTerm(const TCHAR* Value, const TCHAR* Token)
	{
		FTeskuTerm Term;
		Term.Value = Value;
		Term.Token = Token;
		return Term;
	}
}

using FTeskuBlueprintLibraryTest = FTeskuRuntimeTest;

// Walks a table of dotted paths through one enrichment text, then asks for the whole object, and
// last tries a null record and text that is not JSON.
TEST_F(FTeskuBlueprintLibraryTest, GetEnrichmentFieldTable)
{
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(GetTransientPackage());
	Record->RawEnrichmentJson = BlueprintLibraryEnrichment;
	struct FCase
	{
		const TCHAR* Path;
		bool bFound;
		const char* Value;
	};
	// Names ignore case and the doubled dot does no harm. In an array a segment must be a decimal
	// index in range: "+1" works, while "-1", "0x1" and 7 in an array of two do not. 4294967297 is
	// 2^32 + 1 and would wrap to the valid index 1 if it were cut to 32 bits. In "materials.1.5"
	// the dot splits the number, so 5 is looked up as a member of the second material. A JSON null
	// counts as found.
	const FCase Cases[] = {
		{TEXT("physics.density_kg_per_m3"), true, "8500.50"},
		{TEXT("PHYSICS..Density_Kg_Per_M3"), true, "8500.50"},
		{TEXT("materials.1.finish.token"), true, "polished"},
		{TEXT("materials.+1.finish.token"), true, "polished"},
		{TEXT("conditions"), true, R"([{"token":"worn"},"cracked"])"},
		{TEXT("physics.hollow"), true, "false"},
		{TEXT("physics.note"), true, ""},
		{TEXT("2"), true, "member named like a number"},
		{TEXT("physics.nope"), false, ""},
		{TEXT("materials.7"), false, ""},
		{TEXT("materials.-1"), false, ""},
		{TEXT("materials.1.5"), false, ""},
		{TEXT("materials.1.0"), false, ""},
		{TEXT("materials.99999999999"), false, ""},
		{TEXT("materials.4294967297"), false, ""},
		{TEXT("materials.1.5e0"), false, ""},
		{TEXT("materials.0x1"), false, ""},
		{TEXT("materials.finish"), false, ""},
		{TEXT("display_name.first"), false, ""},
	};
	for (const FCase& Case : Cases)
	{
		// Starts with old text so that a lookup which fails without writing its output is caught
		// by the comparison of the value.
		FString Value = TEXT("stale");
		EXPECT_EQ(UTeskuBlueprintLibrary::GetEnrichmentField(Record, Case.Path, Value), Case.bFound) << Utf8(Case.Path);
		EXPECT_EQ(Utf8(Value), Case.Value) << Utf8(Case.Path);
	}

	FString Whole;
	ASSERT_TRUE(UTeskuBlueprintLibrary::GetEnrichmentField(Record, TEXT(""), Whole));
	// Searching backwards from position 0 makes this a test of the beginning only. The density now
	// reads 8500.5, since the whole object is printed anew, while the single field above kept
	// 8500.50.
	EXPECT_EQ(Utf8(Whole).rfind(R"({"display_name":"Lamp","physics":{"density_kg_per_m3":8500.5)", 0), 0u) << Utf8(Whole);
	EXPECT_EQ(Whole.Find(TEXT("\n")), INDEX_NONE) << "condensed";
	EXPECT_EQ(Whole.Find(TEXT("\": ")), INDEX_NONE) << "condensed";

	// Set again to old text: a call without a record must clear the output too, not just return
	// false.
	FString Value = TEXT("stale");
	EXPECT_FALSE(UTeskuBlueprintLibrary::GetEnrichmentField(nullptr, TEXT(""), Value));
	EXPECT_TRUE(Value.IsEmpty());
	// Python style quotes and True do not parse as JSON. The function answers false, as it does
	// for a field that does not exist.
	Record->RawEnrichmentJson = TEXT("{'python': True}");
	EXPECT_FALSE(UTeskuBlueprintLibrary::GetEnrichmentField(Record, TEXT("python"), Value)) << "not JSON";
	Record->RawEnrichmentJson.Empty();
	EXPECT_FALSE(UTeskuBlueprintLibrary::GetEnrichmentField(Record, TEXT(""), Value));
}

// Looks up one record through its mesh, an actor and a component, then runs the condition,
// placement, material and tag tests on the actor.
TEST_F(FTeskuBlueprintLibraryTest, FindingTheRecordAndTheTermTests)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/B/SM_Chair"), {TEXT("Body")}, {});
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	Record->Conditions = {BlueprintTerm(TEXT("Cracked paint"), TEXT("cracked")), BlueprintTerm(TEXT(""), TEXT(""))};
	Record->Placements = {BlueprintTerm(TEXT("On a table"), TEXT("tabletop"))};
	// Class, substrate and finish each have a different token, so the table can show that
	// HasMaterial looks at the first two and leaves out the finish.
	FTeskuMaterialInfo Brass;
	Brass.MaterialClass = BlueprintTerm(TEXT("Metal"), TEXT("metal"));
	Brass.Substrate = BlueprintTerm(TEXT("Brass"), TEXT("metal_brass"));
	Brass.Finish = BlueprintTerm(TEXT("Polished"), TEXT("polished"));
	Record->Materials = {Brass};
	Record->GameplayTags.AddTag(FGameplayTag::FromName(TEXT("Tesku.Category.furniture.chair")));

	// Actors can only be spawned into a world, so the test makes one in a package of its own.
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/B/Map")), false);
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>();
	ASSERT_NE(Actor, nullptr);
	Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	// Never given a mesh, so it stands for an actor on which no record can be found.
	AStaticMeshActor* Plain = World->SpawnActor<AStaticMeshActor>();

	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuData(Mesh), Record);
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuData(nullptr), nullptr);
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuDataOfActor(Actor), Record) << "the same record as the mesh's";
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuDataOfActor(Plain), nullptr);
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuDataOfActor(nullptr), nullptr);
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuDataOfComponent(Actor->GetStaticMeshComponent()), Record);
	EXPECT_EQ(UTeskuBlueprintLibrary::GetTeskuDataOfComponent(nullptr), nullptr);

	struct FCase
	{
		const char* What;
		bool bActual;
		bool bExpected;
	};
	// The library is called while this table is built, so the mesh, its record and both actors
	// have to be complete before this point. A text matches only as a whole against a term's value
	// or token, with case ignored: "CRACKED" fits, "crack" and " cracked" do not.
	const FCase Cases[] = {
		{"condition by token", UTeskuBlueprintLibrary::HasCondition(Actor, TEXT("CRACKED")), true},
		{"condition by value", UTeskuBlueprintLibrary::HasCondition(Actor, TEXT("cracked PAINT")), true},
		{"condition text is not trimmed", UTeskuBlueprintLibrary::HasCondition(Actor, TEXT(" cracked")), false},
		{"an empty condition never matches", UTeskuBlueprintLibrary::HasCondition(Actor, TEXT("")), false},
		{"a part of a word is no match", UTeskuBlueprintLibrary::HasCondition(Actor, TEXT("crack")), false},
		{"placement by token", UTeskuBlueprintLibrary::HasPlacement(Actor, TEXT("TableTop")), true},
		{"material by class", UTeskuBlueprintLibrary::HasMaterial(Actor, TEXT("metal")), true},
		{"material by substrate", UTeskuBlueprintLibrary::HasMaterial(Actor, TEXT("Metal_Brass")), true},
		{"the finish is not a material", UTeskuBlueprintLibrary::HasMaterial(Actor, TEXT("polished")), false},
		{"a parent tag", UTeskuBlueprintLibrary::HasTeskuTag(Actor, FGameplayTag::FromName(TEXT("Tesku.Category.furniture"))), true},
		{"an invalid tag", UTeskuBlueprintLibrary::HasTeskuTag(Actor, FGameplayTag()), false},
		{"an actor without a record", UTeskuBlueprintLibrary::HasCondition(Plain, TEXT("cracked")), false},
		{"no actor", UTeskuBlueprintLibrary::HasPlacement(nullptr, TEXT("tabletop")), false},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Case.bActual, Case.bExpected) << Case.What; }
}

// Goes through the refusals first: no component, no mesh, no record, no body setup. Only then does
// it apply the settings, so the component is still untouched when the successful call is made.
TEST_F(FTeskuBlueprintLibraryTest, ApplyTeskuBodySettingsCopiesTheMeshBody)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/B/SM_Body"), {TEXT("Body")}, {});
	UStaticMeshComponent* Component = NewComponent(Mesh);
	EXPECT_FALSE(UTeskuBlueprintLibrary::ApplyTeskuBodySettings(nullptr));
	EXPECT_FALSE(UTeskuBlueprintLibrary::ApplyTeskuBodySettings(NewObject<UStaticMeshComponent>(GetTransientPackage())));
	// The body setup has to exist before its default instance can be filled in on the next lines.
	Mesh->CreateBodySetup();
	// A reference into the mesh's own body setup, so the assignments below change the mesh and not
	// a copy. They differ from what a new body has, which makes the copying visible.
	FBodyInstance& Source = Mesh->GetBodySetup()->DefaultInstance;
	Source.bUseCCD = true;
	Source.LinearDamping = 0.4f;
	Source.AngularDamping = 0.7f;
	Source.InertiaTensorScale = FVector(2.0, 2.0, 2.0);
	Source.SleepFamily = ESleepFamily::Sensitive;
	// Set only so that the last check can prove it does not reach the component.
	Source.MassInKgOverride = 42.0f;
	// The mesh body is already filled in at this point, so the missing record is the only reason
	// for the refusal.
	EXPECT_FALSE(UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component)) << "no record: nothing changes";
	EXPECT_FALSE(Component->BodyInstance.bUseCCD);

	AddRecord(Mesh);
	UStaticMesh* Bare = NewMesh(TEXT("/Game/B/SM_Bare"), {TEXT("Body")}, {});
	// Takes the body setup away explicitly, which leaves a mesh that has a record but nothing to
	// copy from.
	Bare->SetBodySetup(nullptr);
	AddRecord(Bare);
	EXPECT_FALSE(UTeskuBlueprintLibrary::ApplyTeskuBodySettings(NewComponent(Bare))) << "no body setup";

	// Read before the call, because the check at the end is that the component's mass stays what
	// it was, not that it has a certain value.
	const float MassBefore = Component->BodyInstance.MassInKgOverride;
	ASSERT_TRUE(UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component));
	const FBodyInstance& Body = Component->BodyInstance;
	EXPECT_TRUE(Body.bUseCCD);
	EXPECT_EQ(Body.LinearDamping, 0.4f);
	EXPECT_EQ(Body.AngularDamping, 0.7f);
	EXPECT_EQ(Body.InertiaTensorScale, FVector(2.0, 2.0, 2.0));
	EXPECT_EQ(Body.SleepFamily, ESleepFamily::Sensitive);
	EXPECT_EQ(Body.MassInKgOverride, MassBefore) << "the mass follows the physical material, it is not copied";
}
