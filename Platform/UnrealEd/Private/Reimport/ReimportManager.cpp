/*
 * Keeps the list of reimport handlers and reimports an object through one that accepts it.
 * Handlers add and remove themselves in their base constructor and destructor, through the one
 * shared manager. A reimport picks a handler, has it name the source files, checks that these
 * exist and runs it between the OnPreReimport and OnPostReimport broadcasts. A refusal before that
 * point returns false with neither broadcast.
 */
#include "EditorReimportHandler.h"

#include "EditorLog.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Misc/Paths.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace Tesku::Private::ReimportManager
{
	void Notify(const FString& Text, bool bSucceeded)
	{
		FNotificationInfo Info(FText::FromString(Text));
		Info.ExpireDuration = 3.0f;
		const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info);
		if (Item.IsValid()) { Item->SetCompletionState(bSucceeded ? SNotificationItem::CS_Success : SNotificationItem::CS_Fail); }
	}
}

FReimportHandler::FReimportHandler()
{
	FReimportManager::Instance()->RegisterHandler(*this);
}

FReimportHandler::~FReimportHandler()
{
	FReimportManager::Instance()->UnregisterHandler(*this);
}

FReimportManager* FReimportManager::Instance()
{
	// Built on first use, so handlers that are static objects can register in any initialization
	// order. Its construction ends before that of such a handler, so it is still there when the
	// handler's destructor unregisters.
	static FReimportManager Manager;
	return &Manager;
}

void FReimportManager::RegisterHandler(FReimportHandler& InHandler)
{
	// A handler registers from the base's constructor, before its own priority can answer, so
	// the order is settled when the handlers are asked.
	Handlers.AddUnique(&InHandler);
}

const TArray<FReimportHandler*>& FReimportManager::GetHandlers() const
{
	// Highest priority first, with ties in their existing order: priorities 0, 100, 0 become 100
	// followed by the two zeros as they stood.
	Handlers.StableSort([](const FReimportHandler& A, const FReimportHandler& B) { return A.GetPriority() > B.GetPriority(); });
	return Handlers;
}

void FReimportManager::UnregisterHandler(FReimportHandler& InHandler)
{
	Handlers.Remove(&InHandler);
}

FReimportHandler* FReimportManager::FindHandler(UObject* Obj, TArray<FString>& OutFilenames) const
{
	if (!Obj) { return nullptr; }
	// The loop runs over a copy, so a handler that registers or unregisters meanwhile does not
	// disturb it.
	for (FReimportHandler* Handler : TArray<FReimportHandler*>(GetHandlers()))
	{
		// A handler that refuses may still have added names, which must not reach the next one or
		// the caller.
		OutFilenames.Reset();
		if (Handler->CanReimport(Obj, OutFilenames)) { return Handler; }
	}
	OutFilenames.Reset();
	return nullptr;
}

bool FReimportManager::CanReimport(UObject* Obj, TArray<FString>* ReimportSourceFilenames) const
{
	TArray<FString> Filenames;
	const bool bCan = FindHandler(Obj, Filenames) != nullptr;
	if (ReimportSourceFilenames) { *ReimportSourceFilenames = Filenames; }
	return bCan;
}

bool FReimportManager::Reimport(UObject* Obj, bool, bool bShowNotification, FString PreferredReimportFile, FReimportHandler* SpecifiedReimportHandler,
	int32 SourceFileIndex, bool, bool bAutomated)
{
	using namespace Tesku::Private::ReimportManager;
	if (!Obj || !IsValid(Obj)) { return false; }
	TArray<FString> Filenames;
	FReimportHandler* Handler = nullptr;
	// The list is checked before the pointer is used, so an unregistered handler is not called. If
	// it is unregistered or refuses, the search below takes over and clears any names it left.
	if (SpecifiedReimportHandler && Handlers.Contains(SpecifiedReimportHandler) && SpecifiedReimportHandler->CanReimport(Obj, Filenames))
	{
		Handler = SpecifiedReimportHandler;
	}
	else
	{
		Handler = FindHandler(Obj, Filenames);
	}
	if (!Handler)
	{
		UE_LOG(LogEditor, Warning, TEXT("%s cannot be reimported: no reimport handler takes it."), *Obj->GetName());
		if (bShowNotification) { Notify(FString::Printf(TEXT("Failed to reimport %s."), *Obj->GetName()), false); }
		return false;
	}
	if (!PreferredReimportFile.IsEmpty())
	{
		// A negative index means the first file. With one known file and index 2 the array grows
		// to three, and the empty entry at 1 is passed over by the existence check.
		const int32 Index = FMath::Max(SourceFileIndex, 0);
		if (Filenames.Num() <= Index) { Filenames.SetNum(Index + 1); }
		Filenames[Index] = PreferredReimportFile;
		Handler->SetReimportPaths(Obj, Filenames);
		// Asked again so that the check below sees the paths the handler now reports, not the ones
		// passed to it.
		Filenames.Reset();
		Handler->CanReimport(Obj, Filenames);
	}
	for (const FString& Filename : Filenames)
	{
		// No dialog can ask for a new file here, so a missing source ends the reimport.
		if (!Filename.IsEmpty() && !FPaths::FileExists(Filename))
		{
			UE_LOG(LogEditor, Warning, TEXT("%s cannot be reimported: its source file %s is missing."), *Obj->GetName(), *Filename);
			if (bShowNotification) { Notify(FString::Printf(TEXT("Failed to reimport %s: the source file is missing."), *Obj->GetName()), false); }
			return false;
		}
	}

	OnPreReimport.Broadcast(Obj);
	const bool bWasAutomated = Handler->IsAutomatedReimport();
	Handler->SetAutomatedReimport(bAutomated);
	const EReimportResult::Type Result = Handler->Reimport(Obj);
	// The handler stays registered after this call, so its earlier mode is put back.
	Handler->SetAutomatedReimport(bWasAutomated);
	const bool bSucceeded = Result == EReimportResult::Succeeded;
	if (bSucceeded) { (void)Obj->MarkPackageDirty(); }
	Handler->PostReimport(Obj, bSucceeded);
	OnPostReimport.Broadcast(Obj, bSucceeded);
	// A cancelled reimport returns false like a failed one but shows no notification.
	if (bShowNotification && Result != EReimportResult::Cancelled)
	{
		Notify(FString::Printf(bSucceeded ? TEXT("Successfully reimported %s.") : TEXT("Failed to reimport %s."), *Obj->GetName()), bSucceeded);
	}
	return bSucceeded;
}

// One failure does not stop the rest, and an empty array gives true.
bool FReimportManager::ReimportMultiple(const TArray<UObject*>& Objects, bool bAskForNewFileIfMissing, bool bShowNotification)
{
	bool bAll = true;
	for (UObject* Object : Objects) { bAll &= Reimport(Object, bAskForNewFileIfMissing, bShowNotification); }
	return bAll;
}
