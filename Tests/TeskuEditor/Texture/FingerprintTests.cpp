// The material fingerprint: what changes it (geometry, UVs, slot names, the materials shown, every
// override along the instance chain, re-imported pixels, a base material edit) and what does not
// (moving or relabelling the actor, a static switch); twins agree, and a reload in another process
// gives the same text; a kept fingerprint of the earlier form still matches an unchanged mesh.
#include <cstdlib>
#include "Components/StaticMeshComponent.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "Support/TeskuEarlierFingerprint.h"
#include "TeskuTestHelpers.h"
#include "TestChildProcess.h"
#include "Testing/PathsTesting.h"
#include "TextureFixture.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Texture/TeskuMaterialFingerprint.h"
#include "Texture/TeskuMeshTarget.h"
#include "UObject/Package.h"

namespace
{
	// Names the environment variable that hands the project folder to the child process; the child
	// test also uses it to tell whether it was started as a child.
	const char* const FingerprintProjectVariable = "TESKU_FINGERPRINT_PROJECT";
	// The child loads the mesh by this path, so it has to stay the same as the one SetUp gives to
	// NewMesh.
	const TCHAR* const FingerprintMeshPath = TEXT("/Game/Props/SM_Stool.SM_Stool");

	// The fixture builds one mesh with two slots. Seat shows Child, whose parent is Parent, whose
	// parent is Base; Legs shows Base directly. The texture is set on Parent and the roughness on
	// Child, so a test can change any link of the chain and see whether the fingerprint follows.
	class FFingerprintTest : public FTextureFixture
	{
	protected:
		void SetUp() override
		{
			FTextureFixture::SetUp();
			Texture = NewTexture(TEXT("/Game/Textures/T_Wood"), 4, 4, FColor(120, 80, 40));
			Base = NewBaseMaterial(TEXT("/Game/Materials/M_Base"));
			Parent = NewInstance(TEXT("/Game/Materials/MI_Parent"), Base);
			Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), Texture);
			Child = NewInstance(TEXT("/Game/Materials/MI_Child"), Parent);
			Child->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), 0.5f);
			Mesh = NewMesh(TEXT("/Game/Props/SM_Stool"), FLooksShape::Stool(), {TEXT("Seat"), TEXT("Legs")}, {Child, Base});
			Actor = Place(Mesh, TEXT("Stool"));
		}

		// Builds a new target from the actor on each call, so the fingerprint reflects the actor,
		// mesh and materials as they are now.
		FString Current() const { return FTeskuMeshTarget::FromActor(Actor).MaterialFingerprint(); }

		UTexture2D* Texture = nullptr;
		UMaterial* Base = nullptr;
		UMaterialInstanceConstant* Parent = nullptr;
		UMaterialInstanceConstant* Child = nullptr;
		UStaticMesh* Mesh = nullptr;
		AStaticMeshActor* Actor = nullptr;
	};
}

TEST_F(FFingerprintTest, EveryChangeOfWhatTheMeshShowsChangesItAndNothingElseDoes)
{
	UMaterialInstanceConstant* Other = NewInstance(TEXT("/Game/Materials/MI_Other"), Base);
	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		bool bChanges;
	};
	// The changes pile up: each case starts from the state the earlier ones left and is compared
	// only with the fingerprint taken just before it. The order therefore matters. The texture
	// must be cleared before it can be put back, and it must be back on Parent before its
	// re-import can show.
	const FCase Cases[] = {
		{"a vertex moved", [this] {
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			FStaticMeshAttributes(*Description).GetVertexPositions()[FVertexID(0)] += FVector3f(1, 0, 0);
			// The edit is made on the mesh description in memory and has to be committed to become
			// part of the mesh.
			Mesh->CommitMeshDescription(0);
		}, true},
		{"a UV moved", [this] {
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			FStaticMeshAttributes(*Description).GetVertexInstanceUVs()[FVertexInstanceID(0)] = FVector2f(0.25f, 0.75f);
			Mesh->CommitMeshDescription(0);
		}, true},
		{"a slot renamed", [this] { Mesh->GetStaticMaterials()[0].MaterialSlotName = TEXT("Top"); }, true},
		{"a component override", [this, Other] { Actor->GetStaticMeshComponent()->SetMaterial(1, Other); }, true},
		{"a texture override up the chain", [this] {
			Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), NewTexture(TEXT("/Game/Textures/T_Oak"), 2, 2));
		}, true},
		{"a texture override cleared", [this] { Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), nullptr); }, true},
		{"a texture back on", [this] { Parent->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColor")), Texture); }, true},
		{"a vector override", [this] { Child->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Tint")), FLinearColor(0.5f, 0.5f, 1, 1)); }, true},
		{"a scalar override on the parent", [this] { Parent->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Metallic")), 0.25f); }, true},
		{"a scalar value changed", [this] { Child->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), 0.55f); }, true},
		{"the texture re-imported", [this] {
			const uint8 Pixel[4] = {1, 2, 3, 255};
			// The texture keeps its path and stays assigned; only its source is replaced. The
			// difference has to come from the source id, which the text puts after the "@".
			Texture->Source.Init(1, 1, 1, 1, TSF_BGRA8, Pixel);
		}, true},
		{"the base material edited", [this] { Base->ForceRecompileForRendering(); }, true},
		{"the actor moved", [this] { Actor->SetActorLocation(FVector(300, 0, 0)); }, false},
		{"the actor relabelled", [this] { Actor->SetActorLabel(TEXT("Bar Stool")); }, false},
		{"a static switch", [this] {
			// Static switches are not part of the text, which lists texture, vector and scalar
			// overrides, so setting one leaves the fingerprint alone even after the permutation is
			// updated.
			Child->SetStaticSwitchParameterValueEditorOnly(FMaterialParameterInfo(TEXT("UseOrm")), true);
			Child->UpdateStaticPermutation();
		}, false},
	};
	for (const FCase& Case : Cases)
	{
		const FString Before = Current();
		// Guards the comparison below: a target without a mesh gives an empty fingerprint, and two
		// empty ones would pass as "unchanged".
		ASSERT_EQ(Before.Len(), 40) << Case.Name;
		Case.Change();
		const FString After = Current();
		EXPECT_EQ(After != Before, Case.bChanges) << Case.Name;
		EXPECT_EQ(Utf8(After), Utf8(After.ToLower())) << "lower-case hex";
	}
}

TEST_F(FFingerprintTest, TheTextNamesEachSlotAndTheChainDownToTheBaseState)
{
	const FString Text = TeskuTexture::MaterialFingerprintText(Mesh, FTeskuMeshTarget::FromActor(Actor).CurrentMaterials());
	// The geometry part comes from the description of LOD 0 and opens the text.
	const FString Hash = FTeskuMeshContentHash::Of(*Mesh->GetMeshDescription(0));
	// Each material lists its own overrides before the link to its parent, so Roughness stands
	// under MI_Child and BaseColor under MI_Parent. The chain ends at the base material with its
	// state id. Legs has no instance, so its entry goes straight to M_Base.
	const FString Expected = Hash + TEXT("|slot:Seat|mat:/Game/Materials/MI_Child.MI_Child|s:Roughness=0.5|mat:/Game/Materials/MI_Parent.MI_Parent")
		+ TEXT("|t:BaseColor|tex:/Game/Textures/T_Wood.T_Wood@") + Texture->Source.GetId().ToString() + TEXT("|mat:/Game/Materials/M_Base.M_Base|state:")
		+ Base->StateId.ToString() + TEXT("|slot:Legs|mat:/Game/Materials/M_Base.M_Base|state:") + Base->StateId.ToString();
	EXPECT_EQ(Utf8(Text), Utf8(Expected));

	// More materials than slots name the extra slots "?"; a mesh without slots is its geometry alone.
	EXPECT_TRUE(TeskuTexture::MaterialFingerprintText(Mesh, {Base, Base, nullptr}).EndsWith(TEXT("|slot:?")));
	// With no slots and no materials, nothing is appended after the geometry hash.
	UStaticMesh* Bare = NewMesh(TEXT("/Game/Props/SM_Bare"), FLooksShape::Stool(), {});
	EXPECT_EQ(TeskuTexture::MaterialFingerprintText(Bare, {}), Hash);
	// Having no mesh gives an empty string, not the hash of an empty text, so it can be told apart
	// from a real fingerprint.
	EXPECT_TRUE(TeskuTexture::MaterialFingerprintOf(nullptr, {Base}).IsEmpty());
	EXPECT_TRUE(FTeskuMeshTarget().MaterialFingerprint().IsEmpty());
}

TEST_F(FFingerprintTest, AKeptFingerprintOfEitherFormMatchesOnlyWhileTheMeshAndMaterialsAreUnchanged)
{
	UMaterialInstanceConstant* Other = NewInstance(TEXT("/Game/Materials/MI_Other"), Base);
	struct FCase
	{
		const char* Name;
		TFunction<void()> Change;
		bool bMatches;
	};
	// As in the test above, the changes pile up, but both kept fingerprints are taken anew for
	// each case. A false therefore speaks of that one change, not of those before it.
	const FCase Cases[] = {
		{"nothing changed", [] {}, true},
		{"the actor moved", [this] { Actor->SetActorLocation(FVector(0, 200, 0)); }, true},
		{"a vertex moved", [this] {
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			FStaticMeshAttributes(*Description).GetVertexPositions()[FVertexID(1)] += FVector3f(0, 0, 2);
			Mesh->CommitMeshDescription(0);
		}, false},
		{"a slot renamed", [this] { Mesh->GetStaticMaterials()[1].MaterialSlotName = TEXT("Feet"); }, false},
		{"a scalar value changed", [this] { Child->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), 0.8f); }, false},
		{"a component override", [this, Other] { Actor->GetStaticMeshComponent()->SetMaterial(0, Other); }, false},
		{"the base material edited", [this] { Base->ForceRecompileForRendering(); }, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The two strings taken here stand for fingerprints stored earlier; after the change a new
		// target is asked whether they still hold.
		const FTeskuMeshTarget Before = FTeskuMeshTarget::FromActor(Actor);
		const FString Current = Before.MaterialFingerprint();
		const FString Earlier = TeskuTestFingerprint::EarlierForm(Before);
		ASSERT_EQ(Earlier.Len(), 40);
		// If both forms were the same text, the earlier-form checks would pass without ever
		// reaching the code for that form.
		ASSERT_NE(Utf8(Earlier), Utf8(Current)) << "the two forms differ, so each is tested";
		Case.Change();
		const FTeskuMeshTarget After = FTeskuMeshTarget::FromActor(Actor);
		EXPECT_EQ(After.MatchesKeptFingerprint(Current), Case.bMatches) << "current form";
		EXPECT_EQ(After.MatchesKeptFingerprint(Earlier), Case.bMatches) << "earlier form";
		// A kept earlier-form fingerprint is compared without regard to case, so one stored in
		// capitals still matches.
		EXPECT_EQ(After.MatchesKeptFingerprint(Earlier.ToUpper()), Case.bMatches) << "earlier form, upper case";
		// Holds the plugin's own earlier form against the test helper's for the state after the
		// change, so the two cannot drift apart.
		EXPECT_EQ(Utf8(TeskuTexture::EarlierMaterialFingerprintOf(Mesh, After.CurrentMaterials())), Utf8(TeskuTestFingerprint::EarlierForm(After)));
	}

	// What is left are inputs that must never match: an empty or foreign string, and a target with
	// no mesh.
	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Actor);
	EXPECT_FALSE(Target.MatchesKeptFingerprint(FString())) << "empty";
	EXPECT_FALSE(Target.MatchesKeptFingerprint(TEXT("stale")));
	EXPECT_FALSE(FTeskuMeshTarget().MatchesKeptFingerprint(Target.MaterialFingerprint())) << "no mesh";
	// A missing mesh has an empty fingerprint, so a plain comparison with an empty kept string
	// would call them equal. The answer must still be no.
	EXPECT_FALSE(TeskuTexture::MatchesKeptFingerprint(FString(), nullptr, {}));
}

TEST_F(FFingerprintTest, TwinMeshesAgreeAndAReloadInAnotherProcessGivesTheSameText)
{
	// The twin has the same shape, slot names and materials under another path, which shows that
	// the mesh's own path is not part of the fingerprint.
	UStaticMesh* Twin = NewMesh(TEXT("/Game/Other/SM_Stool"), FLooksShape::Stool(), {TEXT("Seat"), TEXT("Legs")}, {Child, Base});
	const FString Fingerprint = FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
	EXPECT_EQ(FTeskuMeshTarget::FromMesh(Twin).MaterialFingerprint(), Fingerprint);
	EXPECT_NE(FTeskuMeshTarget::FromActor(Actor).MaterialFingerprint(), FString()) << "an actor showing the mesh as it is";
	// The actor has no overrides here, so going through it or through the mesh asset must give the
	// same result.
	EXPECT_EQ(FTeskuMeshTarget::FromActor(Actor).MaterialFingerprint(), Fingerprint);

	// The child process sees only what is on disk, so everything the fingerprint refers to is
	// saved, not just the mesh.
	SaveAll({Texture, Base, Parent, Child, Mesh});
	FTestChildProcess Process;
	// The DISABLED_ prefix keeps the child test out of ordinary runs; here it is asked for by its
	// full name.
	ASSERT_TRUE(Process.Start("FFingerprintChild.DISABLED_ReportsTheSavedMeshsFingerprint", {{FingerprintProjectVariable, Project.Path().ToUtf8()}}));
	const std::optional<std::string> Reported = Process.ReadLine(120.0);
	// Waits before the ASSERT, which would otherwise leave the test with the child still running
	// when no line came back.
	Process.Wait();
	ASSERT_TRUE(Reported.has_value());
	// Equal only if the texture's source id and the base material's state id survive saving and
	// loading, as both are in the text.
	EXPECT_EQ(*Reported, Utf8(Fingerprint));
}

// Run by the test above in a process of its own: loads the saved mesh and reports its fingerprint.
TEST(FFingerprintChild, DISABLED_ReportsTheSavedMeshsFingerprint)
{
	// Returns at once when disabled tests are run by hand, since there is then no project folder
	// to open.
	if (!FTestChildProcess::IsChild(FingerprintProjectVariable)) { return; }
	// Has to come before the boot, so that /Game refers to the parent test's project and the saved
	// mesh can be found.
	UE::Testing::SetProjectDir(FString(std::getenv(FingerprintProjectVariable)));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, FingerprintMeshPath);
	// A mesh that fails to load is still reported, so the parent fails on a readable difference
	// and is not left waiting for a line.
	FTestChildProcess::Report(Loaded ? Utf8(FTeskuMeshTarget::FromMesh(Loaded).MaterialFingerprint()) : std::string("not loaded"));
	UE::Editor::Shutdown();
}
