// UTeskuLooksLibrary: which look a placed component shows, which looks a mesh has, and switching
// one component to another look (its materials and physical material; other actors and the mesh
// asset are untouched).
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TeskuLooks.generated.h"

struct FTeskuLook;
class UStaticMeshComponent;
class UTeskuAssetUserData;

UCLASS()
class TESKURUNTIME_API UTeskuLooksLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuLooksLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	/** The name of the mesh's own look; no entry of the record's looks. */
	static const FString OriginalLook;

	/**
	 * Shows Look on the component (null: the mesh's own look), loading its materials when needed;
	 * false only for a null component or one without a mesh.
	 */
	static bool ApplyLook(UStaticMeshComponent* Component, const UTeskuAssetUserData& Data, const FTeskuLook* Look);

	/** The look the component shows now ("Original", a look name, or empty when its materials are no look of the mesh). */
	UFUNCTION(BlueprintPure, Category = "Tesku|Looks")
	static FString GetActiveTeskuLook(const UStaticMeshComponent* Component);

	/** "Original" then the mesh's looks in the order they were added; empty for a component that is not one of Tesku's meshes. */
	UFUNCTION(BlueprintPure, Category = "Tesku|Looks")
	static TArray<FString> GetTeskuLooks(const UStaticMeshComponent* Component);

	/**
	 * Shows a look's materials and its physical material (mass, friction, surface) on the component;
	 * "Original" goes back to the mesh's own look. Loads the look's materials when they are not
	 * loaded. False when the component is not one of Tesku's meshes or has no such look.
	 */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Looks")
	static bool SetTeskuLook(UStaticMeshComponent* Component, const FString& Look);
};
