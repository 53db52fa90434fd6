/*
 * Runs a play session inside the editor on a duplicate of the editor world. Requests to play or to
 * stop are just noted, and Tick acts on them, so a request made while a world is ticking does not
 * create or destroy worlds halfway through. PlayWorld is the shared state: it is set while a
 * session runs, and it decides whether a start is refused and whether there is anything to end.
 */
#include "Editor/EditorEngine.h"

#include "EditorDelegates.h"
#include "EditorLog.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"

namespace Tesku::Private::PlayLevel
{
	/** The package of the play copy of a map: "/Temp/UEDPIE_0_<Map>", numbered when taken. */
	UPackage* MakePlayWorldPackage(const UWorld* EditorWorld)
	{
		const FString MapName = EditorWorld->GetMapName();
		const FString Base = FString::Printf(TEXT("/Temp/UEDPIE_0_%s"), *MapName);
		FString Name = Base;
		// For a map named Arena whose base name is taken, this tries /Temp/UEDPIE_0_Arena_2, then
		// _3, until no package has the name, so the copy does not land in a package left from an
		// earlier session.
		for (int32 Number = 2; FindPackage(nullptr, *Name); ++Number) { Name = FString::Printf(TEXT("%s_%d"), *Base, Number); }
		UPackage* Package = CreatePackage(*Name);
		if (Package) { Package->SetFlags(RF_Transient); }
		return Package;
	}
}

void UEditorEngine::RequestPlaySession(const FRequestPlaySessionParams& InParams)
{
	if (InParams.SessionDestination != EPlaySessionDestinationType::InProcess)
	{
		UE_LOG(LogEditor, Warning, TEXT("Play sessions outside the editor's process are not available; playing in the editor."));
	}
	PlaySessionRequest = InParams;
	PlaySessionRequest->SessionDestination = EPlaySessionDestinationType::InProcess;
}

void UEditorEngine::CancelRequestPlaySession()
{
	PlaySessionRequest.Reset();
}

void UEditorEngine::StartQueuedPlaySessionRequest()
{
	using namespace Tesku::Private::PlayLevel;
	if (!PlaySessionRequest.IsSet()) { return; }
	const FRequestPlaySessionParams Params = PlaySessionRequest.GetValue();
	// Cleared before the checks below, so a request that cannot start is dropped instead of being
	// tried and logged again on each tick.
	PlaySessionRequest.Reset();
	if (PlayWorld)
	{
		UE_LOG(LogEditor, Warning, TEXT("A play session is already running; the request was dropped."));
		return;
	}
	UWorld* EditorWorld = GetEditorWorldContext().World();
	if (!EditorWorld || !IsValid(EditorWorld))
	{
		UE_LOG(LogEditor, Error, TEXT("There is no editor world to play."));
		return;
	}

	const bool bSimulating = Params.WorldType == EPlaySessionWorldType::SimulateInEditor;
	FEditorDelegates::PreBeginPIE.Broadcast(bSimulating);
	FEditorDelegates::BeginPIE.Broadcast(bSimulating);

	UPackage* Package = MakePlayWorldPackage(EditorWorld);
	UWorld* World = Package ? Cast<UWorld>(StaticDuplicateObject(EditorWorld, Package, EditorWorld->GetFName())) : nullptr;
	if (!World)
	{
		UE_LOG(LogEditor, Error, TEXT("The editor world could not be copied for play."));
		// Listeners have already had BeginPIE, so they get EndPIE to match it even though no world
		// was made.
		FEditorDelegates::EndPIE.Broadcast(bSimulating);
		return;
	}
	// The copy is play state: never saved, never undone.
	Package->SetPackageFlags(PKG_ContainsMap | PKG_InMemoryOnly);
	World->ClearFlags(RF_Standalone | RF_Transactional);
	TArray<UObject*> Inner;
	GetObjectsWithOuter(World, Inner, true);
	for (UObject* Object : Inner) { Object->ClearFlags(RF_Transactional); }
	World->WorldType = EWorldType::PIE;
	World->AddToRoot();
	World->InitWorld();

	FWorldContext& Context = CreateNewWorldContext(EWorldType::PIE);
	Context.PIEInstance = 0;
	Context.bIsPrimaryPIEInstance = true;
	Context.SetCurrentWorld(World);
	PlayWorld = World;
	bIsSimulatingInEditor = bSimulating;
	// Cleared before BeginPlay, so an end requested while play begins stays queued for the next
	// tick.
	bRequestEndPlayMapQueued = false;

	World->BeginPlay();
	UE_LOG(LogEditor, Log, TEXT("%s started in %s."), bSimulating ? TEXT("Simulate") : TEXT("Play"), *Package->GetName());
	FEditorDelegates::PostPIEStarted.Broadcast(bSimulating);
}

void UEditorEngine::RequestEndPlayMap()
{
	PlaySessionRequest.Reset();
	if (PlayWorld) { bRequestEndPlayMapQueued = true; }
}

void UEditorEngine::EndPlayMap()
{
	bRequestEndPlayMapQueued = false;
	if (!PlayWorld) { return; }
	const bool bSimulating = bIsSimulatingInEditor;
	FEditorDelegates::PrePIEEnded.Broadcast(bSimulating);

	UWorld* World = PlayWorld;
	UPackage* Package = World->GetOutermost();
	// Cleared before the teardown, so a nested call made while the world is destroyed returns at
	// the null check.
	PlayWorld = nullptr;
	bIsSimulatingInEditor = false;
	DestroyWorldContext(World);
	if (IsValid(World)) { World->DestroyWorld(true); }
	if (Package && IsValid(Package)) { Package->MarkAsGarbage(); }

	UE_LOG(LogEditor, Log, TEXT("The play session ended."));
	FEditorDelegates::EndPIE.Broadcast(bSimulating);
}

void UEditorEngine::Tick(float DeltaSeconds, bool)
{
	// Ending comes first, so a stop followed by a new play request in the same frame replaces the
	// session; the other way round, the request would be dropped because one is already running.
	if (bRequestEndPlayMapQueued) { EndPlayMap(); }
	if (PlaySessionRequest.IsSet()) { StartQueuedPlaySessionRequest(); }
	TimerManager->Tick(DeltaSeconds);
	if (PlayWorld && IsValid(PlayWorld)) { PlayWorld->Tick(ELevelTick::LEVELTICK_All, DeltaSeconds); }
}
