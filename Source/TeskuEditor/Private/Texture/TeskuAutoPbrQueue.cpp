// The Auto PBR queue: the meshes waiting for PBR maps, kept in pbr_queue.json, and the start of a
// run over them. Game thread.
#include "Texture/TeskuTextureState.h"

#include "Api/TeskuConditionImage.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuConfig.h"
#include "TeskuLog.h"
#include "Texture/TeskuAutoPbrRun.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobBodies.h"

namespace Tesku::Private::AutoPbrQueue
{
	// The one key that ties a run to this queue: GenerateQueue starts the job under it, IsRunning
	// asks for it and ResetQueue abandons by it. If these used different keys, the busy checks
	// would miss a live run.
	const TCHAR* const BusyKey = TEXT("auto_pbr");
	const TCHAR* const Interrupted = TEXT("Interrupted; queued again.");

	FTeskuError BusyError() { return FTeskuError::Busy(TEXT("A generation run is in progress.")); }
	// Add, remove, clear and generate refuse while this is true. A run refers to its items by
	// their position in the queue, so removing or clearing items under it would leave its indices
	// pointing at other items or at none.
	bool IsRunning() { return FTeskuJobManager::Get().IsBusy(FName(BusyKey)); }

	// The default covers a field that is absent or cannot be read as a string. An empty string
	// that is present is returned as it is.
	FString Field(const FJsonObject& Object, const TCHAR* Key, const FString& Default)
	{
		FString Text;
		return Object.TryGetStringField(Key, Text) ? Text : Default;
	}


	/** The reply of a changing command, with the warning when the file could not be written. */
	TSharedPtr<FJsonObject> WithSaveWarning(const TSharedPtr<FJsonObject>& Reply, bool bSaved)
	{
		// A failed save does not fail the command: the change in memory stands, and the reply
		// carries it along with the warning.
		if (!bSaved) { Reply->SetStringField(TEXT("warning"), FTeskuTextureState::QueueSaveWarning()); }
		return Reply;
	}

	/** The queue already holds the target: the same actor, or for an asset alone the same asset with no actor. */
	bool IsQueued(const TArray<FTeskuPbrQueueItem>& Queue, const FString& AssetPath, const FString& ActorPath)
	{
		// Two actors that share one mesh are two separate entries, and the mesh queued as an asset
		// alone is a third. The asset path is compared only when no actor is given, and then only
		// with entries that have no actor either. Paths match without regard to case.
		return Queue.ContainsByPredicate([&](const FTeskuPbrQueueItem& Item)
			{
				if (!ActorPath.IsEmpty()) { return Item.ActorPath.Equals(ActorPath, ESearchCase::IgnoreCase); }
				return Item.ActorPath.IsEmpty() && Item.AssetPath.Equals(AssetPath, ESearchCase::IgnoreCase);
			});
	}
}

FString FTeskuTextureState::QueueSaveWarning()
{
	return FString::Printf(TEXT("Could not save %s; the queue is kept only until the editor closes."), QueueFileName());
}

void FTeskuTextureState::LoadQueue()
{
	using namespace Tesku::Private::AutoPbrQueue;
	// Repeat calls return here, so each entry point can call this first at no cost, and a second
	// read cannot replace changes held only in memory.
	if (bQueueLoaded) { return; }
	// Set first, so a missing or broken file is read once per editor run.
	bQueueLoaded = true;
	const TSharedPtr<FJsonObject> File = TeskuTexture::ReadSavedJson(QueueFileName());
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	// With no readable "items" array the queue simply starts empty.
	if (File->TryGetArrayField(TEXT("items"), Items) && Items)
	{
		for (const TSharedPtr<FJsonValue>& Value : *Items)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// A malformed entry is skipped alone and the rest still load. Later items then move
			// up, since an item's index is just its place in the array.
			if (!Value.IsValid() || !Value->TryGetObject(Object) || !Object || !Object->IsValid()) { continue; }
			FTeskuPbrQueueItem Item;
			Item.AssetPath = Field(**Object, TEXT("asset_path"), FString());
			Item.ActorPath = Field(**Object, TEXT("actor_path"), FString());
			Item.Label = Field(**Object, TEXT("label"), FString());
			// An entry saved without a status counts as PENDING, so the next GenerateQueue picks
			// it up.
			Item.Status = Field(**Object, TEXT("status"), TEXT("PENDING"));
			Item.Detail = Field(**Object, TEXT("detail"), TEXT("Queued"));
			Item.OutputDir = Field(**Object, TEXT("output_dir"), FString());
			Queue.Add(MoveTemp(Item));
		}
	}
	// A saved status may describe a run that ended with the earlier editor session. This needs the
	// items in memory, so it comes after the loop; the result stays in memory until something
	// calls SaveQueue.
	RequeueInterrupted(Interrupted);
}

bool FTeskuTextureState::SaveQueue()
{
	// The whole queue is rewritten on each save. The field names must stay the same as those
	// LoadQueue reads, and the index is not stored because the array order already gives it.
	TArray<TSharedPtr<FJsonValue>> Items;
	for (const FTeskuPbrQueueItem& Item : Queue)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("asset_path"), Item.AssetPath);
		Object->SetStringField(TEXT("actor_path"), Item.ActorPath);
		Object->SetStringField(TEXT("label"), Item.Label);
		Object->SetStringField(TEXT("status"), Item.Status);
		Object->SetStringField(TEXT("detail"), Item.Detail);
		Object->SetStringField(TEXT("output_dir"), Item.OutputDir);
		Items.Add(MakeShared<FJsonValueObject>(Object));
	}
	TSharedPtr<FJsonObject> File = MakeShared<FJsonObject>();
	File->SetArrayField(TEXT("items"), Items);
	const bool bSaved = TeskuTexture::WriteSavedJson(QueueFileName(), File);
	if (!bSaved) { UE_LOG(LogTesku, Warning, TEXT("The Auto PBR queue was not saved to %s; it lasts until the editor closes."), QueueFileName()); }
	return bSaved;
}

TArray<TSharedPtr<FJsonValue>> FTeskuTextureState::QueueJson()
{
	LoadQueue();
	TArray<TSharedPtr<FJsonValue>> Items;
	for (int32 Index = 0; Index < Queue.Num(); ++Index)
	{
		const FTeskuPbrQueueItem& Item = Queue[Index];
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		// This is the number RemoveFromQueue accepts. It holds only until the queue next changes,
		// which is why the changing commands send the whole list back in their replies.
		Object->SetNumberField(TEXT("index"), Index);
		Object->SetField(TEXT("object"), TeskuTexture::JsonStringOrNull(Item.Label));
		Object->SetStringField(TEXT("label"), Item.Label);
		Object->SetStringField(TEXT("status"), Item.Status);
		Object->SetStringField(TEXT("detail"), Item.Detail);
		Object->SetField(TEXT("output_dir"), TeskuTexture::JsonStringOrNull(Item.OutputDir));
		Object->SetField(TEXT("asset_path"), TeskuTexture::JsonStringOrNull(Item.AssetPath));
		Object->SetField(TEXT("actor_path"), TeskuTexture::JsonStringOrNull(Item.ActorPath));
		Items.Add(MakeShared<FJsonValueObject>(Object));
	}
	return Items;
}

TSharedRef<FJsonObject> FTeskuTextureState::AutoPbrStateJson()
{
	LoadQueue();
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	// Taken from the job manager and not from item statuses, so a status left over in the queue
	// cannot make it look as if a run were going.
	Object->SetBoolField(TEXT("running"), Tesku::Private::AutoPbrQueue::IsRunning());
	Object->SetArrayField(TEXT("queue"), QueueJson());
	Object->SetField(TEXT("condition_image"), TeskuTexture::JsonStringOrNull(ConditionImagePath.TrimStartAndEnd()));
	return Object;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureState::AddToQueue(const TOptional<TArray<FString>>& Names, const TArray<FString>& AssetPaths)
{
	using namespace Tesku::Private::AutoPbrQueue;
	LoadQueue();
	if (IsRunning()) { return MakeError(BusyError()); }
	// The editor selection is used only when no name list was given and there are no paths. A name
	// list that is given but empty does not fall back to the selection; it yields no targets and
	// ends as "nothing_to_add".
	const bool bSelection = !Names.IsSet() && AssetPaths.IsEmpty();
	TArray<FTeskuMeshTarget> Targets;
	if (bSelection)
	{
		for (AActor* Actor : TeskuTexture::SelectedActors())
		{
			const FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Actor);
			// Selected actors without a mesh, such as lights, are passed over silently, as a
			// selection is often mixed.
			if (Target.Mesh.IsValid()) { Targets.Add(Target); }
		}
		for (UStaticMesh* Mesh : TeskuTexture::SelectedStaticMeshAssets()) { Targets.Add(FTeskuMeshTarget::FromMesh(Mesh)); }
	}
	else
	{
		TArray<FString> Missing;
		const TArray<FString> NoNames;
		for (const FString& Name : Names.IsSet() ? Names.GetValue() : NoNames)
		{
			// Actors in the level win over assets, so a name that fits both queues the actor.
			if (AActor* Actor = TeskuTexture::FindActorByName(Name)) { Targets.Add(FTeskuMeshTarget::FromActor(Actor)); }
			else if (UStaticMesh* Mesh = TeskuTexture::FindStaticMeshByName(Name)) { Targets.Add(FTeskuMeshTarget::FromMesh(Mesh)); }
			else { Missing.Add(Name); }
		}
		for (const FString& Path : AssetPaths)
		{
			// Only paths that begin with a slash are looked up here. A bare asset name in this
			// list is reported as missing even though the same text could be found through Names.
			UStaticMesh* Mesh = Path.StartsWith(TEXT("/")) ? TeskuTexture::FindStaticMeshByName(Path) : nullptr;
			if (Mesh) { Targets.Add(FTeskuMeshTarget::FromMesh(Mesh)); }
			else { Missing.Add(Path); }
		}
		// One unknown name refuses the whole request. This happens before the queue is touched, so
		// nothing is half added.
		if (!Missing.IsEmpty())
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("There is no object named %s in this level."), *TeskuTexture::QuotedNames(Missing)),
				TEXT("not_found")));
		}
	}
	TArray<FString> Added;
	for (const FTeskuMeshTarget& Target : Targets)
	{
		const UStaticMesh* Mesh = Target.Mesh.Get();
		if (!Mesh) { continue; }
		const FString AssetPath = Mesh->GetPathName();
		// A target without a valid actor and live component is stored as an asset alone, and the
		// duplicate check below then goes by its asset path.
		const FString ActorPath = Target.Actor.IsValid() && Target.LiveComponent() ? Target.Actor->GetPathName() : FString();
		// The queue grows inside this loop, so the check also drops repeats within one request:
		// the same actor named twice is added once.
		if (IsQueued(Queue, AssetPath, ActorPath)) { continue; }
		FTeskuPbrQueueItem Item;
		Item.AssetPath = AssetPath;
		Item.ActorPath = ActorPath;
		Item.Label = Target.Label();
		Item.Status = TEXT("PENDING");
		Item.Detail = TEXT("Queued");
		Added.Add(Item.Label);
		Queue.Add(MoveTemp(Item));
	}
	if (Added.IsEmpty())
	{
		return MakeError(FTeskuError::Service(bSelection ? TEXT("No new mesh objects in the current selection.") : TEXT("None of those are new mesh objects."),
			TEXT("nothing_to_add")));
	}
	// The last item added becomes the active one: adding 2 meshes to a queue of 3 makes index 4
	// active.
	ActiveQueueIndex = FMath::Max(0, Queue.Num() - 1);
	const bool bSaved = SaveQueue();
	OnChanged.Broadcast();
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Added %d mesh(es) to the queue."), Added.Num()));
	Reply->SetArrayField(TEXT("added"), TeskuTexture::JsonStringArray(Added));
	Reply->SetArrayField(TEXT("queue"), QueueJson());
	return MakeValue(WithSaveWarning(Reply, bSaved));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureState::RemoveFromQueue(TOptional<int32> Index)
{
	using namespace Tesku::Private::AutoPbrQueue;
	LoadQueue();
	if (IsRunning()) { return MakeError(BusyError()); }
	// Without an index the active item is the one removed.
	const int32 At = Index.Get(ActiveQueueIndex);
	if (!Queue.IsValidIndex(At)) { return MakeError(FTeskuError::Service(TEXT("There is no queue item to remove."), TEXT("not_found"))); }
	Queue.RemoveAt(At);
	// The active index stays on the same slot, which now holds the following item, or steps back
	// at the end. Removing index 2 of 3 gives min(2, 1) = 1. Removing the only item gives min(0,
	// -1) = -1, raised to 0.
	ActiveQueueIndex = FMath::Max(0, FMath::Min(At, Queue.Num() - 1));
	const bool bSaved = SaveQueue();
	OnChanged.Broadcast();
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetArrayField(TEXT("queue"), QueueJson());
	return MakeValue(WithSaveWarning(Reply, bSaved));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureState::ClearQueue()
{
	using namespace Tesku::Private::AutoPbrQueue;
	LoadQueue();
	if (IsRunning()) { return MakeError(BusyError()); }
	if (Queue.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("The queue is already empty."), TEXT("nothing_to_do"))); }
	const int32 Removed = Queue.Num();
	Queue.Empty();
	ActiveQueueIndex = 0;
	const bool bSaved = SaveQueue();
	OnChanged.Broadcast();
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Cleared %d item(s) from the queue."), Removed));
	Reply->SetArrayField(TEXT("queue"), QueueJson());
	return MakeValue(WithSaveWarning(Reply, bSaved));
}

// Unlike the other changing commands this one does not refuse during a run, because it is the way
// out of one. Items stay in the queue and only interrupted ones are requeued; late updates from
// the abandoned job are turned away in SetQueueItemForJob.
TSharedRef<FJsonObject> FTeskuTextureState::ResetQueue()
{
	using namespace Tesku::Private::AutoPbrQueue;
	LoadQueue();
	const int32 Requeued = RequeueInterrupted(Interrupted);
	FTeskuJobManager::Get().Abandon(FName(BusyKey));
	const bool bSaved = SaveQueue();
	OnChanged.Broadcast();
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Reset Auto PBR state; %d job(s) returned to Pending."), Requeued));
	Reply->SetNumberField(TEXT("requeued"), Requeued);
	Reply->SetArrayField(TEXT("queue"), QueueJson());
	return WithSaveWarning(Reply, bSaved).ToSharedRef();
}

void FTeskuTextureState::SetQueueItemForJob(const FString& JobId, int32 Index, const FString& Status, const FString& Detail, const FString& OutputDir)
{
	// A run that a reset abandoned (or that ended) must not write over what came after it; one
	// asked to stop still puts its unfinished items back.
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
	if (!Job.IsValid() || Job->IsTerminal() || Job->bDetached.load()) { return; }
	LoadQueue();
	// An empty OutputDir means there is nothing new to record, so a folder stored earlier is kept.
	if (Queue.IsValidIndex(Index) && !OutputDir.IsEmpty()) { Queue[Index].OutputDir = OutputDir; }
	SetQueueItemStatus(Index, Status, Detail);
}

// Changes memory only; the new status reaches the file at the next SaveQueue. An index out of
// range changes nothing, but listeners are still told.
void FTeskuTextureState::SetQueueItemStatus(int32 Index, const FString& Status, const FString& Detail)
{
	LoadQueue();
	if (Queue.IsValidIndex(Index))
	{
		Queue[Index].Status = Status;
		Queue[Index].Detail = Detail;
	}
	OnChanged.Broadcast();
}

void FTeskuTextureState::Reset()
{
	Queue.Empty();
	// Loaded: the file must not be read back over the emptied queue.
	bQueueLoaded = true;
	ActiveQueueIndex = 0;
	// Writes the emptied list, so the old items do not come back in the next editor session.
	SaveQueue();
	Retexture = FTeskuRetextureOptions();
	Retexture.Enhance = FTeskuTextureApi::RetextureEnhanceDefault();
	Retexture.ReferenceLabel = FTeskuTextureApi::ReferenceLabelDefault();
	ConditionImagePath.Empty();
}

const FTeskuPbrQueueItem* TeskuTexture::FindQueueItemByLabel(const TArray<FTeskuPbrQueueItem>& Queue, const FString& Name)
{
	// Labels need not be unique, and the first match wins. The pointer leads into the array, so it
	// must not be kept across a change to the queue.
	return Queue.FindByPredicate([&Name](const FTeskuPbrQueueItem& Item) { return Item.Label.Equals(Name, ESearchCase::IgnoreCase); });
}

TSharedRef<FJsonObject> TeskuTexture::AutoPbrResultJson(const TArray<int32>& Indices)
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	State.LoadQueue();
	int32 Listed = 0;
	int32 Done = 0;
	TArray<TSharedPtr<FJsonValue>> Items;
	for (const int32 Index : Indices)
	{
		// Indices that no longer exist are left out of both counts.
		if (!State.Queue.IsValidIndex(Index)) { continue; }
		const FTeskuPbrQueueItem& Item = State.Queue[Index];
		++Listed;
		if (Item.Status.Equals(TEXT("DONE"), ESearchCase::IgnoreCase)) { ++Done; }
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetNumberField(TEXT("index"), Index);
		Entry->SetStringField(TEXT("object"), Item.Label);
		Entry->SetStringField(TEXT("status"), Item.Status);
		Entry->SetStringField(TEXT("detail"), Item.Detail);
		Entry->SetField(TEXT("output_dir"), JsonStringOrNull(Item.OutputDir));
		Entry->SetStringField(TEXT("asset_path"), Item.AssetPath);
		Items.Add(MakeShared<FJsonValueObject>(Entry));
	}
	TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetNumberField(TEXT("done"), Done);
	// Everything listed that is not DONE counts as failed, including items still pending. For
	// indices 0, 1 and 7 in a queue of 3, with item 0 DONE and item 1 PENDING, the result is done
	// 1, failed 1.
	Result->SetNumberField(TEXT("failed"), Listed - Done);
	Result->SetArrayField(TEXT("items"), Items);
	return Result;
}

TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> FTeskuTextureState::GenerateQueue(const TArray<FString>& ObjectNames, const FTeskuConditionRequest& Condition)
{
	using namespace Tesku::Private::AutoPbrQueue;
	LoadQueue();
	if (IsRunning()) { return MakeError(BusyError()); }
	// The condition image and the session settings are settled before any names are added, so an
	// error in either leaves the queue as it was.
	TValueOrError<FTeskuConditionPick, FTeskuError> Pick = FTeskuConditionImage::Pick(ConditionImagePath, Condition);
	if (Pick.HasError()) { return MakeError(Pick.StealError()); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	TArray<FString> NotQueued;
	for (const FString& Name : ObjectNames)
	{
		// Names already in the queue are held back, since AddToQueue answers with an error when it
		// finds nothing new to add.
		if (!TeskuTexture::FindQueueItemByLabel(Queue, Name)) { NotQueued.Add(Name); }
	}
	if (!NotQueued.IsEmpty())
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Added = AddToQueue(NotQueued, {});
		if (Added.HasError()) { return MakeError(Added.StealError()); }
	}
	FTeskuPbrRunInput Input;
	for (int32 Index = 0; Index < Queue.Num(); ++Index)
	{
		const FString& Status = Queue[Index].Status;
		// The run takes every pending or failed item, not just those in ObjectNames. A queue of
		// DONE, ERROR, PENDING gives indices 1 and 2, and the progress text starts at "0 of 2".
		if (Status.Equals(TEXT("PENDING"), ESearchCase::IgnoreCase) || Status.Equals(TEXT("ERROR"), ESearchCase::IgnoreCase)) { Input.Indices.Add(Index); }
	}
	if (Input.Indices.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("No pending jobs to run."), TEXT("nothing_to_do"))); }
	Input.Condition = Pick.StealValue();
	Input.Settings = Session.StealValue();
	TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("objects"), TeskuTexture::JsonStringArray(ObjectNames));
	Params->SetNumberField(TEXT("queued"), Input.Indices.Num());
	Params->SetBoolField(TEXT("condition_image"), Input.Condition.IsSet());
	// The body and the input are captured by value, so the job does not depend on this function's
	// locals once it has returned.
	auto Body = FTeskuTextureJobBodies::Get().BatchPbr;
	return FTeskuJobManager::Get().Start(TEXT("generate_pbr"), Params, FName(BusyKey), TEXT("A generation run is already in progress."),
		FString::Printf(TEXT("Generating PBR 0 of %d..."), Input.Indices.Num()), [Body, Input](FTeskuJobContext& Context) { return Body(Context, Input); },
		[](const FTeskuJob&) { TeskuTexture::OnAutoPbrJobEnded(); });
}
