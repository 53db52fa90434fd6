// The checks before a retexture and its price: the image file, the mesh (faces, UVs, texture
// sizes, colour textures), where the look goes, the result words, and the credits from the
// account's two price documents.
#include <fstream>
#include "Components/StaticMeshComponent.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "TextureFixture.h"
#include "Texture/TeskuMeshTarget.h"
#include "Texture/TeskuRetextureChecks.h"

namespace
{
	using FRetextureChecksTest = FTextureFixture;

	// Folds a result into one string, the path on success or "code: message" on failure, so that a
	// table can hold both kinds of expectation in one column.
	std::string Outcome(const TValueOrError<FString, FTeskuError>& Checked)
	{
		return Checked.HasError() ? Utf8(Checked.GetError().Code + TEXT(": ") + Checked.GetError().Message) : Utf8(Checked.GetValue());
	}

	// Null text gives a null object, which stands for a price document that was not fetched. Text
	// that does not parse is reported as a test failure, but the test goes on.
	TSharedPtr<FJsonObject> JsonOf(const char* Text)
	{
		TSharedPtr<FJsonObject> Object;
		if (Text && !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Text))), Object)) { ADD_FAILURE() << Text; }
		return Object;
	}

	// Replaces both price documents under the state's lock. The state is a singleton that outlives
	// the test, so whoever sets prices must also clear them.
	void SetPrices(const char* Account, const char* Studio)
	{
		FTeskuAccountState& State = FTeskuAccountState::Get();
		FScopeLock Guard(&State.Lock);
		State.Pricing = JsonOf(Account);
		State.StudioPricing = JsonOf(Studio);
	}
}

TEST_F(FRetextureChecksTest, AnImageFileIsAPictureOfAtMostTheLimit)
{
	const int64 Limit = 5 * 1024 * 1024;
	auto Write = [this](const TCHAR* Name, int64 Size) {
		const FString Path = Project.Path() / Name;
		// Seeking to Size - 1 and writing one byte gives a file of exactly Size bytes without
		// filling it, so Size must be at least 1. The stream closes when the lambda returns,
		// before the check looks at the file. Since the content is no real picture, these cases
		// cover the name, existence and size only.
		std::ofstream Out(Path.ToUtf8(), std::ios::binary);
		Out.seekp(Size - 1);
		Out.put('\0');
		return Path;
	};
	const FString Exact = Write(TEXT("exact.png"), Limit);
	// One byte past the limit, beside a file of exactly the limit, pins the comparison: equal is
	// accepted and only greater is refused.
	const FString Over = Write(TEXT("over.jpg"), Limit + 1);
	const FString Upper = Write(TEXT("SHOUT.PNG"), 10);
	const FString Gif = Write(TEXT("anim.gif"), 10);
	const FString Missing = Project.Path() / TEXT("missing.webp");
	// The last case shows the order of the checks: a path with neither a known extension nor a
	// file behind it gets the extension message, not "not_found". SHOUT.PNG shows that the
	// extension's case is ignored and the path comes back as given.
	const TPair<FString, std::string> Cases[] = {
		{Exact, Utf8(Exact)},
		{Over, "invalid_params: The image is over 5 MB."},
		{Upper, Utf8(Upper)},
		{Gif, "invalid_params: Choose a .png, .jpg, .jpeg or .webp image."},
		{Missing, "not_found: No image at " + Utf8(Missing) + "."},
		{Project.Path() / TEXT("noextension"), "invalid_params: Choose a .png, .jpg, .jpeg or .webp image."},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Outcome(TeskuTexture::CheckImageFile(Case.Key, Limit)), Case.Value) << Utf8(Case.Key); }
	EXPECT_EQ(Outcome(TeskuTexture::CheckImageFile(Exact, 10 * 1024 * 1024 + 5)), Utf8(Exact));
	// The message follows the limit passed in and is cut to whole megabytes: 3 * 1024 * 1024 + 1
	// bytes is a little over 3 MB and reads "3 MB".
	EXPECT_EQ(Outcome(TeskuTexture::CheckImageFile(Over, 3 * 1024 * 1024 + 1)), "invalid_params: The image is over 3 MB.");
}

TEST_F(FRetextureChecksTest, TheMeshCheckNamesWhatBlocksARunAndWhatARunDoesByItself)
{
	UMaterial* Painted = NewBaseMaterial(TEXT("/Game/Materials/M_Painted"));
	UMaterialInstanceConstant* Textured = NewInstance(TEXT("/Game/Materials/MI_Textured"), Painted);
	// One side of 4096 is exactly the largest size allowed, so a mesh with this material passes
	// both the size check and the colour check. The cases about UVs rely on that to have no other
	// message.
	Textured->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), NewTexture(TEXT("/Game/Textures/T_Ok"), 4096, 16));
	// Overrides count only for parameters the base material declares.
	UMaterial* ManyMaps = NewBaseMaterial(TEXT("/Game/Materials/M_ManyMaps"));
	const TCHAR* HugeNames[] = {TEXT("T_Big1"), TEXT("T_Big2"), TEXT("T_Big3"), TEXT("T_Big4"), TEXT("T_Big5")};
	for (const TCHAR* Name : HugeNames)
	{
		// Each oversize texture needs a parameter of its own on the base material, otherwise its
		// override below would not be counted.
		auto* Sample = NewObject<UMaterialExpressionTextureSampleParameter2D>(ManyMaps);
		Sample->ParameterName = FName(Name);
		ManyMaps->AddExpression(Sample);
	}
	UMaterialInstanceConstant* Huge = NewInstance(TEXT("/Game/Materials/MI_Huge"), ManyMaps);
	// A small colour texture, so that the only thing wrong with this material is the size of the
	// other five.
	Huge->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), NewTexture(TEXT("/Game/Textures/T_HugeColour"), 16, 16));
	for (const TCHAR* Name : HugeNames)
	{
		// 4097 by 1 has few pixels but one side past 4096, which shows that the longer side
		// decides and not the area.
		Huge->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(FName(Name)), NewTexture(*(FString(TEXT("/Game/Textures/")) + Name), 4097, 1));
	}
	UMaterialInstanceConstant* DefaultOnly = NewInstance(TEXT("/Game/Materials/MI_DefaultOnly"), Painted);
	// This instance does have a BaseColor texture, but it is the plug-in's own default, which the
	// check treats as having none.
	DefaultOnly->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), NewTexture(TEXT("/Game/Textures/T_Tesku_Default_BC"), 4, 4));

	FLooksShape NoUvs = FLooksShape::Box(FVector3f(10, 10, 10));
	NoUvs.UVs.Reset();
	FLooksShape ZeroUvs = FLooksShape::Box(FVector3f(10, 10, 10));
	// The UV array keeps its full length here, unlike in NoUvs, so a check that only counted UVs
	// would wrongly accept this mesh.
	for (FVector2f& UV : ZeroUvs.UVs) { UV = FVector2f(0, 0); }
	const FLooksShape Box = FLooksShape::Box(FVector3f(10, 10, 10));
	const FString UvBlocker = TEXT("This mesh has no UV map, and Retexture needs one. Tick Auto UV Unwrap, or unwrap it yourself.");
	const FString UvNote = TEXT("No UV map: the mesh is unwrapped (XAtlas) first, and keeps those UVs.");
	const FString BlankNote = TEXT("No texture: a blank 4K texture is added so the mesh can be uploaded.");
	// Its single slot holds no material at all. The mesh is used in the table and again at the
	// end, where an actor override fills the slot.
	UStaticMesh* Hole = NewMesh(TEXT("/Game/Props/SM_Hole"), Box, {TEXT("Body")}, {nullptr});
	// Blocker and Notes are separate outcomes: a blocker stops the run, while a note tells what
	// the run will do by itself.
	struct FCase
	{
		const char* Name;
		UStaticMesh* Mesh;
		bool bAutoUv;
		FString Blocker;
		TArray<FString> Notes;
	};
	// Auto UV turns the same missing UV map from a blocker into a note. Of five oversize textures
	// the message names the first three. In SM_Half one slot has a texture and the other has none,
	// and that one slot is enough for the blank texture note. Blocked cases expect no notes at
	// all.
	const FCase Cases[] = {
		{"no mesh", nullptr, true, TEXT("Select a mesh object to retexture."), {}},
		{"no faces", NewEmptyMesh(TEXT("/Game/Props/SM_Empty")), true, TEXT("This mesh has no faces."), {}},
		{"no UVs without auto UV", NewMesh(TEXT("/Game/Props/SM_NoUv"), NoUvs, {TEXT("Body")}, {Textured}), false, UvBlocker, {}},
		{"no UVs with auto UV", NewMesh(TEXT("/Game/Props/SM_NoUv2"), NoUvs, {TEXT("Body")}, {Textured}), true, FString(), {UvNote}},
		{"UVs all at zero are none", NewMesh(TEXT("/Game/Props/SM_ZeroUv"), ZeroUvs, {TEXT("Body")}, {Textured}), false, UvBlocker, {}},
		{"five oversize textures name three", NewMesh(TEXT("/Game/Props/SM_Huge"), Box, {TEXT("Body")}, {Huge}), true,
			TEXT("Textures must be 4096 px or smaller: T_Big1, T_Big2, T_Big3."), {}},
		{"a slot without a colour texture", NewMesh(TEXT("/Game/Props/SM_Half"), FLooksShape::Lamp(), {TEXT("A"), TEXT("B")}, {Textured, Painted}), true,
			FString(), {BlankNote}},
		{"only the plug-in's default texture", NewMesh(TEXT("/Game/Props/SM_Default"), Box, {TEXT("Body")}, {DefaultOnly}), true, FString(), {BlankNote}},
		{"an empty slot", Hole, true, FString(), {BlankNote}},
		{"no slots", NewMesh(TEXT("/Game/Props/SM_Slotless"), Box, {}), true, FString(), {BlankNote}},
		{"a clean mesh", NewMesh(TEXT("/Game/Props/SM_Clean"), Box, {TEXT("Body")}, {Textured}), false, FString(), {}},
	};
	for (const FCase& Case : Cases)
	{
		// For the "no mesh" case this makes a target from null, which the check must answer with a
		// blocker like any other.
		const FTeskuRetextureMeshCheck Check = TeskuTexture::CheckRetextureMesh(FTeskuMeshTarget::FromMesh(Case.Mesh), Case.bAutoUv);
		EXPECT_EQ(Utf8(Check.Blocker), Utf8(Case.Blocker)) << Case.Name;
		// The whole array is compared, so a surplus note fails the case as much as a missing one.
		EXPECT_EQ(Check.Notes, Case.Notes) << Case.Name;
	}

	// The check reads what the actor shows: an override with a texture mends an empty slot.
	AStaticMeshActor* Actor = Place(Hole, TEXT("Hole"));
	// The override sits on the component only. The mesh asset's slot stays empty, so the result
	// below depends on reading the actor.
	Actor->GetStaticMeshComponent()->SetMaterial(0, Textured);
	EXPECT_TRUE(TeskuTexture::CheckRetextureMesh(FTeskuMeshTarget::FromActor(Actor), true).Notes.IsEmpty());
}

TEST_F(FRetextureChecksTest, ApplyToPicksTheAssetOrThisActor)
{
	// "auto" depends on how many actors show the mesh: SM_Shared gets two and SM_Single one.
	UStaticMesh* Shared = NewMesh(TEXT("/Game/Props/SM_Shared"), FLooksShape::Box(FVector3f(10, 10, 10)));
	UStaticMesh* Single = NewMesh(TEXT("/Game/Props/SM_Single"), FLooksShape::Box(FVector3f(10, 10, 10)));
	const FTeskuMeshTarget First = FTeskuMeshTarget::FromActor(Place(Shared, TEXT("First")));
	// Needed only for its presence. Without this second actor, SM_Shared would have a single user
	// and "auto" on First would give "asset".
	Place(Shared, TEXT("Second"));
	const FTeskuMeshTarget Alone = FTeskuMeshTarget::FromActor(Place(Single, TEXT("Alone")));
	const FTeskuMeshTarget Asset = FTeskuMeshTarget::FromMesh(Shared);
	const std::string ActorNeeded = "invalid_params: apply_to=actor needs an actor target (actor or object_name naming one).";
	const std::string Unknown = "invalid_params: apply_to must be one of auto, asset, actor.";
	struct FCase
	{
		const TCHAR* ApplyTo;
		const FTeskuMeshTarget* Target;
		std::string Expected;
	};
	// An empty word acts as "auto", and case is ignored. "auto" on First gives "actor" because
	// Second shares its mesh, while on Alone it gives "asset". An explicit word wins over that
	// choice, except that "actor" is refused for a target made from a mesh alone.
	const FCase Cases[] = {
		{TEXT("auto"), &First, "actor"}, {TEXT(""), &First, "actor"}, {TEXT("AUTO"), &Alone, "asset"}, {TEXT("auto"), &Asset, "asset"},
		{TEXT("asset"), &First, "asset"}, {TEXT("Actor"), &Alone, "actor"}, {TEXT("actor"), &Asset, ActorNeeded}, {TEXT("scene"), &First, Unknown},
	};
	for (const FCase& Case : Cases)
	{
		// The boolean is true for the actor and false for the asset. It is the meaning that the
		// request's ApplyTo carries.
		const TValueOrError<bool, FTeskuError> Resolved = TeskuTexture::ResolveApplyTo(Case.ApplyTo, *Case.Target);
		const std::string Got = Resolved.HasError() ? Utf8(Resolved.GetError().Code + TEXT(": ") + Resolved.GetError().Message)
			: (Resolved.GetValue() ? "actor" : "asset");
		EXPECT_EQ(Got, Case.Expected) << Utf8(Case.ApplyTo) << " on " << Utf8(Case.Target->Label());
	}

	for (const TCHAR* Word : {TEXT("replace"), TEXT("NEW_OBJECT"), TEXT("Add_Material")}) { EXPECT_TRUE(TeskuTexture::IsRetextureResult(Word)) << Utf8(Word); }
	// The words must match whole, apart from case: "new object" with a space is not "new_object",
	// and an empty word is not taken as a default.
	for (const TCHAR* Word : {TEXT(""), TEXT("new object"), TEXT("append")}) { EXPECT_FALSE(TeskuTexture::IsRetextureResult(Word)) << Utf8(Word); }
}

TEST_F(FRetextureChecksTest, ARetextureCostsItsStudioPriceAndOnePbrRun)
{
	// Account and Studio are JSON texts, and null means that document was not fetched. An expected
	// value of -1 stands for an unknown cost.
	struct FCase
	{
		const char* Name;
		const char* Account;
		const char* Studio;
		const TCHAR* Workflow;
		int32 Expected;
	};
	// The cost is the studio price plus mesh_to_pbr, for example 20 + 5 = 25, or 12 + 5 = 17 with
	// the edit price. Sequential has its own key and does not fall back to 3d_retexture. Fractions
	// are cut after adding: 12.6 + 5.6 = 18.2 gives 18, while cutting each first would give 17.
	// Sums outside the 32-bit range are clamped to its ends.
	const FCase Cases[] = {
		{"no prices", nullptr, nullptr, TEXT("multiview"), -1},
		{"no studio prices", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", nullptr, TEXT("multiview"), -1},
		{"no execution costs", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"other\":{}}", TEXT("multiview"), -1},
		{"sequential without its key", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"execution_costs\":{\"3d_retexture\":12}}", TEXT("Sequential"), -1},
		{"sequential", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"execution_costs\":{\"3d_retexture_sequential\":20}}", TEXT("sequential"), 25},
		{"the edit price stands in", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"execution_costs\":{\"3d_asset_edit\":12}}", TEXT("multiview"), 17},
		{"the retexture price first", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"execution_costs\":{\"3d_asset_edit\":12,\"3d_retexture\":9}}",
			TEXT("multiview"), 14},
		{"no PBR price makes the cost unknown", "{\"execution_costs\":{}}", "{\"execution_costs\":{\"3d_retexture\":9}}", TEXT("multiview"), -1},
		{"a price as text is no price", "{\"execution_costs\":{\"mesh_to_pbr\":5}}", "{\"execution_costs\":{\"3d_retexture\":\"9\"}}", TEXT("multiview"), -1},
		{"truncated after the sum", "{\"execution_costs\":{\"mesh_to_pbr\":5.6}}", "{\"execution_costs\":{\"3d_retexture\":12.6}}", TEXT("multiview"), 18},
		{"saturated at the 32-bit range", "{\"execution_costs\":{\"mesh_to_pbr\":3000000000}}", "{\"execution_costs\":{\"3d_retexture\":1e300}}",
			TEXT("multiview"), MAX_int32},
		{"and below", "{\"execution_costs\":{\"mesh_to_pbr\":-3000000000}}", "{\"execution_costs\":{\"3d_retexture\":1}}", TEXT("multiview"), MIN_int32},
	};
	for (const FCase& Case : Cases)
	{
		// Both documents are set for each case, nulls included, so no price from the case before
		// is left to fill a gap.
		SetPrices(Case.Account, Case.Studio);
		EXPECT_EQ(TeskuTexture::RetextureCost(Case.Workflow), Case.Expected) << Case.Name;
	}
	// Clears the shared account state again, so that tests which expect unknown prices do not find
	// these.
	SetPrices(nullptr, nullptr);
}
