// UEditorSubsystem: the base of the editor's subsystems. The editor makes one of each subclass
// when it starts and hands it out through GEditor->GetEditorSubsystem<T>().
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UNREALED_API UEditorSubsystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorSubsystem, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UEditorSubsystem() = default;
	explicit UEditorSubsystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** After the editor made it. */
	virtual void Initialize() {}
	/** Before the editor shuts down. */
	virtual void Deinitialize() {}
};
