/*
 * Registers the engine enums for component mobility, collision and component creation under
 * /Script/Engine. Each entry ties a C++ value to its text name, so the reflection system can go
 * from one to the other. The tables hold no logic, but they have to follow the enums: a new value
 * needs an entry of its own to have a name here.
 */
#include "Engine/ComponentTypes.h"

#include "UObject/PropertyTable.h"

// Values that live inside a scope are listed by their bare name, such as "Static", while the
// collision channels, responses and trace flags keep their prefix, as in "ECC_Pawn". The creation
// methods further down are cast to int64 because a scoped enum does not convert to a number by
// itself.
IMPLEMENT_ENUM(EComponentMobilityType, TEXT("/Script/Engine"),
	{EComponentMobility::Static, TEXT("Static")},
	{EComponentMobility::Stationary, TEXT("Stationary")},
	{EComponentMobility::Movable, TEXT("Movable")})

IMPLEMENT_ENUM(ECollisionEnabledType, TEXT("/Script/Engine"),
	{ECollisionEnabled::NoCollision, TEXT("NoCollision")},
	{ECollisionEnabled::QueryOnly, TEXT("QueryOnly")},
	{ECollisionEnabled::PhysicsOnly, TEXT("PhysicsOnly")},
	{ECollisionEnabled::QueryAndPhysics, TEXT("QueryAndPhysics")},
	{ECollisionEnabled::ProbeOnly, TEXT("ProbeOnly")},
	{ECollisionEnabled::QueryAndProbe, TEXT("QueryAndProbe")})

IMPLEMENT_ENUM(ECollisionChannel, TEXT("/Script/Engine"),
	{ECC_WorldStatic, TEXT("ECC_WorldStatic")},
	{ECC_WorldDynamic, TEXT("ECC_WorldDynamic")},
	{ECC_Pawn, TEXT("ECC_Pawn")},
	{ECC_Visibility, TEXT("ECC_Visibility")},
	{ECC_Camera, TEXT("ECC_Camera")},
	{ECC_PhysicsBody, TEXT("ECC_PhysicsBody")},
	{ECC_Vehicle, TEXT("ECC_Vehicle")},
	{ECC_Destructible, TEXT("ECC_Destructible")},
	{ECC_EngineTraceChannel1, TEXT("ECC_EngineTraceChannel1")},
	{ECC_GameTraceChannel1, TEXT("ECC_GameTraceChannel1")},
	{ECC_MAX, TEXT("ECC_MAX")})

IMPLEMENT_ENUM(ECollisionResponse, TEXT("/Script/Engine"),
	{ECR_Ignore, TEXT("ECR_Ignore")},
	{ECR_Overlap, TEXT("ECR_Overlap")},
	{ECR_Block, TEXT("ECR_Block")},
	{ECR_MAX, TEXT("ECR_MAX")})

IMPLEMENT_ENUM(EComponentCreationMethod, TEXT("/Script/Engine"),
	{(int64)EComponentCreationMethod::Native, TEXT("Native")},
	{(int64)EComponentCreationMethod::SimpleConstructionScript, TEXT("SimpleConstructionScript")},
	{(int64)EComponentCreationMethod::UserConstructionScript, TEXT("UserConstructionScript")},
	{(int64)EComponentCreationMethod::Instance, TEXT("Instance")})

IMPLEMENT_ENUM(ECollisionTraceFlag, TEXT("/Script/Engine"),
	{CTF_UseDefault, TEXT("CTF_UseDefault")},
	{CTF_UseSimpleAndComplex, TEXT("CTF_UseSimpleAndComplex")},
	{CTF_UseComplexAsSimple, TEXT("CTF_UseComplexAsSimple")},
	{CTF_UseSimpleAsComplex, TEXT("CTF_UseSimpleAsComplex")},
	{CTF_MAX, TEXT("CTF_MAX")})
