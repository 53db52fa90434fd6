/*
 * Answers file and folder dialogs from a queue of scripted answers, without opening a window. A
 * test queues answers through FDesktopPlatformTesting, the code under test fetches the platform
 * from the module, and each dialog method passes through Answer, which logs the request and uses
 * up one queued entry. The queue, the log and the availability flag sit in one process-wide static
 * apart from the module, so they last across module restarts until Reset clears them.
 */
#include "DesktopPlatformModule.h"

#include "DesktopPlatformTesting.h"
#include "HAL/CriticalSection.h"
#include "IDesktopPlatform.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDesktopPlatformModule, DesktopPlatform)

namespace Tesku::Private::DesktopPlatform
{
	struct FScript
	{
		FCriticalSection Lock;
		// One inner array per dialog, the front one next. An empty inner array is a cancel that
		// still takes its turn.
		TArray<TArray<FString>> Answers;
		TArray<FDesktopDialogRequest> Requests;
		bool bAvailable = true;
	};

	FScript& Script()
	{
		static FScript Instance;
		return Instance;
	}

	/** Records the request and takes the next scripted answer (none: cancelled). */
	bool Answer(FDesktopDialogRequest&& Request, TArray<FString>& OutChosen)
	{
		// Held over both the logging and the taking, so two dialogs on different threads cannot
		// use the same answer.
		FScopeLock Guard(&Script().Lock);
		Script().Requests.Add(MoveTemp(Request));
		OutChosen.Reset();
		// The request stays logged even when nothing was scripted.
		if (Script().Answers.IsEmpty()) { return false; }
		for (const FString& Path : Script().Answers[0]) { OutChosen.Add(FPaths::ConvertRelativePathToFull(Path)); }
		Script().Answers.RemoveAt(0);
		// A scripted empty list has been removed by now: after {} and {"a.txt"}, the first dialog
		// is cancelled and the second gets the file.
		return !OutChosen.IsEmpty();
	}

	class FScriptedDesktopPlatform : public IDesktopPlatform
	{
	public:
		bool OpenFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
			const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames) override
		{
			if (!Answer({TEXT("OpenFile"), DialogTitle, DefaultPath, DefaultFile, FileTypes, Flags, ParentWindowHandle != nullptr}, OutFilenames)) { return false; }
			// A single-choice dialog gives one file.
			if (!(Flags & EFileDialogFlags::Multiple) && OutFilenames.Num() > 1) { OutFilenames.SetNum(1); }
			return true;
		}
		bool SaveFileDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, const FString& DefaultFile,
			const FString& FileTypes, uint32 Flags, TArray<FString>& OutFilenames) override
		{
			if (!Answer({TEXT("SaveFile"), DialogTitle, DefaultPath, DefaultFile, FileTypes, Flags, ParentWindowHandle != nullptr}, OutFilenames)) { return false; }
			// Answer returned true, so there is at least one path and this only cuts: three
			// scripted paths leave the first.
			OutFilenames.SetNum(1);
			return true;
		}
		bool OpenDirectoryDialog(const void* ParentWindowHandle, const FString& DialogTitle, const FString& DefaultPath, FString& OutFolderName) override
		{
			TArray<FString> Chosen;
			OutFolderName.Reset();
			if (!Answer({TEXT("OpenDirectory"), DialogTitle, DefaultPath, FString(), FString(), 0, ParentWindowHandle != nullptr}, Chosen)) { return false; }
			OutFolderName = Chosen[0];
			return true;
		}
	};
}

void FDesktopPlatformModule::StartupModule()
{
	DesktopPlatform = MakeUnique<Tesku::Private::DesktopPlatform::FScriptedDesktopPlatform>();
}

void FDesktopPlatformModule::ShutdownModule()
{
	DesktopPlatform.Reset();
}

IDesktopPlatform* FDesktopPlatformModule::Get()
{
	// Tested before the module lookup, so an unavailable desktop does not load the module.
	if (!Tesku::Private::DesktopPlatform::Script().bAvailable) { return nullptr; }
	FDesktopPlatformModule* Module = FModuleManager::LoadModulePtr<FDesktopPlatformModule>(TEXT("DesktopPlatform"));
	return Module ? Module->DesktopPlatform.Get() : nullptr;
}

IDesktopPlatform* FDesktopPlatformModule::TryGet()
{
	if (!Tesku::Private::DesktopPlatform::Script().bAvailable) { return nullptr; }
	// Unlike Get, this does not load the module; it answers null until something else has.
	FDesktopPlatformModule* Module = FModuleManager::GetModulePtr<FDesktopPlatformModule>(TEXT("DesktopPlatform"));
	return Module ? Module->DesktopPlatform.Get() : nullptr;
}

void FDesktopPlatformTesting::ScriptAnswer(const TArray<FString>& Chosen)
{
	using namespace Tesku::Private::DesktopPlatform;
	FScopeLock Guard(&Script().Lock);
	Script().Answers.Add(Chosen);
}

TArray<FDesktopDialogRequest> FDesktopPlatformTesting::GetRequests()
{
	using namespace Tesku::Private::DesktopPlatform;
	FScopeLock Guard(&Script().Lock);
	// The copy is made under the lock, so the caller's list does not change as further dialogs are
	// logged.
	return Script().Requests;
}

void FDesktopPlatformTesting::SetAvailable(bool bAvailable)
{
	Tesku::Private::DesktopPlatform::Script().bAvailable = bAvailable;
}

void FDesktopPlatformTesting::Reset()
{
	using namespace Tesku::Private::DesktopPlatform;
	FScopeLock Guard(&Script().Lock);
	Script().Answers.Reset();
	Script().Requests.Reset();
	Script().bAvailable = true;
}
