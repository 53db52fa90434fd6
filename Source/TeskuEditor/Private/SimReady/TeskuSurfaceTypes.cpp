/*
 * Describes a physical surface as JSON with its enum name, number and project name. ToJson looks
 * the name up by value, while ProjectSurfaces passes on each entry's own name; both end in the
 * same builder, so their objects have one shape. The project's names are read from the physics
 * settings at each call, so edits there show in the next result.
 */
#include "SimReady/TeskuSurfaceTypes.h"

#include "Chaos/ChaosEngineInterface.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "UObject/Class.h"

FString TeskuSurfaceTypes::EnumName(int32 Value)
{
	const UEnum* Enum = StaticEnum<EPhysicalSurface>();
	const FString Name = Enum ? Enum->GetNameStringByValue(Value) : FString();
	return Name.IsEmpty() ? FString::FromInt(Value) : Name;
}

FString TeskuSurfaceTypes::SurfaceName(const FName& Name)
{
	return Name.IsNone() ? FString() : Name.ToString();
}

FString TeskuSurfaceTypes::ProjectName(int32 Value)
{
	// The default type has a fixed name and skips the search, so an entry listed for value 0 does
	// not rename it.
	if (Value == 0) { return TEXT("Default"); }
	for (const FPhysicalSurfaceName& Surface : UPhysicsSettings::Get()->PhysicalSurfaces)
	{
		if ((int32)Surface.Type == Value) { return SurfaceName(Surface.Name); }
	}
	return FString();
}

namespace Tesku::Private::SurfaceTypes
{
	TSharedPtr<FJsonObject> Named(int32 Value, const FString& Name)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("type"), TeskuSurfaceTypes::EnumName(Value));
		Out->SetNumberField(TEXT("index"), Value);
		Out->SetStringField(TEXT("name"), Name);
		return Out;
	}
}

TSharedPtr<FJsonObject> TeskuSurfaceTypes::ToJson(int32 Value)
{
	return Tesku::Private::SurfaceTypes::Named(Value, ProjectName(Value));
}

TArray<TSharedPtr<FJsonValue>> TeskuSurfaceTypes::ProjectSurfaces()
{
	TArray<TSharedPtr<FJsonValue>> Out;
	for (const FPhysicalSurfaceName& Surface : UPhysicsSettings::Get()->PhysicalSurfaces)
	{
		Out.Add(MakeShared<FJsonValueObject>(Tesku::Private::SurfaceTypes::Named((int32)Surface.Type, SurfaceName(Surface.Name))));
	}
	return Out;
}
