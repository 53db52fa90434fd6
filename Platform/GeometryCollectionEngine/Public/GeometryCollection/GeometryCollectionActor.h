// AGeometryCollectionActor: an actor whose root is a geometry collection component.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

// Wraps a single geometry collection component in an actor; the constructor creates the component
// and makes it the root, so moving the actor moves the collection.
class UGeometryCollectionComponent;

UCLASS()
class GEOMETRYCOLLECTIONENGINE_API AGeometryCollectionActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AGeometryCollectionActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryCollectionEngine"), GEOMETRYCOLLECTIONENGINE_API)

public:
	explicit AGeometryCollectionActor(const FObjectInitializer& ObjectInitializer);

	UGeometryCollectionComponent* GetGeometryCollectionComponent() const { return GeometryCollectionComponent; }

	// Set in the constructor to the same object as RootComponent.
	UGeometryCollectionComponent* GeometryCollectionComponent = nullptr;
};
