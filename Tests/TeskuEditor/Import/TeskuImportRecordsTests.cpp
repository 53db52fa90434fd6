// The import's value records: defaults, the reply JSON of a result, texture lookup, minted
// packages and triangle counts.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuTriangleCount.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

namespace
{
	// Condensed printing leaves out all optional whitespace, so the tests can compare the reply as
	// one exact string, key order included.
	std::string ImportRecordsJson(const FTeskuImportResult& Result)
	{
		FString Text;
		FJsonSerializer::Serialize(Result.ToJson(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}
}

// Pins the values a caller gets without setting anything. Several flags share one EXPECT, so a
// failure there names the group and not the single flag.
TEST(TeskuImportRecords, DefaultOptionsImportFromTheLibraryAndPlaceOneActor)
{
	const FTeskuImportOptions Options;
	EXPECT_EQ(Utf8(Options.Origin), "library");
	EXPECT_TRUE(Options.bSpawn && Options.bSave && Options.bSelectAndFocus && Options.bMergeAsLook);
	EXPECT_FALSE(Options.bReimportExisting || Options.bKeepParts || Options.bSetOnGround || Options.bAlignToSurface);
	EXPECT_EQ(Options.Copies, 1);
	EXPECT_EQ(Options.Location, FVector::ZeroVector);
	EXPECT_EQ(Options.Rotation, FRotator::ZeroRotator);
	EXPECT_TRUE(Options.AssetId.IsEmpty() && Options.ContentRoot.IsEmpty() && Options.ReimportTarget.IsEmpty() && Options.EnrichedAt.IsEmpty());

	const FTeskuUsdAssetInfo Info;
	EXPECT_EQ(Info.MetersPerUnit, 1.0);
	EXPECT_EQ(Info.KilogramsPerUnit, 1.0);
	EXPECT_EQ(Info.RootScale, 1.0);
	// A damping of 0 is a real setting, so the default of -1 lets an unset value be told apart
	// from it.
	EXPECT_EQ(Info.LinearDamping, -1.0f);
	EXPECT_EQ(Info.AngularDamping, -1.0f);
	EXPECT_FALSE(Info.BoundsM.IsValid);
	EXPECT_EQ(Info.SimReadyLevel, ETeskuSimReadyLevel::VisualOnly);
	const FTeskuUsdMaterialSlot Slot;
	EXPECT_EQ(Slot.BaseColor, FLinearColor(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(Slot.Roughness, 0.5f);
	EXPECT_EQ(Slot.Ior, 1.5f);
	EXPECT_EQ(FTeskuUsdCollider().Approximation, ETeskuColliderApproximation::Unknown);
	EXPECT_TRUE(FTeskuUsdCollider().bEnabled);
	EXPECT_EQ(FTeskuUsdTexture().Scale, 1.0f);
	// Validity depends on the hash being filled in, not on its length: "ab" is enough.
	EXPECT_FALSE(FTeskuGeometryKey().IsValid());
	FTeskuGeometryKey Key;
	Key.Hash = TEXT("ab");
	EXPECT_TRUE(Key.IsValid());
}

// The untouched result is compared as a whole, which fixes all its keys and their order; the
// filled one is searched for the fragments that differ.
TEST(TeskuImportRecords, ResultJsonHasItsKeysInOrder)
{
	// Two rules show here: "look" and "renamed_from" are left out while they are empty, and
	// "asset_paths" falls back to a list holding AssetPath, even when that path is itself empty.
	const FTeskuImportResult Default;
	EXPECT_EQ(ImportRecordsJson(Default),
		R"({"asset_path":"","package_folder":"","display_name":"","material_paths":[],"texture_paths":[],"physical_material_path":"",)"
		R"("actors":[],"actor_paths":[],"dimensions_m":{"x":0,"y":0,"z":0},"units":"m","sim_ready":"visual_only","minted":false,)"
		R"("reused_existing":false,"added_as_look":false,"updated_in_place":false,"asset_paths":[""],"entities":[],"kept_parts":false,)"
		R"("ground_offset_m":0,"triangles":0,"nanite":false,"warnings":[]})");

	FTeskuImportResult Result;
	Result.AssetPath = TEXT("/Game/Tesku/P/Mug/SM_Mug.SM_Mug");
	// Differs from AssetPath on purpose, so the output reveals whether the list or the single path
	// was written.
	Result.AssetPaths = {TEXT("/Game/A.A"), TEXT("/Game/B.B")};
	Result.Look = TEXT("Rusty");
	Result.RenamedFrom = TEXT("Mug");
	Result.bAddedAsLook = true;
	Result.DimensionsM = FVector(0.5, 0.25, 1.0);
	FTeskuImportEntity Entity;
	Entity.Name = TEXT("Lid");
	// An entity's location is written as an array while the dimensions are an object with x, y and
	// z; whole numbers lose their decimals, so -2.0 appears as -2.
	Entity.LocationM = FVector(1.5, -2.0, 0.0);
	Result.Entities.Add(Entity);
	Result.Warnings = {TEXT("first"), TEXT("second")};
	const std::string Json = ImportRecordsJson(Result);
	// The fragment includes both neighbours, so it checks where the two optional keys are inserted
	// as well as their values.
	EXPECT_NE(Json.find(R"("added_as_look":true,"look":"Rusty","renamed_from":"Mug","updated_in_place":false,)"), std::string::npos) << Json;
	EXPECT_NE(Json.find(R"("asset_paths":["/Game/A.A","/Game/B.B"])"), std::string::npos) << "the list, not the first path: " << Json;
	EXPECT_NE(Json.find(R"("entities":[{"name":"Lid","asset_path":"","actor_path":"","geometry_actor_path":"","location_m":[1.5,-2,0]}])"),
		std::string::npos) << Json;
	EXPECT_NE(Json.find(R"("dimensions_m":{"x":0.5,"y":0.25,"z":1})"), std::string::npos) << Json;
	EXPECT_NE(Json.find(R"("warnings":["first","second"])"), std::string::npos) << Json;
}

// 7 matches none of the named levels and must fall back to visual_only, the lowest claim, instead
// of giving an empty string.
TEST(TeskuImportRecords, SimReadyTextForEveryStoredNumber)
{
	const TPair<uint8, const char*> Cases[] = {{0, "visual_only"}, {1, "colliders_only"}, {2, "sim_ready"}, {7, "visual_only"}};
	for (const auto& Case : Cases)
	{
		FTeskuImportResult Result;
		Result.SimReadyLevel = (ETeskuSimReadyLevel)Case.Key;
		EXPECT_EQ(Utf8(Result.ToJson()->GetStringField(TEXT("sim_ready"))), Case.Value) << (int32)Case.Key;
	}
}

// The lookup returns a pointer into the slot's own array, or null when no texture has the channel.
TEST(TeskuImportRecords, FindTextureIgnoresCaseAndIsMintedFollowsTheEnrichment)
{
	FTeskuUsdMaterialSlot Slot;
	EXPECT_EQ(Slot.FindTexture(TEXT("albedo")), nullptr);
	FTeskuUsdTexture Normal;
	Normal.Channel = TEXT("normal");
	FTeskuUsdTexture Albedo;
	Albedo.Channel = TEXT("albedo");
	Albedo.Path = TEXT("first");
	// Same channel, other path: the first entry in the array has to win, so the order of Textures
	// matters.
	FTeskuUsdTexture Second = Albedo;
	Second.Path = TEXT("second");
	Slot.Textures = {Normal, Albedo, Second};
	// Stops the test here on a null result, as the next line dereferences it.
	ASSERT_NE(Slot.FindTexture(TEXT("ALBEDO")), nullptr);
	EXPECT_EQ(Utf8(Slot.FindTexture(TEXT("ALBEDO"))->Path), "first");
	EXPECT_EQ(Slot.FindTexture(TEXT("roughness")), nullptr);
	// A null channel name must give no match rather than be read as a string.
	EXPECT_EQ(Slot.FindTexture(nullptr), nullptr);

	FTeskuUsdAssetInfo Info;
	EXPECT_FALSE(Info.IsMinted());
	// A failed parse keeps the raw text in the record, so this shows that minted follows a valid
	// parse and not the mere presence of text.
	ParseEnrichment(TEXT("{not: parsed"), Info.Enrichment);
	EXPECT_FALSE(Info.IsMinted());
	ParseEnrichment(TEXT("{\"display_name\": \"Mug\"}"), Info.Enrichment);
	EXPECT_TRUE(Info.IsMinted());
	// Copied before the move, so the moved record has something to be compared with; Info is not
	// read again afterwards.
	const FTeskuUsdAssetInfo Copy = Info;
	FTeskuUsdAssetInfo Moved = MoveTemp(Info);
	EXPECT_EQ(Utf8(Copy.Enrichment.DisplayName), "Mug");
	EXPECT_EQ(Utf8(Moved.Enrichment.RawJson), Utf8(Copy.Enrichment.RawJson));
}

// The two sources are given different counts, 24 in the description and 12 in the render data, so
// that each result tells which one was used.
TEST(TeskuImportRecords, CountTrianglesFromTheDescriptionThenRenderData)
{
	UE::Testing::UnloadPackages();
	EXPECT_EQ(CountTriangles(nullptr), 0);
	UStaticMesh* Empty = NewObject<UStaticMesh>(GetTransientPackage(), FName(TEXT("SM_Empty")));
	EXPECT_EQ(CountTriangles(Empty), 0) << "no description and no render data";

	UStaticMesh* Mesh = NewObject<UStaticMesh>(GetTransientPackage(), FName(TEXT("SM_Counted")));
	*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(10, 10, 10), TEXT("Body"));
	// The build turns the committed box into render data: six sides of two triangles give 12.
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	// Fatal, because the last count below means nothing unless the render data really holds 12.
	ASSERT_EQ(Mesh->GetNumTriangles(0), 12);
	// A larger description that was never built: the description wins while it is there.
	FMeshDescription Two;
	// The mesh attributes must exist before anything is appended, as an empty description has none
	// for the vertex positions to go into.
	FStaticMeshAttributes(Two).Register();
	FAppendSettings Append;
	// Each append adds 12 triangles, which makes 24.
	FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(1, 1, 1), TEXT("A")), Two, Append);
	FStaticMeshOperations::AppendMeshDescription(UE::Testing::MakeBox(FVector3f(2, 2, 2), FVector3f(3, 3, 3), TEXT("B")), Two, Append);
	*Mesh->CreateMeshDescription(0) = MoveTemp(Two);
	// No commit and no build came after the replacement, so the render data still holds the single
	// box.
	EXPECT_EQ(CountTriangles(Mesh), 24);
	// Removes the preferred source and leaves the built mesh, which forces the fallback.
	Mesh->ClearMeshDescriptions();
	EXPECT_EQ(CountTriangles(Mesh), 12) << "render LOD 0 once the description is gone";
	UE::Testing::UnloadPackages();
}
