// The checks of an imported mesh (collision, physical material, UVs, textures, size, review) and
// the editor's data validation through them: errors fail, warnings are shown except on save.
#include "ImportedTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "EditorValidatorSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/BoxElem.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"
#include "Validation/TeskuAssetValidation.h"

namespace
{
	// Joins the issue codes in the order CheckMesh gives them, with ! after an error and nothing
	// after a warning. An expected string thus fixes codes, severity and order together, and an
	// empty one means no issues.
	std::string ValidationCodes(const UStaticMesh* Mesh)
	{
		TArray<FString> Codes;
		for (const FTeskuAssetIssue& Issue : FTeskuAssetValidation::CheckMesh(Mesh)) { Codes.Add(Issue.Code + (Issue.IsError() ? TEXT("!") : TEXT(""))); }
		return Utf8(FString::Join(Codes, TEXT(" ")));
	}

	UTexture2D* ValidationTexture(const TCHAR* Name, int32 Width, int32 Height)
	{
		UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(*(FString(TEXT("/Game/Tesku/P/Tex/")) + Name)), FName(Name), RF_Public | RF_Standalone);
		// One slice, one mip and a single byte per pixel, which keeps the 8192 x 4096 texture at
		// 32 MiB of source data.
		Texture->Source.Init(Width, Height, 1, 1, TSF_G8);
		return Texture;
	}

	// Holds a single texture value named BaseColor. The optional parent lets a test build a chain
	// in which a texture sits only on the parent.
	UMaterialInstanceConstant* ValidationInstance(const TCHAR* Name, UTexture* Texture, UMaterialInterface* Parent = nullptr)
	{
		UMaterialInstanceConstant* Instance =
			NewObject<UMaterialInstanceConstant>(CreatePackage(*(FString(TEXT("/Game/Tesku/P/Mat/")) + Name)), FName(Name), RF_Public | RF_Standalone);
		Instance->Parent = Parent;
		FTextureParameterValue Value;
		Value.ParameterInfo = FMaterialParameterInfo(TEXT("BaseColor"));
		Value.ParameterValue = Texture;
		Instance->TextureParameterValues.Add(Value);
		return Instance;
	}
}

class FAssetValidationTest : public FImportedTest
{
protected:
	/** A minted sim-ready 50 cm box with a box collider, a physical material and the matching size. */
	UStaticMesh* SoundMesh(const TCHAR* Name, const FLooksShape& Shape = FLooksShape::Box(FVector3f(50, 50, 50)))
	{
		UStaticMesh* Mesh = NewMesh(*(FString(TEXT("/Game/Tesku/P/V/")) + Name), Shape);
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->bMinted = true;
		Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
		// The record is in metres and the mesh in centimetres: 50 cm / 100 = 0.5 m on each axis. A
		// caller that passes another shape has to set matching dimensions, or the size check
		// reports it.
		Record->DimensionsM = FVector(0.5, 0.5, 0.5);
		Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(50.0f));
		// The physical material hangs on the body setup, so a mesh that loses its body loses this
		// too.
		Mesh->GetBodySetup()->PhysMaterial = PhysicalMaterial;
		return Mesh;
	}

	// Null for a mesh without a record; the callers here use it only on meshes from SoundMesh.
	static UTeskuAssetUserData* RecordOf(UStaticMesh* Mesh) { return Mesh->GetAssetUserData<UTeskuAssetUserData>(); }

	void SetUp() override
	{
		FImportedTest::SetUp();
		// Needs the base set-up to have run. One material serves all the meshes of a test.
		PhysicalMaterial = NewPhysicalMaterial(TEXT("/Game/Tesku/P/V/PM_V"));
	}

	UPhysicalMaterial* PhysicalMaterial = nullptr;
};

TEST_F(FAssetValidationTest, EachCheckNamesItsIssue)
{
	struct FCase
	{
		const char* What;
		TFunction<void(UStaticMesh*)> Change;
		const char* Expected;
	};
	// Each case changes a sound mesh and names all that should then be reported. The footprint
	// case compares 0.25 m with 0.5 m, and the height case 0.3 m with 0.5 m, both beyond the 25 %
	// allowed. A zero in the dimensions means they are unknown, so the 5 m beside it is not
	// compared.
	const FCase Cases[] = {
		{"sound", [](UStaticMesh*) {}, ""},
		{"early copy", [](UStaticMesh* Mesh) { RecordOf(Mesh)->bMinted = false; RecordOf(Mesh)->SimReadyLevel = ETeskuSimReadyLevel::VisualOnly; }, "not_minted"},
		{"collision removed", [](UStaticMesh* Mesh) { Mesh->GetBodySetup()->AggGeom.EmptyElements(); }, "no_collision!"},
		{"no body", [](UStaticMesh* Mesh) { Mesh->SetBodySetup(nullptr); }, "no_collision! no_physical_material"},
		{"colliders only, complex as simple",
			[](UStaticMesh* Mesh) {
				// At this level the triangle mesh may stand in for simple shapes, so an empty body
				// is accepted once complex is used as simple.
				RecordOf(Mesh)->SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
				Mesh->GetBodySetup()->AggGeom.EmptyElements();
				Mesh->GetBodySetup()->CollisionTraceFlag = CTF_UseComplexAsSimple;
			},
			""},
		{"sim ready, complex as simple",
			[](UStaticMesh* Mesh) {
				// The level stays sim ready here, so the same trace flag does not make up for the
				// missing shapes, and the error remains.
				Mesh->GetBodySetup()->AggGeom.EmptyElements();
				Mesh->GetBodySetup()->CollisionTraceFlag = CTF_UseComplexAsSimple;
			},
			"no_collision!"},
		{"visual only, no collision",
			[](UStaticMesh* Mesh) { RecordOf(Mesh)->SimReadyLevel = ETeskuSimReadyLevel::VisualOnly; Mesh->GetBodySetup()->AggGeom.EmptyElements(); }, ""},
		{"no physical material", [](UStaticMesh* Mesh) { Mesh->GetBodySetup()->PhysMaterial = nullptr; }, "no_physical_material"},
		{"footprint off", [](UStaticMesh* Mesh) { RecordOf(Mesh)->DimensionsM = FVector(0.25, 0.25, 0.5); }, "dimensions_mismatch"},
		{"height off", [](UStaticMesh* Mesh) { RecordOf(Mesh)->DimensionsM = FVector(0.5, 0.5, 0.3); }, "dimensions_mismatch"},
		{"no dimensions", [](UStaticMesh* Mesh) { RecordOf(Mesh)->DimensionsM = FVector(0.0, 5.0, 5.0); }, ""},
		{"review", [](UStaticMesh* Mesh) { RecordOf(Mesh)->bNeedsReview = true; }, "needs_review"},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// A new name for every case gives it a fresh mesh and record, so one change cannot leak
		// into the next.
		UStaticMesh* Mesh = SoundMesh(*FString::Printf(TEXT("SM_V%d"), Index++));
		Case.Change(Mesh);
		EXPECT_EQ(ValidationCodes(Mesh), Case.Expected) << Case.What;
	}

	FLooksShape NoUvs = FLooksShape::Box(FVector3f(50, 50, 50));
	// Only the UVs are dropped; the rest stays sound, so the error can come from nothing else.
	NoUvs.UVs.Reset();
	EXPECT_EQ(ValidationCodes(SoundMesh(TEXT("SM_NoUvs"), NoUvs)), "missing_uvs!");
	EXPECT_EQ(ValidationCodes(nullptr), "");
	// This mesh has no record, and so draws no issues even though it was given no collider or
	// physical material.
	EXPECT_EQ(ValidationCodes(NewMesh(TEXT("/Game/Tesku/P/V/SM_Plain"), FLooksShape::Box(FVector3f(5, 5, 5)))), "");
}

TEST_F(FAssetValidationTest, TheMessagesCarryTheirNumbers)
{
	// 100 x 100 x 50 cm against 0.5 m each way: the height agrees, the footprint is 100 % off.
	UStaticMesh* Mesh = SoundMesh(TEXT("SM_Wide"), FLooksShape::Box(FVector3f(100, 100, 50)));
	// Two reasons, to show how the message joins them with a semicolon.
	RecordOf(Mesh)->bNeedsReview = true;
	RecordOf(Mesh)->ReviewReasons = {TEXT("a"), TEXT("b")};
	// The width of 8192 is over the limit of 4096, while the height is exactly at it.
	UTexture2D* Big = ValidationTexture(TEXT("T_Big"), 8192, 4096);
	UTexture2D* Normal = ValidationTexture(TEXT("T_Bump"), 64, 64);
	// The compression setting marks this as a normal map. The green channel is left unflipped,
	// which is what the check looks for.
	Normal->CompressionSettings = TC_Normalmap;
	// The normal map sits only on the parent, under the same BaseColor name that the slot's
	// instance overrides. Its being reported shows that the parent chain is walked and overridden
	// values are still checked.
	UMaterialInstanceConstant* Parent = ValidationInstance(TEXT("MI_Parent"), Normal);
	// The big texture twice over, in the slot's instance and its parent's: listed once.
	Parent->TextureParameterValues.Add(Parent->TextureParameterValues[0]);
	// Copying the first entry keeps its parameter info; only the texture is replaced, so the
	// parent now holds both textures.
	Parent->TextureParameterValues.Last().ParameterValue = Big;
	Mesh->SetMaterial(0, ValidationInstance(TEXT("MI_Slot"), Big, Parent));

	const TArray<FTeskuAssetIssue> Issues = FTeskuAssetValidation::CheckMesh(Mesh);
	TArray<FString> Lines;
	for (const FTeskuAssetIssue& Issue : Issues) { Lines.Add(Issue.Code + TEXT(": ") + Issue.Message); }
	// The full text is compared, so the wording, the rounding to two decimals and the order of the
	// checks are all fixed here.
	EXPECT_EQ(Utf8(FString::Join(Lines, TEXT("\n"))),
		"texture_too_large: T_Big is 8192x4096, over 4096 px: set a Max Texture Size or a texture LOD group.\n"
		"normal_not_flipped: T_Bump is a normal map without Flip Green Channel: Tesku normals are OpenGL-style (Y+), Unreal's are DirectX-style.\n"
		"dimensions_mismatch: Tesku says 0.50 x 0.50 x 0.50 m but the mesh is 1.00 x 1.00 x 0.50 m (more than 25% off).\n"
		"needs_review: Tesku flagged this asset for review: a; b");
	ASSERT_EQ(Issues.Num(), 4);
	EXPECT_EQ(Utf8(Issues[3].ToJson()->GetStringField(TEXT("severity"))), "warning");

	// Flipping the channel and correcting the dimensions removes two of the four issues. The large
	// texture and the review flag remain, and without reasons the review message ends in a full
	// stop.
	Normal->bFlipGreenChannel = true;
	RecordOf(Mesh)->ReviewReasons.Reset();
	RecordOf(Mesh)->DimensionsM = FVector(1.0, 1.0, 0.5);
	EXPECT_EQ(ValidationCodes(Mesh), "texture_too_large needs_review");
	EXPECT_EQ(Utf8(FTeskuAssetValidation::CheckMesh(Mesh).Last().Message), "Tesku flagged this asset for review.");
	// Width and depth in the other order than X and Y are no mismatch.
	UStaticMesh* Long = SoundMesh(TEXT("SM_Long"), FLooksShape::Box(FVector3f(100, 40, 50)));
	// The mesh is 1.0 x 0.4 m on X and Y and the record says 0.4 x 1.0, so the two footprint sides
	// must be matched regardless of their order.
	RecordOf(Long)->DimensionsM = FVector(0.4, 1.0, 0.5);
	EXPECT_EQ(ValidationCodes(Long), "");
}

TEST_F(FAssetValidationTest, TheEditorsValidationFailsErrorsAndHidesWarningsOnSave)
{
	UEditorValidatorSubsystem* Validation = GEditor->GetEditorSubsystem<UEditorValidatorSubsystem>();
	ASSERT_NE(Validation, nullptr);
	UStaticMesh* Mesh = SoundMesh(TEXT("SM_Crate"));
	// The review flag is the mesh's only issue, and it is a warning, so the result can stay valid
	// while the number of messages changes.
	RecordOf(Mesh)->bNeedsReview = true;
	// The subsystem takes registry data in this call, so the new mesh has to be found by its path
	// first.
	const FAssetData Asset = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	ASSERT_TRUE(Asset.IsValid());

	struct FCase
	{
		EDataValidationUsecase Usecase;
		int32 Warnings;
	};
	// The result is the same for all three uses; only a save leaves the warning out.
	for (const FCase& Case : {FCase{EDataValidationUsecase::Manual, 1}, FCase{EDataValidationUsecase::Commandlet, 1}, FCase{EDataValidationUsecase::Save, 0}})
	{
		// A context gathers the issues of each validation run with it, so every case needs its own
		// for the counts to hold.
		FDataValidationContext Context(false, Case.Usecase, {});
		EXPECT_EQ(Validation->IsAssetValidWithContext(Asset, Context), EDataValidationResult::Valid) << (int32)Case.Usecase;
		EXPECT_EQ((int32)Context.GetNumWarnings(), Case.Warnings) << (int32)Case.Usecase;
		EXPECT_EQ(Context.GetNumErrors(), 0u);
	}
	FDataValidationContext Shown(false, EDataValidationUsecase::Manual, {});
	Validation->IsAssetValidWithContext(Asset, Shown);
	ASSERT_EQ(Shown.GetIssues().Num(), 1);
	// The validator puts the issue code before the message, so a reader can tell which check
	// spoke.
	EXPECT_EQ(Utf8(Shown.GetIssues()[0].Message.ToString()), "Tesku (needs_review): Tesku flagged this asset for review.");

	Mesh->GetBodySetup()->AggGeom.EmptyElements();
	// Validated as a save on purpose: hiding warnings there must not hide errors, so the missing
	// collision still makes the mesh invalid.
	FDataValidationContext Broken(false, EDataValidationUsecase::Save, {});
	EXPECT_EQ(Validation->IsObjectValidWithContext(Mesh, Broken), EDataValidationResult::Invalid);
	ASSERT_EQ(Broken.GetNumErrors(), 1u);
	EXPECT_TRUE(Broken.GetIssues()[0].Message.ToString().StartsWith(TEXT("Tesku (no_collision): ")));

	// Restoring the shape makes the mesh valid again, which shows that each run looks at the mesh
	// as it now is and keeps no earlier result.
	Mesh->GetBodySetup()->AggGeom.BoxElems.Add(FKBoxElem(50.0f));
	FDataValidationContext Rebuilt(false, EDataValidationUsecase::Manual, {});
	EXPECT_EQ(Validation->IsObjectValidWithContext(Mesh, Rebuilt), EDataValidationResult::Valid);

	// A mesh without the record is not this validator's.
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tesku/P/V/SM_Plain"), FLooksShape::Box(FVector3f(5, 5, 5)));
	FDataValidationContext Other(false, EDataValidationUsecase::Manual, {});
	// NotValidated differs from Valid: nothing took on the mesh, and so no issues may be added
	// either.
	EXPECT_EQ(Validation->IsObjectValidWithContext(Plain, Other), EDataValidationResult::NotValidated);
	EXPECT_TRUE(Other.GetIssues().IsEmpty());
}
