// UPhysicsSettings: the project's physics settings (Project Settings, Physics), among them the names
// it gives its surface types.
#pragma once

#include "Chaos/ChaosEngineInterface.h"
#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "Templates/Casts.h"

/** One named surface type of the project. */
USTRUCT()
struct ENGINE_API FPhysicalSurfaceName
{
	GENERATED_BODY()
	DECLARE_STRUCT(FPhysicalSurfaceName)

	FPhysicalSurfaceName() = default;
	FPhysicalSurfaceName(EPhysicalSurface InType, const FName& InName) : Type(InType), Name(InName) {}

	UPROPERTY()
	EPhysicalSurface Type = SurfaceType_Max;
	UPROPERTY()
	FName Name;
};

UCLASS(config = Engine, defaultconfig, meta = (DisplayName = "Physics"))
class ENGINE_API UPhysicsSettings : public UDeveloperSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UPhysicsSettings, UDeveloperSettings, CLASS_Config | CLASS_DefaultConfig, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPhysicsSettings();
	explicit UPhysicsSettings(const FObjectInitializer& ObjectInitializer);

	static const TCHAR* StaticConfigName() { return TEXT("Engine"); }
	static UPhysicsSettings* Get() { return CastChecked<UPhysicsSettings>(StaticClass()->GetDefaultObject()); }

	/** Centimetres per second squared, along Z. */
	UPROPERTY(config, EditAnywhere, Category = Constants)
	float DefaultGravityZ = -980.0f;
	UPROPERTY(config, EditAnywhere, Category = Constants)
	float DefaultTerminalVelocity = 4000.0f;
	UPROPERTY(config, EditAnywhere, Category = Constants)
	float DefaultFluidFriction = 0.3f;
	/** The project's names of surface types, as many as it names (none for a new project). */
	UPROPERTY(config, EditAnywhere, Category = PhysicalSurfaces)
	TArray<FPhysicalSurfaceName> PhysicalSurfaces;

	/** The project's name of the surface type; "Default" for the default one, empty for an unnamed one. */
	FName GetSurfaceName(EPhysicalSurface Surface) const;
	/** The surface type the project names so (letter case ignored); SurfaceType_Max when it names none. */
	EPhysicalSurface FindSurfaceType(const FName& Name) const;
};
