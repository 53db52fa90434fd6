// A run's result applied through the request: an agent-built asset's one atlas look, a component
// deleted while the run waited, the pending entry and one undo.
#include "AssemblyFixture.h"

#include "Api/TeskuGraphRef.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInterface.h"
#include "ScopedTransaction.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRetextureApply.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuSavedJson.h"
#include "UObject/Package.h"

namespace
{
	// Both tests hand these fixed maps and ids straight to ApplyRetextureResult, so applying a
	// result is tested without starting a run.
	class FRetextureApplyCaseTest : public FAssemblyFixture
	{
	protected:
		// The albedo entry becomes the _BC texture and the normal entry the _N texture that the
		// first test looks up. The normal colour 128, 128, 255 is a flat surface in a
		// tangent-space normal map.
		static TeskuTexture::FMapBytes BodyMaps()
		{
			return {{TEXT("body/albedo"), SolidPng(4, 4, FColor(30, 120, 200))}, {TEXT("body/normal"), SolidPng(4, 4, FColor(128, 128, 255))}};
		}

		/** A pending entry for the key and one for another target. */
		static void WritePending(const FString& Key)
		{
			TSharedPtr<FJsonObject> File = MakeShared<FJsonObject>();
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("node_id"), TEXT("node-1"));
			File->SetObjectField(Key, Entry);
			// The copy is a separate object under a second key. It is the control: an apply that
			// cleared the whole file instead of its own key would lose this entry and fail the
			// first test.
			File->SetObjectField(TEXT("/Game/Other.Other"), MakeShared<FJsonObject>(*Entry));
			// A failed ASSERT in a helper leaves only the helper. The calling test goes on and
			// then fails at its own Pending checks.
			ASSERT_TRUE(TeskuTexture::WriteSavedJson(TEXT("retexture_pending.json"), File));
		}

		// Reads through ReadSavedJson on each call, so asking again after an apply shows what that
		// apply left behind.
		static bool Pending(const FString& Key) { return TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Key); }

		const FTeskuGraphRef Graph{TEXT("proj-1"), TEXT("root")};
	};
}

TEST_F(FRetextureApplyCaseTest, AnAssemblyShowsOneDefaultLookOnEverySlotOfEveryPart)
{
	BuildStool();
	TOptional<FTeskuAssembly> Assembly = TeskuAssembly::CollectParts(Root);
	ASSERT_TRUE(Assembly.IsSet());
	{
		// The inner scope ends the transaction before the undo steps are counted. Preparation is
		// thus a step of its own, and the single undo at the end takes back the look but not the
		// preparation.
		const FScopedTransaction Transaction(FText::FromString(TEXT("prepare")));
		ASSERT_TRUE(TeskuAssembly::Prepare(*Assembly, 2048, false).HasValue());
	}
	// Taken after Prepare, because the undo must return to the prepared materials and not to those
	// the stool was built with.
	TArray<UMaterialInterface*> Before;
	for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { Before.Add(Part->GetStaticMeshComponent()->GetMaterial(0)); }
	FTeskuRetextureRequest Request;
	Request.Assembly = Assembly;
	// The first part stands for the whole asset as the request's target, which is also why the
	// look's record is expected on part 0 below.
	Request.Target = Assembly->Parts[0].AsTarget();
	// True puts the look on the components in the level and leaves the mesh assets' own materials
	// alone.
	Request.ApplyTo = true;
	Request.ObjectName = TeskuAssembly::DisplayName(*Assembly);
	Request.LookName = TEXT("Oak");
	// The same key goes into the pending file on the next line. If the two differed, the check
	// that the entry is gone would prove nothing.
	Request.PendingKey = Root->GetPathName();
	WritePending(Request.PendingKey);
	// Read last, after all setup, so that the difference checked below comes from the apply alone.
	const int32 Steps = UndoSteps();

	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied =
		TeskuTexture::ApplyRetextureResult(Request, BodyMaps(), TEXT("pbr-1"), Graph, TEXT("node-1"), TEXT("mesh-1"));
	ASSERT_TRUE(Applied.HasValue()) << Utf8(Applied.GetError().Message);
	EXPECT_EQ(UndoSteps(), Steps + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Retexture Stool Asset");

	// One instance on every slot of every part, made from the body maps as the atlas slot's.
	const UMaterialInterface* Look = Seat->GetStaticMeshComponent()->GetMaterial(0);
	ASSERT_NE(Look, nullptr);
	// Without this check the loop below would also pass if the apply had done nothing and the
	// parts already shared one prepared material.
	EXPECT_NE(Look, Before[0]);
	for (const FTeskuAssemblyPart& Part : Assembly->Parts)
	{
		const UStaticMeshComponent* Component = Part.Component.Get();
		// Comparing pointers asks for the very same instance on each slot. An equal copy per part
		// would fail.
		for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot) { EXPECT_EQ(Component->GetMaterial(Slot), Look) << Slot; }
	}
	std::string Materials;
	// The paths are joined into one string so that a single search covers them and a failure
	// prints the whole list.
	for (const TSharedPtr<FJsonValue>& Value : Applied.GetValue()->GetArrayField(TEXT("materials"))) { Materials += Utf8(Value->AsString()) + " "; }
	EXPECT_NE(Materials.find("/Game/Tesku/Assemblies/Stool_Asset/Looks/Oak/"), std::string::npos) << Materials;
	const FString Folder = TEXT("/Game/Tesku/Assemblies/Stool_Asset/Looks/Oak/");
	for (const TCHAR* Texture : {TEXT("T_Stool_Asset_default_Oak_BC"), TEXT("T_Stool_Asset_default_Oak_N")})
	{
		// An object path repeats the name after a dot, as in T_X.T_X. FindObject sees only objects
		// already in memory and loads nothing, so the textures must have been created by this
		// apply.
		EXPECT_NE(FindObject<UTexture2D>(nullptr, *(Folder + Texture + TEXT(".") + Texture)), nullptr) << Utf8(Texture) << " " << Materials;
	}

	// The look is recorded once, on the first part; no part gets a lineage; the asset's record follows.
	for (int32 Index = 0; Index < Assembly->Parts.Num(); ++Index)
	{
		const UTeskuAssetUserData* Record = Assembly->Parts[Index].Component->GetAssetUserData<UTeskuAssetUserData>();
		// A part without a record counts as zero looks, so later parts may lack one or have an
		// empty one.
		EXPECT_EQ(Record ? Record->Looks.Num() : 0, Index == 0 ? 1 : 0) << Index;
		EXPECT_TRUE(!Record || Record->Lineage.ProjectId.IsEmpty()) << Index;
	}
	EXPECT_EQ(Utf8(TeskuAssembly::Load(Assembly->Root)->GetStringField(TEXT("material"))), Utf8(Look->GetPathName()));
	EXPECT_FALSE(Pending(Request.PendingKey));
	EXPECT_TRUE(Pending(TEXT("/Game/Other.Other"))) << "other targets' entries stay";

	// One undo puts the parts' materials back.
	GEditor->UndoTransaction();
	int32 Index = 0;
	// Before was filled in this same order of Seat, LegA, LegB, so the running index pairs each
	// actor with its own earlier material.
	for (AStaticMeshActor* Part : {Seat, LegA, LegB}) { EXPECT_EQ(Part->GetStaticMeshComponent()->GetMaterial(0), Before[Index++]); }
}

TEST_F(FRetextureApplyCaseTest, AMeshLookIsOneUndoStepAndAGoneComponentKeepsTheEntry)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), FLooksShape::Box(FVector3f(10, 10, 10)), {TEXT("Body")}, {Wood});
	AStaticMeshActor* Mug = Place(Mesh, TEXT("Mug"));
	FTeskuRetextureRequest Request;
	// ApplyTo keeps its default here, and the look lands on the mesh asset although the target was
	// made from an actor.
	Request.Target = FTeskuMeshTarget::FromActor(Mug);
	Request.ObjectName = TEXT("Mug");
	Request.LookName = TEXT("Blue");
	Request.PendingKey = Mesh->GetPathName();
	WritePending(Request.PendingKey);

	ASSERT_TRUE(TeskuTexture::ApplyRetextureResult(Request, BodyMaps(), TEXT("pbr-1"), Graph, TEXT("node-1"), TEXT("mesh-1")).HasValue());
	EXPECT_NE(Mesh->GetMaterial(0), Wood);
	EXPECT_FALSE(Pending(Request.PendingKey));
	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Record->Looks.Num(), 1);
	GEditor->UndoTransaction();
	EXPECT_EQ(Mesh->GetMaterial(0), Wood) << "one undo takes the look back";
	// Fetched again because undo may remove the record altogether. Either no record or an empty
	// one counts as restored.
	const UTeskuAssetUserData* Undone = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	EXPECT_TRUE(!Undone || (Undone->Looks.IsEmpty() && Undone->Lineage.ProjectId.IsEmpty())) << "and the record as it was";

	// An actor look whose component went while the run waited.
	Request.ApplyTo = true;
	// The successful apply above removed the entry, so it has to be written again before the
	// failing apply can be shown to keep it.
	WritePending(Request.PendingKey);
	// Only the component is destroyed and the actor stays, so the refusal has to come from looking
	// at the component.
	Mug->GetStaticMeshComponent()->DestroyComponent();
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Gone =
		TeskuTexture::ApplyRetextureResult(Request, BodyMaps(), TEXT("pbr-1"), Graph, TEXT("node-1"), TEXT("mesh-1"));
	ASSERT_TRUE(Gone.HasError());
	// The code is what a caller can branch on, while the message must carry the request's
	// ObjectName, since the component can no longer be asked.
	EXPECT_EQ(Utf8(Gone.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Gone.GetError().Message), "'Mug' no longer exists.");
	EXPECT_TRUE(Pending(Request.PendingKey)) << "the finished retexture stays for the next request";
}
