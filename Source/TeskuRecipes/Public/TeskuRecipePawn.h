// The recipes' demo: ATeskuRecipePawn walks (footsteps by floor), shoots (impacts by the material
// hit, breakables break) and throws meshes (collision sounds, buoyancy, splashes); ATeskuRecipeHUD
// shows a crosshair and what the last shot hit; ATeskuRecipeGameMode starts a level with both.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Character.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/HUD.h"
#include "TeskuImpactTypes.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuRecipePawn.generated.h"

class UCameraComponent;
class UStaticMesh;
class UTeskuFootstepComponent;
class UTeskuImpactProfile;

/**
 * The recipes' demo character: WASD + mouse to walk (footsteps by floor), left click to shoot (a complex trace: decal,
 * effect, sound and impulse by the material hit; breakables break), E to throw the next Throwable (collision sounds,
 * buoyancy and splashes), Space to jump. Input is read directly from the player controller so the template needs no
 * input assets; swap in Enhanced Input for a real game. The Tesku.Recipes.* console commands drive it for tests.
 */
UCLASS(Blueprintable, BlueprintType, HideCategories = (Navigation), meta = (DisplayName = "Tesku Recipe Pawn"))
class TESKURECIPES_API ATeskuRecipePawn : public ACharacter
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuRecipePawn, ACharacter, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit ATeskuRecipePawn(const FObjectInitializer& ObjectInitializer);

	/** Shoot from Start along Direction: trace, impact, impulse, breakables. True when the trace hit something. */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	bool Fire(const FVector& Start, const FVector& Direction);
	/** Shoot along the view. */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	bool FireFromView();
	/** Turn to look at a point (keeps the pawn where it is). */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	void LookAtPoint(const FVector& Target);
	/** Throw the next Throwable along the view. Returns the thrown actor. */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	AActor* Throw();

	void Tick(float DeltaSeconds) override;
	FVector GetPawnViewLocation() const override;

	UCameraComponent* Camera = nullptr;
	UTeskuFootstepComponent* Footsteps = nullptr;
	UTeskuImpactProfile* Profile = nullptr;
	/** Shot impulse (kg cm/s) before the row's ImpulseScale: a 9 mm round is about 4 kg m/s. */
	float ShotImpulse = 400.0f;
	float ShotRange = 10000.0f;
	/** Meshes E throws, in turn (recipes_demo fills it with the range's Tesku assets). */
	TArray<TSoftObjectPtr<UStaticMesh>> Throwables;
	/** Throw speed (cm/s). */
	float ThrowSpeed = 900.0f;
	float MouseSensitivity = 1.0f;
	/** The last shot's result (the HUD prints it). */
	FTeskuImpactResult LastShot;
	/** Label (or name) of what the last shot hit; "(nothing)" after a miss. */
	FString LastShotActor;

private:
	void HandleInput(float DeltaSeconds);

	int32 NextThrowable = 0;
};

/** Crosshair, and what the last shot hit: class, substrate, where the class came from and the profile row. */
UCLASS()
class TESKURECIPES_API ATeskuRecipeHUD : public AHUD
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuRecipeHUD, AHUD, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	ATeskuRecipeHUD() = default;
	explicit ATeskuRecipeHUD(const FObjectInitializer& ObjectInitializer) : AHUD(ObjectInitializer) {}

	void DrawHUD() override;
};

/** Spawns the recipe pawn and HUD; the Tesku_Range map uses it. */
UCLASS()
class TESKURECIPES_API ATeskuRecipeGameMode : public AGameModeBase
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuRecipeGameMode, AGameModeBase, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit ATeskuRecipeGameMode(const FObjectInitializer& ObjectInitializer);
};
