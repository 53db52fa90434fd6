// AGameModeBase: the rules of a game: which pawn, HUD and player controller a player gets.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "Templates/SubclassOf.h"

class AHUD;
class APawn;
class APlayerController;

UCLASS()
class ENGINE_API AGameModeBase : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AGameModeBase, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit AGameModeBase(const FObjectInitializer& ObjectInitializer);

	TSubclassOf<APawn> DefaultPawnClass;
	TSubclassOf<AHUD> HUDClass;
	TSubclassOf<APlayerController> PlayerControllerClass;
};
