/*
 * Registers the UnrealEd module with the default implementation and defines the editor's log
 * categories and static delegates. They need one definition in the program, and their types must
 * match the declarations in the headers.
 */
#include "CoreMinimal.h"

#include "EditorDelegates.h"
#include "EditorLog.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, UnrealEd)

DEFINE_LOG_CATEGORY(LogEditor);
DEFINE_LOG_CATEGORY(LogEditorTransaction);
DEFINE_LOG_CATEGORY(LogEditorSelection);

// Broadcast by the level viewport after a drop, with the dropped objects and the actors made from
// them.
TMulticastDelegate<void(const TArray<UObject*>&, const TArray<AActor*>&)> FEditorDelegates::OnNewActorsDropped;
TMulticastDelegate<void(const FString&, bool)> FEditorDelegates::OnMapOpened;
TMulticastDelegate<void(uint32, UWorld*)> FEditorDelegates::PreSaveWorld;
TMulticastDelegate<void(uint32, UWorld*, bool)> FEditorDelegates::PostSaveWorld;
TMulticastDelegate<void(const bool)> FEditorDelegates::PreBeginPIE;
TMulticastDelegate<void(const bool)> FEditorDelegates::BeginPIE;
TMulticastDelegate<void(const bool)> FEditorDelegates::PostPIEStarted;
TMulticastDelegate<void(const bool)> FEditorDelegates::PrePIEEnded;
TMulticastDelegate<void(const bool)> FEditorDelegates::EndPIE;
TMulticastDelegate<void(const TArray<UObject*>&)> FEditorDelegates::OnAssetsPreDelete;
