#include "HAL/PlatformApplicationMisc.h"

#include <atomic>
#include "GenericPlatform/GenericWindow.h"
#include "HAL/CriticalSection.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::ApplicationMisc
{
	FCriticalSection ClipboardLock;
	FString Clipboard;
	std::atomic<bool> bForeground{true};
	std::atomic<uint64> NextHandle{1};
}

void FPlatformApplicationMisc::ClipboardCopy(const TCHAR* Text)
{
	FScopeLock Guard(&Tesku::Private::ApplicationMisc::ClipboardLock);
	Tesku::Private::ApplicationMisc::Clipboard = Text != nullptr ? FString(Text) : FString();
}

void FPlatformApplicationMisc::ClipboardPaste(FString& OutText)
{
	FScopeLock Guard(&Tesku::Private::ApplicationMisc::ClipboardLock);
	OutText = Tesku::Private::ApplicationMisc::Clipboard;
}

bool FPlatformApplicationMisc::IsThisApplicationForeground()
{
	return Tesku::Private::ApplicationMisc::bForeground.load();
}

void FPlatformApplicationMisc::SetThisApplicationForegroundForTesting(bool bForeground)
{
	Tesku::Private::ApplicationMisc::bForeground.store(bForeground);
}

bool FPlatformApplicationMisc::IsHighDPIAwarenessEnabled()
{
	bool bAware = true;
	if (GConfig)
	{
		GConfig->GetBool(TEXT("/Script/UnrealEd.EditorStyleSettings"), TEXT("bEnableHighDPIAwareness"), bAware, GEditorSettingsIni);
	}
	return bAware;
}

FGenericWindow::FGenericWindow() : Handle(Tesku::Private::ApplicationMisc::NextHandle.fetch_add(1)) {}

void FGenericWindow::Flash(uint32 Flags, uint32 Count)
{
	++FlashCount;
	LastFlashFlags = Flags;
}
