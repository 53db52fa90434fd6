// The save-to project: the target and its default mode with numbered default projects, the
// cached project list, and the three project jobs.
#include "Services/TeskuGenerateService.h"

#include "Api/TeskuStudioApi.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "HAL/CriticalSection.h"
#include "HAL/PlatformProcess.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"

namespace
{
	/** Finding or making a default project is one step at a time for the whole process, so two
	 *  jobs that need it together never make "Unreal N" twice. */
	FCriticalSection& DefaultProjectLock()
	{
		// Made on first use and shared by every guard in this file, so jobs on different threads
		// wait for the same lock.
		static FCriticalSection Lock;
		return Lock;
	}

	/** Holds the lock while it lives; waiting for it ends early when the job is cancelled. */
	class FDefaultProjectGuard
	{
	public:
		explicit FDefaultProjectGuard(const FTeskuStudioApi& Api)
		{
			// Polls with TryLock, 5 ms apart, because a plain Lock could not notice a cancel while
			// waiting. On cancel the constructor returns with bHeld still false, so the caller has
			// to ask IsHeld before going on.
			while (!DefaultProjectLock().TryLock())
			{
				if (Api.IsCancelled())
				{
					return;
				}
				FPlatformProcess::Sleep(0.005f);
			}
			bHeld = true;
		}
		~FDefaultProjectGuard()
		{
			// A guard that gave up waiting doesn't own the lock, and unlocking it here would
			// release it under the job that does.
			if (bHeld)
			{
				DefaultProjectLock().Unlock();
			}
		}
		// A copy would unlock a second time when destroyed, so copying is ruled out.
		FDefaultProjectGuard(const FDefaultProjectGuard&) = delete;
		FDefaultProjectGuard& operator=(const FDefaultProjectGuard&) = delete;

		bool IsHeld() const { return bHeld; }

	private:
		bool bHeld = false;
	};

	TArray<FString> NamesOf(const TArray<FTeskuStudioProject>& Projects)
	{
		TArray<FString> Names;
		for (const FTeskuStudioProject& Project : Projects)
		{
			Names.Add(Project.Name);
		}
		return Names;
	}

	// Returns a pointer into the given array, or null when no name matches. It is good only while
	// that array lives unchanged. FString's == ignores case, and the first of several equal names
	// wins.
	const FTeskuStudioProject* FindNamed(const TArray<FTeskuStudioProject>& Projects, const FString& Name)
	{
		return Projects.FindByPredicate([&Name](const FTeskuStudioProject& Project) { return Project.Name == Name; });
	}

	// Swaps only the text. The kind and the other fields stay, so callers that test Error.Kind,
	// for example for a cancel, still see the original cause.
	FTeskuError Reworded(FTeskuError Error, const FString& Message)
	{
		Error.Message = Message;
		return Error;
	}

	TSharedPtr<FJsonObject> ProjectReply(const FTeskuStudioProject& Project)
	{
		const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetStringField(TEXT("project_id"), Project.ProjectId);
		Reply->SetStringField(TEXT("name"), Project.Name);
		return Reply;
	}
}

// Joins two stores: the project id comes from the user state, its name and graph from State. There
// are three outcomes: a full target when an id is remembered, a target with only a name when the
// default project is still to be found or made, and an empty one when nothing is chosen. Callers
// tell them apart by ProjectId and SavesToDefault.
FTeskuStudioProject FTeskuGenerateService::SaveTarget()
{
	EnsureLoaded();
	const UTeskuProjectUserState* User = UTeskuProjectUserState::Get();
	FTeskuStudioProject Target;
	const FString Id = User ? User->SaveToProjectId : FString();
	if (!Id.IsEmpty())
	{
		Target.ProjectId = Id;
		// A missing name falls back to the id and a missing graph to the root graph, so a target
		// with an id has both filled in.
		Target.Name = State.SaveToName.IsEmpty() ? Id : State.SaveToName;
		Target.GraphId = State.SaveToGraphId.IsEmpty() ? FString(FTeskuStudioApi::RootGraphId()) : State.SaveToGraphId;
	}
	else if (User && User->bSaveToDefault)
	{
		Target.Name = DefaultProjectName(User->DefaultProjectNumber);
	}
	return Target;
}

// Default mode and a remembered id can hold together: once the default project is known its id is
// stored and the flag stays on. Without a user state the answer is false.
bool FTeskuGenerateService::SavesToDefault() const
{
	const UTeskuProjectUserState* User = UTeskuProjectUserState::Get();
	return User && User->bSaveToDefault;
}

TValueOrError<FTeskuStudioProject, FTeskuError> FTeskuGenerateService::RequireTarget()
{
	FTeskuStudioProject Target = SaveTarget();
	// In the default mode the job finds or makes the project.
	if (!Target.ProjectId.IsEmpty() || SavesToDefault())
	{
		return MakeValue(MoveTemp(Target));
	}
	return MakeError(FTeskuError::Service(NoProjectMessage(), TEXT("no_project")));
}

// Copies the settings into plain values before a job starts, so the job body needn't read the user
// state itself. A stored number below 1 counts as 1.
FTeskuGenerateService::FDefaultSnapshot FTeskuGenerateService::DefaultSnapshot() const
{
	FDefaultSnapshot Snapshot;
	if (const UTeskuProjectUserState* User = UTeskuProjectUserState::Get())
	{
		Snapshot.bSaveToDefault = User->bSaveToDefault;
		Snapshot.Number = FMath::Max(User->DefaultProjectNumber, 1);
	}
	Snapshot.NodeLimit = DefaultProjectNodeLimit;
	return Snapshot;
}

// Writes the target to both stores that SaveTarget reads. The user state is saved only when the id
// differs, while name and graph are written each time, which picks up a rename. The default flag
// is left alone: callers that change modes set it themselves.
void FTeskuGenerateService::ApplyTarget(const FTeskuStudioProject& Project)
{
	EnsureLoaded();
	if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get())
	{
		if (User->SaveToProjectId != Project.ProjectId)
		{
			User->SaveToProjectId = Project.ProjectId;
			User->Save();
		}
	}
	State.SaveToName = Project.Name;
	State.SaveToGraphId = Project.GraphId;
	Save();
}

// Replaces the cached list, then brings the target in line with it. A remembered target found in
// the list gets its current name and graph; one that isn't listed stays as it was, since dropping
// it is the work of ForgetMissingProject.
void FTeskuGenerateService::StoreProjects(const TArray<FTeskuStudioProject>& List)
{
	EnsureLoaded();
	Projects = List;
	bProjectsLoaded = true;
	// Both are read before the loop because ApplyTarget changes what SaveTarget returns. Every
	// entry is thus judged by the target as it stood at the start.
	const FString TargetId = SaveTarget().ProjectId;
	const bool bDefault = SavesToDefault();
	for (const FTeskuStudioProject& Entry : List)
	{
		if (!TargetId.IsEmpty())
		{
			if (Entry.ProjectId == TargetId)
			{
				ApplyTarget(Entry);
			}
		}
		else if (!bDefault && !State.ProjectId.IsEmpty() && Entry.ProjectId == State.ProjectId)
		{
			// The graph of the last run is where new creations went before.
			ApplyTarget(Entry);
		}
	}

	UTeskuProjectUserState* User = UTeskuProjectUserState::Get();
	// SaveTarget is asked again because the loop may just have adopted a project. If there is
	// still none, default mode is turned on here, except in a test run that neither had it on nor
	// set bTestDefaultOnFirstOpen.
	if (SaveTarget().ProjectId.IsEmpty() && User && (User->bSaveToDefault || !UTeskuProjectUserState::IsTestRun() || bTestDefaultOnFirstOpen))
	{
		if (!User->bSaveToDefault)
		{
			User->bSaveToDefault = true;
			User->Save();
		}
		if (const FTeskuStudioProject* Found = FindNamed(List, DefaultProjectName(User->DefaultProjectNumber)))
		{
			ApplyTarget(*Found);
		}
		else
		{
			// This can run inside a project job that still holds the projects busy key, so the
			// default project is left to a ticker that waits for the key to come free.
			ScheduleDefaultProject();
		}
	}
	Changed();
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuGenerateService::SetSaveProject(const FString& ProjectId)
{
	EnsureLoaded();
	// Looks only in the cached list and sends no request, so an id that came up since the last
	// refresh is refused as unknown.
	const FTeskuStudioProject* Found = Projects.FindByPredicate([&ProjectId](const FTeskuStudioProject& Project) { return Project.ProjectId == ProjectId; });
	if (!Found)
	{
		return MakeError(FTeskuError::Service(TEXT("That project isn't in your list. Refresh the list, or create a new project."), TEXT("unknown_project")));
	}
	const FTeskuStudioProject Picked = *Found;
	// Picking a project by hand ends default mode. With the flag left on, ResolveDefaultProject
	// would move on to the next numbered project once this one was full.
	if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get(); User && User->bSaveToDefault)
	{
		User->bSaveToDefault = false;
		User->Save();
	}
	ApplyTarget(Picked);
	Changed();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("New creations go to \"%s\"."), *Picked.Name));
	Reply->SetStringField(TEXT("project_id"), Picked.ProjectId);
	return MakeValue(Reply);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuGenerateService::SetSaveToDefault()
{
	EnsureLoaded();
	UTeskuProjectUserState* User = UTeskuProjectUserState::Get();
	if (!User)
	{
		return MakeError(FTeskuError::Internal(TEXT("No project settings.")));
	}
	const FString Name = DefaultProjectName(User->DefaultProjectNumber);
	User->bSaveToDefault = true;
	if (const FTeskuStudioProject* Found = FindNamed(Projects, Name))
	{
		ApplyTarget(FTeskuStudioProject(*Found));
	}
	else
	{
		// The old id has to go: while one is remembered, SaveTarget keeps returning that project
		// and the ticker's step ends without doing anything. The Save below writes the cleared id
		// and the flag together.
		User->SaveToProjectId.Empty();
		State.SaveToName = Name;
		State.SaveToGraphId.Empty();
		Save();
		ScheduleDefaultProject();
	}
	User->Save();
	Changed();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("New creations go to \"%s\", your default project for Unreal."), *Name));
	Reply->SetStringField(TEXT("name"), Name);
	return MakeValue(Reply);
}

void FTeskuGenerateService::ScheduleDefaultProject()
{
	// One pending step is enough: each one only looks again, and two would make the project twice.
	if (DefaultProjectTicker.IsValid()) { return; }
	// The handle is a weak pointer, so it turns invalid by itself once the step returns false and
	// the ticker drops it. A later call can then schedule again without a reset.
	DefaultProjectTicker = FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuDefaultProject"), DefaultProjectStepSeconds, [](float)
		{
			FTeskuGenerateService& Service = FTeskuGenerateService::Get();
			// Things may have changed during the delay: another project picked, the default one
			// already found, or no key set. Returning false ends the ticker.
			if (!Service.SavesToDefault() || !Service.SaveTarget().ProjectId.IsEmpty() || !FTeskuConfig::Effective().HasKey())
			{
				return false;
			}
			// True keeps the ticker, which looks again after the same delay, until the running
			// project job is done.
			if (FTeskuJobManager::Get().IsBusy(ProjectsBusyKey()))
			{
				return true;
			}
			// The result isn't looked at and the ticker ends either way, so a failed start isn't
			// repeated from here.
			Service.EnsureDefaultProject();
			return false;
		});
}

void FTeskuGenerateService::StopDefaultProjectTicker()
{
	if (DefaultProjectTicker.IsValid()) { FTSTicker::RemoveTicker(DefaultProjectTicker); }
	DefaultProjectTicker.Reset();
}

FTeskuGenerateService::FJobResult FTeskuGenerateService::EnsureDefaultProject()
{
	EnsureLoaded();
	if (!SavesToDefault())
	{
		return MakeError(FTeskuError::Service(TEXT("Save to is a project of your own, not the default one."), TEXT("not_default")));
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// Target and snapshot are taken before the job starts and captured by value, because the job
	// body runs on after this method has returned.
	const FTeskuStudioProject Target = SaveTarget();
	const FDefaultSnapshot Snapshot = DefaultSnapshot();
	return FTeskuJobManager::Get().Start(TEXT("ensure_default_project"), MakeShared<FJsonObject>(), ProjectsBusyKey(), ProjectsBusyMessage(),
		FString::Printf(TEXT("Getting your default project \"%s\" ready..."), *Target.Name),
		[Settings = Session.StealValue(), Target, Snapshot](FTeskuJobContext& Context) -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<FTeskuStudioProject, FTeskuError> Resolved = ResolveDefaultProject(Context, Api, Target, Snapshot);
			if (Resolved.HasError())
			{
				return MakeError(Resolved.StealError());
			}
			Context.Progress(FString::Printf(TEXT("New creations go to \"%s\"."), *Resolved.GetValue().Name), 1.0f);
			return MakeValue(ProjectReply(Resolved.GetValue()));
		});
}

// Returns the project a job should save to. Outside default mode that is the given project,
// untouched. Otherwise it starts from the remembered project, or from the one named for the
// current number, and counts up until one has room, then stores the outcome if it changed.
TValueOrError<FTeskuStudioProject, FTeskuError> FTeskuGenerateService::ResolveDefaultProject(FTeskuJobContext& Context, const FTeskuStudioApi& Api,
	FTeskuStudioProject Project, const FDefaultSnapshot& Snapshot)
{
	if (!Snapshot.bSaveToDefault)
	{
		return MakeValue(MoveTemp(Project));
	}
	int32 Number = FMath::Max(Snapshot.Number, 1);
	const FString RememberedId = Project.ProjectId;
	// A listing error is carried out of the block so that the lock is free before MapProjectError
	// goes to the main thread and waits there.
	TOptional<FTeskuError> ListingError;
	{
		const FDefaultProjectGuard Guard(Api);
		if (!Guard.IsHeld())
		{
			return MakeError(FTeskuError::Cancelled());
		}
		// Each pass tries one number. Say number 3 is remembered and full: the first pass raises
		// the number to 4 and clears Project, the second lists the projects, finds or makes number
		// 4 and checks its graph. If every attempt ends on a full project, Project is left empty
		// and the no_project error below is returned.
		for (int32 Attempt = 0; Attempt < DefaultProjectAttempts; ++Attempt)
		{
			// A remembered project skips the listing, so the usual run costs a single graph
			// request.
			if (Project.ProjectId.IsEmpty())
			{
				const FString Name = DefaultProjectName(Number);
				// Asks for a fresh list instead of using the cached one: another job may have made
				// this very project while this one waited for the lock.
				TValueOrError<TArray<FTeskuStudioProject>, FTeskuError> Listed = Api.ListProjects();
				if (Listed.HasError())
				{
					ListingError = Listed.StealError();
					break;
				}
				if (const FTeskuStudioProject* Found = FindNamed(Listed.GetValue(), Name))
				{
					Project = *Found;
				}
				else
				{
					Context.Progress(FString::Printf(TEXT("Making your default project \"%s\"..."), *Name), -1.0f);
					TValueOrError<FTeskuStudioProject, FTeskuError> Created = Api.CreateProject(Name);
					if (Created.HasError())
					{
						const FString Message = FString::Printf(TEXT("Could not make the default project \"%s\": %s"), *Name, *Created.GetError().Message);
						return MakeError(Reworded(Created.StealError(), Message));
					}
					Project = Created.StealValue();
				}
				if (Project.GraphId.IsEmpty())
				{
					Project.GraphId = FTeskuStudioApi::RootGraphId();
				}
			}

			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Graph = Api.GetGraph(Project.Graph());
			// A graph that cannot be read is used as it is: the next run tells whether it works.
			if (Graph.HasError() || FTeskuStudioApi::CountNodes(Graph.GetValue()) < Snapshot.NodeLimit)
			{
				break;
			}
			++Number;
			Context.Info(FString::Printf(TEXT("\"%s\" is full: new creations go to \"%s\"."), *Project.Name, *DefaultProjectName(Number)));
			Project = FTeskuStudioProject();
		}
	}
	if (ListingError.IsSet())
	{
		return MakeError(MapProjectError(Context, MoveTemp(ListingError.GetValue())));
	}
	if (Project.ProjectId.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("No default project could be found or made."), TEXT("no_project")));
	}
	// Nothing is stored when the id and number are those the job began with. If storing fails, a
	// project just made still exists under its name, and a later run finds it in the listing.
	if (Project.ProjectId != RememberedId || Number != Snapshot.Number)
	{
		TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([Project, Number]() -> TValueOrError<void, FTeskuError>
			{
				FTeskuGenerateService::Get().UseDefaultProjectForJobs(Project, Number);
				return MakeValue();
			});
		if (Stored.HasError())
		{
			return MakeError(Stored.StealError());
		}
	}
	return MakeValue(MoveTemp(Project));
}

void FTeskuGenerateService::UseDefaultProjectForJobs(const FTeskuStudioProject& Project, int32 Number)
{
	EnsureLoaded();
	if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get())
	{
		User->bSaveToDefault = true;
		User->DefaultProjectNumber = Number;
		User->Save();
	}
	// SetSaveProject accepts only cached projects, so a default project just made has to join the
	// list. It goes to the front, and the id check keeps it from being listed twice.
	if (!Projects.ContainsByPredicate([&Project](const FTeskuStudioProject& Cached) { return Cached.ProjectId == Project.ProjectId; }))
	{
		Projects.Insert(Project, 0);
	}
	ApplyTarget(Project);
	Changed();
}

FTeskuGenerateService::FJobResult FTeskuGenerateService::CreateProject(const FString& Name)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// An early check against the cached list, so a bad name fails at once without a job. Its
	// cleaned result is dropped because the job checks again; with no list loaded yet, that second
	// check is the only one.
	if (bProjectsLoaded)
	{
		TValueOrError<FString, FTeskuError> Clean = FTeskuStudioApi::CleanProjectName(Name, NamesOf(Projects));
		if (Clean.HasError())
		{
			return MakeError(Clean.StealError());
		}
	}
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("name"), Name);
	return FTeskuJobManager::Get().Start(TEXT("create_studio_project"), Params, ProjectsBusyKey(), ProjectsBusyMessage(), TEXT("Creating project..."),
		[Settings = Session.StealValue(), Name](FTeskuJobContext& Context) -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<TArray<FTeskuStudioProject>, FTeskuError> Listed = Api.ListProjects();
			if (Listed.HasError())
			{
				const FString Message = FString::Printf(TEXT("Could not create the project: %s"), *Listed.GetError().Message);
				return MakeError(Reworded(Listed.StealError(), Message));
			}
			// The fresh list decides, as the cached one may lack projects made elsewhere.
			TValueOrError<FString, FTeskuError> Clean = FTeskuStudioApi::CleanProjectName(Name, NamesOf(Listed.GetValue()));
			if (Clean.HasError())
			{
				return MakeError(Clean.StealError());
			}
			Context.Progress(FString::Printf(TEXT("Creating \"%s\"..."), *Clean.GetValue()), -1.0f);
			TValueOrError<FTeskuStudioProject, FTeskuError> Created = Api.CreateProject(Clean.GetValue());
			if (Created.HasError())
			{
				const FString Message = FString::Printf(TEXT("Could not create the project: %s"), *Created.GetError().Message);
				return MakeError(Reworded(Created.StealError(), Message));
			}
			// The new list is put together from the listing and the created project, which saves a
			// second request. Created is copied here first and only then moved from.
			TArray<FTeskuStudioProject> NewList = Listed.StealValue();
			NewList.Insert(Created.GetValue(), 0);
			const FTeskuStudioProject Project = Created.StealValue();
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([Project, NewList]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService& Service = FTeskuGenerateService::Get();
					if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get(); User && User->bSaveToDefault)
					{
						User->bSaveToDefault = false;
						User->Save();
					}
					// The target is set before the list is stored. With no target, StoreProjects
					// could adopt the project of the last run or turn default mode back on.
					Service.ApplyTarget(Project);
					Service.StoreProjects(NewList);
					Service.Changed();
					return MakeValue();
				});
			if (Stored.HasError())
			{
				return MakeError(Stored.StealError());
			}
			const FString Done = FString::Printf(TEXT("Created \"%s\". New creations go there."), *Project.Name);
			Context.Progress(Done, 1.0f);
			Context.Info(Done);
			return MakeValue(ProjectReply(Project));
		});
}

FTeskuGenerateService::FJobResult FTeskuGenerateService::RefreshProjects(bool bQuiet)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	return FTeskuJobManager::Get().Start(TEXT("list_studio_projects"), MakeShared<FJsonObject>(), ProjectsBusyKey(), ProjectsBusyMessage(),
		TEXT("Loading your Tesku projects..."),
		[Settings = Session.StealValue(), bQuiet](FTeskuJobContext& Context) -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<TArray<FTeskuStudioProject>, FTeskuError> Listed = Api.ListProjects();
			if (Listed.HasError())
			{
				FTeskuError Error = Listed.StealError();
				// A cancel keeps its own message, since it isn't a failed load.
				if (Error.Kind != ETeskuErrorKind::Cancelled)
				{
					Error.Message = FString::Printf(TEXT("Could not load your Tesku projects: %s"), *Error.Message);
				}
				return MakeError(MoveTemp(Error));
			}
			// The models on offer come with the same visit; without them the catalogue stays.
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Capabilities = Api.GetCapabilities();
			const TSharedPtr<FJsonObject> Offered = Capabilities.HasValue() ? Capabilities.GetValue() : TSharedPtr<FJsonObject>();
			const TArray<FTeskuStudioProject> List = Listed.StealValue();
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([Offered, List]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService& Service = FTeskuGenerateService::Get();
					// The catalogue is set before StoreProjects, whose Changed call then announces
					// both at once.
					if (Offered.IsValid())
					{
						Service.Catalogue = FTeskuGen3dCatalogue::FromCapabilities(Offered);
					}
					Service.StoreProjects(List);
					return MakeValue();
				});
			if (Stored.HasError())
			{
				return MakeError(Stored.StealError());
			}
			// Quiet only leaves out this line: errors, progress and the stored list are the same.
			if (!bQuiet)
			{
				Context.Info(FString::Printf(TEXT("%d project(s)."), List.Num()));
			}
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("projects"), List.Num());
			return MakeValue(Result);
		});
}

// Clears the target from both stores and the cached list, and returns the notice to show. The name
// is read first because clearing wipes it. The default flag stays as it is, so in default mode the
// next job looks for the project by name or makes it again.
FString FTeskuGenerateService::ForgetMissingProject()
{
	const FTeskuStudioProject Target = SaveTarget();
	const FString Label = Target.Name.IsEmpty() ? FString(TEXT("The project")) : Target.Name;
	if (!Target.ProjectId.IsEmpty())
	{
		Projects.RemoveAll([&Target](const FTeskuStudioProject& Project) { return Project.ProjectId == Target.ProjectId; });
	}
	if (UTeskuProjectUserState* User = UTeskuProjectUserState::Get())
	{
		User->SaveToProjectId.Empty();
		User->Save();
	}
	State.SaveToName.Empty();
	State.SaveToGraphId.Empty();
	Save();
	Changed();
	return FString::Printf(TEXT("\"%s\" is no longer in your Tesku account. Choose another project, or create one."), *Label);
}

// Turns a "project missing" error into a notice for the user and forgets the project on the way.
// Cancels and all other errors pass through unchanged.
FTeskuError FTeskuGenerateService::MapProjectError(FTeskuJobContext& Context, FTeskuError Error)
{
	if (Error.Kind == ETeskuErrorKind::Cancelled || !FTeskuStudioApi::IsProjectMissing(Error))
	{
		return Error;
	}
	TValueOrError<FString, FTeskuError> Notice = Context.OnMain<FString>([]() -> TValueOrError<FString, FTeskuError>
		{
			return MakeValue(FTeskuGenerateService::Get().ForgetMissingProject());
		});
	// If the step on the main thread didn't complete there is no notice to show, so the caller
	// gets the original error.
	if (Notice.HasError())
	{
		return Error;
	}
	return FTeskuError::Service(Notice.StealValue(), TEXT("project_missing"));
}
