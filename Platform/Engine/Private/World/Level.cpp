/*
 * Registers the level's properties, links the level to its containing world, and drops null actors
 * after loading or undo.
 */
#include "Engine/Level.h"

#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "UObject/PropertyTable.h"

struct FLevelTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<ULevel>& Class)
	{
		Class.Property(TEXT("WorldSettings"), &ULevel::WorldSettings);
	}
};

IMPLEMENT_CLASS(ULevel,
	Class.Property(TEXT("Actors"), &ThisClass::Actors);
	FLevelTable::Fill(Class);
)

AWorldSettings* ULevel::GetWorldSettings(bool) const
{
	return IsValid(WorldSettings) ? WorldSettings : nullptr;
}

bool ULevel::IsPersistentLevel() const
{
	// OwningWorld comes from the outer chain in PostInitProperties; with no world there, the
	// answer is false.
	return OwningWorld && OwningWorld->PersistentLevel == this;
}

void ULevel::PostInitProperties()
{
	Super::PostInitProperties();
	// Runs after the parent's step and yields null when no outer is a world.
	OwningWorld = GetTypedOuter<UWorld>();
}

void ULevel::PostLoad()
{
	Super::PostLoad();
	// Actors whose class is gone were not loaded; their places are not kept.
	Actors.RemoveAll([](const AActor* Actor) { return Actor == nullptr; });
}

void ULevel::PostEditUndo()
{
	Super::PostEditUndo();
	Actors.RemoveAll([](const AActor* Actor) { return Actor == nullptr; });
}
