// validate_tesku_assets through the registry: the report per mesh and its counts, meshes without
// the record, every imported mesh with all, the parent materials extending the message, the
// boundaries of the size checks, a repair by apply_sim_ready, and nothing dirtied.
#include "SimReadyToolTest.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/BoxElem.h"
#include "TeskuAssetUserData.h"
#include "UObject/Package.h"

// Checks the report of validate_tesku_assets by building meshes in memory, running the tool
// through Result and comparing the JSON it returns. Sound makes a mesh that draws no issue, and a
// test then spoils the property it is about before the tool runs. Codes and Joined reduce an
// entry's issues to one line of text, so a single comparison fixes both which issues are reported
// and their order. Severity matters as well: errors turn ok to false, warnings leave it true.
class FValidateToolTest : public FSimReadyToolTest
{
protected:
	/** A minted sim-ready box of the size (cm) with a box collider, a physical material and its size recorded. */
	UStaticMesh* Sound(const TCHAR* Name, const FVector3f& SizeCm = FVector3f(50, 50, 50))
	{
		// The name goes into the folder, the mesh and the material alike: "Good" gives
		// /Game/Tesku/P/Good/SM_Good. The requests in the tests spell these paths out, so a change
		// here must be made there too.
		const FString Folder = FString(TEXT("/Game/Tesku/P/")) + Name;
		UStaticMesh* Mesh = NewMesh(*(Folder + TEXT("/SM_") + Name), FLooksShape::Box(SizeCm));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = Name;
		Record->bMinted = true;
		Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
		// The record is in metres and the mesh in centimetres, so 50 becomes 0.5. The two must
		// agree here, or each mesh would start out with dimensions_mismatch.
		Record->DimensionsM = FVector(SizeCm) * 0.01;
		Record->Physics.Approximations = {ETeskuColliderApproximation::BoundingCube};
		// The collider stays a 50 cm cube whatever SizeCm is. The size cases rely on the tool
		// raising nothing about that difference.
		Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(50.0f));
		Mesh->GetBodySetup()->PhysMaterial = NewPhysicalMaterial(*(Folder + TEXT("/PM_") + Name));
		return Mesh;
	}

	static TArray<FString> Codes(const TSharedPtr<FJsonObject>& Entry)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FJsonValue>& Issue : Entry->GetArrayField(TEXT("issues"))) { Out.Add(Issue->AsObject()->GetStringField(TEXT("code"))); }
		return Out;
	}

	// A mesh without issues gives the empty string, which the tables below use for "nothing
	// reported".
	static std::string Joined(const TArray<FString>& Texts) { return Utf8(FString::Join(Texts, TEXT(" "))); }
};

TEST_F(FValidateToolTest, ReportsEachMeshAndCountsFailuresWarningsAndOthers)
{
	UStaticMesh* Good = Sound(TEXT("Good"));
	UStaticMesh* Broken = Sound(TEXT("Broken"));
	// A sim-ready mesh without collider elements is the one error in this test; the two changes to
	// the record below only give warnings.
	Broken->GetBodySetup()->AggGeom.EmptyElements();
	UTeskuAssetUserData* Record = Broken->GetAssetUserData<UTeskuAssetUserData>();
	// Only the record doubles, from 0.5 m to 1 m a side, while the mesh keeps its 50 cm.
	Record->DimensionsM *= 2.0;
	Record->bNeedsReview = true;
	Record->ReviewReasons = {TEXT("odd scale"), TEXT("thin legs")};
	UStaticMesh* Early = Sound(TEXT("Early"));
	Early->GetAssetUserData<UTeskuAssetUserData>()->bMinted = false;
	Early->GetAssetUserData<UTeskuAssetUserData>()->SimReadyLevel = ETeskuSimReadyLevel::VisualOnly;
	Early->GetBodySetup()->AggGeom.EmptyElements();
	Early->GetBodySetup()->PhysMaterial = nullptr;

	// Building the meshes may leave their packages dirty. With the flags cleared here, a dirty
	// package after the call can only be the tool's doing.
	for (UStaticMesh* Mesh : {Good, Broken, Early}) { Mesh->GetPackage()->SetDirtyFlag(false); }
	// Good is asked for twice, first by package path and last by full object path. Both spellings
	// have to resolve to the same mesh for four entries to come back from five paths.
	const TSharedPtr<FJsonObject> Out = Result(TEXT("validate_tesku_assets"),
		R"({"asset_paths": ["/Game/Tesku/P/Good/SM_Good", "/Game/Tesku/P/Broken/SM_Broken", "/Game/Tesku/P/Early/SM_Early", "/Engine/BasicShapes/Cube.Cube",)"
		R"( "/Game/Tesku/P/Good/SM_Good.SM_Good"]})");
	const TArray<TSharedPtr<FJsonValue>>& Assets = Out->GetArrayField(TEXT("assets"));
	ASSERT_EQ(Assets.Num(), 4) << "a mesh named twice is looked at once";
	// The whole entry is compared as text, so an added, renamed or reordered field fails here too.
	EXPECT_EQ(JsonText(Assets[0]->AsObject()),
		R"({"asset_path":"/Game/Tesku/P/Good/SM_Good.SM_Good","name":"SM_Good","tesku":true,"ok":true,"errors":0,"warnings":0,"issues":[]})");
	EXPECT_EQ(Joined(Codes(Assets[1]->AsObject())), "no_collision dimensions_mismatch needs_review");
	EXPECT_FALSE(Assets[1]->AsObject()->GetBoolField(TEXT("ok")));
	EXPECT_EQ(Assets[1]->AsObject()->GetIntegerField(TEXT("errors")), 1);
	EXPECT_EQ(Assets[1]->AsObject()->GetIntegerField(TEXT("warnings")), 2);
	// Index 2 is needs_review, the last of the three codes above. The recorded reasons are joined
	// with "; " in their stored order.
	EXPECT_EQ(JsonText(Assets[1]->AsObject()->GetArrayField(TEXT("issues"))[2]->AsObject()),
		R"({"code":"needs_review","severity":"warning","message":"Tesku flagged this asset for review: odd scale; thin legs"})");
	EXPECT_EQ(Joined(Codes(Assets[2]->AsObject())), "not_minted") << "an unminted visual-only asset is not asked for collision or a material";
	// Without a record the entry has no errors or warnings field at all, unlike the entry of Good,
	// and still counts as ok.
	EXPECT_EQ(JsonText(Assets[3]->AsObject()), R"({"asset_path":"/Engine/BasicShapes/Cube.Cube","name":"Cube","tesku":false,"ok":true,"issues":[]})");

	EXPECT_EQ(Out->GetIntegerField(TEXT("checked")), 4);
	EXPECT_EQ(Out->GetIntegerField(TEXT("failed")), 1);
	// This counts meshes, not warnings: Broken alone has two of them.
	EXPECT_EQ(Out->GetIntegerField(TEXT("with_warnings")), 1);
	EXPECT_EQ(Out->GetIntegerField(TEXT("not_tesku")), 1);
	EXPECT_FALSE(Out->GetBoolField(TEXT("ok")));
	EXPECT_TRUE(Out->HasField(TEXT("parent_materials")));
	// rfind with position 0 tests for a prefix. The text about the parent materials may follow and
	// is left open here.
	EXPECT_TRUE(Utf8(Out->GetStringField(TEXT("message"))).rfind("Checked 4 asset(s): 1 failed, 1 with warnings.", 0) == 0);
	for (UStaticMesh* Mesh : {Good, Broken, Early}) { EXPECT_FALSE(Mesh->GetPackage()->IsDirty()) << Utf8(Mesh->GetName()); }

	// apply_sim_ready rebuilds the collision; the error is gone.
	Result(TEXT("apply_sim_ready"), R"({"asset_path": "/Game/Tesku/P/Broken/SM_Broken", "what": ["collision"]})");
	// Rebuilding the collision touches neither the recorded size nor the review flag, so both
	// warnings remain, and ok is true all the same.
	const TSharedPtr<FJsonObject> Repaired = Result(TEXT("validate_tesku_assets"), R"({"asset_path": "/Game/Tesku/P/Broken/SM_Broken"})");
	EXPECT_EQ(Joined(Codes(Repaired->GetArrayField(TEXT("assets"))[0]->AsObject())), "dimensions_mismatch needs_review");
	EXPECT_TRUE(Repaired->GetBoolField(TEXT("ok")));
}

TEST_F(FValidateToolTest, AllListsEveryImportedMeshAndNothingIsNoError)
{
	// Naming no target is a success with an empty list, not an error.
	EXPECT_EQ(JsonText(Result(TEXT("validate_tesku_assets"), "{}")->TryGetField(TEXT("assets"))), "[]");
	EXPECT_TRUE(Utf8(Result(TEXT("validate_tesku_assets"), "{}")->GetStringField(TEXT("message"))).rfind("Checked 0 asset(s): 0 failed, 0 with warnings.", 0) == 0);

	// Zeta is made and saved before Alpha, yet Alpha is expected first, so the listing cannot
	// simply follow the order of creation.
	for (const TCHAR* Name : {TEXT("Zeta"), TEXT("Alpha")})
	{
		UStaticMesh* Mesh = Sound(Name);
		ASSERT_TRUE(Save(Mesh));
		ASSERT_TRUE(Save(Mesh->GetBodySetup()->PhysMaterial));
	}
	// This mesh gets no record from AddRecord, and the listing below has to leave it out although
	// it lies under the same folder.
	ASSERT_TRUE(Save(NewMesh(TEXT("/Game/Tesku/P/Plain/SM_Plain"), FLooksShape::Box(FVector3f(5, 5, 5)))));
	// The target parameters play no part with all.
	const TSharedPtr<FJsonObject> Out = Result(TEXT("validate_tesku_assets"), R"({"all": true, "asset_paths": ["/Engine/BasicShapes/Cube.Cube"]})");
	TArray<FString> Paths;
	for (const TSharedPtr<FJsonValue>& Asset : Out->GetArrayField(TEXT("assets"))) { Paths.Add(Asset->AsObject()->GetStringField(TEXT("asset_path"))); }
	EXPECT_EQ(Joined(Paths), "/Game/Tesku/P/Alpha/SM_Alpha.SM_Alpha /Game/Tesku/P/Zeta/SM_Zeta.SM_Zeta");
	EXPECT_TRUE(Out->GetBoolField(TEXT("ok")));

	// A target that is named but not found is an error, in contrast to the empty request at the
	// top of this test.
	EXPECT_EQ(Utf8(Run(TEXT("validate_tesku_assets"), R"({"object_names": ["Nobody"]})").Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))),
		"object_not_found");
}

TEST_F(FValidateToolTest, SizeChecksStopAtTheirBoundaries)
{
	struct FCase
	{
		const char* What;
		FVector3f MeshCm;
		// Metres, while MeshCm beside it is in centimetres.
		FVector RecordedM;
		int32 TextureWidth;
		int32 TextureHeight;
		const char* Codes;
	};
	// A swapped footprint of 50 by 100 against 1.0 by 0.5 m is no mismatch. For the height, 110
	// against 80 cm is 1.375 times and reported, while 100 against 80 is exactly 1.25 times and
	// still passes, so the limit itself is allowed. The same holds for textures: 4096 passes, 4097
	// on one side does not.
	const FCase Cases[] = {
		{"sides swapped", FVector3f(50, 100, 80), FVector(1.0, 0.5, 0.8), 16, 16, ""},
		{"taller by 37.5%", FVector3f(100, 50, 110), FVector(1.0, 0.5, 0.8), 16, 16, "dimensions_mismatch"},
		{"taller by exactly 25%", FVector3f(100, 50, 100), FVector(1.0, 0.5, 0.8), 16, 16, ""},
		{"4096 square", FVector3f(50, 50, 50), FVector(0.5, 0.5, 0.5), 4096, 4096, ""},
		{"4097 wide", FVector3f(50, 50, 50), FVector(0.5, 0.5, 0.5), 4097, 16, "texture_too_large"},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// A new name for each case gives it packages of its own, so no case meets the mesh,
		// texture or instance of an earlier one.
		const FString Name = FString::Printf(TEXT("Size%d"), Index++);
		UStaticMesh* Mesh = Sound(*Name, Case.MeshCm);
		Mesh->GetAssetUserData<UTeskuAssetUserData>()->DimensionsM = Case.RecordedM;
		UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(*(TEXT("/Game/Tesku/P/Tex/T_") + Name)), FName(*(TEXT("T_") + Name)), RF_Public | RF_Standalone);
		// One slice, one mip and one byte per pixel keep the largest case, 4096 by 4096, at 16
		// MiB.
		Texture->Source.Init(Case.TextureWidth, Case.TextureHeight, 1, 1, TSF_G8);
		UMaterialInstanceConstant* Instance =
			NewObject<UMaterialInstanceConstant>(CreatePackage(*(TEXT("/Game/Tesku/P/Mat/MI_") + Name)), FName(*(TEXT("MI_") + Name)), RF_Public | RF_Standalone);
		// The instance is given no parent here; this override entry is what ties the texture to
		// it.
		FTextureParameterValue Value;
		Value.ParameterInfo = FMaterialParameterInfo(TEXT("BaseColor"));
		Value.ParameterValue = Texture;
		Instance->TextureParameterValues.Add(Value);
		Mesh->GetStaticMaterials()[0].MaterialInterface = Instance;

		const TSharedPtr<FJsonObject> Out = Result(TEXT("validate_tesku_assets"), "{\"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}");
		EXPECT_EQ(Joined(Codes(Out->GetArrayField(TEXT("assets"))[0]->AsObject())), Case.Codes) << Case.What;
	}
}

TEST_F(FValidateToolTest, BadParentMaterialsOnlyExtendTheMessage)
{
	Sound(TEXT("Good"));
	// The settings live in the class default object, which the whole process shares, so the tool
	// sees this path without it being passed in the request.
	GetMutableDefault<UTeskuProjectSettings>()->ParentMaterial = FSoftObjectPath(TEXT("/Game/Nowhere/M_Gone.M_Gone"));
	const TSharedPtr<FJsonObject> Out = Result(TEXT("validate_tesku_assets"), R"({"asset_path": "/Game/Tesku/P/Good/SM_Good"})");
	const TSharedPtr<FJsonObject> Parents = Out->GetObjectField(TEXT("parent_materials"));
	// Stops the test if the parent materials pass, because the checks below would then prove
	// nothing about bad ones.
	ASSERT_FALSE(Parents->GetBoolField(TEXT("ok")));
	EXPECT_TRUE(Out->GetBoolField(TEXT("ok"))) << "the assets alone decide ok";
	EXPECT_EQ(Out->GetIntegerField(TEXT("failed")), 0);
	// The full message is the usual summary, one space, and then the parents' own message
	// unchanged.
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("message"))), "Checked 1 asset(s): 0 failed, 0 with warnings. " + Utf8(Parents->GetStringField(TEXT("message"))));
	EXPECT_NE(Utf8(Parents->GetStringField(TEXT("message"))).find("/Game/Nowhere/M_Gone.M_Gone"), std::string::npos);
}
