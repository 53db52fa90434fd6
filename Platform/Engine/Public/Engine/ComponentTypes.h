// Enums of components and collision: mobility, collision enabled, channels and responses, world types.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

namespace EComponentMobility
{
	enum Type : uint8
	{
		Static,
		Stationary,
		Movable,
	};
}

namespace ECollisionEnabled
{
	enum Type : uint8
	{
		NoCollision,
		QueryOnly,
		PhysicsOnly,
		QueryAndPhysics,
		ProbeOnly,
		QueryAndProbe,
	};
}

enum ECollisionChannel : uint8
{
	ECC_WorldStatic,
	ECC_WorldDynamic,
	ECC_Pawn,
	ECC_Visibility,
	ECC_Camera,
	ECC_PhysicsBody,
	ECC_Vehicle,
	ECC_Destructible,
	ECC_EngineTraceChannel1,
	ECC_GameTraceChannel1 = 14,
	ECC_MAX = 32,
};

enum ECollisionResponse : uint8
{
	ECR_Ignore,
	ECR_Overlap,
	ECR_Block,
	ECR_MAX,
};

namespace EWorldType
{
	enum Type : uint8
	{
		None,
		Game,
		Editor,
		PIE,
		EditorPreview,
		GamePreview,
		GameRPC,
		Inactive,
	};
}

using EComponentMobilityType = EComponentMobility::Type;
DECLARE_ENUM(EComponentMobilityType, ENGINE_API)
using ECollisionEnabledType = ECollisionEnabled::Type;
DECLARE_ENUM(ECollisionEnabledType, ENGINE_API)
DECLARE_ENUM(ECollisionChannel, ENGINE_API)
DECLARE_ENUM(ECollisionResponse, ENGINE_API)

/** How a component came to be on its actor. */
enum class EComponentCreationMethod : uint8
{
	/** Made by the actor's constructor. */
	Native,
	SimpleConstructionScript,
	UserConstructionScript,
	/** Added to the placed actor by hand or by a tool. */
	Instance,
};
DECLARE_ENUM(EComponentCreationMethod, ENGINE_API)

/** Whether traces use a mesh's simple shapes, its triangles, or what the query asks. */
enum ECollisionTraceFlag : int
{
	CTF_UseDefault,
	CTF_UseSimpleAndComplex,
	CTF_UseSimpleAsComplex,
	CTF_UseComplexAsSimple,
	CTF_MAX,
};
DECLARE_ENUM(ECollisionTraceFlag, ENGINE_API)

/** Whether collision queries of the mode can see a component. */
inline bool CollisionEnabledHasQuery(ECollisionEnabled::Type Enabled)
{
	return Enabled == ECollisionEnabled::QueryOnly || Enabled == ECollisionEnabled::QueryAndPhysics || Enabled == ECollisionEnabled::QueryAndProbe;
}

inline bool CollisionEnabledHasPhysics(ECollisionEnabled::Type Enabled)
{
	return Enabled == ECollisionEnabled::PhysicsOnly || Enabled == ECollisionEnabled::QueryAndPhysics;
}
