// UUnrealEditorSubsystem: the editor's worlds: the one being edited and the play session's.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/EditorSubsystem.h"

class UWorld;

UCLASS()
class UNREALED_API UUnrealEditorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UUnrealEditorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UUnrealEditorSubsystem() = default;
	explicit UUnrealEditorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	UWorld* GetEditorWorld();
	/** The play session's world, or null when nothing plays. */
	UWorld* GetGameWorld();
};
