// ABrush: a BSP brush placed in a level. The level's BSP is rebuilt by the editor after brushes change.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UBrushComponent;

UCLASS()
class ENGINE_API ABrush : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ABrush, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ABrush() = default;
	explicit ABrush(const FObjectInitializer& ObjectInitializer);

	UBrushComponent* GetBrushComponent() const { return BrushComponent; }

	/** Marks the level's BSP as needing a rebuild. */
	static void SetNeedRebuild(ULevel* InLevel);
	/** Levels marked since the last rebuild; OutLevels gets them when given. */
	static bool NeedsRebuild(TArray<TWeakObjectPtr<ULevel>>* OutLevels = nullptr);
	/** The rebuild is done: nothing is marked any more. */
	static void OnRebuildDone();

	UBrushComponent* BrushComponent = nullptr;

private:
	static TArray<TWeakObjectPtr<ULevel>> LevelsToRebuild;
};
