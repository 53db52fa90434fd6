/*
 * Turns one retexture call into a running or queued job. MakeRetextureRequest resolves the call's
 * parameters against the panel choices in FTeskuTextureState and settles them in one shared
 * request, which StartRetextureJob hands to the job manager. RetextureNow does both steps at once
 * and refuses while a run is busy, whereas QueueRetexture settles the request now and lets the run
 * queue call the starter when its turn comes. StartPrepareAssembly takes the same busy key, so
 * preparing an assembly and retexturing exclude each other.
 */
#include "Texture/TeskuRetextureRun.h"

#include "Api/TeskuConditionImage.h"
#include "Api/TeskuTextureApi.h"
#include "Components/StaticMeshComponent.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/DateTime.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuAssetUserData.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyExport.h"
#include "Texture/TeskuResetLook.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRunCopy.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobBodies.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace Tesku::Private::RetextureRun
{
	const TCHAR* const BusyMessage = TEXT("A Retexture run is already in progress.");

	FTeskuError Refuse(const FString& Message, const TCHAR* Code) { return FTeskuError::Service(Message, Code); }

	// Case is ignored, so "Auto" and "AUTO" both count as "auto". Code that later compares an
	// accepted word must ignore case too, as the SourceWord test does.
	bool IsOneOf(const FString& Word, std::initializer_list<const TCHAR*> Words)
	{
		for (const TCHAR* Candidate : Words)
		{
			if (Word.Equals(Candidate, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	FString ScopeError() { return TEXT("scope must be one of ['target', 'family']."); }

	/** Two texts compared without case, two empty texts being equal. */
	bool SameText(const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); }

	// A null entry and a missing field both give empty text, so the resume check can treat a
	// damaged or partial entry as one that does not match.
	FString PendingText(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Key)
	{
		FString Text;
		return Entry.IsValid() && Entry->TryGetStringField(Key, Text) ? Text : FString();
	}

	/** The family members of a single-mesh target: named actors (each must share the mesh) or the selected ones that do. */
	TValueOrError<void, FTeskuError> CollectFamily(FTeskuRetextureRequest& Request, const TOptional<TArray<FString>>& Names)
	{
		// Own may be null for an asset target, but MakeRetextureRequest calls this only when the
		// target has a valid actor and a live component.
		AActor* Own = Request.Target.Actor.Get();
		const UStaticMesh* Mesh = Request.Target.Mesh.Get();
		auto SharesMesh = [Mesh](AActor* Actor)
		{
			const UStaticMeshComponent* Component = TeskuTexture::FindMeshComponent(Actor);
			return Component && Component->GetStaticMesh() == Mesh;
		};
		TArray<AActor*> Counted;
		if (Names.IsSet())
		{
			for (const FString& Name : Names.GetValue())
			{
				AActor* Actor = TeskuTexture::FindActorByName(Name);
				if (!Actor) { return MakeError(Refuse(FString::Printf(TEXT("There is no object named '%s'."), *Name), TEXT("not_found"))); }
				// The target's own actor is let through here and dropped in the last loop, so
				// naming it is harmless. Any other named actor with a different mesh refuses the
				// whole call, while a selected actor with a different mesh is just left out.
				if (Actor != Own && !SharesMesh(Actor))
				{
					return MakeError(Refuse(FString::Printf(TEXT("'%s' does not share %s's mesh, so it is not one of its copies."), *Name, *Request.Target.Label()),
						TEXT("not_family")));
				}
				Counted.Add(Actor);
			}
		}
		else
		{
			for (AActor* Actor : TeskuTexture::SelectedActors())
			{
				if (SharesMesh(Actor)) { Counted.Add(Actor); }
			}
		}
		for (AActor* Actor : Counted)
		{
			// Skips the target itself and repeats, so an actor named twice is added once.
			// CopyActors and Family grow together, which keeps a label at the same index as its
			// actor.
			if (Actor == Own || Request.CopyActors.Contains(Actor)) { continue; }
			Request.CopyActors.Add(Actor);
			Request.Family.Add(Actor->GetActorLabel());
		}
		return MakeValue();
	}
}

// An assembly is fingerprinted through its parts' helper and a single mesh through its target. The
// branch must stay the same as in MatchesKeptRetextureFingerprint, or a kept value would be
// checked against the wrong kind.
FString TeskuTexture::RetextureFingerprint(const FTeskuMeshTarget& Target, const TOptional<FTeskuAssembly>& Assembly)
{
	return Assembly.IsSet() ? AssemblyFingerprint(Assembly.GetValue()) : Target.MaterialFingerprint();
}

// Kept fingerprints are compared through the matching helpers rather than by comparing text with a
// new RetextureFingerprint, so those helpers decide what still counts as unchanged.
bool TeskuTexture::MatchesKeptRetextureFingerprint(const FString& Kept, const FTeskuMeshTarget& Target, const TOptional<FTeskuAssembly>& Assembly)
{
	return Assembly.IsSet() ? MatchesKeptAssemblyFingerprint(Kept, Assembly.GetValue()) : Target.MatchesKeptFingerprint(Kept);
}

// Counts the prompt as the length limit sees it: each mention of the reference label adds
// ReferenceMentionExtraChars. A composed prompt of 100 characters with two mentions counts as 100
// plus twice that constant, and without a reference image it counts as 100.
int32 TeskuTexture::SentPromptLength(const FString& ComposedPrompt, const FString& ReferenceLabel, bool bWithReference)
{
	const int32 Mentions = bWithReference ? FTeskuTextureApi::CountMentions(ComposedPrompt, ReferenceLabel) : 0;
	return ComposedPrompt.Len() + Mentions * ReferenceMentionExtraChars;
}

FString TeskuTexture::QueuedPromptDetail(const FString& Prompt)
{
	const FString Trimmed = Prompt.TrimStartAndEnd();
	// The result never exceeds 60 characters: a trimmed prompt of 60 stays whole, and one of 61
	// becomes its first 57 plus the three dots.
	return Trimmed.Len() > 60 ? Trimmed.Left(57) + TEXT("...") : Trimmed;
}

TSharedRef<FJsonObject> TeskuTexture::SourceJson(const FTeskuLineage& Lineage)
{
	TSharedRef<FJsonObject> Source = MakeShared<FJsonObject>();
	Source->SetStringField(TEXT("project_id"), Lineage.ProjectId);
	// A lineage without a graph id is written as "root", so a reader of this record always finds a
	// graph named.
	Source->SetStringField(TEXT("graph_id"), Lineage.GraphId.IsEmpty() ? FString(TEXT("root")) : Lineage.GraphId);
	Source->SetStringField(TEXT("node_id"), Lineage.NodeId);
	Source->SetStringField(TEXT("node_type"), Lineage.NodeType);
	Source->SetStringField(TEXT("mesh_asset_id"), Lineage.MeshAssetId);
	Source->SetStringField(TEXT("pbr_asset_id"), Lineage.PbrAssetId);
	Source->SetStringField(TEXT("origin"), Lineage.Origin);
	return Source;
}

// The key is an object path, so each assembly root or material holder has one pending entry. An
// assembly whose root is gone falls back to the target's holder. With no holder the key is empty,
// which turns resuming off: WritePendingRetexture refuses an empty key and MakeRetextureRequest
// does not look one up.
FString TeskuTexture::PendingKeyOf(const FTeskuMeshTarget& Target, bool bApplyToActor, const TOptional<FTeskuAssembly>& Assembly)
{
	if (Assembly.IsSet() && Assembly->Root.IsValid()) { return Assembly->Root->GetPathName(); }
	const UObject* Holder = Target.MaterialHolder(bApplyToActor);
	return Holder ? Holder->GetPathName() : FString();
}

// These values describe the job to whoever reads its parameters; the job body works from the
// request itself. The condition image appears only as a yes or no, and an empty reference path
// goes through JsonStringOrNull.
TSharedRef<FJsonObject> TeskuTexture::RetextureJobParams(const FTeskuRetextureRequest& Request)
{
	TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("object"), Request.ObjectName);
	Params->SetObjectField(TEXT("target"), Request.Target.ToJson());
	Params->SetStringField(TEXT("result"), Request.Result);
	Params->SetStringField(TEXT("prompt"), Request.Prompt);
	Params->SetField(TEXT("reference"), JsonStringOrNull(Request.ReferencePath));
	Params->SetStringField(TEXT("scope"), Request.Scope);
	Params->SetArrayField(TEXT("family"), JsonStringArray(Request.Family));
	Params->SetStringField(TEXT("apply_to"), Request.ApplyTo ? TEXT("actor") : TEXT("asset"));
	Params->SetStringField(TEXT("mode"), Request.Mode);
	Params->SetStringField(TEXT("workflow"), Request.Workflow);
	Params->SetBoolField(TEXT("condition_image"), Request.ConditionPick.IsSet());
	return Params;
}

// Settles a call in numbered steps and returns the first refusal it meets. Given choices are
// written to State.Retexture along the way, so those stored before a later refusal stay stored.
// The row, the look name and the change broadcast are reached only by an accepted request, so a
// refused call uses up no graph row.
TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError> TeskuTexture::MakeRetextureRequest(FTeskuTextureState& State, const FTeskuRetextureParams& Params)
{
	using namespace Tesku::Private::RetextureRun;
	FTeskuRetextureOptions& Choices = State.Retexture;

	// 1-3: a key, a project to save into, a mesh.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	TSharedRef<FTeskuRetextureRequest> Request = MakeShared<FTeskuRetextureRequest>();
	Request->Settings = Session.StealValue();
	const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	Request->SaveProjectId = UserState ? UserState->SaveToProjectId : FString();
	if (Request->SaveProjectId.IsEmpty())
	{
		return MakeError(Refuse(TEXT("Choose the Tesku project Retexture saves into first (Save to in the Tesku tab, or set_save_project)."), TEXT("no_project")));
	}
	TValueOrError<FTeskuMeshTarget, FTeskuError> Target = ResolveMeshTarget(Params.ObjectName, Params.AssetPath, Params.ActorName, true);
	if (Target.HasError()) { return MakeError(Target.StealError()); }
	Request->Target = Target.StealValue();

	// 4-7: options of this run only, then what is retextured and whether it can be.
	Request->bAutoUv = Params.bAutoUv.Get(Choices.bAutoUv);
	const FString Scope = Params.Scope.Get(Choices.Scope);
	// The word is checked whether it came from the call or from the stored choice, because either
	// one goes into the request.
	if (!IsRetextureScope(Scope)) { return MakeError(Refuse(ScopeError(), TEXT("invalid_scope"))); }
	Request->Scope = Scope;
	// An actor that CollectParts recognises is retextured as an assembly, which takes another path
	// from here on: no single-mesh check, no branching, no family, and always the "replace"
	// result.
	if (AActor* Actor = Request->Target.Actor.Get()) { Request->Assembly = TeskuAssembly::CollectParts(Actor); }
	const bool bAssembly = Request->Assembly.IsSet();
	if (bAssembly)
	{
		Request->bPrepareFirst = !TeskuAssembly::IsPrepared(Request->Assembly.GetValue());
		Request->AtlasSize = Choices.AtlasSize;
		Request->bBakeColours = Choices.bBakeColours;
	}
	else
	{
		const FTeskuRetextureMeshCheck Check = CheckRetextureMesh(Request->Target, Request->bAutoUv);
		if (!Check.Blocker.IsEmpty()) { return MakeError(Refuse(Check.Blocker, TEXT("mesh_not_ready"))); }
	}

	// 8-10: words checked only when given.
	if (Params.Source.IsSet() && !IsOneOf(Params.Source.GetValue(), {TEXT("auto"), TEXT("upload")}))
	{
		return MakeError(Refuse(TEXT("source must be 'auto' or 'upload'."), TEXT("invalid_source")));
	}
	if (Params.Mode.IsSet() && !FTeskuTextureApi::IsRetextureMode(Params.Mode.GetValue()))
	{
		return MakeError(Refuse(TEXT("mode must be 'edit' or 'blank'."), TEXT("invalid_mode")));
	}
	if (Params.Workflow.IsSet() && !FTeskuTextureApi::IsRetextureWorkflow(Params.Workflow.GetValue()))
	{
		return MakeError(Refuse(TEXT("workflow must be 'multiview' or 'sequential'."), TEXT("invalid_workflow")));
	}

	// 11: branch from the service's copy of an unchanged mesh, or upload it.
	const FString SourceWord = Params.Source.IsSet() ? Params.Source.GetValue() : FString(Choices.bSourceAuto ? TEXT("auto") : TEXT("upload"));
	// The lineage decides between three cases. A mesh that no longer matches its kept fingerprint
	// is marked as changed, whatever the source word says. An unchanged one gets a Source to
	// branch from only with "auto". An unchanged one with "upload" gets neither, so its Source
	// stays null, as it does for a mesh without a project in its record.
	if (!bAssembly)
	{
		if (const UTeskuAssetUserData* Record = Request->Target.LineageRecord(); Record && !Record->Lineage.ProjectId.IsEmpty())
		{
			const bool bUnchanged = Request->Target.MatchesKeptFingerprint(Record->Lineage.Fingerprint);
			if (!bUnchanged) { Request->bChanged = true; }
			else if (SourceWord.Equals(TEXT("auto"), ESearchCase::IgnoreCase)) { Request->Source = SourceJson(Record->Lineage); }
		}
	}

	// 12: where the look goes.
	TValueOrError<bool, FTeskuError> ApplyTo = ResolveApplyTo(Params.ApplyTo.IsEmpty() ? Choices.ApplyTo : Params.ApplyTo, Request->Target);
	if (ApplyTo.HasError()) { return MakeError(ApplyTo.StealError()); }
	// An assembly always applies to its actor, even when the resolved choice is the asset, and
	// therefore skips the read-only check below.
	Request->ApplyTo = bAssembly || ApplyTo.GetValue();
	if (!Request->ApplyTo)
	{
		// Refused before anything is spent: the engine's own meshes never change.
		if (TOptional<FTeskuError> ReadOnly = ReadOnlyMeshError(Request->Target.Mesh.Get())) { return MakeError(ReadOnly.GetValue()); }
	}

	// 13-14: the result and the name, stored once they pass.
	if (Params.Result.IsSet() && !IsRetextureResult(Params.Result.GetValue()))
	{
		return MakeError(Refuse(TEXT("result must be one of: replace, new_object, add_material."), TEXT("invalid_result")));
	}
	// The length is measured after trimming, the same form that is stored, so surrounding spaces
	// do not count against the limit.
	if (Params.Name.IsSet() && Params.Name->TrimStartAndEnd().Len() > MaxRetextureNameChars)
	{
		return MakeError(Refuse(FString::Printf(TEXT("Names can be at most %d characters."), MaxRetextureNameChars), TEXT("invalid_name")));
	}
	// An unset value leaves the stored choice alone, while a given empty name clears the stored
	// one.
	if (Params.Result.IsSet()) { Choices.Result = Params.Result.GetValue(); }
	if (Params.Name.IsSet()) { Choices.Name = Params.Name->TrimStartAndEnd(); }
	// A stored result can still be unknown, since only a given one was checked above, so it falls
	// back to "replace". For an assembly the stored choice is kept for later runs but not used
	// here.
	Request->Result = !bAssembly && IsRetextureResult(Choices.Result) ? Choices.Result : FString(TEXT("replace"));
	Request->Name = Choices.Name.TrimStartAndEnd();
	const bool bNewObject = Request->Result.Equals(TEXT("new_object"), ESearchCase::IgnoreCase);
	if (bNewObject)
	{
		if (!Request->Target.Actor.IsValid())
		{
			return MakeError(Refuse(TEXT("result new_object makes a copy of an actor in the level: select one, or pass actor."), TEXT("invalid_result")));
		}
		// The look must go on the copied actor alone; on the asset it would also show on the
		// original and every other user of the mesh. This has to be set before PendingKeyOf reads
		// ApplyTo.
		Request->ApplyTo = true;
	}

	// 15: the copies that get the look too.
	if (!bAssembly && Scope.Equals(TEXT("family"), ESearchCase::IgnoreCase) && Request->Target.Actor.IsValid() && Request->Target.LiveComponent() && !bNewObject)
	{
		// Reached only for a single mesh with a live component, and not for "new_object".
		// Otherwise CopyActors and Family stay empty, even when the scope is "family".
		TValueOrError<void, FTeskuError> Family = CollectFamily(*Request, Params.Family);
		if (Family.HasError()) { return MakeError(Family.StealError()); }
	}

	// 16-17: the remaining given choices become the panel's.
	if (Params.Prompt.IsSet()) { Choices.Prompt = Params.Prompt->TrimStartAndEnd(); }
	if (Params.Enhance.IsSet()) { Choices.Enhance = Params.Enhance.GetValue(); }
	if (Params.Mode.IsSet()) { Choices.Mode = Params.Mode.GetValue(); }
	if (Params.Workflow.IsSet()) { Choices.Workflow = Params.Workflow.GetValue(); }
	// Given words were checked in steps 8-10, but stored ones were not, so an unknown stored word
	// falls back to "edit" here and to "multiview" on the next line.
	Request->Mode = FTeskuTextureApi::IsRetextureMode(Choices.Mode) ? Choices.Mode : FString(FTeskuTextureApi::RetextureModeEdit());
	Request->Workflow = FTeskuTextureApi::IsRetextureWorkflow(Choices.Workflow) ? Choices.Workflow : FString(FTeskuTextureApi::RetextureWorkflowMultiview());

	// 18: the reference image and the condition image.
	if (Params.ReferencePath.IsSet() && !Params.ReferencePath->IsEmpty()) { Choices.ReferencePath = Params.ReferencePath.GetValue(); }
	if (Params.ReferenceLabel.IsSet()) { Choices.ReferenceLabel = FTeskuTextureApi::CleanReferenceLabel(Params.ReferenceLabel.GetValue()); }
	// Tells an unset path from a given empty one. Unset uses the stored image; empty runs without
	// an image but leaves the stored path for the next run.
	const bool bReferenceAllowed = !Params.ReferencePath.IsSet() || !Params.ReferencePath->IsEmpty();
	const FString StoredReference = Choices.ReferencePath.TrimStartAndEnd();
	if (bReferenceAllowed && !StoredReference.IsEmpty())
	{
		// The file is checked on each call, including a path stored earlier, because it may have
		// been moved or replaced since. A failed check refuses the run rather than going on
		// without the image.
		TValueOrError<FString, FTeskuError> Checked = CheckImageFile(StoredReference, MaxReferenceImageBytes);
		if (Checked.HasError()) { return MakeError(Checked.StealError()); }
		Request->ReferencePath = Checked.StealValue();
	}
	Request->ReferenceLabel = FTeskuTextureApi::CleanReferenceLabel(Choices.ReferenceLabel);
	TValueOrError<FTeskuConditionPick, FTeskuError> Pick = FTeskuConditionImage::Pick(Choices.ConditionImagePath, Params.Condition);
	if (Pick.HasError()) { return MakeError(Pick.StealError()); }
	Request->ConditionPick = Pick.StealValue();

	// 19: the prompt as it will be sent.
	Request->Prompt = FTeskuTextureApi::ComposeEditPrompt(Choices.Prompt, Choices.Enhance);
	// The minimum looks at the user's own prompt, so a long Enhance text cannot make up for an
	// empty one. The maximum below looks at the composed prompt, with the extra characters for
	// mentions.
	if (Choices.Prompt.TrimStartAndEnd().Len() < MinRetexturePromptChars)
	{
		return MakeError(Refuse(FString::Printf(TEXT("Enter a prompt of at least %d characters."), MinRetexturePromptChars), TEXT("invalid_prompt")));
	}
	const bool bWithReference = !Request->ReferencePath.IsEmpty();
	if (SentPromptLength(Request->Prompt, Request->ReferenceLabel, bWithReference) > MaxRetexturePromptChars)
	{
		return MakeError(Refuse(FString::Printf(TEXT("Prompts can be at most %d characters."), MaxRetexturePromptChars), TEXT("invalid_prompt")));
	}

	// 20-22: names, the run's signature and a finished earlier run to resume.
	Request->ObjectName = bAssembly ? TeskuAssembly::DisplayName(Request->Assembly.GetValue()) : Request->Target.Label();
	// Needs the final ApplyTo and assembly, so it must follow the steps that settle them; a key
	// taken earlier could name a different holder.
	Request->PendingKey = PendingKeyOf(Request->Target, Request->ApplyTo, Request->Assembly);
	// The signature covers what shapes the 3D retexture: the composed prompt, the reference and
	// its label, the mode and the workflow. With the prompt "rusty iron", no reference, "edit" and
	// "multiview", it is "rusty iron" followed by a line "[edit, multiview]". The condition image
	// is left out, since it belongs to the PBR step that a resumed run still does, so changing it
	// does not prevent resuming.
	Request->RunSignature = bWithReference
		? FString::Printf(TEXT("%s\n[reference: %s as @%s]"), *Request->Prompt, *Request->ReferencePath, *Request->ReferenceLabel)
		: Request->Prompt;
	Request->RunSignature += FString::Printf(TEXT("\n[%s, %s]"), *Request->Mode, *Request->Workflow);
	const TSharedPtr<FJsonObject> Pending = ReadSavedJson(PendingFileName);
	const TSharedPtr<FJsonObject>* Entry = nullptr;
	if (!Request->PendingKey.IsEmpty() && Pending->TryGetObjectField(Request->PendingKey, Entry) && Entry && Entry->IsValid())
	{
		// All four must hold: a node to continue from, the same inputs, an unchanged target and
		// the same project. If one fails, Resume stays null and the run is a full one; the old
		// entry is not removed here.
		const bool bReusable = !PendingText(*Entry, TEXT("node_id")).IsEmpty() && SameText(PendingText(*Entry, TEXT("prompt")), Request->RunSignature)
			&& MatchesKeptRetextureFingerprint(PendingText(*Entry, TEXT("fingerprint")), Request->Target, Request->Assembly) && SameText(PendingText(*Entry, TEXT("project_id")), Request->SaveProjectId);
		if (bReusable) { Request->Resume = *Entry; }
	}

	// 23-24: accepted: the run takes its row and look name.
	Request->Row = -2 - Choices.RequestCount;
	// Counting up after the row is taken gives each accepted request its own row: the first in an
	// editor run gets -2, the second -3, the third -4.
	++Choices.RequestCount;
	const FString GivenLook = Params.LookName.TrimStartAndEnd();
	// A given look name wins. Otherwise the look gets a time-stamped name, which Request->Name
	// replaces when the result is not "replace" and that name is not empty.
	if (!GivenLook.IsEmpty()) { Request->LookName = GivenLook; }
	else
	{
		Request->LookName = FDateTime::Now().ToString(TEXT("Retexture_%Y%m%d_%H%M%S"));
		if (!Request->Result.Equals(TEXT("replace"), ESearchCase::IgnoreCase) && !Request->Name.IsEmpty()) { Request->LookName = Request->Name; }
	}
	Choices.LastTarget = bAssembly
		? FString::Printf(TEXT("%s (%d parts)"), *Request->ObjectName, Request->Assembly->Parts.Num())
		: Request->Target.Label();
	Choices.LastQuality.Empty();
	// Sent last, so listeners read the choices, target label and emptied quality note as one
	// finished update.
	State.OnChanged.Broadcast();
	return MakeValue(Request);
}

// Runs right after the request is made or much later from the queue, so it checks again that the
// target still exists before it creates anything. For a single mesh the mesh must be alive; for an
// assembly its root actor is enough.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::StartRetextureJob(FTeskuTextureState& State, const TSharedRef<FTeskuRetextureRequest>& Request)
{
	using namespace Tesku::Private::RetextureRun;
	if (UTeskuProjectUserState::Get() && !IsRunningCommandlet()) { State.SaveToUserState(); }
	const bool bAssemblyAlive = Request->Assembly.IsSet() && Request->Assembly->Root.IsValid();
	if (!bAssemblyAlive && !Request->Target.Mesh.IsValid())
	{
		return MakeError(Refuse(FString::Printf(TEXT("%s is no longer in the project, so its retexture was dropped."), *Request->ObjectName), TEXT("target_gone")));
	}
	if (Request->Result.Equals(TEXT("new_object"), ESearchCase::IgnoreCase))
	{
		// The copy is made at the start, not when the request is accepted, so a waiting run leaves
		// no extra actor in the level.
		TValueOrError<void, FTeskuError> Copy = MakeRunCopy(*Request);
		if (Copy.HasError()) { return MakeError(Copy.StealError()); }
	}
	const TSharedRef<FJsonObject> JobParams = RetextureJobParams(*Request);
	State.OnChanged.Broadcast();
	// The body is taken now: a queued run keeps the work it was started with.
	auto Body = FTeskuTextureJobBodies::Get().Retexture;
	// Both lambdas hold the shared request, which keeps it alive until the job and its end handler
	// are done with it.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("retexture"), JobParams, FName(RetextureBusyKey()),
		BusyMessage, TEXT("Preparing mesh..."), [Body, Request](FTeskuJobContext& Context) { return Body(Context, Request); },
		[Request](const FTeskuJob& Job) { OnRetextureJobEnded(Request, Job); });
	// When the manager refuses the start, the end handler cannot be relied on to clean up, so the
	// copy made above is discarded here.
	if (Started.HasError()) { DiscardRunCopy(*Request); }
	return Started;
}

TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::RetextureNow(FTeskuTextureState& State, const FTeskuRetextureParams& Params)
{
	// Checked before the request is made, so a call refused as busy changes no panel choices and
	// takes no row.
	if (FTeskuJobManager::Get().IsBusy(FName(RetextureBusyKey()))) { return MakeError(FTeskuError::Busy(Tesku::Private::RetextureRun::BusyMessage)); }
	TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError> Request = MakeRetextureRequest(State, Params);
	if (Request.HasError()) { return MakeError(Request.StealError()); }
	return StartRetextureJob(State, Request.GetValue());
}

// Unlike RetextureNow this does not refuse while a run is busy. The parameters are settled when
// the call is queued, so later changes in the panel do not alter a waiting run.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::QueueRetexture(FTeskuTextureState& State, const FTeskuRetextureParams& Params)
{
	TValueOrError<TSharedRef<FTeskuRetextureRequest>, FTeskuError> Made = MakeRetextureRequest(State, Params);
	if (Made.HasError()) { return MakeError(Made.StealError()); }
	const TSharedRef<FTeskuRetextureRequest> Request = Made.GetValue();
	FTeskuQueuedRun Run;
	Run.Kind = TEXT("retexture");
	Run.BusyKey = FName(RetextureBusyKey());
	Run.Label = FString::Printf(TEXT("Retexture: %s"), *Request->ObjectName);
	// MakeRetextureRequest has just stored the prompt, so this shows the user's own words without
	// the Enhance text that Request->Prompt includes.
	Run.Detail = QueuedPromptDetail(State.Retexture.Prompt);
	Run.Credits = RetextureCost(Request->Workflow);
	// The state is the process-wide one; the starter reads it when the run's turn comes.
	Run.Starter = [Request]() { return StartRetextureJob(FTeskuTextureState::Get(), Request); };
	FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	TValueOrError<FTeskuQueuedRun, FTeskuError> Added = Queue.Add(MoveTemp(Run));
	if (Added.HasError()) { return MakeError(Added.StealError()); }
	// Refers to the local result rather than to the queue's own storage, so the id can still be
	// read after Pump has changed the queue.
	const FTeskuQueuedRun& Queued = Added.GetValue();
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetBoolField(TEXT("queued"), true);
	Answer->SetStringField(TEXT("queue_id"), Queued.Id);
	Answer->SetStringField(TEXT("label"), Queued.Label);
	Answer->SetStringField(TEXT("detail"), Queued.Detail);
	// A negative cost is treated as unknown, and the field is then left out of the answer.
	if (Queued.Credits >= 0) { Answer->SetNumberField(TEXT("credits"), Queued.Credits); }
	// Pump must come before PositionOf: it gives the new run its chance to start, and a position
	// of 0 afterwards is reported as started.
	Queue.Pump();
	const int32 Position = Queue.PositionOf(Queued.Id);
	Answer->SetNumberField(TEXT("position"), Position);
	Answer->SetBoolField(TEXT("started"), Position == 0);
	Answer->SetStringField(TEXT("message"), Position == 0
		? FString(TEXT("Nothing was running, so it started now."))
		: FString::Printf(TEXT("Added to the queue (%d waiting). It starts when the current Retexture finishes."), Queue.CountFor(FName(RetextureBusyKey()))));
	return MakeValue(Answer);
}

// Starts the preparation of an assembly as a job of its own. The atlas size and bake choice given
// here apply to this job only and are not stored in State.Retexture.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> TeskuTexture::StartPrepareAssembly(FTeskuTextureState& State, const FString& ObjectName, int32 AtlasSize,
	TOptional<bool> bBakeColours, const FString& Scope)
{
	using namespace Tesku::Private::RetextureRun;
	if (FTeskuJobManager::Get().IsBusy(FName(RetextureBusyKey()))) { return MakeError(FTeskuError::Busy(BusyMessage)); }
	if (!Scope.IsEmpty() && !IsOneOf(Scope, {TEXT("target"), TEXT("family")})) { return MakeError(Refuse(ScopeError(), TEXT("invalid_scope"))); }
	AActor* Root = nullptr;
	if (!ObjectName.IsEmpty())
	{
		Root = FindActorByName(ObjectName);
		if (!Root) { return MakeError(Refuse(FString::Printf(TEXT("There is no object named '%s' in this level."), *ObjectName), TEXT("not_found"))); }
	}
	else if (const TArray<AActor*> Selected = SelectedActors(); !Selected.IsEmpty())
	{
		// With several actors selected, only the first is considered. With none, Root stays null
		// and the call ends in the same advice as for an actor that is not an assembly.
		Root = Selected[0];
	}
	const TOptional<FTeskuAssembly> Assembly = Root ? TeskuAssembly::CollectParts(Root) : TOptional<FTeskuAssembly>();
	if (!Assembly.IsSet()) { return MakeError(Refuse(TeskuAssembly::NotAnAssemblyAdvice(), TEXT("not_an_assembly"))); }
	// Zero or a negative size means the stored one: with 4096 stored, 0 gives 4096 and 2048 gives
	// 2048.
	const int32 Size = AtlasSize > 0 ? AtlasSize : State.Retexture.AtlasSize;
	const bool bBake = bBakeColours.Get(State.Retexture.bBakeColours);
	TSharedRef<FJsonObject> JobParams = MakeShared<FJsonObject>();
	JobParams->SetStringField(TEXT("object"), TeskuAssembly::DisplayName(Assembly.GetValue()));
	JobParams->SetNumberField(TEXT("size"), Size);
	JobParams->SetBoolField(TEXT("bake_colours"), bBake);
	auto Body = FTeskuTextureJobBodies::Get().PrepareAssembly;
	// The job gets a weak reference to the root instead of the collected parts, so an actor
	// deleted meanwhile is seen as gone rather than followed through a dangling pointer.
	const TWeakObjectPtr<AActor> RootRef = Assembly->Root;
	return FTeskuJobManager::Get().Start(TEXT("prepare_assembly"), JobParams, FName(RetextureBusyKey()), BusyMessage, TEXT("Preparing the asset..."),
		[Body, RootRef, Size, bBake](FTeskuJobContext& Context) { return Body(Context, RootRef, Size, bBake); });
}
