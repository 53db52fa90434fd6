#include "Texture/TeskuTextureState.h"

#include "Api/TeskuTextureApi.h"
#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuProjectUserState.h"
#include "Templates/UniquePtr.h"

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
}

FTeskuTextureState& FTeskuTextureState::Get()
{
	using namespace Tesku::Private::TextureState;
	FTeskuTextureState* State = nullptr;
	{
		FScopeLock Guard(&InstanceLock());
		if (!Instance()) { Instance() = MakeUnique<FTeskuTextureState>(); }
		State = Instance().Get();
	}
	// Emptying both means "back to the defaults"; emptying one is a choice that sticks.
	if (State->Retexture.Enhance.IsEmpty() && State->Retexture.ReferenceLabel.IsEmpty())
	{
		State->Retexture.Enhance = FTeskuTextureApi::RetextureEnhanceDefault();
		State->Retexture.ReferenceLabel = FTeskuTextureApi::ReferenceLabelDefault();
	}
	return *State;
}

void FTeskuTextureState::Shutdown()
{
	using namespace Tesku::Private::TextureState;
	FScopeLock Guard(&InstanceLock());
	Instance().Reset();
}

void FTeskuTextureState::RestoreFromUserState(bool bForce)
{
	const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	if ((bRestored && !bForce) || !UserState) { return; }
	// Set before the prompt test: a panel opened with a prompt typed never restores unless forced.
	bRestored = true;
	if (!Retexture.Prompt.IsEmpty()) { return; }
	if (UserState->RetexturePrompt.IsEmpty() && UserState->RetextureReferencePath.IsEmpty()) { return; }
	Retexture.Prompt = UserState->RetexturePrompt;
	if (!UserState->RetextureEnhance.IsEmpty()) { Retexture.Enhance = UserState->RetextureEnhance; }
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
	UserState->Save();
}

int32 FTeskuTextureState::RequeueInterrupted(const FString& Detail)
{
	int32 Changed = 0;
	for (FTeskuPbrQueueItem& Item : Queue)
	{
		const bool bInRun = Item.Status.Equals(TEXT("UPLOADING"), ESearchCase::IgnoreCase) || Item.Status.Equals(TEXT("PROCESSING"), ESearchCase::IgnoreCase)
			|| Item.Status.Equals(TEXT("APPLYING"), ESearchCase::IgnoreCase);
		if (!bInRun) { continue; }
		Item.Status = TEXT("PENDING");
		Item.Detail = Detail;
		++Changed;
	}
	return Changed;
}
