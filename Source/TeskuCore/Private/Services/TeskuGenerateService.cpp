// The generate service itself: the Create state and its file, the state replies, the status
// texts and the plain setters.
#include "Services/TeskuGenerateService.h"

#include "Commands/TeskuAccountState.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuLog.h"
#include "TeskuStateFiles.h"

// Holds the one service object, its Create state in memory and the JSON file behind it, and
// answers questions about running jobs. EnsureLoaded reads the file once, on first use; the
// setters call it before they change a field, then save, and most of them raise OnChanged. Status
// getters prefer the message of a running job and fall back to the text stored when a run started
// or ended. StateJson gathers state, job status, costs and catalogue into one reply.
int32 FTeskuGenerateService::DefaultProjectNodeLimit = 500;
bool FTeskuGenerateService::bTestDefaultOnFirstOpen = false;

namespace
{
	// Costs use a negative number for "not known": -1 becomes null, while 0 stays a real number.
	TSharedPtr<FJsonValue> NumberOrNull(int32 Number)
	{
		return Number >= 0 ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(Number)) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>());
	}
}

FTeskuGenerateService& FTeskuGenerateService::Get()
{
	static FTeskuGenerateService Service;
	return Service;
}

// The built-in catalogue serves until RefreshCatalogue stores the one from the service. The state
// file is not read here but on the first EnsureLoaded.
FTeskuGenerateService::FTeskuGenerateService()
	: Catalogue(FTeskuGen3dCatalogue::Fallback())
{
}

FString FTeskuGenerateService::StatePath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("generate.json")));
}

void FTeskuGenerateService::EnsureLoaded()
{
	if (bStateLoaded)
	{
		return;
	}
	// Set first: a file that cannot be read is not tried again.
	bStateLoaded = true;
	// When nothing can be read, the state keeps its defaults.
	if (const TSharedPtr<FJsonObject> Object = UE::Tesku::Services::ReadJsonObject(StatePath()))
	{
		State = FTeskuGenerateState::FromJson(Object);
	}
}

// Writes the whole state, not single fields, so it must be loaded before a change is saved;
// otherwise defaults would replace the stored values.
void FTeskuGenerateService::Save()
{
	checkf(IsInGameThread(), TEXT("The Create state is saved on the game thread only."));
	FString Error;
	if (!UE::Tesku::Services::WriteJsonObject(StatePath(), State.ToJson(), &Error))
	{
		// The previous file stays; callers go on with the state in memory.
		UE_LOG(LogTesku, Warning, TEXT("The Create state was not saved: %s"), *Error);
	}
}

void FTeskuGenerateService::Changed()
{
	OnChanged.Broadcast();
}

const FTeskuGenerateState& FTeskuGenerateService::GetState()
{
	EnsureLoaded();
	return State;
}

// Puts the state, texts, project list and catalogue back to their starting values, deletes the
// state file and clears the user's save target. Listeners are told once, after all of it is done.
void FTeskuGenerateService::Reset()
{
	State = FTeskuGenerateState();
	// Marked as loaded so that a later EnsureLoaded keeps these fresh defaults instead of reading
	// from disk.
	bStateLoaded = true;
	Status.Empty();
	ImageStatus.Empty();
	CreateStatus.Empty();
	bCreateFailed = false;
	PendingCreate.Reset();
	StopDefaultProjectTicker();
	Projects.Empty();
	bProjectsLoaded = false;
	Catalogue = FTeskuGen3dCatalogue::Fallback();
	// A missing file is no error here, a read-only one is deleted too, and the call logs nothing.
	IFileManager::Get().Delete(*StatePath(), false, true, true);
	if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get())
	{
		User->SaveToProjectId.Empty();
		User->bSaveToDefault = false;
		User->DefaultProjectNumber = 1;
		User->Save();
	}
	Changed();
}

// Gives the message of the first listed job under this key. An empty result means either no such
// job or one without a message, and the getters below then use their stored text.
FString FTeskuGenerateService::RunningMessage(FName Key)
{
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		if (Job->BusyKey == Key)
		{
			return Job->GetMessage();
		}
	}
	return FString();
}

// Create and image runs can overlap; the message of the Create run is shown first.
FString FTeskuGenerateService::GetStatus() const
{
	FString Message = RunningMessage(BusyKey());
	if (Message.IsEmpty())
	{
		Message = RunningMessage(ImageBusyKey());
	}
	return Message.IsEmpty() ? Status : Message;
}

FString FTeskuGenerateService::GetCreateStatus() const
{
	const FString Message = RunningMessage(BusyKey());
	return Message.IsEmpty() ? CreateStatus : Message;
}

FString FTeskuGenerateService::GetImageStatus() const
{
	const FString Message = RunningMessage(ImageBusyKey());
	return Message.IsEmpty() ? ImageStatus : Message;
}

// The image key is asked only when no Create run is busy, so OutMessage then comes from the Create
// run.
bool FTeskuGenerateService::IsRunning(FString* OutMessage) const
{
	const FTeskuJobManager& Jobs = FTeskuJobManager::Get();
	return Jobs.IsBusy(BusyKey(), OutMessage) || Jobs.IsBusy(ImageBusyKey(), OutMessage);
}

bool FTeskuGenerateService::IsCreateRunning() const
{
	return FTeskuJobManager::Get().IsBusy(BusyKey());
}

bool FTeskuGenerateService::IsImageRunning() const
{
	return FTeskuJobManager::Get().IsBusy(ImageBusyKey());
}

// Succeeds when no job holds the key, otherwise returns a busy error with that job's message. Only
// the given key is checked, so an image run does not block a caller asking about BusyKey.
TValueOrError<void, FTeskuError> FTeskuGenerateService::RequireIdle(FName Key) const
{
	FString Message;
	if (!FTeskuJobManager::Get().IsBusy(Key, &Message))
	{
		return MakeValue();
	}
	// A job may have no message yet; the fixed text for its key keeps the error from being blank.
	if (Message.IsEmpty())
	{
		Message = Key == ImageBusyKey() ? ImageBusyMessage() : BusyMessage();
	}
	return MakeError(FTeskuError::Busy(Message));
}

// Each option falls back on its own: an empty model, 5000 and an empty texture combine the stored
// model and texture with a count of 5000. The catalogue then resolves the three together.
FTeskuGen3dSelection FTeskuGenerateService::Selection(const FString& Model, int32 PolygonCount, const FString& Texture)
{
	EnsureLoaded();
	return Catalogue.Resolve(Model.IsEmpty() ? State.Model : Model, PolygonCount > 0 ? PolygonCount : State.PolygonCount,
		Texture.IsEmpty() ? State.Texture : Texture);
}

// With bNotify false the prompt is still saved, but listeners are not called.
void FTeskuGenerateService::SetPrompt(const FString& Prompt, bool bNotify)
{
	EnsureLoaded();
	if (Prompt == State.Prompt)
	{
		return;
	}
	State.Prompt = Prompt;
	Save();
	if (bNotify)
	{
		Changed();
	}
}

// Saves without raising OnChanged, so a caller that needs listeners to refresh must see to that
// itself.
void FTeskuGenerateService::SetConditionPath(const FString& Path)
{
	EnsureLoaded();
	if (Path == State.ConditionImage)
	{
		return;
	}
	State.ConditionImage = Path;
	Save();
}

// Empty strings and a count of 0 are stored too and replace earlier choices; here they do not mean
// "keep the stored one" as they do in Selection.
void FTeskuGenerateService::SetModelOptions(const FString& Model, int32 PolygonCount, const FString& Texture)
{
	EnsureLoaded();
	State.Model = Model;
	State.PolygonCount = PolygonCount;
	State.Texture = Texture;
	Save();
	Changed();
}

void FTeskuGenerateService::SetWaitForMint(bool bWait)
{
	EnsureLoaded();
	State.bWaitForMint = bWait;
	Save();
	Changed();
}

// Builds the full reply from a loaded state. Values that are not known or not chosen are sent as
// null, so their keys are present in every reply.
TSharedPtr<FJsonObject> FTeskuGenerateService::StateJson()
{
	EnsureLoaded();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetBoolField(TEXT("running"), IsRunning(nullptr));
	Reply->SetStringField(TEXT("status"), GetStatus());
	Reply->SetBoolField(TEXT("image_running"), IsImageRunning());
	Reply->SetBoolField(TEXT("create_running"), IsCreateRunning());
	Reply->SetStringField(TEXT("image_status"), GetImageStatus());
	Reply->SetStringField(TEXT("create_status"), GetCreateStatus());
	Reply->SetBoolField(TEXT("create_failed"), bCreateFailed);
	Reply->SetBoolField(TEXT("create_waiting_for_image"), PendingCreate.IsSet());
	Reply->SetBoolField(TEXT("image_from_other_prompt"), IsImageFromOtherPrompt());
	Reply->SetStringField(TEXT("prompt"), State.Prompt);
	if (State.ImageAssetId.IsEmpty())
	{
		Reply->SetField(TEXT("image"), MakeShared<FJsonValueNull>());
	}
	else
	{
		const TSharedPtr<FJsonObject> Image = MakeShared<FJsonObject>();
		Image->SetStringField(TEXT("asset_id"), State.ImageAssetId);
		Image->SetStringField(TEXT("path"), State.ImagePath);
		Image->SetStringField(TEXT("label"), State.ImageLabel);
		Image->SetStringField(TEXT("source_kind"), State.SourceKind);
		Image->SetStringField(TEXT("node_id"), State.SourceNodeId);
		Image->SetStringField(TEXT("project_id"), State.ProjectId);
		Reply->SetObjectField(TEXT("image"), Image);
	}
	TArray<TSharedPtr<FJsonValue>> Candidates;
	for (int32 Index = 0; Index < State.Candidates.Num(); ++Index)
	{
		// ToJson makes a new object each time, so index and held go into the reply only and never
		// into the saved file.
		const TSharedRef<FJsonObject> Entry = State.Candidates[Index].ToJson();
		Entry->SetNumberField(TEXT("index"), Index);
		// Marks the candidate whose asset is the current image.
		Entry->SetBoolField(TEXT("held"), State.Candidates[Index].ImageAssetId == State.ImageAssetId);
		Candidates.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Reply->SetArrayField(TEXT("candidates"), Candidates);
	Reply->SetField(TEXT("image_credits"), NumberOrNull(ImageCost()));
	Reply->SetBoolField(TEXT("has_mesh_node"), !State.MeshNodeId.IsEmpty());
	// Only save_to is taken over; SaveToStateJson sets it in both branches, to an object or to
	// null.
	Reply->SetField(TEXT("save_to"), SaveToStateJson()->TryGetField(TEXT("save_to")));
	Reply->SetBoolField(TEXT("wait_for_mint"), State.bWaitForMint);
	// A path of nothing but spaces is reported as null, like an empty one.
	const FString Condition = State.ConditionImage.TrimStartAndEnd();
	Reply->SetField(TEXT("condition_image"),
		Condition.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(Condition)));
	Reply->SetObjectField(TEXT("model"), Selection(FString(), 0, FString()).StateJson());
	TArray<TSharedPtr<FJsonValue>> Models;
	for (const FTeskuGen3dModel& Model : Catalogue.Models)
	{
		Models.Add(MakeShared<FJsonValueObject>(Model.ToJson()));
	}
	Reply->SetArrayField(TEXT("models"), Models);
	Reply->SetField(TEXT("create_credits"), NumberOrNull(CreateCost()));
	return Reply;
}

// Reports the save target and the project list.
TSharedPtr<FJsonObject> FTeskuGenerateService::SaveToStateJson()
{
	const FTeskuStudioProject Target = SaveTarget();
	const bool bDefault = SavesToDefault();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	// The default choice counts as a target even before it has a project, so project_id can be
	// empty while default is true.
	if (!Target.ProjectId.IsEmpty() || bDefault)
	{
		const TSharedPtr<FJsonObject> SaveTo = MakeShared<FJsonObject>();
		SaveTo->SetStringField(TEXT("project_id"), Target.ProjectId);
		SaveTo->SetStringField(TEXT("name"), Target.Name);
		SaveTo->SetBoolField(TEXT("default"), bDefault);
		Reply->SetObjectField(TEXT("save_to"), SaveTo);
	}
	else
	{
		Reply->SetField(TEXT("save_to"), MakeShared<FJsonValueNull>());
	}
	// Lets a reader tell an empty list that was loaded from one that has not been loaded yet.
	Reply->SetBoolField(TEXT("loaded"), bProjectsLoaded);
	TArray<TSharedPtr<FJsonValue>> Listed;
	for (const FTeskuStudioProject& Project : Projects)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("project_id"), Project.ProjectId);
		Entry->SetStringField(TEXT("name"), Project.Name);
		Listed.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Reply->SetArrayField(TEXT("projects"), Listed);
	return Reply;
}
