// What a Retexture run would do now, for the panel, agents and get_state.
#include "Texture/TeskuRetextureStateJson.h"

#include "Api/TeskuTextureApi.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuAssetUserData.h"
#include "TeskuLooks.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace Tesku::Private::RetextureStateJson
{
	// Used only when the caller named nothing. A name, path or actor that does not resolve returns
	// its own error instead of this text.
	const TCHAR* const NoTargetBlocker = TEXT("Select a mesh object to retexture.");

	/** "running" to "reference": the panel's choices, the price and the run in progress. */
	TSharedRef<FJsonObject> Choices(const FTeskuTextureState& State)
	{
		const FTeskuRetextureOptions& Options = State.Retexture;
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		// An asset's preparation runs under the same busy key, so this is also true while
		// prepare_assembly works, not just during a retexture.
		Object->SetBoolField(TEXT("running"), FTeskuJobManager::Get().IsBusy(FName(TeskuTexture::RetextureBusyKey())));
		Object->SetStringField(TEXT("status"), Options.LastStatus);
		Object->SetStringField(TEXT("prompt"), Options.Prompt);
		Object->SetStringField(TEXT("enhance"), Options.Enhance);
		Object->SetBoolField(TEXT("auto_uv"), Options.bAutoUv);
		Object->SetBoolField(TEXT("auto_uv_available"), FTeskuGlbExporter::IsAutoUnwrapAvailable());
		Object->SetStringField(TEXT("scope"), Options.Scope);
		Object->SetStringField(TEXT("apply_to"), Options.ApplyTo);
		Object->SetStringField(TEXT("mode"), Options.Mode);
		Object->SetStringField(TEXT("workflow"), Options.Workflow);
		// A negative cost means there is no price to show and is sent as null. A cost of 0 is
		// still a number, so a reader must not treat the two alike.
		const int32 Cost = TeskuTexture::RetextureCost(Options.Workflow);
		if (Cost >= 0) { Object->SetNumberField(TEXT("cost"), Cost); }
		else { Object->SetField(TEXT("cost"), MakeShared<FJsonValueNull>()); }
		Object->SetField(TEXT("last_quality"), TeskuTexture::JsonStringOrNull(Options.LastQuality));
		// Trimmed before the test, so a path of spaces only is reported as null, the same as no
		// image.
		Object->SetField(TEXT("condition_image"), TeskuTexture::JsonStringOrNull(Options.ConditionImagePath.TrimStartAndEnd()));
		// A stored value that is not a known result is shown as "replace"; the stored option
		// itself is left as it was.
		Object->SetStringField(TEXT("result"), TeskuTexture::IsRetextureResult(Options.Result) ? Options.Result : FString(TEXT("replace")));
		Object->SetStringField(TEXT("name"), Options.Name);
		const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
		Object->SetField(TEXT("save_project_id"), TeskuTexture::JsonStringOrNull(UserState ? UserState->SaveToProjectId : FString()));
		const FString Reference = Options.ReferencePath.TrimStartAndEnd();
		if (Reference.IsEmpty()) { Object->SetField(TEXT("reference"), MakeShared<FJsonValueNull>()); }
		else
		{
			// The cleaned label is both reported and searched for in the prompt, so "label" and
			// "mentioned" always speak of the same text.
			const FString Label = FTeskuTextureApi::CleanReferenceLabel(Options.ReferenceLabel);
			TSharedRef<FJsonObject> Ref = MakeShared<FJsonObject>();
			Ref->SetStringField(TEXT("path"), Options.ReferencePath);
			Ref->SetStringField(TEXT("label"), Label);
			Ref->SetBoolField(TEXT("mentioned"), FTeskuTextureApi::MentionsReference(Options.Prompt, Label));
			Object->SetObjectField(TEXT("reference"), Ref);
		}
		return Object;
	}

	// Fills the fields that depend on a target with null or an empty list. The fields written only
	// for a single mesh, such as "applies_to", "looks" and "active_look", are left out altogether,
	// so readers must accept their absence.
	void NoTarget(FJsonObject& Object, const FString& Blocker)
	{
		Object.SetField(TEXT("active_object"), MakeShared<FJsonValueNull>());
		Object.SetField(TEXT("target"), MakeShared<FJsonValueNull>());
		Object.SetStringField(TEXT("blocker"), Blocker);
		Object.SetArrayField(TEXT("notes"), {});
		Object.SetField(TEXT("assembly"), MakeShared<FJsonValueNull>());
		Object.SetField(TEXT("source"), MakeShared<FJsonValueNull>());
		Object.SetArrayField(TEXT("shared_with"), {});
	}
}

TArray<TSharedPtr<FJsonValue>> TeskuTexture::SharedWith(const FTeskuMeshTarget& Target, const TArray<AActor*>& LeaveOut)
{
	TArray<TSharedPtr<FJsonValue>> Entries;
	const UStaticMesh* Mesh = Target.Mesh.Get();
	// The target does not keep its mesh alive here; once the mesh is gone the list is simply
	// empty.
	if (!Mesh) { return Entries; }
	const AActor* Own = Target.Actor.Get();
	for (AActor* Actor : ActorsShowingMesh(Mesh))
	{
		// With actors A, B and C showing the mesh, target A and C in LeaveOut, only B is listed. A
		// target without an actor has no own entry to skip, so every actor outside LeaveOut is
		// listed.
		if ((Own && Actor == Own) || LeaveOut.Contains(Actor)) { continue; }
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("object"), Actor->GetActorLabel());
		Entry->SetStringField(TEXT("shares"), Mesh->GetName());
		Entries.Add(MakeShared<FJsonValueObject>(Entry));
	}
	return Entries;
}

TSharedRef<FJsonObject> TeskuTexture::RetextureStateWithoutTarget(const FTeskuTextureState& State, const FString& Blocker)
{
	TSharedRef<FJsonObject> Object = Tesku::Private::RetextureStateJson::Choices(State);
	Tesku::Private::RetextureStateJson::NoTarget(*Object, Blocker);
	return Object;
}

// Resolves the target, then takes one of three ways: no target gives the choices and a blocker, an
// agent-built asset gives its assembly state and returns early, and a single mesh gets the full
// set of checks, source, looks and sharing. It describes the run as the stored options stand now,
// so the answer can change with the panel.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureState::RetextureStateJson(const FString& ObjectName, const FString& AssetPath,
	const FString& ActorName) const
{
	using namespace Tesku::Private::RetextureStateJson;
	TValueOrError<FTeskuMeshTarget, FTeskuError> Resolved = TeskuTexture::ResolveMeshTarget(ObjectName, AssetPath, ActorName, true);
	if (Resolved.HasError())
	{
		// Only a caller that named something gets the error. With all three strings empty, an
		// unusable selection is an ordinary state and is answered as a value with a blocker.
		if (!ObjectName.IsEmpty() || !AssetPath.IsEmpty() || !ActorName.IsEmpty()) { return MakeError(Resolved.StealError()); }
		return MakeValue(TSharedPtr<FJsonObject>(TeskuTexture::RetextureStateWithoutTarget(*this, NoTargetBlocker)));
	}
	const FTeskuMeshTarget Target = Resolved.StealValue();
	TSharedRef<FJsonObject> Object = Choices(*this);
	Object->SetField(TEXT("active_object"), TeskuTexture::JsonStringOrNull(Target.Label()));
	Object->SetObjectField(TEXT("target"), Target.ToJson());

	// Parts are collected from an actor, so a target that is only a mesh asset is never treated as
	// an agent-built asset.
	const TOptional<FTeskuAssembly> Assembly = Target.Actor.IsValid() ? TeskuAssembly::CollectParts(Target.Actor.Get()) : TOptional<FTeskuAssembly>();
	if (Assembly.IsSet())
	{
		// The single-mesh check is not run for an asset, so no blocker is given here. The return
		// below also leaves out "applies_to", "has_original" and the looks at the top level.
		Object->SetField(TEXT("blocker"), MakeShared<FJsonValueNull>());
		Object->SetArrayField(TEXT("notes"), {});
		Object->SetObjectField(TEXT("assembly"), TeskuAssembly::StateJson(Assembly.GetValue()));
		Object->SetField(TEXT("source"), MakeShared<FJsonValueNull>());
		Object->SetArrayField(TEXT("shared_with"), TeskuAssembly::SharedWith(Assembly.GetValue()));
		return MakeValue(TSharedPtr<FJsonObject>(Object));
	}

	const FTeskuRetextureMeshCheck Check = TeskuTexture::CheckRetextureMesh(Target, Retexture.bAutoUv);
	Object->SetField(TEXT("blocker"), TeskuTexture::JsonStringOrNull(Check.Blocker));
	Object->SetArrayField(TEXT("notes"), TeskuTexture::JsonStringArray(Check.Notes));
	Object->SetField(TEXT("assembly"), MakeShared<FJsonValueNull>());
	const UTeskuAssetUserData* Lineage = Target.LineageRecord();
	// A record without a project id cannot name a source node, so it is reported as no source.
	if (Lineage && !Lineage->Lineage.ProjectId.IsEmpty())
	{
		TSharedRef<FJsonObject> Source = TeskuTexture::SourceJson(Lineage->Lineage);
		const bool bUnchanged = Target.MatchesKeptFingerprint(Lineage->Lineage.Fingerprint);
		Source->SetBoolField(TEXT("unchanged"), bUnchanged);
		// Branching needs both conditions. If the fingerprint still matches but the source option
		// is not automatic, "unchanged" is true and "mode" is still "upload".
		Source->SetStringField(TEXT("mode"), bUnchanged && Retexture.bSourceAuto ? TEXT("branch") : TEXT("upload"));
		Object->SetObjectField(TEXT("source"), Source);
	}
	else
	{
		Object->SetField(TEXT("source"), MakeShared<FJsonValueNull>());
	}
	const TValueOrError<bool, FTeskuError> ApplyTo = TeskuTexture::ResolveApplyTo(Retexture.ApplyTo, Target);
	// The resolved value is true for the actor alone and false for the whole asset. An error
	// counts as not the whole asset, so it is reported as "actor" with an empty "shared_with".
	const bool bWholeAsset = ApplyTo.HasValue() && !ApplyTo.GetValue();
	Object->SetStringField(TEXT("applies_to"), bWholeAsset ? TEXT("asset") : TEXT("actor"));
	Object->SetArrayField(TEXT("shared_with"), bWholeAsset ? TeskuTexture::SharedWith(Target, {}) : TArray<TSharedPtr<FJsonValue>>());
	// The looks come from the holder that a run with this "applies_to" would change. Without a
	// record on it, "has_original" is false, "looks" is 0 and "look_items" is empty.
	const UTeskuAssetUserData* Holder = TeskuTexture::FindOrAddAssetUserData(Target.MaterialHolder(!bWholeAsset), false);
	Object->SetBoolField(TEXT("has_original"), Holder && !Holder->OriginalMaterials.IsEmpty());
	Object->SetNumberField(TEXT("looks"), Holder ? Holder->Looks.Num() : 0);
	TArray<TSharedPtr<FJsonValue>> LookItems;
	if (Holder)
	{
		for (const FTeskuLook& Look : Holder->Looks)
		{
			TSharedRef<FJsonObject> Item = MakeShared<FJsonObject>();
			Item->SetStringField(TEXT("name"), Look.Name);
			Item->SetStringField(TEXT("pbr_asset_id"), Look.PbrAssetId);
			LookItems.Add(MakeShared<FJsonValueObject>(Item));
		}
	}
	Object->SetArrayField(TEXT("look_items"), LookItems);
	// This id is read from the mesh's own record, even when the looks above came from the actor's
	// holder.
	const UTeskuAssetUserData* MeshRecord = TeskuTexture::FindOrAddAssetUserData(Target.Mesh.Get(), false);
	Object->SetField(TEXT("original_asset_id"), MeshRecord ? TeskuTexture::JsonStringOrNull(MeshRecord->AssetId) : MakeShared<FJsonValueNull>());
	const UStaticMeshComponent* Component = Target.LiveComponent();
	Object->SetField(TEXT("active_look"), Component ? TeskuTexture::JsonStringOrNull(UTeskuLooksLibrary::GetActiveTeskuLook(Component)) : MakeShared<FJsonValueNull>());
	return MakeValue(TSharedPtr<FJsonObject>(Object));
}
