/*
 * Registers the physics defaults as config properties and translates between physical surface
 * types and their names. Both lookups walk PhysicalSurfaces in order, so with duplicate entries
 * the first one wins.
 */
#include "PhysicsEngine/PhysicsSettings.h"

#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FPhysicalSurfaceName, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Type"), &ThisStruct::Type);
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
)

IMPLEMENT_CLASS(UPhysicsSettings,
	Class.Property(TEXT("DefaultGravityZ"), &ThisClass::DefaultGravityZ, CPF_Config | CPF_Edit);
	Class.Property(TEXT("DefaultTerminalVelocity"), &ThisClass::DefaultTerminalVelocity, CPF_Config | CPF_Edit);
	Class.Property(TEXT("DefaultFluidFriction"), &ThisClass::DefaultFluidFriction, CPF_Config | CPF_Edit);
	Class.Property(TEXT("PhysicalSurfaces"), &ThisClass::PhysicalSurfaces, CPF_Config | CPF_Edit);
)

UPhysicsSettings::UPhysicsSettings()
{
	// Both constructors set the same pair, so the settings land in one section whichever of them
	// runs.
	CategoryName = TEXT("Engine");
	SectionName = TEXT("Physics");
}

UPhysicsSettings::UPhysicsSettings(const FObjectInitializer& ObjectInitializer) : UDeveloperSettings(ObjectInitializer)
{
	CategoryName = TEXT("Engine");
	SectionName = TEXT("Physics");
}

FName UPhysicsSettings::GetSurfaceName(EPhysicalSurface Surface) const
{
	// The default surface has a fixed name; an entry for it in the list is not consulted here.
	if (Surface == SurfaceType_Default) { return FName(TEXT("Default")); }
	for (const FPhysicalSurfaceName& Entry : PhysicalSurfaces)
	{
		if (Entry.Type == Surface) { return Entry.Name; }
	}
	return NAME_None;
}

EPhysicalSurface UPhysicsSettings::FindSurfaceType(const FName& Name) const
{
	// SurfaceType_Max means "not found". Without this check an empty name would match an entry
	// that has none.
	if (Name.IsNone()) { return SurfaceType_Max; }
	for (const FPhysicalSurfaceName& Entry : PhysicalSurfaces)
	{
		if (Entry.Name == Name) { return Entry.Type; }
	}
	return SurfaceType_Max;
}
