// UEditorEngine: the editor's engine (GEditor): the editor world's context, the selections of
// actors, components and objects, and the undo queue with its transactions.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Engine.h"
#include "Engine/EngineBaseTypes.h"
#include "PlayInEditorDataTypes.h"
#include "TimerManager.h"

class AActor;
class FEditorViewportClient;
class FLevelEditorViewportClient;
class FLevelViewportTesting;
class FViewport;
class UActorComponent;
class UEditorSubsystem;
class USelection;
class UTransactor;
class UWorld;

UCLASS()
class UNREALED_API UEditorEngine : public UEngine
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorEngine, UEngine, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UEditorEngine();
	explicit UEditorEngine(const FObjectInitializer& ObjectInitializer);
	~UEditorEngine() override;

	/** Makes the undo queue, the selections and a new untitled editor world. */
	void InitEditor();
	/** Forgets the undo queue and the selections and destroys the editor world. */
	void ShutdownEditor();

	/** The context of the editor world (there is always one once the editor is up). */
	FWorldContext& GetEditorWorldContext(bool bEnsureIsGWorld = false);
	/** Makes the world the editor's (after a map load or a new map); the old one is destroyed and the undo queue reset. */
	void SetEditorWorld(UWorld* NewWorld);

	// Selection
	USelection* GetSelectedActors() const { return SelectedActors; }
	USelection* GetSelectedComponents() const { return SelectedComponents; }
	USelection* GetSelectedObjects() const { return SelectedObjects; }
	int32 GetSelectedActorCount() const;
	/** Whether the actor may be (de)selected: live, in the editor's world, and not hidden in the editor unless asked. */
	bool CanSelectActor(AActor* Actor, bool bInSelected, bool bSelectEvenIfHidden = false, bool bWarnIfLevelLocked = false) const;
	void SelectActor(AActor* Actor, bool bInSelected, bool bNotify, bool bSelectEvenIfHidden = false, bool bForceRefresh = false);
	void SelectComponent(UActorComponent* Component, bool bInSelected, bool bNotify, bool bSelectEvenIfHidden = false);
	void SelectNone(bool bNoteSelectionChange, bool bDeselectBSPSurfs, bool WarnAboutManyActors = true);
	/** Tells the editor the selection changed: the selection-changed event. */
	void NoteSelectionChange(bool bNotify = true);

	// Actors and BSP
	/** Deselects the actor and destroys it in its world (recorded by an open transaction); false when it is not in one. */
	bool EditorDestroyActor(AActor* Actor, bool bShouldModifyLevel);
	/** Rebuilds the BSP of the levels whose brushes were marked (ABrush::SetNeedRebuild); here the rebuild is only counted. */
	void RebuildAlteredBSP();
	int32 GetBspRebuildCount() const { return BspRebuildCount; }

	// Transactions
	int32 BeginTransaction(const TCHAR* TransactionContext, const FText& Description, UObject* PrimaryObject);
	int32 BeginTransaction(const FText& Description) { return BeginTransaction(nullptr, Description, nullptr); }
	int32 EndTransaction();
	void CancelTransaction(int32 Index);
	bool UndoTransaction(bool bCanRedo = true);
	bool RedoTransaction();
	void ResetTransaction(const FText& Reason);
	bool IsTransactionActive() const;

	/** The undo queue. */
	UTransactor* Trans = nullptr;

	// Play sessions. A request starts on the next editor tick: the play world is a copy of the
	// editor world in a context of its own; an end request ends it on the next tick.
	void RequestPlaySession(const FRequestPlaySessionParams& InParams);
	void CancelRequestPlaySession();
	bool IsPlaySessionRequestQueued() const { return PlaySessionRequest.IsSet(); }
	const TOptional<FRequestPlaySessionParams>& GetPlaySessionRequest() const { return PlaySessionRequest; }
	bool IsPlaySessionInProgress() const { return PlayWorld != nullptr; }
	/** Starts the queued request now (the editor tick does it). */
	void StartQueuedPlaySessionRequest();
	/** Asks the running session to end (on the next tick); a queued request is dropped. */
	void RequestEndPlayMap();
	bool ShouldEndPlayMap() const { return bRequestEndPlayMapQueued; }
	/** Ends the running session now. */
	void EndPlayMap();

	/** The play session's world while one runs. */
	UWorld* PlayWorld = nullptr;
	bool bIsSimulatingInEditor = false;
	bool bRequestEndPlayMapQueued = false;

	/** The editor's tick, driven by the engine loop: play requests, timers, the play world. */
	virtual void Tick(float DeltaSeconds, bool bIdleMode);
	// Viewports. The editor opens one perspective level viewport when it starts.
	const TArray<FLevelEditorViewportClient*>& GetLevelViewportClients() const { return LevelViewportClients; }
	const TArray<FEditorViewportClient*>& GetAllViewportClients() const { return AllViewportClients; }
	/** The viewport the user works in, or null without one. */
	FViewport* GetActiveViewport() const { return ActiveViewport; }
	void SetActiveViewport(FViewport* InViewport) { ActiveViewport = InViewport; }
	/** Asks every level viewport to redraw. */
	void RedrawLevelEditingViewports(bool bInvalidateHitProxies = true);
	void RedrawAllViewports(bool bInvalidateHitProxies = true);
	/** Points the level viewports (or the active one) at the actors so their bounds fill the view. */
	void MoveViewportCamerasToActor(AActor& Actor, bool bActiveViewportOnly);
	void MoveViewportCamerasToActor(const TArray<AActor*>& Actors, bool bActiveViewportOnly);
	void MoveViewportCamerasToBox(const FBox& BoundingBox, bool bActiveViewportOnly) const;

	/** The editor's timers (ticked with the editor). */
	TSharedRef<FTimerManager> GetTimerManager() const { return TimerManager; }

	/** The editor's one subsystem of the class (made on first ask); null for a class that is none. */
	UEditorSubsystem* GetEditorSubsystemBase(UClass* SubsystemClass);
	template <class T>
	T* GetEditorSubsystem()
	{
		return static_cast<T*>(GetEditorSubsystemBase(T::StaticClass()));
	}

	/** "TRANSACTION UNDO", "TRANSACTION REDO" and "TRANSACTION RESET" work the undo history;
	 *  "quit" and "exit" end the run; the rest goes to the console. */
	bool Exec(UWorld* InWorld, const TCHAR* Cmd, FOutputDevice& Ar) override;

	/** After the selection changed (NoteSelectionChange). */
	TMulticastDelegate<void()> OnSelectionChanged;

private:
	friend class FLevelViewportTesting;
	bool ExecTransaction(const TCHAR* Str, FOutputDevice& Ar);
	FLevelEditorViewportClient* OpenLevelViewport(ELevelViewportType Type, FIntPoint Size);
	void CloseLevelViewport(FLevelEditorViewportClient* Client);

	TArray<FLevelEditorViewportClient*> LevelViewportClients;
	TArray<FEditorViewportClient*> AllViewportClients;
	FViewport* ActiveViewport = nullptr;
	TOptional<FRequestPlaySessionParams> PlaySessionRequest;
	TSharedRef<FTimerManager> TimerManager;
	USelection* SelectedActors = nullptr;
	USelection* SelectedComponents = nullptr;
	USelection* SelectedObjects = nullptr;
	TMap<UClass*, UEditorSubsystem*> Subsystems;
	int32 BspRebuildCount = 0;
};
