/*
 * Implements the brush actor, its box-shaped component and the classes for volumes. Levels whose
 * brushes changed are queued in one static list shared by all brushes: SetNeedRebuild adds,
 * NeedsRebuild prunes and reports, and OnRebuildDone empties it.
 */
#include "Engine/Brush.h"

#include "Components/BrushComponent.h"
#include "Engine/CollisionProfile.h"
#include "Engine/Level.h"
#include "Engine/TriggerVolume.h"
#include "GameFramework/Volume.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UBrushComponent,
	Class.Property(TEXT("BrushExtent"), &ThisClass::BrushExtent, CPF_Edit);
)

FBoxSphereBounds UBrushComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// BrushExtent is a half size: 100 on each axis spans -100 to 100. A rotated brush gets the
	// larger axis-aligned box around its turned corners.
	return FBoxSphereBounds(FBox(-BrushExtent, BrushExtent).TransformBy(LocalToWorld));
}

IMPLEMENT_CLASS(ABrush,
	Class.Property(TEXT("BrushComponent"), &ThisClass::BrushComponent);
)

TArray<TWeakObjectPtr<ULevel>> ABrush::LevelsToRebuild;

ABrush::ABrush(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	BrushComponent = CreateDefaultSubobject<UBrushComponent>(TEXT("BrushComponent0"));
	BrushComponent->SetCollisionProfileName(UCollisionProfile::BlockAll_ProfileName);
	RootComponent = BrushComponent;
}

void ABrush::SetNeedRebuild(ULevel* InLevel)
{
	// Each level is queued once, however many of its brushes change.
	if (InLevel) { LevelsToRebuild.AddUnique(InLevel); }
}

bool ABrush::NeedsRebuild(TArray<TWeakObjectPtr<ULevel>>* OutLevels)
{
	// The weak pointers do not keep a level alive, so unloaded ones are dropped before counting.
	LevelsToRebuild.RemoveAll([](const TWeakObjectPtr<ULevel>& Level) { return !Level.IsValid(); });
	if (OutLevels) { *OutLevels = LevelsToRebuild; }
	return LevelsToRebuild.Num() > 0;
}

void ABrush::OnRebuildDone()
{
	LevelsToRebuild.Reset();
}

IMPLEMENT_CLASS(AVolume,
)

IMPLEMENT_CLASS(ATriggerVolume,
)
