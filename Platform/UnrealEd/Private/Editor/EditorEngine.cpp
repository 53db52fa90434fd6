/*
 * Holds the editor's core state: the undo history, the three selection sets, the editor world and
 * the editor subsystems. InitEditor must run first; before it, and after ShutdownEditor, the
 * transaction and selection calls find null pointers and do nothing or return a neutral value.
 * Selection changes go through SelectActor, SelectComponent or SelectNone, which can tell
 * listeners by way of NoteSelectionChange. The history, the sets and the subsystems are rooted
 * against garbage collection and unrooted at shut-down. Changing the editor world empties the
 * selection and the history first, as both can refer to the old world's objects.
 */
#include "Editor/EditorEngine.h"

#include "Components/ActorComponent.h"
#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "Editor/Transaction.h"
#include "EditorLog.h"
#include "Engine/Brush.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "LevelEditorViewport.h"
#include "Misc/Parse.h"
#include "Selection.h"
#include "Subsystems/EditorSubsystem.h"
#include "Testing/EditorSubsystemTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

UEditorEngine* GEditor = nullptr;

namespace Tesku::Private::EditorEngine
{
	TArray<UClass*>& UnavailableSubsystems()
	{
		static TArray<UClass*> Classes;
		return Classes;
	}
}

void UE::Testing::SetEditorSubsystemUnavailable(UClass* SubsystemClass, bool bUnavailable)
{
	TArray<UClass*>& Classes = Tesku::Private::EditorEngine::UnavailableSubsystems();
	if (bUnavailable) { Classes.AddUnique(SubsystemClass); }
	else { Classes.Remove(SubsystemClass); }
}

void UE::Testing::ResetEditorSubsystemAvailability()
{
	Tesku::Private::EditorEngine::UnavailableSubsystems().Reset();
}

IMPLEMENT_CLASS(UEditorEngine)

UEditorEngine::UEditorEngine() : TimerManager(MakeShared<FTimerManager>())
{
}

UEditorEngine::UEditorEngine(const FObjectInitializer& ObjectInitializer)
	: UEngine(ObjectInitializer), TimerManager(MakeShared<FTimerManager>())
{
}

UEditorEngine::~UEditorEngine() = default;

// The history and the selection sets come first and the subsystems last, so a subsystem's
// Initialize finds the world and viewport in place. Boot assigns GEditor only after this returns,
// so Initialize cannot count on that global.
void UEditorEngine::InitEditor()
{
	Trans = NewObject<UTransBuffer>(GetTransientPackage(), NAME_None, RF_Transient);
	Trans->AddToRoot();
	SelectedActors = USelection::CreateSelection(GetTransientPackage(), AActor::StaticClass());
	SelectedComponents = USelection::CreateSelection(GetTransientPackage(), UActorComponent::StaticClass());
	SelectedObjects = USelection::CreateSelection(GetTransientPackage(), nullptr);
	for (USelection* Selection : {SelectedActors, SelectedComponents, SelectedObjects}) { Selection->AddToRoot(); }

	FWorldContext& Context = CreateNewWorldContext(EWorldType::Editor);
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, true);
	if (World) { World->InitWorld(); }
	Context.SetCurrentWorld(World);
	OpenLevelViewport(LVT_Perspective, FIntPoint(1280, 720));

	for (TObjectIterator<UClass> It; It; ++It)
	{
		if (It->IsChildOf(UEditorSubsystem::StaticClass()) && It->CanCreateInstances()) { GetEditorSubsystemBase(*It); }
	}
}

UEditorSubsystem* UEditorEngine::GetEditorSubsystemBase(UClass* SubsystemClass)
{
	if (!SubsystemClass || !SubsystemClass->IsChildOf(UEditorSubsystem::StaticClass()) || !SubsystemClass->CanCreateInstances()) { return nullptr; }
	// Tested before the map, so marking a class also hides an instance that already exists;
	// marking a base class hides its subclasses too.
	for (const UClass* Unavailable : Tesku::Private::EditorEngine::UnavailableSubsystems())
	{
		if (SubsystemClass->IsChildOf(Unavailable)) { return nullptr; }
	}
	if (UEditorSubsystem** Found = Subsystems.Find(SubsystemClass)) { return *Found; }
	UEditorSubsystem* Subsystem = NewObject<UEditorSubsystem>(GetTransientPackage(), SubsystemClass, NAME_None, RF_Transient);
	if (!Subsystem) { return nullptr; }
	Subsystem->AddToRoot();
	// Entered in the map before Initialize, so that an Initialize asking for its own class gets
	// this instance instead of starting a second one.
	Subsystems.Add(SubsystemClass, Subsystem);
	Subsystem->Initialize();
	return Subsystem;
}

bool UEditorEngine::Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar)
{
	// FParse::Command moves the pointer past a matched word, so a copy is parsed and Super
	// receives the whole command.
	const TCHAR* Stream = Cmd;
	if (Stream && FParse::Command(&Stream, TEXT("TRANSACTION"))) { return ExecTransaction(Stream, Ar); }
	return Super::Exec(InWorld ? InWorld : GetEditorWorldContext().World(), Cmd, Ar);
}

bool UEditorEngine::ExecTransaction(const TCHAR* Str, FOutputDevice& Ar)
{
	if (!Trans)
	{
		Ar.Log(TEXT("The editor has no undo history."));
		return false;
	}
	const bool bUndo = FParse::Command(&Str, TEXT("UNDO"));
	if (bUndo || FParse::Command(&Str, TEXT("REDO")))
	{
		FText Reason;
		// Having nothing to undo or redo still counts as a handled command and returns true; false
		// is left for a lacking history or an unknown word.
		if (!(bUndo ? Trans->CanUndo(&Reason) : Trans->CanRedo(&Reason)))
		{
			Ar.Logf(TEXT("%s"), *Reason.ToString());
			return true;
		}
		// The step applied is the one before the undone ones (undo) or the first undone (redo).
		const int32 QueueIndex = Trans->GetQueueLength() - Trans->GetUndoCount() - (bUndo ? 1 : 0);
		// With 5 transactions queued and 2 of them undone, undo takes index 5 - 2 - 1 = 2 and redo
		// index 5 - 2 = 3. The title is fetched before the step is applied, because applying it
		// moves the undo count.
		const FTransaction* Step = Trans->GetTransaction(QueueIndex);
		const FString Title = Step ? Step->GetTitle().ToString() : FString();
		const bool bApplied = bUndo ? UndoTransaction() : RedoTransaction();
		if (bApplied) { Ar.Logf(TEXT("%s \"%s\"."), bUndo ? TEXT("Undid") : TEXT("Redid"), *Title); }
		else { Ar.Logf(TEXT("\"%s\" could not be %s."), *Title, bUndo ? TEXT("undone") : TEXT("redone")); }
		return true;
	}
	if (FParse::Command(&Str, TEXT("RESET")))
	{
		ResetTransaction(FText::FromString(TEXT("The console's TRANSACTION RESET.")));
		Ar.Log(TEXT("The undo history was cleared."));
		return true;
	}
	Ar.Log(TEXT("TRANSACTION takes UNDO, REDO or RESET."));
	return false;
}

void UEditorEngine::ShutdownEditor()
{
	// Play ends before anything else is torn down, while the editor's world, viewports and history
	// are still there for it.
	CancelRequestPlaySession();
	if (PlayWorld) { EndPlayMap(); }
	// The loop ends only because CloseLevelViewport takes the client out of this array.
	while (!LevelViewportClients.IsEmpty()) { CloseLevelViewport(LevelViewportClients.Last()); }
	for (const TPair<UClass*, UEditorSubsystem*>& Pair : Subsystems)
	{
		Pair.Value->Deinitialize();
		Pair.Value->RemoveFromRoot();
		Pair.Value->MarkAsGarbage();
	}
	Subsystems.Reset();
	if (Trans)
	{
		Trans->Reset(FText::FromString(TEXT("The editor shuts down.")));
		Trans->RemoveFromRoot();
		Trans->MarkAsGarbage();
		Trans = nullptr;
	}
	for (USelection** Selection : {&SelectedActors, &SelectedComponents, &SelectedObjects})
	{
		if (!*Selection) { continue; }
		(*Selection)->RemoveFromRoot();
		(*Selection)->MarkAsGarbage();
		*Selection = nullptr;
	}
	for (FWorldContext* Context : TArray<FWorldContext*>(WorldContexts))
	{
		UWorld* World = Context->World();
		if (World && IsValid(World)) { World->DestroyWorld(true); }
		DestroyWorldContext(World);
	}
}

FWorldContext& UEditorEngine::GetEditorWorldContext(bool)
{
	for (FWorldContext* Context : WorldContexts)
	{
		if (Context->WorldType == EWorldType::Editor) { return *Context; }
	}
	// The caller gets a valid reference either way, but a context made here has no world yet, so
	// its World() can be null.
	return CreateNewWorldContext(EWorldType::Editor);
}

void UEditorEngine::SetEditorWorld(UWorld* NewWorld)
{
	FWorldContext& Context = GetEditorWorldContext();
	UWorld* OldWorld = Context.World();
	if (OldWorld == NewWorld) { return; }
	SelectNone(true, true, false);
	ResetTransaction(FText::FromString(TEXT("The editor's map changed.")));
	if (NewWorld)
	{
		NewWorld->WorldType = EWorldType::Editor;
		NewWorld->AddToRoot();
		NewWorld->InitWorld();
	}
	// The context switches before the old world is destroyed, so code that asks for the editor
	// world during the destruction gets the new one.
	Context.SetCurrentWorld(NewWorld);
	if (OldWorld && IsValid(OldWorld)) { OldWorld->DestroyWorld(true, NewWorld); }
}

// Selection

int32 UEditorEngine::GetSelectedActorCount() const
{
	return SelectedActors ? SelectedActors->Num() : 0;
}

bool UEditorEngine::CanSelectActor(AActor* Actor, bool bInSelected, bool bSelectEvenIfHidden, bool) const
{
	if (!Actor || !IsValid(Actor) || !SelectedActors) { return false; }
	// Deselecting skips the checks below, so an actor hidden after it was selected can still be
	// taken out of the selection.
	if (!bInSelected) { return true; }
	if (Actor->IsPendingKillPending() || Actor->IsTemplate() || !Actor->GetLevel()) { return false; }
	if (!bSelectEvenIfHidden && (Actor->IsHiddenEd() || !Actor->IsEditable())) { return false; }
	return true;
}

void UEditorEngine::SelectActor(AActor* Actor, bool bInSelected, bool bNotify, bool bSelectEvenIfHidden, bool bForceRefresh)
{
	if (!CanSelectActor(Actor, bInSelected, bSelectEvenIfHidden)) { return; }
	const bool bWasSelected = SelectedActors->IsSelected(Actor);
	if (bWasSelected != bInSelected) { SelectedActors->Select(Actor, bInSelected); }
	if (bNotify && (bWasSelected != bInSelected || bForceRefresh)) { NoteSelectionChange(); }
}

void UEditorEngine::SelectComponent(UActorComponent* Component, bool bInSelected, bool bNotify, bool bSelectEvenIfHidden)
{
	if (!Component || !IsValid(Component) || !SelectedComponents) { return; }
	AActor* Owner = Component->GetOwner();
	if (bInSelected && Owner && !bSelectEvenIfHidden && Owner->IsHiddenEd()) { return; }
	const bool bWasSelected = SelectedComponents->IsSelected(Component);
	if (bWasSelected == bInSelected) { return; }
	SelectedComponents->Select(Component, bInSelected);
	if (bNotify) { NoteSelectionChange(); }
}

bool UEditorEngine::EditorDestroyActor(AActor* Actor, bool bShouldModifyLevel)
{
	UWorld* World = Actor ? Actor->GetWorld() : nullptr;
	if (!World) { return false; }
	// Taken out of the selection first, so the set does not keep a destroyed actor. The call asks
	// for no notification, so listeners are not told here.
	SelectActor(Actor, false, false, true);
	return World->DestroyActor(Actor, false, bShouldModifyLevel);
}

void UEditorEngine::RebuildAlteredBSP()
{
	if (!ABrush::NeedsRebuild()) { return; }
	++BspRebuildCount;
	ABrush::OnRebuildDone();
}

void UEditorEngine::SelectNone(bool bNoteSelectionChange, bool, bool)
{
	// The sets are created and cleared together, so testing one pointer covers both.
	if (!SelectedActors) { return; }
	// Read before the sets are emptied; afterwards it would be false every time and listeners
	// would hear nothing.
	const bool bHadAny = SelectedActors->Num() > 0 || SelectedComponents->Num() > 0;
	SelectedComponents->DeselectAll();
	SelectedActors->DeselectAll();
	if (bNoteSelectionChange && bHadAny) { NoteSelectionChange(); }
}

void UEditorEngine::NoteSelectionChange(bool bNotify)
{
	if (!bNotify || !SelectedActors) { return; }
	// Listeners of this event get the actor set even when it was a component that changed.
	USelection::SelectionChangedEvent.Broadcast(SelectedActors);
	OnSelectionChanged.Broadcast();
}

// Transactions

int32 UEditorEngine::BeginTransaction(const TCHAR* TransactionContext, const FText& Description, UObject* PrimaryObject)
{
	// INDEX_NONE tells the caller that no transaction was opened when there is no history.
	return Trans ? Trans->Begin(TransactionContext, Description, PrimaryObject) : INDEX_NONE;
}

int32 UEditorEngine::EndTransaction()
{
	return Trans ? Trans->End() : 0;
}

void UEditorEngine::CancelTransaction(int32 Index)
{
	if (Trans) { Trans->Cancel(Index); }
}

bool UEditorEngine::UndoTransaction(bool bCanRedo)
{
	return Trans && Trans->Undo(bCanRedo);
}

bool UEditorEngine::RedoTransaction()
{
	return Trans && Trans->Redo();
}

void UEditorEngine::ResetTransaction(const FText& Reason)
{
	if (Trans) { Trans->Reset(Reason); }
}

bool UEditorEngine::IsTransactionActive() const
{
	return Trans && Trans->IsActive();
}
