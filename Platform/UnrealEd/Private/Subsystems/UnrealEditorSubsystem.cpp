/*
 * Gives callers the edited world and the running play world, or null without an editor.
 */
#include "Subsystems/UnrealEditorSubsystem.h"

#include "Editor.h"
#include "Engine/World.h"

IMPLEMENT_CLASS(UUnrealEditorSubsystem)

UWorld* UUnrealEditorSubsystem::GetEditorWorld()
{
	return GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
}

UWorld* UUnrealEditorSubsystem::GetGameWorld()
{
	return GEditor ? GEditor->PlayWorld : nullptr;
}
