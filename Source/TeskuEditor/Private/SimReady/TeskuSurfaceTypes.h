// How command results name a physical surface type: the engine enum's name, its value and the
// project's own name for it, and the project's named surfaces in their order.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;

namespace TeskuSurfaceTypes
{
	/** The project's name of a surface entry; empty for an unnamed one. */
	FString SurfaceName(const FName& Name);
	/** "SurfaceType_Default", "SurfaceType1", ...; the decimal value when the enum is not found. */
	FString EnumName(int32 Value);
	/** The project's name for the value: "Default" for 0, else the first project surface of it, else empty. */
	FString ProjectName(int32 Value);
	/** {"type", "index", "name"}. */
	TSharedPtr<FJsonObject> ToJson(int32 Value);
	/** One surface-type object per project surface, named by that entry itself. */
	TArray<TSharedPtr<FJsonValue>> ProjectSurfaces();
}
