// The Tesku category in the details of Static Mesh actors, components and assets that carry the
// service's record, added after whatever layout the engine registered for those classes; and a
// "Tesku" tab in the Static Mesh editor of such a mesh.
#pragma once

#include "CoreMinimal.h"
#include "IDetailCustomization.h"

class IDetailCategoryBuilder;
class UObject;
class UStaticMesh;
class UTeskuAssetUserData;

/** One read-only row of the category: its label (also its filter text) and its value. */
struct FTeskuDetailRow
{
	FText Label;
	FString Value;
};

/** Wraps the engine's layouts of the three classes once; later calls do nothing. */
void RegisterDetailsCustomizations();
/** Puts the engine's own registrations back and stops adding the Static Mesh editor tab. */
void UnregisterDetailsCustomizations();
/** The classes wrapped now, in registration order. */
TArray<FName> WrappedDetailClasses();
/** The record of the mesh behind an asset, a Static Mesh component or an actor's first one; or null. */
UTeskuAssetUserData* FindUserData(const UObject* Object);
/** The category's read-only rows for the record, in order; rows whose condition fails are left out. */
TArray<FTeskuDetailRow> TeskuDetailRows(const UTeskuAssetUserData& Record, const UStaticMesh* Mesh);
/** Puts Tesku right after the last of the engine's transform, mesh and material categories. */
void OrderTeskuCategory(const TMap<FName, IDetailCategoryBuilder*>& Categories);

class FTeskuAssetDetailsCustomization : public IDetailCustomization
{
public:
	/** Held: the layout the engine made for the same view, run first; may be null. */
	explicit FTeskuAssetDetailsCustomization(TSharedPtr<IDetailCustomization> InHeld) : Held(MoveTemp(InHeld)) {}

	void PendingDelete() override {}
	void CustomizeDetails(const TSharedPtr<IDetailLayoutBuilder>& DetailBuilder) override { CustomizeDetails(*DetailBuilder); }
	void CustomizeDetails(IDetailLayoutBuilder& DetailBuilder) override;

	const TSharedPtr<IDetailCustomization>& GetHeld() const { return Held; }

private:
	TSharedPtr<IDetailCustomization> Held;
};
