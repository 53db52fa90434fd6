// retexture_state through the registry, case by case: what is selected or named, who else a run
// changes, where the mesh came from, its look record, and the choices read back as stored.
#include <functional>
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Support/TeskuEarlierFingerprint.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "TextureCommandTest.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Sends retexture_state through the command registry and compares its JSON answer with
	// expected keys. The tests change the level, the mesh's record or the stored choices, then ask
	// again, so an answer reflects whatever state has built up by then.
	class FRetextureStateCaseTest : public FTextureCommandTest
	{
	protected:
		/** Each key's value as condensed JSON; "<absent>" for a key that is not written. */
		static void ExpectKeys(const TSharedPtr<FJsonObject>& State, const std::vector<std::pair<const TCHAR*, std::string>>& Expected)
		{
			// Leaves this helper only, not the calling test, so the remaining cases still run.
			// Assertions of this kind need a function that returns void.
			ASSERT_TRUE(State.IsValid());
			for (const auto& [Key, Json] : Expected)
			{
				// A missing key gives an invalid pointer, while a key holding JSON null gives a
				// valid value that prints as "null". The two are told apart because the command
				// uses both.
				const TSharedPtr<FJsonValue> Value = State->TryGetField(Key);
				EXPECT_EQ(Value.IsValid() ? JsonText(Value) : std::string("<absent>"), Json) << Utf8(Key);
			}
		}

		/** A mesh that came from the service with the fingerprint it shows now. */
		static UTeskuAssetUserData* Imported(UStaticMesh* Mesh)
		{
			UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Mesh, true);
			Record->AssetId = TEXT("asset-7");
			Record->Lineage.ProjectId = TEXT("proj-1");
			Record->Lineage.NodeId = TEXT("node-3");
			Record->Lineage.NodeType = TEXT("generate-3d");
			// Describes the materials at this moment. A test that wants a changed mesh has to
			// change it after this call.
			Record->Lineage.Fingerprint = FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
			return Record;
		}
	};
}

// The cases are not independent: they run in order in one level, and some reuse what an earlier
// one placed. Moving or removing a case can break those after it.
TEST_F(FRetextureStateCaseTest, WhatIsTargetedAndWhoElseARunChanges)
{
	struct FCase
	{
		const char* Name;
		/** Places what the case needs and sets the choices; the parameters to ask with. */
		std::function<std::string()> Arrange;
		// Only the listed keys are compared, so a case names just those that matter to it.
		std::vector<std::pair<const TCHAR*, std::string>> Expected;
	};
	// A reference to the live state the command reads. A value set in one case stays until another
	// case changes it, which is why the cases that depend on ApplyTo set it themselves.
	FTeskuRetextureOptions& Choices = FTeskuTextureState::Get().Retexture;
	const FCase Cases[] = {
		{"nothing selected", [] { return std::string("{}"); },
			{{TEXT("target"), "null"}, {TEXT("active_object"), "null"}, {TEXT("blocker"), "\"Select a mesh object to retexture.\""},
				{TEXT("notes"), "[]"}, {TEXT("shared_with"), "[]"}, {TEXT("source"), "null"}, {TEXT("applies_to"), "<absent>"},
				{TEXT("looks"), "<absent>"}, {TEXT("active_look"), "<absent>"}}},
		{"a selected light", []
			{
				// The light gets the same blocker as an empty selection, but something is active
				// now, so "looks" is written as 0 and not left out.
				SelectActors({GEditor->GetEditorWorldContext().World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator)});
				return std::string("{}");
			},
			{{TEXT("blocker"), "\"Select a mesh object to retexture.\""}, {TEXT("source"), "null"}, {TEXT("looks"), "0"}}},
		{"placed once, auto", [&Choices]
			{
				// With a single actor on the mesh, auto resolves to the asset, as no other object
				// would change with it.
				Choices.ApplyTo = TEXT("auto");
				Place(NewMesh(TEXT("/Game/Props/SM_Once"), UnwrappedBox()), TEXT("Once"));
				return std::string(R"({"object_name": "Once"})");
			},
			{{TEXT("active_object"), "\"Once\""}, {TEXT("applies_to"), "\"asset\""}, {TEXT("shared_with"), "[]"}, {TEXT("blocker"), "null"},
				{TEXT("source"), "null"}, {TEXT("has_original"), "false"}, {TEXT("looks"), "0"}, {TEXT("look_items"), "[]"},
				{TEXT("original_asset_id"), "null"}}},
		{"placed three times, auto", [&Choices]
			{
				// Three actors share the mesh here, so auto resolves to the one actor. The other
				// two keep their look, and shared_with stays empty.
				Choices.ApplyTo = TEXT("auto");
				UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Three"), UnwrappedBox());
				for (const TCHAR* Label : {TEXT("T1"), TEXT("T2"), TEXT("T3")}) { Place(Mesh, Label); }
				return std::string(R"({"object_name": "T1"})");
			},
			{{TEXT("applies_to"), "\"actor\""}, {TEXT("shared_with"), "[]"}}},
		{"placed three times, asset", [&Choices]
			{
				// Reuses T1 to T3 from the case before. Changing the asset affects T2 and T3,
				// which are listed; T1 is the target and is not.
				Choices.ApplyTo = TEXT("asset");
				return std::string(R"({"object_name": "T1"})");
			},
			{{TEXT("applies_to"), "\"asset\""},
				{TEXT("shared_with"), R"([{"object":"T2","shares":"SM_Three"},{"object":"T3","shares":"SM_Three"}])"}}},
		{"an asset path placed twice, auto", [&Choices]
			{
				// Naming the asset itself makes auto choose the asset even though two actors use
				// it. No actor is the target, so both W1 and W2 are listed as affected.
				Choices.ApplyTo = TEXT("auto");
				UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Twice"), UnwrappedBox());
				Place(Mesh, TEXT("W1"));
				Place(Mesh, TEXT("W2"));
				return std::string(R"({"asset_path": "/Game/Props/SM_Twice"})");
			},
			{{TEXT("applies_to"), "\"asset\""},
				{TEXT("shared_with"), R"([{"object":"W1","shares":"SM_Twice"},{"object":"W2","shares":"SM_Twice"}])"},
				{TEXT("active_look"), "null"}}},
		{"an asset path, actor", [&Choices]
			{
				// Counts on SM_Twice from the case above. An explicit choice is reported as it
				// stands, even for a target that is an asset path.
				Choices.ApplyTo = TEXT("actor");
				return std::string(R"({"asset_path": "/Game/Props/SM_Twice"})");
			},
			{{TEXT("applies_to"), "\"actor\""}, {TEXT("shared_with"), "[]"}}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Must come before the command is asked, because it places the actors and sets the choices
		// the answer depends on.
		const std::string Params = Case.Arrange();
		ExpectKeys(Ok(TEXT("retexture_state"), Params), Case.Expected);
	}

	// A name that finds nothing still answers, with the reason as the blocker.
	ExpectKeys(Ok(TEXT("retexture_state"), R"({"asset_path": "/Game/Props/SM_Ghost"})"), {{TEXT("target"), "null"}, {TEXT("blocker"), "\"No Static Mesh at /Game/Props/SM_Ghost.\""}});
	EXPECT_TRUE(Ok(TEXT("get_state"))->HasField(TEXT("retexture"))) << "the state section never fails";
}

// Checks two separate answers: whether the mesh still matches its kept fingerprint, and whether a
// run would branch or upload. Branching needs both a match and the automatic source choice.
TEST_F(FRetextureStateCaseTest, TheSourceFollowsTheFingerprintAndTheSourceChoice)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Vase"), UnwrappedBox());
	Place(Mesh, TEXT("Vase"));
	UTeskuAssetUserData* Record = Imported(Mesh);
	FTeskuRetextureOptions& Choices = FTeskuTextureState::Get().Retexture;
	// Asks the command anew on each call, so every case sees the state after its own change.
	auto Source = [] { return FTeskuParams::Obj(Ok(TEXT("retexture_state"), R"({"object_name": "Vase"})"), TEXT("source")); };

	struct FCase
	{
		const char* Name;
		std::function<void()> Change;
		bool bUnchanged;
		const char* Mode;
	};
	// The changes add up. The second case turns automatic source off, so the next ones turn it on
	// again, and the last still has the material swapped in the case before it.
	const FCase Cases[] = {
		{"untouched since the import", [] {}, true, "branch"},
		{"untouched, source upload", [&Choices] { Choices.bSourceAuto = false; }, true, "upload"},
		{"untouched, kept by an earlier build", [&Choices, Record, Mesh]
			{
				Choices.bSourceAuto = true;
				// Computed from the mesh as it is now, in the earlier form, so it must come before
				// the case that swaps the material.
				Record->Lineage.Fingerprint = TeskuTestFingerprint::EarlierForm(FTeskuMeshTarget::FromMesh(Mesh));
			}, true, "branch"},
		{"a slot material changed", [&Choices, Mesh]
			{
				Choices.bSourceAuto = true;
				Mesh->SetMaterial(0, NewMaterial(TEXT("/Game/Props/M_Other")));
			}, false, "upload"},
		{"no fingerprint kept", [Record]
			{
				// With nothing to compare against, the mesh counts as changed and is uploaded.
				Record->Lineage.Fingerprint.Empty();
			}, false, "upload"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Case.Change();
		const TSharedPtr<FJsonObject> Found = Source();
		ASSERT_TRUE(Found.IsValid());
		// The fallback is the opposite of the expected value. If "unchanged" were missing from the
		// answer, the check would fail and not pass by luck.
		EXPECT_EQ(FTeskuParams::Bool(Found, TEXT("unchanged"), !Case.bUnchanged), Case.bUnchanged);
		EXPECT_EQ(Utf8(FTeskuParams::Str(Found, TEXT("mode"), FString())), Case.Mode);
		EXPECT_EQ(Utf8(FTeskuParams::Str(Found, TEXT("project_id"), FString())), "proj-1");
		// The imported record has no graph id, so the answer has to fill in "root".
		EXPECT_EQ(Utf8(FTeskuParams::Str(Found, TEXT("graph_id"), FString())), "root");
	}

	// The look record and the mesh's own service id.
	Record->Looks.AddDefaulted();
	Record->Looks.Last().Name = TEXT("Copper");
	Record->Looks.Last().PbrAssetId = TEXT("pbr-9");
	// Keeps a record of the original materials on the mesh, which is what has_original reports
	// below.
	TeskuTexture::RememberOriginalMaterials(Mesh);
	// The look was added to the mesh asset's record. Asking for the asset outright keeps this
	// check apart from the auto rule, which depends on how many actors share the mesh.
	FTeskuTextureState::Get().Retexture.ApplyTo = TEXT("asset");
	const TSharedPtr<FJsonObject> State = Ok(TEXT("retexture_state"), R"({"object_name": "Vase"})");
	ExpectKeys(State, {{TEXT("has_original"), "true"}, {TEXT("looks"), "1"}, {TEXT("look_items"), R"([{"name":"Copper","pbr_asset_id":"pbr-9"}])"},
		{TEXT("original_asset_id"), "\"asset-7\""}});
}

// Sets raw choices in the shared state and reads them back with nothing selected. Changes remain
// from case to case, and each case compares only the keys it affects.
TEST_F(FRetextureStateCaseTest, ChoicesReadBackAsStoredOrAsTheirDefault)
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	struct FCase
	{
		const char* Name;
		std::function<void()> Change;
		std::vector<std::pair<const TCHAR*, std::string>> Expected;
	};
	// A known result is accepted in any capitals and returned as stored, so "NEW_OBJECT" is not
	// lowered. An empty or unknown one, such as "explode", reads as "replace".
	const FCase Cases[] = {
		{"a reference path of spaces", [&State] { State.Retexture.ReferencePath = TEXT("   "); }, {{TEXT("reference"), "null"}}},
		{"a mentioned reference", [&State]
			{
				// The leading space must come back unchanged. Only a path made up entirely of
				// spaces is reported as no reference.
				State.Retexture.ReferencePath = TEXT(" /tmp/swatch.png");
				// The label is tidied before use: outer spaces, the @, the inner space and the
				// exclamation mark go, leaving "myswatch". The prompt's @myswatch is matched
				// against that form, so the reference counts as mentioned.
				State.Retexture.ReferenceLabel = TEXT("  @my swatch!  ");
				State.Retexture.Prompt = TEXT("glaze like @myswatch please");
			},
			{{TEXT("reference"), R"({"path":" /tmp/swatch.png","label":"myswatch","mentioned":true})"}}},
		{"an empty result", [&State] { State.Retexture.Result.Empty(); }, {{TEXT("result"), "\"replace\""}}},
		{"an unknown result", [&State] { State.Retexture.Result = TEXT("explode"); }, {{TEXT("result"), "\"replace\""}}},
		{"a result in capitals", [&State] { State.Retexture.Result = TEXT("NEW_OBJECT"); }, {{TEXT("result"), "\"NEW_OBJECT\""}}},
		{"no prices", [] {}, {{TEXT("cost"), "null"}, {TEXT("last_quality"), "null"}, {TEXT("condition_image"), "null"}}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Case.Change();
		ExpectKeys(Ok(TEXT("retexture_state")), Case.Expected);
	}
}
