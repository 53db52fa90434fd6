// UCollisionProfile: the named collision presets a body can take: whether it collides, as what
// object type, and how it answers each channel.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "UObject/Object.h"

struct FCollisionResponseContainer;

/** One preset: what SetCollisionProfileName applies. */
struct ENGINE_API FCollisionResponseTemplate
{
	FName Name;
	ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
	ECollisionChannel ObjectType = ECC_WorldStatic;
	/** Every channel's answer, before the exceptions. */
	ECollisionResponse DefaultResponse = ECR_Block;
	TArray<TPair<ECollisionChannel, ECollisionResponse>> Exceptions;

	void ApplyTo(FCollisionResponseContainer& Responses) const;
};

UCLASS()
class ENGINE_API UCollisionProfile : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UCollisionProfile, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCollisionProfile() = default;
	explicit UCollisionProfile(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	static const FName NoCollision_ProfileName;
	static const FName BlockAll_ProfileName;
	static const FName BlockAllDynamic_ProfileName;
	static const FName OverlapAll_ProfileName;
	static const FName OverlapAllDynamic_ProfileName;
	static const FName PhysicsActor_ProfileName;
	static const FName Pawn_ProfileName;
	static const FName CustomCollisionProfileName;

	static UCollisionProfile* Get();
	/** The preset of the name; false for an unknown one (and for "Custom", which is no preset). */
	bool GetProfileTemplate(FName ProfileName, FCollisionResponseTemplate& OutTemplate) const;
	/** Every preset, in the engine's order. */
	static const TArray<FCollisionResponseTemplate>& GetProfiles();
};
