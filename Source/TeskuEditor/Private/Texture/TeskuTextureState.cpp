/*
 * Owns the single texture state and carries the retexture inputs from one editor run to the next
 * through UTeskuProjectUserState. Get makes the state and, on the call that made it, restores the
 * saved inputs; SaveToUserState writes them back, and RequeueInterrupted frees queue items left
 * midway in a run. The lock guards making and dropping the instance, not its fields.
 */
#include "Texture/TeskuTextureState.h"

#include "Api/TeskuTextureApi.h"
#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuProjectUserState.h"
#include "Templates/UniquePtr.h"
#include "Texture/TeskuRetextureChecks.h"

namespace Tesku::Private::TextureState
{
	FCriticalSection& InstanceLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	TUniquePtr<FTeskuTextureState>& Instance()
	{
		static TUniquePtr<FTeskuTextureState> State;
		return State;
	}

	/** The choices the last run went with; a word the request would refuse stays as it is. */
	void RestoreChoices(const UTeskuProjectUserState& UserState, FTeskuRetextureOptions& Retexture)
	{
		if (FTeskuTextureApi::IsRetextureMode(UserState.RetextureMode)) { Retexture.Mode = UserState.RetextureMode; }
		if (FTeskuTextureApi::IsRetextureWorkflow(UserState.RetextureWorkflow)) { Retexture.Workflow = UserState.RetextureWorkflow; }
		if (TeskuTexture::IsRetextureResult(UserState.RetextureResult)) { Retexture.Result = UserState.RetextureResult; }
		if (TeskuTexture::IsRetextureScope(UserState.RetextureScope)) { Retexture.Scope = UserState.RetextureScope; }
		if (TeskuTexture::IsRetextureApplyTo(UserState.RetextureApplyTo)) { Retexture.ApplyTo = UserState.RetextureApplyTo; }
		Retexture.bAutoUv = UserState.bRetextureAutoUv;
	}
}

FTeskuTextureState& FTeskuTextureState::Get()
{
	using namespace Tesku::Private::TextureState;
	FTeskuTextureState* State = nullptr;
	bool bMade = false;
	{
		FScopeLock Guard(&InstanceLock());
		if (!Instance())
		{
			Instance() = MakeUnique<FTeskuTextureState>();
			// Restoring waits until the lock is released, because it broadcasts to listeners. A
			// listener that calls Get finds the instance already there and does not start a second
			// restore.
			bMade = true;
		}
		State = Instance().Get();
	}
	// Emptying both means "back to the defaults"; emptying one is a choice that sticks.
	if (State->Retexture.Enhance.IsEmpty() && State->Retexture.ReferenceLabel.IsEmpty())
	{
		// Comes before the restore below, so saved texts can still replace these defaults.
		State->Retexture.Enhance = FTeskuTextureApi::RetextureEnhanceDefault();
		State->Retexture.ReferenceLabel = FTeskuTextureApi::ReferenceLabelDefault();
	}
	// Whoever reads the state first (a panel, a command, an agent) finds the last run's inputs:
	// a retexture asked again after a restart then resumes the run it left, instead of paying twice.
	if (bMade) { State->RestoreFromUserState(false); }
	return *State;
}

void FTeskuTextureState::Shutdown()
{
	using namespace Tesku::Private::TextureState;
	FScopeLock Guard(&InstanceLock());
	// Destroys the object, so a reference kept from an earlier Get must not be used afterwards.
	Instance().Reset();
}

void FTeskuTextureState::RestoreFromUserState(bool bForce)
{
	const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	// Without a user state the flag stays unset, so a later call can still restore.
	if ((bRestored && !bForce) || !UserState) { return; }
	// Set before the prompt test: a panel opened with a prompt typed never restores unless forced.
	bRestored = true;
	// Forcing skips just the once-per-run test; a prompt already present is kept in either case.
	if (!Retexture.Prompt.IsEmpty()) { return; }
	// With neither a prompt nor a reference saved, the saved mode, workflow and other choices are
	// not restored either.
	if (UserState->RetexturePrompt.IsEmpty() && UserState->RetextureReferencePath.IsEmpty()) { return; }
	Retexture.Prompt = UserState->RetexturePrompt;
	if (!UserState->RetextureEnhance.IsEmpty()) { Retexture.Enhance = UserState->RetextureEnhance; }
	Tesku::Private::TextureState::RestoreChoices(*UserState, Retexture);
	// The file may have been moved or deleted since the last run; its label is then skipped too,
	// as it describes that image.
	if (!UserState->RetextureReferencePath.IsEmpty() && IFileManager::Get().FileExists(*UserState->RetextureReferencePath))
	{
		Retexture.ReferencePath = UserState->RetextureReferencePath;
		if (!UserState->RetextureReferenceLabel.IsEmpty()) { Retexture.ReferenceLabel = UserState->RetextureReferenceLabel; }
	}
	OnChanged.Broadcast();
}

void FTeskuTextureState::SaveToUserState()
{
	UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	if (!UserState || IsRunningCommandlet()) { return; }
	UserState->RetexturePrompt = Retexture.Prompt;
	UserState->RetextureEnhance = Retexture.Enhance;
	UserState->RetextureReferencePath = Retexture.ReferencePath;
	UserState->RetextureReferenceLabel = Retexture.ReferenceLabel;
	UserState->RetextureMode = Retexture.Mode;
	UserState->RetextureWorkflow = Retexture.Workflow;
	UserState->RetextureResult = Retexture.Result;
	UserState->RetextureScope = Retexture.Scope;
	UserState->RetextureApplyTo = Retexture.ApplyTo;
	UserState->bRetextureAutoUv = Retexture.bAutoUv;
	UserState->Save();
}

int32 FTeskuTextureState::RequeueInterrupted(const FString& Detail)
{
	int32 Changed = 0;
	for (FTeskuPbrQueueItem& Item : Queue)
	{
		// Only these three statuses mark an item as inside a run; PENDING, ERROR and others are
		// left untouched and not counted.
		const bool bInRun = Item.Status.Equals(TEXT("UPLOADING"), ESearchCase::IgnoreCase) || Item.Status.Equals(TEXT("PROCESSING"), ESearchCase::IgnoreCase)
			|| Item.Status.Equals(TEXT("APPLYING"), ESearchCase::IgnoreCase);
		if (!bInRun) { continue; }
		Item.Status = TEXT("PENDING");
		Item.Detail = Detail;
		++Changed;
	}
	return Changed;
}
